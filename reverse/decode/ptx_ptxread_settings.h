// Module ptxread, session settings: one session-wide value each from the first block of its
// content id. Timecode rate and start (0x204D), click state (0x2055), bit depth, float flag,
// Pan Depth and audio file format (0x1028, in its long form with an item chain and in the short
// 33-byte form of newer sessions), the Pro Tools version that saved the session (a text in the
// first 1024 bytes, else the 0x0003 version block), colour coding modes (0x20A2) and the 0x2004
// list's entries.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace korrin::ptxread {

struct SavedBy {
  std::string text;     // begins with "Pro Tools"
  std::string version;  // digits and dots
  int32_t year = -1;    // the version's digits before its first dot; -1 not read

  bool operator==(const SavedBy&) const = default;
};

struct Entry2004 {
  std::string name;
  int32_t number = 0;  // the byte after the name, plus 1
  bool has_id = false;
  uint8_t id[16] = {};
  int32_t value = 0;
};

// The rate byte of the first 0x204D of size above 21 (-1 none); returns its start frames.
int32_t read_timecode_rate(const uint8_t* bytes, uint64_t length, int32_t& rate);
// The full rate and start of the first 0x204D of size above 21; false (-1, 0) when that record
// does not hold them.
bool read_timecode(const uint8_t* bytes, uint64_t length, int32_t& full_rate, int32_t& full_start);
int32_t read_click_state(const uint8_t* bytes, uint64_t length);
int32_t read_bit_depth(const uint8_t* bytes, uint64_t length, int32_t& float_flag);
int32_t read_pan_depth(const uint8_t* bytes, uint64_t length);
int32_t read_record_format(const uint8_t* bytes, uint64_t length);
void read_saved_by(const uint8_t* bytes, uint64_t length, SavedBy& saved_by);
// "<text> <version>" for messages; "an unnamed version" when the session names none.
std::string saved_by_text(const SavedBy& saved_by);
int32_t read_clip_color_mode(const uint8_t* bytes, uint64_t length);
int32_t read_track_color_mode(const uint8_t* bytes, uint64_t length);
void read_2004_entries(const uint8_t* bytes, uint64_t length, std::vector<Entry2004>& entries);

}  // namespace korrin::ptxread
