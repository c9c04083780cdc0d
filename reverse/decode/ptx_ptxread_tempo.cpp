/*
 * Finds the session's time data by testing every byte offset for a block's magic byte and content
 * id, then checking sizes before the block's body is read. The readers share no state and can be
 * called in any order; each takes the whole byte range and fills the caller's object. Tempo, key
 * and chord lists compete by length, so a later block replaces the result only when it holds more
 * entries. The meter map and the bar|beat|tick texts come from the first block that passes the
 * size tests, while memory locations are gathered from all blocks that qualify.
 */
#include "decode/ptx_ptxread_tempo.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <unordered_set>

namespace korrin::ptxread {

namespace {

// Stored tick positions carry this amount on top. The arithmetic is unsigned, so a stored value
// must be compared with it before the subtraction, or a smaller one would wrap to a huge position.
constexpr uint64_t kOffset = static_cast<uint64_t>(kTickOffset);

// 'Z' at p, the content id's two bytes, a size other than 0 and the end within the bytes (the
// type is not tested).
bool block_at(const uint8_t* b, uint64_t n, uint64_t p, uint16_t id) {
  if (!fits(n, p, kHeaderSize) || b[p] != kMagic || !id_at(b, n, p + 7, id)) return false;
  const uint32_t size = size_of(b, n, p);
  // The size counts from the content id, 7 bytes into the block, so the block ends at p + 7 +
  // size; the readers below work out their ends the same way.
  return size != 0 && p + 7 + size <= n;
}

bool text_at(const uint8_t* b, uint64_t n, uint64_t at, const char* text) {
  const size_t k = std::strlen(text);
  return fits(n, at, k) && std::memcmp(b + at, text, k) == 0;
}

double f64_at(const uint8_t* b, uint64_t n, uint64_t at) {
  const uint64_t bits = u64_at(b, n, at);
  double v;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

bool digit(uint8_t c) { return c >= '0' && c <= '9'; }

// A counted list at p (key signatures, chord symbols): 'Z', the id, a size above 5, the end
// within the bytes and at least `least` bytes from p, and a count other than 0 at p + 9.
bool counted_list(const uint8_t* b, uint64_t n, uint64_t p, uint16_t id, uint64_t least,
                  uint64_t& end, uint32_t& count) {
  // Reads b[p] without a bounds test: callers keep p + 13 <= n, which also covers the count. `end`
  // and `count` may be set even when the result is false.
  if (b[p] != kMagic || !id_at(b, n, p + 7, id)) return false;
  const uint32_t size = size_of(b, n, p);
  end = p + 7 + size;
  count = u32_at(b, n, p + 9);
  return size > 5 && end <= n && count != 0 && end >= p + least;
}

}  // namespace

void read_tempo_map(const uint8_t* b, uint64_t n, TempoMap& map) {
  // Keeps n - 88 below from wrapping round on short input.
  if (n <= 87) return;
  for (uint64_t p = 0; p <= n - 88; ++p) {
    if (!block_at(b, n, p, 0x2028) || !text_at(b, n, p + 9, "Tempo")) continue;
    const uint32_t size = size_of(b, n, p);
    // A size of 69 puts the end at p + 76, just enough for one point: it starts at p + 58 and
    // needs 18 bytes, 5 of position at +0 and 8 of tempo at +10.
    if (size < 69) continue;
    const uint64_t e = p + 7 + size;
    TempoMap list;
    for (uint64_t q = p + 58; q + 18 <= e; q += 61) {
      const uint64_t stored = u40_at(b, n, q);
      const double tempo = f64_at(b, n, q + 10);
      // Written as a negated range so that a NaN tempo also ends the list. The points read before
      // the break stay in the list and count towards its length.
      if (!(tempo > 5 && tempo < 500) || stored < kOffset) break;
      const double position = static_cast<double>(stored - kOffset);
      if (!list.empty() && position < list.back().position) break;
      list.push_back(TempoPoint{position, tempo});
    }
    if (list.size() > map.size()) map = std::move(list);
  }
}

void read_meter_map(const uint8_t* b, uint64_t n, std::vector<MeterEvent>& events) {
  if (n < 32) return;
  for (uint64_t p = 0; p + 32 <= n; ++p) {
    if (!block_at(b, n, p, 0x2029) || !text_at(b, n, p + 9, "Meter")) continue;
    const uint64_t size = size_of(b, n, p);
    const uint64_t count = u32_at(b, n, p + 20);
    // Two events need size + 7 >= 96. A count of 0 passes too, and gives an empty map that ends
    // the search.
    if (count > 4096 || size + 7 < 36 * count + 24) continue;
    events.clear();
    for (uint64_t r = 0; r < count; ++r) {
      const uint64_t at = p + 23 + 36 * r;
      MeterEvent m;
      const uint64_t stored = u40_at(b, n, at + 1);
      m.position = stored >= kOffset ? static_cast<double>(stored - kOffset) : 0;
      m.bar = static_cast<int32_t>(u32_at(b, n, at + 9));
      m.numerator = static_cast<int32_t>(u32_at(b, n, at + 13));
      m.denominator = static_cast<int32_t>(u32_at(b, n, at + 17));
      if (m.denominator < 1 || m.denominator > 64 || m.numerator < 1 || m.numerator > 99) {
        events.clear();
        return;
      }
      events.push_back(m);
    }
    return;
  }
}

namespace {

// A bar|beat|tick text at k of the a bytes at t: spaces, 1 to 7 digits, "|", an optional
// space, 1 to 7 digits, "|", an optional space, three digits, then a non-digit or the end.
// Gives the offset of the byte that ends it.
bool bar_beat_text(const uint8_t* t, uint64_t a, uint64_t k, BarBeatTick& out, uint64_t& ended) {
  // A match may start only at the head of a run of digits and spaces; otherwise "12|1|000" would
  // also match from its "2".
  if (k > 0 && (digit(t[k - 1]) || t[k - 1] == ' ')) return false;
  uint64_t i = k;
  while (i < a && t[i] == ' ') ++i;
  const auto number = [&](int min_digits, int max_digits, int32_t& value) {
    int digits = 0;
    int64_t v = 0;
    // Reads one digit more than allowed, so that a number that is too long is refused instead of
    // cut short: a tick of "0000" gives 4 digits and fails the limit of 3. At most 8 digits are
    // taken, which fits an int32_t.
    while (i < a && digit(t[i]) && digits < max_digits + 1) {
      v = v * 10 + (t[i] - '0');
      ++i;
      ++digits;
    }
    if (digits < min_digits || digits > max_digits) return false;
    value = static_cast<int32_t>(v);
    return true;
  };
  const auto bar_sign = [&]() {
    if (i >= a || t[i] != '|') return false;
    ++i;
    if (i < a && t[i] == ' ') ++i;
    return true;
  };
  BarBeatTick v;
  if (!number(1, 7, v.bar) || !bar_sign() || !number(1, 7, v.beat) || !bar_sign() ||
      !number(3, 3, v.tick))
    return false;
  out = v;
  ended = i;
  return true;
}

}  // namespace

void read_bar_beat_texts(const uint8_t* b, uint64_t n, BarBeatTick& first, BarBeatTick& second,
                         bool& found) {
  found = false;
  if (n <= 9) return;
  for (uint64_t p = 0; p + kHeaderSize <= n; ++p) {
    if (b[p] != kMagic || !id_at(b, n, p + 7, 0x2066)) continue;
    const uint64_t a = size_of(b, n, p);
    if (a < 24 || a > 4000 || p + 9 + a > n) continue;
    const uint8_t* t = b + p + 9;
    BarBeatTick texts[2];
    int count = 0;
    for (uint64_t k = 0; k < a && count < 2;) {
      uint64_t ended = 0;
      if (bar_beat_text(t, a, k, texts[count], ended)) {
        ++count;
        if (ended + 9 >= a) break;
        k = ended + 1;
      } else {
        if (!(k + 9 < a)) break;
        ++k;
      }
    }
    // With one text only, `first` and `second` are left untouched. The search ends at this block
    // either way.
    if (count == 2) {
      first = texts[0];
      second = texts[1];
      found = true;
    }
    return;
  }
}

void read_markers(const uint8_t* b, uint64_t n, std::vector<MemoryLocation>& locations) {
  if (n < 48) return;
  std::unordered_set<std::string> seen;
  // Filled in ascending order, which the binary search below relies on.
  std::vector<uint64_t> entries;  // every 0x2506 start, for the entry runs
  for (uint64_t q = 0; q + 9 <= n; ++q)
    if (b[q] == kMagic && b[q + 7] == 0x06 && b[q + 8] == 0x25) entries.push_back(q);
  for (uint64_t p = 0; p <= n - 48; ++p) {
    if (!block_at(b, n, p, 0x2077)) continue;
    const uint64_t size = size_of(b, n, p);
    const uint64_t e = p + 7 + size;
    const uint64_t name_length = u32_at(b, n, p + 15);
    // The name is the bytes it holds: an odd byte in it costs no location.
    if (name_length > 128 || size + 7 < name_length + 35) continue;
    const uint8_t kind = b[p + 12];
    if (kind != 9 && kind > 2) continue;
    MemoryLocation m;
    m.name.assign(reinterpret_cast<const char*>(b + p + 19), name_length);
    m.flags = b[p + 11];
    m.kind = kind == 9 ? 1 : kind;
    const uint64_t at = p + 19 + name_length;
    constexpr uint64_t kLow40 = (uint64_t{1} << 40) - 1;
    // Only the low 40 bits count. They reach 1,099,511,627,775, so tick positions can go up to
    // 99,511,627,775 once the offset is taken off.
    const uint64_t start = u64_at(b, n, at) & kLow40, end = u64_at(b, n, at + 8) & kLow40;
    if (start >= kOffset && end >= kOffset) {
      m.start = static_cast<double>(start - kOffset);
      m.end = static_cast<double>(end - kOffset);
    } else if ((m.flags & kLocationSamples) && end >= start) {
      m.samples = true;
      m.start = static_cast<double>(start);
      m.end = static_cast<double>(end);
    } else {
      continue;
    }
    // 33 is the 16 bytes of positions plus one 17-byte entry; a shorter block keeps the defaults
    // for entries, form and colours.
    if (e >= at + 33) {
      auto found = std::lower_bound(entries.begin(), entries.end(), at + 16);
      const bool any = found != entries.end() && *found + 17 <= e;
      const uint64_t first = any ? *found : 0;
      uint64_t t = first;
      // Follows entries that lie back to back, 17 bytes each. `t` ends just after the last one,
      // and the number of bytes from there to the block's end tells which trailer form is present.
      while (any && t + 17 <= e && b[t] == kMagic && b[t + 7] == 0x06 && b[t + 8] == 0x25) {
        m.entry_forms.push_back(u32_at(b, n, t + 9));
        m.heights_px.push_back(u32_at(b, n, t + 13));
        t += 17;
      }
      if (!m.entry_forms.empty()) {
        const uint64_t rest = e - t;
        if (rest == 128) {
          m.form = 128;
          // The two bytes lie 6 before the first entry. As that entry starts at or after at + 16,
          // they are still inside the block.
          m.selector = u16_at(b, n, first - 6);
          // The colour's three bytes alternate with zero bytes: 0x12, 0x34 and 0x56 at 62, 64 and
          // 66 give 0x123456. If a separator is not zero, there is no drawn colour, and the
          // selector is kept only for a single entry.
          if (b[t + 61] == 0 && b[t + 63] == 0 && b[t + 65] == 0)
            m.drawn = (b[t + 62] << 16) | (b[t + 64] << 8) | b[t + 66];
          else if (m.entry_forms.size() > 1)
            m.selector = -1;
        } else if (rest == 39) {
          m.form = 39;
          m.colour_index = static_cast<int16_t>(u16_at(b, n, first - 6));
        }
      }
    }
    char where[80];
    std::snprintf(where, sizeof where, "|%.0f|%.0f|%d", m.start, m.end, m.kind);
    // The first of several equal locations wins, even if its flags or colours differ from the
    // later ones. Stored kinds 1 and 9 are the same here, as `kind` is already mapped. Only
    // locations met in this call are compared, not those already in the caller's list.
    if (!seen.insert(m.name + where).second) continue;
    locations.push_back(std::move(m));
  }
}

void read_key_signatures(const uint8_t* b, uint64_t n, std::vector<KeySignature>& keys) {
  keys.clear();
  for (uint64_t p = 0; p + 13 <= n; ++p) {
    uint64_t e = 0;
    uint32_t count = 0;
    // 33 is the 13 bytes before the entries plus one entry of 20 bytes (7 + its size of 13).
    if (!counted_list(b, n, p, 0x2433, 33, e, count)) continue;
    std::vector<KeySignature> list;
    for (uint64_t at = p + 13; list.size() < count && at + 20 <= e; at += 20) {
      if (b[at] != kMagic || size_of(b, n, at) != 13 || !id_at(b, n, at + 7, 0x2432)) break;
      const uint64_t stored = u40_at(b, n, at + 9);
      const uint8_t* body = b + at + 9;
      if (stored < kOffset || body[5] || body[6] || body[7] || body[8] > 1 || body[9] > 1 ||
          body[10] > 7)
        break;
      list.push_back(KeySignature{static_cast<int64_t>(stored - kOffset), body[8], body[9], body[10]});
    }
    // A list cut short by a bad entry is dropped whole, unlike a tempo list.
    if (list.size() == count && list.size() > keys.size()) keys = std::move(list);
  }
}

void read_chord_symbols(const uint8_t* b, uint64_t n, std::vector<ChordSymbol>& chords) {
  chords.clear();
  for (uint64_t p = 0; p + 13 <= n; ++p) {
    uint64_t e = 0;
    uint32_t count = 0;
    // 55 is the 13 bytes before the entries plus the smallest entry, 42 bytes (7 + a size of 35).
    if (!counted_list(b, n, p, 0x2437, 55, e, count)) continue;
    std::vector<ChordSymbol> list;
    for (uint64_t at = p + 13; list.size() < count && at + 42 <= e;) {
      if (b[at] != kMagic || !id_at(b, n, at + 7, 0x2436)) break;
      const uint64_t s = size_of(b, n, at);
      const uint64_t stored = u40_at(b, n, at + 9);
      if (s < 35 || at + s + 7 > e || stored < kOffset) break;
      const uint64_t name_length = u32_at(b, n, at + 33);
      // Must come before the next read, since it proves that the byte after the name, which holds
      // the string count, lies inside the entry.
      if (s < name_length + 31) break;
      const uint64_t strings = b[at + 37 + name_length];
      // Each string takes 2 bytes: a 4-letter name with 6 strings needs a size of at least 4 + 12
      // + 31 = 47.
      if (s < name_length + 2 * strings + 31) break;
      ChordSymbol c;
      c.position = static_cast<int64_t>(stored - kOffset);
      c.pt_root = u32_at(b, n, at + 17);
      c.pt_quality = u32_at(b, n, at + 21);
      c.pt_bass = u32_at(b, n, at + 25);
      c.pt_field4 = u32_at(b, n, at + 29);
      c.name.assign(reinterpret_cast<const char*>(b + at + 37), name_length);
      for (uint64_t k = 0; k < strings; ++k) c.strings.push_back(u16_at(b, n, at + 38 + name_length + 2 * k));
      list.push_back(std::move(c));
      // Entries vary in length, so the step comes from the entry's own size and not from the
      // fields read.
      at += s + 7;
    }
    if (list.size() == count && list.size() > chords.size()) chords = std::move(list);
  }
}

}  // namespace korrin::ptxread
