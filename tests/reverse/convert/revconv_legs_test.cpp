// The interleaved copies of split multichannel legs: the samples of each leg file in its
// channel of the copy, frame by frame, in the legs' order; the copy's name beside the project,
// never over a file there; legs that cannot be one copy refused with the file named.
#include "convert/ptx_revconv_legs.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "convert/ptx_revconv.h"
#include "convert/ptx_revconv_state.h"
#include "rev_run.h"
#include "support/support.h"

namespace korrin {
namespace {

namespace fs = std::filesystem;

// Joins four bytes, lowest first, into one number: 44 AC 00 00 gives 44100. Each goes through
// unsigned char first, since where char is signed a byte of 0x80 or more would otherwise
// sign-extend and fill the higher bits. The caller must see to it that at + 3 lies inside the
// string.
std::uint32_t u32_at(const std::string& b, std::size_t at) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(b[at])) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 1])) << 8 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 2])) << 16 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 3])) << 24;
}

// A WAV file's channel count and its sample bytes, found by walking its chunks.
struct Samples {
  // Stays 0 when no "fmt " chunk turns up, so the channel checks in the tests fail instead of
  // passing on a broken file.
  unsigned channels = 0;
  unsigned bytes_per_sample = 0;
  std::string data;
};
Samples samples_of(const fs::path& path) {
  const std::string b = testing::read_file(path);
  Samples s;
  // The first 12 bytes are the RIFF tag, the file size and the WAVE tag; chunks follow, each with
  // an 8-byte header of name and size.
  for (std::size_t at = 12; at + 8 <= b.size();) {
    const std::uint32_t size = u32_at(b, at + 4);
    if (b.compare(at, 4, "fmt ") == 0) {
      // Only the low byte of the 16-bit channel count is read, enough for counts up to 255.
      s.channels = static_cast<unsigned char>(b[at + 10]);
      // Bits rounded up to whole bytes: 16 gives 23 / 8 = 2, 24 gives 31 / 8 = 3.
      s.bytes_per_sample = (static_cast<unsigned char>(b[at + 22]) + 7u) / 8u;
    }
    if (b.compare(at, 4, "data") == 0) s.data = b.substr(at + 8, size);
    // A chunk of odd size is followed by a pad byte that its size leaves out; without the last
    // term the next header would be read one byte early.
    at += 8 + size + (size & 1);
  }
  return s;
}

class RevLegs : public revtest::RevTest {
 protected:
  // The conversion state outlives a single test, and the last test reads its own track back as
  // tracks[0], so each test has to start from an empty state.
  void SetUp() override {
    RevTest::SetUp();
    revconv::reset_state();
  }
  // Makes a sine file with sox in the test's folder. A failed sox run is recorded, yet the path is
  // still returned.
  fs::path leg(const std::string& name, int channels, int frequency, const char* length = "0.5",
               const char* bits = "16") {
    const fs::path path = dir_.path() / name;
    EXPECT_TRUE(testing::run_program({"sox", "-n", "-r", "48000", "-b", bits, "-c", std::to_string(channels),
                                      path.string(), "synth", length, "sine", std::to_string(frequency)}));
    return path;
  }
  testing::TempDir dir_;
};

TEST_F(RevLegs, EachLegIsItsChannelOfTheCopyInTheLegsOrder) {
  const char* names[] = {"L", "C", "R", "Ls", "Rs", "LFE"};
  std::vector<std::string> paths;
  // Each leg has its own pitch, 100 to 600 Hz, so two swapped channels show up as differing bytes.
  for (int k = 0; k < 6; ++k) paths.push_back(leg(std::string("Slaps.") + names[k] + ".wav", 1, 100 * (k + 1)).string());
  const fs::path copy = dir_.path() / "copy.wav";
  std::string why;
  ASSERT_TRUE(revconv::write_interleaved(paths, copy.string(), why)) << why;
  const Samples out = samples_of(copy);
  ASSERT_EQ(out.channels, 6u);
  ASSERT_EQ(out.bytes_per_sample, 2u);
  // Half a second at 48000 Hz.
  const std::size_t frames = 24000;
  ASSERT_EQ(out.data.size(), frames * 2 * 6);
  for (int k = 0; k < 6; ++k) {
    const Samples in = samples_of(paths[static_cast<std::size_t>(k)]);
    ASSERT_EQ(in.data.size(), frames * 2);
    std::string channel;
    // A frame is 6 channels of 2 bytes, 12 in all: channel 2 of frame 1 starts at byte 1 * 12 + 2
    // * 2 = 16.
    for (std::size_t f = 0; f < frames; ++f) channel += out.data.substr(f * 12 + static_cast<std::size_t>(k) * 2, 2);
    EXPECT_EQ(channel, in.data) << "channel " << k;
  }
  // sox reads the copy as a file of six channels of the legs' length.
  std::string info;
  ASSERT_TRUE(testing::program_output({"soxi", "-c", copy.string()}, info));
  EXPECT_EQ(info, "6\n");
}

