// The media stage: the audio of video items judged from the video planner's entries, the
// copies' notes with their report kinds, and the "Media: " line.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/posix_machine.h"
#include "media/ptx_audiofile.h"
#include "clips/ptx_mm2ptx_items.h"
#include "clips/ptx_mmclips.h"
#include "record/ptx_notes.h"
#include "project/ptx_mmtext_rpp2mm.h"
#include "project/ptx_rpptracks.h"
#include "record/ptx_runrecord.h"
#include "support/support.h"

namespace korrin {
namespace {

// Makes an item that already carries the reason a VIDEO source gets. That exact text matters: an
// item with another reason keeps it, as the last check of the_audio_of_video_items shows.
PlanItem video_item(const std::string& file) {
  PlanItem item;
  item.source_kind = "VIDEO";
  item.source_count = 1;
  item.take_count = 1;
  item.file = file;
  item.position_text = "0";
  item.length_text = "1";
  item.reason = "its source is not one WAVE file (VIDEO)";
  return item;
}

// The baseline entry has everything in order: in the session, facts read, sound present. A case
// then spoils one field, so the reason that comes back can be put down to that field. The track
// number counts from one, so 1 stands for plan.tracks[0].
mm2ptx::VideoEntry entry_of(const std::string& path) {
  mm2ptx::VideoEntry e;
  e.track = 1;
  e.label = "track 1 'v', item 'x' at 0";
  e.path = path;
  e.in_session = true;
  e.facts_read = true;
  e.has_sound = true;
  return e;
}

// No media host is set here, because the tests under "/p" work on path text alone and create no
// files. The test that plays real audio sets its own host and folders.
class Media : public ::testing::Test {
 protected:
  void SetUp() override {
    opts.machine = &machine;
    opts.project_folder = "/p";
    opts.media = &media;
  }
  // Plans one track with one item and gives back the reason plan_media leaves on it in the plan.
  // The item is copied into the track, so the caller's own keeps its old reason for comparison.
  // Notes and result are not cleared between calls, so they may gather text from earlier ones.
  std::string judge(const PlanItem& item, const mm2ptx::VideoEntry& entry) {
    ClipPlan plan;
    PlanTrack track;
    track.name = "v";
    track.items.push_back(item);
    plan.tracks.push_back(track);
    mm2ptx::plan_media(plan, "", opts, 48000, false, {entry}, notes, result);
    return plan.tracks[0].items[0].reason;
  }
  PosixMachine machine;
  MediaCopies media;
  mm2ptx::ClipOpts opts;
  std::vector<std::string> notes;
  mm2ptx::ClipResult result;
};

TEST_F(Media, the_audio_of_video_items) {
  const std::string mp4 = "/p/clip.mp4";
  struct Case {
    const char* name;
    mm2ptx::VideoEntry entry;
    const char* reason;
  };
  // Each case starts again from entry_of, so a flag turned off for one does not carry into the
  // next. The item is clip.mp4 in all of them; the names clip.avi and clip.mxf in the expected
  // reasons can therefore come only from the entry's path.
  std::vector<Case> cases;
  mm2ptx::VideoEntry e = entry_of(mp4);
  // The entry still claims sound and read facts, so this also pins that being absent from the
  // session decides first.
  e.in_session = false;
  cases.push_back({"not in the session", e,
                   "the item is not in the session: a video file is copied into the session's "
                   "Video Files folder, which needs the file"});
  e = entry_of("/p/clip.avi");
  e.facts_read = false;
  cases.push_back({"another kind unread", e,
                   "a video item of clip.avi: the audio of .mp4, .mov and .m4v videos is decoded "
                   "(its picture: the video step's)"});
  // Unlike the .avi case, the facts are read and there is sound, so the reason speaks of the
  // video's audio instead of the item as a whole.
  e = entry_of("/p/clip.mxf");
  cases.push_back({"another kind read", e,
                   "the AUDIO of its video clip.mxf: REAPER plays it with the picture; NOT written "
                   "(the audio of .mp4, .mov and .m4v videos is decoded; export the video's audio "
                   "to a WAV beside it and put that on a track)"});
  e = entry_of(mp4);
  e.has_sound = false;
  cases.push_back({"no sound", e, "its video clip.mp4 holds no sound (its picture is the video step's)"});
  cases.push_back({"not handed in", entry_of(mp4),
                   "the AUDIO of its video clip.mp4: REAPER plays it with the picture; NOT written "
                   "(this converter decodes no video's audio itself, and its command line takes "
                   "no decoded copy of it; export the video's audio to a WAV beside it and put "
                   "that on a track)"});
  // Must run before an audio copy is registered below: the "not handed in" case relies on
  // media.video_audio being empty.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(judge(video_item("clip.mp4"), c.entry), c.reason);
  }

