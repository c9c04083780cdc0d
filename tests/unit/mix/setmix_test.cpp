// The in-place mix steps on a session of a mono and a stereo track: mutes in their three
// places, faders and knobs in theirs, the byte counts that prove the edits, the step argument
// texts, and the requests refused with no OUT.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tracks/ptx_panner.h"
#include "mix/ptx_setmix.h"
#include "mix/ptx_setmute.h"
#include "session/ptx_sessionview.h"
#include "support/failure.h"
#include "support/session_builder.h"
#include "support/track_chain.h"
#include "tracks/ptx_addtracks.h"
#include "tracks/ptx_stripforms.h"

namespace korrin {
namespace {

using testing::failure_of;

Bytes two_tracks() {
  std::vector<addtracks::NewTrackReport> reports;
  return addtracks::add_tracks(testing::shipped_empty(), {{"Vox", 1}, {"Gtr", 2}}, reports);
}

// What OUT holds for each track: its mute and its three values.
struct Held {
  std::uint8_t mute = 0;
  std::int32_t fader = 0;
  std::int32_t pan = 0;
  std::int32_t right = 0;
};

std::vector<Held> held(const Bytes& session) {
  InPlaceEdit edit;
  load_in_place(session, edit);
  std::vector<Held> out;
  for (std::size_t t = 0; t < edit.view.tracks.size(); ++t) {
    const Node& strip = *edit.view.strips[t];
    const bool stereo = edit.view.tracks[t].channels == 2;
    const PannerRuns p = read_panner(strip, "t", kVolumeLane | kPanLane | kRightPanLane);
    out.push_back({read_strip_mute(*strip.parts[0], "t").state, fader_places(p, 0, "t", stereo),
                   fader_places(p, 1, "t", stereo), fader_places(p, 2, "t", stereo)});
  }
  return out;
}

std::size_t differing(const Bytes& a, const Bytes& b) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) n += a[i] != b[i];
  return n;
}

TEST(setmute, mutes_in_three_places) {
  const Bytes in = two_tracks();
  std::vector<std::string> log;
  const Bytes out = setmute::run(in, {{"Gtr", true}}, log);
  EXPECT_EQ(out.size(), in.size());
  const std::vector<Held> h = held(out);
  EXPECT_EQ(h[0].mute, 0);
  EXPECT_EQ(h[1].mute, 1);
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0],
            "track 2 'Gtr' (stereo): MUTED; three bytes 0 -> 1 (0x260d > 0x1029 +5 and +91, the "
            "second 0x260d > 0x260a +26)");
  EXPECT_EQ(log[1].substr(0, 22), "3 byte(s) of the unscr");

  // Muting again writes nothing, and the count then expects no changed byte.
  log.clear();
  const Bytes again = setmute::run(out, {{"Gtr", true}}, log);
  EXPECT_EQ(again, out);
  EXPECT_EQ(log[0], "track 2 'Gtr': already muted, nothing written");

  // A mute and an unmute of one track leave IN's bytes: the count, expecting six, refuses.
  EXPECT_EQ(failure_of([&] { setmute::run(in, {{"Vox", true}, {"Vox", false}}, log); }),
            "Refuse: 0 byte(s) differ between IN and OUT, expected 6");
  EXPECT_EQ(failure_of([&] { setmute::run(in, {{"Nope", true}}, log); }),
            "Refuse: IN has no track named 'Nope'");
}

TEST(setmix, values_in_their_places) {
  const Bytes in = two_tracks();
  std::vector<std::string> log;
  setmix::MixRequest vox{"Vox", {true, true, false, false}, {100, 37, 0, 0}};
  setmix::MixRequest gtr{"Gtr", {true, false, true, true}, {-35, 0, -50, 50}};
  const Bytes out = setmix::run(in, {vox, gtr}, log);
  EXPECT_EQ(out.size(), in.size());
  const std::vector<Held> h = held(out);
  EXPECT_EQ(h[0].fader, 100);
  EXPECT_EQ(h[0].pan, 37);
  EXPECT_EQ(h[1].fader, -35);
  EXPECT_EQ(h[1].pan, -50);
  EXPECT_EQ(h[1].right, 50);
  EXPECT_LE(log.size(), 3u);
  EXPECT_EQ(log[0],
            "track 1 'Vox' (mono): fader +0.0 dB -> +10.0 dB; pan 0 -> 37; each in its three "
            "places (0x1029 run, twice, and the lane's value; a fader above +6.0 dB as Pro Tools "
            "splits it)");
  // Five values: at most 14 bytes each.
  Bytes plain_in, plain_out;
  std::string reason;
  ASSERT_TRUE(ptxtree::unscramble(in, plain_in, reason));
  ASSERT_TRUE(ptxtree::unscramble(out, plain_out, reason));
  EXPECT_LE(differing(plain_in, plain_out), 5u * 14u);
  EXPECT_GT(differing(plain_in, plain_out), 0u);

  EXPECT_EQ(setmix::argument(gtr), "Gtr=vol:-3.5,panl:-50,panr:50");
  EXPECT_EQ(setmix::argument({"M", {true, false, false, false}, {-1440, 0, 0, 0}}), "M=vol:-inf");
  EXPECT_EQ(setmix::argument({"M", {false, true, false, false}, {0, -7, 0, 0}}), "M=pan:-7");

  // Nothing asked: nothing changes.
  log.clear();
  EXPECT_EQ(setmix::run(in, {{"Vox", {}, {}}}, log), in);
  EXPECT_NE(log[0].find("): nothing asked; each in"), std::string::npos);
}

TEST(setmix, requests_refused) {
  const Bytes in = two_tracks();
  std::vector<std::string> log;
  EXPECT_EQ(failure_of([&] { setmix::run(in, {{"Gtr", {false, true, false, false}, {0, 10, 0, 0}}}, log); }),
            "Refuse: track 2 'Gtr' is a stereo track: it has two knobs, panl and panr, and no pan");
  EXPECT_EQ(failure_of([&] { setmix::run(in, {{"Vox", {false, false, true, false}, {0, 0, 10, 0}}}, log); }),
            "Refuse: track 1 'Vox' is a mono track: it has one pan, no panl or panr");
  // A refusal in a later request discards the edits of the ones before.
  EXPECT_EQ(failure_of([&] {
              setmix::run(in, {{"Vox", {true, false, false, false}, {50, 0, 0, 0}}, {"X", {}, {}}},
                          log);
            }),
            "Refuse: IN has no track named 'X'");
  EXPECT_EQ(failure_of([&] { setmix::run(in, {{"Vox", {true, false, false, false}, {40000, 0, 0, 0}}}, log); }),
            "Crash: struct.error: 'h' format requires -32768 <= number <= 32767");
}

}  // namespace
}  // namespace korrin
