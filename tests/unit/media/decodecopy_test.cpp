// Decoded and converted copies, on a project folder made at test time with sox, lame, oggenc
// and opusenc and measured with soxi: a WAV and an AIFF at another rate, 32-bit integer WAVs,
// MP3 (its LAME tag's encoder delay, a tag area past the first MiB), FLAC, Ogg Vorbis and Opus,
// the names copies get and the clashes between them, the refusals, and the copy written; the
// converted copies written a piece at a time, their bytes, failures and memory.
#include <gtest/gtest.h>

#include <sndfile.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "platform/posix_machine.h"
#include "media/ptx_audiofile.h"
#include "runtime/ptx_compat.h"
#include "driver/ptx_copyaudio.h"
#include "media/ptx_decodecopy.h"
#include "media/ptx_streamcopy.h"
#include "platform/write_failure.h"
#include "record/ptx_runrecord.h"
#include "support/audio_builder.h"
#include "support/held_conversion.h"
#include "support/child_memory.h"
#include "support/support.h"

namespace korrin {
namespace {

namespace fs = std::filesystem;
using testing::program_output;
using testing::run_program;

std::string soxi(const char* flag, const std::string& path) {
  std::string out;
  if (!program_output({"soxi", flag, path}, out)) return "soxi failed on " + path;
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

// What soxi measures of a copy: type, rate, channels, samples, encoding.
std::string measured(const std::string& path) {
  return soxi("-t", path) + " " + soxi("-r", path) + " Hz " + soxi("-c", path) + " ch " +
         soxi("-s", path) + " frames, " + soxi("-e", path);
}

std::string rate_text(const std::string& name, const char* from, const char* to) {
  return name + " is at " + from + " Hz and the session at " + to +
         " Hz: its copy for the session is CONVERTED to " + to +
         " Hz (libsoxr, very high quality), as Pro Tools' own import converts a file; with "
         "--reference it is the one file written into the session's Audio Files";
}

class decodecopy : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* tool : {"sox", "lame", "oggenc", "opusenc"}) {
      std::string out;
      if (!program_output({tool, "--version"}, out))
        GTEST_SKIP() << tool << " is not installed (scripts/setup installs it)";
    }
    proj_ = (tmp_.path() / "proj").string();
    fs::create_directories(proj_);
    session_ = (tmp_.path() / "S").string();
    audio_ = session_ + "/Audio Files";
    copies_.host = &host_;
    copies_.session_folder = session_;
    copies_.audio_folder = audio_;
  }

  // A file of the project made by sox from a tone: "name", then sox's output options.
  std::string tone(const std::string& name, std::vector<std::string> format, double seconds = 1) {
    std::string path = proj_ + "/" + name;
    fs::create_directories(fs::path(path).parent_path());
    std::vector<std::string> argv = {"sox", "-n"};
    argv.insert(argv.end(), format.begin(), format.end());
    argv.insert(argv.end(), {path, "synth", std::to_string(seconds), "sine", "440", "vol", "0.5"});
    EXPECT_TRUE(run_program(argv)) << "sox could not make " << name;
    return path;
  }
  std::string encoded(const std::string& name, std::vector<std::string> argv) {
    std::string path = proj_ + "/" + name;
    fs::create_directories(fs::path(path).parent_path());
    argv.push_back(path);
    EXPECT_TRUE(run_program(argv)) << argv[0] << " could not make " << name;
    return path;
  }
  // A 44.1 kHz stereo second, the source of the encoded files.
  std::string source_wav() {
    if (source_.empty()) source_ = tone("src/s.wav", {"-r", "44100", "-b", "16", "-c", "2"});
    return source_;
  }
  std::string mp3(const std::string& name) {
    return encoded(name, {"lame", "--quiet", source_wav()});
  }

  std::string decode(const std::string& path, const char* kind, std::uint32_t target = 48000) {
    return decode_copy(machine_, copies_, path, kind, target, true);
  }
  std::string copy_of(const std::string& name) const { return audio_ + "/" + name; }

  testing::TempDir tmp_;
  PosixMachine machine_;
  PosixMediaHost host_;
  MediaCopies copies_;
  std::string proj_, session_, audio_, source_;
};

