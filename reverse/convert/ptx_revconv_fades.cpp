// Module revconv (fades).
#include "convert/ptx_revconv_fades.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <set>
#include <utility>

#include "convert/ptx_revconv_clipgroups.h"

namespace korrin {

namespace {

constexpr double kNear = 0.005;                     // how far a fade may sit from a clip edge

}  // namespace

namespace revutil {

const std::vector<int32_t>& fade_fit_thresholds() {
  static const std::vector<int32_t> thresholds = [] {
    std::vector<int32_t> t;
    for (int32_t v = 250; v <= 4000; v += 250) t.push_back(v);
    for (int32_t v = 4500; v <= 8000; v += 500) t.push_back(v);
    for (int32_t v = 9000; v <= 16000; v += 1000) t.push_back(v);
    for (int32_t v : {18000, 20000, 24000, 28000, 32767}) t.push_back(v);
    return t;
  }();
  return thresholds;
}

const std::vector<FadeFitRow>& fade_fit_table() {
  static const std::vector<FadeFitRow> table(std::begin(kFadeFitData), std::end(kFadeFitData));
  return table;
}

RevFadeShape fade_fit_lookup(const std::vector<FadeFitRow>& table, int group, int32_t magnitude) {
  RevFadeShape out;
  const size_t first = static_cast<size_t>(group) * kFadeFitRows;
  if (group < 0 || first + kFadeFitRows > table.size()) return out;
  const FadeFitRow* rows = table.data() + first;
  const FadeFitRow* lower = nullptr;
  const FadeFitRow* upper = nullptr;
  if (magnitude < rows[0].threshold) {
    lower = upper = &rows[0];
  } else {
    int stop = 0;
    while (stop < kFadeFitRows && rows[stop].threshold <= magnitude) ++stop;
    lower = &rows[stop - 1];
    upper = stop < kFadeFitRows ? &rows[stop] : &rows[kFadeFitRows - 1];
    if (lower->threshold == magnitude) upper = lower;
  }
  const int64_t below = static_cast<int64_t>(magnitude) - lower->threshold;
  const int64_t above = static_cast<int64_t>(upper->threshold) - magnitude;
  const FadeFitRow* chosen = above < below ? upper : lower;
  out.shape = chosen->shape;
  out.curve = chosen->curve;
  double deviation = std::max(lower->deviation, upper->deviation);
  if (lower->shape != upper->shape && deviation < 0.6) deviation = 0.6;
  out.deviation = deviation > 0.25 ? deviation : 0;
  return out;
}

RevFadeRecord make_fade_piece(const ptxread::SessionFade& fade, int32_t index, int side,
                              int64_t anchor, int32_t anchor_kind) {
  RevFadeRecord r;
  r.record = index;
  r.kind = static_cast<int32_t>(fade.kind);
  r.slope = static_cast<int32_t>(fade.slope);
  r.pre_samples = fade.pre_samples;
  r.total_samples = fade.total_samples;
  r.anchor = anchor;
  r.anchor_kind = anchor_kind;
  r.type2 = static_cast<int32_t>(fade.in2_type);
  r.value2 = fade.in2_value;
  const bool in = side == kFadeInSide;
  r.type = static_cast<int32_t>(in ? fade.in_type : fade.out_type);
  r.value = in ? fade.in_value : fade.out_value;
  if (fade.has_curve) r.has_type = in ? fade.kind != 2 : fade.kind != 3;
  r.has_type2 = in && fade.kind == 3 && fade.has_in2 ? 1 : 0;
  return r;
}

RevFadeShape fade_shape_code(const ptxread::SessionFade& fade, int side, RevCounts& counts) {
  RevFadeShape out;
  const bool in = side == kFadeInSide;
  const int slope = static_cast<int>(fade.slope);
  out.shape = slope == 1 ? 7 : 0;
  if (!fade.has_curve) {
    // The record's slope was read but not its curve: a shape setting not measured.
    if (fade.slope != 0) ++counts.fade_shapes_unmeasured;
    return out;
  }
  const int type = static_cast<int>(in ? fade.in_type : fade.out_type);
  const int value = in ? fade.in_value : fade.out_value;
  bool equal_power = false;
  int shape_class = 0, shape_value = 0;
  if (!fade_shape_params(slope, type, value, in ? 1 : 0, equal_power, shape_class, shape_value)) {
    ++counts.fade_shapes_unmeasured;
    return out;
  }
  if (shape_class == 3) {
    out.deviation = 99;
    out.curve = in == (shape_value < 0) ? -1 : 1;
    out.shape = 6;
    return out;
  }
  if ((shape_class == 0 || shape_class == 1) && shape_value == 0) {
    if (equal_power) {
      if (shape_class == 0) {
        out.shape = 7;
      } else if (in) {
        out.shape = 1, out.curve = 0.31, out.deviation = 1.52;
      } else {
        out.shape = 5, out.curve = -0.06, out.deviation = 0.4;
      }
    } else {
      out.shape = 0;
      if (shape_class == 1) ++counts.scurve_fades_straight;
    }
    return out;
  }
  if (shape_class == 2) {
    switch (shape_value) {
      case -2: out.shape = 4, out.deviation = 0.48, out.curve = in ? -0.79 : 0.79; break;
      case -1: out.shape = 2, out.curve = in ? -0.8 : 0.8; break;
      case 1: out.shape = 2, out.deviation = 0.94, out.curve = in ? 0.92 : -0.92; break;
      case 2: out.shape = 7, out.deviation = 2.42, out.curve = in ? 0.97 : -0.97; break;
      default: out.shape = 0; break;
    }
    return out;
  }
  const int group = 8 * (equal_power ? 1 : 0) + 4 * shape_class + 2 * (shape_value < 0 ? 1 : 0) +
                    (in ? 0 : 1);
  // Held to the largest magnitude a 32-bit value can state, so that negating the lowest stays defined.
  const int64_t wide = shape_value < 0 ? -static_cast<int64_t>(shape_value) : shape_value;
  const int32_t magnitude = static_cast<int32_t>(std::min<int64_t>(wide, INT32_MAX));
  return fade_fit_lookup(fade_fit_table(), group, magnitude);
}

void count_level(double deviation, RevCounts& counts) {
  ++counts.fades_nearest;
  if (deviation >= 99) {
    ++counts.fade_step_presets;
  } else if (deviation > counts.fades_nearest_worst_db) {
    counts.fades_nearest_worst_db = deviation;
  }
}

void fade_envelope_decision(RevClip& clip, int side, const ptxread::SessionFade& fade,
                            double deviation, double length, bool plain_fades, RevCounts& counts) {
  const bool in = side == kFadeInSide;
  uint8_t& mark = in ? clip.fade_in_envelope : clip.fade_out_envelope;
  if (deviation <= 0) {
    mark = 0;
    return;
  }
  if (plain_fades) {
    mark = 0;
    count_level(deviation, counts);
    return;
  }
  mark = 1;
  int32_t* params = in ? clip.fade_in_params : clip.fade_out_params;
  params[0] = static_cast<int32_t>(fade.slope);
  params[1] = static_cast<int32_t>(in ? fade.in_type : fade.out_type);
  params[2] = in ? fade.in_value : fade.out_value;
  (in ? clip.fade_in_envelope_length : clip.fade_out_envelope_length) = length;
}

}  // namespace revutil

namespace revconv {

RevGroupFadeShapes group_fade_shapes(RevCounts& counts, bool plain_fades) {
  RevGroupFadeShapes s;
  s.shape_code = [&counts](const ptxread::SessionFade& fade, bool fade_in, double& curve, double& deviation) {
    const RevFadeShape shape =
        revutil::fade_shape_code(fade, fade_in ? revutil::kFadeInSide : revutil::kFadeOutSide, counts);
    curve = shape.curve;
    deviation = shape.deviation;
    return shape.shape;
  };
  s.make_record = [](const ptxread::SessionFade& fade, int32_t index, bool fade_in, int64_t anchor,
                     int32_t anchor_kind) {
    return revutil::make_fade_piece(fade, index, fade_in ? revutil::kFadeInSide : revutil::kFadeOutSide, anchor,
                                    anchor_kind);
  };
  s.count_level = [&counts](double deviation) { revutil::count_level(deviation, counts); };
  s.plain_fades = plain_fades;
  return s;
}

void read_fade_records(const uint8_t* bytes, uint64_t length, bool no_fades,
                       std::vector<ptxread::SessionFade>& fades) {
  fades.clear();
  if (no_fades) return;
  ptxread::read_fades(bytes, length, fades);
}

double fade_time(uint64_t stored, bool ticks, const revutil::PositionClock& clock,
                 const revutil::TimeBase& base) {
  if (!ticks) return static_cast<double>(stored) / revutil::session_rate(base);
  // The whole 40-bit value, read as only its low 32 bits when that is all it holds.
  const double tick = static_cast<double>(
      stored_ticks(static_cast<int64_t>(stored), stored > static_cast<uint64_t>(0xFFFFFFFFu)));
  return clock.seconds(tick, true);
}

namespace {

double end_of(const RevClip& c) { return c.position + (c.warped_length > 0 ? c.warped_length : c.length); }

// The kept clips of one track by start and by end, kept current while crossfades move edges,
// so that a fade finds the clips near it by a search.
class EdgeIndex {
 public:
  explicit EdgeIndex(const std::vector<RevClip>& clips) : clips_(clips) {
    for (size_t i = 0; i < clips.size(); ++i) add(i);
  }
  void remove(size_t i) {
    starts_.erase({clips_[i].position, i});
    ends_.erase({end_of(clips_[i]), i});
  }
  void add(size_t i) {
    const double s = clips_[i].position;
    const double e = end_of(clips_[i]);
    if (std::isfinite(s)) starts_.insert({s, i});
    if (std::isfinite(e)) ends_.insert({e, i});
  }
  // The clips whose start or end lies near t, in list order.
  std::vector<size_t> near(double t) const {
    std::vector<size_t> out;
    const auto collect = [&](const std::set<std::pair<double, size_t>>& edges) {
      for (auto it = edges.lower_bound({t - 2 * kNear, 0}); it != edges.end() && it->first <= t + 2 * kNear; ++it) {
        out.push_back(it->second);
      }
    };
    collect(starts_);
    collect(ends_);
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
  }

