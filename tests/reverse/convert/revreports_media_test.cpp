// The session's audio files: the lookup in the audio folder and the session's sibling folders,
// the length reader (WAV, RF64, AIFF), the media list of --media-list, and the "media" stage's
// lines, on files made by the test and on the real sessions.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "convert/ptx_revconv.h"
#include "convert/ptx_revconv_media.h"
#include "convert/ptx_revconv_state.h"
#include "convert/ptx_revreports_media.h"
#include "platform/process.h"
#include "reverse/convert/rev_run.h"
#include "support/support.h"

namespace korrin {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::write_file;

// Writes the bytes lowest first by shifting, so the result does not depend on the machine's own
// byte order: 48000 (0xBB80) gives 80 BB 00 00. RIFF sizes and the fields of a WAV header are
// stored this way.
std::string le32(uint32_t v) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i) s[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
  return s;
}
// The low half goes first, then the high half. 6000000000, used for the RF64 case, is 0x165A0BC00:
// the halves are 0x65A0BC00 and 1, so a reader that took just the low 32 bits would get a wrong
// length.
std::string le64(uint64_t v) { return le32(static_cast<uint32_t>(v)) + le32(static_cast<uint32_t>(v >> 32)); }
// The same shifts as le32 with the index turned round, so the highest byte comes first: 18 gives
// 00 00 00 12. AIFF stores its sizes and counts in this order.
std::string be32(uint32_t v) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i) s[3 - i] = static_cast<char>((v >> (8 * i)) & 0xFF);
  return s;
}
// The size field counts the body alone; the zero byte that pads an odd body is not in it. A LIST
// chunk with a body of 5 bytes therefore says 5 but takes 4 + 4 + 5 + 1 = 14 bytes, and a reader
// that skips by the stated size alone lands one byte short of the next chunk.
std::string chunk(const std::string& id, const std::string& body) {
  std::string c = id + le32(static_cast<uint32_t>(body.size())) + body;
  if (body.size() % 2) c += '\0';
  return c;
}
// Builds the 16-byte body of a PCM fmt chunk at a fixed 48000 Hz: format tag at offset 0, channels
// at 2, rate at 4, bytes per second at 8, block align at 12, bits at 14. Tests below cut or
// overwrite it by these offsets. Channels and bits are each written as one byte and a zero, so
// both must stay below 256.
std::string fmt(uint16_t channels, uint16_t bits) {
  // The length 2 is given because the literal holds a zero byte, at which the plain constructor
  // would stop.
  std::string b = std::string("\x01\x00", 2) + std::string(1, char(channels)) + '\0' + le32(48000) +
                  le32(48000u * channels * bits / 8);
  // Bytes of one frame over all channels: 2 channels of 16 bits give 4, 1 channel of 24 bits gives
  // 3.
  const uint16_t align = static_cast<uint16_t>(channels * bits / 8);
  b += static_cast<char>(align & 0xFF);
  b += static_cast<char>(align >> 8);
  b += static_cast<char>(bits);
  b += '\0';
  return b;
}

// Hands the bytes to media_frames through a real stream and returns its answer as it is, including
// the -1 for content that has no readable length.
int64_t frames_of(const std::string& bytes) {
  // A temporary file of the bytes, read from its start (as the reports read a media file).
  std::FILE* f = std::tmpfile();
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  // Writing leaves the position at the end, and C also asks for a reposition between writing and
  // reading on one stream.
  std::rewind(f);
  const int64_t n = revreports::media_frames(f);
  std::fclose(f);
  return n;
}

