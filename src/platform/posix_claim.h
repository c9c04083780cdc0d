// Private to the POSIX platform code: what the lock file of a claim (platform/process.h)
// records of the folder its run made, and when that record proves that the folder standing at
// the path now is that very one, the only folder a later run may remove as a killed run's.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace korrin::platform {

// What tells a folder from any other that stands at its path later: its device and inode, and
// the moment it was made (an inode number is given again to the next new entry once a folder
// is removed, its birth time never). A part the system does not give is not known: a file
// system that keeps no birth time (ext2 with 128-byte inodes, NFSv3) gives none, or a time of 0.
struct FolderIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  bool has_inode = false;
  std::int64_t born_s = 0;
  std::uint32_t born_ns = 0;
  bool has_birth = false;
};

// The line a lock file holds for its run's claim on the folder of that identity: "claimed
// dev=D ino=I born=S.N", a part not known written "none", and a line feed.
std::string claim_record(const FolderIdentity& identity);

// Whether the text a lock file holds proves that the folder of the identity is the one its run
// made: the identity is whole (device, inode and a birth time known) and the text records
// exactly it. A folder whose identity is not whole is never proven, whatever the text says.
bool claim_proves(std::string_view recorded, const FolderIdentity& now);

// Whether the text is one this program writes into a lock file: nothing yet (its run has just
// made the file), or one claim line.
bool claim_form(std::string_view text);

}  // namespace korrin::platform
