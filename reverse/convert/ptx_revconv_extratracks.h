// Module revconv (extra tracks): the track forms besides the ordinary track block. A track
// frozen in Pro Tools can be delivered frozen (--keep-frozen): its real FX chain and items go
// into a freeze text held in memory, which the track's `<FREEZE` block then carries, followed by
// the freeze render as a locked item. After the last ordinary track come the session's video
// tracks with their video items, the return tracks of send targets that are no written track,
// and, when every soloed track had to be written unsoloed because it is muted, one empty soloed
// track that keeps the rest silent as Pro Tools' solo does.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "base/ptx_revconv_records.h"
#include "decode/ptx_ptxread_video.h"

namespace korrin {

struct RevCounts;
struct RevNotes;

// One freeze render of a frozen track: its file name, the position of its clip and the offset
// into the file, in seconds.
struct RevFreezeRender {
  std::string file;
  double position = 0;
  double source_offset = 0;
};

// A track delivered frozen: its render (found path and length) and the freeze text that holds
// its real FX chain and items.
struct RevFrozenTrack {
  bool frozen = false;
  RevFreezeRender render;
  std::string path;
  double seconds = 0;
  std::string text;
};

// What the writing stage's extra tracks take from the sends plan (filled by the driver): the
// send targets that resolve to no written track, the targets that feed a key input (their
// return tracks do not play to the master), and the writer of a return track's receives.
struct RevReturnInputs {
  std::vector<std::string> destinations;  // in name order
  std::set<std::string> key_source_buses;
  std::function<void(std::string& out, const std::string& destination)> receives;
};

struct RevExtraTracks {
  std::map<int, RevFrozenTrack> frozen;  // by track index, decided once each
  RevReturnInputs returns;
  // The video tracks' activity by name and the video placements, found once as the session
  // loads (the loader checks that every video track and playlist is named).
  std::map<std::string, int32_t> video_played;
  std::vector<ptxread::VideoPlacement> video_placements;
  // The session's video frame rate once `session_video_rate` read it (0: none found); -1 until.
  double video_rate = -1;
};

// What the video tracks are written from.
struct RevVideoInputs {
  std::vector<std::string> tracks;        // the video track names in list order
  std::map<std::string, int32_t> played;  // video track name -> 1 for the one Pro Tools plays
  std::vector<std::string> file_names;    // the video file names, in video track order
  std::vector<ptxread::VideoPlacement> placements;
  // The clips of a video playlist (named after its track).
  std::function<std::vector<ptxread::VideoClip>(const std::string& base)> clips_of;
  int32_t timecode_rate_code = -1;
  double video_rate = 0;  // as stored; 1 or less: none
  double audio_end = 0;   // the end of the project's last audio clip, seconds
  // Where the named video file is (written on the FILE line), counted found or not found.
  std::function<std::string(const std::string& name)> locate;
  // PEAKCOL of a video track.
  std::function<uint32_t(const std::string& track)> colour;
  // The colour line of an item with a placement's colour index, at a position in seconds.
  std::function<void(std::string& out, int32_t color, double position)> item_colour;
  bool model_output = false;
};

namespace revconv {

// Why a frozen track with these renders is converted unfrozen; empty when it can be delivered
// frozen, with the render's found path and its length. `find` places a render file name in the
// session's folders; `seconds_of` measures a WAV file (0: unreadable).
std::string freeze_refusal(const std::vector<RevFreezeRender>& renders, bool has_lanes, bool surround_panner,
                           const std::function<std::string(const std::string&)>& find,
                           const std::function<double(const std::string&)>& seconds_of, std::string& path,
                           double& seconds);

// The track writer's freeze steps in the running conversion: the freeze text of a track
// delivered frozen (the same for every ask; null for a track written unfrozen, the reason
// recorded), and after its items the `<FREEZE` block with that text (empty in a check run) and
// the render item.
std::string* frozen_items(const RevTrack& track, int index);
void freeze_block(std::string& out, const RevTrack& track, int index);

// True when the name is one plain file name (no folder part, not "." or "..").
bool is_plain_file_name(const std::string& name);
// True when the stored path names a network share or a device rather than a file on a disk.
bool is_remote_or_device_path(const std::string& path);
// The video file's path for the FILE line: the session's audio folders, "Video Files" and the
// session folder by the file's plain name, then the path the session stores (tested for being
// there, never opened; a relative, network or device path is not tested), else the bare name. A name that
// is not one plain file name is looked for nowhere. Counted as found outside the session or
// not found.
std::string locate_video_file(const std::string& name, const std::function<std::string(const std::string&)>& in_audio,
                              const std::string& session_dir, const std::string& stored_path, RevCounts& counts);

// The video tracks with their items, GUIDs 70000 and on (the post-write patch moves them to
// their place); counted.
void write_video_tracks(std::string& out, const RevVideoInputs& in, RevCounts& counts);
// One return track per destination (GUIDs 50001 and on), from its mixer record.
void write_return_tracks(std::string& out, const RevReturnInputs& in);
// The empty soloed track, when some soloed track was written unsoloed and none kept its solo.
void write_solo_track(std::string& out, RevCounts& counts, RevNotes& notes);

// After the last ordinary track of the running conversion: the video tracks, the return tracks
// and the solo track, in that order.
void write_extra_tracks(std::string& out);

// The loaded session's video frame rate, read on first use and kept for the conversion (the
// video tracks and the session blocks both need it); 0 when none is found or no session is
// loaded.
double session_video_rate();

}  // namespace revconv
}  // namespace korrin
