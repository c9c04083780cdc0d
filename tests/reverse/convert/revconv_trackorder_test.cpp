// The track order of the tracks stage: the real sessions' tracks come in their strip rows' order
// (MIDI and instrument rows with their MIDI tracks, no track for the first master fader or a
// video row, the click aux empty and left out under --no-click), and tables of made-up rows
// and tracks: extra master faders, legs and lanes following their row, renamed tracks, the
// second folding, click candidates, freeze lists, leftovers and the problem they make, Basic
// folders, VCA and video rows, the marks, and hidden and inactive tracks left out with those a
// written track needs.
#include "convert/ptx_revconv_trackorder.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "base/ptx_revconsole.h"
#include "convert/ptx_revconv_state.h"
#include "convert/ptx_revconv_stripfacts.h"
#include "decode/ptx_ptxread_paths.h"
#include "rev_run.h"
#include "support/plain_sessions.h"
#include "support/support.h"

namespace korrin {
namespace {

namespace fs = std::filesystem;
using ptxread::StripRow;

class RevTrackOrderTest : public revtest::RevTest {
 protected:
  void SetUp() override {
    RevTest::SetUp();
    revdecoders::bound() = revdecoders::built();
  }
  revtest::RunResult convert(const fs::path& session, RevOptions options = {}) {
    options.input = session.string();
    options.overwrite = true;
    revtest::RunResult r = run(options);
    EXPECT_EQ(r.result, 0) << r.console;
    return r;
  }
};

StripRow row(const std::string& name, uint32_t kind = ptxread::kAudioStrip, const std::string& stored = {},
             uint8_t active = 1) {
  StripRow r;
  r.kind = kind;
  r.track_name = name;
  r.name = stored.empty() ? name : stored;
  r.active = active;
  return r;
}

RevTrack track(const std::string& name, const std::string& pt, int clips = 1) {
  RevTrack t;
  t.name = name;
  t.pt_name = pt;
  t.clips.resize(static_cast<size_t>(clips));
  return t;
}

std::vector<std::string> names(const std::vector<RevTrack>& tracks) {
  std::vector<std::string> out;
  for (const RevTrack& t : tracks) out.push_back(t.name);
  return out;
}

// One rebuild with fresh counters; the console's problem cleared first.
struct Ordered {
  RevTracksStage stage;
  RevTrackOrder order;
  RevCounts counts;
  RevNotes notes;
};

Ordered order(const RevOrderInputs& in, std::vector<RevTrack> tracks) {
  revutil::console().problem_kind.clear();
  revutil::console().problem_detail.clear();
  Ordered o;
  o.stage.tracks = std::move(tracks);
  revconv::order_tracks(in, o.stage, o.order, o.counts, o.notes);
  return o;
}

// The real sessions' rows and tracks after a whole conversion.
TEST_F(RevTrackOrderTest, RealSessionsComeInStripRowOrder) {
  if (testing::fixtures_dir().empty()) GTEST_SKIP() << "no fixtures";
  {
    SCOPED_TRACE("TestPTX");
    const revtest::RunResult r = convert(testing::fixtures_dir() / "ptx/TestPTX.ptx");
    EXPECT_EQ(names(revconv::state().tracks.tracks),
              (std::vector<std::string>{"monoTone", "stereoTone", "MIDI 1", "MIDI 2", "MIDI 3"}));
    EXPECT_NE(r.problem_kind, "unmatched-tracks") << r.problem_detail;
    EXPECT_EQ(revconv::state().counts.unmatched_tracks, 0u);
  }
  const fs::path fool = testing::fixtures_dir() / "ptx/modern/FoolMe/Fool Me - Public Domain Release.ptx";
  {
    SCOPED_TRACE("FoolMe");
    const revtest::RunResult r = convert(fool);
    EXPECT_NE(r.problem_kind, "unmatched-tracks") << r.problem_detail;
    const RevState& s = revconv::state();
    std::vector<std::string> expected;
    int instruments = 0, masters = 0;
    for (const StripRow& sr : s.reading.strip_rows) {
      if (sr.kind == ptxread::kMasterStrip) {
        EXPECT_EQ(revconv::strip_row_name(sr), "Master 1");
        ++masters;
        continue;
      }
      expected.push_back(revconv::strip_row_name(sr));
    }
    EXPECT_EQ(masters, 1);
    EXPECT_EQ(names(s.tracks.tracks), expected);
    for (size_t i = 0, k = 0; i < s.reading.strip_rows.size(); ++i) {
      const StripRow& sr = s.reading.strip_rows[i];
      if (sr.kind == ptxread::kMasterStrip) continue;
      const RevTrack& t = s.tracks.tracks[k++];
      if (sr.kind != ptxread::kInstrumentStrip) continue;
      ++instruments;
      EXPECT_EQ(t.is_midi, 1) << t.name;
      EXPECT_FALSE(t.midi_clips.empty()) << t.name;
    }
    EXPECT_EQ(instruments, 14);
    const RevTrack& click = s.tracks.tracks.back();
    EXPECT_EQ(click.name, "Click 1");
    EXPECT_TRUE(click.clips.empty() && click.midi_clips.empty() && click.lanes.empty());
    EXPECT_EQ(s.counts.empty_tracks, 1u);
    EXPECT_EQ(s.counts.unmatched_tracks, 0u);
  }
  {
    SCOPED_TRACE("FoolMe --no-click");
    RevOptions options;
    options.no_click = true;
    convert(fool, options);
    const RevState& s = revconv::state();
    EXPECT_EQ(s.counts.click_tracks_left_out, 1u);
    EXPECT_EQ(s.notes.click_track_names, (RevTextList{"Click 1"}));
    for (const RevTrack& t : s.tracks.tracks) EXPECT_NE(t.name, "Click 1");
    EXPECT_EQ(s.tracks.tracks.size(), 26u);
  }
  {
    SCOPED_TRACE("GAM250");
    convert(testing::fixtures_dir() / "ptx/modern/GAM250/GAM 250 Final Project.ptx");
    const RevState& s = revconv::state();
    ASSERT_FALSE(s.reading.strip_rows.empty());
    EXPECT_EQ(s.reading.strip_rows.front().kind, ptxread::kVideoStrip);
    EXPECT_EQ(s.counts.video_tracks, 1u);
    EXPECT_TRUE(s.tracks.video_strips_first);
    std::vector<std::string> audio;
    for (const StripRow& sr : s.reading.strip_rows)
      if (sr.kind == ptxread::kAudioStrip) audio.push_back(revconv::strip_row_name(sr));
    EXPECT_EQ(audio.size(), 24u);
    std::vector<std::string> pt;
    for (const RevTrack& t : s.tracks.tracks) pt.push_back(t.pt_name);
    EXPECT_EQ(pt, audio);
  }
}

// The sessions of the older track-row layouts (rows of name + 61 or 62 bytes) lose no strip row:
// every row but the first master fader and video rows has its track, or is counted.
TEST_F(RevTrackOrderTest, OlderLayoutsDropNoStripRow) {
  if (testing::fixtures_dir().empty()) GTEST_SKIP() << "no fixtures";
  for (const char* path : {"ptx/RegionTest.ptx", "ptx/TestPTX.ptx"}) {
    SCOPED_TRACE(path);
    convert(testing::fixtures_dir() / path);
    const RevState& s = revconv::state();
    ASSERT_FALSE(s.reading.strip_rows.empty());
    std::multiset<std::string> pt;
    for (const RevTrack& t : s.tracks.tracks) pt.insert(t.pt_name.empty() ? t.name : t.pt_name);
    bool master = false;
    for (const StripRow& sr : s.reading.strip_rows) {
      if (sr.kind == ptxread::kVideoStrip || (sr.kind == ptxread::kMasterStrip && !master)) {
        master = master || sr.kind == ptxread::kMasterStrip;
        continue;
      }
      EXPECT_TRUE(pt.count(revconv::strip_row_name(sr))) << revconv::strip_row_name(sr);
    }
    EXPECT_EQ(s.counts.unmatched_tracks, 0u);
  }
}

// Master faders, VCA and video rows, empty tracks, and legs and lanes following their row.
TEST(RevTrackOrder, RowsMakeTheirTracks) {
  RevOrderInputs in;
  in.rows = {row("Master 1", ptxread::kMasterStrip), row("Pic", ptxread::kVideoStrip), row("Gtr"),
             row("Sub", ptxread::kMasterStrip), row("VCA 1", ptxread::kVcaStrip), row("VCA 2", ptxread::kVcaStrip),
             row("Pad", ptxread::kInstrumentStrip), row("Empty"), row("Keys", ptxread::kMidiStrip),
             row("Pic 2", ptxread::kVideoStrip), row("Vox")};
  in.vca_leads = {"VCA 2"};
  RevTrack lane = track("Gtr [lane: Gtr.02]", "");
  RevTrack midi = track("Keys", "Keys", 0);
  midi.is_midi = 1;
  in.midi_first = 5;
  in.midi_count = 1;
  const Ordered o = order(in, {track("Vox", "Vox"), track("Gtr [L]", "Gtr"), track("Gtr [R]", "Gtr"), lane,
                               track("Other [lane: X]", ""), midi});
  EXPECT_EQ(names(o.stage.tracks),
            (std::vector<std::string>{"Gtr [L]", "Gtr [R]", "Gtr [lane: Gtr.02]", "Sub (Pro Tools master fader)",
                                      "VCA 1", "VCA 2", "Pad", "Empty", "Keys", "Vox", "Other [lane: X]"}));
  EXPECT_EQ(o.stage.tracks[3].pt_name, "Sub");
  EXPECT_EQ(o.notes.extra_master_tracks, (RevTextList{"Sub"}));
  EXPECT_EQ(o.counts.vca_masters_alone, 1u);
  EXPECT_EQ(o.counts.video_tracks, 2u);
  EXPECT_EQ(o.stage.video_tracks, (std::vector<std::string>{"Pic", "Pic 2"}));
  EXPECT_FALSE(o.stage.video_strips_first);
  EXPECT_EQ(o.counts.empty_tracks, 2u);  // Pad (an empty MIDI track) and Empty
  EXPECT_EQ(o.stage.tracks[6].is_midi, 1);
  EXPECT_EQ(o.stage.tracks[8].clips.size(), 0u);
  // The unclaimed lane goes to the end, counted, and becomes the conversion's problem.
  EXPECT_EQ(o.counts.unmatched_tracks, 1u);
  EXPECT_EQ(revutil::console().problem_kind, "unmatched-tracks");
  EXPECT_EQ(revutil::console().problem_detail, "1 track matched no strip row");
}

// A renamed track is found by its stored name unless another row now bears it; an alternate
// playlist whose parent has no clips is folded into the parent's empty track; "[alt playlist]"
// leftovers are not counted; freeze lists become renders.
TEST(RevTrackOrder, RenamesFoldingAndLeftovers) {
  RevOrderInputs in;
  in.rows = {row("Lead", ptxread::kAudioStrip, "Gtr"), row("Bass"), row("Drums", ptxread::kAudioStrip, "Kit"),
             row("Kit")};
  RevTrack alt = track("Bass.02", "");
  alt.parent = "Bass";
  alt.playlist_name = "Bass.02";
  alt.clips.resize(3);
  RevTrack stray = track("Old [alt playlist]", "");
  RevTrack frozen = track("Gtr (frozen)", "Gtr.frz", 0);
  frozen.freeze_renders = 1;
  frozen.frozen_track = "Gtr";
  RevClip c;
  c.file_name = "Audio Files/Gtr_frz.wav";
  c.position = 12.5;
  frozen.clips.push_back(c);
  RevTrack lost = track("Nowhere", "", 0);
  lost.freeze_renders = 1;
  lost.clips.resize(2);
  const Ordered o = order(in, {track("Gtr", "Gtr"), alt, track("Kit", "Kit"), stray, frozen, lost});
  EXPECT_EQ(names(o.stage.tracks), (std::vector<std::string>{"Gtr", "Bass", "Drums", "Kit", "Old [alt playlist]"}));
  ASSERT_EQ(o.stage.tracks[1].lanes.size(), 1u);
  EXPECT_EQ(o.stage.tracks[1].lanes[0].name, "Bass.02");
  EXPECT_EQ(o.stage.tracks[1].lanes[0].clips.size(), 3u);
  EXPECT_EQ(o.counts.fixed_lane_tracks, 1u);
  EXPECT_EQ(o.stage.tracks[2].clips.size(), 0u);  // Drums once was Kit, but a row bears Kit now
  EXPECT_EQ(o.counts.empty_tracks, 2u);
  EXPECT_EQ(o.counts.freeze_records_left, 2u);
  EXPECT_EQ(o.stage.freeze_render_lists.at("Gtr"), (std::vector<std::string>{"Gtr_frz.wav"}));
  EXPECT_EQ(o.stage.freeze_render_lists.size(), 1u);
  EXPECT_EQ(o.stage.freeze_render_positions.at("Gtr"), (std::vector<double>{12.5}));  // each render's place
  EXPECT_EQ(o.counts.unmatched_tracks, 0u);
  EXPECT_TRUE(revutil::console().problem_kind.empty());
}

// --no-click: a named empty click track is left out; a click aux with clips, or with another
// plug-in, or whose name another row bears, is kept and named.
TEST(RevTrackOrder, ClickTracks) {
  struct Case {
    const char* what;
    std::vector<std::string> plugins;
    bool clips;
    bool no_click;
    bool left_out;
    bool mixed;
  };
  const Case cases[] = {
      {"named, empty", {}, false, true, true, false},
      {"named, with clips", {}, true, true, false, false},
      {"click plug-in only, empty", {"DigiclikAAX"}, false, true, true, false},
      {"click plug-in, with clips", {"DigiclikAAX"}, true, true, false, true},
      {"click plug-in and an EQ", {"DigiclikAAX", "AvidEQ3 "}, false, true, false, true},
      {"without --no-click", {"DigiclikAAX"}, false, false, false, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    RevOrderInputs in;
    in.no_click = k.no_click;
    in.rows = {row("Click"), row("Vox")};
    if (!k.plugins.empty()) in.plugin_signatures["Click"] = k.plugins;
    std::vector<RevTrack> tracks = {track("Vox", "Vox")};
    if (k.clips) tracks.push_back(track("Click", "Click"));
    const Ordered o = order(in, tracks);
    EXPECT_EQ(o.counts.click_tracks_left_out, k.left_out ? 1u : 0u);
    EXPECT_EQ(o.notes.click_track_names, k.left_out ? RevTextList{"Click"} : RevTextList{});
    EXPECT_EQ(o.stage.tracks.size(), k.left_out ? 1u : 2u);
    EXPECT_EQ(o.notes.click_mixed_tracks, k.mixed ? RevTextList{"Click"} : RevTextList{});
  }
  // A strip with a send to something, or a second row of the same name, is not a click track.
  RevOrderInputs in;
  in.no_click = true;
  in.rows = {row("Click"), row("Click 2")};
  in.with_sends = {"Click 2"};
  EXPECT_EQ(order(in, {}).counts.click_tracks_left_out, 1u);
}

// Basic folders take their place before the first track of a later row; marks; leaving out.
TEST(RevTrackOrder, FoldersAndMarks) {
  RevOrderInputs in;
  in.rows = {row("A"), row("B", ptxread::kAudioStrip, "", 0), row("C")};
  in.track_rows = {{"Folder", 11, 0, 1, 1}, {"Empty folder", 11, 0, 1, 2}, {"A", 1, 0, 0, 3},
                   {"Not flagged", 11, 0, 0, 4}, {"B", 1, 0, 0, 5}, {"C", 1, 0, 0, 6}, {"End", 11, 0, 1, 7}};
  in.inactive_names = {"C"};
  in.voice_off = {"A"};
  Ordered o = order(in, {track("A", "A"), track("B", "B"), track("C", "C")});
  EXPECT_EQ(names(o.stage.tracks), (std::vector<std::string>{"Folder", "Empty folder", "A", "B", "C", "End"}));
  EXPECT_EQ(o.stage.channel_counts.at("Folder"), 2);
  EXPECT_EQ(o.stage.channel_counts.count("Not flagged"), 0u);
  EXPECT_EQ(o.counts.inactive_tracks, 2u);
  EXPECT_EQ(o.counts.voice_off_tracks, 1u);
  EXPECT_EQ(o.stage.tracks[2].voice_off, 1);
  EXPECT_EQ(o.stage.tracks[3].inactive, 1);
  EXPECT_EQ(o.stage.tracks[4].inactive, 1);
  EXPECT_EQ(o.order.inactive_names, (std::set<std::string>{"B", "C"}));
}

// --skip-hidden-tracks keeps a hidden aux a written track sends to, and leaves out the rest;
// a track both hidden and inactive is listed as inactive.
TEST(RevTrackOrder, HiddenAndInactiveLeftOut) {
  RevOrderInputs in;
  in.rows = {row("Vox"), row("Aux"), row("Verb"), row("Gone"), row("Both", ptxread::kAudioStrip, "", 0)};
  in.skip_hidden = true;
  in.skip_inactive = true;
  const std::set<std::string> hidden = {"Aux", "Verb", "Gone", "Both"};
  in.hidden = [hidden](const RevTrack& t) { return hidden.count(t.pt_name) > 0; };
  in.needs = {{"Vox", {"Aux"}}, {"Aux", {"Verb"}}, {"Gone", {"Vox"}}};
  const Ordered o = order(in, {track("Vox", "Vox"), track("Aux [L]", "Aux"), track("Aux [R]", "Aux"),
                               track("Verb", "Verb"), track("Gone", "Gone"), track("Both", "Both")});
  EXPECT_EQ(names(o.stage.tracks), (std::vector<std::string>{"Vox", "Aux [L]", "Aux [R]", "Verb"}));
  EXPECT_EQ(o.notes.kept_needed, (RevTextList{"Aux (Vox needs it)", "Verb (Aux needs it)"}));
  EXPECT_EQ(o.notes.hidden_left_out, (RevTextList{"Gone"}));
  EXPECT_EQ(o.notes.inactive_left_out, (RevTextList{"Both"}));
  // Without either option nothing is left out.
  in.skip_hidden = in.skip_inactive = false;
  EXPECT_EQ(order(in, {track("Vox", "Vox"), track("Gone", "Gone")}).stage.tracks.size(), 5u);
}

// What a track needs: the aux taking the bus its send feeds (the strip's track is the mix record
// whose fader lies inside the strip), and the track feeding the bus that keys its plug-in.
TEST(RevTrackOrder, TracksNeedWhatTheyFeedAndAreKeyedBy) {
  auto strip = [](const std::string& name, const std::string& input, const std::string& output,
                  std::vector<std::string> sends, uint64_t start) {
    ptxread::StripRouting sr;
    sr.name = name;
    sr.input_name = input;
    sr.output_name = output;
    for (const std::string& s : sends) {
      ptxread::SendRec send;
      send.name = s;
      sr.sends.push_back(send);
    }
    sr.strip_start = start;
    sr.strip_end = start + 100;
    return sr;
  };
  const std::vector<ptxread::StripRouting> strips = {
      strip("Audio 1", "In 1", "Out 1-2", {"Verb Bus"}, 1000), strip("Verb", "Verb Bus", "Out 1-2", {}, 2000),
      strip("Kick", "In 2", "Key Bus", {}, 3000), strip("Bass", "In 3", "Out 1-2", {}, 4000)};
  ptxread::TrackMix vox;
  vox.name = "Vox";
  vox.found = 1;
  vox.fader_offset = 1050;  // the strip "Audio 1" is Vox's
  ptxread::IoPath key_bus;
  key_bus.id = 77;
  key_bus.kind = ptxread::kPathBus;
  key_bus.name = "Key Bus";
  key_bus.channels = {5, 6};
  ptxread::IoPath hw = key_bus;  // a hardware path on the same numbers reaches no bus channel
  hw.id = 78;
  hw.kind = ptxread::kPathHwOut;
  hw.name = "Out 1-2";
  ptxread::PluginInsert comp;
  comp.has_key_path = 1;
  comp.key_path_id = {77, 0};
  RevInsertFacts on_bass;
  on_bass.track_name = "Bass";
  const auto needs = revconv::track_needs(strips, {vox}, {key_bus, hw}, {comp}, {on_bass});
  EXPECT_EQ(needs.at("Vox"), (std::set<std::string>{"Out 1-2", "Verb"}));
  EXPECT_EQ(needs.at("Bass"), (std::set<std::string>{"Kick", "Out 1-2"}));
  EXPECT_EQ(needs.at("Kick"), (std::set<std::string>{"Key Bus"}));
  EXPECT_EQ(needs.count("Audio 1"), 0u);
}

// The second folding says how many playlists it folded; the fold dump lists the track rows and
// the rebuilt list (before the Basic folders join it) on standard error.
TEST_F(RevTrackOrderTest, FoldLineAndDump) {
  RevOrderInputs in;
  in.rows = {row("Bass")};
  in.track_rows = {{"Bass", 1, 3, 0, 1}, {"Folder", 11, 0, 1, 2}};
  in.debug_fold = true;
  RevTrack alt = track("Bass.02", "");
  alt.parent = "Bass";
  alt.playlist_name = "Bass.02";
  ::testing::internal::CaptureStderr();
  const Ordered o = order(in, {alt});
  const std::string dump = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(sink_.text_, "  1 alternate playlist(s) folded into a parent that has no clips of its own\n");
  EXPECT_EQ(dump, "FOLD row 0 type 01 w3 'Bass'\nFOLD row 1 type 0b w0 'Folder'\nFOLD outt 0 name 'Bass' pt 'Bass'\n");
  EXPECT_EQ(names(o.stage.tracks), (std::vector<std::string>{"Bass", "Folder"}));
}

}  // namespace
}  // namespace korrin
