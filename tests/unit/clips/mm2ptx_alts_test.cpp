// The writing loop's alternate playlists: the addalts request and record, playlists passed
// over, the playlists' fades (their lane names, the plain-ASCII rule, their records and
// counts), the steps left out in the layer-names pass, and the failures of each step.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/posix_machine.h"
#include "clips/ptx_addalts.h"
#include "tracks/ptx_addtracks.h"
#include "runtime/ptx_compat.h"
#include "driver/ptx_conversion.h"
#include "clips/ptx_mm2ptx_clips.h"
#include "clips/ptx_mm2ptx_write.h"
#include "project/ptx_mmtext_rpp2mm.h"
#include "support/failure.h"
#include "support/support.h"
#include "support/track_chain.h"

namespace korrin::mm2ptx {
namespace {

// A session of the shipped template with the mono audio tracks named, as the new-tracks stage
// makes them.
Bytes session_with(const std::vector<addtracks::PlannedTrack>& tracks) {
  std::vector<addtracks::NewTrackReport> reports;
  return addtracks::add_tracks(testing::shipped_empty(), tracks, reports);
}

const Bytes& gtr_session() {
  static const Bytes out = session_with({{"Gtr", 1}});
  return out;
}

// The state one call of the writing loop shares.
struct Loop {
  std::string model;
  ClipPlan plan;
  ClipOpts opts;
  ClipResult result;
  ItemTables tables;
  ClipNameTables names;
  WriteCall call{model, plan, opts, result, tables, names, 48000, {}, true, false, false, {}};

  explicit Loop(const std::string& track, bool writing = true) {
    plan.tracks.emplace_back();
    plan.tracks[0].name = track;
    call.writing = writing;
    call.session = gtr_session();
  }
  Playlist& add(const std::string& name, std::vector<std::string> fades = {}) {
    plan.tracks[0].playlists.push_back({name, {}, std::move(fades)});
    plan.tracks[0].has_playlists = true;
    return plan.tracks[0].playlists.back();
  }
};

std::vector<std::string> steps_of(const ClipResult& result) {
  std::vector<std::string> out;
  for (const StepEntry& step : result.steps)
    out.push_back(step.script + " " + compat::join(step.args, " "));
  return out;
}

// The playlists of the track as its strip lists them, own first.
std::vector<std::string> playlists_of(const Bytes& session, const std::string& track) {
  std::vector<std::string> out;
  for (const addalts::TrackPlaylists& t : addalts::track_playlists(session))
    if (t.track == track)
      for (const addalts::PlaylistEntry& p : t.playlists) out.push_back(p.name);
  return out;
}

// The same with each playlist's rows: "name:rows".
std::vector<std::string> rows_of(const Bytes& session, const std::string& track) {
  std::vector<std::string> out;
  for (const addalts::TrackPlaylists& t : addalts::track_playlists(session))
    if (t.track == track)
      for (const addalts::PlaylistEntry& p : t.playlists)
        out.push_back(p.name + ":" + compat::str_u64(p.rows));
  return out;
}

// Files made at test time: one second of mono audio at 48000 Hz under three names.
class AltClips : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"gtr.wav", "left.wav", "right.wav"})
      ASSERT_TRUE(testing::run_program({"sox", "-n", "-r", "48000", "-b", "24", "-c", "1",
                                        path(name), "synth", "1", "sine", "440"}));
  }
  std::string path(const std::string& name) const { return (dir.path() / name).string(); }

  // A playlist item of the file: place, length and start in samples.
  PlanItem clip(const std::string& file, std::int64_t place, std::int64_t length,
                std::int64_t start = 0) const {
    PlanItem item;
    item.line = static_cast<std::uint32_t>(10 + place / 1000);
    item.file = path(file);
    item.name = file;
    item.place = place;
    item.length = length;
    item.source_start = start;
    return item;
  }

  // The loop of a session with the track, the track's playlists given.
  void prepare(Loop& loop, const Bytes& session) {
    loop.opts.machine = &machine;
    loop.opts.project_folder = dir.path().string();
    loop.call.session = session;
  }

  testing::TempDir dir;
  PosixMachine machine;
};

// What the gain entries of a "cglib.py" record say.
std::string cglib_json_of(const StepEntry& step) {
  const std::string& arg = step.args.at(0);
  EXPECT_EQ(arg.rfind("@hex:", 0), 0u);
  return compat::bytes_fromhex(arg.substr(5));
}

