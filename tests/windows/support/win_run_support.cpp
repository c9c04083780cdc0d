// The shared test support's program runs (support/support.h, support/media_tools.h) in the
// Windows tests' build: programs started by CreateProcessW, never through a shell, their
// arguments quoted as the C runtime reads them back. A name without a folder is searched as
// Windows searches it (the Linux tools the Linux tests start are not found under Wine, and the
// cases that need them are Linux's alone).
#include <windows.h>

#include <string>
#include <vector>

#include "runtime/ptx_utf16.h"
#include "support/media_tools.h"
#include "support/support.h"

namespace korrin::testing {
namespace {

std::wstring wide(const std::string& text) {
  const std::u16string units = sysutil::utf8_to_utf16(text);
  return std::wstring(units.begin(), units.end());
}

// One argument quoted as CommandLineToArgvW and the C runtime read it back.
void append_quoted(std::wstring& line, const std::wstring& arg) {
  if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
    line += arg;
    return;
  }
  line += L'"';
  std::size_t slashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++slashes;
      continue;
    }
    line.append(c == L'"' ? slashes * 2 + 1 : slashes, L'\\');
    slashes = 0;
    line += c;
  }
  line.append(slashes * 2, L'\\');
  line += L'"';
}

// Runs the words (the program first) with standard output into out (the null device when
// INVALID_HANDLE_VALUE) and errors discarded; the exit code, or -1 when it did not start.
// by_name: the program is searched as a command name, else it is the program file itself.
long run_words(const std::vector<std::string>& words, bool by_name, HANDLE out) {
  if (words.empty()) return -1;
  std::wstring line;
  for (const std::string& w : words) {
    if (!line.empty()) line += L' ';
    append_quoted(line, wide(w));
  }
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE null_io = CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                               &inherit, OPEN_EXISTING, 0, nullptr);
  if (null_io == INVALID_HANDLE_VALUE) return -1;
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = null_io;
  si.hStdOutput = out != INVALID_HANDLE_VALUE ? out : null_io;
  si.hStdError = null_io;
  PROCESS_INFORMATION pi{};
  const std::wstring program = wide(words[0]);
  const BOOL started = CreateProcessW(by_name ? nullptr : program.c_str(), line.data(), nullptr, nullptr, TRUE,
                                      CREATE_NO_WINDOW, nullptr, nullptr, &si, &pi);
  CloseHandle(null_io);
  if (!started) return -1;
  CloseHandle(pi.hThread);
  if (out != INVALID_HANDLE_VALUE) CloseHandle(out);
  WaitForSingleObject(pi.hProcess, INFINITE);
  DWORD code = 0;
  const BOOL known = GetExitCodeProcess(pi.hProcess, &code);
  CloseHandle(pi.hProcess);
  return known ? static_cast<long>(code) : -1;
}

}  // namespace

bool run_program(const std::vector<std::string>& argv) { return run_words(argv, true, INVALID_HANDLE_VALUE) == 0; }

bool program_output(const std::vector<std::string>& argv, std::string& out) {
  out.clear();
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE read_end = nullptr, write_end = nullptr;
  if (!CreatePipe(&read_end, &write_end, &inherit, 0)) return false;
  SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
  // The child holds the write end from here on; run_words closes this process's copy.
  const long code = run_words(argv, true, write_end);
  if (code < 0) CloseHandle(write_end);
  char buf[4096];
  DWORD n = 0;
  while (ReadFile(read_end, buf, sizeof buf, &n, nullptr) && n > 0) out.append(buf, n);
  CloseHandle(read_end);
  return code == 0;
}

bool media_tools_run() { return false; }

int exit_status(const std::string& program, const std::vector<std::string>& args) {
  std::vector<std::string> words{program};
  words.insert(words.end(), args.begin(), args.end());
  return static_cast<int>(run_words(words, false, INVALID_HANDLE_VALUE));
}

bool run_tool(const std::vector<std::string>& argv) { return run_words(argv, true, INVALID_HANDLE_VALUE) == 0; }

}  // namespace korrin::testing
