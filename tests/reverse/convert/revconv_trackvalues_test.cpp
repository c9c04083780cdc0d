// A track value that is no number, taken through faltrix and back through morvent: it costs
// that value (or the one receive, envelope or group it belongs to) with its note, and every
// other element of the project is written as without it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "project/ptx_rpp.h"
#include "rev_run.h"
#include "runtime/ptx_compat.h"
#include "support/audio_builder.h"
#include "support/cli_run.h"
#include "support/support.h"

namespace korrin {
namespace {

// Three tracks: "Gtr" with its fader, pan, strip settings, a volume envelope and an item, in
// REAPER track group 1 with "Bass", and "Bus", which receives from both.
const char* const kProject = R"(<REAPER_PROJECT 0.1 "7.0/linux" 1700000000
  SAMPLERATE 48000 0 0
  TEMPO 120 4 4
  <TRACK
    NAME "Gtr"
    PEAKCOL 16777471
    AUTOMODE 0
    VOLPAN 0.5 0.25 -1 -1 1
    MUTESOLO 0 0 0
    IPHASE 0
    ISBUS 0 0
    SHOWINMIX 1 0.6667 0.5 1 0.5 0 0 0
    TRACKHEIGHT 80 0
    MAINSEND 1 0
    GROUP_FLAGS 1 1
    <VOLENV2
      ACT 1 -1
      VOLTYPE 1
      PT 0 1 0
      PT 0.5 0.7 0
      PT 1 0.5 0
    >
    <ITEM
      POSITION 0
      LENGTH 1
      <SOURCE WAVE
        FILE "tone.wav"
      >
    >
  >
  <TRACK
    NAME "Bass"
    VOLPAN 1 0 -1 -1 1
    GROUP_FLAGS 1 1
    <ITEM
      POSITION 0
      LENGTH 1
      <SOURCE WAVE
        FILE "tone.wav"
      >
    >
  >
  <TRACK
    NAME "Bus"
    AUXRECV 0 0 1 0 0 0 0 0 0 -1:U 0 -1 ''
    AUXRECV 1 0 1 0 0 0 0 0 0 -1:U 0 -1 ''
  >
>
)";

// What both converters made of a project, read back as a user's programs read it.
struct Trip {
  // Exit code of the forward conversion. When it is not 0, trip() returns before the way back, so
  // tracks stays empty; callers check it before they look at tracks.
  int code = -1;
  // The forward converter's notes, each kept as one full string, since noted() compares whole
  // strings.
  std::vector<std::string> notes;
  std::vector<std::string> element_refusals;  // "X NOT WRITTEN: ..." lines
  struct Track {
    // Held without the surrounding quotes, so that track("Gtr") finds it.
    std::string name;
    std::string volpan;  // the line's values
    std::string mute;    // MUTESOLO's first value
    bool grouped = false;  // a GROUP_FLAGS line
    std::size_t receives = 0;
    std::size_t envelope_points = 0;  // of its VOLENV2
    std::size_t items = 0;
  };
  std::vector<Track> tracks;

