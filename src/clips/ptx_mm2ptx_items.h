// Module mm2ptx, item planning: the stages of the clips element that judge the plan's tracks
// and items before the tracks are planned, and the first half of the per-track planning.
//
// check_items refuses the tracks and items the element cannot write and lays every other item
// out in samples, joining the two sides of each crossfade. The model-facts stages recompute a
// REAPER model's places from its texts, refuse channel modes that take one channel of a file
// and the fade records of old models, and decide whether layer tracks may be summed on an aux
// track. The media stages judge the audio of video items and have every copy a file needs
// made. plan_track_items finds and probes the files of one track's items and takes, plans
// their take plug-ins, play rates, take envelopes and loops, cuts each item into the clips it
// plays and sets aside the items of lanes that do not play. Every refusal is an item's reason;
// everything else the user should know is a note.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "media/ptx_audioprobe.h"
#include "clips/ptx_itemfiles.h"
#include "clips/ptx_mmclips.h"
#include "record/ptx_runrecord.h"

namespace korrin::mm2ptx {

// ---------------------------------------------------------------------------------------------
// Plan checks.

// Refuses the tracks without a NAME line (and a Pro Tools model's tracks of several lanes) and
// the items the element cannot write, with their reasons; turns every other item's place,
// length and source offset into samples at the rate (rounded half up); cuts the two items of
// each crossfade at its anchor, or gives its fade records their reasons; notes a Pro Tools
// placement that differs from the place planned. Throws nothing.
void check_items(ClipPlan& plan, std::uint32_t rate);

// The reason an item whose place, in samples, no clip on a track can take is not written: a
// place before the session's start, or one past the 4-byte starts of the clip steps. Null for
// a place from 0 to 2^32 - 1.
const char* place_refusal(std::int64_t place);

// The first place no clip on a track can start at: the clip steps write a start in 4 bytes.
inline constexpr std::int64_t kTrackStartLimit = std::int64_t{1} << 32;

// A looped item's passes that start at or past kTrackStartLimit are not written (the passes
// before them are): the note that says so, for the item of the label, naming how many of all
// its passes are left out, where the first of them starts, and the item's fade-out when it
// has one (it belongs to the last pass). Empty when dropped is 0.
std::string passes_past_starts_note(std::string_view label, std::uint64_t dropped,
                                    std::uint64_t all, std::int64_t first_place, bool fade_out);

// ---------------------------------------------------------------------------------------------
// Model facts.

// Whether the layer tracks of a track may be summed on an aux track: never for a Pro Tools
// model or with FALTRIX_LAYERAUX "0"; else only under the pan laws an aux was measured at.
bool layer_aux_flag(std::string_view model, bool pt_flavor);

// A REAPER model's places, lengths and offsets taken again from the texts of its items, in
// samples at the rate rounded half to even, for every item with no reason.
void reaper_places(ClipPlan& plan, std::uint32_t rate);

// Items whose playing take reads one channel of its file or a downmix get their reason.
void channel_modes(ClipPlan& plan);

// A model before version 32 carries no fade records: every fade record still writable gets
// its reason (the item is still written).
void old_model_fades(ClipPlan& plan);

// ---------------------------------------------------------------------------------------------
// Media.

// One video item as the video planner leaves it for the clips element.
struct VideoEntry {
  std::uint32_t track = 0;    // the track's number, from 1
  std::string label;          // its part before ", item " names the track
  std::string path;           // the video file's path; empty when the planner kept none
  bool in_session = false;    // the video file is placed in the session
  bool facts_read = false;    // the video's facts were read
  bool has_sound = false;     // the video holds sound
  bool has_rate = false;      // the item gives a play rate
  std::string rate_text;
  double start = 0;           // the item's start in the video file, seconds (negative: before)
  double video_end = 0;       // the video's end, seconds; 0 when not read
};

// The media stage: the audio of every video item judged and copied, a decoded or converted
// copy made for every other item's file and for its other takes' files (through the copies),
// the video-audio tracks named, the copies' notes deferred and the "Media: " line appended to
// the note list. entries holds the video planner's entries in order; the stage groups them by
// track. ex::Crash of the readers and resamplers the copies use passes through.
void plan_media(ClipPlan& plan, const std::string& model, const ClipOpts& opts,
                std::uint32_t rate, bool resample, const std::vector<VideoEntry>& entries,
                std::vector<std::string>& notes, ClipResult& result);

// ---------------------------------------------------------------------------------------------
// Item files, probes and per-item checks.

// The reason of an item whose file has more than two channels: the wide clips stage
// (ptx_mm2ptx_wide.h) makes it a clip of its track's wide track, and the closing notes pass
// over it.
inline constexpr const char* kWideItemReason = "(an item of a WIDE track, src/ptx_mmwide)";

// The first length no audio file of a session can have: the clip steps write a file's length
// in frames in at most 4 bytes. An offline file is as long as the furthest any item plays it.
inline constexpr std::int64_t kFileFramesLimit = std::int64_t{1} << 32;

// The reason an item (or a take) that plays the missing file at the path to the frame end (in
// samples at the rate) is not written: an offline file that long is more than a session names.
// Empty when end is below kFileFramesLimit.
std::string offline_end_refusal(const std::string& path, std::int64_t end, std::uint32_t rate);

// What the element learns of files while it plans its tracks, by resolved (and mapped) path;
// a file probed for one track is not probed again for the next.
struct ItemTables {
  std::map<std::string, AudioProbe> probes;
  std::map<std::string, std::string> failures;  // why a file's probe failed
  std::map<std::string, OfflineFile> offline;   // files made offline files
  // Of every probe at the session's rate: its channel count and its frames.
  std::map<std::string, std::int32_t> channels;
  std::map<std::string, std::int64_t> frames;
  // Per track index, the indexes of its items whose files have more than two channels.
  std::map<std::size_t, std::vector<std::size_t>> wide_items;
  // The sources (resolved paths) of the loop files the items play instead.
  std::set<std::string> loop_sources;
  // A whole-file clip name of a mono or stereo file an item plays to that file's path: the
  // first file to take a name keeps it, as the clip list holds a name once.
  std::map<std::string, std::string> whole_file_names;
  // The path of a file that only other takes play to why its whole-file clip cannot be
  // written: the name is another file's.
  std::map<std::string, std::string> names_held;
};

// How a take plug-in chain becomes ARA data: written (true, with the two texts kept on the
// item), or not (false, with a reason that may be empty).
struct AraAnswer {
  bool written = false;
  std::string first;
  std::string second;
  std::string reason;
};

// The neighbours the planning asks; an empty slot answers as a planner that writes nothing.
struct ItemServices {
  // The Melodyne (spectralayers false) or SpectraLayers judgement of one take plug-in chain.
  std::function<AraAnswer(const PlanItem& item, const TakeFx& chain, bool spectralayers,
                          const ClipResult& result)>
      ara_take;
};

// The neighbours this program is built with.
ItemServices item_services();

// The first half of the per-track planning of the plan's track at the index: files resolved,
// probed (or made offline) and judged, take files probed, take plug-ins, play rates and loop
// files planned, take envelopes judged, items cut into the clips they play and items on lanes
// that do not play set aside. Notes go to the result's deferred notes. Throws nothing of its
// own; a failed probe becomes the reason of every item that plays the file.
void plan_track_items(ClipPlan& plan, std::size_t index, ItemTables& tables,
                      const ClipOpts& opts, std::uint32_t rate, ClipResult& result,
                      const ItemServices& services);

// "track " + the repr of the track's name + ", item at line " + the item's line.
std::string item_note_label(const PlanTrack& track, const PlanItem& item);

}  // namespace korrin::mm2ptx
