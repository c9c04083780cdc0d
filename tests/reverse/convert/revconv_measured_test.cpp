// The plug-in knowledge stage on ReipTest: a copy whose Pro-Q 3 insert (0x6021) carries JUCE's
// tag 36 bytes before its settings is named by the class id built from its codes, with one
// console line; with --prefer-clap and a cache that holds its VST3 and CLAP builds it moves to
// the CLAP build with one line, and the state handed on for that build is its stored FFBS chunk.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "convert/ptx_revconv_state.h"
#include "decode/ptx_ptxread_inserts.h"
#include "rev_run.h"
#include "support/plain_sessions.h"
#include "support/rev_sessions.h"
#include "support/support.h"
#include "write/ptx_revfx_convert.h"
#include "write/ptx_revfx_measured.h"
#include "write/ptx_revfx_table.h"

namespace korrin {
namespace {

namespace fs = std::filesystem;

// Each test gets a new fixture object, so the bytes, the insert and the folder below are its own.
// A test calls read_reip() first to fill them, then convert() as often as it needs and checks the
// console text and the state the last run left behind.
class RevMeasured : public revtest::RevTest {
 protected:
  void SetUp() override {
    RevTest::SetUp();
    // Assigned after the base class's SetUp, so this choice of decoders is the one in force when
    // the test body starts.
    revdecoders::bound() = revdecoders::built();
  }

  // ReipTest's plain bytes, its Pro-Q 3 insert and the name its session stores for it.
  void read_reip() {
    plain_ = testing::plain_fixture("RP");
    ASSERT_FALSE(plain_.empty());
    std::vector<PluginInsert> inserts;
    ptxread::read_plugin_states(testing::data_of(plain_), plain_.size(), inserts);
    ASSERT_EQ(inserts.size(), 3u);
    proq_ = inserts[1];
    // Pins the insert to its known place: the first test patches bytes at a distance from this
    // insert's payload, so a different insert would make that edit meaningless.
    ASSERT_EQ(proq_.block_offset, 0x6021u);
    ASSERT_EQ(proq_.signature, "FabFFQ3p");
    std::map<std::string, std::string> types;
    ptxread::read_plugin_types(testing::data_of(plain_), plain_.size(), types);
    // operator[] yields an empty string when the session stores no name for this signature, which
    // the first test rules out before using it.
    type_name_ = types["FabFFQ3p"];
  }

  revtest::RunResult convert(const std::string& plain, RevOptions options) {
    const fs::path session = dir_.path() / "Reip Test.ptx";
    testing::write_file(session, testing::stored_session(plain));
    options.input = session.string();
    options.output = (dir_.path() / "out.rpp").string();
    // Both tests convert twice into the same out.rpp.
    options.overwrite = true;
    return run(options);
  }