  // Gives the first track of that name, or nullptr when none has it. The pointer leads into
  // tracks, so it must not outlive this Trip or a change to the vector.
  const Track* track(const std::string& name) const {
    for (const Track& t : tracks)
      if (t.name == name) return &t;
    return nullptr;
  }
  // Whole-string equality, not a search within the note: a changed word, quote or track number in
  // the converter's message makes this false.
  bool noted(const std::string& line) const {
    return std::find(notes.begin(), notes.end(), line) != notes.end();
  }
};

class TrackValues : public revtest::RevTest {
 protected:
  // Runs one project text forward with convert_kept, then reads the resulting session back to a
  // project and tallies its tracks. A failed forward run returns early with its code and notes.
  // Failures on the way back are reported with EXPECT, because gtest's ASSERT macros cannot be
  // used in a function that returns a value.
  Trip trip(const std::string& text) {
    // A directory for each call keeps the results of the base run (run1) apart from those of the
    // cases (run2 onwards).
    const std::filesystem::path dir = work_.path() / ("run" + std::to_string(++runs_));
    std::filesystem::create_directories(dir);
    // The project names its source by the bare file name "tone.wav", so the audio lies beside
    // song.rpp. 48000 * 2 bytes at 16 bits a sample are 48000 mono samples, one second at 48000
    // Hz, which matches the items' LENGTH 1.
    testing::write_file(dir / "tone.wav",
                        testing::wav_file(1, 1, 48000, 16, std::string(48000 * 2, '\x10')));
    testing::write_file(dir / "song.rpp", text);
    const testing::ConvertedRun run = testing::convert_kept(dir / "song.rpp", dir / "S");
    Trip t;
    t.code = run.outcome.code;
    t.notes = run.notes;
    // Tells a refused element from a refused value by the text straight after NOT WRITTEN. "Mix
    // NOT WRITTEN (track 1 ..." has a parenthesis there, not a colon, so it does not match; a note
    // of the form "X NOT WRITTEN: ..." does.
    const std::regex refusal("^[A-Za-z][^()]* NOT WRITTEN: .*");
    for (const std::string& note : run.notes)
      if (std::regex_match(note, refusal)) t.element_refusals.push_back(note);
    if (t.code != 0) return t;
    RevOptions o;
    o.input = (dir / "S" / "S.ptx").string();
    o.output = (dir / "back.rpp").string();
    const revtest::RunResult back = run_options(o);
    EXPECT_EQ(back.result, 0) << back.console;
    std::string written = testing::read_file(o.output);
    std::string error;
    const std::unique_ptr<RppNode> root = read_rpp(written, error);
    EXPECT_TRUE(root) << error;
    // Without a parsed tree there is nothing to tally. The empty track list then stops the test at
    // its ASSERTs on the tracks.
    if (!root) return t;
    // Joins the tokens after the key with single spaces, so a line VOLPAN 1 0 -1 -1 1 gives "1 0
    // -1 -1 1". A missing line and a line without values both give an empty string.
    const auto values = [](const RppNode& node, const char* key) {
      const TokenLine* line = node.find_line(key);
      if (line == nullptr) return std::string();
      return compat::join(std::vector<std::string>(line->begin() + 1, line->end()), " ");
    };
    // Looks at the root's direct children only; a TRACK nested deeper would not be counted.
    for (const auto& node : root->children) {
      if (node->name != "TRACK") continue;
      Trip::Track track;
      track.name = values(*node, "NAME");
      track.volpan = values(*node, "VOLPAN");
      // Takes one character, enough for a one-digit flag: "0 0 0" gives "0". With no MUTESOLO line
      // the string is empty, and substr(0, 1) of that is empty too.
      track.mute = values(*node, "MUTESOLO").substr(0, 1);
      track.grouped = node->find_line("GROUP_FLAGS") != nullptr;
      // The comparison adds 1 for a receive line and 0 for another.
      for (const TokenLine& line : node->lines) track.receives += line.front() == "AUXRECV";
      for (const auto& child : node->children) {
        if (child->name == "ITEM") ++track.items;
        if (child->name != "VOLENV2") continue;
        for (const TokenLine& line : child->lines) track.envelope_points += line.front() == "PT";
      }
      // Strips the quotes if the reader left them on: "Gtr" with its quotes is 5 characters, and
      // substr(1, 3) leaves the three letters. A bare name passes unchanged.
      if (!track.name.empty() && track.name.front() == '"') track.name = track.name.substr(1, track.name.size() - 2);
      t.tracks.push_back(std::move(track));
    }
    return t;
  }

  revtest::RunResult run_options(const RevOptions& o) { return run(o); }

