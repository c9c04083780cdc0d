// A video's handed-in audio: the float WAV it must be, the encoder priming read from the
// video's edit list (an AAC MP4 made by ffmpeg, and edit lists written by hand), the copy's
// bytes, name and note.
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/posix_machine.h"
#include "runtime/ptx_compat.h"
#include "media/ptx_videoaudio.h"
#include "media/ptx_videoaudio_internal.h"
#include "support/held_conversion.h"
#include "support/media_tools.h"
#include "support/memory_machine.h"
#include "support/support.h"

namespace korrin {
namespace {

using testing::be16;
using testing::be32;
using testing::be64;
using testing::box;
using testing::full;

// The RIFF helpers pack little-endian, while the movie boxes further down are built with the
// big-endian be16, be32 and be64. Swapping one family for the other gives files whose sizes and
// counts are read wrongly.
Bytes le16(std::uint32_t v) { return compat::pack_uint_le(v, 2); }
Bytes le32(std::uint32_t v) { return compat::pack_u32_le(v); }

// A WAV of the format tag, channels, rate and bits, with the chunks given before its data.
Bytes wav(std::uint32_t tag, std::uint32_t channels, std::uint32_t rate, std::uint32_t bits, const Bytes& data,
          const Bytes& before_data = "") {
  // The byte rate and the block size both follow from channels times bits over 8. Stereo 32-bit
  // gives a block of 2 * 32 / 8 = 8 bytes, and at 48000 Hz 384000 bytes a second. Zero channels or
  // a zero rate pass straight into the header, which the refusal cases rely on.
  const Bytes fmt = "fmt " + le32(16) + le16(tag) + le16(channels) + le32(rate) + le32(rate * channels * bits / 8) +
                    le16(channels * bits / 8) + le16(bits);
  // With no extra chunk the samples start at byte 44: 12 for RIFF, size and WAVE, 24 for the fmt
  // chunk, 8 for the data header. Tests that cut the file by offset depend on this layout. No pad
  // byte is added after the data or after before_data, so a caller passing an odd chunk must pad
  // it itself.
  const Bytes body = "WAVE" + fmt + before_data + "data" + le32(static_cast<std::uint32_t>(data.size())) + data;
  // The RIFF size counts from WAVE on, leaving out the eight bytes before it: 36 plus the data
  // size for the plain header.
  return "RIFF" + le32(static_cast<std::uint32_t>(body.size())) + body;
}

// Only format tag 3 at 32 bits in a plain fmt chunk is taken; the refused cases each start from a
// good file or a bare header and break something the reader depends on. The three taken cases show
// what it tolerates: the plain file, a foreign chunk to step over, and a data chunk whose stated
// size runs past the end.
TEST(videoaudio, read_float_wav) {
  const Bytes samples(48, '\x01');  // six stereo frames of 32-bit samples
  // The cuts follow from the 44-byte header. Keeping 44 + 20 bytes leaves 20 of the 48 data bytes,
  // which is two whole frames of 8; the odd 4 bytes do not count, though the header still states
  // 48. Keeping 36 bytes ends the file right before the data header. The odd chunk states 3 bytes
  // but takes 4 with its pad, so a reader that forgets the pad misses the data chunk.
  const struct {
    const char* name;
    Bytes bytes;
    bool taken;
    // Compared only when the file is taken; the zeros of the refused cases are not checked.
    std::uint64_t frames;
  } cases[] = {
      {"float stereo", wav(3, 2, 48000, 32, samples), true, 6},
      {"an odd chunk before the data, padded", wav(3, 2, 48000, 32, samples, "LIST" + le32(3) + "abc" + Bytes(1, '\0')),
       true, 6},
      {"data cut by the end of the file", wav(3, 2, 48000, 32, samples).substr(0, 44 + 20), true, 2},
      {"16-bit PCM", wav(1, 2, 48000, 16, samples), false, 0},
      {"the extensible form", wav(0xfffe, 2, 48000, 32, samples), false, 0},
      {"no channels", wav(3, 0, 48000, 32, samples), false, 0},
      {"rate 0", wav(3, 2, 0, 32, samples), false, 0},
      {"no data chunk", wav(3, 2, 48000, 32, samples).substr(0, 36), false, 0},
      {"not RIFF", "RIFX" + wav(3, 2, 48000, 32, samples).substr(4), false, 0},
      {"19 bytes", wav(3, 2, 48000, 32, samples).substr(0, 19), false, 0},
      {"a data chunk before fmt", "RIFF" + le32(100) + "WAVE" + "data" + le32(0) + "fmt " + le32(16), false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const videoaudio::FloatWav f = videoaudio::read_float_wav(c.bytes);
    EXPECT_EQ(f.taken, c.taken);
    // A refused file promises nothing about its other fields, so they are left unchecked.
    if (c.taken) {
      EXPECT_EQ(f.channels, 2u);
      EXPECT_EQ(f.rate, 48000u);
      EXPECT_EQ(f.frames, c.frames);
    }
  }
}

// The float WAVs the tools write: sox writes the plain form that is taken, ffmpeg the
// extensible form that is not.
TEST(videoaudio, float_wavs_from_the_tools) {
  testing::TempDir dir;
  const auto plain = dir.path() / "sox.wav";
  // The -n input makes sox generate the sound itself, so no sample file is needed: 0.1 s at 48000
  // Hz is the 4800 frames expected below.
  ASSERT_TRUE(testing::run_tool({"sox", "-n", "-r", "48000", "-b", "32", "-e", "floating-point", "-c", "2",
                                 plain.string(), "synth", "0.1", "sine", "440"}));
  const videoaudio::FloatWav f = videoaudio::read_float_wav(testing::read_file(plain));
  EXPECT_TRUE(f.taken);
  EXPECT_EQ(f.frames, 4800u);
  const auto extensible = dir.path() / "ffmpeg.wav";
  ASSERT_TRUE(testing::ffmpeg({"-f", "lavfi", "-i", "sine=sample_rate=48000", "-t", "0.1", "-c:a", "pcm_f32le"},
                              extensible));
  EXPECT_FALSE(videoaudio::read_float_wav(testing::read_file(extensible)).taken);
}

// A movie whose sound track has the media header and edit list given, behind a video track.
std::string movie(std::uint8_t mdhd_version, std::uint32_t scale, bool with_edits, std::uint8_t elst_version,
                  const std::vector<std::int64_t>& media_times) {
  // The entry count comes first, then the entries: 12 bytes each in version 0 (32-bit duration and
  // media time), 20 in version 1 (64-bit both). The last field is the playing rate as 16.16 fixed
  // point, so 0x10000 is normal speed. A media time of -1 becomes all ones in either width, the
  // mark of an empty edit.
  std::string elst = be32(static_cast<std::uint32_t>(media_times.size()));
  for (std::int64_t t : media_times)
    elst += elst_version == 1 ? be64(1000) + be64(static_cast<std::uint64_t>(t)) + be32(0x10000)
                              : be32(1000) + be32(static_cast<std::uint32_t>(t)) + be32(0x10000);
  // Version 1 widens the two leading times from 4 to 8 bytes each, and the duration too, which
  // moves the time scale from 8 to 16 bytes into the fields. A reader that ignores the version
  // takes part of a time for the scale.
  const std::string mdhd = mdhd_version == 1 ? full(1, std::string(16, '\0') + be32(scale) + be64(0))
                                             : full(0, std::string(8, '\0') + be32(scale) + be32(0));
  // Both tracks share the same media header and, where they have one, the same edit list; only the
  // handler type tells them apart.
  const auto trak = [&](const char* handler, bool edits) {
    return box("trak", box("tkhd", full(0, std::string(80, '\0'))) +
                           (edits ? box("edts", box("elst", full(elst_version, elst))) : "") +
                           box("mdia", box("mdhd", mdhd) + box("hdlr", full(0, be32(0) + handler + std::string(12, '\0')))));
  };
  return box("ftyp", "isom") + box("moov", box("mvhd", full(0, std::string(96, '\0'))) + trak("vide", true) +
                                               trak("soun", with_edits));
}

// The priming is the media time of the first edit that is not empty, turned from the track's time
// scale into frames at the rate asked for. For 1024 at a scale of 44100 that is 1024 * 48000 /
// 44100 = 1114.56, rounded to 1115. A media time of 0 is a case of its own and gives 2112, unlike
// a missing, entryless or all-empty list, which gives 0. A codec other than AAC, a zero time scale
// or a file cut inside its movie header also gives 0, not a failure.
TEST(videoaudio, encoder_priming) {
  testing::MemoryFs fs;
  testing::MemoryHost host(fs);
  const struct {
    const char* name;
    std::string bytes;
    const char* codec;
    std::int64_t priming;
  } cases[] = {
      {"1024 at 48000", movie(0, 48000, true, 0, {1024}), "AAC", 1024},
      {"an empty edit first", movie(0, 48000, true, 0, {-1, 2048}), "AAC", 2048},
      {"only empty edits", movie(0, 48000, true, 0, {-1, -1}), "AAC", 0},
      {"a media time of 0", movie(0, 48000, true, 0, {0}), "AAC", 2112},
      {"at another time scale", movie(0, 44100, true, 0, {1024}), "AAC", 1115},  // 1024/44100 s at 48000
      {"64-bit headers and entries", movie(1, 48000, true, 1, {-1, 960}), "AAC", 960},
      {"no edit list", movie(0, 48000, false, 0, {}), "AAC", 0},
      {"no entries", movie(0, 48000, true, 0, {}), "AAC", 0},
      {"time scale 0", movie(0, 0, true, 0, {1024}), "AAC", 0},
      {"another codec", movie(0, 48000, true, 0, {1024}), "MP3", 0},
      {"a damaged file", movie(0, 48000, true, 0, {1024}).substr(0, 100), "AAC", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case replaces the file at the same path, so the answer must come from the bytes just
    // added.
    fs.add_file("/films/clip.mp4", c.bytes);
    EXPECT_EQ(videoaudio::encoder_priming(&host, "/films/clip.mp4", c.codec, 48000), c.priming);
  }
  // A missing video and a missing host both count as no priming, so a caller needs no check of its
  // own before asking.
  EXPECT_EQ(videoaudio::encoder_priming(&host, "/films/gone.mp4", "AAC", 48000), 0);
  EXPECT_EQ(videoaudio::encoder_priming(nullptr, "/films/clip.mp4", "AAC", 48000), 0);

  // An entry count far past the entries the file holds.
  std::string counted = movie(0, 48000, true, 0, {-1});
  const std::size_t elst = counted.find("elst");
  counted.replace(elst + 8, 4, be32(0x7fffffff));
  fs.add_file("/films/counted.mp4", counted);
  EXPECT_EQ(videoaudio::encoder_priming(&host, "/films/counted.mp4", "AAC", 48000), 0);
}

// An AAC movie made by ffmpeg: its edit list leaves out the encoder's 1024 frames.
TEST(videoaudio, ffmpeg_priming) {
  testing::TempDir dir;
  const auto path = dir.path() / "aac.mp4";
  ASSERT_TRUE(testing::ffmpeg({"-f", "lavfi", "-i", "testsrc=size=32x32:rate=25", "-f", "lavfi", "-i",
                               "sine=frequency=440:sample_rate=48000", "-t", "0.2", "-c:v", "libx264", "-pix_fmt",
                               "yuv420p", "-c:a", "aac"},
                              path));
  // The movie has to be made on disk for ffmpeg, then goes into the memory file system, so the
  // reader takes the same route as for the hand-written edit lists.
  testing::MemoryFs fs;
  testing::MemoryHost host(fs);
  fs.add_file("/v/aac.mp4", testing::read_file(path));
  EXPECT_EQ(videoaudio::encoder_priming(&host, "/v/aac.mp4", "AAC", 48000), 1024);
}

// The copy is rebuilt with a new header, not patched, and compared whole, so a stale size field
// shows as well as a wrong sample offset. The output is replaced by each call, not added to.
TEST(videoaudio, copy_bytes) {
  Bytes samples;
  // Ten stereo frames whose values all differ, left positive and right negative, so that a cut at
  // the wrong frame or between the channels cannot pass.
  for (int k = 0; k < 10; ++k) samples += le32(0x3f000000u + k) + le32(0xbf000000u + k);
  const Bytes in = wav(3, 2, 44100, 32, samples);
  const videoaudio::FloatWav f = videoaudio::read_float_wav(in);
  ASSERT_TRUE(f.taken);
  Bytes out;
  ASSERT_TRUE(videoaudio::copy_bytes(in, f, 3, out));
  // Three frames of 8 bytes are 24 bytes: 56 of the 80 data bytes stay, and the RIFF size becomes
  // 36 + 56 = 92.
  EXPECT_EQ(out, wav(3, 2, 44100, 32, samples.substr(24)));
  ASSERT_TRUE(videoaudio::copy_bytes(in, f, 0, out));
  EXPECT_EQ(out, in);
  // A WAV shorter than its priming: an empty data chunk.
  ASSERT_TRUE(videoaudio::copy_bytes(in, f, 11, out));
  EXPECT_EQ(out, wav(3, 2, 44100, 32, ""));
  // Data that a RIFF size field cannot count is refused before anything is copied.
  videoaudio::FloatWav huge = f;
  // The limit is 4294967295 less the 36 bytes of header that the RIFF size also counts, which is
  // 4294967259. One frame past the whole frames that fit is 536870908, or 4294967264 bytes. Only
  // the frame count is raised and the buffer still holds ten frames, so the check has to work from
  // the count.
  huge.frames = 4294967259u / 8 + 1;
  EXPECT_FALSE(videoaudio::copy_bytes(in, huge, 0, out));
}

// A name is the video's stem with .1.wav, then _2, _3 and so on until it is free. The set carries
// over from call to call, which is why the order of these calls matters.
TEST(videoaudio, copy_name) {
  testing::MemoryFs fs;
  testing::MemoryMachine machine(fs);
  std::set<std::string> taken = {"other.1.wav"};
  EXPECT_EQ(videoaudio::copy_name(machine, "/films/clip.mp4", taken), "clip.1.wav");
  EXPECT_EQ(videoaudio::copy_name(machine, "/cuts/clip.mov", taken), "clip.1_2.wav");
  // Names are compared with their case folded but keep their own spelling: CLIP clashes with
  // clip.1.wav and clip.1_2.wav and so gets _3, and the set stores it as clip.1_3.wav. The
  // backslash counts as a separator here too.
  EXPECT_EQ(videoaudio::copy_name(machine, "D:\\cuts\\CLIP.m4v", taken), "CLIP.1_3.wav");
  EXPECT_EQ(videoaudio::copy_name(machine, "/films/other.mxf", taken), "other.1_2.wav");
  EXPECT_EQ(taken, (std::set<std::string>{"clip.1.wav", "clip.1_2.wav", "clip.1_3.wav", "other.1.wav",
                                          "other.1_2.wav"}));
}

// The last three numbers are the priming, the frames of silence ahead and the gaps; each adds its
// clause only when it is not zero. The milliseconds are the priming over the rate: 1024 / 48000
// gives 21.3 and 2112 / 48000 gives 44.0.
TEST(videoaudio, copy_note) {
  const std::string head =
      "the audio of the video D:\\Films\\clip.mp4 (AAC, 48000 Hz, 2 channel(s)) is DECODED by Windows Media "
      "Foundation, the decoder Windows carries, to a WAV copy for the session, 32-bit float";
  EXPECT_EQ(videoaudio::copy_note("D:\\Films\\clip.mp4", "AAC", 48000, 2, 0, 0, 0), head);
  EXPECT_EQ(videoaudio::copy_note("D:\\Films\\clip.mp4", "AAC", 48000, 2, 1024, 0, 0),
            head +
                ": the encoder's first 1024 frames (its priming, which REAPER plays as a delay) are left out, as Pro "
                "Tools' own import of a video leaves them out, so the audio lines up with the picture 21.3 ms "
                "earlier than in REAPER");
  EXPECT_EQ(videoaudio::copy_note("D:\\Films\\clip.mp4", "AAC", 48000, 2, 2112, 888, 3),
            head +
                ": the encoder's first 2112 frames (its priming, which REAPER plays as a delay) are left out, as Pro "
                "Tools' own import of a video leaves them out, so the audio lines up with the picture 44.0 ms "
                "earlier than in REAPER; 888 frames of silence ahead, where the audio's time stamps start; its time "
                "stamps hold 3 gap(s), written as silence (REAPER plays such a video that way from a place past its "
                "first 65535 frames, and without the gaps from its start)");
}

// The whole copy: an AAC movie made by ffmpeg and its sound as a float WAV made by sox,
// entered in the table the application fills.
struct Copies {
  // Declared first so that it is destroyed last, after the members that work on files inside it.
  // The table also keeps a pointer to the host member beside it, so a Copies must stay where it
  // was built.
  testing::TempDir dir;
  PosixMachine machine;
  PosixMediaHost host;
  MediaCopies copies;
  std::string video, wav;

  Copies() {
    video = (dir.path() / "films" / "clip.mp4").string();
    wav = (dir.path() / "handed" / "clip audio.wav").string();
    // Only the input folders are made. The session folder is left for the copying to create, and
    // the refusal test counts on it being absent until a copy is written.
    std::filesystem::create_directories(dir.path() / "films");
    std::filesystem::create_directories(dir.path() / "handed");
    // EXPECT and not ASSERT, since a fatal assertion returns from the function and cannot be used
    // in a constructor. If a tool fails, the test goes on and its later checks fail as well.
    EXPECT_TRUE(testing::ffmpeg({"-f", "lavfi", "-i", "testsrc=size=32x32:rate=25", "-f", "lavfi", "-i",
                                 "sine=frequency=440:sample_rate=48000", "-t", "0.2", "-c:v", "libx264", "-pix_fmt",
                                 "yuv420p", "-c:a", "aac"},
                                video));
    EXPECT_TRUE(testing::run_tool({"sox", "-n", "-r", "48000", "-b", "32", "-e", "floating-point", "-c", "2", wav,
                                   "synth", "0.2", "sine", "440"}));
    copies.host = &host;
    copies.session_folder = (dir.path() / "Session").string();
    copies.audio_folder = (dir.path() / "Session" / "Audio Files").string();
  }
  // The key is the absolute path with its case folded, the form under which video_audio_copy finds
  // the entry. The audio holds the WAV's path, the codec, the frames of silence ahead and the
  // number of gaps.
  void hand_in(const std::string& path, VideoAudio audio) {
    copies.video_audio[machine.fold_case(machine.abs_path(path))] = std::move(audio);
  }
  std::string copy_of(const std::string& name) {
    return testing::read_file(dir.path() / "Session" / "Audio Files" / name);
  }
};

// Follows one video through the table: the copy is named, written without its priming, and entered
// in the paths, rates, counts and notes. The rate asked for is the WAV's own, so nothing is
// converted.
TEST(videoaudio, video_audio_copy) {
  Copies c;
  // The 3000 frames of silence are counted before the priming is dropped, so the note gives 3000 -
  // 1024 = 1976. They and the gaps only shape the note: the samples handed in already hold that
  // silence, and the copy adds none.
  c.hand_in(c.video, {c.wav, "AAC", 3000, 2});
  EXPECT_EQ(video_audio_copy(c.machine, c.copies, c.video, 48000, true), "");
  const std::string path = (c.dir.path() / "Session" / "Audio Files" / "clip.1.wav").string();
  // This map is keyed by the path as the caller gave it, unlike the folded key of the handed-in
  // table.
  EXPECT_EQ(c.copies.paths_used[c.video], path);
  EXPECT_EQ(c.copies.copies_written, std::set<std::string>{path});
  EXPECT_EQ(c.copies.copy_rates[path], 48000u);
  EXPECT_EQ(c.copies.decoded_count, 1u);
  EXPECT_EQ(c.copies.converted_count, 0u);
  ASSERT_EQ(c.copies.notes.size(), 1u);
  EXPECT_EQ(c.copies.notes[0],
            "the audio of the video " + c.video +
                " (AAC, 48000 Hz, 2 channel(s)) is DECODED by Windows Media Foundation, the decoder Windows carries, "
                "to a WAV copy for the session, 32-bit float: the encoder's first 1024 frames (its priming, which "
                "REAPER plays as a delay) are left out, as Pro Tools' own import of a video leaves them out, so the "
                "audio lines up with the picture 21.3 ms earlier than in REAPER; 1976 frames of silence ahead, where "
                "the audio's time stamps start; its time stamps hold 2 gap(s), written as silence (REAPER plays such "
                "a video that way from a place past its first 65535 frames, and without the gaps from its start)");
  // The copy is the handed-in samples after the priming, byte for byte.
  const std::string handed = testing::read_file(c.wav);
  const videoaudio::FloatWav in = videoaudio::read_float_wav(handed);
  const std::string copy = c.copy_of("clip.1.wav");
  const videoaudio::FloatWav out = videoaudio::read_float_wav(copy);
  ASSERT_TRUE(out.taken);
  EXPECT_EQ(out.frames, in.frames - 1024);
  // Offsets are in bytes, at 8 a stereo frame: the copy's data begins 8192 bytes into the
  // handed-in data.
  EXPECT_EQ(copy.substr(out.data_start), handed.substr(in.data_start + 1024 * 8, (in.frames - 1024) * 8));
  // The same video again: taken up once.
  EXPECT_EQ(video_audio_copy(c.machine, c.copies, c.video, 48000, true), "");
  EXPECT_EQ(c.copies.decoded_count, 1u);

  // A second video of the same stem, in another container: the next name.
  const std::string mov = (c.dir.path() / "films" / "clip.mov").string();
  std::filesystem::copy_file(c.video, mov);
  c.hand_in(mov, {c.wav, "AAC", 0, 0});
  EXPECT_EQ(video_audio_copy(c.machine, c.copies, mov, 48000, true), "");
  EXPECT_TRUE(std::filesystem::exists(c.dir.path() / "Session" / "Audio Files" / "clip.1_2.wav"));
}

// Here the rate asked for differs from the WAV's, so the decoded copy is also converted. The same
// movie serves both halves: handed in as MP3 its edit list is ignored, handed in as AAC it takes
// off 1024 frames.
TEST(videoaudio, converted_copy) {
  Copies c;
  c.hand_in(c.video, {c.wav, "MP3", 0, 0});  // no priming for a codec other than AAC
  EXPECT_EQ(video_audio_copy(c.machine, c.copies, c.video, 44100, false), "");
  ASSERT_EQ(c.copies.notes.size(), 2u);
  // The first note tells of the decoding, the second of the conversion. The 19 is the length of
  // the text after the video's path, so the rest of the note's wording is left open.
  EXPECT_EQ(c.copies.notes[1].substr(0, c.video.size() + 19), c.video + " (its decoded copy)");
  EXPECT_EQ(c.copies.converted_count, 1u);
  const videoaudio::FloatWav out = videoaudio::read_float_wav(c.copy_of("clip.1.wav"));
  ASSERT_TRUE(out.taken);
  EXPECT_EQ(out.rate, 44100u);
  EXPECT_EQ(out.frames, 8820u);  // 9600 frames at 48000 Hz
  // The rate recorded is the one before conversion, though the file written is at 44100 Hz.
  EXPECT_EQ(c.copies.copy_rates[(c.dir.path() / "Session" / "Audio Files" / "clip.1.wav").string()], 48000u);

  // Converted as it is read from the handed-in WAV, the copy holds the bytes of the copy made
  // whole and converted whole, with and without the priming left out.
  const std::string handed = testing::read_file(c.wav);
  const videoaudio::FloatWav in = videoaudio::read_float_wav(handed);
  // The priming is counted in frames of the handed-in rate, so it has to go before the conversion:
  // 1024 frames at 48000 Hz would be 940.8 at 44100 Hz, not a whole number to cut afterwards.
  auto held = [&](std::int64_t priming) {
    Bytes whole;
    EXPECT_TRUE(videoaudio::copy_bytes(handed, in, priming, whole));
    return testing::whole_conversion(whole, 44100);
  };
  EXPECT_EQ(c.copy_of("clip.1.wav"), held(0));
  const std::string aac = (c.dir.path() / "films" / "aac.mp4").string();
  std::filesystem::copy_file(c.video, aac);
  c.hand_in(aac, {c.wav, "AAC", 0, 0});
  EXPECT_EQ(video_audio_copy(c.machine, c.copies, aac, 44100, false), "");
  EXPECT_EQ(c.copy_of("aac.1.wav"), held(1024));
  EXPECT_EQ(c.copies.converted_count, 2u);
}

// Three videos meet the three refusals: nothing handed in, a WAV of the wrong form, and a WAV that
// cannot be opened. A refusal comes back as the returned text, where an empty text means success.
TEST(videoaudio, refusals) {
  Copies c;
  const std::string ffmpeg_wav = (c.dir.path() / "handed" / "extensible.wav").string();
  ASSERT_TRUE(testing::ffmpeg({"-f", "lavfi", "-i", "sine=sample_rate=48000", "-t", "0.1", "-c:a", "pcm_f32le"},
                              ffmpeg_wav));
  const std::string other = (c.dir.path() / "films" / "other.mp4").string();
  const std::string gone = (c.dir.path() / "films" / "gone.mp4").string();
  // Both are real copies of the movie, so the refusals can only come from their audio; for
  // gone.mp4 it is the WAV that does not exist, not the video.
  std::filesystem::copy_file(c.video, other);
  std::filesystem::copy_file(c.video, gone);
  c.hand_in(other, {ffmpeg_wav, "AAC", 0, 0});
  c.hand_in(gone, {(c.dir.path() / "handed" / "none.wav").string(), "AAC", 0, 0});
  EXPECT_EQ(video_audio_copy(c.machine, c.copies, c.video, 48000, true), "no sound of the video handed in");
  EXPECT_EQ(video_audio_copy(c.machine, c.copies, other, 48000, true),
            "the video's audio handed in is not a 32-bit float WAV");
  EXPECT_EQ(video_audio_copy(c.machine, c.copies, gone, 48000, true),
            "the video's audio handed in is not read (unreadable: cannot open " +
                (c.dir.path() / "handed" / "none.wav").string() + ")");
  // Each answer is given again, and nothing was written.
  c.hand_in(c.video, {c.wav, "AAC", 0, 0});
  // The audio is now in the table, yet the first answer stands: a refusal is kept for each video
  // and is not tried again. All sounds must therefore be handed in before the first request for
  // their video.
  EXPECT_EQ(video_audio_copy(c.machine, c.copies, c.video, 48000, true), "no sound of the video handed in");
  // One entry for each video; the repeated request adds none.
  EXPECT_EQ(c.copies.refusals.size(), 3u);
  EXPECT_FALSE(std::filesystem::exists(c.dir.path() / "Session"));
  EXPECT_EQ(c.copies.decoded_count, 0u);
}

}  // namespace
}  // namespace korrin
