// The MIDI side of a session: chunks with their controller and event streams (and the chunks
// outside every container), playlists and track placements with their signed tick positions,
// clip groups on MIDI tracks, and the track that holds an offset (one index, many lookups).
#include "decode/ptx_ptxread_midi.h"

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
using korrin::testing::le40;
using korrin::testing::le16;
using korrin::testing::le32;
using korrin::testing::pt;

// Stored tick positions are offset by this number, so a place before zero still fits an unsigned
// field: -5 is stored as 999999999995. It lies below 2^40 (1099511627776), which is why le40 can
// hold it.
constexpr uint64_t kZero = 1000000000000ull;

// The origin goes in with the offset still on it, and the chunk reader is expected to hand it back
// that way. The placement readers differ: they return signed ticks with the offset taken off.
std::string chunk_header(uint32_t notes, uint64_t origin) {
  return "MdNLB" + std::string(6, '\0') + le32(notes) + le40(origin) + std::string(3, '\0');
}

// A controller stream of n entries (position, value).
std::string controllers(uint16_t kind, const std::vector<std::pair<uint64_t, int32_t>>& entries) {
  // The length 16 covers the two bytes of the kind and the 14 zero bytes that the next statement
  // appends. Change one and the other must follow.
  std::string s = "MdCDS" + std::string(6, '\0') + "Mdss" + std::string(2, '\0') + le32(16) + le16(kind);
  // This length counts the four bytes of the entry count plus 12 bytes an entry (5 of position, 3
  // of zeros, 4 of value), so two entries give 28.
  s += std::string(14, '\0') + "MdCD" + std::string(2, '\0') +
       le32(static_cast<uint32_t>(12 * entries.size() + 4)) + le32(static_cast<uint32_t>(entries.size()));
  for (const auto& [position, value] : entries) s += le40(position) + std::string(3, '\0') + le32(static_cast<uint32_t>(value));
  return s;
}

// An event stream of one event with the data; `slack` bytes of the stream after it.
std::string events(const std::string& data, uint32_t slack = 0) {
  // The first length is the data plus 5: one zero byte, the four bytes of the second length, then
  // the data itself. Three data bytes therefore give 8 and then 3, and the whole event takes 22
  // bytes.
  const std::string event = le40(kZero + 10) + std::string(3, '\0') + "\x01" + std::string(1, '\0') +
                            le32(static_cast<uint32_t>(data.size() + 5)) + std::string(1, '\0') +
                            le32(static_cast<uint32_t>(data.size())) + data;
  // The stream length includes the slack but the event count stays 1. A 22-byte event gives 26
  // with no slack and 27 with one byte, where the single event no longer ends at the stream's end.
  return "MdES" + std::string(6, '\0') + "MdTEL" + std::string(2, '\0') +
         le32(static_cast<uint32_t>(4 + event.size() + slack)) + le32(1) + event + std::string(slack, '\0');
}

std::string bytes_of(const std::vector<std::string>& parts) { return korrin::testing::plain_of(parts); }

TEST(PtxreadMidi, ChunksTakeTheStreamsThatFollowThem) {
  // One header is followed by two controller streams and two event streams, of which one each is
  // expected to be kept. This shows that a stream passed over does not stop the reader from going
  // on to the next.
  const std::string inside = block(
      0x2000, {chunk_header(4, kZero), controllers(0x0102, {{kZero, 64}, {kZero + 5, 0}}), controllers(3, {{kZero, 1}}),
               events("\x90\x3c\x40"), events("\x80\x3c\x00", 1)});
  // The same kinds of bytes with no block round them. Placed between two containers, its streams
  // would show up as an extra controller or event in a neighbouring chunk if the reader gave them
  // to the wrong header.
  const std::string outside = chunk_header(2, kZero) + controllers(1, {{kZero, 8192}}) + events("\xb0\x01\x02");
  const std::string after = block(0x2000, {chunk_header(0, kZero), controllers(4, {{kZero + 1, 90}})});
  std::string s = bytes_of({inside, outside, after});
  // Three default chunks go in so that the count of two below also proves that the reader discards
  // what the vector held.
  std::vector<MidiChunk> chunks(3);
  read_midi_chunks(data_of(s), s.size(), chunks);
  ASSERT_EQ(chunks.size(), 2u) << "emptied first; the header outside every 0x2000 block is no chunk";
  EXPECT_EQ(chunks[0].notes, 4u);
  EXPECT_EQ(chunks[0].origin, kZero);
  ASSERT_EQ(chunks[0].controllers.size(), 2u) << "kind 3 is passed over";
  EXPECT_EQ(chunks[0].controllers[0].kind, 0x0102);
  EXPECT_EQ(chunks[0].controllers[0].value, 64);
  EXPECT_EQ(chunks[0].controllers[1].position, kZero + 5);
  ASSERT_EQ(chunks[0].events.size(), 1u) << "a stream whose events end a byte early adds nothing";
  EXPECT_EQ(chunks[0].events[0].data, std::string("\x90\x3c\x40"));
  EXPECT_EQ(chunks[0].events[0].position, kZero + 10);
  EXPECT_EQ(chunks[1].origin, 0u) << "no notes, no origin";
  ASSERT_EQ(chunks[1].controllers.size(), 1u) << "the streams after the outside header are not taken";
  EXPECT_EQ(chunks[1].controllers[0].value, 90);

  // Without any container every header is a chunk.
  s = bytes_of({outside});
  // The vector still holds the two chunks of the first read. The same bytes that were ignored
  // beside containers now count, so the rule depends on the whole session and not on the header
  // alone.
  read_midi_chunks(data_of(s), s.size(), chunks);
  ASSERT_EQ(chunks.size(), 1u);
  EXPECT_EQ(chunks[0].controllers.size(), 1u);
  EXPECT_EQ(chunks[0].events.size(), 1u);
}

