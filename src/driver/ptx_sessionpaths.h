// Module sessionpaths: the step that moves the folder paths of the empty-session template to
// the new session's folder.
//
// The template remembers the folder it was saved in: every audio track's folder (0x200b), the
// folder lists of its save history with the session file's name (0x2067) and its bounce folder
// (0x204b) name it as lists of path components. The step rewrites every one of them to the new
// session's folder, renames the session file the history names to the new session's name,
// reads the written session back to prove that every list now begins with the new folder, and
// says what it made in one note. It changes bytes inside those blocks' raw runs and nothing
// else, but for the I/O settings file its rate block names (0x1028), which it names in the
// new folder's way when the template names it the other platform's way, so that the session
// names every path of one platform.
//
// The template's lists begin with a drive ("c:\") or with the volume its save history names
// (the startup disk of a template named the Mac way).
//
// A folder-path list here: a u32 count of 1 to 64 components, then each component as a u32
// length of 0 to 1024 and its bytes, all little-endian; the first component a drive ("c:\") or
// a known text. This is a wider form than the string lists the track readers accept.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "runtime/ptx_compat.h"

namespace korrin::sessionpaths {

// One folder-path list found in a raw run: where its count stands, its components, and the
// offset just after its last component.
struct FolderList {
  std::uint64_t start = 0;
  std::vector<Bytes> components;
  std::uint64_t end = 0;
};

// Replaces the bytes [start, end) of one raw run.
struct ByteEdit {
  std::uint64_t start = 0;
  std::uint64_t end = 0;
  Bytes replacement;
};

// The sessionpaths step. IN is the stored (scrambled) session, folder the session folder,
// name the session name without extension. Returns OUT and appends exactly one note; IN is not
// changed. ex::Refuse and ex::Crash with the step's messages (the load's and the drive path's
// failures pass through); on a failure no note is added.
Bytes sessionpaths(const Bytes& in, std::string_view folder, std::string_view name,
                   std::vector<std::string>& notes);

// The I/O settings file the rate block of every empty-session template names, the Mac way (the
// templates' own: from the startup disk down) or the Windows way (from the drive down). Both
// lists are 91 bytes long, so that the rate block's run keeps its 118 bytes and its Pan Depth
// its place when one stands for the other.
const std::vector<Bytes>& io_settings_file(bool windows_way);

// Every folder-path list of the run, in order of position; the first component must be a drive
// (an ASCII letter, ':' and '\') or equal one of the known texts. Never throws.
std::vector<FolderList> parse_folder_list(std::string_view run, const std::vector<Bytes>& known);

// Every list of every raw run of the blocks 0x200b, then 0x2067, then 0x204b, as (content id,
// path): the components joined with '\' and each pair of backslashes then made one. Throws what
// ptxtree::load_tree_or_raise throws.
std::vector<std::pair<std::int32_t, Bytes>> session_folder_paths(const Bytes& session,
                                                                 const std::vector<Bytes>& known);

// The list form of the parts. ex::Crash "struct.error: 'I' format requires 0 <= number <=
// 4294967295" for a count or a length of 2^32 or more.
Bytes pack_string_list(const std::vector<Bytes>& parts);

// Applies the edits of one run, last first (sorted by start, end and replacement bytes), so that
// every offset stays valid; edits of one run never overlap.
void apply_byte_edits(Bytes& run, std::vector<ByteEdit> edits);

}  // namespace korrin::sessionpaths
