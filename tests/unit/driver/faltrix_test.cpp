// The forward conversion end to end, through the program entry: a project read, converted at
// its rate from the shipped template with the elements this build has, written and reported;
// the refusals of a missing or damaged template and of an element that throws, each leaving
// nothing behind; and every real project converting without a crash.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/posix_machine.h"
#include "platform/process.h"
#include "routing/ptx_addbus.h"
#include "plugins/ptx_addinsert.h"
#include "driver/ptx_applypt.h"
#include "record/ptx_notes.h"
#include "driver/ptx_cli.h"
#include "runtime/ptx_compat.h"
#include "driver/ptx_conversion.h"
#include "clips/ptx_addalts.h"
#include "clips/ptx_addclip2.h"
#include "session/ptx_clipindex.h"
#include "session/ptx_cliplist.h"
#include "clips/ptx_mm2ptx.h"
#include "clips/ptx_mmclips.h"
#include "project/ptx_mmtext_rpp2mm.h"
#include "session/ptx_ptxtree.h"
#include "driver/ptx_readproject.h"
#include "driver/ptx_report.h"
#include "session/ptx_sessionview.h"
#include "session/ptx_tracklist.h"
#include "media/ptx_audiofile.h"
#include "media/ptx_videoclips.h"
#include "media/ptx_volpath.h"
#include "support/cli_run.h"
#include "support/plug_sections.h"
#include "support/session_builder.h"
#include "support/support.h"
#include "runtime/ptx_sysutil.h"

namespace korrin {
namespace {

namespace fs = std::filesystem;

const std::string kData = std::string(KORRIN_SOURCE_DIR) + "/data";

using testing::Outcome;

// A silent H.264 movie of ffmpeg's test picture at 25 fps, of the size and frame count asked,
// in a folder made for it.
bool make_movie(const std::string& path, const std::string& size, int frames) {
  fs::create_directories(fs::path(path).parent_path());
  return testing::run_program({"ffmpeg", "-y", "-v", "error", "-f", "lavfi", "-i",
                               "testsrc=size=" + size + ":rate=25", "-frames:v",
                               std::to_string(frames), "-c:v", "libx264", "-preset", "ultrafast",
                               "-pix_fmt", "yuv420p", path});
}

class Faltrix : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::canonical(tmp_.path()).string();
    setup_.program_folder = kData;
    setup_.passes = [](PassRecords& p) {
      return apply_rerun(p.model, p.template_bytes, p.session, p.notes, p.error,
                         p.template_unusable, p.opts, p.result);
    };
  }

  // The program entry with the standard conversion, its templates taken from the setup's
  // program folder (the source tree's data/ unless a test says otherwise). The step list the
  // report is written from is kept for the tests.
  Outcome run(std::vector<std::string> args) {
    return testing::run_converter(std::move(args), setup_,
                                  [this](const RunRecord& r) { steps_ = r.result.steps; });
  }

  std::string project(const std::string& text) {
    const std::string path = root_ + "/p.rpp";
    testing::write_file(path, text);
    return path;
  }

  // The names of the audio files the written session (out/S) holds, read back.
  std::set<Bytes> session_files() {
    Tree tree;
    Bytes plain;
    ptxtree::load_proven(tree, testing::read_file(root_ + "/out/S/S.ptx"), plain);
    return addclip2::held_file_names(make_clip_index(tree, plain));
  }

  // A project of that many audio files converted and read back (see the tests that call it).
  void converts_with_every_clip(int files);
  // A project of one track of the name (written in double quotes) whose one item plays a
  // second of a tone made with sox from 0 s; empty when sox fails.
  std::string one_track_project(const std::string& name) {
    const std::string wav = root_ + "/a.wav";
    if (!testing::run_program({"sox", "-n", "-r", "48000", "-b", "24", "-c", "1", wav, "synth",
                               "1", "sine", "440"}))
      return "";
    return project("<REAPER_PROJECT 0.1 \"7.0\" 1700000000\n  SAMPLERATE 48000 0 0\n"
                   "  <TRACK\n    NAME \"" + name + "\"\n    <ITEM\n      POSITION 0\n"
                   "      LENGTH 1\n      <SOURCE WAVE\n        FILE \"" + wav +
                   "\"\n      >\n    >\n  >\n>\n");
  }

  testing::TempDir tmp_;
  std::string root_;
  ConversionSetup setup_;
  std::vector<StepEntry> steps_;  // of the last run that wrote its report
};

// The notes of a run of this build on a project without tracks: one for each element that is
// skipped (the video, ARA and wide buses elements have nothing to write), the clips element's
// summary, the colour coding and folder paths written by the last element, then the copies'.
std::string build_notes(const std::string& folder_note) {
  std::string out;
  for (const Element& e : element_order()) {
    if (e.silent) continue;
    // The video and ARA elements note nothing when the project has no video item, nor any
    // Melodyne or SpectraLayers item.
    if (e.name == "Video" || e.name == "Melodyne and SpectraLayers data") continue;
    // The wide buses element notes nothing when the clips element planned no wide track, nor
    // the mutes and the faders and pans when there is no track, nor the notes element when the
    // project has no notes.
    if (e.name == "Wide buses" || e.name == "Track mutes" || e.name == "Track faders and pans" ||
        e.name == "Project notes" || e.name == "Track strips")
      continue;
    // The master pan and master fader elements note nothing for a master at 0 dB, unpanned.
    if (e.name == "Master pan" || e.name == "Master fader") continue;
    // Nor the tick-based tracks when no track's timebase is beats.
    if (e.name == "Tick-based tracks") continue;
    // Nor the sends elements when no track routes anything.
    if (e.name == "Sends" || e.name == "Instrument sends") continue;
    // The markers element notes nothing for a project without markers (nor its run after the
    // MIDI element), nor the plug-ins element for a project without plug-ins.
    if (e.name == "Markers" || e.name == "Markers held for a track" || e.name == "Plug-ins")
      continue;
    // Nor the tail steps when there is no track to order, no folder and no group.
    if (e.name == "Wide tracks, VCA masters, track order, routing folders and groups") continue;
    if (e.name == "Timecode and Pan Depth") {
      out += "Pan Depth LEFT AS THE SESSION HOLDS IT (-3.0 dB): the project gives no Pan Depth (a "
             "REAPER project has none; a middle model of a Pro Tools session carries the session's "
             "own)\nTimecode LEFT AS THE SESSION HOLDS IT (30 fps from 00:00:00:00): the project "
             "gives no timecode of its own\n";
    } else if (e.name == "Automation and tempo" || e.name == "MIDI") {
      // An empty project plans no automation, no tempo map and no MIDI: nothing is noted.
    } else if (e.name == "Clips") {
      out += "Clips: 0 track(s), 0 clip(s) from 0 track-and-file run(s), 0 of them muted; 0 "
             "fade(s) and crossfade(s) written\n";
    } else if (e.name == "Color coding and session folder paths") {
      out += "Color Coding: Default Track Color Coding Track Type and Default Clip Color Coding "
             "Tracks and MIDI Channels -> None and Track Color\n"
             "NOTE: the session: its Default Track Color Coding is None and its Default Clip Color "
             "Coding Track Color (Preferences > Display > Color Coding), so a track with no color of "
             "its own is gray and a clip with none takes its track's color, as REAPER draws them\n" +
             folder_note + "\n";
    } else {
      out += skipped_element_note(e.name) + "\n";
    }
  }
  return out + "Audio copies NOT WRITTEN: not converted by this build of faltrix\n";
}

TEST_F(Faltrix, an_empty_project_is_written_as_the_empty_session) {
  const std::string p =
      project("<REAPER_PROJECT 0.1 \"7.0\" 1700000000\n  SAMPLERATE 48000 0 0\n>\n");
  const Outcome o = run({p, "-o", root_ + "/out/S", "--progress"});
  EXPECT_EQ(o.code, 0) << o.out;
  const std::string session = root_ + "/out/S/S.ptx";
  // This computer names its folders the Mac way by default, from the volume down.
  const std::string folder = compat::join(mac_path_mapping(PosixMachine(), root_ + "/out/S"), "\\");
  const std::string folder_note = "Session folders: the session's folders made " + folder +
                                  ": in 0 audio track(s), 1 save(s) of its history and its bounce "
                                  "folder (the empty session's were Macintosh HD\\Users\\Shared\\"
                                  "faltrix_empty_48k24)";
  EXPECT_EQ(o.out, build_notes(folder_note) + "Wrote: " + session + "\n");
  EXPECT_EQ(o.err,
            "progress 0/3 reading\n"
            "progress 1/3 audio\n"
            "progress 2/3 writing\n"
            "summary tracks=0 clips=0 notes=0 fx=0 written=0 needs_look=1\n");
  EXPECT_TRUE(fs::is_regular_file(root_ + "/out/S/S-quorvel-report.txt"));
  EXPECT_TRUE(fs::is_regular_file(root_ + "/out/S/S-quorvel-details.txt"));

  // The session loads through the block tree and every reader.
  const Bytes stored = testing::read_file(session);
  Tree tree;
  Bytes plain;
  ASSERT_EQ(testing::failure_of([&] { ptxtree::load_proven(tree, stored, plain); }), "no failure");
  SessionView view;
  EXPECT_EQ(testing::failure_of([&] { view.read(tree, plain, false, false); }), "no failure");
  EXPECT_TRUE(sessread::session_tracks(stored, TrackListOptions{}).empty());
  std::uint32_t rate = 0;
  std::string message;
  EXPECT_TRUE(sessread::session_rate(stored, rate, message));
  EXPECT_EQ(rate, 48000u);
}

