// The chain planner's table of taught identity codes: its size, its form and its lookup.
#include "plugins/ptx_mm2plugs_taught.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace korrin {
namespace {

TEST(Mm2plugsTaught, NinetyThreeDistinctCodesEndedByNull) {
  std::set<std::string> seen;
  std::size_t suffixed = 0;
  for (std::size_t i = 0; i < mm2plugs::kTaughtCodeCount; ++i) {
    ASSERT_NE(mm2plugs::taught_codes[i], nullptr) << i;
    const std::string code = mm2plugs::taught_codes[i];
    EXPECT_TRUE(seen.insert(code).second) << code;
    if (code.size() == 10) {
      EXPECT_EQ(code.substr(8), ".S");
      ++suffixed;
    } else {
      EXPECT_EQ(code.size(), 8u) << code;
    }
  }
  EXPECT_EQ(mm2plugs::taught_codes[mm2plugs::kTaughtCodeCount], nullptr);
  EXPECT_EQ(suffixed, 2u);
  EXPECT_EQ(seen.size(), 93u);
}

TEST(Mm2plugsTaught, LookupIsExact) {
  for (const char* code : {"FabFFL2p", "FabFFS2a", "FabFFC2p", "FabFFPSr", "FabFFPGr", "FabFFQ4p", "FabFFC3p",
                           "AAS LLZ4", "ksWVVCMP.S", "AntrSlce", "DigiTrim"}) {
    EXPECT_TRUE(mm2plugs::is_taught_code(code)) << code;
  }
  // Pro-Q 3 is planned by its own rule, not as a taught insert.
  for (const char* code : {"FabFFQ3p", "fabFFL2p", "FabFFL2", "FabFFL2p ", "ksWVVCMP.", ""}) {
    EXPECT_FALSE(mm2plugs::is_taught_code(code)) << code;
  }
}

}  // namespace
}  // namespace korrin
