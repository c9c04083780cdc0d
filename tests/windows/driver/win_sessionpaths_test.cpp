// The session's folder paths written from Windows folders: the shipped templates beside the
// program moved to a folder on a lettered drive, in a folder whose name holds letters outside
// the Basic Multilingual Plane, and read back.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "driver/ptx_conversion.h"
#include "driver/ptx_sessionpaths.h"
#include "media/ptx_volpath.h"
#include "platform/process.h"
#include "platform/system_machine.h"
#include "runtime/ptx_compat.h"
#include "session/ptx_ptxtree.h"
#include "runtime/ptx_sysutil.h"
#include "support/win_support.h"
#include "platform/files.h"

namespace korrin {
namespace {

using Paths = std::vector<std::pair<std::int32_t, Bytes>>;
const std::string kGuitar = "\xF0\x9F\x8E\xB8";

TEST(win_sessionpaths, shipped_templates_moved_to_a_windows_folder) {
  WinMachine m;
  install_path_hooks(m);
  // The templates stand beside the program, as they do beside faltrix.exe.
  const std::string folder = sysutil::dirname(platform::program_path(nullptr));
  wintest::TempDir tmp;
  const std::string session = tmp / ("My Song " + kGuitar);
  // The session's folder as the lists name it: the drive lowered, the rest as Windows gives it.
  std::string expected = m.abs_path(session);
  expected[0] = static_cast<char>(expected[0] | 0x20);
  for (const std::uint32_t rate : {44100u, 48000u, 96000u}) {
    SCOPED_TRACE(rate);
    const std::string name = session_template_name(rate);
    Bytes in;
    ASSERT_TRUE(sysutil::read_file(folder + "\\" + name, in)) << folder << "\\" << name;
    std::vector<std::string> notes;
    const Bytes out = sessionpaths::sessionpaths(in, session, "My Song " + kGuitar, notes);
    const std::string stem = name.substr(0, name.size() - 4);
    EXPECT_EQ(notes, std::vector<std::string>{
                         "the session's folders made " + expected +
                         ": in 0 audio track(s), 1 save(s) of its history and its bounce folder "
                         "(the empty session's were Macintosh HD\\Users\\Shared\\" +
                         stem + ")"});
    EXPECT_EQ(sessionpaths::session_folder_paths(out, {"Macintosh HD"}),
              (Paths{{0x2067, expected + "\\SessionTemplates"},
                     {0x204b, expected + "\\Bounced Files"}}));
    // The I/O settings file of the rate block is named the Windows way too.
    Bytes io_file = compat::pack_u32_le(7);
    for (const Bytes& part : sessionpaths::io_settings_file(true))
      io_file += compat::pack_u32_le(static_cast<std::uint32_t>(part.size())) + part;
    std::string plain, reason;
    ASSERT_TRUE(ptxtree::unscramble(out, plain, reason)) << reason;
    EXPECT_NE(plain.find(io_file), std::string::npos);
    EXPECT_EQ(plain.find("Macintosh HD"), std::string::npos);
  }
  // Either separator and "." or ".." parts: the same lists.
  const std::string name = session_template_name(48000);
  Bytes in;
  ASSERT_TRUE(sysutil::read_file(folder + "\\" + name, in));
  std::vector<std::string> notes;
  std::string odd = session;
  for (char& c : odd)
    if (c == '\\') c = '/';
  const Bytes a = sessionpaths::sessionpaths(in, session, "S", notes);
  const Bytes b = sessionpaths::sessionpaths(in, odd + "/x/..", "S", notes);
  EXPECT_EQ(sessionpaths::session_folder_paths(a, {}), sessionpaths::session_folder_paths(b, {}));
  clear_path_hooks();
}

}  // namespace
}  // namespace korrin
