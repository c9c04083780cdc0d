// The framed steps' rows of the edit frame: how each proves IN, words a failed write and tests
// OUT read back, and the order of the step's calls.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/ptx_compat.h"
#include "session/ptx_ptxtree.h"
#include "support/session_builder.h"

namespace korrin {
namespace {

using ptxtree::StepFrame;
using testing::failure_of;

// A stored session with one track, whose index is in place, so each row of the edit frame accepts
// it as IN.
Bytes session() {
  testing::SessionForm form;
  form.tracks = {{0, "Kick", 1, 0}};
  return testing::session_stored(form);
}

// The index block taken out of the tree: OUT then has neither index nor a usable pointer.
std::uint64_t drop_index(Tree& tree) {
  // This relies on the index being the last top-level part, which is why the refusals name 0x2000
  // as the last block afterwards.
  tree.parts.pop_back();
  return 0;
}

TEST(ptxtree_framed, out_read_back_as_each_row_tests_it) {
  struct Case {
    StepFrame row;
    std::function<std::uint64_t(Tree&, const Bytes&)> edit;
    const char* failure;
  };
  // The edit returns the number of blocks it added, and kAddAlts holds OUT to it: returning 1 with
  // nothing inserted is refused, returning 1 after one insertion passes. The same lost index is
  // worded differently by kSetClips, which gives the reason, and kSetElastic, which does not.
  const Case cases[] = {
      {StepFrame::kSetClips, [](Tree& t, const Bytes&) { return drop_index(t); },
       "Refuse: OUT's pointer or index does not parse (the last block is content 0x2000, not "
       "0x0002)"},
      {StepFrame::kSetElastic, [](Tree& t, const Bytes&) { return drop_index(t); },
       "Refuse: OUT does not parse"},
      {StepFrame::kAddAlts, [](Tree&, const Bytes&) { return std::uint64_t{1}; },
       "Refuse: OUT does not parse with the blocks added"},
      {StepFrame::kAddAlts,
       [](Tree& t, const Bytes&) {
         // Inserting after the first part keeps the index last, where the reading back looks for
         // it.
         t.parts.insert(t.parts.begin() + 1, t.new_block(1, 0x2038, {}));
         return std::uint64_t{1};
       },
       "no failure"},
      {StepFrame::kSetClips, [](Tree&, const Bytes&) { return std::uint64_t{0}; }, "no failure"},
  };
  const Bytes in = session();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.failure);
    ptxtree::StepCalls calls;
    // Only the edit is set here: the step has to run with the other two calls left empty.
    calls.edit = c.edit;
    EXPECT_EQ(failure_of([&] { ptxtree::framed_step(in, c.row, calls); }), c.failure);
  }
}

TEST(ptxtree_framed, proofs_of_in) {
  const Bytes in = session();
  Bytes plain;
  const Bytes unindexed =
      testing::stored_after_plain(testing::session_plain({}), [](Tree& t) { t.parts.pop_back(); });
  for (const StepFrame row : {StepFrame::kSetClips, StepFrame::kSetElastic, StepFrame::kAddAlts}) {
    // Each load gets a tree of its own, so nothing left by a refused load can satisfy the
    // has_index test below.
    Tree tree;
    EXPECT_EQ(failure_of([&] { ptxtree::load_proven_as(unindexed, row, tree, plain); }),
              "Refuse: the pointer or the offset index of IN is not usable (the last block is "
              "content 0x2000, not "
              "0x0002)");
    Tree damaged;
    // Eight bytes cannot hold the header, so loading stops before any row's own wording applies
    // and the three rows give the same text.
    EXPECT_EQ(failure_of([&] { ptxtree::load_proven_as(Bytes(8, '\0'), row, damaged, plain); }),
              "Crash: ptxtree.PtxError: shorter than the 20-byte header (8 bytes)");
    Tree proven;
    ptxtree::load_proven_as(in, row, proven, plain);
    EXPECT_TRUE(proven.has_index);
  }
}

TEST(ptxtree_framed, calls_in_order_and_out_handed_off) {
  const Bytes in = session();
  std::vector<std::string> order;
  ptxtree::StepCalls calls;
  // The edit changes nothing and reports no added blocks, so OUT must come out byte for byte as
  // IN.
  calls.edit = [&](Tree&, const Bytes& plain) {
    order.push_back("edit " + std::to_string(plain.size()));
    return std::uint64_t{0};
  };
  calls.written = [&](const Bytes& out) {
    order.push_back(out == in ? "written IN" : "written other");
  };
  // The check gets the tree read back from OUT, not the edited one, together with its plain bytes.
  calls.check = [&](Tree& back, const Bytes& plain) {
    order.push_back(back.has_index && plain.size() == in.size() ? "checked" : "checked other");
  };
  const Bytes out = ptxtree::framed_step(in, StepFrame::kSetClips, calls);
  EXPECT_EQ(out, in);
  // Comparing the whole list fixes the order and also that each call is made once.
  EXPECT_EQ(order, (std::vector<std::string>{"edit " + std::to_string(in.size()), "written IN",
                                             "checked"}));
  // A check that refuses ends the step with its message.
  calls.check = [](Tree&, const Bytes&) { compat::refuse_unless(false, "not what was written"); };
  // The earlier edit is still set and returns 0, so OUT passes the row's own test of the added
  // blocks and the failure can only come from the check.
  EXPECT_EQ(failure_of([&] { ptxtree::framed_step(in, StepFrame::kAddAlts, calls); }),
            "Refuse: not what was written");
}

}  // namespace
}  // namespace korrin
