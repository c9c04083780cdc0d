// Fuzz target of the SpectraLayers archive reader: the first byte gives the length of the
// source name the archive must carry, the next bytes are that name, the rest is the archive.
// Besides crashes and hangs it checks that a re-labelled archive is re-labelled back to the
// same bytes, and the take decisions on the archive never throw.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "media/ptx_aralib_takes.h"
#include "runtime/ptx_compat.h"

using namespace korrin;

namespace {
using korrin::fuzz::check;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t name_length = std::min<std::size_t>(data[0], size - 1);
  const std::string_view name = input.substr(1, name_length);
  const std::string_view archive = input.substr(1 + name_length);
  try {
    const Bytes relabelled = aralib::spectralayers_archive(archive, name, "Audio 1.wav");
    check(aralib::spectralayers_archive(relabelled, "Audio 1.wav", name) == archive);
  } catch (const ex::Refuse&) {
  }
  const aralib::TakeClip clip{std::string(name), "{00000000-0000-0000-0000-000000000001}", "{1}"};
  const aralib::TakeChain chain{{"VST3: SpectraLayers (Steinberg)"}, false, {}};
  const std::map<std::string, std::string> sources = {{std::string(name), "x"}};
  std::string id;
  std::string path;
  std::string reason;
  aralib::spectralayers_take(clip, chain, archive, sources, id, path, reason);
  aralib::melodyne_take(clip, {{"Melodyne (Celemony)"}, false, {}}, archive, sources, id, path,
                        reason);
  return 0;
}
