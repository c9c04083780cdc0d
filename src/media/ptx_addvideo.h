// Module addvideo: the session-edit operation that appends a video track, with the video
// file's own blocks: the session's video format (0x270a), the file's path tree (0x103a in the
// file list 0x1006) and its volume (0x0f3c in 0x0f3d). The clip entries, the placement list
// and the file record are made by Tree::video_clip_blocks (ptxtree).
//
// add_video is a kind of the new-track frame (module newtrack). The first video track of a
// session brings the video file in (its path tree, volume, file record, clips and the session's
// video format); a later one of the same file shares the file record and the clips and adds its
// placement list and the clips it needs. One video file a session is taught: another is
// refused. Only the session's first video track plays its picture.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/ptx_compat.h"
#include "media/ptx_mxf.h"

namespace korrin {

class Src;
class Tree;
struct VideoLocation;
struct VideoPlacement;

// What add_video did: IN's track count (the new track's 0-based number), the track's name, the
// template's name, the movie's facts as measured and the log lines in the order written.
struct AddVideoResult {
  std::uint32_t track_count = 0;
  Bytes name;
  std::string template_name;
  MovieFacts facts;
  std::vector<std::string> log;
};

namespace addvideo {

// OUT: IN with one more video track, the last, named `name`, whose placements (not empty) play
// frames of the video file at `path`, read through `src`, named for the session by `location`,
// last written at `modified_ns` (nanoseconds since 1970-01-01 UTC). The result is filled only
// on success. ex::Refuse for a file, session or placement not taught; ex::Crash for internal
// errors; av::MovieUnread when the file cannot be measured. IN is never changed.
Bytes add_video(const Bytes& in, std::string_view name, std::string_view path, Src& src,
                const VideoLocation& location, std::int64_t modified_ns,
                const std::vector<VideoPlacement>& placements, AddVideoResult& result);

}  // namespace addvideo

// Sets the session's video format block (0x270a) from the video's size and rate when they are
// one of the twelve formats known: true with the log text ("1920x1080 at 30000/1001 (format
// 0f, 0f)"), else false with the tree unchanged. ex::Refuse count + " 0x270a" unless the
// session holds one 0x270a beginning with a run, and "0x270a is not the form read (its enums
// at 15 and 31)" for a run of another form; ex::Crash "ValueError: subsection not found" when
// the run lacks its marker. Every check comes before the first write.
bool write_video_format(Tree& tree, const MovieFacts& facts, std::string& log);

// The four bytes a session stores as the file type of a video of the lower-case extension
// (".mp4" "4gpm", ".mov" "VooM", ".m4v" " V4M", ".mxf" "fFXM"); false for another one.
bool video_type_code(std::string_view extension, Bytes& code);

}  // namespace korrin