  // gtest builds a new fixture object for each test, so the directory and the counter below start
  // afresh each time.
  testing::TempDir work_;
  int runs_ = 0;
};

// The project with the first line of the track that begins with `was` (after its indent)
// replaced by `made` at the same indent.
std::string with(const std::string& track, const std::string& was, const std::string& made) {
  std::string text = kProject;
  // The search starts at the track's NAME line, so like lines in earlier tracks are left alone. It
  // does not stop at the track's end, so `was` must begin a line of that very track.
  std::size_t line = text.find("NAME \"" + track + "\"");
  EXPECT_NE(line, std::string::npos);
  for (line = text.find('\n', line); line != std::string::npos; line = text.find('\n', line + 1)) {
    const std::size_t first = text.find_first_not_of(' ', line + 1);
    // A prefix match, so `was` has to be long enough to pick the line: "PT 1" passes over "PT 0 1
    // 0" and "PT 0.5 0.7 0" and takes "PT 1 0.5 0".
    if (text.compare(first, was.size(), was) != 0) continue;
    const std::size_t end = text.find('\n', first);
    // The indent before the line and the newline after it are kept. `made` may hold several lines
    // if it brings its own indent for the later ones, which is how the Bus case gains a MUTESOLO
    // line and still keeps its receive.
    return text.substr(0, first) + made + text.substr(end);
  }
  ADD_FAILURE() << was;
  return text;
}

// Converts the untouched project first as the yardstick, then once more for each case with a
// single line altered. Each case must convert, give its exact note, refuse no whole element and
// bring back the same tracks and items.
TEST_F(TrackValues, AnOddTrackValueCostsThatValueAlone) {
  // Set before the first trip, so that the base run and the cases are read back under the same
  // setting.
  revdecoders::bound() = revdecoders::built();
  const Trip base = trip(kProject);
  ASSERT_EQ(base.code, 0) << compat::join(base.notes, "\n");
  EXPECT_TRUE(base.element_refusals.empty()) << compat::join(base.element_refusals, "\n");
  ASSERT_NE(base.track("Gtr"), nullptr);
  ASSERT_NE(base.track("Bus"), nullptr);
  // The base must show both receives, the group and the envelope; otherwise their loss or survival
  // in a case would prove nothing.
  ASSERT_EQ(base.track("Bus")->receives, 2u);
  ASSERT_TRUE(base.track("Gtr")->grouped);
  ASSERT_TRUE(base.track("Bass")->grouped);
  ASSERT_GT(base.track("Gtr")->envelope_points, 0u);

  const struct {
    const char* name;
    const char* track;
    const char* was;  // the line's beginning
    // The text put in place of the found line, without the first line's indent.
    std::string made;
    std::string note;  // one of faltrix's notes
    std::size_t receives;  // of Bus, read back
    // Also expected of Bass, because the two tracks share the one group.
    bool grouped;          // Gtr, read back
  } cases[] = {
      {"a mute that is no number", "Gtr", "MUTESOLO", "MUTESOLO nan 0 0",
       "Track mute NOT WRITTEN (track 'Gtr'): MUTESOLO is not a number: 'nan': the track is "
       "written as not muted",
       2, true},
      {"the receiving track's mute", "Bus", "AUXRECV 0",
       "MUTESOLO x 0 0\n    AUXRECV 0 0 1 0 0 0 0 0 0 -1:U 0 -1 ''",
       "Track mute NOT WRITTEN (track 'Bus'): MUTESOLO is not a number: 'x': the track is "
       "written as not muted",
       2, true},
      {"a fader that is no number", "Gtr", "VOLPAN", "VOLPAN inf 0.25 -1 -1 1",
       "Mix NOT WRITTEN (track 1 'Gtr': VOLPAN is not a number: 'inf': that value is written as "
       "a new track has it)",
       2, true},
      {"dual pan knobs that are no numbers", "Gtr", "VOLPAN", "VOLPAN 0.5 0.25 -1 nan 1",
       "Mix NOT WRITTEN (track 1 'Gtr': VOLPAN knobs are not numbers: 'nan': that value is "
       "written as a new track has it)",
       2, true},
      {"group links that are no numbers", "Gtr", "GROUP_FLAGS", "GROUP_FLAGS 1 x",
       "Group NOT WRITTEN (track 1 'Gtr': GROUP_FLAGS is not a number: 'x': the track is in none "
       "of its REAPER track groups here)",
       2, false},
      {"a receive's level that is no number", "Bus", "AUXRECV 1", "AUXRECV 1 0 x 0 0 0 0 0 0 -1:U 0 -1 ''",
       "Send NOT WRITTEN (track 3 'Bus'): AUXRECV is not a number: 'x': that receive is not "
       "written",
       1, true},
      {"a receive's source that is no number", "Bus", "AUXRECV 0", "AUXRECV nan 0 1 0 0 0 0 0 0 -1:U 0 -1 ''",
       "Send NOT WRITTEN (track 3 'Bus'): AUXRECV is not a number: 'nan': that receive is not "
       "written",
       1, true},
      {"a master send that is no number", "Gtr", "MAINSEND", "MAINSEND inf 0",
       "Master send NOT WRITTEN (track 1 'Gtr'): MAINSEND is not a number: 'inf': the track plays "
       "into its parent or the master, as a new track does",
       2, true},
      {"a folder value that is no number", "Gtr", "ISBUS", "ISBUS nan 0",
       "Folder NOT WRITTEN (track 1 'Gtr'): ISBUS is not a number: 'nan': the track opens and "
       "closes no folder",
       2, true},
      {"a visibility that is no number", "Gtr", "SHOWINMIX", "SHOWINMIX nan 0.6667 0.5 1 0.5 0 0 0",
       "Track strip NOT WRITTEN (track 1 'Gtr': SHOWINMIX is not a number: 'nan'): that setting is "
       "not written",
       2, true},
      {"a height that is no number", "Gtr", "TRACKHEIGHT", "TRACKHEIGHT x 0",
       "Track strip NOT WRITTEN (track 1 'Gtr': TRACKHEIGHT is not a number: 'x'): that setting is "
       "not written",
       2, true},
      {"a colour past what a number holds", "Gtr", "PEAKCOL", "PEAKCOL 1e400",
       "Track strip NOT WRITTEN (track 1 'Gtr': PEAKCOL is not a number: '1e400'): that setting is "
       "not written",
       2, true},
      {"a solo that is no number", "Gtr", "MUTESOLO", "MUTESOLO 0 x 0",
       "Track strip NOT WRITTEN (track 1 'Gtr': solo is not a number: 'x'): that setting is not "
       "written",
       2, true},
      {"an automation mode that is no number", "Gtr", "AUTOMODE", "AUTOMODE x",
       "Automation NOT WRITTEN (track 1 'Gtr': its automation mode: AUTOMODE is not a number: "
       "written in Read mode)",
       2, true},
      {"an envelope's fader scaling that is no number", "Gtr", "VOLTYPE", "VOLTYPE x",
       "Automation NOT WRITTEN (track 1 'Gtr': VOLENV2: VOLTYPE is not a number: the envelope is "
       "taken as one that does not scale with the fader)",
       2, true},
      {"an envelope's activity that is no number", "Gtr", "ACT", "ACT x -1",
       "Automation NOT WRITTEN (track 1 'Gtr': VOLENV2: ACT is not a number: the envelope is taken "
       "as active)",
       2, true},
      {"an envelope point that is no number", "Gtr", "PT 1", "PT 1 nan 0",
       "Automation NOT WRITTEN (track 1 'Gtr': VOLENV2: 1 point(s) of fewer than two fields or "
       "whose fields are not numbers, left out)",
       2, true},
      {"a polarity that is no number", "Gtr", "IPHASE", "IPHASE nan",
       "Plug-in NOT WRITTEN (track 1 'Gtr'): phase invert: IPHASE is not a number: 'nan'", 2,
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Trip got = trip(with(c.track, c.was, c.made));
    // An ASSERT here ends the whole test, so the cases after a failed conversion are not run.
    ASSERT_EQ(got.code, 0) << compat::join(got.notes, "\n");
    EXPECT_TRUE(got.noted(c.note)) << compat::join(got.notes, "\n");
    EXPECT_TRUE(got.element_refusals.empty()) << compat::join(got.element_refusals, "\n");
    // The loop below indexes both lists together, so the sizes must agree before it starts.
    ASSERT_EQ(got.tracks.size(), base.tracks.size());
    for (std::size_t i = 0; i < base.tracks.size(); ++i) {
      EXPECT_EQ(got.tracks[i].name, base.tracks[i].name);
      EXPECT_EQ(got.tracks[i].items, base.tracks[i].items) << base.tracks[i].name;
    }
    // Only the cases that spoil an AUXRECV line expect 1; there the other receive must survive.
    EXPECT_EQ(got.track("Bus")->receives, c.receives);
    EXPECT_EQ(got.track("Gtr")->grouped, c.grouped);
    // Only Gtr's line is altered in the group case, yet Bass is then left alone in the group, so
    // its GROUP_FLAGS line is expected to be gone as well.
    EXPECT_EQ(got.track("Bass")->grouped, c.grouped);  // a group of one is no group
    // Compared with zero and not with the base count, since the case with the bad point rightly
    // loses that point while the rest of the envelope stays.
    EXPECT_GT(got.track("Gtr")->envelope_points, 0u);
  }
}

}  // namespace
}  // namespace korrin
