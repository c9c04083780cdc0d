// Leaving out hidden tracks: which hidden tracks are kept and why, the notes, the renumbering
// of receives, folder marks and default names, and projects that come back unchanged.
#include "project/ptx_hidden.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "project/ptx_rpp.h"
#include "record/ptx_runrecord.h"
#include "support/support.h"

namespace korrin {
namespace {

namespace fs = std::filesystem;
using korrin::testing::fixtures_dir;
using korrin::testing::matches_golden;
using korrin::testing::read_file;

// This line and the next differ just in their first and fourth values, 1 against 0. A track built
// with kHidden has both at 0.
constexpr const char* kShown = "    SHOWINMIX 1 0.6667 0.5 1 0.5 0 0 0\n";
constexpr const char* kHidden = "    SHOWINMIX 0 0.6667 0.5 0 0.5 0 0 0\n";

// A track section: its name (no NAME line when empty), whether it is hidden, and its lines.
std::string track(const std::string& name, bool hidden, const std::string& body = "") {
  // A track without a name gets no NAME line, so the code under test must fall back to its
  // default, "Track" and the track's number. The name is put between double quotes as it stands
  // and so must not hold one. Expected outputs are compared byte for byte, which makes the fixed
  // order of name, SHOWINMIX and body part of the tests: cases that expect an inserted line
  // elsewhere spell out their track by hand.
  std::string t = "  <TRACK\n";
  if (!name.empty()) t += "    NAME \"" + name + "\"\n";
  t += hidden ? kHidden : kShown;
  return t + body + "  >\n";
}
// root_lines come before the tracks, at the root's own level, which is where the master's group
// flags are looked for.
std::string project(const std::string& tracks, const std::string& root_lines = "") {
  return "<REAPER_PROJECT 0.1 \"7.27/win64\" 1\n" + root_lines + tracks + ">\n";
}
// A receive from the 0-based source, with the tenth (channels) and twelfth (MIDI) tokens.
std::string receive(int source, const std::string& channels = "0",
                    const std::string& midi = "-1") {
  // The count of tokens includes the keyword itself. The source counts from 0 while the notes and
  // reasons count tracks from 1, so receive(1) is a receive from track 2.
  return "    AUXRECV " + std::to_string(source) + " 0 1 0 0 0 0 0 " + channels + " -1 " + midi +
         " -1 ''\n";
}
const char* const kMidiItem =
    "    <ITEM\n      <SOURCE MIDI\n        HASDATA 1 960 QN\n      >\n    >\n";
const char* const kInstrument =
    "    <FXCHAIN\n      <VST \"VSTi: ReaSynth (Cockos)\" reasynth.dll 0 \"\" 0\n      >\n"
    "    >\n";
// Group flags of 22 entries with one value at an index.
std::string group_flags(const std::string& keyword, int index, int value) {
  // The index counts from 0 behind the keyword, so 21 is the last entry. An index outside 0 to 21
  // would give a line of zeros.
  std::string line = "    " + keyword;
  for (int i = 0; i < 22; ++i) line += " " + std::to_string(i == index ? value : 0);
  return line + "\n";
}

// Sets the test hook for as long as the object lives. It must be a named variable, since a
// temporary would be gone before skip_hidden_tracks runs. The destructor also runs when an ASSERT
// leaves the test early, so the names cannot leak into the next test. It removes the variable and
// does not bring back a value set before.
struct ScopedEnv {
  explicit ScopedEnv(const char* value) { ::setenv("FALTRIX_DEBUG_HIDE", value, 1); }
  ~ScopedEnv() { ::unsetenv("FALTRIX_DEBUG_HIDE"); }
};

TEST(hidden, projects_without_hidden_tracks_come_back_unchanged) {
  const std::string small = project(track("A", false, receive(1)) + track("", false));
  RunRecord run;
  // Compares the whole text, so even a changed line end or a default name written out would fail.
  // This small project is checked before the fixtures are looked for, and so is tested without
  // them too.
  EXPECT_EQ(skip_hidden_tracks(small, run), small);
  EXPECT_TRUE(run.read_project_notes.empty());
  if (fixtures_dir().empty()) GTEST_SKIP() << "no fixtures";
  int seen = 0;
  for (const auto& entry : fs::directory_iterator(fixtures_dir() / "rpp")) {
    const std::string name = entry.path().filename().string();
    if (!entry.is_regular_file() || name == "README.md") continue;
    SCOPED_TRACE(name);
    const std::string text = read_file(entry.path());
    // Each file gets its own record, so notes or lists from one project cannot be mistaken for
    // those of the next.
    RunRecord r;
    EXPECT_EQ(skip_hidden_tracks(text, r), text);
    EXPECT_TRUE(r.read_project_notes.empty());
    EXPECT_TRUE(r.hidden_kept.empty());
    EXPECT_TRUE(r.hidden_left_out.empty());
    EXPECT_TRUE(r.track_renumbering.empty());
    ++seen;
  }
  // Keeps the loop from passing when the folder holds fewer projects than expected.
  EXPECT_GE(seen, 25);
}

TEST(hidden, left_out_sender_renumbers_receives) {
  const std::string text = read_file(fs::path(KORRIN_SOURCE_DIR) /
                                     "tests/inputs/hidden/left_out_sender.rpp");
  RunRecord run;
  const std::string out = skip_hidden_tracks(text, run);
  EXPECT_TRUE(matches_golden("hidden/left_out_sender.rpp", out));
  EXPECT_EQ(run.read_project_notes,
            (std::vector<std::string>{
                "NOTE (hidden): track 2 'Ghost Pad': hidden in REAPER: NOT written, with its 1 "
                "item(s) and 1 plug-in(s), as \"Leave out hidden tracks\" asks"}));
  ASSERT_EQ(run.hidden_left_out.size(), 1u);
  EXPECT_EQ(run.hidden_left_out[0].number, 2u);
  EXPECT_EQ(run.hidden_left_out[0].name, "Ghost Pad");
  EXPECT_TRUE(run.hidden_kept.empty());
  // The map goes from the new number to the old one: the track now in place 2 was number 3. The
  // next check shows the other half of the rule: a track without a name keeps the default it had
  // at its old number, so it is still "Track 3" in second place.
  EXPECT_EQ(run.track_renumbering, (std::map<std::uint32_t, std::uint32_t>{{1, 1}, {2, 3}}));
  EXPECT_EQ(run.written_track_names, (std::vector<std::string>{"Bus", "Track 3"}));
  std::string copy = out;
  std::string error;
  // The shortened text must still be a project that the reader accepts, which the comparison with
  // the golden file alone would not show.
  EXPECT_TRUE(read_rpp(copy, error)) << error;
}

TEST(hidden, kept_tracks_and_their_reasons) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::string> kept_reasons;  // in ascending track number
  };
  // In the channel token 2 is the pair 3/4, and 1026, which is 1024 + 2, is channel 3 alone. When
  // several reasons hold, the lowest track number wins: receive(1) comes first in the text, yet
  // track 1 is named. Need spreads through hidden tracks: Fx is kept for Src, and then its folder
  // for Fx. For VCA groups the bits decide, not the names: "Member" has 6 at index 20 and "Lead"
  // has 4 at index 21, they share bit 4, and so "Member" is the lead.
  const Case cases[] = {
      {"hidden track receives from a written one",
       project(track("Src", false) + track("Fx", true, receive(0))),
       {"it receives from track 1 \"Src\""}},
      {"side-chain into 3/4",
       project(track("Comp", false, receive(1, "2")) + track("Key", true)),
       {"it sends into channels 3/4 of track 1 \"Comp\", the channels a side-chain key "
        "arrives on"}},
      {"mono side-chain into channel 3",
       project(track("Comp", false, receive(1, "1026")) + track("Key", true)),
       {"it sends into channel 3 of track 1 \"Comp\", the channels a side-chain key arrives "
        "on"}},
      {"hidden MIDI track feeds a written instrument",
       project(track("Synth", false, std::string(kInstrument) + receive(1, "0", "0")) +
               track("Notes", true, kMidiItem)),
       {"its MIDI items play the virtual instrument on track 1 \"Synth\""}},
      {"hidden instrument fed by a written MIDI track",
       project(track("Synth", true, std::string(kInstrument) + receive(1, "0", "32:7")) +
               track("Notes", false, kMidiItem)),
       {"its virtual instrument plays the MIDI items of track 2 \"Notes\""}},
      {"hidden folder of a written track",
       project(track("Folder", true, "    ISBUS 1 1\n") +
               track("Child", false, "    ISBUS 2 -1\n")),
       {"it is the folder holding track 2 \"Child\""}},
      {"kept transitively",
       project(track("Src", false) + track("Folder", true, "    ISBUS 1 1\n") +
               track("Fx", true, receive(0) + "    ISBUS 2 -1\n")),
       {"it is the folder holding track 3 \"Fx\"", "it receives from track 1 \"Src\""}},
      {"the first reason only",
       project(track("Src", false) + track("Src2", false) +
               track("Fx", true, receive(1) + receive(0))),
       {"it receives from track 1 \"Src\""}},
      {"VCA lead",
       project(track("Lead", false, group_flags("GROUP_FLAGS", 21, 4)) +
               track("Member", true, group_flags("GROUP_FLAGS", 20, 6))),
       {"it is the VCA lead of track 1 \"Lead\""}},
      {"VCA bits in the high word",
       project(track("Lead", false, group_flags("GROUP_FLAGS_HIGH", 21, 1)) +
               track("Member", true, group_flags("GROUP_FLAGS_HIGH", 20, 1))),
       {"it is the VCA lead of track 1 \"Lead\""}},
      {"the master's VCA lead",
       project(track("Shown", false) + track("Lead", true, group_flags("GROUP_FLAGS", 20, 1)),
               "  MASTER_GROUP_FLAGS 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 1\n"),
       {"it is the VCA lead the master follows"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunRecord run;
    // A kept track stays as it was, hidden line included, so the output equals the input when no
    // track is left out.
    EXPECT_EQ(skip_hidden_tracks(c.text, run), c.text);  // nothing left out
    std::vector<std::string> reasons;
    for (const KeptHiddenTrack& k : run.hidden_kept) reasons.push_back(k.reason);
    EXPECT_EQ(reasons, c.kept_reasons);
    EXPECT_TRUE(run.hidden_left_out.empty());
    EXPECT_TRUE(run.track_renumbering.empty());
    // One note for each kept track and no others, so a reason cannot be recorded without being
    // reported.
    EXPECT_EQ(run.read_project_notes.size(), c.kept_reasons.size());
  }
}

TEST(hidden, a_long_chain_of_needs_is_kept_in_one_walk) {
  // Hidden track i receives from track i + 1, so each needs the one before it, and only the
  // last track is shown: keeping the chain backwards from it takes one pass per track if done
  // pass by pass. Fifty thousand tracks must still come back at once, every one kept.
  constexpr int kTracks = 50000;
  std::string tracks;
  // i is this track's number counted from 1, and as a source counted from 0 it means the track
  // after it. Track 49999 thus receives from the shown track 50000, which is where the chain of
  // needs starts.
  for (int i = 1; i < kTracks; ++i) tracks += track("", true, receive(i));
  tracks += track("Shown", false);
  const std::string text = project(tracks);
  RunRecord run;
  EXPECT_EQ(skip_hidden_tracks(text, run), text);
  // Must be an ASSERT, since front() and back() on an empty list are undefined.
  ASSERT_EQ(run.hidden_kept.size(), static_cast<std::size_t>(kTracks - 1));
  EXPECT_EQ(run.hidden_kept.front().reason, "it receives from track 2 \"Track 2\"");
  EXPECT_EQ(run.hidden_kept.back().reason, "it receives from track 50000 \"Shown\"");
}

// The name holds an apostrophe, and the note puts it in double quotes, where the names in the
// other notes stand in single quotes. The reason in brackets is the same text that is stored with
// the kept track.
TEST(hidden, kept_note_text) {
  const std::string text = project(track("Src", false) + track("it's FX", true, receive(0)));
  RunRecord run;
  skip_hidden_tracks(text, run);
  EXPECT_EQ(run.read_project_notes, (std::vector<std::string>{
                           "NOTE (hidden): track 2 \"it's FX\": hidden in REAPER, and KEPT, "
                           "written hidden, although \"Leave out hidden tracks\" is on: a "
                           "written track needs it (it receives from track 1 \"Src\")"}));
  ASSERT_EQ(run.hidden_kept.size(), 1u);
  EXPECT_EQ(run.hidden_kept[0].name, "it's FX");
}

TEST(hidden, left_out_cases) {
  struct Case {
    const char* name;
    std::string text;
    std::string want;
  };
  // In the first case the receive from the left-out track goes together with the envelope block
  // behind it, and receive(2) becomes receive(1) as its source moves up. A closing folder mark on
  // a left-out track passes to the last track still in the folder. A moved track without a name
  // gets its old default written out, so the third track stays "Track 3" in second place. A source
  // out of range is not touched, but a track's receive from itself follows the track from 1 to 0.
  const Case cases[] = {
      {"a hidden sender is left out with its receive and envelopes",
       project(track("Bus", false,
                     receive(1) + "    <AUXVOLENV\n      PT 0 1\n    >\n" + receive(2)) +
               track("Send", true) + track("Keep", false)),
       project(track("Bus", false, receive(1)) + track("Keep", false))},
      {"a hidden folder whose children all go is left out with them",
       project(track("A", false) + track("Folder", true, "    ISBUS 1 1\n") +
               track("Kid", true, "    ISBUS 2 -1\n") + track("B", false)),
       project(track("A", false) + track("B", false))},
      {"folder marks still close the folder",
       project(track("Folder", false, "    ISBUS 1 1\n") + track("One", false, "    ISBUS 0 0\n") +
               track("Two", true, "    ISBUS 2 -1\n")),
       project(track("Folder", false, "    ISBUS 1 1\n") +
               track("One", false, "    ISBUS 2 -1\n"))},
      {"a track without ISBUS gets one, after its default name",
       project(track("Folder", false, "    ISBUS 1 1\n") + track("Gone", true) +
               "  <TRACK\n" + kShown + "  >\n" + track("Last", true, "    ISBUS 2 -1\n")),
       project(track("Folder", false, "    ISBUS 1 1\n") + "  <TRACK\n    NAME \"Track 3\"\n" +
               "    ISBUS 2 -1\n" + kShown + "  >\n")},
      {"a NAME line with only the keyword is rewritten when the track moves",
       project(track("Gone", true) + "  <TRACK\n    NAME\n" + kShown + "  >\n"),
       project("  <TRACK\n    NAME \"Track 2\"\n" + std::string(kShown) + "  >\n")},
      {"an empty quoted name is rewritten, keeping the CR LF",
       project(track("Gone", true) + "  <TRACK\n    NAME \"\"\r\n" + kShown + "  >\n"),
       project("  <TRACK\n    NAME \"Track 2\"\r\n" + std::string(kShown) + "  >\n")},
      {"a receive separated by a tab keeps its tab",
       project(track("Gone", true) + track("Src", false) +
               track("Dst", false, "    AUXRECV\t1\t0 1\n")),
       project(track("Src", false) + track("Dst", false, "    AUXRECV\t0\t0 1\n"))},
      {"a receive of one number keeps its line end",
       project(track("Gone", true) + track("Src", false) +
               track("Dst", false, "    AUXRECV 1\n")),
       project(track("Src", false) + track("Dst", false, "    AUXRECV 0\n"))},
      {"out-of-range and self receives stay",
       project(track("Gone", true) + track("Dst", false, receive(-1) + receive(7) + receive(1))),
       project(track("Dst", false, receive(-1) + receive(7) + receive(0)))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunRecord run;
    EXPECT_EQ(skip_hidden_tracks(c.text, run), c.want);
    // Guards against a case that matches only because nothing was taken out.
    EXPECT_FALSE(run.hidden_left_out.empty());
  }
}

TEST(hidden, debug_hide_takes_named_tracks_as_hidden) {
  // The list is split at commas, spaces and tabs around a name are cut off, and the entry holding
  // just a tab hides nothing, as Bass stays. The third track has no NAME line, so it is matched by
  // its default name.
  ScopedEnv env(" Keys ,\t,Track 3");
  const std::string text =
      project(track("Keys", false, kMidiItem) + track("Bass", false) + track("", false));
  RunRecord run;
  EXPECT_EQ(skip_hidden_tracks(text, run), project(track("Bass", false)));
  EXPECT_EQ(run.read_project_notes,
            (std::vector<std::string>{
                "NOTE (hidden): track 1 'Keys': hidden in REAPER: NOT written, with its 1 "
                "item(s) and 0 plug-in(s), as \"Leave out hidden tracks\" asks (taken as hidden "
                "by FALTRIX_DEBUG_HIDE, a test hook)",
                "NOTE (hidden): track 3 'Track 3': hidden in REAPER: NOT written, with its 0 "
                "item(s) and 0 plug-in(s), as \"Leave out hidden tracks\" asks (taken as hidden "
                "by FALTRIX_DEBUG_HIDE, a test hook)"}));
  // Only Bass is left, now number 1 and formerly number 2.
  EXPECT_EQ(run.track_renumbering, (std::map<std::uint32_t, std::uint32_t>{{1, 2}}));
}

TEST(hidden, hidden_on_a_real_project) {
  if (fixtures_dir().empty()) GTEST_SKIP() << "no fixtures";
  // The 4klang instrument (track 1) receives from every other track. Its MIDI track Hihat
  // plays it, so hiding Hihat keeps it; track 16 holds no MIDI item and only sends, so it goes,
  // and the receive from track 17 becomes a receive from the new track 16.
  const std::string text = read_file(fixtures_dir() / "rpp/intrusion__music.rpp");
  ScopedEnv env("Hihat,4klang MIDI 15");
  RunRecord run;
  // The environment is set above, before this call, because the hook is looked up while the tracks
  // are being sorted out.
  std::string out = skip_hidden_tracks(text, run);
  ASSERT_EQ(run.hidden_kept.size(), 1u);
  EXPECT_EQ(run.hidden_kept[0].name, "Hihat");
  EXPECT_EQ(run.hidden_kept[0].reason,
            "its MIDI items play the virtual instrument on track 1 \"4klang\"");
  ASSERT_EQ(run.hidden_left_out.size(), 1u);
  EXPECT_EQ(run.hidden_left_out[0].number, 16u);
  EXPECT_EQ(run.track_renumbering.size(), 16u);
  // There were 17 tracks, so the new last place, 16, belongs to the old track 17.
  EXPECT_EQ(run.track_renumbering.at(16), 17u);
  // Both this line and new_receive have source 15, so the source alone cannot tell them apart. The
  // MIDI token does: 480 belongs to the receive from the left-out track, and 512 to the one from
  // old track 17, whose source was 16 before the renumbering.
  const std::string old_receive = "    AUXRECV 15 0 1.00000000000000 0.00000000000000 0 0 0 -1 0 "
                                  "-1.00000000000000 480 -1 ''\r\n";
  const std::string new_receive = "    AUXRECV 15 0 1.00000000000000 0.00000000000000 0 0 0 -1 0 "
                                  "-1.00000000000000 512 -1 ''\r\n";
  EXPECT_NE(text.find(old_receive), std::string::npos);
  EXPECT_EQ(out.find(old_receive), std::string::npos);
  EXPECT_NE(out.find(new_receive), std::string::npos);
  EXPECT_EQ(out.find("4klang MIDI 15"), std::string::npos);
  // The sum is exact because going from 16 to 15 keeps the number of digits, so the renumbered
  // receive takes as many bytes as before.
  EXPECT_EQ(text.size() - out.size(), 685u);  // the track (594 bytes) and one receive (91)
  std::string error;
  std::unique_ptr<RppNode> root = read_rpp(out, error);
  ASSERT_TRUE(root) << error;
  std::size_t tracks = 0;
  // The comparison adds 0 or 1 for each direct child of the root, so just the project's own tracks
  // are counted: 17 less the one left out.
  for (const auto& child : root->children) tracks += child->name == "TRACK";
  EXPECT_EQ(tracks, 16u);
}

}  // namespace
}  // namespace korrin
