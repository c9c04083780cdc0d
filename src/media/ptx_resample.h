// Module resample: audio copies converted to the session's rate with libsoxr at very high
// quality, as Pro Tools' own import converts a file, and the note that says so.
//
// A Pro Tools session plays every file at its own rate; REAPER resamples on playback. Where a
// file's rate differs, the copy written into "Audio Files" is converted: `resample` converts a
// decoded signal, `convert_rate` a whole WAV or AIFF file in its own format. The callers
// compare the frames of the result with the count they planned.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "media/ptx_audiofile.h"

namespace korrin {

// The signal at the output rate, same channels. libsoxr is fed in chunks of about one second
// of input and flushed once; its failures throw ex::Crash "RuntimeError: " + its error text.
AudioBuffer resample(const AudioBuffer& buffer, double input_rate, double output_rate);

// The input frames of each feeding call: input rate x 48000 / output rate, at least 1000.
std::size_t resample_chunk_frames(double input_rate, double output_rate);
// The output room prepared once: frames x output rate / input rate + 1, truncated. ex::Crash
// "RuntimeError: no room holds a conversion from ..." when no buffer could be that large.
std::size_t resample_room_frames(std::uint64_t frames, double input_rate, double output_rate);

struct ConvertedFile {
  Bytes bytes;                    // the converted file, in the source's format
  std::uint64_t frames = 0;       // frames it holds
  std::uint64_t source_rate = 0;  // the rate the source was at
};

// The whole file converted to the target rate in its own format: the same bytes as reading it,
// `resample` and writing it, made a piece at a time so that no whole 64-bit signal is held.
// The reader's refusals (sr::Bad; also "<name>: a rate of 0 Hz is not converted") and internal
// errors (ex::Crash) pass through, as do the resampler's.
ConvertedFile convert_rate(std::string_view bytes, std::string_view name, std::uint64_t target);

// The note that a copy was converted; session chooses "session" or "project".
std::string rate_note(std::string_view name, std::uint64_t source_rate, std::uint64_t target_rate,
                      bool session);

}  // namespace korrin
