// morvent --learn: the chain's <VST line and state head read, the learned line appended beside
// the program, every refusal with its message and nothing written; and the base64 and word
// helpers it reads with.
#include "write/ptx_revlearn.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <gtest/gtest.h>

#include "platform/process.h"
#include "project/ptx_mmtext.h"
#include "reverse/convert/morvent_run.h"
#include "support/file_size_cap.h"
#include "support/support.h"

namespace korrin {
namespace {

std::string le32(uint32_t v) {
  std::string s;
  for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  return s;
}

constexpr uint32_t kMagic = 0xFEED5EEE;

// A REAPER state head: id, magic, the pins with masks of `width` bytes, the chunk size, the
// word 1 and the tail word.
std::string state_head(uint32_t magic, uint32_t n_in, uint32_t n_out, size_t width,
                       uint32_t chunk, uint32_t tail, uint32_t one = 1) {
  // Mask words above 64, so that a reading with the other mask width finds no pin count.
  auto masks = [width](uint32_t n) {
    std::string m;
    for (uint32_t i = 0; i < n; ++i) m += le32(0x10000u | i) + std::string(width - 4, '\0');
    return m;
  };
  return le32(0x12345678) + le32(magic) + le32(n_in) + masks(n_in) + le32(n_out) + masks(n_out) +
         le32(chunk) + le32(one) + le32(tail);
}

// The state's base64 lines as REAPER cuts them: one stream, the first line covering the head.
std::vector<std::string> state_lines(const std::string& head, const std::string& chunk) {
  const std::string all = mmtext::base64_encode(head + chunk);
  const size_t first = std::min(all.size(), (head.size() + 2) / 3 * 4);
  std::vector<std::string> lines{all.substr(0, first)};
  for (size_t at = first; at < all.size(); at += 64) lines.push_back(all.substr(at, 64));
  return lines;
}

const char kVstLine[] =
    "<VST \"VST: Pro-Q 3 (FabFilter)\" \"FabFilter Pro-Q 3.vst\" 0 \"\" "
    "1179797809<56535446515033> \"\"";

std::string chain_text(const std::vector<std::string>& state, const std::string& vst = kVstLine) {
  std::string t = "BYPASS 0 0 0\r\n" + vst + "\r\n";
  for (const std::string& l : state) t += "  " + l + "\r\n";
  return t + ">\r\nFLOATPOS 0 0 0 0\r\nFXID {1}\r\nWAK 0 0\r\n";
}

class RevLearn : public ::testing::Test {
 protected:
  void SetUp() override { testing::reset_entry_state(); }
  void TearDown() override { testing::reset_entry_state(); }
  // learn_plugin on a chain file holding the text, the program in the temporary folder.
  testing::MorventRun learn(const std::string& text, const std::string& signature = "FbQ3AbCd") {
    testing::write_file(chain(), text);
    testing::MorventRun r;
    ::testing::internal::CaptureStdout();
    r.code = revmain::learn_plugin(chain(), signature, program());
    std::fflush(stdout);
    r.out = ::testing::internal::GetCapturedStdout();
    return r;
  }
  std::string chain() const { return (dir.path() / "one.RfxChain").string(); }
  std::string program() const { return (dir.path() / "bin" / "morvent").string(); }
  std::string list() const { return (dir.path() / "bin" / "morvent-plugins.txt").string(); }
  std::string listed() const {
    return std::filesystem::exists(list()) ? testing::read_file(list()) : std::string("<none>");
  }
  void SetUpBin() { std::filesystem::create_directories(dir.path() / "bin"); }
  testing::TempDir dir;
};

TEST_F(RevLearn, AppendsTheLearnedLine) {
  SetUpBin();
  const std::string chunk = "FabF" + std::string(12, 'x');
  const testing::MorventRun r =
      learn(chain_text(state_lines(state_head(kMagic, 2, 2, 8, 16, 7), chunk)));
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out,
            "\n  learned from " + chain() +
                "\n"
                "    display  VST: Pro-Q 3 (FabFilter)\n"
                "    file     FabFilter Pro-Q 3.vst\n"
                "    ident    1179797809<56535446515033>\n"
                "    pins     2 in, 2 out    tail word 7    chunk 16 bytes\n"
                "\n  appended to " + list() +
                "\n"
                "  The IDENTITY is now known: this plug-in will be inserted in the\n"
                "  right slot, in the right order, with its bypass state.\n"
                "  Its REAPER state uses a container this build can write, so its\n"
                "  Pro Tools SETTINGS will transfer too, not just the identity.\n");
  const std::string line =
      "FbQ3AbCd | VST: Pro-Q 3 (FabFilter) | FabFilter Pro-Q 3.vst | 1179797809<56535446515033> | "
      "2 | 2 | 7 | Default Setting\n";
  EXPECT_EQ(listed(), line);
  // Learning again appends; the earlier line stays.
  EXPECT_EQ(learn(chain_text(state_lines(state_head(kMagic, 2, 2, 8, 16, 7), chunk)), "X").code,
            0);
  EXPECT_EQ(listed(), line + "X" + line.substr(8));
}

TEST_F(RevLearn, HeadVariants) {
  SetUpBin();
  struct Case {
    const char* what;
    std::string head;
    std::string chunk;
    const char* pins;  // the pins line(s) said
    const char* tail;  // the learned line after the identity
  };
  const std::string cannot =
      "    pins     could not be read from this header variant (FEED5EEE,\n"
      "             %zu bytes) - written as stereo 2 in / 2 out. If this\n"
      "             plug-in then loads with wrong routing, send this\n"
      "             .RfxChain file.\n";
  auto cannot_for = [&cannot](size_t n) {
    std::string t = cannot;
    t.replace(t.find("%zu"), 3, std::to_string(n));
    return t;
  };
  const std::vector<Case> cases = {
      {"magic FEED5EEF", state_head(0xFEED5EEF, 1, 2, 8, 4, 0), "abcd",
       "    pins     1 in, 2 out    tail word 0    chunk 4 bytes\n", " | 1 | 2 | 0\n"},
      {"4-byte pin masks after the 8-byte reading fails", state_head(kMagic, 2, 6, 4, 8, 3),
       "FabF1234", "    pins     2 in, 6 out    tail word 3    chunk 8 bytes\n",
       " | 2 | 6 | 3 | Default Setting\n"},
      {"64 pins each way", state_head(kMagic, 64, 64, 8, 0, 9), "",
       "    pins     64 in, 64 out    tail word 9    chunk 0 bytes\n", " | 64 | 64 | 9\n"},
      {"a head of 8 bytes", le32(1) + le32(kMagic), "", "", " | 2 | 2 | 0\n"},
      {"a head of 11 bytes", le32(1) + le32(kMagic) + "abc", "", "", " | 2 | 2 | 0\n"},
      {"no input pins", state_head(kMagic, 0, 2, 8, 4, 5), "FabF", "", " | 2 | 2 | 0\n"},
      {"65 output pins", state_head(kMagic, 2, 65, 8, 4, 5), "FabF", "", " | 2 | 2 | 0\n"},
      {"the word after the size is not 1", state_head(kMagic, 2, 2, 8, 4, 5, 2), "FabF", "",
       " | 2 | 2 | 0\n"},
      {"a chunk over 16 MiB", state_head(kMagic, 2, 2, 8, 16777217, 5), "FabF", "",
       " | 2 | 2 | 0\n"},
      {"a chunk of 16 MiB", state_head(kMagic, 2, 2, 8, 16777216, 5), "FabF",
       "    pins     2 in, 2 out    tail word 5    chunk 16777216 bytes\n",
       " | 2 | 2 | 5 | Default Setting\n"},
      {"a state that ends before the chunk tag is whole", state_head(kMagic, 2, 2, 8, 4, 5),
       "Fab", "    pins     2 in, 2 out    tail word 5    chunk 4 bytes\n", " | 2 | 2 | 5\n"},
      {"another chunk tag", state_head(kMagic, 2, 2, 8, 4, 5), "VstW",
       "    pins     2 in, 2 out    tail word 5    chunk 4 bytes\n", " | 2 | 2 | 5\n"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    std::filesystem::remove(list());
    const testing::MorventRun r = learn(chain_text(state_lines(k.head, k.chunk)));
    EXPECT_EQ(r.code, 0);
    // The head is the first state line decoded: the head, and what its last group holds more.
    const size_t head_size = std::min(k.head.size() + k.chunk.size(), (k.head.size() + 2) / 3 * 3);
    const std::string pins = *k.pins ? std::string(k.pins) : cannot_for(head_size);
    EXPECT_NE(r.out.find("    ident    1179797809<56535446515033>\n" + pins + "\n  appended"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(listed(), "FbQ3AbCd | VST: Pro-Q 3 (FabFilter) | FabFilter Pro-Q 3.vst | "
                        "1179797809<56535446515033>" + std::string(k.tail));
    const bool with_default = std::string(k.tail).find("Default") != std::string::npos;
    EXPECT_EQ(r.out.find("Its REAPER state uses a container") != std::string::npos, with_default);
    EXPECT_EQ(r.out.find("Its REAPER state does NOT use") != std::string::npos, !with_default);
  }
}

TEST_F(RevLearn, TheFirstPluginOfAChainIsLearned) {
  SetUpBin();
  const std::vector<std::string> first = state_lines(state_head(kMagic, 1, 1, 8, 4, 1), "FabF");
  const std::vector<std::string> second = state_lines(state_head(kMagic, 4, 4, 8, 4, 2), "FabF");
  std::string text = chain_text(first);
  // The second block's state lines never extend the first state.
  text += "BYPASS 0 0 0\n<VST \"VST: ReaEQ (Cockos)\" reaeq.so 0 \"\" 1919247729<5653> \"\"\n";
  for (const std::string& l : second) text += "  " + l + "\n";
  text += ">\n";
  EXPECT_EQ(learn(text).code, 0);
  EXPECT_EQ(listed(), "FbQ3AbCd | VST: Pro-Q 3 (FabFilter) | FabFilter Pro-Q 3.vst | "
                      "1179797809<56535446515033> | 1 | 1 | 1 | Default Setting\n");
}

TEST_F(RevLearn, Refusals) {
  SetUpBin();
  const std::vector<std::string> good = state_lines(state_head(kMagic, 2, 2, 8, 4, 5), "FabF");
  const std::string cannot_read = "  could not read the <VST line\n";
  const std::string not_chain = "  " + (dir.path() / "one.RfxChain").string() +
                                " does not look like an .RfxChain\n";
  struct Case {
    const char* what;
    std::string text;
    std::string signature;
    std::string said;
  };
  const std::vector<Case> cases = {
      {"no <VST line", "BYPASS 0 0 0\n<JS loser/3BandEQ \"\"\n  a\n>\n", "S", not_chain},
      {"a <VST line without state", std::string(kVstLine) + "\n", "S", not_chain},
      {"an empty file", "", "S", not_chain},
      {"an empty display name", chain_text(good, "<VST \"\" a.vst 0 \"\" 1<2> \"\""), "S",
       cannot_read},
      {"an empty identity", chain_text(good, "<VST \"VST: A\" a.vst 0 \"\""), "S", cannot_read},
      {"a display name holding the separator",
       chain_text(good, "<VST \"VST: A | B\" a.vst 0 \"\" 1<2> \"\""), "S", cannot_read},
      {"a file name holding a tab", chain_text(good, "<VST \"VST: A\" \"a\tb.vst\" 0 \"\" 1<2>"),
       "S", cannot_read},
      {"an identity holding the separator", chain_text(good, "<VST \"VST: A\" a.vst 0 \"\" \"1 | 2\""),
       "S", cannot_read},
      // The <VST line is split as the plug-in mapping splits it: at blanks only, and a quote
      // that is not closed gives nothing.
      {"an identity whose quote is not closed", chain_text(good, "<VST \"VST: A\" a.vst 0 \"\" \"1<2>"), "S",
       cannot_read},
      {"fields parted by tabs", chain_text(good, "<VST \"VST: A\"\ta.vst\t0\t\"\"\t1<2>"), "S", cannot_read},
      {"a signature holding the separator", chain_text(good), "AB | CD", cannot_read},
      {"a signature holding a control byte", chain_text(good), "AB\x1b[2J", cannot_read},
      {"a bad magic", chain_text(state_lines(state_head(0x12345678, 2, 2, 8, 4, 5), "FabF")), "S",
       "  header magic is 12345678, expected FEED5EEE/FEED5EEF - is this one plug-in?\n"},
      {"a head under 8 bytes", chain_text({mmtext::base64_encode(le32(1) + "\xEE\x5E\xED")}), "S",
       "  header magic is 00000000, expected FEED5EEE/FEED5EEF - is this one plug-in?\n"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    const testing::MorventRun r = learn(k.text, k.signature);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, k.said);
    EXPECT_EQ(listed(), "<none>");
  }
  // A chain that cannot be opened; a list that cannot be written (no folder for it).
  testing::MorventRun r;
  ::testing::internal::CaptureStdout();
  r.code = revmain::learn_plugin((dir.path() / "none").string(), "S", program());
  r.out = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, "  cannot open " + (dir.path() / "none").string() + "\n");
  std::filesystem::remove_all(dir.path() / "bin");
  r = learn(chain_text(good));
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out.substr(r.out.rfind("  cannot")), "  cannot write " + list() + "\n    Reason: the folder " +
                                                       (dir.path() / "bin").string() + " does not exist.\n");
#ifndef _WIN32  // a full device behind a link is POSIX's
  // A list that opens but does not take the line (a full disk) is no learned plug-in either.
  SetUpBin();
  std::filesystem::create_symlink("/dev/full", list());
  r = learn(chain_text(good));
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out.substr(r.out.rfind("  cannot")),
            "  cannot write " + list() + "\n    Reason: it is not a regular file (a device or a pipe).\n");
  EXPECT_EQ(r.out.find("appended"), std::string::npos);
  EXPECT_TRUE(std::filesystem::exists("/dev/full"));
#endif
}

// A chain path that names no regular file (a folder, a pipe, a device that never ends) or a file
// larger than a file is read whole up to is refused as the run's other inputs are, with what it
// is, never opened or waited on; nothing is learned and the list is not made.
TEST_F(RevLearn, AChainThatIsNoRegularFileIsSaidAsWhatItIs) {
  namespace fs = std::filesystem;
  SetUpBin();
  const std::string not_regular = "it is not a regular file (a device or a pipe)";
  struct Case {
    const char* what;
    std::string path;
    std::string why;
  };
  std::vector<Case> cases = {
      {"a folder", (dir.path() / "bin").string(), "it is a folder"},
      {"a file past the size limit", (dir.path() / "huge.RfxChain").string(),
       "it is larger than the 2 GiB a file is read whole up to"},
  };
  {
    // Sparse: its size alone is past the limit.
    std::FILE* f = std::fopen(cases.back().path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    fs::resize_file(cases.back().path, (std::uintmax_t{1} << 31) + 1);
  }
#ifndef _WIN32  // pipes and endless devices are POSIX's
  const std::string pipe = (dir.path() / "pipe.RfxChain").string();
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  cases.push_back({"a pipe without a writer", pipe, not_regular});
  cases.push_back({"a device that never ends", "/dev/zero", not_regular});
#endif
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::MorventRun r;
    ::testing::internal::CaptureStdout();
    r.code = revmain::learn_plugin(c.path, "S", program());
    std::fflush(stdout);
    r.out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, "  cannot open " + c.path + "\n    Reason: " + c.why + ".\n");
    EXPECT_EQ(listed(), "<none>");
  }
}

