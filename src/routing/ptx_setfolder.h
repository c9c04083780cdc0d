// Module setfolder: REAPER folders as Pro Tools routing folders.
//
// The sends plan makes an aux track of a folder track whose children feed it and takes the
// children's main outputs away. write_folders, run among the tail steps once the tracks stand
// in the project's order, decides which of those aux tracks become routing folders and which
// tracks go inside them: a child goes in only when it feeds the folder, has lost its main
// output and stands right after the folder's aux track (or after the folder's earlier members);
// the first track that fails ends the folder, and the children left outside are noted.
//
// set_folders is the editor. It is taught one starting point, a session whose folder tree (the
// one top-level 0x210c) is empty. A routing folder is three marks: byte 0 of the last run of the
// folder track's row, in both copies of the track list 0x2519; byte 17 of the second run of the
// 0x2619 in the aux strip's 0x261b > 0x102d; and an entry of the folder tree naming the folder's
// and its members' ids. It proves IN, checks that every member stands where the folders put it,
// writes and reads its own output back; IN is never changed and no tree is handed on.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "record/ptx_runrecord.h"
#include "routing/ptx_mmsends.h"
#include "runtime/ptx_compat.h"
#include "session/ptx_ptxtree.h"

namespace korrin::setfolder {

// One folder to write: the aux track's name and its members' names in session order. A member
// may be a folder of the same request; its own members are then not listed here.
struct RoutingFolder {
  std::string name;
  std::vector<std::string> members;
};

// One 0x251a row of the track list.
struct TrackRow {
  Node* row = nullptr;
  std::uint32_t kind = 0;
  std::string name;
  std::uint64_t name_end = 0;  // just past the name in the row's first run: 6 + its length
};

// One row of the first copy of the track list as read back.
struct TrackRowReading {
  std::uint32_t kind = 0;
  std::string name;
  std::uint32_t folder_flag = 0;  // byte 0 of the row's last run
  std::string id;                 // the row's 8 id bytes in lower-case hex
};

// The track list and the folder tree of a session as read back.
struct FolderReading {
  std::vector<TrackRowReading> rows;
  // A folder entry's id to its members' ids, each 8 bytes in lower-case hex, in stored order.
  std::map<std::string, std::vector<std::string>> folders;
};

// A folder name to the number of tracks it holds at all depths.
using NestingCache = std::map<std::string, std::uint64_t>;
using FolderMap = std::map<std::string, std::vector<std::string>>;

// OUT with the folders written, in session order. The notes are emptied and get one line per
// folder. ex::Refuse for a session or request not taught, ex::Crash for an internal error.
Bytes set_folders(const Bytes& in, const std::vector<RoutingFolder>& folders,
                  std::vector<std::string>& notes);

// The rows of both copies of the one track list, in order, its form checked.
std::vector<TrackRow> read_track_rows(const Tree& tree);

// The bytes loaded into a fresh tree: the first copy of the track list and the folder tree.
FolderReading map_track_rows(const Bytes& bytes);

// The number of tracks the folder holds at all depths, stored in the cache; "folders that hold
// each other" once the nesting reaches 32 levels.
std::uint64_t check_nesting(const std::string& name, std::uint32_t depth, const FolderMap& folders,
                            NestingCache& cache);

// The one run of the session's one 0x210c.
Node* folder_tree_run(const Tree& tree);

// What the member search reads: the planned track order, the plan, and per candidate member
// its project number, the folder it feeds, whether its main output was taken away and whether
// it is an aux track.
struct MemberRow {
  std::uint32_t number = 0;
  std::uint32_t feeds = 0;
  bool output_taken = false;
  bool is_aux = false;
};
struct MemberSearch {
  const std::vector<std::string>* order = nullptr;
  const SendsPlan* plan = nullptr;
  std::map<std::string, MemberRow> members;
  std::map<std::string, std::size_t> position;  // the first place of each name in the order
  std::map<std::string, std::uint64_t> covered;  // a nested folder's name to the places it covers
};

// Appends the folder's direct members to out and returns the number of places of the order
// that its run covers (its members and, inside them, the runs of member folders).
std::uint64_t folder_descendants(MemberSearch& search, const std::string& folder,
                                 std::uint32_t number, std::vector<std::string>& out);

// The routing folders element: true when the pass may go on, false with the error text
// "setfolder: " and the editor's message (the session and the steps then as before).
bool write_folders(std::string_view model, Bytes& session, std::vector<std::string>& notes,
                   std::string& error, mm2ptx::ClipResult& result,
                   const std::vector<std::string>& order);

}  // namespace korrin::setfolder
