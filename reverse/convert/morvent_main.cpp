// morvent: turns a Pro Tools session into a REAPER project or a middle-model text.
#include "convert/ptx_revmain.h"
#include "platform/process.h"

int main(int argc, char** argv) {
  korrin::platform::fail_writes_past_size_limit();
  return korrin::revmain::program_main(argc, argv);
}
