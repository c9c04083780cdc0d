// A project of more tracks than a session holds, end to end through the program entry: the
// session takes the first 255 tracks, every track after them is named in a NOT WRITTEN line,
// and neither the clips element nor the later elements that add tracks (the wide tracks with
// their buses, the video tracks) end the conversion for it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "driver/ptx_conversion.h"
#include "runtime/ptx_compat.h"
#include "session/ptx_ptxtree.h"
#include "session/ptx_tracklist.h"
#include "support/cli_run.h"
#include "support/failure.h"
#include "support/support.h"

namespace korrin {
namespace {

namespace fs = std::filesystem;

const std::string kData = std::string(KORRIN_SOURCE_DIR) + "/data";

std::string track_text(const std::string& name, const std::string& body) {
  return "  <TRACK\n    NAME \"" + name + "\"\n" + body + "  >\n";
}

std::string item_text(const std::string& name, const std::string& kind, const std::string& file,
                      const std::string& length) {
  return "    <ITEM\n      POSITION 0\n      LENGTH " + length + "\n      NAME \"" + name +
         "\"\n      <SOURCE " + kind + "\n        FILE \"" + file + "\"\n      >\n    >\n";
}

const std::string kFull =
    "the session already holds 255 tracks, the most a Pro Tools session holds (each track's "
    "number is one byte of the session's track list)";

// 300 mono tracks, each with one item, then a track of a 6-channel file (a wide track with its
// bus and returns) and a track of a movie (a video track): the first 255 tracks are the session's,
// in the project's order; tracks 256 to 300, the wide track and the video track each have their
// NOT WRITTEN line, their TRACK LIST rows say "not made", the run converts and leaves the inputs
// as they were.
TEST(FaltrixLimits, a_project_of_300_tracks_writes_the_255_a_session_holds) {
  testing::TempDir tmp;
  const std::string root = fs::canonical(tmp.path()).string();
  const std::string mono = root + "/take.wav";
  const std::string wide = root + "/surround.wav";
  const std::string movie = root + "/movie.mp4";
  ASSERT_TRUE(testing::run_program(
      {"sox", "-n", "-r", "48000", "-b", "24", "-c", "1", mono, "synth", "0.2", "sine", "440"}));
  ASSERT_TRUE(testing::run_program(
      {"sox", "-n", "-r", "48000", "-b", "24", "-c", "6", wide, "synth", "0.2", "sine", "440"}));
  ASSERT_TRUE(testing::run_program({"ffmpeg", "-y", "-v", "error", "-f", "lavfi", "-i",
                                    "testsrc=size=320x240:rate=25", "-frames:v", "10", "-c:v",
                                    "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p",
                                    movie}));
  std::string text = "<REAPER_PROJECT 0.1 \"7.0\" 1700000000\n  SAMPLERATE 48000 0 0\n";
  for (int k = 1; k <= 300; ++k) {
    const std::string n = std::to_string(k);
    text += track_text("T" + n, item_text("c" + n, "WAVE", mono, "0.1"));
  }
  text += track_text("Surround", "    NCHAN 6\n" + item_text("s", "WAVE", wide, "0.1"));
  text += track_text("Picture", item_text("movie.mp4", "VIDEO", movie, "0.4"));
  text += ">\n";
  const std::string project = root + "/big.rpp";
  testing::write_file(project, text);
  std::vector<Bytes> inputs;
  for (const std::string& path : {project, mono, wide, movie})
    inputs.push_back(testing::read_file(path));

  // The program's own setup (its passes and its audio copies), its data from the source tree.
  ConversionSetup setup = standard_setup();
  setup.program_folder = kData;
  const testing::Outcome o = testing::run_converter({project, "-o", root + "/out/S"}, setup);
  ASSERT_EQ(o.code, 0) << o.out.substr(o.out.size() > 3000 ? o.out.size() - 3000 : 0);
  EXPECT_EQ(o.out.find("Not converted"), std::string::npos);

  // The session read back: the first 255 project tracks, in order, and nothing else.
  const Bytes stored = testing::read_file(root + "/out/S/S.ptx");
  std::vector<std::string> names;
  ASSERT_EQ(testing::failure_of([&] {
              for (const SessionTrack& t : sessread::session_tracks(stored, {true, true, true}))
                names.push_back(t.kind_name + " " + t.name);
            }),
            "no failure");
  std::vector<std::string> expected;
  for (int k = 1; k <= 255; ++k) expected.push_back("audio T" + std::to_string(k));
  EXPECT_EQ(names, expected);

  // The notes, one a line on the console (the details file folds them).
  const std::string& notes = o.out;
  const std::string report = testing::read_file(root + "/out/S/S-quorvel-report.txt");
  for (int k = 256; k <= 300; ++k) {
    const std::string n = std::to_string(k);
    EXPECT_TRUE(compat::contains(notes, "\nTrack NOT WRITTEN (track 'T" + n + "'): " + kFull +
                                              ", so the track is not made and none of its 1 "
                                              "item(s) is written\n"))
        << n;
    EXPECT_TRUE(compat::contains(report, "\n  " + n + " T" + n + " ")) << n;
  }
  EXPECT_TRUE(compat::contains(notes, "\nTrack NOT WRITTEN (track 301 'Surround'): the session "))
      << notes.substr(notes.size() > 6000 ? notes.size() - 6000 : 0);
  EXPECT_TRUE(compat::contains(notes, "\nVideo NOT WRITTEN (video track 'Picture'): " + kFull +
                                            ", so the track is not made and none of its 1 clip(s) "
                                            "is written\n"));
  EXPECT_FALSE(fs::exists(root + "/out/S/Video Files/movie.mp4"));
  // No note says that the tracks not made are written.
  EXPECT_FALSE(compat::contains(notes, "\nNOTE (track 301 'Surround'): it plays a file of "));
  EXPECT_FALSE(compat::contains(notes, "is written on a VIDEO track"));
  // The TRACK LIST: the tracks made are audio, every other is not made.
  for (const std::string& line : str_split(report, '\n')) {
    if (line.rfind("  256 T256 ", 0) == 0 || line.rfind("  300 T300 ", 0) == 0) {
      EXPECT_TRUE(compat::contains(line, "not made")) << line;
    }
    if (line.rfind("  301 Surround ", 0) == 0) {
      EXPECT_TRUE(compat::contains(line, "not made")) << line;
    }
    if (line.rfind("  255 T255 ", 0) == 0) {
      EXPECT_TRUE(compat::contains(line, "mono audio")) << line;
    }
  }

  for (std::size_t k = 0; k < inputs.size(); ++k)
    EXPECT_EQ(testing::read_file(std::vector<std::string>{project, mono, wide, movie}[k]),
              inputs[k])
        << k;
}

}  // namespace
}  // namespace korrin