// The example project as scripts/convert-example converts it, with the media scripts/setup
// makes. This build writes its tracks and their clips, and the report says so: the session's
// counts, and the same report from a check, whose session is gone before the report is
// written.
TEST_F(Faltrix, the_example_projects_report_tells_what_the_session_holds) {
  fs::copy(fs::path(KORRIN_SOURCE_DIR) / "examples" / "demo", root_ + "/demo",
           fs::copy_options::recursive);
  // The example's media as scripts/setup makes them, where a checkout has none yet.
  const std::string media = root_ + "/demo/Media/";
  fs::create_directories(media);
  const std::vector<std::vector<std::string>> tones = {
      {"-r", "48000", "-b", "24", "-c", "1", media + "tone-a.wav", "synth", "2", "sine", "440",
       "vol", "0.5"},
      {"-r", "48000", "-b", "24", "-c", "2", media + "tone-b.wav", "synth", "2", "sine", "660",
       "vol", "0.5"},
      {"-r", "44100", "-b", "16", "-c", "1", media + "noise.wav", "synth", "1", "pinknoise",
       "vol", "0.3"}};
  for (const std::vector<std::string>& tone : tones) {
    if (fs::is_regular_file(tone[6])) continue;
    std::vector<std::string> argv = {"sox", "-n"};
    argv.insert(argv.end(), tone.begin(), tone.end());
    ASSERT_TRUE(testing::run_program(argv));
  }
  const std::string p = root_ + "/demo/demo.rpp";
  const Outcome o = run({p, "-o", root_ + "/out/demo", "--progress"});
  ASSERT_EQ(o.code, 0) << o.out;
  EXPECT_NE(o.err.find("\nsummary tracks=3 clips=3 notes=0 fx=0 written=0 needs_look=1\n"),
            std::string::npos)
      << o.err;
  const std::string report =
      str_replace(testing::read_file(root_ + "/out/demo/demo-quorvel-report.txt"), root_, "<TMP>");
  EXPECT_TRUE(testing::matches_golden("report/demo-quorvel-report.txt", report));

  fs::create_directories(root_ + "/tmp");
  sysutil::set_env("TMPDIR", root_ + "/tmp");
  const Outcome checked = run({p, "-o", root_ + "/check/demo", "--check"});
  sysutil::unset_env("TMPDIR");
  ASSERT_EQ(checked.code, 0) << checked.out;
  EXPECT_EQ(str_replace(testing::read_file(root_ + "/check/demo/demo-quorvel-report.txt"), root_,
                        "<TMP>"),
            str_replace(report,
                        "output   <TMP>/out/demo/demo.ptx\n"
                        "details  <TMP>/out/demo/demo-quorvel-details.txt\n",
                        "output   (not written: this was a check)\n"));
}

TEST_F(Faltrix, the_session_rate_of_a_rate_that_is_not_one_of_the_six) {
  const std::string p = project("<REAPER_PROJECT\n  SAMPLERATE 50000 0 0\n>\n");
  const Outcome o = run({p, "-o", root_ + "/S", "--reference"});
  ASSERT_EQ(o.code, 0) << o.out;
  std::uint32_t rate = 0;
  std::string message;
  EXPECT_TRUE(sessread::session_rate(testing::read_file(root_ + "/S/S.ptx"), rate, message));
  EXPECT_EQ(rate, 48000u);
}

TEST_F(Faltrix, a_missing_template_removes_the_folders_the_run_made) {
  setup_.program_folder = root_ + "/bin";
  fs::create_directories(setup_.program_folder);
  const std::string p = project("<REAPER_PROJECT\n  SAMPLERATE 44100 0 0\n>\n");
  const Outcome o = run({p, "-o", root_ + "/a/b/S"});
  EXPECT_EQ(o.code, 1);
  EXPECT_EQ(o.out,
            "Not converted: no session template at " + root_ + "/bin/faltrix_empty_44100_24.ptx\n");
  EXPECT_FALSE(fs::exists(root_ + "/a"));
}

TEST_F(Faltrix, a_damaged_template_is_exit_70_and_leaves_nothing) {
  setup_.program_folder = root_ + "/bin";
  fs::create_directories(setup_.program_folder);
  Bytes damaged = testing::read_file(kData + "/faltrix_empty_48k24.ptx");
  damaged.resize(damaged.size() - 1);
  testing::write_file(setup_.program_folder + "/faltrix_empty_48k24.ptx", damaged);
  const std::string p = project("<REAPER_PROJECT\n  SAMPLERATE 48000 0 0\n>\n");
  const Outcome o = run({p, "-o", root_ + "/a/S"});
  EXPECT_EQ(o.code, 70);
  EXPECT_EQ(
      o.out,
      "Not converted: the session template could not be read (the pointer or the offset index "
      "of IN is not usable)\n");
  EXPECT_FALSE(fs::exists(root_ + "/a"));
}

// An element that refuses by throwing, as the MIDI element's steps do.
bool throwing_midi(PassRecords&) { throw ex::Refuse{"addmidiclip: a chunk of another form"}; }

TEST_F(Faltrix, an_element_that_throws_fails_the_run_with_its_message) {
  setup_.passes = [](PassRecords& p) {
    std::vector<Element> order(element_order().begin(), element_order().end());
    for (Element& e : order)
      if (e.name == "MIDI") e.run = throwing_midi;
    return apply_rerun_with([&order](PassRecords& q) { return apply_pt_with(order, q); }, p);
  };
  const std::string p = project("<REAPER_PROJECT\n  SAMPLERATE 48000 0 0\n>\n");
  const Outcome o = run({p, "-o", root_ + "/a/S"});
  EXPECT_EQ(o.code, 1);
  const std::string last = "Not converted: addmidiclip: a chunk of another form\n";
  ASSERT_GE(o.out.size(), last.size());
  EXPECT_EQ(o.out.substr(o.out.size() - last.size()), last);
  EXPECT_EQ(o.out.find("ERROR"), std::string::npos);
  EXPECT_FALSE(fs::exists(root_ + "/a"));
}

// The project's tracks that play audio (an item of a source that is no MIDI and not empty)
// that the session holds under their session names (or their first layers'); every other one
// must be named in a " NOT WRITTEN (" line of the notes. Answers the number held.
int audio_tracks_in_session(const fs::path& project, const std::string& session_path,
                            const std::string& notes) {
  std::string model, error;
  EXPECT_TRUE(rpp2mm(testing::read_file(project), model, error, false)) << error;
  ClipPlan plan;
  EXPECT_TRUE(mmclips::read_plan(model, plan, error)) << error;
  std::vector<mm2ptx::TrackPlan> names;
  for (const PlanTrack& track : plan.tracks)
    names.push_back({static_cast<std::uint8_t>(track.has_name ? 1 : 0), track.name});
  std::vector<std::string> renamed;
  mm2ptx::session_track_names(names, renamed);
  std::set<std::string> in_session;
  for (const SessionTrack& track :
       sessread::session_tracks(testing::read_file(session_path), {true, true, true}))
    in_session.insert(track.name);
  int made_count = 0;
  for (std::size_t t = 0; t < plan.tracks.size(); ++t) {
    const bool audio = std::any_of(
        plan.tracks[t].items.begin(), plan.tracks[t].items.end(), [](const PlanItem& item) {
          return item.source_count > 0 && item.source_kind != "MIDI" &&
                 item.source_kind != "MIDIPOOL" && item.source_kind != "EMPTY";
        });
    if (!audio) continue;
    const std::string& name = names[t].name;
    const bool made = in_session.count(name) != 0 || in_session.count(name + ".L1") != 0;
    const std::string q = compat::repr_os_str(name);
    // The clips element names a track by its name, the video element by its whole label.
    const bool explained =
        notes.find(" NOT WRITTEN (track " + q) != std::string::npos ||
        notes.find(" NOT WRITTEN (track " + std::to_string(t + 1) + " " + q) !=
            std::string::npos ||
        notes.find(" NOT WRITTEN (aux " + q) != std::string::npos;
    EXPECT_TRUE(made || explained) << name;
    if (made) ++made_count;
  }
  return made_count;
}

TEST_F(Faltrix, every_real_project_converts_without_a_crash) {
  if (testing::fixtures_dir().empty()) GTEST_SKIP() << "no fixtures";
  int converted = 0;
  int audio_tracks_made = 0;
  for (const fs::directory_entry& entry : fs::directory_iterator(testing::fixtures_dir() / "rpp")) {
    const std::string ext = entry.path().extension().string();
    if (!entry.is_regular_file() || (ext != ".rpp" && ext != ".RPP")) continue;
    SCOPED_TRACE(entry.path().filename().string());
    const std::string out = root_ + "/" + std::to_string(converted++);
    const Outcome o = run({entry.path().string(), "-o", out + "/S", "--reference"});
    ASSERT_TRUE(o.code == 0 || o.code == 1) << o.out;
    if (o.code == 1) {
      EXPECT_NE(o.out.find("Not converted: "), std::string::npos) << o.out;
      continue;
    }
    const Bytes stored = testing::read_file(out + "/S/S.ptx");
    Tree tree;
    Bytes plain;
    EXPECT_EQ(testing::failure_of([&] { ptxtree::load_proven(tree, stored, plain); }),
              "no failure");
    // Every track of the project that plays audio is in the session, or the notes say why not.
    audio_tracks_made += audio_tracks_in_session(entry.path(), out + "/S/S.ptx", o.out);
  }
  EXPECT_GT(converted, 10);
  EXPECT_GE(audio_tracks_made, 10);
}

// The projects whose media the fixtures hold, each copied with its media into a folder of its
// own and converted with the audio copied: every track that plays a stored file is made.
TEST_F(Faltrix, the_real_projects_with_their_media_make_their_audio_tracks) {
  if (testing::fixtures_dir().empty()) GTEST_SKIP() << "no fixtures";
  const fs::path folder = testing::fixtures_dir() / "rpp";
  int projects = 0;
  int audio_tracks_made = 0;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    const std::string file = entry.path().filename().string();
    const std::string ext = entry.path().extension().string();
    const std::size_t cut = file.find("__");
    if (!entry.is_regular_file() || (ext != ".rpp" && ext != ".RPP") || cut == std::string::npos)
      continue;
    const fs::path media = folder / (file.substr(0, cut) + "__media");
    if (!fs::is_directory(media)) continue;
    SCOPED_TRACE(file);
    const std::string work = root_ + "/" + std::to_string(projects++);
    fs::create_directories(work);
    fs::copy(media, work, fs::copy_options::recursive);
    fs::copy_file(entry.path(), work + "/" + file);
    const Outcome o = run({work + "/" + file, "-o", work + "/out/S"});
    ASSERT_EQ(o.code, 0) << o.out;
    audio_tracks_made += audio_tracks_in_session(work + "/" + file, work + "/out/S/S.ptx", o.out);
  }
  EXPECT_GE(projects, 3);
  // Ambient, Gunshot; Vox, Zoom (monitor); vox (primary); Track 1.
  EXPECT_GE(audio_tracks_made, 6);
}

