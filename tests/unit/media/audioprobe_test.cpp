// The audio file probe: files made with sox on the disk, hand-made headers in memory for the
// edge cases of the chunk walk and the WAV and AIFF fields, and the offline facts text.
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/posix_machine.h"
#include "media/ptx_audioprobe.h"
#include "runtime/ptx_compat.h"
#include "support/failure.h"
#include "support/support.h"
#include "support/volume_machine.h"

namespace korrin {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::VolumeMachine;

// The lists are the channel counts a caller accepts, and a file with another count is refused. The
// refusal words the list through widths_word, which is why nine channels against kWide reads "only
// stereo was taught here".
const std::vector<std::int32_t> kMono = {1};
const std::vector<std::int32_t> kStereo = {2};
const std::vector<std::int32_t> kWide = {3, 4, 5, 6, 7, 8};

using testing::failure_of;

// The facts of a probe in one line, or the failure of making it.
std::string facts(const AudioProbe& p) {
  // AIFF is asked first, so an AIFF is named as such whatever the float flag says.
  std::string kind = p.is_aiff ? "AIFF" : p.is_float ? "float WAV" : "WAV";
  return kind + " " + std::to_string(p.channels) + " ch, " + std::to_string(p.rate) + " Hz, " +
         std::to_string(p.bits) + " bit, " + std::to_string(p.frames) + " frames at " +
         std::to_string(p.data_offset) + "; " + compat::join(p.chunk_ids, ",");
}

// Puts success and failure into one text, so a table needs a single expected string per case. "no
// failure" is what failure_of returns when the probe went through, and only then does out hold the
// facts.
std::string probe_text(const ac::Machine& machine, const std::string& path,
                       const std::vector<std::int32_t>& widths) {
  std::string out;
  std::string f = failure_of([&] { out = facts(probe_audio_file(machine, path, widths)); });
  return f == "no failure" ? out : f;
}

// The variable changes how a file's place is named, and some tests set it. Clearing it on both
// sides keeps a value from the shell, or from a test that stopped early, out of the next one.
class Env : public ::testing::Test {
 protected:
  void SetUp() override { ::unsetenv("FALTRIX_VOLPATH_AS"); }
  void TearDown() override { ::unsetenv("FALTRIX_VOLPATH_AS"); }
};
using audioprobe = Env;

// ---------------------------------------------------------------------------------------------
// Files made with sox.

TEST_F(audioprobe, files_made_with_sox) {
  TempDir tmp;
  const std::string dir = tmp.path().string();
  // The offsets follow from the chunks before the samples: 12 + 24 + 8 = 44 for a plain fmt, 12 +
  // 48 + 12 + 8 = 80 with a 40-byte fmt and a fact chunk, and 12 + 26 + 12 + 8 = 58 with an
  // 18-byte fmt. In the AIFFs the COMT chunk takes 34 bytes ahead of the usual 54, which gives 88.
  const struct {
    const char* name;
    std::vector<std::string> format;  // sox's output options
    std::vector<std::int32_t> widths;
    const char* expected;
  } cases[] = {
      {"mono16.wav", {"-r", "48000", "-b", "16", "-c", "1"}, kMono,
       "WAV 1 ch, 48000 Hz, 16 bit, 480 frames at 44; fmt ,data"},
      // sox writes 24 bits in the extensible form with a PCM sub-format.
      {"stereo24.wav", {"-r", "48000", "-b", "24", "-c", "2"}, kStereo,
       "WAV 2 ch, 48000 Hz, 24 bit, 480 frames at 80; fmt ,fact,data"},
      {"float32.wav", {"-r", "44100", "-e", "floating-point", "-b", "32", "-c", "1"}, kMono,
       "float WAV 1 ch, 44100 Hz, 32 bit, 441 frames at 58; fmt ,fact,data"},
      {"six.wav", {"-r", "48000", "-b", "16", "-c", "6"}, kWide,
       "WAV 6 ch, 48000 Hz, 16 bit, 480 frames at 80; fmt ,fact,data"},
      {"stereo16.aif", {"-r", "44100", "-b", "16", "-c", "2"}, kStereo,
       "AIFF 2 ch, 44100 Hz, 16 bit, 441 frames at 88; COMT,COMM,SSND"},
      {"mono24.aiff", {"-r", "44100", "-b", "24", "-c", "1"}, kMono,
       "AIFF 1 ch, 44100 Hz, 24 bit, 441 frames at 88; COMT,COMM,SSND"},
      {"eight.wav", {"-r", "44100", "-b", "8", "-c", "1"}, kMono,
       "Refuse: the WAV is format tag 1, 8 bit: only 16- and 24-bit PCM and 32-bit float were "
       "taught"},
      {"int32.wav", {"-r", "44100", "-e", "signed", "-b", "32", "-c", "1"}, kMono,
       "Refuse: the WAV is format tag 1, 32 bit: only 16- and 24-bit PCM and 32-bit float were "
       "taught"},
      {"compressed.aif", {"-t", "aifc", "-r", "44100", "-b", "16", "-c", "1"}, kMono,
       "Refuse: the audio is not a RIFF WAVE file nor an AIFF (RF64, AIFF-C and other containers "
       "were not taught)"},
      {"stereo_as_mono.wav", {"-r", "48000", "-b", "16", "-c", "2"}, kMono,
       "Refuse: the WAV is 2 channel(s), 16 bit: only mono was taught here"},
      {"nine.wav", {"-r", "48000", "-b", "16", "-c", "9"}, kWide,
       "Refuse: the WAV is 9 channel(s), 16 bit: only stereo was taught here"},
      {"stereo_as_mono.aif", {"-r", "44100", "-b", "16", "-c", "2"}, kMono,
       "Refuse: the AIFF is 2 channel(s): only mono was taught here"},
  };
  PosixMachine machine;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir + "/Audio/" + c.name;
    fs::create_directories(dir + "/Audio");
    std::vector<std::string> argv = {"sox", "-n"};
    argv.insert(argv.end(), c.format.begin(), c.format.end());
    // The path goes before the effects, as sox expects. A sine of 0.01 seconds is 480 frames at
    // 48000 Hz and 441 at 44100, the counts in the table.
    argv.insert(argv.end(), {path, "synth", "0.01", "sine", "440", "vol", "0.5"});
    // An assertion and not an expectation: without the file, the probe below would report it as
    // absent and hide that sox was the cause.
    ASSERT_TRUE(testing::run_program(argv)) << "sox could not make " << c.name;
    EXPECT_EQ(probe_text(machine, path, c.widths), c.expected);
  }

