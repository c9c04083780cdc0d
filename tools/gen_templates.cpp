// gen_templates: writes src/session/ptx_templates_data.cpp, the template blocks stored in the program,
// from the public-domain session they are cut from where its blocks have their shape.
// Usage: gen_templates "Fool Me - Public Domain Release.ptx" OUT.cpp
#include <cstdio>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

#include "templates_gen.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: gen_templates SESSION.ptx OUT.cpp\n", stderr);
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "gen_templates: cannot read %s\n", argv[1]);
    return 1;
  }
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  try {
    const std::string text = korrin::templates_gen::generate(bytes);
    std::ofstream out(argv[2], std::ios::binary);
    out << text;
    if (!out) throw std::runtime_error(std::string("cannot write ") + argv[2]);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "gen_templates: %s\n", e.what());
    return 1;
  }
  return 0;
}
