// Module plugstate_chunk: the chunk forms of plug-in states and Pro Tools' chunk-list states.
//
// REAPER keeps a VST2's state as the plug-in's chunk and a VST3's as its component and
// controller states, often inside a framework's or maker's frame; `chunk_payload` digs the
// plug-in's own data out of them. Pro Tools keeps the state of many framework-built plug-ins as
// a chunk list: u32 LE 1, u32 LE n (the bytes of the entries that follow), then entries of a
// 56-byte header (u32 BE size, flags word, 12 identity bytes, form code, 32-byte name) and a
// body; the states read and written here end with a zero word that n does not count.
// `chunk_list` lists the entries, `recognise_frame` tells the shapes `build_chunk_list` can write
// again, and `unwrap_container` puts REAPER's chunk into a teacher's chunk list once the teacher
// has rebuilt its own state byte for byte.
//
// Every length word is checked against the bytes in 64-bit arithmetic before it is used; only
// the writers throw (ex::Crash with the packer's range text, or "ValueError: negative count").
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/ptx_compat.h"

namespace korrin {

struct PlugLibrary;
struct PlannedInsert;
struct TeacherSave;

namespace plugstate {

// The plug-in's own data found in REAPER's chunk: on success the description names the
// wrapping; on failure it is the reason and the payload is not to be used.
struct ChunkPayload {
  bool ok = false;
  Bytes payload;
  std::string description;
};

// One listed entry of a chunk-list state (offsets in the state).
struct ChunkEntry {
  std::uint64_t offset = 0;
  std::uint64_t size = 0;  // the entry's u32 BE size word, 56 or more
  Bytes flags;             // entry bytes 4 to 7
  Bytes form;              // entry bytes 20 to 23
  Bytes name;              // entry bytes 24 to 55, zero bytes kept
};

struct ChunkListing {
  std::vector<ChunkEntry> entries;
  std::uint64_t stop = 8;  // where listing ended
};

// What all the teachers of one maker share: the plug-in's data at the start of the body of a
// second entry behind a Complete Controls State entry, in the form "doc" (the data chunk_payload
// gives) or "pair" (REAPER's VST3 pair with its lengths), followed by a trailer.
struct MakerFrame {
  bool matched = false;       // the save's state was explained by the frame
  bool product_code = false;  // the entry's form code is the product code of the identity bytes
  Bytes form_code;
  Bytes name;
  std::string form;  // "doc" or "pair"
  Bytes trailer;
  friend bool operator==(const MakerFrame&, const MakerFrame&) = default;
};

// The shape of a teacher's chunk list that build_chunk_list writes again.
struct ChunkFrame {
  Bytes flags;                // the first entry's flags word
  bool identity_code = false;  // the form code is the product code of the identity bytes
  Bytes form;                 // the first entry's form code (empty with identity_code)
  Bytes name;                 // the first entry's 32-byte name
  int tail_kind = 0;          // 0 nothing follows; 1 a kept second entry; 2 zero bytes
  Bytes kept_entry;           // kind 1: the second entry with its identity bytes zeroed
  std::int64_t tail_count = 0;  // kind 2: the zero tail's length minus the first entry's size
  Bytes juce_prefix;          // the "juce" body before "VC2!" of the elck and juce pair
  std::string code_source;    // not read here
};

ChunkPayload chunk_payload(std::string_view chunk, bool is_vst3);

// The size as u32 BE, then the four parts unchecked; a size of 2^32 or more throws ex::Crash.
Bytes chunk_entry(std::uint64_t size, std::string_view flags, std::string_view identity,
                  std::string_view form, std::string_view name);

// The chunk list of the payload in the frame, without the trailing zero word. A zero tail that
// would be negative throws ex::Crash "ValueError: negative count".
Bytes build_chunk_list(std::string_view payload, std::string_view identity, const ChunkFrame& frame);

// Whether build_chunk_list can write this payload in the frame without throwing.
bool chunk_list_fits(std::string_view payload, std::string_view identity, const ChunkFrame& frame);

// True when the state is longer than 3 bytes and its last four bytes are zero.
bool ends_with_zero_word(std::string_view state);

// REAPER's chunk put into the teacher save's chunk list, when the save's own chunk rebuilds its
// state byte for byte. Answers false for anything it cannot do; reads FALTRIX_CONTAINER and,
// through chunk_payload, FALTRIX_DPLUGVST3.
bool unwrap_container(const PlugLibrary& lib, const PlannedInsert& insert, const TeacherSave& save,
                      Bytes& state);

ChunkListing chunk_list(std::string_view state);

// Whether the state (without its zero word) has a shape build_chunk_list writes again; the
// frame is reset first and is not to be used on false.
bool recognise_frame(std::string_view state, ChunkFrame& frame);

// Whether the bytes are REAPER's VST3 pair: u32 LE c, u32 LE 1, the component, u32 LE k, u32 LE
// 0, the controller, ending there.
bool is_vst3_pair(std::string_view state);

// The body of a maker's entry from REAPER's chunk: form "doc" is the data (when ok) and the
// trailer; any other form the VST3 pair's lengths and states, then the trailer. False leaves
// out untouched.
bool frame_payload(std::string_view form, std::string_view trailer, std::string_view reaper_state,
                   bool ok, std::string_view data, Bytes& out);

// A field's bytes when it is of the text or bytes kind, else empty (the first field of the name).
Bytes save_bytes(const TeacherSave& save, std::string_view field);

}  // namespace plugstate
}  // namespace korrin
