#include "convert/ptx_revconv.h"

namespace korrin::revconv {

int convert(const RevOptions& options, ApiCapture* capture, drusel::Progress* progress) {
  (void)options;
  (void)capture;
  (void)progress;
  revutil::say("morvent: drag a .ptx file onto this program.\n");
  return 1;
}

void progress_step(int index, const char* name) {
  if (drusel::Progress* p = revutil::console().progress) p->step(index, 6, name);
}

}  // namespace korrin::revconv
