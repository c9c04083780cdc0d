// Tick-based tracks: projects made at test time converted end to end (rows, strip flag, step
// request, notes), the verb on sessions written in samples (lanes, tracks kept in samples,
// refusals, stretched clips under one tempo and under a changing one), the step's notes, and
// stretch maps subdivided in ticks.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "driver/ptx_conversion.h"
#include "project/ptx_mmtext_rpp2mm.h"
#include "runtime/ptx_compat.h"
#include "session/ptx_ptxtree.h"
#include "session/ptx_sessread.h"
#include "support/cli_run.h"
#include "support/failure.h"
#include "support/support.h"
#include "tempo/ptx_settick.h"

namespace korrin {
namespace {

namespace fs = std::filesystem;
using testing::failure_of;
using Texts = std::vector<std::string>;

const std::string kData = std::string(KORRIN_SOURCE_DIR) + "/data";
constexpr std::uint64_t kBase = 1000000000000;
constexpr std::uint64_t kBit62 = 1ull << 62;

// ---------------------------------------------------------------------------------------------
// Projects made at test time.

struct TrackText {
  std::string name;
  bool beats = false;
  double position = 0;
  std::string item_lines;  // more lines of the item, each with its line end
  double length = 1;
  bool stereo = false;     // plays the stereo file
};

TrackText track(const std::string& name, bool beats, double position, const std::string& lines = "",
                double length = 1) {
  return {name, beats, position, lines, length, false};
}

std::string project_text(const std::string& tempo, const std::vector<TrackText>& tracks,
                         const std::string& wav, const std::string& stereo_wav) {
  std::string text = "<REAPER_PROJECT 0.1 \"7.0\" 1700000000\n  SAMPLERATE 48000 0 0\n" + tempo;
  for (const TrackText& t : tracks) {
    text += "  <TRACK\n    NAME \"" + t.name + "\"\n";
    if (t.beats) text += "    BEAT 1\n";
    text += "    <ITEM\n      POSITION " + compat::repr_float(t.position) +
            "\n      LENGTH " + compat::repr_float(t.length) + "\n" + t.item_lines + "      <SOURCE WAVE\n        FILE \"" + (t.stereo ? stereo_wav : wav) +
            "\"\n      >\n    >\n  >\n";
  }
  return text + ">\n";
}

struct Converted {
  testing::Outcome outcome;
  std::vector<StepEntry> steps;
  Bytes session;
};

// The project converted by the program entry into tmp/out; a 48 kHz mono WAV of a second.
Converted convert(const testing::TempDir& tmp, const std::string& tempo,
                  const std::vector<TrackText>& tracks) {
  const fs::path root = tmp.path();
  const std::string wav = (root / "a.wav").string();
  const std::string stereo_wav = (root / "b.wav").string();
  Converted out;
  for (const auto& [file, channels] : {std::pair{wav, "1"}, std::pair{stereo_wav, "2"}})
    if (!fs::exists(file) &&
        !testing::run_program({"sox", "-n", "-r", "48000", "-b", "24", "-c", channels, file,
                               "synth", "1", "sine", "440"}))
      return out;
  const fs::path project = root / "p.rpp";
  testing::write_file(project, project_text(tempo, tracks, wav, stereo_wav));
  ConversionSetup setup = standard_setup();
  setup.program_folder = kData;
  const fs::path folder = root / "out";
  fs::remove_all(folder);
  out.outcome = testing::run_converter({project.string(), "-o", folder.string()}, setup,
                                       [&out](const RunRecord& r) { out.steps = r.result.steps; });
  if (fs::exists(folder / "out.ptx")) out.session = testing::read_file(folder / "out.ptx");
  return out;
}

// ---------------------------------------------------------------------------------------------
// Reading and editing a session.

struct Loaded {
  Tree tree;
  Bytes plain;
  std::vector<NameListEntry> entries;
  std::vector<Node*> strips;
  explicit Loaded(const Bytes& session) {
    ptxtree::load_or_raise(tree, session, plain);
    sessread::track_table(tree, entries, strips);
  }
  Node* strip(const std::string& name) {
    for (std::size_t i = 0; i < entries.size(); ++i)
      if (entries[i].name == name) return strips[i];
    return nullptr;
  }
  std::vector<Node*> playlists(const std::string& name) {
    std::vector<Node*> out;
    for (Node* p : ptxtree::children_with_id(*tree.find_top_level(0x1054), 0x1052))
      if (ptxtree::read_pt_string(p->parts[0]->data, 0).text == name) out.push_back(p);
    return out;
  }
  // Every lane of the track's strip that holds the lane form.
  std::vector<Node*> lanes(const std::string& name) {
    std::vector<Node*> out;
    for (Node* b : ptxtree::walk(*strip(name)))
      if (b->ctype == 0x260a && b->parts.size() == 1 && b->parts[0]->data.rfind("\x01\x46\x01\x00", 0) == 0)
        out.push_back(b->parts[0]);
    return out;
  }
  // The run after the strip's 0x2015 > 0x2104.
  Node* flag_run(const std::string& name) {
    for (Node* outer : ptxtree::children_with_id(*strip(name), 0x200b))
      for (Node* middle : ptxtree::children_with_id(*outer, 0x200a))
        for (Node* flag : ptxtree::children_with_id(*middle, 0x2015))
          for (std::size_t i = 0; i + 1 < flag->parts.size(); ++i)
            if (flag->parts[i]->is_block() && flag->parts[i]->ctype == 0x2104)
              return flag->parts[i + 1];
    return nullptr;
  }
  // The bytes of the track's strip and playlists.
  Bytes track_bytes(const std::string& name) {
    Bytes out = ptxtree::serialize_block(*strip(name));
    for (Node* p : playlists(name)) out += ptxtree::serialize_block(*p);
    return out;
  }
  // The stretch map runs of the clip list, in clip order.
  std::vector<Node*> maps() {
    std::vector<Node*> out;
    Node* list = tree.find_top_level(0x262a);
    for (std::size_t i = 1; i < list->parts.size(); ++i)
      for (Node* m : ptxtree::children_with_id(*list->parts[i]->parts[0], 0x2636))
        out.push_back(m->parts[0]);
    return out;
  }
  Bytes save() {
    IndexModel model;
    std::string reason;
    EXPECT_TRUE(index_model(tree, model, reason)) << reason;
    EXPECT_TRUE(index_install(tree, model, reason)) << reason;
    return ptxtree::save_or_raise(tree);
  }
};

std::uint64_t first_row_place(const Bytes& session, const std::string& name) {
  Loaded s(session);
  for (Node* row : s.playlists(name)[0]->parts)
    if (row->is_block() && row->ctype == 0x1050)
      return compat::struct_unpack_u64_le(ptxtree::first_104f_run(*row)->data, 7);
  return 0;
}

std::string timebase_of(const Bytes& session, const std::string& name) {
  std::string out;
  for (const PlaylistTimebase& t : track_timebases(session))
    if (t.name == name) out += (out.empty() ? "" : ",") + t.timebase;
  return out;
}

// An automation lane: unit, base, initial value and points (position, value), 6 bytes each.
Bytes lane(std::uint16_t unit, std::uint64_t base,
           const std::vector<std::pair<std::uint32_t, std::int16_t>>& points) {
  const auto n = static_cast<std::uint32_t>(points.size());
  Bytes run("\x01\x46\x01\x00", 4);
  run += compat::pack_u32_le(6 * n + 20);
  run += compat::struct_pack_u16_le(unit);
  run += compat::pack_u32_le(n + 1);
  run += Bytes("\x02\x00", 2);
  run += compat::struct_pack_u16_le(n);
  run += compat::pack_u64_le(base);
  run += Bytes("\x00\x00", 2);
  for (const auto& [position, value] : points) {
    run += compat::pack_u32_le(position);
    run += compat::struct_pack_u16_le(static_cast<std::uint16_t>(value));
  }
  return run + Bytes("\x00\x00", 2);
}

std::uint32_t u32_at(const Bytes& run, std::size_t at) { return compat::struct_unpack_u32_le(run, at); }
std::uint64_t u40_at(const Bytes& run, std::size_t at) { return compat::struct_unpack_le(run, at, 5); }

std::string request_of(const std::vector<StepEntry>& steps) {
  for (const StepEntry& s : steps)
    if (s.script == "autolib.py" && s.args.size() == 2 && s.args[0] == "ticks")
      return compat::bytes_fromhex(s.args[1].substr(5));
  return "";
}

bool has_line(const std::string& out, const std::string& text) {
  return out.find(text) != std::string::npos;
}

// ---------------------------------------------------------------------------------------------
// End to end.

TEST(settick, a_beats_track_becomes_tick_based_end_to_end) {
  testing::TempDir tmp;
  TrackText pads = track("Pads", true, 2);
  pads.stereo = true;
  const Converted c =
      convert(tmp, "  TEMPO 90 4 4\n", {track("Drums", true, 1), track("Keys", false, 0), pads});
  ASSERT_FALSE(c.session.empty()) << c.outcome.out;
  ASSERT_EQ(c.outcome.code, 0) << c.outcome.out;
  EXPECT_EQ(timebase_of(c.session, "Drums"), "ticks");
  EXPECT_EQ(timebase_of(c.session, "Keys"), "samples");
  // 1 s at 90 BPM is 1.5 quarters, stored plus 10^12 with bit 62 set.
  EXPECT_EQ(first_row_place(c.session, "Drums"), (1440000 + kBase) | kBit62);
  EXPECT_EQ(first_row_place(c.session, "Keys"), 0u);
  Loaded s(c.session);
  EXPECT_EQ(s.flag_run("Drums")->data.substr(0, 4), Bytes("\x02\xfe\xff\x01", 4));
  EXPECT_EQ(s.flag_run("Keys")->data.substr(0, 4), Bytes("\x01\xfe\xff\x01", 4));
  // A stereo track: both playlists of its name.
  EXPECT_EQ(timebase_of(c.session, "Pads"), "ticks,ticks");
  EXPECT_EQ(first_row_place(c.session, "Pads"), (2880000 + kBase) | kBit62);
  EXPECT_EQ(request_of(c.steps),
            "{\"rate\": 48000, \"tps\": 30.0, \"tmap\": [[0.0, 0.0, 90.0]], \"tracks\": [\"Drums\", "
            "\"Pads\"]}");
  EXPECT_TRUE(has_line(c.outcome.out, "\nTicks: 2 track(s) made TICK-based\n"));
  EXPECT_TRUE(has_line(c.outcome.out, "NOTE (track 'Drums'): its timebase is beats in the project: "
                                      "written as a TICK-based track"));
  EXPECT_FALSE(has_line(c.outcome.out, "Tick-based tracks NOT WRITTEN"));
}

// A tempo map that was not written (a tempo error) places no row by its segments: the tracks
// stay in samples, each with its note, and the clips element's note that says otherwise goes.
TEST(settick, tracks_stay_in_samples_without_a_tempo_map) {
  struct Case {
    const char* tempo;
    const char* why;
  };
  const Case cases[] = {
      {"  TEMPO 1000 4 4\n", "a tempo of 1000 BPM at 0.000000 s"},
      {"  TEMPO x 4 4\n", "TEMPO is not a number"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.tempo);
    testing::TempDir tmp;
    const Converted c = convert(tmp, k.tempo, {track("Drums", true, 1)});
    ASSERT_EQ(c.outcome.code, 0) << c.outcome.out;
    EXPECT_EQ(timebase_of(c.session, "Drums"), "samples");
    EXPECT_EQ(first_row_place(c.session, "Drums"), 48000u);
    EXPECT_TRUE(has_line(c.outcome.out, std::string("Timebase NOT WRITTEN (track 'Drums'): the "
                                                    "tempo map was not read (") +
                                            k.why + "): written SAMPLE-based"));
    EXPECT_FALSE(has_line(c.outcome.out, "written as a TICK-based track"));
    EXPECT_EQ(request_of(c.steps), "");
    EXPECT_FALSE(has_line(c.outcome.out, "Ticks: "));
  }
}

// ---------------------------------------------------------------------------------------------
// The verb on sessions written in samples.

class TicksVerb : public ::testing::Test {
 protected:
  void SetUp() override {
    const Converted c = convert(tmp_, "  TEMPO 120 4 4\n", {track("Drums", false, 1), track("Keys", false, 0)});
    ASSERT_FALSE(c.session.empty()) << c.outcome.out;
    samples_ = c.session;
  }
  std::vector<autolib::TickTrack> tracks(const Texts& names) const {
    std::vector<autolib::TickTrack> out;
    for (const std::string& n : names) out.push_back({n, &tempo_, true, 40.0});
    return out;
  }
  std::string run(const Bytes& in, const Texts& names, Bytes& out) {
    lines_.clear();
    kept_.clear();
    return failure_of([&] { out = autolib::ticks(in, tracks(names), lines_, kept_); });
  }

