// Fuzz target for the WAV and AIFF reader: a file read into samples is written back in its own
// form and read again, which must give the same format, rate and (for PCM) the same samples.
// The file read through ranges, each copied out as a file read from its place hands them, must
// give the layout (or the refusal) of the file held in memory. Refusals (sr::Bad) and internal
// errors (ex::Crash) are answers; anything else is a finding.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>

#include "fuzz_support.h"
#include "media/ptx_audiofile.h"
#include "runtime/ptx_compat.h"

namespace {

using namespace korrin;

using korrin::fuzz::check;

// The file's ranges handed out as copies that the next call overwrites.
class CopiedRanges final : public AudioBytes {
 public:
  explicit CopiedRanges(const std::string& bytes) : bytes_(bytes) {}
  std::uint64_t size() override { return bytes_.size(); }
  std::string_view range(std::uint64_t at, std::uint64_t n) override {
    if (at >= bytes_.size())
      last_.clear();
    else
      last_.assign(bytes_, at, static_cast<std::size_t>(std::min<std::uint64_t>(n, bytes_.size() - at)));
    return last_;
  }

 private:
  const std::string& bytes_;
  std::string last_;
};

// The layout's fields, or the refusal's text, as one line.
std::string layout_of(const std::function<AudioLayout()>& read) {
  try {
    const AudioLayout l = read();
    return std::to_string(l.format.is_wav) + " " + std::to_string(l.format.tag) + " " +
           std::to_string(l.format.bits) + " " + std::to_string(l.rate) + " " +
           std::to_string(l.channels) + " " + std::to_string(l.samples) + " " +
           std::to_string(l.data_at);
  } catch (const sr::Bad& e) {
    return "bad " + e.message;
  } catch (const ex::Crash& e) {
    return "crash " + e.message;
  }
}

void ranges_agree(const std::string& bytes) {
  CopiedRanges ranges(bytes);
  check(layout_of([&] { return read_audio_layout(std::string_view(bytes), "fuzz.wav"); }) ==
        layout_of([&] { return read_audio_layout(ranges, "fuzz.wav"); }));
}

void round_trip(const std::string& bytes) {
  AudioFile a = read_audio_file(bytes, "fuzz.wav");
  check(a.buffer.channels >= 1 && a.buffer.channels <= 8);
  check(a.buffer.samples.size() % a.buffer.channels == 0);
  Bytes again = write_audio_file(a.buffer, a.rate, a.format);
  AudioFile b = read_audio_file(again, "again.wav");
  check(b.rate == a.rate && b.buffer.channels == a.buffer.channels);
  check(b.format.is_wav == a.format.is_wav && b.format.tag == a.format.tag &&
        b.format.bits == a.format.bits);
  check(b.buffer.samples.size() == a.buffer.samples.size());
  if (a.format.tag != 3) check(b.buffer.samples == a.buffer.samples);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  ranges_agree(bytes);
  try {
    round_trip(bytes);
  } catch (const sr::Bad&) {
  } catch (const ex::Crash&) {
  }
  return 0;
}
