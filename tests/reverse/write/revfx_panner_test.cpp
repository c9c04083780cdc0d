// REAPER's surround panner entry: the entry's lines, REAPER's state header and the state read
// back field by field (input channels with their positions, the bus's speakers by name, the LFE
// gain), the middle-model line, the envelopes of a mono panner (which lanes give which
// envelopes, the points between, the first point at 0, the values) and the counters; records
// with odd values write no "nan" and stay bounded.
#include "write/ptx_revfx_panner.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "base/ptx_revutil_text.h"
#include "convert/ptx_revconv.h"
#include "convert/ptx_revconv_state.h"
#include "runtime/ptx_compat.h"
#include "write/ptx_revrpp_state.h"
#include "write/ptx_revutil_levels.h"

namespace korrin {
namespace {

class RevfxPanner : public ::testing::Test {
 protected:
  void SetUp() override {
    revconv::reset_state();
    revutil::time_base().rate = 48000;
  }
  void TearDown() override { revconv::reset_state(); }
};

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t lf = text.find('\n', at);
    out.push_back(text.substr(at, lf - at));
    at = lf + 1;
  }
  return out;
}

// The entry taken apart: its header and state bytes and its envelopes with their points.
struct Envelope {
  std::string head;  // the PARMENV line
  std::string eguid;
  std::vector<std::pair<double, double>> points;
};
struct Entry {
  std::vector<std::string> lines;
  std::string header, state;
  std::vector<Envelope> envelopes;
};

Entry entry_of(const std::string& text) {
  Entry e;
  e.lines = lines_of(text);
  std::size_t i = 0;
  while (i < e.lines.size() && e.lines[i].find("<VST ") == std::string::npos) ++i;
  EXPECT_LT(i + 2, e.lines.size());
  if (i + 2 >= e.lines.size()) return e;
  e.header = compat::base64_decode(e.lines[i + 1].substr(8));
  std::string b64;
  for (i += 2; i < e.lines.size() && e.lines[i] != "        AAAQAAAA"; ++i) b64 += e.lines[i].substr(8);
  e.state = compat::base64_decode(b64);
  for (; i < e.lines.size(); ++i) {
    const std::string& l = e.lines[i];
    if (l.starts_with("      <PARMENV ")) {
      e.envelopes.push_back({l, "", {}});
    } else if (l.starts_with("        EGUID ")) {
      e.envelopes.back().eguid = l.substr(14);
    } else if (l.starts_with("        PT ")) {
      double t = 0, v = 0;
      EXPECT_EQ(std::sscanf(l.c_str(), "        PT %lf %lf 0", &t, &v), 2) << l;
      e.envelopes.back().points.emplace_back(t, v);
    }
  }
  return e;
}

// Reads words and doubles of the state in order.
struct Reader {
  const std::string& bytes;
  std::size_t at = 0;
  std::uint32_t word() {
    std::uint32_t v = 0;
    std::memcpy(&v, bytes.data() + at, 4);
    at += 4;
    return v;
  }
  double real() {
    double v = 0;
    std::memcpy(&v, bytes.data() + at, 8);
    at += 8;
    return v;
  }
  std::string text(std::size_t n) {
    at += n;
    return bytes.substr(at - n, n);
  }
};

// A lane of (position, value) points with its default.
ptxread::AutoLane lane(std::vector<std::pair<double, double>> points, double initial = 0) {
  ptxread::AutoLane l;
  for (auto [p, v] : points) l.points.push_back({p, v});
  l.initial = initial;
  return l;
}

revfx::SurroundPanRec mono_51() {
  revfx::SurroundPanRec r;
  r.bus_channels = 6;
  r.channel_names = {"L", "C", "R", "Ls", "Rs", "LFE"};
  r.front_x = 50;
  r.rear_x = -50;
  r.y = 0;
  r.front_divergence = 20;
  r.rear_divergence = 60;
  r.divergence_limit = 100;
  r.center = 40;
  r.lanes.resize(7);
  return r;
}