TEST(mm2ptx_alts, a_track_without_playlists_has_no_step_and_no_record) {
  Loop loop("Gtr");
  write_alternates(loop.call, 0);
  EXPECT_TRUE(loop.result.steps.empty());
  EXPECT_EQ(loop.call.session, gtr_session());
}

TEST(mm2ptx_alts, one_addalts_call_makes_every_playlist_and_empty_ones_are_passed_over) {
  Loop loop("Gtr");
  loop.add("Gtr.take2");
  loop.add("Gtr.lane3");
  write_alternates(loop.call, 0);
  EXPECT_EQ(steps_of(loop.result),
            (std::vector<std::string>{"addalts.py Gtr Gtr.take2 Gtr.lane3"}));
  EXPECT_EQ(playlists_of(loop.call.session, "Gtr"),
            (std::vector<std::string>{"Gtr", "Gtr.take2", "Gtr.lane3"}));
  EXPECT_EQ(testing::proof_of(loop.call.session), "no failure");
  EXPECT_EQ(loop.result.fades_written, 0u);
  EXPECT_TRUE(loop.result.deferred_notes.empty());
}

TEST(mm2ptx_alts, the_layer_names_pass_records_every_step_and_runs_none) {
  Loop loop("Gtr", /*writing=*/false);
  loop.add("Gtr.take2", {"in@0+100:ep,0.0,0.0", "out@4800-200:eg,0.0"});
  loop.add("Gtr.take3");  // nothing: passed over
  loop.add("Gtr.take4", {"x@1000-100+200:ep,0.0,0.0"});
  loop.plan.tracks[0].fade_requests = {"in@0+10:ep,0.0,0.0"};  // the own playlist's: not here
  write_alternates(loop.call, 0);
  EXPECT_EQ(steps_of(loop.result),
            (std::vector<std::string>{
                "addalts.py Gtr Gtr.take2 Gtr.take3 Gtr.take4",
                "addfades.py Gtr.take2 in@0+100:ep,0.0,0.0 out@4800-200:eg,0.0",
                "addfades.py Gtr.take4 x@1000-100+200:ep,0.0,0.0",
            }));
  EXPECT_EQ(loop.result.fades_written, 3u);
  // The own playlist's fade requests are the only ones the pass record lists.
  EXPECT_TRUE(loop.result.fade_requests.empty());
  EXPECT_EQ(loop.call.session, gtr_session());
}

TEST(mm2ptx_alts, a_playlist_name_not_plain_ascii_loses_its_fades_with_one_note) {
  for (const bool writing : {false, true}) {
    Loop loop("Gtr", writing);
    loop.add("Gtr \xc3\xa9t\xc3\xa9",
             {"in@0+100:ep,0.0,0.0", "out@4800-200:eg,0.0", "x@1000-100+200:ep,0.0,0.0"});
    loop.add(std::string("Gtr\x7f"), {"in@0+100:ep,0.0,0.0"});
    write_alternates(loop.call, 0);
    EXPECT_EQ(steps_of(loop.result),
              (std::vector<std::string>{"addalts.py Gtr Gtr \xc3\xa9t\xc3\xa9 Gtr\x7f"}))
        << writing;
    EXPECT_EQ(loop.result.deferred_notes,
              (std::vector<std::string>{
                  "Fade NOT WRITTEN (playlist 'Gtr \xc3\xa9t\xc3\xa9'): the name is not plain "
                  "ASCII, and addfades's own last check cannot find it",
                  "Fade NOT WRITTEN (playlist 'Gtr\\x7f'): the name is not plain ASCII, and "
                  "addfades's own last check cannot find it",
              }))
        << writing;
    EXPECT_EQ(loop.result.fades_written, 0u);
    if (writing) {
      EXPECT_EQ(playlists_of(loop.call.session, "Gtr"),
                (std::vector<std::string>{"Gtr", "Gtr \xc3\xa9t\xc3\xa9", "Gtr\x7f"}));
    }
  }
}

TEST(mm2ptx_alts, a_failing_step_ends_the_element_with_its_name_and_place_and_no_record) {
  {
    // The track is not in the session.
    Loop loop("Bass");
    loop.add("Bass.take2");
    const std::string failure = testing::failure_of([&] { write_alternates(loop.call, 0); });
    EXPECT_EQ(failure.rfind("Refuse: addalts (Bass): ", 0), 0u) << failure;
    EXPECT_TRUE(loop.result.steps.empty());
    EXPECT_EQ(loop.call.session, gtr_session());
  }
  {
    // A fade with no clip to hang on in the playlist's lane.
    Loop loop("Gtr");
    loop.add("Gtr.take2", {"in@0+100:ep,0.0,0.0"});
    const std::string failure = testing::failure_of([&] { write_alternates(loop.call, 0); });
    EXPECT_EQ(failure.rfind("Refuse: addfades (Gtr.take2): ", 0), 0u) << failure;
    EXPECT_EQ(steps_of(loop.result), (std::vector<std::string>{"addalts.py Gtr Gtr.take2"}));
    EXPECT_EQ(loop.result.fades_written, 0u);
  }
}

