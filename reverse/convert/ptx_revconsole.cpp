#include "convert/ptx_revconsole.h"

#include <cstdarg>
#include <cstdio>
#include <memory>
#include <new>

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

void record_problem(const std::string& kind, const std::string& detail) {
  ConsoleState& c = console();
  if (!c.problem_kind.empty()) return;
  c.problem_kind = kind;
  c.problem_detail = detail;
}

namespace {

constexpr size_t kStackSize = 4096;
constexpr size_t kMaxSize = size_t{16} << 20;

// Formats into a stack buffer first, then into heap buffers of the size the text needs (doubling
// when the formatter reports an error), never above 16 MiB: beyond it the first attempt's text,
// cut to 4095 bytes, is used; a heap that cannot give the buffer gives an empty text.
std::string format_text(const char* format, va_list args) {
  char stack[kStackSize];
  va_list first;
  va_copy(first, args);
  int n = std::vsnprintf(stack, kStackSize, format, first);
  va_end(first);
  if (n >= 0 && static_cast<size_t>(n) < kStackSize) return std::string(stack, static_cast<size_t>(n));
  // The stack buffer holds the text's first kStackSize - 1 bytes.
  std::string cut = n >= 0 ? std::string(stack, kStackSize - 1) : std::string();
  size_t size = n < 0 ? kStackSize * 2 : static_cast<size_t>(n) + 1;
  while (size <= kMaxSize) {
    std::unique_ptr<char[]> heap(new (std::nothrow) char[size]);
    if (!heap) return std::string();
    va_list again;
    va_copy(again, args);
    int m = std::vsnprintf(heap.get(), size, format, again);
    va_end(again);
    if (m >= 0 && static_cast<size_t>(m) < size) return std::string(heap.get(), static_cast<size_t>(m));
    size = m < 0 ? size * 2 : static_cast<size_t>(m) + 1;
  }
  return cut;
}

}  // namespace

void say(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = format_text(format, args);
  va_end(args);
  ConsoleState& c = console();
  if (c.capture) c.capture->append(text);
  if (c.sink) {
    c.sink->write(text.c_str());
  } else {
    std::fputs(text.c_str(), stdout);
  }
}

int press_enter() {
  say("\n  Press Enter to close.\n");
  std::fflush(stdout);
  return std::getchar();
}

}  // namespace revutil
}  // namespace korrin
