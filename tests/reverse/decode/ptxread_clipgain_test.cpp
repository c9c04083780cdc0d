// What the session attaches to clip records: the gain table and each clip's entry index (in the
// run form Pro Tools and faltrix write, and the last-four-bytes form), the pitch pair of a
// 0x2629, warp maps in ticks and in samples, and Clip Effects through their px records; on the
// real sessions and on tables made here.
#include "decode/ptx_ptxread_clipgain.h"

#include <cstring>
#include <map>
#include <set>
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
using korrin::testing::f32;
using korrin::testing::f64;
using korrin::testing::le40;
using korrin::testing::le16;
using korrin::testing::le32;
using korrin::testing::pt;


// One gain entry: the byte before its block, the stated count, 8 bytes, the points.
std::string entry(uint32_t stated, const std::vector<std::pair<uint32_t, float>>& points) {
  // The stated count is a parameter of its own rather than points.size(), so a test can make the
  // two disagree. The block's size field counts two bytes beyond the body, so an entry measures 4
  // + 8 + 2 = 14 with no points, 22 with one and 30 with two.
  std::string body = le32(stated) + std::string(8, '\0');
  for (const auto& [position, db] : points) body += le32(position) + f32(db);
  return std::string(1, '\0') + block(0x2638, {body});
}

// A clip record: name, values, the fe ff run, then the index either after ff ff 04 00 04 00
// (the form Pro Tools and our templates write) or as the record's last four bytes.
std::string clip(const std::string& name, uint32_t index, bool run_form) {
  // These literals hold zero bytes, so each needs its explicit length; without it the first would
  // end at its leading zero and add nothing.
  std::string body = pt(name) + std::string("\x00\x00\x30\x00\x00\x10\x20\x30", 8) +
                     std::string("\xfe\xff\x00\x00\x00\x00", 6);
  // In the run form the index starts 27 bytes after the run's first ff, and 18 more bytes follow
  // it, so the record's last four bytes read 0x11111111 and cannot pass for the index. The other
  // form fills with 0x01, so no run is there to be found and only the last four bytes hold the
  // index.
  if (run_form)
    body += std::string("\xff\xff\x04\x00\x04\x00", 6) + std::string(21, '\0') + le32(index) +
            std::string(2, '\0') + std::string(16, '\x11');
  else
    body += std::string(40, '\x01') + le32(index);
  return block(0x2628, {body});
}

std::string session(const std::vector<std::string>& blocks) { return korrin::testing::plain_of(blocks, 32); }

TEST(PtxreadClipGain, TableEntriesAndEachClipsIndex) {
  // -200 dB, two points (stated 3: one mismatch), no points, then an entry of size 21, which
  // ends the table, and one more that is never read.
  const std::string table =
      block(0x2637, {le32(5), entry(1, {{0, -200.0f}}), entry(3, {{0, -6.0f}, {1000, 3.0f}}), entry(0, {}),
                     std::string(1, '\0') + block(0x2638, {std::string(19, '\0')}), entry(1, {{0, 1.0f}})});
  // B is stored twice with the same index, yet the maps below are keyed by clip name and hold it
  // once. D names entry 7 of a table that yields only entries 0 to 2.
  const std::string s = session({table, clip("A", 0, true), clip("B", 1, true), clip("C", 2, false),
                                 clip("D", 7, true), clip("B", 1, true)});
  const uint8_t* b = data_of(s);

  std::vector<GainEntry> entries;
  int mismatch = 0;
  read_gain_points(b, s.size(), entries, &mismatch);
  ASSERT_EQ(entries.size(), 3u) << "the entry of size 21 ends the table";
  EXPECT_EQ(mismatch, 1);
  // raw_db keeps the stored value while db is the one to use, so -200 survives in the first and
  // becomes 0 in the second.
  EXPECT_EQ(entries[0].points[0].raw_db, -200.0f);
  EXPECT_EQ(entries[0].points[0].db, 0.0) << "beyond -145 dB reads as 0";
  ASSERT_EQ(entries[1].points.size(), 2u);
  EXPECT_EQ(entries[1].points[1].position, 1000u);
  EXPECT_EQ(entries[1].points[1].db, 3.0);
  ASSERT_EQ(entries[2].points.size(), 1u);
  EXPECT_FALSE(entries[2].points[0].real) << "an entry without points gets a stand-in";

  std::map<std::string, double> first;
  read_clip_gain_names(b, s.size(), first);
  EXPECT_EQ(first, (std::map<std::string, double>{{"A", 0.0}, {"B", -6.0}, {"C", 0.0}}))
      << "D's index 7 lies past the table; C's comes from its last four bytes";
  std::map<std::string, GainEntry> lines;
  read_clip_gain_list(b, s.size(), lines);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines.count("B"), 1u);
  std::map<std::string, std::pair<uint32_t, GainEntry>> envelopes;
  read_clip_gain_envelopes(b, s.size(), envelopes);
  ASSERT_EQ(envelopes.size(), 3u);
  EXPECT_EQ(envelopes["C"].first, 2u);
  EXPECT_FALSE(envelopes["C"].second.points[0].real);
}

