/*
 * Hands out one process-wide record; binding stores only an address, so the bound object must
 * outlive its use.
 */
#include "write/ptx_revshared.h"

namespace korrin::revshared {

namespace {

RevShared* bound = nullptr;

}  // namespace

RevShared& state() {
  if (bound != nullptr) return *bound;
  static RevShared own;
  return own;
}

void bind(RevShared& shared) { bound = &shared; }

}  // namespace korrin::revshared
