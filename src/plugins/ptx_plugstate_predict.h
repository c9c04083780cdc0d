// Module plugstate_predict: the predicted Pro Tools state of a plug-in the teachers library
// holds no save of.
//
// The type of the wanted channel counts is found in this computer's list and its form checked;
// the state is built in the frame Pro Tools is expected to use: Line 6's own forms (Helix
// Native with its fixed control list, other Line 6 VST3 components), the save form all the
// maker's teachers share, JUCE's usual frame, the frame learned from the maker's other
// teachers, or, where nothing of the maker was read, a GUESSED frame named by the product code.
// Pro Tools' control list is left for the plug-in to fill. A few plug-ins are held back: a
// measurement showed Pro Tools playing them differently.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <string_view>

#include "plugins/ptx_mm2plugs.h"
#include "record/ptx_plugdict.h"

namespace korrin {
namespace plugstate {

// True when FALTRIX_LISTMIRROR is exactly "1" and the maker is TAL ("TOGU").
bool tal_list_mirror(std::string_view maker);

// Every occurrence of old (not empty) replaced by new, left to right, not rescanning.
std::string replace_all(std::string_view text, std::string_view old_text, std::string_view new_text);

// Helix Native's Complete Controls State entry of 592 bytes for the identity bytes: its
// header, 01 01 01 01 and its 36 fixed values.
Bytes helix_control_list(std::string_view identity);

// The predicted state of the insert for the input count (1 or 2); widen asks for 2 outputs.
// Written: "__state", "__type", "__file" none, "__shown" the type's name, and the insert's
// prediction fields set. Not written: the note says why. Reads FALTRIX_HELDBACK,
// FALTRIX_LISTMIRROR, FALTRIX_HELIXPRED, FALTRIX_LINE6PRED, FALTRIX_PREDJUCE and
// FALTRIX_PREDLISTDOC; learns the maker frames and save forms of the library on first need.
StateResult predict(PlugLibrary& lib, PlannedInsert& insert, std::int32_t inputs, std::int32_t widen);

}  // namespace plugstate
}  // namespace korrin
