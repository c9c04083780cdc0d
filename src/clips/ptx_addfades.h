// Module addfades: the editing step that writes fades in, fades out and crossfades into every
// lane (0x1052 playlist) of one name.
//
// A session keeps every clip fade of its playlists in one fade list, the top-level 0x2630: a
// count, then one 0x262f per fade holding a fade record. A lane names a fade by its number in
// that list through a fade row: a 0x1050 whose 0x104f run holds kind 1, the fade's number and
// its place, standing next to the clip row (kind 3) or between the two clip rows it shapes.
//
// A caller asks for fades in request texts (in@START+LENGTH, out@END-LENGTH,
// x@SPLICE-PRE+POST, each with an optional :SHAPE). The step parses every request before it
// reads the session, proves IN, reads the fade list, the clip list, the file list and every
// lane of the name, checks each request against the clips there, appends a record to the fade
// list and a row to the lane per fade, writes OUT checked and finds every fade again in OUT
// read afresh. Any failure is the whole call's: the caller keeps the bytes it passed in.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "session/ptx_cliplist.h"
#include "runtime/ptx_compat.h"
#include "session/ptx_ptxtree.h"

namespace korrin {

// Kinds of a fade, as the record's kind byte and a request hold them.
inline constexpr std::uint32_t kFadeCross = 1;
inline constexpr std::uint32_t kFadeOut = 2;
inline constexpr std::uint32_t kFadeIn = 3;
// Slopes, as the record's slope byte holds them.
inline constexpr std::uint32_t kSlopeEqualPower = 1;
inline constexpr std::uint32_t kSlopeEqualGain = 2;
inline constexpr std::uint32_t kSlopeNone = 3;

// One fade record of the fade list as read.
struct SessionFade {
  std::uint32_t kind = 0;
  std::uint32_t slope = 0;
  BigInt pre;    // samples of the fade before its place
  BigInt total;  // the fade's whole length in samples
  std::uint32_t type1 = 0;
  std::int32_t value1 = 0;
  std::uint32_t type2 = 0;  // 0 and 0 for a fade out, whose record holds one shape
  std::int32_t value2 = 0;
};

// True with every field filled when the bytes are a fade in, fade out or crossfade record of
// the taught layout; false for anything else (the fields are then not to be used). Never
// throws.
bool read_fade_record(std::string_view record, SessionFade& out);

// One parsed request.
struct FadeSpec {
  std::uint32_t kind = 0;  // kFadeCross, kFadeOut or kFadeIn
  BigInt place;            // the clip's start (in), end (out) or the splice (x)
  BigInt pre;              // 0 (in), the length (out), PRE (x)
  BigInt total;            // the length (in, out), PRE + POST (x)
  std::uint32_t slope = 0;
  std::int32_t type1 = 0;
  std::int32_t value1 = 0;
  std::int32_t type2 = 0;
  std::int32_t value2 = 0;
};

// The request as a FadeSpec; ex::Refuse with one of the grammar's four messages otherwise.
FadeSpec parse_fade_spec(std::string_view request);

// Each audio file's length in samples, in file-number order, from the 0x1001 of every 0x1003
// of the top-level 0x1004. ex::Refuse "a 0x1001 is not 31 bytes" and the run and top-level
// refusals; ex::Crash "IndexError: list index out of range" for a 0x1003 without a 0x1001.
std::vector<BigInt> read_file_list(const Tree& tree);

// One row of a lane as read.
struct PlaylistRow {
  Node* row = nullptr;  // the 0x1050
  std::uint32_t kind = 0;  // 3 clip, 1 fade
  std::uint32_t number = 0;
  BigInt position;
  const ClipRecord* clip = nullptr;  // clip rows only
  bool is_fade = false;
  SessionFade fade;  // fade rows only
};

// The rows of a lane (a 0x1052) of the track name, in row order. `read` says for each fade of
// the list whether its record was read. ex::Refuse for a lane or a row of a form not taught,
// a clip number past the clip list, or a fade not in the list or not read.
std::vector<PlaylistRow> read_playlist_rows(const Node& playlist, std::string_view track_name,
                                            const ClipList& clips,
                                            const std::vector<SessionFade>& fades,
                                            const std::vector<bool>& read);

// One fade the step wrote.
struct WrittenFade {
  std::uint64_t lane = 0;  // among the lanes of the name, in tree order
  std::uint32_t kind = 0;
  BigInt place;
  BigInt pre;
  BigInt total;
  std::uint32_t slope = 0;
  std::int32_t type1 = 0;
  std::int32_t value1 = 0;
  std::int32_t type2 = 0;
  std::int32_t value2 = 0;
  std::uint32_t number = 0;  // in the fade list
};

// What write_fades did to the tree.
struct FadeWriteResult {
  std::vector<Node*> added;           // blocks made and put into the tree, in order
  std::vector<WrittenFade> written;   // in the order written
  std::uint64_t blocks_added = 0;     // blocks in the added subtrees
  ClipStore clips;                    // the clip records of the clip list
};

// Checks every request against the clips of every lane of the name and writes each fade into
// each lane: a record at the end of the fade list, a row beside its clips. Changes the tree in
// place (partly, when it refuses). ex::Refuse with the placement messages and those of the
// readers; ex::Crash only from the readers and packers it calls.
void write_fades(Tree& tree, std::string_view lane_name, const std::vector<FadeSpec>& requests,
                 FadeWriteResult& result);

namespace addfades {

// The step: OUT, with every request's fade written into every lane of the name. ex::Refuse
// (request texts, IN that does not prove, placement, OUT not found again) or ex::Crash
// (internal errors of the readers).
Bytes run(const Bytes& in, std::string_view lane_name, const std::vector<std::string>& requests);

// The record of a fade; ex::Refuse "a fade of T samples (P before its place) cannot be
// written" unless 0 < total < 2^32 and 0 <= pre <= total. Kind 1, 2 or 3.
Bytes pack_fade(std::uint32_t kind, std::uint32_t slope, const BigInt& pre, const BigInt& total,
                std::int32_t type1, std::int32_t value1, std::int32_t type2, std::int32_t value2);

// A clip's length on the track: its played length when it is stretched, else its length in
// its file. ex::Refuse when its stretch map was not read (its played length is not known).
BigInt clip_length_on_track(const ClipRecord& clip);

// File samples one track sample plays at the clip's start (or end): 1.0 unless it is
// stretched. ex::Refuse as clip_length_on_track; ex::Crash "ZeroDivisionError: float division
// by zero" for a segment of no width and BigInt::to_float's overflow.
double clip_edge_rate(const ClipRecord& clip, bool at_end);

// Whether every byte of the name lies in 0x20 to 0x7e: only such a lane is found again in OUT
// read afresh, so callers leave the fades of other names out with a note.
bool plain_ascii_name(std::string_view name);

}  // namespace addfades
}  // namespace korrin
