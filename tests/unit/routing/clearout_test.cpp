// The main output removal: one and two path references, the forms refused, the names read
// back, and IN given back for no name.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "routing/ptx_clearout.h"
#include "runtime/ptx_compat.h"
#include "session/ptx_ptxtree.h"
#include "session/ptx_sessread.h"
#include "support/failure.h"
#include "support/track_chain.h"
#include "tracks/ptx_addaux.h"
#include "tracks/ptx_addtracks.h"

namespace korrin {
namespace {

// Starts from a session with two audio tracks and an aux, reshapes single nodes of its tree where
// a test needs another form, and runs the removal on the resulting bytes. The output is loaded
// again and its parts are compared by count, type and size, since taking a block out lets the raw
// runs beside it join. Refusals are compared by their full text.
Bytes two_tracks() {
  std::vector<addtracks::NewTrackReport> reports;
  const Bytes tracks = addtracks::add_tracks(testing::shipped_empty(), {{"Gtr", 1}, {"Keys", 2}}, reports);
  addaux::AuxTrackReport report;
  return addaux::add_aux(tracks, "Verb", 2, report);
}

// The node returned belongs to the tree passed in, so it is usable only while that tree lives.
Node* head_of(Tree& tree, const std::string& name) {
  return ptxtree::first_child_with_id(*sessread::find_track_for_clearout(tree, name), 0x261b);
}

// The 0x4856 of the track given two path references (its one reference twice).
Bytes with_form_b(const Bytes& in, const std::string& name) {
  // Turns the five parts into nine: each of the two blocks is followed by a new raw run and a
  // clone of itself. Cloning keeps one node from standing twice in the tree, and the new list is
  // complete before it replaces the one it reads from.
  return testing::edited(in, [&](Tree& tree) {
    Node* side = ptxtree::first_child_with_id(*head_of(tree, name), 0x4856);
    Parts& s = side->parts;
    Parts b{s[0], s[1], tree.new_raw(-1, Bytes("\x02\0\x02\0\0\0\0\0\x01\0\0\0", 12)),
            tree.clone_block(*s[1]), s[2], s[3], tree.new_raw(-1, Bytes("\0\0\0\0\x01\0\0\0", 8)),
            tree.clone_block(*s[3]), s[4]};
    s = b;
  });
}

TEST(clearout, one_and_two_path_references) {
  const Bytes in = with_form_b(two_tracks(), "Keys");
  // The old entry must be gone afterwards: three names give three notes, not four.
  std::vector<std::string> notes{"old"};
  const Bytes out = clearout::clear_out(in, {"Gtr", "Keys", "Verb"}, notes);
  ASSERT_EQ(notes.size(), 3u);
  EXPECT_EQ(notes[2],
            "track 'Verb': no main output (its 0x260e gone from the main output's 0x260d; the "
            "first 0x260e and the first 0x485e gone from 0x4856)");
  Tree tree;
  Bytes plain;
  EXPECT_EQ(testing::failure_of([&] { ptxtree::load_proven(tree, out, plain); }), "no failure");
  for (const char* name : {"Gtr", "Keys", "Verb"}) {
    SCOPED_TRACE(name);
    Node* head = head_of(tree, name);
    const Node* main = ptxtree::first_child_with_id(*head, 0x260d);
    EXPECT_TRUE(ptxtree::children_with_id(*main, 0x260e).empty());
    EXPECT_EQ(main->parts.at(1)->data, Bytes("\0\0\x01", 3));
    const Parts& side = ptxtree::first_child_with_id(*head, 0x4856)->parts;
    if (std::string(name) == "Keys") {
      // Without the first block of each type, the runs around it join: 28 + 12 = 40 bytes, then 25
      // + 8 = 33, and the last byte stays alone.
      ASSERT_EQ(side.size(), 5u);
      EXPECT_EQ(side[0]->data.size(), 40u);
      EXPECT_EQ(side[1]->ctype, 0x260e);
      EXPECT_EQ(side[2]->data.size(), 33u);
      EXPECT_EQ(side[3]->ctype, 0x485e);
      EXPECT_EQ(side[4]->data, "\x01");
    } else {
      // With a single reference no block is left, so all three runs join: 28 + 25 + 1 = 54 bytes.
      ASSERT_EQ(side.size(), 1u);
      EXPECT_EQ(side[0]->data.size(), 54u);
      EXPECT_EQ(side[0]->data.substr(28, 4), Bytes(4, '\0'));
      EXPECT_EQ(side[0]->data.substr(49), Bytes("\0\0\0\0\x01", 5));
    }
  }
}

TEST(clearout, no_name_gives_in_back_and_the_forms_refused) {
  const Bytes in = two_tracks();
  std::vector<std::string> notes{"old"};
  EXPECT_EQ(clearout::clear_out(in, {}, notes), in);
  EXPECT_TRUE(notes.empty());

  // Gives the track a second 0x260e but no second 0x485e, which matches neither form.
  const Bytes seven = testing::edited(in, [](Tree& tree) {
    Node* side = ptxtree::first_child_with_id(*head_of(tree, "Gtr"), 0x4856);
    side->parts.push_back(tree.new_raw(-1, "\x01"));
    side->parts.push_back(tree.clone_block(*side->parts[1]));
  });
  const Bytes short_output = testing::edited(in, [](Tree& tree) {
    Node* main = ptxtree::first_child_with_id(*head_of(tree, "Gtr"), 0x260d);
    main->parts[1]->data = Bytes("\0\0", 2);
  });
  struct Case {
    Bytes in;
    std::vector<std::string> names;
    std::string failure;
  };
  // The second case names a sound track before the bad one, and the call still fails as a whole. A
  // name given twice is refused too, as its output can be taken away only once.
  const std::vector<Case> cases = {
      {seven, {"Gtr"},
       "Refuse: track 'Gtr': its 0x4856 is not the form taught (two path references, two 0x485e)"},
      {short_output, {"Keys", "Gtr"},
       "Refuse: track 'Gtr': its main output is not one path in the form taught (0x1029, 01 00, "
       "0x260e, 01)"},
      {in, {"Gtr", "Gtr"},
       "Refuse: track 'Gtr': its main output is not one path in the form taught (0x1029, 01 00, "
       "0x260e, 01)"},
      {in, {"Nobody"}, "Refuse: 0 tracks are named 'Nobody'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.failure);
    const Bytes copy = c.in;
    EXPECT_EQ(testing::failure_of([&] { clearout::clear_out(c.in, c.names, notes); }), c.failure);
    EXPECT_EQ(c.in, copy);
  }
}

}  // namespace
}  // namespace korrin
