// The conversion report and details files. The report writer is not built yet: no report is
// written, so a run that reaches it fails as a run whose report could not be written.
#include "ptx_report.h"

namespace korrin {

bool write_report(RunRecord&, const std::string&, const std::string&, ReportCounts&) {
  return false;
}

}  // namespace korrin