TEST_F(RevfxPanner, MonoEntryLinesHeaderAndState) {
  revfx::SurroundPanRec r = mono_51();
  r.has_lfe = 1;
  r.lfe_level = -6;
  const std::string text = revfx::write_surround_panner(r, 0x53555203);
  const Entry e = entry_of(text);
  ASSERT_GE(e.lines.size(), 8u);
  EXPECT_EQ(e.lines[0], "      BYPASS 0 0 0");
  EXPECT_EQ(e.lines[1], "      <VST \"VST: ReaSurroundPan (Cockos)\" reasurround2.dll 0 \"\" "
                        "1920168498<56535472737232726561737572726F75> \"\"");
  const std::size_t n = e.lines.size();
  EXPECT_EQ(e.lines[n - 4], "      >");
  EXPECT_EQ(e.lines[n - 3], "      FLOATPOS 0 0 0 0");
  EXPECT_EQ(e.lines[n - 2], "      FXID " + revutil::guid_text(0x53555203));
  EXPECT_EQ(e.lines[n - 1], "      WAK 0 0");
  EXPECT_EQ(text.find("PROTOOLS"), std::string::npos);
  EXPECT_EQ(text.find("PARMENV"), std::string::npos);  // no lane has points
  for (std::size_t i = 3; e.lines[i] != "        AAAQAAAA"; ++i) EXPECT_LE(e.lines[i].size(), 8u + 128u);

  Reader h{e.header};
  EXPECT_EQ(h.word(), 1920168498u);
  EXPECT_EQ(h.word(), 0xFEED5EEEu);
  EXPECT_EQ(h.word(), 2u);
  for (std::uint32_t p = 0; p < 2; ++p) EXPECT_EQ(h.word() | (std::uint64_t{h.word()} << 32), 1u << p);
  EXPECT_EQ(h.word(), 6u);
  for (std::uint32_t p = 0; p < 6; ++p) EXPECT_EQ(h.word() | (std::uint64_t{h.word()} << 32), 1u << p);
  EXPECT_EQ(h.word(), e.state.size());
  EXPECT_EQ(h.word(), 1u);
  EXPECT_EQ(h.word(), 0x100000u);
  EXPECT_EQ(h.at, e.header.size());

  Reader s{e.state};
  for (std::uint32_t w : {5u, 0u, 5u, 0u, 0u, 0u, 1u, 1u}) EXPECT_EQ(s.word(), w);
  EXPECT_DOUBLE_EQ(s.real(), 0.4);  // center
  EXPECT_DOUBLE_EQ(s.real(), 1.0);  // no side for a mono source
  EXPECT_EQ(s.word(), 1u);
  EXPECT_EQ(s.word(), 6u);
  EXPECT_DOUBLE_EQ(s.real(), 1.0);
  EXPECT_NEAR(s.real(), std::pow(10.0, -6.0 / 20), 1e-15);  // LFE gain
  EXPECT_DOUBLE_EQ(s.real(), 0.0);   // x: halfway between front 50 and rear -50
  EXPECT_DOUBLE_EQ(s.real(), 0.0);   // y
  EXPECT_DOUBLE_EQ(s.real(), 0.0);
  EXPECT_DOUBLE_EQ(s.real(), 0.6);   // divergence: 100 - (halfway between 20 and 60)
  EXPECT_DOUBLE_EQ(s.real(), 0.0);
  EXPECT_EQ(s.word(), 0u);
  EXPECT_EQ(s.word(), 9u);
  EXPECT_EQ(s.text(9), "channel 1");
  EXPECT_EQ(s.text(4), "\xF0\xF0\xF0\xFF");
  const double places[6][3] = {{-1, 1, 0}, {0, 1, 0}, {1, 1, 0}, {-1, -1, 0}, {1, -1, 0}, {0, 0, 4}};
  for (int b = 0; b < 6; ++b) {
    EXPECT_DOUBLE_EQ(s.real(), 1.0);
    EXPECT_DOUBLE_EQ(s.real(), places[b][0]) << b;
    EXPECT_DOUBLE_EQ(s.real(), places[b][1]) << b;
    EXPECT_DOUBLE_EQ(s.real(), 0.0);
    EXPECT_DOUBLE_EQ(s.real(), 1.0);
    EXPECT_EQ(s.word(), static_cast<std::uint32_t>(places[b][2])) << b;
    const std::uint32_t len = s.word();
    EXPECT_EQ(s.text(len), r.channel_names[static_cast<std::size_t>(b)]);
  }
  EXPECT_DOUBLE_EQ(s.real(), -3.0);
  EXPECT_EQ(s.word(), 0u);
  EXPECT_EQ(s.at, e.state.size());
  EXPECT_EQ(revconv::state().counts.surround_mono_panned, 1u);
  EXPECT_EQ(revconv::state().counts.surround_stereo_panned, 0u);
}

