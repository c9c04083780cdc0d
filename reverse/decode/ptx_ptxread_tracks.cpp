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

namespace {

// One place of the track list's body as the walk meets it: a row read, a row the file lost (kept
// in its place with an empty body, or one that no longer reads), or a run of lost bytes.
struct RowItem {
  enum class Kind : uint8_t { Row, Lost, Run };
  Kind kind = Kind::Row;
  TrackRow row;
  uint64_t at = 0;     // where the row, or the run, begins
  size_t place = 0;    // the first place it fills, and how many (set by align_rows)
  size_t places = 0;
};

// The row at r: false when its size or name is not a row's (`ends` when the walk ends there).
bool parse_row(const uint8_t* b, uint64_t n, uint64_t r, uint64_t end, TrackRow& row, bool& ends) {
  ends = false;
  const uint32_t s = size_of(b, n, r);
  if (s <= 7 || r + 7 + s > end) {
    ends = true;
    return false;
  }
  // The name is as long as the row holds it: a session keeps names up to 255 bytes, and the
  // row's size (name and fixed part) bounds it inside the list.
  const uint32_t name_length = u32_at(b, n, r + 11);
  if (name_length < 1 || !known_row_size(s, name_length)) return false;
  const uint64_t row_end = r + 7 + s;
  row.type = u16_at(b, n, r + 9);
  row.name.assign(reinterpret_cast<const char*>(b + r + 15), name_length);
  row.w = u8_at(b, n, r + 15 + name_length);
  // The flag byte lies inside the longest rows only; a shorter row has none.
  const uint64_t flag_at = r + name_length + 68;
  row.flag = row.type == 11 ? 1 : (flag_at < row_end && b[flag_at] == 1 ? 1 : 0);
  const uint64_t id_mark = r + name_length + 21;
  if (id_mark + 12 <= row_end && b[id_mark] == 0x2A && b[id_mark + 1] == 0 && b[id_mark + 2] == 0 &&
      b[id_mark + 3] == 0)
    row.id = u64_at(b, n, id_mark + 4);
  return true;
}

// The head of the track list names its tracks once more, in row order: per entry a u16, the
// name, its channel format and the track's id. Empty unless every entry it counts reads and the
// first row follows them.
std::vector<TrackRow> head_entries(const uint8_t* b, uint64_t n, uint64_t p, uint64_t end) {
  std::vector<TrackRow> out;
  if (end < p + 27) return out;
  const uint64_t c = u32_at(b, n, p + 19);
  if (c > 65536) return out;
  const uint32_t e = u32_at(b, n, p + 23 + 2 * c);
  if (e < 1 || e > 8192) return out;
  uint64_t d = p + 27 + 2 * c;
  for (uint32_t k = 0; k < e; ++k) {
    if (d + 6 > end) return {};
    const uint32_t l = u32_at(b, n, d + 2);
    if (l < 1 || d + l + 27 > end) return {};
    TrackRow row;
    row.name.assign(reinterpret_cast<const char*>(b + d + 6), l);
    const uint64_t mark = d + l + 12;
    if (b[mark] == 0x2A && b[mark + 1] == 0 && b[mark + 2] == 0 && b[mark + 3] == 0) row.id = u64_at(b, n, mark + 4);
    out.push_back(std::move(row));
    d += l + 27;
  }
  if (d >= end || b[d] != kMagic) return {};
  return out;
}

// The places [0, copies * ref.size()) the items fill when they are `copies` copies of the rows
// `ref` names, each run of lost bytes holding the rows between the rows read around it: per
// place the item of the row read there, or -1 where the row was lost. False when the rows read
// do not stand in that order, or leave places over. With `prefix` only the first copy is placed
// (what follows it is not looked at), a run whose next row is none of the first copy's holding
// the rest of it.
bool align_rows(std::vector<RowItem>& items, const std::vector<TrackRow>& ref, size_t copies, bool prefix,
                std::vector<long>& filled) {
  const size_t e = ref.size(), total = e * copies;
  filled.assign(total, -1);
  for (RowItem& item : items) item.place = item.places = 0;
  size_t pos = 0;
  for (size_t i = 0; i < items.size(); ++i) {
    if (prefix && pos == total) return true;
    RowItem& item = items[i];
    item.place = pos;
    item.places = 0;
    if (item.kind == RowItem::Kind::Row) {
      if (pos >= total || item.row.name != ref[pos % e].name) return false;
      filled[pos++] = static_cast<long>(i);
    } else if (item.kind == RowItem::Kind::Lost) {
      if (pos >= total) return false;
      item.places = 1;
      ++pos;
    } else {
      // The run holds the rows before the next row read (and the empty rows kept before it).
      size_t j = i + 1, kept = 0;
      for (; j < items.size() && items[j].kind != RowItem::Kind::Row; ++j)
        if (items[j].kind == RowItem::Kind::Lost) ++kept;
      if (j == items.size()) {
        if (pos + kept > total) return false;
        item.places = total - kept - pos;
        pos = total - kept;
        continue;
      }
      size_t g = 0;
      while (pos + g + kept < total && ref[(pos + g + kept) % e].name != items[j].row.name) ++g;
      if (pos + g + kept >= total) {
        if (!prefix) return false;
        item.places = total - pos;
        pos = total;
        continue;
      }
      item.places = g;
      pos += g;
    }
  }
  return pos == total;
}

// The first copy of the rows from the places the items fill: a lost row takes its name (and id)
// from the reference, and its type, byte and flag from the same row of the other copy when that
// was read.
std::vector<TrackRow> restored_rows(const std::vector<RowItem>& items, const std::vector<TrackRow>& ref,
                                    size_t copies, const std::vector<long>& filled) {
  std::vector<TrackRow> out;
  const size_t e = ref.size();
  for (size_t k = 0; k < e; ++k) {
    if (filled[k] >= 0) {
      out.push_back(items[static_cast<size_t>(filled[k])].row);
      continue;
    }
    TrackRow row;
    for (size_t c = 1; c < copies; ++c) {
      if (filled[k + c * e] < 0) continue;
      row = items[static_cast<size_t>(filled[k + c * e])].row;
      break;
    }
    row.name = ref[k].name;
    if (row.id == 0) row.id = ref[k].id;
    if (row.type == 0) row.type = ref[k].type;
    out.push_back(std::move(row));
  }
  return out;
}

}  // namespace