// A MIDI track: its name, the u32 1, and one 0x1056 per placement holding its 0x104f.
std::string placement(uint32_t clip, uint64_t stored, uint8_t group = 0, int16_t colour = -2) {
  // Field places within the 28 bytes of the 0x104f: clip at 2, 40-bit position at 7, marker at 15,
  // colour at 16, group at 18. The default colour -2 is written as 0xfffe and must come back
  // signed.
  std::string body(28, '\0');
  body.replace(2, 4, le32(clip));
  body.replace(7, 5, le40(stored));
  body[15] = 3;
  body.replace(16, 2, le16(static_cast<uint16_t>(colour)));
  body[18] = static_cast<char>(group);
  return block(0x1056, {block(0x104f, {body}), std::string(8, '\x01')});
}
// The u32 after the name is the number of placements, so it is 2 for a track with two of them and
// 1 only for a track with one.
std::string track(const std::string& name, const std::vector<std::string>& placements) {
  std::vector<std::string> parts{pt(name), le32(static_cast<uint32_t>(placements.size()))};
  parts.insert(parts.end(), placements.begin(), placements.end());
  parts.push_back(std::string(4, '\x01'));
  return block(0x1057, parts);
}

TEST(PtxreadMidi, TracksPlaylistsAndPlacements) {
  const std::string s = bytes_of({track("Keys", {placement(0, kZero - 5, 0, 7), placement(1, kZero + 960000, 1)}),
                                  std::string(9, '\x01'), track("Pad", {placement(2, kZero)})});
  const uint8_t* b = data_of(s);
  std::vector<MidiTrackPlacement> placed;
  UnreadForm unread;
  read_midi_track_names(b, s.size(), placed, &unread);
  EXPECT_FALSE(unread.found());
  ASSERT_EQ(placed.size(), 3u) << "each track's first 0x1056 right after its name and count";
  EXPECT_EQ(placed[0].track, "Keys");
  EXPECT_EQ(placed[0].position, -5) << "a clip starting before zero keeps its sign";
  EXPECT_EQ(placed[1].clip, 1);
  EXPECT_EQ(placed[1].position, 960000);
  EXPECT_EQ(placed[2].track, "Pad");

  std::vector<MidiPlaylist> lists;
  read_midi_playlists(b, s.size(), lists);
  ASSERT_EQ(lists.size(), 2u);
  EXPECT_EQ(lists[0].position, (std::vector<int64_t>{-5, 960000})) << "stored 10^12 - 5 is -5, not mirrored";
  EXPECT_EQ(lists[0].colour, (std::vector<int32_t>{7, -2}));
  EXPECT_EQ(lists[0].marker, (std::vector<int32_t>{3, 3}));

  // The stale entry must vanish. Only the second placement of Keys has a non-zero group byte, so
  // Keys is the one name left, and Pad is absent rather than present with 0.
  std::map<std::string, int> groups{{"stale", 1}};
  read_midi_placements(b, s.size(), groups);
  EXPECT_EQ(groups, (std::map<std::string, int>{{"Keys", 1}}));

  // A name is the bytes it holds, a byte 0 or a control byte among them: its placements are
  // the track's.
  const std::string odd_name("B\0d\x01", 4);
  const std::string odd = bytes_of({track(odd_name, {placement(0, kZero)})});
  placed.clear();
  read_midi_track_names(data_of(odd), odd.size(), placed, &unread);
  EXPECT_FALSE(unread.found());
  ASSERT_EQ(placed.size(), 1u);
  // The comparison covers all four bytes of the name, so one cut short at its zero byte, leaving
  // just "B", would fail here.
  EXPECT_EQ(placed[0].track, odd_name);
  lists.clear();
  read_midi_playlists(data_of(odd), odd.size(), lists);
  ASSERT_EQ(lists.size(), 1u);
  EXPECT_EQ(lists[0].name, odd_name);

  // A track whose name is longer than its block holds placements no track can own: named,
  // not dropped.
  std::string bad = bytes_of({block(0x1057, {le32(900) + "Bad", le32(1), placement(0, kZero),
                                             std::string(4, '\x01')})});
  placed.clear();
  read_midi_track_names(data_of(bad), bad.size(), placed, &unread);
  EXPECT_TRUE(placed.empty());
  ASSERT_TRUE(unread.found());
  EXPECT_EQ(unread.content_id, 0x1057);
  // The first block starts 20 bytes into the built session, which the message below prints in
  // hexadecimal as 0x14.
  EXPECT_EQ(unread.offset, 20u);
  EXPECT_EQ(unread_form_text(unread, "Pro Tools 2020.9.1"),
            "the session's MIDI track (0x1057 at 0x14) is in a form this converter does not read "
            "(saved by Pro Tools 2020.9.1)")
      << "the message that ends the conversion names the block and the session's version";
}

