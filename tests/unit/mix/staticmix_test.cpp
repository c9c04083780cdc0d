// What a track's fader and pan knobs hold under the project's pan law: the measured rules that
// move knobs and fader, the cases written as they stand with a note, the fader's top and
// bottom, and the pans refused.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "mix/ptx_staticmix.h"

namespace korrin {
namespace {

constexpr double kHalfPower = 0.7071067811865476;

mmfader::TrackFader track(int channels, double volume, double pan = 0, int pan_mode = -1) {
  mmfader::TrackFader f;
  f.name = "X";
  f.label = "track 1 'X'";
  f.channels = channels;
  f.volume = volume;
  f.pan = pan;
  if (pan_mode >= 0) {
    f.has_pan_mode = true;
    f.pan_mode = pan_mode;
  }
  return f;
}

std::string joined(const std::vector<std::string>& texts) {
  std::string out;
  for (const std::string& t : texts) out += t + "\n";
  return out;
}

// One track, its law, and what is written: "-" for a value not set.
struct Case {
  const char* what;
  mmfader::TrackFader f;
  double law;
  std::int32_t flags;
  const char* level;
  const char* pan;
  const char* knobs;
  const char* note;       // a part of one note, "" for no note at all, null: not looked at
  const char* unwritten;  // likewise for the unwritten texts
};

std::string value(bool set, std::int32_t v) { return set ? std::to_string(v) : "-"; }

TEST(staticmix, decisions) {
  mmfader::TrackFader dual_hard = track(1, 1.0, 0, 6);
  mmfader::TrackFader dual_stereo = track(2, 1.0, 0, 6);
  dual_stereo.left_knob = -0.5;
  dual_stereo.right_knob = 0.5;
  mmfader::TrackFader left_leg = track(1, 1.0);
  left_leg.leg = -1;
  mmfader::TrackFader mode5 = track(2, 1.0, 0, 5);
  mmfader::TrackFader mode5_panned = track(2, 1.0, 0.5, 5);
  const Case cases[] = {
      {"stereo under a -3 dB law", track(2, 1.0), kHalfPower, 0, "-30", "-", "-",
       "fader -3.010 dB written as -3.0 dB (a Pro Tools fader is stored in tenths of a dB)", ""},
      {"stereo under no law", track(2, 1.0), 1.0, 0, "-", "-", "-", "", ""},
      {"stereo under a boosting law", track(2, 1.0), 1.5, 0, "-", "-", "-",
       "above 0 dB, where REAPER plays a centered stereo track at 0 dB (measured)", ""},
      {"mono centred, sine law", track(1, 1.0), kHalfPower, 0, "-", "-", "-", "", ""},
      {"mono panned under the linear law", track(1, 1.0, 0.3), 0.5, 2, "*", "37", "-",
       "panned 30%, as Pro Tools plays it with its pan at 37: the PAN is written 37", ""},
      {"dual pan mono, knobs hard", dual_hard, kHalfPower, 0, "30", "-", "-",
       "with the knobs hard left and right at full level on both sides (measured)", ""},
      {"stereo mode 5 centred at full width", mode5, 1.0, 0, "-", "-", "-", "", ""},
      {"stereo mode 5 panned", mode5_panned, 1.0, 0, "*", "-", "*", nullptr, "two mono aux tracks where it can"},
      {"stereo dual knobs under the sine law", dual_stereo, kHalfPower, 0, "-", "-", "*", "", ""},
      {"a balance on a stereo track", track(2, 1.0, 0.5), 1.0, 0, "-", "-", "-", "",
       "pan +50% on a stereo track (a balance"},
      {"mono left leg", left_leg, kHalfPower, 0, "*", "-100", "-",
       "left leg of a stereo part (take pan -1)", ""},
      {"volume 10 (+20 dB)", track(1, 10.0), kHalfPower, 0, "120", "-", "-", "",
       "fader +20.00 dB: above the top of a Pro Tools fader"},
      {"volume 1e-7", track(1, 1e-7), kHalfPower, 0, "-1440", "-", "-",
       "fader -140.00 dB: below -120 dB, written as -inf", ""},
      {"volume 0", track(1, 0), kHalfPower, 0, "-1440", "-", "-", "", ""},
      {"mono centred under a 0 dB law", track(1, 1.0), 1.0, 0, "30", "-", "-",
       "at its pan 3.01 dB louder than Pro Tools does: the fader holds it", nullptr},
      {"mono pan mode 5 under an odd law", track(1, 1.0, 0, 5), 0.6, 0, "-", "-", "-",
       "is none Pro Tools has, and this track's pan mode is 5", ""},
      {"mono under a law without a rule", track(1, 1.0, 0.5), 0.6, 9, "-", "50", "-",
       "with PANLAWFLAGS 9: what REAPER plays under that pair is not yet a rule", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const StaticMix r = static_pan_fader(c.f, c.law, c.flags);
    EXPECT_EQ(r.refusal, "");
    if (std::string(c.level) == "*")
      EXPECT_TRUE(r.has_fader);
    else
      EXPECT_EQ(value(r.has_fader, r.level), c.level);
    if (std::string(c.pan) == "*")
      EXPECT_TRUE(r.has_pan);
    else
      EXPECT_EQ(value(r.has_pan, r.pan), c.pan);
    if (std::string(c.knobs) == "*")
      EXPECT_TRUE(r.has_left_knob && r.has_right_knob);
    else
      EXPECT_FALSE(r.has_left_knob || r.has_right_knob);
    if (c.note == nullptr) {
      // Notes not looked at here.
    } else if (std::string(c.note).empty())
      EXPECT_TRUE(r.notes.empty()) << joined(r.notes);
    else
      EXPECT_NE(joined(r.notes).find(c.note), std::string::npos) << joined(r.notes);
    if (c.unwritten == nullptr) {
      // Not looked at here.
    } else if (std::string(c.unwritten).empty())
      EXPECT_TRUE(r.unwritten.empty()) << joined(r.unwritten);
    else
      EXPECT_NE(joined(r.unwritten).find(c.unwritten), std::string::npos) << joined(r.unwritten);
    for (const std::string& n : r.notes) EXPECT_EQ(n.rfind("track 1 'X': ", 0), 0u) << n;
  }
}

TEST(staticmix, measured_values) {
  // The dual pan's measured scale, and the fader level it gives.
  StaticMix r = static_pan_fader(track(1, 1.0, 0, 6), kHalfPower, 0);
  EXPECT_EQ(r.scale, 1.414164726432662);
  EXPECT_EQ(r.level, 30);
  // Above the fader's top: held at +12 dB, the rest in tenths for Avid Trims.
  r = static_pan_fader(track(1, 10.0), kHalfPower, 0);
  EXPECT_EQ(r.level, 120);
  EXPECT_EQ(r.trim_tenths, 80);
  EXPECT_NEAR(r.gain, 10.0, 1e-3);
  // The sine law's knobs on a stereo track in dual pan: the knobs as REAPER's.
  mmfader::TrackFader dual = track(2, 1.0, 0, 6);
  dual.left_knob = -0.5;
  dual.right_knob = 0.5;
  r = static_pan_fader(dual, kHalfPower, 0);
  EXPECT_EQ(r.left_knob, -50);
  EXPECT_EQ(r.right_knob, 50);
  EXPECT_FALSE(r.needs_balance);
  // The stereo centre under a -3 dB law: the fader carries the law.
  r = static_pan_fader(track(2, 1.0), kHalfPower, 0);
  EXPECT_EQ(r.gain, kHalfPower);
  // A PANMODE 5 pan whose sides differ needs a balance build.
  r = static_pan_fader(track(2, 1.0, 0.5, 5), 1.0, 0);
  EXPECT_TRUE(r.needs_balance);
  EXPECT_NE(r.side_gains[0], r.side_gains[1]);
}

TEST(staticmix, the_parts_of_a_layered_stereo_track) {
  mmfader::TrackFader f = track(2, 1.0);
  f.layer = true;
  unsetenv("FALTRIX_PARTLAW");
  EXPECT_FALSE(static_pan_fader(f, kHalfPower, 0).has_fader);  // kept out of the compensation
  setenv("FALTRIX_PARTLAW", "0", 1);
  EXPECT_EQ(static_pan_fader(f, kHalfPower, 0).level, -30);
  setenv("FALTRIX_PARTLAW", "1", 1);
  EXPECT_FALSE(static_pan_fader(f, kHalfPower, 0).has_fader);
  unsetenv("FALTRIX_PARTLAW");
}

TEST(staticmix, refusals) {
  StaticMix r = static_pan_fader(track(1, 1.0, 1.5), 1.0, 0);
  EXPECT_EQ(r.refusal, "track 1 'X': a pan of 1.5");
  r = static_pan_fader(track(1, 1.0, 1e300), 1.0, 0);
  EXPECT_EQ(r.refusal, "track 1 'X': a pan of 1e+300");
  mmfader::TrackFader dual = track(2, 1.0, 0, 6);
  dual.left_knob = -2;
  r = static_pan_fader(dual, 1.0, 0);
  EXPECT_EQ(r.refusal, "track 1 'X': dual pan knobs out of range");
  // A pan of 1.004 rounds to 100: written hard right, no refusal.
  r = static_pan_fader(track(1, 1.0, 1.004), 1.0, 0);
  EXPECT_EQ(r.refusal, "");
}

}  // namespace
}  // namespace korrin