TEST_F(AltClips, each_playlist_gets_its_clips_and_gains_and_no_mute) {
  for (const bool writing : {true, false}) {
    SCOPED_TRACE(writing ? "writing" : "layer-names pass");
    Loop loop("Gtr", writing);
    prepare(loop, gtr_session());
    // Take 2: half a second muted at -3 dB (written without its mute), then the whole file.
    PlanItem quiet = clip("gtr.wav", 0, 24000);
    quiet.muted = true;
    quiet.has_clip_gain = true;
    quiet.clip_gain_db = -3;
    loop.add("Gtr.take2").items = {quiet, clip("gtr.wav", 48000, 48000)};
    // Take 3: the same clip again, whose gain the call has already written; and an item with
    // a reason, which a playlist takes all the same.
    PlanItem again = quiet;
    again.muted = false;
    PlanItem refused = clip("gtr.wav", 96000, 12000, 100);
    refused.reason = "it overlaps the item before it on the track";
    loop.add("Gtr.take3").items = {again, refused};
    write_alternates(loop.call, 0);

    const std::string file = path("gtr.wav");
    ASSERT_EQ(loop.result.steps.size(), 4u) << compat::join(steps_of(loop.result), "\n");
    EXPECT_EQ(steps_of(loop.result)[0], "addalts.py Gtr Gtr.take2 Gtr.take3");
    const StepEntry& take2 = loop.result.steps[1];
    ASSERT_EQ(take2.args.size(), 6u);
    const std::string quiet_name = take2.args[2].substr(0, take2.args[2].find('='));
    EXPECT_EQ(take2.script, "addclips.py");
    EXPECT_EQ(take2.args,
              (std::vector<std::string>{file, "Gtr", quiet_name + "=0+24000@0", "gtr=0+48000@48000",
                                        "--playlist", "Gtr.take2"}));
    EXPECT_NE(quiet_name, "gtr");
    EXPECT_EQ(steps_of(loop.result)[2], "setclips.py --gain " + quiet_name + "=-3.0@0");
    const StepEntry& take3 = loop.result.steps[3];
    ASSERT_EQ(take3.args.size(), 6u);
    const std::string refused_name = take3.args[3].substr(0, take3.args[3].find('='));
    EXPECT_EQ(take3.args, (std::vector<std::string>{file, "Gtr", quiet_name + "=0+24000@0",
                                                    refused_name + "=100+12000@96000", "--playlist",
                                                    "Gtr.take3"}));
    EXPECT_EQ(loop.result.clips_written, 4u);
    EXPECT_EQ(loop.result.runs_written, 0u);
    EXPECT_EQ(loop.result.muted_clips, 0u);
    EXPECT_TRUE(loop.result.ara_items.empty());
    if (writing) {
      EXPECT_EQ(rows_of(loop.call.session, "Gtr"),
                (std::vector<std::string>{"Gtr:0", "Gtr.take2:2", "Gtr.take3:2"}));
      EXPECT_EQ(testing::proof_of(loop.call.session), "no failure");
    } else {
      EXPECT_EQ(loop.call.session, gtr_session());
    }
  }
}

TEST_F(AltClips, a_playlists_gains_take_the_json_form_only_once_the_pass_needs_it) {
  Loop loop("Gtr");
  prepare(loop, gtr_session());
  loop.call.cglib = true;  // an earlier track's own playlist needed the JSON form
  PlanItem loud = clip("gtr.wav", 0, 24000);
  loud.has_clip_gain = true;
  loud.clip_gain_db = 4.5;
  loop.add("Gtr.take2").items = {loud};
  write_alternates(loop.call, 0);
  ASSERT_EQ(loop.result.steps.size(), 3u);
  const StepEntry& gains = loop.result.steps[2];
  EXPECT_EQ(gains.script, "cglib.py");
  const std::string name =
      loop.result.steps[1].args[2].substr(0, loop.result.steps[1].args[2].find('='));
  EXPECT_EQ(cglib_json_of(gains), "{\"args\": [], \"gains\": [[\"" + name + "\", 4.5, 0]]}");
  EXPECT_TRUE(loop.call.cglib);

  // Without the flag the plain form, and the playlist does not set the flag.
  Loop plain("Gtr");
  prepare(plain, gtr_session());
  plain.add("Gtr.take2").items = {loud};
  write_alternates(plain.call, 0);
  ASSERT_EQ(plain.result.steps.size(), 3u);
  EXPECT_EQ(plain.result.steps[2].script, "setclips.py");
  EXPECT_FALSE(plain.call.cglib);
}

