// The clips element: its entry (the machine's gate, the session's rate, the clip plan, the
// usable source kinds, the first rate check and the resample flag), the media pass's return,
// the closing notes in their order, the failures that end it, and every real project of the
// fixtures through its entry in both passes.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "platform/posix_machine.h"
#include "driver/ptx_applypt.h"
#include "runtime/ptx_compat.h"
#include "driver/ptx_conversion.h"
#include "tracks/ptx_layertracks.h"
#include "clips/ptx_mm2ptx_clips.h"
#include "clips/ptx_mm2ptx_items.h"
#include "record/ptx_notes.h"
#include "driver/ptx_readproject.h"
#include "record/ptx_runrecord.h"
#include "session/ptx_sessionview.h"
#include "support/memory_machine.h"
#include "support/support.h"

namespace korrin {
namespace {

namespace fs = std::filesystem;

constexpr const char* kZeroSummary =
    "Clips: 0 track(s), 0 clip(s) from 0 track-and-file run(s), 0 of them muted; 0 fade(s) and "
    "crossfade(s) written";

const Bytes& session_at(std::uint32_t rate) {
  static const Bytes s48 =
      testing::read_file(std::string(KORRIN_SOURCE_DIR) + "/data/" + session_template_name(48000));
  static const Bytes s44 =
      testing::read_file(std::string(KORRIN_SOURCE_DIR) + "/data/" + session_template_name(44100));
  return rate == 44100 ? s44 : s48;
}

// A model of the given core lines: a Pro Tools model when pro_tools is set.
std::string model_of(const std::string& core_lines, bool pro_tools) {
  return "<QUORVEL_MM\n  MM_VERSION 82\n  <CORE\n" +
         std::string(pro_tools ? "    <FLAVOR PROTOOLS\n      SESSION x=1\n    >\n" : "") +
         core_lines + "  >\n>\n";
}

const std::string kOneTrack =
    "    <TRACK {1}\n      NAME a\n      <ITEM\n        POSITION seconds=0\n"
    "        <TAKE\n          <SOURCE WAVE\n            FILE a.wav\n          >\n        >\n"
    "      >\n    >\n";

// The names and widths of the session's tracks, as the strict reader reads them.
std::vector<std::string> session_tracks(const Bytes& stored) {
  Tree tree;
  Bytes plain;
  ptxtree::load_proven(tree, stored, plain);
  SessionView view;
  view.read(tree, plain, false, true);
  std::vector<std::string> names;
  for (const ViewTrack& track : view.tracks)
    names.push_back(track.name + (track.channels == 2 ? ":stereo" : ":mono"));
  return names;
}

class Clips : public ::testing::Test {
 protected:
  void SetUp() override {
    opts.machine = &machine;
    opts.session_folder = "/out/S";
    // What an earlier pass left in the registries.
    clear_layer_registries();
    layer_tracks().push_back({"old", "old.L1", {}, "track 'old'", {}});
    leg_tracks().push_back({"old", "old.L2", 1, 0});
  }
  void TearDown() override { clear_layer_registries(); }

  Bytes run(const std::string& model, std::uint32_t rate) {
    return mm2ptx::write_clips(model, session_at(rate), opts, notes, result);
  }

