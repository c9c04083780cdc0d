// Module sessionrepair: a session read past the place where its file breaks.
//
// A session file has no table of contents, but every block tells its own length, the pointer
// block names the offset where the last top-level block (the offset index) begins, a list block
// counts its entries, and the offset index names the offsets of many blocks. A file that lost
// bytes (a copy that dropped some), gained bytes or had a run overwritten keeps nearly all of its
// blocks whole: only their places are off, and so is the XOR key of every byte after a loss or a
// gain, since the key follows the position in the file. The loader finds where the blocks break,
// reads the blocks after the break at the offsets the session gives them (with their own key),
// and leaves out only what the break itself took: an entry of a list, or the body of the one
// block it lay in, each named as lost.
#pragma once

#include <cstdint>
#include <vector>

namespace korrin {

// The mark a MIDI chunk record begins with ("MdChun"), in the body of a MIDI chunk list: the
// mark, two bytes, a u32 length, then that many bytes (the chunk's note list first).
inline constexpr uint8_t kChunkRecordMark[6] = {'M', 'd', 'C', 'h', 'u', 'n'};

// A part of a session that its file lost or that could not be read, in the offsets of the
// session as the loader holds it (those its blocks and its offset index name).
struct LostPart {
  uint64_t from = 0;  // the part is [from, to)
  uint64_t to = 0;
  // The content ids of the blocks it lay in, outermost first; empty at the top level.
  std::vector<uint16_t> path;
  uint16_t parent_id = 0;  // the content id of the block it lay in; 0 at the top level
  uint16_t entry_id = 0;   // the content id of the blocks it held, where known (0: not known)
  uint32_t entries = 0;    // how many such blocks it held, where known (0: not known)
  // The part is the body of one block of `entry_id` whose header was read: the block is kept
  // with an empty body, so that the entries after it keep their numbers.
  bool body_only = false;
  // The block whose header the head reading finds where the part begins (0: none), and its end.
  uint16_t first_id = 0;
  uint64_t first_end = 0;
  // Where the entries the part lost stand now, each kept as an empty entry (the block whose body
  // was lost, or the empty entries put in place of lost ones); empty when none is kept.
  std::vector<uint64_t> entry_offsets() const;
};

// One place where the file breaks.
struct SessionBreak {
  enum class Kind : uint8_t {
    Missing,     // `bytes` bytes were lost from the file there
    Extra,       // `bytes` bytes that are no part of the session stand there
    Unreadable,  // `bytes` bytes there no longer hold what the session stored
    EndMissing,  // the file ends inside a block: `bytes` bytes follow the last whole block
    Unplaced,    // the blocks break there, and what follows could not be placed again
  };
  Kind kind = Kind::Unplaced;
  uint64_t file_at = 0;  // the offset in the file (as stored) where the break lies
  uint64_t bytes = 0;
  std::vector<LostPart> lost;
  // From the session offset `resumes_at` on, a block stands `shift` bytes later in the session
  // than in the file (Missing: shift > 0; Extra: shift < 0).
  uint64_t resumes_at = 0;
  int64_t shift = 0;
};

struct SessionDamage {
  uint64_t file_size = 0;
  std::vector<SessionBreak> breaks;
  bool found() const { return !breaks.empty(); }
  // Whether a lost part overlaps [from, to) of the session.
  bool touches(uint64_t from, uint64_t to) const;
  // The file offset of a session offset (the two differ past a loss or a gain of bytes).
  uint64_t file_offset(uint64_t session_offset) const;
  // The offsets of the empty entries that stand for lost entries of blocks of `parent_id`, in
  // offset order.
  std::vector<uint64_t> lost_entries(uint16_t parent_id) const;
};

// The session of a stored file whose blocks break. `plain` holds the file's bytes with the XOR
// layer taken off each where it stands (the header selects the key); it is replaced by the session as far as it reads: the
// bytes before the break as they are, those after it at their session offsets (each taken off
// with the key of that offset), every lost part zero bytes (a lost entry of a counted list stands
// as an empty entry of its kind, so that the entries after it keep their numbers). Nothing is
// changed, and no break named, for a file whose blocks, pointer block and offset index agree.
// A little-endian session only; another one is left as it is.
SessionDamage repair_session(std::vector<uint8_t>& plain);

}  // namespace korrin
