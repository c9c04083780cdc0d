// The tail steps: the planned track order against the session's tracks, the reorder, VCA
// masters, groups and their step texts, and the notes, with the neighbours played by fakes.
#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/ptx_compat.h"
#include "record/ptx_runrecord.h"
#include "driver/ptx_tailsteps.h"
#include "support/session_builder.h"

namespace korrin {
namespace {

using Names = std::vector<std::string>;

// A session of tracks in the taught forms: (kind, name) each, mono.
Bytes session_of(const std::vector<std::pair<std::int32_t, std::string>>& tracks) {
  testing::SessionForm form;
  for (const auto& [kind, name] : tracks) form.tracks.push_back({kind, name, 1, 0});
  return testing::session_stored(form);
}
Bytes audio_session(const Names& names) {
  std::vector<std::pair<std::int32_t, std::string>> tracks;
  for (const std::string& n : names) tracks.emplace_back(0, n);
  return session_of(tracks);
}

// The fakes: the project's tracks, what the steps were asked, and the sessions they give back.
struct Fakes {
  Names project;
  bool facts_fail = false;
  mmgroups::GroupPlan plan;
  bool automation = true;
  Names balance_builds;
  std::vector<MadeAuxTrack> aux;
  Bytes reordered;      // what reorder gives back
  Bytes with_vca;       // what add_vca gives back
  Names reorder_asked;  // the order reorder was given
  bool reorder_vca = false;
  Names folders_asked;
  bool folders_called = false;
  std::vector<GroupRequest> groups_asked;
  Names vca_asked;

