// Item bounds and loop files: loop passes cut into clips, items cut at their file's end or
// playing nothing, video items, and the loop files written into "Audio Files": their samples,
// names and numbers, plain names only, reuse of an earlier request, and the removal of those
// no item plays; written a piece at a time, with the bytes of the loop made whole and the
// memory of a few pieces.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "platform/posix_machine.h"
#include "media/ptx_audiofile.h"
#include "media/ptx_resample.h"
#include "runtime/ptx_compat.h"
#include "clips/ptx_loopfiles.h"
#include "record/ptx_notes.h"
#include "record/ptx_runrecord.h"
#include "support/child_memory.h"
#include "support/support.h"

namespace korrin {
namespace {

namespace fs = std::filesystem;

constexpr const char* kLabel = "track 'a', item at line 3";

PlanItem item_of(std::int64_t place, std::int64_t length, std::int64_t start, bool loop) {
  PlanItem item;
  item.place = place;
  item.length = length;
  item.source_start = start;
  item.loop = loop;
  item.fadein_seen = true;
  item.fadeout_seen = true;
  return item;
}

struct Span {
  std::int64_t place, length, start;
  bool operator==(const Span&) const = default;
};

std::vector<Span> spans(const std::vector<PlanItem>& clips) {
  std::vector<Span> out;
  for (const PlanItem& c : clips) out.push_back({c.place, c.length, c.source_start});
  return out;
}

TEST(loopfiles, loop_passes_are_cut_into_clips) {
  std::vector<std::string> notes;
  const std::vector<PlanItem> clips = item_bounds(item_of(100, 1250, 900, true), 1000, kLabel, notes);
  EXPECT_EQ(spans(clips), (std::vector<Span>{{100, 100, 900}, {200, 1000, 0}, {1200, 150, 0}}));
  EXPECT_EQ(item_clip_count(item_of(100, 1250, 900, true), 1000), 3u);
  // Only the first pass keeps the fade-in, only the last the fade-out.
  EXPECT_TRUE(clips[0].fadein_seen);
  EXPECT_FALSE(clips[0].fadeout_seen);
  EXPECT_FALSE(clips[1].fadein_seen);
  EXPECT_FALSE(clips[1].fadeout_seen);
  EXPECT_FALSE(clips[2].fadein_seen);
  EXPECT_TRUE(clips[2].fadeout_seen);
  EXPECT_EQ(notes, std::vector<std::string>{
                       "NOTE (track 'a', item at line 3): a looped item, 1250 frames of a file of "
                       "1000 from frame 900: written as 3 clips, one a pass"});
  EXPECT_EQ(note_kind(notes[0]), kNoteUnfiled);

  notes.clear();
  EXPECT_EQ(spans(item_bounds(item_of(0, 600, 2500, true), 1000, kLabel, notes)),
            (std::vector<Span>{{0, 500, 500}, {500, 100, 0}}));
}

// With a start limit, a loop's passes end before the first that would start at or past it; the
// note counts the passes made, and the fade-out goes only with the item's real last pass. An
// item that does not loop is cut at its file's end as without a limit, whatever its end.
TEST(loopfiles, loop_passes_stop_before_the_start_limit) {
  struct Case {
    std::int64_t limit;
    std::vector<Span> clips;
    bool last_fades_out;
  };
  // The passes of item_of(100, 1250, 900) start at 100, 200 and 1200.
  const Case cases[] = {
      {1201, {{100, 100, 900}, {200, 1000, 0}, {1200, 150, 0}}, true},
      {1200, {{100, 100, 900}, {200, 1000, 0}}, false},
      {201, {{100, 100, 900}, {200, 1000, 0}}, false},
      {200, {{100, 100, 900}}, false},
      {101, {{100, 100, 900}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.limit);
    std::vector<std::string> notes;
    const std::vector<PlanItem> clips =
        item_bounds(item_of(100, 1250, 900, true), 1000, kLabel, notes, c.limit);
    EXPECT_EQ(spans(clips), c.clips);
    ASSERT_FALSE(clips.empty());
    EXPECT_TRUE(clips.front().fadein_seen);
    EXPECT_EQ(clips.back().fadeout_seen, c.last_fades_out);
    EXPECT_EQ(notes, std::vector<std::string>{
                         "NOTE (track 'a', item at line 3): a looped item, 1250 frames of a file "
                         "of 1000 from frame 900: written as " +
                         std::to_string(c.clips.size()) + " clips, one a pass"});
  }
  std::vector<std::string> notes;
  EXPECT_EQ(spans(item_bounds(item_of(100, 50, 990, false), 1000, kLabel, notes, 101)),
            (std::vector<Span>{{100, 10, 990}}));
}

TEST(loopfiles, items_that_run_past_their_file) {
  struct Case {
    PlanItem item;
    std::vector<Span> clips;
    const char* note;  // empty: none
    std::int32_t kind;
  };
  const Case cases[] = {
      {item_of(0, 500, 0, false), {{0, 500, 0}}, "", kNoteUnfiled},
      {item_of(0, 50, 990, false),
       {{0, 10, 990}},
       "NOTE (track 'a', item at line 3): it runs 40 frames past its file's end and does not "
       "loop: the clip ends with the file, 10 frames long, not 50",
       kNoteDifferently},
      {item_of(0, 50, 1000, false),
       {},
       "NOTE (track 'a', item at line 3): it starts at frame 1000 of a file of 1000 and does not "
       "loop: it plays nothing, and is not written",
       kNoteSilent},
  };
  for (const Case& c : cases) {
    std::vector<std::string> notes;
    EXPECT_EQ(spans(item_bounds(c.item, 1000, kLabel, notes)), c.clips);
    if (*c.note == '\0') {
      EXPECT_TRUE(notes.empty());
    } else {
      ASSERT_EQ(notes.size(), 1u);
      EXPECT_EQ(notes[0], c.note);
      EXPECT_EQ(note_kind(notes[0]), c.kind);
    }
  }
}

TEST(loopfiles, video_items_end_with_their_audio) {
  std::vector<std::string> notes;
  PlanItem video = item_of(0, 1500, 0, false);
  video.video_audio = true;
  video.video_end = 1200;
  EXPECT_EQ(spans(item_bounds(video, 1000, kLabel, notes)), (std::vector<Span>{{0, 1000, 0}}));
  EXPECT_TRUE(notes.empty());
  video.loop = true;
  EXPECT_EQ(spans(item_bounds(video, 1000, kLabel, notes)), (std::vector<Span>{{0, 1000, 0}}));
  EXPECT_EQ(notes, std::vector<std::string>{
                       "NOTE (track 'a', item at line 3): the video item runs 300 frame(s) past "
                       "the video's own end (it loops in the project, and REAPER plays the "
                       "video's audio again from its start there): NOT written past it, the "
                       "audio's clip ends with the video's audio, 1000 frames long, not 1500"});
}

// A mono 16-bit WAV of the frames 0, 1, 2, ... (as sample values n / 32768).
Bytes ramp(std::uint64_t frames, std::uint64_t rate = 48000) {
  AudioBuffer buffer;
  buffer.channels = 1;
  for (std::uint64_t i = 0; i < frames; ++i) buffer.samples.push_back(static_cast<double>(i) / 32768);
  return write_audio_file(buffer, rate, AudioFormat{});
}

std::vector<std::int64_t> values_of(const std::string& path) {
  const AudioFile file = read_audio_file(testing::read_file(path), path);
  std::vector<std::int64_t> out;
  for (double s : file.buffer.samples) out.push_back(compat::round_half_even_int(s * 32768));
  return out;
}

class LoopFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    copies.host = &host;
    copies.session_folder = (dir.path() / "S").string();
    copies.audio_folder = (dir.path() / "S" / "Audio Files").string();
    source = (dir.path() / "drum.wav").string();
    testing::write_file(source, ramp(100));
  }

