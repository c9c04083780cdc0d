// The plug-ins element's per-track phase: plans, track facts, targets, fader Trims and the
// decision to write a chain or name why it is not written.
#include "plugins/ptx_mm2plugs_decide.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <string>

#include "tracks/ptx_layertracks.h"
#include "record/ptx_notes.h"
#include "mix/ptx_panlaw.h"
#include "mix/ptx_staticmix.h"
#include "plugins/ptx_mm2plugs_write.h"
#include "plugins/ptx_widensend.h"
#include "runtime/ptx_compat.h"

namespace korrin::mm2plugs {

namespace {

// The level of a Pro Tools fader's top, +12 dB, as a gain; 3.993... is 10^(12/20) rounded.
constexpr double kFaderTopGain = 3.993014920651577;

// Unlike section_at in the chain planner, this does not check the index. Callers pass indices
// taken from the project's own tree of sections.
const RppSection& section(const PlugsPass& pass, std::int64_t index) {
  return pass.library.project->sections[static_cast<std::size_t>(index)];
}

// Tells an envelope that holds points from one that is merely present; an envelope without a PT
// line is treated as moving nothing.
bool has_point_line(const RppSection& s) {
  for (const std::vector<std::string>& line : s.lines)
    if (!line.empty() && line.front() == "PT") return true;
  return false;
}

bool any_child_with_points(const PlugsPass& pass, const RppSection& track,
                           std::initializer_list<std::string_view> names) {
  for (const std::int64_t c : track.children) {
    const RppSection& child = section(pass, c);
    if (std::find(names.begin(), names.end(), child.name) != names.end() && has_point_line(child))
      return true;
  }
  return false;
}

// A text shorter than the prefix compares unequal, so it gives false and needs no length check.
bool starts_with(std::string_view text, std::string_view prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

// The track's volume envelope points; a point whose values are no numbers is passed over (the
// automation element names it).
std::vector<EnvPoint> envelope_points(const RppSection& env) {
  std::vector<EnvPoint> points;
  for (const std::vector<std::string>& line : env.lines) {
    if (line.empty() || line.front() != "PT") continue;
    EnvPoint p;
    double shape = 0;
    // A PT line holds time, value and an optional shape in fields 1 to 3: PT 2.5 0.5 1 is value
    // 0.5 at time 2.5 with shape 1. Without the fourth field the shape stays 0, and a shape that
    // is present but no number drops the point.
    if (!compat::list_float_at(line, 1, p.time) || !compat::list_float_at(line, 2, p.value) ||
        (line.size() >= 4 && !compat::list_float_at(line, 3, shape)))
      continue;
    // Clamped before the cast, because converting a double outside the range of a 32-bit integer
    // is undefined behaviour.
    p.shape = static_cast<std::int32_t>(std::clamp(std::trunc(shape), -2147483648.0, 2147483647.0));
    points.push_back(p);
  }
  return points;
}

// No VOLTYPE line means no fader scaling, and so does a value of 0. Any other value counts as
// fader scaling, including text that is not a number.
bool fader_scaling_of(const RppSection& env) {
  std::vector<std::string> args;
  if (!env.line_args("VOLTYPE", args) || args.empty()) return false;
  double v = 0;
  return !(compat::parse_float(args[0], v) && v == 0);
}

// Whether an item of the track has a SOURCE whose kind ("" when it names none) passes.
template <typename Kind>
bool item_with_source(const PlugsPass& pass, const RppSection& track, Kind passes) {
  // Looks two levels down, at the SOURCE sections directly inside the track's ITEM sections. A
  // source nested within another source is not seen.
  for (const std::int64_t c : track.children) {
    const RppSection& item = section(pass, c);
    if (item.name != "ITEM") continue;
    for (const std::int64_t s : item.children) {
      const RppSection& source = section(pass, s);
      if (source.name == "SOURCE" && passes(source.args.empty() ? std::string() : source.args[0]))
        return true;
    }
  }
  return false;
}

bool item_with_audio_source(const PlugsPass& pass, const RppSection& track) {
  return item_with_source(pass, track, [](const std::string& kind) {
    // A source that names no kind arrives as "" and so counts as audio.
    return kind != "MIDI" && kind != "MIDIPOOL" && kind != "EMPTY";
  });
}

bool item_with_midi_source(const PlugsPass& pass, const RppSection& track) {
  return item_with_source(pass, track, [](const std::string& kind) {
    return kind == "MIDI" || kind == "MIDIPOOL";
  });
}

bool has_line_starting(const RppSection& track, std::string_view keyword) {
  for (const std::vector<std::string>& line : track.lines)
    if (!line.empty() && line.front() == keyword) return true;
  return false;
}

}  // namespace

// The highest level the envelope reaches at its own points, times the given gain. Points are taken
// by value because they are sorted in place here. An empty list gives 0, which cannot exceed the
// fader's top in fader_trims.
double envelope_peak(std::vector<EnvPoint> points, bool fader_scaling, double gain) {
  // A stable insertion sort: a point moves only past strictly later times, so that two points
  // at one time keep their order in the curve.
  for (std::size_t i = 1; i < points.size(); ++i) {
    const EnvPoint p = points[i];
    std::size_t j = i;
    // The strict comparison is what makes the sort stable: with >= two points at one time would
    // swap, and the curve's jump at that time would be reversed.
    while (j > 0 && points[j - 1].time > p.time) {
      points[j] = points[j - 1];
      --j;
    }
    points[j] = p;
  }
  const Curve curve = make_curve(points, true);
  double peak = 0;
  for (const EnvPoint& p : points) peak = std::max(peak, curve.value_at(p.time, fader_scaling) * gain);
  return peak;
}

// Builds one ChainPlan per track and fills in the facts later steps need: fader, envelopes, sends,
// receives and width. The facts come from the results of other elements, and a block is skipped
// when its element's ok flag is false, leaving the defaults in place.
void plan_tracks(PlugsPass& pass) {
  // Each send of the sends plan by its source's name, in plan order.
  std::map<std::string, std::vector<std::pair<const AuxEntry*, const SendEntry*>>> sends_from;
  // The stored pointers lead into pass.sends_plan, so that plan must not change while this map is
  // in use.
  if (pass.sends_ok)
    for (const AuxEntry& aux : pass.sends_plan.aux_tracks)
      for (const SendEntry& send : aux.sends) sends_from[send.source_name].emplace_back(&aux, &send);
  const std::set<std::string> cleared(pass.sends_plan.outputs_to_clear.begin(),
                                      pass.sends_plan.outputs_to_clear.end());
  for (std::size_t i = 0; i < pass.tracks.size(); ++i) {
    const std::int32_t t = static_cast<std::int32_t>(i + 1);
    const RppSection& track = section(pass, pass.tracks[i]);
    ChainPlan plan;
    // The values for a track without a fader row: unity gain, centre pan, knobs fully left and
    // right. They are set first because the fader block below overwrites them only on a match.
    plan.volpan = {1.0, 0.0, -1.0, 1.0};
    plan.project_panlaw = 1.0;
    plan.auto_trim_gain = 1.0;
    plan.number = t;
    std::vector<std::string> args;
    plan.label = note_track_label(t, track.line_args("NAME", args) && !args.empty() ? args[0] : "");
    // Fader rows, automation lanes, sends and widths are all looked up by this name, so it has to
    // be filled before the blocks below.
    if (i < pass.written_names.size()) plan.written_name = pass.written_names[i];
    pass.library.plan_chain(pass.tracks[i], plan);

    if (pass.faders_ok) {
      for (const mmfader::TrackFader& row : pass.faders.tracks) {
        // The loop does not stop at a match, so if two rows share a name the last one stands.
        if (row.name != plan.written_name) continue;
        plan.has_fader = true;
        plan.volpan = {row.volume, row.pan, row.left_knob, row.right_knob};
        plan.fader_flag = row.has_pan_mode ? 1 : 0;
        plan.pan_mode = row.pan_mode;
      }
      plan.project_panlaw = pass.faders.pan_law;
    }
    plan.mix_envelope = any_child_with_points(
        pass, track, {"VOLENV", "PANENV", "PANENV2", "DUALPANENV", "DUALPANENVL", "WIDTHENV2"});
    plan.level_envelope = any_child_with_points(pass, track, {"VOLENV2", "MUTEENV"});

    if (pass.auto_ok) {
      const auto lanes = pass.auto_plan.lanes.find(plan.written_name);
      // Trims that automation asks for are recorded in the plan as facts; the insert itself is
      // added later by fader_trims.
      if (lanes != pass.auto_plan.lanes.end() && lanes->second.trim_tenths > 0) {
        plan.auto_trim = true;
        plan.auto_trim_value = static_cast<std::uint32_t>(lanes->second.trim_tenths);
        plan.auto_trim_gain = lanes->second.base_gain;
      }
    }

    // Sends are found by source name, which two tracks could share. The source number is therefore
    // checked before an aux counts as reached from this track.
    std::set<std::int32_t> sent_to;
    const auto sends = sends_from.find(plan.written_name);
    if (sends != sends_from.end())
      for (const auto& [aux, send] : sends->second) {
        SendRow row;
        row.aux_name = aux->name;
        row.pre_fader = send->pre_fader;
        row.plain_pan = send->pan == 0 && !aux->pan_built;
        row.send_envelope = send->level_lane_given;
        row.mode = send->mode;
        row.level = send->level;
        row.gain = send->gain;
        plan.sends.push_back(std::move(row));
        if (send->source_number == static_cast<std::uint32_t>(t)) sent_to.insert(aux->track_number);
      }
    // Compares what the project routes with what the sends plan carries. If this track feeds
    // receivers 5 and 7 and only 5 has a send from it, receiver 7 sets unsent_receive.
    const auto from = pass.receives_from.find(t);
    if (from != pass.receives_from.end())
      for (const auto& [receiver, mode] : from->second)
        if (sent_to.count(receiver) == 0) plan.unsent_receive = true;

    // A master send that is no number counts as on (the sends element names it).
    double main_send = 1;
    // The value is truncated, so 0.4 counts as off just like 0. Without a usable number the flag
    // keeps its default.
    if (track.line_args("MAINSEND", args) && !args.empty() &&
        compat::parse_finite_float(args[0], main_send))
      plan.master_send_off = std::trunc(main_send) == 0;
    plan.in_folder = i < pass.in_folder.size() && pass.in_folder[i];
    if (pass.sends_ok) plan.no_main_output = cleared.count(plan.written_name) != 0;
    // What the widening check reads: a mono audio track with its fader row, and the two forms
    // the chain writer does not write for a widened track (a receive no send carries, a
    // folder). Left unset, no mono track could ever be made stereo by its plug-in.
    const auto width = pass.widths.find(plan.written_name);
    plan.mono_audio = plan.has_fader && width != pass.widths.end() && width->second == 1;
    plan.other_forms = {plan.unsent_receive, plan.in_folder};
    // Called once the fader, send, width and main-output facts are in the plan, since it is handed
    // the plan to work from.
    widen_send_build(plan, pass.faders.pan_law, pass.faders.pan_law_flags, pass.widen_names);

    // Replaces a refusal that plan_chain may have set, so a frozen track with a container is
    // explained as frozen. A track with no inserts has no chain to refuse.
    if (plan.has_inserts)
      for (const std::int64_t c : track.children)
        if (section(pass, c).name == "FREEZE") {
          plan.refusal =
              "the track is FROZEN in the project (faltrix writes it as REAPER's Unfreeze leaves it)";
          break;
        }
    // Exactly one plan is pushed per track, so plans[i] belongs to tracks[i]. decide_chains
    // depends on that.
    pass.plans.push_back(std::move(plan));
  }
}

namespace {

// The sends plan's aux tracks and the made aux tracks, found by track number and name.
struct AuxIndex {
  // The maps hold pointers into pass.sends_plan and pass.made_auxes, so the pass must outlive the
  // index and those two lists must not change meanwhile.
  std::multimap<std::int32_t, const AuxEntry*> by_track;
  std::map<std::string, const AuxEntry*> first_by_name;
  std::set<std::string> made;
  std::multimap<std::int64_t, const std::string*> made_by_track;  // in step order

