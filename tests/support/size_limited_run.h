// Test support: a program file run as a process of its own under a file size limit
// (RLIMIT_FSIZE, as `ulimit -f` sets it), set in the child before the program starts, with the
// signals at their defaults as a shell leaves them. Its standard output and error are read
// through a pipe, which the limit does not touch. POSIX only.
#pragma once

#ifndef _WIN32
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

namespace korrin::testing {

struct LimitedRun {
  int code = -1;   // the exit code, or -1 when a signal ended the run
  int signal = 0;  // the signal that ended it
  std::string out;  // standard output and error, as written
};

// Runs the program file (never searched on PATH, no shell) with the arguments in the folder,
// with the environment given and no file it writes allowed past limit bytes.
inline LimitedRun run_size_limited(const std::string& program, const std::vector<std::string>& args,
                                   const std::string& folder, std::uint64_t limit,
                                   const std::vector<std::string>& environment) {
  std::vector<std::string> words = {program};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  std::vector<std::string> env_words = environment;
  std::vector<char*> env;
  for (std::string& e : env_words) env.push_back(e.data());
  env.push_back(nullptr);

  LimitedRun run;
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) return run;
  struct rlimit cap;
  cap.rlim_cur = cap.rlim_max = static_cast<rlim_t>(limit);
  const pid_t pid = ::fork();
  if (pid < 0) {
    ::close(pipe_fds[0]);
    ::close(pipe_fds[1]);
    return run;
  }
  if (pid == 0) {
    // Only calls that are safe between fork and exec.
    sigset_t none;
    ::sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int sig = 1; sig < NSIG; ++sig) ::signal(sig, SIG_DFL);
    const int in = ::open("/dev/null", O_RDONLY);
    if (in < 0 || ::dup2(in, 0) < 0 || ::dup2(pipe_fds[1], 1) < 0 || ::dup2(pipe_fds[1], 2) < 0 ||
        ::chdir(folder.c_str()) != 0 || ::setrlimit(RLIMIT_FSIZE, &cap) != 0)
      ::_exit(127);
    ::close(pipe_fds[0]);
    ::close(pipe_fds[1]);
    ::execve(program.c_str(), argv.data(), env.data());
    ::_exit(127);
  }
  ::close(pipe_fds[1]);
  char buffer[4096];
  for (;;) {
    const ssize_t got = ::read(pipe_fds[0], buffer, sizeof buffer);
    if (got > 0) {
      run.out.append(buffer, static_cast<std::size_t>(got));
      continue;
    }
    if (got < 0 && errno == EINTR) continue;
    break;
  }
  ::close(pipe_fds[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status)) run.code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) run.signal = WTERMSIG(status);
  return run;
}

}  // namespace korrin::testing
#endif
