// The clips element's writing loop: clip runs of one file and side, their PARTs, clip names and
// positions, the addclips call and its step record, the dry layer-names pass and what it keeps,
// the placement indexes; and a project converted end to end whose clips are read back from the
// written session.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/posix_machine.h"
#include "platform/process.h"
#include "clips/ptx_addclips.h"
#include "clips/ptx_addfades.h"
#include "tracks/ptx_addtracks.h"
#include "driver/ptx_applypt.h"
#include "session/ptx_clipindex.h"
#include "session/ptx_cliplist.h"
#include "runtime/ptx_compat.h"
#include "driver/ptx_conversion.h"
#include "clips/ptx_mm2ptx_steprecs.h"
#include "clips/ptx_mm2ptx_write.h"
#include "tracks/ptx_ptcolors.h"
#include "session/ptx_ptxtree.h"
#include "driver/ptx_readproject.h"
#include "driver/ptx_report.h"
#include "clips/ptx_setclips.h"
#include "support/audio_builder.h"
#include "support/cli_run.h"
#include "support/failure.h"
#include "support/support.h"
#include "runtime/ptx_sysutil.h"

namespace korrin {
namespace {

namespace fs = std::filesystem;
using Texts = std::vector<std::string>;

const std::string kData = std::string(KORRIN_SOURCE_DIR) + "/data";

Bytes template_session() { return testing::read_file(kData + "/faltrix_empty_48k24.ptx"); }

// Silent 16-bit PCM of the frames at 48 kHz.
std::string wav(std::uint32_t channels, std::uint32_t frames) {
  return testing::wav_file(1, channels, 48000, 16,
                           std::string(std::size_t{frames} * channels * 2, '\0'));
}

// Every clip placement of the session, playlist by playlist, as the clip index reads it: the
// playlist's name, the row's start, the clip's name, its start and length in its file.
Texts placements(const Bytes& session) {
  Tree tree;
  Bytes plain;
  ptxtree::load_proven(tree, session, plain);
  const ClipIndex index = make_clip_index(tree, plain);
  ClipStore store;
  const ClipList list = read_clip_list(*index.clip_list, store);
  Texts out;
  for (const ClipIndexPlaylist& p : index.playlists)
    for (const Node* row : p.block->parts) {
      if (!row->is_block()) continue;
      const Bytes& run = ptxtree::first_104f_run(*row)->data;
      if (compat::byte_at(run, 15) != 3) continue;  // a fade row (kind 1), no clip
      const ClipRecord& c = *list.at(compat::read_u32_le(run.data() + 2));
      out.push_back(p.name + "@" + compat::str_u64(compat::struct_unpack_u64_le(run, 7)) + " " +
                    c.name + " " + c.start.digits + "+" + c.length.digits);
    }
  return out;
}

// The plan, the tables and the pass record of one call of the loop, with files on the disk.
class Loop : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::canonical(tmp_.path()).string();
    opts_.machine = &machine_;
    opts_.project_folder = root_;
    names_.labels = {"track 1 'Gtr'", "track 2 'Keys'"};
  }

  // A file on the disk, probed as the planning probes it.
  std::string file(const std::string& name, const std::string& bytes,
                   std::vector<std::int32_t> widths = {1, 2}) {
    const std::string path = root_ + "/" + name;
    testing::write_file(path, bytes);
    tables_.probes[path] = probe_audio_file(machine_, path, widths);
    names_.whole_file.insert(tables_.probes[path].stem);
    return path;
  }

  static PlanItem item(const std::string& file, std::int64_t place, std::int64_t length,
                       std::int64_t start = 0, const std::string& name = "take") {
    PlanItem i;
    i.file = file;
    i.place = place;
    i.length = length;
    i.source_start = start;
    i.name = name;
    i.line = static_cast<std::uint32_t>(10 + place / 1000);
    i.position_text = compat::str_i64(place / 48000);
    return i;
  }

  // The halves of a split stereo file, keys-left.wav and keys-right.wav, as one item at 0.
  PlanItem keys_pair() {
    PlanItem pair = item(file("keys-left.wav", wav(1, 48000)), 0, 24000, 0, "keys");
    pair.two_mono_halves = true;
    pair.right_file = file("keys-right.wav", wav(1, 48000));
    return pair;
  }

  PlanTrack& track(const std::string& name, std::vector<PlanItem> items = {}) {
    PlanTrack t;
    t.name = name;
    t.items = std::move(items);
    plan_.tracks.push_back(std::move(t));
    return plan_.tracks.back();
  }

  mm2ptx::WriteCall call(bool writing = true) {
    return mm2ptx::WriteCall{.model = model_,
                             .plan = plan_,
                             .opts = opts_,
                             .result = result_,
                             .tables = tables_,
                             .clip_names = names_,
                             .session_rate = 48000,
                             .session = session_,
                             .writing = writing,
                             .cglib = false,
                             .tempo = false,
                             .placement = mm2ptx::placement_indexes(plan_)};
  }

  // The session with the named tracks (1 mono, 2 stereo).
  void session_with(const std::vector<addtracks::PlannedTrack>& tracks) {
    std::vector<addtracks::NewTrackReport> reports;
    session_ = addtracks::add_tracks(template_session(), tracks, reports);
  }

  // The clips records' arguments, one text per record: its name, then its arguments.
  Texts records() const {
    Texts out;
    for (const StepEntry& step : result_.steps)
      out.push_back(step.script + " " + compat::join(step.args, " "));
    return out;
  }

  testing::TempDir tmp_;
  std::string root_;
  PosixMachine machine_;
  std::string model_;
  ClipPlan plan_;
  mm2ptx::ClipOpts opts_;
  mm2ptx::ClipResult result_;
  mm2ptx::ItemTables tables_;
  mm2ptx::ClipNameTables names_;
  Bytes session_;
};

TEST_F(Loop, items_of_one_span_and_gain_share_a_part) {
  const std::string gtr = file("gtr.wav", wav(1, 96000));
  PlanItem loud = item(gtr, 144000, 48000);
  loud.has_clip_gain = true;
  loud.clip_gain_db = -6.0;
  track("Gtr", {item(gtr, 0, 48000), item(gtr, 48000, 48000), loud, item(gtr, 192000, 96000)});
  session_with({{"Gtr", 1}});
  mm2ptx::WriteCall c = call();
  mm2ptx::write_loop(c, {0});

  // Two items of one span: one PART, two positions; another gain: a PART and name of its own;
  // the whole file: its own name. The gain is the clip's (recorded once per name), set by the
  // attribute step that follows, with the clip's start in its file.
  EXPECT_EQ(records(), (Texts{"addclips.py " + gtr +
                                  " Gtr take=0+48000@0,48000 "
                                  "gtr-01=0+48000@144000 gtr=0+96000@192000",
                              "setclips.py --gain gtr-01=-6.0@0"}));
  EXPECT_EQ(placements(c.session), (Texts{"Gtr@0 take 0+48000", "Gtr@48000 take 0+48000",
                                          "Gtr@144000 gtr-01 0+48000", "Gtr@192000 gtr 0+96000"}));
  EXPECT_EQ(result_.clips_written, 4u);
  EXPECT_EQ(result_.runs_written, 1u);
  EXPECT_EQ(names_.gain_names, (std::set<std::string>{"gtr-01"}));
  EXPECT_EQ(result_.deferred_notes,
            (Texts{"NOTE (clips): track 1 'Gtr', item 'take' at 3 s: named 'gtr-01' in the "
                   "session (the name 'take' is taken, or cannot be handed on)"}));
}

TEST_F(Loop, the_gain_records_of_a_track) {
  const std::string gtr = file("gtr.wav", wav(1, 96000));
  PlanItem loud = item(gtr, 0, 48000);
  loud.has_clip_gain = true;
  loud.clip_gain_db = -6.0;
  PlanItem again = loud;
  again.place = 96000;
  track("Gtr", {loud, again});
  mm2ptx::WriteCall c = call(false);
  std::vector<setclips::GainRequest> gains;
  const std::vector<mm2ptx::RunParts> runs =
      mm2ptx::build_runs(c, 0, plan_.tracks[0].items, true, gains);
  ASSERT_EQ(runs.size(), 1u);
  ASSERT_EQ(gains.size(), 1u);
  EXPECT_EQ(mm2ptx::gain_arg(gains[0]), "take=-6.0@0");
  EXPECT_FALSE(gains[0].has_line);
  // The name has its gain record: another track's run makes none for it.
  gains.clear();
  mm2ptx::build_runs(c, 0, plan_.tracks[0].items, true, gains);
  EXPECT_TRUE(gains.empty());
}

