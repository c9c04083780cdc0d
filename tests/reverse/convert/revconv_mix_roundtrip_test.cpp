// Round trips of the mix: small projects converted by faltrix and read back by morvent, whose
// stereo knobs, aux tracks, sends and track envelopes come back as the project had them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "convert/ptx_revconv_state.h"
#include "rev_run.h"
#include "support/cli_run.h"
#include "support/media_tools.h"
#include "support/plug_sections.h"
#include "support/support.h"

namespace korrin {
namespace {

namespace fs = std::filesystem;

class RevMixRoundTrip : public revtest::RevTest {
 protected:
  // A tone of the given width at 48 kHz in the work folder.
  void tone(const std::string& name, int channels) {
    ASSERT_TRUE(testing::run_tool({"sox", "-n", "-r", "48000", "-b", "24", "-c", std::to_string(channels),
                                   (work_.path() / name).string(), "synth", "2", "sine", "440"}));
  }
  testing::TempDir work_;
};

const char* const kHead = "<REAPER_PROJECT 0.1 \"7.0/linux\" 1700000000\n  SAMPLERATE 48000 0 0\n  TEMPO 120 4 4\n";

std::string item(const char* file) {
  return std::string("    <ITEM\n      POSITION 0\n      LENGTH 1\n      <SOURCE WAVE\n        FILE \"") + file +
         "\"\n      >\n    >\n";
}

// The text of the track block named `name` (up to the next track), empty when there is none.
std::string track_block(const std::string& text, const std::string& name) {
  const size_t at = text.find("    NAME \"" + name + "\"\n");
  if (at == std::string::npos) return {};
  const size_t end = text.find("\n  <TRACK", at);
  return text.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

// The rest of the first line of the block that begins with `key` (before any nested block),
// "(none)" when there is none.
std::string line_of(const std::string& block, const std::string& key) {
  const size_t at = block.find("\n    " + key + " ");
  if (at == std::string::npos) return "(none)";
  const size_t from = at + 6 + key.size();
  return block.substr(from, block.find('\n', from) - from);
}

std::vector<std::pair<double, double>> envelope_points(const std::string& block, const std::string& name) {
  std::vector<std::pair<double, double>> out;
  const size_t at = block.find("<" + name + "\n");
  if (at == std::string::npos) return out;
  const size_t end = block.find("\n    >", at);
  for (size_t p = block.find("PT ", at); p != std::string::npos && p < end; p = block.find("PT ", p + 1)) {
    double time = 0, value = 0;
    if (std::sscanf(block.c_str() + p, "PT %lf %lf", &time, &value) == 2) out.emplace_back(time, value);
  }
  return out;
}

// Stereo tracks and aux tracks in dual pan come back in dual pan with their knobs: centred ones
// are not written hard left, and the receives of a centred stereo send are centred.
TEST_F(RevMixRoundTrip, StereoKnobsComeBackInDualPan) {
  tone("st.wav", 2);
  struct Case {
    const char* name;
    const char* knobs;   // the project's VOLPAN knobs
    const char* volpan;  // the pan and knobs morvent writes
  };
  const std::vector<Case> cases = {
      {"Wide", "-1 1", "0 -1 -1.000000 1.000000"},
      {"Half", "-0.5 0.5", "0 -1 -0.500000 0.500000"},
      {"Right", "0.3 0.3", "0.3 -1 0.300000 0.300000"},
  };
  std::string text = kHead;
  for (const Case& c : cases)
    text += std::string("  <TRACK\n    NAME \"") + c.name + "\"\n    VOLPAN 1 0 -1 " + c.knobs +
            "\n    PANMODE 6\n    NCHAN 2\n" + item("st.wav") + "  >\n";
  // Two stereo aux tracks fed by the first track.
  text += "  <TRACK\n    NAME \"Bus\"\n    VOLPAN 1 0 -1 -1 1\n    PANMODE 6\n    NCHAN 2\n"
          "    AUXRECV 0 0 1 0 0 0 0 0 0 -1:U 0 -1 ''\n  >\n";
  text += "  <TRACK\n    NAME \"Bus half\"\n    VOLPAN 1 0 -1 -0.5 0.5\n    PANMODE 6\n    NCHAN 2\n"
          "    AUXRECV 0 0 1 0 0 0 0 0 0 -1:U 0 -1 ''\n  >\n>\n";
  const std::string back = through_both(text, work_.path());
  for (const Case& c : cases) {
    const std::string block = track_block(back, c.name);
    ASSERT_FALSE(block.empty()) << c.name << "\n" << back;
    const std::string volpan = line_of(block, "VOLPAN");
    EXPECT_EQ(volpan.substr(volpan.find(' ') + 1), c.volpan) << c.name;
    EXPECT_EQ(line_of(block, "PANMODE"), "6") << c.name;
  }
  for (const char* bus : {"Bus", "Bus half"}) {
    const std::string block = track_block(back, bus);
    ASSERT_FALSE(block.empty()) << bus << "\n" << back;
    EXPECT_EQ(line_of(block, "PANMODE"), "6") << bus;
    const std::string receive = line_of(block, "AUXRECV");
    // Source 0, mode 0, the level, then the pan: centred.
    int source = -1, mode = -1;
    double level = 0, pan = 9;
    ASSERT_EQ(std::sscanf(receive.c_str(), "%d %d %lf %lf", &source, &mode, &level, &pan), 4) << receive;
    EXPECT_EQ(source, 0) << bus;
    EXPECT_NEAR(level, 1, 1e-6) << bus;
    EXPECT_EQ(pan, 0) << bus;
  }
  const std::string bus = line_of(track_block(back, "Bus"), "VOLPAN");
  EXPECT_EQ(bus.substr(bus.find(' ') + 1), "0 -1 -1.000000 1.000000");
  const std::string half = line_of(track_block(back, "Bus half"), "VOLPAN");
  EXPECT_EQ(half.substr(half.find(' ') + 1), "0 -1 -0.500000 0.500000");
}

// A mono track with a volume and a pan envelope comes back with both, and a stereo track with
// the envelopes of its two knobs comes back with them; each pan envelope with the project's
// values at its ends.
TEST_F(RevMixRoundTrip, VolumeAndPanEnvelopesComeBackTogether) {
  tone("m.wav", 1);
  tone("st.wav", 2);
  const auto envelope = [](const char* name, const char* from, const char* to) {
    return std::string("    <") + name + "\n      ACT 1 -1\n      PT 0 " + from + " 0\n      PT 1 " + to +
           " 0\n    >\n";
  };
  std::string text = kHead;
  text += "  <TRACK\n    NAME \"M\"\n    VOLPAN 1 0 -1 -1 1\n" + envelope("VOLENV2", "1", "0.5") +
          envelope("PANENV2", "0", "-0.5") + item("m.wav") + "  >\n";
  text += "  <TRACK\n    NAME \"S\"\n    VOLPAN 1 0 -1 -1 1\n    PANMODE 6\n    NCHAN 2\n" +
          envelope("DUALPANENVL", "1", "0.5") + envelope("DUALPANENV", "-1", "-0.5") + item("st.wav") + "  >\n>\n";
  const std::string back = through_both(text, work_.path());
  struct Lane {
    const char* track;
    const char* envelope;
    double first, last;
  };
  const std::vector<Lane> lanes = {
      {"M", "PANENV2", 0, -0.5}, {"S", "DUALPANENVL", 1, 0.5}, {"S", "DUALPANENV", -1, -0.5}};
  for (const Lane& lane : lanes) {
    const auto points = envelope_points(track_block(back, lane.track), lane.envelope);
    ASSERT_GE(points.size(), 2u) << lane.track << " " << lane.envelope << "\n" << back;
    EXPECT_EQ(points.front().first, 0) << lane.envelope;
    EXPECT_NEAR(points.front().second, lane.first, 1e-9) << lane.envelope;
    EXPECT_NEAR(points.back().first, 1, 0.011) << lane.envelope;
    EXPECT_NEAR(points.back().second, lane.last, 1e-9) << lane.envelope;
  }
  const std::string mono = track_block(back, "M");
  const auto volume = envelope_points(mono, "VOLENV2");
  ASSERT_GE(volume.size(), 2u) << mono;
  // The volume falls by the envelope's 6 dB and by the level the pan law gives at the pan's end.
  EXPECT_GT(volume.front().second, volume.back().second);
  EXPECT_NEAR(volume.back().first, 1, 0.011);
  // Pan automated: the pan knob itself is centred; the stereo track stays in dual pan.
  const std::string volpan = line_of(mono, "VOLPAN");
  EXPECT_EQ(volpan.substr(volpan.find(' ') + 1, 2), "0 ");
  EXPECT_EQ(line_of(track_block(back, "S"), "PANMODE"), "6");
}

// A stereo track whose balance faltrix builds from two mono aux tracks comes back with the two
// aux tracks receiving one side of it each, at the levels and places REAPER plays the balance
// (left -5.9 dB, right +1.8 dB at +50%), the track itself without a master send and no extra
// track for the bus; the report says so.
TEST_F(RevMixRoundTrip, BalanceBuildComesBackAsItsTwoSides) {
  tone("st.wav", 2);
  std::string text = kHead;
  text += "  <TRACK\n    NAME \"Gtr\"\n    VOLPAN 1 0.5 -1 -1 1\n    NCHAN 2\n" + item("st.wav") + "  >\n>\n";
  const std::string back = through_both(text, work_.path());
  EXPECT_EQ(line_of(track_block(back, "Gtr"), "MAINSEND"), "0 0");
  EXPECT_EQ(back.find("NAME \"Bus "), std::string::npos) << back;
  struct Side {
    const char* name;
    double db;
    const char* pan;
    int channel;
  };
  for (const Side& side : {Side{"Gtr (L)", -5.9, "-1", 1024}, Side{"Gtr (R)", 1.8, "1", 1025}}) {
    const std::string block = track_block(back, side.name);
    ASSERT_FALSE(block.empty()) << side.name << "\n" << back;
    double volume = 0;
    char pan[16] = {};
    ASSERT_EQ(std::sscanf(line_of(block, "VOLPAN").c_str(), "%lf %15s", &volume, pan), 2);
    EXPECT_NEAR(20 * std::log10(volume), side.db, 1e-4) << side.name;
    EXPECT_STREQ(pan, side.pan) << side.name;
    int source = -1, mode = -1, mute = -1, mono = -1, phase = -1, from = -1, to = -1;
    double level = 0, receive_pan = 9;
    ASSERT_EQ(std::sscanf(line_of(block, "AUXRECV").c_str(), "%d %d %lf %lf %d %d %d %d %d", &source, &mode, &level,
                          &receive_pan, &mute, &mono, &phase, &from, &to),
              9)
        << block;
    EXPECT_EQ(source, 0) << side.name;
    EXPECT_EQ(mode, 0) << side.name;  // post-fader
    EXPECT_NEAR(level, 1, 1e-9) << side.name;
    EXPECT_EQ(from, side.channel) << side.name;
    EXPECT_EQ(to, side.channel) << side.name;
  }
  const std::vector<std::string>& split = revconv::state().notes.split_side_sends;
  EXPECT_EQ(split, (std::vector<std::string>{"Gtr: Gtr (L) and Gtr (R)"}));
}

// A receive with a level envelope comes back playing the send's lane and nothing else: its
// AUXRECV volume is 1 and its envelope holds the lane's own levels, whatever level the send
// starts at (a send far down must not come back as points far above what a REAPER volume
// envelope holds). The pan envelope, which no send automation holds, is named by faltrix.
TEST_F(RevMixRoundTrip, ReceiveEnvelopesComeBackAsTheLaneAlone) {
  tone("m.wav", 1);
  struct Case {
    const char* name;
    const char* volume;    // the project's AUXRECV volume
    const char* points;    // its AUXVOLENV points
    double first_db;       // what REAPER plays at the start and at 1 s
    double last_db;
  };
  const std::vector<Case> cases = {
      {"from -120 dB", "1", "      PT 0 0.000001 0\n      PT 1 0.5 0\n", -120, -6.02},
      {"from 0 dB", "1", "      PT 0 1 0\n      PT 1 0.5 0\n", 0, -6.02},
      {"a level under the envelope", "0.5", "      PT 0 1 0\n      PT 1 0.5 0\n", -6.02, -12.04},
  };
  for (size_t k = 0; k < cases.size(); ++k) {
    const Case& c = cases[k];
    SCOPED_TRACE(c.name);
    const fs::path work = work_.path() / ("case" + std::to_string(k));
    fs::create_directories(work);
    fs::copy_file(work_.path() / "m.wav", work / "m.wav");
    std::string text = kHead;
    text += "  <TRACK\n    NAME \"Src\"\n" + item("m.wav") + "  >\n";
    text += std::string("  <TRACK\n    NAME \"Bus\"\n    NCHAN 2\n    AUXRECV 0 0 ") + c.volume +
            " 0 0 0 0 0 0 -1:U 0 -1 ''\n    <AUXVOLENV\n      ACT 1 -1\n" + c.points + "    >\n" +
            "    <AUXPANENV\n      ACT 1 -1\n      PT 0 0 0\n      PT 1 0.5 0\n    >\n  >\n>\n";
    const fs::path project = work / "Song.rpp";
    testing::write_file(project, text);
    const testing::ConvertedRun forward = testing::convert_kept(project, work / "S");
    ASSERT_EQ(forward.outcome.code, 0) << forward.outcome.out << forward.outcome.err;
    const std::string named =
        "Send pan envelope NOT WRITTEN (aux 'Bus', receive from track 1 'Src'): its pan envelope "
        "of 2 point(s)";
    EXPECT_TRUE(std::any_of(forward.notes.begin(), forward.notes.end(),
                            [&](const std::string& n) { return n.rfind(named, 0) == 0; }));
    RevOptions o;
    o.input = (work / "S" / "S.ptx").string();
    o.output = (work / "back.rpp").string();
    ASSERT_EQ(run(o).result, 0);
    const std::string bus = track_block(testing::read_file(o.output), "Bus");
    ASSERT_FALSE(bus.empty());
    double level = 0;
    ASSERT_EQ(std::sscanf(line_of(bus, "AUXRECV").c_str(), "%*d %*d %lf", &level), 1) << bus;
    EXPECT_EQ(level, 1) << bus;
    const auto points = envelope_points(bus, "AUXVOLENV 0");
    ASSERT_GE(points.size(), 2u) << bus;
    // The envelope is what REAPER plays: the lane, from its first level to its last, and never
    // above the louder of the two (no point beyond the envelope's range).
    EXPECT_NEAR(20 * std::log10(points.front().second), c.first_db, 0.06) << bus;
    EXPECT_NEAR(points.back().first, 1, 0.011) << bus;
    EXPECT_NEAR(20 * std::log10(points.back().second), c.last_db, 0.06) << bus;
    const double loudest = std::pow(10.0, std::max(c.first_db, c.last_db) / 20) * 1.01;
    for (const auto& [time, value] : points) EXPECT_LE(value, loudest) << time;
  }
}

// A track's own pan law has no place in a session (one pan depth serves every track): faltrix
// names it for a written track and for an aux track it makes, and the project comes back with
// both tracks at the project's law.
TEST_F(RevMixRoundTrip, TrackPanLawIsNamedAndComesBackAsTheProjects) {
  tone("m.wav", 1);
  std::string text = kHead;
  text += "  <TRACK\n    NAME \"Law\"\n    VOLPAN 1 0.5 -1 -1 1\n    PANLAW 0.5\n" + item("m.wav") +
          "  >\n";
  text += "  <TRACK\n    NAME \"Bus\"\n    PANLAW 0.25\n    NCHAN 2\n"
          "    AUXRECV 0 0 1 0 0 0 0 0 0 -1:U 0 -1 ''\n  >\n";
  text += "  <TRACK\n    NAME \"Plain\"\n    PANLAW -1\n" + item("m.wav") + "  >\n>\n";
  const fs::path project = work_.path() / "Song.rpp";
  testing::write_file(project, text);
  const testing::ConvertedRun forward = testing::convert_kept(project, work_.path() / "S");
  ASSERT_EQ(forward.outcome.code, 0) << forward.outcome.out << forward.outcome.err;
  std::string notes;
  for (const std::string& n : forward.notes) notes += n + "\n";
  EXPECT_NE(notes.find("Mix NOT WRITTEN (track 1 'Law': its own pan law (0.5, -6.02 dB at the "
                       "center; -1 is the project's): a Pro Tools session has one pan depth for "
                       "all its tracks, so the track is written at the project's pan law (+0.00 "
                       "dB at the center))\n"),
            std::string::npos)
      << notes;
  EXPECT_NE(notes.find("Mix NOT WRITTEN (track 2 'Bus': its own pan law (0.25, -12.04 dB"),
            std::string::npos)
      << notes;
  // -1 is the project's law: nothing to name.
  EXPECT_EQ(notes.find("Mix NOT WRITTEN (track 3 'Plain'"), std::string::npos) << notes;
  RevOptions o;
  o.input = (work_.path() / "S" / "S.ptx").string();
  o.output = (work_.path() / "back.rpp").string();
  ASSERT_EQ(run(o).result, 0);
  const std::string back = testing::read_file(o.output);
  for (const char* name : {"Law", "Bus"}) {
    const std::string block = track_block(back, name);
    ASSERT_FALSE(block.empty()) << name << "\n" << back;
    EXPECT_EQ(line_of(block, "PANLAW"), "(none)") << name;
  }
}

// A compressor and a gate whose pre-open is Dyn3's look-ahead, on a mono and a stereo track,
// through faltrix then morvent: each comes back as itself and no polarity inverter joins them
// (the gate's look-ahead and polarity switches stand side by side in its state).
TEST_F(RevMixRoundTrip, Dyn3ComesBackWithoutAPolarityInverter) {
  tone("m.wav", 1);
  tone("st.wav", 2);
  const auto plugin = [](bool gate) {
    // Byte offsets of the floats: 8 + 4 times their index.
    const std::string data =
        gate ? testing::dyn_state({{8, 0.1f}, {12, 0.01f}, {16, 0.05f}, {20, 0.02f}, {28, 1.0f},
                                   {48, 1.0f}, {56, 1.0f}, {72, 0.543307f}})
             : testing::dyn_state({{8, 0.125f}, {12, 3.0f / 99}, {16, 0.02f}, {20, 0.04f},
                                   {32, 1.0f}, {52, 1.0f}, {76, 0.25f}});
    return testing::vst_section(gate ? "VST: ReaGate (Cockos)" : "VST: ReaComp (Cockos)",
                                "1919247213<5653547265636D726561636F6D700000>", data);
  };
  const std::string chain = "    <FXCHAIN\n" + plugin(false) + plugin(true) + "    >\n";
  std::string text = kHead;
  text += "  <TRACK\n    NAME \"Mono\"\n" + chain + item("m.wav") + "  >\n";
  text += "  <TRACK\n    NAME \"Wide\"\n    NCHAN 2\n" + chain + item("st.wav") + "  >\n>\n";
  const std::string back = through_both(text, work_.path());
  for (const char* name : {"Mono", "Wide"}) {
    const std::string block = track_block(back, name);
    ASSERT_FALSE(block.empty()) << name << "\n" << back;
    EXPECT_EQ(block.find("StereoPhaseInvert"), std::string::npos) << name << "\n" << block;
    const std::size_t comp = block.find("<VST \"VST: ReaComp");
    const std::size_t gate = block.find("<VST \"VST: ReaGate");
    EXPECT_NE(comp, std::string::npos) << name << "\n" << block;
    EXPECT_NE(gate, std::string::npos) << name << "\n" << block;
    EXPECT_LT(comp, gate) << name;
  }
}

// Track names that hold a tab (REAPER keeps one in a name, and faltrix writes it into the session
// as it is), a double quote, a backslash and a letter beyond ASCII come back as the names of
// their tracks, quoted as REAPER quotes a name (the tab a blank): the aux track with its receive
// from the track, nothing of the mixer left out.
TEST_F(RevMixRoundTrip, NamesWithATabComeBackWithTheirTracks) {
  tone("t.wav", 1);
  struct Case {
    const char* track;      // the project's NAME values, as REAPER quotes them
    const char* bus;
    const char* track_back;  // the NAME lines morvent writes
    const char* bus_back;
  };
  const std::vector<Case> cases = {
      {"\"Gtr\"", "`Bus\tA \"q\" \\\\ \xc3\xa9`", "\"Gtr\"", "'Bus A \"q\" \\\\ \xc3\xa9'"},
      {"\"G\ttr\"", "`\tBus \"q\"`", "\"G tr\"", "' Bus \"q\"'"},
  };
  for (const Case& c : cases) {
    std::string text = kHead;
    text += std::string("  <TRACK\n    NAME ") + c.track + "\n    MAINSEND 0 0\n" + item("t.wav") + "  >\n";
    text += std::string("  <TRACK\n    NAME ") + c.bus + "\n    AUXRECV 0 0 1 0 0 0 0 0 0 -1:U 0 -1 ''\n  >\n>\n";
    testing::TempDir work;
    const std::string back = through_both(text, work.path());
    EXPECT_EQ(sink_.text_.find("Not converted"), std::string::npos) << c.bus << "\n" << sink_.text_;
    const size_t track = back.find(std::string("\n    NAME ") + c.track_back + "\n");
    const size_t bus = back.find(std::string("\n    NAME ") + c.bus_back + "\n");
    ASSERT_NE(track, std::string::npos) << c.bus << "\n" << back;
    ASSERT_NE(bus, std::string::npos) << c.bus << "\n" << back;
    EXPECT_LT(track, bus) << c.bus;
    const size_t next = back.find("\n  <TRACK", bus);
    const std::string block = back.substr(bus, next == std::string::npos ? std::string::npos : next - bus);
    EXPECT_EQ(line_of(block, "AUXRECV").substr(0, 2), "0 ") << c.bus << "\n" << block;
    sink_.text_.clear();
  }
}

}  // namespace
}  // namespace korrin
