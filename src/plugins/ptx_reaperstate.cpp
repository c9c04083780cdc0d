/*
 * Turns the base64 lines of a plug-in section into the data bytes that follow REAPER's pin header.
 * section_state takes the first token of each line and hands them to decode_state, which gathers
 * the header lines, reads the data size from them and decodes data lines until that size is
 * reached. When the lengths disagree it tries the one-stream reading in continuous before it
 * refuses. PyErr and ex::Crash stay inside decode_state, which turns both into Refuse.
 */
#include "plugins/ptx_reaperstate.h"

#include <cstdint>

#include "runtime/ptx_compat.h"
#include "runtime/ptx_sysutil.h"

namespace korrin::reaeq {
namespace {

constexpr std::uint32_t kMagic = 0xfeed5eee;

// A decoding or unpacking failure inside the decoder; wrapped once before it leaves.
struct PyErr {
  std::string message;
};

void decode_line(const std::string& line, std::string& out) {
  std::string bytes;
  std::string message;
  if (!compat::base64_decode_checked(line, false, bytes, message)) throw PyErr{message};
  out += bytes;
}

std::uint32_t word_at(const std::string& b, std::uint64_t offset) {
  return compat::struct_unpack_u32_le(b, offset);
}

// The data size: the signed word 12 bytes before the end of the header lines, where an offset
// below zero counts from the end as a scripting runtime's unpack_from counts it.
std::int32_t header_size_word(const std::string& h) {
  const std::int64_t n = static_cast<std::int64_t>(h.size());
  std::int64_t offset = n - 12;
  if (offset < 0) {
    if (n <= 5) {
      throw PyErr{"offset " + compat::str_i64(offset) + " out of range for " + compat::str_i64(n) +
                  "-byte buffer"};
    }
    // With 6 to 8 bytes the negative offset plus n still leaves a whole word: 8 bytes give -4,
    // then 4, the last four bytes. With 9 to 11 fewer than four bytes follow the offset.
    if (n >= 9) {
      throw PyErr{"not enough data to unpack 4 bytes at offset " + compat::str_i64(offset)};
    }
    offset += n;
  }
  return compat::struct_unpack_i32_le(h, static_cast<std::uint64_t>(offset));
}

// The continuous form: header and data in one stream whose first line already carries data.
bool continuous(const std::vector<std::string>& lines, std::string& result) {
  std::string s;
  std::size_t first_piece = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::string piece;
    std::string message;
    // A line that does not decode ends the stream without an error; the length checks below judge
    // what was gathered so far.
    if (!compat::base64_decode_checked(lines[i], true, piece, message)) break;
    if (i == 0) first_piece = piece.size();
    s += piece;
  }
  const std::uint64_t len = s.size();
  if (len < 12 || word_at(s, 4) != kMagic) return false;
  const std::uint64_t nin = word_at(s, 8);
  if (nin > 64 || len < 16 + 8 * nin) return false;
  const std::uint64_t nout = word_at(s, 12 + 8 * nin);
  if (nout > 64 || len < 20 + 8 * (nin + nout)) return false;
  const std::int64_t m = compat::struct_unpack_i32_le(s, 16 + 8 * (nin + nout));
  const std::uint64_t header = 28 + 8 * (nin + nout);
  if (m <= 0 || len < header + static_cast<std::uint64_t>(m)) return false;
  // The first line has to reach past the header, or this is not the one-stream form.
  if (header >= first_piece) return false;
  result = s.substr(header, static_cast<std::uint64_t>(m));
  return true;
}

}  // namespace

std::string decode_state(const std::vector<std::string>& lines) {
  std::string h;
  std::string d;
  std::int32_t size = 0;
  try {
    if (lines.empty()) throw PyErr{"list index out of range"};
    decode_line(lines[0], h);
    std::size_t used = 1;
    if (h.size() >= 16 && word_at(h, 4) == kMagic && !sysutil::env_equals("FALTRIX_HDRWRAP", "0")) {
      for (;;) {
        // 64-bit arithmetic: a count near 2^32 neither wraps nor reads past the header.
        const std::uint64_t nin = word_at(h, 8);
        // The output count sits behind the input pins, so it can be read only once 16 + 8 * nin
        // bytes are there. With 2 inputs and 2 outputs the header is complete at 60 bytes.
        if (h.size() >= 16 + 8 * nin) {
          const std::uint64_t nout = word_at(h, 12 + 8 * nin);
          if (h.size() >= 28 + 8 * (nin + nout)) break;
        }
        if (used == lines.size() || nin > 64) break;
        decode_line(lines[used], h);
        ++used;
      }
    }
    size = header_size_word(h);
    // Stopping at the stated size leaves later lines undecoded. A zero or negative size decodes
    // nothing.
    for (std::size_t i = used; i < lines.size() && static_cast<std::int64_t>(d.size()) < size; ++i) {
      decode_line(lines[i], d);
    }
  } catch (const PyErr& e) {
    throw Refuse{"its saved state is not base64 with a header REAPER writes (" + e.message + ")"};
  } catch (const ex::Crash& e) {
    throw Refuse{"its saved state is not base64 with a header REAPER writes (" + e.message + ")"};
  }
  if (static_cast<std::int64_t>(d.size()) == size) return d;
  // Reached only when the split form decoded without error but to another length; bad base64 there
  // has already been refused.
  std::string result;
  if (continuous(lines, result)) return result;
  throw Refuse{"its saved state is " + compat::str_i64(static_cast<std::int64_t>(d.size())) +
               " bytes where its header says " + compat::str_i64(size)};
}

std::string section_state(const RppSection& section) {
  std::vector<std::string> lines;
  lines.reserve(section.lines.size());
  for (const std::vector<std::string>& line : section.lines)
    if (!line.empty()) lines.push_back(line.front());
  return decode_state(lines);
}

}  // namespace korrin::reaeq
