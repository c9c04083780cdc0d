#include "decode/ptx_ptxread_playlists.h"

#include <algorithm>
#include <memory>
#include <unordered_map>
#include <unordered_set>

namespace korrin::ptxread {

namespace {

constexpr uint32_t kMaxRows = 20000;
constexpr uint64_t kMaxPlaces = 1024;  // places a track entry lists, as the session model reads them

// A block start by its magic alone, its end within `end` (the type is not tested).
bool magic_block(const uint8_t* b, uint64_t n, uint64_t p, uint64_t end, uint16_t id) {
  return fits(n, p, kHeaderSize) && b[p] == kMagic && id_at(b, n, p + 7, id) &&
         end_of(b, n, p) <= std::min(end, n);
}

// One placement row at r (its 'Z'), read by the row rule: the 0x104F opens the row's body, and
// the byte right after it (the row's last byte when the 0x104F reaches the row's end) tells a
// fade row (non-zero) from a clip row. That byte opens the row's tail, 2 bytes long in Pro
// Tools' sessions and 3 in faltrix's, so both forms read alike.
struct Placement {
  uint64_t at = 0;  // the 0x104F's body
  bool fade = false;
};

bool placement(const uint8_t* b, uint64_t n, uint64_t r, uint64_t range_end, uint64_t reach,
               Placement& out) {
  if (!id_at(b, n, r + 16, 0x104F) || r + reach > range_end) return false;
  const uint64_t size = size_of(b, n, r);
  const uint64_t row_end = r + size + 7;
  uint64_t after = r + 16 + size_of(b, n, r + 9);
  if (after >= row_end) after = row_end - 1;
  out.at = r + 18;
  out.fade = size > 3 && after < range_end && u8_at(b, n, after) != 0;
  return true;
}

// A 0x1052 head at the content-id offset i: its name (empty when stored without one), its rows
// and the byte after them.
struct Head {
  uint64_t id_at = 0;
  std::string name;
  uint32_t rows = 0;
  uint64_t first_row = 0;
  uint64_t after = 0;  // the timebase byte
  uint8_t timebase = 0;
};

enum class HeadRead { kNone, kRead, kFailed };

// The head's fields before its rows: kNone when no head stands at i, kFailed when one stands
// there but does not read; kRead leaves the rows to be followed.
HeadRead read_head(const uint8_t* b, uint64_t n, uint64_t i, Head& h) {
  if (i < 7 || i + 10 >= n || b[i] != 0x52 || b[i + 1] != 0x10 || b[i - 7] != kMagic)
    return HeadRead::kNone;
  // The name is as long as the head's block holds it (a track's playlist is named after the
  // track, and a session keeps names up to 255 bytes), and the bytes it holds: the track's
  // name, whatever byte it holds, and the rows that follow mark the head.
  const uint32_t name_length = u32_at(b, n, i + 2);
  if (name_length > size_of(b, n, i - 7) || i + name_length + 11 > n) return HeadRead::kFailed;
  const uint32_t rows = u32_at(b, n, i + 6 + name_length);
  if (rows > kMaxRows) return HeadRead::kFailed;
  h.id_at = i;
  h.name.assign(reinterpret_cast<const char*>(b + i + 6), name_length);
  h.rows = rows;
  h.first_row = i + name_length + 10;
  return HeadRead::kRead;
}

// The chains of rows the heads follow: a row at r is a 'Z' with its header inside the bytes,
// and the next row starts at r + 7 + its size. Heads may share the rest of a chain (a row can
// itself be a head), so each position's count of rows ahead is found once, and the position N
// rows on from each head is found for all heads together by one walk over the chains as a tree
// (each row's parent the row after it): linear in the positions followed, whatever the heads.
class RowChains {
 public:
  // Rows end with the first that is no 'Z' or whose header passes `bound`.
  RowChains(const uint8_t* b, uint64_t n, uint64_t bound) : b_(b), n_(n), bound_(bound) {}

