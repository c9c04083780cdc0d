// Fuzz target: the media list's length reader and the WAV seconds reader over any file bytes
// (WAV, RF64, AIFF or anything else): they answer a frame count or -1 and a length of 0 or more
// seconds, never read past the bytes, and never hang on sizes that point far beyond them.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

#include "convert/ptx_revreports_media.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  bytes.push_back('\0');  // fmemopen wants at least one byte; the reader sees the input's own
  std::FILE* f = fmemopen(bytes.data(), size == 0 ? 1 : size, "rb");
  if (f == nullptr) return 0;
  if (size == 0) std::fseek(f, 1, SEEK_SET);
  const int64_t frames = korrin::revreports::media_frames(f);
  std::rewind(f);
  if (size == 0) std::fseek(f, 1, SEEK_SET);
  const double seconds = korrin::revreports::wav_seconds_of(f);
  std::fclose(f);
  korrin::fuzz::check(std::isfinite(seconds) && seconds >= 0);
  if (seconds > 0) korrin::fuzz::check(size >= 44);  // the head, a "fmt " chunk and a "data" head
  korrin::fuzz::check(frames >= -1);
  // A frame count needs a header of 12 bytes and a chunk head after it.
  if (frames >= 0) korrin::fuzz::check(size >= 20);
  return 0;
}
