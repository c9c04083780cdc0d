// The template builders: each on its own stored template, with the sizes and offsets of the
// fields it writes, the refusals of its form checks as tables, and the final check for the
// template's identity.
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ptx_compat.h"
#include "ptx_ptxtree.h"
#include "ptx_templates.h"
#include "ptx_trackbuild.h"
#include "ptx_trackforms.h"
#include "support/session_builder.h"

namespace korrin {
namespace {

using testing::failure_of;
using testing::le16;
using testing::le32;
using testing::pt;

// The context goes into a builder and comes back at the head of its form refusals, as "Refuse: ",
// the context, a colon and the reason. The final check for the template's own id or GUID answers
// without it, so those expected messages do not start from one of these strings.
constexpr const char* kAuxContext = "template (KORRIN_AUX_A1.ptx)";
constexpr const char* kMonoAuxContext = "template (KORRIN_AUX_A2.ptx)";
constexpr const char* kMasterContext = "template (KORRIN_MASTER1_M1.ptx)";
constexpr const char* kVcaContext = "template (KORRIN_VCA_V1.ptx)";
constexpr const char* kVideoContext = "template (KORRIN_VIDPAIR_b.ptx)";
constexpr const char* kMidiContext = "template (KORRIN_MIDI2_M2.ptx)";
constexpr const char* kStereoContext = "template (KORRIN_TRK_M1b.ptx -> KORRIN_TRK_S2.ptx)";

// A new id, '*' and three zero bytes and a counted number, and a GUID, none holding 0x5a.
Bytes new_id(std::uint32_t n) { return Bytes("*\0\0\0", 4) + le32(0x01020304) + le32(n); }
// Twelve filler bytes and the number make 16 bytes, the stride at which the counters runs hold
// their GUIDs.
Bytes new_guid(std::uint32_t n) { return Bytes(12, '\x11') + le32(n); }

// Ten GUIDs, as many as a counters run has places for. They differ only in their last four bytes,
// so a GUID written to the wrong place fails its comparison.
std::vector<Bytes> new_guids() {
  std::vector<Bytes> out;
  for (std::uint32_t k = 0; k < 10; ++k) out.push_back(new_guid(k));
  return out;
}

// The values run from 201 to 210, one for each of the ten counter places, and none repeats.
std::vector<std::uint32_t> new_counters() {
  std::vector<std::uint32_t> out;
  for (std::uint32_t k = 0; k < 10; ++k) out.push_back(201 + k);
  return out;
}

// The name's end in a name-list entry, and the track id after it.
std::uint64_t name_end(const Bytes& entry) { return 6 + compat::read_u32_le(entry.data() + 2); }
// Six bytes lie between the name and the id: the two-byte channel field and four zero bytes. For
// "Bus 7" the name ends at 6 + 5 = 11, the id takes bytes 17 to 28, and three more bytes close the
// 32-byte entry.
Bytes entry_id(const Bytes& entry) { return entry.substr(name_end(entry) + 6, 12); }

// Holds for blocks whose first part is a raw run. The reference points into the node, so it shows
// what the builder wrote in place; at() throws on a block without parts.
const Bytes& run0(const Node* block) { return block->parts.at(0)->data; }

// The blocks of a stored table, made in the tree, and its entry.
struct Stored {
  // The name-list entry is plain bytes and no block, which is why it is kept apart from the nodes.
  Bytes entry;
  // In table order, which the tests rely on when they index: 0 and 1 are the 0x251a blocks, 2 the
  // 0x210b, 3 the strip and 4 the 0x2589.
  std::vector<Node*> blocks;
};

Stored stored(Tree& tree, std::span<const TemplateRecord> table) {
  Stored s;
  for (const TemplateRecord& r : table) {
    // A content id of 0xffffffff marks a record of raw bytes. The first one becomes the entry; a
    // further one is passed over and makes no block, so the block indexes do not shift.
    if (r.content_id == 0xffffffff) {
      if (s.entry.empty()) s.entry = Bytes(r.view());
      continue;
    }
    s.blocks.push_back(tree.template_block(r, r.name));
  }
  return s;
}

// The new track's bytes: its entry and its blocks.
Bytes track_bytes(const Bytes& entry, const std::vector<Node*>& blocks) {
  // Serializing takes in the nested blocks too, so a search of the result covers the whole new
  // track and not only the runs a test looks at by name.
  Bytes out = entry;
  for (const Node* b : blocks) out += ptxtree::serialize_block(*b);
  return out;
}

// The number, the shown number and the position are 8, 9 and 7, all different, so a builder that
// swaps two of them fails. The 9 goes into the entry and the 0x251a runs, the 8 into the number
// run, and the 7 into the first two bytes of the 0x2589.
NewTrackFacts family_facts(const Bytes& name = "Bus 7") {
  NewTrackFacts f;
  f.name = name;
  f.track_id = new_id(7);
  f.shown_number = 9;
  f.number = 8;
  f.position = 7;
  f.counters = new_counters();
  f.guids = new_guids();
  return f;
}

// ---------------------------------------------------------------------------------------------
// Aux tracks.

TEST(trackbuild, aux_track_on_both_templates) {
  // Two channels pick the stereo template and one the mono template; each must hold the channel
  // count it is asked for, or the builder refuses it.
  for (std::uint32_t channels : {1u, 2u}) {
    SCOPED_TRACE(channels);
    Tree tree;
    const TrackTemplate t = tree.aux_track_template(channels);
    // The id is noted before the build so that the last check of the loop can search the finished
    // track for it.
    const Bytes template_id = entry_id(t.entry);
    AuxStripParts parts;
    const NewTrackFacts facts = family_facts();
    const Bytes entry = build_aux_track(t.entry, t.blocks, channels, facts, "template (" + t.label + ")", parts);

    // The kind (2 for an aux) comes first, then the counted name. The channel field holds the
    // count less one, so 0 is mono and 1 is stereo. After the id come the shown number in one byte
    // and two zero bytes.
    EXPECT_EQ(entry, le16(2) + pt("Bus 7") + le16(channels - 1) + Bytes(4, '\0') + new_id(7) +
                         Bytes(1, '\x09') + Bytes(2, '\0'));
    // Both 0x251a runs start like the entry, with 2 + 4 + 5 = 11 bytes of kind and counted name,
    // and go on for a fixed 42. The id stands in that tail twice, at 6 and at 28, with the shown
    // number right behind the first; a builder that replaces only one copy leaves the template's
    // id behind.
    for (int k = 0; k < 2; ++k) {
      const Bytes& run = run0(t.blocks[k]);
      ASSERT_EQ(run.size(), 11u + 42u);
      EXPECT_EQ(run.substr(0, 11), le16(2) + pt("Bus 7"));
      EXPECT_EQ(run.substr(11 + 6, 12), new_id(7));
      EXPECT_EQ(run.substr(11 + 18, 4), le32(9));
      EXPECT_EQ(run.substr(11 + 28, 12), new_id(7));
    }
    // Four bytes, the counted name of nine, and 32 more. The id is at 4 + 9 + 4 = 17, so its place
    // moves with the length of the name.
    const Bytes& list_run = run0(t.blocks[2]);
    EXPECT_EQ(list_run.size(), 4u + 9u + 32u);
    EXPECT_EQ(list_run.substr(4, 9), pt("Bus 7"));
    EXPECT_EQ(list_run.substr(17, 12), new_id(7));

    EXPECT_EQ(run0(parts.name_block).substr(0, 9), pt("Bus 7"));
    EXPECT_EQ(parts.width_run->data[0], static_cast<char>(channels - 1));
    const Bytes& counters = parts.counters_run->data;
    // The counters fill bytes 4 to 43, four bytes each. The GUIDs start at 89, right behind their
    // own two-byte count at 87, and end at 89 + 160 = 249.
    for (std::uint32_t k = 0; k < 10; ++k) {
      EXPECT_EQ(counters.substr(4 + 4 * k, 4), le32(201 + k));
      EXPECT_EQ(counters.substr(89 + 16 * k, 16), new_guid(k));
    }
    EXPECT_EQ(counters.substr(87, 2), le16(10));
    EXPECT_EQ(parts.number_run->data, le32(8));
    // A new track has both flags of its 0x2015 set: the first byte of the 62-byte run, and the
    // last four bytes of the 8-byte run.
    EXPECT_EQ(parts.flag_run->data[0], 1);
    EXPECT_EQ(parts.end_flag_run->data.substr(4), le32(1));
    // The position is followed by a 1 that marks the track as shown; the refusal table clears it
    // to get a hidden track's block.
    EXPECT_EQ(run0(t.blocks[4]).substr(0, 4), le16(7) + le16(1));
    EXPECT_EQ(track_bytes(entry, t.blocks).find(template_id), Bytes::npos);
  }
}


// Nodes of a template strip that the cases change.
Node* head_of(Node* strip) { return strip->parts.at(0); }
// Takes the group block, not the strip: callers pass the first part of the 0x261b.
Node* name_block_of(Node* group) { return ptxtree::children_with_id(*group, 0x2619).at(0); }
// The 0x2015 sits deeper in the strip, so the whole tree below it is walked and the first match is
// taken. The cases use the result without a test for null, so the strip must hold one.
Node* flags_of(Node* strip) {
  for (Node* b : ptxtree::walk(*strip))
    if (b->ctype == 0x2015) return b;
  return nullptr;
}
// The run is found by its place, directly behind the last 0x260d, and not by its size, so a case
// may shorten it and still reach it. The head must hold at least one 0x260d, since back() is taken
// unchecked.
Node* last_slot_run(Node* head) {
  const std::vector<Node*> slots = ptxtree::children_with_id(*head, 0x260d);
  return head->parts.at(ptxtree::index_of_part(*head, slots.back()) + 1);
}
// Splits the last run of the name block in the middle of the track id it holds.
void split_last_name_run(Tree& tree, Node* name_block) {
  // The bytes are copied before the node is cut to its first ten, because the second run is made
  // from the rest. Joined, the two runs are the same bytes as before; only the boundary is new.
  Node* last = name_block->parts.back();
  const Bytes bytes = last->data;
  last->data = bytes.substr(0, 10);
  name_block->parts.push_back(tree.new_raw(-1, bytes.substr(10)));
}

// One case of a table: a change made to the template's entry, blocks or facts, and the failure.
struct Change {
  const char* name;
  // Called on a freshly made template and fresh facts, just before the build, so it can spoil
  // either the stored form or the values asked for.
  std::function<void(Tree&, Bytes&, std::vector<Node*>&, NewTrackFacts&)> change;
  // The whole failure text with its "Refuse: " prefix; it is compared for equality, not searched.
  std::string message;
};

// Most cases break one form check of the stereo template. The last two leave its form intact and
// instead put a piece of the template's identity into the facts, which only the final check over
// the finished track can notice.
TEST(trackbuild, aux_refusals) {
  const std::string c = kAuxContext;
  const Change cases[] = {
      {"an entry of kind 1", [](Tree&, Bytes& e, std::vector<Node*>&, NewTrackFacts&) { e[0] = 1; },
       "Refuse: " + c + ": the name-list entry is not an aux track's"},
      {"an entry of the mono form", [](Tree&, Bytes& e, std::vector<Node*>&, NewTrackFacts&) { e[name_end(e)] = 0; },
       "Refuse: " + c + ": not the entry of a 2-channel aux made by Pro Tools 2026"},
      {"a 0x251a with another second id",
       [](Tree&, Bytes&, std::vector<Node*>& b, NewTrackFacts&) { b[1]->parts[0]->data[10 + 28 + 11] ^= 1; },
       "Refuse: " + c + ": 0x251a is not an empty new aux's"},
      {"a 0x210b of two parts",
       [](Tree& t, Bytes&, std::vector<Node*>& b, NewTrackFacts&) { b[2]->parts.push_back(t.new_raw(-1, "x")); },
       "Refuse: " + c + ": 0x210b is not the track's"},
      {"a strip of three parts",
       [](Tree& t, Bytes&, std::vector<Node*>& b, NewTrackFacts&) { b[3]->parts.push_back(t.new_raw(-1, "x")); },
       "Refuse: " + c + ": the strip is not 0x261b, 0x200d"},
      {"a run first in the 0x261b",
       [](Tree& t, Bytes&, std::vector<Node*>& b, NewTrackFacts&) {
         // The extra run takes the first place, which moves the 0x102d to index 1.
         Node* head = head_of(b[3]);
         head->parts.insert(head->parts.begin(), t.new_raw(-1, "x"));
       },
       "Refuse: " + c + ": no 0x102d first"},
      {"ten slots",
       [](Tree&, Bytes&, std::vector<Node*>& b, NewTrackFacts&) {
         // A second slot out of eleven is removed, which leaves ten. The last slot stays, so the
         // counters run is still found behind it and the slot count is what fails.
         Node* head = head_of(b[3]);
         head->parts.erase(head->parts.begin() + ptxtree::index_of_part(*head, ptxtree::children_with_id(*head, 0x260d)[1]));
       },
       "Refuse: " + c + ": 10 0x260d"},
      {"an input already set",
       [](Tree&, Bytes&, std::vector<Node*>& b, NewTrackFacts&) { last_slot_run(head_of(b[3]))->data[60] = 1; },
       "Refuse: " + c + ": the run after the last 0x260d is not counters, no input, ten GUIDs"},
      {"two insert lists",
       [](Tree& t, Bytes&, std::vector<Node*>& b, NewTrackFacts&) {
         // A copy of the block already there gives the right type twice, so the count alone is
         // wrong.
         Node* head = head_of(b[3]);
         head->parts.push_back(t.clone_block(*ptxtree::children_with_id(*head, 0x2627)[0]));
       },
       "Refuse: " + c + ": 2 0x2627"},
      {"a flag run of 61 bytes",
       [](Tree&, Bytes&, std::vector<Node*>& b, NewTrackFacts&) { flags_of(b[3])->parts[1]->data.pop_back(); },
       "Refuse: " + c + ": the flag runs of 0x2015 are not the 62-byte and the 8-byte one"},
      {"two 0x2434",
       [](Tree& t, Bytes&, std::vector<Node*>& b, NewTrackFacts&) {
         // Inserted behind the 62-byte run at index 1, so the two parts before it keep their
         // places.
         Node* flags = flags_of(b[3]);
         flags->parts.insert(flags->parts.begin() + 2, t.clone_block(*ptxtree::children_with_id(*flags, 0x2434)[0]));
       },
       "Refuse: " + c + ": 2 0x2434"},
      {"a name block of another name",
       [](Tree&, Bytes&, std::vector<Node*>& b, NewTrackFacts&) {
         // Byte 4 is the first letter, behind the four-byte length. The length still fits, but the
         // name no longer matches the entry's.
         name_block_of(head_of(b[3])->parts[0])->parts[0]->data[4] = 'v';
       },
       "Refuse: " + c + ": 0x2619 holds the name b'verb'"},
      {"the track id split across two runs of the name block",
       [](Tree& t, Bytes&, std::vector<Node*>& b, NewTrackFacts&) {
         // The id is looked for within single runs, so the cut copy is found in neither half and
         // the count falls from 3 to 2.
         split_last_name_run(t, name_block_of(head_of(b[3])->parts[0]));
       },
       "Refuse: " + c + ": the track id occurs 2 times in 0x2619, expected 3"},
      {"a mono width run",
       [](Tree&, Bytes&, std::vector<Node*>& b, NewTrackFacts&) { head_of(b[3])->parts[1]->data[0] = 0; },
       "Refuse: " + c + ": byte 0 of the run after 0x102d is not 1"},
      {"a hidden track's 0x2589",
       [](Tree&, Bytes&, std::vector<Node*>& b, NewTrackFacts&) { b[4]->parts[0]->data[2] = 0; },
       "Refuse: " + c + ": 0x2589 is not a shown track's"},
      {"a new name holding the template's id",
       [](Tree&, Bytes& e, std::vector<Node*>&, NewTrackFacts& f) { f.name = "x" + entry_id(e); },
       "Refuse: the template's own track id is still in the new track"},
      {"a new GUID that is the template's",
       [](Tree&, Bytes&, std::vector<Node*>& b, NewTrackFacts& f) {
         // The template's sixth GUID, at 89 + 80 = 169, is given as the new fourth one. The place
         // differs on purpose: the check must find the old GUID anywhere in the track, not just
         // compare place by place.
         f.guids[3] = last_slot_run(head_of(b[3]))->data.substr(89 + 16 * 5, 16);
       },
       "Refuse: the template's own GUID is still in the new track"},
  };
  // Tree, template and facts are made anew for each case, since the changes and the build edit the
  // nodes in place.
  for (const Change& k : cases) {
    SCOPED_TRACE(k.name);
    Tree tree;
    TrackTemplate t = tree.aux_track_template(2);
    NewTrackFacts facts = family_facts();
    k.change(tree, t.entry, t.blocks, facts);
    AuxStripParts parts;
    EXPECT_EQ(failure_of([&] { build_aux_track(t.entry, t.blocks, 2, facts, kAuxContext, parts); }), k.message);
  }
}

// The mono template's channel field is 0, so two or three channels are refused as not matching.
// Zero channels would need a field of 0 - 1, which does not fit an unsigned 16-bit value, so that
// case fails earlier as a crash and not as a refusal.
TEST(trackbuild, aux_channel_counts_the_template_does_not_hold) {
  const struct {
    std::uint32_t channels;
    const char* message;
  } cases[] = {
      {2, "Refuse: template (KORRIN_AUX_A2.ptx): not the entry of a 2-channel aux made by Pro Tools 2026"},
      {3, "Refuse: template (KORRIN_AUX_A2.ptx): not the entry of a 3-channel aux made by Pro Tools 2026"},
      {0, "Crash: struct.error: 'H' format requires 0 <= number <= 65535"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.channels);
    Tree tree;
    const TrackTemplate t = tree.aux_track_template(1);
    AuxStripParts parts;
    EXPECT_EQ(failure_of([&] { build_aux_track(t.entry, t.blocks, k.channels, family_facts(), kMonoAuxContext, parts); }),
              k.message);
  }
}

// ---------------------------------------------------------------------------------------------
// The master fader.

TEST(trackbuild, master_fader_levels) {
  const struct {
    std::int32_t fader;
    // Levels count in tenths of a dB. The first field takes the level up to 60 (+6 dB), the second
    // what lies above that, and the third the whole: 120 is stored as 60, 60 and 120, while -1440
    // needs no second part.
    std::int32_t capped, rest, whole;
    // The lane holds the whole level in 16 bits: -1440 is 65536 - 1440 = 64096, or 0xfa60, stored
    // low byte first.
    Bytes lane;
  } cases[] = {
      {0, 0, 0, 0, le16(0)},
      {60, 60, 0, 60, le16(60)},
      {120, 60, 60, 120, le16(120)},
      {-1440, -1440, 0, -1440, Bytes("\x60\xfa", 2)},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.fader);
    Tree tree;
    Stored t = stored(tree, templates::master_track);
    const Bytes template_id = entry_id(t.entry);
    NewTrackFacts facts = family_facts("Master");
    facts.fader = k.fader;
    MasterStripParts parts;
    const Bytes entry = build_master_track(t.entry, t.blocks, facts, kMasterContext, parts);
    EXPECT_EQ(entry, le16(5) + pt("Master") + le16(1) + Bytes(4, '\0') + new_id(7) + Bytes(1, '\x09') + Bytes(2, '\0'));
    const Bytes& out = parts.output_run->data;
    EXPECT_EQ(out.size(), 279u);
    // These three offsets and the lane's byte 26 are the four places of the level, and they must
    // agree: the builder writes them all, and demands that they are all at 0 dB in the template.
    EXPECT_EQ(out.substr(1, 4), le32(static_cast<std::uint32_t>(k.capped)));
    EXPECT_EQ(out.substr(74, 4), le32(static_cast<std::uint32_t>(k.rest)));
    EXPECT_EQ(out.substr(87, 4), le32(static_cast<std::uint32_t>(k.whole)));
    EXPECT_EQ(parts.volume_lane->data.substr(26, 2), k.lane);
    // The literal bytes check the sign extension to 32 bits without going through le32 and the
    // cast.
    if (k.fader == -1440) {
      EXPECT_EQ(out.substr(1, 4), Bytes("\x60\xfa\xff\xff", 4));
    }
    const Bytes& counters = parts.counters_run->data;
    EXPECT_EQ(counters.size(), 279u);
    // The master's counters and GUIDs each sit two bytes later than in the aux's run, at 6 and 91
    // in place of 4 and 89.
    for (std::uint32_t n = 0; n < 10; ++n) {
      EXPECT_EQ(counters.substr(6 + 4 * n, 4), le32(201 + n));
      EXPECT_EQ(counters.substr(91 + 16 * n, 16), new_guid(n));
    }
    EXPECT_EQ(run0(parts.name_block).substr(0, 10), pt("Master"));
    EXPECT_EQ(parts.number_run->data, le32(8));
    EXPECT_EQ(run0(t.blocks[4]).substr(0, 4), le16(7) + le16(1));
    EXPECT_EQ(track_bytes(entry, t.blocks).find(template_id), Bytes::npos);
    // The strip reads as a master's with its level set; the reader does not look at it.
    const MasterStripParts again = read_master_strip(*t.blocks[3], "the master");
    // Pointers are compared, not bytes: the second read must find the very nodes that the builder
    // handed out, so the level was written into them in place.
    EXPECT_EQ(again.output_run, parts.output_run);
    EXPECT_EQ(again.volume_lane, parts.volume_lane);
    EXPECT_EQ(again.counters_run, parts.counters_run);
  }
}

// The master's output slot.
Node* slot_of(Node* strip) { return ptxtree::children_with_id(*head_of(strip), 0x260d).at(0); }
Node* first_lane_of(Node* strip) { return ptxtree::children_with_id(*slot_of(strip), 0x260a).at(0); }

// The master's strip is checked for exactly one 0x260d, the seven blocks in it, the run sizes and
// a level of 0 dB. The level cases set one place to 1, a tenth of a dB, and leave the others at 0,
// so each place has to be looked at by itself.
TEST(trackbuild, master_refusals) {
  const std::string c = kMasterContext;
  const Change cases[] = {
      {"an aux entry", [](Tree&, Bytes& e, std::vector<Node*>&, NewTrackFacts&) { e[0] = 2; },
       "Refuse: " + c + ": the name-list entry is not a master track's"},
      {"a mono entry", [](Tree&, Bytes& e, std::vector<Node*>&, NewTrackFacts&) { e[name_end(e)] = 0; },
       "Refuse: " + c + ": not the entry of a 2-channel master made by Pro Tools 2026"},
      {"an aux's 0x251a", [](Tree&, Bytes&, std::vector<Node*>& b, NewTrackFacts&) { b[0]->parts[0]->data[0] = 2; },
       "Refuse: " + c + ": 0x251a is not a new master's"},
      {"an aux's mixer", [](Tree&, Bytes&, std::vector<Node*>& b, NewTrackFacts&) { b[3]->parts[1]->ctype = 0x200d; },
       "Refuse: " + c + ": the strip is not 0x261b, 0x200c"},
      {"a send slot",
       [](Tree& t, Bytes&, std::vector<Node*>& b, NewTrackFacts&) {
         // Goes in at index 3 as a second 0x260d; a master has just the one for its main output.
         Node* head = head_of(b[3]);
         head->parts.insert(head->parts.begin() + 3, t.template_block(templates::send_slots[1], "EMPTY"));
       },
       "Refuse: " + c + ": 2 0x260d (a master holds its main output and no send slot)"},
      {"an eighth block in the slot",
       [](Tree& t, Bytes&, std::vector<Node*>& b, NewTrackFacts&) {
         // The copied lane becomes the eighth block, and the message lists the types of all eight
         // in order.
         Node* slot = slot_of(b[3]);
         slot->parts.push_back(t.clone_block(*first_lane_of(b[3])));
       },
       "Refuse: " + c + ": the 0x260d holds 1029 260e 260a 260c 260c 260a 485a 260a"},
      {"a counters run of 278 bytes",
       [](Tree&, Bytes&, std::vector<Node*>& b, NewTrackFacts&) { last_slot_run(head_of(b[3]))->data.pop_back(); },
       "Refuse: " + c + ": the run after the 0x260d is not the 279-byte one of counters and ten GUIDs"},
      {"a volume lane of 33 bytes",
       [](Tree&, Bytes&, std::vector<Node*>& b, NewTrackFacts&) { first_lane_of(b[3])->parts[0]->data += "abc"; },
       "Refuse: " + c + ": the main output's 0x1029 run and first 0x260a are not 279 and 30 (+ 6 a breakpoint) bytes"},
      {"a template at +0.1 dB",
       [](Tree&, Bytes&, std::vector<Node*>& b, NewTrackFacts&) {
         // Byte 87 is the whole level, so the capped part and the rest still read 0 here.
         ptxtree::children_with_id(*slot_of(b[3]), 0x1029)[0]->parts[0]->data[87] = 1;
       },
       "Refuse: " + c + ": the template's master is not at 0 dB in the four places"},
      {"a template lane at +0.1 dB",
       [](Tree&, Bytes&, std::vector<Node*>& b, NewTrackFacts&) { first_lane_of(b[3])->parts[0]->data[26] = 1; },
       "Refuse: " + c + ": the template's master is not at 0 dB in the four places"},
      {"a mono width run",
       [](Tree&, Bytes&, std::vector<Node*>& b, NewTrackFacts&) { head_of(b[3])->parts[1]->data[0] = 0; },
       "Refuse: " + c + ": byte 0 of the run after 0x102d is not 1"},
  };
  for (const Change& k : cases) {
    SCOPED_TRACE(k.name);
    Tree tree;
    Stored t = stored(tree, templates::master_track);
    NewTrackFacts facts = family_facts("Master");
    k.change(tree, t.entry, t.blocks, facts);
    MasterStripParts parts;
    EXPECT_EQ(failure_of([&] { build_master_track(t.entry, t.blocks, facts, kMasterContext, parts); }), k.message);
  }
  // A lane with one breakpoint (36 bytes) is still a master's.
  Tree tree;
  // A lane is 30 bytes and 6 for each breakpoint, so 36 passes where the 33 of the table does not.
  Stored t = stored(tree, templates::master_track);
  first_lane_of(t.blocks[3])->parts[0]->data += Bytes(6, '\0');
  EXPECT_EQ(read_master_strip(*t.blocks[3], "the master").volume_lane->data.size(), 36u);
}

// ---------------------------------------------------------------------------------------------
// VCA masters.

TEST(trackbuild, vca_master_fader) {
  // Level 0 is what the template already holds, so it shows that nothing but identity changes; -30
  // shows which bytes a real level touches.
  for (std::int32_t fader : {0, -30}) {
    SCOPED_TRACE(fader);
    Tree tree;
    Stored t = stored(tree, templates::vca_track);
    const Bytes template_id = entry_id(t.entry);
    const VcaStripParts before = read_vca_strip(*t.blocks[3], "x");
    // Both runs are copied out before the build, which changes the nodes; the pointers in the
    // parts read earlier would show the new bytes.
    const Bytes fader_run = before.fader_run->data;
    const Bytes lane = before.first_lane->data;
    NewTrackFacts facts = family_facts("VCA 2");
    // The VCA master must be built without counters or GUIDs, so the facts hand over empty lists.
    facts.counters.clear();
    facts.guids.clear();
    facts.fader = fader;
    const Bytes entry = build_vca_track(t.entry, t.blocks, facts, kVcaContext);
    // Kind 9, and six zero bytes behind the name where an aux or master has its channel field and
    // four zeros.
    EXPECT_EQ(entry, le16(9) + pt("VCA 2") + Bytes(6, '\0') + new_id(7) + Bytes(1, '\x09') + Bytes(2, '\0'));
    const VcaStripParts p = read_vca_strip(*t.blocks[3], "x");
    if (fader == 0) {
      EXPECT_EQ(p.fader_run->data, fader_run);
      EXPECT_EQ(p.first_lane->data, lane);
    } else {
      // -30 is 0xffffffe2, stored as e2 ff ff ff in the fader's run and as e2 ff at byte 26 of the
      // first lane. All bytes around them must stay the template's.
      EXPECT_EQ(p.fader_run->data, Bytes("\xe2\xff\xff\xff", 4) + fader_run.substr(4));
      EXPECT_EQ(p.first_lane->data, lane.substr(0, 26) + Bytes("\xe2\xff", 2) + lane.substr(28));
    }
    EXPECT_EQ(p.number_run->data, le32(8));
    EXPECT_EQ(p.flag_run->data[0], 1);
    EXPECT_EQ(p.end_flag_run->data.substr(4), le32(1));
    EXPECT_EQ(run0(p.name_block).substr(0, 9), pt("VCA 2"));
    EXPECT_EQ(track_bytes(entry, t.blocks).find(template_id), Bytes::npos);
  }
}

// The 0x2610 is the fourth of the strip's five parts, and it holds the fader's 0x2514 and the
// three lanes.
Node* vca_lanes(Node* strip) { return strip->parts.at(3); }

TEST(trackbuild, vca_refusals) {
  const std::string c = kVcaContext;
  // The list in the sixth-part message gives a block as its type in decimal and a run as its size:
  // 4141 is 0x102d, 9493 is 0x2515 and 9744 is 0x2610, while 6, 5 and the added 2 are lengths. In
  // the group run, setting byte 4 makes the last four bytes read 65536, and the message shows the
  // run in hex.
  const Change cases[] = {
      {"a master's entry", [](Tree&, Bytes& e, std::vector<Node*>&, NewTrackFacts&) { e[0] = 5; },
       "Refuse: " + c + ": the name-list entry is not a VCA master's"},
      {"an entry ending in a byte", [](Tree&, Bytes& e, std::vector<Node*>&, NewTrackFacts&) { e.back() = 1; },
       "Refuse: " + c + ": not the entry of a VCA master made by Pro Tools 2026"},
      {"a 0x251a of kind 1", [](Tree&, Bytes&, std::vector<Node*>& b, NewTrackFacts&) { b[1]->parts[0]->data[0] = 1; },
       "Refuse: " + c + ": 0x251a is not a new VCA master's"},
      {"a sixth part",
       [](Tree& t, Bytes&, std::vector<Node*>& b, NewTrackFacts&) { b[3]->parts.push_back(t.new_raw(-1, "xy")); },
       "Refuse: " + c + ": the strip is not 0x102d, 0x2515, 6 bytes, 0x2610 and a run ([4141, 9493, 6, 9744, 5, 2])"},
      {"a group run of group 65536",
       [](Tree&, Bytes&, std::vector<Node*>& b, NewTrackFacts&) { b[3]->parts[2]->data[4] = 1; },
       "Refuse: " + c + ": the 6-byte run is 010100000100"},
      {"no fader run",
       [](Tree&, Bytes&, std::vector<Node*>& b, NewTrackFacts&) {
         // Leaves 32 of the 33 bytes, so no 0x2514 of the right size remains.
         ptxtree::children_with_id(*vca_lanes(b[3]), 0x2514)[0]->parts[0]->data.pop_back();
       },
       "Refuse: " + c + ": no single 0x2514 of 33 bytes in the 0x2610"},
      {"a last run that is not a name",
       [](Tree&, Bytes&, std::vector<Node*>& b, NewTrackFacts&) { b[3]->parts[4]->data = le32(1) + Bytes(1, '\0'); },
       "Refuse: " + c + ": the last run is not a counted name and a zero byte"},
      {"a lane with a breakpoint",
       [](Tree&, Bytes&, std::vector<Node*>& b, NewTrackFacts&) {
         // One breakpoint takes the third lane to 36 bytes. That length is fine in a master's
         // volume lane but refused here, in whichever of the three lanes it occurs.
         ptxtree::children_with_id(*vca_lanes(b[3]), 0x260a)[2]->parts[0]->data += Bytes(6, '\0');
       },
       "Refuse: " + c + ": the 0x2610 does not hold three lanes of 30 bytes (automation on a VCA master was not taught)"},
      {"two lanes",
       [](Tree&, Bytes&, std::vector<Node*>& b, NewTrackFacts&) { vca_lanes(b[3])->parts.pop_back(); },
       "Refuse: " + c + ": the 0x2610 does not hold three lanes of 30 bytes (automation on a VCA master was not taught)"},
      {"four lanes",
       [](Tree& t, Bytes&, std::vector<Node*>& b, NewTrackFacts&) {
         // The last part of the 0x2610 is itself a lane, so copying it makes four, just as
         // removing it in the case above makes two.
         vca_lanes(b[3])->parts.push_back(t.clone_block(*vca_lanes(b[3])->parts.back()));
       },
       "Refuse: " + c + ": the 0x2610 does not hold three lanes of 30 bytes (automation on a VCA master was not taught)"},
      {"a fader that is not its lane's",
       [](Tree&, Bytes&, std::vector<Node*>& b, NewTrackFacts&) {
         // The fader's run and the first lane hold the same level, and here only the run is
         // changed, to 5. The mismatch is reported before the question whether the template is at
         // 0 dB.
         ptxtree::children_with_id(*vca_lanes(b[3]), 0x2514)[0]->parts[0]->data[0] = 5;
       },
       "Refuse: " + c + ": the fader's run holds 5 and the lane 0"},
      {"a template in a group",
       [](Tree&, Bytes&, std::vector<Node*>& b, NewTrackFacts&) { b[3]->parts[4]->data = pt("G") + Bytes(1, '\0'); },
       "Refuse: " + c + ": the template's master is not at 0 dB and assigned to no group"},
      {"a new name holding the template's id",
       [](Tree&, Bytes& e, std::vector<Node*>&, NewTrackFacts& f) { f.name = entry_id(e); },
       "Refuse: the template's own track id is still in the new track"},
  };
  // As in the other tables, each change gets its own tree, because a refused build may follow
  // edits to the nodes.
  for (const Change& k : cases) {
    SCOPED_TRACE(k.name);
    Tree tree;
    Stored t = stored(tree, templates::vca_track);
    NewTrackFacts facts = family_facts("VCA 2");
    k.change(tree, t.entry, t.blocks, facts);
    EXPECT_EQ(failure_of([&] { build_vca_track(t.entry, t.blocks, facts, kVcaContext); }), k.message);
  }
  // A group name passes the reader: only the builder asks for a template in no group.
  Tree tree;
  Stored t = stored(tree, templates::vca_track);
  // A four-byte length, the letter and the closing zero make the 6 bytes checked below; a template
  // in no group has an empty name and 5 bytes.
  t.blocks[3]->parts[4]->data = pt("G") + Bytes(1, '\0');
  EXPECT_EQ(read_vca_strip(*t.blocks[3], "x").last_run->data.size(), 6u);
}

}  // namespace
}  // namespace korrin
