// REAPER's saved plug-in states: the header on lines of its own (wrapped across lines when
// long), the continuous form, and the refusals with their exact texts.
#include "plugins/ptx_reaperstate.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include "project/ptx_mmtext.h"
#include "runtime/ptx_compat.h"

namespace korrin {
namespace {

std::string u32(std::uint32_t v) { return compat::pack_u32_le(v); }

// REAPER's header: identity, magic, pins in and out (8 bytes each), the data size, 8 bytes.
std::string header(std::uint32_t nin, std::uint32_t nout, std::int32_t size,
                   std::uint32_t magic = 0xfeed5eee) {
  return u32(0x41424344) + u32(magic) + u32(nin) + std::string(8 * nin, '\1') + u32(nout) +
         std::string(8 * nout, '\2') + u32(static_cast<std::uint32_t>(size)) + std::string(8, '\0');
}

std::string b64(std::string_view bytes) { return mmtext::base64_encode(bytes); }

// Lines of at most `width` bytes each.
std::vector<std::string> lines_of(std::string_view bytes, std::size_t width) {
  std::vector<std::string> lines;
  for (std::size_t i = 0; i < bytes.size(); i += width) lines.push_back(b64(bytes.substr(i, width)));
  return lines;
}

std::string refusal(const std::vector<std::string>& lines) {
  try {
    reaeq::decode_state(lines);
  } catch (const reaeq::Refuse& r) {
    return r.message;
  }
  return "";
}

std::string data(std::size_t n) {
  std::string d;
  for (std::size_t i = 0; i < n; ++i) d += static_cast<char>(i * 7 + 1);
  return d;
}

TEST(reaperstate, header_line_then_data_lines) {
  const std::string d = data(100);
  const std::vector<std::string> lines = {b64(header(0, 0, 100)), b64(d.substr(0, 96)), b64(d.substr(96)),
                                          "not base64 at all: the program line"};
  EXPECT_EQ(reaeq::decode_state(lines), d);
  EXPECT_EQ(reaeq::decode_state({b64(header(0, 0, 0))}), "");
  // Another magic: the size is still read 12 bytes before the end of the first line.
  EXPECT_EQ(reaeq::decode_state({b64(header(0, 0, 4, 7)), b64("abcd")}), "abcd");
}

TEST(reaperstate, wrapped_header_and_its_switch) {
  const std::string h = header(12, 12, 5);
  ASSERT_EQ(h.size(), 220u);
  std::vector<std::string> lines = lines_of(h, 96);
  ASSERT_EQ(lines.size(), 3u);
  lines.push_back(b64("hello"));
  EXPECT_EQ(reaeq::decode_state(lines), "hello");
  ::setenv("FALTRIX_HDRWRAP", "0", 1);
  const std::string off = refusal(lines);
  ::unsetenv("FALTRIX_HDRWRAP");
  EXPECT_EQ(off.rfind("its saved state is ", 0), 0u) << off;
}

TEST(reaperstate, continuous_stream) {
  const std::string d = data(300);
  const std::string all = header(2, 2, 300) + d;
  EXPECT_EQ(reaeq::decode_state(lines_of(all, 96)), d);
}

TEST(reaperstate, refusals) {
  const std::string wrap = "its saved state is not base64 with a header REAPER writes (";
  EXPECT_EQ(refusal({}), wrap + "list index out of range)");
  EXPECT_EQ(refusal({b64(header(0, 0, -5)), b64("abcd")}),
            "its saved state is 0 bytes where its header says -5");
  EXPECT_EQ(refusal({b64(data(9))}), wrap + "not enough data to unpack 4 bytes at offset -3)");
  EXPECT_EQ(refusal({b64(data(10))}), wrap + "not enough data to unpack 4 bytes at offset -2)");
  EXPECT_EQ(refusal({b64(data(11))}), wrap + "not enough data to unpack 4 bytes at offset -1)");
  EXPECT_EQ(refusal({b64(data(5))}), wrap + "offset -7 out of range for 5-byte buffer)");
  EXPECT_EQ(refusal({""}), wrap + "offset -12 out of range for 0-byte buffer)");
  EXPECT_EQ(refusal({"\xC3\xA9"}), wrap + "string argument should contain only ASCII characters)");
  EXPECT_EQ(refusal({"QUJDR"}),
            wrap + "Invalid base64-encoded string: number of data characters (5) cannot be 1 more than a multiple of 4)");
  EXPECT_EQ(refusal({"QUJ"}), wrap + "Incorrect padding)");
  // A last data line that overshoots the size: a length mismatch.
  EXPECT_EQ(refusal({b64(header(0, 0, 3)), b64("abcd")}), "its saved state is 4 bytes where its header says 3");
}

TEST(reaperstate, short_first_lines_read_the_size_from_the_end) {
  // 6, 7 or 8 bytes: the size word is read at 0, 2 or 4.
  EXPECT_EQ(reaeq::decode_state({b64(u32(2) + "xy"), b64("ab")}), "ab");
  EXPECT_EQ(reaeq::decode_state({b64(".." + u32(3) + "."), b64("abc")}), "abc");
  EXPECT_EQ(reaeq::decode_state({b64("...." + u32(1)), b64("z")}), "z");
}

TEST(reaperstate, huge_pin_counts_stay_in_the_line) {
  // 2^29 pins: 8 * nin wraps 32 bits; the header is never whole and no line past it is read.
  const std::string h = u32(1) + u32(0xfeed5eee) + u32(1u << 29) + std::string(8, '\0');
  EXPECT_EQ(refusal({b64(h), b64("abcd")}), "its saved state is 4 bytes where its header says 536870912");
  const std::string h2 = u32(1) + u32(0xfeed5eee) + u32(0xFFFFFFFF) + u32(0xFFFFFFFF) + std::string(16, '\0');
  EXPECT_NO_THROW({ try { reaeq::decode_state({b64(h2), b64("abcd"), b64("efgh")}); } catch (const reaeq::Refuse&) {} });
}

}  // namespace
}  // namespace korrin
