// A tree's runs as views into the bytes it was parsed from: they read as the strings they stand
// for, a change or a copy gives them bytes of their own, and they never outlive their bytes.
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

// A run in view form over the bytes, as the parse makes one.
RunBytes view_of(const Bytes& bytes) {
  RunBytes run;
  run.set_view(bytes);
  return run;
}

// Every string operation the code uses on a run gives what the same call on the Bytes gives,
// with the overload a call picks on Bytes (the counted forms above all: a literal holding NULs
// read to its first NUL would compare or search other bytes).
TEST(ptxtree_runs, a_view_reads_as_the_bytes_it_stands_for) {
  const Bytes bytes("\x02\0\x02\0tail\0\x01Z", 11);
  struct Case {
    const char* what;
    std::function<std::string(const Bytes&)> on_bytes;
    std::function<std::string(const RunBytes&)> on_run;
  };
  const auto num = [](auto v) { return std::to_string(static_cast<long long>(v)); };
  // A comparison's sign: its size is the library's own.
  const auto sign = [](int v) { return std::to_string((v > 0) - (v < 0)); };
  const std::vector<Case> cases = {
      {"size", [&](const Bytes& b) { return num(b.size()); },
       [&](const RunBytes& r) { return num(r.size()); }},
      {"compare counted", [&](const Bytes& b) { return sign(b.compare(0, 4, "\x02\0\x02\0", 4)); },
       [&](const RunBytes& r) { return sign(r.compare(0, 4, "\x02\0\x02\0", 4)); }},
      {"compare to a text", [&](const Bytes& b) { return sign(b.compare(4, 4, "tail")); },
       [&](const RunBytes& r) { return sign(r.compare(4, 4, "tail")); }},
      {"compare to Bytes", [&](const Bytes& b) { return sign(b.compare(4, 2, Bytes("tb"))); },
       [&](const RunBytes& r) { return sign(r.compare(4, 2, Bytes("tb"))); }},
      {"compare with pos2", [&](const Bytes& b) { return sign(b.compare(0, 2, Bytes("xx\x02"), 2, 1)); },
       [&](const RunBytes& r) { return sign(r.compare(0, 2, Bytes("xx\x02"), 2, 1)); }},
      {"find counted", [&](const Bytes& b) { return num(b.find("\0\x01", 0, 2)); },
       [&](const RunBytes& r) { return num(r.find("\0\x01", 0, 2)); }},
      {"find a text from", [&](const Bytes& b) { return num(b.find("ai", 2)); },
       [&](const RunBytes& r) { return num(r.find("ai", 2)); }},
      {"find a char", [&](const Bytes& b) { return num(b.find('Z')); },
       [&](const RunBytes& r) { return num(r.find('Z')); }},
      {"rfind a text", [&](const Bytes& b) { return num(b.rfind("\x02\0\x02", 0)); },
       [&](const RunBytes& r) { return num(r.rfind("\x02\0\x02", 0)); }},
      {"substr", [&](const Bytes& b) { return b.substr(4, 5); },
       [&](const RunBytes& r) { return r.substr(4, 5); }},
      {"substr to the end", [&](const Bytes& b) { return b.substr(9); },
       [&](const RunBytes& r) { return r.substr(9); }},
      {"front and back", [&](const Bytes& b) { return Bytes{b.front(), b.back()}; },
       [&](const RunBytes& r) { return Bytes{r.front(), r.back()}; }},
      {"joined", [&](const Bytes& b) { return Bytes("<") + b + ">"; },
       [&](const RunBytes& r) { return Bytes("<") + r + ">"; }},
      {"equal to Bytes", [&](const Bytes& b) { return num(b == bytes); },
       [&](const RunBytes& r) { return num(r == bytes); }},
      {"equal to a text", [&](const Bytes& b) { return num(b == "\x02"); },
       [&](const RunBytes& r) { return num(r == "\x02"); }},
      {"ordered", [&](const Bytes& b) { return num(b < Bytes("\x02\x01")); },
       [&](const RunBytes& r) { return num(r < std::string_view("\x02\x01")); }},
      {"as a string", [&](const Bytes& b) { return b; },
       [&](const RunBytes& r) { return static_cast<const Bytes&>(r); }},
  };
  for (const Case& c : cases) {
    const RunBytes run = view_of(bytes);
    EXPECT_EQ(c.on_run(run), c.on_bytes(bytes)) << c.what;
    EXPECT_EQ(c.on_run(RunBytes(bytes)), c.on_bytes(bytes)) << c.what << " (own bytes)";
  }
  // Out of range as Bytes is.
  const RunBytes run = view_of(bytes);
  EXPECT_THROW((void)run.substr(12), std::out_of_range);
  EXPECT_THROW((void)run.compare(12, 1, "x"), std::out_of_range);
}

