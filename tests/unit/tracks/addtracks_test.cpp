// The audio track step on the shipped empty template and on sessions it made: what OUT holds
// (loads, proves, reads as the tracks asked for, its index), the report's log lines, named
// blocks and note, the second call's renumbering, the input path choice, and the refusals,
// each leaving IN as it was.
#include <gtest/gtest.h>

#include <algorithm>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tracks/ptx_addtracks.h"
#include "tracks/ptx_addtracks_internal.h"
#include "runtime/ptx_compat.h"
#include "tracks/ptx_newtrack.h"
#include "session/ptx_ptxtree.h"
#include "session/ptx_ptxtree_templates_internal.h"
#include "record/ptx_runrecord.h"
#include "session/ptx_sessionview.h"
#include "record/ptx_steplist.h"
#include "tracks/ptx_stripforms.h"
#include "session/ptx_templates.h"
#include "session/ptx_sessread.h"
#include "session/ptx_trackforms.h"
#include "session/ptx_tracklist.h"
#include "support/session_builder.h"
#include "support/support.h"

namespace korrin {
namespace {

using addtracks::NewTrackReport;
using addtracks::PlannedTrack;
using testing::failure_of;
using Lines = std::vector<std::string>;

// The two names are compared inside the report's label, "template (" + name + ")". The mono one is
// also handed to audio_track by the tests that feed in altered tables, where it serves as the
// label's text and not as a file to open.
constexpr const char* kMonoTable = "KORRIN_JAM0b.ptx -> KORRIN_JAM1.ptx";
constexpr const char* kStereoTable = "KORRIN_TRK_M1b.ptx -> KORRIN_TRK_S2.ptx";

Bytes empty_template() {
  return testing::read_file(std::string(KORRIN_SOURCE_DIR) + "/data/faltrix_empty_48k24.ptx");
}

// Adds the tracks in one request and returns OUT. A caller that passes no report vector gets a
// local one that is dropped on return, so the call itself is the same either way.
Bytes add(const Bytes& in, const std::vector<PlannedTrack>& tracks,
          std::vector<NewTrackReport>* reports = nullptr) {
  std::vector<NewTrackReport> own;
  return addtracks::add_tracks(in, tracks, reports != nullptr ? *reports : own);
}

// The session with these tracks added to the empty template, made once per list.
const Bytes& session_of(const std::vector<PlannedTrack>& tracks) {
  // The key joins name and width, so Gtr in stereo and Vox in mono give "Gtr:2;Vox:1;". The order
  // of the tracks is part of it, since the order changes OUT. References into a std::map stay
  // valid when other lists are added later, so a test may hold one session while it asks for
  // another.
  static std::map<std::string, Bytes> made;
  std::string key;
  for (const PlannedTrack& t : tracks) key += t.name + ":" + std::to_string(t.width) + ";";
  auto found = made.find(key);
  // The track step runs on a miss alone. If it throws, nothing has been stored yet, and the next
  // request with the same list tries again.
  if (found == made.end()) found = made.emplace(key, add(empty_template(), tracks)).first;
  return found->second;
}

// A stored session changed in its tree (and, when asked, its index model) and written again.
Bytes edited(const Bytes& stored, const std::function<void(Tree&)>& edit,
             const std::function<void(IndexModel&)>& edit_index = nullptr) {
  // The order matters here: the tree is edited first, the index model is then read from the edited
  // tree, and the changed model is installed before the tree is written. A model taken before the
  // edit would not know blocks the edit added.
  Tree tree;
  Bytes plain;
  ptxtree::load_proven(tree, stored, plain);
  edit(tree);
  std::string reason;
  // Without an index edit the model is neither built nor installed. The checks below are EXPECT,
  // which do not stop the function, so a failed step is reported and the bytes made so far are
  // still returned.
  if (edit_index) {
    IndexModel model;
    EXPECT_TRUE(index_model(tree, model, reason)) << reason;
    edit_index(model);
    EXPECT_TRUE(index_install(tree, model, reason)) << reason;
  }
  Bytes out;
  EXPECT_TRUE(ptxtree::serialize_and_scramble(tree, out, reason)) << reason;
  return out;
}

// Collects the blocks of one content id in the order block_list gives them. The pointers lead to
// the tree's own nodes: writing through them changes what a later serialization stores, and they
// must not be used after the tree is gone.
std::vector<Node*> all_with_id(const Tree& tree, std::int32_t ctype) {
  std::vector<BlockPath> blocks;
  tree.block_list(blocks);
  std::vector<Node*> out;
  for (const BlockPath& b : blocks)
    if (b.block->ctype == ctype) out.push_back(b.block);
  return out;
}

// The track reference list's 0x2553 whose last run a save after the first track clears (the
// first below the top-level 0x2587, the one in its 0x258b; the second stands after that 0x258b,
// and the session's other blocks hold 0x2553s of their own).
Node* reference_list_last(const Tree& tree) {
  std::vector<Node*> found;
  ptxtree::walk_into(*tree.find_top_level(0x2587), found);
  for (Node* b : found)
    if (b->ctype == 0x2553) return b;
  ADD_FAILURE() << "no 0x2553 below 0x2587";
  return found.front();
}

// A block by its content id and place among the blocks of that id, in file order.
std::string block_name(const Tree& tree, const Node* block) {
  // Names a block by content id and a place counted from 1, so the second 0x251a is "251a.2". A
  // null block gives "-", and a pointer that is not among the tree's blocks gives "?". Unlike an
  // offset, such a name stays the same when blocks elsewhere change their length.
  if (block == nullptr) return "-";
  const std::vector<Node*> same = all_with_id(tree, block->ctype);
  for (std::size_t k = 0; k < same.size(); ++k)
    if (same[k] == block) return compat::format("%04lx.%lu", block->ctype, k + 1);
  return compat::format("%04lx.?", block->ctype);
}

// The index as text: one line per entry, its steps (content id, the block the offset names,
// the text) and its records (kind and the blocks they list).
std::string index_text(const Bytes& stored) {
  Tree tree;
  Bytes plain;
  ptxtree::load_proven(tree, stored, plain);
  IndexModel model;
  std::string reason;
  EXPECT_TRUE(index_model(tree, model, reason)) << reason;
  // Each entry becomes one line, with the steps joined by " > ", then "  =  ", then each record as
  // its kind and its blocks in brackets. The order of entries, steps, records and blocks is kept
  // as the model has it, so a change of order shows in the golden file as well as a change of
  // content.
  std::string out;
  for (const IndexEntry& e : model) {
    std::vector<std::string> steps;
    for (const IndexStep& s : e.steps)
      steps.push_back(
          compat::format("%04lx@%s:%s", s.ctype, block_name(tree, s.block), compat::hex(s.text)));
    std::vector<std::string> records;
    for (const IndexRecord& r : e.records) {
      std::vector<std::string> blocks;
      for (const Node* b : r.blocks) blocks.push_back(block_name(tree, b));
      records.push_back(compat::format("%lu[%s]", r.kind, compat::join(blocks, " ")));
    }
    out += compat::join(steps, " > ") + "  =  " + compat::join(records, " ") + "\n";
  }
  return out;
}

// The ten counters and the two flags of every strip, as the strict view reads them.
struct StripState {
  // One list of ten values for each strip, in the order of the view's strips; the flags below
  // follow their own list in the view, one text such as "1,1" for each.
  std::vector<std::vector<std::uint32_t>> counters;
  std::vector<std::string> flags;
};
// Loads the stored session and copies the values out. The tree and the view end with this
// function, so the result must hold numbers and text and no pointers into their runs.
StripState strip_state(const Bytes& stored) {
  Tree tree;
  Bytes plain;
  ptxtree::load_proven(tree, stored, plain);
  SessionView view;
  view.read(tree, plain, false, false);
  StripState s;
  for (const StripCounters& c : view.strip_counters)
    s.counters.emplace_back(c.values.begin(), c.values.end());
  // The two flags stand in different runs and have different widths: the first is byte 0 of the
  // flag run, the second the little-endian u32 at bytes 4 to 7 of the end run.
  for (const FlagRuns& f : view.flag_runs)
    s.flags.push_back(compat::format("%lu,%lu", static_cast<std::uint8_t>(f.flag_run->data[0]),
                                     compat::read_u32_le(f.end_run->data.data() + 4)));
  return s;
}

// Ten consecutive values, the form in which a strip's counters are expected: from(11) is 11 to 20.
std::vector<std::uint32_t> from(std::uint32_t first) {
  std::vector<std::uint32_t> out;
  for (std::uint32_t k = 0; k < 10; ++k) out.push_back(first + k);
  return out;
}

// ---------------------------------------------------------------------------------------------
// Two tracks on the shipped empty template.

TEST(addtracks, a_stereo_and_a_mono_track_on_the_empty_template) {
  const Bytes in = empty_template();
  const Bytes copy = in;
  std::vector<NewTrackReport> reports;
  const std::vector<PlannedTrack> planned = {{"Gtr", 2}, {"Vox", 1}};
  const Bytes out = add(in, planned, &reports);
  EXPECT_EQ(in, copy);

  // OUT loads, its nodes cover it, and it writes back through the index model.
  Tree tree;
  Bytes plain;
  // An ASSERT, since the track list below reads this tree and has nothing to work on if loading
  // failed.
  ASSERT_EQ(failure_of([&] { ptxtree::load_proven_why(tree, out, plain); }), "no failure");
  std::uint64_t end = 0;
  std::string reason;
  EXPECT_TRUE(tree.coverage(end, reason)) << reason;
  TrackList list(tree, plain, TrackListOptions{});
  ASSERT_EQ(list.tracks.size(), 2u);
  EXPECT_EQ(list.tracks[0].name, "Gtr");
  EXPECT_EQ(list.tracks[0].kind, 0);
  EXPECT_EQ(list.tracks[1].name, "Vox");
  EXPECT_EQ(list.tracks[1].kind, 0);
  // Reads the tracks a second time, now from the stored bytes and through another reader, so that
  // both readers must agree on the order and on the kind.
  const std::vector<SessionTrack> tracks = sessread::session_tracks(out, TrackListOptions{});
  ASSERT_EQ(tracks.size(), 2u);
  EXPECT_EQ(tracks[1].kind_name, "audio");

  ASSERT_EQ(reports.size(), 2u);
  const NewTrackReport& gtr = reports[0];
  const NewTrackReport& vox = reports[1];
  // The log is compared as a whole, order included. A stereo track raises the 0x1015 count by one
  // but the 0x1054 count by two, one for each channel. The 30-byte name entry is 27 bytes plus the
  // three letters of the name. The lines on 0x201f and 0x2553 belong to a first track.
  EXPECT_EQ(
      gtr.log,
      (Lines{
          "0x2519 name list: count 0 -> 1, one 30-byte entry appended; the count before the second "
          "set too",
          "0x1015 count 0 -> 1; 0x1054 count 0 -> 2", "0x2107 count and 0x2624 count: 0 -> 1",
          "0x202a <ALL> member list, 2 cop(ies): count 0 -> 1, u16 0 appended",
          "first track: 0x201f +48 u32 5 -> ffffffff",
          "the last run of 0x2587 > 0x2551 > 0x258b > 0x2553: 000072000000 -> 000000000000 (as in "
          "each save of Pro Tools' that follows a new track)",
          "offset index: 139 -> 142 entries"}));
  // The second call's log differs from the first one's at both ends of the rule: it opens with the
  // renumbering and has a line for the flags taken from track 1, both of which need an existing
  // track, and it lacks the two first-track lines.
  EXPECT_EQ(
      vox.log,
      (Lines{
          "the ten counters of each existing track, renumbered as a save does: 11..20",
          "0x2519 name list: count 1 -> 2, one 30-byte entry appended; the count before the second "
          "set too",
          "0x1015 count 1 -> 2; 0x1054 count 2 -> 3",
          "track 1's two flags in 0x2015: 1,1 -> 0,0 (the new track holds 1,1)",
          "0x2107 count and 0x2624 count: 1 -> 2",
          "0x202a <ALL> member list, 2 cop(ies): count 1 -> 2, u16 1 appended",
          "offset index: 142 -> 144 entries"}));
  // The note depends on IN's last track as each call finds it. Vox is mono and comes after the
  // stereo Gtr, so there is no track of the same width to compare the template with.
  EXPECT_EQ(gtr.note, "IN has no track to compare the template with");
  EXPECT_EQ(vox.note, "IN's last track is not a 1-channel track");
  EXPECT_EQ(gtr.label, std::string("template (") + kStereoTable + ")");
  EXPECT_EQ(vox.label, std::string("template (") + kMonoTable + ")");

  // The report's facts.
  EXPECT_EQ(gtr.call, 1);
  EXPECT_EQ(vox.call, 2);
  EXPECT_EQ(gtr.n, 0);
  EXPECT_EQ(vox.n, 1);
  EXPECT_EQ(gtr.width, 2);
  EXPECT_EQ(vox.name, "Vox");
  EXPECT_EQ(gtr.first_channel, 0u);
  // Channels are counted across tracks: Gtr takes channels 0 and 1, so Vox starts at 2.
  EXPECT_EQ(vox.first_channel, 2u);
  EXPECT_EQ(gtr.counters, from(1));
  // When Vox is added the largest counter in IN is 10. The existing track moves to 11 to 20 first,
  // and the new one counts on from there, which gives 21 to 30.
  EXPECT_EQ(vox.counters, from(21));
  EXPECT_EQ(gtr.input.name, "In 1-2");
  EXPECT_EQ(gtr.input.place, 0u);
  EXPECT_EQ(vox.input.name, "In 1");
  // A path's place is its position in the whole list of the I/O setup and not among the paths of
  // its width. "In 1-2" stands at 0, so the first mono input is at 1.
  EXPECT_EQ(vox.input.place, 1u);
  // The call receives the session's bytes and no file path, so these folder names have to come out
  // of the session itself.
  EXPECT_EQ(vox.folder,
            (std::vector<Bytes>{"Macintosh HD", "Users", "Shared", "faltrix_empty_48k24"}));
  EXPECT_EQ(gtr.guids.size(), 10u);
  EXPECT_NE(gtr.track_id, vox.track_id);
  EXPECT_EQ(list.tracks[0].id, gtr.track_id);
  EXPECT_EQ(list.tracks[1].id, vox.track_id);
  // 'Z' is the byte 0x5a, which can be read as the start of a block header. A GUID that held it
  // could be taken for a block when the session is parsed again.
  for (const Bytes& guid : vox.guids) EXPECT_EQ(guid.find('Z'), Bytes::npos);

  // The named blocks stand where the report says in the OUT of their own call, and the blocks
  // they hold are the blocks the call added.
  std::vector<std::string> names;
  for (const newtrack::NamedBlock& b : vox.blocks) names.push_back(b.name);
  // Vox has one channel and therefore one 0x1052, at position 3 because Gtr's two channels took 1
  // and 2. The 0x210b is counted by track and so stands at position 2.
  EXPECT_EQ(names, (Lines{"0x251a, first set", "0x251a, second set", "0x1014, channel(s) 2",
                          "0x1052, position 3", "0x210b, position 2", "0x261c", "0x2589"}));
  names.clear();
  for (const newtrack::NamedBlock& b : gtr.blocks) names.push_back(b.name);
  EXPECT_EQ(names, (Lines{"0x251a, first set", "0x251a, second set", "0x1014, channel(s) 0, 1",
                          "0x1052, position 1", "0x1052, position 2", "0x210b, position 1",
                          "0x261c", "0x2589"}));
  // Gtr's offsets are those of the first call's OUT, and the second call adds blocks that shift
  // them. The first step is therefore run again alone to get the session the offsets belong to,
  // which works because the same IN and request give the same bytes.
  const Bytes first_out = add(in, {planned[0]});
  Tree first;
  Bytes first_plain;
  ptxtree::load_proven(first, first_out, first_plain);
  std::map<std::int32_t, Node*> by_offset;
  std::vector<BlockPath> blocks;
  first.block_list(blocks);
  // Indexing by offset lets each reported block be looked up directly. An offset that falls in the
  // middle of a block has no entry, and the ASSERT on the count stops before a missing one is
  // used.
  for (const BlockPath& b : blocks) by_offset[b.block->offset] = b.block;
  for (const newtrack::NamedBlock& b : gtr.blocks) {
    SCOPED_TRACE(b.name);
    ASSERT_EQ(by_offset.count(static_cast<std::int32_t>(b.offset)), 1u);
    Node* found = by_offset[static_cast<std::int32_t>(b.offset)];
    // The first six characters of the block's name are its content id, as in "0x1052, position 1",
    // so the name and the block found at the offset check each other.
    EXPECT_EQ(compat::format("0x%04lx", found->ctype), b.name.substr(0, 6));
    EXPECT_EQ(ptxtree::walk(*found).size(), b.blocks);
  }
  Tree before;
  Bytes before_plain;
  ptxtree::load_proven(before, in, before_plain);
  // Each report counts from its own call's IN. Gtr's numbers lead from the template to the first
  // OUT, and Vox's from there to the final one, so the two sums chain up to the block count of the
  // whole session.
  EXPECT_EQ(gtr.blocks_in, before.block_count);
  EXPECT_EQ(gtr.blocks_in + gtr.blocks_added, first.block_count);
  EXPECT_EQ(vox.blocks_in + vox.blocks_added, tree.block_count);

  // The step the caller records, and the widths later elements read back from it.
  const StepEntry step = addtracks::step_entry(planned);
  EXPECT_EQ(step.script, "addtracks.py");
  EXPECT_EQ(step.args, (Lines{"Gtr:stereo", "Vox:mono"}));
  mm2ptx::ClipResult result;
  result.steps.push_back(step);
  EXPECT_EQ(track_widths_from_steps(result), (TrackWidths{{"Gtr", 2}, {"Vox", 1}}));

  // The index: the new tracks' own entries and the lists of every block of a kind.
  EXPECT_TRUE(testing::matches_golden("addtracks/index_gtr_vox.txt", index_text(out)));
}

TEST(addtracks, the_same_in_and_request_give_the_same_out) {
  // The ids and GUIDs of a new track have to follow from IN and the request. Anything taken from
  // the clock or a random source would make these two results differ.
  const Bytes in = empty_template();
  EXPECT_EQ(add(in, {{"Gtr", 2}, {"Vox", 1}}), add(in, {{"Gtr", 2}, {"Vox", 1}}));
  EXPECT_NE(add(in, {{"Gtr", 2}}), add(in, {{"Gtr2", 2}}));
}

// The second call renumbers the first track's counters and takes its flags; the first call
// alone marks the first track and clears the reference list's last run.
TEST(addtracks, the_second_call_renumbers_the_first_track) {
  const Bytes one = session_of({{"Gtr", 2}});
  const Bytes two = session_of({{"Gtr", 2}, {"Vox", 1}});
  const StripState after_one = strip_state(one);
  EXPECT_EQ(after_one.counters, (std::vector<std::vector<std::uint32_t>>{from(1)}));
  EXPECT_EQ(after_one.flags, (Lines{"1,1"}));
  const StripState after_two = strip_state(two);
  // With n tracks in IN and m as the largest counter, the existing tracks take m + 1 onwards, ten
  // each, and the new one starts at m + 10n + 1. Here m is 10 and n is 1, so Gtr gets 11 to 20 and
  // Vox 21 to 30.
  EXPECT_EQ(after_two.counters, (std::vector<std::vector<std::uint32_t>>{from(11), from(21)}));
  EXPECT_EQ(after_two.flags, (Lines{"0,0", "1,1"}));
  const StripState after_three = strip_state(session_of({{"Gtr", 2}, {"Vox", 1}, {"Bass", 1}}));
  // The same rule once more with m = 30 and n = 2: the old tracks move to 31 and 41, and the new
  // one starts at 51. The flags stay with the newest track.
  EXPECT_EQ(after_three.counters,
            (std::vector<std::vector<std::uint32_t>>{from(31), from(41), from(51)}));
  EXPECT_EQ(after_three.flags, (Lines{"0,0", "0,0", "1,1"}));

  for (const Bytes* session : {&one, &two}) {
    Tree tree;
    Bytes plain;
    ptxtree::load_proven(tree, *session, plain);
    // The u32 at bytes 48 to 51 of the last run is 5 in the empty template and all ones after the
    // first track. The second session shows that a further call leaves it so.
    const Bytes& selection = tree.find_top_level(0x201f)->parts.back()->data;
    EXPECT_EQ(compat::hex(selection.substr(48, 4)), "ffffffff");
    static constexpr std::int32_t kChain[] = {0x2587, 0x2551, 0x258b, 0x2553};
    // The path must lead to exactly one block, since the step addresses the run by this path while
    // reference_list_last finds it by walking. If the path matched two blocks, the two ways could
    // mean different runs.
    EXPECT_EQ(tree.blocks_along(kChain).size(), 1u);
    EXPECT_EQ(reference_list_last(tree)->parts.back()->data, Bytes(6, '\0'));
  }
}

// ---------------------------------------------------------------------------------------------
// Refusals.

// A group's first run with another name: the name, then the rest of the run as it was.
Bytes pt_renamed(const Bytes& run, const Bytes& name) {
  // The run begins with a u32 length and the name itself. For "<ALL>" that is 4 + 5 bytes, so the
  // part kept starts at byte 9. Cutting by the stored length lets the new name be longer or
  // shorter than the old one.
  return testing::pt(name) + run.substr(4 + compat::read_u32_le(run.data()));
}

// IN with a group besides <ALL>: a copy of the <ALL> group renamed.
Bytes with_group(const Bytes& in, const Bytes& name) {
  return edited(in, [&](Tree& tree) {
    Node* groups = tree.find_top_level(0x202b);
    Node* all = ptxtree::children_with_id(*groups, 0x202a).at(0);
    // The clone is a block of its own, so renaming it leaves the <ALL> group as it was.
    Node* other = tree.clone_block(*all);
    Bytes& run = other->parts[0]->data;
    run = pt_renamed(run, name);
    // The count is set to 2 outright, which holds for an IN whose one group is <ALL>. The u32
    // before the copy and the copy go in ahead of the last part, which must remain the closing run
    // of the block.
    groups->parts[0]->data = compat::pack_u32_le(2);
    groups->parts.insert(groups->parts.end() - 1,
                         {tree.new_raw(-1, compat::pack_u32_le(1)), other});
  });
}

// The first track's counters from the value on.
void with_counters_from(Tree& tree, std::uint32_t first) {
  // read_strip_counters gives both the run and the offset of the counters in it, so the values can
  // be overwritten where they stand.
  const StripCounters c = read_strip_counters(*all_with_id(tree, 0x261c).at(0), 0);
  Bytes values;
  for (std::uint32_t k = 0; k < 10; ++k) values += compat::pack_u32_le(first + k);
  // Ten values of four bytes replace exactly 40 bytes. The run keeps its length, and nothing after
  // the counters moves.
  c.run->data.replace(c.offset, 40, values);
}

TEST(addtracks, refusals_leave_in_as_it_was) {
  const Bytes empty = empty_template();
  const Bytes gtr = session_of({{"Gtr", 2}});
  // Two sessions are built by hand for states the template does not give: 255 tracks, where one
  // more would exceed the count, and an alternate playlist after the tracks' channels.
  testing::SessionForm many;
  for (int i = 0; i < 255; ++i) many.tracks.push_back({0, "T" + std::to_string(i), 1, 0});
  const Bytes full = testing::session_stored(many);
  testing::SessionForm alternates;
  alternates.tracks.push_back({0, "Gtr", 1, 0});
  alternates.alt_playlists.push_back({"Gtr.01", 1});
  struct Case {
    const char* what;
    Bytes in;
    PlannedTrack track;
    std::string message;
  };
  // Each case spoils one thing and expects the message of the check that guards it. For the
  // counters, a first value of 2147483609 makes the largest 2147483618; 10 for the one track and
  // 20 more give 2147483648, one above the highest value allowed.
  const std::vector<Case> cases = {
      {"a name IN has", gtr, {"Gtr", 1}, "Refuse: IN already has a track named b'Gtr'"},
      {"an empty name", empty, {"", 1}, "Refuse: name length or track count out of range"},
      {"a name of 256 bytes",
       empty,
       {Bytes(256, 'a'), 1},
       "Refuse: name length or track count out of range"},
      {"255 tracks in IN",
       full,
       {"One more", 1},
       "Refuse: name length or track count out of range"},
      {"a group besides <ALL>",
       with_group(gtr, "Drums"),
       {"Vox", 1},
       "Refuse: IN has groups other than <ALL> ([b'Drums']): not taught"},
      {"no input path of the width",
       empty,
       {"Wide", 3},
       "Refuse: the I/O setup has no 3-channel input path"},
      {"alternate playlists",
       testing::session_stored(alternates),
       {"Vox", 1},
       "Refuse: IN holds 1 alternate playlist(s) after the tracks' channels: a new track before "
       "them was not taught"},
      {"not a session",
       "not a session",
       {"Vox", 1},
       "Crash: ptxtree.PtxError: shorter than the 20-byte header (13 bytes)"},
      {"an empty session that selects a track",
       edited(empty, [](Tree& tree) { tree.find_top_level(0x201f)->parts.back()->data[48] = 4; }),
       {"Vox", 1},
       "Refuse: 0x201f: the 108-byte run does not hold 5 at +48 as an empty session's does"},
      {"another last run of 0x2553",
       edited(empty,
              [](Tree& tree) { reference_list_last(tree)->parts.back()->data[2] = 0x71; }),
       {"Vox", 1},
       "Refuse: 0x2587 > 0x2551 > 0x258b > 0x2553 ends in neither 00 00 72 00 00 00 nor six zero "
       "bytes"},
      {"counters near their end",
       edited(gtr, [](Tree& tree) { with_counters_from(tree, 2147483609); }),
       {"Vox", 1},
       "Refuse: the counters would run out"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Bytes copy = c.in;
    NewTrackReport report;
    // A marker in the report: a refused call must leave the caller's report alone as well as IN,
    // so the step may fill it in after the last check and not before.
    report.note = "untouched";
    EXPECT_EQ(failure_of([&] { addtracks::add_track(c.in, c.track, c.track.width, 1, report); }),
              c.message);
    EXPECT_EQ(c.in, copy);
    EXPECT_EQ(report.note, "untouched");
  }
}

// The largest counter m, 10 for each track and 20 more may reach 2^31 - 1 (2147483647).
TEST(addtracks, the_counters_may_reach_their_end) {
  // One less than the refused case: the largest counter is 2147483617, and 30 more is exactly
  // 2147483647. Gtr moves to 2147483618 onwards and Vox takes the next ten, from 2147483628.
  const Bytes in =
      edited(session_of({{"Gtr", 2}}), [](Tree& tree) { with_counters_from(tree, 2147483608); });
  std::vector<NewTrackReport> reports;
  const StripState s = strip_state(add(in, {{"Vox", 1}}, &reports));
  EXPECT_EQ(reports.at(0).log.at(0),
            "the ten counters of each existing track, renumbered as a save does: "
            "2147483618..2147483627");
  EXPECT_EQ(s.counters.at(1), from(2147483628));
}

TEST(addtracks, names_are_compared_byte_for_byte_and_may_be_255_bytes_long) {
  const Bytes gtr = session_of({{"Gtr", 2}});
  std::vector<NewTrackReport> reports;
  const Bytes out = add(gtr, {{"gtr", 1}, {Bytes(255, 'x'), 2}}, &reports);
  const std::vector<SessionTrack> tracks = sessread::session_tracks(out, TrackListOptions{});
  ASSERT_EQ(tracks.size(), 3u);
  EXPECT_EQ(tracks[1].name, "gtr");
  EXPECT_EQ(tracks[2].name, Bytes(255, 'x'));
  EXPECT_EQ(reports[1].log[1],
            "0x2519 name list: count 2 -> 3, one 282-byte entry appended; the count before the "
            "second set too");
}

// With 254 tracks the count check lets one more through: what stops this session (built by
// hand, without a save id) is the id stage that follows.
TEST(addtracks, a_session_of_254_tracks_passes_the_count_check) {
  testing::SessionForm form;
  for (int i = 0; i < 254; ++i) form.tracks.push_back({0, "T" + std::to_string(i), 1, 0});
  NewTrackReport report;
  EXPECT_EQ(failure_of([&] {
              addtracks::add_track(testing::session_stored(form), {"One more", 1}, 1, 1, report);
            }),
            "Refuse: 0x2067: no save id found to count on from");
}

TEST(addtracks, a_reference_list_run_already_cleared_is_left_and_not_logged) {
  const Bytes cleared = edited(empty_template(), [](Tree& tree) {
    reference_list_last(tree)->parts.back()->data = Bytes(6, '\0');
  });
  std::vector<NewTrackReport> reports;
  const Bytes out = add(cleared, {{"Vox", 1}}, &reports);
  for (const std::string& line : reports.at(0).log)
    EXPECT_EQ(line.find("0x2553"), std::string::npos) << line;
  // A first track into the untouched template logs seven lines. Without the one on 0x2553 six
  // remain, so no other line may have vanished with it.
  EXPECT_EQ(reports[0].log.size(), 6u);
}

// ---------------------------------------------------------------------------------------------
// The template: damaged, leaving its own identity in the new track, naming an output path.

// A copy of a stored table whose record i differs in one byte.
struct Damaged {
  // The changed record points into this object's own bytes, while the other records go on pointing
  // into the stored table. The object must outlive each use of its records, and a plain copy would
  // still point into the original's bytes.
  std::vector<TemplateRecord> records;
  std::vector<std::uint8_t> bytes;
  Damaged(std::span<const TemplateRecord> table, std::size_t i)
      : records(table.begin(), table.end()),
        bytes(table[i].bytes, table[i].bytes + table[i].count) {
    // One bit in the middle of the record is flipped. Length and ends stay the same, so the damage
    // has to be noticed from the content.
    bytes[bytes.size() / 2] ^= 0x01;
    records[i].bytes = bytes.data();
  }
};

// The first 0x260e of the strip, the main output's, whose run names "Out 1-2".
Bytes& main_output_run(Node& strip) {
  // Returns a reference into the strip, so that a caller's change lands in the template the step
  // is about to use. A strip without such a block throws and does not yield an empty run.
  for (Node* block : ptxtree::walk(strip))
    if (block->ctype == 0x260e) return block->parts.at(0)->data;
  throw std::runtime_error("no 0x260e");
}

TEST(addtracks, the_template_is_checked_before_its_blocks_are_used) {
  const Bytes gtr = session_of({{"Gtr", 2}});
  // The positions in the table are one higher than those in the template's block list, since the
  // table begins with the name list entry. Record 6 is the strip, which is blocks.at(5) below, and
  // record 4 is the 0x1014, which is blocks.at(3).
  const Damaged strip(templates::mono_audio_track, 6);
  const Damaged entry(templates::mono_audio_track, 4);
  using Alter = std::function<void(Tree&, AudioTrackTemplate&)>;
  // Writes bytes into the template strip's main output run.
  const auto output = [](std::size_t at, std::function<Bytes(Tree&, AudioTrackTemplate&)> what) {
    // The position and the function are captured by value because the returned edit runs later, in
    // the loop over the cases, when output's own arguments no longer exist.
    return Alter([at, what](Tree& tree, AudioTrackTemplate& t) {
      Bytes& run = main_output_run(*t.blocks.at(5));
      const Bytes value = what(tree, t);
      // Overwrites as many bytes as the value has, so the run keeps its length as long as the
      // value fits inside it.
      run.replace(at, value.size(), value);
    });
  };
  const auto guid_of = [](AudioTrackTemplate& t) {
    return read_audio_strip(*t.blocks.at(5), t.name, t.id, t.label).guids.at(3);
  };
  const auto channel_id_of = [](AudioTrackTemplate& t) {
    return read_audio_track_entry(t.blocks.at(3)->parts[0]->data, t.label).id;
  };
  const auto names_path = [](const Bytes& id, const Bytes& name) {
    // The form of a path reference from byte 8 of the run: a 12-byte id, 16 further bytes and the
    // name with its length. The 16 bytes therefore lie at 20 to 35, which is where the cases with
    // position 20 write.
    return id + Bytes(16, '\0') + testing::pt(name);
  };
  const auto path_id_of = [](Tree& tree, const Bytes& name) {
    for (const auto& [id, path] : sessread::io_path_ids(tree))
      if (path == name) return id;
    throw std::runtime_error("no path");
  };
  struct Case {
    const char* what;
    std::span<const TemplateRecord> table;
    Alter alter;
    std::string message;
  };
  // The first group of cases has damaged records and no edit, the second leaves one of the
  // template's own identities where the step does not replace it, and the last shows that an
  // output path is accepted by id and name together. The closing case passes, which proves that
  // the edit as such does not cause the refusals.
  const std::vector<Case> cases = {
      {"a damaged strip record", strip.records, nullptr,
       "Refuse: the template's 0x261c is damaged"},
      {"a damaged channel entry record", entry.records, nullptr,
       "Refuse: the template's 0x1014 is damaged"},
      {"its track id left in an output", templates::mono_audio_track,
       output(8, [](Tree&, AudioTrackTemplate& t) { return t.id; }),
       "Refuse: the template's own track id is still in the new track"},
      {"its channel entry's id left in an output", templates::mono_audio_track,
       output(20, [&](Tree&, AudioTrackTemplate& t) { return channel_id_of(t); }),
       "Refuse: the template's own 0x1014 id is still in the new track"},
      {"a GUID left in an output", templates::mono_audio_track,
       output(20, [&](Tree&, AudioTrackTemplate& t) { return guid_of(t); }),
       "Refuse: the template's own GUID is still in the new track"},
      {"an output path IN does not have", templates::mono_audio_track,
       output(8,
              [&](Tree&, AudioTrackTemplate&) {
                // IN does have a path named "Out 1-2", but under another id. The name alone is not
                // enough.
                return names_path(Bytes("*\0\0\0\x01\x02\x03\x04\x07\0\0\0", 12), "Out 1-2");
              }),
       "Refuse: the template's output path b'Out 1-2' is not in IN's I/O setup"},
      {"an output path of IN under another name", templates::mono_audio_track,
       output(8,
              [&](Tree& tree, AudioTrackTemplate&) {
                // The reverse: the id is one of IN's, but it belongs to "Out 1-2" and not to the
                // name written beside it.
                return names_path(path_id_of(tree, "Out 1-2"), "Out 3-4");
              }),
       "Refuse: the template's output path b'Out 3-4' is not in IN's I/O setup"},
      {"an output path of IN", templates::mono_audio_track,
       output(8,
              [&](Tree& tree, AudioTrackTemplate&) {
                return names_path(path_id_of(tree, "Out 1-2"), "Out 1-2");
              }),
       "no failure"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Bytes copy = gtr;
    // Stands in for the stored template. The alteration comes after the blocks are made from the
    // records and before add_track_from sees them, so it reaches the checks on the new track and
    // not the one on the records.
    const addtracks_detail::TemplateSource source = [&](Tree& tree, std::uint32_t channels) {
      AudioTrackTemplate t = ptxtree_detail::audio_track(tree, c.table, kMonoTable, channels);
      if (c.alter) c.alter(tree, t);
      return t;
    };
    NewTrackReport report;
    EXPECT_EQ(failure_of([&] {
                addtracks_detail::add_track_from(gtr, {"Vox", 1}, 1, 2, source, report);
              }),
              c.message);
    EXPECT_EQ(gtr, copy);
  }
}

// The stored template's main output names "Out 1-2" (in its 0x260e and again in the 0x4856) by
// an id of the templates' own; the new track names IN's "Out 1-2", its place and id.
TEST(addtracks, the_stored_templates_name_out_1_2_and_the_new_track_ins) {
  // The length is given because the id holds zero bytes; without it the text would end at the
  // first one, after a single character.
  const Bytes template_id("*\0\0\0\x1e\x2d\x3c\x4b\xff\x0f\x01\0", 12);
  for (std::uint32_t width : {1u, 2u}) {
    Tree tree;
    AudioTrackTemplate t = tree.audio_track_template(width);
    const std::vector<std::pair<Bytes, Bytes>> named = {{"Out 1-2", template_id},
                                                        {"Out 1-2", template_id}};
    // The strip's position depends on the width: a stereo template has one block more ahead of it,
    // so the strip is at 5 for mono and at 6 for stereo.
    EXPECT_EQ(newtrack::strip_output_paths(*t.blocks.at(4 + width)), named);
  }
  const Bytes gtr = session_of({{"Gtr", 1}});
  Tree tree;
  Bytes plain;
  ptxtree::load_or_raise(tree, gtr, plain);
  Bytes out_id;
  for (const auto& [id, path] : sessread::io_path_ids(tree))
    if (path == "Out 1-2") out_id = id;
  std::vector<NameListEntry> entries;
  std::vector<Node*> strips;
  sessread::track_table(tree, entries, strips);
  const std::vector<std::pair<Bytes, Bytes>> named = {{"Out 1-2", out_id}, {"Out 1-2", out_id}};
  EXPECT_EQ(newtrack::strip_output_paths(*strips.at(0)), named);
  // The place: "Out 1-2" stands at place 3 of the shipped templates' I/O setup.
  for (const Node* block : ptxtree::walk(*strips.at(0)))
    if (block->ctype == 0x260e) {
      // The run opens with the path's place as a u16. It has to be the place in IN's setup, as the
      // id has to be IN's, or the two would name different paths.
      EXPECT_EQ(compat::struct_unpack_u16_le(block->parts.at(0)->data, 0), 3u);
    }
}

TEST(addtracks, the_chosen_input_path_must_be_in_the_io_setup_by_id_and_name) {
  // The I/O setup lists its paths twice; the second "In 1", renamed, is the one the id names.
  const Bytes renamed = edited(empty_template(), [](Tree& tree) {
    Node* setup = tree.find_top_level(0x1022);
    const std::vector<Node*> paths = ptxtree::children_with_id(*setup, 0x1021);
    // Half the list's length is where the second listing starts, and one further is place 1, the
    // "In 1" that a first mono track chooses.
    Bytes& run = paths.at(paths.size() / 2 + 1)->parts[0]->data;
    // Makes sure that byte 9 is the last character of the name before it is changed to give "In
    // 9". The length stays the same, so no offset moves. An ASSERT here leaves the edit and not
    // the whole test.
    ASSERT_EQ(run.substr(6, 4), "In 1");
    run[9] = '9';
  });
  NewTrackReport report;
  EXPECT_EQ(failure_of([&] {
              addtracks::add_track(renamed, {"Vox", 1}, 1, 1, report);
            }),
            "Refuse: the chosen input path is not in IN's I/O setup");
}

// ---------------------------------------------------------------------------------------------
// The input path.

// An id of the I/O setup that holds no 0x5a byte.
Bytes io_id(std::uint32_t k) {
  std::uint32_t c = 0x100;
  // Counts up from 0x100 and passes over values with a 0x5a byte. k = 89 gives 0x159, and k = 90
  // gives 0x15b because 0x15a is skipped. Different k therefore give different ids.
  for (std::uint32_t seen = 0;; ++c) {
    const Bytes b = compat::pack_u32_le(c);
    if (b.find('Z') != Bytes::npos) continue;
    if (seen++ == k) return Bytes("*\0\0\0", 4) + compat::pack_u32_le(0x01030507) + b;
  }
}

TEST(addtracks, the_input_path_by_width_and_the_ascending_run) {
  using testing::IoPathForm;
  // The first field tells an input (0) from an output (1), and the last is the tail number whose
  // rise decides whether a later path may be chosen. The cases vary name, width and tail, and
  // leave the rest alike.
  const auto mono = [](const char* name, std::uint16_t tail) {
    return IoPathForm{0, name, 1, 0xffff, {}, tail};
  };
  const auto stereo = [](const char* name, std::uint16_t tail) {
    return IoPathForm{0, name, 2, 0xffff, {}, tail};
  };
  std::vector<IoPathForm> far;
  // The outputs are no candidates for an input but still take up places. With 255 of them, at 0 to
  // 254, the input that follows stands at 255, the highest place accepted.
  for (std::uint32_t k = 0; k < 255; ++k)
    far.push_back({1, "Out " + std::to_string(k), 1, 0xffff, io_id(k), 1});
  // Copied before the input is appended to the first list. The extra output then comes ahead of
  // the input and pushes it to 256; a copy made later would already hold the input at 255.
  std::vector<IoPathForm> farther = far;
  farther.push_back({1, "Out 255", 1, 0xffff, io_id(255), 1});
  far.push_back({0, "In 1", 1, 0xffff, io_id(300), 1});
  farther.push_back({0, "In 1", 1, 0xffff, io_id(300), 1});
  struct Case {
    const char* what;
    std::vector<IoPathForm> paths;
    std::vector<std::uint32_t> tracks;  // the widths of IN's tracks
    std::int32_t width;
    std::string chosen;  // the path's name and place, or the failure
  };
  // With n tracks of the wanted width in IN, the path at index n of that width is taken if the
  // tails rise up to it; otherwise it is the first of that width. Two mono tracks and the tails 1,
  // 2, 3 give "In 3", while 1, 3, 2 fall before the third and give "In 1".
  const std::vector<Case> cases = {
      {"the third mono track, three ascending",
       {mono("In 1", 1), mono("In 2", 2), mono("In 3", 3)},
       {1, 1},
       1,
       "In 3 @2"},
      {"the third mono track, two ascending",
       {mono("In 1", 1), mono("In 2", 2)},
       {1, 1},
       1,
       "In 1 @0"},
      {"falling tails", {mono("In 1", 5), mono("In 2", 3)}, {1}, 1, "In 1 @0"},
      {"a run that ends",
       {mono("In 1", 1), mono("In 2", 3), mono("In 3", 2)},
       {1, 1},
       1,
       "In 1 @0"},
      {"tracks of the other width do not count",
       {stereo("In 1-2", 1), mono("In 1", 2), mono("In 2", 3)},
       {2, 2},
       1,
       "In 1 @1"},
      {"the second stereo track",
       {mono("In 1", 1), stereo("In 1-2", 1), stereo("In 3-4", 2)},
       {2, 1},
       2,
       "In 3-4 @2"},
      {"outputs are not inputs",
       {{1, "Out 1-2", 2, 0xffff, {}, 1}, mono("In 1", 1)},
       {},
       2,
       "Refuse: the I/O setup has no 2-channel input path"},
      {"a place of 255", far, {}, 1, "In 1 @255"},
      {"a place of 256", farther, {}, 1, "Refuse: the input path's place is over 255"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::SessionForm form;
    form.io_paths = c.paths;
    for (std::size_t i = 0; i < c.tracks.size(); ++i)
      form.tracks.push_back({0, "T" + std::to_string(i), c.tracks[i], 0});
    // Without tracks there is no strip that could hold the two flags, so the form must not point
    // at one.
    if (c.tracks.empty()) form.flag_holder = -1;
    Tree tree;
    // The form is built as plain bytes and parsed directly, with no stored session in between. The
    // view reads the same bytes as the tree, so both must come from this one buffer.
    const Bytes plain = testing::session_plain(form);
    testing::parse_session(plain, tree);
    SessionView view;
    view.read(tree, plain, false, false);
    std::string chosen;
    const std::string failure = failure_of([&] {
      const addtracks::InputPath p = addtracks::input_path(view, c.width);
      chosen = p.name + " @" + std::to_string(p.place);
    });
    // The table has one column for both outcomes: the choice counts when nothing was thrown, and
    // the failure text otherwise.
    EXPECT_EQ(failure == "no failure" ? chosen : failure, c.chosen);
  }
}

// ---------------------------------------------------------------------------------------------
// The comparison with IN's last track, which only makes the note.

TEST(addtracks, the_note_compares_the_template_with_in_s_last_track) {
  const Bytes vox = session_of({{"Vox", 1}});
  // The return type is spelled out as a reference. A plain lambda would return a copy of the run,
  // and the edits in the cases would change that copy and not the tree.
  const auto last_block = [](Tree& tree, std::int32_t ctype) -> Bytes& {
    return all_with_id(tree, ctype).back()->parts.at(0)->data;
  };
  struct Case {
    const char* what;
    Bytes in;
    PlannedTrack track;
    std::string note;
  };
  // The part numbers in the note count from 0 through the list it prints: the name list entry is
  // 0, the strip 6 and the 0x2589 is 7, which is why changing that block alone gives [7].
  const std::vector<Case> cases = {
      {"an empty mono track",
       vox,
       {"Vox2", 1},
       "IN's last track 'Vox' is an empty 1-channel track: built from its own blocks the new "
       "track is byte-identical to the one built from the template"},
      {"of the other width", vox, {"Gtr", 2}, "IN's last track is not a 2-channel track"},
      {"its 0x2589 changed",
       edited(vox, [&](Tree& tree) { last_block(tree, 0x2589)[5] = 1; }),
       {"Vox2", 1},
       "IN's last track 'Vox', rewritten, DIFFERS from the template in part(s) [7] of entry, "
       "0x251a, 0x251a, 0x1052.., 0x1014, 0x210b, 0x261c, 0x2589 (the template was used)"},
      {"its playlist not empty",
       edited(vox,
              [&](Tree& tree) {
                Bytes& run = last_block(tree, 0x1052);
                run[run.size() - 2] = 2;
              }),
       {"Vox2", 1},
       "IN's last track 'Vox' is not an empty track the tool can copy (IN's last track 'Vox': "
       "0x1052 is not an empty track's)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    NewTrackReport report;
    const Bytes out = addtracks::add_track(c.in, c.track, c.track.width, 2, report);
    // The comparison decides the wording and nothing else. Even where the last track differs or
    // cannot be copied, the call succeeds and the session ends up with two tracks, as the next
    // check shows.
    EXPECT_EQ(report.note, c.note);
    EXPECT_EQ(sessread::session_tracks(out, TrackListOptions{}).size(), 2u);
  }
}

// ---------------------------------------------------------------------------------------------
// The index rules, on a session of two tracks whose index is changed.

IndexEntry* entry_where(IndexModel& model, const std::function<bool(const IndexEntry&)>& fits) {
  // Returns the first entry that fits, as a pointer into the model's vector. It is good until an
  // entry is added or removed; the cases that erase turn it into a position by subtracting
  // m.data(). If nothing fits, it throws, so a case cannot pass without having made its change.
  for (IndexEntry& e : model)
    if (fits(e)) return &e;
  throw std::runtime_error("no such entry");
}

bool path_is(const IndexEntry& e, std::vector<std::pair<std::uint32_t, Bytes>> steps) {
  return index_steps_match(e.steps, steps);
}

TEST(addtracks, the_index_entries_are_checked_before_they_change) {
  const Bytes two = session_of({{"Gtr", 2}, {"Vox", 1}});
  // Track numbers in index texts count from 1, so t2 is the last of the two tracks and
  // track_text(1) the first. The text for 0 belongs to entries about a list block as a whole and
  // to no single track.
  const Bytes t0 = newtrack::track_text(0);
  const Bytes t2 = newtrack::track_text(2);
  const Bytes z = newtrack::zero_text();
  using Edit = std::function<void(IndexModel&)>;
  // Entries below the last track's number, apart from the one that goes on to a 0x251a, which has
  // a check of its own. Seven are expected, and removing one leaves the six the message reports.
  const auto hanging = [&](const IndexEntry& e) {
    return e.steps.size() >= 2 && e.steps[0].ctype == 0x2519 && e.steps[0].text == t2 &&
           e.steps[1].ctype != 0x251a;
  };
  const auto one_step = [&](std::uint32_t ctype) {
    // The content id is captured by value because the returned predicate is used after one_step
    // has returned. The other captures refer to the test's own variables, which live on.
    return [&, ctype](const IndexEntry& e) { return path_is(e, {{ctype, t0}}); };
  };
  // A strip's entry is known by its four steps and by the last track's number in the first. The
  // strip's own kind is the second step, which one case changes to that of another kind of strip.
  const auto strip_entry = [&](const IndexEntry& e) {
    return e.steps.size() == 4 && e.steps[0].ctype == 0x2624 && e.steps[0].text == t2;
  };
  struct Case {
    const char* what;
    Edit edit;
    std::string message;
  };
  // The first record of a list entry is for the block itself, and those for its members follow in
  // file order. The reordering cases therefore swap records 1 and 2: the members are complete, and
  // their order alone is wrong.
  const std::vector<Case> cases = {
      {"six entries hang off the last track",
       [&](IndexModel& m) { m.erase(m.begin() + (entry_where(m, hanging) - m.data())); },
       "Refuse: index: 6 entries hang off track 2's number, expected 7 (0x251b, five 0x251c, "
       "0x2716)"},
      {"the 0x1014 listed in another order",
       [&](IndexModel& m) {
         IndexEntry* e = entry_where(m, one_step(0x1015));
         std::swap(e->records[1], e->records[2]);
       },
       "Refuse: index: the 0x1015 entry does not list the block and its 0x1014 in order"},
      {"a playlist missing",
       [&](IndexModel& m) { entry_where(m, one_step(0x1054))->records.pop_back(); },
       "Refuse: index: the 0x1054 entry does not list the block and its 0x1052 in order"},
      {"no 0x1054 entry",
       [&](IndexModel& m) { m.erase(m.begin() + (entry_where(m, one_step(0x1054)) - m.data())); },
       "Refuse: index: 0 entr(ies) of kind 1054, expected 1"},
      {"the second set in another order",
       [&](IndexModel& m) {
         IndexEntry* e = entry_where(m, one_step(0x2519));
         std::swap(e->records[1], e->records[2]);
       },
       "Refuse: index: the 0x2519 entry does not list the block and the second set in order"},
      {"the first set record short",
       [&](IndexModel& m) {
         // Shortens the block list inside one record and leaves the number of records as it was,
         // so a check that counted records would not notice.
         entry_where(m,
                     [&](const IndexEntry& e) {
                       return path_is(e, {{0x2519, z}, {0x251a, z}});
                     })
             ->records[0]
             .blocks.pop_back();
       },
       "Refuse: index: the first-set 0x251a record does not list the first set"},
      {"a strip missing from the strip list",
       [&](IndexModel& m) { entry_where(m, one_step(0x2624))->records.pop_back(); },
       "Refuse: index: the 0x2624 entry does not list the block and its strips in order"},
      {"the last track's entry names the first track's 0x251a",
       [&](IndexModel& m) {
         // The model is not resized between the two lookups, so this pointer is still good when
         // its records are copied. The last track's entry keeps its own steps and lists the first
         // track's block.
         IndexEntry* first = entry_where(m, [&](const IndexEntry& e) {
           return path_is(e, {{0x2519, newtrack::track_text(1)}, {0x251a, z}});
         });
         entry_where(m, [&](const IndexEntry& e) {
           return path_is(e, {{0x2519, t2}, {0x251a, z}});
         })->records = first->records;
       },
       "Refuse: index: track 2's 0x251a entry names another block"},
      {"the last strip entry of an aux strip",
       [&](IndexModel& m) { entry_where(m, strip_entry)->steps[1].ctype = 0x261e; },
       "Refuse: index: track 2's strip entry is not the last strip's"},
      {"two strip entries of the last track",
       [&](IndexModel& m) { m.push_back(*entry_where(m, strip_entry)); },
       "Refuse: index: 2 entr(ies) of kind strip-entry, expected 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The tree edit does nothing, so the blocks are those of a session the step accepts, and the
    // refusal has to come from the index alone.
    const Bytes in = edited(
        two, [](Tree&) {}, c.edit);
    NewTrackReport report;
    EXPECT_EQ(failure_of([&] { addtracks::add_track(in, {"Bass", 1}, 1, 3, report); }), c.message);
  }
  // An empty session's index holds no first-set record: one that is there is refused.
  const Bytes empty = edited(
      empty_template(), [](Tree&) {},
      [&](IndexModel& m) {
        IndexEntry extra = *entry_where(m, one_step(0x2519));
        // Takes over the records of the 0x2519 entry but gives the copy the path by which the
        // first-set record is looked up. With no tracks there is no first set that this record
        // could list.
        extra.steps = {make_index_step(0x2519, nullptr, z), make_index_step(0x251a, nullptr, z)};
        m.push_back(extra);
      });
  NewTrackReport report;
  EXPECT_EQ(failure_of([&] {
              addtracks::add_track(empty, {"Bass", 1}, 1, 1, report);
            }),
            "Refuse: index: the first-set 0x251a record does not list the first set");
}

}  // namespace
}  // namespace korrin