TEST_F(decodecopy, a_file_at_another_rate_gets_a_converted_copy_and_one_at_the_rate_none) {
  const std::string take = tone("take.wav", {"-r", "44100", "-b", "24", "-c", "2"}, 1.5);
  const std::string keys = tone("keys.aif", {"-r", "44100", "-b", "16", "-c", "1"});
  const std::string at48 = tone("at48.wav", {"-r", "48000", "-b", "16", "-c", "2"});
  EXPECT_EQ(decode(take, "WAVE"), "");
  EXPECT_EQ(decode(keys, "WAVE"), "");
  EXPECT_EQ(decode(at48, "WAVE"), "");
  // The bit depth and the form are kept; the frames are the planned 1.5 x 48000.
  EXPECT_EQ(measured(copy_of("take.wav")), "wav 48000 Hz 2 ch 72000 frames, Signed Integer PCM");
  EXPECT_EQ(soxi("-b", copy_of("take.wav")), "24");
  EXPECT_EQ(measured(copy_of("keys.aif")), "aiff 48000 Hz 1 ch 48000 frames, Signed Integer PCM");
  EXPECT_EQ(soxi("-b", copy_of("keys.aif")), "16");
  EXPECT_EQ(copies_.notes, (std::vector<std::string>{rate_text(take, "44100", "48000"),
                                                     rate_text(keys, "44100", "48000")}));
  EXPECT_EQ(copies_.converted_count, 2u);
  EXPECT_EQ(copies_.paths_used.at(take), copy_of("take.wav"));
  EXPECT_EQ(copies_.copy_rates.at(copy_of("take.wav")), 44100u);
  EXPECT_EQ(copies_.paths_used.count(at48), 0u);
  EXPECT_FALSE(fs::exists(copy_of("at48.wav")));

  // The copy stage then copies the file at the session's rate, byte for byte, and leaves the
  // converted copy alone.
  RunRecord run;
  run.project_path = proj_ + "/p.rpp";
  run.session_folder = session_;
  std::string error;
  ASSERT_TRUE(copy_audio(run, {{0, "take.wav", true}, {1, "keys.aif", true}, {2, "at48.wav", true}},
                         copies_, error))
      << error;
  EXPECT_EQ(run.result.changed_copies, 1u);
  EXPECT_TRUE(run_program({"cmp", at48, copy_of("at48.wav")}));
  EXPECT_EQ(soxi("-r", copy_of("take.wav")), "48000");
}

// A file the project names by a path that --map sends elsewhere (the run enters the target in
// the path table): whatever its kind, the file read is the target, its copy takes the target's
// name and is recorded for the project's path; the copy stage copies a mapped file at the
// session's rate from its target and leaves a mapped file converted by the media pass alone.
TEST_F(decodecopy, a_mapped_file_is_read_from_where_the_map_says) {
  const std::string flac = tone("found/x.flac", {"-r", "48000", "-b", "16", "-c", "2"});
  const std::string mp3_file = mp3("found/z.mp3");
  const std::string low = tone("found/low.wav", {"-r", "44100", "-b", "16", "-c", "1"});
  const std::string at48 = tone("found/at48.wav", {"-r", "48000", "-b", "24", "-c", "1"});
  // Another file of the project named low.wav, converted first, holds the name: the mapped
  // one's converted copy is numbered, so the copy stage meets no file under its own name.
  const std::string other = tone("other/low.wav", {"-r", "44100", "-b", "16", "-c", "2"});
  EXPECT_EQ(decode(other, "WAVE"), "");
  const struct {
    std::string named;  // the project's file text, relative to its folder
    std::string target;
    const char* kind;
    std::string copy;  // the copy recorded for the project's path; empty: none made here
    std::string measured;
  } cases[] = {
      {"gone/a.flac", flac, "FLAC", "x.wav", "wav 48000 Hz 2 ch 48000 frames, Floating Point PCM"},
      {"gone/b.mp3", mp3_file, "MP3", "z.wav", "wav 48000 Hz 2 ch 51710 frames, Floating Point PCM"},
      {"gone/c.wav", low, "WAVE", "low_2.wav",
       "wav 48000 Hz 1 ch 48000 frames, Signed Integer PCM"},
      {"gone/d.wav", at48, "WAVE", "", ""},
  };
  RunRecord run;
  run.project_path = proj_ + "/p.rpp";
  run.session_folder = session_;
  std::vector<ItemFile> items;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.named);
    const std::string source = proj_ + "/" + c.named;
    copies_.paths_used[source] = c.target;
    run.audio_map[c.named] = c.target;
    if (std::string(c.kind) == "WAVE") items.push_back({items.size(), c.named, true});
    EXPECT_EQ(decode(source, c.kind), "");
    if (c.copy.empty()) {
      EXPECT_EQ(copies_.paths_used.at(source), c.target);
      continue;
    }
    EXPECT_EQ(copies_.paths_used.at(source), copy_of(c.copy));
    EXPECT_EQ(measured(copy_of(c.copy)), c.measured);
  }
  EXPECT_EQ(copies_.decoded_count, 2u);
  EXPECT_EQ(copies_.converted_count, 3u);  // both low.wav and the MP3 at 44100 Hz
  EXPECT_NE(std::find(copies_.notes.begin(), copies_.notes.end(),
                      flac + " (FLAC, 48000 Hz, 2 channel(s)) is DECODED (libsndfile) to a WAV "
                             "copy for the session, 32-bit float, as REAPER plays it"),
            copies_.notes.end());

  const std::string converted = testing::read_file(copy_of("low_2.wav"));
  std::string error;
  ASSERT_TRUE(copy_audio(run, items, copies_, error)) << error;
  EXPECT_EQ(run.result.changed_copies, 1u);
  EXPECT_TRUE(run_program({"cmp", at48, copy_of("at48.wav")}));
  EXPECT_EQ(copies_.paths_used.at(proj_ + "/gone/d.wav"), copy_of("at48.wav"));
  EXPECT_EQ(testing::read_file(copy_of("low_2.wav")), converted);
  EXPECT_EQ(copies_.paths_used.at(proj_ + "/gone/c.wav"), copy_of("low_2.wav"));
  EXPECT_FALSE(fs::exists(copy_of("low_3.wav")));
}

