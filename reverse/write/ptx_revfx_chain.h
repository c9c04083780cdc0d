// Module revfx (FX chain writer): one REAPER FX chain block ("FXCHAIN" of a track,
// "MASTERFXLIST" of the master) from a track's Pro Tools inserts.
//
// A classification pass decides, in a fixed order, what each insert becomes and leaves one report
// row for it: the REAPER build its table row names, with its converted state or offline at its
// defaults; REAPER's volume JS carrying an Avid Trim's gain; REAPER's own effects standing in
// for an Avid stock plug-in; a named, bypassed placeholder slot for an AAX-only or not
// recognized plug-in; or nothing (left out, with the reason in its row). A writing pass then
// prints the block: the head, a track's polarity-split entry, the entries with their parameter
// envelopes and (middle-model output) their `<PROTOOLS` sub-blocks, and a track's surround
// panner last. The last entry that is not a slot carries "PINFLAGS 1" on a keyed track.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "write/ptx_revfx_chainctx.h"

namespace korrin::revfx {

// A product that exists only as AAX: its signature (compared on its first 8 characters), what it
// is, and whether it processes audio (so that part of the mix is not carried).
struct AaxOnlyProduct {
  const char* key = nullptr;
  const char* text = nullptr;
  bool processes_audio = false;
};
// The table of AAX-only products, ending at the first entry whose key is null.
const AaxOnlyProduct* aax_only_table();

// The chain of the inserts filed under `track_key`; `block_name` "FXCHAIN" or "MASTERFXLIST";
// `keyed` when the track receives a key input. Returns the entries written (slots and stand-ins
// included; the polarity-split entry and the panner not counted).
int write_fx_chain(std::string& out, const std::string& track_key, std::string_view block_name, bool keyed);
// The chain of a track without inserts: only a track's polarity split or surround panner.
void write_empty_fx_chain(std::string& out, const std::string& track_key, std::string_view block_name);

// The identity of a placeholder slot: an odd FNV-1a number of the signature, then in braces
// 32 hex digits: the signature's first 8 bytes, and digits of a sequence seeded by the number.
std::string placeholder_ident(std::string_view signature);
// The insert's automation lanes that a Trim volume or a stand-in cannot carry, counted.
void count_dropped_lanes(const PluginInsert& insert, const std::string& plugin_name);

// The maker a REAPER display names in its last parentheses that are not a channel-count suffix
// ("2 out", "8ch"); empty when none.
std::string display_maker(std::string_view display);

}  // namespace korrin::revfx
