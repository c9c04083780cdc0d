// faltrix: the forward converter's program entry.
#include "driver/ptx_cli.h"

int main(int argc, char** argv) {
  return korrin::program_main(argc, argv, korrin::standard_conversion());
}