TEST(PtxreadClipGain, TablesThatAreNotRead) {
  // A count above 100000 passes the header over (the next table is read); a count of 0 stops.
  const std::string big = block(0x2637, {le32(100001), entry(1, {{0, 1.0f}})});
  const std::string good = block(0x2637, {le32(1), entry(1, {{0, 2.0f}})});
  std::vector<GainEntry> entries;
  std::string s = session({big, good});
  read_gain_points(data_of(s), s.size(), entries);
  // The single value of 2.0 comes from the second table; had the first been read, its 1.0 would be
  // here as well.
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].points[0].db, 2.0);
  entries.clear();
  // A valid table follows the one that states 0, so an empty result shows that the search ends
  // there instead of going on, as it does after a count that is too large.
  s = session({block(0x2637, {le32(0), std::string(20, '\0')}), good});
  read_gain_points(data_of(s), s.size(), entries);
  EXPECT_TRUE(entries.empty());
  s = std::string(19, '\0');
  read_gain_points(data_of(s), s.size(), entries);
  EXPECT_TRUE(entries.empty());
}

// A 0x2629 holding a clip record and the 48-byte run with the pair at 14 and 18.
std::string pitched(const std::string& name, int32_t whole, float hundredths) {
  std::string run(48, '\0');
  // The cast keeps the two's complement bits, so -3 is stored as fd ff ff ff and must be read back
  // as a signed number.
  run.replace(14, 4, le32(static_cast<uint32_t>(whole)));
  run.replace(18, 4, f32(hundredths));
  // Index 0xffffffff names no gain entry, which leaves the pitch pair as the clip's only setting.
  return block(0x2629, {clip(name, 0xffffffff, true), run});
}

TEST(PtxreadClipGain, PitchPairOfEachClip) {
  const std::string s = session({pitched("Up", 2, 0), pitched("Half", 1, 50), pitched("Down", -3, 0),
                                 pitched("Far", 48, 50), pitched("Flat", 0, 0), pitched("Odd", 1, 300)});
  std::map<std::string, double> pitch;
  read_clip_pitch(data_of(s), s.size(), pitch);
  // The pitch is the whole part plus the hundredths over 100: Half is 1 + 50 / 100 = 1.5. Odd's
  // 300 is dropped but its whole part stays, which gives 1.0.
  EXPECT_EQ(pitch, (std::map<std::string, double>{{"Up", 2.0}, {"Half", 1.5}, {"Down", -3.0}, {"Odd", 1.0}}))
      << "48.5 and exactly 0 give nothing; hundredths beyond +-100 count as 0";
}

// A clip record holding a warp map of the given raw positions, with enough bytes after it.
std::string warped(const std::string& name, const std::vector<uint64_t>& positions, uint64_t origin) {
  std::string map = std::string(26, '\0') + le16(static_cast<uint32_t>(positions.size())) +
                    std::string(6, '\0') + compat::pack_u64_le(origin);
  // The four bytes after node k hold the source position of node k + 1, counted from the start and
  // not from the node before: 48000, then 96000. The last node has no such bytes, and the first
  // node's source position is never stored, so it reads as 0.
  for (size_t k = 0; k < positions.size(); ++k)
    map += le40(positions[k]) + std::string(3, '\0') + (k + 1 < positions.size() ? le32(48000 * (k + 1)) : "");
  return block(0x2628, {pt(name), std::string(12, '\x01'), block(0x2636, {map}), std::string(64, '\x01')});
}

TEST(PtxreadClipGain, WarpMapsInTicksAndInSamples) {
  // Tick positions are stored with 10^12 added, which still fits their five bytes (2^40 is about
  // 1.0995 * 10^12). The positions 0 and 24000 of the second clip carry no such offset.
  const uint64_t zero = 1000000000000ull;
  const std::string s = session({warped("Ticks", {zero, zero + 960000, zero + 1920000}, 77),
                                 warped("Samples", {0, 24000}, 5), warped("One", {zero}, 0)});
  std::map<std::string, std::vector<WarpNode>> nodes;
  std::map<std::string, double> origins;
  std::set<std::string> in_samples;
  read_warp_maps(data_of(s), s.size(), nodes, origins, in_samples);
  ASSERT_EQ(nodes.size(), 2u) << "a map of one node is dropped";
  ASSERT_EQ(nodes["Ticks"].size(), 3u);
  // The stored 10^12 + 960000 comes back as 960000, with the offset taken off.
  EXPECT_EQ(nodes["Ticks"][1].warped, 960000.0);
  EXPECT_EQ(nodes["Ticks"][0].source_samples, 0.0);
  EXPECT_EQ(nodes["Ticks"][1].source_samples, 48000.0);
  EXPECT_EQ(nodes["Ticks"][2].source_samples, 96000.0);
  // The origin is handed on as stored; the 10^12 is not taken off it.
  EXPECT_EQ(origins["Ticks"], 77.0);
  EXPECT_EQ(in_samples, std::set<std::string>{"Samples"});
  EXPECT_EQ(nodes["Samples"][1].warped, 24000.0);
}

