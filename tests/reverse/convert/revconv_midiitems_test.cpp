// A track's MIDI items: TestPTX's three items, the track's MIDI volume, pan and program at the
// start, real-time transpose, velocity and delay, 64-bit positions and events that run backwards,
// the items' Pro Tools facts, every item read back by the project reader, made projects through
// faltrix and morvent (and faltrix again), and real projects with an odd MIDI value, name or
// track value, or a refusal of the MIDI element, taken through faltrix and back through morvent.
#include "convert/ptx_revconv_midiitems.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "convert/ptx_revconv_load.h"
#include "convert/ptx_revconv_state.h"
#include "convert/ptx_revconv_trackblock.h"
#include "decode/ptx_ptxread_mix.h"
#include "decode/ptx_ptxread_strips.h"
#include "midi/ptx_midilib_place.h"
#include "project/ptx_rpp.h"
#include "session/ptx_tracklist.h"
#include "support/audio_builder.h"
#include "rev_midi_run.h"
#include "rev_run.h"
#include "support/cli_run.h"
#include "support/plain_sessions.h"
#include "support/project_models.h"
#include "support/rev_sessions.h"
#include "support/session_builder.h"
#include "support/support.h"

namespace korrin {
namespace {

class RevMidiItems : public revtest::RevTest {};

// One item as the project reader reads it back.
struct ReadItem {
  std::string position, length, soffs, mute, name;
  std::vector<std::string> start;  // the E lines before the first note-on or note-off, as written
  // every event: its tick from the item start (the sum of the deltas), its kind ("E", "Em", "X")
  // and, for E lines, its three bytes
  struct Event {
    uint64_t tick;
    std::string kind;
    std::string bytes;
  };
  std::vector<Event> events;
  bool closed_with_all_notes_off = false;
  size_t sysex = 0;  // SysEx sections
};

// The items of a track section, read back.
std::vector<ReadItem> items_of(const RppNode& track) {
  std::vector<ReadItem> out;
  for (const auto& item : track.children) {
    if (item->name != "ITEM") continue;
    ReadItem r;
    auto value = [&](const char* key) {
      const TokenLine* line = item->find_line(key);
      return line && line->size() > 1 ? (*line)[1] : std::string();
    };
    r.position = value("POSITION");
    r.length = value("LENGTH");
    r.soffs = value("SOFFS");
    r.mute = value("MUTE");
    r.name = value("NAME");
    for (const auto& source : item->children) {
      if (source->name != "SOURCE" || source->args.empty() || source->args[0] != "MIDI") continue;
      const TokenLine* h = source->find_line("HASDATA");
      EXPECT_TRUE(h && *h == (TokenLine{"HASDATA", "1", "960", "QN"}));
      // The reader keeps the SysEx sections apart from the plain lines: they are counted.
      uint64_t tick = 0;
      bool notes = false;
      for (const TokenLine& line : source->lines) {
        if (line.empty() || (line[0] != "E" && line[0] != "Em")) continue;
        EXPECT_EQ(line.size(), 5u);
        if (line.size() != 5) continue;
        tick += std::stoull(line[1]);
        if (line[2][0] == '8' || line[2][0] == '9') notes = true;
        if (!notes && line[0] == "E" && line[1] == "0") r.start.push_back(line[2] + " " + line[3] + " " + line[4]);
        r.events.push_back({tick, line[0], line[2] + " " + line[3] + " " + line[4]});
      }
      for (const auto& x : source->children)
        if (x->name == "X") ++r.sysex;
      if (!r.events.empty()) {
        r.closed_with_all_notes_off = r.events.back().kind == "E" && r.events.back().bytes == "b0 7b 00";
        r.events.pop_back();
      }
    }
    out.push_back(std::move(r));
  }
  return out;
}

std::vector<ReadItem> read_back(const std::string& items) {
  std::string text = "<REAPER_PROJECT 0.1 \"7.0\" 0\n  <TRACK\n" + items + "  >\n>\n";
  std::string error;
  const std::unique_ptr<RppNode> root = read_rpp(text, error);
  EXPECT_TRUE(root) << error;
  if (!root || root->children.empty()) return {};
  return items_of(*root->children[0]);
}

RevMidiEvent ev(uint64_t position, int32_t status, int32_t d1, int32_t d2, uint8_t muted = 0) {
  return RevMidiEvent{position, status, d1, d2, status == 0x90 ? 2 : status == 0x80 ? 0 : 1, muted, {}};
}

RevTrack track_of(std::vector<RevMidiEvent> events, const std::string& name = "Keys") {
  RevTrack t;
  t.name = t.pt_name = name;
  t.is_midi = 1;
  RevMidiClip c;
  c.name = name + "-01";
  c.length = 2;
  c.events = std::move(events);
  t.midi_clips.push_back(std::move(c));
  return t;
}

struct Written {
  std::string text;
  RevCounts counts;
  RevMidiStage stage;
};

Written write(const RevTrack& track, RevMidiStage stage = {}, bool model = false) {
  Written w;
  w.stage = std::move(stage);
  revconv::write_midi_items(w.text, track, model, w.stage, w.counts);
  return w;
}

// The one item of a written clip, read back.
ReadItem one_item(const std::string& text) {
  std::vector<ReadItem> items = read_back(text);
  EXPECT_EQ(items.size(), 1u);
  return items.empty() ? ReadItem{} : std::move(items[0]);
}

std::vector<uint64_t> ticks_of(const ReadItem& item) {
  std::vector<uint64_t> t;
  for (const ReadItem::Event& e : item.events) t.push_back(e.tick);
  return t;
}

TEST_F(RevMidiItems, TestPtxItems) {
  if (testing::fixtures_dir().empty()) GTEST_SKIP() << "no fixtures";
  revdecoders::bound() = revdecoders::built();
  revconv::reset_state();
  RevOptions options;
  options.input = (testing::fixtures_dir() / "ptx/TestPTX.ptx").string();
  int result = -1;
  ASSERT_TRUE(revconv::load_session(options, result));
  RevState& s = revconv::state();
  const uint8_t* bytes = s.session->bytes().data();
  const uint64_t length = s.session->length();
  std::vector<RevTrack> tracks;
  revconv::midi_tracks(bytes, length, s.lists, tracks);
  // The strips' MIDI values and real-time properties, as the strip facts file them.
  std::vector<ptxread::StripRow> rows;
  ptxread::read_strip_rows(bytes, length, rows);
  std::vector<ptxread::MidiPatch> patches;
  std::vector<ptxread::MidiRealtime> realtime;
  ptxread::read_program_changes(bytes, length, rows, patches);
  ptxread::read_midi_realtime(bytes, length, rows, realtime);
  revconv::file_midi_strip_facts(rows, patches, realtime, s.midi);

  ASSERT_EQ(tracks.size(), 3u);
  const char* lengths[] = {"2.0000000000", "2.0000000000", "6.0000000000"};
  std::string all;
  for (size_t k = 0; k < 3; ++k) {
    SCOPED_TRACE(tracks[k].name);
    std::string text;
    revconv::write_midi_items(text, tracks[k], false);
    const std::string name = "MIDI " + std::to_string(k + 1) + "-01";
    EXPECT_EQ(text.substr(0, text.find("      NAME")),
              std::string("    <ITEM\n      POSITION 0.0000000000\n      SNAPOFFS 0\n      LENGTH ") + lengths[k] +
                  "\n      LOOP 0\n      ALLTAKES 0\n      FADEIN 1 0 0 1 0 0 0\n      FADEOUT 1 0 0 1 0 0 0\n"
                  "      MUTE 0 0\n");
    EXPECT_NE(text.find("      NAME \"" + name + "\"\n      <SOURCE MIDI\n        HASDATA 1 960 QN\n"), std::string::npos);
    EXPECT_EQ(text.substr(text.size() - 35), "        E 1 b0 7b 00\n      >\n    >\n");
    if (k == 0) {
      // After the strip's start lines (controllers 7 and 10, a program), the notes.
      size_t at = text.find("QN\n") + 3;
      while (text.compare(at, 15, "        E 0 b0 ") == 0 || text.compare(at, 15, "        E 0 c0 ") == 0)
        at = text.find('\n', at) + 1;
      const std::string notes = "        E 0 90 40 50\n        E 240 80 40 00\n        E 0 90 40 50\n";
      EXPECT_EQ(text.substr(at, notes.size()), notes);
    }
    all += text;
  }
  const std::vector<ReadItem> items = read_back(all);
  ASSERT_EQ(items.size(), 3u);
  for (size_t k = 0; k < 3; ++k) {
    EXPECT_EQ(items[k].name, "MIDI " + std::to_string(k + 1) + "-01");
    EXPECT_TRUE(items[k].closed_with_all_notes_off);
    // Every note read back where the clip holds it.
    std::vector<uint64_t> held;
    for (const RevMidiEvent& e : tracks[k].midi_clips[0].events) held.push_back(e.position);
    std::vector<uint64_t> read;
    for (const ReadItem::Event& e : items[k].events)
      if (e.bytes[0] == '8' || e.bytes[0] == '9') read.push_back(e.tick);
    EXPECT_EQ(read, held);
  }
  EXPECT_EQ(s.counts.midi_notes, 9u + 16u + 4u);
  EXPECT_EQ(s.counts.clips_written, 3u);
  s.session.reset();
}

// The strip's MIDI volume, pan and program at the item start, unless the clip streams them.
TEST_F(RevMidiItems, StripValuesAtTheStart) {
  struct Case {
    const char* what;
    std::vector<RevMidiEvent> events;
    ptxread::MidiPatch patch;
    std::vector<std::string> start;
    uint32_t counted;
  };
  const std::vector<Case> cases = {
      {"no events: both defaults and the program", {}, {100, 64, 5}, {"b0 07 64", "b0 0a 40", "c0 05 00"}, 1},
      {"a clip with CC 7 gets no E 0 b0 07", {ev(0, 0xB0, 7, 90), ev(10, 0x90, 60, 100), ev(20, 0x80, 60, 0)},
       {100, 64, -1}, {"b0 0a 40", "b0 07 5a"}, 1},
      {"a clip with CC 7 and CC 10: no defaults, not counted", {ev(0, 0xB0, 7, 90), ev(0, 0xB0, 10, 3)},
       {100, 64, -1}, {"b0 07 5a", "b0 0a 03"}, 0},
      {"no pan read", {}, {100, -1, -1}, {"b0 07 64"}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RevMidiStage stage;
    stage.strip_values["Keys"] = c.patch;
    const Written w = write(track_of(c.events), stage);
    EXPECT_EQ(one_item(w.text).start, c.start);
    EXPECT_EQ(w.counts.midi_cc7_cc10_tracks, c.counted);
  }
  // Two items of one track count the track once; a track without a strip record gets nothing.
  RevTrack t = track_of({});
  t.midi_clips.push_back(t.midi_clips[0]);
  RevMidiStage stage;
  stage.strip_values["Keys"] = {100, 64, -1};
  EXPECT_EQ(write(t, stage).counts.midi_cc7_cc10_tracks, 1u);
  EXPECT_EQ(write(t).text.find("E 0 b0"), std::string::npos);
  // Found by the other name too.
  t.name = "Keys [lane]";
  EXPECT_NE(write(t, stage).text.find("E 0 b0 07 64"), std::string::npos);
}

// The track's real-time properties on the notes.
TEST_F(RevMidiItems, RealTimeProperties) {
  struct Case {
    const char* what;
    ptxread::MidiRealtime rt;
    std::vector<RevMidiEvent> events;
    std::vector<std::string> lines;  // kind and bytes of every event read back
    std::vector<uint64_t> ticks;
    uint32_t applied, out_of_range, not_applied;
  };
  ptxread::MidiRealtime transpose;
  transpose.transpose_on = 1;
  transpose.octaves = 1;
  ptxread::MidiRealtime down = transpose;
  down.octaves = -1;
  down.semitones = -2;
  ptxread::MidiRealtime velocity;
  velocity.velocity_on = 1;
  velocity.velocity = 50;
  velocity.velocity_offset = 10;
  ptxread::MidiRealtime zero = velocity;
  zero.velocity = 0;
  zero.velocity_offset = 0;
  ptxread::MidiRealtime delay;
  delay.delay_on = 1;
  delay.delay = -100;
  ptxread::MidiRealtime later = delay;
  later.delay = 30;
  ptxread::MidiRealtime quantize;
  quantize.active = 1;
  const std::vector<Case> cases = {
      {"key 120 + 12 is held at 127 and muted", transpose, {ev(0, 0x90, 120, 100), ev(10, 0x80, 120, 0)},
       {"Em 90 7f 64", "Em 80 7f 00"}, {0, 10}, 1, 1, 0},
      {"a key in range moves", transpose, {ev(0, 0x90, 60, 100), ev(10, 0x80, 60, 0), ev(10, 0xB0, 60, 1)},
       {"E 90 48 64", "E 80 48 00", "E b0 3c 01"}, {0, 10, 10}, 1, 0, 0},
      {"below 0 is held at 0", down, {ev(0, 0x90, 5, 100), ev(10, 0xA0, 5, 9)}, {"Em 90 00 64", "Em a0 00 09"}, {0, 10}, 1, 1, 0},
      {"velocity 100 at 50 % + 10 is 60", velocity, {ev(0, 0x90, 60, 100), ev(5, 0x80, 60, 0)},
       {"E 90 3c 3c", "E 80 3c 00"}, {0, 5}, 1, 0, 0},
      {"velocity 1 at 0 % is 1", zero, {ev(0, 0x90, 60, 1)}, {"E 90 3c 01"}, {0}, 1, 0, 0},
      {"a delay of -100 moves tick 50 to 0", delay, {ev(50, 0x90, 60, 100), ev(500, 0x80, 60, 0)},
       {"E 90 3c 64", "E 80 3c 00"}, {0, 400}, 1, 0, 0},
      {"a delay of 30", later, {ev(0, 0x90, 60, 100)}, {"E 90 3c 64"}, {30}, 1, 0, 0},
      {"quantize only counts", quantize, {ev(0, 0x90, 60, 100)}, {"E 90 3c 64"}, {0}, 0, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RevMidiStage stage;
    stage.realtime["Keys"] = c.rt;
    const Written w = write(track_of(c.events), stage);
    const ReadItem item = one_item(w.text);
    std::vector<std::string> lines;
    for (const ReadItem::Event& e : item.events) lines.push_back(e.kind + " " + e.bytes);
    EXPECT_EQ(lines, c.lines);
    EXPECT_EQ(ticks_of(item), c.ticks);
    EXPECT_EQ(w.counts.realtime_applied, c.applied);
    EXPECT_EQ(w.counts.realtime_out_of_range, c.out_of_range);
    EXPECT_EQ(w.counts.realtime_not_applied, c.not_applied);
  }
}

// Positions past 32 bits are written whole, and an event earlier than the one before it is
// written at that one's place without moving the events after it.
TEST_F(RevMidiItems, PositionsAreSixtyFourBitsAndOnlyGrow) {
  const uint64_t far = (uint64_t{1} << 32) + 10;
  Written w = write(track_of({ev(100, 0x90, 60, 100), ev(50, 0xB0, 1, 2), ev(150, 0x80, 60, 0), ev(far, 0x90, 62, 100),
                              ev(far + 5, 0x80, 62, 0)}));
  EXPECT_NE(w.text.find("        E 4294967156 90 3e 64\n"), std::string::npos);
  EXPECT_EQ(ticks_of(one_item(w.text)), (std::vector<uint64_t>{100, 100, 150, far, far + 5}));
  // A delay past a position near the top stays there rather than wrapping.
  RevMidiStage stage;
  stage.realtime["Keys"].delay_on = 1;
  stage.realtime["Keys"].delay = 1000;
  w = write(track_of({ev(UINT64_MAX - 10, 0x90, 60, 100)}), stage);
  EXPECT_EQ(ticks_of(one_item(w.text)), (std::vector<uint64_t>{UINT64_MAX}));
}

// The item's lines: start offset, mute, lock, events muted outside the window, SysEx, items of
// no length, and the Pro Tools facts of middle-model output.
// The item colour line: an uncoloured MIDI clip under the coding that colours MIDI clips by
// their channel (coding 1), Classic theme, takes that colour; under no coding, none.
TEST_F(RevMidiItems, ColourLineFollowsTheSessionsCoding) {
  const RevTrack t = track_of({ev(0, 0x90, 60, 100), ev(10, 0x80, 60, 0)});
  revconv::reset_state();
  revconv::state().timeline.clip_color_mode = 1;
  EXPECT_NE(write(t).text.find("      LOOP 0\n      ALLTAKES 0\n      FADEIN 1 0 0 1 0 0 0\n      FADEOUT 1 0 0 1 0 0 0\n"
                              "      COLOR 30916752 R\n      MUTE 0 0\n"),
            std::string::npos)
      << write(t).text;
  revconv::state().timeline.clip_color_mode = -1;
  EXPECT_EQ(write(t).text.find("COLOR"), std::string::npos);
}

TEST_F(RevMidiItems, ItemLinesAndProToolsFacts) {
  RevTrack t = track_of({ev(0, 0x90, 60, 100), ev(10, 0x80, 60, 0), ev(20, 0x90, 61, 100, 1), ev(30, 0x80, 61, 0, 1)});
  RevMidiClip& c = t.midi_clips[0];
  c.position = 1.5;
  c.start_offset = 0.5;
  c.muted = 1;
  c.locked = 1;
  c.color = 12;
  c.has_color = 1;
  c.placement_unit = 1;
  c.placement_position = ptxread::kTickOffset + 960000;
  c.placement_length = 3840000;
  c.placement_offset = -960000;
  RevMidiEvent sysex = ev(5, 0xF0, 0, 0);
  sysex.bytes = std::string("\x43\x10\x4c", 3);
  RevMidiEvent outside = sysex;
  outside.position = 40;
  outside.muted = 1;
  c.events.insert(c.events.begin() + 1, sysex);
  c.events.push_back(outside);
  c.events.push_back(outside);
  RevMidiClip empty;
  empty.name = "nothing";
  t.midi_clips.push_back(empty);
  RevMidiClip tempo = t.midi_clips[0];
  tempo.start_offset_at_tempo = 1.0;
  tempo.has_color = 0;
  tempo.placement_unit = 0;
  tempo.placement_position = 48000;
  tempo.events.clear();
  t.midi_clips.push_back(tempo);

  Written w = write(t, {}, true);
  EXPECT_EQ(w.text.substr(0, w.text.find("      <SOURCE")),
            "    <ITEM\n      POSITION 1.5000000000\n      SNAPOFFS 0\n      LENGTH 2.0000000000\n      SOFFS 0.5000000000\n"
            "      LOOP 0\n      ALLTAKES 0\n      FADEIN 1 0 0 1 0 0 0\n      FADEOUT 1 0 0 1 0 0 0\n      MUTE 1 0\n"
            "      LOCK 1\n      <PROTOOLS\n        COLOR index=12\n      >\n"
            "      <PROTOOLS\n        MIDI_PLACEMENT unit=ticks position=1000000960000 length=3840000 offset=-960000\n      >\n"
            "      <PROTOOLS\n        SYSEX_OUTSIDE_WINDOW sysex=1 2\n      >\n      NAME \"Keys-01\"\n");
  EXPECT_NE(w.text.find("        E 0 90 3c 64\n        <X 5 0\n          8EMQTPc=\n        >\n        E 5 80 3c 00\n"
                        "        Em 10 90 3d 64\n        Em 10 80 3d 00\n        <X 10 0\n"),
            std::string::npos);
  EXPECT_NE(w.text.find("      SOFFS 1.0000000000\n"), std::string::npos);
  EXPECT_NE(w.text.find("MIDI_PLACEMENT unit=samples position=48000 "), std::string::npos);
  EXPECT_EQ(w.text.find("nothing"), std::string::npos);  // no length: no item
  EXPECT_EQ(w.counts.clips_written, 2u);
  EXPECT_EQ(w.counts.locked_clips, 2u);
  EXPECT_EQ(w.counts.midi_notes, 1u);
  EXPECT_EQ(w.counts.midi_events_muted, 4u);  // the muted note's two events and two SysEx
  const std::vector<ReadItem> items = read_back(w.text);
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].mute, "1");
  EXPECT_EQ(items[0].soffs, "0.5000000000");
  EXPECT_EQ(items[0].sysex, 3u);
  EXPECT_TRUE(items[1].closed_with_all_notes_off);

  // Project output holds none of the Pro Tools facts.
  w = write(t);
  EXPECT_EQ(w.text.find("PROTOOLS"), std::string::npos);
}

// Inside the driver: TestPTX's tracks after the tracks stage, written as whole track blocks with
// the MIDI items after the audio items, read back as one project.
TEST_F(RevMidiItems, TrackBlocksOfTestPtx) {
  if (testing::fixtures_dir().empty()) GTEST_SKIP() << "no fixtures";
  revdecoders::bound() = revdecoders::built();
  const size_t audio = revtest::stages_and_midi("TP");
  RevState& s = revconv::state();
  ASSERT_TRUE(s.session);
  revconv::track_blocks().midi_items = [](std::string& out, const RevTrack& track, int) {
    revconv::write_midi_items(out, track, false);
  };
  std::string text = "<REAPER_PROJECT 0.1 \"7.0\" 0\n";
  for (size_t k = 0; k < s.tracks.tracks.size(); ++k)
    revconv::write_track_block(text, s.tracks.tracks[k], static_cast<int>(k));
  text += ">\n";
  std::string error;
  const std::unique_ptr<RppNode> root = read_rpp(text, error);
  ASSERT_TRUE(root) << error;
  ASSERT_EQ(root->children.size(), 5u);
  const char* lengths[] = {"2.0000000000", "2.0000000000", "6.0000000000"};
  for (size_t k = 0; k < 5; ++k) {
    const RppNode& track = *root->children[k];
    SCOPED_TRACE(k);
    std::vector<const RppNode*> items;
    for (const auto& c : track.children)
      if (c->name == "ITEM") items.push_back(c.get());
    ASSERT_FALSE(items.empty());
    const RppNode& last = *items.back();
    const bool midi = k >= audio;
    bool midi_source = false;
    for (const auto& c : last.children) midi_source |= c->name == "SOURCE" && c->args == std::vector<std::string>{"MIDI"};
    EXPECT_EQ(midi_source, midi);
    if (!midi) continue;
    EXPECT_EQ(items.size(), 1u);
    EXPECT_EQ((*last.find_line("POSITION"))[1], "0.0000000000");
    EXPECT_EQ((*last.find_line("LENGTH"))[1], lengths[k - audio]);
    EXPECT_EQ((*last.find_line("NAME"))[1], "MIDI " + std::to_string(k - audio + 1) + "-01");
  }
  s.session.reset();
}

// A MIDI track made at test time, written to a session by the forward converter and read back
// here: its notes' keys, velocities and ticks (one note ending at the item's end), its
// controller ramp and its pitch bend.
TEST_F(RevMidiItems, RoundTripThroughTheForwardConverter) {
  revdecoders::bound() = revdecoders::built();
  testing::TempDir dir;
  // Ticks at 960 a quarter note; the item is 8 quarters (4 s at 120 BPM).
  const std::string events =
      "        E 0 90 3c 64\n        E 480 80 3c 00\n"                          // C4 0-480
      "        E 0 90 40 50\n        E 0 b0 01 00\n        E 240 b0 01 20\n"     // E4 480-1440
      "        E 240 b0 01 40\n        E 0 e0 00 60\n        E 480 80 40 00\n"   // CC 1 ramp, bend
      "        E 0 90 43 7f\n        E 960 80 43 00\n"                         // G4 1440-2400
      "        E 3360 90 48 01\n        E 1920 80 48 00\n";                      // C5 5760-7680
  const std::string text = "<REAPER_PROJECT 0.1 \"7.0\" 0\n  SAMPLERATE 48000 0 0\n  TEMPO 120 4 4\n"
                           "  <TRACK\n    NAME Keys\n    <ITEM\n      POSITION 0\n      LENGTH 4\n"
                           "      NAME Keys-01\n      <SOURCE MIDI\n        HASDATA 1 960 QN\n" +
                           events + "        E 0 b0 7b 00\n      >\n    >\n  >\n>\n";
  const std::filesystem::path project = dir.path() / "keys.rpp";
  testing::write_file(project, text);
  const testing::ConvertedRun run = testing::convert_kept(project, dir.path() / "Keys");
  ASSERT_EQ(run.outcome.code, 0) << run.outcome.out << run.outcome.err;
  const size_t audio = revtest::stages_and_midi_at((dir.path() / "Keys" / "Keys.ptx").string());
  RevState& s = revconv::state();
  ASSERT_TRUE(s.session);
  ASSERT_EQ(s.tracks.tracks.size(), audio + 1);
  const RevTrack& keys = s.tracks.tracks[audio];
  EXPECT_EQ(keys.name, "Keys");
  std::string out;
  revconv::write_midi_items(out, keys, false);
  const ReadItem item = one_item(out);
  EXPECT_EQ(item.position, "0.0000000000");
  EXPECT_EQ(item.length, "4.0000000000");
  EXPECT_EQ(item.name, "Keys-01");
  std::vector<std::pair<uint64_t, std::string>> notes, controls;
  for (const ReadItem::Event& e : item.events) {
    EXPECT_EQ(e.kind, "E");
    (e.bytes[0] == '8' || e.bytes[0] == '9' ? notes : controls).emplace_back(e.tick, e.bytes);
  }
  EXPECT_EQ(notes, (std::vector<std::pair<uint64_t, std::string>>{{0, "90 3c 64"},
                                                                  {480, "80 3c 00"},
                                                                  {480, "90 40 50"},
                                                                  {1440, "80 40 00"},
                                                                  {1440, "90 43 7f"},
                                                                  {2400, "80 43 00"},
                                                                  {5760, "90 48 01"},
                                                                  {7680, "80 48 00"}}));
  std::sort(controls.begin(), controls.end());
  EXPECT_EQ(controls, (std::vector<std::pair<uint64_t, std::string>>{
                          {480, "b0 01 00"}, {720, "b0 01 20"}, {960, "b0 01 40"}, {960, "e0 00 60"}}));
  EXPECT_EQ(s.counts.notes_past_clip, 0u);  // the note that ends at the item's end is inside
  s.session.reset();
}

// SysEx events of a MIDI item come back at their ticks through faltrix and morvent, between and
// after the notes, not at the item's start.
TEST_F(RevMidiItems, SysExKeepsItsTimeThroughTheForwardConverter) {
  revdecoders::bound() = revdecoders::built();
  testing::TempDir dir;
  struct Sysex {
    uint64_t tick;
    const char* base64;  // F0 ... F7
  };
  const std::vector<Sysex> sent = {{960, "8H5/CQH3"}, {2400, "8EMQTAAAfgD3"}};
  // A note 480-1440, the SysEx at 960 and 2400, a note 3360-3840; the item is 8 quarters.
  const auto sysex = [](uint64_t delta, const char* base64) {
    return "        <X " + std::to_string(delta) + " 0\n          " + base64 + "\n        >\n";
  };
  const std::string body = "        E 480 90 3c 60\n" + sysex(480, sent[0].base64) + "        E 480 80 3c 00\n" +
                           sysex(960, sent[1].base64) + "        E 960 90 3e 60\n        E 480 80 3e 00\n";
  const std::string text = "<REAPER_PROJECT 0.1 \"7.0\" 0\n  SAMPLERATE 48000 0 0\n  TEMPO 120 4 4\n"
                           "  <TRACK\n    NAME Keys\n    <ITEM\n      POSITION 2\n      LENGTH 4\n"
                           "      NAME Keys-01\n      <SOURCE MIDI\n        HASDATA 1 960 QN\n" +
                           body + "        E 3840 b0 7b 00\n      >\n    >\n  >\n>\n";
  const std::filesystem::path project = dir.path() / "keys.rpp";
  testing::write_file(project, text);
  const testing::ConvertedRun run = testing::convert_kept(project, dir.path() / "Keys");
  ASSERT_EQ(run.outcome.code, 0) << run.outcome.out << run.outcome.err;
  const size_t audio = revtest::stages_and_midi_at((dir.path() / "Keys" / "Keys.ptx").string());
  RevState& s = revconv::state();
  ASSERT_TRUE(s.session);
  ASSERT_EQ(s.tracks.tracks.size(), audio + 1);
  std::string out;
  revconv::write_midi_items(out, s.tracks.tracks[audio], false);
  // The tick of every SysEx section (the sum of the deltas before and at it) and its bytes.
  std::vector<std::pair<uint64_t, std::string>> back;
  uint64_t tick = 0;
  for (size_t at = 0; at < out.size();) {
    const size_t end = out.find('\n', at);
    const std::string line = out.substr(at, end - at);
    at = end + 1;
    unsigned long long delta = 0;
    if (std::sscanf(line.c_str(), " E %llu", &delta) == 1 || std::sscanf(line.c_str(), " Em %llu", &delta) == 1) {
      tick += delta;
    } else if (std::sscanf(line.c_str(), " <X %llu", &delta) == 1) {
      tick += delta;
      const size_t next = out.find('\n', at);
      std::string payload = out.substr(at, next - at);
      payload.erase(0, payload.find_first_not_of(' '));
      back.emplace_back(tick, payload);
    }
  }
  ASSERT_EQ(back.size(), sent.size()) << out;
  for (size_t k = 0; k < sent.size(); ++k) {
    EXPECT_EQ(back[k].first, sent[k].tick) << k << "\n" << out;
    EXPECT_EQ(back[k].second, sent[k].base64) << k;
  }
  EXPECT_EQ(s.counts.sysex_inside, 2u);
  EXPECT_EQ(s.counts.sysex_outside, 0u);
  s.session.reset();
}

// What both converters make of a copy of metaseq (two MIDI items on two instrument tracks):
// faltrix's exit code, notes and details file, the notes its own reader finds in each MIDI
// clip of the session (by track), and the note-ons morvent writes back for each MIDI track.
struct MetaseqTrip {
  int code = -1;
  std::vector<std::string> notes;
  std::string details;  // its lines joined, each run of blanks one blank
  std::map<std::string, size_t> placed;
  std::map<std::string, size_t> back;
};

MetaseqTrip metaseq_trip(const std::filesystem::path& dir, const std::string& text) {
  MetaseqTrip trip;
  const std::filesystem::path project = dir / "song.RPP";
  testing::write_file(project, text);
  const testing::ConvertedRun run = testing::convert_kept(project, dir / "Song");
  trip.code = run.outcome.code;
  trip.notes = run.notes;
  if (run.outcome.code != 0) return trip;
  bool blank = false;
  for (const char c : testing::read_file(dir / "Song" / "Song-quorvel-details.txt")) {
    const bool space = c == ' ' || c == '\n';
    if (!space || !blank) trip.details += space ? ' ' : c;
    blank = space;
  }
  for (const PlacedMidiClip& clip : midilib::read_placements(run.session))
    trip.placed[clip.playlist_name] += clip.notes.size();
  const size_t audio = revtest::stages_and_midi_at((dir / "Song" / "Song.ptx").string());
  RevState& s = revconv::state();
  for (size_t i = audio; i < s.tracks.tracks.size(); ++i) {
    std::string out;
    revconv::write_midi_items(out, s.tracks.tracks[i], false);
    size_t note_ons = 0;
    for (const ReadItem& item : read_back(out))
      for (const ReadItem::Event& e : item.events) note_ons += e.bytes[0] == '9' ? 1 : 0;
    trip.back[s.tracks.tracks[i].name] += note_ons;
  }
  s.session.reset();
  return trip;
}

// One odd value in a real project's MIDI costs its event or its item alone: faltrix writes the
// other MIDI track and the rest of the item, names what it left out in its notes and details
// file, and the session's MIDI comes back through faltrix's reader and through morvent with
// every note but the one left out.
TEST_F(RevMidiItems, AnOddMidiValueOfARealProjectCostsOnlyItsEventOrItem) {
  if (testing::fixtures_dir().empty()) GTEST_SKIP() << "no fixtures";
  revdecoders::bound() = revdecoders::built();
  const std::string original = testing::read_file(testing::fixture("rpp/metaseq__song.RPP"));
  std::vector<std::string> lines;
  for (size_t at = 0; at < original.size();) {
    const size_t end = original.find('\n', at);
    lines.push_back(original.substr(at, end == std::string::npos ? std::string::npos : end - at));
    at = end == std::string::npos ? original.size() : end + 1;
  }
  const std::string item = "track 1 'Track 1', item '01-Recorded MIDI' at 1.77777777777778 s: ";
  const std::string delta = "MIDI item: 1 event(s) whose delta is not a number or is 2^31 ticks "
                            "or more either way, and the note(s) they end (not written)";
  const std::string past = "MIDI item: 2 event(s) before the source's start or 2^40 Pro Tools "
                           "ticks or more into it, where a clip holds no event, and the note(s) "
                           "they end (not written)";
  const struct {
    const char* name;
    size_t line;       // 1-based, in the first item's source
    const char* was;   // the line as the fixture holds it, without its indent
    const char* made;  // the line it becomes
    std::string left;  // the note after "MIDI NOT WRITTEN (" + item
    const char* details;  // what the details file names
    // The first item's notes left out: of its window (faltrix's reader reads the window) and
    // of its clip's events (morvent writes those outside the window too); -1: the item.
    size_t lost_in_window;
    size_t lost;
  } cases[] = {
      // The note-on at source tick 4261, inside the item's window.
      {"a delta of 2^31", 193, "E 0 90 34 6e", "E 2147483648 90 34 6e", delta,
       "whose delta is not a number", 1, 1},
      {"a delta of -2^31", 193, "E 0 90 34 6e", "E -2147483648 90 34 6e", delta,
       "whose delta is not a number", 1, 1},
      {"an infinite delta", 193, "E 0 90 34 6e", "E inf 90 34 6e", delta,
       "whose delta is not a number", 1, 1},
      {"a delta of nan", 193, "E 0 90 34 6e", "E nan 90 34 6e", delta,
       "whose delta is not a number", 1, 1},
      {"a delta of 1e308", 193, "E 0 90 34 6e", "E 1e308 90 34 6e", delta,
       "whose delta is not a number", 1, 1},
      {"a data byte not hexadecimal", 193, "E 0 90 34 6e", "E 0 90 3g 6e",
       "MIDI item: 1 event(s) with a byte that is not hexadecimal, and the note(s) they end (not "
       "written)",
       "with a byte that is not hexadecimal", 1, 1},
      // The last note, after the window: kept in the clip's events until it lies past them.
      {"a delta past what a clip holds", 223, "E 0 90 32 6e", "E 2000000000 90 32 6e", past,
       "Pro Tools ticks or more into it", 0, 1},
      {"a delta before the source's start", 223, "E 0 90 32 6e", "E -20000 90 32 6e", past,
       "before the source's start", 0, 1},
      {"ticks to the quarter note not a number", 177, "HASDATA 1 960 QN", "HASDATA 1 nan QN",
       "a MIDI item with a value this port does not read (HASDATA is not a number: 'nan'): not "
       "written",
       "(HASDATA is not a number: 'nan')", static_cast<size_t>(-1), static_cast<size_t>(-1)},
      {"a tempo switch not a number", 227, "IGNTEMPO 0 120 4 4", "IGNTEMPO x 120 4 4",
       "a MIDI item with a value this port does not read (IGNTEMPO is not a number: 'x'): not "
       "written",
       "(IGNTEMPO is not a number: 'x')", static_cast<size_t>(-1), static_cast<size_t>(-1)},
  };
  testing::TempDir dir;
  const MetaseqTrip base = metaseq_trip(dir.path() / "base", original);
  ASSERT_EQ(base.code, 0);
  ASSERT_EQ(base.placed.size(), 2u);
  ASSERT_EQ(base.back.size(), 2u);
  ASSERT_GT(base.placed.at("Track 1"), 0u);
  ASSERT_GT(base.back.at("Track 1"), base.placed.at("Track 1"));
  size_t number = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ++number;
    ASSERT_LT(c.line, lines.size());
    // The fixture's lines end in CR LF; the changed line keeps its indent and its CR.
    const std::string& at = lines[c.line - 1];
    const size_t indent = at.find_first_not_of(' ');
    const size_t end = at.back() == '\r' ? at.size() - 1 : at.size();
    ASSERT_EQ(at.substr(indent, end - indent), c.was);
    std::string text;
    for (size_t i = 0; i < lines.size(); ++i)
      text += (i + 1 == c.line ? at.substr(0, indent) + c.made + at.substr(end) : lines[i]) + "\n";
    const MetaseqTrip trip = metaseq_trip(dir.path() / ("case" + std::to_string(number)), text);
    ASSERT_EQ(trip.code, 0);
    const std::string note = "MIDI NOT WRITTEN (" + item + c.left + ")";
    EXPECT_NE(std::find(trip.notes.begin(), trip.notes.end(), note), trip.notes.end())
        << note << "\n" << compat::join(trip.notes, "\n");
    EXPECT_FALSE(testing::any_holds(trip.notes, "refuses the project here")) << compat::join(trip.notes, "\n");
    EXPECT_NE(trip.details.find(c.details), std::string::npos) << trip.details;
    // The other track and its item are written and come back whole.
    EXPECT_EQ(trip.placed.at("Track 2"), base.placed.at("Track 2"));
    EXPECT_EQ(trip.back.at("Track 2"), base.back.at("Track 2"));
    if (c.lost == static_cast<size_t>(-1)) {
      EXPECT_EQ(trip.placed.count("Track 1"), 0u);
      EXPECT_EQ(trip.back.count("Track 1"), 0u);
    } else {
      ASSERT_EQ(trip.placed.count("Track 1"), 1u);
      EXPECT_EQ(trip.placed.at("Track 1"), base.placed.at("Track 1") - c.lost_in_window);
      ASSERT_EQ(trip.back.count("Track 1"), 1u);
      EXPECT_EQ(trip.back.at("Track 1"), base.back.at("Track 1") - c.lost);
    }
  }
}

// faltrix, then morvent, then faltrix again: every MIDI clip comes back as an item as long as its
// clip, whatever it holds. A clip of controllers and pitch bends alone is an item with each event
// at its tick; a clip that ends where the next one starts, its note ringing past that edge, ends
// there too (its note keeps its whole length in the item's events, and REAPER ends it at the
// item's edge), so no item runs over the next. The session faltrix makes of morvent's project
// places every clip where the first session did, as long, with its controller streams.
TEST_F(RevMidiItems, EveryClipComesBackAsLongAsItsClip) {
  revdecoders::bound() = revdecoders::built();
  using Events = std::vector<std::pair<uint64_t, std::string>>;
  struct Item {
    const char* position;
    const char* length;
    Events events;  // by tick: the track's MIDI volume and pan first where the clip streams none
  };
  struct Case {
    const char* what;
    const char* items;
    std::vector<Item> back;
    const char* console;  // what the console and the report say of notes past a clip's end
    const char* report;
  };
  const std::vector<Case> cases = {
      {"controllers and pitch bends alone",
       "    <ITEM\n      POSITION 2\n      LENGTH 4\n      LOOP 0\n      NAME Bends\n      <SOURCE MIDI\n"
       "        HASDATA 1 960 QN\n        E 0 b0 01 10\n        E 480 e0 00 50\n        E 480 b0 01 40\n"
       "        E 480 e0 7f 1f\n        E 480 b0 07 64\n        E 3360 b0 7b 00\n      >\n    >\n",
       {{"2.0000000000",
         "4.0000000000",
         {{0, "b0 0a 40"}, {0, "b0 01 10"}, {480, "e0 00 50"}, {960, "b0 01 40"}, {1440, "e0 7f 1f"},
          {1920, "b0 07 64"}}}},
       "",
       ""},
      // In the project the first item runs on under the second: faltrix ends its clip where the
      // second begins (2 s), and its note (0 to 2.5 s) rings past that edge.
      {"a clip whose note rings past its end, where the next clip starts",
       "    <ITEM\n      POSITION 0\n      LENGTH 3\n      LOOP 0\n      NAME A\n      <SOURCE MIDI\n"
       "        HASDATA 1 960 QN\n        E 0 90 3c 60\n        E 4800 80 3c 00\n        E 960 b0 7b 00\n"
       "      >\n    >\n"
       "    <ITEM\n      POSITION 2\n      LENGTH 2\n      LOOP 0\n      NAME B\n      <SOURCE MIDI\n"
       "        HASDATA 1 960 QN\n        E 960 90 3e 60\n        E 960 80 3e 00\n        E 1920 b0 7b 00\n"
       "      >\n    >\n",
       {{"0.0000000000", "2.0000000000", {{0, "b0 07 60"}, {0, "b0 0a 40"}, {0, "90 3c 60"}, {4800, "80 3c 00"}}},
        {"2.0000000000", "2.0000000000", {{0, "b0 07 60"}, {0, "b0 0a 40"}, {960, "90 3e 60"}, {1920, "80 3e 00"}}}},
       "  1 note(s) run past a clip edge and are CUT\n      there. Pro Tools plays them in full. Each note keeps "
       "its whole\n      length in the item: drag the item edge out to hear it ring.\n",
       "1 MIDI note that Pro Tools plays past a clip edge is cut at that edge:\neach item is as long as its "
       "clip, and the note keeps its whole length in\nit\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::TempDir dir;
    const std::filesystem::path work = std::filesystem::canonical(dir.path());
    testing::write_file(work / "Song.rpp", "<REAPER_PROJECT 0.1 \"7.0\" 0\n  SAMPLERATE 48000 0 0\n  TEMPO 120 4 4\n"
                                           "  <TRACK\n    NAME Keys\n" +
                                               std::string(c.items) + "  >\n>\n");
    const testing::ConvertedRun forward = testing::convert_kept(work / "Song.rpp", work / "S");
    ASSERT_EQ(forward.outcome.code, 0) << forward.outcome.out << forward.outcome.err;
    RevOptions o;
    o.input = (work / "S" / "S.ptx").string();
    o.output = (work / "back.rpp").string();
    o.report = true;
    ApiCapture capture;
    ASSERT_EQ(revconv::convert(o, &capture, nullptr), 0) << capture.console_text;
    std::string text = testing::read_file(o.output);
    std::string error;
    const std::unique_ptr<RppNode> root = read_rpp(text, error);
    ASSERT_TRUE(root) << error;
    const RppNode* keys = nullptr;
    for (const auto& node : root->children) {
      const TokenLine* name = node->name == "TRACK" ? node->find_line("NAME") : nullptr;
      if (name && name->size() > 1 && (*name)[1] == "Keys") keys = node.get();
    }
    ASSERT_NE(keys, nullptr) << text;
    const std::vector<ReadItem> items = items_of(*keys);
    ASSERT_EQ(items.size(), c.back.size()) << text;
    for (size_t k = 0; k < items.size(); ++k) {
      SCOPED_TRACE(k);
      EXPECT_EQ(items[k].position, c.back[k].position);
      EXPECT_EQ(items[k].length, c.back[k].length);
      EXPECT_TRUE(items[k].closed_with_all_notes_off);
      Events events;
      for (const ReadItem::Event& e : items[k].events) {
        EXPECT_EQ(e.kind, "E");
        events.emplace_back(e.tick, e.bytes);
      }
      EXPECT_EQ(events, c.back[k].events);
    }
    // The console and the report say so where a note is cut at its item's end.
    if (*c.console == '\0') {
      EXPECT_EQ(capture.console_text.find("clip edge"), std::string::npos) << capture.console_text;
      EXPECT_EQ(capture.report_text.find("clip edge"), std::string::npos) << capture.report_text;
    } else {
      EXPECT_NE(capture.console_text.find(c.console), std::string::npos) << capture.console_text;
      EXPECT_NE(capture.report_text.find(c.report), std::string::npos) << capture.report_text;
    }

    const testing::ConvertedRun again = testing::convert_kept(work / "back.rpp", work / "T");
    ASSERT_EQ(again.outcome.code, 0) << again.outcome.out << again.outcome.err;
    const std::vector<PlacedMidiClip> first = midilib::read_placements(testing::read_file(work / "S" / "S.ptx"));
    const std::vector<PlacedMidiClip> second = midilib::read_placements(again.session);
    ASSERT_EQ(first.size(), c.back.size());
    ASSERT_EQ(second.size(), first.size());
    for (size_t k = 0; k < first.size(); ++k) {
      SCOPED_TRACE(k);
      EXPECT_EQ(second[k].position.to_i64(), first[k].position.to_i64());
      EXPECT_EQ(second[k].length.to_i64(), first[k].length.to_i64());
      // The track's MIDI volume and pan at the start join the streams; the clip's own stay.
      for (const MidiStream& stream : first[k].streams)
        EXPECT_NE(std::find(second[k].streams.begin(), second[k].streams.end(), stream), second[k].streams.end())
            << "kind " << stream.kind.to_i64() << " number " << stream.number.to_i64();
    }
  }
}

// A project's text with lines replaced: each edit names a line (1-based), the line as the
// project holds it without its indent, and what it becomes (which may hold further lines at
// the same indent). The lines keep their indent and their CR.
struct LineEdit {
  size_t line;
  std::string was;
  std::string made;
};

std::string edited(const std::string& original, const std::vector<LineEdit>& edits) {
  std::vector<std::string> lines;
  for (size_t at = 0; at < original.size();) {
    const size_t end = original.find('\n', at);
    lines.push_back(original.substr(at, end == std::string::npos ? std::string::npos : end - at));
    at = end == std::string::npos ? original.size() : end + 1;
  }
  for (const LineEdit& e : edits) {
    EXPECT_LT(e.line - 1, lines.size());
    if (e.line - 1 >= lines.size()) continue;
    std::string& at = lines[e.line - 1];
    const size_t indent = at.find_first_not_of(' ');
    const bool cr = !at.empty() && at.back() == '\r';
    const size_t end = cr ? at.size() - 1 : at.size();
    EXPECT_EQ(at.substr(indent, end - indent), e.was) << "line " << e.line;
    std::string made;
    for (size_t from = 0; from <= e.made.size();) {
      const size_t nl = std::min(e.made.find('\n', from), e.made.size());
      made += (from == 0 ? "" : "\n") + at.substr(0, indent) + e.made.substr(from, nl - from) +
              (cr ? "\r" : "");
      from = nl + 1;
    }
    at = made;
  }
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

// What both converters make of a project, read back the ways a user's other programs read it:
// faltrix's exit code, notes and report (each run of blanks one blank); the session's tracks as
// faltrix's own reader lists them ("kind name") and its MIDI clips in session order; the tracks
// of the project morvent writes of the session.
struct BothWays {
  struct Clip {
    std::string track;
    std::string name;
    size_t notes = 0;
  };
  struct BackTrack {
    std::string name;
    std::string mute;  // the first token of MUTESOLO
    std::vector<std::string> midi_items;  // their names
    size_t note_ons = 0;
    size_t audio_items = 0;
  };
  int code = -1;
  std::vector<std::string> notes;
  std::string report;
  std::vector<std::string> tracks;
  std::vector<Clip> clips;
  std::vector<BackTrack> back;

  // The clips without their names, which a renamed clip changes.
  std::vector<std::pair<std::string, size_t>> clip_notes() const {
    std::vector<std::pair<std::string, size_t>> out;
    for (const Clip& c : clips) out.emplace_back(c.track, c.notes);
    return out;
  }
  bool noted(const std::string& note) const {
    return std::find(notes.begin(), notes.end(), note) != notes.end();
  }
};

std::string one_blank(const std::string& text) {
  std::string out;
  bool blank = false;
  for (const char c : text) {
    const bool space = c == ' ' || c == '\n';
    if (!space || !blank) out += space ? ' ' : c;
    blank = space;
  }
  return out;
}

class MidiBothWays : public revtest::RevTest {
 protected:
  // The project text as "song.rpp" in a folder of its own under the test's folder, with the
  // media files given (relative path, bytes), through faltrix into "S" and, unless back_too is
  // false, morvent back.
  BothWays convert(const std::string& text,
                   const std::vector<std::pair<std::string, std::string>>& media = {},
                   bool back_too = true) {
    const std::filesystem::path dir = work_.path() / ("run" + std::to_string(++runs_));
    for (const auto& [path, bytes] : media) {
      std::filesystem::create_directories((dir / path).parent_path());
      testing::write_file(dir / path, bytes);
    }
    testing::write_file(dir / "song.rpp", text);
    const testing::ConvertedRun run = testing::convert_kept(dir / "song.rpp", dir / "S");
    BothWays trip;
    trip.code = run.outcome.code;
    trip.notes = run.notes;
    if (run.outcome.code != 0) return trip;
    trip.report = one_blank(testing::read_file(dir / "S" / "S-quorvel-report.txt"));
    for (const SessionTrack& t : sessread::session_tracks(run.session, {true, true, true}))
      trip.tracks.push_back(t.kind_name + " " + t.name);
    for (const PlacedMidiClip& c : midilib::read_placements(run.session))
      trip.clips.push_back({c.playlist_name, c.clip_name, c.notes.size()});
    if (!back_too) return trip;
    RevOptions o;
    o.input = (dir / "S" / "S.ptx").string();
    o.output = (dir / "back.rpp").string();
    const revtest::RunResult back = run_morvent(o);
    EXPECT_EQ(back.result, 0) << back.console;
    std::string error;
    std::string written = testing::read_file(o.output);
    const std::unique_ptr<RppNode> root = read_rpp(written, error);
    EXPECT_TRUE(root) << error;
    if (!root) return trip;
    const auto first = [](const RppNode& node, const char* key) {
      const TokenLine* line = node.find_line(key);
      return line && line->size() > 1 ? (*line)[1] : std::string();
    };
    for (const auto& track : root->children) {
      if (track->name != "TRACK") continue;
      BothWays::BackTrack t{first(*track, "NAME"), first(*track, "MUTESOLO"), {}, 0, 0};
      for (const auto& item : track->children) {
        if (item->name != "ITEM") continue;
        for (const auto& source : item->children) {
          if (source->name != "SOURCE") continue;
          if (source->args.empty() || source->args[0] != "MIDI") {
            ++t.audio_items;
            continue;
          }
          t.midi_items.push_back(first(*item, "NAME"));
          for (const TokenLine& line : source->lines)
            if (line.size() == 5 && line[0] == "E" && line[2][0] == '9' && line[4] != "00")
              ++t.note_ons;
        }
      }
      trip.back.push_back(std::move(t));
    }
    return trip;
  }

  revtest::RunResult run_morvent(const RevOptions& o) { return run(o); }

  testing::TempDir work_;
  int runs_ = 0;
};

// The 19-track project, with WAV files of its own for its four WAVE items (named there by
// absolute Windows paths), so that its audio tracks are made too.
std::string with_external_files(std::vector<std::pair<std::string, std::string>>& media) {
  std::string text =
      testing::read_file(testing::fixture("rpp/reaper-project-parser__with-external-files.rpp"));
  const std::string folder =
      "D:\\OneDrive\\Coral Springs\\Muziek\\0. Nu projecten\\Like Noordzee\\Versie 2\\media\\";
  for (size_t at = text.find(folder); at != std::string::npos; at = text.find(folder, at)) {
    text.replace(at, folder.size(), "media/");
    const std::string name = text.substr(at + 6, text.find('"', at) - at - 6);
    if (std::none_of(media.begin(), media.end(),
                     [&](const auto& m) { return m.first == "media/" + name; }))
      media.emplace_back("media/" + name,
                         testing::wav_file(1, 1, 48000, 16, std::string(48000 * 25 * 2, '\x10')));
  }
  return text;
}

// One odd MIDI name costs neither the MIDI nor the project, and a refusal of the MIDI element
// costs its tracks alone. A MIDI item named with 300 characters is written with its name's first
// 255 bytes, the rest of the session as before. A MIDI track named as the master fader (which
// the pass makes before the MIDI element) is written under a free name, its clips and the rest
// of the session as before. One MIDI track more than the track step adds (so that the MIDI
// element refuses) leaves the session without its MIDI tracks, named in the report, and the
// conversion writes everything else: the audio tracks with their clips, in the project's order,
// as faltrix's reader and morvent read them. Before, the first and the second lost every MIDI
// track, and the first and the third ended the conversion with "Not converted: the session's
// tracks are not the ones planned".
TEST_F(MidiBothWays, AnOddNameOrARefusalOfTheMidiElementCostsOnlyItsTracks) {
  if (testing::fixtures_dir().empty()) GTEST_SKIP() << "no fixtures";
  revdecoders::bound() = revdecoders::built();
  std::vector<std::pair<std::string, std::string>> media;
  const std::string original = with_external_files(media);
  const BothWays base = convert(original, media);
  ASSERT_EQ(base.code, 0) << compat::join(base.notes, "\n");
  ASSERT_EQ(base.clips.size(), 40u);
  ASSERT_EQ(std::count(base.tracks.begin(), base.tracks.end(), "MIDI Drums"), 1);
  ASSERT_EQ(std::count(base.tracks.begin(), base.tracks.end(), "instrument MT-PowerDrumKit"), 1);
  ASSERT_GE(std::count_if(base.tracks.begin(), base.tracks.end(),
                          [](const std::string& t) { return t.rfind("audio ", 0) == 0; }),
            4);

  // The first MIDI item of track 1 'Drums', named with 300 characters.
  const std::string x300(300, 'x');
  const std::string x255(255, 'x');
  const BothWays named = convert(
      edited(original, {{125, "NAME \"MT-PowerDrumKit untitled MIDI item-glued\"",
                         "NAME \"" + x300 + "\""}}),
      media);
  ASSERT_EQ(named.code, 0) << compat::join(named.notes, "\n");
  EXPECT_FALSE(testing::any_holds(named.notes, "refuses the project here"));
  EXPECT_EQ(named.tracks, base.tracks);
  EXPECT_EQ(named.clip_notes(), base.clip_notes());
  ASSERT_EQ(named.clips.size(), base.clips.size());
  EXPECT_EQ(named.clips[0].track, "Drums");
  EXPECT_EQ(named.clips[0].name, x255);
  EXPECT_TRUE(named.noted("NOTE (MIDI): track 1 'Drums', item '" + x300 +
                          "' at 435.51219512195081 s: its clip is named '" + x255 +
                          "' in the session (a name longer than the 255 bytes a Pro Tools MIDI "
                          "clip keeps, cut after a whole character)"))
      << compat::join(named.notes, "\n");
  ASSERT_EQ(named.back.size(), base.back.size());
  for (size_t i = 0; i < base.back.size(); ++i) {
    SCOPED_TRACE(base.back[i].name);
    EXPECT_EQ(named.back[i].name, base.back[i].name);
    EXPECT_EQ(named.back[i].note_ons, base.back[i].note_ons);
    EXPECT_EQ(named.back[i].audio_items, base.back[i].audio_items);
    EXPECT_EQ(named.back[i].midi_items.size(), base.back[i].midi_items.size());
  }
  const auto drums = std::find_if(named.back.begin(), named.back.end(),
                                  [](const BothWays::BackTrack& t) { return t.name == "Drums"; });
  ASSERT_NE(drums, named.back.end());
  ASSERT_FALSE(drums->midi_items.empty());
  EXPECT_EQ(drums->midi_items[0], x255);

  // Track 1 'Drums' named as the master fader: its MIDI track takes a free name.
  const BothWays master =
      convert(edited(original, {{90, "NAME Drums", "NAME \"Master 1\""}}), media);
  ASSERT_EQ(master.code, 0) << compat::join(master.notes, "\n");
  EXPECT_FALSE(testing::any_holds(master.notes, "refuses the project here"));
  EXPECT_TRUE(master.noted("NOTE (MIDI): track 1 'Master 1': its name is already another track's "
                           "in the session, so its MIDI items are on a track named 'Master 1 MIDI'"))
      << compat::join(master.notes, "\n");
  std::vector<std::string> renamed = base.tracks;
  std::replace(renamed.begin(), renamed.end(), std::string("MIDI Drums"),
               std::string("MIDI Master 1 MIDI"));
  EXPECT_EQ(master.tracks, renamed);
  ASSERT_EQ(master.clips.size(), base.clips.size());
  for (size_t i = 0; i < base.clips.size(); ++i)
    EXPECT_EQ(master.clips[i].track,
              base.clips[i].track == "Drums" ? "Master 1 MIDI" : base.clips[i].track);
  ASSERT_EQ(master.back.size(), base.back.size());
  EXPECT_EQ(master.back[0].name, "Master 1 MIDI");
  EXPECT_EQ(master.back[0].note_ons, base.back[0].note_ons);

  // 199 MIDI tracks more, one more than the 200 the track step adds.
  std::string more = original;
  const std::string end = more.find("\r\n") != std::string::npos ? "\r\n" : "\n";
  std::string pads;
  for (int i = 1; i <= 199; ++i)
    pads += "  <TRACK" + end + "    NAME \"Pad " + std::to_string(i) + "\"" + end +
            "    <ITEM" + end + "      POSITION 0" + end + "      LENGTH 1" + end +
            "      <SOURCE MIDI" + end + "        HASDATA 1 960 QN" + end +
            "        E 0 90 3c 60" + end + "        E 480 80 3c 00" + end + "      >" + end +
            "    >" + end + "  >" + end;
  more.insert(more.rfind('>'), pads);
  const BothWays refused = convert(more, media);
  ASSERT_EQ(refused.code, 0) << compat::join(refused.notes, "\n");
  ASSERT_TRUE(testing::any_holds(refused.notes, "MIDI NOT WRITTEN: the project's MIDI cannot be "
                                                "written (addmidi (Pad 199): "))
      << compat::join(refused.notes, "\n");
  EXPECT_NE(refused.report.find("MIDI: the project's MIDI cannot be written (addmidi (Pad 199): IN "
                                "holds 200 MIDI and instrument tracks: more were not taught): the "
                                "session is left without its 201 MIDI tracks and 239 clips"),
            std::string::npos)
      << refused.report;
  // The aux tracks the instrument's outputs would feed are left out with it, named.
  EXPECT_TRUE(refused.noted("Aux NOT WRITTEN (aux 'Cymbals'): not made: a track fed "
                            "by outputs 5-6 of track 'MT-PowerDrumKit': its INSTRUMENT track is "
                            "not made (the MIDI element says why)"));
  std::vector<std::string> without_midi;
  for (const std::string& t : base.tracks)
    if (t != "MIDI Drums" && t != "instrument MT-PowerDrumKit") without_midi.push_back(t);
  EXPECT_EQ(refused.tracks, without_midi);
  EXPECT_TRUE(refused.clips.empty());
  std::vector<std::string> back_names, base_names;
  size_t audio_items = 0, base_audio_items = 0;
  for (const BothWays::BackTrack& t : refused.back) {
    back_names.push_back(t.name);
    audio_items += t.audio_items;
    EXPECT_TRUE(t.midi_items.empty()) << t.name;
  }
  for (const BothWays::BackTrack& t : base.back) {
    if (t.name != "Drums" && t.name != "MT-PowerDrumKit") base_names.push_back(t.name);
    base_audio_items += t.audio_items;
  }
  EXPECT_EQ(back_names, base_names);
  EXPECT_EQ(audio_items, base_audio_items);
  EXPECT_GE(audio_items, 4u);
}

// A track value the MIDI does not need costs that value alone: metaseq's two instrument
// tracks keep every MIDI note, as faltrix's reader and morvent read the session, when the
// first track's mute or colour is no number, when its dual pan knobs cannot be written, when
// its name is longer than a session keeps (read back whole by morvent too), or when it is the
// master fader's. Before, each stopped every MIDI track.
TEST_F(MidiBothWays, AnOddTrackValueCostsOnlyThatValue) {
  if (testing::fixtures_dir().empty()) GTEST_SKIP() << "no fixtures";
  revdecoders::bound() = revdecoders::built();
  const std::string original = testing::read_file(testing::fixture("rpp/metaseq__song.RPP"));
  const BothWays base = convert(original);
  ASSERT_EQ(base.code, 0);
  ASSERT_EQ(base.clips.size(), 2u);
  ASSERT_EQ(base.back.size(), 2u);
  ASSERT_EQ(base.back[0].mute, "1");
  const std::string k300(300, 'k');
  const std::string k255(255, 'k');
  const struct {
    const char* name;
    std::vector<LineEdit> edits;
    std::string note;  // among faltrix's notes
    std::string first_track;  // the first track's name in the session
    std::string first_mute;   // as morvent writes it back; empty: not read back
  } cases[] = {
      {"a mute that is not a number", {{91, "MUTESOLO 1 0 0", "MUTESOLO nan 0 0"}},
       "MIDI NOT WRITTEN (track 1 'Track 1': a mute this port does not read (MUTESOLO is not a "
       "number: 'nan'): its MIDI is on a track that is not muted)",
       "Track 1", "0"},
      // The item has a colour of its own, which the track's would decide.
      {"a colour that is not a number",
       {{87, "PEAKCOL 16576", "PEAKCOL x"},
        {170, "VOLPAN 1 0 1 -1", "VOLPAN 1 0 1 -1\nCOLOR 16777471 B"}},
       "NOTE (MIDI): track 1 'Track 1': a track color this port does not read (PEAKCOL is not a "
       "number: 'x'), so no MIDI item's color is taken as the track's: each colored item keeps "
       "its own color on its clip",
       "Track 1", "1"},
      {"dual pan knobs out of range",
       {{90, "VOLPAN 1.54871379830262 0 -1 -1 1", "VOLPAN 1.54871379830262 0 -1 5 5\nPANMODE 6"}},
       "MIDI NOT WRITTEN (instrument track 'Track 1': track 1 'Track 1': dual pan knobs out of "
       "range: its fader and pans are not written)",
       "Track 1", "1"},
      {"a name of 300 characters", {{86, "NAME \"\"", "NAME \"" + k300 + "\""}}, "", k255, "1"},
      // The master fader, written before the MIDI, holds the name.
      {"the master fader's name", {{86, "NAME \"\"", "NAME \"Master 1\""}},
       "NOTE (MIDI): track 1 'Master 1': its name is already another track's in the session, so "
       "its MIDI items are on a track named 'Master 1 MIDI'",
       "Master 1 MIDI", "1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const BothWays trip = convert(edited(original, c.edits), {}, !c.first_mute.empty());
    ASSERT_EQ(trip.code, 0) << compat::join(trip.notes, "\n");
    EXPECT_FALSE(testing::any_holds(trip.notes, "MIDI NOT WRITTEN: "))
        << compat::join(trip.notes, "\n");
    if (!c.note.empty()) {
      EXPECT_TRUE(trip.noted(c.note)) << compat::join(trip.notes, "\n");
    }
    EXPECT_EQ(trip.tracks, (std::vector<std::string>{"instrument " + c.first_track,
                                                     "instrument Track 2", "master Master 1"}));
    ASSERT_EQ(trip.clips.size(), base.clips.size());
    EXPECT_EQ(trip.clips[0].track, c.first_track);
    EXPECT_EQ(trip.clips[0].notes, base.clips[0].notes);
    EXPECT_EQ(trip.clips[1].notes, base.clips[1].notes);
    if (c.first_mute.empty()) continue;
    ASSERT_EQ(trip.back.size(), 2u);
    EXPECT_EQ(trip.back[0].name, c.first_track);
    EXPECT_EQ(trip.back[0].mute, c.first_mute);
    EXPECT_EQ(trip.back[1].mute, base.back[1].mute);
    EXPECT_EQ(trip.back[0].note_ons, base.back[0].note_ons);
    EXPECT_EQ(trip.back[1].note_ons, base.back[1].note_ons);
  }
}

// The session's MIDI clip list of the newer form (0x2634: per clip a 0x2633 holding its 0x2628
// record and the u32 of its chunk) rewritten in the older one: the 0x262C list, per clip a 0x262B
// holding the same record, the MIDI byte and the u16 of its chunk. `edit` changes a record.
std::string with_older_clip_list(std::string plain, const std::function<void(std::string&)>& edit) {
  const auto u32_at = [&](uint64_t at) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(plain[at + i]);
    return v;
  };
  const uint64_t list = testing::top_level_block(plain, 0x2634);
  const uint64_t old = testing::top_level_block(plain, 0x262C);
  EXPECT_NE(list, std::string::npos);
  EXPECT_NE(old, std::string::npos);
  if (list == std::string::npos || old == std::string::npos || old > list) return plain;
  const uint64_t end = list + 7 + u32_at(list + 3);
  std::string groups;
  uint32_t count = 0;
  for (uint64_t q = list + 13; q + 9 < end; q += 7 + u32_at(q + 3)) {
    const uint64_t r = q + 9;  // the 0x2628 record opens the 0x2633's body
    std::string record = plain.substr(r, 7 + u32_at(r + 3));
    const uint32_t chunk = u32_at(r + record.size());
    if (edit) edit(record);
    groups += testing::block(0x262B, {record, std::string("\x01\x00", 2), testing::le16(chunk),
                                      std::string(2, '\0')});
    ++count;
  }
  plain.erase(list, end - list);
  plain.replace(old, 7 + u32_at(old + 3), testing::block(0x262C, {testing::le32(count), groups}));
  return plain;
}

// A clip of the older clip list keeps the length its clip record stores: a clip of controllers
// alone (its chunk holds no note to reach an end) comes back as long as it is, with its events.
// A clip whose record stores no length is named on the console, in the report and among what
// the usage summary names as not converted.
TEST_F(RevMidiItems, AClipOfTheOlderClipListComesBackAsLongAsItsRecordSays) {
  revdecoders::bound() = revdecoders::built();
  struct Case {
    const char* what;
    bool strip_length;  // the "Bends" record stores no length
    std::vector<std::pair<std::string, std::string>> items;  // name, length
  };
  const Case cases[] = {
      {"as stored", false, {{"Notes", "2.0000000000"}, {"Bends", "4.0000000000"}}},
      {"Bends without a stored length", true, {{"Notes", "2.0000000000"}}},
  };
  testing::TempDir dir;
  const std::filesystem::path work = std::filesystem::canonical(dir.path());
  testing::write_file(work / "Song.rpp",
                      "<REAPER_PROJECT 0.1 \"7.0\" 0\n  SAMPLERATE 48000 0 0\n  TEMPO 120 4 4\n"
                      "  <TRACK\n    NAME Keys\n"
                      "    <ITEM\n      POSITION 0\n      LENGTH 2\n      LOOP 0\n      NAME Notes\n"
                      "      <SOURCE MIDI\n        HASDATA 1 960 QN\n        E 0 90 3c 60\n        E 480 80 3c 00\n"
                      "        E 3360 b0 7b 00\n      >\n    >\n"
                      "    <ITEM\n      POSITION 2\n      LENGTH 4\n      LOOP 0\n      NAME Bends\n"
                      "      <SOURCE MIDI\n        HASDATA 1 960 QN\n        E 0 b0 01 10\n        E 480 e0 00 50\n"
                      "        E 7200 b0 7b 00\n      >\n    >\n  >\n>\n");
  const testing::ConvertedRun forward = testing::convert_kept(work / "Song.rpp", work / "S");
  ASSERT_EQ(forward.outcome.code, 0) << forward.outcome.out << forward.outcome.err;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string plain = with_older_clip_list(testing::plain_bytes(forward.session), [&](std::string& record) {
      // The record's packed integers follow its name: with C's width (the high nibble of the
      // third head byte) 0, the record stores no length.
      if (!c.strip_length || record.compare(13, 5, "Bends") != 0) return;
      record[13 + 5 + 2] = static_cast<char>(record[13 + 5 + 2] & 0x0F);
    });
    const std::string stem = c.strip_length ? "NoLength" : "Old";
    testing::write_file(work / (stem + ".ptx"), testing::stored_session(plain));
    RevOptions o;
    o.input = (work / (stem + ".ptx")).string();
    o.output = (work / (stem + ".rpp")).string();
    o.report = true;
    o.usage_json = (work / (stem + ".json")).string();
    ApiCapture capture;
    ASSERT_EQ(revconv::convert(o, &capture, nullptr), 0) << capture.console_text;
    const std::string& usage = revutil::console().usage_body;
    EXPECT_NE(usage.find(c.strip_length ? ",\"not_converted\":[\"midi-clips-not-written\"],"
                                        : ",\"not_converted\":[],"),
              std::string::npos)
        << usage;
    std::string text = testing::read_file(o.output);
    std::string error;
    const std::unique_ptr<RppNode> root = read_rpp(text, error);
    ASSERT_TRUE(root) << error;
    std::vector<ReadItem> items;
    for (const auto& node : root->children) {
      const TokenLine* name = node->name == "TRACK" ? node->find_line("NAME") : nullptr;
      if (name && name->size() > 1 && (*name)[1] == "Keys") items = items_of(*node);
    }
    ASSERT_EQ(items.size(), c.items.size()) << text;
    for (size_t k = 0; k < items.size(); ++k) {
      EXPECT_EQ(items[k].name, c.items[k].first);
      EXPECT_EQ(items[k].length, c.items[k].second);
    }
    if (!c.strip_length) {
      std::vector<std::pair<uint64_t, std::string>> events;
      for (const ReadItem::Event& e : items[1].events) events.emplace_back(e.tick, e.bytes);
      EXPECT_NE(std::find(events.begin(), events.end(), std::make_pair(uint64_t{0}, std::string("b0 01 10"))),
                events.end());
      EXPECT_NE(std::find(events.begin(), events.end(), std::make_pair(uint64_t{480}, std::string("e0 00 50"))),
                events.end());
      EXPECT_EQ(capture.console_text.find("MIDI clips NOT WRITTEN"), std::string::npos) << capture.console_text;
    } else {
      EXPECT_NE(capture.console_text.find("\n  MIDI clips NOT WRITTEN: not converted by this build of morvent\n"
                                          "    Keys: \"Bends\" (the session stores no length for it)\n"),
                std::string::npos)
          << capture.console_text;
      EXPECT_NE(capture.report_text.find("    MIDI clips, not converted by this build of morvent:\n"
                                         "      Keys: \"Bends\" (the session stores no length for it)\n"),
                std::string::npos)
          << capture.report_text;
    }
  }
}

// A project of the master line and the tracks, each track of its name and lines.
std::string project_of(const std::string& master,
                       const std::vector<std::pair<std::string, std::string>>& tracks) {
  std::string text = "<REAPER_PROJECT 0.1 \"7.0/linux\" 1700000000\n  SAMPLERATE 48000 0 0\n"
                     "  TEMPO 120 4 4\n  " + master + "\n";
  for (const auto& [name, lines] : tracks)
    text += "  <TRACK\n    NAME \"" + name + "\"\n    VOLPAN 1 0 -1 -1 1\n    MAINSEND 1 0\n" +
            lines + "  >\n";
  return text + ">\n";
}

// A MIDI track named like a track that the sends or the master elements make before the MIDI
// element (an aux track for a track's receives, the aux tracks of a panned master) is written
// under a free name with its note, its clip and notes whole, and the other track keeps its
// name; before, the track step refused it and every other MIDI track with it.
TEST_F(MidiBothWays, AMidiTrackNamedLikeAnAuxTrackTakesAFreeName) {
  revdecoders::bound() = revdecoders::built();
  const std::string audio =
      "    <ITEM\n      POSITION 0\n      LENGTH 1\n      <SOURCE WAVE\n        FILE \"a.wav\"\n"
      "      >\n    >\n";
  const std::string midi = testing::midi_item_text("m", "0");
  const std::string wav =
      testing::wav_file(1, 1, 48000, 16, testing::pcm16(std::vector<std::int16_t>(48000, 1000)));
  const struct {
    const char* name;
    std::string project;
    std::string other;  // the track that keeps the name, as faltrix's reader lists it
    std::string midi;   // the MIDI track's name in the session
  } cases[] = {
      {"the aux of a receiving track with audio",
       project_of("MASTER_VOLUME 1 0 -1 -1 1",
                  {{"Gtr", "    AUXRECV 2 0 1 0 0 0 0 0 0 -1:U 0 -1 ''\n" + audio},
                   {"Gtr Aux", midi},
                   {"Src", audio}}),
       "aux Gtr Aux", "Gtr Aux MIDI"},
      {"an aux track of a panned master",
       project_of("MASTER_VOLUME 1 0.5 -1 -1 1", {{"Master L", midi}, {"Src", audio}}),
       "aux Master L", "Master L MIDI"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const BothWays trip = convert(c.project, {{"a.wav", wav}});
    ASSERT_EQ(trip.code, 0) << compat::join(trip.notes, "\n");
    EXPECT_FALSE(testing::any_holds(trip.notes, "MIDI NOT WRITTEN: "))
        << compat::join(trip.notes, "\n");
    const std::string label = c.midi.substr(0, c.midi.size() - 5);
    EXPECT_TRUE(trip.noted("NOTE (MIDI): track " + std::string(c.midi[0] == 'G' ? "2" : "1") +
                           " '" + label +
                           "': its name is already another track's in the session, so its MIDI "
                           "items are on a track named '" + c.midi + "'"))
        << compat::join(trip.notes, "\n");
    EXPECT_NE(std::find(trip.tracks.begin(), trip.tracks.end(), c.other), trip.tracks.end())
        << compat::join(trip.tracks, "\n");
    ASSERT_EQ(trip.clips.size(), 1u) << compat::join(trip.tracks, "\n");
    EXPECT_EQ(trip.clips[0].track, c.midi);
    EXPECT_EQ(trip.clips[0].notes, 1u);
    const auto back = std::find_if(trip.back.begin(), trip.back.end(),
                                   [&](const BothWays::BackTrack& t) { return t.name == c.midi; });
    ASSERT_NE(back, trip.back.end());
    EXPECT_EQ(back->midi_items, std::vector<std::string>{"m"});
    EXPECT_EQ(back->note_ons, 1u);
  }
}

}  // namespace
}  // namespace korrin
