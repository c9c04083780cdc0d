// Regions, flavors, item lanes and folder tracks of the model's layout.
#include "ptx_mmtext_layout.h"

#include <filesystem>
#include <map>

#include <gtest/gtest.h>

#include "ptx_mmtext.h"
#include "ptx_rpp.h"
#include "support/support.h"

namespace korrin {

namespace {

using Lines = std::vector<std::string>;

Lines lines_of(std::string_view text) {
  Lines lines;
  mmtext::lines_of(text, lines);
  return lines;
}
Lines first_words(const Lines& lines) {
  Lines words;
  for (const std::string& l : lines) words.push_back(mmtext::first_word(l));
  return words;
}
std::string joined(const Lines& lines) {
  std::string s;
  for (const std::string& l : lines) s += l;
  return s;
}

// ---------------------------------------------------------------------------------------------
// Regions.

TEST(mmtext_layout, regions_join_and_split) {
  struct Case {
    const char* name;
    const char* first;
    const char* second;
    const char* region;
  };
  const Case cases[] = {
      {"plain", "  MARKER 3 12.5 \"Verse 1\" 1 0 0 R\n", "  MARKER 3 20 \"\" 1\n",
       "  REGION 3 12.5 20 \"Verse 1\" 1 0 0 R\n"},
      {"CR LF and two spaces before the start", "MARKER 3  12.5 \"a\" 1\r\n",
       "MARKER 3 20 \"\" 1\r\n", "REGION 3  12.5 20 \"a\" 1\r\n"},
      {"start equal to the end", "MARKER 7 -1.5 x 3 {G}\n", "MARKER 7 -1.5 \"\" 1\n",
       "REGION 7 -1.5 -1.5 x 3 {G}\n"},
      {"no line end", "MARKER 1 0 a 1", "MARKER 1 2 \"\" 1", "REGION 1 0 2 a 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(mmtext::join_region(c.first, c.second), c.region);
    std::string first, second, error;
    ASSERT_TRUE(mmtext::split_region(c.region, first, second, error)) << error;
    EXPECT_EQ(first, c.first);
    EXPECT_EQ(second, c.second);
  }
  const std::pair<const char*, const char*> not_joined[] = {
      {"  MARKER 3 12.5 \"a\" 1\n", "  MARKER 3 20\t\"\" 1\n"},
      {"  MARKER 3 12.5 \"a\" 1\n", "  MARKER 4 20 \"\" 1\n"},
      {"  MARKER 3 12.5 \"a\" 1\n", "  MARKER 3 20  \"\" 1\n"},
      {"  MARKER 3 12.5 \"a\" 1\n", "  MARKER 3 20 \"\" 1\r\n"},
      {"  MARKER 3 12.5 \"a\" 1\n", " MARKER 3 20 \"\" 1\n"},
      {"  MARKER 3 21 \"a\" 1\n", "  MARKER 3 20 \"\" 1\n"},
      {"  MARKER \"3\" 12.5 \"a\" 1\n", "  MARKER \"3\" 20 \"\" 1\n"},
      {"  MARKER 3 1e3 \"a\" 1\n", "  MARKER 3 2e3 \"\" 1\n"},
      {"  MARKER 3\n", "  MARKER 3 20 \"\" 1\n"},
      {"  MARKER 3 12.5 \"a\" 1\n", "  MARKER 3 20 \"x\" 1\n"},
  };
  for (const auto& [a, b] : not_joined) EXPECT_EQ(mmtext::join_region(a, b), "") << a << b;

  const std::pair<const char*, const char*> refused[] = {
      {"REGION 3 12.5\n", "a REGION line that cannot be read as a region's start and end"},
      {"REGION 3 12.5  20 \"a\" 1\n",
       "a REGION line that cannot be read as a region's start and end"},
      {"REGION 3 12.5\t20 \"a\" 1\n",
       "a REGION line that cannot be read as a region's start and end"},
      {"REGION 3 21 20 \"a\" 1\n", "a REGION line that cannot be read as a region's start and end"},
      {"REGION '3 12.5 20 \"a\" 1\n",
       "a REGION line that cannot be read as a region's start and end"},
      {"REGION 3 1e3 2e3 \"a\" 1\n",
       "a REGION line that cannot be read as a region's start and end"},
      {"REGION 3 12.5 20 \"a\" 0\n", "a REGION line whose flags are not a region's"},
      {"REGION 3 12.5 20 \"a\" 2\n", "a REGION line whose flags are not a region's"},
      {"REGION 3 12.5 20 \"a\"\n", "a REGION line whose flags are not a region's"},
      {"REGION 3 12.5 20 \"a\" 1234567891\n", "a REGION line whose flags are not a region's"},
  };
  for (const auto& [line, message] : refused) {
    SCOPED_TRACE(line);
    std::string first, second, error;
    EXPECT_FALSE(mmtext::split_region(line, first, second, error));
    EXPECT_EQ(error, message);
  }
  // A quoted name with blanks inside still finds its flags as word 4.
  std::string first, second, error;
  EXPECT_TRUE(mmtext::split_region("REGION 3 1 2 \"a b c\" 3\n", first, second, error)) << error;
}

// The region pairs of the real projects: REAPER 6 and 7 write the end line with the flags and
// colour of the start ("" 1 0 1 R), so those pairs stay two MARKER lines; with the plain end
// line in its place, every start line joins and splits back to the same two lines.
TEST(mmtext_layout, real_regions_round_trip) {
  if (testing::fixtures_dir().empty()) GTEST_SKIP() << "no fixtures";
  std::size_t pairs = 0;
  for (const auto& entry : std::filesystem::directory_iterator(testing::fixtures_dir() / "rpp")) {
    if (!entry.is_regular_file() || entry.path().extension() == ".md") continue;
    SCOPED_TRACE(entry.path().filename().string());
    const Lines lines = lines_of(testing::read_file(entry.path()));
    std::map<std::string, std::size_t> open;  // region id -> its first line
    for (std::size_t i = 0; i < lines.size(); ++i) {
      std::vector<std::string> tokens;
      mmtext::raw_tokens(lines[i], tokens);
      if (tokens.size() < 3 || tokens[0] != "MARKER") continue;
      const auto it = open.find(tokens[1]);
      if (it == open.end()) {
        if (tokens.size() >= 5 && !tokens[4].empty() && (tokens[4].back() - '0') % 2 == 1)
          open[tokens[1]] = i;
        continue;
      }
      const std::string& start = lines[it->second];
      open.erase(it);
      ++pairs;
      for (const std::string& end :
           {lines[i], region_end_line(mmtext::indent_of(start), tokens[1], tokens[2],
                                      mmtext::line_end(start))}) {
        const std::string region = mmtext::join_region(start, end);
        if (end == lines[i] && lines[i].find("\"\" 1 0") != std::string::npos) {
          EXPECT_EQ(region, "");
          continue;
        }
        ASSERT_NE(region, "") << start << end;
        std::string first, second, error;
        ASSERT_TRUE(mmtext::split_region(region, first, second, error)) << error;
        EXPECT_EQ(first, start);
        EXPECT_EQ(second, end);
      }
    }
  }
  EXPECT_GE(pairs, 5u);
}

// ---------------------------------------------------------------------------------------------
// Flavors and lanes.

std::vector<mmtext::Child> kids_of(const Lines& lines, std::size_t first) {
  std::vector<mmtext::Child> kids;
  const std::int64_t last = mmtext::block_end(lines, first, lines.size());
  EXPECT_GE(last, 0);
  EXPECT_TRUE(mmtext::children(lines, first, static_cast<std::size_t>(last), kids));
  return kids;
}

std::vector<std::int32_t> lanes_of(const std::string& track, std::uint32_t& count) {
  const Lines lines = lines_of(track);
  std::vector<std::int32_t> lanes;
  count = mmtext::item_lanes(lines, first_words(lines), kids_of(lines, 0), lanes);
  return lanes;
}

std::string track_with(const std::string& head, std::initializer_list<const char*> ypos) {
  std::string t = "<TRACK\n  NAME x\n" + head;
  for (const char* y : ypos) {
    t += "  <ITEM\n    POSITION 0\n";
    if (*y) t += std::string("    <SOURCE WAVE\n      YPOS 9\n    >\n    YPOS ") + y + " 0\n";
    t += "  >\n";
  }
  return t + ">\n";
}

TEST(mmtext_layout, item_lanes) {
  using V = std::vector<std::int32_t>;
  std::uint32_t count = 0;
  // Children: NAME, then the head lines, then the items.
  EXPECT_EQ(lanes_of(track_with("", {"0.5", "0.9"}), count), (V{-1, 0, 0}));
  EXPECT_EQ(count, 1u);
  EXPECT_EQ(lanes_of(track_with("  FREEMODE 1\n", {"0.5"}), count), (V{-1, -1, 0}));
  EXPECT_EQ(count, 1u);
  EXPECT_EQ(lanes_of(track_with("  FREEMODE 2\n  ITEMLANES 4\n",
                                {"0", "0.25", "0.5", "0.75", "0.252", "0.26", "1", "", "-0.1",
                                 "abc", "-0.125"}),
                     count),
            (V{-1, -1, -1, 0, 1, 2, 3, 1, -1, -1, -1, -1, -1, -1}));
  EXPECT_EQ(count, 4u);
  // The first FREEMODE line counts; its word is compared as text.
  EXPECT_EQ(lanes_of(track_with("  FREEMODE 2.0\n  ITEMLANES 4\n", {"0.25"}), count),
            (V{-1, -1, -1, 0}));
  EXPECT_EQ(lanes_of(track_with("  FREEMODE 2\n  ITEMLANES 1024\n", {"0.9990234375", "0.999"}),
                     count),
            (V{-1, -1, -1, 1023, -1}));
  for (const char* head : {"  FREEMODE 2\n  ITEMLANES 0\n", "  FREEMODE 2\n  ITEMLANES 1025\n",
                           "  FREEMODE 2\n", "  FREEMODE 2\n  ITEMLANES 04\n"}) {
    SCOPED_TRACE(head);
    for (std::int32_t lane : lanes_of(track_with(head, {"0"}), count)) EXPECT_EQ(lane, -1);
    EXPECT_EQ(count, 0u);
  }
  // A position far outside the lanes never reaches an integer conversion.
  EXPECT_EQ(lanes_of(track_with("  FREEMODE 2\n  ITEMLANES 2\n",
                                {"99999999999999999999999999999999999999", "-9999999999999999999"}),
                     count),
            (V{-1, -1, -1, -1, -1}));
}

struct LanesResult {
  bool ok = false;
  std::string error;
  std::vector<std::string> items;  // each item's POSITION word
  std::vector<std::string> flavors;
  std::vector<std::string> names;
};

LanesResult read_lanes_of(const std::string& block, std::int32_t version = 82) {
  const Lines lines = lines_of(block);
  mmtext::Child lanes{0, static_cast<std::size_t>(mmtext::block_end(lines, 0, lines.size())),
                      "<LANES"};
  std::vector<mmtext::Child> items;
  LanesResult r;
  r.ok = mmtext::read_lanes(lines, first_words(lines), lanes, items, r.flavors, r.error, version,
                            &r.names);
  for (const mmtext::Child& item : items) r.items.push_back(mmtext::nth_word(lines[item.first + 1], 1));
  return r;
}

std::string item(const char* position) {
  return std::string("      <ITEM\n        POSITION ") + position + "\n      >\n";
}

TEST(mmtext_layout, read_lanes) {
  using S = std::vector<std::string>;
  const std::string lane0 = "    <LANE 0\n" + item("a") + "    >\n";
  const std::string lane1 = "    <LANE 1\n" + item("b") + item("c") + "    >\n";
  LanesResult r = read_lanes_of("  <LANES\n" + lane0 + lane1 + "  >\n");
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.items, (S{"a", "b", "c"}));
  EXPECT_TRUE(r.names.empty());

  const std::string order = "    <FLAVOR REAPER\n      LANE_ORDER 1 0 1\n    >\n";
  r = read_lanes_of("  <LANES\n" + order + lane0 + lane1 + "    <FLAVOR PROTOOLS\n    >\n  >\n");
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.items, (S{"b", "a", "c"}));
  EXPECT_EQ(r.flavors, (S{"<FLAVOR PROTOOLS"}));

