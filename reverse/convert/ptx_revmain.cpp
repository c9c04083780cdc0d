#include "convert/ptx_revmain.h"

#include <cstdio>

namespace korrin::revmain {

int program_main(int, char**) {
  std::fputs("morvent: this build converts no session yet\n", stderr);
  return 1;
}

}  // namespace korrin::revmain