TEST_F(AltClips, the_halves_of_a_stereo_pair_go_to_their_sides_and_count_once) {
  Loop loop("Duo");
  prepare(loop, session_with({{"Duo", 2}}));
  PlanItem pair = clip("left.wav", 0, 24000);
  pair.two_mono_halves = true;
  pair.right_file = path("right.wav");
  loop.add("Duo.take2").items = {pair};
  write_alternates(loop.call, 0);
  const std::vector<std::string> steps = steps_of(loop.result);
  ASSERT_EQ(steps.size(), 3u) << compat::join(steps, "\n");
  const StepEntry& left = loop.result.steps[1];
  const StepEntry& right = loop.result.steps[2];
  EXPECT_EQ(left.script, "addclips.py");
  EXPECT_EQ(right.script, "addclips.py");
  const std::string base = left.args[2].substr(0, left.args[2].find(".L="));
  EXPECT_EQ(left.args, (std::vector<std::string>{path("left.wav"), "Duo", base + ".L=0+24000@0",
                                                 "--side", "0", "--playlist", "Duo.take2"}));
  EXPECT_EQ(right.args, (std::vector<std::string>{path("right.wav"), "Duo", base + ".R=0+24000@0",
                                                  "--side", "1", "--playlist", "Duo.take2"}));
  // One clip, as on the track's own playlist: its two rows are the two channels of one clip.
  EXPECT_EQ(loop.result.clips_written, 1u);
  EXPECT_EQ(rows_of(loop.call.session, "Duo"), (std::vector<std::string>{"Duo:0", "Duo.take2:2"}));
}

TEST_F(AltClips, a_playlists_fades_follow_its_clips_on_its_own_lane) {
  // The layer-names pass records the fade step after the playlist's clips.
  Loop loop("Gtr", /*writing=*/false);
  prepare(loop, gtr_session());
  loop.add("Gtr.take2", {"in@0+100:ep,0.0,0.0", "out@24000-200:eg,0.0"}).items = {
      clip("gtr.wav", 0, 24000)};
  write_alternates(loop.call, 0);
  const std::vector<std::string> steps = steps_of(loop.result);
  ASSERT_EQ(steps.size(), 3u) << compat::join(steps, "\n");
  EXPECT_EQ(loop.result.steps[1].script, "addclips.py");
  EXPECT_EQ(steps[2], "addfades.py Gtr.take2 in@0+100:ep,0.0,0.0 out@24000-200:eg,0.0");
  EXPECT_EQ(loop.result.fades_written, 2u);
  EXPECT_TRUE(loop.result.fade_requests.empty());

  // The writing pass writes them, beside the clip on the playlist's lane only.
  Loop written("Gtr");
  prepare(written, gtr_session());
  written.add("Gtr.take2", {"in@0+100:ep,0.0,0.0", "out@24000-200:eg,0.0"}).items = {
      clip("gtr.wav", 0, 24000)};
  ASSERT_EQ(testing::failure_of([&] { write_alternates(written.call, 0); }), "no failure");
  EXPECT_EQ(steps_of(written.result), steps);
  EXPECT_EQ(written.result.fades_written, 2u);
  EXPECT_EQ(rows_of(written.call.session, "Gtr"),
            (std::vector<std::string>{"Gtr:0", "Gtr.take2:3"}));
  EXPECT_EQ(testing::proof_of(written.call.session), "no failure");

  // A name that is not plain ASCII keeps its clips, written, and loses its fades: the fade
  // step does not run.
  Loop odd("Gtr");
  prepare(odd, gtr_session());
  odd.add("Gtr \xc3\xa9", {"in@0+100:ep,0.0,0.0", "out@24000-200:eg,0.0"}).items = {
      clip("gtr.wav", 0, 24000)};
  ASSERT_EQ(testing::failure_of([&] { write_alternates(odd.call, 0); }), "no failure");
  ASSERT_EQ(odd.result.steps.size(), 2u);
  EXPECT_EQ(odd.result.steps[1].args.back(), "Gtr \xc3\xa9");
  EXPECT_EQ(odd.result.fades_written, 0u);
  EXPECT_EQ(odd.result.deferred_notes.size(), 1u);
  EXPECT_EQ(rows_of(odd.call.session, "Gtr"),
            (std::vector<std::string>{"Gtr:0", "Gtr \xc3\xa9:1"}));
}

