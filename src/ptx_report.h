// The conversion report and details files that the user reads after a run.
#pragma once

#include <cstdint>
#include <string>

namespace korrin {

struct RunRecord;

// What the report counted, for the closing lines of the command line.
struct ReportCounts {
  std::int32_t plugins = 0;
  std::int32_t written = 0;
  std::int32_t needs_look = 0;
  std::int32_t tracks = 0;
};

// Writes the report and, unless details_path is empty, the details file of the run; fills the
// counts. True when the report was written.
bool write_report(RunRecord& run, const std::string& report_path, const std::string& details_path,
                  ReportCounts& counts);

}  // namespace korrin
