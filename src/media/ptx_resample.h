// Module resample: audio copies converted to the session's rate with libsoxr at very high
// quality, as Pro Tools' own import converts a file, and the note that says so.
//
// A Pro Tools session plays every file at its own rate; REAPER resamples on playback. Where a
// file's rate differs, the copy written into "Audio Files" is converted: `resample` converts a
// decoded signal, `RateConversion` a WAV or AIFF file in its own format from its place (or
// from memory) to a sink a piece at a time, giving the same bytes as the whole signal read,
// resampled and written; `ConvertedSamples` gives such a file's converted samples in order, for
// a caller that writes them its own way. The callers compare the frames of the result with the
// count they planned.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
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

// Where a converted file goes, a piece at a time: its bytes in order, and at the end its
// header again, to be written over its first bytes.
class ConvertedSink {
 public:
  virtual ~ConvertedSink() = default;
  virtual void append(std::string_view bytes) = 0;
  virtual void write_header(std::string_view header) = 0;
};

// One file converted to the target rate in its own format, read through its ranges and
// written a drain at a time: its memory is a chunk of input and a drain of output, whatever the
// file's length. Made, it has made every check that comes before the work: the reader's
// refusals (sr::Bad; also "<name>: a rate of 0 Hz is not converted"), libsoxr's set-up and a
// copy too long for its fields (sr::Bad); internal errors (ex::Crash) pass through.
class RateConversion {
 public:
  RateConversion(AudioBytes& file, std::string_view name, std::uint64_t target);
  ~RateConversion();
  RateConversion(const RateConversion&) = delete;
  RateConversion& operator=(const RateConversion&) = delete;
  std::uint64_t source_rate() const;
  // Converts, handing the bytes to the sink; the frames the file holds. The samples are read
  // in order, a chunk at a time; a range shorter than the reader counted ends it with ex::Crash.
  // The resampler's errors (ex::Crash) and the sink's pass through.
  std::uint64_t run(ConvertedSink& sink);

 private:
  struct Work;
  std::unique_ptr<Work> work_;
};

// A file's samples converted to the target rate as 64-bit floats, the samples `resample` gives
// the whole decoded file, read in order a piece at a time through the file's ranges: its
// memory is a chunk of input and a drain of output, whatever the file's length. A read before
// the frames already given walks the file again from its start. Made, it has made the
// reader's checks (sr::Bad, as RateConversion's); a range shorter than the reader counted ends
// a read with ex::Crash, and so does a read past the frames the conversion gives.
class ConvertedSamples {
 public:
  ConvertedSamples(AudioBytes& file, std::string_view name, std::uint64_t target);
  ~ConvertedSamples();
  ConvertedSamples(const ConvertedSamples&) = delete;
  ConvertedSamples& operator=(const ConvertedSamples&) = delete;
  std::uint64_t channels() const;
  // The frames the whole conversion gives: counted by a conversion of its own when first asked.
  std::uint64_t frames();
  // Frames [first, first + n) into out, n x channels samples.
  void read(std::uint64_t first, std::uint64_t n, double* out);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// The note that a copy was converted; session chooses "session" or "project".
std::string rate_note(std::string_view name, std::uint64_t source_rate, std::uint64_t target_rate,
                      bool session);

}  // namespace korrin