  // An empty sound: a data chunk of no bytes.
  const std::string empty = dir + "/Audio/empty.wav";
  ASSERT_TRUE(testing::run_program({"sox", "-n", "-r", "48000", "-b", "16", "-c", "1", empty,
                                    "trim", "0", "0"}));
  // Zero bytes would divide evenly into samples, but an empty data chunk is refused with the same
  // words as a broken one.
  EXPECT_EQ(probe_text(machine, empty, kMono),
            "Refuse: the WAV's data is not a whole number of samples");

  // An odd-sized chunk between fmt and data moves the walk on by its size and a pad byte.
  Bytes plain = testing::read_file(dir + "/Audio/mono16.wav");
  // Twelve bytes in all: id, size, three bytes of body and the pad, which the size of 3 does not
  // count.
  const Bytes odd = "LIST" + compat::pack_u32_le(3) + "abc" + '\0';
  // Byte 36 is the end of the 12-byte head and the 24-byte fmt chunk, so the new chunk lands
  // between fmt and data. The samples move from 44 to 56. A walk that forgot the pad would land
  // one byte early and miss the data chunk.
  testing::write_file(dir + "/Audio/odd.wav", plain.substr(0, 36) + odd + plain.substr(36));
  EXPECT_EQ(probe_text(machine, dir + "/Audio/odd.wav", kMono),
            "WAV 1 ch, 48000 Hz, 16 bit, 480 frames at 56; fmt ,LIST,data");

  // RF64 is the same file with a 64-bit size chunk, which was not taught.
  testing::write_file(dir + "/Audio/big.wav", "RF64" + compat::pack_u32_le(0xffffffff) + "WAVE" +
                                                  "ds64" + compat::pack_u32_le(28) +
                                                  Bytes(28, '\0') + plain.substr(12));
  // The first four bytes decide: the chunks after ds64 are those of a file that probed well above,
  // and they do not rescue this one.
  EXPECT_EQ(probe_text(machine, dir + "/Audio/big.wav", kMono),
            "Refuse: the audio is not a RIFF WAVE file nor an AIFF (RF64, AIFF-C and other "
            "containers were not taught)");
}

