// A cap on the size of every file this process writes, which makes a write past it fail as a full
// disk makes it fail (EFBIG; SIGXFSZ is ignored meanwhile), so that a test can show what a write
// the disk does not take leaves behind. Lifted when the object goes. POSIX only.
#pragma once

#ifndef _WIN32
#include <signal.h>
#include <sys/resource.h>

#include <cstdint>

#include <gtest/gtest.h>

namespace korrin::testing {

class FileSizeCap {
 public:
  explicit FileSizeCap(std::uint64_t bytes) {
    ignore_.sa_handler = SIG_IGN;
    ::sigaction(SIGXFSZ, &ignore_, &old_action_);
    EXPECT_EQ(::getrlimit(RLIMIT_FSIZE, &old_limit_), 0);
    struct rlimit small = old_limit_;
    small.rlim_cur = static_cast<rlim_t>(bytes);
    EXPECT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  }
  ~FileSizeCap() {
    ::setrlimit(RLIMIT_FSIZE, &old_limit_);
    ::sigaction(SIGXFSZ, &old_action_, nullptr);
  }
  FileSizeCap(const FileSizeCap&) = delete;
  FileSizeCap& operator=(const FileSizeCap&) = delete;

 private:
  struct rlimit old_limit_ {};
  struct sigaction ignore_ {}, old_action_ {};
};

}  // namespace korrin::testing
#endif
