// Test support on POSIX: programs started without a shell (the tools found on PATH), their exit
// status and their output, for support.h and media_tools.h. The Windows tests' build has its own
// (tests/windows/support/).
#include <errno.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>

#include "support/child_memory.h"
#include "support/media_tools.h"
#include "support/support.h"

namespace korrin::testing {

namespace {

// Starts the words (the program first, searched on PATH when search) with its output and errors
// on the null device, its input too when null_input, and waits: the exit status, -1 when it did
// not start or was ended by a signal.
int run_quietly(const std::vector<std::string>& words, bool search, bool null_input) {
  // args[0] must name a program below, so an empty list is answered as one that did not start.
  if (words.empty()) return -1;
  std::vector<char*> args;
  // posix_spawn wants an array of char pointers ended by a null one. The pointers refer into
  // words, so words must stay unchanged until the spawn returns.
  for (const std::string& a : words) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // On the null device a program that reads its input meets the end at once, instead of waiting on
  // or using up the test runner's own input.
  if (null_input) posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int started = search ? posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), ::environ)
                             : posix_spawn(&pid, args[0], &actions, nullptr, args.data(), ::environ);
  posix_spawn_file_actions_destroy(&actions);
  // The spawn calls return the error number itself and do not report through errno.
  if (started != 0) return -1;
  int status = 0;
  // A signal handled in this process can interrupt the wait with EINTR; the child still has to be
  // collected then, so the wait is repeated.
  while (::waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

// The child keeps this process's standard input here, while run_tool gives it the null device.
bool run_program(const std::vector<std::string>& argv) { return run_quietly(argv, true, false) == 0; }

bool run_tool(const std::vector<std::string>& argv) { return run_quietly(argv, true, true) == 0; }

bool program_output(const std::vector<std::string>& argv, std::string& out) {
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) return false;
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child's standard output becomes the write end of the pipe. Its copy of the read end is
  // closed, as only the parent reads.
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 1);
  posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int started = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), ::environ);
  // The parent closes its own write end before it reads: while one is open, read would wait and
  // never return 0. After a failed start no writer is left, so the loop ends at once and out stays
  // empty.
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipe_fds[1]);
  out.clear();
  char buf[4096];
  // The pipe is emptied before the wait, since a child that fills it blocks until somebody reads
  // and would never exit.
  for (ssize_t n; (n = ::read(pipe_fds[0], buf, sizeof buf)) > 0;)
    out.append(buf, static_cast<std::size_t>(n));
  ::close(pipe_fds[0]);
  if (started != 0) return false;
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool media_tools_run() { return true; }

int exit_status(const std::string& program, const std::vector<std::string>& args) {
  // The program's path goes in as argument 0 too, as programs expect.
  std::vector<std::string> words{program};
  words.insert(words.end(), args.begin(), args.end());
  return run_quietly(words, false, false);
}

// Runs work in a forked child, so that its memory and its changes stay out of the test process.
// The growth is the child's peak resident size after the work less its resident size just before.
// The child sends both results as one text, such as "5120\nok", and the parent splits it at the
// first newline, so the answer may hold newlines of its own.
bool child_memory_growth(const std::function<std::string()>& work, std::string& answer,
                         long long& growth_kib) {
  // stoll skips the blanks after the field name and stops at the unit, so "VmRSS:   5120 kB" gives
  // 5120; -1 means that no line begins with the field.
  auto kib = [](const char* field) {
    std::ifstream in("/proc/self/status");
    for (std::string line; std::getline(in, line);)
      if (line.rfind(field, 0) == 0) return std::stoll(line.substr(std::strlen(field)));
    return -1LL;
  };
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) {
    answer = "no pipe";
    return false;
  }
  const pid_t child = ::fork();
  if (child < 0) {
    ::close(pipe_fds[0]);
    ::close(pipe_fds[1]);
    answer = "no child";
    return false;
  }
  if (child == 0) {
    ::close(pipe_fds[0]);
    const long long before = kib("VmRSS:");
    const std::string said = work();
    const long long peak = kib("VmHWM:");
    const std::string report = std::to_string(peak - before) + "\n" + said;
    // _exit skips the exit handlers and the flushing of buffers copied by the fork, which would
    // otherwise happen in the child as well as in the parent.
    if (::write(pipe_fds[1], report.data(), report.size()) < 0) ::_exit(2);
    ::_exit(0);
  }
  ::close(pipe_fds[1]);
  std::string report;
  char buf[256];
  for (ssize_t n; (n = ::read(pipe_fds[0], buf, sizeof buf)) > 0;) report.append(buf, n);
  ::close(pipe_fds[0]);
  int status = 0;
  const bool ended = ::waitpid(child, &status, 0) == child && WIFEXITED(status) &&
                     WEXITSTATUS(status) == 0;
  const std::size_t cut = report.find('\n');
  // A child ended by a signal, one with a status other than 0 and a report without a newline all
  // fail alike. Whatever arrived goes into the answer, and growth_kib is left untouched.
  if (!ended || cut == std::string::npos) {
    answer = "the child did not end normally: " + report;
    return false;
  }
  growth_kib = std::stoll(report.substr(0, cut));
  answer = report.substr(cut + 1);
  return true;
}

}  // namespace korrin::testing
