// Module mm2sends: the sends planner's inputs taken from a conversion pass.
#include "routing/ptx_mm2sends.h"

#include <algorithm>

#include "clips/ptx_mm2ptx_files.h"
#include "clips/ptx_mmclips.h"
#include "midi/ptx_mmmidi_memo.h"
#include "runtime/ptx_sysutil.h"
#include "session/ptx_sessread.h"
#include "record/ptx_steplist.h"

namespace korrin::mm2sends {

bool midi_plan(std::string_view model, const std::function<bool(std::string_view)>& file_opens,
               const std::set<std::string>& session_tracks, MidiPlanView& plan,
               std::string& message) {
  plan = MidiPlanView();
  mmmidi::PlanRequest request;
  // The callback captures nothing and gets the std::function back through the context pointer, so
  // file_opens has to stay alive until plan_memo returns. The const_cast below is undone by this
  // cast, and the function object is never changed through it.
  request.opens = [](const std::string& file, void* context) {
    return (*static_cast<const std::function<bool(std::string_view)>*>(context))(file);
  };
  request.context = const_cast<std::function<bool(std::string_view)>*>(&file_opens);
  request.track_names = session_tracks;
  mmmidi::MidiPlan midi;
  if (!mmmidi::plan_memo(model, request, midi, message)) return false;
  // A stop inside the planner is a result, not a failure: the call returns true with stop filled
  // and tracks left empty. False is kept for a model that plan_memo cannot plan.
  plan.stop = midi.error;
  // The counts are signed in the planner; the clamp keeps a negative one from turning into a huge
  // unsigned number.
  plan.midi_items = static_cast<std::uint64_t>(std::max(midi.midi_items, 0));
  plan.omitted = static_cast<std::uint64_t>(std::max(midi.items_left_out, 0));
  if (!plan.stop.empty()) return true;
  // A layer track plays its main track's instrument: the main track is the instrument track.
  for (const mmmidi::MidiTrackPlan& t : midi.tracks)
    if (t.layer_of.empty())
      plan.tracks.push_back({static_cast<std::int32_t>(t.track_number), t.name, t.instrument, ""});
  return true;
}

bool plan_at(std::string_view model, const mm2ptx::ClipResult& record, const Bytes& session,
             SendsPlan& plan, std::string& error) {
  sysutil::TimedStage stage("mm2sends:plan_at");
  std::uint32_t rate = 0;
  std::string ignored;
  // Bytes without a readable rate are planned at rate 0, which makes the planner leave out
  // envelopes and tempo, and the reader's message is dropped.
  if (!sessread::session_rate_cached(session, rate, ignored)) rate = 0;
  return mmsends::plan(model, track_widths_from_steps(record), record.inst_tracks, plan, error,
                       static_cast<double>(rate));
}

mm2ptx::InstTracks inst_tracks_with(const MidiPlanFn& midi, std::string_view model,
                                    const mm2ptx::ClipResult& record,
                                    const mm2ptx::ClipOpts& options) {
  sysutil::TimedStage stage("mm2sends:inst_tracks");
  mm2ptx::InstTracks out;
  ClipPlan clips;
  std::string message;
  // Each early return hands back an empty map, so a caller cannot tell a failed plan from a
  // project without instrument tracks.
  if (!mmclips::read_plan(model, clips, message) || clips.pt_flavor) return out;
  std::set<std::string> names;
  for (const auto& [name, width] : track_widths_from_steps(record)) names.insert(name);
  const auto opens = [&options](std::string_view file) {
    return mm2ptx::item_file_opens(file, options);
  };
  MidiPlanView plan;
  // The planner is tested before it is called because calling an empty std::function throws.
  if (!midi || !midi(model, opens, names, plan, message) || !plan.stop.empty() ||
      plan.midi_items == 0)
    return out;
  // Only a track with an instrument and no reason against it gets in.
  for (const MidiPlannedTrack& t : plan.tracks)
    if (!t.instrument.empty() && t.reason.empty()) out[t.number] = t.name;
  return out;
}

mm2ptx::InstTracks inst_tracks(std::string_view model, const mm2ptx::ClipResult& record,
                               const mm2ptx::ClipOpts& options) {
  return inst_tracks_with(midi_plan, model, record, options);
}

}  // namespace korrin::mm2sends
