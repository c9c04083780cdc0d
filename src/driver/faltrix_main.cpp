// faltrix: the forward converter's program entry.
#include "driver/ptx_cli.h"
#include "platform/allocator.h"
#include "platform/process.h"

int main(int argc, char** argv) {
  korrin::platform::tune_allocator();
  korrin::platform::fail_writes_past_size_limit();
  return korrin::program_main(argc, argv, korrin::standard_conversion());
}
