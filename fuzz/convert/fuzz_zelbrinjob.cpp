// Fuzz target: the stand-in ARA helper's job reader over any job text. An accepted job holds no
// control byte, every modification names one of its sources, and its answer path lies in the
// job's own folder under a name of its own.
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "zelbrin/zelbrin_job.h"

namespace {

using korrin::fuzz::check;

bool plain(std::string_view text) {
  for (unsigned char c : text)
    if (c < 0x20 || c == 0x7F) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::string job_path = "/tmp/quorvel-x/quorvel-ara-1.job";
  zelbrin::Job job;
  if (!zelbrin::read_job(text, job_path, job)) return 0;
  check(size <= zelbrin::kMaxJob);
  check(zelbrin::folder_of(job.answer_path) == "/tmp/quorvel-x");
  check(job.answer_path != job_path && job.answer_path != "/tmp/quorvel-x/.." && job.answer_path != "/tmp/quorvel-x/.");
  check(plain(job.plugin) && plain(job.archive) && plain(job.doc) && plain(job.answer_path));
  for (const zelbrin::Source& s : job.sources)
    check(plain(s.id) && plain(s.file_name) && plain(s.file_path) && plain(s.archive));
  for (const zelbrin::Mod& m : job.mods) check(m.source < job.sources.size() && plain(m.id) && plain(m.take_guid));
  check(!job.info || (job.sources.empty() && job.mods.empty()));
  return 0;
}