  TailServices services() {
    TailServices s;
    s.track_names = [this](std::string_view, Names& names, std::string&) {
      names = project;
      return true;
    };
    s.group_facts = [this](std::string_view, mmgroups::GroupFacts&, std::string& message) {
      if (facts_fail) message = "the project's groups cannot be read";
      return !facts_fail;
    };
    s.plan_groups = [this](const mmgroups::GroupFacts&, const NamesByPosition&) { return plan; };
    s.auto_plan = [this](std::string_view, const Bytes&, const mm2ptx::ClipResult&) {
      return automation;
    };
    s.sends_plan = [this](std::string_view, const TrackWidths&, const mm2ptx::InstTracks&,
                          std::uint32_t, SendsPlanView& view, std::string&) {
      view.balance_builds = balance_builds;
      return true;
    };
    s.made_aux_tracks = [this](std::string_view, const mm2ptx::ClipResult&, const Bytes&) {
      return aux;
    };
    s.reorder = [this](const Bytes&, const Names& order, bool vca) {
      reorder_asked = order;
      reorder_vca = vca;
      return reordered;
    };
    s.add_vca = [this](const Bytes&, const std::string& name, std::int32_t) {
      vca_asked.push_back(name);
      return with_vca;
    };
    s.write_folders = [this](std::string_view, Bytes&, std::vector<std::string>&, std::string&,
                             mm2ptx::ClipResult&, const Names& order) {
      folders_called = true;
      folders_asked = order;
      return true;
    };
    s.setgroups = [this](const Bytes& session, const std::vector<GroupRequest>& groups) {
      groups_asked = groups;
      return session;
    };
    return s;
  }
};

struct Pass {
  mm2ptx::ClipResult result;
  std::vector<std::string> notes;
  std::string error;
  Bytes session;
  bool run(Fakes& fakes) {
    return tail_steps_with(fakes.services(), "model", session, notes, error, result);
  }
  void add_tracks(const Names& arguments) { result.steps.push_back({"addtracks.py", arguments}); }
  Names scripts() const {
    Names out;
    for (const StepEntry& s : result.steps) out.push_back(s.script);
    return out;
  }
};

TEST(tailsteps, tracks_in_order_get_no_reorder) {
  Fakes fakes;
  fakes.project = {"Gtr", "Bass"};
  Pass pass;
  pass.add_tracks({"Gtr:mono", "Bass:stereo"});
  pass.session = audio_session({"Gtr", "Bass"});
  const Bytes before = pass.session;
  ASSERT_TRUE(pass.run(fakes)) << pass.error;
  EXPECT_EQ(pass.session, before);
  EXPECT_EQ(pass.scripts(), (Names{"addtracks.py"}));
  EXPECT_TRUE(pass.notes.empty());
  EXPECT_TRUE(fakes.reorder_asked.empty());
  // The routing folders are still built, from the planned order.
  EXPECT_TRUE(fakes.folders_called);
  EXPECT_EQ(fakes.folders_asked, (Names{"Gtr", "Bass"}));
}

TEST(tailsteps, tracks_put_in_the_projects_order) {
  Fakes fakes;
  fakes.project = {"Gtr", "Bass", "Keys"};
  fakes.reordered = audio_session({"Gtr", "Bass", "Keys"});
  Pass pass;
  pass.add_tracks({"Keys:mono", "Gtr:mono", "Bass:mono"});
  pass.session = audio_session({"Keys", "Gtr", "Bass"});
  ASSERT_TRUE(pass.run(fakes)) << pass.error;
  EXPECT_EQ(fakes.reorder_asked, (Names{"Gtr", "Bass", "Keys"}));
  EXPECT_FALSE(fakes.reorder_vca);
  EXPECT_EQ(pass.session, fakes.reordered);
  ASSERT_EQ(pass.result.steps.size(), 2u);
  EXPECT_EQ(pass.result.steps[1].script, "reorder.py");
  EXPECT_EQ(pass.result.steps[1].args, (Names{"Gtr", "Bass", "Keys"}));
  EXPECT_EQ(pass.notes, (Names{"Tracks put in the project's order: 3 track(s)"}));
}

// The order is planned from the tracks the session holds: a track an element left out costs
// that track, not the conversion. A planned track the session does not hold is left out of the
// order and named; a track the session holds beyond the plan stands at its project track's
// place when it is an aux track of a project track's name, and otherwise keeps its place among
// the session's tracks (after the track of its kind before it, else before the one after it),
// named. Nothing the session holds is lost, and the reorder is given every track once.
TEST(tailsteps, the_order_holds_the_tracks_the_session_holds) {
  constexpr std::int32_t kAux = 2;
  constexpr std::int32_t kMidi = 1;
  const std::string no_place = "NOTE: the track '%s' has no place in the project's track order "
                               "(no project track it stands for is known): it keeps its place "
                               "among the session's tracks";
  const auto unplaced = [&](const std::string& name) {
    return compat::format(no_place.c_str(), name.c_str());
  };
  const struct {
    const char* name;
    Names project;
    Names audio;                // the addtracks.py arguments
    std::vector<MadeAuxTrack> aux;
    std::vector<mm2ptx::MidiTrack> midi;
    std::vector<std::pair<std::int32_t, std::string>> session;
    Names order;     // the order the folders get; the reorder gets it when it differs
    Names notes;
  } cases[] = {
      {"a planned track the session lacks, a track the plan lacks", {"Gtr", "Bass"},
       {"Gtr:mono", "Bass:mono"}, {}, {}, {{0, "Gtr"}, {0, "Drums"}}, {"Gtr", "Drums"},
       {"Track NOT WRITTEN ('Bass'): it was planned from the project and is not in the session, "
        "so the track order is planned without it",
        unplaced("Drums")}},
      // The sends element made aux tracks for an instrument whose track the MIDI element then
      // left out: the plan of the aux tracks no longer holds them.
      {"aux tracks the plan lost stand at their project tracks",
       {"Drums", "Kit", "Cymbals", "Bass"},
       {"Bass:mono"}, {}, {}, {{0, "Bass"}, {kAux, "Kit"}, {kAux, "Cymbals"}},
       {"Kit", "Cymbals", "Bass"}, {}},
      {"an unplanned audio track before the planned ones", {"Gtr"}, {"Gtr:mono"}, {}, {},
       {{0, "Extra"}, {0, "Gtr"}}, {"Extra", "Gtr"}, {unplaced("Extra")}},
      {"an unplanned aux track follows the track before it", {"Gtr", "Bass"},
       {"Gtr:mono", "Bass:mono"}, {{1, "Bus"}}, {},
       {{0, "Gtr"}, {0, "Bass"}, {kAux, "Bus"}, {kAux, "Odd"}}, {"Gtr", "Bus", "Odd", "Bass"},
       {unplaced("Odd")}},
      // The MIDI tracks keep their order through the reorder: the one the plan lacks stays
      // after the MIDI track before it.
      {"an unplanned MIDI track follows the MIDI track before it", {"Keys", "Gtr"}, {"Gtr:mono"},
       {}, {{1, "Keys"}}, {{0, "Gtr"}, {kMidi, "Keys"}, {kMidi, "Stray"}},
       {"Keys", "Stray", "Gtr"}, {unplaced("Stray")}},
      {"a name held twice counts twice", {"x"}, {"x:mono"}, {}, {}, {{0, "x"}, {0, "x"}},
       {"x", "x"}, {unplaced("x")}},
      {"a track of a name no project track has", {"Gtr"}, {"Gtr:mono", "Extra:mono"}, {}, {},
       {{0, "Gtr"}, {0, "Extra"}}, {"Gtr", "Extra"}, {unplaced("Extra")}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fakes fakes;
    fakes.project = c.project;
    fakes.aux = c.aux;
    fakes.reordered = Bytes("reordered");
    Pass pass;
    pass.add_tracks(c.audio);
    pass.result.midi_tracks = c.midi;
    pass.session = session_of(c.session);
    ASSERT_TRUE(pass.run(fakes)) << pass.error;
    EXPECT_EQ(fakes.folders_asked, c.order);
    Names in_session;
    for (const auto& [kind, name] : c.session) in_session.push_back(name);
    const bool reordered = in_session != c.order;
    EXPECT_EQ(fakes.reorder_asked, reordered ? c.order : Names{});
    Names notes = c.notes;
    if (reordered)
      notes.push_back("Tracks put in the project's order: " + std::to_string(c.order.size()) +
                      " track(s)");
    EXPECT_EQ(pass.notes, notes);
  }
}

// What the session holds after the VCA masters must still be the planned order: a step that
// made other tracks fails the element, at most four names of each side shown in sorted order.
TEST(tailsteps, session_tracks_not_the_ones_planned) {
  Fakes fakes;
  fakes.project = {"a", "b", "c", "d", "e"};
  fakes.plan.vca_masters = {{1, "a VCA", "track 1 'a'", 0}};
  fakes.with_vca = session_of({{0, "x"}, {0, "x"}, {0, "v"}, {0, "w"}, {0, "r"}, {0, "s"},
                               {0, "t"}, {9, "a VCA"}});
  Pass many;
  many.add_tracks({"a:mono", "b:mono", "c:mono", "d:mono", "e:mono"});
  many.session = audio_session({"a", "b", "c", "d", "e"});
  EXPECT_FALSE(many.run(fakes));
  EXPECT_EQ(
      many.error,
      "the session's tracks are not the ones planned (the reorder before the groups): session "
      "'r'; session 's'; session 't'; session 'v'; planned 'a'; planned 'b'; planned 'c'; "
      "planned 'd';");
  EXPECT_TRUE(fakes.reorder_asked.empty());
  EXPECT_FALSE(fakes.folders_called);
}

TEST(tailsteps, every_kind_of_track_placed) {
  Fakes fakes;
  fakes.project = {"Vox", "Bus", "Keys", "Gtr"};
  fakes.balance_builds = {"Gtr", "Bus"};
  fakes.aux = {{2, "Bus"}, {4, "Gtr FX"}};
  Pass pass;
  pass.add_tracks({"Gtr:stereo", "Vox:mono"});
  pass.result.written_tracks.push_back({"Vox", "Vox.L2", 0, 0});
  pass.add_tracks({"Vox.L2:mono"});
  pass.result.midi_tracks.push_back({3, "Keys"});
  auto wide = [](std::uint32_t position, const std::string& name,
                 const std::vector<std::string>& further) {
    mm2ptx::WideTrack track;
    track.position = position;
    track.name = name;
    track.further_tracks = further;
    return track;
  };
  pass.result.wide_tracks.push_back(wide(1, "Surround", {"Surround.2"}));
  pass.result.wide_tracks.push_back(wide(5, "Atmos", {}));
  pass.result.steps.push_back({"autolib.py", {"masterpan", "@hex:00"}});
  pass.result.steps.push_back({"addmaster.py", {"Master 1", "--vol", "+0.0"}});
  // Position 1: the project's Vox and the layer track made from it. 2: the aux Bus and the two
  // halves of its balance build. 3: the MIDI track. 4: Gtr with its halves, then the wide track
  // placed at its project position 1 (it stands after the last mono or stereo track), then
  // the aux track of position 4. 5: the second wide track. Last the master pan's two and the
  // master.
  const Names planned = {"Vox",   "Vox.L2",   "Bus",      "Bus (L)",  "Bus (R)",    "Keys",
                         "Gtr",   "Gtr (L)",  "Gtr (R)",  "Surround", "Surround.2", "Gtr FX",
                         "Atmos", "Master L", "Master R", "Master 1"};
  std::vector<std::pair<std::int32_t, std::string>> tracks;
  for (const std::string& n : planned) tracks.emplace_back(n.rfind("Master 1", 0) == 0 ? 5 : 0, n);
  std::reverse(tracks.begin(), tracks.end());
  pass.session = session_of(tracks);
  fakes.reordered = Bytes("reordered");
  const bool ran = pass.run(fakes);
  ASSERT_TRUE(ran) << pass.error;
  EXPECT_EQ(fakes.reorder_asked, planned);
  EXPECT_EQ(
      pass.notes,
      (Names{"NOTE: the wide track 'Surround' stands after the last mono or stereo track in the "
             "session, not at its place in the project",
             "Tracks put in the project's order: 16 track(s)"}));
}

TEST(tailsteps, vca_masters_at_their_leads) {
  Fakes fakes;
  fakes.project = {"Gtr", "Bass"};
  fakes.plan.vca_masters = {{2, "Bass VCA", "track 2 'Bass'", -35},
                            {1, "Gtr VCA", "track 1 'Gtr'", 0}};
  fakes.with_vca = session_of({{0, "Gtr"}, {0, "Bass"}, {9, "Bass VCA"}, {9, "Gtr VCA"}});
  fakes.reordered = Bytes("reordered");
  Pass pass;
  pass.add_tracks({"Gtr:mono", "Bass:mono"});
  pass.session = audio_session({"Gtr", "Bass"});
  ASSERT_TRUE(pass.run(fakes)) << pass.error;
  EXPECT_EQ(fakes.vca_asked, (Names{"Bass VCA", "Gtr VCA"}));
  EXPECT_EQ(fakes.reorder_asked, (Names{"Gtr", "Gtr VCA", "Bass", "Bass VCA"}));
  EXPECT_TRUE(fakes.reorder_vca);
  EXPECT_EQ(pass.scripts(), (Names{"addtracks.py", "addvca.py", "addvca.py", "reorder_vca.py"}));
  EXPECT_EQ(pass.result.steps[1].args, (Names{"Bass VCA", "vol:-3.5"}));
  EXPECT_EQ(pass.result.steps[2].args, (Names{"Gtr VCA", "vol:0.0"}));
  EXPECT_EQ(pass.notes,
            (Names{"VCA master: 'Bass VCA' at -3.5 dB (track 2 'Bass')",
                   "VCA master: 'Gtr VCA' at +0.0 dB (track 1 'Gtr')",
                   "Tracks put in the project's order, the VCA master(s) at their leads' "
                   "places: 4 track(s)"}));
}

// The 255th track is the first VCA master's; the second finds the session full: it is named
// and not made, its group goes without it, and the tail steps go on.
TEST(tailsteps, a_vca_master_the_session_has_no_room_for_is_named) {
  Fakes fakes;
  fakes.project = {"Bass", "Gtr"};
  for (int k = 0; k < 252; ++k) fakes.project.push_back("T" + std::to_string(k));
  std::vector<std::pair<std::int32_t, std::string>> with_vca;
  for (const std::string& name : fakes.project) with_vca.emplace_back(0, name);
  with_vca.emplace_back(9, "Bass VCA");
  fakes.with_vca = session_of(with_vca);
  fakes.plan.vca_masters = {{1, "Bass VCA", "track 1 'Bass'", 0}, {2, "Gtr VCA", "track 2 'Gtr'", 0}};
  fakes.plan.groups = {{"Low", {"Bass"}, "", "Bass VCA", {}}, {"Mid", {"Gtr"}, "", "Gtr VCA", {}}};
  Pass pass;
  pass.add_tracks(fakes.project);
  pass.session = audio_session(fakes.project);
  ASSERT_TRUE(pass.run(fakes)) << pass.error;
  EXPECT_EQ(fakes.vca_asked, (Names{"Bass VCA"}));
  ASSERT_GE(pass.notes.size(), 2u);
  EXPECT_EQ(pass.notes[0], "VCA master: 'Bass VCA' at +0.0 dB (track 1 'Bass')");
  EXPECT_EQ(pass.notes[1],
            "VCA master NOT WRITTEN (VCA master 'Gtr VCA'): the session already holds 255 tracks, "
            "the most a Pro Tools session holds (each track's number is one byte of the session's "
            "track list), so it is not made (track 2 'Gtr')");
  ASSERT_EQ(fakes.reorder_asked.size(), 255u);
  EXPECT_EQ(fakes.reorder_asked[1], "Bass VCA");
  EXPECT_TRUE(fakes.reorder_vca);
  // A group that links only through the VCA master that was not made is left out, with its
  // note; the other keeps its master.
  ASSERT_EQ(fakes.groups_asked.size(), 1u);
  EXPECT_EQ(fakes.groups_asked[0].vca, "Bass VCA");
  EXPECT_TRUE(fakes.groups_asked[0].has_vca);
  EXPECT_NE(std::find(pass.notes.begin(), pass.notes.end(),
                      "Group NOT WRITTEN (group 'Mid': it links only through its VCA master, "
                      "which is not made)"),
            pass.notes.end());
}

TEST(tailsteps, groups_and_their_notes) {
  Fakes fakes;
  fakes.project = {"Gtr", "Bass"};
  fakes.plan.groups = {{"Band", {"Gtr", "Bass"}, "", "", {}},
                       {"Low", {"Bass"}, "mute", "Bass VCA", {}}};
  fakes.plan.notes = {"a note"};
  fakes.plan.unwritten_notes = {"a named note"};
  fakes.plan.deferred_notes = {"group 'X': empty", "group 'Y': its lead: the converter writes its fader and envelope into its followers' own "
      "volume automation"};
  fakes.plan.autofold_followers = {"Bass"};
  Pass pass;
  pass.add_tracks({"Gtr:mono", "Bass:mono"});
  pass.session = audio_session({"Gtr", "Bass"});
  ASSERT_TRUE(pass.run(fakes)) << pass.error;
  EXPECT_EQ(pass.scripts(), (Names{"addtracks.py", "setgroups.py"}));
  EXPECT_EQ(pass.result.steps[1].args, (Names{"Band=Gtr,Bass:-", "Low=Bass:mute@Bass VCA"}));
  EXPECT_EQ(fakes.groups_asked.size(), 2u);
  EXPECT_EQ(pass.notes,
            (Names{"NOTE (groups): a note", "Groups NOT WRITTEN: a named note",
                   "Group NOT WRITTEN (group 'X': empty)", "Groups: 2 group(s) written"}));

  // Without the automation plan the VCA fold is not written either.
  fakes.automation = false;
  Pass unplanned;
  unplanned.add_tracks({"Gtr:mono", "Bass:mono"});
  unplanned.session = audio_session({"Gtr", "Bass"});
  ASSERT_TRUE(unplanned.run(fakes)) << unplanned.error;
  EXPECT_EQ(unplanned.notes,
            (Names{"NOTE (groups): a note", "Groups NOT WRITTEN: a named note",
                   "Group NOT WRITTEN (group 'X': empty)",
                   "Group NOT WRITTEN (group 'Y': its lead: the converter writes its fader and "
                   "envelope into its followers' own volume automation)",
                   "Mix NOT WRITTEN (track 'Bass'): its VCA lead has a volume envelope, which the "
                   "converter writes with the lead's fader into this track's own fader and volume "
                   "automation: the automation element",
                   "Groups: 2 group(s) written"}));

  // A name the plain arguments cannot carry sends the groups as one JSON request.
  fakes.plan.groups = {{"A=B", {"Gtr", "Bass"}, "", "", {}}, {"Low", {"Bass"}, "m\"x", "V", {}}};
  Pass json;
  json.add_tracks({"Gtr:mono", "Bass:mono"});
  json.session = audio_session({"Gtr", "Bass"});
  ASSERT_TRUE(json.run(fakes)) << json.error;
  ASSERT_EQ(json.scripts(), (Names{"addtracks.py", "setgroups_json.py"}));
  const std::string request =
      R"([["A=B", ["Gtr", "Bass"], "", null], ["Low", ["Bass"], "m\"x", "V"]])";
  EXPECT_EQ(json.result.steps[1].args, (Names{"@hex:" + compat::hex(request)}));
}

