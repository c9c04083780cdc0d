// Module ptxread, video and media files: the video file names and full paths of the media-file
// blocks (0x103A), the folder of every media file they list, the video clips (0x2628 records
// named after a video playlist), the video playlists (0x1053) with their placements
// (0x1051/0x104F), the video tracks' activity (0x2623 strips naming their track in a 0x2619),
// the video frame rate (0x2519) and the playback quality (0x270A).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "decode/ptx_ptxread_scan.h"

namespace korrin::ptxread {

struct VideoClip {
  std::string name;
  double a = 0;  // offset into the video file, frames
  double c = 0;  // length, frames
  double d = 0;  // carried
};

struct VideoPlacement {
  uint32_t track = 0;  // position of the playlist's name in the list of video playlist names
  uint32_t clip = 0;
  double start_frames = 0;
  int32_t color = -2;  // -2: none
  int32_t locked = 0;
};

// True when the name ends with a video extension (.mp4 .mov .avi .mxf .m4v .mkv .mpg, any case).
bool has_video_extension(const std::string& name);

// Each distinct video file name, appended in file order.
void read_video_file_name(const uint8_t* bytes, uint64_t length, std::vector<std::string>& names);
// File name -> full path ("/" separated) of each video file named with its root and folders.
void read_video_path(const uint8_t* bytes, uint64_t length, std::map<std::string, std::string>& paths);
// Media file name -> the folder text of its entry (first entry wins). The texts are the
// session's own: callers confine them before opening anything.
void read_media_files(const uint8_t* bytes, uint64_t length, std::map<std::string, std::string>& folders);
// The clips named `base`, or `base` followed by "-" and digits, appended.
void read_video_clips(const uint8_t* bytes, uint64_t length, const std::string& base,
                      std::vector<VideoClip>& clips);
// Every video clip of the session, appended in file order (one pass for many playlists).
void read_all_video_clips(const uint8_t* bytes, uint64_t length, std::vector<VideoClip>& clips);
// Whether a clip of that name belongs to the playlist `base` (its name, or it + "-" + digits).
bool is_video_clip_of(const std::string& name, const std::string& base);
// Each video playlist's name (the bytes it holds), and its placements, appended. With `unread`,
// a playlist holding placements whose name does not fit in its block is named there.
void read_video_placements(const uint8_t* bytes, uint64_t length, std::vector<VideoPlacement>& placements,
                           std::vector<std::string>& names, UnreadForm* unread = nullptr);
// Video track name -> 1 active, 0 not. With `unread`, a video strip whose track name does not
// read is named there: when the session places video, its tracks could not be told apart, and
// the run ends with that form's text rather than guess.
void read_video_track_names(const uint8_t* bytes, uint64_t length, std::map<std::string, int32_t>& active,
                            UnreadForm* unread = nullptr);
// The video frame rate as stored, or 0.
double read_video_rate(const uint8_t* bytes, uint64_t length);
// The playback quality byte (1 full, 3 draft), or -1.
int32_t read_video_quality(const uint8_t* bytes, uint64_t length);

}  // namespace korrin::ptxread
