#include "decode/ptx_ptxread_settings.h"

#include <algorithm>
#include <cstring>

#include "decode/ptx_ptxread_scan.h"

namespace korrin::ptxread {

namespace {

constexpr uint64_t kNoneAtMost = 9;  // a buffer of 9 bytes or fewer gives every none value

// The first 'Z' at or after `from` with content id `id` (type bytes not tested); n when none.
uint64_t next_block(const uint8_t* b, uint64_t n, uint64_t from, uint16_t id) {
  for (uint64_t p = from; p + 9 <= n; ++p)
    if (b[p] == kMagic && id_at(b, n, p + 7, id)) return p;
  return n;
}

// The first block with `id`, type high byte 0, end within the bytes and size at least `min`.
uint64_t first_typed(const uint8_t* b, uint64_t n, uint16_t id, uint32_t min) {
  for (uint64_t p = next_block(b, n, 0, id); p < n; p = next_block(b, n, p + 1, id))
    if (b[p + 2] == 0 && end_of(b, n, p) <= n && size_of(b, n, p) >= min) return p;
  return n;
}

// The 0x1028 record's item: in the long form the n-th of a chain of length-prefixed items; in
// the short form (33 bytes, no chain) the one item at body offset 16. Gives the item's offset.
bool record_item(const uint8_t* b, uint64_t n, uint64_t p, uint64_t& item) {
  const uint64_t e = end_of(b, n, p);
  const uint64_t body = p + 9;
  if (e > n || e < p + 25) return false;
  const int32_t count = static_cast<int32_t>(u32_at(b, n, body + 12));
  if (count < 1 || count > 64 || e < p + 29) {
    // No chain: the short form holds its item at body offset 16.
    if (size_of(b, n, p) < 112 && body + 16 + 9 < e) {
      item = body + 16;
      return true;
    }
    return false;
  }
  uint64_t at = body + 20 + u32_at(b, n, body + 16);
  for (int32_t k = 1; k < count; ++k) {
    if (at + 4 > e) return false;
    at += 4 + static_cast<uint64_t>(u32_at(b, n, at));
    if (at > e) return false;
  }
  if (at + 4 > e) return false;
  item = at;
  return true;
}

struct Text {
  uint64_t at;  // the length field
  uint64_t end;
  std::string bytes;
};

// The next length-prefixed text (2..64 name bytes) at or after `from` inside [from, limit).
bool next_text(const uint8_t* b, uint64_t n, uint64_t from, uint64_t limit, Text& out) {
  for (uint64_t s = from; s + 4 < limit; ++s) {
    const uint32_t l = u32_at(b, n, s);
    if (l < 2 || l > 64 || s + 4 + l > limit) continue;
    if (!std::all_of(b + s + 4, b + s + 4 + l, [](uint8_t c) { return is_name_byte(c); })) continue;
    out = Text{s, s + 4 + l, std::string(reinterpret_cast<const char*>(b + s + 4), l)};
    return true;
  }
  return false;
}

bool is_version(const std::string& t) {
  return !t.empty() && t[0] >= '0' && t[0] <= '9' &&
         std::all_of(t.begin(), t.end(), [](char c) { return (c >= '0' && c <= '9') || c == '.'; });
}

// The first "Pro Tools" text of at least `min_text` bytes in [from, limit) and the text after it.
bool saved_by_in(const uint8_t* b, uint64_t n, uint64_t from, uint64_t limit, size_t min_text,
                 SavedBy& out) {
  Text t;
  for (uint64_t s = from; next_text(b, n, s, limit, t); s = t.at + 1) {
    if (t.bytes.size() < min_text || t.bytes.compare(0, 9, "Pro Tools") != 0) continue;
    Text v;
    if (!next_text(b, n, t.end, limit, v) || !is_version(v.bytes)) return false;
    out.text = t.bytes;
    out.version = v.bytes;
    out.year = 0;
    for (char c : v.bytes) {
      if (c == '.') break;
      out.year = out.year * 10 + (c - '0');
      if (out.year > 99999999) break;
    }
    return true;
  }
  return false;
}

}  // namespace

int32_t read_timecode_rate(const uint8_t* b, uint64_t n, int32_t& rate) {
  rate = -1;
  if (n <= kNoneAtMost) return 0;
  for (uint64_t p = next_block(b, n, 0, 0x204D); p < n; p = next_block(b, n, p + 1, 0x204D)) {
    if (size_of(b, n, p) <= 21) continue;
    if (p + 9 < n) rate = b[p + 9];
    return static_cast<int32_t>(u32_at(b, n, p + 18));
  }
  return 0;
}

bool read_timecode(const uint8_t* b, uint64_t n, int32_t& full_rate, int32_t& full_start) {
  full_rate = -1;
  full_start = 0;
  if (n <= kNoneAtMost) return false;
  for (uint64_t i = next_block(b, n, 0, 0x204D); i + 9 < n; i = next_block(b, n, i + 1, 0x204D)) {
    if (size_of(b, n, i) <= 21) continue;
    const uint64_t e = end_of(b, n, i), body = i + 9;
    if (e > n || e < i + 38) return false;
    const uint32_t c = u32_at(b, n, body + 25);
    if (c > 64 || e < body + 29 + c + 8) return false;
    full_rate = static_cast<int32_t>(u32_at(b, n, body + 29 + c));
    full_start = static_cast<int32_t>(u32_at(b, n, body + 33 + c));
    return true;
  }
  return false;
}

int32_t read_click_state(const uint8_t* b, uint64_t n) {
  if (n <= kNoneAtMost) return -1;
  for (uint64_t p = next_block(b, n, 0, 0x2055); p < n; p = next_block(b, n, p + 1, 0x2055)) {
    if (b[p + 2] != 0) continue;
    if (size_of(b, n, p) != 31 || n - p < 38) return -1;
    const uint8_t v = b[p + 9 + 20];
    return v == 1 ? 1 : v == 0 ? 0 : -1;
  }
  return -1;
}

int32_t read_bit_depth(const uint8_t* b, uint64_t n, int32_t& float_flag) {
  float_flag = 0;
  if (n <= kNoneAtMost) return -1;
  for (uint64_t p = next_block(b, n, 0, 0x1028); p < n; p = next_block(b, n, p + 1, 0x1028)) {
    const uint64_t e = end_of(b, n, p);
    uint64_t item = 0;
    if (record_item(b, n, p, item) && item + 9 < e) {
      float_flag = b[item + 7] != 0 ? 1 : 0;
      return b[item + 9];
    }
    if (size_of(b, n, p) > 114 && p + 121 < n) {
      float_flag = b[p + 119] != 0 ? 1 : 0;
      return b[p + 121];
    }
  }
  return -1;
}

int32_t read_pan_depth(const uint8_t* b, uint64_t n) {
  if (n <= kNoneAtMost) return -1;
  for (uint64_t p = next_block(b, n, 0, 0x1028); p < n; p = next_block(b, n, p + 1, 0x1028)) {
    const uint32_t size = size_of(b, n, p);
    const uint64_t e = end_of(b, n, p);
    uint64_t item = 0;
    if (size < 112) {
      // The short form: its one item holds the menu index too.
      if (record_item(b, n, p, item) && item + 6 < e) return b[item + 6];
      continue;
    }
    if (record_item(b, n, p, item) && item + 6 < e) return b[item + 6];
    return p + 118 < n ? b[p + 118] : -1;
  }
  return -1;
}

int32_t read_record_format(const uint8_t* b, uint64_t n) {
  if (n <= 10) return 0;
  for (uint64_t p = next_block(b, n, 0, 0x1028); p < n; p = next_block(b, n, p + 1, 0x1028))
    if (size_of(b, n, p) > 3) return p + 9 < n ? b[p + 9] : 0;
  return 0;
}

void read_saved_by(const uint8_t* b, uint64_t n, SavedBy& out) {
  out = SavedBy{};
  if (n <= kNoneAtMost) return;
  if (saved_by_in(b, n, 0, std::min<uint64_t>(n, 1024), 10, out)) return;
  out = SavedBy{};
  // Sessions that do not name their version up front carry it in the 0x0003 version block:
  // the product's name, three numbers, then the version as text.
  // A skip walk: a version block is searched once, the blocks inside it with it.
  for (uint64_t p = 0; p + 9 <= n;) {
    if (!full_header(b, n, p, n, 0x0003)) {
      ++p;
      continue;
    }
    if (saved_by_in(b, n, p + 9, end_of(b, n, p), 9, out)) return;
    out = SavedBy{};
    p = end_of(b, n, p);
  }
}

std::string saved_by_text(const SavedBy& s) {
  if (s.text.empty()) return "an unnamed version";
  return s.version.empty() ? s.text : s.text + " " + s.version;
}

namespace {

int32_t color_mode(const uint8_t* b, uint64_t n, uint32_t min_size, unsigned after_inner,
                   unsigned body_offset) {
  if (n <= kNoneAtMost) return -1;
  const uint64_t p = first_typed(b, n, 0x20A2, min_size);
  if (p >= n) return -1;
  const uint64_t e = end_of(b, n, p);
  if (p + 18 <= e && b[p + 9] == kMagic && b[p + 11] == 0) {
    const uint32_t s = size_of(b, n, p + 9);
    const uint64_t at = p + 16 + s + after_inner;
    if (s != 0 && at < e) return b[at];
  }
  const uint64_t at = p + 9 + body_offset;
  return at < e ? b[at] : -1;
}

}  // namespace

int32_t read_clip_color_mode(const uint8_t* b, uint64_t n) { return color_mode(b, n, 32, 2, 29); }

int32_t read_track_color_mode(const uint8_t* b, uint64_t n) { return color_mode(b, n, 30, 0, 27); }

void read_2004_entries(const uint8_t* b, uint64_t n, std::vector<Entry2004>& entries) {
  entries.clear();
  if (n < 14) return;
  const uint64_t list = first_typed(b, n, 0x2004, 1);
  if (list >= n) return;
  const uint64_t list_end = end_of(b, n, list);
  const auto block_at = [&](uint64_t x, uint64_t end) {
    return x + 9 <= end && b[x] == kMagic && b[x + 2] == 0 && size_of(b, n, x) != 0 &&
           end_of(b, n, x) <= end;
  };
  for (uint64_t x = list + 9 + 4; x + 9 <= list_end;) {
    if (!block_at(x, list_end)) {
      ++x;
      continue;
    }
    const uint64_t entry_end = end_of(b, n, x);
    if (id_of(b, n, x) != 0x2005) {
      x = entry_end;
      continue;
    }
    Entry2004 entry;
    for (uint64_t y = x + 9; y + 9 <= entry_end;) {
      if (!block_at(y, entry_end)) {
        ++y;
        continue;
      }
      const uint16_t id = id_of(b, n, y);
      const uint32_t size = size_of(b, n, y);
      const uint64_t end = end_of(b, n, y);
      if (id == 0x2006 && entry.name.empty()) {
        const uint32_t l = u32_at(b, n, y + 11);
        if (l >= 1 && l <= 199 && y + 15 + l < entry_end) {
          entry.name.assign(reinterpret_cast<const char*>(b + y + 15), l);
          entry.number = b[y + 15 + l] + 1;
        }
        y += 9;
      } else if (id == 0x2086 || id == 0x208C) {
        y += 9;
      } else {
        if (id == 0x2097 && size > 28 && fits(n, y + 22, 16)) {
          entry.has_id = true;
          std::memcpy(entry.id, b + y + 22, 16);
        } else if (id == 0x2401 && size > 3) {
          entry.value = static_cast<int32_t>(u32_at(b, n, y + 9));
        }
        y = end;
      }
    }
    entries.push_back(std::move(entry));
    x = entry_end;
  }
}

}  // namespace korrin::ptxread
