// The forward converter's program entry and command line.
//
// cli_main reads the arguments, turns each conversion option into an environment switch for
// the rest of the run, owns the run's RunRecord, applies the rules of the session folder (or
// runs a check in a private temporary folder), hands the run to the conversion and the report
// writer, prints the closing lines and returns the exit code: 0 written, checked, help or
// version; 1 refused or failed; 2 arguments that cannot be read; 70 an unusable session
// template or an exception that reached the program entry.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace korrin {

struct RunRecord;
struct ReportCounts;

// The two calls through which cli_main hands a run on: the conversion (true when the session
// was written, else the error text and exit code filled) and the report writer (true when the
// report was written; an empty details path writes no details file).
struct Conversion {
  std::function<bool(RunRecord& run, std::string& error, std::int32_t& exit_code)> read_project;
  std::function<bool(RunRecord& run, const std::string& report_path,
                     const std::string& details_path, ReportCounts& counts)>
      write_report;
};

// read_project and write_report.
Conversion standard_conversion();

// The command line with the standard conversion, and with a given one.
int cli_main(int argc, char** argv);
int cli_main(int argc, char** argv, const Conversion& conversion);

// The program entry's body: cli_main, with every exception that escapes it turned into a last
// "\nERROR: " line and a "Not converted: " line on standard output and exit code 70.
int program_main(int argc, char** argv, const Conversion& conversion);

// The folder of the running program file ("." when it cannot be told); the templates and data
// files are found there. Set first thing by cli_main.
const std::string& program_folder();


}  // namespace korrin
