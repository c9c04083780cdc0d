// Track and item lines: the view lookups by two names, PLAYOFFS and SHOWINMIX with the view
// summary, the colour record, the channel count, polarity from Trim flips, and SysEx texts.
#include <gtest/gtest.h>

#include <string>

#include "write/ptx_revrpp_comments.h"
#include "write/ptx_revrpp_envelope.h"
#include "write/ptx_revrpp_lines.h"
#include "reverse/write/revrpp_test_support.h"
#include "write/ptx_revrpp_state.h"

namespace korrin::revrpp {
namespace {

using ptxread::TrackView;

using LinesTest = revtest::WriterTest;

TrackView view(int height, int automation_mode) {
  TrackView v;
  v.height = height;
  v.automation_mode = automation_mode;
  return v;
}

TEST_F(LinesTest, ViewLookupsTryBothNames) {
  auto& views = writer().track_views;
  views["Gtr"] = view(204, 1);
  views["Gtr"].soloed = 1;
  views["PT Bass"] = view(-1, 5);
  views["PT Bass"].solo_safe = 1;
  EXPECT_EQ(track_view_of("Gtr", "x"), &views["Gtr"]);
  EXPECT_EQ(track_view_of("Bass", "PT Bass"), &views["PT Bass"]);  // under the other name
  EXPECT_EQ(track_view_of("Keys", "Keys 2"), nullptr);
  EXPECT_EQ(track_height_of("Gtr", ""), 204);
  EXPECT_EQ(track_height_of("Bass", "PT Bass"), 0);  // a height of -1
  EXPECT_EQ(track_height_of("Keys", ""), 0);
  EXPECT_EQ(solo_of("Gtr", ""), 2);
  EXPECT_EQ(solo_of("Bass", "PT Bass"), 0);
  EXPECT_EQ(solo_safe_of("Bass", "PT Bass"), 1);
  EXPECT_EQ(solo_of("Keys", ""), 0);
  EXPECT_EQ(solo_safe_of("Keys", ""), 0);
}

TEST_F(LinesTest, AutomodeOfEachMode) {
  const int expected[] = {0, 1, 2, 4, 3, 4};
  for (int mode = -1; mode <= 6; ++mode) {
    writer().track_views["T"] = view(0, mode);
    const int want = mode >= 0 && mode <= 5 ? expected[mode] : 9;
    EXPECT_EQ(automode_of("T", "", 9), want) << mode;
  }
  EXPECT_EQ(automode_of("none", "", 7), 7);
}

TEST_F(LinesTest, PlayoffsWhenTheTrackHasAnOffset) {
  writer().playback_offsets["Kick"] = -480;
  std::string out;
  write_playoffs(out, "Drums", "Kick");
  write_playoffs(out, "Snare", "Snare");
  EXPECT_EQ(out, "    PLAYOFFS -480 2\n");
  EXPECT_EQ(writer().playoff_tracks, 1);
}

TEST_F(LinesTest, ShowInMixCountsEachKeyOnce) {
  auto& st = writer();
  TrackView hidden = view(92, 0);
  hidden.shown = 0;
  hidden.comment = "take 3";
  st.track_views["Vox"] = hidden;
  st.track_views["Keys"] = view(300, 1);
  std::string out;
  write_showinmix(out, "Vox", "");
  EXPECT_EQ(out, "    SHOWINMIX 0 0.6667 0.5 0 0.5 0 0 0 0\n");
  EXPECT_EQ(st.envelope_active, 0);  // automation Off
  // A second track under the counted name writes nothing more but still sets its activity.
  st.envelope_active = 1;
  out.clear();
  write_showinmix(out, "Vox", "Vox");
  EXPECT_EQ(out, "");
  EXPECT_EQ(st.envelope_active, 0);
  write_showinmix(out, "Pad", "Keys");  // found under the other name: that is the key
  EXPECT_EQ(st.envelope_active, 1);
  write_showinmix(out, "Nothing", "Nowhere");
  EXPECT_EQ(out, "");
  const ViewSummary& sum = st.view_summary;
  EXPECT_EQ(sum.hidden, 1);
  EXPECT_EQ(sum.hidden_names, " Vox");
  EXPECT_EQ(sum.commented_names, " Vox");
  EXPECT_EQ(sum.with_height, 2);
  EXPECT_EQ(sum.counted, (std::set<std::string>{"Keys", "Vox"}));
}

TEST_F(LinesTest, EnvelopesOfASecondTrackUnderACountedNameFollowItsMode) {
  auto& st = writer();
  st.track_views["Lead"] = view(0, 0);
  std::string out;
  write_showinmix(out, "Lead", "");
  write_comment_item(out, "Lead", "", 1);  // the end of the first track: ACT back to 1
  write_showinmix(out, "Lead", "");        // the second track written under that name
  ptxread::AutoLane lane;
  lane.points = {{48000, 0}};
  out.clear();
  write_envelope(out, "VOLENV2", lane, kVolume, "    ", false);
  EXPECT_NE(out.find("      ACT 0 -1\n"), std::string::npos) << out;
}

TEST_F(LinesTest, ColourLineAndWidth) {
  auto& st = writer();
  st.colour_indices["Gtr"] = 17;
  st.other_colours.insert("PT Bass");
  EXPECT_EQ(color_index_line("Gtr", ""), "COLOR index=17");
  EXPECT_EQ(color_index_line("x", "Gtr"), "COLOR index=17");
  EXPECT_EQ(color_index_line("Bass", "PT Bass"), "COLOR index=-2");
  EXPECT_EQ(color_index_line("Keys", "Keys"), "");
  st.track_widths["Mono"] = 1;
  EXPECT_EQ(track_width_of("Mono"), 1);
  EXPECT_EQ(track_width_of("Other"), 2);
}

TEST_F(LinesTest, PolarityFromTrimFlips) {
  auto& st = writer();
  // One Trim flipping only the left channel: no IPHASE, a split to the left.
  st.left_flips["Stereo"] = 1;
  EXPECT_EQ(polarity_counted("Stereo", ""), 0);
  EXPECT_EQ(st.polarity_split.at("Stereo"), 1);
  EXPECT_EQ(st.polarity_counted.count("Stereo"), 1u);
  EXPECT_EQ(st.polarity_tracks, 0);
  // A second Trim flipping the right channel: IPHASE 1, no split.
  st.polarity_split.clear();
  st.right_flips["Stereo"] = 1;
  EXPECT_EQ(polarity_counted("Stereo", ""), 1);
  EXPECT_TRUE(st.polarity_split.empty());
  EXPECT_EQ(st.polarity_tracks, 1);
  // Whole-signal flips, found under the other name without its lane suffix.
  st.whole_flips["Bass"] = 1;
  EXPECT_EQ(polarity_of("Bass alt", "Bass [lane:2]", false), 1);
  EXPECT_EQ(st.polarity_counted.count("Bass"), 0u);  // not recording
  st.whole_flips["Bass"] = 2;
  EXPECT_EQ(polarity_of("Bass", "", true), 0);
  EXPECT_EQ(st.polarity_counted.count("Bass"), 1u);
  // A whole flip and a right flip: only the left stays flipped.
  st.whole_flips["Keys"] = 1;
  st.right_flips["Keys"] = 1;
  EXPECT_EQ(polarity_of("Keys", "", true), 0);
  EXPECT_EQ(st.polarity_split.at("Keys"), 1);
  // Right only, under the other name.
  st.right_flips["PT Pad"] = 1;
  EXPECT_EQ(polarity_of("Pad", "PT Pad", true), 0);
  EXPECT_EQ(st.polarity_split.at("PT Pad"), 2);
  EXPECT_EQ(polarity_of("None", "", true), 0);
  EXPECT_EQ(st.polarity_counted.count("None"), 0u);
}

TEST_F(LinesTest, SysexBase64) {
  EXPECT_EQ(sysex_base64(""), "8Pc=");
  EXPECT_EQ(sysex_base64(std::string("\x7E\x7F\x09\x01", 4)), "8H5/CQH3");
  EXPECT_EQ(sysex_base64("A"), "8EH3");
  EXPECT_EQ(sysex_base64("AB"), "8EFC9w==");
}

}  // namespace
}  // namespace korrin::revrpp
