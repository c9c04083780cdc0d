// For the tests of the timeline writers (tempo, markers, master, colours): what a writer leaves,
// and a real session loaded in-process into a fresh conversion state.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "base/ptx_revcounts.h"
#include "convert/ptx_revconv_load.h"
#include "convert/ptx_revconv_state.h"
#include "convert/ptx_revdecoders.h"
#include "support/plain_sessions.h"
#include "support/support.h"

namespace korrin::revtest {

// A writer's text and the parts of the conversion state it fills.
struct TimelineWritten {
  std::string text;
  RevTimeline timeline;
  RevCounts counts;
  RevNotes notes;
};

// Resets the conversion state and loads the real session with the session decoders bound (the
// caller's test restores the stand-ins, as RevTest does).
inline ::testing::AssertionResult load_real(const testing::RealSession& session) {
  revdecoders::bound() = revdecoders::built();
  revconv::reset_state();
  RevOptions options;
  options.input = (testing::fixtures_dir() / session.path).string();
  int result = -1;
  if (revconv::load_session(options, result)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << session.name << " did not load";
}

}  // namespace korrin::revtest
