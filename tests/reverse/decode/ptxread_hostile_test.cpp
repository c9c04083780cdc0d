// Hostile bytes: blocks nested inside blocks every 9 bytes, each spanning to the end, for every
// content id a decoder searches inside; and MIDI chunks read over each other. Every decoder
// stays linear in the session's size, and the walk names the MIDI form it will not hold.
#include <chrono>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "decode/ptx_ptxread_model.h"
#include "decode/ptx_ptxread_settings.h"
#include "decode/ptx_ptxread_strips.h"
#include "decode/ptx_ptxread_tracks.h"
#include "support/plain_sessions.h"
#include "support/session_builder.h"

namespace korrin::ptxread {
namespace {

using namespace korrin::testing;

std::string nested(uint16_t id, size_t size) {
  std::string b = zeros(size);
  for (size_t p = 20; p + 9 <= size; p += 9)
    b.replace(p, 9, "Z" + le16(1) + le32(static_cast<uint32_t>(size - p - 7)) + le16(id));
  return b;
}

double read_all(const std::string& bytes) {
  const auto t0 = std::chrono::steady_clock::now();
  const uint8_t* b = data_of(bytes);
  const uint64_t n = bytes.size();
  SessionLists lists;
  walk_session(b, n, {}, lists);
  std::vector<TrackRow> rows;
  read_track_rows(b, n, rows);
  std::map<std::string, int> formats;
  read_track_formats(b, n, formats);
  std::vector<std::string> names;
  read_inactive_row_names(b, n, names);
  read_track_names(b, n, {"Audio 1"}, names);
  std::vector<TrackMix> mixes(4);
  for (size_t k = 0; k < mixes.size(); ++k) {
    mixes[k].found = 1;
    mixes[k].fader_offset = n * (k + 1) / 5;
  }
  std::map<std::string, size_t> aliases;
  read_audio_tracks(b, n, mixes, aliases);
  read_strip_track_links(b, n, mixes, aliases);
  std::map<std::string, std::string> names_252c;
  read_strip_252c_names(b, n, mixes, names_252c);
  read_master_name(b, n);
  std::vector<StripRow> strips;
  read_strip_rows(b, n, strips);
  std::vector<TrackView> views;
  read_strip_flags(b, n, strips, views);
  std::vector<ColorEntry> colors, other;
  read_track_colors(b, n, colors, &other);
  read_voice_off_names(b, n, strips, names);
  std::map<size_t, uint32_t> vca;
  read_vca_links(b, n, strips, vca);
  SavedBy saved;
  read_saved_by(b, n, saved);
  std::vector<Entry2004> entries;
  read_2004_entries(b, n, entries);
  int32_t rate = 0, is_float = 0;
  read_timecode_rate(b, n, rate);
  read_bit_depth(b, n, is_float);
  read_pan_depth(b, n);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

TEST(PtxreadHostile, NestedBlocksCostLinearTime) {
  for (uint16_t id : {0x2015, 0x261C, 0x261B, 0x261D, 0x2620, 0x2519, 0x251A, 0x1014, 0x0003,
                      0x2004, 0x2005, 0x1028, 0x204D, 0x2514, 0x1054, 0x2000}) {
    const double small = read_all(nested(id, 1 << 16));
    const double big = read_all(nested(id, 1 << 19));
    // Eight times the bytes: about eight times the time (quadratic would be sixty-four).
    EXPECT_LT(big, 24 * small + 0.2) << std::hex << id;
    EXPECT_LT(big, 10.0) << std::hex << id;
  }
}

TEST(PtxreadHostile, OverlappingMidiChunksAreNamed) {
  // Each MIDI chunk block searches on to the end of the bytes for its marker: three thousand
  // blocks without one all read the one chunk that follows them, 3000 events long.
  std::vector<std::string> blocks;
  for (int k = 0; k < 3000; ++k) blocks.push_back(block(0x2000, {zeros(40)}));
  std::string events = "MdNLB" + zeros(6) + le32(3000);
  for (int k = 0; k < 3000; ++k) events += le40(1000000000000ull + 960u * k) + zeros(30);
  blocks.push_back(block(0x2000, {events}));
  const std::string bytes = plain_session(blocks);
  SessionLists lists;
  UnreadForm unread;
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(walk_session(data_of(bytes), bytes.size(), {}, lists, &unread), 1);
  EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count(), 2.0);
  ASSERT_TRUE(unread.found());
  EXPECT_EQ(unread.block, "MIDI chunk");
  EXPECT_EQ(unread.content_id, 0x2000);
  EXPECT_EQ(bytes[unread.offset], 'Z');
}

}  // namespace
}  // namespace korrin::ptxread
