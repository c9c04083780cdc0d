// Module autolane: the lane run's codec and the pan knob lanes.
#include "mix/ptx_autolane.h"

#include <algorithm>

namespace korrin {

namespace {
// Converts between the bytes of an automation lane run and an initial value with a breakpoint
// list, and uses that to write and verify pan lanes. pan_breakpoints turns a request into one or
// two knobs, checks each, stores its initial value through setmix::put_value and replaces its lane
// with write_lane's result. write_lane first passes the existing run through read_lane, so a lane
// must have the known form and be empty. check_pan_lanes is for the session after it has been
// loaded again, and walks the same knobs to compare what read_lane finds there.
constexpr const char* kListIndex = "IndexError: list index out of range";
constexpr const char* kI16 = "struct.error: 'h' format requires -32768 <= number <= 32767";
constexpr const char* kU32 = "struct.error: 'I' format requires 0 <= number <= 4294967295";
constexpr const char* kNotTaught = ": the lane does not begin as taught (";
constexpr const char* kLengths = ": the lane's lengths do not agree with its count ";
constexpr const char* kBase = ": the lane's base is not one taught (";
constexpr const char* kHoldsBreakpoints = "the lane holds breakpoints already";
constexpr const char* kTooMany = " breakpoints: more than this tool writes";
constexpr const char* kPanKind =
    "a pan automation of another kind than the left and the right knob's";
constexpr const char* kPanRange = ": a pan breakpoint out of range";
constexpr const char* kPanOrder =
    ": the pan breakpoints are not in rising order, each at its own sample";

// The lengths are given because these literals contain zero bytes, at which a string_view built
// from the pointer alone would stop.
constexpr std::string_view kLeadIn("\x01\x46\x01\x00", 4);
constexpr std::string_view kSampleUnit("\x00\x00", 2);
constexpr std::string_view kTwo("\x02\x00", 2);
constexpr std::string_view kSampleBase("\0\0\0\0\0\0\0\0", 8);
constexpr std::size_t kShownBytes = 28;
constexpr std::uint64_t kUnitAt = 8;
constexpr std::uint64_t kTwoAt = 14;
constexpr std::uint64_t kCountAt = 16;
constexpr std::uint64_t kBaseAt = 18;
constexpr std::uint64_t kInitialAt = 26;
constexpr std::uint64_t kPointsAt = 28;
constexpr std::size_t kPointSize = 6;
constexpr std::int64_t kMaxPosition = 4294967295;
constexpr std::int32_t kPanLimit = 100;

std::string with(std::string_view label, std::string_view text) {
  return std::string(label) + std::string(text);
}

// The cast restores the sign: bytes ff ff read as 65535 and become -1.
std::int32_t i16_at(std::string_view run, std::uint64_t at) {
  return static_cast<std::int16_t>(compat::struct_unpack_u16_le(run, at));
}

Bytes i16_bytes(std::int64_t v) {
  if (v < -32768 || v > 32767) compat::crash(kI16);
  return compat::pack_uint_le(static_cast<std::uint16_t>(v), 2);
}

std::string sign_text(std::int32_t v) { return (v >= 0 ? "+" : "") + std::to_string(v); }

// One knob lane of a pan request: its name in notes and messages and its fields.
struct Knob {
  // Also the index into pan_lane_blocks' result, and one less than the number passed to put_value.
  std::uint32_t index = 0;  // 0 the pan or left knob, 1 the right knob
  const char* name = "";
  std::int32_t initial = 0;
  // Borrowed from the PanRequest, which must outlive the knob.
  const std::vector<Breakpoint>* points = nullptr;
};

std::vector<Knob> knobs_of(const PanRequest& request) {
  // Without dual the on flags are not looked at, and the left fields always give one lane.
  if (!request.dual) return {{0, "pan", request.left_initial, &request.left}};
  if (!request.left_on && !request.right_on) throw ex::Refuse{kPanKind};
  std::vector<Knob> out;
  if (request.left_on) out.push_back({0, "left knob's pan", request.left_initial, &request.left});
  if (request.right_on)
    out.push_back({1, "right knob's pan", request.right_initial, &request.right});
  return out;
}
}  // namespace

void read_lane(std::string_view run, std::string_view label, std::int32_t& initial,
               std::vector<Breakpoint>& breakpoints) {
  // A run under 30 bytes gets an empty unit, and the size test heads the condition below, so the
  // fixed offsets are not read from a short run.
  const std::string_view unit = run.size() >= kEmptyLaneLength ? run.substr(kUnitAt, 2) : "";
  if (run.size() < kEmptyLaneLength || run.substr(0, 4) != kLeadIn ||
      (unit != kSampleUnit && unit != kTickLaneUnit) || run.substr(kTwoAt, 2) != kTwo)
    throw ex::Refuse{with(label, kNotTaught + compat::hex(run.substr(0, kShownBytes)) + ")")};
  const std::uint64_t n = compat::struct_unpack_u16_le(run, kCountAt);
  // All four lengths must follow from n. With n = 2 the u32 at 4 is 32, the u32 at 10 is 3, the
  // run is 42 bytes and its last two are zero; this also bounds the loop that reads the points.
  if (compat::struct_unpack_u32_le(run, 4) != kPointSize * n + 20 ||
      compat::struct_unpack_u32_le(run, 10) != n + 1 ||
      run.size() != kPointSize * n + kEmptyLaneLength || run.substr(run.size() - 2) != kSampleUnit)
    throw ex::Refuse{with(label, kLengths + compat::str_u64(n))};
  const std::string_view base = run.substr(kBaseAt, 8);
  // The base must belong to the unit: a tick lane with the sample base, or the reverse, is
  // refused.
  if (base != (unit == kSampleUnit ? kSampleBase : kTickLaneBase))
    throw ex::Refuse{with(label, kBase + compat::hex(base) + ")")};
  // The outputs are first touched here, after every check, so a refusal leaves the caller's values
  // as they were.
  initial = i16_at(run, kInitialAt);
  breakpoints.clear();
  breakpoints.reserve(n);
  for (std::uint64_t i = 0; i < n; ++i) {
    const std::uint64_t at = kPointsAt + kPointSize * i;
    breakpoints.push_back({compat::struct_unpack_u32_le(run, at), i16_at(run, at + 4)});
  }
}

Bytes write_lane(std::string_view run, std::int32_t initial,
                 const std::vector<Breakpoint>& breakpoints) {
  std::int32_t held = 0;
  std::vector<Breakpoint> points;
  // Proves the form before any of its bytes are copied; held is not used, as the caller's initial
  // value replaces it.
  read_lane(run, "the empty lane", held, points);
  if (!points.empty() || run.size() != kEmptyLaneLength) throw ex::Refuse{kHoldsBreakpoints};
  const std::size_t n = breakpoints.size();
  if (n > kMaxBreakpoints) throw ex::Refuse{compat::str_u64(n) + kTooMany};
  Bytes out;
  out.reserve(kEmptyLaneLength + kPointSize * n);
  out += run.substr(0, 4);
  // Three breakpoints give 38 here, 4 in the next length field and a run of 48 bytes, the sums
  // read_lane demands. The result is a separate buffer, so a caller may assign it to the string
  // that run views.
  out += compat::pack_u32_le(static_cast<std::uint32_t>(kPointSize * n + 20));
  out += run.substr(kUnitAt, 2);
  out += compat::pack_u32_le(static_cast<std::uint32_t>(n + 1));
  out += run.substr(kTwoAt, 2);
  out += compat::pack_uint_le(n, 2);
  out += run.substr(kBaseAt, 8);
  out += i16_bytes(initial);
  for (const Breakpoint& b : breakpoints) {
    // The order decides which error wins: a negative position is reported before a bad value, a
    // position above the u32 range after it. Rising order is not tested here and is left to the
    // callers.
    if (b.position < 0) compat::crash(kU32);
    const Bytes value = i16_bytes(b.value);
    if (b.position > kMaxPosition) compat::crash(kU32);
    out += compat::pack_u32_le(static_cast<std::uint32_t>(b.position));
    out += value;
  }
  out += run.substr(kPointsAt, 2);
  return out;
}

std::string breakpoint_span(const std::vector<Breakpoint>& points) {
  // Dashes stand in because front and back may not be called on an empty vector. Otherwise the
  // first and last points are the extremes only if the list is in rising order.
  if (points.empty()) return " breakpoint(s) from sample - to -";
  return " breakpoint(s) from sample " + compat::str_i64(points.front().position) + " to " +
         compat::str_i64(points.back().position);
}

void pan_breakpoints(const PannerRuns& panner, std::string_view label, const PanRequest& request,
                     std::vector<std::string>& notes) {
  // Each knob is checked just before it is written, so a throw for the right knob comes after the
  // left one's runs have changed.
  for (const Knob& knob : knobs_of(request)) {
    const std::vector<Breakpoint>& points = *knob.points;
    const auto out_of_range = [](const Breakpoint& b) {
      return b.position < 0 || b.position > kMaxPosition || b.value < -kPanLimit ||
             b.value > kPanLimit;
    };
    if (std::any_of(points.begin(), points.end(), out_of_range) || knob.initial < -kPanLimit ||
        knob.initial > kPanLimit)
      throw ex::Refuse{with(label, kPanRange)};
    // Equal positions are refused too: 480 followed by 480 fails, 480 followed by 481 passes.
    for (std::size_t i = 1; i < points.size(); ++i)
      if (points[i].position <= points[i - 1].position) throw ex::Refuse{with(label, kPanOrder)};
    // The initial pan is stored twice, in the panner's value and in the lane, and the two must
    // agree.
    setmix::put_value(panner, knob.index + 1, knob.initial);
    Node* lane = knob.index == 0 ? panner.pan_lane : panner.right_pan_lane;
    if (lane == nullptr) compat::crash(kListIndex);
    lane->data = write_lane(lane->data, knob.initial, points);
    notes.push_back(std::string(label) + ": " + knob.name + " lane, " +
                    compat::str_u64(points.size()) + breakpoint_span(points) +
                    ", the pan before them " + sign_text(knob.initial));
  }
}

void check_pan_lanes(Node& block, bool is_strip, std::string_view name, const PanRequest& request) {
  const std::vector<Node*> lanes = pan_lane_blocks(block, is_strip);
  for (const Knob& knob : knobs_of(request)) {
    // Fewer lanes than the request needs is an error here, not a lane to pass over.
    if (knob.index >= lanes.size()) compat::crash(kListIndex);
    std::int32_t initial = 0;
    std::vector<Breakpoint> points;
    read_lane(ptxtree::raw_data(*lanes[knob.index]->parts[0]), "read back", initial, points);
    // The whole list is compared, so a missing, extra or moved point fails as well as a changed
    // value.
    if (initial != knob.initial || points != *knob.points)
      throw ex::Refuse{"read back, track " + compat::repr_bytes(name) + " holds another " +
                       (knob.index == 0 ? "pan" : "panr") + " lane"};
  }
}

}  // namespace korrin
