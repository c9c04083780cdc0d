// Module revconv (legs): the interleaved copies of a multichannel track whose legs play files of
// their own. Pro Tools keeps such a track's channels as one mono file per leg ("Slaps.L.wav",
// "Slaps.C.wav", ...); REAPER plays a track's channels from one file. Each set of leg files
// that a folded track's clip plays becomes one WAV of as many channels, the legs' samples
// interleaved in the track's channel order, written beside the project.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace korrin::revconv {

// The facts of a WAV file's head that the copy keeps: its sample format, its rate, and where
// its samples lie.
struct LegWav {
  std::uint16_t format = 0;        // 1 integer PCM, 3 floating point (an extensible file's kind)
  std::uint16_t channels = 0;
  std::uint32_t rate = 0;
  std::uint16_t bits = 0;
  std::uint16_t block_align = 0;   // bytes per frame
  std::uint64_t data_offset = 0;   // the first sample byte
  std::uint64_t data_bytes = 0;
};

// Reads the head of a WAV file (RIFF or RF64 is not read: only RIFF); false with the reason when
// it is no WAV file of integer or floating-point samples this reads.
bool read_leg_wav(const std::string& path, LegWav& wav, std::string& why);

// Whether the files can be one interleaved copy: each a mono WAV, all of one format, rate,
// sample size and length. False with the reason naming the first file that is not.
bool legs_interleave(const std::vector<std::string>& paths, std::string& why);

// Writes the copy at the path: a new file beside it, named only once whole (never through a
// link, never over a file that holds the name: the caller chooses a free one). False with the
// reason when a file cannot be read or the copy cannot be written whole; nothing is left then.
bool write_interleaved(const std::vector<std::string>& paths, const std::string& target,
                       std::string& why);

// The copy's file name for legs whose first file is named so: the name without its extension
// and the leg's suffix, and ".wav" ("Slaps.aifc.L.wav" gives "Slaps.aifc.wav"); empty when that
// leaves no plain file name.
std::string interleaved_name(const std::string& first_leg_file);

// Writes the interleaved copies the tracks stage asked for into the folder of the project at
// `project_path` (nothing in check mode): one file per distinct set of leg files, under a name
// no entry holds there, every clip of that set then playing it. False with the console's
// message when one cannot be written; the copies made before are removed then.
bool write_leg_copies(const std::string& project_path);
// Removes the copies this run wrote (the project was not written).
void remove_leg_copies();

}  // namespace korrin::revconv
