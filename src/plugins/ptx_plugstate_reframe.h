// Module plugstate_reframe: REAPER's state put into the teacher's Pro Tools frame by the
// document the two share.
//
// Focusrite's plug-ins ("FCUSrd2E", "FCUSrd3C"): REAPER's run of 8-byte values replaces the
// values of the teacher's "tffp" block. Vinyl ("iZtp.VIN"): REAPER's document becomes the body
// of the teacher's one entry. Any other plug-in that no maker's form takes: the longest run of
// bytes that the teacher's REAPER state and its Pro Tools state share is taken to be the
// plug-in's document; the project's document takes its place and the length words around it
// move by the change in length. A "juce" entry that ran to the teacher's end keeps running to
// the end. Because a moved word may only look like a length, reframing is proved on a second
// save of the teacher before it is trusted (`reframe_proves`).
//
// The shared run is searched at about 64 sampled keys, with block compares, so large states
// cost time close to linear in their size.
#pragma once

#include <cstdint>
#include <string_view>

#include "plugins/ptx_plugstate_fabnew.h"
#include "runtime/ptx_compat.h"

namespace korrin {
namespace vp {

// REAPER's values in the teacher's "tffp" block. Throws vp::Bad.
Bytes juce_frame(std::string_view reaper, std::string_view teacher);
// REAPER's document as the body of the teacher's single entry. Throws vp::Bad.
Bytes vinyl_state(std::string_view reaper, std::string_view teacher);

}  // namespace vp

namespace plugstate {

struct Reframed {
  bool ok = false;
  Bytes state;  // when ok
};

// REAPER's state P in the teacher's state T, by the run T shares with the teacher's REAPER
// state C. Never throws for what the states hold: not ok when no run of 32 bytes is shared or P
// is too short.
Reframed reframe_state(std::string_view reaper, std::string_view teacher, std::string_view teacher_reaper);

// Whether reframing is trusted for a teacher: the teacher's REAPER state gives the teacher back,
// and the REAPER state of a second save (of another length) reframed into the first save's frame
// gives that second save's Pro Tools state, byte for byte.
bool reframe_proves(std::string_view teacher, std::string_view teacher_reaper, std::string_view second,
                    std::string_view second_reaper);

// The offset of the state's "juce" entry (after a zero flags word, carrying the state's own
// maker and product codes), or -1.
std::int64_t juce_entry_at(std::string_view state);

// The built state with its "juce" entry's size word running to its end when the teacher's does.
Bytes fix_juce_size(std::string_view built, std::string_view teacher);

}  // namespace plugstate
}  // namespace korrin
