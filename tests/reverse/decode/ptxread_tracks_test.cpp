// Track rows and track names: the three row layouts of the real sessions and faltrix's, the
// refusal of a row in no known layout, the track names table (FoolMe's "Verse/Pre Strings"),
// the file-like name filter, channel formats, and the links between track entries and strips.
#include "decode/ptx_ptxread_tracks.h"

#include <set>
#include <string>

#include <gtest/gtest.h>

#include "decode/ptx_ptxread_model.h"
#include "decode/ptx_ptxread_strips.h"
#include "support/plain_sessions.h"
#include "support/session_builder.h"
#include "support/support.h"

namespace korrin::ptxread {
namespace {

using namespace korrin::testing;


// A track row: type, name, then `extra` bytes (72, 62 or 61 less the 8 of type and name length
// and the row's own id bytes): w, the id mark and id, the flag byte at 53 when the row has it.
std::string track_row(const std::string& name, uint16_t type, size_t fixed, uint8_t w = 0,
                      uint8_t flag = 0, uint64_t id = 0x0102030405060708) {
  std::string after = std::string(1, static_cast<char>(w)) + zeros(5) + std::string("\x2A\x00\x00\x00", 4);
  for (int k = 0; k < 8; ++k) after += static_cast<char>((id >> (8 * k)) & 0xff);
  const size_t extra = fixed - 8;  // size = name + fixed; the body holds type, length, name, extra
  after.resize(extra, '\0');
  if (extra > 53) after[53] = static_cast<char>(flag);
  return block(0x251A, {le16(type), pt(name), after});
}

std::vector<TrackRow> rows_of(const std::string& bytes, UnreadForm* unread = nullptr) {
  std::vector<TrackRow> rows;
  read_track_rows(data_of(bytes), bytes.size(), rows, unread);
  return rows;
}

TEST(PtxreadTracks, RealSessionsRowsInTheirLayouts) {
  if (fixtures_dir().empty()) GTEST_SKIP() << "no fixtures";
  struct Case {
    const char* key;
    size_t rows;
    uint32_t fixed;  // row size less the name's length
  } cases[] = {{"RT", 4, 62}, {"TP", 5, 61}, {"FM", 28, 62}, {"GAM", 25, 62}, {"RP", 2, 62}};
  for (const Case& c : cases) {
    const std::string plain = plain_fixture(c.key);
    UnreadForm unread;
    const std::vector<TrackRow> rows = rows_of(plain, &unread);
    EXPECT_EQ(rows.size(), c.rows) << c.key;
    EXPECT_FALSE(unread.found()) << c.key;
    // Every row has the session's layout, and its name is the paired strip's track name.
    std::vector<StripRow> strips;
    read_strip_rows(data_of(plain), plain.size(), strips);
    ASSERT_EQ(strips.size(), rows.size()) << c.key;
    for (size_t k = 0; k < rows.size(); ++k) {
      EXPECT_EQ(strips[k].track_name, rows[k].name) << c.key;
      EXPECT_NE(rows[k].id, 0u) << c.key;
    }
    size_t at = 0, seen = 0;
    while ((at = plain.find(std::string("\x1A\x25", 2), at + 1)) != std::string::npos) {
      if (at < 7 || plain[at - 7] != 'Z') continue;
      const uint32_t size = u32_at(data_of(plain), plain.size(), at - 4);
      const uint32_t name = u32_at(data_of(plain), plain.size(), at + 4);
      if (name >= 1 && name <= 200 && size > name) {
        EXPECT_EQ(size - name, c.fixed) << c.key;
        ++seen;
      }
    }
    EXPECT_GE(seen, c.rows) << c.key;
  }
}

TEST(PtxreadTracks, ARowInNoKnownLayoutIsNamed) {
  if (fixtures_dir().empty()) GTEST_SKIP() << "no fixtures";
  std::string plain = plain_fixture("RT");
  const size_t first = plain.find(std::string("\x1A\x25", 2)) - 7;
  ASSERT_EQ(plain[first], 'Z');
  plain[first + 11] = 9;  // the first row's name length: the row is no longer name + 62 bytes
  UnreadForm unread;
  EXPECT_TRUE(rows_of(plain, &unread).empty());
  ASSERT_TRUE(unread.found());
  EXPECT_EQ(unread.content_id, 0x251A);
  EXPECT_EQ(unread.offset, first);
  EXPECT_EQ(unread.block, "track row");
}

TEST(PtxreadTracks, RowRules) {
  struct Case {
    const char* what;
    std::vector<std::string> rows;
    size_t read;
    bool unread;
  } cases[] = {
      {"three layouts side by side",
       {track_row("A", 0, 72), track_row("B", 0, 62), track_row("C", 0, 61)}, 3, false},
      // A session keeps names up to 255 bytes, and faltrix writes them so.
      {"a third row of a 255-byte name is read whole",
       {track_row("A", 0, 72), track_row("B", 0, 72), track_row(std::string(255, 'n'), 0, 72)}, 3, false},
      {"a name of 201 bytes in each layout",
       {track_row(std::string(201, 'a'), 0, 72), track_row(std::string(201, 'b'), 0, 62),
        track_row(std::string(201, 'c'), 0, 61)},
       3, false},
      // A length whose sum with the fixed part wraps past 32 bits to the row's size.
      {"a name length past the row gives no rows",
       {track_row("A", 0, 72),
        block(0x251A, {le16(0), le32(0xFFFFFFFFu - 60 + 12), std::string(4, 'x')})},
       0, true},
      {"a third row of 7 bytes keeps the first two",
       {track_row("A", 0, 72), track_row("B", 0, 72), std::string("Z\x01\x00\x05\x00\x00\x00\x1A\x25\x00\x00\x00", 12)},
       2, false},
      {"a repeated first row ends the list",
       {track_row("A", 0, 72), track_row("B", 0, 72), track_row("C", 0, 72), track_row("D", 0, 72),
        track_row("E", 0, 72), track_row("A", 0, 72), track_row("F", 0, 72)},
       5, false},
      {"a row of name + 70 bytes is no known layout",
       {track_row("A", 0, 72), track_row("B", 0, 70)}, 0, true},
  };
  for (const Case& c : cases) {
    std::vector<std::string> parts = {zeros(4)};
    parts.insert(parts.end(), c.rows.begin(), c.rows.end());
    const std::string bytes = plain_session({block(0x2519, parts)});
    UnreadForm unread;
    const std::vector<TrackRow> rows = rows_of(bytes, &unread);
    EXPECT_EQ(rows.size(), c.read) << c.what;
    EXPECT_EQ(unread.found(), c.unread) << c.what;
    // Each row's name is the one stored, whole.
    for (size_t k = 0; k < rows.size() && k < c.rows.size(); ++k)
      EXPECT_EQ(rows_of(plain_session({block(0x2519, {zeros(4), c.rows[k]})})).at(0).name, rows[k].name);
  }
  const std::vector<TrackRow> long_rows = rows_of(plain_session(
      {block(0x2519, {zeros(4), track_row(std::string(255, 'n'), 0, 72), track_row("B", 0, 72)})}));
  ASSERT_EQ(long_rows.size(), 2u);
  EXPECT_EQ(long_rows[0].name, std::string(255, 'n'));
  EXPECT_EQ(long_rows[0].id, 0x0102030405060708u);
  // Fields: type, w, id; the flag from inside the row only; type 11 always flagged.
  const std::string bytes = plain_session({block(0x2519, {zeros(4), track_row("Gtr", 3, 72, 2, 1),
                                                    track_row("Bus", 11, 62, 0, 0),
                                                    track_row("Old", 0, 61, 0, 0), "\x01"})});
  const std::vector<TrackRow> rows = rows_of(bytes);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].name, "Gtr");
  EXPECT_EQ(rows[0].type, 3u);
  EXPECT_EQ(rows[0].w, 2u);
  EXPECT_EQ(rows[0].flag, 1);
  EXPECT_EQ(rows[0].id, 0x0102030405060708u);
  EXPECT_EQ(rows[1].flag, 1) << "type 11";
  EXPECT_EQ(rows[2].flag, 0) << "a 61-byte row has no flag byte; the next byte is not it";
}