#ifndef _WIN32  // links and file-size caps are POSIX's
// The list is written whole through a private file renamed onto its name: a link planted there
// is neither replaced nor written through, and that is said; a line the disk does not take
// leaves the list as it was, says why, and leaves no private file.
TEST_F(RevLearn, ALinkAtTheListIsNeverWrittenThroughAndAFullDiskKeepsTheList) {
  namespace fs = std::filesystem;
  SetUpBin();
  const std::vector<std::string> good = state_lines(state_head(kMagic, 2, 2, 8, 4, 5), "FabF");
  const std::string line = "FbQ3AbCd | VST: Pro-Q 3 (FabFilter) | FabFilter Pro-Q 3.vst | "
                           "1179797809<56535446515033> | 2 | 2 | 5 | Default Setting\n";
  const fs::path outside = dir.path() / "outside.txt";
  testing::write_file(outside, "an earlier line\n");
  fs::create_symlink(outside, list());
  testing::MorventRun r = learn(chain_text(good));
  EXPECT_EQ(r.code, 1) << r.out;
  EXPECT_EQ(r.out.substr(r.out.rfind("  cannot")),
            "  cannot write " + list() + "\n    Reason: it is a symbolic link, which is never replaced nor written "
                                         "through.\n");
  EXPECT_TRUE(fs::is_symlink(list()));
  EXPECT_EQ(testing::read_file(outside), "an earlier line\n");
  fs::remove(list());
  r = learn(chain_text(good));
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_EQ(listed(), line);

  const std::string earlier(2000, 'e');
  testing::write_file(list(), earlier);
  {
    // Above the console's lines, which the test captures into a file, below the list's.
    testing::FileSizeCap cap(earlier.size() + 50);
    r = learn(chain_text(good));
  }
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out.substr(r.out.rfind("  cannot")),
            "  cannot write " + list() + "\n    Reason: the file is larger than this system allows.\n");
  EXPECT_EQ(listed(), earlier);
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir.path() / "bin")) names.push_back(e.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"morvent-plugins.txt"});
}
#endif

