// The side-chain channel read from the pin map of REAPER's saved VST state.
#include "plugins/ptx_plugstate_key.h"

#include <gtest/gtest.h>

#include <limits>

#include "project/ptx_mmtext.h"
#include "runtime/ptx_compat.h"

namespace korrin {
namespace {

// REAPER's header: 4 bytes, the magic, the input pin count and one 64-bit mask per input, then
// the output pin count (left out of the masks checked) and padding.
std::string header(std::uint8_t magic, std::uint32_t inputs, std::vector<std::uint64_t> masks,
                   std::size_t pad = 8) {
  std::string b(4, 'x');
  b += static_cast<char>(magic);
  b += "\x5e\xed\xfe";
  b += compat::pack_u32_le(inputs);
  for (std::uint64_t m : masks) b += compat::pack_u64_le(m);
  b += std::string(pad, '\0');
  return mmtext::base64_encode(b);
}

TEST(PlugstateKey, KeyChannel) {
  struct Case {
    std::string line;
    std::int64_t channel;
  };
  const std::uint64_t top = std::uint64_t{1} << 63;
  const Case cases[] = {
      {header(0xEE, 4, {1, 2, 4, 8}), 2},          // channels 3-4
      {header(0xEF, 4, {1, 2, 16, 32}), 4},        // channels 5-6
      {header(0xEE, 4, {1, 2, 1, 2}), -1},         // the key is the main pair
      {header(0xEE, 4, {1, 2, 2, 4}), -1},         // m3 under 4
      {header(0xEE, 4, {1, 2, 4, 16}), -1},        // not consecutive
      {header(0xEE, 4, {1, 2, 12, 24}), -1},       // two bits
      {header(0xEE, 4, {1, 2, top, 0}), -1},       // 2 * m3 would wrap to 0
      {header(0xEE, 2, {1, 2, 4, 8}), -1},         // two input pins
      {header(0xED, 4, {1, 2, 4, 8}), -1},         // another magic
      {header(0xEE, 4, {1, 2, 4, 8}, 0), 2},       // exactly 44 bytes: enough
      {header(0xEE, 4, {1, 2, 4}, 7), -1},         // 43 bytes: the fourth mask cut short
      {"!!!", -1},                                 // nothing decodes
      {"QQ", -1},                                  // too short
  };
  for (std::size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(plugstate::key_channel(cases[i].line), cases[i].channel) << "case " << i;
}

}  // namespace
}  // namespace korrin
