// The tail steps: wide tracks, VCA masters, the project's track order, routing folders, groups.
#include "driver/ptx_tailsteps.h"

#include <algorithm>
#include <set>
#include <tuple>

#include "automation/ptx_autoplan.h"
#include "mix/ptx_groupplan.h"
#include "tracks/ptx_addvca.h"
#include "tracks/ptx_layertracks.h"
#include "clips/ptx_mm2ptx.h"
#include "clips/ptx_mmclips.h"
#include "clips/ptx_mmwide.h"
#include "tracks/ptx_reorder.h"
#include "routing/ptx_mmsends.h"
#include "routing/ptx_sendswrite.h"
#include "routing/ptx_setfolder.h"
#include "session/ptx_sessread.h"
#include "record/ptx_tooljson.h"
#include "session/ptx_tracklist.h"
#include "tracks/ptx_newtrack.h"

namespace korrin {

namespace {
constexpr const char* kGroupsNotWritten = "Groups NOT WRITTEN: ";
constexpr const char* kGroupsRefused = "Groups NOT WRITTEN: the project's groups cannot be written (";
constexpr const char* kGroupsNote = "NOTE (groups): ";
constexpr const char* kGroupsNamedNote = "Groups NOT WRITTEN: ";
constexpr const char* kGroupNotWritten = "Group NOT WRITTEN (";
constexpr const char* kVcaNotMade =
    ": it links only through its VCA master, which is not made)";
constexpr const char* kFoldNotWritten = "Mix NOT WRITTEN (track ";
constexpr const char* kFoldNotWrittenEnd =
    "): its VCA lead has a volume envelope, which the converter writes with the lead's fader "
    "into this track's own fader and volume automation: the automation element";
constexpr const char* kWideNote = "NOTE: the wide track ";
constexpr const char* kWideNoteEnd =
    " stands after the last mono or stereo track in the session, not at its place in the project";
constexpr const char* kVcaNote = "VCA master: ";
constexpr const char* kVcaNotWritten = "VCA master NOT WRITTEN (VCA master ";
constexpr const char* kReordered = "Tracks put in the project's order";
constexpr const char* kReorderedVca = ", the VCA master(s) at their leads' places";
constexpr const char* kGroupsWritten = "Groups: %lu group(s) written";
constexpr const char* kNotPlanned =
    "the session's tracks are not the ones planned (the reorder before the groups):";
constexpr const char* kNotHeld = "Track NOT WRITTEN (";
constexpr const char* kNotHeldEnd =
    "): it was planned from the project and is not in the session, so the track order is "
    "planned without it";
constexpr const char* kNoPlace = "NOTE: the track ";
constexpr const char* kNoPlaceEnd =
    " has no place in the project's track order (no project track it stands for is known): it "
    "keeps its place among the session's tracks";
constexpr const char* kStepPrefix = "groups: ";
constexpr const char* kFoldersNotWritten = "Routing folders NOT WRITTEN: ";
// The reason of what a neighbour that is not part of the program would have written, in the
// words the pass uses for an element it skips.
constexpr const char* kNotInThisBuild = "not converted by this build of faltrix";
constexpr const char* kNotBuilt = "NotImplementedError: ";
constexpr const char* kAddVcaPrefix = "addvca: ";
constexpr const char* kReorderPrefix = "reorder: ";

constexpr const char* kAddTracksStep = "addtracks.py";
constexpr const char* kAddMasterStep = "addmaster.py";
constexpr const char* kAutolibStep = "autolib.py";
constexpr const char* kMasterPanVerb = "masterpan";
constexpr const char* kAddVcaStep = "addvca.py";
constexpr const char* kReorderStep = "reorder.py";
constexpr const char* kReorderVcaStep = "reorder_vca.py";
constexpr const char* kSetGroupsStep = "setgroups.py";
constexpr const char* kSetGroupsJsonStep = "setgroups_json.py";
constexpr const char* kMasterLeft = "Master L";
constexpr const char* kMasterRight = "Master R";
constexpr const char* kLeftSuffix = " (L)";
constexpr const char* kRightSuffix = " (R)";

constexpr std::int32_t kKindAudio = 0;  // audio and wide tracks
constexpr std::int32_t kKindAux = 1;
constexpr std::int32_t kKindMidi = 2;  // MIDI and instrument tracks
constexpr std::int32_t kKindVca = 3;
// Aux tracks are numbered in tens so that a balance build's two halves fit in between; wide
// tracks come after every other track of their position, each with room for its further tracks.
constexpr std::uint64_t kAuxStride = 10;
constexpr std::uint64_t kLeftOffset = 3;
constexpr std::uint64_t kRightOffset = 6;
constexpr std::uint64_t kWideFirst = 10000000;
constexpr std::uint64_t kWideStride = 10;
constexpr std::uint64_t kWideFurther = 3;
// Tracks the session holds beyond the plan come after every planned track of their position.
constexpr std::uint64_t kUnplannedFirst = 20000000;
constexpr std::size_t kMostNamesShown = 4;
constexpr std::size_t kNone = static_cast<std::size_t>(-1);

// The level in dB with one decimal: "+" unless negative, or plain.
std::string signed_text(double value) {
  return (value < 0 ? "" : "+") + compat::format_fixed(value, 1);
}

// The track name of an "addtracks.py" argument: the text before its last ':'.
std::string track_name_of(const std::string& argument) {
  const std::size_t colon = argument.rfind(':');
  return colon == std::string::npos ? argument : argument.substr(0, colon);
}

// Whether the group texts can go as plain arguments: names and members non-empty, no '=' or '@'
// in a name, no ',', ':' or '@' in a member.
bool plain_groups(const std::vector<GroupRequest>& groups) {
  for (const GroupRequest& g : groups) {
    if (g.name.empty() || g.name.find_first_of("=@") != std::string::npos) return false;
    for (const std::string& m : g.members)
      if (m.empty() || m.find_first_of(",:@") != std::string::npos) return false;
  }
  return true;
}

std::string group_argument(const GroupRequest& g) {
  std::string arg = g.name + "=" + compat::join(g.members, ",") + ":" +
                    (g.attributes.empty() ? std::string("-") : g.attributes);
  if (g.has_vca) arg += "@" + g.vca;
  return arg;
}

std::string group_json(const GroupRequest& g) {
  std::vector<std::string> members;
  for (const std::string& m : g.members) members.push_back(tooljson::escape_text(m));
  return "[" + tooljson::escape_text(g.name) + ", [" + compat::join(members, ", ") + "], " +
         tooljson::escape_text(g.attributes) + ", " +
         (g.has_vca ? tooljson::escape_text(g.vca) : std::string("null")) + "]";
}

StepEntry groups_step(const std::vector<GroupRequest>& groups) {
  if (plain_groups(groups)) {
    StepEntry step{kSetGroupsStep, {}};
    for (const GroupRequest& g : groups) step.args.push_back(group_argument(g));
    return step;
  }
  std::vector<std::string> entries;
  for (const GroupRequest& g : groups) entries.push_back(group_json(g));
  return {kSetGroupsJsonStep, {request_arg("[" + compat::join(entries, ", ") + "]")}};
}

// The names of the first list that the second does not hold, counted as often as they occur
// more; both lists sorted.
std::vector<std::string> surplus(const std::vector<std::string>& a,
                                 const std::vector<std::string>& b) {
  std::vector<std::string> out;
  std::set_difference(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(out));
  return out;
}

template <typename Step>
const Step& needed(const Step& step, const char* name) {
  if (!step) compat::crash(std::string(kNotBuilt) + name);
  return step;
}

// The split pairs: the tracks that a balance build turns into two mono aux tracks.
std::set<std::string> split_tracks(const TailServices& s, std::string_view model,
                                   const Bytes& session, const mm2ptx::ClipResult& result) {
  std::set<std::string> split;
  std::uint32_t rate = 0;
  std::string message;
  if (!s.sends_plan || !sessread::session_rate_cached(session, rate, message)) return split;
  SendsPlanView plan;
  if (!s.sends_plan(model, track_widths_from_steps(result), result.inst_tracks, rate, plan,
                    message) ||
      !plan.refusal.empty())
    return split;
  for (const std::string& name : plan.balance_builds) split.insert(name);
  for (const auto& [index, build] : result.widened_builds) split.insert(build.track_name);
  return split;
}

// Where a track the session holds and the plan does not stands in the order: right after or
// right before another of the session's tracks (by its index there), first, or after the
// planned tracks and before the master's.
struct Unplanned {
  std::size_t index = 0;
  std::size_t after = kNone;
  std::size_t before = kNone;
  bool first = false;
};

// Everything the session's track order is planned from, gathered in the order that numbers them.
struct Planning {
  std::map<std::string, std::uint64_t> positions;
  std::set<std::string> split;
  NamesByPosition names_at;
  std::vector<PlannedTrack> planned;
  std::string master;
  // The tracks the session holds, in its order, the master pan's tracks and the master that
  // end the order, and the session's tracks the plan has no place for.
  std::vector<SessionTrack> held;
  std::vector<std::string> tail;
  std::vector<Unplanned> unplanned;

