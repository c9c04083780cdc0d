// The widen probe: whether the pass needs it, and the plug-ins element run in probe mode on
// copies of the pass's data.
#include "plugins/ptx_mm2plugs_probe.h"

#include <cmath>
#include <set>

#include "automation/ptx_autoplan.h"
#include "mix/ptx_mmfader.h"
#include "plugins/ptx_mm2plugs_element.h"
#include "routing/ptx_mm2sends.h"
#include "runtime/ptx_sysutil.h"

namespace korrin::mm2plugs {

namespace {

constexpr const char* kAuxStep = "mmaux.py";

// Whether something the elements before the plug-ins element plan depends on widening: a
// volume level left to late Trims, a send the sends plan builds, or a panned track with
// plug-ins. The sends plan is kept for the copies' steps when it can be written.
bool probe_needed(const std::string& model, const Bytes& session,
                  const mm2ptx::ClipResult& result, SendsPlan& plan, bool& sends_usable) {
  bool needed = false;
  AutoPlan autos;
  std::string dropped;
  if (mm2auto::auto_plan(model, session, result, autos, dropped, false))
    for (const auto& [name, lanes] : autos.lanes)
      if (lanes.trim_tenths > 0) needed = true;

  dropped.clear();
  sends_usable = mm2sends::plan_at(model, result, session, plan, dropped) && plan.error.empty();
  if (!sends_usable) return needed;
  for (const AuxEntry& aux : plan.aux_tracks)
    for (const SendEntry& send : aux.sends)
      if (send.dropped_unless_built || send.taken_by_build) needed = true;
  if (needed) return true;

  mmfader::FaderFacts faders;
  dropped.clear();
  if (!mmfader::read_tracks_cached(model, faders, dropped)) return false;
  std::set<std::string> with_plugins;
  for (const TrackRouteFact& fact : plan.facts)
    if (fact.plugin_count != 0) with_plugins.insert(fact.name);
  for (const mmfader::TrackFader& row : faders.tracks)
    if (with_plugins.count(row.name) != 0 && std::fabs(row.pan) > 1e-9) return true;
  return false;
}

}  // namespace

void fill_probe_tables(const std::vector<ChainResult>& results, ProbeTables& tables) {
  for (const ChainResult& r : results) {
    if (!r.widened) continue;
    tables.widened[r.written_name] = r.probe_value;
    if (!r.needs_build) continue;
    mm2ptx::WidenedBuild build;
    build.track_name = r.written_name;
    build.first_text = r.label;
    build.second_text = r.probe_text;
    build.values[0] = r.number;
    build.values[1] = r.probe_numbers[0];
    build.values[2] = r.probe_numbers[1];
    tables.builds[r.number] = std::move(build);
  }
}

bool widen_probe(const std::string& model, const Bytes& session,
                 const std::vector<std::string>& notes, mm2ptx::ClipResult& result,
                 const mm2ptx::ClipOpts& opts) {
  sysutil::TimedStage stage("mm2plugs:widen_probe");
  result.widened.clear();
  result.widened_builds.clear();
  result.widen_probe_ran = false;

  SendsPlan plan;
  bool sends_usable = false;
  if (!probe_needed(model, session, result, plan, sends_usable)) return true;

  // The copies: the element sees every planned aux track as made, as the sends element will
  // record them, and whatever it writes or notes is dropped with the copies.
  Bytes session_copy = session;
  std::string error_copy;
  std::vector<std::string> notes_copy = notes;
  mm2ptx::ClipResult result_copy = result;
  if (sends_usable)
    for (const AuxEntry& aux : plan.aux_tracks)
      result_copy.steps.push_back({kAuxStep, {"aux", aux.name}});

  ProbeTables tables;
  write_plugins(model, session_copy, notes_copy, error_copy, result_copy, opts, &tables);
  result.widened = std::move(tables.widened);
  result.widened_builds = std::move(tables.builds);
  result.widen_probe_ran = true;
  return true;
}

}  // namespace korrin::mm2plugs
