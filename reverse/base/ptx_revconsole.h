// Module revconsole: every console text of the reverse converter goes through `revutil::say`,
// which formats it, adds it to an in-process caller's capture and hands it to the current sink;
// progress for the companion application goes through `drusel::Progress`. The process-wide
// console state (sink, capture, report text, progress, the one problem of a conversion, the
// summary line, the usage body and the files the conversion wrote) lives here.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace korrin {

// Where console texts go.
class PtxSink {
 public:
  virtual void write(const char* text) = 0;
  virtual ~PtxSink() = default;
};

// Standard output, unchanged (no line break added).
class StdoutSink : public PtxSink {
 public:
  void write(const char* text) override;
};

namespace drusel {
// One call per stage of a conversion; the answer is not read.
class Progress {
 public:
  virtual bool step(int index, int total, const char* name) = 0;
  virtual ~Progress() = default;
};
}  // namespace drusel

// "progress <index>/<total> <name>\n" on standard error, flushed.
class StderrProgress : public drusel::Progress {
 public:
  bool step(int index, int total, const char* name) override;
};

// What an in-process caller of the driver receives of a conversion.
struct ApiCapture {
  std::string report_path;   // the report file written; empty when none
  std::string console_text;  // every console text of the conversion, in order
  std::string report_text;   // the report's text, built even when no file is written
};

namespace revutil {

// The process-wide console state. One conversion at a time; not locked.
struct ConsoleState {
  PtxSink* sink = nullptr;                // the current sink (standard output when null)
  std::string* capture = nullptr;         // the console capture of the running conversion
  std::string* report_text = nullptr;     // the report being built
  drusel::Progress* progress = nullptr;
  std::string problem_kind;               // the conversion's first problem
  std::string problem_detail;
  std::string summary_line;
  std::string usage_body;
  // The files the conversion wrote (the project, its report, the --want-params list), which
  // the report, the list and the usage summary never replace; the list's own path among them
  // (empty when the conversion wrote none).
  std::vector<std::string> written_files;
  std::string params_list_written;
  // The files an earlier pass of the run wrote (the first pass of --convert-twice, and the usage
  // summary after it), which a later pass's report and list never replace either. Set by the
  // program runs, which the conversion leaves alone.
  std::vector<std::string> earlier_files;
  // The files the conversion read besides the session (the audio and video files it found, the
  // parameter tables, the plug-in cache and learned list it loaded, the Melodyne archives), which
  // no file the run writes ever replaces either. Emptied as the written files are.
  std::set<std::string> read_files;
  // The files the command line gave the conversion to read (the plug-in cache, the parameter
  // tables), whether or not it could read them or found anything in them: no file the run writes
  // replaces one of them either. Set with the read files.
  std::set<std::string> given_files;
};
ConsoleState& console();

// Adds the path to the files the conversion read.
void note_read_file(const std::string& path);

// Records a problem unless the conversion already has one: the first is the one reported.
void record_problem(const std::string& kind, const std::string& detail);

// How a printf-style text was formatted: whole; longer than 16 MiB (`text` holds what the first
// buffer took); or a heap that could not give a buffer (`text` likewise).
enum class FormatEnd { Whole, Cut, NoMemory };
// Formats into a first buffer of `first_size` bytes, then into heap buffers of the size the text
// needs (twice the size when the formatter gives none), never above 16 MiB.
FormatEnd format_va(const char* format, va_list args, std::size_t first_size, std::string& text)
    __attribute__((format(printf, 1, 0)));

// printf-style console output: formatted (whole up to 16 MiB, else its first 4095 bytes), with
// control bytes (line feeds and tabs kept), escape sequences, invisible characters and bytes
// that are not UTF-8 escaped as compat::console_os_str shows them, added to the capture when one
// is set, written to the current sink (else standard output). Session texts go in as
// arguments, never as the format.
void say(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Writes the bytes as they are to the program's standard output (stream 1) or standard error
// (stream 2), after what the console printed before; true when every byte was taken.
bool write_standard_stream(int stream, std::string_view bytes);

// Prints "\n  Press Enter to close.\n" and reads one character from standard input.
int press_enter();

}  // namespace revutil
}  // namespace korrin
