// Video and media files: file names and full paths of the 0x103A blocks, media folders, clips
// named after a playlist, placements and their lock, track activity, frame rate and quality; on
// GAM250's video track and on blocks made here.
#include "decode/ptx_ptxread_video.h"

#include <cstring>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/ptx_compat.h"
#include "support/block_bytes.h"
#include "support/plain_sessions.h"
#include "support/session_builder.h"
#include "support/support.h"

namespace korrin::ptxread {
namespace {

using korrin::testing::block;
using korrin::testing::data_of;
using korrin::testing::le16;
using korrin::testing::le32;
using korrin::testing::pt;

// Joins the given blocks into one plain session through the shared helper, so each test below
// lists only the blocks it needs, in file order.
std::string bytes_of(const std::vector<std::string>& parts) { return korrin::testing::plain_of(parts, 16); }

// A media-file block: four bytes, then per entry its kind, index, text and type code.
struct MediaEntry {
  // In the entries built here 0 marks the root a path starts from, 1 a folder and 2 a file.
  uint8_t kind;
  // Gives a folder's place in the path, whatever order the entries are stored in; the roots below
  // carry 0xFFFFFFFF instead.
  uint32_t index;
  std::string text;
  // May be stored in either byte order: the tests use both "WAVE" and "EVAW" for a .wav file.
  std::string code;  // four bytes
};
std::string media(const std::vector<MediaEntry>& entries) {
  std::string body(4, '\x01');
  // An entry takes 13 bytes plus its text: kind 1, index 4, text length 4, code 4. The root "E:"
  // therefore takes 15. The code has no length before it, so one that is not four bytes long would
  // shift every later entry.
  for (const MediaEntry& e : entries) body += std::string(1, static_cast<char>(e.kind)) + le32(e.index) + pt(e.text) + e.code;
  return block(0x103A, {body + std::string(5, '\x01')});
}
// Built by count because a literal of zero bytes would end at its first one and give an empty
// string, leaving the entry four bytes short.
const std::string kFolder(4, '\0');

TEST(PtxreadVideo, FileNamesAndPaths) {
  // The first block stores its folders as 2, 0, 1, so joining them in stored order would give
  // Video/Proj/Cut and fail the path check below. The second block repeats clip.MOV under another
  // root to show which path is kept.
  const std::string s = bytes_of(
      {media({{0, 0xFFFFFFFF, "D:\\Media", kFolder}, {1, 2, "Video", kFolder}, {1, 0, "Proj", kFolder},
              {1, 1, "Cut", kFolder}, {2, 0, "clip.MOV", "MooV"}}),
       media({{0, 0xFFFFFFFF, "E:", kFolder}, {2, 0, "clip.MOV", "MooV"}}),
       media({{0, 0xFFFFFFFF, "F:", kFolder}, {2, 0, "clip.mov.txt", "TEXT"}, {2, 0, "b.mxf", "MXFf"}})});
  std::vector<std::string> names;
  read_video_file_name(data_of(s), s.size(), names);
  EXPECT_EQ(names, (std::vector<std::string>{"clip.MOV", "b.mxf"})) << "once each; .mov.txt is no video";
  std::map<std::string, std::string> paths;
  read_video_path(data_of(s), s.size(), paths);
  // The root's backslash also comes out as a slash.
  EXPECT_EQ(paths["clip.MOV"], "D:/Media/Proj/Cut/Video/clip.MOV") << "pieces by index; the first block's path stays";
  EXPECT_EQ(paths["b.mxf"], "F:/b.mxf");
  // Case does not matter, but the dot does: a bare "mp4" is a name without an extension.
  EXPECT_TRUE(has_video_extension("A.M4V"));
  EXPECT_FALSE(has_video_extension("mp4"));
}

TEST(PtxreadVideo, MediaFoldersOfEachBlock) {
  // Order matters here. early.wav stands before the folder entry, and d.txt stands before e.wav,
  // so the walk of the first block stops without reaching e.wav. The second block then supplies
  // e.wav with "Other", while its a.wav comes too late to replace "Audio Files".
  const std::string s = bytes_of({media({{2, 0, "early.wav", "WAVE"}, {1, 0, "Audio Files", kFolder},
                                         {2, 0, "a.wav", "WAVE"}, {2, 0, "b.aif", "FFIA"}, {2, 0, "c.mxf", "fFXM"},
                                         {2, 0, "d.txt", "TEXT"}, {2, 0, "e.wav", "WAVE"}}),
                                  media({{1, 0, "Other", kFolder}, {2, 0, "a.wav", "WAVE"}, {2, 0, "e.wav", "EVAW"}})});
  std::map<std::string, std::string> folders;
  read_media_files(data_of(s), s.size(), folders);
  EXPECT_EQ(folders, (std::map<std::string, std::string>{
                         {"a.wav", "Audio Files"}, {"b.aif", "Audio Files"}, {"c.mxf", "Audio Files"}, {"e.wav", "Other"}}))
      << "a file before any folder gets none; another type code ends the block's walk; the first entry wins";
}

std::string video_clip(const std::string& name, uint8_t offset, uint16_t length) {
  // The five bytes after the name need an explicit length, since the first of them is 0 and would
  // end a plain literal. The offset, length and final 4 are read back below as a, c and d.
  return block(0x2628, {pt(name) + std::string("\x00\x10\x20\x10\x00", 5) + std::string(1, static_cast<char>(offset)) +
                        le16(length) + "\x04" + std::string(4, '\x01')});
}

TEST(PtxreadVideo, ClipsNamedAfterTheirPlaylist) {
  // The offsets run from 1 to 6 and the lengths differ, so a clip read from the wrong block would
  // show in its values. A suffix counts only as a hyphen followed by digits.
  const std::string s = bytes_of({video_clip("Movie", 1, 300), video_clip("Movie-2", 2, 20), video_clip("Movie-12", 3, 30),
                                  video_clip("Movie-", 4, 40), video_clip("Movie 2", 5, 50), video_clip("Movies", 6, 60)});
  std::vector<VideoClip> clips;
  read_video_clips(data_of(s), s.size(), "Movie", clips);
  ASSERT_EQ(clips.size(), 3u) << "Movie, Movie-2 and Movie-12; not Movie-, Movie 2 or Movies";
  EXPECT_EQ(clips[2].name, "Movie-12");
  EXPECT_EQ(clips[0].a, 1.0);
  EXPECT_EQ(clips[0].c, 300.0);
  EXPECT_EQ(clips[0].d, 4.0);
  // All clips in one pass, in file order; each belongs to the playlists the rule above gives.
  std::vector<VideoClip> all;
  read_all_video_clips(data_of(s), s.size(), all);
  std::vector<std::string> names;
  for (const VideoClip& c : all) names.push_back(c.name);
  size_t of_movie = 0;
  // Filtering the full list by the name rule must give the same three clips as the reader that
  // takes the playlist name.
  for (const std::string& name : names) of_movie += is_video_clip_of(name, "Movie") ? 1 : 0;
  EXPECT_EQ(of_movie, 3u);
  EXPECT_EQ(names, (std::vector<std::string>{"Movie", "Movie-2", "Movie-12", "Movie-", "Movie 2", "Movies"}));
}

// A placement: clip, start, colour and the two lock bytes, in a 0x104F of the size given.
std::string placed(uint32_t clip, uint64_t start, size_t size, uint8_t lock, uint8_t second_lock) {
  // The block size counts the two content id bytes, so the body is two bytes shorter. Sizes below
  // 24 would put the lock byte outside the nine bytes that follow.
  std::string body(size - 2, '\0');
  body[1] = static_cast<char>(second_lock);
  // Each replace swaps equal lengths, so the body keeps its size and the later offsets stay true.
  body.replace(2, 4, le32(clip));
  body.replace(7, 5, korrin::testing::le40(start));
  // Read as a signed 16-bit number, 0xFFFE is -2, the colour the test expects.
  body.replace(16, 2, le16(0xFFFE));
  // The lock byte is body offset 30 (s+39), past the true end of a block of 31 bytes.
  std::string after(9, '\0');
  // The body starts at s+9, so s+39 is body offset 30. Size 40 has a 38-byte body that holds it.
  // Size 31 has only 29 bytes, so the lock falls on after[1]; with size 30 it falls on after[2].
  if (size - 2 > 30) body[30] = static_cast<char>(lock);
  else after[32 - size] = static_cast<char>(lock);
  return block(0x1051, {block(0x104F, {body}), after});
}

TEST(PtxreadVideo, PlacementsAndTheirLock) {
  // The first placement has both lock bytes set and must still read as unlocked, so the size
  // decides before either byte does. The others set one lock byte or none, which tests each on its
  // own.
  const std::string s = bytes_of({block(0x1053, {pt("V1"), le32(3), placed(0, 90, 30, 1, 1), placed(1, 120, 31, 1, 0),
                                                 placed(2, 150, 40, 0, 1)}),
                                  block(0x1053, {pt("V2"), le32(1), placed(0, 10, 40, 0, 0)})});
  std::vector<VideoPlacement> placements;
  std::vector<std::string> names;
  UnreadForm unread;
  read_video_placements(data_of(s), s.size(), placements, names, &unread);
  EXPECT_FALSE(unread.found());
  EXPECT_EQ(names, (std::vector<std::string>{"V1", "V2"}));
  ASSERT_EQ(placements.size(), 4u);
  EXPECT_EQ(placements[0].locked, 0) << "size 30 is never locked";
  EXPECT_EQ(placements[1].locked, 1) << "size 31 with the byte at s+39 set";
  EXPECT_EQ(placements[2].locked, 1) << "the second lock byte";
  EXPECT_EQ(placements[3].locked, 0);
  EXPECT_EQ(placements[1].start_frames, 120.0);
  EXPECT_EQ(placements[1].clip, 1u);
  EXPECT_EQ(placements[1].color, -2);
  // The track number is an index into names: the fourth placement belongs to names[1], "V2".
  EXPECT_EQ(placements[3].track, 1u);

  // A name is the bytes it holds, a byte 0 or a control byte among them.
  const std::string odd_name("V\0\x01", 3);
  // The stored length is 3, so the reader must go by it and not stop at the zero byte in the
  // middle.
  const std::string odd = bytes_of({block(0x1053, {pt(odd_name), le32(1), placed(0, 10, 40, 0, 0)})});
  // Both lists are emptied so that the exact comparisons below cover this session alone.
  placements.clear();
  names.clear();
  read_video_placements(data_of(odd), odd.size(), placements, names, &unread);
  EXPECT_FALSE(unread.found());
  EXPECT_EQ(names, (std::vector<std::string>{odd_name}));
  ASSERT_EQ(placements.size(), 1u);
  EXPECT_EQ(placements[0].start_frames, 10.0);

  // A name longer than its block names no track: its placements are named, not dropped.
  const std::string bad = bytes_of({block(0x1053, {le32(4000) + "V1", le32(1), placed(0, 10, 40, 0, 0)})});
  // A length of 4000 runs far past the block. The unread form was still empty after the previous
  // read, so the id checked below comes from this one.
  placements.clear();
  read_video_placements(data_of(bad), bad.size(), placements, names, &unread);
  EXPECT_TRUE(placements.empty());
  EXPECT_EQ(unread.content_id, 0x1053) << "placements whose playlist name does not read are named";
}

std::string strip(const std::string& name, uint8_t active) {
  // Without a name, 15 plain bytes stand where the 0x2619 block would be, so the strip has a body
  // but no name block to find.
  const std::string named = name.empty() ? std::string(15, '\x01') : block(0x2619, {pt(name)});
  // The activity byte sits between two bytes of 1. A reader one byte off would see 1 and report
  // "Off" as active.
  return block(0x2623, {named, std::string(1, '\x01'), std::string(1, static_cast<char>(active)), std::string(1, '\x01')});
}

TEST(PtxreadVideo, TrackActivityRateAndQuality) {
  std::string s = bytes_of({strip("On", 1), strip("Off", 0), strip("Odd", 2)});
  std::map<std::string, int32_t> active;
  UnreadForm unread;
  read_video_track_names(data_of(s), s.size(), active, &unread);
  EXPECT_EQ(active, (std::map<std::string, int32_t>{{"On", 1}, {"Off", 0}})) << "an activity byte of 2 sets nothing";
  EXPECT_FALSE(unread.found());
  s = bytes_of({strip("", 1)});
  read_video_track_names(data_of(s), s.size(), active, &unread);
  EXPECT_EQ(unread.content_id, 0x2623) << "a video strip without its track's name is named";

  const auto rate = [](double v) { return block(0x2519, {std::string(2, '\x01') + korrin::testing::f64(v)}); };
  // The first five values are passed over: 29.5 is no accepted rate, and the rest are zero, too
  // small, infinite or too large. The first accepted value, 29.97, wins, and the 25 after it
  // changes nothing.
  s = bytes_of({rate(29.5), rate(0), rate(1e-310), rate(std::numeric_limits<double>::infinity()), rate(2000), rate(29.97), rate(25)});
  EXPECT_EQ(read_video_rate(data_of(s), s.size()), 29.97);
  s = bytes_of({rate(29.5)});
  // With no accepted rate in the session the result is 0.0, not the nearest rate.
  EXPECT_EQ(read_video_rate(data_of(s), s.size()), 0.0);
  // The value is the fifth byte of the body, and the first block decides: 3, not the 1 of the
  // second.
  s = bytes_of({block(0x270A, {std::string(4, '\x01') + "\x03\x01"}), block(0x270A, {std::string(4, '\x01') + "\x01\x01"})});
  EXPECT_EQ(read_video_quality(data_of(s), s.size()), 3);
  // The reader keeps to the length it is given, here 20 bytes of a longer string; -1 means no
  // quality was found.
  EXPECT_EQ(read_video_quality(data_of(s), 20), -1);
}

TEST(PtxreadVideo, Gam250VideoTrack) {
  if (korrin::testing::fixtures_dir().empty()) GTEST_SKIP() << "no fixtures";
  const std::string plain = korrin::testing::plain_fixture("GAM");
  const uint8_t* b = data_of(plain);
  const uint64_t n = plain.size();
  const std::string file = "Half_Life_2_MP4_Convert.mp4";
  std::vector<std::string> files;
  read_video_file_name(b, n, files);
  EXPECT_EQ(files, std::vector<std::string>{file});
  std::vector<VideoPlacement> placements;
  std::vector<std::string> names;
  UnreadForm unread;
  read_video_placements(b, n, placements, names, &unread);
  EXPECT_FALSE(unread.found());
  // Asserted rather than expected because names[0] is used below as the playlist name; the two
  // size checks guard their indexing in the same way.
  ASSERT_EQ(names, std::vector<std::string>{"Half_Life_2_MP4_Convert"});
  ASSERT_EQ(placements.size(), 1u);
  EXPECT_EQ(placements[0].start_frames, 0.0);
  std::vector<VideoClip> clips;
  read_video_clips(b, n, names[0], clips);
  ASSERT_EQ(clips.size(), 1u);
  EXPECT_EQ(clips[0].c, 3558.0);
  std::map<std::string, int32_t> active;
  read_video_track_names(b, n, active, &unread);
  EXPECT_FALSE(unread.found());
  EXPECT_EQ(active, (std::map<std::string, int32_t>{{"Half_Life_2_MP4_Convert", 1}}))
      << "the track's name opens the strip's body";
  // This is 30000/1001, the exact NTSC rate, compared without tolerance. Together with the 29.97
  // above it shows that both forms are accepted and returned as stored.
  EXPECT_EQ(read_video_rate(b, n), 29.970029970029973);
  EXPECT_EQ(read_video_quality(b, n), 1);
  // The other sessions hold no video.
  for (const char* key : {"RT", "TP", "FM", "RP"}) {
    const std::string other = korrin::testing::plain_fixture(key);
    // A fresh list for each session keeps a name found in one from being counted against the next.
    std::vector<std::string> none;
    read_video_file_name(data_of(other), other.size(), none);
    EXPECT_TRUE(none.empty()) << key;
    EXPECT_EQ(read_video_rate(data_of(other), other.size()), 0.0) << key;
  }
}

}  // namespace
}  // namespace korrin::ptxread
