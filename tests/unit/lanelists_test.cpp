// Lanes made alternate playlists: overlaps split to further take lanes, names (own, numbered,
// cleaned, cut to the playlist step's limit), widths, Elastic Audio plug-ins, the closing
// notes; and alternate takes and muted items put on take lanes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "ptx_lanelists.h"
#include "ptx_runrecord.h"

namespace korrin::mm2ptx {
namespace {

// A relative file name such as "m.wav" resolves against the fixture's project folder to
// "/p/m.wav", the key under which its width and frames are held. Fields not set here keep
// PlanItem's defaults, and a test sets take_pan or source_length itself where it needs them.
PlanItem item(const std::string& name, const std::string& file, std::int64_t place,
              std::int64_t length, std::uint32_t line = 10) {
  PlanItem i;
  i.name = name;
  i.file = file;
  i.place = place;
  i.length = length;
  i.line = line;
  return i;
}

std::vector<std::string> names_of(const std::vector<PlanItem>& items) {
  std::vector<std::string> out;
  for (const PlanItem& i : items) out.push_back(i.name);
  return out;
}

// Holds the arguments of lane_playlists, which change across a run: names gather in taken, texts
// in notes, playlists in track. A test that runs the step twice must clear what the first run left
// before it checks the second.
class Lanes : public ::testing::Test {
 protected:
  void SetUp() override {
    // A value set in the shell that starts the tests would otherwise reach the code under test.
    unsetenv("FALTRIX_ALTLAYER");
    opts.project_folder = "/p";
    // The keys are resolved paths, not the names items carry: m.wav and l.wav are mono, s.wav is
    // stereo.
    channels = {{"/p/m.wav", 1}, {"/p/s.wav", 2}, {"/p/l.wav", 1}};
    frames = {{"/p/m.wav", 48000}, {"/p/s.wav", 48000}, {"/p/l.wav", 48000}};
    track.name = "Gtr";
  }
  // Width 0 leaves the track's width to be found from the lanes. Without layer_lanes, items of the
  // other width are only reported; with it they are put there. Lanes in given are written in place
  // of those in lane_map.
  void run(std::uint32_t width, std::vector<Lane>* layer_lanes = nullptr,
           const std::vector<Lane>* given = nullptr) {
    lane_playlists(track, 48000, width, channels, frames, opts, taken, notes, lane_map, takes,
                   layer_lanes, given);
  }
  ClipOpts opts;
  std::map<std::string, std::int32_t> channels;
  std::map<std::string, std::int64_t> frames;
  PlanTrack track;
  std::set<std::string> taken;
  std::vector<std::string> notes;
  std::map<std::int32_t, std::vector<PlanItem>> lane_map;
  std::vector<std::vector<PlanItem>> takes;
};

TEST_F(Lanes, clips_over_two_others_go_to_a_take_lane_of_their_own) {
  // A and B overlap at A's end, D ends inside B, C starts after A's end.
  PlanItem a = item("A", "m.wav", 0, 100), b = item("B", "m.wav", 50, 100);
  // D runs from 60 to 90, inside both A (0 to 100) and B (50 to 150), so it can't stay on their
  // playlist. C runs from 120 to 200 and overlaps B alone, so it can.
  PlanItem d = item("D", "m.wav", 60, 30), c = item("C", "m.wav", 120, 80);
  lane_map[0] = {a, b, d, c};
  run(0);
  ASSERT_EQ(track.playlists.size(), 2u);
  EXPECT_EQ(track.playlists[0].name, "Gtr.01");
  EXPECT_EQ(names_of(track.playlists[0].items), (std::vector<std::string>{"A", "B", "C"}));
  EXPECT_EQ(track.playlists[1].name, "Gtr.02");
  EXPECT_EQ(names_of(track.playlists[1].items), (std::vector<std::string>{"D"}));
  // The crossfades cut A and B at their overlaps.
  EXPECT_EQ(track.playlists[0].fade_requests.size(), 2u);
  ASSERT_FALSE(notes.empty());
  EXPECT_EQ(notes[0],
            "NOTE (track 'Gtr', lane 1): 1 clip(s) that would lie inside or over two others on "
            "this lane's playlist are on another alternate playlist (take lane 2)");
  EXPECT_EQ(notes.back(),
            "NOTE (track 'Gtr', lane 1): a lane that does not play: written as the ALTERNATE "
            "PLAYLIST 'Gtr.01' of the track, its 3 item(s) as clips at their places (an "
            "alternate playlist does not sound)");
  // The run was given width 0, so the 1 comes from the mono file of the items.
  EXPECT_EQ(track.width, 1u);
  EXPECT_EQ(taken, (std::set<std::string>{"Gtr.01", "Gtr.02"}));
}

TEST_F(Lanes, names_own_numbered_and_cleaned) {
  // The second "Solo" repeats a name in use and "Gtr" is the track's own, so both get numbered
  // names. The fourth loses its control character and becomes "Solo2"; the fifth has nothing left
  // once cleaned and is numbered too.
  track.lane_names = {"Solo", "Solo", "Gtr", std::string("So\x01lo2"), std::string("\x01\x02")};
  for (std::int32_t d = 0; d < 5; ++d) lane_map[d] = {item("x", "m.wav", 0, 10)};
  // The alternate takes are named after the lanes, from the same count: the lanes use up to
  // Gtr.03, so this one is Gtr.04.
  takes = {{item("t", "m.wav", 0, 10)}};
  run(1);
  std::vector<std::string> got;
  for (const Playlist& p : track.playlists) got.push_back(p.name);
  EXPECT_EQ(got, (std::vector<std::string>{"Solo", "Gtr.01", "Gtr.02", "Solo2", "Gtr.03",
                                           "Gtr.04"}));
  // Lanes are counted from 1 in the notes, so key 3 of lane_map is lane 4.
  EXPECT_EQ(notes[0],
            "NOTE (track 'Gtr', lane 4 ('So\\x01lo2')): the name holds 1 character(s) Pro Tools "
            "does not keep (beyond the 16-bit range, or a control character): written as "
            "'Solo2'");
}

TEST_F(Lanes, names_are_held_to_the_playlist_step_limit) {
  // 127 two-byte characters and one more byte run past 255 bytes: the cut does not split
  // a character; a second lane of the same long name falls back to the numbered name.
  std::string long_name = "a";
  for (int k = 0; k < 150; ++k) long_name += "\xc3\xa9";
  track.name = std::string(300, 'T');
  track.lane_names = {long_name, long_name};
  lane_map[0] = {item("x", "m.wav", 0, 10)};
  lane_map[1] = {item("y", "m.wav", 0, 10)};
  run(1);
  ASSERT_EQ(track.playlists.size(), 2u);
  // The name has 1 + 150 * 2 = 301 bytes. Since 1 + 127 * 2 = 255, the limit falls just after a
  // whole character and all 255 bytes can be kept.
  const std::string cut = long_name.substr(0, 255);
  EXPECT_EQ(track.playlists[0].name, cut);
  EXPECT_EQ(cut.size(), 255u);
  // The track name gives way to the number, not the reverse: 252 bytes of it and the 3 of ".01"
  // make 255.
  EXPECT_EQ(track.playlists[1].name, std::string(252, 'T') + ".01");
  EXPECT_EQ(track.playlists[1].name.size(), 255u);

  // A cut that would end inside a character stops before it.
  std::string odd = "ab";
  for (int k = 0; k < 150; ++k) odd += "\xc3\xa9";
  track.playlists.clear();
  track.lane_names = {odd};
  lane_map.erase(1);
  // Names left in taken by the first run would count as used in the second.
  taken.clear();
  notes.clear();
  run(1);
  ASSERT_EQ(track.playlists.size(), 1u);
  // Here 2 + 126 * 2 = 254, so byte 255 would be the first half of a character and is dropped as
  // well.
  EXPECT_EQ(track.playlists[0].name, odd.substr(0, 254));
}

// With width 0 the width most items have wins, and a tie goes to the first item's: mono, stereo,
// stereo gives 2, while stereo, mono gives 2 only because the stereo one comes first.
TEST_F(Lanes, widths_of_the_lanes) {
  struct Case {
    const char* name;
    std::vector<const char*> files;
    std::uint32_t width;
  };
  const Case cases[] = {
      {"1, 2, 2", {"m.wav", "s.wav", "s.wav"}, 2},
      {"2, 1, 1", {"s.wav", "m.wav", "m.wav"}, 1},
      {"tie: the first item's", {"s.wav", "m.wav"}, 2},
      {"tie: the first item's, mono", {"m.wav", "s.wav"}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The fixture is made once for the whole test, so each case has to restore the state by hand.
    // The notes may pile up, as nothing here reads them.
    SetUp();
    lane_map.clear();
    track = PlanTrack{};
    track.name = "Gtr";
    taken.clear();
    for (std::size_t k = 0; k < c.files.size(); ++k)
      lane_map[static_cast<std::int32_t>(k)] = {item("i", c.files[k], 0, 10)};
    run(0);
    EXPECT_EQ(track.width, c.width);
  }
}

// Both lane items are mono and would give the track a width by themselves, but the MIDI item on
// the track stops that. The lane is then reported once, with its item count, and not item by item.
TEST_F(Lanes, a_midi_item_on_the_track_leaves_every_lane_out) {
  PlanItem midi;
  midi.source_kind = "MIDI";
  track.items = {midi};
  lane_map[0] = {item("x", "m.wav", 0, 10), item("y", "m.wav", 20, 10)};
  run(0);
  EXPECT_TRUE(track.playlists.empty());
  EXPECT_EQ(notes, (std::vector<std::string>{
                       "Lane NOT WRITTEN (track 'Gtr', lane 1): a lane that does not play, 2 "
                       "item(s): NOT in the session (its items are of another width than the "
                       "track's own, or the track holds none)"}));
}

TEST_F(Lanes, items_of_the_other_width) {
  lane_map[0] = {item("m1", "m.wav", 0, 10), item("m2", "m.wav", 20, 10),
                 item("m3", "m.wav", 40, 10), item("st", "s.wav", 60, 10)};
  // The track is stereo, so the one stereo item stays although the three mono ones outnumber it: a
  // width that is passed in is not put to the vote.
  run(2);
  ASSERT_EQ(track.playlists.size(), 1u);
  EXPECT_EQ(names_of(track.playlists[0].items), (std::vector<std::string>{"st"}));
  EXPECT_EQ(notes[0],
            "Lane NOT WRITTEN (track 'Gtr', lane 1): a lane that does not play: 3 of its item(s) "
            "are of the other width than the track's own ('m1', 'm2', 'm3'): NOT in the session "
            "(a Pro Tools track's playlists are of the track's width)");

  // With a list for layer lanes, the mono items go there instead.
  track.playlists.clear();
  taken.clear();
  notes.clear();
  std::vector<Lane> layer;
  run(2, &layer);
  ASSERT_EQ(layer.size(), 1u);
  EXPECT_EQ(names_of(layer[0].items), (std::vector<std::string>{"m1", "m2", "m3"}));
  // The label keeps the track and lane the items came from. The notes of the layer track's run
  // below name that place, not "Gtr.L2".
  EXPECT_EQ(layer[0].label, "track 'Gtr', lane 1");
  ASSERT_EQ(notes.size(), 1u);

  // Given lanes (a layer track's) are written with the layer note.
  PlanTrack layer_track;
  layer_track.name = "Gtr.L2";
  track = layer_track;
  taken.clear();
  notes.clear();
  // lane_map still holds the four items of the first run. The single playlist and the single note
  // show that only the given lanes were written.
  run(1, nullptr, &layer);
  ASSERT_EQ(track.playlists.size(), 1u);
  EXPECT_EQ(notes, (std::vector<std::string>{
                       "NOTE (track 'Gtr', lane 1): a lane that does not play, 3 item(s) of the "
                       "other width than the track's own: written as the ALTERNATE PLAYLIST "
                       "'Gtr.L2.01' of the LAYER track 'Gtr.L2', as clips at their places (a Pro "
                       "Tools track's playlists are of the track's width; an alternate playlist "
                       "does not sound)"}));
}

TEST_F(Lanes, stretched_clips_of_another_elastic_plugin_leave_the_lane) {
  track.elastic_plugin = "Polyphonic";
  track.lane_plugins[0] = "Varispeed";
  PlanItem s = item("s", "m.wav", 0, 10, 7);
  // A length of 10 against a source length of 20 makes the clip a stretched one, which needs an
  // Elastic Audio plug-in. The item "u" is not stretched, so it stays although its lane asks for
  // the other plug-in.
  s.source_length = 20;
  lane_map[0] = {s, item("u", "m.wav", 20, 10)};
  run(1);
  ASSERT_EQ(track.playlists.size(), 1u);
  EXPECT_EQ(names_of(track.playlists[0].items), (std::vector<std::string>{"u"}));
  EXPECT_EQ(notes[0],
            "Clip NOT WRITTEN (track 'Gtr', lane 1, item at line 7): a stretched clip asking for "
            "the other Elastic Audio plug-in than the track's Polyphonic: faltrix leaves it off "
            "the alternate playlist (a Pro Tools track has one Elastic Audio plug-in)");
}

TEST_F(Lanes, a_lone_half_keeps_the_items_unpaired) {
  PlanItem half = item("Vox.L", "s.wav", 0, 10);
  // The three signs of a left half are together here: a two-channel file, the ending ".L" and a
  // pan of -1. With no right half at that place the lane is still written, and a note tells why
  // nothing was paired.
  half.take_pan = -1;
  lane_map[0] = {half};
  run(2);
  ASSERT_EQ(track.playlists.size(), 1u);
  EXPECT_EQ(notes[0],
            "NOTE (track 'Gtr', lane 1): its items were not paired as a stereo clip (it looks "
            "like one half of a stereo pair (a two-channel file, a name ending in .L, take pan "
            "-1) and the other half is not at its place: one channel of a stereo file alone was "
            "not taught)");
}

}  // namespace
}  // namespace korrin::mm2ptx
