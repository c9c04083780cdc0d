// What the session decoders read from the five real sessions, as the dump tool prints it: the
// golden listings keep every region, placement, MIDI region, track row, strip, view, colour and
// setting, so that a change in any decoder shows as a changed line.
#include "decode/ptx_ptxread_dump.h"

#include <string>

#include <gtest/gtest.h>

#include "support/plain_sessions.h"
#include "support/support.h"

namespace korrin::ptxread {
namespace {

TEST(PtxreadDump, RealSessionsMatchTheirListings) {
  if (korrin::testing::fixtures_dir().empty()) GTEST_SKIP() << "no fixtures";
  for (const auto& s : korrin::testing::real_sessions()) {
    const std::string plain = korrin::testing::plain_fixture(s.key);
    ASSERT_FALSE(plain.empty()) << s.key;
    const std::string text = dump_text(korrin::testing::data_of(plain), plain.size());
    EXPECT_TRUE(korrin::testing::matches_golden(std::string("reverse/ptxread/") + s.key + ".txt", text));
  }
}

TEST(PtxreadDump, EmptyAndShortBytes) {
  const std::string none = dump_text(nullptr, 0);
  EXPECT_EQ(none.substr(0, none.find('\n')), "walk 0 regions 0 midi_regions 0 tracks 0 midi_tracks 0");
  std::string z(100, 'Z');
  z[17] = 0;  // little-endian
  EXPECT_NE(dump_text(korrin::testing::data_of(z), z.size()).find("walk 1"), std::string::npos);
}

}  // namespace
}  // namespace korrin::ptxread
