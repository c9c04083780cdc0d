// Module mmauto: the lane records, the pan and width planner, the dual pan planner, and the
// volume, mute and aux-track planners.
#include "mix/ptx_mmauto.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "runtime/ptx_compat.h"

namespace korrin {

namespace {

// Pan planners sample on a fixed grid of this many samples and do not coarsen it.
constexpr std::int64_t kPanStep = 48;
// The gain above which a level no longer fits under the fader's top (+12 dB).
constexpr double kFaderTopGain = 3.993014920651577;

std::string count(std::size_t n) { return compat::str_u64(n); }
std::string plus(std::int32_t v) { return compat::str_i32_signed(v); }

// A NaN fails both comparisons and comes out as 1.
double clamp_knob(double v) {
  if (v < 1 && v > -1) return v;
  if (v <= -1) return -1;
  return 1;
}

// Times are in seconds, and a tie between two samples goes to the even one. At a rate of 48000,
// 0.5 seconds is sample 24000.
std::int64_t sample_of(double t, double rate) { return compat::round_half_even_int(t * rate); }

// The grid of the pan planners over the sorted points of one or two envelopes: from the
// smallest to the largest time, plus each point's sample and the one before. Nothing before
// the session start: a lane verb refuses a negative position, and the value there is the
// lane's initial value. It is walked without being made (sample_grid, visit_grid), so a long
// span costs the places its envelopes pass, not its length.
struct PanGrid {
  // The times of both envelopes, one list after the other, so they are not in order as a whole.
  std::vector<double> times;
  // Start and end stay 0 when there are no points. Whether the grid is empty is therefore read
  // from times, never from these two.
  std::int64_t start = 0;
  std::int64_t end = 0;
  double rate = 48000;
  // The curves are borrowed, not owned: they must outlive the grid. The planners here point them
  // at curves held in the EnvContext.
  std::vector<const Curve*> curves;
};

// Either list may be empty, as for a track with a pan envelope and no width envelope; the span
// then comes from the other one.
PanGrid pan_grid(const std::vector<EnvPoint>& a, const std::vector<EnvPoint>& b, double rate,
                 std::vector<const Curve*> curves) {
  PanGrid g;
  g.times = point_times(a);
  const std::vector<double> tb = point_times(b);
  g.times.insert(g.times.end(), tb.begin(), tb.end());
  g.rate = rate;
  g.curves = std::move(curves);
  if (!g.times.empty()) {
    // The joined list is not in order, so both ends are searched for. Times 0.5 and 2.0 from one
    // envelope and 0.25 from the other give samples 12000 to 96000 at a rate of 48000.
    const auto [lo, hi] = std::minmax_element(g.times.begin(), g.times.end());
    g.start = sample_of(*lo, rate);
    g.end = sample_of(*hi, rate);
  }
  return g;
}

// The function sampled along the grid (its curves those of the grid unless given).
void sample_pan(mmenv::Fn& fn, const PanGrid& g, BreakpointList& out,
                const std::vector<const Curve*>* curves = nullptr) {
  // Without points there is no span to walk: the lane gets no breakpoints, and the function's
  // value at time 0 becomes its initial value.
  if (g.times.empty()) {
    out.breakpoints.clear();
    out.initial = fn.value_at(0.0);
    return;
  }
  sample_grid(fn, g.start, g.end, kPanStep, g.times, g.rate, true, curves ? *curves : g.curves,
              out);
}

// visit at the grid's positions as a function of key_fn's memo key reads them.
void visit_pan(mmenv::Fn& key_fn, const PanGrid& g, const std::function<void(double)>& visit) {
  // With no points visit is never called, so a maximum the caller gathers through it keeps its
  // starting value.
  if (g.times.empty()) return;
  visit_grid(key_fn, g.start, g.end, kPanStep, g.times, g.rate, true, g.curves, visit);
}

// The last sample a lane holds (its positions are unsigned 32-bit).
constexpr double kLastLaneSample = 4294967295.0;

// Whether every point's sample lies within what a lane can hold, before or after the session
// start. A point beyond it can be neither written nor sampled to (its grid would not end).
bool fits_lane(const std::vector<EnvPoint>& points, double rate) {
  // The test is written so that a NaN time fails it and the envelope is refused. At a rate of
  // 48000 the last time that fits is about 89478.485 seconds.
  return std::all_of(points.begin(), points.end(), [rate](const EnvPoint& p) {
    return std::fabs(p.time * rate) <= kLastLaneSample;
  });
}

// The result is not in order across the two envelopes; volume_lanes searches it for its smallest
// and largest time instead of reading the ends.
std::vector<double> all_times(const std::vector<EnvPoint>& a, const std::vector<EnvPoint>& b) {
  std::vector<double> times = point_times(a);
  const std::vector<double> tb = point_times(b);
  times.insert(times.end(), tb.begin(), tb.end());
  return times;
}

// |20 log10 (a / b)|.
double db_apart(double a, double b) { return std::fabs(20 * std::log10(a / b)); }

// Zero curved points add no note, so callers pass their count without testing it.
void curved_note(TrackLanes& lanes, const std::string& label, const std::string& what, int k) {
  if (k > 0)
    lanes.notes.push_back(label + ": " + what + ": " + std::to_string(k) +
                          " point(s) of a curved shape (2 to 5), written as straight ramps");
}

// Static knobs from the initial values of two knob lanes; hard left and right is the
// session's default and leaves them unset.
void knobs_from(MixValues& mix, const BreakpointList& l, const BreakpointList& r) {
  // Both knobs must stand at their outer ends for this. With left at -100 and right at 90 both are
  // set below, the left one included.
  if (l.initial == -100 && r.initial == 100) {
    mix.has_left_knob = mix.has_right_knob = false;
    mix.left_knob = mix.right_knob = 0;
    return;
  }
  mix.has_left_knob = mix.has_right_knob = true;
  mix.left_knob = l.initial;
  mix.right_knob = r.initial;
}

// The knob lanes that hold breakpoints.
void set_knob_lanes(TrackLanes& lanes, BreakpointList& left, BreakpointList& right) {
  // The lists are moved from, so a caller must take their initial values and counts for the mix
  // and the notes before this call.
  if (!left.breakpoints.empty()) {
    lanes.has_left_knob = true;
    lanes.left_knob = std::move(left);
  }
  if (!right.breakpoints.empty()) {
    lanes.has_right_knob = true;
    lanes.right_knob = std::move(right);
  }
}

// Samples the envelope into one pan lane. When the law has no depth text, the level the law gives
// along the way is left in ctx for volume_lanes, and level_flag says so. A refusal returns before
// mix is touched, so the static pan stands.
void mono_pan_path(const LevelSetup& setup, const Envelope& env, const PanLawContext& law,
                   MixValues& mix, TrackLanes& lanes, EnvContext& ctx, bool& level_flag) {
  const std::string& label = setup.fader.label;
  const std::string n = count(env.pan.size());
  double l = 0, r = 0;
  // Written as a negated comparison so that a NaN gain is refused as well. The centre gains are
  // only a probe: l and r are not used, just whether the law can be computed, and this matters
  // only where its level is needed later.
  if (!(law.law.gain > 0) ||
      (law.depth.empty() && !pan_law_gains_checked(law.law.gain, 0, law.law.flags, l, r))) {
    lanes.unwritten.push_back(label + ": pan envelope of " + n +
                              " point(s): what REAPER plays under this project's pan law (" +
                              pan_law_note(law.law) +
                              ") is not a rule yet, so the envelope is not written");
    return;
  }
  // The points, the curve and the place are kept in ctx and not in locals, because the level
  // factor set at the end points to them and volume_lanes reads it after this returns.
  ctx.points_a = sorted_points(env.pan);
  curved_note(lanes, label, "pan envelope", count_curved_points(ctx.points_a));
  ctx.place_curve = make_curve(ctx.points_a, true);
  ctx.pan_place.law = &law.law;
  ctx.pan_place.base_pan = setup.fader.pan;
  // With a depth text only the place is wanted, and no level is handed to the volume lane at the
  // end.
  ctx.pan_place.pan_only = !law.depth.empty();
  ctx.pan_place.curve = &ctx.place_curve;
  // The memo holds places worked out for the law, pan and curve set before, so it has to be
  // emptied whenever these change.
  ctx.pan_place.memo.clear();

  const PanGrid grid = pan_grid(ctx.points_a, {}, law.rate, {&ctx.place_curve});
  mmenv::PanPlace fn(&ctx.pan_place);
  BreakpointList list;
  sample_pan(fn, grid, list);
  // The limit is tested before mix changes. The grid is not made coarser here, unlike the one in
  // volume_lanes, so a list that is too long drops the whole envelope.
  if (list.breakpoints.size() > kMaxBreakpoints) {
    lanes.unwritten.push_back(label + ": pan envelope: " + count(list.breakpoints.size()) +
                              " breakpoints would be needed, more than this tool writes; the "
                              "envelope is not written");
    return;
  }
  // The lane's initial value replaces the static pan, since it is what plays before the first
  // breakpoint. A centre pan of 0 is left unmarked.
  mix.pan = list.initial;
  mix.has_pan = list.initial != 0;
  if (list.breakpoints.empty()) {
    lanes.notes.push_back(label + ": its pan envelope holds one place throughout: written as the pan, " +
                          plus(list.initial));
  } else {
    std::string note = label + ": pan envelope of " + n +
                       " point(s) (REAPER plays the track at its knob less the envelope, measured): "
                       "written as " +
                       count(list.breakpoints.size()) + " pan breakpoint(s) from sample " +
                       compat::str_i64(list.breakpoints.front().position) + " to " +
                       compat::str_i64(list.breakpoints.back().position) + ", the pan before them " +
                       plus(list.initial);
    if (law.depth.empty())
      note += "; the level REAPER's pan law gives at each place is in the volume automation";
    lanes.notes.push_back(std::move(note));
    // The list is moved only after the note has read its first and last positions.
    lanes.has_pan = true;
    lanes.pan = std::move(list);
  }
  // The law's level goes on as a factor with the setup's scale as divisor, because the base gain
  // can already contain that scale; without the divisor it would be counted twice.
  if (law.depth.empty()) {
    ctx.level_factor = {};
    ctx.level_factor.kind = 1;
    ctx.level_factor.place = &ctx.pan_place;
    ctx.level_factor.divisor = setup.scale;
    ctx.factor_curves = {&ctx.place_curve};
    // These times join those of the volume envelope in volume_lanes, so the level is also sampled
    // where only the pan moves.
    ctx.factor_times = point_times(ctx.points_a);
    level_flag = true;
  }
}

// Samples four lists from one rule: the place of each side (outputs 0 and 1) and the level of each
// side (2 and 3). If they fit the limit they become a build on two aux tracks. If only the levels
// are too long, it falls back to two knob lanes and one mean level in the volume lane.
void stereo_pan_path(const LevelSetup& setup, const Envelope& env, const PanLawContext& law,
                     bool pan, bool width, MixValues& mix, TrackLanes& lanes, EnvContext& ctx,
                     bool& level_flag) {
  const std::string& label = setup.fader.label;
  std::string what;
  if (pan) what = "a pan envelope of " + count(env.pan.size()) + " point(s)";
  if (pan && width) what += " and ";
  if (width) what += "a width envelope of " + count(env.width.size()) + " point(s)";
  const std::string head = label + ": stereo pan (PANMODE 5) with " + what;

  std::array<double, 4> g{};
  // The matrix at centre and full width is a probe: g is not used, just whether the law can be
  // computed. Of the depth texts only an empty one and "3.0" pass.
  if ((!law.depth.empty() && law.depth != "3.0") || !(law.law.gain > 0) ||
      !stereo_pan_matrix(law.law.gain, 0, 1.0, law.law.flags, g)) {
    lanes.unwritten.push_back(head + ": what REAPER plays under this project's pan law (" +
                              pan_law_note(law.law) +
                              ") is not a rule yet, so the envelope(s) are not written");
    return;
  }
  // A missing envelope becomes an empty point list, so the pointers below are set for one envelope
  // as well as for two.
  ctx.points_a = pan ? sorted_points(env.pan) : std::vector<EnvPoint>{};
  ctx.points_b = width ? sorted_points(env.width) : std::vector<EnvPoint>{};
  curved_note(lanes, label, "stereo pan envelope(s)",
              count_curved_points(ctx.points_a) + count_curved_points(ctx.points_b));
  ctx.curve_a = make_curve(ctx.points_a, true);
  ctx.curve_b = make_curve(ctx.points_b, true);
  mmenv::StPan& st = ctx.stereo_pan;
  st.law = &law.law;
  st.pan_points = &ctx.points_a;
  st.width_points = &ctx.points_b;
  st.pan_curve = &ctx.curve_a;
  st.width_curve = &ctx.curve_b;
  st.base_pan = setup.fader.pan;
  st.base_width = setup.fader.width;
  // A law gain of up to 1.000001 is divided out by itself, and a larger one is left in: 0.7 gives
  // a divisor of 0.7, while 1.4 gives 1.0.
  st.gain_divisor = law.law.gain <= 1.000001 ? law.law.gain : 1.0;
  st.level_divisor = setup.scale;
  // Clearing once is enough for the four passes below: st_pan_at gives the four values together,
  // and output only chooses among them.
  st.memo.clear();

  const PanGrid grid = pan_grid(ctx.points_a, ctx.points_b, law.rate, {&ctx.curve_a, &ctx.curve_b});
  BreakpointList left, right;
  st.output = 0;
  sample_pan(st, grid, left);
  st.output = 1;
  sample_pan(st, grid, right);
  const std::size_t most = std::max(left.breakpoints.size(), right.breakpoints.size());
  // Only the knob lists decide here, since both the build and the fallback need them. The level
  // lists are tested further down.
  if (most > kMaxBreakpoints) {
    lanes.unwritten.push_back(head + ": " + count(most) +
                              " breakpoints would be needed, more than this tool writes; not written");
    return;
  }
  // Spread is half the gap between the two sides' levels, because their mean lies in the middle:
  // sides 3 dB apart are each 1.5 dB off. Peak is the largest distance of either level from the
  // setup's scale, up or down.
  double spread = 0, peak = 0;
  visit_pan(st, grid, [&](double x) {
    const std::array<double, 4> v = mmenv::st_pan_at(st, x);
    spread = std::max(spread, db_apart(v[2], v[3]) / 2);
    peak = std::max({peak, db_apart(v[3], st.level_divisor), db_apart(v[2], st.level_divisor)});
  });
  // This is set before the level lists are known to fit, so build_wanted can be true while
  // has_build is not.
  lanes.build_wanted = true;
  BreakpointList c, d;
  st.output = 2;
  sample_pan(st, grid, c);
  st.output = 3;
  sample_pan(st, grid, d);
  // If either level list is too long, control goes on to the knob lanes below, which need no level
  // list of their own for each side.
  if (c.breakpoints.size() <= kMaxBreakpoints && d.breakpoints.size() <= kMaxBreakpoints) {
    lanes.has_build = true;
    lanes.build_left_pan = std::move(left);
    lanes.build_right_pan = std::move(right);
    lanes.build_left_level = std::move(c);
    lanes.build_right_level = std::move(d);
    lanes.build_what = what;
    lanes.build_peak_db = peak;
    lanes.pending.push_back(head +
                            ": it is written only as a build on two mono aux tracks with their "
                            "pan and volume automation, which the sends element makes where it "
                            "can");
    // Neither mix nor level_flag is changed on this way out: the build carries the levels in its
    // own lists, and the volume lane must not apply them a second time.
    return;
  }
  // The knobs and the two counts are read here because set_knob_lanes empties the lists later.
  knobs_from(mix, left, right);
  const std::size_t nl = left.breakpoints.size(), nr = right.breakpoints.size();
  lanes.notes.push_back(head +
                        " (REAPER plays the static pan less the pan envelope and the static width "
                        "times the width envelope, by its stereo pan rule; measured): written as "
                        "automation of the two knobs (left " +
                        count(nl) + " breakpoint(s), before them " + plus(left.initial) +
                        "; right " + count(nr) + ", before them " + plus(right.initial) +
                        "), the level in the volume automation");
  // Up to 0.05 dB the two sides are taken as equal and nothing is said.
  if (spread > 0.05)
    lanes.notes.push_back(label +
                          ": stereo pan (PANMODE 5) envelope(s): each side of the file wants a "
                          "level of its own at its place and one Pro Tools fader serves both: the "
                          "mean is written, and a side plays up to " +
                          compat::format_fixed(spread, 2) + " dB from REAPER's");
  set_knob_lanes(lanes, left, right);
  ctx.level_factor = {};
  ctx.level_factor.kind = 4;
  // The factor is computed by a callback on ctx.stereo_pan, so that object must stay in place, and
  // its curves with it, until volume_lanes has sampled the level.
  ctx.level_factor.callback = &mmenv::geo_mean;
  ctx.level_factor.user = &ctx.stereo_pan;
  ctx.level_factor.divisor = setup.scale;
  ctx.factor_curves = {&ctx.curve_a, &ctx.curve_b};
  ctx.factor_times = all_times(ctx.points_a, ctx.points_b);
  level_flag = true;
}

// The dual pan envelopes sorted into the context's points A (DUALPANENVL) and B (DUALPANENV),
// with the note on curved points.
void sort_dual_points(const Envelope& env, const std::string& label, TrackLanes& lanes,
                      EnvContext& ctx) {
  // This has to run before fill_dual_place or dual_build_lanes, which make their curves from these
  // two point lists.
  ctx.points_a = sorted_points(env.dual_left);
  ctx.points_b = sorted_points(env.dual_right);
  curved_note(lanes, label, "dual pan envelope(s)",
              count_curved_points(ctx.points_a) + count_curved_points(ctx.points_b));
}

// The context's dual places over curves A and B (the knob gains left to the caller).
mmenv::DualPlaceData& fill_dual_place(EnvContext& ctx, const PanLawContext& law, bool pan_only) {
  // The result refers to ctx.dual_place itself and not to a copy. The level factor points to the
  // same object later, so what a caller sets through the reference also shapes the volume lane.
  ctx.curve_a = make_curve(ctx.points_a, true);
  ctx.curve_b = make_curve(ctx.points_b, true);
  mmenv::DualPlaceData& dp = ctx.dual_place;
  dp.law = &law.law;
  dp.pan_only = pan_only;
  dp.points = {&ctx.points_a, &ctx.points_b};
  dp.curves = {&ctx.curve_a, &ctx.curve_b};
  // Both memos depend on the law, the curves and the knob gains, so they are emptied before a new
  // use.
  dp.memo.clear();
  dp.pair_memo.clear();
  return dp;
}

// The level the law gives the dual places (kind 2: the two sides, 3: the pair) handed to the
// volume lane.
void hand_off_dual_level(EnvContext& ctx, std::int32_t kind, double divisor, bool& level_flag) {
  // The factor is reset first so that no pointer of another kind remains from an earlier setting.
  ctx.level_factor = {};
  ctx.level_factor.kind = kind;
  ctx.level_factor.dual = &ctx.dual_place;
  ctx.level_factor.divisor = divisor;
  ctx.factor_curves = {&ctx.curve_a, &ctx.curve_b};
  ctx.factor_times = all_times(ctx.points_a, ctx.points_b);
  level_flag = true;
}

// Merges both envelopes into the single pan lane of a mono track and hands the pair's level to the
// volume lane. dual_pan_lanes has already tried the law at the centre and at both knobs, which is
// why the results of the gain calls are not tested here.
void mono_dual_path(const LevelSetup& setup, const Envelope& env, const PanLawContext& law,
                    const std::string& counts, MixValues& mix, TrackLanes& lanes,
                    EnvContext& ctx, bool& level_flag) {
  const std::string& label = setup.fader.label;
  const mmfader::TrackFader& f = setup.fader;
  sort_dual_points(env, label, lanes, ctx);
  mmenv::DualPlaceData& dp = fill_dual_place(ctx, law, false);
  auto& k = dp.knob_gains;
  // The first two gains are those of the left knob into the left and right channels, the last two
  // those of the right knob. They must be set before sampling, which reads them.
  pan_law_gains(law.law.gain, clamp_knob(f.left_knob), law.law.flags, k[0], k[1]);
  pan_law_gains(law.law.gain, clamp_knob(f.right_knob), law.law.flags, k[2], k[3]);

  const PanGrid grid = pan_grid(ctx.points_a, ctx.points_b, law.rate, {&ctx.curve_a, &ctx.curve_b});
  // Side -1 asks for the two sides taken together, where stereo_dual_path asks for side 0 and side
  // 1 one by one.
  mmenv::DualPlace fn(&dp, -1);
  BreakpointList list;
  sample_pan(fn, grid, list);
  if (list.breakpoints.size() > kMaxBreakpoints) {
    lanes.unwritten.push_back(label + ": dual pan envelope(s) " + counts + ": " +
                              count(list.breakpoints.size()) +
                              " breakpoints would be needed, more than this tool writes; they are "
                              "not written");
    return;
  }
  // Mix is changed only after the limit test, so a refused envelope leaves the static pan as it
  // was.
  mix.pan = list.initial;
  mix.has_pan = list.initial != 0;
  std::string x;
  if (!list.breakpoints.empty()) {
    x = count(list.breakpoints.size()) + " pan breakpoint(s), the pan before them " +
        plus(list.initial);
  } else {
    x = "the pan, " + plus(list.initial) + " (it holds one place throughout)";
  }
  lanes.notes.push_back(label + ": dual pan envelope(s) " + counts +
                        " on a track that plays a mono file (REAPER feeds the file to both knobs' "
                        "inputs and places each by its own side's envelope, then by the knobs, " +
                        signed_text(f.left_knob * 100, 0) + "% and " +
                        signed_text(f.right_knob * 100, 0) + "%; measured): written as " + x +
                        ", the level REAPER's pan law gives at each place in the volume automation");
  if (!list.breakpoints.empty()) {
    lanes.has_pan = true;
    lanes.pan = std::move(list);
  }
  // This runs with or without pan breakpoints, since the level can move while the place holds
  // still.
  hand_off_dual_level(ctx, 3, setup.scale, level_flag);
}

// Chooses between three results. With the knobs at rest each envelope drives one knob, unless the
// sides need levels too far apart, which calls for a build. With the knobs moved only a build can
// play it, and where the law does not allow one the envelopes are reported as not written.
void stereo_dual_path(const LevelSetup& setup, const Envelope& env, const PanLawContext& law,
                      const std::string& counts, MixValues& mix, TrackLanes& lanes,
                      EnvContext& ctx, bool& level_flag) {
  const std::string& label = setup.fader.label;
  const mmfader::TrackFader& f = setup.fader;
  const std::string& depth = law.depth;
  // The comparison is exact: a left knob at -0.99 already counts as moved.
  const bool hard = f.left_knob == -1.0 && f.right_knob == 1.0;
  const double gain = law.law.gain;
  const std::uint32_t flags = law.law.flags;
  double l = 0, r = 0;
  bool knobs_note = false, build = false, level_check = false;
  if (depth.empty() || depth == "3.0") {
    if (gain > 0) {
      // Each probe runs only if the one before it succeeded, so cr means that the law works at the
      // centre and at both knobs. The gains themselves are not kept.
      const bool c0 = pan_law_gains_checked(gain, 0, flags, l, r);
      const bool cl = c0 && pan_law_gains_checked(gain, clamp_knob(f.left_knob), flags, l, r);
      const bool cr = cl && pan_law_gains_checked(gain, clamp_knob(f.right_knob), flags, l, r);
      if (!hard) {
        (cr ? build : knobs_note) = true;
      } else {
        // With the knobs at rest a build is possible but not yet chosen; the spread measured
        // further down decides.
        level_check = cr;
      }
    } else if (!hard) {
      knobs_note = true;
    }
  } else if (!hard) {
    knobs_note = true;
  }
  if (knobs_note) {
    lanes.unwritten.push_back(
        label + ": dual pan envelope(s) " + counts + " with the track's knobs at " +
        signed_text(f.left_knob * 100, 0) + "% and " + signed_text(f.right_knob * 100, 0) +
        "%: REAPER places each side of the file by its envelope and THEN the two channels by the "
        "knobs (measured), so a side lies in both channels; a Pro Tools stereo track has one knob "
        "for each side and cannot play that. The envelopes are NOT written: the track plays at its "
        "knobs throughout");
    // Mix is untouched, so the static knobs stand as the note says.
    return;
  }
  // What arrives here is a build, whose law has been tried, or knobs at rest. The second case
  // still needs a positive gain and, without a depth text, a law that can be computed at the
  // centre.
  if (!build && (!(gain > 0) || (depth.empty() && !pan_law_gains_checked(gain, 0, flags, l, r)))) {
    lanes.unwritten.push_back(label + ": dual pan envelope(s) " + counts +
                              ": what REAPER plays under this project's pan law (" +
                              pan_law_note(law.law) +
                              ") is not a rule yet, so they are not written");
    return;
  }
  // Sorted once for both ways on: the build makes its curves from ctx.points_a and ctx.points_b.
  sort_dual_points(env, label, lanes, ctx);
  if (build) {
    dual_build_lanes(setup, law, counts, ctx, lanes);
    return;
  }
  mmenv::DualPlaceData& dp = fill_dual_place(ctx, law, !depth.empty());
  const PanGrid grid = pan_grid(ctx.points_a, ctx.points_b, law.rate, {&ctx.curve_a, &ctx.curve_b});
  BreakpointList left, right;
  {
    mmenv::DualPlace fl(&dp, 0), fr(&dp, 1);
    // Each knob follows one envelope, so its function is sampled with that envelope's curve alone.
    // The grid's times and span still come from both.
    const std::vector<const Curve*> ca{&ctx.curve_a}, cb{&ctx.curve_b};
    sample_pan(fl, grid, left, &ca);
    sample_pan(fr, grid, right, &cb);
  }
  const std::size_t most = std::max(left.breakpoints.size(), right.breakpoints.size());
  if (most > kMaxBreakpoints) {
    lanes.unwritten.push_back(label + ": dual pan envelope(s): " + count(most) +
                              " breakpoints would be needed, more than this tool writes; they are "
                              "not written");
    return;
  }
  // This stays 0 when the law has a depth text, so neither the build nor the note on the mean
  // level follows in that case.
  double spread = 0;
  if (depth.empty()) {
    mmenv::DualPlace pair(&dp, -1);  // the key of both sides' places
    // As the mean lies midway, each side is off by half the gap: sides 2 dB apart give a spread of
    // 1 dB.
    visit_pan(pair, grid, [&](double x) {
      spread = std::max(spread, db_apart(mmenv::dual_place_at(dp, 0, x).gain,
                                         mmenv::dual_place_at(dp, 1, x).gain) /
                                    2);
    });
    // Above 0.05 dB one fader cannot serve both sides, so the sampled knob lists are dropped in
    // favour of a build with a level for each side. Where the law failed at a knob, the mean is
    // used and the note below gives the difference.
    if (spread > 0.05 && level_check) {
      dual_build_lanes(setup, law, counts, ctx, lanes);
      return;
    }
  }
  // The knobs and counts have to be taken before set_knob_lanes moves the lists away.
  knobs_from(mix, left, right);
  const std::size_t nl = left.breakpoints.size(), nr = right.breakpoints.size();
  if (nl == 0 && nr == 0) {
    lanes.notes.push_back(label +
                          ": its dual pan envelope(s) hold one place throughout: written as the "
                          "knobs, " +
                          plus(left.initial) + " and " + plus(right.initial));
  } else {
    std::string note = label + ": dual pan envelope(s) " + counts +
                       " (REAPER plays each side of the file at - its envelope while the knobs are "
                       "at rest, measured): written as pan automation of the left knob (" +
                       count(nl) + " breakpoint(s), before them " + plus(left.initial) +
                       ") and of the right knob (" + count(nr) + " breakpoint(s), before them " +
                       plus(right.initial) + ")";
    if (depth.empty()) note += "; the level REAPER's pan law gives is in the volume automation";
    lanes.notes.push_back(std::move(note));
    set_knob_lanes(lanes, left, right);
  }
  if (spread > 0.05)
    lanes.notes.push_back(
        label + ": dual pan envelope(s) under the project's pan law (" + db_text(gain) +
        " at the center, PANLAWFLAGS " + compat::str_u32(flags) +
        "): each side of the file wants a level of its own at its place and one Pro Tools fader "
        "serves both: the mean is written, and a side plays up to " +
        compat::format_fixed(spread, 2) +
        " dB from REAPER's where the two envelopes stand at unlike distances from the center");
  if (depth.empty()) {
    // With a depth text the level is not handed on, which matches the pan_only places made above.
    hand_off_dual_level(ctx, 2, setup.scale, level_flag);
  }
}

}  // namespace

// A true result also adds a note to unwritten, so the call has an effect beyond its answer: it
// must be made once for each envelope and not be skipped.
bool refused_beyond(const std::vector<EnvPoint>& points, double rate, const std::string& label,
                    const char* name, std::vector<std::string>& unwritten) {
  if (fits_lane(points, rate)) return false;
  unwritten.push_back(label + ": envelope " + name +
                      " has a point beyond the last sample an automation lane holds (sample "
                      "4294967295): not written");
  return true;
}

MixValues mix_values_of(const StaticMix& m) {
  // The values are matched by position: four flags, then the four numbers in the same order.
  // Reordering the fields of MixValues would swap them without a compile error where the types
  // agree.
  return {m.has_fader, m.has_pan, m.has_left_knob, m.has_right_knob,
          m.level,     m.pan,     m.left_knob,     m.right_knob};
}

// Fixes the gain the volume lane starts from and the scale its law factor is divided by. The
// static mix gives both at first, and the cases below replace them where the law has a depth text.
void level_setup(LevelSetup& out, const mmfader::TrackFader& fader, const StaticMix& mix,
                 const PanLawContext& law, bool muted, bool keep_on_fader) {
  // The whole setup is reset, so nothing of an earlier track remains in it.
  out = LevelSetup{};
  out.fader = fader;
  out.channels = fader.channels;
  out.base_gain = mix.gain;
  out.scale = mix.scale;
  out.muted = muted;
  out.keep_on_fader = keep_on_fader;
  const bool dual = fader.has_pan_mode && fader.pan_mode == 6;
  if (dual && !law.depth.empty()) {
    if (fader.channels == 2) {
      // On a stereo dual pan track with a depth text the fader's own volume stands alone, with
      // nothing for a factor to divide out.
      out.base_gain = fader.volume;
      out.scale = 1.0;
    } else if (fader.channels == 1 && fader.left_knob == -1.0 && fader.right_knob == 1.0 &&
               fader.volume > 0) {
      // The scale is multiplied into the volume and kept beside it, so that it can be divided out
      // again later. At depth "6.0" a volume of 0.5 gives a base gain of about 1.00005. Moved
      // knobs or a volume of 0 keep the static mix values.
      out.scale = law.depth == "6.0" ? 2.0000920042321946 : 1.414164726432662;
      out.base_gain = out.scale * fader.volume;
    }
  } else if (!dual && !law.depth.empty() && fader.channels == 1) {
    // This goes with mono_pan_path, which hands on no level when there is a depth text: the volume
    // lane then carries the fader alone.
    out.base_gain = fader.volume;
    out.scale = 1.0;
  }
  // The logarithm needs a positive, finite gain. A track that keeps its level on the fader is left
  // as it is.
  if (out.base_gain > 0 && std::isfinite(out.base_gain) && !keep_on_fader) {
    // The level is in tenths of a dB, and from 121 to 360 the part above 120 is divided out. A
    // gain of 8 gives 181, so 6.1 dB are removed and about 3.96 remains. Above 360 the gain is not
    // changed.
    const std::int64_t level = compat::round_half_even_int(200 * std::log10(out.base_gain));
    if (level > 120 && level <= 360)
      out.base_gain /= std::pow(10.0, static_cast<double>(level - 120) / 200);
  }
}

// Sends the envelopes to the one planner that fits the track's pan mode and channel count, or
// reports them as not written. level_flag ends up true only if that planner left a level factor in
// ctx.
void pan_width_lanes(const LevelSetup& setup, const Envelope& env, const PanLawContext& law,
                     MixValues& mix, TrackLanes& lanes, EnvContext& ctx, bool& level_flag) {
  level_flag = false;
  const mmfader::TrackFader& f = setup.fader;
  const std::string& label = f.label;
  const bool pan = env.has_pan && !env.pan.empty();
  const bool width = env.has_width && !env.width.empty();
  // Here the flags alone decide, even for empty envelopes, whereas pan and width also need points.
  const bool dual = env.has_dual_left || env.has_dual_right;
  const bool stereo_pan_track = f.has_pan_mode && f.pan_mode == 5 && setup.channels == 2;
  const std::string n = count(env.pan.size());
  bool beyond = pan && refused_beyond(env.pan, law.rate, label, "PANENV2", lanes.unwritten);
  // The call stands to the left of the or so that it runs even when the pan was already refused,
  // and both envelopes get their note.
  beyond = (width && refused_beyond(env.width, law.rate, label, "WIDTHENV2", lanes.unwritten)) ||
           beyond;
  // One point out of range stops the pan, width and dual pan planning alike, since the envelopes
  // of a track are planned together.
  if (beyond) return;

  if (width && !(stereo_pan_track && !dual)) {
    // Width is used only on a stereo track in pan mode 5 without dual pan envelopes. Elsewhere it
    // is reported, and the pan envelope is still planned below.
    lanes.unwritten.push_back(label + ": envelope WIDTHENV2 with " + count(env.width.size()) +
                              " point(s)");
  } else if (stereo_pan_track && !dual && (pan || width)) {
    stereo_pan_path(setup, env, law, pan, width, mix, lanes, ctx, level_flag);
    return;
  }
  if (dual) {
    if (pan)
      lanes.unwritten.push_back(label + ": pan envelope of " + n +
                                " point(s) beside dual pan envelopes: not written (what REAPER "
                                "plays of the two together was not measured)");
    // Dual pan envelopes take precedence: a pan envelope beside them is only reported.
    dual_pan_lanes(setup, env, law, mix, lanes, ctx, level_flag);
    return;
  }
  if (!pan) return;
  // A track without a pan mode is treated like mode 3.
  if (!f.has_pan_mode || f.pan_mode == 3) {
    if (setup.channels == 1) {
      mono_pan_path(setup, env, law, mix, lanes, ctx, level_flag);
      return;
    }
    if (setup.channels == 2) {
      // The points are handed over as they came, not sorted, and no lane or mix value is set here.
      // The note goes to pending and not to unwritten because the outcome is still open.
      lanes.handed_pan = true;
      lanes.handed_pan_points = env.pan;
      lanes.pending.push_back(label + ": pan envelope of " + n +
                              " point(s) on a stereo track: only a mono track's pan envelope is "
                              "written");
      return;
    }
  }
  // A mono track in pan mode 5 is named by its mode; a stereo track, or a mono one without a mode,
  // takes the second wording.
  const std::string what = (setup.channels == 1 && f.has_pan_mode)
                               ? "a track in pan mode " + compat::str_i32(f.pan_mode)
                               : "a stereo track";
  lanes.unwritten.push_back(label + ": pan envelope of " + n + " point(s) on " + what +
                            ": only a mono track's pan envelope is written");
}

// Takes the dual pan envelopes to the mono or stereo planner in pan mode 6 and reports them
// elsewhere. The stereo planner judges the law itself, while for a mono track it is judged here.
void dual_pan_lanes(const LevelSetup& setup, const Envelope& env, const PanLawContext& law,
                    MixValues& mix, TrackLanes& lanes, EnvContext& ctx, bool& level_flag) {
  // Cleared again here, so the early returns below report no level.
  level_flag = false;
  const mmfader::TrackFader& f = setup.fader;
  const std::string counts = dual_pan_env_text(env);
  bool beyond = env.has_dual_left &&
                refused_beyond(env.dual_left, law.rate, f.label, "DUALPANENVL", lanes.unwritten);
  // As in pan_width_lanes, the call comes first in the or so that a refusal of the left envelope
  // does not hide one of the right.
  beyond = (env.has_dual_right &&
            refused_beyond(env.dual_right, law.rate, f.label, "DUALPANENV", lanes.unwritten)) ||
           beyond;
  if (beyond) return;
  const bool mode6 = f.has_pan_mode && f.pan_mode == 6;
  std::string what;
  if (mode6 && setup.channels == 1) {
    double l = 0, r = 0;
    const PanLaw& pl = law.law;
    // The centre and both knob positions are tried in advance because mono_dual_path does not test
    // its own gain calls. Flags above 8 and a depth such as "6.0" are refused, and control falls
    // through to the note.
    if ((law.depth.empty() || law.depth == "3.0") && pl.gain > 0 && pl.flags <= 8 &&
        pan_law_gains(pl.gain, 0, pl.flags, l, r) &&
        pan_law_gains(pl.gain, clamp_knob(f.left_knob), pl.flags, l, r) &&
        pan_law_gains(pl.gain, clamp_knob(f.right_knob), pl.flags, l, r)) {
      mono_dual_path(setup, env, law, counts, mix, lanes, ctx, level_flag);
      return;
    }
    what = "a mono track";
  } else if (mode6 && setup.channels == 2) {
    stereo_dual_path(setup, env, law, counts, mix, lanes, ctx, level_flag);
    return;
  } else if (mode6 || setup.channels != 2) {
    what = "a mono track";
  } else {
    what = "a stereo track that is not in dual pan (PANMODE " +
           (f.has_pan_mode ? compat::str_i32(f.pan_mode) : std::string("None")) + ")";
  }
  lanes.unwritten.push_back(f.label + ": dual pan envelope(s) " + counts + " on " + what +
                            ": not written (what REAPER plays of them there was not measured)");
}

// Turns the dual pan envelopes into four lists for two aux tracks: a pan and a level for each. It
// relies on ctx.points_a and ctx.points_b being sorted already, and it sets neither mix nor a
// level factor, since the levels travel in the build.
void dual_build_lanes(const LevelSetup& setup, const PanLawContext& law,
                      const std::string& counts, EnvContext& ctx, TrackLanes& lanes) {
  const mmfader::TrackFader& f = setup.fader;
  // A local is enough here: everything is sampled into lists before the return, and nothing refers
  // to it afterwards.
  mmenv::DualBuild build;
  build.law = &law.law;
  auto& k = build.knob_gains;
  // If the law gives no gains for a knob, that knob's pair is set to 0 so that no half-filled
  // values reach the sampling.
  if (!pan_law_gains_checked(law.law.gain, clamp_knob(f.left_knob), law.law.flags, k[0], k[1]))
    k[0] = k[1] = 0;
  if (!pan_law_gains_checked(law.law.gain, clamp_knob(f.right_knob), law.law.flags, k[2], k[3]))
    k[2] = k[3] = 0;
  ctx.curve_a = make_curve(ctx.points_a, true);
  ctx.curve_b = make_curve(ctx.points_b, true);
  build.points = {&ctx.points_a, &ctx.points_b};
  build.curves = {&ctx.curve_a, &ctx.curve_b};
  build.level_divisor = setup.scale;

  const PanGrid grid = pan_grid(ctx.points_a, ctx.points_b, law.rate, {&ctx.curve_a, &ctx.curve_b});
  // The index is the output number: 0 and 1 are the two pans, 2 and 3 the two levels. The moves
  // further down depend on this order.
  std::array<BreakpointList, 4> lists;
  std::size_t most = 0;
  for (int out = 0; out < 4; ++out) {
    build.output = out;
    sample_pan(build, grid, lists[static_cast<std::size_t>(out)]);
    most = std::max(most, lists[static_cast<std::size_t>(out)].breakpoints.size());
  }
  // The longest of the four lists decides, because a build needs them all. build_wanted is still
  // unset at this point, so no build is asked for.
  if (most > kMaxBreakpoints) {
    lanes.unwritten.push_back(f.label + ": dual pan envelope(s) " + counts + ": " + count(most) +
                              " breakpoints would be needed, more than this tool writes; they are "
                              "not written");
    return;
  }
  double peak = 0;
  // The peak counts distance both ways: a level at half the scale gives about 6.02 dB, just like
  // one at twice the scale.
  visit_pan(build, grid, [&](double x) {
    const std::array<double, 4> v = mmenv::dual_build_at(build, x);
    peak = std::max({peak, db_apart(v[2], build.level_divisor), db_apart(v[3], build.level_divisor)});
  });
  lanes.build_wanted = true;
  lanes.has_build = true;
  lanes.build_left_pan = std::move(lists[0]);
  lanes.build_right_pan = std::move(lists[1]);
  lanes.build_left_level = std::move(lists[2]);
  lanes.build_right_level = std::move(lists[3]);
  lanes.build_what = "dual pan envelope(s) " + counts;
  lanes.build_peak_db = peak;
  lanes.build_mode = "dual pan (PANMODE 6)";
  lanes.build_rule =
      "REAPER places each side of the file between the track's two channels at minus its "
      "envelope, then the channels at the knobs, " +
      signed_text(f.left_knob * 100, 0) + "% and " + signed_text(f.right_knob * 100, 0) +
      "%, each by its pan law; measured";
  // The note goes to pending because the build is only prepared here; the sends element decides
  // whether it is made.
  lanes.pending.push_back(f.label + ": " + lanes.build_what + ": " + std::string(kDualPanBuild) +
                          ", which the sends element makes where it can");
}

// Works in a fixed order: mute first, then pan and width, and the volume last, because the pan
// planners may leave a level factor that has to be multiplied into the volume automation.
void volume_lanes(const LevelSetup& setup, const Envelope& env, const PanLawContext& law,
                  MixValues& mix, TrackLanes& lanes) {
  const std::string& label = setup.fader.label;
  lanes.auto_mode = static_cast<std::uint32_t>(env.auto_mode);
  lanes.base_gain = setup.base_gain;
  lanes.start_muted = setup.muted;

  if (env.has_mute) {
    // The button wins over the envelope: start_muted keeps the button's value and no mute lane is
    // made.
    if (setup.muted) {
      lanes.notes.push_back(label +
                            ": it is muted by its button, so its mute envelope changes nothing: "
                            "written muted, no automation");
    } else if (!refused_beyond(env.mute, law.rate, label, "MUTEENV", lanes.unwritten)) {
      BreakpointList list;
      mute_breakpoints(sorted_points(env.mute), law.rate, list);
      // From here the envelope's state at the session start replaces the button's. If no
      // breakpoints follow, this value alone carries the mute.
      lanes.start_muted = list.initial != 0;
      const char* start = list.initial != 0 ? "muted" : "sounding";
      if (list.breakpoints.empty()) {
        lanes.notes.push_back(label + ": its mute envelope holds the track " + start +
                              " throughout: written as the mute button");
      } else {
        lanes.notes.push_back(label + ": mute envelope of " + count(env.mute.size()) +
                              " point(s): written as " + count(list.breakpoints.size()) +
                              " mute breakpoint(s) (REAPER plays the track where the envelope is "
                              "at 0.25 or above, measured); " +
                              start + " at the session start");
        lanes.has_mute = true;
        lanes.mute = std::move(list);
      }
    }
  }

  // The context must live until the volume has been sampled, since the level factor and the factor
  // curves point into it.
  EnvContext ctx;
  bool level_flag = false;
  pan_width_lanes(setup, env, law, mix, lanes, ctx, level_flag);

  // A refused volume envelope counts as absent, yet the level of a pan envelope may still be
  // written on its own.
  const bool has_env = env.has_volume && !env.volume.empty() &&
                       !refused_beyond(env.volume, law.rate, label, "VOLENV2", lanes.unwritten);
  std::vector<EnvPoint> points;
  bool scaling = false;
  if (has_env) {
    points = sorted_points(env.volume);
    scaling = env.volume_fader_scaling;
  } else if (!level_flag) {
    // With neither a volume envelope nor a level from the pan there is nothing to sample, and the
    // static fader stands.
    return;
  }
  const Curve v = make_curve(points, true);
  curved_note(lanes, label, "volume envelope", count_curved_points(points));
  mmenv::LevelFactor none;
  const mmenv::LevelFactor& factor = level_flag ? ctx.level_factor : none;
  // The pan's times are added so that the span covers both envelopes. The list is not in order
  // after this.
  std::vector<double> times = point_times(points);
  times.insert(times.end(), ctx.factor_times.begin(), ctx.factor_times.end());
  // This can happen when dual pan envelopes are flagged but have no points: level_flag is set, yet
  // there is no time to sample.
  if (times.empty()) return;
  double g = setup.base_gain;

  // The peak is read at the envelope points only, as the product of envelope, base gain and pan
  // factor.
  double peak = 0;
  for (const double t : times)
    peak = std::max(peak, v.value_at(t, scaling) * g * mmenv::factor_at(factor, t));

  // An infinite peak (a value that overflows with its fader) has no number of trims: the level
  // rule holds it at +12 dB.
  if (peak > kFaderTopGain && std::isfinite(peak) && !setup.keep_on_fader) {
    // Tenths of a dB are rounded up so that the trim covers the whole excess, and the small
    // subtraction keeps an exact tenth from going up by one. A peak of 6 gives 155.6, so 156, an
    // excess of 36 tenths, and a trimmed peak of about 3.96.
    const double e = std::ceil(200 * std::log10(peak) - 1e-6);
    // One Avid Trim carries the excess, +6 dB at most: what lies past it is held at +12 dB on
    // the fader, named with the automation's own line.
    const std::int64_t f10 = std::min<std::int64_t>(static_cast<std::int64_t>(e) - 120, 60);
    const double h = static_cast<double>(f10) / 10;
    const double trims = std::ceil(h / 6 - 1e-9);
    if (f10 > 0 && trims != 0) {
      const std::string n = compat::str_i64(static_cast<std::int64_t>(trims));
      // The gain is lowered before the sampler is made, so the whole automation comes out lower by
      // the same amount that trim_tenths gives back.
      g /= std::pow(10.0, static_cast<double>(f10) / 200);
      lanes.trim_tenths = static_cast<std::int32_t>(f10);
      lanes.base_gain = g;
      lanes.trim_reason = has_env ? "its volume envelope's level" : "its level as its pan moves";
      lanes.notes.push_back(
          label + ": " +
          (has_env ? "volume envelope" : "its pan envelope's level under the project's pan law") +
          ": it reaches " + db_text(peak) +
          " with the track's fader, above the top of a Pro Tools fader: the automation is written " +
          compat::format_fixed(h, 1) + " dB lower throughout and that " + signed_text(h, 1) +
          " dB is in " + n + " Avid Trim(s) LAST in the track's chain");
      lanes.unwritten.push_back(label + ": the " + n + " Avid Trim(s) of " + signed_text(h, 1) +
                                " dB LAST in the track's chain for " + lanes.trim_reason + ": " +
                                std::string(kTrimsOfPluginsElement) +
                                "; the automation is written that much lower");
    }
  }

  // The gain must have its final value by now, because the sampler is built with it.
  mmenv::VolKFn fn(g, &v, scaling, &factor);
  std::vector<const Curve*> curves{&v};
  curves.insert(curves.end(), ctx.factor_curves.begin(), ctx.factor_curves.end());
  // The joined times are not in order, so the span's ends are searched for as in pan_grid.
  const auto [lo, hi] = std::minmax_element(times.begin(), times.end());
  const std::int64_t start = sample_of(*lo, law.rate), end = sample_of(*hi, law.rate);
  std::int64_t step = 48;
  BreakpointList list;
  // The step doubles from 48 to 96, 192 and so on until the count fits. It stops once a step
  // longer than the span has been tried: for 1000 samples the last try is at 1536.
  for (;;) {
    sample_grid(fn, start, end, step, times, law.rate, true, curves, list);
    if (list.breakpoints.size() <= kMaxBreakpoints || step > end - start) break;
    step *= 2;
  }
  if (list.breakpoints.size() > kMaxBreakpoints) {
    // Every point changes the level: no grid brings the count under the limit.
    lanes.unwritten.push_back(label + ": volume envelope: " + count(list.breakpoints.size()) +
                              " breakpoints would be needed, more than this tool writes; the "
                              "envelope is not written");
    // No level has been stored yet, so the static fader stays; a pan lane planned earlier is kept.
    return;
  }

  if (!points.empty()) {
    double top = points.front().value;
    for (const EnvPoint& p : points) top = std::max(top, p.value);
    // The gain here already has the trim taken off, so the note appears only for what still lies
    // above the top. The pan's factor is not part of this product.
    const double product = top * g;
    if (product > kFaderTopGain)
      lanes.notes.push_back(label + ": volume envelope: it reaches " + db_text(product) +
                            " with the track's fader, above the top of a Pro Tools fader: held at "
                            "+12.0 dB there");
  }
  // The initial value of the lane replaces the static level, and 0 dB is left unmarked.
  mix.level = list.initial;
  mix.has_fader = list.initial != 0;
  if (!list.breakpoints.empty()) {
    const std::string what =
        has_env ? "volume envelope of " + count(points.size()) + " point(s)" +
                      (scaling ? " with fader scaling" : "") + ", times the fader"
                : "no volume envelope, but its pan envelope moves the level under the project's "
                  "pan law";
    const std::string tail = has_env && level_flag ? " and the level its pan envelope gives" : "";
    // The step is mentioned only if the loop above had to make it coarser.
    const std::string step_text =
        step != 48 ? " (taken every " + compat::str_i64(step) + " samples to keep the count writable)"
                   : "";
    lanes.notes.push_back(label + ": " + what + tail + ": written as " +
                          count(list.breakpoints.size()) + " volume breakpoint(s) from sample " +
                          compat::str_i64(list.breakpoints.front().position) + " to " +
                          compat::str_i64(list.breakpoints.back().position) +
                          ", the fader before them " + level_text(list.initial) + step_text);
    lanes.has_volume = true;
    // The move comes last because the note above still reads the list.
    lanes.volume = std::move(list);
  } else if (has_env) {
    // A level that comes only from the pan and turns out constant gets no note; mix.level alone
    // carries it.
    lanes.notes.push_back(label + ": its volume envelope holds one value throughout: written as the fader, " +
                          level_text(list.initial));
  }
}

}  // namespace korrin
