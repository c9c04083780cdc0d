// Reading the project. So far only the project file is read; the conversion that follows it
// (the middle model, the session rate and the passes of the elements) is not built yet, so every
// run that gets here ends with a refusal that says so and writes nothing.
#include "ptx_readproject.h"

#include <cstdio>

#include "ptx_cli.h"
#include "ptx_runrecord.h"
#include "ptx_sysutil.h"

namespace korrin {

namespace {

constexpr const char* kNotBuilt =
    "the conversion is not built yet: this faltrix checks the arguments, the session folder "
    "and the project file, and writes no session";

// to fold: sysutil::read_file, once the file helpers land in sysutil.
bool read_whole_file(const std::string& path, std::string& out) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return false;
  out.clear();
  char buffer[65536];
  bool ok = true;
  for (;;) {
    std::size_t n = std::fread(buffer, 1, sizeof buffer, f);
    if (n > 0) out.append(buffer, n);
    if (n < sizeof buffer) {
      ok = std::ferror(f) == 0;
      break;
    }
  }
  std::fclose(f);
  return ok;
}

}  // namespace

bool read_project(RunRecord& run, std::string& error, std::int32_t& exit_code) {
  exit_code = 1;
  if (progress_on()) sysutil::progress(0, "reading", -1, -1);
  std::string text;
  if (!read_whole_file(run.project_path, text)) {
    error = "the project " + run.project_path + " could not be read";
    return false;
  }
  run.read_project_notes.clear();
  run.frozen_count = 0;
  run.hidden_left_out.clear();
  run.hidden_kept.clear();
  run.track_renumbering.clear();
  run.written_track_names.clear();
  sysutil::lap("read project");
  error = kNotBuilt;
  return false;
}

}  // namespace korrin
