// Mix and edit groups (names, members, the active byte, VCA strip, attribute bytes) and the
// 0x210C link table (all or nothing), on the real sessions and on blocks made here.
#include "decode/ptx_ptxread_groups.h"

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

std::string bytes_of(const std::vector<std::string>& parts) { return korrin::testing::plain_of(parts, 16); }

// A group block: name, slot, type, active byte, members, fe ff, the VCA strip, and `after`.
std::string group(const std::string& name, const std::vector<uint16_t>& members, uint8_t active = 1,
                  uint16_t vca = 0xFFFF, const std::string& after = "", bool cut_after_marker = false) {
  // Slot 2 and type 5 are the same in every group made here. With the three zeros, the active byte
  // and one more zero they make 7 bytes between the name and the member count.
  std::string body = le32(static_cast<uint32_t>(name.size())) + name + "\x02\x05" + std::string(3, '\0') +
                     std::string(1, static_cast<char>(active)) + std::string(1, '\0') +
                     le32(static_cast<uint32_t>(members.size()));
  for (uint16_t m : members) body += le16(m);
  body += "\xfe\xff";
  // With cut_after_marker the block ends at fe ff, so both the VCA strip and `after` are missing,
  // whatever was passed for them.
  if (!cut_after_marker) body += std::string(8, '\0') + le16(vca) + after;
  return block(0x202A, {body});
}

TEST(PtxreadGroups, GroupFieldsAndTheirEdges) {
  // A block's size counts two bytes beyond its payload: 38 + 2 = 40 here and 8 + 2 = 10 below. The
  // first payload is longer than the 32 attribute bytes a group keeps, the second shorter.
  const std::string attr40 = block(0x258E, {std::string(38, '\x07')});
  const std::string attr10 = block(0x258E, {std::string(8, '\x03')});
  const std::string s = bytes_of({group("Drums", {0, 3, 4}, 0, 2, attr40), group(std::string(128, 'n'), {}),
                                  group(std::string(129, 'n'), {1}), group("Del\x7f", {1}),
                                  group("Short", {}, 1, 0xFFFF, "", true), group("Eight", {9}, 1, 0xFFFF, attr10)});
  std::vector<GroupRecord> groups;
  read_groups(data_of(s), s.size(), groups);
  ASSERT_EQ(groups.size(), 5u) << "129 bytes reject their block; a 0x7f is a byte of its name";
  EXPECT_EQ(groups[0].name, "Drums");
  EXPECT_EQ(groups[0].members, (std::vector<uint32_t>{0, 3, 4}));
  EXPECT_EQ(groups[0].slot, 2);
  EXPECT_EQ(groups[0].type, 5);
  EXPECT_FALSE(groups[0].active);
  EXPECT_EQ(groups[0].vca_strip, 2);
  EXPECT_TRUE(groups[0].has_attributes);
  EXPECT_EQ(groups[0].attributes[31], 7) << "a sub-block of size 40 gives 32 bytes";
  EXPECT_EQ(groups[1].name.size(), 128u);
  EXPECT_TRUE(groups[1].members.empty()) << "no members, still its fe ff";
  // The 129-byte name was the third block written, so from here on each result stands one place
  // before its block.
  EXPECT_EQ(groups[2].name, "Del\x7f");
  EXPECT_EQ(groups[2].members, (std::vector<uint32_t>{1}));
  EXPECT_EQ(groups[3].name, "Short");
  EXPECT_EQ(groups[3].vca_strip, -1) << "the block ends right after fe ff";
  EXPECT_FALSE(groups[3].has_attributes);
  EXPECT_TRUE(groups[4].has_attributes);
  EXPECT_EQ(groups[4].attributes[7], 3);
  EXPECT_EQ(groups[4].attributes[8], 0) << "a sub-block of size 10 gives 8 bytes and zeros";

  // Without fe ff after the members; a block of size 17.
  std::string no_marker = group("X", {1});
  // The index walks to the fe of the marker: 9 bytes of block header, 4 of name length, 1 of name,
  // 7 fixed bytes, 4 of member count and 2 for the one member, 27 in all. A change to what group()
  // writes before the marker must change this sum too.
  no_marker[9 + 4 + 1 + 7 + 4 + 2] = '\0';
  // 4 + 1 + 10 payload bytes and the two counted with them give size 17, the largest that is still
  // refused.
  const std::string tiny = block(0x202A, {le32(1) + "Y" + std::string(10, '\x01')});
  const std::string t = bytes_of({no_marker, tiny});
  groups.clear();
  read_groups(data_of(t), t.size(), groups);
  EXPECT_TRUE(groups.empty()) << "a block of size 17 or less, or without fe ff, gives no group";
}