// Checks the frame count against headers built by hand, then against files from sox. The
// hand-built cases come first so that they still run where the media tools are not available.
TEST(RevreportsMedia, LengthsOfWavRf64AndAiff) {
  const std::string odd = chunk("LIST", std::string(5, 'x'));  // padded to an even size
  // WAV lengths are data bytes over block align: 400 / 4 = 100, and for RF64 the ds64 size
  // 6000000000 / 6 = 1000000000. Two rows end right after the data header, so the count must come
  // from the stated size and not from the bytes present. AIFF gives its frames directly in COMM,
  // after the 2-byte channel count, so a COMM of 6 bytes is enough and one of 5 is not. -1 stands
  // for no length.
  struct Case {
    const char* what;
    std::string bytes;
    int64_t frames;
  } cases[] = {
      {"wav", "RIFF" + le32(0) + "WAVE" + chunk("fmt ", fmt(2, 16)) + odd + chunk("data", std::string(400, '\0')), 100},
      {"rf64 from ds64", "RF64" + le32(0xFFFFFFFFu) + "WAVE" +
                             chunk("ds64", le64(0) + le64(6000000000ull) + le64(0)) + chunk("fmt ", fmt(2, 24)) +
                             "data" + le32(0xFFFFFFFFu),
       1000000000},
      // A RIFF file's 0xFFFFFFFF is its own size.
      {"riff ffffffff", "RIFF" + le32(0) + "WAVE" + chunk("ds64", le64(0) + le64(6000) + le64(0)) +
                            chunk("fmt ", fmt(1, 8)) + "data" + le32(0xFFFFFFFFu), 0xFFFFFFFFll},
      {"data before fmt", "RIFF" + le32(0) + "WAVE" + chunk("data", "abcd") + chunk("fmt ", fmt(1, 16)), -1},
      {"aiff", "FORM" + be32(0) + "AIFF" + std::string("COMM") + be32(18) + std::string("\x00\x02", 2) +
                   be32(123456) + std::string(12, '\0'),
       123456},
      {"aifc after a chunk", "FORM" + be32(0) + "AIFC" + std::string("FVER") + be32(3) + "abc" + '\0' +
                                 "COMM" + be32(6) + std::string("\x00\x01", 2) + be32(77),
       77},
      {"comm too short", "FORM" + be32(0) + "AIFF" + std::string("COMM") + be32(5) + std::string(6, '\0'), -1},
      {"not audio", "OggS and more bytes", -1},
      {"short", "RIFF", -1},
      {"no data", "RIFF" + le32(0) + "WAVE" + chunk("fmt ", fmt(2, 16)), -1},
  };
  for (const Case& c : cases) EXPECT_EQ(frames_of(c.bytes), c.frames) << c.what;

  // Files made by sox are measured the same way.
  if (!testing::media_tools_run()) GTEST_SKIP() << "sox makes these media";
  // Reached only when the tools run; GTEST_SKIP leaves the test at once.
  TempDir dir;
  for (const char* ext : {"wav", "aiff"}) {
    const fs::path p = dir.path() / (std::string("tone.") + ext);
    // Half a second at 44100 Hz is 22050 frames, whatever the channels and bit depth, so both
    // formats must give the same number.
    ASSERT_TRUE(testing::run_program({"sox", "-n", "-r", "44100", "-c", "2", "-b", "24", p.string(), "synth", "0.5", "sine", "440"}));
    EXPECT_EQ(revreports::media_frames_at(p.string()), 22050) << ext;
  }
  // A path that cannot be opened gives the same -1 as content that is not audio.
  EXPECT_EQ(revreports::media_frames_at((dir.path() / "absent.wav").string()), -1);
}

// Mono 16-bit, so each frame is 2 bytes: wav_of(10) carries 20 data bytes and measures as 10
// frames. The RIFF size stays 0, as in the cases above.
std::string wav_of(uint32_t frames) {
  return "RIFF" + le32(0) + "WAVE" + chunk("fmt ", fmt(1, 16)) + chunk("data", std::string(frames * 2, '\0'));
}

// The output of media_list in two forms: the raw text, for checks on its exact ending, and the
// same text cut into lines and tab-separated fields.
struct Listed {
  std::string text;
  std::vector<std::vector<std::string>> lines;
};

// Runs media_list into a temporary file, reads it back and splits it. In a MEDIA line the fields
// are the tag, present or missing, the stored length, the measured length, the name and the path;
// the last line is MEDIA-LENGTHS with two counts.
Listed list_of(const std::vector<SessionSource::AudioFile>& files, const revreports::MediaLookup& lookup) {
  std::FILE* out = std::tmpfile();
  revreports::media_list(files, lookup, out);
  std::rewind(out);
  Listed l;
  char buffer[4096];
  // fread may fill less than the buffer; only the n bytes it reports are appended, and 0 ends the
  // loop.
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, out)) > 0;) l.text.append(buffer, n);
  std::fclose(out);
  size_t at = 0;
  while (at < l.text.size()) {
    const size_t end = l.text.find('\n', at);
    std::vector<std::string> fields;
    size_t f = at;
    for (;;) {
      const size_t tab = l.text.find('\t', f);
      // A tab beyond the newline belongs to a later line, so the current field is the last one
      // here and runs up to the newline.
      if (tab == std::string::npos || tab > end) {
        fields.push_back(l.text.substr(f, end - f));
        break;
      }
      fields.push_back(l.text.substr(f, tab - f));
      f = tab + 1;
    }
    l.lines.push_back(fields);
    // Steps over the newline, so the one that ends the text does not add an empty line to the
    // list.
    at = end + 1;
  }
  return l;
}

