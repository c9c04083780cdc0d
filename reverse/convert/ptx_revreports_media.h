// Module revreports (media): where the session's audio files are looked for and what the
// companion application is told about them. `audio_folders` finds a file in the audio folder or
// in a sibling folder of the session (counting those), `media_frames` measures a WAV, RF64 or
// AIFF file's length in sample frames, and `media_list` prints the machine-readable media list
// of --media-list.
#pragma once

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "base/ptx_revcounts.h"
#include "decode/ptx_sessionsource.h"

namespace korrin::revutil {
// 1 when the file opens for reading in binary mode, else 0.
int file_exists(const std::string& path);
// The length in seconds of a WAV file ("RIFF", a size, "WAVE", then its chunks): the "data"
// chunk's size over the frame size of the "fmt " chunk before it and its rate; 0 when the file
// is no such file, cannot be read, or its rate, channels or bits (below 8) give no length.
double wav_seconds(const std::string& path);
}  // namespace korrin::revutil

namespace korrin::revreports {

// What the lookup needs: the audio folder and session folder (without trailing separators; the
// session folder may be empty), the folders the session records per file name, the per-run
// cache of found paths, and the counters it adds to.
struct MediaLookup {
  std::string audio_dir;
  std::string session_dir;
  const std::map<std::string, std::string>* recorded = nullptr;
  std::map<std::string, std::string>* cache = nullptr;
  RevCounts* counts = nullptr;
  RevNotes* notes = nullptr;
};

// The path of the named audio file: the audio folder's when the file opens there; else the first
// that opens of the session folder's recorded folder for it, "Rendered Files", "Bounced Files"
// and "Audio Files" (counted as a sibling-folder file, per folder); else the audio folder's
// path. A name that is not one plain file name is looked for nowhere (it would name a file
// outside those folders) and gets the audio folder's path; a recorded folder that is not one
// plain name is passed over.
std::string audio_folders(const MediaLookup& lookup, const std::string& name);
// Whether the named audio file is on disk where `audio_folders` places it. A name that is not
// one plain file name is never looked for and answers false: it counts among the missing.
bool audio_file_found(const MediaLookup& lookup, const std::string& name);

// The length in seconds of the open WAV file, as `revutil::wav_seconds` measures it.
double wav_seconds_of(std::FILE* file);

// The length in sample frames of the open WAV (RIFF or RF64) or AIFF/AIFC file; -1 when it is
// neither or any read or seek fails.
int64_t media_frames(std::FILE* file);
// The same for a path (opened in binary mode); -1 when it does not open.
int64_t media_frames_at(const std::string& path);

// Prints the media list of the session's audio files to `out` ("MEDIA\t..." per named file,
// then "MEDIA-LENGTHS\t%d\t%d") and flushes it.
void media_list(const std::vector<SessionSource::AudioFile>& files, const MediaLookup& lookup,
                std::FILE* out);

}  // namespace korrin::revreports