// A link entry: 5 bytes, the marker, the key, the count and the records.
std::string link_entry(uint64_t key, const std::vector<uint64_t>& values, int bad_record = -1,
                       uint32_t stated = 0) {
  // A `stated` of 0 means the true number of values; any other number is written as it is, so an
  // entry can promise more records than it holds.
  std::string e = std::string(5, '\x01') + std::string("\x2a\0\0\0", 4) + compat::pack_u64_le(key) +
                  le32(stated ? stated : static_cast<uint32_t>(values.size()));
  // Each record takes 17 bytes: 5 of filler, the 4-byte marker and the 8-byte value. The record
  // numbered bad_record gets 2b in place of 2a; the default of -1 matches none.
  for (size_t k = 0; k < values.size(); ++k)
    e += std::string(5, '\x01') +
         (static_cast<int>(k) == bad_record ? std::string("\x2b\0\0\0", 4) : std::string("\x2a\0\0\0", 4)) +
         compat::pack_u64_le(values[k]);
  return e;
}

TEST(PtxreadGroups, LinkTableIsAllOrNothing) {
  struct Case {
    const char* what;
    std::string body;
    bool whole;
    size_t keys;
  };
  // Size 6 is the count alone, 4 + 2 bytes, and one byte more already fails: the entries must end
  // exactly where the block does. Two entries of one key count as one key.
  const std::vector<Case> cases = {
      {"no entries, size 6", le32(0), true, 0},
      {"no entries, size 7", le32(0) + "\x01", false, 0},
      {"two entries of one key", le32(2) + link_entry(5, {1, 2}) + link_entry(5, {3}), true, 1},
      {"two keys", le32(2) + link_entry(5, {1}) + link_entry(0x100000006ull, {4}), true, 2},
      {"4097 records stated", le32(1) + link_entry(5, {1}, -1, 4097), false, 0},
      {"third record without its marker", le32(1) + link_entry(5, {1, 2, 3}, 2), false, 0},
      {"fewer entries than stated", le32(3) + link_entry(5, {1}), false, 0},
      {"bytes after the last entry", le32(1) + link_entry(5, {1}) + "\x01", false, 0},
      {"more than 4096 entries", le32(4097), false, 0},
  };
  for (const Case& c : cases) {
    // A valid empty table follows each case. The broken cases must still return false, so the
    // first 0x210C block alone decides and the reader does not fall back on a later one.
    const std::string s = bytes_of({block(0x210C, {c.body}), block(0x210C, {le32(0)})});
    // The table starts with key 9, which must be gone afterwards even when the read fails. A
    // failed read also leaves none of the entries or records it had already passed, such as the
    // two good records before the one without its marker.
    LinkTable table{{9, {9}}};
    EXPECT_EQ(read_210c_links(data_of(s), s.size(), table), c.whole) << c.what;
    EXPECT_EQ(table.size(), c.keys) << c.what;
  }
  const std::string s = bytes_of({block(0x210C, {le32(2) + link_entry(5, {1, 2}) + link_entry(5, {3})})});
  LinkTable table;
  ASSERT_TRUE(read_210c_links(data_of(s), s.size(), table));
  // Entries that share a key are joined in stored order: {1, 2} and then {3}.
  EXPECT_EQ(table[5], (std::vector<uint64_t>{1, 2, 3}));
}

TEST(PtxreadGroups, RealSessionsStoreAllTwice) {
  if (korrin::testing::fixtures_dir().empty()) GTEST_SKIP() << "no fixtures";
  // Each number is the highest member index, so FM's 27 means 28 members, 0 to 27. The lookup by
  // at() throws for a key not listed, so a session added to real_sessions() needs its number here.
  const std::map<std::string, uint32_t> last_member = {{"RT", 3}, {"TP", 4}, {"FM", 27}, {"GAM", 24}, {"RP", 1}};
  for (const auto& s : korrin::testing::real_sessions()) {
    const std::string plain = korrin::testing::plain_fixture(s.key);
    std::vector<GroupRecord> groups;
    read_groups(data_of(plain), plain.size(), groups);
    ASSERT_EQ(groups.size(), 2u) << s.key << ": the Mix and the Edit lists' copies";
    for (const GroupRecord& g : groups) {
      EXPECT_EQ(g.name, "<ALL>") << s.key;
      EXPECT_FALSE(g.active) << s.key;
      ASSERT_EQ(g.members.size(), last_member.at(s.key) + 1) << s.key;
      for (uint32_t k = 0; k < g.members.size(); ++k) EXPECT_EQ(g.members[k], k) << s.key;
    }
    LinkTable table;
    // True with an empty table means a whole table that states no entries. A failed read leaves
    // the table empty as well, so only the return value tells the two apart.
    EXPECT_TRUE(read_210c_links(data_of(plain), plain.size(), table)) << s.key;
    EXPECT_TRUE(table.empty()) << s.key;
  }
}

}  // namespace
}  // namespace korrin::ptxread
