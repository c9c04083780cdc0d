// Fuzz target: the ARA clip records on plain session bytes, on a buffer of exactly the input's
// size. What must hold: every text is 1 to 1024 bytes where present (the plug-in and "ds_" text
// may be empty; a "ds_" text begins "ds_"), and every clip maps to a record that exists.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "decode/ptx_ptxread_ara.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  namespace ptxread = korrin::ptxread;
  using korrin::fuzz::check;
  const std::vector<uint8_t> exact(data, data + size);
  std::vector<ptxread::AraClipRecord> records;
  std::map<std::string, int32_t> clips;
  ptxread::read_ara_clips(exact.data(), size, records, clips);
  for (const ptxread::AraClipRecord& r : records) {
    check(!r.kind.empty() && r.kind.size() <= 1024);
    check(!r.source_text.empty() && r.source_text.size() <= 1024);
    check(r.plugin.size() <= 1024 && r.mod_text.size() <= 1024 && r.ds_text.size() <= 1024);
    check(r.ds_text.empty() || r.ds_text.compare(0, 3, "ds_") == 0);
  }
  for (const auto& [name, index] : clips) {
    check(!name.empty() && name.size() <= 400);
    check(index >= 0 && static_cast<size_t>(index) < records.size());
  }
  return 0;
}
