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
#include <optional>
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
constexpr const char* kPastConverted =
    "RuntimeError: a read past the frames the conversion gives";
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

namespace {

// The walk every conversion of a file makes: its packed samples decoded a chunk at a time, in
// the chunks `resample` feeds, and libsoxr drained after each into a drain's room, never past
// the room of the whole conversion. Made, it has made the reader's checks (sr::Bad).
struct ChunkWalk {
  ChunkWalk(AudioBytes& source, std::string_view name, std::uint64_t target)
      : file(source),
        layout(read_audio_layout(file, name)),
        channels(checked_rate(layout, name).channels),
        frames(layout.samples / channels),
        width(packed_width(layout.format)),
        in_rate(static_cast<double>(layout.rate)),
        out_rate(static_cast<double>(target)),
        soxr(in_rate, out_rate, channels),
        room(resample_room_frames(frames, in_rate, out_rate)),
        chunk(resample_chunk_frames(in_rate, out_rate)),
        in(static_cast<std::size_t>(std::min<std::uint64_t>(chunk, frames)) * channels),
        out(kDrainFrames * channels) {}

  static const AudioLayout& checked_rate(const AudioLayout& layout, std::string_view name) {
    if (layout.rate == 0) throw sr::Bad{std::string(name) + kZeroRate};
    return layout;
  }

  // Feeds the next chunk, or the flush after the last, handing each drain to
  // take(samples, frames); false once the flush is done.
  template <typename Take>
  bool step(Take&& take) {
    if (flushed) return false;
    if (at < frames) {
      const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(chunk, frames - at));
      const std::uint64_t bytes = n * channels * width;
      const std::string_view packed = file.range(layout.data_at + at * channels * width, bytes);
      // The reader's count of samples lies inside the file (a source read from its place
      // reports a file cut short while it is read itself); never are bytes that are not there
      // fed to libsoxr.
      if (packed.size() != bytes) compat::crash(kShortRead);
      decode_packed(layout.format, packed.data(), n * channels, in.data());
      drain(in.data(), n, false, take);
      at += n;
      return true;
    }
    drain(nullptr, 0, true, take);
    flushed = true;
    return true;
  }

  // Takes what libsoxr has ready, a drain's room at a time.
  template <typename Take>
  void drain(const double* input, std::size_t n, bool flush, Take& take) {
    bool first = true;
    for (;;) {
      const std::size_t free = std::min(kDrainFrames, room - produced);
      const std::size_t done = first || flush ? soxr.process(input, n, out.data(), free, flush)
                                              : soxr.process(input, 0, out.data(), free, false);
      first = false;
      take(static_cast<const double*>(out.data()), done);
      produced += done;
      if (done < free || produced == room) break;
    }
  }

  AudioBytes& file;
  const AudioLayout layout;
  const std::uint64_t channels;
  const std::uint64_t frames;
  const std::uint64_t width;
  const double in_rate, out_rate;
  Resampler soxr;
  const std::size_t room;
  const std::size_t chunk;
  std::vector<double> in, out;
  std::uint64_t at = 0;       // input frames fed
  std::size_t produced = 0;   // output frames taken
  bool flushed = false;
};

}  // namespace

// One conversion's working state: the walk and the writer of the file's own format.
struct RateConversion::Work {
  Work(AudioBytes& source, std::string_view name, std::uint64_t target)
      : walk(source, name, target), writer(walk.layout.format, walk.channels, target) {
    // A copy too long for its fields is refused before the work, not after an hour of it.
    AudioWriter::check_fits(walk.layout.format, walk.channels, target,
                            static_cast<std::uint64_t>(walk.room - 1) * walk.channels);
  }
  ChunkWalk walk;
  AudioWriter writer;
};

RateConversion::RateConversion(AudioBytes& file, std::string_view name, std::uint64_t target)
    : work_(std::make_unique<Work>(file, name, target)) {}

RateConversion::~RateConversion() = default;

std::uint64_t RateConversion::source_rate() const { return work_->walk.layout.rate; }

std::uint64_t RateConversion::run(ConvertedSink& sink) {
  Work& w = *work_;
  const std::uint64_t channels = w.walk.channels;
  // Each chunk's drains are written and handed on before the next chunk is read.
  while (w.walk.step([&](const double* samples, std::size_t frames) {
    w.writer.append(samples, frames * channels);
  }))
    sink.append(w.writer.take());
  const Bytes header = w.writer.end_pieces();
  sink.append(w.writer.take());
  sink.write_header(header);
  return w.walk.produced;
}

// The converted frames not yet read (from frame base on, the first at head), and the walk that
// gives the next; a read before base walks again from the start.
struct ConvertedSamples::State {
  State(AudioBytes& source, std::string_view name, std::uint64_t target)
      : file(source), name(name), target(target),
        walk(std::make_unique<ChunkWalk>(source, name, target)) {}
  AudioBytes& file;
  const std::string name;
  const std::uint64_t target;
  std::unique_ptr<ChunkWalk> walk;
  std::vector<double> pending;
  std::size_t head = 0;
  std::uint64_t base = 0;
  std::optional<std::uint64_t> counted;  // the frames of the whole conversion, once counted
};

ConvertedSamples::ConvertedSamples(AudioBytes& file, std::string_view name, std::uint64_t target)
    : state_(std::make_unique<State>(file, name, target)) {}

ConvertedSamples::~ConvertedSamples() = default;

std::uint64_t ConvertedSamples::channels() const { return state_->walk->channels; }

std::uint64_t ConvertedSamples::frames() {
  State& s = *state_;
  if (!s.counted) {
    ChunkWalk count(s.file, s.name, s.target);
    while (count.step([](const double*, std::size_t) {})) {
    }
    s.counted = count.produced;
  }
  return *s.counted;
}

void ConvertedSamples::read(std::uint64_t first, std::uint64_t n, double* out) {
  State& s = *state_;
  const std::uint64_t k = s.walk->channels;
  if (first < s.base) {
    s.walk = std::make_unique<ChunkWalk>(s.file, s.name, s.target);
    s.pending.clear();
    s.head = 0;
    s.base = 0;
  }
  const auto keep = [&](const double* samples, std::size_t frames) {
    s.pending.insert(s.pending.end(), samples, samples + frames * k);
  };
  while (n > 0) {
    const std::uint64_t ready = (s.pending.size() - s.head) / k;
    if (first >= s.base + ready) {
      // Every frame held lies before the one asked for: let them go and walk on.
      s.base += ready;
      s.pending.clear();
      s.head = 0;
      if (!s.walk->step(keep)) compat::crash(kPastConverted);
      continue;
    }
    s.head += static_cast<std::size_t>((first - s.base) * k);
    s.base = first;
    const std::uint64_t count = std::min<std::uint64_t>(n, (s.pending.size() - s.head) / k);
    std::copy(s.pending.begin() + static_cast<std::ptrdiff_t>(s.head),
              s.pending.begin() + static_cast<std::ptrdiff_t>(s.head + count * k), out);
    out += count * k;
    s.head += static_cast<std::size_t>(count * k);
    s.base += count;
    first += count;
    n -= count;
  }
  if (s.head == s.pending.size()) {
    s.pending.clear();
    s.head = 0;
  }
}

std::string rate_note(std::string_view name, std::uint64_t source_rate, std::uint64_t target_rate,
                      bool session) {
  return compat::format(kNote, name, compat::str_u64(source_rate), session ? kSession : kProject,
                        compat::str_u64(target_rate)) +
         compat::str_u64(target_rate) + kNoteTail;
}

}  // namespace korrin
