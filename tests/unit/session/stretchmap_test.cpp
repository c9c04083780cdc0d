// Stretch maps: the run a map is written as, reading it back (from the tree and after the
// session is written and parsed again), the clip's 0x2628 around it, every refusal; the pitch.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "session/ptx_cliplist.h"
#include "runtime/ptx_compat.h"
#include "session/ptx_ptxtree.h"
#include "session/ptx_stretchmap.h"
#include "support/session_builder.h"

namespace korrin {
namespace {

using testing::failure_of;

// The 16 bytes, as hex, that the written run has to begin with. A run whose first byte differs is
// not read as a map.
constexpr const char* kTag = "f14ed6f00f49414381ed380b62c36b02";

// A clip of a part (sync point of 8 bytes) as the clip template makes it, in a tree of its own.
struct OneClip {
  // tree has to stand before clip: members are initialized in the order they are declared, and
  // clip is made by a call on tree, which also has to stay alive as long as clip is used.
  Tree tree;
  Node* clip;
  explicit OneClip(const testing::ClipForm& form = {"part", 1000, 48000, 0, 8})
      : clip(tree.block_from_bytes(testing::clip_block(form), 0x2629)) {}
  // This is the clip's 0x2628. It is looked up on each call, so it still fits after a test has
  // replaced or changed the clip's parts.
  Node* head() const { return clip->parts[0]; }
};

TEST(stretchmap, writes_the_chosen_fields_and_reads_them_back) {
  OneClip c;
  // A copy is kept because the write splits this run in two and puts the map between the halves.
  const Bytes before = c.head()->parts[0]->data;
  // The numbers are the clip's start, its length in the file and its length when stretched. The
  // inner nodes are pairs of place and file offset, both counted from the clip's start; the two
  // end nodes are added by the function.
  write_stretch_map(c.tree, *c.clip, 1000, 48000, 96000, {{30000, 20000}, {60000, 35000}});

  // The clip's 0x2628: the old run up to 3 bytes past the sync point and 01, the map, the rest.
  const Node* head = c.head();
  ASSERT_EQ(head->parts.size(), 3u);
  // The byte at end + 3 is the only one replaced, by 01. The bytes before it stay in the first run
  // and those after it go to the last, so the two together are as long as the old run.
  const std::size_t end = before.size() - 55;  // the sync point ends 55 bytes before the run's end
  EXPECT_EQ(head->parts[0]->data, before.substr(0, end + 3) + "\x01");
  EXPECT_EQ(head->parts[2]->data, before.substr(end + 4));
  const Node* map_block = head->parts[1];
  EXPECT_TRUE(map_block->is_block());
  EXPECT_EQ(map_block->btype, 1);
  EXPECT_EQ(map_block->ctype, 0x2636);
  EXPECT_EQ(map_block->offset, -1);
  ASSERT_EQ(map_block->parts.size(), 1u);
  const Bytes& run = map_block->parts[0]->data;
  // A map is 38 bytes plus 12 for each node, and the two ends count: two inner nodes make 4 nodes
  // and 86 bytes. The u32 at 20 is the length after itself, 86 - 24 = 62 = 0x3e.
  EXPECT_EQ(run.size(), 38u + 12 * 4);
  // Places are written with the start added, file offsets without it. The node (30000, 20000)
  // becomes 204e0000 = 20000 and 1879000000 = 31000, and the end node becomes 48000 and 97000. The
  // u16 0300 is the node count less one.
  EXPECT_EQ(compat::hex(run), std::string(kTag) +
                                  "01460100"
                                  "3e000000"
                                  "0000"
                                  "04000000"
                                  "0800"
                                  "0300"
                                  "e803000000000000"
                                  "e803000000"
                                  "000000"
                                  "204e0000"
                                  "1879000000"
                                  "000000"
                                  "b8880000"
                                  "48ee000000"
                                  "000000"
                                  "80bb0000"
                                  "e87a010000"
                                  "000000");

  StretchMap map;
  ASSERT_TRUE(read_stretch_map(*map_block, map));
  EXPECT_EQ(map.origin, 1000u);
  // Read back, the places keep the start of 1000 in them and both end nodes are listed. The clip
  // list gives the same map in another form.
  EXPECT_EQ(map.nodes, (std::vector<StretchNode>{{1000, 0}, {31000, 20000}, {61000, 35000}, {97000, 48000}}));
}

TEST(stretchmap, clip_list_reads_a_written_map_from_the_session) {
  testing::SessionForm form;
  form.clip_side = true;
  form.tracks = {{0, "Mono", 1, 0}};
  form.files = {{"a.wav"}};
  form.clips = {{"a", 0, 48000, 0, 0}, {"a-01", 1000, 48000, 0, 8}};
  Tree tree;
  testing::parse_session(testing::session_plain(form), tree);
  // The first part of 0x262a is the run with the count, so parts[2] is the second clip, the one
  // made with a sync point of 8 bytes.
  Node* clip = tree.find_top_level(0x262a)->parts[2];
  write_stretch_map(tree, *clip, 1000, 48000, 96000, {{30000, 20000}, {60000, 35000}});
  Bytes plain;
  std::string reason;
  ASSERT_TRUE(tree.serialize(plain, reason)) << reason;

  Tree back;
  testing::parse_session(plain, back);
  ClipStore store;
  const ClipList list = read_clip_list(*back.find_top_level(0x262a), store);
  ASSERT_EQ(list.size(), 2u);
  const ClipRecord& r = *list[1];
  EXPECT_EQ(r.name, "a-01");
  EXPECT_EQ(r.start.value, 1000);
  EXPECT_EQ(r.length.value, 48000);
  EXPECT_TRUE(r.stretched);
  // The span is the last node's place less the first one's: 97000 - 1000 = 96000.
  EXPECT_EQ(r.stretch_span, 96000);
  // Here the nodes are the inner ones only, with the start taken off again: 31000 - 1000 = 30000.
  EXPECT_EQ(r.stretch_nodes, (std::vector<std::pair<std::int64_t, std::int64_t>>{{30000, 20000}, {60000, 35000}}));
  EXPECT_EQ(r.tail16, Bytes(16, '\0'));  // from the last run, the rest of the old one
  EXPECT_FALSE(list[0]->stretched);
  EXPECT_EQ(list[0]->stretch_span, 0);
}

TEST(stretchmap, no_inner_nodes) {
  OneClip c;
  // 0xffffffff is the largest length the 4-byte field takes, and 1 the smallest stretched length.
  // With no inner nodes the map still has its two ends, 38 + 2 * 12 = 62 bytes.
  write_stretch_map(c.tree, *c.clip, 0, 0xffffffff, 1, {});
  const Node* map_block = c.head()->parts[1];
  EXPECT_EQ(map_block->parts[0]->data.size(), 62u);
  StretchMap map;
  ASSERT_TRUE(read_stretch_map(*map_block, map));
  EXPECT_EQ(map.nodes, (std::vector<StretchNode>{{0, 0}, {1, 0xffffffff}}));
}

TEST(stretchmap, write_refusals) {
  struct Case {
    std::int64_t a, b, c;
    std::vector<StretchNode> inner;
    const char* message;
  };
  // The length has to be 1 to 0xffffffff, and start plus stretched length at most 0x7fffffffff:
  // 0x7ffffffffe + 1 just fits. Nodes must rise strictly in both numbers, so an equal place or
  // file offset is refused too. The last case has 8 nodes, of which the message shows the first
  // six.
  const Case cases[] = {
      {0, 0x100000000, 1, {}, "Refuse: a stretch map's numbers do not fit its fields"},
      {0, 0, 1, {}, "Refuse: a stretch map's numbers do not fit its fields"},
      {0x7fffffffff, 10, 1, {}, "Refuse: a stretch map's numbers do not fit its fields"},
      {0x7ffffffffe, 10, 1, {}, "no failure"},
      {-1, 10, 1, {}, "Refuse: a stretch map's numbers do not fit its fields"},
      {0, 10, 0, {}, "Refuse: a stretch map's numbers do not fit its fields"},
      {0, 10, INT64_MAX, {}, "Refuse: a stretch map's numbers do not fit its fields"},
      {0, 10, 20, {{5, 3}, {5, 4}},
       "Refuse: a stretch map's nodes do not rise in place and in the file: [(0, 0), (5, 3), (5, 4), (20, 10)]"},
      {0, 10, 20, {{5, 10}},
       "Refuse: a stretch map's nodes do not rise in place and in the file: [(0, 0), (5, 10), (20, 10)]"},
      {0, 10, 20, {{0, 1}},
       "Refuse: a stretch map's nodes do not rise in place and in the file: [(0, 0), (0, 1), (20, 10)]"},
      {0, 100, 100, {{1, 1}, {2, 2}, {3, 3}, {4, 4}, {6, 5}, {5, 6}},
       "Refuse: a stretch map's nodes do not rise in place and in the file: [(0, 0), (1, 1), (2, 2), "
       "(3, 3), (4, 4), (6, 5)]"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.message);
    OneClip c;
    const Bytes before = testing::clip_block({"part", 1000, 48000, 0, 8});
    EXPECT_EQ(failure_of([&] { write_stretch_map(c.tree, *c.clip, k.a, k.b, k.c, k.inner); }), k.message);
    if (std::string(k.message) != "no failure") {
      // A refusal has to come before the first change to the clip, so it must still serialize to
      // the bytes it was built from.
      EXPECT_EQ(ptxtree::serialize_block(*c.clip), before);
    }
  }
}

TEST(stretchmap, clip_shapes) {
  OneClip twice;
  // The first write leaves the 0x2628 with three parts, a run, the map and a run, so a second map
  // cannot be put in.
  write_stretch_map(twice.tree, *twice.clip, 0, 10, 20, {});
  EXPECT_EQ(failure_of([&] { write_stretch_map(twice.tree, *twice.clip, 0, 10, 20, {}); }),
            "Refuse: the clip's 0x2628 is not one run (stretched already?)");

  OneClip whole({"whole", 0, 48000, 0, 0});  // a sync point of 0 bytes: the form still fits
  EXPECT_EQ(failure_of([&] { write_stretch_map(whole.tree, *whole.clip, 0, 10, 20, {}); }), "no failure");

  OneClip longer;
  // The expected bytes are still where they were, but one byte more follows them. The rest of the
  // run has to have its exact length too.
  longer.head()->parts[0]->data += "x";
  EXPECT_EQ(failure_of([&] { write_stretch_map(longer.tree, *longer.clip, 0, 10, 20, {}); }),
            "Refuse: the clip's 0x2628 does not go on fe ff 00 00 00 00 after its values");
  OneClip other;
  Bytes& run = other.head()->parts[0]->data;
  // 55 bytes before the end is the first byte after the sync point, where fe is expected.
  run[run.size() - 55] = 0;
  EXPECT_EQ(failure_of([&] { write_stretch_map(other.tree, *other.clip, 0, 10, 20, {}); }),
            "Refuse: the clip's 0x2628 does not go on fe ff 00 00 00 00 after its values");

  OneClip cut;
  // The run ends soon after the name, inside the values, so reading them goes past its end. The
  // length 2 is given because the literal starts with a zero byte.
  cut.head()->parts[0]->data = testing::pt("part") + Bytes("\0\x10", 2);
  EXPECT_EQ(failure_of([&] { write_stretch_map(cut.tree, *cut.clip, 0, 10, 20, {}); }),
            "Crash: IndexError: index out of range");
  OneClip empty;
  empty.clip->parts.clear();
  EXPECT_EQ(failure_of([&] { write_stretch_map(empty.tree, *empty.clip, 0, 10, 20, {}); }),
            "Crash: IndexError: list index out of range");
  OneClip raw_first;
  raw_first.clip->parts.mut()[0] = raw_first.tree.new_raw(-1, "x");
  EXPECT_EQ(failure_of([&] { write_stretch_map(raw_first.tree, *raw_first.clip, 0, 10, 20, {}); }),
            "Crash: AttributeError: 'Raw' object has no attribute 'ctype'");
}

TEST(stretchmap, node_count_limit) {
  std::vector<StretchNode> inner;
  // 65534 inner nodes and two ends make 65536. The 16-bit field holds the count less one, so 65535
  // still fits; one node more needs 65536 and fails.
  for (std::int64_t i = 1; i <= 65534; ++i) inner.push_back({i, i});
  OneClip fits;
  write_stretch_map(fits.tree, *fits.clip, 0, 100000, 100000, inner);  // 65536 nodes
  StretchMap map;
  ASSERT_TRUE(read_stretch_map(*fits.head()->parts[1], map));
  EXPECT_EQ(map.nodes.size(), 65536u);
  inner.push_back({65535, 65535});
  OneClip over;
  EXPECT_EQ(failure_of([&] { write_stretch_map(over.tree, *over.clip, 0, 100000, 100000, inner); }),
            "Crash: struct.error: 'H' format requires 0 <= number <= 65535");
  // The failure while packing must also leave the clip as it was, with its 0x2628 still a single
  // run.
  EXPECT_EQ(over.head()->parts.size(), 1u);
}

TEST(stretchmap, maps_that_do_not_read) {
  Tree tree;
  Node* clip = tree.block_from_bytes(testing::clip_block({"part", 0, 48000, 0, 8}), 0x2629);
  write_stretch_map(tree, *clip, 0, 10, 20, {{5, 5}});
  Node* map_block = clip->parts[0]->parts[1];
  const Bytes good = map_block->parts[0]->data;
  struct Case {
    const char* name;
    Bytes run;
  };
  // Length and count are made to agree with the shortened run, 50 = 38 + 12 and 50 - 24 = 26, so
  // neither of them gives it away. A map needs at least its two end nodes.
  Bytes one_node = good.substr(0, 50);
  one_node.replace(20, 4, compat::pack_u32_le(26));
  one_node.replace(26, 4, compat::pack_u32_le(1));
  const Case cases[] = {
      {"one node in 50 bytes", one_node},
      {"byte 25 not 0", Bytes(good).replace(25, 1, "\x01")},
      {"the tag differs", Bytes(good).replace(0, 1, "\xf2")},
      {"the length field differs", Bytes(good).replace(20, 1, "\x01")},
      {"a node more than counted", good + Bytes(12, '\0')},
      {"shorter than counted", good.substr(0, good.size() - 1)},
  };
  StretchMap map;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    map_block->parts[0]->data = c.run;
    EXPECT_FALSE(read_stretch_map(*map_block, map));
  }
  // Reading the unchanged run again shows that the failures came from the changed bytes and not
  // from the block around them.
  map_block->parts[0]->data = good;
  EXPECT_TRUE(read_stretch_map(*map_block, map));
  // The run is good, but the block now has a second part, and a map block must hold just the one
  // run.
  map_block->parts.push_back(tree.new_raw(-1, "x"));
  EXPECT_FALSE(read_stretch_map(*map_block, map));
  // Read in the clip list: stretched, with a span of -1.
  ClipStore store;
  Node* list = tree.new_block(1, 0x262a, {tree.new_raw(-1, compat::pack_u32_le(1)), clip});
  const ClipList clips = read_clip_list(*list, store);
  EXPECT_TRUE(clips[0]->stretched);
  // -1 marks a clip that has a map which could not be read, as distinct from 0 for a clip without
  // one. The clip list itself does not fail on it.
  EXPECT_EQ(clips[0]->stretch_span, -1);
  EXPECT_TRUE(clips[0]->stretch_nodes.empty());
}

TEST(stretchmap, pitch) {
  struct Case {
    double semitones;
    const char* text;
    std::int32_t cents;
    const char* message;
    const char* fields;  // bytes 14 to 21 afterwards
  };
  // The limit is 24 semitones either way and 50 cents either way, each on its own: -3 with -51
  // cents is refused although it is far from 24 semitones. The fields are a 4-byte integer for the
  // semitones and a float for the cents: 18000000 is 24 and 00004842 is 50.0.
  const Case cases[] = {
      {24, "24", 50, "no failure", "1800000000004842"},
      {-24, "-24", -50, "no failure", "e8ffffff000048c2"},
      {0, "0", 0, "no failure", "0000000000000000"},
      {24, "24", 51,
       "Refuse: a pitch shift of 24 semitones and 51 cents: beyond +-24 semitones was not taught", nullptr},
      {25, "25", 0, "Refuse: a pitch shift of 25 semitones and 0 cents: beyond +-24 semitones was not taught",
       nullptr},
      {-3, "-3", -51,
       "Refuse: a pitch shift of -3 semitones and -51 cents: beyond +-24 semitones was not taught", nullptr},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.message);
    OneClip c;
    const Bytes before = c.clip->parts[1]->data;
    // Despite its name, check_pitch also writes the two fields when the numbers are accepted. The
    // text is the form of the semitones used in the message.
    EXPECT_EQ(failure_of([&] { check_pitch(*c.clip, k.semitones, k.text, k.cents); }), k.message);
    const Bytes& after = c.clip->parts[1]->data;
    if (k.fields == nullptr) {
      EXPECT_EQ(after, before);
    } else {
      EXPECT_EQ(compat::hex(after.substr(14, 8)), k.fields);
      // Only the 8 bytes from 14 to 21 may change; the rest of the run is compared on both sides
      // of them.
      EXPECT_EQ(after.substr(0, 14) + after.substr(22), before.substr(0, 14) + before.substr(22));
    }
  }
  OneClip shorter;
  // One byte less makes the run 47 bytes long, which is refused, as is a clip that has only its
  // 0x2628 left.
  shorter.clip->parts[1]->data.pop_back();
  EXPECT_EQ(failure_of([&] { check_pitch(*shorter.clip, 1, "1", 0); }),
            "Refuse: the clip's run after its 0x2628 is not the 48-byte form");
  OneClip no_run;
  no_run.clip->parts.resize(1);
  EXPECT_EQ(failure_of([&] { check_pitch(*no_run.clip, 1, "1", 0); }),
            "Refuse: the clip's run after its 0x2628 is not the 48-byte form");
  OneClip other;
  // Byte 22 comes right after the pitch fields and byte 9 before them. A change to either is
  // refused, so bytes on both sides of the fields are checked.
  other.clip->parts[1]->data[22] = 0;
  EXPECT_EQ(failure_of([&] { check_pitch(*other.clip, 1, "1", 0); }),
            "Refuse: the clip's 48-byte run does not hold 1.0, 1.0 before its pitch: not taught");
  OneClip other2;
  other2.clip->parts[1]->data[9] = 0x40;
  EXPECT_EQ(failure_of([&] { check_pitch(*other2.clip, 1, "1", 0); }),
            "Refuse: the clip's 48-byte run does not hold 1.0, 1.0 before its pitch: not taught");
}

}  // namespace
}  // namespace korrin
