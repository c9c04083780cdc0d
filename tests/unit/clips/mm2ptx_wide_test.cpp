// The wide clips of the clips element: projects made at test time whose items play a 6-channel
// WAV (made with sox), planned through the clips element into wide-track plans: the clips and
// their passes, fades, gains, mutes, what a clip cannot carry, the switches, whether the wide
// track takes the project track's place, the names of its clips and its returns.
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "platform/posix_machine.h"
#include "runtime/ptx_compat.h"
#include "driver/ptx_conversion.h"
#include "clips/ptx_mm2ptx_clips.h"
#include "clips/ptx_mm2ptx_items.h"
#include "clips/ptx_mm2ptx_wide.h"
#include "project/ptx_mmtext_rpp2mm.h"
#include "record/ptx_runrecord.h"
#include "support/support.h"

namespace korrin {
namespace {

std::string item(const std::string& position, const std::string& length, const std::string& file,
                 const std::string& extra = "") {
  return "    <ITEM\n      POSITION " + position + "\n      LENGTH " + length + "\n" + extra +
         "      <SOURCE WAVE\n        FILE \"" + file + "\"\n      >\n    >\n";
}

std::string track(const std::string& name, const std::string& body) {
  return "  <TRACK\n    NAME \"" + name + "\"\n" + body + "  >\n";
}

// One switch set for the life of the object.
struct Switch {
  Switch(const char* name, const char* value) : name_(name) { ::setenv(name, value, 1); }
  ~Switch() { ::unsetenv(name_); }
  const char* name_;
};

class WideClips : public ::testing::Test {
 protected:
  void SetUp() override {
    // One second of six channels at the session's rate, and a mono file.
    ASSERT_TRUE(testing::run_program({"sox", "-n", "-r", "48000", "-b", "24", "-c", "6",
                                      path("six.wav"), "synth", "1", "sine", "440"}));
    ASSERT_TRUE(testing::run_program({"sox", "-n", "-r", "48000", "-b", "24", "-c", "1",
                                      path("mono.wav"), "synth", "1", "sine", "440"}));
    opts.machine = &machine;
    opts.project_folder = dir.path().string();
    opts.session_folder = (dir.path() / "S").string();
  }

  std::string path(const std::string& name) const { return (dir.path() / name).string(); }

  // The project through the clips element; its wide-track plans are left in the result.
  void run(const std::string& tracks) {
    const std::string project =
        "<REAPER_PROJECT 0.1 \"7.0/linux\" 1700000000\n  SAMPLERATE 48000 0 0\n" + tracks + ">\n";
    std::string model, error;
    ASSERT_TRUE(rpp2mm(project, model, error, false)) << error;
    static const Bytes session = testing::read_file(std::string(KORRIN_SOURCE_DIR) + "/data/" +
                                                    session_template_name(48000));
    notes.clear();
    result = mm2ptx::ClipResult();
    mm2ptx::write_clips(model, session, opts, notes, result);
  }

  // The notes that name a wide item or track, in order.
  std::vector<std::string> wide_notes() const {
    std::vector<std::string> out;
    for (const std::string& n : notes)
      if (n.find("-channel file") != std::string::npos || n.find("channels (six.wav)") != std::string::npos)
        out.push_back(n);
    return out;
  }

  // The notes that begin so, in order.
  std::vector<std::string> notes_from(const std::string& head) const {
    std::vector<std::string> out;
    for (const std::string& n : notes)
      if (n.rfind(head, 0) == 0) out.push_back(n);
    return out;
  }

  static std::string clips_of(const mm2ptx::WideTrack& t) {
    std::string out;
    for (const mm2ptx::WideClip& c : t.clips)
      out += c.label + " @" + std::to_string(c.position) + "+" + std::to_string(c.length) + " from " +
             std::to_string(c.source_start) + (c.muted ? " muted" : "") +
             (c.has_fade_in ? " in " + std::to_string(c.fade_in.length) : "") +
             (c.has_fade_out ? " out " + std::to_string(c.fade_out.length) : "") + " gain " +
             compat::repr_float(c.gain) + "\n";
    return out;
  }

