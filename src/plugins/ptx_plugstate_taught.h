// Module plugstate_taught: the planned insert of a plug-in that the library holds a teacher for
// (a Pro Tools save of the same plug-in, recorded once).
//
// The insert carries REAPER's state, brought into the form its teacher expects: a FabFilter
// Pro-C 2 VST2 kept as REAPER's plain list of normalised values becomes a FabF container of the
// plug-in's own values; the VST2 "sftbTTCC" takes its VST3's form; a bank of 64 programs of the
// two instruments measured is cut to its current program; a plug-in fed on its third and
// fourth inputs gets a side-chain key. States that cannot be written (empty, unreadable, a
// wet/dry mix other than full) leave the insert not written with the reason, and no values.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "plugins/ptx_mm2plugs.h"
#include "runtime/ptx_compat.h"

namespace korrin {
namespace tt {

struct Bad {  // REAPER's VST2 state is not the form the conversion reads
  std::string message;
};

// The 129-byte VST3 form of REAPER's 120-byte VST2 state of 28 values: u32 LE 113, u32 LE 1, a
// zero byte, the 112 value bytes, eight zero bytes. Anything else throws tt::Bad.
Bytes vst3_form(std::string_view state);

}  // namespace tt

namespace plugstate {


// The eight bytes with which REAPER begins a VST2 state that is a plain list of 32-bit floats.
inline constexpr std::string_view kPlainListMagic{"\xEF\xBE\xAD\xDE\x0D\xF0\xAD\xDE", 8};

// The taught insert of the plug-in section at the chain index, with the chain facts the
// library holds for it (`fx_entries`: bypass and offline, wet, envelopes; none read reads as
// none). The state handed in (the CLAP path) is used in place of the section's lines. Reads FALTRIX_XFMT, FALTRIX_FBBANK,
// FALTRIX_C2KEY, FALTRIX_ANYKEY and, through the state decoder, FALTRIX_HDRWRAP. Never throws
// for what the project holds: every refusal is the insert's not-written reason.
PlannedInsert taught_insert(const PlugLibrary& lib, std::int64_t chain_index, const std::string& descriptor,
                            const std::string& identity, const std::optional<Bytes>& state);

}  // namespace plugstate
}  // namespace korrin
