// Module resample: libsoxr's very-high-quality recipe over 64-bit floats, mono through the
// split layout and wider signals interleaved.
//
// Every call of soxr_process is checked: an error while feeding would otherwise leave a copy
// silently short. A file's conversion walks its packed samples in the same chunks as
// `resample` and drains libsoxr after each, which gives the same samples as the whole-buffer
// conversion (libsoxr's output does not depend on how the output room is handed out); each
// drain's bytes go to the sink at once, so only one chunk of input and one drain of output are
// held, whatever the file's length.
#include "media/ptx_resample.h"

#include <soxr.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace korrin {

namespace {
constexpr const char* kRuntime = "RuntimeError: ";
constexpr const char* kZeroRate = ": a rate of 0 Hz is not converted";
constexpr const char* kRoom = "no room holds a conversion from %s Hz to %s Hz";
constexpr const char* kNote =
    "%s is at %s Hz and the %s at %s Hz: its copy for the session is CONVERTED to ";
constexpr const char* kSession = "session";
constexpr const char* kProject = "project";
constexpr const char* kNoteTail =
    " Hz (libsoxr, very high quality), as Pro Tools' own import converts a file; with "
    "--reference it is the one file written into the session's Audio Files";

constexpr unsigned long kVeryHigh = SOXR_VHQ;  // recipe 6
constexpr double kChunkRate = 48000.0;         // one second of input at a 48 kHz output
constexpr std::size_t kLeastChunk = 1000;
constexpr std::size_t kDrainFrames = 65536;  // output frames taken per call when streaming
constexpr const char* kShortRead =
    "RuntimeError: the file's samples ended before the count its header gives";
// A room no signal held in memory could need; asked for, it would only fail to allocate.
constexpr double kMostRoom = 9007199254740992.0;  // 2^53

[[noreturn]] void runtime_error(soxr_error_t error) {
  compat::crash(std::string(kRuntime) + error);
}

// One libsoxr resampler, deleted on every way out.
class Resampler {
 public:
  Resampler(double input_rate, double output_rate, std::uint64_t channels) : mono_(channels == 1) {
    soxr_datatype_t type = mono_ ? SOXR_FLOAT64_S : SOXR_FLOAT64_I;
    soxr_io_spec_t io = soxr_io_spec(type, type);
    soxr_quality_spec_t quality = soxr_quality_spec(kVeryHigh, 0);
    soxr_error_t error = nullptr;
    soxr_ = soxr_create(input_rate, output_rate, static_cast<unsigned>(channels), &error, &io,
                        &quality, nullptr);
    if (error) {
      if (soxr_) soxr_delete(soxr_);
      runtime_error(error);
    }
  }
  ~Resampler() { soxr_delete(soxr_); }
  Resampler(const Resampler&) = delete;
  Resampler& operator=(const Resampler&) = delete;

  // One call: the input frames (none to flush) into the room given; the frames produced.
  std::size_t process(const double* in, std::size_t frames, double* out, std::size_t room,
                      bool flush) {
    const double* in_channels[1] = {in};
    double* out_channels[1] = {out};
    soxr_in_t input = flush ? nullptr : mono_ ? static_cast<soxr_in_t>(in_channels) : in;
    soxr_out_t output = mono_ ? static_cast<soxr_out_t>(out_channels) : out;
    std::size_t done = 0;
    soxr_error_t error =
        soxr_process(soxr_, input, flush ? 0 : frames, nullptr, output, room, &done);
    if (error) runtime_error(error);
    return done;
  }

 private:
  soxr_t soxr_ = nullptr;
  bool mono_;
};

}  // namespace

std::size_t resample_chunk_frames(double input_rate, double output_rate) {
  double chunk = input_rate * kChunkRate / output_rate;
  if (!(chunk >= static_cast<double>(kLeastChunk))) return kLeastChunk;
  return chunk >= kMostRoom ? static_cast<std::size_t>(kMostRoom) : static_cast<std::size_t>(chunk);
}

std::size_t resample_room_frames(std::uint64_t frames, double input_rate, double output_rate) {
  double room = static_cast<double>(frames) * output_rate / input_rate + 1;
  if (!(room >= 0 && room < kMostRoom))
    compat::crash(std::string(kRuntime) + compat::format(kRoom, compat::repr_float(input_rate),
                                                         compat::repr_float(output_rate)));
  return static_cast<std::size_t>(room);
}

