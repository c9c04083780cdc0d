// Module settc: the first element of every pass, which writes the model's Pan Depth (one byte
// of the 0x1028 block) and its timecode rate and start (the single run of the 0x204d block)
// into the empty-session template, each write proven by its round trip, its changed bytes and
// its read-back; and the readers of both settings.
//
// When the model's Pro Tools flavor carries no value, the session keeps the template's and a
// note says so.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "runtime/ptx_compat.h"

namespace korrin {

// A 0x204d run as read: its two halves, at the base rate and at the full rate.
struct TimecodeSetup {
  std::uint32_t base_rate = 0;
  std::uint32_t base_start = 0;
  std::string first_text;
  std::uint32_t full_rate = 0;
  std::uint32_t full_start = 0;
  std::string second_text;
};

bool read_timecode_setup(std::string_view run, TimecodeSetup& out, std::string& error);
// The rate key and start of the session's single 0x204d. unreadable is set when the bytes do
// not load at all. On success the tree is handed off.
bool read_timecode_block(const Bytes& session, std::string& key, std::uint32_t& start,
                         std::string& error, bool& unreadable);
// The Pan Depth text ("2.5", "3.0", "4.5", "6.0") of the index at 0x1028 +109.
bool read_pan_depth(const Bytes& session, std::string& depth, std::string& error,
                    bool& unreadable);

// Writes the flavor's Pan Depth and timecode into IN (the template) as OUT. False with the
// error set (and unreadable when the template's bytes cannot be read or written at all).
bool settc_setdepth(const std::string& model, const Bytes& in, Bytes& out,
                    std::vector<std::string>& notes, std::string& error, bool& unreadable);

}  // namespace korrin
