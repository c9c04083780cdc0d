// The master's pan: the request read from the model, the aux tracks' knobs and faders that
// would rebuild it, and the note every panned master gets while the build is not part of the
// program.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mix/ptx_masterpan.h"
#include "project/ptx_mmtext_rpp2mm.h"

namespace korrin {
namespace {

std::string model_of(const std::string& lines) {
  const std::string project = "<REAPER_PROJECT 0.1 \"7.0/linux\" 1700000000\n  SAMPLERATE 48000 0 0\n" +
                              lines + "  <TRACK\n    NAME A\n  >\n>\n";
  std::string model, error;
  EXPECT_TRUE(rpp2mm(project, model, error, false)) << error;
  return model;
}

std::string notes_of(const std::string& lines) {
  std::vector<std::string> notes;
  EXPECT_TRUE(masterpan::note_master_pan(model_of(lines), notes));
  std::string out;
  for (const std::string& n : notes) out += n;
  return out;
}

TEST(masterpan, requests_and_their_texts) {
  struct Case {
    const char* lines;
    std::string text;  // empty when no build is asked
  };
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
  EXPECT_EQ(sides[0].fader, -60);
  EXPECT_TRUE(sides[0].fader_written && sides[0].knob_written);
  EXPECT_EQ(sides[1].name, "Master R");
  EXPECT_EQ(sides[1].knob, 100);
  EXPECT_FALSE(sides[1].fader_written);  // 1 / K rounds to 0

  EXPECT_FALSE(masterpan::plan_sides({"bal", 0.9999999, 0}, sides, reason));
  EXPECT_EQ(reason, "b'Master L' would need a fader of -140.0 dB");
  // Within 1e-9 of 1 the side counts as none: minus infinity, and the build goes on.
  ASSERT_TRUE(masterpan::plan_sides({"bal", 1 - 1e-10, 0}, sides, reason)) << reason;
  EXPECT_EQ(sides[0].fader, -1440);

  ASSERT_TRUE(masterpan::plan_sides({"dual", -0.5, 1}, sides, reason)) << reason;
  EXPECT_EQ(sides[0].left, 1.0);
  EXPECT_EQ(sides[0].right, 0.5);
  EXPECT_EQ(sides[1].left, 0.0);
  EXPECT_EQ(sides[1].right, 1.0);
}

// Every panned master is named: in the modes the build takes, with what it lacks or the fader
// it would need; in any other mode, with the mode.
TEST(masterpan, every_pan_not_built_is_noted) {
  const std::string start = "Master NOT WRITTEN (its pan is NOT built from aux tracks: ";
  EXPECT_EQ(notes_of("  MASTER_VOLUME 1 0 -1 -1 1\n"), "");
  EXPECT_EQ(notes_of("  MASTER_VOLUME 1 0 -1 -1 1\n  MASTER_PANMODE 0\n"), "");
  EXPECT_EQ(notes_of("  MASTER_VOLUME 1 0 -1 -1 1\n  MASTER_PANMODE -1\n"), "");
  EXPECT_EQ(notes_of("  MASTER_VOLUME 1 0.3 -1 -1 1\n  MASTER_PANMODE -1\n"),
            start + "REAPER pan mode -1 is not built (only the stereo balance, mode 3, and the "
                    "dual pan, mode 6, are))");
  EXPECT_EQ(notes_of("  MASTER_VOLUME 1 0.5 -1 -1 1\n"),
            start + "the sends planner and the send, main output and aux track editors it is "
                    "built with are not part of this build of faltrix)");
  EXPECT_EQ(notes_of("  MASTER_VOLUME 1 0.9999999 -1 -1 1\n"),
            start + "b'Master L' would need a fader of -140.0 dB)");
  EXPECT_EQ(notes_of("  MASTER_VOLUME 1 0.3 -1 -1 1\n  MASTER_PANMODE 0\n"),
            start + "REAPER pan mode 0 is not built (only the stereo balance, mode 3, and the "
                    "dual pan, mode 6, are))");
  EXPECT_EQ(notes_of("  MASTER_VOLUME 1 0 -1 -1 1\n  MASTER_PANMODE 5\n"),
            start + "REAPER pan mode 5 is not built (only the stereo balance, mode 3, and the "
                    "dual pan, mode 6, are))");
  EXPECT_EQ(notes_of("  MASTER_VOLUME 1 0.3 -1 -1 1\n  MASTER_PANMODE 4\n"),
            start + "REAPER pan mode 4 is not built (only the stereo balance, mode 3, and the "
                    "dual pan, mode 6, are))");
  EXPECT_EQ(notes_of("  MASTER_VOLUME 1 0.3 -1 -1 1\n  MASTER_PANMODE x\n"),
            start + "MASTER_PANMODE is not a number)");
}

}  // namespace
}  // namespace korrin
