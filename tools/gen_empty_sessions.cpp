// gen_empty_sessions: writes the empty-session templates of the six session rates into a folder
// (data/ of the source tree), from the public-domain session whose blocks they are cut from
// where those have the needed shape.
// Usage: gen_empty_sessions "Fool Me - Public Domain Release.ptx" OUT_FOLDER
#include <cstdio>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

#include "empty_sessions_gen.h"
#include "driver/ptx_conversion.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: gen_empty_sessions SESSION.ptx OUT_FOLDER\n", stderr);
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "gen_empty_sessions: cannot read %s\n", argv[1]);
    return 1;
  }
  const std::string source((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  try {
    for (std::uint32_t rate : korrin::kSessionRates) {
      const std::string path = std::string(argv[2]) + "/" + korrin::session_template_name(rate);
      const std::string bytes = korrin::empty_sessions_gen::generate(source, rate);
      std::ofstream out(path, std::ios::binary);
      out << bytes;
      if (!out) throw std::runtime_error("cannot write " + path);
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "gen_empty_sessions: %s\n", e.what());
    return 1;
  }
  return 0;
}
