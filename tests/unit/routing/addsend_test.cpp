// The send editor and the routing chain on a session the converter wrote: an aux track, a send
// into its bus with the aux input, a stereo bus, the aux fader and a track without main
// output, each OUT proven and read back; the editor's edges and refusals.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "driver/ptx_conversion.h"
#include "tracks/ptx_panner.h"
#include "routing/ptx_addbus.h"
#include "routing/ptx_addsend.h"
#include "routing/ptx_auxmix.h"
#include "routing/ptx_clearout.h"
#include "runtime/ptx_compat.h"
#include "session/ptx_ptxtree.h"
#include "session/ptx_sessread.h"
#include "session/ptx_templates.h"
#include "support/cli_run.h"
#include "support/failure.h"
#include "support/loaded_session.h"
#include "support/made_project.h"
#include "support/media_tools.h"
#include "support/support.h"
#include "support/track_chain.h"
#include "tracks/ptx_addaux.h"
#include "tracks/ptx_addtracks.h"

namespace korrin {
namespace {

namespace fs = std::filesystem;


// The session faltrix writes for a project of a mono "Gtr" and a stereo "Keys", each playing a
// WAV that sox makes here.
Bytes converted_session(const testing::TempDir& tmp) {
  // The project and the output folder both lie under the test's temporary directory. The session
  // comes back as bytes, so all later steps work in memory.
  return testing::converted_gtr_keys(tmp.path(), tmp.path() / "out");
}

// A failure is turned into text and compared, so a session that does not prove is reported with
// its reason and the test goes on to its other checks.
void expect_proven(const Bytes& out) {
  Tree tree;
  Bytes plain;
  EXPECT_EQ(testing::failure_of([&] { ptxtree::load_proven(tree, out, plain); }), "no failure");
}

using testing::Loaded;

// The reader is unsigned, so levels and pans, which can be negative, need the cast: 0xFFFFFA60
// comes back as -1440.
std::int32_t i32_at(const Bytes& run, std::size_t at) {
  return static_cast<std::int32_t>(compat::struct_unpack_u32_le(run, at));
}

// add_send in the frame its callers give it: IN proven, OUT written.
Bytes with_send(const Bytes& in, const std::string& track, const std::string& path,
                const std::optional<std::string>& aux, const addsend::SendRequest& request,
                addsend::AddSendResult& result) {
  // The edit is made on a tree and turned into bytes only by the save at the end. If add_send
  // refuses, the failure passes through before anything is saved, and the input bytes stay as they
  // were.
  Tree tree;
  ptxtree::load_proven_session_for(in, tree, "send");
  addsend::add_send(tree, track, path, aux, request, result);
  return ptxtree::save_or_refuse(tree, "send");
}

// Each step takes the output of the one before: the converted session, then the aux track, the
// send, the bus, the aux mix and the cleared output. A step that spoils something an earlier one
// wrote is thus caught further down.
TEST(addsend, the_routing_chain_on_a_converted_session) {
  const testing::TempDir tmp;
  const Bytes written = converted_session(tmp);
  // An empty result would make every later step fail for a reason of its own, so the test stops
  // here.
  ASSERT_FALSE(written.empty());

  addaux::AuxTrackReport aux_report;
  const Bytes with_aux = addaux::add_aux(written, "Verb", 2, aux_report);
  expect_proven(with_aux);

  // The send: Gtr into "Bus 9-10" at +7.5 dB, setting Verb's input.
  addsend::SendRequest send;
  send.level_given = true;
  // Levels are in tenths of a dB, so 75 is the +7.5 dB of the note.
  send.level = 75;
  addsend::AddSendResult result;
  const Bytes sent = with_send(with_aux, "Gtr", "Bus 9-10", "Verb", send, result);
  expect_proven(sent);
  EXPECT_EQ(result.slot, 1);
  // Path numbers are places in the I/O setup. A stereo bus takes three, itself and two sub-paths,
  // and the first bus stands at 6, so the fifth, "Bus 9-10", is at 6 + 4 * 3 = 18.
  EXPECT_EQ(result.path_number, 18u);
  EXPECT_TRUE(result.aux_input_set);
  ASSERT_EQ(result.notes.size(), 2u);
  EXPECT_EQ(result.notes[0],
            "send slot 1 of 'Gtr': the empty 0x260d (371 bytes) replaced by an assigned one naming "
            "path 18 'Bus 9-10', id " + compat::hex(result.path_id) + ", at +7.5 dB, post-fader");
  // The 8 bytes are the length of "Bus 9-10". The id and the marker byte replace bytes the empty
  // field already had, so only the name makes the run longer.
  EXPECT_EQ(result.notes[1],
            "input of the aux 'Verb': none -> 'Bus 9-10' (the name, the path id, and the byte "
            "after it 0 -> 2), 8 bytes longer");
  {
    Loaded back(sent);
    std::vector<addsend::SendSlotReading> slots;
    bool aux_read = false;
    addsend::AuxInputReading input;
    addsend::read_send_slots(back.tree, static_cast<std::uint64_t>(result.track_index), true,
                             result.aux_index, slots, aux_read, input);
    // The reader lists assigned slots only; the nine empty ones do not appear.
    ASSERT_EQ(slots.size(), 1u);
    EXPECT_EQ(slots[0].slot, 1u);
    EXPECT_EQ(slots[0].path_number, 18u);
    EXPECT_EQ(slots[0].path_id, result.path_id);
    EXPECT_EQ(slots[0].path_name, "Bus 9-10");
    EXPECT_EQ(slots[0].level, 75);
    EXPECT_TRUE(aux_read);
    EXPECT_EQ(input.name, "Bus 9-10");
    EXPECT_EQ(input.path_id, result.path_id);
    EXPECT_EQ(input.marker, 2);
    // The level's places in the slot: 60 at +1, 15 at +74, 75 at +87 and in the lane.
    const Node* head = ptxtree::first_child_with_id(back.strip("Gtr"), 0x261b);
    // Index 0 among the 0x260d blocks is the main output, so send slot k is found at index k.
    const Node* slot = ptxtree::children_with_id(*head, 0x260d).at(1);
    const Bytes& record = ptxtree::first_child_with_id(*slot, 0x1029)->parts.at(0)->data;
    EXPECT_EQ(i32_at(record, 1), 60);
    // The level is split at 60: the first field takes at most 60 and the one at 74 takes the rest,
    // 75 - 60 = 15. The field at 87 holds the whole 75.
    EXPECT_EQ(i32_at(record, 74), 15);
    EXPECT_EQ(i32_at(record, 87), 75);
    EXPECT_EQ(compat::struct_unpack_u16_le(
                  ptxtree::first_child_with_id(*slot, 0x260a)->parts.at(0)->data, 26),
              75u);
    // The aux input run grew by the name's length.
    Loaded before(with_aux);
    // The aux input has no block of its own here; it lies in the part right behind the last 0x260d
    // of the 0x261b. The lambda finds it by position, so it works before and after the edit.
    const auto input_run = [](Node& strip) {
      const Node* h = ptxtree::first_child_with_id(strip, 0x261b);
      const Node* last = ptxtree::children_with_id(*h, 0x260d).back();
      return h->parts.at(ptxtree::index_of_part(*h, last) + 1)->data.size();
    };
    EXPECT_EQ(input_run(back.strip("Verb")), input_run(before.strip("Verb")) + 8);
  }

  // The stereo bus "Bus 27-28": places 45 to 47 after the 13 buses, channels 27 and 28.
  addbus::BusInfo info;
  const Bytes bused = addbus::add_bus(sent, "Bus 27-28", "2", info);
  expect_proven(bused);
  // The 13 existing buses take 39 places from 6 on, so the next free one is 45.
  EXPECT_EQ(info.place, 45u);
  ASSERT_EQ(info.log.size(), 2u);
  EXPECT_EQ(info.log[0],
            "0x2603 bus table: 39 -> 42 records (the bus and its 2 sub-paths, feeding no output)");
  EXPECT_EQ(info.log[1],
            "0x1022: 45 -> 48 paths in each list: the stereo bus 'Bus 27-28' (bus channels 27 to "
            "28) and its 2 sub-paths, at places 45 to 47, after the last bus; 0 later path(s) "
            "moved up by 3");
  {
    Loaded back(bused);
    const std::vector<addbus::PathEntry> paths = addbus::read_paths(back.tree);
    ASSERT_EQ(paths.size(), 48u);
    const char* names[] = {"Bus 27-28", "Bus 27", "Bus 28"};
    const std::vector<std::int32_t> channels[] = {{27, 28}, {27}, {28}};
    for (std::size_t j = 0; j < 3; ++j) {
      EXPECT_EQ(paths[45 + j].name, names[j]);
      EXPECT_EQ(paths[45 + j].channels, channels[j]);
      EXPECT_EQ(paths[45 + j].has_parent, j > 0);
      // The value 0xffff stands for no parent and belongs to the bus itself. The two sub-paths
      // name the bus by its place, 45.
      EXPECT_EQ(paths[45 + j].parent, j > 0 ? 45 : 0xffff);
      EXPECT_TRUE(paths[45 + j].full_read);
    }
    std::vector<addsend::SendSlotReading> slots;
    bool aux_read = false;
    addsend::AuxInputReading input;
    // This time no aux track is asked for; false makes the index after it meaningless. The point
    // is that the send still names path 18 after the new bus was added behind it.
    addsend::read_send_slots(back.tree, static_cast<std::uint64_t>(result.track_index), false, 0,
                             slots, aux_read, input);
    ASSERT_EQ(slots.size(), 1u);
    EXPECT_EQ(slots[0].path_number, 18u);
  }

  // The aux fader off, its knobs hard left and right.
  auxmix::AuxMix mix;
  mix.name = "Verb";
  // -1440 is the level the editors treat as off; the send notes call it -inf.
  mix.fader = -1440;
  mix.left_knob = -100;
  mix.right_knob = 100;
  // The knob values count only with this flag; the two numbers alone do not say that knobs were
  // asked for.
  mix.knobs_set = true;
  const Bytes mixed = auxmix::set_aux_mix(bused, mix);
  expect_proven(mixed);
  {
    Loaded back(mixed);
    // The lanes are asked for by mask and then read by index: 0 is the volume, 1 the left knob and
    // 2 the right knob.
    const PannerRuns panner =
        read_panner(back.strip("Verb"), "aux", kVolumeLane | kPanLane | kRightPanLane);
    EXPECT_EQ(fader_places(panner, 0, "aux", false), -1440);
    EXPECT_EQ(fader_places(panner, 1, "aux", false), -100);
    EXPECT_EQ(fader_places(panner, 2, "aux", false), 100);
    // The aux fader uses the same three fields as a send level. -1440 is 0xFFFFFA60 as a u32 and
    // stands at 1 and 87, while the field at 74 stays 0 because nothing lies above 60.
    EXPECT_EQ(compat::struct_unpack_u32_le(panner.value_run->data, 1), 0xFFFFFA60u);
    EXPECT_EQ(compat::struct_unpack_u32_le(panner.value_run->data, 87), 0xFFFFFA60u);
    EXPECT_EQ(compat::struct_unpack_u32_le(panner.value_run->data, 74), 0u);
  }

  // Keys without main output.
  std::vector<std::string> notes{"dropped"};
  const Bytes cleared = clearout::clear_out(mixed, {"Keys"}, notes);
  expect_proven(cleared);
  EXPECT_EQ(notes, std::vector<std::string>{
                       "track 'Keys': no main output (its 0x260e gone from the main output's "
                       "0x260d; the first 0x260e and the first 0x485e gone from 0x4856)"});
  {
    Loaded back(cleared);
    const Node* head = ptxtree::first_child_with_id(back.strip("Keys"), 0x261b);
    const Node* main = ptxtree::children_with_id(*head, 0x260d).at(0);
    EXPECT_TRUE(ptxtree::children_with_id(*main, 0x260e).empty());
    const Node* side = ptxtree::first_child_with_id(*head, 0x4856);
    // The 0x4856 block itself stays. Once its two blocks are gone it holds a single raw part of 54
    // bytes, so an emptied or removed 0x4856 would fail here.
    ASSERT_EQ(side->parts.size(), 1u);
    EXPECT_FALSE(side->parts[0]->is_block());
    EXPECT_EQ(side->parts[0]->data.size(), 54u);
    // Gtr keeps its output and its send.
    const Node* gtr = ptxtree::first_child_with_id(back.strip("Gtr"), 0x261b);
    // The edit must touch only the named track, so the other one still has the single 0x260e in
    // its main output.
    EXPECT_EQ(ptxtree::children_with_id(*ptxtree::children_with_id(*gtr, 0x260d).at(0), 0x260e).size(),
              1u);
  }
}

// A session of the shipped template with a mono "Gtr", a stereo "Keys" and a stereo aux "Verb".
Bytes three_tracks() {
  // A lighter base than the converted session: it needs no media tools and no conversion. The aux
  // track is added last, so Gtr is track 0.
  std::vector<addtracks::NewTrackReport> reports;
  const Bytes tracks = addtracks::add_tracks(testing::shipped_empty(), {{"Gtr", 1}, {"Keys", 2}}, reports);
  addaux::AuxTrackReport report;
  return addaux::add_aux(tracks, "Verb", 2, report);
}

// The result refers into the loaded tree, so the Loaded object has to outlive it. Slot 0 is the
// main output, and sends start at 1.
const Node& slot_of(Loaded& loaded, const std::string& track, std::size_t slot) {
  const Node* head = ptxtree::first_child_with_id(loaded.strip(track), 0x261b);
  return *ptxtree::children_with_id(*head, 0x260d).at(slot);
}

const Bytes& record_of(const Node& slot) {
  return ptxtree::first_child_with_id(slot, 0x1029)->parts.at(0)->data;
}

// The value is the u16 at 26 of the lane's first part. It comes back unsigned, so -1440 reads as
// 64096, and callers expecting a sign cast it to 16 bits.
std::uint32_t lane_value(const Node& lane) {
  return compat::struct_unpack_u16_le(lane.parts.at(0)->data, 26);
}

TEST(addsend, levels_mutes_pans_and_knobs_in_their_places) {
  const Bytes in = three_tracks();
  struct Case {
    const char* what;
    std::string track;
    addsend::SendRequest request;
    std::string note_end;
  };
  addsend::SendRequest off;
  off.level_given = true;
  off.level = -1440;
  addsend::SendRequest muted_pre;
  // No level is given here, so this case also covers the default of 0 dB together with the two
  // flags.
  muted_pre.pre_fader = true;
  muted_pre.muted = true;
  addsend::SendRequest panned;
  panned.pan = -30;
  addsend::SendRequest zero;
  // The level is flagged as given but left at its default. It must end up the same as a send
  // without a level.
  zero.level_given = true;
  addsend::SendRequest mono_stereo;
  // A mono track can be sent in stereo: the request itself turns on the two-knob form, which a
  // stereo track such as Keys gets without asking.
  mono_stereo.stereo = true;
  mono_stereo.left_knob = -40;
  mono_stereo.right_knob = 60;
  const std::vector<Case> cases = {
      {"off", "Gtr", off, "at -inf, post-fader"},
      {"muted pre-fader", "Gtr", muted_pre, "at +0.0 dB, PRE-fader, MUTED"},
      {"panned", "Gtr", panned, "at +0.0 dB, post-fader, pan -30"},
      {"level 0 given", "Gtr", zero, "at +0.0 dB, post-fader"},
      {"a stereo track", "Keys", addsend::SendRequest{}, "at +0.0 dB, post-fader"},
      {"a mono track sent in stereo", "Gtr", mono_stereo, "at +0.0 dB, post-fader"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    addsend::AddSendResult result;
    // No aux track is named, so no input is set and the editor writes one note instead of two.
    const Bytes out = with_send(in, c.track, "Bus 1-2", std::nullopt, c.request, result);
    expect_proven(out);
    ASSERT_EQ(result.notes.size(), 1u);
    EXPECT_TRUE(result.notes[0].ends_with(", " + c.note_end)) << result.notes[0];
    EXPECT_FALSE(result.aux_input_set);
    Loaded back(out);
    const Node& slot = slot_of(back, c.track, 1);
    const Bytes& r = record_of(slot);
    const std::vector<Node*> lanes = ptxtree::children_with_id(slot, 0x260a);
    const std::vector<Node*> pans = ptxtree::children_with_id(slot, 0x260c);
    const std::int32_t level = c.request.level_given ? c.request.level : 0;
    EXPECT_EQ(i32_at(r, 87), level);
    // The same split at 60 as for +7.5 dB, checked at its lower side: -1440 gives -1440 here and 0
    // at 74, and a level of 0 gives 0 in both.
    EXPECT_EQ(i32_at(r, 1), std::min(level, 60));
    EXPECT_EQ(i32_at(r, 74), std::max(level, 60) - 60);
    // The first byte is set for post-fader, so it runs opposite to the request's flag.
    EXPECT_EQ(compat::byte_at(r, 0), c.request.pre_fader ? 0 : 1);
    EXPECT_EQ(compat::byte_at(r, 5), c.request.muted ? 1 : 0);
    // The record holds its values twice, the second copy 86 bytes after the first: the level at 1
    // and 87, the mute at 5 and 91, the knobs from 13 and from 99.
    EXPECT_EQ(compat::byte_at(r, 91), c.request.muted ? 1 : 0);
    EXPECT_EQ(lane_value(*lanes.at(1)), c.request.muted ? 1u : 0u);
    const bool stereo = c.track == "Keys" || c.request.stereo;
    // A send with one knob takes its position from pan, and one with two knobs from left_knob; the
    // other field of the request is not looked at.
    const std::int32_t left = stereo ? c.request.left_knob : c.request.pan;
    EXPECT_EQ(i32_at(r, 13), left);
    EXPECT_EQ(i32_at(r, 99), left);
    // In the stereo form the field at 17 is fixed at -100 and the one at 45 at 100, whatever the
    // knobs say. With knobs -40 and 60 the four fields read -40, -100, 60, 100; in the one-knob
    // form the last three are 0.
    EXPECT_EQ(i32_at(r, 17), stereo ? -100 : 0);
    EXPECT_EQ(i32_at(r, 103), stereo ? -100 : 0);
    EXPECT_EQ(i32_at(r, 41), stereo ? c.request.right_knob : 0);
    EXPECT_EQ(i32_at(r, 127), stereo ? c.request.right_knob : 0);
    EXPECT_EQ(i32_at(r, 45), stereo ? 100 : 0);
    EXPECT_EQ(i32_at(r, 131), stereo ? 100 : 0);
    const auto pan_lane = [&](std::size_t b, std::size_t k) {
      // A 0x260c mixes raw parts with its lane blocks, so the raw ones are left out before
      // counting. Block 0 mirrors the record's fields at 13 and 17, and block 1 those at 41 and
      // 45.
      std::vector<Node*> blocks;
      for (Node* part : pans.at(b)->parts)
        if (part->is_block()) blocks.push_back(part);
      return static_cast<std::int16_t>(lane_value(*blocks.at(k)));
    };
    EXPECT_EQ(pan_lane(0, 0), left);
    EXPECT_EQ(pan_lane(0, 1), stereo ? -100 : 0);
    EXPECT_EQ(pan_lane(1, 0), stereo ? c.request.right_knob : 0);
    EXPECT_EQ(pan_lane(1, 1), stereo ? 100 : 0);
    EXPECT_EQ(static_cast<std::int16_t>(lane_value(*lanes.at(0))), level);
  }
}

TEST(addsend, the_first_empty_slot_and_the_refusals) {
  const Bytes in = three_tracks();
  const addsend::SendRequest plain;
  // Ten sends fill the ten slots in order; an eleventh finds none.
  Bytes full = in;
  for (int k = 0; k < 10; ++k) {
    addsend::AddSendResult result;
    // A different bus is used every time, from "Bus 1-2" to "Bus 19-20", since a second send to
    // the same path would be refused for that reason and not for want of a slot.
    full = with_send(full, "Gtr", compat::format("Bus %ld-%ld", 2 * k + 1, 2 * k + 2),
                     std::nullopt, plain, result);
    EXPECT_EQ(result.slot, k + 1);
  }
  addsend::AddSendResult result;
  EXPECT_EQ(testing::failure_of([&] {
              with_send(full, "Gtr", "Bus 21-22", std::nullopt, plain, result);
            }),
            "Refuse: 'Gtr' has no empty send slot of the form taught");
  // Slot 4 alone empty takes the send.
  const Bytes empty_slot = ptxtree::template_bytes(templates::send_slots[1], "empty slot");
  // The fourth slot is swapped for an empty one taken from the templates while the others stay
  // assigned. This shows the search goes by the state of the slot and not by a count of sends.
  const Bytes slot4 = testing::edited(full, [&](Tree& tree) {
    std::vector<NameListEntry> entries;
    std::vector<Node*> strips;
    sessread::track_table(tree, entries, strips);
    Node* head = ptxtree::first_child_with_id(*strips.at(0), 0x261b);
    Node* old = ptxtree::children_with_id(*head, 0x260d).at(4);
    // The block is replaced at its own position in the parts. Removing it and adding one at the
    // end would change the numbers of the slots after it.
    head->parts.mut()[ptxtree::index_of_part(*head, old)] = tree.block_from_bytes(empty_slot, 0x260d);
  });
  addsend::AddSendResult in_four;
  with_send(slot4, "Gtr", "Bus 25-26", std::nullopt, plain, in_four);
  EXPECT_EQ(in_four.slot, 4);
  EXPECT_TRUE(in_four.notes.at(0).starts_with("send slot 4 of 'Gtr': ")) << in_four.notes.at(0);

  addsend::AddSendResult first;
  // This session serves two rows below: Gtr already sends to the bus, and Verb already has its
  // input.
  const Bytes once = with_send(in, "Gtr", "Bus 9-10", "Verb", plain, first);
  addsend::SendRequest knobbed;
  knobbed.pan = 10;
  addsend::SendRequest wide_knobs;
  wide_knobs.stereo = true;
  // One step beyond the lower end of -100, on a request that asks for the stereo form, so that the
  // range of the knobs is what refuses it.
  wide_knobs.left_knob = -101;
  struct Case {
    Bytes in;
    std::string track;
    std::string path;
    std::optional<std::string> aux;
    addsend::SendRequest request;
    std::string failure;
  };
  const std::vector<Case> cases = {
      {once, "Gtr", "Bus 9-10", std::nullopt, plain,
       "Refuse: 'Gtr' already sends to 'Bus 9-10' (slot 1)"},
      {once, "Keys", "Bus 9-10", "Verb", plain,
       "has an input already"},
      {in, "Gtr", "Out 1-2", std::nullopt, plain, "Refuse: 'Out 1-2' is the main output of 'Gtr' itself"},
      {in, "Gtr", "Bus 1", std::nullopt, plain,
       "Refuse: path 'Bus 1' is 1 channel(s) wide: only a send to a two-channel bus was taught"},
      {in, "Gtr", "Bus 99-100", std::nullopt, plain, "Refuse: IN's I/O setup declares no path named 'Bus 99-100'"},
      {in, "Nobody", "Bus 1-2", std::nullopt, plain, "Refuse: 0 tracks are named 'Nobody'"},
      {in, "Keys", "Bus 1-2", std::nullopt, knobbed,
       "Refuse: a send from a stereo track has two pan knobs, written hard left and right: no "
       "pan can be given"},
      {in, "Gtr", "Bus 1-2", std::nullopt, wide_knobs, "Refuse: the knobs of a stereo send: -100 to 100"},
      {in, "Gtr", "Bus 1-2", "Keys", plain, "Refuse: 'Keys' is not an aux track (kind 0, strip 0x261c)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.failure);
    addsend::AddSendResult r;
    const std::string got = testing::failure_of([&] { with_send(c.in, c.track, c.path, c.aux, c.request, r); });
    // That message quotes bytes of the input field, so only its beginning is compared. The text in
    // the table row serves as a key for this case and is not the full message.
    if (c.failure.find("has an input already") != std::string::npos) {
      EXPECT_TRUE(got.starts_with("Refuse: 'Verb' has an input already, or its input field is not "
                                  "the empty form taught (08000000"))
          << got;
    } else {
      EXPECT_EQ(got, c.failure);
    }
  }
}

// Pro Tools numbers bus paths in bus-table order from the first bus's place; the editors write
// I/O places, so a session whose table lists its buses in another order is refused by both.
TEST(addsend, a_bus_table_in_another_order_than_the_io_setup) {
  const Bytes in = three_tracks();
  // The first and fourth records of the bus table change places while the I/O setup stays. "Bus
  // 3-4" then has table index 0, which gives 6 + 0 = 6, but it stands at 9.
  const Bytes swapped = testing::edited(in, [](Tree& tree) {
    for (Node* part : tree.parts)
      if (part->is_block() && part->ctype == 0x2603) std::swap(part->parts.mut()[1], part->parts.mut()[4]);
  });
  const std::string message =
      "Refuse: the bus path b'Bus 3-4' stands at place 9, not at the first bus's place plus its "
      "bus-table index (6): the path numbers of IN are not taught";
  addsend::AddSendResult result;
  // The send goes to "Bus 9-10", whose own record did not move. It is refused all the same, so the
  // check covers the table as a whole and not just the path asked for.
  EXPECT_EQ(testing::failure_of([&] {
              with_send(swapped, "Gtr", "Bus 9-10", std::nullopt, addsend::SendRequest{}, result);
            }),
            message);
  addbus::BusInfo info;
  EXPECT_EQ(testing::failure_of([&] { addbus::add_bus(swapped, "Bus 27-28", "2", info); }), message);
  // After add_bus the two orders agree: a send into the new bus names its place.
  const Bytes bused = addbus::add_bus(in, "Bus 27-28", "2", info);
  // This starts from the session with its table in order. The new bus is last in both orders, at
  // place 45, so its number can be used at once.
  with_send(bused, "Gtr", "Bus 27-28", std::nullopt, addsend::SendRequest{}, result);
  EXPECT_EQ(result.path_number, 45u);
}

// Real sessions hold strips of other forms: each editor refuses them with its own text and
// leaves the input as it was.
TEST(addsend, real_sessions_are_refused_by_every_editor) {
  // One session file, a track and a path in it, and the text expected from each of the four
  // editors, in the order bus, send, clear and mix.
  struct Case {
    const char* file;
    const char* track;
    const char* path;
    std::string bus;
    std::string send;
    std::string clear;
    std::string mix;
  };
  // The bus editor stops at the I/O setup before it looks at any track, so all three files give it
  // the same text.
  const std::string setup =
      "Refuse: 0x1022 is not a count, the paths, a count, the paths again and four zero bytes";
  const std::vector<Case> cases = {
      {"ptx/RegionTest.ptx", "Audio 2", "Bus 1-2", setup,
       "Refuse: the strip of 'Audio 2' holds 1 0x260d, not the main output and ten send slots",
       "Refuse: track 'Audio 2': 0 0x4856", "Refuse: 'Audio 2' is not an aux strip"},
      {"ptx/TestPTX.ptx", "monoTone", "Bus 1-2", setup,
       "Refuse: IN's I/O setup declares no path named 'Bus 1-2'",
       "Refuse: track 'monoTone': 0 0x4856", "Refuse: 'monoTone' is not an aux strip"},
      {"ptx/modern/FoolMe/Fool Me - Public Domain Release.ptx", "Click 1", "Bus 1-2", setup,
       "Refuse: the strip of 'Click 1' holds 1 0x260d, not the main output and ten send slots",
       "Refuse: track 'Click 1': 0 0x4856",
       "Refuse: aux 'Click 1': the first 0x260d holds 1029 260e 260a 260a 260c 260c, not what an "
       "audio strip's does"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const Bytes in = testing::read_file(testing::fixture(c.file));
    const Bytes copy = in;
    addbus::BusInfo info;
    EXPECT_EQ(testing::failure_of([&] { addbus::add_bus(in, "Bus 41-42", "2", info); }), c.bus);
    addsend::AddSendResult result;
    EXPECT_EQ(testing::failure_of([&] {
                // The tree is loaded here without going through with_send, so the text compared
                // comes from add_send and not from the proof of the input that with_send makes
                // first.
                Tree tree;
                Bytes plain;
                ptxtree::load_or_raise(tree, in, plain);
                addsend::add_send(tree, c.track, c.path, std::nullopt, addsend::SendRequest{}, result);
              }),
              c.send);
    std::vector<std::string> notes;
    EXPECT_EQ(testing::failure_of([&] { clearout::clear_out(in, {c.track}, notes); }), c.clear);
    auxmix::AuxMix mix;
    mix.name = c.track;
    // A fader value is enough for a request; the knobs are left out because the strip is refused
    // before they could matter.
    mix.fader = 10;
    EXPECT_EQ(testing::failure_of([&] { auxmix::set_aux_mix(in, mix); }), c.mix);
    // Compared after all four editors have run, so a change made by one of them before it refused
    // would show here.
    EXPECT_EQ(in, copy);
  }
}

}  // namespace
}  // namespace korrin