TEST_F(RevLegs, LegsThatAreNotOneFormatAreRefusedWithTheFileNamed) {
  const std::string a = leg("a.L.wav", 1, 100).string();
  struct Case {
    const char* what;
    std::string other;
    std::string why;
  };
  // Each case differs from the first leg in one respect only, so the expected reason can have just
  // one cause.
  const Case cases[] = {
      {"a stereo leg", leg("b.R.wav", 2, 200).string(), "b.R.wav is not a mono file"},
      {"a shorter leg", leg("c.R.wav", 1, 200, "0.25").string(),
       "c.R.wav is not of the rate, sample size and length of a.L.wav"},
      {"another sample size", leg("d.R.wav", 1, 200, "0.5", "24").string(),
       "d.R.wav is not of the rate, sample size and length of a.L.wav"},
      {"a missing leg", (dir_.path() / "e.R.wav").string(), "e.R.wav cannot be read"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string why;
    const fs::path copy = dir_.path() / "never.wav";
    EXPECT_FALSE(revconv::legs_interleave({a, c.other}, why));
    EXPECT_EQ(why, c.why);
    // The writer has to refuse the same legs by itself and leave no partial file behind.
    EXPECT_FALSE(revconv::write_interleaved({a, c.other}, copy.string(), why));
    EXPECT_FALSE(fs::exists(copy));
  }
}

TEST_F(RevLegs, TheCopyTakesAFreeNameBesideTheProjectAndEveryClipOfItsLegsPlaysIt) {
  const std::string l = leg("Slaps.aifc.L.wav", 1, 100).string();
  const std::string r = leg("Slaps.aifc.R.wav", 1, 200).string();
  const std::string c = leg("Slaps.aifc.C.wav", 1, 300).string();
  EXPECT_EQ(revconv::interleaved_name("Slaps.aifc.L.wav"), "Slaps.aifc.wav");
  // The folder part is dropped along with the leg's tag, so a name taken from a session cannot
  // lead out of the project's folder.
  EXPECT_EQ(revconv::interleaved_name("../up/x.A1.wav"), "x.wav");
  const fs::path project = dir_.path() / "out" / "p.rpp";
  fs::create_directories(project.parent_path());
  // A file of the user's under the copy's name stays as it is.
  testing::write_file(project.parent_path() / "Slaps.aifc.wav", "mine");
  RevState& s = revconv::state();
  RevTrack track;
  track.name = "Slaps";
  // Two clips share the same three legs, so both must end up naming one copy.
  for (double at : {0.0, 1.0}) {
    RevClip clip;
    clip.position = at;
    clip.leg_files = {l, c, r};
    track.clips.push_back(clip);
  }
  s.tracks.tracks.push_back(track);
  ASSERT_TRUE(revconv::write_leg_copies(project.string()));
  // The number goes before the extension, as the plain name is taken.
  const fs::path made = project.parent_path() / "Slaps.aifc (1).wav";
  EXPECT_EQ(testing::read_file(project.parent_path() / "Slaps.aifc.wav"), "mine");
  ASSERT_TRUE(fs::exists(made));
  EXPECT_EQ(samples_of(made).channels, 3u);
  for (const RevClip& clip : s.tracks.tracks[0].clips) EXPECT_EQ(fs::path(clip.interleaved), made);
  // The project not written, the copy goes with it.
  revconv::remove_leg_copies();
  EXPECT_FALSE(fs::exists(made));
  EXPECT_EQ(testing::read_file(project.parent_path() / "Slaps.aifc.wav"), "mine");
}

}  // namespace
}  // namespace korrin
