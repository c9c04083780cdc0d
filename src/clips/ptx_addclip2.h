// Module addclip2: putting an audio file into a session, and knowing whether it is there.
//
// A session names every audio file it uses in its top-level 0x1004: a count, a path tree (a
// leaf block 0x103a) with one entry per file and per volume root and folder on the way to it,
// one 0x1003 file record per file in the order of the file entries, then a second count and a
// second 0x103a. This part of the module reads and writes the path tree and tells whether a
// probed audio file is already one of the session's files, and which one; every clip step
// asks before it places a file.
//
// Adding a file (add_file) puts its format code and sample format into the session-wide lists
// of 0x2519, its volume into 0x0f3d when the volume is new, its path into the path tree and a
// new 0x1003 file record into 0x1004, and its whole-file clip into the clip list 0x262a, with
// every clip number the playlists hold moved up behind it.
//
// The path tree's entries come in a fixed order, which the reader enforces: first the front
// (folder and file entries; each file's parent a front folder before it), then the chains,
// each a volume root followed by its folders from the root down, each naming the entry before
// it. Every chain ends at the parent of exactly one front folder, so that a front folder read
// upward names its whole path.
#pragma once

#include <cstdint>
#include <deque>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "session/ptx_clipindex.h"
#include "runtime/ptx_compat.h"

namespace korrin {

struct AudioProbe;
struct Node;
class Tree;
namespace ac {
class Machine;
}

namespace addclip2 {

inline constexpr std::int32_t kPathRoot = 0;
inline constexpr std::int32_t kPathFolder = 1;
inline constexpr std::int32_t kPathFile = 2;

// One entry of a path tree.
struct PathEntry {
  std::int32_t kind = 0;         // 0 volume root, 1 folder, 2 file
  PathEntry* parent = nullptr;   // an entry of the same tree, or none
  Bytes name;                    // the root text, folder name or file name, as stored
  Bytes text;                    // 4 bytes: a root's volume serial, 0 for a folder, "EVAW"/"FFIA"
};

// A parsed path tree; it owns its entries.
struct PathTree {
  std::deque<PathEntry> storage;           // an entry never moves once made
  std::vector<PathEntry*> entries;         // in list order
  std::vector<PathEntry*> front_folders;   // the folder entries of the front, in order
  std::vector<std::vector<PathEntry*>> chains;  // each from its root down
  std::uint64_t front_count = 0;  // entries before the first root (all of them when none)

  // A new entry in the storage; the caller places it in the entries where the format wants it.
  PathEntry* push_entry(std::int32_t kind, PathEntry* parent, Bytes name, Bytes text);
};

// Resets the tree and fills it from the run of a 0x103a. ex::Refuse with the "0x103a: "
// messages of a form not taught; ex::Crash "struct.error: unpack_from requires a buffer of at
// least 4 bytes" for a run shorter than 4 bytes; read_pt_string's refusals for a name past the
// run.
void read_path_tree(std::string_view run, PathTree& tree);

// The run of a 0x103a holding the entries in order; a tree read and written again gives the
// same bytes. ex::Crash "KeyError: an entry's parent is not in the list" for a parent not in
// the list, and the struct.error texts of counts and names past 32 bits.
Bytes write_path_tree(const std::vector<PathEntry*>& entries);

// The index of the entry in the list; ex::Crash "KeyError: an entry's parent is not in the
// list" when it is not there.
std::uint64_t entry_index(const std::vector<PathEntry*>& list, const PathEntry* entry);

// Whether the session holds the probed file, and when it does its file number (its place in
// the 0x1003 list).
struct WavEntry {
  bool held = false;
  std::uint32_t file_number = 0;
};

// Names are compared with A to Z lowered. ex::Refuse when the 0x1004 and its path tree do not
// have the form taught, when the file is named more than once, or when its record does not
// describe it; ex::Crash "struct.error: unpack_from requires a buffer of at least 4 bytes" for
// a file record whose first run is shorter. Edits nothing.
WavEntry check_wav_entry(const ClipIndex& index, const AudioProbe& probe);

// The names of the audio files the session holds (the file entries of its file list), with A
// to Z lowered. ex::Refuse and ex::Crash as check_wav_entry for a file list of another form.
std::set<Bytes> held_file_names(const ClipIndex& index);

// A block a step made and placed, with the label its report gives it.
struct AddedBlock {
  std::string label;
  Node* block = nullptr;
};

// What adding an audio file hands back to the clip steps.
struct AddedFile {
  // "0x0f3c volume" (only when a volume was added), "0x1003 audio file", "0x2629 clip".
  std::vector<AddedBlock> added;
  std::vector<std::string> notes;  // the edits, in the order made
  Bytes file_guid;                 // 16 bytes
  Bytes clip_guid;                 // 16 bytes
  Bytes clip_id;                   // 12 bytes
  Bytes file_id;                   // 12 bytes
  std::string file_id_source;      // where the file id came from
  Bytes umid;                      // 32 bytes
  std::string umid_source;         // where the UMID came from
  Bytes clip_name;                 // the whole-file clip's: the file name without its extension
  std::uint32_t length_bytes = 0;  // the bytes the length in frames takes, 1 to 4
  std::uint64_t clip_place = 0;    // where the whole-file clip entered the clip list
  std::uint64_t blocks_added = 0;  // blocks of the added blocks, nested ones included
  std::uint32_t file_number = 0;   // the new 0x1003's place: the file count before
  std::uint32_t clip_count_before = 0;
};

// The list with the value added, ascending, without repeats.
std::vector<std::uint32_t> sorted_with(const std::vector<std::uint32_t>& list, std::uint32_t value);

// Puts the probed file into the session's tree (edited in place; nothing is written) and fills
// the result; answers the ClipIndex of the tree as it was before the call. `plain` is the
// session's unscrambled bytes the tree was parsed from, `in_digest` the SHA-256 of the session
// bytes as the step received them (the file's identities are seeded with it; the step seeds its
// clips' ids with it too). ex::Refuse for a session or a file of a form not taught, ex::Crash for
// internal failures; the tree then holds the edits made before the failure, and the caller must
// not write it.
ClipIndex add_file(const ac::Machine& machine, Tree& tree, std::string_view plain,
                   std::string_view in_digest, const AudioProbe& probe, AddedFile& result);

}  // namespace addclip2
}  // namespace korrin
