// The sends planner over small made projects: the aux tracks, sends, buses, main outputs and
// notes it plans, its refusals, the project scan's rows and errors, and its memo.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/ptx_runtables.h"
#include "project/ptx_mmtext_rpp2mm.h"
#include "routing/ptx_mmsends.h"

namespace korrin {
namespace {

// The model of a project with the header lines and the tracks.
std::string model_of(const std::string& header, const std::string& tracks) {
  const std::string project = "<REAPER_PROJECT 0.1 \"7.0/linux\" 1700000000\n  SAMPLERATE 48000 0 0\n" +
                              header + tracks + ">\n";
  std::string model, error;
  EXPECT_TRUE(rpp2mm(project, model, error, false)) << error;
  return model;
}

std::string track(const std::string& name, const std::string& lines) {
  return "  <TRACK\n    NAME \"" + name + "\"\n" + lines + "  >\n";
}

const std::string kLaw = "  PANLAW 0.7071312\n  PANLAWFLAGS 3\n";
const std::string kItem =
    "    <ITEM\n      POSITION 0\n      LENGTH 1\n      <SOURCE WAVE\n        FILE \"a.wav\"\n      >\n    >\n";

SendsPlan plan_of(const std::string& model, const TrackWidths& widths, double rate = 48000) {
  SendsPlan plan;
  std::string error;
  EXPECT_TRUE(mmsends::plan(model, widths, {}, plan, error, rate)) << error;
  return plan;
}

TEST(mmsends, one_receive_from_a_mono_track) {
  const std::string model =
      model_of(kLaw, track("Gtr", kItem) + track("Verb", "    AUXRECV 0 0 1 0 0 0 0 0 0 -1:U 0 -1 ''\n"));
  const SendsPlan p = plan_of(model, {{"Gtr", 1}});
  EXPECT_EQ(p.error, "");
  for (auto& n : p.notes) std::cout << "N " << n << "\n";
  for (auto& n : p.unwritten) std::cout << "U " << n << "\n";
  ASSERT_EQ(p.aux_tracks.size(), 1u);
  EXPECT_EQ(p.aux_tracks[0].input_bus, "Bus 9-10");
  EXPECT_EQ(p.aux_tracks[0].fader, -30);
}

}  // namespace
}  // namespace korrin
