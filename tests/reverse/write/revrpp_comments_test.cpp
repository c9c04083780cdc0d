// Comments and project notes: comment lines fit for REAPER's notes, the comment item of a track,
// and the project's notes block, by comments mode.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/ptx_revutil_text.h"
#include "write/ptx_revrpp_comments.h"
#include "reverse/write/revrpp_test_support.h"
#include "write/ptx_revrpp_state.h"

namespace korrin::revrpp {
namespace {

using CommentsTest = revtest::WriterTest;

// The vector starts with one entry, so each expectation also checks that comment_lines appends to
// what is there. If it cleared the vector first, the erase would take a real line, and "a\r\nb"
// would give only "b".
std::vector<std::string> lines_of(const std::string& comment) {
  std::vector<std::string> out{"kept"};
  comment_lines(comment, out);
  out.erase(out.begin());
  return out;
}

TEST_F(CommentsTest, CommentLines) {
  using L = std::vector<std::string>;
  EXPECT_EQ(lines_of("a\r\nb"), (L{"a", "b"}));
  // Blank lines between text stay, those at the end are dropped.
  EXPECT_EQ(lines_of("a\n\nb\n\n\n"), (L{"a", "", "b"}));
  // A line holding only ">" would close the block in the project file, so it gets a leading space.
  // ">>" and "> x" cannot be taken for that and stay as they are.
  EXPECT_EQ(lines_of(">\n>>\n> x"), (L{" >", ">>", "> x"}));
  EXPECT_EQ(lines_of(""), L{});
  EXPECT_EQ(lines_of("\n\n"), L{});
  // Nine bytes in, seven out: 0x01 and 0x1f go, while the tab, 0x7f and the two UTF-8 bytes stay.
  EXPECT_EQ(lines_of(std::string("t\tab\x01\x1f\x7f\xc3\xa9", 9)), (L{std::string("t\tab\x7f\xc3\xa9", 7)}));
}

TEST_F(CommentsTest, CommentItemInItemMode) {
  auto& st = writer();
  st.comments_mode = 0;
  st.track_views["Bass"].comment = "tuned low";
  st.envelope_active = 0;
  st.envelope_arm = true;
  std::string out;
  // The last argument, 5, returns in the low digits of the item's GUID, 0x7C000005.
  write_comment_item(out, "Bass", "", 5);
  EXPECT_EQ(out, "    <ITEM\n      POSITION 0\n      SNAPOFFS 0\n      LENGTH 2\n      LOOP 0\n"
                 "      ALLTAKES 0\n      FADEIN 1 0 0 1 0 0 0\n      FADEOUT 1 0 0 1 0 0 0\n"
                 "      MUTE 0 0\n      IGUID " + revutil::guid_text(0x7C000005u) +
                 "\n      NAME \"Pro Tools comment\"\n      <NOTES\n        |tuned low\n"
                 "      >\n    >\n");
  // The envelope state goes back to active and unarmed here, so the next track's envelopes don't
  // inherit it.
  EXPECT_EQ(st.envelope_active, 1);
  EXPECT_FALSE(st.envelope_arm);
  EXPECT_EQ(st.comment_items, 1);
  // A track without a comment, and a comment of no lines (still counted).
  out.clear();
  write_comment_item(out, "Drums", "Drums", 6);
  EXPECT_EQ(out, "");
  // Line breaks alone are not an empty comment: the item is written with an empty NOTES block.
  st.track_views["Pad"].comment = "\n\r\n";
  write_comment_item(out, "x", "Pad", 7);
  EXPECT_NE(out.find("      <NOTES\n      >\n    >\n"), std::string::npos);
  EXPECT_EQ(st.comment_items, 2);
}

TEST_F(CommentsTest, ProjectNotes) {
  auto& st = writer();
  // Vox yields no lines and is left out. Gtr's later lines are indented by four spaces instead of
  // repeating the name, so the lone ">", with its own added space, stands after five.
  st.project_comments = {{"Bass", "tuned low"}, {"Vox", "\n"}, {"Gtr", "DI\nand amp\n>"}};
  std::string out;
  write_project_notes(out);
  EXPECT_EQ(out, "  <NOTES 0 2\n    |Bass: tuned low\n    |Gtr: DI\n    |    and amp\n    |     >\n  >\n");
  st.track_views["Bass"].comment = "tuned low";
  std::string item;
  write_comment_item(item, "Bass", "", 1);  // project mode: no item
  EXPECT_EQ(item, "");
  st.project_comments.clear();
  out.clear();
  write_project_notes(out);
  EXPECT_EQ(out, "");
}

TEST_F(CommentsTest, NoneModeWritesNeitherButResetsTheEnvelopes) {
  auto& st = writer();
  st.comments_mode = 2;
  st.project_comments = {{"Bass", "tuned low"}};
  st.track_views["Bass"].comment = "tuned low";
  st.envelope_active = 0;
  st.envelope_arm = true;
  std::string out;
  write_project_notes(out);
  // The reset must not depend on an item being written.
  write_comment_item(out, "Bass", "", 1);
  EXPECT_EQ(out, "");
  EXPECT_EQ(st.envelope_active, 1);
  EXPECT_FALSE(st.envelope_arm);
  // project_comments is still filled, so the empty result comes from the mode alone.
  st.comments_mode = 0;
  write_project_notes(out);  // item mode: no notes
  EXPECT_EQ(out, "");
}

}  // namespace
}  // namespace korrin::revrpp
