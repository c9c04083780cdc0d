// Where REAPER starts an MP3, on frame headers made byte by byte: the MPEG versions and channel
// modes (and so the side information before the tag), the Xing, Info and encoder tags, the
// ID3v2 tag with and without a footer, a tag area past the first MiB, and the refusals.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "media/ptx_mp3start.h"
#include "support/memory_machine.h"

namespace korrin {
namespace {

constexpr std::uint32_t kMpeg1 = 3, kMpeg2 = 2, kMpeg25 = 0, kReserved = 1;
constexpr std::uint32_t kStereo = 0, kMono = 3;
constexpr std::uint32_t kLayer3 = 1, kLayer2 = 2;

std::string header(std::uint32_t version, std::uint32_t mode, std::uint32_t layer = kLayer3,
                   std::uint32_t rate = 0) {
  return {'\xff', static_cast<char>(0xE0 | (version << 3) | (layer << 1) | 1),
          static_cast<char>((9 << 4) | (rate << 2)), static_cast<char>(mode << 6)};
}

// A first frame: its header, the side information, then a Xing or Info tag with an encoder
// tag at +120 and its 12-bit delay at +141 (cut after `keep` bytes of the tag when given).
std::string frame(std::uint32_t version, std::uint32_t mode, const char* tag, const char* encoder,
                  std::uint32_t delay, std::size_t keep = std::string::npos) {
  std::size_t side = version == kMpeg1 ? (mode == kMono ? 17 : 32) : (mode == kMono ? 9 : 17);
  std::string t = tag;
  t.resize(120, '\0');
  t += encoder;
  t.resize(141, '\0');
  t += static_cast<char>(delay >> 4);
  t += static_cast<char>((delay & 0xf) << 4);
  t.resize(400, '\0');
  return header(version, mode) + std::string(side, '\0') + t.substr(0, keep);
}

std::string id3(std::uint32_t size, bool footer) {
  return std::string("ID3\x04\x00", 5) + static_cast<char>(footer ? 0x10 : 0) +
         static_cast<char>((size >> 21) & 0x7f) + static_cast<char>((size >> 14) & 0x7f) +
         static_cast<char>((size >> 7) & 0x7f) + static_cast<char>(size & 0x7f);
}

std::string measure(const std::string& bytes) {
  testing::MemorySrc src(bytes);
  try {
    return std::to_string(mp3_start_frames(src));
  } catch (const dc::Bad& e) {
    return e.message;
  }
}

constexpr const char* kBad = "an MP3 that is not layer III (REAPER's start of it was not measured)";

TEST(mp3start, frames_of_silence_ahead) {
  const struct {
    const char* name;
    std::string bytes;
    const char* expected;
  } cases[] = {
      {"MPEG-1 stereo, Info and LAME 576", frame(kMpeg1, kStereo, "Info", "LAME", 576), "3409"},
      {"MPEG-1 stereo, Info and Lavf 1105", frame(kMpeg1, kStereo, "Info", "Lavf", 1105), "3938"},
      {"MPEG-1 mono, Xing and Lavc 1105", frame(kMpeg1, kMono, "Xing", "Lavc", 1105), "3938"},
      {"MPEG-1, Xing and L3.9 0", frame(kMpeg1, kStereo, "Xing", "L3.9", 0), "2833"},
      {"MPEG-1, Xing and an unknown encoder", frame(kMpeg1, kStereo, "Xing", "Fhg!", 576), "2833"},
      {"MPEG-1, Xing, too short for the encoder tag",
       frame(kMpeg1, kStereo, "Xing", "LAME", 1105, 143), "2833"},
      {"MPEG-1, Xing, just long enough", frame(kMpeg1, kStereo, "Xing", "LAME", 1105, 144), "3938"},
      {"MPEG-1 without a tag", frame(kMpeg1, kStereo, "none", "LAME", 576), "1152"},
      {"MPEG-1, the tag after the stereo side information sought after the mono one",
       header(kMpeg1, kStereo) + std::string(17, '\0') + "Info" + std::string(200, '\0'), "1152"},
      {"MPEG-2 stereo without a tag", frame(kMpeg2, kStereo, "none", "", 0), "576"},
      {"MPEG-2 stereo, Info and LAME 576", frame(kMpeg2, kStereo, "Info", "LAME", 576), "2257"},
      {"MPEG-2.5 mono, Info and LAME 576", frame(kMpeg25, kMono, "Info", "LAME", 576), "2257"},
      {"junk before the first header", "junk\xff\x12" + frame(kMpeg1, kStereo, "Info", "LAME", 576),
       "3409"},
      {"empty", "", kBad},
      {"no frame header", std::string(5000, 'x'), kBad},
      {"a header cut short", "\xff\xfb\x90", kBad},
      {"Layer II first, Layer III after",
       header(kMpeg1, kStereo, kLayer2) + frame(kMpeg1, kStereo, "Info", "LAME", 576), kBad},
      {"a reserved version", header(kReserved, kStereo) + std::string(100, '\0'), kBad},
      {"a reserved rate", header(kMpeg1, kStereo, kLayer3, 3) + std::string(100, '\0'), kBad},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(measure(c.bytes), c.expected);
  }
}

TEST(mp3start, the_search_starts_after_the_id3_tag) {
  // A 4096-byte tag with a footer: the search starts at 10 + 4096 + 10 = 4116, past a header
  // of Layer II in the footer's place.
  std::string tagged = id3(4096, true) + std::string(4096, '\0') +
                       header(kMpeg1, kStereo, kLayer2) + std::string(6, '\0') +
                       frame(kMpeg2, kStereo, "none", "", 0);
  ASSERT_EQ(tagged.find('\xff', 10), 4106u);
  EXPECT_EQ(measure(tagged), "576");
  // Without the footer flag the search starts at 4106 and meets Layer II.
  tagged[5] = 0;
  EXPECT_EQ(measure(tagged), kBad);
  // A tag area of 3 MiB (pictures, say): the frame after it is still found.
  const std::uint32_t big = 3u << 20;
  EXPECT_EQ(measure(id3(big, false) + std::string(big, '\0') +
                    frame(kMpeg1, kStereo, "Info", "LAME", 576)),
            "3409");
  // A tag that claims more than the file holds leaves nothing to search.
  EXPECT_EQ(measure(id3(big, false) + frame(kMpeg1, kStereo, "Info", "LAME", 576)), kBad);
}

}  // namespace
}  // namespace korrin
