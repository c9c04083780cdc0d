// The notes plan: the project's <NOTES lines as track comments and as the comments of
// "Project notes" locations, cut into pieces of at most 999 bytes, and the summary note.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "project/ptx_mmtext.h"
#include "project/ptx_mmtext_rpp2mm.h"
#include "runtime/ptx_compat.h"
#include "tempo/ptx_mmmarkers_notes.h"

namespace korrin {
namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;
using Texts = std::vector<std::string>;

// A project of the tracks (names) whose own <NOTES block holds the lines.
std::string project(const Texts& notes, const Texts& tracks = {}, const std::string& more = "") {
  std::string text = "<REAPER_PROJECT 0.1 \"7.0\" 1700000000\n  SAMPLERATE 48000 0 0\n";
  text += "  <NOTES 0 2\n";
  for (const std::string& line : notes) text += "    |" + line + "\n";
  text += "  >\n" + more;
  for (const std::string& name : tracks) text += "  <TRACK\n    NAME \"" + name + "\"\n  >\n";
  return text + ">\n";
}

NotesPlan plan_of(const std::string& rpp) {
  std::vector<std::string> lines;
  split_lines(rpp, lines);
  NotesPlan plan;
  mmmarkers::plan_notes_of_lines(lines, plan);
  return plan;
}

std::vector<std::size_t> sizes(const NotesPlan& plan) {
  std::vector<std::size_t> out;
  for (const auto& location : plan.locations) out.push_back(location.second.size());
  return out;
}

Texts names(const NotesPlan& plan) {
  Texts out;
  for (const auto& location : plan.locations) out.push_back(location.first);
  return out;
}

TEST(mmmarkers_notes, three_short_lines_are_one_location_through_the_model) {
  const std::string rpp = project({"Session at Studio B", "  take 3 is the keeper", "mix: v2"});
  std::string model, error;
  ASSERT_TRUE(rpp2mm(rpp, model, error, false)) << error;
  NotesPlan plan;
  ASSERT_TRUE(mmmarkers::plan_notes(model, plan, error)) << error;
  const std::string text = "Session at Studio B\n  take 3 is the keeper\nmix: v2";
  EXPECT_EQ(plan.text, text);
  EXPECT_EQ(plan.locations, (Pairs{{"Project notes", text}}));
  EXPECT_TRUE(plan.track_comments.empty());
  EXPECT_EQ(plan.summary,
            "project: its notes (3 line(s), 50 byte(s)) are written as the comment of the memory "
            "location 'Project notes', which has no time (Pro Tools' Window > Memory Locations)");

  NotesPlan bad;
  EXPECT_FALSE(mmmarkers::plan_notes("not a model", bad, error));
  EXPECT_FALSE(error.empty());
}

TEST(mmmarkers_notes, nothing_to_write) {
  for (const std::string& rpp :
       {std::string("<REAPER_PROJECT 0.1 \"7.0\" 1\n  SAMPLERATE 48000 0 0\n>\n"),
        project({"", "   ", "\t"}), project({}),
        // Only Unicode white space (an ideographic space, a no-break space).
        project({"\xe3\x80\x80\xc2\xa0"}),
        // Notes lines of a block nested in a track, and "|" lines outside a <NOTES block.
        std::string("<REAPER_PROJECT 0.1 \"7.0\" 1\n  <TRACK\n    NAME a\n    <NOTES\n"
                    "      |deep\n    >\n  >\n  <OTHER\n    |not notes\n  >\n>\n")}) {
    const NotesPlan plan = plan_of(rpp);
    EXPECT_TRUE(plan.locations.empty()) << rpp;
    EXPECT_TRUE(plan.summary.empty()) << rpp;
    EXPECT_TRUE(plan.track_comments.empty()) << rpp;
  }
}

TEST(mmmarkers_notes, empty_lines_around_the_notes_are_dropped) {
  const NotesPlan plan = plan_of(project({"", "", "one", "", "two", "", ""}));
  EXPECT_EQ(plan.text, "one\n\ntwo");
  EXPECT_EQ(plan.locations, (Pairs{{"Project notes", "one\n\ntwo"}}));
  EXPECT_NE(plan.summary.find("(3 line(s), 8 byte(s))"), std::string::npos) << plan.summary;
}

TEST(mmmarkers_notes, long_notes_take_several_locations_cut_at_line_feeds) {
  // 25 lines of 99 bytes and their line feeds: 2500 bytes.
  Texts lines;
  for (int i = 0; i < 25; ++i) lines.push_back(std::string(99, static_cast<char>('a' + i)));
  const NotesPlan plan = plan_of(project(lines));
  EXPECT_EQ(plan.text.size(), 2499u);
  EXPECT_EQ(names(plan),
            (Texts{"Project notes 1 of 3", "Project notes 2 of 3", "Project notes 3 of 3"}));
  // Ten lines and nine line feeds fit 999 bytes; no line is split.
  EXPECT_EQ(sizes(plan), (std::vector<std::size_t>{999, 999, 499}));
  std::string joined;
  for (const auto& location : plan.locations)
    joined += (joined.empty() ? "" : "\n") + location.second;
  EXPECT_EQ(joined, plan.text);
  EXPECT_EQ(plan.summary,
            "project: its notes (25 line(s), 2499 byte(s)) are written as the comments of 3 memory "
            "locations, 'Project notes 1 of 3' to '3 of 3', which have no time: a Pro Tools "
            "comment holds at most 999 characters (Pro Tools' Window > Memory Locations)");
}

TEST(mmmarkers_notes, a_line_longer_than_a_comment_is_cut) {
  EXPECT_EQ(sizes(plan_of(project({std::string(2500, 'x')}))),
            (std::vector<std::size_t>{999, 999, 502}));
  // A line before a long one closes its own comment; the long line's rest joins the next.
  EXPECT_EQ(sizes(plan_of(project({"short", std::string(1000, 'y'), "z"}))),
            (std::vector<std::size_t>{5, 999, 3}));
  // Exactly 999 bytes stay one piece; 1000 are cut.
  EXPECT_EQ(sizes(plan_of(project({std::string(999, 'x')}))), (std::vector<std::size_t>{999}));
  EXPECT_EQ(sizes(plan_of(project({std::string(1000, 'x')}))),
            (std::vector<std::size_t>{999, 1}));
}

TEST(mmmarkers_notes, a_character_never_straddles_two_comments) {
  // 300 four-byte characters: 1200 bytes, cut after 249 of them (996 bytes).
  std::string line;
  for (int i = 0; i < 300; ++i) line += "\xf0\x9f\x8e\xb8";
  const std::vector<std::string> comments = cut_notes_comments(line);
  ASSERT_EQ(comments.size(), 2u);
  EXPECT_EQ(comments[0].size(), 996u);
  EXPECT_EQ(comments[0] + comments[1], line);
  // Two-byte characters after one ASCII byte: 999 bytes hold the byte and 499 characters.
  const std::vector<std::string> two = cut_notes_comments("a" + [] {
    std::string s;
    for (int i = 0; i < 600; ++i) s += "\xc3\xa9";
    return s;
  }());
  ASSERT_EQ(two.size(), 2u);
  EXPECT_EQ(two[0].size(), 999u);
  EXPECT_EQ(two[1].size(), 202u);
}

TEST(mmmarkers_notes, ill_formed_bytes_are_kept_in_the_text_and_replaced_in_the_comments) {
  const NotesPlan plan = plan_of(project({"bad \xff byte"}));
  EXPECT_EQ(plan.text, "bad \xff byte");
  EXPECT_EQ(plan.locations, (Pairs{{"Project notes", "bad \xef\xbf\xbd byte"}}));
  // A comment of white space among others is dropped.
  EXPECT_EQ(cut_notes_comments(std::string(999, 'a') + "\n \xe3\x80\x80\n" + std::string(999, 'b')),
            (Texts{std::string(999, 'a'), std::string(999, 'b')}));
}

TEST(mmmarkers_notes, lines_naming_a_track_are_its_comment) {
  const NotesPlan plan = plan_of(project({"Bass Gtr: tuned low", "    capo 2", "    and new strings",
                                          "general note", "    indented plain line",
                                          "Bass: the DI only", "Bass Gtr: again", "Keys:no blank",
                                          "Drums: ", "Bass: twice"},
                                         {"Bass", "Bass Gtr", "Keys", "Drums"}));
  EXPECT_EQ(plan.track_comments, (Pairs{{"Bass Gtr", "tuned low\ncapo 2\nand new strings"},
                                        {"Bass", "the DI only"},
                                        {"Drums", ""}}));
  EXPECT_EQ(plan.text,
            "general note\n    indented plain line\nBass Gtr: again\nKeys:no blank\nBass: twice");
  ASSERT_EQ(plan.locations.size(), 1u);
  EXPECT_EQ(plan.locations[0].second, plan.text);

  // A second line naming a commented track is a plain line and ends that track's run.
  const NotesPlan after = plan_of(project({"Bass: one", "Bass: two", "    more"}, {"Bass"}));
  EXPECT_EQ(after.track_comments, (Pairs{{"Bass", "one"}}));
  EXPECT_EQ(after.text, "Bass: two\n    more");

  // Notes of track lines only: no location and no summary.
  const NotesPlan only = plan_of(project({"Bass: tuned low", "    really"}, {"Bass"}));
  EXPECT_EQ(only.track_comments, (Pairs{{"Bass", "tuned low\nreally"}}));
  EXPECT_TRUE(only.locations.empty());
  EXPECT_TRUE(only.summary.empty());
}

}  // namespace
}  // namespace korrin
