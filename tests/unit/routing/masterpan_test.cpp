// The master's pan: the request read from the model, the aux tracks' knobs and faders that
// rebuild it, the note of every panned master not built, and the build read back from a session.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "driver/ptx_conversion.h"
#include "routing/ptx_masterpan.h"
#include "tracks/ptx_panner.h"
#include "project/ptx_mmtext_rpp2mm.h"
#include "routing/ptx_addsend.h"
#include "session/ptx_ptxtree.h"
#include "session/ptx_sessread.h"
#include "support/cli_run.h"
#include "support/media_tools.h"
#include "support/support.h"

namespace korrin {
namespace {

// Follows the master's pan from project text to written session. The early tests turn a few
// project lines into a model and check the request, the plan for the two aux tracks and the notes
// without any audio. The later ones run the whole converter in a temporary folder, then look at
// three things together: the recorded steps, the report text and the tracks read back from the
// session. They need the sox tool and the data folder of the source tree.
std::string model_of(const std::string& lines) {
  const std::string project = "<REAPER_PROJECT 0.1 \"7.0/linux\" 1700000000\n  SAMPLERATE 48000 0 0\n" +
                              lines + "  <TRACK\n    NAME A\n  >\n>\n";
  std::string model, error;
  EXPECT_TRUE(rpp2mm(project, model, error, false)) << error;
  return model;
}

// Passes an empty session, so it suits only masters whose pan is not built. The call must still
// return true, because a pan left out is a note and not an error.
std::string notes_of(const std::string& lines) {
  std::vector<std::string> notes;
  Bytes session;
  std::string error;
  mm2ptx::ClipResult result;
  mm2ptx::ClipOpts opts;
  // Starts as true so that the check below proves the call itself sets it to false.
  bool built = true;
  EXPECT_TRUE(masterpan::master_pan(model_of(lines), session, notes, error, result, opts, built))
      << error;
  EXPECT_FALSE(built);
  std::string out;
  for (const std::string& n : notes) out += n;
  return out;
}

TEST(masterpan, requests_and_their_texts) {
  struct Case {
    const char* lines;
    std::string text;  // empty when no build is asked
  };
  // A missing mode line is read like mode 3, and a balance of 1.5 is held to 1.0. In mode 6 the
  // first pan value plays no part: the last two numbers are the pans, and -1 with 1 counts as no
  // pan at all. Modes 5 and 0 give no request, even with a pan of 0.3.
  const Case cases[] = {
      {"  MASTER_VOLUME 1 0 -1 -1 1\n", ""},
      {"  MASTER_VOLUME 1 0 -1 -1 1\n  MASTER_PANMODE 6\n", ""},
      {"  MASTER_VOLUME 1 0.3 -1 -1 1\n", "[\"bal\",0.3,null]"},
      {"  MASTER_VOLUME 1 0.25 -1 -1 1\n  MASTER_PANMODE 3\n", "[\"bal\",0.25,null]"},
      {"  MASTER_VOLUME 1 1.5 -1 -1 1\n", "[\"bal\",1.0,null]"},
      {"  MASTER_VOLUME 1 0 -1 -0.5 0.75\n  MASTER_PANMODE 6\n", "[\"dual\",-0.5,0.75]"},
      {"  MASTER_VOLUME 1 0.3 -1 -1 1\n  MASTER_PANMODE 5\n", ""},
      {"  MASTER_VOLUME 1 0.3 -1 -1 1\n  MASTER_PANMODE 0\n", ""},
  };
  for (const Case& c : cases) {
    const masterpan::PanFacts facts = masterpan::read_request(model_of(c.lines));
    // An empty mode means no request, so the text is made only when there is one.
    EXPECT_EQ(facts.request.mode.empty() ? "" : masterpan::request_text(facts.request), c.text)
        << c.lines;
  }
}

TEST(masterpan, aux_knobs_and_faders) {
  std::vector<masterpan::AuxSide> sides;
  std::string reason;
  ASSERT_TRUE(masterpan::plan_sides({"bal", 0.5, 0}, sides, reason)) << reason;
  ASSERT_EQ(sides.size(), 2u);
  EXPECT_EQ(sides[0].name, "Master L");
  EXPECT_EQ(sides[0].knob, -100);
  // Faders count in tenths of a dB. A balance of 0.5 leaves the left side a gain of 0.5, and 20 *
  // log10(0.5) is about -6.02 dB, which gives -60.
  EXPECT_EQ(sides[0].fader, -60);
  EXPECT_TRUE(sides[0].fader_written && sides[0].knob_written);
  EXPECT_EQ(sides[1].name, "Master R");
  EXPECT_EQ(sides[1].knob, 100);
  EXPECT_FALSE(sides[1].fader_written);  // 1 / K rounds to 0

  // The left gain is 1 - 0.9999999 = 1e-7, which is -140.0 dB. Such a level is refused and not
  // turned into minus infinity.
  EXPECT_FALSE(masterpan::plan_sides({"bal", 0.9999999, 0}, sides, reason));
  EXPECT_EQ(reason, "b'Master L' would need a fader of -140.0 dB");
  // Within 1e-9 of 1 the side counts as none: minus infinity, and the build goes on.
  ASSERT_TRUE(masterpan::plan_sides({"bal", 1 - 1e-10, 0}, sides, reason)) << reason;
  EXPECT_EQ(sides[0].fader, -1440);

  ASSERT_TRUE(masterpan::plan_sides({"dual", -0.5, 1}, sides, reason)) << reason;
  // Each dual pan lowers only the channel it turns away from. For -0.5 the left gain stays 1 and
  // the right is 1 - 0.5 = 0.5; for 1 the left is 0 and the right stays 1.
  EXPECT_EQ(sides[0].left, 1.0);
  EXPECT_EQ(sides[0].right, 0.5);
  EXPECT_EQ(sides[1].left, 0.0);
  EXPECT_EQ(sides[1].right, 1.0);
}

// Every panned master is named: in the modes the build takes, with what it lacks or the fader
// it would need; in any other mode, with the mode.
TEST(masterpan, every_pan_not_built_is_noted) {
  // The bracket opened here is closed at the end of each expected text.
  const std::string start = "Master NOT WRITTEN (its pan is NOT built from aux tracks: ";
  // A centred master gives no note, whether the mode is missing, 0 or -1.
  EXPECT_EQ(notes_of("  MASTER_VOLUME 1 0 -1 -1 1\n"), "");
  EXPECT_EQ(notes_of("  MASTER_VOLUME 1 0 -1 -1 1\n  MASTER_PANMODE 0\n"), "");
  EXPECT_EQ(notes_of("  MASTER_VOLUME 1 0 -1 -1 1\n  MASTER_PANMODE -1\n"), "");
  EXPECT_EQ(notes_of("  MASTER_VOLUME 1 0.3 -1 -1 1\n  MASTER_PANMODE -1\n"),
            start + "REAPER pan mode -1 is not built (only the stereo balance, mode 3, and the "
                    "dual pan, mode 6, are))");
  // The planner's reason reaches the note word for word.
  EXPECT_EQ(notes_of("  MASTER_VOLUME 1 0.9999999 -1 -1 1\n"),
            start + "b'Master L' would need a fader of -140.0 dB)");
  EXPECT_EQ(notes_of("  MASTER_VOLUME 1 0.3 -1 -1 1\n  MASTER_PANMODE 0\n"),
            start + "REAPER pan mode 0 is not built (only the stereo balance, mode 3, and the "
                    "dual pan, mode 6, are))");
  // In mode 5 a first pan value of 0 does not silence the note, unlike in modes 0 and -1 above.
  EXPECT_EQ(notes_of("  MASTER_VOLUME 1 0 -1 -1 1\n  MASTER_PANMODE 5\n"),
            start + "REAPER pan mode 5 is not built (only the stereo balance, mode 3, and the "
                    "dual pan, mode 6, are))");
  EXPECT_EQ(notes_of("  MASTER_VOLUME 1 0.3 -1 -1 1\n  MASTER_PANMODE 4\n"),
            start + "REAPER pan mode 4 is not built (only the stereo balance, mode 3, and the "
                    "dual pan, mode 6, are))");
  EXPECT_EQ(notes_of("  MASTER_VOLUME 1 0.3 -1 -1 1\n  MASTER_PANMODE x\n"),
            start + "MASTER_PANMODE is not a number)");
}

// A one-track project with the master's lines, converted by the program entry.
struct Converted {
  testing::Outcome outcome;
  mm2ptx::ClipResult result;
  // Holds the program's output and error text, followed by every .txt file it wrote, so one search
  // covers all of them.
  std::string report;
  // Stays empty when no S.ptx was written.
  Bytes session;
};

// The temporary folder goes away with this function, so everything a test looks at is copied into
// the result first.
Converted convert(const std::string& master, const std::string& track = "A") {
  namespace fs = std::filesystem;
  testing::TempDir tmp;
  const fs::path root = fs::canonical(tmp.path());
  Converted c;
  // One second of mono sound at 48000 Hz, which fits the sample rate and the item length in the
  // project below.
  EXPECT_TRUE(testing::run_tool({"sox", "-n", "-r", "48000", "-b", "24", "-c", "1",
                                 (root / "a.wav").string(), "synth", "1", "sine", "440"}));
  // The project names "a.wav" without a folder, so both files must lie side by side.
  testing::write_file(root / "p.rpp",
                      "<REAPER_PROJECT 0.1 \"7.0/linux\" 1700000000\n  SAMPLERATE 48000 0 0\n" +
                          master + "  <TRACK\n    NAME \"" + track +
                          "\"\n    <ITEM\n      POSITION 0\n      LENGTH 1\n"
                          "      <SOURCE WAVE\n        FILE \"a.wav\"\n      >\n    >\n  >\n>\n");
  ConversionSetup setup = standard_setup();
  setup.program_folder = std::string(KORRIN_SOURCE_DIR) + "/data";
  // The callback fills the result by reference, which holds because c lives until the function
  // returns.
  c.outcome = testing::run_converter({(root / "p.rpp").string(), "-o", (root / "S").string()},
                                     setup, [&c](const RunRecord& r) { c.result = r.result; });
  c.report = c.outcome.out + c.outcome.err;
  for (const fs::directory_entry& e : fs::directory_iterator(root / "S"))
    if (e.path().extension() == ".txt") c.report += testing::read_file(e.path());
  if (fs::exists(root / "S" / "S.ptx")) c.session = testing::read_file(root / "S" / "S.ptx");
  return c;
}

// The test for empty arguments comes first, as args[0] must not be read from an empty list.
bool has_masterpan_step(const mm2ptx::ClipResult& result) {
  return std::any_of(result.steps.begin(), result.steps.end(), [](const StepEntry& step) {
    return step.script == "autolib.py" && !step.args.empty() && step.args[0] == "masterpan";
  });
}

// The written session's tracks, read back.
bool read_tracks(const Bytes& session, Tree& tree, std::vector<NameListEntry>& entries,
                 std::vector<Node*>& strips) {
  // The strips point into the caller's tree, so that tree must outlive them. When loading fails
  // the reason is dropped and both lists stay as they were.
  Bytes plain;
  std::string reason;
  if (!ptxtree::load(session, plain, tree, reason)) return false;
  sessread::track_table(tree, entries, strips);
  return true;
}

// Reads the track at index 0 and asks for no aux input, so the values passed and filled for the
// aux are not used.
std::vector<addsend::SendSlotReading> first_track_sends(const Tree& tree) {
  std::vector<addsend::SendSlotReading> slots;
  bool aux_read = false;
  addsend::AuxInputReading aux;
  addsend::read_send_slots(tree, 0, false, 0, slots, aux_read, aux);
  return slots;
}

// A balanced master through the program entry: the track sends into "Bus 23-24" with no main
// output left, and the two aux tracks on the bus's halves play each side at its level.
TEST(masterpan, a_balanced_master_is_built_from_aux_tracks) {
  const Converted c = convert("  MASTER_VOLUME 1 0.5 -1 -1 1\n  MASTER_PANMODE 3\n");
  ASSERT_EQ(c.outcome.code, 0) << c.report;
  ASSERT_TRUE(has_masterpan_step(c.result));
  for (const StepEntry& step : c.result.steps) {
    if (step.script == "autolib.py" && step.args[0] == "masterpan") {
      // The request travels as the hex of its text, and the whole argument list is compared, so an
      // added argument fails here too.
      EXPECT_EQ(step.args, (std::vector<std::string>{
                               "masterpan", "@hex:" + compat::hex("[\"bal\",0.5,null]")}));
    }
  }

  Tree tree;
  std::vector<NameListEntry> entries;
  std::vector<Node*> strips;
  ASSERT_TRUE(read_tracks(c.session, tree, entries, strips));
  // Later lines index three entries: the project's own track first, then the two aux tracks in
  // left, right order.
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].name, "A");
  EXPECT_EQ(entries[1].name, "Master L");
  EXPECT_EQ(entries[2].name, "Master R");
  for (std::size_t i = 1; i < 3; ++i) {
    EXPECT_EQ(entries[i].kind, kTrackAux);
    // Each aux is mono, as it takes one half of the stereo bus.
    EXPECT_EQ(entries[i].channels, 1u);
  }
  // A's one send names the bus; its main output is gone.
  const std::vector<addsend::SendSlotReading> slots = first_track_sends(tree);
  ASSERT_EQ(slots.size(), 1u);
  EXPECT_EQ(slots[0].path_name, "Bus 23-24");
  const Node* group = ptxtree::children_with_id(*strips[0], 0x261b).at(0);
  const Node* slot = ptxtree::children_with_id(*group, 0x260d).at(0);
  EXPECT_TRUE(ptxtree::children_with_id(*slot, 0x260e).empty());
  // Master L hard left at -6.0 dB, Master R hard right at its unity level.
  const std::int32_t want[2][2] = {{-60, -100}, {0, 100}};
  for (std::size_t i = 0; i < 2; ++i) {
    const std::string context = "aux " + compat::repr_bytes(entries[i + 1].name);
    const PannerRuns panner =
        read_panner(*strips[i + 1], context, kVolumeLane | kPanLane | kRightPanLane);
    // Place 0 is the fader in tenths of a dB and place 1 the pan knob from -100 to 100, the order
    // of each row in want.
    EXPECT_EQ(fader_places(panner, 0, context, false), want[i][0]) << context;
    EXPECT_EQ(fader_places(panner, 1, context, false), want[i][1]) << context;
  }
  EXPECT_EQ(c.report.find("Master NOT WRITTEN"), std::string::npos) << c.report;
  EXPECT_NE(c.report.find("NOTE (master): its balance is BUILT, a Pro Tools master fader having "
                          "no pan: every track sends into \"Bus 23-24\" and has no main output"),
            std::string::npos)
      << c.report;
}