TEST(tailsteps, plan_refusals_and_unread_facts) {
  Fakes fakes;
  fakes.project = {"Gtr"};
  fakes.plan.groups = {{"Band", {"Gtr"}, "", "", {}}};
  fakes.plan.notes = {"dropped with the plan"};
  fakes.plan.vca_masters = {{1, "Gtr VCA", "track 1 'Gtr'", 0}};
  fakes.plan.error = "a group of groups";
  Pass pass;
  pass.add_tracks({"Gtr:mono"});
  pass.session = audio_session({"Gtr"});
  ASSERT_TRUE(pass.run(fakes)) << pass.error;
  EXPECT_EQ(pass.notes,
            (Names{"Groups NOT WRITTEN: the project's groups cannot be written (a group of groups)"}));
  EXPECT_EQ(pass.scripts(), (Names{"addtracks.py"}));
  EXPECT_TRUE(fakes.vca_asked.empty());

  // Unread group facts: no position, so no track is planned; each keeps its place in the
  // session, named, and the tail steps go on.
  fakes.facts_fail = true;
  Pass unread;
  unread.add_tracks({"Gtr:mono", "Bass:mono"});
  unread.session = audio_session({"Gtr", "Bass"});
  ASSERT_TRUE(unread.run(fakes)) << unread.error;
  const std::string kept = "' has no place in the project's track order (no project track it "
                           "stands for is known): it keeps its place among the session's tracks";
  EXPECT_EQ(unread.notes, (Names{"Groups NOT WRITTEN: the project's groups cannot be read",
                                 "NOTE: the track 'Gtr" + kept, "NOTE: the track 'Bass" + kept}));
  EXPECT_TRUE(fakes.reorder_asked.empty());
  EXPECT_EQ(fakes.folders_asked, (Names{"Gtr", "Bass"}));
}

