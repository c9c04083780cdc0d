// FALTRIX_TIMING=1: the "[time]" line of every phase of a conversion, in order, and a "[sum]"
// line per named stage at the end, on standard error. The switch is read once per process, so
// this test has an executable of its own and sets it before anything asks.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "platform/process.h"
#include "driver/ptx_cli.h"
#include "driver/ptx_conversion.h"
#include "driver/ptx_readproject.h"
#include "driver/ptx_report.h"
#include "runtime/ptx_sysutil.h"
#include "support/cli_run.h"
#include "support/support.h"

namespace korrin {
namespace {

namespace fs = std::filesystem;

TEST(faltrix_timing, every_phase_and_stage_is_timed) {
  sysutil::set_env("FALTRIX_TIMING", "1");
  ASSERT_TRUE(sysutil::timing_on());
  testing::TempDir tmp;
  const std::string root = fs::canonical(tmp.path()).string();
  testing::write_file(root + "/p.rpp", "<REAPER_PROJECT\n  SAMPLERATE 48000 0 0\n>\n");
  ConversionSetup setup = standard_setup();
  setup.program_folder = std::string(KORRIN_SOURCE_DIR) + "/data";
  const testing::Outcome o = testing::run_converter({root + "/p.rpp", "-o", root + "/S"}, setup);
  const std::string& err = o.err;
  ASSERT_EQ(o.code, 0);

  const std::regex time_line(R"(\[time\] (.{24}) +[0-9]+\.[0-9]{3} s)");
  const std::regex sum_line(R"(\[sum\] (.{24}) +[0-9]+\.[0-9]{3} s in [0-9]+ call\(s\))");
  std::vector<std::string> phases;
  std::vector<std::string> stages;
  std::istringstream lines(err);
  for (std::string line; std::getline(lines, line);) {
    std::smatch m;
    auto label = [&m] {
      std::string s = m[1].str();
      return s.substr(0, s.find_last_not_of(' ') + 1);
    };
    if (std::regex_match(line, m, time_line)) {
      phases.push_back(label());
    } else if (std::regex_match(line, m, sum_line)) {
      stages.push_back(label());
    } else {
      ADD_FAILURE() << "not a timing line: " << line;
    }
  }
  const std::vector<std::string> pass = {"(before apply)",
                                         "apply_pt",
                                         "clips",
                                         "mutes",
                                         "mix",
                                         "strips",
                                         "widen_probe",
                                         "sends",
                                         "widebus+masterpan",
                                         "master",
                                         "notes",
                                         "tempo",
                                         "midi",
                                         "inst_sends",
                                         "plugins",
                                         "groups",
                                         "ticks",
                                         "video",
                                         "ara",
                                         "session"};
  std::vector<std::string> want = {"read project",   "rpp2mm",        "parse_rpp+item_files",
                                   "follow_rate",    "template+dirs", "load_plug_data",
                                   "(before apply)", "apply_pt",      "(media pass)",
                                   "copy_audio"};
  want.insert(want.end(), pass.begin(), pass.end());
  want.insert(want.end(), {"(apply tail)", "write session file", "write report"});
  EXPECT_EQ(phases, want);
  // The session's proof is a named stage of every pass.
  EXPECT_NE(std::find(stages.begin(), stages.end(), "Tree::parse"), stages.end());
  EXPECT_NE(std::find(stages.begin(), stages.end(), "index_model"), stages.end());
  // The key pairs element plans every chain in each pass, though it writes nothing.
  EXPECT_NE(std::find(stages.begin(), stages.end(), "mm2plugs:set_key_pairs"), stages.end());
}

}  // namespace
}  // namespace korrin
