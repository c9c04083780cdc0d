// Clip groups, clip lists, playlists and fades: the real sessions' playlist heads (named ones
// and the unnamed heads of newer sessions named from their track entries), their rows in both
// row forms, the clip lists' sync offsets, the fade records with the rows that name them, and
// clip groups, contents lists, loops and the clip-to-file list on tables built by hand.
#include "decode/ptx_ptxread_playlists.h"

#include <algorithm>
#include <string>

#include <gtest/gtest.h>

#include "decode/ptx_ptxread_fades.h"
#include "support/cli_run.h"
#include "support/plain_sessions.h"
#include "support/ptxread_tables.h"
#include "support/session_builder.h"
#include "support/support.h"

namespace korrin::ptxread {
namespace {

using korrin::testing::block;
using korrin::testing::data_of;
using korrin::testing::le40;
using korrin::testing::le64;
using korrin::testing::zeros;
using korrin::testing::le16;
using korrin::testing::le32;
using korrin::testing::pt;

std::string session(const std::vector<std::string>& blocks) {
  return korrin::testing::plain_session(blocks, 64);
}

constexpr uint64_t kT = 1000000000000ULL;

// A placement row: the 0x104F (mute, flag, clip, position, marker, colour, group byte) and the
// row's tail, whose first byte is the fade flag.
struct Row {
  uint32_t clip = 0;
  uint64_t position = 0;
  bool fade = false;
  uint8_t group = 0;
  uint8_t mute = 0;
  int16_t colour = -2;
  uint8_t marker = 0;
  size_t tail = 2;
};
Row at(uint32_t clip, uint64_t position) {
  Row r;
  r.clip = clip;
  r.position = position;
  return r;
}
std::string row(const Row& r) {
  const std::string cell = block(
      0x104F, {std::string(1, static_cast<char>(r.mute)), zeros(1), le32(r.clip), zeros(1), le40(r.position),
               zeros(3), std::string(1, static_cast<char>(r.marker)), le16(static_cast<uint16_t>(r.colour)),
               std::string(1, static_cast<char>(r.group)), zeros(14)});
  std::string tail = zeros(r.tail);
  tail[0] = r.fade ? 1 : 0;
  return block(0x1050, {cell, tail});
}
std::string playlist(const std::string& name, const std::vector<std::string>& rows, uint8_t timebase = 1) {
  std::string body = pt(name) + le32(static_cast<uint32_t>(rows.size()));
  for (const std::string& r : rows) body += r;
  return block(0x1052, {body, std::string(1, static_cast<char>(timebase))});
}

struct Loaded {
  std::string bytes;
  const uint8_t* b() const { return data_of(bytes); }
  uint64_t n() const { return bytes.size(); }
};
Loaded fixture(const char* key) { return Loaded{korrin::testing::plain_fixture(key)}; }

TEST(PtxreadPlaylists, RealSessionsHeadsRowCountsAndClipLists) {
  if (korrin::testing::fixtures_dir().empty()) GTEST_SKIP() << "no fixtures";
  struct Case {
    const char* key;
    size_t heads;
    size_t unnamed;
    size_t clips;
  } cases[] = {{"RT", 6, 0, 3}, {"TP", 3, 0, 4}, {"FM", 24, 18, 25}, {"GAM", 49, 0, 260}, {"RP", 12, 0, 13}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    const Loaded s = fixture(c.key);
    ASSERT_FALSE(s.bytes.empty());
    std::vector<PlaylistHead> heads;
    std::vector<uint32_t> counts;
    UnreadForm unread;
    read_playlist_names(s.b(), s.n(), heads, &counts, &unread);
    EXPECT_FALSE(unread.found()) << unread_form_text(unread, c.key);
    EXPECT_EQ(heads.size(), c.heads);
    EXPECT_EQ(counts.size(), heads.size());
    std::vector<AudioPlaylist> lists;
    read_audio_playlists(s.b(), s.n(), lists, &unread);
    ASSERT_EQ(lists.size(), heads.size());
    for (size_t k = 0; k < heads.size(); ++k) {
      EXPECT_FALSE(heads[k].name.empty()) << "head " << k << ": every head named";
      EXPECT_EQ(lists[k].name, heads[k].name);
      EXPECT_FALSE(heads[k].ticks);
      EXPECT_LE(lists[k].clip.size(), counts[k]);
      EXPECT_EQ(lists[k].position.size(), lists[k].clip.size());
    }
    std::vector<uint64_t> sync;
    std::vector<std::string> names;
    read_clip_list(s.b(), s.n(), sync, &names);
    EXPECT_EQ(sync.size(), c.clips);
    EXPECT_EQ(names.size(), c.clips);
    for (uint64_t v : sync) EXPECT_EQ(v, 0u);
    for (const std::string& name : names) EXPECT_FALSE(name.empty());
  }
}

TEST(PtxreadPlaylists, UnnamedHeadsTakeTheirTrackEntrysName) {
  if (korrin::testing::fixtures_dir().empty()) GTEST_SKIP() << "no fixtures";
  const Loaded s = fixture("FM");
  std::vector<PlaylistHead> heads;
  read_playlist_names(s.b(), s.n(), heads);
  ASSERT_EQ(heads.size(), 24u);
  // Places 0..3 are stored with names; 4 and 5 are the two channels of "Bass 1_bip", and so on
  // in pairs up to "FX", stored named again.
  const char* expected[] = {"Scratch Vox", "Scratch Bridge Adlib", "Bass 1_bip", "Bass 2_bip_1",
                            "metro-24b_bip merged", "FoolMe_JustDoIt?_2#01_bip merged_3",
                            "FoolMe_JustDoIt?_2#01_bip merged_2", "FoolMe_JustDoIt?_2#01_bip merged_1",
                            "Downward Crash Echo_bip merged",
                            "shs_oat_texture_single_hit_outdoor_crunch_5_1_bip merged",
                            "ChalkSidewalkDraw_S08FO_bip merged", "FX"};
  for (size_t k = 0; k < heads.size(); ++k) EXPECT_EQ(heads[k].name, expected[k / 2]) << "place " << k;
}

TEST(PtxreadFades, RealSessionsFadesAndTheRowsNamingThem) {
  if (korrin::testing::fixtures_dir().empty()) GTEST_SKIP() << "no fixtures";
  {
    const Loaded s = fixture("RT");
    std::vector<SessionFade> fades;
    read_fades(s.b(), s.n(), fades);
    ASSERT_EQ(fades.size(), 6u);
    std::vector<AudioPlaylist> lists;
    read_audio_playlists(s.b(), s.n(), lists);
    std::vector<std::pair<uint32_t, double>> named;  // kind and length of each fade row's fade
    size_t rows = 0;
    for (const AudioPlaylist& l : lists)
      for (size_t k = 0; k < l.clip.size(); ++k) {
        ++rows;
        if (!l.fade[k]) continue;
        ASSERT_LT(static_cast<size_t>(l.clip[k]), fades.size());
        const SessionFade& f = fades[static_cast<size_t>(l.clip[k])];
        named.emplace_back(f.kind, f.total_samples);
      }
    EXPECT_EQ(rows, 12u) << "six placements and six fade rows";
    const std::vector<std::pair<uint32_t, double>> want = {
        {2, 290000}, {2, 290000}, {2, 450000}, {3, 490000}, {3, 230000}, {3, 230000}};
    std::vector<std::pair<uint32_t, double>> sorted_named = named, sorted_want = want;
    std::sort(sorted_named.begin(), sorted_named.end());
    std::sort(sorted_want.begin(), sorted_want.end());
    EXPECT_EQ(sorted_named, sorted_want);
    for (const SessionFade& f : fades) EXPECT_EQ(f.slope, 2u) << "equal gain";
  }
  {
    const Loaded s = fixture("GAM");
    std::vector<SessionFade> fades;
    read_fades(s.b(), s.n(), fades);
    ASSERT_EQ(fades.size(), 7u);
    const SessionFade& third = fades[2];
    EXPECT_EQ(third.kind, 3u);
    EXPECT_EQ(third.total_samples, 20992);
    EXPECT_EQ(third.in_type, 1u) << "S-curve";
    EXPECT_EQ(third.in_value, 10349);
    EXPECT_TRUE(third.has_in2);
    EXPECT_EQ(fades[0].kind, 2u);
    EXPECT_EQ(fades[0].out_value, -8908);
    EXPECT_EQ(fades[1].kind, 1u) << "a crossfade";
    EXPECT_EQ(fades[1].pre_samples, 8192);
    EXPECT_EQ(fades[1].total_samples, 22528);
    EXPECT_TRUE(fades[1].has_curve);
  }
  for (const char* key : {"TP", "FM", "RP"}) {
    const Loaded s = fixture(key);
    std::vector<SessionFade> fades;
    read_fades(s.b(), s.n(), fades);
    EXPECT_TRUE(fades.empty()) << key;
  }
}

// A track entry 0x1014 listing its places, as the session model reads it.
std::string track_entry(const std::string& name, const std::vector<uint16_t>& places) {
  std::string body = pt(name) + zeros(1) + le32(static_cast<uint32_t>(places.size()));
  for (uint16_t c : places) body += le16(c);
  return block(0x1014, {body});
}

TEST(PtxreadPlaylists, RowsInBothTailFormsAndTheHeadRules) {
  Row clip = at(7, 48000);
  clip.colour = 5;
  clip.marker = 3;
  clip.mute = 1;
  Row fade = at(1, 0);
  fade.fade = true;
  fade.tail = 3;  // faltrix's row form
  Row group = at(2, kT + 960000);
  group.group = 1;
  const std::string bytes = session({
      playlist("Gtr", {row(clip), row(fade), row(group)}),
      playlist("Ticks", {row(clip)}, 2),
      playlist("Zero", {row(clip)}, 0),        // timebase 0: no head
      playlist("Three", {row(clip)}, 3),       // nor 3
      playlist(std::string("B\0\xC0", 3), {row(clip)}),  // bytes no name should hold: its name all the same
      playlist("Empty", {}),
  });
  std::vector<PlaylistHead> heads;
  std::vector<uint32_t> counts;
  UnreadForm unread;
  read_playlist_names(data_of(bytes), bytes.size(), heads, &counts, &unread);
  EXPECT_FALSE(unread.found()) << "none of them is in a top-level 0x1054";
  ASSERT_EQ(heads.size(), 4u);
  EXPECT_EQ(heads[0].name, "Gtr");
  EXPECT_EQ(heads[1].name, "Ticks");
  EXPECT_TRUE(heads[1].ticks);
  EXPECT_EQ(heads[2].name, std::string("B\0\xC0", 3));
  EXPECT_EQ(heads[3].name, "Empty");
  EXPECT_EQ(counts, (std::vector<uint32_t>{3, 1, 1, 0}));

  std::vector<AudioPlaylist> lists;
  read_audio_playlists(data_of(bytes), bytes.size(), lists);
  ASSERT_EQ(lists.size(), 4u);
  const AudioPlaylist& g = lists[0];
  EXPECT_EQ(g.clip, (std::vector<int32_t>{7, 1, 2}));
  EXPECT_EQ(g.fade, (std::vector<int32_t>{0, 1, 0}));
  EXPECT_EQ(g.live, (std::vector<int32_t>{1, 0, 1}));
  EXPECT_EQ(g.group, (std::vector<int32_t>{0, 0, 1}));
  EXPECT_EQ(g.mute, (std::vector<int32_t>{1, 0, 0}));
  EXPECT_EQ(g.colour, (std::vector<int32_t>{5, -2, -2}));
  EXPECT_EQ(g.marker, (std::vector<int32_t>{3, 0, 0}));
  EXPECT_EQ(g.position, (std::vector<uint64_t>{48000, 0, kT + 960000}));
  EXPECT_EQ(lists[2].clip, (std::vector<int32_t>{7}));
  EXPECT_TRUE(lists[3].clip.empty());

  // A row that is no block drops its head.
  std::string broken = playlist("Gtr", {row(clip)});
  broken[broken.size() - 1 - row(clip).size()] = 'Y';
  const std::string bad = session({broken});
  heads.clear();
  read_playlist_names(data_of(bad), bad.size(), heads);
  EXPECT_TRUE(heads.empty());
}

// Heads nested in one another's rows: each row is itself a head whose rows are the rest of the
// chain, so all of them end at the same byte.
TEST(PtxreadPlaylists, HeadsSharingTheirRows) {
  const auto chain = [](uint32_t heads, char last) {
    std::string out;
    for (uint32_t j = 0; j < heads; ++j)
      out += std::string("Z\x01\x00\x0a\x00\x00\x00\x52\x10", 9) + le32(0) + le32(heads - j - 1);
    return session({out + std::string(1, last)});
  };
  for (const char last : {'\x01', '\x02', '\x03'}) {
    const std::string bytes = chain(5, last);
    std::vector<PlaylistHead> heads;
    std::vector<uint32_t> counts;
    read_playlist_names(data_of(bytes), bytes.size(), heads, &counts);
    if (last == '\x03') {
      EXPECT_TRUE(heads.empty()) << "the byte after the rows is no timebase";
      continue;
    }
    EXPECT_EQ(counts, (std::vector<uint32_t>{4, 3, 2, 1, 0}));
    for (const PlaylistHead& h : heads) EXPECT_EQ(h.ticks, last == '\x02');
  }
  // One row fewer than a head counts drops that head only.
  std::string bytes = chain(4, '\x01');
  bytes[20 + 13] = 9;  // the first head counts 9 rows
  std::vector<PlaylistHead> heads;
  std::vector<uint32_t> counts;
  read_playlist_names(data_of(bytes), bytes.size(), heads, &counts);
  EXPECT_EQ(counts, (std::vector<uint32_t>{2, 1, 0}));
}

TEST(PtxreadPlaylists, UnnamedHeadsAndFailedHeadsOfTheTopLevelPlaylists) {
  const Row clip = at(1, 0);
  const std::string entries =
      block(0x1015, {track_entry("Solo", {0}), track_entry("Pair", {1, 2})});
  {
    const std::string bytes = session(
        {entries, block(0x1054, {playlist("Solo", {row(clip)}), playlist("", {row(clip)}),
                                 playlist("", {row(clip)})}),
         playlist("", {row(clip)})});  // outside the 0x1054: no place, no name
    std::vector<PlaylistHead> heads;
    UnreadForm unread;
    read_playlist_names(data_of(bytes), bytes.size(), heads, nullptr, &unread);
    EXPECT_FALSE(unread.found());
    ASSERT_EQ(heads.size(), 4u);
    EXPECT_EQ(heads[0].name, "Solo");
    EXPECT_EQ(heads[1].name, "Pair");
    EXPECT_EQ(heads[2].name, "Pair");
    EXPECT_EQ(heads[3].name, "");
  }
  {
    // A head of the top-level 0x1054 that does not read is named; the run ends on it.
    const std::string top = block(0x1054, {playlist("Solo", {row(clip)}), playlist("Odd", {row(clip)}, 3)});
    const std::string bytes = session({entries, top});
    std::vector<AudioPlaylist> lists;
    UnreadForm unread;
    read_audio_playlists(data_of(bytes), bytes.size(), lists, &unread);
    ASSERT_TRUE(unread.found());
    EXPECT_EQ(unread.content_id, 0x1052);
    EXPECT_EQ(unread.offset, 20 + entries.size() + 9 + playlist("Solo", {row(clip)}).size());
    EXPECT_EQ(bytes[unread.offset], 'Z');
    ASSERT_EQ(lists.size(), 1u);
  }
}

TEST(PtxreadPlaylists, ClipListSyncOffsetsAndClipFiles) {
  // A clip entry: its first block holds the name, b0..b4 and the packed A and S (S's width in
  // the low nibble of b2).
  const auto entry = [](uint16_t id, const std::string& name, uint32_t sync, char widths = '\x02') {
    const std::string record = block(0x2628, {pt(name), std::string("\x00\x10", 2) + widths + zeros(2),
                                              std::string(1, '\x07'), le16(static_cast<uint16_t>(sync)),
                                              zeros(6)});
    return block(id, {record, le32(3)});
  };
  const std::string bare = block(0x2629, {zeros(30)});  // its body opens with no block
  const std::string bytes = session({
      block(0x262A, {zeros(4), entry(0x2629, "one", 0), entry(0x2629, "two", 1234), bare,
                     entry(0x2629, std::string(256, 'n'), 5), entry(0x2629, "wide", 5, '\x06')}),
      block(0x100B, {zeros(4), entry(0x1008, "three", 9)}),
      block(0x2632, {zeros(4), entry(0x2629, "one", 0), entry(0x2629, std::string(401, 'n'), 0),
                     entry(0x2629, "two", 0)})});
  std::vector<uint64_t> sync;
  std::vector<std::string> names;
  read_clip_list(data_of(bytes), bytes.size(), sync, &names);
  EXPECT_EQ(sync, (std::vector<uint64_t>{0, 1234, 0, 0, 0, 9})) << "unread values are 0";
  EXPECT_EQ(names, (std::vector<std::string>{"one", "two", "", "", "wide", "three"}));
  std::vector<PlaylistClip> clips;
  read_playlist_clips(data_of(bytes), bytes.size(), clips);
  ASSERT_EQ(clips.size(), 2u) << "a name above 400 bytes is passed over";
  EXPECT_EQ(clips[1].name, "two");
  EXPECT_EQ(clips[1].file, 3u);
}

// A clip group 0x262B: its clip record (name, piece flag, packed A, S, B, C) and the MIDI and
// channel bytes after it.
struct Group {
  std::string name;
  uint8_t piece = 0;
  uint64_t a = 0;
  uint64_t b = 0;
  uint64_t c = 0;
  uint8_t midi = 0;
  uint8_t channel = 0;
  uint8_t width_b = 4;
};
std::string group(const Group& g) {
  std::string packed = std::string(1, static_cast<char>(g.piece)) + "\x50" +
                       std::string(1, static_cast<char>((g.width_b << 4) | 1)) + "\x40" + zeros(1) +
                       le40(g.a) + zeros(1);
  for (unsigned k = 0; k < g.width_b; ++k) packed += static_cast<char>((g.b >> (8 * k)) & 0xff);
  packed += le32(static_cast<uint32_t>(g.c));
  return block(0x262B, {block(0x2628, {pt(g.name), packed}), std::string(1, static_cast<char>(g.midi)),
                        zeros(4), std::string(1, static_cast<char>(g.channel)), zeros(2)});
}
std::string group_list(const std::vector<Group>& groups) {
  std::vector<std::string> parts = {le32(static_cast<uint32_t>(groups.size()))};
  for (const Group& g : groups) parts.push_back(group(g));
  return block(0x262C, parts);
}
std::string contents(const std::vector<std::string>& lists) {
  std::vector<std::string> parts = {zeros(7)};
  parts.insert(parts.end(), lists.begin(), lists.end());
  return block(0x2428, parts);
}

TEST(PtxreadPlaylists, ClipGroupsAndTheirContents) {
  const Row first = at(4, kT);
  Row second = at(6, kT + 500);
  second.mute = 1;
  Row nested = at(0, kT + 100);  // group 0 inside group 1's list
  nested.group = 1;
  Row fade = at(2, kT + 50);
  fade.fade = true;
  // List 0 reaches 2000 (clip 6 of 1500 at 500), list 1 reaches 1100 (group 0 of 1000 at 100).
  const std::string lists = contents({playlist("Long", {row(first), row(second), row(fade)}),
                                      playlist("Short", {row(nested)}), playlist("Empty", {}, 2)});
  std::vector<Group> groups = {{"G0", 0, kT + 7, 1000, 9000}, {"G1", 0, 77, 1100, 500},
                               {"Mid", 0, kT, 10, 10, 1}};
  groups.push_back({"Extra", 0, kT, 2000, 9});
  const ClipLengths lengths = {{4, 700}, {6, 1500}, {2, 10}};
  const std::string bytes = session({group_list(groups), lists});

  std::vector<ClipGroup> g;
  std::vector<GroupContents> c;
  read_clip_groups(data_of(bytes), bytes.size(), g, c);
  ASSERT_EQ(g.size(), 4u);
  ASSERT_EQ(c.size(), 3u);
  EXPECT_EQ(g[0].name, "G0");
  EXPECT_TRUE(g[0].decoded);
  EXPECT_EQ(g[0].window, 7u);
  EXPECT_EQ(g[0].length, 1000u);
  EXPECT_EQ(g[0].original, 9000u);
  EXPECT_FALSE(g[1].decoded) << "a first value below 10^12";
  EXPECT_EQ(g[1].window, 0u);
  EXPECT_EQ(g[1].length, 1100u);
  EXPECT_EQ(g[2].midi, 1);
  EXPECT_EQ(g[2].contents, -1) << "a MIDI group is not top level";
  // By order: three top-level groups, three lists.
  EXPECT_EQ(g[0].contents, 0);
  EXPECT_EQ(g[1].contents, 1);
  EXPECT_EQ(g[3].contents, 2);
  ASSERT_EQ(c[0].entries.size(), 3u);
  EXPECT_EQ(c[0].entries[1].mute, 1);
  EXPECT_EQ(c[0].entries[2].fade, 1);
  EXPECT_EQ(c[0].entries[2].live, 0);
  EXPECT_EQ(c[1].entries[0].is_group, 1);
  EXPECT_EQ(c[1].entries[0].fade, 0);
  EXPECT_TRUE(c[2].entries.empty()) << "an empty list is kept";
  EXPECT_EQ(c[2].timebase, 2u);

  // By extent: G0 (1000) takes nothing of 1000, so the numbering stays...
  read_clip_groups(data_of(bytes), bytes.size(), g, c, &lengths);
  EXPECT_EQ(g[0].contents, 0);
  // ...but with lengths matching the extents each group takes its own list.
  groups[0].b = 2000;  // list 0's extent
  groups[3].b = 1100;  // list 1's extent (group 0 of 2000 at 100 would be 2100: it is G0's length)
  groups[1].b = 5;
  const std::string swapped = session({group_list(groups), lists});
  read_clip_groups(data_of(swapped), swapped.size(), g, c, &lengths);
  EXPECT_EQ(g[0].contents, 0);
  EXPECT_EQ(g[1].contents, 1) << "no list matches G1: the numbering by order stays";
  EXPECT_EQ(g[3].contents, 2);

  // One more top-level group than lists: no group gets a list.
  groups.push_back({"Fourth", 0, kT, 1, 1});
  const std::string more = session({group_list(groups), lists});
  read_clip_groups(data_of(more), more.size(), g, c, &lengths);
  for (const ClipGroup& one : g) EXPECT_EQ(one.contents, -1) << one.name;
}

TEST(PtxreadPlaylists, GroupsPairByExtentAndPiecesByTheirWindow) {
  const Row a = at(1, kT);
  const Row b = at(2, kT + 100);
  // List 0 reaches 300 (clip 1 of 300), list 1 reaches 600 (clip 2 of 500 at 100).
  const std::string lists = contents({playlist("A", {row(a)}), playlist("B", {row(b)})});
  const ClipLengths lengths = {{1, 300}, {2, 500}};
  std::vector<Group> groups = {{"Six", 0, kT, 600, 4000, 0, 2}, {"Three", 0, kT, 300, 4000, 0, 3},
                               // a piece of "Six": window 100 into its original, 200 long
                               {"Piece", 1, kT + 100, 200, 4100, 0, 2},
                               // a piece no group holds: window 500 + 200 passes 600
                               {"Stray", 1, kT + 500, 200, 4500, 0, 2}};
  const std::string bytes = session({group_list(groups), lists});
  std::vector<ClipGroup> g;
  std::vector<GroupContents> c;
  read_clip_groups(data_of(bytes), bytes.size(), g, c);
  EXPECT_EQ(g[0].contents, 0);
  EXPECT_EQ(g[1].contents, 1);
  read_clip_groups(data_of(bytes), bytes.size(), g, c, &lengths);
  EXPECT_EQ(g[0].contents, 1) << "Six's length is list 1's extent";
  EXPECT_EQ(g[1].contents, 0);
  EXPECT_EQ(g[2].contents, 1) << "the piece takes Six's list";
  EXPECT_EQ(g[3].contents, -1);

  // Two groups of equal length over lists of equal extents keep the numbering by order.
  groups[0].b = 300;
  const ClipLengths same = {{1, 300}, {2, 200}};
  const std::string tie = session({group_list(groups), lists});
  read_clip_groups(data_of(tie), tie.size(), g, c, &same);
  EXPECT_EQ(g[0].contents, 0);
  EXPECT_EQ(g[1].contents, 1);

  // Packed widths above 5 leave the values at 0.
  Group wide{"Wide", 0, kT, 5, 5};
  wide.width_b = 6;
  const std::string w = session({group_list({wide}), contents({playlist("A", {row(a)})})});
  read_clip_groups(data_of(w), w.size(), g, c);
  ASSERT_EQ(g.size(), 1u);
  EXPECT_EQ(g[0].length, 0u);
  EXPECT_FALSE(g[0].decoded);
}

TEST(PtxreadPlaylists, LoopRecordsOfPlacements) {
  // A loop record in a placement: kind at body 0, length at 3, count at 27, extra at 39.
  const auto loop = [](size_t size, uint8_t kind, uint64_t length, uint32_t count, uint64_t extra) {
    std::string body = std::string(1, static_cast<char>(kind)) + zeros(2) + le64(length) + zeros(16) +
                       le32(count) + zeros(8) + le64(extra);
    body.resize(size - 2, '\0');
    return block(0x242B, {body});
  };
  const auto placement = [&](uint16_t clip, uint32_t position, const std::string& inner) {
    return block(0x104F, {zeros(2), le16(clip), zeros(3), le32(position), zeros(12), inner, zeros(4)});
  };
  const std::string bytes = session({
      block(0x1050, {placement(3, 4800, loop(59, 2, 96000, 4, 17)), zeros(2)}),
      block(0x1056, {zeros(1), placement(4, 10, loop(59, 1, 500, 0, 0))}),
      block(0x1050, {placement(5, 11, loop(58, 2, 1, 1, 1))}),
      block(0x1050, {placement(6, 12, loop(60, 2, 1, 1, 1))}),
      block(0x1050, {placement(7, 13, zeros(8))}),
  });
  std::vector<ClipLoop> loops;
  read_clip_loops(data_of(bytes), bytes.size(), loops);
  ASSERT_EQ(loops.size(), 4u);
  EXPECT_EQ(loops[0].key, (uint64_t{4800} << 32) | 3);
  EXPECT_TRUE(loops[0].known_shape);
  EXPECT_EQ(loops[0].kind, 2);
  EXPECT_EQ(loops[0].length, 96000);
  EXPECT_EQ(loops[0].count, 4);
  EXPECT_EQ(loops[0].extra, 17);
  EXPECT_EQ(loops[0].row_id, 0x1050);
  EXPECT_EQ(bytes[loops[0].offset], 'Z');
  EXPECT_EQ(loops[1].row_id, 0) << "the placement does not open its block's body";
  EXPECT_EQ(loops[1].kind, 1);
  for (size_t k : {2, 3}) {
    EXPECT_FALSE(loops[k].known_shape) << k;
    EXPECT_EQ(loops[k].kind, 0) << k;
    EXPECT_EQ(loops[k].count, 0) << k;
  }
}

// A fade record: widths byte, the two packed sizes, then the bytes from the kind byte on.
std::string fade_record(uint8_t widths, uint32_t pre, uint32_t total, const std::string& from_kind) {
  std::string body = zeros(5) + std::string(1, static_cast<char>(widths)) + zeros(2);
  for (unsigned k = 0; k < (widths & 15u); ++k) body += static_cast<char>((pre >> (8 * k)) & 0xff);
  for (unsigned k = 0; k < (widths >> 4); ++k) body += static_cast<char>((total >> (8 * k)) & 0xff);
  return block(0x262F, {body + from_kind});
}
std::string kind_bytes(uint8_t kind, uint8_t slope, size_t length) {
  std::string out = zeros(length);
  out[0] = static_cast<char>(kind);
  out[1] = static_cast<char>(slope);
  if (length > 8) {
    out[6] = 1;  // in type: S-curve
    out[7] = 0x10;
  }
  if (length > 11) out[9] = 2;
  if (length > 14) {
    out[12] = 1;
    out[13] = 0x20;
  }
  if (length > 21) out[19] = 2;
  return out;
}

TEST(PtxreadFades, RecordFormsAndPlaces) {
  const std::string bytes = session({
      fade_record(0x33, 0, 4410, kind_bytes(3, 2, 12)),  // fade in, long form: two curves
      fade_record(0x50, 0, 1, kind_bytes(2, 2, 15)),     // widths not of a fade: kind 0 in place
      fade_record(0x33, 0, 4410, kind_bytes(3, 1, 11)),  // short form: one curve
      fade_record(0x33, 4410, 4410, kind_bytes(2, 3, 15)),
      fade_record(0x33, 100, 300, kind_bytes(1, 1, 21)),  // crossfade ending before its curves
      fade_record(0x33, 100, 300, kind_bytes(1, 1, 22)),
      fade_record(0x33, 0, 1, kind_bytes(4, 2, 12)),    // an unknown kind keeps its place
      fade_record(0x33, 500, 100, kind_bytes(2, 2, 15)),  // total below pre: not usable
      fade_record(0x05, 0, 1, kind_bytes(3, 2, 12)),
      fade_record(0x33, 0, 77, kind_bytes(3, 2, 12)),  // still number 9 for the rows naming it
  });
  std::vector<SessionFade> f;
  read_fades(data_of(bytes), bytes.size(), f);
  ASSERT_EQ(f.size(), 10u);
  EXPECT_EQ(f[0].kind, 3u);
  EXPECT_EQ(f[0].total_samples, 4410);
  EXPECT_EQ(f[0].in_type, 1u);
  EXPECT_EQ(f[0].in_value, 0x10);
  EXPECT_TRUE(f[0].has_in2);
  EXPECT_EQ(f[0].in2_type, 2u);
  EXPECT_EQ(f[1].kind, 0u);
  EXPECT_EQ(f[2].kind, 3u);
  EXPECT_TRUE(f[2].has_curve);
  EXPECT_FALSE(f[2].has_in2);
  EXPECT_EQ(f[2].slope, 1u);
  EXPECT_EQ(f[3].kind, 2u);
  EXPECT_EQ(f[3].slope, 3u);
  EXPECT_EQ(f[3].out_type, 1u);
  EXPECT_EQ(f[3].out_value, 0x20);
  EXPECT_EQ(f[4].kind, 1u);
  EXPECT_FALSE(f[4].has_curve);
  EXPECT_EQ(f[5].kind, 1u);
  EXPECT_TRUE(f[5].has_curve);
  EXPECT_EQ(f[5].out_value, 0x20);
  EXPECT_EQ(f[5].in_type, 2u);
  EXPECT_EQ(f[6].kind, 0u);
  EXPECT_EQ(f[7].kind, 0u);
  EXPECT_EQ(f[8].kind, 0u);
  EXPECT_EQ(f[9].kind, 3u);
  EXPECT_EQ(f[9].total_samples, 77);
}

// faltrix's session of a real project, read back: each of its three items' fade-in and
// fade-out of 0.01 s is a fade record of 441 samples, named by a fade row of 3-byte tail.
TEST(PtxreadFades, FaltrixFadesReadBack) {
  if (korrin::testing::fixtures_dir().empty()) GTEST_SKIP() << "no fixtures";
  korrin::testing::TempDir dir;
  std::string plain;
  const korrin::testing::ConvertedRun run =
      korrin::testing::convert_fixture_project("noisefarm__test.RPP-bak", dir.path(), plain);
  ASSERT_EQ(run.outcome.code, 0) << run.outcome.out << run.outcome.err;
  ASSERT_FALSE(plain.empty());
  std::vector<SessionFade> fades;
  read_fades(data_of(plain), plain.size(), fades);
  ASSERT_EQ(fades.size(), 6u);
  size_t ins = 0;
  for (const SessionFade& f : fades) {
    EXPECT_EQ(f.total_samples, 441);
    ins += f.kind == 3;
    EXPECT_TRUE(f.kind == 2 || f.kind == 3) << f.kind;
  }
  EXPECT_EQ(ins, 3u);
  std::vector<AudioPlaylist> lists;
  UnreadForm unread;
  read_audio_playlists(data_of(plain), plain.size(), lists, &unread);
  EXPECT_FALSE(unread.found());
  std::vector<int32_t> named;
  for (const AudioPlaylist& l : lists)
    for (size_t k = 0; k < l.clip.size(); ++k)
      if (l.fade[k]) named.push_back(l.clip[k]);
  std::sort(named.begin(), named.end());
  EXPECT_EQ(named, (std::vector<int32_t>{0, 1, 2, 3, 4, 5})) << "each fade named by one row";
}

}  // namespace
}  // namespace korrin::ptxread
