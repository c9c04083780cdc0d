// Dyn3 Compressor/Limiter and Expander/Gate as ReaComp, ReaGate or the JS downward expander.
#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>

#include "plugins/ptx_reacomp_layout.h"
#include "plugins/ptx_reaeq_model.h"
#include "write/ptx_revfx_entry.h"
#include "write/ptx_revfx_stock.h"

namespace korrin::revfx {
namespace {

namespace comp = reacomp_layout::comp;
namespace gate = reacomp_layout::gate;



// Control value i; a missing or non-finite value reads as 0, so that nothing that is not a
// number reaches an entry.
double at(const std::vector<float>& v, std::size_t i) {
  if (i >= v.size() || !std::isfinite(v[i])) return 0.0;
  return v[i];
}

// A missing or non-finite switch reads as 0 through at(), so it counts as off.
bool on(const std::vector<float>& v, std::size_t i) { return at(v, i) >= 0.5; }

// A fraction of a range, held to at most 1.
float frac(double v) { return finite_float(std::min(v, 1.0)); }

std::string polarity_entry(const char* plugin, EntryCounter& ids) {
  return js_entry_text("IX/StereoPhaseInvert", "3", 1, false, ids.next(),
                       append_paren(std::string(plugin) + " polarity", "Channel Polarity Control"),
                       "Dyn3 polarity");
}

}  // namespace

// Each band is three consecutive values starting at its index: frequency in Hz, the filter type
// switch and the enable switch. The results are fractions of 20000, so a first band at 5000 Hz
// gives a low-pass of 0.25. The defaults 1 and 0 leave both filters fully open, and the expander
// relies on them to tell that no filter is set. The first band can only supply the low-pass and
// the second only the high-pass; a band that is enabled with its type switch off leaves its
// default and adds a note.
std::pair<double, double> dyn3_key_filters(const std::vector<float>& values, std::size_t first,
                                           std::size_t second, NoteSet& notes) {
  double lp = 1, hp = 0;
  const char* band = "Dyn3 side-chain band filter not carried (REAPER's detector filters are high and low pass only)";
  if (on(values, first + 2)) {
    if (on(values, first + 1)) {
      lp = std::min(at(values, first) / 20000, 1.0);
    } else {
      notes.add(band);
    }
  }
  if (on(values, second + 2)) {
    if (on(values, second + 1)) {
      hp = at(values, second) / 20000;
    } else {
      notes.add(band);
    }
  }
  return {lp, hp};
}

// Builds up to three entries in signal order: polarity, ReaComp, then a volume entry for gain that
// the wet level cannot hold. Each takes its id as it is appended, so ids follow the order of the
// text.
std::string dyn3_compressor_to_reaper(const Dyn3Insert& insert, EntryCounter& ids, NoteSet& notes) {
  const std::vector<float>& v = insert.values;
  std::string out;
  if (on(v, 6)) out += polarity_entry("Dyn3 Compressor/Limiter", ids);
  std::array<float, 21> f{};
  const double ratio = at(v, 1);
  // Converts dB to linear amplitude after a 0.337 dB offset: a threshold of -20 becomes
  // 10^(-19.663/20), about 0.104.
  f[comp::kThreshold] = finite_float(std::pow(10.0, (at(v, 5) + 0.337) / 20));
  // Maps 1:1 to 0 and 100:1 to 1, so 4:1 gives 3/99, about 0.03. The clamp also catches a missing
  // ratio, which reads as 0 and would otherwise go negative.
  f[comp::kRatio] = finite_float(std::clamp((ratio - 1) / 99, 0.0, 1.0));
  // Times arrive in seconds and are scaled in milliseconds: an attack of 0.01 becomes 5.84 ms,
  // stored as 5.84/500. The range note further down tests these scaled times, not the Dyn3 ones.
  const double a = at(v, 2) * 1000 * 0.584;
  const double r = at(v, 3) * 1000 * 0.4134;
  f[comp::kAttack] = frac(a / 500);
  f[comp::kRelease] = frac(r / 5000);
  const auto [lp, hp] = dyn3_key_filters(v, 7, 10, notes);
  f[comp::kDetectorLowPass] = finite_float(lp);
  f[comp::kDetectorHighPass] = finite_float(hp);
  f[comp::kDry] = kDryFloor;
  const double g = std::max(at(v, 4), 0.0);
  // 6.0206 dB is a factor of 2. Up to there the wet level carries the gain; above it wet stays at
  // 1 and the volume entry below carries all of it, so 9 dB is never applied twice. Both tests
  // must use the same limit.
  f[comp::kWet] = g <= 6.0206 ? finite_float(std::pow(10.0, g / 20)) : 1.0f;
  const double k = at(v, 0) * 0.3575;
  f[comp::kKnee] = frac(k / 24);
  f[comp::kLast] = 0.25f;
  if (on(v, 13)) {
    if (insert.keyed) {
      f[comp::kDetectorInput] = key_input_value();
    } else if (insert.track_channels == 2) {
      f[comp::kDetectorInput] = key_input_value();
      notes.add("Dyn3 External Key on with no key input: Pro Tools hears silence there, so the compressor never "
                "acts (its gain still applies); REAPER's does the same, keyed from the track's empty channels 3/4");
    } else {
      notes.add("Dyn3 External Key on with no key input, on a track wider than stereo: Pro Tools hears silence "
                "there and never acts; here it detects on its own signal");
    }
  }
  if (a > 500 || r > 5000) notes.add("compressor time past ReaComp's range held at its top (attack 500 ms, release 5 s)");
  if (k > 24) notes.add("compressor knee past ReaComp's 24 dB held at 24");
  out += reagate_reacomp_entry(false, f, false, ids.next(), append_paren("Dyn3 Compressor/Limiter", "ReaComp"),
                               stock_format("Dyn3 Compressor/Limiter %.3g:1", ratio));
  if (g > 6.0206) {
    out += volume_js_entry(g, false, ids.next(), append_paren("Dyn3 Compressor/Limiter gain", "Volume Adjustment"),
                           stock_format("%s %+.1f dB", "Dyn3 gain", g));
  }
  return out;
}

// Chooses between two targets: ReaGate for steep ratios or a keyless stereo gate, and the JS
// downward expander for the rest. Filters and key state are worked out first because both paths
// need them.
std::string dyn3_expander_to_reaper(const Dyn3Insert& insert, EntryCounter& ids, NoteSet& notes) {
  const std::vector<float>& v = insert.values;
  std::string out;
  if (on(v, 6)) out += polarity_entry("Dyn3 Expander/Gate", ids);
  const auto [lp, hp] = dyn3_key_filters(v, 8, 11, notes);
  const double range = at(v, 0);
  const double ratio = at(v, 1);
  const double threshold = at(v, 5);
  double a = at(v, 2) * 1000;
  double r = at(v, 3) * 1000;
  const double h = at(v, 4) * 1000;
  const bool key = on(v, 14);
  const bool look_ahead = on(v, 7);
  bool silent_gate = false;
  if (key && !insert.keyed) {
    if (insert.track_channels == 2) {
      silent_gate = true;
      notes.add("Dyn3 Expander/Gate External Key on with no key input: Pro Tools hears silence there, so it stays "
                "shut at its range; REAPER's gate does the same, keyed from the track's empty channels 3/4");
    } else {
      notes.add("Dyn3 Expander/Gate External Key on with no key input, on a track wider than stereo: Pro Tools "
                "keeps it shut at its range; here it detects on its own signal");
    }
  }
  const std::string preset = stock_format("Dyn3 Expander/Gate %.3g:1", ratio);
  // The limit sits just under 10 so that a ratio stored slightly below 10:1 still counts. A silent
  // gate comes here at any ratio, since only this path can key from the empty channels.
  if (ratio >= 9.99 || silent_gate) {
    if (a > 500 || r > 5000 || h > 1000) {
      notes.add("gate time past ReaGate's range held at its top (attack 500 ms, release 5 s, hold 1 s)");
    }
    const double d = std::fabs(range);
    // Deep ranges stretch the attack and shorten the release: at a range of -40 dB, 10 ms of
    // attack becomes 20 ms and 100 ms of release becomes 55 ms. The expander path below uses the
    // unscaled times.
    if (d > 20) a = a * d / 20;
    if (d > 22) r = r * 22 / d;
    std::array<float, 21> f{};
    f[gate::kThreshold] = finite_float(std::pow(10.0, threshold / 20));
    f[gate::kAttack] = frac(a / 500);
    f[gate::kRelease] = frac(r / 5000);
    if (look_ahead) {
      f[gate::kPreOpen] = kPreOpen2ms;
      notes.add("Dyn3 look-ahead written as a 2 ms pre-open (its length is not measured)");
    }
    f[gate::kHold] = frac(h / 1000);
    f[gate::kDetectorLowPass] = finite_float(lp);
    f[gate::kDetectorHighPass] = finite_float(hp);
    if (key && (insert.keyed || silent_gate)) f[gate::kDetectorInput] = key_input_value();
    // The range becomes a floor by mixing: dry passes constantly at c and the gated wet path adds
    // 1 - c, so an open gate sums to unity and a shut one leaves c. At -40 dB that is 0.01 dry and
    // 0.99 wet.
    const double c = std::pow(10.0, range / 20);
    f[gate::kDry] = finite_float(c);
    f[gate::kWet] = finite_float(1 - c);
    f[gate::kNoise] = kDryFloor;
    f[gate::kHysteresis] = 1.0f;
    f[gate::kLast] = kGateLast;
    if (ratio < 50 && !silent_gate) {
      notes.add("expander at 1:10 or more written as a gate, with Pro Tools' depth as its floor");
    }
    out += reagate_reacomp_entry(true, f, false, ids.next(), append_paren("Dyn3 Expander/Gate", "ReaGate"), preset);
    return out;
  }
  // The fourth value selects the key only when one is really present; a keyless stereo track has
  // already returned as a gate.
  out += js_entry_text("tbrandvik/expander",
                       stock_format("%.3f %.4f 0 %d 2 %.4f %.4f", threshold, ratio, key && insert.keyed ? 1 : 0, a, r), 7,
                       false, ids.next(), append_paren("Dyn3 Expander/Gate", "Downward Expander"), preset);
  if (range > -100) notes.add("expander depth (its floor) not carried: REAPER's Downward Expander has none");
  if (h >= 0.5) notes.add("expander hold not carried: REAPER's Downward Expander has none");
  if (look_ahead) notes.add("Dyn3 look-ahead not carried on an expander (REAPER's Downward Expander has none)");
  if (lp < 1 || hp > 0) notes.add("expander side-chain filter not carried");
  return out;
}

// Inverts the cookbook relation between shelf Q and slope S: s is 1/S, and its square root is
// returned. A q of 0.7071 gives 1 at any gain.
double shelf_q(double gain_db, double q) {
  const double a = std::pow(10.0, gain_db / 40);
  const double s = (1 / (q * q) - 2) / (a + 1 / a) + 1;
  // Slopes above 1.2 are held there, and the constant is sqrt(1/1.2), so the result is continuous
  // at the limit. At 12 dB and q 1, s is about 0.6 and 1/s about 1.67, so the constant is
  // returned. The negated test also catches NaN.
  if (!(s > 1e-9) || 1 / s > 1.2) return 0.9128709291752769;
  return std::sqrt(s);
}

// faltrix's bell correction serves both directions. A value that is not a number stands for
// no gain (or Q 1), since the table cannot be read at it.
double eq_gain_q(double gain_db, double q) {
  return reaeq::band_q(std::isfinite(gain_db) ? gain_db : 0.0, std::isfinite(q) ? q : 1.0);
}

}  // namespace korrin::revfx
