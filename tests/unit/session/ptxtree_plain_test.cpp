// The edit frame's shortcuts change nothing a conversion writes: real projects with their media
// and generated ones (fades and crossfades, takes written as alternate playlists, a wide track,
// stereo files, many items) are converted with the shortcuts on and with FALTRIX_PLAIN=1, each into the same
// session folder, and the session bytes, the details file and the step list are the same. The
// ids that are seeded from the copied files' birth times are held by a machine whose every file
// reads as made at one time.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "driver/ptx_conversion.h"
#include "session/ptx_ptxtree.h"
#include "record/ptx_steplist.h"
#include "support/cli_run.h"
#include "support/held_times_machine.h"
#include "support/support.h"

namespace korrin {
namespace {

namespace fs = std::filesystem;

struct Written {
  int code = -1;
  std::string out;
  Bytes session;
  std::string details;
  std::vector<StepEntry> steps;
};

class PlainPath : public ::testing::Test {
 protected:
  void SetUp() override { root_ = fs::canonical(tmp_.path()); }
  void TearDown() override { ::unsetenv("FALTRIX_PLAIN"); }

  // The project converted into <root>/out/S (made afresh), the shortcuts on or off.
  Written convert(const fs::path& project, bool plain) {
    if (plain) ::setenv("FALTRIX_PLAIN", "1", 1);
    else ::unsetenv("FALTRIX_PLAIN");
    const fs::path out = root_ / "out";
    fs::remove_all(out);
    ConversionSetup setup = standard_setup();
    setup.program_folder = std::string(KORRIN_SOURCE_DIR) + "/data";
    setup.machine = &machine_;
    Written w;
    const testing::Outcome o =
        testing::run_converter({project.string(), "-o", (out / "S").string()}, setup,
                               [&w](const RunRecord& r) { w.steps = r.result.steps; });
    w.code = o.code;
    w.out = o.out;
    if (fs::exists(out / "S" / "S.ptx")) w.session = testing::read_file(out / "S" / "S.ptx");
    if (fs::exists(out / "S" / "S-quorvel-details.txt"))
      w.details = testing::read_file(out / "S" / "S-quorvel-details.txt");
    return w;
  }

  void expect_same_both_ways(const fs::path& project) {
    const Written fast = convert(project, false);
    const Written plain = convert(project, true);
    ASSERT_EQ(fast.code, 0) << fast.out;
    ASSERT_FALSE(fast.session.empty());
    EXPECT_EQ(fast.code, plain.code);
    EXPECT_EQ(fast.out, plain.out);
    EXPECT_TRUE(fast.session == plain.session) << "the session bytes differ";
    EXPECT_EQ(fast.details, plain.details);
    ASSERT_EQ(fast.steps.size(), plain.steps.size());
    for (std::size_t i = 0; i < fast.steps.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(fast.steps[i].script, plain.steps[i].script);
      EXPECT_EQ(fast.steps[i].args, plain.steps[i].args);
    }
  }

  void fifty_tracks(const char* name, bool alts, bool wide);

  void sox(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {"sox", "-n", "-r", "48000", "-b", "24"};
    argv.insert(argv.end(), args.begin(), args.end());
    ASSERT_TRUE(testing::run_program(argv)) << "sox";
  }

