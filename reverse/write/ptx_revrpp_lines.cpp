// Module revrpp (track and item lines).
#include "write/ptx_revrpp_lines.h"

#include <map>

#include "base/ptx_revutil_text.h"
#include "write/ptx_revfx_aax.h"
#include "write/ptx_revrpp_state.h"

namespace korrin::revrpp {

namespace {

// The FX chain writer's count of the track's Trims that it turns into REAPER effects.
TrimPolarityCounts count_trim_polarity(const std::string& track, const std::string& key) {
  TrimPolarityCounts counts;
  revfx::count_trim_polarity(track, key, counts.total, counts.left, counts.right);
  return counts;
}

// Returns the map's own end() when neither name is present, so callers compare against end() of
// the same map. When both names have entries, `name` wins.
template <typename Map>
auto find_either(const Map& map, const std::string& name, const std::string& other) {
  auto it = map.find(name);
  if (it == map.end()) it = map.find(other);
  return it;
}

// Testing for "not 0" keeps negative counts right: -3 % 2 is -1 in C++, which a comparison with 1
// would miss. polarity_of passes differences that can fall below zero.
bool odd(int v) { return v % 2 != 0; }

// Uses find rather than operator[], so looking up a track without flips adds no entry to the
// table.
int entry_or_zero(const std::map<std::string, int>& map, const std::string& key) {
  const auto it = map.find(key);
  return it == map.end() ? 0 : it->second;
}

}  // namespace

const ptxread::TrackView* track_view_of(const std::string& name, const std::string& other) {
  const auto& views = writer().track_views;
  const auto it = find_either(views, name, other);
  // The pointer refers to the entry inside the writer's table, so it is only valid while that
  // entry stays there.
  return it == views.end() ? nullptr : &it->second;
}

int track_height_of(const std::string& name, const std::string& other) {
  const ptxread::TrackView* view = track_view_of(name, other);
  if (view == nullptr || view->height < 0) return 0;
  return view->height;
}

int solo_of(const std::string& name, const std::string& other) {
  const ptxread::TrackView* view = track_view_of(name, other);
  return view != nullptr && view->soloed == 1 ? 2 : 0;
}

int solo_safe_of(const std::string& name, const std::string& other) {
  const ptxread::TrackView* view = track_view_of(name, other);
  return view != nullptr && view->solo_safe == 1 ? 1 : 0;
}

int automode_of(const std::string& name, const std::string& other, std::uint8_t fallback) {
  const ptxread::TrackView* view = track_view_of(name, other);
  if (view == nullptr) return fallback;
  // The numbering differs on the two sides: 3 and 5 both become 4, while 4 becomes 3, so a mode
  // from 3 upwards must not be passed through unchanged.
  switch (view->automation_mode) {
    case 0:
    case 1:
    case 2: return view->automation_mode;
    case 3:
    case 5: return 4;
    case 4: return 3;
    default: return fallback;
  }
}

void write_playoffs(std::string& out, const std::string& name, const std::string& other) {
  WriterState& st = writer();
  const auto it = find_either(st.playback_offsets, name, other);
  if (it == st.playback_offsets.end()) return;
  appendf(out, "    PLAYOFFS %d 2\n", static_cast<int>(it->second));
  // Counts written lines rather than distinct names: two tracks written under one name add two.
  st.playoff_tracks += 1;
}

void write_playoffs(std::FILE* file, const std::string& name, const std::string& other) {
  std::string text;
  write_playoffs(text, name, other);
  write_text(file, text);
}

void write_showinmix(std::string& out, const std::string& name, const std::string& other) {
  WriterState& st = writer();
  // The lookup is spelled out instead of using find_either because the name that matched is needed
  // below, as the key of the counted set.
  auto it = st.track_views.find(name);
  std::string key = name;
  if (it == st.track_views.end()) {
    it = st.track_views.find(other);
    key = other;
  }
  if (it == st.track_views.end()) return;
  const ptxread::TrackView& view = it->second;
  // Every track sets its own envelope activity, also a second track written under a name that
  // is already counted: otherwise it would inherit the previous track's.
  st.envelope_active = view.automation_mode != 0 ? 1 : 0;
  ViewSummary& sum = st.view_summary;
  // From here on, each key is handled once. Tracks with different names that match through the
  // same other name share one key, so only the first of them gets past this test.
  if (!sum.counted.insert(key).second) return;
  // The name lists the summary prints hold each name as the project holds it.
  const std::string shown = " " + revutil::line_safe_text(key);
  if (view.shown == 0) {
    out += "    SHOWINMIX 0 0.6667 0.5 0 0.5 0 0 0 0\n";
    sum.hidden += 1;
    sum.hidden_names += shown;
  }
  if (view.height > 0) sum.with_height += 1;
  if (view.soloed == 1) {
    sum.soloed += 1;
    sum.soloed_names += shown;
  }
  if (view.solo_safe == 1) {
    sum.solo_safe += 1;
    sum.solo_safe_names += shown;
  }
  if (!view.comment.empty()) {
    sum.commented += 1;
    sum.commented_names += shown;
  }
}

void write_showinmix(std::FILE* file, const std::string& name, const std::string& other) {
  std::string text;
  write_showinmix(text, name, other);
  write_text(file, text);
}

std::string color_index_line(const std::string& name, const std::string& other) {
  const WriterState& st = writer();
  const auto it = find_either(st.colour_indices, name, other);
  std::string text;
  // A palette index wins even when other_colours knows the name as well.
  if (it != st.colour_indices.end()) {
    appendf(text, "COLOR index=%d", it->second);
  } else if (st.other_colours.count(name) != 0 || st.other_colours.count(other) != 0) {
    appendf(text, "COLOR index=%d", -2);
  }
  return text;
}

int track_width_of(const std::string& name) {
  const auto& widths = writer().track_widths;
  const auto it = widths.find(name);
  return it == widths.end() ? 2 : it->second;
}

// Flips cancel in pairs, so only the parity per side matters. Example: 3 whole-signal flips, 1
// Trim written as an effect (trims.total 1, trims.left and trims.right 0) and no single-side flips
// give 3 - 1 = 2 on both sides, which is even, so the result is 0. With `record` false the
// writer's state is left unchanged.
int polarity_of(const std::string& name, const std::string& other, bool record) {
  WriterState& st = writer();
  const std::string key = name.empty() ? other : name;
  // The whole-signal flips under the name, the other name, or the other name without its
  // " [lane:" suffix.
  auto it = st.whole_flips.find(name);
  if (it == st.whole_flips.end()) it = st.whole_flips.find(other);
  if (it == st.whole_flips.end()) {
    // "Gtr [lane:2]" is looked up as "Gtr".
    const std::size_t cut = other.find(" [lane:");
    if (cut != std::string::npos) it = st.whole_flips.find(other.substr(0, cut));
  }
  std::string track;
  int left = 0, right = 0;
  TrimPolarityCounts trims;
  if (it != st.whole_flips.end()) {
    // Takes the spelling that matched, so the left and right tables and the recorded sets all use
    // the same key.
    track = it->first;
    if (record) st.polarity_counted.insert(track);
    trims = count_trim_polarity(track, key);
    // A whole-signal flip turns both channels, so what remains after the effects is added to the
    // left and the right count alike.
    const int whole = it->second - trims.total;
    left = whole + entry_or_zero(st.left_flips, track);
    right = whole + entry_or_zero(st.right_flips, track);
  } else {
    // Without whole-signal flips, `name` is chosen as soon as either side's table has it;
    // otherwise `other` must be in one of them, or the function returns 0 before recording
    // anything.
    const bool by_name = st.left_flips.count(name) != 0 || st.right_flips.count(name) != 0;
    track = by_name ? name : other;
    if (st.left_flips.count(track) == 0 && st.right_flips.count(track) == 0) return 0;
    trims = count_trim_polarity(track, key);
    if (record) st.polarity_counted.insert(track);
    left = entry_or_zero(st.left_flips, track);
    right = entry_or_zero(st.right_flips, track);
  }
  const bool left_flipped = odd(left - trims.left);
  const bool right_flipped = odd(right - trims.right);
  // One returned value has to serve both channels, so a flip on one side only is kept in
  // polarity_split instead of being returned.
  if (left_flipped != right_flipped) {
    if (record) st.polarity_split[track] = left_flipped ? 1 : 2;
    return 0;
  }
  return left_flipped ? 1 : 0;
}

int polarity_counted(const std::string& name, const std::string& other) {
  const int result = polarity_of(name, other, true);
  // A track with a split returns 0 and is therefore not part of this count.
  if (result != 0) writer().polarity_tracks += 1;
  return result;
}

// The two framing bytes are added unconditionally, so the message must come without them. Zero
// bytes inside it survive, because the string carries its length.
std::string sysex_base64(std::string_view message) {
  std::string bytes;
  bytes.reserve(message.size() + 2);
  bytes += static_cast<char>(0xF0);
  bytes.append(message);
  bytes += static_cast<char>(0xF7);
  return revutil::base64_encode(bytes);
}

}  // namespace korrin::revrpp
