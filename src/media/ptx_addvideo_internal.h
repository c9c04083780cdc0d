// Module addvideo, private: the stages the video track operation shares among its sources,
// for the module's sources and their tests. Not for other modules.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "runtime/ptx_compat.h"
#include "media/ptx_mxf.h"
#include "session/ptx_ptxtree.h"
#include "record/ptx_tooljson.h"
#include "media/ptx_videokind.h"

namespace korrin {
class Src;
class TrackList;
}  // namespace korrin

namespace korrin::addvideo_detail {

// The checks of the file before the session is read: its kind, its measure and its pattern.
// The movie's facts and the four-byte file type of its extension. ex::Refuse "the video file "
// + path + " is " + reason, "no placement"; the probe's av::MovieUnread and ex::Crash.
struct FileChecks {
  MovieFacts facts;
  Bytes file_type;
};
FileChecks check_video_file(std::string_view path, Src& src, std::size_t placement_count);

// The session's video lists, checked for the video tracks it holds: in their empty form when
// it has none, else holding this one file, its clips and a placement list per video track.
struct VideoLists {
  Node* files = nullptr;       // 0x1006
  Node* clips = nullptr;       // 0x262e
  Node* placements = nullptr;  // 0x1055
  std::uint32_t video_tracks = 0;
  std::string file_name;       // the path's last component
};
VideoLists check_video_lists(const Tree& tree, const TrackList& tracks, std::string_view path,
                             const Bytes& file_type, const MovieFacts& facts);

// The session's picture rate (the f64 at 2 of the name list's run) must be unset (0.0) or the
// video's; ex::Refuse "the session's picture rate is " + repr + " already".
void check_picture_rate(const TrackList& tracks, double frame_rate);

// The placements and the clips they play: each placement with a whole file's start and length
// filled in, the session's clips with those the placements need appended (new_clips), and each
// placement's (position, clip number). ex::Refuse for a placement outside the file.
struct ClipPlan {
  std::vector<VideoPlacement> placements;
  std::vector<VideoClip> clips;
  std::vector<VideoClip> new_clips;
  std::vector<std::pair<std::int64_t, std::uint32_t>> numbered;
};
ClipPlan plan_clips(const VideoLists& lists, const std::vector<VideoPlacement>& placements,
                    const VideoLocation& location, const MovieFacts& facts);

// The video strip of the template set for the track's place among the video tracks (only the
// first plays its picture) and, in a session of no track, the first-track flags.
void rewrite_video_strip(Node& strip, std::uint32_t video_tracks, std::uint32_t track_count);

// The log lines of the video format, the summary and the new clips (empty when none is
// written).
std::string format_line(std::uint32_t video_tracks, bool written, const std::string& written_text,
                        const MovieFacts& facts);
std::string summary_line(std::uint32_t video_tracks, const VideoLocation& location, const MovieFacts& facts,
                         std::uint32_t path_entries, const std::vector<VideoPlacement>& placements);
std::string new_clips_line(std::uint32_t video_tracks, const std::vector<VideoClip>& new_clips,
                           const MovieFacts& facts);

// The outcome of the volume check: the volume list, its count before the call, and the new
// volume record with its place among the volumes (none when the session lists the volume).
struct NewVolume {
  Node* list = nullptr;
  std::uint32_t old_count = 0;
  Node* record = nullptr;
  std::size_t place = 0;
};

// Checks the session's volume list (0x0f3d) and makes the file's volume record when the list
// lacks it; ex::Refuse "0x0f3d: the count is not the number of volumes", and for a new volume
// whose root sorts nowhere among the others.
NewVolume check_volume(Tree& tree, const VideoLocation& location);
// Inserts the new volume record at its place and counts it; the log line.
std::string place_volume(const NewVolume& volume, const VideoLocation& location);
// The path tree of the file: the u32 entry count and the entries (the file's folder, the file,
// the volume, the other folders from the top down); entries gets the count. ex::Crash
// "IndexError: list index out of range" for a file in no folder.
Bytes path_tree(const VideoLocation& location, const Bytes& file_type, std::uint32_t& entries);

}  // namespace korrin::addvideo_detail
