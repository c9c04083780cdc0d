// Fuzz target for a plug-in's <PARMENV sections made into automation lanes. The first byte
// chooses: bit 0 a tick-based track, bit 1 a tempo plan of two segments, bits 2 and 3 the code
// text (a maker with a controls group, Pro-Q 3, Xfer, u-he). The rest is the text that follows
// one plug-in inside its FXCHAIN. The envelopes go through bypass_wet_lanes, param_lanes and
// master_bypass_lane: every lane has at most 30,000 points in strictly rising positions with
// values in 0..1, the Master Bypass lane holds only its two values, nothing escapes and the
// project is never changed. Anything else, a crash or a sanitizer report is a finding.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "plugins/ptx_mm2plugs.h"
#include "plugins/ptx_pluglanes.h"
#include "project/ptx_rppflat.h"

namespace {

using namespace korrin;
using korrin::fuzz::check;

void check_lane(const PlugLane& lane, bool bypass) {
  check(lane.points.size() <= 30000);
  check(lane.initial >= 0 && lane.initial <= 1);
  check(lane.in_ticks == lane.time_base_given);
  for (std::size_t k = 0; k < lane.points.size(); ++k) {
    check(lane.points[k].first >= 0);
    if (k > 0) check(lane.points[k].first > lane.points[k - 1].first);
    const double v = lane.points[k].second;
    check(bypass ? (v == kLanePlaying || v == kLaneBypassed) : (v >= 0 && v <= 1));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t flags = data[0];
  const std::string body(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::string text = "<REAPER_PROJECT 0.1\n<TRACK\n<FXCHAIN\n<VST \"VST: Synth (Maker)\" x.dll 0\n>\n" + body +
                           "\n>\n>\n>\n";
  PlugLibrary lib;
  std::string error;
  if (!mmmidi::parse(text, lib.project, error)) return 0;
  const RppFlat before = *lib.project;
  static const char* const kCodes[] = {"ZzTsPlug", "FabFFQ3p", "VstPXfTT", "UHfXabcd"};
  const std::string code = kCodes[(flags >> 2) & 3];
  lib.controls.push_back({"ZzTsPlug", {{4, "cut", "Cutoff"}, {5, "res", "Resonance"}, {6, "res2", "resonance"}}});
  if ((flags & 2) != 0) {
    TempoPlan plan;
    plan.has_segments = true;
    plan.segment_seconds = {0, 2};
    plan.segment_quarters = {0, 4};
    plan.segment_bpm = {120, 7};
    lib.tempo = plan;
  }
  PlannedInsert insert;
  insert.name = "VST: Synth (Maker)";
  for (std::size_t i = 0; i < lib.project->sections.size(); ++i) {
    if (lib.project->sections[i].name != "FXCHAIN" || lib.project->sections[i].children.empty()) continue;
    lib.read_chain(static_cast<std::int64_t>(i));
    const FxEntry& e = lib.fx_entries[lib.project->sections[i].children.front()];
    insert.envelope_sections = e.envelopes;
    insert.envelope_count = static_cast<std::int32_t>(e.envelope_count);
    break;
  }
  const std::size_t sections = insert.envelope_sections.size();
  const bool ticks = (flags & 1) != 0;
  const BypassLane bypass = bypass_wet_lanes(lib, insert, "t", ticks);
  check(insert.envelope_sections.size() <= sections);
  check(insert.envelope_count >= 0);
  if (bypass.present != 0) {
    check(bypass.lane.name == "Master Bypass" && bypass.lane.number == 1);
    check(bypass.lane.initial == kLanePlaying || bypass.lane.initial == kLaneBypassed);
    check_lane(bypass.lane, true);
    check(bypass.curved <= bypass.switches);
  }
  const std::vector<PlugLane> lanes = param_lanes(lib, insert, code, "t", true, "", ticks);
  check(lanes.size() <= insert.envelope_sections.size());
  for (const PlugLane& lane : lanes) check_lane(lane, false);
  PlugDict values;
  if (!lanes.empty()) values.set("__lanes", PlugValue::of_lanes(lanes));
  const PlugDict out = master_bypass_lane(lib, values, bypass, "t", insert, false);
  const PlugValue* held = out.find("__lanes");
  check((held != nullptr ? held->lanes.size() : 0) == lanes.size() + (bypass.present != 0 ? 1 : 0));
  for (const auto& pair : lib.report_pairs) check(pair.second.rfind("plug-in VST: Synth (Maker): ", 0) == 0);
  check(lib.project->sections.size() == before.sections.size());
  for (std::size_t i = 0; i < before.sections.size(); ++i) {
    check(lib.project->sections[i].lines == before.sections[i].lines && lib.project->sections[i].args == before.sections[i].args);
  }
  return 0;
}