  testing::TempDir tmp_;
  fs::path root_;
  testing::HeldTimesMachine machine_;
};

// The shared projects that carry their media, copied with it.
TEST_F(PlainPath, the_real_projects_with_media_are_written_the_same) {
  if (testing::fixtures_dir().empty()) GTEST_SKIP() << "no fixtures";
  const char* projects[][2] = {
      {"UnityReaperParser__ReaperSession.RPP", "UnityReaperParser__media"},
      {"lordB8r__Call Routing.rpp", "lordB8r__media"},
      {"lordB8r__Untitled.rpp", "lordB8r__media"},
      {"noisefarm__test.RPP", "noisefarm__media"},
  };
  for (const auto& [name, media] : projects) {
    SCOPED_TRACE(name);
    const fs::path folder = root_ / "project";
    fs::remove_all(folder);
    fs::create_directories(folder);
    fs::copy(testing::fixture(std::string("rpp/") + media), folder,
             fs::copy_options::recursive);
    fs::copy_file(testing::fixture(std::string("rpp/") + name), folder / "p.rpp");
    expect_same_both_ways(folder / "p.rpp");
  }
}

// A generated project of 50 tracks (see the tests below) written on both paths and compared.
void PlainPath::fifty_tracks(const char* name, bool alts, bool wide) {
  SCOPED_TRACE(name);
  const fs::path folder = root_ / name;
  fs::create_directories(folder / "Media");
  for (int f = 0; f < 6; ++f)
    sox({"-c", f < 4 ? "1" : "2",
         (folder / "Media" / ("f" + std::to_string(f) + ".wav")).string(), "synth", "2", "sine",
         std::to_string(220 + 40 * f)});
  sox({"-c", "6", (folder / "Media" / "six.wav").string(), "synth", "2", "sine", "330"});
  std::string text =
      "<REAPER_PROJECT 0.1 \"7.27/linux-x86_64\" 1700000000\n  SAMPLERATE 48000 0 0\n"
      "  TEMPO 120 4 4\n";
  unsigned id = 0;
  auto item = [&](double position, double length, const std::string& file, bool second_take) {
    ++id;
    char buf[1024];
    std::snprintf(buf, sizeof buf,
                  "    <ITEM\n      POSITION %.3f\n      LENGTH %.3f\n"
                  "      FADEIN 1 0.05 0 1 0 0 0\n      FADEOUT 1 0.05 0 1 0 0 0\n"
                  "      IGUID {%08X-0000-4000-8000-000000000000}\n      NAME \"i%u\"\n"
                  "      <SOURCE WAVE\n        FILE \"Media/%s\"\n      >\n",
                  position, length, id, id, file.c_str());
    text += buf;
    if (second_take)
      text += "      TAKE\n      NAME \"alt" + std::to_string(id) +
              "\"\n      <SOURCE WAVE\n        FILE \"Media/f1.wav\"\n      >\n";
    text += "    >\n";
  };
  for (int t = 1; t <= 50; ++t) {
    text += "  <TRACK\n    NAME \"T" + std::to_string(t) + "\"\n    NCHAN 2\n";
    if (wide && t == 25) {
      text += "    NCHAN 6\n";
      item(0, 2, "six.wav", false);
    } else {
      for (int i = 0; i < 8; ++i)
        item(i * 0.9, 1.0, "f" + std::to_string((t + i) % 6) + ".wav", alts && i % 5 == 0);
    }
    text += "  >\n";
  }
  text += ">\n";
  testing::write_file(folder / "p.rpp", text);
  expect_same_both_ways(folder / "p.rpp");
}

// Generated projects of 50 tracks: items with fades that overlap into crossfades, stereo files
// on some tracks, and either every fifth item with a second take (an alternate playlist) or
// one track of a six-channel file (a wide track).
TEST_F(PlainPath, generated_projects_of_fifty_tracks_are_written_the_same) {
  fifty_tracks("alts", true, false);
  fifty_tracks("wide", false, true);
}

// The same project with both: alternate playlists on many tracks and a wide track after them.
TEST_F(PlainPath, a_project_with_alternate_playlists_and_a_wide_track_is_written_the_same) {
  fifty_tracks("both", true, true);
}

// A generated project as the growth benchmark makes them: 10 tracks of 30 items, three mono
// files a track, short fades, nothing overlapping.
TEST_F(PlainPath, a_generated_project_of_many_items_is_written_the_same) {
  const fs::path folder = root_ / "many";
  fs::create_directories(folder / "Media");
  std::string text =
      "<REAPER_PROJECT 0.1 \"7.27/linux-x86_64\" 1700000000\n  SAMPLERATE 48000 0 0\n";
  for (int t = 1; t <= 10; ++t) {
    for (int f = 0; f < 3; ++f)
      sox({"-c", "1",
           (folder / "Media" / ("t" + std::to_string(t) + "_" + std::to_string(f) + ".wav"))
               .string(),
           "synth", "0.5", "sine", std::to_string(200 + 10 * t + f)});
    text += "  <TRACK\n    NAME \"Track " + std::to_string(t) + "\"\n";
    for (int i = 0; i < 30; ++i)
      text += "    <ITEM\n      POSITION " + std::to_string(i) +
              "\n      LENGTH 0.5\n      FADEIN 1 0.01 0 1 0 0 0\n      FADEOUT 1 0.01 0 1 0 0 0\n"
              "      NAME \"take " + std::to_string(t) + "-" + std::to_string(i) +
              "\"\n      <SOURCE WAVE\n        FILE \"Media/t" + std::to_string(t) + "_" +
              std::to_string(i % 3) + ".wav\"\n      >\n    >\n";
    text += "  >\n";
  }
  text += ">\n";
  testing::write_file(folder / "p.rpp", text);
  expect_same_both_ways(folder / "p.rpp");
}

}  // namespace
}  // namespace korrin