  // The number of rows in the chain from r.
  uint64_t rows_from(uint64_t r) {
    std::vector<uint64_t> path;
    uint64_t at = r, ahead = 0;
    for (;;) {
      auto known = ahead_.find(at);
      if (known != ahead_.end()) {
        ahead = known->second;
        break;
      }
      if (!(at + 9 <= bound_) || b_[at] != kMagic) {
        ahead_.emplace(at, 0);
        break;
      }
      path.push_back(at);
      at += static_cast<uint64_t>(size_of(b_, n_, at)) + 7;
    }
    for (size_t k = path.size(); k-- > 0;) ahead_[path[k]] = ++ahead;
    return ahead_[r];
  }

  // For each (r, count) with count at most rows_from(r): the position count rows on from r.
  std::vector<uint64_t> positions_after(const std::vector<std::pair<uint64_t, uint64_t>>& asks) const {
    std::unordered_map<uint64_t, std::vector<size_t>> asked;  // row -> asks
    for (size_t k = 0; k < asks.size(); ++k) asked[asks[k].first].push_back(k);
    std::unordered_map<uint64_t, std::vector<uint64_t>> before;  // row -> the rows leading to it
    std::vector<uint64_t> ends;
    for (const auto& [at, ahead] : ahead_) {
      if (ahead == 0)
        ends.push_back(at);
      else
        before[at + static_cast<uint64_t>(size_of(b_, n_, at)) + 7].push_back(at);
    }
    std::vector<uint64_t> out(asks.size(), 0);
    std::vector<uint64_t> path;  // path[d]: the row d rows before the chain's end
    std::vector<uint64_t> stack(ends.begin(), ends.end());
    while (!stack.empty()) {
      const uint64_t at = stack.back();
      stack.pop_back();
      const uint64_t d = ahead_.at(at);
      if (path.size() < d + 1) path.resize(d + 1);
      path[d] = at;
      auto a = asked.find(at);
      if (a != asked.end())
        for (size_t k : a->second) out[k] = path[d - asks[k].second];
      auto from = before.find(at);
      if (from != before.end()) stack.insert(stack.end(), from->second.begin(), from->second.end());
    }
    return out;
  }

 private:
  const uint8_t* b_;
  uint64_t n_;
  uint64_t bound_;
  std::unordered_map<uint64_t, uint64_t> ahead_;  // position -> rows in the chain from it
};

// The children of the block at p, found as the block tree finds them: candidates from p + 1,
// each a 'Z' with a type below 256 and its end within the block, passed over whole when found.
std::vector<uint64_t> child_starts(const uint8_t* b, uint64_t n, uint64_t p) {
  std::vector<uint64_t> out;
  const uint64_t size = size_of(b, n, p);
  const uint64_t end = p + 7 + size;
  for (uint64_t l = 1; l < size;) {
    const uint64_t at = p + l;
    if (at + 8 < n && b[at] == kMagic && u16_at(b, n, at + 1) <= 255 && end_of(b, n, at) <= end) {
      out.push_back(at);
      l += static_cast<uint64_t>(size_of(b, n, at)) + 7;
    } else {
      ++l;
    }
  }
  return out;
}

// The names of heads stored without one. Pro Tools writes the playlists of a track's channels
// unnamed in newer sessions; the track entry 0x1014 that lists a head's place in the top-level
// 0x1054 (among its 0x1052 children) names it, as the session model names that track.
class PlaceNames {
 public:
  PlaceNames(const uint8_t* b, uint64_t n) {
    std::vector<uint64_t> playlists, entries;
    for (uint64_t at = 20; at < n;) {
      if (at + 8 < n && b[at] == kMagic && u16_at(b, n, at + 1) <= 255 && end_of(b, n, at) <= n) {
        const uint16_t id = id_of(b, n, at);
        if (id == 0x1054) playlists.push_back(at);
        if (id == 0x1015) entries.push_back(at);
        at = end_of(b, n, at);
      } else {
        ++at;
      }
    }
    for (uint64_t p : playlists) {
      uint32_t place = 0;
      for (uint64_t c : child_starts(b, n, p)) {
        if (id_of(b, n, c) != 0x1052) continue;
        place_of_.emplace(c + 7, place++);
        top_level_.insert(c + 7);
      }
    }
    for (uint64_t p : entries) {
      for (uint64_t c : child_starts(b, n, p)) {
        if (id_of(b, n, c) != 0x1014) continue;
        const std::string name = read_raw_name(b, n, c + 9);
        const uint64_t count = u32_at(b, n, c + 14 + name.size());
        const uint64_t first = c + 18 + name.size();
        for (uint64_t k = 0; k < count && k < kMaxPlaces && fits(n, first + 2 * k, 2); ++k)
          name_of_.emplace(u16_at(b, n, first + 2 * k), name);
      }
    }
  }
  bool top_level(uint64_t id_at) const { return top_level_.count(id_at) != 0; }
  std::string name(uint64_t id_at) const {
    auto place = place_of_.find(id_at);
    if (place == place_of_.end()) return {};
    auto name = name_of_.find(place->second);
    return name == name_of_.end() ? std::string() : name->second;
  }

