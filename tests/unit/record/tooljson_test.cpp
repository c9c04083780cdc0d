// The request texts, byte for byte.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "record/ptx_tooljson.h"

namespace korrin {
namespace {

using namespace tooljson;

TEST(tooljson, escape) {
  const struct {
    std::string text;
    const char* json;
  } cases[] = {
      {"a\"b\\c", "\"a\\\"b\\\\c\""},
      {"\t", "\"\\u0009\""},
      {"\n\r", "\"\\u000a\\u000d\""},
      {std::string(1, '\0'), "\"\\u0000\""},
      {"\x1f", "\"\\u001f\""},
      {"\x7f", "\"\x7f\""},
      {"caf\xc3\xa9", "\"caf\xc3\xa9\""},
      {"a/b", "\"a/b\""},
      {"\xff", "\"\xff\""},
      {"", "\"\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    EXPECT_EQ(escape(c.text), c.json);
    EXPECT_EQ(escape_text(c.text), c.json);
    EXPECT_EQ(escape_unicode(c.text), c.json);
  }
}

TEST(tooljson, typed_values) {
  // The last flag decides whether a lane gets a sixth element at all, and the flag before it gives
  // that element's value: ticks ends in 1, samples in 0, and bare stops after its points although
  // its first flag is true.
  PlugLane ticks{"Gain", 3, "GainID", 0.5, {{0, 0.25}, {480000, 1.0}}, true, true};
  PlugLane samples{"\x01", -1, "", 0.0, {}, false, true};
  PlugLane bare{"", 0, "", 1e-05, {{-5, -0.0}}, true, false};
  const struct {
    const char* name;
    PlugValue value;
    const char* json;
  } cases[] = {
      {"none", {0, 0, 0, "", {}}, "[\"none\"]"},
      {"int", {1, 7, 0, "", {}}, "[\"int\",7]"},
      {"most negative int",
       {1, std::numeric_limits<std::int64_t>::min(), 0, "", {}},
       "[\"int\",-9223372036854775808]"},
      {"float", {2, 0, 0.25, "", {}}, "[\"float\",\"0.25\"]"},
      {"float 1.0", {2, 0, 1.0, "", {}}, "[\"float\",\"1.0\"]"},
      {"negative zero", {2, 0, -0.0, "", {}}, "[\"float\",\"-0.0\"]"},
      {"nan", {2, 0, std::nan(""), "", {}}, "[\"float\",\"nan\"]"},
      {"infinity", {2, 0, -HUGE_VAL, "", {}}, "[\"float\",\"-inf\"]"},
      {"bytes", {3, 0, 0, "\x01\xff", {}}, "[\"bytes\",\"01ff\"]"},
      {"empty bytes", {3, 0, 0, "", {}}, "[\"bytes\",\"\"]"},
      {"text", {4, 0, 0, "Hi \"x\"\t", {}}, "[\"str\",\"Hi \\\"x\\\"\\u0009\"]"},
      {"bool 2", {5, 2, 0, "", {}}, "[\"bool\",1]"},
      {"bool 0", {5, 0, 0, "", {}}, "[\"bool\",0]"},
      {"no lanes", {6, 0, 0, "", {}}, "[\"lanes\",[]]"},
      {"lanes of kind 9",
       {9, 0, 0, "", {ticks, samples, bare}},
       "[\"lanes\",[[\"4761696e\",3,\"4761696e4944\",\"0.5\",[[0,\"0.25\"],[480000,\"1.0\"]],1],"
       "[\"01\",-1,\"\",\"0.0\",[],0],"
       "[\"\",0,\"\",\"1e-05\",[[-5,\"-0.0\"]]]]]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Floats travel as quoted text, since JSON has no number for nan or -inf and the sign of -0.0
    // must survive. Bytes and lane names become hex, but text is only escaped. A bool is brought
    // to 0 or 1, so 2 gives 1, and the unnamed kind 9 is written as lanes.
    EXPECT_EQ(typed_value(c.value), c.json);
  }
}

TEST(tooljson, lanes_and_pans) {
  EXPECT_EQ(lanes({-30, {}}), "[-30,[]]");
  // Points are written in the order given, not sorted: the one at -7 stays behind the one at
  // 48000.
  EXPECT_EQ(lanes({-1440, {{0, -1440}, {48000, 0}, {-7, 12}}}),
            "[-1440,[[0,-1440],[48000,0],[-7,12]]]");

  // All three lanes are filled in every case, so a lane that is written without its flag would
  // show in the text.
  const AutoLane one{5, {{0, 100}}};
  const AutoLane left{-100, {}};
  const AutoLane right{100, {{10, -3}}};
  const struct {
    const char* name;
    AutoTrack track;
    const char* json;
  } cases[] = {
      {"one knob, flags ignored", {true, true, true, one, left, right}, "[5,[[0,100]]]"},
      {"both knobs",
       {false, true, true, one, left, right},
       "{\"pan\":[-100,[]],\"panr\":[100,[[10,-3]]]}"},
      {"left only", {false, true, false, one, left, right}, "{\"pan\":[-100,[]]}"},
      {"right only", {false, false, true, one, left, right}, "{\"panr\":[100,[[10,-3]]]}"},
      {"neither", {false, false, false, one, left, right}, "{}"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(pan_fields(c.track), c.json);
  }
  EXPECT_EQ(int_lists({}), "[]");
  EXPECT_EQ(int_lists({{0, 60, 480000, 100, 0}, {-1, 2, 3, 4, 5}}),
            "[[0,60,480000,100,0],[-1,2,3,4,5]]");
}

TEST(tooljson, track_list) {
  MidiTrackPlan midi;
  midi.name = "Keys";
  // Volume and pan flags are set on purpose: a plain MIDI track must ignore them and, having no
  // mute or patch, gives "mix":null.
  midi.has_volume = midi.has_pan = midi.has_left_pan = midi.has_right_pan = true;
  midi.volume = -60;
  MidiTrackPlan midi_inst_muted = midi;
  midi_inst_muted.name = "K2";
  midi_inst_muted.instrument_muted = true;
  MidiTrackPlan midi_muted = midi;
  midi_muted.name = "K3";
  midi_muted.midi_muted = true;
  midi_muted.has_patch = true;
  // Patch 0 is a real patch. The has_patch flag decides whether it is written, so a test on the
  // number would lose it.
  midi_muted.patch = 0;

  MidiTrackPlan inst;
  inst.name = "Bass \"Sub\"";
  inst.instrument = true;
  inst.has_volume = inst.has_pan = true;
  inst.volume = -60;
  // A pan of 0 must appear in the text as well, because has_pan is set.
  inst.pan = 0;
  inst.instrument_muted = true;
  inst.midi_muted = false;
  MidiTrackPlan inst_patch;
  inst_patch.name = "Pad";
  inst_patch.instrument = true;
  inst_patch.has_patch = true;
  inst_patch.patch = 5;
  inst_patch.midi_muted = true;  // not an instrument track's mute
  MidiTrackPlan inst_empty;
  inst_empty.name = "";
  inst_empty.instrument = true;
  // Two-knob tracks write panl and panr here, whereas the lanes of pan_fields use pan and panr for
  // the two sides.
  MidiTrackPlan inst_knobs;
  inst_knobs.name = "St";
  inst_knobs.instrument = true;
  inst_knobs.has_left_pan = inst_knobs.has_right_pan = true;
  inst_knobs.left_pan = -100;
  inst_knobs.right_pan = 100;

  const struct {
    const char* name;
    MidiTrackPlan track;
    const char* json;
  } cases[] = {
      {"MIDI track: volume and pans never written", midi,
       "{\"kind\":\"midi\",\"name\":\"Keys\",\"mix\":null}"},
      {"MIDI track: the instrument mute is not its own", midi_inst_muted,
       "{\"kind\":\"midi\",\"name\":\"K2\",\"mix\":null}"},
      {"MIDI track muted, patch 0", midi_muted,
       "{\"kind\":\"midi\",\"name\":\"K3\",\"mix\":{\"mute\":true,\"patch\":0}}"},
      {"instrument", inst,
       "{\"kind\":\"inst\",\"name\":\"Bass "
       "\\\"Sub\\\"\",\"mix\":{\"vol\":-60,\"pan\":0,\"mute\":true}}"},
      {"instrument, patch only", inst_patch,
       "{\"kind\":\"inst\",\"name\":\"Pad\",\"mix\":{\"patch\":5}}"},
      {"instrument, nothing", inst_empty, "{\"kind\":\"inst\",\"name\":\"\",\"mix\":{}}"},
      {"instrument, two knobs", inst_knobs,
       "{\"kind\":\"inst\",\"name\":\"St\",\"mix\":{\"panl\":-100,\"panr\":100}}"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(track_list({c.track}), std::string("[") + c.json + "]");
  }
  EXPECT_EQ(track_list({}), "[]");
  EXPECT_EQ(track_list({inst_patch, inst_empty}),
            "[{\"kind\":\"inst\",\"name\":\"Pad\",\"mix\":{\"patch\":5}},"
            "{\"kind\":\"inst\",\"name\":\"\",\"mix\":{}}]");
}

TEST(tooljson, midi_clips) {
  // A clip becomes eleven elements in fixed places: track name, clip name, start, length, notes,
  // controllers, sysex, offset, muted flag, muted notes and colour. Empty lists keep their places
  // as [].
  MidiClipPlan verse;
  verse.clip_name = "Verse";
  verse.start = 0;
  verse.length = 960000;
  verse.notes = {{0, 60, 480000, 100, 0}};
  verse.has_color = true;
  verse.color_index = 12;
  MidiTrackPlan keys;
  keys.name = "Keys";
  keys.clips = {verse};
  EXPECT_EQ(midi_clips({keys}),
            "[[\"Keys\",\"Verse\",0,960000,[[0,60,480000,100,0]],[],[],0,false,[],12]]");

  MidiClipPlan full;
  full.clip_name = "B\tx";
  full.start = -480;
  full.length = 0;
  full.offset = 7;
  // A controller is two numbers and its points, and one without points is still written, as
  // [1,0,[]].
  full.controllers = {{2, 7, {{0, 100}, {10, 0}}}, {1, 0, {}}};
  // Sysex bytes are written in hex, so the four bytes become "7e7f0901"; an empty message keeps
  // its time and gives "".
  full.sysex = {{5, "\x7e\x7f\x09\x01"}, {6, ""}};
  full.muted = true;
  full.muted_notes = {{1, 2, 3, 4, 5}};
  full.has_color = false;
  full.color_index = 33;  // not written without the flag
  MidiClipPlan black = verse;
  black.clip_name = "C";
  // Colour 0 with the flag set is written as 0, while a clip without the flag gets -2, so the two
  // stay apart.
  black.color_index = 0;
  MidiTrackPlan empty;
  empty.name = "Empty";
  MidiTrackPlan second;
  second.name = "Pad";
  second.clips = {full, black};
  // The track without clips leaves no trace, and each clip of the second track repeats the name
  // "Pad".
  EXPECT_EQ(midi_clips({empty, second}),
            "[[\"Pad\",\"B\\u0009x\",-480,0,[],[[2,7,[[0,100],[10,0]]],[1,0,[]]],"
            "[[5,\"7e7f0901\"],[6,\"\"]],7,true,[[1,2,3,4,5]],-2],"
            "[\"Pad\",\"C\",0,960000,[[0,60,480000,100,0]],[],[],0,false,[],0]]");
  EXPECT_EQ(midi_clips({empty}), "[]");
}

TEST(tooljson, video_items) {
  EXPECT_EQ(video_items({}), "[]");
  // This text is a Python list of tuples, not JSON: round brackets, and a space after each comma.
  EXPECT_EQ(video_items({{0, 0, 240}, {480000, 240, 120}}), "[(0, 0, 240), (480000, 240, 120)]");
  EXPECT_EQ(video_items({{-1, 0, 1}}), "[(-1, 0, 1)]");
}

}  // namespace
}  // namespace korrin
