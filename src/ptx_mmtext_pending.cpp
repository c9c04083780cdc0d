// TEMPORARY STAND-INS. These pass-throughs change nothing and always succeed; they exist only
// so that mmtext::mm2rpp_core and its tests run before the real passes are merged. Delete
// this file (and its line in cmake/modules.cmake, and ptx_mmtext_pending.h once the real
// declarations live in their own headers) when the real passes land:
//   mmtext::undo_layout     the layout of the model back into REAPER order
//   mmtext::states_to_rpp   the plug-in state lines back into REAPER's state blocks
#include "ptx_mmtext_pending.h"

namespace korrin::mmtext {

bool undo_layout(std::vector<std::string>&, std::size_t, std::int32_t, std::vector<std::string>&,
                 std::string&) {
  return true;
}

bool states_to_rpp(std::vector<std::string>&, std::int32_t, std::string&) { return true; }

}  // namespace korrin::mmtext
