// Module settick: a stretch map in ticks under a tempo that changes.
//
// Under one tempo a place in samples scales to ticks by one factor; under a tempo that changes,
// a straight line between two nodes in samples bends in ticks. The map is subdivided where a
// span bends by more than a tick, at steps of at least 7200 file positions (and about 256 new
// nodes at most over the whole map), then written in the tick form: each place the tick offset
// from the clip's first tick plus 10^12. The products of the tests are taken in 128 bits, so
// that no place or tick count of the session can overflow them.
#include <algorithm>
#include <cmath>
#include <string>

#include "runtime/ptx_compat.h"
#include "tempo/ptx_settick.h"

namespace korrin::settick {

namespace {

using Wide = __int128;

constexpr const char* kPlayedBy = ": a stretched clip played by ";
constexpr const char* kOnePlace = " rows under a tempo that changes (one map, one place)";
constexpr const char* kNotOrigin = ": a map whose first node is not its origin";
constexpr const char* kNotRising = ": the subdivided map does not rise";
constexpr const char* kNodeOf = ": a node of ";
constexpr const char* kNotFit = " ticks does not fit its 5 bytes";
constexpr const char* kTooManyNodes = "struct.error: 'H' format requires 0 <= number <= 65535";
constexpr const char* kPositionTooBig = "struct.error: 'I' format requires 0 <= number <= 4294967295";

constexpr std::int64_t kBase = 1000000000000;           // a place of 0 ticks as stored
constexpr std::int64_t kMostOffset = 99511627775;       // 2^40 - 1 - 10^12
constexpr std::int64_t kFewestStep = 7200;              // file positions
constexpr std::size_t kMostNodes = 65536;
constexpr std::int64_t kMostPosition = 0xffffffff;
constexpr std::size_t kHeadLength = 20;                 // copied unchanged

std::int64_t floor_div(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

// The tick conversion of one clip placed at P: tick offsets from the clip's first tick.
struct Span {
  const tick::Ticks& ticks;
  std::int64_t place;  // P, samples
  std::int64_t first;  // T0

  Wide at(std::int64_t relative) const {
    return static_cast<Wide>(ticks.ticks_at(place + relative)) - static_cast<Wide>(first);
  }

  // Whether ticks from a to b (relative places) run within a tick of a straight line, tested at
  // seven places between them.
  bool linear(std::int64_t a, std::int64_t b) const {
    const Wide la = at(a);
    const Wide l = static_cast<Wide>(ticks.ticks_at(place + b)) -
                   static_cast<Wide>(ticks.ticks_at(place + a));
    const std::int64_t w = b - a;
    for (std::int64_t k = 1; k <= 7; ++k) {
      const std::int64_t x = a + floor_div(k * w, 8);
      const double line = static_cast<double>(static_cast<Wide>(k) * l) * 0.125 +
                          static_cast<double>(la);
      if (std::fabs(static_cast<double>(at(x)) - line) > 1) return false;
    }
    return true;
  }
};

}  // namespace

Bytes stretch_in_ticks(std::string_view run, std::uint64_t origin,
                       const std::vector<StretchNode>& nodes,
                       const std::vector<std::uint64_t>& places, const tick::Ticks& ticks,
                       std::string_view label) {
  const std::string head(label);
  if (places.size() != 1)
    throw ex::Refuse{head + kPlayedBy + compat::str_u64(places.size()) + kOnePlace};
  if (nodes.empty() || nodes[0].place < 0 ||
      static_cast<std::uint64_t>(nodes[0].place) != origin || nodes[0].file_position != 0)
    throw ex::Refuse{head + kNotOrigin};

  const auto p = static_cast<std::int64_t>(places[0]);
  const Span span{ticks, p, ticks.ticks_at(p)};
  std::vector<StretchNode> relative;
  relative.reserve(nodes.size());
  for (const StretchNode& n : nodes)
    relative.push_back({n.place - static_cast<std::int64_t>(origin), n.file_position});

  // The spans that bend, and the step: at least 7200 file positions, and about 256 steps over
  // all bent spans together.
  std::vector<bool> straight(relative.size(), true);
  std::int64_t bent = 0;
  for (std::size_t i = 1; i < relative.size(); ++i) {
    straight[i] = span.linear(relative[i - 1].place, relative[i].place);
    if (!straight[i]) bent += relative[i].file_position - relative[i - 1].file_position;
  }
  const std::int64_t step = bent <= 0 ? kFewestStep : std::max(kFewestStep, (bent + 255) >> 8);

  std::vector<StretchNode> out{relative[0]};
  for (std::size_t i = 1; i < relative.size(); ++i) {
    const StretchNode& a = relative[i - 1];
    const StretchNode& b = relative[i];
    if (!straight[i]) {
      std::int64_t v = a.file_position + step;
      for (std::int64_t k = 1; v < b.file_position; v += step, ++k) {
        if (span.linear(out.back().place, b.place)) break;
        const Wide product = static_cast<Wide>(k) * step * (b.place - a.place);
        const double at = static_cast<double>(product) /
                          static_cast<double>(b.file_position - a.file_position);
        out.push_back({a.place + compat::round_to_int(at), v});
      }
    }
    out.push_back(b);
  }
  if (out.size() > 1)
    for (std::size_t i = 1; i < out.size(); ++i)
      if (out[i].place <= out[i - 1].place || out[i].file_position <= out[i - 1].file_position)
        throw ex::Refuse{head + kNotRising};
  if (out.size() > kMostNodes) compat::crash(kTooManyNodes);

  Bytes body("\x00\x01", 2);
  body += compat::pack_u32_le(static_cast<std::uint32_t>(out.size()));
  body += Bytes("\x08\x00", 2);
  body += compat::struct_pack_u16_le(out.size() - 1);
  body += compat::pack_u64_le(origin);
  for (std::size_t i = 0; i < out.size(); ++i) {
    const Wide t = span.at(out[i].place);
    if (t < 0 || t > kMostOffset) {
      const std::string text = t < 0 ? "-" + compat::str_u64(static_cast<std::uint64_t>(-t))
                                     : compat::str_u64(static_cast<std::uint64_t>(t));
      throw ex::Refuse{head + kNodeOf + text + kNotFit};
    }
    body += compat::int_to_bytes_le(static_cast<std::uint64_t>(t) + kBase, 5);
    body.append(3, '\0');
    if (i + 1 < out.size()) {
      const std::int64_t position = out[i + 1].file_position;
      if (position < 0 || position > kMostPosition) compat::crash(kPositionTooBig);
      body += compat::pack_u32_le(static_cast<std::uint32_t>(position));
    }
  }
  Bytes result(run.substr(0, kHeadLength));
  result += compat::pack_u32_le(static_cast<std::uint32_t>(body.size()));
  result += body;
  return result;
}

}  // namespace korrin::settick
