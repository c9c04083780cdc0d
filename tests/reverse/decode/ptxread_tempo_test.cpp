// Tempo, meter, markers, key signatures and chord symbols: the real sessions' maps (FoolMe's
// tempo and its two meter changes), the maps and memory locations faltrix writes read back, and
// the decoders' rules on tables built by hand: the longest complete list wins, the earlier on a
// tie; a bad meter empties the map; locations in ticks or samples, their colours and repeats;
// bar|beat|tick texts.
#include "decode/ptx_ptxread_tempo.h"

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "session/ptx_ptxtree.h"
#include "support/cli_run.h"
#include "support/media_tools.h"
#include "support/plain_sessions.h"
#include "support/ptxread_tables.h"
#include "support/session_builder.h"
#include "support/support.h"
#include "tempo/ptx_settempo_blocks.h"

namespace korrin::ptxread {
namespace {

namespace fs = std::filesystem;
using korrin::testing::block;
using korrin::testing::data_of;
using korrin::testing::le40;
using korrin::testing::le64;
using korrin::testing::zeros;
using korrin::testing::le16;
using korrin::testing::le32;
using korrin::testing::pt;

// Tick positions are stored with this amount added, and the decoders take it off: kT + 960000
// reads as 960000. A stored value below it is no tick position, and each decoder has its own rule
// for that case.
constexpr uint64_t kT = 1000000000000ULL;

std::string session(const std::vector<std::string>& blocks) {
  return korrin::testing::plain_session(blocks, 128);
}

// A tempo block: "Tempo", then points 61 bytes apart from block offset 58.
std::string tempo_block(const std::vector<std::pair<uint64_t, double>>& points) {
  std::string body = "Tempo" + zeros(44);
  // Each point is 5 + 5 + 8 + 43 = 61 bytes, with the tempo ten bytes after the position. The
  // first is at body offset 5 + 44 = 49, which is block offset 58 once the nine header bytes are
  // counted.
  for (const auto& [stored, bpm] : points) body += le40(stored) + zeros(5) + korrin::testing::f64le(bpm) + zeros(43);
  return block(0x2028, {body});
}

// A meter block: "Meter", the count at block offset 20, records 36 bytes apart from offset 23.
struct Meter {
  // The raw stored position, with the 10^12 included, so a test can also pass one that is too low.
  uint64_t stored;
  uint32_t bar, numerator, denominator;
};
std::string meter_block(const std::vector<Meter>& events) {
  std::string records(36 * events.size(), '\0');
  for (size_t r = 0; r < events.size(); ++r) {
    const std::string fields = le40(events[r].stored) + zeros(3) + le32(events[r].bar) +
                               le32(events[r].numerator) + le32(events[r].denominator);
    // The fields start at byte 1 of a record: the position at +1, the bar at +9, the numerator at
    // +13 and the denominator at +17. The other bytes stay zero.
    records.replace(36 * r + 1, fields.size(), fields);
  }
  const std::string count = le32(static_cast<uint32_t>(events.size()));
  // Only three bytes of the count are written, because the records begin at offset 23. The count's
  // fourth byte would fall on byte 0 of the first record, which is zero, so a four-byte read gives
  // the same number.
  return block(0x2029, {"Meter" + zeros(6) + count.substr(0, 3) + records + zeros(1)});
}

// Runs every decoder of this group over each real session. The empty results matter as much as the
// filled ones: they show that a decoder doesn't take unrelated bytes for markers, keys or chords.
TEST(PtxreadTempo, RealSessionsTempoAndMeter) {
  if (korrin::testing::fixtures_dir().empty()) GTEST_SKIP() << "no fixtures";
  struct Case {
    const char* key;
    double tempo;
    size_t meters;
  } cases[] = {{"RT", 120, 0}, {"TP", 120, 0}, {"FM", 141.3001179245283, 3}, {"GAM", 120, 0}, {"RP", 120, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    const std::string s = korrin::testing::plain_fixture(c.key);
    ASSERT_FALSE(s.empty());
    TempoMap map;
    read_tempo_map(data_of(s), s.size(), map);
    ASSERT_EQ(map.size(), 1u);
    EXPECT_EQ(map[0].position, 0);
    // An exact comparison on purpose: the tempo is stored as a double and should come through
    // without rounding.
    EXPECT_EQ(map[0].tempo, c.tempo);
    std::vector<MeterEvent> meters;
    read_meter_map(data_of(s), s.size(), meters);
    ASSERT_EQ(meters.size(), c.meters);
    if (c.meters) {
      EXPECT_EQ(meters[0].bar, 1);
      EXPECT_EQ(meters[0].numerator, 4);
      EXPECT_EQ(meters[1].bar, 45);
      EXPECT_EQ(meters[1].numerator, 3);
      EXPECT_EQ(meters[1].denominator, 4);
      // 44 bars of four quarters at 960000 ticks each: 44 * 4 * 960000 = 168960000, the start of
      // bar 45. The 3/4 bar then puts bar 46 three quarters later.
      EXPECT_EQ(meters[1].position, 168960000);
      EXPECT_EQ(meters[2].bar, 46);
      EXPECT_EQ(meters[2].numerator, 4);
      EXPECT_EQ(meters[2].denominator, 4);
      EXPECT_EQ(meters[2].position, 168960000 + 3 * 960000);
    }
    std::vector<MemoryLocation> locations;
    read_markers(data_of(s), s.size(), locations);
    EXPECT_TRUE(locations.empty());
    std::vector<KeySignature> keys;
    read_key_signatures(data_of(s), s.size(), keys);
    EXPECT_TRUE(keys.empty());
    std::vector<ChordSymbol> chords;
    read_chord_symbols(data_of(s), s.size(), chords);
    EXPECT_TRUE(chords.empty());
    BarBeatTick first, second;
    bool found = false;
    read_bar_beat_texts(data_of(s), s.size(), first, second, found);
    // Only the presence of the two texts is checked, not their values.
    EXPECT_TRUE(found);
  }
}

TEST(PtxreadTempo, TheLongestCompleteTempoListWins) {
  const auto read = [](const std::string& bytes) {
    TempoMap map;
    read_tempo_map(data_of(bytes), bytes.size(), map);
    return map;
  };
  // A first point of exactly 5 or 500 ends its list at once; a later block of one point wins.
  for (double edge : {5.0, 500.0}) {
    // If the limits 5 and 500 were allowed, the first block would hold one point and win the tie,
    // and the tempo would not be 90.
    const TempoMap m = read(session({tempo_block({{kT, edge}}), tempo_block({{kT, 90}})}));
    ASSERT_EQ(m.size(), 1u) << edge;
    EXPECT_EQ(m[0].tempo, 90);
  }
  // Two blocks of three points: the first's. A longer later block replaces it.
  const std::vector<std::pair<uint64_t, double>> a = {{kT, 120}, {kT + 960000, 60}, {kT + 960000, 90}};
  // As long as the list above but with other tempos, so the third tempo tells which block won: 90
  // for the first, 102 for this one.
  const std::vector<std::pair<uint64_t, double>> b = {{kT, 100}, {kT + 10, 101}, {kT + 20, 102}};
  TempoMap m = read(session({tempo_block(a), tempo_block(b)}));
  ASSERT_EQ(m.size(), 3u) << "equal positions are kept";
  EXPECT_EQ(m[2].tempo, 90);
  EXPECT_EQ(m[1].position, 960000);
  // One point against three: the later block wins by length, so being first decides only between
  // equal lists.
  m = read(session({tempo_block({{kT, 120}}), tempo_block(b)}));
  EXPECT_EQ(m.size(), 3u);
  // A point before the previous one, or below 10^12, ends the list.
  m = read(session({tempo_block({{kT + 100, 120}, {kT + 50, 60}, {kT + 200, 60}})}));
  // The list ends at kT + 50, which lies before kT + 100. The good point at kT + 200 behind it is
  // not picked up again.
  EXPECT_EQ(m.size(), 1u);
  m = read(session({tempo_block({{kT - 1, 120}})}));
  EXPECT_TRUE(m.empty());
  EXPECT_TRUE(read(std::string(87, '\0')).empty());
}

// Unlike the tempo map, the meter map comes from the first block even when another follows, and a
// bad meter in it empties the whole map instead of cutting it short.
TEST(PtxreadTempo, MeterMapRules) {
  const auto read = [](const std::string& bytes) {
    std::vector<MeterEvent> m = {MeterEvent{}};  // emptied once a block is read
    read_meter_map(data_of(bytes), bytes.size(), m);
    return m;
  };
  std::vector<MeterEvent> m = read(session({meter_block({{kT, 1, 6, 8}, {kT - 5, 3, 7, 4}}),
                                            meter_block({{kT, 1, 3, 4}})}));
  ASSERT_EQ(m.size(), 2u) << "the first block decides";
  EXPECT_EQ(m[0].numerator, 6);
  EXPECT_EQ(m[0].denominator, 8);
  // A low position does not drop the event here, as it would a tempo point; the event stays, with
  // position 0.
  EXPECT_EQ(m[1].position, 0) << "a position below 10^12";
  EXPECT_EQ(m[1].bar, 3);
  EXPECT_TRUE(read(session({meter_block({{kT, 1, 4, 0}})})).empty()) << "denominator 0";
  // The first meter is good, yet it goes too: one numerator out of range discards every event.
  EXPECT_TRUE(read(session({meter_block({{kT, 1, 4, 4}, {kT, 2, 100, 4}})})).empty()) << "numerator 100";
  // The single element put in before the call is still there, so a caller that reuses a vector
  // must clear it itself when the session may have no meter block.
  EXPECT_EQ(read(session({})).size(), 1u) << "no block: left as it was";
}

// A memory location: flags, kind, name, start and end, the selector or colour before its 0x2506
// entries, and a trailer.
struct Location {
  std::string name;
  uint8_t flags = 0;
  uint8_t kind = 1;
  uint64_t start = 0;
  uint64_t end = 0;
  uint16_t colour = 0;
  // One entry by default. Each pair is a form and a height, and becomes a block of its own.
  std::vector<std::pair<uint32_t, uint32_t>> entries = {{1, 40}};
  // The trailer's length decides how the colour is read: in the test below 128 bytes give form
  // 128, 39 give form 39, and these 20 give form 0.
  std::string trailer = std::string(20, '\0');
};
std::string location(const Location& l) {
  // The flags are at body offset 2, the kind at 3 and the name at 6. The name's length varies, so
  // everything after it has no fixed offset.
  std::string body = zeros(2) + std::string(1, static_cast<char>(l.flags)) +
                     std::string(1, static_cast<char>(l.kind)) + zeros(2) + pt(l.name) + le64(l.start) +
                     le64(l.end) + le16(l.colour) + zeros(4);
  // The entry blocks sit between the colour and the trailer, so the trailer can be found only
  // after the last of them.
  for (const auto& [form, height] : l.entries) body += block(0x2506, {le32(form), le32(height)});
  return block(0x2077, {body + l.trailer});
}
std::string drawn_trailer(uint8_t r, uint8_t g, uint8_t b) {
  std::string t(128, '\0');
  // The three colour parts are two bytes apart, at trailer offsets 62, 64 and 66; 0x12, 0x34 and
  // 0x56 read back as 0x123456.
  t[62] = static_cast<char>(r);
  t[64] = static_cast<char>(g);
  t[66] = static_cast<char>(b);
  return t;
}

// Nine locations go in and five come out. Lost, Back and Three are dropped for their position,
// order and kind, and the second Verse as a repeat; the rest keep their stored order.
TEST(PtxreadTempo, MemoryLocations) {
  Location verse{"Verse", 0, 1, kT + 960000, kT + 960000};
  verse.colour = 3;
  verse.trailer = drawn_trailer(0x12, 0x34, 0x56);
  Location chorus{"Chorus", kRecallZoom, 2, kT + 100, kT + 4000};
  // All bits set reads back as colour index -1, not 65535.
  chorus.colour = 0xFFFF;
  chorus.trailer = std::string(39, '\0');
  Location nine{"Nine", 0, 9, kT, kT};
  Location samples{"Take", kLocationSamples, 2, 48000, 96000};
  Location dropped{"Lost", 0, 2, 48000, 96000};  // positions below 10^12 and no samples flag
  // The samples flag makes the positions acceptable, so only the end before the start can drop
  // this one.
  Location backwards{"Back", kLocationSamples, 2, 96000, 48000};
  // Kind 3 is dropped, while the stored 9 above is kept as a marker: unknown kinds are not all
  // treated alike.
  Location other_kind{"Three", 0, 3, kT, kT};
  Location two_entries{"Two", 0, 1, kT, kT};
  // A selector that would be valid beside a drawn colour; it must read as -1 here because the
  // trailer yields none.
  two_entries.colour = 7;
  two_entries.entries = {{1, 40}, {2, 80}};
  two_entries.trailer = std::string(128, '\x01');  // no drawn colour: the selector is dropped
  const std::string bytes = session({location(verse), location(chorus), location(nine), location(samples),
                                     location(dropped), location(backwards), location(other_kind),
                                     location(two_entries), location(verse)});
  std::vector<MemoryLocation> l;
  read_markers(data_of(bytes), bytes.size(), l);
  ASSERT_EQ(l.size(), 5u) << "the repeated Verse is one";
  EXPECT_EQ(l[0].name, "Verse");
  EXPECT_EQ(l[0].kind, 1);
  // The marker is in ticks, so the 10^12 is gone from its start.
  EXPECT_EQ(l[0].start, 960000);
  EXPECT_FALSE(l[0].samples);
  EXPECT_EQ(l[0].form, 128);
  EXPECT_EQ(l[0].selector, 3);
  EXPECT_EQ(l[0].drawn, 0x123456);
  EXPECT_EQ(l[0].entry_forms, (std::vector<uint32_t>{1}));
  EXPECT_EQ(l[0].heights_px, (std::vector<uint32_t>{40}));
  EXPECT_EQ(l[1].kind, 2);
  EXPECT_EQ(l[1].end, 4000);
  EXPECT_EQ(l[1].form, 39);
  EXPECT_EQ(l[1].colour_index, -1);
  EXPECT_EQ(l[1].flags & kRecallZoom, kRecallZoom);
  EXPECT_EQ(l[2].kind, 1) << "a stored 9 reads as a marker";
  EXPECT_EQ(l[2].form, 0);
  // Form 0 gives no colour index at all. The value is -2, which keeps it apart from the -1 that
  // the 39-byte form read.
  EXPECT_EQ(l[2].colour_index, -2);
  EXPECT_TRUE(l[3].samples);
  // Sample positions are stored as they are, with no 10^12 to take off.
  EXPECT_EQ(l[3].start, 48000);
  EXPECT_EQ(l[3].end, 96000);
  EXPECT_EQ(l[4].name, "Two");
  // entry_forms and heights_px are filled in step, one element for each entry block in stored
  // order.
  EXPECT_EQ(l[4].entry_forms, (std::vector<uint32_t>{1, 2}));
  EXPECT_EQ(l[4].selector, -1);
  EXPECT_EQ(l[4].drawn, -1);
}

std::string key(uint64_t stored, uint8_t major, uint8_t sharps, uint8_t accidentals) {
  // The position fills the first eight body bytes with its padding, then come the major flag, the
  // sharps flag and the number of accidentals, one byte each.
  return block(0x2432, {le40(stored) + zeros(3) + std::string(1, static_cast<char>(major)) +
                        std::string(1, static_cast<char>(sharps)) + std::string(1, static_cast<char>(accidentals))});
}
// The declared count is passed apart from the keys, so a test can build a list that promises more
// than it holds.
std::string key_list(uint32_t declared, const std::vector<std::string>& keys) {
  std::vector<std::string> parts = {le32(declared)};
  parts.insert(parts.end(), keys.begin(), keys.end());
  return block(0x2433, parts);
}
std::string chord(uint64_t stored, uint32_t root, const std::string& name, const std::vector<uint16_t>& strings) {
  // Quality, bass and the fourth field get the fixed values 2, 3 and 4. They differ from each
  // other, so a decoder that swaps two of them is caught.
  std::string body = le40(stored) + zeros(3) + le32(root) + le32(2) + le32(3) + le32(4) + pt(name) +
                     std::string(1, static_cast<char>(strings.size()));
  for (uint16_t s : strings) body += le16(s);
  return block(0x2436, {body});
}
std::string chord_list(uint32_t declared, const std::vector<std::string>& chords) {
  std::vector<std::string> parts = {le32(declared)};
  parts.insert(parts.end(), chords.begin(), chords.end());
  // Bytes after the last chord; chords are counted by their blocks, not by the list's length.
  parts.push_back(zeros(30));
  return block(0x2437, parts);
}

TEST(PtxreadTempo, KeySignaturesAndChordSymbols) {
  std::vector<KeySignature> keys = {KeySignature{}};
  // The third list wins with two keys. The second promises three keys and so is incomplete despite
  // holding two, the fourth breaks on eight accidentals, where seven is still accepted, and the
  // fifth only ties.
  const std::string k = session({
      key_list(1, {key(kT, 1, 1, 2)}),
      key_list(3, {key(kT, 1, 1, 2), key(kT + 10, 0, 0, 3)}),  // declares three, holds two
      key_list(2, {key(kT, 0, 0, 1), key(kT + 960000, 1, 0, 7)}),
      key_list(2, {key(kT, 1, 1, 1), key(kT + 1, 1, 1, 8)}),  // eight accidentals
      key_list(2, {key(kT, 1, 1, 1), key(kT + 5, 1, 1, 1)}),  // as long as the winner: not taken
  });
  read_key_signatures(data_of(k), k.size(), keys);
  ASSERT_EQ(keys.size(), 2u);
  EXPECT_EQ(keys[0].accidentals, 1);
  EXPECT_EQ(keys[1].position, 960000);
  EXPECT_EQ(keys[1].major, 1);
  EXPECT_EQ(keys[1].sharps, 0);
  EXPECT_EQ(keys[1].accidentals, 7);
  const std::string none = session({key_list(1, {key(kT - 1, 1, 1, 1)})});
  // keys still holds the two from the call above, so an empty result shows that the list is
  // cleared even when nothing is found.
  read_key_signatures(data_of(none), none.size(), keys);
  EXPECT_TRUE(keys.empty()) << "emptied first; a position below 10^12 is no key";

  std::vector<ChordSymbol> chords;
  // The second list wins as the longest complete one. The third also holds two chords, but it
  // declares three.
  const std::string c = session({
      chord_list(1, {chord(kT, 1, "Cmaj", {})}),
      chord_list(2, {chord(kT, 5, "Am7", {1, 2, 3}), chord(kT + 960000, 7, "G7/B", {})}),
      chord_list(3, {chord(kT, 1, "Cmaj", {}), chord(kT, 1, "Dmaj", {})}),
  });
  read_chord_symbols(data_of(c), c.size(), chords);
  ASSERT_EQ(chords.size(), 2u);
  EXPECT_EQ(chords[0].name, "Am7");
  EXPECT_EQ(chords[0].pt_root, 5u);
  EXPECT_EQ(chords[0].pt_quality, 2u);
  EXPECT_EQ(chords[0].pt_bass, 3u);
  EXPECT_EQ(chords[0].pt_field4, 4u);
  // The byte after the name gives the number of strings, here 3, each stored in two bytes.
  EXPECT_EQ(chords[0].strings, (std::vector<uint16_t>{1, 2, 3}));
  EXPECT_EQ(chords[1].position, 960000);
  EXPECT_EQ(chords[1].name, "G7/B");
}

// Two well-formed texts are needed. The tick must have exactly three digits, so 45 and 0456 spoil
// the first text, and an eight-digit bar does as well. The one good text left is not enough.
// Spaces after the upright strokes and a letter before the bar are accepted.
TEST(PtxreadTempo, BarBeatTickTexts) {
  struct Case {
    const char* text;
    bool found;
    BarBeatTick first, second;
  } cases[] = {
      {"12|3|045 to 7| 1| 000", true, {12, 3, 45}, {7, 1, 0}},
      {"  12|3|045;1|1|000 and on", true, {12, 3, 45}, {1, 1, 0}},
      {"12|3|45 then 1|1|000", false, {}, {}},
      {"12|3|0456 then 1|1|000", false, {}, {}},
      {"12345678|1|000 then 1|1|000", false, {}, {}},
      {"x1|2|003 y4|5|006", true, {1, 2, 3}, {4, 5, 6}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::string body = c.text;
    // Every text is shorter than 40 characters, so this only pads it. The spaces also make sure
    // that a tick at the very end is not followed by a digit.
    body.resize(40, ' ');
    const std::string bytes = session({block(0x2066, {body})});
    // -1 appears in no case, so it shows whether a failed search left the outputs alone; found
    // starts as true so that the failing cases must set it.
    BarBeatTick first{-1, -1, -1}, second{-1, -1, -1};
    bool found = true;
    read_bar_beat_texts(data_of(bytes), bytes.size(), first, second, found);
    EXPECT_EQ(found, c.found);
    if (!c.found) {
      EXPECT_EQ(first.bar, -1) << "untouched";
      continue;
    }
    EXPECT_EQ(first.bar, c.first.bar);
    EXPECT_EQ(first.beat, c.first.beat);
    EXPECT_EQ(first.tick, c.first.tick);
    EXPECT_EQ(second.bar, c.second.bar);
    EXPECT_EQ(second.beat, c.second.beat);
    EXPECT_EQ(second.tick, c.second.tick);
  }
}

// The tempo events of a session as faltrix's own reader of its first Tempo block gives them.
std::vector<TempoEvent> forward_tempo(const Bytes& stored) {
  // This path starts from the stored session and unscrambles it itself, sharing no step with the
  // plain bytes the decoder under test reads.
  Tree tree;
  Bytes unscrambled;
  ptxtree::load_or_raise(tree, stored, unscrambled);
  std::vector<BlockTextMatch> blocks;
  find_blocks_with_text(tree, tree.parts, 0x2028, "Tempo", blocks);
  // Without a Tempo block the list is empty, which expect_forward_tempo treats as a failure.
  return blocks.empty() ? std::vector<TempoEvent>{} : read_tempo_block(blocks[0].bytes);
}

void expect_forward_tempo(const Bytes& stored, const TempoMap& map) {
  const std::vector<TempoEvent> forward = forward_tempo(stored);
  // Checked first, since two empty lists would otherwise agree and the comparison would prove
  // nothing.
  ASSERT_FALSE(forward.empty());
  // The loop indexes both lists with one k, so their sizes must match before it runs. A failed
  // ASSERT leaves only this helper; the calling test goes on.
  ASSERT_EQ(map.size(), forward.size());
  for (size_t k = 0; k < map.size(); ++k) {
    EXPECT_EQ(map[k].position, forward[k].tick.to_float()) << k;
    EXPECT_EQ(map[k].tempo, forward[k].bpm) << k;
  }
}

// faltrix's session of a real project with a tempo envelope (three points of 120): the tempo
// points read here are the ones faltrix's own reader of the Tempo block gives.
TEST(PtxreadTempo, FaltrixTempoReadsBackAsTheForwardReaderGivesIt) {
  if (korrin::testing::fixtures_dir().empty()) GTEST_SKIP() << "no fixtures";
  korrin::testing::TempDir dir;
  std::string plain;
  const korrin::testing::ConvertedRun run =
      korrin::testing::convert_fixture_project("lordB8r__Untitled.rpp", dir.path(), plain);
  // The converter's own output is attached to the failure, because nothing after this point means
  // anything if the run failed.
  ASSERT_EQ(run.outcome.code, 0) << run.outcome.out << run.outcome.err;
  ASSERT_FALSE(plain.empty());
  TempoMap map;
  read_tempo_map(data_of(plain), plain.size(), map);
  // The map comes from the plain bytes, while the helper is given the stored session, so each
  // reader gets the form it expects.
  expect_forward_tempo(run.session, map);
}

// A project made here, with a tempo change, two markers and a region, converted by faltrix:
// the tempo map as the forward reader gives it, and the memory locations with their names,
// kinds and places.
TEST(PtxreadTempo, FaltrixMarkersAndRegionReadBack) {
  korrin::testing::TempDir dir;
  // Eight seconds at 48000, to match the item's length and the project's sample rate below.
  ASSERT_TRUE(korrin::testing::run_tool({"sox", "-n", "-r", "48000", "-b", "24", "-c", "1",
                                         (dir.path() / "gtr.wav").string(), "synth", "8", "sine", "440"}));
  // The two MARKER 3 lines are one region: the named line starts it at 4 seconds and the one with
  // the empty name ends it at 6. The envelope changes the tempo from 120 to 90 at 2 seconds.
  const std::string text =
      "<REAPER_PROJECT 0.1 \"7.0/linux\" 1700000000\n  SAMPLERATE 48000 0 0\n  TEMPO 120 4 4\n"
      "  <TEMPOENVEX\n    PT 0 120 1\n    PT 2 90 1\n  >\n"
      "  MARKER 1 1.5 Verse 0\n  MARKER 2 3 Bridge 0\n  MARKER 3 4 Chorus 1\n  MARKER 3 6 \"\" 1\n"
      "  <TRACK\n    NAME \"Gtr\"\n    <ITEM\n      POSITION 0\n      LENGTH 8\n"
      "      <SOURCE WAVE\n        FILE \"gtr.wav\"\n      >\n    >\n  >\n>\n";
  const fs::path project = dir.path() / "marks.rpp";
  korrin::testing::write_file(project, text);
  const korrin::testing::ConvertedRun run = korrin::testing::convert_kept(project, dir.path() / "Marks");
  ASSERT_EQ(run.outcome.code, 0) << run.outcome.out << run.outcome.err;
  const std::string plain = korrin::testing::plain_bytes(run.session);
  ASSERT_FALSE(plain.empty());
  TempoMap map;
  read_tempo_map(data_of(plain), plain.size(), map);
  ASSERT_EQ(map.size(), 2u);
  // At 120 a quarter lasts half a second, so two seconds are four quarters of 960000 ticks.
  EXPECT_EQ(map[1].position, 4 * 960000) << "two seconds at 120";
  EXPECT_EQ(map[1].tempo, 90);
  expect_forward_tempo(run.session, map);
  std::vector<MemoryLocation> l;
  read_markers(data_of(plain), plain.size(), l);
  // Four MARKER lines give three locations, because the region's two lines become one. The loop
  // below relies on this count.
  ASSERT_EQ(l.size(), 3u);
  // Places are seconds times 48000: 1.5 gives 72000, 3 gives 144000, and the region runs from
  // 192000 to 288000. Being in samples, they are not affected by the tempo change at 2 seconds.
  struct Want {
    const char* name;
    int32_t kind;
    double start, end;
  } want[] = {{"Verse", 1, 72000, 72000}, {"Bridge", 1, 144000, 144000}, {"Chorus", 2, 192000, 288000}};
  for (size_t k = 0; k < 3; ++k) {
    SCOPED_TRACE(want[k].name);
    EXPECT_EQ(l[k].name, want[k].name);
    EXPECT_EQ(l[k].kind, want[k].kind);
    EXPECT_TRUE(l[k].samples);
    EXPECT_EQ(l[k].start, want[k].start);
    EXPECT_EQ(l[k].end, want[k].end);
  }
}

}  // namespace
}  // namespace korrin::ptxread
