// gen_fade_fit: writes reverse/convert/ptx_revconv_fadefit_data.cpp, the reverse converter's fade
// fit table (tools/gen_fade_fit/fade_fit_gen.h); with --differences, prints the measured rows
// whose generated row differs instead.
// Usage: gen_fade_fit OUT.cpp | gen_fade_fit --differences
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "gen_fade_fit/fade_fit_gen.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: gen_fade_fit OUT.cpp | gen_fade_fit --differences\n", stderr);
    return 2;
  }
  if (std::strcmp(argv[1], "--differences") == 0) {
    for (const std::string& line : korrin::fade_fit_gen::differences()) std::printf("%s\n", line.c_str());
    return 0;
  }
  const std::string text = korrin::fade_fit_gen::generate();
  std::ofstream out(argv[1], std::ios::binary);
  out << text;
  if (!out) {
    std::fprintf(stderr, "gen_fade_fit: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
