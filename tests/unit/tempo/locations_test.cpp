// Memory locations: the stored marker and note templates read back by the location readers,
// the list block's forms, the comment copies, the GUIDs a step invents, the marker byte and
// the per-track parts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/ptx_compat.h"
#include "session/ptx_ptxtree.h"
#include "session/ptx_templates.h"
#include "support/session_builder.h"
#include "support/support.h"
#include "tempo/ptx_locations.h"

namespace korrin {
namespace {

using testing::block;
using testing::le32;

std::string refusal(const std::function<void()>& f) {
  try {
    f();
  } catch (const ex::Refuse& r) {
    return r.message;
  }
  return "(no refusal)";
}

Node* marker_template(Tree& tree) { return tree.template_block(templates::marker_note[0], "0x2077"); }
Node* note_template(Tree& tree) { return tree.template_block(templates::marker_note[1], "0x2077"); }

// The note template with its comment copies replaced: the first in the first run at d + 76,
// the whole one in the second run at 4.
Node* note_with(Tree& tree, const Bytes& first, const Bytes& whole) {
  Node* note = note_template(tree);
  Bytes& r0 = note->parts[0]->data;
  Bytes& r2 = note->parts[2]->data;
  const std::size_t at = 23 + 76;
  const std::uint32_t held = compat::struct_unpack_u32_le(r0, at);
  r0 = r0.substr(0, at) + testing::pt(first) + r0.substr(at + 4 + held);
  r2 = Bytes(4, '\0') + testing::pt(whole) + r2.substr(8 + held);
  return note;
}

TEST(Locations, StoredTemplatesReadAsTheirFieldTablesSay) {
  Tree tree;
  const Node* marker = marker_template(tree);
  EXPECT_EQ(marker->btype, 0x12);
  const LocationRead m = read_marker(*marker, "the template");
  EXPECT_EQ(m.number, 1);
  EXPECT_EQ(m.name, "Verse");
  EXPECT_EQ(m.start, 48000u);
  EXPECT_EQ(m.end, 48000u);
  EXPECT_EQ(m.name_end, 15u);
  EXPECT_EQ(m.tracks, 1u);
  EXPECT_EQ(m.r0.size(), m.name_end + m.tracks + 125);
  EXPECT_EQ(m.r2.size(), 51u);
  EXPECT_EQ(compat::hex(m.guid), "6a11d606aa86a54cba18cae522b94913");
  // Colour 3: the value 5 before the final count and its run in the first 0x4826.
  EXPECT_EQ(compat::struct_unpack_u16_le(m.r0, m.r0.size() - 6), 5);
  EXPECT_EQ(marker_colors()[3].value, 5);
  EXPECT_EQ(marker->parts[3]->parts[0]->data, marker_colors()[3].run);

  const Node* note = note_template(tree);
  const LocationComment n = read_location_comment(*note, "the template");
  EXPECT_EQ(n.number, 1);
  EXPECT_EQ(n.name, "Project notes");
  EXPECT_EQ(n.comment, "Line 1\nLine 2");
  EXPECT_EQ(compat::hex(note->parts[2]->data.substr(note->parts[2]->data.size() - 28, 16)),
            "34d711bb0376164d9bdc8d6bc189ee08");

  // Each reader refuses the other kind.
  EXPECT_EQ(refusal([&] { read_marker(*note, "IN"); }),
            "IN: a marker's first run starts 010023000000");
  EXPECT_EQ(refusal([&] { read_location_comment(*marker, "IN"); }),
            "IN: not a None location (03010000)");
}

TEST(Locations, ListBlockForms) {
  struct Case {
    const char* what;
    std::vector<Bytes> parts;
    std::string refusal;  // empty: accepted
  };
  Tree scratch;
  const Bytes loc = ptxtree::serialize_block(*marker_template(scratch));
  const std::vector<Case> cases = {
      {"empty", {Bytes(12, '\0')}, ""},
      {"empty run not zero", {Bytes("\1", 1) + Bytes(11, '\0')},
       "0x2030 holds no marker and its run is 010000000000000000000000"},
      {"one", {le32(1), loc, Bytes(8, '\0')}, ""},
      {"miscounted", {le32(2), loc, loc, loc, Bytes(8, '\0')},
       "0x2030 counts 02000000 for 3 markers"},
      {"bad end", {le32(1), loc, Bytes(7, '\0')}, "0x2030 does not end in 8 zero bytes"},
      {"no first run", {loc, Bytes(8, '\0')}, "0x2030 has no first run"},
  };
  for (const Case& c : cases) {
    testing::BuiltSession s(std::vector<Bytes>{block(0x2030, c.parts, 4)});
    std::vector<Node*> list;
    const std::string got = refusal([&] { marker_count(s.tree, list); });
    if (c.refusal.empty()) {
      EXPECT_EQ(got, "(no refusal)") << c.what;
      continue;
    }
    EXPECT_EQ(got, c.refusal) << c.what;
  }
  // An empty list becomes runs of 4 and 8 zero bytes, between which new locations go.
  testing::BuiltSession s(std::vector<Bytes>{block(0x2030, {Bytes(12, '\0')}, 4)});
  std::vector<Node*> list;
  Node* l = marker_count(s.tree, list);
  EXPECT_TRUE(list.empty());
  ASSERT_EQ(l->parts.size(), 2u);
  EXPECT_EQ(l->parts[0]->data, Bytes(4, '\0'));
  EXPECT_EQ(l->parts[1]->data, Bytes(8, '\0'));
}

TEST(Locations, ChildFormsAndCounts) {
  Tree tree;
  Node* marker = marker_template(tree);
  std::vector<std::uint32_t> ids;
  std::uint64_t k = 9;
  EXPECT_TRUE(location_child_ids(*marker, ids, k));
  EXPECT_EQ(k, 1u);
  // No 0x2506 at all still has the taught child form; the reader then needs part 2 a run.
  Node* bare = marker_template(tree);
  bare->parts.erase(bare->parts.begin() + 1);
  EXPECT_TRUE(location_child_ids(*bare, ids, k));
  EXPECT_EQ(k, 0u);
  EXPECT_EQ(refusal([&] { read_marker(*bare, "IN"); }),
            "IN: a marker holds 0 0x2506 and counts 1 and 1 tracks");
  Node* swapped = marker_template(tree);
  std::swap(swapped->parts.mut()[3], swapped->parts.mut()[5]);
  EXPECT_FALSE(location_child_ids(*swapped, ids, k));
  EXPECT_EQ(refusal([&] { read_marker(*swapped, "IN"); }),
            "IN: a 0x2077 holds 2506 4827 4826 4826");
  Node* short_run = marker_template(tree);
  short_run->parts[0]->data.resize(60);
  EXPECT_EQ(refusal([&] { read_marker(*short_run, "IN"); }),
            "IN: a marker's first run is too short");
  // Three tracks: three 0x2506 in the place of the one.
  Node* three = marker_template(tree);
  spread_track_parts(tree, *three, 3);
  EXPECT_TRUE(location_child_ids(*three, ids, k));
  EXPECT_EQ(k, 3u);
  EXPECT_EQ(ptxtree::ids_text(ids), "2506 2506 2506 4826 4826 4827");
  EXPECT_EQ(refusal([&] { read_marker(*three, "IN"); }),
            "IN: a marker holds 3 0x2506 and counts 1 and 1 tracks");
}

TEST(Locations, CommentCopies) {
  Tree tree;
  const Bytes long_text(300, 'x');
  EXPECT_EQ(read_location_comment(*note_with(tree, long_text.substr(0, 255), long_text), "IN")
                .comment,
            long_text);
  Bytes differ = long_text.substr(0, 255);
  differ[100] = 'y';
  EXPECT_EQ(refusal([&] { read_location_comment(*note_with(tree, differ, long_text), "IN"); }),
            "IN: the comment's two copies differ");
  // A first copy cut back to the last character boundary before 255 bytes is the comment's
  // own first copy too: 254 bytes of x, then a 2-byte character across the 255th byte.
  const Bytes wide = Bytes(254, 'x') + "\xc3\xa9" + "tail";
  EXPECT_EQ(first_comment_copy(wide), Bytes(254, 'x'));
  EXPECT_EQ(read_location_comment(*note_with(tree, Bytes(254, 'x'), wide), "IN").comment, wide);
  EXPECT_EQ(read_location_comment(*note_with(tree, wide.substr(0, 255), wide), "IN").comment,
            wide);
  // A comment that is not UTF-8 ends the step as an internal failure.
  try {
    read_location_comment(*note_with(tree, "\xff", "\xff"), "IN");
    ADD_FAILURE() << "no crash";
  } catch (const ex::Crash& c) {
    EXPECT_EQ(c.message, "UnicodeDecodeError: 'utf-8' codec can't decode the comment");
  }
  std::uint64_t end = 0;
  EXPECT_EQ(refusal([&] { read_comment_run(le32(5) + "abc", 0, "IN", end); }),
            "IN: a comment of 5 bytes runs past its run");
  EXPECT_EQ(read_comment_run("zz" + le32(3) + "abcd", 2, "IN", end), "abc");
  EXPECT_EQ(end, 9u);
}

TEST(Locations, InventedGuids) {
  const Bytes seed = "marker" + Bytes(32, '\x11') + "Verse";
  GuidSet used;
  const Bytes first = invent_marker_guid(seed, used, "");
  EXPECT_EQ(first.size(), 16u);
  EXPECT_EQ(invent_marker_guid(seed, used, ""), first);  // the same seed and set, the same GUID
  EXPECT_EQ(static_cast<std::uint8_t>(first[6]) & 0xf0, 0x40);
  EXPECT_EQ(static_cast<std::uint8_t>(first[8]) & 0xc0, 0x80);
  used.insert(first);
  const Bytes second = invent_marker_guid(seed, used, "");
  EXPECT_NE(second, first);
  // The template's own GUID is never taken either.
  EXPECT_NE(invent_marker_guid(seed, {}, first), first);
  // Over many seeds no GUID holds the block marker byte.
  for (int i = 0; i < 2000; ++i)
    EXPECT_EQ(invent_marker_guid(seed + std::to_string(i), used, "").find('Z'), Bytes::npos);
}

TEST(Locations, MarkerByte) {
  const Bytes shipped =
      testing::read_file(std::string(KORRIN_SOURCE_DIR) + "/data/faltrix_empty_48k24.ptx");
  Tree tree;
  Bytes plain;
  ptxtree::load_or_raise(tree, shipped, plain);
  EXPECT_EQ(marker_flag_run(tree, 0)->data.size(), 11u);
  EXPECT_EQ(refusal([&] { marker_flag_run(tree, 2); }),
            "the first 0x251c holds 0 at +6 in a session of 2 marker(s)");
  std::vector<Node*> list;
  Node* l = marker_count(tree, list);
  EXPECT_TRUE(list.empty());
  set_location_count(*l, 7);
  EXPECT_EQ(l->parts[0]->data, le32(7));
}

}  // namespace
}  // namespace korrin
