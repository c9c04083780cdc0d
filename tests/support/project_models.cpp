/*
 * Builds REAPER project text by joining strings and converts it with rpp2mm, or runs a project
 * file through the program's reader and keeps what that hands on. The texts nest: midi_item_text
 * goes into the lines of track_text, whose result goes to model_of_tracks.
 */
#include "support/project_models.h"

#include <gtest/gtest.h>

#include <vector>

#include "driver/ptx_readproject.h"
#include "record/ptx_runrecord.h"
#include "project/ptx_mmtext_rpp2mm.h"
#include "support/support.h"

namespace korrin::testing {

std::string model_of_tracks(const std::string& tracks) {
  const std::string project =
      "<REAPER_PROJECT 0.1 \"7.0/linux\" 1700000000\n  SAMPLERATE 48000 0 0\n" + tracks + ">\n";
  std::string model, error;
  // A failed conversion marks the test as failed but does not stop it, so the caller still gets
  // whatever the model holds.
  EXPECT_TRUE(rpp2mm(project, model, error, false)) << error;
  return model;
}

std::string track_text(const std::string& name, const std::string& lines) {
  return "  <TRACK\n    NAME \"" + name + "\"\n" + lines + "  >\n";
}

std::string midi_item_text(const std::string& name, const std::string& position,
                           const std::string& events) {
  // The events must end with a line end, or the closing bracket of SOURCE joins the last event's
  // line.
  return "    <ITEM\n      POSITION " + position + "\n      LENGTH 1\n      LOOP 0\n      NAME \"" +
         name + "\"\n      <SOURCE MIDI\n      HASDATA 1 960 QN\n      " + events +
         "      >\n    >\n";
}

bool any_holds(const std::vector<std::string>& texts, const std::string& part) {
  for (const std::string& t : texts)
    if (t.find(part) != std::string::npos) return true;
  return false;
}

bool read_project_model(const std::filesystem::path& project, std::string& model,
                        std::uint32_t& rate, std::string& error) {
  TempDir dir;
  RunRecord run;
  run.project_path = project.string();
  run.session_folder = (dir.path() / "out" / "S").string();
  std::int32_t exit_code = 0;
  // The callback takes the conversion's place: it copies out model and rate and reports success.
  return read_project_with(
      [&](RunRecord& r, const std::string& m, const std::vector<ItemFile>&, std::uint32_t at,
          std::string&, std::int32_t&) {
        model = m;
        rate = at;
        std::filesystem::create_directories(r.session_folder);
        return true;
      },
      run, error, exit_code);
}

}  // namespace korrin::testing