TEST_F(decodecopy, a_32_bit_integer_wav_gets_a_float_copy) {
  const std::string low =
      tone("int44.wav", {"-r", "44100", "-b", "32", "-e", "signed-integer", "-c", "1"});
  const std::string same =
      tone("int48.wav", {"-r", "48000", "-b", "32", "-e", "signed-integer", "-c", "2"});
  EXPECT_EQ(decode(low, "WAVE"), "");
  EXPECT_EQ(decode(same, "WAVE"), "");
  auto integer_note = [](const std::string& path, const char* ch, const char* rate) {
    return path + " is a 32-bit INTEGER PCM WAV (" + ch + " channel(s), " + rate +
           " Hz), which Pro Tools has no format for: its copy for the session is written as a "
           "32-bit FLOAT WAV (each sample divided by 2^31 and held as a float: as precise as 24 "
           "bit at full scale and finer where the audio is quiet), the audio unchanged";
  };
  EXPECT_EQ(copies_.notes,
            (std::vector<std::string>{integer_note(low, "1", "44100"),
                                      rate_text(low + " (its float copy)", "44100", "48000"),
                                      integer_note(same, "2", "48000")}));
  EXPECT_EQ(copies_.converted_count, 1u);
  EXPECT_EQ(measured(copy_of("int44.wav")), "wav 48000 Hz 1 ch 48000 frames, Floating Point PCM");
  EXPECT_EQ(measured(copy_of("int48.wav")), "wav 48000 Hz 2 ch 48000 frames, Floating Point PCM");
  EXPECT_EQ(copies_.copy_rates.at(copy_of("int44.wav")), 44100u);

  // At the session's rate the samples are the integers divided by 2^31, held as floats.
  const std::string source = testing::read_file(same);
  const AudioFile copy = read_audio_file(testing::read_file(copy_of("int48.wav")), "copy");
  ASSERT_EQ(copy.buffer.samples.size(), 96000u);
  const std::size_t data = source.find("data") + 8;
  for (std::size_t i = 0; i < copy.buffer.samples.size(); i += 997) {
    std::int32_t v = compat::struct_unpack_i32_le(source, data + 4 * i);
    EXPECT_EQ(copy.buffer.samples[i], static_cast<double>(static_cast<float>(v / 2147483648.0)));
  }
}

