// REAPER's stock EQ, compressor and gate as faltrix writes them, read back from the session it
// wrote: each EQ3 7-Band, EQ3 1-Band, Dyn3 Compressor/Limiter and Expander/Gate holds its
// controls in Pro Tools' own order with every value as planned (the EQ3 bands a plan leaves
// unset switched out and at 0 dB); and the curve each written EQ3 plays (every band of every
// insert in series, played through EQ3's band models) lies within the distance its note states
// of REAPER's curve.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "plugins/ptx_addinsert.h"
#include "plugins/ptx_mm2plugs.h"
#include "plugins/ptx_reaeq_model.h"
#include "plugins/ptx_stockplug_dyn.h"
#include "plugins/ptx_stockplug_eq.h"
#include "project/ptx_rppflat.h"
#include "support/cli_run.h"
#include "support/media_tools.h"
#include "support/plug_sections.h"
#include "support/reaeq_state.h"
#include "support/support.h"

namespace korrin {
namespace {

namespace fs = std::filesystem;
using stockplug::ReaEqBand;

const char* const kEqId = "1919247729<5653545265657172656165712e646c6c>";
const char* const kDynId = "1919247213<5653547265636D726561636F6D700000>";

std::string eq_section(const std::vector<ReaEqBand>& bands, double global = 1.0) {
  return testing::vst_section("VST: ReaEQ (Cockos)", kEqId, testing::reaeq_data(bands, global));
}
std::string dyn_section(bool gate, const std::map<std::size_t, float>& floats) {
  return testing::vst_section(gate ? "VST: ReaGate (Cockos)" : "VST: ReaComp (Cockos)", kDynId,
                              testing::dyn_state(floats));
}

struct Track {
  std::string name;
  bool stereo = false;
  std::string chain;
};

std::string project_text(const std::vector<Track>& tracks) {
  std::string text = "<REAPER_PROJECT 0.1 \"7.0/linux\" 1700000000\n  SAMPLERATE 48000 0 0\n";
  for (const Track& t : tracks)
    text += "  <TRACK\n    NAME \"" + t.name + "\"\n    <FXCHAIN\n" + t.chain +
            "    >\n    <ITEM\n      POSITION 0\n      LENGTH 1\n      <SOURCE WAVE\n        FILE \"" +
            (t.stereo ? "stereo.wav" : "mono.wav") + "\"\n      >\n    >\n  >\n";
  return text + ">\n";
}

// The project converted by faltrix in a folder of its own, with a mono and a stereo tone.
testing::ConvertedRun convert(const testing::TempDir& work, const std::string& text) {
  for (const char* channels : {"1", "2"}) {
    const fs::path wav = work.path() / (std::string(channels) == "1" ? "mono.wav" : "stereo.wav");
    EXPECT_TRUE(testing::run_tool({"sox", "-n", "-r", "48000", "-b", "24", "-c", channels, wav.string(),
                                   "synth", "1", "sine", "440"}));
  }
  testing::write_file(work.path() / "p.rpp", text);
  testing::ConvertedRun run = testing::convert_kept(work.path() / "p.rpp", work.path() / "out" / "S");
  EXPECT_EQ(run.outcome.code, 0) << run.outcome.out << run.outcome.err;
  return run;
}

// Each plug-in of each track planned as the plug-ins element plans it, by track name.
std::map<std::string, std::vector<PlannedInsert>> plans_of(const std::string& text) {
  RppFlat flat;
  std::string error;
  EXPECT_TRUE(mmmidi::parse(text, flat, error)) << error;
  PlugLibrary lib;
  lib.project = std::make_shared<const RppFlat>(flat);
  lib.rate = 48000;
  std::map<std::string, std::vector<PlannedInsert>> out;
  for (const RppSection& track : flat.sections) {
    if (track.name != "TRACK") continue;
    std::string name;
    for (const auto& l : track.lines)
      if (l.size() > 1 && l[0] == "NAME") name = l[1];
    for (std::int64_t c : track.children) {
      if (flat.sections[static_cast<std::size_t>(c)].name != "FXCHAIN") continue;
      lib.read_chain(c);
      for (std::int64_t v : flat.sections[static_cast<std::size_t>(c)].children) {
        const std::string descriptor = flat.sections[static_cast<std::size_t>(v)].args.at(0);
        if (descriptor.find("ReaEQ") != std::string::npos)
          out[name].push_back(testing::with_both_plans(stockplug::eq3_insert(lib, v, descriptor)));
        else
          out[name].push_back(stockplug::dyn3_insert(lib, v, descriptor, descriptor.find("ReaGate") != std::string::npos));
      }
    }
  }
  return out;
}

// The controls of every insert read back from the session, by track, in insert order.
std::map<std::string, std::vector<addinsert::InsertReading>> written_inserts(const Bytes& session) {
  std::map<std::string, std::vector<addinsert::InsertReading>> out;
  for (addinsert::InsertReading& r : addinsert::read_insert_types(session)) {
    EXPECT_TRUE(r.state_read) << r.track_name;
    out[r.track_name].push_back(std::move(r));
  }
  return out;
}

double value_of(const addinsert::InsertReading::Control& c) {
  return c.integer ? static_cast<double>(c.int_value) : c.real;
}

std::map<std::string, double> by_name(const addinsert::InsertReading& r) {
  std::map<std::string, double> out;
  for (const auto& c : r.controls) out[c.name] = value_of(c);
  return out;
}

// Pro Tools' own control orders, as sessions it saved hold them; the Expander/Gate (no session
// here holds one) with the compressor's shared controls and its look-ahead after the polarity.
const std::vector<std::string> kSevenBand = {
    "l_hak3", "l_hak1", "d_inpt", "d_outp", "l_Phse", "l_hprg", "l_in 1", "d_hpfq", "l_hpfs", "d_frq1",
    "l_in 2", "d_gai2", "d_frq2", "d_bnd2", "l_lfrg", "l_in 3", "d_gai3", "d_frq3", "d_bnd3", "l_in 4",
    "d_gai4", "d_frq4", "d_bnd4", "l_in 5", "d_gai5", "d_frq5", "d_bnd5", "l_in 6", "d_gai6", "d_frq6",
    "d_bnd6", "l_hfrg", "l_lprg", "l_in 7", "d_lpfq", "l_lpfs", "d_frq7", "l_hak2"};
const std::vector<std::string> kOneBand = {"l_hak1", "d_gain", "d_ctrf", "d_bndw",
                                           "l_slop", "l_type", "d_trim", "l_Phse"};
const std::vector<std::string> kCompressor = {"d_sldG", "d_sld2", "d_sld1", "d_sld3", "d_sldD",
                                              "d_sldC", "l_Phse", "d_HiFF", "l_HiRG", "l_HiFE",
                                              "d_LoFF", "l_LoRG", "l_LoFE", "l_sldE"};
const std::vector<std::string> kGate = {"d_sldG", "d_sld2", "d_sld1", "d_sld3", "d_sldD",
                                        "d_sldC", "l_Phse", "l_LkAh", "d_HiFF", "l_HiRG",
                                        "l_HiFE", "d_LoFF", "l_LoRG", "l_LoFE", "l_sldE"};

TEST(mm2plugs_stock_written, stock_records_in_pro_tools_order_with_the_planned_values) {
  testing::TempDir work;
  const std::vector<Track> tracks = {
      {"One", false, eq_section({{8, true, 1000, 1.4125375446227544, 1}})},
      {"Seven", false,
       eq_section({{8, true, 300, 1.4125375446227544, 1}, {0, true, 100, 0.6309573444801932, 1},
                   {3, true, 12000, 1, 1}},
                  1.1220184543019633)},
      {"Wide", true, eq_section({{8, true, 2500, 0.5, 2}})},
      {"Comp", false, dyn_section(false, {{8, 0.1f}, {12, 0.0303f}, {16, 0.02f}, {20, 0.04f}, {32, 0.4f},
                                          {36, 0.005f}, {52, 1.4125376f}, {64, 0.25f}})},
      {"Gate", true, dyn_section(true, {{8, 0.025f}, {12, 0.004f}, {16, 0.06f}, {20, 0.01f}, {24, 0.05f},
                                        {28, 0.6f}, {44, 0.01f}, {48, 0.99f}})},
      {"CompWide", true, dyn_section(false, {{8, 0.3f}, {12, 0.01f}, {16, 0.001f}, {20, 0.3f}, {52, 1.0f}})},
      {"GateMono", false, dyn_section(true, {{8, 0.1f}, {12, 0.01f}, {16, 0.05f}, {32, 0.01f}, {48, 1.0f}})},
  };
  const std::string text = project_text(tracks);
  const testing::ConvertedRun run = convert(work, text);
  const auto plans = plans_of(text);
  const auto written = written_inserts(run.session);

  struct Case {
    const char* track;
    const char* type_name;
    const char* codes;
    const std::vector<std::string>* order;
  };
  const Case cases[] = {
      {"One", "EQ3 1-Band", "Digi1be31emr", &kOneBand},
      {"Seven", "EQ3 7-Band", "Digi47e37emr", &kSevenBand},
      {"Wide", "EQ3 7-Band", "Digi47e37esr", &kSevenBand},
      {"Comp", "Dyn3 Compressor/Limiter", "Digidn3cCMRT", &kCompressor},
      {"Gate", "Dyn3 Expander/Gate", "Digidn3eESRT", &kGate},
      {"CompWide", "Dyn3 Compressor/Limiter", "Digidn3cCSRT", &kCompressor},
      {"GateMono", "Dyn3 Expander/Gate", "Digidn3eEMRT", &kGate},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.track);
    ASSERT_EQ(written.count(c.track), 1u);
    const std::vector<addinsert::InsertReading>& inserts = written.at(c.track);
    ASSERT_EQ(inserts.size(), 1u);
    const addinsert::InsertReading& r = inserts[0];
    EXPECT_EQ(r.type_name, c.type_name);
    EXPECT_EQ(r.type_codes, c.codes);
    std::vector<std::string> names;
    for (const auto& control : r.controls) names.push_back(control.name);
    EXPECT_EQ(names, *c.order);

    const PlannedInsert& plan = plans.at(c.track).at(0);
    ASSERT_FALSE(plan.refused) << plan.refusal;
    const bool one_band = std::string(c.type_name) == "EQ3 1-Band";
    const PlugDict& planned = one_band ? plan.eq3_values.at(0) : plan.value_lists.at(0);
    const std::map<std::string, double> values = by_name(r);
    for (const PlugDict::Entry& e : planned.entries()) {
      if (e.key == "__plug") continue;
      ASSERT_EQ(values.count(e.key), 1u) << e.key;
      const double want = e.value.kind == PlugValue::kFloat ? e.value.real : static_cast<double>(e.value.integer);
      EXPECT_EQ(values.at(e.key), want) << e.key;
    }
    if (std::string(c.type_name) != "EQ3 7-Band") continue;
    // The bands the plan leaves unset are switched out and at 0 dB, and so are the gains.
    for (int n = 1; n <= 7; ++n) {
      const std::string in = "l_in " + std::to_string(n);
      if (planned.contains(in)) continue;
      EXPECT_EQ(values.at(in), 0) << in;
      if (n >= 2 && n <= 6) {
        EXPECT_EQ(values.at("d_gai" + std::to_string(n)), 0) << n;
      }
    }
    EXPECT_EQ(values.at("d_inpt"), 0);
    if (!planned.contains("d_outp")) {
      EXPECT_EQ(values.at("d_outp"), 0);
    }
    EXPECT_EQ(values.at("l_Phse"), 0);
  }
  // The plans exercised what they should: a global gain on "Seven", its three bands in LF, LMF
  // and LPF.
  const PlugDict& seven = plans.at("Seven").at(0).value_lists.at(0);
  for (const char* key : {"d_outp", "l_in 2", "l_in 3", "l_in 7"}) EXPECT_TRUE(seven.contains(key)) << key;
}

// ---------------------------------------------------------------------------------------------
// The curve a written EQ3 plays.

// One EQ3 7-Band's (or 1-Band's) level in dB at f from its controls as read back: every
// section by its switch, shape and range controls, with its input and output gain.
double played_db(const std::map<std::string, double>& v, bool one_band, double f) {
  const auto at = [&](const std::string& k) { return v.at(k); };
  const auto on = [&](const std::string& k) { return v.at(k) >= 0.5; };
  const double rate = 48000;
  if (one_band) {
    static const int kShapes[] = {reaeq::kHp, reaeq::kLShelf, reaeq::kEq3Notch, reaeq::kBell, reaeq::kHShelf, reaeq::kLp};
    const int type = static_cast<int>(at("l_type"));
    int shape = kShapes[type];
    if (!on("l_slop") && shape == reaeq::kHp) shape = reaeq::kHp6;
    if (!on("l_slop") && shape == reaeq::kLp) shape = reaeq::kLp6;
    return at("d_trim") + reaeq::band_db(shape, at("d_ctrf"), at("d_gain"), at("d_bndw"), f, rate);
  }
  double db = at("d_inpt") + at("d_outp");
  if (on("l_in 1")) {
    const int shape = !on("l_hprg") ? reaeq::kEq3Notch : on("l_hpfs") ? reaeq::kHp : reaeq::kHp6;
    db += reaeq::band_db(shape, at("d_frq1"), 0, at("d_hpfq"), f, rate);
  }
  for (int n = 2; n <= 6; ++n) {
    const std::string k = std::to_string(n);
    if (!on("l_in " + k)) continue;
    int shape = reaeq::kBell;
    if (n == 2 && on("l_lfrg")) shape = reaeq::kLShelf;
    if (n == 6 && on("l_hfrg")) shape = reaeq::kHShelf;
    db += reaeq::band_db(shape, at("d_frq" + k), at("d_gai" + k), at("d_bnd" + k), f, rate);
  }
  if (on("l_in 7")) {
    const int shape = !on("l_lprg") ? reaeq::kEq3Notch : on("l_lpfs") ? reaeq::kLp : reaeq::kLp6;
    db += reaeq::band_db(shape, at("d_frq7"), 0, at("d_lpfq"), f, rate);
  }
  return db;
}

// REAPER's level in dB at f of the bands (gains as levels) and global level.
double reaper_db(const std::vector<ReaEqBand>& bands, double global, double f) {
  double db = 20 * std::log10(global);
  for (const ReaEqBand& b : bands) {
    if (!b.enabled) continue;
    const reaeq::Biquad s = reaeq::band_biquad(b.type, b.frequency, 20 * std::log10(b.gain), b.width, 48000);
    db += reaeq::biquad_magnitude(s, f, 48000);
  }
  return db;
}

// The number after "20 Hz to 20 kHz: " in the EQ's note, -1 when there is no such note.
double stated_distance(const std::vector<std::string>& notes, const std::string& track) {
  const std::string mark = "the furthest any band is from it, 20 Hz to 20 kHz: ";
  for (const std::string& n : notes) {
    if (n.find("'" + track + "'") == std::string::npos && n.find("\"" + track + "\"") == std::string::npos) continue;
    const std::size_t at = n.find(mark);
    if (at != std::string::npos) return std::stod(n.substr(at + mark.size()));
  }
  return -1;
}

TEST(mm2plugs_stock_written, every_written_eq3_plays_within_the_distance_its_note_states) {
  const double inf = 1e-6;  // ReaEQ's -inf
  const auto db = [](double x) { return std::pow(10.0, x / 20); };
  struct Case {
    const char* track;
    bool stereo;
    std::vector<ReaEqBand> bands;
    double global;
    const char* type_name;
    std::size_t inserts;
  };
  const std::vector<Case> cases = {
      {"OneBell", false, {{8, true, 1000, db(6), 1}}, 1, "EQ3 1-Band", 1},
      {"OneBellStereo", true, {{8, true, 1000, db(6), 1}}, db(-3), "EQ3 7-Band", 1},
      {"Five", false,
       {{8, true, 120, db(3), 1}, {8, true, 400, db(-4), 0.7}, {8, true, 1500, db(2), 1.5}, {8, true, 5000, db(-3), 1},
        {1, true, 9000, db(2), 1}},
       1, "EQ3 7-Band", 2},
      {"Seven", false,
       {{8, true, 200, db(3), 1}, {8, true, 300, db(-2), 1}, {8, true, 700, db(2), 1}, {8, true, 1500, db(-3), 1},
        {8, true, 3000, db(2), 1}, {8, true, 6000, db(-2), 1}, {8, true, 10000, db(3), 1}},
       1, "EQ3 7-Band", 2},
      {"HighPass", true, {{4, true, 80, 1, 1.9}}, 1, "EQ3 7-Band", 1},
      {"HighPassMono", false, {{4, true, 80, 1, 1.9}}, 1, "EQ3 1-Band", 1},
      {"Shelves", false, {{0, true, 150, db(-5), 1}, {1, true, 6000, db(4), 1}}, 1, "EQ3 7-Band", 1},
      {"MinusInf", false, {{8, true, 500, db(3), 1}, {8, true, 2000, inf, 1}}, 1, "EQ3 7-Band", 1},
  };
  std::vector<Track> tracks;
  for (const Case& c : cases) tracks.push_back({c.track, c.stereo, eq_section(c.bands, c.global)});
  testing::TempDir work;
  const testing::ConvertedRun run = convert(work, project_text(tracks));
  const auto written = written_inserts(run.session);
  const std::vector<double>& grid = reaeq::fit_grid();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.track);
    ASSERT_EQ(written.count(c.track), 1u);
    const std::vector<addinsert::InsertReading>& inserts = written.at(c.track);
    ASSERT_EQ(inserts.size(), c.inserts);
    for (const addinsert::InsertReading& r : inserts) EXPECT_EQ(r.type_name, c.type_name);
    const double stated = stated_distance(run.notes, c.track);
    ASSERT_GE(stated, 0) << "no note on the EQ";
    double furthest = 0;
    for (double f : grid) {
      double m = 0;
      for (const addinsert::InsertReading& r : inserts) m += played_db(by_name(r), c.inserts == 1 && std::string(c.type_name) == "EQ3 1-Band", f);
      const double t = reaper_db(c.bands, c.global, f);
      if (t < -50) continue;
      furthest = std::max(furthest, t >= -20 ? std::fabs(m - t) : 25 * std::fabs(std::pow(10, t / 20) - std::pow(10, m / 20)));
    }
    EXPECT_LE(furthest, stated + 0.5);
  }
}

