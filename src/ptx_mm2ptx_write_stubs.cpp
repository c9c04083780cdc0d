// Placeholders of the writing loop's later stages, weak so that their own definitions replace
// them: until then a track's clip attributes, fades and alternate playlists are not written,
// and the per-item closing lines are only the "Clip NOT WRITTEN (" line of every item with a
// reason that no other element writes.
#include "ptx_compat.h"
#include "ptx_mm2ptx_write.h"

namespace korrin::mm2ptx {

__attribute__((weak)) void write_track_attrs(WriteCall&, std::size_t,
                                             const std::vector<setclips::GainRequest>&) {}

__attribute__((weak)) void write_track_fades(WriteCall&, std::size_t) {}

__attribute__((weak)) void write_alternates(WriteCall&, std::size_t) {}

__attribute__((weak)) void item_closing_notes(const ClipPlan& plan,
                                              std::vector<std::string>& notes) {
  for (const PlanTrack& track : plan.tracks)
    for (const PlanItem& item : track.items) {
      // The items other elements write: a REAPER model's MIDI items of one source, and the
      // items of wide tracks.
      if (item.reason.empty() || item.reason == kWideItemReason) continue;
      if (!plan.pt_flavor && item.source_count == 1 && item.source_kind == "MIDI") continue;
      notes.push_back(compat::format("Clip NOT WRITTEN (%s): %s", item_note_label(track, item),
                                     item.reason));
    }
}

}  // namespace korrin::mm2ptx
