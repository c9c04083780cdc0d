// Alternate playlists: the blocks, numbers, ids, strip lists and index records of the Parts'
// example (record 4) and of a stereo track, read back from OUT; names and forms refused; the
// readers of strip playlist lists and of every track's playlists.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "clips/ptx_addalts.h"
#include "runtime/ptx_compat.h"
#include "session/ptx_ptxtree.h"
#include "session/ptx_sessionview.h"
#include "session/ptx_sessread.h"
#include "support/session_builder.h"

namespace korrin {
namespace {

using addalts::AltsRequest;
using testing::failure_of;
using testing::le16;
using testing::le32;
using testing::RowForm;
using testing::SerialForm;
using testing::SessionForm;

// Four stereo tracks and two mono ones: 6 0x1014 and 10 0x1052. Lead (mono) is record 4 and has
// no 0x202c; the largest serial is 9.
SessionForm six_tracks() {
  // These settings stay the same in every test built on this form. Kinds, names and channel counts
  // follow from the track rows: four times 2 channels and two times 1 give the ten 0x1052, so the
  // next free channel number is 10 and the next free record is 6.
  SessionForm form;
  form.clip_side = true;
  form.strip_200b = true;
  form.list_index = true;
  form.tracks = {{0, "Drums", 2, 0},   {0, "Keys", 2, 0}, {0, "Pads", 2, 0},
                 {0, "Strings", 2, 0}, {0, "Lead", 1, 0}, {0, "Bass", 1, 0}};
  // Each pair is a serial and the 0x1014 record it belongs to. The largest, 9, is deliberately not
  // the last pair, so a next serial taken from the last entry (6 + 1 = 7) would differ from the
  // right one (9 + 1 = 10). Record 4 has no pair, which makes Lead the track whose current
  // playlist still needs a 0x202c.
  form.serials = std::vector<SerialForm>{{5, 0}, {9, 1}, {7, 2}, {8, 3}, {6, 5}};
  return form;
}

// OUT read afresh.
struct ReadBack {
  // The node pointers and byte references handed out by the methods below point into this tree, so
  // a ReadBack has to outlive whatever a test takes from it.
  Tree tree;
  Bytes plain;
  // A failed load throws with the loader's reason, so the test stops there and the methods below
  // never work on a half-filled tree.
  explicit ReadBack(const Bytes& out) {
    std::string reason;
    if (!ptxtree::load(out, plain, tree, reason)) throw std::runtime_error(reason);
  }
  // The blocks come in the order they stand in the list, so an index into the result is the record
  // number that strips and 0x202c blocks refer to.
  std::vector<Node*> members(std::int32_t list, std::int32_t member) const {
    return ptxtree::children_with_id(*tree.find_top_level(list), member);
  }
  // Reads the u32 stored at the head of the list's first run, not the number of child blocks. A
  // list that gained a block without its count being raised would therefore show here.
  std::uint32_t count(std::int32_t list) const {
    return compat::read_u32_le(tree.find_top_level(list)->parts[0]->data.data());
  }
  // Goes through at(k), so a record that was not written ends the test with an exception instead
  // of reading past the vector. The reference is into the tree.
  const Bytes& run(std::int32_t list, std::int32_t member, std::size_t k) const {
    return members(list, member).at(k)->parts[0]->data;
  }
  // Finds the strip through the track table and lets the code's own reader take its list apart.
  // Besides returning the numbers it expects the place stored in the run to equal the track's
  // number, so each use also checks that the strip was not given another strip's place.
  std::vector<std::uint32_t> strip_list(std::size_t track) const {
    std::vector<NameListEntry> entries;
    std::vector<Node*> strips;
    sessread::track_table(tree, entries, strips);
    std::uint32_t place = 0;
    std::vector<std::uint32_t> numbers;
    addalts::read_playlist_list(*strips.at(track), "strip", place, numbers);
    EXPECT_EQ(place, track);
    return numbers;
  }
  // The strip's playlist list run, as it stands before the 0x200b.
  Bytes strip_list_run(std::size_t track) const {
    std::vector<NameListEntry> entries;
    std::vector<Node*> strips;
    sessread::track_table(tree, entries, strips);
    std::uint32_t place = 0;
    std::vector<std::uint32_t> numbers;
    // The reader returns the part it read from, and its data is copied out here. Place and numbers
    // are needed only to make the call; the caller compares raw bytes.
    return addalts::read_playlist_list(*strips.at(track), "strip", place, numbers)->data;
  }
  // The single-block records of the index entry of the list, by content id.
  std::vector<std::int32_t> index_of(std::int32_t list) const {
    // Builds the index model from the tree and flattens one entry of it. The first id in the
    // result is the list block itself, followed by its members, so a list of 7 members gives 8
    // ids.
    IndexModel model;
    std::string reason;
    EXPECT_TRUE(index_model(tree, model, reason)) << reason;
    for (const IndexEntry& e : model) {
      // An entry with one step whose type is the list is the entry for the top-level block.
      // Entries reached by longer paths are skipped, since they describe blocks nested deeper.
      if (e.steps.size() != 1 || e.steps[0].ctype != static_cast<std::uint32_t>(list)) continue;
      std::vector<std::int32_t> ids;
      for (const Node* b : ptxtree::one_block_records(e)) ids.push_back(b->ctype);
      return ids;
    }
    // With no matching entry the caller gets an empty list, and its comparison fails with a
    // readable difference.
    return {};
  }
};

// Predicts the ids that a call of add_alts on the same bytes will use. This works because the ids
// are counted on from what the session holds, so loading IN afresh and asking for the same number
// gives the same sequence.
std::vector<Bytes> ids_for(const Bytes& in, std::uint64_t count) {
  Tree tree;
  Bytes plain;
  ptxtree::load_or_raise(tree, in, plain);
  return addalts::take_ids(tree, plain, count);
}

TEST(addalts, the_record_4_example) {
  const Bytes in = testing::session_stored(six_tracks());
  // Three ids are needed: one for the new 0x1014, one for the 0x202c of the new playlist and one
  // for the 0x202c that Lead's current playlist did not have yet.
  const std::vector<Bytes> ids = ids_for(in, 3);
  // The list starts with a stray line, which must be gone afterwards: add_alts replaces what the
  // caller's list held and does not append to it.
  std::vector<std::string> lines{"emptied"};
  const Bytes out = addalts::add_alts(in, {{"Lead", {"Lead alt"}}}, lines);
  EXPECT_EQ(
      lines,
      (std::vector<std::string>{
          "'Lead': alternate playlist 'Lead alt', number 6 (a 0x1014, an empty 0x1052, a 0x202c)",
          "'Lead': its strip lists playlists [4, 6]",
      }));
  // What OUT holds, read afresh. The new 0x1014 at record 6 is Lead's entry with the new name,
  // channel 10 as u16 and as u32, and the second id made; the 0x202c of record 4 (serial 10)
  // carries the last id made, that of record 6 (serial 11) the first.
  const ReadBack back(out);
  // Both are references into back's tree. Most of the new entry is compared with Lead's own bytes,
  // so the test needs no literal values for the stretches that are merely copied.
  const Bytes& lead = back.run(0x1015, 0x1014, 4);
  const Bytes& alt = back.run(0x1015, 0x1014, 6);
  // A name is stored as a 4-byte length and its bytes, so every later offset depends on the name's
  // length. Lead ends at 8 and Lead alt at 12; the facts below count from those two points, which
  // lets equal fields be compared although they stand at different offsets.
  const std::size_t s = 4 + 4;  // after Lead's name
  const std::size_t t = 4 + 8;  // after the new name
  struct Fact {
    const char* what;
    Bytes got;
    Bytes expected;
  };
  // Numbers are turned into little-endian bytes so that one table can hold counts, block types and
  // runs alike. A 0x202c is five u32 (serial, 0, 1, record, 0) and a 12-byte id, 32 bytes in all.
  // The strip list is the strip's place as u32, a u16 count, the numbers as u32 and ff ff, here 4
  // + 2 + 8 + 2 = 16 bytes.
  const Fact facts[] = {
      {"the 0x1015 count", le32(back.count(0x1015)), le32(7)},
      {"the 0x1054 count", le32(back.count(0x1054)), le32(11)},
      {"the 0x202d count (5 + 2)", le32(back.count(0x202d)), le32(7)},
      {"0x1014 6: the name", alt.substr(0, t), testing::pt("Lead alt")},
      {"0x1014 6: the byte and channel count", alt.substr(t, 5), lead.substr(s, 5)},
      {"0x1014 6: channel 10 as u16", alt.substr(t + 5, 2), le16(10)},
      {"0x1014 6: four bytes copied", alt.substr(t + 7, 4), lead.substr(s + 7, 4)},
      {"0x1014 6: the second id made", alt.substr(t + 11, 12), ids[1]},
      {"0x1014 6: seven bytes copied", alt.substr(t + 23, 7), lead.substr(s + 23, 7)},
      {"0x1014 6: channel 10 as u32", alt.substr(t + 30, 4), le32(10)},
      {"0x1014 6: the tail copied", alt.substr(t + 34), lead.substr(s + 34)},
      {"0x1014 6: Lead's block type", le16(back.members(0x1015, 0x1014)[6]->btype),
       le16(back.members(0x1015, 0x1014)[4]->btype)},
      {"0x1052 10: empty, of the new name", back.run(0x1054, 0x1052, 10),
       testing::pt("Lead alt") + le32(0) + Bytes("\x01\0", 2)},
      {"0x202c 5: record 4", back.run(0x202d, 0x202c, 5),
       le32(10) + le32(0) + le32(1) + le32(4) + le32(0) + ids[2]},
      {"0x202c 6: record 6", back.run(0x202d, 0x202c, 6),
       le32(11) + le32(0) + le32(1) + le32(6) + le32(0) + ids[0]},
      {"0x202c 6: block type 2", le16(back.members(0x202d, 0x202c)[6]->btype), le16(2)},
      {"Lead's strip list", back.strip_list_run(4),
       le32(4) + le16(2) + le32(4) + le32(6) + Bytes("\xff\xff", 2)},
  };
  for (const Fact& f : facts) {
    // The trace puts the fact's description into the failure message; without it a mismatch would
    // show only two byte strings.
    SCOPED_TRACE(f.what);
    EXPECT_EQ(f.got, f.expected);
  }
  // The same run was compared byte for byte above; here it goes through the reader, so writer and
  // reader are shown to agree on the layout.
  EXPECT_EQ(back.strip_list(4), (std::vector<std::uint32_t>{4, 6}));
  // The index lists the new 0x1014 and 0x1052 after those of IN.
  EXPECT_EQ(back.index_of(0x1015), (std::vector<std::int32_t>{0x1015, 0x1014, 0x1014, 0x1014,
                                                              0x1014, 0x1014, 0x1014, 0x1014}));
  // The entry lists the 0x1054 itself and its 0x1052, which went from ten to eleven.
  EXPECT_EQ(back.index_of(0x1054).size(), 12u);
  // The session view reads the new playlist as an alternate of no track; the track list shows it.
  SessionView view;
  // The view is read from a second tree parsed from the plain bytes, so it does not depend on the
  // one that the comparisons above used.
  Tree copy;
  testing::parse_session(back.plain, copy);
  view.read(copy, back.plain, true, false);
  ASSERT_EQ(view.alt_playlists.size(), 1u);
  EXPECT_EQ(view.alt_playlists[0].name, "Lead alt");
  // This is the number of the playlist's first 0x1052, the same 10 that its 0x1014 names as its
  // channel, and not its record number 6.
  EXPECT_EQ(view.alt_playlists[0].index, 10u);
  const std::vector<addalts::TrackPlaylists> tracks = addalts::track_playlists(out);
  // The sizes are asserted before the elements are used, because a plain EXPECT would let the test
  // go on and index past the end.
  ASSERT_EQ(tracks.size(), 6u);
  ASSERT_EQ(tracks[4].playlists.size(), 2u);
  EXPECT_EQ(tracks[4].playlists[1].name, "Lead alt");
  // The new playlist's 0x1052 is empty, so it has no rows to count.
  EXPECT_EQ(tracks[4].playlists[1].rows, 0u);
  // OUT is a session the step takes again (from the hand-off): a third playlist follows.
  const Bytes again = addalts::add_alts(out, {{"Lead", {"Lead alt 2"}}}, lines);
  // The second run finds seven 0x1014, so the new playlist is record 7. Lead's current playlist
  // has had its 0x202c since the first run, and the count therefore rises by one only, from 7 to
  // 8.
  EXPECT_EQ(ReadBack(again).strip_list(4), (std::vector<std::uint32_t>{4, 6, 7}));
  EXPECT_EQ(ReadBack(again).count(0x202d), 8u);
}

TEST(addalts, a_stereo_track_and_two_names) {
  const Bytes in = testing::session_stored(six_tracks());
  std::vector<std::string> lines;
  // A stereo playlist takes two 0x1052, one for each channel. With ten in IN, Drums 2 gets 10 and
  // 11 and Drums 3 gets 12 and 13, while the record numbers go up by one for each playlist.
  const Bytes out = addalts::add_alts(in, {{"Drums", {"Drums 2", "Drums 3"}}}, lines);
  EXPECT_EQ(
      lines,
      (std::vector<std::string>{
          "'Drums': alternate playlist 'Drums 2', number 6 (a 0x1014, an empty 0x1052, a 0x202c)",
          "'Drums': alternate playlist 'Drums 3', number 7 (a 0x1014, an empty 0x1052, a 0x202c)",
          "'Drums': its strip lists playlists [0, 6, 7]",
      }));
  const ReadBack back(out);
  // Both names are 7 bytes long, so one offset serves for the two entries.
  const std::size_t t2 = 4 + 7;
  EXPECT_EQ(back.run(0x1015, 0x1014, 6).substr(t2 + 5, 4), le16(10) + le16(11));
  EXPECT_EQ(back.run(0x1015, 0x1014, 7).substr(t2 + 5, 4), le16(12) + le16(13));
  // The u32 channel list starts at 32 after the name, where the mono entry has it at 30, because
  // the u16 list before it holds one channel more. A new offset in this block has to take account
  // of both lists in the same way.
  EXPECT_EQ(back.run(0x1015, 0x1014, 7).substr(t2 + 32, 8), le32(12) + le32(13));
  // Both channels of a playlist carry the playlist's name, so four 0x1052 share two names, and
  // each holds a row count of 0.
  for (std::size_t k = 10; k < 14; ++k)
    EXPECT_EQ(back.run(0x1054, 0x1052, k),
              testing::pt(k < 12 ? "Drums 2" : "Drums 3") + le32(0) + Bytes("\x01\0", 2));
  // Record 0 had its 0x202c (serial 5): only the two new playlists get one.
  EXPECT_EQ(back.count(0x202d), 7u);
  // The first 16 bytes end with the record number. The id at the end is left out here, as the Lead
  // example compares it already.
  EXPECT_EQ(back.run(0x202d, 0x202c, 5).substr(0, 16), le32(10) + le32(0) + le32(1) + le32(6));
  EXPECT_EQ(back.run(0x202d, 0x202c, 6).substr(0, 16), le32(11) + le32(0) + le32(1) + le32(7));
  // Two requests of one call continue each other's numbering.
  const Bytes both = addalts::add_alts(in, {{"Lead", {"L2"}}, {"Bass", {"B2"}}}, lines);
  const ReadBack two(both);
  EXPECT_EQ(two.strip_list(4), (std::vector<std::uint32_t>{4, 6}));
  EXPECT_EQ(two.strip_list(5), (std::vector<std::uint32_t>{5, 7}));
  // The offset is the 4-byte length, the two bytes of the name and the 5 bytes before the channel
  // list. The first request used channel 10, so the second one starts at 11 although both were
  // given against the same IN.
  EXPECT_EQ(two.run(0x1015, 0x1014, 7).substr(4 + 2 + 5, 2), le16(11));
  EXPECT_EQ(two.count(0x202d), 8u);  // Lead's current playlist, L2, B2 (Bass's has serial 6)
}

TEST(addalts, serials_and_current_playlists) {
  // No 0x202c at all: the first serial is 1, for the current playlist.
  SessionForm none = six_tracks();
  none.serials = std::vector<SerialForm>{};
  std::vector<std::string> lines;
  // The current playlist gets its 0x202c before the new one does: record 5 takes serial 1 and the
  // added record 6 takes serial 2. The tests with serials show the same order, starting from the
  // largest one plus one.
  const ReadBack first(addalts::add_alts(testing::session_stored(none), {{"Bass", {"B2"}}}, lines));
  EXPECT_EQ(first.run(0x202d, 0x202c, 0).substr(0, 16), le32(1) + le32(0) + le32(1) + le32(5));
  EXPECT_EQ(first.run(0x202d, 0x202c, 1).substr(0, 16), le32(2) + le32(0) + le32(1) + le32(6));

  // A strip that lists two playlists already: no 0x202c for its current one, and the read-back
  // compares only the playlists added.
  SessionForm listed = six_tracks();
  // The extra playlist becomes record 6, right after the six of the tracks, and the run written
  // below makes Bass list it.
  listed.alt_playlists = {{"Bass old", 1}};
  const Bytes in = testing::stored_after(listed, [](Tree& t) {
    std::vector<NameListEntry> entries;
    std::vector<Node*> strips;
    sessread::track_table(t, entries, strips);
    // Part 1 of the strip is the playlist list run: place 5, two numbers, 5 and 6, and the closing
    // ff ff. Place and current playlist have to stay 5, because add_alts refuses a strip whose
    // first number is not its track's own record.
    strips[5]->parts[1]->data = le32(5) + le16(2) + le32(5) + le32(6) + Bytes("\xff\xff", 2);
  });
  const ReadBack back(addalts::add_alts(in, {{"Bass", {"Bass new"}}}, lines));
  // Five from the form and one for the new playlist. A second addition here would mean that the
  // current playlist was wrongly treated as having none.
  EXPECT_EQ(back.count(0x202d), 6u);
  EXPECT_EQ(back.strip_list(5), (std::vector<std::uint32_t>{5, 6, 7}));
  EXPECT_EQ(lines.back(), "'Bass': its strip lists playlists [5, 6, 7]");
}

TEST(addalts, playlist_names) {
  // The expected text is a std::string because the 256-byte case builds it from the long name.
  struct Case {
    const char* name;
    std::vector<AltsRequest> request;
    std::string failure;
  };
  // The longest name that is taken is 255 bytes; adding one byte to it gives the shortest one
  // refused for its length.
  const Bytes long_name(255, 'n');
  SessionForm form = six_tracks();
  // These additions supply names that collide: an alternate that no strip lists, a track of kind 2
  // that is not audio, and two audio tracks of the same name, which a request cannot tell apart.
  form.alt_playlists = {{"Old take", 1}};
  form.tracks.push_back({2, "Bus", 2, 0});
  form.tracks.push_back({0, "Twin", 1, 0});
  form.tracks.push_back({0, "Twin", 1, 0});
  const Bytes in = testing::session_stored(form);
  // A name counts as taken whether a track of any kind has it, an existing playlist has it, or an
  // earlier name of the same call used it, even for another track. The track itself has to match
  // exactly one audio track, so an aux track, a doubled name and an unknown name all give the same
  // refusal.
  const Case cases[] = {
      {"255 bytes", {{"Lead", {long_name}}}, "no failure"},
      {"256 bytes",
       {{"Lead", {long_name + "n"}}},
       "Refuse: the playlist name b'" + long_name + "n' is empty, too long or taken"},
      {"empty", {{"Lead", {""}}}, "Refuse: the playlist name b'' is empty, too long or taken"},
      {"a track's name",
       {{"Lead", {"Bus"}}},
       "Refuse: the playlist name b'Bus' is empty, too long or taken"},
      {"a playlist's name",
       {{"Lead", {"Old take"}}},
       "Refuse: the playlist name b'Old take' is empty, too long or taken"},
      {"twice in a request",
       {{"Lead", {"L2", "L2"}}},
       "Refuse: the playlist name b'L2' is empty, too long or taken"},
      {"twice in a call",
       {{"Lead", {"L2"}}, {"Bass", {"L2"}}},
       "Refuse: the playlist name b'L2' is empty, too long or taken"},
      {"an aux track", {{"Bus", {"B2"}}}, "Refuse: b'Bus' is not one audio track of IN"},
      {"two tracks of the name",
       {{"Twin", {"T2"}}},
       "Refuse: b'Twin' is not one audio track of IN"},
      {"no such track", {{"Nobody", {"N2"}}}, "Refuse: b'Nobody' is not one audio track of IN"},
      {"no name", {{"Lead", {}}}, "Refuse: b'Lead': the request names no playlist"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> lines;
    // The helper returns the text of the failure, or "no failure" when the call went through,
    // which is why accepted cases fit into the same table.
    EXPECT_EQ(failure_of([&] { addalts::add_alts(in, c.request, lines); }), c.failure);
  }
}

TEST(addalts, names_in_lines_and_refusals) {
  // Lines show names as text, ill-formed UTF-8 as U+FFFD; refusals show the bytes.
  SessionForm form = six_tracks();
  // The escape ends before the n because n is not a hexadecimal digit. A letter from a to f in its
  // place would be read as part of the escape and change the name.
  form.tracks.push_back({0, "Gr\xfcn", 1, 0});
  const Bytes in = testing::session_stored(form);
  std::vector<std::string> lines;
  addalts::add_alts(in, {{"Gr\xfcn", {"Gr\xfcn 2"}}}, lines);
  // Seven tracks fill records 0 to 6, so the new playlist is number 7 and the strip lists 6 and 7.
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "'Gr\xef\xbf\xbdn': alternate playlist 'Gr\xef\xbf\xbdn 2', number 7 (a "
                       "0x1014, an empty 0x1052, a 0x202c)",
                       "'Gr\xef\xbf\xbdn': its strip lists playlists [6, 7]",
                   }));
  // The doubled backslash in the expected text stands for a single one: the refusal spells the
  // byte out as four visible characters, so the exact name can be recovered from it.
  EXPECT_EQ(failure_of([&] {
              addalts::add_alts(in, {{"Gr\xfcn", {"Gr\xfcn"}}}, lines);
            }),
            "Refuse: the playlist name b'Gr\\xfcn' is empty, too long or taken");
  // Tracks are found by their bytes, not by their displayed form. This name lacks the final n and
  // so matches nothing.
  EXPECT_EQ(failure_of([&] {
              addalts::add_alts(in, {{"Gr\xfc", {"G2"}}}, lines);
            }),
            "Refuse: b'Gr\\xfc' is not one audio track of IN");
}

