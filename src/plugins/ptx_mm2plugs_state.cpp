#include "plugins/ptx_mm2plugs_state.h"

namespace korrin {
namespace mm2plugs {

// Stand-in until the state forms are dispatched: nothing is translated.
void translate_state(StateResult& out, const PlugLibrary&, PlannedInsert&, int, int) {
  out = StateResult::not_written("its state is not translated by this build of faltrix");
}

}  // namespace mm2plugs
}  // namespace korrin
