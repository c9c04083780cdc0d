// Projects made at test time, converted by faltrix and read back by the clip, MIDI, group and
// video decoders: an item's volume as its clip's gain entry, a stretched and pitched item as a
// warp map and a pitch pair, a MIDI item's notes, a track group stored in both lists, and a
// video item's placement.
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "decode/ptx_ptxread_clipgain.h"
#include "decode/ptx_ptxread_groups.h"
#include "decode/ptx_ptxread_midi.h"
#include "decode/ptx_ptxread_model.h"
#include "decode/ptx_ptxread_video.h"
#include "support/cli_run.h"
#include "support/media_tools.h"
#include "support/plain_sessions.h"
#include "support/support.h"

namespace korrin::ptxread {
namespace {

namespace fs = std::filesystem;
using korrin::testing::data_of;

std::string wave_item(const char* position, const char* length, const char* file, const char* more) {
  return std::string("    <ITEM\n      POSITION ") + position + "\n      LENGTH " + length + "\n" + more +
         "      <SOURCE WAVE\n        FILE \"" + file + "\"\n      >\n    >\n";
}

const char* kHead = "<REAPER_PROJECT 0.1 \"7.0/linux\" 1700000000\n  SAMPLERATE 48000 0 0\n  TEMPO 120 4 4\n";

std::string converted(const korrin::testing::TempDir& dir, const std::string& text, const char* name) {
  const fs::path project = dir.path() / (std::string(name) + ".rpp");
  korrin::testing::write_file(project, text);
  const korrin::testing::ConvertedRun run = korrin::testing::convert_kept(project, dir.path() / name);
  EXPECT_EQ(run.outcome.code, 0) << run.outcome.out << run.outcome.err;
  return korrin::testing::plain_bytes(run.session);
}

TEST(PtxreadClipsRoundTrip, GainWarpPitchMidiAndGroup) {
  korrin::testing::TempDir dir;
  for (const char* file : {"vox.wav", "str.wav"})
    ASSERT_TRUE(korrin::testing::run_tool({"sox", "-n", "-r", "48000", "-b", "24", "-c", "1",
                                           (dir.path() / file).string(), "synth", "4", "sine", "440"}));
  std::string text = kHead;
  text += "  <TRACK\n    NAME \"Vox\"\n    GROUP_FLAGS 1 1\n" +
          wave_item("0", "1", "vox.wav", "      VOLPAN 0.5 0 1 -1\n") + "  >\n";
  text += "  <TRACK\n    NAME \"Str\"\n    GROUP_FLAGS 1 1\n" +
          wave_item("0", "2", "str.wav", "      PLAYRATE 0.5 1 2 -1 0 0.0025\n") + "  >\n";
  text += "  <TRACK\n    NAME \"Keys\"\n    <ITEM\n      POSITION 0\n      LENGTH 1\n      <SOURCE MIDI\n"
          "        HASDATA 1 960 QN\n";
  const int keys[4] = {0x3c, 0x3e, 0x40, 0x41}, velocities[4] = {0x60, 0x50, 0x40, 0x30};
  for (int k = 0; k < 4; ++k) {
    char on[64];
    std::snprintf(on, sizeof on, "        E 0 90 %02x %02x\n        E 480 80 %02x 00\n", keys[k], velocities[k], keys[k]);
    text += on;
  }
  text += "      >\n    >\n  >\n>\n";
  const std::string plain = converted(dir, text, "Mixed");
  ASSERT_FALSE(plain.empty());
  const uint8_t* b = data_of(plain);
  const uint64_t n = plain.size();

  // Item volume 0.5: the -6.0 dB entry faltrix wrote, found through the clip's gain field.
  std::map<std::string, std::pair<uint32_t, GainEntry>> gains;
  read_clip_gain_envelopes(b, n, gains);
  ASSERT_EQ(gains.size(), 1u);
  const GainEntry& vox = gains.begin()->second.second;
  ASSERT_EQ(vox.points.size(), 1u);
  EXPECT_NEAR(vox.points[0].db, -6.0, 0.05);
  std::map<std::string, double> first;
  read_clip_gain_names(b, n, first);
  EXPECT_EQ(first.size(), 1u);

  // Rate 0.5 with pitch +2: a warp map whose source runs at half the warped speed, and the pitch.
  std::map<std::string, std::vector<WarpNode>> nodes;
  std::map<std::string, double> origins;
  std::set<std::string> in_samples;
  read_clip_warp_maps(b, n, nodes, origins, in_samples);
  ASSERT_EQ(nodes.size(), 1u);
  const std::vector<WarpNode>& map = nodes.begin()->second;
  ASSERT_GE(map.size(), 2u);
  const WarpNode& last = map.back();
  ASSERT_GT(last.warped - map.front().warped, 0);
  EXPECT_NEAR((last.source_samples - map.front().source_samples) / (last.warped - map.front().warped), 0.5, 1e-6);
  std::map<std::string, double> pitch;
  read_clip_pitch(b, n, pitch);
  EXPECT_EQ(pitch, (std::map<std::string, double>{{nodes.begin()->first, 2.0}}));

  // Four notes with their ticks, keys and velocities; the clip placed on Keys at 0.
  SessionLists lists;
  ASSERT_EQ(walk_session(b, n, {}, lists), 1);
  ASSERT_EQ(lists.midi_regions.size(), 1u);
  const std::vector<SessionNote>& notes = lists.midi_regions[0].notes;
  ASSERT_EQ(notes.size(), 4u);
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(notes[k].position, 480000u * static_cast<unsigned>(k));
    EXPECT_EQ(notes[k].length, 480000u);
    EXPECT_EQ(notes[k].note, keys[k]);
    EXPECT_EQ(notes[k].velocity, velocities[k]);
  }
  std::vector<MidiChunk> chunks;
  read_midi_chunks(b, n, chunks);
  ASSERT_EQ(chunks.size(), 1u);
  EXPECT_EQ(chunks[0].notes, 4u);
  std::vector<MidiTrackPlacement> placed;
  read_midi_track_names(b, n, placed);
  ASSERT_EQ(placed.size(), 1u);
  EXPECT_EQ(placed[0].track, "Keys");
  EXPECT_EQ(placed[0].position, 0);