TEST_F(decodecopy, mp3_flac_vorbis_and_opus_are_decoded) {
  const std::string a_mp3 = mp3("a.mp3");
  const std::string a_flac = tone("sub/a.flac", {"-r", "44100", "-b", "24", "-c", "2"});
  const std::string ogg = encoded("v.ogg", {"oggenc", "-Q", source_wav(), "-o"});
  const std::string opus = encoded("o.opus", {"opusenc", "--quiet", source_wav()});
  EXPECT_EQ(decode(a_mp3, "MP3"), "");
  EXPECT_EQ(decode(a_flac, "FLAC"), "");
  EXPECT_EQ(decode(ogg, "VORBIS"), "");
  EXPECT_EQ(decode(opus, "OPUS"), "");
  EXPECT_EQ(decode(a_mp3, "MP3"), "");  // taken up once: no second copy, no second note
  auto decoded = [](const std::string& path, const char* what) {
    return path + " (" + what +
           ") is DECODED (libsndfile) to a WAV copy for the session, 32-bit float";
  };
  EXPECT_EQ(copies_.notes,
            (std::vector<std::string>{
                decoded(a_mp3, "MP3, 44100 Hz, 2 channel(s)") +
                    "; 3409 frames of silence ahead of the decoded audio, where REAPER starts an "
                    "MP3 (measured), as REAPER plays it",
                rate_text(a_mp3 + " (its decoded copy)", "44100", "48000"),
                decoded(a_flac, "FLAC, 44100 Hz, 2 channel(s)") + ", as REAPER plays it",
                rate_text(a_flac + " (its decoded copy)", "44100", "48000"),
                decoded(ogg, "OGG Vorbis, 44100 Hz, 2 channel(s)") + ", as REAPER plays it",
                rate_text(ogg + " (its decoded copy)", "44100", "48000"),
                decoded(opus, "OGG Opus, 48000 Hz, 2 channel(s)") + ", as REAPER plays it"}));
  EXPECT_EQ(copies_.decoded_count, 4u);
  EXPECT_EQ(copies_.converted_count, 3u);
  // a.mp3 and a.flac from two folders: a.wav and a_2.wav. The MP3's 44100 frames and 3409 of
  // silence at 48 kHz: 47509 x 48000 / 44100, rounded.
  EXPECT_EQ(measured(copy_of("a.wav")), "wav 48000 Hz 2 ch 51710 frames, Floating Point PCM");
  EXPECT_EQ(measured(copy_of("a_2.wav")), "wav 48000 Hz 2 ch 48000 frames, Floating Point PCM");
  EXPECT_EQ(measured(copy_of("v.wav")), "wav 48000 Hz 2 ch 48000 frames, Floating Point PCM");
  EXPECT_EQ(measured(copy_of("o.wav")), "wav 48000 Hz 2 ch 48000 frames, Floating Point PCM");
  EXPECT_EQ(copies_.paths_used.at(a_flac), copy_of("a_2.wav"));
  EXPECT_EQ(copies_.copy_rates.at(copy_of("o.wav")), 48000u);
}

TEST_F(decodecopy, an_mp3_starts_where_its_lame_tag_says) {
  // In a session at the MP3's own rate the copy is the silence and the decoded frames as
  // they are.
  const std::string plain = mp3("plain.mp3");
  EXPECT_EQ(decode(plain, "MP3", 44100), "");
  const AudioFile copy = read_audio_file(testing::read_file(copy_of("plain.wav")), "copy");
  EXPECT_EQ(copy.buffer.frames(), 44100u + 3409u);
  std::size_t silent = 0;
  while (silent < copy.buffer.samples.size() && copy.buffer.samples[silent] == 0) ++silent;
  EXPECT_GE(silent, 2u * 3409u);
  EXPECT_EQ(copies_.converted_count, 0u);

  // The encoder delay is the tag's: 1105 in place of lame's 576 gives 3938 frames.
  std::string bytes = testing::read_file(plain);
  const std::size_t x = bytes.find("Info");
  ASSERT_EQ(bytes.compare(x + 120, 4, "LAME"), 0);
  bytes[x + 141] = static_cast<char>(1105 >> 4);
  bytes[x + 142] = static_cast<char>(((1105 & 0xf) << 4) | (bytes[x + 142] & 0x0f));
  const std::string delayed = proj_ + "/delayed.mp3";
  testing::write_file(delayed, bytes);
  // A tag area of 1.5 MiB (a cover picture, say) before the first frame.
  const std::uint32_t tag = 1536 * 1024;
  const std::string syncsafe = {
      static_cast<char>((tag >> 21) & 0x7f), static_cast<char>((tag >> 14) & 0x7f),
      static_cast<char>((tag >> 7) & 0x7f), static_cast<char>(tag & 0x7f)};
  const std::string tagged = proj_ + "/tagged.mp3";
  testing::write_file(tagged, std::string("ID3\x03\x00\x00", 6) + syncsafe +
                                  std::string(tag, '\0') + testing::read_file(plain));
  EXPECT_EQ(decode(delayed, "MP3", 44100), "");
  EXPECT_EQ(decode(tagged, "MP3", 44100), "");
  ASSERT_EQ(copies_.notes.size(), 3u);
  EXPECT_EQ(copies_.notes[1],
            delayed +
                " (MP3, 44100 Hz, 2 channel(s)) is DECODED (libsndfile) to a "
                "WAV copy for the session, 32-bit float; 3938 frames of silence "
                "ahead of the decoded audio, where REAPER starts an MP3 (measured), "
                "as REAPER plays it");
  EXPECT_EQ(copies_.notes[2],
            tagged +
                " (MP3, 44100 Hz, 2 channel(s)) is DECODED (libsndfile) to a "
                "WAV copy for the session, 32-bit float; 3409 frames of silence "
                "ahead of the decoded audio, where REAPER starts an MP3 (measured), "
                "as REAPER plays it");
}