std::string px(const std::string& name, double value, uint32_t stated_a = 0) {
  // The first length covers the name, the 4 bytes of the name's length and the 8 of the value, so
  // "Gain" states 4 + 12 = 16. A stated_a of 0 means this right length; any other value replaces
  // it.
  return std::string("px\x01\x00", 4) + le32(stated_a ? stated_a : static_cast<uint32_t>(name.size() + 12)) +
         le32(static_cast<uint32_t>(name.size())) + name + f64(value);
}

TEST(PtxreadClipGain, ClipEffectsThroughTheirTableIds) {
  // Bad states 99 where 3 + 12 = 15 is due. It sits between two good records, so finding Freq
  // proves that the scan goes on past a broken one.
  const std::string payload = px("Gain", -3.5) + px("Bad", 1.0, 99) + px("Freq", 1200.0);
  std::vector<ClipEffectParam> found;
  find_px_marker(data_of(payload), payload.size(), found);
  ASSERT_EQ(found.size(), 2u) << "a record whose length is not L + 12 is skipped byte by byte";
  EXPECT_EQ(found[1].name, "Freq");
  EXPECT_EQ(found[1].value, 1200.0);

  // The entry opens with its id in two halves, 7 and 1, and the payload's length comes right
  // before the payload.
  const std::string table_entry = le32(7) + le32(1) + le32(0) + le32(static_cast<uint32_t>(payload.size())) + payload;
  const std::string table = block(0x4400, {le32(1), table_entry, std::string(24, '\0')});
  // The clip names its effect by the same two halves, placed directly before the 0x4403 block.
  // Other differs from the table's id in the low half alone.
  const auto with_effect = [](const std::string& name, uint32_t low, uint32_t high) {
    return block(0x2629, {clip(name, 0xffffffff, true), std::string(4, '\x01'), le32(low), le32(high),
                          block(0x4403, {std::string(8, '\0')})});
  };
  const std::string s = session({table, with_effect("Fx", 7, 1), with_effect("Other", 8, 1),
                                 with_effect("Zero", 0, 0)});
  // The stale key shows that the map is emptied: left in, it would make the size 2.
  std::map<std::string, std::vector<ClipEffectParam>> effects{{"stale", {}}};
  read_clip_effects(data_of(s), s.size(), effects);
  ASSERT_EQ(effects.size(), 1u) << "cleared first; ids not in the table name nothing";
  ASSERT_EQ(effects["Fx"].size(), 2u);
  EXPECT_EQ(effects["Fx"][0].name, "Gain");
  EXPECT_EQ(effects["Fx"][0].value, -3.5);
}

TEST(PtxreadClipGain, RealSessions) {
  if (korrin::testing::fixtures_dir().empty()) GTEST_SKIP() << "no fixtures";
  for (const auto& s : korrin::testing::real_sessions()) {
    const std::string plain = korrin::testing::plain_fixture(s.key);
    ASSERT_FALSE(plain.empty()) << s.key;
    const uint8_t* b = data_of(plain);
    std::vector<GainEntry> entries;
    int mismatch = 0;
    read_gain_points(b, plain.size(), entries, &mismatch);
    EXPECT_EQ(mismatch, 0) << s.key;
    std::map<std::string, double> pitch;
    read_clip_gains(b, plain.size(), pitch);
    EXPECT_TRUE(pitch.empty()) << s.key << ": every real clip record holds 0 in its pitch pair";
    // GAM is the one session of the set with gain entries; for the others the table must read as
    // empty, and the checks below do not apply.
    if (std::string(s.key) != "GAM") {
      EXPECT_TRUE(entries.empty()) << s.key;
      continue;
    }
    ASSERT_EQ(entries.size(), 46u);
    for (const GainEntry& e : entries) EXPECT_EQ(e.points.size(), 1u);
    EXPECT_FLOAT_EQ(entries[0].points[0].raw_db, 13.1f);
    EXPECT_FLOAT_EQ(entries[1].points[0].raw_db, 6.9f);
    EXPECT_FLOAT_EQ(entries[2].points[0].raw_db, 20.1f);
    std::map<std::string, std::pair<uint32_t, GainEntry>> envelopes;
    read_clip_gain_envelopes(b, plain.size(), envelopes);
    std::set<uint32_t> used;
    // Envelopes are keyed by clip name and several clips may share an entry, so the indices go
    // into a set and the count is of entries, not of clips.
    for (const auto& [name, e] : envelopes) used.insert(e.first);
    EXPECT_EQ(used.size(), 46u) << "the records name every entry, 0 to 45";
    std::map<std::string, GainEntry> lines;
    read_clip_gain_list(b, plain.size(), lines);
    EXPECT_TRUE(lines.empty()) << "one-point entries are no gain lines";
  }
}

}  // namespace
}  // namespace korrin::ptxread