TEST(tailsteps, failures_of_the_steps) {
  Fakes fakes;
  fakes.project = {"Gtr", "Bass"};
  TailServices s = fakes.services();
  s.reorder = [](const Bytes&, const Names&, bool) -> Bytes {
    throw ex::Refuse{"reorder: the strips do not follow the name list"};
  };
  Pass pass;
  pass.add_tracks({"Bass:mono", "Gtr:mono"});
  pass.session = audio_session({"Bass", "Gtr"});
  const Bytes before = pass.session;
  EXPECT_FALSE(tail_steps_with(s, "model", pass.session, pass.notes, pass.error, pass.result));
  EXPECT_EQ(pass.error, "groups: reorder: the strips do not follow the name list");
  EXPECT_EQ(pass.session, before);
  EXPECT_EQ(pass.scripts(), (Names{"addtracks.py"}));

  // A step that is needed and not part of the program.
  s.reorder = nullptr;
  pass.error.clear();
  EXPECT_FALSE(tail_steps_with(s, "model", pass.session, pass.notes, pass.error, pass.result));
  EXPECT_EQ(pass.error, "groups: NotImplementedError: reorder");

  // The wide tracks and the folders set their own errors.
  s = fakes.services();
  s.write_wide = [](Bytes&, std::vector<std::string>&, std::string& error, mm2ptx::ClipResult&) {
    error = "addwide: no";
    return false;
  };
  pass.error.clear();
  EXPECT_FALSE(tail_steps_with(s, "model", pass.session, pass.notes, pass.error, pass.result));
  EXPECT_EQ(pass.error, "addwide: no");
  s = fakes.services();
  s.write_folders = [](std::string_view, Bytes&, std::vector<std::string>&, std::string& error,
                       mm2ptx::ClipResult&, const Names&) {
    error = "setfolder: no";
    return false;
  };
  pass.session = audio_session({"Gtr", "Bass"});
  pass.error.clear();
  EXPECT_FALSE(tail_steps_with(s, "model", pass.session, pass.notes, pass.error, pass.result));
  EXPECT_EQ(pass.error, "setfolder: no");

  // A session the track reader refuses.
  s = fakes.services();
  pass.session = "not a session";
  pass.error.clear();
  EXPECT_FALSE(tail_steps_with(s, "model", pass.session, pass.notes, pass.error, pass.result));
  EXPECT_EQ(pass.error, "groups: ptxtree.PtxError: shorter than the 20-byte header (13 bytes)");
}

