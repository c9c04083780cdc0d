// Fuzz target: REAPER's ARA data as the converter reads it. The first byte picks the reader, the
// rest is its input:
//   0: a raw Melodyne archive, read and renamed (read_ara_archive, read_ara_objects);
//   1: a Melodyne archive file, its stream inflated and the raw archive renamed, as the records
//      step reads it;
//   2: a REAPER project text, turned into the model and searched for both makers' archives
//      (item_ara_archive), each Melodyne archive found read as in 1.
// Refusals (ex::Refuse, ex::Crash) are answers; a broken promise is a finding and aborts:
//   - an archive that reads writes back byte for byte when no rename matched;
//   - a rename that matched gives an archive that reads again, with the new ids in place of
//     the old;
//   - item_ara_archive never throws, and a Melodyne archive it gives begins "GNBKVAi".
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "media/ptx_aralib.h"
#include "runtime/ptx_compat.h"
#include "project/ptx_mmtext_rpp2mm.h"

namespace {

using korrin::AraRename;
using korrin::AraRenameCount;
using korrin::Bytes;
namespace compat = korrin::compat;

void check(bool promise) {
  if (!promise) std::abort();
}

// Smaller than the converter's bound, so that a stream inflating without end costs the fuzzer
// milliseconds; the bound itself is the same code path.
constexpr std::uint64_t kFuzzInflateBound = std::uint64_t{1} << 24;

void rename(std::string_view raw) {
  // Ids a small hand-made input can hold, an empty one among them.
  const std::vector<AraRename> sources = {{"S", "renamed source id"}, {"", "e"}};
  const std::vector<AraRename> mods = {{"M", ""}, {"ab", "cd"}};
  std::vector<AraRenameCount> counts;
  Bytes out;
  try {
    out = korrin::read_ara_objects(raw, sources, mods, counts);
  } catch (const korrin::ex::Refuse&) {
    return;
  } catch (const korrin::ex::Crash&) {
    return;
  }
  check(counts.size() == 4);
  std::uint64_t renamed = 0;
  for (const AraRenameCount& c : counts) renamed += c.count;
  if (renamed == 0) {
    check(out == raw);
    return;
  }
  // The written archive reads again: the same records, of which only string objects changed.
  const korrin::AraArchive before = korrin::read_ara_archive(raw);
  const korrin::AraArchive after = korrin::read_ara_archive(out);
  check(after.head == before.head && after.records.size() == before.records.size());
  for (std::size_t i = 0; i < after.records.size(); ++i) {
    check(after.records[i].object == before.records[i].object);
    check(after.records[i].part_one == before.records[i].part_one);
  }
}

void melodyne_file(std::string_view file) {
  std::string_view stream;
  if (!korrin::melodyne_stream(file, stream)) return;
  Bytes raw;
  try {
    raw = compat::zlib_decompress(stream, kFuzzInflateBound);
  } catch (const korrin::ex::Crash& e) {
    check(e.message.rfind("zlib.error: ", 0) == 0);
    return;
  }
  rename(raw);
}

void project(std::string_view text) {
  std::string model;
  std::string error;
  if (!korrin::rpp2mm(text, model, error, false)) return;
  for (bool spectralayers : {false, true}) {
    Bytes archive;
    korrin::AraProperties properties;
    korrin::item_ara_archive(model, spectralayers, archive, properties);
    if (spectralayers || archive.empty()) continue;
    check(archive.rfind("GNBKVAi", 0) == 0);
    melodyne_file(archive);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 3) {
    case 0:
      rename(input);
      break;
    case 1:
      melodyne_file(input);
      break;
    default:
      project(input);
      break;
  }
  return 0;
}