  const std::string named0 = "    <LANE 0\n      NAME \"Lead vox\"\n" + item("a") + "    >\n";
  const std::string named1 = "    <LANE 1\n      NAME Dbl\r\n    >\n";
  r = read_lanes_of("  <LANES\n" + named0 + named1 + "  >\n");
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.names, (S{"\"Lead vox\"", "Dbl"}));
  EXPECT_EQ(r.items, (S{"a"}));

  struct Refusal {
    const char* name;
    std::string block;
    std::int32_t version;
    const char* error;
  };
  const Refusal refusals[] = {
      {"a line", "  <LANES\n    X 1\n  >\n", 82, "a <LANES holding something not a lane (X)"},
      {"leading zero", "  <LANES\n    <LANE 01\n    >\n  >\n", 82,
       "a <LANES holding something not a lane (<LANE)"},
      {"three words", "  <LANES\n    <LANE 0 x\n    >\n  >\n", 82,
       "a <LANES holding something not a lane (<LANE)"},
      {"lane twice", "  <LANES\n" + lane0 + lane0 + "  >\n", 82,
       "a <LANES holding lane 0 twice"},
      {"flavor on a lane", "  <LANES\n    <LANE 0\n      <FLAVOR REAPER\n      >\n    >\n  >\n",
       82, "a REAPER flavor on a <LANE, which this version does not have"},
      {"two REAPER flavors", "  <LANES\n" + order + order + lane0 + lane1 + "  >\n", 82,
       "a block with two REAPER flavors"},
      {"NAME in version 29", "  <LANES\n" + named0 + "  >\n", 29,
       "a <LANE holding something not an item (NAME)"},
      {"NAME of two words", "  <LANES\n    <LANE 0\n      NAME a b\n    >\n  >\n", 82,
       "a <LANE whose NAME line is not one name"},
      {"NAME after two spaces", "  <LANES\n    <LANE 0\n      NAME  a\n    >\n  >\n", 82,
       "a <LANE whose NAME line is not one name"},
      {"NAME alone", "  <LANES\n    <LANE 0\n      NAME\n    >\n  >\n", 82,
       "a <LANE whose NAME line is not one name"},
      {"NAME after a tab", "  <LANES\n    <LANE 0\n      NAME\ta\n    >\n  >\n", 82,
       "a <LANE whose NAME line is not one name"},
      {"a lane holding a line", "  <LANES\n    <LANE 0\n      POSITION 1\n    >\n  >\n", 82,
       "a <LANE holding something not an item (POSITION)"},
      {"some named", "  <LANES\n" + named0 + lane1 + "  >\n", 82,
       "a <LANES of which only some lanes are named"},
      {"flavor with more", "  <LANES\n    <FLAVOR REAPER\n      LANE_ORDER 0\n      X\n    >\n" +
                               lane0 + "  >\n",
       82, "the REAPER flavor of a <LANES holds more than its LANE_ORDER line"},
      {"order too long", "  <LANES\n    <FLAVOR REAPER\n      LANE_ORDER 0 0\n    >\n" + lane0 +
                             "  >\n",
       82, "a <LANES whose LANE_ORDER line does not fit its lanes"},
      {"order takes a lane twice", "  <LANES\n    <FLAVOR REAPER\n      LANE_ORDER 1 1 1\n    >\n" +
                                       lane0 + lane1 + "  >\n",
       82, "a <LANES whose LANE_ORDER line does not fit its lanes"},
      {"order names no lane", "  <LANES\n    <FLAVOR REAPER\n      LANE_ORDER 2\n    >\n" + lane0 +
                                  "  >\n",
       82, "a <LANES whose LANE_ORDER line does not fit its lanes"},
  };
  for (const Refusal& c : refusals) {
    SCOPED_TRACE(c.name);
    r = read_lanes_of(c.block, c.version);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, c.error);
  }
}

