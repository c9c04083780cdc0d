// The `<PROTOOLS` sub-blocks of middle-model output: written only for a ".quorvel" output that
// is not a check run, absent otherwise, and read back by the REAPER-to-model conversion as the
// Pro Tools flavor of the element they sit in.
#include <gtest/gtest.h>

#include <string>

#include "project/ptx_mmtext_rpp2mm.h"
#include "write/ptx_revrpp_comments.h"
#include "write/ptx_revrpp_envelope.h"
#include "write/ptx_revrpp_lines.h"
#include "write/ptx_revrpp_receive.h"
#include "reverse/write/revrpp_test_support.h"
#include "write/ptx_revrpp_state.h"

namespace korrin::revrpp {
namespace {

using ProtoolsTest = revtest::WriterTest;

TEST_F(ProtoolsTest, ModelOutputByPathAndCheck) {
  EXPECT_TRUE(wants_model_output("out/Song.quorvel", false));
  EXPECT_TRUE(wants_model_output("C:\\out\\SONG.QUORVEL", false));
  EXPECT_TRUE(wants_model_output(".QuorVel", false));
  EXPECT_FALSE(wants_model_output("out/Song.quorvel", true));
  EXPECT_FALSE(wants_model_output("out/Song.rpp", false));
  EXPECT_FALSE(wants_model_output("quorvel", false));
  EXPECT_FALSE(wants_model_output("", false));
}

// One track as the writers make it: its colour record, a receive, its envelopes and comment.
std::string project_text() {
  WriterState& st = writer();
  st.colour_indices["Verb"] = 17;
  st.track_views["Verb"].comment = "long tail";
  st.comments_mode = 0;
  std::string text =
      "<REAPER_PROJECT 0.1 \"7.0/linux\" 1700000000\n  SAMPLERATE 48000 0 0\n"
      "  <TRACK\n    NAME \"Verb\"\n";
  const std::string colour = color_index_line("Verb", "");
  if (st.model_output && !colour.empty()) text += "    <PROTOOLS\n      " + colour + "\n    >\n";
  ptxread::SendRec send;
  send.follow_main_pan = 1;
  send.has_bus_path = 1;
  send.bus_path_id = {1, 0x2A};
  ReceiveRec receive;
  write_receive(text, 0, -6, false, nullptr, nullptr, 0, 0, &send, receive);
  ptxread::AutoLane volume;
  volume.initial = -60;
  volume.points = {{48000, -60}, {96000, -300}};
  write_envelope(text, "VOLENV2", volume, kVolume, "    ", false);
  write_envelope(text, "VOLENV3", volume, kVolume, "    ", false);
  ptxread::AutoLane mute;
  mute.points = {{48000, 1}};
  write_envelope(text, "MUTEENV", mute, kMute, "    ", false);
  write_comment_item(text, "Verb", "", 1);
  text += "  >\n>\n";
  return text;
}

TEST_F(ProtoolsTest, PlainProjectHoldsNone) {
  const std::string text = project_text();
  EXPECT_EQ(text.find("PROTOOLS"), std::string::npos) << text;
  std::string model, error;
  EXPECT_TRUE(rpp2mm(text, model, error, false)) << error;
}

// The first word of the block that holds the line at `at`: the nearest line above it that opens a
// block at a smaller indent.
std::string enclosing(const std::string& model, std::size_t at) {
  const std::size_t line_start = model.rfind('\n', at) + 1;
  const std::size_t indent = at - line_start;
  std::size_t end = line_start - 1;
  while (end != std::string::npos && end > 0) {
    const std::size_t start = model.rfind('\n', end - 1) + 1;
    const std::size_t first = model.find_first_not_of(' ', start);
    if (first - start < indent && model[first] == '<') {
      return model.substr(first, model.find_first_of(" \n", first) - first);
    }
    end = start - 1;
  }
  return "";
}

TEST_F(ProtoolsTest, SubBlocksReadBackAsProToolsFlavors) {
  writer().model_output = true;
  const std::string text = project_text();
  std::string model, error;
  // The forward converter's plain reading refuses them; the reverse converter's reads them.
  EXPECT_FALSE(rpp2mm(text, model, error, false));
  error.clear();
  ASSERT_TRUE(rpp2mm(text, model, error, true)) << error;
  // Each record sits inside a Pro Tools flavor block, in the section of its element.
  struct Want {
    const char* record;
    const char* element;  // the section line that holds the flavor
  } wants[] = {
      {"COLOR index=17", "<TRACK"},
      {"FOLLOW_MAIN_PAN on=1", "<SEND"},
      {"BUS_PATH id=0000002a00000001", "<SEND"},
      {"VOLUME_LANE unit=samples base=0 points=2 initial_tenths_db=-60 travel=pt_fader", "<VOLENV2"},
      {"VOLUME_POINT position=96000 tenths_db=-300", "<VOLENV2"},
      {"TRIM_LANE unit=samples base=0 points=2 initial_tenths_db=-60", "<VOLENV3"},
      {"TRIM_POINT position=48000 tenths_db=-60", "<VOLENV3"},
  };
  for (const Want& w : wants) {
    const std::size_t at = model.find(w.record);
    ASSERT_NE(at, std::string::npos) << w.record << "\n" << model;
    const std::size_t flavor = model.rfind("<FLAVOR ", at);
    ASSERT_NE(flavor, std::string::npos) << w.record;
    EXPECT_EQ(model.compare(flavor, 16, "<FLAVOR PROTOOLS"), 0)
        << w.record << ": " << model.substr(flavor, 30);
    EXPECT_EQ(enclosing(model, flavor), w.element) << w.record;
  }
  EXPECT_EQ(model.find("<PROTOOLS\n"), std::string::npos) << model;
}

}  // namespace
}  // namespace korrin::revrpp
