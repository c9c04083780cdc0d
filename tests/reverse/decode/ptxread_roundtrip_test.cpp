// A project made at test time, converted by faltrix and read back by the reverse converter's
// decoders: the same tracks, names and widths, placements at their samples, the fade-in's row
// read as a fade row, and the records the templates carry from the public-domain session.
#include <map>
#include <set>
#include <algorithm>
#include <string>

#include <gtest/gtest.h>

#include "decode/ptx_ptxread_model.h"
#include "decode/ptx_ptxread_settings.h"
#include "decode/ptx_ptxread_strips.h"
#include "decode/ptx_ptxread_tracks.h"
#include "support/cli_run.h"
#include "support/media_tools.h"
#include "support/plain_sessions.h"
#include "support/support.h"

namespace korrin::ptxread {
namespace {

namespace fs = std::filesystem;
using korrin::testing::data_of;

std::string item(const char* position, const char* length, const char* file, const char* more = "") {
  return std::string("    <ITEM\n      POSITION ") + position + "\n      LENGTH " + length + "\n" + more +
         "      <SOURCE WAVE\n        FILE \"" + file + "\"\n      >\n    >\n";
}

TEST(PtxreadRoundTrip, FaltrixSessionReadsBack) {
  korrin::testing::TempDir dir;
  for (const auto& [file, channels] : {std::pair{"gtr.wav", "1"}, std::pair{"keys.wav", "2"}})
    ASSERT_TRUE(korrin::testing::run_tool({"sox", "-n", "-r", "48000", "-b", "24", "-c", channels,
                                           (dir.path() / file).string(), "synth", "2", "sine", "440"}));
  std::string text = "<REAPER_PROJECT 0.1 \"7.0/linux\" 1700000000\n  SAMPLERATE 48000 0 0\n";
  text += "  <TRACK\n    NAME \"Gtr\"\n" + item("0", "0.5", "gtr.wav") +
          item("1", "0.5", "gtr.wav", "      FADEIN 1 0.01 0\n") + "  >\n";
  text += "  <TRACK\n    NAME \"Keys\"\n" + item("0.25", "1", "keys.wav") + "  >\n>\n";
  const fs::path project = dir.path() / "made.rpp";
  korrin::testing::write_file(project, text);
  const korrin::testing::ConvertedRun run = korrin::testing::convert_kept(project, dir.path() / "Made");
  ASSERT_EQ(run.outcome.code, 0) << run.outcome.out << run.outcome.err;
  const std::string plain = korrin::testing::plain_bytes(run.session);
  ASSERT_FALSE(plain.empty());
  const uint8_t* b = data_of(plain);
  const uint64_t n = plain.size();

  // Track rows in faltrix's layout (name + 72), with the widths the project gave.
  UnreadForm unread;
  std::vector<TrackRow> rows;
  read_track_rows(b, n, rows, &unread);
  EXPECT_FALSE(unread.found());
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].name, "Gtr");
  EXPECT_EQ(rows[1].name, "Keys");
  std::map<std::string, int> formats;
  read_track_formats(b, n, formats);
  ASSERT_EQ(formats.size(), 2u);
  EXPECT_LT(formats["Gtr"], formats["Keys"]) << "mono before stereo";

  // Placements: Gtr at 0 and 1 s, Keys' two channels at 0.25 s; no fade row is a placement.
  SessionLists lists;
  ASSERT_EQ(walk_session(b, n, {}, lists, &unread), 1);
  EXPECT_FALSE(unread.found()) << unread_form_text(unread, "faltrix");
  std::multimap<std::string, int64_t> placed;
  for (const SessionTrack& t : lists.tracks) placed.emplace(t.name, t.region.start);
  EXPECT_EQ(placed.count("Gtr"), 2u);
  EXPECT_EQ(placed.count("Keys"), 2u) << "one placement for each channel of the stereo track";
  std::vector<int64_t> gtr, keys;
  for (const auto& [name, start] : placed) (name == "Gtr" ? gtr : keys).push_back(start);
  std::sort(gtr.begin(), gtr.end());
  ASSERT_EQ(gtr.size(), 2u);
  // Whole samples: within half a sample is exactly.
  EXPECT_EQ(gtr[0], 0);
  EXPECT_EQ(gtr[1], 48000);
  for (int64_t k : keys) EXPECT_EQ(k, 12000);
  // The walk's track numbers: Gtr's one, Keys' two channels.
  std::set<uint16_t> numbers;
  for (const SessionTrack& t : lists.tracks) numbers.insert(t.index);
  EXPECT_EQ(numbers.size(), 3u);

  // The fade-in's row stands in Gtr's playlist, its tail of 3 bytes opened by the fade flag.
  size_t rows_seen = 0, fade_rows = 0;
  for (uint64_t at = 20; at < n;) {
    BlockNode node;
    if (!parse_block_node(b, n, at, n, node)) {
      ++at;
      continue;
    }
    at = node.end();
    if (node.content_id != 0x1054) continue;
    for (const BlockNode& list : node.children)
      for (const BlockNode& row : list.children) {
        if (row.content_id != 0x1050 || row.children.empty()) continue;
        const BlockNode& cell = row.children.back();
        ++rows_seen;
        EXPECT_EQ(row.end() - cell.end(), 3u);
        fade_rows += b[cell.end()] == 1;
      }
  }
  EXPECT_EQ(rows_seen, 5u) << "four placements and one fade row";
  EXPECT_EQ(fade_rows, 1u);

  // Strips paired with the rows; the records the templates carry from the public-domain session
  // (its click and its version record: saved by Pro Tools 2020.9.1) read as they read there.
  std::vector<StripRow> strips;
  int paired = -1;
  read_strip_rows(b, n, strips, &paired);
  EXPECT_EQ(paired, 1);
  EXPECT_EQ(read_click_state(b, n), 1);
  std::vector<Entry2004> entries;
  read_2004_entries(b, n, entries);
  EXPECT_TRUE(entries.empty());
  SavedBy saved;
  read_saved_by(b, n, saved);
  EXPECT_EQ(saved.text, "Pro Tools");
  EXPECT_EQ(saved.version, "2020.9.1");
  EXPECT_EQ(saved.year, 2020);
  // The recording format as the templates hold it: 24-bit PCM, as the copies are.
  int32_t is_float = -1;
  EXPECT_EQ(read_bit_depth(b, n, is_float), 24);
  EXPECT_EQ(is_float, 0);
}

}  // namespace
}  // namespace korrin::ptxread
