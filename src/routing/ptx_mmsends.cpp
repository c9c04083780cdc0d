// Module mmsends: the sends planner's entry point, answering as a planner that could not plan
// until the sends element is built.
#include "routing/ptx_mmsends.h"

namespace korrin::mmsends {

bool plan(std::string_view, const TrackWidths&, const mm2ptx::ClipResult&, SendsPlan& out,
          std::string& error, double) {
  out = SendsPlan();
  out.refused = true;
  error = "the sends planner is not part of this build";
  return false;
}

}  // namespace korrin::mmsends
