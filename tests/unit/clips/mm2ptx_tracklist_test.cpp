// The clips element's track planning and first edits: names held to the session's length, the
// layer tracks and their names, the aux sum, the other channel of stereo clips and overlaps,
// the track list with its notes and registries, the rate decision, the unplayed copies, the
// offline files, the new tracks and Elastic Audio.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "clips/ptx_addalts.h"
#include "runtime/ptx_compat.h"
#include "driver/ptx_conversion.h"
#include "tracks/ptx_layertracks.h"
#include "clips/ptx_mm2ptx.h"
#include "clips/ptx_mm2ptx_tracklist.h"
#include "record/ptx_notes.h"
#include "session/ptx_sessionview.h"
#include "support/memory_machine.h"
#include "support/session_builder.h"
#include "support/volume_machine.h"
#include "support/support.h"

namespace korrin {
namespace {

namespace fs = std::filesystem;
using mm2ptx::CheckFacts;
using mm2ptx::LaneServices;
using mm2ptx::LayoutFacts;
using mm2ptx::TrackLayout;
using mm2ptx::TrackList;
using Notes = std::vector<std::string>;

PlanItem item(const std::string& name, std::int64_t place, std::int64_t length,
              const std::string& file = "/m/a.wav") {
  PlanItem i;
  i.name = name;
  i.place = place;
  i.length = length;
  i.file = file;
  return i;
}

PlanTrack track(const std::string& name, std::vector<PlanItem> items = {}) {
  PlanTrack t;
  t.name = name;
  t.has_name = true;
  t.items = std::move(items);
  return t;
}

Bytes template_session();

// name + suffix as the aux sum makes its first layer's name.
std::string fit_layer(const std::string& name, const std::string& suffix) {
  return mm2ptx::fit_track_name(name, suffix);
}

class Layout : public ::testing::Test {
 protected:
  void SetUp() override {
    clear_layer_registries();
    tables.channels["/m/a.wav"] = 1;
    tables.channels["/m/s.wav"] = 2;
    facts.rate = 48000;
    facts.layer_plan = &layer_plan;
    facts.tables = &tables;
    facts.opts = &opts;
  }
  void TearDown() override { clear_layer_registries(); }

  // track_fades putting the listed items of each track onto one layer.
  void layers_of(std::vector<std::size_t> indexes) {
    lanes.track_fades = [this, indexes](PlanTrack&, std::uint32_t, Notes&,
                                        std::vector<std::vector<std::size_t>>* layers,
                                        const std::string& text) {
      seen_text = text;
      if (layers != nullptr && text.empty()) layers->push_back(indexes);
    };
  }