TEST_F(Loop, a_take_envelope_is_drawn_as_the_clips_gain_line) {
  const std::string gtr = file("gtr.wav", wav(1, 96000));
  PlanItem i = item(gtr, 48000, 48000);
  i.take_env = true;
  i.take_env_gain = 1.0;
  i.take_env_origin = 0;  // read at place 0: the envelope's times move back by 1 s
  i.take_env_points = {{1.0, 1.0, 0}, {2.0, 0.5, 0}};
  track("Gtr", {i});
  mm2ptx::WriteCall c = call(false);
  std::vector<setclips::GainRequest> gains;
  const std::vector<mm2ptx::RunParts> runs =
      mm2ptx::build_runs(c, 0, plan_.tracks[0].items, true, gains);
  ASSERT_EQ(gains.size(), 1u);
  EXPECT_TRUE(gains[0].has_line);
  ASSERT_GE(gains[0].line.size(), 2u);
  EXPECT_EQ(gains[0].line.front().frame, 0);
  EXPECT_EQ(gains[0].line.front().gain, 0.0);
  EXPECT_EQ(gains[0].line.back().frame, 48000);
  EXPECT_NEAR(gains[0].line.back().gain, -6.0206, 1e-3);
  EXPECT_EQ(gains[0].gain, 0.0);  // the gain is in the line
  ASSERT_EQ(result_.deferred_notes.size(), 1u);
  EXPECT_EQ(result_.deferred_notes[0],
            "NOTE (track 'Gtr', item at line 58): its take volume envelope (2 point(s)) is "
            "written as a clip gain line of " +
                compat::str_u64(gains[0].line.size()) +
                " point(s), along Pro Tools' own scale within 0.03 dB of what REAPER plays");
  // An alternate playlist draws no line: the clip plays its plain gain.
  gains.clear();
  names_.gain_names.clear();
  mm2ptx::build_runs(c, 0, plan_.tracks[0].items, false, gains, "Gtr.01");
  EXPECT_TRUE(gains.empty());
}

// A take envelope that would play louder than the clip-gain scale's top is held there, and the
// note says by how much.
TEST_F(Loop, a_take_envelope_above_the_scale_is_held_with_a_note) {
  const std::string gtr = file("gtr.wav", wav(1, 96000));
  PlanItem i = item(gtr, 48000, 48000);
  i.take_env = true;
  i.take_env_gain = 100.0;  // +40 dB, and the envelope halves it at the end
  i.take_env_origin = 48000;
  i.take_env_points = {{0.0, 1.0, 0}, {1.0, 0.5, 0}};
  track("Gtr", {i});
  mm2ptx::WriteCall c = call(false);
  std::vector<setclips::GainRequest> gains;
  mm2ptx::build_runs(c, 0, plan_.tracks[0].items, true, gains);
  ASSERT_EQ(gains.size(), 1u);
  EXPECT_EQ(gains[0].line.front().gain, 36.0);
  ASSERT_EQ(result_.deferred_notes.size(), 2u);
  EXPECT_EQ(result_.deferred_notes[1],
            "NOTE (track 'Gtr', item at line 58): its gain reaches +40.0 dB, beyond the highest clip "
            "gain Pro Tools holds, +36.0 dB: the gain line is held there, +4.0 dB of it NOT written");
  // Within the scale, no such note.
  plan_.tracks[0].items[0].take_env_gain = 10.0;
  result_.deferred_notes.clear();
  gains.clear();
  names_.gain_names.clear();
  mm2ptx::build_runs(c, 0, plan_.tracks[0].items, true, gains);
  for (const std::string& note : result_.deferred_notes)
    EXPECT_EQ(note.find("beyond the highest"), std::string::npos) << note;
}

TEST_F(Loop, an_offline_file_gets_a_clip_name_of_its_own) {
  const std::string path = root_ + "/gone.wav";
  tables_.probes[path] = parse_offline_spec(machine_, path, "1,48000,24,96000", {1});
  track("Gtr", {item(path, 0, 96000)});
  session_with({{"Gtr", 1}});
  mm2ptx::WriteCall c = call();
  mm2ptx::write_loop(c, {0});
  EXPECT_EQ(records(),
            (Texts{"addclips.py " + path + " Gtr take=0+96000@0 --offline 1,48000,24,96000"}));
  EXPECT_EQ(placements(c.session), (Texts{"Gtr@0 take 0+96000"}));
  EXPECT_TRUE(names_.whole_file.empty());
}

TEST_F(Loop, a_stereo_pair_of_two_mono_files_is_one_clip_on_both_channels) {
  PlanItem pair = keys_pair();
  const std::string left = pair.file;
  const std::string right = pair.right_file;
  const std::string stereo = file("pad.wav", wav(2, 48000));
  pair.has_clip_gain = true;
  pair.clip_gain_db = -3.0;
  track("Keys", {pair});
  track("Pad", {item(stereo, 48000, 48000)});
  session_with({{"Keys", 2}, {"Pad", 2}});
  mm2ptx::WriteCall c = call();
  std::vector<setclips::GainRequest> gains;
  const std::vector<mm2ptx::RunParts> runs =
      mm2ptx::build_runs(c, 0, plan_.tracks[0].items, true, gains);
  for (const mm2ptx::RunParts& run : runs)
    ASSERT_EQ(testing::failure_of([&] { mm2ptx::write_run(c, 0, run); }), "no failure");
  ASSERT_EQ(testing::failure_of([&] { mm2ptx::write_track(c, 1); }), "no failure");

  // The halves: two runs named with one base and ".L" and ".R", written by the mono step on a
  // side each; a two-channel file played whole: the stereo step, no side.
  EXPECT_EQ(records(), (Texts{"addclips.py " + left + " Keys keys.L=0+24000@0 --side 0",
                              "addclips.py " + right + " Keys keys.R=0+24000@0 --side 1",
                              "addstereo.py " + stereo + " Pad pad=0+48000@48000"}));
  EXPECT_EQ(result_.clips_written, 2u);  // the pair counts once
  EXPECT_EQ(result_.runs_written, 3u);
  // The halves get their clip gain each; no line is drawn on a half.
  ASSERT_EQ(gains.size(), 2u);
  EXPECT_EQ(mm2ptx::gain_arg(gains[0]), "keys.L=-3.0@0");
  EXPECT_EQ(mm2ptx::gain_arg(gains[1]), "keys.R=-3.0@0");
  const Texts rows = placements(c.session);
  EXPECT_EQ(rows.size(), 4u) << compat::join(rows, "\n");
  EXPECT_TRUE(result_.deferred_notes.empty());
  for (const char* expected :
       {"@0 keys.L 0+24000", "@0 keys.R 0+24000", "@48000 pad.L 0+48000", "@48000 pad.R 0+48000"})
    EXPECT_NE(compat::join(rows, "\n").find(expected), std::string::npos) << expected;
}

// A pair and a two-channel file on one stereo track: the stereo file's run is written first,
// whatever the order of the items, so that the stereo step meets no half; the clip names keep
// the items' order.
TEST_F(Loop, a_stereo_file_beside_a_pair_is_written_before_the_halves) {
  const PlanItem pair = keys_pair();
  const std::string stereo = file("pad.wav", wav(2, 48000));
  track("Keys", {pair, item(stereo, 48000, 24000, 0, "pad")});
  session_with({{"Keys", 2}});
  mm2ptx::WriteCall c = call();
  ASSERT_EQ(testing::failure_of([&] { mm2ptx::write_track(c, 0); }), "no failure");
  EXPECT_EQ(records(), (Texts{"addstereo.py " + stereo + " Keys pad-01=0+24000@48000",
                              "addclips.py " + pair.file + " Keys keys.L=0+24000@0 --side 0",
                              "addclips.py " + pair.right_file +
                                  " Keys keys.R=0+24000@0 --side 1"}));
  EXPECT_EQ(placements(c.session),
            (Texts{"Keys@0 keys.L 0+24000", "Keys@48000 pad-01.L 0+24000",
                   "Keys@0 keys.R 0+24000", "Keys@48000 pad-01.R 0+24000"}));
}

