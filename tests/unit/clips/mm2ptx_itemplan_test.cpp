// The per-track planning of item files: probes by width, files at another rate, wide items,
// offline files and their lengths, loop passes with takes, take envelopes that cannot be a
// gain line, lanes that do not play, and looped stretched items played from loop files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "platform/posix_machine.h"
#include "media/ptx_audiofile.h"
#include "driver/ptx_conversion.h"
#include "clips/ptx_fixedlanes.h"
#include "clips/ptx_mm2ptx_clips.h"
#include "clips/ptx_mm2ptx_items.h"
#include "clips/ptx_mmclips.h"
#include "project/ptx_mmtext_rpp2mm.h"
#include "record/ptx_runrecord.h"
#include "driver/ptx_readproject.h"
#include "clips/ptx_takefacts.h"
#include "support/support.h"

namespace korrin {
namespace {

namespace fs = std::filesystem;

Bytes wav(std::uint64_t channels, std::uint64_t frames, std::uint64_t rate = 48000) {
  AudioBuffer buffer;
  buffer.channels = channels;
  buffer.samples.assign(channels * frames, 0.25);
  return write_audio_file(buffer, rate, AudioFormat{});
}

std::string item(const std::string& position, const std::string& length, const std::string& file,
                 const std::string& extra = "") {
  return "    <ITEM\n      POSITION " + position + "\n      LENGTH " + length + "\n" + extra +
         "      <SOURCE WAVE\n        FILE \"" + file + "\"\n      >\n    >\n";
}

class ItemPlan : public ::testing::Test {
 protected:
  void SetUp() override {
    opts.machine = &machine;
    opts.project_folder = dir.path().string();
    opts.media = &media;
    media.host = &host;
    media.session_folder = (dir.path() / "S").string();
    media.audio_folder = (dir.path() / "S" / "Audio Files").string();
    result.opts = &opts;
  }

  void file(const std::string& name, const Bytes& bytes) {
    testing::write_file(dir.path() / name, bytes);
  }
  std::string path(const std::string& name) const { return (dir.path() / name).string(); }

  // The project's one track planned as the clips element plans it, up to the stereo halves.
  PlanTrack& plan(const std::string& items, const std::string& track_lines = "") {
    const std::string project = "<REAPER_PROJECT 0.1 \"7.0/linux\" 1700000000\n  SAMPLERATE 48000 0 0\n"
                                "  <TRACK\n    NAME t\n" + track_lines + items + "  >\n>\n";
    std::string model, error;
    EXPECT_TRUE(rpp2mm(project, model, error, false)) << error;
    EXPECT_TRUE(mmclips::read_plan(model, clip_plan, error)) << error;
    apply_take_facts(clip_plan, model, ClipColorMatcher());
    fixed_lanes(clip_plan, model);
    mm2ptx::check_items(clip_plan, 48000);
    mm2ptx::reaper_places(clip_plan, 48000);
    mm2ptx::plan_track_items(clip_plan, 0, tables, opts, 48000, result, mm2ptx::item_services());
    return clip_plan.tracks.at(0);
  }