ListLoss list_loss(const SessionDamage& damage, uint16_t parent_id) {
  ListLoss out;
  out.empty_entries = damage.lost_entries(parent_id);
  for (const SessionBreak& b : damage.breaks)
    for (const LostPart& part : b.lost) {
      if (part.to <= part.from) continue;
      if (part.path.empty() && (part.entry_id == parent_id || part.first_id == parent_id)) out.whole = true;
      if (part.path.empty() && part.entry_id == 0 && (part.first_id == 0 || part.first_end < part.to))
        out.top_unknown = true;
      if (part.parent_id == parent_id && !part.path.empty() && part.entry_offsets().empty())
        out.runs.emplace_back(part.from, part.to);
    }
  std::sort(out.runs.begin(), out.runs.end());
  return out;
}

std::vector<TrackRow> read_track_id_list(const uint8_t* b, uint64_t n) {
  std::vector<TrackRow> out;
  uint64_t p = 0;
  bool found = false;
  for (uint64_t q = 7; q + 3 <= n && !found; ++q) found = anchored(b, n, q, 0x2107, true, p);
  if (!found) return out;
  const uint64_t end = end_of(b, n, p);
  uint64_t q = p + 9;
  while (q + 9 <= end && !(b[q] == kMagic && id_at(b, n, q + 7, 0x210B))) ++q;
  if (q + 9 > end || q < p + 13) return out;
  const uint32_t count = u32_at(b, n, q - 4);
  while (out.size() < count && q + 17 <= end && b[q] == kMagic && id_at(b, n, q + 7, 0x210B)) {
    const uint64_t e = end_of(b, n, q);
    const uint32_t l = u32_at(b, n, q + 13);
    if (e > end || l < 1 || q + 17 + l > e) return {};
    TrackRow row;
    row.type = b[q + 12];  // the track's kind, as its row's type tells it
    row.name.assign(reinterpret_cast<const char*>(b + q + 17), l);
    const uint64_t mark = q + 17 + l + 4;
    if (mark + 12 <= e && b[mark] == 0x2A && b[mark + 1] == 0 && b[mark + 2] == 0 && b[mark + 3] == 0)
      row.id = u64_at(b, n, mark + 4);
    out.push_back(std::move(row));
    q = e;
  }
  if (out.size() != count) return {};
  return out;
}