// On an alternate playlist every item is taken whatever its reason, each position counts (a
// pair's two halves once, as on the track's own playlist), no ARA item is listed, and the record
// names the playlist.
TEST_F(Loop, the_runs_of_an_alternate_playlist) {
  const std::string left = file("keys-left.wav", wav(1, 48000));
  const std::string right = file("keys-right.wav", wav(1, 48000));
  PlanItem pair = item(left, 0, 24000, 0, "keys");
  pair.two_mono_halves = true;
  pair.right_file = right;
  pair.reason = "a muted item over another";
  pair.has_ara = true;
  pair.ara_first = "mod";
  track("Keys");
  mm2ptx::WriteCall c = call(false);
  std::vector<setclips::GainRequest> gains;
  const std::vector<mm2ptx::RunParts> runs =
      mm2ptx::build_runs(c, 0, {pair}, false, gains, "Keys.01");
  for (const mm2ptx::RunParts& run : runs) mm2ptx::write_run(c, 0, run, "Keys.01");
  EXPECT_EQ(records(),
            (Texts{"addclips.py " + left + " Keys keys.L=0+24000@0 --side 0 --playlist Keys.01",
                   "addclips.py " + right + " Keys keys.R=0+24000@0 --side 1 --playlist Keys.01"}));
  EXPECT_EQ(result_.clips_written, 1u);
  EXPECT_EQ(result_.runs_written, 0u);
  EXPECT_TRUE(result_.ara_items.empty());
}

// A clip with Melodyne data and a drawn gain line: its ARA text keeps it apart, it has its gain
// record with the line, its gain is in the line, and it is listed for the ARA element.
TEST_F(Loop, a_clip_with_melodyne_data_and_a_gain_line) {
  const std::string gtr = file("gtr.wav", wav(1, 96000));
  PlanItem plain = item(gtr, 0, 48000);
  PlanItem ara = item(gtr, 48000, 48000);
  ara.has_ara = true;
  ara.ara_first = "POOL:a";
  ara.ara_second = "source-1";
  ara.line_fades = {{true, 4800, 2, 0.5}};
  track("Gtr", {plain, ara});
  mm2ptx::WriteCall c = call(false);
  std::vector<setclips::GainRequest> gains;
  const std::vector<mm2ptx::RunParts> runs =
      mm2ptx::build_runs(c, 0, plan_.tracks[0].items, true, gains);
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].texts, (Texts{"take=0+48000", "gtr-01=0+48000"}));
  ASSERT_EQ(gains.size(), 1u);
  EXPECT_EQ(gains[0].clip, "gtr-01");
  EXPECT_EQ(gains[0].gain, 0.0);
  EXPECT_TRUE(gains[0].has_line);
  EXPECT_EQ(gains[0].line.back().frame, 48000);
  ASSERT_EQ(result_.ara_items.size(), 1u);
  EXPECT_EQ(result_.ara_items[0].clip, "gtr-01");
  EXPECT_EQ(result_.ara_items[0].modification, "POOL:a");
  EXPECT_EQ(result_.ara_items[0].source, "source-1");
  EXPECT_EQ(result_.ara_items[0].width, 1);
  // The note on the drawn fade, then the one on the clip's name.
  ASSERT_EQ(result_.deferred_notes.size(), 2u);
  EXPECT_EQ(result_.deferred_notes.front().rfind(
                "NOTE (track 'Gtr', item at line 58): its fade in of shape 2, curvature 0.5 is a "
                "curve Pro Tools holds no fade of: DRAWN into the clip's gain line (",
                0),
            0u)
      << result_.deferred_notes.front();
}

// The halves of a split stereo file "vox.L.wav" and "vox.R.wav" that play part of it: the base
// name "vox" would give the halves the names of the files' whole-file clips, which the clip step
// refuses; another base is chosen.
TEST_F(Loop, halves_are_not_named_as_their_files_whole_file_clips) {
  const std::string left = file("vox.L.wav", wav(1, 48000));
  const std::string right = file("vox.R.wav", wav(1, 48000));
  PlanItem pair = item(left, 0, 24000, 0, "vox");
  pair.two_mono_halves = true;
  pair.right_file = right;
  track("Vox", {pair});
  session_with({{"Vox", 2}});
  mm2ptx::WriteCall c = call();
  ASSERT_EQ(testing::failure_of([&] { mm2ptx::write_loop(c, {0}); }), "no failure");
  EXPECT_EQ(records(), (Texts{"addclips.py " + left + " Vox vox.L-01.L=0+24000@0 --side 0",
                              "addclips.py " + right + " Vox vox.L-01.R=0+24000@0 --side 1"}));
  EXPECT_EQ(result_.deferred_notes.size(), 1u);
  // Played whole, each half is its file's whole-file clip.
  result_ = mm2ptx::ClipResult();
  plan_.tracks[0].items[0].length = 48000;
  session_with({{"Vox", 2}});
  mm2ptx::WriteCall whole = call();
  ASSERT_EQ(testing::failure_of([&] { mm2ptx::write_loop(whole, {0}); }), "no failure");
  EXPECT_EQ(records(), (Texts{"addclips.py " + left + " Vox vox.L=0+48000@0 --side 0",
                              "addclips.py " + right + " Vox vox.R=0+48000@0 --side 1"}));
}

TEST_F(Loop, stretched_clips_of_a_tick_based_track_are_kept_apart_by_place_with_tempo_changes) {
  const std::string gtr = file("gtr.wav", wav(1, 96000));
  PlanItem a = item(gtr, 0, 24000);
  a.source_length = 48000;
  PlanItem b = a;
  b.place = 96000;
  track("Gtr", {a, b});
  const std::string part = "take=0+48000~24000";
  // Not tick-based: one PART at both places.
  {
    mm2ptx::WriteCall c = call(false);
    mm2ptx::write_track(c, 0);
    EXPECT_EQ(records(), (Texts{"addclips.py " + gtr + " Gtr " + part + "@0,96000"}));
  }
  // Tick-based without tempo changes: the same.
  result_ = mm2ptx::ClipResult();
  names_.cache.clear();
  names_.taken.clear();
  result_.tick_tracks = {"Gtr"};
  {
    mm2ptx::WriteCall c = call(false);
    mm2ptx::write_track(c, 0);
    EXPECT_EQ(records(), (Texts{"addclips.py " + gtr + " Gtr " + part + "@0,96000"}));
  }
  // With tempo changes each place is a clip of its own.
  result_ = mm2ptx::ClipResult();
  result_.tick_tracks = {"Gtr"};
  names_.cache.clear();
  names_.taken.clear();
  {
    mm2ptx::WriteCall c = call(false);
    c.tempo = true;
    mm2ptx::write_track(c, 0);
    EXPECT_EQ(records(),
              (Texts{"addclips.py " + gtr + " Gtr " + part + "@0 gtr-01=0+48000~24000@96000"}));
  }
}

TEST_F(Loop, the_dry_pass_writes_nothing_yet_caches_the_names) {
  const std::string gtr = file("gtr.wav", wav(1, 96000));
  track("Gtr", {item(gtr, 0, 48000, 0, "solo")});
  session_with({{"Gtr", 1}});
  const Bytes before = session_;
  mm2ptx::WriteCall c = call(false);
  mm2ptx::write_track(c, 0);
  EXPECT_TRUE(c.session == before);
  EXPECT_EQ(records(), (Texts{"addclips.py " + gtr + " Gtr solo=0+48000@0"}));
  ASSERT_EQ(names_.cache.size(), 1u);
  EXPECT_EQ(names_.cache.begin()->second, "solo");
  EXPECT_EQ(names_.cache.begin()->first, gtr + "|0|48000|0.0||");
}

