// The program folder of the Windows build: the folder of the running .exe as Windows names it
// (not the folder of the name the program was started by), where the data files stand.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "driver/ptx_cli.h"
#include "platform/process.h"
#include "runtime/ptx_sysutil.h"
#include "platform/files.h"

namespace korrin {
namespace {

TEST(win_cli, the_program_folder_is_the_folder_of_the_exe) {
  const std::string self = platform::program_path("ignored.exe");
  ASSERT_TRUE(sysutil::is_file(self)) << self;
  // Started by any name (a relative one, or one with forward slashes), the folder is the
  // .exe's own.
  for (const char* name : {"faltrix", "./x/y/faltrix.exe", "C:/elsewhere/faltrix.exe"}) {
    SCOPED_TRACE(name);
    std::vector<char> arg0(name, name + std::strlen(name) + 1);
    char version[] = "--version";
    char* argv[] = {arg0.data(), version, nullptr};
    EXPECT_EQ(cli_main(2, argv), 0);
    EXPECT_EQ(program_folder(), sysutil::dirname(self));
  }
  // The data files are found there.
  for (const char* file : {"faltrix_empty_48k24.ptx", "faltrix_aaxtypes.tsv"}) {
    EXPECT_TRUE(sysutil::is_file(program_folder() + "\\" + file)) << file;
  }
}

TEST(win_cli, arguments_come_from_the_wide_command_line) {
  // This program's own command line, read back whole: as many arguments as the C runtime's
  // vector, its first the program.
  const std::vector<std::string> args = platform::program_arguments(__argc, __argv);
  ASSERT_EQ(args.size(), static_cast<std::size_t>(__argc));
  for (int i = 1; i < __argc; ++i) EXPECT_EQ(args[i], __argv[i]);
  EXPECT_EQ(sysutil::ext_lower(args[0]), ".exe");
}

}  // namespace
}  // namespace korrin
