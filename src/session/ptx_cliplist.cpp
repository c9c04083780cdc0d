// Module cliplist: reading and packing a clip's value form, GUID byte order and the search of
// numbered ids.
#include "session/ptx_cliplist.h"

namespace korrin {

namespace {
// Decodes and encodes the values stored after a clip's name, and holds two byte helpers for GUIDs
// and numbered ids. The widths in the head alone tell where each value begins, so read_clip_record
// and pack_points must agree on nibbles and order. The functions share no state.
constexpr const char* kNoHead = "a 0x2628 ends inside the five bytes after its name";
constexpr const char* kNoValues = "a 0x2628 ends inside its values";
constexpr const char* kNoSync = "a 0x2628 ends inside its sync point";
constexpr const char* kNoFit = "a value after a clip's name does not fit";

constexpr std::size_t kHeadLength = 5;
constexpr std::size_t kSyncLength = 8;  // the sync point pack_points writes
constexpr std::uint32_t kIdKind = 42;   // the first u32 of every numbered id: 2a 00 00 00

// Zero has width 0 and so takes no bytes; the most is 8, which fits a nibble.
unsigned width_of(std::uint64_t v) {
  unsigned w = 0;
  for (; v != 0; v >>= 8) ++w;
  return w;
}
}  // namespace

ClipValues read_clip_record(std::string_view run, std::uint64_t offset) {
  // The offset is tested first, since the unsigned subtraction would wrap.
  if (offset > run.size() || run.size() - offset < kHeadLength) throw ex::Refuse{kNoHead};
  ClipValues out;
  out.head = Bytes(run.substr(offset, kHeadLength));
  const auto head = [&](int i) {
    return static_cast<unsigned>(static_cast<unsigned char>(out.head[i]));
  };
  // A nibble allows up to 15 bytes, more than a u64 holds, so the values are read as decimal text.
  const unsigned widths[4] = {head(1) >> 4u, head(2) >> 4u, head(3) >> 4u, head(3) & 0x0fu};
  std::uint64_t q = offset + kHeadLength;
  for (int i = 0; i < 4; ++i) {
    if (run.size() - q < widths[i]) throw ex::Refuse{kNoValues};
    out.values[i] = IntText::from_digits(compat::le_bytes_to_decimal(run.substr(q, widths[i])));
    q += widths[i];
  }
  const unsigned sync = head(4);
  if (run.size() - q < sync) throw ex::Refuse{kNoSync};
  out.sync_point = Bytes(run.substr(q, sync));
  out.end = q + sync;
  return out;
}

Bytes pack_points(std::uint8_t kind, std::uint64_t a, std::uint64_t b, std::uint64_t c,
                  std::uint64_t d) {
  if (b == 0) throw ex::Refuse{kNoFit};
  const unsigned wa = width_of(a), wb = width_of(b), wc = width_of(c), wd = width_of(d);
  Bytes out;
  out += static_cast<char>(kind);
  out += static_cast<char>(wa << 4);
  out += static_cast<char>(wb << 4);
  // For values 0, 300, 0, 5 the head after the kind is 00 20 01 08, followed by 2c 01, then 05.
  out += static_cast<char>(wc << 4 | wd);
  out += static_cast<char>(kSyncLength);
  out += compat::int_to_bytes_le(a, wa) + compat::int_to_bytes_le(b, wb) +
         compat::int_to_bytes_le(c, wc) + compat::int_to_bytes_le(d, wd);
  out += Bytes(kSyncLength, '\xff');
  return out;
}

Bytes guid_byte_order(std::string_view guid) {
  static constexpr int kOrder[8] = {3, 2, 1, 0, 5, 4, 7, 6};
  Bytes out(8, '\0');
  // The order is its own inverse, so applying it twice restores the eight bytes.
  for (int i = 0; i < 8; ++i) out[i] = static_cast<char>(compat::byte_at(guid, kOrder[i]));
  return out;
}

std::set<std::uint32_t> ids_after_tag(std::string_view bytes, std::uint32_t tag) {
  const Bytes pattern = compat::pack_u32_le(kIdKind) + compat::pack_u32_le(tag);
  std::set<std::uint32_t> out;
  // Hits come in rising order, so the first one too near the end can stop the search. Stepping by
  // one byte finds overlapping marks, possible when the tag is itself 42.
  for (std::size_t at = bytes.find(pattern);
       at != std::string_view::npos && at + 12 <= bytes.size(); at = bytes.find(pattern, at + 1))
    out.insert(compat::read_u32_le(bytes.data() + at + 8));
  return out;
}

}  // namespace korrin
