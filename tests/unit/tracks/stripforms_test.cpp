// The strip readers: an empty audio strip's parts on both templates and every refusal at the
// edge of its form, the three mute bytes of an audio-form strip, and the input of a new mono
// aux.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "runtime/ptx_compat.h"
#include "session/ptx_ptxtree.h"
#include "session/ptx_sessread.h"
#include "tracks/ptx_stripforms.h"
#include "session/ptx_trackforms.h"
#include "support/session_builder.h"

namespace korrin {
namespace {

using testing::failure_of;
using testing::le16;
using testing::le32;
using testing::pt;

// Compares the strip readers and the mono aux setter with strips taken from the stored track
// templates. Each case starts on a fresh Tree, edits or reads one strip, and checks the parts
// reported, the bytes written or the exact failure text. The small accessors walk to a part by
// position and block id without using the code under test, so an edit and the reader's answer can
// be compared as the same node. They return pointers into the tree, and writing through them
// changes the strip itself.
Node* head_of(Node* strip) { return strip->parts.at(0); }
// The 0x2619 hangs under the head's first part, the 0x102d, and not in the head directly. Its own
// last run holds one of the three copies of the track id that the reader counts.
Node* name_block_of(Node* strip) {
  return ptxtree::children_with_id(*head_of(strip)->parts[0], 0x2619).at(0);
}
// Found as the part right behind the last 0x260d and not at a fixed index, so it needs a head with
// at least one slot and a part after it. A case that removes the slots or this run must look it up
// first.
Node* counters_of(Node* strip) {
  Node* head = head_of(strip);
  const std::vector<Node*> slots = ptxtree::children_with_id(*head, 0x260d);
  return head->parts.at(ptxtree::index_of_part(*head, slots.back()) + 1);
}
// Takes the first 0x2015 in walk order, at whatever depth. A strip without one gives null, so the
// callers rely on starting from a template strip, which has it.
Node* flags_of(Node* strip) {
  for (Node* b : ptxtree::walk(*strip))
    if (b->ctype == 0x2015) return b;
  return nullptr;
}
// The folder run is the last child of the 0x200b. A case that adds a block there has to insert it
// ahead of this run, or the accessor would return the new block.
Node* folder_of(Node* strip) { return strip->parts[2]->parts.back(); }

// The two widths differ in the length of the input path, which moves everything behind it in the
// counters' run. "Mic 1" ends at 53 + 4 + 5 = 62 and "Mic 1-2" at 64; the ten GUIDs start 32 bytes
// later, at 94 and 96.
TEST(stripforms, audio_strips_of_both_templates) {
  const struct {
    std::uint32_t channels;
    const char* input;
    // Size of the whole counters' run. The GUIDs take 160 bytes, so they end at 254 or 256, and 28
    // more bytes follow in both: 282 and 284.
    std::uint64_t counters;
  } cases[] = {{1, "Mic 1", 282}, {2, "Mic 1-2", 284}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.channels);
    Tree tree;
    const AudioTrackTemplate t = tree.audio_track_template(c.channels);
    // The strip comes later in a wider template: block 5 for mono, block 6 for stereo.
    Node* strip = t.blocks[c.channels + 4];
    const AudioStripParts p = read_audio_strip(*strip, t.name, t.id, "x");
    EXPECT_EQ(p.strip, strip);
    EXPECT_EQ(p.head, strip->parts[0]);
    EXPECT_EQ(p.run_after_head, strip->parts[1]);
    EXPECT_EQ(p.last_run, strip->parts[3]);
    EXPECT_EQ(p.name_block, name_block_of(strip));
    // The first byte holds the channel count less one, so 0 for mono and 1 for stereo; the other
    // three bytes are the same for both.
    EXPECT_EQ(p.width_run->data,
              Bytes(1, static_cast<char>(c.channels - 1)) + Bytes("\0\0\x01", 3));
    EXPECT_EQ(p.counters_run, counters_of(strip));
    EXPECT_EQ(p.counters_run->data.size(), c.counters);
    EXPECT_EQ(p.input_path_offset, 53u);
    EXPECT_EQ(p.input_path, c.input);
    EXPECT_EQ(p.input_id.substr(0, 4), Bytes("*\0\0\0", 4));
    // The 32 bytes between path and GUIDs are 4 bytes, the 12-byte path id, 14 fixed bytes and the
    // 2-byte GUID count.
    EXPECT_EQ(p.guid_offset, 53u + 4u + std::string(c.input).size() + 32u);
    ASSERT_EQ(p.guids.size(), 10u);
    // The tenth GUID starts 9 * 16 = 144 bytes after the first, so this fails if the reader's step
    // or start is off by even one byte.
    EXPECT_EQ(p.guids[9], p.counters_run->data.substr(p.guid_offset + 144, 16));
    EXPECT_EQ(p.flag_run->data.size(), 22u);
    EXPECT_EQ(p.end_flag_run->data.size(), 8u);
    EXPECT_EQ(p.number_run->data.size(), 4u);
    EXPECT_EQ(p.folder_run, folder_of(strip));
    // Four zero bytes come first, then the part count and the length-prefixed parts: 4 + 4 + 7 +
    // 10 + 13 puts folder_end at 38, in a run of 54 bytes.
    EXPECT_EQ(p.folder_run->data.substr(4, p.folder_end - 4),
              le32(3) + pt("c:\\") + pt("KORRIN") + pt("Templates"));
    // After the list, 16 bytes as in Pro Tools' own strips, all zero here, and nothing after
    // the run: the end the ARA and Elastic Audio steps take.
    EXPECT_EQ(p.folder_run->data.substr(p.folder_end), Bytes(16, '\0'));
    EXPECT_EQ(strip->parts[2]->parts.size(), 2u);
  }
}

// One case: a change made to the stereo template's strip, and the failure.
struct StripChange {
  const char* name;
  // The expected name and id are passed by reference too, so a case can leave the strip alone and
  // make the caller's expectation wrong instead.
  std::function<void(Tree&, Node*, Bytes&, Bytes&)> change;  // tree, strip, name, id
  // Compared as a whole. The text carries the "x" given as context, except for the width block,
  // the cut GUID count and the empty folder list, whose failures come without it.
  std::string message;
};

// Overwrites in place and keeps the run's length, so a case that uses it fails on the value and
// not on a size check.
void set_u32(Bytes& run, std::size_t at, std::uint32_t v) { run.replace(at, 4, le32(v)); }

// Offsets written as 64 + n count from the end of "Mic 1-2" in the stereo strip: the fixed bytes
// start at +16, the GUID count at +30 and the GUIDs at +32. Cutting the run at 64 + 191 = 255
// leaves the tenth GUID one byte short and is refused. Cutting it at 64 + 31 = 95 splits the
// 2-byte count, so the read itself fails and the result is a Crash, not a Refuse.
TEST(stripforms, audio_strip_refusals) {
  const StripChange cases[] = {
      {"three parts", [](Tree&, Node* s, Bytes&, Bytes&) { s->parts.pop_back(); },
       "Refuse: x: strip parts are not 0x261b, raw, 0x200b, raw"},
      {"a place run of another place again",
       [](Tree&, Node* s, Bytes&, Bytes&) { set_u32(s->parts[1]->data, 6, 1); },
       "Refuse: x: the run after 0x261b is 00000000010001000000ffff"},
      {"a place run without ff ff",
       [](Tree&, Node* s, Bytes&, Bytes&) { s->parts[1]->data[11] = 0; },
       "Refuse: x: the run after 0x261b is 00000000010000000000ff00"},
      {"a last run of another place",
       [](Tree&, Node* s, Bytes&, Bytes&) { set_u32(s->parts[3]->data, 17, 1); },
       "Refuse: x: the strip's last run does not hold the 0x1014 ordinal at +17"},
      {"a last run of 36 bytes",
       [](Tree&, Node* s, Bytes&, Bytes&) { s->parts[3]->data.pop_back(); },
       "Refuse: x: the strip's last run does not hold the 0x1014 ordinal at +17"},
      {"no 0x102d first",
       [](Tree& t, Node* s, Bytes&, Bytes&) {
         // The 0x102d is still there, only as the second part: the reader goes by position and
         // does not search for it.
         head_of(s)->parts.insert(head_of(s)->parts.begin(), t.new_raw(-1, "x"));
       },
       "Refuse: x: no 0x102d first"},
      {"two name blocks",
       [](Tree& t, Node* s, Bytes&, Bytes&) {
         head_of(s)->parts[0]->parts.push_back(t.clone_block(*name_block_of(s)));
       },
       "Refuse: x: 2 0x2619"},
      {"another name", [](Tree&, Node*, Bytes& name, Bytes&) { name = "Other"; },
       "Refuse: x: 0x2619 holds the name b'Keys', expected b'Other'"},
      {"the track id twice",
       [](Tree&, Node* s, Bytes&, Bytes&) {
         // Blanks the id at +4 of the block's last run, which leaves two of the three copies.
         name_block_of(s)->parts.back()->data.replace(4, 12, Bytes(12, '\0'));
       },
       "Refuse: x: the track id occurs 2 times in 0x2619, expected 3"},
      {"the track id in the 0x4301 child only counts the block's own runs",
       [](Tree&, Node* s, Bytes&, Bytes& id) {
         // The same blanking, but with a third copy put into a child block. The count stays at 2,
         // which shows that the search does not go down into children.
         Node* names = name_block_of(s);
         names->parts.back()->data.replace(4, 12, Bytes(12, '\0'));
         names->parts[1]->parts[0]->data.replace(0, 12, id);
       },
       "Refuse: x: the track id occurs 2 times in 0x2619, expected 3"},
      {"a width run of 5 bytes",
       [](Tree&, Node* s, Bytes&, Bytes&) { head_of(s)->parts[1]->data += "x"; },
       "Refuse: x: the run after 0x102d is 5 bytes"},
      {"a width block",
       [](Tree& t, Node* s, Bytes&, Bytes&) { head_of(s)->parts.mut()[1] = t.new_block(1, 0x4301, {}); },
       "Refuse: 0x261b input channel: part 1 is not a raw run"},
      {"two insert lists",
       [](Tree& t, Node* s, Bytes&, Bytes&) {
         head_of(s)->parts.push_back(
             t.clone_block(*ptxtree::children_with_id(*head_of(s), 0x2627)[0]));
       },
       "Refuse: x: 2 0x2627"},
      {"no slot",
       [](Tree&, Node* s, Bytes&, Bytes&) {
         // Raw runs stay, so the counters' run is still in the head and only the slots that locate
         // it are gone.
         std::vector<Node*>& parts = head_of(s)->parts.mut();
         parts.erase(std::remove_if(parts.begin(), parts.end(),
                                    [](Node* n) { return n->ctype == 0x260d && n->is_block(); }),
                     parts.end());
       },
       "Refuse: x: no 0x260d"},
      {"counters that start 01 02",
       [](Tree&, Node* s, Bytes&, Bytes&) { counters_of(s)->data[1] = 2; },
       "Refuse: x: the counters' run starts 01020a00"},
      {"other bytes after the input path",
       [](Tree&, Node* s, Bytes&, Bytes&) { counters_of(s)->data[64 + 16] = 1; },
       "Refuse: x: bytes after the input path are 01000000000000ffffffff00ff7f"},
      {"nine GUIDs counted",
       [](Tree&, Node* s, Bytes&, Bytes&) { counters_of(s)->data[64 + 30] = 9; },
       "Refuse: x: no ten GUIDs"},
      {"a run that ends in the GUIDs",
       [](Tree&, Node* s, Bytes&, Bytes&) { counters_of(s)->data.resize(64 + 191); },
       "Refuse: x: no ten GUIDs"},
      {"a run that ends one byte after the fixed bytes",
       [](Tree&, Node* s, Bytes&, Bytes&) { counters_of(s)->data.resize(64 + 31); },
       "Crash: struct.error: unpack_from requires a buffer of at least 2 bytes"},
      {"a first flag of 2",
       [](Tree&, Node* s, Bytes&, Bytes&) { flags_of(s)->parts[1]->data[0] = 2; },
       "Refuse: x: the first flag run is 0201000000005c000000000000082184104208e13f00"},
      {"a second flag of 2",
       [](Tree&, Node* s, Bytes&, Bytes&) { flags_of(s)->parts.back()->data[4] = 2; },
       "Refuse: x: 0x2015 does not end with 0x2580 and an 8-byte run"},
      {"two 0x2434",
       [](Tree& t, Node* s, Bytes&, Bytes&) {
         // Inserted at index 2 so that the first flag run stays part 1 and the 8-byte run stays
         // last. Both have refusals of their own, which would otherwise hide this one.
         Node* flags = flags_of(s);
         flags->parts.insert(flags->parts.begin() + 2,
                             t.clone_block(*ptxtree::children_with_id(*flags, 0x2434)[0]));
       },
       "Refuse: x: 0x2015 holds more than an empty track's"},
      {"a number run of 5 bytes",
       [](Tree&, Node* s, Bytes&, Bytes&) {
         // The run is found from the 0x2434 before it, not by a fixed index; one byte more makes
         // its 4 bytes 5.
         Node* flags = flags_of(s);
         flags
             ->parts[ptxtree::index_of_part(*flags, ptxtree::children_with_id(*flags, 0x2434)[0]) +
                     1]
             ->data += "x";
       },
       "Refuse: x: the run after 0x2434 is 5 bytes"},
      {"a folder run that does not start with four zero bytes",
       [](Tree&, Node* s, Bytes&, Bytes&) { folder_of(s)->data[0] = 1; },
       "Refuse: x: 0x200b does not end in a folder run"},
      {"a folder list of no part",
       [](Tree&, Node* s, Bytes&, Bytes&) { set_u32(folder_of(s)->data, 4, 0); },
       "Refuse: a string list of 0"},
      {"two mixer blocks",
       [](Tree& t, Node* s, Bytes&, Bytes&) {
         // An empty 0x200a is enough, since the reader wants exactly one. It goes in front to keep
         // the folder run last.
         s->parts[2]->parts.insert(s->parts[2]->parts.begin(), t.new_block(1, 0x200a, {}));
       },
       "Refuse: x: no single 0x200a > 0x2015"},
  };
  for (const StripChange& k : cases) {
    SCOPED_TRACE(k.name);
    Tree tree;
    const AudioTrackTemplate t = tree.audio_track_template(2);
    Node* strip = t.blocks[6];
    // Copies, because a change may rewrite them; the reader then gets the edited values.
    Bytes name = t.name;
    Bytes id = t.id;
    // Runs outside failure_of, so an exception thrown by the edit itself fails the test and cannot
    // pass for a refusal by the reader.
    k.change(tree, strip, name, id);
    EXPECT_EQ(failure_of([&] { read_audio_strip(*strip, name, id, "x"); }), k.message);
  }
}

// ---------------------------------------------------------------------------------------------
// The mute bytes.

Node* output_slot(Node* strip) { return ptxtree::children_with_id(*head_of(strip), 0x260d).at(0); }
// Uses the first 0x260d, where counters_of goes by the last one. The run is 279 bytes long, and
// two of the three mute bytes lie in it.
Node* output_run(Node* strip) {
  return ptxtree::children_with_id(*output_slot(strip), 0x1029)[0]->parts[0];
}
// k counts only the 0x260a blocks of the slot, 0 to 3, whatever blocks stand between them. Lane 1
// carries the third mute byte.
Node* lane(Node* strip, std::size_t k) {
  return ptxtree::children_with_id(*output_slot(strip), 0x260a).at(k)->parts[0];
}

// The state is accepted only if all three bytes agree and are 0 or 1. The case 2, 2, 2 shows that
// agreement alone is not enough, and 1, 0, 1 that one odd byte is refused, with all three values
// in the message.
TEST(stripforms, mute_bytes) {
  const struct {
    std::uint8_t a, b, c;
    std::string result;
  } cases[] = {
      {0, 0, 0, "state 0"},
      {1, 1, 1, "state 1"},
      {1, 0, 1, "Refuse: track 2: the three mute bytes are [1, 0, 1], not all 0 or all 1"},
      {2, 2, 2, "Refuse: track 2: the three mute bytes are [2, 2, 2], not all 0 or all 1"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.result);
    Tree tree;
    const AudioTrackTemplate t = tree.audio_track_template(2);
    Node* strip = t.blocks[6];
    output_run(strip)->data[5] = static_cast<char>(k.a);
    output_run(strip)->data[91] = static_cast<char>(k.b);
    lane(strip, 1)->data[26] = static_cast<char>(k.c);
    std::string result;
    // The result is filled in only when the reader returns, so for a refusal it stays empty and
    // the failure text is compared in its place.
    const std::string failure = failure_of([&] {
      const StripMute mute = read_strip_mute(*head_of(strip), "track 2");
      result = "state " + compat::str_u64(mute.state);
      EXPECT_EQ(mute.places[0].run, output_run(strip));
      EXPECT_EQ(mute.places[0].offset, 5u);
      EXPECT_EQ(mute.places[1].offset, 91u);
      EXPECT_EQ(mute.places[2].run, lane(strip, 1));
      EXPECT_EQ(mute.places[2].offset, 26u);
    });
    EXPECT_EQ(failure == "no failure" ? result : failure, k.result);
  }
}

// The form of the whole slot is checked, not just the places of the mute bytes: lanes 2 and 3 hold
// no mute byte, yet a longer run or a differing start in them is refused as well.
TEST(stripforms, mute_refusals) {
  const struct {
    const char* name;
    std::function<void(Tree&, Node*)> change;
    const char* message;
  } cases[] = {
      {"no slot",
       [](Tree&, Node* s) {
         std::vector<Node*>& parts = head_of(s)->parts.mut();
         parts.erase(std::remove_if(parts.begin(), parts.end(),
                                    [](Node* n) { return n->ctype == 0x260d && n->is_block(); }),
                     parts.end());
       },
       "Refuse: track 2: no 0x260d in the strip's 0x261b"},
      {"an output run of 278 bytes", [](Tree&, Node* s) { output_run(s)->data.pop_back(); },
       "Refuse: track 2: the first 0x260d does not hold one 0x1029 with a 279-byte run"},
      {"a tenth block",
       [](Tree& t, Node* s) {
         // The slot has nine blocks, four of them 0x260a. The fifth lane added here has a 30-byte
         // run like the others, so it is the list of block ids that is refused.
         output_slot(s)->parts.push_back(t.new_block(1, 0x260a, {t.new_raw(-1, Bytes(30, '\0'))}));
       },
       "Refuse: track 2: the first 0x260d holds 1029 260e 260a 260a 260a 260c 260c 260a 485a 260a, "
       "not what an audio "
       "strip's does"},
      {"a lane with a breakpoint", [](Tree&, Node* s) { lane(s, 3)->data += Bytes(6, '\0'); },
       "Refuse: track 2: a 0x260a of the first 0x260d is not one 30-byte run"},
      {"lanes that start apart", [](Tree&, Node* s) { lane(s, 2)->data[3] = 1; },
       "Refuse: track 2: the four 0x260a do not start alike"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    Tree tree;
    const AudioTrackTemplate t = tree.audio_track_template(2);
    k.change(tree, t.blocks[6]);
    EXPECT_EQ(failure_of([&] { read_strip_mute(*head_of(t.blocks[6]), "track 2"); }), k.message);
  }
}

// ---------------------------------------------------------------------------------------------
// The input of a new mono aux.

struct AuxTable {
  // The strips below point into this tree, so it has to live as long as they are used.
  Tree tree;
  std::vector<NameListEntry> entries;
  // Runs parallel to the entries: the strip of entry k is strips[k]. Anything added to one list
  // has to be added to the other.
  std::vector<Node*> strips;
  std::vector<IoPathName> paths;
};

// Twelve bytes: a 4-byte start and two little-endian numbers. Only the last number differs, so the
// id written tells which path was chosen.
Bytes path_id(std::uint32_t n) { return Bytes("*\0\0\0", 4) + le32(0x0a0b0c0d) + le32(n); }

// Tracks: an audio track, the mono aux "Mono Aux" and a stereo aux "Verb"; the paths.
void fill(AuxTable& a) {
  // The mono audio strip is block 5 of its template, while the aux strips are block 3 at either
  // width.
  Node* audio = a.tree.audio_track_template(1).blocks[5];
  Node* mono = a.tree.aux_track_template(1).blocks[3];
  Node* stereo = a.tree.aux_track_template(2).blocks[3];
  a.entries = {{0, "First added", 1}, {2, "Mono Aux", 1}, {2, "Verb", 2}};
  a.strips = {audio, mono, stereo};
  a.paths = {
      {0, "Bus L", path_id(1), 2}, {1, "Bus L", path_id(2), 1}, {2, "Left 1", path_id(3), 1}};
}

// Only the empty field is replaced: the 4-byte zero length at 53 becomes 9 bytes, the 4 bytes at
// 57 are kept, the id goes over 61 to 72 and the flags at 73 become 00 01. Everything from 75 on
// is carried over unchanged, moved by the length of the name.
TEST(stripforms, mono_aux_input) {
  AuxTable a;
  fill(a);
  Node* run = counters_of(a.strips[1]);
  const Bytes before = run->data;
  // The stereo path of the name is passed over for the mono one.
  set_mono_aux_input(a.entries, a.strips, a.paths, "Mono Aux", "Bus L");
  EXPECT_EQ(run->data, before.substr(0, 53) + pt("Bus L") + before.substr(57, 4) + path_id(2) +
                           Bytes("\0\x01", 2) + before.substr(75));
  // A 5-byte name moves the GUID count from 87 to 92 and the GUIDs from 89 to 94.
  EXPECT_EQ(run->data.substr(92, 2), le16(10));
  EXPECT_EQ(run->data.substr(94, 160), before.substr(89, 160));
  // The field is no longer empty.
  EXPECT_EQ(
      failure_of([&] { set_mono_aux_input(a.entries, a.strips, a.paths, "Mono Aux", "Left 1"); }),
      "Refuse: the input field of b'Mono Aux' is not the empty form taught");
}

// One byte more in the name moves the count to 87 + 6 = 93 and the GUIDs to 95, so the shift
// follows the name and is not fixed.
TEST(stripforms, mono_aux_input_of_a_six_byte_path) {
  AuxTable a;
  fill(a);
  const Bytes guids = counters_of(a.strips[1])->data.substr(89, 160);
  set_mono_aux_input(a.entries, a.strips, a.paths, "Mono Aux", "Left 1");
  EXPECT_EQ(counters_of(a.strips[1])->data.substr(93, 2), le16(10));
  EXPECT_EQ(counters_of(a.strips[1])->data.substr(95, 160), guids);
}

// The cases also pin the order of the checks. "Verb" is stereo, yet with its strip taken away the
// failure is the index error, so the strip is fetched before kind and width are looked at. Unknown
// names and paths without a mono form end as Crash, unsuitable tracks and fields as Refuse.
TEST(stripforms, mono_aux_input_refusals) {
  const struct {
    const char* name;
    std::function<void(AuxTable&)> change;
    const char* aux;
    const char* path;
    const char* message;
  } cases[] = {
      {"no such track", [](AuxTable&) {}, "Bus", "Bus L",
       "Crash: ValueError: b'Bus' is not in list"},
      {"no strip for the track", [](AuxTable& a) { a.strips.pop_back(); }, "Verb", "Bus L",
       "Crash: IndexError: list index out of range"},
      {"a stereo aux", [](AuxTable&) {}, "Verb", "Bus L",
       "Refuse: b'Verb' is not a mono aux track"},
      {"an audio track", [](AuxTable&) {}, "First added", "Bus L",
       "Refuse: b'First added' is not a mono aux track"},
      {"a stereo path only", [](AuxTable& a) { a.paths.erase(a.paths.begin() + 1); }, "Mono Aux",
       "Bus L", "Crash: IndexError: list index out of range"},
      {"no run after the last slot",
       [](AuxTable& a) {
         // Removes the counters' run and everything behind it, which leaves the last 0x260d as the
         // head's final part.
         Node* head = head_of(a.strips[1]);
         head->parts.erase(
             head->parts.begin() + ptxtree::index_of_part(*head, counters_of(a.strips[1])),
             head->parts.end());
       },
       "Mono Aux", "Bus L", "Refuse: the aux strip's 0x261b has no run after its last 0x260d"},
      {"a short run", [](AuxTable& a) { counters_of(a.strips[1])->data.resize(75); }, "Mono Aux",
       "Bus L", "Refuse: the input field of b'Mono Aux' is not the empty form taught"},
      {"a set flag at +73", [](AuxTable& a) { counters_of(a.strips[1])->data[74] = 1; }, "Mono Aux",
       "Bus L", "Refuse: the input field of b'Mono Aux' is not the empty form taught"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    AuxTable a;
    fill(a);
    k.change(a);
    EXPECT_EQ(failure_of([&] { set_mono_aux_input(a.entries, a.strips, a.paths, k.aux, k.path); }),
              k.message);
  }
}

// Names may repeat in the list. The lookup stops at the first match, and the later track of the
// same name must keep its bytes.
TEST(stripforms, mono_aux_input_takes_the_first_track_of_the_name) {
  AuxTable a;
  fill(a);
  a.entries.push_back({2, "Mono Aux", 1});
  // Taken from the template again and not from strips[1], so the two tracks have separate runs;
  // with a shared one the last check could not hold.
  a.strips.push_back(a.tree.aux_track_template(1).blocks[3]);
  const Bytes second = counters_of(a.strips[3])->data;
  set_mono_aux_input(a.entries, a.strips, a.paths, "Mono Aux", "Bus L");
  EXPECT_EQ(counters_of(a.strips[1])->data.substr(53, 9), pt("Bus L"));
  EXPECT_EQ(counters_of(a.strips[3])->data, second);
}

}  // namespace
}  // namespace korrin