  mm2ptx::ClipOpts opts;
  mm2ptx::ItemTables tables;
  mm2ptx::LayerPlan layer_plan;
  LayoutFacts facts;
  LaneServices lanes;
  ClipPlan plan;
  Notes notes;
  std::string seen_text;
};

TEST(tracknames, names_are_held_to_255_bytes_on_a_character_boundary) {
  EXPECT_EQ(mm2ptx::fit_track_name("Gtr", ".L2"), "Gtr.L2");
  EXPECT_EQ(mm2ptx::fit_track_name(std::string(300, 'a')), std::string(255, 'a'));
  EXPECT_EQ(mm2ptx::fit_track_name(std::string(300, 'a'), ".L2"), std::string(252, 'a') + ".L2");
  // 253 bytes then a two-byte character: the character does not fit beside ".L2" and goes whole.
  const std::string accented = std::string(251, 'a') + "\xc3\xa9" + "bbb";
  EXPECT_EQ(mm2ptx::fit_track_name(accented, ".L2"), std::string(251, 'a') + ".L2");
  EXPECT_EQ(mm2ptx::fit_track_name(std::string(254, 'a') + "\xc3\xa9"), std::string(254, 'a'));

  // Project names over the limit are cut, and a cut name that meets another is numbered.
  std::vector<mm2ptx::TrackPlan> tracks = {{1, std::string(300, 'x')},
                                           {1, std::string(290, 'x')},
                                           {1, "Gtr"}};
  Notes notes;
  mm2ptx::session_track_names(tracks, notes);
  EXPECT_EQ(tracks[0].name, std::string(255, 'x'));
  EXPECT_EQ(tracks[1].name, std::string(253, 'x') + ".2");
  EXPECT_EQ(tracks[2].name, "Gtr");
  ASSERT_EQ(notes.size(), 2u);
  EXPECT_EQ(notes[0], "NOTE (track 1 '" + std::string(300, 'x') + "'): the track is named '" +
                          std::string(255, 'x') +
                          "' in the session (a name longer than the 255 bytes Pro Tools keeps, "
                          "cut after a whole character)");
}

TEST_F(Layout, one_layer_becomes_a_layer_track_after_the_track) {
  layers_of({1});
  plan.tracks = {track("Gtr", {item("one", 0, 100), item("two", 50, 100), item("three", 300, 10)})};
  TrackLayout layout = mm2ptx::plan_track_layout(plan, 0, facts, lanes, notes);
  ASSERT_EQ(layout.layers.size(), 1u);
  const PlanTrack& layer = layout.layers[0];
  EXPECT_EQ(layer.name, "Gtr.L2");
  EXPECT_EQ(layer.parent, "Gtr");
  EXPECT_EQ(layer.layer_number, 2u);
  ASSERT_EQ(layer.items.size(), 1u);
  EXPECT_EQ(layer.items[0].name, "two");
  ASSERT_EQ(plan.tracks[0].items.size(), 2u);
  EXPECT_EQ(plan.tracks[0].items[1].name, "three");
  EXPECT_EQ(notes, (Notes{"NOTE (track 'Gtr'): 1 item(s) of this track are on a LAYER track "
                          "'Gtr.L2' of the same settings, right after it: 'two'. REAPER plays all "
                          "the items of a track together (measured: they add up); a Pro Tools "
                          "track plays one clip at a place and files of one width"}));
  EXPECT_EQ(note_kind(notes[0]), kNoteFaithful);

  // Registered after the track: the layer track is the next in the plan and a leg.
  TrackList list;
  mm2ptx::ClipResult result;
  mm2ptx::register_plan_track(plan, 0, std::move(layout), {}, {}, list, result);
  ASSERT_EQ(plan.tracks.size(), 2u);
  EXPECT_EQ(plan.tracks[1].name, "Gtr.L2");
  layout = mm2ptx::plan_track_layout(plan, 1, facts, lanes, notes);
  mm2ptx::register_plan_track(plan, 1, std::move(layout), {}, {}, list, result);
  EXPECT_EQ(list.order, (std::vector<std::size_t>{0, 1}));
  ASSERT_EQ(leg_tracks().size(), 1u);
  EXPECT_EQ(leg_tracks()[0].name, "Gtr.L2");
  ASSERT_EQ(result.written_tracks.size(), 1u);
  EXPECT_EQ(result.written_tracks[0].width_layer, (std::uint64_t{1} << 32) | 2u);
}

TEST_F(Layout, layer_names_skip_taken_names_and_yield_to_later_tracks) {
  layers_of({1});
  // A taken name: the next number.
  plan.tracks = {track("Gtr.L2"), track("Gtr", {item("one", 0, 100), item("two", 50, 100)})};
  TrackLayout layout = mm2ptx::plan_track_layout(plan, 1, facts, lanes, notes);
  ASSERT_EQ(layout.layers.size(), 1u);
  EXPECT_EQ(layout.layers[0].name, "Gtr.L3");

  // A later track of a layer name: no layer, the text handed on, the overlap refused.
  plan.tracks = {track("Gtr", {item("one", 0, 100), item("two", 50, 100)}), track("Gtr.L2")};
  notes.clear();
  layout = mm2ptx::plan_track_layout(plan, 0, facts, lanes, notes);
  EXPECT_TRUE(layout.layers.empty());
  EXPECT_EQ(seen_text,
            "a later track is named 'Gtr.L2', a name of this track's layer tracks (faltrix names "
            "the later one anew where they meet): its layer tracks are not written");
  EXPECT_EQ(plan.tracks[0].items[1].reason,
            "it overlaps the item before it on the track (Pro Tools' layering of clips that "
            "overlap on one playlist is not written)");

  // A long name: the layer name is held to the limit, the number whole.
  const std::string longest(255, 'g');
  plan.tracks = {track(longest, {item("one", 0, 100), item("two", 50, 100)})};
  layout = mm2ptx::plan_track_layout(plan, 0, facts, lanes, notes);
  ASSERT_EQ(layout.layers.size(), 1u);
  EXPECT_EQ(layout.layers[0].name, std::string(252, 'g') + ".L2");
}

TEST_F(Layout, summed_layers_rename_the_track_and_register_the_aux) {
  layers_of({1});
  facts.layer_aux = true;
  layer_plan = {{"\x02sum Gtr", "1"}, {"\x03new Gtr", "1"}};
  plan.tracks = {track("Gtr", {item("one", 0, 100), item("two", 50, 100)})};
  plan.tracks[0].playlists = {{"Gtr.01", {}, {}}, {"Gtr.take", {}, {}}};
  TrackLayout layout = mm2ptx::plan_track_layout(plan, 0, facts, lanes, notes);
  EXPECT_EQ(plan.tracks[0].name, "Gtr.L1");
  EXPECT_EQ(plan.tracks[0].playlists[0].name, "Gtr.L1.01");
  EXPECT_EQ(plan.tracks[0].playlists[1].name, "Gtr.take");
  ASSERT_EQ(layout.layers.size(), 1u);
  EXPECT_EQ(layout.layers[0].name, "Gtr.L2");
  ASSERT_EQ(layer_tracks().size(), 1u);
  EXPECT_EQ(layer_tracks()[0].name, "Gtr");
  EXPECT_EQ(layer_tracks()[0].first_layer, "Gtr.L1");
  ASSERT_EQ(notes.size(), 2u);
  EXPECT_EQ(notes[1],
            "NOTE (track 'Gtr'): its items are on 2 tracks (layers): the track's name, fader, pan, "
            "mute, envelopes, sends are on an AUX track 'Gtr', and the 2 tracks play into it at "
            "unity with no output of their own (in REAPER the items add up ahead of the track's "
            "fader and pan; the aux's one fader and mute move them all)");

  // Both tracks become members of the aux; the layer track is no leg.
  TrackList list;
  mm2ptx::ClipResult result;
  mm2ptx::register_plan_track(plan, 0, std::move(layout), {}, {}, list, result);
  layout = mm2ptx::plan_track_layout(plan, 1, facts, lanes, notes);
  mm2ptx::register_plan_track(plan, 1, std::move(layout), {}, {}, list, result);
  ASSERT_EQ(layer_tracks()[0].members.size(), 2u);
  EXPECT_EQ(layer_tracks()[0].members[0].first, "Gtr.L1");
  EXPECT_EQ(layer_tracks()[0].members[1].first, "Gtr.L2");
  EXPECT_TRUE(leg_tracks().empty());
  ASSERT_EQ(result.written_tracks.size(), 1u);
  EXPECT_EQ(result.written_tracks[0].side, 0);
}

TEST_F(Layout, other_channels_and_overlaps) {
  // Two identical mono items on a stereo track: the second is the other channel.
  plan.tracks = {track("Keys", {item("s", 0, 100, "/m/s.wav"), item("l", 200, 100),
                                item("l2", 200, 100)})};
  mm2ptx::plan_track_layout(plan, 0, facts, lanes, notes);
  const PlanTrack& keys = plan.tracks[0];
  EXPECT_EQ(keys.width, 2u);
  // The mono items are of the other width on a stereo track.
  EXPECT_TRUE(keys.items[1].other_width);

  // Touching items are kept; the third overlaps only the second, which was refused.
  struct Case {
    std::vector<std::pair<std::int64_t, std::int64_t>> spans;
    std::vector<bool> refused;
  };
  const Case cases[] = {
      {{{0, 100}, {100, 100}}, {false, false}},
      {{{0, 100}, {50, 100}, {120, 10}}, {false, true, false}},
      {{{50, 10}, {0, 100}}, {true, false}},
  };
  for (const Case& c : cases) {
    PlanTrack t = track("T");
    for (const auto& [place, length] : c.spans) t.items.push_back(item("i", place, length));
    plan.tracks = {t};
    mm2ptx::plan_track_layout(plan, 0, facts, lanes, notes);
    for (std::size_t k = 0; k < c.refused.size(); ++k)
      EXPECT_EQ(!plan.tracks[0].items[k].reason.empty(), c.refused[k]) << k;
  }

  // A stereo track of two like items of one stereo file: the second is the other channel and
  // no overlap.
  PlanItem a = item("a", 0, 100, "/m/s.wav");
  PlanItem b = a;
  plan.tracks = {track("S", {a, b})};
  mm2ptx::plan_track_layout(plan, 0, facts, lanes, notes);
  EXPECT_TRUE(plan.tracks[0].items[1].other_channel);
  EXPECT_TRUE(plan.tracks[0].items[1].reason.empty());
}

// A mono item on a stereo track goes to a layer track, where it is of the track's width: the
// layer track's own planning writes it, and puts it on no further layer.
TEST_F(Layout, an_item_of_the_other_width_is_written_on_its_layer_track) {
  lanes.track_fades = mm2ptx::lane_services().track_fades;
  plan.tracks = {track("Keys", {item("s", 0, 100, "/m/s.wav"), item("m", 200, 100)})};
  TrackLayout layout = mm2ptx::plan_track_layout(plan, 0, facts, lanes, notes);
  ASSERT_EQ(layout.layers.size(), 1u);
  ASSERT_EQ(layout.layers[0].items.size(), 1u);
  EXPECT_FALSE(layout.layers[0].items[0].other_width);
  TrackList list;
  mm2ptx::ClipResult result;
  mm2ptx::register_plan_track(plan, 0, std::move(layout), {}, {}, list, result);
  ASSERT_EQ(plan.tracks.size(), 2u);
  layout = mm2ptx::plan_track_layout(plan, 1, facts, lanes, notes);
  mm2ptx::register_plan_track(plan, 1, std::move(layout), {}, {}, list, result);
  const PlanTrack& layer = plan.tracks[1];
  EXPECT_EQ(layer.name, "Keys.L2");
  EXPECT_EQ(layer.width, 1u);
  ASSERT_EQ(layer.items.size(), 1u);
  EXPECT_EQ(layer.items[0].reason, "");
  EXPECT_EQ(list.order, (std::vector<std::size_t>{0, 1}));
}

TEST_F(Layout, the_track_list_and_its_notes) {
  TrackList list;
  mm2ptx::ClipResult result;
  mm2ptx::FxPlan fx;
  fx["Synth"] = {2, 3, "track 3 'Synth'"};
  PlanItem rate = item("r", 0, 10);
  rate.reason = "played at rate 2, which is not written";
  PlanItem other = item("o", 0, 10);
  other.reason = "its source is not one WAVE file (MIDI)";
  PlanItem left = item("l", 0, 10);
  left.take_pan = -1.0;
  plan.tracks = {track("Gtr", {left}), track("Empty"), track("Synth", {rate}),
                 track("Odd", {other}), track("Gtr", {item("g", 0, 10)})};
  const std::set<std::string> content = {"Empty", "Synth", "Odd"};
  for (std::size_t i = 0; i < plan.tracks.size(); ++i) {
    TrackLayout layout = mm2ptx::plan_track_layout(plan, i, facts, lanes, result.deferred_notes);
    mm2ptx::register_plan_track(plan, i, std::move(layout), fx, content, list, result);
  }
  ASSERT_EQ(list.tracks.size(), 3u);
  EXPECT_EQ(list.tracks[0].name, "Gtr");
  EXPECT_EQ(list.tracks[1].name, "Empty");
  EXPECT_EQ(list.tracks[1].width, 1);
  EXPECT_EQ(list.tracks[2].name, "Synth");
  EXPECT_EQ(list.tracks[2].width, 2);
  EXPECT_EQ(result.deferred_notes,
            (Notes{"NOTE (track 'Empty'): it holds no audio item that is written: made an empty "
                   "mono track, as faltrix makes one",
                   "NOTE (track 'Synth'): track 3 'Synth' holds plug-ins and no audio (3 "
                   "plug-in(s)): made an EMPTY stereo track, so that its plug-ins have a track to "
                   "be on (each is written or named like any other)"}));
  EXPECT_EQ(plan.tracks[4].reason, "a track before it has this name");
  EXPECT_EQ(plan.tracks[4].items[0].reason,
            "its track is not written: a track before it has this name");
  // A project track that is no layer track gets no side.
  EXPECT_TRUE(result.written_tracks.empty());
}

// A session with room for two more tracks: the first two tracks to register are made; every
// later one is not, with its reason, the reason on each of its items that would be written and
// a Track NOT WRITTEN note (a track of plug-ins only too, which gets no note that it was made);
// a second track of a name is still refused for its name, without a note of its own.
TEST_F(Layout, tracks_past_the_sessions_room_are_not_made_and_named) {
  TrackList list;
  list.room = 2;
  mm2ptx::ClipResult result;
  mm2ptx::FxPlan fx;
  fx["Synth"] = {2, 3, "track 3 'Synth'"};
  PlanItem other = item("o", 20, 10);
  other.reason = "its source is not one WAVE file (MIDI)";
  plan.tracks = {track("Gtr", {item("g", 0, 10)}), track("Vox", {item("v", 0, 10)}),
                 track("Synth"), track("Bass", {item("b1", 0, 10), other}),
                 track("Gtr", {item("g2", 0, 10)})};
  for (std::size_t i = 0; i < plan.tracks.size(); ++i) {
    TrackLayout layout = mm2ptx::plan_track_layout(plan, i, facts, lanes, result.deferred_notes);
    mm2ptx::register_plan_track(plan, i, std::move(layout), fx, {"Synth"}, list, result);
  }
  ASSERT_EQ(list.tracks.size(), 2u);
  EXPECT_EQ(list.tracks[0].name, "Gtr");
  EXPECT_EQ(list.tracks[1].name, "Vox");
  EXPECT_EQ(list.order, (std::vector<std::size_t>{0, 1}));
  const std::string full =
      "the session already holds 255 tracks, the most a Pro Tools session holds (each track's "
      "number is one byte of the session's track list)";
  EXPECT_EQ(result.deferred_notes,
            (Notes{"Track NOT WRITTEN (track 'Synth'): " + full +
                       ", so the track is not made and none of its 0 item(s) is written",
                   "Track NOT WRITTEN (track 'Bass'): " + full +
                       ", so the track is not made and none of its 2 item(s) is written"}));
  EXPECT_EQ(plan.tracks[2].reason, full);
  EXPECT_EQ(plan.tracks[3].reason, full);
  EXPECT_EQ(plan.tracks[3].items[0].reason, "its track is not written: " + full);
  EXPECT_EQ(plan.tracks[3].items[1].reason, "its source is not one WAVE file (MIDI)");
  EXPECT_EQ(plan.tracks[4].reason, "a track before it has this name");
  EXPECT_EQ(plan.tracks[4].items[0].reason,
            "its track is not written: a track before it has this name");
}

// Whether the text ends inside a UTF-8 sequence.
bool cut_inside_a_character(const std::string& text) {
  std::size_t k = text.size();
  std::size_t continuation = 0;
  while (k > 0 && (static_cast<unsigned char>(text[k - 1]) & 0xc0) == 0x80) {
    --k;
    ++continuation;
  }
  if (k == 0) return continuation != 0;
  const unsigned char lead = static_cast<unsigned char>(text[k - 1]);
  const std::size_t expected = lead >= 0xf0 ? 3 : lead >= 0xe0 ? 2 : lead >= 0xc0 ? 1 : 0;
  return continuation != expected;
}

// A project track whose name runs past 255 bytes of two-byte characters, with an overlap (a
// layer track), another take (an alternate playlist) and a later track named as that playlist
// would be: every name the planning makes is at most 255 bytes, whole characters, unique, and
// the tracks and playlists steps take them all; the registries hold the cut names. Then the
// same with the layers summed on an aux, whose first layer and renamed playlist are cut too.
TEST_F(Layout, long_names_are_cut_whole_and_taken_by_the_tracks_and_playlists_steps) {
  std::string long_name;
  for (int k = 0; k < 150; ++k) long_name += "\xc3\xa9";
  for (const bool summed : {false, true}) {
    SCOPED_TRACE(summed ? "summed on an aux" : "layer tracks");
    clear_layer_registries();
    notes.clear();
    lanes = mm2ptx::lane_services();
    tables.frames["/m/a.wav"] = 48000;
    facts.layer_aux = summed;
    std::vector<mm2ptx::TrackPlan> names = {{1, long_name}, {1, "later"}};
    mm2ptx::session_track_names(names, notes);
    const std::string n = names[0].name;
    ASSERT_EQ(n.size(), 254u);  // 127 whole characters
    // The later track bears the name the first playlist would take.
    std::string first_playlist;
    for (int k = 0; k < 126; ++k) first_playlist += "\xc3\xa9";
    first_playlist += ".01";
    if (summed) layer_plan = {{"\x02sum " + n, "1"}, {"\x03new " + n, "1"}};
    PlanItem one = item("one", 0, 100);
    PlanTake other;
    other.name = "other";
    other.file = "/m/a.wav";
    other.source_kind = "WAVE";
    other.source_count = 1;
    one.other_takes = {other};
    plan.tracks = {track(n, {one, item("two", 50, 100)}), track(first_playlist, {item("x", 0, 10)})};
    TrackList list;
    mm2ptx::ClipResult result;
    for (std::size_t i = 0; i < plan.tracks.size(); ++i) {
      TrackLayout layout = mm2ptx::plan_track_layout(plan, i, facts, lanes, notes);
      mm2ptx::register_plan_track(plan, i, std::move(layout), {}, {}, list, result);
    }
    ASSERT_EQ(list.tracks.size(), 3u);
    std::set<std::string> seen;
    std::vector<addalts::AltsRequest> alts;
    for (const PlanTrack& t : plan.tracks) {
      EXPECT_LE(t.name.size(), 255u);
      EXPECT_FALSE(cut_inside_a_character(t.name)) << t.name;
      EXPECT_TRUE(seen.insert(t.name).second) << t.name;
      addalts::AltsRequest request;
      request.track = t.name;
      for (const Playlist& playlist : t.playlists) {
        EXPECT_LE(playlist.name.size(), 255u);
        EXPECT_FALSE(cut_inside_a_character(playlist.name)) << playlist.name;
        EXPECT_TRUE(seen.insert(playlist.name).second) << playlist.name;
        request.names.push_back(playlist.name);
      }
      if (!request.names.empty()) alts.push_back(request);
    }
    ASSERT_EQ(alts.size(), 1u);
    const std::string first_layer = summed ? fit_layer(n, ".L1") : n;
    EXPECT_EQ(plan.tracks[0].name, first_layer);
    EXPECT_EQ(plan.tracks[1].name, mm2ptx::fit_track_name(n, ".L2"));
    EXPECT_EQ(plan.tracks[1].name.size(), 255u);  // 126 whole characters beside ".L2"
    // The first playlist name is the later track's: the next number, or the aux's form.
    std::string second = first_playlist;
    second.replace(second.size() - 3, 3, ".02");
    EXPECT_EQ(alts[0].names, (Notes{summed ? mm2ptx::fit_track_name(first_layer, ".02") : second}));

    // The registries and the written tracks hold the cut names.
    if (summed) {
      ASSERT_EQ(layer_tracks().size(), 1u);
      EXPECT_EQ(layer_tracks()[0].name, n);
      EXPECT_EQ(layer_tracks()[0].first_layer, first_layer);
      ASSERT_EQ(layer_tracks()[0].members.size(), 2u);
      EXPECT_EQ(layer_tracks()[0].members[1].first, plan.tracks[1].name);
    } else {
      ASSERT_EQ(leg_tracks().size(), 1u);
      EXPECT_EQ(leg_tracks()[0].parent, n);
      EXPECT_EQ(leg_tracks()[0].name, plan.tracks[1].name);
    }
    ASSERT_EQ(result.written_tracks.size(), 1u);
    EXPECT_EQ(result.written_tracks[0].name, plan.tracks[1].name);

    // The tracks step and the playlists step take every name.
    mm2ptx::ClipOpts none;
    Bytes session;
    try {
      session = mm2ptx::new_tracks(template_session(), plan, list, tables, none, 48000, result);
      std::vector<std::string> log;
      session = addalts::add_alts(session, alts, log);
    } catch (const ex::Refuse& e) {
      FAIL() << e.message;
    }
    bool found = false;
    for (const addalts::TrackPlaylists& t : addalts::track_playlists(session))
      for (const addalts::PlaylistEntry& playlist : t.playlists)
        if (playlist.name == alts[0].names[0]) found = t.track == alts[0].track;
    EXPECT_TRUE(found);
  }
  clear_layer_registries();
}

TEST(tracklist, layer_tracks_panned_hard_get_a_side) {
  clear_layer_registries();
  struct Case {
    std::vector<double> pans;
    const char* layerleg;
    std::int32_t side;
  };
  const Case cases[] = {{{-1.0, -1.0}, nullptr, -1},
                        {{1.0}, nullptr, 1},
                        {{-1.0, -0.99}, nullptr, 0},
                        {{-1.0}, "0", 0}};
  for (const Case& c : cases) {
    if (c.layerleg) setenv("FALTRIX_LAYERLEG", c.layerleg, 1);
    ClipPlan plan;
    PlanTrack layer = track("Gtr.L2");
    layer.parent = "Gtr";
    layer.layer_number = 2;
    for (double pan : c.pans) {
      PlanItem i = item("i", 0, 10);
      i.take_pan = pan;
      layer.items.push_back(i);
    }
    plan.tracks = {layer};
    TrackList list;
    mm2ptx::ClipResult result;
    mm2ptx::register_plan_track(plan, 0, {}, {}, {}, list, result);
    ASSERT_EQ(result.written_tracks.size(), 1u);
    EXPECT_EQ(result.written_tracks[0].side, c.side);
    unsetenv("FALTRIX_LAYERLEG");
    clear_layer_registries();
  }
}

TEST(tracklist, the_rate_decision) {
  // A 96000 Hz project on a 48000 Hz session: the items are counted by their files' rates.
  struct Case {
    std::vector<std::pair<std::int64_t, int>> rates;  // rate, item count
    bool left;
    std::string note;
  };
  const Case cases[] = {
      {{{48000, 3}, {96000, 2}},
       false,
       "NOTE: THE SESSION IS AT 48000 Hz, the rate of the project's audio, and not at the "
       "project's own 96000 Hz: 3 item(s) play files at 48000 Hz and 2 at 96000 Hz (faltrix's "
       "rule); every place and length is the project's, to the second"},
      {{{48000, 3}, {96000, 2}, {44100, 3}},
       true,
       "Clips LEFT: the model is 96000 Hz and the session 48000 Hz (3 item(s) play files at the "
       "session's rate, 2 at the project's)"},
      {{{48000, 3}, {96000, 2}, {88200, 3}},
       false,
       "NOTE: THE SESSION IS AT 48000 Hz, the rate of the project's audio, and not at the "
       "project's own 96000 Hz: 3 item(s) play files at 48000 Hz and 2 at 96000 Hz (faltrix's "
       "rule); every place and length is the project's, to the second"},
      {{{48000, 2}, {96000, 2}},
       true,
       "Clips LEFT: the model is 96000 Hz and the session 48000 Hz (2 item(s) play files at the "
       "session's rate, 2 at the project's)"},
  };
  for (const Case& c : cases) {
    ClipPlan plan;
    plan.has_rate = true;
    plan.rate_hz = 96000;
    mm2ptx::ItemTables tables;
    mm2ptx::ClipOpts opts;
    PlanTrack t = track("T");
    for (const auto& [rate, count] : c.rates) {
      const std::string path = "/m/" + compat::str_i64(rate) + ".wav";
      tables.probes[path].rate = rate;
      for (int k = 0; k < count; ++k) t.items.push_back(item("i", 0, 10, path));
    }
    plan.tracks = {t};
    CheckFacts facts;
    facts.session_rate = 48000;
    facts.resample = true;
    facts.tables = &tables;
    facts.opts = &opts;
    facts.model = "<FXCHAIN";
    Notes notes;
    mm2ptx::ClipResult result;
    EXPECT_EQ(mm2ptx::checks_before_writing(plan, {}, facts, notes, result), c.left);
    if (c.left) {
      EXPECT_EQ(notes, (Notes{c.note,
                              "Plug-ins NOT WRITTEN: the clips were left (the session's rate is "
                              "not the project's), so no track was made for the plug-ins on the "
                              "project's tracks; run again on a session at the project's rate"}));
    } else {
      EXPECT_EQ(result.deferred_notes, (Notes{c.note}));
    }
  }
}

// A project at a rate no empty session is kept for: with the audio copied every file is
// converted to the session's rate without a count; without copies the items are counted.
TEST(tracklist, a_rate_without_an_empty_session) {
  ClipPlan plan;
  plan.has_rate = true;
  plan.rate_hz = 22050;
  mm2ptx::ItemTables tables;
  tables.probes["/m/a.wav"].rate = 22050;
  plan.tracks = {track("T", {item("i", 0, 10)})};
  MediaCopies media;
  mm2ptx::ClipOpts opts;
  CheckFacts facts;
  facts.session_rate = 44100;
  facts.resample = true;
  facts.tables = &tables;
  facts.opts = &opts;
  for (const bool copied : {true, false}) {
    opts.media = copied ? &media : nullptr;
    Notes notes;
    mm2ptx::ClipResult result;
    EXPECT_EQ(mm2ptx::checks_before_writing(plan, {}, facts, notes, result), !copied);
    if (copied) {
      EXPECT_TRUE(notes.empty());
      EXPECT_EQ(result.deferred_notes,
                (Notes{"NOTE: THE SESSION IS AT 44100 Hz: the project's own 22050 Hz is a rate "
                       "this program keeps no empty session for (it keeps 44100, 48000, 88200, "
                       "96000, 176400, 192000 Hz). Every file is converted to 44100 Hz "
                       "(libsoxr); every place and length is the project's, to the second"}));
    } else {
      EXPECT_EQ(notes, (Notes{"Clips LEFT: the model is 22050 Hz and the session 44100 Hz (0 "
                              "item(s) play files at the session's rate, 1 at the project's)"}));
    }
  }
}

// The notes on Melodyne on stereo halves and on stretch that is not written, then the
// timebase of each track in the write order.
TEST(tracklist, notes_before_writing_and_the_timebase) {
  clear_layer_registries();
  PlanItem halves = item("h", 0, 10);
  halves.halves_have_ara = true;
  halves.line = 12;
  PlanItem rate = item("r", 20, 10);
  rate.line = 14;
  rate.stretch_lines = "PLAYRATE 2 1 0|";
  PlanItem other = rate;
  other.other_channel = true;  // written with its stereo clip: noted once
  PlanItem alt = rate;
  alt.line = 16;
  PlanTrack gtr = track("Gtr", {halves, rate, other});
  gtr.playlists = {{"Gtr.01", {alt}, {}}};
  ClipPlan plan;
  plan.tracks = {gtr};
  TrackList list;
  list.order = {0};
  mm2ptx::ItemTables tables;
  mm2ptx::ClipOpts opts;
  CheckFacts facts;
  facts.tables = &tables;
  facts.opts = &opts;
  Notes notes;
  mm2ptx::ClipResult result;
  EXPECT_FALSE(mm2ptx::checks_before_writing(plan, list, facts, notes, result));
  const std::string tail =
      "played at rate 2: faltrix writes it as a stretched clip on an Elastic Audio track "
      "(not made for this stretch): written at rate 1, the item's length of its file from its "
      "start";
  EXPECT_EQ(result.deferred_notes,
            (Notes{"Take FX NOT WRITTEN (track 'Gtr', item at line 12): take plug-ins (Melodyne, "
                   "NOT written on the two halves of a stereo pair, each its own Melodyne item: a "
                   "stereo clip carries one; the clip is written without its Melodyne edits)",
                   "Clip stretch NOT WRITTEN (track 'Gtr', item at line 14): " + tail,
                   "Clip stretch NOT WRITTEN (track 'Gtr', alternate playlist 'Gtr.01', item at "
                   "line 16): " + tail}));

  // Timebase: a plain track, one with lanes, FALTRIX_TICKS=0, and a track summed on an aux
  // with its layer track (reported under the aux's name, both made tick-based).
  const std::string ticks =
      ": its timebase is beats in the project: written as a TICK-based track";
  const std::string placed = ", its clips placed in bars and beats through the project's tempo map";
  struct Case {
    const char* name;
    bool lanes;
    bool summed;
    const char* ticks_env;
    Notes tick_tracks;
    std::string note;
  };
  const Case cases[] = {
      {"plain", false, false, nullptr, {"Gtr"}, "NOTE (track 'Gtr')" + ticks + placed},
      {"lanes", true, false, nullptr, {},
       "Timebase NOT WRITTEN (track 'Gtr'): its timebase is beats in the project (a tick-based "
       "track in Pro Tools): written SAMPLE-based (it holds take lanes or lanes that do not play, "
       "written as alternate playlists: alternate playlists in ticks were not read), so its "
       "clips stay where they are when the tempo is changed in Pro Tools"},
      {"switched off", false, false, "0", {},
       "Timebase NOT WRITTEN (track 'Gtr'): its timebase is beats in the project (a tick-based "
       "track in Pro Tools): written SAMPLE-based (FALTRIX_TICKS=0), so its clips stay where "
       "they are when the tempo is changed in Pro Tools"},
      {"summed", false, true, nullptr, {"Gtr.L1", "Gtr.L2"},
       "NOTE (track 'Gtr')" + ticks + " (its layer tracks, summed on an aux, too)" + placed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    clear_layer_registries();
    if (c.ticks_env) setenv("FALTRIX_TICKS", c.ticks_env, 1);
    PlanTrack t = track(c.summed ? "Gtr.L1" : "Gtr", {item("a", 0, 10)});
    t.has_playlists = c.lanes;
    plan.tracks = {t};
    list.order = {0};
    if (c.summed) {
      PlanTrack layer = track("Gtr.L2", {item("b", 5, 10)});
      layer.parent = "Gtr";
      plan.tracks.push_back(layer);
      list.order = {0, 1};
      LayerTrack sum;
      sum.name = "Gtr";
      sum.first_layer = "Gtr.L1";
      sum.members = {{"Gtr.L1", 1}, {"Gtr.L2", 1}};
      layer_tracks().push_back(sum);
    }
    mm2ptx::LayerPlan layer_plan = {{"\x01" "beats Gtr", "1"}};
    facts.layer_plan = &layer_plan;
    mm2ptx::ClipResult r;
    EXPECT_FALSE(mm2ptx::checks_before_writing(plan, list, facts, notes, r));
    EXPECT_EQ(r.tick_tracks, c.tick_tracks);
    EXPECT_EQ(r.deferred_notes, (Notes{c.note}));
    unsetenv("FALTRIX_TICKS");
  }
  clear_layer_registries();
}

// Only a copy this run wrote into "Audio Files", whose source only loop files play, is removed,
// and not one converted from another rate.
TEST(tracklist, unplayed_copies_are_removed_only_inside_audio_files) {
  testing::TempDir tmp;
  const std::string audio = (tmp.path() / "S" / "Audio Files").string();
  fs::create_directories(audio);
  const std::string copy = audio + "/loop.wav";
  const std::string mapped = (tmp.path() / "mine.wav").string();
  const std::string kept = audio + "/played.wav";
  const std::string users = audio + "/users.wav";  // in the folder, but not written by the run
  const std::string alt = audio + "/alt.wav";      // played on an alternate playlist only
  for (const std::string& p : {copy, mapped, kept, users, alt}) testing::write_file(p, "RIFF");
  MediaCopies media;
  media.audio_folder = audio;
  media.paths_used = {{"/src/loop.wav", copy}, {"/src/mapped.wav", mapped},
                      {"/src/played.wav", kept}, {"/src/users.wav", users},
                      {"/src/alt.wav", alt}};
  media.copies_written = {copy, kept, mapped, alt};  // the map target is listed, yet outside
  mm2ptx::ClipOpts opts;
  opts.media = &media;
  mm2ptx::ItemTables tables;
  tables.loop_sources = {"/src/loop.wav", "/src/mapped.wav", "/src/played.wav",
                         "/src/users.wav", "/src/alt.wav"};
  ClipPlan plan;
  plan.tracks = {track("T", {item("p", 0, 10, "/src/played.wav")})};
  PlanItem unwritten = item("a", 0, 10, "/src/alt.wav");
  unwritten.reason = "not written";
  plan.tracks[0].playlists = {{"T.01", {unwritten}, {}}};
  // A copy converted from 96 kHz stays for the writing pass; one made from a file at the
  // session's rate goes like a plain copy.
  const std::string converted = audio + "/fast.wav";
  const std::string same_rate = audio + "/even.wav";
  for (const std::string& p : {converted, same_rate}) testing::write_file(p, "RIFF");
  media.paths_used["/src/fast.wav"] = converted;
  media.paths_used["/src/even.wav"] = same_rate;
  media.copies_written.insert(converted);
  media.copies_written.insert(same_rate);
  media.copy_rates = {{converted, 96000}, {same_rate, 48000}};
  tables.loop_sources.insert("/src/fast.wav");
  tables.loop_sources.insert("/src/even.wav");
  CheckFacts facts;
  facts.session_rate = 48000;
  facts.tables = &tables;
  facts.opts = &opts;
  mm2ptx::remove_unplayed_copies(plan, facts);
  EXPECT_FALSE(fs::exists(copy));
  EXPECT_TRUE(fs::exists(mapped));
  EXPECT_TRUE(fs::exists(kept));
  EXPECT_TRUE(fs::exists(users));
  EXPECT_TRUE(fs::exists(alt));
  EXPECT_TRUE(fs::exists(converted));
  EXPECT_FALSE(fs::exists(same_rate));
  EXPECT_EQ(media.paths_used.count("/src/loop.wav"), 0u);
  EXPECT_EQ(media.paths_used.count("/src/even.wav"), 0u);
  EXPECT_EQ(media.paths_used.at("/src/fast.wav"), converted);
  EXPECT_EQ(media.copies_written.count(copy), 0u);
  EXPECT_EQ(media.copies_written.count(converted), 1u);
  EXPECT_EQ(media.copy_rates.count(same_rate), 0u);
  EXPECT_EQ(media.paths_used.size(), 5u);
}

Bytes template_session() {
  return testing::read_file(std::string(KORRIN_SOURCE_DIR) + "/data/" +
                            session_template_name(48000));
}

std::vector<std::string> session_tracks(const Bytes& stored) {
  Tree tree;
  Bytes plain;
  ptxtree::load_proven(tree, stored, plain);
  SessionView view;
  view.read(tree, plain, false, true);
  std::vector<std::string> names;
  for (const ViewTrack& t : view.tracks)
    names.push_back(t.name + (t.channels == 2 ? ":stereo" : ":mono"));
  return names;
}

TEST(newtracks, the_tracks_step) {
  testing::MemoryFs files;
  testing::MemoryMachine machine{files};
  mm2ptx::ClipOpts opts;
  opts.machine = &machine;
  ClipPlan plan;
  plan.tracks = {track("Gtr"), track("Keys")};
  TrackList list;
  list.tracks = {{"Gtr", 1}, {"Keys", 2}};
  list.order = {0, 1};
  mm2ptx::ItemTables tables;
  mm2ptx::ClipResult result;
  Bytes out;
  try {
    out = mm2ptx::new_tracks(template_session(), plan, list, tables, opts, 48000, result);
  } catch (const ex::Refuse& e) {
    FAIL() << e.message;
  }
  EXPECT_EQ(session_tracks(out), (Notes{"Gtr:mono", "Keys:stereo"}));
  EXPECT_EQ(result.tracks_written, 2u);
  ASSERT_EQ(result.steps.size(), 1u);
  EXPECT_EQ(result.steps[0].script, "addtracks.py");
  EXPECT_EQ(result.steps[0].args, (Notes{"Gtr:mono", "Keys:stereo"}));

  // An empty list asks for nothing and records nothing.
  mm2ptx::ClipResult none;
  none.tracks_written = 7;
  EXPECT_EQ(mm2ptx::new_tracks(template_session(), ClipPlan(), TrackList(), tables, opts, 48000,
                               none),
            template_session());
  EXPECT_TRUE(none.steps.empty());
  EXPECT_EQ(none.tracks_written, 7u);

  // A refusal of the step ends the element with the step's name in front.
  TrackList bad;
  bad.tracks = {{"", 1}};
  try {
    mm2ptx::new_tracks(template_session(), ClipPlan(), bad, tables, opts, 48000, none);
    ADD_FAILURE() << "no refusal";
  } catch (const ex::Refuse& e) {
    EXPECT_EQ(e.message.rfind("addtracks: ", 0), 0u) << e.message;
  }
}

TEST(newtracks, elastic_audio_for_the_tracks_of_stretched_clips) {
  testing::SessionForm form;
  form.strip_200b = true;
  form.tracks = {{0, "Gtr \"A\"", 1, 0}, {0, "Keys", 2, 0}, {0, "Bass", 1, 0}};
  form.plugin_types = std::vector<Bytes>{"Channel Strip", "Trim"};
  const Bytes in = testing::session_stored(form);
  mm2ptx::ClipOpts opts;
  PlanItem stretched = item("s", 0, 10);
  stretched.source_length = 20;
  PlanItem shifted = stretched;
  shifted.semitones = 2;
  PlanTrack gtr = track("Gtr \"A\"", {stretched, shifted});
  gtr.elastic_plugin = "elastiquePRO";
  // Its only stretched clip is on an alternate playlist, not written: still an entry.
  PlanItem unwritten = stretched;
  unwritten.reason = "not written";
  PlanTrack keys = track("Keys");
  keys.elastic_plugin = "Varispeed";
  keys.playlists = {{"Keys.01", {unwritten}, {}}};
  // Stretched clips but no plug-in chosen: no entry.
  PlanTrack bass = track("Bass", {stretched});
  ClipPlan plan;
  plan.tracks = {gtr, keys, bass};
  TrackList list;
  list.order = {0, 1, 2};
  mm2ptx::ItemTables tables;
  mm2ptx::ClipResult result;
  try {
    mm2ptx::new_tracks(in, plan, list, tables, opts, 48000, result);
  } catch (const ex::Refuse& e) {
    FAIL() << e.message;
  }
  ASSERT_EQ(result.steps.size(), 1u);
  EXPECT_EQ(result.steps[0].script, "autolib.py");
  EXPECT_EQ(result.steps[0].args,
            (Notes{"elastic", "@hex:" + compat::hex("[[\"Gtr \\\"A\\\"\", \"elastiquePRO\", "
                                                    "false], [\"Keys\", \"Varispeed\", true]]")}));

  // On the empty session of the templates the tracks are made first, then Elastic Audio is
  // turned on for the two that need it.
  list.tracks = {{"Gtr \"A\"", 1}, {"Keys", 2}, {"Bass", 1}};
  mm2ptx::ClipResult made;
  try {
    mm2ptx::new_tracks(template_session(), plan, list, tables, opts, 48000, made);
  } catch (const ex::Refuse& e) {
    FAIL() << e.message;
  }
  ASSERT_EQ(made.steps.size(), 2u);
  EXPECT_EQ(made.steps[0].script, "addtracks.py");
  EXPECT_EQ(made.steps[1].args, result.steps[0].args);
}

TEST(newtracks, offline_files_get_probes_and_notes) {
  testing::VolumeMachine machine(testing::VolumeMachine::Form::windows);
  machine.drives["D:"] = {"Media", 0x44332211};
  mm2ptx::ClipOpts opts;
  opts.machine = &machine;
  mm2ptx::ItemTables tables;
  OfflineFile unplayed;
  unplayed.note = "n";
  tables.offline["D:\\Media\\none.wav"] = unplayed;
  OfflineFile longer;
  longer.note = "a file of the same name elsewhere is mono";
  longer.used_end = 100;
  longer.frames = 500;
  longer.bits = 16;
  tables.offline["D:\\Media\\long.wav"] = longer;
  mm2ptx::ClipResult result;
  try {
    mm2ptx::new_tracks(template_session(), ClipPlan(), TrackList(), tables, opts, 48000, result);
  } catch (const ex::Refuse& e) {
    FAIL() << e.message;
  }
  EXPECT_EQ(tables.probes.count("D:\\Media\\none.wav"), 0u);
  ASSERT_EQ(tables.probes.count("D:\\Media\\long.wav"), 1u);
  EXPECT_TRUE(tables.probes["D:\\Media\\long.wav"].offline);
  EXPECT_EQ(tables.probes["D:\\Media\\long.wav"].frames, 500u);
  EXPECT_EQ(result.deferred_notes,
            (Notes{"NOTE (offline): D:\\Media\\long.wav is not where the project says: its clips are "
                   "written OFFLINE, naming the file there. Assumed until Pro Tools finds the "
                   "file: mono (a file of the same name elsewhere is mono); 48000 Hz, the "
                   "session's rate; 16 bit as that file; 500 frames long, as that file (the "
                   "items play 100). Pro Tools takes the file back at that place when its width "
                   "and bit depth are these; a file of another width or bit depth stays offline "
                   "there (measured in Pro Tools 2026.4, runs 700 and 701; whether its Relink "
                   "window takes such a file was not measured)"}));
}

}  // namespace
}  // namespace korrin