TEST_F(audioprobe, a_real_file_gets_its_times_and_place) {
  TempDir tmp;
  fs::create_directories(tmp.path() / "Recordings");
  const std::string file = (tmp.path() / "Recordings" / "Take 1.wav").string();
  ASSERT_TRUE(testing::run_program({"sox", "-n", "-r", "48000", "-b", "24", "-c", "1", file,
                                    "synth", "0.01", "sine", "440"}));
  PosixMachine machine;
  // A folder written the Windows way ('\') names the same file on this system.
  const AudioProbe p =
      probe_audio_file(machine, tmp.path().string() + "/Recordings\\Take 1.wav", kMono);
  // The probe reports the path with the separators turned, not the mixed spelling it was given.
  EXPECT_EQ(p.path, file);
  // The real times depend on when the test runs, so they are just required to be there. Exact
  // values are checked on the in-memory machine further down.
  EXPECT_GT(p.write_time, 0u);
  EXPECT_GT(p.creation_time, 0u);
  EXPECT_EQ(p.file_name, "Take 1.wav");
  EXPECT_EQ(p.stem, "Take 1");
  EXPECT_EQ(p.serial, Bytes(4, '\0'));
  EXPECT_EQ(p.label, p.volume);
  ASSERT_FALSE(p.folders.empty());
  EXPECT_EQ(p.folders.back(), "Recordings");
  // On the startup disk the volume's root and the folders spell the file's real path.
  if (p.mount == "/") {
    // The temporary folder may lie on the startup disk or on a mounted volume, depending on the
    // computer, so the expectations branch on the mount that was found.
    EXPECT_EQ(p.volume, "Macintosh HD");
    // fs::canonical resolves links, which matters on macOS, where the temporary folder is reached
    // through one: /var leads to /private/var. The folders must spell the resolved path.
    EXPECT_EQ("/" + compat::join(p.folders, "/") + "/" + p.file_name,
              fs::canonical(file).string());
  } else {
    EXPECT_EQ(p.mount, "/Volumes/" + p.volume + "/");
  }

  // With drive letters asked for, a POSIX path has no lettered drive.
  ::setenv("FALTRIX_VOLPATH_AS", "windows", 1);
  // The parentheses are empty because they quote the drive, and a path that starts with "/" has
  // none.
  EXPECT_EQ(failure_of([&] { probe_audio_file(machine, file, kMono); }),
            "Refuse: the audio is not on a lettered volume (): not taught");
  ::setenv("FALTRIX_VOLPATH_AS", "other", 1);
  EXPECT_EQ(failure_of([&] { probe_audio_file(machine, file, kMono); }),
            "Refuse: the audio cannot be named in a Pro Tools session on this computer: Pro Tools "
            "runs on Windows and macOS, and a session names each file by a Windows drive or a "
            "Mac volume");
  // The variable is still "other" here, yet the answer is about the absent file. So the file is
  // looked for before its place is named, and a wrong path is not reported as an unsupported
  // computer.
  EXPECT_EQ(failure_of([&] { probe_audio_file(machine, tmp.path().string() + "/none.wav", kMono); }),
            "Refuse: no audio file at " + tmp.path().string() + "/none.wav");
}

// ---------------------------------------------------------------------------------------------
// Hand-made headers.

Bytes le32(std::uint32_t v) { return compat::pack_u32_le(v); }
// The casts keep the low 8 bits of each shifted value, so anything above 16 bits is dropped. be32
// relies on that split when it joins two halves.
Bytes be16(std::uint32_t v) { return Bytes{static_cast<char>(v >> 8), static_cast<char>(v)}; }
Bytes be32(std::uint32_t v) { return be16(v >> 16) + be16(v & 0xffff); }
Bytes le16(std::uint32_t v) { return Bytes{static_cast<char>(v), static_cast<char>(v >> 8)}; }

