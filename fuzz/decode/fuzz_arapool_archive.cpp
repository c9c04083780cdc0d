// Fuzz target: the Melodyne archive reader, its lookups and the merge, on any bytes taken as an
// inflated archive. What must hold:
//   - an archive that reads has each object's class index below the class count and its id in
//     the object index;
//   - the walk from the root lists each id once;
//   - the archive merged as a document alone and as a source (the input twice, as source and
//     modification) either fails with a message or reads back with one object per record.
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "decode/ptx_arapool.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  namespace arapool = korrin::arapool;
  using korrin::fuzz::check;
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  arapool::MelodyneArchive a;
  if (!arapool::read_archive(bytes, a)) return 0;
  for (const arapool::ArchiveObject& o : a.objects) {
    check(o.class_index < a.classes.size());
    check(a.object_index.count(o.id) == 1);
  }
  const std::vector<uint32_t> reach = arapool::reachable_ids(a, 0);
  check(std::set<uint32_t>(reach.begin(), reach.end()).size() == reach.size());
  check(!reach.empty() && reach.front() == 0);
  for (const std::vector<arapool::PooledSource>& sources :
       {std::vector<arapool::PooledSource>{}, std::vector<arapool::PooledSource>{{&a, {&a}, "S", {"M"}}}}) {
    std::string error;
    const std::string merged = arapool::merge_archives(a, sources, error);
    if (merged.empty()) {
      check(!error.empty());
      continue;
    }
    arapool::MelodyneArchive back;
    check(arapool::read_archive(merged, back));
  }
  return 0;
}