  testing::TempDir tmp_;
  Bytes samples_;
  const tick::Tempo tempo_{std::vector<tick::TempoSegment>{{0, 0, 120}}, 48000};
  Texts lines_;
  std::vector<autolib::KeptTrack> kept_;
};

TEST_F(TicksVerb, lanes_move_to_ticks_and_a_lane_in_ticks_is_left) {
  Loaded s(samples_);
  std::vector<Node*> lanes = s.lanes("Drums");
  ASSERT_GE(lanes.size(), 3u);
  const Bytes empty = lanes[2]->data;
  lanes[0]->data = lane(0, 0, {{0, -30}, {48000, 0}, {96000, 5}});
  const Bytes in_ticks = lane(1, kBase, {{1920000, 7}});
  lanes[1]->data = in_ticks;
  const Bytes in = s.save();
  Bytes out;
  ASSERT_EQ(run(in, {"Drums"}, out), "no failure");
  Loaded back(out);
  const std::vector<Node*> got = back.lanes("Drums");
  EXPECT_EQ(got[0]->data, lane(1, kBase, {{0, -30}, {1920000, 0}, {3840000, 5}}));
  EXPECT_EQ(got[1]->data, in_ticks);  // never converted twice
  // A lane without points changes its unit and base alone.
  Bytes want = empty;
  want.replace(8, 2, Bytes("\x01\x00", 2));
  want.replace(18, 8, compat::pack_u64_le(kBase));
  EXPECT_EQ(got[2]->data, want);
  ASSERT_EQ(lines_.size(), 1u);
  EXPECT_EQ(lines_[0].rfind("track 'Drums': TICK-BASED: 1 playlist(s) end 02 00, 1 row(s) at "
                            "their place in ticks, 0 stretched clip(s) with maps in ticks, ",
                            0),
            0u)
      << lines_[0];
  EXPECT_EQ(timebase_of(out, "Keys"), "samples");
  EXPECT_EQ(out.size(), in.size());
}

// A breakpoint past the last tick a lane holds keeps its track in samples, every byte of it;
// the other tracks go on.
TEST_F(TicksVerb, a_lane_point_past_32_bits_of_ticks_keeps_its_track_in_samples) {
  Loaded s(samples_);
  s.lanes("Drums")[0]->data = lane(0, 0, {{0, 0}, {48000u * 60 * 40, 1}});  // 40 minutes
  const Bytes in = s.save();
  const Bytes drums_before = Loaded(in).track_bytes("Drums");
  Bytes out;
  ASSERT_EQ(run(in, {"Drums", "Keys"}, out), "no failure");
  ASSERT_EQ(kept_.size(), 1u);
  EXPECT_EQ(kept_[0].name, "Drums");
  EXPECT_EQ(kept_[0].reason,
            "an automation breakpoint at 4608000000 ticks lies past the last tick a lane in ticks "
            "holds (4294967295, about 37 minutes at 120 BPM)");
  EXPECT_EQ(Loaded(out).track_bytes("Drums"), drums_before);
  EXPECT_EQ(timebase_of(out, "Drums"), "samples");
  EXPECT_EQ(timebase_of(out, "Keys"), "ticks");
  EXPECT_EQ(lines_.size(), 1u);

  // The step notes it and counts the other track alone.
  std::string model, error;
  ASSERT_TRUE(rpp2mm("<REAPER_PROJECT 0.1 \"7.0\" 1\n  SAMPLERATE 48000 0 0\n  TEMPO 120 4 4\n>\n",
                     model, error, false));
  const std::string clip_note = "): its timebase is beats in the project: written as a TICK-based "
                                "track, its clips placed in bars and beats through the project's "
                                "tempo map";
  Texts notes = {"NOTE (track 'Drums'" + clip_note, "NOTE (track 'Keys'" + clip_note};
  mm2ptx::ClipResult result;
  result.tick_tracks = {"Drums", "Keys"};
  Bytes session = in;
  ASSERT_TRUE(settick::write_tick_tracks(model, session, notes, error, result)) << error;
  EXPECT_EQ(notes, (Texts{"NOTE (track 'Keys'" + clip_note,
                          "Timebase NOT WRITTEN (track 'Drums'): " + kept_[0].reason +
                              ": written SAMPLE-based, its clips, lanes and strip as they were",
                          "Ticks: 1 track(s) made TICK-based"}));
  EXPECT_EQ(timebase_of(session, "Keys"), "ticks");
  EXPECT_EQ(request_of(result.steps),
            "{\"rate\": 48000, \"tps\": 40.0, \"tmap\": [[0.0, 0.0, 120.0]], \"tracks\": "
            "[\"Drums\", \"Keys\"]}");

  // Every listed track kept: the session stays and nothing is recorded.
  notes.clear();
  result = mm2ptx::ClipResult();
  result.tick_tracks = {"Drums"};
  session = in;
  ASSERT_TRUE(settick::write_tick_tracks(model, session, notes, error, result)) << error;
  EXPECT_EQ(session, in);
  EXPECT_TRUE(result.steps.empty());
  EXPECT_EQ(notes.size(), 1u);
}

TEST_F(TicksVerb, refusals) {
  Bytes out;
  ASSERT_EQ(run(samples_, {"Drums"}, out), "no failure");
  EXPECT_EQ(timebase_of(out, "Drums"), "ticks");
  EXPECT_EQ(first_row_place(out, "Drums"), (1920000 + kBase) | kBit62);
  // A second run finds the playlist in ticks.
  Bytes again;
  EXPECT_EQ(run(out, {"Drums"}, again),
            "Refuse: track 'Drums': a playlist does not end 01 00 (in ticks already?)");
  EXPECT_EQ(run(samples_, {"Nope"}, again), "Refuse: track 'Nope' is not one audio track of IN");

  struct Case {
    const char* what;
    std::function<void(Loaded&)> edit;
    const char* failure;
  };
  const Case cases[] = {
      {"a lane of another form",
       [](Loaded& s) { s.lanes("Drums")[0]->data[8] = '\x02'; },
       "Refuse: track 'Drums': an automation lane of a form not read "
       "(01460100140000000200010000000200000000000000000000001e00)"},
      {"points of no one size",
       [](Loaded& s) { s.lanes("Drums")[0]->data = lane(0, 0, {{0, 0}}) + "x"; },
       "Refuse: track 'Drums': an automation lane's points are not of one size"},
      {"a row in another form",
       [](Loaded& s) {
         for (Node* row : s.playlists("Drums")[0]->parts)
           if (row->is_block() && row->ctype == 0x1050) ptxtree::first_104f_run(*row)->data[13] = 1;
       },
       "Refuse: track 'Drums': a row of a form not read (0000000000000080bb00000000010003)"},
      {"a playlist of another name",
       [](Loaded& s) { s.playlists("Drums")[0]->parts[0]->data[8] = 'z'; },
       "Refuse: track 'Drums': 0 playlists for 1 channels (alternate playlists in ticks were not "
       "read)"},
      {"a strip without its flag run",
       [](Loaded& s) { s.flag_run("Drums")->data[3] = '\0'; },
       "Refuse: track 'Drums': the run after its strip's 0x2015 > 0x2104 does not begin 01 .. .. "
       "01"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Loaded s(samples_);
    c.edit(s);
    const Bytes in = s.save();
    EXPECT_EQ(run(in, {"Drums"}, again), c.failure);
  }
}

// ---------------------------------------------------------------------------------------------
// Stretched clips.

const std::string kPlayRate = "      PLAYRATE 2 1 0 -1 0 0.0025\n";

// A stretched clip under one tempo: each place times the ticks per sample, plus 10^12; the
// stored value, not the place, must fit 40 bits.
TEST(settick, a_stretched_clip_under_one_tempo) {
  testing::TempDir tmp;
  const Converted c = convert(tmp, "  TEMPO 90 4 4\n",
                              {track("Drums", true, 1, kPlayRate, 0.5)});
  ASSERT_EQ(c.outcome.code, 0) << c.outcome.out;
  Loaded s(c.session);
  ASSERT_EQ(s.maps().size(), 1u);
  const Bytes& map = s.maps()[0]->data;
  EXPECT_EQ(map[25], '\x01');
  ASSERT_EQ(map.size(), 62u);
  EXPECT_EQ(u40_at(map, 42), kBase);
  EXPECT_EQ(u40_at(map, 54), kBase + 24000 * 30);

  // The same clip in samples, made tick-based by hand with a factor whose places come to the
  // last value that fits, and one more.
  const Converted plain = convert(tmp, "  TEMPO 90 4 4\n",
                                  {track("Drums", false, 1, kPlayRate, 0.5)});
  ASSERT_FALSE(plain.session.empty());
  const tick::Tempo tempo(std::vector<tick::TempoSegment>{{0, 0, 90}}, 48000);
  for (const std::uint64_t stored : {(1ull << 40) - 1, 1ull << 40}) {
    const double tps = static_cast<double>(stored - kBase) / 24000;
    Texts lines;
    std::vector<autolib::KeptTrack> kept;
    Bytes out;
    const std::string failure = failure_of(
        [&] { out = autolib::ticks(plain.session, {{"Drums", &tempo, true, tps}}, lines, kept); });
    if (stored < (1ull << 40)) {
      ASSERT_EQ(failure, "no failure");
      EXPECT_EQ(u40_at(Loaded(out).maps()[0]->data, 54), stored);
    } else {
      EXPECT_EQ(failure, "Crash: OverflowError: int too big to convert");
    }
  }
}

// Under a changing tempo the map goes through the subdivision; the clip's first node is 0 ticks.
TEST(settick, a_stretched_clip_under_a_changing_tempo) {
  testing::TempDir tmp;
  const std::string tempo = "  TEMPO 90 4 4\n  <TEMPOENVEX\n    PT 0 90 1\n    PT 4 120 1\n  >\n";
  const Converted c =
      convert(tmp, tempo, {track("Drums", true, 1, kPlayRate, 0.5)});
  ASSERT_EQ(c.outcome.code, 0) << c.outcome.out;
  const std::string request = request_of(c.steps);
  EXPECT_EQ(request.rfind("{\"rate\": 48000, \"tps\": null, \"tmap\": [[0.0, 0.0, 90.0], [4.0, 6.0, "
                          "120.0]], ",
                          0),
            0u)
      << request;
  Loaded s(c.session);
  const Bytes& map = s.maps()[0]->data;
  EXPECT_EQ(map[25], '\x01');
  EXPECT_EQ(u40_at(map, 42), kBase);
  EXPECT_EQ(u40_at(map, 54), kBase + 24000 * 30);  // within the first tempo: a straight line
}

// One stretched clip played on two tracks cannot have one map in ticks for one of them.
TEST(settick, a_stretched_clip_played_on_another_track_is_refused) {
  testing::TempDir tmp;
  const Converted c = convert(
      tmp, "  TEMPO 90 4 4\n", {track("Drums", false, 1, kPlayRate, 0.5), track("Keys", false, 1, kPlayRate, 0.5)});
  ASSERT_EQ(c.outcome.code, 0) << c.outcome.out;
  ASSERT_EQ(Loaded(c.session).maps().size(), 1u);
  const tick::Tempo tempo(std::vector<tick::TempoSegment>{{0, 0, 90}}, 48000);
  Texts lines;
  std::vector<autolib::KeptTrack> kept;
  EXPECT_EQ(failure_of([&] {
              autolib::ticks(c.session, {{"Drums", &tempo, true, 30.0}}, lines, kept);
            }),
            "Refuse: track 'Drums': its stretched clip 1 is played on another track too (Keys)");
}

// ---------------------------------------------------------------------------------------------
// Stretch maps subdivided in ticks.

// A map run in the sample form: origin and nodes (place, file position).
Bytes map_run(std::uint64_t origin, const std::vector<StretchNode>& nodes) {
  const auto n = static_cast<std::uint32_t>(nodes.size());
  Bytes run("\xf1\x4e\xd6\xf0\x0f\x49\x41\x43\x81\xed\x38\x0b\x62\xc3\x6b\x02", 16);
  run += Bytes("\x01\x46\x01\x00", 4);
  run += compat::pack_u32_le(38 + 12 * n - 24);
  run += Bytes("\x00\x00", 2);
  run += compat::pack_u32_le(n);
  run += Bytes("\x08\x00", 2);
  run += compat::struct_pack_u16_le(n - 1);
  run += compat::pack_u64_le(origin);
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    run += compat::int_to_bytes_le(static_cast<std::uint64_t>(nodes[i].place), 5);
    run += Bytes(3, '\0');
    if (i + 1 < nodes.size()) run += compat::pack_u32_le(static_cast<std::uint32_t>(nodes[i + 1].file_position));
  }
  return run;
}

// 120 BPM, then 60 BPM from half a second (sample 24000 at 48 kHz).
const tick::Tempo& halved() {
  static const tick::Tempo tempo(std::vector<tick::TempoSegment>{{0, 0, 120}, {0.5, 1, 60}}, 48000);
  return tempo;
}

struct Read {
  std::vector<std::uint64_t> files;
  std::vector<std::uint64_t> ticks;
};

Read read_tick_map(const Bytes& run) {
  Read out;
  const std::uint32_t n = u32_at(run, 26);
  EXPECT_EQ(run.size(), 38u + 12 * n);
  EXPECT_EQ(u32_at(run, 20), run.size() - 24);
  EXPECT_EQ(run.substr(24, 2), Bytes("\x00\x01", 2));
  EXPECT_EQ(run.substr(30, 2), Bytes("\x08\x00", 2));
  EXPECT_EQ(compat::struct_unpack_u16_le(run, 32), n - 1);
  for (std::uint32_t i = 0; i < n; ++i) {
    out.files.push_back(i == 0 ? 0 : u32_at(run, 38 + 12 * i));
    out.ticks.push_back(u40_at(run, 42 + 12 * i) - kBase);
    EXPECT_EQ(run.substr(47 + 12 * i, 3), Bytes(3, '\0'));
  }
  return out;
}

TEST(settick, stretch_maps_are_subdivided_where_the_tempo_bends_them) {
  // One curved span over file positions 0 to 48,000: the step is 7200 (188 is smaller), and
  // nodes are added until the rest of the span is straight in ticks.
  const Bytes in = map_run(1000, {{1000, 0}, {49000, 48000}});
  const Bytes out = settick::stretch_in_ticks(in, 1000, {{1000, 0}, {49000, 48000}}, {0}, halved(),
                                              "track 'Drums', clip 0");
  EXPECT_EQ(out.substr(0, 20), in.substr(0, 20));
  EXPECT_EQ(compat::struct_unpack_u64_le(out, 34), 1000u);
  const Read r = read_tick_map(out);
  EXPECT_EQ(r.files, (std::vector<std::uint64_t>{0, 7200, 14400, 21600, 28800, 48000}));
  EXPECT_EQ(r.ticks, (std::vector<std::uint64_t>{0, 288000, 576000, 864000, 1056000, 1440000}));

  // With d = 3,000,000 the step is 11,719 (the test places are whole samples, so a span whose
  // length is no multiple of 8 tests as bent at 20 ticks a sample: nodes go on past the tempo
  // change, at most about 256 of them).
  const std::vector<StretchNode> long_span = {{0, 0}, {3000000, 3000000}};
  const Read l = read_tick_map(settick::stretch_in_ticks(map_run(0, long_span), 0, long_span, {0},
                                                         halved(), "track 'Drums', clip 0"));
  ASSERT_GE(l.files.size(), 4u);
  EXPECT_LE(l.files.size(), 258u);
  for (std::size_t i = 1; i + 1 < l.files.size(); ++i) EXPECT_EQ(l.files[i], 11719 * i);
  EXPECT_EQ(l.files.back(), 3000000u);
  EXPECT_EQ(l.ticks.back(), 960000u + (3000000 - 24000) * 20);

  // Spans that are straight keep their nodes; places are tick offsets from the clip's place.
  const std::vector<StretchNode> straight = {{0, 0}, {10000, 5000}, {20000, 30000}};
  const Read s = read_tick_map(settick::stretch_in_ticks(map_run(0, straight), 0, straight,
                                                         {48000}, halved(), "L"));
  EXPECT_EQ(s.files, (std::vector<std::uint64_t>{0, 5000, 30000}));
  EXPECT_EQ(s.ticks, (std::vector<std::uint64_t>{0, 200000, 400000}));
}

// A conversion of a constant factor, for the refusals.
class Scaled : public tick::Ticks {
 public:
  explicit Scaled(std::int64_t factor) : factor_(factor) {}
  std::int64_t ticks_at(std::int64_t sample) const override { return sample * factor_; }

