#include "decode/ptx_ptxread_tracks.h"

#include <algorithm>
#include <unordered_map>
#include <string_view>
#include <unordered_set>

namespace korrin::ptxread {

namespace {

// Anchored test at the content-id offset q: 'Z' at q - 7, the id at q, a size other than 0 and
// the end within the bytes; with `type_test` the type's high byte (q - 5) is 0 too. Gives the
// block's 'Z'.
bool anchored(const uint8_t* b, uint64_t n, uint64_t q, uint16_t id, bool type_test, uint64_t& p) {
  if (q < 7 || !id_at(b, n, q, id) || b[q - 7] != kMagic) return false;
  if (type_test && b[q - 5] != 0) return false;
  p = q - 7;
  const uint32_t size = size_of(b, n, p);
  return size != 0 && p + 7 + size <= n;
}

// Row sizes: the name and the fixed part that follows it (in 64 bits, so that no length wraps).
bool known_row_size(uint64_t size, uint64_t name_length) {
  return size == name_length + 72 || size == name_length + 62 || size == name_length + 61;
}

// The mix records with a fader inside a block: the first (in list order) whose fader offset lies
// strictly inside (p, e). The records sorted by offset with a sparse table of the least list
// position over each power-of-two run answer each block in constant time.
class FaderIndex {
 public:
  explicit FaderIndex(const std::vector<TrackMix>& mixes) {
    std::vector<std::pair<uint64_t, size_t>> by_offset;
    for (size_t k = 0; k < mixes.size(); ++k)
      if (mixes[k].found) by_offset.emplace_back(mixes[k].fader_offset, k);
    std::sort(by_offset.begin(), by_offset.end());
    least_.resize(1);
    for (const auto& [offset, k] : by_offset) {
      offsets_.push_back(offset);
      least_[0].push_back(k);
    }
    for (size_t w = 1; 2 * w <= offsets_.size(); w *= 2) {
      const std::vector<size_t>& below = least_.back();
      std::vector<size_t> next(offsets_.size() - 2 * w + 1);
      for (size_t i = 0; i < next.size(); ++i) next[i] = std::min(below[i], below[i + w]);
      least_.push_back(std::move(next));
    }
  }
  // The position of the mix record, or -1.
  long first_inside(uint64_t p, uint64_t e) const {
    const size_t lo = static_cast<size_t>(std::upper_bound(offsets_.begin(), offsets_.end(), p) - offsets_.begin());
    const size_t hi = static_cast<size_t>(std::lower_bound(offsets_.begin(), offsets_.end(), e) - offsets_.begin());
    if (lo >= hi) return -1;
    size_t level = 0;
    while ((size_t{2} << level) <= hi - lo) ++level;
    const size_t w = size_t{1} << level;
    return static_cast<long>(std::min(least_[level][lo], least_[level][hi - w]));
  }

