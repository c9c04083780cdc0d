// morvent: turns a Pro Tools session into a REAPER project or a middle-model text.
#include "convert/ptx_revmain.h"

int main(int argc, char** argv) { return korrin::revmain::program_main(argc, argv); }
