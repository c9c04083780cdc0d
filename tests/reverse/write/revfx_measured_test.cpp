// The passes after the build choice: the JUCE chunk test on hand-made insert bytes (its direct
// tag and its walk of the insert's records, and their bounds), the naming by measured ids (JUCE,
// VST2 and measured id forms, product swaps, the inserts that keep a plug-in unnamed, the rows it
// adds) and the CLAP preference (by name and by file stem, the "stays on" case, the option, the
// state conversion it hands the CLAP row).
#include "write/ptx_revfx_convert.h"
#include "write/ptx_revfx_measured.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "revfx_capture.h"
#include "write/ptx_revfx_cache.h"
#include "write/ptx_revfx_table.h"

namespace korrin {
namespace {

using testing::hex16;
using testing::RevfxScope;

void put_be32(std::string& bytes, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(v >> (24 - 8 * i));
}

// Sessions of hand-made inserts, 256 bytes apart, each with a 32-byte settings chunk 60 bytes
// into its block: tagged "juce" 36 bytes before the chunk, in the header of a record holding it,
// or not at all.
enum class Tag { none, direct, record };
struct FakeSession {
  std::string bytes = std::string(8192, '\0');
  std::vector<PluginInsert> inserts;

  PluginInsert& add(const std::string& signature, Tag tag, int form = 1) {
    PluginInsert in;
    const std::uint64_t s = 16 + 256 * inserts.size();
    in.signature = signature;
    in.chunk_form = form;
    in.block_offset = s;
    in.data_end = s + 200;
    in.payload_offset = s + 60;
    in.payload_length = 32;
    for (std::size_t i = 0; i < 32; ++i) bytes[s + 60 + i] = static_cast<char>('a' + i % 26);
    if (tag == Tag::direct) bytes.replace(s + 24, 4, "juce");
    if (tag == Tag::record) {
      put_be32(bytes, s + 17, 150);
      bytes.replace(s + 37, 4, "juce");
      in.payload_offset = s + 80;
    }
    inserts.push_back(in);
    return inserts.back();
  }
};

TEST(RevfxMeasured, HexDigitsAreUpperCaseHighFirst) {
  EXPECT_EQ(revfx::hex_digits(std::string("\x00\x0f\xa5\xff", 4)), "000FA5FF");
  EXPECT_EQ(revfx::hex_digits(""), "");
}

TEST(RevfxMeasured, JuceChunkByItsTagOrItsRecordWithinTheInsert) {
  struct Case {
    const char* what;
    std::uint64_t offset, length;
    bool juce;
  } cases[] = {
      {"tag 36 bytes before", 100, 20, true},
      {"empty chunk", 100, 0, false},
      {"chunk past the data end", 290, 20, false},
      {"inside the second record", 150, 30, true},
      {"inside the first record, untagged", 90, 10, false},
      {"across the second record's end", 150, 40, false},
      {"in the record head", 95, 10, false},
  };
  // Block at 10, data end 300; records at 27 (60 bytes, untagged) and 87 (100 bytes, tagged).
  std::string bytes(400, '\0');
  bytes.replace(64, 4, "juce");
  put_be32(bytes, 27, 60);
  put_be32(bytes, 87, 100);
  bytes.replace(107, 4, "juce");
  PluginInsert in;
  in.block_offset = 10;
  in.data_end = 300;
  for (const Case& c : cases) EXPECT_EQ(revfx::is_juce_chunk(in, bytes, c.offset, c.length), c.juce) << c.what;

  // A record of 55 bytes or one that passes the data end ends the walk.
  std::string walk(400, '\0');
  put_be32(walk, 27, 55);
  walk.replace(47, 4, "juce");
  EXPECT_FALSE(revfx::is_juce_chunk(in, walk, 90, 10));
  put_be32(walk, 27, 300);
  EXPECT_FALSE(revfx::is_juce_chunk(in, walk, 90, 10));
  put_be32(walk, 27, 100);
  EXPECT_TRUE(revfx::is_juce_chunk(in, walk, 90, 10));
  // The insert's data end lies past the bytes: nothing is read beyond them.
  EXPECT_FALSE(revfx::is_juce_chunk(in, walk.substr(0, 120), 90, 10));
  EXPECT_FALSE(revfx::is_juce_chunk(in, "", 90, 10));
  PluginInsert huge = in;
  huge.block_offset = ~std::uint64_t{0} - 8;
  huge.data_end = ~std::uint64_t{0};
  EXPECT_FALSE(revfx::is_juce_chunk(huge, walk, ~std::uint64_t{0} - 4, 2));
}

std::string mapping(const std::string& key, const std::string& display, const std::string& reason) {
  char text[512];
  std::snprintf(text, sizeof text, "    %s -> %-46s [%s]\n", key.c_str(), display.c_str(), reason.c_str());
  return text;
}

const std::string kJuce = "JUCE: named from the codes Pro Tools stores";

TEST(RevfxMeasured, NamingByMeasuredIds) {
  struct Insert {
    const char* signature;
    Tag tag;
  };
  struct Case {
    const char* what;
    std::vector<Insert> inserts;
    bool bytes;             // the session bytes are given
    const char* key;        // the plug-in expected named, "" none
    std::string display;
    std::string ident;
    std::string reason;
  } cases[] = {
      {"JUCE id form", {{"MakrProd", Tag::direct}, {"MakrProd", Tag::record}}, true, "MakrProd",
       "VST3: Good Plug", "0{ABCDEF019182FAEB" + revfx::hex_digits("MakrProd") + "}", kJuce + ", JUCE id form"},
      {"one insert not JUCE-made", {{"MakrProd", Tag::direct}, {"MakrProd", Tag::none}}, true, "", "", "", ""},
      {"no session bytes", {{"MakrProd", Tag::direct}}, false, "", "", "", ""},
      {"VST2 id form", {{"Ikmmabcd", Tag::direct}}, true, "Ikmmabcd", "VST3: Amp Room Plus",
       "0{" + hex16("VSTabcdamp room ") + "}", kJuce + ", VST2 id form"},
      {"product code swapped", {{"Makrrd2E", Tag::direct}}, true, "Makrrd2E", "VST3: Makrrd2E",
       "0{ABCDEF019182FAEB" + revfx::hex_digits("Makrfr2e") + "}", kJuce + ", JUCE id form"},
      {"measured Antares id", {{"AntrAPan", Tag::direct}}, true, "AntrAPan", "VST3: AntrAPan",
       "0{5653544150616E4175746F2D54756E65}", kJuce + ", measured"},
      {"Antares by its record alone", {{"AntrAPan", Tag::record}}, true, "", "", "", ""},
      {"always named", {{"AdFdAU73", Tag::none}}, true, "AdFdAU73", "VST3: AdFdAU73",
       "0{D74DF8E49B2247F0B5B2F615546DEA16}", "named by its measured VST3 id, measured"},
      {"always named without bytes", {{"XFERXf2X", Tag::none}}, false, "XFERXf2X", "VST3: XFERXf2X",
       "0{56534558667350736572756D20320000}", "named by its measured VST3 id, measured"},
      {"Avid's own", {{"DigiProd", Tag::direct}}, true, "", "", "", ""},
  };
  const std::map<std::string, std::string> types = {{"MakrProd", "Good Plug"}, {"Ikmmabcd", "Amp Room Plus"},
                                                    {"Makrrd2E", ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RevfxScope scope;
    FakeSession f;
    for (const Insert& i : c.inserts) f.add(i.signature, i.tag);
    RevNotes notes;
    revfx::name_by_measured_ids(f.inserts, types, c.bytes ? std::string_view(f.bytes) : std::string_view(), notes);
    if (*c.key == '\0') {
      EXPECT_EQ(scope.text, "");
      EXPECT_TRUE(revfx::measured_tables().measured_named.empty());
      EXPECT_TRUE(notes.plugin_display_names.empty());
      continue;
    }
    EXPECT_EQ(scope.text, mapping(c.key, c.display, c.reason));
    const revfx::PluginRow* row = revfx::find_plugin_row(c.key);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(std::string(row->display), c.display);
    EXPECT_EQ(std::string(row->ident), c.ident);
    const std::string name = c.display.substr(6);
    EXPECT_EQ(std::string(row->file), name + ".vst3");
    EXPECT_EQ(std::string(row->name), name);
    EXPECT_EQ(row->pins_in, 2);
    EXPECT_EQ(row->pins_out, 2);
    EXPECT_EQ(row->tail_word, 0xFFFFu);
    EXPECT_EQ(row->default_preset, nullptr);
    EXPECT_EQ(revfx::measured_tables().measured_named, std::vector<std::string>{name});
    EXPECT_EQ(notes.plugin_display_names, (RevTextMap{{c.key, name}}));
  }
}

// A control-value insert counts by its AAX chunk; a key input gives four input pins even when no
// cache pass ran; a Waves key with its sub-code and a plug-in that has a row with a REAPER ident
// are left alone, while a built-in row without one is named over.
TEST(RevfxMeasured, NamingKeysAndRows) {
  RevfxScope scope;
  FakeSession f;
  PluginInsert& values = f.add("CtrlVals", Tag::record, 5);
  values.aax_chunk_offset = values.payload_offset;
  values.aax_chunk_length = values.payload_length;
  values.payload_offset = 0;
  values.payload_length = 0;
  f.add("KeyedOne", Tag::direct).key_input = 0;
  PluginInsert& waves = f.add("WavesXYZ", Tag::direct, 9);
  waves.subcomp_code = "ABCD";
  f.add("Learnedd", Tag::direct);
  f.add("BuiltinE", Tag::direct);
  ASSERT_EQ(revfx::read_learned_text("Learnedd | VST3: Learned (Maker) | l.vst3 | 1{00} |\n"), 1);
  const revfx::PluginRow builtin[] = {revfx::PluginRow{"BuiltinE", "Built", nullptr, nullptr, "", 2, 2},
                                      revfx::PluginRow{}};
  revfx::set_builtin_rows(builtin);
  RevNotes notes;
  revfx::name_by_measured_ids(f.inserts, {}, f.bytes, notes);
  EXPECT_EQ(revfx::measured_tables().measured_named, (std::vector<std::string>{"BuiltinE", "CtrlVals", "KeyedOne"}));
  ASSERT_NE(revfx::find_plugin_row("KeyedOne"), nullptr);
  EXPECT_EQ(revfx::find_plugin_row("KeyedOne")->pins_in, 4);
  EXPECT_EQ(revfx::find_plugin_row("CtrlVals")->pins_in, 2);
  EXPECT_EQ(std::string(revfx::find_plugin_row("Learnedd")->display), "VST3: Learned (Maker)");
  EXPECT_EQ(std::string(revfx::find_plugin_row("BuiltinE")->display), "VST3: BuiltinE");
  EXPECT_EQ(std::count(scope.text.begin(), scope.text.end(), '\n'), 3);
}

const std::string kProQ3Vst3 =
    "FabFFQ3p | VST3: Pro-Q 3 (FabFilter) | FabFilter Pro-Q 3.vst3 | 1{" + hex16("VSTFQ3ppro-q 3") + "} |\n";

void set_caches(const std::string& clap) {
  revfx::state().plugin_cache = revfx::parse_vst_cache("FabFilter Pro-Q 3.vst3=x,1{" + hex16("VSTFQ3ppro-q 3") +
                                                       "},Pro-Q 3 (FabFilter)\n");
  for (revfx::PluginCacheEntry& e : revfx::parse_clap_cache(clap)) revfx::state().plugin_cache.push_back(e);
  revfx::cache_changed();
}

TEST(RevfxMeasured, ClapPreference) {
  const std::string by_name = "[FabFilter Pro-Q 3.clap]\n_=1\ncom.fabfilter.pro-q.3=0|Pro-Q 3 (FabFilter)\n";
  const std::string by_stem = "[C:/clap/FabFilter Pro-Q 3.clap]\ncom.fabfilter.pro-q=0|Pro-Q Three (FabFilter)\n";
  const std::string two_stems = by_stem + "[D:/FabFilter Pro-Q 3.clap]\ncom.other=0|Other (FabFilter)\n";
  const std::string moved = "    FabFFQ3p -> CLAP: Pro-Q 3 (FabFilter)                      [--prefer-clap]\n";
  const std::string stays =
      "    FabFFQ3p stays on VST3: Pro-Q 3 (FabFilter): its settings cannot be carried to the CLAP build yet\n";
  struct Case {
    const char* what;
    std::string clap;
    bool option;
    int form;
    std::string text;
    std::string ident;  // the row's ident afterwards
  } cases[] = {
      {"by name", by_name, true, 1, moved, "com.fabfilter.pro-q.3"},
      {"option off", by_name, false, 1, "", "1{"},
      {"by the one file stem", by_stem, true, 1,
       "    FabFFQ3p -> CLAP: Pro-Q Three (FabFilter)                  [--prefer-clap]\n", "com.fabfilter.pro-q"},
      {"two entries of that stem", two_stems, true, 1, "", "1{"},
      {"settings that do not carry", by_name, true, 3, stays, "1{"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RevfxScope scope;
    ASSERT_EQ(revfx::read_learned_text(kProQ3Vst3), 1);
    set_caches(c.clap);
    revfx::measured_tables().prefer_clap_option = c.option;
    FakeSession f;
    f.add("FabFFQ3p", Tag::none, c.form);
    RevCounts counts;
    RevNotes notes;
    revfx::prefer_clap(f.inserts, f.bytes, counts, notes);
    EXPECT_EQ(scope.text, c.text);
    const revfx::PluginRow* row = revfx::find_plugin_row("FabFFQ3p");
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(std::string(row->ident).substr(0, c.ident.size()), c.ident);
    const bool went = c.text == moved || c.ident.starts_with("com.");
    EXPECT_EQ(counts.clap_written, went ? 1u : 0u);
    EXPECT_EQ(revfx::state().mapped_rows.size(), went ? 1u : 0u);
    EXPECT_EQ(revfx::state().runtime_store.size(), went ? 1u : 0u);
    EXPECT_EQ(counts.clap_kept_vst, c.text == stays ? 1u : 0u);
    EXPECT_EQ(notes.clap_kept_vst_names,
              c.text == stays ? RevTextList{"VST3: Pro-Q 3 (FabFilter)"} : RevTextList{});
    if (!went) continue;
    EXPECT_EQ(std::string(row->display).substr(0, 6), "CLAP: ");
    EXPECT_EQ(row->pins_in, 2);
    // The state the CLAP entry gets: the settings chunk as stored.
    EXPECT_EQ(revfx::convert_state(f.inserts[0], *row, f.bytes, false, false), f.bytes.substr(f.inserts[0].payload_offset, 32));
  }
}

// A conversion bound in place of the state conversion decides, and is handed the CLAP row; a row that
// already names a CLAP build, or none, is not looked at.
TEST(RevfxMeasured, ClapPreferenceThroughTheBoundConversion) {
  RevfxScope scope;
  ASSERT_EQ(revfx::read_learned_text(kProQ3Vst3 + "NoIdentX | VST3: None | n.vst3 | |\n"
                                     "ClapOnly | CLAP: Only (M) | o.clap | com.only |\n"),
            2);
  set_caches("[FabFilter Pro-Q 3.clap]\ncom.fabfilter.pro-q.3=0|Pro-Q 3 (FabFilter)\n[o.clap]\ncom.only=0|Only (M)\n");
  revfx::measured_tables().prefer_clap_option = true;
  FakeSession f;
  f.add("FabFFQ3p", Tag::none, 3);
  f.add("ClapOnly", Tag::none, 1);
  f.add("FabFFQ3p", Tag::none, 1);
  std::vector<std::string> asked;
  revfx::set_clap_state_conversion([&](const PluginInsert& in, const revfx::PluginRow& row, std::string_view) {
    asked.push_back(in.signature + " " + std::to_string(in.chunk_form) + " " + row.display);
    return std::string("state");
  });
  RevCounts counts;
  RevNotes notes;
  revfx::prefer_clap(f.inserts, f.bytes, counts, notes);
  revfx::set_clap_state_conversion(nullptr);
  // The plug-in's first insert is the one converted.
  EXPECT_EQ(asked, std::vector<std::string>{"FabFFQ3p 3 CLAP: Pro-Q 3 (FabFilter)"});
  EXPECT_EQ(counts.clap_written, 1u);
  EXPECT_EQ(std::string(revfx::find_plugin_row("FabFFQ3p")->display), "CLAP: Pro-Q 3 (FabFilter)");
}

}  // namespace
}  // namespace korrin