// Seconds are data bytes over bytes per second. Both expected fractions are exact in a double, so
// EXPECT_EQ is enough. Unlike media_frames, the answer for a file that cannot be measured is 0 and
// not -1.
TEST(RevreportsMedia, WavSecondsFromTheDataChunk) {
  if (!testing::media_tools_run()) GTEST_SKIP() << "sox makes these media";
  TempDir dir;
  // One second of 48000 Hz 16-bit stereo as sox writes it: 192000 data bytes.
  const fs::path made = dir.path() / "second.wav";
  ASSERT_TRUE(testing::run_program({"sox", "-n", "-r", "48000", "-b", "16", "-c", "2", made.string(), "trim", "0", "1"}));
  EXPECT_EQ(revutil::wav_seconds(made.string()), 1.0);

  // Offset 4 of the fmt body is the sample rate. The bytes per second behind it keep their 192000,
  // so this header differs from the good one in the rate alone.
  std::string rate_zero = fmt(2, 16);
  rate_zero.replace(4, 4, le32(0));
  // Of the two rows with a length, 16-bit stereo is 192000 / 192000 = 1.0, and 24-bit mono is
  // 72000 / (48000 * 3) = 0.5, behind a JUNK chunk of 3 bytes whose padding must be skipped. The
  // short fmt row keeps 14 bytes and so lacks the bits field. Every other row expects 0.
  struct Case {
    const char* what;
    std::string bytes;
    double seconds;
  } cases[] = {
      {"16-bit stereo", "RIFF" + le32(0) + "WAVE" + chunk("fmt ", fmt(2, 16)) + chunk("data", std::string(192000, '\0')), 1.0},
      {"24-bit mono after an odd chunk", "RIFF" + le32(0) + "WAVE" + chunk("JUNK", "abc") + chunk("fmt ", fmt(1, 24)) +
                                            chunk("data", std::string(72000, '\0')), 0.5},
      {"not RIFF", "RIFX" + le32(0) + "WAVE" + chunk("fmt ", fmt(2, 16)) + chunk("data", std::string(400, '\0')), 0},
      {"not WAVE", "RIFF" + le32(0) + "AVI " + chunk("fmt ", fmt(2, 16)) + chunk("data", std::string(400, '\0')), 0},
      {"data before fmt", "RIFF" + le32(0) + "WAVE" + chunk("data", std::string(400, '\0')) + chunk("fmt ", fmt(2, 16)), 0},
      {"rate 0", "RIFF" + le32(0) + "WAVE" + chunk("fmt ", rate_zero) + chunk("data", std::string(400, '\0')), 0},
      {"channels 0", "RIFF" + le32(0) + "WAVE" + chunk("fmt ", fmt(0, 16)) + chunk("data", std::string(400, '\0')), 0},
      {"4 bits", "RIFF" + le32(0) + "WAVE" + chunk("fmt ", fmt(2, 4)) + chunk("data", std::string(400, '\0')), 0},
      {"short fmt", "RIFF" + le32(0) + "WAVE" + chunk("fmt ", fmt(2, 16).substr(0, 14)) + chunk("data", "xx"), 0},
      {"no data", "RIFF" + le32(0) + "WAVE" + chunk("fmt ", fmt(2, 16)), 0},
      {"empty", "", 0},
  };
  for (const Case& c : cases) {
    const fs::path path = dir.path() / "case.wav";
    write_file(path, c.bytes);
    EXPECT_EQ(revutil::wav_seconds(path.string()), c.seconds) << c.what;
  }
  EXPECT_EQ(revutil::wav_seconds((dir.path() / "missing.wav").string()), 0);
  EXPECT_EQ(revutil::wav_seconds(dir.path().string()), 0);  // a folder
  // A pipe named like a render is never opened (opening it would wait for a writer).
  const fs::path pipe = dir.path() / "pipe.wav";
#ifndef _WIN32  // Windows has no FIFOs
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
#endif
  // Under Windows no pipe was made, and the 0 is then that of a missing file.
  EXPECT_EQ(revutil::wav_seconds(pipe.string()), 0);
}

