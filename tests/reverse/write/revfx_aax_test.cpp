// AAX insert sub-blocks (the insert's fields and its record cut into chunks or written whole),
// the printable spelling of raw fields, the Trims' polarity entries and their count, and which
// Avid stock plug-ins REAPER's effects can stand in for.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/ptx_revutil_text.h"
#include "revfx_chain_support.h"
#include "runtime/ptx_compat.h"
#include "write/ptx_revfx_aax.h"
#include "write/ptx_revrpp_lines.h"

namespace korrin {
namespace {

using testing::aax_record;
using testing::AaxChunk;
using testing::ChainScope;
using testing::lines_of;

PluginInsert insert_at(std::uint64_t offset, const std::string& signature = "Digi47e3") {
  PluginInsert i;
  i.signature = signature;
  i.block_offset = offset;
  i.label = "7emrelckComplete Controls State";
  return i;
}

std::string sub_block(const PluginInsert& insert, const std::string& session, const char* as = "plugin") {
  std::string out;
  revfx::write_aax_insert(out, &insert, session, as);
  return out;
}

TEST(RevfxAax, InsertLineCarriesOnlyTheFieldsThatApply) {
  ChainScope scope(true);
  const std::string record = aax_record("Digi47e3", 0x37656d72, {AaxChunk{1, "elck", "abc", "xy"}}, 0);
  const std::string session = std::string(5, '\0') + record;
  PluginInsert plain = insert_at(5);
  plain.slot = 10;
  plain.multi_mono = 0;
  const std::vector<std::string> l = lines_of(sub_block(plain, session, "placeholder"));
  ASSERT_GE(l.size(), 2u);
  EXPECT_EQ(l[0], "      <PROTOOLS");
  EXPECT_EQ(l[1],
            "        AAX_INSERT codes=4469676934376533 label=\"7emrelckComplete Controls State\" channels=1 "
            "bypass=0 inactive=0 as=placeholder");
  EXPECT_EQ(l.back(), "      >");

  PluginInsert full = plain;
  full.key_input = 0;
  full.slot = 2;
  full.multi_mono = 2;
  full.has_key_path = 1;
  full.key_path_id = {0x0000BEEF, 0x12};
  full.bypassed = 1;
  full.channels = 2;
  EXPECT_EQ(lines_of(sub_block(full, session))[1],
            "        AAX_INSERT codes=4469676934376533 label=\"7emrelckComplete Controls State\" channels=2 "
            "bypass=1 inactive=0 key_input=0 slot=C multi_mono=unlinked key_path_id=000000120000beef as=plugin");

  // Without middle-model output, an insert or session bytes: nothing.
  revrpp::writer().model_output = false;
  EXPECT_EQ(sub_block(plain, session), "");
  revrpp::writer().model_output = true;
  std::string out;
  revfx::write_aax_insert(out, nullptr, session, "plugin");
  EXPECT_EQ(out, "");
  EXPECT_EQ(sub_block(plain, ""), "");
}

TEST(RevfxAax, RecordIsCutIntoChunksOrWrittenWhole) {
  ChainScope scope(true);
  const std::string body(120, 'b');
  struct Case {
    const char* what;
    std::string record;
    std::string expect;  // the record line
    std::size_t chunk_lines;
  };
  std::string nonzero_tail = aax_record("Digi47e3", 0x37656d72, {AaxChunk{7, "elck", "Complete Controls State", body}}, 8);
  nonzero_tail[nonzero_tail.size() - 3] = 1;
  std::string bad_codes = aax_record("Digi47e3", 0x37656d72,
                                     {AaxChunk{7, "elck", "A", body}, AaxChunk{7, "elck", "B", body}}, 0);
  bad_codes[17 + 176 + 9] = 'X';  // the second chunk's codes no longer repeat the record's
  // 72 bytes: a chunk's head cut short by one byte, the size word set to match.
  std::string seventy_two = aax_record("Digi47e3", 0x37656d72, {AaxChunk{7, "elck", "x", ""}}, 0);
  seventy_two.pop_back();
  seventy_two[3] = static_cast<char>(72 - 7);
  const std::vector<Case> cases = {
      {"trailing zeros", aax_record("Digi47e3", 0x37656d72, {AaxChunk{7, "elck", "Complete Controls State", body}}, 8),
       "        AAX_RECORD bytes=201 head=5a02" /* size word */, 1},
      {"a non-zero byte after the chunks", nonzero_tail, "        AAX_RECORD bytes=201", 0},
      {"a record of 72 bytes", seventy_two, "        AAX_RECORD bytes=72", 0},
      {"a record of 73 bytes", aax_record("Digi47e3", 0x37656d72, {AaxChunk{7, "elck", "x", ""}}, 0),
       "        AAX_RECORD bytes=73 head=", 1},
      {"codes that do not repeat", bad_codes, "        AAX_RECORD bytes=" + std::to_string(bad_codes.size()), 0},
  };
  for (const Case& c : cases) {
    const PluginInsert insert = insert_at(0);
    const std::vector<std::string> l = lines_of(sub_block(insert, c.record));
    ASSERT_GE(l.size(), 4u) << c.what;
    EXPECT_EQ(l[2].rfind(c.expect, 0), 0u) << c.what << ": " << l[2];
    if (c.chunk_lines == 0) {
      // The raw form: the whole record in base64 lines.
      std::string joined;
      for (std::size_t k = 3; k + 1 < l.size(); ++k) joined += l[k].substr(8);
      EXPECT_EQ(compat::base64_decode(joined), c.record) << c.what;
    }
  }
  // The chunk form names the head, the plug-in id, the zeros and every chunk with its body.
  const std::string rec =
      aax_record("Digi47e3", 0x37656d72, {AaxChunk{4294967295u, "elck", "Complete Controls State", body}}, 8);
  const std::vector<std::string> l = lines_of(sub_block(insert_at(0), rec));
  ASSERT_EQ(l.size(), 7u);
  EXPECT_EQ(l[2], "        AAX_RECORD bytes=201 head=5a0200c200000000381001000000580200 plugin=37656d72 zeros=8 chunks=1");
  EXPECT_EQ(l[3], "        AAX_CHUNK id=\"Complete Controls State\" version=4294967295 name=\"elck\" bytes=120");
  EXPECT_EQ(compat::base64_decode(l[4].substr(8) + l[5].substr(8)), body);
}

TEST(RevfxAax, RecordOfNoSizeOrPastTheBytes) {
  ChainScope scope(true);
  std::string record = aax_record("Digi47e3", 0x37656d72, {AaxChunk{1, "elck", "a", "body"}}, 0);
  std::string empty = record;
  for (int k = 3; k < 7; ++k) empty[static_cast<std::size_t>(k)] = 0;
  EXPECT_EQ(lines_of(sub_block(insert_at(0), empty)).size(), 3u);  // head, AAX_INSERT, close
  // A size word past the session bytes carries no record.
  std::string cut = record.substr(0, record.size() - 10);
  EXPECT_EQ(lines_of(sub_block(insert_at(0), cut)).size(), 3u);
  // A record head that does not lie in the bytes writes nothing at all.
  EXPECT_EQ(sub_block(insert_at(0), record.substr(0, 30)), "");
}

TEST(RevfxAax, PrintableSpellings) {
  const std::string zeros29(29, '\0');
  struct Case {
    std::string bytes;
    bool id_mode;
    const char* expect;
  };
  const std::vector<Case> cases = {
      {"elck", false, "\"elck\""},
      {"abc" + zeros29, true, "\"abc\""},
      {"\x03" "abc" + std::string(28, '\0'), true, "p\"abc\""},
      {std::string(32, '\0'), true, "\"\""},
      {"ab\"c", true, "0x61622263"},
      {"abc" + std::string(1, '\0'), false, "0x61626300"},
  };
  for (const Case& c : cases) EXPECT_EQ(revfx::printable_text(c.bytes, c.id_mode), c.expect) << c.expect;
  // A length-prefixed text whose bytes are not all printable is spelled in hex.
  EXPECT_EQ(revfx::printable_text("\x03" "ab" + std::string(29, '\0'), true), "0x036162" + std::string(58, '0'));
}

TEST(RevfxAax, TrimPolarityEntries) {
  ChainScope scope(true);
  revfx::ChainTables& t = revfx::chain().tables;
  PluginInsert both = insert_at(0x1234, "DigiTrim");
  t.trim_polarity[0x1234] = 3;
  std::string out;
  revfx::write_trim_polarity(out, both);
  std::string params = "3";
  for (int k = 0; k < 63; ++k) params += " -";
  const std::vector<std::string> l = lines_of(out);
  ASSERT_EQ(l.size(), 10u);
  EXPECT_EQ(l[0], "      BYPASS 0 0 0");
  EXPECT_EQ(l[1], "      <JS IX/StereoPhaseInvert \"Trim polarity (Channel Polarity Control)\"");
  EXPECT_EQ(l[2], "        " + params);
  EXPECT_EQ(l[5], "      FXID " + revutil::guid_text(0x1234u ^ 0x504F4C00u));
  EXPECT_EQ(l[8], "        NOT_AN_INSERT holds=trim_polarity");
  EXPECT_EQ(scope.counts().trim_flips_in_slot, 1u);

  PluginInsert off = insert_at(0x2000, "DigiTrim");
  off.bypassed = 1;
  t.trim_polarity[0x2000] = 1;
  out.clear();
  revfx::write_trim_polarity(out, off);
  EXPECT_EQ(lines_of(out)[0], "      BYPASS 1 0 0");
  EXPECT_NE(out.find("\"Trim polarity, left channel (Channel Polarity Control)\""), std::string::npos);
  EXPECT_EQ(scope.counts().trims_bypassed_in_slot, 1u);
  EXPECT_EQ(scope.counts().trim_flips_one_side, 0u);

  // A Trim that flips nothing writes nothing.
  out.clear();
  revfx::write_trim_polarity(out, insert_at(0x3000, "DigiTrim"));
  EXPECT_EQ(out, "");
}

TEST(RevfxAax, PolaritySplitEntry) {
  ChainScope scope(false);
  revrpp::writer().polarity_split["Bass"] = 2;
  std::string out;
  revfx::write_polarity_split(out, "Bass");
  const std::vector<std::string> l = lines_of(out);
  ASSERT_EQ(l.size(), 7u);  // no sub-block without middle-model output
  EXPECT_EQ(l[1], "      <JS IX/StereoPhaseInvert \"Trim polarity, right channel (Channel Polarity Control)\"");
  EXPECT_EQ(l[2].substr(0, 10), "        2 ");
  EXPECT_EQ(l[5], "      FXID " + revutil::guid_text((0x42u << 16) ^ 4u ^ 0x504F4C00u));
  EXPECT_EQ(scope.counts().trim_one_side_upright, 1u);
  // No split for the track, or --no-stand-ins: nothing is written.
  out.clear();
  revfx::write_polarity_split(out, "Keys");
  revfx::chain().tables.no_stand_ins = true;
  revfx::write_polarity_split(out, "Bass");
  EXPECT_EQ(out, "");
  EXPECT_EQ(scope.counts().trim_one_side_upright, 1u);
  EXPECT_EQ(scope.counts().trim_one_side_tracks, 1u);
}

// The Trims the chain writes as volume JS, which the track's polarity decision subtracts.
TEST(RevfxAax, TrimsCountedForThePolarityDecision) {
  ChainScope scope;
  std::vector<PluginInsert> trims;
  for (std::uint64_t k = 1; k <= 6; ++k) trims.push_back(insert_at(k * 100, "DigiTrim"));
  trims[3].bypassed = 1;
  revfx::ChainTables& t = revfx::chain().tables;
  for (const PluginInsert& trim : trims) {
    t.insert_lists["Gtr"].push_back(&trim);
    t.polarity_trims["Gtr"].push_back(&trim);
    t.trim_gains[trim.block_offset] = 0;
  }
  t.trim_gains.erase(500);  // a Trim without a gain is not written as JS
  t.insert_lists["Gtr"].pop_back();  // nor one that is not in the track's list
  t.trims_with_polarity = {200, 300};
  t.trim_polarity = {{200, 1}, {300, 3}};
  struct Case {
    const char* what;
    int mode;
    bool no_stand_ins;
    int width;  // 0: none recorded
    int total, left, right;
  };
  const std::vector<Case> cases = {
      {"as they are", 0, false, 0, 2, 2, 1},
      {"bypassed ones left out", 2, false, 0, 1, 2, 1},
      {"a stereo track", 0, false, 2, 2, 2, 1},
      {"a wide track", 0, false, 6, 0, 0, 0},
      {"--no-stand-ins", 0, true, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    t.fx_bypass_mode = c.mode;
    t.no_stand_ins = c.no_stand_ins;
    revrpp::writer().track_widths.clear();
    if (c.width) revrpp::writer().track_widths["Gtr"] = c.width;
    int total = -1, left = -1, right = -1;
    revfx::count_trim_polarity("Gtr", "Gtr", total, left, right);
    EXPECT_EQ(total, c.total) << c.what;
    EXPECT_EQ(left, c.left) << c.what;
    EXPECT_EQ(right, c.right) << c.what;
  }
  // The polarity decision: the four whole-signal Trims the chain writes as JS flip in their
  // slots, so only the fifth flip is left to the track's phase switch.
  t.fx_bypass_mode = 0;
  t.no_stand_ins = false;
  t.trims_with_polarity.clear();
  revrpp::writer().track_widths.clear();
  revrpp::writer().whole_flips["Gtr"] = 5;
  EXPECT_EQ(revrpp::polarity_of("Gtr", "", false), 1);
  revrpp::writer().whole_flips["Gtr"] = 4;
  EXPECT_EQ(revrpp::polarity_of("Gtr", "", false), 0);
  // Before the chain tables exist nothing is subtracted.
  t.lists_available = false;
  revrpp::writer().whole_flips["Gtr"] = 5;
  EXPECT_EQ(revrpp::polarity_of("Gtr", "", false), 1);
}

TEST(RevfxAax, StockPluginsThatCanStandIn) {
  struct Case {
    const char* signature;
    int form;
    std::size_t values;
    const char* name;  // null: none
    bool convertible;
  };
  const std::vector<Case> cases = {
      {"Digi47e3", 5, 38, "EQ3 7-Band", true},
      {"Digi1be3", 5, 8, "EQ3 1-Band", true},
      {"Digidn3c", 5, 14, "Dyn3 Compressor/Limiter", true},
      {"Digidn3c", 5, 13, "Dyn3 Compressor/Limiter", false},
      {"Digidn3e", 5, 15, "Dyn3 Expander/Gate", true},
      {"Digidn3e", 1, 15, "Dyn3 Expander/Gate", false},
      {"AVIDChSt", 5, 0, "Channel Strip", false},  // its settings chunk does not read
      {"DigiTrim", 5, 2, nullptr, false},
      {"Digi", 5, 38, nullptr, false},
  };
  for (const Case& c : cases) {
    PluginInsert i = insert_at(0, c.signature);
    i.chunk_form = c.form;
    i.values.assign(c.values, 0.5f);
    const char* name = revfx::stock_plugin_name(i);
    EXPECT_EQ(name == nullptr ? std::string("(none)") : std::string(name), c.name ? c.name : "(none)") << c.signature;
    EXPECT_EQ(revfx::stock_convertible(i, std::string(64, '\0')), c.convertible) << c.signature << " " << c.values;
  }
}

}  // namespace
}  // namespace korrin
