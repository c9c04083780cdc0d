// The lenient session readers: track kinds, the track table and finding a track by name, on
// sessions built from the taught forms, on hand-made damaged ones and on real sessions.
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ptx_compat.h"
#include "ptx_ptxtree.h"
#include "ptx_sessread.h"
#include "support/session_builder.h"
#include "support/support.h"

namespace korrin {
namespace {

using testing::block;
using testing::failure_of;
using testing::le16;
using testing::le32;
using testing::pt;

// A session of the given tracks, parsed.
struct Built {
  // Initialised before the constructor bodies run, so the parse has the bytes to read. The track
  // tables and matches taken from the tree hold pointers to its nodes, so a Built has to outlive
  // them.
  Bytes plain;
  Tree tree;
  explicit Built(const testing::SessionForm& form) : plain(testing::session_plain(form)) {
    testing::parse_session(plain, tree);
  }
  // Takes the top-level blocks as they stand, so a test can leave a list out, give it twice, or
  // let the name list and the strips disagree.
  explicit Built(std::vector<Bytes> blocks) : plain(testing::SessionFile(std::move(blocks)).plain()) {
    testing::parse_session(plain, tree);
  }
};

testing::SessionForm form_of(std::vector<testing::TrackForm> tracks) {
  testing::SessionForm form;
  form.tracks = std::move(tracks);
  return form;
}

// A name-list run: 10 bytes, L = 1, 2 header bytes, the count, then the entry bytes.
Bytes name_run(std::uint32_t count, const Bytes& entries) {
  // The length sits at offset 10, the count at 16 and the entries at 20. The header literal needs
  // its explicit size of 2, since a plain literal would end at its zero byte.
  return Bytes(10, '\0') + le32(1) + Bytes("\x01\0", 2) + le32(count) + entries;
}
// The code is stored one below the channel count: code 1 reads back as 2 channels and code 5 as 6.
// The 19 trailer bytes must be there, but their values do not matter to the reader.
Bytes entry(std::uint16_t kind, const Bytes& name, std::uint16_t code = 0,
            const Bytes& trailer_after_code = Bytes(19, '\0')) {
  return le16(kind) + pt(name) + le16(code) + trailer_after_code;
}
// Every strip gets the id of an audio strip, whatever the tracks are. That is enough for the track
// table, which compares the number of strips with the number of tracks and accepts kinds that do
// not match the strip.
Bytes strips_of(std::uint32_t count) {
  std::vector<Bytes> parts{le32(count)};
  for (std::uint32_t i = 0; i < count; ++i) parts.push_back(block(0x261c, {Bytes("s", 1)}));
  return block(0x2624, parts);
}

TEST(sessread, track_kind_names) {
  struct Case {
    std::uint32_t kind;
    const char* name;
  };
  const Case cases[] = {{0, "audio"},      {1, "MIDI"},  {2, "aux"},          {5, "master"},
                        {7, "instrument"}, {8, "video"}, {9, "VCA"}};
  for (const Case& c : cases) EXPECT_EQ(track_kind_name(c.kind), c.name);
  EXPECT_EQ(strip_content_id(7), 0x2621);
  EXPECT_EQ(strip_content_id(9), 0x261f);
  // Kinds 3, 4 and 6 are the gaps between the known ones, 10 is the first above them and 65535 is
  // the largest value the 2-byte kind field can hold.
  for (std::uint32_t kind : {3u, 4u, 6u, 10u, 65535u}) {
    SCOPED_TRACE(kind);
    // failure_of turns the outcome into text: the class of the failure and its message, or "no
    // failure" when the call returns. Both are part of what is compared.
    EXPECT_EQ(failure_of([&] { track_kind_name(kind); }), "Crash: KeyError: " + compat::str_u32(kind));
  }
  EXPECT_EQ(failure_of([] { strip_content_id(3); }), "Crash: KeyError: 3");
}

TEST(sessread, track_table_of_a_built_session) {
  Built s(form_of({{0, "Gtr", 1}, {0, "Keys", 2}, {2, "Verb", 2}, {1, "Seq", 1}}));
  TrackTable table;
  sessread::check_tracks_and_strips(s.tree, table);
  EXPECT_EQ(table.tree, &s.tree);
  // Asserted, not just expected, because the loop below indexes both lists up to 3 and must not
  // run on shorter ones.
  ASSERT_EQ(table.entries.size(), 4u);
  ASSERT_EQ(table.strips.size(), 4u);
  const std::int32_t kinds[] = {0, 0, 2, 1};
  const char* names[] = {"Gtr", "Keys", "Verb", "Seq"};
  const std::int32_t channels[] = {1, 2, 2, 1};
  // The strip id follows the kind: 0 gives 0x261c, 2 gives 0x261e and 1 gives 0x2620. Strip i
  // belongs to entry i, so the two lists are read in parallel.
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
  // A reader that appended to the lists would leave 8 entries here.
  EXPECT_EQ(table.entries.size(), 4u);
}

TEST(sessread, track_table_of_a_session_with_no_track) {
  // The empty list as Pro Tools holds it: the count of 0, the second count of 0 and the list's
  // further bytes in one run.
  Built empty(testing::empty_session());
  // The stale entry shows that the list is emptied even when the session has nothing to put in it.
  std::vector<NameListEntry> entries{{0, "stale", 1}};
  std::vector<Node*> strips;
  sessread::track_table(empty.tree, entries, strips);
  EXPECT_TRUE(entries.empty());
  EXPECT_TRUE(strips.empty());
  EXPECT_EQ(failure_of([&] { sessread::find_track(empty.tree, "Nope"); }),
            "Refuse: 0 tracks are named 'Nope'");
}

// A "Refuse" is the reader's own check failing, while a "Crash" is a read that found too few bytes
// or the wrong kind of part. The cases fix which of the two each kind of damage gives, not only
// that it fails.
TEST(sessread, track_table_edges) {
  struct Case {
    const char* name;
    std::vector<Bytes> blocks;
    const char* message;
    // Compared only when the message is "no failure"; the 0 in the failing cases is a filler.
    std::size_t tracks;
  };
  // A complete entry, used whole, with one byte added and with one byte cut off, to find the exact
  // end the reader accepts.
  const Bytes gtr = entry(0, "Gtr");
  // Some sizes behind the cases: 12 zero bytes leave 2 for the 4-byte length at offset 10. A
  // length of 40 in a run of 34 bytes puts the count beyond its end. With L = 1 and 18 bytes in
  // all, the count at 16 has 2 bytes left. After a count of 0, further bytes are refused here even
  // when they start with a second count of 0, unlike the full empty list of the test above.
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
    // The blocks are copied into the session, so the case stays whole and can be built again after
    // the loop.
    Built s(c.blocks);
    std::vector<NameListEntry> entries;
    std::vector<Node*> strips;
    EXPECT_EQ(failure_of([&] { sessread::track_table(s.tree, entries, strips); }), c.message);
    // The view makes this a comparison of text; two plain character pointers would be compared by
    // address.
    if (std::string_view(c.message) == "no failure") {
      EXPECT_EQ(entries.size(), c.tracks);
    }
  }
  // Index 20 is the last case, the one with kinds outside the table. A case inserted before it
  // shifts the index, and this has to follow. The loop has already shown that it reads without
  // failure, so entries 0 and 1 exist.
  Built odd(cases[20].blocks);
  std::vector<NameListEntry> entries;
  std::vector<Node*> strips;
  sessread::track_table(odd.tree, entries, strips);
  EXPECT_EQ(entries[0].kind, 3);
  EXPECT_EQ(entries[0].channels, 2);
  // 300 does not fit in one byte, so this also shows that both bytes of the kind are read.
  EXPECT_EQ(entries[1].kind, 300);
  EXPECT_EQ(entries[1].name, "Odder");
  EXPECT_EQ(entries[1].channels, 6);
}

// Sets the content id of strip i of the tree.
void set_strip_id(Tree& tree, std::size_t i, std::int32_t ctype) {
  // Changes the parsed tree only; the plain bytes keep the old id. The index is not checked, so it
  // must be below the number of strips.
  ptxtree::child_blocks(*tree.find_top_level(0x2624))[i]->ctype = ctype;
}

TEST(sessread, find_track) {
  // Strip i belongs to track i, counted from 0. The two tracks named Drums differ in channels but
  // are still ambiguous, because a lookup goes by name alone.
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
  // Fetched from the same tree that is searched, so a match can be compared by node address. Two
  // strips with equal content would still be told apart.
  const std::vector<Node*> strips = ptxtree::child_blocks(*s.tree.find_top_level(0x2624));

  TrackMatch gtr = sessread::find_track(s.tree, "Gtr");
  EXPECT_EQ(gtr.strip, strips[3]);
  EXPECT_FALSE(gtr.is_instrument);
  EXPECT_EQ(sessread::find_track(s.tree, "Verb").strip, strips[4]);
  TrackMatch piano = sessread::find_track(s.tree, "Piano");
  EXPECT_EQ(piano.strip, strips[5]);
  EXPECT_TRUE(piano.is_instrument);
  // The name is compared as raw bytes; only the message shows it decoded.
  EXPECT_EQ(sessread::find_track(s.tree, Bytes("Bad\xff", 4)).strip, strips[8]);

  struct Case {
    Bytes name;
    const char* message;
  };
  // A name must fit exactly one track, with case counting, before its kind matters. Then kind and
  // strip must agree: Keys and Master 1 have a kind that is not accepted, while Organ and Odd
  // strip have an accepted kind with an aux strip under it. The invalid byte 0xff appears in the
  // message as the three bytes of U+FFFD.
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
    // The clear-out lookup must refuse the same names with the same words; on success it returns
    // the strip itself instead of a TrackMatch.
    EXPECT_EQ(failure_of([&] { sessread::find_track_for_clearout(s.tree, c.name); }), c.message);
  }
  EXPECT_EQ(sessread::find_track_for_clearout(s.tree, "Piano"), strips[5]);
  EXPECT_EQ(sessread::find_track_for_clearout(s.tree, "Verb"), strips[4]);
  EXPECT_EQ(sessread::find_track_for_clearout(s.tree, "Gtr"), strips[3]);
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
  // A kind without a name, such as 3, is written as "kind 3", so one odd track does not cost the
  // rest of the text.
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
  // A session whose table cannot be read still gives a text: its golden file then holds this
  // single line.
  if (failed != "no failure") return "track table: " + failed + "\n";
  out += "tracks " + compat::str_u64(table.entries.size()) + "\n";
  for (std::size_t i = 0; i < table.entries.size(); ++i) {
    const NameListEntry& e = table.entries[i];
    out += compat::format("  %lu %s %ld ", i + 1, kind_text(e.kind), e.channels) +
           compat::repr_bytes(e.name) + compat::format(" strip 0x%04lx\n", table.strips[i]->ctype);
  }
  std::vector<Bytes> names;
  for (const NameListEntry& e : table.entries) names.push_back(e.name);
  // Adds a lookup of a name no track is expected to have, so the text covers a miss too. A name
  // shared by two tracks is looked up once for each and gives its refusal twice.
  names.push_back("Nope");
  for (const Bytes& name : names) {
    TrackMatch match;
    // failure_of returns only text, so the match is handed out through the capture and is read
    // only after a success.
    const std::string found = failure_of([&] { match = sessread::find_track(tree, name); });
    out += "find_track " + compat::repr_bytes(name) + ": ";
    if (found != "no failure") {
      out += found + "\n";
      continue;
    }
    // Turns the node address into the strip's number counted from 1, as in the table above. An
    // address would differ between runs and could not stand in a golden file.
    for (std::size_t i = 0; i < table.strips.size(); ++i)
      if (table.strips[i] == match.strip) out += "strip " + compat::str_u64(i + 1);
    out += match.is_instrument ? " (instrument)\n" : "\n";
  }
  return out;
}

TEST(sessread, real_sessions) {
  if (testing::fixtures_dir().empty()) GTEST_SKIP() << "no fixtures";
  for (const RealSession& r : kRealSessions) {
    SCOPED_TRACE(r.path);
    const Bytes in = testing::read_file(testing::fixture(r.path));
    Tree tree;
    Bytes plain;
    std::string reason;
    // A session that does not load ends the whole test here, with its reason, whereas a text that
    // differs from its golden file lets the remaining sessions run.
    ASSERT_TRUE(ptxtree::load(in, plain, tree, reason)) << reason;
    EXPECT_TRUE(testing::matches_golden(r.golden, tracks_text(tree)));
  }
}

}  // namespace
}  // namespace korrin
