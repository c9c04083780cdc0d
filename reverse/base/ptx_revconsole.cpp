#include "base/ptx_revconsole.h"

#include <cstdarg>
#include <cstdio>
#include <memory>
#include <new>

#include "runtime/ptx_compat.h"

namespace korrin {

void StdoutSink::write(const char* text) { std::fputs(text, stdout); }

bool StderrProgress::step(int index, int total, const char* name) {
  std::fprintf(stderr, "progress %d/%d %s\n", index, total, name);
  std::fflush(stderr);
  return true;
}

namespace revutil {

ConsoleState& console() {
  static ConsoleState state;
  return state;
}

void note_read_file(const std::string& path) {
  if (!path.empty()) console().read_files.insert(path);
}

void record_problem(const std::string& kind, const std::string& detail) {
  ConsoleState& c = console();
  if (!c.problem_kind.empty()) return;
  c.problem_kind = kind;
  c.problem_detail = detail;
}

namespace {
constexpr size_t kFirstSize = 4096;
constexpr size_t kMaxSize = size_t{16} << 20;

// Printable ASCII, line feeds and tabs alone: nothing to escape.
bool plain_console_text(const std::string& text) {
  for (const char ch : text) {
    const auto b = static_cast<unsigned char>(ch);
    if ((b < 0x20 && b != '\n' && b != '\t') || b >= 0x7f) return false;
  }
  return true;
}
}  // namespace

FormatEnd format_va(const char* format, va_list args, std::size_t first_size, std::string& text) {
  std::unique_ptr<char[]> first(new char[first_size]);
  va_list a;
  va_copy(a, args);
  const int n = std::vsnprintf(first.get(), first_size, format, a);
  va_end(a);
  if (n >= 0 && static_cast<size_t>(n) < first_size) {
    text.assign(first.get(), static_cast<size_t>(n));
    return FormatEnd::Whole;
  }
  // The first buffer holds the text's first first_size - 1 bytes.
  text = n >= 0 ? std::string(first.get(), first_size - 1) : std::string();
  size_t size = n < 0 ? first_size * 2 : static_cast<size_t>(n) + 1;
  while (size <= kMaxSize) {
    std::unique_ptr<char[]> heap(new (std::nothrow) char[size]);
    if (!heap) return FormatEnd::NoMemory;
    va_list again;
    va_copy(again, args);
    const int m = std::vsnprintf(heap.get(), size, format, again);
    va_end(again);
    if (m >= 0 && static_cast<size_t>(m) < size) {
      text.assign(heap.get(), static_cast<size_t>(m));
      return FormatEnd::Whole;
    }
    size = m < 0 ? size * 2 : static_cast<size_t>(m) + 1;
  }
  return FormatEnd::Cut;
}

void say(const char* format, ...) {
  va_list args;
  va_start(args, format);
  // Whole up to 16 MiB, else the first 4095 bytes; empty when the heap cannot give a buffer.
  std::string text;
  if (format_va(format, args, kFirstSize, text) == FormatEnd::NoMemory) text.clear();
  va_end(args);
  // Names from the session reach the console as faltrix shows them: a control byte, an escape
  // sequence or a byte that is not UTF-8 is escaped, never handed to the terminal as it is.
  if (!plain_console_text(text)) text = compat::console_os_str(text);
  ConsoleState& c = console();
  if (c.capture) c.capture->append(text);
  if (c.sink) {
    c.sink->write(text.c_str());
  } else {
    std::fputs(text.c_str(), stdout);
  }
}

bool write_standard_stream(int stream, std::string_view bytes) {
  std::FILE* to = stream == 2 ? stderr : stdout;
  if (std::fflush(stdout) != 0) return false;
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), to) == bytes.size();
  return std::fflush(to) == 0 && written;
}

int press_enter() {
  say("\n  Press Enter to close.\n");
  std::fflush(stdout);
  return std::getchar();
}

}  // namespace revutil
}  // namespace korrin
