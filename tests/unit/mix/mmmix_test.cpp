// The static mutes of the project's tracks: the first MUTESOLO line of a track counts, a track
// without one is not muted, and a value that is not a number fails the read.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mix/ptx_mmmix.h"
#include "support/project_models.h"

namespace korrin {
namespace {

std::string model_of(const std::string& tracks) { return testing::model_of_tracks(tracks); }
std::string track(const std::string& name, const std::string& lines) {
  return testing::track_text(name, lines);
}

TEST(mmmix, track_mutes) {
  const std::string model =
      model_of(track("a", "    MUTESOLO 1 0 0\n    MUTESOLO 0 0 0\n") + track("b", "") +
               track("c", "    MUTESOLO 0 0 0\n") + track("d", "    MUTESOLO 2.5 0 0\n") +
               track("e", "    MUTESOLO\n    MUTESOLO 1\n") + track("f", "    MUTESOLO 0.5\n") +
               track("g", "    MUTESOLO -1\n"));
  std::vector<mmmix::TrackMute> mutes;
  std::string error;
  ASSERT_TRUE(mmmix::track_mutes_cached(model, mutes, error)) << error;
  std::vector<std::string> got;
  for (const mmmix::TrackMute& m : mutes) got.push_back(m.name + (m.muted ? " muted" : ""));
  EXPECT_EQ(got, (std::vector<std::string>{"a muted", "b", "c", "d muted", "e", "f", "g muted"}));
  // The cache answers the same text with the same result.
  mutes.clear();
  ASSERT_TRUE(mmmix::track_mutes_cached(model, mutes, error));
  EXPECT_EQ(mutes.size(), 7u);

  EXPECT_FALSE(mmmix::track_mutes(model_of(track("x y", "    MUTESOLO on 0 0\n")), mutes, error));
  EXPECT_EQ(error, "track 'x y': MUTESOLO is not a number: 'on'");
}

}  // namespace
}  // namespace korrin
