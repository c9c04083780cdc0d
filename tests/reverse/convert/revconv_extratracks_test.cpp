// The extra track forms: a frozen track delivered frozen with its freeze text held in memory (and
// why one is converted unfrozen), the video tracks with their items and files, the return tracks
// and the solo track; GAM250's video track through the whole driver.
#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/ptx_revcounts.h"
#include "base/ptx_revutil_text.h"
#include "convert/ptx_revconv.h"
#include "convert/ptx_revconv_extratracks.h"
#include "convert/ptx_revconv_state.h"
#include "convert/ptx_revconv_trackblock.h"
#include "platform/process.h"
#include "rev_run.h"
#include "timeline_support.h"
#include "support/media_tools.h"
#include "support/support.h"
#include "write/ptx_revutil_levels.h"

namespace korrin {
namespace {

namespace fs = std::filesystem;

bool holds(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Each row gives freeze_refusal one set of circumstances and the exact words it must answer. An
// empty answer means the track can stay frozen, and that is the one outcome for which the test
// looks at the path and length handed back through the last two arguments.
TEST(RevconvExtraTracks, WhyAFrozenTrackIsConvertedUnfrozen) {
  testing::TempDir dir;
  const std::string there = (dir.path() / "Vox-FZ01.wav").string();
  testing::write_file(there, "RIFF");
  // Joins folder and name without asking whether the file exists, so the "not on disk" answers
  // have to come from freeze_refusal itself. Vox-FZ01.wav is the one file made here. Its content
  // is just "RIFF", because the length comes from the stand-alone function below and not from the
  // audio.
  const auto find = [&dir](const std::string& name) { return (dir.path() / name).string(); };
  const auto seconds = [](const std::string&) { return 2.5; };
  const auto none = [](const std::string&) { return 0.0; };
  const auto r = [](const char* file) { return RevFreezeRender{file, 0, 0}; };
  struct Case {
    std::vector<RevFreezeRender> renders;
    bool lanes, surround, readable;
    std::string reason;
  };
  // Neither file of the first row exists, yet the answer is about the two sides, so that is judged
  // by the names before the disk matters. An empty list gets the same answer as a list of three.
  // The lanes, surround and unreadable rows use the file that does exist, so each differs from the
  // accepted last row in one flag.
  const Case cases[] = {
      {{r("Vox-FZ01.L.wav"), r("Vox-FZ01.R.wav")}, false, false, true,
       "its render is two mono files, one per side (not supported yet)"},
      {{r("Vox-FZ01.wav"), r("Vox-FZ01.wav")}, false, false, true,
       "its freeze record places more than one render (not measured yet)"},
      {{}, false, false, true, "its freeze record places more than one render (not measured yet)"},
      {{r("a-FZ.wav"), r("b-FZ.wav"), r("c-FZ.wav")}, false, false, true,
       "its freeze record places more than one render (not measured yet)"},
      {{r("Vox_01.wav")}, false, false, true, "its render could not be identified in the session"},
      {{r("Gone-FZ01.wav")}, false, false, true, "its render \"Gone-FZ01.wav\" is not on disk"},
      {{r("../Vox-FZ01.wav")}, false, false, true, "its render \"../Vox-FZ01.wav\" is not on disk"},
      {{r("Vox-FZ01.wav")}, true, false, true, "it has alternate playlist lanes"},
      {{r("Vox-FZ01.wav")}, false, true, true, "it feeds a surround panner"},
      {{r("Vox-FZ01.wav")}, false, false, false, "its render could not be read"},
      {{r("Vox-FZ01.wav")}, false, false, true, ""},
  };
  for (const Case& c : cases) {
    std::string path;
    // A start value that no outcome expects: the accepted row must replace it with 2.5, so a
    // length left unset would show.
    double length = -1;
    // The two lambdas have different types, so one is wrapped in a std::function and the other
    // converts to it. The function that answers 0.0 seconds stands for a render that could not be
    // read.
    EXPECT_EQ(revconv::freeze_refusal(c.renders, c.lanes, c.surround, find,
                                      c.readable ? std::function<double(const std::string&)>(seconds) : none, path,
                                      length),
              c.reason)
        << (c.renders.empty() ? "none" : c.renders.front().file);
    if (c.reason.empty()) {
      EXPECT_EQ(path, there);
      EXPECT_EQ(length, 2.5);
    }
  }
}

// A frozen track of the running conversion: its render in the audio folder, asked for twice.
class RevFrozen : public ::testing::Test {
 protected:
  void SetUp() override {
    // The conversion state is shared by the whole process, so it is cleared before the fields
    // below are filled in, and again in TearDown, which gtest also runs when SetUp skips the test.
    revconv::reset_state();
    RevState& s = revconv::state();
    s.keep_frozen = true;
    s.audio_dir = dir_.path().string();
    s.session_dir = dir_.path().parent_path().string();
    if (!testing::media_tools_run()) GTEST_SKIP() << "sox makes these media";
    // A stereo render of 1.5 seconds. The LENGTH and FREEZE lines expected below come from this
    // figure, so changing it here changes them too.
    ASSERT_TRUE(testing::run_tool({"sox", "-n", "-r", "48000", "-b", "16", "-c", "2",
                                   (dir_.path() / "Vox-FZ01.wav").string(), "synth", "1.5", "sine", "440"}));
    // Renders and their places are found by track name. Vox has one stereo file placed at 4
    // seconds. Pad has a left and a right file, which are not made on disk and have no place,
    // since Pad is refused before either is needed.
    s.tracks.freeze_render_lists["Vox"] = {"Vox-FZ01.wav"};
    s.tracks.freeze_render_positions["Vox"] = {4.0};
    s.tracks.freeze_render_lists["Pad"] = {"Pad-FZ01.L.wav", "Pad-FZ01.R.wav"};
    vox_.name = vox_.pt_name = "Vox";
    pad_.name = pad_.pt_name = "Pad";
  }
  void TearDown() override { revconv::reset_state(); }
  testing::TempDir dir_;
  RevTrack vox_, pad_;
};

TEST_F(RevFrozen, TheFreezeTextIsHeldInMemoryAndCarriedByTheBlock) {
  RevState& s = revconv::state();
  // The returned pointer is the way in to the freeze text: the caller appends the track's original
  // plug-ins and items to it, and freeze_block later writes that text out. A null pointer tells
  // the caller that the track is converted unfrozen. The second call must give the same buffer, or
  // text already added would be lost.
  std::string* text = revconv::frozen_items(vox_, 3);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(revconv::frozen_items(vox_, 3), text) << "the same answer every time";
  *text += "    <FXCHAIN\n    >\n    <ITEM\n    >\n";
  std::string out;
  revconv::freeze_block(out, vox_, 3);
  // Everything before the render's own item must be the freeze block, holding the appended text
  // unchanged. If that item were absent, find would give npos, the whole output would be compared,
  // and the check would fail.
  EXPECT_EQ(out.substr(0, out.find("    <ITEM\n      POSITION 4")),
            "    <FREEZE 0\n    <FXCHAIN\n    >\n    <ITEM\n    >\n    >\n");
  const std::string wav = (dir_.path() / "Vox-FZ01.wav").string();
  // The place of 4 seconds comes from the fixture and the 1.5 seconds from the render's real
  // length, and both return in the item's FREEZE line. The track's index is 3; the item's IGUID is
  // built from 0x465A0000 + 48, and its GUID from that number plus 0x10000, so the two cannot be
  // equal numbers.
  for (const std::string& line : std::vector<std::string>{"      POSITION 4.0000000000\n", "      LENGTH 1.5000000000\n",
                                 "      FREEZE 4.0000000000 1.5000000000 0\n", "      LOCK 1\n",
                                 "      IGUID " + revutil::guid_text(0x465A0000 + 48) + "\n",
                                 "      GUID " + revutil::guid_text(0x465A0000 + 48 + 0x10000) + "\n",
                                 "        FILE " + revutil::quote_rpp(wav) + "\n"})
    EXPECT_TRUE(holds(out, line)) << line << out;
  // frozen_items was asked twice and the block written once, and the track still counts as one.
  EXPECT_EQ(s.counts.frozen_kept, 1u);
  // Nothing is written beside the project or the session: the audio folder holds the render only.
  size_t files = 0;
  for (const auto& e : fs::directory_iterator(dir_.path())) files += e.is_regular_file() ? 1 : 0;
  EXPECT_EQ(files, 1u);

  // Two mono renders: converted unfrozen, the reason kept for the summary.
  EXPECT_EQ(revconv::frozen_items(pad_, 4), nullptr);
  EXPECT_EQ(s.notes.frozen_unfrozen.at("Pad"), "its render is two mono files, one per side (not supported yet)");
  std::string none;
  revconv::freeze_block(none, pad_, 4);
  EXPECT_TRUE(none.empty());
}

TEST_F(RevFrozen, TheTrackBlockWritesItsItemsIntoTheFreezeText) {
  // write_track_block reaches its helpers through these hooks. The two freeze functions are the
  // real ones, while the MIDI writer is replaced by one that adds a recognisable item, so the test
  // can see where the block puts it.
  RevTrackBlocks& tb = revconv::track_blocks();
  tb.frozen_items = revconv::frozen_items;
  tb.freeze_block = revconv::freeze_block;
  tb.midi_items = [](std::string& out, const RevTrack&, int) { out += "    <ITEM\n      NAME \"played\"\n    >\n"; };
  std::string out;
  revconv::write_track_block(out, vox_, 0);
  const size_t freeze = out.find("    <FREEZE 0\n");
  ASSERT_NE(freeze, std::string::npos) << out;
  // The opening line is 14 characters long: four spaces, the nine of "<FREEZE 0" and the line
  // break. An item found exactly there is the first thing inside the block. As find gives the
  // first match, an item written ahead of the block would also fail here.
  EXPECT_EQ(out.find("    <ITEM\n      NAME \"played\""), freeze + 14) << "the items are inside the freeze block only\n" << out;
  EXPECT_NE(out.find("NAME \"Freeze 1\""), std::string::npos);
  // The render's item has to come before the last closing line of the output, which is the one
  // that ends the track.
  EXPECT_LT(out.find("NAME \"Freeze 1\""), out.rfind("  >\n"));
  // The hooks live in a shared object, so the replaced MIDI writer is taken out again before
  // another test writes a track.
  revconv::reset_track_blocks();
}

TEST_F(RevFrozen, ACheckRunWritesTheFreezeBlockEmpty) {
  // In a check run the caller still gets a buffer and may append to it as usual, but the text does
  // not reach the output.
  revconv::state().check = true;
  std::string* text = revconv::frozen_items(vox_, 0);
  ASSERT_NE(text, nullptr);
  *text += "    <FXCHAIN\n    >\n";
  std::string out;
  revconv::freeze_block(out, vox_, 0);
  EXPECT_EQ(out.substr(0, 22), "    <FREEZE 0\n    >\n  ");
}

TEST_F(RevFrozen, WithoutTheOptionNothingIsFrozen) {
  revconv::state().keep_frozen = false;
  EXPECT_EQ(revconv::frozen_items(vox_, 0), nullptr);
  // Leaving the option off is a choice and not a refusal, so no reason is noted for the summary.
  EXPECT_TRUE(revconv::state().notes.frozen_unfrozen.empty());
}

TEST(RevconvExtraTracks, VideoFilesAreLookedForByTheirPlainName) {
  testing::TempDir dir;
  fs::create_directories(dir.path() / "Video Files");
  testing::write_file(dir.path() / "Video Files" / "cut.mp4", "x");
  fs::create_directories(dir.path() / "other");
  const std::string elsewhere = (dir.path() / "other" / "elsewhere.mov").string();
  testing::write_file(elsewhere, "x");
  const std::string folder = dir.path().string();
  std::vector<std::string> asked;
  // Stands for the search among the audio files. It writes down each name it is asked for and
  // answers with a path that does not exist, so a file can be found only in the "Video Files"
  // folder or at its stored path.
  const auto audio = [&asked](const std::string& name) {
    asked.push_back(name);
    return std::string("/nowhere/" + name);
  };
  struct Case {
    std::string name, stored, found;
    uint32_t outside, missing;
  };
  // A file that is not found comes back under the name it was asked by and is counted as missing.
  // The name with ".." would reach a real file if it were joined to "Video Files", and the
  // relative stored path would if joined to the session's folder, so these two rows show that
  // neither is followed. Server and pipe paths are turned down in the same way.
  const Case cases[] = {
      {"cut.mp4", "", folder + platform::path_separator() + "Video Files" + platform::path_separator() + "cut.mp4", 0, 0},
      {"elsewhere.mov", elsewhere, elsewhere, 1, 0},
      {"gone.mov", "", "gone.mov", 0, 1},
      {"../other/elsewhere.mov", "", "../other/elsewhere.mov", 0, 1},
      {"x.mov", "//server/share/x.mov", "x.mov", 0, 1},
      {"x.mov", "\\\\.\\pipe\\x.mov", "x.mov", 0, 1},
      {"elsewhere.mov", "other/elsewhere.mov", "elsewhere.mov", 0, 1},
  };
  for (const Case& c : cases) {
    asked.clear();
    RevCounts counts;
    EXPECT_EQ(revconv::locate_video_file(c.name, audio, folder, c.stored, counts), c.found) << c.name;
    EXPECT_EQ(counts.video_files_outside, c.outside) << c.name;
    EXPECT_EQ(counts.video_files_missing, c.missing) << c.name;
    // The audio search is asked exactly once for a plain name, even when the file turns up
    // elsewhere, and not at all for a name with a slash in it.
    EXPECT_EQ(asked.size(), c.name.find('/') == std::string::npos ? 1u : 0u) << c.name << ": one plain name, or none";
  }
  // Windows device names count whatever their folder, letter case or extension, so both NUL.mp4
  // and com1 are caught. A plain absolute path on a drive or under /media is not.
  for (const auto& [path, remote] : std::vector<std::pair<std::string, bool>>{
           {"//host/x.mp4", true}, {"\\\\host\\x.mp4", true}, {"smb://host/x.mp4", true}, {"/dev/zero", true},
           {"C:/Video/NUL.mp4", true}, {"D:/Video/com1", true}, {"D:/Video/cut.mp4", false}, {"/media/cut.mp4", false}})
    EXPECT_EQ(revconv::is_remote_or_device_path(path), remote) << path;
}

// The least a video writer needs: one known file and a frame rate. The locate function returns the
// name unchanged, so the FILE lines in the output show the bare name and no disk is touched.
RevVideoInputs video_inputs(std::vector<std::string> tracks) {
  RevVideoInputs in;
  in.tracks = std::move(tracks);
  in.file_names = {"cut.mp4"};
  in.timecode_rate_code = 3;  // 30 frames a second
  in.locate = [](const std::string& name) { return name; };
  return in;
}

// Gives the rest of the line after each occurrence of head. The search is not tied to the start of
// a line, so head should carry its indent and keyword. On a last line without a line break the
// length runs past the end, and substr stops at the end of the text.
std::vector<std::string> lines_starting(const std::string& text, const std::string& head) {
  std::vector<std::string> out;
  for (size_t at = text.find(head); at != std::string::npos; at = text.find(head, at + 1))
    out.push_back(text.substr(at + head.size(), text.find('\n', at) - at - head.size()));
  return out;
}

TEST(RevconvExtraTracks, VideoTracksAndTheirItems) {
  // Of three video tracks, the one Pro Tools plays plays; the others are muted.
  RevVideoInputs in = video_inputs({"V1", "V2", "V3"});
  // The played values add up to one, so V2 is taken as the one playing and the two others are
  // written muted.
  in.played = {{"V1", 0}, {"V2", 1}, {"V3", 0}};
  RevCounts counts;
  std::string out;
  revconv::write_video_tracks(out, in, counts);
  EXPECT_EQ(lines_starting(out, "    MUTESOLO "), (std::vector<std::string>{"1 0 0", "0 0 0", "1 0 0"}));
  EXPECT_EQ(counts.video_tracks_muted, 2u);
  EXPECT_EQ(lines_starting(out, "  <TRACK "),
            (std::vector<std::string>{revutil::guid_text(70000), revutil::guid_text(70001), revutil::guid_text(70002)}));
  EXPECT_EQ(lines_starting(out, "    MAINSEND "), (std::vector<std::string>{"0 0", "0 0", "0 0"}));
  // Played values that do not add up to one mute nothing.
  in.played["V3"] = 1;
  // The writer appends to the text and adds to the counts, so both are emptied before each new run
  // whose totals are checked.
  counts = {};
  out.clear();
  revconv::write_video_tracks(out, in, counts);
  EXPECT_EQ(counts.video_tracks_muted, 0u);

  // Placements without clips reach to the next placement, the last to the audio's end.
  in = video_inputs({"V1"});
  // Given out of order, at frames 900, 0 and 300. The writer sorts them, and at 30 frames a second
  // they start at 0, 10 and 30 seconds. Each lasts until the next, giving 10 and 20 seconds, and
  // the last runs to the audio's end: 200 - 30 = 170. The one whose final field is 1 is written
  // locked.
  in.placements = {{0, 7, 900, -2, 0}, {0, 7, 0, -2, 1}, {0, 7, 300, -2, 0}};
  in.audio_end = 200;
  counts = {};
  out.clear();
  revconv::write_video_tracks(out, in, counts);
  EXPECT_EQ(lines_starting(out, "      POSITION "), (std::vector<std::string>{"0.0000000000", "10.0000000000", "30.0000000000"}));
  EXPECT_EQ(lines_starting(out, "      LENGTH "), (std::vector<std::string>{"10.0000000000", "20.0000000000", "170.0000000000"}));
  // With no clip to give an offset, each item starts in the file at its own place on the timeline,
  // so the picture runs on unbroken across the items.
  EXPECT_EQ(lines_starting(out, "      SOFFS "), (std::vector<std::string>{"0.0000000000", "10.0000000000", "30.0000000000"}));
  EXPECT_EQ(lines_starting(out, "      LOCK "), (std::vector<std::string>{"1"}));
  EXPECT_EQ(lines_starting(out, "        FILE "), (std::vector<std::string>(3, "\"cut.mp4\"")));
  EXPECT_EQ(counts.video_items, 3u);
  // The audio now ends 5 seconds after the last placement starts, which is less than the minimum
  // length, so the item gets 60 seconds instead.
  in.audio_end = 35;
  out.clear();
  revconv::write_video_tracks(out, in, counts);
  EXPECT_EQ(lines_starting(out, "      LENGTH ").back(), "60.0000000000") << "at least a minute";

  // A placement of a clip takes the clip's length and offset and name; the session's frame rate
  // replaces the timecode's; middle-model output carries the placement.
  in = video_inputs({"Movie 2"});
  in.video_rate = 25;
  in.model_output = true;
  // The second field picks the clip, counted from 0, so 1 means "Movie-2" with its offset of 25
  // frames and length of 250. At the session's 25 frames a second, frame 50 becomes 2 seconds, the
  // offset 1 second and the length 10. The timecode's rate of 30 would have put the start at 1.67
  // seconds.
  in.placements = {{0, 1, 50, -2, 0}};
  std::vector<std::string> bases;
  in.clips_of = [&bases](const std::string& base) {
    bases.push_back(base);
    return base == "Movie" ? std::vector<ptxread::VideoClip>{{"Movie", 0, 100, 0}, {"Movie-2", 25, 250, 0}}
                           : std::vector<ptxread::VideoClip>{};
  };
  counts = {};
  out.clear();
  revconv::write_video_tracks(out, in, counts);
  // The track's full name is tried first. As it has no clips, the number at its end is dropped and
  // the clips of "Movie" are used.
  EXPECT_EQ(bases, (std::vector<std::string>{"Movie 2", "Movie"}));
  EXPECT_EQ(lines_starting(out, "      POSITION "), (std::vector<std::string>{"2.0000000000"}));
  EXPECT_EQ(lines_starting(out, "      LENGTH "), (std::vector<std::string>{"10.0000000000"}));
  EXPECT_EQ(lines_starting(out, "      SOFFS "), (std::vector<std::string>{"1.0000000000"}));
  EXPECT_EQ(lines_starting(out, "      NAME "), (std::vector<std::string>{"\"Movie-2\""}));
  EXPECT_EQ(lines_starting(out, "        VIDEO_PLACEMENT "),
            (std::vector<std::string>{"start_frames=50 clip=1 offset_frames=25 length_frames=250"}));
  EXPECT_EQ(counts.video_frame_rate, 25);

  // Placements without a known file give no item, and are counted.
  in = video_inputs({"V1"});
  in.file_names.clear();
  in.placements = {{0, 0, 0, -2, 0}};
  counts = {};
  out.clear();
  revconv::write_video_tracks(out, in, counts);
  EXPECT_FALSE(holds(out, "<ITEM"));
  EXPECT_EQ(counts.video_files_unrecognized, 1u);
}

TEST(RevconvExtraTracks, ReturnAndSoloTracks) {
  revconv::reset_state();
  RevReturnInputs in;
  in.destinations = {"Bus 3-4", "Key Bus"};
  // A bus that feeds a key input still gets its return track, but with its main send off (0 0
  // below), so the key signal does not reach the master, while the ordinary bus keeps 1 0.
  in.key_source_buses = {"Key Bus"};
  std::vector<std::string> received;
  in.receives = [&received](std::string& out, const std::string& name) {
    received.push_back(name);
    out += "    AUXRECV 0 0 1 0 0 0 0 0 0 -1:U 4177951 -1 ''\n";
  };
  std::string out;
  revconv::write_return_tracks(out, in);
  EXPECT_EQ(lines_starting(out, "  <TRACK "),
            (std::vector<std::string>{"{EF76CDBA-8A4C-6576-D936-611ECAFA5E82}", revutil::guid_text(50002)}));
  EXPECT_EQ(lines_starting(out, "    NAME "), (std::vector<std::string>{"\"Bus 3-4\"", "\"Key Bus\""}));
  EXPECT_EQ(lines_starting(out, "    MAINSEND "), (std::vector<std::string>{"1 0", "0 0"}));
  EXPECT_EQ(lines_starting(out, "    VOLPAN "), (std::vector<std::string>{"1.000000 0 -1 -1 1", "1.000000 0 -1 -1 1"}));
  // The receives are requested once for each destination, in the order of the list.
  EXPECT_EQ(received, in.destinations);
  EXPECT_EQ(lines_starting(out, "    TRACKID ").front(), revutil::guid_text(60001));

  // A destination with a stereo mixer record takes its fader and knobs, moved by the pan-law fit
  // when REAPER's law cannot follow the session's.
  std::vector<ptxread::TrackMix> mixes(1);
  mixes[0].name = "Verb";
  mixes[0].found = 1;
  mixes[0].stereo = 1;
  mixes[0].fader_db = -6;
  mixes[0].pan = -50;
  mixes[0].pan_right = 50;
  // The writer finds a destination's mixer record by name through this shared pointer. It points
  // at a local vector, so it has to be set back to null before the test ends.
  revconv::track_blocks().mixes = &mixes;
  RevReturnInputs verb;
  verb.destinations = {"Verb"};
  out.clear();
  revconv::write_return_tracks(out, verb);
  // -6 dB is a gain of 10^(-6/20) = 0.501187, and the knobs at -50 and 50 percent become -0.5 and
  // 0.5.
  EXPECT_EQ(lines_starting(out, "    VOLPAN "), (std::vector<std::string>{"0.501187 0 -1 -0.500000 0.500000"}));
  EXPECT_EQ(lines_starting(out, "    PANMODE "), (std::vector<std::string>{"6"}));
  // The pan settings are shared too. Under these the knobs cannot be copied as they are, so the
  // written values must differ from the ones above, and the track is counted and described in the
  // notes. The defaults are put back afterwards, because the next check expects plain -0.5 and 0.5
  // again.
  revutil::pan_settings() = revutil::pan_settings_for_index(1);
  out.clear();
  revconv::write_return_tracks(out, verb);
  EXPECT_NE(lines_starting(out, "    VOLPAN ").front(), "0.501187 0 -1 -0.500000 0.500000");
  EXPECT_EQ(revconv::state().counts.pan_fit_tracks, 1u);
  EXPECT_EQ(revconv::state().notes.pan_fit_tracks_text.rfind("\n        Verb: pan knobs 50.00%L / 50.00%R written ", 0), 0u)
      << revconv::state().notes.pan_fit_tracks_text;
  revutil::pan_settings() = revutil::PanSettings{};
  // Muted, with its level in a volume lane: written muted at unity, its envelope after the chain.
  mixes[0].muted = 1;
  mixes[0].volume_lane.points = {{0, -60}, {48000, 0}};
  out.clear();
  revconv::write_return_tracks(out, verb);
  // The fader's 0.501187 gives way to unity because the level is now in the envelope, and keeping
  // both would apply two gains.
  EXPECT_EQ(lines_starting(out, "    VOLPAN "), (std::vector<std::string>{"1.000000 0 -1 -0.500000 0.500000"}));
  EXPECT_EQ(lines_starting(out, "    MUTESOLO "), (std::vector<std::string>{"1 0 0"}));
  EXPECT_EQ(lines_starting(out, "    AUTOMODE "), (std::vector<std::string>{"1"}));
  EXPECT_TRUE(holds(out, "    <VOLENV2\n")) << out;
  revconv::track_blocks().mixes = nullptr;

  struct Case {
    uint32_t muted_solos, kept;
    bool added;
  };
  // The extra track is made when soloed tracks were muted and no other solo was kept. With one
  // solo kept, that track already silences the rest, and with no muted solo there is nothing to
  // stand in for.
  for (const Case& c : {Case{1, 0, true}, Case{2, 1, false}, Case{0, 0, false}}) {
    RevCounts counts;
    RevNotes notes;
    counts.solo_muted_tracks = c.muted_solos;
    counts.solos_kept = c.kept;
    std::string solo;
    revconv::write_solo_track(solo, counts, notes);
    EXPECT_EQ(notes.solo_track_added, c.added ? 1 : 0);
    EXPECT_EQ(solo.empty(), !c.added);
    if (c.added) {
      // The track is itself soloed (the 2 in MUTESOLO) and holds no items, so it keeps the
      // unsoloed tracks silent in REAPER without making a sound.
      EXPECT_EQ(solo,
                "  <TRACK {610AFE78-B90E-F9C8-8367-74A84B34A2D8}\n    NAME \"Pro Tools solo (the soloed tracks were "
                "muted)\"\n    VOLPAN 1 0 -1 -1 1\n    MUTESOLO 0 2 0\n    IPHASE 0\n    ISBUS 0 0\n    NCHAN 2\n"
                "    MAINSEND 1 0\n  >\n");
    }
  }
  revconv::reset_state();
}

// GAM250's video track is the project's first, moved there after the project was written.
class RevVideoRun : public revtest::RevTest {};

TEST_F(RevVideoRun, Gam250VideoTrackComesFirst) {
  if (testing::fixtures_dir().empty()) GTEST_SKIP() << "no fixtures";
  revdecoders::bound() = revdecoders::built();
  const RevOptions o = [this] {
    RevOptions options;
    options.input = (testing::fixtures_dir() / "ptx/modern/GAM250/GAM 250 Final Project.ptx").string();
    options.output = (out_dir_.path() / "gam.rpp").string();
    return options;
  }();
  ASSERT_TRUE(revtest::went_on(run(o)));
  const std::string text = testing::read_file(o.output);
  const size_t first = text.find("  <TRACK ");
  ASSERT_NE(first, std::string::npos);
  // Takes the text from the first track's opening line to its closing line, so the checks on it
  // prove that the video track is the first one and not merely present.
  const std::string video = text.substr(first, text.find("\n  >\n", first) - first);
  EXPECT_EQ(video.substr(0, video.find('\n')), "  <TRACK {FF427829-B559-350F-1ABF-D69319ED55FD}");
  EXPECT_TRUE(holds(video, "\n    MAINSEND 0 0\n"));
  EXPECT_EQ(lines_starting(video, "      <SOURCE "), (std::vector<std::string>{"VIDEO"}));
  EXPECT_EQ(lines_starting(video, "      POSITION "), (std::vector<std::string>{"0.0000000000"}));
  // 3558 x 1001 / 30000 = 118.7186 seconds; the exact rate, 30000/1001, is the one checked in the
  // counts below.
  EXPECT_EQ(lines_starting(video, "      LENGTH "), (std::vector<std::string>{"118.7186000000"}))
      << "its clip's 3558 frames at 29.97 frames a second";
  // The video is not beside the session, so the item keeps the bare name and the file is counted
  // as missing, but the item is still written.
  EXPECT_EQ(lines_starting(video, "        FILE "), (std::vector<std::string>{"\"Half_Life_2_MP4_Convert.mp4\""}));
  const RevState& s = revconv::state();
  EXPECT_EQ(s.counts.video_frame_rate, 29.970029970029973);
  EXPECT_EQ(s.counts.video_files_missing, 1u);
  EXPECT_EQ(s.counts.video_items, 1u);
  for (const auto& e : fs::directory_iterator(out_dir_.path()))
    EXPECT_EQ(e.path().filename().string(), "gam.rpp") << "no patcher's file is left";
  EXPECT_FALSE(holds(run(o).console, "Video tracks NOT WRITTEN"));
}

// The video tracks' writer works from what the loading found: right after GAM250 is loaded,
// before any track is listed, its video track (named by its strip's activity) is written with
// its one placed clip.
TEST_F(RevVideoRun, TheWriterTakesTheVideoTracksTheLoadingFound) {
  if (testing::fixtures_dir().empty()) GTEST_SKIP() << "no fixtures";
  const auto gam = std::find_if(testing::real_sessions().begin(), testing::real_sessions().end(),
                                [](const testing::RealSession& r) { return std::string(r.key) == "GAM"; });
  ASSERT_NE(gam, testing::real_sessions().end());
  ASSERT_TRUE(revtest::load_real(*gam));
  RevState& s = revconv::state();
  // Confirms that the list of video tracks has not been filled yet, so whatever is written below
  // can come only from what the loading itself left in the state.
  ASSERT_TRUE(s.tracks.video_tracks.empty());
  std::string out;
  revconv::write_extra_tracks(out);
  EXPECT_EQ(lines_starting(out, "      <SOURCE "), (std::vector<std::string>{"VIDEO"})) << out;
  EXPECT_EQ(lines_starting(out, "      LENGTH "), (std::vector<std::string>{"118.7186000000"})) << out;
  EXPECT_EQ(s.counts.video_items, 1u);
  s.session.reset();
  revconv::reset_state();
}

}  // namespace
}  // namespace korrin
