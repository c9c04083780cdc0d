// Module revfx: the plug-in states built for REAPER from a Pro Tools insert's settings, by the
// branches that do more than copy one chunk.
//
// - JUCE's VST3 state (the settings, JUCE's 52-byte private block) and a VST2 bank inside a VST3
//   state ("VstW" wrapper, "CcnK"/"FBCh" chunk bank holding a "VC2!" block).
// - States from AAX control values: FabFilter's preset layout ("FabF" for VST builds, "FFBS" for
//   CLAP builds), a plain list of control values, or the insert's AAX chunk records re-packed;
//   and a FabFilter "FFBS" chunk split into the component and controller of a VST3 state.
// - JUCE "VC2!" XML blocks as a JUCE VST3 state or a VST2 bank, with the parameter list of
//   Antares' products rewritten into the ids their VST builds read.
//
// Every result is the plug-in's own state (REAPER's state header goes in front elsewhere); a VST3
// result is REAPER's pair: u32 LE length, u32 LE 1, the component, u32 LE length, u32 LE 0, the
// controller. Every bound failure gives empty bytes, never a partial state; length words are
// checked in 64 bits and every walk is bounded.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "write/ptx_revfx_state.h"

namespace korrin::revfx {

// The fields of a decoded insert that these states read. The insert decoder's record carries
// them (its settings chunk, control values and second chunk); the caller copies them in, so that
// these states do not depend on how that record is laid out. Offsets are into the session bytes.
struct StateInsert {
  std::string signature;            // 8-character AAX signature (maker code, product code)
  std::uint64_t block_offset = 0;   // the insert's 0x1038 block
  std::uint64_t data_end = 0;       // the end of its data; no read passes it
  std::int32_t chunk_form = 0;      // 0..13, what the settings chunk is
  std::uint64_t payload_offset = 0; // the settings chunk
  std::uint32_t payload_length = 0;
  std::string payload_method;       // how a fallback chunk was found
  std::int32_t payload_quality = 0; // copies of a fallback chunk that follow one another
  std::vector<float> values;        // AAX control values, in control order
  std::uint64_t aax_chunk_offset = 0;  // the AAX chunk found after the "elck" entry
  std::uint32_t aax_chunk_length = 0;
  std::string aax_chunk_method;
  std::int32_t aax_chunk_mark = 0;
  std::int32_t aax_chunk_count = 0;    // qualifying entries after the "elck" entry
};

// What the caller knows about the conversion: whether the insert's track carries MIDI, whether a
// MIDI-trigger switch-off is counted (the writing pass) or not (the classification pass), the
// --keep-plugin-midi option, and the run's counter of switched-off triggers (none: not counted).
struct StateFlags {
  bool carries_midi = false;
  bool count = false;
  bool keep_plugin_midi = false;
  std::int32_t* midi_trigger_count = nullptr;
};

// The state of a fallback chunk: the conversion of the insert as a chunk of form 13 (the caller's
// general conversion, given the copy with the second chunk as its settings chunk).
using ChunkStateFn = std::function<std::string(const StateInsert&)>;

// One stepped control: its value is divided by steps - 1 in a control list.
struct SteppedControl {
  std::string_view signature;
  std::int32_t index = 0;
  std::int32_t steps = 0;
};

// The row forms: VST3 when the ident holds "{", CLAP when the display begins "CLAP", wrapped when
// the row has head bytes and a wrap flag.
bool vst3_form(const PluginRow& row);
bool clap_form(const PluginRow& row);
bool wrapped_row(const PluginRow& row);

// REAPER's pair of the component and controller states.
std::string vst3_body(std::string_view component, std::string_view controller);

// Appends the value's four bytes, most significant first.
void append_u32_be(std::string& bytes, std::uint32_t value);

// u32 LE n + 52, u32 LE 1, the bytes, JUCE's private block, two zero words (n + 68 bytes).
std::string juce_state_header(std::string_view bytes);

// A VST2 chunk bank of the plug-in id `code` (4 bytes) and version, holding the chunk magic, the
// text's length less one and the text (with its zero byte), inside a VST3 state (n + 231 bytes);
// empty for an empty text or one whose lengths do not fit their 32-bit words.
std::string juce_vst2_bank(std::string_view code, std::uint32_t version, std::string_view magic,
                           std::string_view text);

// Whether bytes 4.. hold a length n (even, 2..128, u32 BE) and n bytes of printable UTF-16 BE.
bool be_name_ok(std::string_view bytes);

// The state of a control-value insert (chunk form 5) for a non-CLAP row, and the CLAP entry to
// it; `chunk_state` converts the second chunk. Empty: not carried.
std::string control_value_state(const StateInsert& insert, const PluginRow& row,
                                std::string_view session, const StateFlags& flags,
                                const ChunkStateFn& chunk_state);
std::string clap_control_state(const StateInsert& insert, const PluginRow& row,
                               std::string_view session, const StateFlags& flags,
                               const ChunkStateFn& chunk_state);

// The pieces of that path, each as its own state.
std::string control_list_state(const StateInsert& insert, const PluginRow& row,
                               const std::vector<SteppedControl>& stepped);
std::string record_list_state(const StateInsert& insert, const PluginRow& row,
                              std::string_view session);
std::string fabfilter_preset_state(const StateInsert& insert, const PluginRow& row,
                                   const StateFlags& flags);
// The built-in stepped controls.
const std::vector<SteppedControl>& stepped_controls();

// A FabFilter "FFBS" chunk (chunk form 1) as a VST3 state.
std::string fabfilter_chunk_state(const StateInsert& insert, std::string_view session);

// A "VC2!" block (chunk form 2) as the state of the row's VST3 build; nullopt when the row is of
// the plain form and the caller's plain path decides.
std::optional<std::string> juce_xml_state(const StateInsert& insert, const PluginRow& row,
                                          std::string_view session);

// The plain path's rewrite of an "AntrAPan" "VC2!" block of the first n taken bytes: the block
// with its ids renamed and its length word moved, the rest kept; the bytes unchanged when they
// do not hold a whole block, empty when the renamed text's length does not fit its word.
std::string antares_plain_chunk(std::string_view chunk);

// The plug-in's VST2 id, "????" when none can be told.
std::string product_code_of(const StateInsert& insert, const PluginRow& row);
// The "ChunkVersion=" of the text's first 512 bytes as major << 16 | minor << 8 | patch; 0 none.
std::uint32_t chunk_version(std::string_view text);
// The text with the first element of each renamed "AntrAPan" id given its VST id.
std::string rename_param_ids(std::string_view text);
// The text's parameter list rewritten into the ids of the signature's Antares product (the
// text unchanged when it is malformed or the product has no rows).
std::string rewrite_param_list(std::string_view text, std::string_view signature);

}  // namespace korrin::revfx
