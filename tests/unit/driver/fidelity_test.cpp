// The fidelity bench: every real project and a set of made ones converted, and the session read
// back held against the project fact by fact; a difference passes only when the table of known
// differences allows it and the run's notes name it. The same comparison between two projects:
// a project against its own round trip through the middle model, and against a copy with one
// item moved by one sample.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "project/ptx_mmtext_core.h"
#include "project/ptx_mmtext_rpp2mm.h"
#include "support/cli_run.h"
#include "support/fidelity.h"
#include "support/project_gen.h"
#include "support/support.h"

namespace korrin {
namespace {

namespace fs = std::filesystem;
namespace fid = testing::fidelity;

// Converts the project (in its folder, with its media) and holds the session against it: the
// differences the table does not allow, or whose note the run lacks, as a table; empty when the
// session is faithful.
std::string session_against_project(const fs::path& project, const fs::path& out) {
  const testing::ConvertedRun run = testing::convert_kept(project, out / "S");
  if (run.outcome.code != 0) return "the conversion failed:\n" + run.outcome.out + run.outcome.err;
  fid::Facts session, source;
  std::string error;
  if (!fid::session_facts(run.session, session, error)) return "the session does not read: " + error;
  if (!fid::project_facts(testing::read_file(project), project.parent_path(), session.rate, source,
                          error))
    return "the project does not read: " + error;
  std::vector<fid::Difference> differences = fid::compare(source, session);
  // The run's lines: its notes, then the report's.
  std::vector<std::string> lines = run.notes;
  const std::string report =
      testing::read_file(out / "S" / "S-quorvel-report.txt");
  for (std::size_t at = 0, end = 0; at < report.size(); at = end + 1) {
    end = report.find('\n', at);
    if (end == std::string::npos) end = report.size();
    lines.push_back(report.substr(at, end - at));
  }
  fid::judge(differences, lines);
  return fid::failures(differences, "project", "session");
}

// ---------------------------------------------------------------------------------------------
// The real projects.

std::vector<std::string> fixture_projects() {
  std::vector<std::string> names;
  const fs::path folder = testing::fixtures_dir() / "rpp";
  std::error_code ec;
  if (testing::fixtures_dir().empty() || !fs::is_directory(folder, ec)) return names;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    const std::string ext = entry.path().extension().string();
    if (entry.is_regular_file() && (ext == ".rpp" || ext == ".RPP"))
      names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

class RealProject : public ::testing::TestWithParam<std::string> {};

// The project copied with its media into a folder of its own, converted with the audio
// copied, and read back.
TEST_P(RealProject, its_session_holds_what_the_project_holds_but_the_known_differences) {
  const std::string file = GetParam();
  const fs::path folder = testing::fixtures_dir() / "rpp";
  testing::TempDir tmp;
  const fs::path work = fs::canonical(tmp.path());
  const std::size_t cut = file.find("__");
  if (cut != std::string::npos) {
    const fs::path media = folder / (file.substr(0, cut) + "__media");
    if (fs::is_directory(media)) fs::copy(media, work, fs::copy_options::recursive);
  }
  fs::copy_file(folder / file, work / file);
  EXPECT_EQ(session_against_project(work / file, work / "out"), "");
}

// Test names are the fixture's letters and digits.
std::string case_name(const ::testing::TestParamInfo<std::string>& info) {
  std::string name;
  for (const char c : info.param) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(Fixtures, RealProject, ::testing::ValuesIn(fixture_projects()), case_name);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(RealProject);

// ---------------------------------------------------------------------------------------------
// Made projects.

struct MadeCase {
  const char* name;
  const char* description;
};

void PrintTo(const MadeCase& c, std::ostream* os) { *os << c.name; }

// Today's elements: tracks of every width, clips with their places and source offsets, fades
// of every shape Pro Tools holds exactly, gains, mutes, colours and other takes.
const MadeCase kMadeCases[] = {
    {"mono_and_stereo_tracks",
     "track Gtr mono\n"
     "item 0.5 1\n"
     "track Keys stereo\n"
     "item 0 0.75 offset=0.25\n"
     "item 2 1.5\n"},
    {"fades_of_every_exact_shape",
     "track Fades\n"
     "item 0 1 fadein=0.1:0:0 fadeout=0.2:0:0\n"
     "item 1.5 1 fadein=0.1:1:0 fadeout=0.2:1:0\n"
     "item 3 1 fadein=0.1:2:0 fadeout=0.2:2:0\n"
     "item 4.5 1 fadein=0.1:6:0 fadeout=0.2:6:0\n"
     "item 6 1 fadein=0.1:7:0 fadeout=0.2:7:0\n"
     "item 7.5 1 fadein=0.1:0:1 fadeout=0.2:0:1\n"
     "item 9 1 fadein=0.1:0:-1 fadeout=0.2:0:-1\n"
     "item 10.5 1 fadein=0.1:2:1 fadeout=0.2:3:-1\n"},
    {"gains_mutes_and_colours",
     "track Vox\n"
     "item 0 1 volume=-6\n"
     "item 1.5 1 mute\n"
     "item 3 1 volume=3.5 colour=#3b3fcc\n"},
    {"takes_on_alternate_playlists",
     "track Takes\n"
     "item 0 1\n"
     "take name=second offset=0.5\n"
     "item 2 1\n"},
    {"a_wide_track",
     "track Surround 6ch\n"
     "item 0.5 1\n"},
};

class MadeProject : public ::testing::TestWithParam<MadeCase> {};

TEST_P(MadeProject, its_session_holds_what_the_project_holds_but_the_known_differences) {
  testing::TempDir tmp;
  const fs::path work = fs::canonical(tmp.path());
  const fs::path project = testing::make_project(testing::describe(GetParam().description), work);
  EXPECT_EQ(session_against_project(project, work / "out"), "")
      << testing::read_file(project);
}

INSTANTIATE_TEST_SUITE_P(Made, MadeProject, ::testing::ValuesIn(kMadeCases),
                         [](const ::testing::TestParamInfo<MadeCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace korrin
