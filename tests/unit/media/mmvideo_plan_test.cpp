// The video planner: video items found in the project, the one file checked and measured,
// positions, offsets and lengths in whole frames, lanes, the timecode rate, and every note.
// The videos are made with ffmpeg at test time and read through an in-memory machine.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/ptx_compat.h"
#include "project/ptx_mmtext_rpp2mm.h"
#include "media/ptx_mmvideo.h"
#include "support/media_tools.h"
#include "support/memory_machine.h"
#include "support/support.h"

namespace korrin {
namespace {

// A file text resolves as it stands when absolute, else into /media.
class MediaResolver final : public mm2ptx::mmvideo::Resolver {
 public:
  // The planner sees only paths this returns, so the relative names in the item texts must match
  // the /media/ entries that SetUp adds. An empty name is tested before its first character is
  // read, and gives "/media/" itself.
  std::string resolve(std::string_view file) const override {
    return !file.empty() && file[0] == '/' ? std::string(file) : "/media/" + std::string(file);
  }
};

// Each field holds the whole encoded file as bytes, not a path, so the temporary directory the
// files were made in need not outlive their making.
struct Videos {
  std::string clip;   // 2 s at 25 fps, 64 x 48, with sound: 50 frames
  std::string other;  // 1 s at 25 fps
  std::string ntsc;   // 1 s at 30000/1001 fps
  std::string op1a;   // DNxHR in an MXF of pattern OP1a, 25 frames at 25 fps
  std::string atom;   // the same as OP-Atom
};

// The static local is filled on the first call and shared by every later test in the process, so
// ffmpeg runs once for each file. The lambda returns a value, which rules out ASSERT in it: a
// failed encode is recorded by EXPECT and the remaining files are still made.
const Videos& videos() {
  static const Videos v = [] {
    Videos out;
    testing::TempDir dir;
    const std::vector<std::string> h264 = {"-c:v", "libx264", "-pix_fmt", "yuv420p"};
    // Builds the ffmpeg arguments in the order ffmpeg needs: both inputs first, then the options
    // of the output. An option applies to the next file named after it, so moving a block changes
    // what it acts on.
    auto make = [&](const char* name, const char* rate, const char* seconds, bool sound) {
      std::vector<std::string> args = {"-f", "lavfi", "-i",
                                       std::string("testsrc=size=64x48:rate=") + rate};
      if (sound) args.insert(args.end(), {"-f", "lavfi", "-i", "sine=sample_rate=48000"});
      // Both generated inputs run without end, so this limit is what ends the file. It stands
      // after the last -i to act on the output: before an input it would cut that input alone.
      args.insert(args.end(), {"-t", seconds});
      args.insert(args.end(), h264.begin(), h264.end());
      if (sound) args.insert(args.end(), {"-c:a", "aac"});
      const auto path = dir.path() / name;
      EXPECT_TRUE(testing::ffmpeg(args, path)) << name;
      return testing::read_file(path);
    };
    out.clip = make("clip.mp4", "25", "2", true);
    out.other = make("other.mp4", "25", "1", false);
    out.ntsc = make("ntsc.mp4", "30000/1001", "1", false);
    for (const bool atom : {false, true}) {
      std::vector<std::string> args = {
          "-f",         "lavfi",    "-i",       "testsrc=size=256x128:rate=25",
          "-frames:v",  "25",       "-c:v",     "dnxhd",
          "-profile:v", "dnxhr_lb", "-pix_fmt", "yuv422p"};
      // Only the muxer differs between the two files. Without this option ffmpeg chooses by the
      // .mxf extension and writes the OP1a pattern, so the picture data comes from the same
      // settings in both.
      if (atom) args.insert(args.end(), {"-f", "mxf_opatom"});
      const auto path = dir.path() / (atom ? "atom.mxf" : "op1a.mxf");
      EXPECT_TRUE(testing::ffmpeg(args, path));
      (atom ? out.atom : out.op1a) = testing::read_file(path);
    }
    return out;
  }();
  return v;
}

// One item: its own lines (and its first take's), then further takes, then its source.
struct ItemForm {
  // An entry may itself be a whole nested block with line breaks, as the take tests use for a
  // first take's SOURCE. Such an entry brings its own inner indentation.
  std::vector<std::string> lines;
  std::string source = "<SOURCE VIDEO\n        FILE \"clip.mp4\"\n      >";
};

// The source is written after all the lines, so once the lines hold a TAKE line it belongs to the
// last take and not to the first.
std::string item_text(const ItemForm& item) {
  std::string out = "    <ITEM\n";
  for (const std::string& l : item.lines) out += "      " + l + "\n";
  out += "      " + item.source + "\n    >\n";
  return out;
}

struct TrackForm {
  std::string name;
  std::vector<std::string> lines;
  std::vector<ItemForm> items;
};

// The timemode text fills two fields in the middle of the TIMEMODE line: the default gives "1 5 -1
// 25 0 -1", a 25 fps project that agrees with clip.mp4. Tracks are written in the given order, and
// the expected texts number them from 1.
std::string project(const std::vector<TrackForm>& tracks, const char* timemode = "25 0") {
  std::string out = "<REAPER_PROJECT 0.1 \"7.0\" 1700000000\n  SAMPLERATE 48000 0 0\n";
  out += std::string("  TIMEMODE 1 5 -1 ") + timemode + " -1\n";
  for (const TrackForm& t : tracks) {
    out += "  <TRACK\n    NAME \"" + t.name + "\"\n";
    for (const std::string& l : t.lines) out += "    " + l + "\n";
    for (const ItemForm& i : t.items) out += item_text(i);
    out += "  >\n";
  }
  return out + ">\n";
}

struct Planned {
  mm2ptx::VideoPlan plan;
  std::vector<std::string> notes;
  // Each track's clips as "track:position/start/length" and each item's lane as "lane+" when it
  // plays, "lane-" when not.
  std::string clips() const {
    // Placements and tags are parallel lists: entry k of one describes the same clip as entry k of
    // the other. A clip at frame 25 that starts 10 frames into the video and lasts 25, on lane 0
    // and playing, reads "1:25/10/25 lane 0+". The text is empty when nothing was placed, which is
    // how the tests check a refusal.
    std::string out;
    for (const auto& [number, track] : plan.tracks)
      for (std::size_t k = 0; k < track.placements.size(); ++k) {
        const VideoPlacement& p = track.placements[k];
        if (!out.empty()) out += " ";
        out += std::to_string(number) + ":" + std::to_string(p.position) + "/" +
               std::to_string(p.start) + "/" + std::to_string(p.length) + " lane " +
               std::to_string(track.tags[k].lane) + (track.tags[k].played ? "+" : "-");
      }
    return out;
  }
};

class VideoPlanner : public ::testing::Test {
 protected:
  // The clip is stored under two spellings that differ only in case, so a test can name it both
  // ways. film.avi can be a mere stub because it is refused for its extension.
  void SetUp() override {
    fs_.add_file("/media/clip.mp4", videos().clip);
    fs_.add_file("/media/CLIP.MP4", videos().clip);
    fs_.add_file("/media/other.mp4", videos().other);
    fs_.add_file("/media/ntsc.mp4", videos().ntsc);
    // Read as an MP4 box, the first four characters, "not ", are the bytes 6E 6F 74 20, a
    // big-endian size of 1852797984, and the next four, "a mo", are the box type. Both appear in
    // the note that files_that_are_not_placed expects, so this text cannot change without that
    // note.
    fs_.add_file("/media/text.mp4", "not a movie at all, only words");
    fs_.add_file("/media/film.avi", "RIFF");
    fs_.add_file("/media/a:b.mp4", videos().clip);
    fs_.add_file("/media/op1a.mxf", videos().op1a);
    fs_.add_file("/media/atom.mxf", videos().atom);
  }
  // Runs the project text through rpp2mm and plans from the resulting model, so a test here covers
  // both steps. A failed conversion is reported with its error text but does not stop the call,
  // because a function that returns a value cannot use ASSERT; the plan checks that follow may
  // then fail as well.
  Planned plan(const std::string& rpp, const std::vector<std::string>& names = {"V", "W"}) {
    std::string model;
    std::string error;
    EXPECT_TRUE(rpp2mm(rpp, model, error, false)) << error;
    Planned p;
    mmvideo::plan_video(model, machine_, host_, resolver_, names, p.plan, p.notes);
    return p;
  }

