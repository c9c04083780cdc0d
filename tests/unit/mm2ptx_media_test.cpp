// The media stage: the audio of video items judged from the video planner's entries, the
// copies' notes with their report kinds, and the "Media: " line.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/posix_machine.h"
#include "ptx_mm2ptx_items.h"
#include "ptx_mmclips.h"
#include "ptx_notes.h"
#include "ptx_runrecord.h"

namespace korrin {
namespace {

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

class Media : public ::testing::Test {
 protected:
  void SetUp() override {
    opts.machine = &machine;
    opts.project_folder = "/p";
    opts.media = &media;
  }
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
  std::vector<Case> cases;
  mm2ptx::VideoEntry e = entry_of(mp4);
  e.in_session = false;
  cases.push_back({"not in the session", e,
                   "the item is not in the session: a video file is copied into the session's "
                   "Video Files folder, which needs the file"});
  e = entry_of("/p/clip.avi");
  e.facts_read = false;
  cases.push_back({"another kind unread", e,
                   "a video item of clip.avi: the audio of .mp4, .mov and .m4v videos is decoded "
                   "(its picture: the video step's)"});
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
                   "(this converter decodes no video's audio itself: the app hands it in, decoded "
                   "by the system's own decoder, Media Foundation on Windows; export the video's "
                   "audio to a WAV beside it and put that on a track)"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(judge(video_item("clip.mp4"), c.entry), c.reason);
  }

  // Handed in, but played at another rate or from before the file's start.
  media.video_audio[machine.fold_case(mp4)] = VideoAudio{"/p/clip.wav", "AAC", 0, 0};
  e = entry_of(mp4);
  e.has_rate = true;
  e.rate_text = "2";
  EXPECT_EQ(judge(video_item("clip.mp4"), e),
            "the AUDIO of its video clip.mp4: the video item plays at rate 2: NOT written (where "
            "REAPER plays a video's audio at another rate was not measured)");
  e = entry_of(mp4);
  e.start = -0.5;
  EXPECT_EQ(judge(video_item("clip.mp4"), e),
            "the AUDIO of its video clip.mp4: the video item starts before its video file: NOT "
            "written (where REAPER starts a video's audio then was not measured)");

  ::setenv("FALTRIX_NOVIDEOAUDIO", "1", 1);
  const std::string asked = judge(video_item("clip.mp4"), entry_of(mp4));
  ::unsetenv("FALTRIX_NOVIDEOAUDIO");
  EXPECT_EQ(asked,
            "the AUDIO of its video clip.mp4: REAPER plays it with the picture; NOT written, as "
            "\"Leave out the video's audio\" asks");

  // An item refused for another reason is not judged.
  PlanItem other = video_item("clip.mp4");
  other.reason = "its track is not written: the track has no NAME line";
  EXPECT_EQ(judge(other, entry_of(mp4)), other.reason);
}

TEST_F(Media, the_copies_notes_and_the_media_line) {
  media.notes = {"x.flac is DECODED (libsndfile) into a WAV copy", "y.wav is CONVERTED to 48000 Hz",
                 "z.wav is a 32-bit INTEGER PCM WAV", "w.wav is copied"};
  media.copies_written = {"/S/Audio Files/x.wav", "/S/Audio Files/y.wav"};
  media.audio_folder = "/S/Audio Files";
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
  media.copies_written.clear();
  mm2ptx::plan_media(plan, "", opts, 48000, false, {}, notes, result);
  EXPECT_TRUE(notes.empty());
}

}  // namespace
}  // namespace korrin
