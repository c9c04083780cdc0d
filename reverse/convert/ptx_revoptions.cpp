/*
 * Copies an options record whole, or resets one to its defaults.
 */
#include "convert/ptx_revoptions.h"

namespace korrin::revmain {

void copy_options(RevOptions& to, const RevOptions& from) { to = from; }

void destroy_options(RevOptions& options) { options = RevOptions{}; }

}  // namespace korrin::revmain
