// The project of a mono "Gtr" and a stereo "Keys" made at test time, converted.
#include "support/made_project.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "driver/ptx_conversion.h"
#include "support/cli_run.h"
#include "support/media_tools.h"
#include "support/support.h"

namespace korrin::testing {

namespace fs = std::filesystem;

Bytes converted_gtr_keys(const fs::path& dir, const fs::path& folder) {
  for (const auto& [file, channels] : {std::pair{"gtr.wav", "1"}, std::pair{"keys.wav", "2"}})
    EXPECT_TRUE(run_tool({"sox", "-n", "-r", "48000", "-b", "24", "-c", channels,
                          (dir / file).string(), "synth", "0.2", "sine", "440"}));
  const fs::path project = dir / "made.rpp";
  std::string text = "<REAPER_PROJECT 0.1 \"7.0/linux\" 1700000000\n  SAMPLERATE 48000 0 0\n";
  for (const auto& [name, file] : {std::pair{"Gtr", "gtr.wav"}, std::pair{"Keys", "keys.wav"}})
    text += std::string("  <TRACK\n    NAME \"") + name +
            "\"\n    <ITEM\n      POSITION 0\n      LENGTH 0.2\n      <SOURCE WAVE\n        FILE \"" +
            file + "\"\n      >\n    >\n  >\n";
  text += ">\n";
  write_file(project, text);
  ConversionSetup setup = standard_setup();
  setup.program_folder = std::string(KORRIN_SOURCE_DIR) + "/data";
  const Outcome outcome = run_converter({project.string(), "-o", folder.string()}, setup);
  EXPECT_EQ(outcome.code, 0) << outcome.out << outcome.err;
  return read_file(folder / (folder.filename().string() + ".ptx"));
}

}  // namespace korrin::testing
