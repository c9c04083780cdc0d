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

// Whether a strip of `kind` may be the strip of a track row of `type`: the type tells a MIDI (1),
// instrument (7), master (5) or video (8) track, an audio or aux track (0, 2) has an audio strip;
// a strip kept empty in its place (kind 0) may be any.
bool fits_row(uint32_t kind, uint32_t type) {
  if (kind == 0) return true;
  switch (type) {
    case 0:
    case 2: return kind == kAudioStrip;
    case 1: return kind == kMidiStrip;
    case 7: return kind == kInstrumentStrip;
    case 5: return kind == kMasterStrip;
    case 8: return kind == kVideoStrip;
    default: return kind == kAudioStrip || kind == kVcaStrip;
  }
}

// The places of the strips read (kind not 0) among `types` rows, when the rest of the rows are
// strips the mixer lost: per strip its row, or -1 where the kinds leave it more than one place
// (or none). The lost strips may stand anywhere, so strip i stands at row i + d, d the number of
// lost strips before it, which never falls from one strip to the next.
// `low` and `high` bound the number of lost strips before each strip (where the file tells it).
std::vector<long> places_by_kind(const std::vector<uint32_t>& kinds, const std::vector<uint32_t>& types,
                                 const std::vector<size_t>& low, const std::vector<size_t>& high) {
  const size_t m = kinds.size();
  std::vector<long> out(m, -1);
  if (types.size() < m) return out;
  const size_t lost = types.size() - m;
  const size_t w = lost + 1;
  const auto allowed = [&](size_t i, size_t d) {
    return d >= low[i] && d <= high[i] && fits_row(kinds[i], types[i + d]);
  };
  std::vector<uint8_t> forward(m * w, 0), backward(m * w, 0);
  for (size_t i = 0; i < m; ++i) {
    bool any = i == 0;
    for (size_t d = 0; d < w; ++d) {
      if (i > 0 && forward[(i - 1) * w + d]) any = true;
      forward[i * w + d] = any && allowed(i, d) ? 1 : 0;
    }
  }
  for (size_t i = m; i-- > 0;) {
    bool any = i + 1 == m;
    for (size_t d = w; d-- > 0;) {
      if (i + 1 < m && backward[(i + 1) * w + d]) any = true;
      backward[i * w + d] = any && allowed(i, d) ? 1 : 0;
    }
  }
  for (size_t i = 0; i < m; ++i) {
    long place = -1;
    size_t count = 0;
    for (size_t d = 0; d < w; ++d)
      if (forward[i * w + d] && backward[i * w + d]) {
        ++count;
        place = static_cast<long>(i + d);
      }
    if (count == 1) out[i] = place;
  }
  return out;
}

void untie(StripRow& row) {
  if (row.untied) return;
  row.untied = 1;
  row.own_name = row.name;
  row.name.clear();
  row.track_name.clear();
}