  // The machine and the host are both built on this file system, and members are constructed in
  // the order they are declared, so it has to stay first. Each test gets a new fixture and so a
  // fresh set of files.
  testing::MemoryFs fs_;
  testing::MemoryMachine machine_{fs_};
  testing::MemoryHost host_{fs_};
  MediaResolver resolver_;
};

// The whole text is compared, so it fits only a plan whose first placed item is clip.mp4 on track
// 1 'V' at 0 s. The 50 frames are 2 s at 25 fps.
const char* const kFirstNote =
    "NOTE: track 1 'V', item 'clip.mp4' at 0 s: its video file clip.mp4 (64 x 48, 25 fps, 50 "
    "frames) is written on a VIDEO track, the session's last track, named after this track ('V', "
    "or 'V video' where an audio or MIDI track has that name), the video file copied into the "
    "session's Video Files";

TEST_F(VideoPlanner, one_item_placed_with_its_file_facts_and_the_first_file_note) {
  const Planned p = plan(project({{"V", {}, {{{"POSITION 0", "LENGTH 2", "NAME clip.mp4"}}}}}));
  EXPECT_EQ(p.notes, (std::vector<std::string>{kFirstNote}));
  EXPECT_TRUE(p.plan.file_chosen);
  EXPECT_EQ(p.plan.path, "/media/clip.mp4");
  EXPECT_EQ(p.plan.facts.frame_count, 50);
  EXPECT_EQ(p.plan.frame_rate, 25.0);
  // The item's 2 s at 25 fps are 50 frames, the whole video, so no note about rounding or cutting
  // joins the first-file note.
  EXPECT_EQ(p.clips(), "1:0/0/50 lane 0+");
  EXPECT_EQ(p.plan.tracks.at(1).name, "V");
  ASSERT_EQ(p.plan.items.size(), 1u);
  const mm2ptx::VideoItem& item = p.plan.items[0];
  EXPECT_EQ(item.track, 1);
  EXPECT_EQ(item.label, "track 1 'V', item 'clip.mp4' at 0 s");
  EXPECT_TRUE(item.found && item.probed && item.placed && item.has_sound);
  // The tolerance is a little more than one frame of 0.04 s, since a duration read from the file
  // need not be exactly 2 s.
  EXPECT_NEAR(item.duration, 2.0, 0.05);
}

// The test is skipped where the fixtures are not installed. The track name in the label comes from
// the project, as the list of names passed here is empty.
TEST_F(VideoPlanner, the_real_project_whose_video_file_is_not_on_this_computer) {
  if (testing::fixtures_dir().empty()) GTEST_SKIP() << "no fixtures";
  const Planned p = plan(testing::read_file(testing::fixture("rpp/fiction1__sounds.rpp")), {});
  ASSERT_EQ(p.notes.size(), 1u);
  EXPECT_EQ(p.notes[0],
            "Video NOT WRITTEN (track 1 'Sounds', item 'Sounds.m4a' at 0 s): the item is not in "
            "the session: a video file is copied into the session's Video Files folder, which "
            "needs the file");
  ASSERT_EQ(p.plan.items.size(), 1u);
  EXPECT_EQ(p.plan.items[0].path,
            "/Users/xinru/Library/Messages/Attachments/8a/10/"
            "D3AF0F03-14A7-436E-B679-22B9732B4856/Sounds.m4a");
  // The rate is recorded even though the file is missing, yet the single note speaks only of the
  // file. With the file present, a rate of 1.2 is itself a ground for refusal, as the table of
  // positions and lengths shows, so the missing file is reported ahead of it.
  EXPECT_TRUE(p.plan.items[0].has_rate);
  EXPECT_EQ(p.plan.items[0].rate_text, "1.2");
  EXPECT_FALSE(p.plan.file_chosen);
}

// Calls the planner directly, because plan() would first make a valid model with rpp2mm. The
// model's failure to render shows only as an empty result: no note tells of it.
TEST_F(VideoPlanner, a_model_that_does_not_render_plans_nothing) {
  Planned p;
  mmvideo::plan_video("<QUORVEL_MM\nMM_VERSION 999\n>\n", machine_, host_, resolver_, {}, p.plan,
                      p.notes);
  EXPECT_TRUE(p.notes.empty());
  EXPECT_TRUE(p.plan.items.empty());
}

TEST_F(VideoPlanner, the_selected_take_decides_and_the_item_lines_come_from_the_first_take) {
  // The video belongs to the first take and the selected take is audio, so this item must not
  // count as a video item. That is why a single item is expected below.
  ItemForm audio_selected{
      {"POSITION 0", "LENGTH 2", "NAME clip.mp4",
       "<SOURCE VIDEO\n        FILE \"clip.mp4\"\n      >", "TAKE SEL", "NAME a.wav"},
      "<SOURCE WAVE\n        FILE \"a.wav\"\n      >"};
  // The first take's source is the audio; the last source of the item is the selected take's.
  ItemForm video_selected{{"POSITION 1", "LENGTH 1", "MUTE 0", "NAME a.wav", "SOFFS 0.2",
                           "<SOURCE WAVE\n        FILE \"a.wav\"\n      >", "TAKE SEL", "NAME pic",
                           "SOFFS 0.4", "PLAYRATE 1"},
                          "<SOURCE VIDEO\n        FILE \"clip.mp4\"\n      >"};
  const Planned p = plan(project({{"V", {}, {audio_selected, video_selected}}}));
  // POSITION 1 gives frame 25, and the selected take's SOFFS 0.4 gives 0.4 x 25 = 10. The first
  // take's SOFFS 0.2 would have given 5, so the number shows which take was read.
  EXPECT_EQ(p.clips(), "1:25/10/25 lane 0+");
  ASSERT_EQ(p.plan.items.size(), 1u);
  EXPECT_EQ(p.plan.items[0].label, "track 1 'V', item 'pic' at 1 s");
  EXPECT_EQ(p.plan.items[0].offset, 0.4);
}

// CLIP.MP4 counts as the file already chosen, so it is placed on track 2 at 2 x 25 = 50 without a
// note of its own. other.mp4 is refused although its item would otherwise fit, and its note names
// both files.
TEST_F(VideoPlanner, one_file_on_two_tracks_and_a_second_file_refused) {
  const Planned p = plan(project({
      {"V", {}, {{{"POSITION 0", "LENGTH 1", "NAME clip.mp4"}}}},
      {"W",
       {},
       {{{"POSITION 2", "LENGTH 1", "NAME same"},
         "<SOURCE VIDEO\n        FILE \"CLIP.MP4\"\n      >"},
        {{"POSITION 4", "LENGTH 1", "NAME second"},
         "<SOURCE VIDEO\n        FILE \"other.mp4\"\n      >"}}},
  }));
  EXPECT_EQ(p.clips(), "1:0/0/25 lane 0+ 2:50/0/25 lane 0+");
  EXPECT_EQ(p.plan.tracks.at(2).name, "W");
  ASSERT_EQ(p.notes.size(), 2u);
  EXPECT_EQ(p.notes[0], kFirstNote);
  EXPECT_EQ(p.notes[1],
            "Video NOT WRITTEN (track 2 'W', item 'second' at 4 s): a second video file, "
            "other.mp4 (one video file a session was taught; clip.mp4 is on the video track)");
}

// The first item has no length and is refused, so it does not claim the one video file of the
// session. The choice falls to other.mp4, which would be refused as a second file if clip.mp4 had
// been fixed before the length check.
TEST_F(VideoPlanner, only_a_placed_item_fixes_the_file) {
  const Planned p = plan(project({{"V",
                                   {},
                                   {
                                       {{"POSITION 0", "LENGTH 0", "NAME clip.mp4"}},
                                       {{"POSITION 1", "LENGTH 1", "NAME other"},
                                        "<SOURCE VIDEO\n        FILE \"other.mp4\"\n      >"},
                                   }}}));
  EXPECT_EQ(p.plan.path, "/media/other.mp4");
  EXPECT_EQ(p.clips(), "1:25/0/25 lane 0+");
  ASSERT_EQ(p.notes.size(), 2u);
  EXPECT_EQ(p.notes[0],
            "Video NOT WRITTEN (track 1 'V', item 'clip.mp4' at 0 s): a video item that plays "
            "0.000 s from 0.000 s of a 2.000 s video (before its start or past its end: not "
            "written)");
}

TEST_F(VideoPlanner, positions_offsets_and_lengths_in_whole_frames) {
  // The notes of a case are those left after the first-file note is taken out. An empty clips text
  // means the item must be refused, and then the note must give the reason.
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    const char* clips;
    std::vector<std::string> notes;
  };
  const std::string l = "track 1 'V', item 'c' at ";
  // Positions go to the nearest frame: 1.01 s is 25.25 and gives 25, -0.01 s is -0.25 and gives 0,
  // while -0.03 s is -0.75 and gives -1, before the start. SOFFS 0.5 is 12.5 frames and gives 12,
  // which leaves 50 - 12 = 38 of the video; the 50 frames asked for run 12 past its end. The range
  // cases turn on the frame count and not on the seconds: 4e17 fits 64 bits, but 4e17 x 25 = 1e19
  // does not.
  const std::vector<Case> cases = {
      {"on a frame", {"POSITION 1.0", "LENGTH 1"}, "1:25/0/25 lane 0+", {}},
      {"between frames",
       {"POSITION 1.01", "LENGTH 1"},
       "1:25/0/25 lane 0+",
       {"NOTE (" + l +
        "1.01 s): the video placed at frame 25 (1.000000 s): the item starts at "
        "1.010000 s, between two frames"}},
      {"past the end and between frames",
       {"POSITION 0", "SOFFS 0.5", "LENGTH 2"},
       "1:0/12/38 lane 0+",
       {"NOTE (" + l +
            "0 s): the video item runs 12 frame(s) past its video's end: the clip ends "
            "with the video",
        "NOTE (" + l +
            "0 s): the video item's offset or length lies between two frames: the clip "
            "is the nearest whole frames (38 from 12)"}},
      {"no length",
       {"POSITION 0", "LENGTH 0"},
       "",
       {"Video NOT WRITTEN (" + l +
        "0 s): a video item that plays 0.000 s from 0.000 s of a "
        "2.000 s video (before its start or past its end: not written)"}},
      {"an offset at the end",
       {"POSITION 0", "SOFFS 2", "LENGTH 1"},
       "",
       {"Video NOT WRITTEN (" + l +
        "0 s): a video item that plays 1.000 s from 2.000 s of a "
        "2.000 s video (before its start or past its end: not written)"}},
      {"frame -1",
       {"POSITION -0.03", "LENGTH 1"},
       "",
       {"Video NOT WRITTEN (" + l + "-0.03 s): a video item before the session's start"}},
      {"rounds to frame 0",
       {"POSITION -0.01", "LENGTH 1"},
       "1:0/0/25 lane 0+",
       {"NOTE (" + l +
        "-0.01 s): the video placed at frame 0 (0.000000 s): the item starts at "
        "-0.010000 s, between two frames"}},
      {"rate 1.2",
       {"POSITION 0", "LENGTH 1", "PLAYRATE 1.2 1 0"},
       "",
       {"Video NOT WRITTEN (" + l + "0 s): a video item played at rate 1.2 (not written)"}},
      {"rate not a number", {"POSITION 0", "LENGTH 1", "PLAYRATE x"}, "1:0/0/25 lane 0+", {}},
      {"muted",
       {"POSITION 0", "LENGTH 1", "MUTE 1 0"},
       "",
       {"Video NOT WRITTEN (" + l +
        "0 s): a MUTED video item (not written: a muted video clip "
        "was not taught)"}},
      {"MUTE 0.5 does not mute", {"POSITION 0", "LENGTH 1", "MUTE 0.5"}, "1:0/0/25 lane 0+", {}},
      // Values that fit no frame count are refused, never converted.
      {"a position past 2^63 frames",
       {"POSITION 1e300", "LENGTH 1"},
       "",
       {"Video NOT WRITTEN (" + l +
        "1e300 s): a video item whose POSITION 1e300 is out of the "
        "range a session counts in (not written)"}},
      {"an offset past 2^63 frames",
       {"POSITION 0", "SOFFS -4e17", "LENGTH 1"},
       "",
       {"Video NOT WRITTEN (" + l +
        "0 s): a video item whose SOFFS -4e17 is out of the range a "
        "session counts in (not written)"}},
      {"a length past 2^63 frames",
       {"POSITION 0", "LENGTH 9e17"},
       "",
       {"Video NOT WRITTEN (" + l +
        "0 s): a video item whose LENGTH 9e17 is out of the range a "
        "session counts in (not written)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> lines = c.lines;
    // The note texts name the item 'c', so each case gets this line. It is added to a copy, as the
    // cases are const.
    lines.push_back("NAME c");
    const Planned p = plan(project({{"V", {}, {{lines}}}}));
    EXPECT_EQ(p.clips(), c.clips);
    std::vector<std::string> notes;
    // The colon tells them apart: the first-file note starts with "NOTE: ", the notes on rounding
    // and cutting with "NOTE (". The timecode note also starts with "NOTE: ", so it would be
    // dropped here too and is checked in its own test.
    for (const std::string& n : p.notes)
      if (n.rfind("NOTE: ", 0) != 0) notes.push_back(n);  // the first-file note aside
    EXPECT_EQ(notes, c.notes);
  }
}

TEST_F(VideoPlanner, lanes_in_fixed_lanes_mode) {
  auto item = [](const char* ypos, const char* position) {
    return ItemForm{
        {std::string("POSITION ") + position, "LENGTH 0.2", "NAME c", std::string("YPOS ") + ypos}};
  };
  const std::vector<ItemForm> items = {item("0 0.5", "0"), item("0.5 0.5", "1"),
                                       item("16 0.5", "2")};
  // LANESOLO is a bit mask: 2 has only bit 1 set, so lane 1 plays and lane 0 does not. Lane 32
  // lies beyond a 32-bit mask and is expected to play; a shift that wrapped round at 32 would test
  // bit 0 and silence it.
  EXPECT_EQ(plan(project({{"V", {"FREEMODE 2", "LANESOLO 2"}, items}})).clips(),
            "1:0/0/5 lane 0- 1:25/0/5 lane 1+ 1:50/0/5 lane 32+");
  EXPECT_EQ(plan(project({{"V", {"FREEMODE 2"}, items}})).clips(),
            "1:0/0/5 lane 0+ 1:25/0/5 lane 1+ 1:50/0/5 lane 32+");
  // Not in fixed-lanes mode every item is on lane 0 and plays.
  EXPECT_EQ(plan(project({{"V", {"FREEMODE 0", "LANESOLO 2"}, items}})).clips(),
            "1:0/0/5 lane 0+ 1:25/0/5 lane 0+ 1:50/0/5 lane 0+");
  // A lane or solo mask that fits no 32 bits is refused.
  const Planned huge = plan(project({{"V", {"FREEMODE 2"}, {item("1e300 1", "0")}},
                                     {"W", {"FREEMODE 2", "LANESOLO 1e12"}, {item("0 1", "0")}}}));
  // Both tracks are in fixed-lanes mode, where these values count. 1e300 / 1 is no usable lane and
  // 1e12 is above 4294967295, the largest 32-bit mask, so each item is refused with the offending
  // text quoted in its note.
  EXPECT_EQ(huge.clips(), "");
  EXPECT_EQ(huge.notes,
            (std::vector<std::string>{
                "Video NOT WRITTEN (track 1 'V', item 'c' at 0 s): a video item whose YPOS 1e300 1 "
                "is out of the range a session counts in (not written)",
                "Video NOT WRITTEN (track 2 'W', item 'c' at 0 s): a video item whose LANESOLO "
                "1e12 is out of the range a session counts in (not written)"}));
}

TEST_F(VideoPlanner, the_timecode_rate_of_the_project) {
  // Keeps only the notes with the word "timecode", which the first-file note does not contain. The
  // half-second length fits inside both videos used here, so the item is placed in either case.
  auto notes_for = [&](const char* file, const char* timemode) {
    ItemForm item{{"POSITION 0", "LENGTH 0.5", "NAME c"},
                  std::string("<SOURCE VIDEO\n        FILE \"") + file + "\"\n      >"};
    std::vector<std::string> out;
    for (const std::string& n : plan(project({{"V", {}, {item}}}, timemode)).notes)
      if (n.find("timecode") != std::string::npos) out.push_back(n);
    return out;
  };
  // The second field changes the rate: "30 1" and "30 2" agree with a 30000/1001 fps video, while
  // "30 0" below is a full 30 fps and brings the note. "29 0" also counts as 30, as the text
  // expected for clip.mp4 shows.
  EXPECT_TRUE(notes_for("ntsc.mp4", "30 1").empty());
  EXPECT_TRUE(notes_for("ntsc.mp4", "30 2").empty());
  EXPECT_EQ(notes_for("clip.mp4", "29 0"),
            (std::vector<std::string>{
                "NOTE: track 1 'V', item 'c' at 0 s: the video runs at 25 fps and the project's "
                "timecode at 30.000 fps: the session keeps the project's timecode rate, as REAPER "
                "does, and places the video in its own frames; Pro Tools shows the video's rate in "
                "red where the two differ"}));
  EXPECT_EQ(notes_for("ntsc.mp4", "30 0").size(), 1u);
  EXPECT_EQ(notes_for("clip.mp4", "1e300 0").size(), 1u);  // in no row: 30 fps
}

// Every case must give exactly one note, which also proves that no first-file note was written for
// a refused file. The item stays in the plan's list, so refused items can still be looked up
// there.
TEST_F(VideoPlanner, files_that_are_not_placed) {
  struct Case {
    const char* name;
    std::string source;
    const char* note;
  };
  const std::string l = "Video NOT WRITTEN (track 1 'V', item 'c' at 0 s): ";
  const Case cases[] = {
      {"no FILE", "<SOURCE VIDEO\n      >", "a video item with no FILE"},
      {"missing", "<SOURCE VIDEO\n        FILE \"gone.mp4\"\n      >",
       "the item is not in the session: a video file is copied into the session's Video Files "
       "folder, which needs the file"},
      {"a kind not taught", "<SOURCE VIDEO\n        FILE \"film.avi\"\n      >",
       "a video item of film.avi, a .avi video file (.mp4, .mov, .m4v and .mxf were taught): not "
       "written"},
      {"no movie", "<SOURCE VIDEO\n        FILE \"text.mp4\"\n      >",
       "a video item whose video file text.mp4 was not read (a box b'a mo' of size 1852797984 "
       "does not fit)"},
      {"a name that is no plain file name", "<SOURCE VIDEO\n        FILE \"a:b.mp4\"\n      >",
       "a video item whose file name 'a:b.mp4' cannot name its copy in the session's Video Files "
       "(a name with ':' or a control character): not written"},
      {"a video in a section source",
       "<SOURCE SECTION\n        LENGTH 0\n        <SOURCE VIDEO\n          FILE \"clip.mp4\"\n"
       "        >\n      >",
       "a video item that plays a section of its video file (a section source, which may loop or "
       "reverse the video, was not taught): not written"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Planned p =
        plan(project({{"V", {}, {{{"POSITION 0", "LENGTH 1", "NAME c"}, c.source}}}}));
    // The size is asserted before the first note is read, since an index into an empty list would
    // be undefined. A failure here ends the whole test and the later cases do not run.
    ASSERT_EQ(p.notes.size(), 1u);
    EXPECT_EQ(p.notes[0], l + c.note);
    EXPECT_FALSE(p.plan.file_chosen);
    EXPECT_EQ(p.plan.items.size(), 1u);
  }
  // A section source around audio is no video item at all.
  const Planned audio = plan(project({{"V",
                                       {},
                                       {{{"POSITION 0", "LENGTH 1", "NAME c"},
                                         "<SOURCE SECTION\n        <SOURCE WAVE\n          FILE "
                                         "\"a.wav\"\n        >\n      >"}}}}));
  EXPECT_TRUE(audio.plan.items.empty());
  EXPECT_TRUE(audio.notes.empty());
}

TEST_F(VideoPlanner, an_mxf_file_is_read_as_mxf_with_no_sound_and_no_duration) {
  auto item = [](const char* file) {
    return ItemForm{{"POSITION 0", "LENGTH 1", "NAME c"},
                    std::string("<SOURCE VIDEO\n        FILE \"") + file + "\"\n      >"};
  };
  // Both items ask for the same place, and the OP-Atom one comes first. It is refused without
  // fixing the file, so the OP1a item is placed, with 1 s at 25 fps making 25 frames.
  const Planned p = plan(project({{"V", {}, {item("atom.mxf"), item("op1a.mxf")}}}));
  EXPECT_EQ(p.clips(), "1:0/0/25 lane 0+");
  ASSERT_EQ(p.plan.items.size(), 2u);
  EXPECT_TRUE(p.plan.facts.is_mxf);
  // The second item is the OP1a one. Its probe succeeds, yet its duration stays 0, so a zero
  // duration does not mean that the file was not read.
  EXPECT_TRUE(p.plan.items[1].probed);
  EXPECT_FALSE(p.plan.items[1].has_sound);
  EXPECT_EQ(p.plan.items[1].duration, 0.0);
  // Only the first note is pinned, the refusal of the first item; notes about the placed item may
  // follow it.
  ASSERT_GE(p.notes.size(), 1u);
  EXPECT_EQ(p.notes[0],
            "Video NOT WRITTEN (track 1 'V', item 'c' at 0 s): a video item of atom.mxf, an MXF of "
            "operational pattern OP-Atom (Pro Tools Studio shows no picture for an OP-Atom one, "
            "its own import too; OP1a was taught): not written");
}

// A host that finds the file but cannot open it.
class ClosedHost final : public mmmedia::Host {
 public:
  bool make_dir(std::string_view, std::string&) const override { return false; }
  bool copy_file(std::string_view, std::string_view, std::string&) const override { return false; }
  // The null pointer stands for a failed open; the test below expects it to be reported as a
  // missing file, with the resolved path in the message.
  std::unique_ptr<Src> open(std::string_view) const override { return nullptr; }
};

TEST_F(VideoPlanner, a_file_that_does_not_open) {
  std::string model;
  std::string error;
  ASSERT_TRUE(
      rpp2mm(project({{"V", {}, {{{"POSITION 0", "LENGTH 1", "NAME c"}}}}}), model, error, false));
  Planned p;
  // Calls the planner directly because plan() passes host_, which can open the files. The machine
  // still holds clip.mp4, so only the opening fails.
  mmvideo::plan_video(model, machine_, ClosedHost(), resolver_, {"V"}, p.plan, p.notes);
  EXPECT_EQ(p.notes, (std::vector<std::string>{
                         "Video NOT WRITTEN (track 1 'V', item 'c' at 0 s): a video item whose "
                         "video file clip.mp4 was not read ([Errno 2] No such file or directory: "
                         "'/media/clip.mp4')"}));
  // The two flags record separate steps: the file was found, but nothing could be measured from
  // it. at() throws on an empty list, so a plan without items fails the test instead of reading
  // past the end.
  EXPECT_TRUE(p.plan.items.at(0).found);
  EXPECT_FALSE(p.plan.items.at(0).probed);
}

}  // namespace
}  // namespace korrin