  std::string plain_;
  PluginInsert proq_;
  std::string type_name_;
  testing::TempDir dir_;
};

// The search resumes one character after each hit, so overlapping hits count too: "aa" is found
// twice in "aaa".
std::size_t lines_holding(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

TEST_F(RevMeasured, ReipTestsProQ3TaggedJuceIsNamedFromItsCodes) {
  if (testing::fixtures_dir().empty()) GTEST_SKIP() << "no fixtures";
  read_reip();
  // A failed ASSERT inside read_reip() ends only that helper, not this test. The name is the last
  // thing it sets, so a name here means it ran to its end.
  ASSERT_FALSE(type_name_.empty());
  const std::string reason = "[JUCE: named from the codes Pro Tools stores, JUCE id form]";

  // As stored: no tag, nothing named.
  revtest::RunResult r = convert(plain_, {});
  ASSERT_EQ(r.result, 0) << r.console;
  EXPECT_EQ(lines_holding(r.console, reason), 0u) << r.console;
  EXPECT_TRUE(revfx::measured_tables().measured_named.empty());

  std::string tagged = plain_;
  // Four bytes replace four in a copy, so the length and every offset stay as they were and plain_
  // remains untagged.
  tagged.replace(proq_.payload_offset - 36, 4, "juce");
  r = convert(tagged, {});
  ASSERT_EQ(r.result, 0) << r.console;
  char line[512];
  // The name is padded to 46 columns and the newline is included, so the match covers the column
  // layout and the line's end.
  std::snprintf(line, sizeof line, "    FabFFQ3p -> %-46s %s\n", ("VST3: " + type_name_).c_str(), reason.c_str());
  EXPECT_EQ(lines_holding(r.console, line), 1u) << r.console;
  EXPECT_EQ(lines_holding(r.console, "[JUCE: "), 1u) << r.console;
  EXPECT_EQ(lines_holding(r.console, "[named by its measured"), 0u) << r.console;
  const revfx::PluginRow* row = revfx::find_plugin_row("FabFFQ3p");
  ASSERT_NE(row, nullptr);
  // The id is a fixed 16-digit prefix followed by the hex of the signature's characters.
  EXPECT_EQ(std::string(row->ident), "0{ABCDEF019182FAEB" + revfx::hex_digits("FabFFQ3p") + "}");
  EXPECT_EQ(std::string(row->display), "VST3: " + type_name_);
  EXPECT_EQ(revfx::measured_tables().measured_named, std::vector<std::string>{type_name_});
  // The note holds the bare name, without the "VST3: " of the row's display text.
  EXPECT_EQ(revconv::state().notes.plugin_display_names.at("FabFFQ3p"), type_name_);
}

TEST_F(RevMeasured, ReipTestUnderPreferClapTakesTheClapBuild) {
  if (testing::fixtures_dir().empty()) GTEST_SKIP() << "no fixtures";
  read_reip();
  const fs::path caches = dir_.path() / "caches";
  fs::create_directories(caches);
  std::string hex;
  // The explicit length 16 keeps the two trailing zero bytes. Without it the string would stop at
  // the first one, giving 14 bytes and 28 digits instead of 32. As unsigned char, 'V' (0x56)
  // indexes digits 5 and 6.
  for (unsigned char c : std::string("VSTFQ3ppro-q 3\0\0", 16)) {
    static const char* digits = "0123456789ABCDEF";
    hex += digits[c >> 4];
    hex += digits[c & 15];
  }
  testing::write_file(caches / "reaper-vstplugins64.ini",
                      "[vstcache]\nFabFilter Pro-Q 3.vst3=x,1{" + hex + "},Pro-Q 3 (FabFilter)\n");
  testing::write_file(caches / "reaper-clap-win64.ini",
                      "[FabFilter Pro-Q 3.clap]\n_=1\ncom.fabfilter.pro-q.3=0|Pro-Q 3 (FabFilter)\n");
  const std::string moved = "    FabFFQ3p -> CLAP: Pro-Q 3 (FabFilter)                      [--prefer-clap]\n";
  // Both passes use the same caches, so only the flag can account for a difference.
  for (const bool prefer : {false, true}) {
    SCOPED_TRACE(prefer ? "--prefer-clap" : "without --prefer-clap");
    RevOptions options;
    // Only the VST cache is passed by path; the CLAP cache merely lies in the same folder.
    options.vstini = (caches / "reaper-vstplugins64.ini").string();
    options.prefer_clap = prefer;
    const revtest::RunResult r = convert(plain_, options);
    ASSERT_EQ(r.result, 0) << r.console;
    EXPECT_EQ(lines_holding(r.console, "[--prefer-clap]"), prefer ? 1u : 0u) << r.console;
    EXPECT_EQ(lines_holding(r.console, moved), prefer ? 1u : 0u) << r.console;
    EXPECT_EQ(revconv::state().counts.clap_written, prefer ? 1u : 0u);
    EXPECT_EQ(revconv::state().counts.clap_kept_vst, 0u);
    const revfx::PluginRow* row = revfx::find_plugin_row("FabFFQ3p");
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(std::string(row->display), prefer ? "CLAP: Pro-Q 3 (FabFilter)" : "VST3: Pro-Q 3 (FabFilter)");
    if (!prefer) continue;
    EXPECT_EQ(std::string(row->ident), "com.fabfilter.pro-q.3");
    EXPECT_EQ(std::string(row->file), "FabFilter Pro-Q 3.clap");
    const std::string state = revfx::convert_state(proq_, *row, plain_, false, false);
    // The stored payload must come through byte for byte, with no wrapper or re-encoding.
    EXPECT_EQ(state, plain_.substr(proq_.payload_offset, proq_.payload_length));
    EXPECT_EQ(state.substr(0, 4), "FFBS");
  }
}

}  // namespace
}  // namespace korrin