// A project of a mono "Gtr" and a stereo "Keys" track, their WAVs made with sox: the tracks
// step is recorded with both tracks and their widths, and the session reads back with them.
TEST_F(Faltrix, a_project_of_a_mono_and_a_stereo_track_writes_both_tracks) {
  const std::string gtr = root_ + "/gtr.wav";
  const std::string keys = root_ + "/keys.wav";
  ASSERT_TRUE(testing::run_program({"sox", "-n", "-r", "48000", "-b", "24", "-c", "1", gtr,
                                    "synth", "1", "sine", "440"}));
  ASSERT_TRUE(testing::run_program({"sox", "-n", "-r", "48000", "-b", "24", "-c", "2", keys,
                                    "synth", "1", "sine", "220"}));
  auto track = [](const std::string& name, const std::string& file) {
    return "  <TRACK\n    NAME " + name + "\n    <ITEM\n      POSITION 0\n      LENGTH 1\n"
           "      NAME " + name + "\n      <SOURCE WAVE\n        FILE \"" + file +
           "\"\n      >\n    >\n  >\n";
  };
  const std::string p = project("<REAPER_PROJECT 0.1 \"7.0\" 1700000000\n  SAMPLERATE 48000 0 0\n" +
                                track("Gtr", gtr) + track("Keys", keys) + ">\n");
  const Outcome o = run({p, "-o", root_ + "/out/S"});
  ASSERT_EQ(o.code, 0) << o.out;
  EXPECT_NE(o.out.find("\nClips: 2 track(s), 2 clip(s) from 2 track-and-file run(s)"),
            std::string::npos)
      << o.out;
  // The details file holds the note list: the element's summary counts the two tracks.
  const std::string details = testing::read_file(root_ + "/out/S/S-quorvel-details.txt");
  EXPECT_NE(details.find("\nClips: 2 tracks, 2 clips from 2 track-and-file runs"),
            std::string::npos)
      << details;
  const std::string report = testing::read_file(root_ + "/out/S/S-quorvel-report.txt");
  EXPECT_NE(report.find("2 tracks (2 audio/aux, 0 instrument)"), std::string::npos) << report;
  // The tracks step was asked for both tracks with their widths, once; the report's track list
  // reads the widths from it.
  std::vector<std::vector<std::string>> asked;
  for (const StepEntry& step : steps_)
    if (step.script == "addtracks.py") asked.push_back(step.args);
  EXPECT_EQ(asked, (std::vector<std::vector<std::string>>{{"Gtr:mono", "Keys:stereo"}}));
  EXPECT_NE(report.find("mono audio\n"), std::string::npos) << report;
  EXPECT_NE(report.find("stereo audio\n"), std::string::npos) << report;

  const Bytes stored = testing::read_file(root_ + "/out/S/S.ptx");
  Tree tree;
  Bytes plain;
  ASSERT_EQ(testing::failure_of([&] { ptxtree::load_proven(tree, stored, plain); }), "no failure");
  const std::vector<SessionTrack> tracks = sessread::session_tracks(stored, {true, true, true});
  ASSERT_EQ(tracks.size(), 2u);
  EXPECT_EQ(tracks[0].name, "Gtr");
  EXPECT_EQ(tracks[1].name, "Keys");
  SessionView view;
  view.read(tree, plain, false, true);
  ASSERT_EQ(view.tracks.size(), 2u);
  EXPECT_EQ(view.tracks[0].channels, 1u);
  EXPECT_EQ(view.tracks[1].channels, 2u);
}

// A project of that many audio files (short sox tones, four tracks) converts, and the session
// read back holds every file, and every item as a clip of its own file on its track's
// playlist; the inputs are left as they were. The file counts 0x5a, 0x15a and 0x25a, the
// files' numbers and the clip counts on the way pass the byte 0x5a that marks a block.
void Faltrix::converts_with_every_clip(int files) {
  const std::string media = root_ + "/Media/";
  fs::create_directories(media);
  ASSERT_TRUE(testing::run_program({"sox", "-n", "-r", "48000", "-b", "16", "-c", "1",
                                    media + "i1.wav", "synth", "0.05", "sine", "440"}));
  for (int k = 2; k <= files; ++k)
    fs::copy_file(media + "i1.wav", media + "i" + std::to_string(k) + ".wav");
  const Bytes tone = testing::read_file(media + "i1.wav");
  std::string text = "<REAPER_PROJECT 0.1 \"7.0\" 1700000000\n  SAMPLERATE 48000 0 0\n";
  const int per_track = (files + 3) / 4;
  for (int k = 1; k <= files; ++k) {
    if ((k - 1) % per_track == 0)
      text += (k == 1 ? "" : "  >\n") + std::string("  <TRACK\n    NAME T") +
              std::to_string((k - 1) / per_track + 1) + "\n";
    text += "    <ITEM\n      POSITION " + std::to_string((k - 1) % per_track) +
            "\n      LENGTH 0.05\n      NAME take" + std::to_string(k) +
            "\n      <SOURCE WAVE\n        FILE \"" + media + "i" + std::to_string(k) +
            ".wav\"\n      >\n    >\n";
  }
  text += "  >\n>\n";
  const std::string p = project(text);
  const Outcome o = run({p, "-o", root_ + "/out/S"});
  ASSERT_EQ(o.code, 0) << o.out;
  EXPECT_NE(o.out.find(compat::format(
                "\nClips: 4 track(s), %lu clip(s) from %lu track-and-file run(s)", files, files)),
            std::string::npos)
      << o.out;
  EXPECT_EQ(testing::read_file(p), text);
  EXPECT_EQ(testing::read_file(media + "i" + std::to_string(files) + ".wav"), tone);

  const Bytes stored = testing::read_file(root_ + "/out/S/S.ptx");
  Tree tree;
  Bytes plain;
  ASSERT_EQ(testing::failure_of([&] { ptxtree::load_proven(tree, stored, plain); }), "no failure");
  const ClipIndex index = make_clip_index(tree, plain);
  EXPECT_EQ(index.file_count, static_cast<std::uint32_t>(files));
  ClipStore store;
  const ClipList list = read_clip_list(*index.clip_list, store);
  std::set<std::uint32_t> files_played;
  std::size_t rows = 0;
  for (const ClipIndexPlaylist& playlist : index.playlists)
    for (const Node* row : playlist.block->parts) {
      if (!row->is_block()) continue;
      ++rows;
      const Bytes& run = ptxtree::first_104f_run(*row)->data;
      const ClipRecord* clip = list.at(compat::read_u32_le(run.data() + 2));
      EXPECT_TRUE(clip->has_file);
      files_played.insert(clip->file_number);
    }
  EXPECT_EQ(rows, static_cast<std::size_t>(files));
  EXPECT_EQ(files_played.size(), static_cast<std::size_t>(files));
  EXPECT_EQ(sessread::session_tracks(stored, {true, true, true}).size(), 4u);
}

TEST_F(Faltrix, a_project_of_90_audio_files_converts_with_every_clip) {
  converts_with_every_clip(90);
}

TEST_F(Faltrix, a_project_of_346_audio_files_converts_with_every_clip) {
  converts_with_every_clip(346);
}

TEST_F(Faltrix, a_project_of_602_audio_files_converts_with_every_clip) {
  converts_with_every_clip(602);
}

// REAPER may leave a NUL byte after the root's closing line: such a project converts, with its
// track and clip, and is left as it was; a NUL byte followed by other text is still refused, and
// the refused run leaves no folder.
TEST_F(Faltrix, a_project_ending_in_a_nul_byte_converts) {
  const std::string wav = root_ + "/gtr.wav";
  ASSERT_TRUE(testing::run_program({"sox", "-n", "-r", "48000", "-b", "24", "-c", "1", wav,
                                    "synth", "0.2", "sine", "440"}));
  const std::string text =
      "<REAPER_PROJECT 0.1 \"7.0\" 1700000000\n  SAMPLERATE 48000 0 0\n  <TRACK\n    NAME Gtr\n"
      "    <ITEM\n      POSITION 0\n      LENGTH 0.2\n      NAME gtr\n      <SOURCE WAVE\n"
      "        FILE \"" + wav + "\"\n      >\n    >\n  >\n>\n";
  const std::string p = project(text + std::string(1, '\0'));
  const Outcome o = run({p, "-o", root_ + "/out/S"});
  ASSERT_EQ(o.code, 0) << o.out;
  EXPECT_EQ(testing::read_file(p), text + std::string(1, '\0'));
  const std::vector<SessionTrack> tracks =
      sessread::session_tracks(testing::read_file(root_ + "/out/S/S.ptx"), {true, true, true});
  ASSERT_EQ(tracks.size(), 1u);
  EXPECT_EQ(tracks[0].name, "Gtr");
  EXPECT_NE(o.out.find("\nClips: 1 track(s), 1 clip(s) from 1 track-and-file run(s)"),
            std::string::npos)
      << o.out;

  const std::string garbage = project(text + std::string("\0\nX\n", 4));
  const Outcome refused = run({garbage, "-o", root_ + "/refused/S"});
  EXPECT_EQ(refused.code, 1);
  EXPECT_EQ(refused.out,
            "Not converted: not a REAPER project (does not begin with REAPER's project header)\n");
  EXPECT_FALSE(fs::exists(root_ + "/refused"));
}

// Every file and folder under the folder, relative to it, folders ending in "/".
std::set<std::string> listing(const std::string& folder) {
  std::set<std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(folder))
    out.insert(fs::relative(e.path(), folder).string() + (e.is_directory() ? "/" : ""));
  return out;
}

