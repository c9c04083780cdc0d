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
#include "project/ptx_rppflat.h"

namespace korrin::testing {

inline ChainTarget chain_target(const std::string& name, std::int32_t channels, std::int32_t kind = 0,
                                bool is_instrument = false) {
  return ChainTarget{name, channels, kind, is_instrument};
}

// Gives the insert the envelope sections of the text (<PARMENV sections) as the library reads
// them after a plug-in in a chain: the library's project becomes that chain's. False with the
// parser's error when the text does not read.
inline bool give_envelopes(PlugLibrary& lib, PlannedInsert& insert, const std::string& envelopes,
                           std::string& error) {
  const std::string text = "<REAPER_PROJECT 0.1\n  <TRACK\n    <FXCHAIN\n      <VST \"" + insert.name +
                           "\" x.dll 0\n      >\n" + envelopes + "    >\n  >\n>\n";
  if (!mmmidi::parse(text, lib.project, error)) return false;
  for (std::size_t i = 0; i < lib.project->sections.size(); ++i) {
    if (lib.project->sections[i].name != "FXCHAIN") continue;
    lib.read_chain(static_cast<std::int64_t>(i));
    const FxEntry& e = lib.fx_entries[lib.project->sections[i].children.front()];
    insert.envelope_sections = e.envelopes;
    insert.envelope_count = static_cast<std::int32_t>(e.envelope_count);
  }
  return true;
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
