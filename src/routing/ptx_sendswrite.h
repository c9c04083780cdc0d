// Module sendswrite: the sends plan written into a session, and the sends element of a
// conversion pass.
//
// write runs the routing editors in the order each later edit relies on: the internal buses,
// the aux tracks, the sends into them (each its own round of load, proof, edit, save and
// read-back, with its level and mute lanes), the aux faders and their automation, the removal
// of main outputs, the balance builds, and the sends that leave a build's aux tracks. Every
// edit is recorded as a step; any failure ends the whole call with the stage's context in
// front of the editor's message. write_sends is the element: it plans, turns a plan that cannot
// be had into one note, gives the sends of tracks a plug-in makes stereo their two knobs, adds
// the notes about chains that want aux tracks of their own, and keeps the writer's result only
// when the writer succeeds.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "record/ptx_runrecord.h"
#include "routing/ptx_addsend.h"
#include "routing/ptx_mmsends.h"
#include "runtime/ptx_compat.h"
#include "record/ptx_steplist.h"

namespace korrin::mmsends {

// The balance build editor: OUT with the build made; left and right receive the names of the
// two aux tracks it made. ex::Refuse or ex::Crash when it cannot.
using SplitBalanceFn = std::function<Bytes(const Bytes& in, const BalanceBuild& build,
                                           bool aux_unheard, std::string& left,
                                           std::string& right)>;
// The editor the writer runs: balsplit::split_balance. A test may set another; an empty hook
// leaves every build out, each with its note.
SplitBalanceFn& split_balance_hook();

// The send editor the writer runs for every send: addsend::add_send. A test may set another, to
// plant a fault that the read back must catch.
using AddSendFn = std::function<void(Tree& tree, const std::string& track_name,
                                     const std::string& path_name,
                                     const std::optional<std::string>& aux_name,
                                     const addsend::SendRequest& request,
                                     addsend::AddSendResult& result)>;
AddSendFn& add_send_hook();

// The request text of one balance build as its step records it.
std::string build_request(const BalanceBuild& build, bool aux_unheard);

// The send's level and mute lanes written into its slot (1 and up) of the track; IN itself
// when neither lane is given. Records "autolib.py" ["send", request] once written.
Bytes send_lanes(const Bytes& in, const SendEntry& entry, std::int32_t slot, StepList& steps);

// The aux track's mute, volume and knob lanes through the lane verbs, each verb recorded.
Bytes aux_wants_json(const Bytes& in, const AuxEntry& aux, StepList& steps);

// The plan written; ex::Refuse with the stage's context when an edit fails.
Bytes write(const Bytes& in, const SendsPlan& plan, StepList& steps,
            std::vector<std::string>& notes);

// Each planned aux track whose "aux" step stands in the pass's steps: {project track, name}.
std::vector<std::pair<std::int64_t, std::string>> made_aux_tracks(std::string_view model,
                                                                  const mm2ptx::ClipResult& result,
                                                                  const Bytes& session);

// The sends from instrument tracks, written once the MIDI element has made those tracks, their
// lanes in ticks, then the instrument tracks' main outputs the plan takes away. False with the
// error text set when an edit fails; the session bytes and the steps are then as before.
bool write_inst(std::string_view model, Bytes& session, std::vector<std::string>& notes,
                std::string& error, mm2ptx::ClipResult& result);

// The sends of tracks a plug-in makes stereo get two knobs (see the element).
void wide_send_knobs(SendsPlan& plan, const std::map<std::string, double>& widened);

// One track a plug-in makes stereo whose balance the plug-ins element builds, as its widen
// probe records it: track_name the track, first_text its note label, second_text the stereo
// bus the build takes, values its project track number and its left and right leg levels
// (tenths of a dB). The build joins the plan (the track feeds the bus, its two mono aux tracks
// at the leg levels) and the track's sends taken by a build move as for any balance build: a
// post-fader one leaves the two aux tracks, a pre-fader one stays on the track. A bus the plan
// already gives an aux track or another build, or one that is no stereo bus name, makes no
// build: an unwritten note names it and the sends stay as planned.
void widened_build(SendsPlan& plan, const mm2ptx::WidenedBuild& build);

}  // namespace korrin::mmsends

namespace korrin::mm2sends {

// The sends element of a pass: false when the writer failed (error then holds its message).
bool write_sends(std::string_view model, Bytes& session, std::vector<std::string>& notes,
                 std::string& error, mm2ptx::ClipResult& result, const mm2ptx::ClipOpts& options);

}  // namespace korrin::mm2sends
