// Module addsend: the send editor and its read-back companion.
//
// A track's strip (0x261c audio, 0x261e aux, 0x2621 instrument) holds eleven output slots
// 0x260d in its one 0x261b (in the 0x2621 itself for an instrument track): the main output and
// ten send slots. add_send replaces the first empty send slot by an assigned one naming a
// two-channel path of the I/O setup, with its level, pre-fader state, mute, pan or stereo
// knobs, and can set the input of the stereo aux track that the path feeds, whose input field
// must still be empty. It edits the caller's tree in place: the caller loads and proves IN,
// writes OUT, loads it again and compares what read_send_slots reads with what it asked for.
// A failure may leave the tree half edited; the caller drops it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "runtime/ptx_compat.h"
#include "session/ptx_ptxtree.h"

namespace korrin::addsend {

// What add_send wrote.
struct AddSendResult {
  std::vector<std::string> notes;
  std::int64_t slot = 0;  // 1 to 10
  std::uint32_t path_number = 0;
  Bytes path_id;  // 12 bytes
  std::int64_t track_index = 0;
  bool aux_input_set = false;
  std::uint64_t aux_index = 0;
};

// The send's values.
struct SendRequest {
  bool level_given = false;
  std::int32_t level = 0;  // tenths of a dB, -1440 off
  bool pre_fader = false;
  bool muted = false;
  std::int32_t pan = 0;  // -100 to 100, 0 for none
  bool stereo = false;   // two knobs even from a mono track
  std::int32_t left_knob = -100;
  std::int32_t right_knob = 100;
};

// Writes one send from the track into the first empty send slot, naming the first I/O path of
// that name, and, with an aux name, sets that aux track's input to the path. ex::Refuse for a
// form not taught, ex::Crash for the byte and list errors.
void add_send(Tree& tree, const std::string& track_name, const std::string& path_name,
              const std::optional<std::string>& aux_name, const SendRequest& request,
              AddSendResult& result);

// One send read back.
struct SendSlotReading {
  std::uint64_t slot = 0;  // 1 and up
  std::uint32_t path_number = 0;
  Bytes path_id;
  Bytes path_name;
  std::int32_t level = 0;
  // The pan knobs (-100 to 100): the left one, or the only one of a mono send, and the right
  // one of a stereo send (0 when none is written).
  std::int32_t left_knob = 0;
  std::int32_t right_knob = 0;
};

// An aux track's input read back.
struct AuxInputReading {
  Bytes name;
  Bytes path_id;
  std::int32_t marker = 0;  // 2 when add_send set the input
};

// Every assigned send slot of the track at that index and, with read_aux, the input of the aux
// track at aux_index.
void read_send_slots(const Tree& tree, std::uint64_t track_index, bool read_aux,
                     std::uint64_t aux_index, std::vector<SendSlotReading>& slots, bool& aux_read,
                     AuxInputReading& aux);

}  // namespace korrin::addsend
