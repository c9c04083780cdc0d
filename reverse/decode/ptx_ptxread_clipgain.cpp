/*
 * Scans a session's raw bytes for what is stored about clips: gain points, single gain values,
 * warp maps and effect parameters, gathered by clip name. For gain points, read_gain_points first
 * builds a table of entries, then each_clip_entry walks the clip records and hands over each name
 * with its index into that table; three of the readers differ only in what they keep. The other
 * readers locate their own blocks by content id. A later clip of the same name replaces the
 * earlier value, except that effect parameters are appended. Only read_clip_effects empties the
 * caller's map first.
 */
#include "decode/ptx_ptxread_clipgain.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdint>

#include "decode/ptx_ptxread_offsets.h"
#include "decode/ptx_ptxread_scan.h"

namespace korrin::ptxread {

namespace {

// A block start p with the content id `id` seven bytes on (the type is not looked at).
bool light_at(const uint8_t* b, uint64_t n, uint64_t p, uint16_t id) {
  return p < n && b[p] == kMagic && id_at(b, n, p + 7, id);
}

// Copies the bits with memcpy, which is the defined way to reinterpret them; a pointer cast would
// break the aliasing rules.
float f32_at(const uint8_t* b, uint64_t n, uint64_t at) {
  const uint32_t bits = u32_at(b, n, at);
  float v;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

double f64_at(const uint8_t* b, uint64_t n, uint64_t at) {
  const uint64_t bits = u64_at(b, n, at);
  double v;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

// The clip name of a 0x2628 record at p: u32 length at p+9 (1..max), bytes at p+13 inside the
// bytes, taken as they are (an odd byte in a clip's name costs none of its records).
bool clip_name(const uint8_t* b, uint64_t n, uint64_t p, uint32_t max, std::string& out) {
  return read_stored_name(b, n, p + 9, n, max, out);
}

// Where a 0x2628 clip record keeps its gain entry index: after the last run FF FF 04 00 04 00
// that lies inside it (the run that closes its fixed fields), or else in its last four bytes.
// `runs` lists every run's offset.
uint64_t gain_index_place(const uint8_t* b, const std::vector<uint64_t>& runs, uint64_t p, uint64_t e) {
  const uint64_t size = e - p - 7;
  if (size <= 39) return e - 4;
  const uint64_t j = last_within(runs, p + 13, e - 6);
  if (j == kNoOffset) return e - 4;
  uint64_t place = e - 4;
  // The default place is 27 bytes after the run, used only if the four bytes end before the record
  // does.
  if (j + 31 < e) place = j + 27;
  // If a block starts 10 bytes after the run, the index is pushed back by its length. That block
  // ends at j + 17 + d and the index stands 17 bytes later, so d = 20 gives j + 54.
  if (j + 17 < e && b[j + 10] == kMagic && b[j + 12] == 0) {
    const uint32_t d = static_cast<uint32_t>(b[j + 13]) | (static_cast<uint32_t>(b[j + 14]) << 8) |
                       (static_cast<uint32_t>(b[j + 15]) << 16) | (static_cast<uint32_t>(b[j + 16]) << 24);
    if (d != 0 && j + static_cast<uint64_t>(d) + 38 <= e) place = j + d + 34;
  }
  return place;
}

// Calls `take(name, index)` for every clip record whose gain entry index is below `count`.
template <typename Take>
void each_clip_entry(const uint8_t* b, uint64_t n, size_t count, Take take) {
  // Keeps n - 14 in the loop below from wrapping around.
  if (n < 14) return;
  static const uint8_t kRun[6] = {0xFF, 0xFF, 0x04, 0x00, 0x04, 0x00};
  const std::vector<uint64_t> runs =
      offsets_where(n, [&](uint64_t j) { return j + 6 <= n && std::memcmp(b + j, kRun, 6) == 0; });
  std::string name;
  for (uint64_t q = 7; q <= n - 14; ++q) {
    if (b[q] != 0x28 || b[q + 1] != 0x26 || b[q - 7] != kMagic) continue;
    const uint64_t p = q - 7;
    const uint32_t size = size_of(b, n, p);
    const uint64_t e = p + 7 + size;
    if (size <= 7 || e > n) continue;
    const uint32_t index = u32_at(b, n, gain_index_place(b, runs, p, e));
    // An index outside the table means the clip has no gain entry, so `take` may use the index
    // without checking it.
    if (index >= count || !clip_name(b, n, p, 128, name)) continue;
    take(name, index);
  }
}

}  // namespace

void read_gain_points(const uint8_t* b, uint64_t n, std::vector<GainEntry>& entries, int* mismatch) {
  if (n < 20) return;
  for (uint64_t i = 7; i + 12 < n; ++i) {
    if (b[i] != 0x37 || b[i + 1] != 0x26 || b[i - 7] != kMagic) continue;
    const uint32_t count = u32_at(b, n, i + 2);
    // An implausible count is taken for a chance match and the search goes on, whereas a count of
    // zero ends it with no entries.
    if (count > 100000) continue;
    if (count == 0 || n - i < 14) return;
    uint64_t s = i + 6;
    for (uint32_t k = 0; k < count && s + 8 <= n; ++k) {
      const uint64_t size = u32_at(b, n, s + 4);
      const uint64_t end = s + size + 8;
      // An entry has 14 fixed bytes after its size and 8 for each point, so a size of 30 means two
      // points. A size that does not fit ends the reading, with the entries before it kept.
      if (size < 14 || end > n || (size - 14) % 8 != 0) return;
      const uint64_t stated = (size - 14) / 8;
      // The number of points comes from the size; the stated count is only compared with it, and a
      // difference is counted if the caller asked for that.
      if (u32_at(b, n, s + 10) != stated && mismatch) ++*mismatch;
      GainEntry entry;
      if (stated > 0 && end - s >= 30) {
        for (uint64_t at = s + 22; entry.points.size() < stated && at + 8 <= end; at += 8) {
          GainPoint point;
          point.position = u32_at(b, n, at);
          point.raw_db = f32_at(b, n, at + 4);
          // A value outside the range, or a NaN, which fails both comparisons, is read as 0 dB,
          // while raw_db keeps what was stored.
          point.db = point.raw_db > -145.0f && point.raw_db < 37.0f ? point.raw_db : 0.0;
          entry.points.push_back(point);
        }
      }
      // Every entry has at least one point. Callers rely on this when they take front(), and an
      // empty entry still holds its place so that later indices stay right.
      if (entry.points.empty()) entry.points.push_back(GainPoint{0, 0, 0, false});
      entries.push_back(std::move(entry));
      s = end;
    }
    return;
  }
}

void read_clip_gain_names(const uint8_t* b, uint64_t n, std::map<std::string, double>& out) {
  std::vector<GainEntry> entries;
  read_gain_points(b, n, entries);
  each_clip_entry(b, n, entries.size(), [&](const std::string& name, uint32_t index) {
    out[name] = entries[index].points.front().db;
  });
}

void read_clip_gain_list(const uint8_t* b, uint64_t n, std::map<std::string, GainEntry>& out,
                         int* mismatch) {
  std::vector<GainEntry> entries;
  read_gain_points(b, n, entries, mismatch);
  each_clip_entry(b, n, entries.size(), [&](const std::string& name, uint32_t index) {
    // A single point is a constant gain, so only entries with two or more are listed.
    if (entries[index].points.size() >= 2) out[name] = entries[index];
  });
}

void read_clip_gain_envelopes(const uint8_t* b, uint64_t n,
                              std::map<std::string, std::pair<uint32_t, GainEntry>>& out) {
  std::vector<GainEntry> entries;
  read_gain_points(b, n, entries);
  each_clip_entry(b, n, entries.size(), [&](const std::string& name, uint32_t index) {
    out[name] = {index, entries[index]};
  });
}

void read_clip_gains(const uint8_t* b, uint64_t n, std::map<std::string, double>& out) {
  if (n <= 17) return;
  const std::vector<uint64_t> records = light_starts(b, n, 0x2628);
  std::string name;
  for (uint64_t i = 7; i + 10 < n; ++i) {
    if (b[i] != 0x29 || b[i + 1] != 0x26 || b[i - 7] != kMagic) continue;
    const uint64_t p = i - 7;
    const uint32_t size = size_of(b, n, p);
    const uint64_t e = p + 7 + size;
    if (size < 40 || e > n) continue;
    // The first clip record from the body on (its content id from P + 16) sets R and names the
    // clip. The search stays inside this 0x2629: a record past its end could not move R below
    // the block's end, and would name another clip.
    const uint64_t named = first_from(records, p + 9);
    if (named == kNoOffset || named + 9 > e || !clip_name(b, n, named, 128, name)) continue;
    // The value is read backwards from r: a whole number at r - 9 and a float of hundredths at r -
    // 5. Whole -3 with hundredths -50 gives -3.5.
    const uint64_t r = std::min<uint64_t>(e, end_of(b, n, named) + 23);
    const int32_t whole = static_cast<int32_t>(u32_at(b, n, r - 9));
    const float hundredths = f32_at(b, n, r - 5);
    const double part = hundredths > -100.0f && hundredths < 100.0f ? hundredths / 100.0 : 0.0;
    const double value = whole + part;
    // Zero is not stored, so a clip absent from the map has no gain found here.
    if (value == 0 || value < -48 || value > 48) continue;
    out[name] = value;
  }
}

void read_clip_warp_maps(const uint8_t* b, uint64_t n,
                         std::map<std::string, std::vector<WarpNode>>& nodes,
                         std::map<std::string, double>& origins, std::set<std::string>& in_samples) {
  if (n <= 20) return;
  std::string name;
  for (uint64_t p = 0; p + 9 <= n; ++p) {
    if (!light_at(b, n, p, 0x2628)) continue;
    const uint32_t size = size_of(b, n, p);
    const uint64_t e = p + 7 + size;
    if (size == 0 || e > n || !clip_name(b, n, p, 128, name)) continue;
    for (uint64_t w = p + 13 + name.size(); w + 60 < e; ++w) {
      // Reaching the next clip record ends the search, so that its warp map is not credited to
      // this clip.
      if (light_at(b, n, w, 0x2628)) break;
      if (!light_at(b, n, w, 0x2636)) continue;
      const uint16_t count = u16_at(b, n, w + 9 + 26);
      if (count < 2 || count > 4000) break;
      const uint64_t we = std::min<uint64_t>(end_of(b, n, w), n);
      const uint64_t first = w + 9 + 42;
      if (we < first + 5) break;
      std::vector<WarpNode> map;
      std::vector<uint64_t> raw;
      bool offset = false;
      for (uint64_t k = 0; k < count; ++k) {
        const uint64_t at = first + 12 * k;
        // Nodes are 12 bytes apart, but only the five bytes of the position must fit, since the
        // last node may end there.
        if (at + 5 > we) break;
        const uint64_t position = u40_at(b, n, at);
        raw.push_back(position);
        // One position this large marks the whole map as offset tick positions. If there is none,
        // the raw values replace the computed ones below and the clip is listed in in_samples.
        offset = offset || position >= 500000000000ull;
        WarpNode node;
        node.warped = position >= static_cast<uint64_t>(kTickOffset)
                          ? static_cast<double>(position - static_cast<uint64_t>(kTickOffset))
                          : 0.0;
        // A node's source position is in the four bytes just before its warped position, at the
        // end of the previous 12-byte step. The first node has none and keeps its default.
        if (k > 0 && at - 4 + 4 <= we) node.source_samples = u32_at(b, n, at - 4);
        map.push_back(node);
      }
      if (map.size() >= 2) {
        if (we >= first) origins[name] = static_cast<double>(u64_at(b, n, w + 9 + 34));
        if (!offset) {
          for (size_t k = 0; k < map.size(); ++k) map[k].warped = static_cast<double>(raw[k]);
          in_samples.insert(name);
        }
        nodes[name] = std::move(map);
      }
      break;
    }
  }
}

void find_px_marker(const uint8_t* b, uint64_t n, std::vector<ClipEffectParam>& out) {
  out.clear();
  for (uint64_t p = 0; p + 12 < n;) {
    if (b[p] == 0x70 && b[p + 1] == 0x78 && b[p + 2] == 0x01 && b[p + 3] == 0x00) {
      const uint64_t a = u32_at(b, n, p + 4);
      const uint64_t l = u32_at(b, n, p + 8);
      // The two lengths must agree, which rules out chance matches of the marker. With l = 4, a is
      // 16: the name is at p + 12, the value at p + 16, and the next search starts at p + 24.
      if (l >= 1 && l <= 63 && l + 12 == a && fits(n, p, a + 8)) {
        out.push_back(ClipEffectParam{std::string(reinterpret_cast<const char*>(b + p + 12), l),
                                      f64_at(b, n, p + 12 + l)});
        p += a + 8;
        continue;
      }
    }
    ++p;
  }
}

void read_clip_effects(const uint8_t* b, uint64_t n,
                       std::map<std::string, std::vector<ClipEffectParam>>& out) {
  out.clear();
  if (n < 10) return;
  std::map<uint64_t, std::vector<ClipEffectParam>> table;
  std::vector<ClipEffectParam> params;
  for (uint64_t c = 0; c + 9 < n;) {
    const uint32_t size = size_of(b, n, c);
    const uint64_t e = c + 7 + size;
    const uint32_t count = u32_at(b, n, c + 9);
    if (!light_at(b, n, c, 0x4400) || size < 8 || e > n || count > 65536) {
      ++c;
      continue;
    }
    // The 33 bytes are the 13 up to the first entry and the 20 an entry needs at least.
    if (count != 0 && e - c >= 33) {
      uint64_t at = c + 13;
      for (uint32_t k = 0; k < count && e - at >= 20; ++k) {
        const uint64_t payload = u32_at(b, n, at + 12);
        if (at + 16 + payload > e) break;
        // The id is two 32-bit words, low word first. Entries that repeat an id add their
        // parameters to the same list.
        const uint64_t id = (static_cast<uint64_t>(u32_at(b, n, at + 4)) << 32) | u32_at(b, n, at);
        find_px_marker(b + at + 16, payload, params);
        std::vector<ClipEffectParam>& list = table[id];
        list.insert(list.end(), params.begin(), params.end());
        at += 16 + payload;
      }
    }
    c = e;
  }
  if (table.empty()) return;
  const std::vector<uint64_t> marks = light_starts(b, n, 0x4403);
  for (uint64_t p = 0; p + 9 <= n; ++p) {
    if (!light_at(b, n, p, 0x2629)) continue;
    const uint32_t size = size_of(b, n, p);
    const uint64_t e = p + 7 + size;
    if (size <= 23 || e > n || !light_at(b, n, p + 9, 0x2628)) continue;
    const uint64_t l = u32_at(b, n, p + 18);
    if (l < 1 || l > 400 || p + 22 + l > e) continue;
    const std::string name(reinterpret_cast<const char*>(b + p + 22), l);
    const uint64_t x = first_from(marks, std::max<uint64_t>(p + 22 + l, p + 9 + 8));
    if (x != kNoOffset && x + 9 <= e) {
      // The id a clip refers to is the eight bytes just before the 0x4403 mark, in the same word
      // order as in the table. An id of zero is passed over.
      const uint64_t id = (static_cast<uint64_t>(u32_at(b, n, x - 4)) << 32) | u32_at(b, n, x - 8);
      const auto found = table.find(id);
      if (id != 0 && found != table.end()) {
        std::vector<ClipEffectParam>& list = out[name];
        list.insert(list.end(), found->second.begin(), found->second.end());
      }
    }
  }
}

}  // namespace korrin::ptxread
