// The build choice: both of its cases with their exact console lines, the rows they add, the
// FabFilter exception under --prefer-vst2, the Waves sub-code, the name Pro Tools stores, the
// marker-only VST3 entries and Kontakt.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "revfx_capture.h"
#include "write/ptx_revfx_build.h"
#include "write/ptx_revfx_cache.h"
#include "write/ptx_revfx_match.h"
#include "write/ptx_revfx_table.h"

namespace korrin {
namespace {

using testing::RevfxScope;

using testing::hex16;

// An insert reduced to the fields the build choice is tested with. A key_input of -1 stands for no
// key input; 0 already counts as one, as the MarkMark insert below shows.
PluginInsert insert(const char* signature, int form = 1, int key_input = -1) {
  PluginInsert in;
  in.signature = signature;
  in.chunk_form = form;
  in.key_input = key_input;
  return in;
}

void set_cache(const std::string& lines) { testing::set_vst_cache(lines); }

// The counters and notes match_cache fills through references. Each run declares a new one, so the
// expected counts start from zero. The console lines are checked through the RevfxScope instead.
struct Outcome {
  std::string text;
  RevCounts counts;
  RevNotes notes;
};

// With no stored names passed in, a key can match only by its ids, its sub-code or a table row,
// not by name.
const std::map<std::string, std::string> kNoTypes;

// 1179726704 is 0x46513370, the characters FQ3p, which are the last four of the signature
// FabFFQ3p. That equality is what the VST2 id match rests on.
const std::string kFabVst2 = "FabFilter Pro-Q 3.dll=x,1179726704,Pro-Q 3 (FabFilter)\n";
// The number before the brace is 1, so it cannot match as a VST2 id. Only the class id, with FQ3p
// right after VST, ties this entry to the signature.
const std::string kFabVst3 =
    "FabFilter Pro-Q 3.vst3=x,1{" + hex16("VSTFQ3ppro-q 3") + "},Pro-Q 3 (FabFilter)\n";

// The console line for a mapped key. The display text is padded to 46 characters, so the bracketed
// reason lines up; a change to that width in the printing code has to be made here too.
std::string line(const std::string& key, const std::string& display, const std::string& reason) {
  char text[512];
  std::snprintf(text, sizeof text, "    %s -> %-46s [%s]\n", key.c_str(), display.c_str(),
                reason.c_str());
  return text;
}

TEST(RevfxBuild, FabFilterByTheVst3CompatIdOrTheVst2Id) {
  {
    // revfx::state() is shared by the whole program, so each case opens its own scope. The cases
    // rely on it to start from the VST3 preference and an empty capture, even after an earlier
    // case has switched the preference off.
    RevfxScope scope;
    set_cache(kFabVst2 + kFabVst3);
    Outcome run;
    revfx::match_cache({insert("FabFFQ3p")}, kNoTypes, run.counts, run.notes);
    EXPECT_EQ(scope.text, line("FabFFQ3p", "VST3: Pro-Q 3 (FabFilter)", "VST3 compat id (--prefer-vst3)"));
    const revfx::PluginRow* row = revfx::find_plugin_row("FabFFQ3p");
    ASSERT_NE(row, nullptr);
    EXPECT_STREQ(row->display, "VST3: Pro-Q 3 (FabFilter)");
    EXPECT_STREQ(row->file, "FabFilter Pro-Q 3.vst3");
    EXPECT_STREQ(row->ident, ("1{" + hex16("VSTFQ3ppro-q 3") + "}").c_str());
    EXPECT_STREQ(row->name, "Pro-Q 3");
    EXPECT_EQ(row->pins_in, 2);
    EXPECT_EQ(row->tail_word, 0xFFFFu);
    EXPECT_STREQ(row->default_preset, "Default Setting");
  }
  {
    RevfxScope scope;
    revfx::state().prefer_vst3 = false;  // --prefer-vst2
    set_cache(kFabVst2 + kFabVst3);
    Outcome run;
    // Forms 1 and 10 can both go to the VST2 build. The two inserts share one key, so the choice
    // is made once and prints a single line.
    revfx::match_cache({insert("FabFFQ3p", 1), insert("FabFFQ3p", 10)}, kNoTypes, run.counts,
                       run.notes);
    EXPECT_EQ(scope.text, line("FabFFQ3p", "VST: Pro-Q 3 (FabFilter)", "VST2 id"));
    // The identity is the decimal id followed by 16 bytes in hex: VST, the four id characters,
    // then the name in lower case without its maker, padded with zeros.
    EXPECT_STREQ(revfx::find_plugin_row("FabFFQ3p")->ident,
                 "1179726704<5653544651337070726F2D7120330000>");
  }
  {
    // A settings form the VST2 build cannot take: matched VST3-first, kept there, and named.
    RevfxScope scope;
    revfx::state().prefer_vst3 = false;
    set_cache(kFabVst2 + kFabVst3);
    Outcome run;
    // Form 3 is the one that rules out VST2. The choice holds for a whole key, so the form 1
    // insert stays on VST3 with it and the count is 2, not 1.
    revfx::match_cache({insert("FabFFQ3p", 3), insert("FabFFQ3p", 1)}, kNoTypes, run.counts,
                       run.notes);
    EXPECT_EQ(scope.text, line("FabFFQ3p", "VST3: Pro-Q 3 (FabFilter)",
                               "kept on VST3: its VST2 build cannot take these settings"));
    // If the preference stayed on VST3 after this key, the keys matched after it would ignore
    // --prefer-vst2.
    EXPECT_FALSE(revfx::state().prefer_vst3);  // restored after the key
    EXPECT_EQ(revfx::state().kept_on_vst3.at("FabFFQ3p"), (revfx::KeptOnVst3{"FabFilter Pro-Q 3", 2}));
    EXPECT_EQ(run.notes.vst3_kept, (RevTextCounts{{"FabFilter Pro-Q 3", 2}}));
  }
}

// Case 1: a built-in row that names a REAPER build.
TEST(RevfxBuild, ATableRowStandsOrMovesToItsVst2Build) {
  // The table is static and ends in an empty row. Lookups hand back pointers into it, which the
  // address comparisons below depend on.
  static const revfx::PluginRow builtin[] = {
      {"FabFFQ3p", "Pro-Q 3", "VST3: Pro-Q 3 (FabFilter)", "FabFilter Pro-Q 3.vst3", "1{X}", 2, 2, 7},
      revfx::PluginRow{},
  };
  {
    RevfxScope scope;
    revfx::set_builtin_rows(builtin);
    set_cache(kFabVst2 + kFabVst3);
    Outcome run;
    revfx::match_cache({insert("FabFFQ3p")}, kNoTypes, run.counts, run.notes);
    EXPECT_EQ(scope.text, "");  // --prefer-vst3: the row stands
    // Comparing addresses proves that the table's own row is returned, not an equal one learned
    // from the cache.
    EXPECT_EQ(revfx::find_plugin_row("FabFFQ3p"), &builtin[0]);
  }
  {
    RevfxScope scope;
    revfx::set_builtin_rows(builtin);
    revfx::state().prefer_vst3 = false;
    set_cache(kFabVst2 + kFabVst3);
    Outcome run;
    revfx::match_cache({insert("FabFFQ3p", 1)}, kNoTypes, run.counts, run.notes);
    char want[256];
    std::snprintf(want, sizeof want, "    %s -> %-46s [--prefer-vst2 over the table row]\n",
                  "FabFFQ3p", "VST: Pro-Q 3 (FabFilter)");
    EXPECT_EQ(scope.text, want);
    const revfx::PluginRow* row = revfx::find_plugin_row("FabFFQ3p");
    EXPECT_STREQ(row->display, "VST: Pro-Q 3 (FabFilter)");
    // The row is built for the VST2 entry: it has neither the 0xFFFF tail word nor the default
    // preset that the learned VST3 row has in the test above.
    EXPECT_EQ(row->tail_word, 0u);
    EXPECT_EQ(row->default_preset, nullptr);
    EXPECT_EQ(revfx::state().vst2_switched_keys, (std::set<std::string>{"FabFFQ3p"}));
  }
  {
    RevfxScope scope;
    revfx::set_builtin_rows(builtin);
    revfx::state().prefer_vst3 = false;
    set_cache(kFabVst2 + kFabVst3);
    Outcome run;
    revfx::match_cache({insert("FabFFQ3p", 1), insert("FabFFQ3p", 3)}, kNoTypes, run.counts,
                       run.notes);
    char want[256];
    std::snprintf(want, sizeof want,
                  "    %s -> %-46s [kept on VST3: its VST2 build cannot take these settings]\n",
                  "FabFFQ3p", "VST3: Pro-Q 3 (FabFilter)");
    EXPECT_EQ(scope.text, want);
    // Keeping the VST3 build here means leaving the table row alone, so no replacement row is
    // stored. The note therefore uses the row's name, Pro-Q 3, where the learned case above
    // reports FabFilter Pro-Q 3.
    EXPECT_TRUE(revfx::state().mapped_rows.empty());
    EXPECT_EQ(run.notes.vst3_kept, (RevTextCounts{{"Pro-Q 3", 2}}));
  }
}

TEST(RevfxBuild, KeyInputsWavesStoredNamesAndMarkers) {
  RevfxScope scope;
  // Each entry can match in one way only. Plate has ids that fit no signature, so its name must
  // decide, and both builds name Acme. Twin's builds name different makers. Mark's number spells
  // Mark but has no braced class id, so only a marker can be written.
  set_cache("a.vst3=x,9{" + hex16("VSTABCDwaves") + "},C1 Comp (Waves)\n"
            "Plate.dll=x,50,Plate Verb (Acme)\n"
            "Plate.vst3=x,51{" + hex16("0123456789abcdef") + "},Plate Verb (Acme)\n"
            "Twin.dll=x,60,Twin (One Maker)\n"
            "Twin.vst3=x,61,Twin (Other Maker)\n"
            "Mark.vst3=x,1298231915,Mark (M)\n");
  // Two inserts share the key MarkMark and just the second has a key input. One is enough to widen
  // the key's row to 4 input pins, while AcmePlat stays at 2.
  std::vector<PluginInsert> ins = {insert("WaveWave", 9), insert("WaveWave", 9),
                                   insert("AcmePlat"), insert("AcmeTwin"),
                                   insert("MarkMark"), insert("MarkMark", 1, 0), insert("WaveNone", 9)};
  // The sub-code is appended to the signature to form the key, so WaveWave with ABCD and WaveWave
  // with ZZZZ are matched separately.
  ins[0].subcomp_code = "ABCD";
  ins[1].subcomp_code = "ZZZZ";  // no entry: no line
  ins[6].subcomp_code = "ABCD";
  const std::map<std::string, std::string> types = {{"AcmePlat", "Plate Verb"}, {"AcmeTwin", "Twin"}};
  Outcome run;
  revfx::match_cache(ins, types, run.counts, run.notes);
  std::string ident, display;
  // The lines come in the order of the keys, not of the inserts: AcmePlat is third in the list but
  // printed first.
  EXPECT_EQ(scope.text,
            line("AcmePlat", "VST3: Plate Verb (Acme)", "the name Pro Tools stores") +
                line("MarkMark", "VST3: Mark (M)",
                     "VST2 id, VST3 class id unknown - marker only") +
                line("WaveNoneABCD", "VST3: C1 Comp (Waves)", "Waves PluginSubComp") +
                line("WaveWaveABCD", "VST3: C1 Comp (Waves)", "Waves PluginSubComp"));
  const revfx::MapState& s = revfx::state();
  EXPECT_EQ(s.marker_only_keys, (std::set<std::string>{"MarkMark"}));
  EXPECT_EQ(s.key_input_set, (std::set<std::string>{"MarkMark"}));
  EXPECT_EQ(revfx::find_plugin_row("MarkMark")->pins_in, 4);
  EXPECT_EQ(revfx::find_plugin_row("AcmePlat")->pins_in, 2);
  EXPECT_EQ(revfx::find_plugin_row("AcmeTwin"), nullptr);  // two makers: not mapped
  // One stored row for each printed line, in the same order, so index 0 is AcmePlat and index 1 is
  // MarkMark. The two Waves keys follow.
  ASSERT_EQ(s.learned_store.size(), 4u);
  EXPECT_FALSE(s.learned_store[1].learned);  // the marker-only VST3 build
  EXPECT_EQ(s.learned_store[0].name, "Plate Verb");
}

// A key with a Waves sub-code whose signature has a table row with an identity goes through
// that row (Case 1), not through the sub-code.
TEST(RevfxBuild, ASubCodeKeyTakesItsSignaturesRow) {
  static const revfx::PluginRow builtin[] = {
      {"WaveWave", "Waves Shell", "VST3: WaveShell (Waves)", "WaveShell.vst3", "5{W}", 2, 2, 0},
      revfx::PluginRow{},
  };
  RevfxScope scope;
  revfx::set_builtin_rows(builtin);
  // This entry would match the sub-code ABCD, as it does in the test above. The empty output
  // therefore shows that the table row was preferred, not that nothing was found.
  set_cache("a.vst3=x,9{" + hex16("VSTABCDwaves") + "},C1 Comp (Waves)\n");
  PluginInsert in = insert("WaveWave", 9);
  in.subcomp_code = "ABCD";
  Outcome run;
  revfx::match_cache({in}, kNoTypes, run.counts, run.notes);
  EXPECT_EQ(scope.text, "");
  EXPECT_EQ(revfx::find_plugin_row("WaveWaveABCD"), &builtin[0]);
}

TEST(RevfxBuild, Kontakt) {
  static const revfx::PluginRow builtin[] = {
      {"NiInNi$D", "Kontakt", "VST3: Kontakt (Native Instruments)", "Kontakt.vst3", "1{K6}", 2, 2, 0},
      revfx::PluginRow{},
  };
  const std::string measured =
      "Kontakt 7.vst3=x,1{5653544E694B376B6F6E74616B742037},Kontakt 7 (Native Instruments) (64 out)\n";
  const std::string k8 = "Kontakt 8.vst3=x,2{" + hex16("VSTk8") + "},Kontakt 8 (Native Instruments)\n";
  const std::string k9 = "Kontakt 9.vst3=x,3{" + hex16("VSTk9") + "},Kontakt 9 (Native Instruments)\n";
  const std::string vst2 = "Kontakt.dll=x,1315513412,Kontakt (Native Instruments)\n";
  // One cache and what it must lead to: the console line, the number of instances counted, and
  // as_7, which is 1 when a newer Kontakt is written in the form Kontakt 7 takes.
  struct Case {
    std::string cache;
    std::string want;
    std::uint32_t instances;
    std::uint8_t as_7;
  };
  char measured_line[256], predicted_line[256];
  std::snprintf(measured_line, sizeof measured_line, "    %s -> %-46s [%s]\n", "NiInNi$D",
                "VST3: Kontakt 7 (Native Instruments) (64 out)",
                "Kontakt 7 takes Kontakt 6's settings, measured");
  std::snprintf(predicted_line, sizeof predicted_line, "    %s -> %-46s [%s]\n", "NiInNi$D",
                "VST3: Kontakt 9 (Native Instruments)",
                "predicted: written the way Kontakt 7 takes them");
  // Kontakt 7 wins over 8 although 8 is newer and listed first. Without 7, the highest version is
  // taken, so 9 is chosen over 8.
  const Case cases[] = {
      {k8 + measured, measured_line, 2, 0},
      {k8 + k9, predicted_line, 2, 1},
      {vst2 + k9, "", 0, 0},  // a VST2 build and no measured one: the table row stands
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cache);
    RevfxScope scope;
    revfx::set_builtin_rows(builtin);
    set_cache(c.cache);
    Outcome run;
    revfx::match_cache({insert("NiInNi$D", 4), insert("NiInNi$D", 4)}, kNoTypes, run.counts, run.notes);
    EXPECT_EQ(scope.text, c.want);
    EXPECT_EQ(run.counts.kontakt_instances, c.instances);
    EXPECT_EQ(run.notes.kontakt_as_7, c.as_7);
    if (c.instances > 0) {
      const revfx::PluginRow* row = revfx::find_plugin_row("NiInNi$D");
      EXPECT_EQ(row->tail_word, 0xFFFFu);
      // The 64 comes from the "(64 out)" in the measured entry's name; a name without such a
      // suffix gives 2 output pins.
      EXPECT_EQ(row->pins_out, c.as_7 ? 2 : 64);
      EXPECT_EQ(run.notes.kontakt_installed, c.as_7 ? "Kontakt 9 (Native Instruments)"
                                                    : "Kontakt 7 (Native Instruments) (64 out)");
    }
  }
}

TEST(RevfxBuild, AnEmptyCacheDoesNothing) {
  RevfxScope scope;
  Outcome run;
  revfx::match_cache({insert("FabFFQ3p")}, kNoTypes, run.counts, run.notes);
  EXPECT_EQ(scope.text, "");
  EXPECT_TRUE(revfx::state().learned_rows.empty());
  // The maker is compared in lower case with its spaces removed. A closing bracket before the
  // opening one, or no brackets, gives an empty maker.
  EXPECT_EQ(revfx::maker_in_parens("Twin (One Maker)"), "onemaker");
  EXPECT_EQ(revfx::maker_in_parens("Twin )x("), "");
  EXPECT_EQ(revfx::maker_in_parens("Twin"), "");
  // The count starts at 9 to show that the call overwrites it. With no inserts nothing speaks
  // against VST2, so the answer is true with a count of 0.
  std::uint32_t count = 9;
  EXPECT_TRUE(revfx::vst2_can_take({}, "FabFFQ3p", count));
  EXPECT_EQ(count, 0u);
}

}  // namespace
}  // namespace korrin