  testing::TempDir dir;
  PosixMachine machine;
  PosixMediaHost host;
  MediaCopies media;
  mm2ptx::ClipOpts opts;
  mm2ptx::ClipResult result;
  ClipPlan clip_plan;
  mm2ptx::ItemTables tables;
};

TEST_F(ItemPlan, probes_by_width_rate_and_wide_items) {
  file("mono.wav", wav(1, 48000));
  file("stereo.wav", wav(2, 48000));
  file("six.wav", wav(6, 48000));
  file("slow.wav", wav(1, 44100, 44100));
  const PlanTrack& track = plan(item("0", "1", "mono.wav") + item("1", "1", "stereo.wav") +
                                item("2", "1", "six.wav") + item("3", "1", "slow.wav"));
  ASSERT_EQ(track.items.size(), 4u);
  EXPECT_EQ(track.items[0].reason, "");
  EXPECT_EQ(track.items[1].reason, "");
  EXPECT_EQ(track.items[2].reason, "(an item of a WIDE track, src/ptx_mmwide)");
  EXPECT_EQ(track.items[3].reason, "its audio is 44100 Hz");
  EXPECT_EQ(tables.channels.at(path("stereo.wav")), 2);
  EXPECT_EQ(tables.channels.at(path("six.wav")), 6);
  EXPECT_EQ(tables.wide_items.at(0), std::vector<std::size_t>{2});
  EXPECT_EQ(tables.frames.count(path("slow.wav")), 0u);  // not at the session's rate
}

// A whole-file clip name is the first file's: an item of another file whose whole-file clip
// would bear a name taken (the stem of a mono file, stem.L and stem.R of a stereo one) is left
// out with its reason; the same file again, and a mono and a stereo file of one stem, are not.
TEST_F(ItemPlan, a_whole_file_clip_name_belongs_to_the_first_file_that_takes_it) {
  for (const char* folder : {"a", "b", "c"}) fs::create_directories(dir.path() / folder);
  file("a/kick.wav", wav(1, 48000));
  file("b/kick.wav", wav(1, 48000));
  file("b/Kick.wav", wav(1, 48000));
  file("a/pad.wav", wav(2, 48000));
  file("b/pad.wav", wav(1, 48000));
  file("c/pad.wav", wav(2, 48000));
  file("pad.L.wav", wav(1, 48000));
  const PlanTrack& track =
      plan(item("0", "1", "a/kick.wav") + item("1", "1", "b/kick.wav") +
           item("2", "1", "a/kick.wav") + item("3", "1", "b/Kick.wav") +
           item("4", "1", "a/pad.wav") + item("5", "1", "b/pad.wav") +
           item("6", "1", "c/pad.wav") + item("7", "1", "pad.L.wav"));
  auto held = [&](const std::string& name, const std::string& holder) {
    return "its file's whole-file clip would be named '" + name + "', as that of '" +
           path(holder) +
           "' is: a session holds a clip name once (without --reference its copy in the "
           "session's Audio Files takes a name of its own)";
  };
  std::vector<std::string> reasons;
  for (const PlanItem& i : track.items) reasons.push_back(i.reason);
  EXPECT_EQ(reasons, (std::vector<std::string>{"", held("kick", "a/kick.wav"), "", "", "", "",
                                               held("pad.L", "a/pad.wav"),
                                               held("pad.L", "a/pad.wav")}));
}

// With the copy stage every file on the disk has a name of its own: a missing file of a name
// taken (made an offline file where it is) is left out without the --reference hint.
TEST_F(ItemPlan, a_missing_file_of_a_name_taken_is_left_out_when_the_files_are_copied) {
  media.copy_stage = true;
  fs::create_directories(dir.path() / "a");
  file("a/kick.wav", wav(1, 48000));
  const PlanTrack& track = plan(item("0", "1", "a/kick.wav") + item("1", "1", "gone/kick.wav"));
  ASSERT_EQ(tables.offline.count(path("gone/kick.wav")), 1u);
  EXPECT_EQ(track.items[0].reason, "");
  EXPECT_EQ(track.items[1].reason, "its file's whole-file clip would be named 'kick', as that of '" +
                                       path("a/kick.wav") + "' is: a session holds a clip name once");
}

TEST_F(ItemPlan, an_unreadable_file_is_the_reason_of_every_item_that_plays_it) {
  file("bad.wav", "RIFF not really");
  const PlanTrack& track = plan(item("0", "1", "bad.wav") + item("1", "1", "bad.wav"));
  ASSERT_EQ(track.items.size(), 2u);
  EXPECT_EQ(track.items[0].reason.rfind("its audio (" + path("bad.wav") + "): ", 0), 0u)
      << track.items[0].reason;
  EXPECT_EQ(track.items[1].reason, track.items[0].reason);
}

TEST_F(ItemPlan, an_offline_file_grows_to_the_furthest_frame_played) {
  const PlanTrack& track = plan(item("0", "0.2083333333333333", "gone.wav") +
                                item("1", "0.625", "gone.wav"));
  ASSERT_EQ(track.items.size(), 2u);
  EXPECT_EQ(track.items[0].reason, "");
  ASSERT_EQ(tables.offline.count(path("gone.wav")), 1u);
  EXPECT_EQ(tables.offline.at(path("gone.wav")).used_end, 30000u);
}

TEST_F(ItemPlan, items_are_cut_into_the_clips_they_play) {
  file("short.wav", wav(1, 1000));
  const std::string loop = "      LOOP 1\n";
  const std::string takes = "      LOOP 1\n      NAME one\n"
                            "      <SOURCE WAVE\n        FILE \"short.wav\"\n      >\n"
                            "      TAKE\n      NAME two\n";
  const PlanTrack& track =
      plan(item("0", "0.05", "short.wav", loop) +                    // 2400 frames: 3 passes
           item("1", "0.05", "short.wav") +                          // cut at the file's end
           item("2", "0.05", "short.wav", "      SOFFS 1\n") +       // plays nothing
           item("3", "0.05", "short.wav", takes));                   // passes keep their takes
  ASSERT_EQ(track.items.size(), 3 + 1 + 1 + 3u);
  EXPECT_EQ(track.items[0].length, 1000);
  EXPECT_EQ(track.items[2].length, 400);
  EXPECT_EQ(track.items[3].length, 1000);
  EXPECT_EQ(track.items[4].reason, "it starts past its file's end and does not loop: it plays nothing");
  EXPECT_TRUE(track.items[5].loop_pass);
  EXPECT_EQ(track.items[5].other_takes.size(), 1u);
  EXPECT_EQ(track.items[7].loop_item_length, 2400);
  EXPECT_FALSE(track.items[0].loop_pass);
}

TEST_F(ItemPlan, passes_drop_their_takes_when_asked) {
  file("short.wav", wav(1, 1000));
  const std::string takes = "      LOOP 1\n      <SOURCE WAVE\n        FILE \"short.wav\"\n      >\n"
                            "      TAKE\n";
  ::setenv("FALTRIX_TAKES317", "0", 1);
  const PlanTrack& track = plan(item("0", "0.05", "short.wav", takes));
  ::unsetenv("FALTRIX_TAKES317");
  ASSERT_EQ(track.items.size(), 3u);
  EXPECT_TRUE(track.items[1].other_takes.empty());
  EXPECT_FALSE(track.items[1].loop_pass);
}

TEST_F(ItemPlan, a_take_envelope_on_a_looped_item_is_not_a_gain_line) {
  file("short.wav", wav(1, 1000));
  const std::string env = "      LOOP 1\n      <VOLENV\n        PT 0 1 0\n        PT 0.01 0.5 0\n      >\n";
  const PlanTrack& track = plan(item("0", "0.05", "short.wav", env) + item("1", "0.01", "short.wav", env));
  ASSERT_EQ(track.items.size(), 4u);
  EXPECT_FALSE(track.items[0].take_env);
  EXPECT_TRUE(track.items[3].take_env);
  EXPECT_EQ(track.items[3].take_env_origin, 48000);
  ASSERT_FALSE(result.deferred_notes.empty());
  EXPECT_EQ(result.deferred_notes[0].rfind("Clip gain NOT WRITTEN (track 't', item at line ", 0), 0u);
  EXPECT_NE(result.deferred_notes[0].find("): its take volume envelope VOLENV (NOT written on a "
                                          "looped item): its own gain is written"),
            std::string::npos)
      << result.deferred_notes[0];
}

TEST_F(ItemPlan, items_on_lanes_that_do_not_play) {
  file("a.wav", wav(1, 48000));
  const std::string lanes = "    FREEMODE 2\n    LANESOLO 1\n    ITEMLANES 2\n    LANENAME main alt\n";
  const std::string on_lane = "      YPOS 0.5 0.5\n";
  PlanTrack& track = plan(item("0", "1", "a.wav") + item("1", "1", "a.wav", on_lane), lanes);
  ASSERT_EQ(track.items.size(), 1u);
  ASSERT_EQ(track.lane_items.count(1), 1u);
  EXPECT_EQ(track.lane_items.at(1).size(), 1u);

  clip_plan = ClipPlan();
  tables = mm2ptx::ItemTables();
  result.deferred_notes.clear();
  ::setenv("FALTRIX_ALTS", "0", 1);
  PlanTrack& dropped = plan(item("0", "1", "a.wav") + item("1", "1", "a.wav", on_lane), lanes);
  ::unsetenv("FALTRIX_ALTS");
  EXPECT_EQ(dropped.items.size(), 1u);
  EXPECT_TRUE(dropped.lane_items.empty());
  EXPECT_EQ(dropped.dropped_lane_items, 1u);
  ASSERT_EQ(result.deferred_notes.size(), 1u);
  EXPECT_NE(result.deferred_notes[0].find("): an item on lane 2 ('alt') of a track in fixed lanes, "
                                          "a lane that does not play (in a project quorvel's reader "
                                          "made, an ALTERNATE PLAYLIST): left out"),
            std::string::npos)
      << result.deferred_notes[0];
}

TEST_F(ItemPlan, a_looped_stretched_item_plays_its_loop_file) {
  file("beat.wav", wav(2, 1000));
  const std::string stretched = "      LOOP 1\n      PLAYRATE 2 1 0 -1 0 0.0025\n";
  const PlanTrack& track = plan(item("0", "0.05", "beat.wav", stretched));
  ASSERT_EQ(track.items.size(), 1u);
  const PlanItem& it = track.items[0];
  EXPECT_EQ(it.reason, "");
  EXPECT_EQ(it.file, media.audio_folder + "/beat_loop1.wav");
  EXPECT_EQ(it.source_start, 0);
  EXPECT_EQ(it.source_length, 4800);
  EXPECT_EQ(tables.frames.at(it.file), 4800);
  EXPECT_EQ(tables.channels.at(it.file), 2);
  EXPECT_EQ(media.loop_files.size(), 1u);
  // A later pass of the run plans the same item onto the same file, writing none.
  clip_plan = ClipPlan();
  tables = mm2ptx::ItemTables();
  const PlanTrack& again = plan(item("0", "0.05", "beat.wav", stretched));
  EXPECT_EQ(again.items[0].file, media.audio_folder + "/beat_loop1.wav");
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(media.audio_folder))
    names.push_back(entry.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"beat_loop1.wav"});
}

