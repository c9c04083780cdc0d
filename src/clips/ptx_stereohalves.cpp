// Module stereohalves: the halves join and the clip names.
//
// The join looks for each half's partner among the items that were still to be written when
// it began, in track order; a pair stands where its first half stood. A clip name must not
// hold "=" or "@" (the clip steps' request texts use them), end in ".L" or ".R" (Pro Tools'
// names of the halves of a stereo clip) or begin with "-" (it would read as an option).
#include "clips/ptx_stereohalves.h"

#include <cmath>
#include <utility>

#include "runtime/ptx_compat.h"
#include "clips/ptx_mm2ptx.h"
#include "runtime/ptx_sysutil.h"

namespace korrin {

namespace {

constexpr const char* kLoneHalf =
    "faltrix refuses the project here (it looks like one half of a stereo pair (a two-channel "
    "file, a name ending in %s, take pan %s) and the other half is not at its place: one channel "
    "of a stereo file alone was not taught)";
constexpr const char* kNoName = "an item with no name, named %s in the session";
constexpr const char* kRenamed =
    "named %s in the session (the name %s is taken, or cannot be handed on)";
constexpr const char* kNote = "NOTE (clips): %s: %s";
constexpr const char* kNumbered = "-%02u";

constexpr double kEps = 1e-9;

bool same(double a, double b) { return std::fabs(a - b) <= kEps; }

template <typename V>
V fact(const std::map<std::string, V>& table, const std::string& path) {
  auto it = table.find(path);
  return it == table.end() ? V{} : it->second;
}

// The joined item keeps what its other takes need of both halves: they are takes of one half
// each (a take of the left item is no take of the right one), joined again on their lanes.
void keep_halves(PlanItem& joined, const PlanItem& own, const PlanItem& partner) {
  joined.halves_joined = true;
  joined.own_half_pan = own.take_pan;
  joined.partner_line = partner.line;
  joined.partner_pan = partner.take_pan;
  joined.partner_file = partner.file;
  joined.partner_takes = partner.other_takes;
}

bool same_span(const PlanItem& a, const PlanItem& b) {
  return a.place == b.place && a.length == b.length && a.source_start == b.source_start &&
         a.stretch_lines == b.stretch_lines;
}

// The name without its last two characters.
std::string stem_of(const std::string& name) { return name.substr(0, name.size() - 2); }

}  // namespace

void join_stereo_halves(PlanTrack& track, const std::map<std::string, std::int32_t>& channels,
                        const std::map<std::string, std::int64_t>& frames,
                        const mm2ptx::ClipOpts& opts) {
  std::vector<PlanItem>& items = track.items;
  std::vector<std::size_t> candidates;
  for (std::size_t i = 0; i < items.size(); ++i)
    if (items[i].reason.empty()) candidates.push_back(i);
  std::vector<bool> used(items.size(), false);
  std::vector<std::string> paths(items.size());
  for (std::size_t i = 0; i < items.size(); ++i)
    paths[i] = mm2ptx::resolve_item_path_mapped(items[i].file, opts);

  std::vector<PlanItem> out;
  out.reserve(items.size());
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (used[i]) continue;
    PlanItem& item = items[i];
    const std::string& name = item.name;
    const bool left = compat::ends_with(name, ".L");
    if (!item.reason.empty() || name.size() < 2 || (!left && !compat::ends_with(name, ".R"))) {
      out.push_back(item);
      continue;
    }
    const double G = left ? -1 : 1;
    const std::string partner_name = stem_of(name) + (left ? ".R" : ".L");
    const bool hard = same(std::fabs(item.take_pan), 1);
    const std::int32_t k = fact(channels, paths[i]);

    if (k == 2 && hard) {
      std::size_t found = items.size();
      for (std::size_t j : candidates) {
        const PlanItem& p = items[j];
        if (j == i || used[j] || p.name != partner_name || !same(p.take_pan, -G) ||
            !same_span(item, p) || paths[j] != paths[i])
          continue;
        found = j;
        break;
      }
      if (found != items.size() && same(item.take_pan, G)) {
        used[i] = used[found] = true;
        PlanItem joined = item;
        joined.name = stem_of(name);
        joined.take_pan = 0;
        joined.halves_have_ara = item.has_ara || items[found].has_ara;
        joined.has_ara = false;
        keep_halves(joined, item, items[found]);
        out.push_back(std::move(joined));
      } else {
        item.reason = compat::format(kLoneHalf, name.substr(name.size() - 2),
                                     compat::format("%+.0f", item.take_pan));
        out.push_back(item);
      }
      continue;
    }

    if (k == 1 && hard && !sysutil::env_is_zero("FALTRIX_SPLIT")) {
      std::size_t found = items.size();
      for (std::size_t j : candidates) {
        const PlanItem& p = items[j];
        if (j == i || used[j] || fact(channels, paths[j]) != 1 || p.name != partner_name ||
            !same(p.take_pan, -G) || paths[j] == paths[i] || !same(item.take_pan, G) ||
            !same_span(item, p) || p.has_clip_gain != item.has_clip_gain ||
            (item.has_clip_gain && p.clip_gain_db != item.clip_gain_db) ||
            p.muted != item.muted || p.lock != item.lock ||
            fact(frames, paths[j]) != fact(frames, paths[i]))
          continue;
        found = j;
        break;
      }
      if (found != items.size()) {
        used[i] = used[found] = true;
        const PlanItem& l = left ? item : items[found];
        const PlanItem& r = left ? items[found] : item;
        PlanItem joined = l;
        joined.name = stem_of(l.name);
        joined.two_mono_halves = true;
        joined.halves_have_ara = l.has_ara || r.has_ara;
        joined.take_pan = 0;
        joined.has_ara = false;
        joined.right_file = r.file;
        keep_halves(joined, l, r);
        out.push_back(std::move(joined));
        continue;
      }
    }
    out.push_back(item);
  }
  items = std::move(out);
}

