// The markers plan: MARKER lines read from a model, regions merged, the order of memory
// locations, times turned into samples, names and colours, and the notes and refusals.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/project_models.h"
#include "tempo/ptx_mmmarkers.h"

namespace korrin {
namespace {

using Lines = std::vector<std::vector<std::string>>;

// Each call starts from a new plan, so nothing carries over between cases. An inner vector holds
// the fields after the word MARKER: id, seconds, name, flags, colour, with trailing ones left out
// where a case has none. At the default rate 1 s becomes sample 48000.
MarkersPlan read(const Lines& lines, std::uint32_t rate = 48000) {
  MarkersPlan plan;
  read_markers(lines, rate, plan);
  return plan;
}

// A newline ends every text, so the break between two notes shows in a comparison and an empty
// list gives an empty string.
std::string joined(const std::vector<std::string>& texts) {
  std::string out;
  for (const std::string& t : texts) out += t + "\n";
  return out;
}

// "MARKER 9" has too few fields and is passed over without a note, and the MARKER inside the track
// is not read as one of the project's. The two left are ordered by id, not by line; as ids 1 and 2
// match their places, no note is due.
TEST(MmMarkers, LinesFromTheModel) {
  const std::string model = testing::model_of_tracks(
      "  MARKER 2 2 \"Chorus 1\" 0 0\n"
      "  MARKER 1 1 Verse 0 0\n"
      "  MARKER 9\n" +
      testing::track_text("Bass", "    MARKER 7 7 Inside 0 0\n"));
  MarkersPlan plan;
  std::string error;
  ASSERT_TRUE(mmmarkers::plan(model, 48000, plan, error)) << error;
  EXPECT_EQ(plan.requests, (std::vector<std::string>{"Verse@48000", "Chorus 1@96000"}));
  EXPECT_EQ(joined(plan.notes), "");
  EXPECT_EQ(plan.refusal, "");

  // The plan still holds the locations of the first call, so finding it empty shows that a call
  // replaces what was there.
  ASSERT_TRUE(mmmarkers::plan(testing::model_of_tracks(""), 48000, plan, error));
  EXPECT_TRUE(plan.locations.empty());
  EXPECT_TRUE(plan.notes.empty());
  EXPECT_FALSE(mmmarkers::plan("not a model", 48000, plan, error));
  EXPECT_FALSE(error.empty());
}

TEST(MmMarkers, PlansAndNotes) {
  struct Case {
    const char* what;
    Lines lines;
    std::vector<std::string> requests;
    std::string notes;
  };
  // A flags field of 1 makes a line one end of a region, and two such lines with one id make the
  // region; region ids are apart from marker ids. In "a region after the markers" marker 1 takes
  // location 1, so region 1 becomes location 2 and gets a note. A colour counts when bit 0x1000000
  // is set, with red in the low byte: 0x10000ff is #ff0000. A position of 1.00001 s is 48000.48
  // samples, rounded with a note; 1.00000001 s is 48000.00048 and passes without one.
  const std::vector<Case> cases = {
      {"ids in order", {{"3", "3", "C"}, {"1", "1", "A"}, {"2", "2", "B"}},
       {"A@48000", "B@96000", "C@144000"}, ""},
      {"a gap in the ids", {{"1", "1", "A"}, {"5", "2", "E"}}, {"A@48000", "E@96000"},
       "marker 5 'E' is memory location 2 in the session (markers in the order of their ids, "
       "then regions in the order of theirs)\n"},
      {"a region after the markers", {{"1", "3", "R", "1"}, {"1", "2", "M"}, {"1", "5", "", "1"}},
       {"M@96000", "R@144000-240000"},
       "region 1 'R' is memory location 2 in the session (markers in the order of their ids, "
       "then regions in the order of theirs)\n"},
      {"a region given end first", {{"4", "5", "R", "1"}, {"4", "3", "", "1"}},
       {"R@144000-240000"},
       "region 4 'R' is memory location 1 in the session (markers in the order of their ids, "
       "then regions in the order of theirs)\n"},
      {"a region of one line", {{"2", "3", "R", "1"}}, {},
       "region 2 'R': 1 line(s) from 3 s to 3 s (not a start and an end): NOT WRITTEN\n"},
      {"a region of two lines at one time", {{"2", "3", "R", "1"}, {"2", "3", "", "1"}}, {},
       "region 2 'R': 2 line(s) from 3 s to 3 s (not a start and an end): NOT WRITTEN\n"},
      {"a region of three lines", {{"2", "1", "R", "1"}, {"2", "2", "", "1"}, {"2", "3", "", "1"}},
       {}, "region 2 'R': 3 line(s) from 1 s to 3 s (not a start and an end): NOT WRITTEN\n"},
      {"no name", {{"1", "5.5"}}, {"Marker 1@264000"},
       "marker 1 '' at 5.5 s: no name, named 'Marker 1' in the session\n"},
      {"between samples", {{"1", "1.00001", "A"}}, {"A@48000"},
       "marker 1 'A' at 1.00001 s: 48000.4800 samples, written as 48000\n"},
      {"within a thousandth of a sample", {{"1", "1.00000001", "A"}}, {"A@48000"}, ""},
      {"before the start", {{"1", "-0.5", "A"}}, {},
       "marker 1 'A' at -0.5 s: before the session's start: NOT WRITTEN\n"},
      {"shorter than a sample", {{"1", "0", "R", "1"}, {"1", "0.00001", "", "1"}}, {},
       "region 1 'R' at 0 s: shorter than a sample: NOT WRITTEN\n"},
      {"the marker colour itself", {{"1", "1", "Verse", "0", std::to_string(0x1d67cff)}},
       {"Verse@48000:c3"}, ""},
      {"a colour without its flag", {{"1", "1", "A", "0", std::to_string(0xd67cff)}},
       {"A@48000"}, ""},
      {"a colour matched by eye", {{"1", "1", "A", "0", std::to_string(0x10000ff)}},
       {"A@48000:c5"},
       "marker 1 'A' at 1 s: color #ff0000 is not one of Pro Tools' 16 marker colors, written "
       "as the nearest by eye, number 5 (#e6000e, CIEDE2000 3.6)\n"},
      {"a control character", {{"1", "1", std::string(254, 'a') + "\x01"}},
       {std::string(254, 'a') + "@48000"},
       "marker 1 '" + std::string(254, 'a') +
           "\\x01' at 1 s: the name holds 1 character(s) Pro Tools does not keep (beyond the "
           "16-bit range, or a control character): written as '" +
           std::string(254, 'a') + "'\n"},
      {"nothing left of the name", {{"3", "1", "\x02"}}, {"Marker 3@48000"},
       "marker 3 '\\x02' at 1 s: the name holds 1 character(s) Pro Tools does not keep (beyond "
       "the 16-bit range, or a control character): written as ''\n"
       "marker 3 'Marker 3' is memory location 1 in the session (markers in the order of their "
       "ids, then regions in the order of theirs)\n"},
      {"later than any sample", {{"1", "1e300", "Far"}, {"2", "1", "Near"}}, {"Near@48000"},
       "marker 1 'Far' at 1e+300 s: later than the last sample a session holds: NOT WRITTEN\n"
       "marker 2 'Near' is memory location 1 in the session (markers in the order of their "
       "ids, then regions in the order of theirs)\n"},
  };
  for (const Case& c : cases) {
    const MarkersPlan plan = read(c.lines);
    EXPECT_EQ(plan.requests, c.requests) << c.what;
    // Whole texts are compared in order, so an extra note fails the case. A dropped marker takes
    // no location number: with "Far" gone, marker 2 becomes location 1 and gets a note of its own.
    EXPECT_EQ(joined(plan.notes), c.notes) << c.what;
    // An entry that cannot be placed costs that entry and a note; it does not refuse the whole
    // plan, as a field that is not a number does.
    EXPECT_EQ(plan.refusal, "") << c.what;
    EXPECT_EQ(plan.locations.size(), plan.requests.size()) << c.what;
  }
}

TEST(MmMarkers, LocationFields) {
  // 0x1ffffff is the flag bit 0x1000000 plus the colour ffffff. The region's lines stop at the
  // flags, so it has no colour.
  const MarkersPlan plan = read({{"1", "1", "A", "0", std::to_string(0x1ffffff)},
                                 {"2", "1", "R", "1"},
                                 {"2", "2", "", "1"}});
  ASSERT_EQ(plan.locations.size(), 2u);
  const PlannedLocation& marker = plan.locations[0];
  EXPECT_EQ(marker.name, "A");
  EXPECT_EQ(marker.start.to_decimal(), "48000");
  EXPECT_EQ(marker.end.to_decimal(), "48000");
  // A marker has an end too, equal to its start, so has_end does not tell a marker from a region.
  EXPECT_EQ(marker.has_end, 1);
  EXPECT_EQ(marker.has_colour, 1);
  EXPECT_EQ(marker.colour.to_decimal(), "14");  // white
  const PlannedLocation& region = plan.locations[1];
  EXPECT_EQ(region.end.to_decimal(), "96000");
  EXPECT_EQ(region.has_colour, 0);
}

TEST(MmMarkers, NamesOverALocationsLength) {
  // A name over 255 bytes is cut at a character boundary (never inside the 3-byte character
  // that straddles the 255th byte) with a note, and the other markers are still planned.
  const std::string name = std::string(254, 'a') + "\xe2\x82\xac" + "tail";
  const MarkersPlan plan = read({{"1", "1", name}, {"2", "2", "B"}});
  EXPECT_EQ(plan.refusal, "");
  ASSERT_EQ(plan.requests.size(), 2u);
  EXPECT_EQ(plan.locations[0].name, std::string(254, 'a'));
  EXPECT_EQ(plan.requests[1], "B@96000");
  ASSERT_EQ(plan.notes.size(), 1u);
  EXPECT_NE(plan.notes[0].find(": a marker name of more than 255 letters (261 bytes): written "
                               "as its first 254 bytes, '"),
            std::string::npos);
  // A name of exactly 255 bytes is kept whole.
  EXPECT_EQ(read({{"1", "1", std::string(255, 'b')}}).locations[0].name, std::string(255, 'b'));
}

TEST(MmMarkers, Refusals) {
  struct Case {
    Lines lines;
    std::string refusal;
  };
  const std::vector<Case> cases = {
      {{{"x", "1", "A"}}, "MARKER id is not a number: 'x'"},
      {{{"1", "nan", "A"}}, "MARKER position is not a number: 'nan'"},
      {{{"1", "1", "A", "f"}}, "MARKER flags is not a number: 'f'"},
      {{{"1", "1", "A", "0", "red"}}, "MARKER color is not a number: 'red'"},
  };
  for (const Case& c : cases) {
    // The notes made before the refusal stay; nothing is planned.
    Lines lines = {{"1", "-1", "Early"}};
    lines.insert(lines.end(), c.lines.begin(), c.lines.end());
    // The early marker alone would give a note and no refusal, so the refusal comes from the
    // case's own line.
    const MarkersPlan plan = read(lines);
    EXPECT_EQ(plan.refusal, c.refusal);
    EXPECT_TRUE(plan.locations.empty());
    EXPECT_TRUE(plan.requests.empty());
  }
}

TEST(MmMarkers, Order) {
  const MarkerRecord a{0, 2, 1, 1, "A", 0};
  MarkerRecord b = a;
  // A record must not come before its equal, or the order could not serve std::sort.
  EXPECT_FALSE(marker_before(a, b));
  b.kind = 1;
  b.id = 1;
  // The kind is compared ahead of the id: b has the lower id, 1 against 2, and still comes second.
  EXPECT_TRUE(marker_before(a, b));
  b = a;
  b.name = "AB";
  EXPECT_TRUE(marker_before(a, b));
  b = a;
  b.colour = -1;
  // With the rest equal the colour decides, as a signed number: -1 comes before 0.
  EXPECT_TRUE(marker_before(b, a));
}

}  // namespace
}  // namespace korrin
