// Module mp3start: the first frame of an MP3 and its encoder tag.
//
// Only the first frame header after the ID3v2 tag is judged: a file whose first header is not
// Layer III is refused even when Layer III frames follow. The tag area can hold pictures of
// several MiB, so the frame search reads from the tag's end, not from a fixed head of the file.
#include "media/ptx_mp3start.h"

#include <cstring>

#include "platform/machine.h"

namespace korrin {

namespace {
constexpr const char* kNotLayer3 =
    "an MP3 that is not layer III (REAPER's start of it was not measured)";

constexpr std::uint64_t kWindow = std::uint64_t{1} << 20;  // 1 MiB
constexpr std::uint64_t kId3Header = 10;
constexpr std::uint64_t kId3Footer = 10;
constexpr std::uint8_t kFooterFlag = 0x10;
constexpr std::uint64_t kEncoderAt = 120;  // "LAME" and the like, from the Xing tag
constexpr std::uint64_t kDelayAt = 141;    // 12 bits of encoder delay
constexpr std::uint64_t kTagBytes = 144;
constexpr std::uint64_t kDecoderDelay = 529;
constexpr std::uint32_t kLayer3 = 1;  // layer bits 01
constexpr std::uint32_t kVersionReserved = 1;
constexpr std::uint32_t kMpeg1 = 3;
constexpr std::uint32_t kRateReserved = 3;
constexpr std::uint32_t kMono = 3;

std::uint8_t at(const std::string& bytes, std::uint64_t i) {
  return static_cast<std::uint8_t>(bytes[i]);
}

bool is(const std::string& bytes, std::uint64_t i, const char* id) {
  return bytes.size() >= i + 4 && std::memcmp(bytes.data() + i, id, 4) == 0;
}

[[noreturn]] void not_layer3() { throw dc::Bad{kNotLayer3}; }
}  // namespace

std::uint64_t mp3_start_frames(Src& source) {
  std::string w = source.read(0, kWindow);
  if (w.empty()) not_layer3();
  std::uint64_t start = 0;
  if (w.size() >= kId3Header && w.compare(0, 3, "ID3") == 0) {
    start = kId3Header + ((std::uint64_t{at(w, 6)} << 21) | (std::uint64_t{at(w, 7)} << 14) |
                          (std::uint64_t{at(w, 8)} << 7) | at(w, 9));
    if (at(w, 5) & kFooterFlag) start += kId3Footer;
    // From the tag's end on, a MiB of the file, as much as the head gives when the tag is short.
    w = source.read(start, kWindow);
  }
  std::uint64_t p = 0;
  while (p + 4 <= w.size() && !(at(w, p) == 0xFF && (at(w, p + 1) & 0xE0) == 0xE0)) ++p;
  if (p + 4 > w.size()) not_layer3();
  const std::uint32_t h = (std::uint32_t{at(w, p)} << 24) | (std::uint32_t{at(w, p + 1)} << 16) |
                          (std::uint32_t{at(w, p + 2)} << 8) | at(w, p + 3);
  const std::uint32_t version = (h >> 19) & 3;
  if (((h >> 17) & 3) != kLayer3 || version == kVersionReserved || ((h >> 10) & 3) == kRateReserved)
    not_layer3();
  const bool mpeg1 = version == kMpeg1;
  const bool mono = ((h >> 6) & 3) == kMono;
  const std::uint64_t frame = mpeg1 ? 1152 : 576;
  const std::uint64_t side = mpeg1 ? (mono ? 17 : 32) : (mono ? 9 : 17);
  const std::uint64_t x = p + 4 + side;
  if (!is(w, x, "Xing") && !is(w, x, "Info")) return frame;
  std::uint64_t delay = 0;
  if (w.size() >= x + kTagBytes &&
      (is(w, x + kEncoderAt, "LAME") || is(w, x + kEncoderAt, "Lavc") ||
       is(w, x + kEncoderAt, "Lavf") || is(w, x + kEncoderAt, "L3.9")))
    delay = (std::uint64_t{at(w, x + kDelayAt)} << 4) | (at(w, x + kDelayAt + 1) >> 4);
  return 2 * frame + kDecoderDelay + delay;
}

}  // namespace korrin
