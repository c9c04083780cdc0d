// Fuzz target of the group facts, the group planner and the automation plan: the whole input
// as a model text. Besides crashes and hangs it checks what every plan must hold: at most 104
// groups, each of at least one session track, every VCA master among the made tracks and
// assigned to a written group, and nothing planned beside an error.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "record/ptx_runrecord.h"
#include "automation/ptx_autoplan.h"
#include "mix/ptx_groupfacts.h"
#include "mix/ptx_groupplan.h"

using namespace korrin;

namespace {
void require(bool condition) {
  if (!condition) std::abort();
}

void check(const mmgroups::GroupFacts& facts) {
  mmgroups::MadeTracks made;
  for (std::size_t i = 0; i < facts.tracks.size(); ++i) made[i + 1] = {facts.tracks[i].name};
  mmgroups::GroupPlan plan;
  mmgroups::plan_groups(facts, made, plan);
  if (!plan.error.empty()) {
    require(plan.groups.empty() && plan.vca_masters.empty() && plan.autofolds.empty());
    return;
  }
  require(plan.groups.size() <= mmgroups::kMostGroups);
  for (const mmgroups::PlannedGroup& group : plan.groups)
    require(!group.members.empty() && !group.tracks.empty());
  for (const mmgroups::VcaMasterPlan& master : plan.vca_masters) {
    const auto entry = made.find(master.track);
    require(entry != made.end() && entry->second.size() == 2 && entry->second[1] == master.name);
    bool assigned = false;
    for (const mmgroups::PlannedGroup& group : plan.groups)
      assigned = assigned || group.vca_master == master.name;
    require(assigned);
  }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  mmgroups::GroupFacts facts;
  std::string error;
  if (!mmgroups::track_group_facts(text, facts, error)) return 0;
  check(facts);

  TrackWidths widths;
  for (const mmgroups::TrackGroupFacts& track : facts.tracks) widths[track.name] = 1;
  mm2ptx::ClipResult written;
  AutoPlan plan;
  if (!mmauto::plan_tracks(text, widths, 48000, written, plan, error))
    require(plan.tracks.empty() && plan.lanes.empty());
  require(plan.lanes.size() == plan.tracks.size());
  return 0;
}
