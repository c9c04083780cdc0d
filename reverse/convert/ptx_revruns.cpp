#include "convert/ptx_revruns.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/ptx_revbuild.h"
#include "base/ptx_revutil_text.h"
#include "convert/ptx_revconv_write.h"
#include "platform/new_files.h"
#include "platform/process.h"
#include "runtime/ptx_sysutil.h"
#include "record/ptx_tooljson.h"
#include "platform/files.h"

namespace korrin {

namespace revutil {

bool is_model_path(const char* text, std::size_t length) {
  static const char kExt[] = ".quorvel";
  constexpr std::size_t kLen = sizeof(kExt) - 1;
  if (text == nullptr || length < kLen) return false;
  const char* tail = text + (length - kLen);
  for (std::size_t i = 0; i < kLen; ++i) {
    if (std::tolower(static_cast<unsigned char>(tail[i])) != kExt[i]) return false;
  }
  return true;
}

}  // namespace revutil

namespace revmain {

namespace {

// The self test: the conversion with a capture and the report on, its report file compared with
// the report text the capture received.
int self_test(const RevOptions& options, const ConvertCall& convert) {
  RevOptions copy;
  copy_options(copy, options);
  copy.report = true;
  ApiCapture capture;
  const int result = convert(copy, &capture, nullptr);
  std::string on_disk;
  const bool read = !capture.report_path.empty() && sysutil::read_file(capture.report_path, on_disk);
  const bool same = read && !on_disk.empty() && on_disk == capture.report_text;
  revutil::say("  API SELFTEST: rc=%d report_text=%zu ondisk=%zu %s\n", result,
               capture.report_text.size(), on_disk.size(), same ? "IDENTICAL" : "DIFFER");
  revutil::say("  API SELFTEST: console_text=%zu bytes\n", capture.console_text.size());
  return result;
}

constexpr const char* kUsageNotWrittenWhy = "  could not write the usage summary file %s: %s\n";
constexpr const char* kUsageKept = "  could not write the usage summary file: %s\n";

// Writes the usage summary file as the project is written: a private file beside the name,
// renamed onto it once whole, so that a line the disk did not take whole is never left, nor
// harms what stood under the name. A name that stands for the program's standard output or
// error (such as /dev/stdout) gets the line there; any other link, device or pipe under the
// name is left as it is and said. The session and the files the conversion read or wrote are
// never replaced, under whatever name or link they are given. A file that cannot be written is
// said, named with its cause, and changes nothing there. True when the file was written;
// refused tells whether it could not be written (the run then fails), as against kept from a
// file the run read or wrote.
bool write_usage_summary(const RevOptions& options, int result, bool& refused) {
  refused = false;
  const std::string& path = options.usage_json;
  const std::string kept = revconv::kept_file_reason(path, options.input);
  if (!kept.empty()) {
    revutil::say(kUsageKept, kept.c_str());
    return false;
  }
  refused = true;
  const std::string line = usage_summary_line(result, revutil::console().usage_body);
  if (const int stream = platform::standard_stream_of(path); stream != 0) {
    if (revutil::write_standard_stream(stream, line)) return true;
    revutil::say(kUsageNotWrittenWhy, path.c_str(), revutil::write_failure_text(0, path).c_str());
    return false;
  }
  platform::ReplacingFile file;
  if (file.open(path) && file.commit(line)) return true;
  revutil::say(kUsageNotWrittenWhy, path.c_str(),
               revutil::write_failure_text(file.error(), path).c_str());
  return false;
}

// The files the first pass wrote that the second pass must leave as they are: the project, the
// report and the usage summary. The --want-params list is the one the second pass writes again
// under its name. No two written files share a name (none is written over another), so the
// list is the one entry under its name.
std::vector<std::string> first_pass_files(const std::string& usage_summary) {
  const revutil::ConsoleState& c = revutil::console();
  std::vector<std::string> files;
  for (const std::string& path : c.written_files)
    if (c.params_list_written.empty() || path != c.params_list_written) files.push_back(path);
  if (!usage_summary.empty()) files.push_back(usage_summary);
  return files;
}

}  // namespace

std::string usage_summary_line(int result, const std::string& body) {
  std::string line = "{\"schema\":\"quorvel-usage 1\",\"converter\":";
  line += tooljson::escape_unicode(revutil::kVersion);
  line += ",\"build\":";
  line += revutil::kBuild;
  line += ",\"result\":\"";
  line += result == 0 ? "converted" : "failed";
  line += "\",";
  static const char kFallback[] =
      "\"session\":{},\"plugins\":[],\"not_converted\":[],\"warnings\":[]";
  line += body.empty() ? std::string(kFallback) : body;
  line += "}\n";
  return line;
}

std::string second_pass_output(const std::string& output) {
  const std::size_t dot = output.find_last_of('.');
  const std::size_t slash = output.find_last_of("/\\");
  std::string stem = output;
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) {
    stem = output.substr(0, dot);
  }
  if (revutil::is_model_path(output.data(), output.size())) return stem + "-2nd.quorvel";
  return stem + "-2nd.rpp";
}

int program_runs(const RevOptions& options, const RunRequest& request, const ConvertCall& convert) {
  // Both passes would write the first pass's name: the line is refused before anything is
  // written.
  if (request.convert_twice && options.output.empty()) {
    revutil::say("\n  --convert-twice needs -o: both passes would write the same file.\n\n  Nothing was "
                 "converted. Run  morvent --help  for the options\n  this version understands.\n");
    if (pause_at_end) revutil::press_enter();
    return 2;
  }
  std::string selftest;
  if (sysutil::env_value("PTX_API_SELFTEST", selftest)) return self_test(options, convert);

  int result;
  if (request.progress) {
    StderrProgress progress;
    result = convert(options, nullptr, &progress);
    if (result == 0) progress.step(6, 6, "done");
    const revutil::ConsoleState& c = revutil::console();
    if (!c.problem_kind.empty()) {
      std::fprintf(stderr, "problem kind=%s %s\n", c.problem_kind.c_str(), c.problem_detail.c_str());
      std::fflush(stderr);
    }
    if (!c.summary_line.empty()) {
      std::fprintf(stderr, "%s\n", c.summary_line.c_str());
      std::fflush(stderr);
    }
  } else {
    result = convert(options, nullptr, nullptr);
  }

  bool usage_written = false;
  if (!options.usage_json.empty() && !options.check && !options.list) {
    bool refused = false;
    usage_written = write_usage_summary(options, result, refused);
    // A usage summary asked for and not written fails the run: nothing it wrote is kept.
    if (!usage_written && refused) {
      revconv::remove_written_files();
      result = 1;
    }
  }

  if (request.convert_twice && result == 0) {
    RevOptions second;
    copy_options(second, options);
    second.output = second_pass_output(revconv::requested_output_path(options));
    second.overwrite = true;
    revutil::ConsoleState& console = revutil::console();
    console.earlier_files = first_pass_files(usage_written ? options.usage_json : std::string());
    result = convert(second, nullptr, nullptr);
    console.earlier_files.clear();
  }

  if (pause_at_end) revutil::press_enter();
  return result;
}

}  // namespace revmain
}  // namespace korrin
