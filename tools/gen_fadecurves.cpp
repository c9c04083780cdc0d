// gen_fadecurves: writes src/clips/ptx_fadecurves_data.cpp, the fade-curve table stored in the
// program, from the closed forms and stated values it knows (tools/fadecurves_gen.h).
// Usage: gen_fadecurves OUT.cpp
#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <string>

#include "fadecurves_gen.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: gen_fadecurves OUT.cpp\n", stderr);
    return 2;
  }
  try {
    const std::string text = korrin::fadecurves_gen::generate();
    std::ofstream out(argv[1], std::ios::binary);
    out << text;
    if (!out) throw std::runtime_error(std::string("cannot write ") + argv[1]);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "gen_fadecurves: %s\n", e.what());
    return 1;
  }
  return 0;
}