  void add(std::uint64_t position, std::int32_t kind, std::uint64_t sequence, std::string name) {
    planned.push_back({position, kind, sequence, std::move(name)});
  }
  bool has_planned(const std::string& name) const {
    return std::any_of(planned.begin(), planned.end(),
                       [&](const PlannedTrack& p) { return p.name == name; });
  }
};

void gather(const TailServices& s, std::string_view model, const Bytes& session,
            const mm2ptx::ClipResult& result, std::vector<std::string>& notes, Planning& p) {
  // Tracks the clips element made from a project track stand at that track's position.
  for (const mm2ptx::WrittenTrack& w : result.written_tracks) {
    const auto parent = p.positions.find(w.parent);
    if (parent != p.positions.end() && p.positions.count(w.name) == 0)
      p.positions[w.name] = parent->second;
  }
  if (s.layer_tracks)
    for (const LayerTrackNames& layer : s.layer_tracks()) {
      const auto found = p.positions.find(layer.found_by);
      if (found != p.positions.end() && p.positions.count(layer.other) == 0)
        p.positions[layer.other] = found->second;
    }

  for (const StepEntry& step : result.steps) {
    if (step.script != kAddTracksStep) continue;
    for (const std::string& argument : step.args) {
      const std::string name = track_name_of(argument);
      const auto at = p.positions.find(name);
      if (at == p.positions.end()) continue;
      const std::uint64_t position = at->second;
      p.names_at[position].push_back(name);
      p.add(position, kKindAudio, p.planned.size(), name);
      if (p.split.count(name) != 0) {
        p.add(position, kKindAudio, p.planned.size(), name + kLeftSuffix);
        p.add(position, kKindAudio, p.planned.size(), name + kRightSuffix);
      }
    }
  }
  for (const StepEntry& step : result.steps)
    if (step.script == kAddMasterStep && !step.args.empty()) p.master = step.args[0];
  for (const StepEntry& step : result.steps)
    if (step.script == kAutolibStep && !step.args.empty() && step.args[0] == kMasterPanVerb) {
      p.tail.push_back(kMasterLeft);
      p.tail.push_back(kMasterRight);
    }
  if (!p.master.empty()) p.tail.push_back(p.master);

  if (s.made_aux_tracks) {
    std::uint64_t j = 0;
    for (const MadeAuxTrack& aux : s.made_aux_tracks(model, result, session)) {
      p.names_at[aux.position].push_back(aux.name);
      p.add(aux.position, kKindAux, kAuxStride * j, aux.name);
      if (p.split.count(aux.name) != 0 && !p.has_planned(aux.name + kLeftSuffix)) {
        p.add(aux.position, kKindAux, kAuxStride * j + kLeftOffset, aux.name + kLeftSuffix);
        p.add(aux.position, kKindAux, kAuxStride * j + kRightOffset, aux.name + kRightSuffix);
      }
      ++j;
    }
  }

  for (std::size_t j = 0; j < result.midi_tracks.size(); ++j) {
    const mm2ptx::MidiTrack& midi = result.midi_tracks[j];
    const std::uint64_t position = static_cast<std::uint64_t>(midi.position);
    p.names_at[position].push_back(midi.name);
    p.add(position, kKindMidi, j, midi.name);
  }

  // Wide tracks stand after the last mono or stereo track at the latest: the session's wide
  // tracks come after its other audio tracks.
  std::uint64_t last_audio = 0;
  for (const PlannedTrack& t : p.planned)
    if (t.kind == kKindAudio) last_audio = std::max(last_audio, t.position);
  for (std::size_t i = 0; i < result.wide_tracks.size(); ++i) {
    const mm2ptx::WideTrack& wide = result.wide_tracks[i];
    const std::uint64_t sequence = kWideFirst + kWideStride * i;
    const std::uint64_t position = std::max<std::uint64_t>(wide.position, last_audio);
    p.add(position, kKindAudio, sequence, wide.name);
    for (std::size_t k = 0; k < wide.further_tracks.size(); ++k)
      p.add(position, kKindAudio, sequence + kWideFurther * (k + 1), wide.further_tracks[k]);
    if (wide.position < last_audio)
      notes.push_back(kWideNote + compat::repr_os_str(wide.name) + kWideNoteEnd);
  }
}

// The session kinds whose tracks keep their order among themselves through the reorder: the
// audio tracks (0), and the MIDI and instrument tracks together (1); every other kind (-1)
// moves freely.
int ordered_group(const SessionTrack& t) {
  if (t.kind_name == "audio") return 0;
  if (t.kind_name == "MIDI" || t.kind_name == "instrument") return 1;
  return -1;
}

// The planned order made to hold exactly the tracks the session holds, so that a track an
// element left out (with its own note) costs that track and not the conversion. A planned track
// the session does not hold is left out of the order, named. An aux track the session holds
// and the plan does not (one the sends element made for an instrument whose track was then not
// made) stands at the position of the project track of its name; any other track the plan has
// no place for keeps its place among the session's tracks, named: an audio, MIDI or instrument
// track after the session's track of its kind before it, else before the planned one of its
// kind after it, else after the planned tracks (the reorder keeps those kinds in their order);
// a track of another kind after the session's track before it, else first.
void plan_from_session(const Bytes& session, std::vector<std::string>& notes, Planning& p) {
  p.held = sessread::session_tracks(session, {true, false, false});
  std::map<std::string, std::vector<std::size_t>> by_name;  // indexes not yet taken, last first
  for (std::size_t i = p.held.size(); i-- > 0;) by_name[p.held[i].name].push_back(i);
  std::vector<bool> planned(p.held.size(), false);
  const auto take = [&](const std::string& name) {
    const auto found = by_name.find(name);
    if (found == by_name.end() || found->second.empty()) {
      notes.push_back(kNotHeld + compat::repr_os_str(name) + kNotHeldEnd);
      return false;
    }
    planned[found->second.back()] = true;
    found->second.pop_back();
    return true;
  };
  std::vector<PlannedTrack> kept;
  for (PlannedTrack& t : p.planned)
    if (take(t.name)) kept.push_back(std::move(t));
  p.planned = std::move(kept);
  std::vector<std::string> tail;
  for (std::string& name : p.tail)
    if (take(name)) tail.push_back(std::move(name));
  p.tail = std::move(tail);

  // For each track, the next planned track of its ordered kind after it (kNone when none).
  std::vector<std::size_t> next_planned(p.held.size(), kNone);
  std::size_t next_of[2] = {kNone, kNone};
  for (std::size_t i = p.held.size(); i-- > 0;) {
    const int group = ordered_group(p.held[i]);
    if (group < 0) continue;
    next_planned[i] = next_of[group];
    if (planned[i]) next_of[group] = i;
  }
  std::size_t last_any = kNone;
  std::size_t last_of[2] = {kNone, kNone};
  std::uint64_t count = 0;
  for (std::size_t i = 0; i < p.held.size(); ++i) {
    const SessionTrack& t = p.held[i];
    const int group = ordered_group(t);
    const std::size_t before_any = last_any;
    const std::size_t before_own = group < 0 ? kNone : last_of[group];
    last_any = i;
    if (group >= 0) last_of[group] = i;
    if (planned[i]) continue;
    const auto at = p.positions.find(t.name);
    if (t.kind_name == "aux" && at != p.positions.end()) {
      p.names_at[at->second].push_back(t.name);
      p.add(at->second, kKindAux, kUnplannedFirst + count++, t.name);
      continue;
    }
    Unplanned u;
    u.index = i;
    if (group < 0) {
      u.after = before_any;
      u.first = before_any == kNone;
    } else {
      u.after = before_own;
      if (before_own == kNone) u.before = next_planned[i];
    }
    p.unplanned.push_back(u);
    notes.push_back(kNoPlace + compat::repr_os_str(t.name) + kNoPlaceEnd);
  }
}

// The group plan and its notes; an empty plan when the facts are unread or the plan refused.
mmgroups::GroupPlan plan_of(const TailServices& s, std::string_view model, const Bytes& session,
                            const mm2ptx::ClipResult& result, bool facts_read,
                            const mmgroups::GroupFacts& facts, const NamesByPosition& names_at,
                            std::vector<std::string>& notes) {
  mmgroups::GroupPlan plan;
  if (facts_read && s.plan_groups) {
    plan = s.plan_groups(facts, names_at);
    if (!plan.error.empty()) {
      notes.push_back(kGroupsRefused + plan.error + ")");
      plan = mmgroups::GroupPlan();
    }
    for (const std::string& note : plan.notes) notes.push_back(kGroupsNote + note);
    for (const std::string& note : plan.unwritten_notes) notes.push_back(kGroupsNamedNote + note);
    for (const std::string& text : plan.not_read) notes.push_back(kGroupNotWritten + text + ")");
  }
  const bool automation = s.auto_plan && s.auto_plan(model, session, result);
  for (const std::string& text : plan.deferred_notes)
    if (!automation || !compat::contains(text, mmgroups::kVcaFoldWords))
      notes.push_back(kGroupNotWritten + text + ")");
  if (!automation)
    for (const std::string& track : plan.autofold_followers)
      notes.push_back(kFoldNotWritten + compat::repr_os_str(track) + kFoldNotWrittenEnd);
  return plan;
}

// The planned order: the sorted planned tracks, then the master pan's tracks and the master,
// with each of the session's tracks the plan has no place for at its place among them.
std::vector<std::string> ordered_names(const Planning& p) {
  std::vector<std::vector<std::size_t>> after(p.held.size());
  std::vector<std::vector<std::size_t>> before(p.held.size());
  std::vector<std::size_t> first;
  std::vector<std::size_t> last;
  for (const Unplanned& u : p.unplanned) {
    if (u.after != kNone)
      after[u.after].push_back(u.index);
    else if (u.before != kNone)
      before[u.before].push_back(u.index);
    else
      (u.first ? first : last).push_back(u.index);
  }
  // The session's index of each planned name, in the order the names were taken.
  std::map<std::string, std::vector<std::size_t>> by_name;
  for (std::size_t i = p.held.size(); i-- > 0;) by_name[p.held[i].name].push_back(i);
  std::vector<std::string> order;
  order.reserve(p.held.size() + p.planned.size() + p.tail.size());
  // A track with the tracks placed before and after it; an unplanned track is reached once.
  std::vector<std::size_t> stack;
  const auto emit = [&](std::size_t root) {
    stack.push_back(root);
    while (!stack.empty()) {
      const std::size_t i = stack.back();
      stack.pop_back();
      if (!before[i].empty()) {
        stack.push_back(i);
        for (std::size_t k = before[i].size(); k-- > 0;) stack.push_back(before[i][k]);
        before[i].clear();
        continue;
      }
      order.push_back(p.held[i].name);
      for (std::size_t k = after[i].size(); k-- > 0;) stack.push_back(after[i][k]);
      after[i].clear();
    }
  };
  const auto emit_name = [&](const std::string& name) {
    std::vector<std::size_t>& held = by_name[name];
    if (held.empty()) {
      order.push_back(name);
      return;
    }
    const std::size_t i = held.back();
    held.pop_back();
    emit(i);
  };
  for (std::size_t i : first) emit(i);
  for (const PlannedTrack& t : p.planned) emit_name(t.name);
  for (std::size_t i : last) emit(i);
  for (const std::string& name : p.tail) emit_name(name);
  return order;
}

// The writing steps after the plan: VCA masters, the order check against the session as the
// VCA masters leave it and the reorder, the routing folders, the groups. ex::Refuse and
// ex::Crash of the steps and the track reader go on to the caller; a false of the folder
// writer is returned with its error text.
bool write_order(const TailServices& s, std::string_view model, Bytes& session,
                 std::vector<std::string>& notes, std::string& error, mm2ptx::ClipResult& result,
                 Planning& p, const mmgroups::GroupPlan& plan) {
  // A VCA master the session has no room for is not made, and its groups go without it.
  std::set<std::string> vca_not_made;
  for (std::size_t k = 0; k < plan.vca_masters.size(); ++k) {
    const mmgroups::VcaMasterPlan& vca = plan.vca_masters[k];
    if (newtrack::room_for_tracks(session) == 0) {
      notes.push_back(kVcaNotWritten + compat::repr_os_str(vca.name) + "): " +
                      newtrack::no_room_reason() + ", so it is not made (" + vca.label + ")");
      vca_not_made.insert(vca.name);
      continue;
    }
    session = needed(s.add_vca, "addvca")(session, vca.name, vca.level);
    const double db = vca.level / 10.0;
    result.steps.push_back({kAddVcaStep, {vca.name, "vol:" + compat::format_fixed(db, 1)}});
    notes.push_back(kVcaNote + compat::repr_os_str(vca.name) + " at " + signed_text(db) + " dB (" +
                    vca.label + ")");
    p.add(vca.track, kKindVca, k, vca.name);
  }
  const bool vca = plan.vca_masters.size() > vca_not_made.size();

  std::sort(p.planned.begin(), p.planned.end(), planned_before);
  const std::vector<std::string> order = ordered_names(p);

  std::vector<std::string> in_session;
  for (const SessionTrack& t : sessread::session_tracks(session, {true, false, vca}))
    in_session.push_back(t.name);
  std::vector<std::string> held = in_session;
  std::vector<std::string> wanted = order;
  std::sort(held.begin(), held.end());
  std::sort(wanted.begin(), wanted.end());
  if (held != wanted) {
    error = kNotPlanned;
    const std::vector<std::string> extra = surplus(held, wanted);
    const std::vector<std::string> missing = surplus(wanted, held);
    for (std::size_t k = 0; k < extra.size() && k < kMostNamesShown; ++k)
      error += " session " + compat::repr_os_str(extra[k]) + ";";
    for (std::size_t k = 0; k < missing.size() && k < kMostNamesShown; ++k)
      error += " planned " + compat::repr_os_str(missing[k]) + ";";
    return false;
  }

  if (in_session != order) {
    session = needed(s.reorder, "reorder")(session, order, vca);
    result.steps.push_back({vca ? kReorderVcaStep : kReorderStep, order});
    notes.push_back(std::string(kReordered) + (vca ? kReorderedVca : "") + ": " +
                    compat::str_u64(order.size()) + " track(s)");
  }
  if (!s.write_folders)
    notes.push_back(std::string(kFoldersNotWritten) + kNotInThisBuild);
  else if (!s.write_folders(model, session, notes, error, result, order))
    return false;
  // A group that links nothing but its VCA master is left out when that master was not made.
  std::vector<GroupRequest> groups;
  for (const mmgroups::PlannedGroup& g : plan.groups) {
    const bool has_vca = !g.vca_master.empty() && vca_not_made.count(g.vca_master) == 0;
    if (!g.vca_master.empty() && !has_vca && g.attributes.empty()) {
      notes.push_back(kGroupNotWritten + std::string("group ") + compat::repr_os_str(g.name) +
                      kVcaNotMade);
      continue;
    }
    groups.push_back({g.name, g.members, g.attributes, has_vca, has_vca ? g.vca_master : ""});
  }
  if (!groups.empty()) {
    session = needed(s.setgroups, "setgroups")(session, groups);
    result.steps.push_back(groups_step(groups));
    notes.push_back(compat::format(kGroupsWritten, groups.size()));
  }
  return true;
}
}  // namespace

bool planned_before(const PlannedTrack& a, const PlannedTrack& b) {
  return std::tie(a.position, a.kind, a.sequence, a.name) <
         std::tie(b.position, b.kind, b.sequence, b.name);
}

bool tail_steps_with(const TailServices& services, std::string_view model, Bytes& session,
                     std::vector<std::string>& notes, std::string& error,
                     mm2ptx::ClipResult& result) {
  if (services.write_wide && !services.write_wide(session, notes, error, result)) return false;

  Planning p;
  std::vector<std::string> track_names;
  mmgroups::GroupFacts facts;
  bool facts_read = false;
  std::string message;
  if (services.track_names && services.group_facts)
    facts_read = services.track_names(model, track_names, message) &&
                 services.group_facts(model, facts, message);
  else
    message = kNotInThisBuild;
  if (!facts_read) notes.push_back(kGroupsNotWritten + message);
  // Facts read with no group planner: the groups are still not written, and the note says so.
  if (facts_read && !services.plan_groups)
    notes.push_back(std::string(kGroupsNotWritten) + kNotInThisBuild);
  if (facts_read)
    for (std::size_t k = 0; k < track_names.size(); ++k) p.positions[track_names[k]] = k + 1;
  p.split = split_tracks(services, model, session, result);
  gather(services, model, session, result, notes, p);
  try {
    plan_from_session(session, notes, p);
  } catch (const ex::Refuse& e) {
    error = kStepPrefix + e.message;
    return false;
  } catch (const ex::Crash& e) {
    error = kStepPrefix + e.message;
    return false;
  }
  const mmgroups::GroupPlan plan =
      plan_of(services, model, session, result, facts_read, facts, p.names_at, notes);

  try {
    return write_order(services, model, session, notes, error, result, p, plan);
  } catch (const ex::Refuse& e) {
    error = kStepPrefix + e.message;
  } catch (const ex::Crash& e) {
    error = kStepPrefix + e.message;
  }
  return false;
}

bool tail_steps(std::string_view model, Bytes& session, std::vector<std::string>& notes,
                std::string& error, mm2ptx::ClipResult& result) {
  return tail_steps_with(tail_services(), model, session, notes, error, result);
}

TailServices tail_services() {
  // Each slot is filled here once its module is part of the program.
  TailServices services;
  services.write_wide = [](Bytes& session, std::vector<std::string>& notes, std::string& error,
                           mm2ptx::ClipResult& result) {
    return mmwide::write_wide(session, notes, error, result) == 1;
  };
  // The two track-building steps, each failure with the step's name before its message.
  services.add_vca = [](const Bytes& session, const std::string& name, std::int32_t level) {
    addvca::VcaTrackResult result;
    try {
      return addvca::add_vca(session, name, level, result);
    } catch (const ex::Refuse& e) {
      throw ex::Refuse{std::string(kAddVcaPrefix) + e.message};
    } catch (const ex::Crash& e) {
      throw ex::Crash{std::string(kAddVcaPrefix) + e.message};
    }
  };
  services.reorder = [](const Bytes& session, const std::vector<std::string>& order, bool vca) {
    std::vector<std::string> log;
    TrackListOptions options;
    options.vca_ok = vca;
    try {
      return reorder::reorder(session, std::vector<Bytes>(order.begin(), order.end()), log,
                              options);
    } catch (const ex::Refuse& e) {
      throw ex::Refuse{std::string(kReorderPrefix) + e.message};
    } catch (const ex::Crash& e) {
      throw ex::Crash{std::string(kReorderPrefix) + e.message};
    }
  };
  // The project's tracks in order, named as the clips element names them in the session, so
  // that the tracks it made stand at their project positions.
  services.track_names = [](std::string_view model, std::vector<std::string>& out,
                            std::string& message) {
    ClipPlan plan;
    if (!mmclips::read_plan(model, plan, message)) return false;
    std::vector<mm2ptx::TrackPlan> names;
    names.reserve(plan.tracks.size());
    for (const PlanTrack& track : plan.tracks)
      names.push_back({static_cast<std::uint8_t>(track.has_name ? 1 : 0), track.name});
    std::vector<std::string> renamed;
    mm2ptx::session_track_names(names, renamed);
    out.clear();
    for (const mm2ptx::TrackPlan& track : names) out.push_back(track.name);
    return true;
  };
  services.sends_plan = [](std::string_view model, const TrackWidths& widths,
                           const mm2ptx::InstTracks& inst_tracks, std::uint32_t rate,
                           SendsPlanView& view, std::string& message) {
    SendsPlan plan;
    const bool ok =
        mmsends::plan(model, widths, inst_tracks, plan, message, static_cast<double>(rate));
    view.refusal = plan.error;
    view.balance_builds.clear();
    for (const BalanceBuild& build : plan.balance_builds) view.balance_builds.push_back(build.name);
    return ok;
  };
  services.group_facts = [](std::string_view model, mmgroups::GroupFacts& facts,
                            std::string& message) {
    return mmgroups::track_group_facts_cached(model, facts, message);
  };
  services.plan_groups = [](const mmgroups::GroupFacts& facts, const NamesByPosition& names) {
    mmgroups::MadeTracks made = names;
    mmgroups::GroupPlan plan;
    mmgroups::plan_groups(facts, made, plan);
    return plan;
  };
  services.auto_plan = [](std::string_view model, const Bytes& session,
                          const mm2ptx::ClipResult& result) {
    AutoPlan plan;
    std::string error;
    return mm2auto::auto_plan(std::string(model), session, result, plan, error, true);
  };
  services.write_folders = setfolder::write_folders;
  services.setgroups = [](const Bytes& session, const std::vector<GroupRequest>& groups) {
    return setgroups::setgroups(session, groups);
  };
  services.made_aux_tracks = [](std::string_view model, const mm2ptx::ClipResult& result,
                                const Bytes& session) {
    std::vector<MadeAuxTrack> made;
    for (const auto& [number, name] : mmsends::made_aux_tracks(model, result, session))
      if (number > 0) made.push_back({static_cast<std::uint64_t>(number), name});
    return made;
  };
  services.layer_tracks = [] {
    std::vector<LayerTrackNames> names;
    for (const LayerTrack& layer : korrin::layer_tracks())
      names.push_back({layer.name, layer.first_layer});
    return names;
  };
  return services;
}

}  // namespace korrin
