// Module mmsends: a track fed by a multi-output instrument's extra outputs. Pro Tools holds
// such outputs as plug-in output paths of the I/O setup ("Aux 1" for outputs 3-4), which an aux
// track takes as its input; there is no send. plugout_sends decides whether one candidate's
// receive can be written so; plugout_entry fills its entry and carries the instrument track's
// fader, mute and automation over to the aux track, since a plug-in output leaves ahead of the
// instrument track's fader while REAPER's post-fader receive is taken after it.
#include <algorithm>
#include <cmath>
#include <limits>

#include "routing/ptx_plugstate_plugout.h"
#include "routing/ptx_mmsends.h"
#include "runtime/ptx_compat.h"
#include "runtime/ptx_sysutil.h"

namespace korrin::mmsends {

namespace {

// The highest output pair a plug-in output path is written for (outputs 65-66).
constexpr std::int64_t kLastPair = 32;

std::string repr(std::string_view s) { return compat::repr_os_str(s); }
std::string num(std::int64_t v) { return compat::str_i64(v); }

// Bounds are inclusive. A NaN makes this false, so the callers that test !near(...) turn such a
// value away instead of letting it through.
bool near(double a, double b, double within) { return std::fabs(a - b) <= within; }

// Centred: dual pan with its knobs hard left and right, or else a pan at the centre.
bool centred(bool own_pan_mode, std::uint32_t pan_mode, double pan, double left, double right) {
  // In this mode the knobs alone decide and the pan value is not looked at. The comparison is
  // exact, so a knob at -0.999 already counts as panned. Without a pan mode of the track's own,
  // pan_mode is ignored even when it is 6.
  if (own_pan_mode && pan_mode == 6) return left == -1 && right == 1;
  return std::fabs(pan) <= 1e-9;
}

// The output count a description shows: the first "(" digits " out)" in it.
bool shown_outputs(const std::string& description, std::int64_t& count) {
  // Each "(" is tried in turn, so earlier brackets do no harm: in "Synth (Maker) (8 out)" the
  // first holds no digits and is passed over, and the second gives 8. count is left untouched when
  // nothing matches.
  for (std::size_t open = description.find('('); open != std::string::npos;
       open = description.find('(', open + 1)) {
    std::size_t end = open + 1;
    while (end < description.size() && description[end] >= '0' && description[end] <= '9') ++end;
    // end may equal the size here. compare accepts that position and sees an empty text, so a
    // description cut off after its digits simply fails to match.
    if (end == open + 1 || description.compare(end, 5, " out)") != 0) continue;
    const std::string digits = description.substr(open + 1, end - open - 1);
    // Any 18-digit number fits 64 bits. A longer one is held to the maximum, because stoll would
    // throw on a value out of range.
    count = digits.size() > 18 ? std::numeric_limits<std::int64_t>::max() : std::stoll(digits);
    return true;
  }
  return false;
}

// number is the track number counted from 1, and volume picks the volume envelope over the mute
// envelope. An envelope that is present but has no points counts as none. A true result also
// proves that number - 1 is a valid index, which plugout_entry relies on.
bool has_points(const std::vector<Envelope>& envelopes, std::int64_t number, bool volume) {
  if (number < 1 || static_cast<std::uint64_t>(number) > envelopes.size()) return false;
  const Envelope& e = envelopes[static_cast<std::size_t>(number) - 1];
  return volume ? e.has_volume && !e.volume.empty() : e.has_mute && !e.mute.empty();
}

// The level of a gain in tenths of a dB, not yet held to the top; -1440 at or below 1e-9.
std::int64_t gain_level(double g) {
  // Written as a negated comparison so that NaN lands here too, along with zero and negative
  // gains, and never reaches the logarithm.
  if (!(g > 1e-9)) return kLevelMinusInf;
  // Tenths of a dB are 10 * 20 * log10(g): a gain of 0.5 gives -60.2, rounded to -60, which is
  // -6.0 dB.
  const double tenths = 200 * std::log10(g);
  // Even the largest finite double gives only about 61,651 tenths, so this catches an infinite
  // gain before it is converted to an integer. The value returned is above any fader, and the
  // caller brings it down to the top.
  if (!(tenths < 1e12)) return std::numeric_limits<std::int32_t>::max();
  return compat::round_half_even_int(tenths);
}

// The reason the receive cannot be a plug-in output path, or the empty text.
std::string plugout_reason(const SendsContext& c, const AuxCandidate& a, const SourceMix& inst,
                           const TrackScan* row, const std::vector<double>& t,
                           std::int64_t channel) {
  // The checks run in order and the first failure becomes the text the user reads. Later steps
  // lean on earlier ones: the channel is known to be even and within the last pair by the time the
  // plug-in order is examined.
  const std::string description = row != nullptr ? row->instrument : std::string();
  const std::string outputs = num(channel + 1) + "-" + num(channel + 2);
  // An instrument with this name skips the count check below, whatever its description shows.
  // Others must show enough outputs, or are refused outright when the switch is "0".
  if (description.find("BreakTweaker") == std::string::npos) {
    if (sysutil::env_equals("FALTRIX_PLUGOUTANY", "0"))
      return "its instrument is not iZotope BreakTweaker, the one multi-output instrument whose "
             "Pro Tools form is taught";
    std::int64_t count = 0;
    // channel counts from 0 and is the first of a pair, so the pair's second output, channel + 2,
    // must not exceed count. With 16 outputs, channel 14 passes (15 < 16, outputs 15-16) and
    // channel 16 does not (17 < 16 fails).
    if (!shown_outputs(description, count) || !(channel + 1 < count))
      return "its instrument shows no outputs " + outputs + " in REAPER (" + description + ")";
  }
  // A plug-in output path holds a pair that starts on an even channel: 2 for outputs 3-4, 4 for
  // 5-6. An odd start would straddle two pairs.
  if (channel > 1023 || channel % 2 != 0) return "a mono or odd channel of the instrument's outputs";
  // A path is written for 32 output pairs at most; a higher one would end the pass at the
  // plug-in output editor.
  if (channel / 2 > kLastPair)
    return "outputs above 66 (a plug-in output path is written for outputs 3-4 to 65-66)";
  if (whole_number(t[8]) != 0) return "into other channels than 1 and 2";
  const std::int64_t mode = whole_number(t[1]);
  if (mode != 0 && mode != 3)
    return "receive mode " + num(mode) + " (only post-fader and pre-fader post-FX were taken)";
  // The level has to be unity because this form has no send to hold another one. The instrument
  // track's own fader is a separate matter, taken up under mode 0 below.
  if (!near(t[2], 1.0, 1e-6))
    return "at " + db_text(t[2]) + " (an aux track fed by a plug-in output has no input level)";
  if (!near(t[3], 0, 1e-9) || whole_number(t[4]) != 0 || whole_number(t[5]) != 0 ||
      whole_number(t[6]) != 0)
    return "with a pan, mute, mono sum or phase of its own";
  // Other plug-ins are accepted only if plugout_order_note, given the whole chain in track order
  // with its pins, has no objection for this channel. Its text, when there is one, becomes the
  // reason.
  if (row != nullptr && row->plugin_count != 1) {
    if (sysutil::env_equals("FALTRIX_POFX", "0"))
      return "the instrument track holds other plug-ins than its instrument (a plug-in output "
             "is the instrument's own)";
    std::vector<plugstate::PlugoutChainItem> chain;
    for (const PluginScan& p : row->plugins)
      chain.push_back({p.description, p.instrument, p.pin_header, p.output_pins});
    // The channel is an even number from 2 to 64 by now, so the clamp changes nothing and only
    // keeps the narrowing to 32 bits well defined.
    const std::string order = plugstate::plugout_order_note(
        chain, static_cast<std::uint32_t>(std::clamp<std::int64_t>(channel, 0, 0xFFFFFFFF)));
    if (!order.empty()) return "the instrument track holds other plug-ins than its instrument: " + order;
  }
  // Only a post-fader receive passes through the instrument track's fader, pan and mute, so mode 3
  // skips this block. What is let through here must be something plugout_entry can carry to the
  // aux track: a fader level, a mute, and volume or mute envelopes, but no pan.
  if (mode == 0) {
    const bool inst_centred =
        centred(inst.own_pan_mode, inst.pan_mode, inst.pan, inst.left_knob, inst.right_knob);
    // Three degrees of strictness. With this switch at "0" the fader must be at unity, centred,
    // unmuted and not automated. With FALTRIX_POAUTO at "0" a fixed level or mute is allowed but
    // no automation. Otherwise only the pan is held against it.
    if (sysutil::env_equals("FALTRIX_POFADER", "0")) {
      if (!near(inst.volume, 1.0, 1e-6) || !inst_centred || inst.muted || inst.automation_wanted)
        return "post-fader from an instrument track whose fader is not at 0 dB, or that is "
               "panned, muted or automated (a plug-in output leaves ahead of the track's fader)";
    } else if (sysutil::env_equals("FALTRIX_POAUTO", "0")) {
      if (!inst_centred || inst.automation_wanted)
        return "post-fader from an instrument track that is panned or automated (a plug-in "
               "output leaves ahead of the track's pan and automation)";
    } else if (!inst_centred) {
      return "post-fader from an instrument track that is panned (a plug-in output leaves ahead "
             "of the track's pan)";
    }
    if (inst.lanes.has_left_knob || inst.lanes.has_right_knob)
      return "post-fader from an instrument track with pan automation (a plug-in output leaves "
             "ahead of the track's pan)";
    // Two volume envelopes can be multiplied into one lane by volume2_breakpoints, but
    // mute_breakpoints takes a single envelope, so a track that has mute points of its own is
    // turned down.
    if (inst.lanes.has_mute && has_points(c.envelopes, a.track_number, false))
      return "post-fader from an instrument track with a mute envelope, into a track with a mute "
             "envelope of its own (the two would have to be one lane on the aux track)";
  }
  // A dual pan with its knobs elsewhere than hard left and right still passes unless the switch is
  // "0"; any other pan off centre is refused.
  const bool dual = a.own_pan_mode && a.pan_mode == 6;
  if (!centred(a.own_pan_mode, a.pan_mode, a.pan, a.left_knob, a.right_knob) &&
      (!dual || sysutil::env_equals("FALTRIX_PODUAL", "0")))
    return "the receiving track is panned (a balance on what it receives)";
  return {};
}

}  // namespace

// False has two meanings. With no new line in plan.unwritten, the receive is not from an
// instrument's extra outputs or cannot be read as such; with a line, it is one but was refused.
// feed is filled only when the result is true.
bool plugout_sends(SendsContext& c, const AuxCandidate& a, PlugoutFeed& feed) {
  if (a.receives.size() != 1) return false;
  const ReceiveLine& r = a.receives.front();
  if (r.tokens.size() <= 8) return false;
  std::vector<double> t(9, 0.0);
  // Only the source track, source channel and destination channel are read first. They settle
  // whether this is such a receive at all; the other fields are parsed further down, once it is.
  for (std::size_t k : {0u, 7u, 8u})
    if (!compat::list_float_at(r.tokens, k, t[k])) return false;
  const std::int64_t first = whole_number(t[0]);
  // The field counts tracks from 0. These bounds keep first + 1 between 0 and the 32-bit maximum,
  // so the casts of source below neither wrap nor cut it. A -1 gives source 0, which the test
  // after the lookup rejects.
  if (first < -1 || first >= std::numeric_limits<std::int32_t>::max()) return false;
  const std::int64_t source = first + 1;
  const auto inst = c.instrument_mixes.find(static_cast<std::uint32_t>(source));
  if (source < 1 || inst == c.instrument_mixes.end()) return false;
  const TrackScan* row = static_cast<std::uint64_t>(source) <= c.rows.size()
                             ? &c.rows[static_cast<std::size_t>(source) - 1]
                             : nullptr;
  const std::int64_t channel = whole_number(t[7]);
  // Channels 0 and 1 are the instrument's main pair, not an extra output, so the receive is left
  // alone without a message.
  if (row == nullptr || row->instrument.empty() || channel <= 1) return false;
  for (std::size_t k = 1; k <= 6; ++k)
    if (!compat::list_float_at(r.tokens, k, t[k])) return false;

  const SourceMix& mix = inst->second;
  const std::string reason = plugout_reason(c, a, mix, row, t, channel);
  if (!reason.empty()) {
    c.plan.unwritten.push_back("Send NOT WRITTEN (aux " + repr(a.name) + ", receive from track " +
                               num(source) + " " + repr(mix.name) + "): its outputs " +
                               num(channel + 1) + "-" + num(channel + 2) + ": " + reason +
                               ": not written");
    return false;
  }
  // Reaching this point with a count other than 1 means plugout_order_note raised no objection,
  // and the note's statement about the output pins rests on that.
  if (row->plugin_count != 1) {
    std::vector<std::string> others;
    for (const PluginScan& p : row->plugins)
      if (!p.instrument) others.push_back(p.description);
    c.plan.notes.push_back(
        a.label + ": the instrument track " + repr(mix.name) +
        " holds other plug-ins than its instrument (" + compat::join(others, ", ") +
        "); none writes outputs " + num(channel + 1) + "-" + num(channel + 2) +
        " (their output pins), so REAPER sends those outputs as the instrument makes them, and "
        "a plug-in output, which leaves at the instrument, does the same: the other plug-ins "
        "stay on the instrument track");
  }
  // For a pre-fader receive the feed gets unity gain and no mute, so the fader and mute steps of
  // plugout_entry do nothing, and post_fader being false stops it before the lanes.
  const bool post = whole_number(t[1]) == 0;
  feed.instrument = mix.name;
  feed.pair = static_cast<std::uint32_t>(channel / 2);
  feed.gain = post ? mix.volume : 1.0;
  feed.muted = post && mix.muted;
  feed.source = static_cast<std::int32_t>(source);
  feed.post_fader = post;
  return true;
}

// Works in three steps whose order matters: the fixed fader, the fixed mute, then the lanes, which
// overwrite the first two with their starting values. The result is true only when the receiving
// track's own volume envelope has been merged into entry.lanes.volume, so it must not be applied a
// second time.
bool plugout_entry(SendsContext& c, const AuxCandidate& a, const PlugoutFeed& feed, double gain,
                   double knob_factor, AuxEntry& entry) {
  SendsPlan& plan = c.plan;
  const std::int64_t pair = feed.pair;
  entry.from_plugin_outputs = true;
  entry.instrument_track = feed.instrument;
  entry.output_pair = feed.pair;
  plan.notes.push_back(a.label + ": its one receive, from track " + repr(feed.instrument) +
                       "'s outputs " + num(2 * pair + 1) + "-" + num(2 * pair + 2) +
                       ", is written as Pro Tools holds a multi-output instrument: the aux "
                       "track's INPUT is that output of the instrument (a plug-in output path "
                       "'Aux " + num(pair) + "', matched by its id), and no send");
  const double factor = entry.knobs_set ? knob_factor : 1.0;

  // The fader: the instrument track's fader acts on a post-fader receive.
  if (!near(feed.gain, 1.0, 1e-9) && gain > 1e-9) {
    // Gains multiply before the conversion to a level: 0.5 on the aux track and 0.5 on the
    // instrument track make 0.25, or -120 tenths. When feed.gain is unity, or gain is practically
    // zero, entry.fader keeps the value it came in with.
    std::int64_t level = gain_level(gain * factor * feed.gain);
    if (level > kLevelTop) {
      plan.notes.push_back(a.label + ": its fader with the instrument track's would be " +
                           signed_text(static_cast<double>(level) / 10, 1) +
                           " dB, above the top of a Pro Tools fader: written as " +
                           signed_text(12.0, 1) + " dB");
      // The rest of the level is in no block of the session: an aux track gets no Trim for it.
      plan.unwritten.push_back("Mix NOT WRITTEN (" + a.label +
                               ": its aux track's fader with the instrument track's, " +
                               db_text(gain * factor * feed.gain) +
                               ": above the top of a Pro Tools fader: " +
                               signed_text(20 * std::log10(gain * factor * feed.gain) - 12.0, 2) +
                               " dB of it, which the fader holds at +12.0 dB)");
      level = kLevelTop;
    } else if (level < kLevelLowest) {
      // Below the lowest level the fader goes to minus infinity instead of stopping at the lowest
      // step.
      level = kLevelMinusInf;
    }
    entry.fader = static_cast<std::int32_t>(level);
    plan.notes.push_back(a.label + ": the receive is post-fader, and the instrument track " +
                         repr(feed.instrument) + "'s fader (" + db_text(feed.gain) +
                         ") acts on it in REAPER; a plug-in output leaves ahead of the track's "
                         "fader, so the aux track's fader carries it: " + level_text(entry.fader));
  }

  // The mute.
  if (feed.muted) {
    // Only ever sets the mute, so an entry already muted for its own reasons stays muted.
    entry.muted = true;
    plan.notes.push_back(a.label + ": the receive is post-fader and the instrument track " +
                         repr(feed.instrument) +
                         " is MUTED, so REAPER sends nothing; a plug-in output leaves ahead of "
                         "the track's mute, so the aux track is written MUTED");
  }

  // The instrument track's lanes, copied onto the aux track.
  bool own_in_lane = false;
  // The lookup runs before feed.source is tested, so max keeps a negative number from wrapping in
  // the unsigned cast. The condition below then rejects anything under 1, which makes the index
  // feed.source - 1 valid.
  const auto inst = c.instrument_mixes.find(static_cast<std::uint32_t>(std::max(feed.source, 0)));
  if (!feed.post_fader || sysutil::env_equals("FALTRIX_POAUTO", "0") ||
      inst == c.instrument_mixes.end() || feed.source < 1 ||
      static_cast<std::size_t>(feed.source) > c.envelopes.size())
    return own_in_lane;
  const SourceMix& mix = inst->second;
  const Envelope& ie = c.envelopes[static_cast<std::size_t>(feed.source) - 1];
  const Envelope* own = has_points(c.envelopes, a.track_number, true)
                            ? &c.envelopes[static_cast<std::size_t>(a.track_number) - 1]
                            : nullptr;
  // An instrument track muted outright sends nothing whatever its envelopes say, so neither lane
  // is copied and the fixed mute set above stands.
  bool mute_step = mix.lanes.has_mute && !feed.muted;
  if (mix.lanes.has_volume && gain > 1e-9 && !feed.muted) {
    if (ie.has_volume && !ie.volume.empty()) {
      BreakpointList list;
      std::int64_t step = 48;
      // The envelope acts on top of the faders, so both fixed gains go into the scale. mix.volume
      // equals feed.gain here because only post-fader feeds get this far.
      const double scale = gain * factor * mix.volume;
      if (own != nullptr) {
        volume2_breakpoints(scale, sorted_points(ie.volume), ie.volume_fader_scaling,
                            sorted_points(own->volume), own->volume_fader_scaling, c.rate, list,
                            step);
        own_in_lane = true;
      } else {
        volume_breakpoints(scale, sorted_points(ie.volume), ie.volume_fader_scaling, c.rate, list,
                           step);
      }
      // Replaces the fixed level worked out above, whose gains are already in the scale. If the
      // list has no breakpoints, this starting level alone carries the result and no lane is
      // marked.
      entry.fader = list.initial;
      if (!list.breakpoints.empty()) {
        entry.lanes.has_volume = true;
        entry.lanes.volume = list;
      }
      plan.notes.push_back(
          a.label + ": the receive is post-fader, and the instrument track " +
          repr(feed.instrument) + "'s volume envelope (" +
          num(static_cast<std::int64_t>(ie.volume.size())) +
          " point(s)) acts on it in REAPER; a plug-in output leaves ahead of it, so the aux "
          "track's own volume automation carries it, times the two faders" +
          (own_in_lane ? " and the aux track's own volume envelope (one lane for the two)" : "") +
          ": " + num(static_cast<std::int64_t>(list.breakpoints.size())) +
          " breakpoint(s), the fader before them " + level_text(list.initial) +
          " (a copy of the instrument track's lane: editing one does not move the other)");
    }
  }
  // The receiving track's own mute must win: the assignment below takes the envelope's starting
  // state and would otherwise unmute the aux track.
  if (mute_step && !a.muted && ie.has_mute && !ie.mute.empty()) {
    BreakpointList list;
    mute_breakpoints(sorted_points(ie.mute), c.rate, list);
    entry.muted = list.initial != 0;
    entry.lanes.start_muted = entry.muted;
    if (!list.breakpoints.empty()) {
      entry.lanes.has_mute = true;
      entry.lanes.mute = list;
    }
    plan.notes.push_back(a.label + ": the receive is post-fader, and the instrument track " +
                         repr(feed.instrument) +
                         "'s mute envelope acts on it in REAPER; a plug-in output leaves ahead "
                         "of it, so the aux track's own mute automation carries it: " +
                         num(static_cast<std::int64_t>(list.breakpoints.size())) +
                         " breakpoint(s), " + (list.initial != 0 ? "muted" : "sounding") +
                         " at the session start (a copy of the instrument track's lane)");
  }
  return own_in_lane;
}

}  // namespace korrin::mmsends