 private:
  std::vector<uint64_t> offsets_;
  std::vector<std::vector<size_t>> least_;  // least_[j][i]: least position over [i, i + 2^j)
};

// A mixer strip 0x261C (anchored test at q) whose range holds a mix record's fader: its 'Z', its
// end and the mix record's position.
bool strip_with_mix(const uint8_t* b, uint64_t n, uint64_t q, const FaderIndex& faders,
                    uint64_t& p, uint64_t& e, size_t& mix) {
  if (!anchored(b, n, q, 0x261C, false, p)) return false;
  e = end_of(b, n, p);
  const long found = faders.first_inside(p, e);
  mix = static_cast<size_t>(found);
  return found >= 0;
}

// Every mixer strip (content-id offsets 7 to length - margin) with its mix record: f(p, e, mix).
template <typename F>
void each_mixed_strip(const uint8_t* b, uint64_t n, const std::vector<TrackMix>& mixes,
                      uint64_t margin, F&& f) {
  const FaderIndex faders(mixes);
  for (uint64_t q = 7; q + margin <= n; ++q) {
    uint64_t p = 0, e = 0;
    size_t mix = 0;
    if (strip_with_mix(b, n, q, faders, p, e, mix)) f(p, e, mix);
  }
}

// The first block with the id (full header test within [from, e)) while its offset + 9 is
// before e; e when there is none.
uint64_t first_block(const uint8_t* b, uint64_t n, uint64_t from, uint64_t e, uint16_t id,
                     WorkBudget& budget) {
  for (uint64_t j = from; j + 9 < e && budget.spend(); ++j)
    if (full_header(b, n, j, e, id)) return j;
  return e;
}

}  // namespace

void read_track_rows(const uint8_t* b, uint64_t n, std::vector<TrackRow>& rows,
                     UnreadForm* unread) {
  rows.clear();
  uint64_t p = 0;
  bool found = false;
  for (uint64_t q = 7; q + 3 <= n && !found; ++q) found = anchored(b, n, q, 0x2519, true, p);
  if (!found) return;
  const uint64_t end = end_of(b, n, p);
  if (size_of(b, n, p) <= 11) return;
  uint64_t r = p + 9;
  while (r + 9 < end) {
    if (!(b[r] == kMagic && b[r + 7] == 0x1A && b[r + 8] == 0x25)) {
      ++r;
      continue;
    }
    const uint32_t s = size_of(b, n, r);
    if (s <= 7 || r + 7 + s > end) return;
    // The name is as long as the row holds it: a session keeps names up to 255 bytes, and the
    // row's size (name and fixed part) bounds it inside the list.
    const uint32_t name_length = u32_at(b, n, r + 11);
    if (name_length < 1 || !known_row_size(s, name_length)) {
      rows.clear();
      if (unread && !unread->found()) *unread = UnreadForm{"track row", 0x251A, r};
      return;
    }
    const uint64_t row_end = r + 7 + s;
    TrackRow row;
    row.type = u16_at(b, n, r + 9);
    row.name.assign(reinterpret_cast<const char*>(b + r + 15), name_length);
    row.w = u8_at(b, n, r + 15 + name_length);
    // The flag byte lies inside the longest rows only; a shorter row has none.
    const uint64_t flag_at = r + name_length + 68;
    row.flag = row.type == 11 ? 1 : (flag_at < row_end && b[flag_at] == 1 ? 1 : 0);
    const uint64_t id_mark = r + name_length + 21;
    if (id_mark + 12 <= row_end && b[id_mark] == 0x2A && b[id_mark + 1] == 0 &&
        b[id_mark + 2] == 0 && b[id_mark + 3] == 0)
      row.id = u64_at(b, n, id_mark + 4);
    if (!rows.empty() && rows.front().name == row.name && rows.front().type == row.type) return;
    rows.push_back(std::move(row));
    r = row_end;
  }
}

void read_track_formats(const uint8_t* b, uint64_t n, std::map<std::string, int>& formats) {
  formats.clear();
  WorkBudget budget(n);
  for (uint64_t q = 7; q + 3 <= n; ++q) {
    uint64_t p = 0;
    if (!anchored(b, n, q, 0x2519, true, p)) continue;
    const uint64_t end = end_of(b, n, p);
    if (end < p + 23) continue;
    const uint64_t c = u32_at(b, n, p + 19);
    if (c > 65536) continue;
    const uint32_t e = u32_at(b, n, p + 23 + 2 * c);
    if (e < 1 || e > 8192) continue;
    std::map<std::string, int> candidate;
    uint64_t d = p + 27 + 2 * c;
    uint32_t read = 0;
    bool broken = false;
    while (read < e && d + 6 <= end && budget.spend()) {
      const uint32_t l = u32_at(b, n, d + 2);
      // The name is the bytes it holds: the whole list, read to its end, marks the entries.
      if (l < 1 || d + l + 27 > end) {
        broken = true;
        break;
      }
      candidate[std::string(reinterpret_cast<const char*>(b + d + 6), l)] =
          u16_at(b, n, d + 6 + l) + 1;
      d += l + 27;
      ++read;
    }
    if (!broken && read == e && d < end && b[d] == kMagic) {
      formats = std::move(candidate);
      return;
    }
  }
}

void read_inactive_row_names(const uint8_t* b, uint64_t n, std::vector<std::string>& names) {
  // Body-anchored at the body offset x = p + 9.
  for (uint64_t x = 9; x + 6 <= n; ++x) {
    const uint64_t p = x - 9;
    if (b[p] != kMagic || b[x - 2] != 0x1A || b[x - 1] != 0x25) continue;
    const uint32_t size = size_of(b, n, p);
    if (size < 73 || p + 9 + size > n) continue;
    std::string name;
    if (!read_track_name(b, n, p + 11, n, size - 72, name) || size != name.size() + 72) continue;
    if (b[p + size + 1] == 0) names.push_back(std::move(name));
  }
}

bool is_file_like_name(const std::string& name) {
  static const std::unordered_set<std::string> kFolders = {
      "Users", "Documents", "AppData", "Roaming", "Local", "Temp", "Pro Tools",
      "Pro Tools Projects", "Audio Files", "Plug-In Settings", "Avid", "Music", "Desktop",
      "Video Files", "Bounced Files", "Session File Backups", "WaveCache.wfm", "Rendered Files"};
  static const std::unordered_set<std::string> kExtensions = {"wav", "aif", "aiff", "mp3",
                                                              "ptx", "pio", "tfx", "wfm"};
  if (name.size() <= 1) return true;
  if (name.find_first_of(":\\/") != std::string::npos) return true;
  if (kFolders.count(name)) return true;
  const size_t dot = name.rfind('.');
  if (dot != std::string::npos && dot + 1 < name.size()) {
    std::string ext = name.substr(dot + 1);
    for (char& c : ext) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    if (kExtensions.count(ext)) return true;
  }
  return false;
}

void read_track_names(const uint8_t* b, uint64_t n, const std::vector<std::string>& known,
                      std::vector<std::string>& names) {
  std::unordered_set<std::string> wanted(known.begin(), known.end());
  // The known names are those of the tracks that carry clips: an aux, a routing folder or a
  // track without clips listed before them would be left out of the table, and a session without
  // clips would have none. The rows of the session's track list name every track.
  std::vector<TrackRow> rows;
  read_track_rows(b, n, rows);
  for (TrackRow& row : rows) wanted.insert(std::move(row.name));
  // A track's name may hold a byte that names do not (a byte 0, a control byte): such bytes
  // stand for a name only where they spell the name of a track the session lists, never as
  // the bytes of other data between the names.
  const auto plain = [](std::string_view name) {
    return std::all_of(name.begin(), name.end(), [](char c) { return is_name_byte(static_cast<uint8_t>(c)); });
  };
  std::vector<std::string> odd_wanted;
  for (const std::string& name : wanted)
    if (!plain(name)) odd_wanted.push_back(name);
  const uint64_t limit = std::min<uint64_t>(n, 400000);
  struct Candidate {
    uint64_t at;  // the length field
    std::string name;
  };
  std::vector<Candidate> candidates;
  for (uint64_t i = 4; i < limit; ++i) {
    const uint32_t l = u32_at(b, n, i - 4);
    if (l < 2 || l > 64 || i + l > limit) continue;
    const std::string_view bytes(reinterpret_cast<const char*>(b + i), l);
    if (!plain(bytes) && std::find(odd_wanted.begin(), odd_wanted.end(), bytes) == odd_wanted.end()) continue;
    std::string name(bytes);
    if (is_file_like_name(name) && !wanted.count(name)) continue;
    candidates.push_back(Candidate{i - 4, std::move(name)});
  }
  size_t k = 0;
  while (k < candidates.size() && !wanted.count(candidates[k].name)) ++k;
  if (k == candidates.size()) return;
  names.clear();
  std::unordered_set<std::string> in_table;
  names.push_back(candidates[k].name);
  in_table.insert(candidates[k].name);
  uint64_t mark = candidates[k].at + 4 + candidates[k].name.size();
  for (++k; k < candidates.size(); ++k) {
    const Candidate& c = candidates[k];
    if (c.at < mark) continue;
    if (c.at - mark > 40) break;
    mark = c.at + 4 + c.name.size();
    if (in_table.insert(c.name).second) names.push_back(c.name);
  }
}

void read_audio_tracks(const uint8_t* b, uint64_t n, const std::vector<TrackMix>& mixes,
                       std::map<std::string, size_t>& track_aliases) {
  struct Entry {
    uint64_t key;
    std::string name;
  };
  std::vector<Entry> entries;
  WorkBudget budget(n);
  for (uint64_t q = 7; q + 15 <= n; ++q) {
    uint64_t p = 0;
    if (!anchored(b, n, q, 0x1014, false, p)) continue;
    std::string name;
    if (!read_track_name(b, n, p + 9, n, size_of(b, n, p), name)) continue;
    const uint64_t end = end_of(b, n, p);
    uint64_t last = 0;
    bool any = false;
    for (uint64_t c = p + 13 + name.size(); c + 12 <= end && budget.spend();) {
      if (b[c] == 0x2A && b[c + 1] == 0 && b[c + 2] == 0 && b[c + 3] == 0) {
        last = c;
        any = true;
        c += 12;
      } else {
        ++c;
      }
    }
    if (any) entries.push_back(Entry{u64_at(b, n, last + 4), std::move(name)});
  }
  if (entries.empty() || n < 18) return;
  // Where each entry's key stands in the bytes, found in one pass.
  std::unordered_map<uint64_t, std::vector<size_t>> by_key;
  for (size_t k = 0; k < entries.size(); ++k) by_key[entries[k].key].push_back(k);
  std::vector<std::pair<uint64_t, size_t>> hits;  // (offset, entry)
  for (uint64_t at = 0; at + 8 <= n; ++at) {
    auto it = by_key.find(u64_at(b, n, at));
    if (it == by_key.end()) continue;
    for (size_t k : it->second) hits.emplace_back(at, k);
  }
  const FaderIndex faders(mixes);
  for (uint64_t p = 0; p + 18 <= n; ++p) {
    if (b[p] != kMagic || !id_at(b, n, p + 7, 0x261C)) continue;
    const uint32_t size = size_of(b, n, p);
    const uint64_t e = p + 7 + size;
    if (size == 0 || e > n) continue;
    const long mix = faders.first_inside(p, e);
    if (mix < 0) continue;
    std::vector<size_t> inside;
    for (auto it = std::lower_bound(hits.begin(), hits.end(), std::make_pair(p, size_t{0}));
         it != hits.end() && it->first + 8 <= e; ++it)
      inside.push_back(it->second);
    std::sort(inside.begin(), inside.end());
    inside.erase(std::unique(inside.begin(), inside.end()), inside.end());
    for (size_t k : inside)
      if (entries[k].name != mixes[static_cast<size_t>(mix)].name)
        track_aliases[entries[k].name] = static_cast<size_t>(mix);
  }
}

void read_strip_track_links(const uint8_t* b, uint64_t n, const std::vector<TrackMix>& mixes,
                            std::map<std::string, size_t>& track_aliases) {
  std::vector<std::string> entry_names;
  for (uint64_t q = 7; q + 2 <= n; ++q) {
    uint64_t p = 0;
    if (!anchored(b, n, q, 0x1014, false, p)) continue;
    std::string name;
    if (!read_track_name(b, n, p + 9, end_of(b, n, p), size_of(b, n, p), name)) continue;
    q = p + 13 + name.size() - 1;  // the scan goes on right after the name
    entry_names.push_back(std::move(name));
  }
  if (entry_names.empty()) return;
  const uint64_t count = entry_names.size();
  WorkBudget budget(n);
  each_mixed_strip(b, n, mixes, 2, [&](uint64_t p, uint64_t e, size_t mix) {
    const std::string& own = mixes[mix].name;
    const uint64_t j = first_block(b, n, p + 9, e, 0x200B, budget);
    if (j == e || j < p + 21 || b[j - 1] != 0xFF || b[j - 2] != 0xFF) return;
    for (uint64_t k = 1; k <= 64 && j >= p + 15 + 8 + 4 * k; ++k) {
      if (u16_at(b, n, j - 4 - 4 * k) != k) continue;
      const uint32_t g = u32_at(b, n, j - 8 - 4 * k);
      if (g >= count || entry_names[g] != own) continue;
      std::vector<uint32_t> values;
      bool ok = true, has_g = false;
      for (uint64_t v = 0; v < k && ok; ++v) {
        const uint32_t value = u32_at(b, n, j - 2 - 4 * k + 4 * v);
        ok = value < count;
        has_g = has_g || value == g;
        values.push_back(value);
      }
      if (!ok || !has_g) continue;
      for (uint32_t v : values) {
        if (v == g || entry_names[v] == own || track_aliases.count(entry_names[v])) continue;
        track_aliases[entry_names[v]] = mix;
      }
      return;
    }
  });
}

void read_strip_252c_names(const uint8_t* b, uint64_t n, const std::vector<TrackMix>& mixes,
                           std::map<std::string, std::string>& names) {
  WorkBudget budget(n);
  each_mixed_strip(b, n, mixes, 11, [&](uint64_t p, uint64_t e, size_t mix) {
    for (uint64_t c = p + 9; c + 9 <= e && budget.spend(); ++c) {
      if (!full_header(b, n, c, e, 0x252C) || size_of(b, n, c) < 2) continue;
      const uint64_t ce = end_of(b, n, c);
      if (ce + 4 > e) continue;
      std::string name;
      if (read_name(b, n, ce, e, 40, name)) {
        names[mixes[mix].name] = name;
        return;
      }
    }
  });
}

std::string read_master_name(const uint8_t* b, uint64_t n) {
  WorkBudget budget(n);
  for (uint64_t q = 7; q + 11 <= n; ++q) {
    uint64_t p = 0;
    if (!anchored(b, n, q, 0x261D, false, p)) continue;
    const uint64_t e = end_of(b, n, p);
    for (uint64_t c = p + 9; c + 21 < e && budget.spend(); ++c) {
      if (b[c] != kMagic || !id_at(b, n, c + 7, 0x2619)) continue;
      std::string name;
      if (read_track_name(b, n, c + 9, n, size_of(b, n, c), name)) return name;
      break;
    }
  }
  return {};
}

void read_voice_off_names(const uint8_t* b, uint64_t n, const std::vector<StripRow>& rows,
                          std::vector<std::string>& names) {
  if (n < 10) return;
  WorkBudget budget(n);
  for (uint64_t p = 0; p <= n - 10; ++p) {
    if (!full_header(b, n, p, n, 0x261C)) continue;
    const uint64_t e = end_of(b, n, p);
    const uint64_t j = first_block(b, n, p + 9, e, 0x200B, budget);
    if (j == e || u16_at(b, n, j - 2) != 0) continue;
    // Strip rows come in offset order: the first inside the block begins after p.
    auto row = std::upper_bound(rows.begin(), rows.end(), p,
                                [](uint64_t at, const StripRow& r) { return at < r.start; });
    for (; row != rows.end() && row->start < e; ++row) {
      if (row->end > e) continue;
      if (!row->track_name.empty()) names.push_back(row->track_name);
      if (!row->name.empty()) names.push_back(row->name);
      break;
    }
  }
}

void read_vca_links(const uint8_t* b, uint64_t n, const std::vector<StripRow>& rows,
                    std::map<size_t, uint32_t>& links) {
  std::vector<size_t> vcas;
  for (size_t k = 0; k < rows.size(); ++k)
    if (rows[k].kind == kVcaStrip) vcas.push_back(k);
  if (vcas.empty() || n < 14) return;
  for (uint64_t p = 0; p <= n - 14; ++p) {
    if (!full_header(b, n, p, n, 0x2514) || size_of(b, n, p) <= 12) continue;
    const uint64_t e = end_of(b, n, p);
    for (size_t k : vcas) {
      if (rows[k].start < p && rows[k].end >= e) {
        links[k] = u32_at(b, n, p + 9);
        break;
      }
    }
  }
}

}  // namespace korrin::ptxread
