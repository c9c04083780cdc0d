// Module mm2ptx, the wide clips: the stage of the clips element that turns the items of files
// of 3 to 8 channels into the clips of wide tracks.
//
// The per-track planning gave every such item the reason kWideItemReason and listed its track
// in the wide-item map. Once per call, after the new tracks and Elastic Audio and before the
// clip-writing loop, wide_clips turns each listed track's items into WideClip records (one a
// pass of a looped item), with what of them a clip cannot carry noted; mmwide::plan_track
// plans the wide track; its clips are grouped and named as the session's clips are, and the
// plan joins the pass record's wide tracks for the wide buses element and the wide-track
// writer. No session bytes are touched.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "clips/ptx_mm2ptx_items.h"
#include "clips/ptx_mmclips.h"
#include "clips/ptx_mmwide.h"
#include "record/ptx_runrecord.h"

namespace korrin::mm2ptx {

// What the wide clips and the clip-writing loop share for the whole call: how clips are named.
struct ClipNameTables {
  std::vector<std::string> labels;                // per project track, track_label of the model
  std::set<std::string> whole_file;               // the names of the files' whole-file clips
  std::map<std::string, std::string> cache;       // a clip's key text to its name
  std::set<std::string> taken;                    // clip names given
  std::set<std::string> gain_names;               // clip names with gain records
  std::map<std::string, std::uint32_t> counters;  // per base name, the last number used
  // A clip's name to the name of the item it was named after; and the items (track, line and
  // playlist) already noted as placed on a clip named after another item.
  std::map<std::string, std::string> named_after;
  std::set<std::string> shared_noted;
};

// The shared set-up, run whether or not there are wide items: the whole-file clip names of the
// probes at the session's rate (their clip names, in path order) and the label list; the
// other tables start empty.
void clip_name_setup(const std::string& model, const ItemTables& tables, std::uint32_t rate,
                     ClipNameTables& names);

// The wide clips stage: for each track of the wide-item map, in index order, its wide items
// (those whose reason is kWideItemReason, in item order) become WideClips, mmwide::plan_track
// plans the track and the planned clips are named; every plan made is appended to the result's
// wide tracks. The label, fader, pan and mute are those of the project track the plan track
// stands for (layer tracks before it in the plan are not counted). Notes go to the result's
// deferred notes. Throws nothing of its own.
void wide_clips(const std::string& model, const ClipPlan& plan, const ItemTables& tables,
                const ClipOpts& opts, std::uint32_t rate, ClipNameTables& names,
                ClipResult& result, const mmwide::WideLaws& laws = mmwide::wide_laws());

}  // namespace korrin::mm2ptx
