// faltrix: the forward converter's program entry.
#include "driver/ptx_cli.h"
#include "platform/allocator.h"

int main(int argc, char** argv) {
  korrin::platform::tune_allocator();
  return korrin::program_main(argc, argv, korrin::standard_conversion());
}
