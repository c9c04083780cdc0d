// The clip-attribute and fade stages of the clips element's writing loop: the step-list texts
// of setclips and addfades, the fade requests of a Pro Tools model's fade records, and both
// stages run on sessions grown from the shipped template by the track and clip steps, their
// mutes, locks, colours, gains and fades read back from the session they wrote.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "clips/ptx_addclips.h"
#include "clips/ptx_addfades.h"
#include "tracks/ptx_addtracks.h"
#include "media/ptx_audioprobe.h"
#include "session/ptx_cliplist.h"
#include "runtime/ptx_compat.h"
#include "clips/ptx_mm2ptx_fadewrite.h"
#include "clips/ptx_mm2ptx_steprecs.h"
#include "clips/ptx_mm2ptx_write.h"
#include "record/ptx_notes.h"
#include "clips/ptx_parttext.h"
#include "session/ptx_ptxtree.h"
#include "clips/ptx_setclips.h"
#include "support/audio_builder.h"
#include "support/failure.h"
#include "support/support.h"
#include "support/track_chain.h"
#include "support/volume_machine.h"

namespace korrin {
namespace {

using mm2ptx::check_fade_anchors;
using setclips::AttrRequest;
using setclips::GainRequest;
using testing::failure_of;

constexpr const char* kTake = "D:\\Sessions\\Song\\Audio Files\\take.wav";

AttrRequest attr(const std::string& track, std::int64_t place, bool mute, bool lock,
                 std::int32_t colour = -3) {
  AttrRequest a;
  a.track = track;
  a.position = BigInt::from_i64(place);
  a.mute_set = a.mute = mute ? 1 : 0;
  a.lock_set = a.lock = lock ? 1 : 0;
  a.colour_set = colour != -3 ? 1 : 0;
  a.colour = colour != -3 ? colour : 0;
  return a;
}

GainRequest gain(const std::string& clip, double db, std::int64_t start,
                 std::vector<setclips::GainPoint> line = {}) {
  GainRequest g;
  g.clip = clip;
  g.gain = db;
  g.start = BigInt::from_i64(start);
  g.has_line = !line.empty();
  g.line = std::move(line);
  return g;
}

// The JSON text of a cglib record, from its one "@hex:" argument.
std::string json_of(const StepEntry& step) {
  EXPECT_EQ(step.args.size(), 1u);
  EXPECT_EQ(step.args[0].substr(0, 5), "@hex:");
  return compat::unhex(step.args[0].substr(5));
}

TEST(mm2ptx_attrs, setclips_records) {
  // The plain form: attributes, then the "--gain" pairs.
  const StepEntry plain =
      mm2ptx::setclips_record({attr("Gtr", 48000, true, false, 12), attr("Gtr", 0, true, true, 7),
                               attr("Gtr", 5, false, false, 7), attr("Gtr", -10, false, true)},
                              {gain("Gtr-01", -3.0, 0)});
  EXPECT_EQ(plain.script, "setclips.py");
  EXPECT_EQ(plain.args,
            (std::vector<std::string>{"Gtr@48000=mute,color:12", "Gtr@0=mute,lock,color:7",
                                      "Gtr@5=color:7", "Gtr@-10=lock", "--gain", "Gtr-01=-3.0@0"}));
  const StepEntry gains_only =
      mm2ptx::setclips_record({}, {gain("A", 0.5, 96000), gain("B", -12.25, 7)});
  EXPECT_EQ(gains_only.args,
            (std::vector<std::string>{"--gain", "A=0.5@96000", "--gain", "B=-12.25@7"}));

  // The JSON form: the arguments as JSON strings, each gain its constant or its line.
  struct Case {
    const char* name;
    std::vector<AttrRequest> attrs;
    std::vector<GainRequest> gains;
    const char* json;
  };
  const Case cases[] = {
      {"attributes and gains",
       {attr("Gtr", 48000, true, false, 12)},
       {gain("Gtr-01", -6.0, 0), gain("Gtr-02", 0, 4800, {{0, -6.0}, {4800, 0.0}, {-1, 1.5}})},
       R"({"args": ["Gtr@48000=mute,color:12"], "gains": [["Gtr-01", -6.0, 0], )"
       R"(["Gtr-02", [[0, -6.0], [4800, 0.0], [-1, 1.5]], 4800]]})"},
      {"no attribute", {}, {gain("K", -3.5, 0)}, R"({"args": [], "gains": [["K", -3.5, 0]]})"},
      {"no gain", {attr("G", 0, false, false, 3)}, {}, R"({"args": ["G@0=color:3"], "gains": []})"},
      {"a quote and a backslash in the names",
       {attr("My \"Gtr\"", 0, true, false)},
       {gain("a\\b", 1.0, 0)},
       R"({"args": ["My \"Gtr\"@0=mute"], "gains": [["a\\b", 1.0, 0]]})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const StepEntry json = mm2ptx::cglib_record(c.attrs, c.gains);
    EXPECT_EQ(json.script, "cglib.py");
    EXPECT_EQ(json_of(json), c.json);
    EXPECT_EQ(json.args[0], "@hex:" + compat::hex(c.json));
  }

