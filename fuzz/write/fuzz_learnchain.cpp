// Fuzz target for morvent --learn's reader of a REAPER FX chain: a chain file comes from the
// user, so any bytes must give a refusal with nothing written, or one learned line appended.
//
// The input's bytes up to its first line feed (when it comes within 64 bytes) are the
// signature and the rest the chain file; otherwise the signature is FUZZSIGN. A learned line is one line of seven or eight " | "-separated fields, the first
// the signature as given; a refusal leaves no list.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "base/ptx_revconsole.h"
#include "fuzz_support.h"
#include "write/ptx_revlearn.h"

using namespace korrin;

namespace {
using korrin::fuzz::check;

// Console texts are not the finding; they are dropped.
class NoSink : public PtxSink {
 public:
  void write(const char*) override {}
};

std::string read_all(const std::string& path) {
  std::string bytes;
  if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
    char buffer[4096];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.append(buffer, got);
    std::fclose(f);
  }
  return bytes;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static NoSink sink;
  revutil::console().sink = &sink;
  // The chain and the list live in a folder of this process, removed when it ends.
  static const struct Folder {
    std::string path = (std::filesystem::temp_directory_path() /
                        ("korrin-fuzz-learn-" + std::to_string(::getpid())))
                           .string();
    Folder() { std::filesystem::create_directories(path); }
    ~Folder() {
      std::error_code ec;
      std::filesystem::remove_all(path, ec);
    }
  } own_folder;
  const std::string& folder = own_folder.path;
  const std::string chain = folder + "/one.RfxChain";
  const std::string program = folder + "/morvent";
  const std::string list = revutil::plugin_list_path(program);
  std::filesystem::remove(list);

  const std::string input(reinterpret_cast<const char*>(data), size);
  const size_t cut = input.find('\n');
  const bool own = cut != std::string::npos && cut <= 64;
  const std::string signature = own ? input.substr(0, cut) : std::string("FUZZSIGN");
  const std::string text = own ? input.substr(cut + 1) : input;
  if (std::FILE* f = std::fopen(chain.c_str(), "wb")) {
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
  }

  const int result = revmain::learn_plugin(chain, signature, program);
  check(result == 0 || result == 1);
  const std::string line = read_all(list);
  if (result == 1) {
    check(line.empty() && !std::filesystem::exists(list));
  } else {
    check(!line.empty() && line.back() == '\n');
    check(line.find('\n') == line.size() - 1);
    check(line.compare(0, signature.size() + 3, signature + " | ") == 0);
    size_t fields = 1;
    for (size_t at = line.find(" | "); at != std::string::npos; at = line.find(" | ", at + 3)) {
      ++fields;
    }
    check(fields == 7 || fields == 8);
  }
  std::filesystem::remove(list);
  return 0;
}