 private:
  std::unordered_map<uint64_t, uint32_t> place_of_;  // head's id offset -> its place
  std::unordered_set<uint64_t> top_level_;
  std::unordered_map<uint32_t, std::string> name_of_;  // place -> the first entry listing it
};

// Every head of the bytes, in offset order; a failed head of the top-level 0x1054 in `unread`.
template <typename Each>
void each_head(const uint8_t* b, uint64_t n, UnreadForm* unread, Each each) {
  if (n <= 17) return;
  std::unique_ptr<PlaceNames> places;
  const auto names = [&]() -> const PlaceNames& {
    if (!places) places = std::make_unique<PlaceNames>(b, n);
    return *places;
  };
  // The heads and the heads that fail, in offset order; then the byte after each head's rows.
  struct Found {
    Head head;
    bool failed = false;
  };
  std::vector<Found> found;
  std::vector<std::pair<uint64_t, uint64_t>> asks;
  RowChains chains(b, n, n);
  for (uint64_t i = 7; i + 10 < n; ++i) {
    Found f;
    const HeadRead got = read_head(b, n, i, f.head);
    if (got == HeadRead::kNone) continue;
    f.head.id_at = i;
    f.failed = got == HeadRead::kFailed || chains.rows_from(f.head.first_row) < f.head.rows;
    if (!f.failed) asks.emplace_back(f.head.first_row, f.head.rows);
    found.push_back(std::move(f));
  }
  const std::vector<uint64_t> after = chains.positions_after(asks);
  size_t k = 0;
  for (Found& f : found) {
    Head& h = f.head;
    if (!f.failed) {
      h.after = after[k++];
      f.failed = !(h.after < n) || (b[h.after] != 1 && b[h.after] != 2);
    }
    if (f.failed) {
      if (unread && !unread->found() && names().top_level(h.id_at))
        *unread = UnreadForm{"playlist", 0x1052, h.id_at - 7};
      continue;
    }
    h.timebase = b[h.after];
    if (h.name.empty()) h.name = names().name(h.id_at);
    each(h);
  }
}

}  // namespace

void read_playlist_names(const uint8_t* b, uint64_t n, std::vector<PlaylistHead>& heads,
                         std::vector<uint32_t>* counts, UnreadForm* unread) {
  each_head(b, n, unread, [&](const Head& h) {
    heads.push_back(PlaylistHead{h.name, h.timebase == 2});
    if (counts) counts->push_back(h.rows);
  });
}

void read_audio_playlists(const uint8_t* b, uint64_t n, std::vector<AudioPlaylist>& playlists,
                          UnreadForm* unread) {
  each_head(b, n, unread, [&](const Head& h) {
    AudioPlaylist list;
    list.name = h.name;
    list.ticks = h.timebase == 2;
    uint64_t r = h.first_row;
    for (uint32_t k = 0; k < h.rows; ++k) {
      Placement at;
      if (placement(b, n, r, n, 36, at)) {
        list.clip.push_back(static_cast<int32_t>(u32_at(b, n, at.at + 2)));
        list.colour.push_back(static_cast<int16_t>(u16_at(b, n, at.at + 16)));
        list.marker.push_back(u8_at(b, n, at.at + 15));
        list.group.push_back(r + 37 <= n && u8_at(b, n, at.at + 18) == 1 ? 1 : 0);
        list.mute.push_back(u8_at(b, n, at.at));
        list.flagged.push_back(
            r + 49 <= n && (u8_at(b, n, at.at + 30) != 0 || u8_at(b, n, at.at + 1) != 0) ? 1 : 0);
        list.position.push_back(u40_at(b, n, at.at + 7));
        list.live.push_back(at.fade ? 0 : 1);
        list.fade.push_back(at.fade ? 1 : 0);
      }
      r += static_cast<uint64_t>(size_of(b, n, r)) + 7;
    }
    playlists.push_back(std::move(list));
  });
}

void read_clip_list(const uint8_t* b, uint64_t n, std::vector<uint64_t>& sync,
                    std::vector<std::string>* names) {
  sync.clear();
  if (names) names->clear();
  for (uint64_t p = 0; p + 13 < n;) {
    if (!(magic_block(b, n, p, n, 0x262A) || magic_block(b, n, p, n, 0x100B))) {
      ++p;
      continue;
    }
    const uint64_t list_end = end_of(b, n, p);
    for (uint64_t e = p + 9; e + 22 < list_end;) {
      if (b[e] != kMagic || end_of(b, n, e) > list_end) {
        ++e;
        continue;
      }
      const uint64_t entry_end = end_of(b, n, e);
      const uint16_t id = id_of(b, n, e);
      if (id == 0x2629 || id == 0x1008) {
        uint64_t value = 0;
        std::string name;
        if (b[e + 9] == kMagic) {
          const uint64_t name_length = u32_at(b, n, e + 18);
          if (name_length < 256 && e + name_length + 27 < entry_end) {
            name.assign(reinterpret_cast<const char*>(b + e + 22), name_length);
            const uint64_t j = e + 22 + name_length;
            const unsigned wa = b[j + 1] >> 4, ws = b[j + 2] & 15;
            if (ws >= 1 && ws <= 5 && wa <= 5 && j + 5 + wa + ws <= entry_end)
              value = read_le(b, n, j + 5 + wa, ws);
          }
        }
        sync.push_back(value);
        if (names) names->push_back(std::move(name));
      }
      e = entry_end;
    }
    p = list_end;
  }
}

namespace {

// The contents lists of the first 0x2428: 0x1052 lists of group entries.
void read_contents(const uint8_t* b, uint64_t n, std::vector<GroupContents>& contents) {
  uint64_t p = 0;
  while (p + 9 <= n && !magic_block(b, n, p, n, 0x2428)) ++p;
  if (p + 9 > n) return;
  const uint64_t end = end_of(b, n, p);
  if (end <= p + 26) return;
  RowChains chains(b, n, end);  // a list whose rows break is passed over without following them
  for (uint64_t i = p + 16; i + 10 < end;) {
    if (b[i] != 0x52 || b[i + 1] != 0x10 || b[i - 7] != kMagic) {
      ++i;
      continue;
    }
    const uint32_t name_length = u32_at(b, n, i + 2);
    const uint64_t count_at = i + 6 + name_length;
    if (name_length < 1 || name_length > size_of(b, n, i - 7) || i + name_length + 11 > end ||
        u32_at(b, n, count_at) > kMaxRows) {
      ++i;
      continue;
    }
    const uint32_t rows = u32_at(b, n, count_at);
    uint64_t r = count_at + 4;
    GroupContents list;
    if (rows == 0) {
      if (r < end) {
        list.timebase = b[r];
        contents.push_back(std::move(list));
        i = r + 1;
      } else {
        ++i;
      }
      continue;
    }
    bool broken = chains.rows_from(r) < rows;
    for (uint32_t k = 0; k < rows && !broken; ++k) {
      if (!(r + 9 <= end) || b[r] != kMagic) {
        broken = true;
        break;
      }
      Placement at;
      if (placement(b, n, r, end, 37, at)) {
        GroupEntry g;
        g.index = u32_at(b, n, at.at + 2);
        g.position = u40_at(b, n, at.at + 7);
        g.is_group = u8_at(b, n, at.at + 18) == 1 ? 1 : 0;
        g.mute = u8_at(b, n, at.at) != 0 ? 1 : 0;
        g.marker = u8_at(b, n, at.at + 15);
        g.fade = at.fade && !g.is_group ? 1 : 0;
        g.live = at.fade ? 0 : 1;
        list.entries.push_back(g);
      }
      r += static_cast<uint64_t>(size_of(b, n, r)) + 7;
    }
    if (broken || !(r < end)) {
      ++i;
      continue;
    }
    list.timebase = b[r];
    contents.push_back(std::move(list));
    i = r + 1;
  }
}

// One 0x262B at g: its clip record's name and packed values, and the two bytes after it.
void read_group(const uint8_t* b, uint64_t n, uint64_t g, ClipGroup& group) {
  const uint64_t g_end = end_of(b, n, g);
  if (b[g + 9] != kMagic || !id_at(b, n, g + 16, 0x2628)) return;
  const uint64_t c = g + 9;
  const uint64_t c_end = end_of(b, n, c);
  const uint64_t name_length = u32_at(b, n, c + 9);
  if (name_length >= 256 || c_end > g_end || !(g + name_length + 27 < c_end)) return;
  group.name.assign(reinterpret_cast<const char*>(b + c + 13), name_length);
  const uint64_t j = c + 13 + name_length;
  group.piece = b[j] != 0 ? 1 : 0;
  const unsigned wa = b[j + 1] >> 4, ws = b[j + 2] & 15, wb = b[j + 2] >> 4, wc = b[j + 3] >> 4;
  if (wa <= 5 && wb <= 5 && wc <= 5 && j + 5 + wa + ws + wb + wc <= c_end) {
    const uint64_t a = read_le(b, n, j + 5, wa);
    group.length = read_le(b, n, j + 5 + wa + ws, wb);
    group.original = read_le(b, n, j + 5 + wa + ws + wb, wc);
    if (a >= static_cast<uint64_t>(kTickOffset)) {
      group.decoded = true;
      group.window = a - static_cast<uint64_t>(kTickOffset);
    }
  }
  if (g_end >= c_end + 6) {
    group.midi = b[c_end] != 0 ? 1 : 0;
    group.channel = b[c_end + 5];
  }
}

// Extent of a contents list: its members' furthest end, -1 when a member cannot be measured.
int64_t extent_of(const GroupContents& list, const std::vector<ClipGroup>& groups,
                  const ClipLengths& lengths) {
  if (list.entries.empty()) return -1;
  int64_t best = -1;
  for (const GroupEntry& e : list.entries) {
    if (e.position < static_cast<uint64_t>(kTickOffset)) return -1;
    int64_t member = -1;
    if (e.is_group) {
      if (e.index >= groups.size()) return -1;
      member = static_cast<int64_t>(groups[e.index].length);
    } else {
      auto it = lengths.find(static_cast<int32_t>(e.index));
      if (it == lengths.end()) return -1;
      member = it->second;
    }
    if (member < 0) return -1;
    const uint64_t from = e.position - static_cast<uint64_t>(kTickOffset);
    best = std::max(best, static_cast<int64_t>(from + static_cast<uint64_t>(member)));
  }
  return best;
}

bool top_level(const ClipGroup& g) { return g.piece == 0 && g.midi == 0; }

// Top-level groups take their lists by extent when each group's length matches exactly one
// list and no list is taken twice.
void pair_by_extent(std::vector<ClipGroup>& groups, const std::vector<GroupContents>& contents,
                    const ClipLengths& lengths) {
  std::unordered_map<int64_t, std::vector<int32_t>> lists_of;
  for (size_t k = 0; k < contents.size(); ++k) {
    const int64_t extent = extent_of(contents[k], groups, lengths);
    if (extent >= 0) lists_of[extent].push_back(static_cast<int32_t>(k));
  }
  std::vector<std::pair<size_t, int32_t>> chosen;
  std::unordered_set<int32_t> taken;
  for (size_t g = 0; g < groups.size(); ++g) {
    if (!top_level(groups[g])) continue;
    auto it = lists_of.find(static_cast<int64_t>(groups[g].length));
    if (groups[g].length > static_cast<uint64_t>(INT64_MAX) || it == lists_of.end() ||
        it->second.size() != 1 || !taken.insert(it->second.front()).second)
      return;
    chosen.emplace_back(g, it->second.front());
  }
  for (const auto& [g, list] : chosen) groups[g].contents = list;
}

// A piece takes the contents of the one decoded group it cuts: same channel, the piece's window
// into that group's original, and the group long enough to hold the piece.
void pair_pieces(std::vector<ClipGroup>& groups) {
  std::map<std::pair<int32_t, uint64_t>, std::vector<std::pair<uint64_t, size_t>>> wholes;
  for (size_t k = 0; k < groups.size(); ++k)
    if (groups[k].piece == 0 && groups[k].decoded)
      wholes[{groups[k].channel, groups[k].original}].emplace_back(groups[k].length, k);
  for (auto& [key, list] : wholes) std::sort(list.begin(), list.end());
  for (ClipGroup& piece : groups) {
    if (piece.midi != 0 || piece.piece == 0 || !piece.decoded || piece.window > piece.original)
      continue;
    auto it = wholes.find({piece.channel, piece.original - piece.window});
    if (it == wholes.end()) continue;
    if (piece.length > UINT64_MAX - piece.window) continue;
    const uint64_t need = piece.window + piece.length;
    const auto& list = it->second;
    auto first = std::lower_bound(list.begin(), list.end(), std::make_pair(need, size_t{0}));
    if (list.end() - first == 1) piece.contents = groups[first->second].contents;
  }
}

}  // namespace

void read_clip_groups(const uint8_t* b, uint64_t n, std::vector<ClipGroup>& groups,
                      std::vector<GroupContents>& contents, const ClipLengths* lengths) {
  groups.clear();
  contents.clear();
  if (n <= 13) return;
  uint64_t p = 0;
  while (p + 9 <= n && !magic_block(b, n, p, n, 0x262C)) ++p;
  if (p + 9 <= n) {
    const uint64_t list_end = end_of(b, n, p);
    if (list_end > p + 35) {
      for (uint64_t g = p + 13; g + 22 < list_end;) {
        if (!magic_block(b, n, g, list_end, 0x262B)) {
          ++g;
          continue;
        }
        ClipGroup group;
        read_group(b, n, g, group);
        groups.push_back(std::move(group));
        g = end_of(b, n, g);
      }
    }
  }
  read_contents(b, n, contents);

  size_t tops = 0;
  for (const ClipGroup& g : groups) tops += top_level(g);
  if (tops != contents.size()) return;
  int32_t k = 0;
  for (ClipGroup& g : groups)
    if (top_level(g)) g.contents = k++;
  if (lengths) pair_by_extent(groups, contents, *lengths);
  pair_pieces(groups);
}

namespace {

// Loop-record candidates (0x242B with a zero type high byte and a size above 1) by start, and
// the first of them at or after a start whose end lies within a bound, in logarithmic time: a
// table of the least end over each run of 2^k candidates.
class LoopBlocks {
 public:
  LoopBlocks(const uint8_t* b, uint64_t n) {
    for (uint64_t q = 0; q + kHeaderSize <= n; ++q) {
      if (b[q] != kMagic || b[q + 2] != 0 || !id_at(b, n, q + 7, 0x242B)) continue;
      const uint32_t size = size_of(b, n, q);
      if (size > 1) {
        start_.push_back(q);
        least_.push_back(q + 7 + size);
      }
    }
    const size_t count = start_.size();
    for (size_t width = 1; width * 2 <= count; width *= 2) {
      const std::vector<uint64_t>& below = levels_.empty() ? least_ : levels_.back();
      std::vector<uint64_t> level(count - 2 * width + 1);
      for (size_t i = 0; i < level.size(); ++i) level[i] = std::min(below[i], below[i + width]);
      levels_.push_back(std::move(level));
    }
  }
  // The first candidate starting at or after `from` and ending at or before `end`; -1 none.
  int64_t first(uint64_t from, uint64_t end) const {
    size_t i = static_cast<size_t>(std::lower_bound(start_.begin(), start_.end(), from) - start_.begin());
    const size_t count = start_.size();
    while (i < count && start_[i] < end) {
      if (least_[i] <= end) return static_cast<int64_t>(i);
      // Pass over the longest run from i that holds no candidate ending in time.
      size_t step = 1;
      for (size_t k = 0; k < levels_.size(); ++k) {
        const size_t width = size_t{2} << k;
        if (i + width > count || levels_[k][i] <= end) break;
        step = width;
      }
      i += step;
    }
    return -1;
  }
  uint64_t start(int64_t i) const { return start_[static_cast<size_t>(i)]; }