 private:
  const std::vector<RevClip>& clips_;
  std::set<std::pair<double, size_t>> starts_, ends_;
};

struct BindContext {
  const std::vector<ptxread::SessionFade>& fades;
  const RevWarpMaps& warps;
  const revutil::TickClock& ticks;
  double rate;
  bool plain_fades;
  RevCounts& counts;
};

void set_side(RevClip& clip, int side, const RevFadeShape& shape, const RevFadeRecord& record) {
  if (side == revutil::kFadeInSide) {
    clip.fade_in_shape = shape.shape;
    clip.fade_in_curve = shape.curve;
    clip.fade_in_record = record;
  } else {
    clip.fade_out_shape = shape.shape;
    clip.fade_out_curve = shape.curve;
    clip.fade_out_record = record;
  }
}

// One fade placement of a track: `row` its place in the playlist, `t` its time.
void bind_one(std::vector<RevClip>& clips, EdgeIndex& index, const BindContext& cx, int32_t row,
              int32_t ref, double t, int64_t anchor, int32_t anchor_kind) {
  const ptxread::SessionFade& fade = cx.fades[static_cast<size_t>(ref)];
  const double length = fade.total_samples / cx.rate;
  const double pre = fade.pre_samples / cx.rate;
  int64_t left = -1, right = -1;
  int32_t left_row = -1, right_row = -1;
  double left_distance = kNear, right_distance = kNear;
  bool left_by_row = false, right_by_row = false;
  for (size_t i : index.near(t)) {
    const RevClip& c = clips[i];
    const double end_gap = std::fabs(end_of(c) - t);
    const double start_gap = std::fabs(c.position - t);
    const bool starts_near = start_gap <= kNear;
    if (end_gap <= kNear) {
      if (c.row_entry >= 0 && c.row_entry < row) {
        if (c.row_entry > left_row) {
          left = static_cast<int64_t>(i);
          left_row = c.row_entry;
          left_by_row = true;
        }
        if (!starts_near) continue;
      } else if (!left_by_row && end_gap < left_distance) {
        left = static_cast<int64_t>(i);
        left_distance = end_gap;
      }
    }
    if (starts_near) {
      if (c.row_entry > row) {
        if (!right_by_row || c.row_entry < right_row) {
          right = static_cast<int64_t>(i);
          right_row = c.row_entry;
          right_by_row = true;
        }
      } else if (!right_by_row && start_gap < right_distance) {
        right = static_cast<int64_t>(i);
        right_distance = start_gap;
      }
    }
  }
  const auto record_for = [&](int side) {
    return revutil::make_fade_piece(fade, ref, side, anchor, anchor_kind);
  };
  // A fade-out on the left clip's end, a fade-in on the right clip's start.
  const int side = fade.kind == 2 ? revutil::kFadeOutSide : revutil::kFadeInSide;
  const int64_t edge = fade.kind == 2 ? left : right;
  if ((fade.kind == 2 || fade.kind == 3) && edge >= 0) {
    RevClip& c = clips[static_cast<size_t>(edge)];
    const RevFadeShape shape = revutil::fade_shape_code(fade, side, cx.counts);
    set_side(c, side, shape, record_for(side));
    (side == revutil::kFadeInSide ? c.fade_in_length : c.fade_out_length) = length;
    ++(side == revutil::kFadeInSide ? cx.counts.fade_ins : cx.counts.fade_outs);
    revutil::fade_envelope_decision(c, side, fade, shape.deviation, length, cx.plain_fades, cx.counts);
    return;
  }
  if (fade.kind != 1 || left < 0 || right < 0) {
    ++cx.counts.fades_off_edge;
    return;
  }
  const size_t li = static_cast<size_t>(left);
  const size_t ri = static_cast<size_t>(right);
  const RevFadeShape in_shape = revutil::fade_shape_code(fade, revutil::kFadeInSide, cx.counts);
  const RevFadeShape out_shape = revutil::fade_shape_code(fade, revutil::kFadeOutSide, cx.counts);
  const double post = length - pre;
  const double half_sample = 0.5 / cx.rate;
  const double left_end = end_of(clips[li]);
  const double left_extension =
      std::fabs(left_end - t) >= half_sample && t - left_end + post > 0 ? t - left_end + post : post;
  const RevClip& r = clips[ri];
  const double start = r.position;
  double right_extension = 0;
  bool extend = false;
  if (std::fabs(start - t) >= half_sample) {
    const double amount = start - t + pre;
    if (amount >= 0 && amount <= start &&
        revconv::warped_offset(r, -amount, cx.warps, cx.ticks) <= r.source_offset) {
      right_extension = amount;
      extend = true;
    }
  }
  if (!extend && revconv::warped_offset(r, -pre, cx.warps, cx.ticks) <= r.source_offset && pre <= start) {
    right_extension = pre;
    extend = true;
  }
  const RevFadeRecord out_record = record_for(revutil::kFadeOutSide);
  const RevFadeRecord in_record = record_for(revutil::kFadeInSide);
  index.remove(li);
  if (ri != li) index.remove(ri);
  if (!extend) {
    RevClip& lc = clips[li];
    lc.crossfaded = 1;
    lc.fade_out_length = pre > 0 ? pre : length;
    set_side(lc, revutil::kFadeOutSide, out_shape, out_record);
    lc.fade_out_envelope = 0;
    RevClip& rc = clips[ri];
    rc.fade_in_length = post > 0 ? post : length;
    set_side(rc, revutil::kFadeInSide, in_shape, in_record);
    rc.fade_in_envelope = 0;
    if (in_shape.deviation > 0) revutil::count_level(in_shape.deviation, cx.counts);
    if (out_shape.deviation > 0) revutil::count_level(out_shape.deviation, cx.counts);
  } else {
    // Both extensions are measured on the clips as they stood before either moves.
    const double left_source = revconv::warped_offset(clips[li], left_extension, cx.warps, cx.ticks);
    const double right_source = revconv::warped_offset(clips[ri], -right_extension, cx.warps, cx.ticks);
    RevClip& lc = clips[li];
    lc.crossfaded = 1;
    lc.fade_out_length = length;
    lc.length += left_source;
    if (lc.warped_length > 0) lc.warped_length += left_extension;
    RevClip& rc = clips[ri];
    rc.position -= right_extension;
    rc.source_offset -= right_source;
    rc.length += right_source;
    if (rc.warped_length > 0) rc.warped_length += right_extension;
    rc.fade_in_length = length;
    set_side(lc, revutil::kFadeOutSide, out_shape, out_record);
    set_side(rc, revutil::kFadeInSide, in_shape, in_record);
    revutil::fade_envelope_decision(rc, revutil::kFadeInSide, fade, in_shape.deviation, length,
                                    cx.plain_fades, cx.counts);
    revutil::fade_envelope_decision(lc, revutil::kFadeOutSide, fade, out_shape.deviation, length,
                                    cx.plain_fades, cx.counts);
    // REAPER's two overlapping items hold no splice: a session made from them again splits the
    // overlap in its middle, and the clips then meet there, not where they meet in this session.
    if (fade.pre_samples != std::floor(fade.total_samples / 2)) ++cx.counts.crossfades_off_middle;
  }
  index.add(li);
  if (ri != li) index.add(ri);
  ++cx.counts.crossfades_written;
}

// The track and the clips whose edge the fade of a record not understood stands at, for the
// list of lost fades: "Gtr: \"Take 1\" at 4.000 s".
std::string lost_fade_text(const std::string& track, const std::vector<RevClip>& clips, const EdgeIndex& index,
                           double t) {
  std::string text = track + ":";
  bool named = false;
  for (size_t i : index.near(t)) {
    const RevClip& c = clips[i];
    if (std::fabs(c.position - t) > kNear && std::fabs(end_of(c) - t) > kNear) continue;
    text += (named ? " and " : " ") + std::string("\"") + c.name + "\"";
    named = true;
  }
  if (!named) text += " no clip edge";
  char at[48];
  std::snprintf(at, sizeof at, " at %.3f s", t);
  return text + at;
}

}  // namespace

void bind_fades(std::map<uint16_t, std::vector<RevClip>>& kept, const std::vector<uint16_t>& entries,
                const std::vector<RevMatchedPlaylist>& matched,
                const std::vector<ptxread::AudioPlaylist>& playlists,
                const std::map<uint16_t, bool>& tick_based,
                const std::vector<ptxread::SessionFade>& fades, const RevWarpMaps& warps,
                const revutil::TimeBase& base, bool plain_fades, RevCounts& counts,
                std::vector<std::string>* lost) {
  const revutil::PositionClock positions(base);
  const revutil::TickClock ticks(base);
  const BindContext cx{fades, warps, ticks, revutil::session_rate(base), plain_fades, counts};
  for (size_t e = 0; e < entries.size() && e < matched.size(); ++e) {
    const RevMatchedPlaylist& m = matched[e];
    if (m.name.empty() || m.index >= playlists.size()) continue;
    const auto found = kept.find(entries[e]);
    if (found == kept.end() || found->second.empty()) continue;
    std::vector<RevClip>& clips = found->second;
    const auto tb = tick_based.find(entries[e]);
    const bool on_ticks = tb != tick_based.end() && tb->second;
    const ptxread::AudioPlaylist& list = playlists[m.index];
    EdgeIndex index(clips);
    const size_t rows = std::min({list.fade.size(), list.clip.size(), list.position.size()});
    for (size_t row = 0; row < rows; ++row) {
      if (list.fade[row] == 0) continue;
      const int32_t ref = list.clip[row];
      const uint64_t stored = list.position[row];
      const double t = fade_time(stored, on_ticks, positions, base);
      if (ref < 0 || static_cast<size_t>(ref) >= fades.size() || fades[static_cast<size_t>(ref)].kind == 0) {
        ++counts.fade_records_odd;
        if (lost != nullptr) lost->push_back(lost_fade_text(m.name, clips, index, t));
        continue;
      }
      const int64_t anchor = static_cast<int64_t>(stored & 0xFFFFFFFFULL);
      bind_one(clips, index, cx, static_cast<int32_t>(row), ref, t, anchor, on_ticks ? 2 : 1);
    }
    revutil::sort_clips(clips);
  }
}

}  // namespace revconv
}  // namespace korrin