// A fixture session parsed; every run it makes is a view into the tree's own copy of the bytes.
struct Parsed {
  Bytes plain;
  Tree tree;
  std::vector<Node*> runs;
  explicit Parsed(const fs::path& file) {
    std::string reason;
    EXPECT_TRUE(ptxtree::unscramble(testing::read_file(file), plain, reason)) << reason;
    EXPECT_TRUE(tree.parse(plain, reason)) << reason;
    std::vector<Node*> stack(tree.parts.rbegin(), tree.parts.rend());
    while (!stack.empty()) {
      Node* n = stack.back();
      stack.pop_back();
      if (!n->is_block()) {
        runs.push_back(n);
        continue;
      }
      stack.insert(stack.end(), n->parts.rbegin(), n->parts.rend());
    }
  }
};

fs::path fixture_session() {
  const fs::path file = testing::fixtures_dir() / "ptx" / "TestPTX.ptx";
  return fs::exists(file) ? file : fs::path();
}

TEST(ptxtree_runs, a_change_gives_a_run_its_own_bytes_and_leaves_the_rest) {
  const fs::path file = fixture_session();
  if (file.empty()) GTEST_SKIP() << "no fixtures";
  Parsed p(file);
  ASSERT_GT(p.runs.size(), 10u);
  // Every run is a view but those the parse itself read as strings (the offset index's).
  std::vector<const Node*> index_runs;
  for (const Node* top : p.tree.parts)
    if (top->is_block() && top->ctype == kIndexContentId)
      for (const Node* part : top->parts) index_runs.push_back(part);
  std::size_t owned = 0;
  for (const Node* run : p.runs)
    if (!run->data.is_view()) {
      ++owned;
      EXPECT_NE(std::find(index_runs.begin(), index_runs.end(), run), index_runs.end())
          << "a run at " << run->offset << " was copied by the parse";
    }
  EXPECT_LE(owned, 1u);
  ASSERT_NE(p.tree.source, nullptr);
  EXPECT_EQ(*p.tree.source, p.plain);
  // The caller's bytes may go: the tree keeps its own.
  const Bytes plain = p.plain;
  p.plain.assign(p.plain.size(), '\0');

  Node* edited = nullptr;
  for (Node* run : p.runs)
    if (run->data.is_view() && run->data.size() >= 4) {
      edited = run;
      break;
    }
  ASSERT_NE(edited, nullptr);
  const Bytes before(edited->data);
  edited->data.replace(0, 2, "\xab\xcd");
  EXPECT_FALSE(edited->data.is_view());
  EXPECT_EQ(edited->data.substr(2), before.substr(2));
  EXPECT_EQ(*p.tree.source, plain) << "a change never writes into the parsed bytes";
  std::size_t views = 0;
  for (const Node* run : p.runs) views += run->data.is_view();
  EXPECT_EQ(views, p.runs.size() - owned - 1);

  // Writing the tree gives the bytes with that one change.
  Bytes written;
  std::string reason;
  ASSERT_TRUE(p.tree.serialize(written, reason)) << reason;
  Bytes expected = plain;
  expected.replace(static_cast<std::size_t>(edited->offset), 2, "\xab\xcd");
  EXPECT_EQ(written, expected);
}

TEST(ptxtree_runs, runs_outlive_nothing_they_point_into) {
  const fs::path file = fixture_session();
  if (file.empty()) GTEST_SKIP() << "no fixtures";
  std::vector<Node> copies;
  std::vector<Bytes> expected;
  Tree moved;
  {
    Parsed p(file);
    for (std::size_t i = 0; i < p.runs.size(); i += 7) {
      copies.push_back(*p.runs[i]);
      expected.emplace_back(p.runs[i]->data.view());
    }
    // A tree swapped away keeps its views: they point into the bytes it takes along.
    moved.swap(p.tree);
    // A parse into a tree that held another replaces its bytes and every run.
    Tree again;
    std::string reason;
    ASSERT_TRUE(again.parse(p.plain, reason));
    ASSERT_TRUE(again.parse(Bytes(p.plain), reason));
    Bytes written;
    ASSERT_TRUE(again.serialize(written, reason)) << reason;
    EXPECT_EQ(written, p.plain);
  }
  // The node copies hold their own bytes (the parse's tree and its bytes are gone).
  for (std::size_t i = 0; i < copies.size(); ++i) {
    EXPECT_FALSE(copies[i].data.is_view());
    EXPECT_EQ(copies[i].data.view(), expected[i]);
  }
  Bytes written;
  std::string reason;
  ASSERT_TRUE(moved.serialize(written, reason)) << reason;
  EXPECT_EQ(written.size(), static_cast<std::size_t>(moved.file_size));
}

}  // namespace
}  // namespace korrin