// A track and its layer track: the layer-names pass names the layer's clips first and is undone,
// but for the notes on the names it chose.
TEST_F(Loop, the_layer_names_pass_names_layer_tracks_first_and_restores_the_rest) {
  const std::string gtr = file("gtr.wav", wav(1, 96000));
  track("Gtr", {item(gtr, 0, 24000, 0, "riff")});
  track("Gtr.L2", {item(gtr, 12000, 24000, 24000, "riff")}).parent = "Gtr";
  track("Keys");
  session_with({{"Gtr", 1}, {"Gtr.L2", 1}, {"Keys", 1}});
  EXPECT_EQ(mm2ptx::names_order(plan_, {0, 1, 2}), (std::vector<std::size_t>{1, 0, 2}));
  EXPECT_EQ(mm2ptx::placement_indexes(plan_), (std::vector<std::uint64_t>{0, 0, 1}));

  result_.deferred_notes = {"NOTE: before the loop"};
  mm2ptx::WriteCall c = call();
  mm2ptx::write_loop(c, {0, 1, 2});
  // The layer track's clip took the item's name; the notes of the dry pass were dropped but the
  // one on the name chosen (its label naming the project track), which the real pass does not
  // make again since the name comes from the cache.
  EXPECT_EQ(records(), (Texts{"addclips.py " + gtr + " Gtr gtr-01=0+24000@0",
                              "addclips.py " + gtr + " Gtr.L2 riff=24000+24000@12000"}));
  EXPECT_EQ(result_.deferred_notes,
            (Texts{"NOTE: before the loop",
                   "NOTE (clips): track 1 'Gtr', item 'riff' at 0 s: named 'gtr-01' in the "
                   "session (the name 'riff' is taken, or cannot be handed on)"}));
  EXPECT_EQ(result_.clips_written, 2u);
  EXPECT_EQ(result_.runs_written, 2u);
  EXPECT_EQ(placements(c.session),
            (Texts{"Gtr@0 gtr-01 0+24000", "Gtr.L2@12000 riff 24000+24000"}));

  // Without the pass the names are decided in write order.
  sysutil::set_env("FALTRIX_LAYERNAMES", "0");
  result_ = mm2ptx::ClipResult();
  names_ = mm2ptx::ClipNameTables();
  names_.labels = {"track 1 'Gtr'", "track 2 'Keys'"};
  mm2ptx::WriteCall plain = call();
  mm2ptx::write_loop(plain, {0, 1, 2});
  sysutil::unset_env("FALTRIX_LAYERNAMES");
  EXPECT_EQ(records(), (Texts{"addclips.py " + gtr + " Gtr riff=0+24000@0",
                              "addclips.py " + gtr + " Gtr.L2 gtr-01=24000+24000@12000"}));
}

TEST(write, placement_indexes_follow_the_main_tracks) {
  ClipPlan plan;
  for (const char* parent : {"", "", "A", "A", "", "C"}) {
    PlanTrack t;
    t.parent = parent;
    plan.tracks.push_back(t);
  }
  EXPECT_EQ(mm2ptx::placement_indexes(plan), (std::vector<std::uint64_t>{0, 1, 1, 1, 2, 2}));
  sysutil::set_env("FALTRIX_LAYERWHERE", "0");
  EXPECT_EQ(mm2ptx::placement_indexes(plan), (std::vector<std::uint64_t>{0, 1, 2, 3, 4, 5}));
  sysutil::unset_env("FALTRIX_LAYERWHERE");
  // Groups of the write order; no layer track, no pass.
  EXPECT_EQ(mm2ptx::names_order(plan, {0, 1, 2, 3, 4, 5}),
            (std::vector<std::size_t>{0, 2, 3, 1, 5, 4}));
  EXPECT_TRUE(mm2ptx::names_order(plan, {0, 1, 4}).empty());
  EXPECT_TRUE(mm2ptx::names_order(plan, {}).empty());
}

TEST_F(Loop, failures_end_the_element_naming_the_step_track_and_file) {
  // A file the planning never probed and that is not there.
  const std::string gone = root_ + "/gone.wav";
  track("Gtr", {item(gone, 0, 100)});
  {
    mm2ptx::WriteCall c = call(false);
    const std::string failure = testing::failure_of([&] { mm2ptx::write_track(c, 0); });
    EXPECT_EQ(failure.rfind("Refuse: addclips (Gtr, " + gone + "): ", 0), 0u) << failure;
  }
  {
    mm2ptx::WriteCall c = call(false);
    std::vector<setclips::GainRequest> gains;
    const std::string failure = testing::failure_of(
        [&] { mm2ptx::build_runs(c, 0, plan_.tracks[0].items, false, gains, "Gtr.01"); });
    EXPECT_EQ(failure.rfind("Refuse: addclips (Gtr, playlist Gtr.01, " + gone + "): ", 0), 0u)
        << failure;
  }
  // The step's own refusal: the session has no such track. Nothing is recorded.
  plan_.tracks.clear();
  const std::string gtr = file("gtr.wav", wav(1, 48000));
  track("Gtr", {item(gtr, 0, 100)});
  session_with({{"Keys", 1}});
  mm2ptx::WriteCall c = call();
  const std::string failure = testing::failure_of([&] { mm2ptx::write_loop(c, {0}); });
  EXPECT_EQ(failure.rfind("Refuse: addclips (Gtr, " + gtr + "): ", 0), 0u) << failure;
  EXPECT_TRUE(result_.steps.empty());
}

// ---------------------------------------------------------------------------------------------
// The step records.

TEST(steprecs, attribute_gain_and_json_texts) {
  setclips::AttrRequest all{"Gtr", BigInt::from_i64(48000), 1, 1, 1, 1, 1, 7};
  setclips::AttrRequest colour{"Gtr", BigInt::from_i64(-5), 0, 0, 0, 0, 1, 12};
  setclips::AttrRequest unmute{"Gtr", BigInt::from_i64(0), 1, 0, 0, 0, 0, 0};
  EXPECT_EQ(mm2ptx::attr_arg(all), "Gtr@48000=mute,lock,color:7");
  EXPECT_EQ(mm2ptx::attr_arg(colour), "Gtr@-5=color:12");
  EXPECT_EQ(mm2ptx::attr_arg(unmute), "Gtr@0=");

  setclips::GainRequest plain{"Gtr-01", -3.0, BigInt::from_i64(0), false, {}};
  setclips::GainRequest line{
      "Gtr \"x\"", 0.0, BigInt::from_i64(100), true, {{0, 0.0}, {4800, -6.5}}};
  const StepEntry gains_only = mm2ptx::setclips_record({}, {plain});
  EXPECT_EQ(gains_only.script, "setclips.py");
  EXPECT_EQ(gains_only.args, (Texts{"--gain", "Gtr-01=-3.0@0"}));
  EXPECT_EQ(mm2ptx::setclips_record({colour}, {plain}).args,
            (Texts{"Gtr@-5=color:12", "--gain", "Gtr-01=-3.0@0"}));

  EXPECT_EQ(mm2ptx::cglib_json({}, {}), "{\"args\": [], \"gains\": []}");
  EXPECT_EQ(mm2ptx::cglib_json({all}, {plain, line}),
            "{\"args\": [\"Gtr@48000=mute,lock,color:7\"], \"gains\": [[\"Gtr-01\", -3.0, 0], "
            "[\"Gtr \\\"x\\\"\", [[0, 0.0], [4800, -6.5]], 100]]}");
  // An alternate playlist's form carries plain gains only.
  EXPECT_EQ(mm2ptx::cglib_json({}, {line}, false),
            "{\"args\": [], \"gains\": [[\"Gtr \\\"x\\\"\", 0.0, 100]]}");
  const StepEntry json = mm2ptx::cglib_record({}, {plain});
  EXPECT_EQ(json.script, "cglib.py");
  EXPECT_EQ(json.args,
            (Texts{"@hex:" + compat::hex("{\"args\": [], \"gains\": [[\"Gtr-01\", -3.0, 0]]}")}));
}

