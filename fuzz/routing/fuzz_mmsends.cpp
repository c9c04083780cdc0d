// Fuzz target of the sends planner: the project scan over the input's lines, and the planner
// over the input as a model text (a REAPER text is first turned into one), with no written
// track and with every scanned track written, at a rate and at none. Besides crashes and hangs
// it checks the plan's promises: a plan without an error puts at most 64 aux tracks on buses,
// each on one of the 64 bus names, at most ten sends from one source, each level and pan in
// its range, and adds only bus names past the empty session's thirteen.
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "project/ptx_mmtext.h"
#include "project/ptx_mmtext_rpp2mm.h"
#include "routing/ptx_mmsends.h"

using namespace korrin;

namespace {

using korrin::fuzz::check;

void check_plan(const SendsPlan& p) {
  if (!p.error.empty()) return;
  const std::vector<std::string>& buses = mmsends::bus_names();
  const std::set<std::string> names(buses.begin(), buses.end());
  std::size_t on_buses = 0;
  std::map<std::string, int> per_source;
  for (const AuxEntry& a : p.aux_tracks) {
    if (!a.from_plugin_outputs) {
      ++on_buses;
      check(names.count(a.input_bus) == 1);
    }
    check(a.fader >= -1440 && a.fader <= 120);
    check(!a.sends.empty());
    for (const SendEntry& s : a.sends) {
      check(++per_source[s.source_name] <= 10);
      check(s.level >= -1440 && s.level <= 120);
      check(s.pan >= -100 && s.pan <= 100);
    }
  }
  check(on_buses <= 64);
  check(p.buses_to_add.size() <= 51);
  for (const std::string& b : p.buses_to_add) check(names.count(b) == 1 && b != buses[0]);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> lines;
  split_lines(text, lines);
  std::vector<TrackScan> rows;
  std::string error;
  mmsends::scan_tracks(lines, rows);

  std::string model(text);
  if (text.substr(0, 15) == "<REAPER_PROJECT") {
    model.clear();
    if (!rpp2mm(text, model, error, false)) return 0;
  }
  TrackWidths all;
  for (const TrackScan& row : rows) all[row.name] = row.number % 2 == 0 ? 2 : 1;
  const TrackWidths none;
  for (const double rate : {48000.0, 0.0}) {
    for (const TrackWidths* widths : std::vector<const TrackWidths*>{&all, &none}) {
      SendsPlan plan;
      if (mmsends::plan_once(model, *widths, {{2, "Inst"}}, plan, error, rate)) check_plan(plan);
    }
  }
  return 0;
}