// Items placed before the session's start, or past the starts a track holds, each cost that
// item alone: its " NOT WRITTEN" note, and the rest of the project converts. The project and
// its media are left as they were, and nothing is written outside the -o folder.
TEST_F(Faltrix, an_item_before_the_sessions_start_is_not_written_and_the_rest_converts) {
  const std::string wav = root_ + "/a.wav";
  ASSERT_TRUE(testing::run_program({"sox", "-n", "-r", "48000", "-b", "24", "-c", "1", wav,
                                    "synth", "4", "sine", "440"}));
  auto item = [&](const char* position) {
    return std::string("    <ITEM\n      POSITION ") + position +
           "\n      LENGTH 1\n      <SOURCE WAVE\n        FILE \"" + wav + "\"\n      >\n    >\n";
  };
  const std::string p = project("<REAPER_PROJECT 0.1 \"7.0\" 1700000000\n  SAMPLERATE 48000 0 0\n"
                                "  <TRACK\n    NAME Gtr\n" +
                                item("-1") + item("-0.25") + item("2") + item("89478.5") +
                                "  >\n>\n");
  const std::string project_sha = ptxtree::sha256_hex(testing::read_file(p));
  const std::string wav_sha = ptxtree::sha256_hex(testing::read_file(wav));
  const std::set<std::string> before = listing(root_);

  const Outcome o = run({p, "-o", root_ + "/out/S"});
  ASSERT_EQ(o.code, 0) << o.out;
  auto count = [&](const std::string& text) {
    std::size_t n = 0;
    for (std::size_t at = o.out.find(text); at != std::string::npos; at = o.out.find(text, at + 1))
      ++n;
    return n;
  };
  EXPECT_EQ(count("\nClip NOT WRITTEN (track 'Gtr', item at line "), 3u) << o.out;
  EXPECT_EQ(count("): a POSITION before the session's start\n"), 2u) << o.out;
  EXPECT_EQ(count("): a POSITION past the starts a track holds (2^32 samples)\n"), 1u) << o.out;
  EXPECT_EQ(count("\nClips: 1 track(s), 1 clip(s) from 1 track-and-file run(s)"), 1u) << o.out;
  EXPECT_EQ(ptxtree::sha256_hex(testing::read_file(p)), project_sha);
  EXPECT_EQ(ptxtree::sha256_hex(testing::read_file(wav)), wav_sha);
  std::set<std::string> added;
  for (const std::string& path : listing(root_))
    if (!before.count(path)) added.insert(path);
  for (const std::string& path : added)
    EXPECT_EQ(path.rfind("out/", 0), 0u) << path;
  EXPECT_TRUE(added.count("out/S/S.ptx"));

  // The session read back holds the track with the one clip that was written.
  const std::vector<SessionTrack> tracks =
      sessread::session_tracks(testing::read_file(root_ + "/out/S/S.ptx"), {true, true, true});
  ASSERT_EQ(tracks.size(), 1u);
  EXPECT_EQ(tracks[0].name, "Gtr");
  const std::string report = testing::read_file(root_ + "/out/S/S-quorvel-report.txt");
  EXPECT_NE(report.find("NOT WRITTEN"), std::string::npos) << report;
}

// A looped item whose later passes would start past the starts a track holds costs only those
// passes: the passes before them are written as clips, the rest get their " NOT WRITTEN" note,
// and the other items of the project convert, on a wide track too. The project and its media
// are left as they were.
TEST_F(Faltrix, a_loop_running_past_the_starts_a_track_holds_loses_only_those_passes) {
  const std::string wav = root_ + "/a.wav", six = root_ + "/six.wav";
  ASSERT_TRUE(testing::run_program({"sox", "-n", "-r", "48000", "-b", "24", "-c", "1", wav,
                                    "synth", "1", "sine", "440"}));
  ASSERT_TRUE(testing::run_program({"sox", "-n", "-r", "48000", "-b", "24", "-c", "6", six,
                                    "synth", "2", "sine", "440"}));
  auto item = [&](const char* position, const char* length, bool loop,
                  const std::string& file) {
    return std::string("    <ITEM\n      POSITION ") + position + "\n      LENGTH " + length +
           (loop ? "\n      LOOP 1\n      FADEOUT 1 0.1 0 1 0 0 0" : "") +
           "\n      <SOURCE WAVE\n        FILE \"" + file + "\"\n      >\n    >\n";
  };
  // 89476 s at 48000 Hz is frame 4294848000; of the four one-second passes the fourth would
  // start at 4294992000, past 2^32 = 4294967296, and of the three two-second passes of the
  // six-channel file the third at 4295040000.
  const std::string p = project(
      "<REAPER_PROJECT 0.1 \"7.0\" 1700000000\n  SAMPLERATE 48000 0 0\n  <TRACK\n    NAME Gtr\n" +
      item("2", "1", false, wav) + item("89476", "4", true, wav) +
      "  >\n  <TRACK\n    NAME Keys\n" + item("0", "3", true, wav) +
      "  >\n  <TRACK\n    NAME Surround\n    NCHAN 6\n" + item("89476", "5", true, six) +
      "  >\n>\n");
  const std::string project_sha = ptxtree::sha256_hex(testing::read_file(p));
  const std::string wav_sha = ptxtree::sha256_hex(testing::read_file(wav));

  const Outcome o = run({p, "-o", root_ + "/out/S"});
  ASSERT_EQ(o.code, 0) << o.out;
  EXPECT_NE(o.out.find("): a looped item, 192000 frames of a file of 48000 from frame 0: written "
                       "as 3 clips, one a pass\n"),
            std::string::npos)
      << o.out;
  EXPECT_NE(o.out.find("\nLoop NOT WRITTEN (track 'Gtr', item at line "), std::string::npos)
      << o.out;
  EXPECT_NE(o.out.find("): the last 1 of its 4 passes, the first of them at frame 4294992000, "
                       "with the item's fade-out: a POSITION past the starts a track holds "
                       "(2^32 samples)\n"),
            std::string::npos)
      << o.out;
  EXPECT_NE(o.out.find("\nLoop NOT WRITTEN (track 3 'Surround', item '' at 89476 s): the last 1 "
                       "of its 3 passes, the first of them at frame 4295040000, with the item's "
                       "fade-out: a POSITION past the starts a track holds (2^32 samples)\n"),
            std::string::npos)
      << o.out;
  EXPECT_NE(o.out.find("\nWide tracks: 1 written\n"), std::string::npos) << o.out;
  EXPECT_EQ(o.out.find("Clip NOT WRITTEN"), std::string::npos) << o.out;
  // The wide track counts as the track and the two clips it is written as.
  EXPECT_NE(o.out.find("\nClips: 3 track(s), 9 clip(s) from 3 track-and-file run(s)"),
            std::string::npos)
      << o.out;
  EXPECT_EQ(ptxtree::sha256_hex(testing::read_file(p)), project_sha);
  EXPECT_EQ(ptxtree::sha256_hex(testing::read_file(wav)), wav_sha);

  // Read back: Gtr holds its item and three passes (the fade-out went with the fourth), Keys
  // its three passes and the fade-out row of the last, each of Surround's six playlists its
  // two passes.
  std::map<std::string, std::uint32_t> rows;
  for (const addalts::TrackPlaylists& t :
       addalts::track_playlists(testing::read_file(root_ + "/out/S/S.ptx"))) {
    ASSERT_EQ(t.playlists.size(), 1u) << t.track;
    rows[t.track] = t.playlists[0].rows;
  }
  EXPECT_EQ(rows, (std::map<std::string, std::uint32_t>{{"Gtr", 4}, {"Keys", 4}, {"Surround", 12}}));
  const std::string report = testing::read_file(root_ + "/out/S/S-quorvel-report.txt");
  EXPECT_NE(report.find("the last 1 of its 4 passes"), std::string::npos)
      << report;
}

// A looped item played at rate 1.5 whose file is at 96 kHz, in a 48 kHz project with another
// item at 48 kHz: its clip plays a loop file made of the file converted to 48 kHz (the writing
// pass plans it through the converted copy, which is then not kept), and the session read back
// holds the loop file and the other file.
TEST_F(Faltrix, a_looped_stretched_item_of_a_file_at_another_rate_plays_its_loop_file) {
  const std::string fast = root_ + "/fast.wav", even = root_ + "/even.wav";
  ASSERT_TRUE(testing::run_program({"sox", "-n", "-r", "96000", "-b", "24", "-c", "2", fast,
                                    "synth", "2", "sine", "440"}));
  ASSERT_TRUE(testing::run_program({"sox", "-n", "-r", "48000", "-b", "24", "-c", "2", even,
                                    "synth", "1", "sine", "220"}));
  const std::string p = project(
      "<REAPER_PROJECT 0.1 \"7.0\" 1700000000\n  SAMPLERATE 48000 0 0\n  <TRACK\n    NAME Gtr\n"
      "    <ITEM\n      POSITION 0\n      LENGTH 5\n      LOOP 1\n"
      "      PLAYRATE 1.5 1 0 -1 0 0.0025\n      <SOURCE WAVE\n        FILE \"" + fast +
      "\"\n      >\n    >\n    <ITEM\n      POSITION 10\n      LENGTH 1\n"
      "      <SOURCE WAVE\n        FILE \"" + even + "\"\n      >\n    >\n  >\n>\n");
  const std::string fast_sha = ptxtree::sha256_hex(testing::read_file(fast));

  const Outcome o = run({p, "-o", root_ + "/out/S"});
  ASSERT_EQ(o.code, 0) << o.out;
  EXPECT_EQ(o.out.find("NOT WRITTEN (track 'Gtr'"), std::string::npos) << o.out;
  EXPECT_NE(o.out.find("): a looped item played at rate 1.5, 240000 frames of a file of 96000 "
                       "from frame 0: written as ONE stretched clip of a file that holds the "
                       "loop"),
            std::string::npos)
      << o.out;
  EXPECT_NE(o.out.find("\nClips: 1 track(s), 2 clip(s)"), std::string::npos) << o.out;
  const std::string audio = root_ + "/out/S/Audio Files/";
  EXPECT_NE(o.out.find("NOTE: the copy " + audio + "fast.wav is not kept: no written clip "
                       "plays it\n"),
            std::string::npos)
      << o.out;
  EXPECT_FALSE(fs::exists(audio + "fast.wav"));
  // The loop: 360000 frames (five seconds at rate 1.5) of the file at 48 kHz.
  const AudioFile loop = read_audio_file(testing::read_file(audio + "fast_loop1.wav"), "loop");
  EXPECT_EQ(loop.rate, 48000u);
  EXPECT_EQ(loop.buffer.channels, 2u);
  EXPECT_EQ(loop.buffer.frames(), 360000u);
  EXPECT_EQ(ptxtree::sha256_hex(testing::read_file(fast)), fast_sha);

  EXPECT_EQ(session_files(), (std::set<Bytes>{"even.wav", "fast_loop1.wav"}));
}