TEST(steprecs, clips_fades_and_playlists_records) {
  AudioProbe probe;
  probe.path = "/m/a.wav";
  probe.channels = 1;
  probe.rate = 48000;
  probe.bits = 24;
  probe.frames = 96000;
  PartSpec part;
  part.positions = {IntText::from_digits("0"), IntText::from_digits("96000")};
  EXPECT_EQ(mm2ptx::part_arg("a=0+100", part), "a=0+100@0,96000");
  EXPECT_EQ(mm2ptx::clips_record(false, probe, "Gtr", {"a=0+100@0"}, -1).args,
            (Texts{"/m/a.wav", "Gtr", "a=0+100@0"}));
  EXPECT_EQ(mm2ptx::clips_record(false, probe, "Gtr", {"a=0+100@0"}, 1).args,
            (Texts{"/m/a.wav", "Gtr", "a=0+100@0", "--side", "1"}));
  probe.offline = true;
  const StepEntry alt = mm2ptx::clips_record(true, probe, "Gtr", {"a=0+100@0"}, -1, "Gtr.01");
  EXPECT_EQ(alt.script, "addstereo.py");
  EXPECT_EQ(alt.args, (Texts{"/m/a.wav", "Gtr", "a=0+100@0", "--offline", "1,48000,24,96000",
                             "--playlist", "Gtr.01"}));
  // A name holding a line break is recorded as its hex.
  EXPECT_EQ(mm2ptx::clips_record(false, probe, "a\tb", {}, -1).args[1],
            "@hexstr:" + compat::hex("a\tb"));

  const StepEntry fades = mm2ptx::addfades_record("Gtr", {"in@0+480:ep,0.0,0.0"});
  EXPECT_EQ(fades.script, "addfades.py");
  EXPECT_EQ(fades.args, (Texts{"Gtr", "in@0+480:ep,0.0,0.0"}));
  const StepEntry alts = mm2ptx::addalts_record("Gtr", {"Gtr.01", "Gtr.02"});
  EXPECT_EQ(alts.script, "addalts.py");
  EXPECT_EQ(alts.args, (Texts{"Gtr", "Gtr.01", "Gtr.02"}));
}

// ---------------------------------------------------------------------------------------------
// End to end: a project made here, converted by the program entry, its session read back.

// The program entry with the standard conversion, its templates taken from the source tree.
testing::Outcome convert(const ConversionSetup& setup, std::vector<std::string> args) {
  return testing::run_converter(std::move(args), setup);
}

// The program's own setup (its passes and its audio copies), its data from the source tree.
ConversionSetup program_setup() {
  ConversionSetup setup = standard_setup();
  setup.program_folder = kData;
  return setup;
}

// A folder for a project, its media and its sessions, and the program's setup.
class Converting : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::canonical(tmp_.path()).string();
    setup_ = program_setup();
  }

  testing::TempDir tmp_;
  std::string root_;
  ConversionSetup setup_;
  testing::Outcome outcome_;
};

class EndToEnd : public Converting {
 protected:
  void SetUp() override {
    Converting::SetUp();
    // "Gtr": two items of one mono file of 2 s, the first muted, the second at 1 s with item
    // volume 0.5 and a 10 ms fade in; "Keys": one stereo item with a colour of its own (the
    // flag bit 0x1000000 set; blue 0xff, green 0x80, red 0).
    testing::write_file(root_ + "/gtr.wav", wav(1, 96000));
    testing::write_file(root_ + "/keys.wav", wav(2, 48000));
    const std::string project =
        "<REAPER_PROJECT 0.1 \"7.0\" 1700000000\n  SAMPLERATE 48000 0 0\n"
        "  <TRACK\n    NAME Gtr\n"
        "    <ITEM\n      POSITION 0\n      LENGTH 1\n      MUTE 1 0\n      NAME Gtr\n"
        "      <SOURCE WAVE\n        FILE \"gtr.wav\"\n      >\n    >\n"
        "    <ITEM\n      POSITION 1\n      LENGTH 1\n      FADEIN 1 0.01 0 1 0 0 0\n"
        "      VOLPAN 0.5 0 1 -1\n      NAME Gtr\n"
        "      <SOURCE WAVE\n        FILE \"gtr.wav\"\n      >\n    >\n"
        "  >\n"
        "  <TRACK\n    NAME Keys\n"
        "    <ITEM\n      POSITION 0\n      LENGTH 1\n      COLOR 33521664 B\n      NAME Keys\n"
        "      <SOURCE WAVE\n        FILE \"keys.wav\"\n      >\n    >\n"
        "  >\n>\n";
    testing::write_file(root_ + "/p.rpp", project);
    outcome_ = convert(setup_, {root_ + "/p.rpp", "-o", root_ + "/out/S"});
    ASSERT_EQ(outcome_.code, 0) << outcome_.out;
    session_ = testing::read_file(root_ + "/out/S/S.ptx");
    rows_ = placements(session_);
  }

  bool placed(const std::string& row) const {
    return std::find(rows_.begin(), rows_.end(), row) != rows_.end();
  }

  Bytes session_;
  Texts rows_;
};

TEST_F(EndToEnd, the_session_holds_both_tracks_and_every_clip_at_its_sample) {
  EXPECT_NE(outcome_.out.find("\nClips: 2 track(s), 3 clip(s) from 2 track-and-file run(s), "),
            std::string::npos)
      << outcome_.out;
  // Both tracks' playlists, and nothing else placed.
  EXPECT_EQ(rows_.size(), 4u) << compat::join(rows_, "\n");
  Tree tree;
  Bytes plain;
  ptxtree::load_proven(tree, session_, plain);
  const ClipIndex index = make_clip_index(tree, plain);
  ASSERT_EQ(index.tracks.size(), 2u);
  EXPECT_EQ(index.tracks[0].name, "Gtr");
  EXPECT_EQ(index.tracks[1].name, "Keys");
}

TEST_F(EndToEnd, the_muted_item_is_placed_at_the_start) {
  EXPECT_TRUE(placed("Gtr@0 Gtr 0+48000")) << compat::join(rows_, "\n");
}

TEST_F(EndToEnd, the_item_with_volume_and_fade_is_a_clip_of_its_own_at_one_second) {
  // Its gain tells it apart from the first item's clip of the same span.
  EXPECT_TRUE(placed("Gtr@48000 gtr-01 0+48000")) << compat::join(rows_, "\n");
}

TEST_F(EndToEnd, the_stereo_item_is_its_two_channel_clips) {
  const std::string all = compat::join(rows_, "\n");
  EXPECT_NE(all.find("@0 keys.L 0+48000"), std::string::npos) << all;
  EXPECT_NE(all.find("@0 keys.R 0+48000"), std::string::npos) << all;
}

// The session's clip placements of a track, read as the attribute step reads them: (sample,
// mute byte, colour u16) per placement, channel playlist by channel playlist.
struct PlacedAttrs {
  std::uint64_t position;
  std::uint32_t mute;
  std::uint32_t colour;
  bool operator==(const PlacedAttrs&) const = default;
};
std::vector<PlacedAttrs> placed_attrs(const Bytes& session, std::string_view track) {
  setclips::ClipEdit edit;
  setclips::read_clip_gains(session, edit);
  std::vector<PlacedAttrs> out;
  for (std::size_t t = 0; t < edit.track_names.size(); ++t) {
    if (edit.track_names[t] != track) continue;
    for (const setclips::Placement& p : setclips::placement_runs(edit, t))
      out.push_back({p.position, static_cast<unsigned char>(p.run->data[0]),
                     compat::struct_unpack_u16_le(p.run->data, 16)});
  }
  return out;
}

TEST_F(EndToEnd, the_mute_and_the_colour_are_on_their_clips) {
  EXPECT_NE(outcome_.out.find(" 1 of them muted;"), std::string::npos) << outcome_.out;
  const std::vector<PlacedAttrs> gtr = placed_attrs(session_, "Gtr");
  ASSERT_EQ(gtr.size(), 2u);
  // The muted item's clip at 0; the other's not; neither has a colour of its own.
  EXPECT_EQ(gtr[0].position, 0u);
  EXPECT_EQ(gtr[0].mute, 1u);
  EXPECT_EQ(gtr[1].position, 48000u);
  EXPECT_EQ(gtr[1].mute, 0u);
  EXPECT_EQ(gtr[0].colour, gtr[1].colour);
  // The stereo clip takes the palette colour nearest to the item's on both channels.
  const ptcolors::PaletteMatch colour = ptcolors::match_color(0x00, 0x80, 0xff);
  ASSERT_EQ(colour.mode, "nearest");
  const std::vector<PlacedAttrs> keys = placed_attrs(session_, "Keys");
  const std::uint32_t index = static_cast<std::uint32_t>(colour.index);
  EXPECT_EQ(keys, (std::vector<PlacedAttrs>{{0, 0, index}, {0, 0, index}}));
  EXPECT_NE(gtr[0].colour, index);
  EXPECT_NE(outcome_.out.find("NOTE (clips): track 2 'Keys': 1 item(s) with a color of their own, "
                              "written as their clips' colors (0 as the Pro Tools color they came "
                              "from, 0 a Pro Tools color exactly, 1 as the nearest by eye, at most "
                              "CIEDE2000 "),
            std::string::npos)
      << outcome_.out;
}

