// Lanes made alternate playlists: overlaps split to further take lanes, names (own, numbered,
// cleaned, cut to the playlist step's limit), widths, Elastic Audio plug-ins, the closing
// notes; and alternate takes (those of joined stereo halves too) and muted items put on take
// lanes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "clips/ptx_lanelists.h"
#include "clips/ptx_stereohalves.h"
#include "record/ptx_runrecord.h"

namespace korrin::mm2ptx {
namespace {

// Place and length are in samples. The line number ends up in the notes, so a test that must tell
// items apart there gives its own.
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

// Keeps the order of the items, so the comparisons below check the order on a playlist as well as
// its contents.
std::vector<std::string> names_of(const std::vector<PlanItem>& items) {
  std::vector<std::string> out;
  for (const PlanItem& i : items) out.push_back(i.name);
  return out;
}

// The fixture holds both the inputs and the results of lane_playlists. The results build up from
// one run to the next, so a test that runs twice clears the playlists, taken names and notes in
// between.
class Lanes : public ::testing::Test {
 protected:
  void SetUp() override {
    unsetenv("FALTRIX_ALTLAYER");
    opts.project_folder = "/p";
    // Channels and frames are keyed by full path, while items name files relative to the project
    // folder /p: "m.wav" is found as "/p/m.wav". A file absent from these maps counts as
    // unreadable.
    channels = {{"/p/m.wav", 1}, {"/p/s.wav", 2}, {"/p/l.wav", 1}};
    frames = {{"/p/m.wav", 48000}, {"/p/s.wav", 48000}, {"/p/l.wav", 48000}};
    track.name = "Gtr";
  }
  // A width of 0 means that the track has none yet and the lanes choose it. layer_lanes, when not
  // null, receives the items of the other width; given, when not null, holds lanes that are
  // written in place of those in lane_map.
  void run(std::uint32_t width, std::vector<Lane>* layer_lanes = nullptr,
           const std::vector<Lane>* given = nullptr) {
    lane_playlists(track, 48000, width, channels, frames, opts, taken, notes, lane_map, takes,
                   layer_lanes, given);
  }
  ClipOpts opts;
  std::map<std::string, std::int32_t> channels;
  std::map<std::string, std::int64_t> frames;
  PlanTrack track;
  // Names already in use. The step adds the names it gives out, so that a later playlist does not
  // get one of them again.
  std::set<std::string> taken;
  std::vector<std::string> notes;
  // Keys count lanes from 0, while the notes count from 1: lane_map[0] is "lane 1" in a note.
  std::map<std::int32_t, std::vector<PlanItem>> lane_map;
  // Each inner list is one further take lane, written after the lanes of lane_map and without a
  // name of its own.
  std::vector<std::vector<PlanItem>> takes;
};

TEST_F(Lanes, clips_over_two_others_go_to_a_take_lane_of_their_own) {
  // A and B overlap at A's end, D ends inside B, C starts after A's end.
  PlanItem a = item("A", "m.wav", 0, 100), b = item("B", "m.wav", 50, 100);
  // D covers 60 to 90, where A (0 to 100) and B (50 to 150) already sound together, so a third
  // clip would be stacked there. C (120 to 200) meets B alone.
  PlanItem d = item("D", "m.wav", 60, 30), c = item("C", "m.wav", 120, 80);
  lane_map[0] = {a, b, d, c};
  run(0);
  ASSERT_EQ(track.playlists.size(), 2u);
  EXPECT_EQ(track.playlists[0].name, "Gtr.01");
  // Two overlaps remain, A with B from 50 to 100 and B with C from 120 to 150. No moment has more
  // than two clips, which a crossfade can express.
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
  // The run was given no width; the mono file of the lane's items sets it to 1.
  EXPECT_EQ(track.width, 1u);
  EXPECT_EQ(taken, (std::set<std::string>{"Gtr.01", "Gtr.02"}));
}

// A muted item on a lane that does not play lands on its alternate playlist as a clip that
// plays there: it is named once, even when it is cut into several clips.
TEST_F(Lanes, muted_items_of_a_lane_are_named) {
  PlanItem quiet = item("Q", "m.wav", 0, 100, 20), again = item("Q", "m.wav", 100, 100, 20);
  quiet.muted = again.muted = true;
  lane_map[1] = {quiet, again, item("P", "m.wav", 300, 100, 30)};
  run(0);
  ASSERT_EQ(track.playlists.size(), 1u);
  EXPECT_EQ(std::count(notes.begin(), notes.end(),
                       "NOTE (track 'Gtr', lane 2, item at line 20): the item is MUTED: on an ALTERNATE "
                       "PLAYLIST, which does not play, as a clip that plays (its mute is not written "
                       "there)"),
            1);
  // Counts any wording about muting, so neither a second note for the other piece nor one for the
  // unmuted P can slip past the exact match above.
  EXPECT_EQ(std::count_if(notes.begin(), notes.end(),
                          [](const std::string& n) { return n.find("is MUTED") != std::string::npos; }),
            1);
}

TEST_F(Lanes, names_own_numbered_and_cleaned) {
  // One name for each lane, by index. The second "Solo" is already taken, "Gtr" is the track's own
  // name, and the last has nothing left once its control characters are gone: these three fall
  // back to numbered names.
  track.lane_names = {"Solo", "Solo", "Gtr", std::string("So\x01lo2"), std::string("\x01\x02")};
  for (std::int32_t d = 0; d < 5; ++d) lane_map[d] = {item("x", "m.wav", 0, 10)};
  takes = {{item("t", "m.wav", 0, 10)}};
  run(1);
  std::vector<std::string> got;
  for (const Playlist& p : track.playlists) got.push_back(p.name);
  // Numbers are used up just by the lanes that need one, so they do not follow the lane index:
  // "Solo2" stands between Gtr.02 and Gtr.03. The take lane has no name and gets Gtr.04.
  EXPECT_EQ(got, (std::vector<std::string>{"Solo", "Gtr.01", "Gtr.02", "Solo2", "Gtr.03",
                                           "Gtr.04"}));
  // The label shows the name as the project has it, with the control character escaped, so that
  // the note itself stays printable.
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
  const std::string cut = long_name.substr(0, 255);
  EXPECT_EQ(track.playlists[0].name, cut);
  EXPECT_EQ(cut.size(), 255u);
  // The track name is shortened, not the number: 252 letters and the three bytes of ".01" make
  // 255. Cutting the finished name instead would lose the number that keeps it unique.
  EXPECT_EQ(track.playlists[1].name, std::string(252, 'T') + ".01");
  EXPECT_EQ(track.playlists[1].name.size(), 255u);

  // A cut that would end inside a character stops before it.
  std::string odd = "ab";
  // Two single bytes and 126 two-byte characters make 254. Byte 255 would be the first half of the
  // next character, so the cut falls back to 254.
  for (int k = 0; k < 150; ++k) odd += "\xc3\xa9";
  track.playlists.clear();
  track.lane_names = {odd};
  lane_map.erase(1);
  // A name left from the run above could push this lane to a numbered name, so the taken names are
  // emptied with the playlists and notes.
  taken.clear();
  notes.clear();
  run(1);
  ASSERT_EQ(track.playlists.size(), 1u);
  EXPECT_EQ(track.playlists[0].name, odd.substr(0, 254));
}

TEST_F(Lanes, widths_of_the_lanes) {
  struct Case {
    const char* name;
    std::vector<const char*> files;
    std::uint32_t width;
  };
  // Each file goes on a lane of its own, and the width that most items have wins. On a tie the
  // first lane's item decides, which the last two rows check both ways round.
  const Case cases[] = {
      {"1, 2, 2", {"m.wav", "s.wav", "s.wav"}, 2},
      {"2, 1, 1", {"s.wav", "m.wav", "m.wav"}, 1},
      {"tie: the first item's", {"s.wav", "m.wav"}, 2},
      {"tie: the first item's, mono", {"m.wav", "s.wav"}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    lane_map.clear();
    // A fresh track is needed because the last case left its playlists and its width on the old
    // one; a width or name carried over could decide the next case. SetUp's name goes with it and
    // is set again.
    track = PlanTrack{};
    track.name = "Gtr";
    taken.clear();
    for (std::size_t k = 0; k < c.files.size(); ++k)
      lane_map[static_cast<std::int32_t>(k)] = {item("i", c.files[k], 0, 10)};
    run(0);
    EXPECT_EQ(track.width, c.width);
  }
}

TEST_F(Lanes, a_midi_item_on_the_track_leaves_every_lane_out) {
  // A MIDI item on the track means that it is no audio track, so the lanes may not choose a width
  // for it although one is asked for with 0.
  PlanItem midi;
  midi.source_kind = "MIDI";
  track.items = {midi};
  lane_map[0] = {item("x", "m.wav", 0, 10), item("y", "m.wav", 20, 10)};
  run(0);
  EXPECT_TRUE(track.playlists.empty());
  // One note stands for the whole lane and counts its items; there is no second note for the
  // second item.
  EXPECT_EQ(notes, (std::vector<std::string>{
                       "Lane NOT WRITTEN (track 'Gtr', lane 1): a lane that does not play, 2 "
                       "item(s): NOT in the session (its items are of another width than the "
                       "track's own, or the track holds none)"}));
}

TEST_F(Lanes, items_of_the_other_width) {
  // Three mono items against one stereo item: the given width of 2 holds even so, because a vote
  // among the items takes place just when the track has no width.
  lane_map[0] = {item("m1", "m.wav", 0, 10), item("m2", "m.wav", 20, 10),
                 item("m3", "m.wav", 40, 10), item("st", "s.wav", 60, 10)};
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
  // The label is kept with the lane, so notes written later for the layer track still point to the
  // lane it came from.
  EXPECT_EQ(layer[0].label, "track 'Gtr', lane 1");
  // The "NOT WRITTEN" note is gone, since the mono items are no longer lost; the note for the
  // stereo clip's playlist is what remains.
  ASSERT_EQ(notes.size(), 1u);

  // Given lanes (a layer track's) are written with the layer note.
  PlanTrack layer_track;
  layer_track.name = "Gtr.L2";
  track = layer_track;
  taken.clear();
  notes.clear();
  // lane_map still holds the four items of lane 1, but with given lanes it is not read: one
  // playlist and one note come out. The playlist is numbered from the layer track's name, the
  // note's label from the source track.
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
  // The lane asks for its own plug-in by index. It clashes with the track's, and the track's wins.
  track.lane_plugins[0] = "Varispeed";
  PlanItem s = item("s", "m.wav", 0, 10, 7);
  // 20 samples of source played in 10 make this clip stretched. Item u has no stretch, needs no
  // plug-in and so stays on the lane.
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
  // With this pan the item has all the marks of a left half: a two-channel file, a name ending in
  // .L and a pan of -1. No right half lies at its place, so pairing is given up for the lane.
  half.take_pan = -1;
  lane_map[0] = {half};
  run(2);
  // Giving up the pairing costs no clip: the lane is still written, with the item as it stands.
  ASSERT_EQ(track.playlists.size(), 1u);
  EXPECT_EQ(notes[0],
            "NOTE (track 'Gtr', lane 1): its items were not paired as a stereo clip (it looks "
            "like one half of a stereo pair (a two-channel file, a name ending in .L, take pan "
            "-1) and the other half is not at its place: one channel of a stereo file alone was "
            "not taught)");
}

// A source count of 1 marks a take with exactly one source. Pan, volume and start offset stay
// unset here; tests give them as text, as a project holds them.
PlanTake take(const std::string& name, const std::string& file, const std::string& kind = "WAVE") {
  PlanTake t;
  t.name = name;
  t.file = file;
  t.source_kind = kind;
  t.source_count = 1;
  return t;
}

// Adds the switches that steer takes and muted items. They live in the process environment, so
// they are removed before and after a test, or one that sets them would change the next.
class Takes : public Lanes {
 protected:
  void SetUp() override {
    Lanes::SetUp();
    for (const char* v : kSwitches) unsetenv(v);
  }
  void TearDown() override {
    for (const char* v : kSwitches) unsetenv(v);
  }
  // The session is at 48000 Hz and the track mono, so takes of stereo files do not fit its
  // playlists; layer receives such items. The optional map of held names is left out, and a test
  // that needs it calls alt_takes itself.
  void run_takes() {
    alt_takes(track, 48000, 1, channels, frames, opts, taken, notes, lane_map, layer);
  }
  static constexpr const char* kSwitches[] = {"FALTRIX_ALTS", "FALTRIX_DROPALTS",
                                              "FALTRIX_MUTEALT", "FALTRIX_TAKES317"};
  std::vector<Lane> layer;
};

TEST_F(Takes, other_takes_go_to_take_lanes_in_order) {
  PlanItem it = item("T2", "m.wav", 4800, 9600, 21);
  it.muted = true;
  PlanTake t1 = take("T1", "l.wav");
  t1.pan_text = "0.5";
  t1.volume_text = "0.5";
  // The start offset is in seconds: 0.5 * 48000 = 24000 samples, checked below as source_start.
  t1.soffs_text = "0.5";
  PlanTake t3 = take("T3", "m.wav");
  t3.env_on = true;
  // Both takes fill the item's whole span, 4800 to 14400, so they cannot share a playlist and get
  // one each, in the order of the takes.
  it.other_takes = {t1, t3};
  track.items = {it};
  run_takes();
  ASSERT_EQ(track.playlists.size(), 2u);
  EXPECT_EQ(track.playlists[0].name, "Gtr.01");
  EXPECT_EQ(track.playlists[1].name, "Gtr.02");
  ASSERT_EQ(track.playlists[0].items.size(), 1u);
  const PlanItem& c1 = track.playlists[0].items[0];
  EXPECT_EQ(c1.name, "T1");
  EXPECT_EQ(c1.file, "l.wav");
  EXPECT_EQ(c1.place, 4800);
  EXPECT_EQ(c1.length, 9600);
  EXPECT_EQ(c1.source_start, 24000);
  // The clip is made from the item but does not take over its mute, which is why the mute notes
  // below are needed.
  EXPECT_FALSE(c1.muted);
  EXPECT_DOUBLE_EQ(c1.take_pan, 0.5);
  // A volume of 0.5 is 20 * log10(0.5) = -6.02 dB, which is held rounded as -6.0.
  EXPECT_DOUBLE_EQ(c1.clip_gain_db, -6.0);
  EXPECT_TRUE(c1.has_clip_gain);
  ASSERT_EQ(track.playlists[1].items.size(), 1u);
  EXPECT_EQ(track.playlists[1].items[0].name, "T3");
  // No volume was given for T3, so no clip gain is set, which is not the same as a gain of 0 dB
  // being set.
  EXPECT_FALSE(track.playlists[1].items[0].has_clip_gain);
  EXPECT_TRUE(track.has_playlists);
  // The item is muted; its takes' clips play, which a note says for each.
  const std::string mute_note =
      "' of the item at line 21: the item is MUTED: on an ALTERNATE PLAYLIST, which does not "
      "play, as a clip that plays (its mute is not written there)";
  EXPECT_EQ(std::count(notes.begin(), notes.end(), "NOTE (track 'Gtr'): take 'T1" + mute_note), 1);
  EXPECT_EQ(std::count(notes.begin(), notes.end(), "NOTE (track 'Gtr'): take 'T3" + mute_note), 1);
  // T3's volume envelope plays nowhere there: said once, for T3 alone.
  const std::string envelope_note =
      "NOTE (track 'Gtr'): take 'T3' of the item at line 21: its take volume envelope is NOT "
      "written (an ALTERNATE PLAYLIST holds no clip gain line): the clip plays at 0 dB there";
  EXPECT_EQ(std::count(notes.begin(), notes.end(), envelope_note), 1);
  EXPECT_EQ(std::count_if(notes.begin(), notes.end(),
                          [](const std::string& n) { return n.find("volume envelope") != std::string::npos; }),
            1);
}

// A take's gain the session cannot hold is written at the nearest it holds, with a note; a
// silent take at the lowest, never at 0 dB. A take that is not placed gets no such note, and
// an unmuted item's takes no mute note.
TEST_F(Takes, take_gains_past_the_session_limits_are_written_at_the_limits_with_a_note) {
  PlanItem it = item("A", "m.wav", 0, 9600, 7);
  PlanTake silent = take("S", "m.wav");
  silent.volume_text = "0";
  PlanTake loud = take("L", "m.wav");
  // 20 * log10(100) = +40 dB, 4 dB above the limit of +36: the clip gets 36 and the note names the
  // 4 dB that are lost. A volume of 0 has no logarithm and needs a rule of its own.
  loud.volume_text = "100";
  // gone.wav is in neither map, so this take is refused before its gain is looked at: it gets the
  // note on its source and none on its silence.
  PlanTake lost = take("X", "gone.wav");
  lost.volume_text = "0";
  it.other_takes = {silent, loud, lost};
  track.items = {it};
  run_takes();
  ASSERT_EQ(track.playlists.size(), 2u);
  ASSERT_EQ(track.playlists[0].items.size(), 1u);
  EXPECT_DOUBLE_EQ(track.playlists[0].items[0].clip_gain_db, -144.0);
  ASSERT_EQ(track.playlists[1].items.size(), 1u);
  EXPECT_DOUBLE_EQ(track.playlists[1].items[0].clip_gain_db, 36.0);
  const std::vector<std::string> expected{
      "NOTE (track 'Gtr'): take 'S' of the item at line 7: it is silent in the project (a volume "
      "of 0): written at a clip gain of -144.0 dB, the lowest Pro Tools holds",
      "NOTE (track 'Gtr'): take 'L' of the item at line 7: its gain of +40.0 dB goes beyond the "
      "highest clip gain Pro Tools holds, +36.0 dB: +4.0 dB of it NOT written",
      "NOTE (track 'Gtr'): take 'X' of the item at line 7: its source is not a WAVE file that an "
      "alternate playlist is written from: NOT on an alternate playlist"};
  // Further notes may follow, so just the first three are compared, in the order of the takes.
  ASSERT_GE(notes.size(), expected.size());
  EXPECT_EQ(std::vector<std::string>(notes.begin(), notes.begin() + 3), expected);
  for (const std::string& note : notes) EXPECT_EQ(note.find("MUTED"), std::string::npos) << note;
}

TEST_F(Takes, switched_off_and_dropped) {
  setenv("FALTRIX_ALTS", "0", 1);
  setenv("FALTRIX_DROPALTS", "1", 1);
  PlanItem it = item("A", "m.wav", 0, 1000, 5);
  it.other_takes = {take("B", "m.wav")};
  PlanItem muted = item("M", "m.wav", 100, 100, 9);
  // M covers 100 to 200, inside A's 0 to 1000: left on the track, it would cut A although it is
  // silent.
  muted.muted = true;
  track.items = {it, muted};
  run_takes();
  EXPECT_TRUE(track.playlists.empty());
  // The dropped takes are told in a note, with their count; the muted item gets its message in its
  // own reason field instead.
  EXPECT_EQ(notes, (std::vector<std::string>{
                       "Take NOT WRITTEN (track 'Gtr', item at line 5): its 1 other take(s): "
                       "\"Drop alternate takes\" is on: only the take that plays is written"}));
  EXPECT_EQ(track.items[1].reason,
            "a MUTED item that lies over another item (left out: it is silent in the project, "
            "and on a Pro Tools track it would cut the item under it); \"Drop alternate takes\" "
            "is on, so no alternate playlist keeps it");
}

TEST_F(Takes, an_empty_playing_take_places_its_takes_at_the_item) {
  // The playing take has no file, so the item was refused and its place and length in samples
  // stayed 0. The other takes must be placed from the item's position and length texts.
  PlanItem it = item("A", "", 0, 0, 5);
  it.reason = "its source is not one WAVE file (no source)";
  it.position_text = "1.0";
  it.length_text = "0.5";
  it.other_takes = {take("E", "", "EMPTY"), take("B", "m.wav")};
  track.items = {it};
  run_takes();
  EXPECT_EQ(track.items[0].reason, "its source is not one WAVE file (no source)");
  ASSERT_EQ(track.playlists.size(), 1u);
  // The EMPTY take is passed over without using up a number, so B gets the first one.
  EXPECT_EQ(track.playlists[0].name, "Gtr.01");
  ASSERT_EQ(track.playlists[0].items.size(), 1u);
  EXPECT_EQ(track.playlists[0].items[0].name, "B");
  // 1.0 s * 48000 = 48000, and 0.5 s gives a length of 24000.
  EXPECT_EQ(track.playlists[0].items[0].place, 48000);
  EXPECT_EQ(track.playlists[0].items[0].length, 24000);
  // The clip is made from a refused item but must not take over its reason, or it would be left
  // out as well.
  EXPECT_TRUE(track.playlists[0].items[0].reason.empty());
}

TEST_F(Takes, takes_this_step_cannot_read) {
  PlanItem it = item("A", "m.wav", 0, 1000, 5);
  PlanTake neg = take("N", "m.wav");
  // A source start before the beginning of the file. The take is refused, not shifted, although
  // its file is known.
  neg.soffs_text = "-1";
  // Three different causes, a MIDI source, an unknown file and the negative start, share one
  // wording; the name in the note tells them apart.
  it.other_takes = {take("Mi", "m.mid", "MIDI"), take("U", "unknown.wav"), neg};
  track.items = {it};
  run_takes();
  EXPECT_TRUE(track.playlists.empty());
  const std::string tail =
      " of the item at line 5: its source is not a WAVE file that an alternate playlist is written "
      "from: NOT on an alternate playlist";
  EXPECT_EQ(notes, (std::vector<std::string>{"NOTE (track 'Gtr'): take 'Mi'" + tail,
                                             "NOTE (track 'Gtr'): take 'U'" + tail,
                                             "NOTE (track 'Gtr'): take 'N'" + tail}));
}

// A take whose file's whole-file clip name is another file's stays off with the reason; the
// other take of the item is written.
TEST_F(Takes, a_take_whose_whole_file_clip_name_is_held_stays_off) {
  PlanItem it = item("A", "m.wav", 0, 1000, 5);
  it.other_takes = {take("Held", "l.wav"), take("Free", "m.wav")};
  track.items = {it};
  // Keyed by the file's full path; the value is the reason and is pasted into the note as it
  // stands.
  const std::map<std::string, std::string> held = {{"/p/l.wav", "its name is another file's"}};
  alt_takes(track, 48000, 1, channels, frames, opts, taken, notes, lane_map, layer, &held);
  ASSERT_EQ(track.playlists.size(), 1u);
  ASSERT_EQ(track.playlists[0].items.size(), 1u);
  EXPECT_EQ(track.playlists[0].items[0].name, "Free");
  // The whole list is compared: the take that was written adds no note here.
  EXPECT_EQ(notes, (std::vector<std::string>{
                       "NOTE (track 'Gtr'): take 'Held' of the item at line 5: its name is "
                       "another file's: NOT on an alternate playlist"}));
}

TEST_F(Takes, muted_items_over_others_share_playlists_where_they_can) {
  PlanItem base = item("U", "m.wav", 0, 1000);
  // M1 (0 to 100) and M2 (50 to 150) overlap, so M2 needs a second playlist. M3 (300 to 400) is
  // clear of M1 and goes on the first one with it.
  PlanItem m1 = item("M1", "m.wav", 0, 100), m2 = item("M2", "m.wav", 50, 100);
  PlanItem m3 = item("M3", "m.wav", 300, 100);
  m1.muted = m2.muted = m3.muted = true;
  m3.line = 33;
  m3.note = "it is silent in the project";  // a note its copy carries to the alternate playlist
  // A muted item that overlaps only a refused item stays on the track's own playlist.
  PlanItem refused = item("R", "m.wav", 5000, 100);
  // A refused item puts no clip on the track, so M4, which lies over it alone, has nothing to cut
  // and may stay.
  refused.reason = "refused";
  PlanItem m4 = item("M4", "m.wav", 5050, 100);
  m4.muted = true;
  track.items = {base, m1, m2, m3, refused, m4};
  run_takes();
  ASSERT_EQ(track.playlists.size(), 2u);
  EXPECT_EQ(names_of(track.playlists[0].items), (std::vector<std::string>{"M1", "M3"}));
  EXPECT_EQ(names_of(track.playlists[1].items), (std::vector<std::string>{"M2"}));
  // The originals stay in the track's list with this reason, which keeps them off its own
  // playlist; what the alternate playlists hold are copies.
  const std::string on_alt =
      "a MUTED item that lies over another item: on an ALTERNATE PLAYLIST of the track, which "
      "does not play, as faltrix keeps it (its mute is not written there)";
  for (std::size_t k : {1, 2, 3}) EXPECT_EQ(track.items[k].reason, on_alt);
  EXPECT_TRUE(track.items[0].reason.empty());
  EXPECT_TRUE(track.items[5].reason.empty());
  // Exactly once: the note goes with the copy and must not be told again for the original.
  EXPECT_EQ(std::count(notes.begin(), notes.end(),
                       "NOTE (track 'Gtr', item at line 33): it is silent in the project"),
            1);
}

// The other takes of a stereo item joined from two halves are takes of one half each: on their
// take lane the left half's take and the right half's take join again as one stereo clip of
// their own two files, never the right half of the playing take. A take of one half whose
// partner has none stays a mono half of its own file, which a stereo track's lane does not hold.
TEST_F(Takes, the_takes_of_two_joined_halves_join_on_their_take_lane) {
  for (const char* f : {"/p/al.wav", "/p/ar.wav", "/p/bl.wav", "/p/br.wav"}) {
    channels[f] = 1;
    frames[f] = 48000;
  }
  struct Case {
    const char* what;
    std::vector<PlanTake> left, right;
    std::vector<std::string> lane;  // the take lane's clips: name, file and right file
    std::size_t layer_items;        // the mono takes set aside for a layer track
  };
  // Pans are given as text: "-1" marks a left half and "1" a right half, the same marks that the
  // item's own two halves carry as numbers.
  const auto half_take = [](const char* name, const char* file, const char* pan) {
    PlanTake t = take(name, file);
    t.pan_text = pan;
    return t;
  };
  const std::vector<Case> cases = {
      {"both halves with a take",
       {half_take("B.L", "bl.wav", "-1")},
       {half_take("B.R", "br.wav", "1")},
       {"B bl.wav br.wav"},
       0},
      {"the left half alone with a take", {half_take("B.L", "bl.wav", "-1")}, {}, {}, 1},
      {"the right half alone with a take", {}, {half_take("B.R", "br.wav", "1")}, {}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    track = PlanTrack{};
    track.name = "Gtr";
    layer.clear();
    notes.clear();
    taken.clear();
    // Same place and length, names ending in .L and .R, and opposite pans make the two items a
    // pair. The differing line numbers show that they are separate items of the project.
    PlanItem l = item("A.L", "al.wav", 0, 24000, 5), r = item("A.R", "ar.wav", 0, 24000, 12);
    l.take_pan = -1;
    r.take_pan = 1;
    l.other_takes = c.left;
    r.other_takes = c.right;
    track.items = {l, r};
    // The join has to run first: alt_takes is tested on the joined item, which must still carry
    // the other takes of both halves.
    join_stereo_halves(track, channels, frames, opts);
    ASSERT_EQ(track.items.size(), 1u);
    ASSERT_TRUE(track.items[0].two_mono_halves);
    // The track is stereo here, so a joined take fits a playlist, while a lone mono half is moved
    // to layer.
    alt_takes(track, 48000, 2, channels, frames, opts, taken, notes, lane_map, layer);
    std::vector<std::string> lane;
    // A clip of two halves is written with both its files, a plain one with "-", so the comparison
    // shows whether a join took place and with which right file.
    for (const Playlist& p : track.playlists)
      for (const PlanItem& i : p.items)
        lane.push_back(i.name + " " + i.file + " " + (i.two_mono_halves ? i.right_file : "-"));
    EXPECT_EQ(lane, c.lane);
    std::size_t aside = 0;
    for (const Lane& set_aside : layer) {
      for (const PlanItem& i : set_aside.items) {
        EXPECT_FALSE(i.two_mono_halves) << i.name;
        // ar.wav is the right half of the playing take. A lone take copied from the joined item
        // could keep it by mistake and would then sound with a partner that is not its own.
        EXPECT_NE(i.file, "ar.wav") << i.name;
      }
      aside += set_aside.items.size();
    }
    EXPECT_EQ(aside, c.layer_items);
  }
}

}  // namespace
}  // namespace korrin::mm2ptx
