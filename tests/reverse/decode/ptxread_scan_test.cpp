// The block conventions every session decoder shares: header tests, the block tree (iterative,
// depth-capped, linear), names, packed integers and tick positions to seconds.
#include "decode/ptx_ptxread_scan.h"

#include <chrono>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "support/plain_sessions.h"
#include "support/session_builder.h"
#include "support/support.h"

namespace korrin::ptxread {
namespace {

using namespace korrin::testing;

int count_nodes(const BlockNode& node, int depth, int& deepest) {
  deepest = std::max(deepest, depth);
  int n = 1;
  for (const BlockNode& c : node.children) n += count_nodes(c, depth + 1, deepest);
  return n;
}

TEST(PtxreadScan, HeaderTestsTakeOnlyWellFormedBlocks) {
  const std::string good = block(0x2629, {"ab"});  // size 4, ends at 11
  struct Case {
    const char* what;
    std::string bytes;
    uint64_t end;
    bool full;
  } cases[] = {
      {"a block ending at the range end", good, good.size(), true},
      {"one byte past the range end", good, good.size() - 1, false},
      {"type byte at p+2 not 0", block(0x2629, {"ab"}, 0x0101), 11, false},
      {"size 0", std::string("Z\x01\x00\x00\x00\x00\x00\x29\x26", 9), 9, false},
      {"no magic", "Y" + good.substr(1), good.size(), false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(full_header(data_of(c.bytes), c.bytes.size(), 0, c.end, 0x2629), c.full) << c.what;
  EXPECT_FALSE(full_header(data_of(good), good.size(), 0, good.size(), 0x2926)) << "id low byte first";
}

TEST(PtxreadScan, BlockTreeFindsChildrenAndSizeZeroNodes) {
  // A parent holding a child of size 0 and a child with a grandchild, then trailing bytes.
  const std::string leaf = std::string("Z\x01\x00\x00\x00\x00\x00", 7);  // size 0: no id bytes
  const std::string inner = block(0x1008, {block(0x1003, {"xy"})});
  const std::string parent = block(0x2629, {"\x01\x02", leaf, "\x03", inner});
  const std::string bytes = parent + "tail";
  BlockNode node;
  ASSERT_TRUE(parse_block_node(data_of(bytes), bytes.size(), 0, bytes.size(), node));
  EXPECT_EQ(node.content_id, 0x2629);
  EXPECT_EQ(node.offset, 7u);
  EXPECT_EQ(node.end(), parent.size());
  ASSERT_EQ(node.children.size(), 2u);
  EXPECT_EQ(node.children[0].size, 0u);
  EXPECT_TRUE(node.children[0].children.empty());
  EXPECT_EQ(node.children[1].content_id, 0x1008);
  ASSERT_EQ(node.children[1].children.size(), 1u);
  EXPECT_EQ(node.children[1].children[0].content_id, 0x1003);

  // Fails: no magic, type above 255, end beyond the bound, header beyond the bytes.
  EXPECT_FALSE(parse_block_node(data_of(bytes), bytes.size(), 1, bytes.size(), node));
  const std::string typed = block(0x2629, {"ab"}, 0x0100);
  EXPECT_FALSE(parse_block_node(data_of(typed), typed.size(), 0, typed.size(), node));
  EXPECT_FALSE(parse_block_node(data_of(bytes), bytes.size(), 0, parent.size() - 1, node));
  EXPECT_FALSE(parse_block_node(data_of(bytes), 8, 0, 8, node)) << "header past the bytes";
}

TEST(PtxreadScan, BlockTreeOfRealSessionsReachesDepthEight) {
  if (fixtures_dir().empty()) GTEST_SKIP() << "no fixtures";
  // The README's measured figures: 845 and 964 blocks, 126 top-level, depth 8.
  for (const auto& [key, blocks] : {std::pair<const char*, int>{"RT", 845}, {"TP", 964}}) {
    const std::string plain = plain_fixture(key);
    ASSERT_FALSE(plain.empty()) << key;
    int total = 0, top = 0, deepest = 0;
    for (uint64_t at = 20; at < plain.size();) {
      BlockNode node;
      if (!parse_block_node(data_of(plain), plain.size(), at, plain.size(), node)) {
        ++at;
        continue;
      }
      ++top;
      total += count_nodes(node, 1, deepest);
      at = node.end();
    }
    EXPECT_EQ(top, 126) << key;
    // The tree form also takes a few lookalikes inside data that the strict tree rejects.
    EXPECT_GE(total, blocks) << key;
    EXPECT_EQ(deepest, 8) << key;
  }
}

TEST(PtxreadScan, HostileNestingIsCappedAndLinear) {
  // 1 MB of 'Z' headers, each nested 9 bytes into the one before and spanning to the end.
  const auto nested = [](size_t bytes) {
    std::string out(bytes, '\0');
    for (size_t p = 0; p + 9 <= bytes; p += 9) {
      const std::string h = "Z" + le16(1) + le32(static_cast<uint32_t>(bytes - p - 7)) + le16(0x1001);
      out.replace(p, 9, h);
    }
    return out;
  };
  const auto seconds = [&](const std::string& bytes) {
    const auto t0 = std::chrono::steady_clock::now();
    BlockNode node;
    EXPECT_TRUE(parse_block_node(data_of(bytes), bytes.size(), 0, bytes.size(), node));
    int deepest = 0;
    count_nodes(node, 1, deepest);
    EXPECT_LE(deepest, kMaxDepth + 1);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  };
  const double small = seconds(nested(1 << 17));
  const double big = seconds(nested(1 << 20));
  EXPECT_LT(big, 0.5);
  EXPECT_LT(big, 8 * small * 4 + 0.05) << "eight times the bytes costs about eight times the time";

  // 'Z' bytes everywhere that never parse: one test per offset.
  const std::string zeds(1 << 20, 'Z');
  const auto t0 = std::chrono::steady_clock::now();
  BlockNode node;
  const std::string frame = "Z" + le16(1) + le32(static_cast<uint32_t>(zeds.size() + 2)) + le16(0x1001) + zeds;
  ASSERT_TRUE(parse_block_node(data_of(frame), frame.size(), 0, frame.size(), node));
  EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count(), 0.5);
}

TEST(PtxreadScan, NamesFollowTheirByteSetsAndBounds) {
  struct Case {
    std::string stored;
    uint32_t bound;
    bool ascii;
    bool taken;
  } cases[] = {
      {le32(3) + "abc", 40, false, true},
      {le32(0), 40, false, false},
      {le32(41) + std::string(41, 'a'), 40, false, false},
      {le32(40) + std::string(40, 'a'), 40, false, true},
      {le32(2) + "\xC3\xA9", 40, false, true},
      {le32(2) + "\xC3\xA9", 40, true, false},
      {le32(3) + "a\x1F" "b", 40, false, false},
      {le32(3) + "a\x7F" "b", 40, false, false},
      {le32(2) + "\xC0" "a", 40, false, false},
      {le32(2) + "\xC1" "a", 40, false, false},
      {le32(2) + "\xF5" "a", 40, false, false},
      {le32(4) + "abc", 40, false, false},  // its last byte past the bytes
  };
  for (const Case& c : cases) {
    std::string name;
    EXPECT_EQ(read_name(data_of(c.stored), c.stored.size(), 0, c.stored.size(), c.bound, name, c.ascii),
              c.taken)
        << c.stored.substr(4);
  }
  // Taken as they are: cut at the end of the bytes.
  const std::string cut = le32(10) + "abc";
  EXPECT_EQ(read_raw_name(data_of(cut), cut.size(), 0), "abc");
  EXPECT_EQ(read_raw_name(data_of(cut), 3, 0), "");
}

TEST(PtxreadScan, PackedIntegers) {
  // Head: j+1 high nibble = width of A, j+2 = C (high) and B (low), j+3 high = D.
  const auto packed = [](uint8_t h1, uint8_t h2, uint8_t h3, const std::string& values) {
    return std::string("\x00", 1) + static_cast<char>(h1) + static_cast<char>(h2) +
           static_cast<char>(h3) + std::string("\x00", 1) + values;
  };
  const std::string v = packed(0x20, 0x31, 0x10, "\x10\x27" "\x09" "\x01\x02\x03" "\x07");
  PackedInts p = read_packed_ints(data_of(v), 0, v.size());
  EXPECT_EQ(p.a, 10000);
  EXPECT_EQ(p.c, 0x030201);
  EXPECT_EQ(p.d, 7);
  const std::string wide_a = packed(0x60, 0x00, 0x00, std::string(8, '\x01'));
  p = read_packed_ints(data_of(wide_a), 0, wide_a.size());
  EXPECT_EQ(p.a + p.c + p.d, 0);
  const std::string wide_b = packed(0x10, 0x19, 0x10, std::string(14, '\x01'));
  p = read_packed_ints(data_of(wide_b), 0, wide_b.size());
  EXPECT_EQ(p.a + p.c + p.d, 0);
  // Cut short: only what lies inside counts.
  p = read_packed_ints(data_of(v), 0, 8);
  EXPECT_EQ(p.a, 10000);
  EXPECT_EQ(p.c, 0);
  EXPECT_EQ(read_packed_ints(data_of(v), 0, 4).a, 0);
  // The inline form passes over a B of any width and drops a too-wide A alone.
  const std::string inline_form = packed(0x60, 0x1A, 0x10, std::string(6, '\x01') + std::string(10, '\0') + "\x05" "\x06");
  p = read_packed_inline(data_of(inline_form), inline_form.size(), 0);
  EXPECT_EQ(p.a, 0);
  EXPECT_EQ(p.c, 5);
  EXPECT_EQ(p.d, 6);
}

TEST(PtxreadScan, TicksToSeconds) {
  struct Case {
    TempoMap map;
    double ticks;
    double seconds;
  } cases[] = {
      {{}, 960000, 0.5},
      {{{0, 120}}, 960000, 0.5},
      {{{0, 120}, {960000, 60}}, 1920000, 1.5},
      {{{960000, 120}}, 480000, 0.25},
      {{{960000, 120}}, 960000, 0},
      {{{0, 60}}, 0, 0},
  };
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(ticks_to_seconds(c.map, c.ticks, 120), c.seconds);
  EXPECT_DOUBLE_EQ(ticks_to_seconds({}, 960000, 60), 1.0);
  EXPECT_EQ(kTickOffset, 0xE8D4A51000);
}

TEST(PtxreadScan, FieldReadsStayInsideTheBytes) {
  const std::string b = "\x01\x02\x03\x04\x05";
  EXPECT_EQ(u32_at(data_of(b), b.size(), 0), 0x04030201u);
  EXPECT_EQ(u32_at(data_of(b), b.size(), 2), 0u);
  EXPECT_EQ(u40_at(data_of(b), b.size(), 0), 0x0504030201u);
  EXPECT_EQ(u8_at(data_of(b), b.size(), 5), 0);
  EXPECT_EQ(u16_at(data_of(b), b.size(), ~uint64_t{0}), 0);
}

TEST(PtxreadScan, UnreadFormText) {
  const UnreadForm form{"track row", 0x251A, 0x1f3};
  EXPECT_EQ(unread_form_text(form, "Pro Tools 2019.6.0"),
            "the session's track row (0x251a at 0x1f3) is in a form this converter does not read "
            "(saved by Pro Tools 2019.6.0)");
}

}  // namespace
}  // namespace korrin::ptxread
