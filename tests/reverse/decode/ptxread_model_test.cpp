// The session model walk: the real sessions' regions, placements and MIDI against their measured
// facts, the older layouts beside ours (fade rows of 2-byte tails, 1-byte note marks, MIDI clips
// before bar 1), and the walk's edge cases on sessions built by hand.
#include "decode/ptx_ptxread_model.h"

#include <algorithm>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "decode/ptx_ptxread_tracks.h"
#include "decode/ptx_sessionsource.h"
#include "support/plain_sessions.h"
#include "support/session_builder.h"
#include "support/support.h"

namespace korrin::ptxread {
namespace {

using namespace korrin::testing;


// A region entry: name at +18, packed offset (A), length (C), start (D) as u32 values, a child
// block, and the file number after the child.
std::string region(const std::string& name, uint32_t offset, uint32_t length, uint32_t start,
                   uint16_t file, bool with_child = true) {
  std::string body = zeros(9) + pt(name) + std::string("\x00\x40\x40\x40\x00", 5) + le32(offset) +
                     le32(length) + le32(start);
  if (with_child) body += block(0x1003, {"xy"}) + le16(file) + le16(0);
  return block(0x2629, {body});
}
std::string regions(const std::vector<std::string>& entries) { return block(0x262A, entries); }

std::string track_entry(const std::string& name, const std::vector<uint16_t>& channels) {
  std::string body = pt(name) + zeros(1) + le32(static_cast<uint32_t>(channels.size()));
  for (uint16_t c : channels) body += le16(c);
  return block(0x1014, {body});
}

// A playlist row with one placement (region number, position) and its tail.
std::string row(uint32_t region_number, uint32_t position, const std::string& tail = std::string("\x00\x01", 2),
                uint8_t flag = 0) {
  const std::string cell = block(0x104F, {zeros(2), le32(region_number), zeros(1), le32(position), zeros(8)});
  return block(0x1050, {zeros(9), std::string(1, static_cast<char>(flag)), zeros(2), cell, tail});
}
std::string playlist(const std::string& name, const std::vector<std::string>& rows) {
  std::vector<std::string> parts = {pt(name)};
  parts.insert(parts.end(), rows.begin(), rows.end());
  return block(0x1052, parts);
}

SessionLists walk(const std::string& bytes, const AudioFileList& files = {}, int* result = nullptr,
                  UnreadForm* unread = nullptr) {
  SessionLists lists;
  const int r = walk_session(data_of(bytes), bytes.size(), files, lists, unread);
  if (result) *result = r;
  return lists;
}

TEST(PtxreadModel, RealSessionsGiveTheirMeasuredRegionsAndPlacements) {
  if (fixtures_dir().empty()) GTEST_SKIP() << "no fixtures";
  struct Case {
    const char* key;
    size_t regions, placements, main_placements, midi_regions, midi_placements;
  } cases[] = {
      // Placements on the main playlists as the README counts them; ReipTest's other nine lie on
      // alternate playlists (entries "Earthworks.01" ...), which are no track rows.
      {"RT", 3, 6, 6, 0, 0},
      {"TP", 4, 3, 3, 3, 3},
      {"FM", 25, 24, 24, 30, 14},
      {"GAM", 260, 345, 345, 0, 0},
      {"RP", 13, 12, 3, 0, 0},
  };
  for (const Case& c : cases) {
    const std::string plain = plain_fixture(c.key);
    ASSERT_FALSE(plain.empty()) << c.key;
    int result = -1;
    UnreadForm unread;
    const SessionLists lists = walk(plain, {}, &result, &unread);
    EXPECT_EQ(result, 1) << c.key;
    EXPECT_FALSE(unread.found()) << c.key;
    EXPECT_EQ(lists.regions.size(), c.regions) << c.key;
    EXPECT_EQ(lists.tracks.size(), c.placements) << c.key;
    EXPECT_EQ(lists.midi_regions.size(), c.midi_regions) << c.key;
    EXPECT_EQ(lists.midi_tracks.size(), c.midi_placements) << c.key;
    std::vector<TrackRow> rows;
    read_track_rows(data_of(plain), plain.size(), rows);
    std::set<std::string> names;
    for (const TrackRow& r : rows) names.insert(r.name);
    EXPECT_EQ(std::count_if(lists.tracks.begin(), lists.tracks.end(),
                            [&](const SessionTrack& t) { return names.count(t.name) > 0; }),
              static_cast<long>(c.main_placements))
        << c.key;
    for (size_t k = 0; k < lists.regions.size(); ++k) EXPECT_EQ(lists.regions[k].index, k) << c.key;
    for (const SessionTrack& t : lists.tracks) {
      EXPECT_NE(t.region.index, kNoRegion) << c.key;
      EXPECT_EQ(t.region.midi_chunk, -1) << c.key;
    }
  }
}

TEST(PtxreadModel, RegionTestsFadeRowsPlaceNothing) {
  if (fixtures_dir().empty()) GTEST_SKIP() << "no fixtures";
  // Twelve rows: six placements and six fade rows (the byte after the row's placement is 1).
  const SessionLists lists = walk(plain_fixture("RT"));
  ASSERT_EQ(lists.tracks.size(), 6u);
  struct Placed {
    uint16_t track;
    const char* name;
    uint16_t region;
    int64_t start;
  } expected[] = {{0, "Track_Name", 1, 0}, {1, "Audio 1", 1, 0}, {2, "Audio 2", 1, 0},
                  {3, "Audio 2", 1, 0},    {4, "Audio 3", 2, 950000}, {5, "Audio 3", 2, 950000}};
  for (size_t k = 0; k < 6; ++k) {
    EXPECT_EQ(lists.tracks[k].index, expected[k].track) << k;
    EXPECT_EQ(lists.tracks[k].name, expected[k].name) << k;
    EXPECT_EQ(lists.tracks[k].region.index, expected[k].region) << k;
    EXPECT_EQ(lists.tracks[k].region.start, expected[k].start) << k;
  }
}

TEST(PtxreadModel, TestPtxMidiChunksNotesAndMarks) {
  if (fixtures_dir().empty()) GTEST_SKIP() << "no fixtures";
  std::string plain = plain_fixture("TP");
  SessionLists lists = walk(plain);
  ASSERT_EQ(lists.midi_regions.size(), 3u);
  // Regions on chunks 1, 0, 2 of 16, 9 and 4 notes.
  const int32_t chunks[] = {1, 0, 2};
  const size_t notes[] = {9, 16, 4};
  for (size_t k = 0; k < 3; ++k) {
    EXPECT_EQ(lists.midi_regions[k].midi_chunk, chunks[k]);
    EXPECT_EQ(lists.midi_regions[k].notes.size(), notes[k]);
    EXPECT_EQ(lists.midi_regions[k].start, kTickOffset);
  }
  const SessionNote& first = lists.midi_regions[1].notes.front();
  EXPECT_EQ(first.position, 0u);
  EXPECT_EQ(first.note, 48);
  EXPECT_EQ(first.length, 240000u);
  EXPECT_EQ(first.velocity, 80);
  for (const SessionRegion& r : lists.midi_regions)
    for (const SessionNote& n : r.notes) EXPECT_EQ(n.flag, 0);
  for (const SessionTrack& t : lists.midi_tracks) EXPECT_EQ(t.region.start, 0);

  // The older mark list: 0x00010001 and one byte a note. Setting note 3's byte marks it.
  const size_t m = plain.find("MdNLB");
  ASSERT_NE(m, std::string::npos);
  const uint32_t n = static_cast<uint8_t>(plain[m + 11]);
  ASSERT_EQ(n, 16u);
  const size_t w = m + 15 + 35 * n + 11 * n;
  ASSERT_EQ(plain.substr(w + 12, 4), std::string("\x01\x00\x01\x00", 4));
  plain[w + 18 + 3] = 1;
  lists = walk(plain);
  const std::vector<SessionNote>& marked = lists.midi_regions[1].notes;
  for (size_t k = 0; k < marked.size(); ++k) EXPECT_EQ(marked[k].flag, k == 3 ? 1 : 0) << k;
  // A byte of 2 is no mark list at all: nothing is marked.
  plain[w + 18 + 3] = 2;
  lists = walk(plain);
  for (const SessionNote& note : lists.midi_regions[1].notes) EXPECT_EQ(note.flag, 0);
}

TEST(PtxreadModel, FoolMesMidiClipsKeepTheirPlaceBeforeBarOne) {
  if (fixtures_dir().empty()) GTEST_SKIP() << "no fixtures";
  const SessionLists lists = walk(plain_fixture("FM"));
  ASSERT_EQ(lists.midi_tracks.size(), 14u);
  // 1.5 quarter notes before bar 1 (1440000 ticks), less the 10 ticks the clips start late; one
  // clip starts 47 ticks later still. Stored below 10^12, they are not mirrored after bar 1.
  int at_1439990 = 0;
  for (const SessionTrack& t : lists.midi_tracks) {
    EXPECT_LT(t.region.start, 0) << t.name;
    EXPECT_GT(t.region.start, -1440000) << t.name;
    at_1439990 += t.region.start == -1439990;
  }
  EXPECT_EQ(at_1439990, 13);
}

TEST(PtxreadModel, ShortOrBigEndianBytesGiveUp) {
  int result = -1;
  walk(zeros(64), {}, &result);
  EXPECT_EQ(result, 0);
  std::string big = plain_session({regions({region("a", 0, 10, 0, 0)})});
  big[17] = 1;
  const SessionLists lists = walk(big, {}, &result);
  EXPECT_EQ(result, 0);
  EXPECT_TRUE(lists.regions.empty());
  // Without any list the walk still succeeds, with nothing found.
  walk(zeros(200), {}, &result);
  EXPECT_EQ(result, 1);
}

TEST(PtxreadModel, RegionsTakeTheirFieldsAndFileNames) {
  const std::string bytes = plain_session({regions({region("first", 100, 2000, 300, 1),
                                              region("second", 5, 6, 7, 0, false)})});
  const AudioFileList files = {{"zero.wav", 0}, {"one.wav", 1}};
  const SessionLists lists = walk(bytes, files);
  ASSERT_EQ(lists.regions.size(), 2u);
  const SessionRegion& a = lists.regions[0];
  EXPECT_EQ(a.index, 0);
  EXPECT_EQ(a.name, "first");
  EXPECT_EQ(a.offset, 100);
  EXPECT_EQ(a.length, 2000);
  EXPECT_EQ(a.start, 300);
  EXPECT_EQ(a.file_index, 1);
  EXPECT_EQ(a.file_name, "one.wav");
  // No child: file number 0, named after the first file numbered 0.
  EXPECT_EQ(lists.regions[1].index, 1);
  EXPECT_EQ(lists.regions[1].file_index, 0);
  EXPECT_EQ(lists.regions[1].file_name, "zero.wav");
  // Without a file of that number the region's own name stands.
  const SessionLists unnamed = walk(bytes, {{"other.wav", 7}});
  EXPECT_EQ(unnamed.regions[0].file_name, "first");
}

TEST(PtxreadModel, PlacementsFindTracksAndRegionsByNumber) {
  const std::string regs = regions({region("r0", 0, 10, 0, 0), region("r1", 0, 20, 0, 0)});
  struct Case {
    const char* what;
    std::vector<std::string> entries;  // 0x1014 entries
    std::vector<std::string> lists;    // 0x1052 playlists, numbered 0, 1, 2 ...
    std::vector<std::pair<std::string, uint16_t>> placed;  // (track name, dense index)
  } cases[] = {
      {"a stereo entry places on both of its channels",
       {track_entry("St", {3, 4})},
       {playlist("x", {}), playlist("x", {}), playlist("x", {}), playlist("St", {row(0, 10)}),
        playlist("St", {row(1, 20)})},
       {{"St", 0}, {"St", 1}}},
      {"a playlist without an entry takes the name of the track before it",
       {track_entry("A", {0})},
       {playlist("A", {row(0, 1)}), playlist("A", {row(1, 2)})},
       {{"A", 0}, {"A", 1}}},
      {"otherwise its placements are dropped",
       {track_entry("A", {0})},
       {playlist("A", {row(0, 1)}), playlist("B", {row(1, 2)})},
       {{"A", 0}}},
      {"a region number not in the list is dropped; 0x10001 is region 1",
       {track_entry("A", {0})},
       {playlist("A", {row(7, 1), row(0x10001, 2)})},
       {{"A", 0}}},
      {"indexes 2, 2, 5, 9 become 0, 0, 1, 2",
       {track_entry("T2", {2}), track_entry("T5", {5}), track_entry("T9", {9})},
       {playlist("-", {}), playlist("-", {}), playlist("T2", {row(0, 1), row(1, 2)}),
        playlist("-", {}), playlist("-", {}), playlist("T5", {row(0, 3)}), playlist("-", {}),
        playlist("-", {}), playlist("-", {}), playlist("T9", {row(1, 4)})},
       {{"T2", 0}, {"T2", 0}, {"T5", 1}, {"T9", 2}}},
  };
  for (const Case& c : cases) {
    const SessionLists lists = walk(plain_session({regs, block(0x1015, c.entries), block(0x1054, c.lists)}));
    ASSERT_EQ(lists.tracks.size(), c.placed.size()) << c.what;
    for (size_t k = 0; k < c.placed.size(); ++k) {
      EXPECT_EQ(lists.tracks[k].name, c.placed[k].first) << c.what;
      EXPECT_EQ(lists.tracks[k].index, c.placed[k].second) << c.what;
    }
  }
  // The placement's position and flag replace the region's start and flag.
  const SessionLists one = walk(plain_session({regs, block(0x1015, {track_entry("A", {0})}),
                                         block(0x1054, {playlist("A", {row(1, 4410, std::string("\x00\x01", 2), 1)})})}));
  ASSERT_EQ(one.tracks.size(), 1u);
  EXPECT_EQ(one.tracks[0].region.start, 4410);
  EXPECT_EQ(one.tracks[0].region.length, 20);
  EXPECT_EQ(one.tracks[0].region.flag, 1);
}

TEST(PtxreadModel, AClipRowNamingNoRegionIsAnUnreadPlaylist) {
  // A track's own playlist whose clip row names a region the list does not hold: the clip would
  // be missing from a project that looks whole, so the walk names the playlist block.
  const std::string regs = regions({region("r0", 0, 10, 0, 0)});
  const std::string list = playlist("A", {row(0, 1), row(7, 2)});
  const std::string bytes = plain_session({regs, block(0x1015, {track_entry("A", {0})}), block(0x1054, {list})});
  UnreadForm unread;
  walk(bytes, {}, nullptr, &unread);
  ASSERT_TRUE(unread.found());
  EXPECT_EQ(unread.block, "playlist");
  EXPECT_EQ(unread.content_id, 0x1052);
  EXPECT_EQ(unread.offset, bytes.find(list));
  // A playlist that belongs to no track is not a track's own: its rows are left without a word.
  UnreadForm none;
  walk(plain_session({regs, block(0x1015, {track_entry("A", {0})}),
                      block(0x1054, {playlist("A", {row(0, 1)}), playlist("B", {row(7, 2)})})}),
       {}, nullptr, &none);
  EXPECT_FALSE(none.found());
}

TEST(PtxreadModel, FadeRowsAndRowTails) {
  const std::string head = regions({region("r0", 0, 10, 0, 0)}) + block(0x1015, {track_entry("A", {0})});
  struct Case {
    const char* what;
    std::string tail;
    size_t placed;
    bool unread;
  } cases[] = {
      {"two-byte tail, no fade", std::string("\x00\x01", 2), 1, false},
      {"two-byte tail of a fade row", std::string("\x01\x01", 2), 0, false},
      {"three-byte tail, no fade", std::string("\x00\x01\x00", 3), 1, false},
      {"three-byte tail of a fade row", std::string("\x01\x00\x00", 3), 0, false},
      {"one-byte tail", std::string("\x00", 1), 0, true},
      {"four-byte tail", std::string("\x00\x00\x00\x00", 4), 0, true},
  };
  for (const Case& c : cases) {
    const std::string bytes = plain_session({head, block(0x1054, {playlist("A", {row(0, 100, c.tail), row(0, 200)})})});
    int result = -1;
    UnreadForm unread;
    const SessionLists lists = walk(bytes, {}, &result, &unread);
    EXPECT_EQ(result, 1) << c.what;
    EXPECT_EQ(lists.tracks.size(), c.placed + 1) << c.what;
    EXPECT_EQ(unread.found(), c.unread) << c.what;
    if (c.unread) {
      EXPECT_EQ(unread.content_id, 0x1050) << c.what;
      EXPECT_EQ(unread.block, "playlist row");
      EXPECT_EQ(bytes.substr(unread.offset, 1), "Z");
      EXPECT_EQ(bytes.substr(unread.offset + 7, 2), std::string("\x50\x10", 2));
    }
  }
}

// A MIDI chunk: marker, n, the events (position, key, length, velocity) and, when given, a note
// table with 18-byte marks.
std::string midi_chunk(const std::vector<SessionNote>& notes, uint64_t zero, bool table,
                       uint32_t count = 0xFFFFFFFF) {
  const uint32_t n = count == 0xFFFFFFFF ? static_cast<uint32_t>(notes.size()) : count;
  std::string body = zeros(4) + "MdNLB" + zeros(6) + le32(n);
  for (const SessionNote& e : notes)
    body += le40(zero + e.position) + zeros(3) + static_cast<char>(e.note) + le40(e.length) +
            zeros(3) + static_cast<char>(e.velocity) + zeros(17);
  if (table) {
    body += le32(n) + le32(11) + zeros(11 * n - 8 + 8) + le32(n) + le32(0x00120003) + le16(0);
    for (const SessionNote& e : notes) body += static_cast<char>(e.flag) + zeros(17);
  }
  return body;
}

std::string midi_region(const std::string& name, uint32_t a, uint32_t c, uint32_t chunk) {
  const std::string item = block(0x1007, {pt(name), std::string("\x00\x40\x40\x00\x00", 5) + le32(a) + le32(c)});
  return item + le32(chunk);
}

TEST(PtxreadModel, MidiChunksRegionsAndPlacements) {
  const uint64_t zero = kTickOffset + 960000;
  const std::vector<SessionNote> notes = {{0, 480000, 60, 100, 1}, {960000, 240000, 64, 90, 0}};
  // Both chunks in one block: after a chunk the search goes on within its block.
  const std::string chunks =
      block(0x2000, {midi_chunk(notes, zero, true) + midi_chunk({}, zero, false) + zeros(40)});
  const std::string list = block(0x2002, {block(0x2001, {midi_region("clip", 0, 1440000, 0),
                                                          midi_region("empty", 0, 0, 1),
                                                          midi_region("gone", 0, 0, 2)})});
  const std::string rows = block(0x2519, {block(0x251A, {zeros(2), pt("Keys"), zeros(40)})});
  const std::string strip = block(0x2620, {zeros(4)});
  const auto placement = [](uint32_t region_number, uint64_t stored) {
    return block(0x1056, {zeros(9), std::string("\x01", 1), zeros(2),
                          block(0x104F, {zeros(2), le32(region_number), zeros(1), le40(stored), zeros(8)}),
                          zeros(2)});
  };
  const std::string placements =
      block(0x1058, {block(0x1057, {pt("Keys"), placement(0, kTickOffset + 3840000),
                                    placement(1, kTickOffset - 960000), placement(9, kTickOffset)})});
  const SessionLists lists = walk(plain_session({chunks, list, rows, strip, placements}));
  ASSERT_EQ(lists.midi_regions.size(), 2u) << "a region on a chunk not found is dropped";
  const SessionRegion& clip = lists.midi_regions[0];
  EXPECT_EQ(clip.name, "clip");
  EXPECT_EQ(clip.midi_chunk, 0);
  EXPECT_EQ(clip.length, 1440000);
  EXPECT_EQ(clip.offset, static_cast<int64_t>(zero));
  ASSERT_EQ(clip.notes.size(), 2u);
  EXPECT_EQ(clip.notes[1].position, 960000u);
  EXPECT_EQ(clip.notes[1].length, 240000u);
  EXPECT_EQ(clip.notes[1].note, 64);
  EXPECT_EQ(clip.notes[1].velocity, 90);
  EXPECT_EQ(clip.notes[0].flag, 1);
  EXPECT_EQ(clip.notes[1].flag, 0);
  EXPECT_TRUE(lists.midi_regions[1].notes.empty()) << "a chunk of n = 0 has no events";
  // Nor a first note to count from: its zero is tick 0 as stored, whatever bytes follow its count.
  EXPECT_EQ(lists.midi_regions[1].offset, kTickOffset);
  ASSERT_EQ(lists.midi_tracks.size(), 2u);
  EXPECT_EQ(lists.midi_tracks[0].name, "Keys");
  EXPECT_EQ(lists.midi_tracks[0].region.start, 3840000);
  EXPECT_EQ(lists.midi_tracks[0].region.flag, 1);
  EXPECT_EQ(lists.midi_tracks[1].region.start, -960000) << "before bar 1, sign kept";
}

// A row whose clip cannot be read from it (its cell of another form, a cell whose size no longer
// fits the row, a cell too short for its fields) would lose its clip without a word: the walk
// names the row, in audio playlists and in MIDI ones alike.
TEST(PtxreadModel, RowsWithoutAReadableCellAreRefusedByName) {
  const std::string head = regions({region("r0", 0, 10, 0, 0)}) + block(0x1015, {track_entry("A", {0})});
  const std::string cell = block(0x104F, {zeros(2), le32(0), zeros(1), le32(100), zeros(8)});
  std::string other_id = cell;
  other_id[7] = 0x4E;
  std::string too_long = cell;
  too_long[3] = static_cast<char>(too_long[3] + 4);  // runs past the row's end
  const std::string too_short = block(0x104F, {zeros(2), le32(0), zeros(1), le32(100).substr(0, 2)});
  const auto audio_row = [](const std::string& c) {
    return block(0x1050, {zeros(9), std::string(1, '\0'), zeros(2), c, std::string("\x00\x01", 2)});
  };
  const auto midi_row = [](const std::string& c) {
    return block(0x1056, {zeros(9), std::string("\x01", 1), zeros(2), c, zeros(2)});
  };
  const std::string midi_cell = block(0x104F, {zeros(2), le32(0), zeros(1), le40(kTickOffset), zeros(8)});
  std::string midi_other = midi_cell;
  midi_other[8] = 0x20;
  const std::string midi_short = block(0x104F, {zeros(2), le32(0), zeros(1), le40(kTickOffset).substr(0, 4)});
  const std::string midi_head = block(0x2000, {midi_chunk({{0, 960, 60, 100, 0}}, kTickOffset, false) + zeros(40)}) +
                                block(0x2002, {block(0x2001, {midi_region("clip", 0, 960, 0)})}) +
                                block(0x2519, {block(0x251A, {zeros(2), pt("Keys"), zeros(40)})}) +
                                block(0x2620, {zeros(4)});
  struct Case {
    const char* what;
    std::string row;
    bool midi;
    bool refused;
  };
  const Case cases[] = {
      {"an audio row as taught", audio_row(cell), false, false},
      {"an audio cell of another id", audio_row(other_id), false, true},
      {"an audio cell whose size runs past the row", audio_row(too_long), false, true},
      {"an audio cell too short for its position", audio_row(too_short), false, true},
      {"an audio row without a cell", block(0x1050, {zeros(12), std::string("\x00\x01", 2)}), false, true},
      {"a MIDI row as taught", midi_row(midi_cell), true, false},
      {"a MIDI cell of another id", midi_row(midi_other), true, true},
      {"a MIDI cell too short for its position", midi_row(midi_short), true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string rows = c.midi ? block(0x1058, {block(0x1057, {pt("Keys"), c.row})})
                                    : block(0x1054, {playlist("A", {c.row})});
    const std::string bytes = plain_session({c.midi ? midi_head : head, rows});
    UnreadForm unread;
    const SessionLists lists = walk(bytes, {}, nullptr, &unread);
    EXPECT_EQ(unread.found(), c.refused);
    EXPECT_EQ((c.midi ? lists.midi_tracks : lists.tracks).size(), c.refused ? 0u : 1u);
    if (!c.refused) continue;
    EXPECT_EQ(unread.block, "playlist row");
    EXPECT_EQ(unread.content_id, c.midi ? 0x1056 : 0x1050);
    EXPECT_EQ(unread.offset, bytes.find(c.row));
  }
}

// A copy of RegionTest whose first clip row's cell has another content id: that row is named.
TEST(PtxreadModel, ARealRowWhoseCellIsDamagedIsNamed) {
  if (fixtures_dir().empty()) GTEST_SKIP() << "no fixtures";
  std::string plain = plain_fixture("RT");
  // The first 0x1050 block whose body opens with a 0x104F cell.
  size_t row = std::string::npos;
  for (size_t at = plain.find(std::string("\x50\x10", 2)); at != std::string::npos && row == std::string::npos;
       at = plain.find(std::string("\x50\x10", 2), at + 1)) {
    if (at >= 7 && plain[at - 7] == 'Z' && plain.compare(at + 9, 2, std::string("\x4F\x10", 2)) == 0) row = at - 7;
  }
  ASSERT_NE(row, std::string::npos);
  plain[row + 16] = 0x4E;
  UnreadForm unread;
  walk(plain, {}, nullptr, &unread);
  ASSERT_TRUE(unread.found());
  EXPECT_EQ(unread.block, "playlist row");
  EXPECT_EQ(unread.offset, row);
  EXPECT_EQ(unread_form_text(unread, "Pro Tools 2019.6.0"),
            "the session's playlist row (0x1050 at 0x" + [&] {
              char hex[32];
              std::snprintf(hex, sizeof hex, "%zx", row);
              return std::string(hex);
            }() + ") is in a form this converter does not read (saved by Pro Tools 2019.6.0)");
}

TEST(PtxreadModel, OlderPlaylistAndMidiRegionForms) {
  // 0x1012 playlists: placements keep their region's own start, flag 0, and no entry is made.
  const std::string regs = regions({region("r0", 0, 10, 300, 0), region("r1", 0, 20, 700, 0)});
  const auto cell = [](uint32_t region_number) {
    return block(0x100F, {block(0x100E, {zeros(2), le32(region_number), zeros(4)})});
  };
  SessionLists lists = walk(plain_session(
      {regs, block(0x1015, {track_entry("A", {0}), track_entry("B", {1})}),
       block(0x1012, {block(0x1011, {cell(1)}), block(0x1011, {cell(0)}), block(0x1011, {cell(0)})})}));
  ASSERT_EQ(lists.tracks.size(), 2u) << "the third playlist has no track entry";
  EXPECT_EQ(lists.tracks[0].name, "A");
  EXPECT_EQ(lists.tracks[0].region.index, 1);
  EXPECT_EQ(lists.tracks[0].region.start, 700);
  EXPECT_EQ(lists.tracks[1].name, "B");
  EXPECT_EQ(lists.tracks[1].region.start, 300);

  // 0x262C regions: on the chunk numbered after the item, whole-chunk length; an item holding a
  // 0x2523 block is passed over.
  const std::vector<SessionNote> notes = {{0, 480000, 60, 100, 0}, {960000, 240000, 64, 90, 0}};
  const std::string chunk = block(0x2000, {midi_chunk(notes, kTickOffset, false) + zeros(40)});
  const std::string items =
      block(0x262C, {block(0x262B, {block(0x2628, {zeros(4)}) + le16(0) + le16(0),
                                    block(0x2628, {block(0x2523, {"ab"})}) + le16(0) + le16(0),
                                    block(0x2628, {zeros(4)}) + le16(0) + le16(3)})});
  lists = walk(plain_session({chunk, items}));
  ASSERT_EQ(lists.midi_regions.size(), 1u) << "chunk 3 does not exist";
  EXPECT_EQ(lists.midi_regions[0].index, 0);
  EXPECT_EQ(lists.midi_regions[0].name, "");
  EXPECT_EQ(lists.midi_regions[0].length, 1200000);
  EXPECT_EQ(lists.midi_regions[0].notes.size(), 2u);
  EXPECT_EQ(lists.midi_regions[0].start, kTickOffset);
}

// A 0x262C region takes its length from its clip record (value C of the packed integers after
// the record's name, as in the newer form), so that a region of a chunk without notes keeps its
// length; a record without one, or whose value lies past the record, leaves the length the
// chunk's notes reach.
TEST(PtxreadModel, OlderMidiRegionsTakeTheirClipRecordsLength) {
  const std::vector<SessionNote> notes = {{0, 480000, 60, 100, 0}, {960000, 240000, 64, 90, 0}};
  const std::string chunks =
      block(0x2000, {midi_chunk(notes, kTickOffset, false) + midi_chunk({}, kTickOffset, false) + zeros(40)});
  // Head bytes: A and B absent, C of 4 bytes.
  const auto packed = [](uint32_t c) { return std::string("\x00\x00\x40\x00\x00", 5) + le32(c); };
  struct Case {
    const char* what;
    std::string record;  // the 0x2628's body
    uint16_t chunk;
    int64_t length;
  };
  const Case cases[] = {
      {"notes, a stored length beyond them", pt("Keys-01") + packed(3840000), 0, 3840000},
      {"no notes, a stored length", pt("Bends-01") + packed(1920000), 1, 1920000},
      {"notes, no packed integers", pt("Keys-02"), 0, 1200000},
      {"no notes, no packed integers", pt("Empty-01"), 1, 0},
      {"a stored length cut off by the record's end", pt("Cut-01") + packed(1920000).substr(0, 7), 0, 1200000},
      {"a stored length of zero", pt("Nil-01") + packed(0), 0, 1200000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string items =
        block(0x262C, {zeros(4), block(0x262B, {block(0x2628, {c.record}) + zeros(2) + le16(c.chunk) + zeros(4)})});
    const SessionLists lists = walk(plain_session({chunks, items}));
    ASSERT_EQ(lists.midi_regions.size(), 1u);
    EXPECT_EQ(lists.midi_regions[0].index, c.chunk);
    EXPECT_EQ(lists.midi_regions[0].length, c.length);
    EXPECT_EQ(lists.midi_regions[0].notes.size(), c.chunk == 0 ? 2u : 0u);
  }
}

TEST(PtxreadModel, BuildModelFallsBackToTheLoadersLists) {
  // A source that loaded nothing: the walk gives up on its empty bytes, and the loader's lists
  // (empty in our loader) are what the model holds.
  const SessionSource source;
  SessionLists lists;
  lists.regions.resize(3);
  build_model(source, lists);
  EXPECT_TRUE(lists.regions.empty());
  EXPECT_TRUE(lists.tracks.empty());
  EXPECT_TRUE(lists.midi_tracks.empty());
}

}  // namespace
}  // namespace korrin::ptxread