// A stereo source has two input channels, its own side value and its second channel's position,
// and never envelopes, whatever its lanes hold.
TEST_F(RevfxPanner, StereoSourceTwoChannelsNoEnvelopes) {
  revfx::SurroundPanRec r = mono_51();
  r.stereo = 1;
  r.side = 0.25;
  r.second_front_x = 100;
  r.second_rear_x = 100;
  r.second_y = 100;
  r.second_front_divergence = 50;
  r.second_rear_divergence = 50;
  r.second_divergence_limit = 30;
  for (auto& l : r.lanes) l = lane({{0, 10}, {48000, 20}});
  const Entry e = entry_of(revfx::write_surround_panner(r, 7));
  EXPECT_TRUE(e.envelopes.empty());
  Reader s{e.state};
  s.at = 28;
  EXPECT_EQ(s.word(), 2u);
  s.real();
  EXPECT_DOUBLE_EQ(s.real(), 0.25);
  EXPECT_EQ(s.word(), 2u);
  s.at += 4 + 7 * 8 + 4;
  EXPECT_EQ(s.word(), 9u);
  EXPECT_EQ(s.text(9), "channel 1");
  s.at += 4;
  EXPECT_DOUBLE_EQ(s.real(), 1.0);
  EXPECT_DOUBLE_EQ(s.real(), 0.0);  // no LFE
  EXPECT_DOUBLE_EQ(s.real(), 1.0);  // x at the right
  EXPECT_DOUBLE_EQ(s.real(), 1.0);  // y at the front
  s.real();
  EXPECT_DOUBLE_EQ(s.real(), 0.7);  // 100 - 50 held to the limit of 30
  s.real();
  EXPECT_EQ(s.word(), 8u);
  EXPECT_EQ(s.word(), 9u);
  EXPECT_EQ(s.text(9), "channel 2");
  EXPECT_EQ(s.text(4), "\x20\x20\xFF\xFF");
  const RevCounts& c = revconv::state().counts;
  EXPECT_EQ(c.surround_stereo_panned, 1u);
  EXPECT_EQ(c.surround_mono_panned, 0u);
  EXPECT_EQ(c.surround_pan_envelopes, 0u);
  EXPECT_EQ(c.surround_pan_points, 0u);
}

TEST_F(RevfxPanner, SpeakersAndLfeGain) {
  struct Case {
    const char* name;
    double x, y;
    std::uint32_t flag;
  } cases[] = {{"Lc", -0.5, 1, 0}, {"Rc", 0.5, 1, 0}, {"S", 0, -1, 0},  {"Cs", 0, -1, 0}, {"Lss", -1, 0, 0},
               {"Rss", 1, 0, 0},   {"Lsr", -1, -1, 0}, {"Rsr", 1, -1, 0}, {"LFE", 0, 0, 4}, {"Lfe", 0, 0, 0},
               {"l", 0, 0, 0},     {"", 0, 0, 0}};
  for (const Case& c : cases) {
    const revfx::SpeakerPlace p = revfx::speaker_place(c.name);
    EXPECT_EQ(p.x, c.x) << c.name;
    EXPECT_EQ(p.y, c.y) << c.name;
    EXPECT_EQ(p.flag, c.flag) << c.name;
  }
  struct Lfe {
    std::uint8_t has;
    double level, gain;
  } lfes[] = {{1, 0, 1}, {1, -143.8, std::pow(10.0, -143.8 / 20)}, {1, -143.9, 0}, {1, -200, 0},
              {0, 0, 0}, {1, NAN, 0},                                {1, INFINITY, 0}, {1, 1e6, 0}};
  for (const Lfe& l : lfes) {
    revfx::SurroundPanRec r = mono_51();
    r.has_lfe = l.has;
    r.lfe_level = l.level;
    const std::string s = revfx::surround_panner_state(r);
    double gain = -1;
    std::memcpy(&gain, s.data() + 64, 8);
    EXPECT_DOUBLE_EQ(gain, l.gain) << l.level;
  }
}

std::vector<std::string> heads(const Entry& e) {
  std::vector<std::string> out;
  for (const Envelope& env : e.envelopes) out.push_back(env.head);
  return out;
}

