#include "write/ptx_revfx_state.h"

namespace korrin::revfx {

MapState& state() {
  static MapState s;
  return s;
}

void reset_state() { state() = MapState{}; }

}  // namespace korrin::revfx