// A dual-panned master: each aux plays the knob and level its side gains give.
TEST(masterpan, a_dual_panned_master_is_built_from_aux_tracks) {
  const Converted c = convert("  MASTER_VOLUME 1 0 -1 -0.5 1\n  MASTER_PANMODE 6\n");
  ASSERT_EQ(c.outcome.code, 0) << c.report;
  const masterpan::Request request{"dual", -0.5, 1};
  std::vector<masterpan::AuxSide> sides;
  std::string why;
  // The expected values come from the same planner the unit test above checks with fixed numbers,
  // so this test shows that a plan arrives in the session unchanged.
  ASSERT_TRUE(masterpan::plan_sides(request, sides, why)) << why;
  // The checks inside the loop run only if the step is there; without this flag a conversion that
  // skipped it would pass.
  bool stepped = false;
  for (const StepEntry& step : c.result.steps) {
    if (step.script == "autolib.py" && step.args[0] == "masterpan") {
      stepped = true;
      EXPECT_EQ(step.args[1], "@hex:" + compat::hex(masterpan::request_text(request)));
    }
  }
  EXPECT_TRUE(stepped);
  Tree tree;
  std::vector<NameListEntry> entries;
  std::vector<Node*> strips;
  ASSERT_TRUE(read_tracks(c.session, tree, entries, strips));
  ASSERT_EQ(entries.size(), 3u);
  for (std::size_t i = 0; i < 2; ++i) {
    const std::string context = "aux " + compat::repr_bytes(entries[i + 1].name);
    EXPECT_EQ(entries[i + 1].name, sides[i].name);
    const PannerRuns panner =
        read_panner(*strips[i + 1], context, kVolumeLane | kPanLane | kRightPanLane);
    EXPECT_EQ(fader_places(panner, 0, context, false), sides[i].fader) << context;
    EXPECT_EQ(fader_places(panner, 1, context, false), sides[i].knob) << context;
  }
  // One fixed number beside the computed ones: a side panned to 1 is hard right.
  EXPECT_EQ(sides[1].knob, 100);
  EXPECT_NE(c.report.find("NOTE (master): its dual pan is BUILT"), std::string::npos) << c.report;
}

