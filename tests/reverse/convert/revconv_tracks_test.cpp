// The tracks stage's grouping: entry names and flags, stereo pairs merged, multichannel legs
// folded (or left as legs), alternate playlists named by their parent and folded as lanes, "?"
// entries as freeze render lists, --drop-alt-takes; and both stages on real sessions.
#include "convert/ptx_revconv_tracks.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "convert/ptx_revconv_clips.h"
#include "convert/ptx_revconv_load.h"
#include "convert/ptx_revconv_state.h"
#include "decode/ptx_ptxread_mix.h"
#include "decode/ptx_ptxread_tracks.h"
#include "rev_run.h"
#include "support/fidelity.h"
#include "support/plain_sessions.h"
#include "support/project_gen.h"
#include "support/support.h"

namespace korrin {
namespace {

// One entry: its name, its clips (name, position, length, file) and whether its timebase is
// ticks.
struct Clip {
  std::string name;
  double position;
  double length;
  std::string file = {};
};
struct Entry {
  std::string name;
  std::vector<Clip> clips;
  bool ticks = false;
};

// The entries as the clips stage leaves them: indices 0, 1, 2 ... with their kept clips.
void fill_entries(const std::vector<Entry>& entries) {
  RevState& s = revconv::state();
  for (size_t i = 0; i < entries.size(); ++i) {
    const uint16_t index = static_cast<uint16_t>(i);
    s.reading.entry_list.push_back(index);
    s.reading.entry_names[index] = entries[i].name;
    s.clips.matched.push_back(RevMatchedPlaylist{});
    s.clips.tick_based[index] = entries[i].ticks;
    std::vector<RevClip>& kept = s.clips.kept[index];
    for (const Clip& c : entries[i].clips) {
      RevClip clip;
      clip.name = c.name;
      clip.position = c.position;
      clip.length = c.length;
      clip.file_name = c.file;
      kept.push_back(clip);
    }
  }
}

// Mix records named `names`, each the parent of the entry names mapped to it.
struct Parents {
  std::map<std::string, size_t> entries;
  std::vector<ptxread::TrackMix> mixes;
  RevTrackSources sources() const { return {&entries, &mixes}; }
};
Parents parents(const std::vector<std::pair<std::string, std::string>>& playlist_to_parent) {
  Parents p;
  for (const auto& [playlist, parent] : playlist_to_parent) {
    ptxread::TrackMix m;
    m.name = parent;
    p.entries[playlist] = p.mixes.size();
    p.mixes.push_back(m);
  }
  return p;
}

class RevTracks : public revtest::RevTest {
 protected:
  void SetUp() override {
    RevTest::SetUp();
    revconv::reset_state();
  }
  void TearDown() override {
    revutil::console().progress = nullptr;
    RevTest::TearDown();
  }
  // Entry names over `table`, then the stage.
  const std::vector<RevTrack>& run(const std::vector<Entry>& entries, const std::vector<std::string>& table,
                                   const Parents& p = {}, bool keep_alt_takes = true) {
    fill_entries(entries);
    revconv::prepare_entry_names(table);
    RevOptions options;
    options.keep_alt_takes = keep_alt_takes;
    revconv::tracks_stage(options, p.sources());
    return revconv::state().tracks.tracks;
  }
};

std::vector<std::string> names_of(const std::vector<RevTrack>& tracks) {
  std::vector<std::string> out;
  for (const RevTrack& t : tracks) out.push_back(t.name);
  return out;
}

using Names = std::vector<std::string>;

TEST_F(RevTracks, EntryNamesTakeTheirPlaylistsNameAndMarkAlternatesAndUnnamedEntries) {
  struct Case {
    const char* what;
    Names entries;
    Names table;
    Names matched;  // the matched playlist's name per entry; empty: none
    Names names;
    std::vector<bool> alternate, unnamed;
    Names attributed;
  };
  const std::vector<Case> cases = {
      {"a name not in the table is an alternate; a ? belongs to the named entry before it",
       {"?", "Vox", "?", "Gtr.02", "?"},
       {"Vox", "Gtr"},
       {"", "", "", "", ""},
       {"?", "Vox", "?", "Gtr.02", "?"},
       {true, false, true, true, true},
       {true, false, true, false, true},
       {"", "", "Vox", "", "Gtr.02"}},
      {"an empty table marks no alternate",
       {"Gtr.02", "?"},
       {},
       {"", ""},
       {"Gtr.02", "?"},
       {false, false},
       {false, true},
       {"", "Gtr.02"}},
      {"a matched playlist's name replaces the entry's name",
       {"Audio 1", "Audio 2"},
       {"Vox"},
       {"Vox", ""},
       {"Vox", "Audio 2"},
       {false, true},
       {false, false},
       {"", ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    revconv::reset_state();
    std::vector<Entry> entries;
    for (const std::string& n : c.entries) entries.push_back({n, {}});
    fill_entries(entries);
    for (size_t i = 0; i < c.matched.size(); ++i) revconv::state().clips.matched[i].name = c.matched[i];
    revconv::prepare_entry_names(c.table);
    const RevTracksStage& t = revconv::state().tracks;
    ASSERT_EQ(t.entries.size(), c.entries.size());
    for (size_t i = 0; i < t.entries.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(t.entries[i].name, c.names[i]);
      EXPECT_EQ(t.seeds[i].name, c.names[i]);
      EXPECT_EQ(t.entries[i].alternate, c.alternate[i]);
      EXPECT_EQ(t.entries[i].unnamed, c.unnamed[i]);
      EXPECT_EQ(t.entries[i].attributed, c.attributed[i]);
    }
  }
}

TEST_F(RevTracks, TwoAdjacentSameNamedEntriesMergeIntoOneStereoTrack) {
  revtest::RecordingProgress progress;
  revutil::console().progress = &progress;
  // More than 16 clips at shared positions, so that an unstable sort would show.
  std::vector<Clip> left, right;
  for (int k = 0; k < 12; ++k) {
    left.push_back({"L" + std::to_string(k), static_cast<double>(k % 3), 1});
    right.push_back({"R" + std::to_string(k), static_cast<double>(k % 3), 1});
  }
  const auto& tracks = run({{"Bass", {{"b", 0, 4}}}, {"Vox", left, true}, {"Vox", right, true}}, {"Bass", "Vox"});
  EXPECT_EQ(progress.steps, (std::vector<std::tuple<int, int, std::string>>{{2, 6, "tracks"}}));
  ASSERT_EQ(names_of(tracks), (Names{"Bass", "Vox"}));
  const RevTrack& vox = tracks[1];
  EXPECT_EQ(vox.pt_name, "Vox");
  EXPECT_EQ(vox.side, 0);
  ASSERT_EQ(vox.clips.size(), 24u);
  // By position; at one position the left leg's clips first, each leg in its own order.
  Names order;
  for (const RevClip& c : vox.clips) {
    order.push_back(c.name);
    EXPECT_EQ(c.side, c.name[0] == 'L' ? -1 : 1) << c.name;
  }
  EXPECT_EQ(order, (Names{"L0", "L3", "L6", "L9", "R0", "R3", "R6", "R9", "L1", "L4", "L7", "L10", "R1", "R4",
                          "R7", "R10", "L2", "L5", "L8", "L11", "R2", "R5", "R8", "R11"}));
  const RevTracksStage& t = revconv::state().tracks;
  EXPECT_EQ(t.channel_counts, (std::map<std::string, int>{{"Bass", 1}, {"Vox", 2}}));
  EXPECT_EQ(t.timebase_codes, (std::map<std::string, int>{{"Bass", 0}, {"Vox", 2}}));
  EXPECT_EQ(revconv::state().counts.stereo_merged, 1u);
  EXPECT_EQ(tracks[0].clips[0].side, 0);
}

// The left and right channel clips of one stereo clip (one file over one span, played alike)
// join into one centred clip, named for its item as Pro Tools shows the stereo clip (the common
// name before ".L" and ".R") while it keeps its left channel's name; split mono files, clips that
// differ and a clip without a partner keep their legs' sides, and a right clip joins one left
// clip only. Channel clips not named NAME.L and NAME.R leave the item the left one's name.
TEST_F(RevTracks, TheTwoChannelClipsOfAStereoClipJoinIntoOneCentredClip) {
  struct Leg {
    std::string name, file;
    double position, length;
    bool muted;
  };
  const std::vector<Leg> left = {{"a.L", "st.wav", 0, 1, false},   {"b.L", "st.wav", 2, 1, false},
                                 {"c.L", "c.L.wav", 4, 1, false},  {"d.L", "st.wav", 6, 1, true},
                                 {"e.L", "st.wav", 8, 1, false},   {"e2.L", "st.wav", 8, 1, false},
                                 {"f.L", "", 10, 1, false},        {"g.L", "st.wav", 12, 1, false},
                                 {"Room", "st.wav", 14, 1, false}};
  const std::vector<Leg> right = {{"a.R", "st.wav", 0, 1, false},  {"b.R", "st.wav", 2, 0.5, false},
                                  {"c.R", "c.R.wav", 4, 1, false}, {"d.R", "st.wav", 6, 1, false},
                                  {"e.R", "st.wav", 8, 1, false},  {"f.R", "", 10, 1, false},
                                  {"h.R", "st.wav", 12, 1, false}, {"Room", "st.wav", 14, 1, false}};
  fill_entries({{"Vox", {}}, {"Vox", {}}});
  RevState& s = revconv::state();
  for (size_t leg = 0; leg < 2; ++leg) {
    for (const Leg& l : leg == 0 ? left : right) {
      RevClip c;
      c.name = l.name;
      c.file_name = l.file;
      c.position = l.position;
      c.length = l.length;
      c.muted = l.muted ? 1 : 0;
      s.clips.kept[static_cast<uint16_t>(leg)].push_back(c);
    }
  }
  revconv::prepare_entry_names({"Vox"});
  revconv::tracks_stage(RevOptions{}, Parents{}.sources());
  const std::vector<RevTrack>& tracks = s.tracks.tracks;
  ASSERT_EQ(names_of(tracks), (Names{"Vox"}));
  std::vector<std::tuple<std::string, double, std::string>> clips;
  for (const RevClip& c : tracks[0].clips) clips.emplace_back(c.name, c.side, c.take_name);
  EXPECT_EQ(clips, (std::vector<std::tuple<std::string, double, std::string>>{{"a.L", 0, "a"},
                                                                              {"b.L", -1, ""},
                                                                              {"b.R", 1, ""},
                                                                              {"c.L", -1, ""},
                                                                              {"c.R", 1, ""},
                                                                              {"d.L", -1, ""},
                                                                              {"d.R", 1, ""},
                                                                              {"e.L", 0, "e"},
                                                                              {"e2.L", -1, ""},
                                                                              {"f.L", -1, ""},
                                                                              {"f.R", 1, ""},
                                                                              {"g.L", 0, ""},
                                                                              {"Room", 0, ""}}));
  EXPECT_EQ(s.tracks.channel_counts, (std::map<std::string, int>{{"Vox", 2}}));
  EXPECT_EQ(s.counts.stereo_merged, 1u);
}

// The two channel entries of a stereo track's alternate playlist are one lane, named by the
// parent, its clips paired as the track's own are: a clip of two mono files at its sides, the
// two channel clips of one stereo file joined and centred. A pair whose parent is not known
// stays as its two legs.
TEST_F(RevTracks, AnAlternatePairIsNamedByItsParentAndFoldedAsOneLaneOfPairedClips) {
  using Sides = std::vector<std::tuple<std::string, double, std::string>>;
  const auto sides_of = [](const std::vector<RevClip>& clips) {
    Sides out;
    for (const RevClip& c : clips) out.emplace_back(c.name, c.side, c.take_name);
    return out;
  };
  const Parents p = parents({{"Gtr.02", "Gtr"}});
  const std::vector<Clip> left = {{"take.L", 1, 2, "take.L.wav"}, {"st.L", 4, 1, "st.wav"}};
  const std::vector<Clip> right = {{"take.R", 1, 2, "take.R.wav"}, {"st.R", 4, 1, "st.wav"}};
  const Sides paired = {{"take.L", -1, ""}, {"take.R", 1, ""}, {"st.L", 0, "st"}};
  {
    SCOPED_TRACE("parent not in the list: one record of the pair, left for the second folding");
    const auto& tracks = run({{"Gtr.02", left}, {"Gtr.02", right}}, {"Gtr"}, p);
    ASSERT_EQ(names_of(tracks), (Names{"Gtr [lane: Gtr.02]"}));
    EXPECT_EQ(tracks[0].side, 0);
    EXPECT_EQ(tracks[0].pt_name, "");
    EXPECT_EQ(tracks[0].parent, "Gtr");
    EXPECT_EQ(tracks[0].playlist_name, "Gtr.02");
    EXPECT_EQ(sides_of(tracks[0].clips), paired);
    EXPECT_TRUE(revconv::state().tracks.channel_counts.empty());
    EXPECT_EQ(revconv::state().counts.alt_playlists_matched, 2u);
    EXPECT_EQ(revconv::state().counts.stereo_merged, 0u);
  }
  revconv::reset_state();
  {
    SCOPED_TRACE("the parent in the list takes the pair as one lane");
    const auto& tracks = run({{"Gtr", {{"gtr.L", 0, 8, "gtr.wav"}}},
                              {"Gtr", {{"gtr.R", 0, 8, "gtr.wav"}}},
                              {"Gtr.02", left},
                              {"Gtr.02", right},
                              {"Keys", {}}},
                             {"Gtr", "Keys"}, p);
    ASSERT_EQ(names_of(tracks), (Names{"Gtr", "Keys"}));
    EXPECT_EQ(sides_of(tracks[0].clips), (Sides{{"gtr.L", 0, "gtr"}}));
    ASSERT_EQ(tracks[0].lanes.size(), 1u);
    EXPECT_EQ(tracks[0].lanes[0].name, "Gtr.02");
    EXPECT_EQ(sides_of(tracks[0].lanes[0].clips), paired);
    EXPECT_EQ(revconv::state().counts.fixed_lane_tracks, 1u);
  }
  revconv::reset_state();
  {
    SCOPED_TRACE("a pair whose parent is not known keeps its two legs, each at its side");
    const auto& tracks = run({{"Gtr.02", left}, {"Gtr.02", right}}, {"Gtr"});
    ASSERT_EQ(names_of(tracks), (Names{"Gtr.02 [alt playlist] [L]", "Gtr.02 [alt playlist] [R]"}));
    EXPECT_EQ(tracks[0].side, -1);
    EXPECT_EQ(tracks[1].side, 1);
    EXPECT_EQ(revconv::state().counts.alt_playlists_matched, 0u);
  }
  revconv::reset_state();
  {
    SCOPED_TRACE("with --drop-alt-takes alternates leave no track and no lane");
    const auto& tracks = run({{"Gtr", {{"gtr", 0, 8}}}, {"Gtr.02", left}, {"Gtr.02", right}, {"Gtr.03", left}},
                             {"Gtr"}, parents({{"Gtr.02", "Gtr"}, {"Gtr.03", "Gtr"}}), false);
    ASSERT_EQ(names_of(tracks), (Names{"Gtr"}));
    EXPECT_TRUE(tracks[0].lanes.empty());
    EXPECT_EQ(revconv::state().counts.fixed_lane_tracks, 0u);
  }
}

TEST_F(RevTracks, UnnamedEntriesAreFreezeRenderListsOrDropped) {
  struct Case {
    const char* what;
    std::vector<Entry> entries;
    Names table;
    bool keep;
    Names names;
    Names frozen;  // per output track
  };
  const std::vector<Case> cases = {
      {"a ? after Vox is an alternate playlist of no parent, the freeze renders of Vox",
       {{"Vox", {{"v", 0, 1}}}, {"?", {{"render", 0, 1}}}, {"Bass", {}}},
       {"Vox", "Bass"},
       true,
       {"Vox", "? [alt playlist]", "Bass"},
       {"", "Vox", ""}},
      {"a ? before any named entry belongs to no track",
       {{"?", {}}, {"Vox", {}}},
       {"Vox"},
       true,
       {"? [alt playlist]", "Vox"},
       {"", ""}},
      {"--drop-alt-takes drops them",
       {{"Vox", {}}, {"?", {}}, {"Gtr.02", {}}},
       {"Vox"},
       false,
       {"Vox"},
       {""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    revconv::reset_state();
    const auto& tracks = run(c.entries, c.table, {}, c.keep);
    ASSERT_EQ(names_of(tracks), c.names);
    for (size_t i = 0; i < tracks.size(); ++i) {
      const bool unnamed = tracks[i].name.rfind("? ", 0) == 0;
      EXPECT_EQ(tracks[i].freeze_renders, unnamed ? 1 : 0) << i;
      EXPECT_EQ(tracks[i].frozen_track, c.frozen[i]) << i;
      EXPECT_EQ(tracks[i].pt_name, unnamed ? "" : tracks[i].name) << i;
    }
  }
}

TEST_F(RevTracks, SameNamedLegsFoldIntoOneMultichannelTrackOnlyWhenTheirClipsAgree) {
  const std::vector<Clip> clips = {{"fx", 0, 2}, {"fx2", 3, 1}};
  struct Case {
    const char* what;
    size_t legs;
    std::vector<Clip> odd_leg;  // the clips of the fourth leg
    bool alternate;
    size_t tracks;
    std::vector<double> sides;
  };
  std::vector<Clip> longer = clips;
  longer.push_back({"fx3", 5, 1});
  std::vector<Clip> shifted = clips;
  shifted[1].position += 1e-6;
  std::vector<Clip> close = clips;
  close[1].position += 1e-10;
  std::vector<Clip> renamed = clips;
  renamed[0].name = "other";
  const std::vector<Case> cases = {
      {"six identical legs fold", 6, clips, false, 1, {0}},
      {"a leg within 1e-9 s still folds", 6, close, false, 1, {0}},
      {"one leg with a clip more: six tracks of one name", 6, longer, false, 6, {0, 0, 0, 0, 0, 0}},
      {"one leg's clip moved: no fold", 6, shifted, false, 6, {0, 0, 0, 0, 0, 0}},
      {"one leg's clip named otherwise: no fold", 6, renamed, false, 6, {0, 0, 0, 0, 0, 0}},
      {"alternate legs never fold", 6, clips, true, 6, {0, 0, 0, 0, 0, 0}},
      {"65 legs are too many to fold", 65, clips, false, 65, std::vector<double>(65, 0.0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    revconv::reset_state();
    std::vector<Entry> entries;
    for (size_t k = 0; k < c.legs; ++k) entries.push_back({"Surr", k == 3 ? c.odd_leg : clips});
    const auto& tracks = run(entries, {c.alternate ? "Other" : "Surr"});
    ASSERT_EQ(tracks.size(), c.tracks);
    for (size_t k = 0; k < tracks.size(); ++k) {
      EXPECT_EQ(tracks[k].side, c.sides[k]);
      EXPECT_EQ(tracks[k].name, c.alternate ? "Surr [alt playlist]" : "Surr");
    }
    const RevTracksStage& t = revconv::state().tracks;
    if (c.alternate) {
      EXPECT_TRUE(t.channel_counts.empty());
    } else {
      EXPECT_EQ(t.channel_counts.at("Surr"), static_cast<int>(c.legs));
    }
    const bool folded = c.tracks == 1;
    EXPECT_EQ(revconv::state().counts.surround_folded, folded ? 1u : 0u);
    EXPECT_EQ(t.surround_widths.count("Surr"), folded ? 1u : 0u);
    if (folded) {
      EXPECT_EQ(t.surround_widths.at("Surr"), 6);
      EXPECT_EQ(tracks[0].clips.size(), 2u);
      EXPECT_EQ(tracks[0].pt_name, "Surr");
    }
  }
  revconv::reset_state();
  SCOPED_TRACE("a run whose first leg has no clips never folds");
  const auto& tracks = run({{"Surr", {}}, {"Surr", {}}, {"Surr", {}}}, {"Surr"});
  EXPECT_EQ(tracks.size(), 3u);
}

// The legs' clips of one multichannel clip are named with the leg's suffix: they fold by the
// name without it. Legs that play the channels of one file give one clip of that file; legs of
// a file each (mono files alike) give one clip that plays their interleaved copy, the files in
// the legs' order; legs of files that cannot be interleaved stay a track each.
TEST_F(RevTracks, LegsNamedWithTheirSuffixFoldIntoOneTrackOfTheirChannels) {
  testing::TempDir dir;
  const auto sox = [&dir](const std::string& name, int channels) {
    ASSERT_TRUE(testing::run_program({"sox", "-n", "-r", "48000", "-b", "24", "-c", std::to_string(channels),
                                      (dir.path() / name).string(), "synth", "0.1", "sine", "440"}));
  };
  const std::vector<std::string> surround = {"L", "C", "R", "Ls", "Rs", "LFE"};
  for (const std::string& leg : surround) sox("Slaps." + leg + ".wav", 1);
  sox("Odd.L.wav", 1);
  sox("Odd.R.wav", 2);
  sox("Odd.C.wav", 1);
  struct Case {
    const char* what;
    std::vector<std::string> clip_names;  // one per leg
    std::vector<std::string> files;       // one per leg
    size_t tracks;
    std::string item;                     // the folded clip's item name
    bool copy;                            // it plays the legs' interleaved copy
  };
  std::vector<std::string> numbered, one_file(6, "six.wav"), named, leg_files, odd = {"Odd.L.wav", "Odd.R.wav", "Odd.C.wav"};
  for (int k = 1; k <= 6; ++k) numbered.push_back("six.A" + std::to_string(k));
  for (const std::string& leg : surround) {
    named.push_back("Slaps." + leg);
    leg_files.push_back("Slaps." + leg + ".wav");
  }
  const std::vector<Case> cases = {
      {"the channels of one file", numbered, one_file, 1, "six", false},
      {"mono files of one format", named, leg_files, 1, "Slaps", true},
      {"a stereo file among the legs", {"Odd.L", "Odd.R", "Odd.C"}, odd, 3, "", false},
      {"another clip's name on a leg", {"six.A1", "six.A2", "other.A3"}, {"six.wav", "six.wav", "six.wav"}, 3, "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    revconv::reset_state();
    revconv::state().audio_dir = dir.path().string();
    std::vector<Entry> entries;
    for (size_t k = 0; k < c.clip_names.size(); ++k)
      entries.push_back({"Surr", {{c.clip_names[k], 1, 0.1, c.files[k]}}});
    const auto& tracks = run(entries, {"Surr"});
    ASSERT_EQ(tracks.size(), c.tracks);
    const RevTracksStage& t = revconv::state().tracks;
    EXPECT_EQ(t.channel_counts.at("Surr"), static_cast<int>(c.clip_names.size()));
    if (c.tracks != 1) {
      EXPECT_EQ(revconv::state().counts.surround_folded, 0u);
      continue;
    }
    EXPECT_EQ(t.surround_widths.at("Surr"), static_cast<int>(c.clip_names.size()));
    ASSERT_EQ(tracks[0].clips.size(), 1u);
    const RevClip& clip = tracks[0].clips[0];
    EXPECT_EQ(clip.take_name, c.item);
    EXPECT_EQ(clip.file_name, c.files[0]);
    std::vector<std::string> expected;
    if (c.copy)
      for (const std::string& f : c.files) expected.push_back((dir.path() / f).string());
    EXPECT_EQ(clip.leg_files, expected);
  }
}

// A seed builder as the reading stage makes seeds: one clip per placement with a length and a
// file, per track index in entry order; the track names table and the mix records of the
// session's real tracks.
struct RealReading {
  std::vector<std::string> table;
  std::map<std::string, size_t> audio_tracks;
  std::vector<ptxread::TrackMix> mixes;
};
RealReading read_real(const std::string& path) {
  RealReading out;
  RevOptions options;
  options.input = path;
  int result = 0;
  if (!revconv::load_session(options, result)) return out;
  RevState& s = revconv::state();
  const double rate = s.session_rate_hz;
  std::map<uint16_t, bool> seen;
  std::vector<std::string> known;
  for (const ptxread::SessionTrack& e : s.lists.tracks) {
    known.push_back(e.name);
    if (!seen[e.index]) {
      seen[e.index] = true;
      s.reading.entry_names[e.index] = e.name;
      s.reading.entry_list.push_back(e.index);
    }
    if (e.region.length <= 0 || e.region.file_name.empty()) continue;
    RevClip c;
    c.source_index = e.region.index;
    c.placement_pos = e.region.start;
    c.source_offset_samples = static_cast<uint32_t>(e.region.offset);
    c.position = static_cast<double>(e.region.start);
    c.length = static_cast<double>(e.region.length) / rate;
    c.source_offset = static_cast<double>(e.region.offset) / rate;
    c.name = e.region.name;
    c.file_name = e.region.file_name;
    c.ordinal = s.reading.ordinals[e.index]++;
    s.reading.track_clips[e.index].push_back(c);
  }
  std::sort(s.reading.entry_list.begin(), s.reading.entry_list.end());
  for (const ptxread::SessionTrack& e : s.lists.midi_tracks) known.push_back(e.name);
  const uint8_t* bytes = s.session->bytes().data();
  const uint64_t length = s.session->length();
  ptxread::read_track_names(bytes, length, known, out.table);
  ptxread::read_track_mix(bytes, length, out.table, {}, out.mixes);
  ptxread::read_audio_tracks(bytes, length, out.mixes, out.audio_tracks);
  ptxread::read_strip_track_links(bytes, length, out.mixes, out.audio_tracks);
  return out;
}

// The five real sessions through both stages: every track matched to its playlist in the
// sessions whose playlists all read, their stereo pairs merged, and ReipTest's alternate
// playlists folded into its mono track.
TEST_F(RevTracks, RealSessionsGiveTheirTracksClipsAndLanes) {
  if (testing::fixtures_dir().empty()) GTEST_SKIP() << "no fixtures";
  // joined: the stereo clips of the stereo tracks whose two channel clips play one file (the
  // rest play two mono files, one a side: TestPTX's stereoTone, most of GAM250's).
  struct Expected {
    size_t tracks, matched, entries;
    uint32_t stereo, surround, lanes, uniform;
    size_t joined, sided;
  };
  const std::map<std::string, Expected> expected = {
      {"RegionTest", {4, 6, 6, 2, 0, 0, 0, 2, 0}}, {"TestPTX", {2, 3, 3, 1, 0, 0, 0, 0, 2}},
      {"FoolMe", {12, 24, 24, 12, 0, 0, 0, 12, 0}}, {"GAM250", {24, 45, 45, 21, 0, 0, 0, 15, 244}},
      {"ReipTest", {2, 12, 12, 1, 0, 9, 0, 1, 0}},
  };
  for (const testing::RealSession& real : testing::real_sessions()) {
    SCOPED_TRACE(real.name);
    revconv::reset_state();
    const RealReading reading = read_real(testing::fixture(real.path).string());
    revconv::clips_stage(RevOptions{}, reading.table);
    revconv::tracks_stage(RevOptions{}, {&reading.audio_tracks, &reading.mixes});
    const RevState& s = revconv::state();
    const Expected& e = expected.at(real.name);
    size_t matched = 0;
    for (const RevMatchedPlaylist& m : s.clips.matched) matched += m.name.empty() ? 0 : 1;
    EXPECT_EQ(s.tracks.tracks.size(), e.tracks);
    EXPECT_EQ(matched, e.matched);
    EXPECT_EQ(s.clips.matched.size(), e.entries);
    EXPECT_EQ(s.counts.stereo_merged, e.stereo);
    EXPECT_EQ(s.counts.surround_folded, e.surround);
    EXPECT_EQ(s.counts.fixed_lane_tracks, e.lanes);
    EXPECT_EQ(s.counts.alt_playlists_matched, e.lanes);
    // Every entry's timebase: sample-based, from its playlist or from records that all agree.
    uint32_t uniform = 0;
    for (const auto& [index, from] : s.clips.timebase_from) {
      EXPECT_NE(from, TimebaseFrom::PositionSize);
      uniform += from == TimebaseFrom::EveryRecord;
    }
    EXPECT_EQ(uniform, e.uniform);
    EXPECT_EQ(s.clips.tick_based.size(), e.entries);
    for (const auto& [index, ticks] : s.clips.tick_based) EXPECT_FALSE(ticks) << index;
    for (const RevTrack& t : s.tracks.tracks)
      for (const RevClip& c : t.clips) EXPECT_EQ(c.row_length, c.length) << c.name;
    size_t joined = 0, sided = 0;
    for (const RevTrack& t : s.tracks.tracks) {
      const auto width = s.tracks.channel_counts.find(t.name);
      if (width == s.tracks.channel_counts.end() || width->second != 2) continue;
      for (const RevClip& c : t.clips) (c.side == 0 ? joined : sided) += 1;
    }
    EXPECT_EQ(joined, e.joined);
    EXPECT_EQ(sided, e.sided);
    // Every seed of a matched track has a row of its playlist with its region and the low 32
    // bits of its stored position: the row whose whole position a tick-based clip takes.
    for (size_t i = 0; i < s.clips.matched.size(); ++i) {
      if (s.clips.matched[i].name.empty()) continue;
      const ptxread::AudioPlaylist& p = s.clips.playlists.at(s.clips.matched[i].index);
      for (const RevClip& c : s.reading.track_clips.at(s.reading.entry_list[i])) {
        bool found = false;
        for (size_t j = 0; j < p.clip.size() && j < p.position.size(); ++j)
          found = found || ((static_cast<uint32_t>(p.clip[j]) & 0xFFFF) == c.source_index &&
                            (p.position[j] & 0xFFFFFFFF) == (static_cast<uint64_t>(c.placement_pos) & 0xFFFFFFFF));
        EXPECT_TRUE(found) << p.name << ": " << c.name;
      }
    }
  }

  // TestPTX: monoTone with one clip at 0 of 10 s; stereoTone merged from its two legs.
  revconv::reset_state();
  RealReading reading = read_real(testing::fixture("ptx/TestPTX.ptx").string());
  revconv::clips_stage(RevOptions{}, reading.table);
  revconv::tracks_stage(RevOptions{}, {&reading.audio_tracks, &reading.mixes});
  const std::vector<RevTrack>* tracks = &revconv::state().tracks.tracks;
  ASSERT_EQ(names_of(*tracks), (Names{"monoTone", "stereoTone"}));
  ASSERT_EQ((*tracks)[0].clips.size(), 1u);
  EXPECT_EQ((*tracks)[0].clips[0].position, 0);
  EXPECT_NEAR((*tracks)[0].clips[0].length, 10.0, 1e-9);
  EXPECT_EQ((*tracks)[0].clips[0].side, 0);
  ASSERT_EQ((*tracks)[1].clips.size(), 2u);
  EXPECT_EQ((*tracks)[1].clips[0].name, "stereoTone.L");
  EXPECT_EQ((*tracks)[1].clips[0].side, -1);
  EXPECT_EQ((*tracks)[1].clips[1].name, "stereoTone.R");
  EXPECT_EQ((*tracks)[1].clips[1].side, 1);
  EXPECT_EQ(revconv::state().tracks.channel_counts,
            (std::map<std::string, int>{{"monoTone", 1}, {"stereoTone", 2}}));
  EXPECT_EQ(revconv::state().tracks.timebase_codes,
            (std::map<std::string, int>{{"monoTone", 0}, {"stereoTone", 0}}));

  // ReipTest: the mono track Earthworks holds its nine alternate playlists as lanes, one clip
  // each; with --drop-alt-takes they are gone.
  for (const bool keep : {true, false}) {
    SCOPED_TRACE(keep ? "alternate takes kept" : "--drop-alt-takes");
    revconv::reset_state();
    reading = read_real(testing::fixture("ptx/modern/ReipTest/Reip Test.ptx").string());
    revconv::clips_stage(RevOptions{}, reading.table);
    RevOptions options;
    options.keep_alt_takes = keep;
    revconv::tracks_stage(options, {&reading.audio_tracks, &reading.mixes});
    tracks = &revconv::state().tracks.tracks;
    ASSERT_EQ(tracks->size(), 2u);
    const RevTrack& earthworks = (*tracks)[1];
    EXPECT_EQ(earthworks.name, "Earthworks");
    ASSERT_EQ(earthworks.clips.size(), 1u);
    EXPECT_EQ(earthworks.clips[0].name, "Earthworks_01-10");
    ASSERT_EQ(earthworks.lanes.size(), keep ? 9u : 0u);
    for (size_t k = 0; k < earthworks.lanes.size(); ++k) {
      EXPECT_EQ(earthworks.lanes[k].name, "Earthworks.0" + std::to_string(k + 1));
      EXPECT_EQ(earthworks.lanes[k].clips.size(), 1u);
    }
  }
}

// faltrix keeps an item's take that does not play on an alternate playlist of the item's track,
// which only its strip's list of playlists ties to the track: morvent folds it into that track
// as a lane, as it does with Pro Tools' own alternate playlists, not as a muted track of its own.
TEST_F(RevTracks, FaltrixsAlternatePlaylistsComeBackAsLanesOfTheirTrack) {
  testing::TempDir work;
  const testing::ProjectSpec spec = testing::describe(
      "track Gtr mono\n"
      "item 0 0.5\n"
      "take name=second offset=0.1\n");
  testing::make_project(spec, work.path(), "Song.rpp");
  const std::string back = through_both(testing::project_text(spec), work.path());
  const RevState& s = revconv::state();
  EXPECT_EQ(s.counts.alt_playlists_matched, 1u);
  EXPECT_EQ(s.counts.alt_playlists_unmatched, 0u);
  testing::fidelity::Facts facts;
  std::string error;
  ASSERT_TRUE(testing::fidelity::project_facts(back, work.path(), 0, facts, error)) << error;
  ASSERT_EQ(facts.tracks.size(), 1u) << back;
  const testing::fidelity::TrackFacts& gtr = facts.tracks[0];
  EXPECT_EQ(gtr.name, "Gtr");
  EXPECT_FALSE(gtr.muted);
  ASSERT_EQ(gtr.items.size(), 1u);
  EXPECT_EQ(gtr.items[0].name, "Gtr 1");
  ASSERT_EQ(gtr.alternates.size(), 1u) << back;
  EXPECT_NE(back.find("\n    LANENAME \"Gtr\" \"Gtr.01\"\n"), std::string::npos) << back;
  ASSERT_EQ(gtr.alternates[0].items.size(), 1u);
  EXPECT_EQ(gtr.alternates[0].items[0].name, "second");
  EXPECT_EQ(gtr.alternates[0].items[0].offset, 4800) << "0.1 s into its file at 48 kHz";
}

// A session keeps track names up to 255 bytes, and faltrix writes them so: the session faltrix
// writes of a project whose stereo audio track and MIDI track are named with 255 bytes (an
// audio track of 255 two-byte characters is held to 255 bytes, cut after a whole character)
// comes back through morvent with every track of its name, whole, with its items and notes;
// before, a name of more than 64 bytes cost its track's items and one of more than 80 bytes
// (200 in the track list) the whole session.
TEST_F(RevTracks, TrackNamesAsLongAsASessionKeepsComeBackWhole) {
  std::string wide;
  for (int i = 0; i < 200; ++i) wide += "\xc3\xa9";  // 400 bytes, held to 254
  // The project's facts back through both converters, its tracks named as given.
  const auto trip = [this](const std::vector<std::string>& names) {
    testing::TempDir work;
    const testing::ProjectSpec spec = testing::describe(
        "track " + names[0] + " stereo\n" + "item 0 0.5\n" + "track Gtr mono\n" + "item 0 0.5\n" +
        "track " + names[1] + "\n" + "midi 0 1 notes=0:480:60:100,480:480:64:90\n" + "track " +
        names[2] + " mono\n" + "item 1 0.5\n");
    testing::make_project(spec, work.path(), "Song.rpp");
    const std::string back = through_both(testing::project_text(spec), work.path());
    testing::fidelity::Facts facts;
    std::string error;
    EXPECT_TRUE(testing::fidelity::project_facts(back, work.path(), 0, facts, error)) << error;
    EXPECT_EQ(facts.tracks.size(), 4u) << back;
    return facts;
  };
  const testing::fidelity::Facts plain = trip({"A", "B", "C"});
  const std::string l255(255, 'L');
  const std::string k255(255, 'K');
  const testing::fidelity::Facts named = trip({l255, k255, wide});
  ASSERT_EQ(plain.tracks.size(), 4u);
  ASSERT_EQ(named.tracks.size(), 4u);
  EXPECT_EQ(named.tracks[0].name, l255);
  EXPECT_EQ(named.tracks[1].name, "Gtr");
  EXPECT_EQ(named.tracks[2].name, k255);
  EXPECT_EQ(named.tracks[3].name, wide.substr(0, 254));
  for (size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(named.tracks[i].kind, plain.tracks[i].kind);
    EXPECT_EQ(named.tracks[i].width, plain.tracks[i].width);
    EXPECT_EQ(named.tracks[i].items.size(), plain.tracks[i].items.size());
    EXPECT_EQ(named.tracks[i].midi_notes, plain.tracks[i].midi_notes);
  }
  EXPECT_EQ(plain.tracks[0].width, 2);
  EXPECT_EQ(plain.tracks[0].items.size(), 1u);
  EXPECT_EQ(plain.tracks[2].midi_notes.size(), 1u);
}

}  // namespace
}  // namespace korrin
