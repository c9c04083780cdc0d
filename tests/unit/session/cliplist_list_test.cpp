// The clip list: records read from a session built in the taught forms and from the real
// sessions, the refusals of a list not taught, lookups and insertion by name, the clip number
// of a playlist entry.
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "session/ptx_clipindex.h"
#include "session/ptx_cliplist.h"
#include "runtime/ptx_compat.h"
#include "session/ptx_ptxtree.h"
#include "support/session_builder.h"
#include "support/support.h"

namespace korrin {
namespace {

using testing::failure_of;
using testing::le32;
using testing::pt;

// Clip i gets start 100 * i, length 1000 + i and file i % 2, so clip 1 has 100, 1001 and file 1.
// The names go in as given, unsorted, which lets a test build a list that is out of order.
testing::SessionForm clips_form(const std::vector<Bytes>& names) {
  testing::SessionForm form;
  form.clip_side = true;
  form.tracks = {{0, "Mono", 1, 0}};
  form.files = {{"a.wav"}, {"b.wav"}};
  for (std::size_t i = 0; i < names.size(); ++i)
    form.clips.push_back({names[i], 100 * i, 1000 + i, static_cast<std::uint32_t>(i % 2), 8});
  return form;
}

struct Built {
  Bytes plain;
  Tree tree;
  ClipIndex index;
  // store holds the records and list points at them, so a record must keep its address when
  // fresh() adds another. The clip nodes belong to tree.
  ClipStore store;
  ClipList list;
  explicit Built(const testing::SessionForm& form) : plain(testing::session_plain(form)) {
    testing::parse_session(plain, tree);
    index = make_clip_index(tree, plain);
    list = read_clip_list(*index.clip_list, store);
  }
  std::vector<Bytes> names() const {
    std::vector<Bytes> out;
    for (const ClipRecord* r : list) out.push_back(r->name);
    return out;
  }
  // Names read from the tree itself, past the count run in part 0: a 0x2629 starts with a 0x2628
  // whose first run starts with the name. Compared with names(), this shows whether list and tree
  // are still in step.
  std::vector<Bytes> block_names() const {
    std::vector<Bytes> out;
    const Parts& parts = index.clip_list->parts;
    for (std::size_t i = 1; i < parts.size(); ++i)
      out.push_back(ptxtree::read_pt_string(parts[i]->parts[0]->parts[0]->data, 0).text);
    return out;
  }
  // A new record of the name with its own 0x2629, as a clip writer makes one.
  ClipRecord* fresh(const Bytes& name) {
    ClipRecord r;
    r.name = name;
    r.clip = tree.block_from_bytes(testing::clip_block({name, 0, 10, 0, 8}), 0x2629);
    store.push_back(r);
    return &store.back();
  }
};

TEST(cliplist, reads_the_records) {
  testing::SessionForm form = clips_form({"a", "b"});
  form.clips.push_back({"c", 0, 48000, 1, 0});  // a whole-file clip: no sync point
  Built s(form);
  ASSERT_EQ(s.list.size(), 3u);
  EXPECT_EQ(s.store.size(), 3u);
  const ClipRecord& b = *s.list[1];
  EXPECT_EQ(b.clip, s.index.clip_list->parts[2]);
  EXPECT_EQ(b.name, "b");
  // The high half of the second byte is the size of start, 1 for 100; that of the third is the
  // size of length, 2 for 1001. The fourth holds the two stamps' sizes, 1 and 1, and the fifth the
  // 8 sync-point bytes. In clip c below, start and stamps are 0 and take no bytes.
  EXPECT_EQ(compat::hex(b.head), "0010201108");
  EXPECT_EQ(b.start.value, 100);
  EXPECT_EQ(b.length.digits, "1001");
  EXPECT_EQ(b.stamp_1.value, 100);
  EXPECT_EQ(b.stamp_2.value, 100);
  EXPECT_EQ(b.sync_point, Bytes(8, '\xff'));
  EXPECT_EQ(b.tail16, Bytes(16, '\0'));
  EXPECT_TRUE(b.has_file);
  EXPECT_EQ(b.file_number, 1u);
  EXPECT_FALSE(b.stretched);
  EXPECT_EQ(b.stretch_span, 0);
  const ClipRecord& c = *s.list[2];
  EXPECT_EQ(compat::hex(c.head), "0000200000");
  EXPECT_EQ(c.sync_point, "");
  EXPECT_EQ(c.length.value, 48000);
  EXPECT_TRUE(in_name_order(s.list));
}

TEST(cliplist, file_number_and_short_runs) {
  Built s(clips_form({"a", "b"}));
  // Three bytes cannot hold the 4-byte file number, and a block in that place holds none: both
  // give a record without a file, not a refusal.
  s.list[0]->clip->parts[1]->data.resize(3);
  s.list[1]->clip->parts.mut()[1] = s.tree.new_block(1, 0x1000, {});
  ClipStore store;
  const ClipList list = read_clip_list(*s.index.clip_list, store);
  EXPECT_FALSE(list[0]->has_file);
  EXPECT_FALSE(list[1]->has_file);
  EXPECT_EQ(list[1]->file_number, 0u);
  // The tail of a first run of 16 bytes or fewer is the whole run.
  s.list[0]->clip->parts[0]->parts[0]->data = pt("a") + compat::bytes_fromhex("0000100008" "01") + Bytes(8, '\xff');
  ClipStore again;
  // The run is 5 bytes of name, 5 of head, 1 of length and 8 of sync point, 19 in all, so its last
  // 16 bytes begin at byte 3 and reach back into the name.
  EXPECT_EQ(read_clip_list(*s.index.clip_list, again)[0]->tail16, s.list[0]->clip->parts[0]->parts[0]->data.substr(3));
}

TEST(cliplist, list_refusals) {
  struct Case {
    const char* message;
    std::function<void(Built&)> change;
  };
  // In the last case the head asks for a start of 2 bytes, and one byte, 39, is all that is left.
  const Case cases[] = {
      {"Refuse: 0x262a holds something other than 0x2629 after its count",
       [](Built& s) { s.index.clip_list->parts.mut()[2] = s.tree.new_raw(-1, "x"); }},
      {"Refuse: 0x262a holds something other than 0x2629 after its count",
       [](Built& s) { s.index.clip_list->parts[2]->ctype = 0x2628; }},
      {"Refuse: a 0x2629 does not start with 0x2628", [](Built& s) { s.list[1]->clip->parts.clear(); }},
      {"Refuse: a 0x2629 does not start with 0x2628",
       [](Built& s) { s.list[1]->clip->parts.mut()[0] = s.tree.new_raw(-1, "x"); }},
      {"Refuse: 0x2628: part 0 is not a raw run",
       [](Built& s) { s.list[1]->clip->parts[0]->parts = {s.tree.new_block(1, 0x1000, {})}; }},
      {"Refuse: a string runs past its run",
       [](Built& s) { s.list[1]->clip->parts[0]->parts[0]->data = le32(9) + "b"; }},
      {"Refuse: a 0x2628 ends inside its values",
       [](Built& s) { s.list[1]->clip->parts[0]->parts[0]->data = pt("b") + compat::bytes_fromhex("0020000008" "39"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    Built s(clips_form({"a", "b", "c"}));
    c.change(s);
    ClipStore store;
    EXPECT_EQ(failure_of([&] { read_clip_list(*s.index.clip_list, store); }), c.message);
    EXPECT_EQ(store.size(), 1u);  // the record read before the refusal stays
  }
  Built s(clips_form({}));
  ClipStore store;
  EXPECT_TRUE(read_clip_list(*s.index.clip_list, store).empty());
}

TEST(cliplist, name_order_and_lookup) {
  // Unsigned bytes, the shorter name first on a common prefix, upper case before lower case.
  Built s(clips_form({"B", "a", "ab", "ab", "abc", "\xe9t\xe9"}));
  EXPECT_TRUE(in_name_order(s.list));
  // The range is half open: the two clips named ab stand at 2 and 3.
  const auto [first, last] = clips_named(s.list, "ab");
  ASSERT_EQ(last - first, 2);
  EXPECT_EQ(*first, s.list[2]);
  // As a signed char 0xe9 would be negative and sort before B; its place at the end, 5, shows the
  // unsigned order.
  EXPECT_EQ(clips_named(s.list, "\xe9t\xe9").first - s.list.begin(), 5);
  const auto none = clips_named(s.list, "aa");
  EXPECT_EQ(none.first, none.second);
  // A name not held gives an empty range at the place where it would go: 2 for aa, between a and
  // ab.
  EXPECT_EQ(none.first - s.list.begin(), 2);

  // Reading keeps the order of the blocks and neither sorts nor refuses, so in_name_order is what
  // tells a caller that the list is out of order.
  Built unordered(clips_form({"a", "c", "b"}));
  EXPECT_FALSE(in_name_order(unordered.list));
}

TEST(cliplist, insertion_by_name) {
  struct Case {
    Bytes name;
    std::vector<Bytes> names;  // afterwards, in the list and in the 0x262a
  };
  const Case cases[] = {
      {"b", {"a", "b", "c"}},
      {"z", {"a", "c", "z"}},
      {"A", {"A", "a", "c"}},
      {"ab", {"a", "ab", "c"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Built s(clips_form({"a", "c"}));
    ClipRecord* r = s.fresh(c.name);
    unique_clip_name(s.list, s.index, r);
    EXPECT_EQ(s.names(), c.names);
    EXPECT_EQ(s.block_names(), c.names);
    // Three clips now stand behind a count of 2, which make_clip_index refuses until a writer sets
    // it.
    EXPECT_EQ(s.index.clip_list->parts[0]->data, le32(2));  // the count is the writers' to set
  }
  Built twin(clips_form({"a", "c"}));
  unique_clip_name_bytes(twin.list, twin.index, twin.fresh("b"));
  EXPECT_EQ(twin.block_names(), (std::vector<Bytes>{"a", "b", "c"}));
}

TEST(cliplist, insertion_refusals) {
  Built s(clips_form({"a", "caf\xe9"}));
  // The name's bytes are taken as Latin-1 here and shown as UTF-8 text, so e9 becomes c3 a9. The
  // bytes form below shows the same name as a Python bytes literal, with the e9 escaped.
  EXPECT_EQ(failure_of([&] { unique_clip_name(s.list, s.index, s.fresh("caf\xe9")); }),
            "Refuse: the clip list already holds a clip named 'caf\xc3\xa9'");
  EXPECT_EQ(failure_of([&] { unique_clip_name_bytes(s.list, s.index, s.fresh("caf\xe9")); }),
            "Refuse: the clip list already holds a clip named b'caf\\xe9'");
  EXPECT_EQ(failure_of([&] { unique_clip_name(s.list, s.index, s.fresh("a")); }),
            "Refuse: the clip list already holds a clip named 'a'");
  // The refused insertions leave both list and tree untouched.
  EXPECT_EQ(s.names(), (std::vector<Bytes>{"a", "caf\xe9"}));
  EXPECT_EQ(s.block_names(), (std::vector<Bytes>{"a", "caf\xe9"}));
}

TEST(cliplist, clip_number_of_an_entry) {
  Tree tree;
  // The clip number stands at bytes 2 to 5 of the row; 2 + 4 + 29 makes 35 bytes.
  const Bytes row = Bytes("\x01\x02", 2) + le32(7) + Bytes(29, '\x03');
  // The 0x104e in front and the twin 0x104f behind show that the first 0x104f is the one changed,
  // not the first part.
  Node* entry = tree.new_block(1, 0x1050, {tree.new_block(1, 0x104e, {}), tree.new_block(1, 0x104f, {tree.new_raw(-1, row)}),
                                           tree.new_block(1, 0x104f, {tree.new_raw(-1, row)})});
  set_clip_number(*entry, 0x01020304);
  EXPECT_EQ(entry->parts[1]->parts[0]->data, Bytes("\x01\x02", 2) + le32(0x01020304) + Bytes(29, '\x03'));
  EXPECT_EQ(entry->parts[2]->parts[0]->data, row);
  // On a run of 2 bytes the number is appended, growing it to 6, with no refusal.
  entry->parts[1]->parts[0]->data = "ab";
  set_clip_number(*entry, 5);
  EXPECT_EQ(entry->parts[1]->parts[0]->data, "ab" + le32(5));
  Node* none = tree.new_block(1, 0x1050, {tree.new_raw(-1, "x")});
  EXPECT_EQ(failure_of([&] { set_clip_number(*none, 1); }), "Crash: IndexError: list index out of range");
  EXPECT_EQ(compat::hex(pack_byte_u16le(7, 0x1234)), "073412");
}

TEST(cliplist, real_sessions) {
  if (testing::fixtures_dir().empty()) GTEST_SKIP() << "no fixtures";
  struct Case {
    const char* file;
    std::size_t clips;
    std::vector<Bytes> first_names;
  };
  const Case cases[] = {
      {"ptx/RegionTest.ptx", 3, {"region_name_region", "region_name_region-01", "region_name_region-03"}},
      {"ptx/TestPTX.ptx", 4, {"monoTone", "monoTone", "stereoTone.L", "stereoTone.R"}},
      {"ptx/modern/FoolMe/Fool Me - Public Domain Release.ptx", 25, {"Bass 1_bip.L", "Bass 1_bip.R"}},
      {"ptx/modern/ReipTest/Reip Test.ptx", 13, {}},
      {"ptx/modern/GAM250/GAM 250 Final Project.ptx", 260, {}},
      {"ptx/modern/GAM250/Session File Backups/GAM 250 Final Project.bak.042.ptx", 215, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    Tree tree;
    Bytes plain;
    std::string reason;
    ASSERT_TRUE(ptxtree::load(testing::read_file(testing::fixture(c.file)), plain, tree, reason)) << reason;
    // Read straight from the tree without a clip index, so the sessions whose track list the index
    // refuses can be read here too.
    const Node* block = tree.find_top_level(0x262a);
    ClipStore store;
    const ClipList list = read_clip_list(*block, store);
    EXPECT_EQ(list.size(), ptxtree::child_blocks(*block).size());
    EXPECT_EQ(compat::read_u32_le(block->parts[0]->data.data()), list.size());
    EXPECT_EQ(list.size(), c.clips);
    EXPECT_TRUE(in_name_order(list));
    for (std::size_t i = 0; i < c.first_names.size(); ++i) EXPECT_EQ(list[i]->name, c.first_names[i]);
    for (const ClipRecord* r : list) {
      EXPECT_TRUE(r->has_file);
      EXPECT_FALSE(r->stretched);
      // Names repeat in real sessions, monoTone for one, so the record is looked for by its
      // address within the range.
      const auto [first, last] = clips_named(list, r->name);
      EXPECT_TRUE(std::find(first, last, r) != last);
    }
  }
  // RegionTest's clips: one whole-file clip of file 0 and two parts of it.
  Tree tree;
  Bytes plain;
  std::string reason;
  ASSERT_TRUE(ptxtree::load(testing::read_file(testing::fixture("ptx/RegionTest.ptx")), plain, tree, reason));
  ClipStore store;
  const ClipList list = read_clip_list(*tree.find_top_level(0x262a), store);
  EXPECT_EQ(list[0]->length.value, 5910132);
  EXPECT_EQ(list[0]->head[4], 0);
  // 950000 + 1290000 = 2240000, inside the whole clip's 5910132.
  EXPECT_EQ(list[2]->start.value, 950000);
  EXPECT_EQ(list[2]->length.value, 1290000);
  for (const ClipRecord* r : list) EXPECT_EQ(r->file_number, 0u);
}

}  // namespace
}  // namespace korrin
