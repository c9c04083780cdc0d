// The FX chain writer: what each insert becomes (its report row, status, note, kind and maker),
// the block it writes (placeholder slots, the Trim's volume JS, stand-ins, identified plug-ins
// with or without a state), where PINFLAGS goes, the MIDI-trigger switch of FabFilter's
// instruments, the chains of tracks without inserts, and the placeholder identity.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/ptx_revutil_text.h"
#include "plugins/ptx_plugid.h"
#include "revfx_chain_support.h"
#include "runtime/ptx_compat.h"
#include "write/ptx_revfx_chain.h"

namespace korrin {
namespace {

using testing::aax_record;
using testing::AaxChunk;
using testing::ChainScope;
using testing::lines_of;

// Builds inserts in memory, runs write_fx_chain over them and checks the text it appends, the
// number it returns, the report rows and the counts and notes. Input and results pass through
// global mapping, chain and writer state, which a ChainScope resets when it is made and again when
// it ends. So a case makes its scope first, then sets rows, tables and steps, then writes the
// chain. Conversions are lambdas with fixed answers, which leaves the writer's own choices as the
// thing tested. Placeholder identities and makers read from display names are checked directly,
// without a chain.
PluginInsert insert_of(const std::string& signature, std::uint64_t offset, int form = 1) {
  PluginInsert i;
  i.signature = signature;
  i.block_offset = offset;
  i.chunk_form = form;
  i.label = signature;
  return i;
}

// Built-in rows the cases look plug-ins up in.
const revfx::PluginRow kRows[] = {
    {"MakrProd", "Prod", "VST3: Prod (Makr) (2 out)", "prod.vst3", "1234{ABCD}", 2, 2, 0xFFFF},
    {"MakrClap", "Clappy", "CLAP: Clappy (Makr)", "clappy.clap", "com.makr.clappy", 2, 2, 0},
    {"FabFFC2p", "Pro-C 2", "VST3: FabFilter Pro-C 2 (FabFilter)", "Pro-C 2.vst3", "55{AB}", 2, 2, 0},
    revfx::PluginRow{},
};

// The search resumes one character after each hit, so overlapping hits count as well: "aa" is
// found twice in "aaa".
int count_of(const std::string& text, const std::string& what) {
  int n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// Holds the insert list, the faked state conversion and the last return value for the cases that
// write a chain under the track key "Trk".
class RevfxChain : public ::testing::Test {
 protected:
  // Runs before the test body. A ChainScope made in the body sets the rows back to null, so a case
  // that needs kRows has to install them again after its scope.
  void SetUp() override { revfx::set_builtin_rows(kRows); }
  void TearDown() override { revfx::set_builtin_rows(nullptr); }

  // The chain of the inserts under "Trk".
  std::string chain(std::vector<PluginInsert>& inserts, bool keyed = false, const char* block = "FXCHAIN") {
    revfx::ChainTables& t = revfx::chain().tables;
    // Emptying the list first lets one scope write several chains in a row. The counts and report
    // rows are not reset here, only by a new scope.
    t.insert_lists["Trk"].clear();
    // The table keeps pointers into the caller's vector, not copies, so that vector must stay
    // alive and must not grow until the chain is written.
    for (const PluginInsert& i : inserts) t.insert_lists["Trk"].push_back(&i);
    std::string out;
    result = revfx::write_fx_chain(out, "Trk", block, keyed);
    return out;
  }
  // The lambda owns a copy of the state, so the argument may be a temporary. It gives the same
  // answer for whichever insert and row it is asked about. Call it after the scope is made, as the
  // scope resets the chain context.
  void give_state(const std::string& state) {
    revfx::chain().steps.convert_state = [state](const PluginInsert&, const revfx::PluginRow&, std::string_view,
                                                 bool, bool) { return state; };
  }
  // Set by chain() to what write_fx_chain returned, the number of inserts written. It starts at -1
  // so that a chain never written can't pass for one with 0 inserts.
  int result = -1;
};

TEST(RevfxChainIdent, PlaceholderIdentity) {
  EXPECT_EQ(revfx::placeholder_ident(""), "2166136261{B277E0FD8EBD7E44CDE54FFAC8865090}");
  const std::string t = revfx::placeholder_ident("iZtpZOZ9");
  const std::size_t brace = t.find('{');
  ASSERT_NE(brace, std::string::npos);
  // The first 16 hex digits are the signature's own characters: 'i' is 69, 'Z' is 5A, 't' is 74,
  // and so on to '9', which is 39. This is what lets the signature be read back from the identity.
  // The length of 17 takes in the brace.
  EXPECT_EQ(t.substr(brace, 17), "{695A74705A4F5A39");
  // After the decimal number come one opening brace, 32 hex digits and one closing brace, 34
  // characters together.
  EXPECT_EQ(t.size(), brace + 34);
  // The number before the brace must be odd. The slot's binary header repeats it as its first
  // word, so the two must agree.
  EXPECT_EQ(std::stoul(t.substr(0, brace)) % 2, 1u);
  // The same signature must give the same identity each time, or two slots of one plug-in would
  // look like different plug-ins.
  EXPECT_EQ(t, revfx::placeholder_ident("iZtpZOZ9"));
}

// faltrix, reading the project back, knows the identity for one morvent made up, so that its
// note says so instead of calling it of no known form, and finds the signature in it.
TEST(RevfxChainIdent, PlaceholderIdentityIsKnownAsMadeUpByFaltrix) {
  // Each signature has eight characters, which fill the 16 hex digits that carry it. "A.b.C.d."
  // shows that characters other than letters and digits survive the round trip.
  for (const char* signature : {"iZtpZOZ9", "WzooMiGr", "NiInNiO5", "A.b.C.d."}) {
    SCOPED_TRACE(signature);
    const std::string ident = revfx::placeholder_ident(signature);
    std::string read;
    EXPECT_TRUE(plugid::made_up_identity(ident, read));
    EXPECT_EQ(read, signature);
    const std::string note = plugid::codes_of_identity({}, {}, "VST3i: Plug (Maker)", ident).note;
    EXPECT_EQ(note, "its identity is one morvent made up from the Pro Tools codes '" + std::string(signature) +
                        "' for a plug-in it could not name, not the plug-in's own, so no codes are read from it");
  }
}

TEST(RevfxChainIdent, MakerFromTheDisplay) {
  // The maker is the last bracketed group that is not a channel count. "(64 out)" and "(8ch)" are
  // passed over and the group before them is taken, while "(2 out)" alone leaves no maker. A count
  // has to begin with a digit, so "(v2 out)" is taken as a maker.
  const std::vector<std::pair<const char*, const char*>> cases = {
      {"VST3: Pro-Q 3 (FabFilter)", "FabFilter"},
      {"VST3: Kontakt (Native Instruments) (64 out)", "Native Instruments"},
      {"VST: Synth (Maker) (8ch)", "Maker"},
      {"VST: Synth (2 out)", ""},
      {"VST: Synth ()", ""},
      {"VST: Plain", ""},
      {"VST: Odd (v2 out)", "v2 out"},
  };
  for (const auto& [display, maker] : cases) EXPECT_EQ(revfx::display_maker(display), maker) << display;
}

// What each kind of insert becomes: its row and the first line its entry writes.
TEST_F(RevfxChain, WhatEachInsertBecomes) {
  struct Case {
    const char* what;
    PluginInsert insert;
    // Runs after the scope's reset and after kRows is installed, so what it sets is still in force
    // when the chain is written.
    std::function<void()> setup;
    // As the cases show: 0 carried over, 1 identified but without its settings, 2 AAX only, 3 no
    // REAPER plug-in matched, 4 left out as bypassed, 5 left out because placeholders are off, 6
    // left out as not installed.
    int status;
    std::string note;  // the row's note begins so
    // The format of the matched build ("vst3", "clap"), "reaper" when REAPER's own plug-ins stand
    // in, or "none" when the insert gets no REAPER counterpart.
    const char* kind;
    const char* maker;
    std::string entry;  // a text the chain holds; empty: no chain block at all
  };
  // Takes the insert by value, changes the copy and returns it, so that an insert with extra
  // fields still fits inside the table below.
  auto with = [](PluginInsert i, auto&& f) {
    f(i);
    return i;
  };
  const std::string not_carried = "Pro Tools stored no transferable settings for this plug-in";
  // Every insert sits at offset 0x10, which the loop checks in the report row and which also keys
  // the Trim gains. Neighbouring cases differ in one setting where possible: a form 5 insert is
  // noted as having control values only, but with aax_chunk_length set the note says that its
  // settings are in the session.
  const std::vector<Case> cases = {
      {"identified, state made", insert_of("MakrProd", 0x10), [this] { give_state("STATE"); }, 0, "", "vst3", "Makr",
       "      <VST \"VST3: Prod (Makr) (2 out)\" \"prod.vst3\" 0 \"\" 1234{ABCD} \"\"\n"},
      {"identified, no state", insert_of("MakrProd", 0x10), [] {}, 1, not_carried, "vst3", "Makr",
       "      PRESETNAME \"** Pro Tools settings not transferred **\""},
      {"no state, no placeholders", insert_of("MakrProd", 0x10), [] { revfx::chain().tables.placeholders_on = false; },
       5, not_carried, "vst3", "Makr", ""},
      {"control values only", insert_of("MakrProd", 0x10, 5), [] {}, 1, "tried: Pro Tools stored only its control",
       "vst3", "Makr", "      BYPASS 1 1 0"},
      {"an AAX chunk after elck", with(insert_of("MakrProd", 0x10, 5), [](PluginInsert& i) { i.aax_chunk_length = 9; }),
       [] {}, 1, "tried: its settings ARE in the session, but how this build", "vst3", "Makr", "      BYPASS 1 1 0"},
      {"a CLAP build", insert_of("MakrClap", 0x10), [] {}, 1, "tried: its settings ARE in the session, but how the CLAP",
       "clap", "Makr", "      <CLAP \"CLAP: Clappy (Makr)\" com.makr.clappy \"\""},
      {"not installed, --skip-missing-fx", insert_of("MakrProd", 0x10),
       [] {
         // The cache lists another plug-in only, so MakrProd is still known from the built-in
         // rows, which give its kind and maker, yet counts as not installed.
         testing::set_vst_cache("other.vst3=00,999{1111},Other (Else)\n");
         revfx::chain().tables.skip_missing_fx = true;
       },
       6, "not installed for REAPER on this computer, and left out", "vst3", "Makr", ""},
      {"bypassed and inactive, --skip-bypassed-fx",
       with(insert_of("MakrProd", 0x10), [](PluginInsert& i) { i.bypassed = i.inactive = 1; }),
       [] { revfx::chain().tables.fx_bypass_mode = 2; }, 4, "was inactive in Pro Tools", "vst3", "Makr", ""},
      {"a Trim with its gain", insert_of("DigiTrim", 0x10, 5), [] { revfx::chain().tables.trim_gains[0x10] = 3.01; }, 0,
       "gain carried as REAPER's Volume Adjustment (JS)", "reaper", "Avid",
       "      PRESETNAME \"Avid Trim +3.01 dB\""},
      {"a Trim under --no-stand-ins", insert_of("DigiTrim", 0x10, 5),
       [] {
         revfx::chain().tables.trim_gains[0x10] = 0;
         revfx::chain().tables.no_stand_ins = true;
       },
       2, "AAX only; no VST or VST3 version exists", "none", "Avid",
       "      PRESETNAME \"** Pro Tools only - no VST exists - replace me here\""},
      {"a Trim on a wide track", insert_of("DigiTrim", 0x10, 5),
       [] {
         revfx::chain().tables.trim_gains[0x10] = 0;
         revrpp::writer().track_widths["Trk"] = 6;
       },
       2, "AAX only", "none", "Avid", "      BYPASS 1 0 0"},
      {"a convertible EQ3 without stand-ins", with(insert_of("Digi1be3", 0x10, 5), [](PluginInsert& i) { i.values.assign(8, 0); }),
       [] {}, 2, "AAX only", "none", "Avid", "      <VST \"VST3: EQ3 1-Band\" \"\" 0 \"\" "},
      {"a convertible EQ3 with stand-ins", with(insert_of("Digi1be3", 0x10, 5), [](PluginInsert& i) { i.values.assign(8, 0); }),
       [] {
         // The step returns complete entry text, from BYPASS to WAK, and the writer puts it into
         // the chain. Without this step the same insert becomes a slot, as in the case before.
         revfx::chain().steps.stock_to_reaper = [](const PluginInsert&, std::string_view, bool) {
           return std::string("      BYPASS 0 0 0\n      <JS utility/volume \"EQ\"\n      >\n      WAK 0 0\n");
         };
       },
       0, "stand-in: REAPER's own plug-ins with the same settings", "reaper", "Avid", "      <JS utility/volume \"EQ\""},
      {"an unknown maker the session names", insert_of("ZzzzQqqq", 0x10),
       [] { revfx::chain().tables.plugin_type_names["ZzzzQqqq"] = "Qq Verb"; }, 3,
       "not matched to a REAPER plug-in; no REAPER build of it was found on this computer. A named, bypassed slot",
       "none", "", "      <VST \"VST3: Qq Verb\" \"\" 0 \"\" "},
      {"an unknown maker nothing names", insert_of("ZzzzQqqq", 0x10), [] {}, 3,
       "not recognized; this plug-in has not yet been matched to a REAPER plug-in. A named, bypassed slot", "none", "",
       "      <VST \"VST3: ZzzzQqqq\" \"\" 0 \"\" "},
      {"an unknown Waves plug-in, --no-aax-slots",
       with(insert_of("ksWVWVab", 0x10, 9), [](PluginInsert& i) { i.plugin_name = "L2"; }),
       [] { revfx::chain().tables.aax_slots_on = false; }, 3, "REAPER has not scanned this Waves plug-in", "none", "", ""},
  };
  for (const Case& c : cases) {
    // A fresh scope for each case clears the report rows, so exactly one row is expected
    // afterwards, and no table set by one case reaches the next.
    ChainScope scope;
    // Making the scope has just set the rows to null. This has to come before the case's setup,
    // which may add to or override it.
    revfx::set_builtin_rows(kRows);
    c.setup();
    std::vector<PluginInsert> inserts = {c.insert};
    const std::string out = chain(inserts);
    const auto& rows = revfx::plugin_report_rows();
    ASSERT_EQ(rows.size(), 1u) << c.what;
    const revfx::PluginReportRow& r = rows[0];
    EXPECT_EQ(r.status, c.status) << c.what;
    // rfind with position 0 can match only at the start, which makes this a prefix test. An empty
    // expected note matches whatever the row holds.
    EXPECT_EQ(r.note.rfind(c.note, 0), 0u) << c.what << ": " << r.note;
    EXPECT_EQ(r.kind, c.kind) << c.what;
    EXPECT_EQ(r.maker, c.maker) << c.what;
    EXPECT_EQ(r.track_key, "Trk");
    // Slots count from 1 within the track.
    EXPECT_EQ(r.slot, 1);
    EXPECT_EQ(r.block_offset, 0x10u);
    if (c.entry.empty()) {
      // An insert that is left out still has its report row, but the chain gets no text at all,
      // not even an empty block, and the return value is 0.
      EXPECT_EQ(out, "") << c.what;
      EXPECT_EQ(result, 0) << c.what;
    } else {
      EXPECT_NE(out.find(c.entry), std::string::npos) << c.what << ":\n" << out;
      EXPECT_EQ(out.rfind("    <FXCHAIN\n      WNDRECT 0 0 0 0\n      SHOW 0\n      LASTSEL 0\n      DOCKED 0\n", 0), 0u);
      EXPECT_EQ(out.substr(out.size() - 6), "    >\n");
      EXPECT_EQ(result, 1) << c.what;
    }
    // The scope was made without model output, so no PROTOOLS block may appear for any kind of
    // insert.
    EXPECT_EQ(out.find("<PROTOOLS"), std::string::npos) << c.what;
  }
}

TEST_F(RevfxChain, CountsAndNamedTables) {
  ChainScope scope;
  revfx::set_builtin_rows(kRows);
  // Two inserts share a name so that the tables must add them up. No conversion step is set, so
  // both MakrProd entries are placed offline, whether bypassed or not.
  std::vector<PluginInsert> inserts = {insert_of("MakrProd", 0x10), insert_of("MakrProd", 0x20),
                                       insert_of("ZzzzQqqq", 0x30), insert_of("Digi47e3", 0x40, 5)};
  inserts[1].bypassed = 1;
  chain(inserts);
  EXPECT_EQ(scope.notes().plugins_found, (RevTextCounts{{"Prod", 2}, {"ZzzzQqqq", 1}, {"EQ3 7-Band", 1}}));
  EXPECT_EQ(scope.notes().placed_offline, (RevTextCounts{{"Prod", 2}}));
  EXPECT_EQ(scope.notes().not_recognized, (RevTextCounts{{"ZzzzQqqq", 1}}));
  EXPECT_TRUE(scope.notes().not_matched.empty());
  EXPECT_EQ(scope.notes().aax_only, (RevTextCounts{{"EQ3 7-Band", 1}}));
  EXPECT_EQ(scope.notes().aax_only_texts.at("EQ3 7-Band"), "an Avid stock processor");
  EXPECT_EQ(scope.notes().plugins_processing.count("EQ3 7-Band"), 1u);
  // Holds names that differ from the codes. ZzzzQqqq is missing because nothing names it: its
  // codes already serve as its name.
  EXPECT_EQ(scope.notes().plugin_codes, (RevTextMap{{"EQ3 7-Band", "Digi47e3"}, {"Prod", "MakrProd"}}));
  // The slots are ZzzzQqqq and the EQ3. The two MakrProd entries are identified, so they are not
  // slots although they have no state.
  EXPECT_EQ(scope.counts().aax_slots_total, 2u);
  EXPECT_EQ(scope.counts().aax_slots_not_recognized, 1u);
  EXPECT_EQ(result, 4);
  const auto& rows = revfx::plugin_report_rows();
  ASSERT_EQ(rows.size(), 4u);
  for (std::size_t k = 0; k < rows.size(); ++k) EXPECT_EQ(rows[k].slot, static_cast<int>(k + 1));
  // A state made for the bypassed one: written bypassed, counted as carried across bypassed.
  ChainScope again;
  // The second scope has reset the same global state the first one works on, so the rows must be
  // installed again and the counts start from zero.
  revfx::set_builtin_rows(kRows);
  give_state("S");
  // A copy of the insert bypassed above, with its offset 0x20.
  std::vector<PluginInsert> one = {inserts[1]};
  EXPECT_NE(chain(one).find("      BYPASS 1 0 0\n"), std::string::npos);
  EXPECT_EQ(again.counts().plugins_bypassed_carried, 1u);
  // In mode 1 a bypassed plug-in is also set offline, which turns BYPASS 1 0 0 into BYPASS 1 1 0.
  // Mode 2, used in the table of cases above, leaves out an insert that is bypassed and inactive.
  revfx::chain().tables.fx_bypass_mode = 1;
  EXPECT_NE(chain(one).find("      BYPASS 1 1 0\n"), std::string::npos);
  EXPECT_EQ(again.counts().plugins_offline, 1u);
}

// Plug-ins are named, counted and written by the name the session stores for them (their codes
// beside it); only one that nothing names is written under its codes and counted as not
// recognized. A plug-in the session names, but that no REAPER build stands for, is not matched.
TEST_F(RevfxChain, PluginsAreNamedByTheNameTheSessionStores) {
  ChainScope scope;
  revfx::ChainTables& t = revfx::chain().tables;
  // ZzzzQqqq is kept out of this table on purpose, so it is the one insert that must fall back to
  // its codes. The Dyn3 name is not here either and has to come from the program itself.
  t.plugin_type_names = {{"WzooRevb", "AIR Reverb"}, {"NiInNiO5", "Kontakt 5-AAX"}, {"Digiclik", "Click II"}};
  revfx::chain().steps.stock_to_reaper = [](const PluginInsert&, std::string_view, bool) {
    return std::string("      BYPASS 0 0 0\n      <JS utility/volume \"Dyn\"\n      >\n      WAK 0 0\n");
  };
  PluginInsert dyn3 = insert_of("Digidn3c", 0x60, 5);
  dyn3.values.assign(14, 0);
  std::vector<PluginInsert> inserts = {insert_of("WzooRevb", 0x10), insert_of("WzooRevb", 0x20),
                                       insert_of("WzooRevb", 0x30), insert_of("NiInNiO5", 0x40, 12),
                                       insert_of("ZzzzQqqq", 0x50), dyn3,
                                       insert_of("Digiclik", 0x70, 5)};
  const std::string out = chain(inserts);
  const RevNotes& n = scope.notes();
  EXPECT_EQ(n.plugins_found, (RevTextCounts{{"AIR Reverb", 3},
                                            {"Click II", 1},
                                            {"Dyn3 Compressor/Limiter", 1},
                                            {"Kontakt 5-AAX", 1},
                                            {"ZzzzQqqq", 1}}));
  EXPECT_EQ(n.not_recognized, (RevTextCounts{{"ZzzzQqqq", 1}}));
  EXPECT_EQ(n.not_matched, (RevTextCounts{{"AIR Reverb", 3}, {"Kontakt 5-AAX", 1}}));
  EXPECT_EQ(n.aax_only, (RevTextCounts{{"Click II", 1}}));
  EXPECT_EQ(n.plugin_codes, (RevTextMap{{"AIR Reverb", "WzooRevb"},
                                        {"Click II", "Digiclik"},
                                        {"Dyn3 Compressor/Limiter", "Digidn3c"},
                                        {"Kontakt 5-AAX", "NiInNiO5"}}));
  EXPECT_EQ(scope.counts().aax_slots_total, 6u);
  EXPECT_EQ(scope.counts().aax_slots_not_recognized, 1u);
  EXPECT_EQ(scope.counts().aax_slots_not_matched, 4u);
  // The report rows and the slots bear the same names.
  std::vector<std::string> rows;
  for (const revfx::PluginReportRow& r : revfx::plugin_report_rows()) rows.push_back(r.name);
  EXPECT_EQ(rows, (std::vector<std::string>{"AIR Reverb", "AIR Reverb", "AIR Reverb", "Kontakt 5-AAX", "ZzzzQqqq",
                                            "Dyn3 Compressor/Limiter", "Click II"}));
  EXPECT_EQ(count_of(out, "<VST \"VST3: AIR Reverb\" "), 3);
  EXPECT_EQ(count_of(out, "<VST \"VST3: Kontakt 5-AAX\" "), 1);
  EXPECT_EQ(count_of(out, "<VST \"VST3: ZzzzQqqq\" "), 1);
  EXPECT_EQ(count_of(out, "<VST \"VST3: Click II\" "), 1);
  // A plug-in's slot identity is still made from its codes, which faltrix reads back.
  EXPECT_EQ(count_of(out, " " + revfx::placeholder_ident("WzooRevb") + " \"\""), 3);
}

TEST_F(RevfxChain, PinFlagsGoIntoTheLastEntryThatIsNotASlot) {
  ChainScope scope;
  revfx::set_builtin_rows(kRows);
  give_state("S");
  // Two identified plug-ins come first and two slots after them, so the last entry of the chain is
  // not the one that may take PINFLAGS.
  std::vector<PluginInsert> inserts = {insert_of("MakrProd", 0x10), insert_of("MakrProd", 0x20),
                                       insert_of("ZzzzQqqq", 0x30), insert_of("Digi47e3", 0x40, 5)};
  const std::string out = chain(inserts, true);
  EXPECT_EQ(count_of(out, "PINFLAGS 1"), 1);
  const std::size_t pin = out.find("      PINFLAGS 1\n      WAK 0 0\n");
  ASSERT_NE(pin, std::string::npos);
  // FXID is made from the block offset, which makes it a landmark for each entry. PINFLAGS has to
  // come after the second plug-in's FXID and before the first slot's, so it belongs to the second
  // plug-in.
  EXPECT_LT(out.find("FXID " + revutil::guid_text(0x20)), pin);
  EXPECT_GT(out.find("FXID " + revutil::guid_text(0x30)), pin);
  EXPECT_EQ(count_of(chain(inserts, false), "PINFLAGS"), 0);
  // With nothing but slots in the chain there is no entry to take the flag, so it is not written
  // even for a keyed track.
  std::vector<PluginInsert> slots = {insert_of("ZzzzQqqq", 0x30)};
  EXPECT_EQ(count_of(chain(slots, true), "PINFLAGS"), 0);
}

TEST_F(RevfxChain, PlaceholderSlotOnAMonoTrack) {
  ChainScope scope;
  revrpp::writer().track_widths["Trk"] = 1;
  std::vector<PluginInsert> inserts = {insert_of("ZzzzQqqq", 0x1234)};
  const std::vector<std::string> l = lines_of(chain(inserts));
  // Indexes 0 to 4 are the head of the chain and index 14 is its closing line, so the slot's own
  // lines run from 5 to 13.
  ASSERT_EQ(l.size(), 15u);
  const std::string ident = revfx::placeholder_ident("ZzzzQqqq");
  EXPECT_EQ(l[5], "      BYPASS 1 0 0");
  EXPECT_EQ(l[6], "      <VST \"VST3: ZzzzQqqq\" \"\" 0 \"\" " + ident + " \"\"");
  // substr(8) drops the indentation of eight spaces, which is not part of the base64 text.
  const std::string header = compat::base64_decode(l[7].substr(8));
  std::vector<std::uint32_t> w(header.size() / 4);
  std::memcpy(w.data(), header.data(), header.size());
  // The first word is the decimal number at the front of the identity; stoul stops reading at the
  // brace.
  EXPECT_EQ(w, (std::vector<std::uint32_t>{static_cast<std::uint32_t>(std::stoul(ident)), 0xFEED5EEEu, 1, 1, 0, 1, 1,
                                           0, 0, 1, 0}));
  EXPECT_EQ(l[8], "        AAAAAAAA");
  EXPECT_EQ(l[10], "      PRESETNAME \"** not recognized - replace me here\"");
  EXPECT_EQ(l[12], "      FXID " + revutil::guid_text(0x1234));
}

TEST_F(RevfxChain, TrimVolumeWithItsPolarity) {
  ChainScope scope(true);
  // The 0x100 zero bytes put the AAX record at the very offset the insert names, which is also the
  // key of its gain and polarity below.
  const std::string session = std::string(0x100, '\0') + aax_record("DigiTrim", 0x54726d31, {AaxChunk{1, "elck", "T", "b"}}, 0);
  revfx::chain().tables.session = session;
  revfx::chain().tables.trim_gains[0x100] = 3.01;
  revfx::chain().tables.trim_polarity[0x100] = 3;
  std::vector<PluginInsert> inserts = {insert_of("DigiTrim", 0x100, 5)};
  const std::string out = chain(inserts);
  // Expected JS parameters: two values and 62 dashes, 64 fields in all. The gain of 3.01 dB
  // appears as 2.999701 here, while the preset name keeps +3.01.
  std::string params = "2.999701 150";
  for (int k = 0; k < 62; ++k) params += " -";
  // The entry is matched as one piece, so its line order and spacing are fixed too, not just its
  // values.
  const std::string volume = "      BYPASS 0 0 0\n      <JS utility/volume \"Trim (Volume Adjustment)\"\n        " + params +
                             "\n      >\n      PRESETNAME \"Avid Trim +3.01 dB\"\n      FLOATPOS 0 0 0 0\n      FXID " +
                             revutil::guid_text(0x100) + "\n      WAK 0 0\n";
  const std::size_t at = out.find(volume);
  ASSERT_NE(at, std::string::npos) << out;
  // The polarity goes into a JS of its own, placed before the volume. Both come from one insert,
  // so the Trim and its flip are each counted once.
  EXPECT_LT(out.find("<JS IX/StereoPhaseInvert \"Trim polarity (Channel Polarity Control)\""), at);
  EXPECT_NE(out.find("as=trim_stand_in\n", at), std::string::npos);
  EXPECT_EQ(scope.counts().trims_as_volume, 1u);
  EXPECT_EQ(scope.counts().trim_flips_in_slot, 1u);
}

TEST_F(RevfxChain, StandInPartsAreMarkedInTheModel) {
  ChainScope scope(true);
  const std::string session = std::string(0x100, '\0') + aax_record("Digi1be3", 0x31626533, {AaxChunk{1, "elck", "E", "b"}}, 0);
  revfx::chain().tables.session = session;
  // Returns two parts for one insert. The step is told whether to pin and writes PINFLAGS itself,
  // in the last part only. The second part is indented with a tab, which the writer has to
  // recognize as the start of an entry.
  revfx::chain().steps.stock_to_reaper = [](const PluginInsert&, std::string_view, bool pin) {
    return std::string("      BYPASS 0 0 0\n      <JS a\n      >\n      WAK 0 0\n\t  BYPASS 0 0 0\n      <VST b\n      >\n") +
           (pin ? "      PINFLAGS 1\n" : "") + "      WAK 0 0\n";
  };
  PluginInsert eq = insert_of("Digi1be3", 0x100, 5);
  eq.values.assign(8, 0);
  eq.param_lanes.push_back({"Gain", 2, 0, 0, "", {{0, 0.5}}});
  eq.param_lanes.push_back({"Master Bypass", 1, 0, 0, "", {{0, 1}}});
  std::vector<PluginInsert> inserts = {eq};
  const std::string out = chain(inserts, true);
  // The marker stands between the first part's WAK and the second part's BYPASS. Only parts after
  // the first are marked, so two parts give one marker, and reading the project back does not take
  // the second for another insert.
  EXPECT_NE(out.find("      WAK 0 0\n\t  <PROTOOLS\n\t    NOT_AN_INSERT holds=stand_in_part\n\t  >\n\t  BYPASS 0 0 0\n"),
            std::string::npos)
      << out;
  EXPECT_EQ(count_of(out, "NOT_AN_INSERT"), 1);
  EXPECT_EQ(count_of(out, "PINFLAGS 1"), 1);
  EXPECT_NE(out.find("as=stand_in\n"), std::string::npos);
  EXPECT_EQ(scope.notes().standin_lanes_dropped.at("EQ3 1-Band"), 1u);
  EXPECT_EQ(scope.counts().bypass_lanes_dropped, 1u);
  // Without the model the parts stay as the stand-in wrote them.
  revrpp::writer().model_output = false;
  EXPECT_EQ(count_of(chain(inserts), "PROTOOLS"), 0);
}

TEST_F(RevfxChain, FabFilterMidiTrigger) {
  // A state whose "FFBS" list holds 100 values, value 42 zero (of either sign) or 0.5.
  auto state_with = [](float v) {
    // Layout: 4 bytes of other data, the 4-byte tag, 4 zero bytes and the 4-byte count, then the
    // floats from byte 16. Value 42 therefore lies at 16 + 4 * 42 = 184. The leading bytes mean
    // that the tag must be searched for, not expected at the start.
    std::string s = "head";
    s += "FFBS";
    s.append(4, '\0');
    const std::uint32_t count = 100;
    s.append(reinterpret_cast<const char*>(&count), 4);
    std::vector<float> values(100, 0.25f);
    values[42] = v;
    s.append(reinterpret_cast<const char*>(values.data()), values.size() * 4);
    return s;
  };
  auto written_state = [](const std::string& out) {
    const std::vector<std::string> l = lines_of(out);
    std::size_t vst = 0;
    while (vst < l.size() && l[vst].rfind("      <VST ", 0) != 0) ++vst;
    std::string b64;
    // vst + 1 is the header line, so the state begins at vst + 2. The loop stops one line short of
    // the closing mark, because the last base64 line is not part of the state.
    for (std::size_t k = vst + 2; k + 2 < l.size() && l[k + 1] != "      >"; ++k) b64 += l[k].substr(8);
    return compat::base64_decode(b64);
  };
  struct Case {
    const char* what;
    float value;
    bool midi;
    bool keep;
    float written;
  };
  // Only a zero on a MIDI track becomes 1, and only without the keep switch. Minus zero equals
  // zero as a number but differs in its bits, so a comparison of bytes would miss it.
  const std::vector<Case> cases = {{"zero on a MIDI track", 0.0f, true, false, 1.0f},
                                   {"minus zero", -0.0f, true, false, 1.0f},
                                   {"another value", 0.5f, true, false, 0.5f},
                                   {"an audio track", 0.0f, false, false, 0.0f},
                                   {"--keep-plugin-midi", 0.0f, true, true, 0.0f}};
  for (const Case& c : cases) {
    ChainScope scope;
    revfx::set_builtin_rows(kRows);
    give_state(state_with(c.value));
    if (c.midi) revfx::chain().tables.midi_tracks.insert("Trk");
    revfx::chain().tables.keep_plugin_midi = c.keep;
    std::vector<PluginInsert> inserts = {insert_of("FabFFC2p", 0x10)};
    const std::string state = written_state(chain(inserts));
    // 4 leading bytes, 12 of tag, zeros and count, and 400 of values: the change is made in place
    // and the state keeps its length. The assertion also guards the read at byte 184 below.
    ASSERT_EQ(state.size(), 4 + 12 + 400u) << c.what;
    float v = -1;
    std::memcpy(&v, state.data() + 16 + 4 * 42, 4);
    EXPECT_EQ(v, c.written) << c.what;
    // No case starts with 1, so finding 1 means that the writer changed the value. Only then may
    // the count and the "track / plug-in" note appear.
    const bool switched = c.written == 1.0f;
    EXPECT_EQ(scope.counts().midi_trigger_off, switched ? 1u : 0u) << c.what;
    EXPECT_EQ(scope.notes().midi_trigger_off_names, switched ? RevTextList{"Trk / Pro-C 2"} : RevTextList{}) << c.what;
  }
}

TEST_F(RevfxChain, TracksWithoutInserts) {
  ChainScope scope;
  std::string out;
  const std::string head = "    <FXCHAIN\n      WNDRECT 0 0 0 0\n      SHOW 0\n      LASTSEL 0\n      DOCKED 0\n";
  EXPECT_EQ(revfx::write_fx_chain(out, "Trk", "FXCHAIN", false), 0);
  EXPECT_EQ(out, "");
  // The step answers for a track key, and an empty answer means no entry. One panner entry is
  // enough to open a block on a track without inserts.
  revfx::chain().steps.panner_entry = [](const std::string& key) {
    return key == "Trk" ? std::string("      PANNER\n") : std::string();
  };
  revfx::write_fx_chain(out, "Trk", "FXCHAIN", false);
  EXPECT_EQ(out, head + "      PANNER\n    >\n");
  // write_fx_chain appends to the text, so the earlier block has to go before the next check.
  out.clear();
  // The same key under MASTERFXLIST writes nothing, so the panner entry belongs to FXCHAIN blocks
  // only.
  revfx::write_fx_chain(out, "Trk", "MASTERFXLIST", false);
  EXPECT_EQ(out, "");
  revrpp::writer().polarity_split["Trk"] = 1;
  revfx::write_fx_chain(out, "Trk", "FXCHAIN", false);
  // A polarity flip of one side comes first in the chain and the panner last.
  EXPECT_EQ(out.rfind(head + "      BYPASS 0 0 0\n      <JS IX/StereoPhaseInvert \"Trim polarity, left channel", 0), 0u);
  EXPECT_NE(out.find("      WAK 0 0\n      PANNER\n    >\n"), std::string::npos);
  // A track whose every insert is left out writes only what it has besides them.
  std::vector<PluginInsert> inserts = {insert_of("ZzzzQqqq", 0x30)};
  revfx::chain().tables.aax_slots_on = false;
  revfx::chain().tables.no_stand_ins = true;
  EXPECT_EQ(chain(inserts), head + "      PANNER\n    >\n");
  EXPECT_EQ(scope.counts().trim_one_side_tracks, 1u);
}

}  // namespace
}  // namespace korrin
