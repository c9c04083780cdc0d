// Avid's stock inserts through the dispatch, read back as faltrix reads a REAPER project: the
// real sessions' EQ3 inserts, faltrix's own ReaEQ and ReaComp carried to Pro Tools and back, the
// EQ3 conversions' entries and FXIDs, the finishing of the text (bypass, offline, pin flag), the
// key pair, the Channel Strip's chunk, the run's counters, and values that are not numbers.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "base/ptx_revutil_text.h"
#include "convert/ptx_revconv_state.h"
#include "decode/ptx_ptxread_inserts.h"
#include "plugins/ptx_reacomp_layout.h"
#include "revfx_capture.h"
#include "revfx_readback.h"
#include "support/cli_run.h"
#include "support/plain_sessions.h"
#include "support/plug_sections.h"
#include "support/reaeq_state.h"
#include "support/session_builder.h"
#include "support/support.h"
#include "write/ptx_revfx_entry.h"
#include "write/ptx_revfx_stock.h"
#include "write/ptx_revfx_stock_fit.h"

namespace korrin {
namespace {

using testing::ReadEntry;
using testing::read_entries;
using testing::SavedBand;

// A fresh conversion state (counters, fits, key table) at the rate, the console kept.
class Dispatch : public ::testing::Test {
 protected:
  void SetUp() override {
    revconv::reset_state();
    revconv::state().session_rate_hz = 48000;
  }
  void TearDown() override { revconv::reset_state(); }
  testing::RevfxScope scope;
};

PluginInsert made(const char* signature, std::vector<float> values, std::uint64_t offset = 0x12345) {
  PluginInsert in;
  in.signature = signature;
  in.values = std::move(values);
  in.block_offset = offset;
  return in;
}

std::uint32_t base_of(std::uint64_t offset) { return static_cast<std::uint32_t>(offset & 0xFFFFFF) ^ 0x53540000u; }

std::string guid(std::uint32_t n) { return revutil::guid_text(n); }

// EQ3 7-Band values: every section in, bands at 0 dB, filters at 12 dB/oct.
std::vector<float> seven_band() {
  std::vector<float> v(38, 0.0f);
  for (int in : {6, 10, 15, 19, 23, 27, 33}) v[static_cast<std::size_t>(in)] = 1;
  v[5] = v[32] = 1;  // pass filters, not notches
  v[8] = v[35] = 1;  // 12 dB/oct
  v[9] = 50, v[36] = 15000;
  v[12] = 100, v[17] = 300, v[21] = 1000, v[25] = 3000, v[29] = 8000;
  for (int q : {13, 18, 22, 26, 30}) v[static_cast<std::size_t>(q)] = 1;
  return v;
}

// EQ3 1-Band values: 0 gain, freq, Q, slope, type, output gain, polarity (index 0 unused).
std::vector<float> one_band(float gain, float frequency, float q, float slope, float type, float out = 0,
                            float polarity = 0) {
  return {0, gain, frequency, q, slope, type, out, polarity};
}

// ---- the real sessions ----

TEST_F(Dispatch, RealSessionsEq3Inserts) {
  if (testing::fixtures_dir().empty()) GTEST_SKIP() << "no fixtures";
  struct Case {
    const char* key;
    std::uint64_t offset;
    double rate;
    const char* display;
    const char* fxid;  // empty: the text of the base
  } cases[] = {
      {"FM", 0x86B16, 48000, "EQ3 7-Band (ReaEQ)", "{8574E9EF-3354-5419-F7A3-07F509205CFB}"},
      {"FM", 0x8753A, 48000, "EQ3 7-Band (ReaEQ)", ""},
      {"GAM", 0x21F81, 44100, "EQ3 1-Band (ReaEQ)", "{545E3AEA-3918-06C6-B100-312E68464172}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.offset);
    revconv::reset_state();
    revconv::state().session_rate_hz = c.rate;
    const std::string plain = testing::plain_fixture(c.key);
    std::vector<PluginInsert> inserts;
    ptxread::read_plugin_states(testing::data_of(plain), plain.size(), inserts);
    const PluginInsert* in = nullptr;
    for (const PluginInsert& i : inserts) {
      if (i.block_offset == c.offset) in = &i;
    }
    ASSERT_NE(in, nullptr);
    const std::string text = revfx::stock_to_reaper(*in, testing::data_of(plain), plain.size(), false);
    const std::vector<ReadEntry> entries = read_entries(text);
    ASSERT_EQ(entries.size(), 1u) << text;  // no polarity entry, no first-order part
    const ReadEntry& eq = entries[0];
    EXPECT_EQ(eq.kind, "VST");
    EXPECT_EQ(eq.args.at(0), "VST: ReaEQ (Cockos)");
    EXPECT_EQ(eq.args.at(3), c.display);
    EXPECT_EQ(eq.line("PRESETNAME"), std::string(c.display).substr(0, 10));
    EXPECT_EQ(eq.line("FXID"), *c.fxid ? std::string(c.fxid) : guid(base_of(c.offset)));
    EXPECT_EQ(eq.line("BYPASS"), "0 0 0");
    EXPECT_FALSE(testing::faltrix_eq3(text, c.rate).refused) << testing::faltrix_eq3(text, c.rate).refusal;
    const std::vector<SavedBand> bands = eq.bands();
    const RevCounts& counts = revconv::state().counts;
    EXPECT_EQ(counts.eq3_bands, 0u) << "nothing needed fitting";
    EXPECT_EQ(revconv::state().notes.standin_kinds.at(std::string(c.display).substr(0, 10)), 1u);
    if (c.key == std::string("GAM")) {
      ASSERT_EQ(bands.size(), 1u);
      EXPECT_EQ(bands[0].type, 3u);
      EXPECT_EQ(bands[0].enabled, 1u);
      EXPECT_NEAR(bands[0].frequency, 388.705, 5e-4);
      EXPECT_NEAR(bands[0].width, 1.89900, 5e-6);
      ASSERT_EQ(revfx::eq_fit_cache().size(), 1u);
      const revfx::EqFit& fit = revfx::eq_fit_cache().begin()->second;
      EXPECT_FALSE(fit.fitted);
      EXPECT_NEAR(fit.worst_db, 0.038, 5e-4);
      continue;
    }
    // HPF and LPF (out, 6 dB/oct) give no band; LF to HMF at 0 dB; the HF shelf split.
    ASSERT_EQ(bands.size(), 7u);
    const std::uint32_t types[7] = {0, 8, 8, 8, 1, 8, 8};
    for (std::size_t i = 0; i < 7; ++i) {
      EXPECT_EQ(bands[i].type, types[i]) << i;
      EXPECT_EQ(bands[i].enabled, 1u) << i;
      if (i < 4) {
        EXPECT_NEAR(bands[i].gain_db, 0, 1e-9) << i;
      }
    }
    EXPECT_NEAR(bands[4].frequency, 1800, 1e-3);
    EXPECT_NEAR(bands[4].gain_db, 5.4514, 1e-4);
    EXPECT_NEAR(bands[4].width, revfx::shelf_q(5.45143, 0.77839), 1e-4);
    EXPECT_NEAR(bands[5].frequency, 1538.61, 0.01);
    EXPECT_NEAR(bands[5].gain_db, -2.176, 1e-3);
    EXPECT_NEAR(bands[6].frequency, 2105.79, 0.01);
    EXPECT_NEAR(bands[6].gain_db, 2.176, 1e-3);
    bool shelf_seen = false;
    for (const auto& [key, fit] : revfx::eq_fit_cache()) {
      if (fit.kind != 1 || fit.frequency != 1800) continue;
      shelf_seen = true;
      EXPECT_FALSE(fit.fitted);
      EXPECT_NEAR(fit.worst_db, 0.025, 5e-4);
      ASSERT_EQ(fit.bands.size(), 3u);
      EXPECT_NEAR(fit.bands[0].q, 0.77839, 1e-5);
    }
    EXPECT_TRUE(shelf_seen);
  }
}

// ---- faltrix's ReaEQ and ReaComp through Pro Tools and back ----

// The inserts of the session faltrix makes of one track with this chain.
std::vector<PluginInsert> faltrix_inserts(const std::string& chain, std::string& plain) {
  testing::TempDir dir;
  const auto project = dir.path() / "p.rpp";
  testing::write_file(project, "<REAPER_PROJECT 0.1 \"7.0/linux\" 1700000000\n  SAMPLERATE 48000 0 0\n"
                               "  <TRACK\n    NAME Eq\n    <FXCHAIN\n" + chain + "    >\n  >\n>\n");
  const testing::ConvertedRun run = testing::convert_kept(project, dir.path() / "out" / "S");
  EXPECT_EQ(run.outcome.code, 0) << run.outcome.out;
  plain = testing::plain_bytes(run.session);
  std::vector<PluginInsert> inserts;
  ptxread::read_plugin_states(testing::data_of(plain), plain.size(), inserts);
  return inserts;
}

// The plain session with the Complete Controls entries of the first state of these codes laid
// out in the order of `names` (each name 8 bytes, an "l_" value 4 bytes, a "d_" value 8),
// every entry of the state's kept as it was; a name given as "from>to" is renamed.
std::string reordered(std::string plain, const std::string& codes, const std::vector<std::string>& names) {
  const std::size_t at = plain.find(codes + "elck");
  EXPECT_NE(at, std::string::npos);
  if (at == std::string::npos) return plain;
  const std::size_t first = at - 16 + 68;
  const std::uint32_t length = compat::struct_unpack_u32_le(plain, at - 16 + 4);
  const std::size_t end = at - 16 + 12 + length - 4;
  std::map<std::string, std::string> entries;
  for (std::size_t t = first; t < end;) {
    const std::size_t size = 8 + (plain[t] == 'l' ? 4 : 8);
    entries[plain.substr(t, 6)] = plain.substr(t, size);
    t += size;
  }
  std::string body;
  for (const std::string& n : names) {
    const std::size_t arrow = n.find('>');
    std::string entry = entries.at(n.substr(0, arrow));
    if (arrow != std::string::npos) entry.replace(0, 6, n.substr(arrow + 1));
    body += entry;
  }
  EXPECT_EQ(body.size(), end - first);
  plain.replace(first, body.size(), body);
  return plain;
}

TEST_F(Dispatch, ReaEqThroughFaltrixAndBack) {
  const std::string eq = testing::vst_section("VST: ReaEQ (Cockos)", "1919247729<5653545265657172656165712e646c6c>",
                                              testing::reaeq_data({{8, true, 1000, std::pow(10.0, 6 / 20.0), 1.0}}));
  std::string plain;
  const std::vector<PluginInsert> inserts = faltrix_inserts(eq, plain);
  ASSERT_EQ(inserts.size(), 1u);
  const std::string sig = inserts[0].signature;
  ASSERT_TRUE(sig == "Digi1be3" || sig == "Digi47e3") << sig;
  ASSERT_EQ(sig, "Digi1be3") << "one band in use: faltrix writes EQ3 1-Band";
  ASSERT_EQ(inserts[0].values.size(), 8u);
  const std::string text = revfx::stock_to_reaper(inserts[0], testing::data_of(plain), plain.size(), false);
  const std::vector<ReadEntry> entries = read_entries(text);
  ASSERT_EQ(entries.size(), 1u) << text;
  int bells = 0;
  for (const SavedBand& b : entries[0].bands()) {
    if (b.enabled != 0 && std::fabs(b.gain_db) > 0.1) {
      ++bells;
      EXPECT_EQ(b.type, 8u);
      EXPECT_NEAR(b.frequency, 1000, 10);
      EXPECT_NEAR(b.gain_db, 6, 0.1);
    } else {
      // every other section off, or a band at 0 dB
      EXPECT_TRUE(b.enabled == 0 || b.type == 0 || b.type == 1 || b.type == 8) << b.type;
    }
  }
  EXPECT_EQ(bells, 1);
  EXPECT_NEAR(entries[0].output_db(), 0, 1e-9);
}

TEST_F(Dispatch, ReaCompThroughFaltrixAndBack) {
  namespace comp = reacomp_layout::comp;
  // Threshold -20 dB, ratio 4, attack 10 ms, release 200 ms, knee 6 dB: each comes back within
  // 1e-6 relative.
  const std::map<std::size_t, float> sent = {{comp::kThreshold, 0.1f},         {comp::kRatio, 3.0f / 99},
                                             {comp::kAttack, 10.0f / 500},      {comp::kRelease, 200.0f / 5000},
                                             {comp::kKnee, 6.0f / 24}};
  std::map<std::size_t, float> state = {{reacomp_layout::offset_of(comp::kDetectorLowPass), 1.0f},
                                        {reacomp_layout::offset_of(comp::kWet), 1.0f}};
  for (const auto& [index, value] : sent) state[reacomp_layout::offset_of(index)] = value;
  const std::string rc = testing::vst_section("VST: ReaComp (Cockos)", "1919247213<5653547265636D726561636F6D700000>",
                                              testing::dyn_state(state));
  std::string plain;
  const std::vector<PluginInsert> inserts = faltrix_inserts(rc, plain);
  ASSERT_EQ(inserts.size(), 1u);
  ASSERT_EQ(inserts[0].signature, "Digidn3c");
  ASSERT_EQ(inserts[0].values.size(), 14u);
  // The state in Pro Tools' order read by position, and the state in another order (the one
  // faltrix once wrote, the polarity last) read by its names, give the same ReaComp; a state
  // that does not name every control is read by position.
  const std::vector<std::string> other = {"d_sldC", "d_sld2", "d_sld1", "d_sld3", "d_sldG", "d_sldD", "d_HiFF",
                                          "l_HiRG", "l_HiFE", "d_LoFF", "l_LoRG", "l_LoFE", "l_sldE", "l_Phse"};
  const std::string shuffled = reordered(plain, "Digidn3cCMRT", other);
  std::vector<std::string> renamed = other;
  renamed[0] = "d_sldC>d_sldX";
  const std::string unnamed = reordered(plain, "Digidn3cCMRT", renamed);
  for (const std::string* bytes : std::vector<const std::string*>{&plain, &shuffled, &unnamed}) {
    std::vector<PluginInsert> read;
    ptxread::read_plugin_states(testing::data_of(*bytes), bytes->size(), read);
    ASSERT_EQ(read.size(), 1u);
    ASSERT_EQ(read[0].values.size(), 14u);
    const std::vector<float> values = revfx::stock_control_values(read[0], testing::data_of(*bytes), bytes->size());
    if (bytes == &unnamed) {
      EXPECT_EQ(values, read[0].values) << "by position";
      continue;
    }
    if (bytes == &shuffled) {
      EXPECT_NE(values, read[0].values);
    }
    const std::string text = revfx::stock_to_reaper(read[0], testing::data_of(*bytes), bytes->size(), false);
    const std::vector<ReadEntry> entries = read_entries(text);
    ASSERT_EQ(entries.size(), 1u) << text;
    EXPECT_EQ(entries[0].args.at(0), "VST: ReaComp (Cockos)");
    const auto back = entries[0].floats();
    for (const auto& [index, value] : sent) EXPECT_NEAR(back[index], value, 1e-6 * value) << "float " << index;
  }
}

// ---- the EQ3 conversions ----

TEST_F(Dispatch, Eq3EntriesAndTheirFxids) {
  const std::uint32_t base = base_of(0x12345);
  std::vector<float> lp6 = seven_band();
  lp6[35] = 0;  // the low-pass at 6 dB/oct, low enough for a first-order part (7780 Hz)
  lp6[36] = 5000;
  std::vector<float> lp6_polarity = lp6;
  lp6_polarity[4] = 1;
  std::vector<float> all_out = seven_band();
  for (int in : {6, 10, 15, 19, 23, 27, 33}) all_out[static_cast<std::size_t>(in)] = 0;
  all_out[35] = 0;  // an odd order switched out writes no first-order part
  struct Want {
    const char* kind;
    const char* name;    // the entry's display name
    const char* preset;
    std::uint32_t fxid;  // from the base
  };
  struct Case {
    const char* what;
    const char* signature;
    std::vector<float> values;
    std::vector<Want> entries;
  } cases[] = {
      {"1-Band polarity and a 6 dB/oct low-pass", "Digi1be3", one_band(0, 2000, 1, 0, 5, 0, 1),
       {{"JS", "EQ3 1-Band polarity (Channel Polarity Control)", "EQ3 polarity", 0},
        {"VST", "EQ3 1-Band (ReaEQ)", "EQ3 1-Band", 1},
        {"JS", "EQ3 1-Band low-pass 6 dB/oct (Simple 1-Pole Filter)", "EQ3 low-pass, first-order part", 902}}},
      {"1-Band 18 dB/oct high-pass", "Digi1be3", one_band(0, 100, 1, 2, 0),
       {{"VST", "EQ3 1-Band (ReaEQ)", "EQ3 1-Band", 0},
        {"JS", "EQ3 1-Band high-pass 6 of 18 dB/oct (Simple 1-Pole Filter)", "EQ3 high-pass, first-order part", 901}}},
      {"1-Band notch", "Digi1be3", one_band(6, 1000, 2, 0, 2), {{"VST", "EQ3 1-Band (ReaEQ)", "EQ3 1-Band", 0}}},
      {"7-Band, 6 dB/oct low-pass", "Digi47e3", lp6,
       {{"VST", "EQ3 7-Band (ReaEQ)", "EQ3 7-Band", 0},
        {"JS", "EQ3 7-Band low-pass 6 dB/oct (Simple 1-Pole Filter)", "EQ3 low-pass, first-order part", 906}}},
      {"7-Band with polarity", "Digi47e3", lp6_polarity,
       {{"JS", "EQ3 7-Band polarity (Channel Polarity Control)", "EQ3 input polarity", 0},
        {"VST", "EQ3 7-Band (ReaEQ)", "EQ3 7-Band", 1},
        {"JS", "EQ3 7-Band low-pass 6 dB/oct (Simple 1-Pole Filter)", "EQ3 low-pass, first-order part", 907}}},
      {"7-Band all out", "Digi47e3", all_out, {{"VST", "EQ3 7-Band (ReaEQ)", "EQ3 7-Band", 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string text = revfx::stock_to_reaper(made(c.signature, c.values), nullptr, 0, false);
    const std::vector<ReadEntry> entries = read_entries(text);
    ASSERT_EQ(entries.size(), c.entries.size()) << text;
    for (std::size_t i = 0; i < entries.size(); ++i) {
      const Want& w = c.entries[i];
      EXPECT_EQ(entries[i].kind, w.kind) << i;
      EXPECT_EQ(entries[i].args.at(entries[i].kind == "JS" ? 1 : 3), w.name) << i;
      EXPECT_EQ(entries[i].line("PRESETNAME"), w.preset) << i;
      EXPECT_EQ(entries[i].line("FXID"), guid(base + w.fxid)) << i;
      EXPECT_EQ(entries[i].line("BYPASS"), "0 0 0") << i;
    }
  }
}

TEST_F(Dispatch, Eq3Bands) {
  // The notch: one band of type 6, gain 0, its width from the Q scaled by 1.5538.
  std::vector<SavedBand> bands = read_entries(revfx::stock_to_reaper(made("Digi1be3", one_band(6, 1000, 2, 0, 2, -3)),
                                                                     nullptr, 0, false))[0].bands();
  ASSERT_EQ(bands.size(), 1u);
  EXPECT_EQ(bands[0].type, 6u);
  EXPECT_NEAR(bands[0].gain_db, 0, 1e-12);
  EXPECT_DOUBLE_EQ(bands[0].width, revfx::q_to_bandwidth(1000, 2 * 1.5538, 48000));
  // A peak at 0 dB: one band, not fitted, not counted.
  bands = read_entries(revfx::stock_to_reaper(made("Digi1be3", one_band(0, 15000, 1, 0, 3)), nullptr, 0, false))[0]
              .bands();
  ASSERT_EQ(bands.size(), 1u);
  EXPECT_EQ(bands[0].type, 8u);
  EXPECT_EQ(revconv::state().counts.eq3_bands, 0u);
  // Every section out: all sections' bands, each switched off (the filters at 12 dB/oct).
  std::vector<float> out = seven_band();
  for (int in : {6, 10, 15, 19, 23, 27, 33}) out[static_cast<std::size_t>(in)] = 0;
  const ReadEntry eq = read_entries(revfx::stock_to_reaper(made("Digi47e3", out), nullptr, 0, false))[0];
  bands = eq.bands();
  ASSERT_EQ(bands.size(), 7u);
  for (const SavedBand& b : bands) EXPECT_EQ(b.enabled, 0u);
  EXPECT_EQ(bands.front().type, 4u);
  EXPECT_EQ(bands.back().type, 3u);
  // A 6 dB/oct low-pass whose first-order part would lie past 20 kHz has a free shelf instead,
  // which a switched-off section leaves out (as it leaves out the first-order part).
  std::vector<float> lp = seven_band();
  lp[35] = 0;
  for (const float in : {1.0f, 0.0f}) {
    lp[33] = in;
    bands = read_entries(revfx::stock_to_reaper(made("Digi47e3", lp), nullptr, 0, false))[0].bands();
    ASSERT_EQ(bands.size(), in != 0 ? 7u : 6u);
    if (in != 0) {
      EXPECT_EQ(bands.back().type, 1u);
      EXPECT_EQ(bands.back().enabled, 1u);
    }
  }
  // The output gain is the two gains' sum; ranges hold the frequencies (HMF down to 1 Hz).
  std::vector<float> v = seven_band();
  v[2] = 2, v[3] = -5;
  v[9] = 5, v[25] = 1, v[29] = 30000, v[36] = 50;
  const ReadEntry held = read_entries(revfx::stock_to_reaper(made("Digi47e3", v), nullptr, 0, false))[0];
  EXPECT_NEAR(held.output_db(), -3, 1e-9);
  bands = held.bands();
  ASSERT_EQ(bands.size(), 7u);
  EXPECT_EQ(bands[0].frequency, 20);
  EXPECT_EQ(bands[4].frequency, 1);
  EXPECT_EQ(bands[5].frequency, 20000);
  EXPECT_EQ(bands[6].frequency, 120);
}

// A high peak needs fitting: counted with its extra bands and worst deviation, and a second
// insert of the same band reads the fit from the run's cache.
TEST_F(Dispatch, FittedBandsAreCounted) {
  const std::vector<float> high_peak = one_band(9, 12000, 1, 0, 3);
  const std::string first = revfx::stock_to_reaper(made("Digi1be3", high_peak, 0x100), nullptr, 0, false);
  const RevCounts& c = revconv::state().counts;
  EXPECT_EQ(c.eq3_bands, 1u);
  EXPECT_GT(c.eq3_worst_db, 0.0);
  EXPECT_LE(c.eq3_worst_db, 0.5);
  const std::size_t cached = revfx::eq_fit_cache().size();
  const std::string second = revfx::stock_to_reaper(made("Digi1be3", high_peak, 0x200), nullptr, 0, false);
  EXPECT_EQ(revfx::eq_fit_cache().size(), cached);
  EXPECT_EQ(c.eq3_bands, 2u);
  EXPECT_EQ(read_entries(first)[0].bands().size(), read_entries(second)[0].bands().size());
  EXPECT_EQ(c.eq3_extra_bands, 2 * (read_entries(first)[0].bands().size() - 1));
  EXPECT_EQ(c.standin_plugins, 2u);
  EXPECT_EQ(revconv::state().notes.standin_kinds.at("EQ3 1-Band"), 2u);
  // Odd orders count their first-order parts.
  revfx::stock_to_reaper(made("Digi1be3", one_band(0, 100, 1, 2, 0)), nullptr, 0, false);
  EXPECT_EQ(c.eq3_one_pole, 1u);
}

// ---- the finishing of the text ----

TEST_F(Dispatch, BypassOfflineAndPinFlag) {
  // Dyn3 with polarity and a gain past ReaComp's makeup: three entries.
  std::vector<float> dyn(14, 0.0f);
  dyn[1] = 4, dyn[4] = 12, dyn[5] = -20, dyn[6] = 1;
  struct Case {
    bool bypassed, inactive;
    int fx_mode;
    bool pin;
    const char* bypass;
  } cases[] = {
      {false, false, 0, false, "0 0 0"}, {true, false, 0, false, "1 0 0"}, {true, false, 1, false, "1 1 0"},
      {false, true, 0, false, "1 1 0"},  {true, true, 0, true, "1 1 0"},   {false, false, 0, true, "0 0 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.bypass) + (c.pin ? " pin" : ""));
    revconv::state().fx_mode = c.fx_mode;
    PluginInsert in = made("Digidn3c", dyn);
    in.bypassed = c.bypassed;
    in.inactive = c.inactive;
    const std::string text = revfx::stock_to_reaper(in, nullptr, 0, c.pin);
    const std::vector<ReadEntry> entries = read_entries(text);
    ASSERT_EQ(entries.size(), 3u) << text;
    for (std::size_t i = 0; i < 3; ++i) {
      EXPECT_EQ(entries[i].line("BYPASS"), c.bypass) << i;
      EXPECT_EQ(entries[i].line("PINFLAGS"), c.pin && i == 2 ? "1" : "-") << i;
    }
    if (c.pin) {
      EXPECT_NE(text.find("      PINFLAGS 1\n      WAK 0 0\n"), std::string::npos) << text;
    }
  }
  EXPECT_EQ(revconv::state().counts.standin_plugins, 6u);
  EXPECT_EQ(revconv::state().notes.standin_kinds.at("Dyn3 Compressor/Limiter"), 6u);
}

TEST(RevfxSlopeText, NamesTheSlope) {
  EXPECT_EQ(revfx::filter_slope_text("EQ3 7-Band", true, 3), "EQ3 7-Band high-pass 6 of 18 dB/oct (Simple 1-Pole Filter)");
  EXPECT_EQ(revfx::filter_slope_text("EQ3 1-Band", false, 1), "EQ3 1-Band low-pass 6 dB/oct (Simple 1-Pole Filter)");
}

// A keyed Dyn3 listens on its key pair; the entry texts' indent and key pair are set back.
TEST_F(Dispatch, KeyPairAndIndent) {
  std::vector<float> dyn(14, 0.0f);
  dyn[1] = 4, dyn[5] = -20, dyn[13] = 1;
  revconv::state().stock_keys.key_pairs[0x4000] = 1;
  const std::string keyed = revfx::stock_to_reaper(made("Digidn3c", dyn, 0x4000), nullptr, 0, false);
  EXPECT_EQ(revfx::entry_globals().key_pair, 0);
  EXPECT_EQ(revfx::entry_globals().entry_indent, "        ");
  const std::string plain = revfx::stock_to_reaper(made("Digidn3c", dyn, 0x5000), nullptr, 0, false);
  const ReadEntry k = read_entries(keyed)[0];
  const ReadEntry p = read_entries(plain)[0];
  EXPECT_EQ(k.floats()[reacomp_layout::comp::kDetectorInput], revfx::key_input_value());
  EXPECT_NE(k.body.at(0), p.body.at(0)) << "the key pair moves the side-chain pins";
  EXPECT_EQ(revconv::state().notes.standins_approx.count(
                "Dyn3 External Key on with no key input: Pro Tools hears silence there, so the compressor never "
                "acts (its gain still applies); REAPER's does the same, keyed from the track's empty channels 3/4"),
            1u)
      << "only the unkeyed one";
  // The pins: channels 5 and 6 (bits 4 and 5) for the pair 1, 3 and 4 for none.
  const std::string header = compat::base64_decode(k.body.at(0).at(0));
  EXPECT_EQ(compat::struct_unpack_u64_le(header, 12 + 16), 1ull << 4);
  EXPECT_EQ(compat::struct_unpack_u64_le(header, 12 + 24), 1ull << 5);
  const std::string unkeyed = compat::base64_decode(p.body.at(0).at(0));
  EXPECT_EQ(compat::struct_unpack_u64_le(unkeyed, 12 + 16), 1ull << 2);
}

// ---- the Channel Strip ----

std::string be32(std::uint32_t v) {
  return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}
std::string be64(double d) {
  const auto v = std::bit_cast<std::uint64_t>(d);
  return be32(static_cast<std::uint32_t>(v >> 32)) + be32(static_cast<std::uint32_t>(v));
}

// A plain session of one Channel Strip insert whose settings chunk holds the named values.
std::string strip_session(const std::vector<std::pair<std::string, double>>& values) {
  std::string items(4, '\0');
  for (const auto& [name, value] : values) {
    std::string rec = "d_" + name + '\0';
    rec.resize((rec.size() + 3) / 4 * 4, '\0');
    items += rec + be64(value);
  }
  const std::string chain = be32(static_cast<std::uint32_t>(56 + items.size())) + std::string(4, '\0') + "AVIDChSt" +
                            std::string(4, '\0') + "elck" + std::string(32, '\0') + items;
  return testing::plain_session({testing::block(0x1038, {std::string(1, '\x01'), std::string(3, '\0'),
                                                         testing::le32(static_cast<std::uint32_t>(chain.size())), chain,
                                                         std::string(4, '\0')})});
}

TEST_F(Dispatch, ChannelStripFromItsChunk) {
  const std::string plain = strip_session({{"Cmp Ratio", 4}, {"Cmp Threshold", -20}, {"EQ Low Gain", 3},
                                           {"Filter 2 Type", 1}, {"Sc Source", 0}, {"Input Trim", std::nan("")}});
  std::vector<PluginInsert> inserts;
  ptxread::read_plugin_states(testing::data_of(plain), plain.size(), inserts);
  ASSERT_EQ(inserts.size(), 1u);
  ASSERT_EQ(inserts[0].signature, "AVIDChSt");
  const std::string text = revfx::stock_to_reaper(inserts[0], testing::data_of(plain), plain.size(), false);
  const std::vector<ReadEntry> entries = read_entries(text);
  // EQ, filters and compressor; the input trim that is not a number is absent.
  ASSERT_EQ(entries.size(), 3u) << text;
  EXPECT_EQ(entries[0].args.at(3), "Channel Strip EQ (ReaEQ)");
  EXPECT_EQ(entries[1].args.at(3), "Channel Strip Filters (ReaEQ)");
  EXPECT_EQ(entries[2].args.at(3), "Channel Strip Comp/Lim (ReaComp)");
  EXPECT_EQ(entries[2].line("FXID"), guid(base_of(inserts[0].block_offset) + 2));
  EXPECT_EQ(revconv::state().notes.standin_kinds.at("Channel Strip"), 1u);
  // A chunk that does not read gives nothing, and nothing is counted.
  PluginInsert unread = inserts[0];
  EXPECT_EQ(revfx::stock_to_reaper(unread, testing::data_of(plain), 40, false), "");
  EXPECT_EQ(revfx::stock_to_reaper(unread, nullptr, 0, false), "");
  // Another plug-in's chunk is never taken for a Channel Strip's.
  unread.signature = "DigiTrim";
  EXPECT_EQ(revfx::stock_to_reaper(unread, testing::data_of(plain), plain.size(), false), "");
  EXPECT_EQ(revconv::state().counts.standin_plugins, 1u);
  EXPECT_EQ(revfx::entry_globals().entry_indent, "        ");
}

// ---- values that are not numbers, or far out of range ----

TEST_F(Dispatch, OddValuesAreHeldNotRefused) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  for (const float odd : {nan, inf, -inf, 1e29f, -1e29f, 0.0f}) {
    SCOPED_TRACE(odd);
    for (const char* sig : {"Digi1be3", "Digi47e3"}) {
      for (std::size_t k = 0; k < (sig[4] == '1' ? 8u : 38u); ++k) {
        std::vector<float> v = sig[4] == '1' ? one_band(3, 1000, 1, 1, 3) : seven_band();
        v[k] = odd;
        const std::string text = revfx::stock_to_reaper(made(sig, v), nullptr, 0, false);
        ASSERT_FALSE(text.empty()) << k;
        const std::vector<ReadEntry> entries = read_entries(text);
        EXPECT_FALSE(testing::writes_non_number(entries)) << k;
        for (const ReadEntry& e : entries) {
          if (e.args.at(0) != "VST: ReaEQ (Cockos)") continue;
          for (const SavedBand& b : e.bands()) {
            EXPECT_TRUE(std::isfinite(b.frequency) && std::isfinite(b.gain_db) && std::isfinite(b.width) &&
                        b.width > 0)
                << sig << " " << k;
          }
          EXPECT_TRUE(std::isfinite(e.output_db())) << k;
        }
      }
    }
  }
  // A band type of 1e29 is held to 5 (a low-pass) and a slope of 1e29 to 24 dB/oct.
  const std::vector<SavedBand> held =
      read_entries(revfx::stock_to_reaper(made("Digi1be3", one_band(0, 1000, 1, 1e29f, 1e29f)), nullptr, 0, false))[0]
          .bands();
  ASSERT_GE(held.size(), 2u);
  EXPECT_EQ(held[0].type, 3u);
  EXPECT_EQ(held[1].type, 3u) << "two sections: 24 dB/oct";
}

}  // namespace
}  // namespace korrin
