#include "support/cli_run.h"

#include <gtest/gtest.h>

namespace korrin::testing {

Outcome run_program_main(std::vector<std::string> args, const Conversion& conversion) {
  args.insert(args.begin(), "faltrix");
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  Outcome o;
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  o.code = program_main(static_cast<int>(args.size()), argv.data(), conversion);
  o.err = ::testing::internal::GetCapturedStderr();
  o.out = ::testing::internal::GetCapturedStdout();
  return o;
}

}  // namespace korrin::testing
