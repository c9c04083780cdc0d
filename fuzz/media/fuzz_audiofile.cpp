// Fuzz target for the WAV and AIFF reader: a file read into samples is written back in its own
// form and read again, which must give the same format, rate and (for PCM) the same samples.
// Refusals (sr::Bad) and internal errors (ex::Crash) are answers; anything else is a finding.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz_support.h"
#include "media/ptx_audiofile.h"
#include "runtime/ptx_compat.h"

namespace {

using namespace korrin;

using korrin::fuzz::check;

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
  try {
    round_trip(bytes);
  } catch (const sr::Bad&) {
  } catch (const ex::Crash&) {
  }
  return 0;
}
