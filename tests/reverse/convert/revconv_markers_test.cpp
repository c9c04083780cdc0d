// Markers, regions, key signatures and chord symbols: numbering, colours, times, the middle
// model's block, the score setup scan, the colour zones, and the real sessions.
#include "convert/ptx_revconv_markers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/ptx_revcounts.h"
#include "base/ptx_revutil_text.h"
#include "convert/ptx_revconv_state.h"
#include "rev_run.h"
#include "timeline_support.h"

namespace korrin {
namespace {

using namespace std::string_literals;

constexpr double kQuarter = 960000.0;

ptxread::MemoryLocation location(const std::string& name, int kind, double start, double end = 0) {
  ptxread::MemoryLocation m;
  m.name = name;
  m.kind = kind;
  m.start = start;
  m.end = end;
  m.samples = true;
  return m;
}

std::string guid(int number) { return revutil::guid_text(static_cast<uint32_t>(number) + 0x4D41524B); }

using Written = revtest::TimelineWritten;

Written write(const MarkerInputs& in) {
  Written w;
  revconv::write_markers(w.text, in, w.timeline, w.counts, w.notes);
  return w;
}

TEST(RevMarkers, TheFirstMarkersGuidIsTheOneFaltrixReadsBack) {
  EXPECT_EQ(guid(1), "{7E9B4C45-40B5-E613-6CEE-BC87D7B089C9}");
}

// Numbering over locations (kind 0 takes none), regions (a range that ends after it starts),
// key signatures and chord symbols, with their times and counts.
TEST(RevMarkers, LocationsKeysAndChordsAreNumberedInTurn) {
  MarkerInputs in;
  in.rate = 48000;
  in.project_tempo = 120;
  in.locations = {location("Intro", 1, 96000), location("No time", 0, 0), location("Verse", 2, 48000, 144000),
                  location("Flat", 2, 48000, 48000)};
  ptxread::MemoryLocation ticks = location("Ticked", 1, 4 * kQuarter);
  ticks.samples = false;
  in.locations.push_back(ticks);
  in.keys = {ptxread::KeySignature{8 * static_cast<int64_t>(kQuarter), 1, 1, 1}};
  ptxread::ChordSymbol chord;
  chord.position = 2 * static_cast<int64_t>(kQuarter);
  chord.name = "Am7";
  in.chords = {chord};
  const Written w = write(in);
  EXPECT_EQ(w.text, "  MARKER 1 2.0000000000 \"Intro\" 0 0 1 R " + guid(1) +
                        " 0\n"
                        "  MARKER 2 1.0000000000 \"Verse\" 1 0 1 R " +
                        guid(2) +
                        " 0\n"
                        "  MARKER 2 3.0000000000 \"\" 1\n"
                        "  MARKER 3 1.0000000000 \"Flat\" 0 0 1 R " +
                        guid(3) +
                        " 0\n"
                        "  MARKER 4 2.0000000000 \"Ticked\" 0 0 1 R " +
                        guid(4) +
                        " 0\n"
                        "  MARKER 5 4.0000000000 \"Key: G major\" 0 0 1 R " +
                        guid(5) +
                        " 0\n"
                        "  MARKER 6 1.0000000000 \"Chord: Am7\" 0 0 1 R " +
                        guid(6) + " 0\n");
  EXPECT_EQ(w.counts.markers_written, 3u);
  EXPECT_EQ(w.counts.regions_written, 1u);
  EXPECT_EQ(w.counts.locations_none, 1u);
  EXPECT_EQ(w.counts.key_signatures, 1u);
  EXPECT_EQ(w.counts.chord_symbols, 1u);
  EXPECT_EQ(w.counts.markers_colored, 0u);
  // Two markers of kind 1, no selectors: zones at 35, and marked incomplete.
  ASSERT_EQ(w.timeline.marker_zones.size(), 2u);
  EXPECT_EQ(w.timeline.marker_zones[0].start, 2.0);
  EXPECT_EQ(w.timeline.marker_zones[0].code, 35);
  EXPECT_TRUE(w.timeline.marker_zones_incomplete);
}

// The colour of a marker: the index colour, replaced by a drawn colour (but not Pro Tools' default
// drawn colour) or the selector's colour; an unmapped selector is listed.
TEST(RevMarkers, MarkerColours) {
  struct Case {
    const char* what;
    int32_t index, selector, drawn;
    uint32_t colour;
    bool unmapped;
  };
  const std::vector<Case> cases = {
      {"none", -2, -1, -1, 0, false},
      {"index 30", 30, -1, -1, 0x18800BD, false},
      {"index 48 is not a palette colour", 48, -1, -1, 0, false},
      {"index 10 is below the palette's rows", 10, -1, -1, 0, false},
      {"drawn colour", 30, 0, 0x123456, 0x1563412, false},
      {"drawn 0xFFB300 keeps the index colour", 30, 4, 0xFFB300, 0x18800BD, false},
      {"drawn 0xFFB300 without an index colour", -2, 4, 0xFFB300, 0, false},
      {"drawn colour without a selector is not read", 30, -1, 0x123456, 0x18800BD, false},
      {"selector 2", -2, 2, -1, 0x1FE0066, false},
      {"selector 17 over the index", 30, 17, -1, 0x132DA00, false},
      {"selector 11: no colour of its own", 30, 11, -1, 0x18800BD, false},
      {"selector 7 has no colour", 30, 7, -1, 0x18800BD, true},
      {"selector 0 has no colour", -2, 0, -1, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ptxread::MemoryLocation m = location("M", 1, 0);
    m.colour_index = c.index;
    m.selector = c.selector;
    m.drawn = c.drawn;
    bool unmapped = !c.unmapped;
    EXPECT_EQ(revconv::marker_color(m, unmapped), c.colour);
    EXPECT_EQ(unmapped, c.unmapped);
    MarkerInputs in;
    in.locations = {m};
    const Written w = write(in);
    EXPECT_EQ(w.counts.markers_colored, c.colour != 0 ? 1u : 0u);
    EXPECT_EQ(w.notes.marker_colors_unmapped, c.unmapped ? RevTextList{"M"} : RevTextList{});
    EXPECT_NE(w.text.find(" 0 " + std::to_string(c.colour) + " 1 R "), std::string::npos) << w.text;
  }
}

TEST(RevMarkers, KeyAndChordNames) {
  struct Key {
    int32_t major, sharps, count;
    const char* name;
  };
  const std::vector<Key> keys = {{1, 1, 1, "Key: G major"}, {1, 0, 0, "Key: C major"}, {1, 0, 7, "Key: Cb major"},
                                 {0, 0, 3, "Key: C minor"}, {0, 1, 7, "Key: A# minor"}, {1, 1, 8, "Key: ? major"},
                                 {0, 1, -1, "Key: ? minor"}};
  for (const Key& k : keys) {
    std::string tonic;
    EXPECT_EQ(revconv::key_name(ptxread::KeySignature{0, k.major, k.sharps, k.count}, tonic), k.name);
  }
  EXPECT_STREQ(revconv::chord_note_name(0), "C");
  EXPECT_STREQ(revconv::chord_note_name(2), "Db");
  EXPECT_STREQ(revconv::chord_note_name(16), "B");
  EXPECT_STREQ(revconv::chord_note_name(17), "?");
  EXPECT_STREQ(revconv::chord_note_name(0xFFFFFFFFu), "?");
}

// A block of content id 0x2435 with the given size field, `body` bytes after its head and the two
// flags last.
std::string score_block(uint32_t size, uint8_t symbols, uint8_t diagrams) {
  std::string b(7 + size, '\0');
  b[0] = 0x5A;
  for (int i = 0; i < 4; ++i) b[3 + static_cast<size_t>(i)] = static_cast<char>(size >> (8 * i));
  b[7] = 0x35;
  b[8] = 0x24;
  b[b.size() - 2] = static_cast<char>(symbols);
  b[b.size() - 1] = static_cast<char>(diagrams);
  return b;
}

TEST(RevMarkers, TheScoreSetupScanStaysInsideTheBytes) {
  struct Case {
    const char* what;
    std::string bytes;
    bool found, symbols, diagrams;
  };
  std::string cut = score_block(60, 1, 1);
  cut.resize(cut.size() - 1);  // its size reaches one byte past the end
  const std::vector<Case> cases = {
      {"none", std::string(100, '\0'), false, false, false},
      {"shown, hidden", std::string(10, 'x') + score_block(40, 1, 0), true, true, false},
      {"size 39 is too small, the next block counts", score_block(39, 1, 1) + score_block(50, 0, 1), true, false, true},
      {"flags other than 0 and 1 pass", score_block(50, 2, 1) + score_block(50, 1, 1), true, true, true},
      {"a block that runs past the end", cut, false, false, false},
      {"a head at the very end", std::string(5, '\0') + "Z\0\0\x40\0\0\0\x35"s, false, false, false},
      {"empty", "", false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The bytes in a buffer of their own size, so that a read past the end is seen.
    std::vector<uint8_t> bytes(c.bytes.begin(), c.bytes.end());
    bool symbols = false, diagrams = false;
    EXPECT_EQ(revconv::read_score_setup(bytes.data(), bytes.size(), symbols, diagrams), c.found);
    if (c.found) {
      EXPECT_EQ(symbols, c.symbols);
      EXPECT_EQ(diagrams, c.diagrams);
    }
  }
}

// The middle model's block: colour and recall lines per location, key and chord data, the score
// setup (only with chord symbols); outside the middle model no block, the counts and zones kept.
TEST(RevMarkers, TheMiddleModelBlock) {
  ptxread::MemoryLocation indexed = location("Indexed", 1, 0);
  indexed.form = 39;
  indexed.colour_index = 30;
  indexed.selector = 5;
  indexed.flags = ptxread::kRecallTrackHeights | ptxread::kRecallZoom;
  indexed.entry_forms = {0xFFFFFFFFu, 7, 9};
  indexed.heights_px = {10, 20, 30};
  ptxread::MemoryLocation drawn = location("Drawn", 2, 0, 480);
  drawn.form = 128;
  drawn.selector = 3;
  drawn.drawn = 0xAB12;
  ptxread::MemoryLocation plain = location("Plain", 1, 0);
  plain.selector = 20;
  plain.entry_forms = {0xFFFFFFFFu};
  plain.heights_px = {0};
  ptxread::ChordSymbol chord;
  chord.position = 1920000;
  chord.pt_root = 13;
  chord.pt_quality = 3;
  chord.pt_bass = 40;
  chord.pt_field4 = 2;
  chord.name = "Am/?";
  chord.strings = {0x1a, 0x203};
  ptxread::ChordSymbol bare;
  bare.name = "C";
  const std::string setup = std::string(3, '\0') + score_block(44, 0, 1);
  MarkerInputs in;
  in.locations = {indexed, drawn, plain};
  in.keys = {ptxread::KeySignature{960000, 0, 0, 2}};
  in.chords = {chord, bare};
  in.bytes = reinterpret_cast<const uint8_t*>(setup.data());
  in.length = setup.size();
  in.model_output = true;
  const Written w = write(in);
  const size_t block = w.text.find("  <PROTOOLS\n");
  ASSERT_NE(block, std::string::npos);
  EXPECT_EQ(w.text.substr(block),
            "  <PROTOOLS\n"
            "    MARKER_COLOR marker=1 index=30\n"
            "    MARKER_RECALL marker=1 flags=72 recalls=track_heights,zoom tracks=3 entry_form=7 heights_px=-,20,30\n"
            "    MARKER_COLOR marker=2 selector=3 drawn=#00AB12\n"
            "    MARKER_RECALL marker=2 flags=0 recalls=none tracks=0\n"
            "    MARKER_RECALL marker=3 flags=0 recalls=none tracks=1\n"
            "    KEY_SIGNATURE marker=4 ticks=960000 tonic=G mode=minor pt_column=flats pt_accidentals=2\n"
            "    CHORD_SYMBOL marker=5 ticks=1920000 root=A bass=? pt_root=13 pt_quality=3 pt_bass=40 pt_field4=2 "
            "name=\"Am/?\" pt_strings=001a,0203\n"
            "    CHORD_SYMBOL marker=6 ticks=0 root=C bass=C pt_root=0 pt_quality=0 pt_bass=0 pt_field4=0 name=\"C\" "
            "pt_strings=none\n"
            "    SCORE_SETUP chord_symbols=hidden chord_diagrams=shown\n"
            "  >\n");
  // Zones of the two kind-1 markers: selectors 5 and 20 give 29 and 44; both selectors read.
  ASSERT_EQ(w.timeline.marker_zones.size(), 2u);
  EXPECT_EQ(w.timeline.marker_zones[0].code, 29);
  EXPECT_EQ(w.timeline.marker_zones[1].code, 44);
  EXPECT_FALSE(w.timeline.marker_zones_incomplete);

  // Without chord symbols no score setup line; outside the middle model no block at all.
  in.chords.clear();
  EXPECT_EQ(write(in).text.find("SCORE_SETUP"), std::string::npos);
  in.chords = {chord};
  in.model_output = false;
  const Written plain_run = write(in);
  EXPECT_EQ(plain_run.text.find("<PROTOOLS"), std::string::npos);
  EXPECT_EQ(plain_run.counts.markers_written + plain_run.counts.regions_written, 3u);
  EXPECT_EQ(plain_run.timeline.marker_zones.size(), 2u);
}

// The real sessions hold no memory locations, key signatures or chord symbols: nothing is
// written, and no zone is made.
class RevMarkersReal : public revtest::RevTest {};

TEST_F(RevMarkersReal, RealSessionsWriteNoMarkers) {
  if (testing::fixtures_dir().empty()) GTEST_SKIP() << "no fixtures";
  for (const testing::RealSession& session : testing::real_sessions()) {
    SCOPED_TRACE(session.name);
    ASSERT_TRUE(revtest::load_real(session));
    std::string out;
    revconv::write_markers(out);
    const RevCounts& c = revconv::state().counts;
    EXPECT_EQ(out, "");
    EXPECT_EQ(c.markers_written + c.regions_written + c.locations_none + c.key_signatures + c.chord_symbols, 0u);
    EXPECT_TRUE(revconv::state().timeline.marker_zones.empty());
    revconv::state().session.reset();
  }
}

}  // namespace
}  // namespace korrin