// Project numbers no sample count holds are the reason of their item, never an integer made
// of them, and the element goes on with the other items.
TEST_F(ItemPlan, numbers_that_fit_no_sample_count_are_the_items_reason) {
  file("a.wav", wav(1, 48000));
  const PlanTrack& track =
      plan(item("1234567890123456789012345678901234567890", "1", "a.wav") +
           item("0", "1e300", "a.wav") + item("0", "1", "a.wav", "      SOFFS 1e300\n") +
           item("nan", "1", "a.wav") + item("0", "1", "a.wav"));
  ASSERT_EQ(track.items.size(), 5u);
  const std::string too_large =
      "a POSITION, LENGTH or SOFFS past the places a session holds (2^60 samples)";
  EXPECT_EQ(track.items[0].reason, too_large);
  // The model's core holds no LENGTH of an exponent form, nor a POSITION that is no number.
  EXPECT_EQ(track.items[1].reason, "no POSITION or LENGTH");
  EXPECT_EQ(track.items[2].reason, too_large);
  EXPECT_EQ(track.items[3].reason, "no POSITION or LENGTH");
  EXPECT_EQ(track.items[4].reason, "");
  EXPECT_EQ(track.items[4].length, 48000);
}

TEST_F(ItemPlan, a_pro_tools_tracks_items_are_one_width) {
  file("mono.wav", wav(1, 48000));
  file("stereo.wav", wav(2, 48000));
  ClipPlan p;
  p.pt_flavor = true;
  PlanTrack track;
  track.name = "t";
  track.has_name = true;
  for (const char* f : {"mono.wav", "stereo.wav"}) {
    PlanItem it;
    it.file = f;
    it.length = 100;
    track.items.push_back(it);
  }
  p.tracks.push_back(track);
  mm2ptx::plan_track_items(p, 0, tables, opts, 48000, result, mm2ptx::item_services());
  EXPECT_EQ(p.tracks[0].items[0].reason, "");
  EXPECT_EQ(p.tracks[0].items[1].reason,
            "its audio has 2 channel(s) and the track's first item's 1: a Pro Tools track is one "
            "width (REAPER's is not)");
}

