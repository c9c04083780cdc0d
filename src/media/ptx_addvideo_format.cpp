// Module addvideo: the session's video format (0x270a).
//
// Only the formats of a fixed table can be written; the two codes each row carries are Pro
// Tools' own and are copied as they stand. The rate is matched as a fraction: a whole rate as
// n*1000/1000, an NTSC rate as a multiple of 1000 over 1001; any other rate matches no row.
#include "media/ptx_addvideo.h"

#include <cmath>
#include <vector>

#include "session/ptx_ptxtree.h"

namespace korrin {

namespace {

// Looks a movie's measured size and rate up in a fixed table and, on a match, patches one run of
// the session's 0x270a block. The rate goes through fraction_of to a numerator and denominator,
// which find_format compares exactly; without a matching row write_video_format returns before it
// looks at the tree. The patching is done on a copy of the run that is stored back at the end, so
// a refusal on the way leaves the session's bytes as they were.
constexpr const char* kCount = "%lu 0x270a";
constexpr const char* kNotForm = "0x270a is not the form read (its enums at 15 and 31)";
constexpr const char* kNoMarker = "ValueError: subsection not found";
constexpr const char* kLog = "%lux%lu at %ld/%ld";
constexpr const char* kLogCodes = " (format %02x, %02x)";

constexpr std::int32_t kFormatBlock = 0x270a;

struct VideoFormat {
  std::int32_t width, height, numerator, denominator, first_code, second_code;
};
// A first code does not identify a row: 1920x1080 has 0x0f both at 30000/1001 and at 60000/1000,
// and the second code (0x0f or 0x1c) tells them apart.
constexpr VideoFormat kVideoFormats[] = {
    {720, 576, 25000, 1000, 0x05, 0x05},    {1280, 720, 25000, 1000, 0x08, 0x08},
    {1280, 720, 30000, 1000, 0x09, 0x1d},   {1280, 720, 50000, 1000, 0x0a, 0x0a},
    {1280, 720, 60000, 1001, 0x0b, 0x0b},   {1920, 1080, 24000, 1001, 0x0c, 0x0c},
    {1920, 1080, 24000, 1000, 0x0d, 0x0d},  {1920, 1080, 25000, 1000, 0x0e, 0x0e},
    {1920, 1080, 30000, 1001, 0x0f, 0x0f},  {1920, 1080, 60000, 1000, 0x0f, 0x1c},
    {3840, 2160, 24000, 1000, 0x0d, 0x1d},  {4096, 1728, 24000, 1001, 0x0c, 0x1d},
};

// Offsets in the block's first run.
constexpr std::size_t kFirstCodeAt = 15;
constexpr std::size_t kMarkerFrom = 16;
constexpr std::size_t kMarkerAt = 28;
constexpr std::size_t kFirstCodeAgainAt = 31;
constexpr std::size_t kSecondCodeAt = 32;
constexpr std::size_t kWidthAt = 33;
constexpr std::size_t kHeightAt = 37;
constexpr std::size_t kRateAt = 41;
constexpr std::size_t kZeroAt = 49;
constexpr std::size_t kRateAgainAt = 51;
// The second rate pair starts at 51 and takes 8 bytes, so 59 is the least length at which put
// overwrites bytes without lengthening the run.
constexpr std::size_t kShortestRun = 59;
constexpr double kRateSlack = 1e-6;
// Rates this far out match no row; beyond it the fraction's terms would not be integers.
constexpr double kLargestRate = 1e9;

struct Fraction {
  std::int64_t numerator = 0;
  std::int64_t denominator = 0;
};

// A rate must lie within kRateSlack of the exact fraction: 30000.0 / 1001 gives {30000, 1001}, but
// a rounded 29.97 gives h = 30000, misses by about 0.00003 and returns {0, 0}, which equals no
// row.
Fraction fraction_of(double rate) {
  // The negated less-than turns NaN away too, before the casts to an integer.
  if (!(std::fabs(rate) < kLargestRate)) return {};
  const double whole = compat::round_half_even(rate);
  if (std::fabs(rate - whole) < kRateSlack)
    return {static_cast<std::int64_t>(whole) * 1000, 1000};
  const double h = compat::round_half_even(rate * 1001);
  const std::int64_t k = static_cast<std::int64_t>(h);
  if (k % 1000 == 0 && std::fabs(h / 1001 - rate) < kRateSlack) return {k, 1001};
  return {};
}

const VideoFormat* find_format(const MovieFacts& facts) {
  const Fraction f = fraction_of(facts.frame_rate);
  const std::int64_t width = facts.width & 0xffffffffu;
  const std::int64_t height = facts.height & 0xffffffffu;
  for (const VideoFormat& row : kVideoFormats)
    if (row.width == width && row.height == height && row.numerator == f.numerator &&
        row.denominator == f.denominator)
      return &row;
  return nullptr;
}

void put(Bytes& run, std::size_t at, const Bytes& bytes) { run.replace(at, bytes.size(), bytes); }

}  // namespace

bool write_video_format(Tree& tree, const MovieFacts& facts, std::string& log) {
  const VideoFormat* row = find_format(facts);
  if (!row) return false;
  const std::vector<Node*> found = tree.blocks_with_id_anywhere(kFormatBlock);
  compat::refuse_unless(found.size() == 1 && !found[0]->parts.empty() && !found[0]->parts[0]->is_block(),
                        compat::format(kCount, found.size()));
  Node* first = found[0]->parts[0];
  Bytes run = first->data;
  // The length 3 is given because the marker begins with a zero byte. The first match from 16 on
  // counts, so a stray 00 01 02 at 20 leads to a refusal even if 28 holds the marker as well.
  const std::size_t marker = run.size() > kMarkerFrom ? run.find(std::string("\0\1\2", 3), kMarkerFrom)
                                                      : std::string::npos;
  if (marker == std::string::npos) compat::crash(kNoMarker);
  // The two zero bytes are the gap between the rate pairs at 41 to 48 and 51 to 58.
  compat::refuse_unless(marker == kMarkerAt && run.size() >= kShortestRun && run[kZeroAt] == 0 &&
                            run[kZeroAt + 1] == 0,
                        kNotForm);
  run[kFirstCodeAt] = static_cast<char>(row->first_code);
  run[kFirstCodeAgainAt] = static_cast<char>(row->first_code);
  run[kSecondCodeAt] = static_cast<char>(row->second_code);
  put(run, kWidthAt, compat::struct_pack_u32_le(row->width));
  put(run, kHeightAt, compat::struct_pack_u32_le(row->height));
  for (std::size_t at : {kRateAt, kRateAgainAt}) {
    put(run, at, compat::struct_pack_u32_le(row->numerator));
    put(run, at + 4, compat::struct_pack_u32_le(row->denominator));
  }
  first->data = std::move(run);
  log = compat::format(kLog, row->width, row->height, row->numerator, row->denominator) +
        compat::format(kLogCodes, row->first_code, row->second_code);
  return true;
}

}  // namespace korrin
