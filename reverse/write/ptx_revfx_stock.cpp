// The stock plug-in dispatch: EQ3 1-Band and 7-Band as one ReaEQ (with the JS polarity flip and
// the 6 dB/oct JS filter parts), Dyn3 and the Channel Strip handed to their conversions, and the
// finishing of the text (bypass, offline, pin flag) with the run's stand-in counters.
#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "decode/ptx_ptxread_inserts.h"
#include "write/ptx_revfx_entry.h"
#include "write/ptx_revfx_stock.h"
#include "write/ptx_revfx_stock_fit.h"
#include "write/ptx_revshared.h"

namespace korrin::revfx {
namespace {

constexpr const char* kBeyondReach =
    "EQ3 band beyond REAPER's reach near the top of the range (worst of these below)";

// A Q below this is held here: EQ3's own Q never goes below 0.1, and a Q of zero or below has no
// width and no curve to fit.
constexpr double kLeastQ = 0.01;
// A gain in dB is held within this many dB of 0 before it becomes a level: no EQ3 setting comes
// near it, and past it the level would leave the range of a number.
constexpr double kGainLimit = 300;

// Control value i; a missing or non-finite value reads as 0, so that nothing that is not a
// number reaches an entry.
double at(const std::vector<float>& v, std::size_t i) {
  if (i >= v.size() || !std::isfinite(v[i])) return 0.0;
  return v[i];
}

bool on(const std::vector<float>& v, std::size_t i) { return at(v, i) >= 0.5; }

double gain_at(const std::vector<float>& v, std::size_t i) { return std::clamp(at(v, i), -kGainLimit, kGainLimit); }

// The value plus 0.5, truncated toward zero, held to lo..hi (held before the cast, so a stored
// 1e29 never reaches it).
std::int32_t whole_held(double v, std::int32_t lo, std::int32_t hi) {
  return static_cast<std::int32_t>(std::trunc(std::clamp(v + 0.5, static_cast<double>(lo), static_cast<double>(hi))));
}

// A filter's order from its slope value: 1 to 4 (6 to 24 dB/oct).
std::int32_t order_of(double slope) { return whole_held(slope, 0, 3) + 1; }

double rate_of(const RevShared& s) {
  const double r = s.session_rate_hz;
  return r > 0 && std::isfinite(r) ? r : 48000.0;
}

// Seeds the band and, unless it is not to be fitted, fits it (a notch is seeded only); a band
// that needed fitting is counted, and one still more than 0.5 dB off leaves the note.
void seed_and_fit(EqFit& fit, bool fitting, double rate, NoteSet& notes, RevCounts& counts) {
  eq_model_seed(fit, rate, fitting);
  if (!fitting || fit.kind == 3) return;
  eq_model_fit(fit, rate);
  if (!fit.fitted) return;
  counts.eq3_bands += 1;
  counts.eq3_extra_bands += static_cast<std::uint32_t>(std::max(fit.extra_bands, 0));
  counts.eq3_worst_db = std::max(counts.eq3_worst_db, fit.worst_db);
  if (fit.worst_db > 0.5) notes.add(kBeyondReach);
}

// The ReaEQ bands of a seeded or fitted EQ3 band. A switched-off section leaves out its free
// band: that band stands in for the first-order part, which a switched-off section does not write
// either.
void add_bands(const EqFit& fit, bool enabled, double rate, std::vector<ReaEqBand>& out) {
  for (const EqFitBand& b : fit.bands) {
    if (!enabled && b.free) continue;
    ReaEqBand r;
    r.type = b.type;
    r.enabled = enabled ? 1 : 0;
    r.frequency = b.frequency;
    r.gain_db = b.gain_db;
    r.width = b.type > 1 ? q_to_bandwidth(b.frequency, b.q, rate) : shelf_q(b.gain_db, b.q);
    out.push_back(r);
  }
}

// The JS 6 dB/oct filter that carries a fit's first-order part.
std::string one_pole_entry(const EqFit& fit, const char* plugin, std::uint32_t fxid, RevCounts& counts) {
  const double f = fit.first_order_hz;
  const double slider =
      std::clamp(((std::log((f + 0.5) / 8.17742) / 0.05732506661926935) - 16) / 1.20103, 0.0, 100.0);
  counts.eq3_one_pole += 1;
  return js_entry_text("Varnel/simplelp6db", stock_format("0 %d %.6f 0", fit.high ? 1 : 0, slider), 4, false, fxid,
                       filter_slope_text(plugin, fit.high, fit.order),
                       fit.high ? "EQ3 high-pass, first-order part" : "EQ3 low-pass, first-order part");
}

std::string polarity_entry(const std::string& plugin, const char* preset, EntryCounter& ids) {
  return js_entry_text("IX/StereoPhaseInvert", "3", 1, false, ids.next(),
                       append_paren(plugin + " polarity", "Channel Polarity Control"), preset);
}

std::string eq3_one_band(const std::vector<float>& v, double rate, EntryCounter& ids, NoteSet& notes,
                         RevCounts& counts) {
  std::string out;
  if (std::fabs(at(v, 7)) >= 0.5) out += polarity_entry("EQ3 1-Band", "EQ3 polarity", ids);
  const std::int32_t type = whole_held(at(v, 5), 0, 5);
  EqFit fit;
  fit.frequency = std::clamp(at(v, 2), 20.0, 20000.0);
  fit.gain_db = gain_at(v, 1);
  fit.q = 1;
  const double out_gain = gain_at(v, 6);
  const std::string display = append_paren("EQ3 1-Band", "ReaEQ");
  if (type == 2) {
    ReaEqBand notch;
    notch.type = 6;
    notch.frequency = fit.frequency;
    notch.gain_db = 0;
    notch.width = q_to_bandwidth(fit.frequency, std::max(at(v, 3) * 1.5538, kLeastQ), rate);
    out += reaeq_entry({notch}, false, ids.next(), display, "EQ3 1-Band", out_gain);
    return out;
  }
  if (type == 0 || type == 5) {
    fit.kind = 2;
    fit.high = type == 0;
    fit.order = order_of(at(v, 4));
  } else if (type == 1 || type == 4) {
    fit.kind = 1;
    fit.high = type == 4;
    fit.gain_db = std::clamp(fit.gain_db, -12.0, 12.0);
    fit.q = std::clamp(at(v, 3), kLeastQ, 2.0);
  } else {
    fit.kind = 0;
    fit.q = eq_gain_q(fit.gain_db, at(v, 3));
  }
  const bool flat = fit.kind != 2 && std::fabs(fit.gain_db) < 1e-6;
  seed_and_fit(fit, !flat, rate, notes, counts);
  std::vector<ReaEqBand> bands;
  add_bands(fit, true, rate, bands);
  const std::uint32_t at_counter = ids.counter;
  out += reaeq_entry(bands, false, ids.next(), display, "EQ3 1-Band", out_gain);
  if (fit.first_order_hz > 0) out += one_pole_entry(fit, "EQ3 1-Band", ids.base + at_counter + 901, counts);
  return out;
}

// One section of EQ3 7-Band: its in/out switch and the places of its values (-1: none).
struct Section {
  int in, mode, notch_q, slope, frequency, gain, q, shelf;
  double low, high;
};

constexpr Section kSections[7] = {
    {6, 5, 7, 8, 9, -1, -1, -1, 20, 8000},           // high-pass filter
    {10, -1, -1, -1, 12, 11, 13, 14, 20, 500},       // LF
    {15, -1, -1, -1, 17, 16, 18, -1, 40, 1000},      // LMF
    {19, -1, -1, -1, 21, 20, 22, -1, 125, 8000},     // MF
    {23, -1, -1, -1, 25, 24, 26, -1, 1, 18000},      // HMF
    {27, -1, -1, -1, 29, 28, 30, 31, 1800, 20000},   // HF
    {33, 32, 34, 35, 36, -1, -1, -1, 120, 20000},    // low-pass filter
};

std::string eq3_seven_band(const std::vector<float>& v, double rate, EntryCounter& ids, NoteSet& notes,
                           RevCounts& counts) {
  std::string out;
  if (on(v, 4)) out += polarity_entry("EQ3 7-Band", "EQ3 input polarity", ids);
  std::vector<ReaEqBand> bands;
  std::string one_pole;
  for (std::size_t k = 0; k < 7; ++k) {
    const Section& s = kSections[k];
    const bool in = on(v, static_cast<std::size_t>(s.in));
    EqFit fit;
    fit.frequency = std::clamp(at(v, static_cast<std::size_t>(s.frequency)), s.low, s.high);
    if (s.gain < 0) {
      fit.gain_db = 0;
      fit.q = 1;
      fit.high = k == 0;
      if (!on(v, static_cast<std::size_t>(s.mode))) {
        fit.kind = 3;
        fit.q = std::max(at(v, static_cast<std::size_t>(s.notch_q)) * 1.5538, kLeastQ);
      } else {
        fit.kind = 2;
        fit.order = order_of(at(v, static_cast<std::size_t>(s.slope)));
      }
    } else {
      fit.gain_db = gain_at(v, static_cast<std::size_t>(s.gain));
      const double q = at(v, static_cast<std::size_t>(s.q));
      if (s.shelf >= 0 && on(v, static_cast<std::size_t>(s.shelf))) {
        fit.kind = 1;
        fit.high = k == 5;
        fit.gain_db = std::clamp(fit.gain_db, -12.0, 12.0);
        fit.q = std::clamp(q, kLeastQ, 2.0);
      } else {
        fit.kind = 0;
        fit.q = eq_gain_q(fit.gain_db, q);
      }
    }
    const bool flat = (fit.kind == 0 || fit.kind == 1) && std::fabs(fit.gain_db) < 1e-6;
    seed_and_fit(fit, in && !flat, rate, notes, counts);
    add_bands(fit, in, rate, bands);
    if (fit.first_order_hz > 0 && in) {
      one_pole += one_pole_entry(fit, "EQ3 7-Band", ids.base + ids.counter + static_cast<std::uint32_t>(k) + 900,
                                 counts);
    }
  }
  out += reaeq_entry(bands, false, ids.next(), append_paren("EQ3 7-Band", "ReaEQ"), "EQ3 7-Band",
                     gain_at(v, 2) + gain_at(v, 3));
  return out + one_pole;
}

void replace_all(std::string& text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

// The entry texts' indent and key pair while one insert is converted, set back however the
// conversion ends.
class EntryScope {
 public:
  explicit EntryScope(std::int32_t key_pair) {
    entry_globals().entry_indent = "      ";
    entry_globals().key_pair = key_pair;
  }
  ~EntryScope() {
    entry_globals().entry_indent = "        ";
    entry_globals().key_pair = 0;
  }
  EntryScope(const EntryScope&) = delete;
  EntryScope& operator=(const EntryScope&) = delete;
};

}  // namespace

std::string filter_slope_text(std::string_view name, bool high, std::int32_t order) {
  std::string text(name);
  text += high ? " high-pass " : " low-pass ";
  text += order == 3 ? "6 of 18 dB/oct" : "6 dB/oct";
  return append_paren(text, "Simple 1-Pole Filter");
}

const std::vector<std::string>& stock_control_names(std::string_view signature) {
  static const std::vector<std::string> kSevenBand = {
      "hak3", "hak1", "inpt", "outp", "Phse", "hprg", "in 1", "hpfq", "hpfs", "frq1",
      "in 2", "gai2", "frq2", "bnd2", "lfrg", "in 3", "gai3", "frq3", "bnd3", "in 4",
      "gai4", "frq4", "bnd4", "in 5", "gai5", "frq5", "bnd5", "in 6", "gai6", "frq6",
      "bnd6", "hfrg", "lprg", "in 7", "lpfq", "lpfs", "frq7", "hak2"};
  static const std::vector<std::string> kOneBand = {"hak1", "gain", "ctrf", "bndw",
                                                    "slop", "type", "trim", "Phse"};
  static const std::vector<std::string> kCompressor = {"sldG", "sld2", "sld1", "sld3", "sldD",
                                                       "sldC", "Phse", "HiFF", "HiRG", "HiFE",
                                                       "LoFF", "LoRG", "LoFE", "sldE"};
  static const std::vector<std::string> kGate = {"sldG", "sld2", "sld1", "sld3", "sldD",
                                                 "sldC", "Phse", "LkAh", "HiFF", "HiRG",
                                                 "HiFE", "LoFF", "LoRG", "LoFE", "sldE"};
  static const std::vector<std::string> kNone;
  const std::string_view sig = signature.substr(0, 8);
  if (sig == "Digi47e3") return kSevenBand;
  if (sig == "Digi1be3") return kOneBand;
  if (sig == "Digidn3c") return kCompressor;
  if (sig == "Digidn3e") return kGate;
  return kNone;
}

std::vector<float> stock_control_values(const PluginInsert& insert, const std::uint8_t* bytes,
                                        std::uint64_t length) {
  const std::vector<std::string>& names = stock_control_names(insert.signature);
  const std::uint64_t end = std::min<std::uint64_t>(insert.data_end, length);
  std::map<std::string, double> named;
  if (names.empty() || bytes == nullptr || insert.block_offset >= end ||
      !ptxread::read_elck_values(bytes, insert.block_offset, end, named))
    return insert.values;
  std::vector<float> out;
  out.reserve(names.size());
  for (const std::string& name : names) {
    const auto it = named.find(name);
    if (it == named.end()) return insert.values;
    out.push_back(static_cast<float>(it->second));
  }
  return out;
}

std::string stock_to_reaper(const PluginInsert& insert, const std::uint8_t* bytes, std::uint64_t length,
                            bool pin_flag) {
  RevShared& s = revshared::state();
  const auto key = s.stock_keys.key_pairs.find(insert.block_offset);
  const bool keyed = key != s.stock_keys.key_pairs.end();
  const double rate = rate_of(s);
  EntryCounter ids{static_cast<std::uint32_t>(insert.block_offset & 0xFFFFFFu) ^ 0x53540000u, 0};
  NoteSet notes;
  const std::string signature = insert.signature.substr(0, 8);
  const std::vector<float> values = stock_control_values(insert, bytes, length);
  std::string name;
  std::string out;
  {
    EntryScope scope(keyed ? key->second : 0);
    if (signature == "Digi47e3") {
      name = "EQ3 7-Band";
      out = eq3_seven_band(values, rate, ids, notes, s.counts);
    } else if (signature == "Digi1be3") {
      name = "EQ3 1-Band";
      out = eq3_one_band(values, rate, ids, notes, s.counts);
    } else if (signature == "Digidn3c" || signature == "Digidn3e") {
      const Dyn3Insert dyn{values, keyed, s.stock_keys.track_channels};
      const bool compressor = signature == "Digidn3c";
      name = compressor ? "Dyn3 Compressor/Limiter" : "Dyn3 Expander/Gate";
      out = compressor ? dyn3_compressor_to_reaper(dyn, ids, notes) : dyn3_expander_to_reaper(dyn, ids, notes);
    } else if (signature == "AVIDChSt") {
      name = "Channel Strip";
      std::map<std::string, double> read;
      const std::uint64_t end = std::min<std::uint64_t>(insert.data_end, length);
      if (bytes != nullptr && insert.block_offset < end &&
          ptxread::read_elck_values(bytes, insert.block_offset, end, read)) {
        const StripValues values(read.begin(), read.end());
        std::vector<std::string> parts;
        out = channel_strip_to_reaper(channel_strip_params(values), false, keyed, rate, ids, notes, parts);
      }
    }
  }
  if (out.empty()) return out;
  const bool inactive = insert.inactive != 0;
  const bool bypassed = insert.bypassed != 0;
  if (inactive || bypassed) replace_all(out, "BYPASS 0 0 0\n", "BYPASS 1 0 0\n");
  if (inactive || (bypassed && s.fx_mode == 1)) replace_all(out, "BYPASS 1 0 0\n", "BYPASS 1 1 0\n");
  if (pin_flag) {
    const std::string wak = "      WAK 0 0\n";
    const std::size_t last = out.rfind(wak);
    if (last != std::string::npos) out.insert(last, "      PINFLAGS 1\n");
  }
  for (const std::string& note : notes.notes) s.notes.standins_approx[note] += 1;
  s.notes.standin_kinds[name] += 1;
  s.counts.standin_plugins += 1;
  return out;
}

}  // namespace korrin::revfx
