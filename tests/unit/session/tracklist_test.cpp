// The track list and the session's track list: tracks of every kind in the taught order, the
// session of no track, one damaged session per refusal, and the real sessions it refuses.
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/ptx_compat.h"
#include "session/ptx_ptxtree.h"
#include "session/ptx_sessionview.h"
#include "session/ptx_sessread.h"
#include "session/ptx_tracklist.h"
#include "support/session_builder.h"
#include "support/support.h"

namespace korrin {
namespace {

using testing::failure_of;
using testing::first_run;
using testing::flags_of;
using testing::form_of;
using testing::le16;
using testing::le32;
using testing::pt;
using testing::strip;
using testing::top;
using Built = testing::BuiltSession;

// Audio, aux, master, MIDI, instrument; the aux holds the strip flags.
testing::SessionForm every_kind() {
  // The entries are kind, name and channels. The final 1 is the index of the track that holds the
  // first strip flag, counted from 0, so it means "Verb".
  return form_of({{0, "Gtr", 1}, {2, "Verb", 2}, {5, "Master 1", 2}, {1, "Keys", 1}, {7, "Piano", 2}}, 1);
}

// Checks the whole result on one good session: the fields read for each track, the nodes kept for
// later use, and how many of each list belong to five tracks.
TEST(tracklist, reads_tracks_of_every_kind) {
  Built s(every_kind());
  const TrackList list(s.tree, s.plain, {});
  // The list points at the caller's tree and makes no copy, so the built session has to outlive
  // it.
  EXPECT_EQ(list.tree, &s.tree);
  EXPECT_EQ(list.plain_bytes, s.plain);
  EXPECT_EQ(list.track_count, 5u);
  // The track count is a u32 at offset 18 of the name run, behind the header; the entries follow
  // it.
  EXPECT_EQ(list.list_offset, 18u);
  ASSERT_EQ(list.tracks.size(), 5u);
  const std::int32_t kinds[] = {0, 2, 5, 1, 7};
  for (std::size_t k = 0; k < 5; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(list.tracks[k].kind, kinds[k]);
    EXPECT_EQ(list.tracks[k].id, testing::track_id(k));
    // The builder numbers the tracks 1, 2, 3 and so on when a form gives no number of its own.
    EXPECT_EQ(list.tracks[k].shown, static_cast<std::int32_t>(k + 1));
  }
  EXPECT_EQ(list.tracks[3].name, "Keys");
  // The entry is kept as its raw bytes, from the u16 kind to its last byte, and not only as the
  // fields read from it.
  EXPECT_EQ(list.tracks[3].entry, le16(1) + pt("Keys") + Bytes(6, '\0') + testing::track_id(3) + "\x04" + Bytes(2, '\0'));
  // The parts of the 0x2519 for five tracks are the name run at 0, five 0x251a at 1 to 5, the
  // second count at 6 and five more 0x251a at 7 to 11. The edits in the refusal table rely on
  // these positions.
  EXPECT_EQ(list.name_run, list.name_list->parts[0]);
  EXPECT_EQ(list.second_count_run, list.name_list->parts[6]);
  EXPECT_EQ(list.first_set.size(), 5u);
  EXPECT_EQ(list.second_set.size(), 5u);
  EXPECT_EQ(list.entries_210b.size(), 5u);
  EXPECT_EQ(list.strips.size(), 5u);
  EXPECT_EQ(list.flag_runs.size(), 5u);
  // An index from 0, the same one the form was given, not a track number.
  EXPECT_EQ(list.flag_holder, 1);
  EXPECT_EQ(list.all_copies.size(), 1u);
  EXPECT_EQ(list.track_refs.refs.size(), 5u);
  EXPECT_EQ(list.midi_list, top(s.tree, 0x1058));
  // Only "Keys" and "Piano" have a playlist: MIDI and instrument tracks do, audio, aux and master
  // tracks do not.
  EXPECT_EQ(list.midi_playlists.size(), 2u);
  EXPECT_EQ(list.midi_count, 2u);
  EXPECT_TRUE(list.path_names.empty());

  // VCA and video tracks on request, the video strip ending in its 13-byte run.
  testing::SessionForm more = every_kind();
  // The VCA goes in before the video track because that is the order the list accepts; the other
  // way round is refused unless any order is allowed.
  more.tracks.push_back({9, "VCA 1", 1});
  more.tracks.push_back({8, "Picture", 1});
  Built v(more);
  // The options are, in order: any order, video tracks, VCA tracks. Order stays strict here while
  // both extra kinds are let in.
  const TrackList with_video(v.tree, v.plain, {false, true, true});
  EXPECT_EQ(with_video.tracks.size(), 7u);
  // Track 7, index 6, is the video track. Its last run is 13 bytes, 9 zeros and a u32 flag, where
  // the other kinds have 8 bytes.
  EXPECT_EQ(with_video.flag_runs[6].end_run->data.size(), 13u);
}

TEST(tracklist, session_with_no_track) {
  Built s(testing::empty_session());
  const TrackList list(s.tree, s.plain, {});
  testing::expect_no_track(list, s);
  EXPECT_TRUE(list.tracks.empty());
  EXPECT_TRUE(list.midi_playlists.empty());
  EXPECT_EQ(list.midi_count, 0u);
  // The run holding the playlist count is still there when the count is 0, so its pointer is set
  // although there is no playlist.
  EXPECT_NE(list.midi_run, nullptr);
  EXPECT_TRUE(sessread::session_tracks(testing::session_stored(testing::empty_session()), {}).empty());
}

TEST(tracklist, session_tracks) {
  // The fourth value for "Piano" is its shown number. With 9 in third place the test can tell the
  // shown number apart from the position in the list.
  testing::SessionForm form = form_of({{0, "Gtr", 1}, {1, "Keys", 1}, {7, "Piano", 2, 9}});
  std::vector<SessionTrack> tracks = sessread::session_tracks(testing::session_stored(form), {});
  std::string text;
  for (const SessionTrack& t : tracks)
    text += compat::format("%ld %s ", t.number, t.kind_name) + t.name +
            compat::format(" %ld %ld\n", t.shown, t.playlist_flag);
  // Columns are position, kind, name, shown number and playlist flag. The flag is -1 for a track
  // without a playlist; for the others it is 1 or 0.
  EXPECT_EQ(text, "1 audio Gtr 1 -1\n2 MIDI Keys 2 1\n3 instrument Piano 9 1\n");

  // A playlist whose flag byte is 1, and one whose last run is not the taught one.
  Built s(form);
  // The playlists stand in the order of the MIDI and instrument tracks, so the first one belongs
  // to "Keys", which is track 2.
  Node* keys = ptxtree::children_with_id(*top(s.tree, 0x1058), 0x1057)[0];
  // Byte 0 of the last run is the flag byte: 2 gives a playlist flag of 1, and 1 gives 0.
  keys->parts.back()->data[0] = 1;
  Bytes out;
  std::string reason;
  // session_tracks reads stored bytes, so the edited tree has to be written out again before each
  // read; a change to a node alone would not reach it.
  ASSERT_TRUE(ptxtree::serialize_and_scramble(s.tree, out, reason)) << reason;
  tracks = sessread::session_tracks(out, {});
  EXPECT_EQ(tracks[1].playlist_flag, 0);
  keys->parts.back()->data[0] = 3;
  ASSERT_TRUE(ptxtree::serialize_and_scramble(s.tree, out, reason)) << reason;
  // The refusal says track 2 although this is the first playlist: the number is that of the owning
  // track.
  EXPECT_EQ(failure_of([&] { sessread::session_tracks(out, {}); }),
            "Refuse: track 2: 0x1057 does not end in the 17-byte run taught "
            "(03000000002a000000010700000df0ad0b)");
  // Three bytes do not get as far as the track list. The parser fails on them, which failure_of
  // marks with "Crash" and not "Refuse".
  EXPECT_EQ(failure_of([&] { sessread::session_tracks(Bytes("abc"), {}); }),
            "Crash: ptxtree.PtxError: shorter than the 20-byte header (3 bytes)");
}

// A session with no track, built from the empty forms, read by every session reader.
TEST(tracklist, every_reader_accepts_a_session_with_no_track) {
  // The rate is set here so that the first check compares against a value the test chose, not one
  // the builder picked.
  const testing::SessionForm form = testing::empty_session(96000);
  const Bytes stored = testing::session_stored(form);
  std::uint32_t rate = 0;
  std::string message;
  ASSERT_TRUE(sessread::session_rate(stored, rate, message)) << message;
  EXPECT_EQ(rate, 96000u);
  {
    // Each group of readers below gets a session built afresh, so nothing one reader does to a
    // tree can help or hinder the next.
    Built s(form);
    TrackTable table;
    sessread::check_tracks_and_strips(s.tree, table);
    EXPECT_TRUE(table.entries.empty());
    EXPECT_TRUE(table.strips.empty());
    EXPECT_EQ(s.tree.strip_count(), 0u);
    // Looking up a name in an empty session is a refusal that counts 0 matches, not a null result
    // or a crash.
    EXPECT_EQ(failure_of([&] { sessread::find_track(s.tree, "Nope"); }), "Refuse: 0 tracks are named 'Nope'");
    EXPECT_EQ(failure_of([&] { sessread::find_track_for_clearout(s.tree, "Nope"); }),
              "Refuse: 0 tracks are named 'Nope'");
    std::vector<AllGroupCopy> copies;
    std::vector<Bytes> others;
    all_group_members(s.tree, 0, copies, others);
    // The <ALL> group exists even without tracks. It has one copy and that copy has no members.
    EXPECT_EQ(copies.size(), 1u);
    EXPECT_EQ(sessread::read_258a(s.tree, 0).refs.size(), 0u);
    // The I/O paths do not depend on tracks either: the empty form has three of them.
    EXPECT_EQ(sessread::io_path_names(s.tree).size(), 3u);
  }
  {
    Built s(form);
    SessionView view;
    // Read once with both switches off and once with both on, since neither setting may stumble
    // over zero tracks.
    view.read(s.tree, s.plain, false, false);
    EXPECT_EQ(view.track_count, 0u);
  }
  {
    Built s(form);
    SessionView view;
    view.read(s.tree, s.plain, true, true);
    EXPECT_EQ(view.track_count, 0u);
  }
  {
    Built s(form);
    // With all three options on, the empty session must still pass; they only widen what is
    // accepted.
    const TrackList list(s.tree, s.plain, {true, true, true});
    EXPECT_EQ(list.track_count, 0u);
  }
  EXPECT_TRUE(sessread::session_tracks(stored, {}).empty());
}

// A row changes the good five-track session in one of two places: in the form, before the session
// is built, or in the tree, after it. A null function means no change at that stage.
struct Row {
  const char* name;
  // Used where the damage can be expressed as a valid form, such as another order of tracks, so
  // all blocks built from it stay consistent with each other.
  std::function<void(testing::SessionForm&)> form;
  // Used where the blocks must contradict each other, which a form cannot express. It changes
  // nodes in place, and the session's plain bytes stay as they were built.
  std::function<void(Tree&)> edit;
  TrackListOptions options;
  // Written without the "Refuse: " prefix, which the test adds. The text "no failure" marks a row
  // that must be accepted.
  const char* message;
};

// The table is a static local, built on the first call and then handed out by reference. The kind
// rows show that MIDI and instrument share one place in the order, so they may alternate, and that
// VCA and then video come after them.
const std::vector<Row>& rows() {
  using F = testing::SessionForm;
  // The strict setting: tracks in the taught order, and only audio, aux, master, MIDI and
  // instrument.
  constexpr TrackListOptions kNone{};
  // Even this widest setting refuses kinds 3, 4 and 6, because the options name only video and VCA
  // as extra kinds.
  constexpr TrackListOptions kAll{true, true, true};
  static const std::vector<Row> table = {
      // Kinds and their order.
      {"audio, MIDI, aux", [](F& f) { f = form_of({{0, "Gtr", 1}, {1, "Keys", 1}, {2, "Verb", 2}}); },
       nullptr, kNone,
       "track 3 b'Verb': aux track after MIDI track (the order taught is audio, aux, master, MIDI)"},
      {"audio, MIDI, aux in any order", [](F& f) { f = form_of({{0, "Gtr", 1}, {1, "Keys", 1}, {2, "Verb", 2}}); },
       nullptr, {true, false, false}, "no failure"},
      {"MIDI, instrument, MIDI", [](F& f) { f = form_of({{1, "A", 1}, {7, "B", 2}, {1, "C", 1}}); }, nullptr,
       kNone, "no failure"},
      {"master before aux", [](F& f) { f = form_of({{5, "Master 1", 2}, {2, "Verb", 2}}); }, nullptr, kNone,
       "track 2 b'Verb': aux track after master track (the order taught is audio, aux, master, MIDI)"},
      {"video before VCA", [](F& f) { f = form_of({{8, "Picture", 1}, {9, "VCA 1", 1}}); }, nullptr,
       {false, true, true},
       "track 2 b'VCA 1': VCA track after video track (the order taught is audio, aux, master, MIDI)"},
      {"a VCA", [](F& f) { f = form_of({{0, "Gtr", 1}, {9, "VCA 1", 1}}); }, nullptr, {false, true, false},
       "track 2 b'VCA 1' is of kind 0009: not one this tool was taught (audio, aux, master, MIDI)"},
      {"a VCA on request", [](F& f) { f = form_of({{0, "Gtr", 1}, {9, "VCA 1", 1}}); }, nullptr,
       {false, false, true}, "no failure"},
      {"a video track", [](F& f) { f = form_of({{8, "Picture", 1}}); }, nullptr, {true, false, true},
       "track 1 b'Picture' is of kind 0008: not one this tool was taught (audio, aux, master, MIDI)"},
      {"kind 3", [](F& f) { f = form_of({{3, "Odd", 1}}); }, nullptr, kAll,
       "track 1 b'Odd' is of kind 0003: not one this tool was taught (audio, aux, master, MIDI)"},
      {"kind 4", [](F& f) { f = form_of({{0, "Gtr", 1}, {4, "Odd", 1}}); }, nullptr, kAll,
       "track 2 b'Odd' is of kind 0004: not one this tool was taught (audio, aux, master, MIDI)"},
      {"kind 6", [](F& f) { f = form_of({{6, "Odd", 1}}); }, nullptr, kAll,
       "track 1 b'Odd' is of kind 0006: not one this tool was taught (audio, aux, master, MIDI)"},
      // The name list and its sets.
      {"five bytes left for an entry", nullptr,
       [](Tree& t) {
         // The count at offset 18 is raised from 5 to 6 and 5 bytes are added, too few for a sixth
         // entry. The list "runs out", which is a different refusal from an entry that starts well
         // and then fails to fit, as in the next row.
         Bytes& run = first_run(top(t, 0x2519));
         run.replace(18, 4, le32(6));
         run += Bytes(5, '\0');
       },
       kNone, "0x2519: name list runs out"},
      {"the last entry cut short", nullptr, [](Tree& t) { first_run(top(t, 0x2519)).pop_back(); }, kNone,
       "0x2519: name list entry does not fit"},
      {"a byte after the list", nullptr, [](Tree& t) { first_run(top(t, 0x2519)) += "x"; }, kNone,
       "0x2519: 1 byte(s) after the name list"},
      {"no header", nullptr, [](Tree& t) { first_run(top(t, 0x2519)).resize(17); }, kNone, "0x2519: no header"},
      {"a header of 64 units", nullptr, [](Tree& t) { first_run(top(t, 0x2519)).replace(10, 4, le32(64)); },
       kNone, "0x2519: header does not fit"},
      {"a second count of 4", nullptr, [](Tree& t) { top(t, 0x2519)->parts[6]->data = le32(4); }, kNone,
       "0x2519: the count before the second set is not 5"},
      {"a 0x251a missing from the first set", nullptr,
       [](Tree& t) {
         // Part 1 is the first 0x251a. Without it the second count still separates the two sets,
         // which now have 4 and 5 blocks, as the message says. The blocks are counted per set,
         // because a total alone would not show which set is short. Further up, part 10 is the
         // fourth block of the second set, "Keys", and part 2 the second of the first set, "Verb",
         // so both sets are shown to be checked against the track names.
         Parts& p = top(t, 0x2519)->parts;
         p.erase(p.begin() + 1);
       },
       kNone, "0x2519: 4 and 5 0x251a for 5 tracks"},
      {"a 0x251a of another kind", nullptr,
       [](Tree& t) { first_run(top(t, 0x2519)->parts[10]).replace(0, 2, le16(7)); }, kNone,
       "0x251a of b'Keys' does not name it"},
      {"a 0x251a of another name", nullptr,
       [](Tree& t) { first_run(top(t, 0x2519)->parts[2]).replace(6, 1, "v"); }, kNone,
       "0x251a of b'Verb' does not name it"},
      // The 0x2107 list.
      {"a 0x2107 count of 4", nullptr, [](Tree& t) { first_run(top(t, 0x2107)).replace(9, 4, le32(4)); },
       kNone, "0x2107: 5 0x210b for 5 tracks"},
      {"a 0x210b with another id", nullptr,
       [](Tree& t) { first_run(ptxtree::children_with_id(*top(t, 0x2107), 0x210b)[4])[4 + 9 + 4 + 4] = 1; }, kNone,
       "0x210b b'Piano' is not track b'Piano''s"},
      // The strips.
      {"a 0x2624 count of 4", nullptr, [](Tree& t) { first_run(top(t, 0x2624)) = le32(4); }, kNone,
       "0x2624: 5 strips for 5 tracks"},
      {"a MIDI track with an audio strip", nullptr, [](Tree& t) { strip(t, 3)->ctype = 0x261c; }, kNone,
       "strip 4 is 0x261c, not the strip of MIDI track"},
      {"a master with an aux strip", nullptr, [](Tree& t) { strip(t, 2)->ctype = 0x261e; }, kNone,
       "strip 3 is 0x261e, not the strip of master track"},
      {"a strip without its track's id", nullptr,
       [](Tree& t) { strip(t, 4)->parts.back()->data.replace(44 + 9 + 4, 1, "\x09"); }, kNone,
       "strip 5 does not hold the id of track b'Piano'"},
      {"no 0x2015", nullptr, [](Tree& t) { flags_of(t, 0)->ctype = 0x2016; }, kNone, "strip 1: 0 0x2015"},
      {"a 0x2015 without a first flag run", nullptr,
       [](Tree& t) { flags_of(t, 3)->parts.mut()[1] = t.new_block(1, 0x2037, {}); }, kNone,
       "0x2015 flag run: part 1 is not a raw run"},
      {"a first flag run of 21 bytes", nullptr, [](Tree& t) { flags_of(t, 3)->parts[1]->data.resize(21); },
       kNone, "strip 4: the flag runs of its 0x2015 are not the ones taught"},
      {"a first flag byte of 2", nullptr, [](Tree& t) { flags_of(t, 3)->parts[1]->data[0] = 2; }, kNone,
       "strip 4: the flag runs of its 0x2015 are not the ones taught"},
      {"a last flag of 2", nullptr, [](Tree& t) { flags_of(t, 2)->parts.back()->data = le32(0) + le32(2); },
       kNone, "strip 3: the flag runs of its 0x2015 are not the ones taught"},
      {"an audio strip ending in the video's 13-byte run", nullptr,
       [](Tree& t) { flags_of(t, 0)->parts.back()->data = Bytes(9, '\0') + le32(1); }, kNone,
       "strip 1: the flag runs of its 0x2015 are not the ones taught"},
      {"a video strip ending in an 8-byte run", [](F& f) { f.tracks.push_back({8, "Picture", 1}); },
       [](Tree& t) { flags_of(t, 5)->parts.back()->data = Bytes(8, '\0'); }, {false, true, false},
       "no failure"},
      {"a video strip's last flag of 2", [](F& f) { f.tracks.push_back({8, "Picture", 1}); },
       [](Tree& t) { flags_of(t, 5)->parts.back()->data = Bytes(9, '\0') + le32(2); }, {false, true, false},
       "strip 6: the flag runs of its 0x2015 are not the ones taught"},
      {"two tracks hold the first flag", nullptr, [](Tree& t) { flags_of(t, 4)->parts[1]->data[0] = 1; },
       kNone, "2 tracks hold the first 0x2015 flag, expected 1"},
      {"no track holds the first flag", [](F& f) { f.flag_holder = -1; }, nullptr, kNone,
       "0 tracks hold the first 0x2015 flag, expected 1"},
      {"the two flags of a track differ", nullptr,
       [](Tree& t) { flags_of(t, 1)->parts.back()->data = Bytes(8, '\0'); }, kNone, "no failure"},
      // Groups and track references.
      {"<ALL> listing one track too few", nullptr,
       [](Tree& t) { first_run(ptxtree::children_with_id(*top(t, 0x202b), 0x202a)[0]).replace(16, 4, le32(4)); },
       kNone, "0x202a: <ALL> does not list tracks 0..4"},
      {"no track reference list", nullptr, [](Tree& t) { top(t, 0x2587)->ctype = 0x2588; }, kNone,
       "expected one 0x2587 > 0x2551 > 0x258b > 0x258a, found 0"},
      // The MIDI playlists.
      {"a 0x1057 missing", nullptr,
       [](Tree& t) {
         // The last 0x1057 is removed and the count in the first run lowered to 1 as well. Count
         // and blocks then agree with each other, and only the comparison with the two tracks that
         // need a playlist can refuse. The row after this one does the reverse: two blocks for two
         // tracks, but a count of 3.
         top(t, 0x1058)->parts.pop_back();
         first_run(top(t, 0x1058)) = le32(1);
       },
       kNone, "0x1058: 1 0x1057 for 2 MIDI and instrument tracks (playlists not taught)"},
      {"a 0x1058 count of 3", nullptr, [](Tree& t) { first_run(top(t, 0x1058)) = le32(3); }, kNone,
       "0x1058: 2 0x1057 for 2 MIDI and instrument tracks (playlists not taught)"},
      {"a further part in the 0x1058", nullptr,
       [](Tree& t) { top(t, 0x1058)->parts.push_back(t.new_raw(-1, "more")); }, kNone,
       "0x1058 holds more than its count and its 0x1057"},
      {"a 0x1057 of another name", nullptr,
       [](Tree& t) {
         // The second playlist belongs to "Piano". The whole first run is replaced, name and
         // count, so it still reads well and only the name differs from its track.
         first_run(ptxtree::children_with_id(*top(t, 0x1058), 0x1057)[1]) = pt("Organ") + le32(0);
       },
       kNone, "0x1057 b'Organ' is not track b'Piano''s"},
      // A session with no track.
      {"no track and a 0x251a", [](F& f) { f = testing::empty_session(); },
       [](Tree& t) {
         // A count of 0 together with a 0x251a is a contradiction, and an early way out for empty
         // sessions must not skip it. The rows that follow do the same for the 0x2107, the 0x2624,
         // the 0x1058 and the <ALL> group: in each, one list holds an item while the name list has
         // no track.
         Parts& p = top(t, 0x2519)->parts;
         p.push_back(t.new_block(7, 0x251a, {t.new_raw(-1, le16(0) + pt("X"))}));
       },
       kNone, "0x2519: a count of 0 and 0x251a blocks"},
      {"no track and no second count", [](F& f) { f = testing::empty_session(); },
       [](Tree& t) { first_run(top(t, 0x2519)).resize(27); }, kNone,
       "0x2519: no second count of 0 after an empty name list"},
      {"no track and a 0x2107 count of 1", [](F& f) { f = testing::empty_session(); },
       [](Tree& t) { first_run(top(t, 0x2107)).replace(9, 4, le32(1)); }, kNone,
       "0x2107 of a session with no track lists one"},
      {"no track and a 0x210b", [](F& f) { f = testing::empty_session(); },
       [](Tree& t) { top(t, 0x2107)->parts.push_back(t.new_block(1, 0x210b, {})); }, kNone,
       "0x2107 of a session with no track lists one"},
      {"no track and a strip", [](F& f) { f = testing::empty_session(); },
       [](Tree& t) { top(t, 0x2624)->parts.push_back(t.new_block(1, 0x261c, {})); }, kNone,
       "0x2624 of a session with no track holds a strip"},
      {"no track and a 0x1058 count of 1", [](F& f) { f = testing::empty_session(); },
       [](Tree& t) { first_run(top(t, 0x1058)) = le32(1); }, kNone,
       "0x1058 of a session with no track holds a playlist"},
      {"no track and a further part in the 0x1058", [](F& f) { f = testing::empty_session(); },
       [](Tree& t) { top(t, 0x1058)->parts.push_back(t.new_block(1, 0x1059, {})); }, kNone,
       "0x1058 of a session with no track holds a playlist"},
      {"no track and a member of <ALL>", [](F& f) { f = testing::empty_session(); },
       [](Tree& t) {
         // The member count of the group is a u32 at offset 16. It becomes 1 and a u16 member 0 is
         // put behind it, so the run grows by 2 bytes. The range in the message runs to the track
         // count less one, which for no track prints as 0..-1.
         first_run(ptxtree::children_with_id(*top(t, 0x202b), 0x202a)[0]).replace(16, 4, le32(1) + le16(0));
       },
       kNone, "0x202a: <ALL> does not list tracks 0..-1"},
  };
  return table;
}

// Each row starts from a new five-track session, so the rows do not affect one another and may
// stand in any order.
TEST(tracklist, refusals) {
  for (const Row& row : rows()) {
    SCOPED_TRACE(row.name);
    testing::SessionForm form = every_kind();
    // The form has to be changed before the session is built from it; a later change to the form
    // would have no effect on the tree.
    if (row.form) row.form(form);
    Built s(form);
    // Only the tree is edited. The plain bytes passed on with it are still those of the undamaged
    // session, so a refusal here comes from what the tree holds.
    if (row.edit) row.edit(s.tree);
    // Building the list does the reading and all the checks, so the object itself is not needed.
    const std::string failed = failure_of([&] { TrackList list(s.tree, s.plain, row.options); });
    const std::string expected = row.message;
    // Accepted rows are compared with "no failure" as it stands; adding the prefix to it would
    // make them fail.
    EXPECT_EQ(failed, expected == "no failure" ? expected : "Refuse: " + expected);
  }
}

// ---------------------------------------------------------------------------------------------
// Real sessions: every one is refused at its strip flag runs, or before them at a kind or an
// order the list was not taught.

struct RealCase {
  // Relative to the fixtures folder.
  const char* path;
  const char* plain;  // no option
  const char* all;    // any order, video and VCA tracks
};
// Where the two messages differ, the kind or the order is refused first, and with every option on
// the reading gets as far as the strips and stops there. This shows that kinds and order are
// checked before the strip flags. Where they are the same, the kinds and the order were already
// acceptable without options.
constexpr RealCase kReal[] = {
    {"ptx/RegionTest.ptx", "Refuse: strip 1: the flag runs of its 0x2015 are not the ones taught",
     "Refuse: strip 1: the flag runs of its 0x2015 are not the ones taught"},
    {"ptx/TestPTX.ptx", "Refuse: strip 1: the flag runs of its 0x2015 are not the ones taught",
     "Refuse: strip 1: the flag runs of its 0x2015 are not the ones taught"},
    {"ptx/modern/FoolMe/Fool Me - Public Domain Release.ptx",
     "Refuse: track 17 b'Bass 1_bip': audio track after instrument track (the order taught is audio, aux, "
     "master, MIDI)",
     "Refuse: strip 1: the flag runs of its 0x2015 are not the ones taught"},
    {"ptx/modern/GAM250/GAM 250 Final Project.ptx",
     "Refuse: track 1 b'Half_Life_2_MP4_Convert' is of kind 0008: not one this tool was taught (audio, aux, "
     "master, MIDI)",
     "Refuse: strip 1: the flag runs of its 0x2015 are not the ones taught"},
    {"ptx/modern/GAM250/Session File Backups/GAM 250 Final Project.bak.042.ptx",
     "Refuse: track 1 b'Half_Life_2_MP4_Convert' is of kind 0008: not one this tool was taught (audio, aux, "
     "master, MIDI)",
     "Refuse: strip 1: the flag runs of its 0x2015 are not the ones taught"},
    {"ptx/modern/ReipTest/Reip Test.ptx", "Refuse: strip 1: the flag runs of its 0x2015 are not the ones taught",
     "Refuse: strip 1: the flag runs of its 0x2015 are not the ones taught"},
};

TEST(tracklist, refuses_the_real_sessions) {
  // Without a fixtures folder the test is reported as skipped, not passed, so a run that never
  // opened the real sessions can be told from one that did.
  if (testing::fixtures_dir().empty()) GTEST_SKIP() << "no fixtures";
  for (const RealCase& r : kReal) {
    SCOPED_TRACE(r.path);
    const Bytes in = testing::read_file(testing::fixture(r.path));
    // The same stored bytes are read under both settings, so a difference between the two messages
    // can only come from the options.
    EXPECT_EQ(failure_of([&] { sessread::session_tracks(in, {}); }), r.plain);
    EXPECT_EQ(failure_of([&] { sessread::session_tracks(in, {true, true, true}); }), r.all);
  }
}

}  // namespace
}  // namespace korrin