// Follows one list of files through four states: all present, one missing, one measured length
// that differs, and that difference taken back. Measuring is done only when a file is missing, and
// what it finds decides whether the stored length of the missing file is still shown.
TEST(RevreportsMedia, MediaListMeasuresSixteenOnlyWhenAFileIsMissing) {
  TempDir dir;
  const fs::path audio = dir.path() / "Audio Files";
  fs::create_directories(audio);
  std::vector<SessionSource::AudioFile> files;
  // Each stored length equals the frames written to the file, 10 for f100.wav up to 49 for
  // f139.wav, so every file that gets measured agrees until the test changes a length.
  for (int i = 0; i < 40; ++i) {
    const std::string name = "f" + std::to_string(100 + i) + ".wav";
    write_file(audio / name, wav_of(10 + i));
    files.push_back({static_cast<uint16_t>(i), name, 10 + i});
  }
  files.push_back({40, "", 5});  // no name: skipped everywhere
  revreports::MediaLookup lookup;
  lookup.audio_dir = audio.string();
  lookup.session_dir = dir.path().string();

  // Every file present: none measured.
  Listed all = list_of(files, lookup);
  // 40 MEDIA lines and the closing MEDIA-LENGTHS line; the entry without a name adds none.
  ASSERT_EQ(all.lines.size(), 41u);
  for (size_t i = 0; i < 40; ++i) {
    EXPECT_EQ(all.lines[i][1], "present");
    // Field 3 is the measured length, and -1 there means that the file was not measured.
    EXPECT_EQ(all.lines[i][3], "-1");
  }
  // The closing line is 18 characters long: 13 for the tag, two tabs, two digits and the newline.
  EXPECT_EQ(all.text.substr(all.text.size() - 18), "MEDIA-LENGTHS\t0\t0\n");

  // One missing: 16 of the 40 measured, at (j * 40) / 16, the first one first.
  files.push_back({41, "gone.wav", 0});
  Listed one = list_of(files, lookup);
  // One line more than before, for gone.wav.
  ASSERT_EQ(one.lines.size(), 42u);
  std::vector<size_t> measured;
  for (size_t i = 0; i < 40; ++i)
    if (one.lines[i][3] != "-1") measured.push_back(i);
  std::vector<size_t> expected;
  // Integer division spreads the 16 picks over the whole list: 0, 2, 5, 7, 10 and so on up to 37.
  for (size_t j = 0; j < 16; ++j) expected.push_back(j * 40 / 16);
  EXPECT_EQ(measured, expected);
  // The missing file still gets a path, the one it would have in the audio folder. Its stored
  // length of 0 is printed as -1.
  EXPECT_EQ(one.lines[40], (std::vector<std::string>{"MEDIA", "missing", "-1", "-1", "gone.wav",
                                                    (audio / "gone.wav").string()}));
  // The first count is of measured lengths that agree with the stored ones, the second of those
  // that differ.
  EXPECT_EQ(one.lines[41], (std::vector<std::string>{"MEDIA-LENGTHS", "16", "0"}));

  // A measured length that differs: every missing file's stored length becomes -1.
  files[0].length = 999;
  // 4000 is a stored length that would be printed if the measured files agreed, so the -1 checked
  // below can come only from the disagreement.
  files.back().length = 4000;
  Listed differ = list_of(files, lookup);
  EXPECT_EQ(differ.lines[0][2], "999");
  // f100.wav really has 10 frames. It is the first pick, so a wrong stored length there is sure to
  // be noticed.
  EXPECT_EQ(differ.lines[0][3], "10");
  EXPECT_EQ(differ.lines[40][2], "-1");
  // Still 16 measured: 15 agree and 1 differs.
  EXPECT_EQ(differ.lines[41], (std::vector<std::string>{"MEDIA-LENGTHS", "15", "1"}));
  files[0].length = 10;
  Listed same = list_of(files, lookup);
  EXPECT_EQ(same.lines[40][2], "4000");  // no difference: the stored length stands
}