// A looped item played at rate 1.5 whose file is a FLAC: its loop file is made of the FLAC's
// decoded copy, a WAV, and named so (the FLAC's extension would hide it from the probe).
TEST_F(Faltrix, a_looped_stretched_item_of_a_decoded_file_plays_its_loop_file) {
  const std::string flac = root_ + "/tone.flac";
  ASSERT_TRUE(testing::run_program({"sox", "-n", "-r", "48000", "-b", "24", "-c", "2", flac,
                                    "synth", "2", "sine", "440"}));
  const std::string p = project(
      "<REAPER_PROJECT 0.1 \"7.0\" 1700000000\n  SAMPLERATE 48000 0 0\n  <TRACK\n    NAME Gtr\n"
      "    <ITEM\n      POSITION 0\n      LENGTH 5\n      LOOP 1\n"
      "      PLAYRATE 1.5 1 0 -1 0 0.0025\n      <SOURCE FLAC\n        FILE \"" + flac +
      "\"\n      >\n    >\n  >\n>\n");
  const Outcome o = run({p, "-o", root_ + "/out/S"});
  ASSERT_EQ(o.code, 0) << o.out;
  EXPECT_EQ(o.out.find("NOT WRITTEN (track 'Gtr'"), std::string::npos) << o.out;
  EXPECT_NE(o.out.find("\nClips: 1 track(s), 1 clip(s)"), std::string::npos) << o.out;
  const std::string loop = root_ + "/out/S/Audio Files/tone_loop1.wav";
  const AudioFile file = read_audio_file(testing::read_file(loop), "loop");
  EXPECT_EQ(file.buffer.frames(), 360000u);
  EXPECT_FALSE(fs::exists(root_ + "/out/S/Audio Files/tone_loop1.flac"));
  EXPECT_EQ(session_files(), (std::set<Bytes>{"tone_loop1.wav"}));
}

// A project whose tracks keep other takes on alternate playlists and whose last track plays a
// six-channel file converts whole: the wide track is written after the alternates were, and
// the session read back holds every track with its playlists and their clips.
TEST_F(Faltrix, alternate_playlists_and_a_wide_track_are_both_written) {
  const std::string mono = root_ + "/m.wav", stereo = root_ + "/s.wav", six = root_ + "/six.wav";
  for (const auto& [path, channels] :
       {std::pair{mono, "1"}, std::pair{stereo, "2"}, std::pair{six, "6"}})
    ASSERT_TRUE(testing::run_program({"sox", "-n", "-r", "48000", "-b", "24", "-c", channels,
                                      path, "synth", "2", "sine", "440"}));
  auto item = [](const std::string& file, const char* position, const std::string& take) {
    std::string text = std::string("    <ITEM\n      POSITION ") + position +
                       "\n      LENGTH 1\n      NAME i\n      <SOURCE WAVE\n        FILE \"" +
                       file + "\"\n      >\n";
    if (!take.empty())
      text += "      TAKE\n      NAME alt\n      <SOURCE WAVE\n        FILE \"" + take +
              "\"\n      >\n";
    return text + "    >\n";
  };
  const std::string p = project(
      "<REAPER_PROJECT 0.1 \"7.0\" 1700000000\n  SAMPLERATE 48000 0 0\n  <TRACK\n    NAME A\n" +
      item(mono, "0", mono) + item(mono, "1.5", "") + "  >\n  <TRACK\n    NAME B\n" +
      item(stereo, "0", stereo) + "  >\n  <TRACK\n    NAME W\n    NCHAN 6\n" +
      item(six, "0.5", "") + "  >\n>\n");
  const Outcome o = run({p, "-o", root_ + "/out/S"});
  ASSERT_EQ(o.code, 0) << o.out;
  EXPECT_NE(o.out.find("\nWide tracks: 1 written\n"), std::string::npos) << o.out;
  // The step's record of its blocks is for support: in the details file, not on the console.
  const std::string blocks =
      "Wide track: 0x1015 count 4 -> 5; 0x1054 count 6 -> 12 (playlists 3 to 8); 2 alternate "
      "playlist(s) after the tracks' own: 0x1014 records 2 to 3 -> 3 to 4, their playlists 3 to "
      "5 -> 9 to 11";
  // (the details file's long lines are rewrapped, their counts' "(s)" resolved)
  const std::string wrapped = std::regex_replace(blocks, std::regex("playlist\\(s\\)"), "playlists");
  EXPECT_EQ(o.out.find(blocks), std::string::npos) << o.out;
  EXPECT_NE(std::regex_replace(testing::read_file(root_ + "/out/S/S-quorvel-details.txt"),
                               std::regex("\\s+"), " ")
                .find(wrapped),
            std::string::npos);

  const Bytes stored = testing::read_file(root_ + "/out/S/S.ptx");
  std::vector<std::string> tracks;
  for (const SessionTrack& t : sessread::session_tracks(stored, {true, true, true}))
    tracks.push_back(t.name + ":" + t.kind_name);
  EXPECT_EQ(tracks, (std::vector<std::string>{"A:audio", "B:audio", "W:audio", "W (1):aux",
                                              "W (2):aux"}));
  std::vector<std::string> playlists;
  for (const addalts::TrackPlaylists& t : addalts::track_playlists(stored)) {
    std::string line = t.track + ":";
    for (const addalts::PlaylistEntry& e : t.playlists)
      line += " " + e.name + "=" + std::to_string(e.rows);
    playlists.push_back(line);
  }
  // A's own playlist holds its two items, its alternate the other take; B's stereo playlists
  // and alternate hold one clip a channel; W's six playlists one clip each.
  EXPECT_EQ(playlists, (std::vector<std::string>{"A: A=2 A.01=1", "B: B=2 B.01=2", "W: W=6"}));
}

// A track name holding control characters, a terminal escape sequence and bytes that are not
// UTF-8 reaches the console, the report and the details file escaped, never as it is.
TEST_F(Faltrix, a_strange_track_name_is_shown_escaped_everywhere) {
  const std::string p = one_track_project("a\x1b[31mred\x07\xff\xfe b");
  ASSERT_FALSE(p.empty());
  const Outcome o = run({p, "-o", root_ + "/out/S"});
  ASSERT_EQ(o.code, 0) << o.out;
  const std::string report = testing::read_file(root_ + "/out/S/S-quorvel-report.txt");
  const std::string details = testing::read_file(root_ + "/out/S/S-quorvel-details.txt");
  for (const std::string* text : {&o.out, &report, &details}) {
    for (char c : *text) {
      const auto b = static_cast<unsigned char>(c);
      ASSERT_TRUE(b >= 0x20 ? b < 0x7f : b == '\n') << static_cast<int>(b) << "\n" << *text;
    }
  }
  EXPECT_NE(report.find("\n  1   a\\x1b[31mred\\x07\\udcff\\udcfe b "), std::string::npos) << report;
}

// A track name of 20 MB is read as its first 1024 bytes: the run takes no time to speak of, the
// console, the report and the details file stay small, the session's track keeps the 255 bytes
// Pro Tools keeps, and the project is left as it was.
TEST_F(Faltrix, a_huge_track_name_is_cut_where_it_is_read) {
  const std::string p = one_track_project(std::string(20'000'000, 'x'));
  ASSERT_FALSE(p.empty());
  const std::string project_sha = ptxtree::sha256_hex(testing::read_file(p));
  const Outcome o = run({p, "-o", root_ + "/out/S"});
  ASSERT_EQ(o.code, 0) << o.out.substr(0, 4000);
  EXPECT_NE(o.out.find("NOTE (line 4 of the project): a NAME of 20000000 bytes, read as its "
                       "first 1024 (cut after a whole character; Pro Tools keeps 255 bytes of a "
                       "name)\n"),
            std::string::npos)
      << o.out.substr(0, 4000);
  EXPECT_LT(o.out.size(), 65536u);
  for (const char* file : {"/out/S/S-quorvel-report.txt", "/out/S/S-quorvel-details.txt"})
    EXPECT_LT(testing::read_file(root_ + file).size(), 65536u) << file;
  const std::vector<SessionTrack> tracks =
      sessread::session_tracks(testing::read_file(root_ + "/out/S/S.ptx"), {true, true, true});
  ASSERT_EQ(tracks.size(), 1u);
  EXPECT_EQ(tracks[0].name, std::string(255, 'x'));
  EXPECT_EQ(ptxtree::sha256_hex(testing::read_file(p)), project_sha);
}

