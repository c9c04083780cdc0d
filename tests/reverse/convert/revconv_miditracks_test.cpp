// The MIDI tracks of a session and their clips: the real sessions' MIDI tracks, clips before the
// project start, the notes' windows and ticks, controllers and pitch bends, the cuts where
// clips overlap, sample placements, the name binding and the instrument pairing, and input
// whose indexes point past what the session holds.
#include "convert/ptx_revconv_miditracks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "convert/ptx_revconv_load.h"
#include "convert/ptx_revconv_state.h"
#include "decode/ptx_ptxread_mixer.h"
#include "rev_midi_run.h"
#include "rev_run.h"
#include "support/plain_sessions.h"
#include "support/support.h"

namespace korrin {
namespace {

using ptxread::SessionNote;
using ptxread::SessionTrack;

constexpr int64_t kQuarter = 960000;  // session ticks a quarter note

class RevMidiTracks : public revtest::RevTest {};

SessionNote note(int64_t position, int64_t length, uint8_t key = 60, uint8_t velocity = 100, uint8_t flag = 0) {
  return SessionNote{static_cast<uint64_t>(position), static_cast<uint64_t>(length), key, velocity, flag};
}

SessionTrack placement(const std::string& track, uint16_t index, uint16_t region, const std::string& name,
                       int64_t start, int64_t offset, int64_t length, std::vector<SessionNote> notes,
                       int32_t chunk = -1, uint8_t muted = 0) {
  SessionTrack t;
  t.name = track;
  t.index = index;
  t.region.index = region;
  t.region.name = name;
  t.region.start = start;
  t.region.offset = offset;
  t.region.length = length;
  t.region.flag = muted;
  t.region.notes = std::move(notes);
  t.region.midi_chunk = chunk;
  return t;
}

struct Built {
  std::vector<RevTrack> tracks;
  RevMidiStage stage;
  RevCounts counts;
};

Built build(const std::vector<SessionTrack>& placements, const RevMidiFacts& facts = {},
            std::vector<RevTrack> before = {}) {
  Built b;
  b.tracks = std::move(before);
  revconv::build_midi_tracks(placements, facts, b.tracks, b.stage, b.counts);
  return b;
}

// The one clip of the one MIDI track built from one placement.
RevMidiClip one_clip(const SessionTrack& p, const RevMidiFacts& facts, RevCounts* counts = nullptr) {
  Built b = build({p}, facts);
  EXPECT_EQ(b.tracks.size(), 1u);
  if (counts) *counts = b.counts;
  if (b.tracks.empty() || b.tracks[0].midi_clips.size() != 1) {
    ADD_FAILURE() << "no clip";
    return {};
  }
  return b.tracks[0].midi_clips[0];
}

// The session's MIDI tracks as the running conversion builds them from a real session.
std::vector<RevTrack> real_midi_tracks(const testing::RealSession& real) {
  revconv::reset_state();
  RevOptions options;
  options.input = (testing::fixtures_dir() / real.path).string();
  int result = -1;
  EXPECT_TRUE(revconv::load_session(options, result)) << real.name;
  RevState& s = revconv::state();
  std::vector<RevTrack> tracks;
  if (s.session) revconv::midi_tracks(s.session->bytes().data(), s.session->length(), s.lists, tracks);
  return tracks;
}

const testing::RealSession* real(const std::string& key) {
  for (const testing::RealSession& s : testing::real_sessions())
    if (key == s.key) return &s;
  return nullptr;
}

TEST_F(RevMidiTracks, TestPtxHasThreeMidiTracksOfOneClipEach) {
  if (testing::fixtures_dir().empty()) GTEST_SKIP() << "no fixtures";
  revdecoders::bound() = revdecoders::built();
  const std::vector<RevTrack> tracks = real_midi_tracks(*real("TP"));
  ASSERT_EQ(tracks.size(), 3u);
  const double lengths[] = {2, 2, 6};
  for (size_t k = 0; k < 3; ++k) {
    const std::string name = "MIDI " + std::to_string(k + 1);
    SCOPED_TRACE(name);
    EXPECT_EQ(tracks[k].name, name);
    EXPECT_EQ(tracks[k].pt_name, name);
    EXPECT_EQ(tracks[k].is_midi, 1);
    ASSERT_EQ(tracks[k].midi_clips.size(), 1u);
    const RevMidiClip& c = tracks[k].midi_clips[0];
    EXPECT_EQ(c.name, name + "-01");
    EXPECT_EQ(c.position, 0.0);
    EXPECT_DOUBLE_EQ(c.length, lengths[k]);
    EXPECT_EQ(c.placement_unit, 1);
    EXPECT_EQ(c.placement_position, ptxread::kTickOffset);
  }
  // MIDI 1-01 opens with three E4 notes a sixteenth apart, velocity 80.
  const std::vector<RevMidiEvent>& e = tracks[0].midi_clips[0].events;
  ASSERT_GE(e.size(), 4u);
  EXPECT_EQ((std::vector<uint64_t>{e[0].position, e[1].position, e[2].position, e[3].position}),
            (std::vector<uint64_t>{0, 240, 240, 480}));
  EXPECT_EQ(e[0].status, 0x90);
  EXPECT_EQ(e[0].data1, 0x40);
  EXPECT_EQ(e[0].data2, 0x50);
  EXPECT_EQ(e[1].status, 0x80);  // the note-off before the next note-on at one tick
  EXPECT_EQ(e[2].status, 0x90);
  EXPECT_EQ(revconv::state().counts.midi_clips_before_start, 0u);
  revconv::state().session.reset();
}

// FoolMe's fourteen placements start 1439990 ticks before bar 1: each clip is cut at the project
// start, its notes kept at their own times, and counted apart from the clips cut under another.
TEST_F(RevMidiTracks, FoolMeClipsBeforeTheProjectStartAreCutThere) {
  if (testing::fixtures_dir().empty()) GTEST_SKIP() << "no fixtures";
  revdecoders::bound() = revdecoders::built();
  const std::vector<RevTrack> tracks = real_midi_tracks(*real("FM"));
  const RevState& s = revconv::state();
  ASSERT_EQ(tracks.size(), 14u);
  EXPECT_EQ(s.counts.midi_clips_before_start, 14u);
  EXPECT_EQ(s.counts.midi_clips_late, 0u);
  const std::vector<SessionTrack>& placed = s.lists.midi_tracks;
  ASSERT_EQ(placed.size(), 14u);
  const double seconds_per_tick = 60.0 / (s.tempo * kQuarter);
  for (size_t k = 0; k < 14; ++k) {
    const RevTrack& t = tracks[k];
    SCOPED_TRACE(t.name);
    ASSERT_EQ(t.midi_clips.size(), 1u);
    const RevMidiClip& c = t.midi_clips[0];
    EXPECT_EQ(c.position, 0.0);
    const SessionTrack& p = placed[k];
    EXPECT_LT(p.region.start, 0);
    // The clip ends where it ended in Pro Tools.
    EXPECT_NEAR(c.length_before, static_cast<double>(p.region.start + p.region.length) * seconds_per_tick, 1e-6);
    // The first note sounds where it sounded: its tick from the project start.
    const int64_t first = p.region.offset + static_cast<int64_t>(p.region.notes[0].position) + p.region.start;
    ASSERT_FALSE(c.events.empty());
    EXPECT_NEAR(static_cast<double>(c.events[0].position), static_cast<double>(first) / 1000.0, 1.0);
  }
  revconv::state().session.reset();
}

// A placement's notes against its window: ticks, mutes and counters.
TEST_F(RevMidiTracks, NotesAgainstTheWindow) {
  struct Case {
    const char* what;
    int64_t offset;
    int64_t position, length;
    uint8_t flag;
    bool keep;
    uint64_t on, off;
    uint8_t muted;
    uint32_t notes_muted, outside, past;
  };
  const int64_t L = 4 * kQuarter;
  const std::vector<Case> cases = {
      {"inside", 0, 0, 240000, 0, false, 0, 240, 0, 0, 0, 0},
      {"muted in Pro Tools", 0, 0, 240000, 1, false, 0, 240, 1, 1, 0, 0},
      {"at the window's end (r = L) is outside", 0, L, 240000, 0, false, 3840, 4080, 1, 0, 0, 0},
      {"outside, kept audible", 0, L, 240000, 0, true, 3840, 4080, 0, 0, 2, 0},
      {"outside, kept, muted in Pro Tools", 0, L, 240000, 1, true, 3840, 4080, 1, 1, 2, 0},
      {"on and off on one tick: muted, one tick long", 0, 1000, 100, 0, false, 1, 2, 1, 0, 0, 0},
      {"before the source start: muted at tick 0", 0, -480000, 960000, 0, false, 0, 480, 1, 0, 0, 0},
      {"before the source start, kept: still muted", 0, -480000, 960000, 0, true, 0, 480, 1, 0, 2, 0},
      {"a negative offset shifts the source", -kQuarter, 2 * kQuarter, 240000, 0, false, 1920, 2160, 0, 0, 0, 0},
      {"the part before a negative offset is muted", -kQuarter, 0, 240000, 0, false, 0, 240, 1, 0, 0, 0},
      {"past the end", 0, L - 240000, 480000, 0, false, 3600, 4080, 0, 0, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RevMidiFacts facts;
    facts.keep_inaudible = c.keep;
    RevCounts counts;
    const RevMidiClip clip =
        one_clip(placement("Keys", 0, 0, "Keys-01", 0, c.offset, L, {note(c.position, c.length, 64, 90, c.flag)}), facts, &counts);
    ASSERT_EQ(clip.events.size(), 2u);
    EXPECT_EQ(clip.events[0].status, 0x90);
    EXPECT_EQ(clip.events[0].position, c.on);
    EXPECT_EQ(clip.events[1].status, 0x80);
    EXPECT_EQ(clip.events[1].position, c.off);
    EXPECT_EQ(clip.events[0].muted, c.muted);
    EXPECT_EQ(clip.events[1].muted, c.muted);
    EXPECT_EQ(counts.midi_notes_muted, c.notes_muted);
    EXPECT_EQ(counts.midi_events_outside, c.outside);
    EXPECT_EQ(counts.notes_past_clip, c.past);
  }
}

// A clip is as long as its placement, whatever runs past its end: a note that does keeps its whole
// length in the events (REAPER ends it at the item's edge). A negative offset becomes the start
// offset.
TEST_F(RevMidiTracks, ClipTimingFollowsItsPlacementAndOffset) {
  const int64_t L = 4 * kQuarter;
  // The note starts 240000 ticks before the window's end and lasts 480000.
  const SessionTrack p =
      placement("Keys", 0, 0, "Keys-01", 8 * kQuarter, -kQuarter, L, {note(L + kQuarter - 240000, 480000)});
  RevMidiFacts facts;
  RevCounts counts;
  RevMidiClip c = one_clip(p, facts, &counts);
  EXPECT_DOUBLE_EQ(c.position, 4.0);
  EXPECT_DOUBLE_EQ(c.length, 2.0);
  EXPECT_DOUBLE_EQ(c.length_before, 2.0);
  EXPECT_DOUBLE_EQ(c.start_offset, 0.5);
  EXPECT_DOUBLE_EQ(c.start_offset_at_tempo, 0.5);
  // The source begins a quarter before the window: the note is on at 4560 and off at 5040, past
  // the clip's end at 4800.
  ASSERT_EQ(c.events.size(), 2u);
  EXPECT_EQ(c.events[0].position, 4560u);
  EXPECT_EQ(c.events[1].position, 5040u);
  EXPECT_EQ(c.events[1].muted, 0);
  EXPECT_EQ(counts.notes_past_clip, 1u);
  // Through a tempo map: 60 BPM from bar 1, so the clip at beat 8 starts at 8 s.
  facts.tempo_map = {{0, 60}, {16 * kQuarter, 120}};
  c = one_clip(p, facts);
  EXPECT_DOUBLE_EQ(c.position, 8.0);
  EXPECT_DOUBLE_EQ(c.start_offset_at_tempo, 0.5 * 120 / 60);
}

// Controllers, pressure and pitch bends of the placement's chunk, in and out of the window.
TEST_F(RevMidiTracks, ControllerEventsAndPitchBends) {
  struct Case {
    uint16_t kind;
    int32_t value;
    int32_t status, data1, data2;
  };
  const std::vector<Case> cases = {
      {1, -8192, 0xE0, 0x00, 0x00},  {1, 8191, 0xE0, 0x7F, 0x7F}, {1, 20000, 0xE0, 0x7F, 0x7F},
      {1, -20000, 0xE0, 0x00, 0x00}, {1, 0, 0xE0, 0x00, 0x40},     {0x0702, 100, 0xB0, 0x07, 0x64},
      {0x8A02, 300, 0xB0, 0x0A, 0x2C}, {4, 300, 0xD0, 0x2C, 0x00},
  };
  const uint64_t base = 5000000;
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.kind << " " << c.value);
    RevMidiFacts facts;
    ptxread::MidiChunk chunk;
    chunk.origin = base;
    chunk.notes = 1;
    chunk.controllers = {{c.kind, base + 480000, c.value}, {c.kind, base + 8 * kQuarter, c.value}};
    facts.chunks = {ptxread::MidiChunk{}, chunk};
    RevCounts counts;
    const RevMidiClip clip =
        one_clip(placement("Keys", 0, 0, "Keys-01", 0, 0, 4 * kQuarter, {note(0, 240000)}, 1), facts, &counts);
    ASSERT_EQ(clip.events.size(), 4u);
    const RevMidiEvent& in = clip.events[2];  // note-on 0, note-off 240, then the two controllers
    EXPECT_EQ(in.position, 480u);
    EXPECT_EQ(in.status, c.status);
    EXPECT_EQ(in.data1, c.data1);
    EXPECT_EQ(in.data2, c.data2);
    EXPECT_EQ(in.muted, 0);
    EXPECT_EQ(clip.events[3].position, 7680u);
    EXPECT_EQ(clip.events[3].muted, 1);  // past the window
    EXPECT_EQ(counts.midi_cc_events, 1u);
  }
}

TEST_F(RevMidiTracks, SysExAndTheChunkTests) {
  // The chunk's origin is its first note's time plus 10^12; SysEx times are stored without it.
  const uint64_t base = 1000000000000 + 1000;
  ptxread::MidiChunk chunk;
  chunk.origin = base;
  chunk.notes = 1;
  chunk.events = {{1000 + 960000, std::string("\x43\x10", 2)}, {1000 + 9 * kQuarter, std::string("\x7e", 1)}};
  RevMidiFacts facts;
  facts.chunks = {chunk};
  RevCounts counts;
  RevMidiClip clip = one_clip(placement("Keys", 0, 0, "Keys-01", 0, 0, 4 * kQuarter, {note(0, 240000)}, 0), facts, &counts);
  ASSERT_EQ(clip.events.size(), 4u);
  EXPECT_EQ(clip.events[2].status, 0xF0);
  EXPECT_EQ(clip.events[2].bytes, std::string("\x43\x10", 2));
  EXPECT_EQ(clip.events[2].position, 960u);  // a quarter note into the clip, where it was
  EXPECT_EQ(clip.events[2].muted, 0);
  EXPECT_EQ(clip.events[3].muted, 1);
  EXPECT_EQ(counts.sysex_inside, 1u);
  EXPECT_EQ(counts.sysex_outside, 1u);

  // A chunk of another note count is not this region's: left out and counted.
  facts.chunks[0].notes = 2;
  clip = one_clip(placement("Keys", 0, 0, "Keys-01", 0, 0, 4 * kQuarter, {note(0, 240000)}, 0), facts, &counts);
  EXPECT_EQ(clip.events.size(), 2u);
  EXPECT_EQ(counts.midi_cc_mismatch, 1u);
  // A chunk number past the chunks: notes only.
  clip = one_clip(placement("Keys", 0, 0, "Keys-01", 0, 0, 4 * kQuarter, {note(0, 240000)}, 7), facts, &counts);
  EXPECT_EQ(clip.events.size(), 2u);
  EXPECT_EQ(counts.midi_cc_mismatch, 0u);
}

// A clip without notes plays the controllers, pitch bends and SysEx of its chunk: their times
// count from tick 0 as stored (the chunk has no first note to count from), less the window's
// start, which the region's offset holds. What lies before the window stays in the source,
// muted, and the item skips it.
TEST_F(RevMidiTracks, ControllersOfAClipWithoutNotes) {
  struct Case {
    const char* what;
    int64_t window;  // where the clip's window begins in the chunk
    std::vector<std::pair<uint64_t, uint8_t>> events;  // (tick, muted) of the two controllers, the SysEx
    double start_offset;
    uint32_t inside;
  };
  const std::vector<Case> cases = {
      {"a window from the chunk's start", 0, {{480, 0}, {1920, 0}, {2400, 0}}, 0, 2},
      {"a window a quarter in", kQuarter, {{480, 1}, {1920, 0}, {2400, 0}}, 0.5, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ptxread::MidiChunk chunk;  // no notes, so no origin
    chunk.controllers = {{0x0102, static_cast<uint64_t>(ptxread::kTickOffset) + 480000, 64},
                         {1, static_cast<uint64_t>(ptxread::kTickOffset) + 2 * kQuarter, 4096}};
    chunk.events = {{static_cast<uint64_t>(5 * kQuarter / 2), std::string("\x43\x10", 2)}};
    RevMidiFacts facts;
    facts.chunks = {chunk};
    RevCounts counts;
    // The walk gives such a region the offset tick 0 as stored less the window's stored start.
    const RevMidiClip clip =
        one_clip(placement("Keys", 0, 0, "Keys-01", 4 * kQuarter, -c.window, 4 * kQuarter, {}, 0), facts, &counts);
    EXPECT_DOUBLE_EQ(clip.position, 2.0);
    EXPECT_DOUBLE_EQ(clip.length, 2.0);
    EXPECT_DOUBLE_EQ(clip.start_offset, c.start_offset);
    std::vector<std::pair<uint64_t, uint8_t>> got;
    for (const RevMidiEvent& e : clip.events) got.emplace_back(e.position, e.muted);
    EXPECT_EQ(got, c.events);
    ASSERT_EQ(clip.events.size(), 3u);
    EXPECT_EQ(clip.events[0].status, 0xB0);
    EXPECT_EQ(clip.events[0].data1, 1);
    EXPECT_EQ(clip.events[0].data2, 64);
    EXPECT_EQ(clip.events[1].status, 0xE0);
    EXPECT_EQ(clip.events[1].data2, (4096 + 8192) >> 7);
    EXPECT_EQ(clip.events[2].status, 0xF0);
    EXPECT_EQ(counts.midi_cc_events, c.inside);
    EXPECT_EQ(counts.midi_cc_mismatch, 0u);
  }
}

// At one tick: note-offs first, then controllers, then note-ons.
TEST_F(RevMidiTracks, EventsAtOneTickKeepTheirOrder) {
  ptxread::MidiChunk chunk;
  chunk.notes = 2;
  chunk.origin = 0;
  chunk.controllers = {{0x4002, 480000, 127}};
  RevMidiFacts facts;
  facts.chunks = {chunk};
  const RevMidiClip clip = one_clip(
      placement("Keys", 0, 0, "Keys-01", 0, 0, 4 * kQuarter, {note(480000, 240000, 62), note(0, 480000, 60)}, 0), facts);
  std::vector<std::pair<uint64_t, int32_t>> got;
  for (const RevMidiEvent& e : clip.events) got.emplace_back(e.position, e.status);
  EXPECT_EQ(got, (std::vector<std::pair<uint64_t, int32_t>>{{0, 0x90}, {480, 0x80}, {480, 0xB0}, {480, 0x90}, {720, 0x80}}));
}

// Consecutive clips of one track that overlap by more than 960 ticks: the playlist's mode of the
// earlier clip decides which one is cut.
TEST_F(RevMidiTracks, OverlapsCutByThePlaylistMode) {
  struct Case {
    const char* what;
    int32_t mode;
    int64_t second_start;
    uint8_t second_muted;
    double first_length, second_position, second_length;
    uint32_t cut, late;
  };
  // The first clip: beats 0-8 (4 s); the second: 4 beats long.
  const std::vector<Case> cases = {
      {"mode 1 cuts the later clip's head", 1, 6 * kQuarter, 0, 4.0, 4.0, 1.0, 0, 1},
      {"mode 2 cuts the earlier clip's tail", 2, 6 * kQuarter, 0, 3.0, 3.0, 2.0, 1, 0},
      {"mode 3 the same", 3, 6 * kQuarter, 0, 3.0, 3.0, 2.0, 1, 0},
      {"mode 3 under a muted clip: nothing", 3, 6 * kQuarter, 1, 4.0, 3.0, 2.0, 0, 0},
      {"960 ticks or less: nothing", 1, 8 * kQuarter - 960, 0, 4.0, 4.0 - 0.0005, 2.0, 0, 0},
      {"no mode: nothing", 0, 6 * kQuarter, 0, 4.0, 3.0, 2.0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RevMidiFacts facts;
    ptxread::MidiPlaylist pl;
    pl.name = "Keys";
    pl.clip = {3, 4};
    pl.colour = {-2, -2};
    pl.flagged = {0, 0};
    pl.marker = {c.mode, 0};
    pl.position = {0, c.second_start};
    if (c.mode != 0) facts.playlists = {pl};
    Built b = build({placement("Keys", 0, 3, "A", 0, 0, 8 * kQuarter, {note(0, 240000)}),
                     placement("Keys", 0, 4, "B", c.second_start, 0, 4 * kQuarter, {note(0, 240000)}, -1, c.second_muted)},
                    facts);
    ASSERT_EQ(b.tracks.size(), 1u);
    ASSERT_EQ(b.tracks[0].midi_clips.size(), 2u);
    EXPECT_DOUBLE_EQ(b.tracks[0].midi_clips[0].length, c.first_length);
    EXPECT_NEAR(b.tracks[0].midi_clips[1].position, c.second_position, 1e-9);
    EXPECT_NEAR(b.tracks[0].midi_clips[1].length, c.second_length, 1e-9);
    EXPECT_EQ(b.counts.midi_clips_cut, c.cut);
    EXPECT_EQ(b.counts.midi_clips_late, c.late);
  }
}

// The track's entry says where a clip is placed and in which unit; the playlist gives its lock
// and colour.
TEST_F(RevMidiTracks, PlacementUnitLockAndColour) {
  RevMidiFacts facts;
  facts.entries = {{"Keys", 1, 48000 - ptxread::kTickOffset}, {"Keys", 2, 0}, {"Other", 9, 0}};
  ptxread::MidiPlaylist pl;
  pl.name = "Keys";
  pl.clip = {1, 2};
  pl.colour = {17, -2};
  pl.flagged = {1, 0};
  pl.marker = {0, 0};
  pl.position = {0, 0};
  facts.playlists = {pl};
  Built b = build({placement("Keys", 0, 1, "A", 0, 0, 96000, {note(0, 10)}),
                   placement("Keys", 0, 2, "B", 4 * kQuarter, 0, 4 * kQuarter, {note(0, 240000)})},
                  facts);
  ASSERT_EQ(b.tracks.size(), 1u);
  const std::vector<RevMidiClip>& c = b.tracks[0].midi_clips;
  ASSERT_EQ(c.size(), 2u);
  EXPECT_EQ(c[0].placement_unit, 0);  // a sample count of less than a day
  EXPECT_EQ(c[0].placement_position, 48000);
  EXPECT_DOUBLE_EQ(c[0].position, 1.0);
  EXPECT_DOUBLE_EQ(c[0].length, 2.0);
  EXPECT_EQ(c[0].locked, 1);
  EXPECT_EQ(c[0].color, 17);
  EXPECT_EQ(c[0].has_color, 1);
  EXPECT_EQ(c[1].placement_unit, 1);
  EXPECT_EQ(c[1].placement_position, ptxread::kTickOffset);
  EXPECT_EQ(c[1].locked, 0);
  EXPECT_EQ(c[1].color, -2);
  EXPECT_EQ(b.counts.midi_clips_sample_based, 1u);
  EXPECT_EQ(b.stage.sample_placed, (RevTextSet{"Keys"}));
}

// One track per index, added in index order; a placement without notes is a clip as well.
TEST_F(RevMidiTracks, TracksInIndexOrder) {
  std::vector<RevTrack> before(1);
  before[0].name = before[0].pt_name = "Vox";
  Built b = build({placement("Pad", 5, 0, "Pad-01", 0, 0, kQuarter, {note(0, 10)}),
                   placement("Bass", 2, 1, "Bass-01", 0, 0, kQuarter, {}),
                   placement("Pad", 5, 2, "Pad-02", kQuarter, 0, kQuarter, {note(0, 10)})},
                  {}, before);
  ASSERT_EQ(b.tracks.size(), 3u);
  EXPECT_EQ(b.tracks[0].name, "Vox");
  EXPECT_EQ(b.tracks[1].name, "Bass");
  ASSERT_EQ(b.tracks[1].midi_clips.size(), 1u);
  EXPECT_TRUE(b.tracks[1].midi_clips[0].events.empty());
  EXPECT_DOUBLE_EQ(b.tracks[1].midi_clips[0].length, 0.5);
  EXPECT_EQ(b.tracks[2].name, "Pad");
  EXPECT_EQ(b.tracks[2].midi_clips.size(), 2u);
  EXPECT_EQ(b.stage.indices, (std::vector<uint16_t>{2, 5}));
  EXPECT_EQ(b.stage.first, 1u);
  EXPECT_EQ(b.stage.count, 2u);
  EXPECT_EQ(b.stage.carrying_midi, (RevTextSet{"Bass", "Pad"}));
}

TEST_F(RevMidiTracks, MatchNames) {
  struct Case {
    const char* what;
    std::vector<std::string> p, q, r;
    std::vector<std::string> named;
    std::vector<uint8_t> unmatched;
  };
  const std::vector<Case> cases = {
      {"an empty table leaves every name", {}, {"MIDI 1"}, {"x"}, {"MIDI 1"}, {0}},
      {"a name in the table stays", {"Keys", "Bass"}, {"Bass"}, {"zzz"}, {"Bass"}, {0}},
      {"Bass.02 binds to the name that lowers to bass", {"Vox", "bass"}, {"MIDI 4"}, {"bass"}, {"bass"}, {0}},
      {"taken: the first unused name after it must begin bas",
       {"Bass", "Vox", "BASS 2"}, {"Bass", "MIDI 4"}, {"", "bass"}, {"Bass", "MIDI 4"}, {0, 1}},
      {"taken: the next one beginning bas", {"Bass", "Bas 2", "Vox"}, {"Bass", "MIDI 4"}, {"", "bass"}, {"Bass", "Bas 2"}, {0, 0}},
      {"no clips: unmatched", {"Keys"}, {"MIDI 4"}, {""}, {"MIDI 4"}, {1}},
      {"no name like its clips: unmatched", {"Keys"}, {"MIDI 4"}, {"bass"}, {"MIDI 4"}, {1}},
      {"a window past the table's end", {"Bass"}, {"Bass", "MIDI 4"}, {"", "bass"}, {"Bass", "MIDI 4"}, {0, 1}},
      {"the prefix runs to the first digit or dot", {"Gtr.1", "Gtr.2"}, {"Gtr.1", "MIDI 9"}, {"", "gtr.1"}, {"Gtr.1", "Gtr.2"}, {0, 0}},
      {"a longer prefix must match whole", {"Keys1", "Key 2"}, {"Keys1", "MIDI 9"}, {"", "keys1"}, {"Keys1", "MIDI 9"}, {0, 1}},
      {"fewer stems than names", {"Keys"}, {"MIDI 1", "MIDI 2"}, {"keys"}, {"Keys", "MIDI 2"}, {0, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> q = c.q;
    std::vector<uint8_t> unmatched;
    revconv::match_names(c.p, q, c.r, unmatched);
    EXPECT_EQ(q, c.named);
    EXPECT_EQ(unmatched, c.unmatched);
  }
}

// The binding inside the stage: names of audio tracks are not on offer; an unmatched track
// keeps its name with no Pro Tools name.
TEST_F(RevMidiTracks, NamesBoundToTheTrackNamesTable) {
  std::vector<RevTrack> before(1);
  before[0].name = before[0].pt_name = "bass";
  RevMidiFacts facts;
  facts.track_names = {"bass", "Vox", "Keys", "Bass.L"};
  Built b = build({placement("MIDI 4", 0, 0, "Bass.02", 0, 0, kQuarter, {note(0, 10)}),
                   placement("MIDI 5", 1, 1, "Drums-03", 0, 0, kQuarter, {note(0, 10)})},
                  facts, before);
  ASSERT_EQ(b.tracks.size(), 3u);
  EXPECT_EQ(b.tracks[1].name, "MIDI 4");  // "bass" is the audio track's: blanked
  EXPECT_EQ(b.tracks[1].pt_name, "");
  EXPECT_EQ(b.tracks[2].name, "MIDI 5");
  EXPECT_EQ(b.tracks[2].pt_name, "");
  EXPECT_EQ(b.stage.unmatched, (std::vector<uint8_t>{1, 1}));
  facts.track_names = {"Bass", "Keys"};
  b = build({placement("MIDI 4", 0, 0, "Bass.02", 0, 0, kQuarter, {note(0, 10)})}, facts);
  EXPECT_EQ(b.tracks[0].name, "Bass");
  EXPECT_EQ(b.tracks[0].pt_name, "Bass");
}

// A MIDI track whose clips name exactly one instrument strip takes that strip's name.
TEST_F(RevMidiTracks, InstrumentPairing) {
  auto row = [](uint32_t kind, const std::string& current) {
    ptxread::StripRow r;
    r.kind = kind;
    r.name = current;
    r.track_name = current;
    return r;
  };
  struct Case {
    const char* what;
    std::vector<ptxread::StripRow> rows;
    std::string name;
    bool said;
  };
  const std::vector<Case> cases = {
      {"one instrument row begins with the stem", {row(ptxread::kInstrumentStrip, "Bass 2"), row(0x261b, "bass")}, "Bass 2", true},
      {"the row's name equals the stem", {row(ptxread::kMidiStrip, "BASS")}, "BASS", true},
      {"a letter after the stem is another name", {row(ptxread::kInstrumentStrip, "Bassoon")}, "MIDI 4", false},
      {"two rows: no pairing", {row(ptxread::kInstrumentStrip, "Bass 1"), row(ptxread::kInstrumentStrip, "Bass 2")}, "MIDI 4", false},
      {"the track's own row", {row(ptxread::kMidiStrip, "MIDI 4"), row(ptxread::kInstrumentStrip, "Bass 2")}, "MIDI 4", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    sink_.text_.clear();
    RevMidiFacts facts;
    facts.rows = c.rows;
    Built b = build({placement("MIDI 4", 0, 0, "Bass.02", 0, 0, kQuarter, {note(0, 10)})}, facts);
    ASSERT_EQ(b.tracks.size(), 1u);
    EXPECT_EQ(b.tracks[0].name, c.name);
    EXPECT_EQ(sink_.text_, c.said ? "  MIDI track \"MIDI 4\" (its clips \"Bass.02\") is the instrument track \"" + c.name + "\"\n"
                                  : std::string());
    if (c.said) {
      EXPECT_TRUE(b.stage.carrying_midi.count(c.name));
    }
  }
}

// Parallel lists of a playlist cut short, entries naming regions that are not placed, notes at
// the ends of the range: nothing is read past the lists and no tick wraps.
TEST_F(RevMidiTracks, BadInputCostsNothingElse) {
  RevMidiFacts facts;
  ptxread::MidiPlaylist pl;
  pl.name = "Keys";
  pl.clip = {0, 1, 2};
  pl.colour = {5};
  facts.playlists = {pl};
  facts.entries = {{"Keys", 77, 0}};
  facts.rows = {ptxread::StripRow{}};
  RevCounts counts;
  const RevMidiClip clip =
      one_clip(placement("Keys", 0, 0, "Keys-01", 0, INT64_MIN / 2, 4 * kQuarter,
                         {note(INT64_MAX, 100), note(0, INT64_MAX), note(0, 240000)}, 99), facts, &counts);
  EXPECT_EQ(clip.color, 5);
  EXPECT_EQ(clip.placement_unit, -1);
  for (const RevMidiEvent& e : clip.events) EXPECT_EQ(e.muted, 1);
}

// Every cut of a real session's bytes decodes without reading past them.
TEST_F(RevMidiTracks, CutSessionsDecode) {
  if (testing::fixtures_dir().empty()) GTEST_SKIP() << "no fixtures";
  const std::string plain = testing::plain_fixture("TP");
  ASSERT_FALSE(plain.empty());
  for (size_t cut = 0; cut < plain.size(); cut += plain.size() / 97 + 1) {
    const std::vector<uint8_t> bytes(plain.begin(), plain.begin() + static_cast<long>(cut));
    RevMidiFacts facts;
    revconv::read_midi_facts(bytes.data(), bytes.size(), facts);
    for (const ptxread::MidiChunk& c : facts.chunks) EXPECT_LE(c.controllers.size(), cut);
  }
}

// Inside the driver: after its reading, clips and tracks stages, the MIDI tracks follow the
// audio tracks, and every MIDI track of TestPTX and FoolMe binds to a name of the session's
// track-names table.
TEST_F(RevMidiTracks, AfterTheDriversTracksStage) {
  if (testing::fixtures_dir().empty()) GTEST_SKIP() << "no fixtures";
  revdecoders::bound() = revdecoders::built();
  struct Expected {
    const char* key;
    size_t midi;
    std::vector<std::string> first;  // the first tracks of the list
  };
  const std::vector<Expected> expected = {
      {"TP", 3, {"monoTone", "stereoTone", "MIDI 1", "MIDI 2", "MIDI 3"}},
      {"FM", 14, {}},
  };
  for (const Expected& e : expected) {
    SCOPED_TRACE(e.key);
    const size_t audio = revtest::stages_and_midi(e.key);
    RevState& s = revconv::state();
    ASSERT_TRUE(s.session);
    std::vector<RevTrack>& tracks = s.tracks.tracks;
    EXPECT_EQ(tracks.size(), audio + e.midi);
    EXPECT_EQ(s.midi.first, audio);
    EXPECT_EQ(s.midi.unmatched, std::vector<uint8_t>(e.midi, 0));
    for (size_t k = audio; k < tracks.size(); ++k) {
      EXPECT_EQ(tracks[k].is_midi, 1);
      EXPECT_EQ(tracks[k].pt_name, tracks[k].name);
      EXPECT_NE(std::find(s.notes.track_names_table.begin(), s.notes.track_names_table.end(), tracks[k].name),
                s.notes.track_names_table.end());
    }
    for (size_t k = 0; k < e.first.size() && k < tracks.size(); ++k) EXPECT_EQ(tracks[k].name, e.first[k]);
    s.session.reset();
  }
}

}  // namespace
}  // namespace korrin
