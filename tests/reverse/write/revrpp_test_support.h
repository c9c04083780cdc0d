// Shared by the project writers' tests: a fixture that starts and ends each case with the
// writer state (and the time base and pan settings) at their defaults, and the PT lines of
// written envelope text.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "write/ptx_revrpp_state.h"

namespace korrin::revrpp::revtest {

class WriterTest : public ::testing::Test {
 protected:
  void SetUp() override { reset_writer(); }
  void TearDown() override { reset_writer(); }
};

// One "PT time value shape" line.
struct Pt {
  double time = 0;
  double value = 0;
  int shape = 0;
};

inline std::vector<Pt> pt_lines(const std::string& text) {
  std::vector<Pt> out;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    Pt p;
    if (std::sscanf(line.c_str(), " PT %lf %lf %d", &p.time, &p.value, &p.shape) == 3) {
      out.push_back(p);
    }
  }
  return out;
}

}  // namespace korrin::revrpp::revtest
