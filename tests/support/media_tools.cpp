#include "support/media_tools.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace korrin::testing {

bool run_tool(const std::vector<std::string>& argv) {
  if (argv.empty()) return false;
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int started = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (started != 0) return false;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool ffmpeg(const std::vector<std::string>& args, const std::filesystem::path& out) {
  std::vector<std::string> argv{"ffmpeg", "-y", "-v", "error", "-nostdin"};
  argv.insert(argv.end(), args.begin(), args.end());
  argv.push_back(out.string());
  return run_tool(argv) && std::filesystem::exists(out);
}

std::string be16(std::uint32_t v) {
  return {static_cast<char>(v >> 8), static_cast<char>(v)};
}
std::string be32(std::uint32_t v) { return be16(v >> 16) + be16(v & 0xffff); }
std::string be64(std::uint64_t v) {
  return be32(static_cast<std::uint32_t>(v >> 32)) + be32(static_cast<std::uint32_t>(v));
}
std::string box(std::string_view type, std::string_view body) {
  return be32(static_cast<std::uint32_t>(8 + body.size())) + std::string(type) + std::string(body);
}
std::string box64(std::string_view type, std::string_view body) {
  return be32(1) + std::string(type) + be64(16 + body.size()) + std::string(body);
}
std::string full(std::uint8_t version, std::string_view rest) {
  return std::string(1, static_cast<char>(version)) + std::string(3, '\0') + std::string(rest);
}

}  // namespace korrin::testing
