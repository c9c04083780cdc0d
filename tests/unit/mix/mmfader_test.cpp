// The fader and pan-law reader of the model's REAPER text, and the Pan Depth a pan law
// matches and the side gains it gives a panned source.
#include <gtest/gtest.h>

#include <string>

#include "mix/ptx_mmfader.h"
#include "project/ptx_mmtext_rpp2mm.h"
#include "mix/ptx_panlaw.h"
#include "runtime/ptx_compat.h"

namespace korrin {
namespace {

// Builds a one-track project around the caller's lines and converts it to model text with rpp2mm,
// which the readers under test take. project_lines land before the track block and track_lines
// inside it, after NAME, so each string must bring its own newlines. A conversion failure is
// reported with EXPECT_TRUE because gtest's ASSERT macros need a void function; the test then goes
// on with whatever model holds.
std::string model_of(const std::string& project_lines, const std::string& track_lines) {
  const std::string project = "<REAPER_PROJECT 0.1 \"7.0/linux\" 1700000000\n  SAMPLERATE 48000 0 0\n" +
                              project_lines + "  <TRACK\n    NAME \"Lead Vox\"\n" + track_lines +
                              "  >\n>\n";
  std::string model, error;
  EXPECT_TRUE(rpp2mm(project, model, error, false)) << error;
  return model;
}

// Reads two projects into the same FaderFacts. The second has no fader lines, so its defaults also
// show that a read replaces the earlier 0.5 law, flags 2 and track volume instead of adding to
// them.
TEST(mmfader, tracks_and_the_pan_law) {
  mmfader::FaderFacts facts;
  std::string error;
  ASSERT_TRUE(mmfader::read_tracks(
      model_of("  PANLAW 0.5\n  PANLAWFLAGS 2\n", "    VOLPAN 0.5 -0.25 -1 -0.5 0.5\n    PANMODE 6\n"),
      facts, error))
      << error;
  EXPECT_EQ(facts.pan_law, 0.5);
  EXPECT_EQ(facts.pan_law_flags, 2);
  // Fatal on a wrong count, because the reference below would index an empty vector.
  ASSERT_EQ(facts.tracks.size(), 1u);
  const mmfader::TrackFader& t = facts.tracks[0];
  EXPECT_EQ(t.label, "track 1 'Lead Vox'");
  EXPECT_EQ(t.volume, 0.5);
  EXPECT_EQ(t.pan, -0.25);
  // The knobs are the fourth and fifth VOLPAN tokens. The third, -1 here, is not checked.
  EXPECT_EQ(t.left_knob, -0.5);
  EXPECT_EQ(t.right_knob, 0.5);
  EXPECT_TRUE(t.has_pan_mode);
  EXPECT_EQ(t.pan_mode, 6);

  // No pan law: 1.0 and flags 0.
  ASSERT_TRUE(mmfader::read_tracks(model_of("", ""), facts, error)) << error;
  EXPECT_EQ(facts.pan_law, 1.0);
  EXPECT_EQ(facts.pan_law_flags, 0);
  EXPECT_EQ(facts.tracks[0].volume, 1.0);
}

// Two kinds of failure: an unreadable project-level pan law or flags value fails the whole read
// with an error, while an unreadable track value leaves the read successful and is named in that
// track's unread text.
TEST(mmfader, values_that_are_no_numbers) {
  struct Case {
    const char* project;
    const char* track;
    const char* error;
  };
  const Case cases[] = {
      {"  PANLAW nan\n", "", "PANLAW is not a number"},
      {"  PANLAWFLAGS x\n", "", "PANLAWFLAGS is not a number"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    mmfader::FaderFacts facts;
    std::string error;
    // model_of expects the conversion to succeed for these lines too, so the refusal has to come
    // from read_tracks. The word nan counts as no number, though a C library parser would accept
    // it.
    EXPECT_FALSE(mmfader::read_tracks(model_of(c.project, c.track), facts, error));
    EXPECT_EQ(error, c.error);
  }
  // A track's value that is no number costs that value alone: it keeps its default, named; the
  // track's other values and the other tracks are read.
  const struct {
    const char* lines;
    // Holds one message even when several tokens are bad: in the VOLPAN x y row both volume and
    // pan fall back to 1 and 0, but the text names 'x' alone.
    const char* unread;
    // The two knobs stand or fall together. With "-1 0.5 y" the left token 0.5 is readable, yet
    // left stays at -1 because the right one is not. The width 1e400 overflows a double and so
    // counts as unreadable, leaving 1.
    double volume, pan, left, right, width;
    bool pan_mode;
  } values[] = {
      {"    VOLPAN inf 0.5\n", "VOLPAN is not a number: 'inf'", 1, 0.5, -1, 1, 1, false},
      {"    VOLPAN 0.5 nan\n", "VOLPAN is not a number: 'nan'", 0.5, 0, -1, 1, 1, false},
      {"    VOLPAN 0.5 0.25 -1 x 1\n", "VOLPAN knobs are not numbers: 'x'", 0.5, 0.25, -1, 1, 1,
       false},
      {"    VOLPAN 0.5 0.25 -1 0.5 y\n", "VOLPAN knobs are not numbers: 'y'", 0.5, 0.25, -1, 1, 1,
       false},
      {"    VOLPAN 0.5 0.25\n    PANMODE z\n", "PANMODE is not a number: 'z'", 0.5, 0.25, -1, 1,
       1, false},
      {"    VOLPAN 0.5 0.25\n    WIDTH 1e400\n", "WIDTH is not a number: '1e400'", 0.5, 0.25, -1,
       1, 1, false},
      {"    VOLPAN x y\n    PANMODE 6\n", "VOLPAN is not a number: 'x'", 1, 0, -1, 1, 1, true},
  };
  for (const auto& v : values) {
    SCOPED_TRACE(v.lines);
    mmfader::FaderFacts facts;
    std::string error;
    // The appended text closes the first track and opens a second one, B, which the closing lines
    // of model_of then end. That gives each case a healthy neighbour without a second helper.
    ASSERT_TRUE(mmfader::read_tracks(
        model_of("", std::string(v.lines) + "  >\n  <TRACK\n    NAME \"B\"\n    VOLPAN 0.5 0.5\n"),
        facts, error))
        << error;
    ASSERT_EQ(facts.tracks.size(), 2u);
    const mmfader::TrackFader& t = facts.tracks[0];
    EXPECT_EQ(t.unread, v.unread);
    EXPECT_EQ(t.volume, v.volume);
    EXPECT_EQ(t.pan, v.pan);
    EXPECT_EQ(t.left_knob, v.left);
    EXPECT_EQ(t.right_knob, v.right);
    EXPECT_EQ(t.width, v.width);
    // An unreadable PANMODE leaves the flag false, as if the line were absent, while a good
    // PANMODE after a bad VOLPAN still sets it.
    EXPECT_EQ(t.has_pan_mode, v.pan_mode);
    EXPECT_TRUE(facts.tracks[1].unread.empty());
    EXPECT_EQ(facts.tracks[1].volume, 0.5);
  }
  // A huge flags value is held at the 32-bit range, never converted out of it.
  mmfader::FaderFacts facts;
  std::string error;
  ASSERT_TRUE(mmfader::read_tracks(model_of("  PANLAWFLAGS 1e300\n", ""), facts, error));
  EXPECT_EQ(facts.pan_law_flags, 2147483647);
}

TEST(mmfader, partial_lines) {
  mmfader::FaderFacts facts;
  std::string error;
  // Four VOLPAN tokens keep the dual knobs at their defaults; PANMODE is truncated.
  ASSERT_TRUE(mmfader::read_tracks(model_of("", "    VOLPAN 0.5 0.25 -1 -0.5\n    PANMODE 5.9\n"),
                                   facts, error))
      << error;
  ASSERT_EQ(facts.tracks.size(), 1u);
  EXPECT_EQ(facts.tracks[0].volume, 0.5);
  EXPECT_EQ(facts.tracks[0].pan, 0.25);
  // The -0.5 in fourth place is dropped: without a fifth token there is no pair of knobs, so left
  // stays at -1 and right at 1.
  EXPECT_EQ(facts.tracks[0].left_knob, -1.0);
  EXPECT_EQ(facts.tracks[0].right_knob, 1.0);
  EXPECT_TRUE(facts.tracks[0].has_pan_mode);
  EXPECT_EQ(facts.tracks[0].pan_mode, 5);
  // A VOLPAN whose pan is no finite number costs the pan alone.
  ASSERT_TRUE(mmfader::read_tracks(model_of("", "    VOLPAN 0.5 inf\n"), facts, error));
  EXPECT_EQ(facts.tracks[0].volume, 0.5);
  EXPECT_EQ(facts.tracks[0].pan, 0.0);
  EXPECT_EQ(facts.tracks[0].unread, "VOLPAN is not a number: 'inf'");
}

// Puts a failing read between two good ones of the same text. The failure must be reported despite
// the good result before it, and must not spoil the next answer for the model. The law has seven
// decimals and is compared exactly, so any rounding on the way would show.
TEST(mmfader, the_cache_serves_the_same_text) {
  const std::string model = model_of("  PANLAW 0.7071312\n", "");
  mmfader::FaderFacts first, second;
  std::string error;
  ASSERT_TRUE(mmfader::read_tracks_cached(model, first, error));
  ASSERT_TRUE(mmfader::read_tracks_cached(model, second, error));
  EXPECT_EQ(second.pan_law, 0.7071312);
  EXPECT_FALSE(mmfader::read_tracks_cached("not a model", second, error));
  ASSERT_TRUE(mmfader::read_tracks_cached(model, second, error));
  EXPECT_EQ(second.pan_law, 0.7071312);
}

// A depth text needs both the law and the flags to fit; otherwise it is empty. A law of 0.5 gives
// "6.0" with flags 2 but nothing with flags 0, and 0.7071312 gives "3.0" with flags 0 or 3 but
// nothing with 2. Laws near -2.5 and -4.5 dB have no text at flags 0, nor do zero, negative and
// unity laws.
TEST(panlaw, pan_depth_texts) {
  struct Case {
    double law;
    std::uint32_t flags;
    const char* depth;
  };
  const Case cases[] = {
      {0.5, 2, "6.0"},        {0.5, 0, ""},        {0.7071, 11, ""},     {0.7071312, 3, "3.0"},
      {0.7071312, 0, "3.0"},  {0.7071312, 2, ""},  {0.7499806, 0, ""},   {0.5956621, 0, ""},
      {0, 0, ""},             {-1, 0, ""},         {1.0, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.law) + " " + std::to_string(c.flags));
    EXPECT_EQ(pan_depth_text(c.law, c.flags), c.depth);
  }
}

// Side gains under each law family: sine, linear, boosts, the 0 dB balance, arcsine and knee,
// and the laws without a rule.
TEST(panlaw, pan_law_gains) {
  // Left and right count only where ok is true. Two rows worked through: the +6 dB boost at pan
  // 0.5 lowers the far side to 1 - 0.5 = 0.5 and raises the near side to 1 + 0.5 * 0.9952623 =
  // 1.4976311. A law of 1.5 with flags 0 takes the law 1/1.5, whose centre gain is 0.6667, and
  // multiplies by 1.5, giving 1 at the centre and 1.5 hard left.
  struct Case {
    double law;
    double pan;
    std::uint32_t flags;
    bool ok;
    double left;
    double right;
  };
  const double h = 0.7071067811865476;
  const Case cases[] = {
      {h, 0, 0, true, h, h},                 // constant power
      {h, -1, 0, true, 1, 0},
      {h, 1, 0, true, 0, 1},
      {0.5, 0.5, 2, true, 0.25, 0.75},       // linear
      {0.5, 0, 0, true, 0.5, 0.5},           // sine law at -6 dB
      {0.4, 0, 0, false, 0, 0},
      {0.4, 0, 2, false, 0, 0},
      {1.9952623, 0.5, 1, true, 0.5, 1.4976311},  // +6 dB linear boost, any mode
      {1.5, 0, 1, false, 0, 0},
      {1.5, 0, 0, true, 1.0, 1.0},           // the law of 1/1.5 scaled: centre at 1
      {1.5, -1, 0, true, 1.5, 0},
      {1.95, 0, 0, false, 0, 0},
      {1.0, -0.25, 1, true, 1, 0.75},        // the 0 dB balance
      {1.0, 0.25, 3, true, 0.75, 1},
      {0.96, 0, 1, false, 0, 0},
      {0.99, 0, 3, false, 0, 0},
      {0.8, 0, 1, true, 0.8, 0.8},           // arcsine: the centre gets the law
      {0.96, 0, 3, true, 0.96, 0.96},        // knee
      {0.96, -1, 3, true, 1, 0},
      {h, 0, 9, false, 0, 0},                // flags above 8
      {0, 0, 0, false, 0, 0},
      {-0.5, 0, 0, false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.law) + " at " + std::to_string(c.pan) + " flags " +
                 std::to_string(c.flags));
    // No expected gain is negative, so an output left unwritten on success shows up as -7.
    double left = -7, right = -7;
    ASSERT_EQ(pan_law_gains_checked(c.law, c.pan, c.flags, left, right), c.ok);
    // For a refused law the outputs are not checked, so callers should not take any meaning from
    // them.
    if (!c.ok) continue;
    // The tolerance covers laws and gains that the table gives to seven decimals.
    EXPECT_NEAR(left, c.left, 1e-6);
    EXPECT_NEAR(right, c.right, 1e-6);
  }
}

// The master: its level and notes from MASTER_VOLUME, and what it leaves to other elements.
TEST(mmfader, read_master) {
  // Levels are in tenths of a dB, with -1440 for silence. A gain of 1.005 is +0.043 dB, which
  // rounds to 0 and so sets no level; 1.01 is +0.086 dB and becomes 1, with a note about the
  // rounding. A gain of 5.0 is +13.98 dB: the level stops at 120 and the remaining 1.98 dB goes to
  // elsewhere.
  struct Case {
    const char* lines;
    bool has_level;
    std::int32_t level;
    std::string notes;      // joined by " | "
    std::string elsewhere;  // joined by " | "
  };
  // Expected for a pan other than centre and for MASTER_PANMODE 5 even with pan 0. Under mode 6
  // the knobs decide: -1 and 1 give no entry, -0.5 and 1 do.
  const std::string pan =
      "the master's pan (a Pro Tools master fader has none): the master pan element builds it from "
      "aux tracks where it can";
  const Case cases[] = {
      {"  MASTER_VOLUME 1 0 -1 -1 1\n", false, 0, "", ""},
      {"  MASTER_VOLUME 1.005 0 -1 -1 1\n", false, 0, "", ""},
      {"  MASTER_VOLUME 1.01 0 -1 -1 1\n", true, 1, "master fader +0.086 dB written as +0.1 dB", ""},
      {"  MASTER_VOLUME 0 0 -1 -1 1\n", true, -1440, "", ""},
      {"  MASTER_VOLUME -1 0 -1 -1 1\n", true, -1440, "", ""},
      {"  MASTER_VOLUME 0.0000001 0 -1 -1 1\n", true, -1440, "", ""},
      {"  MASTER_VOLUME 5.0 0 -1 -1 1\n", true, 120,
       "master fader +13.98 dB: above the top of a Pro Tools fader, written as +12.0 dB",
       "the master fader's level above the top of a Pro Tools fader: +1.98 dB of its +13.98 dB, "
       "which the fader holds at +12.0 dB"},
      {"  MASTER_VOLUME 0.5 0 -1 -1 1\n", true, -60, "master fader -6.021 dB written as -6.0 dB",
       ""},
      {"  MASTER_VOLUME 3.98107170553497 0 -1 -1 1\n", true, 120, "", ""},
      {"  MASTER_VOLUME 1 0 -1 -1 1\n  MASTER_PANMODE 5\n", false, 0, "", pan},
      {"  MASTER_VOLUME 1 0 -1 -1 1\n  MASTER_PANMODE 6\n", false, 0, "", ""},
      {"  MASTER_VOLUME 1 0.3 -1 -1 1\n", false, 0, "", pan},
      {"  MASTER_VOLUME 1 0 -1 -0.5 1\n  MASTER_PANMODE 6\n", false, 0, "", pan},
      {"  MASTER_VOLUME 1 0 -1 -1 1\n  MASTERMUTESOLO 0\n", false, 0, "", ""},
      {"  MASTER_VOLUME 1 0 -1 -1 1\n  MASTERMUTESOLO 2\n", false, 0,
       "master mute or solo: a Pro Tools master fader has neither; the session SOUNDS", ""},
      {"  MASTER_VOLUME 1 0 -1 -1 1\n  MASTER_GROUP_FLAGS 1 0\n"
       "  <MASTERPLAYSPEEDENV\n    ACT 0 -1\n    PT 0 1 0\n  >\n",
       false, 0, "",
       "the master's MASTERPLAYSPEEDENV envelope (the automation element) | the master's group "
       "flags (the VCA and groups element)"},
  };
  for (const Case& c : cases) {
    // A fresh object for each case, so notes from one master cannot pass for those of the next.
    mmfader::MasterFader master;
    std::string error;
    ASSERT_TRUE(mmfader::read_master(model_of(c.lines, ""), master, error)) << c.lines << error;
    EXPECT_EQ(master.has_level, c.has_level) << c.lines;
    EXPECT_EQ(master.level, c.level) << c.lines;
    EXPECT_EQ(compat::join(master.notes, " | "), c.notes) << c.lines;
    EXPECT_EQ(compat::join(master.elsewhere, " | "), c.elsewhere) << c.lines;
  }
  mmfader::MasterFader master;
  std::string error;
  // Unlike a track's VOLPAN, an unreadable master volume fails the whole read, and the message
  // does not quote the token.
  EXPECT_FALSE(mmfader::read_master(model_of("  MASTER_VOLUME x 0 -1 -1 1\n", ""), master, error));
  EXPECT_EQ(error, "MASTER_VOLUME is not a number");
}

}  // namespace
}  // namespace korrin