// A project of one track whose one item plays a 6-channel WAV made with sox: the session holds
// the 5.1 wide track routed to its internal 5.1 bus, the bus with its ten sub-paths in the I/O
// setup and in the bus table, and the two mono returns fed by the bus's .L and .C, placed after
// the wide track; nothing says the bus was not written.
TEST_F(Faltrix, a_six_channel_track_gets_its_5_1_bus_and_returns) {
  const std::string wav = root_ + "/surround.wav";
  ASSERT_TRUE(testing::run_program({"sox", "-n", "-r", "48000", "-b", "24", "-c", "6", wav,
                                    "synth", "1", "sine", "440"}));
  const std::string p = project(
      "<REAPER_PROJECT 0.1 \"7.0\" 1700000000\n  SAMPLERATE 48000 0 0\n  <TRACK\n"
      "    NAME Surround\n    NCHAN 6\n    <ITEM\n      POSITION 0\n      LENGTH 1\n"
      "      NAME Surround\n      <SOURCE WAVE\n        FILE \"" + wav + "\"\n      >\n    >\n"
      "  >\n>\n");
  const Outcome o = run({p, "-o", root_ + "/out/S"});
  ASSERT_EQ(o.code, 0) << o.out;
  const std::string details = testing::read_file(root_ + "/out/S/S-quorvel-details.txt");
  const std::string report = testing::read_file(root_ + "/out/S/S-quorvel-report.txt");
  EXPECT_NE(details.find("\naddbus: 0x2603 bus table: 39 -> 50 records"), std::string::npos)
      << details;
  EXPECT_NE(details.find("\nWide tracks: 1 written\n"), std::string::npos) << details;
  for (const std::string* text : {&details, &report})
    for (const std::string& line : str_split(*text, '\n'))
      if (compat::contains(line, "NOT WRITTEN")) {
        EXPECT_FALSE(compat::contains(line, "bus") || compat::contains(line, "Bus") ||
                     compat::contains(line, "Wide") || compat::contains(line, "Surround"))
            << line;
      }

  const Bytes stored = testing::read_file(root_ + "/out/S/S.ptx");
  Tree tree;
  Bytes plain;
  ASSERT_EQ(testing::failure_of([&] { ptxtree::load_proven(tree, stored, plain); }), "no failure");
  // The bus and its sub-paths after the template's last bus.
  std::map<Bytes, addbus::PathEntry> paths;
  ASSERT_EQ(testing::failure_of([&] {
              for (const addbus::PathEntry& e : addbus::read_paths(tree)) paths[e.name] = e;
            }),
            "no failure");
  ASSERT_EQ(paths.count("5.1"), 1u);
  const addbus::PathEntry bus = paths["5.1"];
  EXPECT_EQ(bus.place, 45u);
  EXPECT_EQ(bus.channels, (std::vector<std::int32_t>{27, 28, 29, 30, 31, 32}));
  for (const char* suffix : {".5.0", ".Quad", ".LCR", ".Stereo", ".L", ".C", ".R", ".Ls", ".Rs",
                             ".LFE"}) {
    const Bytes name = Bytes("5.1") + suffix;
    ASSERT_EQ(paths.count(name), 1u) << name;
    EXPECT_TRUE(paths[name].has_parent && paths[name].parent == 45) << name;
  }
  std::size_t table_entries = 0;
  for (const Node* part : tree.parts)
    if (part->is_block() && part->ctype == 0x2603)
      for (const Node* e : part->parts)
        if (e->is_block() && ptxtree::read_pt_string(e->parts[0]->data, 2).text.starts_with("5.1"))
          ++table_entries;
  EXPECT_EQ(table_entries, 11u);

  // The tracks: the wide track, then its returns.
  std::vector<std::string> names;
  for (const SessionTrack& t : sessread::session_tracks(stored, {true, true, true}))
    names.push_back(t.kind_name + " " + t.name);
  EXPECT_EQ(names, (std::vector<std::string>{"audio Surround", "aux Surround (1)",
                                             "aux Surround (2)"}));
  // The session view, the adding steps' reader, takes mono and stereo tracks only: it stops at
  // the wide track, as it is taught to.
  SessionView view;
  EXPECT_EQ(testing::failure_of([&] { view.read(tree, plain, false, true); }),
            "Refuse: track 1 b'Surround': the bytes after its name are 060000000000 (not a mono or "
            "stereo track made by Pro Tools 2026)");
  // The wide track's output places name the bus; each return's input is its channel's path.
  Tree fresh;
  Bytes fresh_plain;
  ptxtree::load_proven(fresh, stored, fresh_plain);
  const TrackList list(fresh, fresh_plain, TrackListOptions{true, true, true});
  ASSERT_EQ(list.strips.size(), 3u);
  std::size_t outputs = 0;
  for (const Node* b : ptxtree::walk(*list.strips[0]))
    if (b->ctype == 0x260e && b->parts[0]->data.size() > 40) {
      EXPECT_EQ(b->parts[0]->data.substr(8, 12), bus.path_id);
      EXPECT_EQ(ptxtree::read_pt_string(b->parts[0]->data, 36).text, "5.1");
      ++outputs;
    }
  EXPECT_GE(outputs, 1u);
  for (std::size_t i = 1; i < 3; ++i) {
    Node* group = ptxtree::first_child_with_id(*list.strips[i], 0x261b);
    ASSERT_NE(group, nullptr);
    const std::vector<Node*> slots = ptxtree::children_with_id(*group, 0x260d);
    ASSERT_FALSE(slots.empty());
    const Bytes& run = group->parts[ptxtree::index_of_part(*group, slots.back()) + 1]->data;
    EXPECT_EQ(ptxtree::read_pt_string(run, 53).text, i == 1 ? "5.1.L" : "5.1.C");
  }
}

// A project made around a movie of ffmpeg's: the conversion writes its VIDEO track, the movie
// copied into the session's Video Files, and the session's own readers find the track and its
// clip; the report files exist.
TEST_F(Faltrix, a_project_around_a_movie_gets_its_video_track) {
  const std::string movie = root_ + "/Movies/movie.mp4";
  ASSERT_TRUE(make_movie(movie, "1280x720", 50));
  const std::string p = project(
      "<REAPER_PROJECT 0.1 \"7.0\" 1700000000\n  SAMPLERATE 48000 0 0\n"
      "  <TRACK\n    NAME Picture\n    <ITEM\n      POSITION 1\n      LENGTH 1.2\n"
      "      SOFFS 0.4\n      NAME movie.mp4\n      <SOURCE VIDEO\n        FILE \"" +
      movie + "\"\n      >\n    >\n  >\n>\n");
  const Outcome o = run({p, "-o", root_ + "/out/S"});
  ASSERT_EQ(o.code, 0) << o.out;
  const std::string copy = root_ + "/out/S/Video Files/movie.mp4";
  EXPECT_EQ(testing::read_file(copy), testing::read_file(movie));
  EXPECT_NE(o.out.find("\nVideo: 1 video track(s) of movie.mp4 written, the file copied into " +
                       root_ + "/out/S/Video Files\n"),
            std::string::npos)
      << o.out;
  // The video step's record of its blocks is for support: the details file holds it.
  EXPECT_EQ(o.out.find("\nVideo: video track 'Picture': "), std::string::npos) << o.out;
  EXPECT_NE(std::regex_replace(testing::read_file(root_ + "/out/S/S-quorvel-details.txt"),
                               std::regex("\\s+"), " ")
                .find("Video: video track 'Picture': the video file movie.mp4: 50 frames at 25.0 "
                      "fps, 1280 x 720; its path tree ("),
            std::string::npos);
  EXPECT_EQ(o.out.find("Video NOT WRITTEN"), std::string::npos) << o.out;

  const Bytes stored = testing::read_file(root_ + "/out/S/S.ptx");
  Tree tree;
  Bytes plain;
  ASSERT_EQ(testing::failure_of([&] { ptxtree::load_proven(tree, stored, plain); }), "no failure");
  const std::vector<SessionTrack> tracks = sessread::session_tracks(stored, {true, true, true});
  ASSERT_EQ(tracks.size(), 1u);
  EXPECT_EQ(tracks[0].name, "Picture");
  const std::vector<VideoTrackClips> back = read_video_clips(stored);
  ASSERT_EQ(back.size(), 1u);
  EXPECT_EQ(back[0].name, "Picture");
  EXPECT_EQ(back[0].frame_count, 50u);
  EXPECT_EQ(back[0].frame_rate, 25.0);
  ASSERT_EQ(back[0].placements.size(), 1u);
  // 1 s on, from 0.4 s into the movie, for 1.2 s: frames 10 to 40 at frame 25.
  EXPECT_EQ(back[0].placements[0].position, 25);
  EXPECT_EQ(back[0].placements[0].start, 10);
  EXPECT_EQ(back[0].placements[0].length, 30);
  EXPECT_FALSE(back[0].placements[0].whole);

  // The movie holds no sound: the details file says so of its item, as nothing REAPER plays;
  // the report counts the video once and lists nothing of it as lost.
  const std::regex blanks("\\s+");
  const std::string details = std::regex_replace(
      testing::read_file(root_ + "/out/S/S-quorvel-details.txt"), blanks, " ");
  EXPECT_TRUE(std::regex_search(
      details, std::regex("Clip NOT WRITTEN \\(track 'Picture', item at line [0-9]+\\): its video "
                          "movie\\.mp4 holds no sound \\(its picture is the video step's\\) "
                          "\\[silent\\]")))
      << details;
  const std::string report = testing::read_file(root_ + "/out/S/S-quorvel-report.txt");
  EXPECT_NE(report.find("\n1 track (0 audio/aux, 0 instrument, 1 video), 0 clips, 0 MIDI notes\n"),
            std::string::npos)
      << report;
  EXPECT_EQ(report.find("holds no sound"), std::string::npos) << report;
}

// A movie at a rate whose session video format was not measured: the video track is written,
// and the format it leaves as the session's stands under NOT WRITTEN in the report, with its
// track.
TEST_F(Faltrix, a_video_format_not_written_is_named_in_the_report) {
  const std::string movie = root_ + "/Movies/movie.mp4";
  ASSERT_TRUE(make_movie(movie, "640x480", 25));
  const std::string p = project(
      "<REAPER_PROJECT 0.1 \"7.0\" 1700000000\n  SAMPLERATE 48000 0 0\n"
      "  <TRACK\n    NAME Picture\n    <ITEM\n      POSITION 0\n      LENGTH 1\n"
      "      NAME movie.mp4\n      <SOURCE VIDEO\n        FILE \"" +
      movie + "\"\n      >\n    >\n  >\n>\n");
  const Outcome o = run({p, "-o", root_ + "/out/S"});
  ASSERT_EQ(o.code, 0) << o.out;
  EXPECT_NE(o.out.find("\nVideo NOT WRITTEN (video track 'Picture'): the session's video format: "
                       "NOT written (the video's size and rate, 640x480 at 25.0 fps, were not "
                       "measured)"),
            std::string::npos)
      << o.out;
  const std::string report = std::regex_replace(
      testing::read_file(root_ + "/out/S/S-quorvel-report.txt"), std::regex("\\s+"), " ");
  const std::size_t look = report.find(" NOT WRITTEN - ");
  ASSERT_NE(look, std::string::npos) << report;
  EXPECT_NE(report.find("video track 'Picture': the session's video format: NOT written (the "
                        "video's size and rate, 640x480 at 25.0 fps, were not measured)",
                        look),
            std::string::npos)
      << report;
  const std::vector<VideoTrackClips> back = read_video_clips(testing::read_file(root_ + "/out/S/S.ptx"));
  ASSERT_EQ(back.size(), 1u);
  EXPECT_EQ(back[0].name, "Picture");
}

