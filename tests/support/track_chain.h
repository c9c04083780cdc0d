// Test support: sessions grown from the shipped empty template one track-adding step at a time,
// and the checks every step's OUT must pass.
//
// proof_of says whether a session loads, covers its bytes, writes back through its index model
// and reads as a track list; tracks_of lists its tracks as "name:kind" texts; edited changes a
// stored session in its tree (and, when asked, its index model) and writes it again.
#pragma once

#include <functional>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "runtime/ptx_compat.h"
#include "session/ptx_ptxtree.h"
#include "session/ptx_tracklist.h"

namespace korrin::testing {

// The shipped empty session at 48000 Hz.
Bytes shipped_empty();
// The shipped empty session with a stereo audio track "Gtr", then the MIDI (kind 0) and
// instrument (kind 7) tracks named, in order.
Bytes gtr_and_midi(const std::vector<std::pair<Bytes, std::int32_t>>& midi);
// "no failure", or the first failure of the load with its proof, the coverage check and the
// track list read with any order and every kind allowed.
std::string proof_of(const Bytes& stored);
// The tracks as "name:kind", kind the kind's name ("audio", "aux", "master", ...), read with any
// order and every kind allowed.
std::vector<std::string> tracks_of(const Bytes& stored);
Bytes edited(const Bytes& stored, const std::function<void(Tree&)>& edit,
             const std::function<void(IndexModel&)>& edit_index = nullptr);
// Every block of the content id, in file order.
std::vector<Node*> all_with_id(const Tree& tree, std::int32_t ctype);
// The place of the track of that name in the session's track table; a test failure and 0 when
// it holds none.
std::size_t track_index(const Tree& tree, const Bytes& name);

}  // namespace korrin::testing
