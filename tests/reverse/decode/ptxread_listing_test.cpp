// What the clip, MIDI, group and video decoders read from the five real sessions, as
// ptxread_dump prints it after the model's dump: the golden listings keep every gain entry,
// clip gain index, MIDI chunk, row and placement, group, link and video record, so that a change
// in any of these decoders shows as a changed line.
#include "decode/ptx_ptxread_listing.h"

#include <string>

#include <gtest/gtest.h>

#include "support/plain_sessions.h"
#include "support/support.h"

namespace korrin::ptxread {
namespace {

TEST(PtxreadListing, RealSessionsMatchTheirListings) {
  if (korrin::testing::fixtures_dir().empty()) GTEST_SKIP() << "no fixtures";
  for (const auto& s : korrin::testing::real_sessions()) {
    const std::string plain = korrin::testing::plain_fixture(s.key);
    ASSERT_FALSE(plain.empty()) << s.key;
    const std::string text = listing_text(korrin::testing::data_of(plain), plain.size());
    EXPECT_TRUE(korrin::testing::matches_golden(std::string("reverse/ptxread_clips/") + s.key + ".txt", text));
  }
}

TEST(PtxreadListing, EmptyBytes) {
  const std::string none = listing_text(nullptr, 0);
  EXPECT_EQ(none.substr(0, none.find('\n')), "gain_entries 0 mismatch 0");
  EXPECT_NE(none.find("video_rate 0 quality -1"), std::string::npos);
}

}  // namespace
}  // namespace korrin::ptxread
