// The lenient session readers: track kinds, the track table and finding a track by name, on
// sessions built from the taught forms, on hand-made damaged ones and on real sessions.
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/ptx_compat.h"
#include "session/ptx_ptxtree.h"
#include "session/ptx_sessread.h"
#include "support/session_builder.h"
#include "support/support.h"

namespace korrin {
namespace {

using testing::block;
using testing::failure_of;
using testing::form_of;
using testing::le16;
using testing::le32;
using testing::pt;
using Built = testing::BuiltSession;

// A name-list run: 10 bytes, L = 1, 2 header bytes, the count, then the entry bytes.
Bytes name_run(std::uint32_t count, const Bytes& entries) {
  // The count starts at byte 16 (10 + 4 + 2) and the first entry at byte 20. Cases that break the
  // header build their run by hand, since this helper can only make a whole one.
  return Bytes(10, '\0') + le32(1) + Bytes("\x01\0", 2) + le32(count) + entries;
}
// Builds one track entry: a 2-byte kind, the length-prefixed name, a 2-byte code and a 19-byte
// trailer. For "Gtr" that is 2 + 4 + 3 + 2 + 19 = 30 bytes. The code is one less than the channel
// count the reader gives, so the default code 0 is a mono track and code 1 a stereo one.
Bytes entry(std::uint16_t kind, const Bytes& name, std::uint16_t code = 0,
            const Bytes& trailer_after_code = Bytes(19, '\0')) {
  return le16(kind) + pt(name) + le16(code) + trailer_after_code;
}
// Builds the 0x2624 block that pairs with a name list: its count run, then that many 0x261c
// blocks. The reader matches strips to tracks by position and refuses a different number, so a
// case passes here the number of tracks it means to have.
Bytes strips_of(std::uint32_t count) {
  std::vector<Bytes> parts{le32(count)};
  for (std::uint32_t i = 0; i < count; ++i) parts.push_back(block(0x261c, {Bytes("s", 1)}));
  return block(0x2624, parts);
}

TEST(sessread, track_kind_names) {
  // A kind number with the name it must give.
  struct Case {
    std::uint32_t kind;
    const char* name;
  };
  const Case cases[] = {{0, "audio"},      {1, "MIDI"},  {2, "aux"},          {5, "master"},
                        {7, "instrument"}, {8, "video"}, {9, "VCA"}};
  for (const Case& c : cases) EXPECT_EQ(track_kind_name(c.kind), c.name);
  // The strip ids do not rise with the kind: 7 gives 0x2621 while the higher kind 9 gives the
  // lower 0x261f. The id has to be looked up and can't be computed from the kind.
  EXPECT_EQ(strip_content_id(7), 0x2621);
  EXPECT_EQ(strip_content_id(9), 0x261f);
  // These kinds lie in the gaps of the table (3, 4, 6), just past its end (10) and at the top of
  // 16 bits (65535). An unknown kind ends in a Crash with the number as its key, not in a Refuse.
  for (std::uint32_t kind : {3u, 4u, 6u, 10u, 65535u}) {
    SCOPED_TRACE(kind);
    EXPECT_EQ(failure_of([&] { track_kind_name(kind); }), "Crash: KeyError: " + compat::str_u32(kind));
  }
  EXPECT_EQ(failure_of([] { strip_content_id(3); }), "Crash: KeyError: 3");
}

TEST(sessread, track_table_of_a_built_session) {
  // Each track is given as kind, name and channel count. The arrays below hold the same values
  // column by column in the same order, plus the strip id that belongs to the kind, so a change
  // here needs a change in all four.
  Built s(form_of({{0, "Gtr", 1}, {0, "Keys", 2}, {2, "Verb", 2}, {1, "Seq", 1}}));
  TrackTable table;
  sessread::check_tracks_and_strips(s.tree, table);
  // The table keeps a pointer to the tree it was read from, and its strips point at nodes of that
  // tree, so the tree has to outlive the table.
  EXPECT_EQ(table.tree, &s.tree);
  ASSERT_EQ(table.entries.size(), 4u);
  ASSERT_EQ(table.strips.size(), 4u);
  const std::int32_t kinds[] = {0, 0, 2, 1};
  const char* names[] = {"Gtr", "Keys", "Verb", "Seq"};
  const std::int32_t channels[] = {1, 2, 2, 1};
  const std::int32_t strips[] = {0x261c, 0x261c, 0x261e, 0x2620};
  for (std::size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(table.entries[i].kind, kinds[i]);
    EXPECT_EQ(table.entries[i].name, names[i]);
    EXPECT_EQ(table.entries[i].channels, channels[i]);
    EXPECT_EQ(table.strips[i]->ctype, strips[i]);
  }
  // The lists are emptied before they are filled.
  sessread::track_table(s.tree, table.entries, table.strips);
  // The vectors already held four items from the first read; a reader that only appended would
  // leave eight.
  EXPECT_EQ(table.entries.size(), 4u);
}

TEST(sessread, track_table_of_a_session_with_no_track) {
  // The empty list as Pro Tools holds it: the count of 0, the second count of 0 and the list's
  // further bytes in one run.
  Built empty(testing::empty_session());
  // The stale entry must be gone after the read, which shows that the list is emptied even when
  // there is nothing to put in it.
  std::vector<NameListEntry> entries{{0, "stale", 1}};
  std::vector<Node*> strips;
  sessread::track_table(empty.tree, entries, strips);
  EXPECT_TRUE(entries.empty());
  EXPECT_TRUE(strips.empty());
  // A lookup in a session with no track gets as far as counting matches. It reports zero of them,
  // as for an unknown name in a full session, and does not stop at the empty list.
  EXPECT_EQ(failure_of([&] { sessread::find_track(empty.tree, "Nope"); }),
            "Refuse: 0 tracks are named 'Nope'");
}

TEST(sessread, track_table_edges) {
  // One damaged or borderline session: its top-level blocks, the failure text expected and the
  // number of tracks read. The number is compared only where the message is "no failure", so its 0
  // in the failing cases carries no meaning.
  struct Case {
    const char* name;
    std::vector<Bytes> blocks;
    const char* message;
    std::size_t tracks;
  };
  // The whole entry is 30 bytes, so cutting its last byte leaves a trailer of 18, and adding one
  // byte leaves exactly 1 after the list.
  const Bytes gtr = entry(0, "Gtr");
  // The kind of failure matters as much as its text. A run that ends where a kind or the list's
  // count should stand is a Crash from the unpack, while one that ends inside a name's length, a
  // name or a trailer is a Refuse. In "name length past the run" the entry is 4 bytes: 2 for the
  // kind, then only 2 of the 4 length bytes. "count cut short" has 18 bytes, so the count at byte
  // 16 finds 2 of its 4.
  const Case cases[] = {
      {"last entry ends the run", {block(0x2519, {name_run(1, gtr)}), strips_of(1)}, "no failure", 1},
      {"one byte more", {block(0x2519, {name_run(1, gtr + "x")}), strips_of(1)},
       "Refuse: 0x2519: 1 byte(s) after the name list", 0},
      {"trailer cut short", {block(0x2519, {name_run(1, gtr.substr(0, gtr.size() - 1))}), strips_of(1)},
       "Refuse: 0x2519: the name list runs out", 0},
      {"second entry missing", {block(0x2519, {name_run(2, gtr)}), strips_of(2)},
       "Crash: struct.error: unpack_from requires a buffer of at least 2 bytes", 0},
      {"one byte for a kind", {block(0x2519, {name_run(2, gtr + "\x01")}), strips_of(2)},
       "Crash: struct.error: unpack_from requires a buffer of at least 2 bytes", 0},
      {"name length past the run", {block(0x2519, {name_run(1, Bytes("\0\0\x03\0", 4))}), strips_of(1)},
       "Refuse: a string length runs past its run", 0},
      {"name past the run", {block(0x2519, {name_run(1, le16(0) + le32(9) + "Gtr")}), strips_of(1)},
       "Refuse: a string runs past its run", 0},
      {"header length does not fit", {block(0x2519, {Bytes(12, '\0')}), strips_of(0)},
       "Crash: struct.error: unpack_from requires a buffer of at least 4 bytes", 0},
      {"header text longer than the run",
       {block(0x2519, {Bytes(10, '\0') + le32(40) + Bytes(20, '\0')}), strips_of(0)},
       "Crash: struct.error: unpack_from requires a buffer of at least 4 bytes", 0},
      {"count cut short", {block(0x2519, {Bytes(10, '\0') + le32(1) + Bytes(4, '\0')}), strips_of(0)},
       "Crash: struct.error: unpack_from requires a buffer of at least 4 bytes", 0},
      {"no parts", {block(0x2519, {}), strips_of(0)}, "Crash: IndexError: list index out of range", 0},
      {"a block first", {block(0x2519, {block(0x251a, {Bytes(4, '\0')})}), strips_of(0)},
       "Crash: AttributeError: 'Block' object has no attribute 'data'", 0},
      {"no name list", {strips_of(0)}, "Refuse: expected one top-level 0x2519, found 0", 0},
      {"two name lists", {block(0x2519, {name_run(0, "")}), block(0x2519, {name_run(0, "")}), strips_of(0)},
       "Refuse: expected one top-level 0x2519, found 2", 0},
      {"no strips", {block(0x2519, {name_run(0, "")})}, "Refuse: expected one top-level 0x2624, found 0", 0},
      {"count 0, the run ending at the count", {block(0x2519, {name_run(0, "")}), strips_of(0)},
       "no failure", 0},
      {"count 0 and one strip", {block(0x2519, {name_run(0, "")}), strips_of(1)},
       "Refuse: 0x2624 holds 1 strips for 0 tracks", 0},
      {"count 0 and four bytes more", {block(0x2519, {name_run(0, le32(0))}), strips_of(0)},
       "Refuse: 0x2519: 4 byte(s) after the name list", 0},
      {"count 0, a second count of 1", {block(0x2519, {name_run(0, le32(1) + "ab")}), strips_of(0)},
       "Refuse: 0x2519: 6 byte(s) after the name list", 0},
      {"two tracks, one strip", {block(0x2519, {name_run(2, gtr + entry(2, "Verb"))}), strips_of(1)},
       "Refuse: 0x2624 holds 1 strips for 2 tracks", 0},
      {"kinds outside the table, any trailer",
       {block(0x2519, {name_run(2, entry(3, "Odd", 1, Bytes(19, '\x07')) + entry(300, "Odder", 5))}),
        strips_of(2)},
       "no failure", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case is built and parsed anew, so no case sees the nodes of another.
    Built s(c.blocks);
    std::vector<NameListEntry> entries;
    std::vector<Node*> strips;
    // On success failure_of gives the text "no failure", so one comparison covers the cases that
    // pass and those that fail.
    EXPECT_EQ(failure_of([&] { sessread::track_table(s.tree, entries, strips); }), c.message);
    if (std::string_view(c.message) == "no failure") {
      EXPECT_EQ(entries.size(), c.tracks);
    }
  }
  // Takes the last case, "kinds outside the table, any trailer", by its position. A case added or
  // removed before it moves the index, and the expectations below would then be checked against
  // another session.
  Built odd(cases[20].blocks);
  std::vector<NameListEntry> entries;
  std::vector<Node*> strips;
  sessread::track_table(odd.tree, entries, strips);
  // The table keeps kinds that have no name, 3 and 300, as they stand; only track_kind_name and
  // strip_content_id reject such a number. The codes 1 and 5 come out as 2 and 6 channels, and a
  // trailer full of 7s changes nothing.
  EXPECT_EQ(entries[0].kind, 3);
  EXPECT_EQ(entries[0].channels, 2);
  EXPECT_EQ(entries[1].kind, 300);
  EXPECT_EQ(entries[1].name, "Odder");
  EXPECT_EQ(entries[1].channels, 6);
}

// Sets the content id of strip i of the tree.
void set_strip_id(Tree& tree, std::size_t i, std::int32_t ctype) {
  // Child blocks come in file order, so strip i belongs to track i. The change is made in the
  // parsed tree alone; the bytes the session was built from keep the old id. The 0x2624 block must
  // exist and have more than i children, as nothing here checks it.
  ptxtree::child_blocks(*tree.find_top_level(0x2624))[i]->ctype = ctype;
}

TEST(sessread, find_track) {
  // Positions in this list are used as strip numbers below: Gtr is 3, Verb 4, Piano 5, Organ 6,
  // the name with the byte 0xff 8 and Odd strip 9. A track put in earlier shifts them all.
  Built s(form_of({{0, "Drums", 2},
                   {0, "Drums", 1},
                   {1, "Keys", 1},
                   {0, "Gtr", 1},
                   {2, "Verb", 2},
                   {7, "Piano", 2},
                   {7, "Organ", 2},
                   {5, "Master 1", 2},
                   {0, Bytes("Bad\xff", 4), 1},
                   {0, "Odd strip", 1}}));
  set_strip_id(s.tree, 6, 0x261e);  // an instrument track with an aux strip
  set_strip_id(s.tree, 9, 0x261e);  // an audio track with an aux strip
  // The strips are compared as pointers, so a match has to be the very node in this tree and not
  // merely a strip with the same content.
  const std::vector<Node*> strips = ptxtree::child_blocks(*s.tree.find_top_level(0x2624));

  TrackMatch gtr = sessread::find_track(s.tree, "Gtr");
  EXPECT_EQ(gtr.strip, strips[3]);
  EXPECT_FALSE(gtr.is_instrument);
  EXPECT_EQ(sessread::find_track(s.tree, "Verb").strip, strips[4]);
  // The flag tells an instrument track from an audio or aux one, so a caller needs no second look
  // at the kind.
  TrackMatch piano = sessread::find_track(s.tree, "Piano");
  EXPECT_EQ(piano.strip, strips[5]);
  EXPECT_TRUE(piano.is_instrument);
  // The name is compared as raw bytes; only the message shows it decoded.
  EXPECT_EQ(sessread::find_track(s.tree, Bytes("Bad\xff", 4)).strip, strips[8]);

  // A name that must be refused and the text of the refusal.
  struct Case {
    Bytes name;
    const char* message;
  };
  // The number of matches is settled before the kind is looked at. Two tracks named "Drums" are
  // refused although both are audio, and the first of them is not picked. Case counts, so "drums"
  // finds nothing. Kind and strip must also agree: Organ has kind 7 and Odd strip kind 0, but both
  // have the aux strip 0x261e and are refused with the same text as the MIDI and master tracks. In
  // the "Nope" name with a byte 0xff, which is not valid UTF-8, the message shows U+FFFD in its
  // place.
  const Case cases[] = {
      {"Drums", "Refuse: 2 tracks are named 'Drums'"},
      {"Nope", "Refuse: 0 tracks are named 'Nope'"},
      {"drums", "Refuse: 0 tracks are named 'drums'"},
      {Bytes("Nope\xff", 5), "Refuse: 0 tracks are named 'Nope\xef\xbf\xbd'"},
      {"Keys", "Refuse: 'Keys' is not an audio, an aux or an instrument track"},
      {"Organ", "Refuse: 'Organ' is not an audio, an aux or an instrument track"},
      {"Master 1", "Refuse: 'Master 1' is not an audio, an aux or an instrument track"},
      {"Odd strip", "Refuse: 'Odd strip' is not an audio, an aux or an instrument track"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(failure_of([&] { sessread::find_track(s.tree, c.name); }), c.message);
    // Both lookups must refuse with the same words; they differ in what they give on success, a
    // TrackMatch from the one and the bare strip from the other.
    EXPECT_EQ(failure_of([&] { sessread::find_track_for_clearout(s.tree, c.name); }), c.message);
  }
  EXPECT_EQ(sessread::find_track_for_clearout(s.tree, "Piano"), strips[5]);
  EXPECT_EQ(sessread::find_track_for_clearout(s.tree, "Verb"), strips[4]);
  EXPECT_EQ(sessread::find_track_for_clearout(s.tree, "Gtr"), strips[3]);
}

// ---------------------------------------------------------------------------------------------
// Session rate, path names, group members, track reference list.

Bytes rate_block(const Bytes& run) { return block(0x1028, {run}, 10); }

TEST(sessread, session_rate) {
  // The reader works on the stored, scrambled bytes of a session, not on a parsed tree, so the
  // form is turned into bytes first.
  testing::SessionForm form = testing::empty_session(44100);
  std::uint32_t rate = 0;
  std::string message;
  ASSERT_TRUE(sessread::session_rate(testing::session_stored(form), rate, message)) << message;
  EXPECT_EQ(rate, 44100u);

  // The answer field holds the rate in decimal when the read succeeds and the reader's message
  // when it does not, so one string serves both outcomes.
  struct Case {
    const char* name;
    std::vector<Bytes> blocks;
    const char* answer;  // the rate or the message
  };
  // The rate is the little-endian 32-bit number at byte 2 of the first run: 00 77 01 00 is
  // 0x00017700, which is 96000. Six bytes are therefore the least that will do, and five cut off
  // the number's last byte. Only a rate block at top level counts, and two are refused like none,
  // so the reader has no need to choose between two rates.
  const Case cases[] = {
      {"a run of exactly 6 bytes", {rate_block(Bytes("\x03\x18\x00\x77\x01\x00", 6))}, "96000"},
      {"a run of 5 bytes", {rate_block(Bytes("\x03\x18\x00\x77\x01", 5))},
       "0x1028 is too short to hold the session's rate"},
      {"no rate block", {block(0x1029, {le32(1)})}, "expected one top-level 0x1028, found 0"},
      {"two rate blocks", {rate_block(Bytes(6, '\1')), rate_block(Bytes(6, '\1'))},
       "expected one top-level 0x1028, found 2"},
      {"no parts", {block(0x1028, {})}, "0x1028: part 0 is not a raw run"},
      {"a block first", {block(0x1028, {block(0x1, {le32(48000)})})}, "0x1028: part 0 is not a raw run"},
      {"nested only", {block(0x1, {rate_block(Bytes(6, '\1'))})}, "expected one top-level 0x1028, found 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clearing both keeps an earlier case's result from passing as this one's.
    rate = 0;
    message.clear();
    const bool ok = sessread::session_rate(testing::SessionFile(c.blocks).stored(), rate, message);
    EXPECT_EQ(ok ? compat::str_u32(rate) : message, c.answer);
  }
  EXPECT_FALSE(sessread::session_rate(Bytes("short"), rate, message));
  EXPECT_EQ(message, "shorter than the 20-byte header (5 bytes)");
  // At 24 bytes the input is past the 20-byte header check, so the failure comes from the type at
  // byte 18.
  Bytes bad_xor(24, '\0');
  bad_xor[18] = 7;
  EXPECT_FALSE(sessread::session_rate(bad_xor, rate, message));
  EXPECT_EQ(message, "unknown xor type 0x07");
}

// Hands off a tree of IN whose rate block says 96000, so that a load of IN shows itself.
void hand_off_marked_tree(const Bytes& in) {
  Bytes plain;
  std::string reason;
  // An ASSERT in a helper returns from the helper only; the calling test runs on, though it is
  // marked as failed.
  ASSERT_TRUE(ptxtree::unscramble(in, plain, reason));
  Tree tree;
  testing::parse_session(plain, tree);
  Node* run = ptxtree::part_at(*tree.find_top_level(0x1028), 0);
  // Bytes 2 to 5 of the run hold the rate. Only the tree is changed, while the plain bytes keep
  // the real rate, so 96000 can only come from the handed-off tree and the session's own rate only
  // from a fresh parse.
  run->data.replace(2, 4, le32(96000));
  ptxtree::hand_off(in, plain, tree);
}

TEST(sessread, session_rate_cached_answers_without_loading) {
  const Bytes a = testing::session_stored(testing::empty_session(88200));
  std::uint32_t rate = 0;
  std::string message;
  // The first call has nothing in the cache for these bytes, so it has to load them. The tree is
  // handed off only afterwards, otherwise this load could take it.
  ASSERT_TRUE(sessread::session_rate_cached(a, rate, message)) << message;
  EXPECT_EQ(rate, 88200u);
  hand_off_marked_tree(a);
  // The cached answer loads nothing: the handed-off tree is still there for the plain reader.
  ASSERT_TRUE(sessread::session_rate_cached(a, rate, message));
  EXPECT_EQ(rate, 88200u);
  // The first plain read takes the handed-off tree and says 96000. That uses the tree up: the same
  // call again parses the bytes and says 88200. The order of the reads is therefore part of the
  // test.
  ASSERT_TRUE(sessread::session_rate(a, rate, message));
  EXPECT_EQ(rate, 96000u);
  ASSERT_TRUE(sessread::session_rate(a, rate, message));
  EXPECT_EQ(rate, 88200u);

  // A failed call between two successful ones leaves the cache as it was.
  EXPECT_FALSE(sessread::session_rate_cached(Bytes("bad"), rate, message));
  EXPECT_EQ(message, "shorter than the 20-byte header (3 bytes)");
  // The tree handed off before is spent, so a new one is needed to make a load visible. Had the
  // failed call emptied the cache, the next cached call would load, take the marked tree and
  // answer 96000.
  hand_off_marked_tree(a);
  ASSERT_TRUE(sessread::session_rate_cached(a, rate, message));
  EXPECT_EQ(rate, 88200u);
  ASSERT_TRUE(sessread::session_rate(a, rate, message));
  EXPECT_EQ(rate, 96000u);

  // Other bytes replace the entry.
  const Bytes b = testing::session_stored(testing::empty_session(192000));
  ASSERT_TRUE(sessread::session_rate_cached(b, rate, message));
  EXPECT_EQ(rate, 192000u);
  // Going back to the first bytes must give their own rate again, not the 192000 held for the
  // others.
  ASSERT_TRUE(sessread::session_rate_cached(a, rate, message));
  EXPECT_EQ(rate, 88200u);
  // The hand-off is held outside this test's variables, so it is released here and can't reach a
  // later test.
  ptxtree::free_hand_off();
}

// A path's first run: kind, a byte, the name, C, 2C bytes, the parent, 5 bytes, the id, 4 bytes
// and the tail.
Bytes path_run(const Bytes& name, std::uint32_t channels, const Bytes& id, std::uint8_t kind = 0) {
  // For a name of n bytes and C channels the id starts at byte 17 + n + 2C: "Short" with 2
  // channels has it at 26 to 37, so a cut to 34 bytes ends inside it. The cap of 70 keeps a huge
  // count from building a huge run. It leaves the 65 of "Too many" with all its channel bytes, so
  // that path is left out for its count and not for being cut short.
  return Bytes(1, static_cast<char>(kind)) + Bytes(1, '\0') + pt(name) + le32(channels) +
         Bytes(2 * std::min<std::uint32_t>(channels, 70), '\1') + le16(0xffff) + Bytes(5, '\0') + id +
         Bytes(4, '\0') + le16(7);
}

TEST(sessread, io_path_names) {
  const Bytes id1 = testing::path_id(1);
  const Bytes id2 = testing::path_id(2);
  const Bytes other_id = Bytes("+\0\0\0", 4) + Bytes(8, '\3');
  // The ordinal counts the 0x1021 blocks at any depth in file order, also those left out, which is
  // why the listed ones are 0, 2, 3 and 7. "Deep" is split at byte 20 by a nested block while its
  // id starts at byte 23, so it is found only if the raw runs are read joined. A path needs 1 to
  // 64 channels and an id that begins with a star. In 1 and Deep share an id and are both listed.
  Built s(std::vector<Bytes>{
      block(0x1022, {le32(3), block(0x1021, {path_run("In 1", 1, id1)}),
                     block(0x1021, {Bytes(30, '\1')}),  // too short: counted, not listed
                     block(0x1021, {path_run("Bus 1-2", 2, id2, 2)})}),
      block(0x1, {block(0x2, {block(0x1021, {path_run("Deep", 1, id1).substr(0, 20), block(0x7, {}),
                                             path_run("Deep", 1, id1).substr(20)})})}),
      block(0x1021, {path_run("Not a star id", 1, other_id)}),
      block(0x1021, {path_run("No channels", 0, id1)}),
      block(0x1021, {path_run("Too many", 65, id1)}),
      block(0x1021, {path_run("Sixty-four", 64, id2)}),
      block(0x1021, {Bytes(2, '\0') + le32(200) + Bytes(40, '\1')}),  // a name past its run
      block(0x1021, {path_run("Short", 2, id1).substr(0, 34)}),
  });
  const std::vector<IoPathName> names = sessread::io_path_names(s.tree);
  std::string text;
  for (const IoPathName& n : names)
    text += compat::str_i32(n.ordinal) + " " + n.name + " " + compat::str_u32(n.channels) + " " +
            compat::hex(n.id) + "\n";
  EXPECT_EQ(text,
            "0 In 1 1 2a000000025000000df0ad0b\n"
            "2 Bus 1-2 2 2a000000035000000df0ad0b\n"
            "3 Deep 1 2a000000025000000df0ad0b\n"
            "7 Sixty-four 64 2a000000035000000df0ad0b\n");

  // A channel count that does not fit after the name is a struct error, not passed over.
  Built cut(std::vector<Bytes>{block(0x1021, {Bytes(2, '\0') + pt(Bytes(26, 'n')) + Bytes(2, '\0')})});
  EXPECT_EQ(failure_of([&] { sessread::io_path_names(cut.tree); }),
            "Crash: struct.error: unpack_from requires a buffer of at least 4 bytes");
}

// Every path of every top-level I/O setup by id; the later of two paths of one id wins, and
// what cannot be read as a path is passed over, never refused.
TEST(sessread, io_path_ids) {
  const Bytes id1 = testing::path_id(1);
  const Bytes id2 = testing::path_id(2);
  const Bytes id3 = testing::path_id(3);
  const Bytes id4 = testing::path_id(4);
  // Every path with id4 is one that must be left out, so accepting a single one of them would add
  // a fourth line to the text. The reasons differ: the channel count, a cut id, a block before the
  // first run, a path nested too deep, a setup that is not at top level, and a path outside any
  // setup.
  Built s(std::vector<Bytes>{
      block(0x1022, {le32(6), block(0x1021, {path_run("In 1", 1, id1)}),
                     block(0x1021, {path_run("Bus 1-2", 2, id2, 2)}),
                     block(0x1021, {path_run("Sixty-four", 64, id3)}),
                     block(0x1021, {path_run("No channels", 0, id4)}),
                     block(0x1021, {path_run("Too many", 65, id4)}),
                     block(0x1021, {path_run("Cut", 2, id4).substr(0, 28)}),  // ends in the id
                     block(0x1021, {Bytes(2, '\0') + pt("No count") + Bytes(3, '\0')}),
                     block(0x1021, {Bytes(2, '\0') + le32(200) + Bytes(40, '\1')}),
                     block(0x1021, {block(0x7, {}), path_run("Block first", 1, id4)}),
                     block(0x7, {block(0x1021, {path_run("Deeper", 1, id4)})})}),
      block(0x1022, {le32(1), block(0x1021, {path_run("In 1 again", 1, id1)})}),
      block(0x1, {block(0x1022, {block(0x1021, {path_run("Not top level", 1, id4)})})}),
      block(0x1021, {path_run("Outside", 1, id4)}),
  });
  std::string text;
  // The map is ordered by the bytes of the id, so the lines come in that order and not in the
  // file's. "In 1 again" takes the place of "In 1" because its setup comes later.
  for (const auto& [id, name] : sessread::io_path_ids(s.tree))
    text += compat::hex(id) + " " + name + "\n";
  EXPECT_EQ(text,
            "2a000000025000000df0ad0b In 1 again\n"
            "2a000000035000000df0ad0b Bus 1-2\n"
            "2a000000045000000df0ad0b Sixty-four\n");
  // The shipped template: its paths are listed twice in its I/O setup, once by id here.
  Tree tree;
  Bytes plain;
  ptxtree::load_proven(
      tree, testing::read_file(std::string(KORRIN_SOURCE_DIR) + "/data/faltrix_empty_48k24.ptx"),
      plain);
  const std::map<Bytes, Bytes> ids = sessread::io_path_ids(tree);
  // This number and the name below belong to the template's content, so they change when the
  // template does.
  EXPECT_EQ(ids.size(), 45u);
  // Keys of a map are unique by themselves, so the names are counted: a path listed under two ids
  // would show up as 2.
  std::size_t outs = 0;
  for (const auto& [id, name] : ids) outs += name == "Out 1-2" ? 1 : 0;
  EXPECT_EQ(outs, 1u);
}

// A group's first run: the name, 7 bytes, the member count, the members, 6 more bytes.
Bytes group_run(const Bytes& name, std::uint32_t count, const std::vector<std::uint32_t>& members) {
  // For the name "<ALL>" the count stands at byte 4 + 5 + 7 = 16 and the members follow from byte
  // 20, two bytes each. The count is passed apart from the members so that a case can make them
  // disagree.
  Bytes run = pt(name) + Bytes(7, '\2') + le32(count);
  for (std::uint32_t m : members) run += le16(m);
  return run + Bytes(6, '\0');
}
Bytes group_block(const Bytes& run) { return block(0x202a, {run, block(0x258e, {Bytes(4, '\0')})}); }

TEST(sessread, all_group_members) {
  // One set of groups, the number of tracks the caller claims, and what must come out: the failure
  // text, or the number of <ALL> copies and the names of the other groups joined by commas.
  struct Case {
    const char* name;
    std::vector<Bytes> groups;  // the 0x202a blocks
    std::uint32_t n;
    const char* message;
    std::size_t copies;
    const char* others;
  };
  // Each copy of <ALL> has to list exactly the tracks 0 to n - 1 in order, and every copy is
  // checked: a good first one does not excuse a second that lists 0 and 0. With no track the range
  // in the message reads 0..-1, as its end is n - 1. The name must match exactly, so "<ALL> " with
  // a blank goes to the other groups, and its member 5 is not held against the track count.
  const Case cases[] = {
      {"two copies and a group", {group_block(group_run("<ALL>", 3, {0, 1, 2})),
                                  group_block(group_run("Drums", 1, {2})),
                                  group_block(group_run("<ALL>", 3, {0, 1, 2}))},
       3, "no failure", 2, "Drums"},
      {"no track, no member", {group_block(group_run("<ALL>", 0, {}))}, 0, "no failure", 1, ""},
      {"no track, one member", {group_block(group_run("<ALL>", 1, {0}))}, 0,
       "Refuse: 0x202a: <ALL> does not list tracks 0..-1", 0, ""},
      {"a trailing blank is another group",
       {group_block(group_run("<ALL> ", 1, {5})), group_block(group_run("<ALL>", 1, {0}))}, 1,
       "no failure", 1, "<ALL> "},
      {"a member out of order", {group_block(group_run("<ALL>", 2, {1, 0}))}, 2,
       "Refuse: 0x202a: <ALL> does not list tracks 0..1", 0, ""},
      {"a count that is not the tracks'", {group_block(group_run("<ALL>", 2, {0, 1}))}, 3,
       "Refuse: 0x202a: <ALL> does not list tracks 0..2", 0, ""},
      {"a second copy differs", {group_block(group_run("<ALL>", 2, {0, 1})),
                                 group_block(group_run("<ALL>", 2, {0, 0}))},
       2, "Refuse: 0x202a: <ALL> does not list tracks 0..1", 0, ""},
      {"no <ALL>", {group_block(group_run("Drums", 1, {0}))}, 1, "Refuse: 0x202b: no <ALL> group", 0, ""},
      {"no group at all", {}, 0, "Refuse: 0x202b: no <ALL> group", 0, ""},
      {"a group without parts", {block(0x202a, {})}, 1, "Refuse: 0x202a: part 0 is not a raw run", 0, ""},
      {"a group's name past its run", {group_block(le32(9) + "<AL")}, 1,
       "Refuse: a string runs past its run", 0, ""},
      {"members cut short", {group_block(pt("<ALL>") + Bytes(7, '\2') + le32(2) + le16(0) + "\1")}, 2,
       "Crash: struct.error: unpack_from requires a buffer of at least 2 bytes", 0, ""},
      {"count cut short", {group_block(pt("<ALL>") + Bytes(7, '\2') + Bytes(3, '\0'))}, 0,
       "Crash: struct.error: unpack_from requires a buffer of at least 4 bytes", 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Bytes> parts{le32(static_cast<std::uint32_t>(c.groups.size()))};
    for (const Bytes& g : c.groups) parts.push_back(g);
    Built s(std::vector<Bytes>{block(0x202b, parts)});
    // Both lists start with a stale item, so the sizes compared below hold only if the reader
    // empties them first.
    std::vector<AllGroupCopy> copies{{nullptr, 99}};
    std::vector<Bytes> others{"stale"};
    EXPECT_EQ(failure_of([&] { all_group_members(s.tree, c.n, copies, others); }), c.message);
    if (std::string_view(c.message) != "no failure") continue;
    EXPECT_EQ(copies.size(), c.copies);
    EXPECT_EQ(compat::join(others, ","), c.others);
    for (const AllGroupCopy& copy : copies) {
      EXPECT_EQ(copy.count_offset, 16u);  // after the 9-byte name and 7 bytes
      // The offset leads to the count inside the run the copy points at, so a caller can read or
      // change the count in place without parsing the name again.
      EXPECT_EQ(compat::read_u32_le(copy.run->data.data() + copy.count_offset), c.n);
    }
  }
  // With no 0x202b at all the message names the missing block; a 0x202b without groups was refused
  // above for its missing <ALL>.
  Built none(std::vector<Bytes>{block(0x2624, {le32(0)})});
  std::vector<AllGroupCopy> copies;
  std::vector<Bytes> others;
  EXPECT_EQ(failure_of([&] { all_group_members(none.tree, 0, copies, others); }),
            "Refuse: expected one top-level 0x202b, found 0");
}

// The reference list 0x258a at its taught place, with the parts given.
Bytes refs_at_place(const std::vector<Bytes>& parts, std::uint16_t top = 0x2587) {
  // Only the id of the outermost block can be varied. Another value leaves everything below as it
  // is but takes the list off the path 0x2587 > 0x2551 > 0x258b > 0x258a.
  return block(top, {Bytes(4, '\0'), block(0x2551, {Bytes(2, '\0'), block(0x258b, {block(0x258a, parts)})})});
}
// One track reference: the track number is the first 2 bytes of its first run, counted from 0.
Bytes ref(std::uint32_t number) { return block(0x2589, {le16(number) + le16(1) + Bytes(2, '\0'), block(0x2038, {})}); }

TEST(sessread, read_258a) {
  const Bytes lead = block(0x2581, {Bytes(8, '\0')});
  // One reference list, the number of tracks the caller claims and the failure text expected.
  struct Case {
    const char* name;
    std::vector<Bytes> blocks;
    std::uint32_t n;
    const char* message;
  };
  // The count is the part directly before the first 0x2589 and must be a raw run of exactly 4
  // bytes. A block in between, a run of 8 bytes or no run at all gives the same "the count is not"
  // refusal as a wrong number. The references may come in any order but must name each track once.
  // With no track there is no 0x2589 to go by, so the last part must be a raw run of exactly 12
  // zero bytes; 16 zero bytes are refused too. A list elsewhere in the tree is not counted.
  const Case cases[] = {
      {"three in order", {refs_at_place({lead, le32(3), ref(0), ref(1), ref(2), Bytes(8, '\0')})}, 3,
       "no failure"},
      {"any order", {refs_at_place({lead, le32(3), ref(1), ref(0), ref(2)})}, 3, "no failure"},
      {"the count first", {refs_at_place({le32(1), ref(0)})}, 1, "no failure"},
      {"a number twice", {refs_at_place({lead, le32(3), ref(0), ref(0), ref(2)})}, 3,
       "Refuse: 0x258a: the 0x2589 do not name tracks 0..2 once each"},
      {"a number past the tracks", {refs_at_place({lead, le32(2), ref(0), ref(2)})}, 2,
       "Refuse: 0x258a: the 0x2589 do not name tracks 0..1 once each"},
      {"a count of 2 for 3", {refs_at_place({lead, le32(2), ref(0), ref(1), ref(2)})}, 3,
       "Refuse: 0x258a: the count is not 3"},
      {"no count run", {refs_at_place({ref(0), ref(1)})}, 2, "Refuse: 0x258a: the count is not 2"},
      {"a block before the first", {refs_at_place({le32(1), lead, ref(0)})}, 1,
       "Refuse: 0x258a: the count is not 1"},
      {"an 8-byte count run", {refs_at_place({lead, Bytes(8, '\0'), ref(0)})}, 1,
       "Refuse: 0x258a: the count is not 1"},
      {"two 0x2589 for three tracks", {refs_at_place({lead, le32(3), ref(0), ref(1)})}, 3,
       "Refuse: 0x258a: 2 0x2589 for 3 tracks"},
      {"a 0x2589 without a first run", {refs_at_place({lead, le32(1), block(0x2589, {block(0x2038, {})})})}, 1,
       "Refuse: 0x2589: part 0 is not a raw run"},
      {"a 0x2589 run of 1 byte", {refs_at_place({lead, le32(1), block(0x2589, {Bytes(1, '\0'), block(1, {})})})},
       1, "Crash: struct.error: unpack_from requires a buffer of at least 2 bytes"},
      {"not at its place", {refs_at_place({lead, Bytes(12, '\0')}, 0x2016)}, 0,
       "Refuse: expected one 0x2587 > 0x2551 > 0x258b > 0x258a, found 0"},
      {"two at their place", {refs_at_place({lead, Bytes(12, '\0')}), refs_at_place({lead, Bytes(12, '\0')})},
       0, "Refuse: expected one 0x2587 > 0x2551 > 0x258b > 0x258a, found 2"},
      {"one more at another place",
       {refs_at_place({lead, Bytes(12, '\0')}, 0x2016), refs_at_place({lead, Bytes(12, '\0')})}, 0,
       "no failure"},
      {"no track, 12 zero bytes", {refs_at_place({lead, Bytes(12, '\0')})}, 0, "no failure"},
      {"no track, 12 bytes not zero", {refs_at_place({lead, Bytes(11, '\0') + "\1"})}, 0,
       "Refuse: 0x258a of a session with no track does not end in 12 zero bytes"},
      {"no track, 16 zero bytes", {refs_at_place({lead, Bytes(16, '\0')})}, 0,
       "Refuse: 0x258a of a session with no track does not end in 12 zero bytes"},
      {"no track, a block last", {refs_at_place({Bytes(12, '\0'), lead})}, 0,
       "Refuse: 0x258a of a session with no track does not end in 12 zero bytes"},
      {"no track, no parts", {refs_at_place({})}, 0, "Crash: IndexError: list index out of range"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Built s(c.blocks);
    TrackRefList refs;
    EXPECT_EQ(failure_of([&] { refs = sessread::read_258a(s.tree, c.n); }), c.message);
    if (std::string_view(c.message) != "no failure") continue;
    EXPECT_EQ(refs.refs.size(), c.n);
    ASSERT_NE(refs.list_block, nullptr);
    ASSERT_NE(refs.count_run, nullptr);
    // This holds for no track as well: the count run is then the 4 zero bytes split off the 12.
    EXPECT_EQ(refs.count_run->data, le32(c.n));
  }

  // With no track the last run is split into the count run and 8 zero bytes; a second read
  // finds the 8 bytes last and refuses.
  Built empty(testing::empty_session());
  // Reading the list of a session with no track changes the tree. Code that needs the list twice
  // has to keep this result, since the second read fails.
  const TrackRefList refs = sessread::read_258a(empty.tree, 0);
  const Parts& parts = refs.list_block->parts;
  ASSERT_EQ(parts.size(), 3u);
  EXPECT_EQ(parts[1], refs.count_run);
  EXPECT_EQ(parts[1]->data, Bytes(4, '\0'));
  // The new count run has -1 for its offset, which is no position in the parsed bytes.
  EXPECT_EQ(parts[1]->offset, -1);
  EXPECT_EQ(parts[2]->data, Bytes(8, '\0'));
  EXPECT_EQ(failure_of([&] { sessread::read_258a(empty.tree, 0); }),
            "Refuse: 0x258a of a session with no track does not end in 12 zero bytes");
  // The split writes back the same bytes.
  Bytes written;
  std::string reason;
  ASSERT_TRUE(empty.tree.serialize(written, reason)) << reason;
  EXPECT_EQ(written, empty.plain);
}

TEST(sessread, lenient_readers_of_a_built_session) {
  testing::SessionForm form = form_of({{0, "Gtr", 1}, {2, "Verb", 2}, {0, "Keys", 2}});
  // One other group and two copies of <ALL> make sure that copies and other names go to their own
  // lists in a session built from a form too.
  form.other_groups = {"Drums"};
  form.all_copies = 2;
  Built s(form);
  std::vector<AllGroupCopy> copies;
  std::vector<Bytes> others;
  all_group_members(s.tree, 3, copies, others);
  EXPECT_EQ(copies.size(), 2u);
  EXPECT_EQ(others, std::vector<Bytes>{"Drums"});
  const TrackRefList refs = sessread::read_258a(s.tree, 3);
  EXPECT_EQ(refs.refs.size(), 3u);
  const std::vector<IoPathName> names = sessread::io_path_names(s.tree);
  ASSERT_EQ(names.size(), 3u);
  EXPECT_EQ(names[2].name, "Out 1-2");
  EXPECT_EQ(names[2].ordinal, 2);
  EXPECT_EQ(names[2].id, testing::path_id(2));
}

// ---------------------------------------------------------------------------------------------
// Real sessions: what the lenient readers give, as text compared with a golden file.

struct RealSession {
  const char* path;    // below the fixtures folder
  const char* golden;  // below tests/golden
};
constexpr RealSession kRealSessions[] = {
    {"ptx/RegionTest.ptx", "sessread/RegionTest.txt"},
    {"ptx/TestPTX.ptx", "sessread/TestPTX.txt"},
    {"ptx/modern/FoolMe/Fool Me - Public Domain Release.ptx", "sessread/FoolMe.txt"},
    {"ptx/modern/GAM250/GAM 250 Final Project.ptx", "sessread/GAM250.txt"},
    {"ptx/modern/GAM250/Session File Backups/GAM 250 Final Project.bak.042.ptx",
     "sessread/GAM250.bak.042.txt"},
    {"ptx/modern/ReipTest/Reip Test.ptx", "sessread/ReipTest.txt"},
};

std::string kind_text(std::int32_t kind) {
  // A kind outside the table is written as its number, so it shows in the golden text and does not
  // stop the test.
  try {
    return track_kind_name(static_cast<std::uint32_t>(kind));
  } catch (const ex::Crash&) {
    return "kind " + compat::str_i32(kind);
  }
}

// The track table, and each name looked up.
std::string tracks_text(const Tree& tree) {
  std::string out;
  TrackTable table;
  const std::string failed = failure_of([&] { sessread::check_tracks_and_strips(tree, table); });
  // If the table can't be read, its failure is the whole text of this part, as there are no names
  // to look up.
  if (failed != "no failure") return "track table: " + failed + "\n";
  out += "tracks " + compat::str_u64(table.entries.size()) + "\n";
  for (std::size_t i = 0; i < table.entries.size(); ++i) {
    const NameListEntry& e = table.entries[i];
    out += compat::format("  %lu %s %ld ", i + 1, kind_text(e.kind), e.channels) +
           compat::repr_bytes(e.name) + compat::format(" strip 0x%04lx\n", table.strips[i]->ctype);
  }
  std::vector<Bytes> names;
  for (const NameListEntry& e : table.entries) names.push_back(e.name);
  // One name more than the tracks have, so the lookup of a name not taken from the table is
  // covered in each session.
  names.push_back("Nope");
  // Every track's name is looked up, repeated ones included: two tracks with one name give two
  // lines, both with the refusal.
  for (const Bytes& name : names) {
    TrackMatch match;
    const std::string found = failure_of([&] { match = sessread::find_track(tree, name); });
    out += "find_track " + compat::repr_bytes(name) + ": ";
    if (found != "no failure") {
      out += found + "\n";
      continue;
    }
    // The strip is found again by pointer, which works because the table and the match both point
    // into the same tree. It is written counting from 1, like the track numbers above.
    for (std::size_t i = 0; i < table.strips.size(); ++i)
      if (table.strips[i] == match.strip) out += "strip " + compat::str_u64(i + 1);
    out += match.is_instrument ? " (instrument)\n" : "\n";
  }
  return out;
}

// The rate, the groups, the track reference list and the path names.
std::string lists_text(const Bytes& in, Tree& tree) {
  std::string out;
  std::uint32_t rate = 0;
  std::string message;
  out += sessread::session_rate(in, rate, message) ? "rate " + compat::str_u32(rate) + "\n"
                                                   : "rate: " + message + "\n";
  std::vector<NameListEntry> entries;
  std::vector<Node*> strips;
  // This read is not wrapped in failure_of, so the function expects a tree whose track table can
  // be read; a failure here leaves the function and ends the test. The number of entries is what
  // the group and reference readers are checked against.
  sessread::track_table(tree, entries, strips);
  const auto n = static_cast<std::uint32_t>(entries.size());
  std::vector<AllGroupCopy> copies;
  std::vector<Bytes> others;
  std::string failed = failure_of([&] { all_group_members(tree, n, copies, others); });
  if (failed != "no failure") {
    out += "groups: " + failed + "\n";
  } else {
    out += "<ALL> copies " + compat::str_u64(copies.size()) + ", other groups " +
           compat::repr_bytes_list(others) + "\n";
    for (const AllGroupCopy& copy : copies) {
      const Bytes& run = copy.run->data;
      const std::uint32_t count = compat::struct_unpack_u32_le(run, copy.count_offset);
      out += "  <ALL> at +" + compat::str_u64(copy.count_offset) + ":";
      // The members start right after the 4-byte count, two bytes each: with the count at byte 16,
      // member 0 is at 20 and member 1 at 22.
      for (std::uint32_t j = 0; j < count; ++j)
        out += " " + compat::str_u32(compat::struct_unpack_u16_le(run, copy.count_offset + 4 + 2 * j));
      out += "\n";
    }
  }
  TrackRefList refs;
  failed = failure_of([&] { refs = sessread::read_258a(tree, n); });
  if (failed != "no failure") {
    out += "track refs: " + failed + "\n";
  } else {
    out += "track refs " + compat::str_u64(refs.refs.size()) + ":";
    // The numbers are written in the order the references have in the file, which need not be 0,
    // 1, 2.
    for (const Node* ref : refs.refs)
      out += " " + compat::str_u32(compat::struct_unpack_u16_le(ref->parts[0]->data, 0));
    out += "\n";
  }
  const std::vector<IoPathName> names = sessread::io_path_names(tree);
  out += "path names " + compat::str_u64(names.size()) + "\n";
  for (const IoPathName& name : names)
    out += "  " + compat::str_i32(name.ordinal) + " " + compat::str_u32(name.channels) + " " +
           compat::repr_bytes(name.name) + " " + compat::hex(name.id) + "\n";
  return out;
}

TEST(sessread, real_sessions) {
  // Without the fixtures folder the test is skipped and does not fail.
  if (testing::fixtures_dir().empty()) GTEST_SKIP() << "no fixtures";
  for (const RealSession& r : kRealSessions) {
    SCOPED_TRACE(r.path);
    const Bytes in = testing::read_file(testing::fixture(r.path));
    Tree tree;
    Bytes plain;
    std::string reason;
    // A session that does not load ends the whole test, because the rest of the loop needs its
    // tree. A text that differs from its golden file is only noted, so the sessions after it are
    // still compared.
    ASSERT_TRUE(ptxtree::load(in, plain, tree, reason)) << reason;
    // C++ does not fix which of the two calls runs first. The text is the same either way: the one
    // change lists_text can make is to the reference list, which tracks_text does not print.
    EXPECT_TRUE(testing::matches_golden(r.golden, tracks_text(tree) + lists_text(in, tree)));
  }
}

}  // namespace
}  // namespace korrin