 private:
  std::int64_t factor_;
};

TEST(settick, stretch_map_refusals) {
  const std::vector<StretchNode> two = {{0, 0}, {100, 100}};
  struct Case {
    const char* what;
    std::vector<StretchNode> nodes;
    std::vector<std::uint64_t> places;
    std::int64_t factor;
    const char* failure;
  };
  const Case cases[] = {
      {"no row", two, {}, 40,
       "Refuse: L: a stretched clip played by 0 rows under a tempo that changes (one map, one "
       "place)"},
      {"two rows", two, {0, 500}, 40,
       "Refuse: L: a stretched clip played by 2 rows under a tempo that changes (one map, one "
       "place)"},
      {"first node not the origin", {{5, 0}, {100, 100}}, {0}, 40,
       "Refuse: L: a map whose first node is not its origin"},
      {"first file position not 0", {{0, 3}, {100, 100}}, {0}, 40,
       "Refuse: L: a map whose first node is not its origin"},
      {"no node", {}, {0}, 40, "Refuse: L: a map whose first node is not its origin"},
      {"not rising", {{0, 0}, {100, 50}, {50, 100}}, {0}, 40,
       "Refuse: L: the subdivided map does not rise"},
      {"ticks running back", two, {0}, -1, "Refuse: L: a node of -100 ticks does not fit its 5 bytes"},
      {"past 40 bits with the base", two, {0}, 995116278,
       "Refuse: L: a node of 99511627800 ticks does not fit its 5 bytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Scaled ticks(c.factor);
    EXPECT_EQ(failure_of([&] {
                settick::stretch_in_ticks(map_run(0, two), 0, c.nodes, c.places, ticks, "L");
              }),
              c.failure);
  }
  // The last offset that fits its 5 bytes with the base.
  const Scaled fits(1);
  const std::vector<StretchNode> far = {{0, 0}, {99511627775, 100}};
  const Read r = read_tick_map(settick::stretch_in_ticks(map_run(0, two), 0, far, {0}, fits, "L"));
  EXPECT_EQ(r.ticks.back(), 99511627775u);
}

}  // namespace
}  // namespace korrin
