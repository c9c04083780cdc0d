// A clip's Clip Effects as a Channel Strip of REAPER's effects in the item's take FX.
#include "write/ptx_revfx_clipfx.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <utility>

#include "write/ptx_revfx_entry.h"
#include "write/ptx_revshared.h"

namespace korrin::revfx {
namespace {

constexpr const char* kTakeFxHead = "      <TAKEFX\n        SHOW 0\n        LASTSEL 0\n        DOCKED 0\n";

// These strings open the parameter names that `clip_effects_strip` puts together, such as "EQ Low"
// with " Gain", so they must keep the session's spelling. Their order matters too: the first and
// last band are the ones that can become shelves.
const char* const kBands[4] = {"EQ Low", "EQ Low-Mid", "EQ High-Mid", "EQ High"};
const char* const kFilters[2] = {"Filter 1", "Filter 2"};

// Pro Tools' measured points of a ratio control (position, ratio).
using RatioPoints = std::vector<std::pair<double, double>>;

// exp of ln(ratio) interpolated linearly in x through the points, the last segment continued
// past the last point; 1 at 0 and below.
double ratio_at(const RatioPoints& points, double x) {
  if (x <= 0) return 1;
  // Needs at least two points with rising positions. The search stops at the last index, so a
  // position past the end uses the last segment. Halfway between (0.171875, 2) and (0.253906, 3)
  // the result is the square root of 6, about 2.45, not 2.5.
  std::size_t i = 1;
  while (i + 1 < points.size() && x > points[i].first) ++i;
  const auto [x0, r0] = points[i - 1];
  const auto [x1, r1] = points[i];
  return std::exp(std::log(r0) + (std::log(r1) - std::log(r0)) * (x - x0) / (x1 - x0));
}

// 20 Hz at 0, 21 kHz at 1.
double frequency_of(double v) { return 20 * std::pow(1050.0, v); }
// 0.2 at 0, about 4.47 at 0.5 and 100 at 1.
double q_of(double v) { return 0.2 * std::pow(500.0, v); }

// The whole number of three steps that a type control stands at (its value held to 0..1).
std::int32_t type_of(double v) { return static_cast<std::int32_t>(std::floor(3 * v + 0.5)); }

// A rate that is zero, negative, infinite or not a number falls back to 48000; a NaN already fails
// the comparison with zero.
double rate_of(const RevShared& s) {
  const double r = s.session_rate_hz;
  return r > 0 && std::isfinite(r) ? r : 48000.0;
}

// The entries of the clip's strip, its notes and written parts; nothing is counted.
std::string clip_entries(const NamedValues& list, bool stereo_pair, std::uint32_t base, NoteSet& notes,
                         std::vector<std::string>& parts) {
  EntryCounter ids{base, 0};
  return channel_strip_to_reaper(clip_effects_strip(list), stereo_pair, false, rate_of(revshared::state()), ids, notes,
                                 parts);
}

NamedValues named(const std::vector<ClipEffectParam>& effects) {
  NamedValues list;
  list.reserve(effects.size());
  for (const ClipEffectParam& p : effects) list.emplace_back(p.name, p.value);
  return list;
}

}  // namespace

// The units are worked out for each section whether the clip changed it or not; the `touched`
// tests only decide the presence flags and the flags for settings that are reported instead of
// converted.
ChannelStrip clip_effects_strip(const NamedValues& list) {
  // v: a value that becomes a unit, held to 0..1; raw: one that is only compared.
  const auto v = [&](const std::string& key) { return std::clamp(param_by_name(list, key), 0.0, 1.0); };
  const auto raw = [&](const char* key) { return param_by_name(list, key); };
  const auto on = [&](const std::string& key) { return v(key) >= 0.5; };
  const auto touched = [&](const std::string& key) { return is_channel_strip_param(list, key); };
  ChannelStrip s;
  s.name = "Clip Effects";
  s.polarity = false;
  // The middle of the control is no gain: 0 gives -36 dB, 0.5 gives 0 dB and 1 gives +36 dB.
  s.input_trim_db = (v("Input Trim") - 0.5) * 72;

  s.eq_present = false;
  for (std::size_t i = 0; i < 4; ++i) {
    const std::string n = kBands[i];
    StripBand& b = s.bands[i];
    b.in = on(n + " In/Out");
    // The two middle bands are never shelves, whatever their Type value says, though a changed
    // Type still marks the EQ as present below.
    b.shelf = (i == 0 || i == 3) && on(n + " Type");
    b.gain_db = (v(n + " Gain") - 0.5) * 48;
    b.frequency = frequency_of(v(n + " Frequency"));
    b.q = q_of(v(n + " Q"));
    // One changed parameter of one band is enough to make the whole EQ present, even when that
    // band is switched out.
    for (const char* k : {" In/Out", " Type", " Gain", " Frequency", " Q"}) s.eq_present = s.eq_present || touched(n + k);
  }
  s.eq_on = on("EQ On/Off");

  s.filters_present = false;
  for (std::size_t i = 0; i < 2; ++i) {
    const std::string n = kFilters[i];
    StripFilter& f = s.filters[i];
    f.in = on(n + " In/Out");
    // The clamped value gives 0 to 3 with the borders at 1/6, 1/2 and 5/6: 0.16 becomes 0, 0.17
    // becomes 1, 0.5 becomes 2 and 1 becomes 3.
    f.type = type_of(v(n + " Type"));
    f.frequency = frequency_of(v(n + " Frequency"));
    f.q = q_of(v(n + " Q"));
    f.slope24 = on(n + " Slope 12/24dB");
    for (const char* k : {" In/Out", " Type", " Frequency", " Q", " Slope 12/24dB"}) {
      s.filters_present = s.filters_present || touched(n + k);
    }
  }
  s.filters_on = on("Filters On/Off");
  s.dynamics_on = on("Dynamics On/Off");

  s.side_chain.peak = on("Sc Detector Type Avg/Pk");
  s.side_chain.filter_in = on("Sc Filter In/Out");
  s.side_chain.filter_type = type_of(v("Sc Filter Type"));
  s.side_chain.filter_frequency = frequency_of(v("Sc Filter Frequency"));
  s.side_chain.source = on("Sc Source") ? 2 : 0;

  auto& x = s.expander;
  x.in = on("Exp In/Out");
  const double xr = v("Exp Ratio");
  x.ratio = ratio_at({{0, 1}, {0.614583, 3}, {0.909404, 10}}, xr);
  // The limit stands a hair above the last measured position, so a control exactly on that point
  // still counts as measured. At 1 the continued segment gives a ratio of about 14.5.
  x.ratio_extrapolated = xr > 0.909405;
  x.threshold_db = 70 * v("Exp Threshold") - 80;
  // Runs from 0.02 ms at 0 to 2000 ms at 1; release and hold below run from 1 ms to 10 s.
  x.attack_ms = 0.02 * std::pow(10.0, 5 * v("Exp Attack Time"));
  x.release_ms = std::pow(10.0, 4 * v("Exp Release Time"));
  x.hold_ms = std::pow(10.0, 4 * v("Exp Hold Time"));
  x.hold_set = touched("Exp Hold Time");
  x.knee = 30 * v("Exp Knee");
  // The scale is turned round: 1 gives 0 dB, 0.5 gives -54 dB and 0 gives -108 dB.
  x.depth_db = -108 * (1 - v("Exp Depth"));
  x.hysteresis_unmeasured = touched("Exp Hysteresis");
  x.hysteresis_known = false;

  auto& c = s.compressor;
  c.in = on("Cmp In/Out");
  const double cr = v("Cmp Ratio");
  c.ratio = ratio_at({{0, 1}, {0.171875, 2}, {0.253906, 3}, {0.3359375, 4}, {0.593715, 10}}, cr);
  c.ratio_extrapolated = cr > 0.593716;
  c.makeup_db = 30 * v("Cmp Gain Makeup");
  c.threshold_db = 60 * v("Cmp Threshold") - 60;
  c.attack_ms = 0.1 * std::pow(10.0, 4 * v("Cmp Attack Time"));
  c.release_ms = std::pow(10.0, 4 * v("Cmp Release Time"));
  c.knee_db = 30 * v("Cmp Knee");
  c.depth_set = touched("Cmp Depth");

  s.fader_written = false;
  s.clip_fader_set = touched("Fader Volume");
  // Compared without the clamp and with a small tolerance, so rounding noise around zero does not
  // count as a change while a negative value does.
  s.order_changed = std::fabs(raw("Process Order")) >= 1e-4;
  s.range_changed = std::fabs(raw("EQ Range")) >= 1e-4 || std::fabs(raw("Dynamics Range")) >= 1e-4;
  return s;
}

std::string write_clip_effects(const NamedValues& list, bool stereo_pair, std::uint32_t base) {
  // The indent is shared state that lives outside this call, so it is set before any entry text is
  // built.
  entry_globals().entry_indent = "        ";
  NoteSet notes;
  std::vector<std::string> parts;
  const std::string entries = clip_entries(list, stereo_pair, base, notes, parts);
  RevShared& s = revshared::state();
  // Counted ahead of the empty check, so a clip whose effects give no entry still leaves its notes
  // in the summary.
  for (const std::string& note : notes.notes) s.notes.clip_effects_approx[note] += 1;
  if (entries.empty()) return entries;
  for (const std::string& part : parts) s.notes.clip_effect_kinds[part] += 1;
  s.counts.clip_effect_clips += 1;
  return kTakeFxHead + entries + "      >\n";
}

std::string clip_take_fx(const RevClip& clip, std::uint32_t base, bool stereo_pair) {
  std::string text = write_clip_effects(named(clip.active_effects), stereo_pair, base);
  if (!text.empty()) revshared::state().notes.clip_effect_clip_names.insert(clip.name);
  return text;
}

// Finds out what is carried by building each clip's entries once more and looking only at whether
// the text is empty; the text, notes and parts of this trial are dropped.
std::vector<std::string> clip_effects_not_carried(
    const std::map<std::string, std::vector<ClipEffectParam>>& effects, const std::vector<RevTrack>& tracks) {
  std::set<std::string> carried;
  const auto look = [&](const RevClip& clip) {
    // Skips names without Clip Effects and names already settled, since one clip that carries its
    // effects is enough for all clips of that name.
    if (effects.count(clip.name) == 0 || carried.count(clip.name) != 0) return;
    NoteSet notes;
    std::vector<std::string> parts;
    // The entry settings are put back after the trial, so nothing it changes in them reaches the
    // chains written later.
    const EntryGlobals kept = entry_globals();
    // No active effects counts as carried, because then the clip has nothing left for take FX to
    // hold.
    const bool written = clip.active_effects.empty() ||
                         !clip_entries(named(clip.active_effects), clip.side != 0, 0, notes, parts).empty();
    entry_globals() = kept;
    if (written) carried.insert(clip.name);
  };
  for (const RevTrack& track : tracks) {
    for (const RevClip& clip : track.clips) look(clip);
    for (const RevLane& lane : track.lanes) {
      for (const RevClip& clip : lane.clips) look(clip);
    }
  }
  std::vector<std::string> names;
  // Walking the map gives the names in sorted order, each one once.
  for (const auto& entry : effects) {
    if (carried.count(entry.first) == 0) names.push_back(entry.first);
  }
  return names;
}

}  // namespace korrin::revfx
