// ptxread_dump: what the reverse converter's session decoders read from a session file, as
// text (the model's dump, then the clip, MIDI, group and video records), for reading a session
// and for golden files. Usage: ptxread_dump FILE.ptx
//
// The file is unscrambled with the session tree's XOR layer and handed to the decoders as it
// is; the regions' file names come from the regions themselves (this tool reads no audio file
// list).
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "decode/ptx_ptxread_dump.h"
#include "decode/ptx_ptxread_listing.h"
#include "session/ptx_ptxtree.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: ptxread_dump FILE.ptx\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "ptxread_dump: cannot read %s\n", argv[1]);
    return 1;
  }
  const std::string stored((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string plain, reason;
  if (!korrin::ptxtree::unscramble(stored, plain, reason)) {
    std::fprintf(stderr, "ptxread_dump: %s: %s\n", argv[1], reason.c_str());
    return 1;
  }
  const auto* bytes = reinterpret_cast<const uint8_t*>(plain.data());
  std::fputs(korrin::ptxread::dump_text(bytes, plain.size()).c_str(), stdout);
  std::fputs(korrin::ptxread::listing_text(bytes, plain.size()).c_str(), stdout);
  return 0;
}
