// The console summary: its head for real sessions' saved-by records, the lists with their caps,
// the meter walk, the derived counters, names printed as text, and the plug-in tally.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "revreports_run.h"

namespace korrin::revtest {
namespace {

using revreports::MeterEvent;

class SummaryTest : public ReportsTest {
 protected:
  void testptx() {
    RevState& s = state();
    s.saved_by = {"Pro Tools HD", "12.8.3", 12};
    s.counts.output_tracks = 5;
    s.counts.clips_written = 7;
    s.counts.midi_notes = 31;
    facts().output_path = "out.rpp";
  }
};

TEST_F(SummaryTest, HeadForTheRealSessionsSavedBy) {
  testptx();
  std::string out = summary();
  EXPECT_EQ(out.substr(0, out.find("\n  0 mixer")),
            "\n  Read:  Pro Tools HD 12.8.3, 48000 Hz, 120 BPM\n  Wrote: out.rpp\n\n"
            "  5 tracks, 7 clips, 31 MIDI notes");
  EXPECT_TRUE(holds(out, "  0 sends into 0 return tracks\n"));
  EXPECT_TRUE(lacks(out, "Follow Main Pan"));  // no send written
  EXPECT_TRUE(lacks(out, "NOTE: the sessions"));

  // The releases of the real sessions the tests read (faltrix's own sessions are 2020.9.1),
  // any patch of them: no note. Any other release: the six lines naming it and the tested ones.
  for (const auto& [version, year] : {std::pair{"2019.6.0", 2019}, std::pair{"2020.9.1", 2020},
                                      std::pair{"2020.9.3", 2020}, std::pair{"2021.6.0", 2021},
                                      std::pair{"12.8", 12}}) {
    SCOPED_TRACE(version);
    state().saved_by = {"Pro Tools", version, year};
    EXPECT_TRUE(lacks(summary(), "NOTE: the sessions"));
  }
  for (const auto& [version, year] : {std::pair{"2021.3.0", 2021}, std::pair{"2024.10.0", 2024},
                                      std::pair{"2026.3", 2026}, std::pair{"12.5.1", 12},
                                      std::pair{"2020.90", 2020}, std::pair{"2019", 2019}}) {
    SCOPED_TRACE(version);
    state().saved_by = {"Pro Tools", version, year};
    out = summary();
    EXPECT_TRUE(holds(out, std::string("  Wrote: out.rpp\n  NOTE: the sessions this tool is tested against were saved "
                                       "by\n      Pro Tools 12.8, 2019.6, 2020.9 and 2021.6. ") +
                               version +
                               " is outside those.\n      Anything it could not read is named in this summary "
                               "rather\n      than skipped silently, but please check the result against\n"
                               "      Pro Tools before relying on it. Sending the session to\n      " +
                               revutil::support_address() + " helps test this version.\n\n"))
        << out.substr(0, 600);
  }

  // No saved-by record: the second form; a check run names --check.
  state().saved_by = {};
  state().check = true;
  state().counts.sends_written = 2;
  out = summary();
  EXPECT_TRUE(holds(out, "\n  Read:  Pro Tools (this session does not record which version saved it), 48000 "
                         "Hz, 120 BPM\n  Not written (--check).\n"));
  EXPECT_TRUE(holds(out, "  2 sends into 0 return tracks\n      Follow Main Pan on a send is not read yet"));
}

TEST_F(SummaryTest, FoolMeMetersAndMasterFader) {
  state().counts.meter_changes_written = 2;
  // 4/4 from the start, 3/4 at tick 168960000 (44 bars of 4/4 later: bar 45), 4/4 one bar on.
  facts().meters = {MeterEvent{0, 4, 4}, MeterEvent{168960000, 3, 4}, MeterEvent{168960000 + 2880000, 4, 4}};
  state().notes.master_fader_name = "Master 1";
  const std::string out = summary();
  EXPECT_TRUE(holds(out, "  meter 4/4, read from the session\n"
                         "  NOTE: this session has 2 meter change(s) after the first,\n"
                         "      3/4 at bar 45\n      4/4 at bar 46\n"
                         "      All 2 are written as REAPER time signature changes, at\n"
                         "      the same bars. Worth one look at the ruler after opening.\n"));
  EXPECT_TRUE(holds(out, "  master fader \"Master 1\" carried onto the REAPER master\n"));

  facts().meters.clear();
  EXPECT_TRUE(holds(summary(), "  no meter map in this session: 4/4 throughout\n"));
  facts().meters = {MeterEvent{0, 6, 8}};
  state().counts.meter_num = 6;
  state().counts.meter_den = 8;
  const std::string one = summary();
  EXPECT_TRUE(holds(one, "  meter 6/8, read from the session\n"));
  EXPECT_TRUE(lacks(one, "meter change"));
  EXPECT_TRUE(lacks(one, "repeat the meter"));
}

// The tick- and sample-based tracks are counted among the tracks the project holds: the ones
// written with neither follow the project's default, and the line says how many. Where the
// reader took the track list from is no line of the summary.
TEST_F(SummaryTest, TimebasesCountTheProjectsTracks) {
  testptx();
  RevCounts& c = state().counts;
  c.tick_tracks = 3;
  c.sample_tracks = 1;
  c.strip_names_found = 15;
  state().notes.track_names_table = {"A", "B", "C"};
  std::string out = summary();
  EXPECT_TRUE(holds(out, "\n  3 tick-based tracks, 1 sample-based, 1 on the project's default timebase\n")) << out;
  EXPECT_TRUE(lacks(out, "name scan"));
  EXPECT_TRUE(lacks(out, "strip rows"));
  c.sample_tracks = 2;
  out = summary();
  EXPECT_TRUE(holds(out, "\n  3 tick-based tracks, 2 sample-based\n")) << out;
}

TEST_F(SummaryTest, ListsAreCappedAndCounted) {
  RevState& s = state();
  // Thirteen tracks with no output: twelve quoted names, then ", ...".
  for (int i = 1; i <= 13; ++i) s.notes.no_output_tracks.push_back("T" + std::to_string(i));
  // Ten meter changes after the first and ten repeats: eight lines each, then the rest counted.
  facts().meters.push_back(MeterEvent{0, 4, 4});
  double at = 0;
  for (int i = 0; i < 10; ++i) {
    at += 3840000;
    facts().meters.push_back(MeterEvent{at, static_cast<std::uint32_t>(i % 2 ? 4 : 3), 4});
  }
  for (int i = 0; i < 10; ++i) {
    at += 3840000;
    facts().meters.push_back(MeterEvent{at, 4, 4});
  }
  // Three muted notes among eight muted events: 3 notes, then 2 events left.
  s.counts.midi_notes_muted = 3;
  s.counts.midi_events_muted = 8;
  // Three tracks in Off and one in Latch: the Off line with 3, the other-mode line with 4.
  s.counts.automation_off_tracks = 3;
  s.counts.automation_mode_tracks = 4;
  // Nine odd strips: eight names and "1 more"; the same ARA problem twice prints once.
  for (int i = 1; i <= 9; ++i) s.notes.odd_strips.push_back("Strip " + std::to_string(i));
  s.notes.ara_problems = {"Melodyne: not found", "Melodyne: not found", "other"};
  const std::string out = summary();

  std::string names;
  for (int i = 1; i <= 12; ++i) names += std::string(i == 1 ? " " : ", ") + "\"T" + std::to_string(i) + "\"";
  EXPECT_TRUE(holds(out, "  13 track(s) have NO OUTPUT in Pro Tools, so they reach the mix only through\n"
                         "      their sends (or not at all); REAPER's master send is off on them:" +
                             names + ", ...\n"));
  EXPECT_TRUE(holds(out, "  NOTE: this session has 10 meter change(s) after the first,\n      3/4 at bar 2\n"
                         "      4/4 at bar 3\n"));
  EXPECT_TRUE(holds(out, "      4/4 at bar 9\n      ... and 2 more\n"));
  EXPECT_TRUE(holds(out, "  10 meter event(s) repeat the meter already in force -- no bar line\n      moves, so "
                         "there is nothing to carry: 4/4 at bar 12, 4/4 at bar 13"));
  EXPECT_TRUE(holds(out, ", 4/4 at bar 19, ... and 2 more\n"));
  EXPECT_TRUE(holds(out, "  3 MIDI note(s) muted in Pro Tools, written muted in REAPER\n"
                         "  2 MIDI event(s) kept but muted -- outside a Pro Tools clip\n"));
  EXPECT_EQ(s.counts.midi_events_muted, 2u);
  EXPECT_TRUE(holds(out, "  3 track(s) have automation mode OFF in Pro Tools:"));
  EXPECT_TRUE(holds(out, "  4 track(s) use an automation mode other than Read and arrive in it:"));
  EXPECT_TRUE(holds(out, "      Strip 8\n      ... and 1 more\n"));
  EXPECT_TRUE(lacks(out, "Strip 9"));
  EXPECT_EQ(out.find("ARA: Melodyne: not found"), out.rfind("ARA: Melodyne: not found"));
  EXPECT_TRUE(holds(out, "      ARA: Melodyne: not found\n      ARA: other\n"));

  // Fourteen clips with Clip Effects: twelve names and "2 more".
  s.counts.clip_effect_clips = 14;
  s.notes.clip_effect_kinds = {{"EQ", 10}, {"Comp", 4}};
  for (int i = 10; i < 24; ++i) s.notes.clip_effect_clip_names.insert("clip" + std::to_string(i));
  const std::string fx = summary();
  EXPECT_TRUE(holds(fx, "      with REAPER's own plug-ins (Comp on 4, EQ on 10).\n"));
  EXPECT_TRUE(holds(fx, "      clip21\n      ... and 2 more\n"));
}

TEST_F(SummaryTest, NamesArePrintedAsTextNeverAsFormats) {
  RevState& s = state();
  const std::string hostile = "Vox %s%n%x \x01\t50%";
  s.notes.master_fader_name = hostile;
  s.notes.click_track = hostile;
  s.notes.no_output_tracks = {hostile};
  s.notes.send_pan_pairs = {hostile};
  s.counts.hidden_tracks = 1;
  revcounts::append_item(s.notes.hidden_tracks_text, hostile);
  const std::string out = summary();
  // Its control byte shows escaped, as every name on the console, and its tab as the blank the
  // project holds in its place.
  const std::string shown = "Vox %s%n%x \\x01 50%";
  EXPECT_TRUE(holds(out, "  master fader \"" + shown + "\" carried onto the REAPER master\n"));
  EXPECT_TRUE(holds(out, "  Pro Tools' click is on and \"" + shown + "\" plays it."));
  EXPECT_TRUE(holds(out, "REAPER's master send is off on them: \"" + shown + "\"\n"));
  EXPECT_TRUE(holds(out, "      arrive centered -- check them: " + shown + "\n"));
  EXPECT_TRUE(holds(out, "track panel and its mixer:\n      " + shown + "\n"));
}

TEST_F(SummaryTest, BoundedEntriesAreCutOnCharacterBoundaries) {
  // Each entry of the --prefer-vst2, Clip Effects and stand-in texts is held to 159, 63 and 95
  // bytes: a name of two-byte letters loses whole letters only.
  std::string letters;
  for (int i = 0; i < 200; ++i) letters += "\xc3\xa9";
  const auto run_of = [](int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += "\xc3\xa9";
    return out;
  };
  RevState& s = state();
  s.notes.vst3_kept = {{letters, 1}};
  s.counts.clip_effect_clips = 1;
  s.notes.clip_effect_kinds = {{letters, 1}};
  s.counts.standin_plugins = 1;
  s.notes.standin_kinds = {{letters, 1}};
  const std::string out = summary();
  EXPECT_TRUE(holds(out, "      carry: " + run_of(79) + ".\n"));
  EXPECT_TRUE(holds(out, "REAPER's own plug-ins (" + run_of(31) + ").\n"));
  EXPECT_TRUE(holds(out, "same settings (" + run_of(47) + "). No VST"));
}

TEST_F(SummaryTest, PluginTallyAndItsAdvice) {
  RevState& s = state();
  // No plug-in found: no tally, but the multi-mono warning can still print.
  s.notes.multi_mono_unlinked = {"Pro-C 2 (Vox)"};
  std::string out = summary();
  EXPECT_TRUE(lacks(out, "plug-in instances found"));
  EXPECT_TRUE(holds(out, "  WARNING: 1 unlinked MULTI-MONO instance(s)."));
  EXPECT_TRUE(holds(out, "these by hand:\n      Pro-C 2 (Vox)\n"));

  s.notes.plugins_found = {{"Pro-Q 3", 2}, {"Channel Strip", 1}, {"\xc3\x89QX", 1}};
  s.notes.aax_only = {{"Channel Strip", 1}};
  s.notes.not_recognized = {{"\xc3\x89QX", 1}};
  s.notes.plugin_display_names = {{"\xc3\x89QX", "Equalizer X"}};
  facts().outcomes = {outcome("Vox", 1, "Pro-Q 3", 0), outcome("Vox", 2, "Pro-Q 3", 1),
                      outcome("Gtr", 1, "Channel Strip", 2)};
  out = summary();
  EXPECT_TRUE(holds(out, "  4 plug-in instances found, 1 written with their settings\n"
                         "    1 cannot transfer - AAX only, no VST/VST3 version exists:\n"
                         "      Channel Strip            x1\n"
                         "      None of these processed audio: the mix is unaffected.\n"));
  // The key is padded by characters: the two-byte letter takes one column.
  EXPECT_TRUE(holds(out, "    1 not recognized:\n      \xc3\x89QX                      x1   Equalizer X\n"));
  EXPECT_TRUE(holds(out, std::string("anything else, send this report to ") + revutil::support_address() +
                             "\n      and say which one.\n"));
  EXPECT_TRUE(holds(out, std::string("           to ") + revutil::support_address() +
                             " and name the plug-in. Nothing\n           else is needed.\n"));
}

// The tally names plug-ins by the names the session stores, their codes in brackets; a named
// plug-in that no REAPER build stands for is listed as not matched, apart from those only its
// codes name, and each list counts its own slots.
TEST_F(SummaryTest, PluginTallyNamesPluginsAndTheirCodes) {
  RevState& s = state();
  s.notes.plugins_found = {{"AIR Reverb", 3}, {"Click II", 1}, {"ZzzzQqqq", 1}};
  s.notes.aax_only = {{"Click II", 1}};
  s.notes.not_matched = {{"AIR Reverb", 3}};
  s.notes.not_recognized = {{"ZzzzQqqq", 1}};
  s.notes.plugin_codes = {{"AIR Reverb", "WzooRevb"}, {"Click II", "Digiclik"}};
  s.counts.aax_slots_total = 5;
  s.counts.aax_slots_not_matched = 3;
  s.counts.aax_slots_not_recognized = 1;
  const std::string out = summary();
  EXPECT_TRUE(holds(out, "    1 cannot transfer - AAX only, no VST/VST3 version exists:\n"
                         "      Click II                 x1   [Digiclik]\n"));
  EXPECT_TRUE(holds(out, "      1 empty slot(s) were left in place, named and BYPASSED, so\n"));
  EXPECT_TRUE(holds(out, "    1 not recognized:\n      ZzzzQqqq                 x1\n"));
  EXPECT_TRUE(holds(out, "    3 not matched to a REAPER plug-in:\n"
                         "      AIR Reverb               x3   [WzooRevb]\n"
                         "      The session names these, but no REAPER build of them was found\n"
                         "      on this computer. Install or scan the VST or VST3 build in REAPER\n"
                         "      and convert again, or teach one to this program with --learn and\n"
                         "      the code in brackets.\n"
                         "      3 of them were left in place as named, BYPASSED slots, so the\n"));
  EXPECT_TRUE(lacks(out, "WzooRevb                 x"));
}

// MIDI clips cut at the project start are named on a line of their own, after the clips cut
// under another clip.
TEST_F(SummaryTest, MidiClipsBeforeTheProjectStart) {
  testptx();
  EXPECT_TRUE(lacks(summary(), "before the project start"));
  state().counts.midi_clips_before_start = 14;
  state().counts.midi_clips_late = 1;
  const std::string out = summary();
  EXPECT_TRUE(holds(out, "Their covered start is kept, muted.\n"
                         "  14 MIDI clip(s) begin before the project start: that part is kept, muted\n"));
}

}  // namespace
}  // namespace korrin::revtest