  bool make(std::int64_t start, std::int64_t frames, std::string& path, std::string& error,
            const std::string& from = "") {
    return make_loop_file(machine, copies, from.empty() ? source : from, 48000, start, frames,
                          copies.loop_files, path, error);
  }

  testing::TempDir dir;
  PosixMachine machine;
  PosixMediaHost host;
  MediaCopies copies;
  std::string source;
};

TEST_F(LoopFiles, the_loop_holds_the_files_samples_from_its_start_then_the_whole_file) {
  std::string path, error;
  ASSERT_TRUE(make(-10, 130, path, error)) << error;
  EXPECT_EQ(path, copies.audio_folder + "/drum_loop1.wav");
  std::vector<std::int64_t> expected;
  for (std::int64_t i = 90; i < 100; ++i) expected.push_back(i);
  for (std::int64_t i = 0; i < 100; ++i) expected.push_back(i);
  for (std::int64_t i = 0; i < 20; ++i) expected.push_back(i);
  EXPECT_EQ(values_of(path), expected);
  EXPECT_TRUE(copies.copies_written.count(path));
  EXPECT_EQ(copies.name_holders.at("drum_loop1"), path);
}

TEST_F(LoopFiles, names_numbers_and_reuse) {
  std::string first, second, again, error;
  ASSERT_TRUE(make(0, 150, first, error)) << error;
  ASSERT_TRUE(make(50, 150, second, error)) << error;
  EXPECT_EQ(fs::path(first).filename(), "drum_loop1.wav");
  EXPECT_EQ(fs::path(second).filename(), "drum_loop2.wav");
  // The same request again gets the first file back, written once.
  const auto written = fs::last_write_time(first);
  ASSERT_TRUE(make(0, 150, again, error)) << error;
  EXPECT_EQ(again, first);
  EXPECT_EQ(fs::last_write_time(first), written);
  EXPECT_EQ(copies.loop_files.size(), 2u);

  // A name already written into "Audio Files", in any letter case, is passed over.
  const std::string other = (dir.path() / "Kick.wav").string();
  testing::write_file(other, ramp(10));
  copies.name_holders["kick_loop1"] = "/elsewhere/KICK_LOOP1.wav";
  std::string kick;
  ASSERT_TRUE(make(0, 20, kick, error, other)) << error;
  EXPECT_EQ(fs::path(kick).filename(), "Kick_loop2.wav");
}

TEST_F(LoopFiles, a_name_that_is_no_plain_file_name_is_refused) {
  const std::string odd = (dir.path() / "a:b.wav").string();
  testing::write_file(odd, ramp(10));
  std::string path, error;
  EXPECT_FALSE(make(0, 20, path, error, odd));
  EXPECT_EQ(error, "the loop file's name 'a:b_loop1.wav' is not one file name");
  EXPECT_FALSE(fs::exists(copies.audio_folder));
}

TEST_F(LoopFiles, failures) {
  std::string path, error;
  EXPECT_FALSE(make(0, 20, path, error, (dir.path() / "missing.wav").string()));
  EXPECT_EQ(error, "unreadable: cannot open " + (dir.path() / "missing.wav").string());
  const std::string text = (dir.path() / "text.wav").string();
  testing::write_file(text, "not a wav");
  EXPECT_FALSE(make(0, 20, path, error, text));
  EXPECT_NE(error.find("neither a WAV nor an AIFF"), std::string::npos) << error;
  try {
    make(0, 0, path, error);
    ADD_FAILURE() << "no exception";
  } catch (const ex::Crash& e) {
    EXPECT_EQ(e.message, "ValueError: need at least one array to concatenate");
  }
  // The --map table's file stands in for a source that cannot be read.
  copies.paths_used[(dir.path() / "gone.wav").string()] = source;
  ASSERT_TRUE(make(0, 20, path, error, (dir.path() / "gone.wav").string())) << error;
  EXPECT_EQ(values_of(path).size(), 20u);
}

// A source that is no WAV or AIFF (an MP3) gives its loop the samples of the --map table's file
// (its decoded copy), in that file's format and under that file's extension; one whose
// extension would not make one file name is refused, and nothing is written.
TEST_F(LoopFiles, a_loop_made_of_the_mapped_file_takes_its_extension) {
  const std::string song = (dir.path() / "song.mp3").string();
  testing::write_file(song, "ID3 not a wav");
  copies.paths_used[song] = source;
  std::string path, error;
  ASSERT_TRUE(make(0, 150, path, error, song)) << error;
  EXPECT_EQ(path, copies.audio_folder + "/song_loop1.wav");
  EXPECT_EQ(values_of(path).size(), 150u);
  EXPECT_EQ(copies.name_holders.at("song_loop1"), path);

  const std::string odd = (dir.path() / "odd.w:v").string();
  testing::write_file(odd, testing::read_file(source));
  const std::string other = (dir.path() / "other.mp3").string();
  testing::write_file(other, "ID3 not a wav");
  copies.paths_used[other] = odd;
  EXPECT_FALSE(make(0, 20, path, error, other));
  EXPECT_EQ(error, "the loop file's name 'other_loop1.w:v' is not one file name");
  EXPECT_FALSE(fs::exists(copies.audio_folder + "/other_loop1.w:v"));
}

TEST_F(LoopFiles, a_source_at_another_rate_is_resampled) {
  const std::string slow = (dir.path() / "slow.wav").string();
  testing::write_file(slow, ramp(2400, 24000));
  std::string path, error;
  ASSERT_TRUE(make(0, 9600, path, error, slow)) << error;
  const AudioFile file = read_audio_file(testing::read_file(path), path);
  EXPECT_EQ(file.rate, 48000u);
  EXPECT_EQ(file.buffer.frames(), 9600u);
}

TEST_F(LoopFiles, loop_files_no_item_plays_are_removed_and_forgotten) {
  std::string kept, dropped, error;
  ASSERT_TRUE(make(0, 150, kept, error)) << error;
  ASSERT_TRUE(make(10, 150, dropped, error)) << error;
  EXPECT_EQ(forget_unplayed_loop_files(copies, {kept}), 1u);
  EXPECT_TRUE(fs::exists(kept));
  EXPECT_FALSE(fs::exists(dropped));
  EXPECT_FALSE(copies.copies_written.count(dropped));
  EXPECT_EQ(copies.name_holders.count("drum_loop2"), 0u);
  EXPECT_EQ(copies.loop_files.size(), 1u);
  // Asked again, the loop is made again under the name that is free.
  std::string again;
  ASSERT_TRUE(make(10, 150, again, error)) << error;
  EXPECT_EQ(again, dropped);
  EXPECT_TRUE(fs::exists(again));

  // A table entry naming a file the run did not write, or one outside "Audio Files", is
  // forgotten and the file left where it is.
  const std::string users = copies.audio_folder + "/users_loop1.wav";
  const std::string outside = (dir.path() / "outside_loop1.wav").string();
  testing::write_file(users, "RIFF");
  testing::write_file(outside, "RIFF");
  copies.copies_written.insert(outside);
  copies.loop_files["u|loop|0"] = users;
  copies.loop_files["o|loop|0"] = outside;
  EXPECT_EQ(forget_unplayed_loop_files(copies, {kept, again}), 2u);
  EXPECT_TRUE(fs::exists(users));
  EXPECT_TRUE(fs::exists(outside));
  EXPECT_EQ(copies.loop_files.size(), 2u);
}

// The loop made whole of a signal: its samples from the start frame on, again and again,
// written at the rate in the format.
Bytes whole_loop_of(const AudioBuffer& signal, std::uint64_t rate, const AudioFormat& format,
                    std::int64_t start, std::int64_t frames) {
  const std::uint64_t k = signal.channels, V = signal.frames();
  AudioBuffer loop;
  loop.channels = k;
  std::uint64_t x = static_cast<std::uint64_t>(((start % static_cast<std::int64_t>(V)) +
                                                static_cast<std::int64_t>(V)) %
                                               static_cast<std::int64_t>(V));
  for (std::int64_t i = 0; i < frames; ++i, x = (x + 1) % V)
    for (std::uint64_t c = 0; c < k; ++c) loop.samples.push_back(signal.samples[x * k + c]);
  return write_audio_file(loop, rate, format);
}

// The loop made whole, as the file it must be: the source's samples from its start frame on,
// again and again, in the source's own format.
Bytes whole_loop(const Bytes& source, std::int64_t start, std::int64_t frames) {
  const AudioFile file = read_audio_file(source, "source");
  return whole_loop_of(file.buffer, file.rate, file.format, start, frames);
}

// A source of the format whose samples are exact in it: a different value in every sample.
Bytes source_of(const AudioFormat& format, std::uint64_t channels, std::uint64_t frames) {
  AudioBuffer buffer;
  buffer.channels = channels;
  const double scale = format.tag == 3 ? 1.0 / 16777216 : format.bits == 16 ? 1.0 / 32768
                                                                            : 1.0 / 8388608;
  for (std::uint64_t i = 0; i < frames * channels; ++i)
    buffer.samples.push_back(static_cast<double>(static_cast<std::int64_t>((i * 7919) % 60001) -
                                                 30000) * scale);
  return write_audio_file(buffer, 48000, format);
}

// Loops longer than a piece, of sources longer than a piece and of a few frames (many passes
// in each piece), from starts before, inside and past the source, in every format the loop
// keeps: the file written in pieces is the file the whole loop makes.
TEST_F(LoopFiles, the_loop_written_in_pieces_is_the_whole_loop) {
  const AudioFormat wav16{}, wav24{true, 1, 24}, wavf{true, 3, 32}, aif16{false, 0, 16},
      aif24{false, 0, 24};
  const struct {
    AudioFormat format;
    std::uint64_t channels, frames;
    std::int64_t start, length;
  } cases[] = {
      {wav16, 1, 70001, -10, 200003},   {wav24, 2, 70001, 69999, 150000},
      {wavf, 2, 10, 3, 140001},         {aif16, 2, 70001, 12345678, 70001},
      {aif24, 1, 10, -123, 65537},      {wav24, 6, 1, 0, 70000},
      {aif16, 1, 3, 2, 1},              {wav16, 2, 65536, 65535, 131073},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE("case " + std::to_string(n));
    const std::string path =
        (dir.path() / ("src" + std::to_string(n++) + (c.format.is_wav ? ".wav" : ".aif"))).string();
    const Bytes bytes = source_of(c.format, c.channels, c.frames);
    testing::write_file(path, bytes);
    std::string out, error;
    ASSERT_TRUE(make(c.start, c.length, out, error, path)) << error;
    EXPECT_TRUE(testing::read_file(out) == whole_loop(bytes, c.start, c.length));
  }
}

// A source at another rate, short (converted whole once) or long (converted as the loop is
// written, a walk a pass): the loop is the one made whole of the whole source's conversion.
TEST_F(LoopFiles, a_loop_of_a_source_at_another_rate_is_the_whole_conversion_looped) {
  const AudioFormat wav24{true, 1, 24}, aif16{false, 0, 16};
  const struct {
    AudioFormat format;
    std::uint64_t channels, frames, rate;
    std::int64_t start, length;
  } cases[] = {
      {wav24, 2, 30000, 96000, -100, 70001},       // held whole
      {aif16, 1, 4500000, 44100, 3000000, 11000003},  // converted as written: two and a half passes
      {wav24, 2, 2200000, 96000, 1099000, 3000},   // the first pass only, across its end
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE("case " + std::to_string(n));
    const std::string path =
        (dir.path() / ("rate" + std::to_string(n++) + (c.format.is_wav ? ".wav" : ".aif"))).string();
    AudioBuffer signal;
    signal.channels = c.channels;
    for (std::uint64_t i = 0; i < c.frames * c.channels; ++i)
      signal.samples.push_back(0.5 * std::sin(0.001 * static_cast<double>(i)));
    const Bytes bytes = write_audio_file(signal, c.rate, c.format);
    testing::write_file(path, bytes);
    const AudioFile source = read_audio_file(bytes, path);
    const AudioBuffer converted =
        resample(source.buffer, static_cast<double>(c.rate), 48000.0);
    std::string out, error;
    ASSERT_TRUE(make(c.start, c.length, out, error, path)) << error;
    EXPECT_TRUE(testing::read_file(out) ==
                whole_loop_of(converted, 48000, c.format, c.start, c.length));
  }
}

// A loop file longer than its fields allow, or whose source cannot be read, leaves nothing.
TEST_F(LoopFiles, a_refused_loop_leaves_no_file) {
  std::string path, error;
  EXPECT_FALSE(make(0, std::int64_t{1} << 40, path, error));
  EXPECT_FALSE(error.empty());
  EXPECT_FALSE(fs::exists(copies.audio_folder));
  EXPECT_TRUE(copies.loop_files.empty());
}

// The peak memory of a child that writes a ten-minute loop of a two-second source, and a loop
// of a three-minute source played once and then in part: a few MiB above what it held before,
// where the loop made whole would add its 173 MB (and the long source's 52 MB and its samples).
TEST_F(LoopFiles, a_long_loop_holds_a_few_mib) {
  const AudioFormat wav24{true, 1, 24};
  const struct {
    std::uint64_t source_frames;
    std::int64_t length;
  } takes[] = {{2 * 48000, 600 * 48000}, {180 * 48000, 300 * 48000}};
  int n = 0;
  for (const auto& take : takes) {
    SCOPED_TRACE(take.source_frames);
    const std::string path = (dir.path() / ("long" + std::to_string(n++) + ".wav")).string();
    testing::write_file(path, source_of(wav24, 2, take.source_frames));
    std::string answer;
    long long growth = 0;
    ASSERT_TRUE(testing::child_memory_growth(
        [&] {
          std::string out, error;
          return make(100, take.length, out, error, path) ? std::string() : error;
        },
        answer, growth))
        << answer;
    ASSERT_EQ(answer, "");
    EXPECT_LT(growth, 16 * 1024) << "KiB of growth";
    const std::string loop = copies.audio_folder + "/long" + std::to_string(n - 1) + "_loop1.wav";
    EXPECT_EQ(fs::file_size(loop), 44u + static_cast<std::uint64_t>(take.length) * 6);
  }
}

// A minute of 96 kHz stereo looped for two and a half minutes at 48 kHz: a few MiB, where the
// source converted whole held the file (35 MB), its samples (92 MB) and their conversion (46 MB).
TEST_F(LoopFiles, a_long_loop_of_a_source_at_another_rate_holds_a_few_mib) {
  const AudioFormat wav24{true, 1, 24};
  AudioBuffer signal;
  signal.channels = 2;
  for (std::uint64_t i = 0; i < 2 * 60 * 96000; ++i)
    signal.samples.push_back(0.25 * std::sin(0.01 * static_cast<double>(i % 100000)));
  const std::string path = (dir.path() / "minute.wav").string();
  testing::write_file(path, write_audio_file(signal, 96000, wav24));
  signal.samples = {};
  std::string answer;
  long long growth = 0;
  ASSERT_TRUE(testing::child_memory_growth(
      [&] {
        std::string out, error;
        return make(100, 150 * 48000, out, error, path) ? std::string() : error;
      },
      answer, growth))
      << answer;
  ASSERT_EQ(answer, "");
  EXPECT_LT(growth, 16 * 1024) << "KiB of growth";
  EXPECT_EQ(fs::file_size(copies.audio_folder + "/minute_loop1.wav"), 44u + 150u * 48000 * 6);
}

}  // namespace
}  // namespace korrin
