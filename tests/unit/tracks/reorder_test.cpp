// The track order step: three tracks of the conversion's kinds put in another order (what
// moves, what keeps its bytes, the index entries), a VCA master moved between audio tracks, the
// identity order, and the orders and sessions refused.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tracks/ptx_addaux.h"
#include "tracks/ptx_addmaster.h"
#include "tracks/ptx_addtracks.h"
#include "tracks/ptx_addvca.h"
#include "tracks/ptx_reorder.h"
#include "driver/ptx_tailsteps.h"
#include "session/ptx_tracklist.h"
#include "support/session_builder.h"
#include "support/track_chain.h"

namespace korrin {
namespace {

using testing::failure_of;
using Lines = std::vector<std::string>;
using Names = std::vector<Bytes>;

// Gtr (audio), Verb (aux), Keys (MIDI), as the conversion makes them.
const Bytes& three() {
  static const Bytes made = [] {
    std::vector<addtracks::NewTrackReport> reports;
    Bytes s = addtracks::add_tracks(testing::shipped_empty(), {{"Gtr", 2}}, reports);
    addaux::AuxTrackReport aux;
    s = addaux::add_aux(s, "Verb", 2, aux);
    addtracks::MidiTrackResult midi;
    return addtracks::add_midi_tracks(s, "Keys", 0, std::nullopt, midi);
  }();
  return made;
}

Bytes reordered(const Bytes& in, const Names& names, Lines* log = nullptr, bool vca = false) {
  Lines own;
  TrackListOptions options;
  options.vca_ok = vca;
  return reorder::reorder(in, names, log != nullptr ? *log : own, options);
}

// Each track's shown number, place number, track map position and the index entries that name
// its blocks, read from a session.
struct Placed {
  std::vector<int> shown;
  std::vector<std::uint32_t> places;
  std::vector<std::uint32_t> mapped;
};
Placed placed(const Bytes& stored) {
  Tree tree;
  Bytes plain;
  ptxtree::load_proven(tree, stored, plain);
  const TrackList list(tree, plain, TrackListOptions{true, true, true});
  Placed p;
  for (const ListedTrack& t : list.tracks) p.shown.push_back(t.shown);
  for (std::size_t k = 0; k < list.strips.size(); ++k)
    p.places.push_back(compat::read_u32_le(reorder::strip_place(*list.strips[k], "s")->data.data()));
  for (const Node* ref : list.track_refs.refs)
    p.mapped.push_back(compat::struct_unpack_u16_le(ref->parts[0]->data, 0));
  return p;
}

TEST(reorder, three_tracks_in_the_project_order) {
  const Bytes& in = three();
  const Bytes copy = in;
  Lines log;
  TrackListOptions options;
  const Bytes out = reorder::reorder(in, {"Keys", "Gtr", "Verb"}, log, options);
  EXPECT_EQ(in, copy);
  EXPECT_TRUE(options.any_order);
  EXPECT_EQ(log, (Lines{"3 tracks reordered: 1 'Keys', 2 'Gtr', 3 'Verb'"}));
  EXPECT_EQ(out.size(), in.size());
  EXPECT_EQ(testing::proof_of(out), "no failure");
  EXPECT_EQ(testing::tracks_of(out), (Lines{"Keys:MIDI", "Gtr:audio", "Verb:aux"}));
  const Placed p = placed(out);
  EXPECT_EQ(p.shown, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(p.places, (std::vector<std::uint32_t>{1, 2, 3}));
  // The 0x2589 stay where they are and name the new positions: Gtr 1, Verb 2, Keys 0.
  EXPECT_EQ(p.mapped, (std::vector<std::uint32_t>{1, 2, 0}));

  // Back in the order they were made: the same bytes as IN but for the index.
  const Bytes back = reordered(out, {"Gtr", "Verb", "Keys"});
  EXPECT_EQ(testing::tracks_of(back), (Lines{"Gtr:audio", "Verb:aux", "Keys:MIDI"}));
  EXPECT_EQ(placed(back).mapped, (std::vector<std::uint32_t>{0, 1, 2}));
  EXPECT_EQ(back, in);
}

// The index entries of the tracks: the name-list records keep their numbers and name the blocks
// now there; the strip entries (Gtr's and Verb's: a MIDI strip has none) are handed out in the
// new order.
TEST(reorder, the_index_entries_follow_the_tracks) {
  const Bytes out = reordered(three(), {"Keys", "Verb", "Gtr"});
  Tree tree;
  Bytes plain;
  ptxtree::load_proven(tree, out, plain);
  const TrackList list(tree, plain, TrackListOptions{true, false, false});
  IndexModel model;
  std::string reason;
  ASSERT_TRUE(index_model(tree, model, reason)) << reason;
  std::vector<std::string> found;
  for (const IndexEntry& e : model) {
    if (e.steps.size() == 2 && e.steps[0].ctype == 0x2519 && e.steps[1].ctype == 0x251a &&
        e.steps[0].text[0] == 1) {
      const Node* named = e.records.at(0).blocks.at(0);
      const std::uint32_t n = compat::read_u32_le(e.steps[0].text.data() + 1);
      found.push_back("251a " + std::to_string(n) + " -> " +
                      std::to_string(std::find(list.second_set.begin(), list.second_set.end(), named) -
                                     list.second_set.begin() + 1));
    }
    if (e.steps.size() >= 3 && e.steps[0].ctype == 0x2624 && e.steps[0].text[0] == 1) {
      const std::uint32_t n = compat::read_u32_le(e.steps[0].text.data() + 1);
      found.push_back("strip " + std::to_string(n) + " " +
                      compat::format("%04lx", e.steps[1].ctype) + " " +
                      (e.steps[2].block == list.strips.at(n - 1) ? "its strip" : "another strip"));
    }
  }
  EXPECT_EQ(found, (Lines{"251a 1 -> 1", "251a 2 -> 2", "251a 3 -> 3", "strip 2 261e its strip",
                          "strip 3 261c its strip"}));
}

TEST(reorder, the_identity_order_writes_nothing) {
  Lines log;
  EXPECT_EQ(reordered(three(), {"Gtr", "Verb", "Keys"}, &log), three());
  EXPECT_EQ(log, (Lines{"the tracks are in that order already; nothing written"}));
  log.clear();
  EXPECT_EQ(reordered(testing::shipped_empty(), {}, &log), testing::shipped_empty());
  EXPECT_EQ(log, (Lines{"the tracks are in that order already; nothing written"}));
}

TEST(reorder, vca_masters_and_masters_move_freely) {
  std::vector<addtracks::NewTrackReport> reports;
  const Bytes two = addtracks::add_tracks(testing::shipped_empty(), {{"Gtr", 2}, {"Vox", 1}}, reports);
  addvca::VcaTrackResult vca;
  const Bytes with_vca = addvca::add_vca(two, "VCA 1", 0, vca);
  Lines log;
  const Bytes out = reordered(with_vca, {"Gtr", "VCA 1", "Vox"}, &log, true);
  EXPECT_EQ(testing::tracks_of(out), (Lines{"Gtr:audio", "VCA 1:VCA", "Vox:audio"}));
  EXPECT_EQ(testing::proof_of(out), "no failure");
  // Without VCA tracks allowed the track list refuses the session.
  EXPECT_EQ(failure_of([&] { reordered(with_vca, {"Gtr", "VCA 1", "Vox"}); }),
            "Refuse: track 3 b'VCA 1' is of kind 0009: not one this tool was taught (audio, aux, "
            "master, MIDI)");

  addmaster::MasterTrackReport master;
  const Bytes with_master = addmaster::add_master(two, "Master 1", 0, master);
  EXPECT_EQ(testing::tracks_of(reordered(with_master, {"Master 1", "Gtr", "Vox"})),
            (Lines{"Master 1:master", "Gtr:audio", "Vox:audio"}));
}

TEST(reorder, orders_refused_leave_in_as_it_was) {
  addtracks::MidiTrackResult midi;
  const Bytes midi_and_inst = addtracks::add_midi_tracks(three(), "Piano", 2, NewTrackMix{}, midi);
  std::vector<addtracks::NewTrackReport> reports;
  const Bytes two_audio =
      addtracks::add_tracks(testing::shipped_empty(), {{"Gtr", 2}, {"Vox", 1}}, reports);
  struct Case {
    const char* what;
    Bytes in;
    Names names;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"a name twice", three(), {"Keys", "Keys", "Gtr"},
       "Refuse: the names given are not IN's 3 tracks, each once"},
      {"a name missing", three(), {"Keys", "Gtr"},
       "Refuse: the names given are not IN's 3 tracks, each once"},
      {"a name IN does not hold", three(), {"Keys", "Gtr", "Bass"},
       "Refuse: the names given are not IN's 3 tracks, each once"},
      {"two audio tracks swapped", two_audio, {"Vox", "Gtr"},
       "Refuse: the audio tracks would change their order among themselves: not taught"},
      {"a MIDI and an instrument track swapped", midi_and_inst, {"Gtr", "Verb", "Piano", "Keys"},
       "Refuse: the MIDI and instrument tracks would change their order among themselves: not "
       "taught"},
      {"a strip that does not hold its number",
       testing::edited(three(),
                       [](Tree& tree) {
                         Node* strip = tree.find_top_level(0x2624)->parts[2];
                         reorder::strip_place(*strip, "s")->data[0] = 7;
                       }),
       {"Keys", "Gtr", "Verb"}, "Refuse: strip 2 does not hold its number"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Bytes copy = c.in;
    Lines log;
    EXPECT_EQ(failure_of([&] { reordered(c.in, c.names, &log); }), c.message);
    EXPECT_EQ(c.in, copy);
    EXPECT_TRUE(log.empty());
  }
}

// The tail step's slots of this program: the VCA and order steps, their failures behind the
// step's name.
TEST(reorder, the_tail_steps_slots) {
  const TailServices s = tail_services();
  ASSERT_TRUE(s.reorder && s.add_vca);
  EXPECT_EQ(testing::tracks_of(s.reorder(three(), {"Keys", "Gtr", "Verb"}, false)),
            (Lines{"Keys:MIDI", "Gtr:audio", "Verb:aux"}));
  EXPECT_EQ(failure_of([&] { s.reorder(three(), {"Keys"}, false); }),
            "Refuse: reorder: the names given are not IN's 3 tracks, each once");
  EXPECT_EQ(testing::tracks_of(s.add_vca(three(), "VCA 1", -35)),
            (Lines{"Gtr:audio", "Verb:aux", "Keys:MIDI", "VCA 1:VCA"}));
  EXPECT_EQ(failure_of([&] { s.add_vca(testing::shipped_empty(), "VCA 1", 0); }),
            "Refuse: addvca: IN has no track: a VCA master is never a session's first track");
  EXPECT_EQ(failure_of([&] { s.add_vca("x", "VCA 1", 0); }),
            "Crash: addvca: ptxtree.PtxError: shorter than the 20-byte header (1 bytes)");
}

}  // namespace
}  // namespace korrin
