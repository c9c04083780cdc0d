// Reading back plug-in type and settings-file blocks.
#include "plugins/ptx_plugstate_readback.h"

#include <gtest/gtest.h>

#include "runtime/ptx_compat.h"
#include "session/ptx_ptxtree.h"
#include "support/failure.h"
#include "support/support.h"

namespace korrin {
namespace {

// The prefix keeps the two exception types apart, since the reader refuses damaged data but
// crashes on a wrong tree shape. Any other exception type passes through and fails the test.
std::string failure(const std::function<void()>& f) {
  try {
    f();
  } catch (const ex::Crash& e) {
    return "Crash: " + e.message;
  } catch (const ex::Refuse& e) {
    return "Refuse: " + e.message;
  }
  return "none";
}

// A string is stored as a 32-bit little-endian length and its bytes, so "Trim" takes 8 bytes.
std::string pt(std::string_view s) { return compat::pack_u32_le(s.size()) + std::string(s); }

TEST(PlugstateReadback, TypeBlockShapes) {
  Tree tree;
  // The run is one leading byte, the name, 12 bytes of codes and more data. The trailing "rest"
  // shows that reading stops after 12; the cases below show that fewer bytes are returned as they
  // are, down to none.
  Node* raw = tree.new_raw(-1, "\x03" + pt("Trim") + "igiDmirT11RT" + "rest");
  Node* block = tree.new_block(1, 0x1017, {raw});
  plugstate::TypeBlockInfo info = plugstate::read_type_block(*block);
  EXPECT_EQ(info.first, 3);
  EXPECT_EQ(info.name, "Trim");
  EXPECT_EQ(info.codes, "igiDmirT11RT");

  // The block holds a pointer to this run, so changing the data changes what the block reads as.
  // 0xfe must come back as 254: the leading byte is unsigned.
  raw->data = "\xfe" + pt("EQ");
  info = plugstate::read_type_block(*block);
  EXPECT_EQ(info.first, 254);
  EXPECT_EQ(info.codes, "");
  raw->data = "\x03" + pt("EQ") + "abcde";
  EXPECT_EQ(plugstate::read_type_block(*block).codes, "abcde");

  // Fewer than four bytes follow the leading one, so the length itself cannot be read.
  raw->data = "\x03\x05\x00";
  EXPECT_EQ(failure([&] { plugstate::read_type_block(*block); }),
            "Refuse: a string length runs past its run");
  // The length is whole and says 4, but only one letter is left after it: of the six bytes kept,
  // the length takes four.
  raw->data = "\x03" + pt("Trim").substr(0, 6);
  EXPECT_EQ(failure([&] { plugstate::read_type_block(*block); }),
            "Refuse: a string runs past its run");
  Node* empty = tree.new_block(1, 0x1017, {});
  EXPECT_EQ(failure([&] { plugstate::read_type_block(*empty); }),
            "Crash: IndexError: list index out of range");
  // The reader uses the first child as a raw run without searching further, so a block in that
  // place has no data to give.
  Node* nested = tree.new_block(1, 0x1017, {block});
  EXPECT_EQ(failure([&] { plugstate::read_type_block(*nested); }),
            "Crash: AttributeError: 'Block' object has no attribute 'data'");
}

TEST(PlugstateReadback, SettingsFileBlocks) {
  Tree tree;
  Node* first = tree.new_block(1, 0x1000, {tree.new_raw(-1, pt("C:") + pt("one.tfx"))});
  Node* second = tree.new_block(1, 0x1000, {tree.new_raw(-1, pt("C:") + pt("two.tfx"))});
  Node* other = tree.new_block(1, 0x1001, {tree.new_raw(-1, pt("x") + pt("no.tfx"))});
  // The order of the children matters: the raw run and the block with another id are passed over,
  // the first 0x1000 block wins over the second, and the second string in it is the answer.
  Node* file = tree.new_block(1, 0x2064, {tree.new_raw(-1, "head"), other, first, second});
  EXPECT_EQ(plugstate::read_block_text(*file), "one.tfx");

  Node* none = tree.new_block(1, 0x2064, {tree.new_raw(-1, "head"), other});
  EXPECT_EQ(failure([&] { plugstate::read_block_text(*none); }),
            "Crash: IndexError: list index out of range");
  Node* bare = tree.new_block(1, 0x2064, {tree.new_block(1, 0x1000, {})});
  EXPECT_EQ(failure([&] { plugstate::read_block_text(*bare); }),
            "Crash: IndexError: list index out of range");
  // The right id is found here, but its first child is a block instead of a run, which fails
  // differently from the childless block above.
  Node* deep = tree.new_block(1, 0x2064, {tree.new_block(1, 0x1000, {first})});
  EXPECT_EQ(failure([&] { plugstate::read_block_text(*deep); }),
            "Crash: AttributeError: 'Block' object has no attribute 'data'");
}

// The public-domain session, read only: its 7-band EQ type and its first settings file.
TEST(PlugstateReadback, FoolMe) {
  if (testing::fixtures_dir().empty()) GTEST_SKIP() << "no fixtures";
  const Bytes stored = testing::read_file(
      testing::fixture("ptx/modern/FoolMe/Fool Me - Public Domain Release.ptx"));
  Tree tree;
  Bytes plain;
  ptxtree::load_proven(tree, stored, plain);
  const auto [types, files] = tree.plugin_lists();
  bool eq_found = false;
  for (Node* t : ptxtree::children_with_id(*types, 0x1017)) {
    const plugstate::TypeBlockInfo info = plugstate::read_type_block(*t);
    if (info.codes != "igiD3e74rme7") continue;
    eq_found = true;
    EXPECT_EQ(info.first, 3);
  }
  // Without this check a session lacking the type would pass, because the loop would then compare
  // nothing.
  EXPECT_TRUE(eq_found);
  const std::vector<Node*> settings = ptxtree::children_with_id(*files, 0x2064);
  ASSERT_FALSE(settings.empty());
  EXPECT_EQ(plugstate::read_block_text(*settings.front()), "Digi47e37emrFact.tfx");
}

}  // namespace
}  // namespace korrin