  testing::MemoryFs fs_;
  testing::MemoryMachine machine{fs_};
  mm2ptx::ClipOpts opts;
  std::vector<std::string> notes;
  mm2ptx::ClipResult result;
};

TEST_F(Clips, a_pro_tools_model_at_another_rate_is_left) {
  const std::string model = model_of("    SAMPLERATE rate_hz=48000\n" + kOneTrack, true);
  EXPECT_EQ(run(model, 44100), session_at(44100));
  EXPECT_EQ(
      notes,
      (std::vector<std::string>{"Clips LEFT: the model is 48000 Hz and the session 44100 Hz"}));
  EXPECT_EQ(result.opts, &opts);
  EXPECT_EQ(result.machine, nullptr);  // set only in a writing pass that goes on
  EXPECT_TRUE(result.deferred_notes.empty());
  // The registries are not touched by a call that leaves the clips.
  EXPECT_EQ(layer_tracks().size(), 1u);
  EXPECT_EQ(leg_tracks().size(), 1u);

  // The plug-ins on the project's tracks have no track to go on either.
  notes.clear();
  const std::string with_fx =
      model_of("    SAMPLERATE rate_hz=48000\n    <TRACK\n      <FXCHAIN\n      >\n    >\n", true);
  EXPECT_EQ(run(with_fx, 44100), session_at(44100));
  EXPECT_EQ(notes,
            (std::vector<std::string>{
                "Clips LEFT: the model is 48000 Hz and the session 44100 Hz",
                "Plug-ins NOT WRITTEN: the clips were left (the session's rate is not the "
                "project's), so no track was made for the plug-ins on the project's tracks; run "
                "again on a session at the project's rate"}));
}

TEST_F(Clips, the_first_rate_check_and_the_resample_flag) {
  struct Case {
    const char* name;
    std::string core;
    bool pro_tools;
    std::uint32_t session_rate;
    bool left;
    bool resample;
  };
  const Case cases[] = {
      {"a Pro Tools model at the session's rate", "    SAMPLERATE rate_hz=44100\n", true, 44100,
       false, false},
      {"a Pro Tools model at another rate", "    SAMPLERATE rate_hz=48000\n", true, 44100, true,
       false},
      {"a Pro Tools model without a rate", "", true, 44100, false, false},
      {"a REAPER model at another rate", "    SAMPLERATE rate_hz=48000\n", false, 44100, false,
       true},
      {"a REAPER model at the session's rate", "    SAMPLERATE rate_hz=48000\n", false, 48000,
       false, false},
      {"a REAPER model without a rate", "    SAMPLERATE rate_hz=x\n", false, 44100, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    notes.clear();
    const mm2ptx::ClipEntry entry = mm2ptx::enter_clips(
        model_of(c.core, c.pro_tools), session_at(c.session_rate), opts, notes, result);
    EXPECT_EQ(entry.session_rate, c.session_rate);
    EXPECT_EQ(entry.plan.pt_flavor, c.pro_tools);
    EXPECT_EQ(entry.left, c.left);
    EXPECT_EQ(entry.resample, c.resample);
    EXPECT_EQ(notes.size(), c.left ? 1u : 0u);
  }
}

TEST_F(Clips, the_usable_source_kinds) {
  const std::string model = model_of(kOneTrack, false);
  EXPECT_EQ(mm2ptx::enter_clips(model, session_at(48000), opts, notes, result).plan.source_kinds,
            (std::set<std::string>{"WAVE"}));
  MediaCopies media;
  opts.media = &media;
  EXPECT_EQ(mm2ptx::enter_clips(model, session_at(48000), opts, notes, result).plan.source_kinds,
            (std::set<std::string>{"FLAC", "MP3", "OPUS", "VORBIS", "WAVE"}));
}

TEST_F(Clips, a_model_without_tracks_sums_up_nothing) {
  EXPECT_EQ(run(model_of("    SAMPLERATE rate_hz=48000\n", false), 48000), session_at(48000));
  EXPECT_EQ(notes, (std::vector<std::string>{kZeroSummary}));
  EXPECT_EQ(result.opts, &opts);
  EXPECT_EQ(result.machine, &machine);
  EXPECT_EQ(result.session_folder, "/out/S");
  EXPECT_TRUE(result.steps.empty());
  // The registries hold this pass's tracks only.
  EXPECT_TRUE(layer_tracks().empty());
  EXPECT_TRUE(leg_tracks().empty());
}

TEST_F(Clips, the_closing_notes_in_their_order) {
  // Counters and notes as the stages before the closing notes leave them.
  result.tracks_written = 3;
  result.clips_written = 12;
  result.runs_written = 4;
  result.muted_clips = 1;
  result.fades_written = 10;
  result.fade_ins_first_shape = 2;
  result.deferred_notes = {"NOTE (track 1 'a'): made before the summary"};
  notes = {"an earlier element's note"};
  EXPECT_EQ(run(model_of(kOneTrack, true), 48000), session_at(48000));
  EXPECT_EQ(notes,
            (std::vector<std::string>{
                "an earlier element's note",
                "Clips: 3 track(s), 12 clip(s) from 4 track-and-file run(s), 1 of them muted; 10 "
                "fade(s) and crossfade(s) written",
                "NOTE (track 1 'a'): made before the summary",
                "NOTE: 2 fade in(s): each record's second shape group is written equal to its "
                "first, which is the one that plays; a model before version 81 does not carry "
                "the second",
                "Clip NOT WRITTEN (track 'a', item at line 9): no POSITION or LENGTH"}));
  EXPECT_TRUE(result.deferred_notes.empty());
}

TEST_F(Clips, a_track_whose_items_are_all_refused_writes_nothing) {
  EXPECT_EQ(run(model_of("    SAMPLERATE rate_hz=48000\n" + kOneTrack, false), 48000),
            session_at(48000));
  EXPECT_EQ(notes, (std::vector<std::string>{
                       kZeroSummary,
                       "Clip NOT WRITTEN (track 'a', item at line 7): no POSITION or LENGTH"}));
  EXPECT_EQ(result.tracks_written, 0u);
  EXPECT_EQ(result.clips_written, 0u);
  EXPECT_TRUE(result.steps.empty());

  // A project's own text as the model: the plan has no track, the project has.
  notes.clear();
  run("<REAPER_PROJECT 0.1\n  SAMPLERATE 48000 0 0\n  <TRACK\n    NAME a\n  >\n>\n", 48000);
  EXPECT_EQ(notes, (std::vector<std::string>{kZeroSummary}));
}

TEST_F(Clips, a_reaper_models_tracks_get_their_session_names) {
  const std::string tracks = "    <TRACK\n      NAME a\n    >\n    <TRACK\n      NAME a\n    >\n";
  run(model_of(tracks, false), 48000);
  EXPECT_EQ(notes, (std::vector<std::string>{
                       kZeroSummary,
                       "NOTE (track 2 'a'): the track is named 'a.2' in the session (a second "
                       "track of that name: Pro Tools keeps no two)"}));
  // A Pro Tools model's tracks carry the session's names already.
  notes.clear();
  run(model_of(tracks, true), 48000);
  EXPECT_EQ(notes, (std::vector<std::string>{kZeroSummary}));
}

TEST_F(Clips, the_media_pass_writes_nothing) {
  MediaCopies media;
  opts.media = &media;
  opts.media_pass = true;
  result.deferred_notes = {"NOTE: a deferred note"};
  EXPECT_EQ(run(model_of("    SAMPLERATE rate_hz=44100\n" + kOneTrack, false), 48000),
            session_at(48000));
  EXPECT_TRUE(notes.empty());  // no summary line
  EXPECT_EQ(result.deferred_notes, (std::vector<std::string>{"NOTE: a deferred note"}));
  EXPECT_EQ(result.opts, &opts);
  EXPECT_EQ(result.machine, nullptr);
  EXPECT_EQ(result.session_folder, "");
  EXPECT_TRUE(layer_tracks().empty());
}

TEST_F(Clips, what_ends_the_element) {
  // The machine's answer, unchanged; the pass's context is not handed on.
  machine.proceed = false;
  machine.refusal = "the session folder is locked";
  try {
    run(model_of("", false), 48000);
    ADD_FAILURE() << "no refusal";
  } catch (const ex::Refuse& e) {
    EXPECT_EQ(e.message, "the session folder is locked");
  }
  EXPECT_EQ(result.opts, nullptr);
  machine.proceed = true;

  struct Case {
    const char* name;
    std::string model;
    Bytes session;
    const char* message;
  };
  const Case cases[] = {
      {"a session that does not read", model_of("", false), "not a session",
       "shorter than the 20-byte header (13 bytes)"},
      {"a text that is no model", "SAMPLERATE 48000\n", session_at(48000), "not a .quorvel"},
      {"an empty model", "", session_at(48000), "not a .quorvel"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      mm2ptx::write_clips(c.model, c.session, opts, notes, result);
      ADD_FAILURE() << "no refusal";
    } catch (const ex::Refuse& e) {
      EXPECT_EQ(e.message, c.message);
    }
  }
  EXPECT_TRUE(notes.empty());

  // A context without a machine is the program's own fault.
  opts.machine = nullptr;
  EXPECT_THROW(run(model_of("", false), 48000), ex::Crash);
}

TEST_F(Clips, apply_pt_keeps_the_elements_refusal_as_the_passs_error) {
  // A text that is no model: the first element, which reads the model's Pro Tools flavor,
  // refuses it, and its message is the pass's error; the template stays usable.
  const std::string model = "<TRACK\n>\n";
  const Bytes template_bytes = session_at(48000);
  Bytes session;
  std::string error;
  bool unusable = false;
  EXPECT_FALSE(apply_pt(model, template_bytes, session, notes, error, unusable, opts, result));
  EXPECT_EQ(error, "not a .quorvel (its first line is not <QUORVEL_MM)");
  EXPECT_FALSE(unusable);
  EXPECT_TRUE(session.empty());  // nothing written
}

TEST(clips, track_labels) {
  // A model whose REAPER text is the project itself (a REAPER root passes through unchanged).
  const std::string model =
      "<REAPER_PROJECT 0.1 \"7.0\" 1\n"
      "  <TRACK {1}\n    NAME \"Lead vox\"\n    NAME second\n  >\n"
      "  <TRACK {2}\n    <ITEM\n      NAME not.wav\n    >\n  >\n"
      "  <TRACK {3}\n    NAME \"\"\n  >\n"
      "  <TRACK {4}\n    NAME caf\xc3\xa9\xff\n  >\n"
      ">\n";
  EXPECT_EQ(mm2ptx::track_label(model),
            (std::vector<std::string>{"track 1 'Lead vox'", "track 2 'Track 2'",
                                      "track 3 'Track 3'", "track 4 'caf\xc3\xa9\\udcff'"}));
  EXPECT_TRUE(mm2ptx::track_label("not a model").empty());
}

TEST(clips, push_note_files_the_note) {
  std::vector<std::string> notes;
  mm2ptx::push_note(notes, kNoteFaithful, "NOTE (track 1 'a'): the lanes are playlists");
  EXPECT_EQ(notes, (std::vector<std::string>{"NOTE (track 1 'a'): the lanes are playlists"}));
  EXPECT_EQ(note_kind("NOTE (track 1 'a'): the lanes are playlists"), kNoteFaithful);
}

// Every real project, read as a conversion reads it, through the element's entry at the rate
// the conversion chose and at the other template rate, in the media pass and in the writing
// pass: none fails it.
TEST(clips, every_real_project_passes_the_entry) {
  if (testing::fixtures_dir().empty()) GTEST_SKIP() << "no fixtures";
  const fs::path folder = testing::fixtures_dir() / "rpp";
  if (!fs::is_directory(folder)) GTEST_SKIP() << "no REAPER fixtures";
  PosixMachine machine;
  std::size_t reached = 0;
  std::size_t projects = 0;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    const std::string ext = entry.path().extension().string();
    if (!entry.is_regular_file() || (ext != ".rpp" && ext != ".RPP")) continue;
    ++projects;
    SCOPED_TRACE(entry.path().filename().string());
    const std::string before = testing::read_file(entry.path());
    RunRecord run;
    run.project_path = entry.path().string();
    std::string error;
    std::int32_t code = 0;
    read_project_with(
        [&](RunRecord& r, const std::string& model, const std::vector<ItemFile>&,
            std::uint32_t rate, std::string&, std::int32_t&) -> bool {
          ++reached;
          // The plan has a track for every track of the project, folders' tracks included.
          ClipPlan plan;
          std::string plan_error;
          EXPECT_TRUE(mmclips::read_plan(model, plan, plan_error)) << plan_error;
          EXPECT_EQ(plan.tracks.size(), mm2ptx::track_label(model).size());
          for (const std::uint32_t session_rate : {rate, rate == 44100 ? 48000u : 44100u}) {
            for (const bool media_pass : {true, false}) {
              MediaCopies media;
              mm2ptx::ClipOpts opts;
              opts.machine = &machine;
              opts.project_folder = entry.path().parent_path().string();
              opts.media = &media;
              opts.media_pass = media_pass;
              mm2ptx::ClipResult result;
              std::vector<std::string> notes;
              const Bytes& session = session_at(session_rate);
              Bytes out;
              try {
                out = mm2ptx::write_clips(model, session, opts, notes, result);
              } catch (const ex::Refuse& e) {
                ADD_FAILURE() << "refused: " << e.message;
              } catch (const ex::Crash& e) {
                ADD_FAILURE() << "crashed: " << e.message;
              }
              if (media_pass) {
                EXPECT_EQ(out, session);  // the media pass writes nothing
                continue;
              }
              // The writing pass sums up, or says that the clips were left.
              const std::string first = notes.empty() ? std::string() : notes[0];
              EXPECT_TRUE(first.rfind("Clips: ", 0) == 0 || first.rfind("Clips LEFT: ", 0) == 0)
                  << first;
              if (first.rfind("Clips LEFT: ", 0) == 0) {
                EXPECT_EQ(out, session);
                continue;
              }
              // The session holds the tracks the addtracks step was asked for, and every
              // project track not among them has a reason in the notes.
              std::vector<std::string> asked;
              for (const StepEntry& step : result.steps)
                if (step.script == "addtracks.py") asked = step.args;
              EXPECT_EQ(session_tracks(out), asked);
              EXPECT_EQ(result.tracks_written, asked.size());
              // Every clips record names a track the session holds, and the summary counts
              // the runs recorded.
              std::uint32_t runs = 0;
              for (const StepEntry& step : result.steps) {
                if (step.script != "addclips.py" && step.script != "addstereo.py") continue;
                // A run of an alternate playlist is not a track-and-file run.
                if (std::find(step.args.begin(), step.args.end(), "--playlist") == step.args.end())
                  ++runs;
                EXPECT_GE(step.args.size(), 3u);
                if (step.args.size() < 3) continue;
                EXPECT_TRUE(std::any_of(asked.begin(), asked.end(), [&](const std::string& a) {
                  return a.substr(0, a.rfind(':')) == step.args[1];
                })) << step.args[1];
              }
              EXPECT_EQ(result.runs_written, runs);
              // The items of wide tracks and the MIDI items are other elements' to write.
              for (const std::string& note : notes) {
                EXPECT_EQ(note.find(mm2ptx::kWideItemReason), std::string::npos) << note;
                EXPECT_EQ(note.find("its source is not one WAVE file (MIDI)"), std::string::npos)
                    << note;
              }
              for (std::size_t t = 0; t < plan.tracks.size(); ++t) {
                const PlanTrack& track = plan.tracks[t];
                // A track without a name is "Track N" in the session.
                const std::string name =
                    track.name.empty() ? "Track " + std::to_string(t + 1) : track.name;
                bool made = false;
                for (const std::string& arg : asked)
                  if (arg.rfind(":") != std::string::npos &&
                      arg.substr(0, arg.rfind(':')).find(name) == 0)
                    made = true;
                bool explained = false;
                for (const std::string& note : notes)
                  if (note.find(compat::repr_os_str(name)) != std::string::npos)
                    explained = true;
                // Tracks of MIDI items and wide tracks are the MIDI element's and the
                // wide-track writer's.
                bool others = !track.items.empty();
                for (const PlanItem& item : track.items)
                  if (!(item.source_count == 1 && item.source_kind == "MIDI") &&
                      item.reason != mm2ptx::kWideItemReason)
                    others = false;
                EXPECT_TRUE(made || explained || others || track.items.empty()) << name;
              }
            }
          }
          (void)r;
          return true;
        },
        run, error, code);
    EXPECT_EQ(testing::read_file(entry.path()), before);  // the project is only read
  }
  // Each project reaches the element once: every one is read and converted at one rate.
  EXPECT_GE(projects, 20u);
  EXPECT_EQ(reached, projects);
}

}  // namespace
}  // namespace korrin
