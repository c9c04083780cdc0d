// The stretch planner: rates, pitches and stretch markers read from a take's lines, planned as
// Elastic Audio clips or refused with their reasons, the notes and their report kinds, loops
// and cuts at the file's end, cut clips re-planned from their warp map, and the short texts
// that name a stretch.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "clips/ptx_mmclips.h"
#include "record/ptx_notes.h"
#include "clips/ptx_playrate.h"

namespace korrin {
namespace {

// Runs the stretch planner on short texts of take lines and checks the clip it plans, or the
// reason it refuses. read_stretch_markers first turns the lines into tokens and markers on a
// PlanItem; plan_rate then fills in that item's source range, plug-in and warp data, and appends
// notes. The PlanTrack passed along remembers the plug-in chosen, so items of one track depend on
// each other. Environment switches are set around single calls and removed straight after, so that
// they do not reach later tests. Marker places are in seconds and become frames at the rate given
// here.
constexpr std::uint32_t kRate = 48000;
constexpr const char* kLabel = "track 'a', item at line 7";

// An item of length frames from source frame start, with the take's lines.
PlanItem item_of(const std::string& lines, std::int64_t length, std::int64_t start = 0) {
  PlanItem item;
  item.length = length;
  item.source_start = start;
  item.stretch_lines = lines;
  // This has to come before planning: it fills the tokens, the markers and the stretched flag from
  // the text.
  read_stretch_markers(item, lines);
  return item;
}

// The item is kept beside the result because plan_rate writes its answer into it: the planned
// fields on success, the reason on refusal.
struct Planned {
  bool ok = false;
  PlanItem item;
  std::vector<std::string> notes;
};

Planned plan(const std::string& lines, std::int64_t length, std::int64_t file_frames,
             std::int64_t start = 0, bool loop = false, std::int64_t channels = 2) {
  Planned p;
  p.item = item_of(lines, length, start);
  p.item.loop = loop;
  // A new track for each call, so no earlier plug-in choice can cause a refusal. Tests about
  // sharing a track call plan_rate themselves.
  PlanTrack track;
  // The final true lets the planner ask for a loop file; the loop test passes false to see what
  // happens without one.
  p.ok = plan_rate(p.item, track, file_frames, channels, kRate, kLabel, p.notes, true);
  return p;
}

TEST(playrate, reading_the_lines) {
  // A | ends each line and a + parts the markers. A marker holds two or three numbers here, and
  // the third is kept when given, as the last marker's 0 shows.
  PlanItem item = item_of("PLAYRATE 2 1 0 -1 0 0.0025|SM 0 0 + 1 1.5 + 2 2.5 0|", 10);
  EXPECT_EQ(item.playrate_tokens, (std::vector<std::string>{"2", "1", "0", "-1", "0", "0.0025"}));
  ASSERT_EQ(item.stretch_markers.size(), 3u);
  EXPECT_EQ(item.stretch_markers[2], (std::vector<double>{2, 2.5, 0}));
  EXPECT_TRUE(item.stretched);

  struct Case {
    const char* lines;
    bool stretched;
    std::size_t markers;
  };
  // Both the flag and the marker count are checked because either can change alone: a pitch of -2
  // sets the flag with no markers, while a bad marker lowers the count and leaves the flag set by
  // the ones that remain.
  const Case cases[] = {
      {"PLAYRATE 1 1 0|", false, 0},
      {"PLAYRATE 1.0000000001 1 0|", false, 0},  // within 1e-9 of 1
      {"PLAYRATE 1 1 -2|", true, 0},
      {"PLAYRATE 1 1|SM 0 0 + 1 1|", true, 2},   // no third value: the markers decide
      {"PLAYRATE x 1 0|", false, 0},             // a rate that does not read counts as none
      {"PLAYRATE 2|PLAYRATE 1 1 0|", true, 0},   // the first PLAYRATE line counts
      {"SM 0 0 + 1 nan + 2 2|", true, 2},        // a marker whose number is not finite is dropped
      {"SM +|", false, 0},                       // empty markers are dropped
      {"", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines);
    item = item_of(c.lines, 10);
    EXPECT_EQ(item.stretched, c.stretched);
    EXPECT_EQ(item.stretch_markers.size(), c.markers);
  }
}

TEST(playrate, rate_two_plays_twice_the_frames_with_elastique) {
  const Planned p = plan("PLAYRATE 2 1 0|", 48000, 1000000);
  ASSERT_TRUE(p.ok) << p.item.reason;
  // Rate 2 over 48000 frames takes 48000 * 2 = 96000 frames of the file. The note gives the
  // inverse, 1/2, as 50.0000%.
  EXPECT_EQ(p.item.source_length, 96000);
  EXPECT_EQ(p.item.elastic_plugin, "elastiquePRO");
  // Each pair is a place in the item and the file frame heard there. Without markers the two ends
  // are enough, with a constant rate between them.
  EXPECT_EQ(p.item.warp_map,
            (std::vector<std::pair<std::int64_t, std::int64_t>>{{0, 0}, {48000, 96000}}));
  ASSERT_EQ(p.notes.size(), 1u);
  EXPECT_EQ(p.notes[0],
            "NOTE (track 'a', item at line 7): played at rate 2: written as a clip stretched to "
            "50.0000% of its length on an Elastic Audio track (plug-in elastiquePRO). Pro Tools "
            "stretches with its own plug-in: the place and length are the project's, the sound "
            "of the stretch is Pro Tools'");
  // note_kind is given nothing but the sentence, so rewording a note can change the kind it is
  // reported under.
  EXPECT_EQ(note_kind(p.notes[0]), kNoteFaithful);
}

TEST(playrate, half_speed_without_preserve_pitch_is_varispeed) {
  const Planned p = plan("PLAYRATE 0.5 0 0|", 48000, 1000000);
  ASSERT_TRUE(p.ok) << p.item.reason;
  EXPECT_EQ(p.item.source_length, 24000);
  // The second PLAYRATE value is 0, pitch not kept, and that selects Varispeed where a 1 selected
  // elastiquePRO. The source is 48000 * 0.5 = 24000 frames.
  EXPECT_EQ(p.item.elastic_plugin, "Varispeed");
  ASSERT_EQ(p.notes.size(), 1u);
  EXPECT_EQ(p.notes[0],
            "NOTE (track 'a', item at line 7): played at rate 0.5, pitch not kept: written as a "
            "clip stretched to 200.0000% of its length on an Elastic Audio track (plug-in "
            "Varispeed). Pro Tools stretches with its own plug-in: the place and length are the "
            "project's, the sound of the stretch is Pro Tools'");
  // A stretch that keeps pitch is counted as faithful; this one is not, although its place and
  // length are the project's too.
  EXPECT_EQ(note_kind(p.notes[0]), kNoteDifferently);
}

TEST(playrate, a_pitch_of_three_and_a_half_semitones) {
  const Planned p = plan("PLAYRATE 1 1 3.5|", 48000, 1000000);
  ASSERT_TRUE(p.ok) << p.item.reason;
  // The item keeps the exact 3.5; the split into whole semitones and cents shows in the note. 3.5
  // goes to the whole number 4, which leaves -50 cents.
  EXPECT_EQ(p.item.semitones, 3.5);
  EXPECT_EQ(p.item.source_length, 48000);
  ASSERT_EQ(p.notes.size(), 1u);  // no stretch note at rate 1
  EXPECT_EQ(p.notes[0],
            "NOTE (track 'a', item at line 7): pitch shifted +3.5 semitones: written as the "
            "clip's pitch, +4 semitones -50 cents, on an Elastic Audio track (plug-in "
            "elastiquePRO). Pro Tools shifts with its own plug-in: the sound of the shift is Pro "
            "Tools'");
  EXPECT_EQ(note_kind(p.notes[0]), kNoteFaithful);

  // A pitch finer than a cent is written to the nearest cent, and says so.
  const Planned fine = plan("PLAYRATE 1 1 0.123456|", 48000, 1000000);
  // 0.123456 semitones are 12.3456 cents, written as 12. The lost fraction adds the "nearest cent"
  // words and moves the note from faithful to differently.
  ASSERT_EQ(fine.notes.size(), 1u);
  EXPECT_NE(fine.notes[0].find("+0 semitones +12 cents"), std::string::npos) << fine.notes[0];
  EXPECT_NE(fine.notes[0].find(" (to the nearest cent)"), std::string::npos);
  EXPECT_EQ(note_kind(fine.notes[0]), kNoteDifferently);
}

TEST(playrate, the_bounds_of_rate_and_pitch) {
  struct Case {
    const char* lines;
    const char* reason;  // empty: planned
  };
  // Rates 4 and 0.25 are themselves allowed. Pitches of 24.4 and -24.5 pass while 25 does not, so
  // the limit of 24 is not a plain cut on the raw value. The marker rows fail in turn for a lone
  // marker, two markers at one place, a slope that is not zero, and a first marker that lies after
  // the item's start.
  const Case cases[] = {
      {"PLAYRATE 4 1 0|", ""},
      {"PLAYRATE 0.25 1 0|", ""},
      {"PLAYRATE 4.01 1 0|", "played at rate 4.01, pitch 0: not written (outside 25% to 400%)"},
      {"PLAYRATE 0.24 1 0|", "played at rate 0.24, pitch 0: not written (outside 25% to 400%)"},
      {"PLAYRATE 1 1 24.4|", ""},
      {"PLAYRATE 1 1 -24.5|", ""},
      {"PLAYRATE 1 1 25|",
       "played at rate 1, pitch 25: not written (a pitch shift beyond 24 semitones was not "
       "taught)"},
      {"PLAYRATE 1 0 2|",
       "played at rate 1, pitch 2: not written (a pitch shift with preserve pitch off: Pro Tools' "
       "Varispeed has no pitch shift of its own)"},
      {"SM 0 0|",
       "played at rate 1, pitch 0, 1 stretch markers: not written (its stretch markers hold a "
       "slope, or do not rise in place and in the file: not taught)"},
      {"SM 0 0 + 0 0.5|",
       "played at rate 1, pitch 0, 2 stretch markers: not written (its stretch markers hold a "
       "slope, or do not rise in place and in the file: not taught)"},
      {"SM 0 0 0.2 + 1 1|",
       "played at rate 1, pitch 0, 2 stretch markers: not written (its stretch markers hold a "
       "slope, or do not rise in place and in the file: not taught)"},
      {"SM 0.5 0 + 1 1|",
       "played at rate 1, pitch 0, 2 stretch markers: its stretch markers lie from 0.5000 to "
       "1.0000 s and the item plays places 0 to 1.0000 (markers that do not cover the item were "
       "not taught)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines);
    // The file is far longer than the 192000 frames that rate 4 needs, so its end cannot be the
    // cause of a refusal here.
    const Planned p = plan(c.lines, 48000, 10000000);
    // A refusal has to leave a reason, and a planned item has to leave it empty.
    EXPECT_EQ(p.ok, *c.reason == '\0');
    EXPECT_EQ(p.item.reason, c.reason);
  }
  // A file of three or more channels has no Elastic Audio here.
  const Planned wide = plan("PLAYRATE 2 1 0|", 48000, 10000000, 0, false, 6);
  // The count comes from the file, not the track; six channels are refused even though the rate
  // alone would pass.
  EXPECT_EQ(wide.item.reason,
            "played at rate 2, pitch 0: not written (Elastic Audio was read for mono and stereo "
            "tracks; the file has 6 channels)");
}

TEST(playrate, the_switches) {
  {
    ::setenv("FALTRIX_ELASTIC", "0", 1);
    // The switch is read during the call, so it has to be set before and may be removed right
    // after. The item is refused without the bracketed cause that other refusals carry.
    const Planned p = plan("PLAYRATE 2 1 0|", 48000, 1000000);
    ::unsetenv("FALTRIX_ELASTIC");
    EXPECT_EQ(p.item.reason, "played at rate 2, pitch 0: not written");
  }
  {
    ::setenv("FALTRIX_NOSTRETCH", "1", 1);
    const Planned p = plan("PLAYRATE 2 1 0|SM 0 0 + 1 2|", 48000, 1000000);
    const Planned none = plan("", 48000, 1000000);
    ::unsetenv("FALTRIX_NOSTRETCH");
    // This counts as success, not refusal: the item goes on as an ordinary clip, with the
    // stretched flag cleared and a source length of 0. The note is what tells the user that the
    // sound differs.
    EXPECT_TRUE(p.ok);
    EXPECT_FALSE(p.item.stretched);
    EXPECT_EQ(p.item.source_length, 0);
    EXPECT_EQ(p.notes, std::vector<std::string>{
                           "Clip stretch NOT WRITTEN (track 'a', item at line 7): played at rate "
                           "2, pitch 0, 2 stretch markers: written at the file's own speed and "
                           "pitch, as \"Ignore play rate and stretch markers\" asks, so it does "
                           "NOT sound as in the project"});
    // An item with nothing to ignore gets no note, even with the switch on.
    EXPECT_TRUE(none.notes.empty());
  }
  {
    ::setenv("FALTRIX_ELASTIC_PLUG", "Polyphonic", 1);
    const Planned p = plan("PLAYRATE 2 1 0|", 48000, 1000000);
    ::unsetenv("FALTRIX_ELASTIC_PLUG");
    // The switch replaces the name that would otherwise be chosen, elastiquePRO for this rate with
    // pitch kept.
    EXPECT_EQ(p.item.elastic_plugin, "Polyphonic");
  }
}

TEST(playrate, a_track_holds_one_elastic_plugin) {
  // One track is shared by both calls on purpose: the first stretched item to succeed fixes the
  // plug-in, so the order of items decides which one is refused.
  PlanTrack track;
  std::vector<std::string> notes;
  PlanItem kept = item_of("PLAYRATE 0.5 0 0|", 1000);
  ASSERT_TRUE(plan_rate(kept, track, 100000, 1, kRate, kLabel, notes, true));
  EXPECT_EQ(track.elastic_plugin, "Varispeed");
  PlanItem other = item_of("PLAYRATE 2 1 0|", 1000);
  EXPECT_FALSE(plan_rate(other, track, 100000, 1, kRate, kLabel, notes, true));
  EXPECT_EQ(other.reason,
            "played at rate 2, pitch 0: not written (the track's other stretched items do not "
            "keep pitch, this one does: a Pro Tools track has one Elastic Audio plug-in)");
  // The refused item must leave the track as it was, or the items after it would be judged by a
  // plug-in that no written clip uses.
  EXPECT_EQ(track.elastic_plugin, "Varispeed");
}

TEST(playrate, loops_and_the_files_end) {
  // A looped item whose offset is the file's length starts again from frame 0.
  Planned wrap = plan("PLAYRATE 2 1 0|", 100, 1000, 1000, true);
  ASSERT_TRUE(wrap.ok) << wrap.item.reason;
  // The offset is taken modulo the file's length, 1000 % 1000 = 0. The 100 * 2 = 200 frames needed
  // then fit in the file, so no loop file is asked for.
  EXPECT_EQ(wrap.item.source_start, 0);
  EXPECT_EQ(wrap.item.source_length, 200);
  EXPECT_EQ(wrap.notes[0],
            "NOTE (track 'a', item at line 7): a looped item played at rate 2 whose offset, frame "
            "1000, lies at or past its file's end (1000 frames): REAPER plays the file from frame "
            "0 (the offset modulo the file's length), and so does the clip");

  // An unlooped item at rate 2 of 1000 frames, 500 frames before its file's end: 250 frames.
  Planned cut = plan("PLAYRATE 2 1 0|", 1000, 10000, 9500);
  ASSERT_TRUE(cut.ok) << cut.item.reason;
  EXPECT_EQ(cut.item.length, 250);
  // The source is trimmed along with the clip: 500 frames remain after 9500, and at rate 2 they
  // last 250, so length and source stay in step.
  EXPECT_EQ(cut.item.source_length, 500);
  EXPECT_EQ(cut.notes[0],
            "NOTE (track 'a', item at line 7): played at rate 2, the item runs 750 frames past its "
            "file's end and does not loop (silence in the project): the clip ends with the file, "
            "250 frames long, not 1000");
  EXPECT_EQ(note_kind(cut.notes[0]), kNoteDifferently);

  // Past the end without a loop: nothing plays.
  Planned past = plan("PLAYRATE 2 1 0|", 100, 1000, 1000);
  // The numbers are those of the wrapped item above; only the loop flag differs, and without it
  // there is no frame left to play.
  EXPECT_FALSE(past.ok);
  EXPECT_EQ(past.item.reason,
            "played at rate 2, the item starts at frame 1000 of a file of 1000 and does not loop: "
            "the item plays nothing, and is not written");

  // A looped item that runs past its file asks for a loop file of what it plays.
  Planned loop = plan("PLAYRATE 2 1 0|", 1000, 1000, 900, true);
  ASSERT_TRUE(loop.ok) << loop.item.reason;
  // The item needs 1000 * 2 = 2000 frames but only 100 remain after frame 900. The loop file
  // therefore begins with those 100 and goes on with the whole file repeated.
  EXPECT_EQ(loop.item.loop_file_start, 900);
  EXPECT_EQ(loop.item.loop_file_frames, 2000);
  // The start goes back to 0 because the clip now reads the new file, whose first frame is already
  // frame 900 of the old one.
  EXPECT_EQ(loop.item.source_start, 0);
  ASSERT_EQ(loop.notes.size(), 2u);  // the loop file, then the stretch
  EXPECT_EQ(loop.notes[0],
            "NOTE (track 'a', item at line 7): a looped item played at rate 2, 1000 frames of a "
            "file of 1000 from frame 900: written as ONE stretched clip of a file that holds the "
            "loop (the file's own samples from that frame, then the whole file again, 2000 "
            "frames), so that Pro Tools stretches the loop through as REAPER does");

  // With loops refused, or without a file to make, the item is refused or plans nothing.
  ::setenv("FALTRIX_STRLOOP", "0", 1);
  // Same item as before, so the refusal comes from the switch alone.
  Planned refused = plan("PLAYRATE 2 1 0|", 1000, 1000, 900, true);
  ::unsetenv("FALTRIX_STRLOOP");
  EXPECT_EQ(refused.item.reason,
            "played at rate 2 over 1000 frames, it would take 2000 frames of its file from frame "
            "900 and the file has 1000 (a stretched item that loops or runs past its file was not "
            "taught)");
  PlanItem no_file = item_of("PLAYRATE 2 1 0|", 1000, 900);
  no_file.loop = true;
  PlanTrack track;
  std::vector<std::string> notes;
  // With no loop file allowed the call still returns true, yet a source length of 0 shows that
  // nothing was planned. A caller has to look at the fields and not only at the result.
  EXPECT_TRUE(plan_rate(no_file, track, 1000, 2, kRate, kLabel, notes, false));
  EXPECT_EQ(no_file.source_length, 0);
  EXPECT_EQ(no_file.loop_file_frames, 0);
}

TEST(playrate, stretch_markers_become_warp_nodes) {
  // One second at rate 1: the first half plays 0.25 s of the file, the second the rest.
  const Planned p = plan("SM 0 0 + 0.5 0.25 + 1 1|", 48000, 1000000);
  ASSERT_TRUE(p.ok) << p.item.reason;
  EXPECT_EQ(p.item.source_start, 0);
  EXPECT_EQ(p.item.source_length, 48000);
  // Only the inner marker becomes a node, at 0.5 * 48000 = 24000 in the item and 0.25 * 48000 =
  // 12000 in the file. The outer two are already given by the source start and length, which is
  // why the note still counts 3 places.
  EXPECT_EQ(p.item.warp_nodes, (std::vector<std::pair<std::int64_t, std::int64_t>>{{24000, 12000}}));
  EXPECT_EQ(p.notes.back(),
            "NOTE (track 'a', item at line 7): its 3 stretch markers: written as a warped clip of "
            "3 places on an Elastic Audio track (plug-in elastiquePRO). Pro Tools stretches with "
            "its own plug-in: the places are the project's, the sound of the stretch is Pro "
            "Tools'");

  // Markers that end before the item's end go on at rate 1.
  const Planned tail = plan("SM 0 0 + 0.5 1|", 48000, 1000000);
  ASSERT_TRUE(tail.ok) << tail.item.reason;
  // In frames that is 48000 for the marked half and 24000 for the rest.
  EXPECT_EQ(tail.item.source_length, 72000);  // 1 s of file for the first half, 0.5 s after

  // A repeated marker is dropped with a note.
  const Planned twice = plan("SM 0 0 + 0.5 0.25 + 0.5 0.25 + 1 1|", 48000, 1000000);
  // Two markers at one place would otherwise fail the rule that places must rise, so the repeat
  // has to go before that check.
  ASSERT_TRUE(twice.ok) << twice.item.reason;
  EXPECT_EQ(twice.notes[0],
            "NOTE (track 'a', item at line 7): 1 of its stretch markers repeat the one before them "
            "(the same place in the item and in the file): one of each pair is written, which "
            "plays the same");

  // Markers that ask past the file's end are refused.
  const Planned past = plan("SM 0 0 + 1 2|", 48000, 50000);
  // The last marker asks for second 2 of the file, 2 * 48000 = 96000, which is more than its 50000
  // frames.
  EXPECT_EQ(past.item.reason,
            "played at rate 1, pitch 0, 2 stretch markers: under its stretch markers it would play "
            "frames 0 to 96000 of a file of 50000 (not taught)");

  // Dropped on request.
  ::setenv("FALTRIX_WARP", "0", 1);
  const Planned unwarped = plan("SM 0 0 + 1 2|", 48000, 1000000);
  ::unsetenv("FALTRIX_WARP");
  // As with the other switch, the item succeeds as a plain clip with no source length, and the
  // note carries the warning.
  EXPECT_TRUE(unwarped.ok);
  EXPECT_EQ(unwarped.item.source_length, 0);
  EXPECT_EQ(unwarped.notes[0],
            "Clip stretch NOT WRITTEN (track 'a', item at line 7): its 2 stretch markers (not "
            "written: the clip plays its file unwarped, so it does NOT sound as in the project)");
}

TEST(playrate, markers_of_huge_places_are_refused_not_converted) {
  // 1e300 seconds times 48000 is far outside a 64-bit integer, and converting such a double is
  // undefined in C++. The size has to be tested while the value is still a double.
  const Planned p = plan("SM 0 0 + 1 1e300|", 48000, 1000000);
  EXPECT_FALSE(p.ok);
  EXPECT_EQ(p.item.reason,
            "played at rate 1, pitch 0, 2 stretch markers: under its stretch markers it would play "
            "frames beyond what a session can place (not taught)");
}

TEST(playrate, a_cut_clip_is_replanned_from_its_warp_map) {
  Planned p = plan("SM 0 0 + 0.5 0.25 + 1 1|", 48000, 1000000);
  ASSERT_TRUE(p.ok);
  PlanItem cut = p.item;
  // Only place and length are changed, as an edit of the clip would do; the call works out the
  // rest from the plan the item still holds. The cut keeps places 12000 to 36000 of the first
  // plan.
  cut.place += 12000;  // the first quarter cut away
  cut.length = 24000;  // and the last quarter
  ASSERT_TRUE(stretched_source_pos(cut));
  // Place 12000 lies halfway to the node at 24000/12000, so it reads file frame 6000.
  EXPECT_EQ(cut.source_start, 6000);
  // Past the node the file runs 1.5 times as fast, 36000 frames over 24000, so place 36000 reads
  // 12000 + 12000 * 1.5 = 30000.
  EXPECT_EQ(cut.source_length, 30000 - 6000);
  // The node is counted from the new start on both sides: 24000 - 12000 and 12000 - 6000.
  EXPECT_EQ(cut.warp_nodes, (std::vector<std::pair<std::int64_t, std::int64_t>>{{12000, 6000}}));

  Planned rate = plan("PLAYRATE 2 1 0|", 1000, 100000);
  PlanItem later = rate.item;
  later.place += 500;
  later.length = 500;
  ASSERT_TRUE(stretched_source_pos(later));
  // With two end points only, the same lookup is plain scaling: 500 frames in at rate 2 is file
  // frame 1000, and the 500 that remain take 1000 more.
  EXPECT_EQ(later.source_start, 1000);
  EXPECT_EQ(later.source_length, 1000);
  later.length = 0;
  // An empty clip has no source range, so the call reports false.
  EXPECT_FALSE(stretched_source_pos(later));
}

TEST(playrate, rate_notes_name_the_stretch) {
  EXPECT_EQ(rate_notes("PLAYRATE 2 1 0|"), "played at rate 2");
  EXPECT_EQ(rate_notes("PLAYRATE 1 1 -3|"), "pitch shifted -3 semitone(s)");
  EXPECT_EQ(rate_notes("PLAYRATE 1 1 0|SM 0 0 + 1 1|"), "its stretch markers");
  // One phrase is returned, not a list: a rate other than 1 is named ahead of the markers, even
  // where the SM line comes first. Markers are named when rate and pitch are neutral, as in the
  // line before.
  EXPECT_EQ(rate_notes("SM 0 0 + 1 1|PLAYRATE 0.5 1 0|"), "played at rate 0.5");
  EXPECT_EQ(rate_notes("PLAYRATE 1 1 0|"), "");
  EXPECT_EQ(rate_notes(""), "");
}

}  // namespace
}  // namespace korrin
