// The plug-in mapping on a real session's decoded inserts: ReipTest's FabFilter insert, with a
// REAPER cache file made by the test, is found by the cache line the driver prints and mapped by
// its VST3 compat id (by its VST2 id under --prefer-vst2); the cache dump lists every entry.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "decode/ptx_ptxread_inserts.h"
#include "revfx_capture.h"
#include "support/plain_sessions.h"
#include "support/support.h"
#include "write/ptx_revfx_build.h"
#include "write/ptx_revfx_cache.h"
#include "write/ptx_revfx_state.h"

namespace korrin {
namespace {

using testing::hex16;
using testing::RevfxScope;

TEST(RevfxSession, ReipTestsFabFilterInsertMapsThroughACacheFile) {
  if (testing::fixtures_dir().empty()) GTEST_SKIP() << "no fixtures";
  const std::string plain = testing::plain_fixture("RP");
  std::vector<PluginInsert> inserts;
  ptxread::read_plugin_states(testing::data_of(plain), plain.size(), inserts);
  ASSERT_EQ(inserts.size(), 3u);

  testing::TempDir dir;
  const std::string cache = (dir.path() / "c.ini").string();
  testing::write_file(cache, "[vstcache]\n"
                             "FabFilter Pro-Q 3.dll=x,1179726704,Pro-Q 3 (FabFilter)\n"
                             "FabFilter Pro-Q 3.vst3=x,1{" + hex16("VSTFQ3ppro-q 3") +
                                 "},Pro-Q 3 (FabFilter)\n");
  for (const bool vst3 : {true, false}) {
    SCOPED_TRACE(vst3 ? "--prefer-vst3" : "--prefer-vst2");
    RevfxScope scope;
    revfx::state().prefer_vst3 = vst3;
    EXPECT_EQ(revfx::load_plugin_cache(cache, dir.path().string(), dir.path().string()), 2);
    RevCounts counts;
    RevNotes notes;
    revfx::match_cache(inserts, {}, counts, notes);
    const std::string line =
        vst3 ? "    FabFFQ3p -> VST3: Pro-Q 3 (FabFilter)                      [VST3 compat id (--prefer-vst3)]\n"
             : "    FabFFQ3p -> VST: Pro-Q 3 (FabFilter)                       [VST2 id]\n";
    EXPECT_EQ(scope.text.substr(0, scope.text.find('\n') + 1), "  plug-in cache: 2 entries from " + cache + "\n");
    EXPECT_NE(scope.text.find(line), std::string::npos) << scope.text;
    scope.text.clear();
    revfx::dump_cache();
    EXPECT_NE(scope.text.find("Pro-Q 3 (FabFilter)"), std::string::npos) << scope.text;
  }
}

}  // namespace
}  // namespace korrin
