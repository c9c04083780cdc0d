// Module mmsends: one aux track and its sends. plan_aux takes the aux track's fader and
// balance from its project track under the project's pan law, then turns each receive into a
// send from a stereo source (two knobs) or a mono source (the measured rule: the pan and level
// that play what REAPER plays on the two sides), and names every receive it does not write.
#include <algorithm>
#include <cmath>
#include <limits>

#include "record/ptx_notes.h"
#include "tracks/ptx_layertracks.h"
#include "routing/ptx_mmsends.h"
#include "tempo/ptx_tick.h"
#include "runtime/ptx_compat.h"
#include "runtime/ptx_sysutil.h"

namespace korrin::mmsends {

namespace {

std::string repr(std::string_view s) { return compat::repr_os_str(s); }
std::string num(std::int64_t v) { return compat::str_i64(v); }
// Zero and positive values get a plus sign, so a centred knob reads "+0" in the notes.
std::string plus_num(std::int64_t v) { return v < 0 ? num(v) : "+" + num(v); }

// The level of a gain in tenths of a dB before the top is applied: -1440 at or below 1e-9 and
// below -120 dB. A gain above +12 dB counts as above the top even where it rounds to 120 (4.0,
// +12.04 dB), so that its note is given.
std::int64_t raw_level(double g) {
  // Written as a negated comparison so that a NaN gain also falls through to minus infinity
  // instead of reaching the logarithm.
  if (!(g > 1e-9)) return kLevelMinusInf;
  // The factor 200 gives tenths of a dB directly: a gain of 0.5 comes to -60.2, which rounds to
  // -60, or -6.0 dB.
  const double db = 200 * std::log10(g);
  // An infinite gain stops here, ahead of the integer rounding. The value returned is above the
  // top, so callers handle it like any other gain that is too high.
  if (!(db < 1e12)) return std::numeric_limits<std::int32_t>::max();
  const std::int64_t r = compat::round_half_even_int(db);
  // Tested on the unrounded value: 4.0 gives 120.41, which rounds to 120, and the maximum lifts it
  // to one step past the top so that the callers' comparison sees it.
  if (db > kLevelTop) return std::max<std::int64_t>(r, kLevelTop + 1);
  return r < kLevelLowest ? kLevelMinusInf : r;
}

// Caps a level without leaving a note. It serves where the fader is worked out a second time for
// the dual knobs; send_level is the variant that reports the cap.
std::int32_t topped(std::int64_t level) {
  return static_cast<std::int32_t>(std::min<std::int64_t>(level, kLevelTop));
}

// A send's level of a gain, held at the top of a send with its note.
std::int32_t send_level(SendsPlan& plan, const AuxCandidate& a, std::int64_t source, double g) {
  // raw_level leaves gains above the top uncapped, which is what lets this comparison tell a send
  // that fits from one that must be held and noted.
  const std::int64_t level = raw_level(g);
  if (level <= kLevelTop) return static_cast<std::int32_t>(level);
  plan.notes.push_back(a.label + ": receive from track " + num(source) +
                       ": needs a send above the top of a Pro Tools send; written at +12.0 dB");
  return kLevelTop;
}

// Uses the same 1e-9 silence limit as raw_level, so the text of a gain and its written level agree
// on what counts as minus infinity.
std::string gain_text(double g) { return g > 1e-9 ? db_text(g) : std::string("-inf"); }

// Every value other than 0 and 1 reads as pre-fader. plan_aux refuses modes other than 0, 1 and 3
// before it builds a note, so there only 3 reaches the last case.
std::string mode_text(std::int64_t mode) {
  return mode == 0 ? "post-fader" : mode == 1 ? "pre-FX" : "pre-fader";
}

// The bound is inclusive, and a NaN on either side gives false, so a law that is not a number
// never matches a measured one.
bool near(double a, double b, double within) { return std::fabs(a - b) <= within; }

bool is_ascii(const std::string& s) {
  // The cast matters where char is signed: a byte of 0x80 or more would then be negative and pass
  // the comparison.
  return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Ticks of the positions of a lane, each strictly above the one before, under the project's
// tempo map (the conversion the tick-based tracks use).
void lane_in_ticks(const SendsContext& c, BreakpointList& lane) {
  // Only the breakpoints' positions go through the conversion, in place; the lane's initial value
  // has no position and stays as it is.
  rising_ticks(c.tempo, c.rate, lane.breakpoints);
}

// Tokens 5 to 8: false when one is not a number (the plan's error then set); the reason when
// any of them is not zero.
bool channel_tokens(SendsContext& c, const AuxCandidate& a, const ReceiveLine& r,
                    std::string& reason) {
  // A line that ends before token 8 is accepted without looking at the tokens it does have; reason
  // stays as the caller passed it.
  if (r.tokens.size() <= 8) return true;
  bool nonzero = false;
  // The loop does not stop at the first value that is not zero, so a malformed token after it
  // still sets the error and ends the plan.
  for (std::size_t k = 5; k <= 8; ++k) {
    double v = 0;
    if (!compat::list_float_at(r.tokens, k, v)) {
      c.plan.error = a.label + ": AUXRECV is not a number";
      return false;
    }
    if (whole_number(v) != 0) nonzero = true;
  }
  // The reason quotes the tokens as they stand in the project line, not the parsed numbers, so
  // that the note can be matched to the project.
  if (nonzero)
    reason = "mono sum, phase or other channels than 1 and 2 (" + r.tokens[5] + " " +
             r.tokens[6] + " " + r.tokens[7] + " " + r.tokens[8] + ")";
  return true;
}

// Matching is by source name and only against sends already accepted for this aux, so a receive
// that was refused does not block a later one from the same track.
bool second_from(const std::vector<SendEntry>& sends, const std::string& name) {
  return std::any_of(sends.begin(), sends.end(),
                     [&](const SendEntry& s) { return s.source_name == name; });
}

}  // namespace

// The source is a 1-based track number. One outside the project's rows still gets its entry, only
// without a name: with 10 rows, track 11 is reported by number alone.
void send_not_written(SendsContext& c, const AuxCandidate& a, std::int64_t source,
                      const std::string& reason) {
  std::string named;
  if (source >= 1 && static_cast<std::uint64_t>(source) <= c.rows.size())
    named = " " + repr(c.rows[static_cast<std::size_t>(source) - 1].name);
  c.plan.unwritten.push_back("Send NOT WRITTEN (aux " + repr(a.name) + ", receive from track " +
                             num(source) + named + "): " + reason);
}

// Adds the automation of one receive to a send whose static level and mute are already set.
// aux_number is the 1-based track number of the aux and index the receive's place in that track's
// envelopes. The volume points are scaled by gain, so gain has to be the linear gain the static
// level came from. An index or number out of range leaves the send as it was, without a note.
void receive_env_lanes(SendsContext& c, SendEntry& send, std::int32_t index,
                       std::int32_t aux_number, double gain, const std::string& label) {
  if (aux_number <= 0 || static_cast<std::size_t>(aux_number) > c.envelopes.size() || index < 0)
    return;
  const Envelope& env = c.envelopes[static_cast<std::size_t>(aux_number) - 1];
  if (static_cast<std::size_t>(index) >= env.receives.size()) return;
  const ReceiveEnvelopes& r = env.receives[static_cast<std::size_t>(index)];
  // A send's pan is written as a knob alone: its automation is not written, and says so.
  if (r.pan_points > 0) {
    // The lookup falls back to the label because envelopes and rows are separate lists, and a
    // number valid for the first need not be valid for the second.
    const std::string aux = static_cast<std::size_t>(aux_number) <= c.rows.size()
                                ? repr(c.rows[static_cast<std::size_t>(aux_number) - 1].name)
                                : label;
    // Reported ahead of the rate check below, so the lost pan envelope is named even when no
    // automation can be placed.
    c.plan.unwritten.push_back(
        "Send pan envelope NOT WRITTEN (aux " + aux + ", receive from track " +
        num(static_cast<std::int64_t>(send.source_number)) + " " +
        repr(send.source_name) + "): its pan envelope of " +
        num(static_cast<std::int64_t>(r.pan_points)) +
        " point(s): faltrix writes a send's level and mute automation, not its pan's; the send "
        "keeps the pan it is written with");
  }
  // Breakpoint positions are worked out from the sample rate, so without one the send keeps its
  // static level and mute.
  if (c.rate <= 0) return;
  // A gain of zero skips the envelope: the points are multiplied by the gain, so the send would
  // stay silent throughout and its static minus infinity already says so.
  if (r.has_volume && !r.volume.empty() && gain > 0) {
    BreakpointList list;
    std::int64_t step = 48;
    volume_breakpoints(gain, r.volume, r.volume_fader_scaling, c.rate, list, step);
    // Replaces the static level even if no breakpoint follows: an envelope that never moves still
    // sets the level the send holds.
    send.level = list.initial;
    if (!list.breakpoints.empty()) {
      send.level_lane_given = true;
      send.level_lane = list;
      c.plan.notes.push_back(label + ": the receive from " + repr(send.source_name) +
                             " has a level envelope of " +
                             num(static_cast<std::int64_t>(r.volume.size())) +
                             " point(s): written as " +
                             num(static_cast<std::int64_t>(list.breakpoints.size())) +
                             " breakpoint(s) on the send's level, " + level_text(list.initial) +
                             " at the session start");
    }
  }
  // A send that is already muted ignores its mute envelope and stays muted for the whole session,
  // so the envelope cannot open it.
  if (r.has_mute && !r.mute.empty() && !send.muted) {
    BreakpointList list;
    mute_breakpoints(r.mute, c.rate, list);
    // The envelope's first state becomes the send's static mute, and a lane is attached only if
    // the state changes later.
    send.muted = list.initial != 0;
    if (!list.breakpoints.empty()) {
      send.mute_lane_given = true;
      send.mute_lane = list;
      c.plan.notes.push_back(label + ": the receive from " + repr(send.source_name) +
                             " has a mute envelope: written as " +
                             num(static_cast<std::int64_t>(list.breakpoints.size())) +
                             " breakpoint(s) on the send's mute, " +
                             (list.initial != 0 ? "muted" : "on") + " at the session start");
    }
  }
}

// Decides whether a post-fader send from a stereo source can be left to the build that uses the
// source's name with " (L)" and " (R)" added. Refused are aux and instrument sources, a panned
// receive, an aux whose balance is folded into its sends, and a source with pan, knob or build
// lanes. It changes nothing, so it can be asked before the send is settled.
bool balance_build_ok(const SendsContext& c, const SourceMix& s, double receive_pan,
                      bool folded, const std::set<std::string>& in_use) {
  if (c.rate <= 0 || s.channels != 2 || s.aux_source || s.instrument ||
      std::fabs(receive_pan) > 1e-9 || folded)
    return false;
  if (s.lanes.has_pan || s.lanes.has_left_knob || s.lanes.has_right_knob || s.lanes.has_build)
    return false;
  if (no_own_output(c.plan, s) || (!c.depth.empty() && c.depth != "3.0") || !s.ascii_name)
    return false;
  // Both side names have to be free: one of them in use is enough to refuse the build, since the
  // two sides would then not be distinct tracks.
  if (in_use.count(s.name + " (L)") != 0 || in_use.count(s.name + " (R)") != 0) return false;
  // Set when the static mix already asked for a balance; the pan and law tests below are then not
  // needed.
  if (s.balance_as_stereo) return true;
  double l = 0;
  double r = 0;
  // Otherwise the source must follow the project's pan mode or mode 3, have a pan that is off
  // centre or moves its level, and yield gains under the project's law.
  if (!((!s.own_pan_mode || s.pan_mode == 3) && (std::fabs(s.pan) > 1e-9 || s.pan_moves_level) &&
        c.law.gain > 0 && pan_law_gains_checked(c.law.gain, 0, c.law.flags, l, r)))
    return false;
  // The floor of 0.59 applies only when the lowest flag bit is set: flags 3 with a law of 0.5 is
  // refused, while flags 0 with 0.5 passes. The laws plan_aux accepts, near 0.707 or 1, all pass.
  return (c.law.flags & 1u) == 0 || c.law.gain >= 0.59;
}

// Describes one layer member as a source at rest: volume 1, pan 0 and knobs hard left and right,
// whatever the fader at position holds. Only the pan mode and the fader's remaining fields carry
// over. A position beyond the faders or rows leaves those parts at their defaults. side is
// negative for a left-only layer, positive for right-only and 0 for both, as the mono rule in
// plan_aux reads it.
SourceMix layer_send_source(const SendsContext& c, std::size_t position, const std::string& name,
                            std::int32_t channels, std::int32_t side) {
  SourceMix s;
  const mmfader::TrackFader* own = position < c.faders.size() ? &c.faders[position] : nullptr;
  mmfader::TrackFader f;
  if (own != nullptr) f = *own;
  f.name = name;
  f.channels = channels == 2 ? 2 : 1;
  f.volume = 1.0;
  f.pan = 0;
  f.left_knob = -1;
  f.right_knob = 1;
  // Read before the mode is overwritten: a dual pan track stays dual, and any other mode is
  // replaced by 3, so the mono rule does not refuse the layer for its mode.
  const bool dual = f.has_pan_mode && f.pan_mode == 6;
  if (!dual) {
    f.has_pan_mode = true;
    f.pan_mode = 3;
  }
  const StaticMix mix = static_pan_fader(f, c.law.gain, static_cast<std::int32_t>(c.law.flags));
  s.name = name;
  s.channels = static_cast<std::uint32_t>(f.channels);
  s.own_pan_mode = f.has_pan_mode;
  s.pan_mode = static_cast<std::uint32_t>(f.pan_mode);
  s.static_mix = mix;
  // The mono post-fader rule divides by this gain. A mono layer that is not dual, in a project
  // that states a depth, has no centre gain to divide out; otherwise it is the scale of the static
  // mix.
  s.centre_gain = (s.channels == 1 && !dual && !c.depth.empty()) ? 1.0 : mix.scale;
  s.balance_as_stereo = s.channels == 2 && (!dual || c.depth.empty()) && mix.needs_balance;
  if (position < c.rows.size()) {
    const TrackScan& row = c.rows[position];
    s.has_plugins = row.plugin_count != 0;
    s.label = row.label;
    s.track_number = static_cast<std::uint32_t>(row.number);
    s.feeds_parent = row.feeds_parent;
  }
  s.ascii_name = is_ascii(name);
  s.layer_side = side;
  return s;
}

// Plans one aux track in order: fader, balance, receives, knobs, entry, automation. False means no
// aux track: with plan.error set, a receive line could not be parsed; without it, an unwritten
// entry says why. Notes added before a false return stay in the plan. entry is first changed after
// the receives are settled, so up to there a refusal leaves it untouched.
bool plan_aux(SendsContext& c, const AuxCandidate& a, AuxEntry& entry) {
  SendsPlan& plan = c.plan;
  const double law = c.law.gain;
  const std::uint32_t flags = c.law.flags;

  // 1. Only the pan laws whose receives were measured.
  const bool law_taken = ((flags == 3 && (near(law, 0.7071312, 0.0002) || near(law, 1.0, 1e-6))) ||
                          (flags == 0 && (near(law, 0.7075, 0.0006) || near(law, 1.0, 1e-6)))) &&
                         (c.depth.empty() || c.depth == "3.0");
  // The tolerances keep neighbouring laws apart: at flags 3, a law of -3 dB (0.7079) lies 0.0008
  // from 0.7071312 and is refused, while at flags 0 it lies within 0.0006 of 0.7075 and is taken.
  if (!law_taken) {
    plan.unwritten.push_back(aux_not_made_note(
        repr(a.name),
        "what REAPER plays through a receive was measured at PANLAWFLAGS 3 and a pan law of "
        "-3.01 or 0 dB, and at flags 0 and -3 or 0 dB, only; this project is at " +
            db_text(law) + ", flags " + num(flags)));
    return false;
  }

  // 2. The fader: a centred stereo track plays at the pan law, an aux track has none.
  const bool dual = a.own_pan_mode && a.pan_mode == 6;
  // A dual pan track skips the law. For example volume 1.0 under 0.7071 gives 0.7071 and a fader
  // of -3.0 dB, but 0.0 dB if the track is dual.
  const double gain = a.volume * (dual ? 1.0 : law);
  std::int64_t fader = raw_level(gain);
  // Volume 8 under a law of 0.7071 gives 5.66, or +15.05 dB: the fader is held at +12.0 dB and the
  // remaining 3.05 dB are listed as not written.
  if (fader > kLevelTop) {
    plan.notes.push_back(a.label +
                         ": its fader would be above the top of a Pro Tools fader: written as "
                         "+12.0 dB");
    // The rest of the level is in no block of the session: an aux track gets no Trim for it.
    plan.unwritten.push_back("Mix NOT WRITTEN (" + a.label + ": its aux track's fader " +
                             db_text(gain) + ": above the top of a Pro Tools fader: " +
                             signed_text(20 * std::log10(gain) - 12.0, 2) +
                             " dB of it, which the fader holds at +12.0 dB)");
    fader = kLevelTop;
  }

  // 3. The aux's balance.
  double side_l = 1;
  // Both factors stay at 1 unless the balance is folded below. They multiply the two sides of each
  // mono send; a stereo send has no place for them.
  double side_r = 1;
  bool folded = false;
  // An aux listed here has its pan carried by a build, so folding it into the sends as well would
  // apply it twice.
  const bool pan_built = c.balance_names.count(a.name) != 0;
  if (!pan_built && !dual && std::fabs(a.pan) > 1e-9) {
    double l = 0;
    double r = 0;
    // The law is already in the fader, so each side is divided by it to leave the balance alone.
    // The divisor cannot be zero, since only laws near 0.707 or 1 get this far. If the gains
    // cannot be had, folded stays false and the pan is reported in step 9.
    if (pan_law_gains_checked(law, std::clamp(a.pan, -1.0, 1.0), flags, l, r)) {
      side_l = l / law;
      side_r = r / law;
      folded = true;
    }
  }
  // Also true when nothing was folded; a mono send may be marked for a build only while this
  // holds.
  const bool sides_plain = near(side_l, 1, 1e-9) && near(side_r, 1, 1e-9);

  // 4. Plug-in outputs.
  PlugoutFeed feed;
  // Setting the variable to 0 turns this path off before plugout_sends is called. When it is
  // taken, the receive loop is skipped and plugout_entry completes the entry in step 12.
  const bool by_outputs =
      !sysutil::env_equals("FALTRIX_PLUGOUT", "0") && plugout_sends(c, a, feed);

  // 5-7. The receives.
  std::vector<SendEntry> sends;
  // Counts the stereo sends a folded balance could not reach; step 9 uses it to say how much of
  // the pan is in the sends.
  std::size_t stereo_sends = 0;
  const bool layer_send_on = !sysutil::env_equals("FALTRIX_LAYERSEND", "0");
  for (const ReceiveLine& r : by_outputs ? std::vector<ReceiveLine>() : a.receives) {
    // The first five tokens are source, mode, volume, pan and mute. One that does not parse ends
    // the whole plan with an error and not just this receive, unlike the refusals further down.
    double t[5] = {0, 0, 0, 0, 0};
    for (std::size_t k = 0; k < 5; ++k)
      if (!compat::list_float_at(r.tokens, k, t[k])) {
        plan.error = a.label + ": AUXRECV is not a number";
        return false;
      }
    // The line counts tracks from 0 and the plan from 1, so token 0 becomes track 1. The largest
    // integer is kept as it is, because adding 1 would overflow.
    const std::int64_t source = whole_number(t[0]) == std::numeric_limits<std::int64_t>::max()
                                    ? whole_number(t[0])
                                    : whole_number(t[0]) + 1;
    const std::int64_t mode = whole_number(t[1]);
    const double volume = t[2];
    const double pan = t[3];
    const bool mute_token = whole_number(t[4]) != 0;
    const bool layer_receive = r.tokens.size() > 12 && r.tokens[12] == "LAYER";

    if (r.tokens.size() > 9) {
      // The token may carry a suffix after a colon; without a colon the whole token is used. Only
      // a law other than 0 and -1 on a panned receive is reported, and the send is still written.
      const std::string own = r.tokens[9].substr(0, r.tokens[9].find(':'));
      double v = 0;
      if (compat::parse_finite_float(own, v) && v != 0 && v != -1 && std::fabs(pan) > 1e-9)
        plan.unwritten.push_back("Send pan law NOT WRITTEN (aux " + repr(a.name) +
                                 ", receive from track " + num(source) + "): its own pan law (" +
                                 own + "; -1 is the project's) on a send panned " +
                                 signed_text(pan * 100, 0) +
                                 "%: the send is written at the session's pan law");
    }

    // One receive can give several sources, and so several sends: each member of a layer track, or
    // a track together with its instrument.
    std::vector<SourceMix> sources;
    if (layer_receive) {
      // The layers are found by the aux's own name, not by the receive's source number, because a
      // layer receive comes from the track's own members.
      if (const LayerTrack* layer = find_layer_track(a.name)) {
        for (const auto& [member, width] : layer->members) {
          const auto side = layer->sides.find(member);
          // A member without a recorded side gets 0 and plays on both sides.
          sources.push_back(layer_send_source(c, static_cast<std::size_t>(a.envelope_index),
                                              member, width,
                                              side == layer->sides.end() ? 0 : side->second));
        }
      }
    } else if (source >= 0 && source <= std::numeric_limits<std::uint32_t>::max()) {
      // The range test above comes before the narrowing cast, so a number too large for the key
      // cannot wrap around onto another track.
      const auto mix = c.source_mixes.find(static_cast<std::uint32_t>(source));
      if (mix != c.source_mixes.end()) sources.push_back(mix->second);
    }
    if (source >= 0 && source <= std::numeric_limits<std::uint32_t>::max()) {
      const auto inst = c.instrument_mixes.find(static_cast<std::uint32_t>(source));
      if (inst != c.instrument_mixes.end()) sources.push_back(inst->second);
    }
    // Aux candidates are consulted only when neither a track nor an instrument answered, so they
    // never add a second source beside a written track.
    if (sources.empty() && source >= std::numeric_limits<std::int32_t>::min() &&
        source <= std::numeric_limits<std::int32_t>::max()) {
      const auto range = c.candidates_by_number.equal_range(static_cast<std::int32_t>(source));
      for (auto it = range.first; it != range.second; ++it) {
        const AuxCandidate& o = c.candidates[it->second];
        // The aux must not feed itself. The test compares addresses, so it works only if a refers
        // to the element inside c.candidates; a copy would not be recognised.
        if (&o == &a || o.key_aux) continue;
        if (o.name.size() >= 4 && o.name.compare(o.name.size() - 4, 4, " Aux") == 0) continue;
        SourceMix s;
        s.channels = 2;
        s.name = o.name;
        s.own_pan_mode = o.own_pan_mode;
        s.pan_mode = o.pan_mode;
        s.pan = o.pan;
        s.left_knob = o.left_knob;
        s.right_knob = o.right_knob;
        s.muted = o.muted;
        s.has_plugins = o.plugins_kept != 0;
        // Marks the source as a track that only receives. Step 6 refuses some pre-fader and pre-FX
        // receives from such a source.
        s.aux_source = true;
        s.ascii_name = is_ascii(o.name);
        s.track_number = static_cast<std::uint32_t>(o.track_number);
        if (o.layer_sum) {
          const LayerTrack* layer = find_layer_track(o.name);
          // True only if the layer track is found and each member has width 1; it then lets step 6
          // accept an off-centre pan. An empty member list counts as true, as all_of does.
          s.all_layers_mono =
              (o.pan_mode == 3 || !o.own_pan_mode) && layer != nullptr &&
              std::all_of(layer->members.begin(), layer->members.end(),
                          [](const auto& m) { return m.second == 1; });
        }
        // With its balance built, a still pan no longer blocks a pre-fader or post-fader send from
        // this track, while a moving pan keeps it from counting as centred.
        if (c.balance_names.count(o.name) != 0) {
          s.pan_built = true;
          s.pan_built_moving = o.pan_moves;
        }
        sources.push_back(std::move(s));
      }
    }
    if (sources.empty()) {
      // A track with MIDI items is told apart so that the reason fits; the range test keeps the
      // row lookup inside the list.
      const bool midi = source >= 1 && static_cast<std::uint64_t>(source) <= c.rows.size() &&
                        c.rows[static_cast<std::size_t>(source) - 1].midi_items != 0;
      send_not_written(c, a, source,
                       midi ? "that track is written as a MIDI track (it has no virtual "
                              "instrument), and a Pro Tools MIDI track has no sends"
                            : "the session holds no track of that name that a send is written "
                              "from (it has no such track, or one that another element made)");
      continue;
    }

    // Each source yields one send or one unwritten entry, so a refused source does not hold back
    // the others of the same receive.
    for (const SourceMix& s : sources) {
      SendEntry send;
      send.source_name = s.name;
      send.source_number = static_cast<std::uint32_t>(std::clamp<std::int64_t>(source, 0, 0xFFFFFFFF));
      send.pre_fader = mode != 0;
      send.mode = static_cast<std::uint32_t>(std::clamp<std::int64_t>(mode, 0, 0xFFFFFFFF));
      // The receive's own mute counts in every mode. The source track's mute is carried over only
      // for a receive taken ahead of the fader.
      send.muted = mute_token || (s.muted && mode != 0);
      send.source_has_plugins = s.has_plugins;
      // Empty means the send can still be written. The tests run in order and the first one that
      // fills it decides what is reported.
      std::string reason;
      if (s.channels == 2) {
        // 6. A stereo source: a stereo send with two knobs.
        const bool s_dual = s.own_pan_mode && s.pan_mode == 6;
        // A dual pan source is centred only with its knobs exactly at -1 and 1, so knobs at 0 and
        // 0 count as panned even though pan is 0.
        const bool centred = (s_dual ? (s.left_knob == -1 && s.right_knob == 1)
                                     : std::fabs(s.pan) <= 1e-9) &&
                             !s.pan_built_moving;
        bool taken = false;
        if (mode != 0 && mode != 1 && mode != 3) {
          reason = "receive mode " + num(mode);
        } else if (mode != 0 && s.aux_source) {
          const std::string word = mode == 1 ? "pre-FX" : "pre-fader";
          // Off centre is refused except for mode 3 with a built balance. A centred source is
          // refused only for mode 1 with plug-ins, where the send point would differ.
          if (!centred && !(mode == 3 && s.pan_built))
            reason = "a " + word +
                     " receive from a track that only receives (an aux track): REAPER sends what "
                     "that track receives, ahead of its pan, and its pan is not centered (in the "
                     "session its balance is in the sends into it)";
          else if (centred && mode == 1 && s.has_plugins)
            reason = "a pre-FX receive from a track that only receives (an aux track): REAPER "
                     "sends what that track receives ahead of its plug-ins, and a Pro Tools send "
                     "leaves after them";
        } else if (mode == 0) {
          // The build is considered only if the pan has an effect: off centre, or centred with a
          // pan that moves the level.
          const bool answer = (!centred || s.pan_moves_level) &&
                              balance_build_ok(c, s, pan, folded, c.build_names);
          if (c.rate <= 0 && s.pan_envelope) {
            reason = "a post-fader send from a stereo track with a pan envelope: planned without "
                     "the session's rate";
          } else if (centred) {
            // A centred source is written either way; the build takes it only if the pan moves its
            // level and the source qualifies.
            taken = answer;
          } else if (s.pan_built || answer) {
            taken = true;
          } else if (s.own_pan_mode && (s.pan_mode == 5 || s.pan_mode == 6) &&
                     !s.balance_as_stereo && !s.aux_source &&
                     (s.static_mix.has_left_knob || s.static_mix.has_right_knob)) {
            // These two pan modes can be shown by the send's own knobs, so the send copies the
            // track's static places, with hard left or hard right for a knob the mix leaves unset.
            send.left_knob = s.static_mix.has_left_knob ? s.static_mix.left_knob : -100;
            send.right_knob = s.static_mix.has_right_knob ? s.static_mix.right_knob : 100;
          } else if (!(s.all_layers_mono && layer_send_on)) {
            // The exception is an aux that sums only mono layers: unless FALTRIX_LAYERSEND is 0,
            // its send is written in spite of the pan.
            reason = "a post-fader send from a stereo track that is panned off center (REAPER "
                     "sends what the pan leaves; a Pro Tools send leaves the track before its "
                     "pan): not written";
          }
        }
        // False here means a token did not parse, which ends the plan. Channel settings that are
        // merely unsupported come back through reason and drop only this send.
        if (reason.empty() && !channel_tokens(c, a, r, reason)) return false;
        if (reason.empty() && second_from(sends, s.name)) reason = "a second receive from the same track";
        if (!reason.empty()) {
          send_not_written(c, a, source, reason);
          continue;
        }
        // Unlike the refusals above, a panned receive loses only its pan: the send is still
        // written.
        if (std::fabs(pan) > 1e-9)
          plan.unwritten.push_back(
              "Send pan NOT WRITTEN (aux " + repr(a.name) + ", receive from track " + num(source) +
              "): the send's pan " + signed_text(pan * 100, 0) +
              "% on a stereo source (Pro Tools' send has two pan knobs and nothing that plays "
              "REAPER's pan of a stereo signal): written CENTERED, its knobs hard left and right");
        if (folded) ++stereo_sends;
        // The level comes from the receive's volume alone. The source's pan and the aux's folded
        // balance are not in it, since one level cannot lower a single side.
        send.level = send_level(plan, a, source, volume);
        send.stereo = true;
        send.source_is_aux = s.aux_source;
        send.source_is_instrument = s.instrument;
        if (taken) {
          // Ties the send to the build: the flags mark it as depending on one, and the unrounded
          // gain is kept beside the level in tenths of a dB.
          send.dropped_unless_built = true;
          send.taken_by_build = true;
          send.gain = volume;
        }
        // Runs after the static level is set and before the note is made, because an envelope may
        // replace the level and the mute that the note quotes.
        receive_env_lanes(c, send, r.index, a.track_number, volume, a.label);
        // The lanes of an instrument source are converted from sample positions to ticks. The flag
        // is set even without a lane; with no rate, receive_env_lanes has made none.
        if (s.instrument && c.rate > 0) {
          if (send.level_lane_given) lane_in_ticks(c, send.level_lane);
          if (send.mute_lane_given) lane_in_ticks(c, send.mute_lane);
          send.lanes_in_ticks = true;
        }
        const bool hard = send.left_knob == -100 && send.right_knob == 100;
        plan.notes.push_back(
            a.label + ": receive from stereo track " + num(source) + " " + repr(s.name) + " (" +
            mode_text(mode) + ", " + gain_text(volume) + (mute_token ? ", muted" : "") +
            "): written as a " + (mode != 0 ? "PRE-fader" : "post-fader") + " send at " +
            level_text(send.level) + ", its two knobs " +
            (hard ? std::string("hard left and right")
                  : "at " + plus_num(send.left_knob) + " and " + plus_num(send.right_knob) +
                        ", where the track's are (the sides as the track plays them, as REAPER's "
                        "post-fader receive carries them)") +
            (send.muted ? ", MUTED" : ""));
        sends.push_back(std::move(send));
        continue;
      }

      // 7. A mono source: the measured rule.
      double sl = 1;
      double sr = 1;
      // True once sl and sr, the source's gains to the two sides, are settled without its single
      // pan.
      bool given = false;
      const bool s_dual = s.own_pan_mode && s.pan_mode == 6;
      if (layer_receive) {
        // A left-only layer gives 1 and 0, a right-only layer 0 and 1, and side 0 gives 1 and 1.
        sl = s.layer_side > 0 ? 0 : 1;
        sr = s.layer_side < 0 ? 0 : 1;
        given = true;
      } else if (s_dual) {
        if (s.left_knob == -1 && s.right_knob == 1) {
          given = true;
        } else if (c.depth.empty() || c.depth == "3.0") {
          // Each knob is panned as a signal of its own and the results are added per side. If the
          // law gives no gains, or the depth is another one, given stays false and the send is
          // refused below for its pan mode.
          double ll = 0, lr = 0, rl = 0, rr = 0;
          if (pan_law_gains_checked(law, std::clamp(s.left_knob, -1.0, 1.0), flags, ll, lr) &&
              pan_law_gains_checked(law, std::clamp(s.right_knob, -1.0, 1.0), flags, rl, rr)) {
            sl = ll + rl;
            sr = lr + rr;
            given = true;
          }
        }
      }
      // Mode 3, or no mode of the track's own, follows the single pan read in step 7; any other
      // mode is accepted only if the gains were settled above.
      if (!given && s.own_pan_mode && s.pan_mode != 3)
        reason = "the sending track's pan mode is " + num(s.pan_mode) + ", not measured";
      else if (mode != 0 && mode != 1 && mode != 3)
        reason = "receive mode " + num(mode);
      if (reason.empty() && !channel_tokens(c, a, r, reason)) return false;
      if (reason.empty() && second_from(sends, s.name)) reason = "a second receive from the same track";
      if (!reason.empty()) {
        send_not_written(c, a, source, reason);
        continue;
      }
      double pl = 1;
      double pr = 1;
      // The receive's pan is taken with a gain of 1.0 and not with the project's law, which
      // belongs to the tracks; if that fails the pan counts as centred.
      if (!pan_law_gains(1.0, std::clamp(pan, -1.0, 1.0), flags, pl, pr)) pl = pr = 1;
      // What REAPER plays of the receive through this track, and what the send carries: a
      // post-fader send leaves after the source's fader, which already holds its centre gain.
      double played_left = pl * volume;
      // For a pre-fader receive these are the final values: the source's own pan and centre gain
      // do not enter.
      double played_right = pr * volume;
      double left = 0;
      double right = 0;
      if (mode == 0) {
        // If the gains cannot be had, sl and sr stay at 1 and the source counts as unpanned.
        if (!given) {
          double l = 1;
          double rr = 1;
          if (pan_law_gains_checked(law, std::clamp(s.pan, -1.0, 1.0), flags, l, rr)) {
            sl = l;
            sr = rr;
          }
        }
        // Guards the division: a centre gain that is infinite, not a number or practically zero is
        // replaced by 1.
        const double centre =
            std::isfinite(s.centre_gain) && s.centre_gain > 1e-12 ? s.centre_gain : 1.0;
        played_left = sl * pl * volume;
        played_right = sr * pr * volume;
        // With sl and sr at 0.7071, a centre gain of 0.7071, and volume and receive pan at 1,
        // 0.7071 is played on each side, yet the send carries 1.0: the source's fader supplies the
        // rest.
        left = played_left / centre;
        right = played_right / centre;
      } else {
        left = played_left;
        right = played_right;
      }
      // Gains beyond any level a send holds are held where the trigonometry stays finite.
      left = std::isnan(left) ? 0 : std::min(left * side_l, 1e12);
      // The NaN test comes first because std::min would not reliably replace one. The folded
      // balance enters here, for the send and for the played values shown in the note alike.
      right = std::isnan(right) ? 0 : std::min(right * side_r, 1e12);
      played_left = std::isnan(played_left) ? 0 : played_left * side_l;
      played_right = std::isnan(played_right) ? 0 : played_right * side_r;
      // If both sides are silent the send keeps its default pan, its level stays at minus
      // infinity, and the gain of 0 makes receive_env_lanes skip the volume envelope.
      std::int64_t level = kLevelMinusInf;
      double send_gain = 0;
      if (left > 1e-9 || right > 1e-9) {
        // Turns the two side gains into the one knob and one level that a mono send has; the level
        // still passes through the cap and its note.
        const KnobLevel k = pan_from_gains(left, right);
        send.pan = k.knob;
        send_gain = k.level;
        level = send_level(plan, a, source, k.level);
      }
      send.level = static_cast<std::int32_t>(level);
      send.source_is_instrument = false;
      // A build may take the send over only if the plain volume describes it fully: receive
      // centred, no balance folded into it, and not a layer.
      if (std::fabs(pan) <= 1e-9 && sides_plain && !layer_receive) {
        send.taken_by_build = true;
        send.gain = volume;
      }
      // Passes the gain solved from both sides and not the receive's volume, so that the envelope
      // moves around the level actually written.
      receive_env_lanes(c, send, r.index, a.track_number, send_gain, a.label);
      std::string note =
          a.label + ": receive from track " + num(source) + " " + repr(s.name) + " (" +
          mode_text(mode) + ", " + gain_text(volume) + ", pan " + signed_text(pan * 100, 0) + "%" +
          (mute_token ? ", muted" : "") + "): REAPER plays " + gain_text(played_left) +
          " left and " + gain_text(played_right) +
          " right of it through this track (measured rule); written as a " +
          (mode != 0 ? "PRE-fader" : "post-fader") + " send at " + level_text(send.level) +
          ", pan " + num(send.pan) +
          (send.muted ? std::string(", MUTED") +
                            (mute_token ? "" : " (the sending track is muted and the send is "
                                               "pre-fader)")
                      : std::string());
      // The copy is taken before the next line moves the string away.
      if (send.taken_by_build) send.remark = note;
      plan.notes.push_back(std::move(note));
      sends.push_back(std::move(send));
    }
  }

  // 8. Nothing written: no aux track.
  if (sends.empty() && !by_outputs) {
    // An aux fed by plug-in outputs may have no sends at this point, which is why by_outputs is
    // exempt.
    plan.unwritten.push_back(
        aux_not_made_note(repr(a.name), "none of its receives is one written (each named)"));
    return false;
  }

  // 9. Knobs and pan.
  double knob_factor = 1;
  if (dual) {
    // Knobs exactly at rest need no entry and no note: the aux track's own knobs are hard left and
    // right.
    if (!(a.left_knob == -1 && a.right_knob == 1)) {
      bool measured = false;
      std::int32_t lk = -100;
      std::int32_t rk = 100;
      double factor = 1;
      // With the fader at silence the knobs are not worked out, and the pan is listed as not
      // written.
      if (gain > 1e-9) {
        if (!c.depth.empty()) {
          // The clamp bounds the value before it becomes an integer: 0.5 gives 50, and anything
          // past 10 stops at 1000.
          lk = static_cast<std::int32_t>(compat::round_half_even_int(100 * std::clamp(a.left_knob, -10.0, 10.0)));
          rk = static_cast<std::int32_t>(compat::round_half_even_int(100 * std::clamp(a.right_knob, -10.0, 10.0)));
          measured = true;
        } else {
          double ll = 0, lr = 0, rl = 0, rr = 0;
          if (pan_law_gains_checked(law, std::clamp(a.left_knob, -1.0, 1.0), flags, ll, lr) &&
              pan_law_gains_checked(law, std::clamp(a.right_knob, -1.0, 1.0), flags, rl, rr)) {
            const KnobLevel k1 = pan_from_gains(ll, lr);
            const KnobLevel k2 = pan_from_gains(rl, rr);
            // The two sides share one fader, so their levels may differ by at most 0.1 dB. Levels
            // 1.0 and 0.99 differ by 0.087 dB and pass; the positive checks keep the logarithm
            // defined.
            if (k1.level > 0 && k2.level > 0 &&
                std::fabs(20 * std::log10(k1.level / k2.level)) * 0.5 <= 0.05) {
              lk = k1.knob;
              rk = k2.knob;
              // The geometric mean lies halfway between the two in dB, so each side is off by no
              // more than 0.05 dB. For 1.0 and 0.99 it is 0.995.
              factor = std::sqrt(k1.level * k2.level);
              measured = true;
            }
          }
        }
      }
      if (measured) {
        entry.left_knob = lk;
        entry.right_knob = rk;
        entry.knobs_set = true;
        knob_factor = factor;
        // Works the fader out again with the knobs' factor in it, replacing the value from step 2.
        fader = topped(raw_level(factor * gain));
        plan.notes.push_back(a.label + ": its dual pan knobs " + signed_text(a.left_knob * 100, 0) +
                             "% and " + signed_text(a.right_knob * 100, 0) +
                             "%: written as the aux track's knobs " + plus_num(lk) + " and " +
                             plus_num(rk) + " with its fader " +
                             signed_text(20 * std::log10(factor), 2) +
                             " dB from the project's (each side panned as a mono track at its "
                             "knob, measured)");
      } else {
        plan.unwritten.push_back("Aux pan NOT WRITTEN (aux " + repr(a.name) +
                                 "): its dual pan knobs " + compat::format_g(a.left_knob) +
                                 " and " + compat::format_g(a.right_knob) +
                                 " (the aux track's knobs are hard left and right)");
      }
    }
  } else {
    // A law of 0 dB needs no explanation and gets no note; the 0.005 dB limit absorbs rounding in
    // the stored law.
    if (law > 0 && std::fabs(20 * std::log10(law)) > 0.005 && a.volume > 0)
      plan.notes.push_back(a.label +
                           ": REAPER plays a centered stereo track at the project's pan law (" +
                           db_text(law) + "): that is in the aux track's fader, written " +
                           level_text(static_cast<std::int32_t>(fader)) + " for the project's " +
                           db_text(a.volume));
    if (!pan_built) {
      // With mono sends only, the folded balance is carried completely and is a plain note. One
      // stereo send is enough to make it an unwritten item with the count.
      if (folded && stereo_sends == 0) {
        plan.notes.push_back(a.label + ": its pan " + signed_text(a.pan * 100, 0) +
                             "% is a balance on what it receives: a Pro Tools aux track has no "
                             "balance, so it is in the level and pan of each send into it");
      } else if (std::fabs(a.pan) > 1e-9) {
        plan.unwritten.push_back(
            "Aux pan NOT WRITTEN (aux " + repr(a.name) + "): its pan " +
            signed_text(a.pan * 100, 0) + "%, a balance on what it receives: " +
            (folded ? "it is in the level and pan of the sends from mono tracks; the " +
                          num(static_cast<std::int64_t>(stereo_sends)) +
                          " send(s) from stereo tracks play both sides evenly (a Pro Tools "
                          "stereo send cannot lower one side)"
                    : std::string("not written, the aux returns both sides evenly")));
      }
    }
  }

  // 10, 11.
  if (a.plugins_kept != 0)
    plan.unwritten.push_back("Aux plug-ins NOT WRITTEN (aux " + repr(a.name) +
                             "): IT RETURNS THE SENDS DRY: its " + num(a.plugins_kept) +
                             " plug-in(s) are not written (named above), so where the project "
                             "plays their output the session plays what was sent, unchanged");
  if (a.track_number >= 0 && static_cast<std::uint32_t>(a.track_number) < c.highest_source &&
      !a.key_aux)
    plan.notes.push_back(a.label +
                         ": made the session's LAST track (the tools make an aux track last); in "
                         "the project it is track " + num(a.track_number));

  // 12. The entry.
  entry.name = a.name;
  entry.label = a.label;
  entry.track_number = a.track_number;
  entry.sends = std::move(sends);
  entry.fader = static_cast<std::int32_t>(fader);
  entry.muted = a.muted;
  entry.separate_aux = a.separate_aux;
  entry.no_own_output = a.no_own_output;
  entry.folder_parent = a.folder_parent;
  entry.envelope_for_automation = a.envelope_for_automation;
  entry.balance_folded = folded;
  entry.key_aux = a.key_aux;
  entry.pan_built = pan_built;
  entry.pan = a.pan;
  // The points are passed on only for a built balance that moves, and only if the envelope index
  // lies inside the list; a still pan is covered by entry.pan.
  if (pan_built && a.pan_moves && a.envelope_index < c.envelopes.size())
    entry.pan_points = sorted_points(c.envelopes[a.envelope_index].pan);
  entry.has_plugins = a.plugins_kept != 0 || a.plugin_count != 0;
  // Comes after the fields above because it works on the filled entry. Its result is handed to
  // aux_build_lanes, which then leaves out the volume envelope.
  const bool own_volume_copied =
      by_outputs && plugout_entry(c, a, feed, gain, knob_factor, entry);

  // 13. The aux track's own automation.
  if (a.envelope_for_automation) {
    // Without a rate the breakpoints have no positions. The aux track is still made, and the flag
    // marks its fader and mute as left to the automation.
    if (c.rate <= 0) {
      entry.fader_by_automation = true;
      plan.unwritten.push_back(
          "Aux fader NOT WRITTEN (aux " + repr(a.name) +
          "): its volume, mute or dual pan envelope is the automation element's, and faltrix "
          "writes the fader and mute from it: the aux track's fader, knobs and mute are left at "
          "0 dB, centered and on");
    } else {
      AuxSource source;
      source.name = a.name;
      source.label = a.label;
      source.number = a.track_number;
      source.left_knob = a.left_knob;
      source.right_knob = a.right_knob;
      source.has_pan_mode = a.own_pan_mode;
      source.pan_mode = static_cast<std::int32_t>(a.pan_mode);
      source.muted = a.muted;
      // A separate aux skips the dual pan envelopes in aux_build_lanes; its volume and mute
      // envelopes are still handled.
      source.no_dual = a.separate_aux;
      // Seeded because aux_build_lanes sets the level only when it writes a volume envelope;
      // reading it back otherwise returns the same fader.
      entry.lanes.level = entry.fader;
      aux_build_lanes(c, source, entry.lanes, gain, own_volume_copied);
      entry.fader = entry.lanes.level;
      if (entry.lanes.has_mute) entry.muted = entry.lanes.start_muted;
    }
  }
  return true;
}

}  // namespace korrin::mmsends

namespace korrin {

void aux_build_lanes(SendsWork& work, const AuxSource& a, AuxLanes& out, double fader_gain,
                     bool skip_volume) {
  if (a.number <= 0 || static_cast<std::size_t>(a.number) > work.envelopes.size()) return;
  const Envelope& e = work.envelopes[static_cast<std::size_t>(a.number) - 1];
  SendsPlan& plan = work.plan;

  if (!a.no_dual && (e.has_dual_left || e.has_dual_right)) {
    // The aux is presented as a stereo track with the source's knobs, so that dual_pan_lanes can
    // work out both knob lanes.
    LevelSetup setup;
    setup.fader.name = a.name;
    setup.fader.label = a.label;
    setup.fader.channels = 2;
    setup.fader.has_pan_mode = a.has_pan_mode;
    setup.fader.pan_mode = a.pan_mode;
    setup.fader.left_knob = a.left_knob;
    setup.fader.right_knob = a.right_knob;
    setup.channels = 2;
    const PanLawContext law{work.law, work.depth, work.rate};
    TrackLanes lanes;
    MixValues mix;
    EnvContext ctx;
    bool level_flag = false;
    dual_pan_lanes(setup, e, law, mix, lanes, ctx, level_flag);

    // The largest distance in dB, up or down, of the level factor from 1 over the span of the pan
    // points. It stays 0 when no factor applies.
    double spread = 0;
    if (level_flag && !ctx.factor_times.empty()) {
      const auto [lo, hi] = std::minmax_element(ctx.factor_times.begin(), ctx.factor_times.end());
      // The tiny margin keeps the division from landing just under a whole step: a span of 1 s
      // gives 100 steps and so 101 samples, both ends included.
      const double last = *hi + 1e-9;
      const std::int64_t steps = static_cast<std::int64_t>(std::floor((last - *lo) / 0.01));
      // Every 0.01 s, walked by the places the factor's memo reads (a long span costs the
      // places its envelopes pass).
      mmenv::FactorKeys keys(ctx.level_factor);
      visit_times(keys, *lo, 0.01, steps + 1, ctx.factor_curves, [&](double t) {
        const double f = mmenv::factor_at(ctx.level_factor, t);
        // The floor keeps the logarithm finite: a factor of 0 counts as 180 dB.
        spread = std::max(spread, std::fabs(20 * std::log10(std::max(f, 1e-9))));
      });
    }
    for (const std::string& x : lanes.unwritten)
      plan.unwritten.push_back("Automation NOT WRITTEN (" + x + ")");
    if (lanes.has_build) {
      // The sends element builds dual pan sides for audio tracks only: an aux track's build is
      // named here rather than dropped in silence.
      plan.unwritten.push_back(
          "Automation NOT WRITTEN (aux " + compat::repr_os_str(a.name) + "): " + a.label +
          ": dual pan envelope(s) " + dual_pan_env_text(e) +
          " on a track that becomes an aux track, with its knobs off rest or its sides wanting "
          "levels apart under the project's law: they would be built from two mono aux tracks, "
          "which the converter builds for audio tracks only; not written");
    } else if (lanes.has_left_knob || lanes.has_right_knob) {
      // Only the knobs would be written, so a law that also needs the level to move by more than
      // 0.05 dB makes the whole pair unwritten. The notes in lanes are added only when the knobs
      // are.
      if (spread > 0.05) {
        plan.unwritten.push_back(
            "Automation NOT WRITTEN (aux " + compat::repr_os_str(a.name) + "): " + a.label +
            ": dual pan envelope(s) on a track that becomes an aux track, under a pan law that is "
            "not Pro Tools' curve (the level would have to follow the pan by up to " +
            compat::format_fixed(spread, 1) + " dB): not written");
      } else {
        plan.notes.insert(plan.notes.end(), lanes.notes.begin(), lanes.notes.end());
        // Both lanes are switched on together even if one knob has no envelope; the next lines
        // give that one a fixed place.
        out.has_left_knob = out.has_right_knob = true;
        out.left_knob = lanes.left_knob;
        out.right_knob = lanes.right_knob;
        // A knob without breakpoints holds its static place, hard left or right when unset.
        if (!lanes.has_left_knob) out.left_knob.initial = mix.has_left_knob ? mix.left_knob : -100;
        if (!lanes.has_right_knob) out.right_knob.initial = mix.has_right_knob ? mix.right_knob : 100;
        out.knobs_static = false;
      }
    } else {
      plan.notes.insert(plan.notes.end(), lanes.notes.begin(), lanes.notes.end());
    }
  }

  // Collects what refused_beyond reports for volume and mute; the entries reach the plan at the
  // end, after both envelopes.
  std::vector<std::string> beyond;
  // The order of the tests matters: a volume that is silent or to be skipped never reaches
  // refused_beyond, so nothing is reported about it.
  if (e.has_volume && !e.volume.empty() && fader_gain > 1e-9 && !skip_volume &&
      !refused_beyond(e.volume, work.rate, a.label, "VOLENV2", beyond)) {
    BreakpointList list;
    std::int64_t step = 48;
    volume_breakpoints(fader_gain, sorted_points(e.volume), e.volume_fader_scaling, work.rate,
                       list, step);
    // Too many breakpoints drop the envelope as a whole and do not shorten it, and out.level keeps
    // the value the caller seeded.
    if (list.breakpoints.size() > kMaxBreakpoints) {
      plan.unwritten.push_back("Automation NOT WRITTEN (" + a.label + ": volume envelope: " +
                               compat::str_u64(list.breakpoints.size()) +
                               " breakpoints would be needed, more than this tool writes; the "
                               "envelope is not written)");
    } else {
      // Set even when no breakpoint follows: a flat envelope still moves the fader to its own
      // level times fader_gain.
      out.level = list.initial;
      const std::size_t n = list.breakpoints.size();
      if (n > 0) {
        out.has_volume = true;
        out.volume = list;
      }
      plan.notes.push_back(a.label + ": its volume envelope of " + compat::str_u64(e.volume.size()) +
                           " point(s), times its fader: written as " + compat::str_u64(n) +
                           " volume breakpoint(s) on the aux track, the fader before them " +
                           level_text(list.initial));
    }
  }

  // A muted aux ignores its mute envelope, the same rule receive_env_lanes applies to a muted
  // send.
  if (e.has_mute && !e.mute.empty() && !a.muted &&
      !refused_beyond(e.mute, work.rate, a.label, "MUTEENV", beyond)) {
    BreakpointList list;
    mute_breakpoints(sorted_points(e.mute), work.rate, list);
    out.start_muted = list.initial != 0;
    const std::size_t n = list.breakpoints.size();
    if (n > 0) {
      out.has_mute = true;
      out.mute = list;
    }
    plan.notes.push_back(a.label + ": its mute envelope: written as " + compat::str_u64(n) +
                         " mute breakpoint(s) on the aux track, " +
                         (list.initial != 0 ? "muted" : "sounding") + " at the session start");
  }
  for (const std::string& x : beyond) plan.unwritten.push_back("Automation NOT WRITTEN (" + x + ")");
}

}  // namespace korrin
