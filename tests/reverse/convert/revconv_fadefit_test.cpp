// The stored fade fit table is what its generator makes, with the measured rows kept, and the
// generator's README names every measured row whose generated row differs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gen_fade_fit/fade_fit_gen.h"
#include "support/support.h"

namespace korrin {
namespace {

std::string source_file(const std::string& relative) {
  return testing::read_file(std::string(KORRIN_SOURCE_DIR) + "/" + relative);
}

TEST(RevFadeFit, TheStoredTableIsTheGeneratorsOutput) {
  EXPECT_EQ(source_file("reverse/convert/ptx_revconv_fadefit_data.cpp"), fade_fit_gen::generate());
  const std::vector<revutil::FadeFitRow>& rows = revutil::fade_fit_table();
  ASSERT_EQ(rows.size(), 592u);
  for (size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i].threshold, revutil::fade_fit_thresholds()[i % 37]);
    EXPECT_GE(rows[i].shape, 0);
    EXPECT_LE(rows[i].shape, 7);
    EXPECT_GE(rows[i].curve, -1);
    EXPECT_LE(rows[i].curve, 1);
    EXPECT_GE(rows[i].deviation, 0);
  }
}

TEST(RevFadeFit, TheReadmeNamesTheMeasuredRowsThatDiffer) {
  const std::string readme = source_file("tools/gen_fade_fit/README.md");
  const std::vector<std::string> differ = fade_fit_gen::differences();
  EXPECT_FALSE(differ.empty());
  for (const std::string& line : differ) EXPECT_NE(readme.find(line + "\n"), std::string::npos) << line;
}

}  // namespace
}  // namespace korrin
