// Looped clips: a clip looped by count written as its passes (by samples or, on a tick-based
// track, by ticks through the tempo map), the loops that cannot be written listed with their
// reasons, the loop records no clip used, the limit on passes a conversion writes, and Loop
// Length cutting its clip.
#include "convert/ptx_revconv_loops.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "clip_tables.h"
#include "rev_run.h"

namespace korrin {
namespace {

using revtest::clip;

class RevLoops : public revtest::RevTest {};

ptxread::ClipLoop loop_of(uint32_t source, int64_t stored, int32_t kind, int32_t count,
                          int64_t length = 0, uint16_t row = revconv::kAudioClipRow) {
  ptxread::ClipLoop l;
  l.key = source | (static_cast<uint64_t>(static_cast<uint32_t>(stored)) << 32);
  l.kind = kind;
  l.count = count;
  l.length = length;
  l.row_id = row;
  l.known_shape = true;
  return l;
}

struct LoopRun {
  RevTrackClips kept;
  RevCounts counts;
  RevNotes notes;
  RevLayout layout;
  revutil::TimeBase time;
  bool ticks = false;

  void loops(const std::vector<ptxread::ClipLoop>& records) {
    revconv::loop_clips(kept, {{0, "Gtr"}}, records, {{0, ticks}}, time,
                        [](uint64_t offset) { return offset == 77 ? std::string("Keys") : std::string(); },
                        layout, counts, notes);
  }
  void lengths() { revconv::apply_loop_lengths(kept, {{0, "Gtr"}}, layout, counts, notes); }
};

std::vector<double> positions(const std::vector<RevClip>& v) {
  std::vector<double> out;
  for (const RevClip& c : v) out.push_back(c.position);
  return out;
}

TEST_F(RevLoops, AClipLoopedThreeTimesIsWrittenAsItsPasses) {
  LoopRun r;
  RevClip c = clip(4, 480000, 10, 2);
  c.row_entry = 3;
  c.row_length = 2;
  c.fade_in_length = 0.01;
  r.kept[0] = {clip(1, 0, 20, 1), c};
  r.loops({loop_of(4, 480000, 2, 3)});
  const std::vector<RevClip>& v = r.kept[0];
  EXPECT_EQ(positions(v), (std::vector<double>{10, 12, 14, 20}));
  const std::vector<int32_t> passes = {v[0].loop_pass, v[1].loop_pass, v[2].loop_pass};
  EXPECT_EQ(passes, (std::vector<int32_t>{0, 1, 2}));
  const std::vector<int64_t> stored = {v[0].placement_pos, v[1].placement_pos, v[2].placement_pos};
  EXPECT_EQ(stored, (std::vector<int64_t>{480000, 576000, 672000}));
  // Pass 2 is the model output's third pass (its PLACEMENT line adds 1 to the pass and writes no
  // ROW line), with the clip's own row facts kept.
  EXPECT_EQ(v[2].loop_pass + 1, 3);
  EXPECT_EQ(v[2].row_entry, 3);
  EXPECT_EQ(v[2].fade_in_length, 0.01);
  EXPECT_EQ(r.counts.loops_written, 1u);
  EXPECT_EQ(r.counts.loop_passes, 3u);
  EXPECT_EQ(r.counts.loops_with_fades, 1u);
  EXPECT_EQ(r.counts.loops_not_written, 0u);
  EXPECT_EQ(r.layout.loop_copies, 2u);
}

// On a tick-based track each pass moves the stored position by its ticks, through the tempo map.
TEST_F(RevLoops, PassesOnATickBasedTrackMoveByTicks) {
  const int64_t stored = 3567587328LL + 19200000;  // 10 s at 120 BPM
  struct Case {
    std::vector<std::pair<double, double>> tempo_map;
    std::vector<int64_t> moved;
  };
  const std::vector<Case> cases = {
      {{}, {3840000, 7680000}},                           // 120 BPM: a quarter note is 0.5 s
      {{{0, 120}, {21120000, 60}}, {2880000, 4800000}},  // 60 BPM from 11 s on
  };
  for (const Case& c : cases) {
    LoopRun r;
    r.ticks = true;
    r.time.tempo_map = c.tempo_map;
    RevClip k = clip(4, stored, 10, 2);
    k.tick_based = 1;
    r.kept[0] = {k};
    r.loops({loop_of(4, stored, 2, 3)});
    ASSERT_EQ(r.kept[0].size(), 3u);
    EXPECT_EQ(r.kept[0][1].placement_pos - stored, c.moved[0]);
    EXPECT_EQ(r.kept[0][2].placement_pos - stored, c.moved[1]);
    EXPECT_EQ(r.kept[0][2].position, 14);
  }
}

TEST_F(RevLoops, LoopsNotWrittenAreListedWithTheirReason) {
  const auto with = [](auto change) {
    RevClip c = clip(4, 480000, 10, 2);
    change(c);
    return c;
  };
  const auto same = [](RevClip&) {};
  struct Case {
    RevClip clip;
    ptxread::ClipLoop loop;
    const char* reason;
  };
  const std::vector<Case> cases = {
      {with(same), loop_of(4, 480000, 2, 1), "an unreadable loop count"},
      {with(same), loop_of(4, 480000, 2, 10001), "an unreadable loop count"},
      {with([](RevClip& c) { c.playrate = 0.5; }), loop_of(4, 480000, 2, 3), "stretched or crossfaded"},
      {with([](RevClip& c) { c.crossfaded = 1; }), loop_of(4, 480000, 2, 3), "stretched or crossfaded"},
      {with([](RevClip& c) { c.length = std::nan(""); }), loop_of(4, 480000, 2, 3), "stretched or crossfaded"},
      {with([](RevClip& c) { c.ara_record = 2; }), loop_of(4, 480000, 2, 3), "Melodyne on a looped clip"},
      {with(same), loop_of(4, 480000, 3, 3), "an unknown loop mode"},
      {with(same), loop_of(4, 480000, 2, 3, 0, revconv::kMidiClipRow), "not an audio clip"},
      {with(same), loop_of(4, 480000, 5, 3, 0, 0x1234), "not an audio clip"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    LoopRun r;
    r.kept[0] = {c.clip};
    r.loops({c.loop});
    EXPECT_EQ(r.kept[0].size(), 1u);
    EXPECT_EQ(r.notes.loops_not_written_text, std::string("\n      Gtr: \"c\" at 10.00 s (") + c.reason + ")");
    EXPECT_EQ(r.counts.loops_not_written, 1u);
    EXPECT_EQ(r.counts.loops_written, 0u);
  }

  // A record of an unknown shape says so.
  LoopRun r;
  r.kept[0] = {clip(4, 480000, 10, 2)};
  ptxread::ClipLoop odd = loop_of(4, 480000, 2, 3);
  odd.known_shape = false;
  r.loops({odd});
  EXPECT_EQ(r.notes.loops_not_written_text, "\n      Gtr: \"c\" at 10.00 s (a loop record of an unknown shape)");

  // The formatted part of a line is held to 159 characters.
  LoopRun far;
  far.kept[0] = {clip(4, 480000, 1e200, 2)};
  far.loops({loop_of(4, 480000, 2, 1)});
  EXPECT_EQ(far.notes.loops_not_written_text.size(), std::string("\n      Gtr: \"c\"").size() + 159);
}

// Loop records no clip used: MIDI loops by their track, other loops as such; audio ones are
// passed over. A later record with the same key replaces an earlier one.
TEST_F(RevLoops, RecordsNoClipUsed) {
  LoopRun r;
  r.kept[0] = {clip(4, 480000, 10, 2)};
  ptxread::ClipLoop midi_named = loop_of(8, 0, 2, 3, 0, revconv::kMidiClipRow);
  midi_named.offset = 77;
  r.loops({loop_of(4, 480000, 2, 5), loop_of(4, 480000, 2, 2), midi_named,
           loop_of(9, 0, 2, 3, 0, revconv::kMidiClipRow), loop_of(9, 1, 2, 3, 0, 0x2000),
           loop_of(9, 2, 2, 3)});
  EXPECT_EQ(r.kept[0].size(), 2u);  // the later record's two passes
  EXPECT_EQ(r.notes.loops_not_written_text,
            "\n      Keys: a looped MIDI clip\n      a looped MIDI clip on a track not identified"
            "\n      a looped clip that is not audio or MIDI");
  EXPECT_EQ(r.counts.loops_not_written, 3u);
}

// A conversion writes at most a million loop passes; the loops after that are listed.
TEST_F(RevLoops, PassesAreHeldToTheirBudget) {
  for (uint64_t before : {revconv::kLoopCopyBudget - 2, revconv::kLoopCopyBudget - 1}) {
    LoopRun r;
    r.layout.loop_copies = before;
    r.kept[0] = {clip(4, 480000, 10, 2)};
    r.loops({loop_of(4, 480000, 2, 3)});
    const bool fits = before + 2 <= revconv::kLoopCopyBudget;
    EXPECT_EQ(r.kept[0].size(), fits ? 3u : 1u);
    EXPECT_EQ(r.notes.loops_not_written_text,
              fits ? "" : "\n      Gtr: \"c\" at 10.00 s (too many loop passes in the session)");
  }
}

TEST_F(RevLoops, LoopLengthCutsItsClip) {
  struct Case {
    double loop;  // seconds, on a 2 s clip
    double length;
    const char* listed;
  };
  const std::vector<Case> cases = {
      {1.5, 1.5, ""},
      {1.9995, 2, ""},
      {3, 2, "\n      Gtr: \"c\" at 10.00 s: Pro Tools' loop is 3.00 s long, written 2.00 s"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.loop);
    LoopRun r;
    RevClip k = clip(4, 480000, 10, 2);
    k.fade_out_length = 1.8;
    k.stretch_markers = {{0, 0}, {2, 1}};
    r.kept[0] = {k};
    r.loops({loop_of(4, 480000, 1, 0, static_cast<int64_t>(c.loop * 48000))});
    ASSERT_EQ(r.layout.loop_lengths.size(), 1u);
    r.lengths();
    const RevClip& v = r.kept[0][0];
    EXPECT_EQ(v.length, c.length);
    EXPECT_EQ(v.fade_out_length, std::min(1.8, c.length));
    EXPECT_EQ(v.stretch_markers.back().first, c.length);
    EXPECT_EQ(r.counts.loops_by_length, c.length < 2 ? 1u : 0u);
    EXPECT_EQ(r.notes.loops_not_written_text, c.listed);
  }
}

}  // namespace
}  // namespace korrin