// audio_folders returns a path in every case, and the checks fix the order of the search: the
// audio folder, the folder recorded for the name, then the other siblings. Files found in a
// sibling are also counted, in total and by folder.
TEST(RevreportsMedia, AudioFoldersLooksInSiblingFoldersAndCounts) {
  TempDir dir;
  fs::create_directories(dir.path() / "Audio Files");
  fs::create_directories(dir.path() / "Bounced Files");
  fs::create_directories(dir.path() / "Renamed Audio Files");
  write_file(dir.path() / "Audio Files" / "here.wav", "x");
  write_file(dir.path() / "Bounced Files" / "bounce.wav", "x");
  write_file(dir.path() / "Renamed Audio Files" / "renamed.wav", "x");
  // A second renamed.wav in another sibling, so that only the recorded folder can decide which one
  // is returned.
  write_file(dir.path() / "Bounced Files" / "renamed.wav", "x");
  // Lies directly in the session folder, where "../secret.wav" would lead from either folder below
  // it.
  write_file(dir.path() / "secret.wav", "x");
  const std::map<std::string, std::string> recorded = {{"renamed.wav", "Renamed Audio Files"},
                                                       {"../secret.wav", "Bounced Files"},
                                                       {"up.wav", ".."}};
  std::map<std::string, std::string> cache;
  RevCounts counts;
  RevNotes notes;
  // The lookup keeps the addresses of the map, the cache, the counts and the notes, so these are
  // declared before it and live as long as it is used.
  revreports::MediaLookup lookup{(dir.path() / "Audio Files").string(), dir.path().string(), &recorded,
                                 &cache, &counts, &notes};
  const std::string audio = (dir.path() / "Audio Files").string();
  // Joined with the system's separator ('\\' under Windows).
  const std::string s = platform::path_separator(), session = dir.path().string();
  EXPECT_EQ(revreports::audio_folders(lookup, "here.wav"), audio + s + "here.wav");
  EXPECT_EQ(revreports::audio_folders(lookup, "bounce.wav"), session + s + "Bounced Files" + s + "bounce.wav");
  EXPECT_EQ(revreports::audio_folders(lookup, "renamed.wav"),
            session + s + "Renamed Audio Files" + s + "renamed.wav");  // the recorded folder first
  // A file found nowhere gets its path in the audio folder, not an empty string: a returned path
  // does not prove that the file exists.
  EXPECT_EQ(revreports::audio_folders(lookup, "nowhere.wav"), audio + s + "nowhere.wav");
  // Names and recorded folders that are not plain names search no sibling folder.
  EXPECT_EQ(revreports::audio_folders(lookup, "../secret.wav"), audio + s + "../secret.wav");
  EXPECT_EQ(revreports::audio_folders(lookup, "bounce.wav"), session + s + "Bounced Files" + s + "bounce.wav");
  EXPECT_EQ(counts.sibling_folder_files, 2u);  // cached: the second ask counts nothing
  // The second request for bounce.wav leaves the count by folder at 1 as well.
  EXPECT_EQ(notes.sibling_folders, (RevTextCounts{{"Bounced Files", 1}, {"Renamed Audio Files", 1}}));
  // Without a session folder only the audio folder is looked at.
  revreports::MediaLookup bare{audio, "", nullptr, nullptr, nullptr, nullptr};
  // bounce.wav does lie in a sibling, but with an empty session folder the answer falls back to
  // the audio folder. The recorded folders, cache, counts and notes may all be null.
  EXPECT_EQ(revreports::audio_folders(bare, "bounce.wav"), audio + s + "bounce.wav");
}