TEST(addalts, forms_not_taught) {
  // Each edit damages one thing in an otherwise good session, so the refusal expected can be
  // traced to that one change.
  struct Case {
    const char* name;
    std::function<void(Tree&)> edit;
    const char* failure;
  };
  auto top = [](Tree& t, std::int32_t id) { return t.find_top_level(id); };
  // Looks the strip up afresh in the tree it is given. The returned pointer is into that tree and
  // is used only within the edit.
  auto strip = [](Tree& t, std::size_t i) {
    std::vector<NameListEntry> entries;
    std::vector<Node*> strips;
    sessread::track_table(t, entries, strips);
    return strips[i];
  };
  // The index entries of the two lists, through the model.
  auto with_model = [](Tree& t, const std::function<void(IndexModel&)>& change) {
    // Reads the index into a model, lets the case change it and writes it back to the tree. The
    // lambda has to return nothing, because ASSERT_TRUE leaves it with a bare return when it
    // fails.
    IndexModel model;
    std::string reason;
    ASSERT_TRUE(index_model(t, model, reason)) << reason;
    change(model);
    ASSERT_TRUE(index_install(t, model, reason)) << reason;
  };
  // In the index cases m[0] is the entry of 0x1015, while m[1], which is also m.back(), is that of
  // 0x1054. Record 0 of an entry is the list block itself, so exchanging records 1 and 2 exchanges
  // the first two 0x1052 and leaves the head where it was.
  const Case cases[] = {
      {"a 0x1015 count", [&](Tree& t) { top(t, 0x1015)->parts[0]->data = le32(5); },
       "Refuse: 0x1015 does not count its 0x1014"},
      {"a 0x1054 count", [&](Tree& t) { top(t, 0x1054)->parts[0]->data = le32(11); },
       "Refuse: 0x1054 does not count its 0x1052"},
      {"a run among the 0x202c",
       [&](Tree& t) { top(t, 0x202d)->parts.push_back(t.new_raw(-1, "x")); },
       "Refuse: 0x202d does not count its 0x202c"},
      {"a 0x202c of 31 bytes",
       [&](Tree& t) { top(t, 0x202d)->parts[1]->parts[0]->data.resize(31); },
       "Refuse: a 0x202c is not one run of 32 bytes"},
      {"a 0x1014 of two parts",
       [&](Tree& t) {
         ptxtree::children_with_id(*top(t, 0x1015), 0x1014)[4]->parts.push_back(
             t.new_block(1, 0x2038, {}));
       },
       "Refuse: b'Lead' has 1 0x1014"},
      {"a strip listing another playlist first",
       [&](Tree& t) {
         // The run keeps the right layout and place and only names record 5 in place of 4, so it
         // gets past the layout check and meets the comparison with the track's own record.
         strip(t, 4)->parts[1]->data = le32(4) + le16(1) + le32(5) + Bytes("\xff\xff", 2);
       },
       "Refuse: the strip of b'Lead' lists playlist 5 first, its 0x1014 is record 4"},
      {"a strip list of 7 bytes", [&](Tree& t) { strip(t, 4)->parts[1]->data.resize(7); },
       "Refuse: the strip of b'Lead': the run before its 0x200b is 7 bytes"},
      {"a 0x1014 not of the layout",
       [&](Tree& t) {
         ptxtree::children_with_id(*top(t, 0x1015), 0x1014)[4]->parts[0]->data.resize(40);
       },
       "Refuse: the 0x1014 of b'Lead': 0x1014 b'Lead' does not fit the layout (1 channels, 40 "
       "bytes)"},
      {"no save id",
       [&](Tree& t) {
         Bytes& run = top(t, 0x2067)->parts[0]->data;
         run = run.substr(0, run.size() - 16) + Bytes(16, '\0');
       },
       "Refuse: 0x2067: no save id found to count on from"},
      {"no list entries in the index",
       [&](Tree& t) { with_model(t, [](IndexModel& m) { m.clear(); }); },
       "Refuse: index: the 0x1015 and 0x1054 entries were found {'1015': 0, '1054': 0} times"},
      {"the 0x1054 entry twice",
       [&](Tree& t) { with_model(t, [](IndexModel& m) { m.push_back(m.back()); }); },
       "Refuse: index: the 0x1015 and 0x1054 entries were found {'1015': 1, '1054': 2} times"},
      {"a 0x1014 missing from its entry",
       [&](Tree& t) { with_model(t, [](IndexModel& m) { m[0].records.pop_back(); }); },
       "Refuse: index: the 0x1015 entry does not list the block and its 0x1014 in order"},
      {"the 0x1052 out of order",
       [&](Tree& t) {
         with_model(t, [](IndexModel& m) { std::swap(m[1].records[1], m[1].records[2]); });
       },
       "Refuse: index: the 0x1054 entry does not list the block and its 0x1052 in order"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The edit is made before the session is stored, so add_alts receives complete bytes that
    // load, and the refusal comes from its look at the contents.
    const Bytes in = testing::stored_after(six_tracks(), c.edit);
    std::vector<std::string> lines;
    EXPECT_EQ(failure_of([&] {
                addalts::add_alts(in, {{"Lead", {"Lead alt"}}}, lines);
              }),
              c.failure);
  }
  // A record listing several blocks in the 0x1015 entry is passed over.
  const Bytes in = testing::stored_after(six_tracks(), [&](Tree& t) {
    with_model(t, [&](IndexModel& m) {
      // The record names two blocks and goes in between the list block and its first 0x1014. If it
      // were counted, the order check would fail there, so the call going through shows that only
      // single-block records are compared.
      IndexRecord several{1, {top(t, 0x1015), top(t, 0x1054)}, Bytes(6, '\0')};
      m[0].records.insert(m[0].records.begin() + 1, several);
    });
  });
  std::vector<std::string> lines;
  EXPECT_EQ(failure_of([&] {
              addalts::add_alts(in, {{"Lead", {"Lead alt"}}}, lines);
            }),
            "no failure");
}

TEST(addalts, ids_counted_on_from_the_save_id) {
  SessionForm form = six_tracks();
  form.save_number = 0x58;  // the ids count 0x59, then 0x5b: 0x5a is the block marker
  const Bytes in = testing::session_stored(form);
  // An id is 12 bytes: four fixed ones, the save tag as u32 and the counter as u32. Only the
  // counter changes from one id to the next.
  const Bytes x = le32(form.save_tag);
  EXPECT_EQ(ids_for(in, 3), (std::vector<Bytes>{Bytes("*\0\0\0", 4) + x + le32(0x59),
                                                Bytes("*\0\0\0", 4) + x + le32(0x5b),
                                                Bytes("*\0\0\0", 4) + x + le32(0x5c)}));
  // Asking for none is allowed and gives an empty list.
  EXPECT_TRUE(ids_for(in, 0).empty());
  // An id that the session holds already is passed over. Its counter's upper half differs from
  // the save id's, so that the save id stays the base the counting starts from.
  form.save_number = 0xfffe;
  const Bytes held = testing::stored_after(form, [&](Tree& t) {
    // Part 0 of the 0x202d is its count, so part 1 is the first 0x202c. Its id starts at byte 20,
    // after the five u32, and is overwritten in place, which keeps the run at 32 bytes.
    t.find_top_level(0x202d)->parts[1]->parts[0]->data.replace(
        20, 12, Bytes("*\0\0\0", 4) + x + le32(0x10001));
  });
  // From 0xfffe the counter gives 0xffff and 0x10000, skips the planted 0x10001 and goes on with
  // 0x10002. The carry out of the lower 16 bits is thereby covered as well.
  EXPECT_EQ(ids_for(held, 3), (std::vector<Bytes>{Bytes("*\0\0\0", 4) + x + le32(0xffff),
                                                  Bytes("*\0\0\0", 4) + x + le32(0x10000),
                                                  Bytes("*\0\0\0", 4) + x + le32(0x10002)}));
  // A save tag holding 0x5a can give no id: refused at once, not after counting to 2^32.
  form.save_tag = 0x1e5a3c4b;
  EXPECT_EQ(failure_of([&] { ids_for(testing::session_stored(form), 1); }),
            "Refuse: the id counter would wrap");
  // A tag without the marker byte is put back, so that the refusal below can come only from the
  // counter.
  form.save_tag = 0x1e2d3c4b;
  // Two values are left above this one, 0xfffffffe and 0xffffffff. Two ids can still be made, and
  // a third would have to start again at 0.
  form.save_number = 0xfffffffd;
  EXPECT_EQ(ids_for(testing::session_stored(form), 2).size(), 2u);
  EXPECT_EQ(failure_of([&] { ids_for(testing::session_stored(form), 3); }),
            "Refuse: the id counter would wrap");
}

TEST(addalts, strip_playlist_lists) {
  // The edit gets the tree along with the strip, because a cloned block has to be made by the
  // tree.
  struct Case {
    const char* name;
    std::function<void(Node& strip, Tree& t)> edit;
    std::string failure;
  };
  // In this form a strip's parts are a block, the list run and the 0x200b, in that order. A list
  // of one number is 4 + 2 + 4 + 2 = 12 bytes. The 7-byte run is refused by its length, while the
  // 8-byte run with a count of 0 is long enough and is refused by its layout, with its bytes shown
  // in hex.
  const Case cases[] = {
      {"one number", [](Node&, Tree&) {}, "no failure"},
      {"a count of 0",
       [](Node& s, Tree&) { s.parts[1]->data = le32(0) + le16(0) + Bytes("\xff\xff", 2); },
       "Refuse: ctx: its playlist list is not place, count, numbers, ff ff (000000000000ffff)"},
      {"7 bytes", [](Node& s, Tree&) { s.parts[1]->data.resize(7); },
       "Refuse: ctx: the run before its 0x200b is 7 bytes"},
      {"ending ff fe", [](Node& s, Tree&) { s.parts[1]->data.back() = '\xfe'; },
       "Refuse: ctx: its playlist list is not place, count, numbers, ff ff "
       "(00000000010000000000fffe)"},
      {"one byte more", [](Node& s, Tree&) { s.parts[1]->data += "\xff"; },
       "Refuse: ctx: its playlist list is not place, count, numbers, ff ff "
       "(00000000010000000000ffffff)"},
      {"two 0x200b", [](Node& s, Tree& t) { s.parts.push_back(t.clone_block(*s.parts[2])); },
       "Refuse: ctx: no run before its 0x200b"},
      {"a 0x200b first",
       [](Node& s, Tree&) { s.parts.erase(s.parts.begin(), s.parts.begin() + 2); },
       "Refuse: ctx: no run before its 0x200b"},
      {"a block before it", [](Node& s, Tree&) { s.parts.erase(s.parts.begin() + 1); },
       "Refuse: ctx: no run before its 0x200b"},
  };
  SessionForm form = six_tracks();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case parses its own tree, since the edits alter it for good. The plain form is enough,
    // as nothing is stored here.
    Tree tree;
    testing::parse_session(testing::session_plain(form), tree);
    std::vector<NameListEntry> entries;
    std::vector<Node*> strips;
    sessread::track_table(tree, entries, strips);
    c.edit(*strips[0], tree);
    // Both outputs start with wrong values, so a pass shows that the reader sets the place and
    // replaces the numbers instead of adding to them.
    std::uint32_t place = 7;
    std::vector<std::uint32_t> numbers{9};
    EXPECT_EQ(failure_of([&] { addalts::read_playlist_list(*strips[0], "ctx", place, numbers); }),
              c.failure);
    if (c.failure == "no failure") {
      EXPECT_EQ(place, 0u);
      EXPECT_EQ(numbers, (std::vector<std::uint32_t>{0}));
    }
  }
}

