// The project of a mono "Gtr" and a stereo "Keys" made at test time, converted.
#include "support/made_project.h"

#include <gtest/gtest.h>

#include "support/cli_run.h"
#include "support/project_gen.h"
#include "support/support.h"

namespace korrin::testing {

namespace fs = std::filesystem;

Bytes converted_gtr_keys(const fs::path& dir, const fs::path& folder) {
  const fs::path project = make_project(describe("track Gtr mono\n"
                                                 "item 0 0.2\n"
                                                 "track Keys stereo\n"
                                                 "item 0 0.2\n"),
                                        dir, "made.rpp");
  const ConvertedRun run = convert_kept(project, folder);
  EXPECT_EQ(run.outcome.code, 0) << run.outcome.out << run.outcome.err;
  return run.session;
}

}  // namespace korrin::testing