  const StepEntry fades =
      mm2ptx::addfades_record("Gtr", {"in@0+10:ep,0.0,0.0", "out@100-10:eg,0.0"});
  EXPECT_EQ(fades.script, "addfades.py");
  EXPECT_EQ(fades.args,
            (std::vector<std::string>{"Gtr", "in@0+10:ep,0.0,0.0", "out@100-10:eg,0.0"}));
}

FadeRecord fade(std::int32_t kind, std::int32_t slope, std::uint64_t anchor, std::uint64_t total,
                std::uint64_t pre = 0, std::int32_t type = 0, std::int32_t value = 0) {
  FadeRecord r;
  r.seen = true;
  r.kind = kind;
  r.slope = slope;
  r.anchor = anchor;
  r.total_samples = total;
  r.pre_samples = pre;
  r.type = type;
  r.value = value;
  r.has_shape = true;
  return r;
}

PlanItem item_at(std::int64_t place, std::int64_t length) {
  PlanItem item;
  item.place = place;
  item.length = length;
  return item;
}

TEST(mm2ptx_attrs, fade_anchors) {
  FadeRecord second = fade(3, 1, 96000, 4800);
  second.has_shape2 = true;
  second.type2 = 2;
  second.value2 = 5;
  FadeRecord partner = fade(1, 1, 1000, 300, 100, 1, -20);
  struct Case {
    const char* name;
    FadeRecord record;
    PlanItem item;
    const FadeRecord* partner;
    const char* request;
    const char* refusal;
  };
  const Case cases[] = {
      {"fade in on its clip's start", fade(3, 1, 96000, 4800), item_at(96000, 48000), nullptr,
       "in@96000+4800:ep,0.0,0.0", ""},
      {"fade in with a second group", second, item_at(96000, 48000), nullptr,
       "in@96000+4800:ep,2.5,0.0", ""},
      {"fade in off its clip's start", fade(3, 2, 96001, 4800), item_at(96000, 48000), nullptr, "",
       "its anchor (96001) is not its clip's start (96000)"},
      {"fade out on its clip's end", fade(2, 2, 144000, 480, 480, 0, -4096), item_at(96000, 48000),
       nullptr, "out@144000-480:eg,0.-4096", ""},
      {"fade out a sample before its clip's end", fade(2, 1, 143999, 480, 480),
       item_at(96000, 48000), nullptr, "", "its anchor (143999) is not its clip's end (144000)"},
      {"single fade with slope none", fade(2, 3, 144000, 480, 480), item_at(96000, 48000), nullptr,
       "out@144000-480:eg,0.0", ""},
      {"crossfade", fade(1, 2, 1000, 300, 100, 0, 7), item_at(0, 1000), &partner,
       "x@1000-100+200:eg,0.7,1.-20", ""},
      {"crossfade with slope none", fade(1, 3, 1000, 300, 100), item_at(0, 1000), &partner,
       "x@1000-100+200:none,0.0,1.-20", ""},
      {"crossfade without its incoming side", fade(1, 1, 1000, 300, 100), item_at(0, 1000), nullptr,
       "",
       "it is a crossfade (record -1) whose incoming side, a crossfade FADE_IN of the same record "
       "on this track, is not in the model: the incoming clip's shape is not known"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string refusal;
    EXPECT_EQ(check_fade_anchors(c.record, c.item, c.partner, refusal), c.request);
    EXPECT_EQ(refusal, c.refusal);
  }
}

// ---------------------------------------------------------------------------------------------
// The stages on sessions.

// A session grown from the shipped template: the tracks, then each track's clips from one
// three-second mono file, as the clips step writes them.
class Stages : public ::testing::Test {
 protected:
  void SetUp() override {
    machine_.drives["D:"] = {"Media", 0x44332211};
    machine_.add_file(kTake, testing::wav_file(1, 1, 48000, 24, std::string(144000 * 3, '\0')),
                      1000, 900);
    probe_ = probe_audio_file(machine_, kTake, {1});
    opts_.machine = &machine_;
  }

  // The template holds the empty fade list (0x2630) of Pro Tools' own sessions.
  Bytes session(const std::vector<std::pair<std::string, std::vector<std::string>>>& tracks) {
    std::vector<addtracks::PlannedTrack> planned;
    for (const auto& t : tracks) planned.push_back({t.first, 1});
    std::vector<addtracks::NewTrackReport> reports;
    Bytes out = addtracks::add_tracks(
        testing::read_file(std::string(KORRIN_SOURCE_DIR) + "/data/faltrix_empty_48k24.ptx"),
        planned, reports);
    for (const auto& t : tracks) {
      if (t.second.empty()) continue;
      PartFacts facts;
      std::vector<PartSpec> parts;
      for (const std::string& text : t.second) parts.push_back(parse_part(text, facts));
      out = addclips::run_mono(machine_, out, probe_, t.first, parts, facts);
    }
    return out;
  }

  mm2ptx::WriteCall call(const Bytes& session) {
    return mm2ptx::WriteCall{model_, plan_,   opts_, result_, tables_, names_,
                             48000,  session, true,  false,   false,   {}};
  }

  PlanTrack& track(const std::string& name) {
    PlanTrack t;
    t.name = name;
    t.has_name = true;
    t.width = 1;
    plan_.tracks.push_back(t);
    names_.labels.push_back("track " + compat::str_u64(plan_.tracks.size()) + " " +
                            compat::repr_os_str(name));
    return plan_.tracks.back();
  }

  testing::VolumeMachine machine_{testing::VolumeMachine::Form::windows};
  AudioProbe probe_;
  std::string model_;
  ClipPlan plan_;
  mm2ptx::ClipOpts opts_;
  mm2ptx::ClipResult result_;
  mm2ptx::ItemTables tables_;
  mm2ptx::ClipNameTables names_;
};

PlanItem coloured(std::int64_t place, std::int64_t length, std::int32_t index, const char* how,
                  double distance = 0) {
  PlanItem item = item_at(place, length);
  item.has_color = true;
  item.color_index = index;
  item.color_how = how;
  item.color_distance = distance;
  return item;
}

// Per placement of the track in the session: position, then the mute, lock and colour bytes.
std::vector<std::string> placements(const Bytes& session, const std::string& track) {
  setclips::ClipEdit edit;
  setclips::read_clip_gains(session, edit);
  std::vector<std::string> out;
  for (std::size_t t = 0; t < edit.track_names.size(); ++t) {
    if (edit.track_names[t] != track) continue;
    for (const setclips::Placement& p : setclips::placement_runs(edit, t))
      out.push_back(compat::str_u64(p.position) + " " + compat::hex(p.run->data.substr(0, 1)) +
                    " " + compat::hex(p.run->data.substr(30, 1)) + " " +
                    compat::hex(p.run->data.substr(16, 2)));
  }
  return out;
}

// The gain entry each clip names, as "name: points frame gain", from the session read afresh.
std::vector<std::string> gains_of(const Bytes& session, const std::vector<std::string>& clips) {
  setclips::ClipEdit edit;
  setclips::read_clip_gains(session, edit);
  std::vector<std::string> out;
  for (const std::string& clip : clips)
    for (const setclips::GainField& f : setclips::clips_named(edit.gains, clip)) {
      const std::uint32_t k = compat::struct_unpack_u32_le(f.run->data, f.offset);
      if (k == 0xffffffffu) {
        out.push_back(clip + ": none");
        continue;
      }
      const setclips::GainEntry& e = edit.gains.entries.at(k);
      std::string text = clip + ": " + compat::str_u64(e.n);
      if (e.n == 1) text += " " + compat::str_u64(e.frame) + " " + compat::repr_float(e.gain);
      for (const auto& p : e.points) {
        text += " [";
        text += compat::str_u64(p.first);
        text += ' ';
        text += compat::repr_float(p.second);
        text += ']';
      }
      out.push_back(text);
    }
  return out;
}

TEST_F(Stages, attributes_and_gains_of_three_tracks) {
  const Bytes in = session({{"Kick", {"K0=0+4800@0,48000"}},
                            {"Gtr", {"G0=4800+4800@0", "G1=9600+4800@48000"}},
                            {"Keys", {"Keys0=0+4800@0"}}});
  // Kick: a muted gray clip at 0, the same clip plain at 48000; a constant gain.
  PlanTrack& kick = track("Kick");
  PlanItem gray = coloured(0, 4800, -2, "gray");
  gray.muted = true;
  kick.items = {gray, item_at(48000, 4800)};
  // Gtr: a locked and a plain clip of colours matched by eye, and two muted coloured items that
  // are not written on their own (one has a reason, one is the other channel of a stereo clip).
  PlanTrack& gtr = track("Gtr");
  PlanItem locked = coloured(0, 4800, 12, "nearest", 2.34);
  locked.lock = true;
  PlanItem refused = coloured(96000, 4800, 5, "exact");
  refused.muted = true;
  refused.reason = "not written";
  PlanItem other = coloured(144000, 4800, 6, "exact");
  other.muted = true;
  other.other_channel = true;
  gtr.items = {locked, coloured(48000, 4800, 30, "nearest", 5.06), refused, other};
  // Keys: a constant gain only.
  track("Keys").items = {item_at(0, 4800)};

  mm2ptx::WriteCall c = call(in);
  mm2ptx::write_track_attrs(c, 0, {gain("K0", -6.0, 0)});
  EXPECT_FALSE(c.cglib);
  mm2ptx::write_track_attrs(c, 1, {gain("G1", 0, 9600, {{0, -6.0}, {4800, 0.0}})});
  EXPECT_TRUE(c.cglib);
  mm2ptx::write_track_attrs(c, 2, {gain("Keys0", -3.5, 0)});

  ASSERT_EQ(result_.steps.size(), 3u);
  EXPECT_EQ(result_.steps[0].script, "setclips.py");
  EXPECT_EQ(result_.steps[0].args,
            (std::vector<std::string>{"Kick@0=mute", "--gain", "K0=-6.0@0"}));
  EXPECT_EQ(result_.steps[1].script, "cglib.py");
  EXPECT_EQ(json_of(result_.steps[1]), R"({"args": ["Gtr@0=lock,color:12", "Gtr@48000=color:30"], )"
                                       R"("gains": [["G1", [[0, -6.0], [4800, 0.0]], 9600]]})");
  EXPECT_EQ(result_.steps[2].script, "cglib.py");
  EXPECT_EQ(json_of(result_.steps[2]), R"({"args": [], "gains": [["Keys0", -3.5, 0]]})");
  EXPECT_EQ(result_.muted_clips, 1u);

  const std::vector<std::string> notes = {
      "NOTE (clips): track 1 'Kick': 1 item(s) of a gray color: Pro Tools has no gray clip "
      "color, so they take the track's color",
      "NOTE (clips): track 1 'Kick': 0 item(s) with a color of their own, written as their "
      "clips' colors (0 as the Pro Tools color they came from, 0 a Pro Tools color exactly, 0 as "
      "the nearest by eye)",
      "NOTE (clips): track 2 'Gtr': 2 item(s) with a color of their own, written as their clips' "
      "colors (0 as the Pro Tools color they came from, 0 a Pro Tools color exactly, 2 as the "
      "nearest by eye, at most CIEDE2000 5.1 away)",
  };
  EXPECT_EQ(result_.deferred_notes, notes);
  EXPECT_EQ(note_kind(notes[0]), 1);
  EXPECT_EQ(note_kind(notes[1]), 0);

  // What the session holds, read afresh: the mute, the lock and the colours in the placements,
  // the gains in the clip-gain list; the clips without a request as they were.
  EXPECT_EQ(placements(c.session, "Kick"),
            (std::vector<std::string>{"0 01 00 feff", "48000 00 00 feff"}));
  EXPECT_EQ(placements(c.session, "Gtr"),
            (std::vector<std::string>{"0 00 01 0c00", "48000 00 00 1e00"}));
  EXPECT_EQ(placements(c.session, "Keys"), placements(in, "Keys"));
  EXPECT_EQ(
      gains_of(c.session, {"K0", "G0", "G1", "Keys0"}),
      (std::vector<std::string>{"K0: 1 0 -6.0", "G0: none",
                                "G1: 3 [0 -6.0] [9600 -6.0] [14400 0.0]", "Keys0: 1 0 -3.5"}));
}

TEST_F(Stages, attributes_without_a_step) {
  const Bytes in = session({{"Gtr", {"G0=0+4800@0"}}});
  // Colour items that need no request: two notes, no step, no record; a gray muted clip then
  // gets a mute without colour.
  PlanTrack& gtr = track("Gtr");
  gtr.items = {coloured(0, 4800, -2, "gray"), coloured(0, 4800, 4, "from Pro Tools")};
  gtr.items[1].reason = "left out";
  mm2ptx::WriteCall c = call(in);
  mm2ptx::write_track_attrs(c, 0, {});
  EXPECT_EQ(result_.deferred_notes.size(), 2u);
  EXPECT_TRUE(result_.steps.empty());
  EXPECT_EQ(c.session, in);

  // The dry pass records the step and counts, yet leaves the session as it was.
  gtr.items[0].muted = true;
  c.writing = false;
  mm2ptx::write_track_attrs(c, 0, {});
  ASSERT_EQ(result_.steps.size(), 1u);
  EXPECT_EQ(result_.steps[0].args, (std::vector<std::string>{"Gtr@0=mute"}));
  EXPECT_EQ(result_.muted_clips, 1u);
  EXPECT_EQ(c.session, in);

  // A plan track beyond the model's labels is named from its own name.
  names_.labels.clear();
  mm2ptx::write_track_attrs(c, 0, {});
  EXPECT_EQ(result_.deferred_notes.back().substr(0, 30), "NOTE (clips): track 1 'Gtr': 0");

  // The step's refusal ends the element with the track's name in front.
  c.writing = true;
  gtr.items[0].place = 100;
  const std::string failure = failure_of([&] { mm2ptx::write_track_attrs(c, 0, {}); });
  EXPECT_EQ(
      failure,
      "Refuse: setclips (Gtr): track 'Gtr' holds 0 clip placement(s) at sample 100, expected 1");
  EXPECT_EQ(c.session, in);
}

// The fade rows of the track's lane in the session read afresh: "kind:number@position" per
// row, and for each fade row its record as "kind slope pre total t1.v1 t2.v2".
std::vector<std::string> lane_of(const Bytes& session, const std::string& name) {
  Tree tree;
  Bytes plain;
  std::string reason;
  EXPECT_TRUE(ptxtree::load(session, plain, tree, reason)) << reason;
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
  std::vector<std::string> out;
  for (Node* lane : ptxtree::children_with_id(*tree.find_top_level(0x1054), 0x1052)) {
    if (ptxtree::read_pt_string(lane->parts[0]->data, 0).text != name) continue;
    for (const PlaylistRow& r : read_playlist_rows(*lane, name, clips, fades, read)) {
      std::string text =
          compat::str_u64(r.kind) + ":" + compat::str_u64(r.number) + "@" + r.position.to_decimal();
      if (r.is_fade)
        text += " " + compat::str_u64(r.fade.kind) + " " + compat::str_u64(r.fade.slope) + " " +
                r.fade.pre.to_decimal() + " " + r.fade.total.to_decimal() + " " +
                compat::str_u64(r.fade.type1) + "." + compat::str_i64(r.fade.value1) + " " +
                compat::str_u64(r.fade.type2) + "." + compat::str_i64(r.fade.value2);
      out.push_back(text);
    }
  }
  return out;
}

TEST_F(Stages, fades_of_a_pro_tools_model) {
  const Bytes in = session(
      {{"Gtr",
        {"A=0+48000@96000", "B=0+48000@192000", "XA=0+48000@300000", "XB=96000+48000@348000"}}});
  plan_.pt_flavor = true;
  PlanTrack& gtr = track("Gtr");
  // A: a fade in on its start and a fade out one sample off its end.
  PlanItem a = item_at(96000, 48000);
  a.fade_in = fade(3, 1, 96000, 4800);
  a.fade_out = fade(2, 1, 143999, 480, 480);
  a.fade_out.text = "FADE_OUT kind=fade_out";
  // B: a fade in with its second group, and an item of its other channel with fades of its own.
  PlanItem b = item_at(192000, 48000);
  b.fade_in = fade(3, 1, 192000, 4800);
  b.fade_in.has_shape2 = true;
  b.fade_in.type2 = 2;
  b.fade_in.value2 = 5;
  PlanItem b_other = b;
  b_other.other_channel = true;
  b_other.fade_out = fade(2, 2, 240000, 480, 480);
  // XA and XB: a crossfade of slope none at their splice; XB's fade out is a single fade of
  // slope none; the crossfade's fade-in side is not written on its own.
  PlanItem xa = item_at(300000, 48000);
  xa.fade_out = fade(1, 3, 348000, 300, 100);
  xa.fade_out.record = 7;
  PlanItem xb = item_at(348000, 48000);
  xb.fade_in = fade(1, 3, 348000, 300, 100, 1, 0);
  xb.fade_in.record = 7;
  xb.fade_out = fade(2, 3, 396000, 480, 480);
  // An item with a reason contributes nothing.
  PlanItem refused = item_at(500000, 100);
  refused.reason = "left out";
  refused.fade_in = fade(3, 1, 1, 1);
  gtr.items = {a, b, b_other, xa, xb, refused};

  mm2ptx::WriteCall c = call(in);
  ASSERT_EQ(failure_of([&] { mm2ptx::write_track_fades(c, 0); }), "no failure");

  const std::vector<std::string> requests = {
      "in@96000+4800:ep,0.0,0.0", "in@192000+4800:ep,2.5,0.0", "x@348000-100+200:none,0.0,1.0",
      "out@396000-480:eg,0.0"};
  ASSERT_EQ(result_.steps.size(), 1u);
  EXPECT_EQ(result_.steps[0].script, "addfades.py");
  std::vector<std::string> args = {"Gtr"};
  args.insert(args.end(), requests.begin(), requests.end());
  EXPECT_EQ(result_.steps[0].args, args);
  ASSERT_EQ(result_.fade_requests.size(), 1u);
  EXPECT_EQ(result_.fade_requests[0].track_name, "Gtr");
  EXPECT_EQ(result_.fade_requests[0].requests, requests);
  EXPECT_EQ(result_.fades_written, 4u);
  EXPECT_EQ(result_.fade_ins_first_shape, 1u);
  EXPECT_EQ(gtr.items[0].fade_out.reason, "its anchor (143999) is not its clip's end (144000)");
  EXPECT_EQ(gtr.items[0].fade_in.reason, "");
  EXPECT_EQ(result_.deferred_notes,
            (std::vector<std::string>{
                "NOTE (track 'Gtr'): out@396000-480:eg,0.0 has slope none in the model on a single "
                "fade, which addfades takes on crossfades only (no Pro Tools save holds one): "
                "written as equal gain, which under None each side plays (MISMATCHES 47 v306)"}));

  // The fades as the session holds them: each row beside its clip, the crossfade between XA
  // and XB, A's end without a fade.
  EXPECT_EQ(lane_of(c.session, "Gtr"),
            (std::vector<std::string>{"1:0@96000 3 1 0 4800 0.0 0.0", "3:0@96000",
                                      "1:1@192000 3 1 0 4800 2.5 0.0", "3:1@192000", "3:2@300000",
                                      "1:2@348000 1 3 100 300 0.0 1.0", "3:3@348000",
                                      "1:3@396000 2 2 480 480 0.0 0.0"}));
}

TEST_F(Stages, fades_of_a_reaper_model) {
  const Bytes in = session({{"Gtr", {"A=0+48000@96000"}}});
  PlanTrack& gtr = track("Gtr");
  gtr.items = {item_at(96000, 48000)};
  // A REAPER model's track carries its requests; the items' fade records are not read.
  gtr.items[0].fade_in = fade(3, 1, 5, 5);
  gtr.fade_requests = {"in@96000+480:eg,0.0,0.0", "out@144000-960:ep,1.904"};
  mm2ptx::WriteCall c = call(in);
  c.writing = false;
  mm2ptx::write_track_fades(c, 0);
  EXPECT_EQ(c.session, in);
  c.writing = true;
  ASSERT_EQ(failure_of([&] { mm2ptx::write_track_fades(c, 0); }), "no failure");
  ASSERT_EQ(result_.steps.size(), 2u);
  EXPECT_EQ(result_.steps[1].args, (std::vector<std::string>{"Gtr", "in@96000+480:eg,0.0,0.0",
                                                             "out@144000-960:ep,1.904"}));
  EXPECT_EQ(result_.fades_written, 4u);
  EXPECT_EQ(result_.fade_ins_first_shape, 0u);
  EXPECT_EQ(lane_of(c.session, "Gtr"),
            (std::vector<std::string>{"1:0@96000 3 2 0 480 0.0 0.0", "3:0@96000",
                                      "1:1@144000 2 1 960 960 1.904 0.0"}));

  // No request: nothing at all.
  gtr.fade_requests.clear();
  mm2ptx::write_track_fades(c, 0);
  EXPECT_EQ(result_.steps.size(), 2u);

  // The step's refusal ends the element with the track's name in front, the session kept.
  const Bytes written = c.session;
  gtr.fade_requests = {"in@5+10"};
  EXPECT_EQ(failure_of([&] { mm2ptx::write_track_fades(c, 0); }),
            "Refuse: addfades (Gtr): 0 clips of 'Gtr' start at 5: no fade in there");
  EXPECT_EQ(c.session, written);
}

TEST_F(Stages, fades_of_a_track_not_plain_ascii) {
  const std::string name = "Gtr \xc3\xa9t\xc3\xa9";
  const Bytes in = session({{name, {"A=0+48000@96000"}}});
  plan_.pt_flavor = true;
  PlanTrack& gtr = track(name);
  PlanItem a = item_at(96000, 48000);
  a.fade_in = fade(3, 1, 96000, 4800);
  a.fade_out = fade(2, 2, 144000, 480, 480);
  a.muted = true;
  gtr.items = {a};
  mm2ptx::WriteCall c = call(in);
  mm2ptx::write_track_fades(c, 0);
  const std::string head = "Fade NOT WRITTEN (track " + compat::repr_os_str(name) + ", ";
  const std::string tail =
      "): the track's name is not plain ASCII, and addfades's own last check cannot find such a "
      "track (it reads lane names as fadesurvey prints them); its clips are written";
  EXPECT_EQ(result_.deferred_notes,
            (std::vector<std::string>{head + "in@96000+4800:ep,0.0,0.0" + tail,
                                      head + "out@144000-480:eg,0.0" + tail}));
  EXPECT_TRUE(result_.steps.empty());
  EXPECT_TRUE(result_.fade_requests.empty());
  EXPECT_EQ(result_.fades_written, 0u);
  EXPECT_EQ(result_.fade_ins_first_shape, 0u);
  EXPECT_EQ(c.session, in);

  // The track's clip attributes are written all the same.
  mm2ptx::write_track_attrs(c, 0, {});
  ASSERT_EQ(result_.steps.size(), 1u);
  EXPECT_EQ(result_.steps[0].args, (std::vector<std::string>{name + "@96000=mute"}));
  EXPECT_EQ(placements(c.session, name), (std::vector<std::string>{"96000 01 00 feff"}));
}

// The crossfade's two clips: the crossfade fade in and fade out of one record on the track,
// never those of an item that is the other channel of a clip, a written one before one left
// out. A crossfade is asked only when both clips are written: one whose other clip is left out
// goes with it, named on the clip that is written; one whose other side the model lacks says so.
TEST_F(Stages, crossfade_partners) {
  plan_.pt_flavor = true;
  PlanTrack& gtr = track("Gtr");
  PlanItem out = item_at(0, 1000);
  out.line = 10;
  out.fade_out = fade(1, 1, 1000, 300, 100, 0, 1);
  out.fade_out.record = 3;
  PlanItem first = item_at(1000, 1000);
  first.line = 20;
  first.fade_in = fade(1, 1, 1000, 300, 100, 0, 2);
  first.fade_in.record = 3;
  PlanItem refused = first;
  refused.line = 30;
  refused.reason = "left out";
  refused.fade_in.value = 4;
  PlanItem other = first;
  other.other_channel = true;
  other.fade_in.value = 5;
  PlanItem another_record = first;
  another_record.fade_in.record = 4;
  another_record.fade_in.value = 6;
  PlanItem out_refused = out;
  out_refused.line = 40;
  out_refused.reason = "left out";
  mm2ptx::WriteCall c = call({});
  c.writing = false;

  const std::string into =
      "it is a crossfade (record 3) into the item at line 30, which is not written: left out "
      "with that item, so this clip ends without a fade there";
  const std::string from =
      "it is a crossfade (record 3) from the item at line 40, which is not written: left out "
      "with that item, so this clip starts without a fade there";
  const struct {
    const char* what;
    std::vector<PlanItem> items;
    std::vector<std::string> requests;
    std::vector<std::string> reasons;  // each item's fade in and fade out reason, in order
  } cases[] = {
      {"the written partner", {out, refused, first, other, another_record},
       {"x@1000-100+200:ep,0.1,0.2"},
       {"", "", "", "", "", "", "", "",
        "it is a crossfade (record 4) whose outgoing side, a crossfade FADE_OUT of the same "
        "record on this track, is not in the model: this clip starts without it",
        ""}},
      {"the incoming clip left out", {out, refused}, {}, {"", into, "", ""}},
      {"the outgoing clip left out", {out_refused, first}, {}, {"", "", from, ""}},
      {"no outgoing side in the model", {first},
       {},
       {"it is a crossfade (record 3) whose outgoing side, a crossfade FADE_OUT of the same "
        "record on this track, is not in the model: this clip starts without it",
        ""}},
      {"no incoming side but another channel's", {out, other}, {},
       {"",
        "it is a crossfade (record 3) whose incoming side, a crossfade FADE_IN of the same "
        "record on this track, is not in the model: the incoming clip's shape is not known",
        "", ""}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    gtr.items = k.items;
    result_ = mm2ptx::ClipResult();
    mm2ptx::write_track_fades(c, 0);
    if (k.requests.empty()) {
      EXPECT_TRUE(result_.fade_requests.empty());
    } else {
      ASSERT_EQ(result_.fade_requests.size(), 1u);
      EXPECT_EQ(result_.fade_requests[0].requests, k.requests);
    }
    std::vector<std::string> reasons;
    for (const PlanItem& item : gtr.items) {
      reasons.push_back(item.fade_in.reason);
      reasons.push_back(item.fade_out.reason);
    }
    EXPECT_EQ(reasons, k.reasons);
  }

  // The closing lines name the crossfade left out on the clip that is written.
  gtr.items = {out, refused};
  result_ = mm2ptx::ClipResult();
  mm2ptx::write_track_fades(c, 0);
  gtr.items[0].fade_out.text = "FADE_OUT record=3 kind=crossfade";
  std::vector<std::string> notes;
  mm2ptx::item_closing_notes(plan_, {}, notes);
  EXPECT_EQ(notes, (std::vector<std::string>{
                       "Fade NOT WRITTEN (track 'Gtr', item at line 10, FADE_OUT record=3 "
                       "kind=crossfade): " + into,
                       "Clip NOT WRITTEN (track 'Gtr', item at line 30): left out"}));
}

}  // namespace
}  // namespace korrin
