// The master fader's volume automation: the envelope planned from the project's master
// sections, and the lane written into a session's master fader, read back, or refused with the
// session unchanged.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "record/ptx_runrecord.h"
#include "mix/ptx_autolane.h"
#include "mix/ptx_automaster.h"
#include "mix/ptx_autoreq.h"
#include "project/ptx_mmtext_rpp2mm.h"
#include "runtime/ptx_compat.h"
#include "session/ptx_ptxtree.h"
#include "record/ptx_steplist.h"
#include "support/track_chain.h"
#include "tracks/ptx_addmaster.h"
#include "tracks/ptx_addtracks.h"
#include "tracks/ptx_trackbuild.h"

namespace korrin {
namespace {

// The lines given go at project level, ahead of the one track, and must end in a newline because
// the track block is appended straight after them. A failed conversion is reported with its error
// but does not stop the caller.
std::string model_of(const std::string& project_lines) {
  const std::string project =
      "<REAPER_PROJECT 0.1 \"7.0/linux\" 1700000000\n  SAMPLERATE 48000 0 0\n" + project_lines +
      "  <TRACK\n    NAME A\n  >\n>\n";
  std::string model, error;
  EXPECT_TRUE(rpp2mm(project, model, error, false)) << error;
  return model;
}

// One mono track, and with a master fader at the level when asked.
Bytes session_of(bool master, std::int32_t level) {
  std::vector<addtracks::NewTrackReport> reports;
  Bytes out = addtracks::add_tracks(testing::shipped_empty(), {{"A", 1}}, reports);
  if (master) {
    addmaster::MasterTrackReport report;
    // Levels are in tenths of a dB, so -60 puts the fader at -6.0 dB. The master is added after
    // the audio track, which makes it the session's last track.
    out = addmaster::add_master(out, "Master 1", level, report);
  }
  return out;
}

// Loads the stored bytes into a fresh tree, so the comparison is with what was saved and not with
// a structure still in memory. The session must have a master fader as its last track.
BreakpointList master_lane(const Bytes& session) {
  Tree tree;
  Bytes plain;
  ptxtree::load_or_raise(tree, session, plain);
  // The master's strip is taken by position, as the last child of the 0x2624 block, and not looked
  // up by name.
  Node* last = ptxtree::child_blocks(*tree.find_top_level(0x2624)).back();
  const MasterStripParts parts = read_master_strip(*last, "t");
  BreakpointList out;
  read_lane(parts.volume_lane->data, "t", out.initial, out.breakpoints);
  return out;
}

// Gain falls from 1 to 0.5 and returns to 1 over three points; ACT 1 marks the envelope as active.
const std::string kDip = "  <MASTERVOLENV2\n    ACT 1 -1\n    PT 0 1 0\n    PT 0.5 0.5 0\n"
                         "    PT 1 1 0\n  >\n";

TEST(auto_master, plans_the_volume_envelope_times_the_master_volume) {
  const Bytes session = session_of(false, 0);
  struct Case {
    std::string lines;
    bool result;
    bool has_level;
    std::int32_t level;
    std::string note;  // the one note expected, "" for none
  };
  // A gain of 0.5 is 20*log10(0.5) = -6.02 dB, held as -60. The last three cases (an inactive
  // envelope, a play speed envelope, an unreadable ACT) leave the level unset and the lane empty,
  // and tell of it only in a note.
  const Case cases[] = {
      // The dip times a master at half the gain: the lane starts at -6.0 dB.
      {"  MASTER_VOLUME 0.5 0 -1 -1 1\n" + kDip, true, true, -60,
       "NOTE (automation): master: volume envelope of 3 point(s), times the master fader: "
       "written as "},
      // A level that never moves is the master's level, and no lane.
      {"  <MASTERVOLENV2\n    PT 0 0.5 0\n    PT 1 0.5 0\n  >\n", false, true, -60, ""},
      {"  <MASTERVOLENV2\n    ACT 0 -1\n    PT 0 0.5 0\n    PT 1 1 0\n  >\n", false, false, 0,
       "Automation NOT WRITTEN (master: envelope MASTERVOLENV2 with 2 point(s))"},
      {"  <MASTERPLAYSPEEDENV\n    PT 0 1 0\n    PT 1 1 0\n    PT 2 1 0\n  >\n", false, false, 0,
       "Automation NOT WRITTEN (master: envelope MASTERPLAYSPEEDENV with 3 point(s))"},
      {"  <MASTERVOLENV2\n    ACT x\n    PT 0 1 0\n  >\n", false, false, 0,
       "Automation NOT WRITTEN (master): ACT is not a number"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines);
    // The list starts with two entries, one of them for the volume envelope. auto_master must take
    // that one out in these cases, even where it writes nothing, and leave the plug-ins entry
    // alone.
    mmfader::MasterFader master;
    master.elsewhere = {"the master's MASTERVOLENV2 envelope (the automation element)",
                        "the master's plug-ins (the plug-ins element)"};
    BreakpointList lane;
    std::vector<std::string> notes;
    EXPECT_EQ(mm2auto::auto_master(model_of(c.lines), session, master, lane, notes), c.result);
    EXPECT_EQ(master.elsewhere,
              std::vector<std::string>{"the master's plug-ins (the plug-ins element)"});
    EXPECT_EQ(master.has_level, c.has_level);
    EXPECT_EQ(master.level, c.level);
    // The result is true exactly when there are breakpoints to write; a constant envelope gives
    // false and still sets the level.
    EXPECT_EQ(lane.breakpoints.empty(), !c.result);
    if (c.note.empty()) {
      EXPECT_TRUE(notes.empty());
    } else {
      ASSERT_EQ(notes.size(), 1u);
      // rfind from position 0 can match only at the start, so this is a prefix test and the end of
      // the note is left open.
      EXPECT_EQ(notes[0].rfind(c.note, 0), 0u) << notes[0];
    }
  }
}

TEST(master_volume_lane, writes_the_lane_and_records_the_step) {
  Bytes session = session_of(true, -60);
  // The lane starts at -60 because the fader was made at -60; a different start value is refused,
  // as the next test shows.
  const BreakpointList lane{-60, {{0, -60}, {24000, -120}, {48000, -60}}};
  std::vector<std::string> notes;
  std::string error;
  mm2ptx::ClipResult result;
  ASSERT_TRUE(master_volume_lane(session, lane, notes, error, result)) << error;
  // The session is rewritten in place, so the lane is read from the same variable that was passed
  // in.
  EXPECT_EQ(master_lane(session), lane);
  EXPECT_EQ(notes, std::vector<std::string>{"setauto: the master fader: volume lane, 3 "
                                            "breakpoint(s) from sample 0 to 48000, the fader "
                                            "before them -6.0 dB"});
  ASSERT_EQ(result.steps.size(), 1u);
  EXPECT_EQ(result.steps[0].script, "autolib.py");
  // The step holds the verb and the request text of the same lane, so the text follows the lane if
  // its values change.
  EXPECT_EQ(result.steps[0].args,
            (std::vector<std::string>{"master", request_arg(autojson::lanes(lane))}));
}

TEST(master_volume_lane, refuses_with_the_session_unchanged) {
  struct Case {
    bool master;
    BreakpointList lane;
    std::string error;
  };
  // Each lane breaks one rule. Two points at sample 10 fail because positions must strictly rise,
  // 121 is one above the fader's top of 120, and 4294967296 is 2^32, one more than a u32 holds. An
  // empty list has an error of its own.
  const Case cases[] = {
      {false, {0, {{0, -10}}}, "setauto: the session's last track is not a master fader"},
      {true, {0, {}}, "setauto: IndexError: list index out of range"},
      {true, {0, {{10, -10}, {10, -20}}}, "setauto: a master breakpoint out of range or order"},
      {true, {0, {{0, 121}}}, "setauto: a master breakpoint out of range or order"},
      {true, {0, {{-1, 0}}}, "setauto: a master breakpoint out of range or order"},
      {true, {0, {{4294967296LL, 0}}}, "setauto: a master breakpoint out of range or order"},
      {true, {-30, {{0, 0}}},
       "setauto: the master's fader is not the value the automation starts from"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    // The fader is at 0, which matches the start value in the other cases, so only the lane
    // starting at -30 fails on that rule.
    const Bytes before = session_of(c.master, 0);
    Bytes session = before;
    std::vector<std::string> notes;
    std::string error;
    mm2ptx::ClipResult result;
    EXPECT_FALSE(master_volume_lane(session, c.lane, notes, error, result));
    EXPECT_EQ(error, c.error);
    // After a refusal the caller still holds its session byte for byte, with no note and no step
    // for a change that was not made.
    EXPECT_EQ(session, before);
    EXPECT_TRUE(notes.empty());
    EXPECT_TRUE(result.steps.empty());
  }
}

}  // namespace
}  // namespace korrin
