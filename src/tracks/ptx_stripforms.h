// Module stripforms: the places in a track's mixer strip that track builders and other steps
// rewrite, each found and proved by a reader of its own.
//
// A new audio track's strip is copied from the strip of an empty track that Pro Tools 2026
// saved; read_audio_strip proves that a strip still has exactly that form and hands back every
// part a builder rewrites (name block, width run, counters and GUIDs, input path, flags,
// number, folder), so that nothing is searched for twice. read_strip_mute finds the three
// bytes that hold an audio-form track's mute; set_mono_aux_input gives a new mono aux track
// its input path. The readers change nothing; every node they answer belongs to the caller's
// tree and must not outlive it.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "runtime/ptx_compat.h"
#include "session/ptx_ptxtree.h"
#include "session/ptx_sessread.h"

namespace korrin {

// The parts of an empty audio track's strip (0x261c) that a builder rewrites.
struct AudioStripParts {
  Node* strip = nullptr;                // the 0x261c
  Node* head = nullptr;                 // its 0x261b
  Node* run_after_head = nullptr;       // part 2 of the strip: the track's place among the 0x1014
  Node* last_run = nullptr;             // part 4 of the strip: the place again at +17
  Node* name_block = nullptr;           // the 0x2619
  Node* width_run = nullptr;            // part 2 of the 0x261b: width - 1, the input byte
  Node* inserts = nullptr;              // the 0x2627
  Node* counters_run = nullptr;         // the run right after the last 0x260d
  std::uint64_t input_path_offset = 0;  // always 53
  Bytes input_path;
  Bytes input_id;                 // 12 bytes
  std::uint64_t guid_offset = 0;  // just after the input path, plus 32
  std::vector<Bytes> guids;       // ten 16-byte GUIDs
  Node* flag_run = nullptr;       // the 0x2015's second part
  Node* end_flag_run = nullptr;   // the 0x2015's last part, 8 bytes
  Node* number_run = nullptr;     // the 4-byte run after the 0x2434
  Node* folder_run = nullptr;     // the last part of the 0x200b
  std::uint64_t folder_end = 0;   // just after the folder run's string list
};

// Proves that the strip is an empty audio track's as Pro Tools 2026 saves it, carrying this
// name (at the start of its name block) and this 12-byte track id (three times in the name
// block's runs), and answers its parts. ex::Refuse with the context and the first check that
// fails; the string-list refusals pass through unchanged.
AudioStripParts read_audio_strip(Node& strip, std::string_view name, std::string_view track_id,
                                 std::string_view context);

// One byte of a track's mute.
struct MutePlace {
  Node* run = nullptr;
  std::uint64_t offset = 0;
};

// The three bytes that hold the mute of an audio-form track, and its state (0 or 1).
struct StripMute {
  std::array<MutePlace, 3> places;
  std::uint8_t state = 0;
};

// The mute places of the strip whose 0x261b (the strip's first part) is given: bytes +5 and +91
// of the first 0x260d's 0x1029 run and byte +26 of its second 0x260a's run. The caller writes
// a new state into the three places. ex::Refuse with the context when the first 0x260d is not
// an audio strip's output slot or the three bytes disagree.
StripMute read_strip_mute(const Node& head, std::string_view context);

// Sets the input of the mono aux track of that name (the first of the name in the table) to
// the first mono I/O path of that name, once the aux's input field is still empty as a new aux
// holds it: the path's name and id go into the strip's counters-and-GUIDs run, which grows by
// the name's length. Refusals and internal errors carry no context: ex::Crash "ValueError: " +
// the name's repr + " is not in list" when no track has the name, "IndexError: list index out
// of range" when the track has no strip, no mono path has that name, or the strip has no
// 0x261b or no 0x260d in it; ex::Refuse when the track is not a mono aux or its input field is
// not empty. Nothing is changed by a failure. Returns the track's place in the lists.
std::size_t set_mono_aux_input(const std::vector<NameListEntry>& entries, const std::vector<Node*>& strips,
                        const std::vector<IoPathName>& paths, std::string_view aux_name,
                        std::string_view path_name);

}  // namespace korrin