  static std::string parts_of(const mm2ptx::WideTrack& t) {
    std::string out;
    for (const mm2ptx::WidePart& p : t.parts) {
      out += p.clip_name + " " + std::to_string(p.start) + "+" + std::to_string(p.length) + " gain " +
             compat::repr_float(p.gain) + " at";
      for (const auto& [position, length] : p.positions)
        out += " " + std::to_string(position) + "/" + std::to_string(length);
      out += "\n";
    }
    return out;
  }

  testing::TempDir dir;
  PosixMachine machine;
  mm2ptx::ClipOpts opts;
  std::vector<std::string> notes;
  mm2ptx::ClipResult result;
};

TEST_F(WideClips, a_project_of_wide_items) {
  run(track("Drums", item("0", "1", "six.wav", "      FADEIN 1 0.01 0\n      FADEOUT 1 0.02 0\n") +
                         item("2", "1", "six.wav", "      MUTE 1\n      VOLPAN 0.5 0 1\n") +
                         item("4", "2.5", "six.wav",
                              "      LOOP 1\n      FADEIN 1 0.01 0\n      FADEOUT 1 0.02 0\n")) +
      track("Mix", item("0", "1", "mono.wav") + item("2", "0.5", "six.wav", "      VOLPAN 0.5 0.5 1\n") +
                       item("3", "0.5", "six.wav", "      VOLPAN 0.5 0.5 1\n")) +
      track("Quiet", "    MUTESOLO 1 0 0\n" + item("0", "1", "six.wav")));
  ASSERT_EQ(result.wide_tracks.size(), 3u);

  // A track of wide items alone: the wide track takes its place and name; the looped item is
  // three passes, the first with the fade in and the last with the fade out; the muted item is a
  // muted clip with its item volume; the whole file without gain is the file's own clip.
  const mm2ptx::WideTrack& drums = result.wide_tracks[0];
  EXPECT_EQ(drums.position, 1u);
  EXPECT_EQ(drums.name, "Drums");
  EXPECT_TRUE(drums.takes_place);
  EXPECT_EQ(drums.file, path("six.wav"));
  EXPECT_EQ(drums.file_name, "six.wav");
  EXPECT_EQ(drums.clip_name, "six");
  EXPECT_EQ(drums.channels, 6u);
  EXPECT_EQ(drums.file_length, 48000u);
  EXPECT_EQ(drums.layout, "5.1");
  EXPECT_EQ(clips_of(drums),
            "track 1 'Drums', item '' at 0 s @0+48000 from 0 in 480 out 960 gain 0.0\n"
            "track 1 'Drums', item '' at 2 s @96000+48000 from 0 muted gain -6.0\n"
            "track 1 'Drums', item '' at 4 s, pass 1 of 3 @192000+48000 from 0 in 480 gain 0.0\n"
            "track 1 'Drums', item '' at 4 s, pass 2 of 3 @240000+48000 from 0 gain 0.0\n"
            "track 1 'Drums', item '' at 4 s, pass 3 of 3 @288000+24000 from 0 out 960 gain 0.0\n");
  EXPECT_EQ(parts_of(drums),
            "six 0+48000 gain 0.0 at 0/48000 192000/48000 240000/48000\n"
            "six-01 0+48000 gain -6.0 at 96000/48000\n"
            "six-02 0+24000 gain 0.0 at 288000/24000\n");
  EXPECT_EQ(drums.muted_spans, (std::vector<std::pair<std::int64_t, std::int64_t>>{{96000, 48000}}));
  EXPECT_EQ(drums.fade_requests,
            (std::vector<std::string>{"in@0+480:eg,0.0,0.-1365", "out@48000-960:eg,0.1365",
                                      "in@192000+480:eg,0.0,0.-1365", "out@312000-960:eg,0.1365"}));
  // Without a PANLAW the law is 0 dB at the centre: both returns at the fader's level.
  ASSERT_EQ(drums.returns.size(), 2u);
  EXPECT_EQ(drums.returns[0].name, "Drums (1)");
  EXPECT_EQ(drums.returns[0].level, 0);
  EXPECT_FALSE(drums.returns_muted);

  // A track that also holds a written mono item keeps its place; the wide track is another, and
  // the two clips of one span of the file at one gain are one part played twice.
  const mm2ptx::WideTrack& mix = result.wide_tracks[1];
  EXPECT_EQ(mix.position, 2u);
  EXPECT_EQ(mix.name, "Mix.wide");
  EXPECT_FALSE(mix.takes_place);
  EXPECT_EQ(parts_of(mix), "six-03 0+24000 gain -6.0 at 96000/24000 144000/24000\n");

  // The project track's mute is its returns'.
  EXPECT_TRUE(result.wide_tracks[2].returns_muted);
  EXPECT_EQ(result.wide_tracks[2].name, "Quiet");

  EXPECT_EQ(notes_from("NOTE (track 2 'Mix', item"),
            (std::vector<std::string>{
                "NOTE (track 2 'Mix', item '' at 2 s): take pan of an item of a 6-channel file: not "
                "written (the clip plays the file as it is)",
                "NOTE (track 2 'Mix', item '' at 3 s): take pan of an item of a 6-channel file: not "
                "written (the clip plays the file as it is)"}));
}

// The switches, an automatic crossfade, a fade line that does not read, a play rate, and a
// track whose only other item is MIDI.
TEST_F(WideClips, switches_and_what_a_clip_cannot_carry) {
  const std::string muted = item("0", "1", "six.wav", "      MUTE 1\n");
  const std::string gained =
      item("2", "1", "six.wav", "      VOLPAN 0.5 0.5 1\n      FADEIN 1 0.01 0\n");
  {
    Switch mute("FALTRIX_WIDECLIPMUTE", "0");
    Switch fade("FALTRIX_WIDEFADE", "0");
    Switch gain("FALTRIX_WIDEGAIN", "0");
    run(track("T", muted + gained));
  }
  ASSERT_EQ(result.wide_tracks.size(), 1u);
  EXPECT_EQ(clips_of(result.wide_tracks[0]),
            "track 1 'T', item '' at 2 s @96000+48000 from 0 gain 0.0\n");
  EXPECT_TRUE(result.wide_tracks[0].fade_requests.empty());
  EXPECT_EQ(notes_from("NOTE (track 1 'T', item"),
            (std::vector<std::string>{
                "NOTE (track 1 'T', item '' at 0 s): a MUTED item of a 6-channel file: left out (it "
                "is silent in the project; a muted clip on a wide track was not taught)",
                "NOTE (track 1 'T', item '' at 2 s): fade in, item volume, take pan of an item of a "
                "6-channel file: not written (the clip plays the file as it is)"}));

  // Without the switches the same items are a muted clip and a clip with its gain and fade.
  run(track("T", muted + gained));
  ASSERT_EQ(result.wide_tracks.size(), 1u);
  EXPECT_EQ(clips_of(result.wide_tracks[0]),
            "track 1 'T', item '' at 0 s @0+48000 from 0 muted gain 0.0\n"
            "track 1 'T', item '' at 2 s @96000+48000 from 0 in 480 gain -6.0\n");

  // A silent item at the lowest clip gain, and a gain past the highest at it, with their notes.
  run(track("T", item("0", "1", "six.wav", "      VOLPAN 0 0 1\n") +
                     item("2", "1", "six.wav", "      VOLPAN 100 0 1\n")));
  ASSERT_EQ(result.wide_tracks.size(), 1u);
  EXPECT_EQ(clips_of(result.wide_tracks[0]),
            "track 1 'T', item '' at 0 s @0+48000 from 0 gain -144.0\n"
            "track 1 'T', item '' at 2 s @96000+48000 from 0 gain 36.0\n");
  EXPECT_EQ(notes_from("NOTE (track 1 'T', item"),
            (std::vector<std::string>{
                "NOTE (track 1 'T', item '' at 0 s): it is silent in the project (a volume of 0): "
                "written at a clip gain of -144.0 dB, the lowest Pro Tools holds",
                "NOTE (track 1 'T', item '' at 2 s): its gain of +40.0 dB goes beyond the highest "
                "clip gain Pro Tools holds, +36.0 dB: +4.0 dB of it NOT written"}));

  // Only muted items with muted clips off: no wide track at all.
  {
    Switch mute("FALTRIX_WIDECLIPMUTE", "0");
    run(track("T", muted));
  }
  EXPECT_TRUE(result.wide_tracks.empty());

  // An automatic crossfade is never a clip's fade; an unreadable fade line is named with its
  // error; a play rate is not written; a MIDI item keeps the project track in its place.
  run(track("T", item("0", "1", "six.wav", "      FADEIN 1 0 0 1 1 0 0\n") +
                     item("2", "1", "six.wav", "      FADEOUT x 0.01 0\n") +
                     item("4", "0.5", "six.wav", "      PLAYRATE 2 1 0 -1 0 0.0025\n") +
                     "    <ITEM\n      POSITION 6\n      LENGTH 1\n      <SOURCE MIDI\n"
                     "        HASDATA 1 960 QN\n        E 960 b0 7b 00\n      >\n    >\n"));
  ASSERT_EQ(result.wide_tracks.size(), 1u);
  const mm2ptx::WideTrack& t = result.wide_tracks[0];
  EXPECT_FALSE(t.takes_place);
  EXPECT_EQ(t.name, "T.wide");
  EXPECT_EQ(clips_of(t),
            "track 1 'T', item '' at 0 s @0+48000 from 0 gain 0.0\n"
            "track 1 'T', item '' at 2 s @96000+48000 from 0 gain 0.0\n"
            "track 1 'T', item '' at 4 s @192000+24000 from 0 gain 0.0\n");
  EXPECT_EQ(notes_from("NOTE (track 1 'T', item"),
            (std::vector<std::string>{
                "NOTE (track 1 'T', item '' at 0 s): automatic crossfade (fade in) of an item of a "
                "6-channel file: not written (the clip plays the file as it is)",
                "NOTE (track 1 'T', item '' at 2 s): fade out (FADEOUT shape is not a number: 'x') "
                "of an item of a 6-channel file: not written (the clip plays the file as it is)",
                "NOTE (track 1 'T', item '' at 4 s): played at rate 2 of an item of a 6-channel "
                "file: not written (the clip plays the file as it is)"}));
}

// Layer tracks inserted before a wide item's track shift its plan index: the label, fader and
// mute are still those of its own project track.
TEST(WideClipsAlone, behind_a_layer_track) {
  const std::string project =
      "<REAPER_PROJECT 0.1 \"7.0/linux\" 1700000000\n  SAMPLERATE 48000 0 0\n"
      "  <TRACK\n    NAME A\n  >\n  <TRACK\n    NAME B\n    VOLPAN 0.5 0 -1\n    MUTESOLO 1 0 0\n  >\n>\n";
  std::string model, error;
  ASSERT_TRUE(rpp2mm(project, model, error, false)) << error;
  ClipPlan plan;
  plan.tracks.resize(3);
  plan.tracks[0].name = "A";
  plan.tracks[1].name = "A.L2";
  plan.tracks[1].parent = "A";
  plan.tracks[2].name = "B";
  PlanItem wide;
  wide.reason = mm2ptx::kWideItemReason;
  wide.file = "/p/six.wav";
  wide.name = "hit";
  wide.position_text = "1.5";
  wide.place = 72000;
  wide.length = 4800;
  plan.tracks[2].items.push_back(wide);
  mm2ptx::ItemTables tables;
  AudioProbe probe;
  probe.channels = 6;
  probe.rate = 48000;
  probe.frames = 48000;
  probe.file_name = "six.wav";
  probe.stem = "six";
  tables.probes["/p/six.wav"] = probe;
  tables.wide_items[2] = {0};
  mm2ptx::ClipOpts opts;
  mm2ptx::ClipResult result;
  mm2ptx::ClipNameTables names;
  mm2ptx::clip_name_setup(model, tables, 48000, names);
  EXPECT_EQ(names.whole_file, std::set<std::string>{"six"});
  mm2ptx::wide_clips(model, plan, tables, opts, 48000, names, result);
  ASSERT_EQ(result.wide_tracks.size(), 1u);
  const mm2ptx::WideTrack& t = result.wide_tracks[0];
  EXPECT_EQ(t.position, 2u);
  EXPECT_EQ(t.label, "track 2 'B'");
  EXPECT_EQ(t.name, "B");
  ASSERT_EQ(t.clips.size(), 1u);
  EXPECT_EQ(t.clips[0].label, "track 2 'B', item 'hit' at 1.5 s");
  ASSERT_EQ(t.returns.size(), 2u);
  EXPECT_EQ(t.returns[0].level, -60);
  EXPECT_TRUE(t.returns_muted);
  ASSERT_EQ(t.parts.size(), 1u);
  EXPECT_EQ(t.parts[0].clip_name, "hit");
  EXPECT_EQ(names.taken, (std::set<std::string>{"hit"}));
}

}  // namespace
}  // namespace korrin