TEST_F(AltClips, a_file_that_does_not_probe_ends_the_element_naming_the_playlist) {
  Loop loop("Gtr");
  prepare(loop, gtr_session());
  loop.add("Gtr.take2").items = {clip("missing.wav", 0, 24000)};
  const std::string failure = testing::failure_of([&] { write_alternates(loop.call, 0); });
  EXPECT_EQ(
      failure.rfind("Refuse: addclips (Gtr, playlist Gtr.take2, " + path("missing.wav") + "): ", 0),
      0u)
      << failure;
  EXPECT_EQ(steps_of(loop.result), (std::vector<std::string>{"addalts.py Gtr Gtr.take2"}));

  // A gain the clip-gain step does not take ends it with the track and the playlist.
  Loop loud("Gtr");
  prepare(loud, gtr_session());
  PlanItem item = clip("gtr.wav", 0, 24000);
  item.has_clip_gain = true;
  item.clip_gain_db = 40;
  loud.add("Gtr.take2").items = {item};
  const std::string refused = testing::failure_of([&] { write_alternates(loud.call, 0); });
  EXPECT_EQ(refused.rfind("Refuse: setclips (Gtr, playlist Gtr.take2): ", 0), 0u) << refused;
  ASSERT_EQ(loud.result.steps.size(), 2u);  // addalts and the playlist's clips
  EXPECT_EQ(loud.result.steps[1].script, "addclips.py");
}

// Through the element: an item of two takes plays the selected one on the track and keeps the
// other on an alternate playlist, which the session then holds with its clip.
TEST_F(AltClips, the_element_writes_a_take_lane_as_an_alternate_playlist) {
  const std::string project =
      "<REAPER_PROJECT 0.1 \"7.0/linux\" 1700000000\n  SAMPLERATE 48000 0 0\n"
      "  <TRACK\n    NAME \"Gtr\"\n    <ITEM\n      POSITION 0\n      LENGTH 0.5\n"
      "      NAME a\n      <SOURCE WAVE\n        FILE \"left.wav\"\n      >\n"
      "      TAKE SEL\n      NAME b\n      <SOURCE WAVE\n        FILE \"right.wav\"\n      >\n"
      "    >\n  >\n>\n";
  std::string model, error;
  ASSERT_TRUE(rpp2mm(project, model, error, false)) << error;
  ClipOpts opts;
  opts.machine = &machine;
  opts.project_folder = dir.path().string();
  opts.session_folder = (dir.path() / "S").string();
  std::vector<std::string> notes;
  ClipResult result;
  const Bytes session =
      testing::read_file(std::string(KORRIN_SOURCE_DIR) + "/data/" + session_template_name(48000));
  const Bytes out = write_clips(model, session, opts, notes, result);

  std::vector<std::string> alts;
  std::vector<const StepEntry*> on_playlists;
  for (const StepEntry& step : result.steps) {
    if (step.script == "addalts.py") alts.push_back(compat::join(step.args, " "));
    if (step.script == "addclips.py" && step.args.size() >= 2 &&
        step.args[step.args.size() - 2] == "--playlist")
      on_playlists.push_back(&step);
  }
  ASSERT_EQ(alts.size(), 1u) << compat::join(notes, "\n");
  const std::vector<std::string> playlists = playlists_of(out, "Gtr");
  ASSERT_EQ(playlists.size(), 2u);
  EXPECT_EQ(alts[0], "Gtr " + playlists[1]);
  ASSERT_EQ(on_playlists.size(), 1u);
  EXPECT_EQ(on_playlists[0]->args[0], path("left.wav"));
  EXPECT_EQ(on_playlists[0]->args.back(), playlists[1]);
  EXPECT_EQ(rows_of(out, "Gtr"), (std::vector<std::string>{"Gtr:1", playlists[1] + ":1"}));
  EXPECT_EQ(result.clips_written, 2u);
  EXPECT_EQ(result.runs_written, 1u);
}

}  // namespace
}  // namespace korrin::mm2ptx
