// REAPER's stock EQ, compressor and gate through faltrix and morvent: a project holding ReaEQ,
// ReaComp and ReaGate on a mono track, a stereo track and the master is converted by faltrix
// (as Avid's EQ3 and Dyn3) and its session by morvent; the project morvent writes, read as
// faltrix reads a REAPER project, holds the same three plug-ins on each, no polarity effect, and
// every setting the conversions carry as REAPER had it.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "plugins/ptx_addinsert.h"
#include "plugins/ptx_reacomp_layout.h"
#include "plugins/ptx_reaeq_model.h"
#include "plugins/ptx_stockplug_eq.h"
#include "project/ptx_rpp.h"
#include "reverse/convert/rev_run.h"
#include "runtime/ptx_compat.h"
#include "revfx_readback.h"
#include "support/media_tools.h"
#include "support/plug_sections.h"
#include "support/ptxread_tables.h"
#include "support/reaeq_state.h"
#include "support/support.h"
#include "write/ptx_revfx_stock.h"
#include "write/ptx_revfx_stock_fit.h"

namespace korrin {
namespace {

namespace fs = std::filesystem;
namespace comp = reacomp_layout::comp;
namespace gate = reacomp_layout::gate;

using testing::ReadEntry;

class StockRoundTrip : public revtest::RevTest {
 protected:
  void SetUp() override {
    RevTest::SetUp();
    revdecoders::bound() = revdecoders::built();
  }
};

// ReaComp: threshold -20 dB (the state's 0.1), 4:1, attack 10 ms, release 200 ms, knee 6 dB,
// makeup +3 dB, the detector's low pass at 8 kHz and high pass at 100 Hz.
const std::map<std::size_t, float> kComp = {
    {comp::kThreshold, 0.1f},           {comp::kRatio, 3.0f / 99},        {comp::kAttack, 10.0f / 500},
    {comp::kRelease, 200.0f / 5000},    {comp::kKnee, 6.0f / 24},         {comp::kWet, 1.4125376f},
    {comp::kDetectorLowPass, 0.4f},     {comp::kDetectorHighPass, 0.005f}};
// ReaGate: threshold -32 dB, attack 2 ms, release 300 ms, hold 50 ms, its floor at -40 dB (dry
// 0.01, wet 0.99), the detector's low pass at 12 kHz.
const std::map<std::size_t, float> kGate = {
    {gate::kThreshold, 0.025118864f}, {gate::kAttack, 2.0f / 500}, {gate::kRelease, 300.0f / 5000},
    {gate::kHold, 0.05f},             {gate::kDry, 0.01f},          {gate::kWet, 0.99f},
    {gate::kDetectorLowPass, 0.6f}};

// The 92-byte state of the floats, given by index.
std::string dyn_data(const std::map<std::size_t, float>& floats) {
  std::map<std::size_t, float> by_offset;
  for (const auto& [index, value] : floats) by_offset[reacomp_layout::offset_of(index)] = value;
  return testing::dyn_state(by_offset);
}

// ReaEQ: a bell of +4 dB at 1 kHz (one octave), a high shelf of +3 dB at 8 kHz and a high pass
// at 60 Hz whose width (1.9 octaves, a Q of 0.71) EQ3's own filter plays. ReaEQ saves gains as
// levels; kBandsDb holds them in dB.
const std::vector<stockplug::ReaEqBand> kBands = {
    {8, true, 1000, 1.5848931924611136, 1}, {1, true, 8000, 1.4125375446227544, 1}, {4, true, 60, 1, 1.9}};
const std::vector<stockplug::ReaEqBand> kBandsDb = {
    {8, true, 1000, 4, 1}, {1, true, 8000, 3, 1}, {4, true, 60, 0, 1.9}};

std::string chain() {
  return testing::vst_section("VST: ReaEQ (Cockos)", "1919247729<5653545265657172656165712e646c6c>",
                              testing::reaeq_data(kBands)) +
         testing::vst_section("VST: ReaComp (Cockos)", "1919247213<5653547265636D726561636F6D700000>",
                              dyn_data(kComp)) +
         testing::vst_section("VST: ReaGate (Cockos)", "1919247213<5653547265636D726561636F6D700000>",
                              dyn_data(kGate));
}

std::string track(const std::string& name, const std::string& file) {
  return "  <TRACK\n    NAME \"" + name + "\"\n    <FXCHAIN\n" + chain() +
         "    >\n    <ITEM\n      POSITION 0\n      LENGTH 1\n      <SOURCE WAVE\n        FILE \"" + file +
         "\"\n      >\n    >\n  >\n";
}

// The entries of a chain section as the readback helper holds them.
std::vector<ReadEntry> entries_of(const RppNode& chain) {
  std::vector<ReadEntry> out;
  for (const TokenLine& l : chain.lines) {
    if (!l.empty() && l[0] == "BYPASS") out.emplace_back();
    if (!out.empty()) out.back().lines.push_back(l);
  }
  EXPECT_EQ(out.size(), chain.children.size());
  for (std::size_t i = 0; i < out.size() && i < chain.children.size(); ++i) {
    out[i].kind = chain.children[i]->name;
    out[i].args = chain.children[i]->args;
    out[i].body = chain.children[i]->lines;
  }
  return out;
}

// REAPER's curve of ReaEQ bands as morvent wrote them (gain in dB) and their output gain.
std::vector<double> curve_of(const std::vector<testing::SavedBand>& saved, double output_db) {
  std::vector<stockplug::ReaEqBand> bands;
  for (const testing::SavedBand& b : saved)
    bands.push_back({b.type, b.enabled != 0, b.frequency, b.gain_db, b.width});
  return stockplug::reaeq_curve(bands, output_db, 48000);
}

TEST_F(StockRoundTrip, ReaEqReaCompAndReaGateComeBackAsTheyWere) {
  testing::TempDir work;
  ASSERT_TRUE(testing::run_tool({"sox", "-n", "-r", "48000", "-b", "24", "-c", "1",
                                 (work.path() / "mono.wav").string(), "synth", "1", "sine", "440"}));
  ASSERT_TRUE(testing::run_tool({"sox", "-n", "-r", "48000", "-b", "24", "-c", "2",
                                 (work.path() / "stereo.wav").string(), "synth", "1", "sine", "440"}));
  const std::string text = "<REAPER_PROJECT 0.1 \"7.0/linux\" 1700000000\n  SAMPLERATE 48000 0 0\n"
                           "  MASTER_VOLUME 1 0 -1 -1 1\n  <MASTERFXLIST\n    SHOW 0\n" +
                           chain() + "  >\n" + track("Mono", "mono.wav") + track("Stereo", "stereo.wav") + ">\n";
  std::string back = through_both(text, work.path());
  std::string error;
  const std::unique_ptr<RppNode> root = read_rpp(back, error);
  ASSERT_TRUE(root) << error;

  std::map<std::string, const RppNode*> chains;
  for (const auto& child : root->children) {
    if (child->name == "MASTERFXLIST") chains["master"] = child.get();
    if (child->name != "TRACK") continue;
    const TokenLine* name = child->find_line("NAME");
    for (const auto& part : child->children)
      if (part->name == "FXCHAIN" && name != nullptr && name->size() > 1) chains[(*name)[1]] = part.get();
  }
  ASSERT_EQ(chains.size(), 3u) << back;
  EXPECT_EQ(back.find("StereoPhaseInvert"), std::string::npos) << "no polarity effect is added";

  const std::vector<double> reaper = stockplug::reaeq_curve(kBandsDb, 0, 48000);
  for (const auto& [owner, node] : chains) {
    SCOPED_TRACE(owner);
    const std::vector<ReadEntry> entries = entries_of(*node);
    ASSERT_EQ(entries.size(), 3u) << back;
    EXPECT_EQ(entries[0].args.at(0), "VST: ReaEQ (Cockos)");
    EXPECT_EQ(entries[1].args.at(0), "VST: ReaComp (Cockos)");
    EXPECT_EQ(entries[2].args.at(0), "VST: ReaGate (Cockos)");
    for (const ReadEntry& e : entries) EXPECT_EQ(e.line("BYPASS"), "0 0 0");

    // Each band comes back enabled with its type, its frequency, gain and width within 1 %; the
    // sections EQ3 held switched out come back switched off, and the EQ plays REAPER's curve
    // within 0.5 dB over 20 Hz to 20 kHz.
    const std::vector<testing::SavedBand> saved = entries[0].bands();
    std::size_t enabled = 0;
    for (const testing::SavedBand& b : saved) enabled += b.enabled != 0 ? 1 : 0;
    EXPECT_EQ(enabled, kBandsDb.size());
    for (const stockplug::ReaEqBand& want : kBandsDb) {
      const testing::SavedBand* got = nullptr;
      for (const testing::SavedBand& b : saved)
        if (b.enabled != 0 && b.type == want.type) got = &b;
      ASSERT_NE(got, nullptr) << "band type " << want.type;
      EXPECT_NEAR(got->frequency, want.frequency, 0.01 * want.frequency) << want.type;
      EXPECT_NEAR(got->gain_db, want.gain, 0.01 * std::fabs(want.gain) + 1e-9) << want.type;
      EXPECT_NEAR(got->width, want.width, 0.01 * want.width) << want.type;
    }
    EXPECT_NEAR(entries[0].output_db(), 0, 1e-9);
    EXPECT_LE(stockplug::curve_distance(reaper, curve_of(saved, entries[0].output_db())), 0.5);

    // Every setting of the compressor and the gate that Dyn3 carries, within 1 %.
    const std::array<float, 21> c = entries[1].floats();
    for (const auto& [index, value] : kComp) EXPECT_NEAR(c[index], value, 0.01 * value) << "ReaComp float " << index;
    const std::array<float, 21> g = entries[2].floats();
    for (const auto& [index, value] : kGate) EXPECT_NEAR(g[index], value, 0.01 * value) << "ReaGate float " << index;
    EXPECT_EQ(g[gate::kPreOpen], 0.0f) << "no look-ahead";
  }
}

// The ReaEQ entries of each track of a project, in track order: the track's name and its
// entries.
std::vector<std::pair<std::string, std::vector<ReadEntry>>> reaeqs_of(std::string text) {
  std::string error;
  const std::unique_ptr<RppNode> root = read_rpp(text, error);
  EXPECT_TRUE(root) << error;
  std::vector<std::pair<std::string, std::vector<ReadEntry>>> out;
  if (!root) return out;
  for (const auto& child : root->children) {
    if (child->name != "TRACK") continue;
    const TokenLine* name = child->find_line("NAME");
    std::vector<ReadEntry> eqs;
    for (const auto& part : child->children) {
      if (part->name != "FXCHAIN") continue;
      for (ReadEntry& e : entries_of(*part))
        if (!e.args.empty() && e.args[0] == "VST: ReaEQ (Cockos)") eqs.push_back(std::move(e));
    }
    if (!eqs.empty()) out.emplace_back(name != nullptr && name->size() > 1 ? (*name)[1] : "", std::move(eqs));
  }
  return out;
}

// The bands of a ReaEQ that play something: enabled filters and notches, and enabled bands and
// shelves of at least 0.5 dB.
std::vector<testing::SavedBand> playing(const std::vector<testing::SavedBand>& bands) {
  std::vector<testing::SavedBand> out;
  for (const testing::SavedBand& b : bands) {
    const bool gain = b.type == 0 || b.type == 1 || b.type == 8;
    if (b.enabled != 0 && (!gain || std::fabs(b.gain_db) >= 0.5)) out.push_back(b);
  }
  return out;
}

// A session's EQ3s through morvent, faltrix and morvent again: each track keeps its number of
// EQs, and each EQ its bands (the bands that play: type, frequency within 2 %, gain within
// 0.25 dB) and REAPER's curve within 0.2 dB. Stand-in ReaEQs follow Pro Tools' curve with
// bands of their own (two around a steep shelf, one more for the top octave); each of those
// cost faltrix a further EQ3 7-Band, so that every cycle added EQs (the EQ3 faltrix writes from
// Call Routing's ReaEQ came back as four).
TEST_F(StockRoundTrip, AnEq3ReadBackAndWrittenAgainIsOneEq3) {
  if (testing::fixtures_dir().empty()) GTEST_SKIP() << "no fixtures";
  struct Case {
    const char* what;
    std::function<std::string(const fs::path&)> session;  // the session the cycle starts from
    std::size_t eqs;  // the EQs of the project morvent writes of it
  };
  const std::vector<Case> cases = {
      {"FoolMe's EQ3 7-Band with a steep HF shelf",
       [](const fs::path&) { return testing::fixture("ptx/modern/FoolMe/Fool Me - Public Domain Release.ptx").string(); },
       2},
      {"the EQ3s faltrix writes from Call Routing's ReaEQ",
       [](const fs::path& work) {
         std::string plain;
         const testing::ConvertedRun run = testing::convert_fixture_project("lordB8r__Call Routing.rpp", work, plain);
         EXPECT_EQ(run.outcome.code, 0) << run.outcome.out << run.outcome.err;
         return (work / "Out" / "Out.ptx").string();
       },
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::TempDir work;
    RevOptions first;
    first.input = c.session(work.path());
    first.output = (work.path() / "first.rpp").string();
    ASSERT_EQ(run(first).result, 0);
    const std::string before = testing::read_file(first.output);
    const testing::ConvertedRun forward = testing::convert_kept(first.output, work.path() / "Again");
    ASSERT_EQ(forward.outcome.code, 0) << forward.outcome.out << forward.outcome.err;
    RevOptions second;
    second.input = (work.path() / "Again" / "Again.ptx").string();
    second.output = (work.path() / "second.rpp").string();
    ASSERT_EQ(run(second).result, 0);
    const std::string after = testing::read_file(second.output);

    const auto was = reaeqs_of(before);
    const auto is = reaeqs_of(after);
    std::size_t eqs = 0;
    for (const auto& [track, entries] : was) eqs += entries.size();
    EXPECT_EQ(eqs, c.eqs);
    ASSERT_EQ(is.size(), was.size());
    for (std::size_t t = 0; t < was.size(); ++t) {
      SCOPED_TRACE(was[t].first);
      EXPECT_EQ(is[t].first, was[t].first);
      ASSERT_EQ(is[t].second.size(), was[t].second.size()) << after;
      for (std::size_t e = 0; e < was[t].second.size(); ++e) {
        const ReadEntry& a = was[t].second[e];
        const ReadEntry& b = is[t].second[e];
        EXPECT_NEAR(b.output_db(), a.output_db(), 0.05);
        EXPECT_LE(stockplug::curve_distance(curve_of(a.bands(), a.output_db()), curve_of(b.bands(), b.output_db())), 0.2);
        const std::vector<testing::SavedBand> want = playing(a.bands());
        std::vector<testing::SavedBand> got = playing(b.bands());
        ASSERT_EQ(got.size(), want.size());
        for (const testing::SavedBand& w : want) {
          // The band of the same type nearest in frequency.
          const testing::SavedBand* match = nullptr;
          for (const testing::SavedBand& g : got)
            if (g.type == w.type && (match == nullptr || std::fabs(std::log(g.frequency / w.frequency)) <
                                                             std::fabs(std::log(match->frequency / w.frequency))))
              match = &g;
          ASSERT_NE(match, nullptr) << "band type " << w.type << " at " << w.frequency;
          EXPECT_NEAR(match->frequency, w.frequency, 0.02 * w.frequency) << w.type;
          EXPECT_NEAR(match->gain_db, w.gain_db, 0.25) << w.type << " at " << w.frequency;
        }
      }
    }
  }
}

// An EQ3 7-Band with steep shelves: morvent writes each shelf with two bands that make REAPER's
// shelf as steep and one more band where the top octave needs it, nine ReaEQ bands in all, and
// faltrix writes them back as one EQ3 7-Band holding the EQ3's own five bands (before, the
// helper bands took LMF, MF and HMF of a second EQ3 and pushed the EQ3's own bands there).
TEST(StockStandIn, AnEq3WithSteepShelvesComesBackAsTheOneEq3ItWas) {
  revfx::eq_fit_cache().clear();
  // Sections in at their in/out values 10, 15, 19, 23, 27; the filters out. Each band: gain,
  // frequency, Q (and for LF and HF the shelf switch).
  std::vector<float> v(38, 0.0f);
  for (int in : {10, 15, 19, 23, 27}) v[static_cast<std::size_t>(in)] = 1;
  struct Section {
    std::size_t gain;
    int band;  // EQ3's band number, as faltrix's controls name it
    float db, hz, q;
  };
  const std::vector<Section> sections = {
      {11, 2, 9, 150, 2}, {16, 3, -3, 300, 1}, {20, 4, 4, 1000, 1}, {24, 5, -5, 3000, 1.5f}, {28, 6, 8, 6000, 2}};
  for (const Section& s : sections) {
    v[s.gain] = s.db;
    v[s.gain + 1] = s.hz;
    v[s.gain + 2] = s.q;
  }
  v[14] = 1;  // LF is a shelf
  v[31] = 1;  // HF is a shelf
  PluginInsert eq3;
  eq3.signature = "Digi47e3";
  eq3.values = v;
  eq3.block_offset = 0x1000;
  const std::vector<ReadEntry> entries = testing::read_entries(revfx::stock_to_reaper(eq3, nullptr, 0, false));
  ASSERT_EQ(entries.size(), 1u);
  std::vector<stockplug::ReaEqBand> bands;
  for (const testing::SavedBand& b : entries[0].bands())
    bands.push_back({b.type, b.enabled != 0, b.frequency, b.gain_db, b.width});
  EXPECT_GT(bands.size(), 7u);

  const stockplug::Eq3Plan plan = stockplug::eq3_bands(bands, entries[0].output_db(), 48000, false);
  ASSERT_EQ(plan.values.size(), 1u);
  const PlugDict& d = plan.values[0];
  EXPECT_EQ(d.at("l_lfrg").integer, 1);
  EXPECT_EQ(d.at("l_hfrg").integer, 1);
  for (const Section& s : sections) {
    SCOPED_TRACE(s.band);
    const std::string n = std::to_string(s.band);
    EXPECT_EQ(d.at("l_in " + n).integer, 1);
    EXPECT_NEAR(d.at("d_gai" + n).real, s.db, 0.1);
    EXPECT_NEAR(d.at("d_frq" + n).real, s.hz, 0.01 * s.hz);
    EXPECT_NEAR(d.at("d_bnd" + n).real, s.q, 0.05 * s.q);
  }
  revfx::eq_fit_cache().clear();
}

// The bands morvent writes to follow an EQ3 band near the top (REAPER's band moved, and bands of
// its own for the top octave) come back from faltrix as that EQ3 band alone: one EQ3 7-Band, the
// band in the EQ3 band the EQ3 held it in, with none or few of the others, the EQ3 playing its
// own curve again within 0.5 dB (before, each of those bands took an EQ3 band of its own, two
// or three of them HF, and so two or three EQ3s). So does the band morvent adds at the top of a
// wide bell far below it (before, it took an EQ3 band of its own and the bell, fitted alone to
// REAPER's bell, moved: 2.3 dB from the EQ3's curve).
TEST(StockStandIn, TheBandsFollowingAnEq3BandNearTheTopComeBackAsThatBand) {
  struct Case {
    const char* what;
    const char* signature;
    std::map<std::size_t, float> values;
    stockplug::Eq3State eq3;  // the EQ3 as its controls play it
    bool one_band;
    const char* in;  // the switch of the EQ3 band that holds it
    std::size_t bands;  // the EQ3 bands it comes back with, at most
  };
  const std::vector<Case> cases = {
      {"an EQ3 1-Band low pass at 8 kHz", "Digi1be3", {{2, 8000}, {4, 1}, {5, 5}},
       {{"l_type", 5}, {"d_ctrf", 8000}, {"l_slop", 1}}, true, "l_in 7", 1},
      {"an EQ3 1-Band bell of -18 dB at 20 kHz", "Digi1be3", {{1, -18}, {2, 20000}, {3, 2}, {5, 3}},
       {{"l_type", 3}, {"d_ctrf", 20000}, {"d_gain", -18}, {"d_bndw", 2}}, true, "l_in 6", 1},
      {"an EQ3 1-Band high shelf of +12 dB at 18 kHz", "Digi1be3", {{1, 12}, {2, 18000}, {3, 1}, {5, 4}},
       {{"l_type", 4}, {"d_ctrf", 18000}, {"d_gain", 12}, {"d_bndw", 1}}, true, "l_in 6", 3},
      {"an EQ3 7-Band bell of +18 dB at 1 kHz, Q 0.1", "Digi47e3", {{19, 1}, {20, 18}, {21, 1000}, {22, 0.1f}},
       {{"l_in 4", 1}, {"d_gai4", 18}, {"d_frq4", 1000}, {"d_bnd4", 0.1}}, false, "l_in 4", 1},
      {"an EQ3 7-Band low pass at 10 kHz after a bell", "Digi47e3",
       {{15, 1}, {16, -3}, {17, 400}, {18, 1}, {33, 1}, {32, 1}, {35, 1}, {36, 10000}},
       {{"l_in 3", 1}, {"d_gai3", -3}, {"d_frq3", 400}, {"d_bnd3", 1}, {"l_in 7", 1}, {"l_lprg", 1}, {"l_lpfs", 1},
        {"d_frq7", 10000}},
       false, "l_in 7", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    revfx::eq_fit_cache().clear();
    PluginInsert eq3;
    eq3.signature = c.signature;
    eq3.values.assign(std::string(c.signature) == "Digi1be3" ? 8 : 38, 0.0f);
    for (const auto& [i, v] : c.values) eq3.values[i] = v;
    eq3.block_offset = 0x1000;
    const std::vector<ReadEntry> entries = testing::read_entries(revfx::stock_to_reaper(eq3, nullptr, 0, false));
    ASSERT_EQ(entries.size(), 1u);
    std::vector<stockplug::ReaEqBand> bands;
    for (const testing::SavedBand& b : entries[0].bands())
      bands.push_back({b.type, b.enabled != 0, b.frequency, b.gain_db, b.width});
    const stockplug::Eq3Plan plan = stockplug::eq3_bands(bands, entries[0].output_db(), 48000, false);
    ASSERT_EQ(plan.values.size(), 1u);
    EXPECT_TRUE(plan.values[0].contains(c.in));
    std::size_t held = 0;
    for (int n = 1; n <= 7; ++n) held += plan.values[0].contains("l_in " + std::to_string(n)) ? 1 : 0;
    EXPECT_LE(held, c.bands);
    stockplug::Eq3State written;
    for (const PlugDict::Entry& e : plan.values[0].entries())
      written[e.key] = e.value.kind == PlugValue::kFloat ? e.value.real : static_cast<double>(e.value.integer);
    EXPECT_LE(stockplug::curve_distance(stockplug::eq3_curve(c.eq3, c.one_band, 48000),
                                        stockplug::eq3_curve(written, false, 48000)),
              0.5);
  }
  revfx::eq_fit_cache().clear();
}

// morvent's ReaEQ for an EQ3 7-Band (its bands and first-order parts as faltrix reads them)
// comes back section by section: each EQ3 band from the ReaEQ bands morvent wrote for it. Bells
// and shelves that ReaEQ plays as EQ3 does come back as they were; one at the top, which morvent
// follows with bands of its own, comes back refitted to them, the EQ3 within 0.7 dB of its own
// curve. Before, the one with bells at the top of their ranges came back from its ReaEQ with its
// 18 and 20 kHz bells played by one HF bell, 3.6 dB from REAPER's curve, and the one with bands at
// the edges of their ranges 1.6 dB from the EQ3's curve. A ReaEQ under that name whose bands are
// not morvent's sections is planned as any other.
TEST(StockStandIn, MorventsEq3SevenBandComesBackSectionBySection) {
  struct Band {
    int slot;
    double gain, hz, q;
    bool shelf;
  };
  struct Case {
    const char* what;
    std::map<std::size_t, float> values;
    stockplug::Eq3State eq3;  // the EQ3 as its controls play it
    std::vector<Band> as_they_were;
    double curve_db;  // how close the EQ3 plays its own curve again
  };
  const std::vector<Case> cases = {
      {"bells at the top of their ranges, passes of 18 dB/oct at 8 and 20 kHz",
       {{6, 1}, {5, 1}, {8, 2}, {9, 8000}, {10, 1}, {11, 18}, {12, 500}, {13, 10}, {15, 1}, {16, 18}, {17, 1000},
        {18, 10}, {19, 1}, {20, 18}, {21, 8000}, {22, 10}, {23, 1}, {24, 18}, {25, 18000}, {26, 10}, {27, 1},
        {28, 18}, {29, 20000}, {30, 10}, {33, 1}, {32, 1}, {35, 2}, {36, 20000}},
       {{"l_in 1", 1}, {"l_hprg", 1}, {"l_hpfs", 2}, {"d_frq1", 8000}, {"l_in 2", 1}, {"l_lfrg", 0}, {"d_frq2", 500},
        {"d_gai2", 18}, {"d_bnd2", 10}, {"l_in 3", 1}, {"d_frq3", 1000}, {"d_gai3", 18}, {"d_bnd3", 10}, {"l_in 4", 1},
        {"d_frq4", 8000}, {"d_gai4", 18}, {"d_bnd4", 10}, {"l_in 5", 1}, {"d_frq5", 18000}, {"d_gai5", 18},
        {"d_bnd5", 10}, {"l_in 6", 1}, {"l_hfrg", 0}, {"d_frq6", 20000}, {"d_gai6", 18}, {"d_bnd6", 10},
        {"l_in 7", 1}, {"l_lprg", 1}, {"l_lpfs", 2}, {"d_frq7", 20000}},
       {{2, 18, 500, 10, false}, {3, 18, 1000, 10, false}, {4, 18, 8000, 10, false}, {5, 18, 18000, 10, false}},
       0.7},
      {"bands at the edges of their ranges",
       {{10, 1}, {11, 12}, {12, 100}, {13, 2}, {14, 1}, {15, 1}, {16, -18}, {17, 300}, {18, 10}, {19, 1}, {20, 18},
        {21, 1000}, {22, 0.1f}, {23, 1}, {24, -18}, {25, 5000}, {26, 10}, {27, 1}, {28, -12}, {29, 12000}, {30, 2},
        {31, 1}},
       {{"l_in 2", 1}, {"l_lfrg", 1}, {"d_frq2", 100}, {"d_gai2", 12}, {"d_bnd2", 2}, {"l_in 3", 1}, {"d_frq3", 300},
        {"d_gai3", -18}, {"d_bnd3", 10}, {"l_in 4", 1}, {"d_frq4", 1000}, {"d_gai4", 18}, {"d_bnd4", 0.1},
        {"l_in 5", 1}, {"d_frq5", 5000}, {"d_gai5", -18}, {"d_bnd5", 10}, {"l_in 6", 1}, {"l_hfrg", 1},
        {"d_frq6", 12000}, {"d_gai6", -12}, {"d_bnd6", 2}},
       {{2, 12, 100, 2, true}, {3, -18, 300, 10, false}, {4, 18, 1000, 0.1, false}, {5, -18, 5000, 10, false},
        {6, -12, 12000, 2, true}},
       0.1},
      {"a bell and a low pass of 6 dB/oct at 16 kHz, past the top corner of morvent's first-order filter",
       {{19, 1}, {20, 6}, {21, 1000}, {22, 1}, {33, 1}, {32, 1}, {35, 0}, {36, 16000}},
       {{"l_in 4", 1}, {"d_frq4", 1000}, {"d_gai4", 6}, {"d_bnd4", 1}, {"l_in 7", 1}, {"l_lprg", 1}, {"l_lpfs", 0},
        {"d_frq7", 16000}},
       {{4, 6, 1000, 1, false}},
       0.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    revfx::eq_fit_cache().clear();
    PluginInsert eq3;
    eq3.signature = "Digi47e3";
    eq3.values.assign(38, 0.0f);
    for (const auto& [i, v] : c.values) eq3.values[i] = v;
    eq3.block_offset = 0x1000;
    const std::vector<ReadEntry> entries = testing::read_entries(revfx::stock_to_reaper(eq3, nullptr, 0, false));
    ASSERT_FALSE(entries.empty());
    ASSERT_EQ(entries[0].args.size() > 3 ? entries[0].args[3] : "", "EQ3 7-Band (ReaEQ)");
    std::vector<stockplug::ReaEqBand> bands;
    for (const testing::SavedBand& b : entries[0].bands())
      bands.push_back({b.type, b.enabled != 0, b.frequency, b.gain_db, b.width});
    for (std::size_t i = 1; i < entries.size(); ++i) {
      RppSection js{entries[i].kind, entries[i].args, entries[i].body, {}, {}};
      stockplug::ReaEqBand part;
      if (stockplug::first_order_part(js, part)) bands.push_back(part);
    }
    const stockplug::Eq3Plan plan = stockplug::eq3_bands(bands, entries[0].output_db(), 48000, false, false, true);
    ASSERT_EQ(plan.values.size(), 1u);
    stockplug::Eq3State written;
    for (const PlugDict::Entry& e : plan.values[0].entries())
      written[e.key] = e.value.kind == PlugValue::kFloat ? e.value.real : static_cast<double>(e.value.integer);
    for (const Band& b : c.as_they_were) {
      const std::string n = std::to_string(b.slot);
      SCOPED_TRACE("band " + n);
      EXPECT_EQ(written["l_in " + n], 1);
      EXPECT_NEAR(written["d_gai" + n], b.gain, 0.05);
      EXPECT_NEAR(written["d_frq" + n], b.hz, 0.005 * b.hz);
      EXPECT_NEAR(written["d_bnd" + n], b.q, 0.02 * b.q);
      if (b.slot == 2 || b.slot == 6) {
        EXPECT_EQ(written[b.slot == 2 ? "l_lfrg" : "l_hfrg"], b.shelf ? 1 : 0);
      }
    }
    EXPECT_LE(stockplug::curve_distance(stockplug::eq3_curve(c.eq3, false, 48000),
                                        stockplug::eq3_curve(written, false, 48000)),
              c.curve_db);
  }
  const std::vector<stockplug::ReaEqBand> other = {{8, true, 1000, 4, 1}, {8, true, 2000, -3, 1}, {1, true, 9000, 2, 1}};
  const auto entries_of = [](const stockplug::Eq3Plan& plan) {
    std::vector<std::pair<std::string, double>> out;
    for (const PlugDict& d : plan.values)
      for (const PlugDict::Entry& e : d.entries())
        out.emplace_back(e.key, e.value.kind == PlugValue::kFloat ? e.value.real : static_cast<double>(e.value.integer));
    return out;
  };
  EXPECT_EQ(entries_of(stockplug::eq3_bands(other, 0, 48000, false, false, true)),
            entries_of(stockplug::eq3_bands(other, 0, 48000, false, false, false)));
  revfx::eq_fit_cache().clear();
}

// ---------------------------------------------------------------------------------------------
// Four reverse cycles: a session read by morvent, its project written again by faltrix, that
// session read by morvent again, and so on.

// Each track's inserts in a session as faltrix's insert reader finds them: how many, how many of
// them EQ3, and the curve the EQ3s play together on the fit grid.
struct TrackEqs {
  std::size_t inserts = 0;
  std::size_t eqs = 0;
  std::vector<std::string> types;  // each insert's type, in chain order
  std::vector<double> curve;
};

std::map<std::string, TrackEqs> eqs_of(const Bytes& session, double rate) {
  std::map<std::string, TrackEqs> out;
  for (const addinsert::InsertReading& r : addinsert::read_insert_types(session)) {
    TrackEqs& t = out[r.track_name];
    if (t.curve.empty()) t.curve.assign(reaeq::fit_grid().size(), 0.0);
    ++t.inserts;
    t.types.push_back(r.type_name);
    const bool one_band = r.type_name == "EQ3 1-Band";
    if (!one_band && r.type_name != "EQ3 7-Band") continue;
    ++t.eqs;
    EXPECT_TRUE(r.state_read) << r.track_name;
    stockplug::Eq3State state;
    for (const auto& c : r.controls) state[c.name] = c.integer ? static_cast<double>(c.int_value) : c.real;
    const std::vector<double> c = stockplug::eq3_curve(state, one_band, rate);
    for (std::size_t k = 0; k < c.size(); ++k) t.curve[k] += c[k];
  }
  return out;
}

// The stand-in ReaEQs morvent wrote for EQ3s, by track.
std::map<std::string, std::size_t> stand_ins_of(const std::string& project) {
  std::map<std::string, std::size_t> out;
  for (const auto& [track, entries] : reaeqs_of(project))
    for (const ReadEntry& e : entries)
      if (e.args.size() > 3 && e.args[3].rfind("EQ3 ", 0) == 0) ++out[track];
  return out;
}

// An EQ3, 1-Band or 7-Band, stays one EQ3 over four cycles: every cycle's session holds, on each
// track, the EQ3s and inserts the first one did, playing the first one's curve from 20 Hz to
// 20 kHz within 0.1 dB (0.5 dB for bands near the top and steep shelves); and the first holds
// as many EQ3s as the session it began from. The sessions: FoolMe's and GAM 250's, and one
// faltrix makes of a project of ReaEQs that it writes as an EQ3 1-Band of each type (one track
// holding two), an EQ3 7-Band with shelves, a steep one, and bands at the edges of EQ3's
// ranges. Before, a track's two EQ3 1-Band came back as two EQ3 7-Band each, a 7-Band became
// three in the second cycle, and another split in the third for 0.05 dB.
TEST_F(StockRoundTrip, AnEq3StaysOneEq3OverFourCycles) {
  const auto db = [](double v) { return std::pow(10, v / 20); };
  const auto eq = [](const std::vector<stockplug::ReaEqBand>& bands) {
    return testing::vst_section("VST: ReaEQ (Cockos)", "1919247729<5653545265657172656165712e646c6c>",
                                testing::reaeq_data(bands));
  };
  struct Made {
    const char* name;
    bool stereo;
    std::string chain;
  };
  const std::vector<Made> made = {
      {"Bell", false, eq({{8, true, 1000, db(6), 1}})},
      {"HighBell", false, eq({{8, true, 15000, db(-9), 0.5}})},
      {"LowShelf", false, eq({{0, true, 200, db(6), 1}})},
      {"HighShelf", false, eq({{1, true, 6000, db(-6), 1}})},
      {"HighPass", false, eq({{4, true, 100, 1, 1.9}})},
      {"LowPass", false, eq({{3, true, 8000, 1, 1.9}})},
      {"Notch", false, eq({{6, true, 1000, 1, 0.3}})},
      {"TwoOnes", false, eq({{8, true, 1000, db(4), 1}}) + eq({{1, true, 8000, db(3), 1}})},
      {"EdgeBell", false, eq({{8, true, 20000, db(-18), 2}})},
      {"EdgeLowShelf", false, eq({{0, true, 500, db(-12), 2}})},
      {"EdgeHighShelf", false, eq({{1, true, 18000, db(12), 1}})},
      {"EdgeLowPass", false, eq({{3, true, 120, 1, 1.9}})},
      {"EdgeBassBell", false, eq({{8, true, 20, db(18), 1}})},
      {"Seven", true,
       eq({{4, true, 60, 1, 1.9}, {0, true, 120, db(4), 1}, {8, true, 400, db(-3), 1}, {8, true, 1500, db(2.5), 0.7},
           {8, true, 4000, db(-4), 1.5}, {1, true, 10000, db(3), 1}, {3, true, 18000, 1, 1.9}})},
      {"SevenSteep", true,
       eq({{0, true, 150, db(9), 0.3}, {8, true, 300, db(-3), 1}, {8, true, 1000, db(4), 1}, {8, true, 3000, db(-5), 0.8},
           {1, true, 6000, db(8), 0.3}})},
  };
  // The EQs whose curve morvent follows near the top with bands of its own, and the steep
  // shelves it plays with three: faltrix refits their EQ3 bands each cycle, and they keep
  // within 0.5 dB, the distance from which either converter's report names a band as played
  // otherwise; every other one within 0.1 dB.
  const std::set<std::string> looser = {"HighBell",    "EdgeBell",    "EdgeHighShelf", "Seven",       "SevenSteep",
                                       "HP9k",        "HP16k",       "SevenPasses",   "OneBellTop",  "OneBellEdge",
                                       "SevenExtremes", "SevenTop"};
  // EQ3s by their settings, as a session holds them, the text morvent writes for each on a
  // track of its own: an EQ3 1-Band of each type (the high pass at 6, 12 and 18 dB per octave,
  // above 8 kHz too, where EQ3 7-Band's high pass does not reach; the passes of 6 dB per octave
  // at 16 kHz, past the top corner of morvent's first-order filter; shelves, a steep one too),
  // bells near the top, EQ3 7-Band with shelves and passes of 6 and 18 dB per octave.
  // Before, a pass of 6 or 18 dB per octave came back as an EQ3 and a placeholder of morvent's
  // first-order filter (or that placeholder alone), an EQ3 1-Band high pass above 8 kHz as an
  // EQ3 7-Band held at 8 kHz, an EQ3 1-Band whose ReaEQ holds bands of morvent's own beside
  // its band as an EQ3 7-Band, a 1-Band shelf as a 7-Band (the 8 kHz one split from the second
  // cycle on), and a 6 dB/oct pass at 16 kHz, which morvent wrote as a shelf of -12 dB, as more
  // EQ3s every cycle, and a 1-Band bell near the top, with the bands morvent adds to follow it,
  // as an EQ3 7-Band; an EQ3 7-Band with its bands at the edges of their ranges (steep shelves,
  // bells at Q 10 and 0.1) drifted 1.6 to 3 dB over the cycles, and one with every band at the
  // top of its ranges (bells of +18 dB at Q 10 up to 18 and 20 kHz, passes of 18 dB/oct at 8 and
  // 20 kHz) became five EQ3s, then one whose top octave moved up to 1 dB a cycle.
  struct Settings {
    const char* name;
    bool one_band;
    std::map<std::size_t, float> values;  // by control index
    bool stereo;
  };
  const std::vector<Settings> settings = {
      {"HP6", true, {{2, 200}, {4, 0}, {5, 0}}, false},
      {"HP12", true, {{2, 200}, {4, 1}, {5, 0}}, false},
      {"HP18", true, {{2, 200}, {4, 2}, {5, 0}}, false},
      {"HP9k", true, {{2, 9000}, {4, 1}, {5, 0}}, false},
      {"HP16k", true, {{2, 16000}, {4, 1}, {5, 0}}, false},
      {"HP6at16k", true, {{2, 16000}, {4, 0}, {5, 0}}, false},
      {"LP6", true, {{2, 3000}, {4, 0}, {5, 5}}, false},
      {"LP6at16k", true, {{2, 16000}, {4, 0}, {5, 5}}, false},
      {"LP18", true, {{2, 5000}, {4, 2}, {5, 5}}, false},
      {"OneBell", true, {{1, 5}, {2, 1200}, {3, 1}, {5, 3}}, false},
      {"OneNotch", true, {{2, 1000}, {3, 4}, {5, 2}}, false},
      {"OneLowShelf", true, {{1, 6}, {2, 200}, {3, 1}, {5, 1}}, false},
      {"OneHighShelf", true, {{1, -6}, {2, 8000}, {3, 1}, {5, 4}}, false},
      {"OneLowShelfSteep", true, {{1, -12}, {2, 500}, {3, 2}, {5, 1}}, false},
      {"SevenPasses", false,
       {{6, 1}, {5, 1}, {8, 2}, {9, 100}, {10, 1}, {11, 4}, {12, 200}, {13, 1}, {14, 1}, {19, 1}, {20, -3}, {21, 1000},
        {22, 1}, {27, 1}, {28, 3}, {29, 8000}, {30, 1}, {31, 1}, {33, 1}, {32, 1}, {35, 0}, {36, 5000}},
       true},
      {"OneBellTop", true, {{1, 9}, {2, 12000}, {3, 1}, {5, 3}}, false},
      {"OneBellEdge", true, {{1, -18}, {2, 20000}, {3, 2}, {5, 3}}, false},
      {"SevenTop", false,
       {{6, 1}, {5, 1}, {8, 2}, {9, 8000}, {10, 1}, {11, 18}, {12, 500}, {13, 10}, {15, 1}, {16, 18}, {17, 1000},
        {18, 10}, {19, 1}, {20, 18}, {21, 8000}, {22, 10}, {23, 1}, {24, 18}, {25, 18000}, {26, 10}, {27, 1},
        {28, 18}, {29, 20000}, {30, 10}, {33, 1}, {32, 1}, {35, 2}, {36, 20000}},
       true},
      {"SevenExtremes", false,
       {{10, 1}, {11, 12}, {12, 100}, {13, 2}, {14, 1}, {15, 1}, {16, -18}, {17, 300}, {18, 10}, {19, 1}, {20, 18},
        {21, 1000}, {22, 0.1f}, {23, 1}, {24, -18}, {25, 5000}, {26, 10}, {27, 1}, {28, -12}, {29, 12000}, {30, 2},
        {31, 1}},
       true},
  };
  struct Case {
    std::string what;
    std::function<std::string(const fs::path&)> session;
    bool made = false;   // made here, not from the shared fixtures
    bool whole = false;  // the first cycle holds, on every track, the inserts the start did
  };
  const std::vector<Case> cases = {
      {"FoolMe", [](const fs::path&) { return testing::fixture("ptx/modern/FoolMe/Fool Me - Public Domain Release.ptx").string(); }},
      {"GAM 250", [](const fs::path&) { return testing::fixture("ptx/modern/GAM250/GAM 250 Final Project.ptx").string(); }},
      {"a session of EQ3s of every kind", [&](const fs::path& work) {
         for (const char* channels : {"1", "2"})
           EXPECT_TRUE(testing::run_tool({"sox", "-n", "-r", "48000", "-b", "24", "-c", channels,
                                          (work / (std::string(channels) == "1" ? "mono.wav" : "stereo.wav")).string(),
                                          "synth", "1", "sine", "440"}));
         std::string text = "<REAPER_PROJECT 0.1 \"7.0/linux\" 1700000000\n  SAMPLERATE 48000 0 0\n";
         for (const Made& m : made)
           text += std::string("  <TRACK\n    NAME \"") + m.name + "\"\n    <FXCHAIN\n" + m.chain +
                   "    >\n    <ITEM\n      POSITION 0\n      LENGTH 1\n      <SOURCE WAVE\n        FILE \"" +
                   (m.stereo ? "stereo.wav" : "mono.wav") + "\"\n      >\n    >\n  >\n";
         testing::write_file(work / "Made.rpp", text + ">\n");
         const testing::ConvertedRun run = testing::convert_kept(work / "Made.rpp", work / "Made");
         EXPECT_EQ(run.outcome.code, 0) << run.outcome.out << run.outcome.err;
         return (work / "Made" / "Made.ptx").string();
       },
       true, false},
      {"a session of EQ3s by their settings", [&](const fs::path& work) {
         for (const char* channels : {"1", "2"})
           EXPECT_TRUE(testing::run_tool({"sox", "-n", "-r", "48000", "-b", "24", "-c", channels,
                                          (work / (std::string(channels) == "1" ? "mono.wav" : "stereo.wav")).string(),
                                          "synth", "1", "sine", "440"}));
         std::string text = "<REAPER_PROJECT 0.1 \"7.0/linux\" 1700000000\n  SAMPLERATE 48000 0 0\n";
         for (const Settings& s : settings) {
           PluginInsert eq3;
           eq3.signature = s.one_band ? "Digi1be3" : "Digi47e3";
           eq3.values.assign(s.one_band ? 8 : 38, 0.0f);
           for (const auto& [index, value] : s.values) eq3.values[index] = value;
           eq3.block_offset = 0x1000;
           text += std::string("  <TRACK\n    NAME \"") + s.name + "\"\n    <FXCHAIN\n" +
                   revfx::stock_to_reaper(eq3, nullptr, 0, false) +
                   "    >\n    <ITEM\n      POSITION 0\n      LENGTH 1\n      <SOURCE WAVE\n        FILE \"" +
                   (s.stereo ? "stereo.wav" : "mono.wav") + "\"\n      >\n    >\n  >\n";
         }
         testing::write_file(work / "Set.rpp", text + ">\n");
         const testing::ConvertedRun run = testing::convert_kept(work / "Set.rpp", work / "Set");
         EXPECT_EQ(run.outcome.code, 0) << run.outcome.out << run.outcome.err;
         // Each track starts as one EQ3 of the type it was made as.
         const std::map<std::string, TrackEqs> start = eqs_of(run.session, 48000);
         for (const Settings& s : settings) {
           SCOPED_TRACE(s.name);
           EXPECT_EQ(start.count(s.name) == 1 ? start.at(s.name).types : std::vector<std::string>{},
                     std::vector<std::string>{s.one_band ? "EQ3 1-Band" : "EQ3 7-Band"});
         }
         return (work / "Set" / "Set.ptx").string();
       },
       true, true},
  };
  for (const Case& c : cases) {
    if (!c.made && testing::fixtures_dir().empty()) continue;
    SCOPED_TRACE(c.what);
    revfx::eq_fit_cache().clear();
    testing::TempDir work;
    std::string session = c.session(work.path());
    const std::map<std::string, TrackEqs> origin = eqs_of(testing::read_file(session), 48000);
    std::map<std::string, TrackEqs> first;
    std::map<std::string, std::size_t> started;  // the EQ3s of the session the cycles start from
    for (int cycle = 1; cycle <= 4; ++cycle) {
      SCOPED_TRACE("cycle " + std::to_string(cycle));
      RevOptions back;
      back.input = session;
      back.output = (work.path() / ("cycle" + std::to_string(cycle) + ".rpp")).string();
      ASSERT_EQ(run(back).result, 0);
      const std::string project = testing::read_file(back.output);
      if (cycle == 1) started = stand_ins_of(project);
      const fs::path folder = work.path() / ("S" + std::to_string(cycle));
      const testing::ConvertedRun forward = testing::convert_kept(back.output, folder);
      ASSERT_EQ(forward.outcome.code, 0) << forward.outcome.out << forward.outcome.err;
      const double rate = project.find("SAMPLERATE 44100") != std::string::npos ? 44100 : 48000;
      const std::map<std::string, TrackEqs> now = eqs_of(forward.session, rate);
      session = (folder / (folder.filename().string() + ".ptx")).string();
      if (cycle == 1) {
        first = now;
        std::size_t eqs = 0;
        for (const auto& [track, count] : started) {
          SCOPED_TRACE(track);
          ASSERT_EQ(now.count(track), 1u);
          EXPECT_EQ(now.at(track).eqs, count);
          eqs += count;
        }
        EXPECT_GT(eqs, 0u);
        if (!c.whole) continue;
        // A session made here holds, on every track, what the session it began from did: the
        // inserts of each type in their order, the EQ3s playing its curve within 0.5 dB.
        ASSERT_EQ(now.size(), origin.size());
        for (const auto& [track, was] : origin) {
          SCOPED_TRACE(track);
          ASSERT_EQ(now.count(track), 1u);
          EXPECT_EQ(now.at(track).types, was.types);
          if (was.eqs != 0) {
            EXPECT_LE(stockplug::curve_distance(was.curve, now.at(track).curve), 0.5);
          }
        }
        continue;
      }
      ASSERT_EQ(now.size(), first.size());
      for (const auto& [track, was] : first) {
        SCOPED_TRACE(track);
        ASSERT_EQ(now.count(track), 1u);
        const TrackEqs& is = now.at(track);
        EXPECT_EQ(is.eqs, was.eqs);
        EXPECT_EQ(is.inserts, was.inserts);
        EXPECT_EQ(is.types, was.types);
        if (was.eqs == 0) continue;
        EXPECT_LE(stockplug::curve_distance(was.curve, is.curve), looser.count(track) != 0 ? 0.5 : 0.1);
      }
    }
  }
  revfx::eq_fit_cache().clear();
}

// The gains in dB of the JS volume plug-ins of each track of a project (REAPER's slider times
// the plug-in's own scale), by track name.
std::map<std::string, std::vector<double>> volume_gains_of(std::string text) {
  std::string error;
  const std::unique_ptr<RppNode> root = read_rpp(text, error);
  EXPECT_TRUE(root) << error;
  std::map<std::string, std::vector<double>> out;
  if (!root) return out;
  for (const auto& child : root->children) {
    if (child->name != "TRACK") continue;
    const TokenLine* name = child->find_line("NAME");
    std::vector<double>& gains = out[name != nullptr && name->size() > 1 ? (*name)[1] : ""];
    for (const auto& part : child->children)
      if (part->name == "FXCHAIN")
        for (const auto& fx : part->children)
          if (fx->name == "JS" && !fx->args.empty() && fx->args[0] == "utility/volume" && !fx->lines.empty() &&
              !fx->lines[0].empty())
            gains.push_back(std::stod(fx->lines[0][0]) * 1.0034333188799374);
  }
  return out;
}

// A Trim is one insert over four cycles, whatever its gain: REAPER's volume plug-in at -20 to
// +20 dB and faders above +12 dB, on mono and stereo tracks, each come back as one insert on the
// track every cycle, the stereo ones (written as Trims) at their gain, or at the end of Trim's
// range past which it lies (-12 dB or +6 dB). The mono ones are placeholders (the program's
// plug-in library holds no mono Trim), one each as well. Before, a gain past the range was
// several Trims in a row, and a stereo fader's Trim took a mono track's pan law, 3 dB more.
TEST_F(StockRoundTrip, ATrimStaysOneInsertOverFourCycles) {
  struct Made {
    std::string name;
    bool stereo;
    double volume_db;  // NAN: none
    double fader_db;
    double trim_db;  // the stereo Trim's gain as it comes back
  };
  std::vector<Made> made;
  for (const bool stereo : {false, true}) {
    const std::string side = stereo ? "S" : "M";
    for (const auto& [db, held] : std::vector<std::pair<double, double>>{
             {-20, -12}, {-12, -12}, {0, 0}, {6, 6}, {10, 6}, {20, 6}})
      made.push_back({side + "vol" + std::to_string(static_cast<int>(db)), stereo, db, 0, held});
    for (const auto& [db, held] : std::vector<std::pair<double, double>>{{15, 3}, {20, 6}, {30, 6}})
      made.push_back({side + "fader" + std::to_string(static_cast<int>(db)), stereo, NAN, db, held});
  }
  testing::TempDir work;
  for (const char* channels : {"1", "2"})
    ASSERT_TRUE(testing::run_tool({"sox", "-n", "-r", "48000", "-b", "24", "-c", channels,
                                   (work.path() / (std::string(channels) == "1" ? "mono.wav" : "stereo.wav")).string(),
                                   "synth", "1", "sine", "440"}));
  std::string text = "<REAPER_PROJECT 0.1 \"7.0/linux\" 1700000000\n  SAMPLERATE 48000 0 0\n";
  for (const Made& m : made) {
    std::string chain;
    if (!std::isnan(m.volume_db))
      chain = "    <FXCHAIN\n" +
              testing::js_section("utility/volume", compat::format_fixed(m.volume_db / 1.0034333188799374, 9) + " 150") +
              "    >\n";
    text += "  <TRACK\n    NAME \"" + m.name + "\"\n    VOLPAN " + compat::format_fixed(std::pow(10, m.fader_db / 20), 9) +
            " 0 -1 -1 1\n" + chain + "    <ITEM\n      POSITION 0\n      LENGTH 1\n      <SOURCE WAVE\n        FILE \"" +
            (m.stereo ? "stereo.wav" : "mono.wav") + "\"\n      >\n    >\n  >\n";
  }
  testing::write_file(work.path() / "Trims.rpp", text + ">\n");
  const testing::ConvertedRun start = testing::convert_kept(work.path() / "Trims.rpp", work.path() / "Trims");
  ASSERT_EQ(start.outcome.code, 0) << start.outcome.out << start.outcome.err;
  std::string session = (work.path() / "Trims" / "Trims.ptx").string();
  for (int cycle = 0; cycle <= 4; ++cycle) {
    SCOPED_TRACE("cycle " + std::to_string(cycle));
    if (cycle > 0) {
      RevOptions back;
      back.input = session;
      back.output = (work.path() / ("cycle" + std::to_string(cycle) + ".rpp")).string();
      ASSERT_EQ(run(back).result, 0);
      const std::map<std::string, std::vector<double>> gains = volume_gains_of(testing::read_file(back.output));
      for (const Made& m : made) {
        if (!m.stereo) continue;
        SCOPED_TRACE(m.name);
        ASSERT_EQ(gains.count(m.name), 1u);
        ASSERT_EQ(gains.at(m.name).size(), 1u);
        EXPECT_NEAR(gains.at(m.name)[0], m.trim_db, 0.01);
      }
      const fs::path folder = work.path() / ("S" + std::to_string(cycle));
      const testing::ConvertedRun forward = testing::convert_kept(back.output, folder);
      ASSERT_EQ(forward.outcome.code, 0) << forward.outcome.out << forward.outcome.err;
      session = (folder / (folder.filename().string() + ".ptx")).string();
    }
    const std::map<std::string, TrackEqs> now = eqs_of(testing::read_file(session), 48000);
    for (const Made& m : made) {
      SCOPED_TRACE(m.name);
      ASSERT_EQ(now.count(m.name), 1u);
      EXPECT_EQ(now.at(m.name).inserts, 1u);
    }
  }
}

}  // namespace
}  // namespace korrin
