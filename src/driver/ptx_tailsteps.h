// Module tailsteps: the element that apply_pt runs after the plug-ins element and before the
// tick-based tracks. By then every track of the session exists except the wide tracks and the
// VCA masters: it writes those, then puts all tracks in the project's order, builds the routing
// folders and writes the groups.
//
// Its own work is the planned track order. Every track the pass wrote (audio, aux, MIDI,
// instrument, wide, VCA master, master) stands at the position of the project track it comes
// from; sorted, they give the order the session must end with. The order is planned from the
// tracks the session really holds, so that a track an element left out (with its note) costs
// that track alone: a planned track the session does not hold is left out of the order, and a
// track the session holds beyond the plan is placed (at its project track's position, or at
// its place among the session's tracks), each named. Before the reorder, the folders and the
// groups may touch the session, the order is compared once more with the tracks the session
// holds after the VCA masters: a session that holds other tracks then fails the element.
//
// The planners and steps it calls belong to other modules and reach it through TailServices,
// one slot per neighbour; tail_services() gives the neighbours this program is built with.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/ptx_compat.h"
#include "record/ptx_runrecord.h"
#include "mix/ptx_groupplan.h"
#include "mix/ptx_setgroups.h"
#include "record/ptx_steplist.h"

namespace korrin {

// Written track names by project position, for the group planner.
using NamesByPosition = mmgroups::MadeTracks;

// What the element reads of the sends plan: its refusal text and the tracks of its balance builds.
struct SendsPlanView {
  std::string refusal;
  std::vector<std::string> balance_builds;
};

// An aux track the sends element made, at the position of the project track it stands for.
struct MadeAuxTrack {
  std::uint64_t position = 0;
  std::string name;
};

// A layer track of the clips element: the name it is found by (its project track's) and its
// other name.
struct LayerTrackNames {
  std::string found_by;
  std::string other;
};

// One track to place: position, kind (0 audio and wide, 1 aux, 2 MIDI and instrument, 3 VCA
// master), sequence number and name, sorted in that order (names bytewise).
struct PlannedTrack {
  std::uint64_t position = 0;
  std::int32_t kind = 0;
  std::uint64_t sequence = 0;
  std::string name;
};

// The neighbours of the element. An empty slot means that its module is not part of the
// program. The wide-track writer then writes nothing (a wide track planned and not written is
// named and left out of the order); without the track names or the group facts the groups are
// noted as not written by this build and no track has a position; without the routing-folder
// writer the folders are noted the same way. An empty planner or reader answers as one that
// found nothing (no group plan, no split pairs, no aux or layer tracks; the automation plan
// counts as failed), and an empty editing step that is needed throws ex::Crash
// "NotImplementedError: " and the step's name.
struct TailServices {
  // mmwide::write_wide: false after its step failed, the error text then set.
  std::function<bool(Bytes& session, std::vector<std::string>& notes, std::string& error,
                     mm2ptx::ClipResult& result)>
      write_wide;
  // addvca::add_vca: the new session bytes; throws ex::Refuse or ex::Crash.
  std::function<Bytes(const Bytes& session, const std::string& name, std::int32_t level)> add_vca;
  // reorder: every track name of the session in the order wanted, the VCA flag.
  std::function<Bytes(const Bytes& session, const std::vector<std::string>& order, bool vca)>
      reorder;
  // setfolder::write_folders, given the planned order; false with the error text set.
  std::function<bool(std::string_view model, Bytes& session, std::vector<std::string>& notes,
                     std::string& error, mm2ptx::ClipResult& result,
                     const std::vector<std::string>& order)>
      write_folders;
  // setgroups::setgroups: the plan's groups as requests; throws ex::Refuse or ex::Crash.
  std::function<Bytes(const Bytes& session, const std::vector<GroupRequest>& groups)> setgroups;
  // The project's tracks in order, named as the clips element names them in the session: the
  // positions of the tracks the pass made. False with the message.
  std::function<bool(std::string_view model, std::vector<std::string>& names,
                     std::string& message)>
      track_names;
  // mmgroups::track_group_facts_cached: false with the message.
  std::function<bool(std::string_view model, mmgroups::GroupFacts& facts, std::string& message)>
      group_facts;
  // mmgroups::plan_groups on a copy of the names: never fails.
  std::function<mmgroups::GroupPlan(const mmgroups::GroupFacts& facts,
                                    const NamesByPosition& names)>
      plan_groups;
  // mm2auto::auto_plan with the final argument 1: whether the automation plan succeeded.
  std::function<bool(std::string_view model, const Bytes& session,
                     const mm2ptx::ClipResult& result)>
      auto_plan;
  // mmsends::plan: false with the message.
  std::function<bool(std::string_view model, const TrackWidths& widths,
                     const mm2ptx::InstTracks& inst_tracks, std::uint32_t rate, SendsPlanView& plan,
                     std::string& message)>
      sends_plan;
  // made_aux_tracks: never fails.
  std::function<std::vector<MadeAuxTrack>(std::string_view model, const mm2ptx::ClipResult& result,
                                          const Bytes& session)>
      made_aux_tracks;
  // The layer_tracks registry of the clips element, as it stands after this pass's clips.
  std::function<std::vector<LayerTrackNames>()> layer_tracks;
};

// The neighbours this program is built with.
TailServices tail_services();

// The element with the program's neighbours. True when every step ran; false with the error
// text set. The session bytes are replaced by each step's result, so a failure leaves the bytes
// of the last step that succeeded.
bool tail_steps(std::string_view model, Bytes& session, std::vector<std::string>& notes,
                std::string& error, mm2ptx::ClipResult& result);
// The same with the given neighbours.
bool tail_steps_with(const TailServices& services, std::string_view model, Bytes& session,
                     std::vector<std::string>& notes, std::string& error,
                     mm2ptx::ClipResult& result);

// The sort of the planned order: position, kind, sequence number, then name bytewise.
bool planned_before(const PlannedTrack& a, const PlannedTrack& b);

}  // namespace korrin