TEST_F(EndToEnd, the_item_volume_is_its_clips_gain) {
  Tree tree;
  Bytes plain;
  ptxtree::load_proven(tree, session_, plain);
  setclips::ClipGains gains;
  setclips::read_gain_list(tree, gains);
  // The clip of the item at 1 s names one entry of the gain list: 0.5 as dB, in tenths.
  const std::vector<setclips::GainField> loud = setclips::clips_named(gains, "gtr-01");
  ASSERT_EQ(loud.size(), 1u);
  const std::uint32_t k = compat::struct_unpack_u32_le(loud[0].run->data, loud[0].offset);
  ASSERT_LT(k, gains.entries.size());
  EXPECT_EQ(gains.entries[k].n, 1u);
  EXPECT_EQ(gains.entries[k].gain, -6.0);
  EXPECT_EQ(gains.entries[k].frame, 0u);
  EXPECT_EQ(gains.entries.size(), 1u);
  // The other clips name none.
  for (const char* name : {"Gtr", "keys"}) {
    SCOPED_TRACE(name);
    for (const setclips::GainField& f : setclips::clips_named(gains, name))
      EXPECT_EQ(compat::struct_unpack_u32_le(f.run->data, f.offset), 0xffffffffu);
  }
}

TEST_F(EndToEnd, the_fade_in_is_on_the_lane_beside_its_clip) {
  Tree tree;
  Bytes plain;
  ptxtree::load_proven(tree, session_, plain);
  ClipStore store;
  const ClipList clips = read_clip_list(*tree.find_top_level(0x262a), store);
  std::vector<SessionFade> fades;
  std::vector<bool> read;
  const Node* list = tree.find_top_level(0x2630);
  for (std::size_t i = 1; i < list->parts.size(); ++i) {
    Bytes record;
    for (const Node* part : list->parts[i]->parts)
      if (!part->is_block()) record += part->data;
    SessionFade f;
    read.push_back(read_fade_record(record, f));
    fades.push_back(f);
  }
  ASSERT_EQ(fades.size(), 1u);
  ASSERT_TRUE(read[0]);
  EXPECT_EQ(fades[0].kind, kFadeIn);
  EXPECT_EQ(fades[0].total.to_decimal(), "480");  // 10 ms at 48 kHz
  EXPECT_EQ(fades[0].pre.to_decimal(), "0");
  Texts rows;
  for (Node* lane : ptxtree::children_with_id(*tree.find_top_level(0x1054), 0x1052)) {
    const Bytes name = ptxtree::read_pt_string(lane->parts[0]->data, 0).text;
    for (const PlaylistRow& r : read_playlist_rows(*lane, name, clips, fades, read))
      rows.push_back(name + "@" + r.position.to_decimal() + " " +
                     (r.is_fade ? "fade " + compat::str_u64(r.number) : r.clip->name));
  }
  EXPECT_EQ(rows, (Texts{"Gtr@0 Gtr", "Gtr@48000 fade 0", "Gtr@48000 gtr-01", "Keys@0 keys.L",
                         "Keys@0 keys.R"}));
  EXPECT_NE(outcome_.out.find("; 1 fade(s) and crossfade(s) written"), std::string::npos)
      << outcome_.out;
}

// The report names what the session does not hold: here nothing, since every clip is in the
// session and the project has no plug-in.
TEST_F(EndToEnd, the_report_lists_what_was_not_written) {
  const std::string report = testing::read_file(root_ + "/out/S/S-quorvel-report.txt");
  EXPECT_NE(report.find("\n  1   Gtr                                    2     0   0  mono audio\n"),
            std::string::npos)
      << report;
  EXPECT_NE(report.find("\n  2   Keys                                   1     0   0  stereo "
                        "audio\n"),
            std::string::npos)
      << report;
  EXPECT_NE(report.find("\nNEEDS A LOOK\n  nothing - everything in this project was carried "
                        "across\n"),
            std::string::npos)
      << report;
  EXPECT_EQ(report.find("Clip NOT WRITTEN"), std::string::npos) << report;
  EXPECT_EQ(outcome_.out.find("Clip NOT WRITTEN"), std::string::npos) << outcome_.out;
  EXPECT_EQ(outcome_.out.find("Fade NOT WRITTEN"), std::string::npos) << outcome_.out;
}

// ---------------------------------------------------------------------------------------------
// Items of both widths on one track, end to end: media made by sox, the project converted, the
// session read back track by track and clip by clip.

// One REAPER item: its place and length in seconds, its name, its file and the lines it adds
// (a mute, a pan, fades).
std::string rpp_item(const std::string& position, const std::string& length,
                     const std::string& name, const std::string& file,
                     const std::string& lines = {}) {
  return "    <ITEM\n      POSITION " + position + "\n      LENGTH " + length + "\n" + lines +
         "      NAME " + name + "\n      <SOURCE WAVE\n        FILE \"" + file +
         "\"\n      >\n    >\n";
}

std::string rpp_track(const std::string& name, const std::string& items) {
  return "  <TRACK\n    NAME " + name + "\n" + items + "  >\n";
}

std::string rpp_project(const std::string& tracks) {
  return "<REAPER_PROJECT 0.1 \"7.0\" 1700000000\n  SAMPLERATE 48000 0 0\n" + tracks + ">\n";
}

const std::string kMuted = "      MUTE 1 0\n";
const std::string kLeft = "      VOLPAN 1 -1 1 -1\n";
const std::string kRight = "      VOLPAN 1 1 1 -1\n";

// What a converted session holds, read back: each track's channel counts, each placement as
// "playlist@sample clip", and the file each clip plays (the name of that file's whole-file clip
// on channel 0).
struct ReadBack {
  std::map<std::string, std::vector<std::uint32_t>> widths;
  Texts rows;
  std::map<std::string, std::string> file_of;
};

ReadBack read_back(const Bytes& session) {
  ReadBack out;
  for (const std::string& row : placements(session))
    out.rows.push_back(row.substr(0, row.rfind(' ')));  // without the clip's span in its file
  Tree tree;
  Bytes plain;
  ptxtree::load_proven(tree, session, plain);
  const ClipIndex index = make_clip_index(tree, plain);
  for (const ClipIndexTrack& t : index.tracks) {
    const auto entries = index.track_entries.find(t.name);
    if (entries != index.track_entries.end()) out.widths[t.name] = entries->second;
  }
  ClipStore store;
  const ClipList list = read_clip_list(*index.clip_list, store);
  std::map<std::uint32_t, std::string> whole;
  for (const ClipRecord* c : list)
    if (c->has_file && c->start.digits == "0" && c->head.size() >= 5 && c->head[4] == 0 &&
        addclips::clip_channel(*c->clip) == 0 && whole.count(c->file_number) == 0)
      whole[c->file_number] = c->name;
  for (const ClipRecord* c : list)
    if (c->has_file) out.file_of[c->name] = whole[c->file_number];
  return out;
}

class BothWidths : public Converting {
 protected:
  void SetUp() override {
    Converting::SetUp();
    // Two seconds each: a mono and a stereo file, and the two halves of a split stereo file.
    const std::vector<std::vector<std::string>> media = {
        {"-c", "1", "mono.wav", "sine", "440"}, {"-c", "2", "st.wav", "sine", "660"},
        {"-c", "1", "X.L.wav", "sine", "300"},  {"-c", "1", "X.R.wav", "sine", "500"}};
    for (const std::vector<std::string>& m : media)
      ASSERT_TRUE(testing::run_program({"sox", "-n", "-r", "48000", "-b", "24", m[0], m[1],
                                        root_ + "/" + m[2], "synth", "2", m[3], m[4], "vol",
                                        "0.5"}));
  }
  void TearDown() override { sysutil::unset_env("FALTRIX_LAYERAUX"); }

