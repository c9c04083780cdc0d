// Strip rows and strip flags: the real sessions' strips paired with their track rows, the
// pairing rules, names and activity, view blocks, and the colour assignment with its count of
// colours off the palette.
#include "decode/ptx_ptxread_strips.h"

#include <string>

#include <gtest/gtest.h>

#include "support/plain_sessions.h"
#include "support/session_builder.h"
#include "support/support.h"

namespace korrin::ptxread {
namespace {

using namespace korrin::testing;


// Builds a strip block whose first child is the name block. `more` lands right after that child,
// which lets a test nest another strip or add the activity byte and its block without moving the
// name.
std::string strip(uint16_t kind, const std::string& name, const std::string& more = "") {
  return block(kind, {zeros(2), block(0x2619, {pt(name)}), more, zeros(4)});
}
// Builds a track row that starts with its type; the pairing test uses 11 for a folder row and 0
// for a plain one.
std::string track_row(const std::string& name, uint16_t type = 0) {
  return block(0x251A, {le16(type), pt(name), zeros(10)});
}

// Runs the strip decoders over each real session in the order they depend on each other: rows
// first, then the views and numbers that are worked out from those rows.
TEST(PtxreadStrips, RealSessionsStripsArePaired) {
  if (fixtures_dir().empty()) GTEST_SKIP() << "no fixtures";
  struct Case {
    const char* key;
    size_t rows;
    uint32_t first_kind;
  } cases[] = {{"RT", 4, kAudioStrip}, {"TP", 5, kAudioStrip}, {"FM", 28, kAudioStrip},
               {"GAM", 25, kVideoStrip}, {"RP", 2, kAudioStrip}};
  for (const Case& c : cases) {
    const std::string plain = plain_fixture(c.key);
    std::vector<StripRow> rows;
    // Neither 0 nor 1, so the check shows that the call itself wrote the result.
    int paired = -1;
    read_strip_rows(data_of(plain), plain.size(), rows, &paired);
    EXPECT_EQ(rows.size(), c.rows) << c.key;
    EXPECT_EQ(paired, 1) << c.key;
    ASSERT_FALSE(rows.empty()) << c.key;
    EXPECT_EQ(rows[0].kind, c.first_kind) << c.key;
    for (const StripRow& r : rows) {
      // start and end are offsets into the session bytes; end may equal the size, so it is one
      // past the strip's last byte.
      EXPECT_LT(r.start, r.end) << c.key;
      EXPECT_LE(r.end, plain.size()) << c.key;
      EXPECT_FALSE(r.track_name.empty()) << c.key;
    }
    std::vector<TrackView> views;
    read_strip_flags(data_of(plain), plain.size(), rows, views);
    // Views run parallel to the rows, one for each in the same order, so the loop below can use
    // one index for both lists.
    ASSERT_EQ(views.size(), rows.size()) << c.key;
    const std::vector<uint32_t> numbers = strip_values(data_of(plain), plain.size(), rows);
    // strip_values must give the same numbers as the full view decoder, or callers of the two
    // would order the strips differently.
    for (size_t k = 0; k < views.size(); ++k) EXPECT_EQ(numbers[k], views[k].number) << c.key;
    // The count lives outside the function, so it is set to 0 before each read; otherwise one
    // session's count could show up in the next one's check.
    invalid_color_count = 0;
    std::vector<ColorEntry> colors, other;
    read_track_colors(data_of(plain), plain.size(), colors, &other);
    EXPECT_EQ(invalid_color_count, 0) << c.key;
    // These are only the outer bounds. Inside them 48 and 72 are no palette colours either, as
    // ColoursAndTheirCount shows.
    for (const ColorEntry& e : colors) EXPECT_TRUE(e.index >= 25 && e.index <= 95) << c.key;
  }
  // FoolMe's master fader strip holds an audio strip block of its own: one row, of the master.
  const std::string fm = plain_fixture("FM");
  std::vector<StripRow> rows;
  read_strip_rows(data_of(fm), fm.size(), rows);
  size_t masters = 0;
  for (const StripRow& r : rows) {
    if (r.kind != kMasterStrip) continue;
    ++masters;
    // No row may start inside the master's byte range; otherwise the nested audio strip would
    // count as a track and shift the pairing by one.
    for (const StripRow& inner : rows) EXPECT_FALSE(inner.start > r.start && inner.start < r.end);
  }
  EXPECT_EQ(masters, 1u);
}

TEST(PtxreadStrips, RowsNamesAndActivity) {
  // Goes inside the master strip below. Five rows are expected from six strip blocks, because a
  // strip within a strip is no row of its own.
  const std::string inner = block(kAudioStrip, {zeros(6)});
  const std::string bytes = plain_session({
      strip(kMasterStrip, "Master", inner),
      block(kAudioStrip, {zeros(2), block(0x2619, {le32(300), "abc"}), block(0x2619, {pt("Good")})}),
      strip(kAudioStrip, std::string(255, 'n')),
      strip(kAudioStrip, "Off", std::string("\x00", 1) + block(0x2627, {zeros(4)})),
      strip(kAudioStrip, "On", std::string("\x03", 1) + block(0x2627, {zeros(4)})),
  });
  std::vector<StripRow> rows;
  int paired = -1;
  read_strip_rows(data_of(bytes), bytes.size(), rows, &paired);
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_EQ(paired, 0) << "five strips and no track rows: no pairing";
  EXPECT_EQ(rows[0].kind, kMasterStrip);
  EXPECT_EQ(rows[0].name, "Master");
  EXPECT_EQ(rows[1].name, "") << "the first name block decides, and its length passes it";
  EXPECT_EQ(rows[2].name, std::string(255, 'n')) << "a name as long as its block holds it";
  // The two strips differ only in the byte before their 0x2627 block: 0 reads as inactive, and 3
  // reads as 1, not as 3.
  EXPECT_EQ(rows[3].active, 0);
  EXPECT_EQ(rows[4].active, 1);
  // Without a pairing, each row's track name falls back to the strip's own name.
  for (const StripRow& r : rows) EXPECT_EQ(r.track_name, r.name);
}

// Track rows are matched to strips by count. Rows 11, 0, 0 against two strips fit once the folder
// row is left out, giving T1 and T2; rows 11, 11, 0 leave just one row for two strips, so nothing
// is paired.
TEST(PtxreadStrips, PairingRules) {
  struct Case {
    const char* what;
    size_t strips;
    std::vector<uint16_t> row_types;  // one track row each, named "T<k>"
    int paired;
    // The track name expected for each strip: T names come from the track rows, S names are the
    // strip's own when the pairing fails.
    std::vector<std::string> first_names;
  } cases[] = {
      {"as many rows as strips", 2, {0, 0}, 1, {"T0", "T1"}},
      {"twice as many", 2, {0, 0, 0, 0}, 1, {"T0", "T1"}},
      {"one folder row left out", 2, {11, 0, 0}, 1, {"T1", "T2"}},
      {"two folder rows left out", 2, {11, 11, 0}, 0, {"S0", "S1"}},
      {"no pairing", 2, {0, 0, 0}, 0, {"S0", "S1"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> blocks;
    for (size_t k = 0; k < c.strips; ++k) blocks.push_back(strip(kAudioStrip, "S" + std::to_string(k)));
    // Each row is numbered by its place in the whole list, folder rows included, so T1 as the
    // first name shows that row 0 was left out.
    for (size_t k = 0; k < c.row_types.size(); ++k)
      blocks.push_back(track_row("T" + std::to_string(k), c.row_types[k]));
    const std::string bytes = plain_session(blocks);
    std::vector<StripRow> rows;
    int paired = -1;
    read_strip_rows(data_of(bytes), bytes.size(), rows, &paired);
    ASSERT_EQ(rows.size(), c.strips) << c.what;
    EXPECT_EQ(paired, c.paired) << c.what;
    for (size_t k = 0; k < c.strips; ++k) {
      EXPECT_EQ(rows[k].track_name, c.first_names[k]) << c.what;
      // Pairing sets track_name only; the name stored in the strip stays as it was.
      EXPECT_EQ(rows[k].name, "S" + std::to_string(k)) << c.what;
    }
  }
  // Six strips and twelve rows pair the first six names.
  std::vector<std::string> blocks;
  // The strips share one name, so T5 below can come only from a track row. It also shows that the
  // first half of the twelve rows is used, not every second one, which would give T10.
  for (int k = 0; k < 6; ++k) blocks.push_back(strip(kAudioStrip, "S"));
  for (int k = 0; k < 12; ++k) blocks.push_back(track_row("T" + std::to_string(k)));
  const std::string bytes = plain_session(blocks);
  std::vector<StripRow> rows;
  read_strip_rows(data_of(bytes), bytes.size(), rows);
  ASSERT_EQ(rows.size(), 6u);
  EXPECT_EQ(rows[5].track_name, "T5");
}

// A view block: a first child, then shown at q+1, height at q+6, a comment at q+8; the number in
// the last four bytes.
std::string view(bool child, uint8_t shown, uint16_t height, uint32_t comment_length,
                 const std::string& comment, uint32_t number) {
  std::string body;
  if (child) {
    // The fields are placed from the child's end q, not from the start of the view block, so a
    // longer child moves them all. The comment's text follows its length, at q+12.
    body += block(0x1001, {zeros(2)});
    body += std::string("\x00", 1) + static_cast<char>(shown) + zeros(4) + le16(height) +
            le32(comment_length) + comment;
  } else {
    // Plain zeros in place of a child leave the reader no q to count from, so it has to use its
    // defaults.
    body += zeros(20);
  }
  return block(0x2015, {body, zeros(4), le32(number)});
}

TEST(PtxreadStrips, ViewBlocks) {
  // Three strips and three view blocks pair by order. The numbers 3, 1, 2 are deliberately out of
  // order, so they can't be mistaken for positions.
  const std::string bytes = plain_session({strip(kAudioStrip, "A"), strip(kAudioStrip, "B"),
                                     strip(kAudioStrip, "C"),
                                     view(true, 0, 120, 5, "hello", 3), view(false, 0, 0, 0, "", 1),
                                     view(true, 1, 64, 4096, "", 2) + std::string("\x01", 1)});
  std::vector<StripRow> rows;
  read_strip_rows(data_of(bytes), bytes.size(), rows);
  ASSERT_EQ(rows.size(), 3u);
  std::vector<TrackView> views;
  read_strip_flags(data_of(bytes), bytes.size(), rows, views);
  ASSERT_EQ(views.size(), 3u);
  EXPECT_EQ(views[0].shown, 0);
  EXPECT_EQ(views[0].height, 120);
  EXPECT_EQ(views[0].comment, "hello");
  EXPECT_EQ(views[0].number, 3u);
  EXPECT_EQ(views[1].shown, 1) << "no child: defaults";
  EXPECT_EQ(views[1].height, 0);
  EXPECT_EQ(views[1].number, 1u);
  EXPECT_EQ(views[2].shown, 1);
  EXPECT_EQ(views[2].height, 64);
  EXPECT_EQ(views[2].comment, "") << "a 4096-byte comment is none";
  EXPECT_EQ(views[2].solo_safe, 1) << "the byte after the block";
  // -1 means the state was not found: these hand-built sessions hold nothing that gives a solo
  // state or an automation mode.
  EXPECT_EQ(views[0].soloed, -1);
  EXPECT_EQ(views[0].automation_mode, -1);
}

// A view block whose colour value stands 23 bytes after its first child's end.

std::string colour_view(int16_t value) {
  // The child takes 7 + 2 + 4 = 13 bytes, so the value is at body offset 13 + 23 = 36. It is a
  // signed 16-bit number; -2 is stored as 0xFFFE.
  return block(0x2015, {block(0x1001, {zeros(4)}), zeros(23), le16(static_cast<uint16_t>(value)), zeros(4)});
}

// View blocks that do not pair with the strip rows by order are tied to them through the track
// rows' names. A caller that decoded the track rows already hands them in: the views, the view
// numbers and the colours are the same as when the decoders read the rows themselves, and the
// rows handed in are the ones used (none handed in ties nothing).
TEST(PtxreadStrips, ViewsTiedByTrackRowsTheCallerHolds) {
  // A track row of the 62-byte layout (the size less the name's length).
  const auto listed_row = [](const std::string& name) {
    // The size works out as 2 for the block type, 2 for the row type, 4 for the name's length, the
    // name, then 7 and 47: 62 plus the name.
    return block(0x251A, {le16(0), pt(name), std::string("\x00\x00\x00\x00\x00\x00\x2A", 7) + zeros(47)});
  };
  // Two view blocks for three strips rule out pairing by order. The listed rows are C then A, so C
  // takes the first block (7), A the second (9), and B, which has no row, stays at 0.
  const std::string bytes =
      plain_session({strip(kAudioStrip, "A"), strip(kAudioStrip, "B"), strip(kAudioStrip, "C"),
                     block(0x2519, {zeros(4), listed_row("C"), listed_row("A")}),
                     view(true, 0, 120, 2, "c!", 7), view(true, 1, 64, 0, "", 9)});
  const uint8_t* b = data_of(bytes);
  std::vector<StripRow> rows;
  read_strip_rows(b, bytes.size(), rows);
  ASSERT_EQ(rows.size(), 3u);
  std::vector<TrackRow> track_rows;
  read_track_rows(b, bytes.size(), track_rows);
  ASSERT_EQ(track_rows.size(), 2u);

  std::vector<TrackView> read, given, none;
  read_strip_flags(b, bytes.size(), rows, read);
  read_strip_flags(b, bytes.size(), rows, given, &track_rows);
  const std::vector<TrackRow> no_rows;
  // An empty list differs from no list: it counts as the caller's answer, and the decoder must not
  // go and read the rows itself.
  read_strip_flags(b, bytes.size(), rows, none, &no_rows);
  const auto numbers = [](const std::vector<TrackView>& views) {
    std::vector<uint32_t> out;
    for (const TrackView& v : views) out.push_back(v.number);
    return out;
  };
  EXPECT_EQ(numbers(read), (std::vector<uint32_t>{9, 0, 7})) << "A is the second block, C the first";
  EXPECT_EQ(read[2].comment, "c!");
  EXPECT_EQ(numbers(given), numbers(read));
  EXPECT_EQ(given[2].comment, "c!");
  EXPECT_EQ(numbers(none), (std::vector<uint32_t>{0, 0, 0}));
  // The numbers must come out the same whether they are taken from views already read or worked
  // out from the session.
  EXPECT_EQ(strip_values(b, bytes.size(), rows, &read), numbers(read));
  EXPECT_EQ(strip_values(b, bytes.size(), rows), numbers(read));

  // The colours of view blocks tied the same way.
  const std::string coloured =
      plain_session({strip(kAudioStrip, "A"), strip(kAudioStrip, "B"), strip(kAudioStrip, "C"),
                     block(0x2519, {zeros(4), listed_row("C"), listed_row("A")}), colour_view(30),
                     colour_view(-2)});
  const uint8_t* c = data_of(coloured);
  std::vector<StripRow> colour_rows;
  read_strip_rows(c, coloured.size(), colour_rows);
  std::vector<TrackRow> colour_track_rows;
  read_track_rows(c, coloured.size(), colour_track_rows);
  const auto texts = [](const std::vector<ColorEntry>& list) {
    std::vector<std::string> out;
    // Joining name and index in one text lets a single comparison check the order, the names and
    // the values.
    for (const ColorEntry& e : list) out.push_back(e.name + "=" + std::to_string(e.index));
    return out;
  };
  std::vector<ColorEntry> first, second, given_first, given_second;
  read_track_colors(c, coloured.size(), first, &second);
  // The last two arguments are the strip rows and track rows already decoded from these same
  // bytes.
  read_track_colors(c, coloured.size(), given_first, &given_second, &colour_rows, &colour_track_rows);
  // C takes the first block's 30. A's -2 goes to the second list, and B, tied to no block, is in
  // neither.
  EXPECT_EQ(texts(first), std::vector<std::string>{"C=30"});
  EXPECT_EQ(texts(second), std::vector<std::string>{"A=-2"});
  EXPECT_EQ(texts(given_first), texts(first));
  EXPECT_EQ(texts(given_second), texts(second));
}


TEST(PtxreadStrips, ColoursAndTheirCount) {
  struct Case {
    const char* what;
    // One view block for each value, in order: the first belongs to audio strip A, the second to
    // video strip V, and later ones lie past the rows.
    std::vector<int16_t> values;
    std::vector<std::pair<std::string, int32_t>> colors, other;
    int invalid;
  } cases[] = {
      {"48 is no palette colour on an audio strip; on a video strip it is not counted",
       {48, 48}, {}, {}, 1},
      {"47 is stored; -2 goes to the other list", {47, -2}, {{"A", 47}}, {{"V", -2}}, 0},
      {"by position past the rows: 72 counted, -2 dropped", {30, -2, 72, -2}, {{"A", 30}}, {{"V", -2}}, 1},
      {"95 stored; 96 on the video strip not counted", {95, 96}, {{"A", 95}}, {}, 0},
  };
  for (const Case& c : cases) {
    std::vector<std::string> blocks = {strip(kAudioStrip, "A"), strip(kVideoStrip, "V")};
    for (int16_t v : c.values) blocks.push_back(colour_view(v));
    const std::string bytes = plain_session(blocks);
    // Without this reset, the count from the case before would be added to this one's.
    invalid_color_count = 0;
    std::vector<ColorEntry> colors, other;
    read_track_colors(data_of(bytes), bytes.size(), colors, &other);
    std::vector<std::pair<std::string, int32_t>> got, got_other;
    for (const ColorEntry& e : colors) got.emplace_back(e.name, e.index);
    for (const ColorEntry& e : other) got_other.emplace_back(e.name, e.index);
    // Whole lists are compared, so a colour that should have been dropped fails the case as surely
    // as a missing one.
    EXPECT_EQ(got, c.colors) << c.what;
    EXPECT_EQ(got_other, c.other) << c.what;
    EXPECT_EQ(invalid_color_count, c.invalid) << c.what;
  }
}

}  // namespace
}  // namespace korrin::ptxread