// Whether a file is on disk: a name that is not one plain name is never looked for (not even
// in the audio folder, where "../secret.wav" would reach the file above it) and counts as
// missing; a pipe or a folder under a file's name is no file.
TEST(RevreportsMedia, AudioFileFoundOnlyForPlainNamesOfRegularFiles) {
  TempDir dir;
  const fs::path audio = dir.path() / "Audio Files";
  fs::create_directories(audio);
  fs::create_directories(dir.path() / "Bounced Files");
  // A folder that carries a file's name, for the folder.wav row below.
  fs::create_directories(audio / "folder.wav");
  write_file(audio / "here.wav", "x");
  write_file(dir.path() / "Bounced Files" / "bounce.wav", "x");
  write_file(dir.path() / "secret.wav", "x");
#ifndef _WIN32  // Windows has no FIFOs
  ASSERT_EQ(::mkfifo((audio / "pipe.wav").c_str(), 0600), 0);
#endif
  // This recorded folder would reach the right file if it were followed; it holds a "..", so the
  // file has to be found by the search of the siblings instead.
  const std::map<std::string, std::string> recorded = {{"bounce.wav", "../Bounced Files"}};
  std::map<std::string, std::string> cache;
  RevCounts counts;
  RevNotes notes;
  revreports::MediaLookup lookup{audio.string(), dir.path().string(), &recorded, &cache, &counts, &notes};
  struct Case {
    const char* name;
    bool found;
  } cases[] = {
      {"here.wav", true},
      {"bounce.wav", true},  // its recorded folder is not a plain name: passed over, found beside
      {"../secret.wav", false},
      {"/etc/hostname", false},
      {"a\\b.wav", false},
      {"", false},
      {"..", false},
      {"pipe.wav", false},
      {"folder.wav", false},
      {"nowhere.wav", false},
  };
  for (const Case& c : cases) EXPECT_EQ(revreports::audio_file_found(lookup, c.name), c.found) << c.name;
  // Only bounce.wav counts. here.wav was in the audio folder itself, and a name that is refused or
  // not found adds nothing.
  EXPECT_EQ(counts.sibling_folder_files, 1u);
  EXPECT_EQ(notes.sibling_folders, (RevTextCounts{{"Bounced Files", 1}}));
}

class MediaStage : public revtest::RevTest {};
using revtest::RunResult;

// Fills the state by hand and compares the stage's text as a whole, so a changed word or indent in
// any of these messages shows here.
TEST_F(MediaStage, MissingNamesSiblingsAndNotes) {
  revconv::reset_state();
  // A reference to the shared state, which stays in use after each later reset_state().
  RevState& s = revconv::state();
  RevOptions options;
  std::string captured;
  // While capture is set, the console's text goes to this string. It is set back to null after
  // each run, so that the console does not keep a pointer to a local string.
  revutil::console().capture = &captured;
  // Seven missing: six names, the seventh counted; a name of 100 bytes cut to 64.
  for (int i = 0; i < 7; ++i) s.notes.missing_audio_names.push_back(i == 2 ? std::string(100, 'n') : "m" + std::to_string(i) + ".wav");
  revconv::media_stage(s, options);
  revutil::console().capture = nullptr;
  // Six names at most are printed, and the rest become "and 1 more". The third name, 100 bytes
  // long, is cut to 64.
  EXPECT_EQ(captured,
            "  WARNING: 7 referenced audio file(s) are not in \"Audio Files\" or beside it:\n"
            "      m0.wav\n      m1.wav\n      " + std::string(64, 'n') + "\n      m3.wav\n      m4.wav\n      m5.wav\n"
            "      ... and 1 more\n"
            "      REAPER will search for these on load and may look frozen while\n"
            "      it does. Answering \"ignore missing files\" opens the rest fine.\n");
  // The test never sets this count: the stage takes it from the number of missing names.
  EXPECT_EQ(s.counts.missing_audio_files, 7u);

  // Siblings without a clip using them, and the media notes.
  revconv::reset_state();
  s.counts.sibling_folder_files = 3;
  // Given with Renamed first; the expected text has the folders in order of name, Bounced first.
  s.notes.sibling_folders = {{"Renamed Audio Files", 2}, {"Bounced Files", 1}};
  options.media_notes = {"a.wav found as b.wav", "c.wav"};
  // Drops the first run's text, so the comparison below sees the second run alone.
  captured.clear();
  revutil::console().capture = &captured;
  revconv::media_stage(s, options);
  revutil::console().capture = nullptr;
  EXPECT_EQ(captured,
            "  3 audio file(s) the session lists are in its own sibling folder(s)\n"
            "      rather than the media folder: Bounced Files (1) Renamed Audio Files (2)\n"
            "      No clip uses them (freeze renders are not needed: the frozen\n"
            "      track converts from its source with the plug-in live).\n"
            "  Audio located by name before this conversion:\n"
            "      a.wav found as b.wav\n      c.wav\n");
  revconv::reset_state();
  s.counts.sibling_folder_files = 1;
  // With clips that use the sibling files, the lines saying that no clip uses them give way to the
  // number of clips.
  s.counts.clips_outside_media_folder = 6;
  s.notes.sibling_folders = {{"X", 1}};
  captured.clear();
  revutil::console().capture = &captured;
  // Fresh options, since the ones above still hold the media notes.
  revconv::media_stage(s, RevOptions{});
  revutil::console().capture = nullptr;
  EXPECT_EQ(captured, "  1 audio file(s) the session lists are in its own sibling folder(s)\n"
                      "      rather than the media folder: X (1)\n"
                      "      6 clip(s) use them; their FILE lines point there.\n");
}

