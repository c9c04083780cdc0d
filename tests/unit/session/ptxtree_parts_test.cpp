// A tree's part lists as views into the pool its parse fills: they read as the vectors they
// stand for, a change or a copy gives them a vector of their own at the same positions, and
// they never outlive the pool they point into.
#include <algorithm>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/ptx_compat.h"
#include "session/ptx_ptxtree.h"
#include "support/support.h"

namespace korrin {
namespace {

namespace fs = std::filesystem;

fs::path fixture_session() {
  const fs::path file = testing::fixtures_dir() / "ptx" / "TestPTX.ptx";
  return fs::exists(file) ? file : fs::path();
}

// A fixture session parsed, with every block of it in pre-order.
struct Parsed {
  Bytes plain;
  Tree tree;
  std::vector<Node*> blocks;
  explicit Parsed(const fs::path& file) {
    std::string reason;
    EXPECT_TRUE(ptxtree::unscramble(testing::read_file(file), plain, reason)) << reason;
    EXPECT_TRUE(tree.parse(plain, reason)) << reason;
    visit_parts(tree.parts, [&](Node& node, std::size_t) {
      if (node.is_block()) blocks.push_back(&node);
      return true;
    });
  }
  // The first block with at least n parts.
  Node* block_with(std::size_t n) const {
    for (Node* b : blocks)
      if (b->parts.size() >= n) return b;
    return nullptr;
  }
  Bytes written() {
    Bytes out;
    std::string reason;
    EXPECT_TRUE(tree.serialize(out, reason)) << reason;
    return out;
  }
};

std::vector<Node*> as_vector(const PartList& list) { return {list.begin(), list.end()}; }

TEST(ptxtree_parts, a_parsed_list_is_a_view_that_reads_as_its_vector) {
  const fs::path file = fixture_session();
  if (file.empty()) GTEST_SKIP() << "no fixtures";
  Parsed p(file);
  ASSERT_GT(p.blocks.size(), 10u);
  EXPECT_TRUE(p.tree.parts.is_view());
  // Every list is a view but the offset index's, which the parse itself rewrites.
  for (const Node* b : p.blocks)
    if (b->ctype != kIndexContentId) {
      EXPECT_TRUE(b->parts.is_view()) << "block at " << b->offset;
    }

  Node* block = p.block_with(3);
  ASSERT_NE(block, nullptr);
  const PartList& list = block->parts;
  const std::vector<Node*> vec = as_vector(list);
  EXPECT_EQ(list.size(), vec.size());
  EXPECT_FALSE(list.empty());
  EXPECT_EQ(list.front(), vec.front());
  EXPECT_EQ(list.back(), vec.back());
  EXPECT_EQ(list[1], vec[1]);
  EXPECT_EQ(list.at(2), vec.at(2));
  EXPECT_THROW((void)list.at(vec.size()), std::out_of_range);
  EXPECT_TRUE(std::equal(list.rbegin(), list.rend(), vec.rbegin(), vec.rend()));
  EXPECT_TRUE(list == vec);
  EXPECT_EQ(compat::list_back(list), vec.back());
  // A walk of a non-const list leaves it a view.
  std::size_t seen = 0;
  for (Node* part : block->parts) seen += part != nullptr;
  EXPECT_EQ(seen, vec.size());
  EXPECT_TRUE(block->parts.is_view());
  // Used as a vector it gets its own, with the same pointers.
  const std::vector<Node*>& as_vec = block->parts;
  EXPECT_EQ(as_vec, vec);
  EXPECT_FALSE(block->parts.is_view());
  EXPECT_EQ(p.written(), p.plain);
}

// Every change a step makes on a list gives what the same change on the vector gives, with an
// iterator into the view naming the same place.
TEST(ptxtree_parts, a_change_gives_one_list_its_own_vector) {
  const fs::path file = fixture_session();
  if (file.empty()) GTEST_SKIP() << "no fixtures";
  Node extra;
  Node* const x = &extra;
  struct Case {
    const char* what;
    std::function<void(PartList&)> on_list;
    std::function<void(std::vector<Node*>&)> on_vector;
  };
  const std::vector<Case> cases = {
      {"insert at the start", [&](PartList& l) { l.insert(l.begin(), x); },
       [&](std::vector<Node*>& v) { v.insert(v.begin(), x); }},
      {"insert in the middle", [&](PartList& l) { l.insert(l.begin() + 2, x); },
       [&](std::vector<Node*>& v) { v.insert(v.begin() + 2, x); }},
      {"insert at the end", [&](PartList& l) { l.insert(l.end(), x); },
       [&](std::vector<Node*>& v) { v.insert(v.end(), x); }},
      {"insert copies", [&](PartList& l) { l.insert(l.begin() + 1, 2, x); },
       [&](std::vector<Node*>& v) { v.insert(v.begin() + 1, 2, x); }},
      {"insert its own range", [&](PartList& l) { l.insert(l.begin() + 1, l.begin(), l.end()); },
       [&](std::vector<Node*>& v) {
         const std::vector<Node*> copy = v;
         v.insert(v.begin() + 1, copy.begin(), copy.end());
       }},
      {"erase one", [&](PartList& l) { l.erase(l.begin() + 1); },
       [&](std::vector<Node*>& v) { v.erase(v.begin() + 1); }},
      {"erase a range", [&](PartList& l) { l.erase(l.begin() + 1, l.end()); },
       [&](std::vector<Node*>& v) { v.erase(v.begin() + 1, v.end()); }},
      {"push and pop", [&](PartList& l) { l.push_back(x); l.push_back(x); l.pop_back(); },
       [&](std::vector<Node*>& v) { v.push_back(x); }},
      {"assign its own tail", [&](PartList& l) { l.assign(l.begin() + 1, l.end()); },
       [&](std::vector<Node*>& v) { v.erase(v.begin()); }},
      {"assign a count", [&](PartList& l) { l.assign(2, x); },
       [&](std::vector<Node*>& v) { v.assign(2, x); }},
      {"clear", [&](PartList& l) { l.clear(); }, [&](std::vector<Node*>& v) { v.clear(); }},
      {"set one", [&](PartList& l) { l.mut()[1] = x; }, [&](std::vector<Node*>& v) { v[1] = x; }},
      {"replaced by a vector", [&](PartList& l) { l = std::vector<Node*>{x}; },
       [&](std::vector<Node*>& v) { v = {x}; }},
  };
  for (const Case& c : cases) {
    Parsed p(file);
    Node* block = p.block_with(3);
    ASSERT_NE(block, nullptr);
    std::vector<Node*> expected = as_vector(block->parts);
    c.on_vector(expected);
    c.on_list(block->parts);
    EXPECT_EQ(as_vector(block->parts), expected) << c.what;
    if (std::string(c.what) != "clear") {
      EXPECT_FALSE(block->parts.is_view()) << c.what;
    }
    // The other lists, and the pool under them, are untouched.
    std::size_t views = 0;
    std::size_t others = 0;
    for (const Node* b : p.blocks)
      if (b != block && b->ctype != kIndexContentId) {
        ++others;
        views += b->parts.is_view();
      }
    EXPECT_EQ(views, others) << c.what;
  }
  // A part removed and put back writes the same file.
  Parsed p(file);
  Node* block = p.block_with(3);
  Node* const second = block->parts[1];
  block->parts.erase(block->parts.begin() + 1);
  block->parts.insert(block->parts.begin() + 1, second);
  EXPECT_EQ(p.written(), p.plain);
}

TEST(ptxtree_parts, lists_outlive_nothing_they_point_into) {
  const fs::path file = fixture_session();
  if (file.empty()) GTEST_SKIP() << "no fixtures";
  std::vector<PartList> copies;
  std::vector<std::vector<Node*>> expected;
  Tree moved;
  Bytes plain;
  {
    Parsed p(file);
    plain = p.plain;
    for (std::size_t i = 0; i < p.blocks.size(); i += 5) {
      copies.push_back(p.blocks[i]->parts);  // a copy
      expected.push_back(as_vector(p.blocks[i]->parts));
      PartList taken(std::move(p.blocks[i]->parts));  // a move leaves the pool behind too
      EXPECT_TRUE(taken.empty() || !taken.is_view());
      EXPECT_EQ(as_vector(taken), expected.back());
      p.blocks[i]->parts = std::move(taken);
    }
    // A tree swapped away keeps its views: they point into the pool it takes along (a parse
    // into a tree that held another, which replaces its pool, is ptxtree_runs' case).
    moved.swap(p.tree);
  }
  // The copies hold their own vectors (an empty list points nowhere).
  for (std::size_t i = 0; i < copies.size(); ++i) {
    EXPECT_TRUE(copies[i].empty() || !copies[i].is_view());
    EXPECT_EQ(as_vector(copies[i]), expected[i]);
  }
  Bytes written;
  std::string reason;
  ASSERT_TRUE(moved.serialize(written, reason)) << reason;
  EXPECT_EQ(written, plain);
}

}  // namespace
}  // namespace korrin