  // Handed in, but played at another rate or from before the file's start.
  media.video_audio[machine.fold_case(mp4)] = VideoAudio{"/p/clip.wav", "AAC", 0, 0};
  // The handed-in /p/clip.wav is never created, so these two refusals must not depend on reading
  // it.
  e = entry_of(mp4);
  e.has_rate = true;
  e.rate_text = "2";
  EXPECT_EQ(judge(video_item("clip.mp4"), e),
            "the AUDIO of its video clip.mp4: the video item plays at rate 2: NOT written (where "
            "REAPER plays a video's audio at another rate was not measured)");
  // A fresh entry drops the rate set above, leaving the negative start as the only obstacle.
  e = entry_of(mp4);
  e.start = -0.5;
  EXPECT_EQ(judge(video_item("clip.mp4"), e),
            "the AUDIO of its video clip.mp4: the video item starts before its video file: NOT "
            "written (where REAPER starts a video's audio then was not measured)");

  ::setenv("FALTRIX_NOVIDEOAUDIO", "1", 1);
  // The answer is kept so that the variable can be unset straight after the call, before the
  // check, and does not reach later tests in the same process.
  const std::string asked = judge(video_item("clip.mp4"), entry_of(mp4));
  ::unsetenv("FALTRIX_NOVIDEOAUDIO");
  EXPECT_EQ(asked,
            "the AUDIO of its video clip.mp4: REAPER plays it with the picture; NOT written, as "
            "\"Leave out the video's audio\" asks");