TEST(addalts, every_tracks_playlists) {
  SessionForm form = six_tracks();
  // Drums: 3 rows on its left channel, 5 on its right; Keys' strip list does not read; Pads
  // lists a number past the 0x1014; an aux track is never listed.
  std::vector<RowForm> three(3);
  std::vector<RowForm> five(5);
  // The rows are told apart by position only; what the test later checks is how many there are on
  // each channel.
  for (std::size_t k = 0; k < 5; ++k) five[k].position = three[k % 3].position = 1000 * k;
  form.tracks[0].rows = std::vector<std::vector<RowForm>>{three, five};
  form.tracks.push_back({2, "Bus", 2, 0});
  const Bytes in = testing::stored_after(form, [](Tree& t) {
    std::vector<NameListEntry> entries;
    std::vector<Node*> strips;
    sessread::track_table(t, entries, strips);
    // Seven bytes are too few for a list, and the track whose strip holds them is left out of the
    // result without stopping the other tracks.
    strips[1]->parts[1]->data.resize(7);
    // The layout is right, but there is no record 6. Pads therefore stays in the result, and the
    // missing playlist is shown with a question mark and no rows.
    strips[2]->parts[1]->data = le32(2) + le16(2) + le32(2) + le32(6) + Bytes("\xff\xff", 2);
  });
  const std::vector<addalts::TrackPlaylists> tracks = addalts::track_playlists(in);
  std::vector<Bytes> names;
  for (const auto& t : tracks) names.push_back(t.track);
  // Keys and Bus are absent, so a position in this result is not a track number: Pads is track 2
  // but stands at 1.
  EXPECT_EQ(names, (std::vector<Bytes>{"Drums", "Pads", "Strings", "Lead", "Bass"}));
  ASSERT_EQ(tracks[0].playlists.size(), 1u);
  EXPECT_EQ(tracks[0].playlists[0].name, "Drums");
  // The rows of both channels are added up, 3 + 5.
  EXPECT_EQ(tracks[0].playlists[0].rows, 8u);
  ASSERT_EQ(tracks[1].playlists.size(), 2u);
  EXPECT_EQ(tracks[1].playlists[1].name, "?");
  EXPECT_EQ(tracks[1].playlists[1].rows, 0u);
  // The function takes stored bytes and loads them itself, so input too short to be a session ends
  // in the loader's own error, not in a refusal.
  EXPECT_EQ(failure_of([] { addalts::track_playlists(Bytes(5, '\0')); }),
            "Crash: ptxtree.PtxError: shorter than the 20-byte header (5 bytes)");
}

}  // namespace
}  // namespace korrin
