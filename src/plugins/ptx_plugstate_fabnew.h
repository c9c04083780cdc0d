// Module plugstate_fabnew: FabFilter states that Pro Tools keeps in more than the FabF/FFPs
// frame, and the length words around a document that changes size.
//
// Pro-Q 4 and Pro-C 3 keep their FFBS document and its metadata inside a frame of the maker's
// own: REAPER's document and metadata (from its VST3 component and controller pair) take the
// teacher's place, and the frame's length words move by the change (`rebase_offsets`). Plug-ins
// whose teacher is a Complete Controls State list of tagged numbers ("l_" integers and "d_"
// doubles, big-endian) get REAPER's values written into the list in place, and the preset name
// into the list's name section, keeping the state's length.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/ptx_compat.h"

namespace korrin {

namespace fabf {

// REAPER's VST3 state of "FabFFQ4p" or "FabFFC3p" put into the teacher's frame. Throws vp::Bad.
Bytes newer_form(std::string_view reaper, std::string_view teacher, std::string_view identity);

// Whether the newer form is trusted for a teacher: its own REAPER state gives it back, and the
// REAPER state of a second save (of another length) put into its frame gives that save's Pro
// Tools state, byte for byte. A word of the frame that only lies near a length is moved by the
// form; the second save shows it. False for any refusal.
bool newer_form_proves(std::string_view teacher, std::string_view teacher_reaper, std::string_view second,
                       std::string_view second_reaper, std::string_view identity);

// The teacher's Complete Controls State list with REAPER's values written in order ("l_"
// entries rounded half to even) and, with the name flag, the preset name in its name section.
// With the tolerate flag the list and the values may differ in number: the shorter decides.
// Throws fabf::Refuse for every state or value it cannot write, NaN, infinite and out-of-range
// values included (with the runtime's texts).
Bytes preset_list(std::string_view teacher, const std::vector<double>& values, bool with_name,
                  std::string_view preset_name, bool tolerate);

}  // namespace fabf

namespace plugstate {

// Every 4-byte word (read as it was handed in, little- and big-endian) within 64 of an old
// length of 256 or more moves by that pair's change, keeping its byte order; the first pair
// that applies wins and the scan goes on after the word. Pairs beyond the shorter list are not
// read. Results wrap at 2^32.
Bytes rebase_offsets(std::string_view bytes, const std::vector<std::uint64_t>& old_lengths,
                     const std::vector<std::uint64_t>& new_lengths);

// The number of entries of the state's Complete Controls State list.
std::uint64_t cc_list_count(std::string_view state);

// The bytes up to a, the replacement, then the bytes from the larger of a and b (both clamped
// to the length first).
Bytes splice(std::string_view bytes, std::uint64_t a, std::uint64_t b, std::string_view replacement);

}  // namespace plugstate
}  // namespace korrin
