// Module fabf: FabFilter's own state documents.
//
// The FFBS document (REAPER's VST2 and CLAP state of a FabFilter plug-in): "FFBS", version 1,
// the value count n and n 32-bit floats, the product code, the word 3, the preset name, eight
// fixed bytes, the instance name, the CuSV word and list of key and value strings, and an
// optional "FFEx" section. Pro Tools keeps it inside a chunk list of one "FFPs" entry (the
// FabF/FFPs state). The "list" form is a FabF container of version 2 holding plain values.
// Strings are a u32 LE length (at most 4095) and the bytes; every number is little-endian
// unless it says big-endian.
//
// Readers throw fabf::Refuse (runtime/ptx_compat.h) with the user's reason for any document
// they cannot read, truncated ones included; every length is checked against the bytes in
// 64-bit arithmetic before use. Writers throw ex::Crash with the packer's range text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "runtime/ptx_compat.h"

namespace korrin {
namespace fabf {

// An FFBS document read into fields.
struct FfbsDoc {
  Bytes values;             // the 4n value bytes
  std::uint64_t count = 0;  // n
  Bytes preset_name;
  Bytes instance_name;
  std::vector<std::pair<Bytes, Bytes>> entries;  // the CuSV list, in order
  bool has_ffex = false;
  std::uint32_t ffex_word = 0;
  std::uint32_t cusv_word = 1;
};

// The length-prefixed string at the position and the position after it.
std::pair<Bytes, std::uint64_t> read_string(std::string_view bytes, std::uint64_t position);

FfbsDoc read_ffbs(std::string_view bytes, std::string_view product_code);
// The document's bytes, always with an FFEx section (word 0 when the record had none). The
// count written is the record's.
Bytes write_ffbs(const FfbsDoc& doc, std::string_view product_code);

// The values of the first FabF container of version 2 in the state, as 32-bit words.
std::vector<std::uint32_t> read_container(std::string_view state);

// The FabF/FFPs state of an FFBS document: u32 LE 1, u32 LE b, u32 BE b, a zero flags word,
// "FabF", product code, type code, "FFPs", "FabFilter Plugin State" padded to 48 bytes, the
// document and a zero word (b is the total length less 12).
Bytes write_state(std::string_view ffbs, std::string_view type_code, std::string_view product_code);

}  // namespace fabf

namespace plugstate {

// The text unchanged when it is well-formed UTF-8; otherwise every byte that does not begin a
// well-formed character becomes U+FFFD and the scan moves on by one byte.
std::string utf8_repair(std::string_view text);

}  // namespace plugstate
}  // namespace korrin