  explicit AuxIndex(const PlugsPass& pass) {
    if (pass.sends_ok)
      for (const AuxEntry& a : pass.sends_plan.aux_tracks) {
        by_track.emplace(a.track_number, &a);
        // emplace does nothing when the key is already there, so of several aux tracks with one
        // name the first in the plan is kept.
        first_by_name.emplace(a.name, &a);
      }
    for (const auto& [number, name] : pass.made_auxes) {
      made.insert(name);
      // Equal keys in a multimap stay in the order they were inserted, which is what keeps one
      // track's aux names in step order.
      made_by_track.emplace(number, &name);
    }
  }
};

// What is worked out for one track before its chain is written: where the chain can go, what bars
// it, and which automation Trim was added. A target's kind is 0 for the track itself, 1 for its
// instrument track and 2 for a made aux track.
struct Decision {
  std::vector<ChainTarget> targets;
  std::string pan_note;
  bool trim_made = false;
  std::string trim_source;  // the source of the Trims trim_made stands for
  std::size_t trim_count = 0;
};

// The Avid Trims of the fader and of the volume envelope or automation above +12 dB.
void fader_trims(PlugsPass& pass, ChainPlan& plan, const RppSection& track, Decision& d) {
  const std::int32_t t = plan.number;
  // Handed to fader_trim as its forbid flag, so a track listed in early_sources gets none of these
  // Trims.
  const bool early = pass.early_sources.count(t) != 0;
  const TrackLanes* entry = nullptr;
  // entry stays null when automation was not planned or has no lanes for this track. The envelopes
  // are then judged directly further down.
  if (pass.auto_ok) {
    const auto it = pass.auto_plan.lanes.find(plan.written_name);
    if (it != pass.auto_plan.lanes.end()) entry = &it->second;
  }
  std::vector<std::pair<double, std::string>> steps;
  for (const mmfader::TrackFader& row : pass.faders.tracks) {
    if (row.name != plan.written_name) continue;
    // The fader plays under the pan law as wide as the track is written, as the mix element
    // writes it: a stereo track has no mono track's law gain for its Trim to take.
    mmfader::TrackFader fader = row;
    // Works on a copy of the fader row, so the width set here does not reach the shared fader
    // plan.
    const auto width = pass.widths.find(plan.written_name);
    if (width != pass.widths.end()) fader.channels = static_cast<std::int32_t>(width->second);
    const StaticMix mix = static_pan_fader(fader, pass.faders.pan_law, pass.faders.pan_law_flags);
    double gain = mix.gain;
    const std::int32_t excess = mix.trim_tenths;
    if (excess > 0 && plan.fader_trim(excess, "the fader's gain", early, steps)) {
      const std::string fader = plan.label + ": fader " + db_text(gain) +
                                ": above the top of a Pro Tools fader";
      // excess is in tenths of a dB. With 80 the rest is 8.0 dB; a Trim step of 6.0 leaves 2.0 dB,
      // which gives the first text. With 35 and a step of 3.5 nothing is left over and the second
      // text is used.
      const double rest = excess / 10.0;
      const double left = rest - steps.front().first;
      // One Trim holds +6 dB at most: what it does not hold is named with the fader's line.
      const std::string replacement =
          left > 1e-9
              ? "Mix NOT WRITTEN (" + fader + ": written at " + signed_text(12, 1) + " dB and " +
                    signed_text(steps.front().first, 1) + " dB of the rest, " + signed_text(rest, 1) +
                    " dB, in 1 Avid Trim(s) LAST in the track's chain (ahead of the fader and the "
                    "post-fader sends, as REAPER's fader): " + signed_text(left, 1) +
                    " dB of it, past the +6 dB one Avid Trim holds, is not written)"
              : "NOTE (mix): " + fader + ": written at " + signed_text(12, 1) + " dB with the rest, " +
                    signed_text(rest, 1) + " dB, in " + std::to_string(steps.size()) +
                    " Avid Trim(s) LAST in the track's chain (ahead of the fader and the post-fader "
                    "sends, as REAPER's fader)";
      // The edit is queued in the pass and not applied here. It carries the opening of the mix
      // line it concerns and the name of the Trim, which must match the planned insert.
      pass.note_edits.push_back({t, "Mix NOT WRITTEN (" + fader, "", replacement,
                                 ChainPlan::fader_trim_name("the fader's gain"), steps.size()});
      // Takes the excess back out of the gain, tenths of a dB being 200 to a factor of ten: an
      // excess of 60 divides it by about 1.995. The volume envelope below is then measured without
      // the part already given to the fader's Trim.
      gain /= std::pow(10.0, excess / 200.0);
    }
    bool pan_active = false;
    const RppSection* volume = nullptr;
    for (const std::int64_t c : track.children) {
      const RppSection& env = section(pass, c);
      if (!has_point_line(env)) continue;
      // An activity that is no number leaves the envelope active, as without ACT.
      std::vector<std::string> act;
      double active = 1;
      // An envelope switched off plays no part, whatever points it holds, so it is passed over
      // before its kind is looked at.
      if (env.line_args("ACT", act) && !act.empty() && compat::parse_finite_float(act[0], active) &&
          active == 0)
        continue;
      if (env.name == "PANENV2" || env.name == "DUALPANENV" || env.name == "DUALPANENVL")
        pan_active = true;
      else if (env.name == "VOLENV2")
        volume = &env;
    }
    // Where the automation element has lanes, its figure decides. The return is taken even if no
    // Trim was needed, so the envelope's peak is not worked out a second time.
    if (entry != nullptr) {
      if (entry->trim_tenths > 0 &&
          plan.fader_trim(entry->trim_tenths, entry->trim_reason, early, steps)) {
        d.trim_made = true;
        d.trim_source = entry->trim_reason;
        d.trim_count = steps.size();
      }
      return;
    }
    // The note stored here becomes the reason for the whole chain: reason_of returns it, and none
    // of the track's plug-ins is written.
    if (pan_active) {
      d.pan_note =
          "it has a pan envelope: the level it moves the track to above the top of a Pro Tools "
          "fader would go into Avid Trims last in the chain, which the plug-ins element does not "
          "work out";
      return;
    }
    if (volume != nullptr) {
      const double peak = envelope_peak(envelope_points(*volume), fader_scaling_of(*volume), gain);
      if (peak > kFaderTopGain) {
        // Turns the peak into tenths of a dB, rounded up, and takes off the 120 that the fader
        // holds. A peak of 5 gives 139.79, so n is 140 and the Trim gets 20 tenths, 2.0 dB. The
        // small subtraction stops floating-point error from lifting an exact tenth to the next
        // one.
        const double n = std::ceil(std::log10(peak) * 200 - 0.000001);
        // The upper limit is tested before the cast to a 32-bit integer, which also shuts out an
        // infinite peak.
        if (n - 120 > 0 && n - 120 < 1e9 &&
            plan.fader_trim(static_cast<std::int32_t>(n - 120), "its volume envelope's level",
                            early, steps)) {
          d.trim_made = true;
          d.trim_source = "its volume envelope's level";
          d.trim_count = steps.size();
        }
      }
    }
  }
}

// Why none of the chain is written, or empty.
std::string reason_of(const PlugsPass& pass, const AuxIndex& auxes, const ChainPlan& plan,
                      const RppSection& track, const Decision& d) {
  // The tests run in order and the first that applies gives the text, so a track with several
  // obstacles is explained by one. Refusals set during planning come first, and the tests on
  // missing targets come last.
  const std::int32_t t = plan.number;
  if (!plan.refusal.empty()) return plan.refusal;
  if (!d.pan_note.empty()) return d.pan_note;
  if (pass.layer_tracks.count(plan.written_name) != 0)
    return "its items are on LAYER tracks: its plug-ins would be written on each part (linear "
           "ones), or on an aux track that sums the parts and holds the chain, which is not made";
  // An aux track the sends plan names for this track but that was not made blocks the chain.
  const auto [first, last] = auxes.by_track.equal_range(t);
  for (auto a = first; a != last; ++a)
    if (auxes.made.count(a->second->name) == 0)
      return "its aux track " + compat::repr_os_str(a->second->name) + " is not made";
  // Without a key plan, a receive that lands on a plug-in's key channel cannot be served. Channels
  // are compared as text, as they stand in the AUXRECV line, and the size test guards the reads of
  // fields 8 and 9.
  if (!pass.key_plan) {
    std::set<std::string> keys;
    for (const PlannedInsert& i : plan.inserts)
      if ((i.kind == "COMP" || i.kind == "GATE" || i.kind == "TAUGHT") && i.key_channel > 0)
        keys.insert(std::to_string(i.key_channel));
    for (const std::vector<std::string>& line : track.lines)
      if (line.size() > 9 && line[0] == "AUXRECV" && keys.count(line[9]) != 0 && line[8] == "0")
        return "a receive arrives on the key channels of one of its plug-ins (a side chain key): "
               "the insert would be keyed from an aux track's bus, which is not made";
  }
  const auto from = pass.receives_from.find(t);
  if (from != pass.receives_from.end()) {
    for (const auto& [r, mode] : from->second) {
      // Mode 0 is passed over; the remaining modes are the pre-fader and pre-FX ones the message
      // speaks of. A receiver that has an aux track in the sends plan is fine as well.
      if (mode == "0") continue;
      if (auxes.by_track.count(r) != 0) continue;
      // r counts tracks from 1, so the name sits at r - 1. A number outside the list gives an
      // empty name instead of a read past the end.
      const std::string name =
          r >= 1 && static_cast<std::size_t>(r) <= pass.written_names.size()
              ? pass.written_names[static_cast<std::size_t>(r) - 1]
              : std::string();
      bool explained = false;
      if (pass.sends_ok) {
        const std::string own = aux_not_made_note(compat::repr_os_str(name), "");
        const std::string aux =
            std::string(kAuxNotWrittenHead) + compat::repr_os_str(name + " Aux");
        // If the sends plan already names this receiver among what it did not write, the gap is
        // explained there and does not bar the chain.
        for (const std::string& n : pass.sends_plan.unwritten)
          if (starts_with(n, own) || (starts_with(n, aux) && names_aux_not_made(n)))
            explained = true;
      }
      if (!explained)
        return "a pre-fader or pre-FX receive of track " + std::to_string(r) +
               " takes from it, and the sends element makes no aux track there (a key's, or one "
               "it names): the sends element's notes on that send say more";
    }
  }
  const bool own_track = std::any_of(d.targets.begin(), d.targets.end(),
                                     [](const ChainTarget& c) { return c.kind == 0; });
  // An aux target that is known as a layer track counts as a place for the chain, so the two tests
  // below let it through.
  const bool layer_aux = std::any_of(d.targets.begin(), d.targets.end(), [](const ChainTarget& c) {
    return c.kind == 2 && find_layer_track(c.name) != nullptr;
  });
  // A wide track is made after the plug-ins element, and is written without plug-ins.
  const bool wide = std::any_of(
      pass.record->wide_tracks.begin(), pass.record->wide_tracks.end(),
      [t](const mm2ptx::WideTrack& w) { return w.takes_place && w.position == static_cast<std::uint32_t>(t); });
  if (!own_track && !layer_aux && wide)
    return "its items are written as a wide track (the track's note says how), and a wide track "
           "is written without plug-ins";
  if (!own_track && !layer_aux && item_with_audio_source(pass, track))
    return "its audio track is not made (each of its items is named), so its chain has no "
           "track in the session";
  // This test and the next need an empty target list, so a MIDI track that has an instrument track
  // or a made aux passes them.
  if (d.targets.empty() && item_with_midi_source(pass, track) &&
      std::none_of(pass.record->midi_track_details.begin(), pass.record->midi_track_details.end(),
                   [&](const mm2ptx::MidiTrackDetail& m) { return m.number == t; }))
    return "its MIDI track is not made (the MIDI element says why), so its chain has no track "
           "in the session";
  if (d.targets.empty() && has_line_starting(track, "AUXRECV"))
    return "it takes receives, and the sends element makes no aux track of it (each receive "
           "named there), so its chain has no track in the session";
  // Empty means nothing stands in the way, and decide_chains goes on to the writer.
  return {};
}

}  // namespace

// For each plan, in track order, gathers the tracks its chain can go on, adds the fader Trims, and
// then either records why the chain is not written or hands it to the writer. Expects plan_tracks
// to have filled pass.plans.
void decide_chains(PlugsPass& pass, const ChainWriter& writer) {
  const mm2ptx::InstTracks& inst = pass.record->inst_tracks;
  std::set<std::string> instrument_names;
  for (const auto& [number, name] : inst) instrument_names.insert(name);
  const AuxIndex auxes(pass);
  for (std::size_t i = 0; i < pass.plans.size(); ++i) {
    ChainPlan& plan = pass.plans[i];
    const std::int32_t t = plan.number;
    const RppSection& track = section(pass, pass.tracks[i]);
    Decision d;
    const auto width = pass.widths.find(plan.written_name);
    // A name found in widths has a track of its own in the session. This target is pushed first,
    // and the fader_trims condition below looks for it at the front of the list.
    if (width != pass.widths.end()) {
      const bool instrument = instrument_names.count(plan.written_name) != 0;
      d.targets.push_back({plan.written_name, static_cast<std::int32_t>(width->second), 0, instrument});
    }
    const auto made = inst.find(t);
    if (made != inst.end()) d.targets.push_back({made->second, 2, 1, true});
    const auto [from, to] = auxes.made_by_track.equal_range(t);
    for (auto m = from; m != to; ++m) {
      const std::string& aux_name = *m->second;
      const auto first = auxes.first_by_name.find(aux_name);
      // An aux made for a side-chain key carries a key signal and not the track's sound, so the
      // chain is not put on it.
      if (first != auxes.first_by_name.end() && first->second->key_aux) continue;
      d.targets.push_back({aux_name, 2, 2, false});
    }

    // Has to run before has_inserts is tested: a track without plug-ins can gain its first insert
    // here, and it would otherwise be skipped.
    if (!d.targets.empty() && d.targets.front().kind == 0 && pass.faders_ok)
      fader_trims(pass, plan, track, d);

    // A track with nothing to insert gets no entry in results, so results can be shorter than
    // plans and must not be indexed by track.
    if (!plan.has_inserts) continue;
    const std::string reason = reason_of(pass, auxes, plan, track, d);
    ChainResult result;
    if (!reason.empty()) {
      result.number = plan.number;
      result.label = plan.label;
      result.stop = reason;
      pair_list_add(pass.library, plan.label, "its plug-ins NOT WRITTEN: " + reason, "");
      pass.results.push_back(std::move(result));
      continue;
    }
    writer(pass.library, plan, d.targets, result);
    // Reached only when the writer has run. A chain refused above takes the continue, so its
    // automation line is left as it was, the Trim not having been written.
    if (d.trim_made)
      pass.note_edits.push_back({t, "Automation NOT WRITTEN (" + plan.label + ": the ",
                                 ": " + std::string(kTrimsOfPluginsElement), "",
                                 ChainPlan::fader_trim_name(d.trim_source), d.trim_count});
    pass.results.push_back(std::move(result));
  }
}

}  // namespace korrin::mm2plugs