AudioBuffer resample(const AudioBuffer& buffer, double input_rate, double output_rate) {
  const std::uint64_t channels = buffer.channels;
  const std::uint64_t frames = buffer.frames();
  Resampler soxr(input_rate, output_rate, channels);
  const std::size_t room = resample_room_frames(frames, input_rate, output_rate);
  AudioBuffer out;
  out.channels = channels;
  out.samples.assign(room * channels, 0.0);
  const std::size_t chunk = resample_chunk_frames(input_rate, output_rate);
  std::size_t produced = 0;
  for (std::uint64_t at = 0; at < frames;) {
    std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(chunk, frames - at));
    produced += soxr.process(buffer.samples.data() + at * channels, n,
                             out.samples.data() + produced * channels, room - produced, false);
    at += n;
  }
  produced +=
      soxr.process(nullptr, 0, out.samples.data() + produced * channels, room - produced, true);
  out.samples.resize(produced * channels);
  return out;
}

// One conversion's working state: the source's layout, libsoxr, the writer and the buffers of
// one chunk of input and one drain of output.
struct RateConversion::Work {
  Work(AudioBytes& source, std::string_view name, std::uint64_t target)
      : file(source),
        layout(read_audio_layout(file, name)),
        channels(checked_rate(layout, name).channels),
        frames(layout.samples / channels),
        in_rate(static_cast<double>(layout.rate)),
        out_rate(static_cast<double>(target)),
        soxr(in_rate, out_rate, channels),
        room(resample_room_frames(frames, in_rate, out_rate)),
        chunk(resample_chunk_frames(in_rate, out_rate)),
        writer(layout.format, channels, target) {
    // A copy too long for its fields is refused before the work, not after an hour of it.
    AudioWriter::check_fits(layout.format, channels, target,
                            static_cast<std::uint64_t>(room - 1) * channels);
  }

  static const AudioLayout& checked_rate(const AudioLayout& layout, std::string_view name) {
    if (layout.rate == 0) throw sr::Bad{std::string(name) + kZeroRate};
    return layout;
  }

  AudioBytes& file;
  const AudioLayout layout;
  const std::uint64_t channels;
  const std::uint64_t frames;
  const double in_rate, out_rate;
  Resampler soxr;
  const std::size_t room;
  const std::size_t chunk;
  AudioWriter writer;
};

RateConversion::RateConversion(AudioBytes& file, std::string_view name, std::uint64_t target)
    : work_(std::make_unique<Work>(file, name, target)) {}

RateConversion::~RateConversion() = default;

std::uint64_t RateConversion::source_rate() const { return work_->layout.rate; }

std::uint64_t RateConversion::run(ConvertedSink& sink) {
  Work& w = *work_;
  const std::uint64_t channels = w.channels;
  const std::uint64_t width = packed_width(w.layout.format);
  std::vector<double> in(static_cast<std::size_t>(std::min<std::uint64_t>(w.chunk, w.frames)) *
                         channels);
  std::vector<double> out(kDrainFrames * channels);
  std::size_t produced = 0;
  // Takes what libsoxr has ready, a room's worth at a time, never past the whole room, and
  // hands the bytes made of it on.
  auto drain = [&](const double* input, std::size_t n, bool flush) {
    bool first = true;
    for (;;) {
      std::size_t free = std::min(kDrainFrames, w.room - produced);
      std::size_t done = first || flush ? w.soxr.process(input, n, out.data(), free, flush)
                                        : w.soxr.process(input, 0, out.data(), free, false);
      first = false;
      w.writer.append(out.data(), done * channels);
      produced += done;
      if (done < free || produced == w.room) break;
    }
    sink.append(w.writer.take());
  };
  for (std::uint64_t at = 0; at < w.frames;) {
    std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(w.chunk, w.frames - at));
    const std::uint64_t bytes = n * channels * width;
    std::string_view packed = w.file.range(w.layout.data_at + at * channels * width, bytes);
    // The reader's count of samples lies inside the file (a source read from its place
    // reports a file cut short while it is read itself); never are bytes that are not there
    // fed to libsoxr.
    if (packed.size() != bytes) compat::crash(kShortRead);
    decode_packed(w.layout.format, packed.data(), n * channels, in.data());
    drain(in.data(), n, false);
    at += n;
  }
  drain(nullptr, 0, true);
  const Bytes header = w.writer.end_pieces();
  sink.append(w.writer.take());
  sink.write_header(header);
  return produced;
}

std::string rate_note(std::string_view name, std::uint64_t source_rate, std::uint64_t target_rate,
                      bool session) {
  return compat::format(kNote, name, compat::str_u64(source_rate), session ? kSession : kProject,
                        compat::str_u64(target_rate)) +
         compat::str_u64(target_rate) + kNoteTail;
}

}  // namespace korrin
