// The clip index: what it reads from a session built in the taught forms, every refusal of a
// form not taught (one node of the parsed tree changed at a time), and the real sessions.
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "clips/ptx_addclips.h"
#include "tracks/ptx_addtracks.h"
#include "media/ptx_audioprobe.h"
#include "session/ptx_clipindex.h"
#include "runtime/ptx_compat.h"
#include "clips/ptx_parttext.h"
#include "session/ptx_ptxtree.h"
#include "session/ptx_setstrip.h"
#include "support/audio_builder.h"
#include "support/session_builder.h"
#include "support/support.h"
#include "support/volume_machine.h"

namespace korrin {
namespace {

using testing::block;
using testing::failure_of;
using testing::le32;
using testing::pt;

// A session with the clip side, parsed.
struct Built {
  // The bytes as built. Tests pass them to make_clip_index beside a tree they have since altered,
  // so the two need not agree.
  Bytes plain;
  Tree tree;
  explicit Built(const testing::SessionForm& form) : plain(testing::session_plain(form)) {
    testing::parse_session(plain, tree);
  }
  Node* top(std::int32_t ctype) const { return tree.find_top_level(ctype); }
  // A reference into the tree, so a test edits the session by assigning to it. Part 0 is the
  // default because the blocks asked for here begin with a raw run that holds their count or
  // header.
  Bytes& run(std::int32_t ctype, std::size_t part = 0) { return top(ctype)->parts[part]->data; }
  Node* raw(std::string_view bytes) { return tree.new_raw(-1, bytes); }
  Node* made(std::int32_t ctype, std::vector<Node*> parts) { return tree.new_block(1, ctype, parts); }
};

testing::SessionForm two_tracks() {
  testing::SessionForm form;
  form.clip_side = true;
  form.tracks = {{0, "Mono", 1, 0}, {0, "Stereo", 2, 0}};
  form.files = {{"a.wav"}, {"b.wav"}};
  form.files[1].channels = 2;
  form.clips = {{"a", 0, 48000, 0, 0}, {"a-01", 100, 200, 0, 8}, {"b", 0, 48000, 1, 0}};
  return form;
}

TEST(clipindex, reads_the_clip_side) {
  Built s(two_tracks());
  const ClipIndex index = make_clip_index(s.tree, s.plain);
  EXPECT_EQ(index.tree, &s.tree);
  EXPECT_EQ(index.session_bytes, s.plain);
  EXPECT_EQ(index.rate, 48000u);
  EXPECT_EQ(index.rate_byte_1, 0x18u);
  // Parts of the 0x2519 with two tracks: 0 is the header with the name list, 1 and 2 the first set
  // of 0x251a, 3 the second count, 4 and 5 the second set, 6 the media run and 7 the 0x2716. So
  // track n has its blocks at 1 + n and 4 + n.
  EXPECT_EQ(index.track_list, s.top(0x2519));
  EXPECT_EQ(index.track_header, s.top(0x2519)->parts[0]);
  EXPECT_EQ(index.format_codes, (std::vector<std::uint32_t>{1, 2}));
  EXPECT_EQ(index.name_count_at, 18u);
  ASSERT_EQ(index.tracks.size(), 2u);
  EXPECT_EQ(index.tracks[1].name, "Stereo");
  EXPECT_EQ(index.tracks[1].kind, 0);
  // The runs are the last parts of the track's 0x251a in the first and in the second set.
  const Node* list = s.top(0x2519);
  ASSERT_EQ(index.tracks[1].runs.size(), 2u);
  EXPECT_EQ(index.tracks[1].runs[0], list->parts[2]->parts.back());
  EXPECT_EQ(index.tracks[1].runs[1], list->parts[5]->parts.back());
  EXPECT_EQ(index.media_run, list->parts[6]);
  EXPECT_EQ(index.bit_depths, (std::vector<std::uint32_t>{32}));
  EXPECT_EQ(index.channel_counts, (std::vector<std::uint32_t>{1, 2}));
  EXPECT_EQ(index.track_entries, (std::map<Bytes, std::vector<std::uint32_t>>{{"Mono", {1}}, {"Stereo", {2}}}));
  // One playlist for the mono track and two for the stereo one, so track and playlist numbers
  // part: playlist 2 still belongs to track 1.
  ASSERT_EQ(index.playlists.size(), 3u);
  EXPECT_EQ(index.playlist_blocks, ptxtree::children_with_id(*s.top(0x1054), 0x1052));
  EXPECT_EQ(index.playlists[2].block, index.playlist_blocks[2]);
  EXPECT_EQ(index.playlists[2].name, "Stereo");
  EXPECT_EQ(index.playlists[2].count, 1u);
  EXPECT_EQ(index.volumes, s.top(0x0f3d));
  EXPECT_EQ(index.volumes_count_run, s.top(0x0f3d)->parts[0]);
  EXPECT_EQ(index.volume_count, 1u);
  EXPECT_EQ(index.files, s.top(0x1004));
  EXPECT_EQ(index.files_count_run, s.top(0x1004)->parts[0]);
  EXPECT_EQ(index.file_count, 2u);
  EXPECT_EQ(index.clip_list, s.top(0x262a));
  EXPECT_EQ(index.clip_list_count_run, s.top(0x262a)->parts[0]);
  EXPECT_EQ(index.clip_count, 3u);
  ASSERT_EQ(index.save_ids.size(), 1u);
  EXPECT_EQ(index.save_ids[0].high, 0x200u);
  EXPECT_EQ(index.save_ids[0].low, 0x1e2d3c4bu);

  // The index points at nodes the tree owns. Freeing a copy empties that copy's own containers and
  // must leave the first index as it was.
  ClipIndex copy = index;
  free_clip_index(copy);
  EXPECT_TRUE(copy.tracks.empty() && copy.track_entries.empty() && copy.session_bytes.empty());
  EXPECT_EQ(index.tracks.size(), 2u);
}

TEST(clipindex, empty_lists) {
  // With nothing in the lists the blocks still stand with their count runs, 0x262a being that run
  // alone, so zero counts are read and not refused.
  testing::SessionForm form = two_tracks();
  form.files.clear();
  form.clips.clear();
  Built s(form);
  const ClipIndex index = make_clip_index(s.tree, s.plain);
  EXPECT_EQ(index.clip_count, 0u);
  EXPECT_EQ(index.file_count, 0u);
  EXPECT_EQ(index.volume_count, 0u);
  EXPECT_EQ(s.top(0x262a)->parts.size(), 1u);
}

TEST(clipindex, channel_text) {
  testing::SessionForm form = two_tracks();
  form.alt_playlists = {{"Mono", 1}};  // a second mono 0x1014 of the same name
  Built s(form);
  const ClipIndex index = make_clip_index(s.tree, s.plain);
  // The text is a Python-style list of the channel counts that track_entries holds for the name,
  // one for each 0x1014 of that name, and None when there is none.
  EXPECT_EQ(clip_channel_text(index, "Mono"), "[1, 1]");
  EXPECT_EQ(clip_channel_text(index, "Stereo"), "[2]");
  EXPECT_EQ(clip_channel_text(index, "Other"), "None");
}

// The 11-byte run ending the first 0x251a of track 0.
Bytes& set_run(Built& s) { return s.top(0x2519)->parts[1]->parts.back()->data; }

// Byte 6 says whether the track holds clips: 0 and 1 pass, 2 is refused like a malformed run. The
// change is made in the first set alone, and that is enough for a refusal.
TEST(clipindex, holds_clips_byte) {
  for (char byte : {0, 1, 2}) {
    SCOPED_TRACE(static_cast<int>(byte));
    Built s(two_tracks());
    set_run(s)[6] = byte;
    const std::string got = failure_of([&] { make_clip_index(s.tree, s.plain); });
    EXPECT_EQ(got, byte < 2 ? "no failure" : "Refuse: 0x251a of b'Mono' does not end in the 11-byte run");
  }
}

// Bytes 9 and 10 of the 11-byte run hold the track's colour as the strips element writes it:
// fe ff for none, or one of the 69 colours (25 to 47, 49 to 71, 73 to 95); nothing else passes.
TEST(clipindex, colour_bytes) {
  // The cases sit on both sides of the ranges' ends, with 48 and 72 in the gaps. 0x0119 has 0x19,
  // a taught 25, in its low byte, and 0xfe lacks the ff of "no colour", so both bytes have to be
  // checked.
  const struct {
    std::uint32_t value;
    bool taught;
  } cases[] = {
      {0xfffe, true}, {25, true},  {47, true},  {49, true},    {71, true},    {73, true},
      {95, true},     {0, false},  {24, false}, {48, false},   {72, false},   {96, false},
      {1, false},     {23, false}, {0xffff, false}, {0xfe, false}, {0x0119, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    Built s(two_tracks());
    set_run(s).replace(9, 2, testing::le16(c.value));
    EXPECT_EQ(failure_of([&] { make_clip_index(s.tree, s.plain); }),
              c.taught ? "no failure" : "Refuse: 0x251a of b'Mono' does not end in the 11-byte run");
  }
}

// A track coloured by the strips writer still gives a clip index, and the clip step places
// clips on it: the colour in its 0x251a runs is one the index takes.
TEST(clipindex, a_track_coloured_by_the_strips_writer) {
  std::vector<addtracks::NewTrackReport> reports;
  const Bytes plain_track = addtracks::add_tracks(
      testing::read_file(std::string(KORRIN_SOURCE_DIR) + "/data/faltrix_empty_48k24.ptx"),
      {{"Audio 1", 1}}, reports);
  StripTable table(plain_track);
  StripRequest q;
  q.track = "Audio 1";
  q.asked[4] = true;
  q.color = 12;
  EXPECT_EQ(setstrip::write_strips(table, {q}),
            std::vector<std::string>{"track 1 'Audio 1': color None -> 12"});
  Bytes coloured;
  std::string reason;
  // The table's tree is written out and read back below, so the index sees the session as a file
  // would hold it and not the writer's own nodes.
  ASSERT_TRUE(ptxtree::serialize_and_scramble(table.tree, coloured, reason)) << reason;

  {
    Tree tree;
    Bytes plain;
    ptxtree::load_proven(tree, coloured, plain);
    const ClipIndex index = make_clip_index(tree, plain);
    ASSERT_EQ(index.tracks.size(), 1u);
    // Both sets must carry the colour. 12 is written as 36, hence 24 00, which lies in the first
    // range, 25 to 47.
    for (const Node* run : index.tracks[0].runs)
      EXPECT_EQ(compat::hex(run->data.substr(9)), "2400");
  }

  testing::VolumeMachine machine(testing::VolumeMachine::Form::windows);
  machine.drives["D:"] = {"Media", 0x44332211};
  const char* path = "D:\\Sessions\\Song\\Audio Files\\take.wav";
  // 24-bit mono takes 3 bytes a frame, so this is 4800 frames, a tenth of a second at 48000, and
  // the part asked for below ends well inside it.
  machine.add_file(path, testing::wav_file(1, 1, 48000, 24, Bytes(3 * 4800, '\1')), 1000, 900);
  const AudioProbe probe = probe_audio_file(machine, path, {1});
  PartFacts facts;
  const Bytes out = addclips::run_mono(machine, coloured, probe, "Audio 1",
                                       {parse_part("take-01=100+200@1000", facts)}, facts);
  Tree tree;
  Bytes plain;
  ptxtree::load_proven(tree, out, plain);
  const ClipIndex index = make_clip_index(tree, plain);
  ASSERT_EQ(index.playlists.size(), 1u);
  // The one part makes one playlist entry but leaves two clips in the list, so the two counts must
  // not be expected to match.
  EXPECT_EQ(index.playlists[0].count, 1u);
  EXPECT_EQ(index.clip_count, 2u);
  // With the clip placed, byte 6 is 01 in both sets and bytes 9 and 10 still hold 24 00: the clip
  // step must not wipe the colour.
  for (const Node* run : index.tracks[0].runs) EXPECT_EQ(compat::hex(run->data.substr(6)), "0100002400");
}

TEST(clipindex, save_ids) {
  // Two runs of the 0x2067 around a block: an id straddling the join is found, and one that
  // starts 15 bytes before the end is passed over.
  Built s(two_tracks());
  Node* save = s.top(0x2067);
  // An id is 16 bytes: four zero bytes, 42, then the low word and the high word.
  const Bytes id = Bytes(4, '\0') + le32(42) + le32(7) + le32(9);
  // The runs join without the block between them into 2 + 6 + 10 + 1 + 15 = 34 bytes. The whole id
  // starts at 2; the cut one starts at 19, one byte past the last place, 18, where 16 bytes still
  // fit.
  save->parts = {s.raw("xy" + id.substr(0, 6)), s.made(0x1000, {s.raw("q")}), s.raw(id.substr(6) + "z"),
                 s.raw(id.substr(0, 15))};
  ClipIndex index = make_clip_index(s.tree, s.plain);
  ASSERT_EQ(index.save_ids.size(), 1u);
  EXPECT_EQ(index.save_ids[0].high, 9u);
  EXPECT_EQ(index.save_ids[0].low, 7u);

  // With just the cut id left the index is refused, not returned with an empty save_ids.
  save->parts = {s.raw("xy"), s.raw(id.substr(0, 15))};
  EXPECT_EQ(failure_of([&] { make_clip_index(s.tree, s.plain); }),
            "Refuse: 0x2067: no save id of the form 2a000000 A B (a session last saved by an older "
            "Pro Tools?)");
}

TEST(clipindex, refusals) {
  struct Case {
    const char* message;
    std::function<void(Built&)> change;
  };
  // Nine zero bytes and fe ff: no clips and no colour. The explicit length is needed because the
  // text holds NULs.
  const Bytes eleven("\0\0\0\0\0\0\0\0\0\xfe\xff", 11);
  // Places changed in the 0x2519 header run: byte 18 starts the count of names, so 3 there asks
  // for one name more than the two present. Entries start at 22 with two bytes, then the name's
  // length at 24, so 200 written there points past the run's end. Bytes added or taken at the end
  // leave the list too long or too short.
  const Case cases[] = {
      {"Refuse: 0x1028 is too short to hold the session's rate", [](Built& s) { s.run(0x1028).resize(5); }},
      {"Refuse: 0x1028: part 0 is not a raw run",
       [](Built& s) { s.top(0x1028)->parts = {s.made(0x1000, {})}; }},
      {"Refuse: 0x2519: no track list", [](Built& s) { s.run(0x2519)[0] = 2; }},
      {"Refuse: 0x2519: no track list", [](Built& s) { s.run(0x2519).resize(17); }},
      {"Refuse: 0x2519: header does not fit", [](Built& s) { s.run(0x2519)[10] = 64; }},
      {"Refuse: 0x2519: header does not fit", [](Built& s) { s.run(0x2519)[10] = 40; }},
      {"Refuse: 0x2519: name list runs out", [](Built& s) { s.run(0x2519)[18] = 3; }},
      {"Refuse: 0x2519: name list entry does not fit", [](Built& s) { s.run(0x2519).pop_back(); }},
      {"Refuse: a string runs past its run",
       [](Built& s) { s.run(0x2519).replace(24, 4, le32(200)); }},
      {"Refuse: 0x2519: 3 byte(s) after the name list", [](Built& s) { s.run(0x2519) += "abc"; }},
      {"Refuse: 0x2519: the count before the second set is not 2", [](Built& s) { s.run(0x2519, 3) = le32(3); }},
      {"Refuse: 0x2519: the count before the second set is not 2",
       [](Built& s) { s.run(0x2519, 3) = le32(2) + "x"; }},
      {"Refuse: 0x2519: 2 and 3 0x251a for 2 tracks",
       [](Built& s) {
         // Parts 4 and 5 are the second set; a copy put in front of 4 makes it three against the
         // first set's two.
         Parts& parts = s.top(0x2519)->parts;
         parts.insert(parts.begin() + 4, s.tree.clone_block(*parts[4]));
       }},
      {"Refuse: 0x2519: 1 and 1 0x251a for 2 tracks",
       [](Built& s) {
         // The track Stereo leaves both sets, so they agree with each other and just the number of
         // names gives them away. Part 5 goes before part 2, since erasing 2 first would move the
         // later block to 4.
         Parts& parts = s.top(0x2519)->parts;
         parts.erase(parts.begin() + 5);
         parts.erase(parts.begin() + 2);
       }},
      {"Refuse: 0x2519 media run: part 6 is not a raw run",
       [](Built& s) { s.top(0x2519)->parts.mut()[6] = s.made(0x2716, {}); }},
      {"Refuse: 0x2519: no 0x2716 after the media run", [](Built& s) { s.top(0x2519)->parts.mut()[7] = s.raw("x"); }},
      {"Refuse: 0x2519: no 0x2716 after the media run", [](Built& s) { s.top(0x2519)->parts.resize(7); }},
      {"Refuse: 0x251a of b'Stereo' does not match the name list",
       [](Built& s) { s.top(0x2519)->parts[5]->parts[0]->data[9] = 't'; }},
      {"Refuse: 0x251a of b'Mono' does not match the name list",
       [](Built& s) { s.top(0x2519)->parts[1]->parts[0]->data[0] = 2; }},
      {"Crash: struct.error: unpack_from requires a buffer of at least 2 bytes",
       [](Built& s) { s.top(0x2519)->parts[1]->parts[0]->data = Bytes(1, '\0'); }},
      {"Refuse: 0x251a of b'Mono' does not end in the 11-byte run",
       [](Built& s) { set_run(s).pop_back(); }},
      {"Refuse: 0x251a of b'Mono' does not end in the 11-byte run", [](Built& s) { set_run(s)[9] = 0; }},
      {"Refuse: 0x251a of b'Mono' does not end in the 11-byte run",
       [&](Built& s) { s.top(0x2519)->parts[1]->parts.push_back(s.made(0x4420, {s.raw(eleven)})); }},
      {"Refuse: 0x2519: the media run is 11 bytes", [](Built& s) { s.run(0x2519, 6).resize(11); }},
      {"Refuse: 0x2519: the media run's first list does not fit", [](Built& s) { s.run(0x2519, 6)[4] = 16; }},
      {"Refuse: 0x2519: the media run's first list does not fit", [](Built& s) { s.run(0x2519, 6)[4] = 4; }},
      {"Refuse: 0x2519: the media run's second list does not fit", [](Built& s) { s.run(0x2519, 6) += "ab"; }},
      {"Refuse: 0x2519: the media run's second list does not fit", [](Built& s) { s.run(0x2519, 6)[10] = 16; }},
      {"Refuse: 0x1014 b'Mono' is too short",
       [](Built& s) { s.top(0x1015)->parts[1]->parts[0]->data.resize(12); }},
      {"Refuse: 0x1054: the count is not the number of 0x1052", [](Built& s) { s.run(0x1054) = le32(2); }},
      {"Refuse: 0x1054: the count is not the number of 0x1052", [](Built& s) { s.run(0x1054) += "x"; }},
      {"Refuse: 0x1052 b'Mono' is too short",
       [](Built& s) { s.top(0x1054)->parts[1]->parts[0]->data.resize(10); }},
      {"Refuse: 0x1052 b'Mono': the count is not the number of 0x1050",
       [](Built& s) { s.top(0x1054)->parts[1]->parts[0]->data[8] = 2; }},
      {"Refuse: 0x1052 b'Mono': the count is not the number of 0x1050",
       [](Built& s) { s.top(0x1054)->parts[1]->parts.push_back(s.made(0x1051, {})); }},
      // Empty playlists: one in ticks (02 00), one with a second part.
      {"Refuse: 0x1052 b'Mono': an empty one does not end 01 00",
       [](Built& s) { s.top(0x1054)->parts[1]->parts = {s.raw(pt("Mono") + le32(0) + Bytes("\x02\0", 2))}; }},
      {"Refuse: 0x1052 b'Mono': an empty one does not end 01 00",
       [](Built& s) {
         s.top(0x1054)->parts[1]->parts = {s.raw(pt("Mono") + le32(0) + Bytes("\x01\0", 2)), s.raw("x")};
       }},
      {"Refuse: 0x0f3d: the count is not the number of blocks", [](Built& s) { s.run(0x0f3d) = le32(2); }},
      {"Refuse: 0x1004 does not start with a count", [](Built& s) { s.run(0x1004) += "x"; }},
      {"Refuse: 0x1004: the count is not the number of 0x1003", [](Built& s) { s.run(0x1004) = le32(3); }},
      {"Refuse: 0x262a: the count is not the number of blocks", [](Built& s) { s.run(0x262a) = le32(2); }},
      {"Refuse: expected one top-level 0x262a, found 0",
       [](Built& s) { s.top(0x262a)->ctype = 0x262b; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    // A new session for each case, since a change stays in the tree and an earlier fault could
    // hide a later one.
    Built s(two_tracks());
    c.change(s);
    // The whole text is compared, with its first word: Refuse for a form not taught, Crash for the
    // Python error named in the message.
    EXPECT_EQ(failure_of([&] { make_clip_index(s.tree, s.plain); }), c.message);
  }
  // An empty playlist ending 01 00 passes.
  Built s(two_tracks());
  // The same node as in the refused cases, but with 01 in place of 02 and no second part; its
  // count of 0 is then read as an empty playlist.
  s.top(0x1054)->parts[1]->parts = {s.raw(pt("Mono") + le32(0) + Bytes("\x01\0", 2))};
  EXPECT_EQ(make_clip_index(s.tree, s.plain).playlists[0].count, 0u);
}

// Every 0x251a of the track list ends in a taught 11-byte run afterwards (the real sessions'
// older forms end otherwise), so that the rest of the index can be read.
void give_taught_set_runs(Tree& tree) {
  const Bytes eleven("\0\0\0\0\0\0\0\0\0\xfe\xff", 11);
  // The run is appended, not written over the old end, because the index looks at the block's last
  // part. Both sets are direct children of the 0x2519, so one loop reaches them.
  for (Node* set : ptxtree::children_with_id(*tree.find_top_level(0x2519), 0x251a))
    set->parts.push_back(tree.new_raw(-1, eleven));
}

// A session with no track keeps its second count of 0 and its media run in the name list's
// first run, as every empty session holds it: the index reads no track and the media run's
// lists, and the tree still writes the bytes it was read from.
TEST(clipindex, a_session_with_no_track) {
  for (const char* name : {"faltrix_empty_44100_24.ptx", "faltrix_empty_48k24.ptx",
                           "faltrix_empty_96000_24.ptx", "faltrix_empty_192000_24.ptx"}) {
    SCOPED_TRACE(name);
    const Bytes in = testing::read_file(std::string(KORRIN_SOURCE_DIR) + "/data/" + name);
    Tree tree;
    Bytes plain;
    std::string reason;
    ASSERT_TRUE(ptxtree::load(in, plain, tree, reason)) << reason;
    const ClipIndex index = make_clip_index(tree, plain);
    EXPECT_TRUE(index.tracks.empty());
    // The header ends right after the 4 bytes of the name count; the second count and the media
    // run, which follow in the same run of the file, are not part of it.
    EXPECT_EQ(index.track_header->data.size(), index.name_count_at + 4);
    EXPECT_FALSE(index.bit_depths.empty());
    EXPECT_EQ(index.clip_count, 0u);
    Bytes out;
    ASSERT_TRUE(tree.serialize(out, reason)) << reason;
    // Building the index must not change what the tree writes, although the index shows the first
    // run shorter than the file has it.
    EXPECT_EQ(out, plain);
  }
  // The empty form's own refusals: no second count of 0, or a set block beside a count of 0.
  const Bytes in =
      testing::read_file(std::string(KORRIN_SOURCE_DIR) + "/data/faltrix_empty_48k24.ptx");
  Tree tree;
  Bytes plain;
  std::string reason;
  ASSERT_TRUE(ptxtree::load(in, plain, tree, reason)) << reason;
  Node* list = tree.find_top_level(0x2519);
  Bytes& run = list->parts[0]->data;
  // run is a reference into the node, so a copy is needed to undo the change.
  const Bytes kept = run;
  // The name count takes bytes 18 to 21, so the second count starts at 22; with 1 there it is no
  // longer the required 0.
  run[22] = 1;
  EXPECT_EQ(failure_of([&] { make_clip_index(tree, plain); }),
            "Refuse: 0x2519: no second count of 0 after an empty name list");
  // Put back first, or the second refusal could be hidden by the earlier one.
  run = kept;
  list->parts.push_back(tree.new_block(1, 0x251a, {tree.new_raw(-1, Bytes(11, '\0'))}));
  EXPECT_EQ(failure_of([&] { make_clip_index(tree, plain); }),
            "Refuse: 0x2519: a count of 0 and 0x251a blocks");
}

TEST(clipindex, real_sessions) {
  if (testing::fixtures_dir().empty()) GTEST_SKIP() << "no fixtures";
  struct Case {
    const char* file;
    const char* refusal;
    std::uint32_t rate, tracks, files, clips;
  };
  const Case cases[] = {
      {"ptx/RegionTest.ptx", "0x251a of b'Track_Name' does not end in the 11-byte run", 44100, 4, 1, 3},
      {"ptx/TestPTX.ptx", "0x251a of b'monoTone' does not end in the 11-byte run", 48000, 5, 4, 4},
      {"ptx/modern/FoolMe/Fool Me - Public Domain Release.ptx",
       "0x251a of b'Scratch Vox' does not end in the 11-byte run", 48000, 28, 13, 25},
      {"ptx/modern/ReipTest/Reip Test.ptx",
       "0x251a of b'94224__reaktorplayer__sine-sweep-20-hz-to-20-khz-10-seconds' does not end in the "
       "11-byte run",
       48000, 2, 2, 13},
      // The name list of these begins with other bytes than 01 00 00 00.
      {"ptx/modern/GAM250/GAM 250 Final Project.ptx", "0x2519: no track list", 0, 0, 0, 0},
      {"ptx/modern/GAM250/Session File Backups/GAM 250 Final Project.bak.042.ptx",
       "0x2519: no track list", 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const Bytes in = testing::read_file(testing::fixture(c.file));
    Tree tree;
    Bytes plain;
    std::string reason;
    ASSERT_TRUE(ptxtree::load(in, plain, tree, reason)) << reason;
    EXPECT_EQ(failure_of([&] { make_clip_index(tree, plain); }), std::string("Refuse: ") + c.refusal);
    // A rate of 0 marks a session refused at the name list itself. The helper below mends just the
    // ends of the 0x251a blocks and cannot help there.
    if (c.rate == 0) continue;
    give_taught_set_runs(tree);
    const ClipIndex index = make_clip_index(tree, plain);
    EXPECT_EQ(index.rate, c.rate);
    EXPECT_EQ(index.tracks.size(), c.tracks);
    EXPECT_EQ(index.file_count, c.files);
    EXPECT_EQ(index.clip_count, c.clips);
    EXPECT_EQ(index.volume_count, 1u);
    EXPECT_FALSE(index.save_ids.empty());
  }
}

}  // namespace
}  // namespace korrin