// The size field holds the body's length without the pad byte, which is added after an odd body.
// big_chunk follows the same rule with a big-endian size.
Bytes chunk(std::string_view id, const Bytes& body) {
  Bytes out = std::string(id) + le32(static_cast<std::uint32_t>(body.size())) + body;
  if (body.size() % 2) out += '\0';
  return out;
}
Bytes big_chunk(std::string_view id, const Bytes& body) {
  Bytes out = std::string(id) + be32(static_cast<std::uint32_t>(body.size())) + body;
  if (body.size() % 2) out += '\0';
  return out;
}
// The size counts the "WAVE" word and the chunks, not the eight bytes before them. Cases that
// append a chunk by hand after this call leave the outer size short, and the probe still reads
// that chunk.
Bytes riff(const Bytes& chunks) { return "RIFF" + le32(4 + chunks.size()) + "WAVE" + chunks; }
Bytes form(const Bytes& chunks) { return "FORM" + be32(4 + chunks.size()) + "AIFF" + chunks; }
Bytes fmt(std::uint32_t tag, std::uint32_t channels, std::uint32_t rate, std::uint32_t bits) {
  // Bytes per frame with the bits cut to whole bytes: two channels of 24 bits give 6. The byte
  // rate is derived from it, so a rate of 0 makes that field 0 too.
  const std::uint32_t align = channels * (bits / 8);
  return le16(tag) + le16(channels) + le32(rate) + le32(rate * align) + le16(align) + le16(bits);
}
// The COMM body: channels, frames, bits and the rate as exponent word and mantissa.
Bytes comm(std::uint32_t channels, std::uint32_t frames, std::uint32_t bits,
           std::uint32_t exponent = 16384 + 14, std::uint64_t mantissa = 0xAC44ull << 48) {
  // The default exponent word is 16398, which is 16383 + 15, and the default mantissa has 0xAC44
  // in its top 16 bits. The value is then 0xAC44 = 44100. The mantissa goes out as two 32-bit
  // halves, the high one first.
  return be16(channels) + be32(frames) + be16(bits) + be16(exponent) +
         be32(static_cast<std::uint32_t>(mantissa >> 32)) +
         be32(static_cast<std::uint32_t>(mantissa));
}
// The filler is as long as the offset says, so the samples begin where a reader that honours the
// offset will look. The second word is the block size, left at 0.
Bytes ssnd(const Bytes& samples, std::uint32_t offset = 0) {
  return be32(offset) + be32(0) + Bytes(offset, '\0') + samples;
}

struct Header {
  const char* name;
  Bytes bytes;
  std::vector<std::int32_t> widths;
  const char* expected;
};

