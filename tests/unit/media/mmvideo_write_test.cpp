// The video element: the copy into "Video Files", the tracks to write (flattened, the REAPER
// view first), their names, the step records, the read-back and the failures. The video track
// step and the read-back reach the element through its services; here they are a recorder of
// what the element asked for, so that each rule is seen in the requests it makes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <string>
#include <vector>

#include "platform/process.h"
#include "platform/write_failure.h"
#include "runtime/ptx_compat.h"
#include "project/ptx_mmtext_rpp2mm.h"
#include "media/ptx_mmvideo.h"
#include "record/ptx_runrecord.h"
#include "media/ptx_videoclips.h"
#include "media/ptx_videokind.h"
#include "support/media_tools.h"
#include "support/memory_machine.h"
#include "support/session_builder.h"
#include "support/support.h"
#include "support/volume_machine.h"
#include "runtime/ptx_sysutil.h"

namespace korrin {
namespace {

// Sets an environment variable for the length of a scope. The name is kept as a pointer, so it has
// to outlive the object, and the end of the scope unsets the variable instead of bringing back an
// earlier value.
class Env {
 public:
  Env(const char* name, const std::string& value) : name_(name) { sysutil::set_env(name, value); }
  ~Env() { sysutil::unset_env(name_); }

 private:
  const char* name_;
};

// The media host over a volume machine: folders, copies and sources of its files.
class VolumeHost final : public mmmedia::Host {
 public:
  explicit VolumeHost(testing::VolumeMachine& m) : m_(m) {}
  bool make_dir(std::string_view path, std::string& note) const override {
    // A file already standing at the path also refuses the folder, as does the path a test puts in
    // fail_folder. The note's text ends up inside the element's error.
    if (fail_folder == path || m_.is_file(path)) {
      note = "the folder " + std::string(path) + " could not be made";
      return false;
    }
    m_.add_dir(path);
    return true;
  }
  bool copy_file(std::string_view from, std::string_view to, std::string& note) const override {
    // Counted before the outcome is known, so copies holds attempts, failed ones included.
    ++copies;
    std::string bytes;
    // At most 1 << 20 bytes are asked for, so movies used in these tests have to stay below that
    // size.
    if (fail_copy || !m_.read_file(from, 0, 1 << 20, bytes)) {
      note = "the system did not copy " + std::string(from) + " to " + std::string(to);
      return false;
    }
    // The copy gets a write time of its own, different from the 132000000000000000 of the
    // fixture's source, so a test can tell which file's time reached the step.
    m_.add_file(to, bytes, 133000000000000000);
    return true;
  }
  // A copy whose writing the system refuses, with that cause.
  bool copy_file_checked(std::string_view from, std::string_view to, std::string& note,
                         int& write_error) const override {
    // Zero means the system gave no cause. A failure with zero comes back as an ordinary "video:"
    // error, while a nonzero cause makes the element throw WriteRefused.
    write_error = 0;
    if (refuse_write == 0) return copy_file(from, to, note);
    ++copies;
    note = "the system did not copy " + std::string(from) + " to " + std::string(to);
    write_error = refuse_write;
    return false;
  }
  std::unique_ptr<Src> open(std::string_view path) const override {
    std::string bytes;
    // A null source is how a failed open is told; the element turns it into its "was not read"
    // error.
    if (fail_open || !m_.read_file(path, 0, 1 << 20, bytes)) return nullptr;
    return std::make_unique<testing::MemorySrc>(bytes);
  }
  std::string fail_folder;
  int refuse_write = 0;
  bool fail_copy = false;
  bool fail_open = false;
  // Mutable because the host's methods are const yet have to count.
  mutable int copies = 0;