TEST_F(decodecopy, refusals_are_answers_and_given_again) {
  const std::string bad = proj_ + "/bad.flac";
  testing::write_file(bad, "not audio");
  const std::string layer2 = proj_ + "/layer2.mp3";
  testing::write_file(layer2, std::string("\xff\xfd\x90\x04", 4) + std::string(400, '\0'));
  // A FLAC whose stream information claims 2^34 frames: its copy could not be counted by a
  // WAV's fields, and it is refused before any memory is asked for its samples.
  const std::string flac = tone("big.flac", {"-r", "44100", "-b", "16", "-c", "2"});
  std::string huge = testing::read_file(flac);
  huge[8 + 13] = static_cast<char>((huge[8 + 13] & 0xf0) | 0x4);
  huge.replace(8 + 14, 4, std::string(4, '\0'));
  testing::write_file(flac, huge);
  // A WAV whose rate field is 0: the probe takes it, the conversion does not.
  const std::string zero = proj_ + "/zero.wav";
  testing::write_file(zero, testing::wav_file(1, 1, 0, 16, testing::pcm16({1, 2, 3, 4})));

  const struct {
    std::string path;
    const char* kind;
    std::string answer;
  } cases[] = {
      // A missing file of any kind has nothing to copy: the clips element's check of the
      // item's files names it missing.
      {proj_ + "/gone.opus", "OPUS", ""},
      {proj_ + "/gone.ogg", "VORBIS", ""},
      {proj_ + "/gone.mp3", "MP3", ""},
      {bad, "FLAC",
       "libsndfile does not read it (Error opening '" + bad + "': Format not recognised.)"},
      {layer2, "MP3", "an MP3 that is not layer III (REAPER's start of it was not measured)"},
      {flac, "FLAC",
       "its copy not written (the copy would hold 137438953472 bytes of samples, more than a "
       "WAV file can count (4 GB))"},
      {zero, "WAVE", "not converted to 48000 Hz (" + zero + ": a rate of 0 Hz is not converted)"},
      {proj_ + "/gone.wav", "WAVE", ""},
      {source_wav(), "MIDI", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(decode(c.path, c.kind), c.answer);
    EXPECT_EQ(decode(c.path, c.kind), c.answer);
  }
  EXPECT_TRUE(copies_.notes.empty());
  EXPECT_FALSE(fs::exists(audio_));
}

TEST_F(decodecopy, two_files_never_become_one_name) {
  // take.WAV at the session's rate, then take.mp3 decoded to take.wav.
  const std::string take_wav = tone("take.WAV", {"-r", "48000", "-b", "16", "-c", "2"});
  const std::string take_mp3 = mp3("mp3s/take.mp3");
  EXPECT_EQ(decode(take_wav, "WAVE"), "");
  EXPECT_EQ(decode(take_mp3, "MP3"),
            "two different files named take.wav (" + take_wav + " and " + take_mp3 +
                "): both would be one file in the session's Audio Files; the first is written");
  EXPECT_EQ(copies_.notes.size(), 2u);  // the MP3's decoding note is left all the same

  // Two kick.wav at the session's rate: no clash here (the copy stage keeps the first). A
  // converted kick.wav holds its name against one at the rate.
  const std::string kick_a = tone("a/kick.wav", {"-r", "48000", "-b", "16", "-c", "1"});
  const std::string kick_b = tone("b/kick.wav", {"-r", "48000", "-b", "16", "-c", "1"});
  EXPECT_EQ(decode(kick_a, "WAVE"), "");
  EXPECT_EQ(decode(kick_b, "WAVE"), "");
  const std::string snare_a = tone("a/snare.wav", {"-r", "44100", "-b", "16", "-c", "1"});
  const std::string snare_b = tone("b/Snare.wav", {"-r", "48000", "-b", "16", "-c", "1"});
  EXPECT_EQ(decode(snare_a, "WAVE"), "");
  EXPECT_EQ(decode(snare_b, "WAVE"),
            "two different files named Snare.wav (" + snare_a + " and " + snare_b +
                "): both would be one file in the session's Audio Files; the first is written");
}

// Converted and float copies of files of one name take numbered names, as decoded copies do,
// passing over names held, taken by a decoded copy or borne by a file in "Audio Files"; each
// says which name it took. With the copy stage to come, a file at the session's rate clashes
// with none: the stage names its copy.
TEST_F(decodecopy, later_files_of_one_name_get_numbered_copies) {
  const std::string a = tone("a/kick.wav", {"-r", "44100", "-b", "16", "-c", "1"});
  const std::string b = tone("b/kick.wav", {"-r", "44100", "-b", "24", "-c", "1"});
  const std::string c = tone("c/Kick.aif", {"-r", "44100", "-b", "16", "-c", "1"});
  const std::string d =
      tone("d/kick.wav", {"-r", "44100", "-b", "32", "-e", "signed-integer", "-c", "1"});
  const std::string e = tone("e/kick.wav", {"-r", "48000", "-b", "16", "-c", "1"});
  const std::string before_a = testing::read_file(a), before_b = testing::read_file(b);
  testing::write_file(copy_of("kick_5.wav"), "already there");
  copies_.decoded_names.insert("kick_3.aif");
  for (const std::string& path : {a, b, c, d}) EXPECT_EQ(decode(path, "WAVE"), "") << path;
  EXPECT_EQ(copies_.paths_used.at(a), copy_of("kick.wav"));
  EXPECT_EQ(copies_.paths_used.at(b), copy_of("kick_2.wav"));
  EXPECT_EQ(copies_.paths_used.at(c), copy_of("Kick_4.aif"));
  EXPECT_EQ(copies_.paths_used.at(d), copy_of("kick_6.wav"));
  EXPECT_EQ(measured(copy_of("kick_2.wav")), "wav 48000 Hz 1 ch 48000 frames, Signed Integer PCM");
  EXPECT_EQ(soxi("-b", copy_of("kick_2.wav")), "24");  // b's own form, not a's
  EXPECT_EQ(soxi("-e", copy_of("kick_6.wav")), "Floating Point PCM");
  EXPECT_EQ(testing::read_file(copy_of("kick_5.wav")), "already there");
  auto note = [](const std::string& source, const std::string& name, const std::string& own) {
    return source + ": its copy in the session's Audio Files is named " + name +
           ", as another file of the project is named " + own;
  };
  std::vector<std::string> renamed;
  for (const std::string& n : copies_.notes)
    if (n.find("its copy in the session's Audio Files is named") != std::string::npos)
      renamed.push_back(n);
  EXPECT_EQ(renamed, (std::vector<std::string>{note(b, "kick_2.wav", "kick.wav"),
                                               note(c, "Kick_4.aif", "Kick.aif"),
                                               note(d, "kick_6.wav", "kick.wav")}));
  EXPECT_EQ(copies_.converted_count, 4u);
  // A fifth at the session's rate: refused while no copy stage follows, else left to it.
  EXPECT_NE(decode(e, "WAVE"), "");
  copies_.refusals.clear();
  copies_.handled.clear();
  copies_.copy_stage = true;
  EXPECT_EQ(decode(e, "WAVE"), "");
  EXPECT_EQ(testing::read_file(a), before_a);
  EXPECT_EQ(testing::read_file(b), before_b);
}

TEST_F(decodecopy, writing_a_copy) {
  struct Write {
    const char* name;
    std::function<void(MediaCopies&)> setup;
    std::string file;
    std::string error;
    bool refused;  // a folder or a write the system refused: the run ends with the error
  };
  const std::string blocked = tmp_.path().string() + "/blocked";
  testing::write_file(blocked, "a file where the session folder would be");
  const Write cases[] = {
      {"no host", [](MediaCopies& c) { c.host = nullptr; }, "x.wav",
       "no folder for the session's Audio Files", false},
      {"no session folder",
       [&](MediaCopies& c) {
         c.session_folder = blocked;
         c.audio_folder = blocked + "/Audio Files";
       },
       "x.wav", "the folder " + blocked + " could not be made (another file stands at its name)", true},
      {"a name that is a path", [](MediaCopies&) {}, "../x.wav",
       "the copy's name '../x.wav' is not one file name", false},
      {"a folder that went away",
       [&](MediaCopies& c) {
         c.folder_made = true;
         c.audio_folder = session_ + "/gone";
       },
       "x.wav",
       "the copy " + session_ + "/gone/x.wav could not be written (the folder " + session_ +
           "/gone does not exist)",
       true},
      {"a folder in the copy's place",
       [&](MediaCopies&) { fs::create_directories(audio_ + "/x.wav"); }, "x.wav",
       "the copy " + audio_ + "/x.wav could not be written (it is a folder)", true},
  };
  for (const Write& w : cases) {
    SCOPED_TRACE(w.name);
    MediaCopies copies;
    copies.host = &host_;
    copies.session_folder = session_;
    copies.audio_folder = audio_;
    w.setup(copies);
    std::string path, error;
    try {
      EXPECT_FALSE(copies.write_file(w.file, "bytes", path, error));
      EXPECT_FALSE(w.refused);
    } catch (const platform::WriteRefused& e) {
      EXPECT_TRUE(w.refused);
      error = e.message;
    }
    EXPECT_EQ(error, w.error);
  };
  // Nothing is left of a copy that was not written: no temporary file beside it.
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(audio_))
    names.push_back(entry.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"x.wav"});  // the folder put there
}

