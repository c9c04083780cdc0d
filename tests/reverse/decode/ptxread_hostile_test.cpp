// Hostile bytes: blocks nested inside blocks every 9 bytes, each spanning to the end, for every
// content id a decoder searches inside; and MIDI chunks read over each other. Every decoder
// stays linear in the session's size, and the walk names the MIDI form it will not hold.
#include <chrono>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "decode/ptx_ptxread_mix.h"
#include "decode/ptx_ptxread_model.h"
#include "decode/ptx_ptxread_routing.h"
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
  std::vector<TrackMix> track_mixes;
  read_track_mix(b, n, {"Audio 1", "Gtr"}, {"Bus 1-2", "Bus 9-10"}, track_mixes);
  read_mix_lanes(b, n, track_mixes);
  read_mix_lanes(b, n, mixes);
  std::map<std::string, MidiMute> mutes;
  read_midi_mute_runs(b, n, mutes);
  std::vector<MidiPatch> patches;
  read_program_changes(b, n, strips, patches);
  std::vector<MidiRealtime> realtime;
  read_midi_realtime(b, n, strips, realtime);
  std::vector<MidiRoute> routes;
  read_instrument_routing(b, n, strips, entries, routes);
  std::vector<StripRouting> routing;
  read_strip_routing(b, n, {}, routing);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

TEST(PtxreadHostile, NestedBlocksCostLinearTime) {
  for (uint16_t id : {0x2015, 0x261C, 0x261B, 0x261D, 0x2620, 0x2519, 0x251A, 0x1014, 0x0003,
                      0x2004, 0x2005, 0x1028, 0x204D, 0x2514, 0x1054, 0x2000, 0x2621, 0x260D,
                      0x260A, 0x260C, 0x260E, 0x1029, 0x2611, 0x2036, 0x2502}) {
    const double small = read_all(nested(id, 1 << 16));
    const double big = read_all(nested(id, 1 << 19));
    // Eight times the bytes: about eight times the time (quadratic would be sixty-four).
    EXPECT_LT(big, 24 * small + 0.2) << std::hex << id;
    EXPECT_LT(big, 10.0) << std::hex << id;
  }
}

// A named strip holding send holders nested inside each other, each with its level record and
// a routing block naming a bus, every holder spanning to the strip's end.
std::string nested_holders(size_t size) {
  const std::string level = block(0x1029, {zeros(1), le32(static_cast<uint32_t>(-60)), zeros(150)});
  const std::string routing = block(0x260E, {zeros(20), pt("Bus 9-10"), zeros(4)});
  std::string b = zeros(20) + "Z" + le16(1) + le32(0) + le16(0x261B) + zeros(2) +
                  block(0x2619, {pt("Gtr")}) + zeros(1);
  std::vector<size_t> starts = {20};
  while (b.size() + 9 + level.size() + routing.size() + 64 < size) {
    starts.push_back(b.size());
    b += "Z" + le16(1) + le32(0) + le16(0x260D) + level + routing;
  }
  b += zeros(size - b.size());
  for (size_t p : starts) b.replace(p + 3, 4, le32(static_cast<uint32_t>(size - 32 - p - 7)));
  return b;
}

TEST(PtxreadHostile, NestedSendHoldersCostLinearTime) {
  const auto read = [](const std::string& bytes) {
    const auto t0 = std::chrono::steady_clock::now();
    std::vector<StripRouting> routing;
    read_strip_routing(data_of(bytes), bytes.size(), {}, routing);
    std::vector<TrackMix> mixes;
    read_track_mix(data_of(bytes), bytes.size(), {"Gtr"}, {"Bus 9-10"}, mixes);
    read_mix_lanes(data_of(bytes), bytes.size(), mixes);
    EXPECT_EQ(routing.size(), 1u);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  };
  const double small = read(nested_holders(1 << 16));
  const double big = read(nested_holders(1 << 19));
  EXPECT_LT(big, 24 * small + 0.2);
  EXPECT_LT(big, 10.0);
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
