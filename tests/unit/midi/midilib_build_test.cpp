// The clips request turned into MIDI clips: every number exactly, every clip named after its
// track, nothing checked, sorted or dropped, and the colour -2 when none is set.
#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "midi/ptx_midilib_build.h"

namespace korrin {
namespace {

// Turns one request with extreme and odd numbers into clips and compares their fields one by one,
// to show that the builder copies values as they are.
BigInt big(std::int64_t v) { return BigInt::from_i64(v); }
MidiNote note(std::int64_t s, std::int64_t p, std::int64_t l, std::int64_t v, std::int64_t r) {
  return {big(s), big(p), big(l), big(v), big(r)};
}

TEST(midilib_build, clips_request) {
  PlannedMidiClip a;
  a.name = "A";
  a.start = std::numeric_limits<std::int64_t>::min();
  a.length = std::numeric_limits<std::int64_t>::max();
  a.offset = -1;
  a.notes = {{3, 2, 1, 0, -1}, {0, 0, 0, 0, 0}};
  a.muted_notes = {{0, 0, 0, 0, 0}};
  // Two streams of one control are refused when clips are written, but the builder keeps both.
  a.streams = {{2, 7, {{5, -6}}}, {2, 7, {}}};
  a.sysex = {{-4, "xy"}};
  a.muted = 3;
  PlannedMidiClip b = a;
  b.name = "B";
  // colour_set decides, not the value: colour 0 stays 0 here, while a, which does not set it, gets
  // -2.
  b.colour_set = 1;
  b.colour = 0;
  PlannedMidiClip c = a;
  c.name = "C";
  c.colour_set = 1;
  c.colour = -7;
  const std::vector<MidiClip> clips =
      midilib::build_clips({{{"Keys", {a, b, c}}, {"Empty", {}}}});
  // Keys gives three clips in the order asked; Empty has none and adds nothing.
  ASSERT_EQ(clips.size(), 3u);
  for (const MidiClip& clip : clips) EXPECT_EQ(clip.track_name, "Keys");
  EXPECT_EQ(clips[0].colour, -2);
  EXPECT_EQ(clips[1].colour, 0);
  EXPECT_EQ(clips[2].colour, -7);
  EXPECT_EQ(clips[0].start.to_decimal(), "-9223372036854775808");
  EXPECT_EQ(clips[0].length.to_decimal(), "9223372036854775807");
  EXPECT_EQ(clips[0].offset, big(-1));
  EXPECT_EQ(clips[0].notes, (std::vector<MidiNote>{note(3, 2, 1, 0, -1), note(0, 0, 0, 0, 0)}));
  EXPECT_EQ(clips[0].muted_notes, (std::vector<MidiNote>{note(0, 0, 0, 0, 0)}));
  ASSERT_EQ(clips[0].streams.size(), 2u);
  EXPECT_EQ(clips[0].streams[0].points, (std::vector<MidiPoint>{{big(5), big(-6)}}));
  EXPECT_EQ(clips[0].sysex, (std::vector<MidiSysex>{{big(-4), "xy"}}));
  // A muted value of 3 is not brought down to 1.
  EXPECT_EQ(clips[0].muted, 3);
  EXPECT_EQ(clips[1].clip_name, "B");
}

}  // namespace
}  // namespace korrin