 private:
  testing::VolumeMachine& m_;
};

// One request of the element to the video track step.
struct Request {
  // The name after the element has settled clashes with the session's tracks, not the one in the
  // plan.
  std::string name;
  std::string path;
  std::int64_t write_ns = 0;
  std::vector<VideoPlacement> clips;
};

// Gives "position/start/length" for each clip, parted by spaces and in the order asked for. The
// whole mark is left out.
std::string text_of(const std::vector<VideoPlacement>& clips) {
  std::string out;
  for (const VideoPlacement& c : clips)
    out += (out.empty() ? "" : " ") + std::to_string(c.position) + "/" + std::to_string(c.start) +
           "/" + std::to_string(c.length);
  return out;
}

// Holds the plan, session, services and host that write_video_with works on. Members are public
// because the lambdas in the failure table change them through a VideoElement reference.
class VideoElement : public ::testing::Test {
 public:
  // host_ keeps a reference to machine_, so machine_ has to stay declared before it.
  VideoElement() : machine_(testing::VolumeMachine::Form::mac), host_(machine_) {
    machine_.add_file("/Users/u/Movies/clip.mp4", "movie bytes", 132000000000000000);
    init();
  }
  // Every record as a fresh pass has it, the host failing nothing.
  void init() {
    // Also called between the cases of a loop. It does not reset machine_, so folders and files
    // made by an earlier case are still there in the next one.
    host_.fail_folder.clear();
    host_.fail_copy = false;
    host_.refuse_write = 0;
    host_.fail_open = false;
    host_.copies = 0;
    result_ = mm2ptx::ClipResult();
    notes_.clear();
    error_.clear();
    requests_.clear();
    back_change = nullptr;
    media_.host = &host_;
    media_.session_folder = "/Users/u/Song";
    opts_.machine = &machine_;
    opts_.media = &media_;
    // The assignment above drops this pointer, so it is set again on each call. The element
    // reaches the host through result_, opts_ and media_ in turn.
    result_.opts = &opts_;
    plan().file_chosen = true;
    plan().path = "/Users/u/Movies/clip.mp4";
    // The movie is 100 frames long, 4 s at 25 frames a second. The fake read-back below uses the
    // same 100 to mark a clip as whole, so the two must change together.
    plan().facts.frame_count = 100;
    plan().facts.frame_rate = 25;
    plan().frame_rate = 25;
    plan().notes = {"NOTE: a planner note"};

    testing::SessionForm form = testing::empty_session();
    // Taken names: a video track called W meets both its own name and the first substitute "W
    // video".
    for (const char* name : {"W", "W video", "X"}) {
      testing::TrackForm t;
      t.name = name;
      form.tracks.push_back(t);
    }
    form.flag_holder = 0;
    session_ = testing::session_stored(form);

    services_.add_video = [this](const Bytes& session, const std::string& name,
                                 const std::string& path, Src& source, const VideoLocation& loc,
                                 std::int64_t ns, const std::vector<VideoPlacement>& clips,
                                 std::vector<std::string>& log) {
      std::string bytes;
      // Reading the path here proves that the copy was made before the step is called, and the
      // next check that the source handed over has the same bytes as that copy.
      EXPECT_TRUE(machine_.read_file(path, 0, 1 << 20, bytes));
      EXPECT_EQ(source.read(0, bytes.size()), bytes);
      EXPECT_EQ(loc.file_name, path.substr(path.rfind('/') + 1));
      requests_.push_back({name, path, ns, clips});
      log.push_back("a log line of " + name);
      // The session comes back unchanged; what was "written" lives in requests_ alone, and the
      // read-back is built from there.
      return session;
    };
    // What the step was asked to write is what the session holds.
    services_.read_video_clips = [this](const Bytes&) {
      std::vector<VideoTrackClips> back;
      for (const Request& r : requests_) {
        VideoTrackClips t;
        t.name = r.name;
        t.placements = r.clips;
        for (VideoPlacement& p : t.placements) p.whole = p.start == 0 && p.length == 100;
        back.push_back(t);
      }
      // Runs last, so a test can alter the finished read-back, including its whole marks.
      if (back_change) back_change(back);
      return back;
    };
  }

  mm2ptx::VideoPlan& plan() { return result_.video_plan; }
  // Clips beyond the end of lanes get lane 0. Calls with the same number add to the same track.
  void track(std::uint32_t number, const std::string& name,
             const std::vector<VideoPlacement>& clips,
             const std::vector<std::int32_t>& lanes = {}) {
    VideoTrackPlan& t = plan().tracks[number];
    t.name = name;
    for (std::size_t k = 0; k < clips.size(); ++k) {
      t.placements.push_back(clips[k]);
      t.tags.push_back({0, k < lanes.size() ? lanes[k] : 0, true});
    }
    // Each tag above points to item 0, so the plan needs at least one item for it to refer to.
    if (plan().items.empty()) plan().items.resize(1);
  }
  bool run() { return mmvideo::write_video_with(services_, session_, notes_, error_, result_); }

