// The plug-in output editor and the plug-in outputs element on sessions grown from the shipped
// empty template: instrument tracks whose insert a stands in the plain form the plug-ins
// element writes (built here by hand), the paths in both lists of the I/O setup read back, the
// insert's run, the aux tracks' inputs, and every refusal leaving the session as it was.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "record/ptx_runrecord.h"
#include "record/ptx_runtables.h"
#include "routing/ptx_addplugout.h"
#include "routing/ptx_addsend.h"
#include "session/ptx_ptxtree.h"
#include "session/ptx_sessread.h"
#include "support/failure.h"
#include "support/track_chain.h"
#include "tracks/ptx_addaux.h"
#include "tracks/ptx_addtracks.h"

namespace korrin {
namespace {

using addplugout::PlugOutput;
using testing::track_index;

// The plain run after an insert's 0x260e: 326 bytes, u32 15 and a count 0 at 7 and at 67.
Bytes plain_run() {
  // The filler is non-zero, so zeros the editor writes (an empty id, the high bytes of a count)
  // stand out from bytes it only moved. The filler is uniform, so the tests check size and
  // position together.
  Bytes run(326, '\x11');
  run.replace(7, 4, compat::pack_u32_le(15));
  run.replace(11, 2, Bytes(2, '\0'));
  run.replace(67, 4, compat::pack_u32_le(15));
  run.replace(71, 2, Bytes(2, '\0'));
  return run;
}

// Insert a of each named instrument track, as the plug-ins element writes it: a 0x2616 first in
// the strip's 0x2627, holding a 0x2615 whose 0x2613 is a 0x260e and the plain run.
Bytes with_inserts(const Bytes& session, const std::vector<Bytes>& instruments) {
  // The edit runs over the whole track table and takes the tracks whose names are in the list. A
  // name that matches no track is passed over in silence, so a misspelt one shows only later, as a
  // missing insert.
  return testing::edited(session, [&](Tree& tree) {
    std::vector<NameListEntry> entries;
    std::vector<Node*> strips;
    sessread::track_table(tree, entries, strips);
    for (std::size_t i = 0; i < entries.size(); ++i) {
      if (std::find(instruments.begin(), instruments.end(), entries[i].name) == instruments.end())
        continue;
      // The walk stops at the first 0x2627 below the strip; any further one would be left alone.
      Node* list = nullptr;
      for (Node* b : ptxtree::walk(*strips[i]))
        if (b->ctype == 0x2627) {
          list = b;
          break;
        }
      // A fatal assertion in a lambda leaves only the lambda. It keeps the insertion below from
      // using a null list, but the calling test still goes on with whatever session comes back.
      ASSERT_NE(list, nullptr);
      Node* path = tree.new_block(1, 0x260e, {tree.new_raw(-1, Bytes(20, '\x01'))});
      Node* insert = tree.new_block(1, 0x2613, {path, tree.new_raw(-1, plain_run())});
      Node* part = tree.new_block(1, 0x2615, {tree.new_raw(-1, Bytes(2, '\x01')), insert});
      Node* slot = tree.new_block(1, 0x2616, {part});
      // The slot goes in behind part 0 of the list, so it comes before whatever followed that
      // part. The list must already hold at least one part for this position to exist.
      list->parts.insert(list->parts.begin() + 1, slot);
    }
  });
}

// Gtr (stereo audio), the stereo aux tracks (made by the sends element before the MIDI element
// makes instrument tracks), the instrument tracks Drums and Perc, and insert a of those named.
Bytes session_of(const std::vector<Bytes>& auxes,
                 const std::vector<Bytes>& inserts = {"Drums", "Perc"}) {
  // The order of the steps matters: audio first, then aux tracks, then instrument tracks, and
  // inserts last. The track makers for audio and aux refuse a session that already holds
  // instrument tracks, and an insert needs its strip to exist.
  std::vector<addtracks::NewTrackReport> reports;
  Bytes s = addtracks::add_tracks(testing::shipped_empty(), {{"Gtr", 2}}, reports);
  for (const Bytes& aux : auxes) {
    addaux::AuxTrackReport report;
    s = addaux::add_aux(s, aux, 2, report);
  }
  // Drums and Perc are both made whatever the inserts argument says. A test that passes only one
  // of the two names thus gets an instrument track without insert a, which is what the refusal
  // tests need.
  for (const Bytes& name : {Bytes("Drums"), Bytes("Perc")}) {
    addtracks::MidiTrackResult result;
    s = addtracks::add_midi_tracks(s, name, 7, std::nullopt, result);
  }
  return with_inserts(s, inserts);
}

const std::vector<Bytes> kAuxes = {"Toms", "Toms 2", "Hats", "Shaker"};
// The session is grown anew on every call, so a test can take one as its input and another as a
// second source without the two sharing anything.
Bytes drums_and_perc() { return session_of(kAuxes); }

// Order and duplicates are kept as given. The tests rely on that to hand over pairs out of order
// and the same pair twice.
std::vector<PlugOutput> outs(const std::vector<std::pair<std::uint64_t, std::string>>& list) {
  std::vector<PlugOutput> v;
  for (const auto& [pair, aux] : list) v.push_back({BigInt::from_u64(pair), aux});
  return v;
}

// The parts of a path block the tests compare. The id is 12 bytes, and its last four, read as a
// u32 at 8, are a counter that rises by one for each path the editor adds.
struct PathRead {
  std::int32_t kind = 0;
  Bytes name;
  Bytes id;
  std::uint32_t first_channel = 0;
};

// The run is read as a kind byte at 0, a length-prefixed name at 2, a u32 channel count, that many
// u16 channels, 7 bytes passed over, and the id. For "Aux 1" the name ends at 11, so with two
// channels the first stands at 15 and the id at 26.
PathRead read_path(const Node& block) {
  const Bytes& run = block.parts[0]->data;
  PathRead r;
  r.kind = static_cast<std::uint8_t>(run[0]);
  const ptxtree::PtString name = ptxtree::read_pt_string(run, 2);
  r.name = name.text;
  const std::uint32_t n = compat::struct_unpack_u32_le(run, name.end);
  // Only the first channel is read, and the count is not checked first; a path of no channels
  // would give the two bytes that follow the count.
  r.first_channel = compat::struct_unpack_u16_le(run, name.end + 4);
  // A run that ends early gives an id shorter than 12 bytes here, not an error, as long as the
  // start lies within the run. Callers that read the counter must look at the size first.
  r.id = run.substr(name.end + 2 * n + 11, 12);
  return r;
}

// The highest counter in use among the plain paths and the plug-in outputs, or 0 when no path has
// a full id. The tests take it from the input and expect new paths to carry on from it.
std::uint32_t largest_counter(const Tree& tree) {
  const addplugout::IoPathLists io = addplugout::io_setup_paths(tree);
  std::uint32_t c = 0;
  for (const std::vector<Node*>* list : {&io.paths, &io.outputs})
    for (const Node* b : *list) {
      const PathRead r = read_path(*b);
      // The size is checked because reading four bytes at 8 needs the whole 12-byte id.
      if (r.id.size() == 12) c = std::max(c, compat::struct_unpack_u32_le(r.id, 8));
    }
  return c;
}

// The run is the last part of the block that holds the insert, behind its 0x260e, the same order
// with_inserts builds. It is returned as bytes, so it can be compared after the tree has changed.
Bytes insert_run(const Tree& tree, const Bytes& name) {
  std::vector<NameListEntry> entries;
  std::vector<Node*> strips;
  sessread::track_table(tree, entries, strips);
  return addplugout::track_insert_list(*strips[track_index(tree, name)])->parts.back()->data;
}

// The reader wants a sending track as well as an aux track. Track 0 is passed for the first and
// its slots are dropped; only the input of the named track matters here.
addsend::AuxInputReading aux_input(const Tree& tree, const Bytes& name) {
  std::vector<addsend::SendSlotReading> slots;
  bool read = false;
  addsend::AuxInputReading input;
  addsend::read_send_slots(tree, 0, true, track_index(tree, name), slots, read, input);
  // Without this check a reader that skipped the aux track would hand back a default input, and a
  // later comparison would fail without saying why.
  EXPECT_TRUE(read);
  return input;
}

TEST(addplugout, one_output_path_and_the_aux_track_it_feeds) {
  const Bytes in = drums_and_perc();
  Tree before;
  ptxtree::load_tree_or_raise(in, before);
  const std::uint32_t c = largest_counter(before);
  const std::size_t n = addplugout::io_setup_paths(before).paths.size();
  // With no outputs in the input, a new path's place is exactly n. A session that already held
  // some would shift every expected place below.
  ASSERT_TRUE(addplugout::io_setup_paths(before).outputs.empty());

  std::vector<std::string> log;
  const Bytes out = addplugout::add_plug_outputs(in, "Drums", outs({{1, "Toms"}}),
                                                 std::string("iZotope BreakTweaker"), log);
  EXPECT_EQ(testing::proof_of(out), "no failure");
  Tree tree;
  Bytes plain;
  ptxtree::load_proven(tree, out, plain);
  const addplugout::IoPathLists io = addplugout::io_setup_paths(tree);
  // The new path is counted in outputs and not in paths, so paths keeps its size while all grows
  // by one.
  ASSERT_EQ(io.paths.size(), n);
  ASSERT_EQ(io.outputs.size(), 1u);
  ASSERT_EQ(io.all.size(), n + 1);
  const PathRead path = read_path(*io.outputs[0]);
  EXPECT_EQ(path.kind, 6);
  EXPECT_EQ(path.name, "Aux 1");
  // Pair p is stored with first channel 2p - 1, while the log calls it outputs 2p + 1 and 2p + 2.
  // Pair 1 gives channel 1 and "outputs 3-4"; pair 3 gives channel 5 and "outputs 7-8".
  EXPECT_EQ(path.first_channel, 1u);
  EXPECT_EQ(compat::struct_unpack_u32_le(path.id, 8), c + 1);
  // Index n of the joint list must hold the same bytes as the only output, which shows that the
  // new path follows the n earlier ones.
  EXPECT_EQ(ptxtree::serialize_block(*io.all[n]), ptxtree::serialize_block(*io.outputs[0]));
  // Only the end of the plug-in's name is searched for, so the check does not depend on how the
  // name begins in the block.
  EXPECT_NE(ptxtree::serialize_block(*io.outputs[0]).find("e BreakTweaker"), Bytes::npos);

  const addsend::AuxInputReading input = aux_input(tree, "Toms");
  EXPECT_EQ(input.name, "Aux 1");
  // The aux track is tied to the path by id as well as by name. Names alone would not do, since
  // two instruments may both have an "Aux 1".
  EXPECT_EQ(input.path_id, path.id);
  EXPECT_EQ(input.marker, 6);

  const Bytes run = insert_run(tree, "Drums");
  // One slot adds 20 bytes: 4 for the path's place after the first count and 16 for its id after
  // the second, so 326 becomes 346.
  ASSERT_EQ(run.size(), 346u);
  EXPECT_EQ(compat::struct_unpack_u16_le(run, 11), 1u);
  EXPECT_EQ(compat::struct_unpack_u32_le(run, 13), n);  // the path's place
  // The 58 bytes between the two lists move by 4 but keep their content. In the plain run they are
  // bytes 13 to 70, which includes the second u32 15; here they start at 17.
  EXPECT_EQ(run.substr(17, 58), plain_run().substr(13, 58));
  EXPECT_EQ(compat::struct_unpack_u16_le(run, 75), 1u);
  // An id entry is four zero bytes and then the 12-byte id. It ends at 93, where the rest of the
  // plain run, from byte 73 on, follows 20 bytes later than before.
  EXPECT_EQ(run.substr(77, 16), Bytes(4, '\0') + path.id);
  EXPECT_EQ(run.substr(93), plain_run().substr(73));
  // The other instrument's insert and the track list must come through untouched, since the aux
  // track existed already and nothing had to be made.
  EXPECT_EQ(insert_run(tree, "Perc"), plain_run());
  EXPECT_EQ(testing::tracks_of(out), testing::tracks_of(in));

  const std::string places = std::to_string(n);
  // The log has one line for the I/O setup, one for the insert and one for each aux track, in that
  // order. The places are 0-based, so with n earlier paths the first new one is at n.
  EXPECT_EQ(log, (std::vector<std::string>{
                     "0x1022: " + places + " -> " + std::to_string(n + 1) +
                         " paths in each list: 'Aux 1' (outputs 3-4), the instrument's outputs, at "
                         "places " + places + " to " + places,
                     "insert a of 'Drums': its run after the 0x260e 326 -> 346 bytes, slots [1]",
                     "aux 'Toms' (stereo): input b'' -> 'Aux 1', the instrument's outputs 3-4"}));
}

TEST(addplugout, pairs_one_and_three) {
  const Bytes in = drums_and_perc();
  Tree before;
  ptxtree::load_tree_or_raise(in, before);
  const std::uint32_t c = largest_counter(before);
  const std::size_t n = addplugout::io_setup_paths(before).paths.size();
  std::vector<std::string> log;
  // The pairs are handed over highest first on purpose: paths, counters and insert slots must
  // still come out in pair order, whatever the order of the request.
  const Bytes out =
      addplugout::add_plug_outputs(in, "Drums", outs({{3, "Hats"}, {1, "Toms"}}), std::nullopt, log);
  Tree tree;
  ptxtree::load_tree_or_raise(out, tree);
  const addplugout::IoPathLists io = addplugout::io_setup_paths(tree);
  ASSERT_EQ(io.outputs.size(), 2u);
  const PathRead one = read_path(*io.outputs[0]);
  const PathRead three = read_path(*io.outputs[1]);
  EXPECT_EQ(one.name, "Aux 1");
  EXPECT_EQ(three.name, "Aux 3");
  EXPECT_EQ(three.first_channel, 5u);
  EXPECT_EQ(compat::struct_unpack_u32_le(one.id, 8), c + 1);
  // Counters go to paths made, not to pair numbers. Pair 2 is unused and takes none, so pair 3
  // gets c + 2.
  EXPECT_EQ(compat::struct_unpack_u32_le(three.id, 8), c + 2);
  const Bytes run = insert_run(tree, "Drums");
  // The slots run up to the highest pair used, here 3, so the gap costs space too: three places of
  // 4 bytes and three ids of 16 give 326 + 12 + 48 = 386.
  ASSERT_EQ(run.size(), 326u + 3 * 4 + 3 * 16);
  EXPECT_EQ(compat::struct_unpack_u16_le(run, 11), 3u);  // K 3
  EXPECT_EQ(compat::struct_unpack_u32_le(run, 13), n);
  // An empty slot is marked differently in the two lists: four 0xff bytes as its place, but
  // sixteen zero bytes as its id.
  EXPECT_EQ(run.substr(17, 4), Bytes(4, '\xff'));  // slot 2 is empty
  EXPECT_EQ(compat::struct_unpack_u32_le(run, 21), n + 1);
  // The second count sits behind the first list and the 58 unchanged bytes, at 13 + 12 + 58 = 83.
  // The ids then start at 85, 101 and 117, and the tail at 133.
  const std::size_t ids = 13 + 12 + 58;
  EXPECT_EQ(compat::struct_unpack_u16_le(run, ids), 3u);
  EXPECT_EQ(run.substr(ids + 2, 16), Bytes(4, '\0') + one.id);
  EXPECT_EQ(run.substr(ids + 18, 16), Bytes(16, '\0'));
  EXPECT_EQ(run.substr(ids + 34, 16), Bytes(4, '\0') + three.id);
  EXPECT_EQ(run.substr(ids + 50), plain_run().substr(73));
  EXPECT_EQ(log[0], "0x1022: " + std::to_string(n) + " -> " + std::to_string(n + 2) +
                        " paths in each list: 'Aux 1' (outputs 3-4), 'Aux 3' (outputs 7-8), the "
                        "instrument's outputs, at places " + std::to_string(n) + " to " +
                        std::to_string(n + 1));
  EXPECT_EQ(aux_input(tree, "Hats").name, "Aux 3");
  EXPECT_EQ(aux_input(tree, "Toms").name, "Aux 1");
}

TEST(addplugout, two_aux_tracks_on_one_pair_and_a_second_instrument) {
  const Bytes in = drums_and_perc();
  std::vector<std::string> log;
  const Bytes first =
      addplugout::add_plug_outputs(in, "Drums", outs({{1, "Toms"}, {1, "Toms 2"}}), std::nullopt, log);
  Tree tree;
  ptxtree::load_tree_or_raise(first, tree);
  // Two aux tracks on one pair share a single path. That is why the two inputs below have equal
  // ids and the insert's run grows by one slot only, to 346 bytes.
  ASSERT_EQ(addplugout::io_setup_paths(tree).outputs.size(), 1u);
  EXPECT_EQ(aux_input(tree, "Toms").path_id, aux_input(tree, "Toms 2").path_id);
  EXPECT_EQ(insert_run(tree, "Drums").size(), 346u);

  // Perc's paths follow Drums's in both lists; its own "Aux 1" is no clash with Drums's.
  log.clear();
  const Bytes second = addplugout::add_plug_outputs(first, "Perc", outs({{1, "Shaker"}}), std::nullopt, log);
  Tree again;
  ptxtree::load_tree_or_raise(second, again);
  const addplugout::IoPathLists io = addplugout::io_setup_paths(again);
  ASSERT_EQ(io.outputs.size(), 2u);
  EXPECT_EQ(read_path(*io.outputs[1]).name, "Aux 1");
  const std::size_t n = io.paths.size();
  EXPECT_EQ(ptxtree::serialize_block(*io.all[n + 1]), ptxtree::serialize_block(*io.outputs[1]));
  // The expected numbers start at n + 1 because Drums's path is already counted. The log adds the
  // bracketed words when outputs of another instrument stand before the new ones.
  EXPECT_EQ(log[0], "0x1022: " + std::to_string(n + 1) + " -> " + std::to_string(n + 2) +
                        " paths in each list: 'Aux 1' (outputs 3-4), the instrument's outputs, at "
                        "places " + std::to_string(n + 1) + " to " + std::to_string(n + 1) +
                        " (after 1 output(s) of another instrument)");
  // The place in the insert counts outputs of other instruments too. Perc's first slot must
  // therefore hold n + 1; a plain n would point at Drums's path.
  EXPECT_EQ(compat::struct_unpack_u32_le(insert_run(again, "Perc"), 13), n + 1);
  EXPECT_EQ(testing::proof_of(second), "no failure");

  // A second call for the same instrument fails at its insert, no longer plain.
  EXPECT_EQ(testing::failure_of([&] {
              // No aux track "Snare" exists either, yet the message is about the insert, so the
              // insert is checked before any aux track is looked for or made.
              addplugout::add_plug_outputs(second, "Drums", outs({{2, "Snare"}}), std::nullopt, log);
            }),
            "Refuse: the insert's run is not the plain form (326 bytes, u32 15 and a count 0 at 7 "
            "and at 67)");
}

TEST(addplugout, refusals) {
  const Bytes in = drums_and_perc();
  std::vector<std::string> log;
  // Gives the text of the failure, or "no failure" when the call goes through, so one helper
  // serves both outcomes. The log is shared between calls and not looked at.
  const auto refusal = [&](const Bytes& session, const std::string& instrument,
                           const std::vector<PlugOutput>& list) {
    return testing::failure_of(
        [&] { addplugout::add_plug_outputs(session, instrument, list, std::nullopt, log); });
  };
  EXPECT_EQ(refusal(in, "Drums", {}), "Refuse: an output pair out of range: []");
  // The message lists the whole request sorted by pair, the valid 2 included, and not just the
  // pair at fault.
  EXPECT_EQ(refusal(in, "Drums", outs({{2, "A"}, {0, "B"}})),
            "Refuse: an output pair out of range: [0, 2]");
  EXPECT_EQ(refusal(in, "Drums", outs({{33, "A"}})), "Refuse: an output pair out of range: [33]");
  EXPECT_EQ(refusal(in, "Nobody", outs({{1, "A"}})), "Refuse: 0 tracks are named b'Nobody'");
  // An instrument without insert a.
  EXPECT_EQ(refusal(session_of(kAuxes, {"Perc"}), "Drums", outs({{1, "Toms"}})),
            "Refuse: the track holds no insert");
  // The aux track of the name is mono, or the audio track Gtr.
  std::vector<addtracks::NewTrackReport> reports;
  Bytes mono = addtracks::add_tracks(testing::shipped_empty(), {{"Gtr", 2}}, reports);
  addaux::AuxTrackReport report;
  // One channel instead of two is the point of this session. The aux track is still added before
  // the instrument track, as that order is required.
  mono = addaux::add_aux(mono, "Toms", 1, report);
  addtracks::MidiTrackResult made;
  mono = with_inserts(addtracks::add_midi_tracks(mono, "Drums", 7, std::nullopt, made), {"Drums"});
  EXPECT_EQ(refusal(mono, "Drums", outs({{1, "Toms"}})), "Refuse: b'Toms' is not a stereo aux track");
  EXPECT_EQ(refusal(in, "Drums", outs({{1, "Gtr"}})), "Refuse: b'Gtr' is not a stereo aux track");
  // A missing aux track is made by the new-track frame, which takes no session holding
  // instrument tracks: its refusal ends the call.
  EXPECT_EQ(refusal(in, "Drums", outs({{1, "Congas"}})).rfind("Refuse: track ", 0), 0u);
  // A path of another kind named "Aux 1" refuses pair 1, not pair 2.
  const Bytes named = testing::edited(in, [](Tree& tree) {
    for (Node* b : addplugout::io_setup_paths(tree).paths) {
      Bytes& run = b->parts[0]->data;
      // The name must match exactly, so the stereo bus "Bus 1-2" stays as it is. The text starts
      // at 6, after the 4-byte length at 2, and both names have five letters, so the length stays
      // true.
      if (ptxtree::read_pt_string(run, 2).text == "Bus 1") run.replace(6, 5, "Aux 1");
    }
  });
  EXPECT_EQ(refusal(named, "Drums", outs({{1, "Toms"}})),
            "Refuse: IN's I/O setup holds a path named 'Aux 1' already: a plug-in output of that "
            "name would make two");
  // The clash is judged by the names the request would make. Pair 2 makes "Aux 2", which nothing
  // else uses, so the same session is accepted.
  EXPECT_EQ(refusal(named, "Drums", outs({{2, "Toms"}})), "no failure");
  // Bytes that are no session.
  EXPECT_EQ(refusal(Bytes("not a session"), "Drums", outs({{1, "A"}})).rfind("Crash: ptxtree.PtxError: ", 0), 0u);
}

TEST(addplugout, path_names_and_the_plain_run) {
  // The plug-in's own record after its marker; non-printable or missing text is passed over.
  const Bytes marker = Bytes("\x17\x10\x03", 3) + compat::pack_u32_le(5) + "Synth";
  // The name's record is followed by 19 bytes, a u32 length and then the path name. The marker
  // itself holds the plug-in's name with its own length in front.
  const Bytes good = marker + Bytes(19, '\0') + compat::pack_u32_le(7) + "My Path";
  const Bytes bad = marker + Bytes(19, '\0') + compat::pack_u32_le(3) + Bytes("a\x01z", 3);
  EXPECT_EQ(addplugout::find_path_name("xx" + good, "Synth"), std::optional<std::string>("My Path"));
  // An unusable first record must not end the search: the reader goes on to the next marker and
  // finds "My Path".
  EXPECT_EQ(addplugout::find_path_name(bad + good, "Synth"), std::optional<std::string>("My Path"));
  EXPECT_EQ(addplugout::find_path_name(bad, "Synth"), std::nullopt);
  // Only 10 bytes follow the marker, fewer than the 19 that stand before the length, so the reader
  // has to stop at the end of the data and give nothing.
  EXPECT_EQ(addplugout::find_path_name(marker + Bytes(10, '\0'), "Synth"), std::nullopt);
  // The length in front of the name takes part in the match, so a longer name that merely begins
  // the same way finds nothing.
  EXPECT_EQ(addplugout::find_path_name(good, "Synth2"), std::nullopt);

  // Another plug-in's name is recorded as it stands when the session holds no record of it.
  std::vector<std::string> log;
  const Bytes out = addplugout::add_plug_outputs(drums_and_perc(), "Drums", outs({{1, "Toms"}}),
                                                 std::string("Other Synth"), log);
  Tree tree;
  ptxtree::load_tree_or_raise(out, tree);
  const Bytes block = ptxtree::serialize_block(*addplugout::io_setup_paths(tree).outputs[0]);
  EXPECT_NE(block.find(pack_pt_string("Other Synth")), Bytes::npos);

  Bytes wrong = plain_run();
  // A count of 1 where the plain form has 0 is enough to refuse the run, even though its size is
  // still 326.
  wrong[11] = 1;
  EXPECT_EQ(testing::failure_of([&] { addplugout::plain_insert_run(wrong, {}, {}); }),
            "Refuse: the insert's run is not the plain form (326 bytes, u32 15 and a count 0 at 7 "
            "and at 67)");
  // One byte too many is refused as well: the size has to be exactly 326, because everything
  // behind the counts is copied by fixed offsets.
  EXPECT_EQ(testing::failure_of([&] { addplugout::plain_insert_run(plain_run() + "x", {}, {}); }),
            "Refuse: the insert's run is not the plain form (326 bytes, u32 15 and a count 0 at 7 "
            "and at 67)");
}

// An aux track of the plan that is fed by an output pair of an instrument. The flag sets it apart
// from a plain aux track, which the element passes over.
AuxEntry fed(const std::string& name, const std::string& instrument, std::uint32_t pair) {
  AuxEntry a;
  a.name = name;
  a.from_plugin_outputs = true;
  a.instrument_track = instrument;
  a.output_pair = pair;
  return a;
}

TEST(addplugout, the_element_commits_every_instrument_or_none) {
  const Bytes in = drums_and_perc();
  mm2ptx::ClipResult result;
  std::vector<std::string> notes;
  std::string error;
  Bytes session = in;
  // No plug-in outputs in the plan: nothing happens.
  AuxEntry plain;
  plain.name = "Verb";
  EXPECT_TRUE(addplugout::plug_outputs(session, notes, error, result, {plain}, {}));
  EXPECT_EQ(session, in);
  EXPECT_TRUE(result.steps.empty());

  // The entries of the two instruments are mixed on purpose. They are grouped by instrument in
  // order of first appearance, and within a group the plan's order stays: Toms, Hats, Toms 2.
  const std::vector<AuxEntry> plan = {fed("Toms", "Drums", 1), fed("Shaker", "Perc", 1),
                                      fed("Hats", "Drums", 2), fed("Toms 2", "Drums", 1)};
  ASSERT_TRUE(addplugout::plug_outputs(session, notes, error, result, plan,
                                       {{"Drums", "iZotope BreakTweaker"}}))
      << error;
  ASSERT_EQ(result.steps.size(), 2u);
  EXPECT_EQ(result.steps[0].script, "mmaux.py");
  EXPECT_EQ(result.steps[0].args[0], "plugout");
  EXPECT_EQ(result.steps[0].args[1],
            compat::tagged_hex("[\"Drums\",\"iZotope BreakTweaker\",[[1,\"Toms\"],[2,\"Hats\"],[1,"
                               "\"Toms 2\"]]]"));
  // Perc is not in the map of plug-in names, so its step records null in the place where Drums has
  // a name.
  EXPECT_EQ(result.steps[1].args[1], compat::tagged_hex("[\"Perc\",null,[[1,\"Shaker\"]]]"));
  EXPECT_EQ(notes, (std::vector<std::string>{
                       "Plug-in outputs: 3 output path(s) of the instrument on 'Drums' feeding aux "
                       "track(s) 'Toms', 'Hats', 'Toms 2'",
                       "Plug-in outputs: 1 output path(s) of the instrument on 'Perc' feeding aux "
                       "track(s) 'Shaker'"}));
  Tree tree;
  ptxtree::load_tree_or_raise(session, tree);
  // Four entries make three paths: Toms and Toms 2 share Drums's pair 1, Hats takes pair 2, and
  // Perc adds one of its own.
  EXPECT_EQ(addplugout::io_setup_paths(tree).outputs.size(), 3u);

  // The second instrument refused: the first one's paths, step and note do not stay.
  const Bytes bare_perc = session_of(kAuxes, {"Drums"});
  Bytes again = bare_perc;
  mm2ptx::ClipResult other;
  std::vector<std::string> none;
  // Drums comes first in the plan and would succeed alone. The refusal of Perc must still leave
  // the session bytes, the steps and the notes as they were before the call.
  EXPECT_FALSE(addplugout::plug_outputs(again, none, error, other, plan, {}));
  EXPECT_EQ(error, "addplugout (Perc): the track holds no insert");
  EXPECT_EQ(again, bare_perc);
  EXPECT_TRUE(other.steps.empty());
  EXPECT_TRUE(none.empty());
}

TEST(addplugout, second_plugout_table) {
  // One row of the table: a plan, the plug-in names, values for two environment variables (null
  // leaves one unset), the instruments already known as unwritten, and those the call should add.
  struct Case {
    std::vector<AuxEntry> plan;
    addplugout::InstrumentMap map;
    const char* any;
    const char* two;
    UnwrittenInstruments learned;
    UnwrittenInstruments found;
  };
  const std::string unwritten = "its instrument is not written (named above)";
  const std::string second = "a second multi-output instrument's outputs (one instrument's are written)";
  const addplugout::InstrumentMap both = {{"Drums", "iZotope BreakTweaker"}, {"Perc", "Synth"}};
  const std::vector<AuxEntry> two_inst = {fed("Toms", "Drums", 1), fed("Shaker", "Perc", 1),
                                          fed("Hats", "Drums", 2)};
  // An empty plug-in name counts as none, and an instrument already learned is not reported again.
  // In the last two rows the instrument that comes first in the plan is kept and the later one
  // reported, so reversing the plan changes the name.
  const std::vector<Case> cases = {
      {{}, {}, nullptr, nullptr, {}, {}},
      {{fed("Toms", "Drums", 1)}, {}, nullptr, nullptr, {}, {{"Drums", unwritten}}},
      {{fed("Toms", "Drums", 1)}, {{"Drums", ""}}, nullptr, nullptr, {}, {{"Drums", unwritten}}},
      {{fed("Toms", "Drums", 1)}, {}, nullptr, nullptr, {{"Drums", "known"}}, {}},
      {two_inst, both, nullptr, nullptr, {}, {}},
      {two_inst, both, "0", nullptr, {}, {{"Perc", unwritten}}},
      {two_inst, both, nullptr, "0", {}, {{"Perc", second}}},
      {{fed("Shaker", "Perc", 1), fed("Toms", "Drums", 1)}, both, nullptr, "0", {}, {{"Drums", second}}},
  };
  for (const Case& c : cases) {
    // Both lists are shared state that outlives a call, so each row sets them afresh. Otherwise
    // findings of one row would leak into the next comparison.
    learned_unwritten_instruments() = c.learned;
    new_unwritten_instruments().clear();
    if (c.any) setenv("FALTRIX_PLUGOUTANY", c.any, 1);
    if (c.two) setenv("FALTRIX_PLUGOUT2", c.two, 1);
    // The return value and the list must agree: true exactly when no new unwritten instrument was
    // found.
    EXPECT_EQ(second_plugout(c.plan, c.map), c.found.empty());
    EXPECT_EQ(new_unwritten_instruments(), c.found);
    // The variables belong to the whole process. They are removed after each row, so a later row
    // with null sees them unset.
    unsetenv("FALTRIX_PLUGOUTANY");
    unsetenv("FALTRIX_PLUGOUT2");
  }
  learned_unwritten_instruments().clear();
  new_unwritten_instruments().clear();
}

}  // namespace
}  // namespace korrin
