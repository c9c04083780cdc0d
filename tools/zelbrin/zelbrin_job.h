// zelbrin, the stand-in ARA helper program that morvent starts for the ARA data it does not
// convert itself: its job reader. A job is a text file of tab-separated lines in a fixed order;
// anything else in it (a key out of order, a wrong number of fields, a control byte, a source
// number past the source lines, an answer path outside the job's own folder, more than 1 MiB)
// refuses the whole job.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace zelbrin {

inline constexpr std::size_t kMaxJob = std::size_t{1} << 20;

struct Source {
  std::string id, file_name, file_path, archive;  // archive "-" when the source has none
};
struct Mod {
  std::string id, take_guid;
  std::size_t source = 0;
  std::string archive;
};

// The info job ("plugin", "archive", "info") or the conversion job ("plugin", "archive", "doc",
// "source" lines, "mod" lines, "out").
struct Job {
  bool info = false;
  std::string plugin, archive, doc;
  std::vector<Source> sources;
  std::vector<Mod> mods;
  std::string answer_path;  // the "info" or the "out" path
};

// Reads the job text of the job file at job_path; false when it is refused.
bool read_job(std::string_view text, std::string_view job_path, Job& job);

// The folder part of a path: up to, not including, its last separator ('/', and '\\' too on
// Windows); empty when it has none.
std::string_view folder_of(std::string_view path);

}  // namespace zelbrin
