// Test support (header only): the working state of one call of the track chain writer over
// given targets, for tests that drive its insert writers one insert at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "plugins/ptx_mm2plugs.h"
#include "plugins/ptx_mm2plugs_write.h"

namespace korrin::testing {

inline ChainTarget chain_target(const std::string& name, std::int32_t channels, std::int32_t kind = 0,
                                bool is_instrument = false) {
  return ChainTarget{name, channels, kind, is_instrument};
}

// A library, a plan and a result labelled `label` over these targets, with `held` requests
// already asked and the targets' facts taken.
struct ChainCall {
  PlugLibrary lib;
  ChainPlan plan;
  ChainResult result;
  mm2plugs::ChainWork work{lib, plan, result};

  ChainCall(const std::string& label, std::vector<ChainTarget> targets, std::size_t held = 0) {
    plan.label = label;
    result.label = label;
    result.targets = std::move(targets);
    result.requests.resize(held);
    mm2plugs::take_target_facts(work);
  }
  ChainCall(const ChainCall&) = delete;
  ChainCall& operator=(const ChainCall&) = delete;

  // Writes the insert (a copy of it) as the chain writer does once it is the insert in hand.
  void write(PlannedInsert insert, const BypassLane& bypass = BypassLane{}) {
    mm2plugs::InsertWork item{insert, result.requests.size(), false, bypass};
    mm2plugs::write_insert(work, item);
  }
};

}  // namespace korrin::testing