  // The group of two tracks, stored in the Mix and the Edit lists.
  std::vector<GroupRecord> groups;
  read_groups(b, n, groups);
  std::vector<const GroupRecord*> ours;
  for (const GroupRecord& g : groups)
    if (g.name != "<ALL>") ours.push_back(&g);
  ASSERT_EQ(ours.size(), 2u);
  for (const GroupRecord* g : ours) {
    EXPECT_EQ(g->members, (std::vector<uint32_t>{0, 1}));
    EXPECT_TRUE(g->active);
  }
}

// The video track of a faltrix session, named as the project track: a short name, and one of
// the 255 bytes a session keeps, which the video decoders read whole.
TEST(PtxreadClipsRoundTrip, VideoItemPlacement) {
  korrin::testing::TempDir dir;
  ASSERT_TRUE(korrin::testing::ffmpeg({"-f", "lavfi", "-i", "testsrc=size=320x240:rate=25", "-t", "4", "-pix_fmt", "yuv420p"},
                                      dir.path() / "v.mp4"));
  ASSERT_TRUE(korrin::testing::run_tool({"sox", "-n", "-r", "48000", "-b", "24", "-c", "1",
                                         (dir.path() / "vox.wav").string(), "synth", "2", "sine", "440"}));
  for (const std::string& film : {std::string("Film"), std::string(255, 'F')}) {
    SCOPED_TRACE(film.size());
    const std::string text = std::string(kHead) + "  <TRACK\n    NAME \"Vox\"\n" + wave_item("0", "1", "vox.wav", "") +
                             "  >\n  <TRACK\n    NAME \"" + film + "\"\n    <ITEM\n      POSITION 1\n      LENGTH 2\n"
                             "      <SOURCE VIDEO\n        FILE \"v.mp4\"\n      >\n    >\n  >\n>\n";
    const std::string plain = converted(dir, text, film.size() < 10 ? "Pictured" : "PicturedLong");
    ASSERT_FALSE(plain.empty());
    const uint8_t* b = data_of(plain);
    const uint64_t n = plain.size();
    std::vector<VideoPlacement> placements;
    std::vector<std::string> names;
    UnreadForm unread;
    read_video_placements(b, n, placements, names, &unread);
    EXPECT_FALSE(unread.found());
    ASSERT_EQ(names, std::vector<std::string>{film});
    ASSERT_EQ(placements.size(), 1u);
    EXPECT_NEAR(placements[0].start_frames, 25.0, 1.0) << "1 s at 25 fps";
    std::vector<std::string> files;
    read_video_file_name(b, n, files);
    EXPECT_EQ(files, std::vector<std::string>{"v.mp4"});
    std::map<std::string, int32_t> active;
    read_video_track_names(b, n, active, &unread);
    EXPECT_FALSE(unread.found());
    EXPECT_EQ(active, (std::map<std::string, int32_t>{{film, 1}}));
    EXPECT_EQ(read_video_rate(b, n), 25.0);
  }
}

}  // namespace
}  // namespace korrin::ptxread