// The float copy of a 32-bit integer WAV, as the copy holds it before it is converted.
Bytes float_copy_of(const Bytes& source, std::uint64_t channels, std::uint64_t rate) {
  const std::size_t data = source.find("data") + 8;
  const std::uint64_t count = compat::read_u32_le(source.data() + data - 4) / 4;
  std::vector<float> samples(count);
  for (std::uint64_t i = 0; i < count; ++i)
    samples[i] = static_cast<float>(compat::struct_unpack_i32_le(source, data + 4 * i) *
                                    (1.0 / 2147483648.0));
  return write_float_wav(samples.data(), count, 0, channels, rate);
}

// A WAV with chunks around its own: an odd-sized one ahead of "fmt ", a pad byte's worth of
// text between "fmt " and "data", and another after the samples.
Bytes with_extra_chunks(const Bytes& wav) {
  const std::string odd = std::string("JUNK") + compat::pack_u32_le(5) + "abcde" + '\0';
  const std::string list = std::string("LIST") + compat::pack_u32_le(4) + "INFO";
  const std::string tail = std::string("id3 ") + compat::pack_u32_le(3) + "xyz" + '\0';
  Bytes out = wav.substr(0, 12) + odd + wav.substr(12);
  out.insert(out.find("data"), list);
  out += tail;
  out.replace(4, 4, compat::pack_u32_le(static_cast<std::uint32_t>(out.size() - 8)));
  return out;
}