// Pairs the strips of a damaged mixer with the track rows where the file proves it (see the
// header); false when no strip could be placed.
bool pair_damaged(std::vector<StripRow>& strips, const std::vector<TrackRow>& all_rows) {
  std::vector<const TrackRow*> rows;
  for (const TrackRow& r : all_rows) rows.push_back(&r);
  if (rows.size() != strips.size()) {
    rows.clear();
    for (const TrackRow& r : all_rows)
      if (r.type != 11) rows.push_back(&r);
  }
  // The places the file gives them, when every strip fits its row there.
  bool fits = rows.size() == strips.size();
  for (size_t i = 0; fits && i < strips.size(); ++i) fits = fits_row(strips[i].kind, rows[i]->type);
  if (fits) {
    for (size_t i = 0; i < strips.size(); ++i)
      if (!rows[i]->name.empty()) strips[i].track_name = rows[i]->name;
    return true;
  }
  // Else the strips read take the places the kinds leave them; the strips kept empty are lost
  // strips like those of unknown place.
  std::vector<size_t> read;
  std::vector<uint32_t> kinds, types;
  for (size_t i = 0; i < strips.size(); ++i)
    if (strips[i].kind != 0) {
      read.push_back(i);
      kinds.push_back(strips[i].kind);
    }
  for (const TrackRow* r : rows) types.push_back(r->type);
  // Beyond a few lost strips the kinds prove little and the search grows: every strip untied.
  constexpr size_t kMostLost = 64;
  std::vector<long> places(read.size(), -1);
  if (types.size() >= kinds.size() && types.size() - kinds.size() <= kMostLost) {
    // A strip kept empty stands where the loader found the loss: the strips read further from
    // it are before or after it; the strip right next to it may stand on either side, as the
    // bytes around a loss may have been taken for either entry. The lost strips of unknown place
    // may stand anywhere.
    const size_t unknown = types.size() - kinds.size() - (strips.size() - read.size());
    std::vector<size_t> low(read.size(), 0), high(read.size(), 0);
    size_t before = 0, counted = 0;  // the strips kept empty among the first `counted` strips
    for (size_t k = 0; k < read.size(); ++k) {
      const size_t j = read[k];
      for (; counted < j; ++counted)
        if (strips[counted].kind == 0) ++before;
      low[k] = before - (j > 0 && strips[j - 1].kind == 0 ? 1 : 0);
      high[k] = before + (j + 1 < strips.size() && strips[j + 1].kind == 0 ? 1 : 0) + unknown;
    }
    places = places_by_kind(kinds, types, low, high);
    // Where the places the loader gave the losses fit no strip, the losses may stand anywhere.
    if (std::all_of(places.begin(), places.end(), [](long p) { return p < 0; })) {
      std::fill(low.begin(), low.end(), 0);
      std::fill(high.begin(), high.end(), types.size() - kinds.size());
      places = places_by_kind(kinds, types, low, high);
    }
  }
  bool any = false;
  for (size_t k = 0; k < read.size(); ++k) {
    StripRow& strip = strips[read[k]];
    if (places[k] < 0) {
      untie(strip);
      continue;
    }
    const TrackRow& row = *rows[static_cast<size_t>(places[k])];
    strip.track_name = row.name.empty() ? strip.name : row.name;
    any = true;
  }
  // The strips kept empty stand for the rows no strip read took, in order, when there are as many
  // of them (they hold no settings; they place their tracks); else they name no track.
  std::vector<uint8_t> taken(rows.size(), 0);
  for (long place : places)
    if (place >= 0) taken[static_cast<size_t>(place)] = 1;
  std::vector<size_t> open;
  for (size_t k = 0; k < rows.size(); ++k)
    if (!taken[k]) open.push_back(k);
  const bool all_placed = std::none_of(places.begin(), places.end(), [](long p) { return p < 0; });
  size_t next = 0;
  for (StripRow& strip : strips) {
    if (strip.kind != 0) continue;
    strip.track_name.clear();
    if (all_placed && open.size() == strips.size() - read.size()) strip.track_name = rows[open[next++]]->name;
  }
  return any;
}

bool rows_in_order(const std::vector<StripRow>& rows) {
  return std::is_sorted(rows.begin(), rows.end(),
                        [](const StripRow& x, const StripRow& y) { return x.start < y.start; });
}

}  // namespace

void read_strip_rows(const uint8_t* b, uint64_t n, std::vector<StripRow>& rows, int* paired,
                     const std::vector<uint64_t>* lost, const std::vector<TrackRow>* given_rows, bool damaged) {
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
  const size_t c = rows.size() - first_row;
  if (damaged && given_rows && c > 0) {
    std::vector<StripRow> mine(rows.begin() + static_cast<std::ptrdiff_t>(first_row), rows.end());
    const bool ok = pair_damaged(mine, *given_rows);
    std::move(mine.begin(), mine.end(), rows.begin() + static_cast<std::ptrdiff_t>(first_row));
    if (paired) *paired = ok ? 1 : 0;
    return;
  }
  // Pairing: as many names as strips, or twice as many; else without the folder rows (type 11).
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
