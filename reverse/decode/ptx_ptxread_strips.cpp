#include "decode/ptx_ptxread_strips.h"

#include <algorithm>
#include <unordered_map>

#include "decode/ptx_ptxread_scan.h"
#include "decode/ptx_ptxread_tracks.h"

namespace korrin::ptxread {

int invalid_color_count = 0;

namespace {

bool strip_kind(uint32_t id) {
  return id == kAudioStrip || id == kMasterStrip || id == kVcaStrip || id == kMidiStrip ||
         id == kInstrumentStrip || id == kVideoStrip;
}

const std::string& row_name(const StripRow& row) {
  return row.track_name.empty() ? row.name : row.track_name;
}

// The first strip row (in list order) known under each name.
std::unordered_map<std::string, size_t> rows_by_name(const std::vector<StripRow>& rows) {
  std::unordered_map<std::string, size_t> out;
  for (size_t k = 0; k < rows.size(); ++k) out.emplace(row_name(rows[k]), k);
  return out;
}

// Per view block (offsets in file order) the strip row it follows: the last row that begins at or
// before it. Only when that places the blocks one to a row and leaves some row without one, as a
// strip whose body a damaged file lost leaves it; else empty (the blocks are taken in turn).
std::vector<size_t> rows_of_blocks(const std::vector<StripRow>& rows, const std::vector<uint64_t>& at) {
  if (rows.empty() || at.size() >= rows.size()) return {};
  std::vector<size_t> out;
  std::vector<uint8_t> taken(rows.size(), 0);
  for (uint64_t p : at) {
    const auto after = std::upper_bound(rows.begin(), rows.end(), p,
                                        [](uint64_t q, const StripRow& r) { return q < r.start; });
    if (after == rows.begin()) return {};
    const size_t k = static_cast<size_t>(after - rows.begin()) - 1;
    if (taken[k]) return {};
    taken[k] = 1;
    out.push_back(k);
  }
  return out;
}

bool rows_in_order(const std::vector<StripRow>& rows) {
  return std::is_sorted(rows.begin(), rows.end(),
                        [](const StripRow& x, const StripRow& y) { return x.start < y.start; });
}

}  // namespace

void read_strip_rows(const uint8_t* b, uint64_t n, std::vector<StripRow>& rows, int* paired,
                     const std::vector<uint64_t>* lost, const std::vector<TrackRow>* given_rows) {
  const FlatBlocks flat = flat_block_list(
      b, n, {0x2619, 0x261B, 0x261D, 0x261F, 0x2620, 0x2621, 0x2623, 0x251A});
  std::vector<uint64_t> names_at;  // 0x2619 blocks
  std::vector<std::pair<uint64_t, uint64_t>> masters;
  for (size_t k = 0; k < flat.offset.size(); ++k) {
    if (flat.content_id[k] == 0x2619) names_at.push_back(flat.offset[k]);
    if (flat.content_id[k] == 0x261D)
      masters.emplace_back(flat.offset[k], flat.offset[k] + 7 + flat.size[k]);
  }
  const size_t first_row = rows.size();
  WorkBudget budget(n);
  size_t m = 0;
  uint64_t reach = 0;
  struct Named {
    std::string name;
    uint32_t type;
  };
  std::vector<Named> track_rows;
  if (given_rows)
    for (const TrackRow& r : *given_rows) track_rows.push_back(Named{r.name, r.type});
  for (size_t k = 0; k < flat.offset.size(); ++k) {
    const uint64_t at = flat.offset[k];
    const uint16_t id = flat.content_id[k];
    while (m < masters.size() && masters[m].first < at) reach = std::max(reach, masters[m++].second);
    if (id == 0x251A) {
      if (given_rows) continue;
      Named row;
      if (read_track_name(b, n, at + 11, n, flat.size[k], row.name)) {
        row.type = u16_at(b, n, at + 9);
        track_rows.push_back(std::move(row));
      }
      continue;
    }
    if (!strip_kind(id) || (id == kAudioStrip && m > 0 && at < reach)) continue;
    StripRow row;
    row.start = at;
    row.end = at + 7 + flat.size[k];
    row.kind = id;
    auto name = std::upper_bound(names_at.begin(), names_at.end(), row.start);
    if (name != names_at.end() && *name < row.end)
      read_track_name(b, n, *name + 9, n, size_of(b, n, *name), row.name);
    row.track_name = row.name;
    const uint64_t limit = std::min(row.end, n);
    for (uint64_t p = row.start; p + 9 < limit && budget.spend(); ++p) {
      if (!full_header(b, n, p, limit, 0x2627)) continue;
      if (p > row.start && b[p - 1] == 0) row.active = 0;
      break;
    }
    rows.push_back(std::move(row));
  }
  if (lost && !lost->empty()) {
    // A strip whose body was lost is still read where its header stands (a strip of no name):
    // it is the lost entry itself, not one more.
    std::vector<uint64_t> read_at;
    for (size_t k = first_row; k < rows.size(); ++k) read_at.push_back(rows[k].start);
    for (uint64_t at : *lost) {
      if (std::binary_search(read_at.begin(), read_at.end(), at)) continue;
      StripRow row;
      row.start = at;
      row.end = fits(n, at, 7) ? end_of(b, n, at) : at;
      rows.push_back(std::move(row));
    }
    std::stable_sort(rows.begin() + static_cast<std::ptrdiff_t>(first_row), rows.end(),
                     [](const StripRow& x, const StripRow& y) { return x.start < y.start; });
  }
  // Pairing: as many names as strips, or twice as many; else without the folder rows (type 11).
  const size_t c = rows.size() - first_row;
  std::vector<const std::string*> names;
  for (const Named& r : track_rows) names.push_back(&r.name);
  bool ok = names.size() == c || names.size() == 2 * c;
  if (!ok) {
    names.clear();
    for (const Named& r : track_rows)
      if (r.type != 11) names.push_back(&r.name);
    ok = names.size() == c || names.size() == 2 * c;
  }
  if (paired) *paired = ok ? 1 : 0;
  if (!ok) return;
  for (size_t i = 0; i < c; ++i)
    if (!names[i]->empty()) rows[first_row + i].track_name = *names[i];
}

const std::vector<StripRow>& strip_rows_or_read(const uint8_t* b, uint64_t n,
                                                const std::vector<StripRow>* given,
                                                std::vector<StripRow>& own) {
  if (given) return *given;
  read_strip_rows(b, n, own);
  return own;
}

void read_strip_flags(const uint8_t* b, uint64_t n, const std::vector<StripRow>& rows,
                      std::vector<TrackView>& views, const std::vector<TrackRow>* given) {
  views.assign(rows.size(), TrackView{});
  std::vector<TrackView> blocks;
  std::vector<uint64_t> blocks_at;
  WorkBudget budget(n);
  if (n >= 10) {
    for (uint64_t p = 0; p <= n - 10; ++p) {
      if (!full_header(b, n, p, n, 0x2015)) continue;
      const uint32_t size = size_of(b, n, p);
      const uint64_t e = p + 7 + size;
      TrackView v;
      if (size > 7) v.number = u32_at(b, n, p + size + 3);
      if (p + 18 < e) {
        for (uint64_t c = p + 9; c + 9 < e && budget.spend(); ++c) {
          if (!full_header(b, n, c, e, 0x2434)) continue;
          const uint64_t ce = end_of(b, n, c);
          if (ce + 4 <= e) v.number = u32_at(b, n, ce);
          break;
        }
        for (uint64_t c = p + 9; c + 9 <= e && budget.spend(); ++c) {
          if (b[c] != kMagic || b[c + 2] != 0) continue;
          const uint32_t cs = size_of(b, n, c);
          if (cs == 0 || c + 7 + cs > e) continue;
          const uint64_t q = c + 7 + cs;
          if (q + 12 <= e) {
            v.shown = b[q + 1] != 0 ? 1 : 0;
            v.height = u16_at(b, n, q + 6);
            const uint32_t l = u32_at(b, n, q + 8);
            if (l >= 1 && l <= 4095 && q + 12 + l <= e)
              v.comment.assign(reinterpret_cast<const char*>(b + q + 12), l);
          }
          break;
        }
      }
      if (e < n && b[e] <= 1) v.solo_safe = b[e];
      blocks.push_back(std::move(v));
      blocks_at.push_back(p);
    }
  }
  const std::vector<size_t> placed = rows_in_order(rows) ? rows_of_blocks(rows, blocks_at) : std::vector<size_t>();
  if (blocks.size() == rows.size()) {
    for (size_t i = 0; i < rows.size(); ++i) views[i] = blocks[i];
  } else if (!placed.empty()) {
    // A strip whose body was lost has no view block: each block goes with the row it follows.
    for (size_t k = 0; k < blocks.size(); ++k) views[placed[k]] = blocks[k];
  } else {
    std::vector<TrackRow> own;
    if (!given) read_track_rows(b, n, own);
    const std::vector<TrackRow>& track_rows = given ? *given : own;
    if (track_rows.size() == blocks.size()) {
      std::unordered_map<std::string, size_t> first;
      for (size_t j = 0; j < track_rows.size(); ++j) first.emplace(track_rows[j].name, j);
      for (size_t i = 0; i < rows.size(); ++i) {
        auto it = first.find(row_name(rows[i]));
        if (it != first.end()) views[i] = blocks[it->second];
      }
    }
  }
  // The strip's head: a 0x102D whose first 0x2619 is followed by solo, automation mode and Trim.
  for (size_t i = 0; i < rows.size(); ++i) {
    const uint64_t s = rows[i].start;
    if (!(u8_at(b, n, s + 9) == kMagic && id_at(b, n, s + 16, 0x102D))) continue;
    const uint64_t head = s + 9;
    const uint64_t head_end = std::min(end_of(b, n, head), n);
    for (uint64_t c = s + 18; c + 9 < head_end && budget.spend(); ++c) {
      if (!full_header(b, n, c, head_end, 0x2619)) continue;
      const uint64_t e = end_of(b, n, c);
      if (e < head_end && b[e] <= 1) views[i].soloed = b[e];
      if (e + 2 < head_end && b[e + 1] <= 5) {
        views[i].automation_mode = b[e + 1];
        views[i].trim = b[e + 2] <= 1 ? b[e + 2] : -1;
      }
      break;
    }
  }
}

std::vector<uint32_t> strip_values(const uint8_t* b, uint64_t n, const std::vector<StripRow>& rows,
                                   const std::vector<TrackView>* given) {
  std::vector<TrackView> own;
  if (!given) read_strip_flags(b, n, rows, own);
  std::vector<uint32_t> out;
  for (const TrackView& v : given ? *given : own) out.push_back(v.number);
  return out;
}

void read_track_colors(const uint8_t* b, uint64_t n, std::vector<ColorEntry>& colors,
                       std::vector<ColorEntry>* other, const std::vector<StripRow>* given,
                       const std::vector<TrackRow>* track_rows) {
  std::vector<StripRow> own;
  const std::vector<StripRow>& rows = strip_rows_or_read(b, n, given, own);
  ColorValues palette, minus_two;
  WorkBudget budget(n);
  size_t s = 0;
  std::vector<uint64_t> blocks_at;
  for (uint64_t p = 0; p + 18 <= n; ++p) {
    if (b[p] != kMagic || !id_at(b, n, p + 7, 0x2015)) continue;
    const uint32_t size = size_of(b, n, p);
    const uint64_t e = p + 7 + size;
    if (size == 0 || e > n) continue;
    const size_t block = s++;
    blocks_at.push_back(p);
    bool have_first = false, have_2104 = false;
    uint64_t r = 0, a = 0, z = 0;
    for (uint64_t q = p + 16; q + 2 < e && !(have_first && have_2104) && budget.spend(); ++q) {
      if (b[q - 7] != kMagic) continue;
      const uint32_t cs = u32_at(b, n, q - 4);
      if (cs == 0 || q + cs > e) continue;
      if (!have_first) {
        have_first = true;
        r = q + cs - p;
      }
      if (!have_2104 && id_at(b, n, q, 0x2104)) {
        have_2104 = true;
        a = q - 7 - p;
        z = q + cs - p;
      }
    }
    if (!have_first) continue;
    uint64_t at = r + 23;
    if (have_2104 && at >= a && at < z) at = z + 1;
    if (at + 1 < static_cast<uint64_t>(size) + 7) {
      const int32_t value = static_cast<int16_t>(u16_at(b, n, p + at));
      (value == -2 ? minus_two : palette).emplace_back(block, value);
    }
  }
  // A strip whose body was lost has no view block: each block goes with the row it follows.
  const std::vector<size_t> placed = rows_in_order(rows) ? rows_of_blocks(rows, blocks_at) : std::vector<size_t>();
  if (!placed.empty()) {
    for (auto* values : {&palette, &minus_two})
      for (auto& entry : *values) entry.first = placed[entry.first];
    s = rows.size();
  }
  assign_strip_colors(b, n, rows, palette, s, colors, 0, track_rows);
  if (other) assign_strip_colors(b, n, rows, minus_two, s, *other, 1, track_rows);
}

void assign_strip_colors(const uint8_t* b, uint64_t n, const std::vector<StripRow>& rows,
                         const ColorValues& values, size_t block_count,
                         std::vector<ColorEntry>& out, int mode, const std::vector<TrackRow>* given) {
  std::vector<TrackRow> own;
  bool by_name = false;
  if (block_count != rows.size()) {
    if (!given) read_track_rows(b, n, own);
    const std::vector<TrackRow>& read = given ? *given : own;
    by_name = !read.empty() && read.size() == block_count;
  }
  const std::vector<TrackRow>& track_rows = given ? *given : own;
  const auto named = rows_by_name(rows);
  for (const auto& [block, value] : values) {
    const StripRow* row = nullptr;
    if (by_name) {
      if (block < track_rows.size() && track_rows[block].type != 11) {
        auto it = named.find(track_rows[block].name);
        if (it != named.end()) row = &rows[it->second];
      }
    } else if (block < rows.size()) {
      row = &rows[block];
    }
    const bool on_palette = value >= 25 && value <= 95 && value % 24 != 0;
    if (mode == 1 || on_palette) {
      if (row && !row_name(*row).empty()) out.push_back(ColorEntry{row_name(*row), value});
    }
    if (mode == 0 && !on_palette && (!row || row->kind != kVideoStrip)) ++invalid_color_count;
  }
}

}  // namespace korrin::ptxread