// The copy a conversion writes into "Audio Files" a piece at a time holds the bytes the
// whole-file conversion gives: every sample form, channel count and container, rates up and
// down, files of several chunks and drains and one shorter than a chunk, and a WAV among
// other chunks.
TEST_F(decodecopy, converted_copies_hold_the_bytes_of_the_whole_file_conversion) {
  struct Case {
    const char* name;
    std::vector<std::string> format;
    double seconds;
    std::uint32_t target;
  };
  const Case cases[] = {
      {"i16.wav", {"-r", "44100", "-b", "16", "-c", "2"}, 2.5, 48000},
      {"i24.wav", {"-r", "96000", "-b", "24", "-c", "2"}, 2.5, 48000},
      {"i32.wav", {"-r", "44100", "-b", "32", "-e", "signed-integer", "-c", "1"}, 2.5, 48000},
      {"f32.wav", {"-r", "48000", "-b", "32", "-e", "floating-point", "-c", "6"}, 1.5, 44100},
      {"a16.aif", {"-r", "22050", "-b", "16", "-c", "1"}, 2.5, 48000},
      {"a24.aif", {"-r", "88200", "-b", "24", "-c", "2"}, 2.5, 44100},
      {"m24.wav", {"-r", "192000", "-b", "24", "-c", "1"}, 1.5, 44100},
      {"short.wav", {"-r", "44100", "-b", "16", "-c", "2"}, 0.01, 48000},
      {"chunks.wav", {"-r", "44100", "-b", "24", "-c", "2"}, 2.5, 48000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = tone(c.name, c.format, c.seconds);
    Bytes source = testing::read_file(path);
    if (std::string(c.name) == "chunks.wav") {
      source = with_extra_chunks(source);
      testing::write_file(path, source);
    }
    ASSERT_EQ(decode(path, "WAVE", c.target), "");
    const std::uint64_t rate = std::stoull(c.format[1]);
    const Bytes expected =
        std::string(c.name) == "i32.wav"
            ? testing::whole_conversion(float_copy_of(source, 1, rate), c.target)
            : testing::whole_conversion(source, c.target);
    EXPECT_EQ(testing::read_file(copy_of(c.name)), expected);
  }
  EXPECT_EQ(copies_.converted_count, std::size(cases));
  // Only the copies are left in the folder: no piece of one written on the way.
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(audio_))
    names.push_back(entry.path().filename().string());
  EXPECT_EQ(names.size(), std::size(cases));
}

// The frames libsndfile decodes from the file, as 32-bit floats.
std::vector<float> sndfile_samples(const std::string& path, std::uint64_t& channels,
                                   std::uint64_t& rate) {
  SF_INFO info{};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  std::vector<float> out;
  if (!file) return out;
  channels = static_cast<std::uint64_t>(info.channels);
  rate = static_cast<std::uint64_t>(info.samplerate);
  std::vector<float> block(4096 * channels);
  for (sf_count_t got; (got = sf_readf_float(file, block.data(), 4096)) > 0;)
    out.insert(out.end(), block.begin(), block.begin() + got * info.channels);
  sf_close(file);
  return out;
}

