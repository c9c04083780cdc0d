// Module mmsends_balance: the balance builds of the sends planner. A Pro Tools stereo track has
// one fader and two knobs, so it cannot lower one side (a REAPER balance), give its two sides
// different gains at their places, or move them by a stereo-pan rule with automation. Such a
// track is planned to feed a free stereo bus with its knobs hard over and no main output, and
// two mono aux tracks "<name> (L)" and "<name> (R)" on the bus halves carry each side's level
// (and lanes). plan_balance decides the builds in five passes and writes their records and
// notes; balance_lanes samples each side along a pan envelope; balance_sends moves the built
// track's post-fader sends onto its two aux tracks. Nothing here edits a session.
#include <algorithm>
#include <cmath>
#include <limits>

#include "tracks/ptx_layertracks.h"
#include "record/ptx_notes.h"
#include "routing/ptx_mmsends.h"
#include "runtime/ptx_compat.h"
#include "runtime/ptx_sysutil.h"

namespace korrin::mmsends {

namespace {

// plan_balance asks the writer only for bus names from index 13 on; the thirteen before that are
// never put in buses_to_add.
constexpr std::size_t kTemplateBuses = 13;
constexpr std::size_t kSendSlots = 10;
constexpr std::int64_t kGrid = 48;
// REAPER plays a centered side 0.0003 dB above the pan law's gain; the level rule divides it out.
constexpr double kSideScale = 1.0000345334171614;

std::string repr(std::string_view s) { return compat::repr_os_str(s); }
std::string num(std::int64_t v) { return compat::str_i64(v); }
// Zero takes a plus sign too, so a centered pan reads "+0" in the notes.
std::string signed_num(std::int64_t v) { return (v < 0 ? "" : "+") + num(v); }

bool is_ascii(const std::string& s) {
  return std::all_of(s.begin(), s.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Levels are in tenths of a decibel. Anything that rounds below -120.0 dB falls to the floor of
// -1440, and anything above +12.0 dB is held at 120. So -1200 stays as it is while -1201 becomes
// -1440.
std::int32_t clamp_level(double db10) {
  const std::int64_t v = compat::round_half_even_int(db10);
  if (v < -1200) return -1440;
  if (v > 120) return 120;
  return static_cast<std::int32_t>(v);
}

// A send's level from its linear gain.
std::int32_t send_level(double gain) {
  // The negated test also catches NaN, and it keeps zero and negative gains away from log10. A
  // gain of 0.5 gives 200 * log10(0.5) = -60.2, so the level is -60, which is -6.0 dB.
  if (!(gain > 1e-9)) return -1440;
  return clamp_level(200 * std::log10(gain));
}

std::string bus_refusal() {
  return "no stereo bus is left for it (" + num(static_cast<std::int64_t>(bus_names().size())) +
         " in all)";
}

// Gives an empty string when no point is curved, and the callers test for that before they add a
// note.
std::string curved_note(const std::string& label, const std::vector<EnvPoint>& points) {
  const auto curved = std::count_if(points.begin(), points.end(),
                                    [](const EnvPoint& p) { return p.shape > 1; });
  if (curved == 0) return {};
  return label + ": pan envelope: " + num(curved) +
         " point(s) of a curved shape (2 to 5), written as straight ramps";
}

std::string count_extra(const BreakpointList& lane) {
  if (lane.breakpoints.empty()) return {};
  return " and " + num(static_cast<std::int64_t>(lane.breakpoints.size())) +
         " volume breakpoint(s)";
}

// The planner's working state of one plan_balance call.
struct Builder {
  SendsContext& c;
  SendsPlan& plan;
  // Bus names still open to builds, in the order they are handed out. taken is the index of the
  // next one, so each finished build uses up exactly one.
  std::vector<std::string> free;
  std::size_t taken = 0;
  // Filled once before the passes. reason looks up both aux names here, so a build never takes a
  // name that was in use when planning began.
  std::set<std::string> names;
  bool measured = false;

  bool bus_left() const { return taken < free.size(); }

  // The first failing test of those asked, in the fixed order; empty when the build can be made.
  std::string reason(const SourceMix& f, bool depth, bool rule, bool moves) const {
    // The order of the tests decides which refusal the user reads when several apply. The three
    // switches let each pass ask only for what it depends on; the tests without a switch hold for
    // every build that asks.
    if (no_own_output(plan, f))
      return "it has no main output of its own (it is in a folder's bus, or its master send is "
             "off)";
    // An empty depth counts as no objection; only a stated depth other than "3.0" refuses the
    // build.
    if (depth && !c.depth.empty() && c.depth != "3.0")
      return "the session is written at another Pan Depth than -3.0";
    if (rule && !measured) return "what REAPER plays under this project's pan law is not a measured rule";
    if (moves && (f.lanes.has_pan || f.lanes.has_left_knob || f.lanes.has_right_knob))
      return "its pan moves (pan automation is written on the track's knobs)";
    if (!bus_left()) return bus_refusal();
    if (names.count(f.name + " (L)") != 0 || names.count(f.name + " (R)") != 0)
      return "a track is already named " + repr(f.name + " (L)") + " or " + repr(f.name + " (R)");
    if (!is_ascii(f.name)) return "its name is beyond ASCII (an aux track of such a name was not taught)";
    // A track with nine sends of its own still passes, because the feed into the bus takes the
    // tenth slot.
    if (own_sends(f.name) >= kSendSlots)
      return "it keeps ten sends of its own, and the send into its bus needs one more of its "
             "ten send slots";
    return {};
  }

  // The sends the track keeps on itself once built: every send from it but the post-fader
  // ones a build moves to its aux tracks.
  std::size_t own_sends(const std::string& name) const {
    // Sends are stored on the aux that receives them, so counting one track's sends means walking
    // every aux. With ten sends, three of them post-fader and marked taken_by_build, the count is
    // seven.
    std::size_t n = 0;
    for (const AuxEntry& a : plan.aux_tracks)
      for (const SendEntry& s : a.sends)
        if (s.source_name == name && !(s.taken_by_build && !s.pre_fader)) ++n;
    return n;
  }

  // Needs bus_left() to be true, since it indexes free[taken] unchecked. It only reads the bus and
  // does not use it up, so a pass may drop the record and the next candidate gets the same bus.
  // The aux tracks start hard left and hard right; passes 3 and 4 overwrite those places.
  BalanceBuild record(const SourceMix& f) const {
    BalanceBuild b;
    b.name = f.name;
    b.bus = free[taken];
    b.label = f.label;
    b.track_number = f.track_number;
    b.left_aux_pan = -100;
    b.right_aux_pan = 100;
    return b;
  }

  // Commits a build. The aux pans must already be final, because balance_sends copies them into
  // the moved sends and their notes. The name goes into plan.built, which passes 3 and 4 check,
  // and the bus is used up last. The record is moved away, so callers compose their note from it
  // beforehand.
  void finish(const SourceMix& f, BalanceBuild b) {
    balance_sends(plan, f, b);
    plan.built.insert(b.name);
    plan.balance_builds.push_back(std::move(b));
    ++taken;
  }
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// The tests a build shares with the sends it carries.

bool no_own_output(const SendsPlan& plan, const SourceMix& f) {
  // Any one of three signs is enough: the flag on the track itself, a parent that it feeds, or its
  // name in the list of outputs to clear.
  return f.no_direct_output || f.feeds_parent != 0 ||
         std::find(plan.outputs_to_clear.begin(), plan.outputs_to_clear.end(), f.name) !=
             plan.outputs_to_clear.end();
}

// Joins three sources, because planned aux tracks and instrument mixes may carry names that the
// session's own track list does not hold.
std::set<std::string> balance_names_in_use(const SendsContext& c) {
  std::set<std::string> names;
  for (const auto& [name, width] : c.session_tracks) names.insert(name);
  for (const AuxEntry& a : c.plan.aux_tracks) names.insert(a.name);
  for (const auto& [number, mix] : c.instrument_mixes) names.insert(mix.name);
  return names;
}

// ---------------------------------------------------------------------------------------------
// One side's level.

std::int32_t BalSide::side_gain(double x) {
  double pan = pan_;
  // The envelope is subtracted from the static pan: a pan of 0.25 under an envelope value of 0.5
  // gives -0.25. The clamp comes after the subtraction, so the sum may overshoot and still end
  // hard over.
  if (!points_.empty()) pan -= curve_.value_at(x, false);
  pan = std::clamp(pan, -1.0, 1.0);
  // The memo is keyed by the pan at six decimals plus the side, because both sides share one memo.
  // A tiny negative pan such as -0.0000002 prints as "-0.000000" and is folded into plain zero, so
  // the center has one entry per side.
  std::string key = compat::format_fixed6(pan);
  if (key == "-0.000000") key = "0.000000";
  key += side_ == 0 ? ",0" : ",1";
  if (const auto it = memo_.find(key); it != memo_.end()) return it->second;
  double gain = 0;
  // With flags above 8, a law that is not positive, or a refusal from pan_law_gains, the gain
  // stays 0 and the side ends at the floor of -1440.
  if (flags_ <= 8 && pan_law_ > 0) {
    double l = 0;
    double r = 0;
    if (pan_law_gains(pan_law_, pan, flags_, l, r)) gain = side_ == 0 ? l : r;
    // A law up to one is divided out of the gain, so a law of 0.5 doubles what pan_law_gains
    // returned. A law above one leaves the gain alone. The small margin lets a law stored a hair
    // above 1 count as 1.
    if (pan_law_ <= 1.000001) gain /= pan_law_;
  }
  const std::int32_t level =
      gain <= 1e-7 || std::isnan(gain) ? -1440 : clamp_level(200 * std::log10(gain / kSideScale));
  memo_.emplace(std::move(key), level);
  return level;
}

namespace {

// One side's level as a function of the grid walks, keyed by the place its memo reads.
class BalFn final : public mmenv::Fn {
 public:
  // Keeps references to the side, the points and the curve, so all three must outlive the walk.
  BalFn(BalSide& side, double pan, const std::vector<EnvPoint>& points, const Curve& curve)
      : side_(side), pan_(pan), points_(points), curve_(curve) {}
  std::int32_t value_at(double x) override { return side_.side_gain(x); }
  // Must work out the pan exactly as side_gain does: subtract the envelope, then clamp. The walk
  // treats equal keys as one place, so a difference here would give a run of samples the wrong
  // level. The second half of the key stays 0 because each object serves one side.
  bool key_at(double x, mmenv::PairKey& key) override {
    double pan = pan_;
    if (!points_.empty()) pan -= curve_.value_at(x, false);
    pan = std::clamp(pan, -1.0, 1.0);
    // A place that is not a number has a text, and so a memo entry, of its own.
    key = {std::isnan(pan) ? std::numeric_limits<std::int64_t>::min() : mmenv::place_key(pan), 0};
    return true;
  }
  // Compares addresses, not contents: the curve handed to sample_grid has to be the very object
  // this was built with.
  bool keyed_along(const Curve* c) const override { return c == &curve_; }

 private:
  BalSide& side_;
  double pan_;
  const std::vector<EnvPoint>& points_;
  const Curve& curve_;
};

}  // namespace

void balance_lanes(const SendsContext& c, double pan, const std::vector<EnvPoint>& points,
                   BreakpointList& left, BreakpointList& right) {
  // The points must be in time order, since the first and last of them set the span that is
  // sampled.
  sysutil::TimedStage stage("mmsends:balance_lanes");
  const Curve curve = make_curve(points, true);
  // One memo serves both sides; the side's number in the key keeps their levels apart.
  std::unordered_map<std::string, std::int32_t> memo;
  const bool sampled = !points.empty() && c.rate > 0;
  for (std::int32_t side = 0; side < 2; ++side) {
    BreakpointList& lane = side == 0 ? left : right;
    BalSide fn(c.law.gain, pan, c.law.flags, side, points, curve, memo);
    // Without an envelope the level never changes, so the lane is one initial value, and
    // breakpoints left in the caller's list are cleared.
    if (!sampled) {
      lane.breakpoints.clear();
      lane.initial = fn.side_gain(0);
      continue;
    }
    // Every 48 samples from the first point to the last, and at each point's sample and the
    // one before, walked as runs of one place (a long span costs the places it passes).
    const auto at = [&](double t) { return compat::round_half_even_int(t * c.rate); };
    BalFn walked(fn, pan, points, curve);
    sample_grid(walked, at(points.front().time), at(points.back().time), kGrid,
                point_times(points), c.rate, true, {&curve}, lane);
  }
}

// ---------------------------------------------------------------------------------------------
// Sends of a built track.

void balance_sends(SendsPlan& plan, const SourceMix& facts, const BalanceBuild& build) {
  // These two names must match the ones Builder::reason tests and the build notes show.
  const std::string left = build.name + " (L)";
  const std::string right = build.name + " (R)";
  for (AuxEntry& a : plan.aux_tracks) {
    // The list is rebuilt rather than edited in place, because one send may become two. The order
    // is kept, with both legs standing where the original stood.
    std::vector<SendEntry> sends;
    sends.reserve(a.sends.size());
    for (SendEntry& s : a.sends) {
      // Sends from other tracks, and sends of this track not marked taken_by_build, pass through
      // unchanged.
      if (s.source_name != facts.name || !s.taken_by_build) {
        sends.push_back(std::move(s));
        continue;
      }
      // A send with a level lane already carries its level; otherwise the level comes from the
      // linear gain.
      const std::int32_t level = s.level_lane_given ? s.level : send_level(s.gain);
      // A pre-fader send stays on the track and keeps its two sides hard left and right. Both
      // flags are cleared so that pass 5 of plan_balance does not drop it as unbuilt.
      if (s.pre_fader) {
        s.level = level;
        s.pan = 0;
        s.left_knob = -100;
        s.right_knob = 100;
        s.dropped_unless_built = false;
        s.taken_by_build = false;
        sends.push_back(std::move(s));
        continue;
      }
      // moved_leg copies the send, so the original is still whole for the second leg and for the
      // note below.
      for (int k = 0; k < 2; ++k) {
        SendEntry m = moved_leg(s, k == 0 ? left : right, level,
                                k == 0 ? build.left_aux_pan : build.right_aux_pan);
        m.left_knob = -100;
        m.right_knob = 100;
        sends.push_back(std::move(m));
      }
      plan.notes.push_back(moved_send_note(facts.label, a.name, left, build.left_aux_pan, right,
                                           build.right_aux_pan, level, s.muted));
    }
    a.sends = std::move(sends);
  }
}

SendEntry moved_leg(const SendEntry& send, const std::string& source, std::int32_t level,
                    std::int32_t pan) {
  // Starts from a full copy, so whatever is not set here, such as the mute, carries over.
  // dropped_unless_built is set but taken_by_build is cleared; pass 5 drops a send only when both
  // are set, so a leg survives it.
  SendEntry leg = send;
  leg.source_name = source;
  leg.level = level;
  leg.pan = pan;
  leg.stereo = false;
  leg.dropped_unless_built = true;
  leg.taken_by_build = false;
  return leg;
}

std::string moved_send_note(const std::string& label, const std::string& aux,
                            const std::string& left, std::int32_t left_pan,
                            const std::string& right, std::int32_t right_pan, std::int32_t level,
                            bool muted) {
  return label + ": its post-fader send to " + repr(aux) +
         ": from the two aux tracks of its build, " + repr(left) + " (pan " +
         signed_num(left_pan) + ") and " + repr(right) + " (pan " + signed_num(right_pan) +
         "), each a MONO send at " + level_text(level) + (muted ? ", MUTED" : "") +
         " (REAPER's post-fader receive carries the sides as the track plays them, which only "
         "those aux tracks hold)";
}

// ---------------------------------------------------------------------------------------------
// Layer tracks.

SourceMix layer_track_facts(const SendsContext& c, std::size_t row, const SourceMix& facts,
                            const std::string& layer_name, std::int32_t channels,
                            std::int32_t side) {
  // The name, width and side are replaced before static_pan_fader runs, so the mix is worked out
  // for the layer track and not its parent. A row beyond the faders falls back to a default fader.
  mmfader::TrackFader f = row < c.faders.size() ? c.faders[row] : mmfader::TrackFader();
  f.name = layer_name;
  f.channels = channels;
  f.leg = side;
  const StaticMix mix = static_pan_fader(f, c.law.gain, static_cast<std::int32_t>(c.law.flags));
  // Everything not overwritten below, such as the pan, the lanes and the track number, stays the
  // parent's.
  SourceMix s = facts;
  s.name = layer_name;
  s.channels = static_cast<std::uint32_t>(channels);
  s.static_mix = mix;
  s.centre_gain = mix.scale;
  s.balance_as_stereo = mix.needs_balance;
  s.ascii_name = is_ascii(layer_name);
  s.label = facts.label + ", layer track " + repr(layer_name);
  s.layer_side = side;
  const bool dual = f.has_pan_mode && f.pan_mode == 6;
  // These two overrides must follow the copies from the static mix. With a depth given, a mono
  // layer outside pan mode 6 gets a center gain of exactly 1, and a stereo layer in pan mode 6 is
  // kept out of pass 3.
  if (channels == 1 && !c.depth.empty() && !dual) s.centre_gain = 1.0;
  if (channels == 2 && f.has_pan_mode && dual && !c.depth.empty()) s.balance_as_stereo = false;
  return s;
}

// ---------------------------------------------------------------------------------------------
// The passes.

void plan_balance(SendsContext& c) {
  // Written as a negation so that a NaN rate stops here too. The plan is then left untouched,
  // buses_to_add included.
  if (!(c.rate > 0)) return;
  SendsPlan& plan = c.plan;
  Builder b{c, plan, {}, 0, {}, false};

  // Aux tracks that do not come from plug-in outputs take the first bus names, one each. With
  // three of them the first three names are passed over, and only later names that begin with "Bus
  // " are free for builds.
  std::size_t skip = static_cast<std::size_t>(std::count_if(
      plan.aux_tracks.begin(), plan.aux_tracks.end(),
      [](const AuxEntry& a) { return !a.from_plugin_outputs; }));
  // Kept apart because the loop below counts skip down to zero; the total is needed again at the
  // end.
  const std::size_t stereo_entries = skip;
  for (const std::string& name : bus_names()) {
    if (skip > 0) {
      --skip;
      continue;
    }
    if (name.rfind("Bus ", 0) == 0) b.free.push_back(name);
  }
  b.names = balance_names_in_use(c);

  std::vector<SourceMix> candidates;
  // Limited to the shorter list so that a row found here always has a fader to go with it.
  const std::size_t searchable = std::min(c.rows.size(), c.faders.size());
  for (const auto& [number, facts] : c.source_mixes) {
    // Candidates are copies, each track followed by its layer tracks. A track with no matching row
    // still takes part itself, but its layer tracks do not.
    candidates.push_back(facts);
    std::size_t row = searchable;
    for (std::size_t i = 0; i < searchable; ++i)
      if (static_cast<std::uint32_t>(c.rows[i].number) == facts.track_number) {
        row = i;
        break;
      }
    if (row == searchable) continue;
    for (const LegTrack& leg : leg_tracks())
      if (leg.parent == facts.name)
        candidates.push_back(layer_track_facts(c, row, facts, leg.name, leg.width, leg.side));
  }

  double ml = 0;
  double mr = 0;
  // The law must be positive and accepted by the checked gain rule at the center. With the lowest
  // flag bit set it must also be at least 0.59, so a law of 0.5 fails with that bit and passes
  // this last test without it.
  b.measured = c.law.gain > 0 && pan_law_gains_checked(c.law.gain, 0, c.law.flags, ml, mr) &&
               ((c.law.flags & 1u) == 0 || c.law.gain >= 0.59);

  // Pass 1: layer sums whose pan follows their plug-ins.
  const std::vector<AuxEntry> sums = plan.aux_tracks;
  // Runs over a copy, because finish calls balance_sends, which replaces the send lists of
  // plan.aux_tracks.
  for (const AuxEntry& a : sums) {
    if (!a.pan_built) continue;
    // Running out here is an error that ends planning, not a note, and buses_to_add is not worked
    // out.
    if (!b.bus_left()) {
      plan.error = "plan_balance: no bus is left for the layer sum " + repr(a.name) +
                   "'s pan, though one was kept for it";
      return;
    }
    // Only the name, label and track number are filled in, which is all that record and
    // balance_sends read.
    SourceMix f;
    f.name = a.name;
    f.label = a.label;
    f.track_number = static_cast<std::uint32_t>(a.track_number);
    BalanceBuild r = b.record(f);
    balance_lanes(c, a.pan, a.pan_points, r.left_volume, r.right_volume);
    if (std::string n = curved_note(a.label, a.pan_points); !n.empty()) plan.notes.push_back(n);
    r.fed_by_aux = true;
    r.no_own_output = a.no_own_output;
    const std::string bus = r.bus;
    const std::string points = num(static_cast<std::int64_t>(a.pan_points.size()));
    const std::string left_extra =
        a.pan_points.empty()
            ? std::string()
            : " and " + num(static_cast<std::int64_t>(r.left_volume.breakpoints.size())) +
                  " volume breakpoint(s) (its pan envelope of " + points +
                  " point(s) moves the two sides' faders)";
    const std::string right_extra =
        a.pan_points.empty()
            ? std::string()
            : " and " + num(static_cast<std::int64_t>(r.right_volume.breakpoints.size())) +
                  " volume breakpoint(s)";
    const std::string l = repr(a.name + " (L)");
    const std::string rr = repr(a.name + " (R)");
    const std::string note =
        a.label + ": its pan " + signed_text(100 * a.pan, 0) +
        "% follows its plug-ins, as in REAPER (the items add up, then the chain plays in "
        "stereo, then the fader and the pan): BUILT from two mono aux tracks, " + l + " and " +
        rr + ", fed by the aux track through " + bus +
        ", each side at REAPER's level (measured rule): left " +
        level_text(r.left_volume.initial) + left_extra + ", right " +
        level_text(r.right_volume.initial) + right_extra +
        "; the parts play into the aux centered. Function traded: the pan is the two faders "
        "of " + l + " and " + rr + ", not one knob, and it takes a bus and two more aux tracks";
    b.finish(f, std::move(r));
    plan.notes.push_back(tag_note(note, 1));
  }

  // Pass 2: balances.
  for (const SourceMix& f : candidates) {
    // Only stereo tracks that have no pan mode of their own, or have mode 3, count as balances. A
    // centered track still qualifies if it was handed a pan envelope.
    if (f.channels != 2 || !(!f.own_pan_mode || f.pan_mode == 3)) continue;
    if (!(std::fabs(f.pan) > 1e-9 || f.lanes.handed_pan)) continue;
    const std::string why = b.reason(f, true, true, false);
    if (!why.empty()) {
      plan.unwritten.push_back("Mix NOT WRITTEN (" + f.label +
                               ": its balance is NOT built from aux tracks: " + why + ")");
      continue;
    }
    const std::vector<EnvPoint> points =
        f.lanes.handed_pan ? sorted_points(f.lanes.handed_pan_points) : std::vector<EnvPoint>();
    BalanceBuild r = b.record(f);
    balance_lanes(c, f.pan, points, r.left_volume, r.right_volume);
    // The limit holds for each side by itself. Leaving before finish keeps the bus free for the
    // next candidate.
    if (r.left_volume.breakpoints.size() > kMaxBreakpoints ||
        r.right_volume.breakpoints.size() > kMaxBreakpoints) {
      plan.unwritten.push_back("Mix NOT WRITTEN (" + f.label +
                               ": its balance is NOT built from aux tracks: its pan envelope "
                               "would need more breakpoints than this tool writes)");
      continue;
    }
    const std::string note =
        f.label + ": its pan " + signed_text(100 * f.pan, 0) + "%" +
        (points.empty() ? std::string()
                        : " with a pan envelope of " +
                              num(static_cast<std::int64_t>(points.size())) + " point(s)") +
        " is a BALANCE (REAPER lowers one side of the file; a Pro Tools stereo track cannot): "
        "BUILT from two mono aux tracks, " + repr(f.name + " (L)") + " and " +
        repr(f.name + " (R)") + ", fed by the track through " + r.bus +
        ", each side at REAPER's level (measured rule): left " +
        level_text(r.left_volume.initial) + count_extra(r.left_volume) + ", right " +
        level_text(r.right_volume.initial) + count_extra(r.right_volume) +
        ". The track itself has no main output";
    b.finish(f, std::move(r));
    if (std::string n = curved_note(f.label, points); !n.empty()) plan.notes.push_back(n);
    plan.notes.push_back(note);
  }

  // Pass 3: two sides with different gains at their places. A track built by a balance above is
  // not built twice.
  for (const SourceMix& f : candidates) {
    if (!f.balance_as_stereo || plan.built.count(f.name) != 0) continue;
    // The measured law is not asked for, since the gains come from the static mix. A moving pan is
    // refused, because these builds get fixed places and levels.
    const std::string why = b.reason(f, true, false, true);
    if (!why.empty()) {
      plan.unwritten.push_back("Mix NOT WRITTEN (" + f.label +
                               ": its two sides are NOT built from aux tracks: " + why + ")");
      continue;
    }
    BalanceBuild r = b.record(f);
    r.left_volume.initial = level_of_gain(f.static_mix.side_gains[0]);
    r.right_volume.initial = level_of_gain(f.static_mix.side_gains[1]);
    // Replaces the hard-over places from record, and must happen before finish so that the moved
    // sends get the same pans.
    r.left_aux_pan = f.static_mix.leg_knobs[0];
    r.right_aux_pan = f.static_mix.leg_knobs[1];
    const std::string note =
        f.label + ": its two sides want different gains at their places (one Pro Tools fader "
        "cannot): BUILT from two mono aux tracks, " + repr(f.name + " (L)") + " panned " +
        signed_num(r.left_aux_pan) + " at " + level_text(r.left_volume.initial) + " and " +
        repr(f.name + " (R)") + " panned " + signed_num(r.right_aux_pan) + " at " +
        level_text(r.right_volume.initial) + ", fed by the track through " + r.bus +
        "; the track itself has no main output";
    b.finish(f, std::move(r));
    plan.notes.push_back(note);
  }

  // Pass 4: stereo pan with automation.
  for (const SourceMix& f : candidates) {
    if (!f.lanes.build_wanted || plan.built.count(f.name) != 0) continue;
    const std::string mode =
        f.lanes.build_mode.empty() ? std::string("stereo pan (PANMODE 5)") : f.lanes.build_mode;
    const std::string rule =
        f.lanes.build_rule.empty()
            ? std::string("REAPER plays the static pan less the pan envelope and the static "
                          "width times the width envelope, by its stereo pan rule; measured")
            : f.lanes.build_rule;
    // None of the optional tests is asked; the lanes were prepared beforehand and moving pan is
    // the very thing this build carries.
    const std::string why = b.reason(f, false, false, false);
    if (!why.empty()) {
      // When refused, the prepared pan lanes go onto the track's own two knobs, and this replaces
      // the whole lanes entry of the track. A knob is flagged only if its lane has breakpoints.
      TrackLanes knobs;
      knobs.has_left_knob = !f.lanes.build_left_pan.breakpoints.empty();
      knobs.has_right_knob = !f.lanes.build_right_pan.breakpoints.empty();
      knobs.left_knob = f.lanes.build_left_pan;
      knobs.right_knob = f.lanes.build_right_pan;
      knobs.notes.push_back(
          f.label + ": " + mode + " with " + f.lanes.build_what +
          ": its two sides are NOT built from aux tracks: " + why +
          "; written as automation of the track's two knobs with its fader at the static "
          "level, so a side plays up to " + compat::format_fixed(f.lanes.build_peak_db, 2) +
          " dB from REAPER's");
      plan.lanes[f.name] = std::move(knobs);
      continue;
    }
    BalanceBuild r = b.record(f);
    r.left_volume = f.lanes.build_left_level;
    r.right_volume = f.lanes.build_right_level;
    // The fixed pans take the lanes' initial values, so each aux stands where its automation
    // starts.
    r.left_aux_pan = f.lanes.build_left_pan.initial;
    r.right_aux_pan = f.lanes.build_right_pan.initial;
    r.has_pan_automation = true;
    r.left_pan = f.lanes.build_left_pan;
    r.right_pan = f.lanes.build_right_pan;
    const auto count = [](const BreakpointList& l) {
      return num(static_cast<std::int64_t>(l.breakpoints.size()));
    };
    const std::string note =
        f.label + ": " + mode + " with " + f.lanes.build_what + " (" + rule +
        "): BUILT from two mono aux tracks, " + repr(f.name + " (L)") + " and " +
        repr(f.name + " (R)") + ", fed by the track through " + r.bus +
        ", each at its side's place (pan automation: " + count(r.left_pan) + " and " +
        count(r.right_pan) + " breakpoint(s)) and level (volume automation: " +
        count(r.left_volume) + " and " + count(r.right_volume) +
        " breakpoint(s)); the track itself has no main output";
    b.finish(f, std::move(r));
    plan.notes.push_back(note);
    // Must come after finish: by then the sends taken by the build name an aux as their source, so
    // a post-fader send still under the track's name is one that stayed behind.
    for (const AuxEntry& a : plan.aux_tracks)
      for (const SendEntry& s : a.sends)
        if (s.source_name == f.name && !s.pre_fader)
          plan.notes.push_back(
              f.label + ": its post-fader send to " + repr(a.name) +
              " leaves the track itself with its two knobs hard left and right: the aux "
              "receives the two sides as they are, NOT moved by " + f.lanes.build_what +
              " (a send that follows automated pan was not taught)");
  }

  // Pass 5: post-fader sends whose balance was not built.
  for (AuxEntry& a : plan.aux_tracks) {
    std::vector<SendEntry> kept;
    for (std::size_t i = 0; i < a.sends.size(); ++i) {
      SendEntry& s = a.sends[i];
      // Runs after all builds, because finish clears taken_by_build on the sends it handled. A
      // send with both flags still set belongs to a track that was not built.
      if (!(s.dropped_unless_built && s.taken_by_build)) {
        kept.push_back(std::move(s));
        continue;
      }
      // True only for the final send of an aux that kept none. If both of two sends are dropped,
      // only the second message says that the aux is left empty.
      const bool last = i + 1 == a.sends.size() && kept.empty();
      plan.unwritten.push_back(
          "Send NOT WRITTEN (aux " + repr(a.name) + ", receive from track " +
          num(s.source_number) +
          "): a post-fader send from a stereo track that is panned off center (REAPER sends "
          "what the pan leaves; a Pro Tools send leaves the track before its pan, and the "
          "track's balance was not built from aux tracks): not written" +
          (last ? "; the aux track is left with no send" : ""));
    }
    a.sends = std::move(kept);
  }

  // The buses the writer adds beyond the empty session's.
  plan.buses_to_add.clear();
  // With 10 such aux tracks and 5 builds, 15 buses are wanted, so the names at indexes 13 and 14
  // are added. The cap keeps the index inside the list of names.
  const std::size_t wanted = std::min(stereo_entries + b.taken, bus_names().size());
  if (bus_names().size() > kTemplateBuses)
    for (std::size_t i = kTemplateBuses; i < wanted; ++i) plan.buses_to_add.push_back(bus_names()[i]);
}

}  // namespace korrin::mmsends
