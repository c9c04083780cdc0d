// Colour-scheme names and the Color Coding codes of the track and clip menus.
#include "record/ptx_colorscheme.h"

#include <gtest/gtest.h>

namespace korrin {
namespace {

// The flag picks the menu: false for tracks, true for clips. Both number from one list, where 0 to
// 3 are shared, 4 is for tracks and 5 to 7 are for clips.
TEST(colorscheme, codes_of_both_menus) {
  struct Case {
    const char* name;
    int tracks;
    int clips;
  };
  // -1 means no scheme is asked for; -2 means the name is unknown or belongs to the other menu.
  // Names match exactly, so a capital or a trailing space gives -2.
  const Case cases[] = {
      {"", -1, -1},           {"reaper", -1, -1},          {"none", 0, 0},
      {"midi-channels", 1, 1}, {"midi-devices", 2, 2},     {"groups", 3, 3},
      {"track-type", 4, -2},  {"track-color", -2, 5},      {"marker-locations", -2, 6},
      {"clip-list", -2, 7},   {"Groups", -2, -2},          {"groups ", -2, -2},
      {"REAPER", -2, -2},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(color_scheme_code(c.name, false), c.tracks) << c.name;
    EXPECT_EQ(color_scheme_code(c.name, true), c.clips) << c.name;
  }
}

TEST(colorscheme, titles_by_code) {
  EXPECT_EQ(color_scheme_title(0), "None");
  EXPECT_EQ(color_scheme_title(1), "Tracks and MIDI Channels");
  EXPECT_EQ(color_scheme_title(5), "Track Color");
  EXPECT_EQ(color_scheme_title(7), "Clip List Color");
  // 8 is one past the last code.
  EXPECT_EQ(color_scheme_title(8), "");
  EXPECT_EQ(color_scheme_title(-1), "");
}

}  // namespace
}  // namespace korrin