TEST(PtxreadMidi, TrackAtAnOffsetFromOneIndex) {
  const std::string keys = track("Keys", {placement(0, kZero)});
  const std::string s = bytes_of({keys, std::string(9, '\x01'), track("Pad", {placement(1, kZero)})});
  const uint8_t* b = data_of(s);
  const MidiTrackIndex index(b, s.size());
  // The offsets count from the first block at 20: 30 bytes into Keys, 4 bytes into the 9 filler
  // bytes between the tracks, and 40 bytes into Pad. An offset that no track holds gives an empty
  // name.
  const uint64_t in_keys = 20 + 30, between = 20 + keys.size() + 4, in_pad = 20 + keys.size() + 9 + 40;
  EXPECT_EQ(midi_track_name_at(b, s.size(), in_keys), "Keys");
  EXPECT_EQ(midi_track_name_at(b, s.size(), between), "");
  EXPECT_EQ(midi_track_name_at(b, s.size(), in_pad), "Pad");
  // Going through every offset covers the first and last byte of both blocks, where an index is
  // most easily off by one, and the end offset s.size() too, which is past the last byte.
  for (uint64_t at = 0; at <= s.size(); ++at)
    EXPECT_EQ(index.name_at(at), midi_track_name_at(b, s.size(), at)) << at;
}

TEST(PtxreadMidi, RealSessions) {
  if (korrin::testing::fixtures_dir().empty()) GTEST_SKIP() << "no fixtures";
  for (const auto& s : korrin::testing::real_sessions()) {
    const std::string plain = korrin::testing::plain_fixture(s.key);
    const uint8_t* b = data_of(plain);
    std::vector<MidiTrackPlacement> placed;
    UnreadForm unread;
    read_midi_track_names(b, plain.size(), placed, &unread);
    EXPECT_FALSE(unread.found()) << s.key;
    std::vector<MidiChunk> chunks;
    read_midi_chunks(b, plain.size(), chunks);
    std::map<std::string, int> groups;
    read_midi_placements(b, plain.size(), groups);
    // None of the real sessions has a clip group on a MIDI track, so a grouped placement is tested
    // only by the built session above.
    EXPECT_TRUE(groups.empty()) << s.key;
    const std::string key = s.key;
    if (key == "TP") {
      ASSERT_EQ(placed.size(), 3u);
      for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(placed[k].track, "MIDI " + std::to_string(k + 1));
        EXPECT_EQ(placed[k].clip, k);
        EXPECT_EQ(placed[k].position, 0);
      }
      ASSERT_EQ(chunks.size(), 3u);
      EXPECT_EQ(chunks[0].notes, 16u);
      EXPECT_EQ(chunks[1].notes, 9u);
      EXPECT_EQ(chunks[2].notes, 4u);
    } else if (key == "FM") {
      ASSERT_EQ(placed.size(), 14u);
      EXPECT_EQ(placed[0].track, "Vocal Melody");
      EXPECT_EQ(placed[0].position, -1439990);
      std::vector<MidiPlaylist> lists;
      read_midi_playlists(b, plain.size(), lists);
      ASSERT_EQ(lists.size(), 14u);
      EXPECT_EQ(lists[0].position[0], -1439990);
      // There are twice as many chunks as placements here, so the two counts must not be assumed
      // equal, although they are in TP.
      EXPECT_EQ(chunks.size(), 28u);
      // Each placement lies inside its track, found through the index.
      const MidiTrackIndex index(b, plain.size());
      // Finds 0x104f blocks by their bytes: a Z, then the content id low byte first at 7 and 8.
      // Adding 9 to the offset keeps both reads in bounds, and unlike subtracting from the size it
      // cannot wrap. A chance match does no harm, since the two lookups must agree at any offset.
      for (uint64_t at = 0; at + 9 < plain.size(); ++at)
        if (plain.compare(at, 1, "Z") == 0 && b[at + 7] == 0x4f && b[at + 8] == 0x10) {
          const std::string name = index.name_at(at);
          EXPECT_EQ(name, midi_track_name_at(b, plain.size(), at)) << at;
        }
    } else {
      EXPECT_TRUE(placed.empty()) << key;
      EXPECT_TRUE(chunks.empty()) << key;
    }
  }
}

}  // namespace
}  // namespace korrin::ptxread
