// The template builders: each on its own stored template, with the sizes and offsets of the
// fields it writes, the refusals of its form checks as tables, and the final check for the
// template's identity.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "runtime/ptx_compat.h"
#include "session/ptx_ptxtree.h"
#include "session/ptx_templates.h"
#include "tracks/ptx_trackbuild.h"
#include "session/ptx_trackforms.h"
#include "support/session_builder.h"

namespace korrin {
namespace {

using testing::failure_of;
using testing::le16;
using testing::le32;
using testing::pt;

// The context strings open the expected refusal messages. The aux, master, VCA, video and MIDI
// cases pass theirs to the builder as an argument. The stereo one is not passed at all:
// build_audio_track gets its context from the template, so that text has to match what the
// template itself carries.
constexpr const char* kAuxContext = "template (KORRIN_AUX_A1.ptx)";
constexpr const char* kMonoAuxContext = "template (KORRIN_AUX_A2.ptx)";
constexpr const char* kMasterContext = "template (KORRIN_MASTER1_M1.ptx)";
constexpr const char* kVcaContext = "template (KORRIN_VCA_V1.ptx)";
constexpr const char* kVideoContext = "template (KORRIN_VIDPAIR_b.ptx)";
constexpr const char* kMidiContext = "template (KORRIN_MIDI2_M2.ptx)";
constexpr const char* kStereoContext = "template (KORRIN_TRK_M1b.ptx -> KORRIN_TRK_S2.ptx)";

// A new id, '*' and three zero bytes and a counted number, and a GUID, none holding 0x5a.
Bytes new_id(std::uint32_t n) { return Bytes("*\0\0\0", 4) + le32(0x01020304) + le32(n); }
// A GUID of 16 bytes: twelve equal ones and the number in the last four. The ten GUIDs of a new
// track therefore differ only at their end, so one written at the wrong place in the list shows in
// the comparison.
Bytes new_guid(std::uint32_t n) { return Bytes(12, '\x11') + le32(n); }

std::vector<Bytes> new_guids() {
  std::vector<Bytes> out;
  for (std::uint32_t k = 0; k < 10; ++k) out.push_back(new_guid(k));
  return out;
}

// The counters run from 201 to 210, values unlike the small numbers used for positions and track
// numbers in these facts, so a value written into the wrong field is noticed.
std::vector<std::uint32_t> new_counters() {
  std::vector<std::uint32_t> out;
  for (std::uint32_t k = 0; k < 10; ++k) out.push_back(201 + k);
  return out;
}

// The name's end in a name-list entry, and the track id after it.
std::uint64_t name_end(const Bytes& entry) { return 6 + compat::read_u32_le(entry.data() + 2); }
// The id starts 6 bytes past the name: a 2-byte channel field and four zero bytes lie between. For
// the name "Keys" the name ends at 2 + 4 + 4 = 10, the id covers bytes 16 to 27, and the shown
// number follows at 28.
Bytes entry_id(const Bytes& entry) { return entry.substr(name_end(entry) + 6, 12); }

// The result is a reference into the node, and the builders for aux, master, VCA, video and MIDI
// tracks edit their blocks in place. A test that needs the bytes from before a build must take a
// copy first.
const Bytes& run0(const Node* block) { return block->parts.at(0)->data; }

// The blocks of a stored table, made in the tree, and its entry.
struct Stored {
  Bytes entry;
  std::vector<Node*> blocks;
};

// A record with content id 0xffffffff is the name-list entry and not a block, so it gets no place
// in the block list. That keeps the indexes used below fixed for the master and the VCA: 0 and 1
// are the 0x251a pair, 2 the 0x210b, 3 the strip and 4 the 0x2589. Only the first non-empty entry
// record is kept.
Stored stored(Tree& tree, std::span<const TemplateRecord> table) {
  Stored s;
  for (const TemplateRecord& r : table) {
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
  // The entry and the serialized blocks are joined into one string so that a single search for an
  // old id covers the whole track, including fields that no test compares by offset.
  Bytes out = entry;
  for (const Node* b : blocks) out += ptxtree::serialize_block(*b);
  return out;
}

// The shown number 9, the number 8 and the position 7 differ on purpose: they go to different
// fields, and equal values would hide a swap. The expected results follow them: 9 in the entry and
// the 0x251a runs, 8 in the run after 0x2434, 7 in the 0x2589.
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
  for (std::uint32_t channels : {1u, 2u}) {
    SCOPED_TRACE(channels);
    Tree tree;
    const TrackTemplate t = tree.aux_track_template(channels);
    // Taken before the build, because the blocks are rewritten in place and the old id is needed
    // for the search at the end of the pass.
    const Bytes template_id = entry_id(t.entry);
    AuxStripParts parts;
    const NewTrackFacts facts = family_facts();
    const Bytes entry =
        build_aux_track(t.entry, t.blocks, channels, facts, "template (" + t.label + ")", parts);

    EXPECT_EQ(entry, le16(2) + pt("Bus 7") + le16(channels - 1) + Bytes(4, '\0') + new_id(7) +
                         Bytes(1, '\x09') + Bytes(2, '\0'));
    for (int k = 0; k < 2; ++k) {
      const Bytes& run = run0(t.blocks[k]);
      // The run is the kind, the counted name and a fixed tail: 2 + 4 + 5 = 11 bytes for "Bus 7",
      // then 42. In the tail the track id stands at 6, the shown number as 32 bits at 18 and the
      // track id again at 28, so both copies have to be replaced together.
      ASSERT_EQ(run.size(), 11u + 42u);
      EXPECT_EQ(run.substr(0, 11), le16(2) + pt("Bus 7"));
      EXPECT_EQ(run.substr(11 + 6, 12), new_id(7));
      EXPECT_EQ(run.substr(11 + 18, 4), le32(9));
      EXPECT_EQ(run.substr(11 + 28, 12), new_id(7));
    }
    const Bytes& list_run = run0(t.blocks[2]);
    EXPECT_EQ(list_run.size(), 4u + 9u + 32u);
    EXPECT_EQ(list_run.substr(4, 9), pt("Bus 7"));
    // Four bytes precede the counted name and four more separate it from the id, so the id's
    // offset moves with the name: 4 + 9 + 4 = 17 here.
    EXPECT_EQ(list_run.substr(17, 12), new_id(7));

    EXPECT_EQ(run0(parts.name_block).substr(0, 9), pt("Bus 7"));
    EXPECT_EQ(parts.width_run->data[0], static_cast<char>(channels - 1));
    // The ten counters fill bytes 4 to 43 of this run. The 16-bit count of GUIDs stands at 87 and
    // the GUIDs themselves at 89 to 248. The bytes between counters and count are where the
    // template must hold no input, as the refusal cases show.
    const Bytes& counters = parts.counters_run->data;
    for (std::uint32_t k = 0; k < 10; ++k) {
      EXPECT_EQ(counters.substr(4 + 4 * k, 4), le32(201 + k));
      EXPECT_EQ(counters.substr(89 + 16 * k, 16), new_guid(k));
    }
    EXPECT_EQ(counters.substr(87, 2), le16(10));
    EXPECT_EQ(parts.number_run->data, le32(8));
    EXPECT_EQ(parts.flag_run->data[0], 1);
    EXPECT_EQ(parts.end_flag_run->data.substr(4), le32(1));
    // The 0x2589 run opens with the 16-bit position and a 16-bit shown flag. The flag is part of
    // the form check too: clearing its low byte at offset 2 makes the builders refuse the block.
    EXPECT_EQ(run0(t.blocks[4]).substr(0, 4), le16(7) + le16(1));
    EXPECT_EQ(track_bytes(entry, t.blocks).find(template_id), Bytes::npos);
  }
}

// Nodes of a template strip that the cases change.
Node* head_of(Node* strip) { return strip->parts.at(0); }
// Looks at direct children only, so the caller must pass the parent of the 0x2619: the 0x102d
// group for most tracks, but the strip itself for the video track.
Node* name_block_of(Node* group) { return ptxtree::children_with_id(*group, 0x2619).at(0); }
// Searches the whole subtree and returns the first 0x2015, or null if there is none. The callers
// use the result unchecked, which holds as long as the stored strip contains that block.
Node* flags_of(Node* strip) {
  for (Node* b : ptxtree::walk(*strip))
    if (b->ctype == 0x2015) return b;
  return nullptr;
}
// The run is found by its place, directly after the last 0x260d, and not by its length. The head
// must hold at least one slot and a part after the last one, or the lookup has nothing to return.
Node* last_slot_run(Node* head) {
  const std::vector<Node*> slots = ptxtree::children_with_id(*head, 0x260d);
  return head->parts.at(ptxtree::index_of_part(*head, slots.back()) + 1);
}
// Splits the last run of the name block in the middle of the track id it holds.
void split_last_name_run(Tree& tree, Node* name_block) {
  Node* last = name_block->parts.back();
  const Bytes bytes = last->data;
  last->data = bytes.substr(0, 10);
  name_block->parts.push_back(tree.new_raw(-1, bytes.substr(10)));
}

// One case of a table: a change made to the template's entry, blocks or facts, and the failure.
struct Change {
  const char* name;
  std::function<void(Tree&, Bytes&, std::vector<Node*>&, NewTrackFacts&)> change;
  std::string message;
};

TEST(trackbuild, aux_refusals) {
  const std::string c = kAuxContext;
  const Change cases[] = {
      {"an entry of kind 1", [](Tree&, Bytes& e, std::vector<Node*>&, NewTrackFacts&) { e[0] = 1; },
       "Refuse: " + c + ": the name-list entry is not an aux track's"},
      {"an entry of the mono form",
       [](Tree&, Bytes& e, std::vector<Node*>&, NewTrackFacts&) { e[name_end(e)] = 0; },
       "Refuse: " + c + ": not the entry of a 2-channel aux made by Pro Tools 2026"},
      {"a 0x251a with another second id",
       [](Tree&, Bytes&, std::vector<Node*>& b, NewTrackFacts&) {
         // The template's name has 4 bytes, so the fixed tail starts at 2 + 4 + 4 = 10. The second
         // id begins 28 bytes into it and the changed byte, 49, is its last. The first id stays
         // right, so the refusal proves that the second copy is compared as well.
         b[1]->parts[0]->data[10 + 28 + 11] ^= 1;
       },
       "Refuse: " + c + ": 0x251a is not an empty new aux's"},
      {"a 0x210b of two parts",
       [](Tree& t, Bytes&, std::vector<Node*>& b, NewTrackFacts&) {
         b[2]->parts.push_back(t.new_raw(-1, "x"));
       },
       "Refuse: " + c + ": 0x210b is not the track's"},
      {"a strip of three parts",
       [](Tree& t, Bytes&, std::vector<Node*>& b, NewTrackFacts&) {
         b[3]->parts.push_back(t.new_raw(-1, "x"));
       },
       "Refuse: " + c + ": the strip is not 0x261b, 0x200d"},
      {"a run first in the 0x261b",
       [](Tree& t, Bytes&, std::vector<Node*>& b, NewTrackFacts&) {
         // The 0x261b must begin with its 0x102d. Inserting a run shifts each later part by one,
         // which matters because the width run is addressed as the part after the 0x102d.
         Node* head = head_of(b[3]);
         head->parts.insert(head->parts.begin(), t.new_raw(-1, "x"));
       },
       "Refuse: " + c + ": no 0x102d first"},
      {"ten slots",
       [](Tree&, Bytes&, std::vector<Node*>& b, NewTrackFacts&) {
         Node* head = head_of(b[3]);
         // Removing the second slot leaves ten, and the message reports the count that was found.
         // The template therefore has eleven 0x260d, and the run after the last of them is still
         // in place, so it is the count alone that fails.
         head->parts.erase(
             head->parts.begin() +
             ptxtree::index_of_part(*head, ptxtree::children_with_id(*head, 0x260d)[1]));
       },
       "Refuse: " + c + ": 10 0x260d"},
      {"an input already set",
       [](Tree&, Bytes&, std::vector<Node*>& b, NewTrackFacts&) {
         // Byte 60 lies after the ten counters, which end at 43, and before the GUID count at 87.
         // It belongs to the part that must be empty, so a template already connected to an input
         // is turned down instead of having that input copied to the new track.
         last_slot_run(head_of(b[3]))->data[60] = 1;
       },
       "Refuse: " + c + ": the run after the last 0x260d is not counters, no input, ten GUIDs"},
      {"two insert lists",
       [](Tree& t, Bytes&, std::vector<Node*>& b, NewTrackFacts&) {
         Node* head = head_of(b[3]);
         head->parts.push_back(t.clone_block(*ptxtree::children_with_id(*head, 0x2627)[0]));
       },
       "Refuse: " + c + ": 2 0x2627"},
      {"a flag run of 61 bytes",
       [](Tree&, Bytes&, std::vector<Node*>& b, NewTrackFacts&) {
         // One byte less than the 62 the check asks for. The length is what identifies the run, so
         // a layout with another length is refused before the flag in it is written.
         flags_of(b[3])->parts[1]->data.pop_back();
       },
       "Refuse: " + c + ": the flag runs of 0x2015 are not the 62-byte and the 8-byte one"},
      {"two 0x2434",
       [](Tree& t, Bytes&, std::vector<Node*>& b, NewTrackFacts&) {
         Node* flags = flags_of(b[3]);
         flags->parts.insert(flags->parts.begin() + 2,
                             t.clone_block(*ptxtree::children_with_id(*flags, 0x2434)[0]));
       },
       "Refuse: " + c + ": 2 0x2434"},
      {"a name block of another name",
       [](Tree&, Bytes&, std::vector<Node*>& b, NewTrackFacts&) {
         // The name's letters start at byte 4, after the 32-bit length. Changing the first one
         // gives 'verb', which no longer agrees with the name in the entry. The message quotes the
         // name found in the block, not the one expected.
         name_block_of(head_of(b[3])->parts[0])->parts[0]->data[4] = 'v';
       },
       "Refuse: " + c + ": 0x2619 holds the name b'verb'"},
      {"the track id split across two runs of the name block",
       [](Tree& t, Bytes&, std::vector<Node*>& b, NewTrackFacts&) {
         // The count drops from 3 to 2 because an id is looked for inside single runs. An id that
         // spans two runs could not be replaced there, so the builder refuses instead of leaving a
         // piece of the old one behind.
         split_last_name_run(t, name_block_of(head_of(b[3])->parts[0]));
       },
       "Refuse: " + c + ": the track id occurs 2 times in 0x2619, expected 3"},
      {"a mono width run",
       [](Tree&, Bytes&, std::vector<Node*>& b, NewTrackFacts&) {
         head_of(b[3])->parts[1]->data[0] = 0;
       },
       "Refuse: " + c + ": byte 0 of the run after 0x102d is not 1"},
      {"a hidden track's 0x2589",
       [](Tree&, Bytes&, std::vector<Node*>& b, NewTrackFacts&) { b[4]->parts[0]->data[2] = 0; },
       "Refuse: " + c + ": 0x2589 is not a shown track's"},
      {"a new name holding the template's id",
       [](Tree&, Bytes& e, std::vector<Node*>&, NewTrackFacts& f) { f.name = "x" + entry_id(e); },
       "Refuse: the template's own track id is still in the new track"},
      {"a new GUID that is the template's",
       [](Tree&, Bytes&, std::vector<Node*>& b, NewTrackFacts& f) {
         // The new GUID 3 is made equal to the template's GUID 5, at 89 + 16 * 5 = 169. Each field
         // is then written as asked, and only the search over the finished track finds it. The
         // builder must have remembered the old GUIDs before writing over them. The final checks
         // carry no context in their message.
         f.guids[3] = last_slot_run(head_of(b[3]))->data.substr(89 + 16 * 5, 16);
       },
       "Refuse: the template's own GUID is still in the new track"},
  };
  for (const Change& k : cases) {
    SCOPED_TRACE(k.name);
    Tree tree;
    TrackTemplate t = tree.aux_track_template(2);
    NewTrackFacts facts = family_facts();
    k.change(tree, t.entry, t.blocks, facts);
    AuxStripParts parts;
    EXPECT_EQ(failure_of([&] { build_aux_track(t.entry, t.blocks, 2, facts, kAuxContext, parts); }),
              k.message);
  }
}

// The mono template is tried with counts it does not have. The entry's field holds channels - 1,
// so 2 and 3 ask for 1 and 2 where the template has 0 and are refused. A count of 0 would need -1,
// which has no 16-bit form, and fails with the packing error before any comparison.
TEST(trackbuild, aux_channel_counts_the_template_does_not_hold) {
  const struct {
    std::uint32_t channels;
    const char* message;
  } cases[] = {
      {2,
       "Refuse: template (KORRIN_AUX_A2.ptx): not the entry of a 2-channel aux made by Pro Tools "
       "2026"},
      {3,
       "Refuse: template (KORRIN_AUX_A2.ptx): not the entry of a 3-channel aux made by Pro Tools "
       "2026"},
      {0, "Crash: struct.error: 'H' format requires 0 <= number <= 65535"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.channels);
    Tree tree;
    const TrackTemplate t = tree.aux_track_template(1);
    AuxStripParts parts;
    EXPECT_EQ(failure_of([&] {
                build_aux_track(t.entry, t.blocks, k.channels, family_facts(), kMonoAuxContext,
                                parts);
              }),
              k.message);
  }
}

// ---------------------------------------------------------------------------------------------
// The master fader.

TEST(trackbuild, master_fader_levels) {
  // Levels are in tenths of a dB, as the "+0.1 dB" refusal cases with a value of 1 show. The
  // output run holds the level three times: capped at 60, the rest above the cap, and whole. For
  // 120 that is 60, 60 and 120; for 60 it is 60, 0 and 60. Negative levels are not split. The lane
  // holds the whole value in 16 bits.
  const struct {
    std::int32_t fader;
    std::int32_t capped, rest, whole;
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
    EXPECT_EQ(entry, le16(5) + pt("Master") + le16(1) + Bytes(4, '\0') + new_id(7) +
                         Bytes(1, '\x09') + Bytes(2, '\0'));
    const Bytes& out = parts.output_run->data;
    // The three 32-bit places stand at 1, 74 and 87 of the output run, and the fourth place is the
    // 16-bit value at 26 of the volume lane. All four must be written together, since a master
    // whose copies disagree with 0 dB is not accepted as a template.
    EXPECT_EQ(out.size(), 279u);
    EXPECT_EQ(out.substr(1, 4), le32(static_cast<std::uint32_t>(k.capped)));
    EXPECT_EQ(out.substr(74, 4), le32(static_cast<std::uint32_t>(k.rest)));
    EXPECT_EQ(out.substr(87, 4), le32(static_cast<std::uint32_t>(k.whole)));
    EXPECT_EQ(parts.volume_lane->data.substr(26, 2), k.lane);
    // A check against literal bytes, independent of le32: -1440 is 0xfffffa60 in two's complement,
    // stored low byte first as 60 fa ff ff. The lane keeps just the first two of these bytes.
    if (k.fader == -1440) {
      EXPECT_EQ(out.substr(1, 4), Bytes("\x60\xfa\xff\xff", 4));
    }
    // The layout is the aux run's moved by two bytes: counters at 6 instead of 4 and GUIDs at 91
    // instead of 89. Offsets taken from one kind of track must not be reused for the other.
    const Bytes& counters = parts.counters_run->data;
    EXPECT_EQ(counters.size(), 279u);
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
    EXPECT_EQ(again.output_run, parts.output_run);
    EXPECT_EQ(again.volume_lane, parts.volume_lane);
    EXPECT_EQ(again.counters_run, parts.counters_run);
  }
}

// The master's output slot.
Node* slot_of(Node* strip) { return ptxtree::children_with_id(*head_of(strip), 0x260d).at(0); }
Node* first_lane_of(Node* strip) {
  return ptxtree::children_with_id(*slot_of(strip), 0x260a).at(0);
}

TEST(trackbuild, master_refusals) {
  const std::string c = kMasterContext;
  const Change cases[] = {
      {"an aux entry", [](Tree&, Bytes& e, std::vector<Node*>&, NewTrackFacts&) { e[0] = 2; },
       "Refuse: " + c + ": the name-list entry is not a master track's"},
      {"a mono entry",
       [](Tree&, Bytes& e, std::vector<Node*>&, NewTrackFacts&) { e[name_end(e)] = 0; },
       "Refuse: " + c + ": not the entry of a 2-channel master made by Pro Tools 2026"},
      {"an aux's 0x251a",
       [](Tree&, Bytes&, std::vector<Node*>& b, NewTrackFacts&) { b[0]->parts[0]->data[0] = 2; },
       "Refuse: " + c + ": 0x251a is not a new master's"},
      {"an aux's mixer",
       [](Tree&, Bytes&, std::vector<Node*>& b, NewTrackFacts&) { b[3]->parts[1]->ctype = 0x200d; },
       "Refuse: " + c + ": the strip is not 0x261b, 0x200c"},
      {"a send slot",
       [](Tree& t, Bytes&, std::vector<Node*>& b, NewTrackFacts&) {
         Node* head = head_of(b[3]);
         // Place 3 is inside the head, ahead of later parts, so the strip gains a slot without
         // losing anything. The check counts the slots before it relies on the run that follows
         // the last one.
         head->parts.insert(head->parts.begin() + 3,
                            t.template_block(templates::send_slots[1], "EMPTY"));
       },
       "Refuse: " + c + ": 2 0x260d (a master holds its main output and no send slot)"},
      {"an eighth block in the slot",
       [](Tree& t, Bytes&, std::vector<Node*>& b, NewTrackFacts&) {
         Node* slot = slot_of(b[3]);
         // The clone goes to the end, so the first lane and the 0x1029 are still found where the
         // builder wants them. The refusal comes from comparing the slot's whole list of content
         // ids, in order, with the seven blocks expected.
         slot->parts.push_back(t.clone_block(*first_lane_of(b[3])));
       },
       "Refuse: " + c + ": the 0x260d holds 1029 260e 260a 260c 260c 260a 485a 260a"},
      {"a counters run of 278 bytes",
       [](Tree&, Bytes&, std::vector<Node*>& b, NewTrackFacts&) {
         last_slot_run(head_of(b[3]))->data.pop_back();
       },
       "Refuse: " + c +
           ": the run after the 0x260d is not the 279-byte one of counters and ten GUIDs"},
      {"a volume lane of 33 bytes",
       [](Tree&, Bytes&, std::vector<Node*>& b, NewTrackFacts&) {
         // A lane is 30 bytes plus 6 for each breakpoint, so 30, 36 and 42 fit the form. With
         // three bytes added it is 33, which matches no number of breakpoints.
         first_lane_of(b[3])->parts[0]->data += "abc";
       },
       "Refuse: " + c +
           ": the main output's 0x1029 run and first 0x260a are not 279 and 30 (+ 6 a breakpoint) "
           "bytes"},
      {"a template at +0.1 dB",
       [](Tree&, Bytes&, std::vector<Node*>& b, NewTrackFacts&) {
         // Offset 87 is the whole level. The template must stand at 0 dB in each of the four
         // places, so that writing the new level to those places gives the complete state. One
         // copy that differs is enough for a refusal, and the next case does the same with the
         // lane.
         ptxtree::children_with_id(*slot_of(b[3]), 0x1029)[0]->parts[0]->data[87] = 1;
       },
       "Refuse: " + c + ": the template's master is not at 0 dB in the four places"},
      {"a template lane at +0.1 dB",
       [](Tree&, Bytes&, std::vector<Node*>& b, NewTrackFacts&) {
         first_lane_of(b[3])->parts[0]->data[26] = 1;
       },
       "Refuse: " + c + ": the template's master is not at 0 dB in the four places"},
      {"a mono width run",
       [](Tree&, Bytes&, std::vector<Node*>& b, NewTrackFacts&) {
         head_of(b[3])->parts[1]->data[0] = 0;
       },
       "Refuse: " + c + ": byte 0 of the run after 0x102d is not 1"},
  };
  for (const Change& k : cases) {
    SCOPED_TRACE(k.name);
    Tree tree;
    Stored t = stored(tree, templates::master_track);
    NewTrackFacts facts = family_facts("Master");
    k.change(tree, t.entry, t.blocks, facts);
    MasterStripParts parts;
    EXPECT_EQ(
        failure_of([&] { build_master_track(t.entry, t.blocks, facts, kMasterContext, parts); }),
        k.message);
  }
  // A lane with one breakpoint (36 bytes) is still a master's.
  Tree tree;
  Stored t = stored(tree, templates::master_track);
  first_lane_of(t.blocks[3])->parts[0]->data += Bytes(6, '\0');
  EXPECT_EQ(read_master_strip(*t.blocks[3], "the master").volume_lane->data.size(), 36u);
}

// ---------------------------------------------------------------------------------------------
// VCA masters.

TEST(trackbuild, vca_master_fader) {
  // A fader of 0 must leave the fader run and the lane byte for byte as they were, while -30,
  // which is -3 dB, changes only the value: four bytes at the start of the fader run (e2 ff ff ff)
  // and two at offset 26 of the lane (e2 ff).
  for (std::int32_t fader : {0, -30}) {
    SCOPED_TRACE(fader);
    Tree tree;
    Stored t = stored(tree, templates::vca_track);
    const Bytes template_id = entry_id(t.entry);
    // The strip is read before the build and the two runs are copied, because the parts only point
    // into nodes that the builder changes in place.
    const VcaStripParts before = read_vca_strip(*t.blocks[3], "x");
    const Bytes fader_run = before.fader_run->data;
    const Bytes lane = before.first_lane->data;
    NewTrackFacts facts = family_facts("VCA 2");
    // The VCA builder works without counters and GUIDs. Emptying both lists proves that it does
    // not read them, unlike the aux and master builders, whose results are compared with these
    // values.
    facts.counters.clear();
    facts.guids.clear();
    facts.fader = fader;
    const Bytes entry = build_vca_track(t.entry, t.blocks, facts, kVcaContext);
    EXPECT_EQ(entry, le16(9) + pt("VCA 2") + Bytes(6, '\0') + new_id(7) + Bytes(1, '\x09') +
                         Bytes(2, '\0'));
    const VcaStripParts p = read_vca_strip(*t.blocks[3], "x");
    if (fader == 0) {
      EXPECT_EQ(p.fader_run->data, fader_run);
      EXPECT_EQ(p.first_lane->data, lane);
    } else {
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

// The 0x2610 is the fourth of the strip's five parts and holds both the 0x2514 with the fader run
// and the three lanes. The fixed index is valid because the reader accepts only that order of
// parts.
Node* vca_lanes(Node* strip) { return strip->parts.at(3); }

TEST(trackbuild, vca_refusals) {
  const std::string c = kVcaContext;
  const Change cases[] = {
      {"a master's entry", [](Tree&, Bytes& e, std::vector<Node*>&, NewTrackFacts&) { e[0] = 5; },
       "Refuse: " + c + ": the name-list entry is not a VCA master's"},
      {"an entry ending in a byte",
       [](Tree&, Bytes& e, std::vector<Node*>&, NewTrackFacts&) { e.back() = 1; },
       "Refuse: " + c + ": not the entry of a VCA master made by Pro Tools 2026"},
      {"a 0x251a of kind 1",
       [](Tree&, Bytes&, std::vector<Node*>& b, NewTrackFacts&) { b[1]->parts[0]->data[0] = 1; },
       "Refuse: " + c + ": 0x251a is not a new VCA master's"},
      {"a sixth part",
       [](Tree& t, Bytes&, std::vector<Node*>& b, NewTrackFacts&) {
         // The message lists the parts with blocks by content id and runs by length, all in
         // decimal: 4141 is 0x102d, 9493 is 0x2515 and 9744 is 0x2610, while 6, 5 and 2 are run
         // lengths.
         b[3]->parts.push_back(t.new_raw(-1, "xy"));
       },
       "Refuse: " + c +
           ": the strip is not 0x102d, 0x2515, 6 bytes, 0x2610 and a run ([4141, 9493, 6, 9744, 5, "
           "2])"},
      {"a group run of group 65536",
       [](Tree&, Bytes&, std::vector<Node*>& b, NewTrackFacts&) { b[3]->parts[2]->data[4] = 1; },
       "Refuse: " + c + ": the 6-byte run is 010100000100"},
      {"no fader run",
       [](Tree&, Bytes&, std::vector<Node*>& b, NewTrackFacts&) {
         ptxtree::children_with_id(*vca_lanes(b[3]), 0x2514)[0]->parts[0]->data.pop_back();
       },
       "Refuse: " + c + ": no single 0x2514 of 33 bytes in the 0x2610"},
      {"a last run that is not a name",
       [](Tree&, Bytes&, std::vector<Node*>& b, NewTrackFacts&) {
         // The count says 1, which needs 4 + 1 + 1 = 6 bytes with the closing zero, but the run
         // has 5. The length equals that of the template's own run, so the content has to be
         // parsed to notice the difference.
         b[3]->parts[4]->data = le32(1) + Bytes(1, '\0');
       },
       "Refuse: " + c + ": the last run is not a counted name and a zero byte"},
      {"a lane with a breakpoint",
       [](Tree&, Bytes&, std::vector<Node*>& b, NewTrackFacts&) {
         // With one breakpoint the lane has 36 bytes. A master fader's volume lane may have that
         // length, a VCA's may not: the check asks for exactly three lanes of 30 bytes. The third
         // lane is changed here, which shows that the rule is not limited to the volume lane.
         ptxtree::children_with_id(*vca_lanes(b[3]), 0x260a)[2]->parts[0]->data += Bytes(6, '\0');
       },
       "Refuse: " + c +
           ": the 0x2610 does not hold three lanes of 30 bytes (automation on a VCA master was not "
           "taught)"},
      {"two lanes",
       [](Tree&, Bytes&, std::vector<Node*>& b, NewTrackFacts&) {
         vca_lanes(b[3])->parts.pop_back();
       },
       "Refuse: " + c +
           ": the 0x2610 does not hold three lanes of 30 bytes (automation on a VCA master was not "
           "taught)"},
      {"four lanes",
       [](Tree& t, Bytes&, std::vector<Node*>& b, NewTrackFacts&) {
         vca_lanes(b[3])->parts.push_back(t.clone_block(*vca_lanes(b[3])->parts.back()));
       },
       "Refuse: " + c +
           ": the 0x2610 does not hold three lanes of 30 bytes (automation on a VCA master was not "
           "taught)"},
      {"a fader that is not its lane's",
       [](Tree&, Bytes&, std::vector<Node*>& b, NewTrackFacts&) {
         // The level stands in the fader run and in the first lane, and the reader compares the
         // two. This comes before the question whether the template is at 0 dB, so the message
         // names both values.
         ptxtree::children_with_id(*vca_lanes(b[3]), 0x2514)[0]->parts[0]->data[0] = 5;
       },
       "Refuse: " + c + ": the fader's run holds 5 and the lane 0"},
      {"a template in a group",
       [](Tree&, Bytes&, std::vector<Node*>& b, NewTrackFacts&) {
         b[3]->parts[4]->data = pt("G") + Bytes(1, '\0');
       },
       "Refuse: " + c + ": the template's master is not at 0 dB and assigned to no group"},
      {"a new name holding the template's id",
       [](Tree&, Bytes& e, std::vector<Node*>&, NewTrackFacts& f) { f.name = entry_id(e); },
       "Refuse: the template's own track id is still in the new track"},
  };
  for (const Change& k : cases) {
    SCOPED_TRACE(k.name);
    Tree tree;
    Stored t = stored(tree, templates::vca_track);
    NewTrackFacts facts = family_facts("VCA 2");
    k.change(tree, t.entry, t.blocks, facts);
    EXPECT_EQ(failure_of([&] { build_vca_track(t.entry, t.blocks, facts, kVcaContext); }),
              k.message);
  }
  // A group name passes the reader: only the builder asks for a template in no group.
  Tree tree;
  Stored t = stored(tree, templates::vca_track);
  t.blocks[3]->parts[4]->data = pt("G") + Bytes(1, '\0');
  EXPECT_EQ(read_vca_strip(*t.blocks[3], "x").last_run->data.size(), 6u);
}

// ---------------------------------------------------------------------------------------------
// The video track.

TEST(trackbuild, video_track) {
  Tree tree;
  TrackTemplate t = tree.video_pair_template();
  const Bytes template_id = entry_id(t.entry);
  // The template's name has 15 bytes, so its tail starts at 2 + 4 + 15 = 21 and the shown number
  // at 18 after that. With "Picture" the tail starts at 13, so the same four bytes must turn up at
  // 31 in the new run.
  const Bytes set_shown = run0(t.blocks[0]).substr(2 + 4 + 15 + 18, 4);
  std::vector<Bytes> file_blocks;
  for (std::size_t k = 5; k < t.blocks.size(); ++k)
    file_blocks.push_back(ptxtree::serialize_block(*t.blocks[k]));
  const Bytes entry = build_video_track(t.entry, t.blocks, family_facts("Picture"), kVideoContext);
  // No shown number is written: the entry and both 0x251a keep the template's.
  EXPECT_EQ(entry,
            le16(8) + pt("Picture") + le16(12) + Bytes(4, '\0') + new_id(7) + Bytes(3, '\0'));
  // Both ids in the run are replaced while the number between them stays. A shared routine that
  // always wrote the shown number would fail here.
  for (int k = 0; k < 2; ++k) {
    const Bytes& run = run0(t.blocks[k]);
    EXPECT_EQ(run.substr(13 + 6, 12), new_id(7));
    EXPECT_EQ(run.substr(13 + 18, 4), set_shown);
    EXPECT_EQ(run.substr(13 + 28, 12), new_id(7));
  }
  // The video strip has its own lengths, 22 and 13 bytes, and its flags stay 0 at the start of the
  // first run and at offset 9 of the last. In the aux, MIDI and audio strips the matching flags
  // are set to 1.
  Node* flags = flags_of(t.blocks[3]);
  EXPECT_EQ(flags->parts[1]->data[0], 0);
  EXPECT_EQ(flags->parts.back()->data.size(), 13u);
  EXPECT_EQ(flags->parts.back()->data.substr(9), le32(0));
  EXPECT_EQ(run0(name_block_of(t.blocks[3])).substr(0, 11), pt("Picture"));
  EXPECT_EQ(run0(t.blocks[4]).substr(0, 4), le16(7) + le16(1));
  // Only the first five blocks belong to the track. The template carries further ones, which the
  // builder must not touch; they are compared with the copies serialized before the build.
  const std::vector<Node*> track(t.blocks.begin(), t.blocks.begin() + 5);
  EXPECT_EQ(track_bytes(entry, track).find(template_id), Bytes::npos);
  for (std::size_t k = 5; k < t.blocks.size(); ++k)
    EXPECT_EQ(ptxtree::serialize_block(*t.blocks[k]), file_blocks[k - 5]);
}

TEST(trackbuild, video_refusals) {
  const std::string c = kVideoContext;
  const Change cases[] = {
      {"an audio entry", [](Tree&, Bytes& e, std::vector<Node*>&, NewTrackFacts&) { e[0] = 0; },
       "Refuse: " + c + ": the name-list entry is not a video track's"},
      {"a shown video entry",
       [](Tree&, Bytes& e, std::vector<Node*>&, NewTrackFacts&) { e[name_end(e) + 18] = 1; },
       "Refuse: " + c + ": not the entry of a video track made by Pro Tools 2026"},
      {"a 0x251a of kind 2",
       [](Tree&, Bytes&, std::vector<Node*>& b, NewTrackFacts&) { b[0]->parts[0]->data[0] = 2; },
       "Refuse: " + c + ": 0x251a is not a new video track's"},
      {"a name block inside another block",
       [](Tree& t, Bytes&, std::vector<Node*>& b, NewTrackFacts&) {
         Node* strip = b[3];
         Node* names = strip->parts[0];
         // The wrapped name block is still in the strip, one level deeper. It is counted as 0
         // because only direct children of the video strip are considered.
         strip->parts.mut()[0] = t.new_block(1, 0x4301, {names});
       },
       "Refuse: " + c + ": 0 0x2619 in the video strip"},
      {"a second 0x2015 deep below the strip",
       [](Tree& t, Bytes&, std::vector<Node*>& b, NewTrackFacts&) {
         // The copy lies two levels below the strip and is counted all the same. The 0x2015 is
         // searched for in the whole subtree, unlike the name block in the case above, so any
         // second one makes the choice ambiguous.
         Node* deep =
             t.new_block(1, 0x4301, {t.new_block(1, 0x4302, {t.clone_block(*flags_of(b[3]))})});
         b[3]->parts.push_back(deep);
       },
       "Refuse: " + c + ": 2 0x2015"},
      {"a flag run of 23 bytes",
       [](Tree&, Bytes&, std::vector<Node*>& b, NewTrackFacts&) {
         flags_of(b[3])->parts[1]->data += "x";
       },
       "Refuse: " + c + ": the flag runs of the video strip are not 22 and 13 bytes"},
      {"an 8-byte last run",
       [](Tree&, Bytes&, std::vector<Node*>& b, NewTrackFacts&) {
         // Eight bytes is the right length for the last flag run of an aux or MIDI strip. The
         // video strip needs 13, so a strip of another kind is not accepted by mistake.
         flags_of(b[3])->parts.back()->data.resize(8);
       },
       "Refuse: " + c + ": the flag runs of the video strip are not 22 and 13 bytes"},
      {"no number run",
       [](Tree&, Bytes&, std::vector<Node*>& b, NewTrackFacts&) {
         Node* flags = flags_of(b[3]);
         // The number is found as the part right after the 0x2434. Once it is erased another part
         // takes its place, and the check on the 4 bytes keeps the builder from writing the number
         // there.
         flags->parts.erase(
             flags->parts.begin() +
             ptxtree::index_of_part(*flags, ptxtree::children_with_id(*flags, 0x2434)[0]) + 1);
       },
       "Refuse: " + c + ": no 4-byte run after 0x2434"},
      {"a hidden track's 0x2589",
       [](Tree&, Bytes&, std::vector<Node*>& b, NewTrackFacts&) { b[4]->parts[0]->data[2] = 0; },
       "Refuse: " + c + ": 0x2589 is not a track's"},
  };
  for (const Change& k : cases) {
    SCOPED_TRACE(k.name);
    Tree tree;
    TrackTemplate t = tree.video_pair_template();
    NewTrackFacts facts = family_facts("Picture");
    k.change(tree, t.entry, t.blocks, facts);
    EXPECT_EQ(failure_of([&] { build_video_track(t.entry, t.blocks, facts, kVideoContext); }),
              k.message);
  }
}

// ---------------------------------------------------------------------------------------------
// MIDI tracks.

TrackTemplate midi_template(Tree& tree) {
  return tree.midi_track_template(templates::midi_track, 1, templates::midi_track[0],
                                  "KORRIN_MIDI2_M2.ptx", 1, 0x2620, "a MIDI track");
}

// The track id and the playlist id end in 21 and 22: the playlist's number follows the track's, as
// the check on the template's own ids also requires. The place among the MIDI tracks, 2, differs
// from the template's 1, so a place left unwritten shows.
MidiTrackFacts midi_facts(const Bytes& name = "Lead2") {
  MidiTrackFacts f;
  f.name = name;
  f.track_id = new_id(21);
  f.playlist_id = new_id(22);
  f.shown_number = 6;
  f.number = 6;
  f.position = 5;
  f.midi_place = 2;
  return f;
}

TEST(trackbuild, midi_track_on_its_template) {
  Tree tree;
  TrackTemplate t = midi_template(tree);
  const Bytes template_id = entry_id(t.entry);
  // The playlist's last run has 17 bytes: a byte of 2, four zero bytes and the 12-byte playlist
  // id, which therefore starts at 5. It is copied before the build so that the finished track can
  // be searched for it.
  const Bytes template_playlist = t.blocks[2]->parts.back()->data.substr(5);
  const Bytes entry = build_midi_track(t.entry, t.blocks, 1, midi_facts(), kMidiContext);
  // A name of 5 bytes: an entry of 32 bytes, 0x251a runs of 53, a playlist's first run of 13.
  EXPECT_EQ(entry, le16(1) + pt("Lead2") + Bytes(6, '\0') + new_id(21) + Bytes(1, '\x06') +
                       Bytes(2, '\0'));
  EXPECT_EQ(entry.size(), 32u);
  for (int k = 0; k < 2; ++k) {
    const Bytes& run = run0(t.blocks[k]);
    EXPECT_EQ(run.size(), 53u);
    EXPECT_EQ(run.substr(0, 11), le16(1) + pt("Lead2"));
    EXPECT_EQ(run.substr(11 + 6, 12) + run.substr(11 + 18, 4) + run.substr(11 + 28, 12),
              new_id(21) + le32(6) + new_id(21));
  }
  EXPECT_EQ(run0(t.blocks[2]), pt("Lead2") + le32(0));
  EXPECT_EQ(t.blocks[2]->parts.back()->data, Bytes("\x02\0\0\0\0", 5) + new_id(22));
  // The run has four bytes, the counted name, four more bytes and the track id. The middle four
  // are taken from the result itself, so this line makes no statement about them and tests the
  // name and the id only.
  EXPECT_EQ(run0(t.blocks[3]).substr(4, 9 + 4 + 12),
            pt("Lead2") + run0(t.blocks[3]).substr(13, 4) + new_id(21));
  const Parts& strip = t.blocks[4]->parts;
  // The place among the MIDI tracks is stored in three spots: twice as 32 bits in this 13-byte
  // run, at 0 and 8, and once as a single byte at offset 1 of the 23-byte run. The 1 between the
  // first two is not the place and stays.
  EXPECT_EQ(strip[1]->data, le32(2) + le32(1) + le32(2) + Bytes(1, '\x01'));
  EXPECT_EQ(strip[6]->data.substr(0, 2), Bytes("\x01\x02", 2));
  EXPECT_EQ(run0(name_block_of(strip[0])).substr(0, 9), pt("Lead2"));
  Node* flags = flags_of(t.blocks[4]);
  EXPECT_EQ(flags->parts[1]->data[0], 1);
  EXPECT_EQ(flags->parts.back()->data.substr(4), le32(1));
  EXPECT_EQ(run0(t.blocks[5]).substr(0, 4), le16(5) + le16(1));
  const Bytes track = track_bytes(entry, t.blocks);
  // Two old ids have to vanish, the track's and the playlist's. They stand in different blocks, so
  // one search would not stand in for the other.
  EXPECT_EQ(track.find(template_id), Bytes::npos);
  EXPECT_EQ(track.find(template_playlist), Bytes::npos);
}

TEST(trackbuild, midi_place_is_one_byte) {
  Tree tree;
  TrackTemplate t = midi_template(tree);
  MidiTrackFacts facts = midi_facts();
  // 255 is the largest place the one-byte field can hold. The 13-byte run has room for more, so it
  // is the byte in the 23-byte run that sets the limit.
  facts.midi_place = 255;
  build_midi_track(t.entry, t.blocks, 1, facts, kMidiContext);
  EXPECT_EQ(t.blocks[4]->parts[6]->data[1], '\xff');
  // A new template is needed because the first build has already put the new name, ids and place
  // into the blocks of the old one, and they would no longer pass the form checks. It also means
  // that a failed build leaves blocks that must not be used again.
  TrackTemplate again = midi_template(tree);
  facts.midi_place = 256;
  EXPECT_EQ(
      failure_of([&] { build_midi_track(again.entry, again.blocks, 1, facts, kMidiContext); }),
      "Crash: ValueError: bytes must be in range(0, 256)");
  // The 13-byte run was rewritten before the place was found too large for the 23-byte run.
  EXPECT_EQ(again.blocks[4]->parts[1]->data.substr(0, 4), le32(256));
}

// One case of a MIDI table.
struct MidiChange {
  const char* name;
  std::function<void(Tree&, Bytes&, std::vector<Node*>&, MidiTrackFacts&, std::int64_t&)> change;
  std::string message;
};

TEST(trackbuild, midi_refusals) {
  const std::string c = kMidiContext;
  using B = std::vector<Node*>;
  const MidiChange cases[] = {
      {"an entry of one byte",
       [](Tree&, Bytes& e, B&, MidiTrackFacts&, std::int64_t&) { e = "\x01"; },
       "Crash: struct.error: unpack_from requires a buffer of at least 2 bytes"},
      {"an audio entry", [](Tree&, Bytes& e, B&, MidiTrackFacts&, std::int64_t&) { e[0] = 0; },
       "Refuse: " + c + ": the name-list entry is not a MIDI track's"},
      {"an entry with a channel field",
       [](Tree&, Bytes& e, B&, MidiTrackFacts&, std::int64_t&) { e[name_end(e)] = 1; },
       "Refuse: " + c + ": not the entry of a MIDI track made by Pro Tools 2026"},
      {"a 0x251a of an instrument",
       [](Tree&, Bytes&, B& b, MidiTrackFacts&, std::int64_t&) { b[0]->parts[0]->data[0] = 7; },
       "Refuse: " + c + ": 0x251a is not an empty new MIDI track's"},
      {"a playlist that is not tick-based",
       [](Tree&, Bytes&, B& b, MidiTrackFacts&, std::int64_t&) { b[2]->parts.back()->data[0] = 1; },
       "Refuse: " + c +
           ": the template's 0x1057 is not a tick-based playlist whose id follows the track's"},
      {"a playlist ending in a block",
       [](Tree& t, Bytes&, B& b, MidiTrackFacts&, std::int64_t&) {
         // The playlist id is read from the last part, so that part must be a run. The added block
         // is empty, and it is its position at the end, not its content, that makes the builder
         // refuse.
         b[2]->parts.push_back(t.new_block(1, 0x2502, {}));
       },
       "Refuse: " + c + ": 0x1057 does not end in the 17-byte run taught (a block)"},
      {"a strip without its 8-byte run",
       [](Tree&, Bytes&, B& b, MidiTrackFacts&, std::int64_t&) {
         // Dropping the 8-byte run moves the 0x206f and the 23-byte run down by one. The builder
         // reaches the runs by fixed index, so the complete form of seven parts is checked first.
         b[4]->parts.erase(b[4]->parts.begin() + 4);
       },
       "Refuse: " + c +
           ": the strip is not 0x102d, 13 bytes, 0x2611, 0x2010, 8 bytes, 0x206f, 23 bytes"},
      {"two name blocks",
       [](Tree& t, Bytes&, B& b, MidiTrackFacts&, std::int64_t&) {
         Node* group = b[4]->parts[0];
         group->parts.push_back(t.clone_block(*group->parts[0]));
       },
       "Refuse: " + c + ": 2 0x2619"},
      {"a 13-byte run ending in 2",
       [](Tree&, Bytes&, B& b, MidiTrackFacts&, std::int64_t&) { b[4]->parts[1]->data[12] = 2; },
       "Refuse: " + c + ": the 13-byte run is 01000000010000000100000002"},
      {"a 23-byte run of another place",
       [](Tree&, Bytes&, B& b, MidiTrackFacts&, std::int64_t&) { b[4]->parts[6]->data[1] = 2; },
       "Refuse: " + c + ": the 23-byte run is 0102000000010000000000000000000000000000000000"},
      {"a flag run of 61 bytes",
       [](Tree&, Bytes&, B& b, MidiTrackFacts&, std::int64_t&) {
         flags_of(b[4])->parts[1]->data.pop_back();
       },
       "Refuse: " + c + ": the flag runs of 0x2015 are not the 62-byte and the 8-byte one"},
      {"another template place",
       [](Tree&, Bytes&, B&, MidiTrackFacts&, std::int64_t& place) { place = 2; },
       "Refuse: " + c + ": the strip's place among the MIDI tracks is not the template's 2"},
      {"a hidden track's 0x2589",
       [](Tree&, Bytes&, B& b, MidiTrackFacts&, std::int64_t&) { b[5]->parts[0]->data[2] = 0; },
       "Refuse: " + c + ": 0x2589 is not a shown track's"},
      {"a new name holding the template's playlist id",
       [](Tree&, Bytes&, B& b, MidiTrackFacts& f, std::int64_t&) {
         // The id sits in the new name, so it comes back after the playlist's own field has been
         // replaced. The message is a different one from that of the track id, which tells a
         // maintainer which of the two searches struck.
         f.name = b[2]->parts.back()->data.substr(5);
       },
       "Refuse: the template's own playlist id is still in the new track"},
      {"a new name holding the template's track id",
       [](Tree&, Bytes& e, B&, MidiTrackFacts& f, std::int64_t&) { f.name = entry_id(e); },
       "Refuse: the template's own track id is still in the new track"},
      {"a shown number of 256",
       [](Tree&, Bytes&, B&, MidiTrackFacts& f, std::int64_t&) { f.shown_number = 256; },
       "Crash: ValueError: bytes must be in range(0, 256)"},
  };
  for (const MidiChange& k : cases) {
    SCOPED_TRACE(k.name);
    Tree tree;
    TrackTemplate t = midi_template(tree);
    MidiTrackFacts facts = midi_facts();
    // The stored template's strip holds place 1, in agreement with its 13-byte and 23-byte runs.
    // The cases start from this matching value, and one of them changes it to 2.
    std::int64_t place = 1;
    k.change(tree, t.entry, t.blocks, facts, place);
    EXPECT_EQ(failure_of([&] { build_midi_track(t.entry, t.blocks, place, facts, kMidiContext); }),
              k.message);
  }
}

TEST(trackbuild, tick_playlist_ids_do_not_wrap) {
  Tree tree;
  TrackTemplate t = midi_template(tree);
  const Bytes name = "Pad";
  // The template's playlist id must be its track id plus one in the last 32 bits. Here the track
  // ends in 0xffffffff and the playlist in 0: with 32-bit wrapping the sum would be 0 and the pair
  // would match. The refusal shows that the sum is compared without wrapping.
  const Bytes last_id = Bytes("*\0\0\0", 4) + le32(7) + le32(0xffffffff);
  t.blocks[2]->parts.back()->data =
      Bytes("\x02\0\0\0\0", 5) + Bytes("*\0\0\0", 4) + le32(7) + le32(0);
  EXPECT_EQ(
      failure_of([&] {
        build_tick_playlist(*t.blocks[2], *t.blocks[3], name, last_id, midi_facts(), "x", false);
      }),
      "Refuse: x: the template's 0x1057 is not a tick-based playlist whose id follows the track's");
}

TEST(trackbuild, instrument_template_pieces) {
  Tree tree;
  TrackTemplate t =
      tree.midi_track_template(templates::instrument_track, 1, templates::instrument_track[0],
                               "KORRIN_INST_I4.ptx", 2, 0x2621, "an instrument track");
  const Bytes id = entry_id(t.entry);
  const MidiTrackFacts facts = midi_facts("Keys 2");
  // The kind 7 and the channel field 1 come out of the template's entry, while the facts supply
  // the name, the id and the shown number. Nothing in the call names the kind, so the entry passed
  // in decides it.
  EXPECT_EQ(new_name_list_entry(t.entry, name_end(t.entry), facts),
            le16(7) + pt("Keys 2") + le16(1) + Bytes(4, '\0') + new_id(21) + Bytes(1, '\x06') +
                Bytes(2, '\0'));
  EXPECT_EQ(failure_of([&] { build_new_251a(*t.blocks[0], 1, "Bass", id, facts, "ctx", "MIDI"); }),
            "Refuse: ctx: 0x251a is not an empty new MIDI track's");
  // The call before this one asked for kind 1 and was refused. The same block is accepted now with
  // kind 7, so the refusal left it unchanged.
  build_new_251a(*t.blocks[0], 7, "Bass", id, facts, "ctx", "instrument");
  EXPECT_EQ(run0(t.blocks[0]).substr(0, 12), le16(7) + pt("Keys 2"));
  const Bytes playlist = t.blocks[2]->parts.back()->data.substr(5);
  Node* count = t.blocks[2]->parts[0];
  // The last four bytes of the playlist's first run count its clips. With the count at 1, the
  // final argument decides: true refuses a playlist that holds clips, false goes on and returns
  // the template's old playlist id, which a caller needs for the identity search.
  count->data = count->data.substr(0, count->data.size() - 4) + le32(1);
  EXPECT_EQ(failure_of([&] {
              build_tick_playlist(*t.blocks[2], *t.blocks[3], "Bass", id, facts, "ctx", true);
            }),
            "Refuse: ctx: the template's playlist holds clips");
  EXPECT_EQ(build_tick_playlist(*t.blocks[2], *t.blocks[3], "Bass", id, facts, "ctx", false),
            playlist);
  Node* names = name_block_of(t.blocks[4]->parts[0]);
  EXPECT_EQ(failure_of([&] { rename_name_block(*names, "Bas", id, facts, "ctx"); }),
            "Refuse: ctx: 0x2619 holds the name b'Bass'");
  // The old name and the old id are both needed, the name for the form check and the id for the
  // three places to replace. A second call, even with the right current name, then finds the old
  // id 0 times, so the renaming cannot be repeated with the same id.
  rename_name_block(*names, "Bass", id, facts, "ctx");
  EXPECT_EQ(failure_of([&] { rename_name_block(*names, "Keys 2", id, facts, "ctx"); }),
            "Refuse: ctx: the track id occurs 0 times in 0x2619, expected 3");
  set_shown_position(*t.blocks[5], facts, "ctx");
  EXPECT_EQ(run0(t.blocks[5]).substr(0, 2), le16(5));
  MidiTrackFacts far = facts;
  // The position is stored in 16 bits, so 65535 is the highest one and 65536 fails with the
  // packing error instead of being cut to 0.
  far.position = 65536;
  EXPECT_EQ(failure_of([&] { set_shown_position(*t.blocks[5], far, "ctx"); }),
            "Crash: struct.error: 'H' format requires 0 <= number <= 65535");
}

// The instrument strip holds the 32 parts its builder is taught: Blocks by content id, runs by
// length.
TEST(trackbuild, instrument_strip_form) {
  Tree tree;
  TrackTemplate t =
      tree.midi_track_template(templates::instrument_track, 1, templates::instrument_track[0],
                               "KORRIN_INST_I4.ptx", 2, 0x2621, "an instrument track");
  std::vector<std::string> form;
  for (const Node* p : t.blocks[4]->parts)
    form.push_back(p->is_block() ? compat::format("%04lx", p->ctype)
                                 : compat::str_u64(p->data.size()));
  // The list adds up to 32 parts: 5 at the start, nine pairs of a slot and a 2-byte run, and 9 at
  // the end. That makes eleven slots, puts the 63-byte run at index 24 and the 235-byte run at 29,
  // the indexes used below.
  std::vector<std::string> want = {"102d", "4", "2627", "260d", "4"};
  for (int k = 0; k < 9; ++k) want.insert(want.end(), {"260d", "2"});
  want.insert(want.end(), {"260d", "63", "2010", "8", "206f", "2611", "235", "4856", "2"});
  EXPECT_EQ(form, want);
  const Parts& p = t.blocks[4]->parts;
  EXPECT_EQ(p[1]->data, Bytes("\x01\xff\xff\x01", 4));
  EXPECT_EQ(p[24]->data.substr(52, 11), le32(1) + Bytes("\x01\0", 2) + le32(1) + Bytes(1, '\x01'));
  EXPECT_EQ(p[29]->data.substr(36, 2), le16(10));
  EXPECT_EQ(p[29]->data.substr(198, 5), Bytes(1, '\x01') + le32(1));
  EXPECT_EQ(read_strip_mute(*t.blocks[4], "x").state, 0);
}

// ---------------------------------------------------------------------------------------------
// Mute and program of a new MIDI track.

Node* patch_run(Node* strip) {
  // Index 2 is the 0x2611 in the MIDI strip's fixed order of parts. An instrument strip has its
  // 0x2611 at 28, so these two helpers serve MIDI strips only.
  return ptxtree::children_with_id(*strip->parts[2], 0x2036)[0]->parts[0];
}
Node* mute_lane(Node* strip) {
  return ptxtree::children_with_id(*strip->parts[2], 0x260a)[0]->parts[0];
}

TEST(trackbuild, midi_mute) {
  Tree tree;
  TrackTemplate t = midi_template(tree);
  Node* strip = t.blocks[4];
  const Bytes patch = patch_run(strip)->data;
  const Bytes lane = mute_lane(strip)->data;
  set_midi_mute(*strip, "the new MIDI track");
  // Muting writes in three places: a 32-bit 1 at offset 4 and a byte at 26 of the 0x2036 run, and
  // a 16-bit 1 at 26 of the first lane. The slices around them, 0 to 3, 8 to 25 and from 27 on,
  // must stay as they were.
  EXPECT_EQ(patch_run(strip)->data,
            patch.substr(0, 4) + le32(1) + patch.substr(8, 18) + "\x01" + patch.substr(27));
  EXPECT_EQ(mute_lane(strip)->data, lane.substr(0, 26) + Bytes("\x01\0", 2) + lane.substr(28));
  // Muting is not repeatable: the routine expects an unmuted track, so a second call is refused.
  // The message quotes the first 30 bytes, which take in both changed places. The expected text is
  // read after the call and thus also relies on the refused call writing nothing.
  EXPECT_EQ(failure_of([&] { set_midi_mute(*strip, "the new MIDI track"); }),
            "Refuse: the new MIDI track: the 0x2036 run is not an unmuted track's (" +
                compat::hex(patch_run(strip)->data.substr(0, 30)) + ")");

  // A lane that is not empty refuses before the 0x2036 changes.
  TrackTemplate other = midi_template(tree);
  // Byte 27 is the high byte of the lane's 16-bit value, so the lane reads 256. Its low byte is
  // still 0, and a check of that byte alone would pass it.
  mute_lane(other.blocks[4])->data[27] = 1;
  const Bytes unmuted = patch_run(other.blocks[4])->data;
  EXPECT_EQ(failure_of([&] { set_midi_mute(*other.blocks[4], "the new MIDI track"); }),
            "Refuse: the new MIDI track: the mute lane is not an empty lane at 0");
  EXPECT_EQ(patch_run(other.blocks[4])->data, unmuted);
  other.blocks[4]->parts.push_back(tree.clone_block(*other.blocks[4]->parts[2]));
  EXPECT_EQ(failure_of([&] { set_midi_mute(*other.blocks[4], "the new MIDI track"); }),
            "Refuse: the new MIDI track: 2 0x2611");
}

TEST(trackbuild, midi_program) {
  Tree tree;
  TrackTemplate t = midi_template(tree);
  Node* strip = t.blocks[4];
  const Bytes patch = patch_run(strip)->data;
  EXPECT_EQ(failure_of([&] { set_midi_program(*strip, 128, "the new track"); }),
            "Refuse: the new track: a program of 128");
  EXPECT_EQ(failure_of([&] { set_midi_program(*strip, -1, "the new track"); }),
            "Refuse: the new track: a program of -1");
  // Programs go from 0 to 127, and 127 is stored as 7f 00 at offset 16. The two refused values
  // before it left the run alone, since the comparison starts from the copy made at the top. Once
  // a program is set the run no longer counts as one with no patch, so a change to 3 is refused.
  set_midi_program(*strip, 127, "the new track");
  EXPECT_EQ(patch_run(strip)->data, patch.substr(0, 16) + Bytes("\x7f\0", 2) + patch.substr(18));
  EXPECT_EQ(failure_of([&] { set_midi_program(*strip, 3, "the new track"); }),
            "Refuse: the new track: the 0x2036 run is not a track's with no patch (" +
                compat::hex(patch_run(strip)->data.substr(0, 22)) + ")");
}

// ---------------------------------------------------------------------------------------------
// Audio tracks.

AudioTrackFacts audio_facts(const Bytes& name = "Synths") {
  AudioTrackFacts f;
  f.name = name;
  f.track_id = new_id(31);
  f.channel_entry_id = new_id(32);
  f.shown_number = 3;
  f.first_channel = 4;
  f.ordinal = 2;
  f.number = 3;
  f.position = 2;
  f.counters = new_counters();
  f.guids = new_guids();
  f.input_path = "In 3-4";
  f.input_id = new_id(33);
  f.input_byte = 5;
  f.folder = {"d:\\", "Songs", "Mine"};
  return f;
}

// Builds the expected folder bytes: a 32-bit count and then each piece as a counted string. The
// pieces "d:\", "Songs" and "Mine" take 4 + 7 + 9 + 8 = 28 bytes.
Bytes folder_list(const std::vector<Bytes>& parts) {
  Bytes out = le32(static_cast<std::uint32_t>(parts.size()));
  for (const Bytes& p : parts) out += pt(p);
  return out;
}

TEST(trackbuild, stereo_audio_track_renamed) {
  Tree tree;
  const AudioTrackTemplate t = tree.audio_track_template(2);
  ASSERT_EQ(t.name, "Keys");
  ASSERT_EQ(t.entry.size(), 31u);
  // Unlike the builders above, this one works on copies. The count of nodes must grow, each block
  // returned must be a different node of the same content id, and the template has to stay usable
  // for further tracks.
  const std::size_t nodes = tree.nodes.size();
  const AudioTrack built = build_audio_track(tree, t, audio_facts());
  EXPECT_GT(tree.nodes.size(), nodes);
  ASSERT_EQ(built.blocks.size(), 8u);
  for (std::size_t k = 0; k < 8; ++k) {
    EXPECT_NE(built.blocks[k], t.blocks[k]);
    EXPECT_EQ(built.blocks[k]->ctype, t.blocks[k]->ctype);
  }
  // A name of 6 bytes: an entry of 33 bytes, 0x251a runs of 54 and a 0x1014 run of 56.
  EXPECT_EQ(built.entry, le16(0) + pt("Synths") + le16(1) + Bytes(4, '\0') + new_id(31) +
                             Bytes(1, '\x03') + Bytes(2, '\0'));
  EXPECT_EQ(built.entry.size(), 33u);
  for (int k = 0; k < 2; ++k) {
    const Bytes& run = run0(built.blocks[k]);
    EXPECT_EQ(run.size(), 54u);
    EXPECT_EQ(run.substr(12 + 6, 16), new_id(31) + le32(3));
    EXPECT_EQ(run.substr(12 + 28, 12), new_id(31));
  }
  for (int k = 2; k < 4; ++k)
    EXPECT_EQ(run0(built.blocks[k]), pt("Synths") + Bytes("\0\0\0\0\x01\0", 6));
  // After the 10-byte name come one byte, the 32-bit channel count and the channels in 16 bits,
  // then at 13 the entry's own id and at 32 the channels again in 32 bits. The two lists must
  // agree, as the reader refuses an entry where they differ.
  const Bytes& channels = run0(built.blocks[4]);
  EXPECT_EQ(channels.size(), 56u);
  EXPECT_EQ(channels.substr(10 + 1, 8), le32(2) + le16(4) + le16(5));
  EXPECT_EQ(channels.substr(10 + 13, 12), new_id(32));
  EXPECT_EQ(channels.substr(10 + 32, 8), le32(4) + le32(5));
  const AudioTrackEntry read = read_audio_track_entry(channels, "x");
  EXPECT_EQ(read.first_channel, 4u);
  EXPECT_EQ(read.id, new_id(32));
  EXPECT_EQ(run0(built.blocks[5]).substr(4, 10), pt("Synths"));

  const AudioStripParts& p = built.strip;
  EXPECT_EQ(p.strip, built.blocks[6]);
  // The first byte is channels - 1, here 1, and the second the facts' input byte, 5.
  EXPECT_EQ(p.width_run->data.substr(0, 2), Bytes("\x01\x05", 2));
  EXPECT_EQ(p.run_after_head->data, le32(2) + le16(1) + le32(2) + Bytes("\xff\xff", 2));
  EXPECT_EQ(p.last_run->data.substr(17, 4), le32(2));
  EXPECT_EQ(p.number_run->data, le32(3));
  EXPECT_EQ(p.flag_run->data[0], 1);
  EXPECT_EQ(p.end_flag_run->data.substr(4), le32(1));
  EXPECT_EQ(run0(built.blocks[7]).substr(0, 4), le16(2) + le16(1));
  // The strip reads back as an empty track's with the new identity, input, GUIDs and folder.
  const AudioStripParts again = read_audio_strip(*built.blocks[6], "Synths", new_id(31), "x");
  EXPECT_EQ(again.input_path, "In 3-4");
  EXPECT_EQ(again.input_id, new_id(33));
  EXPECT_EQ(again.guids, new_guids());
  // The input path lies ahead of the GUIDs, so their offset depends on its length. "In 3-4" takes
  // 4 + 6 = 10 bytes and gives 53 + 10 + 32 = 95. An empty path takes 4 and gives 89, the offset
  // seen in the aux track's run.
  EXPECT_EQ(again.guid_offset, 53u + 10u + 32u);
  EXPECT_EQ(again.folder_run->data.substr(4, again.folder_end - 4),
            folder_list({"d:\\", "Songs", "Mine"}));
  for (std::uint32_t k = 0; k < 10; ++k)
    EXPECT_EQ(p.counters_run->data.substr(4 + 4 * k, 4), le32(201 + k));
  // The search covers the returned copies. The comparison after it starts at record 1 of the
  // stored table, since record 0 is the entry and block k stands at k + 1.
  EXPECT_EQ(track_bytes(built.entry, built.blocks).find(t.id), Bytes::npos);
  // The template's blocks are left as they were.
  for (std::size_t k = 0; k < 8; ++k)
    EXPECT_EQ(ptxtree::serialize_block(*t.blocks[k]),
              Bytes(templates::stereo_audio_track[k + 1].view()));
}

TEST(trackbuild, mono_audio_track) {
  Tree tree;
  const AudioTrackTemplate t = tree.audio_track_template(1);
  ASSERT_EQ(t.name, "First added");
  AudioTrackFacts facts = audio_facts("Vox");
  facts.input_path = "In 1";
  const AudioTrack built = build_audio_track(tree, t, facts);
  // One block fewer than in stereo, because there is a 0x1052 for each channel. The later blocks
  // move down by one: the 0x1014 is at 3 and the strip at 5.
  ASSERT_EQ(built.blocks.size(), 7u);
  EXPECT_EQ(run0(built.blocks[2]), pt("Vox") + Bytes("\0\0\0\0\x01\0", 6));
  const Bytes& channels = run0(built.blocks[3]);
  EXPECT_EQ(channels.size(), 7u + 34u + 6u);
  EXPECT_EQ(channels.substr(7 + 1, 6), le32(1) + le16(4));
  // With one channel the 16-bit list is two bytes shorter, so the second list starts at 30 instead
  // of 32. Offsets behind the first list have to be computed from the channel count.
  EXPECT_EQ(channels.substr(7 + 30, 4), le32(4));
  EXPECT_EQ(built.strip.width_run->data[0], 0);
  EXPECT_EQ(read_audio_strip(*built.blocks[5], "Vox", new_id(31), "x").input_path, "In 1");
  EXPECT_EQ(track_bytes(built.entry, built.blocks).find(t.id), Bytes::npos);
}

// One case of the audio table: a change to the template's blocks or to the facts.
struct AudioChange {
  const char* name;
  std::function<void(Tree&, AudioTrackTemplate&, AudioTrackFacts&)> change;
  std::string message;
};

TEST(trackbuild, audio_refusals) {
  const std::string c = kStereoContext;
  const AudioChange cases[] = {
      {"a 0x251a whose second id differs",
       [](Tree&, AudioTrackTemplate& t, AudioTrackFacts&) {
         t.blocks[1]->parts[0]->data[10 + 30] ^= 1;
       },
       "Refuse: " + c + ": 0x251a is not an empty new track's"},
      {"a 0x251a of a mono track",
       [](Tree&, AudioTrackTemplate& t, AudioTrackFacts&) {
         t.blocks[0]->parts.back()->data[2] = 0;
       },
       "Refuse: " + c + ": the last run of 0x251a is not an empty 2-channel track's"},
      {"a playlist holding a clip",
       [](Tree&, AudioTrackTemplate& t, AudioTrackFacts&) { t.blocks[3]->parts[0]->data[8] = 1; },
       "Refuse: " + c + ": 0x1052 is not an empty track's"},
      {"a 0x1014 with a child block",
       [](Tree& tree, AudioTrackTemplate& t, AudioTrackFacts&) {
         t.blocks[4]->parts.push_back(tree.new_block(1, 0x1052, {}));
       },
       "Refuse: " + c + ": 0x1014 has child blocks"},
      {"a 0x1014 whose channels disagree",
       [](Tree&, AudioTrackTemplate& t, AudioTrackFacts&) {
         Bytes& run = t.blocks[4]->parts[0]->data;
         // For "Keys" the counted name is 8 bytes and the 32-bit list starts at 8 + 4 + 28 = 40,
         // so 44 is its second channel. The 16-bit list still says 0 and 1 while this one now says
         // 0 and 2, and the message shows both.
         run.replace(8 + 2 * 2 + 28 + 4, 4, le32(2));
       },
       "Refuse: " + c + ": 0x1014 b'Keys' holds channels [0, 1] and [0, 2]"},
      {"a 0x1014 one byte short",
       [](Tree&, AudioTrackTemplate& t, AudioTrackFacts&) {
         t.blocks[4]->parts[0]->data.pop_back();
       },
       "Refuse: " + c + ": 0x1014 b'Keys' does not fit the layout (2 channels, 53 bytes)"},
      {"a 0x210b of another track",
       [](Tree&, AudioTrackTemplate& t, AudioTrackFacts&) {
         // The name takes 8 bytes here, so the id starts at 4 + 8 + 4 = 16 and the byte flipped,
         // 27, is its last. The name still matches, which leaves the id as the reason for the
         // refusal.
         t.blocks[5]->parts[0]->data[4 + 8 + 4 + 11] ^= 1;
       },
       "Refuse: " + c + ": 0x210b is not the track's"},
      {"a fourth track id in the name block",
       [](Tree&, AudioTrackTemplate& t, AudioTrackFacts&) {
         Node* names = name_block_of(head_of(t.blocks[6])->parts[0]);
         // The added id is whole and lies in one run, so the count rises to 4. The number must be
         // exactly 3: a surplus is refused just as a missing one is.
         names->parts.back()->data += t.id;
       },
       "Refuse: " + c + ": the track id occurs 4 times in 0x2619, expected 3"},
      {"a mono width run",
       [](Tree&, AudioTrackTemplate& t, AudioTrackFacts&) {
         head_of(t.blocks[6])->parts[1]->data[0] = 0;
       },
       "Refuse: " + c + ": byte 0 of the run after 0x102d is not 1"},
      {"a hidden track's 0x2589",
       [](Tree&, AudioTrackTemplate& t, AudioTrackFacts&) { t.blocks[7]->parts[0]->data[2] = 0; },
       "Refuse: " + c + ": 0x2589 is not a shown track's"},
      {"an input byte of 256",
       [](Tree&, AudioTrackTemplate&, AudioTrackFacts& f) { f.input_byte = 256; },
       "Crash: ValueError: bytes must be in range(0, 256)"},
      {"a position past 16 bits",
       [](Tree&, AudioTrackTemplate&, AudioTrackFacts& f) { f.position = 65536; },
       "Crash: struct.error: 'H' format requires 0 <= number <= 65535"},
  };
  for (const AudioChange& k : cases) {
    SCOPED_TRACE(k.name);
    Tree tree;
    AudioTrackTemplate t = tree.audio_track_template(2);
    AudioTrackFacts facts = audio_facts();
    k.change(tree, t, facts);
    EXPECT_EQ(failure_of([&] { build_audio_track(tree, t, facts); }), k.message);
  }
}

TEST(trackbuild, audio_shown_numbers) {
  Tree tree;
  const AudioTrackTemplate t = tree.audio_track_template(2);
  AudioTrackFacts facts = audio_facts();
  facts.shown_number = 255;
  // The name has 6 bytes, so it ends at 12 and the one-byte shown number stands at 30. 255 is the
  // last value that fits.
  EXPECT_EQ(build_audio_track(tree, t, facts).entry[6 + 6 + 18], '\xff');
  // 256 fails before anything is copied.
  facts.shown_number = 256;
  const std::size_t nodes = tree.nodes.size();
  EXPECT_EQ(failure_of([&] { build_audio_track(tree, t, facts); }),
            "Crash: ValueError: bytes must be in range(0, 256)");
  // An unchanged node count means that the shown number is tested before the template is cloned,
  // so this failure leaves no stray blocks in the tree.
  EXPECT_EQ(tree.nodes.size(), nodes);
}

TEST(trackbuild, audio_template_check) {
  Tree tree;
  const AudioTrackTemplate t = tree.audio_track_template(2);
  EXPECT_EQ(t.id, entry_id(t.entry));
  const Bytes& e = t.entry;
  // The checks are called directly with an entry and blocks that need not come from one template.
  // "Keys" gives an entry of 27 + 4 = 31 bytes, so one extra byte is reported as 32. The number of
  // blocks is 6 plus one for each channel, hence 8 for stereo and 7 for mono.
  const struct {
    const char* name;
    Bytes entry;
    std::uint32_t channels;
    std::vector<Node*> blocks;
    const char* message;
  } cases[] = {
      {"a MIDI track's entry", Bytes("\x01\0", 2) + e.substr(2), 2, t.blocks,
       "Refuse: x: the name-list entry is not an audio track's"},
      {"an entry of 6 bytes", Bytes(6, '\0'), 2, t.blocks,
       "Refuse: x: the name-list entry is not an audio track's"},
      {"an entry one byte long", e + "x", 2, t.blocks,
       "Refuse: x: the name-list entry is 32 bytes"},
      {"an id that does not begin with '*'", e.substr(0, 18) + "+" + e.substr(19), 2, t.blocks,
       "Refuse: x: not the entry of a 2-channel track made by Pro Tools 2026"},
      {"a mono entry for two channels", e.substr(0, 10) + Bytes(1, '\0') + e.substr(11), 2,
       t.blocks, "Refuse: x: not the entry of a 2-channel track made by Pro Tools 2026"},
      {"no 0x2589",
       e,
       2,
       {t.blocks.begin(), t.blocks.end() - 1},
       "Refuse: x: not the 8 blocks of a 2-channel track"},
      {"the stereo blocks for one channel", e, 1, t.blocks,
       "Refuse: x: not the 7 blocks of a 1-channel track"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(failure_of([&] { check_audio_track_template(c.entry, c.blocks, "x", c.channels); }),
              c.message);
  }
}

}  // namespace
}  // namespace korrin