 private:
  std::vector<uint64_t> start_;
  std::vector<uint64_t> least_;                // each candidate's end
  std::vector<std::vector<uint64_t>> levels_;  // level k: least end over 2^(k+1) candidates
};

}  // namespace

void read_clip_loops(const uint8_t* b, uint64_t n, std::vector<ClipLoop>& loops) {
  loops.clear();
  if (n < 23) return;
  const LoopBlocks candidates(b, n);
  for (uint64_t p = 9; p + 14 <= n; ++p) {
    if (b[p] != kMagic || b[p + 2] != 0 || !id_at(b, n, p + 7, 0x104F)) continue;
    const uint32_t size = size_of(b, n, p);
    const uint64_t end = p + 7 + size;
    if (size <= 15 || end > n) continue;
    const int64_t found = candidates.first(p + 9, end);
    if (found < 0) continue;
    const uint64_t q = candidates.start(found);
    ClipLoop loop;
    loop.key = static_cast<uint64_t>(u16_at(b, n, p + 11)) |
               (static_cast<uint64_t>(u32_at(b, n, p + 16)) << 32);
    loop.row_id = b[p - 9] == kMagic ? u16_at(b, n, p - 2) : 0;
    loop.known_shape = size_of(b, n, q) == 59;
    if (loop.known_shape) {
      loop.kind = b[q + 9];
      loop.length = static_cast<int64_t>(u64_at(b, n, q + 12));
      loop.count = static_cast<int32_t>(u32_at(b, n, q + 36));
      loop.extra = static_cast<int64_t>(u64_at(b, n, q + 48));
    }
    loop.offset = p;
    loops.push_back(loop);
  }
}

void read_playlist_clips(const uint8_t* b, uint64_t n, std::vector<PlaylistClip>& clips) {
  clips.clear();
  if (n < 10) return;
  uint64_t p = 0;
  for (; p + kHeaderSize <= n; ++p)
    if (full_header(b, n, p, n, 0x2632) && size_of(b, n, p) > 7) break;
  if (p + kHeaderSize > n) return;
  const uint64_t end = end_of(b, n, p);
  if (end <= p + 27) return;
  for (uint64_t e = p + 9; e + 19 < end;) {
    if (b[e] != kMagic || !id_at(b, n, e + 7, 0x2629) || b[e + 9] != kMagic ||
        !id_at(b, n, e + 16, 0x2628)) {
      ++e;
      continue;
    }
    const uint64_t name_length = u32_at(b, n, e + 18);
    if (name_length > 400 || e + name_length + 22 > end) {
      ++e;
      continue;
    }
    const uint64_t record_end = e + 16 + size_of(b, n, e + 9);
    if (record_end + 4 > end) {
      ++e;
      continue;
    }
    clips.push_back(PlaylistClip{std::string(reinterpret_cast<const char*>(b + e + 22), name_length),
                                 u32_at(b, n, record_end)});
    e = record_end + 1;
  }
}

}  // namespace korrin::ptxread
