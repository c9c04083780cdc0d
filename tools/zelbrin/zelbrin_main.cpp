// zelbrin: the stand-in ARA helper program that morvent starts as "zelbrin --job PATH". It reads
// the job, looks the job's archive id up in zelbrin-plugins.tsv beside its own program file
// (archive id, name, maker, class, file, answer file: one plug-in a line, tab-separated) and
// writes the answer: for an info job the plug-in's name, maker, class and file; for a conversion
// job the bytes of the listed answer file. The table it ships with is empty, so it converts
// nothing until plug-ins are listed.
//
// Exit status: 0 answered, 1 the archive id is not listed (or its answer file is missing),
// 2 not started as "--job PATH", 3 the job is refused (nothing written).
// When ZELBRIN_LOG names a folder, each run keeps its arguments and its job text there for tests
// ("run-NNNNNN.argv" and "run-NNNNNN.job", numbered in the order of the runs).
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/native_path.h"
#include "platform/new_files.h"
#include "platform/process.h"
#include "zelbrin/zelbrin_job.h"
#include "runtime/ptx_sysutil.h"

namespace {

constexpr int kAnswered = 0;
constexpr int kNotListed = 1;
constexpr int kUsage = 2;
constexpr int kRefused = 3;

bool read_at_most(const std::string& path, std::size_t limit, std::string& out) {
  bool opened = false;
  out = korrin::platform::read_small_file(path, limit, opened);
  return opened;
}

// A new file only; a name that exists (a link among them) is refused.
bool write_new(const std::string& path, const std::string& bytes) {
  return korrin::platform::write_new_file(path, bytes, true) == 1;
}

// The log files of one run share its number: the first free one, so that they sort in the
// order the runs came.
std::string log_name(const char* folder, int run, const std::string& what) {
  char number[16];
  std::snprintf(number, sizeof number, "%06d", run);
  return korrin::platform::native_join(folder, std::string("run-") + number + "." + what);
}

int keep_argv(const char* folder, const std::string& text) {
  if (folder == nullptr || *folder == '\0') return 0;
  for (int run = 1; run < 1000000; ++run) {
    const int made = korrin::platform::write_new_file(log_name(folder, run, "argv"), text, true);
    if (made == 0) continue;
    return made == 1 ? run : 0;
  }
  return 0;
}

void keep_job(const char* folder, int run, const std::string& text) {
  if (run > 0) write_new(log_name(folder, run, "job"), text);
}

std::string own_folder(const char* argv0) {
  const std::string self = korrin::platform::program_path(argv0);
  const std::size_t cut = self.find_last_of(std::string("/") + korrin::platform::path_separator());
  return cut == std::string::npos ? std::string(".") : self.substr(0, cut);
}

struct Listed {
  std::string name, maker, class_id, file, answer;
};

// The table's line for the archive id; false when it is not listed.
bool find_listed(const std::string& folder, const std::string& archive, Listed& out) {
  std::string table;
  if (!read_at_most(korrin::platform::native_join(folder, "zelbrin-plugins.tsv"), zelbrin::kMaxJob, table))
    return false;
  std::size_t at = 0;
  while (at < table.size()) {
    std::size_t end = table.find('\n', at);
    if (end == std::string::npos) end = table.size();
    std::vector<std::string> f;
    std::size_t start = at;
    for (std::size_t i = at; i <= end; ++i) {
      if (i == end || table[i] == '\t') {
        f.push_back(table.substr(start, i - start));
        start = i + 1;
      }
    }
    if (f.size() == 6 && f[0] == archive) {
      out = {f[1], f[2], f[3], f[4], f[5]};
      return true;
    }
    at = end + 1;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  // Read as the system gives it (on Windows the wide environment, which spells every folder).
  std::string log_folder;
  const char* log = korrin::sysutil::env_value("ZELBRIN_LOG", log_folder) ? log_folder.c_str() : nullptr;
  std::string args;
  const std::vector<std::string> arg = korrin::platform::program_arguments(argc, argv);
  for (std::size_t i = 1; i < arg.size(); ++i) args += arg[i] + "\n";
  const int run = keep_argv(log, args);
  if (arg.size() != 3 || arg[1] != "--job") return kUsage;
  const std::string job_path = arg[2];
  std::string text;
  if (!read_at_most(job_path, zelbrin::kMaxJob, text)) return kRefused;
  keep_job(log, run, text);
  zelbrin::Job job;
  if (!zelbrin::read_job(text, job_path, job)) return kRefused;

  const std::string folder = own_folder(argv[0]);
  Listed listed;
  if (!find_listed(folder, job.archive, listed)) return kNotListed;
  if (job.info) {
    const std::string answer = "name\t" + listed.name + "\nmaker\t" + listed.maker + "\nclass\t" +
                               listed.class_id + "\nfile\t" + listed.file + "\n";
    return write_new(job.answer_path, answer) ? kAnswered : kNotListed;
  }
  // The answer file is one plain name beside the table (no '/', nor the system's own separator).
  if (listed.answer.empty() ||
      listed.answer.find_first_of(std::string("/") + korrin::platform::path_separator()) != std::string::npos ||
      listed.answer == "." ||
      listed.answer == "..")
    return kNotListed;
  std::string answer;
  if (!read_at_most(korrin::platform::native_join(folder, listed.answer), std::size_t{1} << 30, answer))
    return kNotListed;
  return write_new(job.answer_path, answer) ? kAnswered : kNotListed;
}
