/*
 * Two separate readers: one collects the mix groups with their members, VCA strip and attribute
 * bytes, the other turns a 0x210C record into a table from key to values. The first skips a record
 * that does not fit and goes on; the second gives up as a whole and leaves the table empty.
 */
#include "decode/ptx_ptxread_groups.h"

#include <algorithm>

#include "decode/ptx_ptxread_offsets.h"
#include "decode/ptx_ptxread_scan.h"

namespace korrin::ptxread {

void read_groups(const uint8_t* b, uint64_t n, std::vector<GroupRecord>& groups) {
  if (n <= 9) return;
  const std::vector<uint64_t> attributes = light_starts(b, n, 0x258E);
  std::string name;
  for (uint64_t q = 7; q + 3 <= n; ++q) {
    const uint64_t p = q - 7;
    if (!full_header(b, n, p, n, 0x202A)) continue;
    const uint64_t size = size_of(b, n, p);
    const uint64_t end = p + 7 + size;
    if (size <= 17) continue;
    const uint64_t l = u32_at(b, n, p + 9);
    // The name is the bytes it holds (a letter of any language, or an odd byte, costs no group).
    if (l < 1 || l > 128 || l + 17 > size || !read_stored_name(b, n, p + 9, end, 128, name)) continue;
    // Later offsets shift with the name length l and by 2 bytes a member. With l = 5 and m = 3 the
    // count is at p + 25, the members start at p + 29 and the FE FF marker is at p + 35, which
    // confirms both lengths.
    const uint64_t m = u32_at(b, n, p + l + 20);
    const uint64_t marker = p + l + 24 + 2 * m;
    if (m > 256 || marker + 2 > end || b[marker] != 0xFE || b[marker + 1] != 0xFF) continue;
    GroupRecord g;
    g.name = name;
    g.slot = u8_at(b, n, p + l + 13);
    g.type = p + l + 14 < end ? b[p + l + 14] : 0;
    g.active = p + l + 18 < end ? b[p + l + 18] != 0 : true;
    for (uint64_t k = 0; k < m; ++k) g.members.push_back(u16_at(b, n, p + l + 24 + 2 * k));
    const uint64_t vca = p + l + 34 + 2 * m;
    if (vca + 2 <= end && u16_at(b, n, vca) != 0xFFFF) g.vca_strip = u16_at(b, n, vca);
    const uint64_t s = first_from(attributes, vca);
    // The block must also end inside this record, so one belonging to a later group is not taken.
    if (s != kNoOffset && s + 10 <= end) {
      const uint64_t sub = size_of(b, n, s);
      if (sub >= 4 && s + 7 + sub <= end) {
        // sub includes the two type bytes, so a sub of 20 copies 18 bytes.
        const uint64_t take = std::min<uint64_t>(32, sub - 2);
        std::copy(b + s + 9, b + s + 9 + take, g.attributes.begin());
        g.has_attributes = true;
      }
    }
    groups.push_back(std::move(g));
  }
}

bool read_210c_links(const uint8_t* b, uint64_t n, LinkTable& table) {
  table.clear();
  if (n <= 9) return false;
  const auto marked = [&](uint64_t at) {
    return fits(n, at, 4) && b[at] == 0x2A && b[at + 1] == 0 && b[at + 2] == 0 && b[at + 3] == 0;
  };
  for (uint64_t p = 0; p + 10 <= n; ++p) {
    if (!full_header(b, n, p, n, 0x210C) || size_of(b, n, p) <= 5) continue;
    const uint64_t size = size_of(b, n, p);
    const uint64_t end = p + 7 + size;
    const uint64_t entries = u32_at(b, n, p + 9);
    if (entries > 4096) return false;
    // Size 6 is just the type and the count, with nothing after them.
    if (entries == 0) return size == 6;
    uint64_t at = p + 13;
    bool whole = true;
    for (uint64_t k = 0; whole && k < entries; ++k) {
      // 5 bytes, the marker, the key, the record count.
      if (at + 21 > end || !marked(at + 5)) {
        whole = false;
        break;
      }
      const uint64_t key = u32_at(b, n, at + 9) | (static_cast<uint64_t>(u32_at(b, n, at + 13)) << 32);
      const uint64_t records = u32_at(b, n, at + 17);
      at += 21;
      if (records > 4096 || at + 17 * records > end) {
        whole = false;
        break;
      }
      // A key that comes again adds to its existing list, and a key with no records still gets an
      // empty one.
      std::vector<uint64_t>& values = table[key];
      for (uint64_t r = 0; r < records; ++r, at += 17) {
        if (!marked(at + 5)) {
          table.clear();
          return false;
        }
        values.push_back(u64_at(b, n, at + 9));
      }
    }
    // The entries must fill the record exactly; leftover bytes reject it too.
    if (!whole || at != end) {
      table.clear();
      return false;
    }
    return true;
  }
  return false;
}

}  // namespace korrin::ptxread
