// The static mutes of the project's tracks: the first MUTESOLO line of a track counts, a track
// without one is not muted, and a value that is not a number fails the read. The strip
// settings: solo, solo safe, hidden, height and colour per track, their notes, the tracks not
// written, further tracks and comments.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "mix/ptx_mmmix.h"
#include "support/project_models.h"

namespace korrin {
namespace {

std::string model_of(const std::string& tracks) { return testing::model_of_tracks(tracks); }
std::string track(const std::string& name, const std::string& lines) {
  return testing::track_text(name, lines);
}

TEST(mmmix, track_mutes) {
  const std::string model =
      model_of(track("a", "    MUTESOLO 1 0 0\n    MUTESOLO 0 0 0\n") + track("b", "") +
               track("c", "    MUTESOLO 0 0 0\n") + track("d", "    MUTESOLO 2.5 0 0\n") +
               track("e", "    MUTESOLO\n    MUTESOLO 1\n") + track("f", "    MUTESOLO 0.5\n") +
               track("g", "    MUTESOLO -1\n"));
  std::vector<mmmix::TrackMute> mutes;
  std::string error;
  ASSERT_TRUE(mmmix::track_mutes_cached(model, mutes, error)) << error;
  std::vector<std::string> got;
  for (const mmmix::TrackMute& m : mutes) got.push_back(m.name + (m.muted ? " muted" : ""));
  EXPECT_EQ(got, (std::vector<std::string>{"a muted", "b", "c", "d muted", "e", "f", "g muted"}));
  // The cache answers the same text with the same result.
  mutes.clear();
  ASSERT_TRUE(mmmix::track_mutes_cached(model, mutes, error));
  EXPECT_EQ(mutes.size(), 7u);

  // A mute that is not a number costs that mute alone: the track counts as not muted, named.
  ASSERT_TRUE(mmmix::track_mutes(model_of(track("a", "    MUTESOLO 1 0 0\n") +
                                          track("x y", "    MUTESOLO on 0 0\n") +
                                          track("b", "    MUTESOLO 1 0 0\n")),
                                 mutes, error));
  ASSERT_EQ(mutes.size(), 3u);
  EXPECT_TRUE(mutes[0].muted);
  EXPECT_FALSE(mutes[1].muted);
  EXPECT_EQ(mutes[1].unread, "MUTESOLO is not a number: 'on'");
  EXPECT_TRUE(mutes[2].muted);
  EXPECT_TRUE(mutes[0].unread.empty() && mutes[2].unread.empty());
}

// The arguments, notes and not-written entries of the plan of the tracks (all written but
// those named "gone"), joined by " | ".
std::string strips_of(const std::string& tracks,
                      const std::vector<std::pair<std::string, std::string>>& comments = {},
                      const std::map<std::string, std::vector<std::string>>& further = {}) {
  mmmix::StripPlan plan;
  std::string error;
  if (!mmmix::track_strips(model_of(tracks), {"X", "Pad", "Y"}, comments, plan, error, further))
    return "error: " + error;
  std::string out;
  for (const std::string& a : plan.arguments) out += (out.empty() ? "" : " | ") + a;
  for (const std::string& n : plan.notes) out += " | note: " + n;
  for (const std::string& n : plan.not_written) out += " | not written: " + n;
  for (const std::string& n : plan.unread) out += " | not read: " + n;
  std::size_t expected = plan.arguments.size() - comments.size();
  for (const auto& c : comments)
    if (c.first == "gone") expected += 1;
  if (plan.settings.size() != expected) out += " | settings and arguments differ";
  return out;
}

TEST(mmmix, track_strips) {
  struct Case {
    const char* lines;
    std::string plan;
  };
  const std::string pad = "track 1 'X'";
  const Case cases[] = {
      {"    MUTESOLO 0 2 0\n", "X=solo:on"},
      {"    MUTESOLO 0 1 0\n",
       "X=solo:on | note: " + pad +
           ": REAPER solo mode 1 (not solo in place): written as Pro Tools' one solo"},
      {"    MUTESOLO 0 0 1\n", "X=safe:on"},
      {"", ""},
      {"    SHOWINMIX 0 0.6667 0 0 0.5 -1 -1 -1\n", "X=hidden:on"},
      {"    SHOWINMIX 1 0.6667 0 0 0.5 -1 -1 -1\n",
       " | note: " + pad +
           ": hidden in the track panel only (a Pro Tools track is hidden in both windows or "
           "shown in both: written shown)"},
      {"    SHOWINMIX 0 0.6667 1\n", ""},
      {"    TRACKHEIGHT 60 0\n",
       "X=height:small | note: " + pad +
           ": track height 60 pixels: Pro Tools has 16, 23, 43, 97, 192 and 300; written as the "
           "nearest, 43 (Small)"},
      {"    TRACKHEIGHT 70 0\n",
       "X=height:small | note: " + pad +
           ": track height 70 pixels: Pro Tools has 16, 23, 43, 97, 192 and 300; written as the "
           "nearest, 43 (Small)"},
      {"    TRACKHEIGHT 100 0\n",
       " | note: " + pad +
           ": track height 100 pixels: Pro Tools has 16, 23, 43, 97, 192 and 300; written as the "
           "nearest, 97 (Medium)"},
      {"    TRACKHEIGHT 0 0\n", ""},
      {"    TRACKHEIGHT -5 0\n", ""},
      {"    PEAKCOL 255\n", ""},
      {"    PEAKCOL 25198720\n",  // 0x1808080
       " | note: " + pad +
           ": its color #808080 is a gray, which Pro Tools' palette lacks: the track is left "
           "uncolored, which Pro Tools draws gray"},
      {"    PEAKCOL 17637053\n", "X=color:9"},  // 0x10d1ebd, swatch 9 itself
      {"    MUTESOLO 0 2 1\n    SHOWINMIX 0 0 0 0\n    TRACKHEIGHT 192 0\n    PEAKCOL 17637053\n",
       "X=solo:on,safe:on,hidden:on,height:large,color:9"},
      // A value that is no number costs its setting alone; the track's others are written.
      {"    MUTESOLO 0 x 1\n", "X=safe:on | not read: " + pad + ": solo is not a number: 'x'"},
      {"    MUTESOLO 0 2 x\n", "X=solo:on | not read: " + pad + ": solo defeat is not a number: 'x'"},
      {"    SHOWINMIX x 0 0 0\n    MUTESOLO 0 2 0\n",
       "X=solo:on | not read: " + pad + ": SHOWINMIX is not a number: 'x'"},
      {"    SHOWINMIX 0 0 0 nan\n", " | not read: " + pad + ": SHOWINMIX is not a number: 'nan'"},
      {"    TRACKHEIGHT x\n    PEAKCOL 17637053\n",
       "X=color:9 | not read: " + pad + ": TRACKHEIGHT is not a number: 'x'"},
      {"    PEAKCOL x\n    TRACKHEIGHT 192 0\n",
       "X=height:large | not read: " + pad + ": PEAKCOL is not a number: 'x'"},
      // A value past 64 bits is held there: the height is the largest.
      {"    TRACKHEIGHT 1e308\n", "X=height:jumbo | note: " + pad +
                                      ": track height 9200000000000000000 pixels: Pro Tools has "
                                      "16, 23, 43, 97, 192 and 300; written as the nearest, 300 "
                                      "(Jumbo)"},
  };
  for (const Case& c : cases) EXPECT_EQ(strips_of(track("X", c.lines)), c.plan) << c.lines;

  // The third track, red: the nearest swatch by eye, with its note; a track not written keeps
  // its settings in an entry.
  EXPECT_EQ(strips_of(track("A", "") + track("gone", "    MUTESOLO 0 2 0\n") +
                      track("Pad", "    PEAKCOL 16777471\n")),
            "Pad=color:9 | note: track 3 'Pad': track color #ff0000: not one of Pro Tools' 69 "
            "track colors, written as the nearest by eye, number 9 (#bd1e0d, CIEDE2000 8.0) | not "
            "written: track 2 'gone': its solo");
  // Every setting a track not written would get, named in words.
  EXPECT_EQ(strips_of(track("gone", "    MUTESOLO 0 2 1\n    SHOWINMIX 0 0 0 0\n"
                                    "    TRACKHEIGHT 192 0\n    PEAKCOL 17637053\n")),
            " | not written: track 1 'gone': its solo, solo safe, hidden state, height (large) "
            "and color (swatch 9)");

  // Further tracks take copies; comments come after every other setting.
  EXPECT_EQ(strips_of(track("X", "    MUTESOLO 0 2 0\n") + track("gone", "") + track("Y", ""),
                      {{"X", "check the kick"}, {"gone", "lost"}}, {{"X", {"X.2"}}}),
            "X=solo:on | X.2=solo:on | --comment | X=check the kick | not written: track 2 "
            "'gone': its comment");

  // A named track colour scheme plans no colour.
  setenv("FALTRIX_TRACKCOLORS", "track-type", 1);
  EXPECT_EQ(strips_of(track("X", "    PEAKCOL 17637053\n")), "");
  unsetenv("FALTRIX_TRACKCOLORS");
}

}  // namespace
}  // namespace korrin
