// Module lanelists: the takes that do not play and the muted items that lie over others, put on
// take lanes of their track.
//
// A REAPER item holds several takes of which one plays; a Pro Tools clip holds one source. The
// other takes become clips on take lanes at their item's place (take lane 1 the first other
// take of every item, and so on). A muted item over another is silent in REAPER but would cut
// the clip under it on a Pro Tools playlist, so it moves to a playlist of its own.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>

#include "runtime/ptx_compat.h"
#include "clips/ptx_lanelists.h"
#include "clips/ptx_loopfiles.h"
#include "clips/ptx_mm2ptx.h"
#include "clips/ptx_mm2ptx_items.h"
#include "clips/ptx_playrate.h"
#include "runtime/ptx_sysutil.h"
#include "clips/ptx_takefacts.h"

namespace korrin::mm2ptx {

namespace {

constexpr const char* kEmptySource = "its source is not one WAVE file";
constexpr const char* kTakesOff = "): its %s other take(s)";
constexpr const char* kDropAlts =
    ": \"Drop alternate takes\" is on: only the take that plays is written";
constexpr const char* kAltsOff = " (FALTRIX_ALTS=0)";
constexpr const char* kUnreadable =
    ": its source is not a WAVE file that an alternate playlist is written from: NOT on an "
    "alternate playlist";
constexpr const char* kBadVolume =
    ": its volume is not a finite number: NOT on an alternate playlist";
constexpr const char* kNotOnAlternate = ": NOT on an alternate playlist";
constexpr const char* kMutedOut =
    "a MUTED item that lies over another item (left out: it is silent in the project, and on a "
    "Pro Tools track it would cut the item under it)";
constexpr const char* kMutedDropTail =
    "; \"Drop alternate takes\" is on, so no alternate playlist keeps it";
constexpr const char* kMutedOtherWidth =
    "a MUTED item that lies over another item, its audio of the other width than the track's: "
    "faltrix says it is kept on an ALTERNATE PLAYLIST, and keeps only items of the track's "
    "width there: not written";
constexpr const char* kEnvelopeOff =
    ": its take volume envelope is NOT written (an ALTERNATE PLAYLIST holds no clip gain line): "
    "the clip plays at 0 dB there";
constexpr const char* kMutedOnAlternate =
    "a MUTED item that lies over another item: on an ALTERNATE PLAYLIST of the track, which "
    "does not play, as faltrix keeps it (its mute is not written there)";

bool switch_on(const char* name) { return !sysutil::env_is_zero(name); }

bool readable_kind(const std::string& kind) {
  return kind == "WAVE" || kind == "MP3" || kind == "FLAC" || kind == "VORBIS" || kind == "OPUS";
}

// Seconds text times the rate, rounded half to even; false when it is not a finite number or
// out of the frame range.
bool frames_of(const std::string& text, std::uint32_t rate, std::int64_t& out) {
  double seconds = 0;
  return compat::parse_finite_float(text, seconds) &&
         frames_half_even(seconds * static_cast<double>(rate), out);
}

bool overlap(const PlanItem& a, const PlanItem& b) {
  return a.place < b.place + b.length && b.place < a.place + a.length;
}

// The clip of another take: a copy of the item with the take's source, gain and pan and no
// stretch plan, and the ending of a note when its clip gain is not the take's; false (with the
// note's ending) when its gain is not a number.
bool take_clip(const PlanItem& item, const PlanTake& take, PlanItem& c, std::string& why,
               std::string& gain_note) {
  c = item;
  c.other_takes.clear();
  c.loop_pass = false;
  c.file = take.file;
  c.name = take.name;
  double pan = 0;
  c.take_pan = compat::parse_float(take.pan_text, pan) ? pan : item.take_pan;
  double volume = 1;
  if (!compat::parse_float(take.volume_text, volume)) volume = 1;
  const double g = item.item_volume * std::fabs(volume);
  if (!std::isfinite(g)) {
    why = kBadVolume;
    return false;
  }
  c.clip_gain_db = clip_gain_db_of(g);
  c.polarity_flipped = volume < 0;
  c.has_clip_gain = !take.env_on;
  gain_note = c.has_clip_gain ? clip_gain_note(g) : std::string();
  // The playing take's envelope, Melodyne data and GUID are not this take's.
  c.take_env = false;
  c.take_env_points.clear();
  c.has_ara = false;
  c.spectralayers = false;
  c.ara_first.clear();
  c.ara_second.clear();
  c.take_fx = take.take_fx;
  c.guid = take.guid;
  c.stretch_lines = take.stretch_lines;
  c.stretch_markers.clear();
  c.playrate_tokens.clear();
  read_stretch_markers(c, take.stretch_lines);
  if (item.stretched && item.length_before_rate > 0) c.length = item.length_before_rate;
  c.source_length = 0;
  c.warp_nodes.clear();
  c.warp_map.clear();
  c.elastic_plugin.clear();
  c.semitones = 0;
  c.loop_file_start = 0;
  c.loop_file_frames = 0;
  c.muted = false;
  return true;
}

// One half of an item joined from two halves, as it stood before the join: the joined item's
// own half or its partner, with that half's line, file, take pan and other takes.
PlanItem half_of(const PlanItem& joined, bool partner) {
  PlanItem half = joined;
  half.halves_joined = false;
  half.two_mono_halves = false;
  half.right_file.clear();
  half.partner_takes.clear();
  if (partner) {
    half.line = joined.partner_line;
    half.file = joined.partner_file;
    half.take_pan = joined.partner_pan;
    half.other_takes = joined.partner_takes;
  } else {
    half.take_pan = joined.own_half_pan;
  }
  return half;
}

}  // namespace

void alt_takes(PlanTrack& track, std::uint32_t rate, std::uint32_t width,
               const std::map<std::string, std::int32_t>& channels,
               const std::map<std::string, std::int64_t>& frames, const ClipOpts& opts,
               std::set<std::string>& taken, std::vector<std::string>& notes,
               const std::map<std::int32_t, std::vector<PlanItem>>& lane_map,
               std::vector<Lane>& layer_lanes,
               const std::map<std::string, std::string>* names_held) {
  const bool alts = switch_on("FALTRIX_ALTS");
  const bool mute_alt = switch_on("FALTRIX_MUTEALT");
  const bool takes317 = switch_on("FALTRIX_TAKES317");
  const bool empty_act = switch_on("FALTRIX_EMPTYACT");
  const bool alt_layer = switch_on("FALTRIX_ALTLAYER");
  const bool drop_alts = sysutil::env_equals("FALTRIX_DROPALTS", "1");
  const std::string track_label = "track " + compat::repr_os_str(track.name);

  // 1. Other takes. Those of an item joined from two halves are takes of one half each: every
  // half's takes go to the take lanes with that half's file and pan, where the lane joins them
  // again as the halves of one stereo clip (a take of the left item does not play the right
  // half's file).
  std::vector<std::vector<PlanItem>> take_lists;
  auto take_item = [&](const PlanItem& item) {
    const bool empty_playing = item.source_count == 0 && item.reason.rfind(kEmptySource, 0) == 0 &&
                               !item.position_text.empty() && !item.length_text.empty() &&
                               takes317 && empty_act;
    if (item.other_takes.empty()) return;
    if (!item.reason.empty() && !empty_playing) return;
    const std::string line = compat::str_u64(item.line);
    if (!alts) {
      notes.push_back("Take NOT WRITTEN (" + track_label + ", item at line " + line +
                      compat::format(kTakesOff, compat::str_u64(item.other_takes.size())) +
                      (drop_alts ? kDropAlts : kAltsOff));
      return;
    }
    std::int64_t place = item.place, length = item.length;
    if (empty_playing && (!frames_of(item.position_text, rate, place) ||
                          !frames_of(item.length_text, rate, length)))
      return;
    for (std::size_t i = 0; i < item.other_takes.size(); ++i) {
      const PlanTake& take = item.other_takes[i];
      if (take.source_count == 0) continue;
      if (empty_playing && (take.source_kind == "EMPTY" || length < 1)) continue;
      const std::string take_note = "NOTE (" + track_label + "): take " +
                                    compat::repr_os_str(take.name) + " of the item at line " + line;
      if (!take.reason.empty()) {
        notes.push_back(take_note + ": " + take.reason + kNotOnAlternate);
        continue;
      }
      PlanItem c;
      std::string why, gain_note;
      if (!take_clip(item, take, c, why, gain_note)) {
        notes.push_back(take_note + why);
        continue;
      }
      // What the take's clip does not carry, said once it is on its take lane.
      auto placed = [&] {
        if (!gain_note.empty()) notes.push_back(take_note + ": " + gain_note);
        if (item.muted) notes.push_back(take_note + kMutedOnAlternateNote);
        if (take.env_on) notes.push_back(take_note + kEnvelopeOff);
      };
      if (empty_playing) {
        c.reason.clear();
        c.place = place;
        c.length = length;
      } else if (item.loop_pass) {
        c.place = item.loop_item_place;
        c.length = item.loop_item_length;
      }
      std::int64_t start = 0;
      if (!frames_of(take.soffs_text.empty() ? std::string("0") : take.soffs_text, rate, start))
        continue;
      c.source_start = start;
      const std::string path = resolve_item_path_mapped(take.file, opts);
      const auto known = channels.find(path);
      if (!readable_kind(take.source_kind) || known == channels.end() || start < 0) {
        notes.push_back(take_note + kUnreadable);
        continue;
      }
      if (names_held && names_held->count(path)) {
        notes.push_back(take_note + ": " + names_held->at(path) + kNotOnAlternate);
        continue;
      }
      if (track.take_lane_plugins.size() <= i)
        track.take_lane_plugins.resize(i + 1, item.track_elastic_plugin);
      if (take_lists.size() <= i) take_lists.resize(i + 1);
      const auto f = frames.find(path);
      const std::int64_t file_frames = f == frames.end() ? 0 : f->second;
      if (c.stretched) {
        PlanTrack fresh;
        fresh.elastic_plugin = track.take_lane_plugins[i];
        const std::string label = track_label + ", take lane " + compat::str_u64(i + 1) +
                                  ", item at line " + line;
        if (!plan_rate(c, fresh, file_frames, known->second, rate, label, notes, false)) {
          notes.push_back("NOTE (" + label + "): take " + compat::repr_os_str(take.name) + ": " +
                          c.reason + kNotOnAlternate);
          continue;
        }
        track.take_lane_plugins[i] = fresh.elastic_plugin;
        if (c.source_length != 0) {
          take_lists[i].push_back(std::move(c));
          placed();
          continue;
        }
      }
      std::vector<std::string> dropped;
      std::vector<PlanItem> clips = item_bounds(c, file_frames, "take", dropped, kTrackStartLimit);
      if (clips.size() >= 2 && !takes317) continue;
      const std::uint64_t all = item_clip_count(c, file_frames);
      if (!clips.empty() && clips.size() < all) {
        const PlanItem& last = clips.back();
        notes.push_back(passes_past_starts_note(
            track_label + ", take lane " + compat::str_u64(i + 1) + ", item at line " + line,
            all - clips.size(), all, last.place + last.length, c.fadeout_seen));
      }
      for (PlanItem& clip : clips) take_lists[i].push_back(std::move(clip));
      if (!clips.empty()) placed();
    }
  };
  for (const PlanItem& item : track.items) {
    if (!item.halves_joined || (item.other_takes.empty() && item.partner_takes.empty())) {
      take_item(item);
      continue;
    }
    for (const bool partner : {false, true}) take_item(half_of(item, partner));
  }

  // 2. Muted items over others.
  std::vector<PlanItem>& items = track.items;
  auto counts = [](const PlanItem& i) { return i.reason.empty() || i.other_width; };
  std::vector<std::size_t> over;
  for (std::size_t j = 0; j < items.size(); ++j) {
    if (!items[j].muted || !counts(items[j])) continue;
    for (std::size_t k = 0; k < items.size(); ++k)
      if (k != j && counts(items[k]) && overlap(items[j], items[k])) {
        over.push_back(j);
        break;
      }
  }
  std::vector<std::size_t> listed;
  for (std::size_t j : over) {
    PlanItem& item = items[j];
    if (!alts || !mute_alt) {
      item.reason = std::string(kMutedOut) + (drop_alts ? kMutedDropTail : "");
      item.other_width = false;
    } else if (item.other_width && !alt_layer) {
      item.reason = kMutedOtherWidth;
      item.other_width = false;
    } else {
      listed.push_back(j);
    }
  }

  // 3. The listed items on playlists of their own, each on the first that has room.
  std::stable_sort(listed.begin(), listed.end(),
                   [&](std::size_t a, std::size_t b) { return items[a].place < items[b].place; });
  std::vector<std::vector<PlanItem>> muted_lists;
  for (std::size_t j : listed) {
    PlanItem copy = items[j];
    copy.other_takes.clear();
    auto room = std::find_if(muted_lists.begin(), muted_lists.end(), [&](const auto& list) {
      return std::none_of(list.begin(), list.end(),
                          [&](const PlanItem& c) { return overlap(c, copy); });
    });
    if (room == muted_lists.end()) muted_lists.emplace_back().push_back(std::move(copy));
    else room->push_back(std::move(copy));
    // The item's own note goes with its copy: the closing notes pass over an item not written.
    if (!items[j].note.empty())
      notes.push_back("NOTE (" + track_label + ", item at line " + compat::str_u64(items[j].line) +
                      "): " + items[j].note);
    items[j].reason = kMutedOnAlternate;
    items[j].other_width = false;
  }

  // 4, 5. The take lanes, then the muted items' playlists.
  if (take_lists.size() < track.take_lane_plugins.size())
    take_lists.resize(track.take_lane_plugins.size());
  bool holds = !lane_map.empty();
  for (const auto& list : take_lists) holds = holds || !list.empty();
  for (const auto& list : muted_lists) holds = holds || !list.empty();
  for (auto& list : muted_lists) take_lists.push_back(std::move(list));
  if (!track.has_playlists) track.has_playlists = holds;

  // 6. Every lane made an alternate playlist.
  lane_playlists(track, rate, width, channels, frames, opts, taken, notes, lane_map, take_lists,
                 &layer_lanes, nullptr);
}

}  // namespace korrin::mm2ptx