TEST_F(audioprobe, hand_made_headers) {
  const Bytes four_frames(8, '\x01');  // four 16-bit mono frames
  const Bytes m16 = fmt(1, 1, 48000, 16);
  // The extensible tag with an empty extension: 18 bytes hold no sub-format, so the tag stays
  // 65534 and is refused.
  const Bytes ext18 = le16(65534) + m16.substr(2) + le16(0);
  // The full 40-byte form: 16 bytes of fmt, the extension size 22, the valid bits, the channel
  // mask and a 16-byte sub-format whose first two bytes are the real tag, 1. The probe then treats
  // it as PCM.
  const Bytes ext40 = le16(65534) + fmt(1, 2, 48000, 24).substr(2) + le16(22) + le16(24) +
                      le32(3) + le16(1) + compat::unhex("000000001000800000aa00389b71");
  // Four frames of 16-bit mono are the 8 bytes in four_frames. A frame count that asks for more,
  // or a count of 0, is refused with both numbers in the message.
  const Bytes comm_44k = comm(1, 4, 16);
  // A second data chunk is listed but not used, while a later fmt replaces the earlier one: its
  // samples start at 12 + 24 + 24 + 8 = 68. Of a cut data chunk the bytes present count, so 10
  // bytes are 5 frames and 9 are refused. An SSND of size 8 with offset 16 holds 8 - 8 - 16 = -16
  // bytes. Exponent word 16445 with a full mantissa is just below 2^63 and rounds up to it as a
  // double, so it must be stopped before it becomes an integer.
  const Header cases[] = {
      {"empty file", "", kMono,
       "Refuse: the audio is not a RIFF WAVE file nor an AIFF (RF64, AIFF-C and other "
       "containers were not taught)"},
      {"11 bytes", Bytes("RIFF\4\0\0\0WAV", 11), kMono,
       "Refuse: the audio is not a RIFF WAVE file nor an AIFF (RF64, AIFF-C and other "
       "containers were not taught)"},
      {"RIFX", "RIFX" + le32(4) + "WAVE", kMono,
       "Refuse: the audio is not a RIFF WAVE file nor an AIFF (RF64, AIFF-C and other "
       "containers were not taught)"},
      {"AIFC", "FORM" + be32(4) + "AIFC" + big_chunk("COMM", comm_44k), kMono,
       "Refuse: the audio is not a RIFF WAVE file nor an AIFF (RF64, AIFF-C and other "
       "containers were not taught)"},
      {"header only", riff(""), kMono, "Refuse: the WAV has no fmt or no data chunk"},
      {"no data chunk", riff(chunk("fmt ", m16)), kMono,
       "Refuse: the WAV has no fmt or no data chunk"},
      {"a fmt block of 14 bytes",
       riff(chunk("fmt ", m16.substr(0, 14)) + chunk("data", four_frames)), kMono, "Refuse: the WAV has no fmt or no data chunk"},
      {"AIFF header only", form(""), kMono, "Refuse: the AIFF has no COMM or no SSND chunk"},
      {"data before fmt, a second data ignored",
       riff(chunk("data", four_frames) + chunk("fmt ", m16) + chunk("data", Bytes(100, '\0'))),
       kMono, "WAV 1 ch, 48000 Hz, 16 bit, 4 frames at 20; data,fmt ,data"},
      {"a later fmt replaces the first",
       riff(chunk("fmt ", fmt(1, 2, 44100, 16)) + chunk("fmt ", m16) + chunk("data", four_frames)),
       kMono, "WAV 1 ch, 48000 Hz, 16 bit, 4 frames at 68; fmt ,fmt ,data"},
      {"a LIST of 3 bytes is padded",
       riff(chunk("fmt ", m16) + chunk("LIST", "abc") + chunk("data", four_frames)), kMono,
       "WAV 1 ch, 48000 Hz, 16 bit, 4 frames at 56; fmt ,LIST,data"},
      {"data past the end counts the bytes there",
       riff(chunk("fmt ", m16)) + "data" + le32(1000) + Bytes(10, '\0'), kMono,
       "WAV 1 ch, 48000 Hz, 16 bit, 5 frames at 44; fmt ,data"},
      {"a cut last frame", riff(chunk("fmt ", m16)) + "data" + le32(1000) + Bytes(9, '\0'), kMono,
       "Refuse: the WAV's data is not a whole number of samples"},
      {"extensible PCM 24 bit", riff(chunk("fmt ", ext40) + chunk("data", Bytes(12, '\0'))),
       kStereo, "WAV 2 ch, 48000 Hz, 24 bit, 2 frames at 68; fmt ,data"},
      {"extensible in 18 bytes", riff(chunk("fmt ", ext18) + chunk("data", four_frames)), kMono,
       "Refuse: the WAV's format tag is 65534: not PCM and not float"},
      {"a-law", riff(chunk("fmt ", fmt(6, 1, 8000, 8)) + chunk("data", four_frames)), kMono,
       "Refuse: the WAV's format tag is 6: not PCM and not float"},
      {"16-bit float", riff(chunk("fmt ", fmt(3, 1, 48000, 16)) + chunk("data", four_frames)),
       kMono,
       "Refuse: the WAV is format tag 3, 16 bit: only 16- and 24-bit PCM and 32-bit float were "
       "taught"},
      {"block align that is not the frame",
       riff(chunk("fmt ", m16.substr(0, 12) + le16(4) + le16(16)) + chunk("data", four_frames)),
       kMono, "Refuse: the WAV is 1 channel(s), 16 bit: only mono was taught here"},
      {"a rate of 0 is taken as stored",
       riff(chunk("fmt ", fmt(1, 1, 0, 16)) + chunk("data", four_frames)), kMono,
       "WAV 1 ch, 0 Hz, 16 bit, 4 frames at 44; fmt ,data"},
      {"a Latin-1 chunk id", riff(chunk("fmt ", m16) + chunk("\xe9t\xe9!", "") +
                                  chunk("data", four_frames)),
       kMono, "WAV 1 ch, 48000 Hz, 16 bit, 4 frames at 52; fmt ,\xc3\xa9t\xc3\xa9!,data"},
      {"AIFF at 44100 Hz", form(big_chunk("COMM", comm_44k) + big_chunk("SSND", ssnd(four_frames))),
       kMono, "AIFF 1 ch, 44100 Hz, 16 bit, 4 frames at 54; COMM,SSND"},
      {"AIFF samples after an SSND offset",
       form(big_chunk("COMM", comm_44k) + big_chunk("SSND", ssnd(four_frames, 6))), kMono,
       "AIFF 1 ch, 44100 Hz, 16 bit, 4 frames at 60; COMM,SSND"},
      {"AIFF of 0 frames",
       form(big_chunk("COMM", comm(1, 0, 16)) + big_chunk("SSND", ssnd(four_frames))), kMono, "Refuse: the AIFF says 0 frames and holds 8 bytes of samples"},
      {"AIFF of more frames than samples",
       form(big_chunk("COMM", comm(1, 100, 16)) + big_chunk("SSND", ssnd(four_frames))), kMono,
       "Refuse: the AIFF says 100 frames and holds 8 bytes of samples"},
      {"AIFF offset past its chunk",
       form(big_chunk("COMM", comm_44k)) + "SSND" + be32(8) + be32(16) + be32(0), kMono,
       "Refuse: the AIFF says 4 frames and holds -16 bytes of samples"},
      {"AIFF at 44100.5 Hz",
       form(big_chunk("COMM", comm(1, 4, 16, 16384 + 15, 0xAC44ull << 47 | 1ull << 46)) +
            big_chunk("SSND", ssnd(four_frames))),
       kMono, "Refuse: the AIFF's sample rate is 44100.5"},
      {"AIFF rate of mantissa 0",
       form(big_chunk("COMM", comm(1, 4, 16, 16384 + 14, 0)) +
            big_chunk("SSND", ssnd(four_frames))),
       kMono, "Refuse: the AIFF's sample rate does not read"},
      {"AIFF rate below 1",
       form(big_chunk("COMM", comm(1, 4, 16, 16383)) + big_chunk("SSND", ssnd(four_frames))),
       kMono, "Refuse: the AIFF's sample rate does not read"},
      {"AIFF rate that rounds up to 2^63",
       form(big_chunk("COMM", comm(1, 4, 16, 16445, ~0ull)) + big_chunk("SSND", ssnd(four_frames))),
       kMono, "Refuse: the AIFF's sample rate does not read"},
      {"AIFF sign bit ignored",
       form(big_chunk("COMM", comm(1, 4, 16, 0x8000 | (16384 + 14))) +
            big_chunk("SSND", ssnd(four_frames))),
       kMono, "AIFF 1 ch, 44100 Hz, 16 bit, 4 frames at 54; COMM,SSND"},
      {"AIFF 8 bit", form(big_chunk("COMM", comm(1, 4, 8)) + big_chunk("SSND", ssnd(four_frames))),
       kMono, "Refuse: the AIFF is 8 bit: only 16 and 24 were taught"},
      {"AIFF SSND cut short", form(big_chunk("COMM", comm_44k)) + "SSND" + be32(8) + be32(0),
       kMono, "Crash: struct.error: unpack requires a buffer of 8 bytes"},
      {"thousands of empty chunks", riff(chunk("fmt ", m16) + [] {
         Bytes many;
         // With the fmt chunk this makes 5001 chunks of a legal form, over the limit of 4096.
         // There is no data chunk either, but the count is what gets reported, so the walk stops
         // at the limit.
         for (int i = 0; i < 5000; ++i) many += chunk("JUNK", "");
         return many;
       }()),
       kMono, "Refuse: the audio holds more than 4096 chunks: not taught"},
  };
  for (const Header& c : cases) {
    SCOPED_TRACE(c.name);
    // A new in-memory machine for each header, so that a file from one case cannot be found by the
    // next.
    VolumeMachine machine(VolumeMachine::Form::mac);
    machine.mounts.insert("/Volumes/Media");
    // The name's ending follows the first four bytes, so the extension agrees with the container
    // and the header alone decides the result. Headers that are neither kind go under the .wav
    // name.
    const bool aiff = c.bytes.compare(0, 4, "FORM") == 0;
    const std::string path =
        aiff ? "/Volumes/Media/Audio/take.aif" : "/Volumes/Media/Audio/take.wav";
    machine.add_file(path, c.bytes, 1000, 900);
    EXPECT_EQ(probe_text(machine, path, c.widths), c.expected);
  }
}