TEST(PtxreadTracks, TrackNamesTable) {
  if (fixtures_dir().empty()) GTEST_SKIP() << "no fixtures";
  // FoolMe: a known track name holds a slash; it is no file, and the table goes on past it.
  const std::string plain = plain_fixture("FM");
  SessionLists lists;
  walk_session(data_of(plain), plain.size(), {}, lists);
  std::vector<std::string> known;
  for (const SessionTrack& t : lists.tracks) known.push_back(t.name);
  for (const SessionTrack& t : lists.midi_tracks) known.push_back(t.name);
  std::vector<std::string> names = {"left alone"};
  read_track_names(data_of(plain), plain.size(), known, names);
  EXPECT_EQ(names.size(), 28u);
  EXPECT_NE(std::find(names.begin(), names.end(), "Verse/Pre Strings"), names.end());
  std::vector<TrackRow> rows = rows_of(plain);
  std::set<std::string> row_names;
  for (const TrackRow& r : rows) row_names.insert(r.name);
  for (const std::string& n : names) EXPECT_TRUE(row_names.count(n)) << n;
}

TEST(PtxreadTracks, TrackNamesTableEdges) {
  const auto table = [](const std::string& bytes, const std::vector<std::string>& known) {
    std::vector<std::string> names = {"before"};
    read_track_names(data_of(bytes), bytes.size(), known, names);
    return names;
  };
  using Names = std::vector<std::string>;
  struct Case {
    const char* what;
    std::string bytes;
    Names expected;
  } cases[] = {
      {"40 bytes after the end mark is taken", zeros(8) + pt("Drums") + zeros(40) + pt("Bass"), {"Drums", "Bass"}},
      {"41 bytes after ends the table", zeros(8) + pt("Drums") + zeros(41) + pt("Bass"), {"Drums"}},
      {"no known name leaves the list", zeros(8) + pt("Other") + pt("Bass"), {"before"}},
      {"a repeat moves the mark without joining",
       zeros(8) + pt("Drums") + pt("Drums") + zeros(35) + pt("Bass"), {"Drums", "Bass"}},
      {"file-like names never join",
       zeros(8) + pt("Drums") + pt("x") + pt("Audio Files") + pt("take.WAV") + pt("C:") + pt("Bass"),
       {"Drums", "Bass"}},
      {"a known name that looks like a folder is a track", zeros(8) + pt("Verse/Pre") + pt("Bass"),
       {"Verse/Pre", "Bass"}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(table(c.bytes + zeros(8), {"Drums", "Verse/Pre"}), c.expected) << c.what;
}

// A track list as faltrix and Pro Tools write it: the format list of (name, stored value) entries,
// then one row per track.
std::string track_list(const std::vector<std::string>& entries, const std::vector<std::string>& rows) {
  std::string list = zeros(10) + le32(0) + le32(static_cast<uint32_t>(entries.size()));
  for (const std::string& name : entries) list += zeros(2) + pt(name) + le16(0) + zeros(19);
  std::vector<std::string> parts = {list};
  for (const std::string& name : rows) parts.push_back(track_row(name, 0, 72));
  return block(0x2519, parts);
}

// The names the tracks with clips give start the table where they stand; the track list names
// the tracks without clips that stand before them, and every track of a session without clips.
TEST(PtxreadTracks, TrackNamesTableStartsAtTheFirstTrackOfTheList) {
  using Names = std::vector<std::string>;
  const Names tracks = {"Drums", "Kick", "Snare"};
  struct Case {
    const char* what;
    std::string list;
    Names known;
    Names expected;
  } cases[] = {
      {"an aux listed before the tracks with clips", track_list(tracks, tracks), {"Kick", "Snare"}, tracks},
      {"no track with clips", track_list(tracks, tracks), {}, tracks},
      {"a track named like a file that the list names",
       track_list({"Drums", "kick.wav"}, {"Drums", "kick.wav"}), {}, {"Drums", "kick.wav"}},
      {"without rows the first known name starts it", track_list(tracks, {}), {"Kick"}, {"Kick", "Snare"}},
      {"without rows or known names nothing does", track_list(tracks, {}), {}, {"before"}},
  };
  for (const Case& c : cases) {
    const std::string bytes = plain_session({block(0x2067, {zeros(40)}), c.list});
    Names names = {"before"};
    read_track_names(data_of(bytes), bytes.size(), c.known, names);
    EXPECT_EQ(names, c.expected) << c.what;
  }
}

TEST(PtxreadTracks, FileLikeNames) {
  struct Case {
    const char* name;
    bool file_like;
  } cases[] = {{"", true},           {"a", true},           {"ab", false},
               {"C:", true},         {"a\\b", true},        {"a/b", true},
               {"Audio Files", true}, {"audio files", false}, {"Pro Tools", true},
               {"take.wav", true},   {"take.AIFF", true},   {"take.Ptx", true},
               {"take.txt", false},  {"take.", false},      {"v1.2", false},
               {"WaveCache.wfm", true}, {"x.wfm", true},    {"Rendered Files", true}};
  for (const Case& c : cases) EXPECT_EQ(is_file_like_name(c.name), c.file_like) << c.name;
}

// A format list: c = 0, e entries of (name, stored value), then a block or not.
std::string formats(const std::vector<std::pair<std::string, uint16_t>>& entries, bool closed) {
  std::string body = zeros(10) + le32(0) + le32(static_cast<uint32_t>(entries.size()));
  for (const auto& [name, value] : entries) body += zeros(2) + pt(name) + le16(value) + zeros(19);
  body += closed ? block(0x1001, {"ab"}) : zeros(9);
  return block(0x2519, {body});
}

TEST(PtxreadTracks, TrackFormats) {
  std::map<std::string, int> out = {{"stale", 1}};
  std::string bytes = plain_session({formats({{"A", 0}, {"B", 1}, {"C", 0}, {"D", 2}}, false),
                               formats({{"M", 0}, {"S", 1}}, true)});
  read_track_formats(data_of(bytes), bytes.size(), out);
  EXPECT_EQ(out, (std::map<std::string, int>{{"M", 1}, {"S", 2}}))
      << "the first list is not closed by a block: the next one is read";
  bytes = plain_session({formats({{"A", 0}}, false)});
  read_track_formats(data_of(bytes), bytes.size(), out);
  EXPECT_TRUE(out.empty());
  if (fixtures_dir().empty()) return;
  for (const auto& [key, count] : {std::pair<const char*, size_t>{"RT", 4}, {"TP", 5}, {"FM", 28}, {"GAM", 25}, {"RP", 2}}) {
    const std::string plain = plain_fixture(key);
    read_track_formats(data_of(plain), plain.size(), out);
    EXPECT_EQ(out.size(), count) << key;
  }
}

TEST(PtxreadTracks, InactiveRowsAreReadInTheLongLayoutOnly) {
  // The byte at p + size + 1 of a name + 72 row: 0 inactive.
  std::string active = track_row("On", 0, 72), inactive = track_row("Off", 0, 72);
  const auto set_mark = [](std::string& row, uint8_t v) {
    const uint32_t size = u32_at(data_of(row), row.size(), 3);
    row[size + 1] = static_cast<char>(v);
  };
  set_mark(active, 1);
  set_mark(inactive, 0);
  std::string old = track_row("Old", 0, 62);
  const std::string bytes = plain_session({block(0x2519, {zeros(4), active, inactive, old})});
  std::vector<std::string> names;
  read_inactive_row_names(data_of(bytes), bytes.size(), names);
  EXPECT_EQ(names, std::vector<std::string>{"Off"});
  if (fixtures_dir().empty()) return;
  for (const auto& s : real_sessions()) {
    const std::string plain = plain_fixture(s.key);
    names.clear();
    read_inactive_row_names(data_of(plain), plain.size(), names);
    EXPECT_TRUE(names.empty()) << s.key << ": older rows give no activity here";
  }
}

TEST(PtxreadTracks, EntriesLinkToTheirStrips) {
  const std::string key = "\x11\x22\x33\x44\x55\x66\x77\x01";
  const std::string entry = block(0x1014, {pt("Gtr.01"), zeros(3), std::string("\x2A\x00\x00\x00", 4) + key});
  const std::string same = block(0x1014, {pt("Gtr"), zeros(3), std::string("\x2A\x00\x00\x00", 4) + key});
  const std::string strip = block(0x261C, {zeros(20), key, zeros(20)});
  const std::string bytes = plain_session({entry, same, strip});
  const uint64_t strip_at = 20 + entry.size() + same.size();
  std::vector<TrackMix> mixes(2);
  mixes[0].name = "Elsewhere";
  mixes[1].name = "Gtr";
  mixes[1].found = 1;
  mixes[1].fader_offset = strip_at + 12;
  std::map<std::string, size_t> aliases;
  read_audio_tracks(data_of(bytes), bytes.size(), mixes, aliases);
  EXPECT_EQ(aliases, (std::map<std::string, size_t>{{"Gtr.01", 1}}))
      << "an entry named as its strip's mix record adds no alias";
  mixes[1].fader_offset = strip_at;  // on the strip's first byte: not strictly inside
  aliases.clear();
  read_audio_tracks(data_of(bytes), bytes.size(), mixes, aliases);
  EXPECT_TRUE(aliases.empty());
}

TEST(PtxreadTracks, StripTrackNumberLists) {
  const std::string entries = block(0x1014, {pt("Gtr"), zeros(4)}) + block(0x1014, {pt("Gtr.01"), zeros(4)}) +
                              block(0x1014, {pt("Gtr.02"), zeros(4)});
  const auto strip = [](const std::vector<uint32_t>& values) {
    std::string list = le32(0) + le16(static_cast<uint16_t>(values.size()));
    for (uint32_t v : values) list += le32(v);
    return block(0x261C, {zeros(24), list, std::string("\xFF\xFF", 2), block(0x200B, {"ab"}), zeros(8)});
  };
  struct Case {
    const char* what;
    std::vector<uint32_t> values;
    std::map<std::string, size_t> aliases;
  } cases[] = {
      {"the list holds the strip's own entry", {0, 1}, {{"Gtr.01", 0}}},
      {"the list lacks it", {1, 2}, {}},
      {"a number past the entries", {0, 7}, {}},
  };
  for (const Case& c : cases) {
    const std::string s = strip(c.values);
    const std::string bytes = plain_session({entries, s});
    std::vector<TrackMix> mixes(1);
    mixes[0].name = "Gtr";
    mixes[0].found = 1;
    mixes[0].fader_offset = 20 + entries.size() + 10;
    std::map<std::string, size_t> aliases;
    read_strip_track_links(data_of(bytes), bytes.size(), mixes, aliases);
    EXPECT_EQ(aliases, c.aliases) << c.what;
  }
}

TEST(PtxreadTracks, MasterVoiceOffAndVcaLinks) {
  const auto master = [](const std::string& name) {
    return block(0x261D, {block(0x2619, {pt(name)}), zeros(30)});
  };
  // A name whose length passes its block is no name: the next master strip decides.
  const std::string past = block(0x261D, {block(0x2619, {le32(300), "abc"}), zeros(30)});
  std::string bytes = plain_session({past, master("Master 1")});
  EXPECT_EQ(read_master_name(data_of(bytes), bytes.size()), "Master 1");
  bytes = plain_session({past});
  EXPECT_EQ(read_master_name(data_of(bytes), bytes.size()), "");
  // A name is read as long as its block holds it.
  bytes = plain_session({master(std::string(255, 'm'))});
  EXPECT_EQ(read_master_name(data_of(bytes), bytes.size()), std::string(255, 'm'));

  // Voice off: the strip's first 0x200B follows a 16-bit 0.
  const std::string off = block(0x261C, {block(0x261B, {zeros(6)}), le16(0), block(0x200B, {"ab"})});
  const std::string on = block(0x261C, {block(0x261B, {zeros(6)}), le16(3), block(0x200B, {"ab"})});
  bytes = plain_session({off, on});
  const uint64_t off_at = 20, on_at = 20 + off.size();
  std::vector<StripRow> rows(2);
  rows[0] = StripRow{off_at + 9, off_at + 9 + 15, kAudioStrip, "Gtr", "Guitar", 1};
  rows[1] = StripRow{on_at + 9, on_at + 9 + 15, kAudioStrip, "Keys", "Keys", 1};
  std::vector<std::string> names;
  read_voice_off_names(data_of(bytes), bytes.size(), rows, names);
  EXPECT_EQ(names, (std::vector<std::string>{"Guitar", "Gtr"}));

  // VCA links: a 0x2514 inside a VCA strip row; a later one in the same strip overwrites.
  const std::string vca = block(0x261F, {zeros(4), block(0x2514, {le32(7), zeros(8)}),
                                         block(0x2514, {le32(9), zeros(8)}), zeros(4)});
  bytes = plain_session({vca, block(0x2514, {le32(5), zeros(8)})});
  rows = {StripRow{20, 20 + vca.size(), kVcaStrip, "VCA", "VCA", 1}};
  std::map<size_t, uint32_t> links;
  read_vca_links(data_of(bytes), bytes.size(), rows, links);
  EXPECT_EQ(links, (std::map<size_t, uint32_t>{{0, 9}}));
}

}  // namespace
}  // namespace korrin::ptxread
