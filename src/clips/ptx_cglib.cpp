// Module cglib: the clip-gain list 0x2637, the gain fields of clip records, and the single-point
// and line entries the setclips step appends.
#include "clips/ptx_cglib.h"

#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>
#include <limits>

namespace korrin {

using setclips::ClipGains;
using setclips::GainPoint;
using setclips::GainRequest;

namespace {
constexpr const char* kNoName = "a 0x2628 with no name";
constexpr const char* kNoList = "no single 0x2637 of one run";
constexpr const char* kNoCount = "0x2637: no count";
constexpr const char* kRunsOut = "0x2637: the table runs out";
constexpr const char* kEntryLength = "0x2637: an entry of length %s";
constexpr const char* kEntryPoints = "0x2637: an entry of %s points is not the form read";
constexpr const char* kBytesAfter = "0x2637: %s byte(s) after its %s entries";
constexpr const char* kClipsNamed = "IN holds %s clip(s) named %s (and %s and %s of its .L and .R)";
constexpr const char* kLastRunShort = "the 0x2628 of %s: its last run is too short";
constexpr const char* kBadLine =
    "a clip gain line of %s point(s) that does not start at the clip's start, go forward, or stay "
    "within -144 to +36 dB";
constexpr const char* kBadGain = "a gain of %s dB: -144 to +36, in tenths";
constexpr const char* kAlreadyNamed = "clip %s already names gain %s";
constexpr const char* kOutOfRange = "struct.error: argument out of range";
constexpr const char* kFloatTooLarge = "OverflowError: float too large to pack with f format";
constexpr const char* kLineTooShort = "a clip gain line needs two points or more";
constexpr const char* kValueError = "ValueError: ";
constexpr const char* kIndexError = "IndexError: list index out of range";

constexpr std::int32_t kClipRecord = 0x2628;
constexpr std::int32_t kGainList = 0x2637;
constexpr std::uint32_t kNoGain = 0xffffffff;
// Entries: an 8-byte head (01 46 01 00 and the length U of the rest), 00 00, the u32 point
// count n, 04 00 and the u16 n - 1; then a single point's u64 frame and float at 18 and 26, or
// a line's 00 00 00 00 at 18 and its points (u32 frame, float) from 22 on.
constexpr std::uint64_t kEntryHead = 8;
// These offsets count from the entry's first byte, head included, while the length U leaves out
// the 8-byte head. For a line, bytes 22 to 25 hold the first point's frame and 26 to 29 its gain.
constexpr std::uint64_t kPointsAt = 10;
constexpr std::uint64_t kLastPointAt = 16;
constexpr std::uint64_t kFrameAt = 18;
constexpr std::uint64_t kGainAt = 26;
constexpr std::uint64_t kLinePointsAt = 22;
// The smallest U that passes both this bound and the step of 8 in read_gain_list is 22, a 30-byte
// entry, so the reads up to the float at 26 stay inside it.
constexpr std::uint64_t kShortestRest = 21;  // U must be above it
constexpr std::uint64_t kGainFieldFromEnd = 22;
// The fixed 18 bytes of a single-point entry: U is 0x16 = 22 (30 - 8), n is 1 and n - 1 is 0. The
// text holds zero bytes, so its length must come from the array and not from a search for the
// terminator.
constexpr const char kSingleHead[] =
    "\x01\x46\x01\x00\x16\x00\x00\x00\x00\x00\x01\x00\x00\x00\x04\x00\x00\x00";
constexpr double kLowest = -144.0;
constexpr double kHighest = 36.0;
// A tenth such as 0.1 has no exact binary form, so gain * 10 may miss the whole number by a
// rounding error; this much is let through.
constexpr double kTenthsSlack = 1e-6;

float float_at(std::string_view run, std::uint64_t offset) {
  return std::bit_cast<float>(compat::struct_unpack_u32_le(run, offset));
}

// The gain as the nearest 32-bit float, little-endian. A finite value beyond the largest float
// (after rounding) is the runtime's overflow; the comparison keeps the conversion defined.
Bytes pack_f32(double gain) {
  // Half a unit in the last place above FLT_MAX: from there on the nearest float is infinity.
  constexpr double kRoundsToInfinity = 0x1.ffffffp127;
  float value = 0.0f;
  if (std::isnan(gain)) {
    value = std::numeric_limits<float>::quiet_NaN();
  } else if (std::isinf(gain)) {
    value =
        gain > 0 ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();
  } else if (std::fabs(gain) >= kRoundsToInfinity) {
    // The bound itself belongs here: a tie rounds to the even neighbour, which above FLT_MAX is
    // infinity.
    compat::crash(kFloatTooLarge);
  } else if (std::fabs(gain) > FLT_MAX) {
    value = gain > 0 ? FLT_MAX : -FLT_MAX;
  } else {
    value = static_cast<float>(gain);
  }
  return compat::pack_u32_le(std::bit_cast<std::uint32_t>(value));
}

// The name as messages show it: the runtime's repr of its text, ill-formed bytes as U+FFFD.
std::string shown(std::string_view name) { return compat::repr_str(compat::utf8_clean(name)); }

// "+" before a text that does not begin with "-".
std::string signed_text(std::string text) { return text.starts_with('-') ? text : "+" + text; }

std::vector<Node*> raw_parts(const Node& block) {
  std::vector<Node*> runs;
  for (Node* part : block.parts)
    if (!part->is_block()) runs.push_back(part);
  return runs;
}

// Answers a reference in both cases, hence the static empty vector for an unknown name. The lookup
// adds no key to the map, and the reference holds while the map is unchanged.
const std::vector<Node*>& named(const ClipGains& gains, const Bytes& name) {
  static const std::vector<Node*> none;
  const auto it = gains.records_by_name.find(name);
  return it == gains.records_by_name.end() ? none : it->second;
}

// A start or frame as the runtime packs an unsigned field: 0 to the largest value of the width.
std::uint64_t unsigned_field(const BigInt& value, std::uint64_t largest) {
  std::uint64_t out = 0;
  if (value.sign != 0 || !value.to_u64(out) || out > largest) compat::crash(kOutOfRange);
  return out;
}

// Frames must rise strictly from 0, so 0, 100, 100 is refused. The gain test is written as a
// negated range so that NaN, which fails every comparison, is refused too.
bool line_taught(const std::vector<GainPoint>& line) {
  if (line.size() < 2 || line.front().frame != 0) return false;
  for (std::size_t j = 0; j < line.size(); ++j) {
    if (j > 0 && line[j].frame <= line[j - 1].frame) return false;
    if (!(line[j].gain >= kLowest && line[j].gain <= kHighest)) return false;
  }
  return true;
}

bool gain_taught(double gain) {
  if (!(gain >= kLowest && gain <= kHighest)) return false;
  const double tenths = gain * 10;
  return std::fabs(tenths - compat::round_half_even(tenths)) <= kTenthsSlack;
}

// Reads the line's first point without a check, so a line request must have passed line_taught
// first. A count of 2 can only be an .L and .R pair, since clips_named answers one clip or that
// pair.
std::string log_line(const GainRequest& request, std::size_t clips) {
  std::string what;
  std::string where;
  if (request.has_line) {
    double low = request.line.front().gain;
    double high = low;
    for (const GainPoint& p : request.line) {
      low = std::min(low, p.gain);
      high = std::max(high, p.gain);
    }
    what = "a clip gain LINE of " + compat::str_u64(request.line.size()) + " points, " +
           signed_text(compat::format_fixed(low, 2)) + " to " +
           signed_text(compat::format_fixed(high, 2)) + " dB";
    where = "from frame " + request.start.to_decimal() + " of its file";
  } else {
    what = "gain " + signed_text(compat::format_fixed(request.gain, 1)) + " dB";
    where = "a point at frame " + request.start.to_decimal() + " of its file";
  }
  std::string line = "clip " + shown(request.clip) + ": " + what + ", " + compat::str_u64(clips) +
                     " entr" + (clips == 1 ? "y" : "ies") + " of 0x2637 (" + where +
                     "), named in its 0x2628";
  if (clips == 2) line += " .L and .R, an entry each";
  return line;
}
}  // namespace

namespace setclips {

// Records are gathered at any depth, but the list must stand at the top level. The node pointers
// are borrowed from the tree, which must outlive gains. The entries are a snapshot: add_gain
// extends the list's run, not this vector.
void read_gain_list(const Tree& tree, ClipGains& gains) {
  gains.records_by_name.clear();
  gains.entries.clear();
  gains.list_run = nullptr;
  for (Node* record : tree.blocks_with_id_anywhere(kClipRecord)) {
    const std::vector<Node*> runs = raw_parts(*record);
    compat::refuse_unless(!runs.empty() && runs.front()->data.size() > 3, kNoName);
    // Records that share a name collect under one key, which lets clips_named see the duplicate
    // and refuse it.
    gains.records_by_name[ptxtree::read_pt_string(runs.front()->data, 0).text].push_back(record);
  }

  const Node* list = nullptr;
  std::uint64_t lists = 0;
  for (const Node* part : tree.parts) {
    if (!part->is_block() || part->ctype != kGainList) continue;
    list = part;
    ++lists;
  }
  // The count is tested first because list is still null when no block matched.
  compat::refuse_unless(lists == 1 && list->parts.size() == 1 && !list->parts[0]->is_block(),
                        kNoList);
  gains.list_run = list->parts[0];
  const auto& run = gains.list_run->data;
  compat::refuse_unless(run.size() > 3, kNoCount);
  const std::uint32_t count = compat::struct_unpack_u32_le(run, 0);
  std::uint64_t e = 4;
  // Each entry takes at least 30 bytes or ends the read, so the loop is bounded by the run.
  for (std::uint32_t k = 0; k < count; ++k) {
    compat::refuse_unless(run.size() >= e + kEntryHead, kRunsOut);
    const std::uint64_t rest = compat::struct_unpack_u32_le(run, e + 4);
    // The order matters: the first test keeps the unsigned rest - 14 from wrapping. U = 22 (one
    // point) and 30 (two points) pass; 26 fails the step of 8.
    const bool fits =
        rest > kShortestRest && (rest - 14) % 8 == 0 && e + kEntryHead + rest <= run.size();
    compat::refuse_unless(fits, compat::format(kEntryLength, compat::str_u64(rest)));
    GainEntry entry;
    entry.n = compat::struct_unpack_u32_le(run, e + kPointsAt);
    // Both fields are read for every entry. In a line, gain is then the first point's gain, but
    // frame mixes the four zero bytes with the first point's 32-bit frame, so use points there.
    entry.frame = compat::struct_unpack_u64_le(run, e + kFrameAt);
    entry.gain = float_at(run, e + kGainAt);
    if (entry.n >= 2) {
      // Three points need U = 38 and a last index of 2. The product is taken in 64 bits so a huge
      // n cannot wrap into a match; once it matches, the points end exactly where the entry does,
      // which bounds the loop below.
      const bool form = rest == 8 * std::uint64_t{entry.n} + 14 &&
                        compat::struct_unpack_u16_le(run, e + kLastPointAt) == entry.n - 1;
      compat::refuse_unless(form, compat::format(kEntryPoints, compat::str_u64(entry.n)));
      for (std::uint64_t j = 0; j < entry.n; ++j)
        entry.points.emplace_back(compat::struct_unpack_u32_le(run, e + kLinePointsAt + 8 * j),
                                  float_at(run, e + kLinePointsAt + 8 * j + 4));
    }
    gains.entries.push_back(std::move(entry));
    e += kEntryHead + rest;
  }
  if (e != run.size())
    compat::refuse_unless(false, compat::format(kBytesAfter, compat::str_u64(run.size() - e),
                                                compat::str_u64(count)));
}

// With "Vox.L" and "Vox.R" alone, "Vox" gives two fields, left first. "Vox" beside "Vox.L", a lone
// half, or two records of one name are refused, since the request would be ambiguous or
// incomplete.
std::vector<GainField> clips_named(const ClipGains& gains, std::string_view name) {
  const Bytes stem(name);
  const std::vector<Node*>& plain = named(gains, stem);
  const std::vector<Node*>& left = named(gains, stem + ".L");
  const std::vector<Node*>& right = named(gains, stem + ".R");
  std::vector<Node*> clips;
  if (plain.empty() && left.size() == 1 && right.size() == 1) {
    clips = {left.front(), right.front()};
  } else {
    const bool one = plain.size() == 1 && left.empty() && right.empty();
    compat::refuse_unless(
        one, compat::format(kClipsNamed, compat::str_u64(plain.size()), shown(name),
                            compat::str_u64(left.size()), compat::str_u64(right.size())));
    clips = {plain.front()};
  }
  std::vector<GainField> fields;
  for (Node* clip : clips) {
    const std::vector<Node*> runs = raw_parts(*clip);
    if (runs.empty()) compat::crash(kIndexError);
    Node* last = runs.back();
    compat::refuse_unless(last->data.size() >= kGainFieldFromEnd,
                          compat::format(kLastRunShort, compat::repr_bytes(name)));
    // Counted from the run's end: in a 60-byte run the field is at 38. The offset stays true only
    // while the run keeps its length, as add_gain's four-for-four replacement does.
    fields.push_back({last, last->data.size() - kGainFieldFromEnd});
  }
  return fields;
}

Bytes single_point_entry(std::uint64_t frame, double gain) {
  return Bytes(kSingleHead, sizeof kSingleHead - 1) + compat::pack_u64_le(frame) + pack_f32(gain);
}

Bytes line_entry(const BigInt& start, const std::vector<GainPoint>& points) {
  const std::uint64_t s = unsigned_field(start, UINT64_MAX);
  std::vector<std::pair<BigInt, double>> line;
  // The added point holds the first gain from the file's start up to the clip. With start 1000,
  // points (0, -6) and (500, 0) become (0, -6), (1000, -6), (1500, 0): n = 3, U = 38, 46 bytes in
  // all.
  if (s > 0 && !points.empty()) line.emplace_back(BigInt::from_u64(0), points.front().gain);
  // The sum is a BigInt so it cannot wrap; the 32-bit range is checked when each frame is packed.
  for (const GainPoint& p : points) line.emplace_back(BigInt::from_i64(p.frame) + start, p.gain);
  if (line.size() < 2) throw cg::Bad{kLineTooShort};
  const std::uint64_t n = line.size();
  // Packed before the 32-bit casts below: its 16-bit range check stops an n above 65536, so those
  // casts lose nothing.
  const Bytes last = compat::struct_pack_u16_le(n - 1);
  Bytes entry = Bytes("\x01\x46\x01\x00", 4) +
                compat::pack_u32_le(static_cast<std::uint32_t>(8 * n + 14)) + Bytes(2, '\0');
  entry += compat::pack_u32_le(static_cast<std::uint32_t>(n)) + Bytes("\x04\x00", 2) + last +
           Bytes(4, '\0');
  for (const auto& [frame, gain] : line) {
    entry += compat::pack_u32_le(static_cast<std::uint32_t>(unsigned_field(frame, UINT32_MAX)));
    entry += pack_f32(gain);
  }
  return entry;
}

// The request is checked, and a line encoded, before the clips are looked up; both halves of a
// pair share the encoded line. read_gain_list must have run first, as list_run and the names come
// from it.
std::string add_gain(ClipGains& gains, const GainRequest& request) {
  Bytes line;
  if (request.has_line) {
    compat::refuse_unless(line_taught(request.line),
                          compat::format(kBadLine, compat::str_u64(request.line.size())));
    try {
      line = line_entry(request.start, request.line);
    } catch (const cg::Bad& bad) {
      compat::crash(kValueError + bad.message);
    }
  } else {
    compat::refuse_unless(gain_taught(request.gain),
                          compat::format(kBadGain, compat::repr_float(request.gain)));
  }
  const std::vector<GainField> clips = clips_named(gains, request.clip);
  for (const GainField& clip : clips) {
    Bytes& run = clip.run->data;
    const std::uint32_t k = compat::struct_unpack_u32_le(run, clip.offset);
    if (k != kNoGain)
      compat::refuse_unless(false,
                            compat::format(kAlreadyNamed, shown(request.clip), compat::str_u64(k)));
    Bytes& list = gains.list_run->data;
    // Read again for each clip, because the old count is the new entry's number, counted from 0.
    // With 5 entries, .L gets 5, .R gets 6 and the count ends at 7.
    const std::uint32_t n0 = compat::struct_unpack_u32_le(list, 0);
    const Bytes entry =
        request.has_line
            ? line
            : single_point_entry(unsigned_field(request.start, UINT64_MAX), request.gain);
    // Appending at the end keeps the numbers that other clips already name. The count is raised in
    // 64 bits so it cannot wrap to 0 before it is packed.
    list = compat::struct_pack_u32_le(std::int64_t{n0} + 1) + list.substr(4) + entry;
    run.replace(clip.offset, 4, compat::pack_u32_le(n0));
    gains.bytes_added += entry.size();
  }
  return log_line(request, clips.size());
}

}  // namespace setclips
}  // namespace korrin
