/*
 * Builds the generator's output afresh and compares it exactly with the source file in the tree,
 * so that neither can change without the other.
 */
#include <gtest/gtest.h>

#include "fadecurves_gen.h"
#include "ptx_fadecurves.h"
#include "support/support.h"

namespace korrin {
namespace {

TEST(fadecurves, the_checked_in_table_is_what_the_generator_makes) {
  const std::string stored =
      testing::read_file(std::string(KORRIN_SOURCE_DIR) + "/src/ptx_fadecurves_data.cpp");
  EXPECT_TRUE(fadecurves_gen::generate() == stored)
      << "src/ptx_fadecurves_data.cpp differs from what tools/gen_fadecurves makes; regenerate it";
}

}  // namespace
}  // namespace korrin
