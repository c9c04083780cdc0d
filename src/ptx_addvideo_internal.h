// Module addvideo, private: the stages the video track operation shares among its sources,
// for the module's sources and their tests. Not for other modules.
#pragma once

#include <cstdint>
#include <string>

#include "ptx_compat.h"
#include "ptx_ptxtree.h"
#include "ptx_videokind.h"

namespace korrin::addvideo_detail {

// The outcome of the volume check: the volume list, its count before the call, and the new
// volume record with its place among the volumes (none when the session lists the volume).
struct NewVolume {
  Node* list = nullptr;
  std::uint32_t old_count = 0;
  Node* record = nullptr;
  std::size_t place = 0;
};

// Checks the session's volume list (0x0f3d) and makes the file's volume record when the list
// lacks it; ex::Refuse "0x0f3d: the count is not the number of volumes", and for a new volume
// whose root sorts nowhere among the others.
NewVolume check_volume(Tree& tree, const VideoLocation& location);
// Inserts the new volume record at its place and counts it; the log line.
std::string place_volume(const NewVolume& volume, const VideoLocation& location);
// The path tree of the file: the u32 entry count and the entries (the file's folder, the file,
// the volume, the other folders from the top down); entries gets the count. ex::Crash
// "IndexError: list index out of range" for a file in no folder.
Bytes path_tree(const VideoLocation& location, const Bytes& file_type, std::uint32_t& entries);

}  // namespace korrin::addvideo_detail
