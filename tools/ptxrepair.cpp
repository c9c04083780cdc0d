// ptxrepair: where a damaged session file breaks, as the reverse converter's loader reads it past
// the break, for reading a damaged copy. Usage: ptxrepair FILE.ptx [OUT.ptx]
//
//   break <kind> at <file offset> bytes <n> shift <shift> resumes <session offset>
//     lost [<from>, <to>) in <content id path> entries <n> of <id> [body only]
//
// With OUT.ptx, the session as the loader holds it is written there, scrambled again with the
// file's own key, so that ptxdump and ptxread_dump read it as the decoders do.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "decode/ptx_sessionsource.h"
#include "session/ptx_ptxtree.h"

namespace {

const char* kind_name(korrin::SessionBreak::Kind kind) {
  switch (kind) {
    case korrin::SessionBreak::Kind::Missing: return "missing";
    case korrin::SessionBreak::Kind::Extra: return "extra";
    case korrin::SessionBreak::Kind::Unreadable: return "unreadable";
    case korrin::SessionBreak::Kind::EndMissing: return "end-missing";
    case korrin::SessionBreak::Kind::Unplaced: return "unplaced";
  }
  return "?";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr, "usage: ptxrepair FILE.ptx [OUT.ptx]\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "ptxrepair: cannot read %s\n", argv[1]);
    return 1;
  }
  const std::string stored((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  korrin::SessionSource source;
  const int loaded = source.load_bytes(stored, 48000);
  std::printf("load %d, file %zu bytes, session %llu bytes\n", loaded, stored.size(),
              static_cast<unsigned long long>(source.length()));
  for (const korrin::SessionBreak& b : source.damage().breaks) {
    std::printf("break %s at %llu bytes %llu shift %lld resumes %llu\n", kind_name(b.kind),
                static_cast<unsigned long long>(b.file_at), static_cast<unsigned long long>(b.bytes),
                static_cast<long long>(b.shift), static_cast<unsigned long long>(b.resumes_at));
    for (const korrin::LostPart& p : b.lost) {
      char ids[64];
      std::printf("  lost [%llu, %llu) in", static_cast<unsigned long long>(p.from), static_cast<unsigned long long>(p.to));
      for (uint16_t id : p.path) std::printf(" %04x", id);
      std::snprintf(ids, sizeof ids, "%04x", p.entry_id);
      std::printf(" entries %u of %s%s\n", p.entries, ids, p.body_only ? " body only" : "");
    }
  }
  if (argc == 3 && loaded == 0) {
    const std::string plain(source.bytes().begin(), source.bytes().end());
    korrin::Bytes out;
    std::string reason;
    if (!korrin::ptxtree::scramble(plain, out, reason)) {
      std::fprintf(stderr, "ptxrepair: %s\n", reason.c_str());
      return 1;
    }
    std::ofstream(argv[2], std::ios::binary).write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
  }
  return 0;
}