  // Converts the project; the run ends well and leaves the project and its media as they were.
  void convert_project(const std::string& text) {
    testing::write_file(root_ + "/p.rpp", text);
    std::map<std::string, Bytes> inputs;
    for (const fs::directory_entry& f : fs::directory_iterator(root_))
      if (f.is_regular_file()) inputs[f.path().string()] = testing::read_file(f.path());
    const std::string out = root_ + "/out" + compat::str_u64(++runs_);
    outcome_ = convert(setup_, {root_ + "/p.rpp", "-o", out + "/S"});
    ASSERT_EQ(outcome_.code, 0) << outcome_.out;
    for (const auto& [path, bytes] : inputs)
      EXPECT_EQ(testing::read_file(path), bytes) << path << " changed";
    session_ = read_back(testing::read_file(out + "/S/S.ptx"));
    report_ = testing::read_file(out + "/S/S-quorvel-report.txt");
  }

  bool said(const std::string& text) const {
    return outcome_.out.find(text) != std::string::npos;
  }
  std::string rows() const { return compat::join(session_.rows, "\n"); }

  std::uint64_t runs_ = 0;
  ReadBack session_;
  std::string report_;
};

// A stereo track holding a mono item and a mono track holding a stereo item: the item of the
// other width is on the LAYER track that the note names, as a clip of its own file; summed on an
// aux (the track takes the first layer's name) and as plain copies of the track.
TEST_F(BothWidths, an_item_of_the_other_width_is_on_its_layer_track) {
  const std::string project =
      rpp_project(rpp_track("W", rpp_item("0", "2", "st", "st.wav") +
                                     rpp_item("3", "1", "mono", "mono.wav")) +
                  rpp_track("M", rpp_item("0", "2", "m1", "mono.wav") +
                                     rpp_item("3", "1", "s1", "st.wav")));
  struct Case {
    bool summed;
    const char* w;  // the name the track itself takes in the session
    const char* m;
  };
  for (const Case& c : {Case{true, "W.L1", "M.L1"}, Case{false, "W", "M"}}) {
    SCOPED_TRACE(c.w);
    if (!c.summed) sysutil::set_env("FALTRIX_LAYERAUX", "0");
    convert_project(project);
    using Widths = std::vector<std::uint32_t>;
    EXPECT_EQ(session_.widths, (std::map<std::string, std::vector<std::uint32_t>>{
                                   {c.w, Widths{2}}, {"W.L2", Widths{1}},
                                   {c.m, Widths{1}}, {"M.L2", Widths{2}}}));
    EXPECT_TRUE(said("\nClips: 4 track(s), 4 clip(s) from 4 track-and-file run(s), "))
        << outcome_.out;
    EXPECT_TRUE(said("NOTE (track 'W'): 1 item(s) of this track are on a LAYER track 'W.L2' of "
                     "the same settings, right after it: 'mono'."))
        << outcome_.out;
    EXPECT_TRUE(said("NOTE (track 'M'): 1 item(s) of this track are on a LAYER track 'M.L2' of "
                     "the same settings, right after it: 's1'."))
        << outcome_.out;
    EXPECT_FALSE(said("Clip NOT WRITTEN")) << outcome_.out;
    EXPECT_EQ(report_.find("NOT WRITTEN (track"), std::string::npos) << report_;
    // The mono item at 3 s on W's layer track, the stereo one on both channels of M's.
    const std::string w = c.w;
    const std::string m = c.m;
    EXPECT_EQ(session_.rows, (Texts{w + "@0 st.L", w + "@0 st.R", "W.L2@144000 mono-01",
                                    m + "@0 mono", "M.L2@144000 s1.L", "M.L2@144000 s1.R"}))
        << rows();
    EXPECT_EQ(session_.file_of["mono-01"], "mono");
    EXPECT_EQ(session_.file_of["s1.R"], "st.L");
  }
}

// A muted item over the other-width item is kept on an alternate playlist of the same layer
// track (it does not play, as in REAPER); the layer track's own playlist holds the item.
TEST_F(BothWidths, a_muted_item_over_it_is_an_alternate_playlist_of_the_layer_track) {
  convert_project(rpp_project(
      rpp_track("W", rpp_item("0", "2", "st", "st.wav") + rpp_item("3", "1", "mono", "mono.wav") +
                         rpp_item("3.5", "1", "mm", "mono.wav", kMuted)) +
      rpp_track("M", rpp_item("0", "2", "m1", "mono.wav") + rpp_item("3", "1", "s1", "st.wav") +
                         rpp_item("3.5", "1", "sm", "st.wav", kMuted))));
  using Widths = std::vector<std::uint32_t>;
  EXPECT_EQ(session_.widths, (std::map<std::string, std::vector<std::uint32_t>>{
                                 {"W.L1", Widths{2}}, {"W.L2", Widths{1}},
                                 {"M.L1", Widths{1}}, {"M.L2", Widths{2}}}));
  for (const char* track : {"W", "M"})
    EXPECT_TRUE(said(std::string("NOTE (track '") + track +
                     "'): 1 item(s) on its lanes that do not play are of the other width than "
                     "the track's own: they are alternate playlists of its LAYER track '" +
                     track + ".L2', which holds the track's items of that width"))
        << outcome_.out;
  // Each muted item is named once, as kept on an alternate playlist; nothing else is left out.
  for (const char* track : {"W.L1", "M.L1"})
    EXPECT_TRUE(said(std::string("Clip NOT WRITTEN (track '") + track +
                     "', item at line ") &&
                said("): a MUTED item that lies over another item: on an ALTERNATE PLAYLIST of "
                     "the track, which does not play"))
        << outcome_.out;
  std::size_t lines = 0;
  for (std::size_t at = outcome_.out.find("Clip NOT WRITTEN"); at != std::string::npos;
       at = outcome_.out.find("Clip NOT WRITTEN", at + 1))
    ++lines;
  EXPECT_EQ(lines, 2u) << outcome_.out;
  EXPECT_EQ(session_.rows,
            (Texts{"W.L1@0 st.L", "W.L1@0 st.R", "W.L2@144000 mono-01", "M.L1@0 mono",
                   "M.L2@144000 s1.L", "M.L2@144000 s1.R", "W.L2.01@168000 mono-01",
                   "M.L2.01@168000 s1.L", "M.L2.01@168000 s1.R"}))
      << rows();
  EXPECT_EQ(session_.file_of["mono-01"], "mono");
  EXPECT_EQ(session_.file_of["s1.R"], "st.L");
}