// An EQ's bands are fitted once a conversion, where it is written, whatever passes, planners and
// probes read the chain: one fit for the 7-Band EQ of a stereo track and the same EQ on a second
// track, one for the 1-Band of a mono track (its 7-Band plan is not made), none for an EQ on a
// track that is not made (the one file it plays, which faltrix would decode, is missing).
TEST(mm2plugs_stock_written, an_eq_is_fitted_once_and_only_where_it_is_written) {
  const auto db = [](double v) { return std::pow(10, v / 20); };
  const std::string two = eq_section({{8, true, 1234.5, db(3.25), 1}, {1, true, 7654.3, db(2.75), 1}});
  const std::string one = eq_section({{8, true, 432.1, db(-4.25), 1}});
  const std::string unmade = eq_section({{8, true, 2345.6, db(5.25), 1}, {0, true, 123.4, db(-3.5), 1}});
  std::string text = project_text({{"Two", true, two}, {"Again", true, two}, {"One", false, one}});
  text.insert(text.rfind(">\n"), "  <TRACK\n    NAME \"Unmade\"\n    <FXCHAIN\n" + unmade +
                                     "    >\n    <ITEM\n      POSITION 0\n      LENGTH 1\n      <SOURCE MP3\n"
                                     "        FILE \"missing.mp3\"\n      >\n    >\n  >\n");
  stockplug::eq3_fits_made() = 0;
  testing::TempDir work;
  const testing::ConvertedRun run = convert(work, text);
  EXPECT_EQ(stockplug::eq3_fits_made(), 2u);
  const auto written = written_inserts(run.session);
  for (const char* track : {"Two", "Again", "One"}) {
    SCOPED_TRACE(track);
    ASSERT_EQ(written.count(track), 1u);
    ASSERT_EQ(written.at(track).size(), 1u);
    EXPECT_EQ(written.at(track)[0].type_name, std::string(track) == "One" ? "EQ3 1-Band" : "EQ3 7-Band");
  }
  EXPECT_EQ(written.count("Unmade"), 0u);
  // Converted again, the same EQs take the plans as made.
  testing::TempDir again;
  (void)convert(again, text);
  EXPECT_EQ(stockplug::eq3_fits_made(), 2u);
}