const Bytes& session_at(std::uint32_t rate) {
  static const Bytes s48 =
      testing::read_file(std::string(KORRIN_SOURCE_DIR) + "/data/" + session_template_name(48000));
  static const Bytes s44 =
      testing::read_file(std::string(KORRIN_SOURCE_DIR) + "/data/" + session_template_name(44100));
  return rate == 44100 ? s44 : s48;
}

// The loop files in the folder that the copies do not list as loop files of the run.
std::vector<std::string> orphaned_loops(const MediaCopies& media) {
  std::vector<std::string> orphans;
  if (!fs::is_directory(media.audio_folder)) return orphans;
  std::set<std::string> known;
  for (const auto& entry : media.loop_files) known.insert(entry.second);
  for (const auto& entry : fs::directory_iterator(media.audio_folder)) {
    const std::string name = entry.path().filename().string();
    if (name.find("_loop") != std::string::npos && !known.count(entry.path().string()))
      orphans.push_back(name);
  }
  return orphans;
}

// The media pass and the writing passes of one conversion through the clips element: the
// loop file the first pass writes is the one every later pass plays, and none is orphaned.
TEST_F(ItemPlan, every_pass_of_a_run_plays_the_first_passes_loop_file) {
  file("beat.wav", wav(2, 1000));
  const std::string project =
      "<REAPER_PROJECT 0.1 \"7.0/linux\" 1700000000\n  SAMPLERATE 48000 0 0\n"
      "  <TRACK\n    NAME t\n" +
      item("0", "0.05", "beat.wav", "      LOOP 1\n      PLAYRATE 2 1 0 -1 0 0.0025\n") +
      "  >\n>\n";
  std::string model, error;
  ASSERT_TRUE(rpp2mm(project, model, error, false)) << error;
  for (const bool media_pass : {true, false, false, false}) {
    mm2ptx::ClipOpts pass = opts;
    pass.media_pass = media_pass;
    mm2ptx::ClipResult pass_result;
    std::vector<std::string> notes;
    const Bytes out = mm2ptx::write_clips(model, session_at(48000), pass, notes, pass_result);
    // The media pass writes nothing; every writing pass makes the track, turns Elastic Audio
    // on for its stretched clip (the empty session lists the plug-in's type) and places it.
    if (media_pass) {
      EXPECT_EQ(out, session_at(48000));
      continue;
    }
    EXPECT_EQ(pass_result.tracks_written, 1u);
    std::vector<std::string> scripts;
    for (const StepEntry& step : pass_result.steps) scripts.push_back(step.script);
    EXPECT_EQ(scripts, (std::vector<std::string>{"addtracks.py", "autolib.py", "addstereo.py"}));
  }
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(media.audio_folder))
    names.push_back(entry.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"beat_loop1.wav"});
  EXPECT_TRUE(orphaned_loops(media).empty());
}