// The halves of a split stereo file (X.L.wav and X.R.wav, panned hard apart) and a stereo WAV
// on one stereo track, in either order, with a crossfade between them and muted ones, and
// muted ones of both kinds kept on an alternate playlist: every item is a clip of the session,
// each channel playing its own file.
TEST_F(BothWidths, a_split_pair_and_a_stereo_file_share_a_stereo_track) {
  // The two halves at one place, each with the lines given besides its pan.
  auto halves = [](const std::string& position, const std::string& length,
                   const std::string& lines) {
    return rpp_item(position, length, "X.L", "X.L.wav", lines + kLeft) +
           rpp_item(position, length, "X.R", "X.R.wav", lines + kRight);
  };
  const std::string pair = halves("0", "2", "");
  const std::string stereo = rpp_item("3", "2", "st", "st.wav");
  const std::string fade_out = "      FADEOUT 1 0.1 0 1 0 0 0\n";
  using Widths = std::map<std::string, std::vector<std::uint32_t>>;
  const Widths stereo_track = {{"T", {2}}};
  struct Case {
    const char* name;
    std::string items;
    const char* clips;  // the summary's counts
    Widths widths;
    Texts rows;
  };
  const Texts plain = {"T@0 X.L", "T@144000 st.L", "T@0 X.R", "T@144000 st.R"};
  const Case cases[] = {
      {"the pair first", pair + stereo,
       "1 track(s), 2 clip(s) from 3 track-and-file run(s), 0 of them muted; 0 fade(s)",
       stereo_track, plain},
      {"the stereo file first", stereo + pair,
       "1 track(s), 2 clip(s) from 3 track-and-file run(s), 0 of them muted; 0 fade(s)",
       stereo_track, plain},
      // Of the other width than a mono track's, both go to its one stereo layer track.
      {"on the layer track of a mono track", rpp_item("0", "2", "mono", "mono.wav") + pair +
                                                 rpp_item("3", "2", "st", "st.wav"),
       "2 track(s), 3 clip(s) from 4 track-and-file run(s), 0 of them muted; 0 fade(s)",
       {{"T.L1", {1}}, {"T.L2", {2}}},
       {"T.L1@0 mono", "T.L2@0 X.L", "T.L2@144000 st.L", "T.L2@0 X.R", "T.L2@144000 st.R"}},
      {"a crossfade and muted ones",
       halves("0", "2", fade_out) +
           rpp_item("1.9", "2", "st", "st.wav", "      FADEIN 1 0.1 0 1 0 0 0\n") +
           halves("5", "1", kMuted) + rpp_item("7", "1", "st2", "st.wav", kMuted),
       "1 track(s), 4 clip(s) from 3 track-and-file run(s), 2 of them muted; 1 fade(s)",
       stereo_track,
       {"T@0 X.L-01.L", "T@93600 st-01.L", "T@240000 X.L-02.L", "T@336000 st2.L",
        "T@0 X.L-01.R", "T@93600 st-01.R", "T@240000 X.L-02.R", "T@336000 st2.R"}},
      {"muted ones on an alternate playlist",
       rpp_item("0", "2", "long", "st.wav") + halves("0.5", "0.5", kMuted) +
           rpp_item("1.2", "0.5", "st2", "st.wav", kMuted),
       // On an alternate playlist, too, the pair is one clip: three, as the playlists hold them.
       "1 track(s), 3 clip(s) from 1 track-and-file run(s), 0 of them muted; 0 fade(s)",
       stereo_track,
       {"T@0 st.L", "T@0 st.R", "T.01@24000 X.L-01.L", "T.01@57600 st2.L",
        "T.01@24000 X.L-01.R", "T.01@57600 st2.R"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    convert_project(rpp_project(rpp_track("T", c.items)));
    EXPECT_TRUE(said("\nClips: " + std::string(c.clips))) << outcome_.out;
    // Nothing is left out; a muted item over another is named as kept on the alternate playlist.
    for (const std::string& line : str_split(outcome_.out, '\n')) {
      if (line.find("NOT WRITTEN (track") == std::string::npos) continue;
      EXPECT_NE(line.find("): a MUTED item that lies over another item: on an ALTERNATE "
                          "PLAYLIST of the track"),
                std::string::npos)
          << line;
    }
    EXPECT_EQ(session_.widths, c.widths);
    EXPECT_EQ(session_.rows, c.rows) << rows();
    // Each channel of a pair plays its own half's file; both of a stereo clip the stereo file.
    for (const std::string& row : session_.rows) {
      const std::string clip = row.substr(row.find(' ') + 1);
      const std::string file = clip.compare(0, 2, "st") == 0 ? "st.L"
                               : clip[0] != 'X'              ? clip
                               : clip.back() == 'L'          ? "X.L"
                                                             : "X.R";
      EXPECT_EQ(session_.file_of[clip], file) << row;
    }
  }
}

// A real project copied into a folder of its own with the media the fixtures keep for it, at
// the paths it names, so that the conversion finds what is stored and nothing else.
std::string copy_with_media(const fs::path& project, const fs::path& into) {
  const std::string name = project.filename().string();
  fs::create_directories(into);
  const fs::path media = project.parent_path() / (name.substr(0, name.find("__")) + "__media");
  if (fs::is_directory(media)) fs::copy(media, into, fs::copy_options::recursive);
  fs::copy_file(project, into / name);
  return (into / name).string();
}

// The number in the output after the text, or -1 when the text is not there.
std::int64_t number_after(const std::string& out, const std::string& text) {
  const std::size_t at = out.find(text);
  return at == std::string::npos ? -1 : std::stoll(out.substr(at + text.size()));
}

// The real projects that come with their media, each converted with its audio copied: the
// files that are stored are copied (the Ogg Vorbis ones decoded into WAV copies), the missing
// ones are offline files, every audio item is a clip, and the clip index reads every clip
// placement back from the written session (two for a stereo clip).
TEST(write, the_real_projects_with_media_write_their_clips) {
  if (testing::fixtures_dir().empty()) GTEST_SKIP() << "no fixtures";
  const fs::path folder = testing::fixtures_dir() / "rpp";
  testing::TempDir tmp;
  const ConversionSetup setup = program_setup();
  struct Case {
    const char* name;
    std::int64_t copies, decoded, offline, clips;
  };
  const Case cases[] = {
      {"noisefarm__test.RPP-bak", 2, 0, 0, 3},
      {"noisefarm__test.RPP", 2, 0, 2, 10},
      {"lordB8r__Call Routing.rpp", 2, 0, 0, 2},
      {"lordB8r__Untitled.rpp", 1, 0, 0, 1},
      {"UnityReaperParser__ReaperSession.RPP", 2, 2, 0, 2},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (!fs::is_regular_file(folder / c.name)) continue;
    const fs::path work = tmp.path() / std::to_string(n++);
    const std::string project = copy_with_media(folder / c.name, work);
    const std::string out = (work / "out").string();
    const testing::Outcome o = convert(setup, {project, "-o", out + "/S"});
    ASSERT_EQ(o.code, 0) << o.out;
    EXPECT_EQ(number_after(o.out, "\nMedia: "), c.copies) << o.out;
    EXPECT_EQ(number_after(o.out, " copy(ies) written into " + out + "/S/Audio Files ("),
              c.decoded)
        << o.out;
    std::int64_t offline = 0;
    for (std::size_t at = o.out.find("\nNOTE (offline): "); at != std::string::npos;
         at = o.out.find("\nNOTE (offline): ", at + 1))
      ++offline;
    EXPECT_EQ(offline, c.offline) << o.out;
    EXPECT_EQ(o.out.find("Clip NOT WRITTEN ("), std::string::npos) << o.out;
    const std::int64_t clips = number_after(o.out, " track(s), ");
    EXPECT_EQ(clips, c.clips) << o.out;
    std::int64_t files = 0;
    for (const fs::directory_entry& f : fs::directory_iterator(out + "/S/Audio Files"))
      files += f.path().extension() == ".wav" ? 1 : 0;
    EXPECT_EQ(files, c.copies);
    Texts rows;
    ASSERT_EQ(testing::failure_of([&] { rows = placements(testing::read_file(out + "/S/S.ptx")); }),
              "no failure");
    EXPECT_GE(static_cast<std::int64_t>(rows.size()), clips) << compat::join(rows, "\n");
    EXPECT_LE(static_cast<std::int64_t>(rows.size()), 2 * clips) << compat::join(rows, "\n");
  }
  EXPECT_EQ(n, 5);
}

// Every real project, copied with whatever media the fixtures keep for it: the conversion ends
// (no stop with an error), and its session round-trips and its clip index reads.
TEST(write, every_real_project_converts_and_its_session_reads_back) {
  if (testing::fixtures_dir().empty()) GTEST_SKIP() << "no fixtures";
  const fs::path folder = testing::fixtures_dir() / "rpp";
  testing::TempDir tmp;
  const ConversionSetup setup = program_setup();
  int n = 0;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (!entry.is_regular_file() || name == "README.md") continue;
    SCOPED_TRACE(name);
    const fs::path work = tmp.path() / std::to_string(n++);
    const std::string project = copy_with_media(entry.path(), work);
    const std::string out = (work / "out").string();
    const testing::Outcome o = convert(setup, {project, "-o", out + "/S"});
    ASSERT_EQ(o.code, 0) << o.out;
    EXPECT_NE(o.out.find("\nClips: "), std::string::npos) << o.out;
    const Bytes session = testing::read_file(out + "/S/S.ptx");
    Tree tree;
    Bytes plain;
    EXPECT_EQ(testing::failure_of([&] { ptxtree::load_proven(tree, session, plain); }),
              "no failure");
    EXPECT_EQ(testing::failure_of([&] { placements(session); }), "no failure");
  }
  EXPECT_GE(n, 20);
}

}  // namespace
}  // namespace korrin
