// Module revfx: a Pro Tools insert's settings as the state its REAPER VST2, VST3 or CLAP build
// reads back. `convert_state` picks the conversion by the insert's settings form, the row's build
// (VST3 when its ident holds "{", CLAP when its display begins "CLAP", a wrapped build when the
// row has head bytes and a wrap flag) and, for a few makers, the AAX signature; the control-value,
// FabFilter and JUCE XML states it hands to are those of ptx_revfx_states.
//
// A VST3 result is REAPER's pair body(C, K): u32 LE length of C, u32 LE 1, C, u32 LE length of
// K, u32 LE 0, K. Every bound failure gives empty bytes, never a partial state: lengths and sizes
// read from the session are checked in 64 bits, every walk is bounded, and a result whose length
// would not fit the 32-bit word of REAPER's state header is no state at all.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <string_view>

#include "write/ptx_revfx_insert.h"
#include "write/ptx_revfx_state.h"

namespace korrin::revfx {

// What the conversion reads besides the insert, the row and the session: the --keep-plugin-midi
// and sampler-state options, the keys moved to their VST2 build, and the counter of MIDI triggers
// switched off (none: not counted).
struct ConvertContext {
  bool keep_plugin_midi = false;
  bool kontakt_state = true;
  const std::set<std::string>* vst2_switched_keys = nullptr;
  std::int32_t* midi_trigger_count = nullptr;
};

// The state of the insert for the row's build; empty when its settings are not carried.
// `carries_midi`: the insert's track carries MIDI; `count`: a MIDI trigger switched off is counted
// (the writing pass) or not (the classification pass). Reads the conversion's options, the keys
// the build choice moved to VST2, and counts into the conversion's `midi_trigger_off`.
std::string convert_state(const PluginInsert& insert, const PluginRow& row, std::string_view session,
                          bool carries_midi, bool count);
// The same with the context given.
std::string convert_state(const PluginInsert& insert, const PluginRow& row, std::string_view session,
                          bool carries_midi, bool count, const ConvertContext& context);

// The offset of the first "..CP" sub-chunk from `start` whose tag is `tag`, walking at most 16 of
// them (each 16 header bytes, u32 LE size at +8, then its payload) while a whole header lies
// before `end`; 0 when none.
std::uint64_t find_cp_chunk(std::string_view bytes, std::uint64_t start, std::uint64_t end,
                            std::string_view tag);

// Stores the value's four bytes, least significant first, at a position that already exists;
// false (nothing stored) when the four bytes do not all exist.
bool put_u32_le(std::string& bytes, std::uint64_t position, std::uint32_t value);

}  // namespace korrin::revfx
