// Module revconv: item colours.
#include "convert/ptx_revconv_colors.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "base/ptx_revcounts.h"
#include "base/ptx_revutil_text.h"
#include "convert/ptx_revconv_state.h"
#include "write/ptx_revrpp_lines.h"
#include "write/ptx_revrpp_state.h"

namespace korrin {

using revrpp::appendf;

namespace {

// Bit 24, just above the three colour bytes. per_byte rebuilds only bits 0 to 23, so the flag has
// to be or-ed on after a tint conversion, not before it.
constexpr uint32_t kReaperColorFlag = 0x1000000;

// The Dark theme's palette base by (index - 1) mod 24, and the tints measured from it.
constexpr uint32_t kDarkBase[24] = {0xFC002C, 0xFC0056, 0xFC0088, 0xFC00BF, 0xC000BE, 0x8800BD, 0x5400BD, 0x0D00BC,
                                    0x0D1EBD, 0x0E52BD, 0x1189BE, 0x14C5C0, 0x11C589, 0x10C657, 0x0FC62E, 0x0EC61C,
                                    0x54C61E, 0x88C420, 0xC1C323, 0xFDC127, 0xFC8421, 0xFC4A1C, 0xFC0019, 0xA3001E};
struct Measured {
  // (index - 1) mod 24, so slot 0 serves the indexes 1, 25, 49 and 73.
  int slot;
  uint32_t tint;
};
constexpr Measured kDarkMeasured[] = {{0, 0x5A242F}, {2, 0x592541}, {6, 0x382651}, {10, 0x254551}};
// dark_clip_tint returns 0 for this slot before it reads kDarkBase, so the last base entry is
// never used.
constexpr int kDarkUncoloured = 23;

// The Track Color coding's row tints by track colour index.
struct RowTint {
  int32_t index;
  uint32_t tint;
};
// Every index in kRowIndexes has an entry here, so under the two MIDI codings a row always finds
// its tint; only a track colour index can miss.
constexpr RowTint kRowTints[] = {{51, 0xE3A0C4}, {54, 0xCCA2D5}, {57, 0xA2A5D8}, {60, 0xA2D9DE},
                                 {65, 0xB4DAA6}, {66, 0xC3DAA6}, {69, 0xE9CCA5}, {73, 0xD48B9B},
                                 {75, 0xD48BB0}, {78, 0xC290C7}, {81, 0x9191C9}, {84, 0x90C9D3},
                                 {87, 0x90CBA7}, {90, 0xAECA93}, {93, 0xD7C090}, {94, 0xD8AF90}};
// The rows' colour indexes by track list position under the two MIDI codings.
constexpr int32_t kRowIndexes[16] = {93, 87, 75, 57, 90, 84, 73, 78, 94, 81, 51, 65, 54, 69, 60, 66};

// Measured dark track tints: (light value, dark value), as stored.
struct TrackTint {
  // The byte order is the reverse of the row tints': 0x90C0D7 here is the row tint 0xD7C090.
  // dark_track_tint swaps the outer bytes on the way in and out.
  uint32_t light;
  uint32_t dark;
};
constexpr TrackTint kDarkTrackTints[] = {{0x90C0D7, 0x243A44}, {0xA5CCE9, 0x233C4D}, {0xC99191, 0x412525},
                                         {0xD3C990, 0x433D24}, {0x93CAAE, 0x244133}, {0x9B8BD4, 0x2C2445},
                                         {0xA6DAB4, 0x25492F}, {0xB08BD4, 0x342443}, {0xA7CB90, 0x2E4123},
                                         {0xD8A5A2, 0x482623}};

// The colours of the MIDI and video items under the MIDI codings.
constexpr uint32_t kMidiDarkTint = 0x433C30;
// Already carries the REAPER flag: it is 0x1000000 | 0xD7C090, the row tint of index 93. The two
// dark tints beside it still need tint_to_reaper and the flag.
constexpr uint32_t kMidiClassicColor = 0x1D7C090;
constexpr uint32_t kVideoDarkTint = 0x592541;

constexpr double kMarkerReach = 1e-6;  // seconds: an item this much before a marker is in its zone
constexpr int32_t kBeforeFirstMarker = 35;

// Each byte of the value through f, rounded half up and held to 0..255.
template <class F>
uint32_t per_byte(uint32_t value, F f) {
  uint32_t out = 0;
  for (int shift = 0; shift <= 16; shift += 8) {
    const double x = f(static_cast<double>((value >> shift) & 0xFFu));
    // The range is tested before the cast because converting a negative or too large double to an
    // unsigned integer is undefined.
    const uint32_t b = x <= 0 ? 0u : x >= 255 ? 255u : static_cast<uint32_t>(std::floor(x + 0.5));
    out |= b << shift;
  }
  return out;
}

uint32_t low_high_swapped(uint32_t v) { return ((v & 0xFFu) << 16) | (v & 0xFF00u) | ((v >> 16) & 0xFFu); }

// The most counted colour index among the entries of `key` (the lowest on a tie); -2 without.
template <class Key>
int32_t most_counted(const std::map<std::pair<Key, int>, int>& counts, const Key& key) {
  // Pairs sort by key and then by index, so lower_bound with INT32_MIN lands on the key's first
  // entry. The strict comparison keeps the lowest index on a tie: counts of 2 for index 5 and 2
  // for index 9 give 5.
  int32_t best = -2;
  int most = 0;
  for (auto it = counts.lower_bound({key, INT32_MIN}); it != counts.end() && it->first.first == key; ++it) {
    if (it->second > most) {
      most = it->second;
      best = it->first.second;
    }
  }
  return best;
}

// The REAPER value of a clip's colour index with its kind, in the Dark theme's tint when it has
// one.
uint32_t clip_value(int32_t c, const ItemColorContext& context, RevCounts& counts, int& kind) {
  uint32_t value = revutil::pt_clip_color_to_reaper(c, kind);
  if (context.dark && c >= 1 && c <= 95) {
    const uint32_t tint = revutil::dark_clip_tint(c, counts);
    // A zero tint (indexes 24, 48 and 72) keeps the palette value and its kind. A dark tint sets
    // kind to 1, so the callers' branches for kinds 2, 3 and 9 do not run for it.
    if (tint != 0) {
      value = revutil::tint_to_reaper(tint) | kReaperColorFlag;
      kind = 1;
    }
  }
  return value;
}

// A row tint in the theme in use, with the REAPER flag; 0 when the index's row is not measured.
uint32_t themed_row_tint(int32_t index, const ItemColorContext& context, RevCounts& counts) {
  const uint32_t tint = index >= 51 && index <= 94 ? revconv::row_tint(index) : 0;
  // Returned before the flag is added, so 0 can only mean "no tint": every real value has bit 24
  // set.
  if (tint == 0) return 0;
  return (context.dark ? revutil::tint_to_reaper(revutil::dark_track_tint(tint, counts)) : tint) | kReaperColorFlag;
}

}  // namespace

namespace revutil {

// Callers raise their own counters after this call whether or not a line was written.
void write_item_color(std::string& out, uint32_t value, bool no_clip_colors, RevCounts& counts) {
  if (no_clip_colors) {
    ++counts.clip_colors_dropped;
    return;
  }
  appendf(out, "      COLOR %lu R\n", static_cast<unsigned long>(value));
}

uint32_t dark_clip_tint(int32_t index, RevCounts& counts) {
  // The second modulo brings negative remainders back into 0..23, and the 64-bit step keeps the
  // subtraction from overflowing. Index 35 gives 34 mod 24 = 10; index 0 gives -1, which becomes
  // 23, the uncoloured slot.
  const int slot = static_cast<int>(((static_cast<int64_t>(index) - 1) % 24 + 24) % 24);
  if (slot == kDarkUncoloured) return 0;
  for (const Measured& m : kDarkMeasured) {
    if (m.slot == slot) {
      ++counts.dark_measured;
      return m.tint;
    }
  }
  ++counts.dark_derived;
  // The estimate squeezes each byte into about 36 to 92. Slot 1, 0xFC0056, has bytes 252, 0 and
  // 86, which become 91, 36 and 55: 0x5B2437.
  return per_byte(kDarkBase[slot], [](double x) { return x * 0.22 + 36; });
}

uint32_t tint_to_reaper(uint32_t value) {
  // Bytes below 18.9 end at 0 and bytes above about 89 at 255. The tint 0x5A242F (90, 36, 47)
  // becomes 255, 62, 102, or 0xFF3E66. The result has no flag; callers add it.
  return per_byte(value, [](double x) { return (x - 18.9) / 0.275; });
}

uint32_t dark_track_tint(uint32_t value, RevCounts& counts) {
  const uint32_t light = low_high_swapped(value & 0xFFFFFFu);
  for (const TrackTint& t : kDarkTrackTints) {
    if (t.light == light) {
      ++counts.dark_measured;
      return low_high_swapped(t.dark);
    }
  }
  ++counts.dark_derived;
  // Works on each byte alone, so the byte order does not matter here. 0xE3A0C4 (227, 160, 196)
  // gives 76, 43, 60, or 0x4C2B3C.
  return per_byte(value, [](double x) { return x * 0.487 - 35; });
}

int32_t marker_color_at(const std::vector<RevMarkerZone>& zones, double seconds) {
  // Both searches need the zones sorted by start. With zones at 0, 10 and 10, an item at 9.9999995
  // reaches past 10, so the latest start is 10 and the first of the two zones there is returned.
  // An empty list gives 35.
  const auto after = std::upper_bound(zones.begin(), zones.end(), seconds + kMarkerReach,
                                      [](double x, const RevMarkerZone& z) { return x < z.start; });
  if (after == zones.begin()) return kBeforeFirstMarker;
  // The earliest zone of those that share the latest start.
  const double start = std::prev(after)->start;
  const auto first = std::lower_bound(zones.begin(), after, start,
                                      [](const RevMarkerZone& z, double x) { return z.start < x; });
  return first->code;
}

int32_t marker_color_at(double seconds) { return marker_color_at(revconv::state().timeline.zones_by_start, seconds); }

}  // namespace revutil

namespace revconv {

TrackColorIndex track_color_index(const std::map<std::string, int32_t>& stored,
                                  const std::map<std::string, int32_t>& coded, const std::string& name,
                                  const std::string& other) {
  // Both names are tried in the stored table before either is tried in the coded one, so a stored
  // colour under the other name beats a coded colour under the first.
  for (const std::string* key : {&name, &other}) {
    const auto it = stored.find(*key);
    if (it != stored.end()) return {it->second, 1};
  }
  for (const std::string* key : {&name, &other}) {
    const auto it = coded.find(*key);
    if (it != coded.end()) return {it->second, 2};
  }
  return {};
}

uint32_t row_tint(int32_t index) {
  for (const RowTint& r : kRowTints)
    if (r.index == index) return r.tint;
  return 0;
}

// Zero is handled first because q is unsigned and q - 1 would wrap to a real row. The rows repeat
// every 16 positions: 17 gives 93 again, like 1.
int32_t row_index(uint32_t q) { return q == 0 ? 0 : kRowIndexes[(q - 1) % 16]; }

void write_audio_item_color(std::string& out, const RevClip& clip, int lane, double position,
                            const RevItemColourStats& stats, const ItemColorContext& context, RevTimeline& timeline,
                            RevCounts& counts, RevNotes& notes) {
  int32_t c = clip.color_index;
  // A clip without a colour on an alternate lane borrows one: the commonest among clips of its
  // file, then the commonest on its lane. A borrowed index then goes the same way as the clip's
  // own and is counted in colored_clips too.
  if (c == -2 && lane > 0 && !context.midi_track) {
    c = most_counted(stats.by_file, clip.file_name);
    if (c == -2) c = most_counted(stats.by_lane, lane);
    if (c != -2) ++counts.lane_clips_tinted;
  }
  if (c != -2) {
    int kind = 0;
    const uint32_t value = clip_value(c, context, counts, kind);
    // No colour line is written for kind 9; the index is only recorded for the notes.
    if (kind == 9) {
      ++counts.auto_palette_clips;
      notes.auto_palette_indexes.insert(c);
      return;
    }
    revutil::write_item_color(out, value, context.no_clip_colors, counts);
    ++counts.colored_clips;
    timeline.written_color_indexes.insert(c);
    // The set holds each written index once, so this counts distinct indexes, not clips.
    counts.palette_indexes = static_cast<uint32_t>(timeline.written_color_indexes.size());
    if (kind == 2) ++counts.lower_row_clips;
    if (kind == 3) ++counts.off_grid_clips;
    return;
  }
  if (context.midi_track) {
    // Pro Tools tints a MIDI clip's notes, not its body, under the codings that reach here.
    if (context.coding == kCodingTrackColor || context.coding == kCodingTracksMidiChannels ||
        context.coding == kCodingTracksMidiDevices)
      ++counts.clips_left_to_reaper;
    return;
  }
  switch (context.coding) {
    case kCodingMarkerLocations: {
      // With zones incomplete the marker found could be the wrong one, so the item gets no line.
      // The theme is not tested here, only the era; the video writer asks for the Dark theme as
      // well.
      if (!context.dark_era || timeline.marker_zones_incomplete) return;
      const int32_t p = revutil::marker_color_at(timeline.zones_by_start, position);
      int kind = 0;
      const uint32_t value = clip_value(p, context, counts, kind);
      if (kind == 9) {
        ++counts.clips_left_to_reaper;
        return;
      }
      revutil::write_item_color(out, value, context.no_clip_colors, counts);
      ++counts.clips_tinted;
      return;
    }
    case kCodingTrackColor:
    case kCodingTracksMidiChannels:
    case kCodingTracksMidiDevices: {
      int32_t index = 0;
      if (context.coding == kCodingTrackColor) {
        // Under the MIDI codings a track with an entry in the stored table, or with no known list
        // position, keeps index 0 and is left to REAPER.
        index = context.track_color_index;
      } else if (!context.in_track_table && context.list_position > 0) {
        index = row_index(context.list_position);
      }
      if (index <= 0) {
        ++counts.clips_left_to_reaper;
        return;
      }
      const uint32_t value = themed_row_tint(index, context, counts);
      if (value == 0) {
        // Both counters go up, so these clips are also part of clips_left_to_reaper.
        ++counts.clips_row_unmeasured;
        ++counts.clips_left_to_reaper;
        return;
      }
      revutil::write_item_color(out, value, context.no_clip_colors, counts);
      ++counts.clips_tinted;
      return;
    }
    default:
      return;
  }
}

void write_midi_item_color(std::string& out, int32_t color_index, const ItemColorContext& context,
                           RevTimeline& timeline, RevCounts& counts, RevNotes& notes) {
  if (color_index != -2) {
    RevClip clip;
    clip.color_index = color_index;
    ItemColorContext own = context;
    own.midi_track = true;
    // With an index other than -2 the audio writer never reaches its lane and coding branches, so
    // lane 0, position 0 and empty statistics have no effect.
    write_audio_item_color(out, clip, 0, 0, RevItemColourStats{}, own, timeline, counts, notes);
    return;
  }
  if (context.coding != kCodingTracksMidiChannels) return;
  uint32_t value = kMidiClassicColor;
  if (context.dark) {
    value = revutil::tint_to_reaper(kMidiDarkTint) | kReaperColorFlag;
    ++counts.dark_measured;
  }
  revutil::write_item_color(out, value, context.no_clip_colors, counts);
  ++counts.midi_clips_midi_color;
}

void write_video_item_color(std::string& out, int32_t color_index, double position, const ItemColorContext& context,
                            RevTimeline& timeline, RevCounts& counts, RevNotes&) {
  if (color_index != -2) {
    int kind = 0;
    const uint32_t value = clip_value(color_index, context, counts, kind);
    if (kind == 9) return;
    revutil::write_item_color(out, value, context.no_clip_colors, counts);
    ++counts.video_clips_colored;
    return;
  }
  // This switch stops only the tints below; a video clip's own colour was already handled above.
  if (context.no_track_colors) return;
  uint32_t value = 0;
  switch (context.coding) {
    case kCodingTracksMidiChannels:
    case kCodingTracksMidiDevices:
      if (context.dark) {
        value = revutil::tint_to_reaper(kVideoDarkTint) | kReaperColorFlag;
        ++counts.dark_measured;
      }
      break;
    case kCodingTrackColor:
      value = themed_row_tint(context.track_color_index, context, counts);
      break;
    case kCodingMarkerLocations:
      if (context.dark && context.dark_era && !timeline.marker_zones_incomplete) {
        const int32_t p = revutil::marker_color_at(timeline.zones_by_start, position);
        // The marker's index is held to 1..95 before the lookup, as in clip_value. A slot without
        // a tint leaves value at 0, so no line is written.
        const uint32_t tint = p >= 1 && p <= 95 ? revutil::dark_clip_tint(p, counts) : 0;
        if (tint != 0) value = revutil::tint_to_reaper(tint) | kReaperColorFlag;
      }
      break;
    default:
      break;
  }
  // Every value set above carries the flag, so 0 means that the coding, the theme or the row gave
  // no colour.
  if (value == 0) return;
  revutil::write_item_color(out, value, context.no_clip_colors, counts);
  ++counts.video_clips_tinted;
}

void write_item_colour_line(std::string& out, const RevTrack& track, const RevClip& clip, int lane,
                            const RevItemColourStats& stats, const std::map<std::string, int32_t>& coded) {
  RevState& s = revconv::state();
  const std::map<std::string, int>& stored = revrpp::writer().colour_indices;
  ItemColorContext context = item_color_context();
  context.midi_track = track.is_midi != 0;
  context.track_color_index = track_color_index(stored, coded, track.name, track.pt_name).index;
  context.in_track_table = stored.count(track.name) != 0 || stored.count(track.pt_name) != 0;
  const ptxread::TrackView* view = revrpp::track_view_of(track.name, track.pt_name);
  // Without a view the position is 0, which turns off the row lookup of the MIDI codings.
  context.list_position = view != nullptr ? view->number : 0;
  write_audio_item_color(out, clip, lane, clip.position, stats, context, s.timeline, s.counts, s.notes);
}

ItemColorContext item_color_context() {
  const RevState& s = revconv::state();
  // The track's own facts stay at their defaults. Until a caller fills them in, an audio item
  // without a colour gets no tint under the Track Color and MIDI codings.
  ItemColorContext context;
  context.coding = s.timeline.clip_color_mode;
  context.dark = s.clip_palette == ClipPalette::Dark;
  context.dark_era = s.dark_era;
  context.no_clip_colors = s.no_clip_colors;
  context.no_track_colors = s.no_track_colors;
  return context;
}

}  // namespace revconv
}  // namespace korrin
