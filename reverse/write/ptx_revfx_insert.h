// Module revfx: the plug-in insert record as the plug-in mapping reads it. The session's insert
// decoder (ptxread) fills one per 0x1038 block; until it lands, this header holds the record with
// the fields the mapping reads, named, typed and ordered as the decoder gives them (signature,
// the Waves sub-component code, the settings form, the side-chain key input). The decoder's
// other fields join this record when it is built.
#pragma once

#include <cstdint>
#include <string>

namespace korrin {

// One decoded plug-in insert.
struct PluginInsert {
  // the 8-byte AAX signature (maker code then product code), bytes outside 0x20..0x7E as "."
  std::string signature;
  // the "PluginSubComp" element of a Waves preset tree (settings form 9)
  std::string subcomp_code;
  // how the settings are stored, 0..13; 0 none
  std::int32_t chunk_form = 0;
  // the side-chain key input, -1 when none
  std::int32_t key_input = -1;
};

}  // namespace korrin