TEST(tailsteps, program_neighbours_on_an_empty_session) {
  // The program's neighbours on a session without tracks: the group facts that cannot be read
  // are noted; the routing folders element finds no aux track and writes nothing.
  Pass pass;
  pass.session = testing::session_stored(testing::empty_session());
  const Bytes before = pass.session;
  ASSERT_TRUE(tail_steps("<QUORVEL_MM\n>\n", pass.session, pass.notes, pass.error, pass.result))
      << pass.error;
  EXPECT_EQ(pass.session, before);
  EXPECT_EQ(pass.notes,
            (Names{"Groups NOT WRITTEN: a <QUORVEL_MM root in a middle-model file of version 0"}));
  EXPECT_TRUE(pass.result.steps.empty());
  // Without the routing folders element, what it would write is noted, not lost.
  TailServices without = tail_services();
  without.write_folders = nullptr;
  Pass bare;
  bare.session = before;
  ASSERT_TRUE(tail_steps_with(without, "<QUORVEL_MM\n>\n", bare.session, bare.notes, bare.error,
                              bare.result))
      << bare.error;
  EXPECT_EQ(bare.notes.back(),
            "Routing folders NOT WRITTEN: not converted by this build of faltrix");
}

TEST(tailsteps, planned_before) {
  struct Case {
    PlannedTrack a, b;
    bool before;
  };
  const Case cases[] = {
      {{1, 3, 0, "z"}, {2, 0, 0, "a"}, true},            // position first
      {{1, 0, 9, "z"}, {1, 1, 0, "a"}, true},            // then kind
      {{1, 1, 3, "z"}, {1, 1, 6, "a"}, true},            // then sequence
      {{1, 1, 3, "ab"}, {1, 1, 3, "b"}, true},           // then name bytewise
      {{1, 1, 3, "a"}, {1, 1, 3, "ab"}, true},           // a prefix first
      {{1, 1, 3, "\x7f"}, {1, 1, 3, "\xc3\xa9"}, true},  // bytes above 0x7f after
      {{2, 0, 0, "a"}, {1, 0, 0, "a"}, false},          {{1, 0, 0, "a"}, {1, 0, 0, "a"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.a.name + " / " + c.b.name);
    EXPECT_EQ(planned_before(c.a, c.b), c.before);
  }
}

}  // namespace
}  // namespace korrin
