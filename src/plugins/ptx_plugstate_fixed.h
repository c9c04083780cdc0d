// Module plugstate_fixed: plug-ins whose REAPER state has one fixed layout, put into a copy of
// the teacher's Pro Tools frame.
//
// "sftbTTCC": 28 normalised floats (its VST2's plain list first takes the VST3's 129-byte form)
// go into the teacher's Complete Controls State list of 28 entries of fixed kinds, stepped
// controls scaled by their number of steps. OTT ("VstPXfTT"): 22 floats into a list of 19
// "d_ctl" entries. BreakTweaker ("iZtpZBT0"): REAPER's body becomes the teacher's one entry.
// Lounge Lizard ("AAS LLZ4"): the patch text goes into the teacher's entry, whose zero filling
// keeps its measured size. Each form refuses with its own kind (tt::Bad, pb::ValueError);
// inputs are never changed and a refusal leaves nothing built.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "plugins/ptx_plugstate_taught.h"
#include "runtime/ptx_compat.h"

namespace korrin {
namespace tt {

// One entry of the teacher's list: its place, kind ('d' or 'l') and where its value begins.
struct TtEntry {
  std::int32_t number = 0;
  char kind = 'd';
  std::uint64_t value_offset = 0;
};

// The 28 entries of the teacher's list. Throws tt::Bad.
std::vector<TtEntry> read_list(std::string_view teacher);
// The teacher's state with REAPER's 28 values written. Throws tt::Bad.
Bytes rebuild_state(std::string_view reaper, std::string_view teacher);
// Whether the teacher's own REAPER state rebuilds the teacher, control 11's value apart.
bool state_matches(std::string_view teacher_reaper, std::string_view teacher);

}  // namespace tt

namespace pb {

struct ValueError {  // REAPER's or the teacher's state is not the form the conversion reads
  std::string message;
};

// OTT's 22 values in the teacher's 19-entry list. Throws pb::ValueError.
Bytes cc_list_state(std::string_view reaper, std::string_view teacher);
// BreakTweaker's body in the teacher's frame. Pro Tools' state of it holds no preset name: when
// REAPER's holds one and a note list is given, the note saying it is not written is appended.
// Throws pb::ValueError.
Bytes breaktweaker_state(std::string_view reaper, std::string_view teacher,
                         std::vector<std::string>* notes = nullptr);
// Lounge Lizard's patch text in the teacher's frame. Throws pb::ValueError.
Bytes lounge_lizard_state(std::string_view reaper, std::string_view teacher);

}  // namespace pb
}  // namespace korrin