  // An item refused for another reason is not judged.
  PlanItem other = video_item("clip.mp4");
  // The entry is sound and its audio is handed in, so only this other reason keeps the item from
  // being judged.
  other.reason = "its track is not written: the track has no NAME line";
  EXPECT_EQ(judge(other, entry_of(mp4)), other.reason);
}

TEST_F(Media, the_copies_notes_and_the_media_line) {
  // The note's wording decides its report kind, so one text stands for each outcome: decoded and
  // converted are faithful, 32-bit integer is differently, a plain copy is unfiled.
  media.notes = {"x.flac is DECODED (libsndfile) into a WAV copy", "y.wav is CONVERTED to 48000 Hz",
                 "z.wav is a 32-bit INTEGER PCM WAV", "w.wav is copied"};
  media.copies_written = {"/S/Audio Files/x.wav", "/S/Audio Files/y.wav"};
  media.audio_folder = "/S/Audio Files";
  // The counts are set apart from the notes: four notes, yet the line below reports two copies,
  // the size of copies_written.
  media.decoded_count = 1;
  media.converted_count = 1;
  ClipPlan plan;
  mm2ptx::plan_media(plan, "", opts, 48000, false, {}, notes, result);
  ASSERT_EQ(result.deferred_notes.size(), 4u);
  EXPECT_EQ(result.deferred_notes[0], "NOTE: x.flac is DECODED (libsndfile) into a WAV copy");
  EXPECT_EQ(note_kind(result.deferred_notes[0]), kNoteFaithful);
  EXPECT_EQ(note_kind(result.deferred_notes[1]), kNoteFaithful);
  EXPECT_EQ(note_kind(result.deferred_notes[2]), kNoteDifferently);
  EXPECT_EQ(note_kind(result.deferred_notes[3]), kNoteUnfiled);
  EXPECT_EQ(notes, std::vector<std::string>{
                       "Media: 2 copy(ies) written into /S/Audio Files (1 decoded, 1 converted to "
                       "48000 Hz)"});

  // No copy written: no line.
  notes.clear();
  // The decoded and converted counts stay at 1, so the empty list of copies alone must silence the
  // line.
  media.copies_written.clear();
  mm2ptx::plan_media(plan, "", opts, 48000, false, {}, notes, result);
  EXPECT_TRUE(notes.empty());
}

// A track whose every written item plays a video's audio takes the video's name with ".1";
// a track that also plays a WAVE file keeps its own.
TEST_F(Media, a_video_audio_track_takes_the_videos_name) {
  testing::TempDir dir;
  PosixMediaHost host;
  media.host = &host;
  media.session_folder = (dir.path() / "S").string();
  media.audio_folder = (dir.path() / "S" / "Audio Files").string();
  opts.project_folder = dir.path().string();
  AudioBuffer sound;
  sound.channels = 1;
  // 4800 samples at 48000 Hz last 0.1 s, the LENGTH of the video item, which gives the length of
  // 4800 checked below.
  sound.samples.assign(4800, 0.125);
  const std::string handed = (dir.path() / "handed.wav").string();
  testing::write_file(handed, write_audio_file(sound, 48000, AudioFormat{true, 3, 32}));
  const std::string video = (dir.path() / "clip.mp4").string();
  // The contents are no video at all: the facts come from the entries, and the sound from the
  // handed-in WAV.
  testing::write_file(video, "not read here");
  media.video_audio[machine.fold_case(video)] = VideoAudio{handed, "PCM", 0, 0};

  const std::string video_item =
      "    <ITEM\n      POSITION 0\n      LENGTH 0.1\n      <SOURCE VIDEO\n        FILE \"clip.mp4\"\n"
      "      >\n    >\n";
  const std::string wave_item =
      "    <ITEM\n      POSITION 1\n      LENGTH 0.1\n      <SOURCE WAVE\n        FILE \"a.wav\"\n"
      "      >\n    >\n";
  const std::string project = "<REAPER_PROJECT 0.1 \"7.0/linux\" 1700000000\n  SAMPLERATE 48000 0 0\n"
                              "  <TRACK\n    NAME Picture\n" + video_item + "  >\n"
                              "  <TRACK\n    NAME Mixed\n" + video_item + wave_item + "  >\n>\n";
  std::string model, error;
  ASSERT_TRUE(rpp2mm(project, model, error, false)) << error;
  ClipPlan plan;
  ASSERT_TRUE(mmclips::read_plan(model, plan, error)) << error;
  mm2ptx::check_items(plan, 48000);
  // One entry for each video item, in track order; the label of the first supplies the track and
  // name that the note at the end is checked for.
  mm2ptx::VideoEntry first = entry_of(video);
  first.label = "track 1 'Picture', item 'clip.mp4' at 0";
  mm2ptx::VideoEntry second = entry_of(video);
  second.track = 2;
  // The overrides are shared beyond this plan, so they are emptied before the run and again at the
  // end to keep names from crossing between tests.
  track_name_overrides().clear();
  mm2ptx::plan_media(plan, model, opts, 48000, false, {first, second}, notes, result);

  const PlanItem& played = plan.tracks[0].items[0];
  EXPECT_EQ(played.reason, "");
  EXPECT_TRUE(played.video_audio);
  EXPECT_EQ(played.length, 4800);
  // The name is the video's file name without its extension, plus ".1": clip.mp4 gives "clip.1".
  EXPECT_EQ(plan.tracks[0].name, "clip.1");
  EXPECT_EQ(plan.tracks[1].name, "Mixed");
  // The note is searched for in the whole list, so other notes may stand before or after it.
  bool noted = false;
  for (const std::string& note : media.notes)
    if (note == "track 1 'Picture' holds the video only: its audio is written on an audio track "
                "named 'clip.1', as Pro Tools' own import names a video's audio, with the track's "
                "fader, pan, mute, plug-ins and sends; its video track keeps the name 'Picture'")
      noted = true;
  EXPECT_TRUE(noted);
  track_name_overrides().clear();
}

}  // namespace
}  // namespace korrin
