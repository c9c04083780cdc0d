// Decoded and converted copies of audio files whose paths hold letters outside the Basic
// Multilingual Plane: libsndfile opens them through sf_wchar_open, the copies are written
// through the Windows classes. The media are made by the test script (sox, lame, oggenc,
// opusenc on the Linux side) and copied here under Windows names.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "record/ptx_runrecord.h"
#include "media/ptx_audioprobe.h"
#include "media/ptx_decodecopy.h"
#include "platform/system_machine.h"
#include "runtime/ptx_sysutil.h"
#include "support/win_support.h"

namespace korrin {
namespace {

const std::string kGuitar = "\xF0\x9F\x8E\xB8";
const std::string kClef = "\xF0\x9D\x84\x9E";

class win_decodecopy : public ::testing::Test {
 protected:
  void SetUp() override {
    media_ = wintest::media_dir();
    if (media_.empty() || !machine_.is_dir(media_))
      GTEST_SKIP() << "no media made (scripts/test --windows makes them, KORRIN_WIN_MEDIA)";
    proj_ = tmp_ / ("Projekt " + kClef);
    session_ = tmp_ / ("Sitzung " + kGuitar);
    ASSERT_TRUE(machine_.make_dirs(proj_));
    copies_.host = &host_;
    copies_.session_folder = session_;
    copies_.audio_folder = session_ + "\\Audio Files";
  }
  // The script's file copied into the project folder under a Windows name.
  std::string bring(const std::string& made, const std::string& name) {
    std::string note;
    const std::string path = proj_ + "\\" + name;
    EXPECT_TRUE(host_.copy_file(media_ + "\\" + made, path, note)) << note;
    return path;
  }
  AudioProbe copy_probe(const std::string& name, std::vector<std::int32_t> widths = {2}) {
    return probe_audio_file(machine_, copies_.audio_folder + "\\" + name, widths);
  }

  wintest::TempDir tmp_;
  WinMachine machine_;
  WinMediaHost host_;
  MediaCopies copies_;
  std::string media_, proj_, session_;
};

TEST_F(win_decodecopy, encoded_files_are_decoded_by_their_wide_paths) {
  // One second of 44.1 kHz stereo in each codec; each copy is a 48 kHz WAV of the session,
  // the MP3's with the 3409 frames of silence REAPER plays ahead of it (as on Linux).
  const struct {
    const char* made;
    std::string name;
    const char* kind;
    std::uint64_t frames;
  } cases[] = {
      {"s.flac", "take " + kGuitar + ".flac", "FLAC", 48000},
      {"s.ogg", "take " + kGuitar + ".ogg", "VORBIS", 48000},
      {"s.mp3", "take " + kGuitar + ".mp3", "MP3", 51710},
      {"s.opus", "take " + kGuitar + ".opus", "OPUS", 48000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string source = bring(c.made, c.name);
    EXPECT_EQ(decode_copy(machine_, copies_, source, c.kind, 48000, true), "");
    ASSERT_EQ(copies_.paths_used.count(source), 1u);
    const std::string copy = copies_.paths_used.at(source);
    EXPECT_EQ(sysutil::dirname(copy), copies_.audio_folder);
    EXPECT_TRUE(machine_.is_file(copy));
    const AudioProbe p = probe_audio_file(machine_, copy, {2});
    EXPECT_EQ(p.rate, 48000);
    EXPECT_EQ(p.channels, 2);
    EXPECT_EQ(p.bits, 32);
    EXPECT_EQ(p.frames, c.frames);
  }
  // The notes name the sources by their own paths, whole.
  ASSERT_FALSE(copies_.notes.empty());
  EXPECT_EQ(copies_.notes[0], proj_ + "\\take " + kGuitar +
                                  ".flac (FLAC, 44100 Hz, 2 channel(s)) is DECODED (libsndfile) to "
                                  "a WAV copy for the session, 32-bit float, as REAPER plays it");
  EXPECT_EQ(copies_.decoded_count, 4u);
}

TEST_F(win_decodecopy, a_wav_at_another_rate_gets_a_converted_copy) {
  const std::string take = bring("take44.wav", "Take " + kClef + ".wav");
  EXPECT_EQ(decode_copy(machine_, copies_, take, "WAVE", 48000, true), "");
  const std::string copy = copies_.paths_used.at(take);
  EXPECT_EQ(copy, copies_.audio_folder + "\\Take " + kClef + ".wav");
  const AudioProbe p = probe_audio_file(machine_, copy, {2});
  EXPECT_EQ(p.rate, 48000);
  EXPECT_EQ(p.bits, 24);
  EXPECT_EQ(p.frames, 72000u);  // 1.5 s
  EXPECT_EQ(copies_.converted_count, 1u);
}

}  // namespace
}  // namespace korrin