std::string clip_names(std::string_view item_name, std::string_view base,
                       const std::set<std::string>& taken, const std::set<std::string>& whole_file,
                       std::uint32_t& counter, std::string_view label,
                       std::vector<std::string>& notes) {
  // 1. Without control characters (a tab stays) and four-byte characters.
  std::string clean;
  const std::size_t n = item_name.size();
  for (std::size_t i = 0; i < n; ++i) {
    const auto b = static_cast<unsigned char>(item_name[i]);
    if (b < 0x20 && b != '\t') continue;
    if (b >= 0xF0 && b <= 0xF7 && i + 3 < n) {
      bool complete = true;
      for (std::size_t j = 1; j <= 3; ++j)
        if ((static_cast<unsigned char>(item_name[i + j]) & 0xC0) != 0x80) complete = false;
      if (complete) {
        i += 3;
        continue;
      }
    }
    clean += static_cast<char>(b);
  }

  // 2. The item's own name when it can be handed on.
  const bool free = !taken.count(clean) && !whole_file.count(clean);
  const bool half_name = clean.size() >= 2 && (compat::ends_with(clean, ".L") ||
                                               compat::ends_with(clean, ".R"));
  if (!clean.empty() && free && clean.find('=') == std::string::npos &&
      clean.find('@') == std::string::npos && !half_name && clean[0] != '-')
    return clean;

  // 3. The first free numbered name.
  std::string candidate;
  for (std::uint32_t k = 1;; ++k) {
    candidate = std::string(base) + compat::format(kNumbered, k);
    if (!taken.count(candidate) && !whole_file.count(candidate)) {
      counter = k;
      break;
    }
  }
  const std::string text =
      clean.empty() ? compat::format(kNoName, compat::repr_os_str(candidate))
                    : compat::format(kRenamed, compat::repr_os_str(candidate),
                                     compat::repr_os_str(clean));
  notes.push_back(compat::format(kNote, label, text));
  return candidate;
}

}  // namespace korrin
