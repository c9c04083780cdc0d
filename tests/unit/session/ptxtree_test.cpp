// The session block tree, its offset index, the writer, the XOR layer and the edit frame: small
// sessions built here byte by byte for every edge, and the real sessions for exact round trips
// and edits. The switches read once per process are tested in processes of their own.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "runtime/ptx_compat.h"
#include "session/ptx_ptxtree.h"
#include "session/ptx_ptxtree_internal.h"
#include "runtime/ptx_sysutil.h"
#include "support/failure.h"
#include "support/support.h"

namespace korrin {
namespace {

namespace fs = std::filesystem;
using compat::format;

// ---------------------------------------------------------------------------------------------
// Building sessions by hand.

Bytes le(std::uint64_t v, int width) {
  Bytes out;
  for (int i = 0; i < width; ++i) out += static_cast<char>((v >> (8 * i)) & 0xff);
  return out;
}

Bytes be(std::uint64_t v, int width) {
  Bytes out = le(v, width);
  std::reverse(out.begin(), out.end());
  return out;
}

// A block: 'Z', block type, size (2 + body), content id, body.
Bytes blk(std::uint32_t btype, std::uint32_t ctype, const Bytes& body, bool big = false) {
  auto f = big ? be : le;
  return "Z" + f(btype, 2) + f(body.size() + 2, 4) + f(ctype, 2) + body;
}

// A 20-byte header with the byte order, XOR type and XOR value.
Bytes header(bool big = false, int xor_type = 1, int xor_value = 0) {
  Bytes h =
      "\x03"
      "0010111100101011";
  h += static_cast<char>(big ? 1 : 0);
  h += static_cast<char>(xor_type);
  h += static_cast<char>(xor_value);
  return h;
}

struct Entry {
  std::vector<std::pair<std::uint32_t, std::uint32_t>> steps;  // content id, offset
  std::vector<std::vector<std::uint32_t>> records;             // offsets of each record
};

Bytes index_body(const std::vector<Entry>& entries) {
  Bytes body = le(entries.size(), 4);
  for (const Entry& e : entries) {
    body += le(e.steps.size(), 4);
    for (auto [ctype, offset] : e.steps) body += le(ctype, 2) + le(offset, 4) + Bytes("text!");
    body += le(e.records.size(), 4);
    for (const auto& r : e.records) {
      body += le(1, 1) + le(4 * r.size(), 2) + le(r.size(), 2);
      for (std::uint32_t o : r) body += le(o, 4);
      body += Bytes("trail!");
    }
  }
  return body;
}

constexpr std::uint32_t kContentAt = 31;  // after the header and the 11-byte pointer block

// Plain bytes: header, the pointer block naming the index block, the content, the index block.
Bytes session(const Bytes& content, const Bytes& index, bool big = false, int xor_type = 1,
              int xor_value = 0) {
  const std::uint64_t index_at = kContentAt + content.size();
  auto f = big ? be : le;
  Bytes pointer = "Z" + f(1, 2) + f(4, 4) + f(index_at, 4);
  return header(big, xor_type, xor_value) + pointer + content + blk(2, kIndexContentId, index, big);
}

Bytes scrambled(const Bytes& plain) {
  Bytes out;
  std::string reason;
  EXPECT_TRUE(ptxtree::scramble(plain, out, reason)) << reason;
  return out;
}

// A small indexed session: two top-level blocks, the second holding a nested one. The index
// names the first block by a step and the nested one by a record.
struct Small {
  Bytes plain;
  std::uint32_t first = kContentAt;
  std::uint32_t outer = 0;
  std::uint32_t nested = 0;
};

Small small_session(int xor_value = 0x35) {
  Small s;
  Bytes a = blk(3, 0x1028, "abc");
  Bytes nested = blk(4, 0x2000, "leafbody");
  Bytes outer = blk(5, 0x2519, "head" + nested + "tail");
  s.outer = kContentAt + static_cast<std::uint32_t>(a.size());
  s.nested = s.outer + 9 + 4;
  Entry e;
  e.steps = {{0x1028, s.first}, {0x2519, 0xffffffff}};
  e.records = {{s.nested}};
  s.plain = session(a + outer, index_body({e}), false, 1, xor_value);
  return s;
}

Node* make_block(Tree& tree, std::int32_t btype, std::int32_t ctype, std::string_view body) {
  Node* block = tree.new_raw(-1, "");
  block->kind = 1;
  block->btype = btype;
  block->ctype = ctype;
  if (!body.empty()) block->parts.push_back(tree.new_raw(-1, body));
  block->size = static_cast<std::uint32_t>(ptxtree::serialize_block(*block).size() - 7);
  return block;
}

std::size_t top_blocks(const Tree& tree) {
  return static_cast<std::size_t>(std::count_if(tree.parts.begin(), tree.parts.end(),
                                                [](const Node* n) { return n->is_block(); }));
}

Node* last_top_block(const Tree& tree) {
  for (auto it = tree.parts.rbegin(); it != tree.parts.rend(); ++it)
    if ((*it)->is_block()) return *it;
  return nullptr;
}

template <typename F>
std::string crash_text(F f) {
  try {
    f();
  } catch (const ex::Crash& e) {
    return "Crash " + e.message;
  } catch (const ex::Refuse& e) {
    return "Refuse " + e.message;
  }
  return "";
}

// The real sessions: the two older files and every .ptx below modern/, backups included.
std::vector<fs::path> real_sessions() {
  std::vector<fs::path> out;
  fs::path dir = testing::fixtures_dir() / "ptx";
  if (testing::fixtures_dir().empty() || !fs::exists(dir)) return out;
  for (const auto& e : fs::recursive_directory_iterator(dir))
    if (e.is_regular_file() && e.path().extension() == ".ptx") out.push_back(e.path());
  std::sort(out.begin(), out.end());
  return out;
}

class Ptxtree : public ::testing::Test {
 protected:
  void SetUp() override { ptxtree::free_hand_off(); }
  void TearDown() override { ptxtree::free_hand_off(); }
};

// ---------------------------------------------------------------------------------------------
// The scan.

TEST_F(Ptxtree, scan_edges) {
  std::string reason;
  Tree t;
  // 19 bytes fail, 20 bytes give an empty tree without pointer or index.
  EXPECT_FALSE(t.parse(Bytes(19, '\0'), reason));
  EXPECT_EQ(reason, "shorter than the 20-byte header (19 bytes)");
  EXPECT_TRUE(t.nodes.empty());
  ASSERT_TRUE(t.parse(header(), reason));
  EXPECT_TRUE(t.parts.empty());
  EXPECT_FALSE(t.has_pointer);
  EXPECT_EQ(t.index_problem, "no pointer at 0x1b to a last block");

  // Refused and ignored candidates, then a real block starting inside a refused header.
  Bytes body = "Z" + le(0x100, 2) + "1234567" +        // type 0x0100: nothing recorded
               "Z" + le(0, 2) + le(1, 4) + le(7, 2) +  // size 1: size<2
               "Z" + le(0, 2) + le(500, 4) + "Z" + le(9, 2) + le(2, 4) + le(0x10, 2);
  // The third candidate's size overflows; its content id bytes start a real empty block.
  Bytes plain = header() + body + "Zabcdefg";  // a 'Z' in the last 8 bytes starts nothing
  ASSERT_TRUE(t.parse(plain, reason));
  ASSERT_EQ(t.rejected.size(), 2u);
  EXPECT_EQ(t.rejected[0].reason, "size<2");
  EXPECT_EQ(t.rejected[0].offset, 30u);
  EXPECT_EQ(t.rejected[0].size, 1u);
  EXPECT_EQ(t.rejected[0].ctype, 7u);
  EXPECT_EQ(t.rejected[1].reason, "overflow");
  EXPECT_EQ(t.rejected[1].offset, 39u);
  EXPECT_EQ(t.rejected[1].size, 500u);
  EXPECT_EQ(t.rejected[1].room, plain.size() - 7 - 39);
  EXPECT_EQ(t.block_count, 1u);
  ASSERT_EQ(t.parts.size(), 3u);
  EXPECT_EQ(t.parts[0]->kind, 0);
  EXPECT_EQ(t.parts[0]->data, plain.substr(20, 26));
  EXPECT_EQ(t.parts[1]->offset, 46);
  EXPECT_EQ(t.parts[1]->btype, 9);
  EXPECT_EQ(t.parts[1]->ctype, 0x10);
  EXPECT_TRUE(t.parts[1]->parts.empty());
  EXPECT_EQ(t.parts[2]->data, "Zabcdefg");
  EXPECT_EQ(t.max_depth, 1u);  // the empty body was scanned all the same
  std::uint64_t end = 0;
  EXPECT_TRUE(t.coverage(end, reason)) << reason;
  EXPECT_EQ(end, plain.size());
}

TEST_F(Ptxtree, leaves_pointer_and_byte_order) {
  std::string reason;
  Tree t;
  // A leaf's body is one run even when it looks like blocks; a size-2 leaf has no parts; a
  // non-leaf with a raw body has one raw part.
  Bytes inner = blk(1, 0x1111, "xy");
  Bytes plain = header() + blk(1, 0x1038, inner) + blk(1, 0x103a, "") + blk(1, 0x2000, inner) +
                blk(1, 0x2222, "raw");
  ASSERT_TRUE(t.parse(plain, reason));
  ASSERT_EQ(t.parts.size(), 4u);
  ASSERT_EQ(t.parts[0]->parts.size(), 1u);
  EXPECT_EQ(t.parts[0]->parts[0]->data, inner);
  EXPECT_TRUE(t.parts[1]->parts.empty());
  EXPECT_EQ(t.parts[2]->parts.size(), 1u);
  EXPECT_EQ(t.parts[3]->parts.size(), 1u);
  EXPECT_EQ(t.block_count, 4u);
  EXPECT_EQ(t.max_depth, 1u);  // leaf bodies are never scanned: only the 0x2222 body was

  // One top-level block at 20 with size 4 is no pointer block.
  Bytes one = header() + "Z" + le(1, 2) + le(4, 4) + le(20, 4);
  ASSERT_TRUE(t.parse(one, reason));
  EXPECT_FALSE(t.has_pointer);
  EXPECT_EQ(t.parts[0]->ctype, 20);

  // The same session little- and big-endian parses to the same shape.
  for (bool big : {false, true}) {
    SCOPED_TRACE(big);
    Bytes a = blk(3, 0x1028, "abc", big);
    Bytes outer = blk(5, 0x2519, "head" + blk(4, 0x2000, "leafbody", big) + "tail", big);
    Bytes p = session(a + outer, index_body({}), big);
    ASSERT_TRUE(t.parse(p, reason));
    EXPECT_EQ(t.big_endian, big);
    EXPECT_TRUE(t.has_pointer);
    EXPECT_EQ(t.pointer, kContentAt + a.size() + outer.size());
    EXPECT_EQ(t.parts[0]->ctype, -1);
    EXPECT_EQ(t.parts[1]->btype, 3);
    EXPECT_EQ(t.parts[1]->ctype, 0x1028);
    EXPECT_EQ(t.parts[2]->parts[1]->ctype, 0x2000);
    EXPECT_EQ(t.has_index, !big);
    if (big) {
      EXPECT_EQ(t.index_problem, "the last block is content 0x0002, not 0x0002");
    }
    Bytes out;
    ASSERT_TRUE(t.serialize(out, reason)) << reason;
    EXPECT_EQ(out, p);
    // The standalone form is little-endian whatever the tree's order.
    EXPECT_EQ(ptxtree::serialize_block(*t.parts[1]), blk(3, 0x1028, "abc"));
    EXPECT_EQ(t.parts_bytes({t.parts[1]}), a);
  }
}

TEST_F(Ptxtree, block_list_and_helpers) {
  Small s = small_session();
  Tree t;
  std::string reason;
  ASSERT_TRUE(t.parse(s.plain, reason));
  std::vector<BlockPath> list;
  t.block_list(list);
  ASSERT_EQ(list.size(), 5u);  // pointer, 0x1028, 0x2519, its 0x2000, the index block
  EXPECT_EQ(list[2].block->ctype, 0x2519);
  EXPECT_EQ(list[3].block->ctype, 0x2000);
  EXPECT_EQ(list[3].depth, 1u);
  ASSERT_EQ(list[3].path.size(), 1u);
  EXPECT_EQ(list[3].path[0], list[2].block);
  EXPECT_EQ(list[4].depth, 0u);
  EXPECT_TRUE(list[4].path.empty());
  EXPECT_EQ(ptxtree::shape_text(*list[2].block), "-,2000,-,");
  EXPECT_EQ(ptxtree::child_blocks(*list[2].block).size(), 1u);
  EXPECT_EQ(ptxtree::ids_text({0x1028, 0x5, 0x12345}), "1028 0005 12345");
  EXPECT_EQ(ptxtree::block_length(*list[2].block), 9 + 4 + 17 + 4u);
  std::uint64_t position = 20;
  auto offsets = ptxtree::new_offsets(t.parts, position);
  ASSERT_EQ(offsets.size(), 5u);
  for (std::size_t i = 0; i < offsets.size(); ++i)
    EXPECT_EQ(offsets[i].second, static_cast<std::uint32_t>(list[i].block->offset));
  EXPECT_EQ(position, s.plain.size());
  // Only the blocks asked for, each at the offset it writes at (the unchanged tree's: as read).
  std::unordered_map<const Node*, std::uint32_t> wanted{{list[1].block, 0}, {list[3].block, 0}};
  position = 20;
  t.place_only(t.parts, position, wanted);
  EXPECT_EQ(wanted.size(), 2u);
  EXPECT_EQ(wanted.at(list[1].block), static_cast<std::uint32_t>(list[1].block->offset));
  EXPECT_EQ(wanted.at(list[3].block), static_cast<std::uint32_t>(list[3].block->offset));
  EXPECT_EQ(position, s.plain.size());
  auto map = ptxtree::offset_map(t.parts);
  EXPECT_EQ(map.at(s.nested)->ctype, 0x2000);
}

// Nesting a block every 9 bytes: the parse accepts 256 levels and refuses the 257th cleanly,
// however deep the file goes.
Bytes nested(std::size_t levels) {
  // Level i (0 outermost) is 9 bytes of header, its size reaching the end of the file.
  std::size_t size = 2;
  Bytes out;
  std::vector<std::size_t> sizes(levels);
  for (std::size_t i = levels; i-- > 0;) {
    sizes[i] = size;
    size += 9;
  }
  out.reserve(20 + 9 * levels);
  out = header();
  for (std::size_t i = 0; i < levels; ++i) out += "Z" + le(1, 2) + le(sizes[i], 4) + le(0x10, 2);
  return out;
}

TEST_F(Ptxtree, depth_bomb) {
  std::string reason;
  Tree t;
  ASSERT_TRUE(t.parse(nested(256), reason)) << reason;
  EXPECT_EQ(t.max_depth, 256u);
  EXPECT_EQ(t.block_count, 256u);
  EXPECT_FALSE(t.parse(nested(257), reason));
  EXPECT_EQ(reason, "blocks nest deeper than 256 levels (a block at 0x914)");
  EXPECT_TRUE(t.nodes.empty());
  EXPECT_TRUE(t.parts.empty());
  // A million levels (9 MB): still a clean refusal, no stack overflow.
  Bytes bomb = nested(1000000);
  EXPECT_FALSE(t.parse(bomb, reason));
  EXPECT_EQ(reason, "blocks nest deeper than 256 levels (a block at 0x914)");
  EXPECT_EQ(crash_text([&] { ptxtree::load_tree_or_raise(scrambled(bomb), t); }),
            "Crash ptxtree.PtxError: blocks nest deeper than 256 levels (a block at 0x914)");
}

// ---------------------------------------------------------------------------------------------
// The offset index.

TEST_F(Ptxtree, index_grammar_refusals) {
  const Bytes one_step = le(1, 4) + le(0x10, 2) + le(0xffffffff, 4) + "text!";
  const Bytes record_head = le(1, 1) + le(4, 2) + le(1, 2);
  struct Case {
    const char* name;
    Bytes body;
    const char* reason;  // "" when the body is valid
  };
  const Case cases[] = {
      {"empty", "", "index: body shorter than its count"},
      {"three bytes", le(0, 3), "index: body shorter than its count"},
      {"no entries", le(0, 4), ""},
      {"count only", le(1, 4), "index: entry runs past the block (entry 0 at +4)"},
      {"depth 0", le(1, 4) + le(0, 4) + le(0, 4),
       "index: path depth does not fit (entry 0, depth 0 at +8)"},
      {"depth 17", le(1, 4) + le(17, 4) + Bytes(11 * 17 + 4, '\0'),
       "index: path depth does not fit (entry 0, depth 17 at +8)"},
      {"depth 16", le(1, 4) + le(16, 4) + Bytes(11 * 16, '\xff') + le(0, 4), ""},
      {"steps past the end", le(1, 4) + le(2, 4) + Bytes(11 * 2 + 3, '\0'),
       "index: path depth does not fit (entry 0, depth 2 at +8)"},
      {"record head past the end", le(1, 4) + one_step + le(1, 4) + "1234",
       "index: record runs past the block (entry 0 at +23)"},
      {"no offsets", le(1, 4) + one_step + le(1, 4) + le(1, 1) + le(0, 2) + le(0, 2) + "trail!",
       "index: record does not fit (entry 0, 0 bytes for 0 offsets at +23)"},
      {"bytes not 4 per offset",
       le(1, 4) + one_step + le(1, 4) + le(1, 1) + le(8, 2) + le(1, 2) + Bytes(8 + 6, '\0'),
       "index: record does not fit (entry 0, 8 bytes for 1 offsets at +23)"},
      {"offsets past the end", le(1, 4) + one_step + le(1, 4) + record_head + le(7, 4) + "trail",
       "index: record does not fit (entry 0, 4 bytes for 1 offsets at +23)"},
      {"second record past the end",
       le(1, 4) + one_step + le(2, 4) + record_head + le(7, 4) + "trail!" + "1234",
       "index: record runs past the block (entry 0 at +38)"},
      {"second entry past the end", le(2, 4) + one_step + le(0, 4) + "123",
       "index: entry runs past the block (entry 1 at +23)"},
      {"bytes after the grammar", le(1, 4) + one_step + le(0, 4) + "x",
       "index: grammar ends before the block does (at +23 of 24)"},
      {"one entry", le(1, 4) + one_step + le(1, 4) + record_head + le(7, 4) + "trail!", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<IndexSlots> slots;
    std::string reason;
    EXPECT_EQ(ptxtree::parse_index(c.body, slots, reason), std::string(c.reason).empty());
    EXPECT_EQ(reason, c.reason);
  }
  std::vector<IndexSlots> slots;
  std::string reason;
  ASSERT_TRUE(ptxtree::parse_index(cases[std::size(cases) - 1].body, slots, reason));
  ASSERT_EQ(slots.size(), 1u);
  ASSERT_EQ(slots[0].steps.size(), 1u);
  EXPECT_EQ(slots[0].steps[0].position, 10u);
  EXPECT_EQ(slots[0].steps[0].ctype, 0x10);
  EXPECT_EQ(slots[0].steps[0].offset, -1);
  EXPECT_EQ(slots[0].steps[0].text, "text!");
  ASSERT_EQ(slots[0].records.size(), 1u);
  EXPECT_EQ(slots[0].records[0].position, 28u);
  EXPECT_EQ(slots[0].records[0].offset, 7u);
  EXPECT_EQ(slots[0].records[0].head, record_head);
  EXPECT_EQ(slots[0].records[0].trailer, "trail!");
}

TEST_F(Ptxtree, index_binding_and_problems) {
  std::string reason;
  Tree t;
  Small s = small_session(0);
  ASSERT_TRUE(t.parse(s.plain, reason));
  ASSERT_TRUE(t.has_index) << t.index_problem;
  EXPECT_EQ(t.index_entries, 1u);
  ASSERT_EQ(t.index.size(), 2u);  // the 0xffffffff step is not bound
  EXPECT_EQ(t.index[0].block->offset, static_cast<std::int32_t>(s.first));
  EXPECT_EQ(t.index[1].block->offset, static_cast<std::int32_t>(s.nested));
  EXPECT_EQ(t.block_count, 5u);

  struct Case {
    const char* name;
    Bytes plain;
    const char* problem;
  };
  const Bytes a = blk(3, 0x1028, "abc");
  const Bytes step_at = [](std::uint32_t o) {
    Entry e;
    e.steps = {{0x1028, o}};
    return index_body({e});
  }(kContentAt + 2);
  const Bytes step_in_raw = [](std::uint32_t o) {
    Entry e;
    e.steps = {{0x1028, o}};
    return index_body({e});
  }(kContentAt + 14);
  // One step naming a block that stands inside the index body itself (its 'Z' in the step's
  // text, its size in the next step's content id, its content id in the next step's offset,
  // which is 0xffffffff): a block the scan made, but not one the index can name.
  const Bytes step_into_index = le(1, 4) + le(2, 4) + le(0x1028, 2) + le(66, 4) +
                                Bytes("Z\x03\x00\x02\x00", 5) + le(0, 2) + le(0xffffffff, 4) +
                                "text!" + le(0, 4);
  Bytes not_index = session(a, index_body({}));
  not_index[not_index.size() - 6] = 3;  // the index block's content id, before its 4-byte body
  const Case cases[] = {
      {"no pointer", header() + a + a, "no pointer at 0x1b to a last block"},
      {"last block content", not_index, "the last block is content 0x0003, not 0x0002"},
      {"big-endian", session(a, index_body({}), true),
       "the last block is content 0x0002, not 0x0002"},
      {"grammar", session(a, le(1, 4)), "index: entry runs past the block (entry 0 at +4)"},
      {"offset inside a block without one", session(a, step_at),
       "1 listed offset(s) are not the start of a block, first 0x21"},
      {"offset of a block inside the index block", session(a, step_into_index),
       "1 listed offset(s) are not the start of a block, first 0x42"},
      {"offset inside no block", session(a + "rawbytes", step_in_raw),
       "1 listed offset(s) are not the start of a block, first 0x2d"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(t.parse(c.plain, reason));
    EXPECT_FALSE(t.has_index);
    EXPECT_EQ(t.index_problem, c.problem);
    EXPECT_TRUE(t.skip.empty());
    EXPECT_TRUE(t.skipped.empty());
    Bytes out;
    ASSERT_TRUE(t.serialize(out, reason));
    EXPECT_EQ(out, c.plain);
  }
  EXPECT_EQ(t.not_block_offsets, std::vector<std::uint32_t>{kContentAt + 14});
}

TEST_F(Ptxtree, rescan_finds_blocks_a_candidate_swallowed) {
  // A false leaf header at 31 claims a size that covers the listed block at 40: the first
  // scan takes it as a leaf, the repeated scan refuses it and finds the listed block.
  Bytes listed = blk(3, 0x1028, "abcdef");
  Bytes fake = "Z" + le(7, 2) + le(2 + listed.size() + 3, 4) + le(0x2000, 2);
  Bytes content = fake + listed + "xyz";
  Entry e;
  e.steps = {{0x1028, kContentAt + 9}};
  Bytes plain = session(content, index_body({e}));
  Tree t;
  std::string reason;
  ASSERT_TRUE(t.parse(plain, reason));
  ASSERT_TRUE(t.has_index) << t.index_problem;
  EXPECT_EQ(t.skip, std::vector<std::uint32_t>{kContentAt});
  EXPECT_EQ(t.skipped, std::vector<std::uint32_t>{kContentAt});
  EXPECT_EQ(t.index[0].block->offset, static_cast<std::int32_t>(kContentAt + 9));
  EXPECT_EQ(t.parts[1]->kind, 0);  // the refused header stays raw
  std::uint64_t end = 0;
  EXPECT_TRUE(t.coverage(end, reason)) << reason;
  Bytes out;
  ASSERT_TRUE(t.serialize(out, reason));
  EXPECT_EQ(out, plain);
  // Without the index naming it the first scan's reading stands.
  ASSERT_TRUE(t.parse(session(content, index_body({})), reason));
  EXPECT_TRUE(t.skip.empty());
  EXPECT_EQ(t.parts[1]->ctype, 0x2000);
}

// A count, number or place whose low byte is 0x5a reads as a block header wherever the bytes
// after it make a size that fits: before a list's first block (a count of 0x15a and the header
// 5a 01 00 of a first block give a size of 88576), or before a 1 (a size of 256). Such a false
// block cuts through a block that nothing cuts, so the scan takes its 'Z' as raw bytes; a real
// block holding a false header that runs past its end stays, since that header is cut in turn.
TEST_F(Ptxtree, counts_and_places_that_read_as_headers_stay_raw) {
  // A file list: the count, a names leaf, then one entry per file holding the file's number.
  auto file_list = [](std::uint32_t count) {
    Bytes body = le(count, 4) + blk(1, 0x103a, Bytes(64, 'n'));
    for (std::uint32_t n = 1; n <= count; ++n)
      body += blk(9, 0x1003, le(n, 4) + blk(2, 0x1001, Bytes(300, '\0')) + le(0, 4));
    return blk(2, 0x1004, body);
  };
  // A track list: the count, then an entry per track.
  auto track_list = [](std::uint32_t count) {
    Bytes body = le(count, 4);
    const std::size_t entry = std::max<std::size_t>(16, 100000 / count);  // 100 KB or more
    for (std::uint32_t n = 0; n < count; ++n) body += blk(1, 0x251a, le(n, 4) + Bytes(entry, 'e'));
    return blk(1, 0x2519, body);
  };
  // A clip list: the count, then a clip per entry, its value block and its file's number.
  auto clip_list = [](std::uint32_t count) {
    Bytes body = le(count, 4);
    const std::size_t pad = std::max<std::size_t>(8, 100000 / count);
    for (std::uint32_t n = 0; n < count; ++n)
      body += blk(1, 0x2629, blk(1, 0x2628, le(n, 4) + Bytes(pad, '\0')) + le(n, 4));
    return blk(1, 0x262a, body);
  };
  // A MIDI strip: its place, 1, its place again and a 1 byte between its first blocks.
  auto midi_strip = [](std::uint32_t place) {
    return blk(3, 0x2620, blk(3, 0x102d, Bytes(40, '\0')) + le(place, 4) + le(1, 4) +
                              le(place, 4) + "\x01" + blk(1, 0x2611, Bytes(117, '\0')) +
                              blk(1, 0x2010, blk(10, 0x200a, Bytes(290, '\0'))) + Bytes(39, '\0'));
  };
  struct Case {
    std::string what;
    Bytes list;
    std::uint64_t blocks;  // in the list, itself included
  };
  std::vector<Case> cases;
  for (const std::uint32_t count : {0x5au, 0x15au, 0x25au, 0x5a5au}) {
    cases.push_back({format("a file count of 0x%lx", count), file_list(count), 2 + 2ull * count});
    cases.push_back({format("a track count of 0x%lx", count), track_list(count), 1ull + count});
    cases.push_back({format("a clip count of 0x%lx", count), clip_list(count), 1 + 2ull * count});
  }
  Bytes strips;
  for (const std::uint32_t place : {0x59u, 0x5au, 0x5bu, 0x15au, 0x5a5au}) strips += midi_strip(place);
  cases.push_back({"MIDI places 0x59 to 0x5a5a", blk(2, 0x2622, strips), 1 + 5 * 5});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Bytes plain = session(blk(1, 0x1028, "rate") + c.list + blk(1, 0x2000, "tail"),
                                index_body({}));
    Tree t;
    std::string reason;
    ASSERT_TRUE(t.parse(plain, reason)) << reason;
    EXPECT_TRUE(t.has_index) << t.index_problem;
    EXPECT_TRUE(t.skipped.empty());
    // The pointer, 0x1028, the list's blocks, 0x2000 and the index block.
    EXPECT_EQ(t.block_count, 4 + c.blocks);
    ASSERT_EQ(top_blocks(t), 5u);
    const Node* list = t.parts[2];
    ASSERT_TRUE(list->is_block());
    EXPECT_EQ(list->offset, static_cast<std::int32_t>(kContentAt + 13));
    EXPECT_EQ(list->size + 7, c.list.size());
    // The list's first part is its count (or its first strip), never a block made of it.
    if (list->ctype != 0x2622) {
      ASSERT_EQ(list->parts[0]->kind, 0);
      EXPECT_EQ(list->parts[0]->data.size(), 4u);
    }
    for (const Node* entry : ptxtree::child_blocks(*list))
      EXPECT_TRUE(entry->ctype == 0x103a || entry->ctype == 0x1003 || entry->ctype == 0x251a ||
                  entry->ctype == 0x2629 || entry->ctype == 0x2620)
          << entry->ctype;
    Bytes out;
    ASSERT_TRUE(t.serialize(out, reason)) << reason;
    EXPECT_EQ(out, plain);
    // The checked write counts the blocks a step wrote.
    const Bytes stored = scrambled(plain);
    Tree loaded;
    Bytes p;
    ptxtree::load_proven(loaded, stored, p);
    EXPECT_EQ(testing::failure_of(
                  [&] { ptxtree::write_checked(loaded, 4 + c.blocks, 0, "step"); }),
              "no failure");
    ptxtree::free_hand_off();
  }

  // A block whose own data holds a number that reads as a header running past the block's end
  // stays a block, whether that false block would be cut by the block after it or end in the
  // raw bytes after it: it swallowed no block.
  const Bytes ids = blk(1, 0x261b, Bytes(20, '\0') + "\x0a\x5a\x00\x00\x10\x00\x00\x00\x01\x00");
  const std::vector<std::pair<Bytes, Bytes>> kept = {
      {blk(1, 0x2611, le(0x5a, 4) + le(1, 4) + Bytes(20, '\0')), blk(1, 0x2010, Bytes(400, '\0'))},
      {ids, Bytes(40, '\0')}};
  for (const auto& [block, after] : kept) {
    const Bytes plain = session(blk(2, 0x2622, block + after), index_body({}));
    Tree t;
    std::string reason;
    ASSERT_TRUE(t.parse(plain, reason));
    const std::vector<Node*> inner = ptxtree::child_blocks(*t.parts[1]);
    ASSERT_FALSE(inner.empty());
    EXPECT_EQ(inner[0]->size + 7, block.size());
    EXPECT_TRUE(ptxtree::child_blocks(*inner[0]).empty());
    EXPECT_EQ(t.block_count, 3u + inner.size());  // the pointer, the list and the index
  }
}

TEST_F(Ptxtree, index_model_and_install) {
  Small s = small_session();
  Tree t;
  std::string reason;
  ASSERT_TRUE(t.parse(s.plain, reason));
  IndexModel model;
  ASSERT_TRUE(index_model(t, model, reason)) << reason;
  ASSERT_EQ(model.size(), 1u);
  ASSERT_EQ(model[0].steps.size(), 2u);
  EXPECT_EQ(model[0].steps[0].ctype, 0x1028u);
  EXPECT_EQ(model[0].steps[0].block, t.index[0].block);
  EXPECT_EQ(model[0].steps[1].block, nullptr);
  EXPECT_EQ(model[0].steps[1].text, "text!");
  ASSERT_EQ(model[0].records.size(), 1u);
  EXPECT_EQ(model[0].records[0].kind, 1u);
  EXPECT_EQ(model[0].records[0].blocks, std::vector<Node*>{t.index[1].block});
  EXPECT_EQ(model[0].records[0].trailer, "trail!");

  // An unchanged model installs the body it was read from, its offsets zero until written.
  Bytes body = t.index_body;
  ASSERT_TRUE(index_install(t, model, reason)) << reason;
  Bytes zeroed = body;
  for (const IndexBinding& b : t.index) zeroed.replace(b.position, 4, Bytes(4, '\0'));
  EXPECT_EQ(t.index_body, zeroed);
  Bytes out;
  ASSERT_TRUE(t.serialize(out, reason));
  EXPECT_EQ(out, s.plain);

  // An entry added with the makers is written with its block's offset.
  Node* first = t.index[0].block;
  IndexEntry added;
  added.steps.push_back(make_index_step(0x1028, first, "12345"));
  added.records.push_back(ptxtree::one_block_record(first));
  EXPECT_EQ(added.records[0].kind, 1u);
  EXPECT_EQ(added.records[0].trailer, Bytes(6, '\0'));
  model.push_back(added);
  ASSERT_TRUE(index_install(t, model, reason));
  EXPECT_EQ(t.index_entries, 2u);
  ASSERT_TRUE(t.serialize(out, reason));
  Tree back;
  ASSERT_TRUE(back.parse(out, reason));
  ASSERT_TRUE(back.has_index) << back.index_problem;
  ASSERT_EQ(back.index.size(), 4u);
  EXPECT_EQ(back.index[2].block->offset, static_cast<std::int32_t>(s.first));
  EXPECT_EQ(back.index[3].block->offset, static_cast<std::int32_t>(s.first));

  // Refusals of the model and of the install.
  IndexModel bad = model;
  bad[0].steps[0].ctype = 0x10000;
  EXPECT_FALSE(index_install(t, bad, reason));
  EXPECT_EQ(reason, "index install: a step does not fit its fields");
  bad = model;
  bad[0].records[0].kind = 256;
  EXPECT_FALSE(index_install(t, bad, reason));
  EXPECT_EQ(reason, "index install: a record does not fit its fields");
  bad = model;
  bad[0].records[0].blocks.assign(16384, first);
  EXPECT_FALSE(index_install(t, bad, reason));
  EXPECT_EQ(reason, "index install: a record does not fit its fields");

  ASSERT_TRUE(t.parse(s.plain, reason));
  t.index.pop_back();
  EXPECT_FALSE(index_model(t, model, reason));
  EXPECT_EQ(reason, "index model: a record's slot is not tied to a block");
  t.index.erase(t.index.begin());
  EXPECT_FALSE(index_model(t, model, reason));
  EXPECT_EQ(reason, "index model: a step's slot is not tied to a block");
  t.index_body = "abc";
  EXPECT_FALSE(index_model(t, model, reason));
  EXPECT_EQ(reason, "index: body shorter than its count");
  ASSERT_TRUE(t.parse(header(), reason));
  EXPECT_FALSE(index_model(t, model, reason));
  EXPECT_EQ(reason, "the index is not usable: no pointer at 0x1b to a last block");
  EXPECT_FALSE(index_install(t, {}, reason));
  EXPECT_EQ(reason, "no last top-level block with a part to hold the index");
}

// ---------------------------------------------------------------------------------------------
// Writing, coverage and comparison.

TEST_F(Ptxtree, writer_edges) {
  Small s = small_session();
  Tree t;
  std::string reason;
  Bytes out;
  ASSERT_TRUE(t.parse(s.plain, reason));
  Node* outer = t.parts[2];
  Node* leaf = outer->parts[1];

  // A block whose parts were emptied is written with size 2; a content id of -1 is written
  // as 0 by the tree writer and refused by the standalone form.
  leaf->parts.clear();
  leaf->ctype = -1;
  EXPECT_EQ(crash_text([&] { ptxtree::serialize_block(*leaf); }),
            "Crash struct.error: 'H' format requires 0 <= number <= 65535");
  EXPECT_EQ(crash_text([&] { t.parts_bytes({leaf}); }),
            "Crash struct.error: 'H' format requires 0 <= number <= 65535");
  ASSERT_TRUE(t.serialize(out, reason)) << reason;
  Tree back;
  ASSERT_TRUE(back.parse(out, reason));
  ASSERT_TRUE(back.has_index) << back.index_problem;
  EXPECT_EQ(back.parts[2]->parts[1]->size, 2u);
  EXPECT_EQ(back.parts[2]->parts[1]->ctype, 0);
  EXPECT_EQ(back.parts[2]->size, outer->size - 8);
  EXPECT_EQ(back.pointer, t.pointer - 8);

  // Fields past their header widths.
  leaf->ctype = 0x10000;
  EXPECT_FALSE(t.serialize(out, reason));
  EXPECT_EQ(reason, format("a block at original offset 0x%lx does not fit its header (size, "
                           "block or content type)",
                           s.nested));
  leaf->ctype = 0x2000;
  leaf->btype = -1;
  EXPECT_FALSE(t.serialize(out, reason));
  EXPECT_EQ(reason,
            "a block at original offset 0x38 does not fit its header (size, block or "
            "content type)");
  leaf->btype = 4;

  // Removing a bound block, or every top-level block, or the index block's run.
  outer->parts.erase(outer->parts.begin() + 1);
  EXPECT_FALSE(t.serialize(out, reason));
  EXPECT_EQ(reason, "the index names a block no longer in the tree (original offset 0x38)");
  Parts top = t.parts;
  t.parts.clear();
  EXPECT_FALSE(t.serialize(out, reason));
  EXPECT_EQ(reason, "no top-level block left to hold the pointer or the index");
  t.has_index = false;
  EXPECT_FALSE(t.serialize(out, reason));
  EXPECT_EQ(reason, "no top-level block left to hold the pointer or the index");
  t.parts = top;
  t.has_index = true;
  outer->parts.insert(outer->parts.begin() + 1, leaf);
  Node* index_block = last_top_block(t);
  Parts index_parts = index_block->parts;
  index_block->parts.clear();
  EXPECT_FALSE(t.serialize(out, reason));
  EXPECT_EQ(reason, "the index block has no parts");
  index_block->parts = {leaf};
  EXPECT_FALSE(t.serialize(out, reason));
  EXPECT_EQ(reason, "the index block's first part is a block, not its run");
  index_block->parts = index_parts;
  ASSERT_TRUE(t.serialize(out, reason)) << reason;
}

// The node store across its chunk sizes: addresses stay put as it grows, and a store made
// after others were freed (whose chunks it may reuse) gives default nodes only.
TEST_F(Ptxtree, node_store_chunks_and_reuse) {
  const Bytes long_run(40, 'r');  // longer than a string holds in place
  for (std::size_t count : {1u, 64u, 65u, 4095u, 4096u, 8000u, 20000u}) {
    SCOPED_TRACE(count);
    std::vector<Node*> made;
    {
      NodeStore store;
      Node* first = &store.emplace_back();
      first->data = long_run;
      made.push_back(first);
      for (std::size_t i = 1; i < count; ++i) {
        Node& n = store.emplace_back();
        n.kind = 1;
        n.offset = static_cast<std::int32_t>(i);
        n.data = long_run;
        n.parts.assign(3, first);
        made.push_back(&n);
      }
      EXPECT_EQ(store.size(), count);
      for (std::size_t i = 1; i < count; ++i) {
        ASSERT_EQ(made[i]->offset, static_cast<std::int32_t>(i));
        ASSERT_EQ(made[i]->parts.size(), 3u);
      }
      EXPECT_EQ(first->data, long_run);
      NodeStore other;
      other.swap(store);
      EXPECT_TRUE(store.empty());
      EXPECT_EQ(other.size(), count);
      EXPECT_EQ(made.back()->data, long_run);  // nodes keep their addresses through a swap
      other.clear();
      EXPECT_TRUE(other.empty());
    }
    NodeStore again;
    for (std::size_t i = 0; i < count + 100; ++i) {
      const Node& n = again.emplace_back();
      ASSERT_TRUE(n.kind == 0 && n.offset == -1 && n.data.empty() && n.btype == 0 &&
                  n.size == 0 && n.ctype == 0 && n.parts.empty())
          << "node " << i;
    }
  }
}

// A freed store hands its chunks on with its nodes still in them: each is destroyed when a later
// store makes a node in its slot (or when its chunk is not kept), so the runs a freed tree owned
// are given back by then and not held for the rest of the run.
TEST_F(Ptxtree, node_store_gives_back_a_freed_stores_runs) {
#if !defined(__GLIBC__) || defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "counts the C library's heap";
#else
  const Bytes big(48 * 1024, 'r');  // on the heap, below the size the allocator maps apart
  constexpr std::size_t kNodes = 300;  // some 14 MiB of runs
  const auto in_use = [] { return mallinfo2().uordblks; };
  {
    NodeStore warm;  // the chunks the stores below take and give back, made first
    for (std::size_t i = 0; i < kNodes; ++i) warm.emplace_back();
  }
  const std::size_t before = in_use();
  {
    NodeStore owner;
    for (std::size_t i = 0; i < kNodes; ++i) owner.emplace_back().data = big;
  }
  {
    NodeStore next;
    for (std::size_t i = 0; i < kNodes; ++i) ASSERT_TRUE(next.emplace_back().data.empty());
  }
  EXPECT_LT(in_use(), before + (1u << 20));
#endif
}

TEST_F(Ptxtree, coverage_and_comparison) {
  Small s = small_session();
  Tree a, b;
  std::string reason;
  ASSERT_TRUE(a.parse(s.plain, reason));
  ASSERT_TRUE(b.parse(s.plain, reason));
  EXPECT_TRUE(a.same_as(b, reason)) << reason;
  std::uint64_t end = 0;
  ASSERT_TRUE(a.coverage(end, reason));

  // A block a step made carries offset -1.
  Node* made = make_block(a, 1, 0x4444, "new");
  a.parts.insert(a.parts.begin() + 2, made);
  EXPECT_FALSE(a.coverage(end, reason));
  EXPECT_EQ(reason, "coverage: node at 0xffffffff, expected 0x2b");
  a.parts.erase(a.parts.begin() + 2);
  a.file_size += 1;
  EXPECT_FALSE(a.coverage(end, reason));
  EXPECT_EQ(reason,
            format("coverage: ended at 0x%lx, file is 0x%lx", s.plain.size(), s.plain.size() + 1));
  EXPECT_FALSE(a.same_as(b, reason));
  EXPECT_EQ(reason, "the tree's own fields");
  a.file_size -= 1;

  struct Case {
    const char* name;
    std::function<void(Tree&)> change;
    const char* reason;
  };
  const Case cases[] = {
      {"skip", [](Tree& t) { t.skip = {5}; }, "the tree's own fields"},
      {"index body", [](Tree& t) { t.index_body += "x"; }, "the tree's own fields"},
      {"rejections", [](Tree& t) { t.rejected.push_back({}); }, "rejected"},
      {"binding count", [](Tree& t) { t.index.pop_back(); }, "index"},
      {"binding", [](Tree& t) { t.index[1].block = t.index[0].block; }, "index[1]"},
      {"part count", [](Tree& t) { t.parts.pop_back(); }, "a part count"},
      {"raw bytes", [](Tree& t) { t.parts[2]->parts[0]->data = "HEAD"; }, "the node at 52"},
      {"pointer ctype", [](Tree& t) { t.parts[0]->ctype = 0; }, "the node at 20"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Tree changed;
    ASSERT_TRUE(changed.parse(s.plain, reason));
    c.change(changed);
    EXPECT_FALSE(changed.same_as(b, reason));
    EXPECT_EQ(reason, c.reason);
  }
  Tree with_rejection;
  ASSERT_TRUE(with_rejection.parse(header() + "Z" + le(0, 2) + le(1, 4) + le(0, 2), reason));
  Tree other;
  ASSERT_TRUE(other.parse(header() + "Z" + le(0, 2) + le(0, 4) + le(0, 2), reason));
  EXPECT_FALSE(with_rejection.same_as(other, reason));
  EXPECT_EQ(reason, "rejected[0]");
  Tree negative;
  ASSERT_TRUE(negative.parse(s.plain, reason));
  negative.parts[1]->offset = -1;
  std::string why;
  EXPECT_FALSE(ptxtree::same_parts(negative.parts, b.parts, why));
  EXPECT_EQ(why, "the node at 4294967295");
}

// ---------------------------------------------------------------------------------------------
// The XOR layer.

TEST_F(Ptxtree, xor_layer) {
  struct Case {
    const char* name;
    Bytes in;
    const char* reason;
  };
  const Case refusals[] = {
      {"empty", "", "shorter than the 20-byte header (0 bytes)"},
      {"19 bytes", Bytes(19, 'a'), "shorter than the 20-byte header (19 bytes)"},
      {"type 7", header(false, 7, 1), "unknown xor type 0x07"},
      {"type 0", header(false, 0, 1), "unknown xor type 0x00"},
      {"type 255", header(false, 255, 1), "unknown xor type 0xff"},
  };
  for (const Case& c : refusals) {
    SCOPED_TRACE(c.name);
    Bytes out = "kept";
    std::string reason;
    EXPECT_FALSE(ptxtree::scramble(c.in, out, reason));
    EXPECT_EQ(reason, c.reason);
    EXPECT_EQ(out, "kept");
    EXPECT_FALSE(ptxtree::unscramble(c.in, out, reason));
    EXPECT_EQ(reason, c.reason);
  }
  std::mt19937 rng(7);
  Bytes tail(9000, '\0');
  for (char& c : tail) c = static_cast<char>(rng());
  std::string reason;
  for (int type : {1, 5}) {
    for (int value = 0; value < 256; ++value) {
      SCOPED_TRACE(format("type %d value %d", type, value));
      Bytes in = header(false, type, value) + tail;
      Bytes once, twice;
      ASSERT_TRUE(ptxtree::scramble(in, once, reason));
      ASSERT_TRUE(ptxtree::unscramble(once, twice, reason));
      ASSERT_EQ(twice, in);
      ASSERT_EQ(once.substr(0, 20), in.substr(0, 20));
      // The layer over a buffer into itself, and into a buffer that held other bytes.
      Bytes same = in, used(40000, 'u');
      ASSERT_TRUE(ptxtree::scramble(same, same, reason));
      ASSERT_TRUE(ptxtree::scramble(in, used, reason));
      ASSERT_EQ(same, once);
      ASSERT_EQ(used, once);
      // Byte-wise reference: the delta solves (delta * 53) or ((256 - delta) * 11) = value.
      for (std::size_t p : {20, 21, 24, 255, 256, 4095, 4096, 8191, 8192, 9019}) {
        unsigned key = 0;
        for (unsigned d = 0; d < 256; ++d) {
          bool solves = type == 1 ? ((d * 53) & 0xff) == unsigned(value)
                                  : (((256 - d) * 11) & 0xff) == unsigned(value);
          if (solves) key = type == 1 ? (p % 256) * d : ((p / 4096) % 256) * d;
        }
        ASSERT_EQ(static_cast<unsigned char>(once[p] ^ in[p]), key & 0xff) << p;
      }
      if (value == 0) {
        EXPECT_EQ(once, in);
      }
    }
  }
  // Deltas worked out by hand, so that a compiler that gets the key search wrong (clang 14 at
  // -O2 once folded a search loop to 0) fails here even if the reference above fails with it.
  const struct {
    int type, value;
    unsigned delta;
  } deltas[] = {{1, 0x52, 74}, {5, 0x52, 202}, {1, 0x35, 1}, {5, 0xff, 163}, {5, 0x0b, 255}};
  for (const auto& d : deltas) {
    SCOPED_TRACE(format("type %d value %d", d.type, d.value));
    Bytes in = header(false, d.type, d.value) + tail, out;
    ASSERT_TRUE(ptxtree::scramble(in, out, reason));
    const std::size_t at = d.type == 1 ? 21 : 4096;
    EXPECT_EQ(static_cast<unsigned char>(out[at] ^ in[at]),
              ((d.type == 1 ? at : at / 4096) * d.delta) & 0xff);
  }
  // Type 5 leaves positions 20 to 4095 in the clear.
  Bytes in = header(false, 5, 0xff) + tail, out;
  ASSERT_TRUE(ptxtree::scramble(in, out, reason));
  EXPECT_EQ(out.substr(0, 4096), in.substr(0, 4096));
  EXPECT_NE(out[4096], in[4096]);
  // A 20-byte input gives itself back.
  ASSERT_TRUE(ptxtree::scramble(header(false, 1, 0x35), out, reason));
  EXPECT_EQ(out, header(false, 1, 0x35));
  // Every byte has its key, for lengths that end before, at and just past the end of a whole
  // round of the key (256 bytes by position, 4096 by page) and of the rounds after the first.
  for (const auto& d : deltas) {
    for (std::size_t length : {21, 27, 28, 29, 275, 276, 277, 531, 532, 4115, 4116, 4117, 8212,
                               8213, 12309}) {
      SCOPED_TRACE(format("type %d value %d length %lu", d.type, d.value, length));
      Bytes whole = header(false, d.type, d.value) + Bytes(12400, '\0').substr(0, length - 20);
      for (std::size_t p = 20; p < whole.size(); ++p) whole[p] = static_cast<char>(rng());
      ASSERT_TRUE(ptxtree::scramble(whole, out, reason));
      ASSERT_EQ(out.size(), whole.size());
      for (std::size_t p = 20; p < whole.size(); ++p) {
        const unsigned key = ((d.type == 1 ? p % 256 : (p / 4096) % 256) * d.delta) & 0xff;
        ASSERT_EQ(static_cast<unsigned char>(out[p] ^ whole[p]), key) << p;
      }
      // The compare that combines as it goes knows the stored bytes, and no bytes that differ
      // from them in one place, nor a length apart.
      ASSERT_TRUE(ptxtree_detail::stores_as(out, whole));
      for (std::size_t p : {std::size_t{0}, std::size_t{18}, std::size_t{19}, std::size_t{20},
                            length / 2, length - 1}) {
        Bytes changed = out;
        changed[p] = static_cast<char>(changed[p] ^ 0x10);
        ASSERT_FALSE(ptxtree_detail::stores_as(changed, whole)) << p;
      }
      ASSERT_FALSE(ptxtree_detail::stores_as(out, whole + "x"));
      ASSERT_FALSE(ptxtree_detail::stores_as(out.substr(0, length - 1), whole));
    }
  }
  EXPECT_FALSE(ptxtree_detail::stores_as(header(false, 7, 1), header(false, 7, 1)));
  EXPECT_FALSE(ptxtree_detail::stores_as("short", "short"));
}

// ---------------------------------------------------------------------------------------------
// The edit frame.

TEST_F(Ptxtree, frame_refusals) {
  const Bytes no_pointer = scrambled(header(false, 1, 0x35) + blk(1, 0x10, "abc"));
  const Bytes too_short = "short";
  const Bytes bad_type = header(false, 7, 0);
  struct Case {
    const char* door;
    std::function<void(const Bytes&)> call;
    const char* short_text;
    const char* no_pointer_text;
  };
  auto tree_door = [](auto f) {
    return [f](const Bytes& in) {
      Tree t;
      f(in, t);
    };
  };
  auto plain_door = [](auto f) {
    return [f](const Bytes& in) {
      Tree t;
      Bytes plain;
      f(in, t, plain);
    };
  };
  const Case cases[] = {
      {"load_or_raise",
       plain_door([](const Bytes& in, Tree& t, Bytes& p) { ptxtree::load_or_raise(t, in, p); }),
       "Crash ptxtree.PtxError: shorter than the 20-byte header (5 bytes)", ""},
      {"load_or_raise_alt",
       plain_door([](const Bytes& in, Tree& t, Bytes& p) { ptxtree::load_or_raise_alt(in, t, p); }),
       "Crash ptxtree.PtxError: shorter than the 20-byte header (5 bytes)", ""},
      {"load_tree_or_raise", tree_door(ptxtree::load_tree_or_raise),
       "Crash ptxtree.PtxError: shorter than the 20-byte header (5 bytes)", ""},
      {"load_proven",
       plain_door([](const Bytes& in, Tree& t, Bytes& p) { ptxtree::load_proven(t, in, p); }),
       "Crash ptxtree.PtxError: shorter than the 20-byte header (5 bytes)",
       "Refuse the pointer or the offset index of IN is not usable"},
      {"load_proven_why",
       plain_door([](const Bytes& in, Tree& t, Bytes& p) { ptxtree::load_proven_why(t, in, p); }),
       "Crash ptxtree.PtxError: shorter than the 20-byte header (5 bytes)",
       "Refuse the pointer or the offset index of IN is not usable (no pointer at 0x1b to a last "
       "block)"},
      {"load_proven_why_tree", tree_door(ptxtree::load_proven_why_tree),
       "Crash ptxtree.PtxError: shorter than the 20-byte header (5 bytes)",
       "Refuse the pointer or the offset index of IN is not usable (no pointer at 0x1b to a last "
       "block)"},
      {"load_proven_for", plain_door([](const Bytes& in, Tree& t, Bytes& p) {
         ptxtree::load_proven_for(in, t, p, "addfades");
       }),
       "Refuse addfades: shorter than the 20-byte header (5 bytes)",
       "Refuse addfades: the pointer or the offset index of IN is not usable (no pointer at 0x1b "
       "to a last block)"},
      {"load_proven_session_for", tree_door([](const Bytes& in, Tree& t) {
         ptxtree::load_proven_session_for(in, t, "addfades");
       }),
       "Refuse addfades: shorter than the 20-byte header (5 bytes)",
       "Refuse addfades: the index is not usable: no pointer at 0x1b to a last block"},
      {"load_proven_keyed", tree_door(ptxtree::load_proven_keyed),
       "Crash ptxtree.PtxError: shorter than the 20-byte header (5 bytes)",
       "Crash KeyError: the index is not usable: no pointer at 0x1b to a last block"},
      {"load_proven_keyed_why", tree_door(ptxtree::load_proven_keyed_why),
       "Crash ptxtree.PtxError: shorter than the 20-byte header (5 bytes)",
       "Refuse the pointer or the offset index of IN is not usable (no pointer at 0x1b to a last "
       "block)"},
      {"load_reindexed", tree_door(ptxtree::load_reindexed),
       "Crash ptxtree.PtxError: shorter than the 20-byte header (5 bytes)", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.door);
    EXPECT_EQ(crash_text([&] { c.call(too_short); }), c.short_text);
    EXPECT_EQ(crash_text([&] { c.call(no_pointer); }), c.no_pointer_text);
    std::string bad = c.short_text;
    bad.replace(bad.find("shorter"), std::string::npos, "unknown xor type 0x07");
    EXPECT_EQ(crash_text([&] { c.call(bad_type); }), bad);
    EXPECT_EQ(crash_text([&] { c.call(scrambled(small_session().plain)); }), "");
  }
}

// A proof that takes a handed-off tree does not look at IN again: handing off a doctored
// tree for IN reaches each later stage of the proof and shows each door's wording there.
TEST_F(Ptxtree, frame_stage_texts) {
  const Small s = small_session();
  const Bytes in = scrambled(s.plain);
  struct Doctor {
    const char* stage;
    std::function<void(Tree&)> change;
  };
  const Doctor doctors[] = {
      {"model", [](Tree& t) { t.index_body = "abc"; }},
      {"install",
       [](Tree& t) {
         // The index block loses its run: coverage holds once the file ends there.
         Node* index_block = last_top_block(t);
         index_block->parts.clear();
         t.file_size = index_block->offset + 9;
       }},
      {"write", [](Tree& t) { t.parts[2]->parts[1]->ctype = 0x10000; }},
      {"differs", [](Tree& t) { t.parts[1]->parts[0]->data = "ABC"; }},
  };
  struct Door {
    const char* name;
    std::function<void(const Bytes&)> call;
    const char* texts[4];  // model, install, write, differs
  };
  const Door doors[] = {
      {"load_proven",
       [](const Bytes& i) {
         Tree t;
         Bytes p;
         ptxtree::load_proven(t, i, p);
       },
       {"Crash index_model: index: body shorter than its count",
        "Crash struct.error: no last top-level block with a part to hold the index",
        "Crash serialize: a block at original offset 0x38 does not fit its header (size, block "
        "or content type)",
        "Refuse IN does not round-trip through the index model"}},
      {"load_proven_for",
       [](const Bytes& i) {
         Tree t;
         Bytes p;
         ptxtree::load_proven_for(i, t, p, "addfades");
       },
       {"Refuse addfades: index: body shorter than its count",
        "Refuse addfades: no last top-level block with a part to hold the index",
        "Refuse addfades: a block at original offset 0x38 does not fit its header (size, block "
        "or content type)",
        "Refuse addfades: IN does not round-trip through the index model"}},
      {"load_proven_session_for",
       [](const Bytes& i) {
         Tree t;
         ptxtree::load_proven_session_for(i, t, "addfades");
       },
       {"Refuse addfades: index: body shorter than its count",
        "Refuse addfades: no last top-level block with a part to hold the index",
        "Refuse addfades: a block at original offset 0x38 does not fit its header (size, block "
        "or content type)",
        "Refuse addfades: the session does not round-trip through the index model"}},
      {"load_proven_keyed",
       [](const Bytes& i) {
         Tree t;
         ptxtree::load_proven_keyed(i, t);
       },
       {"Crash KeyError: index: body shorter than its count",
        "Crash KeyError: no last top-level block with a part to hold the index",
        "Crash KeyError: a block at original offset 0x38 does not fit its header (size, block or "
        "content type)",
        "Refuse the session does not round-trip through the index model"}},
      {"load_proven_keyed_why",
       [](const Bytes& i) {
         Tree t;
         ptxtree::load_proven_keyed_why(i, t);
       },
       {"Crash KeyError: index: body shorter than its count",
        "Crash KeyError: no last top-level block with a part to hold the index",
        "Crash KeyError: a block at original offset 0x38 does not fit its header (size, block or "
        "content type)",
        "Refuse IN does not round-trip through the index model"}},
      {"load_reindexed",
       [](const Bytes& i) {
         Tree t;
         ptxtree::load_reindexed(i, t);
       },
       {"Crash KeyError: index: body shorter than its count",
        "Crash KeyError: no last top-level block with a part to hold the index", "", ""}},
  };
  for (const Door& door : doors) {
    for (std::size_t i = 0; i < std::size(doctors); ++i) {
      SCOPED_TRACE(std::string(door.name) + " " + doctors[i].stage);
      Tree t;
      Bytes plain;
      std::string reason;
      ASSERT_TRUE(ptxtree::unscramble(in, plain, reason));
      ASSERT_TRUE(t.parse(plain, reason));
      doctors[i].change(t);
      ptxtree::hand_off(in, plain, t);
      EXPECT_EQ(crash_text([&] { door.call(in); }), door.texts[i]);
      ptxtree::free_hand_off();
    }
  }
}

TEST_F(Ptxtree, saves_and_checked_write) {
  const Small s = small_session();
  const Bytes in = scrambled(s.plain);
  auto proven = [&](Tree& t) {
    Bytes plain;
    ptxtree::load_proven_why(t, in, plain);
  };
  {
    Tree t;
    proven(t);
    EXPECT_EQ(ptxtree::save_or_raise(t), in);
    EXPECT_EQ(ptxtree::save_or_raise_logged(t), in);
    EXPECT_EQ(ptxtree::save_or_keyerror(t), in);
    EXPECT_EQ(ptxtree::save_or_refuse(t, "addfades"), in);
    // A bound block removed.
    t.parts[2]->parts.erase(t.parts[2]->parts.begin() + 1);
    const std::string gone = "the index names a block no longer in the tree (original offset 0x38)";
    EXPECT_EQ(crash_text([&] { ptxtree::save_or_raise(t); }), "Crash serialize: " + gone);
    EXPECT_EQ(crash_text([&] { ptxtree::save_or_raise_logged(t); }), "Crash serialize: " + gone);
    EXPECT_EQ(crash_text([&] { ptxtree::save_or_keyerror(t); }), "Crash KeyError: " + gone);
    EXPECT_EQ(crash_text([&] { ptxtree::save_or_refuse(t, "addfades"); }),
              "Refuse addfades: " + gone);
    EXPECT_EQ(crash_text([&] { ptxtree::write_checked(t, 5, 0, "addfades"); }),
              "Refuse addfades: " + gone);
  }
  struct Case {
    const char* name;
    std::function<void(Tree&)> edit;
    std::uint64_t added;
    const char* text;
  };
  const Case cases[] = {
      {"count", [](Tree& t) { t.parts.insert(t.parts.begin() + 2, make_block(t, 1, 0x4444, "n")); },
       0, "Refuse addfades: 5 blocks + 0 added is not 6"},
      {"block after the index", [](Tree& t) { t.parts.push_back(make_block(t, 1, 0x4444, "n")); },
       1, "Refuse addfades: the file written has no usable index"},
      {"nested too deep",
       [](Tree& t) {
         Node* inner = make_block(t, 1, 0x4444, "n");
         for (int i = 0; i < 300; ++i) {
           Node* outer = make_block(t, 1, 0x4444, "");
           outer->parts.push_back(inner);
           inner = outer;
         }
         t.parts.insert(t.parts.begin() + 2, inner);
       },
       301,
       "Refuse addfades: the file written does not read back: blocks nest deeper than 256 levels "
       "(a block at 0x92b)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Tree t;
    proven(t);
    c.edit(t);
    EXPECT_EQ(crash_text([&] { ptxtree::write_checked(t, t.block_count, c.added, "addfades"); }),
              c.text);
  }
}

// ---------------------------------------------------------------------------------------------
// The hand-off.

TEST_F(Ptxtree, hand_off_takes_exactly_the_held_bytes) {
  const Bytes in = scrambled(small_session().plain);
  Tree t;
  Bytes plain;
  ptxtree::load_proven_why(t, in, plain);
  const Bytes out = ptxtree::write_checked(t, t.block_count, 0, "step");
  EXPECT_EQ(out, in);

  // Another input leaves the cache holding OUT; two loads of OUT: the first takes the tree.
  Tree other;
  Bytes other_plain;
  std::string reason;
  Bytes different = scrambled(small_session(0x11).plain);
  ASSERT_TRUE(ptxtree::load(different, other_plain, other, reason));
  Tree first;
  ASSERT_TRUE(ptxtree::load(out, plain, first, reason));
  Node* taken = first.parts[1];
  Tree second;
  Bytes plain2;
  ASSERT_TRUE(ptxtree::load(out, plain2, second, reason));
  EXPECT_NE(second.parts[1], taken);
  EXPECT_EQ(plain, plain2);
  EXPECT_TRUE(first.same_as(second, reason)) << reason;

  // The guard hands off on a normal exit only; a step that took and failed leaves it empty.
  {
    Tree guarded;
    Bytes guarded_plain;
    ASSERT_TRUE(ptxtree::load(out, guarded_plain, guarded, reason));
    taken = guarded.parts[1];
    ptxtree::hand_off_at_exit guard(out, guarded_plain, guarded);
  }
  ASSERT_TRUE(ptxtree::load(out, plain, first, reason));
  EXPECT_EQ(first.parts[1], taken);
  ptxtree::hand_off(out, plain, first);
  EXPECT_TRUE(first.nodes.empty());
  EXPECT_TRUE(plain.empty());
  Tree failing;
  Bytes failing_plain;
  try {
    ptxtree::load_proven_for(out, failing, failing_plain, "step");
    ptxtree::hand_off_at_exit guard(out, failing_plain, failing);
    compat::refuse_unless(false, "the step fails");
  } catch (const ex::Refuse&) {
  }
  ASSERT_FALSE(failing.parts.empty());
  EXPECT_EQ(failing.parts[1], taken);
  ASSERT_TRUE(ptxtree::load(out, plain, first, reason));
  EXPECT_NE(first.parts[1], taken);
}

// ---------------------------------------------------------------------------------------------
// The switches read once per process: each case runs in a child of its own.

class Switches : public Ptxtree {
 protected:
  void SetUp() override {
    Ptxtree::SetUp();
    GTEST_FLAG_SET(death_test_style, "threadsafe");
  }
};

void set_switch(const char* name, const char* value) {
  if (value)
    ::setenv(name, value, 1);
  else
    ::unsetenv(name);
}

// The timing summary's lines for the stages and their call counts, in order, as a pattern.
std::string summary_lines(const std::vector<std::pair<std::string, int>>& stages) {
  std::string out;
  for (const auto& [stage, calls] : stages)
    out += "\\[sum\\] " + stage + " +[0-9.]+ s in " + std::to_string(calls) + " call\\(s\\)\n";
  return out;
}

TEST_F(Switches, handoff_mode) {
  // On for unset, empty and any other value, "check" included; off for exactly "0".
  for (const char* value : {static_cast<const char*>(nullptr), "", "1", "00", "check"}) {
    SCOPED_TRACE(value ? value : "unset");
    EXPECT_EXIT(
        {
          set_switch("FALTRIX_HANDOFF", value);
          const Bytes in = scrambled(small_session().plain);
          Tree t;
          Bytes plain;
          std::string reason;
          ptxtree::unscramble(in, plain, reason);
          t.parse(plain, reason);
          Node* before = t.parts[1];
          ptxtree::hand_off(in, plain, t);
          Tree back;
          ptxtree::load(in, plain, back, reason);
          std::_Exit(back.parts[1] == before ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
  }
  EXPECT_EXIT(
      {
        set_switch("FALTRIX_HANDOFF", "0");
        const Bytes in = scrambled(small_session().plain);
        Tree t;
        Bytes plain;
        ptxtree::load_proven_why(t, in, plain);
        Node* before = t.parts[1];
        ptxtree::hand_off(in, plain, t);
        // Nothing was held: the caller keeps its tree and plain bytes.
        if (t.parts.empty() || plain.empty()) std::_Exit(2);
        ::setenv("FALTRIX_HANDOFF", "1", 1);  // read once: no effect now
        ptxtree::hand_off(in, plain, t);
        Tree back;
        std::string reason;
        ptxtree::load(in, plain, back, reason);
        std::_Exit(back.parts[1] == before ? 1 : 0);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(Switches, handoff_check_mode) {
  // A take of what a checked write handed off prints nothing.
  EXPECT_EXIT(
      {
        set_switch("FALTRIX_HANDOFF", "check");
        const Bytes in = scrambled(small_session().plain);
        Tree t;
        Bytes plain;
        ptxtree::load_proven_why(t, in, plain);
        const Bytes out = ptxtree::write_checked(t, t.block_count, 0, "step");
        ::testing::internal::CaptureStdout();
        ptxtree::load_proven_why(t, out, plain);
        std::_Exit(::testing::internal::GetCapturedStdout().empty() ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
  struct Case {
    const char* name;
    int doctor;
    const char* line;
  };
  const Case cases[] = {
      {"plain bytes", 0, "HANDOFF MISMATCH \\(the plain bytes\\)\n"},
      {"own fields", 1, "HANDOFF MISMATCH \\(the tree's own fields\\)\n"},
      {"a node", 2, "HANDOFF MISMATCH \\(the node at 40\\)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EXIT(
        {
          set_switch("FALTRIX_HANDOFF", "check");
          const Bytes in = scrambled(small_session().plain);
          Tree t;
          Bytes plain;
          std::string reason;
          ptxtree::unscramble(in, plain, reason);
          t.parse(plain, reason);
          if (c.doctor == 0) plain[40] ^= 1;
          if (c.doctor == 1) t.block_count += 1;
          if (c.doctor == 2) t.parts[1]->parts[0]->data = "ABC";
          ptxtree::hand_off(in, plain, t);
          ::testing::internal::CaptureStdout();
          Tree back;
          Bytes back_plain;
          bool loaded = ptxtree::load(in, back_plain, back, reason);
          std::string printed = ::testing::internal::GetCapturedStdout();
          // The load goes on with a fresh parse of IN.
          Tree fresh;
          Bytes fresh_plain;
          ptxtree::unscramble(in, fresh_plain, reason);
          fresh.parse(fresh_plain, reason);
          bool same = loaded && back_plain == fresh_plain && back.same_as(fresh, reason);
          std::fputs(printed.c_str(), stderr);
          std::_Exit(same ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), std::string("^") + c.line + "$");
  }
}

TEST_F(Switches, scramble_one_byte_loop) {
  // The one-byte loop gives the same bytes; every length past the header, both types.
  for (const char* value : {"1", "0"}) {
    SCOPED_TRACE(value);
    EXPECT_EXIT(
        {
          set_switch("FALTRIX_SCRAMBLE1", value);
          std::string reason;
          for (int type : {1, 5}) {
            for (std::size_t extra : {0, 1, 3, 4, 5, 8, 11, 4077, 4100, 9000}) {
              Bytes in = header(false, type, 0x3c) + Bytes(extra, '\x5a');
              Bytes out;
              ptxtree::scramble(in, out, reason);
              Bytes expect = in;
              unsigned delta = 0;
              for (unsigned d = 0; d < 256; ++d)
                if (type == 1 ? ((d * 53) & 0xff) == 0x3c : (((256 - d) * 11) & 0xff) == 0x3c)
                  delta = d;
              for (std::size_t p = 20; p < in.size(); ++p)
                expect[p] = static_cast<char>(
                    expect[p] ^ (type == 1 ? (p % 256) * delta : ((p / 4096) % 256) * delta));
              if (out != expect) std::_Exit(1);
            }
          }
          std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "");
  }
}

// The stages of a proving load, a checked write, a proof of other bytes and a proof that takes
// the tree handed on. With the shortcuts, the taken tree's coverage (checked when it was handed
// on) is not walked again, a proof after a coverage check takes the blocks' new offsets from
// their read offsets, and the checked write places its blocks as it writes them, so no
// placing walk is left; with FALTRIX_PLAIN=1 every proof walks and places as before.
TEST_F(Switches, stage_labels) {
  for (const bool plain_path : {false, true}) {
    SCOPED_TRACE(plain_path);
    std::vector<std::pair<std::string, int>> stages = {
        {"ptxtree::scramble", 6},        {"handoff \\(none held\\)", 2},
        {"ptxtree::unscramble", 3},      {"Tree::parse", 3},
        {"Tree::coverage", plain_path ? 4 : 3}, {"index_model", 3},
        {"index_install", 3},            {"Tree::serialize", 4}};
    if (plain_path) stages.push_back({"Tree::place", 4});
    stages.push_back({"handoff \\(other bytes\\)", 1});
    stages.push_back({"handoff \\(taken\\)", 1});
    EXPECT_EXIT(
        {
          set_switch("FALTRIX_TIMING", "1");
          if (plain_path) set_switch("FALTRIX_PLAIN", "1");
          const Bytes in = scrambled(small_session().plain);
          Tree t;
          Bytes plain;
          ptxtree::load_proven_why(t, in, plain);
          const Bytes out = ptxtree::write_checked(t, t.block_count, 0, "step");
          const Bytes other = scrambled(small_session(0x12).plain);
          Tree t2;
          ptxtree::load_proven_why(t2, other, plain);
          ptxtree::load_proven_why(t, out, plain);
          sysutil::timing_summary();
          std::_Exit(0);
        },
        ::testing::ExitedWithCode(0),
        "^" + summary_lines(stages) + "$");
  }
}

// A covered tree written through its plain bytes gives the bytes its nodes give, on every real
// session, and is left as the tree written node by node is left.
TEST_F(Switches, covered_writes_through_the_plain_bytes_match_the_plain_path) {
  std::vector<fs::path> files = real_sessions();
  if (files.empty()) GTEST_SKIP() << "no fixtures";
  std::string reason;
  for (const fs::path& file : files) {
    SCOPED_TRACE(file.string());
    Bytes plain;
    ASSERT_TRUE(ptxtree::unscramble(testing::read_file(file), plain, reason)) << reason;
    Tree through_plain, node_by_node;
    for (Tree* t : {&through_plain, &node_by_node}) {
      ASSERT_TRUE(t->parse(plain, reason)) << reason;
      std::uint64_t end = 0;
      ASSERT_TRUE(t->coverage(end, reason)) << reason;
    }
    if (!through_plain.has_index) continue;
    for (Tree* t : {&through_plain, &node_by_node}) {
      IndexModel model;
      ASSERT_TRUE(index_model(*t, model, reason)) << reason;
      ASSERT_TRUE(index_install(*t, model, reason)) << reason;
    }
    Bytes a, b;
    ASSERT_TRUE(through_plain.serialize_covered(plain, a, reason)) << reason;
    set_switch("FALTRIX_PLAIN", "1");  // the plain path writes every node, plain bytes or not
    const bool written = node_by_node.serialize_covered(plain, b, reason);
    set_switch("FALTRIX_PLAIN", nullptr);
    ASSERT_TRUE(written) << reason;
    EXPECT_TRUE(a == b);
    EXPECT_TRUE(a == plain);
    EXPECT_TRUE(through_plain.same_as(node_by_node, reason)) << reason;
  }
}

// A step whose read-back check refuses hands nothing off: the next load of the same bytes
// parses them afresh (three loads, none of them a take). No placing walk is made: the proof
// follows its coverage check, so the blocks stand at their read offsets, and the write places
// them as it writes them.
TEST_F(Switches, failed_check_hands_nothing_off) {
  EXPECT_EXIT(
      {
        set_switch("FALTRIX_TIMING", "1");
        const Bytes in = scrambled(small_session().plain);
        try {
          ptxtree::edit_step(
              in, "addmarkers", [](Tree&) -> std::uint64_t { return 0; },
              [](const Tree&) {
                compat::refuse_unless(false, "addmarkers: marker 1 reads back wrong");
              });
        } catch (const ex::Refuse& e) {
          std::fprintf(stderr, "%s\n", e.message.c_str());
        }
        Tree t;
        Bytes plain;
        std::string reason;
        ptxtree::load(in, plain, t, reason);
        sysutil::timing_summary();
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(0),
      "^addmarkers: marker 1 reads back wrong\n" +
          summary_lines({{"ptxtree::scramble", 3},
                         {"handoff \\(none held\\)", 3},
                         {"ptxtree::unscramble", 3},
                         {"Tree::parse", 3},
                         {"Tree::coverage", 2},
                         {"index_model", 1},
                         {"index_install", 1},
                         {"Tree::serialize", 2}}) +
          "$");
}

// ---------------------------------------------------------------------------------------------
// Bad input never crashes: the proving load answers with ex::Refuse or ex::Crash only.

TEST_F(Ptxtree, hostile_inputs) {
  const Small s = small_session();
  std::vector<Bytes> inputs;
  for (std::size_t n = 0; n <= s.plain.size(); ++n) inputs.push_back(s.plain.substr(0, n));
  Bytes huge_size = s.plain;
  huge_size.replace(kContentAt + 3, 4, le(0xffffffff, 4));
  inputs.push_back(huge_size);
  Bytes far_pointer = s.plain;
  far_pointer.replace(27, 4, le(0x7fffffff, 4));
  inputs.push_back(far_pointer);
  Entry nothing;
  nothing.records = {{0xffffffff}, {12345678}};
  inputs.push_back(session(blk(1, 0x10, "x"), index_body({nothing})));
  std::mt19937 rng(11);
  for (int i = 0; i < 300; ++i) {
    Bytes b = i % 2 ? s.plain : header(false, 1, 0);
    std::size_t extra = rng() % 200;
    for (std::size_t k = 0; k < extra; ++k) b += static_cast<char>(rng() % 4 ? rng() : 0x5a);
    for (int k = 0; k < 4 && b.size() > 20; ++k)
      b[20 + rng() % (b.size() - 20)] = static_cast<char>(rng());
    inputs.push_back(b);
  }
  int proven = 0;
  for (const Bytes& plain : inputs) {
    Bytes in = plain.size() >= 20 ? scrambled(plain) : plain;
    try {
      Tree t;
      Bytes p;
      ptxtree::load_proven_why(t, in, p);
      ++proven;
      ptxtree::write_checked(t, t.block_count, 0, "fuzz");
    } catch (const ex::Refuse&) {
    } catch (const ex::Crash&) {
    }
    ptxtree::free_hand_off();
  }
  EXPECT_GT(proven, 0);
}

// An index listing 200000 offsets, each one byte into a leaf: the repeated scan refuses every
// leaf in one pass, finds nothing, and gives up with the plain parse, in time linear in size.
TEST_F(Ptxtree, hostile_index_scale) {
  constexpr std::uint32_t kLeaves = 200000;
  Bytes content;
  content.reserve(13 * kLeaves);
  Entry e;
  e.steps = {{0x10, 0xffffffff}};
  for (std::uint32_t i = 0; i < kLeaves; ++i) {
    if (i % 16000 == 0) e.records.emplace_back();
    e.records.back().push_back(kContentAt + 13 * i + 1);
    content += blk(1, 0x2000, "abcd");
  }
  Tree t;
  std::string reason;
  ASSERT_TRUE(t.parse(session(content, index_body({e})), reason));
  EXPECT_FALSE(t.has_index);
  EXPECT_EQ(t.index_problem, "200000 listed offset(s) are not the start of a block, first 0x20");
  EXPECT_TRUE(t.skip.empty());
  EXPECT_EQ(t.block_count, kLeaves + 2);
}

// ---------------------------------------------------------------------------------------------
// The real sessions.

TEST_F(Ptxtree, real_sessions_round_trip) {
  std::vector<fs::path> files = real_sessions();
  if (files.empty()) GTEST_SKIP() << "no fixtures";
  EXPECT_GE(files.size(), 6u);
  for (const fs::path& file : files) {
    SCOPED_TRACE(file.string());
    const Bytes in = testing::read_file(file);
    Tree t;
    Bytes plain;
    ptxtree::load_proven_why(t, in, plain);
    std::string reason;
    // Plain: a fresh parse writes back its plain bytes; scrambled: the checked write gives IN.
    Tree fresh;
    ASSERT_TRUE(fresh.parse(plain, reason));
    Bytes plain_out;
    ASSERT_TRUE(fresh.serialize(plain_out, reason)) << reason;
    EXPECT_TRUE(plain_out == plain);
    Bytes scrambled_out;
    ASSERT_TRUE(ptxtree::scramble(plain_out, scrambled_out, reason));
    EXPECT_TRUE(scrambled_out == in);
    const Bytes out = ptxtree::write_checked(t, t.block_count, 0, "round trip");
    EXPECT_TRUE(out == in);
    EXPECT_TRUE(testing::read_file(file) == in);
  }
}

TEST_F(Ptxtree, real_session_facts) {
  if (testing::fixtures_dir().empty()) GTEST_SKIP() << "no fixtures";
  struct Fact {
    const char* file;
    int xor_value;
    std::uint64_t blocks;
    std::uint32_t pointer;
  };
  const Fact facts[] = {{"ptx/RegionTest.ptx", 0x3c, 845, 0x87f2},
                        {"ptx/TestPTX.ptx", 0xff, 964, 0xc56b}};
  for (const Fact& f : facts) {
    SCOPED_TRACE(f.file);
    const Bytes in = testing::read_file(testing::fixture(f.file));
    Tree t;
    Bytes plain;
    ptxtree::load_proven_why(t, in, plain);
    EXPECT_EQ(in[17], 0);
    EXPECT_EQ(in[18], 5);
    EXPECT_EQ(static_cast<unsigned char>(in[19]), f.xor_value);
    EXPECT_TRUE(in.substr(20, 4076) == plain.substr(20, 4076));
    EXPECT_NE(in.substr(4096), plain.substr(4096));
    EXPECT_EQ(t.block_count, f.blocks);
    EXPECT_EQ(top_blocks(t), 126u);
    EXPECT_EQ(t.max_depth, 8u);
    EXPECT_TRUE(t.has_pointer);
    EXPECT_EQ(t.parts[0]->offset, 20);
    EXPECT_EQ(t.parts[0]->ctype, -1);
    EXPECT_EQ(t.pointer, f.pointer);
    EXPECT_EQ(last_top_block(t)->offset, static_cast<std::int32_t>(f.pointer));
    EXPECT_EQ(last_top_block(t)->ctype, kIndexContentId);
    EXPECT_TRUE(t.has_index);
    EXPECT_EQ(t.index_entries, 148u);
    EXPECT_EQ(t.rejected.size(), 2u);
    EXPECT_TRUE(t.skipped.empty());
  }
}

// Inserts a block at the top level before the index block and one as the first part of a deep
// block, writes through the checked write and checks, from the original offsets alone, where
// every block, size, the pointer and every index offset must stand in OUT.
void edit_and_check(const Bytes& in) {
  struct Before {
    std::int32_t offset, btype, ctype;
    std::uint32_t size;
  };
  std::vector<Before> blocks;
  std::vector<std::int32_t> bound;
  std::uint32_t pos_a = 0, pos_b = 0, len_a = 0, len_b = 0;
  std::set<std::int32_t> encloses_b;
  std::uint32_t old_pointer = 0;

  auto moved = [&](std::int64_t o) {
    return o + (o >= pos_b ? len_b : 0) + (o >= pos_a ? len_a : 0);
  };
  auto edit = [&](Tree& t) -> std::uint64_t {
    std::vector<BlockPath> list;
    t.block_list(list);
    old_pointer = t.pointer;
    for (const BlockPath& p : list)
      blocks.push_back({p.block->offset, p.block->btype, p.block->ctype, p.block->size});
    for (const IndexBinding& b : t.index) bound.push_back(b.block->offset);
    // The deepest block that is scanned (no leaf), holds parts, and whose outermost block
    // holds no refused candidate (a longer range could let one fit).
    const BlockPath* target = nullptr;
    for (const BlockPath& p : list) {
      if (p.depth < 2 || p.block->parts.empty()) continue;
      std::int32_t c = p.block->ctype;
      if (c == 0x1038 || c == 0x103a || c == 0x2000) continue;
      const Node* top = p.path.front();
      bool clean = std::none_of(t.rejected.begin(), t.rejected.end(), [&](const Rejection& r) {
        return r.offset >= std::uint32_t(top->offset) && r.offset < top->offset + 7 + top->size;
      });
      if (clean && (target == nullptr || p.depth > target->depth)) target = &p;
    }
    if (target == nullptr) {
      ADD_FAILURE() << "no deep block to edit";
      return 0;
    }
    Node* b = make_block(t, 1, 0x4242, "korrin-b");
    Node* a = make_block(t, 1, 0x4141, "korrin-a1");
    len_b = static_cast<std::uint32_t>(ptxtree::block_length(*b));
    len_a = static_cast<std::uint32_t>(ptxtree::block_length(*a));
    pos_b = static_cast<std::uint32_t>(target->block->offset + 9);
    for (const Node* n : target->path) encloses_b.insert(n->offset);
    encloses_b.insert(target->block->offset);
    target->block->parts.insert(target->block->parts.begin(), b);
    Node* index_block = last_top_block(t);
    pos_a = static_cast<std::uint32_t>(index_block->offset);
    t.parts.insert(std::find(t.parts.begin(), t.parts.end(), index_block), a);
    return 2;
  };
  auto check = [&](const Tree& back) {
    EXPECT_EQ(back.pointer, moved(old_pointer));
    auto map = ptxtree::offset_map(back.parts);
    for (const Before& o : blocks) {
      auto it = map.find(static_cast<std::uint32_t>(moved(o.offset)));
      ASSERT_NE(it, map.end()) << o.offset;
      EXPECT_EQ(it->second->btype, o.btype);
      EXPECT_EQ(it->second->ctype, o.ctype);
      EXPECT_EQ(it->second->size, o.size + (encloses_b.count(o.offset) ? len_b : 0)) << o.offset;
    }
    EXPECT_EQ(map.at(pos_b)->ctype, 0x4242);
    EXPECT_EQ(map.at(pos_a + len_b)->ctype, 0x4141);
    ASSERT_TRUE(back.has_index);
    ASSERT_EQ(back.index.size(), bound.size());
    for (std::size_t i = 0; i < bound.size(); ++i)
      EXPECT_EQ(back.index[i].block->offset, moved(bound[i])) << i;
  };
  const Bytes out = ptxtree::edit_step(in, "edit", edit, check);
  EXPECT_EQ(out.size(), in.size() + len_a + len_b);
  // OUT proves as any input does, taken from the hand-off or parsed afresh.
  Tree taken, fresh;
  Bytes plain;
  ptxtree::load_proven_why(taken, out, plain);
  ptxtree::load_proven_why(fresh, out, plain);
}

TEST_F(Ptxtree, real_sessions_edit) {
  std::vector<fs::path> files = real_sessions();
  if (files.empty()) GTEST_SKIP() << "no fixtures";
  for (const fs::path& file : files) {
    SCOPED_TRACE(file.string());
    edit_and_check(testing::read_file(file));
    ptxtree::free_hand_off();
  }
  // Removing a block the index names fails the write with the block's original offset.
  const Bytes in = testing::read_file(files.front());
  Tree t;
  Bytes plain;
  ptxtree::load_proven_why(t, in, plain);
  std::vector<BlockPath> list;
  t.block_list(list);
  Node* victim = t.index.back().block;
  for (const BlockPath& p : list) {
    if (p.block != victim) continue;
    Parts& owner = p.path.empty() ? t.parts : p.path.back()->parts;
    owner.erase(std::find(owner.begin(), owner.end(), victim));
  }
  EXPECT_EQ(crash_text([&] { ptxtree::write_checked(t, t.block_count, 0, "remove"); }),
            format("Refuse remove: the index names a block no longer in the tree (original "
                   "offset 0x%lx)",
                   victim->offset));
}

}  // namespace
}  // namespace korrin
