// Test support: a sends plan's texts, for the planner's tests: whether a list holds a text, and
// the plan's error, notes and unwritten notes as one text to show when a check fails.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "routing/ptx_mmsends.h"

namespace korrin::testing {

inline bool has(const std::vector<std::string>& list, const std::string& text) {
  return std::find(list.begin(), list.end(), text) != list.end();
}

inline std::string dump(const SendsPlan& p) {
  std::string s = "error: " + p.error + "\n";
  for (const auto& n : p.notes) s += "N " + n + "\n";
  for (const auto& n : p.unwritten) s += "U " + n + "\n";
  return s;
}

}  // namespace korrin::testing
