// Audio items: the whole item text of a plain clip, the sync point, stretch markers, take
// volume and pan, mute and lock, fades left to the take envelope, Varispeed, the lane position,
// the media file with its quoting and the take-FX text, and the item order over the lanes.
#include <gtest/gtest.h>

#include <filesystem>

#include <string>
#include <vector>

#include "convert/ptx_revconv.h"
#include "convert/ptx_revconv_items.h"
#include "convert/ptx_revconv_state.h"
#include "platform/process.h"

namespace korrin {
namespace {

// The session's folder from a root of this system, and a file in one of its folders as the FILE
// lines name it (with the system's separator).
#ifdef _WIN32
const std::string kSession = "C:\\s";
#else
// An absolute root, so that the paths `in` builds from it can be compared directly with the FILE
// lines, which name files from the root.
const std::string kSession = "/s";
#endif
// An empty name gives the folder itself with no separator at its end: `in("Audio Files", "")` is
// "/s/Audio Files" where the separator is a slash. The fixture uses that form as the audio folder.
std::string in(const std::string& folder, const std::string& name) {
  const std::string sep = platform::path_separator();
  return kSession + sep + folder + (name.empty() ? "" : sep + name);
}

// The writer keeps its counters, item number and hooks in state shared by the whole process, so
// the fixture resets both parts before and after each test. Without that, a hook or a count left
// by one test would show up in the next.
class Items : public ::testing::Test {
 protected:
  void SetUp() override {
    revconv::reset_state();
    revconv::reset_item_writing();
    // Set after the two resets, so that neither can undo it.
    revconv::state().audio_dir = in("Audio Files", "");
  }
  void TearDown() override {
    revconv::reset_item_writing();
    revconv::reset_state();
  }
  // Returns a reference into the shared state, so `counts() = {}` clears the counters between
  // cases while the hooks and the item number stay.
  static RevCounts& counts() { return revconv::state().counts; }
};

// Fields not set here keep the defaults of RevClip; a test changes just those it is about.
RevClip clip(double position, double length) {
  RevClip c;
  c.position = position;
  c.length = length;
  c.name = "Take";
  c.file_name = "a.wav";
  return c;
}

// Writes the clip as the sole item of a track without lanes. Nothing is reset here, so counters
// and the item number run on over repeated calls in one test. The track name matters too: the
// Varispeed test enters its plug-in in `elastic_names` under the default "Gtr".
std::string items_of(const RevClip& c, const std::string& track_name = "Gtr") {
  RevTrack t;
  t.name = track_name;
  t.pt_name = track_name;
  t.clips.push_back(c);
  std::string out;
  revconv::write_audio_items(out, t);
  return out;
}

// Matches a whole line, indent included. The newline put before the text lets its first line
// match, and the one after `line` keeps "SNAPOFFS 0" from matching "SNAPOFFS 0.5". A last line
// without a newline is not found.
bool has_line(const std::string& text, const std::string& line) {
  return ("\n" + text).find("\n" + line + "\n") != std::string::npos;
}

// `rfind(head, 0) == 0` tests that the line begins with `head`, so `head` must carry the indent. A
// last line without a newline is still taken, as its end is then the end of the text.
std::vector<std::string> lines_starting(const std::string& text, const std::string& head) {
  std::vector<std::string> out;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(at, end - at);
    if (line.rfind(head, 0) == 0) out.push_back(line);
    at = end + 1;
  }
  return out;
}

// Comparing the whole text pins the order of the lines and their number formats: ten decimals for
// times, nine for the rate. It also shows what a plain clip leaves out: LOCK, VOLPAN, SM and, on a
// track without lanes, YPOS.
TEST_F(Items, PlainClipIsWrittenWholeInItsFormats) {
  RevClip c = clip(1.5, 2.25);
  c.source_offset = 0.125;
  EXPECT_EQ(items_of(c),
            "    <ITEM\n"
            "      POSITION 1.5000000000\n"
            "      SNAPOFFS 0\n"
            "      LENGTH 2.2500000000\n"
            "      LOOP 0\n"
            "      ALLTAKES 0\n"
            "      FADEIN 0 0.0000000000 0 0 0 0 0\n"
            "      FADEOUT 0 0.0000000000 0 0 0 0 0\n"
            "      MUTE 0 0\n"
            "      SOFFS 0.1250000000\n"
            "      PLAYRATE 1.000000000 1 0.000000 -1 0 0.0025\n"
            "      CHANMODE 0\n"
            "      NAME \"Take\"\n"
            "      <SOURCE WAVE\n"
            "        FILE \"" + in("Audio Files", "a.wav") + "\"\n"
            "      >\n"
            "    >\n");
  EXPECT_EQ(revconv::state().writing.item_counter, 1);
  EXPECT_EQ(counts().clips_written, 1u);
  EXPECT_EQ(counts().clips_outside_media_folder, 0u);
}

// The offset is written when it lies before the clip's end, without trailing zeros and with at
// most ten decimals here. On this 2 s clip a sync point at 2.0 or 7.5 gives 0 but still counts;
// one at 0 means no sync point and does not count.
TEST_F(Items, SyncPointInsideTheClipIsTheSnapOffsetAndEveryOneIsCounted) {
  struct Case {
    double sync;
    const char* line;
    unsigned counted;
  } cases[] = {
      {0.0, "      SNAPOFFS 0", 0},
      {0.5, "      SNAPOFFS 0.5", 1},
      {1.0 / 3, "      SNAPOFFS 0.3333333333", 1},
      {2.0, "      SNAPOFFS 0", 1},  // at the end
      {7.5, "      SNAPOFFS 0", 1},  // beyond it
  };
  for (const Case& k : cases) {
    // Cleared for each case, so that `counted` is the count of that case alone.
    counts() = {};
    RevClip c = clip(0, 2.0);
    c.sync_offset = k.sync;
    const std::string text = items_of(c);
    EXPECT_TRUE(has_line(text, k.line)) << k.sync << "\n" << text;
    EXPECT_EQ(counts().sync_point_clips, k.counted) << k.sync;
  }
}

// With 29 markers the first line holds 28, joined by 27 pluses, and the second holds the last one:
// i = 28 gives 28 * 0.25 = 7 and 28 * 0.5 = 14. The clip's rate of 1.25 then gives way to 1 in
// PLAYRATE.
TEST_F(Items, StretchMarkersGoInLinesOf28AndSetTheRateTo1) {
  RevClip c = clip(0, 10);
  c.playrate = 1.25;
  for (int i = 0; i < 29; ++i) c.stretch_markers.emplace_back(i * 0.25, i * 0.5);
  const std::string text = items_of(c);
  const auto sm = lines_starting(text, "      SM");
  ASSERT_EQ(sm.size(), 2u) << text;
  EXPECT_EQ(sm[0].rfind("      SM 0.0000000000 0.0000000000 + 0.2500000000 0.5000000000 + ", 0), 0u);
  std::size_t pluses = 0;
  for (std::size_t at = sm[0].find(" + "); at != std::string::npos; at = sm[0].find(" + ", at + 1)) ++pluses;
  EXPECT_EQ(pluses, 27u);
  EXPECT_EQ(sm[1], "      SM 7.0000000000 14.0000000000");
  EXPECT_TRUE(has_line(text, "      PLAYRATE 1.000000000 1 0.000000 -1 0 0.0025"));

  // Exactly two markers: no SM line, the clip keeps its rate.
  c.stretch_markers.resize(2);
  const std::string two = items_of(c);
  EXPECT_TRUE(lines_starting(two, "      SM").empty()) << two;
  EXPECT_TRUE(has_line(two, "      PLAYRATE 1.250000000 1 0.000000 -1 0 0.0025")) << two;
}

// The first value is the gain as a factor, 10^(dB/20): -6 dB gives 0.501187234 and +3 dB gives
// 1.412537545. The second is the clip's side as a pan, and the third is -1 when the polarity is
// flipped, otherwise 1. Any one of the three settings is enough to bring the line, and those not
// set are written as their neutral values.
TEST_F(Items, TakeVolumeAndPanOnlyWhenGainPanOrPolaritySet) {
  struct Case {
    bool has_gain;
    double gain_db;
    double side;
    bool polarity;
    const char* line;  // null: no take VOLPAN line
  } cases[] = {
      {false, 0, 0, false, nullptr},
      {false, 0, 0, true, "      VOLPAN 1.000000000 0 -1 -1"},
      {true, -6, 0, false, "      VOLPAN 0.501187234 0 1 -1"},
      {false, 0, -1, false, "      VOLPAN 1.000000000 -1 1 -1"},  // left leg of a stereo pair
      {false, 0, 1, false, "      VOLPAN 1.000000000 1 1 -1"},
      {true, 3, 1, true, "      VOLPAN 1.412537545 1 -1 -1"},
  };
  for (const Case& k : cases) {
    RevClip c = clip(0, 1);
    c.has_gain = k.has_gain ? 1 : 0;
    c.gain_db = k.gain_db;
    c.side = k.side;
    c.polarity = k.polarity ? 1 : 0;
    const std::string text = items_of(c);
    const auto volpan = lines_starting(text, "      VOLPAN");
    if (k.line == nullptr) {
      EXPECT_TRUE(volpan.empty()) << text;
    } else {
      // ASSERT rather than EXPECT, since the next line reads element 0 and must not run on an
      // empty list.
      ASSERT_EQ(volpan.size(), 1u) << text;
      EXPECT_EQ(volpan[0], k.line);
    }
  }
}

// LOCK stands between MUTE and SOFFS. An unlocked clip gets no LOCK line at all, rather than one
// with 0, and leaves the count at the 1 of the first call.
TEST_F(Items, MuteLockAndSourceOffsetLines) {
  RevClip c = clip(0, 1);
  c.muted = 1;
  c.locked = 1;
  const std::string text = items_of(c);
  EXPECT_NE(text.find("      MUTE 1 0\n      LOCK 1\n      SOFFS 0.0000000000\n"), std::string::npos) << text;
  EXPECT_EQ(counts().locked_clips, 1u);
  c.locked = 0;
  EXPECT_EQ(lines_starting(items_of(c), "      LOCK").size(), 0u);
  EXPECT_EQ(counts().locked_clips, 1u);
}

// A marked fade moves to the envelope when its length is still the one it was marked for and fits
// in the 2 s item; FADEIN is then written as zeros, so the fade is not applied twice. A marked
// fade that fails either test, such as 0.5 s marked for 0.4 s, stays a FADEIN with its own shape
// and curve.
TEST_F(Items, MarkedFadesGoToTheEnvelopeOnlyWhileTheyFit) {
  struct Case {
    const char* what;
    double length;           // of the fade-in
    double marked_length;    // the length it was marked for
    std::uint8_t marked;
    const char* fadein;
    bool in_envelope;
    // The expected `fade_envelopes` and `fades_nearest`: a marked fade raises one or the other, an
    // unmarked one neither.
    unsigned envelopes, nearest;
  } cases[] = {
      {"fits", 0.5, 0.5, 1, "      FADEIN 0 0.0000000000 0 0 0 0 0", true, 1, 0},
      {"longer than the item", 3.0, 3.0, 1, "      FADEIN 1 3.0000000000 0 1 0 0.5 0", false, 0, 1},
      {"changed since marked", 0.5, 0.4, 1, "      FADEIN 1 0.5000000000 0 1 0 0.5 0", false, 0, 1},
      {"not marked", 0.5, 0.5, 0, "      FADEIN 1 0.5000000000 0 1 0 0.5 0", false, 0, 0},
  };
  for (const Case& k : cases) {
    counts() = {};
    RevItemFades seen;
    int calls = 0;
    // The hook refers to locals of this round, so each round installs its own before writing. It
    // is called once per item even when no fade goes to the envelope, and the flags in `f` tell it
    // which fades it has to draw.
    revconv::item_writing().take_envelope = [&](std::string&, const RevClip&, const RevItemFades& f) {
      seen = f;
      ++calls;
    };
    RevClip c = clip(0, 2.0);
    c.fade_in_length = k.length;
    c.fade_in_shape = 1;
    c.fade_in_curve = 0.5;
    c.fade_in_envelope = k.marked;
    c.fade_in_envelope_length = k.marked_length;
    const std::string text = items_of(c);
    EXPECT_TRUE(has_line(text, k.fadein)) << k.what << "\n" << text;
    EXPECT_EQ(calls, 1) << k.what;
    EXPECT_EQ(seen.in_envelope, k.in_envelope) << k.what;
    EXPECT_FALSE(seen.out_envelope) << k.what;
    EXPECT_EQ(counts().fade_envelopes, k.envelopes) << k.what;
    EXPECT_EQ(counts().fades_nearest, k.nearest) << k.what;
  }
}

// On a Varispeed track a clip with a changed rate has the second PLAYRATE value at 0, so its pitch
// follows the speed. Its own pitch of 2 is then written as 0 and counted in `varispeed_pitched`.
TEST_F(Items, VarispeedClipsPlayWithoutPreservedPitch) {
  revconv::item_writing().elastic_names["Gtr"] = "Varispeed";
  RevClip c = clip(0, 1);
  c.playrate = 1.5;
  c.pitch = 2;
  std::string text = items_of(c);
  EXPECT_TRUE(has_line(text, "      PLAYRATE 1.500000000 0 0.000000 -1 0 0.0025")) << text;
  EXPECT_EQ(counts().varispeed_clips, 1u);
  EXPECT_EQ(counts().varispeed_pitched, 1u);
  EXPECT_EQ(counts().varispeed_warped, 0u);

  // An unchanged clip on the same track, and a changed one on a track with another plug-in.
  text = items_of(clip(0, 1));
  EXPECT_TRUE(has_line(text, "      PLAYRATE 1.000000000 1 0.000000 -1 0 0.0025")) << text;
  EXPECT_EQ(counts().varispeed_clips, 1u);
  // The same clip under another plug-in keeps 1 there and its pitch of 2. The count stays at 1
  // because only the first of the three clips written here qualified.
  revconv::item_writing().elastic_names["Gtr"] = "Polyphonic";
  text = items_of(c);
  EXPECT_TRUE(has_line(text, "      PLAYRATE 1.500000000 1 2.000000 -1 0 0.0025")) << text;
  EXPECT_EQ(counts().varispeed_clips, 1u);
}

// A name holding a double quote is put in single quotes instead. With no `find_media` hook the
// file is taken to lie in the audio folder; once a hook is set, its path is the one written. The
// count of files outside runs through the whole test: 0, 1, 2, 2.
TEST_F(Items, MediaFileIsQuotedAndFilesOutsideTheAudioFolderCounted) {
  RevClip c = clip(0, 1);
  c.file_name = "Say \"hi\".wav";
  std::string text = items_of(c);
  EXPECT_TRUE(has_line(text, "        FILE '" + in("Audio Files", "Say \"hi\".wav") + "'")) << text;
  EXPECT_EQ(counts().clips_outside_media_folder, 0u);

  revconv::item_writing().find_media = [](const std::string& name) { return in("Bounced Files", name); };
  c.file_name = "b.wav";
  text = items_of(c);
  EXPECT_TRUE(has_line(text, "        FILE \"" + in("Bounced Files", "b.wav") + "\"")) << text;
  EXPECT_EQ(counts().clips_outside_media_folder, 1u);
  // A folder whose name only begins like the audio folder's is outside it.
  revconv::item_writing().find_media = [](const std::string& name) { return in("Audio Files 2", name); };
  // The text is not needed here; the call is made for its effect on the count.
  items_of(c);
  EXPECT_EQ(counts().clips_outside_media_folder, 2u);
  // A session given by a relative path: the FILE names the file from the root, as the project
  // may be written into another folder; the audio folder's test still holds.
  revconv::state().audio_dir = "rel/Audio Files";
  revconv::item_writing().find_media = [](const std::string& name) {
    return "rel/Audio Files" + std::string(platform::path_separator()) + name;
  };
  text = items_of(c);
  // `make_preferred` turns the slashes into the system's own separators, as the writer does in the
  // FILE line.
  const std::string whole = (std::filesystem::current_path() / "rel/Audio Files/b.wav").make_preferred().string();
  EXPECT_TRUE(has_line(text, "        FILE \"" + whole + "\"")) << text;
  EXPECT_EQ(counts().clips_outside_media_folder, 2u);
}

TEST_F(Items, TakeFxPutsTheMelodyneEntryFirst) {
  RevItemWriting& iw = revconv::item_writing();
  std::uint32_t seed = 0;
  bool panned = false;
  iw.clip_effects = [&](const RevClip&, std::uint32_t s, bool p) {
    seed = s;
    panned = p;
    return std::string("      <TAKEFX\n        SHOW 0\n        LASTSEL 0\n        DOCKED 0\n        EQ\n      >\n");
  };
  RevClip c = clip(0, 1);
  c.side = 1;
  c.active_effects.push_back({"EQ", 1});
  // Starts the numbering at 3, so the seed's dependence on the item number shows: 48 is 3 * 16.
  // The next item gets number 4, which the GUID line below confirms.
  revconv::state().writing.item_counter = 3;
  std::string text = items_of(c);
  EXPECT_EQ(seed, 0x43460000u + 48u);
  EXPECT_TRUE(panned);
  EXPECT_NE(text.find("      >\n      <TAKEFX\n        SHOW 0\n        LASTSEL 0\n        DOCKED 0\n        EQ\n      >\n    >\n"),
            std::string::npos)
      << text;

  // This entry goes into the block that `clip_effects` returned, right after its DOCKED line and
  // ahead of EQ, so the item keeps a single TAKEFX block. The GUID lines go before the source.
  iw.melodyne_fx_entry = [](const RevClip&, std::int64_t) { return std::string("        MELODYNE\n"); };
  iw.melodyne_lines = [](const RevClip&, std::int64_t item) {
    return "      GUID " + std::to_string(item) + "\n";
  };
  text = items_of(c);
  EXPECT_NE(text.find("      GUID 4\n      <SOURCE WAVE\n"), std::string::npos) << text;
  EXPECT_NE(text.find("        DOCKED 0\n        MELODYNE\n        EQ\n      >\n"), std::string::npos) << text;

  c.active_effects.clear();  // the Melodyne entry alone makes its own block
  // The `clip_effects` hook is still set and would return EQ; its absence from the text shows that
  // a clip without active effects does not use it.
  text = items_of(c);
  EXPECT_NE(text.find("      <TAKEFX\n        SHOW 0\n        LASTSEL 0\n        DOCKED 0\n        MELODYNE\n      >\n    >\n"),
            std::string::npos)
      << text;
}

TEST_F(Items, MainPlaylistFirstThenLanesWithTheirPosition) {
  RevTrack t;
  t.name = "Gtr";
  t.pt_name = "Gtr";
  t.clips.push_back(clip(5, 1));
  t.lanes.resize(9);
  t.lanes[0].clips.push_back(clip(1, 1));
  t.lanes[8].clips.push_back(clip(2, 1));
  std::string out;
  revconv::write_audio_items(out, t);
  const auto positions = lines_starting(out, "      POSITION");
  ASSERT_EQ(positions.size(), 3u);
  EXPECT_EQ(positions[0], "      POSITION 5.0000000000");
  EXPECT_EQ(positions[1], "      POSITION 1.0000000000");
  EXPECT_EQ(positions[2], "      POSITION 2.0000000000");
  const auto ypos = lines_starting(out, "      YPOS");
  ASSERT_EQ(ypos.size(), 3u);
  EXPECT_EQ(ypos[0], "      YPOS 0.000000 0.100000 2");
  EXPECT_EQ(ypos[1], "      YPOS 0.100000 0.100000 2");
  EXPECT_EQ(ypos[2], "      YPOS 0.900000 0.100000 2");
  EXPECT_EQ(revconv::state().writing.item_counter, 3);
}

// The statistics cover the whole track. `by_file` counts clips by file name and colour over all
// playlists, here two of a.wav in colour 5 and one of b.wav in colour 7. `by_lane` counts by lane
// and colour and holds just the alternate lane's clip.
TEST_F(Items, ColourLineGetsTheTrackStatistics) {
  RevTrack t;
  t.name = "Gtr";
  RevClip a = clip(0, 1), b = clip(1, 1), lane = clip(2, 1);
  a.color_index = 5;
  b.color_index = 5;
  lane.color_index = 7;
  lane.file_name = "b.wav";
  // The third clip has no colour set. It still gets its call of the hook, which makes four in all,
  // but adds nothing to the statistics.
  t.clips = {a, b, clip(3, 1)};
  t.lanes.resize(1);
  t.lanes[0].clips.push_back(lane);
  RevItemColourStats stats;
  std::vector<int> lanes;
  revconv::item_writing().colour_line = [&](std::string& out, const RevTrack&, const RevClip&, int l,
                                            const RevItemColourStats& s) {
    // Each call overwrites the copy, so the checks below see the statistics passed with the last
    // item, the one on lane 1.
    stats = s;
    lanes.push_back(l);
    out += "      COLOR 1 R\n";
  };
  std::string out;
  revconv::write_audio_items(out, t);
  EXPECT_EQ(lanes, (std::vector<int>{0, 0, 0, 1}));
  EXPECT_EQ(stats.by_file.size(), 2u);
  EXPECT_EQ((stats.by_file[{"a.wav", 5}]), 2);
  EXPECT_EQ((stats.by_file[{"b.wav", 7}]), 1);
  ASSERT_EQ(stats.by_lane.size(), 1u);
  EXPECT_EQ((stats.by_lane[{1, 7}]), 1);
  // What the hook appends lands between SOFFS and YPOS.
  EXPECT_NE(out.find("      SOFFS 0.0000000000\n      COLOR 1 R\n      YPOS"), std::string::npos) << out;
}

}  // namespace
}  // namespace korrin