// The report's track list says what the session holds of a track whose one item is a movie:
// its picture on a video track (named after the track's session name, "Picture.2" where a
// track before it is "Picture"), which holds no audio clip but is not empty; a movie that is
// not there makes no track, named with the video it loses rather than as an empty track.
TEST_F(Faltrix, a_video_track_is_listed_as_the_session_holds_it) {
  const std::string movie = root_ + "/Movies/movie.mp4";
  ASSERT_TRUE(make_movie(movie, "320x240", 25));
  ASSERT_TRUE(testing::run_program({"sox", "-n", "-r", "48000", "-c", "1", "-b", "24",
                                    root_ + "/tone.wav", "synth", "1", "sine", "440"}));
  const std::string audio = "  <TRACK\n    NAME Picture\n    <ITEM\n      POSITION 0\n"
                            "      LENGTH 1\n      <SOURCE WAVE\n        FILE \"" +
                            root_ + "/tone.wav\"\n      >\n    >\n  >\n";
  const auto video = [](const std::string& file) {
    return "  <TRACK\n    NAME Picture\n    <ITEM\n      POSITION 0\n      LENGTH 1\n"
           "      <SOURCE VIDEO\n        FILE \"" +
           file + "\"\n      >\n    >\n  >\n";
  };
  const struct {
    const char* name;
    std::string tracks;
    std::vector<std::string> session;  // the session's tracks, read back
    std::string line, rows;
  } cases[] = {
      {"the movie alone", video(movie), {"Picture"},
       "1 track (0 audio/aux, 0 instrument, 1 video), 0 clips",
       "  1   Picture                                0     0   0  video\n"},
      {"after a track of its name", audio + video(movie), {"Picture", "Picture.2"},
       "2 tracks (1 audio/aux, 0 instrument, 1 video), 1 clip",
       "  1   Picture                                1     0   0  mono audio\n"
       "  2   Picture                                0     0   0  video\n"},
      {"a movie that is not there", audio + video(root_ + "/Movies/gone.mp4"), {"Picture"},
       "1 track (1 audio/aux, 0 instrument), 1 clip",
       "  1   Picture                                1     0   0  mono audio\n"
       "  2   Picture                                0     0   0  not made\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(root_ + "/out");
    const std::string p =
        project("<REAPER_PROJECT 0.1 \"7.0\" 1700000000\n  SAMPLERATE 48000 0 0\n" + c.tracks +
                ">\n");
    const Outcome o = run({p, "-o", root_ + "/out/S"});
    ASSERT_EQ(o.code, 0) << o.out;
    std::vector<std::string> names;
    for (const SessionTrack& t : sessread::session_tracks(
             testing::read_file(root_ + "/out/S/S.ptx"), {true, true, true}))
      names.push_back(t.name);
    EXPECT_EQ(names, c.session);
    const std::string report = testing::read_file(root_ + "/out/S/S-quorvel-report.txt");
    EXPECT_NE(report.find("\n" + c.line + ", 0 MIDI notes\n"), std::string::npos) << report;
    EXPECT_NE(report.find("in Pro Tools\n" + c.rows + "\n"), std::string::npos) << report;
  }
  // The track not made is named with what it loses.
  const std::string report = testing::read_file(root_ + "/out/S/S-quorvel-report.txt");
  EXPECT_NE(report.find("its video items are not in the session"), std::string::npos) << report;
}

// The shipped library holds no Avid Trim, so the master's level stays on its fader with or
// without --plain-master: the master fader track holds REAPER's compressor as Dyn3, whose
// threshold makes up for the level, and no Trim.
TEST_F(Faltrix, the_master_level_stays_on_its_fader_with_or_without_plain_master) {
  const std::string p = project(
      "<REAPER_PROJECT 0.1 \"7.0\" 1700000000\n  SAMPLERATE 48000 0 0\n"
      "  MASTER_VOLUME 1.4125 0 -1 -1 1\n  <MASTERFXLIST\n" +
      testing::keyed_dyn_section(false) + "  >\n>\n");
  for (const bool plain : {false, true}) {
    SCOPED_TRACE(plain ? "--plain-master" : "by default");
    fs::remove_all(root_ + "/out");
    std::vector<std::string> args = {p, "-o", root_ + "/out/S"};
    if (plain) args.push_back("--plain-master");
    const Outcome o = run(args);
    ASSERT_EQ(o.code, 0) << o.out;
    EXPECT_NE(o.out.find("\nMaster fader: 'Master 1' at +3.0 dB\n"), std::string::npos) << o.out;
    EXPECT_NE(o.out.find("the threshold is written +3.0 dB from the project's"), std::string::npos)
        << o.out;
    std::vector<std::string> types;
    for (const addinsert::TrackInsert& insert :
         addinsert::read_track_inserts(testing::read_file(root_ + "/out/S/S.ptx"), ""))
      types.push_back(insert.track_name + ": " + insert.type_name);
    EXPECT_EQ(types, std::vector<std::string>{"Master 1: Dyn3 Compressor/Limiter"});
  }
}

// Under a master fader all the way down, the master's compressor is an inactive placeholder in
// the session, and the report says so: its --plain-master paragraph and its plug-in list (which
// read the master's "NOT written as Dyn3" line), against the inserts the session holds.
TEST_F(Faltrix, a_master_plugin_that_depends_on_the_level_is_reported_as_the_session_holds_it) {
  const std::string p = project(
      "<REAPER_PROJECT 0.1 \"7.0\" 1700000000\n  SAMPLERATE 48000 0 0\n"
      "  MASTER_VOLUME 0 0 -1 -1 1\n  <MASTERFXLIST\n" +
      testing::keyed_dyn_section(false) + "  >\n>\n");
  const Outcome o = run({p, "-o", root_ + "/out/S", "--plain-master"});
  ASSERT_EQ(o.code, 0) << o.out;
  std::vector<std::string> types;
  for (const addinsert::TrackInsert& insert :
       addinsert::read_track_inserts(testing::read_file(root_ + "/out/S/S.ptx"), ""))
    types.push_back(insert.track_name + ": " + insert.type_name);
  EXPECT_EQ(types, std::vector<std::string>{"Master 1: ReaComp"});
  const std::string report = testing::read_file(root_ + "/out/S/S-quorvel-report.txt");
  EXPECT_NE(report.find("REAPER before, so on the master 1 plug-in that depends on that level is\n"
                        "inserted inactive without its settings\n"),
            std::string::npos)
      << report;
  EXPECT_NE(report.find("  Master 1\n     1 [inactive] ReaComp                     - the master "
                        "fader is automated\n"),
            std::string::npos)
      << report;
}

// Items over the same span of one file share one clip, named after the first: every row of
// the session's playlists names that clip, and the console names each item whose own name the
// session therefore does not hold (a later one on the same track and one on another track).
TEST_F(Faltrix, items_over_one_span_share_the_first_items_clip_and_say_so) {
  ASSERT_TRUE(testing::run_program({"sox", "-n", "-r", "48000", "-c", "1", "-b", "24",
                                    root_ + "/mo.wav", "synth", "2", "sine", "330"}));
  const auto item = [this](const char* at, const char* name) {
    return std::string("    <ITEM\n      POSITION ") + at + "\n      LENGTH 1\n      NAME " + name +
           "\n      <SOURCE WAVE\n        FILE \"" + root_ + "/mo.wav\"\n      >\n    >\n";
  };
  const std::string p = project(
      "<REAPER_PROJECT 0.1 \"7.0\" 1700000000\n  SAMPLERATE 48000 0 0\n  <TRACK\n    NAME A\n" +
      item("0", "First") + item("1.5", "Later") + "  >\n  <TRACK\n    NAME B\n" +
      item("0", "Second") + "  >\n>\n");
  const Outcome o = run({p, "-o", root_ + "/out/S"});
  ASSERT_EQ(o.code, 0) << o.out;
  const Bytes stored = testing::read_file(root_ + "/out/S/S.ptx");
  Tree tree;
  Bytes plain;
  ASSERT_EQ(testing::failure_of([&] { ptxtree::load_proven(tree, stored, plain); }), "no failure");
  const ClipIndex index = make_clip_index(tree, plain);
  ClipStore store;
  const ClipList list = read_clip_list(*index.clip_list, store);
  std::vector<std::string> played;
  for (const ClipIndexPlaylist& playlist : index.playlists)
    for (const Node* row : playlist.block->parts) {
      if (!row->is_block()) continue;
      const Bytes& run = ptxtree::first_104f_run(*row)->data;
      played.push_back(list.at(compat::read_u32_le(run.data() + 2))->name);
    }
  EXPECT_EQ(played, (std::vector<std::string>{"First", "First", "First"}));
  for (const auto& [track, line, name] : {std::tuple{"A", "13", "Later"}, {"B", "24", "Second"}})
    EXPECT_NE(o.out.find(std::string("\nNOTE (track '") + track + "', item at line " + line +
                         "): it plays the same span of its file as the item 'First', and the "
                         "session holds one clip for both, named 'First': the item's own name '" +
                         name + "' is not in the session\n"),
              std::string::npos)
        << o.out;
  EXPECT_EQ(o.out.find("item's own name 'First'"), std::string::npos) << o.out;
}

// A movie with sound: its picture goes on the video track, and its sound, which this converter
// does not decode, is named as not written (the report's line for "Leave out the video's audio"
// counts it).
TEST_F(Faltrix, a_movie_whose_sound_is_not_written_says_so) {
  fs::create_directories(root_ + "/Movies");
  const std::string movie = root_ + "/Movies/talk.mp4";
  ASSERT_TRUE(testing::run_program({"ffmpeg", "-y", "-v", "error", "-f", "lavfi", "-i",
                                    "testsrc=size=320x240:rate=25", "-f", "lavfi", "-i",
                                    "sine=frequency=440:sample_rate=48000", "-frames:v", "50",
                                    "-t", "2", "-c:v", "libx264", "-preset", "ultrafast",
                                    "-pix_fmt", "yuv420p", "-c:a", "aac", movie}));
  const std::string p = project(
      "<REAPER_PROJECT 0.1 \"7.0\" 1700000000\n  SAMPLERATE 48000 0 0\n"
      "  <TRACK\n    NAME Picture\n    <ITEM\n      POSITION 0\n      LENGTH 2\n"
      "      <SOURCE VIDEO\n        FILE \"" + movie + "\"\n      >\n    >\n  >\n>\n");
  const struct {
    std::vector<std::string> extra;
    std::string why, report;
  } runs[] = {
      // Nothing on the command line hands in a decoded copy, so the note says no more than
      // the help does about where one could come from.
      {{}, "NOT written (this converter decodes no video's audio itself, and its command line "
           "takes no decoded copy of it; export the video's audio to a WAV beside it and put "
           "that on a track)\n", ""},
      {{"--no-video-audio"}, "NOT written, as \"Leave out the video's audio\" asks",
       "\"Leave out the video's audio\" is on: the audio of 1 video file is not in the\nsession"},
  };
  for (const auto& r : runs) {
    SCOPED_TRACE(r.why);
    fs::remove_all(root_ + "/out");
    std::vector<std::string> args = {p, "-o", root_ + "/out/S"};
    args.insert(args.end(), r.extra.begin(), r.extra.end());
    const Outcome o = run(args);
    ASSERT_EQ(o.code, 0) << o.out;
    EXPECT_NE(o.out.find("\nVideo: 1 video track(s) of talk.mp4 written"), std::string::npos)
        << o.out;
    // The item's line is the project file's: its <ITEM is the fifth line.
    EXPECT_NE(o.out.find("\nClip NOT WRITTEN (track 'Picture', item at line 5): the AUDIO of its "
                         "video talk.mp4: REAPER plays it with the picture; " + r.why),
              std::string::npos)
        << o.out;
    const std::string report = testing::read_file(root_ + "/out/S/S-quorvel-report.txt");
    EXPECT_NE(report.find("the AUDIO of its video talk.mp4"), std::string::npos) << report;
    if (!r.report.empty()) {
      EXPECT_NE(report.find(r.report), std::string::npos) << report;
    }
  }
}

// A project of three WAVs, one at 44100 Hz in a 48000 Hz project: the progress lines go one
// way, each a step further, and the audio stage counts the three files the session gets (the
// one resampled by the media pass, then the two copied).
TEST_F(Faltrix, the_progress_lines_go_forward_and_count_every_audio_file) {
  setup_.copy_audio = standard_setup().copy_audio;
  std::string tracks;
  const std::vector<std::pair<std::string, std::string>> files = {
      {"a.wav", "48000"}, {"b.wav", "48000"}, {"c.wav", "44100"}};
  for (const auto& [name, rate] : files) {
    ASSERT_TRUE(testing::run_program({"sox", "-n", "-r", rate, "-b", "24", "-c", "1",
                                      root_ + "/" + name, "synth", "1", "sine", "440"}));
    tracks += "  <TRACK\n    NAME " + name.substr(0, 1) + "\n    <ITEM\n      POSITION 0\n"
              "      LENGTH 1\n      <SOURCE WAVE\n        FILE \"" + name + "\"\n      >\n"
              "    >\n  >\n";
  }
  const std::string p =
      project("<REAPER_PROJECT 0.1 \"7.0\" 1700000000\n  SAMPLERATE 48000 0 0\n" + tracks + ">\n");
  const Outcome o = run({p, "-o", root_ + "/out/S", "--progress"});
  ASSERT_EQ(o.code, 0) << o.out;
  EXPECT_EQ(o.err,
            "progress 0/3 reading\n"
            "progress 1/3 audio\n"
            "progress 1/3 audio 1/3\n"
            "progress 1/3 audio 2/3\n"
            "progress 1/3 audio 3/3\n"
            "progress 2/3 writing\n"
            "summary tracks=3 clips=3 notes=0 fx=0 written=0 needs_look=0\n");
  std::size_t copies = 0;
  for (const fs::directory_entry& entry : fs::directory_iterator(root_ + "/out/S/Audio Files"))
    copies += entry.is_regular_file() ? 1 : 0;
  EXPECT_EQ(copies, 3u);
  // The details file counts the same three files, the session's.
  const std::string details = testing::read_file(root_ + "/out/S/S-quorvel-details.txt");
  EXPECT_NE(details.find("\naudio      3 file(s) copied into the session's Audio Files\n"),
            std::string::npos)
      << details;
}

// A project saved on Windows names its files relative to itself with backslashes: every path
// the console, the report and the details file show is written the way this system writes it.
TEST_F(Faltrix, a_windows_projects_relative_paths_are_shown_as_this_system_writes_them) {
  fs::create_directories(root_ + "/Media");
  ASSERT_TRUE(testing::run_program({"sox", "-n", "-r", "48000", "-b", "24", "-c", "1",
                                    root_ + "/Media/AI voice.wav", "synth", "1", "sine", "440"}));
  auto item = [](const std::string& position, const std::string& file) {
    return "    <ITEM\n      POSITION " + position + "\n      LENGTH 1\n      <SOURCE WAVE\n"
           "        FILE \"" + file + "\"\n      >\n    >\n";
  };
  const std::string p = project("<REAPER_PROJECT 0.1 \"7.0/win64\" 1700000000\n"
                                "  SAMPLERATE 48000 0 0\n  <TRACK\n    NAME Vox\n" +
                                item("0", "Media\\AI voice.wav") + item("2", "Media\\gone.wav") +
                                "  >\n>\n");
  const Outcome o = run({p, "-o", root_ + "/out/S", "--reference"});
  ASSERT_EQ(o.code, 0) << o.out;
  const std::regex blanks("\\s+");
  const std::string report = std::regex_replace(
      testing::read_file(root_ + "/out/S/S-quorvel-report.txt"), blanks, " ");
  const std::string details = std::regex_replace(
      testing::read_file(root_ + "/out/S/S-quorvel-details.txt"), blanks, " ");
  EXPECT_NE(o.out.find("NOTE (offline): " + root_ + "/Media/gone.wav is not where the project "
                       "says"),
            std::string::npos)
      << o.out;
  EXPECT_NE(details.find(root_ + "/Media/gone.wav"), std::string::npos) << details;
  EXPECT_NE(report.find(" in " + root_ + "/Media/ gone.wav "), std::string::npos) << report;
  for (const std::string* text : {&o.out, &report, &details})
    EXPECT_EQ(text->find("Media\\"), std::string::npos) << *text;
  // The file that is there is found and placed where the project names it.
  EXPECT_EQ(session_files(), (std::set<Bytes>{"ai voice.wav", "gone.wav"}));
}

// A check into the folder of an earlier session replaces nothing of that session: its report
// takes a numbered name beside it, and the console says so; a second check takes the next.
TEST_F(Faltrix, a_check_into_an_earlier_sessions_folder_leaves_that_session_as_it_was) {
  const std::string p = one_track_project("Gtr");
  ASSERT_FALSE(p.empty());
  const std::string folder = root_ + "/out/S";
  ASSERT_EQ(run({p, "-o", folder}).code, 0);
  std::map<std::string, std::string> before;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder))
    if (entry.is_regular_file()) before[entry.path().string()] = testing::read_file(entry.path());
  ASSERT_EQ(before.count(folder + "/S-quorvel-report.txt"), 1u);
  for (int k = 1; k <= 2; ++k) {
    SCOPED_TRACE(k);
    const Outcome o = run({p, "-o", folder, "--check"});
    ASSERT_EQ(o.code, 0) << o.out;
    const std::string numbered = folder + "/S-quorvel-report (" + std::to_string(k) + ").txt";
    EXPECT_EQ(o.out, "The folder " + folder + " already holds S-quorvel-report.txt, which the "
                     "check left as it was: its report is " + numbered + "\nChecked: " + p + "\n");
    const std::string report = testing::read_file(numbered);
    EXPECT_NE(report.find("\noutput   (not written: this was a check)\n"), std::string::npos)
        << report;
    for (const auto& [path, bytes] : before) EXPECT_EQ(testing::read_file(path), bytes) << path;
  }
}

// The one real project with a video item names an audio-only .m4a on another computer: the
// conversion goes on and notes the item as not written.
TEST_F(Faltrix, the_real_project_whose_video_is_elsewhere_notes_it_as_not_written) {
  if (testing::fixtures_dir().empty()) GTEST_SKIP() << "no fixtures";
  const Outcome o = run({(testing::fixtures_dir() / "rpp" / "fiction1__sounds.rpp").string(), "-o",
                         root_ + "/out/S"});
  ASSERT_EQ(o.code, 0) << o.out;
  EXPECT_NE(o.out.find("\nVideo NOT WRITTEN (track 1 'Sounds', item 'Sounds.m4a' at 0 s): the "
                       "item is not in the session: a video file is copied into the session's "
                       "Video Files folder, which needs the file\n"),
            std::string::npos)
      << o.out;
  // The video note alone names the item: the clips element leaves it to the video element.
  EXPECT_EQ(o.out.find("(VIDEO)"), std::string::npos) << o.out;
  EXPECT_TRUE(read_video_clips(testing::read_file(root_ + "/out/S/S.ptx")).empty());
  EXPECT_FALSE(fs::exists(root_ + "/out/S/Video Files"));
}

}  // namespace
}  // namespace korrin
