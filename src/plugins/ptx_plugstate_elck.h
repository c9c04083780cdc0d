// Module plugstate_elck: Complete Controls State chunks, the form in which Pro Tools keeps the
// named control values of Avid's own plug-ins and of many others.
//
// A one-entry state (a chunk list of one "elck" entry titled "Complete Controls State") is read
// into its identity bytes, its first body word and its entries ("l_" names hold a 32-bit
// integer, "d_" names a 64-bit float, both big-endian), and written back from them byte for
// byte. JUCE's usual frame is such an entry (the list marker alone) followed by a "juce" entry
// of the plug-in's data. Beside them: the control names of such a list found anywhere in a state, and the state of
// a Klevgrand plug-in built from its teacher's state and REAPER's float values.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/ptx_compat.h"

namespace korrin {

namespace plugstate {

struct ElckEntry {
  std::string name;            // without its filling zero bytes ("l_Phse", "d_sldG")
  bool is_integer = false;     // true: the value is `integer`
  std::int64_t integer = 0;    // an "l_" value as read, sign-extended from 32 bits
  double real = 0.0;           // a "d_" value as read
};

struct ElckState {
  Bytes identity;              // the 12 identity bytes at 16
  std::vector<ElckEntry> entries;
  Bytes first_word;            // the 4 bytes at 64, written back unchanged
};

// Reads a state of exactly one Complete Controls State entry. ex::Refuse for a state of
// another form; ex::Crash for a name that is not ASCII.
ElckState read_elck_state(std::string_view state);

// Writes a one-entry state. A "d_" entry named in raw_values gets those 8 bytes as they are.
// ex::Refuse for a bad entry name, ex::Crash for a value that cannot be written.
Bytes elck_entries(std::string_view identity, const std::vector<ElckEntry>& entries,
                   std::string_view first_word, const std::map<std::string, Bytes>& raw_values);

// The control names (after "d_"/"l_", Latin-1 read as UTF-8) of the Complete Controls State
// found anywhere in the state. The list is emptied first; true when at least one name was
// listed and none is empty. Throws nothing.
bool find_cc_state(std::string_view state, std::vector<std::string>& names);

// The teacher's state T with REAPER's floats (the 4k bytes ending 8 zero bytes before
// "JUCEPrivateData" in R) written into its k "d_" entries and its value block. vp::Bad when
// either is not the form measured.
Bytes taught_cc_state(std::string_view reaper_state, std::string_view teacher_state);

// JUCE's usual frame of the data: u32 LE 1, u32 LE 116 + n, a Complete Controls State entry of
// 60 bytes holding only 01 01 01 01, then a "juce" entry of 56 + n bytes with the data. The
// caller appends the zero word where a Pro Tools state is wanted. ex::Crash for lengths past
// 32 bits.
Bytes juce_frame_state(std::string_view data, std::string_view identity);

}  // namespace plugstate
}  // namespace korrin
