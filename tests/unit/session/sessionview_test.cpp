// The session view: sessions of audio and aux tracks built in the taught forms, the session of
// no track, one damaged session per refusal, and the real sessions it refuses.
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/ptx_compat.h"
#include "session/ptx_ptxtree.h"
#include "session/ptx_sessionview.h"
#include "support/session_builder.h"
#include "support/support.h"

namespace korrin {
namespace {

using testing::block;
using testing::failure_of;
using testing::first_run;
using testing::flags_of;
using testing::le16;
using testing::le32;
using testing::pt;
using testing::strip;
using testing::top;
using Built = testing::BuiltSession;

// Gtr (mono), Bass (stereo), then the aux Verb (stereo); Gtr holds the strip flags.
testing::SessionForm three_tracks() {
  // A track is given as kind, name and channel count, with kind 0 for audio and kind 2 for aux.
  // The aux comes last because the reader refuses an audio track after an aux. One mono and one
  // stereo audio track make three channels over two audio tracks, so a check that mixes up tracks
  // and channels shows.
  testing::SessionForm form;
  form.tracks = {{0, "Gtr", 1}, {0, "Bass", 2}, {2, "Verb", 2}};
  return form;
}

// The nodes returned are the tree's own, not copies, so the damage rows can change a session
// through them. An index into the result counts blocks of this id alone and skips the count run
// that stands in front of them.
std::vector<Node*> kids(Node* block, std::int32_t ctype) { return ptxtree::children_with_id(*block, ctype); }

// Follows one good session through the whole read and pins the value of the view's fields. The
// refusal rows start from the same form, so what is checked here is also the undamaged state that
// each of those rows departs from.
TEST(sessionview, reads_audio_and_aux_tracks) {
  Built s(three_tracks());
  SessionView view;
  // The last two arguments are lenient and aux. With aux false this session would be refused at
  // Verb, which is of kind 2.
  view.read(s.tree, s.plain, false, true);
  // The view holds the address of the caller's tree, and its lists and runs point at nodes inside
  // it, so the tree must outlive the view.
  EXPECT_EQ(view.tree, &s.tree);
  EXPECT_EQ(view.plain_bytes, s.plain);
  EXPECT_EQ(view.track_count, 3u);
  // Offset 18 is where the 4-byte entry count of the name run stands. The first entry therefore
  // starts at 22, the base that entry_end() below counts from.
  EXPECT_EQ(view.list_offset, 18u);
  EXPECT_EQ(view.name_list, top(s.tree, 0x2519));
  // With three tracks the parts of 0x2519 are: 0 the name run, 1 to 3 the first set of 0x251a, 4
  // the run of the second count, 5 to 7 the second set. The second count's place thus moves with
  // the number of tracks, and the damage rows use these indexes.
  EXPECT_EQ(view.name_run, view.name_list->parts[0]);
  EXPECT_EQ(view.second_count_run, view.name_list->parts[4]);
  EXPECT_EQ(view.first_set.size(), 3u);
  EXPECT_EQ(view.second_set.size(), 3u);
  EXPECT_EQ(view.second_set[0], view.name_list->parts[5]);

  ASSERT_EQ(view.tracks.size(), 3u);
  const ViewTrack& gtr = view.tracks[0];
  EXPECT_EQ(gtr.name, "Gtr");
  // The six bytes after the name begin with a 16-bit channel code that is one less than the
  // channel count: 0 for mono Gtr, 1 for stereo Bass. The 5.1 row below shows 5 for six channels.
  // The other four bytes must be zero.
  EXPECT_EQ(gtr.format, Bytes(6, '\0'));
  EXPECT_EQ(gtr.id, testing::track_id(0));
  EXPECT_EQ(gtr.channels, 1u);
  // The entry is kept as its whole byte string: the 16-bit kind, the name behind its 4-byte
  // length, the six format bytes, the track id, then the bytes that begin with the shown number 1.
  EXPECT_EQ(gtr.entry, le16(0) + pt("Gtr") + Bytes(6, '\0') + testing::track_id(0) + "\x01" + Bytes(2, '\0'));
  EXPECT_EQ(gtr.first_channel, 0);
  EXPECT_EQ(gtr.channel_id, testing::channel_id(0));
  EXPECT_EQ(view.tracks[1].format, le16(1) + Bytes(4, '\0'));
  // First channels are a running sum over the audio tracks: Gtr takes channel 0, so Bass starts at
  // 1 and takes 1 and 2. The aux takes none, which leaves its first channel at 0 and its channel
  // id empty.
  EXPECT_EQ(view.tracks[1].first_channel, 1);
  EXPECT_EQ(view.tracks[1].channels, 2u);
  EXPECT_EQ(view.tracks[2].kind, 2);
  EXPECT_EQ(view.tracks[2].first_channel, 0);
  EXPECT_TRUE(view.tracks[2].channel_id.empty());

  EXPECT_EQ(view.channel_list, top(s.tree, 0x1015));
  // There is one 0x1014 per audio track but one playlist per audio channel, so this session has 2
  // entries, a channel total of 1 + 2 = 3, and 3 playlists. The aux adds to none of these, yet it
  // does have its own 0x210b and its own strip.
  EXPECT_EQ(view.channel_entries.size(), 2u);
  EXPECT_EQ(view.channel_total, 3u);
  EXPECT_TRUE(view.alt_playlists.empty());
  EXPECT_EQ(view.playlists.size(), 3u);
  EXPECT_EQ(view.entries_210b.size(), 3u);
  // The count of the 0x2107 list is the last four bytes of its run, at offset 9, and 9 + 4 = 13.
  EXPECT_EQ(view.run_2107->data.size(), 13u);
  EXPECT_EQ(view.strips.size(), 3u);
  ASSERT_EQ(view.strip_counters.size(), 3u);
  // The builder gives the counters values that tell their place: 0x201 is the first counter of the
  // second strip and 0x30a the tenth of the third. A reader that took the wrong strip or started
  // at the wrong offset would give other numbers.
  EXPECT_EQ(view.strip_counters[1].offset, 4u);
  EXPECT_EQ(view.strip_counters[1].values[0], 0x201u);
  EXPECT_EQ(view.strip_counters[2].values[9], 0x30au);
  ASSERT_EQ(view.flag_runs.size(), 3u);
  // An aux strip has a first flag run of 62 bytes, and the reader refuses any other length there.
  // The 8-byte end run closes the 0x2015 of audio and aux strips alike.
  EXPECT_EQ(view.flag_runs[2].flag_run->data.size(), 62u);
  // The second word of the end run is the flag, and it is 1 for the track that holds the flags.
  // The first flag run of that strip must say the same, or a strict read refuses the session.
  EXPECT_EQ(view.flag_runs[0].end_run->data, le32(0) + le32(1));
  // The holder is a track index counted from 0, so this is Gtr. Exactly one track must hold the
  // flags when the session has tracks.
  EXPECT_EQ(view.flag_holder, 0);
  EXPECT_EQ(view.all_copies.size(), 1u);
  EXPECT_TRUE(view.other_groups.empty());
  EXPECT_EQ(view.track_refs.refs.size(), 3u);
  // Inputs are sorted into mono and stereo lists, but index stays the path's place in the whole
  // I/O setup. The stereo path therefore has index 1 although it is the first of its own list.
  ASSERT_EQ(view.mono_paths.size(), 1u);
  EXPECT_EQ(view.mono_paths[0].name, "In 1");
  EXPECT_EQ(view.mono_paths[0].id, testing::path_id(0));
  EXPECT_EQ(view.mono_paths[0].index, 0);
  EXPECT_EQ(view.mono_paths[0].tail, 1);
  ASSERT_EQ(view.stereo_paths.size(), 1u);  // "Out 1-2" is an output, not listed
  EXPECT_EQ(view.stereo_paths[0].name, "In 1-2");
  EXPECT_EQ(view.stereo_paths[0].index, 1);
  // The folder is kept as its path parts, drive first. The .ptx name that follows them in the
  // session is needed to find the folder but is not one of the parts.
  EXPECT_EQ(view.session_folder, (std::vector<Bytes>{"C:\\", "Sessions", "Song"}));
  EXPECT_TRUE(view.path_names.empty());
}

// The smallest session with a track, read strictly and with aux tracks not accepted, as it holds
// audio alone. One channel gives one playlist, and the single track must be the flag holder.
TEST(sessionview, one_mono_track) {
  testing::SessionForm form;
  form.tracks = {{0, "Gtr", 1}};
  Built s(form);
  SessionView view;
  view.read(s.tree, s.plain, false, false);
  EXPECT_EQ(view.channel_total, 1u);
  EXPECT_EQ(view.playlists.size(), 1u);
  EXPECT_EQ(view.flag_holder, 0);
  EXPECT_TRUE(view.alt_playlists.empty());
}

// With no track the name list is a run of its own form: the count of 0 at offset 18 is followed in
// the same run by the second count at 22, not by a separate part. The lists that follow the tracks
// must come out empty instead of being refused.
TEST(sessionview, session_with_no_track) {
  Built s(testing::empty_session());
  SessionView view;
  view.read(s.tree, s.plain, false, false);
  testing::expect_no_track(view, s);
  EXPECT_TRUE(view.tracks.empty());
  EXPECT_TRUE(view.channel_entries.empty());
  EXPECT_TRUE(view.playlists.empty());
  EXPECT_TRUE(view.strip_counters.empty());
  EXPECT_EQ(view.channel_total, 0u);
  // The I/O setup and the folder do not depend on tracks, so they are still read from an empty
  // session.
  EXPECT_EQ(view.mono_paths.size(), 1u);
  EXPECT_EQ(view.session_folder.size(), 3u);
}

// One alternate playlist of two channels becomes two entries in the view, one per channel. Their
// indexes count on in 0x1054 after the tracks' own playlists: those take 0 to 2, so the alternates
// are 3 and 4.
TEST(sessionview, alternate_playlists) {
  testing::SessionForm form = three_tracks();
  form.alt_playlists = {{"Gtr.01", 2}};
  Built s(form);
  SessionView view;
  view.read(s.tree, s.plain, false, true);
  ASSERT_EQ(view.alt_playlists.size(), 2u);
  EXPECT_EQ(view.alt_playlists[0].name, "Gtr.01");
  EXPECT_EQ(view.alt_playlists[0].index, 3u);
  EXPECT_EQ(view.alt_playlists[1].index, 4u);
  EXPECT_EQ(view.channel_entries.size(), 2u);  // the further 0x1014 are dropped from the list
  EXPECT_EQ(view.playlists.size(), 3u);
  EXPECT_EQ(view.channel_total, 3u);
}

// Runs the I/O reader alone on a list that mixes paths to keep, paths to pass over and a repeated
// id. The fields of a path are its direction, name, channel count, parent, id and tail, and a
// parent of 0xffff means none.
TEST(sessionview, io_setup) {
  testing::SessionForm form = testing::empty_session();
  // Passing over a path does not renumber the later ones, so "In 2" keeps index 4. The repeated id
  // ends the listing: neither "Again" nor "After" is in the expected text, although the id of
  // "After" is new.
  form.io_paths = {
      {0, "In 1", 1, 0xffff, testing::path_id(0), 5},
      {0, "In 1-2", 2, 0xffff, testing::path_id(1), 6},
      {0, "In 5.1", 6, 0xffff, testing::path_id(2), 7},   // neither mono nor stereo
      {1, "Out 1-2", 2, 0xffff, testing::path_id(3), 8},  // not an input
      {0, "In 2", 1, 0, testing::path_id(4), 9},          // its parent is path 0
      {0, "Again", 1, 0xffff, testing::path_id(1), 10},   // repeats the id of path 1
      {0, "After", 1, 0xffff, testing::path_id(6), 11},
  };
  Built s(form);
  SessionView view;
  // read() is not called here, so the tree must be set by hand before the I/O reader can use it.
  view.tree = &s.tree;
  // A leftover entry from an earlier read must be gone afterwards, so the reader has to clear the
  // list and not append to it.
  view.mono_paths = {{"stale", "", 0, 0}};
  view.read_io_setup();
  // Both lists go into one text, so a single comparison checks the names, indexes, tails, order
  // and the absence of further paths.
  std::string text;
  for (const IoPath& p : view.mono_paths)
    text += "mono " + p.name + " " + compat::str_i32(p.index) + " " + compat::str_i32(p.tail) + "\n";
  for (const IoPath& p : view.stereo_paths)
    text += "stereo " + p.name + " " + compat::str_i32(p.index) + " " + compat::str_i32(p.tail) + "\n";
  EXPECT_EQ(text, "mono In 1 0 5\nmono In 2 4 9\nstereo In 1-2 1 6\n");
}

// One damaged session per row: the form changed, or one node of the parsed tree.
struct Row {
  // Shown by SCOPED_TRACE when the row fails, so it is what tells one row from another in the test
  // output.
  const char* name;
  // Changes the description before the session is built, so the builder keeps the session
  // consistent around the change. Null leaves three_tracks() as it is.
  std::function<void(testing::SessionForm&)> form;
  // Changes the parsed tree after the build, for damage the builder cannot make. Nothing is
  // recounted, so an edit that removes a block must also set the count in front of it if the count
  // is not what the row tests.
  std::function<void(Tree&)> edit;
  bool lenient;
  bool aux;
  // The refusal without its leading "Refuse: ", or "no failure" when the session must be read. The
  // text is compared whole, so a session refused by some other check fails the row.
  const char* message;
};

// The offset just after the name of entry k in the name-list run of three_tracks().
std::uint64_t entry_end(std::size_t k) {
  // An entry is a 2-byte kind, a 4-byte length, the name and 21 more bytes. Gtr's name ends at 22
  // + 2 + 4 + 3 = 31, its entry at 52, and Bass's name at 52 + 2 + 4 + 4 = 62. Adding 4 to the
  // first value reaches the fifth format byte of Gtr.
  const std::uint64_t ends[] = {22 + 2 + 4 + 3, 22 + 2 + 4 + 3 + 21 + 2 + 4 + 4, 0};
  return ends[k];
}

// Three rows are lenient and show what that mode lets through: a shown number of 2, a 0x251a whose
// shown number disagrees, and two flags that differ. Mind the numbers in the messages: tracks,
// strips and the tracks' own 0x1052 count from 1, while I/O paths and the 0x1052 of an alternate
// playlist count from 0.
const std::vector<Row>& rows() {
  using F = testing::SessionForm;
  static const std::vector<Row> table = {
      // The name list.
      {"shown number 2", [](F& f) { f.tracks = {{0, "Gtr", 1, 2}}; }, nullptr, false, false,
       "track 1 b'Gtr' holds shown number 2 (a hidden track, or an order not taught)"},
      {"shown number 2, lenient", [](F& f) { f.tracks = {{0, "Gtr", 1, 2}}; }, nullptr, true, false,
       "no failure"},
      {"an aux before an audio track", [](F& f) { f.tracks = {{2, "Verb", 2}, {0, "Gtr", 1}}; }, nullptr,
       false, true, "track 2 b'Gtr': an audio track after an aux track (the aux tracks must be last)"},
      {"an aux without the aux flag", [](F& f) { f.tracks = {{2, "Verb", 2}}; }, nullptr, false, false,
       "track 1 b'Verb' is of kind 0002: this reader takes a session of audio tracks only"},
      {"a MIDI track", [](F& f) { f.tracks = {{0, "Gtr", 1}, {1, "Seq", 1}}; }, nullptr, false, true,
       "track 2 b'Seq' is of kind 0001: this reader takes a session of audio tracks only"},
      {"a 5.1 track", [](F& f) { f.tracks = {{0, "Surround", 6}}; }, nullptr, false, false,
       "track 1 b'Surround': the bytes after its name are 050000000000 (not a mono or stereo track "
       "made by Pro Tools 2026)"},
      {"a byte after the channel code", nullptr,
       [](Tree& t) { first_run(top(t, 0x2519))[entry_end(0) + 4] = 1; }, false, true,
       "track 1 b'Gtr': the bytes after its name are 000000000100 (not a mono or stereo track made by "
       "Pro Tools 2026)"},
      {"no header", nullptr, [](Tree& t) { first_run(top(t, 0x2519)).resize(17); }, false, true,
       "0x2519: no header"},
      {"a header of 64 units", nullptr,
       [](Tree& t) { first_run(top(t, 0x2519)).replace(10, 4, le32(64)); }, false, true,
       "0x2519: header does not fit"},
      {"a header longer than the run", nullptr,
       [](Tree& t) { first_run(top(t, 0x2519)).replace(10, 4, le32(63)); }, false, true,
       "0x2519: header does not fit"},
      {"a count past the entries", nullptr,
       [](Tree& t) { first_run(top(t, 0x2519)).replace(18, 4, le32(4)); }, false, true,
       "0x2519: name list runs out"},
      {"the last entry cut short", nullptr, [](Tree& t) { first_run(top(t, 0x2519)).pop_back(); },
       false, true, "0x2519: name list entry does not fit"},
      {"a byte after the list", nullptr, [](Tree& t) { first_run(top(t, 0x2519)) += "x"; }, false,
       true, "0x2519: 1 byte(s) after the name list"},
      {"a second count of 2", nullptr,
       [](Tree& t) { top(t, 0x2519)->parts[4]->data = le32(2); }, false, true,
       "0x2519: the count before the second set is not 3"},
      {"a block for the second count", nullptr,
       [](Tree& t) { top(t, 0x2519)->parts.mut()[4] = t.new_block(1, 0x2716, {}); }, false, true,
       "0x2519 second count: part 4 is not a raw run"},
      {"a 0x251a missing from the second set", nullptr,
       [](Tree& t) {
         // Part 7 is Verb's block, the last of the second set. The first set stays whole, hence 3
         // and 2 in the message.
         Parts& p = top(t, 0x2519)->parts;
         p.erase(p.begin() + 7);
       },
       false, true, "0x2519: 3 and 2 0x251a for 3 tracks"},
      {"a 0x251a with another channel code", nullptr,
       [](Tree& t) {
         // Part 2 is Bass's block in the first set. Its length and name stay right, so the refusal
         // must come from comparing the bytes after the name.
         Bytes& run = first_run(top(t, 0x2519)->parts[2]);
         run[run.size() - 2] = 0;
       }, false, true,
       "0x251a of b'Bass' does not match the name list"},
      {"a 0x251a with another shown number", nullptr,
       [](Tree& t) { first_run(top(t, 0x2519)->parts[5]).replace(2 + 4 + 3 + 18, 4, le32(5)); }, false,
       true, "0x251a of b'Gtr' does not match the name list"},
      {"a 0x251a with another shown number, lenient", nullptr,
       [](Tree& t) { first_run(top(t, 0x2519)->parts[5]).replace(2 + 4 + 3 + 18, 4, le32(5)); }, true,
       true, "no failure"},
      {"a 0x251a one byte longer", nullptr, [](Tree& t) { first_run(top(t, 0x2519)->parts[1]) += "x"; },
       false, true, "0x251a of b'Gtr' does not match the name list"},
      {"a 0x251a naming the aux as audio", nullptr,
       [](Tree& t) { first_run(top(t, 0x2519)->parts[7]).replace(0, 2, le16(0)); }, false, true,
       "0x251a of the aux b'Verb' does not name it"},
      {"a 0x251a of another name", nullptr,
       [](Tree& t) { first_run(top(t, 0x2519)->parts[3]).replace(6, 4, "Verv"); }, false, true,
       "0x251a of the aux b'Verb' does not name it"},
      {"no track and a 0x251a", [](F& f) { f = testing::empty_session(); },
       [](Tree& t) {
         // The new block goes straight after the name run, where a first set would begin. The
         // counts still say 0, so the blocks and the count disagree.
         Parts& p = top(t, 0x2519)->parts;
         p.insert(p.begin() + 1, t.new_block(7, 0x251a, {t.new_raw(-1, le16(0) + pt("X"))}));
       },
       false, false, "0x2519: a count of 0 and 0x251a blocks"},
      {"no track and a second count of 1", [](F& f) { f = testing::empty_session(); },
       [](Tree& t) { first_run(top(t, 0x2519)).replace(22, 4, le32(1)); }, false, false,
       "0x2519: no second count of 0 after an empty name list"},
      {"no track, the run ending after the second count", [](F& f) { f = testing::empty_session(); },
       [](Tree& t) { first_run(top(t, 0x2519)).resize(27); }, false, false,
       "0x2519: no second count of 0 after an empty name list"},
      // The channel entries.
      {"a 0x1015 count of 5", nullptr, [](Tree& t) { first_run(top(t, 0x1015)) = le32(5); }, false, true,
       "0x1015: 2 0x1014 for 2 audio tracks"},
      {"one 0x1014 for two audio tracks", nullptr,
       [](Tree& t) {
         // The count in part 0 is lowered along with the removed block. The two then agree with
         // each other, and what is refused is one entry for two audio tracks. The row before tests
         // the count alone.
         Parts& p = top(t, 0x1015)->parts;
         p.pop_back();
         p[0]->data = le32(1);
       },
       false, true, "0x1015: 1 0x1014 for 2 audio tracks"},
      {"a 0x1014 with a child block", nullptr,
       [](Tree& t) { kids(top(t, 0x1015), 0x1014)[0]->parts.push_back(t.new_block(1, 0x1013, {})); },
       false, true, "0x1014 of b'Gtr' has child blocks"},
      {"the 0x1014 in another order", nullptr,
       [](Tree& t) { std::swap(top(t, 0x1015)->parts.mut()[1], top(t, 0x1015)->parts.mut()[2]); }, false, true,
       "0x1014 b'Bass' (2 channels from 1) is not track b'Gtr''s (1 channels from 0)"},
      {"a 0x1014 cut short", nullptr, [](Tree& t) { first_run(kids(top(t, 0x1015), 0x1014)[0]).pop_back(); },
       false, true, "IN: 0x1014 b'Gtr' does not fit the layout (1 channels, 46 bytes)"},
      {"a further 0x1014 with a child block", [](F& f) { f.alt_playlists = {{"Gtr.01", 2}}; },
       [](Tree& t) { kids(top(t, 0x1015), 0x1014)[2]->parts.push_back(t.new_block(1, 0x1013, {})); },
       false, true, "a 0x1014 after the tracks' own has child blocks"},
      {"a further 0x1014 named as a track", [](F& f) { f.alt_playlists = {{"Verb", 1}}; }, nullptr, false,
       true, "0x1014 b'Verb' after the tracks' own is a track's name"},
      // The playlists.
      {"a 0x1052 missing", nullptr,
       [](Tree& t) {
         // Again block and count are lowered together, so 2 entries are measured against 3
         // channels and not against a wrong count.
         top(t, 0x1054)->parts.pop_back();
         first_run(top(t, 0x1054)) = le32(2);
       },
       false, true, "0x1054: 2 entries for 3 channels and 0 alternate playlists"},
      {"a 0x1054 count of 4", nullptr, [](Tree& t) { first_run(top(t, 0x1054)) = le32(4); }, false, true,
       "0x1054: 3 entries for 3 channels and 0 alternate playlists"},
      {"a 0x1052 of another track", nullptr,
       [](Tree& t) { first_run(kids(top(t, 0x1054), 0x1052)[2]) = pt("Gtr") + le32(1); }, false, true,
       "0x1052 3 is b'Gtr', expected b'Bass'"},
      {"an alternate playlist's 0x1052 of another name", [](F& f) { f.alt_playlists = {{"Gtr.01", 1}}; },
       [](Tree& t) { first_run(kids(top(t, 0x1054), 0x1052)[3]) = pt("Gtr.02") + le32(1); }, false, true,
       "the alternate playlist b'Gtr.01' is not 0x1052 number 3"},
      // The 0x2107 list.
      {"a 0x2107 count of 2", nullptr, [](Tree& t) { first_run(top(t, 0x2107)).replace(9, 4, le32(2)); },
       false, true, "0x2107: 3 0x210b for 3 tracks"},
      {"a 0x210b with another id", nullptr,
       [](Tree& t) { first_run(kids(top(t, 0x2107), 0x210b)[1])[4 + 4 + 4 + 4 + 4] = 9; }, false, true,
       "0x210b b'Bass' is not track b'Bass''s"},
      {"a 0x210b of another name", nullptr,
       [](Tree& t) {
         // The run is rebuilt as four zero bytes, the name behind its length, four zero bytes and
         // the right id, so the name alone is wrong. In the row above, the id of "Bass" begins at
         // 4 + 4 + 4 + 4 = 16, and the byte changed is the fifth of that id.
         first_run(kids(top(t, 0x2107), 0x210b)[1]) = Bytes(4, '\0') + pt("Bas") + Bytes(4, '\0') + testing::track_id(1);
       },
       false, true, "0x210b b'Bas' is not track b'Bass''s"},
      {"a 0x210b cut inside the id", nullptr,
       [](Tree& t) { first_run(kids(top(t, 0x2107), 0x210b)[0]).resize(4 + 7 + 4 + 6); }, false, true,
       "0x210b b'Gtr' is not track b'Gtr''s"},
      // The strips.
      {"a 0x2624 count of 4", nullptr, [](Tree& t) { first_run(top(t, 0x2624)) = le32(4); }, false, true,
       "0x2624: 3 strips for 3 tracks"},
      {"an audio track with an aux strip", nullptr, [](Tree& t) { strip(t, 0)->ctype = 0x261e; }, false,
       true, "strip 1 is 0x261e, not the strip of its kind"},
      {"an aux with an instrument strip", nullptr, [](Tree& t) { strip(t, 2)->ctype = 0x2621; }, false,
       true, "strip 3 is 0x2621, not the strip of its kind"},
      {"a strip without its track's id", nullptr,
       [](Tree& t) { strip(t, 1)->parts.back()->data.replace(4 + 4 + 4, 1, "\x09"); }, false, true,
       "strip 2 does not hold the id of track b'Bass'"},
      {"no counters", nullptr, [](Tree& t) { first_run(strip(t, 0)->parts[0])[2] = 11; }, false, true,
       "strip 1: 0 runs look like the ten counters, expected 1"},
      {"counters twice", nullptr,
       [](Tree& t) {
         // Part 0 of a strip is its 0x261b, whose own first run holds the ten counters. A copy of
         // that run behind an extra block gives two runs that look alike, and the reader must
         // refuse instead of taking the first.
         Node* head = strip(t, 1)->parts[0];
         head->parts.push_back(t.new_block(1, 0x2000, {}));
         head->parts.push_back(t.clone_block(*head->parts[0]));
       },
       false, true, "strip 2: 2 runs look like the ten counters, expected 1"},
      {"a block after the 0x261b", nullptr,
       [](Tree& t) { strip(t, 0)->parts.mut()[1] = t.new_block(1, 0x2000, {}); }, false, true,
       "strip 1: no run after 0x261b"},
      {"the run after the 0x261b of another place", nullptr,
       [](Tree& t) { strip(t, 1)->parts[1]->data.replace(0, 4, le32(0)); }, false, true,
       "strip 2: the run after 0x261b is 00000000010001000000ffff (an order not taught)"},
      {"the run after the 0x261b without its end", nullptr,
       [](Tree& t) { strip(t, 0)->parts[1]->data.back() = 0; }, false, true,
       "strip 1: the run after 0x261b is 00000000010000000000ff00 (an order not taught)"},
      {"two 0x2015", nullptr,
       [](Tree& t) { strip(t, 0)->parts.push_back(t.clone_block(*flags_of(t, 0))); }, false, true,
       "strip 1: 2 0x2015"},
      {"a 4-byte last flag run", nullptr, [](Tree& t) { flags_of(t, 0)->parts.back()->data.resize(4); },
       false, true, "strip 1: 0x2015 does not end with 0x2580 and an 8-byte run"},
      {"a first flag run of another length", nullptr,
       [](Tree& t) { flags_of(t, 1)->parts[1]->data += "x"; }, false, true,
       "strip 2: the first flag run is 000000000000000004000000000000000000000000000000000078"},
      {"an aux's 61-byte flag run", nullptr, [](Tree& t) { flags_of(t, 2)->parts[1]->data.pop_back(); },
       false, true, "strip 3: the flag runs of the aux's 0x2015 are not the 62-byte and the 8-byte one"},
      {"an aux's last flag of 2", nullptr,
       [](Tree& t) { flags_of(t, 2)->parts.back()->data = le32(0) + le32(2); }, false, true,
       "strip 3: the flag runs of the aux's 0x2015 are not the 62-byte and the 8-byte one"},
      {"the two flags differ", nullptr, [](Tree& t) { flags_of(t, 0)->parts.back()->data = Bytes(8, '\0'); },
       false, true, "strip 1: the two flags differ"},
      {"the two flags differ, lenient", nullptr,
       [](Tree& t) { flags_of(t, 0)->parts.back()->data = Bytes(8, '\0'); }, true, true, "no failure"},
      {"two tracks hold the flags", nullptr,
       [](Tree& t) {
         // Both flags of Bass are set, in the first run and in the end run. Setting one alone
         // would be refused earlier as two flags that differ, and the check that one track holds
         // them would not be reached.
         flags_of(t, 1)->parts[1]->data[0] = 1;
         flags_of(t, 1)->parts.back()->data = le32(0) + le32(1);
       },
       false, true, "2 tracks hold the two 0x2015 flags, expected 1"},
      {"no track holds the flags", [](F& f) { f.flag_holder = -1; }, nullptr, false, true,
       "0 tracks hold the two 0x2015 flags, expected 1"},
      // Groups, track references, I/O setup, folder.
      {"<ALL> without a track", nullptr,
       [](Tree& t) { first_run(kids(top(t, 0x202b), 0x202a)[0]).replace(16, 4, le32(2)); }, false, true,
       "0x202a: <ALL> does not list tracks 0..2"},
      {"a 0x2589 missing", nullptr,
       [](Tree& t) {
         // The 0x258a is found by its id in the tree's block list, not through top() as the other
         // lists are. Taking out one child leaves 2 references for 3 tracks.
         std::vector<BlockPath> all;
         t.block_list(all);
         for (const BlockPath& b : all)
           if (b.block->ctype == 0x258a) b.block->parts.erase(b.block->parts.begin() + 2);
       },
       false, true, "0x258a: 2 0x2589 for 3 tracks"},
      {"no I/O setup", nullptr, [](Tree& t) { top(t, 0x1022)->ctype = 0x1023; }, false, true,
       "expected one I/O setup (0x1022), found 0"},
      {"an I/O path without a first run", nullptr,
       [](Tree& t) { kids(top(t, 0x1022), 0x1021)[1]->parts = {t.new_block(1, 0x1020, {})}; }, false, true,
       "I/O path 1 has no first run"},
      {"an I/O path of no channel", [](F& f) { f.io_paths.push_back({0, "None", 0, 0xffff, {}, 1}); }, nullptr, false,
       true, "I/O path b'None' does not fit the layout"},
      {"an I/O path of 65 channels", [](F& f) { f.io_paths.push_back({0, "Many", 65, 0xffff, {}, 1}); }, nullptr, false,
       true, "I/O path b'Many' does not fit the layout"},
      {"an I/O path cut short", nullptr,
       [](Tree& t) { first_run(kids(top(t, 0x1022), 0x1021)[0]).resize(34); }, false, true,
       "I/O path b'In 1' does not fit the layout"},
      {"an I/O path its own parent", [](F& f) { f.io_paths[1].parent = 1; }, nullptr, false, true,
       "I/O path b'In 1-2' names a later path as its parent"},
      {"an I/O path a later one's child", [](F& f) { f.io_paths[0].parent = 2; }, nullptr, false, true,
       "I/O path b'In 1' names a later path as its parent"},
      {"no .ptx name after the folder", [](F& f) { f.file_name = "Song.wav"; }, nullptr, false, true,
       "0x2067: the session's folder was not found (path parts, a 16-letter string, a .ptx name)"},
  };
  return table;
}

// Each row starts from a fresh form and a fresh session, so no damage carries over to the next
// one. The order is fixed: the form is changed, the session built and parsed, the tree edited,
// then read.
TEST(sessionview, refusals) {
  for (const Row& row : rows()) {
    SCOPED_TRACE(row.name);
    testing::SessionForm form = three_tracks();
    if (row.form) row.form(form);
    Built s(form);
    if (row.edit) row.edit(s.tree);
    SessionView view;
    // The plain bytes are passed as they were built, since an edit changes the tree alone.
    const std::string failed = failure_of([&] { view.read(s.tree, s.plain, row.lenient, row.aux); });
    // The string_view makes the comparison go by characters; two const char pointers would be
    // compared by address. "no failure" is what failure_of() gives when nothing was refused, so it
    // gets no "Refuse: " in front.
    EXPECT_EQ(failed, std::string_view(row.message) == "no failure" ? row.message : "Refuse: " + std::string(row.message));
  }
}

// ---------------------------------------------------------------------------------------------
// Real sessions: the view refuses them all, at the first check that fails. Where the name list
// reads (the sessions of audio tracks only), the strips alone show the flag runs that differ.

struct RealCase {
  // The path below the fixtures folder, also used as the trace text of the case.
  const char* path;
  const char* strict;   // SessionView::read, not lenient, no aux
  const char* lenient;  // lenient, aux tracks accepted
  // read() stops at the channel entries in these sessions, before the strips, so the strips are
  // tried on their own to show what they would be refused for.
  const char* strips;   // read_names and read_strips alone, lenient; empty when the names refuse
};
// The strict and lenient texts are the same in each case: lenient mode with aux tracks accepted
// still refuses kinds 1, 7 and 8, and a 0x1014 that does not fit its layout.
constexpr RealCase kReal[] = {
    {"ptx/RegionTest.ptx", "Refuse: IN: 0x1014 b'Track_Name' does not fit the layout (1 channels, 44 bytes)",
     "Refuse: IN: 0x1014 b'Track_Name' does not fit the layout (1 channels, 44 bytes)",
     "Refuse: strip 1: 0x2015 does not end with 0x2580 and an 8-byte run"},
    {"ptx/TestPTX.ptx",
     "Refuse: track 3 b'MIDI 1' is of kind 0001: this reader takes a session of audio tracks only",
     "Refuse: track 3 b'MIDI 1' is of kind 0001: this reader takes a session of audio tracks only",
     ""},
    {"ptx/modern/FoolMe/Fool Me - Public Domain Release.ptx",
     "Refuse: track 3 b'Vocal Melody' is of kind 0007: this reader takes a session of audio tracks "
     "only",
     "Refuse: track 3 b'Vocal Melody' is of kind 0007: this reader takes a session of audio tracks "
     "only",
     ""},
    {"ptx/modern/GAM250/GAM 250 Final Project.ptx",
     "Refuse: track 1 b'Half_Life_2_MP4_Convert' is of kind 0008: this reader takes a session of "
     "audio tracks only",
     "Refuse: track 1 b'Half_Life_2_MP4_Convert' is of kind 0008: this reader takes a session of "
     "audio tracks only",
     ""},
    {"ptx/modern/GAM250/Session File Backups/GAM 250 Final Project.bak.042.ptx",
     "Refuse: track 1 b'Half_Life_2_MP4_Convert' is of kind 0008: this reader takes a session of "
     "audio tracks only",
     "Refuse: track 1 b'Half_Life_2_MP4_Convert' is of kind 0008: this reader takes a session of "
     "audio tracks only",
     ""},
    {"ptx/modern/ReipTest/Reip Test.ptx",
     "Refuse: IN: 0x1014 b'Earthworks.01' does not fit the layout (1 channels, 47 bytes)",
     "Refuse: IN: 0x1014 b'Earthworks.01' does not fit the layout (1 channels, 47 bytes)",
     "Refuse: strip 1: 0x2015 does not end with 0x2580 and an 8-byte run"},
};

TEST(sessionview, refuses_the_real_sessions) {
  // The real sessions may be absent, and the test is then skipped instead of failed.
  if (testing::fixtures_dir().empty()) GTEST_SKIP() << "no fixtures";
  for (const RealCase& r : kReal) {
    SCOPED_TRACE(r.path);
    const Bytes in = testing::read_file(testing::fixture(r.path));
    // The one flag serves as both lenient and aux, so the two rounds are the strictest and the
    // most tolerant read. Tree and view are made anew for each round, so nothing from the first
    // read reaches the second.
    for (const bool lenient : {false, true}) {
      Tree tree;
      Bytes plain;
      std::string reason;
      // The load has to succeed first, which proves that the refusal below comes from the view and
      // not from reading the stored bytes.
      ASSERT_TRUE(ptxtree::load(in, plain, tree, reason)) << reason;
      SessionView view;
      EXPECT_EQ(failure_of([&] { view.read(tree, plain, lenient, lenient); }), lenient ? r.lenient : r.strict);
    }
    // An empty text marks a session whose names are refused already. read_names() is called below
    // outside failure_of(), so such a session must not get that far.
    if (*r.strips == '\0') continue;
    Tree tree;
    Bytes plain;
    std::string reason;
    ASSERT_TRUE(ptxtree::load(in, plain, tree, reason)) << reason;
    SessionView view;
    // These two fields are set by hand because read(), which takes them as arguments, is not
    // called.
    view.tree = &tree;
    view.lenient = true;
    // The names must be read before the strips, as a strip is checked against the number, kind and
    // id of the tracks found here.
    view.read_names();
    EXPECT_EQ(failure_of([&] { view.read_strips(); }), r.strips);
  }
}

}  // namespace
}  // namespace korrin
