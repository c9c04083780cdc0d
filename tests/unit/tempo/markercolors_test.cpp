// Pro Tools' marker colours: the values and runs a marker carries, read as colours.
#include <gtest/gtest.h>

#include "runtime/ptx_compat.h"
#include "tempo/ptx_markercolors.h"

namespace korrin {
namespace {

TEST(MarkerColors, ValuesRunsAndColours) {
  EXPECT_EQ(marker_color_rgb(3), (ptcolors::Rgb{255, 124, 214}));
  EXPECT_EQ(marker_color_rgb(14), (ptcolors::Rgb{255, 255, 255}));
  EXPECT_EQ(marker_color_rgb(16), (ptcolors::Rgb{0, 0, 0}));
  EXPECT_EQ(marker_colors()[14].value, 11);
  EXPECT_EQ(compat::hex(marker_colors()[14].run), "01ffffffffffff");
  // The thirteen colours before the three grays each have their own value.
  for (std::size_t i = 1; i <= 13; ++i)
    for (std::size_t j = i + 1; j <= 13; ++j)
      EXPECT_NE(marker_colors()[i].value, marker_colors()[j].value);
}

}  // namespace
}  // namespace korrin
