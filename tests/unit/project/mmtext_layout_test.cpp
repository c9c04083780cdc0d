// Regions, flavors, item lanes and folder tracks of the model's layout.
#include "project/ptx_mmtext_layout.h"

#include <filesystem>
#include <map>

#include <gtest/gtest.h>

#include "project/ptx_mmtext.h"
#include "project/ptx_mmtext_blocks.h"
#include "project/ptx_rpp.h"
#include "support/support.h"
#include "support/model_lines.h"

namespace korrin {

namespace {

using testing::joined;
using testing::Lines;
using testing::text_lines;

Lines first_words(const Lines& lines) {
  Lines words;
  for (const std::string& l : lines) words.push_back(mmtext::first_word(l));
  return words;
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
    const Lines lines = text_lines(testing::read_file(entry.path()));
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
  const Lines lines = text_lines(track);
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
  const Lines lines = text_lines(block);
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
  const Lines lines = text_lines(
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

namespace korrin {
namespace {

// ---------------------------------------------------------------------------------------------
// The layout pass, on REAPER lines as they stand (without the value forms), checked in both
// directions: the project laid out gives the model, and the model read back gives the project.

using testing::joined;
using testing::Lines;
using testing::text_lines;

std::string laid_out(std::string_view project) {
  Lines lines = text_lines(project);
  const std::int64_t root = mmtext::find_root_line(lines, false);
  if (root < 0) return "ERROR: no root";
  const std::string eol(mmtext::line_end(lines[static_cast<std::size_t>(root)]) == "\r\n" ? "\r\n"
                                                                                          : "\n");
  std::string error;
  const Lines before = lines;
  if (!mmtext::layout(lines, static_cast<std::size_t>(root), 82, eol, error, false)) {
    EXPECT_EQ(lines, before);  // a refusal leaves the lines as they were
    return "ERROR: " + error;
  }
  return joined(lines);
}

std::string read_back(std::string_view model) {
  Lines lines = text_lines(model);
  const std::int64_t root = mmtext::find_root_line(lines, true);
  if (root < 0) return "ERROR: no root";
  std::vector<std::string> notes;
  std::string error;
  if (!mmtext::read_layout(lines, static_cast<std::size_t>(root), 82, notes, error))
    return "ERROR: " + error;
  return joined(lines);
}

void expect_layout(std::string_view project, std::string_view model) {
  EXPECT_EQ(laid_out(project), model);
  EXPECT_EQ(read_back(model), project);
}

std::string project_of(std::string_view body) {
  return "<REAPER_PROJECT 0.1\n" + std::string(body) + ">\n";
}
// The model of a project whose root line is "<REAPER_PROJECT 0.1": the ORDER runs, the rest of
// the core's REAPER flavor, the elements, and what follows the core.
std::string model_of(std::string_view runs, std::string_view flavor, std::string_view elements,
                     std::string_view after = "") {
  return "<QUORVEL_MM\n  <CORE\n    <FLAVOR REAPER\n      ROOT 0.1\n      ORDER" +
         std::string(runs) + "\n" + std::string(flavor) + "    >\n" + std::string(elements) +
         "  >\n" + std::string(after) + ">\n";
}

TEST(mmtext_layout, root_lines_flavor_and_sections) {
  // Root children the layout table does not name stand in the core's flavor, blank lines too.
  expect_layout(project_of("  RIPPLE 0\n  <RECORD_CFG\n    x\n  >\n\n"),
                model_of(" reaper=3", "      RIPPLE 0\n      <RECORD_CFG\n        x\n      >\n    \n",
                         ""));
  // A byte-order mark before the tag stays before the model's tag; the root line's text after
  // its tag is the ROOT line; an empty ORDER line names nothing.
  expect_layout("\xEF\xBB\xBF<REAPER_PROJECT 0.1 \"7.0\"  x\n>\n",
                "\xEF\xBB\xBF<QUORVEL_MM\n  <CORE\n    <FLAVOR REAPER\n      ROOT 0.1 \"7.0\"  x\n"
                "      ORDER\n    >\n  >\n>\n");
  // Blank lines before the root and after its block stay where they are.
  expect_layout("\n \t\n<REAPER_PROJECT\n>\n\n",
                "\n \t\n<QUORVEL_MM\n  <CORE\n    <FLAVOR REAPER\n      ROOT\n      ORDER\n    >\n"
                "  >\n>\n\n");
  // CR LF on the root line: every line the layout adds ends so; carried lines keep theirs.
  expect_layout("<REAPER_PROJECT 0.1\r\n  SAMPLERATE 48000 0 0\n  RIPPLE 0\r\n>\r\n",
                "<QUORVEL_MM\r\n  <CORE\r\n    <FLAVOR REAPER\r\n      ROOT 0.1\r\n"
                "      ORDER core=1 reaper=1\r\n      RIPPLE 0\r\n    >\r\n"
                "    SAMPLERATE 48000 0 0\n  >\r\n>\r\n");
  // The REAPER section holds the blocks REAPER keeps for itself.
  expect_layout(project_of("  <EXTENSIONS\n    X 1\n  >\n  SAMPLERATE 1\n  <PROJBAY\n  >\n"),
                model_of(" section=1 core=1 section=1", "", "    SAMPLERATE 1\n",
                         "  <SECTION REAPER\n    <EXTENSIONS\n      X 1\n    >\n    <PROJBAY\n"
                         "    >\n  >\n"));
  // The master's lines gather at the place of the first one.
  expect_layout(project_of("  MASTER_NCH 2 2\n  RIPPLE 0\n  MASTER_SEL 0\n  MASTER_VOLUME 1 0\n"),
                model_of(" master=1 reaper=1 master=2", "      RIPPLE 0\n",
                         "    <MASTER\n      <FLAVOR REAPER\n        ORDER core=1 reaper=1 core=1\n"
                         "        MASTER_SEL 0\n      >\n      MASTER_NCH 2 2\n"
                         "      MASTER_VOLUME 1 0\n    >\n"));
  // A root block that never closes is refused, the lines unchanged.
  EXPECT_EQ(laid_out("<REAPER_PROJECT\n  <TRACK\n>\n"),
            "ERROR: the project's root block is never closed");
  EXPECT_EQ(laid_out("<REAPER_PROJECT\n  NAME x\n"),
            "ERROR: the project's root block is never closed");
}

TEST(mmtext_layout, regions) {
  // Regions 1 and 2 interleave (REGION_ORDER), a plain marker stays a core line, two regions
  // share index 4 (so neither is compact), and region 5's end line carries a name.
  expect_layout(project_of("  MARKER 1 0 a 1\n  MARKER 2 1 b 1\n  MARKER 1 4 \"\" 1\n"
                           "  MARKER 2 5 \"\" 1\n  MARKER 3 6 plain 0\n  MARKER 4 7 x 3\n"
                           "  MARKER 4 9 \"\" 1\n  MARKER 4 10 y 1\n  MARKER 4 11 \"\" 1\n"
                           "  MARKER 5 12 n 1\n  MARKER 5 13 named 1\n"),
                model_of(" region=4 core=1 region=6", "      REGION_ORDER 1 2 1 2 3 3 4 4 5 5\n",
                         "    <REGION\n      REGION 1 0 4 a 1\n    >\n"
                         "    <REGION\n      REGION 2 1 5 b 1\n    >\n"
                         "    MARKER 3 6 plain 0\n"
                         "    <REGION\n      MARKER 4 7 x 3\n      MARKER 4 9 \"\" 1\n    >\n"
                         "    <REGION\n      MARKER 4 10 y 1\n      MARKER 4 11 \"\" 1\n    >\n"
                         "    <REGION\n      MARKER 5 12 n 1\n      MARKER 5 13 named 1\n    >\n"));
  // Regions that follow each other need no REGION_ORDER line.
  expect_layout(project_of("  MARKER 1 0 a 1\n  MARKER 1 4 \"\" 1\n  MARKER 2 5 b 1\n"
                           "  MARKER 2 6 \"\" 1\n"),
                model_of(" region=4", "",
                         "    <REGION\n      REGION 1 0 4 a 1\n    >\n"
                         "    <REGION\n      REGION 2 5 6 b 1\n    >\n"));
}

TEST(mmtext_layout, folder_tracks) {
  // Depth changes +1, 0, -1 nest b and c in a; +1, +1, -2 nest f in e in d and close both; a
  // non-track line closes every open folder.
  const auto track = [](const char* name, const char* isbus) {
    return std::string("  <TRACK\n    NAME ") + name + "\n" +
           (*isbus ? std::string("    ISBUS ") + isbus + "\n" : std::string()) + "  >\n";
  };
  const auto nested = [](int depth, const char* name, const char* isbus) {
    const std::string pad(2 * depth, ' ');
    return pad + "    <TRACK\n" + pad + "      NAME " + name + "\n" +
           (*isbus ? pad + "      ISBUS " + isbus + "\n" : std::string());
  };
  const auto close = [](int depth) { return std::string(2 * depth, ' ') + "    >\n"; };
  expect_layout(
      project_of(track("a", "1 1") + track("b", "0 0") + track("c", "2 -1") + track("d", "1 1") +
                 track("e", "1 1") + track("f", "2 -2") + track("g", "1 1") +
                 "  SAMPLERATE 48000 0 0\n" + track("h", "")),
      model_of(" core=9", "",
               nested(0, "a", "1 1") + nested(1, "b", "0 0") + close(1) + nested(1, "c", "2 -1") +
                   close(1) + close(0) + nested(0, "d", "1 1") + nested(1, "e", "1 1") +
                   nested(2, "f", "2 -2") + close(2) + close(1) + close(0) + nested(0, "g", "1 1") +
                   close(0) + "    SAMPLERATE 48000 0 0\n" + nested(0, "h", "") + close(0)));
}

TEST(mmtext_layout, lanes_and_lane_names) {
  // Fixed lanes: items at YPOS 0.667, 0 and 0.333 of three lanes, out of lane order; an item at
  // 0.4 is in no lane and stays a track entry.
  const auto item = [](const char* position, const char* ypos) {
    return std::string("    <ITEM\n      POSITION ") + position + "\n      YPOS " + ypos +
           " 0\n    >\n";
  };
  const auto lane_item = [](const char* position, const char* ypos) {
    return std::string("          <ITEM\n            POSITION ") + position +
           "\n            YPOS " + ypos + " 0\n          >\n";
  };
  expect_layout(
      project_of("  <TRACK\n    NAME x\n    FREEMODE 2\n    ITEMLANES 3\n" + item("2", "0.667") +
                 item("0", "0") + item("1", "0.333") + item("3", "0.4") + "  >\n"),
      model_of(" core=1", "",
               "    <TRACK\n      <FLAVOR REAPER\n        ORDER core=3 lane=3 core=1\n      >\n"
               "      NAME x\n      FREEMODE 2\n      ITEMLANES 3\n      <LANES\n"
               "        <FLAVOR REAPER\n          LANE_ORDER 2 0 1\n        >\n"
               "        <LANE 0\n" + lane_item("0", "0") + "        >\n"
               "        <LANE 1\n" + lane_item("1", "0.333") + "        >\n"
               "        <LANE 2\n" + lane_item("2", "0.667") + "        >\n"
               "      >\n"
               "      <ITEM\n        POSITION 3\n        YPOS 0.4 0\n      >\n    >\n"));
  // A LANENAME line of one name per lane becomes the lanes' NAME lines; a lane without items
  // still has its block.
  expect_layout(
      project_of("  <TRACK\n    FREEMODE 2\n    ITEMLANES 2\n    LANENAME \"Lead vox\" b\n" +
                 item("0", "0") + "  >\n"),
      model_of(" core=1", "",
               "    <TRACK\n      <FLAVOR REAPER\n        ORDER core=2 lanename=1 lane=1\n      >\n"
               "      FREEMODE 2\n      ITEMLANES 2\n      <LANES\n"
               "        <LANE 0\n          NAME \"Lead vox\"\n" + lane_item("0", "0") +
               "        >\n        <LANE 1\n          NAME b\n        >\n      >\n    >\n"));
  // One name too many, or two blanks between names: the LANENAME line stays a track line.
  for (const char* lanename : {"    LANENAME a b c\n", "    LANENAME a  b\n"}) {
    SCOPED_TRACE(lanename);
    expect_layout(
        project_of("  <TRACK\n    FREEMODE 2\n    ITEMLANES 2\n" + std::string(lanename) +
                   item("0", "0") + "  >\n"),
        model_of(" core=1", "",
                 "    <TRACK\n      <FLAVOR REAPER\n        ORDER core=3 lane=1\n      >\n"
                 "      FREEMODE 2\n      ITEMLANES 2\n  " + std::string(lanename) +
                 "      <LANES\n        <LANE 0\n" + lane_item("0", "0") +
                 "        >\n        <LANE 1\n        >\n      >\n    >\n"));
  }
}

TEST(mmtext_layout, takes_plugins_and_sends) {
  // The item's first take becomes the unmarked <TAKE at the place of its first line; the take
  // of a TAKE line follows every other entry of the item.
  expect_layout(
      project_of("  <TRACK\n    <ITEM\n      POSITION 0\n      NAME first\n      <SOURCE WAVE\n"
                 "        FILE \"a.wav\"\n      >\n      TAKE SEL\n      NAME second\n"
                 "      <SOURCE WAVE\n        FILE \"b.wav\"\n      >\n    >\n  >\n"),
      model_of(" core=1", "",
               "    <TRACK\n      <FLAVOR REAPER\n        ORDER lane=1\n      >\n      <LANES\n"
               "        <LANE 0\n          <ITEM\n            <FLAVOR REAPER\n"
               "              ORDER core=1 take=2\n            >\n            POSITION 0\n"
               "            <TAKE\n              <FLAVOR REAPER\n                NO_TAKE_LINE\n"
               "                ORDER core=2\n              >\n              NAME first\n"
               "              <SOURCE WAVE\n                FILE \"a.wav\"\n              >\n"
               "            >\n            <TAKE SEL\n              NAME second\n"
               "              <SOURCE WAVE\n                FILE \"b.wav\"\n              >\n"
               "            >\n          >\n        >\n      >\n    >\n"));
  // Two plug-ins of a chain: each a <PLUGIN beginning with its BYPASS line; the lines before
  // the first BYPASS stay the chain's own.
  expect_layout(
      project_of("  <TRACK\n    <FXCHAIN\n      SHOW 0\n      BYPASS 0 0 0\n      <JS a\n      >\n"
                 "      BYPASS 1 0 0\n      <JS b\n      >\n      WAK 0 0\n    >\n  >\n"),
      model_of(" core=1", "",
               "    <TRACK\n      <FXCHAIN\n        <FLAVOR REAPER\n          ORDER reaper=1\n"
               "          SHOW 0\n        >\n        <PLUGIN\n          BYPASS 0 0 0\n"
               "          <JS a\n          >\n        >\n        <PLUGIN\n"
               "          <FLAVOR REAPER\n            ORDER core=2 reaper=1\n"
               "            WAK 0 0\n          >\n          BYPASS 1 0 0\n          <JS b\n"
               "          >\n        >\n      >\n    >\n"));
  // A send's AUXRECV line and its envelope form one <SEND; an envelope before any AUXRECV
  // stays a track entry.
  expect_layout(
      project_of("  <TRACK\n    <AUXMUTEENV\n      ACT 1\n    >\n    AUXRECV 0 0 1 0\n"
                 "    <AUXVOLENV\n      ACT 1\n    >\n    NAME x\n  >\n"),
      model_of(" core=1", "",
               "    <TRACK\n      <FLAVOR REAPER\n        ORDER core=1 send=2 core=1\n      >\n"
               "      <AUXMUTEENV\n        ACT 1\n      >\n      <SEND\n"
               "        AUXRECV 0 0 1 0\n        <AUXVOLENV\n          ACT 1\n        >\n"
               "      >\n      NAME x\n    >\n"));
}

TEST(mmtext_layout, deep_nesting_does_not_exhaust_the_stack) {
  // Sources nest in sources as core blocks, each laid out by its own rules: 300,000 levels
  // are written and read back through the explicit lists of pending work.
  constexpr std::size_t kDepth = 300000;
  std::string project = "<REAPER_PROJECT\n<TRACK\n<ITEM\n";
  for (std::size_t i = 0; i < kDepth; ++i) project += "<SOURCE\n";
  for (std::size_t i = 0; i < kDepth; ++i) project += ">\n";
  project += ">\n>\n>\n";
  const std::string model = laid_out(project);
  ASSERT_EQ(model.substr(0, 12), "<QUORVEL_MM\n");
  EXPECT_EQ(read_back(model), project);
}

}  // namespace
}  // namespace korrin