TEST(RevLearnHelpers, Base64WordsAndListPath) {
  EXPECT_EQ(revutil::base64_decode("TWFu"), "Man");
  EXPECT_EQ(revutil::base64_decode("TW\r\nF u=="), "Man");
  EXPECT_EQ(revutil::base64_decode("TWE="), "Ma");
  EXPECT_EQ(revutil::base64_decode("TQ=="), "M");
  EXPECT_EQ(revutil::base64_decode("+/+/"), "\xFB\xFF\xBF");
  EXPECT_EQ(revutil::base64_decode("!*"), "");
  const std::string b = "\x01\x02\x03\x04\x05";
  EXPECT_EQ(revutil::u32_at(b, 0), 0x04030201u);
  EXPECT_EQ(revutil::u32_at(b, 1), 0x05040302u);
  EXPECT_EQ(revutil::u32_at(b, 2), 0u);
  EXPECT_EQ(revutil::u32_at(b, 99), 0u);
  // Beside the program, joined with the system's separator (tests/windows/ has the Windows forms).
  const std::string sep = platform::path_separator();
  EXPECT_EQ(revutil::plugin_list_path("/opt/m/morvent"), "/opt/m" + sep + "morvent-plugins.txt");
  EXPECT_EQ(revutil::plugin_list_path("C:\\m\\morvent.exe"), "C:\\m" + sep + "morvent-plugins.txt");
  EXPECT_EQ(revutil::plugin_list_path("morvent"), "." + sep + "morvent-plugins.txt");
}

// Through the command line: the learn mode's line goes beside the program path.
TEST_F(RevLearn, FromTheCommandLine) {
  SetUpBin();
  testing::write_file(chain(), chain_text(state_lines(state_head(kMagic, 2, 2, 8, 4, 5), "FabF")));
  testing::FakeConvert fake;
  const testing::MorventRun r =
      testing::run_morvent({"--learn", chain(), "FbQ3AbCd"}, program(), fake.call());
  EXPECT_EQ(r.code, 0);
  EXPECT_TRUE(fake.calls.empty());
  EXPECT_NE(listed().find("FbQ3AbCd | VST: Pro-Q 3"), std::string::npos);
}

}  // namespace
}  // namespace korrin
