// The MP4 and QuickTime reader: files made by ffmpeg at test time, and boxes written by hand
// for the forms ffmpeg does not write (64-bit sizes, a last box of size 0, damaged boxes).
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/ptx_compat.h"
#include "media/ptx_mp4.h"
#include "support/media_tools.h"
#include "support/memory_machine.h"
#include "support/support.h"

namespace korrin {
namespace {

using testing::be16;
using testing::be32;
using testing::be64;
using testing::box;
using testing::box64;
using testing::full;
using testing::MemorySrc;

// ---------------------------------------------------------------------------------------------
// Hand-made movies.

struct TrackSpec {
  std::string handler = "vide";
  bool mdia = true;
  bool hdlr = true;
  bool stts = true;
  std::uint8_t mdhd_version = 0;
  std::uint32_t timescale = 25;
  std::uint64_t duration = 250;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> entries = {{250, 1}};  // count, delta
  std::string codec = "avc1";
  std::uint16_t width = 1280;
  std::uint16_t height = 720;
};

std::string header_box(std::string_view type, std::uint8_t version, std::uint32_t timescale,
                       std::uint64_t duration) {
  if (version == 1)
    return box(type, full(1, be64(0) + be64(0) + be32(timescale) + be64(duration) + std::string(80, '\0')));
  return box(type, full(0, be32(0) + be32(0) + be32(timescale) + be32(static_cast<std::uint32_t>(duration)) +
                               std::string(80, '\0')));
}

std::string trak(const TrackSpec& t) {
  const std::string hdlr = box("hdlr", full(0, be32(0) + t.handler + std::string(12, '\0') + "name"));
  const std::string entry = box(t.codec, std::string(6, '\0') + be16(1) + std::string(16, '\0') +
                                             be16(t.width) + be16(t.height) + std::string(50, '\0'));
  const std::string stsd = box("stsd", full(0, be32(1) + entry));
  std::string table = be32(static_cast<std::uint32_t>(t.entries.size()));
  for (const auto& [count, delta] : t.entries) table += be32(count) + be32(delta);
  const std::string stbl = box("stbl", stsd + (t.stts ? box("stts", full(0, table)) : ""));
  const std::string minf = box("minf", box("vmhd", full(0, std::string(8, '\0'))) + stbl);
  const std::string mdia =
      box("mdia", header_box("mdhd", t.mdhd_version, t.timescale, t.duration) + (t.hdlr ? hdlr : "") + minf);
  return box("trak", box("tkhd", full(0, std::string(80, '\0'))) + (t.mdia ? mdia : ""));
}

struct MovieSpec {
  std::uint8_t mvhd_version = 0;
  std::uint32_t timescale = 1000;
  std::uint64_t duration = 10000;
  std::vector<TrackSpec> tracks = {TrackSpec()};
};

std::string moov(const MovieSpec& m) {
  std::string body = header_box("mvhd", m.mvhd_version, m.timescale, m.duration);
  for (const TrackSpec& t : m.tracks) body += trak(t);
  return box("moov", body);
}

std::string ftyp() { return box("ftyp", "isom" + be32(512) + "isomavc1"); }

VideoFacts probe_bytes(std::string bytes) {
  MemorySrc src(std::move(bytes));
  return mp4::probe(src);
}

// "Refuse: ", "Crash: " and the message, or "measured".
std::string outcome(std::string bytes) {
  try {
    probe_bytes(std::move(bytes));
    return "measured";
  } catch (const mp4::Refuse& r) {
    return "Refuse: " + r.message;
  } catch (const ex::Crash& c) {
    return "Crash: " + c.message;
  }
}

TEST(mp4, hand_made_movie) {
  const VideoFacts f = probe_bytes(ftyp() + moov(MovieSpec()) + box("mdat", "xx"));
  EXPECT_EQ(f.codec, "avc1");
  EXPECT_EQ(f.width, 1280u);
  EXPECT_EQ(f.height, 720u);
  EXPECT_EQ(f.timescale, 25u);
  EXPECT_EQ(f.media_duration, 250u);
  EXPECT_EQ(f.sample_delta, 1u);
  EXPECT_EQ(f.frame_rate, 25.0);
  EXPECT_EQ(f.media_seconds, 10.0);
  EXPECT_EQ(f.movie_seconds, 10.0);
  EXPECT_EQ(f.frame_count, 250);
  EXPECT_FALSE(f.has_audio);
}

// Boxes around the moov: how the top-level walk finds it.
TEST(mp4, top_level_boxes) {
  const std::string movie = moov(MovieSpec());
  // A media-data box of several gigabytes, announced by a 64-bit size, is skipped by that size:
  // the file holds only its header, the moov box stands where the size points.
  const std::uint64_t big = (std::uint64_t{5} << 30) + 16;
  std::string sparse = be32(1) + "mdat" + be64(big);
  struct OffsetSrc final : Src {
    std::string head, tail;
    std::uint64_t tail_at = 0;
    std::uint64_t reads = 0, bytes = 0;
    std::string read(std::uint64_t offset, std::uint64_t n) override {
      ++reads;
      bytes += n;
      if (offset < head.size()) return head.substr(offset, n);
      if (offset >= tail_at && offset < tail_at + tail.size()) return tail.substr(offset - tail_at, n);
      return std::string();
    }
    std::uint64_t size() override { return tail_at + tail.size(); }
  } src;
  src.head = ftyp() + sparse;
  src.tail = movie;
  src.tail_at = ftyp().size() + big;
  EXPECT_EQ(mp4::probe(src).frame_count, 250);
  // A few dozen small reads, however large the file.
  EXPECT_LT(src.reads, 60u);
  EXPECT_LT(src.bytes, 1000u);

  // The same with a 64-bit mdat that is really there.
  EXPECT_EQ(probe_bytes(ftyp() + box64("mdat", "abcd") + movie).frame_count, 250);
  // A last box of size 0 runs to the end of the file.
  std::string open_moov = movie;
  open_moov.replace(0, 4, be32(0));
  EXPECT_EQ(probe_bytes(ftyp() + open_moov).frame_count, 250);
  // Fewer than 8 bytes after the last box are ignored.
  EXPECT_EQ(probe_bytes(ftyp() + movie + "abcdefg").frame_count, 250);
}

TEST(mp4, refusals) {
  const std::string movie = moov(MovieSpec());
  MovieSpec sound_only;
  sound_only.tracks[0].handler = "soun";
  MovieSpec no_hdlr;
  no_hdlr.tracks[0].hdlr = false;
  MovieSpec no_stts;
  no_stts.tracks[0].stts = false;
  MovieSpec zero_delta;
  zero_delta.tracks[0].entries = {{10, 0}};
  MovieSpec zero_movie_scale;
  zero_movie_scale.timescale = 0;
  MovieSpec zero_media_scale;
  zero_media_scale.tracks[0].timescale = 0;
  MovieSpec two_deltas;
  two_deltas.tracks[0].entries = {{10, 1}, {10, 2}};
  MovieSpec no_entry;
  no_entry.tracks[0].entries = {};
  std::string too_small = ftyp() + be32(4) + "free" + movie;
  std::string cut = ftyp() + movie;
  cut.resize(cut.size() - 10);
  const std::string moov_only_mvhd = box("moov", box("free", ""));

  const struct {
    const char* name;
    std::string bytes;
    const char* outcome;
  } cases[] = {
      {"empty file", "", "Refuse: no moov box (not an MP4 or QuickTime video file)"},
      {"no moov", ftyp() + box("mdat", "x"), "Refuse: no moov box (not an MP4 or QuickTime video file)"},
      {"no mvhd", ftyp() + moov_only_mvhd, "Refuse: no mvhd box"},
      {"a box of size 4", too_small, "Refuse: a box b'free' of size 4 does not fit"},
      {"a box past the end", ftyp() + be32(48) + "mdat" + std::string(20, 'x'),
       "Refuse: a box b'mdat' of size 48 does not fit"},
      {"a cut moov", cut, "Refuse: a box b'moov' of size 530 does not fit"},
      {"a 64-bit size below its header", ftyp() + be32(1) + "mdat" + be64(12) + movie,
       "Refuse: a box b'mdat' of size 12 does not fit"},
      {"a 64-bit size that wraps", ftyp() + be32(1) + "mdat" + be64(~std::uint64_t{0}) + movie,
       "Refuse: a box b'mdat' of size 18446744073709551615 does not fit"},
      {"a 64-bit size cut short", ftyp() + be32(1) + "mdat" + "abcd",
       "Crash: struct.error: unpack requires a buffer of 8 bytes"},
      {"only a sound track", ftyp() + moov(sound_only), "Refuse: no video track"},
      {"no hdlr", ftyp() + moov(no_hdlr), "Crash: TypeError: 'NoneType' object is not subscriptable"},
      {"no stts", ftyp() + moov(no_stts), "Crash: TypeError: 'NoneType' object is not subscriptable"},
      {"two deltas", ftyp() + moov(two_deltas), "Refuse: its frame rate is not constant (2 stts entries)"},
      {"no stts entry", ftyp() + moov(no_entry), "Refuse: its frame rate is not constant (0 stts entries)"},
      {"zero delta", ftyp() + moov(zero_delta), "Crash: ZeroDivisionError: float division by zero"},
      {"zero movie timescale", ftyp() + moov(zero_movie_scale),
       "Crash: ZeroDivisionError: float division by zero"},
      {"zero media timescale", ftyp() + moov(zero_media_scale),
       "Crash: ZeroDivisionError: float division by zero"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(outcome(c.bytes), c.outcome);
  }
}

// A movie header claiming more frames than a signed 64-bit count holds is refused, not
// converted out of range.
TEST(mp4, length_out_of_range) {
  MovieSpec m;
  m.mvhd_version = 1;
  m.timescale = 1;
  m.duration = ~std::uint64_t{0};
  m.tracks[0].timescale = 0xffffffffu;
  EXPECT_EQ(outcome(ftyp() + moov(m)), "Refuse: its length in frames is out of range (7.922816249581759e+28)");
}

TEST(mp4, tracks_and_headers) {
  // A sound track before the video track: sound is found, and so is the video.
  MovieSpec both;
  TrackSpec sound;
  sound.handler = "soun";
  both.tracks = {sound, TrackSpec()};
  const VideoFacts f = probe_bytes(ftyp() + moov(both));
  EXPECT_TRUE(f.has_audio);
  EXPECT_EQ(f.frame_count, 250);

  // A trak without mdia is passed over on the way to the video track.
  MovieSpec bare;
  TrackSpec no_mdia;
  no_mdia.mdia = false;
  bare.tracks = {no_mdia, TrackSpec()};
  EXPECT_EQ(probe_bytes(ftyp() + moov(bare)).codec, "avc1");

  // Five stts entries whose first four deltas agree pass.
  MovieSpec five;
  five.tracks[0].entries = {{1, 1}, {1, 1}, {1, 1}, {1, 1}, {1, 7}};
  EXPECT_EQ(probe_bytes(ftyp() + moov(five)).sample_delta, 1u);

  // A version-1 movie header (64-bit duration) beside a version-0 media header.
  MovieSpec mixed;
  mixed.mvhd_version = 1;
  mixed.timescale = 600;
  mixed.duration = 6000;
  mixed.tracks[0].timescale = 30000;
  mixed.tracks[0].duration = 300300;
  mixed.tracks[0].entries = {{300, 1001}};
  const VideoFacts m = probe_bytes(ftyp() + moov(mixed));
  EXPECT_EQ(m.movie_seconds, 10.0);
  EXPECT_EQ(m.media_seconds, 10.01);
  EXPECT_EQ(m.frame_rate, 30000.0 / 1001.0);
  EXPECT_EQ(m.frame_count, 300);

  // A version-1 media header.
  MovieSpec media1;
  media1.tracks[0].mdhd_version = 1;
  media1.tracks[0].duration = (std::uint64_t{1} << 33) + 5;
  EXPECT_EQ(probe_bytes(ftyp() + moov(media1)).media_duration, (std::uint64_t{1} << 33) + 5);

  // Codec bytes outside ASCII are taken as Latin-1.
  MovieSpec latin;
  latin.tracks[0].codec = "av\xe9x";
  EXPECT_EQ(probe_bytes(ftyp() + moov(latin)).codec, "av\xc3\xa9x");
}

// The length in frames comes from the movie's duration, and a product a hair above a whole
// number is not rounded up.
TEST(mp4, frame_count) {
  const struct {
    std::uint32_t timescale, delta, movie_scale;
    std::uint64_t movie_duration;
    std::int64_t frames;
  } cases[] = {
      {25, 1, 1000, 10000, 250},    // 25 fps for exactly 10 s
      {30, 1, 600, 620, 31},        // 30 x 620/600 is 31.000000000000004
      {25, 1, 1000, 10001, 251},    // a thousandth of a second more is one frame more
      {30000, 1001, 1000, 167, 6},  // 5 frames at 29.97 in a movie of 0.167 s
      {25, 1, 1000, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.movie_duration);
    MovieSpec m;
    m.timescale = c.movie_scale;
    m.duration = c.movie_duration;
    m.tracks[0].timescale = c.timescale;
    m.tracks[0].entries = {{1, c.delta}};
    EXPECT_EQ(probe_bytes(ftyp() + moov(m)).frame_count, c.frames);
  }
}

// The walk of a range: the boxes in order, stopping at the wanted type; nothing after it is
// read, so a damaged box behind it goes unnoticed.
TEST(mp4, box_walk) {
  const std::string bytes = box("aaaa", "1") + box("bbbb", "22") + be32(3) + "cccc";
  MemorySrc src(bytes);
  const std::vector<mp4::Box> all = mp4::box_at(src, 0, 19, "");
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0].type, "aaaa");
  EXPECT_EQ(all[0].body_start, 8u);
  EXPECT_EQ(all[0].end, 9u);
  EXPECT_EQ(all[1].body_start, 17u);
  EXPECT_EQ(all[1].end, 19u);
  mp4::Box found;
  ASSERT_TRUE(mp4::boxes(src, 0, bytes.size(), "bbbb", found));
  EXPECT_EQ(found.end, 19u);
  EXPECT_FALSE(mp4::boxes(src, 0, 19, "zzzz", found));
  EXPECT_TRUE(mp4::box_at(src, 5, 12, "").empty());
  EXPECT_TRUE(mp4::box_at(src, 12, 5, "").empty());
  try {
    mp4::boxes(src, 0, bytes.size(), "zzzz", found);
    ADD_FAILURE() << "the damaged box was not refused";
  } catch (const mp4::Refuse& r) {
    EXPECT_EQ(r.message, "a box b'cccc' of size 3 does not fit");
  }
}

// ---------------------------------------------------------------------------------------------
// Files made by ffmpeg.

TEST(mp4, ffmpeg_files) {
  testing::TempDir dir;
  struct Case {
    const char* file;
    std::vector<std::string> args;
    const char* codec;
    std::uint64_t timescale, delta;
    double rate;
    std::int64_t frames;
    bool audio;
  };
  const Case cases[] = {
      {"h264_25.mp4",
       {"-f", "lavfi", "-i", "testsrc=size=64x48:rate=25", "-frames:v", "5", "-c:v", "libx264", "-pix_fmt", "yuv420p"},
       "avc1", 12800, 512, 25.0, 5, false},
      {"h264_2997.mp4",
       {"-f", "lavfi", "-i", "testsrc=size=64x48:rate=30000/1001", "-frames:v", "5", "-c:v", "libx264", "-pix_fmt",
        "yuv420p"},
       "avc1", 30000, 1001, 30000.0 / 1001.0, 6, false},  // the movie lasts 0.167 s
      {"prores.mov",
       {"-f", "lavfi", "-i", "testsrc=size=64x48:rate=25", "-frames:v", "3", "-c:v", "prores_ks", "-profile:v", "3"},
       "apch", 12800, 512, 25.0, 3, false},
      {"prores.mp4",  // ffmpeg's mp4 writer takes no ProRes: its QuickTime writer under that name
       {"-f", "lavfi", "-i", "testsrc=size=64x48:rate=25", "-frames:v", "3", "-c:v", "prores_ks", "-profile:v", "0",
        "-f", "mov"},
       "apco", 12800, 512, 25.0, 3, false},
      {"h265.mp4",
       {"-f", "lavfi", "-i", "testsrc=size=64x48:rate=25", "-frames:v", "3", "-c:v", "libx265", "-x265-params",
        "log-level=error", "-tag:v", "hvc1"},
       "hvc1", 12800, 512, 25.0, 3, false},
      {"aac.mp4",
       {"-f", "lavfi", "-i", "testsrc=size=64x48:rate=25", "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000",
        "-frames:v", "5", "-t", "0.2", "-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac"},
       "avc1", 12800, 512, 25.0, 5, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const auto path = dir.path() / c.file;
    ASSERT_TRUE(testing::ffmpeg(c.args, path));
    const VideoFacts f = probe_bytes(testing::read_file(path));
    EXPECT_EQ(f.codec, c.codec);
    EXPECT_EQ(f.width, 64u);
    EXPECT_EQ(f.height, 48u);
    EXPECT_EQ(f.timescale, c.timescale);
    EXPECT_EQ(f.sample_delta, c.delta);
    EXPECT_EQ(f.frame_rate, c.rate);
    EXPECT_EQ(f.frame_count, c.frames);
    EXPECT_EQ(f.has_audio, c.audio);
  }
}

// A file cut anywhere is refused or measured, never read past its end.
TEST(mp4, every_cut_of_a_real_file) {
  testing::TempDir dir;
  const auto path = dir.path() / "cut.mp4";
  ASSERT_TRUE(testing::ffmpeg({"-f", "lavfi", "-i", "testsrc=size=32x32:rate=25", "-frames:v", "2", "-c:v",
                               "libx264", "-pix_fmt", "yuv420p", "-movflags", "+faststart"},
                              path));
  const std::string bytes = testing::read_file(path);
  std::size_t measured = 0;
  for (std::size_t n = 0; n <= bytes.size(); ++n) {
    const std::string result = outcome(bytes.substr(0, n));
    if (result == "measured") {
      ++measured;
    } else {
      EXPECT_TRUE(result.rfind("Refuse: ", 0) == 0 || result.rfind("Crash: struct.error: ", 0) == 0)
          << n << " bytes: " << result;
    }
  }
  EXPECT_GT(measured, 0u);  // a faststart file is measured once its moov is whole
}

}  // namespace
}  // namespace korrin