TEST_F(audioprobe, identification_chunks_and_place) {
  VolumeMachine machine(VolumeMachine::Form::mac);
  machine.mounts.insert("/Volumes/Media");
  // Both identification chunks are made longer than what is kept: 70 bytes against 64 here and
  // 1100 against 1024 for bext. The probe must keep the front part and cut the rest.
  Bytes umid(70, '\0');
  // One byte other than zero, so that a field of blank bytes cannot pass for the chunk that was
  // read.
  umid[5] = 7;
  Bytes bext(1100, 'b');
  const Bytes wav = riff(chunk("fmt ", fmt(1, 2, 48000, 24)) + chunk("bext", bext) +
                         chunk("umid", umid) + chunk("data", Bytes(60, '\0')));
  machine.add_file("/Volumes/Media/Session/Audio Files/Kick.wav", wav, 133, 122);
  // The path is asked for in the wrong letter case. The expectations below want the names as the
  // machine stores them, since these are the ones the probe has to report.
  const AudioProbe p =
      probe_audio_file(machine, "/volumes/media/session/audio files/KICK.WAV", kStereo);
  // The samples start at 12 + 24 + 1108 + 78 + 8 = 1230: the two long chunks count in full here,
  // although just their front parts are kept. 60 bytes at 6 a frame are 10 frames.
  EXPECT_EQ(facts(p), "WAV 2 ch, 48000 Hz, 24 bit, 10 frames at 1230; fmt ,bext,umid,data");
  EXPECT_TRUE(p.umid_read);
  EXPECT_EQ(p.umid, umid.substr(0, 64));
  EXPECT_TRUE(p.bext_read);
  EXPECT_EQ(p.bext, bext.substr(0, 1024));
  // The times given to add_file arrive here as the write time first and the creation time second.
  // The values differ so that a swap would show.
  EXPECT_EQ(p.write_time, 133u);
  EXPECT_EQ(p.creation_time, 122u);
  EXPECT_EQ(p.volume, "Media");
  EXPECT_EQ(p.mount, "/Volumes/Media/");
  EXPECT_EQ(p.folders, (std::vector<std::string>{"Session", "Audio Files"}));
  EXPECT_EQ(p.file_name, "Kick.wav");
  EXPECT_EQ(p.stem, "Kick");
  EXPECT_EQ(p.label, "Media");
  EXPECT_EQ(p.serial, Bytes(4, '\0'));
  EXPECT_FALSE(p.offline);

  // A bext chunk in an AIFF is only listed.
  const Bytes aiff = form(big_chunk("bext", bext) + big_chunk("COMM", comm(1, 4, 16)) +
                          big_chunk("umid", umid) + big_chunk("SSND", ssnd(Bytes(8, '\0'))));
  machine.add_file("/Volumes/Media/Session/Audio Files/Snare.aiff", aiff);
  const AudioProbe a =
      probe_audio_file(machine, "/Volumes/Media/Session/Audio Files/Snare.aiff", kMono);
  EXPECT_FALSE(a.bext_read);
  // The umid chunk is taken from an AIFF as it is from a WAV, so the rule for bext does not extend
  // to it.
  EXPECT_TRUE(a.umid_read);
  EXPECT_EQ(a.stem, "Snare");
}

