// Module panlaw: the Pan Depth table. Pro Tools offers four depths; the sessions this program
// writes were measured at "3.0" and "6.0" only, so the other two never match.
#include "ptx_panlaw.h"

#include <cmath>

namespace korrin {

namespace {

struct Depth {
  double gain;       // the centre gain of the depth
  const char* text;
  bool taken_mode2;  // taken for mode 2 (else for the other modes), or never
  bool taken;
};

constexpr Depth kDepths[] = {
    {0.7499806, "2.5", false, false},
    {0.7071312, "3.0", false, true},
    {0.5956621, "4.5", false, false},
    {0.499977, "6.0", true, true},
};

constexpr double kMatchDb = 0.03;
constexpr std::uint32_t kHighestFlags = 8;

}  // namespace

std::string pan_depth_text(double x, std::uint32_t flags) {
  if (!(x > 0)) return {};
  const std::uint32_t mode = flags & 3;
  std::string result;
  for (const Depth& depth : kDepths) {
    if (std::fabs(20 * std::log10(x) - 20 * std::log10(depth.gain)) > kMatchDb) continue;
    if (!depth.taken || flags > kHighestFlags) continue;
    if ((mode == 2) == depth.taken_mode2) result = depth.text;
  }
  return result;
}

}  // namespace korrin
