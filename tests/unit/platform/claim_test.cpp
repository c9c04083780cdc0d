// The POSIX claim's proof of a folder: when the line a killed run's lock file holds proves that
// the folder standing at its path is the one that run made, the only folder a later run may
// remove. The identities are given as the system would give them, so that a file system that
// keeps no birth time (ext2 with 128-byte inodes, NFSv3) is shown without one.
#include "platform/posix_claim.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace korrin {
namespace {

using platform::FolderIdentity;

FolderIdentity whole() {
  FolderIdentity id;
  id.device = (std::uint64_t{259} << 32) | 3;
  id.inode = 1835012;
  id.has_inode = true;
  id.born_s = 1767096000;
  id.born_ns = 123456789;
  id.has_birth = true;
  return id;
}

// The folder the killed run made, and what a later look at its path may find.
TEST(Claim, only_a_whole_identity_recorded_exactly_proves_the_folder) {
  const FolderIdentity made = whole();
  FolderIdentity no_birth = made;
  no_birth.has_birth = false;
  no_birth.born_s = 0;
  no_birth.born_ns = 0;
  FolderIdentity no_inode = made;
  no_inode.has_inode = false;
  FolderIdentity born_later = made;  // the inode given again to a folder made later
  born_later.born_s += 60;
  FolderIdentity other_inode = made;
  other_inode.inode += 1;

  EXPECT_EQ(platform::claim_record(made),
            "claimed dev=1112396529667 ino=1835012 born=1767096000.123456789\n");
  EXPECT_EQ(platform::claim_record(no_birth), "claimed dev=1112396529667 ino=1835012 born=none\n");
  EXPECT_EQ(platform::claim_record(no_inode),
            "claimed dev=1112396529667 ino=none born=1767096000.123456789\n");

  const struct {
    const char* what;
    std::string recorded;
    FolderIdentity now;
    bool proven;
  } cases[] = {
      {"the very folder", platform::claim_record(made), made, true},
      {"another folder given the freed inode", platform::claim_record(made), born_later, false},
      {"another inode", platform::claim_record(made), other_inode, false},
      // Without a birth time the freed inode's next folder looks the same: never proven.
      {"no birth time, recorded so", platform::claim_record(no_birth), no_birth, false},
      {"no birth time, recorded as a time of 0 (an older run)",
       "claimed dev=1112396529667 ino=1835012 born=0.0\n", no_birth, false},
      {"no birth time now, one recorded", platform::claim_record(made), no_birth, false},
      {"no inode", platform::claim_record(no_inode), no_inode, false},
      {"the line without its line feed", "claimed dev=1112396529667 ino=1835012 born=1767096000.123456789",
       made, false},
      {"a lock file that records no claim", "", made, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(platform::claim_proves(c.recorded, c.now), c.proven);
  }
}

// What a lock file of this program's holds: nothing yet, or one claim line; anything else at
// that name is someone else's.
TEST(Claim, a_lock_file_of_this_program_holds_nothing_or_one_claim_line) {
  EXPECT_TRUE(platform::claim_form(""));
  EXPECT_TRUE(platform::claim_form(platform::claim_record(whole())));
  EXPECT_TRUE(platform::claim_form("claimed dev=1 ino=none born=none\n"));
  for (const std::string& other : std::vector<std::string>{
           "claimed\n", "claimed dev=1 ino=2 born=3.4", "claimed dev=1\nclaimed dev=2\n",
        "my notes\n", "claimed " + std::string(300, 'x') + "\n"}) {
    SCOPED_TRACE(other);
    EXPECT_FALSE(platform::claim_form(other));
  }
}

}  // namespace
}  // namespace korrin