// The stage over a loaded session, as the driver runs it after the summary: the state's
// folders from the session's path.
std::string stage_over(const std::filesystem::path& session) {
  // Rebuilds by hand the part of the state that the stage needs, runs the stage and returns its
  // console text. The notes and counts stay in the shared state afterwards, where a caller can
  // read them until the next reset.
  revconv::reset_state();
  RevState& s = revconv::state();
  s.session = std::make_unique<SessionSource>();
  // EXPECT and not ASSERT: GoogleTest's fatal assertions return without a value, so they cannot
  // stand in a function that returns a string.
  EXPECT_EQ(s.session->load(session.string(), 48000), 0);
  // Goes through the bound decoders, so a test that wants other recorded folders binds its own
  // before it calls this.
  revdecoders::bound().read_media_files(s.session->bytes().data(), s.session->length(), s.media_files);
  s.audio_dir = (session.parent_path() / "Audio Files").string();
  s.session_dir = session.parent_path().string();
  std::string captured;
  revutil::console().capture = &captured;
  revconv::media_stage(s, RevOptions{});
  revutil::console().capture = nullptr;
  // Releases the loaded session, which would otherwise stay in the shared state until something
  // else replaced it.
  s.session.reset();
  return captured;
}

// Takes one real session through three situations: no audio beside it, three files in a sibling
// folder named by a fake decoder, and three files in the folder that the session's own records
// name.
TEST_F(MediaStage, RealSessions) {
  if (testing::fixtures_dir().empty()) GTEST_SKIP() << "no fixtures";
  const fs::path fool = testing::fixture("ptx/modern/FoolMe/Fool Me - Public Domain Release.ptx");
  std::string text = stage_over(fool);
  EXPECT_EQ(text.substr(0, text.find('\n') + 1),
            "  WARNING: 13 referenced audio file(s) are not in \"Audio Files\" or beside it:\n");
  EXPECT_NE(text.find("\n      ... and 7 more\n"), std::string::npos) << text;
  // The warning, six names, the "and 7 more" line and two lines of advice: 10 in all.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1 + 6 + 1 + 2);
  // All 13 names are kept in the notes; the limit of six applies only to what is printed.
  EXPECT_EQ(revconv::state().notes.missing_audio_names.size(), 13u);

  // A copy with three of its files in a sibling folder the session records for them (the folders
  // given by a fake decoder).
  if (!testing::media_tools_run()) GTEST_SKIP() << "sox makes these media";
  TempDir dir;
  const fs::path copy = dir.path() / "Fool Me.ptx";
  fs::copy_file(fool, copy);
  std::vector<std::string> names;
  {
    // A source of its own in a block of its own, so it is gone before stage_over loads the same
    // copy.
    SessionSource src;
    ASSERT_EQ(src.load(copy.string(), 48000), 0);
    for (const auto& f : src.audio_files())
      if (!f.name.empty()) names.push_back(f.name);
  }
  ASSERT_EQ(names.size(), 13u);
  fs::create_directories(dir.path() / "Renamed Audio Files");
  revtest::DecoderAnswers answers;
  // Names taken from the session itself, so the files made here are ones that it lists.
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(testing::run_program({"sox", "-n", "-r", "48000", "-c", "1",
                                      (dir.path() / "Renamed Audio Files" / names[i]).string(), "synth", "0.1",
                                      "sine", "220"}));
    answers.media_files[names[i]] = "Renamed Audio Files";
  }
  // Must come before stage_over, which reads the recorded folders through whatever is bound at
  // that moment.
  revdecoders::bound() = revtest::fake_decoders(answers);
  text = stage_over(copy);
  EXPECT_EQ(text.substr(0, text.find("  WARNING")),
            "  3 audio file(s) the session lists are in its own sibling folder(s)\n"
            "      rather than the media folder: Renamed Audio Files (3)\n"
            "      No clip uses them (freeze renders are not needed: the frozen\n"
            "      track converts from its source with the plug-in live).\n");
  // 13 listed less the 3 found leaves 10 missing; six are printed, hence "and 4 more".
  EXPECT_NE(text.find("  WARNING: 10 referenced audio file(s)"), std::string::npos) << text;
  EXPECT_NE(text.find("      ... and 4 more\n"), std::string::npos);

  // The session's own records, read by the media-file decoder: FoolMe names four files in its
  // "Renamed Audio Files"; with three of them there, the same three lines, and the fourth is
  // missing with the other nine.
  TempDir own;
  const fs::path own_copy = own.path() / "Fool Me.ptx";
  fs::copy_file(fool, own_copy);
  fs::create_directories(own.path() / "Renamed Audio Files");
  // These names are spelled out because the folder now comes from the session's records, which
  // hold it for certain files only.
  for (const char* name : {"FoolMe_JustDoIt__2#01_bip merged_1.wav", "FoolMe_JustDoIt__2#01_bip merged_2.wav",
                           "FoolMe_JustDoIt__2#01_bip merged_3.wav"})
    ASSERT_TRUE(testing::run_program({"sox", "-n", "-r", "48000", "-c", "1",
                                      (own.path() / "Renamed Audio Files" / name).string(), "synth", "0.1",
                                      "sine", "220"}));
  // Replaces the fake answers with the built-in decoder, so the folder in the text below can come
  // only from the session's bytes.
  revdecoders::bound() = revdecoders::built();
  const std::string recorded = stage_over(own_copy);
  EXPECT_EQ(recorded.substr(0, recorded.find("  WARNING")),
            "  3 audio file(s) the session lists are in its own sibling folder(s)\n"
            "      rather than the media folder: Renamed Audio Files (3)\n"
            "      No clip uses them (freeze renders are not needed: the frozen\n"
            "      track converts from its source with the plug-in live).\n");
  EXPECT_NE(recorded.find("  WARNING: 10 referenced audio file(s)"), std::string::npos) << recorded;
}