// A pan the build cannot make exactly leaves the session as the pass made it, with the reason.
TEST(masterpan, a_pan_not_built_leaves_the_session_and_says_why) {
  const std::string start = "Master NOT WRITTEN (its pan is NOT built from aux tracks: ";
  // Three separate obstacles: a fader level the planner refuses, a project track that already
  // bears one of the aux names, and a master volume of 2 that brings a master fader track into the
  // session.
  const struct {
    std::string master;
    std::string track;
    std::string reason;
  } cases[] = {
      {"  MASTER_VOLUME 1 0.9999999 -1 -1 1\n", "A", "b'Master L' would need a fader of -140.0 dB"},
      {"  MASTER_VOLUME 1 0.5 -1 -1 1\n", "Master L", "IN holds a track named Master L or Master R"},
      {"  MASTER_VOLUME 2 0.5 -1 -1 1\n", "A",
       "the session also holds a master fader track (the master's level, envelope or plug-ins), "
       "and the two beside each other were not bounced yet"},
  };
  for (const auto& k : cases) {
    const Converted c = convert(k.master, k.track);
    // A pan that is not built does not fail the conversion, so the exit code is still 0.
    ASSERT_EQ(c.outcome.code, 0) << c.report;
    EXPECT_NE(c.report.find(start + k.reason + ")"), std::string::npos) << k.reason << c.report;
    EXPECT_FALSE(has_masterpan_step(c.result)) << k.reason;
    Tree tree;
    std::vector<NameListEntry> entries;
    std::vector<Node*> strips;
    ASSERT_TRUE(read_tracks(c.session, tree, entries, strips)) << k.reason;
    // Counts "Master R" and not "Master L", because in the second case the project's own track is
    // called "Master L".
    EXPECT_EQ(std::count_if(entries.begin(), entries.end(),
                            [](const NameListEntry& e) { return e.name == "Master R"; }),
              0)
        << k.reason;
    // With no send on the first track, nothing of the build is left half done.
    EXPECT_TRUE(first_track_sends(tree).empty()) << k.reason;
  }
}

}  // namespace
}  // namespace korrin
