// Module revconv: markers, regions, key signatures and chord symbols.
#include "convert/ptx_revconv_markers.h"

#include <algorithm>
#include <cstring>

#include "base/ptx_revcounts.h"
#include "base/ptx_revutil_text.h"
#include "convert/ptx_revconv_state.h"
#include "convert/ptx_revconv_tempo.h"
#include "write/ptx_revrpp_state.h"

namespace korrin {

using revrpp::appendf;

namespace {

// The marker's number is added to this to seed its GUID. One number sequence runs through
// locations, keys and chords, so their seeds differ.
constexpr uint32_t kMarkerGuidBase = 0x4D41524B;
// Marks the colour as set. Without it a drawn black would come out as 0, which stands for no
// colour.
constexpr uint32_t kReaperColorFlag = 0x1000000;
constexpr int32_t kDrawnDefault = 0xFFB300;  // the drawn colour Pro Tools gives a new marker
constexpr int32_t kNoColourSelector = 11;
constexpr int32_t kColourState39 = 39;  // the colour is the colour index's
constexpr uint32_t kNoEntry = 0xFFFFFFFFu;

struct SelectorColour {
  int32_t selector;
  uint32_t rgb;
};
// Kept as 0xRRGGBB and swapped on use. A selector absent from this table is reported as unmapped,
// except kNoColourSelector, when the location has no drawn colour.
constexpr SelectorColour kSelectorColours[] = {{2, 0x6600FE},  {3, 0x9202DD},  {5, 0xFE7CD5},
                                               {12, 0xDFDF00}, {13, 0x8DE702}, {17, 0x00DA32}};

struct RecallName {
  uint8_t bit;
  const char* name;
};
constexpr RecallName kRecallNames[] = {{ptxread::kRecallTrackVisibility, "track_visibility"},
                                       {ptxread::kRecallTrackHeights, "track_heights"},
                                       {ptxread::kRecallGroupEnables, "group_enables"},
                                       {ptxread::kRecallPrePostRoll, "pre_post_roll"},
                                       {ptxread::kRecallZoom, "zoom"},
                                       {ptxread::kRecallWindowConfiguration, "window_configuration"}};

// Tonics by mode (0 minor, 1 major), accidentals (0 flats, 1 sharps) and count.
constexpr const char* kTonics[2][2][8] = {
    {{"A", "D", "G", "C", "F", "Bb", "Eb", "Ab"}, {"A", "E", "B", "F#", "C#", "G#", "D#", "A#"}},
    {{"C", "F", "Bb", "Eb", "Ab", "Db", "Gb", "Cb"}, {"C", "G", "D", "A", "E", "B", "F#", "C#"}}};

constexpr const char* kChordNotes[] = {"C", "C#", "Db", "D", "D#", "Eb", "E",  "F", "F#",
                                       "Gb", "G", "G#", "Ab", "A", "A#", "Bb", "B"};

// 0xRRGGBB with its red and blue bytes exchanged, as REAPER stores a colour.
uint32_t swapped(uint32_t rgb) {
  return ((rgb & 0xFFu) << 16) | (rgb & 0xFF00u) | ((rgb >> 16) & 0xFFu);
}

uint32_t u32_le(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

// The track part has two forms: when no track has a real entry the line ends after the track
// count, otherwise the first real entry's form and one height per track follow.
std::string recall_line(int number, const ptxread::MemoryLocation& m) {
  std::string line;
  appendf(line, "MARKER_RECALL marker=%d flags=%u recalls=", number, static_cast<unsigned>(m.flags));
  bool any = false;
  for (const RecallName& r : kRecallNames) {
    if ((m.flags & r.bit) == 0) continue;
    if (any) line += ",";
    line += r.name;
    any = true;
  }
  if (!any) line += "none";
  appendf(line, " tracks=%lu", static_cast<unsigned long>(m.entry_forms.size()));
  const auto first = std::find_if(m.entry_forms.begin(), m.entry_forms.end(), [](uint32_t e) { return e != kNoEntry; });
  if (first == m.entry_forms.end()) return line;
  appendf(line, " entry_form=%u heights_px=", *first);
  for (size_t k = 0; k < m.entry_forms.size(); ++k) {
    if (k > 0) line += ",";
    // A track without an entry, or past the end of the heights, still takes a place, so the list
    // stays aligned with the tracks. Entries none, 2, 2 with heights 0, 40 give "-,40,-".
    if (m.entry_forms[k] == kNoEntry || k >= m.heights_px.size()) {
      line += "-";
    } else {
      appendf(line, "%u", m.heights_px[k]);
    }
  }
  return line;
}

std::string colour_line(int number, const ptxread::MemoryLocation& m) {
  std::string line;
  if (m.form == kColourState39) {
    appendf(line, "MARKER_COLOR marker=%d index=%d", number, m.colour_index);
    return line;
  }
  appendf(line, "MARKER_COLOR marker=%d", number);
  // Negative values mean there is nothing to show, so the field is left out of the line.
  if (m.selector >= 0) appendf(line, " selector=%d", m.selector);
  if (m.drawn >= 0) appendf(line, " drawn=#%06lX", static_cast<unsigned long>(m.drawn));
  return line;
}

}  // namespace

namespace revconv {

// Tries the sources in a fixed order: a drawn colour other than the default, then the selector's
// table colour when nothing is drawn, then the colour index. Without a selector the colour index
// alone decides.
uint32_t marker_color(const ptxread::MemoryLocation& m, bool& unmapped) {
  unmapped = false;
  uint32_t colour = 0;
  // Indexes outside 25 to 95, and the multiples of 24 among them (48 and 72), give no colour.
  if (m.colour_index >= 25 && m.colour_index <= 95 && m.colour_index % 24 != 0)
    colour = revutil::pt_color_to_reaper(m.colour_index);
  if (m.selector < 0) return colour;
  // A drawn 0x112233 becomes 0x332211 and, with the flag, 0x1332211. The drawn default skips this
  // line and the selector table, so it ends with the colour index's colour.
  if (m.drawn >= 0 && m.drawn != kDrawnDefault) return swapped(static_cast<uint32_t>(m.drawn)) | kReaperColorFlag;
  if (m.drawn < 0 && m.selector != kNoColourSelector) {
    for (const SelectorColour& c : kSelectorColours)
      if (c.selector == m.selector) return swapped(c.rgb) | kReaperColorFlag;
    unmapped = true;
  }
  return colour;
}

std::string key_name(const ptxread::KeySignature& key, std::string& tonic) {
  const int mode = key.major != 0 ? 1 : 0;
  const int kind = key.sharps != 0 ? 1 : 0;
  // The range check also keeps the table index in bounds, a negative count included. Major with 2
  // sharps gives "D" and the name "Key: D major".
  tonic = key.accidentals >= 0 && key.accidentals <= 7 ? kTonics[mode][kind][key.accidentals] : "?";
  return "Key: " + tonic + (mode == 1 ? " major" : " minor");
}

const char* chord_note_name(uint32_t index) { return index <= 16 ? kChordNotes[index] : "?"; }

// Scans for a block by its 0x5A start byte and two type bytes, and reads the flags from the
// block's last two bytes. Both outputs stay untouched when it returns false.
bool read_score_setup(const uint8_t* bytes, uint64_t length, bool& symbols, bool& diagrams) {
  if (bytes == nullptr || length < 9) return false;
  for (uint64_t p = 0; p + 9 <= length; ++p) {
    // Searches just the starts that leave 9 bytes to read: with 20 bytes and p at 0 it covers 12
    // bytes, so the last start is 11 and its ninth byte is the final one.
    const void* z = std::memchr(bytes + p, 0x5A, static_cast<size_t>(length - 9 - p + 1));
    if (z == nullptr) return false;
    p = static_cast<uint64_t>(static_cast<const uint8_t*>(z) - bytes);
    if (bytes[p + 7] != 0x35 || bytes[p + 8] != 0x24) continue;
    const uint64_t size = u32_le(bytes + p + 3);
    // The size counts from offset 7 of the block. Comparing it with the bytes left, instead of
    // adding it to p first, keeps the end inside the buffer.
    if (size <= 39 || size > length - p - 7) continue;
    const uint64_t end = p + 7 + size;
    const uint8_t a = bytes[end - 2], b = bytes[end - 1];
    // Each flag must be exactly 0 or 1. Other values mean this match does not hold the setup, and
    // the search goes on.
    if (a > 1 || b > 1) continue;
    symbols = a == 1;
    diagrams = b == 1;
    return true;
  }
  return false;
}

void write_markers(std::string& out, const MarkerInputs& in, RevTimeline& timeline, RevCounts& counts,
                   RevNotes& notes) {
  static const ptxread::TempoMap kNoMap;
  const TempoClock clock(in.tempo_map != nullptr ? *in.tempo_map : kNoMap, in.project_tempo);
  // A missing or negative rate falls back to 48000, so the division below never meets zero.
  const double rate = in.rate > 0 ? in.rate : 48000.0;
  const auto seconds = [&](double position, bool samples) {
    return samples ? position / rate : clock.seconds(position);
  };
  std::vector<std::string> model;
  int number = 0;

  for (const ptxread::MemoryLocation& m : in.locations) {
    // Skipped before the number is raised, so the written markers are numbered without gaps.
    if (m.kind == 0) {
      ++counts.locations_none;
      continue;
    }
    ++number;
    bool unmapped = false;
    const uint32_t colour = marker_color(m, unmapped);
    if (unmapped) notes.marker_colors_unmapped.push_back(m.name);
    if (colour != 0) ++counts.markers_colored;
    const double start = seconds(m.start, m.samples);
    const double end = seconds(m.end, m.samples);
    if (m.kind == 1) {
      // Selectors 1 to 23 map to colour indexes 25 to 47, so selector 2 gives 26. Anything else
      // gives 35, the same as selector 11. Zones are appended to the timeline, not reset.
      timeline.marker_zones.push_back(
          RevMarkerZone{start, m.selector >= 1 && m.selector <= 23 ? m.selector + 24 : 35});
      if (m.selector < 0) timeline.marker_zones_incomplete = true;
    }
    // These lines are only collected here, because the block that holds them has to follow the
    // last MARKER line.
    if (in.model_output) {
      if (m.form != 0) model.push_back(colour_line(number, m));
      model.push_back(recall_line(number, m));
    }
    const std::string name = revutil::quote_rpp(m.name);
    const std::string guid = revutil::guid_text(static_cast<uint32_t>(number) + kMarkerGuidBase);
    // A region takes two MARKER lines with the same number, the second with an empty name giving
    // its end. One whose end is not after its start is written as a plain marker instead.
    if (m.kind == 2 && end > start) {
      appendf(out, "  MARKER %d %.10f %s 1 %lu 1 R %s 0\n", number, start, name.c_str(),
              static_cast<unsigned long>(colour), guid.c_str());
      appendf(out, "  MARKER %d %.10f \"\" 1\n", number, end);
      ++counts.regions_written;
    } else {
      appendf(out, "  MARKER %d %.10f %s 0 %lu 1 R %s 0\n", number, start, name.c_str(),
              static_cast<unsigned long>(colour), guid.c_str());
      ++counts.markers_written;
    }
  }

  // Key and chord positions are in ticks and go straight to the tempo clock, without the choice
  // between samples and ticks that locations have.
  for (const ptxread::KeySignature& key : in.keys) {
    ++number;
    std::string tonic;
    const std::string name = key_name(key, tonic);
    const std::string guid = revutil::guid_text(static_cast<uint32_t>(number) + kMarkerGuidBase);
    appendf(out, "  MARKER %d %.10f %s 0 0 1 R %s 0\n", number, clock.seconds(static_cast<double>(key.position)),
            revutil::quote_rpp(name).c_str(), guid.c_str());
    ++counts.key_signatures;
    if (!in.model_output) continue;
    std::string line;
    appendf(line, "KEY_SIGNATURE marker=%d ticks=%llu tonic=%s mode=%s pt_column=%s pt_accidentals=%d", number,
            static_cast<unsigned long long>(key.position), tonic.c_str(), key.major != 0 ? "major" : "minor",
            key.sharps != 0 ? "sharps" : "flats", key.accidentals);
    model.push_back(line);
  }

  for (const ptxread::ChordSymbol& chord : in.chords) {
    ++number;
    const std::string guid = revutil::guid_text(static_cast<uint32_t>(number) + kMarkerGuidBase);
    appendf(out, "  MARKER %d %.10f %s 0 0 1 R %s 0\n", number, clock.seconds(static_cast<double>(chord.position)),
            revutil::quote_rpp("Chord: " + chord.name).c_str(), guid.c_str());
    ++counts.chord_symbols;
    if (!in.model_output) continue;
    std::string line;
    appendf(line,
            "CHORD_SYMBOL marker=%d ticks=%llu root=%s bass=%s pt_root=%u pt_quality=%u pt_bass=%u pt_field4=%u "
            "name=",
            number, static_cast<unsigned long long>(chord.position), chord_note_name(chord.pt_root),
            chord_note_name(chord.pt_bass), chord.pt_root, chord.pt_quality, chord.pt_bass, chord.pt_field4);
    line += revutil::quote_rpp(chord.name);
    line += " pt_strings=";
    if (chord.strings.empty()) line += "none";
    for (size_t k = 0; k < chord.strings.size(); ++k)
      appendf(line, "%s%04x", k == 0 ? "" : ",", static_cast<unsigned>(chord.strings[k]));
    model.push_back(line);
  }

  bool symbols = false, diagrams = false;
  // The tests run left to right, so the session bytes are scanned only for model output that has
  // chord symbols.
  if (in.model_output && !in.chords.empty() && read_score_setup(in.bytes, in.length, symbols, diagrams)) {
    std::string line;
    appendf(line, "SCORE_SETUP chord_symbols=%s chord_diagrams=%s", symbols ? "shown" : "hidden",
            diagrams ? "shown" : "hidden");
    model.push_back(line);
  }
  if (!model.empty()) {
    out += "  <PROTOOLS\n";
    for (const std::string& line : model) out += "    " + line + "\n";
    out += "  >\n";
  }

  timeline.zones_by_start = timeline.marker_zones;
  // The stable sort keeps zones with equal starts in the order of their locations, while
  // marker_zones itself keeps the stored order.
  std::stable_sort(timeline.zones_by_start.begin(), timeline.zones_by_start.end(),
                   [](const RevMarkerZone& a, const RevMarkerZone& b) { return a.start < b.start; });
}

// The session rate, tempo and tempo map must already be in the state, since positions are
// converted with them. Without a session the lists stay empty and no marker is written.
void write_markers(std::string& out) {
  RevState& s = state();
  MarkerInputs in;
  if (s.session) {
    in.bytes = s.session->bytes().data();
    in.length = s.session->length();
    ptxread::read_markers(in.bytes, in.length, in.locations);
    ptxread::read_key_signatures(in.bytes, in.length, in.keys);
    ptxread::read_chord_symbols(in.bytes, in.length, in.chords);
  }
  in.rate = s.session_rate_hz;
  in.project_tempo = s.tempo;
  in.tempo_map = &s.tempo_map;
  in.model_output = s.writing.model_output;
  write_markers(out, in, s.timeline, s.counts, s.notes);
}

}  // namespace revconv
}  // namespace korrin
