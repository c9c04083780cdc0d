// Item colours: the dark-theme tints, the marker zones' lookup, the track colour index, the colour
// line of audio items (own colour, lane inheritance, the codings' tints), MIDI and video items,
// and --no-clip-colors.
#include "convert/ptx_revconv_colors.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "base/ptx_revcounts.h"
#include "base/ptx_revutil_text.h"
#include "convert/ptx_revconv_state.h"
#include "decode/ptx_ptxread_playlists.h"
#include "rev_run.h"
#include "support/media_tools.h"
#include "support/rev_sessions.h"
#include "support/support.h"
#include "timeline_support.h"
#include "write/ptx_revrpp_state.h"

namespace korrin {
namespace {

std::string line(uint32_t value) { return "      COLOR " + std::to_string(value) + " R\n"; }

TEST(RevColors, TintToReaper) {
  struct Case {
    uint32_t in, out;
  };
  const std::vector<Case> cases = {{0x000000, 0x000000}, {0xFFFFFF, 0xFFFFFF}, {0x505050, 0xDEDEDE},
                                   {0x131313, 0x000000}, {0x14FF00, 0x04FF00}, {0x5A242F, 0xFF3E66}};
  for (const Case& c : cases) EXPECT_EQ(revutil::tint_to_reaper(c.in), c.out) << std::hex << c.in;
}

TEST(RevColors, DarkClipTints) {
  struct Case {
    int32_t index;
    uint32_t tint;
    uint32_t measured, derived;
  };
  const std::vector<Case> cases = {
      {1, 0x5A242F, 1, 0},  {25, 0x5A242F, 1, 0}, {49, 0x5A242F, 1, 0}, {24, 0, 0, 0},     {48, 0, 0, 0},
      {3, 0x592541, 1, 0},  {7, 0x382651, 1, 0},  {11, 0x254551, 1, 0}, {2, 0x5B2437, 0, 1}, {0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    RevCounts counts;
    EXPECT_EQ(revutil::dark_clip_tint(c.index, counts), c.tint) << c.index;
    EXPECT_EQ(counts.dark_measured, c.measured) << c.index;
    EXPECT_EQ(counts.dark_derived, c.derived) << c.index;
  }
}

TEST(RevColors, DarkTrackTints) {
  RevCounts counts;
  // Row 93's tint is a measured light value once its low and high bytes are exchanged.
  EXPECT_EQ(revutil::dark_track_tint(0xD7C090, counts), 0x443A24u);
  EXPECT_EQ(counts.dark_measured, 1u);
  // Another is estimated byte by byte: 0xE3 -> 76, 0xA0 -> 43, 0xC4 -> 60.
  EXPECT_EQ(revutil::dark_track_tint(0xE3A0C4, counts), 0x4C2B3Cu);
  EXPECT_EQ(counts.dark_derived, 1u);
}

TEST(RevColors, MarkerColourAt) {
  const std::vector<RevMarkerZone> zones = {{2.0, 29}, {5.0, 40}, {5.0, 41}, {9.0, 30}};
  struct Case {
    double seconds;
    int32_t code;
  };
  const std::vector<Case> cases = {{0, 35},       {1.999, 35}, {2.0 - 5e-7, 29}, {2.0, 29}, {4.9, 29},
                                   {5.0, 40},     {8.99, 40},  {9.0, 30},        {1e9, 30}};
  for (const Case& c : cases) EXPECT_EQ(revutil::marker_color_at(zones, c.seconds), c.code) << c.seconds;
  EXPECT_EQ(revutil::marker_color_at({}, 3.0), 35);
}

TEST(RevColors, TrackColourIndex) {
  const std::map<std::string, int32_t> stored = {{"Gtr", 30}, {"Bass PT", 40}};
  const std::map<std::string, int32_t> coded = {{"Keys", 51}, {"Gtr", 60}, {"Pad PT", 57}};
  struct Case {
    const char* name;
    const char* other;
    int32_t index;
    int source;
  };
  const std::vector<Case> cases = {{"Gtr", "", 30, 1},     {"Bass", "Bass PT", 40, 1}, {"Keys", "Gtr", 30, 1},
                                   {"Keys", "", 51, 2},    {"Pad", "Pad PT", 57, 2},   {"Drums", "Drums", 0, 0}};
  for (const Case& c : cases) {
    const TrackColorIndex found = revconv::track_color_index(stored, coded, c.name, c.other);
    EXPECT_EQ(found.index, c.index) << c.name;
    EXPECT_EQ(found.source, c.source) << c.name;
  }
  EXPECT_EQ(revconv::row_index(1), 93);
  EXPECT_EQ(revconv::row_index(16), 66);
  EXPECT_EQ(revconv::row_index(17), 93);
  EXPECT_EQ(revconv::row_tint(93), 0xD7C090u);
  EXPECT_EQ(revconv::row_tint(52), 0u);
}

using Item = revtest::TimelineWritten;

ItemColorContext context(int32_t coding, bool dark = false) {
  ItemColorContext c;
  c.coding = coding;
  c.dark = dark;
  c.dark_era = true;
  return c;
}

RevClip clip(int32_t colour, const std::string& file = "a.wav") {
  RevClip c;
  c.color_index = colour;
  c.file_name = file;
  return c;
}

Item audio(const RevClip& c, const ItemColorContext& ctx, int lane = 0, double position = 0,
           const RevItemColourStats& stats = {}, std::vector<RevMarkerZone> zones = {}, bool incomplete = false) {
  Item item;
  item.timeline.zones_by_start = std::move(zones);
  item.timeline.marker_zones_incomplete = incomplete;
  revconv::write_audio_item_color(item.text, c, lane, position, stats, ctx, item.timeline, item.counts, item.notes);
  return item;
}

TEST(RevColors, AudioItemsOwnColours) {
  // A palette colour, counted with its index.
  Item a = audio(clip(30), context(0));
  EXPECT_EQ(a.text, line(0x18800BD));
  EXPECT_EQ(a.counts.colored_clips, 1u);
  EXPECT_EQ(a.counts.palette_indexes, 1u);
  // The clip palette's light colour; in the Dark theme its measured tint.
  EXPECT_EQ(audio(clip(1), context(0)).text, line(0x1ECB4BE));
  Item dark = audio(clip(1), context(0, true));
  EXPECT_EQ(dark.text, line(0x1000000 | revutil::tint_to_reaper(0x5A242F)));
  EXPECT_EQ(dark.counts.dark_measured, 1u);
  // An index Pro Tools draws uncoloured: no line, listed among the auto-assigned.
  Item none = audio(clip(2), context(0));
  EXPECT_EQ(none.text, "");
  EXPECT_EQ(none.counts.auto_palette_clips, 1u);
  EXPECT_EQ(none.notes.auto_palette_indexes, (std::set<int32_t>{2}));
  EXPECT_EQ(none.counts.colored_clips, 0u);
  // An index off the grid.
  EXPECT_EQ(audio(clip(24), context(0)).counts.off_grid_clips, 1u);
  // --no-clip-colors: nothing written, the clip counted.
  ItemColorContext off = context(0);
  off.no_clip_colors = true;
  Item dropped = audio(clip(30), off);
  EXPECT_EQ(dropped.text, "");
  EXPECT_EQ(dropped.counts.clip_colors_dropped, 1u);
}

TEST(RevColors, LaneClipsTakeTheirRecordingsColour) {
  // A track's counts: a.wav coloured 30 twice and 40 once; lane 1 holds 30 and 50 once each.
  RevItemColourStats stats;
  stats.by_file = {{{"a.wav", 30}, 2}, {{"a.wav", 40}, 1}, {{"c.wav", 50}, 1}};
  stats.by_lane = {{{1, 30}, 1}, {{1, 50}, 1}};
  // The file's most counted index.
  Item same_file = audio(clip(-2, "a.wav"), context(0), 1, 0, stats);
  EXPECT_EQ(same_file.text, line(revutil::pt_color_to_reaper(30)));
  EXPECT_EQ(same_file.counts.lane_clips_tinted, 1u);
  // No coloured clip of the file: the lane's most counted index, the lowest on a tie (30 and 50).
  EXPECT_EQ(audio(clip(-2, "b.wav"), context(0), 1, 0, stats).text, line(revutil::pt_color_to_reaper(30)));
  // Lane 2 has no coloured clip; the main playlist does not inherit; nor does a MIDI track.
  EXPECT_EQ(audio(clip(-2, "b.wav"), context(0), 2, 0, stats).counts.lane_clips_tinted, 0u);
  EXPECT_EQ(audio(clip(-2, "a.wav"), context(0), 0, 0, stats).text, "");
  ItemColorContext midi = context(0);
  midi.midi_track = true;
  EXPECT_EQ(audio(clip(-2, "a.wav"), midi, 1, 0, stats).text, "");
}

TEST(RevColors, CodingTints) {
  // Track Color: the track's row tint; a row not measured is left to REAPER; no index too.
  ItemColorContext track_color = context(kCodingTrackColor);
  track_color.track_color_index = 51;
  Item tinted = audio(clip(-2), track_color);
  EXPECT_EQ(tinted.text, line(0x1E3A0C4));
  EXPECT_EQ(tinted.counts.clips_tinted, 1u);
  track_color.dark = true;
  EXPECT_EQ(audio(clip(-2), track_color).text, line(0x1000000 | revutil::tint_to_reaper(0x4C2B3C)));
  track_color.dark = false;
  track_color.track_color_index = 52;
  Item unmeasured = audio(clip(-2), track_color);
  EXPECT_EQ(unmeasured.text, "");
  EXPECT_EQ(unmeasured.counts.clips_row_unmeasured, 1u);
  EXPECT_EQ(unmeasured.counts.clips_left_to_reaper, 1u);
  track_color.track_color_index = 0;
  EXPECT_EQ(audio(clip(-2), track_color).counts.clips_left_to_reaper, 1u);

  // The MIDI codings: the row of the track's list position, unless the track has its own colour.
  ItemColorContext rows = context(kCodingTracksMidiChannels);
  rows.list_position = 1;
  EXPECT_EQ(audio(clip(-2), rows).text, line(0x1D7C090));
  rows.list_position = 18;  // row 2: 87
  EXPECT_EQ(audio(clip(-2), rows).text, line(0x190CBA7));
  rows.in_track_table = true;
  Item own = audio(clip(-2), rows);
  EXPECT_EQ(own.text, "");
  EXPECT_EQ(own.counts.clips_left_to_reaper, 1u);

  // Marker Locations: the zone's index, for sessions of the Dark theme's era with every marker
  // colour read.
  const std::vector<RevMarkerZone> zones = {{0.0, 35}, {10.0, 29}};
  const ItemColorContext markers = context(kCodingMarkerLocations);
  Item zoned = audio(clip(-2), markers, 0, 12.0, {}, zones);
  EXPECT_EQ(zoned.text, line(0x1DBB1DA));
  EXPECT_EQ(zoned.counts.clips_tinted, 1u);
  EXPECT_EQ(audio(clip(-2), markers, 0, 12.0, {}, zones, true).text, "");
  ItemColorContext old = markers;
  old.dark_era = false;
  EXPECT_EQ(audio(clip(-2), old, 0, 12.0, {}, zones).text, "");
  // Zone 35 (before the coloured marker) is a clip colour of its own.
  int kind = 0;
  EXPECT_EQ(audio(clip(-2), markers, 0, 3.0, {}, zones).text, line(revutil::pt_clip_color_to_reaper(35, kind)));
  EXPECT_EQ(kind, 1);
  // Other codings: nothing.
  EXPECT_EQ(audio(clip(-2), context(kCodingGroups)).text, "");
  EXPECT_EQ(audio(clip(-2), context(kCodingNone)).counts.clips_left_to_reaper, 0u);
}

TEST(RevColors, MidiAndVideoItems) {
  const auto midi = [](int32_t colour, const ItemColorContext& ctx) {
    Item item;
    revconv::write_midi_item_color(item.text, colour, ctx, item.timeline, item.counts, item.notes);
    return item;
  };
  // An uncoloured MIDI item under coding 1, Classic theme.
  Item classic = midi(-2, context(kCodingTracksMidiChannels));
  EXPECT_EQ(classic.text, "      COLOR 30916752 R\n");
  EXPECT_EQ(classic.counts.midi_clips_midi_color, 1u);
  Item dark = midi(-2, context(kCodingTracksMidiChannels, true));
  EXPECT_EQ(dark.text, line(0x1000000 | revutil::tint_to_reaper(0x433C30)));
  EXPECT_EQ(dark.counts.dark_measured, 1u);
  EXPECT_EQ(midi(-2, context(kCodingTrackColor)).text, "");
  EXPECT_EQ(midi(30, context(kCodingTracksMidiChannels)).text, line(0x18800BD));

  const auto video = [](int32_t colour, double position, const ItemColorContext& ctx,
                        std::vector<RevMarkerZone> zones = {}) {
    Item item;
    item.timeline.zones_by_start = std::move(zones);
    revconv::write_video_item_color(item.text, colour, position, ctx, item.timeline, item.counts, item.notes);
    return item;
  };
  Item coloured = video(30, 0, context(0));
  EXPECT_EQ(coloured.text, line(0x18800BD));
  EXPECT_EQ(coloured.counts.video_clips_colored, 1u);
  EXPECT_EQ(video(2, 0, context(0)).text, "");
  Item tinted = video(-2, 0, context(kCodingTracksMidiDevices, true));
  EXPECT_EQ(tinted.text, line(0x1000000 | revutil::tint_to_reaper(0x592541)));
  EXPECT_EQ(tinted.counts.video_clips_tinted, 1u);
  EXPECT_EQ(video(-2, 0, context(kCodingTracksMidiDevices)).text, "");
  ItemColorContext by_track = context(kCodingTrackColor);
  by_track.track_color_index = 93;
  EXPECT_EQ(video(-2, 0, by_track).text, line(0x1D7C090));
  by_track.no_track_colors = true;
  EXPECT_EQ(video(-2, 0, by_track).text, "");
  EXPECT_EQ(video(-2, 5, context(kCodingMarkerLocations, true), {{1.0, 25}}).text,
            line(0x1000000 | revutil::tint_to_reaper(0x5A242F)));
  EXPECT_EQ(video(-2, 5, context(kCodingMarkerLocations), {{1.0, 25}}).text, "");
}

// The item writer's colour line from the conversion state: the coding and theme, the track's
// colour from the stored table, else the coding's colours, and its row from its track view.
TEST(RevColors, ItemColourLineFromTheConversion) {
  revconv::reset_state();
  RevState& s = revconv::state();
  s.clip_palette = ClipPalette::Classic;
  s.timeline.clip_color_mode = kCodingTrackColor;
  revrpp::writer().colour_indices = {{"Gtr PT", 51}};
  RevTrack track;
  track.name = "Gtr";
  track.pt_name = "Gtr PT";
  std::string out;
  revconv::write_item_colour_line(out, track, clip(-2), 0, {}, {});
  EXPECT_EQ(out, line(0x1E3A0C4));
  out.clear();
  track.pt_name = "Keys";
  revconv::write_item_colour_line(out, track, clip(-2), 0, {}, {{"Keys", 93}});
  EXPECT_EQ(out, line(0x1D7C090));
  // Tracks and MIDI channels: the row of the track's list position, unless it has its own colour.
  s.timeline.clip_color_mode = kCodingTracksMidiChannels;
  ptxread::TrackView view;
  view.number = 2;
  revrpp::writer().track_views = {{"Keys", view}};
  out.clear();
  revconv::write_item_colour_line(out, track, clip(-2), 0, {}, {});
  EXPECT_EQ(out, line(0x190CBA7));
  track.pt_name = "Gtr PT";
  revrpp::writer().track_views = {{"Gtr PT", view}};
  out.clear();
  revconv::write_item_colour_line(out, track, clip(-2), 0, {}, {});
  EXPECT_EQ(out, "");
  EXPECT_EQ(s.counts.clips_tinted, 2u + 1u);
  EXPECT_EQ(s.counts.clips_left_to_reaper, 1u);
  revconv::reset_state();
}

// TestPTX codes its clips by track colour, and its audio tracks carry no colour of their own:
// their colour is the one the session's track coding gives them (their PEAKCOL), and their
// clips, which have none either, are written in the tint Pro Tools shows for that colour.
class RevColorsRun : public revtest::RevTest {};

TEST_F(RevColorsRun, ClipsOnTracksColouredByTheCodingTakeTheTrackTint) {
  if (testing::fixtures_dir().empty()) GTEST_SKIP() << "no fixtures";
  revdecoders::bound() = revdecoders::built();
  const revtest::RunResult r = run_path((testing::fixtures_dir() / "ptx/TestPTX.ptx").string());
  ASSERT_TRUE(revtest::went_on(r));
  const RevState& s = revconv::state();
  ASSERT_EQ(s.timeline.clip_color_mode, kCodingTrackColor);
  const std::string project = testing::read_file((out_dir_.path() / "out.rpp").string());
  // The row tints of the Track Color coding for the indexes the audio tracks are shown in.
  const std::map<int, uint32_t> tints = {{51, 0xE3A0C4}, {66, 0xC3DAA6}, {93, 0xD7C090}, {94, 0xD8AF90}};
  for (const char* name : {"monoTone", "stereoTone"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(s.reading.strip_colors.count(name), 0u);
    const auto shown = s.groups.display_colors.find(name);
    ASSERT_NE(shown, s.groups.display_colors.end());
    const auto tint = tints.find(shown->second);
    ASSERT_NE(tint, tints.end()) << shown->second;
    const size_t at = project.find("    NAME \"" + std::string(name) + "\"\n");
    ASSERT_NE(at, std::string::npos);
    const size_t end = project.find("\n  <TRACK", at);
    const std::string block = project.substr(at, end - at);
    EXPECT_NE(block.find("    PEAKCOL " + std::to_string(revutil::pt_color_to_reaper(shown->second)) + "\n"),
              std::string::npos)
        << block.substr(0, 200);
    size_t items = 0;
    for (size_t p = block.find("    <ITEM\n"); p != std::string::npos; p = block.find("    <ITEM\n", p + 1)) {
      ++items;
      const size_t item_end = block.find("\n    >\n", p);
      EXPECT_NE(block.substr(p, item_end - p).find(line(0x1000000 | tint->second)), std::string::npos)
          << block.substr(p, item_end - p);
    }
    EXPECT_GT(items, 0u);
  }
}

// faltrix writes a clip without a colour of its own as Pro Tools does (no colour, -2), so that
// morvent gives it no colour and finds no palette index off the grid; a clip with a colour comes
// back coloured.
TEST_F(RevColorsRun, ClipsWithoutAColourHoldNoPaletteIndex) {
  testing::TempDir work;
  ASSERT_TRUE(testing::run_tool({"sox", "-n", "-r", "48000", "-b", "24", "-c", "1",
                                 (work.path() / "a.wav").string(), "synth", "1", "sine", "440"}));
  const auto item = [](const char* name, double at, const char* colour) {
    return std::string("    <ITEM\n      POSITION ") + std::to_string(at) + "\n      LENGTH 1\n" + colour +
           "      NAME \"" + name + "\"\n      <SOURCE WAVE\n        FILE \"a.wav\"\n      >\n    >\n";
  };
  std::string text = "<REAPER_PROJECT 0.1 \"7.0/linux\" 1700000000\n  SAMPLERATE 48000 0 0\n  TEMPO 120 4 4\n";
  text += "  <TRACK\n    NAME \"A\"\n" + item("plain", 0, "") + item("red", 2, "      COLOR 16777471 R\n") +
          "  >\n>\n";
  revdecoders::bound() = revdecoders::built();
  const std::string back = through_both(text, work.path());
  const RevState& s = revconv::state();
  EXPECT_EQ(s.counts.off_grid_clips, 0u);
  // The items by their places: the plain one at 0 s, the red one at 2 s.
  const auto item_at = [&back](const char* position) {
    const size_t at = back.find(std::string("      POSITION ") + position + "\n");
    if (at == std::string::npos) return std::string("(none)");
    return back.substr(at, back.find("\n    >\n", at) - at);
  };
  const std::string plain = item_at("0.0000000000"), red = item_at("2.0000000000");
  ASSERT_NE(plain, "(none)") << back;
  ASSERT_NE(red, "(none)") << back;
  EXPECT_EQ(plain.find("      COLOR "), std::string::npos) << plain;
  EXPECT_NE(red.find("      COLOR "), std::string::npos) << red;
  // The placements as the session holds them: the plain clip's colour field says none.
  const std::string stored = testing::plain_session(work.path() / "S" / "S.ptx");
  std::vector<ptxread::AudioPlaylist> lists;
  ptxread::read_audio_playlists(testing::data_of(stored), stored.size(), lists);
  ASSERT_EQ(lists.size(), 1u);
  ASSERT_EQ(lists[0].colour.size(), 2u);
  EXPECT_EQ(lists[0].colour[0], -2);
  EXPECT_GE(lists[0].colour[1], 25);
  EXPECT_LE(lists[0].colour[1], 95);
}

}  // namespace
}  // namespace korrin