// ---------------------------------------------------------------------------------------------
// The offline facts text.

TEST_F(audioprobe, offline_specs) {
  VolumeMachine machine(VolumeMachine::Form::mac);
  machine.mounts.insert("/Volumes/Media");
  // This file is a bare head that the probe itself would refuse. Its being there is enough for the
  // offline text to be turned down.
  machine.add_file("/Volumes/Media/Audio/take.wav", riff(""));
  // A folder with the file's name does not count as the file, so the offline text is accepted for
  // it.
  machine.add_dir("/Volumes/Media/Audio/Folder.wav");
  // The data offset is not read from anywhere here: it is 44 for a .wav name and 54 for an .aiff
  // one, whatever the letter case. A field may have blanks around it, a sign, and single
  // underscores between digits, so " 1_000 " is 1000, but not blanks inside it. 2^58, which is
  // 288230376151711744, is the largest value held, and one more is refused on either side of zero.
  const struct {
    const char* spec;
    const char* path;
    std::vector<std::int32_t> widths;
    const char* expected;
  } cases[] = {
      {"2,48000,24,1000", "/Volumes/Media/Audio/gone.wav", kStereo,
       "WAV 2 ch, 48000 Hz, 24 bit, 1000 frames at 44; "},
      {" 1 ,\t44100, 16\n, 1_000 \r", "/Volumes/Media/Audio/gone.AIFF", kMono,
       "AIFF 1 ch, 44100 Hz, 16 bit, 1000 frames at 54; "},
      {"+1,48000,16,288230376151711744", "/Volumes/Media/Audio/gone.wav", kMono,
       "WAV 1 ch, 48000 Hz, 16 bit, 288230376151711744 frames at 44; "},
      {"1,48000,16,288230376151711745", "/Volumes/Media/Audio/gone.wav", kMono,
       "Refuse: --offline: a field this port does not hold (past 2**58): "
       "'1,48000,16,288230376151711745'"},
      {"-288230376151711745,48000,16,1", "/Volumes/Media/Audio/gone.wav", kMono,
       "Refuse: --offline: a field this port does not hold (past 2**58): "
       "'-288230376151711745,48000,16,1'"},
      {"1,48000,16,1__000", "/Volumes/Media/Audio/gone.wav", kMono,
       "Refuse: --offline wants CHANNELS,RATE,BITS,FRAMES, not '1,48000,16,1__000'"},
      {"1,48000,16,_1000", "/Volumes/Media/Audio/gone.wav", kMono,
       "Refuse: --offline wants CHANNELS,RATE,BITS,FRAMES, not '1,48000,16,_1000'"},
      {"1,48000,16,1000_", "/Volumes/Media/Audio/gone.wav", kMono,
       "Refuse: --offline wants CHANNELS,RATE,BITS,FRAMES, not '1,48000,16,1000_'"},
      {"1,48000,+,1000", "/Volumes/Media/Audio/gone.wav", kMono,
       "Refuse: --offline wants CHANNELS,RATE,BITS,FRAMES, not '1,48000,+,1000'"},
      {"1,48000,16", "/Volumes/Media/Audio/gone.wav", kMono,
       "Refuse: --offline wants CHANNELS,RATE,BITS,FRAMES, not '1,48000,16'"},
      {"1,48000,16,10,", "/Volumes/Media/Audio/gone.wav", kMono,
       "Refuse: --offline wants CHANNELS,RATE,BITS,FRAMES, not '1,48000,16,10,'"},
      {"1,4 8000,16,10", "/Volumes/Media/Audio/gone.wav", kMono,
       "Refuse: --offline wants CHANNELS,RATE,BITS,FRAMES, not '1,4 8000,16,10'"},
      // A malformed field is named before one that is too large.
      {"1,999999999999999999999,16,1__0", "/Volumes/Media/Audio/gone.wav", kMono,
       "Refuse: --offline wants CHANNELS,RATE,BITS,FRAMES, not '1,999999999999999999999,16,1__0'"},
      {"2,48000,16,10", "/Volumes/Media/Audio/gone.wav", kMono,
       "Refuse: an offline file of 2 channel(s): only mono was taught here"},
      // The channel count is compared whole, never cut to 32 bits.
      {"4294967297,48000,16,10", "/Volumes/Media/Audio/gone.wav", kMono,
       "Refuse: an offline file of 4294967297 channel(s): only mono was taught here"},
      {"1,48000,32,10", "/Volumes/Media/Audio/gone.wav", kMono,
       "Refuse: an offline file of 32 bit, 48000 Hz, 10 samples"},
      {"1,0,16,10", "/Volumes/Media/Audio/gone.wav", kMono,
       "Refuse: an offline file of 16 bit, 0 Hz, 10 samples"},
      {"1,48000,16,-5", "/Volumes/Media/Audio/gone.wav", kMono,
       "Refuse: an offline file of 16 bit, 48000 Hz, -5 samples"},
      {"1,48000,16,10", "/Volumes/Media/Audio/take.wav", kMono,
       "Refuse: --offline names a file that IS on the disk: /Volumes/Media/Audio/take.wav"},
      {"1,48000,16,10", "/Volumes/Media/Audio/Folder.wav", kMono,
       "WAV 1 ch, 48000 Hz, 16 bit, 10 frames at 44; "},
      {"1,48000,16,10", "/Volumes/Media/Audio/gone.mp3", kMono,
       "Refuse: the audio's name does not end in .wav"},
  };
  for (const auto& c : cases) {
    // Several cases share one text and differ in the path, so the trace narrows a failure down to
    // a group and the message in the expected string tells the rest.
    SCOPED_TRACE(c.spec);
    std::string out;
    const std::string f = failure_of([&] {
      const AudioProbe p = parse_offline_spec(machine, c.path, c.spec, c.widths);
      // These checks sit inside the call, after the parse, so they run for accepted texts only. An
      // offline probe has its data facts from the text, while the times stay 0 and no umid is
      // claimed, as no file was opened.
      EXPECT_TRUE(p.offline);
      EXPECT_TRUE(p.has_data);
      EXPECT_EQ(p.write_time, 0u);
      EXPECT_EQ(p.creation_time, 0u);
      EXPECT_FALSE(p.umid_read);
      out = facts(p);
    });
    // The facts count only when the parse went through. Otherwise out is still empty, and the
    // failure text is compared in its place.
    EXPECT_EQ(f == "no failure" ? out : f, c.expected);
  }
}

// The word looks for a list of exactly one mono entry: {1, 2} is already "stereo", and so is kWide
// with its three to eight channels. The refusals in the tables above depend on this wording.
TEST_F(audioprobe, widths_words) {
  EXPECT_EQ(widths_word({1}), "mono");
  EXPECT_EQ(widths_word({2}), "stereo");
  EXPECT_EQ(widths_word({1, 2}), "stereo");
  EXPECT_EQ(widths_word(kWide), "stereo");
}

}  // namespace
}  // namespace korrin