// Every real project, with its media, planned through the clips element as a conversion that
// copies audio plans it (a media pass, then a writing pass, into a session folder of its own):
// the media pass writes nothing, none fails the pass, and no loop file is left that the run
// does not play.
TEST(itemplan, every_real_project_plans_its_items) {
  if (testing::fixtures_dir().empty()) GTEST_SKIP() << "no fixtures";
  const fs::path folder = testing::fixtures_dir() / "rpp";
  if (!fs::is_directory(folder)) GTEST_SKIP() << "no REAPER fixtures";
  PosixMachine machine;
  PosixMediaHost host;
  std::size_t projects = 0;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    const std::string ext = entry.path().extension().string();
    if (!entry.is_regular_file() || (ext != ".rpp" && ext != ".RPP")) continue;
    ++projects;
    SCOPED_TRACE(entry.path().filename().string());
    RunRecord run;
    run.project_path = entry.path().string();
    std::string error;
    std::int32_t code = 0;
    read_project_with(
        [&](RunRecord&, const std::string& model, const std::vector<ItemFile>&, std::uint32_t rate,
            std::string&, std::int32_t&) -> bool {
          testing::TempDir out;
          MediaCopies media;
          media.host = &host;
          media.session_folder = (out.path() / "S").string();
          media.audio_folder = (out.path() / "S" / "Audio Files").string();
          for (const bool media_pass : {true, false}) {
            mm2ptx::ClipOpts opts;
            opts.machine = &machine;
            opts.project_folder = entry.path().parent_path().string();
            opts.media = &media;
            opts.media_pass = media_pass;
            opts.session_folder = media.session_folder;
            mm2ptx::ClipResult result;
            std::vector<std::string> notes;
            const Bytes& session = session_at(rate == 44100 ? 44100 : 48000);
            try {
              const Bytes out = mm2ptx::write_clips(model, session, opts, notes, result);
              if (media_pass) {
                EXPECT_EQ(out, session);
              }
            } catch (const ex::Refuse& e) {
              ADD_FAILURE() << "refused: " << e.message;
            } catch (const ex::Crash& e) {
              ADD_FAILURE() << "crashed: " << e.message;
            }
          }
          EXPECT_TRUE(orphaned_loops(media).empty());
          return true;
        },
        run, error, code);
  }
  EXPECT_GE(projects, 20u);
}

}  // namespace
}  // namespace korrin
