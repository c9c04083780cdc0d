// The receive writer: the AUXRECV line by mode, the routing sub-block of middle-model output, and
// the receive's envelopes.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "write/ptx_revrpp_receive.h"
#include "reverse/write/revrpp_test_support.h"
#include "write/ptx_revrpp_state.h"

namespace korrin::revrpp {
namespace {

using ptxread::AutoLane;
using ptxread::SendRec;

using ReceiveTest = revtest::WriterTest;

// The cut includes the newline itself. With no newline in the text, find gives npos, npos + 1
// wraps to 0, and the result is an empty string rather than the whole text.
std::string first_line(const std::string& text) { return text.substr(0, text.find('\n') + 1); }

// The fields compared here are, in order, the source track, the send mode (0 post-fader, 3
// pre-fader), the linear volume, the pan, the mute, the mono flag and the phase. The cases differ
// in which of them the call's arguments decide and which the ReceiveRec decides.
TEST_F(ReceiveTest, AuxrecvLineByMode) {
  ReceiveRec plain;
  std::string out;
  EXPECT_EQ(write_receive(out, 3, 0, false, nullptr, nullptr, 0, 0, nullptr, plain), 0);
  EXPECT_EQ(out, "    AUXRECV 3 3 1.0000000000 0 0 0 0 0 0 -1:U 4177951 -1 ''\n");
  out.clear();
  // Mode 0 takes everything from the arguments: -6 dB becomes 10^(-6/20) = 0.5011872336, the pan
  // is cut to six significant digits, and the 1 after it lands in the phase field.
  write_receive(out, 1, -6, true, nullptr, nullptr, 0.123456789, 1, nullptr, plain);
  EXPECT_EQ(out, "    AUXRECV 1 0 0.5011872336 0.123457 0 0 1 0 0 -1:U 4177951 -1 ''\n");

  // Mode 1 takes the pan from the record, so the 0.9 passed in is ignored, and multiplies the
  // level by the record's gain: 1 x 2. The send mode is 0 although post_fader is false.
  ReceiveRec one;
  one.mode = 1;
  one.pan = -0.25;
  one.gain = 2;
  out.clear();
  write_receive(out, 2, 0, false, nullptr, nullptr, 0.9, 0, nullptr, one);
  EXPECT_EQ(out, "    AUXRECV 2 0 2.0000000000 -0.25 0 0 0 0 0 -1:U 4177951 -1 ''\n");
  AutoLane vol;
  // With a point in the volume lane the volume field is 1, not the gain of 2: the envelope holds
  // the level then, and putting it in both places would apply it twice.
  vol.points = {{48000, -60}};
  one.pan = 4e-11;  // below 5e-11: written as 0
  out.clear();
  write_receive(out, 2, 0, false, &vol, nullptr, 0, 0, nullptr, one);
  EXPECT_EQ(first_line(out), "    AUXRECV 2 0 1.0000000000 0 0 0 0 0 0 -1:U 4177951 -1 ''\n");

  // Mode 2 keeps level and pan out of the line: -3 dB and both pans are passed over for 1 and 0,
  // because its envelopes carry them. The phase argument still counts.
  ReceiveRec two;
  two.mode = 2;
  two.pan = 0.7;
  out.clear();
  write_receive(out, 5, -3, false, nullptr, nullptr, 0.4, 1, nullptr, two);
  EXPECT_EQ(first_line(out), "    AUXRECV 5 0 1.0000000000 0 0 0 1 0 0 -1:U 4177951 -1 ''\n");

  // Mode 3 writes send mode 3 even when post_fader is true, and its phase comes from phase_value,
  // not from the argument, which is 0 here.
  ReceiveRec three;
  three.mode = 3;
  three.pan = 0.5;
  three.gain = 0.5;
  three.phase_value = 1;
  out.clear();
  write_receive(out, 4, 0, true, nullptr, nullptr, 0, 0, nullptr, three);
  EXPECT_EQ(out, "    AUXRECV 4 3 0.5000000000 0.5 0 0 1 0 0 -1:U 4177951 -1 ''\n");
  // A level lane takes over the volume field by being set at all: this one has no points, yet 0.5
  // turns into 1.
  AutoLane level;
  three.level_lane = &level;
  out.clear();
  write_receive(out, 4, 0, true, nullptr, nullptr, 0, 0, nullptr, three);
  EXPECT_EQ(out, "    AUXRECV 4 3 1.0000000000 0.5 0 0 1 0 0 -1:U 4177951 -1 ''\n");
}

TEST_F(ReceiveTest, MuteFromAStaticMuteLane) {
  ReceiveRec plain;
  AutoLane muted;
  // Without points the lane's initial value is the whole mute state, so it goes into the line's
  // fifth field and needs no envelope.
  muted.initial = 1;
  std::string out;
  write_receive(out, 1, 0, false, nullptr, &muted, 0, 0, nullptr, plain);
  EXPECT_EQ(out, "    AUXRECV 1 3 1.0000000000 0 1 0 0 0 0 -1:U 4177951 -1 ''\n");
  muted.initial = 0;
  out.clear();
  write_receive(out, 1, 0, false, nullptr, &muted, 0, 0, nullptr, plain);
  EXPECT_EQ(out, "    AUXRECV 1 3 1.0000000000 0 0 0 0 0 0 -1:U 4177951 -1 ''\n");
  // A mute lane with points: m 0 and an AUXMUTEENV, counted.
  muted.initial = 1;
  muted.points = {{48000, 0}, {96000, 1}};
  out.clear();
  // The 2 counts the lane's stored points; the starting point at time 0 is not among them.
  EXPECT_EQ(write_receive(out, 1, 0, false, nullptr, &muted, 0, 0, nullptr, plain), 2);
  EXPECT_NE(out.find(" 0 0 0 0 0 0 -1:U"), std::string::npos);
  EXPECT_NE(out.find("    <AUXMUTEENV 1\n"), std::string::npos);
  // The envelope's sense is the reverse of the lane's: initial 1 (muted) is written as 0. The last
  // 1 is the square shape, which holds a value until the next point.
  EXPECT_NE(out.find("      PT 0.0000000000 0.000000000 1\n"), std::string::npos);
}

TEST_F(ReceiveTest, RoutingSubBlock) {
  // This flag lives in writer state shared by the calls; the fixture resets it before and after
  // each test, so it can't leak into another one.
  writer().model_output = true;
  ReceiveRec plain;
  SendRec send;
  std::string out;
  write_receive(out, 1, 0, false, nullptr, nullptr, 0, 0, &send, plain);
  EXPECT_EQ(out.find("PROTOOLS"), std::string::npos);  // neither fact read
  // 0 is a fact that was read, so it is written as on=0; -1 stands for not read and leaves the
  // line out.
  send.follow_main_pan = 0;
  out.clear();
  write_receive(out, 1, 0, false, nullptr, nullptr, 0, 0, &send, plain);
  EXPECT_EQ(out.substr(out.find('\n') + 1), "    <PROTOOLS\n      FOLLOW_MAIN_PAN on=0\n    >\n");
  send.follow_main_pan = -1;
  send.has_bus_path = 1;
  // The id prints high half first, eight hex digits to each half, so {1, 0x2A} gives 0000002a then
  // 00000001.
  send.bus_path_id = {1, 0x2A};  // low, high
  out.clear();
  write_receive(out, 1, 0, false, nullptr, nullptr, 0, 0, &send, plain);
  EXPECT_EQ(out.substr(out.find('\n') + 1), "    <PROTOOLS\n      BUS_PATH id=0000002a00000001\n    >\n");
  send.follow_main_pan = 1;
  send.has_parent_path = 1;
  send.parent_path_id = {0xDEADBEEF, 0x10};
  out.clear();
  write_receive(out, 1, 0, false, nullptr, nullptr, 0, 0, &send, plain);
  EXPECT_EQ(out.substr(out.find('\n') + 1),
            "    <PROTOOLS\n      FOLLOW_MAIN_PAN on=1\n"
            "      BUS_PATH id=0000002a00000001 parent_id=00000010deadbeef\n    >\n");
  // The send still has its pan flag and both paths set, so the block's absence here is due to the
  // flag alone.
  writer().model_output = false;
  out.clear();
  write_receive(out, 1, 0, false, nullptr, nullptr, 0, 0, &send, plain);
  EXPECT_EQ(out.find("PROTOOLS"), std::string::npos);
}

TEST_F(ReceiveTest, FollowingReceiveWritesItsPointEnvelopes) {
  writer().model_output = true;
  ReceiveRec two;
  two.mode = 2;
  std::string out;
  // Both envelopes are written even with empty point lists, and the return value stays 0. The -6
  // dB send level shows up as initial_tenths_db=-60.
  EXPECT_EQ(write_receive(out, 2, -6, false, nullptr, nullptr, 0, 0, nullptr, two), 0);
  EXPECT_NE(out.find("    <AUXVOLENV 2\n      ACT 1 -1\n      VIS 1 1 1\n      LANEHEIGHT 0 0\n"
                     "      ARM 0\n      DEFSHAPE 0 -1 -1\n      <PROTOOLS\n        VOLUME_LANE "
                     "unit=samples base=0 points=0 initial_tenths_db=-60 travel=pt_fader\n"
                     "      >\n    >\n"
                     "    <AUXPANENV 2\n      ACT 1 -1\n      VIS 1 1 1\n      LANEHEIGHT 0 0\n"
                     "      ARM 0\n      DEFSHAPE 0 -1 -1\n    >\n"),
            std::string::npos)
      << out;
  // Pairs of seconds and value. The gains are multiplied by the send level, 2 x 10^(-6/20) =
  // 1.002374467 at 1 s, while the pan values go out unchanged.
  two.gain_points = {{0, 1}, {1, 2}};
  two.pan_points = {{0, 0}, {1, -0.5}};
  out.clear();
  writer().model_output = false;
  write_receive(out, 2, -6, false, nullptr, nullptr, 0, 0, nullptr, two);
  EXPECT_NE(out.find("      PT 1.0000000000 1.002374467 0\n"), std::string::npos) << out;  // x g
  EXPECT_NE(out.find("      PT 1.0000000000 -0.500000000 0\n"), std::string::npos) << out;
}

TEST_F(ReceiveTest, PreFaderLevelLaneInTheShortForm) {
  writer().model_output = true;
  AutoLane level;
  level.points = {{48000, -100}};
  ReceiveRec three;
  three.mode = 3;
  three.gain = 0.5;
  three.level_lane = &level;
  std::string out;
  // The result is 0 although the level lane has a point, so that point is not counted as the
  // send's automation.
  EXPECT_EQ(write_receive(out, 7, -12.35, false, nullptr, nullptr, 0, 0, nullptr, three), 0);
  EXPECT_NE(out.find("    <AUXVOLENV 7\n"), std::string::npos);
  // VOLUME_LANE describes the send's own level, not the level lane, hence points=0. -12.35 dB is
  // -123.5 tenths and is expected as -123, not -124.
  EXPECT_NE(out.find("        VOLUME_LANE unit=samples base=0 points=0 initial_tenths_db=-123 "
                     "travel=pt_fader\n"),
            std::string::npos)
      << out;
  EXPECT_EQ(out.find("VOLUME_POINT"), std::string::npos);
  // The level lane's points carry the send level and the gain: 1 x 10^(-12.35/20) x 0.5.
  EXPECT_NE(out.find("      PT 0.0000000000 0.120634077 0\n"), std::string::npos) << out;
  // Both fields must be back at their defaults when the call returns; a scale left behind would
  // change the levels of the next receive's envelope.
  EXPECT_FALSE(writer().receive_short_form);
  EXPECT_EQ(writer().aux_volume_scale, 1);
}

TEST_F(ReceiveTest, VolumeLaneCarriesTheGainCorrection) {
  AutoLane vol;
  vol.points = {{48000, 0}, {96000, -60}};
  ReceiveRec one;
  one.mode = 1;
  one.gain = 0.5;
  std::string out;
  EXPECT_EQ(write_receive(out, 1, 0, false, &vol, nullptr, 0, 0, nullptr, one), 2);
  EXPECT_NE(out.find("    <AUXVOLENV 1\n"), std::string::npos);
  // The point at 48000 samples is 0 dB, a gain of 1, and the record's 0.5 halves it.
  EXPECT_NE(out.find("      PT 1.0000000000 0.500000000 0\n"), std::string::npos) << out;
  EXPECT_EQ(writer().aux_volume_scale, 1);
  ReceiveRec plain;  // mode 0: no correction
  out.clear();
  write_receive(out, 1, 0, false, &vol, nullptr, 0, 0, nullptr, plain);
  EXPECT_NE(out.find("      PT 1.0000000000 1.000000000 0\n"), std::string::npos) << out;
}

// A send whose level is automated starts at the lane's first level: the receive plays the
// lane alone, at volume 1, in every mode that writes the lane (a send starting at -129.1 dB
// keeps its points at the lane's levels, not 129.1 dB above them).
TEST_F(ReceiveTest, AnAutomatedSendPlaysItsLaneAtVolumeOne) {
  AutoLane vol;
  vol.initial = -1291;
  vol.points = {{48000, -1291}, {96000, -60}};
  // Mode 2 has no row because its volume envelope comes from gain_points instead of this lane.
  struct Case {
    int mode;
    double gain;
    bool post_fader;
    const char* line;
  };
  const Case cases[] = {
      {0, 1, true, "    AUXRECV 1 0 1.0000000000 0 0 0 0 0 0 -1:U 4177951 -1 ''\n"},
      {0, 1, false, "    AUXRECV 1 3 1.0000000000 0 0 0 0 0 0 -1:U 4177951 -1 ''\n"},
      {1, 0.5, true, "    AUXRECV 1 0 1.0000000000 0 0 0 0 0 0 -1:U 4177951 -1 ''\n"},
      {3, 0.5, false, "    AUXRECV 1 3 1.0000000000 0 0 0 0 0 0 -1:U 4177951 -1 ''\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    ReceiveRec receive;
    receive.mode = c.mode;
    receive.gain = c.gain;
    std::string out;
    // The send level equals the lane's initial value, -1291 tenths, so a level applied on top of
    // the lane would show in the first point.
    EXPECT_EQ(write_receive(out, 1, -129.1, c.post_fader, &vol, nullptr, 0, 0, nullptr, receive), 2);
    EXPECT_EQ(first_line(out), c.line);
    // The lane's levels times the mode's correction: -129.1 dB at the start, -6 dB at 2 s.
    const double g = c.mode == 0 ? 1 : c.gain;
    // Just the first and last points are looked up, since a volume envelope may hold extra
    // fader-travel points between stored ones. With a gain of 0.5 the last value is 0.501187234 x
    // 0.5 = 0.250593617.
    std::string first, last;
    appendf(first, "      PT 0.0000000000 %.9f 0\n", std::pow(10.0, -129.1 / 20) * g);
    appendf(last, "      PT 2.0000000000 %.9f 0\n", std::pow(10.0, -6.0 / 20) * g);
    EXPECT_NE(out.find(first), std::string::npos) << first << out;
    EXPECT_NE(out.find(last), std::string::npos) << last << out;
    EXPECT_EQ(writer().aux_volume_scale, 1);
  }
}

}  // namespace
}  // namespace korrin::revrpp