void read_track_rows(const uint8_t* b, uint64_t n, std::vector<TrackRow>& rows, UnreadForm* unread,
                     const ListLoss* loss, bool* in_place,
                     std::map<uint64_t, std::vector<std::string>>* restored) {
  rows.clear();
  if (in_place) *in_place = true;
  uint64_t p = 0;
  bool found = false;
  for (uint64_t q = 7; q + 3 <= n && !found; ++q) found = anchored(b, n, q, 0x2519, true, p);
  const bool damaged = loss && !loss->empty();
  // A list the file lost whole: its tracks as the session lists them by id.
  if ((damaged && loss->whole) || (!found && loss && loss->top_unknown)) {
    rows = read_track_id_list(b, n);
    return;
  }
  if (!found) return;
  const uint64_t end = end_of(b, n, p);
  if (size_of(b, n, p) <= 11) return;
  if (!damaged) {
    uint64_t r = p + 9;
    while (r + 9 < end) {
      if (!(b[r] == kMagic && b[r + 7] == 0x1A && b[r + 8] == 0x25)) {
        ++r;
        continue;
      }
      TrackRow row;
      bool ends = false;
      if (!parse_row(b, n, r, end, row, ends)) {
        if (ends) return;
        rows.clear();
        if (unread && !unread->found()) *unread = UnreadForm{"track row", 0x251A, r};
        return;
      }
      if (!rows.empty() && rows.front().name == row.name && rows.front().type == row.type) return;
      rows.push_back(std::move(row));
      r += 7 + size_of(b, n, r);
    }
    return;
  }

  // A damaged list: both copies of its rows, each row the file lost in its place.
  std::vector<RowItem> items;
  size_t next_run = 0;
  const auto runs_before = [&](uint64_t at) {
    for (; next_run < loss->runs.size() && loss->runs[next_run].first < at; ++next_run)
      if (loss->runs[next_run].second > p + 9 && loss->runs[next_run].first < end)
        items.push_back(RowItem{RowItem::Kind::Run, {}, loss->runs[next_run].first});
  };
  for (uint64_t r = p + 9; r + 9 < end;) {
    if (!(b[r] == kMagic && b[r + 7] == 0x1A && b[r + 8] == 0x25)) {
      ++r;
      continue;
    }
    runs_before(r);
    RowItem item;
    bool ends = false;
    const bool kept_empty = std::binary_search(loss->empty_entries.begin(), loss->empty_entries.end(), r);
    if (!parse_row(b, n, r, end, item.row, ends)) {
      if (ends) break;
      // A row that no longer reads is a row lost in its place; one the loader did not keep
      // empty is named too.
      item = RowItem{RowItem::Kind::Lost, {}};
      if (!kept_empty && unread && !unread->found()) *unread = UnreadForm{"track row", 0x251A, r};
    }
    item.at = r;
    items.push_back(std::move(item));
    r += 7 + size_of(b, n, r);
  }
  runs_before(end);

  // The references: the head's entries, else the second copy of the rows when it was read whole.
  std::vector<std::vector<TrackRow>> refs;
  if (std::vector<TrackRow> head = head_entries(b, n, p, end); !head.empty()) refs.push_back(std::move(head));
  if (std::vector<TrackRow> ids = read_track_id_list(b, n); !ids.empty()) refs.push_back(std::move(ids));
  size_t first_row = 0;
  while (first_row < items.size() && items[first_row].kind != RowItem::Kind::Row) ++first_row;
  size_t repeat = items.size();
  for (size_t i = first_row + 1; i < items.size() && first_row < items.size(); ++i) {
    const TrackRow& a = items[first_row].row;
    if (items[i].kind == RowItem::Kind::Row && items[i].row.name == a.name && items[i].row.type == a.type) {
      repeat = i;
      break;
    }
  }
  if (repeat < items.size()) {
    std::vector<TrackRow> second;
    for (size_t i = repeat - first_row; i < items.size(); ++i) {
      if (items[i].kind != RowItem::Kind::Row) {
        second.clear();
        break;
      }
      second.push_back(items[i].row);
    }
    if (!second.empty()) refs.push_back(std::move(second));
  }
  // Both copies where they read in order; else the first copy alone, which the rows pair with.
  for (const bool prefix : {false, true}) {
    for (const std::vector<TrackRow>& ref : refs) {
      for (size_t copies : {size_t{2}, size_t{1}}) {
        if (prefix && copies == 2) continue;
        std::vector<long> filled;
        if (!align_rows(items, ref, copies, prefix, filled)) continue;
        rows = restored_rows(items, ref, copies, filled);
        // What each loss took: the rows of the first copy it held (those of the second copy
        // the first holds whole).
        if (restored)
          for (const RowItem& item : items) {
            if (item.kind == RowItem::Kind::Row) continue;
            std::vector<std::string>& names = (*restored)[item.at];
            for (size_t k = item.place; k < item.place + item.places && k < ref.size(); ++k)
              names.push_back(ref[k].name);
          }
        return;
      }
    }
  }
  // No copy proves the lost rows: the first copy as read, each row kept empty in its place, and
  // the places after a run of unknown rows unknown.
  const size_t cut = repeat < items.size() ? repeat - first_row : items.size();
  for (size_t i = 0; i < cut; ++i) {
    if (items[i].kind == RowItem::Kind::Run) {
      if (in_place) *in_place = false;
      continue;
    }
    rows.push_back(items[i].kind == RowItem::Kind::Row ? items[i].row : TrackRow{});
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
                      std::vector<std::string>& names, const std::vector<TrackRow>* given) {
  std::unordered_set<std::string> wanted(known.begin(), known.end());
  // The known names are those of the tracks that carry clips: an aux, a routing folder or a
  // track without clips listed before them would be left out of the table, and a session without
  // clips would have none. The rows of the session's track list name every track.
  std::vector<TrackRow> own;
  if (!given) read_track_rows(b, n, own);
  for (const TrackRow& row : given ? *given : own)
    if (!row.name.empty()) wanted.insert(row.name);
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
