// Module mm2ptx: session track names, the one width of a track, and item-file resolution.
#include <algorithm>
#include <limits>
#include <set>

#include "clips/ptx_mm2ptx.h"
#include "clips/ptx_mm2ptx_tracklist.h"
#include "record/ptx_notes.h"
#include "runtime/ptx_sysutil.h"

namespace korrin::mm2ptx {

namespace {
constexpr const char* kTrackFallback = "Track %lu";
constexpr const char* kLabel = "track %lu ";
constexpr const char* kDropped =
    "NOTE (%s): the name holds %lu character(s) Pro Tools does not keep (beyond the 16-bit range, "
    "or a control character): written as %s";
constexpr const char* kRenamed = "NOTE (%s): the track is named %s in the session (%s)";
constexpr const char* kSecondTrack = "a second track of that name: Pro Tools keeps no two";
constexpr const char* kForTools =
    "a name that starts with - or holds = cannot be handed to the tools";
constexpr const char* kSuffix = ".%lu";
constexpr const char* kTooLong =
    "a name longer than the 255 bytes Pro Tools keeps, cut after a whole character";
constexpr const char* kOtherWidth =
    "its audio has %lu channel(s) and the track's first item's %lu: a Pro Tools track is one "
    "width (REAPER's is not)";

constexpr unsigned char kTab = 0x09;
constexpr unsigned char kFirstPrintable = 0x20;

// The name with control characters (the tab kept) and characters beyond the 16-bit range
// (four-byte UTF-8 sequences) dropped, counting what was dropped. Other bytes are copied as
// the sequences their lead bytes announce, unchecked.
Bytes cleaned(std::string_view name, std::uint64_t& dropped) {
  // An example: the bytes of "a", 0x07 and a four-byte emoji come out as "a" with dropped at 2,
  // since a whole sequence counts once however many bytes it has.
  Bytes out;
  dropped = 0;
  for (std::size_t i = 0; i < name.size();) {
    const auto lead = static_cast<unsigned char>(name[i]);
    const std::size_t left = name.size() - i;
    std::size_t take = 1;
    bool drop = false;
    // 0x7f is not below kFirstPrintable, so it is kept. A stray continuation byte (0x80 to 0xbf)
    // matches no branch and is copied alone with take at 1, which also keeps the loop moving.
    if (lead < 0x80) {
      drop = lead < kFirstPrintable && lead != kTab;
    } else if ((lead & 0xe0) == 0xc0) {
      take = std::min<std::size_t>(2, left);
    } else if ((lead & 0xf0) == 0xe0) {
      // A three-byte lead too near the end is copied as a single byte and the bytes after it are
      // judged on their own; taking three would move i past the end.
      take = left >= 3 ? 3 : 1;
    } else if ((lead & 0xf8) == 0xf0 && left >= 4) {
      take = 4;
      drop = true;
    }
    if (drop)
      ++dropped;
    else
      out.append(name.substr(i, take));
    i += take;
  }
  return out;
}

bool is_drive_path(std::string_view t) {
  // "C:\a" and "C:/a" pass, while "C:a" and a bare "C:" do not. The first character is not tested
  // to be a letter.
  return t.size() >= 3 && t[1] == ':' && (t[2] == '\\' || t[2] == '/');
}

// The end of a span, held at the 64-bit limits rather than wrapping.
std::int64_t span_end(std::int64_t start, std::int64_t length) {
  std::int64_t end = 0;
  // A sum overflows only when both numbers have the same sign, so the sign of length tells which
  // limit was passed.
  if (__builtin_add_overflow(start, length, &end))
    return length > 0 ? std::numeric_limits<std::int64_t>::max()
                      : std::numeric_limits<std::int64_t>::min();
  return end;
}

struct Span {
  std::int64_t start = 0;
  std::int64_t end = 0;
  // The index into the item list, kept because sorting loses the original order.
  std::size_t item = 0;
};

// For each item still to be written, whether its span overlaps the span of another such item
// (each starts before the other ends). One sort and a prefix of the two largest ends, so that
// a track of many items is answered in n log n.
std::vector<bool> overlapping(const std::vector<ItemPlan>& items) {
  std::vector<Span> spans;
  // Refused items get no span, so they neither overlap anything nor make another item overlap;
  // their answer stays false.
  for (std::size_t k = 0; k < items.size(); ++k)
    if (items[k].refusal.empty())
      spans.push_back({items[k].position, span_end(items[k].position, items[k].length), k});
  std::stable_sort(spans.begin(), spans.end(),
                   [](const Span& a, const Span& b) { return a.start < b.start; });
  // The lowest value stands for "no other span": it is greater than no start, so an item alone in
  // its prefix is answered false.
  constexpr std::int64_t kNone = std::numeric_limits<std::int64_t>::min();
  // best[k], best_item[k], second[k]: the largest end among the first k spans, its item, and
  // the largest end among the others.
  std::vector<std::int64_t> best(spans.size() + 1, kNone);
  std::vector<std::int64_t> second(spans.size() + 1, kNone);
  std::vector<std::size_t> best_item(spans.size() + 1, items.size());
  for (std::size_t k = 0; k < spans.size(); ++k) {
    best[k + 1] = best[k];
    second[k + 1] = second[k];
    best_item[k + 1] = best_item[k];
    // An end equal to the best one falls through to second, so two spans that end together still
    // see each other.
    if (spans[k].end > best[k + 1]) {
      second[k + 1] = best[k + 1];
      best[k + 1] = spans[k].end;
      best_item[k + 1] = spans[k].item;
    } else if (spans[k].end > second[k + 1]) {
      second[k + 1] = spans[k].end;
    }
  }
  std::vector<bool> out(items.size(), false);
  for (const Span& s : spans) {
    // The spans that start before this one ends form a prefix of the sorted list.
    const std::size_t prefix = static_cast<std::size_t>(
        std::lower_bound(spans.begin(), spans.end(), s.end,
                         [](const Span& a, std::int64_t end) { return a.start < end; }) -
        spans.begin());
    // An item must not be compared with itself, so when it holds the largest end the second
    // largest is used. With A 0 to 10, B 5 to 8 and C 10 to 12, A's prefix is A and B, the best
    // end is its own, and 8 > 0 makes it overlap. C gets 10 > 10, which is false: spans that only
    // touch do not overlap.
    const std::int64_t other = best_item[prefix] == s.item ? second[prefix] : best[prefix];
    out[s.item] = other > s.start;
  }
  return out;
}
}  // namespace

// ---------------------------------------------------------------------------------------------
// Item files.

std::string resolve_item_path(std::string_view file, const ClipOpts& opts) {
  // A given media folder wins over every path in the project, and only the base name is looked for
  // there, so files of one name from different folders resolve to the same path.
  if (!opts.media_folder.empty())
    return sysutil::path_join(opts.media_folder, sysutil::basename(file));
  if (is_drive_path(file)) return std::string(file);
  return sysutil::resolve_path(file, opts.project_folder);
}

std::string resolve_item_path_mapped(std::string_view file, const ClipOpts& opts) {
  std::string path = resolve_item_path(file, opts);
  // The map is keyed by the resolved path, not by the text in the project, so the resolving has to
  // come first. A path without an entry is returned unchanged.
  if (opts.media != nullptr) {
    auto it = opts.media->paths_used.find(path);
    if (it != opts.media->paths_used.end()) return it->second;
  }
  return path;
}

// ---------------------------------------------------------------------------------------------
// Names.

void session_track_names(std::vector<TrackPlan>& tracks, std::vector<std::string>& notes) {
  // Names handed out so far. Tracks are served in list order, so the earlier of two equal names
  // keeps it.
  std::set<Bytes> given;
  for (std::size_t i = 0; i < tracks.size(); ++i) {
    TrackPlan& track = tracks[i];
    const std::uint64_t number = i + 1;
    const Bytes start = track.has_name != 0 && !track.name.empty()
                            ? track.name
                            : compat::format(kTrackFallback, number);
    const std::string label = compat::format(kLabel, number) + compat::repr_os_str(start);
    std::uint64_t dropped = 0;
    Bytes name = cleaned(start, dropped);
    if (dropped > 0)
      notes.push_back(tag_note(compat::format(kDropped, label, dropped, compat::repr_os_str(name)),
                               kNoteDifferently));
    // A name made only of dropped characters is empty here; the fallback also makes the name[0]
    // below valid.
    if (name.empty()) name = compat::format(kTrackFallback, number);
    // Taken after the cleaning, so a name that only lost characters gets the note above and no
    // second one about renaming.
    const Bytes wanted = name;
    if (name[0] == '-') name[0] = '_';
    std::replace(name.begin(), name.end(), '=', '_');
    const bool tools = name != wanted;
    name = fit_track_name(name);
    // The replacements above swap one byte for one byte, so a different size can only come from
    // the cut.
    const bool cut = name.size() != wanted.size();
    if (given.count(name) != 0) {
      // Each try starts from the same base, giving "Drums.2" and then "Drums.3" rather than
      // "Drums.2.3". A base of full length is cut further to make room for the suffix.
      const Bytes base = name;
      for (std::uint64_t n = 2;; ++n) {
        name = fit_track_name(base, compat::format(kSuffix, n));
        if (given.count(name) == 0) break;
      }
    }
    if (name != wanted) {
      // given must not hold this track's own name yet, or the first test could match it. A track
      // "-a" after a track "_a" becomes "_a.2" and is reported with kForTools, because "-a" itself
      // was not given.
      const char* reason = given.count(wanted) != 0 ? kSecondTrack
                           : tools                  ? kForTools
                           : cut                    ? kTooLong
                                                    : kSecondTrack;
      notes.push_back(tag_note(compat::format(kRenamed, label, compat::repr_os_str(name), reason),
                               kNoteDifferently));
    }
    given.insert(name);
    track.name = name;
    track.has_name = 1;
  }
}

// ---------------------------------------------------------------------------------------------
// Width.

std::uint32_t track_width(std::vector<ItemPlan>& items,
                          const std::map<std::string, std::uint32_t>& channel_counts,
                          const ClipOpts& opts) {
  // A count of 0 means refused or not known; such an item is never refused for its width below.
  std::vector<std::uint32_t> counts(items.size(), 0);
  for (std::size_t k = 0; k < items.size(); ++k) {
    const ItemPlan& item = items[k];
    if (!item.refusal.empty()) continue;
    if (item.two_channel) {
      counts[k] = 2;
      continue;
    }
    auto it = channel_counts.find(resolve_item_path_mapped(item.file, opts));
    if (it != channel_counts.end()) counts[k] = it->second;
  }
  // Worked out before the loop below adds refusals, since refused items drop out of the overlaps.
  const std::vector<bool> overlaps = overlapping(items);
  std::size_t first = items.size();
  for (std::size_t k = 0; k < items.size(); ++k) {
    const ItemPlan& item = items[k];
    // A muted item that overlaps another does not fix the width, though it can still be refused
    // for having a different one.
    if (!item.refusal.empty() || (item.muted && overlaps[k])) continue;
    // The earliest item wins, at equal positions the longer one, and at equal lengths the one
    // listed first.
    if (first == items.size() || item.position < items[first].position ||
        (item.position == items[first].position && item.length > items[first].length))
      first = k;
  }
  // With a mono item at 0 and a stereo item at 5 the width is 1 and the stereo item is refused.
  // The width is 0 when no item qualifies or the first one's channel count is not known.
  const std::uint32_t width = first == items.size() ? 0 : counts[first];
  for (std::size_t k = 0; k < items.size(); ++k) {
    ItemPlan& item = items[k];
    if (!item.refusal.empty() || counts[k] == 0 || counts[k] == width) continue;
    item.refusal = compat::format(kOtherWidth, counts[k], width);
    item.width_refused = 1;
  }
  return width;
}

}  // namespace korrin::mm2ptx
