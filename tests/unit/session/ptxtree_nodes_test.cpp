// Node queries and block edits: each query's answer and its exact failure text at its edges.
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/ptx_compat.h"
#include "session/ptx_ptxtree.h"
#include "support/failure.h"

namespace korrin {
namespace {

using ptxtree::PtString;

using testing::failure_of;

// A small tree made by hand: raws and blocks owned by one tree.
struct Hand {
  // Owns the nodes made below, so the pointers a test holds are valid only while its Hand lives.
  Tree tree;
  // The offset -1 is the one new_block and clone_block give their nodes too.
  Node* raw(std::string_view bytes) { return tree.new_raw(-1, bytes); }
  Node* block(std::int32_t ctype, const Parts& parts = {}) { return tree.new_block(1, ctype, parts); }
  // Making a node only gives it to the tree's store. The tree's own searches start from its
  // top-level parts, so a node has to be placed there, or below one that is, to be found.
  void top(Node* node) { tree.parts.push_back(node); }
};

TEST(ptxtree_nodes, access_to_one_node) {
  Hand h;
  Node* run = h.raw("ab");
  Node* inner = h.block(0x10);
  Node* block = h.block(0x20, {run, inner});
  EXPECT_EQ(ptxtree::raw_data(*run), "ab");
  EXPECT_EQ(ptxtree::part_at(*block, 1), inner);
  EXPECT_EQ(ptxtree::part_of(*block, 0), run);
  EXPECT_EQ(ptxtree::index_of_part(*block, inner), 1u);
  EXPECT_EQ(ptxtree::first_run(*block), run);
  EXPECT_EQ(ptxtree::run_at(*block, 0, "x"), run);

  // Holds the same bytes as run but is another node, so index_of_part must not find it: parts are
  // matched by pointer, not by content.
  Node* same_bytes = h.raw("ab");
  Node* block_first = h.block(0x30, {inner, run});
  Node* empty = h.block(0x40);
  struct Case {
    const char* name;
    std::function<void()> call;
    const char* message;
  };
  // The calls are not interchangeable at their edges. On a raw, part_at behaves as if the list
  // were empty, while part_of reports that there is no list. For a block in place of a run, an
  // index past the end or a raw, run_at gives one refusal that starts with the caller's label,
  // where first_run crashes.
  const Case cases[] = {
      {"raw_data of a block", [&] { ptxtree::raw_data(*block); },
       "Crash: AttributeError: 'Block' object has no attribute 'data'"},
      {"part_at past the end", [&] { ptxtree::part_at(*block, 2); },
       "Crash: IndexError: list index out of range"},
      {"part_at of a raw", [&] { ptxtree::part_at(*run, 0); },
       "Crash: IndexError: list index out of range"},
      {"part_of of a raw", [&] { ptxtree::part_of(*run, 0); },
       "Crash: AttributeError: 'Raw' object has no attribute 'parts'"},
      {"part_of past the end", [&] { ptxtree::part_of(*block, 5); },
       "Crash: IndexError: list index out of range"},
      {"index_of_part of equal bytes", [&] { ptxtree::index_of_part(*block, same_bytes); },
       "Crash: ValueError: list.index(x): x not in list"},
      {"first_run without parts", [&] { ptxtree::first_run(*empty); },
       "Crash: IndexError: list index out of range"},
      {"first_run on a block first", [&] { ptxtree::first_run(*block_first); },
       "Crash: AttributeError: 'Block' object has no attribute 'data'"},
      {"run_at on a block part", [&] { ptxtree::run_at(*block_first, 0, "0x104f"); },
       "Refuse: 0x104f: part 0 is not a raw run"},
      {"run_at past the end", [&] { ptxtree::run_at(*block_first, 7, "0x104f"); },
       "Refuse: 0x104f: part 7 is not a raw run"},
      {"run_at of a raw", [&] { ptxtree::run_at(*run, 0, "0x2519"); },
       "Refuse: 0x2519: part 0 is not a raw run"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(failure_of(c.call), c.message);
  }
}

TEST(ptxtree_nodes, searches_among_parts) {
  Hand h;
  Node* r1 = h.raw("1");
  Node* a = h.block(0x104f, {h.raw("inner")});
  Node* r2 = h.raw("2");
  Node* b = h.block(0x2626);
  // The length is given because the second byte is zero, and a view made from the bare literal
  // would stop before it.
  Node* index = h.raw(std::string_view("\x07\x00", 2));
  Node* c = h.block(0x104f);
  Node* block = h.block(0x1000, {r1, a, r2, b, index, c});

  // Only direct parts count: the "inner" run inside the first 0x104f is not among them.
  EXPECT_EQ(ptxtree::runs_of(*block), (std::vector<Node*>{r1, r2, index}));
  EXPECT_EQ(ptxtree::children_with_id(*block, 0x104f), (std::vector<Node*>{a, c}));
  EXPECT_EQ(ptxtree::blocks_with_id(*block, 0x104f), (std::vector<Node*>{a, c}));
  EXPECT_EQ(ptxtree::first_child_with_id(*block, 0x104f), a);
  EXPECT_EQ(ptxtree::first_104f_run(*block)->data, "inner");
  // The index is the two-byte run directly after the 0x2626 block.
  EXPECT_EQ(ptxtree::insert_type_index(*block), index);
  // A raw has no children, and these two answer with an empty list, but blocks_with_id crashes on
  // the same node. Swapping one search for the other changes what a raw in the wrong place does.
  EXPECT_TRUE(ptxtree::children_with_id(*r1, 0x104f).empty());
  EXPECT_TRUE(ptxtree::runs_of(*r1).empty());
  EXPECT_EQ(failure_of([&] { ptxtree::blocks_with_id(*r1, 0x104f); }),
            "Crash: AttributeError: 'Raw' object has no attribute 'blocks'");
  EXPECT_EQ(failure_of([&] { ptxtree::first_child_with_id(*block, 0x9999); }),
            "Crash: IndexError: list index out of range");
  // With no 0x104f at all this is an index crash; with a 0x104f that has no parts, as c in the
  // next check, it is run_at's refusal.
  EXPECT_EQ(failure_of([&] { ptxtree::first_104f_run(*h.block(1, {r1})); }),
            "Crash: IndexError: list index out of range");
  EXPECT_EQ(failure_of([&] { ptxtree::first_104f_run(*h.block(1, {c})); }),
            "Refuse: 0x104f: part 0 is not a raw run");
}

TEST(ptxtree_nodes, insert_type_index_refusals) {
  Hand h;
  const char* kTaught = "Refuse: an insert's type index is not where it was taught";
  // Without a 0x2626 there is nothing to look behind, which is a crash. Once it is found, what
  // follows decides, and the same refusal covers nothing after it, a run of one or three bytes, or
  // a block in between.
  EXPECT_EQ(failure_of([&] { ptxtree::insert_type_index(*h.block(1, {h.raw("ab")})); }),
            "Crash: IndexError: list index out of range");
  EXPECT_EQ(failure_of([&] { ptxtree::insert_type_index(*h.block(1, {h.raw("ab"), h.block(0x2626)})); }),
            kTaught);
  EXPECT_EQ(failure_of([&] { ptxtree::insert_type_index(*h.block(1, {h.block(0x2626), h.raw("a")})); }),
            kTaught);
  EXPECT_EQ(failure_of([&] { ptxtree::insert_type_index(*h.block(1, {h.block(0x2626), h.raw("abc")})); }),
            kTaught);
  EXPECT_EQ(failure_of([&] {
              ptxtree::insert_type_index(*h.block(1, {h.block(0x2626), h.block(5), h.raw("ab")}));
            }),
            kTaught);
}

TEST(ptxtree_nodes, parts_after_first_equal) {
  Hand h;
  Node* a = h.raw("a");
  Node* b = h.block(2);
  Node* c = h.block(3);
  Node* abc = h.block(1, {a, b, c});
  // The parts after the first, here b and c, are compared with the list from its start. With the
  // flag false the list may stop early, so {b} matches; with it true the list must cover them all,
  // so only {b, c} does.
  EXPECT_TRUE(ptxtree::parts_after_first_equal(*abc, {b}, false));
  EXPECT_FALSE(ptxtree::parts_after_first_equal(*abc, {b}, true));
  EXPECT_TRUE(ptxtree::parts_after_first_equal(*abc, {b, c}, true));
  EXPECT_FALSE(ptxtree::parts_after_first_equal(*abc, {c}, false));
  // A list longer than the remaining parts cannot match, even though its first two entries do.
  EXPECT_FALSE(ptxtree::parts_after_first_equal(*abc, {b, c, a}, false));
  EXPECT_TRUE(ptxtree::parts_after_first_equal(*abc, {}, false));
  EXPECT_FALSE(ptxtree::parts_after_first_equal(*abc, {}, true));
  // Fewer than two parts: only the empty list matches, whatever the flag.
  Node* one = h.block(1, {a});
  EXPECT_TRUE(ptxtree::parts_after_first_equal(*one, {}, true));
  EXPECT_FALSE(ptxtree::parts_after_first_equal(*one, {b}, false));
  // Equal bytes are not the same node.
  EXPECT_FALSE(ptxtree::parts_after_first_equal(*h.block(1, {a, h.raw("a")}), {a}, true));
}

TEST(ptxtree_nodes, one_block_records) {
  Hand h;
  Node* a = h.block(1);
  Node* b = h.block(2);
  Node* c = h.block(3);
  IndexEntry entry;
  // The middle record names two blocks and is passed over whole, so b appears nowhere in the
  // answer and a appears once.
  entry.records = {{1, {a}, Bytes(6, '\0')}, {1, {a, b}, Bytes(6, '\0')}, {1, {c}, Bytes(6, '\0')}};
  EXPECT_EQ(ptxtree::one_block_records(entry), (std::vector<Node*>{a, c}));
  EXPECT_EQ(ptxtree::one_block_records(entry.records), (std::vector<Node*>{a, c}));
}

TEST(ptxtree_nodes, walks_and_searches_below) {
  Hand h;
  Node* x1 = h.block(0x50);
  Node* x2 = h.block(0x50, {h.raw("r"), x1});
  Node* y = h.block(0x60, {x2});
  Node* z = h.block(0x50);
  Node* top = h.block(0x50, {y, h.raw("s"), z});
  // The walk gives the node itself, then each block before its children, in part order. Raws are
  // left out.
  EXPECT_EQ(ptxtree::walk(*top), (std::vector<Node*>{top, y, x2, x1, z}));
  std::vector<Node*> list{z};
  // Appends to the list and keeps what it already holds, here z.
  ptxtree::walk_into(*y, list);
  EXPECT_EQ(list, (std::vector<Node*>{z, y, x2, x1}));
  std::vector<Node*> found;
  blocks_with_id(*top, 0x50, found);  // the node itself is not tested
  // The search goes on through blocks that do not match, as y, and also below ones that do: x1 is
  // found inside x2.
  EXPECT_EQ(found, (std::vector<Node*>{x2, x1, z}));
}

TEST(ptxtree_nodes, runs_with_id_visit_last_blocks_first) {
  Hand h;
  Node* r1 = h.raw("1");
  Node* r2 = h.raw("2");
  Node* r3 = h.raw("3");
  Node* r4 = h.raw("4");
  Node* r5 = h.raw("5");
  Node* inner_a = h.block(0x7, {r2});
  Node* inner_b = h.block(0x7, {r3});
  Node* first = h.block(0x7, {r1, inner_a, inner_b, r4});
  Node* second = h.block(0x7, {r5});
  h.top(h.raw("top run"));
  h.top(first);
  h.top(h.block(0x8, {h.raw("other")}));
  h.top(second);
  // The last block added is visited first, so r5 leads. A block's own runs come in order before
  // those of its children, giving r1 and r4, and then the children are taken last first, r3 before
  // r2. The run lying directly at top level has no block and is not reported.
  EXPECT_EQ(h.tree.runs_with_id(0x7), (std::vector<Node*>{r5, r1, r4, r3, r2}));
  EXPECT_TRUE(h.tree.runs_with_id(0x9).empty());
}

TEST(ptxtree_nodes, top_level_finders) {
  Hand h;
  EXPECT_EQ(failure_of([&] { h.tree.find_top_level(0x2624); }),
            "Refuse: expected one top-level 0x2624, found 0");
  // The strip count goes through the same lookup, so a tree without the block refuses with the
  // same text.
  EXPECT_EQ(failure_of([&] { h.tree.strip_count(); }),
            "Refuse: expected one top-level 0x2624, found 0");
  Node* strips = h.block(0x2624, {h.raw("\x02\0\0\0"), h.block(0x261c), h.raw("x"), h.block(0x261e)});
  h.top(strips);
  h.top(h.block(0x77, {h.block(0x2624)}));  // nested, not top level
  EXPECT_EQ(h.tree.find_top_level(0x2624), strips);
  EXPECT_EQ(h.tree.strip_count(), 2u);
  // Now two blocks match at top level. The count in the refusal is 2, not 3, because the one
  // nested in 0x77 is not seen.
  h.top(h.block(0x2624));
  EXPECT_EQ(failure_of([&] { h.tree.find_top_level(0x2624); }),
            "Refuse: expected one top-level 0x2624, found 2");
}

TEST(ptxtree_nodes, find_2000_run) {
  const char* kNot = "Refuse: not one 0x2000 block of one run";
  struct Case {
    const char* name;
    std::function<void(Hand&)> build;
    const char* message;
  };
  // The refusal has one text for all the wrong shapes, so each case breaks the shape in one way:
  // no block, no part, a second run, a block in place of the run, a second block.
  const Case cases[] = {
      {"none", [](Hand&) {}, kNot},
      {"no parts", [](Hand& h) { h.top(h.block(0x2000)); }, kNot},
      {"two runs", [](Hand& h) { h.top(h.block(0x2000, {h.raw("a"), h.raw("b")})); }, kNot},
      {"a block part", [](Hand& h) { h.top(h.block(0x2000, {h.block(1)})); }, kNot},
      {"two blocks",
       [](Hand& h) {
         h.top(h.block(0x2000, {h.raw("a")}));
         h.top(h.block(0x2000, {h.raw("b")}));
       },
       kNot},
      {"one of one run", [](Hand& h) { h.top(h.block(0x2000, {h.raw("a")})); }, "no failure"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh tree for each case, since blocks left from an earlier one would change how many
    // 0x2000 are found.
    Hand h;
    c.build(h);
    EXPECT_EQ(failure_of([&] { h.tree.find_2000_run(); }), c.message);
  }
}

TEST(ptxtree_nodes, plugin_lists_count_their_members) {
  struct Case {
    const char* name;
    const char* types_count;
    // The length is carried separately because the counts contain zero bytes and one case needs a
    // run of only three.
    std::size_t types_count_length;
    std::vector<std::int32_t> types;
    const char* files_count;
    std::vector<std::int32_t> files;
    const char* message;
  };
  // Each list begins with a little-endian count that must agree with its members. A count of 3
  // over two blocks is refused, and so is a count of 2 over two 0x1017 and a 0x1099, so a block of
  // another kind is not quietly skipped. A count run under four bytes is a crash, not a refusal.
  const Case cases[] = {
      {"both counted", "\x02\0\0\0", 4, {0x1017, 0x1017}, "\x01\0\0\0", {0x2064}, "no failure"},
      {"empty lists", "\0\0\0\0", 4, {}, "\0\0\0\0", {}, "no failure"},
      {"counts 3, holds 2", "\x03\0\0\0", 4, {0x1017, 0x1017}, "\0\0\0\0", {},
       "Refuse: the list of plug-in types does not count its members"},
      {"another block", "\x02\0\0\0", 4, {0x1017, 0x1017, 0x1099}, "\0\0\0\0", {},
       "Refuse: the list of plug-in types does not count its members"},
      {"settings files", "\0\0\0\0", 4, {}, "\x02\0\0\0", {0x2064},
       "Refuse: the list of settings files does not count its members"},
      {"short count run", "\x01\0\0", 3, {0x1017}, "\0\0\0\0", {},
       "Crash: struct.error: unpack_from requires a buffer of at least 4 bytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Hand h;
    Parts types{h.raw(std::string_view(c.types_count, c.types_count_length))};
    for (std::int32_t id : c.types) types.push_back(h.block(id));
    Parts files{h.raw(std::string_view(c.files_count, 4))};
    for (std::int32_t id : c.files) files.push_back(h.block(id));
    Node* type_list = h.block(0x1018, types);
    Node* file_list = h.block(0x2027, files);
    h.top(type_list);
    h.top(file_list);
    std::pair<Node*, Node*> lists;
    EXPECT_EQ(failure_of([&] { lists = h.tree.plugin_lists(); }), c.message);
    // After a failure the pair was never assigned, so the pointers are compared only when the call
    // returned.
    if (std::string_view(c.message) == "no failure") {
      EXPECT_EQ(lists.first, type_list);
      EXPECT_EQ(lists.second, file_list);
    }
  }
  Hand h;
  // The second list alone is not enough: the missing 0x1018 is what gets reported.
  h.top(h.block(0x2027, {h.raw(std::string_view("\0\0\0\0", 4))}));
  EXPECT_EQ(failure_of([&] { h.tree.plugin_lists(); }), "Refuse: expected one top-level 0x1018, found 0");
}

TEST(ptxtree_nodes, new_block_measures_its_size) {
  Hand h;
  Node* inner = h.block(2, {h.raw("abc")});
  // A block's size is 2 bytes of its own plus its parts: 2 + 3 for "abc".
  EXPECT_EQ(inner->size, 5u);
  EXPECT_EQ(inner->offset, -1);
  Parts list{h.raw("xy"), inner};
  Node* outer = h.tree.new_block(3, 0x1234, list);
  // A nested block adds 7 bytes beyond its own size, so inner counts as 5 + 7 = 12 next to the 2
  // bytes of "xy".
  EXPECT_EQ(outer->size, 2u + 2 + 12);
  EXPECT_EQ(outer->btype, 3);
  EXPECT_EQ(outer->ctype, 0x1234);
  EXPECT_EQ(outer->parts, list);
  EXPECT_TRUE(h.block(9)->parts.empty());
  EXPECT_EQ(h.block(9)->size, 2u);
  const char* kH = "Crash: struct.error: 'H' format requires 0 <= number <= 65535";
  // Both types must fit 16 unsigned bits. They are passed as wider signed numbers, so -1 and 65536
  // can reach the call and are stopped there, while 65535 is still accepted.
  EXPECT_EQ(failure_of([&] { h.tree.new_block(65536, 1, {}); }), kH);
  EXPECT_EQ(failure_of([&] { h.tree.new_block(1, -1, {}); }), kH);
  EXPECT_EQ(failure_of([&] { h.tree.new_block(1, 65536, {}); }), kH);
  EXPECT_EQ(failure_of([&] { h.tree.new_block(65535, 65535, {}); }), "no failure");
}

TEST(ptxtree_nodes, clone_block_copies_deeply) {
  Hand h;
  // Made with a real offset so that the -1 on its copy below shows the offset is reset, not
  // carried over.
  Node* run = h.tree.new_raw(40, "data");
  Node* inner = h.block(5, {run});
  Node* source = h.block(6, {inner, h.raw("tail")});
  source->size = 1000;  // kept as it stands, not remeasured
  source->offset = 31;
  const std::size_t owned = h.tree.nodes.size();
  Node* copy = h.tree.clone_block(*source);
  // Two blocks and two raws are copied, and the same tree owns the four new nodes.
  EXPECT_EQ(h.tree.nodes.size(), owned + 4);
  EXPECT_NE(copy, source);
  EXPECT_EQ(copy->offset, -1);
  EXPECT_EQ(copy->size, 1000u);
  EXPECT_EQ(copy->btype, 1);
  EXPECT_EQ(copy->ctype, 6);
  ASSERT_EQ(copy->parts.size(), 2u);
  Node* inner_copy = copy->parts[0];
  EXPECT_NE(inner_copy, inner);
  EXPECT_EQ(inner_copy->ctype, 5);
  ASSERT_EQ(inner_copy->parts.size(), 1u);
  EXPECT_NE(inner_copy->parts[0], run);
  EXPECT_EQ(inner_copy->parts[0]->data, "data");
  EXPECT_EQ(inner_copy->parts[0]->offset, -1);
  EXPECT_EQ(copy->parts[1]->data, "tail");
  // Writing to the copy shows that the bytes are its own: a shared run would change the source as
  // well.
  inner_copy->parts[0]->data = "changed";
  EXPECT_EQ(run->data, "data");
  // A raw can be cloned too, and the result is a raw.
  Node* raw_copy = h.tree.clone_block(*run);
  EXPECT_FALSE(raw_copy->is_block());
  EXPECT_EQ(raw_copy->data, "data");
}

// A whole-file clip as the clip writers meet it: 0x2628 (run ending in the GUID), the 48-byte
// run holding the GUID at +23, a block, the 104-byte run holding the clip id at +83.
struct Clip {
  Hand h;
  Bytes guid = "GUID-0123456789A";
  Node* head = nullptr;
  Node* guid_run = nullptr;
  Node* last = nullptr;
  Node* clip = nullptr;
  // The defaults build a clip that clones without failure. Each argument changes one length, so a
  // case can break a single condition.
  explicit Clip(std::size_t head_prefix = 10, std::size_t guid_run_length = 48,
                std::size_t last_length = 104) {
    head = h.raw(Bytes(head_prefix, 'h') + guid);
    Bytes middle(guid_run_length, 'm');
    // The GUID's 16 bytes at +23 end at 39, so a shorter run could not take them and is left as
    // filler.
    if (guid_run_length >= 39) middle.replace(23, 16, guid);
    guid_run = h.raw(middle);
    last = h.raw(Bytes(last_length, 'l'));
    // The cloning finds its runs by place among these four parts, so their order matters: a run in
    // the first block, then the GUID run, with the last run as the fourth part.
    clip = h.block(0x2629, {h.block(0x2628, {head}), guid_run, h.block(0x2630), last});
  }
};

TEST(ptxtree_nodes, clone_whole_file_clip) {
  const Bytes new_guid = "NEWGUID-abcdefgh";
  // Twelve bytes: four with an explicit length because of their zeros, then eight.
  const Bytes new_id = Bytes("*\0\0\0", 4) + "12345678";
  {
    Clip c;
    Node* copy = c.h.tree.clone_whole_file_clip(*c.clip, new_guid, new_id);
    // Only the run's last 16 bytes are replaced; the ten before them stay.
    EXPECT_EQ(copy->parts[0]->parts[0]->data, Bytes(10, 'h') + new_guid);
    Bytes middle(48, 'm');
    middle.replace(23, 16, new_guid);
    EXPECT_EQ(copy->parts[1]->data, middle);
    Bytes last(104, 'l');
    // The id covers bytes 83 to 94 of the 104, so the nine after it must come through unchanged.
    last.replace(83, 12, new_id);
    EXPECT_EQ(copy->parts[3]->data, last);
    // The source is untouched.
    EXPECT_EQ(c.head->data, Bytes(10, 'h') + c.guid);
    EXPECT_EQ(c.last->data, Bytes(104, 'l'));
  }
  {
    Clip c(0);  // a 16-byte head run is the GUID alone and is replaced whole
    Node* copy = c.h.tree.clone_whole_file_clip(*c.clip, new_guid, new_id);
    EXPECT_EQ(copy->parts[0]->parts[0]->data, new_guid);
  }
  const char* kGuid = "Refuse: a whole-file clip's run after its 0x2628 does not hold its GUID at +23";
  {
    // The GUID is in place at +23 here, but the run is one byte short: its exact length of 48 is
    // tested as well as its content.
    Clip c(10, 47);
    EXPECT_EQ(failure_of([&] { c.h.tree.clone_whole_file_clip(*c.clip, new_guid, new_id); }), kGuid);
  }
  {
    Clip c;
    // Byte 30 lies within the GUID's 23 to 38, so one differing byte is enough for the refusal.
    c.guid_run->data[30] = 'X';
    EXPECT_EQ(failure_of([&] { c.h.tree.clone_whole_file_clip(*c.clip, new_guid, new_id); }), kGuid);
  }
  {
    Clip c(10, 48, 105);
    EXPECT_EQ(failure_of([&] { c.h.tree.clone_whole_file_clip(*c.clip, new_guid, new_id); }),
              "Refuse: a whole-file clip's last run is not 104 bytes");
  }
  {
    Clip c;
    // With three parts left, the place of the last run is past the end. That is an index crash,
    // not the refusal about 104 bytes.
    c.clip->parts.pop_back();
    EXPECT_EQ(failure_of([&] { c.h.tree.clone_whole_file_clip(*c.clip, new_guid, new_id); }),
              "Crash: IndexError: list index out of range");
  }
  {
    Clip c;
    // A raw passed as the clip has no parts to look into, so it fails on the first one.
    EXPECT_EQ(failure_of([&] { c.h.tree.clone_whole_file_clip(*c.head, new_guid, new_id); }),
              "Crash: IndexError: list index out of range");
    // Replacing a part in place goes through mut(), which gives the list as something that can be
    // written. The new 0x2628 has a block where its run should be.
    c.clip->parts.mut()[0] = c.h.block(0x2628, {c.h.block(1)});
    EXPECT_EQ(failure_of([&] { c.h.tree.clone_whole_file_clip(*c.clip, new_guid, new_id); }),
              "Refuse: 0x2628: part 0 is not a raw run");
  }
}

TEST(ptxtree_nodes, pt_strings) {
  // Three strings back to back, each a four-byte little-endian length and its text: "abc" at 0 to
  // 7, an empty one at 7 to 11, and one that counts 5 but has only 4 bytes left. The end of one is
  // the offset to read the next from.
  const Bytes run = Bytes("\x03\0\0\0abc", 7) + Bytes("\0\0\0\0", 4) + Bytes("\x05\0\0\0wxyz", 8);
  PtString first = ptxtree::read_pt_string(run, 0);
  EXPECT_EQ(first.text, "abc");
  EXPECT_EQ(first.end, 7u);
  PtString empty = ptxtree::read_pt_string(run, 7);
  EXPECT_EQ(empty.text, "");
  EXPECT_EQ(empty.end, 11u);
  EXPECT_EQ(failure_of([&] { ptxtree::read_pt_string(run, 11); }),
            "Refuse: a string runs past its run");  // 5 counted, 4 left
  // Three bytes are left, one too few for a length, so this is refused before any length is read.
  EXPECT_EQ(failure_of([&] { ptxtree::read_pt_string(run, run.size() - 3); }),
            "Refuse: a string length runs past its run");
  EXPECT_EQ(failure_of([&] { ptxtree::read_pt_string(run, run.size() + 10); }),
            "Refuse: a string length runs past its run");
  // Adding 4 to this offset would wrap round to 2 and look like a place inside the run, so the
  // bounds test has to hold without trusting that sum.
  EXPECT_EQ(failure_of([&] { ptxtree::read_pt_string(run, ~std::uint64_t{0} - 1); }),
            "Refuse: a string length runs past its run");
  // The length is unsigned: four ff bytes are a very long string, not -1.
  EXPECT_EQ(failure_of([&] { ptxtree::read_pt_string(Bytes("\xff\xff\xff\xff", 4), 0); }),
            "Refuse: a string runs past its run");
  // An empty string may end exactly at the run's end.
  EXPECT_EQ(ptxtree::read_pt_string(Bytes("\0\0\0\0", 4), 0).end, 4u);

  EXPECT_EQ(ptxtree::write_pt_string(""), Bytes(4, '\0'));
  EXPECT_EQ(ptxtree::write_pt_string("Gtr"), Bytes("\x03\0\0\0Gtr", 7));
  // A length above one byte shows the order: 300 is 0x12c, stored as 2c 01 00 00.
  EXPECT_EQ(pack_pt_string(Bytes(300, 'a')), Bytes("\x2c\x01\0\0", 4) + Bytes(300, 'a'));
}

}  // namespace
}  // namespace korrin