TEST_F(RevfxPanner, MonoLanesGiveTheirEnvelopes) {
  const std::string x = "      <PARMENV 7:_in_1_X 1 0 0.5 \"in 1 X / ReaSurroundPan\"";
  const std::string y = "      <PARMENV 8:_in_1_Y 0 1 0.5 \"in 1 Y / ReaSurroundPan\"";
  const std::string div = "      <PARMENV 11:_in_1_divergence 0 1 0.5 \"in 1 divergence / ReaSurroundPan\"";
  const std::string center = "      <PARMENV 0:_center__ 0 1 0.5 \"center % / ReaSurroundPan\"";
  const std::string lfe = "      <PARMENV 10:_in_1_LFE 0 1 0.5 \"in 1 LFE / ReaSurroundPan\"";

  // Only Y: three envelopes, none with points between.
  revfx::SurroundPanRec r = mono_51();
  r.lanes[2] = lane({{0, -100}, {48000, 100}});
  Entry e = entry_of(revfx::write_surround_panner(r, 0x100));
  EXPECT_EQ(heads(e), (std::vector<std::string>{x, y, div}));
  for (const Envelope& env : e.envelopes) EXPECT_EQ(env.points.size(), 2u) << env.head;
  EXPECT_EQ(e.envelopes[1].points, (std::vector<std::pair<double, double>>{{0, 0}, {1, 1}}));
  EXPECT_EQ(e.envelopes[0].eguid, revutil::guid_text(0x100 ^ (7 + 0x5E000000)));
  EXPECT_EQ(e.envelopes[2].eguid, revutil::guid_text(0x100 ^ (11 + 0x5E000000)));

  // Front X too: X gets seven points between each two, the others keep the union of the times.
  revconv::reset_state();
  r.lanes[0] = lane({{24000, 100}});
  e = entry_of(revfx::write_surround_panner(r, 0x100));
  ASSERT_EQ(heads(e), (std::vector<std::string>{x, y, div}));
  ASSERT_EQ(e.envelopes[0].points.size(), 3u + 2 * 7);
  EXPECT_EQ(e.envelopes[1].points.size(), 3u);
  EXPECT_EQ(e.envelopes[2].points.size(), 3u);
  EXPECT_DOUBLE_EQ(e.envelopes[0].points[1].first, 0.0625);
  // At 0.25 s front X still has its default (its first point lies after 0), Y is -50:
  // x = ((0 - 0) * 0.25 + 0) / 100, written (x + 1) / 2.
  EXPECT_NEAR(e.envelopes[0].points[4].second, 0.5, 1e-9);
  // At 0.5 s: front X 100, Y 0: x = (100 * 0.5 / 100 + 1) / 2.
  EXPECT_NEAR(e.envelopes[0].points[8].second, 0.75, 1e-9);
  EXPECT_EQ(revconv::state().counts.surround_pan_envelopes, 3u);
  EXPECT_EQ(revconv::state().counts.surround_pan_points, 17u + 3 + 3);

  // Center and LFE; the first time after 0 adds a point at 0 at the starting values.
  revconv::reset_state();
  revfx::SurroundPanRec c = mono_51();
  c.lanes[6] = lane({{4800, 50}, {9600, 150}}, 20);
  c.has_lfe = 1;
  c.lfe_lane = lane({{9600, -1439}, {14400, 0}, {19200, 100}, {24000, 1000}}, 0);
  e = entry_of(revfx::write_surround_panner(c, 9));
  ASSERT_EQ(heads(e), (std::vector<std::string>{center, lfe}));
  EXPECT_EQ(e.envelopes[0].points,
            (std::vector<std::pair<double, double>>{{0, 0.2}, {0.1, 0.5}, {0.2, 1}, {0.3, 1}, {0.4, 1}, {0.5, 1}}));
  ASSERT_EQ(e.envelopes[1].points.size(), 6u);
  EXPECT_DOUBLE_EQ(e.envelopes[1].points[0].second, 0.25);  // the default 0 dB
  EXPECT_DOUBLE_EQ(e.envelopes[1].points[1].second, 0.25);  // still before the first point
  EXPECT_DOUBLE_EQ(e.envelopes[1].points[2].second, 0);     // -143.9 dB: no signal
  EXPECT_DOUBLE_EQ(e.envelopes[1].points[3].second, 0.25);
  EXPECT_NEAR(e.envelopes[1].points[4].second, std::pow(10.0, 0.5) * 0.25, 1e-9);  // +10 dB
  EXPECT_DOUBLE_EQ(e.envelopes[1].points[5].second, 1);  // +100 dB, held to 1
}