  testing::VolumeMachine machine_;
  VolumeHost host_;
  MediaCopies media_;
  mm2ptx::ClipOpts opts_;
  mm2ptx::ClipResult result_;
  Bytes session_;
  std::vector<std::string> notes_;
  std::string error_;
  mmvideo::VideoServices services_;
  std::vector<Request> requests_;
  std::function<void(std::vector<VideoTrackClips>&)> back_change;
};

// The missing step is not a failure: the pass goes on, nothing is copied, and the single note
// stands in place of the planner's notes.
TEST_F(VideoElement, without_the_video_track_step_the_video_is_noted_as_not_converted) {
  track(1, "V", {{0, 0, 50, false}});
  services_.add_video = nullptr;
  EXPECT_TRUE(run());
  EXPECT_EQ(
      notes_,
      (std::vector<std::string>{"Video NOT WRITTEN: not converted by this build of faltrix"}));
  EXPECT_FALSE(machine_.is_dir("/Users/u/Song/Video Files"));
}

// Without either one the element returns true before it passes on even the planner's notes.
TEST_F(VideoElement, without_a_media_host_or_machine_nothing_is_done) {
  track(1, "V", {{0, 0, 50, false}});
  media_.host = nullptr;
  EXPECT_TRUE(run());
  media_.host = &host_;
  opts_.machine = nullptr;
  EXPECT_TRUE(run());
  EXPECT_TRUE(notes_.empty());
  EXPECT_TRUE(requests_.empty());
}

TEST_F(VideoElement, a_plan_without_a_file_only_passes_its_notes_on) {
  plan().file_chosen = false;
  EXPECT_TRUE(run());
  EXPECT_EQ(notes_, (std::vector<std::string>{"NOTE: a planner note"}));
  EXPECT_FALSE(machine_.is_dir("/Users/u/Song/Video Files"));
}

TEST_F(VideoElement, one_track_copied_written_recorded_and_read_back) {
  // Given with the later clip first, to show that the request and the step record list clips by
  // position.
  track(2, "W", {{250, 10, 100, false}, {0, 0, 100, false}});
  EXPECT_TRUE(run()) << error_;
  EXPECT_TRUE(machine_.is_file("/Users/u/Song/Video Files/clip.mp4"));
  ASSERT_EQ(requests_.size(), 1u);
  // A name taken by an audio track gets " video"; when that is taken too, " video 3".
  EXPECT_EQ(requests_[0].name, "W video 3");
  EXPECT_EQ(requests_[0].path, "/Users/u/Song/Video Files/clip.mp4");
  // Worked out from the write time of the copy, not from that of the source movie.
  EXPECT_EQ(requests_[0].write_ns, (133000000000000000 - 116444736000000000) * 100);
  EXPECT_EQ(text_of(requests_[0].clips), "0/0/100 250/10/100");
  ASSERT_EQ(result_.steps.size(), 1u);
  EXPECT_EQ(result_.steps[0].script, "mmvideo.py");
  // The third argument writes each clip as position:start:length, with commas between clips.
  EXPECT_EQ(result_.steps[0].args,
            (std::vector<std::string>{"W video 3", "/Users/u/Song/Video Files/clip.mp4",
                                      "0:0:100,250:10:100"}));
  // The order is fixed: the planner's notes, then the step's log lines under the track's name,
  // then the summary.
  EXPECT_EQ(notes_, (std::vector<std::string>{
                        "NOTE: a planner note",
                        "Video: video track 'W video 3': a log line of W video 3",
                        "Video: 1 video track(s) of clip.mp4 written, the file copied into "
                        "/Users/u/Song/Video Files"}));
}

TEST_F(VideoElement, two_tracks_get_the_reaper_view_first) {
  // Track 1 plays 0-100 from frame 0; track 2 covers 40-60 from frame 500 and 60-80 from frame
  // 520 (one clip of the file) and, later on the time line but earlier in the file, 200-210.
  track(1, "A", {{0, 0, 100, false}});
  track(2, "B", {{40, 500, 20, false}, {60, 520, 20, false}, {200, 5, 10, false}});
  EXPECT_TRUE(run()) << error_;
  ASSERT_EQ(requests_.size(), 3u);
  EXPECT_EQ(requests_[0].name, "REAPER view");
  // A shows until 40. B's two clips join into one because 500 + 20 = 520 continues the same movie
  // frames, giving 40/500/40. A comes back at 80 from its own frame 80 for the last 20, and B's
  // clip at 200 ends the list.
  EXPECT_EQ(text_of(requests_[0].clips), "0/0/40 40/500/40 80/80/20 200/5/10");
  EXPECT_EQ(requests_[1].name, "A");
  EXPECT_EQ(requests_[2].name, "B");
  EXPECT_EQ(notes_[1],
            "NOTE: the project's 2 video tracks: Pro Tools plays the picture of one video track, "
            "REAPER shows at each moment the clip of the bottom-most track that has one. The "
            "session's first video track, 'REAPER view' (a track the project does not have), holds "
            "what REAPER shows, in 4 clip(s), and is the one that plays; the project's own video "
            "tracks follow it, as they are, their pictures not playing");
  EXPECT_EQ(notes_.back(),
            "Video: 3 video track(s) of clip.mp4 written, the file copied into /Users/u/Song/Video "
            "Files");
}

// A session with room for two more tracks takes the REAPER view (the track that plays) and the
// first project track, and names the other; a full session takes none, and the file is not
// copied. Neither ends the pass.
TEST_F(VideoElement, the_tracks_a_full_session_has_no_room_for_are_named) {
  const std::string full =
      "the session already holds 255 tracks, the most a Pro Tools session holds (each track's "
      "number is one byte of the session's track list)";
  // 255 has to come first: its check that the folder does not exist would fail after the 253 pass,
  // which makes the folder on the same machine_. With 253 tracks there is room for two of the
  // three wanted.
  for (const int tracks : {255, 253}) {
    SCOPED_TRACE(tracks);
    init();
    testing::SessionForm form = testing::empty_session();
    for (int k = 0; k < tracks; ++k) form.tracks.push_back({0, "T" + std::to_string(k), 1, 0});
    form.flag_holder = 0;
    session_ = testing::session_stored(form);
    track(1, "A", {{0, 0, 100, false}});
    track(2, "B", {{40, 500, 20, false}});
    // The planner's note that the first file's item is written on its track, for an item of B.
    plan().items.resize(2);
    // Ties the item to project track 2, so the element can find the planner's note that belongs to
    // a track it does not make.
    plan().items[1].track = 2;
    plan().items[1].label = "track 2 'B', item 'b' at 0 s";
    const std::string written_note =
        "NOTE: track 2 'B', item 'b' at 0 s: its video file clip.mp4 (1 x 1, 25 fps, 100 "
        "frames) is written on a VIDEO track, the session's last track, named after this track";
    plan().notes.push_back(written_note);
    EXPECT_TRUE(run()) << error_;
    // This note promises a written track, which would be untrue for B, so it is taken out. The
    // unrelated planner note stays, once.
    EXPECT_EQ(std::count(notes_.begin(), notes_.end(), written_note), 0);
    EXPECT_EQ(std::count(notes_.begin(), notes_.end(), "NOTE: a planner note"), 1);
    const std::string b_note = "Video NOT WRITTEN (video track 'B'): " + full +
                               ", so the track is not made and none of its 1 clip(s) is written";
    if (tracks == 253) {
      ASSERT_EQ(requests_.size(), 2u);
      EXPECT_EQ(requests_[0].name, "REAPER view");
      EXPECT_EQ(requests_[1].name, "A");
      EXPECT_EQ(std::count(notes_.begin(), notes_.end(), b_note), 1);
      EXPECT_EQ(notes_.back(),
                "Video: 2 video track(s) of clip.mp4 written, the file copied into "
                "/Users/u/Song/Video Files");
    } else {
      // Even with no room for a single track the pass succeeds: run() returned true and the notes
      // tell what was left out.
      EXPECT_TRUE(requests_.empty());
      EXPECT_EQ(std::count(notes_.begin(), notes_.end(), b_note), 1);
      // The view would have had three clips: A at 0-40, B at 40-60 and A again at 60-100.
      EXPECT_EQ(std::count(notes_.begin(), notes_.end(),
                           "Video NOT WRITTEN (video track 'REAPER view'): " + full +
                               ", so the track is not made and none of its 3 clip(s) is written"),
                1);
      EXPECT_FALSE(machine_.is_dir("/Users/u/Song/Video Files"));
      EXPECT_TRUE(result_.steps.empty());
    }
  }
}

TEST_F(VideoElement, the_switches_for_the_view_and_the_flattening) {
  // The second clip covers 20-70 on lane 1, so flattening cuts the first from 50 frames to 20.
  track(1, "A", {{0, 0, 50, false}, {20, 60, 50, false}}, {0, 1});
  track(2, "B", {{0, 0, 10, false}});
  {
    Env off("FALTRIX_VIDEOVIEW", "0");
    EXPECT_TRUE(run()) << error_;
    // Two requests and not three, because the view is switched off.
    ASSERT_EQ(requests_.size(), 2u);
    EXPECT_EQ(requests_[0].name, "A");
    // Flattened: the item on the higher lane wins where the two overlap.
    EXPECT_EQ(text_of(requests_[0].clips), "0/0/20 20/60/50");
  }
  // Only the requests are cleared; the plan is used again. Getting 0/0/50 below shows that the
  // first pass did not flatten the plan in place.
  requests_.clear();
  {
    Env off("FALTRIX_VIDEOFLAT", "0");
    Env view("FALTRIX_VIDEOVIEW", "0");
    EXPECT_TRUE(run()) << error_;
    EXPECT_EQ(text_of(requests_[0].clips), "0/0/50 20/60/50");
  }
}

TEST_F(VideoElement, a_copy_onto_its_own_source_is_not_made) {
  machine_.add_file("/Users/u/Song/Video Files/clip.mp4", "movie in place", 134000000000000000);
  // The source is now the very path the copy would go to. Copying would risk the user's only file,
  // so the element must use it where it lies and take its write time, 134000000000000000.
  plan().path = "/Users/u/Song/Video Files/clip.mp4";
  track(1, "A", {{0, 0, 100, false}});
  EXPECT_TRUE(run()) << error_;
  EXPECT_EQ(host_.copies, 0);
  std::string bytes;
  ASSERT_TRUE(machine_.read_file("/Users/u/Song/Video Files/clip.mp4", 0, 100, bytes));
  EXPECT_EQ(bytes, "movie in place");
  EXPECT_EQ(requests_.at(0).write_ns, (134000000000000000 - 116444736000000000) * 100);
}

// The first three cases stop the element at successive stages: making the folder, copying the file
// and opening the copy. Each refusal returns false with its cause behind "video: ".
TEST_F(VideoElement, failures_end_the_pass_behind_video) {
  struct Case {
    const char* name;
    std::function<void(VideoElement&)> change;
    const char* error;
  };
  const Case cases[] = {
      {"no folder", [](VideoElement& t) { t.host_.fail_folder = "/Users/u/Song/Video Files"; },
       "video: the session's Video Files: the folder /Users/u/Song/Video Files could not be made"},
      {"no copy", [](VideoElement& t) { t.host_.fail_copy = true; },
       "video: the video file not copied into the session's Video Files (the system did not copy "
       "/Users/u/Movies/clip.mp4 to /Users/u/Song/Video Files/clip.mp4)"},
      {"not opened", [](VideoElement& t) { t.host_.fail_open = true; },
       "video: the video file /Users/u/Song/Video Files/clip.mp4 was not read"},
      {"a name that is no plain file name",
       [](VideoElement& t) { t.plan().path = "/Users/u/Movies/a:b.mp4"; },
       "video: the video file's name 'a:b.mp4' cannot name a file in the session's Video Files"},
      {"a read-back that differs",
       [](VideoElement& t) {
         // The clip was written at 0, so a read-back at 1 has to be noticed even though the rest
         // agrees.
         t.back_change = [](std::vector<VideoTrackClips>& b) { b[0].placements[0].position = 1; };
       },
       "video: the written session, read back, does not hold the video tracks it was given"},
      {"a track missing in the read-back",
       [](VideoElement& t) { t.back_change = [](std::vector<VideoTrackClips>& b) { b.clear(); }; },
       "video: the written session, read back, does not hold the video tracks it was given"},
      {"a step refusal",
       [](VideoElement& t) {
         // An ex::Refuse thrown by the step must not leave the element; its text becomes the
         // error. The next init() puts the recorder back.
         t.services_.add_video =
             [](const Bytes&, const std::string&, const std::string&, Src&, const VideoLocation&,
                std::int64_t, const std::vector<VideoPlacement>&,
                std::vector<std::string>&) -> Bytes { throw ex::Refuse{"a second video file"}; };
       },
       "video: a second video file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    init();
    track(1, "A", {{0, 0, 40, false}});
    // Applied after init() and track(), which would otherwise overwrite the change.
    c.change(*this);
    EXPECT_FALSE(run());
    EXPECT_EQ(error_, c.error);
  }
}

// A copy of the video the system does not write (a full disk) ends the run itself, naming the
// copy and why, past the element's own refusals.
TEST_F(VideoElement, a_copy_the_system_refuses_ends_the_run) {
  track(1, "A", {{0, 0, 40, false}});
  host_.refuse_write = ENOSPC;
  std::string refused;
  // If nothing is thrown, refused stays empty and the comparison below fails, so a plain return
  // does not pass unseen.
  try {
    run();
  } catch (const platform::WriteRefused& e) {
    refused = e.message;
  }
  EXPECT_EQ(refused, "the video copy /Users/u/Song/Video Files/clip.mp4 could not be written (the "
                     "disk is full)");
  EXPECT_TRUE(requests_.empty());
}

TEST_F(VideoElement, a_whole_file_clip_is_read_back_by_its_position_alone) {
  // Start 0 and length 100 cover the whole movie, so the fake read-back marks the clip whole. The
  // change below leaves that mark and the position alone, and its odd start and length must be
  // ignored.
  track(1, "A", {{10, 0, 100, false}});
  back_change = [](std::vector<VideoTrackClips>& b) {
    b[0].placements[0].start = 7;
    b[0].placements[0].length = 1;
  };
  EXPECT_TRUE(run()) << error_;
}

}  // namespace
}  // namespace korrin

namespace korrin {
namespace {

// Hands back the path as the project spells it, so the project text below has to use the movie's
// full path on machine_.
class LiteralResolver final : public mm2ptx::mmvideo::Resolver {
 public:
  std::string resolve(std::string_view file) const override { return std::string(file); }
};

// A project made around an MP4 made by ffmpeg: planned, then written through the element.
TEST_F(VideoElement, a_project_around_an_ffmpeg_movie_is_planned_and_handed_to_the_step) {
  testing::TempDir dir;
  // Two seconds at 25 frames a second give the 50 frames named in the note below.
  ASSERT_TRUE(testing::ffmpeg({"-f", "lavfi", "-i", "testsrc=size=64x48:rate=25", "-t", "2", "-c:v",
                               "libx264", "-pix_fmt", "yuv420p"},
                              dir.path() / "movie.mp4"));
  machine_.add_file("/Users/u/Movies/movie.mp4", testing::read_file(dir.path() / "movie.mp4"),
                    132000000000000000);
  const std::string rpp =
      "<REAPER_PROJECT 0.1 \"7.0\" 1700000000\n  SAMPLERATE 48000 0 0\n"
      "  TIMEMODE 1 5 -1 25 0 0 -1\n  <TRACK\n    NAME Picture\n    <ITEM\n      POSITION 2\n"
      "      LENGTH 1.6\n      SOFFS 0.2\n      NAME movie.mp4\n      <SOURCE VIDEO\n"
      "        FILE \"/Users/u/Movies/movie.mp4\"\n      >\n    >\n  >\n>\n";
  std::string model;
  std::string error;
  ASSERT_TRUE(rpp2mm(rpp, model, error, false)) << error;
  // Drops the fixture's plan for clip.mp4, so that what is written comes from the planner alone.
  result_.video_plan = mm2ptx::VideoPlan();
  mmvideo::plan_video(model, machine_, host_, LiteralResolver(), {"Picture"}, result_.video_plan,
                      result_.video_plan.notes);
  ASSERT_TRUE(result_.video_plan.file_chosen);
  EXPECT_TRUE(run()) << error_;
  ASSERT_EQ(requests_.size(), 1u);
  EXPECT_EQ(requests_[0].name, "Picture");
  EXPECT_EQ(requests_[0].path, "/Users/u/Song/Video Files/movie.mp4");
  // At 25 frames a second, POSITION 2 becomes frame 50, SOFFS 0.2 becomes movie frame 5 and LENGTH
  // 1.6 becomes 40 frames.
  EXPECT_EQ(text_of(requests_[0].clips), "50/5/40");
  EXPECT_EQ(machine_.is_file("/Users/u/Song/Video Files/movie.mp4"), true);
  // plan_video put this note into the plan's own list, and the element passes that list on ahead
  // of its own notes.
  EXPECT_EQ(notes_.front(),
            "NOTE: track 1 'Picture', item 'movie.mp4' at 2 s: its video file movie.mp4 (64 x 48, "
            "25 fps, 50 frames) is written on a VIDEO track, the session's last track, named "
            "after this track ('Picture', or 'Picture video' where an audio or MIDI track has "
            "that name), the video file copied into the session's Video Files");
  EXPECT_EQ(notes_.back(),
            "Video: 1 video track(s) of movie.mp4 written, the file copied into /Users/u/Song/"
            "Video Files");
}

}  // namespace
}  // namespace korrin
