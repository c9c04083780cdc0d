// The MIDI item reader: ticks through the play rate, loops and their bound, note pairing,
// controllers, program changes, sysex blocks, colours, the omissions and the stops.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "record/ptx_notes.h"
#include "midi/ptx_mmmidi.h"
#include "midi/ptx_mmmidi_item.h"
#include "project/ptx_mmtext.h"
#include "project/ptx_rppflat.h"
#include "support/project_models.h"
#include "tempo/ptx_mmtempo.h"

namespace korrin {
namespace {

using mmmidi::MidiClipPlan;
using mmmidi::MidiNote;
using mmmidi::MidiPlan;

constexpr const char* kLabel = "track 1 'Keys', item '' at 0 s";

// An item of the lines (one a line, without indent) with a MIDI source of the source lines.
std::string item_text(const std::string& item_lines, const std::string& source_lines) {
  return "<ITEM\n" + item_lines + "<SOURCE MIDI\n" + source_lines + ">\n>\n";
}

struct Read {
  std::vector<MidiClipPlan> clips;
  MidiPlan plan;
  std::string omitted;  // the Omit text, if any
  std::string stopped;  // the Stop text, if any
};

Read read(const std::string& item, const mmmidi::TrackColour& colour = {}) {
  const std::string project = "<REAPER_PROJECT 0.1 \"7.0\" 1\n<TRACK\n" + item + ">\n>\n";
  RppFlat flat;
  std::string error;
  Read out;
  EXPECT_TRUE(mmmidi::parse(project, flat, error)) << error;
  const RppSection* item_section = nullptr;
  const RppSection* source = nullptr;
  for (const RppSection& s : flat.sections) {
    if (s.name == "ITEM") item_section = &s;
    if (s.name == "SOURCE") source = &s;
  }
  if (item_section == nullptr || source == nullptr) {
    ADD_FAILURE() << "no item";
    return out;
  }
  TempoPlan tempo;  // no segments: 120 BPM
  try {
    mmmidi::read_item(flat.sections, out.plan, tempo, out.clips, colour, *item_section, *source,
                      kLabel, "", 0);
  } catch (const mmmidi::Omit& e) {
    out.omitted = e.message;
  } catch (const mmmidi::Stop& e) {
    out.stopped = e.message;
  }
  return out;
}

bool holds(const std::vector<std::string>& texts, const std::string& part) {
  return testing::any_holds(texts, part);
}

TEST(mmmidi_item, play_rate_two_halves_the_ticks) {
  const Read r = read(item_text("POSITION 0\nLENGTH 2\nPLAYRATE 2\nLOOP 0\n",
                                "HASDATA 1 960 QN\nE 960 90 3c 60\nE 480 80 3c 00\n"));
  ASSERT_EQ(r.clips.size(), 1u) << r.omitted << r.stopped;
  const MidiClipPlan& c = r.clips[0];
  EXPECT_EQ(c.start, 0);
  EXPECT_EQ(c.length, 3840000);
  ASSERT_EQ(c.notes.size(), 1u);
  EXPECT_EQ(c.notes[0], (MidiNote{480000, 0x3c, 240000, 0x60, 64}));
  const std::string note = std::string(kLabel) +
                           ": a MIDI item at play rate 2.0: every event is written at its place "
                           "in the item as REAPER plays it (measured)";
  EXPECT_EQ(r.plan.notes, std::vector<std::string>{note});
  EXPECT_EQ(note_kind(note), kNoteFaithful);

  // The same item looping at that rate is not taught.
  const Read looped = read(item_text("POSITION 0\nLENGTH 2\nPLAYRATE 2\n",
                                     "HASDATA 1 960 QN\nE 960 90 3c 60\nE 480 80 3c 00\n"));
  EXPECT_EQ(looped.omitted, std::string(kLabel) +
                                ": a LOOPED MIDI item with a play rate (2.0): what REAPER plays "
                                "was not measured");
}

TEST(mmmidi_item, loops_and_what_does_not_loop) {
  // A source of 4 quarter notes (one note on its first quarter) under 10 quarter notes (5 s).
  const std::string source = "HASDATA 1 960 QN\nE 0 90 40 50\nE 960 80 40 00\nE 2880 b0 7b 00\n";
  const Read looped = read(item_text("POSITION 0\nLENGTH 5\n", source));
  ASSERT_EQ(looped.clips.size(), 1u) << looped.omitted;
  const std::vector<MidiNote> three = {{0, 0x40, 960000, 0x50, 64},
                                       {3840000, 0x40, 960000, 0x50, 64},
                                       {7680000, 0x40, 960000, 0x50, 64}};
  EXPECT_EQ(looped.clips[0].notes, three);
  const std::string loop_note = std::string(kLabel) +
                                ": a looped MIDI item: its source of 4.0000 quarter notes plays 3 "
                                "time(s) in the item, written as one clip that holds every pass "
                                "(measured against REAPER's own glue)";
  EXPECT_EQ(looped.plan.notes, std::vector<std::string>{loop_note});
  EXPECT_EQ(note_kind(loop_note), kNoteFaithful);

  const Read once = read(item_text("POSITION 0\nLENGTH 5\nLOOP 0\n", source));
  ASSERT_EQ(once.clips.size(), 1u) << once.omitted;
  EXPECT_EQ(once.clips[0].notes, std::vector<MidiNote>{three[0]});
  EXPECT_TRUE(once.plan.notes.empty());

  // A source one tick shorter than the span does not loop.
  const Read short_by_one =
      read(item_text("POSITION 0\nLENGTH 2\n",
                     "HASDATA 1 960000 QN\nE 0 90 40 50\nE 3839999 80 40 00\n"));
  ASSERT_EQ(short_by_one.clips.size(), 1u) << short_by_one.omitted;
  EXPECT_EQ(short_by_one.clips[0].notes.size(), 1u);
  EXPECT_FALSE(holds(short_by_one.plan.notes, "looped"));
}

TEST(mmmidi_item, a_short_source_under_a_long_item_is_bounded) {
  // One tick of source at 960000 to the quarter note under an hour: 7.2e9 passes.
  const Read r = read(item_text("POSITION 0\nLENGTH 3600\n",
                                "HASDATA 1 960000 QN\nE 0 90 40 50\nE 1 80 40 00\n"));
  EXPECT_TRUE(r.clips.empty());
  EXPECT_EQ(r.omitted, std::string(kLabel) +
                           ": a looped MIDI item whose source of 0.0000 quarter notes plays "
                           "6912000000 time(s) in the item, 6912000000 events in all, past the "
                           "1000000 this port writes for one item: not written");
  // Passes times events past the budget: 1000 notes, 1001 passes.
  std::string source = "HASDATA 1 960 QN\n";
  for (int i = 0; i < 1000; ++i) source += "E 1 90 40 50\nE 0 80 40 00\n";
  const Read many = read(item_text("POSITION 0\nLENGTH 521\n", source));
  EXPECT_NE(many.omitted.find("plays 1001 time(s) in the item, 1001000 events in all"),
            std::string::npos)
      << many.omitted;
}

TEST(mmmidi_item, notes_pair_first_in_first_out_with_their_release) {
  const Read r = read(item_text("POSITION 0\nLENGTH 4\nLOOP 0\n",
                                "HASDATA 1 960 QN\n"
                                "E 0 90 3c 60\nE 10 90 3c 61\nE 10 80 3c 28\nE 10 90 3c 00\n"
                                "E 0 b0 7b 00\n"));
  ASSERT_EQ(r.clips.size(), 1u) << r.omitted;
  const std::vector<MidiNote> expected = {{0, 0x3c, 20000, 0x60, 0x28},
                                          {10000, 0x3c, 20000, 0x61, 64}};
  EXPECT_EQ(r.clips[0].notes, expected);
  // Control change 123 leaves no stream and records no channel.
  EXPECT_TRUE(r.clips[0].controllers.empty());
  EXPECT_FALSE(holds(r.plan.left_out, "channel(s)"));
}

TEST(mmmidi_item, controllers_programs_and_channels) {
  const Read r = read(item_text("POSITION 0\nLENGTH 2\nSOFFS 0.5\nLOOP 0\n",
                                "HASDATA 1 960 QN\n"
                                "E 0 c1 05 00\nE 0 b1 07 64\nE 960 91 3c 60\nE 0 e1 00 40\n"
                                "E 0 e1 7f 7f\nE 480 81 3c 00\nE 0 d1 20 00\nE 0 a1 3c 10\n"));
  ASSERT_EQ(r.clips.size(), 1u) << r.omitted;
  const MidiClipPlan& c = r.clips[0];
  EXPECT_EQ(c.offset, 960000);
  // The program at source tick 0 lies a quarter note ahead of the clip's start.
  ASSERT_EQ(c.programs.size(), 1u);
  EXPECT_EQ(c.programs[0].tick, -960000);
  EXPECT_EQ(c.programs[0].program, 5);
  EXPECT_EQ(c.programs[0].channel, 1);
  ASSERT_EQ(c.controllers.size(), 3u);
  EXPECT_EQ(c.controllers[0].kind, 1);  // pitch bend: the later value at the tick wins
  EXPECT_EQ(c.controllers[0].events,
            (std::vector<std::pair<std::int64_t, std::int64_t>>{{960000, 8191}}));
  EXPECT_EQ(c.controllers[1].kind, 2);
  EXPECT_EQ(c.controllers[1].number, 7);
  EXPECT_EQ(c.controllers[2].kind, 4);
  EXPECT_TRUE(holds(r.plan.left_out, ": MIDI item: 1 polyphonic aftertouch (not written)"));
  EXPECT_TRUE(holds(r.plan.left_out, "its notes and controllers are on channel(s) 2; a Pro Tools "
                                     "MIDI event holds no channel (the track's output does), so "
                                     "the channel is not written"));
  EXPECT_TRUE(holds(r.plan.notes, "it starts 1.0000 quarter notes into its source (start offset "
                                  "0.5 s)"));
}

TEST(mmmidi_item, sysex_blocks) {
  // F0 01 02 F7 is a message; F0 F7 is not; FF 03 is a text event; "!!" decodes to nothing.
  const Read r = read(item_text("POSITION 0\nLENGTH 2\nLOOP 0\n",
                                "HASDATA 1 960 QN\n<X 0 0\n8AEC9w==\n>\n<X 10 0\n8Pc=\n>\n"
                                "<x 0 0\n/wM=\n>\n<X 0 0\n8A\n>\n<Xm 0 0\n8AEC9w==\n>\n"));
  ASSERT_EQ(r.clips.size(), 1u) << r.omitted;
  ASSERT_EQ(r.clips[0].sysex.size(), 1u);
  EXPECT_EQ(r.clips[0].sysex[0].tick, 0);
  EXPECT_EQ(r.clips[0].sysex[0].bytes, std::string("\x01\x02", 2));
  EXPECT_TRUE(holds(r.plan.left_out, ": MIDI item: 1 muted sysex or text event(s), 2 sysex "
                                     "event(s) of a form not taught, 1 text or meta event(s) "
                                     "(not written)"));
}

TEST(mmmidi_item, omissions) {
  const std::string label = kLabel;
  const std::string unread = label + ": a MIDI item with a value this port does not read (";
  const std::string note = "HASDATA 1 960 QN\nE 0 90 3c 60\nE 480 80 3c 00\n";
  const struct {
    const char* name;
    std::string item;
    std::string omitted;
  } cases[] = {
      {"a pooled form", "<ITEM\nLENGTH 1\n<SOURCE MIDI\nHASDATA 1 960 PPQ\n>\n>\n",
       label + ": a MIDI source that is not 'HASDATA 1 n QN' (a pooled source or one in a file "
               "was not taught)"},
      {"zero ticks", item_text("LENGTH 1\n", "HASDATA 1 0 QN\n"),
       label + ": a MIDI source of 0 ticks to the quarter note"},
      {"IGNTEMPO", item_text("LENGTH 1\n", "HASDATA 1 960 QN\nIGNTEMPO 1 120 4 4\n"),
       label + ": a MIDI item that ignores the project tempo (IGNTEMPO): not taught"},
      {"a negative rate", item_text("LENGTH 1\nPLAYRATE -1\n", "HASDATA 1 960 QN\n"),
       label + ": a MIDI item with a play rate (-1.0): not taught"},
      {"a negative offset", item_text("LENGTH 1\nSOFFS -1\n", "HASDATA 1 960 QN\n"),
       label + ": a MIDI item with a negative start offset (-1.0 s): not taught"},
      {"no length", item_text("POSITION 1\n", "HASDATA 1 960 QN\n"),
       label + ": a MIDI item of length 0.0 at 1.0"},
      {"too far", item_text("POSITION 300000\nLENGTH 1\n", "HASDATA 1 960 QN\n"),
       label + ": a MIDI item 83 hours into the project, beyond the place a Pro Tools clip can "
               "hold"},
      // 51,829 s at 120 BPM are 103,658 quarter notes: the window would begin past the
      // 2^40 - 10^12 ticks a clip record holds; a second earlier it passes.
      {"an offset past the clip record", item_text("LENGTH 1\nSOFFS 51829\nLOOP 0\n", note),
       label + ": a MIDI item that starts 103658.0000 quarter notes into its source (start "
               "offset 51829.0 s), beyond the place a Pro Tools clip can begin in its events"},
      {"only an all-notes-off", item_text("LENGTH 1\n", "HASDATA 1 960 QN\nE 0 b0 7b 00\n"),
       label + ": a MIDI item with nothing that starts inside it (0 event(s) of other kinds): "
               "not written"},
      // The note-off lies before the source's start: it is left out with the note it ends.
      {"deltas summing below 0",
       item_text("LENGTH 1\n", "HASDATA 1 960 QN\nE 100 90 3c 60\nE -1000 80 3c 00\n"),
       label + ": a MIDI item with nothing that starts inside it (1 event(s) of other kinds): "
               "not written"},
      {"only events that are not read",
       item_text("LENGTH 1\n", "HASDATA 1 960 QN\nE x 90 3c 60\nE 0 9g 3c 60\n"),
       label + ": a MIDI item with nothing that starts inside it (2 event(s) of other kinds): "
               "not written"},
      // A value of the item or of its source that is no number costs the item alone.
      {"ticks that are not a number", item_text("LENGTH 1\n", "HASDATA 1 nan QN\n"),
       unread + "HASDATA is not a number: 'nan'): not written"},
      {"ticks past 64 bits", item_text("LENGTH 1\n", "HASDATA 1 1e300 QN\n"),
       unread + "HASDATA: a number past what this port holds (1e+300)): not written"},
      {"IGNTEMPO not a number", item_text("LENGTH 1\n", "HASDATA 1 960 QN\nIGNTEMPO x 120 4 4\n"),
       unread + "IGNTEMPO is not a number: 'x'): not written"},
      {"MUTE not a number", item_text("LENGTH 1\nMUTE nan\n", note),
       unread + "MUTE is not a number: 'nan'): not written"},
      {"POSITION not a number", item_text("POSITION x\nLENGTH 1\n", note),
       unread + "POSITION is not a number: 'x'): not written"},
      {"LENGTH infinite", item_text("LENGTH inf\n", note),
       unread + "LENGTH is not a number: 'inf'): not written"},
      {"LENGTH past 64 bits of ticks", item_text("LENGTH 1e300\n", note),
       unread + "LENGTH: a number past what this port holds (1.92e+306)): not written"},
      {"SOFFS not a number", item_text("LENGTH 1\nSOFFS nan\n", note),
       unread + "SOFFS is not a number: 'nan'): not written"},
      {"PLAYRATE not a number", item_text("LENGTH 1\nPLAYRATE 1e999\n", note),
       unread + "PLAYRATE is not a number: '1e999'): not written"},
      {"LOOP not a number", item_text("LENGTH 2\nLOOP x\n", note),
       unread + "LOOP is not a number: 'x'): not written"},
      {"COLOR not a number", item_text("LENGTH 1\nCOLOR x B\n", note),
       unread + "item COLOR is not a number: 'x'): not written"},
  };
  unsetenv("FALTRIX_CLIPCOLORS");
  unsetenv("FALTRIX_CLIPCOLOR");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Read r = read(c.item);
    EXPECT_TRUE(r.clips.empty());
    EXPECT_EQ(r.omitted, c.omitted);
    EXPECT_EQ(r.stopped, "");
  }
  // A second less of start offset: the window begins inside what the clip record holds.
  const Read inside = read(item_text("LENGTH 1\nSOFFS 51828\nLOOP 0\n",
                                     "HASDATA 1 960 QN\nE 99509760 90 3c 60\nE 480 80 3c 00\n"));
  ASSERT_EQ(inside.clips.size(), 1u) << inside.omitted << inside.stopped;
  EXPECT_EQ(inside.clips[0].offset, 99509760000);
}

// An event that cannot be written costs that event alone: the item keeps its other events
// (here a note on key 0x40 at its start) and its note counts what was left out. A note-off
// that is left out still ends its note, so that the next note of its key keeps its own end.
TEST(mmmidi_item, an_odd_event_costs_that_event) {
  const std::string delta = "event(s) whose delta is not a number or is 2^31 ticks or more "
                            "either way, and the note(s) they end";
  const std::string hex = "event(s) with a byte that is not hexadecimal, and the note(s) they end";
  const std::string range = "event(s) with a byte outside MIDI's range, and the note(s) they end";
  const std::string past = "event(s) before the source's start or 2^40 Pro Tools ticks or more "
                           "into it, where a clip holds no event, and the note(s) they end";
  const std::string sysex = "sysex message(s) of more than the 65535 bytes a Pro Tools clip holds "
                            "in one";
  // F0, n data bytes 01, F7, as a sysex block at the delta.
  const auto sysex_block = [](const std::string& delta_text, std::size_t n) {
    return "<X " + delta_text + " 0\n" + mmtext::base64_encode("\xF0" + std::string(n, '\x01') + "\xF7") +
           "\n>\n";
  };
  const MidiNote kept{0, 0x40, 480000, 0x50, 64};
  const struct {
    const char* name;
    std::string events;  // after the kept note
    std::string left;    // the item's left-out note after "MIDI item: "; empty for none
    std::vector<MidiNote> notes;
    std::size_t sysex = 0;  // sysex messages kept
  } cases[] = {
      {"a delta of 2^31", "E 2147483648 90 3c 60\nE 0 80 3c 00\n", "1 " + delta, {kept}},
      {"a delta of -2^31", "E -2147483648 90 3c 60\n", "1 " + delta, {kept}},
      {"a delta of 1e308", "E 1e308 90 3c 60\n", "1 " + delta, {kept}},
      {"an infinite delta", "E inf 90 3c 60\nE -inf 90 3c 60\n", "2 " + delta, {kept}},
      {"a delta of nan", "E nan 90 3c 60\n", "1 " + delta, {kept}},
      {"a delta that is no number", "E x 90 3c 60\n", "1 " + delta, {kept}},
      {"a note-off of a delta not read ends its note",
       "E 0 90 3c 60\nE nan 80 3c 00\nE 960 90 3c 61\nE 240 80 3c 00\n", "1 " + delta,
       {kept, {1440000, 0x3c, 240000, 0x61, 64}}},
      {"a status that is not hexadecimal", "E 0 9g 3c 60\n", "1 " + hex, {kept}},
      {"a key that is not hexadecimal", "E 0 90 3x 60\n", "1 " + hex, {kept}},
      {"a velocity that is not hexadecimal, and its note-off",
       "E 0 90 3c 6z\nE 480 80 3c 00\n", "1 " + hex, {kept}},
      {"a note-off not hexadecimal ends its note",
       "E 0 90 3c 60\nE 480 80 3c zz\nE 480 90 3c 61\nE 240 80 3c 00\n", "1 " + hex,
       {kept, {1440000, 0x3c, 240000, 0x61, 64}}},
      // 2^40 Pro Tools ticks are 1,099,511,627.776 source ticks at 960 to the quarter note:
      // the kept note ends at source tick 480, so a delta of 1,099,511,148 reaches the first
      // tick past what a clip holds.
      {"a note at a tick past what a clip holds", "E 1099511148 90 3c 60\nE 0 80 3c 00\n",
       "2 " + past, {kept}},
      {"the last tick a clip holds", "E 1099511147 90 3c 60\nE 0 80 3c 00\n", "",
       {kept}},
      {"a controller past what a clip holds", "E 1099511148 b0 07 40\n", "1 " + past, {kept}},
      {"a note before the source's start", "E -1000 90 3c 60\nE 480 80 3c 00\n", "2 " + past,
       {kept}},
      {"a sysex message past what a clip holds", sysex_block("1099511148", 2), "1 " + past,
       {kept}},
      {"a sysex block of a delta not read", sysex_block("nan", 2), "1 " + delta, {kept}},
      {"a sysex message longer than a clip holds", sysex_block("0", 65536), "1 " + sysex, {kept}},
      {"the longest sysex message a clip holds", sysex_block("0", 65535), "", {kept}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Read r = read(item_text("POSITION 0\nLENGTH 1\nLOOP 0\n",
                                  "HASDATA 1 960 QN\nE 0 90 40 50\nE 480 80 40 00\n" + c.events));
    ASSERT_EQ(r.clips.size(), 1u) << r.omitted << r.stopped;
    const std::vector<std::string> left =
        c.left.empty() ? std::vector<std::string>{}
                       : std::vector<std::string>{std::string(kLabel) + ": MIDI item: " + c.left +
                                                  " (not written)"};
    EXPECT_EQ(r.plan.left_out, left);
    std::vector<MidiNote> placed;
    for (const MidiNote& n : r.clips[0].notes)
      if (n.start < r.clips[0].offset + r.clips[0].length) placed.push_back(n);
    EXPECT_EQ(placed, c.notes);
    EXPECT_EQ(r.clips[0].sysex.size(), c.sysex);
    for (const MidiNote& n : r.clips[0].notes) {
      EXPECT_GE(n.start, 0);
      EXPECT_LT(n.start + n.duration, std::int64_t{1} << 40);
    }
    for (const mmmidi::ControllerStream& s : r.clips[0].controllers)
      for (const auto& [tick, value] : s.events) EXPECT_LT(tick, std::int64_t{1} << 40);
  }
}

// Events of a kind that is left out keep the wording of their kind, whatever their data bytes:
// a note-on of velocity below 0 is an other event (muted: a muted event that is not a note),
// polyphonic aftertouch stays polyphonic aftertouch. A byte past seven bits on an event that
// would be written is outside MIDI's range.
TEST(mmmidi_item, left_out_kinds_keep_their_wording) {
  const struct {
    const char* name;
    std::string events;
    std::string left;  // empty for none
  } cases[] = {
      {"a note-on of velocity -1", "E 0 90 3c -1\n", "1 other event(s)"},
      {"a muted note-on of velocity -1", "Em 0 90 3c -1\n", "1 muted event(s) that are not notes"},
      {"a note-on of velocity -1 and a key of 128", "E 0 90 80 -1\n", "1 other event(s)"},
      {"polyphonic aftertouch of 128", "E 0 a0 3c 80\n", "1 polyphonic aftertouch"},
      {"a system event of bytes past seven bits", "E 0 f0 80 80\n", "1 other event(s)"},
      {"a muted program change of 128", "Em 0 c0 80 00\n", "1 muted event(s) that are not notes"},
      {"an all-notes-off of value 128", "E 0 b0 7b 80\n", ""},
      {"a note-on of velocity 128",
       "E 0 90 3c 80\n",
       "1 event(s) with a byte outside MIDI's range, and the note(s) they end"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Read r = read(item_text("POSITION 0\nLENGTH 1\nLOOP 0\n",
                                  "HASDATA 1 960 QN\nE 0 90 40 50\nE 480 80 40 00\n" + c.events));
    ASSERT_EQ(r.clips.size(), 1u) << r.omitted << r.stopped;
    const std::vector<std::string> left =
        c.left.empty() ? std::vector<std::string>{}
                       : std::vector<std::string>{std::string(kLabel) + ": MIDI item: " + c.left +
                                                  " (not written)"};
    EXPECT_EQ(r.plan.left_out, left);
    EXPECT_EQ(r.clips[0].notes, (std::vector<MidiNote>{{0, 0x40, 480000, 0x50, 64}}));
  }
}

TEST(mmmidi_item, muted_notes_and_the_notes_outside) {
  // A inside, B (channel 16) running past the end, C after the end, D muted after the end.
  const Read r = read(item_text("POSITION 0\nLENGTH 1\nLOOP 0\n",
                                "HASDATA 1 960 QN\nE 0 90 3c 60\nE 480 80 3c 00\n"
                                "E 0 9f 3e 60\nE 1440 90 40 60\nE 480 80 40 00\nE 0 8f 3e 00\n"
                                "Em 0 90 41 60\nEm 480 80 41 00\n"));
  ASSERT_EQ(r.clips.size(), 1u) << r.omitted;
  const std::vector<MidiNote> expected = {{0, 0x3c, 480000, 0x60, 64},
                                          {480000, 0x3e, 1440000, 0x60, 64},
                                          {1920000, 0x40, 480000, 0x60, 64},
                                          {2400000, 0x41, 480000, 0x60, 64}};
  EXPECT_EQ(r.clips[0].notes, expected);
  EXPECT_EQ(r.clips[0].muted_notes, std::vector<MidiNote>{expected[3]});
  EXPECT_TRUE(holds(r.plan.notes, ": MIDI item: 2 note(s) that REAPER does not play, 1 of them "
                                  "muted and 1 after the item's end, are kept in the clip's "
                                  "events outside the clip"));
  EXPECT_TRUE(holds(r.plan.notes, ": MIDI item: 0 note(s) that start after the item's end are "
                                  "left out and 1 that run past it end with it"));
  EXPECT_TRUE(holds(r.plan.left_out, "channel(s) 1, 16; a Pro Tools MIDI event holds no channel "
                                     "(the track's output does), so the channel is not written "
                                     "and events of several channels are on one"));
}

TEST(mmmidi_item, colours) {
  const std::string item = item_text("POSITION 0\nLENGTH 1\nCOLOR 16777471 B\n",
                                     "HASDATA 1 960 QN\nE 0 90 3c 60\nE 480 80 3c 00\n");
  unsetenv("FALTRIX_CLIPCOLORS");
  unsetenv("FALTRIX_CLIPCOLOR");
  const Read own = read(item);
  ASSERT_EQ(own.clips.size(), 1u);
  EXPECT_TRUE(own.clips[0].has_color);
  EXPECT_FALSE(own.clips[0].color_kind.empty());
  // The track's own colour: the clip takes it.
  const Read as_track = read(item, {true, 255, 0, 0});
  EXPECT_FALSE(as_track.clips[0].has_color);
  setenv("FALTRIX_CLIPCOLORS", "clip-list", 1);
  EXPECT_FALSE(read(item).clips[0].has_color);
  unsetenv("FALTRIX_CLIPCOLORS");
  setenv("FALTRIX_CLIPCOLOR", "0", 1);
  EXPECT_FALSE(read(item).clips[0].has_color);
  unsetenv("FALTRIX_CLIPCOLOR");
}

}  // namespace
}  // namespace korrin
