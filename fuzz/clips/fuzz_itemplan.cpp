// Fuzz target of the item planning that reads a project's own lines: the input as a REAPER
// project made into a model, its take facts and fixed lanes merged into the clip plan, the
// plan checks and the places in samples at a session rate, channel modes, then for every item
// the stretch planner and the clips it plays of a file of a few lengths, the stereo halves of
// every track and the clip names. Besides crashes, hangs and undefined behaviour it checks
// what every planned item must hold: a written item's places are frames a session can hold.
#include <cstdint>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "clips/ptx_fixedlanes.h"
#include "clips/ptx_loopfiles.h"
#include "clips/ptx_mm2ptx.h"
#include "clips/ptx_mm2ptx_items.h"
#include "clips/ptx_mmclips.h"
#include "project/ptx_mmtext_rpp2mm.h"
#include "clips/ptx_playrate.h"
#include "record/ptx_runrecord.h"
#include "clips/ptx_stereohalves.h"
#include "clips/ptx_takefacts.h"

using namespace korrin;

namespace {
void require(bool condition) {
  if (!condition) std::abort();
}

bool frames_ok(std::int64_t v) { return v > -kFrameLimit && v < kFrameLimit; }

ClipColorMatch no_colour(std::int32_t, std::int32_t, std::int32_t) { return {1, "exact", 0}; }
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 16)) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::string model, error;
  if (!rpp2mm(text, model, error, false)) return 0;
  ClipPlan plan;
  if (!mmclips::read_plan_uncached(model, plan, error)) return 0;
  apply_take_facts(plan, model, no_colour);
  fixed_lanes(plan, model);
  const std::uint32_t rate = size % 2 == 0 ? 48000 : 44100;
  mm2ptx::check_items(plan, rate);
  mm2ptx::reaper_places(plan, rate);
  mm2ptx::channel_modes(plan);
  mm2ptx::old_model_fades(plan);

  const mm2ptx::ClipOpts opts;
  std::vector<std::string> notes;
  for (PlanTrack& track : plan.tracks) {
    std::map<std::string, std::int32_t> channels;
    std::map<std::string, std::int64_t> frames;
    for (PlanItem& item : track.items) {
      if (!item.reason.empty()) continue;
      require(frames_ok(item.place) && frames_ok(item.length) && frames_ok(item.source_start));
      require(item.length >= 1 && item.source_start >= 0);
      channels[mm2ptx::resolve_item_path_mapped(item.file, opts)] = 1 + (item.line % 2);
      frames[mm2ptx::resolve_item_path_mapped(item.file, opts)] = 48000;
      for (const std::int64_t file : {std::int64_t{0}, std::int64_t{1}, std::int64_t{1000},
                                      std::int64_t{48000 * 60}}) {
        PlanItem copy = item;
        if (copy.stretched) {
          PlanTrack lane;
          if (plan_rate(copy, lane, file, 2, rate, "l", notes, true)) {
            require(copy.source_length >= 0);
            if (copy.source_length != 0) {
              require(frames_ok(copy.source_start) && frames_ok(copy.source_length));
              PlanItem cut = copy;
              cut.place += cut.length / 3;
              cut.length -= cut.length / 3;
              stretched_source_pos(cut);
            }
          }
          rate_notes(copy.stretch_lines);
        }
        if (item_clip_count(item, file) <= 64) {
          const std::vector<PlanItem> clips = item_bounds(item, file, "l", notes);
          require(clips.size() == item_clip_count(item, file));
          for (const PlanItem& clip : clips) require(clip.length >= 1);
        }
      }
      std::uint32_t counter = 0;
      clip_names(item.name, "base", {}, {}, counter, "l", notes);
    }
    join_stereo_halves(track, channels, frames, opts);
    if (notes.size() > 4096) notes.clear();
  }
  return 0;
}