// Runs the whole conversion with media_list set and checks the list on standard output, the empty
// console text and the folder afterwards.
TEST_F(MediaStage, MediaListOfGam250EndsTheRunWithNothingWritten) {
  if (testing::fixtures_dir().empty()) GTEST_SKIP() << "no fixtures";
  TempDir dir;
  const fs::path gam = testing::fixture("ptx/modern/GAM250/GAM 250 Final Project.ptx");
  const fs::path out = dir.path() / "out.txt";
  RevOptions options;
  options.input = gam.string();
  options.media_list = true;
  options.program_path = (dir.path() / "morvent").string();
  // The list goes straight to standard output: the run's descriptor 1 is the file.
  std::fflush(stdout);
  // Keeps a second descriptor for the real standard output, to put it back after the run.
  const int saved = ::dup(1);
  const int fd = ::open(out.string().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(fd, 0);
  ::dup2(fd, 1);
  RunResult r = run(options);
  // The list may still sit in stdio's buffer. It has to be flushed while descriptor 1 is the file,
  // or it would go to the restored output and be absent from out.txt.
  std::fflush(stdout);
  ::dup2(saved, 1);
  ::close(saved);
  ::close(fd);
  EXPECT_EQ(r.result, 0);
  EXPECT_EQ(r.console, "");
  std::string text = testing::read_file(out);
  int media = 0, present = 0, missing = 0;
  // The tab in the search text keeps the MEDIA-LENGTHS line out of the count.
  for (size_t at = 0; (at = text.find("MEDIA\t", at)) != std::string::npos; ++at) {
    ++media;
    // "MEDIA" and its tab take 6 characters, so the state begins at at + 6; with its own tab it is
    // 8 long.
    if (text.compare(at + 6, 8, "present\t") == 0) ++present;
    if (text.compare(at + 6, 8, "missing\t") == 0) ++missing;
  }
  // 36 present and 22 missing make up the 58, so no line has any other state.
  EXPECT_EQ(media, 58);
  EXPECT_EQ(present, 36);
  EXPECT_EQ(missing, 22);
#ifdef _WIN32  // standard output ends its lines in "\r\n" there
  text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
#endif
  // Files are missing, so 16 of the present ones were measured, and all of them agree with the
  // lengths stored in the session.
  EXPECT_EQ(text.substr(text.rfind("MEDIA-LENGTHS")), "MEDIA-LENGTHS\t16\t0\n");
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(dir.path())) left.push_back(e.path().filename().string());
  // out.txt was made by the test itself; as the only entry it shows that the run left nothing in
  // the folder given as the program's.
  EXPECT_EQ(left, std::vector<std::string>{"out.txt"});
}

}  // namespace
}  // namespace korrin
