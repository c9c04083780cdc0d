// Module ptxread, ARA clip records.
#include "decode/ptx_ptxread_ara.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <unordered_map>

#include "decode/ptx_ptxread_scan.h"

namespace korrin::ptxread {

namespace {

constexpr uint32_t kMaxText = 1024;
constexpr uint32_t kMaxClipName = 400;

// A block of that content id at p: 'Z', type high byte 0, size at least 2, ending by `end`.
// Gives its end.
bool ara_block(const uint8_t* b, uint64_t length, uint64_t p, uint64_t end, uint16_t id, uint64_t& block_end) {
  if (!fits(length, p, 9) || b[p] != kMagic || b[p + 2] != 0 || !id_at(b, length, p + 7, id)) return false;
  const uint32_t size = size_of(b, length, p);
  // The size counts from the content id at p + 7, hence the minimum of 2. A block at 100 with size
  // 20 ends at 127.
  if (size < 2 || p + 7 + uint64_t{size} > end) return false;
  block_end = p + 7 + size;
  return true;
}

// A text of length 1..1024 whose u32 length is at `at`, lying by `end`.
bool text_at(const uint8_t* b, uint64_t length, uint64_t at, uint64_t end, std::string& text) {
  if (at + 4 > end) return false;
  const uint32_t n = u32_at(b, length, at);
  if (n < 1 || n > kMaxText || at + 4 + n > end) return false;
  text.assign(reinterpret_cast<const char*>(b + at + 4), n);
  return true;
}

// Does no bounds check; the callers have already required a block long enough to hold the 16
// bytes.
std::array<uint8_t, 16> id16(const uint8_t* b, uint64_t at) {
  std::array<uint8_t, 16> id{};
  std::memcpy(id.data(), b + at, 16);
  return id;
}

// The 0x480a blocks of a 0x480b's body after its text.
// Records without a "ds_" text yet, by kind.
using Pending = std::unordered_map<std::string, std::vector<std::size_t>>;

void read_modifications(const uint8_t* b, uint64_t length, uint64_t from, uint64_t end, const AraClipRecord& base,
                        std::vector<AraClipRecord>& records, Pending& pending) {
  for (uint64_t k = from; k + 9 < end;) {
    uint64_t k_end = 0;
    // The 25 bytes are the 9-byte head and the 16-byte id. Anything else moves the search on by
    // one byte, while a match jumps over the whole block.
    if (!ara_block(b, length, k, end, 0x480a, k_end) || k_end - k < 25) {
      ++k;
      continue;
    }
    AraClipRecord r = base;
    r.mod_id = id16(b, k + 9);
    std::string text;
    if (text_at(b, length, k + 25, k_end, text)) r.mod_text = std::move(text);
    // Stores positions and not pointers, because `records` keeps growing and may move its
    // elements.
    pending[r.kind].push_back(records.size());
    records.push_back(std::move(r));
    k = k_end;
  }
}

// Takes the plug-in name and the sources in one pass over the block, then looks for the "ds_" text
// in a second pass, when the records that need it already exist.
void read_document(const uint8_t* b, uint64_t length, uint64_t name_end, uint64_t end, const std::string& name,
                   std::vector<AraClipRecord>& records, Pending& pending) {
  std::string plugin;
  bool have_plugin = false;
  for (uint64_t j = name_end; j + 9 < end;) {
    uint64_t j_end = 0;
    // Only the first readable plug-in text counts, and a source block standing before it gets an
    // empty plug-in name.
    if (!have_plugin && ara_block(b, length, j, end, 0x4807, j_end) && j_end - j >= 25 &&
        text_at(b, length, j + 21, j_end, plugin))
      have_plugin = true;
    std::string source;
    if (ara_block(b, length, j, end, 0x480b, j_end) && j_end - j >= 29 && text_at(b, length, j + 25, j_end, source)) {
      AraClipRecord base;
      base.plugin = have_plugin ? plugin : std::string();
      base.kind = name;
      base.source_id = id16(b, j + 9);
      base.source_text = std::move(source);
      // Starts after the source's head, id, length word and text (9 + 16 + 4 bytes and the text),
      // so the text itself is not searched for modification blocks.
      read_modifications(b, length, j + 29 + base.source_text.size(), j_end, base, records, pending);
      j = j_end;
      continue;
    }
    ++j;
  }
  if (end - name_end < 8) return;
  // Starts four bytes in, so that the length word before the text lies inside the block too.
  for (uint64_t x = name_end + 4; x + 3 <= end; ++x) {
    if (b[x] != 'd' || b[x + 1] != 's' || b[x + 2] != '_') continue;
    const uint32_t n = u32_at(b, length, x - 4);
    // The length word counts the text from its "ds_": a shorter one is not this text's.
    if (n < 3 || n > kMaxText || x + n > end) continue;
    // Records wait under the kind's name and not under their block. If an earlier block of the
    // same name had no "ds_" text, its records are given this one as well.
    auto waiting = pending.find(name);
    if (waiting != pending.end()) {
      const std::string ds(reinterpret_cast<const char*>(b + x), n);
      for (std::size_t index : waiting->second) records[index].ds_text = ds;
      // Once served, the records are forgotten, so a later block of the same name cannot overwrite
      // their text.
      pending.erase(waiting);
    }
    break;
  }
}

struct IdHash {
  std::size_t operator()(std::string_view v) const { return std::hash<std::string_view>()(v); }
};

void map_clips(const uint8_t* b, uint64_t length, const std::vector<AraClipRecord>& records,
               std::map<std::string, int32_t>& clip_map) {
  // Each modification id to its first record.
  std::unordered_map<std::string_view, int32_t, IdHash> first;
  // The keys are views into the records' own id bytes, so `records` must not change while this
  // table is in use. emplace keeps the first record of a repeated id.
  for (std::size_t i = 0; i < records.size(); ++i)
    first.emplace(std::string_view(reinterpret_cast<const char*>(records[i].mod_id.data()), 16),
                  static_cast<int32_t>(i));
  for (uint64_t p = 0; p + 9 <= length;) {
    const uint32_t size = u32_at(b, length, p + 3);
    const uint64_t end = p + 7 + uint64_t{size};
    if (!id_at(b, length, p + 7, 0x2629) || size <= 23 || end > length || !id_at(b, length, p + 16, 0x2628)) {
      ++p;
      continue;
    }
    const uint32_t n = u32_at(b, length, p + 18);
    // Equivalent to n + 15 <= size, which puts the end of the name within the entry.
    if (n < 1 || n > kMaxClipName || uint64_t{size} - 2 < uint64_t{n} + 13) {
      ++p;
      continue;
    }
    const uint64_t name_end = p + 22 + n;
    int32_t found = -1;
    // The id's place in the entry is not fixed, so a 16-byte window is tried at each offset. If
    // several ids match, the lowest record index wins, not the first match.
    for (uint64_t at = name_end; at + 16 <= end; ++at) {
      auto it = first.find(std::string_view(reinterpret_cast<const char*>(b + at), 16));
      if (it != first.end() && (found < 0 || it->second < found)) found = it->second;
    }
    if (found >= 0) clip_map[std::string(reinterpret_cast<const char*>(b + p + 22), n)] = found;
    // A clip entry holds no other clip entry: the search goes on after it, which keeps the
    // whole pass linear in the length.
    p = end;
  }
}

}  // namespace

void read_ara_clips(const uint8_t* bytes, uint64_t length, std::vector<AraClipRecord>& records,
                    std::map<std::string, int32_t>& clip_map) {
  records.clear();
  clip_map.clear();
  if (!bytes || length < 10) return;
  Pending pending;
  // `i` never passes `length`, since a block must end within it, so the subtraction cannot wrap.
  for (uint64_t i = 0; length - i >= 10;) {
    uint64_t end = 0;
    if (ara_block(bytes, length, i, length, 0x480c, end) && end - i >= 13) {
      const uint32_t n = u32_at(bytes, length, i + 9);
      if (n >= 1 && n <= kMaxText && i + 13 + uint64_t{n} <= end) {
        const std::string name(reinterpret_cast<const char*>(bytes + i + 13), n);
        read_document(bytes, length, i + 13 + n, end, name, records, pending);
        i = end;
        continue;
      }
    }
    ++i;
  }
  if (!records.empty()) map_clips(bytes, length, records, clip_map);
}

}  // namespace korrin::ptxread