// REAPER's volume plug-in is one insert whatever its gain where the Trims it would become are not
// written (no Avid Trim is in the shipped library, so a mono track's Trim is a placeholder): one
// placeholder and one line naming it, at -20 dB as at 0 dB (before, a gain past Trim's -12 dB took
// two placeholders, each with its line). On a stereo track Trim is written (its multi-mono form
// needs no library), one Trim too, held at -12 dB, the end of its range.
TEST(mm2plugs_stock_written, a_volume_plug_in_not_written_as_trims_is_one_placeholder_whatever_its_gain) {
  std::string none;
  for (int i = 0; i < 62; ++i) none += " -";
  const auto volume = [&](const char* db) { return testing::js_section("utility/volume", std::string(db) + " 150" + none); };
  const std::vector<Track> tracks = {{"Minus20", false, volume("-20")},
                                     {"Plus10", false, volume("10")},
                                     {"Zero", false, volume("0")},
                                     {"StereoMinus20", true, volume("-20")}};
  testing::TempDir work;
  const testing::ConvertedRun run = convert(work, project_text(tracks));
  std::map<std::string, std::vector<addinsert::InsertReading>> written;
  for (addinsert::InsertReading& r : addinsert::read_insert_types(run.session)) written[r.track_name].push_back(r);
  const auto lines = [&](const std::string& track) {
    std::size_t n = 0;
    for (const std::string& note : run.notes)
      if (note.find("'" + track + "'") != std::string::npos &&
          note.find("plug-in JS: utility/volume: NOT written: no Avid Trim") != std::string::npos)
        ++n;
    return n;
  };
  for (const char* track : {"Minus20", "Plus10", "Zero"}) {
    SCOPED_TRACE(track);
    ASSERT_EQ(written.count(track), 1u);
    EXPECT_EQ(written.at(track).size(), 1u);
    EXPECT_EQ(lines(track), 1u);
  }
  ASSERT_EQ(written.count("StereoMinus20"), 1u);
  ASSERT_EQ(written.at("StereoMinus20").size(), 1u);
  EXPECT_EQ(written.at("StereoMinus20")[0].type_name, "Trim");
  EXPECT_EQ(lines("StereoMinus20"), 0u);
}

}  // namespace
}  // namespace korrin