// ---------------------------------------------------------------------------------------------
// Folder tracks.

TEST(mmtext_layout, folder_tracks_nest) {
  const Lines lines = lines_of(
      "<TRACK\n  NAME folder\n  ISBUS 1 1\n>\n"
      "<TRACK\n  NAME child1\n  ISBUS 1 1\n>\n"
      "<TRACK\n  NAME grandchild\n>\n"
      "<TRACK\n  NAME child2\n>\n");
  const auto block = [&](std::size_t first) {
    return mmtext::Child{first, static_cast<std::size_t>(mmtext::block_end(lines, first, lines.size())),
                         "<TRACK"};
  };
  const std::vector<mmtext::FolderNode> tree = {
      {block(0), {1, 3}}, {block(4), {2}}, {block(8), {}}, {block(11), {}}};
  mmtext::LayoutContext context;
  Lines out;
  mmtext::write_folder_track(lines, first_words(lines), tree, 0, 2, 2, 82, context, out);
  EXPECT_EQ(joined(out),
            "    <TRACK\n"
            "      NAME folder\n"
            "      ISBUS 1 1\n"
            "      <TRACK\n"
            "        NAME child1\n"
            "        ISBUS 1 1\n"
            "        <TRACK\n"
            "          NAME grandchild\n"
            "        >\n"
            "      >\n"
            "      <TRACK\n"
            "        NAME child2\n"
            "      >\n"
            "    >\n");
  // A track without child tracks is a leaf section.
  out.clear();
  mmtext::write_folder_track(lines, first_words(lines), tree, 3, 1, 1, 82, context, out);
  EXPECT_EQ(joined(out), "  <TRACK\n    NAME child2\n  >\n");
}

}  // namespace
}  // namespace korrin
