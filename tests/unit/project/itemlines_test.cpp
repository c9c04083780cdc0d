// The project file's lines of the items: every real project and projects made here (line ends
// of CR LF, a fixed-lane track whose items the model groups by lane) marked, made into the
// model and unmarked again: the model is the one of the unmarked project, and each of its
// items is paired with the project line that opens the same item.
#include "project/ptx_itemlines.h"

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "project/ptx_mmtext_rpp2mm.h"
#include "support/support.h"

namespace korrin {
namespace {

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

std::string trimmed(const std::string& line) {
  const std::size_t first = line.find_first_not_of(" \t");
  return first == std::string::npos ? std::string() : line.substr(first);
}

// The item's identity: the IGUID line of the block opened at the line (index from 0), which the
// model carries unchanged; empty when it has none.
std::string identity(const std::vector<std::string>& lines, std::size_t open) {
  int depth = 0;
  for (std::size_t i = open; i < lines.size(); ++i) {
    const std::string t = trimmed(lines[i]);
    if (t.rfind("IGUID ", 0) == 0 && depth == 1) return t;
    if (!t.empty() && t[0] == '<') ++depth;
    if (t == ">" && --depth == 0) break;
  }
  return {};
}

// Checks the project: its model made from the marked text is its own model once unmarked, and
// every item of the model is paired with the line that opens the same item in the project.
void check(const std::string& project, std::size_t items_expected) {
  std::string plain, marked, error;
  ASSERT_TRUE(rpp2mm(project, plain, error, false)) << error;
  ASSERT_TRUE(rpp2mm(mark_item_lines(project), marked, error, false)) << error;
  const ItemLines lines = take_item_marks(marked);
  EXPECT_EQ(marked, plain);
  const std::vector<std::string> model_lines = lines_of(marked);
  const std::vector<std::string> project_lines = lines_of(project);
  std::size_t items = 0;
  for (std::size_t i = 0; i < model_lines.size(); ++i) {
    const std::string t = trimmed(model_lines[i]);
    if (t != "<ITEM" && t.rfind("<ITEM ", 0) != 0) continue;
    ++items;
    const auto found = lines.find(static_cast<std::uint32_t>(i + 1));
    ASSERT_NE(found, lines.end()) << "model line " << i + 1;
    ASSERT_GE(found->second, 1u);
    ASSERT_LE(found->second, project_lines.size());
    const std::size_t at = found->second - 1;
    EXPECT_EQ(trimmed(project_lines[at]), t) << "project line " << found->second;
    EXPECT_EQ(identity(project_lines, at), identity(model_lines, i))
        << "model line " << i + 1 << ", project line " << found->second;
  }
  EXPECT_EQ(lines.size(), items);
  if (items_expected != 0) {
    EXPECT_EQ(items, items_expected);
  }
}

TEST(itemlines, real_projects_keep_their_model_and_pair_every_item) {
  if (testing::fixtures_dir().empty()) GTEST_SKIP() << "no fixtures";
  for (const auto& entry : std::filesystem::directory_iterator(testing::fixtures_dir() / "rpp")) {
    if (!entry.is_regular_file() || entry.path().filename() == "README.md") continue;
    SCOPED_TRACE(entry.path().filename().string());
    check(testing::read_file(entry.path()), 0);
  }
}

std::string item(const std::string& guid, const std::string& position, const std::string& ypos) {
  return "    <ITEM\n      POSITION " + position + "\n      LENGTH 1\n" +
         (ypos.empty() ? "" : "      YPOS " + ypos + " 0.5\n") + "      IGUID {" + guid +
         "}\n      <SOURCE WAVE\n        FILE \"a.wav\"\n      >\n    >\n";
}

std::string crlf(std::string text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

TEST(itemlines, items_the_model_moves_and_line_ends_of_cr_lf) {
  const std::string head = "<REAPER_PROJECT 0.1 \"7.0\" 1700000000\n  SAMPLERATE 48000 0 0\n";
  // Lane 1 before lane 0 in the project: the model puts lane 0's items first.
  const std::string lanes = head + "  <TRACK\n    NAME L\n    FREEMODE 2\n    ITEMLANES 2\n" +
                            item("11111111-0000-4000-8000-000000000001", "0", "0.5") +
                            item("11111111-0000-4000-8000-000000000002", "1", "0") +
                            item("11111111-0000-4000-8000-000000000003", "2", "0.5") +
                            "  >\n  <TRACK\n    NAME P\n" +
                            item("11111111-0000-4000-8000-000000000004", "0", "") + "  >\n>\n";
  std::string model, error;
  ASSERT_TRUE(rpp2mm(lanes, model, error, false)) << error;
  ASSERT_LT(model.find("000000000002"), model.find("000000000001")) << model;
  const struct {
    const char* what;
    std::string project;
  } cases[] = {{"lanes", lanes}, {"lanes, CR LF", crlf(lanes)}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    check(c.project, 4);
  }
}

TEST(itemlines, marks_stand_on_item_lines_alone_and_the_last_is_taken) {
  // "<ITEMS" is no item line; an item line holding words keeps them; a project line that looks
  // like a mark already keeps it, as the mark taken is the last of its line.
  const std::string text =
      "<ITEMS\n  <ITEM\r\n\t<ITEM x\n<ITEM \x01L99\n<ITEM";
  const std::string marked = mark_item_lines(text);
  EXPECT_EQ(marked,
            "<ITEMS\n  <ITEM \x01L2\r\n\t<ITEM x \x01L3\n<ITEM \x01L99 \x01L4\n<ITEM \x01L5");
  std::string back = "header\n" + marked;
  const ItemLines lines = take_item_marks(back);
  EXPECT_EQ(back, "header\n" + text);
  EXPECT_EQ(lines, (ItemLines{{3, 2}, {4, 3}, {5, 4}, {6, 5}}));
  // A mark without its digits is not taken.
  std::string model = "  <ITEM \x01L\n  <ITEM \x01Lx\n";
  EXPECT_TRUE(take_item_marks(model).empty());
  EXPECT_EQ(model, "  <ITEM \x01L\n  <ITEM \x01Lx\n");
}

}  // namespace
}  // namespace korrin