// Decoded copies, decoded again as they are written (and converted as they are made), hold
// the bytes of the float WAV made whole from the decoded samples, converted whole: longer than
// the decoder's blocks and the copy's pieces, with an MP3's silence ahead, at the session's
// rate and at another.
TEST_F(decodecopy, decoded_copies_hold_the_bytes_of_the_whole_decoded_file) {
  const struct {
    std::string path;
    const char* kind;
    std::uint32_t target;
    std::uint64_t silence;
  } cases[] = {
      {tone("f.flac", {"-r", "44100", "-b", "24", "-c", "2"}, 3), "FLAC", 48000, 0},
      {tone("g.flac", {"-r", "48000", "-b", "16", "-c", "1"}, 3), "FLAC", 48000, 0},
      {encoded("m.mp3", {"lame", "--quiet", tone("src/m.wav", {"-r", "44100", "-c", "2"}, 3)}),
       "MP3", 44100, 3409},
      {mp3("n.mp3"), "MP3", 96000, 3409},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    ASSERT_EQ(decode(c.path, c.kind, c.target), "");
    std::uint64_t channels = 0, rate = 0;
    const std::vector<float> samples = sndfile_samples(c.path, channels, rate);
    ASSERT_FALSE(samples.empty());
    const Bytes whole =
        write_float_wav(samples.data(), samples.size(), c.silence * channels, channels, rate);
    const std::string name = fs::path(c.path).stem().string() + ".wav";
    EXPECT_EQ(testing::read_file(copy_of(name)),
              rate == c.target ? whole : testing::whole_conversion(whole, c.target));
  }
}

// The message of the refused write a call ends with; empty when it ends without one.
std::string refused_write(const std::function<void()>& call) {
  try {
    call();
  } catch (const platform::WriteRefused& e) {
    return e.message;
  }
  return {};
}

// A copy the system does not write ends the run, naming the copy and why; one that comes out
// with other frames than planned is the item's answer. Either leaves nothing behind.
TEST_F(decodecopy, a_converted_copy_that_fails_leaves_nothing) {
  const std::string a = tone("a.wav", {"-r", "44100", "-b", "16", "-c", "1"});
  const std::string b = tone("b.wav", {"-r", "44100", "-b", "16", "-c", "1"});
  fs::create_directories(copy_of("a.wav"));
  EXPECT_EQ(refused_write([&] { decode(a, "WAVE"); }),
            "the copy " + copy_of("a.wav") + " could not be written (it is a folder)");
  copies_.audio_folder = session_ + "/gone";
  EXPECT_EQ(refused_write([&] { decode(b, "WAVE"); }),
            "the copy " + session_ + "/gone/b.wav could not be written (the folder " + session_ +
                "/gone does not exist)");
  // The planned count comes from the probe; one the copy does not match is the answer.
  SourceFile file;
  std::string note;
  ASSERT_TRUE(file.open(b, note)) << note;
  copies_.audio_folder = audio_;
  const std::uint64_t planned = 47999;
  const ConvertedCopy copy =
      write_converted_copy(copies_, file, b, 48000, &planned, [] { return "c.wav"; });
  EXPECT_EQ(copy.answer, "converted to 48000 frames where 47999 were planned");
  EXPECT_FALSE(copy.converted);
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(audio_))
    names.push_back(entry.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"a.wav"});  // the folder put there
  EXPECT_EQ(copies_.converted_count, 0u);
  EXPECT_EQ(copies_.paths_used.count(a) + copies_.paths_used.count(b), 0u);

  SourceFile missing;
  EXPECT_FALSE(missing.open(proj_ + "/none.wav", note));
  EXPECT_EQ(note, "unreadable: cannot open " + proj_ + "/none.wav");
  SourceFile folder;
  EXPECT_FALSE(folder.open(proj_, note));
  EXPECT_EQ(note, "unreadable: read error on " + proj_);
}

// The peak memory of a child process that converts twenty minutes of a WAV, and ten of a FLAC
// decoded on the way, into their copies: a few MiB above what it held before, where a file
// held whole would add the WAV's 106 MB (the FLAC's 106 MB of floats) and the copy's.
TEST_F(decodecopy, a_long_conversion_holds_a_few_mib) {
  const struct {
    std::string path;
    const char* kind;
    int seconds;
  } takes[] = {
      {tone("long.wav", {"-r", "44100", "-b", "16", "-c", "1"}, 1200), "WAVE", 1200},
      {tone("long.flac", {"-r", "44100", "-b", "16", "-c", "1"}, 600), "FLAC", 600},
  };
  for (const auto& take : takes) {
    SCOPED_TRACE(take.path);
    std::string answer;
    long long growth = 0;
    ASSERT_TRUE(testing::child_memory_growth([&] { return decode(take.path, take.kind); }, answer,
                                             growth))
        << answer;
    ASSERT_EQ(answer, "");
    EXPECT_LT(growth, 24 * 1024) << "KiB of growth";
    EXPECT_EQ(soxi("-s", copy_of(fs::path(take.path).stem().string() + ".wav")),
              std::to_string(take.seconds * 48000));
  }
}

}  // namespace
}  // namespace korrin
