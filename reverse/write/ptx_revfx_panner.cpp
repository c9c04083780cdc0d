/*
 * Turns one surround panner record into the text of a ReaSurroundPan entry. The binary state is
 * built first, because the base64 header that precedes it in the text carries its length. A mono
 * source with the full set of lanes then gets parameter envelopes, computed by sampling those
 * lanes over their merged point times. The static state and the envelopes share the weighting and
 * divergence helpers but scale X and Y differently. The writer also adds to the run's shared
 * counters, so each call counts one more panned track.
 */
#include "write/ptx_revfx_panner.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <limits>
#include <string_view>
#include <utility>

#include "base/ptx_revutil_text.h"
#include "write/ptx_revshared.h"
#include "write/ptx_revfx_entry.h"
#include "write/ptx_revrpp_state.h"
#include "write/ptx_revutil_levels.h"

namespace korrin::revfx {

namespace {

// The same number appears as decimal text in the VST line of `write_surround_panner`; the two have
// to agree.
constexpr std::uint32_t kPannerId = 1920168498;  // "rsr2"
constexpr std::uint32_t kStateMagic = 0xFEED5EEE;
constexpr std::uint32_t kHeaderTail = 0x100000;
// Added to the parameter index and XORed with the FXID, so that the envelopes of one entry get
// different GUID numbers: parameter 7 uses 0x5E000007.
constexpr std::uint32_t kEnvelopeGuidBase = 0x5E000000;

// The lanes in the record's order, then the LFE lane.
enum LaneIndex { kFrontX, kRearX, kY, kFrontDiv, kRearDiv, kDivLimit, kCenter, kLfe, kLaneCount };

// A value held to 0..1; a value that is not a number is 0.
double held01(double v) {
  // `std::clamp` hands a NaN back unchanged, since every comparison with it is false, so it has to
  // be caught first.
  if (std::isnan(v)) return 0;
  return std::clamp(v, 0.0, 1.0);
}

// The front-rear weight of a Y position: 0 at the rear, 1 at the front.
double rear_to_front(double y) { return (y / 100 + 1) * 0.5; }

// The divergence of a channel: how far its sound spreads, 0..1.
double divergence(double front, double rear, double limit, double d) {
  // The front and rear percentages are blended by the weight `d`, capped by the limit and then
  // inverted. With front 100, rear 50, d 0.75 and limit 80 the blend is 87.5, held to 80, and the
  // result is 0.2.
  return held01((100 - std::min((front - rear) * d + rear, limit)) / 100);
}

void append_f64(std::string& out, double v) { revutil::append_f64_le(out, v); }

void append_name(std::string& out, std::string_view name) {
  append_u32(out, static_cast<std::uint32_t>(name.size()));
  out += name;
}

// A negative count becomes 0 and a large one is capped. The state's speaker list and the header's
// output pins both take their number from here, so they cannot disagree.
std::int32_t bus_width(const SurroundPanRec& r) {
  return std::clamp(r.bus_channels, std::int32_t{0}, kMaxPannerBusChannels);
}

// One lane as the envelopes read it: its points by position (those whose position is a number),
// its default and its unit.
struct Lane {
  bool present = false;
  std::vector<ptxread::AutoPoint> points;
  double initial = 0;
  bool ticks = false;
};

// A null source gives a lane that is not present, which `value_at` reads as 0. Only positions are
// filtered; a value that is not a number stays in and is dealt with by `held01`.
Lane lane_of(const ptxread::AutoLane* source) {
  Lane lane;
  if (source == nullptr) return lane;
  lane.present = true;
  lane.initial = source->initial;
  lane.ticks = source->ticks != 0;
  lane.points.reserve(source->points.size());
  for (const ptxread::AutoPoint& p : source->points)
    if (std::isfinite(p.position)) lane.points.push_back(p);
  const auto by_position = [](const ptxread::AutoPoint& a, const ptxread::AutoPoint& b) {
    return a.position < b.position;
  };
  // The search in `value_at` needs ascending positions. The stable sort keeps points at one
  // position in their given order, which decides the values before and after a jump.
  if (!std::is_sorted(lane.points.begin(), lane.points.end(), by_position))
    std::stable_sort(lane.points.begin(), lane.points.end(), by_position);
  return lane;
}

// A lane's value at a position, found from a cursor: `at` is kept at the first point whose
// position is not below the last position asked, so that positions asked in order cost one
// step each.
double value_at(const Lane& lane, double p, std::size_t& at) {
  // An absent lane is 0 and an empty one holds its default. Ahead of the first point the default
  // applies only if that point lies after 0; otherwise the first point's value does. Past the last
  // point its value is held.
  if (!lane.present) return 0;
  const std::vector<ptxread::AutoPoint>& pts = lane.points;
  if (pts.empty()) return lane.initial;
  if (p <= pts.front().position) return pts.front().position > 0 && p < pts.front().position ? lane.initial : pts.front().value;
  if (p > pts.back().position) return pts.back().value;
  while (at < pts.size() && pts[at].position < p) ++at;
  while (at > 0 && pts[at - 1].position >= p) --at;
  // pts[at - 1] lies before p and pts[at] at or after it.
  const ptxread::AutoPoint& a = pts[at - 1];
  // The early returns leave p after the first point and not after the last, so `at` ends between 1
  // and size - 1 and both neighbours exist. Between (0, 0) and (100, 50), p = 25 gives 12.5.
  const ptxread::AutoPoint& b = pts[at];
  if (b.position == a.position) return b.value;
  return a.value + (b.value - a.value) * (p - a.position) / (b.position - a.position);
}

// One envelope of ReaSurroundPan: its parameter, identifier, name, the two numbers after the
// identifier, the lanes it is computed from.
struct EnvelopeDef {
  int index;
  const char* ident;
  const char* name;
  int first;
  int second;
  std::array<int, 4> lanes;  // -1 ends the list
};
// The lane list decides whether an envelope is written and which values are refreshed at each
// time. A lane that `envelope_value` reads for an index must therefore be listed here, or its
// value would go stale.
constexpr EnvelopeDef kEnvelopes[] = {
    {0, "_center__", "center %", 0, 1, {kCenter, -1, -1, -1}},
    {7, "_in_1_X", "in 1 X", 1, 0, {kFrontX, kRearX, kY, -1}},
    {8, "_in_1_Y", "in 1 Y", 0, 1, {kY, -1, -1, -1}},
    {10, "_in_1_LFE", "in 1 LFE", 0, 1, {kLfe, -1, -1, -1}},
    {11, "_in_1_divergence", "in 1 divergence", 0, 1, {kY, kFrontDiv, kRearDiv, kDivLimit}},
};

// The envelope's value from the lanes' values.
double envelope_value(int index, const std::array<double, kLaneCount>& v) {
  const double d = rear_to_front(v[kY]);
  switch (index) {
    case 0:
      return held01(v[kCenter] / 100);
    case 7:
      // The blended X runs from -100 to 100 and is mapped to 0..1: front 100, rear 0 and Y 0 blend
      // to 50, written as 0.75.
      return held01((((v[kFrontX] - v[kRearX]) * d + v[kRearX]) / 100 + 1) * 0.5);
    case 8:
      return held01(d);
    case 10:
      if (v[kLfe] <= -1439) return 0;
      // The lane is in tenths of a dB, hence the division by 200 rather than 20. A gain of 1 sits
      // at 0.25 of the parameter's range, so 0 gives 0.25 and 120 (12 dB) about 0.995.
      return held01(std::min(1.0, std::pow(10.0, v[kLfe] / 200) * 0.25));
    default:
      return divergence(v[kFrontDiv], v[kRearDiv], v[kDivLimit], d);
  }
}

// The envelopes of a mono panner; the number of envelopes and points written.
void write_envelopes(std::string& out, const SurroundPanRec& r, std::uint32_t fxid, std::uint32_t& envelopes,
                     std::uint32_t& points) {
  std::array<Lane, kLaneCount> lanes;
  // The lanes are indexed without a check, so the caller must have made sure that the first seven
  // exist.
  for (int k = 0; k < kLfe; ++k) lanes[k] = lane_of(&r.lanes[static_cast<std::size_t>(k)]);
  lanes[kLfe] = lane_of(r.has_lfe ? &r.lfe_lane : nullptr);

  std::vector<double> times;
  bool ticks = false;
  for (const Lane& lane : lanes) {
    for (const ptxread::AutoPoint& p : lane.points) times.push_back(p.position);
    // The merged positions carry a single unit, that of the last lane with points, so the lanes
    // are expected to share it.
    if (!lane.points.empty()) ticks = lane.ticks;
  }
  std::sort(times.begin(), times.end());
  // Lanes often have points at the same position; sorting brings those together so that each time
  // is kept once: 0, 480 and 480, 960 become 0, 480, 960.
  times.erase(std::unique(times.begin(), times.end()), times.end());
  if (times.empty()) return;

  const revutil::PositionClock clock(revutil::time_base());
  std::vector<double> between;  // the times with seven more between each two neighbours
  for (const EnvelopeDef& def : kEnvelopes) {
    int with_points = 0;
    for (int k : def.lanes)
      if (k >= 0 && !lanes[static_cast<std::size_t>(k)].points.empty()) ++with_points;
    if (with_points == 0) continue;
    const std::vector<double>* walk = &times;
    // With several moving lanes the value can be a product of them, such as the X spread times the
    // Y weight, which is not a straight line between points. Seven steps in between follow the
    // curve: times 0 and 80 add 10, 20 and so on to 70.
    if (with_points >= 2) {
      between.clear();
      between.reserve(times.size() * 8);
      for (std::size_t i = 0; i < times.size(); ++i) {
        between.push_back(times[i]);
        if (i + 1 == times.size()) break;
        for (int k = 1; k < 8; ++k) between.push_back(times[i] + (times[i + 1] - times[i]) * k / 8);
      }
      walk = &between;
    }

    revrpp::appendf(out, "      <PARMENV %d:%s %d %d 0.5 \"%s / ReaSurroundPan\"\n", def.index, def.ident, def.first,
                    def.second, def.name);
    out += "        EGUID " + revutil::guid_text(fxid ^ (static_cast<std::uint32_t>(def.index) + kEnvelopeGuidBase)) +
           "\n";
    out += "        ACT 1 -1\n        VIS 1 1 1\n        LANEHEIGHT 0 0\n        ARM 0\n        DEFSHAPE 0 -1 -1\n";
    std::array<double, kLaneCount> v{};
    // The cursors start afresh for each envelope because its walk begins again at the earliest
    // time.
    std::array<std::size_t, kLaneCount> cursor{};
    // When all points come after 0, a point at 0 carries the lanes' defaults. Position -1 lies
    // ahead of every point, so `value_at` answers with the default.
    if (walk->front() > 0) {
      std::array<std::size_t, kLaneCount> start{};
      for (std::size_t k = 0; k < kLaneCount; ++k) v[k] = value_at(lanes[k], -1, start[k]);
      revrpp::appendf(out, "        PT %.10f %.9f 0\n", 0.0, envelope_value(def.index, v));
      ++points;
    }
    for (const double t : *walk) {
      for (int k : def.lanes)
        if (k >= 0) v[static_cast<std::size_t>(k)] = value_at(lanes[static_cast<std::size_t>(k)], t, cursor[static_cast<std::size_t>(k)]);
      // At least 0; a position too far for a time (only made-up lanes reach one) stays finite.
      double seconds = clock.seconds(t, ticks);
      // Written as a negated test so that a NaN also becomes 0, not just a negative time.
      if (!(seconds > 0)) seconds = 0;
      if (std::isinf(seconds)) seconds = std::numeric_limits<double>::max();
      revrpp::appendf(out, "        PT %.10f %.9f 0\n", seconds, envelope_value(def.index, v));
      ++points;
    }
    out += "      >\n";
    ++envelopes;
  }
}

}  // namespace

SpeakerPlace speaker_place(const std::string& name) {
  static const std::pair<const char*, SpeakerPlace> kPlaces[] = {
      {"L", {-1, 1, 0}},    {"R", {1, 1, 0}},     {"C", {0, 1, 0}},    {"Lc", {-0.5, 1, 0}}, {"Rc", {0.5, 1, 0}},
      {"Ls", {-1, -1, 0}},  {"Rs", {1, -1, 0}},   {"S", {0, -1, 0}},   {"Cs", {0, -1, 0}},   {"Lss", {-1, 0, 0}},
      {"Rss", {1, 0, 0}},   {"Lsr", {-1, -1, 0}}, {"Rsr", {1, -1, 0}}, {"LFE", {0, 0, 4}},
  };
  for (const auto& [speaker, place] : kPlaces)
    if (name == speaker) return place;
  // An unknown or empty name lands in the middle of the room like "LFE", but without its flag.
  return {};
}

std::string surround_panner_state(const SurroundPanRec& r) {
  const std::uint32_t inputs = r.stereo ? 2 : 1;
  const std::int32_t width = bus_width(r);
  std::string s;
  // The fields follow each other with no padding or markers, so their order and widths are the
  // format.
  for (std::uint32_t w : {5u, 0u, 5u, 0u, 0u, 0u, 1u, inputs}) append_u32(s, w);
  append_f64(s, r.center / 100.0);
  append_f64(s, r.stereo ? r.side : 1.0);
  append_u32(s, inputs);
  append_u32(s, static_cast<std::uint32_t>(width));
  // The level is in whole dB here, so 0 gives 1.0 and -20 gives 0.1; -143.9 and below is silence,
  // matching the lane's -1439.
  const double lfe_gain =
      r.has_lfe && std::isfinite(r.lfe_level) && r.lfe_level > -143.9 ? std::pow(10.0, r.lfe_level / 20) : 0.0;
  struct Channel {
    double front_x, rear_x, y, front_div, rear_div, limit;
  };
  // The conversion to double comes before any arithmetic, so the differences and divisions below
  // are not done in integers. The second row is used only for a stereo source.
  const Channel channels[2] = {
      {double(r.front_x), double(r.rear_x), double(r.y), double(r.front_divergence), double(r.rear_divergence),
       double(r.divergence_limit)},
      {double(r.second_front_x), double(r.second_rear_x), double(r.second_y), double(r.second_front_divergence),
       double(r.second_rear_divergence), double(r.second_divergence_limit)}};
  for (std::uint32_t k = 0; k < inputs; ++k) {
    const Channel& c = channels[k];
    const double d = rear_to_front(c.y);
    append_f64(s, 1.0);
    // A finite but huge level can still overflow `pow` to infinity, hence the second test.
    append_f64(s, std::isfinite(lfe_gain) ? lfe_gain : 0.0);
    // The state keeps X and Y as -1..1, while the envelopes write 0..1: the blend of 50 that
    // envelope 7 writes as 0.75 is 0.5 here.
    append_f64(s, ((c.front_x - c.rear_x) * d + c.rear_x) / 100);
    append_f64(s, c.y / 100);
    append_f64(s, 0.0);
    append_f64(s, divergence(c.front_div, c.rear_div, c.limit, d));
    append_f64(s, 0.0);
    append_u32(s, k == 0 ? 0 : 8);
    append_name(s, k == 0 ? "channel 1" : "channel 2");
    s += k == 0 ? std::string_view("\xF0\xF0\xF0\xFF", 4) : std::string_view("\x20\x20\xFF\xFF", 4);
  }
  for (std::int32_t b = 0; b < width; ++b) {
    const std::size_t i = static_cast<std::size_t>(b);
    // A bus with fewer names than channels still gets one speaker record per channel, with an
    // empty name; the reference keeps the temporary string alive for the loop body.
    const std::string& name = i < r.channel_names.size() ? r.channel_names[i] : std::string();
    const SpeakerPlace place = speaker_place(name);
    append_f64(s, 1.0);
    append_f64(s, place.x);
    append_f64(s, place.y);
    append_f64(s, 0.0);
    append_f64(s, 1.0);
    append_u32(s, place.flag);
    append_name(s, name);
  }
  append_f64(s, -3.0);
  append_u32(s, 0);
  return s;
}

std::string write_surround_panner(const SurroundPanRec& r, std::uint32_t fxid) {
  const std::string state = surround_panner_state(r);
  const std::int32_t width = bus_width(r);
  std::string header;
  append_u32(header, kPannerId);
  append_u32(header, kStateMagic);
  append_u32(header, 2);
  append_pin_mask(header, 0);
  append_pin_mask(header, 1);
  // The output count is followed by exactly that many pin masks, one channel each, just as the 2
  // above is followed by two input masks, also for a mono source.
  append_u32(header, static_cast<std::uint32_t>(width));
  for (std::int32_t p = 0; p < width; ++p) append_pin_mask(header, static_cast<std::uint32_t>(p));
  append_u32(header, static_cast<std::uint32_t>(state.size()));
  append_u32(header, 1);
  append_u32(header, kHeaderTail);

  std::string out = "      BYPASS 0 0 0\n";
  out += "      <VST \"VST: ReaSurroundPan (Cockos)\" reasurround2.dll 0 \"\" "
         "1920168498<56535472737232726561737572726F75> \"\"\n";
  out += "        " + revutil::base64_encode(header) + "\n";
  for (const std::string& line : base64_lines(state)) out += "        " + line + "\n";
  out += "        AAAQAAAA\n";
  out += "      >\n      FLOATPOS 0 0 0 0\n      FXID " + revutil::guid_text(fxid) + "\n      WAK 0 0\n";
  if (revrpp::writer().model_output) out += "      <PROTOOLS\n        NOT_AN_INSERT holds=surround_panner\n      >\n";

  RevCounts& counts = revshared::state().counts;
  ++(r.stereo ? counts.surround_stereo_panned : counts.surround_mono_panned);
  // This size test is what makes the unchecked indexing in `write_envelopes` valid. The envelopes
  // belong after the entry's closing lines, so they are appended last.
  if (!r.stereo && r.lanes.size() >= 7) {
    std::uint32_t envelopes = 0, points = 0;
    write_envelopes(out, r, fxid, envelopes, points);
    counts.surround_pan_envelopes += envelopes;
    counts.surround_pan_points += points;
  }
  return out;
}

}  // namespace korrin::revfx
