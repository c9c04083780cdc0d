// The built faltrix converting a long file to the session's rate: its whole copy path (the
// probe, the converted copy, the planned frames, the clips and the session read back) holds a
// few MiB whatever the file's length, where a copy made whole held the file and its copy.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/support.h"

namespace korrin {
namespace {

namespace fs = std::filesystem;

const std::string kFaltrix = std::string(KORRIN_BINARY_DIR) + "/faltrix";

// This process's resident memory in KiB.
long long resident_kib() {
  std::ifstream in("/proc/self/status");
  for (std::string line; std::getline(in, line);)
    if (line.rfind("VmRSS:", 0) == 0) return std::stoll(line.substr(6));
  return -1;
}

// Runs the program, its output into the file (errors discarded); its exit status and its peak
// resident memory.
int run_measured(const std::vector<std::string>& argv, const std::string& output,
                 long long& peak_kib) {
  const pid_t child = ::fork();
  if (child < 0) return -1;
  if (child == 0) {
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    if (!std::freopen(output.c_str(), "w", stdout)) ::_exit(126);
    if (!std::freopen("/dev/null", "w", stderr)) ::_exit(126);
    ::execv(args[0], args.data());
    ::_exit(127);
  }
  int status = 0;
  rusage usage{};
  if (::wait4(child, &status, 0, &usage) != child) return -1;
  peak_kib = usage.ru_maxrss;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(faltrix_longcopy, ten_minutes_converted_in_a_few_mib) {
  std::string out;
  if (!testing::program_output({"sox", "--version"}, out)) GTEST_SKIP() << "no sox";
  if (!fs::exists(kFaltrix)) GTEST_SKIP() << "faltrix is not built";
  testing::TempDir tmp;
  const std::string root = fs::canonical(tmp.path()).string();
  // Ten minutes of stereo 16-bit at 44.1 kHz (106 MB, its copy at 48 kHz 115 MB) among two
  // seconds at the project's 48 kHz, so that the session is at 48 kHz.
  const struct {
    const char* name;
    const char* rate;
    const char* seconds;
  } files[] = {{"long.wav", "44100", "600"}, {"a.wav", "48000", "1"}, {"b.wav", "48000", "1"}};
  std::string project = "<REAPER_PROJECT 0.1 \"7.0\" 1700000000\n  SAMPLERATE 48000 0 0\n";
  for (const auto& f : files) {
    ASSERT_TRUE(testing::run_program({"sox", "-n", "-r", f.rate, "-b", "16", "-c", "2",
                                      root + "/" + f.name, "synth", f.seconds, "pinknoise"}));
    project += std::string("  <TRACK\n    <ITEM\n      POSITION 0\n      LENGTH ") + f.seconds +
               "\n      <SOURCE WAVE\n        FILE \"" + f.name + "\"\n      >\n    >\n  >\n";
  }
  testing::write_file(root + "/p.rpp", project + ">\n");
  const long long before = resident_kib();
  long long peak = 0;
  ASSERT_EQ(run_measured({kFaltrix, root + "/p.rpp", "-o", root + "/out/S"}, root + "/run.txt",
                         peak),
            0);
  // The child begins as a copy of this process: its own part is what it added to that.
  EXPECT_LT(peak - before, 48 * 1024) << "KiB at the peak, " << before << " KiB before";
  EXPECT_EQ(fs::file_size(root + "/out/S/Audio Files/long.wav"), 44u + 600u * 48000u * 4u);
  const std::string printed = testing::read_file(root + "/run.txt");
  EXPECT_NE(printed.find("(0 decoded, 1 converted to 48000 Hz)"), std::string::npos) << printed;
}

}  // namespace
}  // namespace korrin
