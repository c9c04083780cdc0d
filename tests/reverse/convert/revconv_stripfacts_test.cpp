// The strip facts of the tracks stage: views filed under both names of a row (a later row of the
// same stored name does not replace the first), the comments for the project notes, the MIDI
// strip values, and the report texts of patches, real-time properties, automation modes and
// instrument outputs; and a real session's facts after a whole conversion.
#include "convert/ptx_revconv_stripfacts.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "convert/ptx_revconv_state.h"
#include "rev_run.h"
#include "support/plain_sessions.h"
#include "support/support.h"
#include "write/ptx_revrpp_state.h"

namespace korrin {
namespace {

using ptxread::StripRow;

StripRow row(const std::string& current, const std::string& stored, uint32_t kind = ptxread::kAudioStrip) {
  StripRow r;
  r.kind = kind;
  r.track_name = current;
  r.name = stored;
  return r;
}

ptxread::TrackView view(int32_t mode, int32_t trim = 0, const std::string& comment = {}, int32_t height = 0) {
  ptxread::TrackView v;
  v.automation_mode = mode;
  v.trim = trim;
  v.comment = comment;
  v.height = height;
  return v;
}

struct Filed {
  RevMidiStage midi;
  revrpp::WriterState writer;
  RevCounts counts;
  RevNotes notes;
};

Filed file(const RevStripLists& lists) {
  Filed f;
  revconv::file_strip_facts(lists, f.midi, f.writer, f.counts, f.notes);
  return f;
}

// Views under the current and the stored name; the first row of a stored name keeps it.
TEST(RevStripFacts, ViewsAndCommentsUnderBothNames) {
  RevStripLists lists;
  lists.rows = {row("Lead Vox", "Vox"), row("Vox 2", "Vox"), row("", "Old only")};
  lists.views = {view(1, 0, "sing it", 120), view(1, 0, "", 80), view(1, 0, "note")};
  const Filed f = file(lists);
  EXPECT_EQ(f.writer.track_views.at("Lead Vox").height, 120);
  EXPECT_EQ(f.writer.track_views.at("Vox").height, 120);
  EXPECT_EQ(f.writer.track_views.at("Vox 2").height, 80);
  EXPECT_EQ(f.writer.track_views.count(""), 0u);
  EXPECT_EQ(f.writer.project_comments,
            (std::vector<std::pair<std::string, std::string>>{{"Lead Vox", "sing it"}, {"Old only", "note"}}));
  // Fewer views than rows: the rows past them take none.
  lists.views.resize(1);
  EXPECT_EQ(file(lists).writer.track_views.count("Vox 2"), 0u);
}

// Automation modes: Read adds nothing; Vox in Latch with Trim; Off is listed twice.
TEST(RevStripFacts, AutomationModeTexts) {
  RevStripLists lists;
  lists.rows = {row("Vox", "Vox"), row("Gtr", "Gtr"), row("Bass", "Bass"), row("Keys", "Keys"),
                row("Pad", "Pad"), row("Odd", "Odd")};
  lists.views = {view(3, 1), view(1, 1), view(0), view(-1), view(5), view(9)};
  const Filed f = file(lists);
  EXPECT_EQ(f.notes.automation_mode_tracks_text, " Vox=Latch+Trim Bass=Off Pad=Touch/Latch Odd=9");
  EXPECT_EQ(f.counts.automation_mode_tracks, 4u);
  EXPECT_EQ(f.notes.automation_off_tracks_text, " Bass");
  EXPECT_EQ(f.counts.automation_off_tracks, 1u);
}

// Patches, real-time properties and the MIDI strip values; the instrument outputs.
TEST(RevStripFacts, MidiTextsAndValues) {
  RevStripLists lists;
  lists.rows = {row("Keys", "MIDI 1", ptxread::kMidiStrip), row("Pad", "Pad", ptxread::kInstrumentStrip),
                row("Lead", "Lead", ptxread::kMidiStrip)};
  lists.patches = {{100, 64, 5}, {-1, -1, 7}, {-1, -1, -1}};
  ptxread::MidiRealtime all;
  all.active = all.flag_89 = all.delay_on = all.velocity_on = all.transpose_on = 1;
  all.raw_54 = 55;
  all.delay = -12;
  all.velocity = 110;
  all.velocity_offset = 10;
  all.octaves = -1;
  all.semitones = 3;
  ptxread::MidiRealtime duration;
  duration.flag_89 = 1;
  lists.realtime = {all, duration, ptxread::MidiRealtime{}};
  lists.routes = {{"Keys", "Pad"}, {"Lead", "an instrument on another track"}};
  const Filed f = file(lists);
  EXPECT_EQ(f.notes.patch_tracks_text, " Keys=5 Pad=7");
  EXPECT_EQ(f.counts.patch_tracks, 2u);
  EXPECT_EQ(f.notes.realtime_tracks_text,
            "\n      Keys: transpose -1 oct +3 semi; velocity 110% +10; delay -12 ticks; quantize (swing 55%); duration;"
            "\n      Pad: duration;");
  EXPECT_EQ(f.counts.realtime_tracks, 2u);
  EXPECT_EQ(f.notes.midi_remote_instrument_text, "\n      Keys -> Pad\n      Lead -> an instrument on another track");
  EXPECT_EQ(f.counts.midi_remote_instrument, 2u);
  // Only a row with a MIDI volume files its strip values; real-time records with a flag on.
  EXPECT_EQ(f.midi.strip_values.size(), 2u);  // Keys and MIDI 1
  EXPECT_EQ(f.midi.strip_values.at("MIDI 1").program, 5);
  EXPECT_EQ(f.midi.realtime.count("Pad"), 1u);
  EXPECT_EQ(f.midi.realtime.count("Lead"), 0u);
  EXPECT_TRUE(revconv::first_nonzero_flag(duration));
  EXPECT_FALSE(revconv::first_nonzero_flag(ptxread::MidiRealtime{}));
}

class RevStripFactsRun : public revtest::RevTest {
 protected:
  void SetUp() override {
    RevTest::SetUp();
    revdecoders::bound() = revdecoders::built();
  }
};

// A real session's facts: every row has its view under its name, the names are bound, and the
// written tracks find their views.
TEST_F(RevStripFactsRun, RealSessionFacts) {
  if (testing::fixtures_dir().empty()) GTEST_SKIP() << "no fixtures";
  for (const testing::RealSession& real : testing::real_sessions()) {
    SCOPED_TRACE(real.name);
    RevOptions options;
    options.input = (testing::fixtures_dir() / real.path).string();
    options.overwrite = true;
    ASSERT_TRUE(revtest::went_on(run(options)));
    const RevState& s = revconv::state();
    ASSERT_FALSE(s.reading.strip_rows.empty());
    EXPECT_EQ(s.notes.names_bound, 1);
    for (const StripRow& r : s.reading.strip_rows)
      EXPECT_EQ(revrpp::writer().track_views.count(revconv::strip_row_name(r)), 1u) << revconv::strip_row_name(r);
    for (const RevTrack& t : s.tracks.tracks) {
      if (!t.pt_name.empty()) {
        EXPECT_TRUE(revrpp::writer().track_views.count(t.pt_name)) << t.pt_name;
      }
    }
  }
}

}  // namespace
}  // namespace korrin
