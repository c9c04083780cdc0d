// Fuzz target for ReaEQ's saved data as REAPER decodes it from a project: the input is the
// plug-in's own data, put behind REAPER's header in the base64 lines of a <VST section of a
// one-track chain, and planned as an EQ3 insert. A refusal marks the insert not written with its
// reason and nothing else (the BYPASS line's flag word aside); a plan holds at most ten dictionaries beyond one per band, and one
// band fit per band. Any exception, a crash or a sanitizer report is a finding.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "plugins/ptx_mm2plugs.h"
#include "plugins/ptx_stockplug_eq.h"
#include "support/reaeq_state.h"

namespace {

using namespace korrin;
using korrin::fuzz::check;

RppFlat project_of(const std::string& data) {
  RppFlat flat;
  flat.root = 0;
  flat.sections.resize(3);
  flat.sections[0].name = "REAPER_PROJECT";
  flat.sections[0].children = {1};
  flat.sections[0].order = {{'K', 1}};
  RppSection& chain = flat.sections[1];
  chain.name = "FXCHAIN";
  chain.lines = {{"BYPASS", "1", "0", "0"}};
  chain.children = {2};
  chain.order = {{'L', 0}, {'K', 2}};
  flat.sections[2] = testing::reaeq_section(data);
  return flat;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  PlugLibrary lib;
  lib.project = std::make_shared<const RppFlat>(project_of(bytes));
  lib.rate = 48000;
  lib.read_chain(1);
  const PlannedInsert insert = testing::with_both_plans(stockplug::eq3_insert(lib, 2, "VST: ReaEQ (Cockos)"));
  check(insert.name == "VST: ReaEQ (Cockos)" && insert.kind.empty());
  const std::size_t bands = size >= 40 ? (size - 36) / 33 : 0;
  if (insert.refused) {
    check(insert.refusal.rfind("its ", 0) == 0);
    check(insert.value_lists.empty() && insert.notes.empty() && insert.control_values.empty() && !insert.eq3);
  } else {
    check(insert.flag_words.count("bypass") == 1);
    check(insert.value_lists.size() <= bands + 10);
    check(insert.control_values.size() <= bands);
    check(!insert.eq3 || insert.eq3_values.size() == 1);
  }
  return 0;
}
