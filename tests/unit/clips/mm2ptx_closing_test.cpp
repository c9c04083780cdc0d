// The clips element's closing lines per item: what a written item says (its note, its fades
// not written, its flavor's unread lines), the line of an item not written and the report kind
// its reason files it under, and the items other writers report.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "platform/posix_machine.h"
#include "driver/ptx_conversion.h"
#include "clips/ptx_mm2ptx_clips.h"
#include "clips/ptx_mm2ptx_items.h"
#include "clips/ptx_mm2ptx_write.h"
#include "project/ptx_mmtext_rpp2mm.h"
#include "record/ptx_notes.h"
#include "support/support.h"

namespace korrin::mm2ptx {
namespace {

PlanItem item_at(std::uint32_t line, std::string reason = {}) {
  PlanItem item;
  item.line = line;
  item.reason = std::move(reason);
  return item;
}

std::vector<std::string> closing(const ClipPlan& plan,
                                 const std::set<std::int32_t>& video_tracks = {}) {
  std::vector<std::string> notes{"earlier"};
  item_closing_notes(plan, video_tracks, notes);
  notes.erase(notes.begin());
  return notes;
}

TEST(mm2ptx_closing, a_written_item_gives_its_note_its_refused_fades_and_its_unread_lines) {
  ClipPlan plan;
  plan.pt_flavor = true;
  plan.tracks.emplace_back();
  plan.tracks[0].name = "Gtr \"A\"";
  PlanItem item = item_at(42);
  item.note = "its clip gain is rounded to -3.1 dB";
  item.fade_in.seen = true;
  item.fade_in.text = "FADE_IN record=3 kind=fade_in";
  item.fade_in.reason = "its anchor (10) is not its clip's start (12)";
  item.fade_out.seen = true;
  item.fade_out.text = "FADE_OUT record=4 kind=fade_out";  // usable: no line
  item.unread_lines = {"ROW", "GAIN", "LOCKED"};
  plan.tracks[0].items.push_back(item);
  // A record with a reason that was never seen is no fade of the item.
  PlanItem unseen = item_at(50);
  unseen.fade_out.reason = "never read";
  plan.tracks[0].items.push_back(unseen);

  const std::string label = "track 'Gtr \"A\"', item at line 42";
  EXPECT_EQ(
      closing(plan),
      (std::vector<std::string>{
          "NOTE (" + label + "): its clip gain is rounded to -3.1 dB",
          "Fade NOT WRITTEN (" + label +
              ", FADE_IN record=3 kind=fade_in): its anchor (10) is not its clip's start "
              "(12)",
          "NOTE (" + label + "): the Pro Tools session's GAIN of it is not converted: not written",
          "NOTE (" + label + "): the Pro Tools session's LOCKED of it is not converted: not written",
      }));
}

TEST(mm2ptx_closing, an_item_not_written_gives_one_line_filed_by_its_reason) {
  // Each reason is its own text: the kind registry keeps the first kind filed for a text.
  struct Case {
    const char* reason;
    std::int32_t kind;
  };
  const Case cases[] = {
      {"it starts past its file's end and does not loop: it plays nothing (closing 1)",
       kNoteSilent},
      {"its take is empty: the item plays nothing, and is not written (closing 2)", kNoteSilent},
      {"a MUTED item that lies over another item: on an ALTERNATE PLAYLIST (closing 3)",
       kNoteFaithful},
      {"a MUTED item that lies over another item: on an ALTERNATE PLAYLIST, so the item plays "
       "nothing, and is not written (closing 4)",
       kNoteFaithful},
      {"its file is not found (closing 5)", kNoteUnfiled},
      // The prefixes are matched whole, from the first character.
      {"a MUTED item that lies over another item: on an alternate playlist (closing 6)",
       kNoteUnfiled},
      {"then it starts past its file's end and does not loop (closing 7)", kNoteUnfiled},
  };
  for (const Case& c : cases) {
    ClipPlan plan;
    plan.tracks.emplace_back();
    plan.tracks[0].name = "Bass";
    plan.tracks[0].items.push_back(item_at(7, c.reason));
    const std::vector<std::string> lines = closing(plan);
    ASSERT_EQ(lines.size(), 1u) << c.reason;
    EXPECT_EQ(lines[0],
              std::string("Clip NOT WRITTEN (track 'Bass', item at line 7): ") + c.reason);
    EXPECT_EQ(note_kind(lines[0]), c.kind) << c.reason;
  }
}

TEST(mm2ptx_closing, an_item_not_written_says_nothing_of_its_fades_or_notes) {
  ClipPlan plan;
  plan.tracks.emplace_back();
  plan.tracks[0].name = "Keys";
  PlanItem item = item_at(9, "its file is not found (closing 8)");
  item.note = "a note for a written clip";
  item.fade_in.seen = true;
  item.fade_in.text = "FADEIN";
  item.fade_in.reason = "refused";
  item.unread_lines = {"GAIN"};
  plan.tracks[0].items.push_back(item);
  EXPECT_EQ(closing(plan), (std::vector<std::string>{
                               "Clip NOT WRITTEN (track 'Keys', item at line 9): its file is not "
                               "found (closing 8)"}));
}

TEST(mm2ptx_closing, midi_items_of_a_project_and_items_of_wide_tracks_are_reported_elsewhere) {
  for (const bool pt_flavor : {false, true}) {
    ClipPlan plan;
    plan.pt_flavor = pt_flavor;
    plan.tracks.emplace_back();
    plan.tracks[0].name = "Synth";
    PlanItem midi = item_at(3, "its source is MIDI");
    midi.source_kind = "MIDI";
    midi.source_count = 1;
    plan.tracks[0].items.push_back(midi);
    // Two sources: the item is not a plain MIDI item, and is reported whatever the model.
    PlanItem two = midi;
    two.line = 4;
    two.source_count = 2;
    plan.tracks[0].items.push_back(two);
    plan.tracks[0].items.push_back(item_at(5, kWideItemReason));
    std::vector<std::string> expected;
    if (pt_flavor)
      expected.push_back("Clip NOT WRITTEN (track 'Synth', item at line 3): its source is MIDI");
    expected.push_back("Clip NOT WRITTEN (track 'Synth', item at line 4): its source is MIDI");
    EXPECT_EQ(closing(plan), expected) << pt_flavor;
  }
}

// A video item on a track the video planner took is the video element's to note, its video
// source plain or inside a section; an item of two takes, one on any other track, or one whose
// sound is not written (the video element notes the picture only) keeps the clips element's
// line; so does one whose video holds no sound, filed as nothing REAPER plays either.
TEST(mm2ptx_closing, video_items_the_video_plan_holds_are_reported_by_the_video_element) {
  ClipPlan plan;
  for (const char* name : {"Picture", "Other"}) {
    plan.tracks.emplace_back();
    plan.tracks.back().name = name;
    PlanItem video = item_at(6, "its source is not one WAVE file (VIDEO)");
    video.source_kind = "VIDEO";
    video.source_count = 1;
    video.take_count = 1;
    PlanItem section = video;
    section.line = 7;
    section.source_count = 2;
    PlanItem takes = video;
    takes.line = 8;
    takes.take_count = 2;
    takes.reason = "2 takes";
    plan.tracks.back().items = {video, section, takes};
  }
  // Whose sound is not written: the video element notes its picture only.
  PlanItem sound = plan.tracks[0].items[0];
  sound.line = 9;
  sound.reason = "the AUDIO of its video m.mp4: REAPER plays it with the picture; NOT written";
  sound.video_sound_lost = true;
  PlanItem undecoded = sound;
  undecoded.line = 10;
  undecoded.reason = "a video item of m.avi: the audio of .mp4, .mov and .m4v videos is decoded";
  PlanItem silent = sound;
  silent.line = 11;
  silent.reason = "its video m.mp4 holds no sound (its picture is the video step's)";
  silent.video_sound_lost = false;
  silent.video_silent = true;
  plan.tracks[0].items.insert(plan.tracks[0].items.end(), {sound, undecoded, silent});
  const std::vector<std::string> lines = closing(plan, {1});
  EXPECT_EQ(lines,
            (std::vector<std::string>{
                "Clip NOT WRITTEN (track 'Picture', item at line 8): 2 takes",
                "Clip NOT WRITTEN (track 'Picture', item at line 9): the AUDIO of its video "
                "m.mp4: REAPER plays it with the picture; NOT written",
                "Clip NOT WRITTEN (track 'Picture', item at line 10): a video item of m.avi: the "
                "audio of .mp4, .mov and .m4v videos is decoded",
                "Clip NOT WRITTEN (track 'Picture', item at line 11): its video m.mp4 holds no "
                "sound (its picture is the video step's)",
                "Clip NOT WRITTEN (track 'Other', item at line 6): its source is not one WAVE "
                "file (VIDEO)",
                "Clip NOT WRITTEN (track 'Other', item at line 7): its source is not one WAVE "
                "file (VIDEO)",
                "Clip NOT WRITTEN (track 'Other', item at line 8): 2 takes",
            }));
  // The sound lost is the user's to see; the silent video's line is nothing REAPER plays.
  ASSERT_EQ(lines.size(), 7u);
  EXPECT_EQ(note_kind(lines[1]), kNoteUnfiled);
  EXPECT_EQ(note_kind(lines[3]), kNoteSilent);
}

TEST(mm2ptx_closing, lines_follow_tracks_and_items_in_plan_order) {
  ClipPlan plan;
  for (const char* name : {"One", "Two"}) {
    plan.tracks.emplace_back();
    plan.tracks.back().name = name;
  }
  PlanItem noted = item_at(20);
  noted.note = "b";
  plan.tracks[1].items = {item_at(30, "a"), noted};
  plan.tracks[0].items = {item_at(10, "c"), item_at(11)};  // a written item with nothing to say
  EXPECT_EQ(closing(plan), (std::vector<std::string>{
                               "Clip NOT WRITTEN (track 'One', item at line 10): c",
                               "Clip NOT WRITTEN (track 'Two', item at line 30): a",
                               "NOTE (track 'Two', item at line 20): b",
                           }));
  EXPECT_TRUE(closing(ClipPlan()).empty());
}

// Through the element, a Pro Tools model: a stereo track plays one file twice at one place
// (the second item the other channel of the first's stereo clip), then once elsewhere with a
// PLACEMENT that is not its place and flavor lines no stage reads; a MIDI item, which a Pro
// Tools model's closing lines report.
TEST(mm2ptx_closing, the_element_counts_the_other_channels_and_closes_with_the_items_lines) {
  testing::TempDir dir;
  const std::string wav = (dir.path() / "st.wav").string();
  ASSERT_TRUE(testing::run_program(
      {"sox", "-n", "-r", "48000", "-b", "24", "-c", "2", wav, "synth", "2", "sine", "440"}));
  const auto item = [](const std::string& position, const std::string& flavor,
                       const std::string& source, const std::string& file) {
    return "      <ITEM\n        POSITION seconds=" + position +
           "\n        LENGTH seconds=0.5\n        <FLAVOR PROTOOLS\n" + flavor +
           "        >\n        <TAKE\n          <SOURCE " + source + "\n            FILE \"" +
           file + "\"\n          >\n        >\n      >\n";
  };
  const std::string at0 = "          PLACEMENT unit=samples position=0\n";
  const std::string model =
      "<QUORVEL_MM\n  MM_VERSION 82\n  <CORE\n    <FLAVOR PROTOOLS\n      SESSION x=1\n    >\n"
      "    SAMPLERATE rate_hz=48000\n    <TRACK {1}\n      NAME St\n" +
      item("0", at0, "WAVE", wav) + item("0", at0, "WAVE", wav) +
      item("1", at0 + "          ROW lane=0\n          ODDLINE x=1\n", "WAVE", wav) +
      "    >\n    <TRACK {2}\n      NAME Keys\n" + item("0", at0, "MIDI", "") + "    >\n  >\n>\n";
  PosixMachine machine;
  ClipOpts opts;
  opts.machine = &machine;
  opts.project_folder = dir.path().string();
  opts.session_folder = (dir.path() / "S").string();
  const Bytes session =
      testing::read_file(std::string(KORRIN_SOURCE_DIR) + "/data/" + session_template_name(48000));
  std::vector<std::string> notes;
  ClipResult result;
  write_clips(model, session, opts, notes, result);

  ASSERT_GE(notes.size(), 4u) << compat::join(notes, "\n");
  EXPECT_EQ(notes[0].rfind("Clips: ", 0), 0u) << notes[0];
  EXPECT_EQ(notes[1],
            "NOTE: 1 item(s) the other channel of a stereo clip, written with it (one stereo "
            "PART; its fades and mute written once for both lanes)");
  // The per-item lines close the list, in track and item order.
  const std::vector<std::string> tail(notes.end() - 3, notes.end());
  EXPECT_EQ(tail[0],
            "NOTE (track 'St', item at line 34): its PLACEMENT (0) is not the start planned from "
            "the core (48000)");
  EXPECT_EQ(tail[1],
            "NOTE (track 'St', item at line 34): the Pro Tools session's ODDLINE of it is not "
            "converted: not written");
  EXPECT_EQ(tail[2],
            "Clip NOT WRITTEN (track 'Keys', item at line 51): its source is not one WAVE file "
            "(MIDI)");
}

}  // namespace
}  // namespace korrin::mm2ptx
