// Module settempo: the byte forms of the Tempo and Meter runs.
#include "tempo/ptx_settempo_blocks.h"

#include <cstring>

namespace korrin {

namespace {

constexpr std::uint64_t kOrigin = 1000000000000ULL;  // tick 0 as stored
constexpr std::size_t kTempoEntry = 61;
constexpr std::size_t kTempoTail = 17;
constexpr std::size_t kMeterEntry = 36;
constexpr std::size_t kBarEntry = 16;
constexpr std::size_t kHead = 15;
constexpr std::int32_t kTicksPerQuarter = 960000;
// The marker holds a zero byte, so tempo_start() and meter_start() build it with an explicit
// length of 7; building from the bare pointer would stop after six bytes.
constexpr const char* kTempoStart = "Tempo\x02\x00";
constexpr const char* kMeterStart = "Meter\x02\x00";
constexpr const char* kQFormat = "struct.error: 'Q' format requires 0 <= number <= 18446744073709551615";

const Bytes& tempo_start() {
  static const Bytes b(kTempoStart, 7);
  return b;
}
const Bytes& meter_start() {
  static const Bytes b(kMeterStart, 7);
  return b;
}

// The fixed first 24 bytes of every tempo entry.
const Bytes& entry_head() {
  // The pieces add up to 4 + 5 + 2 + 4 + 3 + 2 + 4 = 24 bytes, the width read_tempo_block
  // compares. A change to any piece must keep that sum, or every entry would be refused.
  static const Bytes b = Bytes(4, '\0') + "Const" + Bytes("\x01\x00", 2) + compat::pack_u32_le(46) +
                         "TMS" + Bytes("\x01\x00", 2) + compat::pack_u32_le(20);
  return b;
}

std::string num(std::uint64_t v) { return std::to_string(v); }

// The sum is made in BigInt so that it cannot wrap before the range test. Only the unsigned 64-bit
// range is tested here; a position below kOrigin is refused by the readers.
Bytes stored_position(const BigInt& tick) {
  const BigInt stored = BigInt::from_u64(kOrigin) + tick;
  std::uint64_t v = 0;
  if (stored < BigInt::from_u64(0) || !stored.to_u64(v)) compat::crash(kQFormat);
  return compat::pack_u64_le(v);
}

// The bits are read as a little-endian integer and then copied into the double, which avoids an
// unaligned or type-punned read of the run.
double f64_at(std::string_view run, std::size_t at) {
  const std::uint64_t bits = compat::struct_unpack_u64_le(run, at);
  double v = 0;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

Bytes f64_bytes(double v) {
  std::uint64_t bits = 0;
  std::memcpy(&bits, &v, sizeof v);
  return compat::pack_u64_le(bits);
}

}  // namespace

void find_blocks_with_text(const Tree& tree, const Parts& list, std::int32_t ctype,
                           std::string_view text, std::vector<BlockTextMatch>& out) {
  // Depth first without recursion: a stack of (list, next index).
  std::vector<std::pair<const Parts*, std::size_t>> stack{{&list, 0}};
  while (!stack.empty()) {
    // These are references into the stack's top element. The push at the end of the loop may
    // reallocate the stack, so the index is advanced and the node pointer copied out before it.
    auto& [parts, next] = stack.back();
    if (next >= parts->size()) {
      stack.pop_back();
      continue;
    }
    Node* node = (*parts)[next++];
    if (!node->is_block()) continue;
    // A block of the right content id whose bytes begin otherwise is not a match and falls through
    // to the push, so its children are still searched.
    if (node->ctype == ctype) {
      Bytes bytes = tree.parts_bytes(node->parts);
      if (bytes.starts_with(text)) {
        BlockTextMatch m;
        m.one_run = node->parts.size() == 1 && !node->parts[0]->is_block();
        m.raw = m.one_run ? node->parts[0] : nullptr;
        m.bytes = std::move(bytes);
        out.push_back(std::move(m));
        continue;
      }
    }
    stack.push_back({&node->parts, 0});
  }
}

std::vector<TempoEvent> read_tempo_block(std::string_view run) {
  if (run.size() <= 6 || !run.starts_with(tempo_start()))
    throw ex::Refuse{"a Tempo block does not begin as taught"};
  // The marker covers only 7 bytes, so the full 15-byte head is required before the length at 7
  // and the count at 11 are read.
  compat::struct_require(run.size(), 0, kHead);
  const std::uint32_t w = compat::struct_unpack_u32_le(run, 7);
  const std::uint32_t n = compat::struct_unpack_u32_le(run, 11);
  const std::uint64_t n64 = n;
  // With two entries the length must be 61 * 2 + 4 = 126 and the run 61 * 2 + 32 = 154 bytes: 15
  // of head, 122 of entries, 17 of tail. A count of 0 is refused, so a caller can rely on a first
  // entry being there.
  if (w != kTempoEntry * n64 + 4 || run.size() != kTempoEntry * n64 + 32 || n == 0)
    throw ex::Refuse{"a Tempo block of " + num(run.size()) + " bytes says length " + num(w) +
                     ", count " + num(n)};
  std::vector<TempoEvent> out;
  for (std::uint32_t k = 0; k < n; ++k) {
    const std::string_view e = run.substr(kHead + kTempoEntry * k, kTempoEntry);
    const std::string at = "tempo entry " + num(k);
    if (e.substr(0, 24) != entry_head()) throw ex::Refuse{at + " does not begin as taught"};
    const std::uint64_t position = compat::struct_unpack_u64_le(e, 34);
    // Within an entry the position is at 34, the tempo as a double at 44, the ticks per quarter at
    // 52, and the last five bytes are zero.
    if (position < kOrigin || compat::struct_unpack_i32_le(e, 52) != kTicksPerQuarter ||
        e.substr(56, 5) != Bytes(5, '\0'))
      throw ex::Refuse{at + ": tick or resolution not as taught"};
    // Only the first entry carries 00 01, and it does so twice, at 24 and at 42; each later entry
    // holds zeros in both places.
    const Bytes flags = k == 0 ? Bytes("\x00\x01", 2) : Bytes(2, '\0');
    if (e.substr(24, 10) != flags + Bytes(8, '\0') || e.substr(42, 2) != flags)
      throw ex::Refuse{at + ": its flags are not as taught (" + compat::hex(e.substr(24, 20)) + ")"};
    out.push_back({BigInt::from_u64(position - kOrigin), f64_at(e, 44)});
  }
  return out;
}

// The old run is read in full first, so the offsets used below are proved before bytes are copied
// from it. The events should not be empty: a count of 0 would be written, and read_tempo_block
// refuses that.
Bytes tempo_block_bytes(std::string_view run, const std::vector<TempoEvent>& events) {
  const std::vector<TempoEvent> held = read_tempo_block(run);
  const Bytes pattern(run.substr(kHead, kTempoEntry));
  const std::string_view tail = run.substr(kHead + kTempoEntry * held.size());
  // The size test in read_tempo_block already leaves 32 - 15 = 17 bytes here, so this guards the
  // copy if the two ever drift apart.
  if (tail.size() != kTempoTail)
    throw ex::Refuse{"the Tempo block's tail is " + num(tail.size()) + " bytes"};
  const std::uint64_t m = events.size();
  Bytes out = tempo_start() + compat::struct_pack_u32_le(static_cast<std::int64_t>(kTempoEntry * m + 4)) +
              compat::struct_pack_u32_le(static_cast<std::int64_t>(m));
  for (std::size_t i = 0; i < events.size(); ++i) {
    Bytes entry = pattern;
    // The pattern is the first entry, whose flags are 00 01. Later entries must have the 01 at 25
    // and at 43 cleared, or the reader would refuse them.
    if (i != 0) {
      entry[25] = '\0';
      entry[43] = '\0';
    }
    entry.replace(34, 8, stored_position(events[i].tick));
    entry.replace(44, 8, f64_bytes(events[i].bpm));
    out += entry;
  }
  out += tail;
  return out;
}

std::vector<MeterEvent> read_meter_block(std::string_view run) {
  if (run.size() <= 6 || !run.starts_with(meter_start()))
    throw ex::Refuse{"a Meter block does not begin as taught"};
  compat::struct_require(run.size(), 0, kHead);
  const std::uint32_t h = compat::struct_unpack_u32_le(run, 7);
  const std::uint64_t n = compat::struct_unpack_u32_le(run, 11);
  // With two events the length must be 52 * 2 + 12 = 116 and the run 127 bytes: 15 of head, 72 of
  // meter entries, 32 of bar entries and 8 for the closing origin. Unlike a Tempo run, a count of
  // 0 passes and gives an empty list.
  if (h != (kMeterEntry + kBarEntry) * n + 12 || run.size() != (kMeterEntry + kBarEntry) * n + 23)
    throw ex::Refuse{"a Meter block of " + num(run.size()) + " bytes says length " + num(h) +
                     ", count " + num(n)};
  if (compat::struct_unpack_u64_le(run, run.size() - 8) != kOrigin)
    throw ex::Refuse{"the Meter block does not end in the origin"};
  std::vector<MeterEvent> out;
  for (std::uint64_t k = 0; k < n; ++k) {
    const std::string_view e = run.substr(kHead + kMeterEntry * k, kMeterEntry);
    const std::uint64_t position = compat::struct_unpack_u64_le(e, 0);
    if (position < kOrigin || compat::struct_unpack_u16_le(e, 20) != 1 ||
        compat::struct_unpack_u32_le(e, 24) != 0 || compat::struct_unpack_u32_le(e, 28) != 2 ||
        compat::struct_unpack_u32_le(e, 32) != 3)
      throw ex::Refuse{"meter entry " + num(k) + " is not as taught (" + compat::hex(e) + ")"};
    const std::uint32_t bar = compat::struct_unpack_u32_le(e, 8);
    // The bar entries form a second table after all the meter entries, in the same order. With two
    // events, the second bar entry starts at 15 + 72 + 16 = 103.
    const std::string_view b = run.substr(kHead + kMeterEntry * n + kBarEntry * k, kBarEntry);
    if (compat::struct_unpack_u32_le(b, 0) != bar || compat::struct_unpack_u32_le(b, 4) != 1 ||
        compat::struct_unpack_u32_le(b, 8) != 0 || compat::struct_unpack_u32_le(b, 12) != 0)
      throw ex::Refuse{"the second entry of meter " + num(k) + " is not (bar, 1, 0, 0): " +
                       compat::hex(b)};
    MeterEvent m;
    m.tick = BigInt::from_u64(position - kOrigin);
    m.bar = BigInt::from_u64(bar);
    m.numerator = BigInt::from_u64(compat::struct_unpack_u32_le(e, 12));
    m.denominator = BigInt::from_u64(compat::struct_unpack_u32_le(e, 16));
    m.click = compat::struct_unpack_u16_le(e, 22);
    out.push_back(std::move(m));
  }
  return out;
}

Bytes meter_block_bytes(const std::vector<MeterEvent>& events) {
  const std::uint64_t m = events.size();
  // BigInt values are narrowed here, and anything negative or above 4294967295 is routed to the
  // struct error instead of being cut to 32 bits.
  const auto u32 = [](const BigInt& v) {
    std::uint64_t x = 0;
    if (BigInt::compare(v, BigInt::from_u64(0)) < 0 || !v.to_u64(x) || x > 0xffffffffULL)
      return compat::struct_pack_u32_le(-1);  // the struct error of a value out of range
    return compat::struct_pack_u32_le(static_cast<std::int64_t>(x));
  };
  Bytes out = meter_start() +
              compat::struct_pack_u32_le(static_cast<std::int64_t>((kMeterEntry + kBarEntry) * m + 12)) +
              compat::struct_pack_u32_le(static_cast<std::int64_t>(m));
  for (const MeterEvent& e : events) {
    // The field order mirrors the offsets in read_meter_block: position 0, bar 8, numerator 12,
    // denominator 16, the fixed 1 at 20, click at 22, then 0, 2 and 3. Click keeps only its low 16
    // bits.
    out += stored_position(e.tick) + u32(e.bar) + u32(e.numerator) + u32(e.denominator) +
           Bytes("\x01\x00", 2) + compat::pack_uint_le(static_cast<std::uint32_t>(e.click) & 0xffff, 2) +
           compat::pack_u32_le(0) + compat::pack_u32_le(2) + compat::pack_u32_le(3);
  }
  // This needs its own pass, because the reader expects every 36-byte entry to come before the
  // first bar entry.
  for (const MeterEvent& e : events) out += u32(e.bar) + compat::pack_u32_le(1) + compat::pack_u32_le(0) + compat::pack_u32_le(0);
  out += compat::pack_u64_le(kOrigin);
  return out;
}

}  // namespace korrin
