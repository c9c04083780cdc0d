// The Channel Strip's parameters and its conversion to REAPER's stock effects.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <numbers>

#include "plugins/ptx_reacomp_layout.h"
#include "write/ptx_revfx_entry.h"
#include "write/ptx_revfx_stock.h"

namespace korrin::revfx {

// The Clip Effects reader takes this table as its defaults: keep it the one list of the
// Channel Strip's parameter names.
const std::array<StripParam, 60> kStripParams = {{
    {"Phase Switch In/Out", 0},        {"EQ On/Off", 1},
    {"Filters On/Off", 1},             {"Dynamics On/Off", 1},
    {"Input Trim", 0.5},               {"Dynamics Range", 0},
    {"EQ Range", 0},                   {"EQ Low In/Out", 1},
    {"EQ Low Type", 0},                {"EQ Low Gain", 0.5},
    {"EQ Low Frequency", 0.103889},    {"EQ Low Q", 0.147441},
    {"EQ Low-Mid In/Out", 1},          {"EQ Low-Mid Gain", 0.5},
    {"EQ Low-Mid Frequency", 0.402545}, {"EQ Low-Mid Q", 0.147441},
    {"EQ High-Mid In/Out", 1},         {"EQ High-Mid Gain", 0.5},
    {"EQ High-Mid Frequency", 0.701355}, {"EQ High-Mid Q", 0.147441},
    {"EQ High In/Out", 1},             {"EQ High Type", 0},
    {"EQ High Gain", 0.5},             {"EQ High Frequency", 0.90036},
    {"EQ High Q", 0.147441},           {"Filter 1 In/Out", 0},
    {"Filter 1 Type", 0},              {"Filter 1 Frequency", 0.0042},
    {"Filter 1 Q", 0.147441},          {"Filter 1 Slope 12/24dB", 0},
    {"Filter 2 In/Out", 0},            {"Filter 2 Type", 0.333333},
    {"Filter 2 Frequency", 1},         {"Filter 2 Q", 0.147441},
    {"Filter 2 Slope 12/24dB", 0},     {"Cmp In/Out", 1},
    {"Cmp Ratio", 0},                  {"Cmp Knee", 0},
    {"Cmp Attack Time", 0},            {"Cmp Release Time", 0.575257},
    {"Cmp Gain Makeup", 0},            {"Cmp Threshold", 0.6},
    {"Cmp Depth", 0.666667},           {"Exp In/Out", 1},
    {"Exp Ratio", 0},                  {"Exp Knee", 0},
    {"Exp Attack Time", 0},            {"Exp Release Time", 0.575257},
    {"Exp Threshold", 0.314286},       {"Exp Depth", 0.666667},
    {"Exp Hold Time", 0},              {"Exp Hysteresis", 0},
    {"Sc Filter In/Out", 1},           {"Sc Filter Type", 0},
    {"Sc Filter Frequency", 0},        {"Sc Source", 0},
    {"Sc Detector Type Avg/Pk", 1},    {"Fader Volume", 0.888889},
    {"Fader Volume Pre/Post", 0},      {"Fader Volume On/Off", 1},
}};

// Keeps notes in the order they were first added and drops repeats, so a note that both the gate
// and the compressor raise is listed once.
void NoteSet::add(std::string_view note) {
  if (!has(note)) notes.emplace_back(note);
}

bool NoteSet::has(std::string_view note) const {
  return std::find(notes.begin(), notes.end(), note) != notes.end();
}

// The float is given by its bits, so no decimal rounding can change the value that goes into the
// detector input.
float key_input_value() { return std::bit_cast<float>(std::uint32_t{0x3af1d48c}); }

namespace {

namespace comp = reacomp_layout::comp;
namespace gate = reacomp_layout::gate;

// Switches are stored as numbers; 0.5 and above counts as on.
bool on(double v) { return v >= 0.5; }

// The value plus 0.5 truncated toward zero, held to a 32-bit range before the cast.
std::int32_t whole(double v) {
  // Casting a double outside the 32-bit range is undefined, hence the clamp. 1.6 becomes 2.1 and
  // then 2, while -1.6 becomes -1.1 and then -1. A NaN would pass through the clamp, so callers
  // hand in values that param_value has already checked.
  const double t = std::trunc(std::clamp(v + 0.5, -2147483648.0, 2147483647.0));
  return static_cast<std::int32_t>(t);
}

}  // namespace

// printf-style text of any length (a stored 1e300 prints 300 digits, never cut short).
std::string stock_format(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  // The measuring pass uses up the first argument list, so the writing pass needs its own copy,
  // taken before either runs.
  va_list again;
  va_copy(again, args);
  const int n = std::vsnprintf(nullptr, 0, fmt, args);
  va_end(args);
  // A negative count means the formatting failed; the result is then an empty string.
  std::string out(n > 0 ? static_cast<std::size_t>(n) : 0, '\0');
  if (n > 0) std::vsnprintf(out.data(), out.size() + 1, fmt, again);
  va_end(again);
  return out;
}

// The value as a 32-bit float that is a number: NaN becomes 0, and a value past the float's
// range is held at its end, so that no state holds what REAPER cannot read.
float finite_float(double v) {
  if (std::isnan(v)) return 0.0f;
  // The bounds are the largest finite float written as a double, so infinities are held there too.
  return static_cast<float>(std::clamp(v, -3.4028234663852886e38, 3.4028234663852886e38));
}

namespace {

// The rate is a divisor in the filter formulas; zero, negative, infinite or NaN rates become
// 48000.
double rate_or_default(double rate) { return rate > 0 && std::isfinite(rate) ? rate : 48000.0; }

// Linear interpolation through the points; the end values outside them.
double through(const std::vector<std::pair<double, double>>& points, double x) {
  // Needs at least one point, with x rising from point to point.
  if (x <= points.front().first) return points.front().second;
  for (std::size_t i = 1; i < points.size(); ++i) {
    if (x <= points[i].first) {
      const auto [x0, y0] = points[i - 1];
      const auto [x1, y1] = points[i];
      // The earlier tests leave x0 < x <= x1, so the divisor is above zero. Between (3, 0.6716)
      // and (6, 0.8474), x = 4.5 gives 0.7595.
      return y0 + (y1 - y0) * (x - x0) / (x1 - x0);
    }
  }
  return points.back().second;
}

// The order is that of the strip's bands array. The texts are prefixes of parameter names,
// completed with " Gain", " Q" and so on.
const char* const kBandNames[4] = {"EQ Low", "EQ Low-Mid", "EQ High-Mid", "EQ High"};

// The width of a Channel Strip bell: the bandwidth of its effective Q at the rate.
double bell_width(const StripBand& b, double rate) {
  // Moves the frequency to its equivalent at 48 kHz, where the table applies: 10000 Hz at a rate
  // of 96000 is looked up as 5000 Hz. The table's x is the base-10 logarithm, so 2 is 100 Hz and 4
  // is 10000 Hz.
  const double scaled = 48000.0 * b.frequency / rate;
  double h = 1.0297;
  // Below 100 Hz the first table value already holds, and skipping the logarithm keeps a zero or
  // negative frequency out of it.
  if (scaled >= 100) {
    const double x = std::log10(scaled);
    h = through({{2, 1.0297}, {2.4771, 1.0225}, {3, 1}, {3.4771, 0.9394}, {3.7782, 0.8556},
                 {4, 0.7463}, {4.1761, 0.5908}, {4.301, 0.3603}},
                x);
  }
  // Only the size of the gain counts, so a boost and a cut of the same amount get the same width.
  // Under 0.05 dB the factor stays 1, because the power curve would fall to 0 at 0 dB and leave no
  // Q. The two branches meet at 3 dB, where both give 0.6716.
  const double g = std::fabs(b.gain_db);
  double e = 1;
  if (g >= 0.05 && g < 3) {
    e = 0.6716 * std::pow(g / 3, 0.25);
  } else if (g >= 3) {
    e = through({{0, 0}, {3, 0.6716}, {6, 0.8474}, {9, 0.9508}, {12, 1}, {18, 0.9911}}, g);
  }
  // At 1000 Hz, 48 kHz, 12 dB and Q 1, both factors are 1 and the effective Q is 0.4044. A stored
  // Q under 0.2 is raised to 0.2 first.
  return q_to_bandwidth(b.frequency, h * e * 0.4044 * std::max(b.q, 0.2), rate);
}

// Holds a share of a control's range at its top: an attack of 600 ms over 500 is 1.2 and becomes
// 1.
float frac(double v) { return finite_float(std::min(v, 1.0)); }

}  // namespace

// A missing value and one that is not finite are treated alike, so a finite fallback guarantees a
// finite result.
double param_value(const StripValues& values, std::string_view name, double fallback) {
  const auto it = values.find(name);
  if (it == values.end() || !std::isfinite(it->second)) return fallback;
  return it->second;
}

// Values here are in real units (dB, Hz, seconds), unlike the normalised 0 to 1 of kStripParams,
// so the fallbacks differ from that table: "Input Trim" falls back to 0 dB, not 0.5. Fields not
// assigned here, such as the extrapolation flags, keep what ChannelStrip starts with.
ChannelStrip channel_strip_params(const StripValues& v) {
  ChannelStrip s;
  const auto val = [&](const std::string& key, double fallback) { return param_value(v, key, fallback); };
  // A time in seconds as milliseconds; one so large that it has no millisecond value counts as
  // absent, like a value that is not a number.
  const auto ms = [&](const std::string& key, double fallback) {
    const double t = val(key, fallback) * 1000;
    return std::isfinite(t) ? t : fallback * 1000;
  };
  s.name = "Channel Strip";
  s.polarity = on(val("Phase Switch In/Out", 0));
  s.input_trim_db = val("Input Trim", 0);
  s.eq_on = on(val("EQ On/Off", 1));
  // Present is separate from on: an EQ that is switched off is still written, as a bypassed entry
  // with its settings kept.
  s.eq_present = true;
  for (std::size_t i = 0; i < 4; ++i) {
    const std::string n = kBandNames[i];
    StripBand& b = s.bands[i];
    b.in = on(val(n + " In/Out", 1));
    // Only the outer bands can be shelves; for the two middle ones the type is not even looked up.
    b.shelf = (i == 0 || i == 3) && on(val(n + " Type", 0));
    b.gain_db = val(n + " Gain", 0);
    b.frequency = val(n + " Frequency", 1000);
    b.q = val(n + " Q", 1);
  }
  s.filters_on = on(val("Filters On/Off", 1));
  s.filters_present = true;
  for (int i = 0; i < 2; ++i) {
    const std::string n = "Filter " + std::to_string(i + 1);
    StripFilter& f = s.filters[static_cast<std::size_t>(i)];
    f.in = on(val(n + " In/Out", 0));
    f.type = whole(val(n + " Type", 0));
    f.frequency = val(n + " Frequency", 1000);
    f.q = val(n + " Q", 1);
    f.slope24 = on(val(n + " Slope 12/24dB", 0));
  }
  s.dynamics_on = on(val("Dynamics On/Off", 1));
  s.side_chain.peak = on(val("Sc Detector Type Avg/Pk", 1));
  s.side_chain.filter_in = on(val("Sc Filter In/Out", 1));
  s.side_chain.filter_type = whole(val("Sc Filter Type", 0));
  s.side_chain.filter_frequency = val("Sc Filter Frequency", 20);
  s.side_chain.source = whole(val("Sc Source", 0));
  auto& x = s.expander;
  x.in = on(val("Exp In/Out", 1));
  x.ratio = val("Exp Ratio", 1);
  x.threshold_db = val("Exp Threshold", -80);
  x.attack_ms = ms("Exp Attack Time", 0);
  x.release_ms = ms("Exp Release Time", 0.2);
  x.hold_ms = ms("Exp Hold Time", 0.001);
  // The fallback of 0.001 s is 1 ms, so only a hold clearly longer than that counts as set by the
  // user.
  x.hold_set = x.hold_ms > 1.05;
  x.knee = val("Exp Knee", 0);
  x.depth_db = val("Exp Depth", -36);
  x.hysteresis = val("Exp Hysteresis", 0);
  x.hysteresis_known = true;
  auto& c = s.compressor;
  c.in = on(val("Cmp In/Out", 1));
  c.ratio = val("Cmp Ratio", 1);
  c.threshold_db = val("Cmp Threshold", -24);
  c.attack_ms = ms("Cmp Attack Time", 0);
  c.release_ms = ms("Cmp Release Time", 0.2);
  c.knee_db = val("Cmp Knee", 0);
  c.makeup_db = val("Cmp Gain Makeup", 0);
  // -36 dB is the default depth and gives a difference of 0; a stored -30 gives 6 and counts as
  // set.
  c.depth_set = std::fabs(val("Cmp Depth", -36) + 36) >= 0.05;
  s.fader_db = val("Fader Volume", 0);
  // A fader that is switched off, or within 0.005 dB of unity, gets no entry at all.
  s.fader_written = on(val("Fader Volume On/Off", 1)) && std::fabs(s.fader_db) >= 0.005;
  s.order_changed = std::fabs(val("Process Order", 0)) >= 0.5;
  s.range_changed = std::fabs(val("EQ Range", 0)) >= 0.5 || std::fabs(val("Dynamics Range", 0)) >= 0.5;
  return s;
}

// Works on normalised values. The first finite entry with the name wins, then the table's default;
// a name in neither gives 0.
double param_by_name(const NamedValues& list, std::string_view name) {
  // A value that is not a number counts as absent: the default stands for it.
  for (const auto& [n, value] : list) {
    if (n == name && std::isfinite(value)) return value;
  }
  for (const StripParam& p : kStripParams) {
    if (name == p.name) return p.normalised_default;
  }
  return 0;
}

// True only for a name in the table whose value has moved off its default. An absent parameter
// reads as its default and gives false, and the tolerance absorbs the six-decimal rounding of
// defaults such as 0.333333.
bool is_channel_strip_param(const NamedValues& list, std::string_view name) {
  for (const StripParam& p : kStripParams) {
    if (name == p.name) return std::fabs(param_by_name(list, name) - p.normalised_default) >= 1e-4;
  }
  return false;
}

// Appends one chain entry per section in processing order, since REAPER runs a chain from top to
// bottom: polarity, trim, EQ, filters, expander or gate, compressor, fader. Moving a block
// therefore changes the sound. Each entry draws its own id, `parts` gets a label per section, and
// settings that cannot be carried over go into `notes`.
std::string channel_strip_to_reaper(const ChannelStrip& s, bool stereo_pair, bool keyed, double rate,
                                    EntryCounter& ids, NoteSet& notes, std::vector<std::string>& parts) {
  rate = rate_or_default(rate);
  const std::string& name = s.name;
  std::string out;
  if (s.polarity) {
    out += js_entry_text("IX/StereoPhaseInvert", "3", 1, false, ids.next(),
                         append_paren(name + " polarity", "Channel Polarity Control"), name + " polarity");
    parts.emplace_back("polarity");
  }
  if (std::fabs(s.input_trim_db) >= 0.005) {
    out += volume_js_entry(s.input_trim_db, false, ids.next(),
                           append_paren(name + " input trim", "Volume Adjustment"),
                           stock_format("%s %+.1f dB", (name + " input trim").c_str(), s.input_trim_db));
    parts.emplace_back("input trim");
  }
  if (s.eq_present) {
    std::vector<ReaEqBand> bands;
    bool audible = false;
    for (std::size_t i = 0; i < 4; ++i) {
      const StripBand& b = s.bands[i];
      ReaEqBand r;
      // A band that is out is written disabled rather than left out, so the EQ entry has four
      // bands in strip order.
      r.enabled = b.in ? 1 : 0;
      r.gain_db = b.gain_db;
      if (b.shelf) {
        const bool low = i == 0;
        r.type = low ? 0 : 1;
        r.width = 1.41421356;
        // ReaEQ's shelf frequency is derived from the strip's by a factor that grows with gain,
        // the square root of the linear gain. At 12 dB it is 1.995, which takes a low shelf at 100
        // Hz to about 199.5 Hz; a high shelf moves down instead.
        const double a = std::pow(10.0, std::fabs(b.gain_db) / 40);
        // The shift is made on the tangent of the frequency, so the result stays below half the
        // rate. The limit of 0.49 times the rate keeps the tangent short of its pole.
        const double t = std::tan(std::numbers::pi * std::min(b.frequency, 0.49 * rate) / rate);
        r.frequency = std::atan(low ? t * a : t / a) * rate / std::numbers::pi;
      } else {
        r.type = 8;
        r.frequency = b.frequency;
        r.width = bell_width(b, rate);
      }
      if (b.in && std::fabs(b.gain_db) >= 0.05) audible = true;
      bands.push_back(r);
    }
    // The section's master switch becomes the entry's bypass; the bands keep their own switches.
    out += reaeq_entry(bands, !s.eq_on, ids.next(), append_paren(name + " EQ", "ReaEQ"), name + " EQ", 0);
    parts.emplace_back("EQ");
    if (name == "Clip Effects" && audible) {
      notes.add("EQ written as Channel Strip plays it (measured 26 Sep); checked on a Clip Effects bell, which "
                "matches Pro Tools to -109 dB");
    }
  }
  if (s.filters_present) {
    std::vector<ReaEqBand> bands;
    for (const StripFilter& f : s.filters) {
      ReaEqBand r;
      r.enabled = f.in ? 1 : 0;
      r.frequency = f.frequency;
      r.gain_db = 0;
      // The angle is capped at a quarter of the rate, 12000 Hz at 48 kHz, where the width reaches
      // its smallest value of about 1.21. At zero or below, the width takes its limit for small
      // angles, which avoids dividing by zero.
      const double w = std::min(2 * std::numbers::pi * f.frequency / rate, std::numbers::pi / 2);
      if (f.type == 0 || f.type == 1) {
        r.type = f.type == 0 ? 4 : 3;
        r.width = w > 0 ? 1.8999686297483922 * std::sin(w) / w : 1.8999686297483922;
        bands.push_back(r);
        // The steeper slope is made by running the same band twice in series. The stored Q plays
        // no part for these two types.
        if (f.slope24) bands.push_back(r);
      } else {
        r.type = f.type == 2 ? 7 : 6;
        r.width = q_to_bandwidth(f.frequency, f.q, rate);
        bands.push_back(r);
      }
    }
    out += reaeq_entry(bands, !s.filters_on, ids.next(), append_paren(name + " Filters", "ReaEQ"),
                       name + " Filters", 0);
    parts.emplace_back("filters");
  }
  // The detector's filters and key, worked out once for both dynamics sections.
  double lp = 1, hp = 0;
  bool filter_lost = false;
  // With the filter out, lp = 1 and hp = 0 leave the detector's range open. Frequencies are shares
  // of 20000 Hz, so 2000 Hz is written as 0.1.
  if (s.side_chain.filter_in) {
    if (s.side_chain.filter_type == 0) {
      hp = s.side_chain.filter_frequency / 20000;
    } else if (s.side_chain.filter_type == 1) {
      lp = std::min(s.side_chain.filter_frequency / 20000, 1.0);
    } else {
      filter_lost = true;
    }
  }
  // Without a wired key the detector listens to its own signal, and a note further down says so.
  const bool use_key = s.side_chain.source == 1 && keyed;
  const float peak = s.side_chain.peak ? 0.05f : 0.0f;
  bool dynamics = false;
  const auto& x = s.expander;
  // A ratio of 1 expands nothing, so no entry is written, whatever the section's switches say.
  if (x.ratio > 1.0001) {
    dynamics = true;
    const bool bypass = !s.dynamics_on || !x.in;
    if (x.ratio_extrapolated) notes.add("expander ratio past 1:10 extrapolated (unsampled)");
    if (x.knee >= 0.05) notes.add("expander/gate knee not carried (no knee in REAPER's gate or expander)");
    if (x.hysteresis_unmeasured) notes.add("gate hysteresis not carried (its Pro Tools scale is unmeasured)");
    // From 1:10 up the section becomes a gate; gentler ratios go to the JS expander, which takes
    // the ratio itself.
    if (x.ratio >= 9.99) {
      std::array<float, 21> v{};
      // The depth becomes the dry level and wet is the rest: at -36 dB that is 0.0158 dry and
      // 0.9842 wet. An open gate adds up to 1, and a closed one leaves only the dry part, which is
      // the depth.
      const double floor = std::pow(10.0, x.depth_db / 20);
      v[gate::kThreshold] = finite_float(std::pow(10.0, x.threshold_db / 20));
      v[gate::kAttack] = frac(x.attack_ms / 500);
      v[gate::kRelease] = frac(x.release_ms / 5000);
      v[gate::kHold] = frac(x.hold_ms / 1000);
      v[gate::kDetectorLowPass] = finite_float(lp);
      v[gate::kDetectorHighPass] = finite_float(hp);
      v[gate::kDetectorInput] = use_key ? key_input_value() : 0.0f;
      v[gate::kDry] = finite_float(floor);
      v[gate::kWet] = finite_float(1 - floor);
      v[gate::kNoise] = kDryFloor;
      // Hysteresis in dB becomes a level ratio below 1: 3 dB gives 0.708. An unknown one is
      // written as 1, meaning none.
      v[gate::kHysteresis] = x.hysteresis_known ? finite_float(std::pow(10.0, -x.hysteresis / 20)) : 1.0f;
      v[gate::kRmsSize] = peak;
      v[gate::kLast] = kGateLast;
      if (x.attack_ms > 500 || x.release_ms > 5000 || x.hold_ms > 1000) {
        notes.add("gate time past ReaGate's range held at its top (attack 500 ms, release 5 s, hold 1 s)");
      }
      if (filter_lost) notes.add("side-chain band-pass/notch filter not carried");
      if (x.ratio < 50) notes.add("expander at 1:10 or more written as a gate, with Pro Tools' depth as its floor");
      out += reagate_reacomp_entry(true, v, bypass, ids.next(), append_paren(name + " Exp/Gate", "ReaGate"),
                                   stock_format("%s Exp/Gate 1:%.3g", name.c_str(), x.ratio));
      parts.emplace_back("gate");
    } else {
      out += js_entry_text("tbrandvik/expander",
                           stock_format("%.3f %.4f 0 %d %d %.4f %.4f", x.threshold_db, x.ratio, use_key ? 1 : 0,
                                  2 + (s.side_chain.peak ? 1 : 0), x.attack_ms, x.release_ms),
                           7, bypass, ids.next(), append_paren(name + " Exp/Gate", "Downward Expander"),
                           stock_format("%s Expander 1:%.3g", name.c_str(), x.ratio));
      if (x.depth_db > -100) notes.add("expander depth (its floor) not carried: REAPER's Downward Expander has none");
      if (x.hold_set) notes.add("expander hold not carried: REAPER's Downward Expander has none");
      // The fallback of 20 Hz gives hp = 0.001, so the limit of 0.0011 keeps the default filter
      // from raising a note.
      if (std::fabs(lp - 1) > 1e-6 || hp > 0.0011 || filter_lost) notes.add("expander side-chain filter not carried");
      parts.emplace_back("expander");
    }
  }
  const auto& c = s.compressor;
  // Makeup gain alone is enough to write the compressor, since it changes the level even at 1:1.
  if (c.ratio > 1.0001 || c.makeup_db >= 0.05) {
    dynamics = true;
    const bool bypass = !s.dynamics_on || !c.in;
    std::array<float, 21> v{};
    v[comp::kThreshold] = finite_float(std::pow(10.0, c.threshold_db / 20));
    // Maps 1:1 to 0 and 100:1 to 1, so 4:1 is 3/99, about 0.0303.
    v[comp::kRatio] = frac((c.ratio - 1) / 99);
    v[comp::kAttack] = frac(c.attack_ms / 500);
    v[comp::kRelease] = frac(c.release_ms / 5000);
    v[comp::kDetectorLowPass] = finite_float(lp);
    v[comp::kDetectorHighPass] = finite_float(hp);
    v[comp::kDetectorInput] = use_key ? key_input_value() : 0.0f;
    v[comp::kDry] = kDryFloor;
    // Makeup rides on the wet level up to 6.0206 dB, a factor of 2. Above that wet stays at 1 and
    // the whole makeup goes to a volume entry after the compressor; doing both would apply it
    // twice.
    v[comp::kWet] = c.makeup_db <= 6.0206 ? finite_float(std::pow(10.0, c.makeup_db / 20)) : 1.0f;
    v[comp::kRmsSize] = peak;
    v[comp::kKnee] = frac(c.knee_db / 24);
    v[comp::kLast] = 0.25f;
    if (c.attack_ms > 500 || c.release_ms > 5000) {
      notes.add("compressor time past ReaComp's range held at its top (attack 500 ms, release 5 s)");
    }
    if (c.knee_db > 24) notes.add("compressor knee past ReaComp's 24 dB held at 24");
    if (c.depth_set) notes.add("compressor depth (a gain-reduction limit) not carried: ReaComp has none");
    if (c.ratio_extrapolated) notes.add("compressor ratio past 10:1 extrapolated (unsampled)");
    if (filter_lost) notes.add("side-chain band-pass/notch filter not carried");
    out += reagate_reacomp_entry(false, v, bypass, ids.next(), append_paren(name + " Comp/Lim", "ReaComp"),
                                 stock_format("%s Comp/Lim %.3g:1", name.c_str(), c.ratio));
    if (c.makeup_db > 6.0206) {
      // Shares the compressor's bypass, so the makeup is off whenever the compressor is.
      out += volume_js_entry(c.makeup_db, bypass, ids.next(), append_paren(name + " makeup", "Volume Adjustment"),
                             stock_format("%s %+.1f dB", (name + " makeup").c_str(), c.makeup_db));
    }
    parts.emplace_back("compressor");
  }
  // Side-chain notes matter only when a gate, expander or compressor was written.
  if (dynamics) {
    if (stereo_pair && s.side_chain.source == 2) {
      notes.add("side chain All-Linked not carried: each side of the stereo pair detects on its own");
    }
    if (s.side_chain.source == 1 && !keyed) {
      notes.add("side chain set to Key with no key input wired: it detects on its own signal");
    }
  }
  if (s.fader_written) {
    out += volume_js_entry(s.fader_db, false, ids.next(), append_paren(name + " fader", "Volume Adjustment"),
                           stock_format("%s %+.1f dB", (name + " fader").c_str(), s.fader_db));
    parts.emplace_back("fader");
  }
  if (s.clip_fader_set) notes.add("clip fader not carried (its scale is unmeasured)");
  if (s.order_changed) notes.add("processing order other than EQ, filters, dynamics not carried (written in that order)");
  if (s.range_changed) {
    notes.add("EQ/Dynamics Range other than the default: gains read at the default range (unmeasured)");
  }
  return out;
}

}  // namespace korrin::revfx
