// Module mm2ptx, the clips element's writing loop: after the new tracks, Elastic Audio and the
// wide clips, every track of the write order gets its clips (runs of one file and side, their
// PARTs and the addclips call), its clip attributes and gains (setclips), its fades (addfades)
// and its alternate playlists (addalts, then each playlist's clips, gains and fades). Every
// step call is recorded in the step list, also in the layer-names pass, which decides the clip
// names of a track's layer tracks before the track's own and then is undone (write_loop). The
// per-item closing lines follow the loop.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "media/ptx_audioprobe.h"
#include "clips/ptx_cglib.h"
#include "clips/ptx_mm2ptx_items.h"
#include "clips/ptx_mm2ptx_wide.h"
#include "clips/ptx_mmclips.h"
#include "clips/ptx_parttext.h"
#include "record/ptx_runrecord.h"
#include "clips/ptx_setclips.h"

namespace korrin::mm2ptx {

// What the stages of the writing loop share over one call of the clips element.
struct WriteCall {
  const std::string& model;
  ClipPlan& plan;
  const ClipOpts& opts;
  ClipResult& result;
  ItemTables& tables;          // the element's probes by resolved path (and their failures)
  ClipNameTables& clip_names;  // labels, clip-name cache, names taken, counters, gain names
  std::uint32_t session_rate = 0;
  Bytes session;                         // the working session bytes
  bool writing = true;                   // clear in the layer-names pass: no step runs
  bool cglib = false;                    // a track of this pass needed the JSON setclips form
  bool tempo = false;                    // the model's tempo plan holds more than one event
  std::vector<std::uint64_t> placement;  // per plan track, its placement index
};

// One run of clips: a file resolved and mapped, and its side (-1 the whole file, 0 the left
// and 1 the right file of a stereo pair joined from two mono files).
struct ClipRun {
  std::string path;
  std::int32_t side = -1;
};

// The PARTs of one run, in order of first use, as the addclips call takes them.
struct RunParts {
  ClipRun run;
  const AudioProbe* probe = nullptr;  // the run's probe, held by the probe map
  std::vector<std::string> texts;     // each PART's text (without the positions)
  std::vector<PartSpec> parts;        // each PART with its positions
  PartFacts facts;                    // the stretch and pitch of its stretched PARTs
};

// The clip runs of a list of items of track t (its own playlist, or an alternate playlist
// when own is false: no gain line, every item taken whatever its reason), their PARTs and clip
// names, and the ClipGain records of clip names that have none yet (appended to gains).
// Counts clips_written (a stereo pair of two mono halves once) and ara_items as the playlist
// asks. Refuses (ex::Refuse) a probe that fails, naming the track, the playlist (when given: an
// alternate playlist's name, which also keeps a tick-based track's stretched clips apart per
// lane) and the file.
std::vector<RunParts> build_runs(WriteCall& call, std::size_t t,
                                 const std::vector<PlanItem>& items, bool own,
                                 std::vector<setclips::GainRequest>& gains,
                                 std::string_view playlist = {});

// The addclips call of one run (in a writing pass) on the track's own playlist, or on the
// named alternate playlist, and its step record (in every pass).
void write_run(WriteCall& call, std::size_t t, const RunParts& run,
               const std::string& playlist = {});

// The track's own playlist: clip attributes and the gains of its runs (setclips), with the
// track's colour notes and the step record.
void write_track_attrs(WriteCall& call, std::size_t t,
                       const std::vector<setclips::GainRequest>& gains);

// The fades of the track's own playlist (addfades), its record, fade_requests and counters.
void write_track_fades(WriteCall& call, std::size_t t);

// The track's alternate playlists (addalts) and each playlist's clips, gains and fades.
void write_alternates(WriteCall& call, std::size_t t);

// One track of the writing loop: clips, attributes, fades, alternate playlists.
void write_track(WriteCall& call, std::size_t t);

// The loop over the write order, with the layer-names pass first when some track has layer
// tracks (and FALTRIX_LAYERNAMES is not "0").
void write_loop(WriteCall& call, const std::vector<std::size_t>& write_order);

// The per-item closing lines of the plan, in track and item order, appended to notes. A video
// item on one of the video tracks (the project track numbers, from 1, that hold an item of the
// video plan) is the video element's to note, and has no line here.
void item_closing_notes(const ClipPlan& plan, const std::set<std::int32_t>& video_tracks,
                        std::vector<std::string>& notes);

// Per plan track, its placement index: the number of tracks at plan positions 1 to k that are
// no layer tracks (a layer track gets its main track's), or k itself with FALTRIX_LAYERWHERE
// "0".
std::vector<std::uint64_t> placement_indexes(const ClipPlan& plan);

// The write order's tracks (plan indexes) in the order the layer-names pass visits them: per
// group (a track and the layer tracks after it in the write order) its layer tracks, then the
// track. Empty when no group has a layer track (no layer-names pass is needed).
std::vector<std::size_t> names_order(const ClipPlan& plan,
                                     const std::vector<std::size_t>& write_order);

}  // namespace korrin::mm2ptx
