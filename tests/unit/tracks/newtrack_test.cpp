// The pieces of the new-track frame that every kind shares: the index paths and the entries a
// new track brings, the output paths a strip names, and the lists both session readers give
// the frame. The stages themselves run in the audio step's tests (addtracks_test).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tracks/ptx_addtracks.h"
#include "runtime/ptx_compat.h"
#include "tracks/ptx_newtrack.h"
#include "session/ptx_ptxtree.h"
#include "session/ptx_sessionview.h"
#include "tracks/ptx_stripforms.h"
#include "tracks/ptx_trackbuild.h"
#include "session/ptx_tracklist.h"
#include "support/session_builder.h"
#include "support/support.h"

namespace korrin {
namespace {

using testing::block;
using testing::failure_of;
using testing::pt;

// An entry as text: each step's content id, the content id of the block it names and its
// text; then each record's kind, blocks and trailer.
std::string shape(const IndexEntry& e) {
  std::string out;
  for (const IndexStep& s : e.steps)
    out += compat::format("(%04lx %s %s) ", s.ctype,
                          s.block == nullptr ? "-" : compat::format("%04lx", s.block->ctype),
                          compat::hex(s.text));
  for (const IndexRecord& r : e.records) {
    out += compat::format("%lu[", r.kind);
    for (const Node* b : r.blocks) out += compat::format("%04lx", b->ctype);
    out += "] " + compat::hex(r.trailer);
  }
  return out;
}

TEST(newtrack, step_texts_and_expected_paths) {
  EXPECT_EQ(compat::hex(newtrack::track_text(0)), "0100000000");
  EXPECT_EQ(compat::hex(newtrack::track_text(258)), "0102010000");
  EXPECT_EQ(newtrack::zero_text(), Bytes(5, '\0'));
  EXPECT_EQ(newtrack::index_expectation(0x2519, "a", -1, "b"), (IndexExpectation{{0x2519, "a"}}));
  EXPECT_EQ(newtrack::index_expectation(0x2519, "a", 0x251a, "b"),
            (IndexExpectation{{0x2519, "a"}, {0x251a, "b"}}));
  EXPECT_EQ(newtrack::index_expectation(0x2519, "a", 0, "b"),
            (IndexExpectation{{0x2519, "a"}, {0, "b"}}));
}

TEST(newtrack, the_entries_a_new_track_brings) {
  Tree tree;
  Node* name_list = tree.new_block(1, 0x2519, {});
  Node* second = tree.new_block(1, 0x251a, {});
  Node* strips = tree.new_block(1, 0x2624, {});
  Node* inserts = tree.new_block(1, 0x2627, {});
  Node* head = tree.new_block(1, 0x261b, {inserts});
  Node* audio = tree.new_block(1, 0x261c, {head});
  Node* aux = tree.new_block(1, 0x261e, {head});
  Node* master = tree.new_block(1, 0x261d, {head});
  Node* holder = tree.new_block(1, 0x2621, {inserts});

  EXPECT_EQ(shape(newtrack::new_track_index_entry(3, name_list, second)),
            "(2519 - 0103000000) (251a 2519 0000000000) 1[251a] 000000000000");
  AudioStripParts audio_parts;
  audio_parts.head = head;
  audio_parts.inserts = inserts;
  const std::string audio_entry =
      "(2624 - 0104000000) (261c 2624 0000000000) (261b 261c 0000000000) (2627 261b 0000000000) "
      "1[2627] 000000000000";
  EXPECT_EQ(shape(newtrack::new_audio_strip_entry(4, strips, audio, audio_parts)), audio_entry);
  EXPECT_EQ(shape(newtrack::new_wide_strip_entry(4, strips, audio, head, inserts)), audio_entry);
  AuxStripParts aux_parts;
  aux_parts.head = head;
  aux_parts.inserts = inserts;
  EXPECT_EQ(shape(newtrack::new_aux_strip_entry(5, strips, aux, aux_parts)),
            "(2624 - 0105000000) (261e 2624 0000000000) (261b 261e 0000000000) (2627 261b "
            "0000000000) 1[2627] 000000000000");
  MasterStripParts master_parts;
  master_parts.head = head;
  master_parts.inserts = inserts;
  EXPECT_EQ(shape(newtrack::new_master_strip_entry(6, strips, master, master_parts)),
            "(2624 - 0106000000) (261d 2624 0000000000) (261b 261d 0000000000) (2627 261b "
            "0000000000) 1[2627] 000000000000");
  EXPECT_EQ(shape(newtrack::new_instrument_strip_entry(7, strips, holder, inserts)),
            "(2624 - 0107000000) (2621 2624 0000000000) (2627 2621 0000000000) 1[2627] "
            "000000000000");
}

// A 0x260e's first run: 8 bytes, the path id (naming a path when it begins 2a 00 00 00), 16
// bytes, the name at 36.
Bytes namer_run(const Bytes& id, const Bytes& name) {
  return Bytes(8, '\1') + id + Bytes(16, '\0') + pt(name) + Bytes(10, '\0');
}

TEST(newtrack, the_output_paths_a_strip_names) {
  const Bytes out12 = testing::path_id(7);
  const Bytes no_path = Bytes("\0\0\0\0", 4) + Bytes(8, '\3');
  Tree tree;
  const Bytes strip_bytes = block(
      0x261c, {block(0x261b, {block(0x260d, {block(0x260e, {namer_run(out12, "Out 1-2")})}),
                              block(0x260d, {block(0x260e, {namer_run(no_path, "Nothing")})}),
                              block(0x260e, {block(0x7, {}), namer_run(out12, "Block first")}),
                              block(0x260e, {Bytes(10, '\0')})}),
               block(0x260e, {namer_run(out12, "Top")})});
  Node* strip = tree.block_from_bytes(strip_bytes, 0x261c);
  const std::vector<std::pair<Bytes, Bytes>> paths = newtrack::strip_output_paths(*strip);
  ASSERT_EQ(paths.size(), 2u);
  EXPECT_EQ(paths[0], std::make_pair(Bytes("Out 1-2"), out12));
  EXPECT_EQ(paths[1], std::make_pair(Bytes("Top"), out12));

  // A name that runs past its run is refused as the string reader refuses it.
  Node* cut = tree.block_from_bytes(
      block(0x261c, {block(0x260e, {namer_run(out12, "Out 1-2").substr(0, 42)})}), 0x261c);
  EXPECT_EQ(failure_of([&] { newtrack::strip_output_paths(*cut); }),
            "Refuse: a string runs past its run");
}

// Both readers hand the frame the same blocks and runs of a session of audio tracks.
TEST(newtrack, the_session_view_and_the_track_list_give_the_same_lists) {
  std::vector<addtracks::NewTrackReport> reports;
  const Bytes in = addtracks::add_tracks(
      testing::read_file(std::string(KORRIN_SOURCE_DIR) + "/data/faltrix_empty_48k24.ptx"),
      {{"Gtr", 2}, {"Vox", 1}}, reports);
  Tree tree;
  Bytes plain;
  ptxtree::load_proven(tree, in, plain);
  SessionView view;
  view.read(tree, plain, false, false);
  const newtrack::Tracks a = newtrack::tracks_of(view);
  TrackList list(tree, plain, TrackListOptions{});
  const newtrack::Tracks b = newtrack::tracks_of(list);
  EXPECT_EQ(a.n, 2u);
  EXPECT_EQ(a.n, b.n);
  EXPECT_EQ(a.names, (std::vector<Bytes>{"Gtr", "Vox"}));
  EXPECT_EQ(a.names, b.names);
  EXPECT_EQ(a.entries, b.entries);
  EXPECT_EQ(a.kinds, b.kinds);
  EXPECT_EQ(a.name_list, b.name_list);
  EXPECT_EQ(a.name_run, b.name_run);
  EXPECT_EQ(a.count_at, b.count_at);
  EXPECT_EQ(a.second_count_run, b.second_count_run);
  EXPECT_EQ(a.first_set, b.first_set);
  EXPECT_EQ(a.second_set, b.second_set);
  EXPECT_EQ(a.list_2107, b.list_2107);
  EXPECT_EQ(a.run_2107, b.run_2107);
  EXPECT_EQ(a.entries_210b, b.entries_210b);
  EXPECT_EQ(a.strip_list, b.strip_list);
  EXPECT_EQ(a.strip_run, b.strip_run);
  EXPECT_EQ(a.strips, b.strips);
  EXPECT_EQ(a.flag_holder, 1);
  EXPECT_EQ(a.flag_holder, b.flag_holder);
  ASSERT_EQ(a.flag_runs.size(), b.flag_runs.size());
  for (std::size_t k = 0; k < a.flag_runs.size(); ++k) {
    EXPECT_EQ(a.flag_runs[k].flag_run, b.flag_runs[k].flag_run);
    EXPECT_EQ(a.flag_runs[k].end_run, b.flag_runs[k].end_run);
  }
  // The template's group list holds <ALL> in both of its lists.
  ASSERT_EQ(a.all_copies.size(), 2u);
  ASSERT_EQ(b.all_copies.size(), 2u);
  for (std::size_t k = 0; k < 2; ++k) {
    EXPECT_EQ(a.all_copies[k].run, b.all_copies[k].run);
    EXPECT_EQ(a.all_copies[k].count_offset, b.all_copies[k].count_offset);
  }
  EXPECT_EQ(a.track_refs.list_block, b.track_refs.list_block);
  EXPECT_EQ(a.track_refs.refs, b.track_refs.refs);
  EXPECT_EQ(a.track_refs.count_run, b.track_refs.count_run);
  // Only the session view reads the counters.
  EXPECT_EQ(a.counters.size(), 2u);
  EXPECT_TRUE(b.counters.empty());
}

// The room a session has for tracks: 255 less its tracks, read afresh (a tree handed off by
// the step before stays where it is), and 255 for bytes whose name list does not read, so that
// the step refuses them with its own message. Each of 255 tracks shows its number in one byte.
TEST(newtrack, the_room_for_tracks_is_255_less_the_tracks_of_the_name_list) {
  const Bytes empty =
      testing::read_file(std::string(KORRIN_SOURCE_DIR) + "/data/faltrix_empty_48k24.ptx");
  std::vector<addtracks::NewTrackReport> reports;
  const Bytes three = addtracks::add_tracks(empty, {{"Gtr", 2}, {"Vox", 1}, {"Bass", 1}}, reports);
  auto hand_made = [](int tracks) {
    testing::SessionForm form;
    for (int i = 0; i < tracks; ++i) form.tracks.push_back({0, "T" + std::to_string(i), 1, 0});
    return testing::session_stored(form);
  };
  const Bytes no_list = testing::SessionFile({block(0x1028, {Bytes(6, '\1')})}).stored();
  struct Case {
    const char* what;
    Bytes session;
    std::uint32_t room;
  };
  const std::vector<Case> cases = {
      {"the empty session", empty, 255},        {"three tracks", three, 252},
      {"254 tracks", hand_made(254), 1},        {"255 tracks", hand_made(255), 0},
      {"no name list", no_list, 255},           {"not a session", "not a session", 255},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Bytes copy = c.session;
    EXPECT_EQ(newtrack::room_for_tracks(c.session), c.room);
    EXPECT_EQ(c.session, copy);
  }
  EXPECT_EQ(newtrack::kMostTracks, 255u);
  EXPECT_EQ(newtrack::no_room_reason(),
            "the session already holds 255 tracks, the most a Pro Tools session holds (each "
            "track's number is one byte of the session's track list)");
  EXPECT_EQ(newtrack::no_room_reason(2, 3),
            "the session takes 2 more track(s), up to the 255 a Pro Tools session holds (each "
            "track's number is one byte of the session's track list), and this needs 3");
}

}  // namespace
}  // namespace korrin