// Six lanes or fewer give no envelope whatever they hold; without an LFE the LFE lane is not
// read; tick positions go through the tempo map.
TEST_F(RevfxPanner, LaneCountsUnitsAndTheLfeFlag) {
  revfx::SurroundPanRec r = mono_51();
  r.lanes.resize(6);
  for (auto& l : r.lanes) l = lane({{0, 10}, {48000, 20}});
  EXPECT_EQ(revfx::write_surround_panner(r, 1).find("PARMENV"), std::string::npos);
  EXPECT_EQ(revconv::state().counts.surround_pan_envelopes, 0u);

  revfx::SurroundPanRec l = mono_51();
  l.lfe_lane = lane({{0, 0}, {48000, -100}});
  EXPECT_EQ(revfx::write_surround_panner(l, 1).find("PARMENV"), std::string::npos);

  revutil::time_base().tempo = 60;
  revfx::SurroundPanRec t = mono_51();
  t.lanes[6] = lane({{960000, 10}, {1920000, 20}});
  t.lanes[6].ticks = 1;
  const Entry e = entry_of(revfx::write_surround_panner(t, 1));
  ASSERT_EQ(e.envelopes.size(), 1u);
  EXPECT_EQ(e.envelopes[0].points, (std::vector<std::pair<double, double>>{{0, 0}, {1, 0.1}, {2, 0.2}}));
}

// Whether every point line holds numbers only (no "nan", no "inf").
bool numbers_only(const std::string& text) {
  for (const std::string& l : lines_of(text))
    if (l.starts_with("        PT ") && l.find_first_not_of(" PT0123456789.-") != std::string::npos) return false;
  return true;
}

// Odd records: no "nan" anywhere, points out of order taken in order, positions that are not
// numbers left out, bus widths held to what a track holds.
TEST_F(RevfxPanner, OddRecordsStayWritable) {
  revfx::SurroundPanRec r = mono_51();
  r.lanes[2] = lane({{48000, NAN}, {NAN, 5}, {0, -100}, {INFINITY, 3}, {24000, INFINITY}});
  r.lanes[6] = lane({{96000, 100}, {0, 0}});
  r.has_lfe = 1;
  r.lfe_level = NAN;
  r.lfe_lane = lane({{0, NAN}});
  const std::string text = revfx::write_surround_panner(r, 3);
  EXPECT_TRUE(numbers_only(text)) << text;
  const Entry e = entry_of(text);
  ASSERT_EQ(e.envelopes.size(), 5u);
  for (const Envelope& env : e.envelopes) {
    ASSERT_EQ(env.points.size(), 4u) << env.head;  // times 0, 0.5 s, 1 s, 2 s
    for (const auto& [t, v] : env.points) {
      EXPECT_GE(v, 0) << env.head;
      EXPECT_LE(v, 1) << env.head;
    }
  }
  EXPECT_EQ(e.envelopes[0].points.back(), (std::pair<double, double>{2, 1}));

  // Tick positions too far for a time in seconds, and values too large to interpolate.
  revfx::SurroundPanRec far = mono_51();
  far.lanes[6] = lane({{0, -1e308}, {1e308, 1e308}});
  far.lanes[6].ticks = 1;
  far.lanes[0] = lane({{-1e308, 5}});
  EXPECT_TRUE(numbers_only(revfx::write_surround_panner(far, 3)));

  for (const std::int32_t width : {-5, 0, 1000000}) {
    revfx::SurroundPanRec w = mono_51();
    w.bus_channels = width;
    const Entry we = entry_of(revfx::write_surround_panner(w, 1));
    const std::uint32_t held = width < 0 ? 0 : width > 128 ? 128 : static_cast<std::uint32_t>(width);
    std::uint32_t stored = 0;
    std::memcpy(&stored, we.header.data() + 28, 4);
    EXPECT_EQ(stored, held) << width;
    std::memcpy(&stored, we.state.data() + 52, 4);
    EXPECT_EQ(stored, held) << width;
    // The head and the input channel, 48 bytes and a name per bus channel (names past the six
    // of the record empty), the tail.
    EXPECT_EQ(we.state.size(), 56 + 77 + held * 48 + (held >= 6 ? 10 : 0) + 12)
        << width;
  }
}

TEST_F(RevfxPanner, ModelOutputMarksTheEntry) {
  revrpp::writer().model_output = true;
  const std::string text = revfx::write_surround_panner(mono_51(), 1);
  revrpp::writer().model_output = false;
  EXPECT_NE(text.find("      WAK 0 0\n      <PROTOOLS\n        NOT_AN_INSERT holds=surround_panner\n      >\n"),
            std::string::npos)
      << text;
}

}  // namespace
}  // namespace korrin
