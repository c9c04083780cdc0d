// End to end under Windows: morvent.exe converts a session whose clip carries ARA data of a
// plug-in it does not convert itself, so it starts its helper zelbrin.exe from its own folder
// (CreateProcessW, no shell) with an info job and a conversion job, and writes the helper's
// answer into the project. The programs are copies of the built ones in a folder whose name a
// shell would split ("&", ";", a space) and that holds a letter outside the Basic Multilingual
// Plane; the session is a copy of TestPTX with an ARA document block and a clip entry for its
// clip "monoTone".
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/process.h"
#include "runtime/ptx_sysutil.h"
#include "support/plain_sessions.h"
#include "support/rev_sessions.h"
#include "support/session_builder.h"
#include "support/support.h"
#include "support/win_support.h"
#include "platform/files.h"

namespace korrin {
namespace {

using testing::block;
using testing::pt;

constexpr const char* kArchive = "com.example.ara.alpha";
constexpr const char* kClass = "0123456789ABCDEF0123456789ABCDEF";

std::string id_of(char c) { return std::string(16, c); }

// The session's ARA document of the plug-in "Alpha": its document file, one source with one
// modification, and the clip entry that gives "monoTone" that modification.
std::string ara_blocks() {
  const std::string document =
      block(0x480c, {pt(kArchive), block(0x4807, {std::string(12, '\0'), pt("Alpha")}), pt("ds_doc.dat"),
                     block(0x480b, {id_of('S'), pt("src_1.dat"), block(0x480a, {id_of('A'), pt("mod_1.dat")})})});
  const std::string clip =
      block(0x2629, {block(0x2628, {pt("monoTone"), std::string(4, '\0')}), std::string(8, '\0'), id_of('A')});
  return document + clip;
}

void put(const std::string& path, const std::string& bytes) {
  ASSERT_TRUE(sysutil::make_dirs(sysutil::dirname(path))) << path;
  ASSERT_TRUE(sysutil::write_file(path, bytes)) << path;
}

std::string read(const std::string& path) {
  std::string text;
  EXPECT_TRUE(sysutil::read_file(path, text)) << path;
  return text;
}

TEST(win_revhelper, morvent_exe_starts_zelbrin_exe_and_writes_its_answer) {
  std::string plain = testing::plain_fixture("TP");
  if (plain.empty()) GTEST_SKIP() << "no fixtures";
  plain += ara_blocks();
  const wintest::TempDir dir;
  const std::string session = dir / "Song.ptx";
  put(session, testing::stored_session(plain));
  for (const char* name : {"ds_doc.dat", "src_1.dat", "mod_1.dat"}) put(dir / "ARA Data\\Alpha\\" + name, "edits");

  // The programs and the helper's table (the answer file beside it) in a folder of their own.
  const std::string bin = dir / "Tools & more; x";
  const std::string built = wintest::from_linux(KORRIN_BINARY_DIR);
  for (const char* program : {"morvent.exe", "zelbrin.exe"})
    put(bin + "\\" + program, read(built + "\\" + program));
  put(bin + "\\zelbrin-plugins.tsv",
      std::string(kArchive) + "\tAlpha\tMaker A\t" + kClass + "\tAlpha.vst3\tanswer.bin\n");
  put(bin + "\\answer.bin", "ANSWER FROM THE HELPER");
  const std::string log = dir / "log";
  ASSERT_TRUE(sysutil::make_dirs(log));
  ASSERT_TRUE(sysutil::set_env("ZELBRIN_LOG", log));

  const std::string project = dir / "Song.rpp";
  EXPECT_EQ(testing::exit_status(bin + "\\morvent.exe", {session, "-o", project}), 0);
  sysutil::unset_env("ZELBRIN_LOG");
  const std::string text = read(project);
  // The answer, in base64, in the project's pooled ARA chunk; the clip's source named beside it.
  EXPECT_NE(text.find(std::string("  <ARA ") + kArchive + " 4\n    <BIN\n      QU5TV0VSIEZST00gVEhFIEhFTFBFUg==\n"),
            std::string::npos)
      << text.substr(0, 2000);
  EXPECT_NE(text.find("  ARA_POOLED_EDITS\n"), std::string::npos);
  // The helper saw two jobs, each as exactly "--job PATH", the path a Windows one in the run's
  // private folder.
  std::vector<std::string> names;
  ASSERT_TRUE(sysutil::list_dir(log, names));
  int argv_files = 0;
  for (const std::string& name : names) {
    if (name.size() < 5 || name.substr(name.size() - 5) != ".argv") continue;
    ++argv_files;
    const std::string args = read(log + "\\" + name);
    EXPECT_EQ(args.rfind("--job\n", 0), 0u) << args;
    EXPECT_NE(args.find("\\quorvel-ara-"), std::string::npos) << args;
    EXPECT_EQ(args.find('/'), std::string::npos) << args;
  }
  EXPECT_EQ(argv_files, 2);
}

}  // namespace
}  // namespace korrin
