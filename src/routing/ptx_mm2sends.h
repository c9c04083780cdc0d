// Module mm2sends: the sends planner fed from a conversion pass. plan_at gathers the planner's
// inputs from the session bytes written so far (their rate) and the pass record (the tracks its
// steps added, the instrument tracks); inst_tracks works out which project tracks the MIDI
// element writes as instrument tracks.
//
// The MIDI plan comes through its memo (mmmidi::plan_memo) behind midi_plan, so that a test can
// give inst_tracks_with a planner of its own.
#pragma once

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "record/ptx_runrecord.h"
#include "routing/ptx_mmsends.h"

namespace korrin::mm2sends {

// One planned track of the MIDI plan as inst_tracks reads it.
struct MidiPlannedTrack {
  std::int32_t number = 0;  // the project track number
  std::string name;         // the name it is written under
  std::string instrument;   // not empty: it carries an instrument
  std::string reason;       // empty: it is written
};

// The MIDI plan as inst_tracks reads it.
struct MidiPlanView {
  std::string stop;  // the message of the stop that ended planning; empty when it ran through
  std::uint64_t midi_items = 0;
  std::uint64_t omitted = 0;
  std::vector<MidiPlannedTrack> tracks;
};

// The MIDI plan request: whether an item's file opens, and the session's track names.
using MidiPlanFn = std::function<bool(std::string_view model,
                                      const std::function<bool(std::string_view)>& file_opens,
                                      const std::set<std::string>& session_tracks,
                                      MidiPlanView& plan, std::string& message)>;

// The MIDI plan through the MIDI planner's memo, as inst_tracks reads it: false with the message
// when the model cannot be planned.
bool midi_plan(std::string_view model, const std::function<bool(std::string_view)>& file_opens,
               const std::set<std::string>& session_tracks, MidiPlanView& plan,
               std::string& message);

// The plan through the planner's memo, at the rate the session bytes give (0 when they give
// none) over the tracks the record's steps added and the record's instrument tracks.
bool plan_at(std::string_view model, const mm2ptx::ClipResult& record, const Bytes& session,
             SendsPlan& plan, std::string& error);

// Project track number to the written name of each instrument track the MIDI plan writes;
// empty when the clip plan or the MIDI plan cannot be had or the model carries the Pro Tools
// flavor.
mm2ptx::InstTracks inst_tracks(std::string_view model, const mm2ptx::ClipResult& record,
                               const mm2ptx::ClipOpts& options);
// The same with the given MIDI planner.
mm2ptx::InstTracks inst_tracks_with(const MidiPlanFn& midi, std::string_view model,
                                    const mm2ptx::ClipResult& record,
                                    const mm2ptx::ClipOpts& options);

}  // namespace korrin::mm2sends
