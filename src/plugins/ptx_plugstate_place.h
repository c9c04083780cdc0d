// Module plugstate_place: placeholder inserts, which keep the place in the Pro Tools chain of a
// plug-in whose settings cannot be written.
//
// Where the plug-in's codes are known and this computer's type list holds a native type of the
// wanted width, the insert is the plug-in itself, inactive, with nothing in its state: made
// active, Pro Tools loads it at its defaults. Otherwise it is an inactive insert of a made-up
// identity (maker "Qvrl", a product code of four letters from the SHA-1 of the descriptor, so
// the same in every run), named after the plug-in, which Pro Tools lists as not available. A
// plug-in REAPER saved with an empty state and plays online is written active in its own
// identity (the empty-state mode; it never makes a made-up placeholder).
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "plugins/ptx_mm2plugs.h"
#include "record/ptx_plugdict.h"

namespace korrin {
namespace plugstate {

// A chain entry holding copies of the three.
InsertRequest make_chain_entry(const std::string& kind, const PlugDict& values, const std::set<std::string>& flags);

// The placeholder's name from REAPER's descriptor: the name after the colon, without a last
// "(maker)" and without the characters outside ASCII, at most 31 bytes; "Plug-in" when empty.
std::string placeholder_name(const std::string& descriptor);

// Makes the insert at this width (1 or 2 channels). True when it filled the output and added
// its note to the library's notes; false, with the output and the notes untouched, otherwise.
// Reads FALTRIX_PLACEHOLDER and FALTRIX_PLACEREAL.
bool placeholder_insert(PlugLibrary& lib, const PlannedInsert& insert, const std::string& label,
                        std::int32_t channels, bool empty_state, InsertRequest& out);

// Chooses the width for a track written as the given session tracks (none for a track written
// as more than one, holding ten inserts already, or a plug-in ahead of the instrument of an
// instrument track) and makes the insert.
bool placeholder_for(PlugLibrary& lib, const PlannedInsert& insert, const std::string& label,
                     const std::vector<ChainTarget>& tracks, bool with_instrument, bool other_stereo,
                     bool made_stereo, std::uint64_t held, bool empty_state, InsertRequest& out);

}  // namespace plugstate
}  // namespace korrin
