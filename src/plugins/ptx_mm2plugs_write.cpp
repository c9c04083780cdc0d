#include "plugins/ptx_mm2plugs_write.h"

namespace korrin {
namespace mm2plugs {

// Stand-ins until the chain writer is built: no insert is asked.
void track_chain(PlugLibrary&, const ChainPlan& plan, const std::vector<ChainTarget>& targets,
                 ChainResult& result) {
  result.number = plan.number;
  result.label = plan.label;
  result.targets = targets;
}

bool insert_rank_less(const PlannedInsert&, const PlannedInsert&) { return false; }

void trim_lines(ChainWork&, const InsertWork&) {}

}  // namespace mm2plugs
}  // namespace korrin
