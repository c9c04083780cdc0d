// REAPER's plug-in caches: the VST and CLAP line grammars, identity and display texts, the
// order the cache files are looked for in (the session's folder last), the CLAP file beside the
// VST file, the installed test and the restored file names.
#include <gtest/gtest.h>

#ifndef _WIN32  // FIFOs are POSIX's
#include <sys/stat.h>
#endif

#include <cstdlib>
#include <string>
#include <vector>

#include "revfx_capture.h"
#include "platform/process.h"
#include "support/support.h"
#include "write/ptx_revfx_cache.h"
#include "runtime/ptx_sysutil.h"

namespace korrin {
namespace {

using testing::RevfxScope;

struct VstCase {
  const char* line = nullptr;
  bool taken = false;
  const char* file = nullptr;
  const char* name = nullptr;
  const char* bare = nullptr;
  const char* class_id = nullptr;
  std::uint32_t id = 0;
  bool instrument = false;
  bool vst3 = false;
  const char* ident = nullptr;
  const char* display = nullptr;
};

TEST(RevfxCache, VstLines) {
  const VstCase cases[] = {
      {"Pro-Q_3.vst3=00a1,1179736401{5653544651335066616266696C746572},Pro-Q 3 (FabFilter)", true,
       "Pro-Q_3.vst3", "Pro-Q 3 (FabFilter)", "Pro-Q 3", "5653544651335066616266696C746572",
       1179736401, false, true, "1179736401{5653544651335066616266696C746572}",
       "VST3: Pro-Q 3 (FabFilter)"},
      // mixed letter case in the class id is kept
      {"A.VST3=x,7{aBcDeF0123456789aBcDeF0123456789},A (M)", true, "A.VST3", "A (M)", "A",
       "aBcDeF0123456789aBcDeF0123456789", 7, false, true, "7{aBcDeF0123456789aBcDeF0123456789}",
       "VST3: A (M)"},
      // a short braced part: no class id; braces for a .vst3 file, angle brackets otherwise
      {"B.vst3=x,65{ABCD},Bee", true, "B.vst3", "Bee", "Bee", "", 65, false, true,
       "65{56535400000041626565000000000000}", "VST3: Bee"},
      {"b.dll=x,1094861636,Abcdefg", true, "b.dll", "Abcdefg", "Abcdefg", "", 0x41424344, false,
       false, "1094861636<56535441424344616263646566670000>", "VST: Abcdefg"},
      // instruments
      {"k.dll=x,5,Kontakt (NI)!!!VSTi", true, "k.dll", "Kontakt (NI)", "Kontakt", "", 5, true, false,
       "5<565354000000056B6F6E74616B740000>", "VSTi: Kontakt (NI)"},
      {"k.dll=x,5,!!!VSTi", true, "k.dll", "!!!VSTi", "!!!VSTi", "", 5, false, false,
       "5<56535400000005212121767374690000>", "VST: !!!VSTi"},
      // "<digits>" keys with and without ">", and a letter after "<"
      {"c.dll<1234>=x,9,Cee", true, "c.dll", "Cee", "Cee", "1234", 9, false, false, "9{1234}",
       "VST3: Cee"},
      {"c.dll<1234=x,9,Cee", true, "c.dll", "Cee", "Cee", "", 9, false, false,
       "9<56535400000009636565000000000000>", "VST: Cee"},
      {"c.dll<x12=x,9,Cee", true, "c.dll<x12", "Cee", "Cee", "", 9, false, false,
       "9<56535400000009636565000000000000>", "VST: Cee"},
      // commas in the name stay; field B's digits before other text count
      {"d.dll=x,12abc,Dee, the one", true, "d.dll", "Dee, the one", "Dee, the one", "", 12, false,
       false, "12<5653540000000C6465652C2074686520>", "VST: Dee, the one"},
      // dropped: id 0, letters, empty id, empty name, one comma, no "=", comment, section
      {"e.dll=x,0,Eee", false}, {"e.dll=x,abc,Eee", false}, {"e.dll=x,,Eee", false},
      {"e.dll=x,5,", false}, {"e.dll=x,5", false}, {"e.dll x,5,Eee", false},
      {";e.dll=x,5,Eee", false}, {"[vstcache]", false}, {"", false},
      // a file of 5 characters is not VST3
      {".vst3=x,5,Five", true, ".vst3", "Five", "Five", "", 5, false, false,
       "5<56535400000005666976650000000000>", "VST: Five"},
  };
  for (const VstCase& c : cases) {
    SCOPED_TRACE(c.line);
    const std::vector<revfx::PluginCacheEntry> got = revfx::parse_vst_cache(std::string(c.line) + "\r\n");
    ASSERT_EQ(got.size(), c.taken ? 1u : 0u);
    if (!c.taken) continue;
    const revfx::PluginCacheEntry& e = got[0];
    EXPECT_EQ(e.file, c.file);
    EXPECT_EQ(e.name, c.name);
    EXPECT_EQ(e.bare_name, c.bare);
    EXPECT_EQ(e.class_id, c.class_id);
    EXPECT_EQ(e.unique_id, c.id);
    EXPECT_EQ(e.instrument, c.instrument);
    EXPECT_EQ(e.vst3, c.vst3);
    EXPECT_FALSE(e.clap);
    std::string ident, display;
    revfx::cache_entry_ident(e, ident, display);
    EXPECT_EQ(ident, c.ident);
    EXPECT_EQ(display, c.display);
  }
}

TEST(RevfxCache, ClapSectionsAndIdTexts) {
  const auto got = revfx::parse_clap_cache(
      "_=ignored\n"  // before any section: the section name is empty
      "com.a.early=0|Early\n"
      "[Surge XT.clap]\n_=12345\norg.surge.xt=1|Surge XT\n"
      "[fx.clap]\r\n_=1\ncom.u-he.fx=0|Filter (u-he)\n; comment\n"
      "=1|no key\ncom.x=1\ncom.y=1|\n[open\ncom.z=2|Zed\n");
  ASSERT_EQ(got.size(), 4u);
  EXPECT_EQ(got[0].file, "");
  EXPECT_EQ(got[1].file, "Surge XT.clap");
  EXPECT_EQ(got[1].clap_id, "org.surge.xt");
  EXPECT_TRUE(got[1].instrument);
  EXPECT_EQ(got[3].file, "");  // "[" without "]"
  std::string ident, display;
  revfx::cache_entry_ident(got[1], ident, display);
  EXPECT_EQ(ident, "org.surge.xt");
  EXPECT_EQ(display, "CLAPi: Surge XT");
  revfx::cache_entry_ident(got[2], ident, display);
  EXPECT_EQ(display, "CLAP: Filter (u-he)");
  EXPECT_EQ(got[2].bare_name, "Filter");
  EXPECT_EQ(got[2].unique_id, 0u);

  EXPECT_EQ(revfx::vst2_id_text(0x41424344, "ABCDEFG"), "56535441424344616263646566670000");
  EXPECT_EQ(revfx::vst2_id_text(1, "Longer than nine"), "565354000000016C6F6E676572207468");
  EXPECT_EQ(revfx::hex_to_bytes("56aB7"), std::string("\x56\xab", 2));
  EXPECT_EQ(revfx::hex_to_bytes("z"), "");
  EXPECT_EQ(revfx::hex_to_bytes("zz"), std::string(1, static_cast<char>((25 + 10) * 17)));
}

class CacheFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* home = std::getenv("HOME");
    const char* appdata = std::getenv("APPDATA");
    saved_home_ = home != nullptr ? home : "";
    had_home_ = home != nullptr;
    saved_appdata_ = appdata != nullptr ? appdata : "";
    had_appdata_ = appdata != nullptr;
    sysutil::set_env("HOME", (root_.path() / "home").string().c_str());
    sysutil::unset_env("APPDATA");
  }
  void TearDown() override {
    if (had_home_) sysutil::set_env("HOME", saved_home_.c_str()); else sysutil::unset_env("HOME");
    if (had_appdata_) sysutil::set_env("APPDATA", saved_appdata_.c_str()); else sysutil::unset_env("APPDATA");
  }
  // The path as the system spells it (the separators of rel are the system's own on Windows too).
  std::string at(const std::string& rel) const { return (root_.path() / rel).make_preferred().string(); }
  void put(const std::string& rel, const std::string& text) { testing::write_file(root_.path() / rel, text); }

  testing::TempDir root_;
  std::string saved_home_, saved_appdata_;
  bool had_home_ = false, had_appdata_ = false;
};

TEST_F(CacheFiles, CandidatesPutTheSessionFolderLast) {
  sysutil::set_env("APPDATA", "/ad");
  const std::vector<std::string> got = revfx::cache_candidates("my.ini", "/sess", "/prog");
  const std::string home = at("home");
  std::vector<std::string> want = {"my.ini"};
  for (const char* name : {"reaper-vstplugins_arm64.ini", "reaper-vstplugins_aarch64.ini",
                           "reaper-vstplugins64.ini", "reaper-vstplugins.ini"}) {
    // Joined with the system's separator ('\\' under Windows).
    const std::string n = name, s = platform::path_separator();
    want.insert(want.end(), {"/prog" + s + n, "." + s + n, "/ad" + s + "REAPER" + s + n,
                             "/ad" + s + "Library" + s + "Application Support" + s + "REAPER" + s + n,
                             "/ad" + s + ".config" + s + "REAPER" + s + n, home + s + "REAPER" + s + n,
                             home + s + "Library" + s + "Application Support" + s + "REAPER" + s + n,
                             home + s + ".config" + s + "REAPER" + s + n});
  }
  for (const char* name : {"reaper-vstplugins_arm64.ini", "reaper-vstplugins_aarch64.ini",
                           "reaper-vstplugins64.ini", "reaper-vstplugins.ini"}) {
    want.push_back("/sess" + std::string(platform::path_separator()) + name);
  }
  EXPECT_EQ(got, want);
}

TEST_F(CacheFiles, TheFirstFileWithAnEntryAndTheClapFileBesideIt) {
  RevfxScope scope;
  // The --vstini file gives nothing; the session's cache would give an entry, but the one in
  // REAPER's settings folder under HOME comes first.
  put("given.ini", "[vstcache]\nno entry here\n");
  put("sess/reaper-vstplugins64.ini", "s.dll=x,1,Session's\n");
  put("home/.config/REAPER/reaper-vstplugins.ini", "h.dll=x,2,Home\nh2.dll=x,3,Home 2\n");
  put("home/.config/REAPER/reaper-clap-win64.ini", "[x]\n_=1\n");  // no entry: win32 is next
  put("home/.config/REAPER/reaper-clap-win32.ini", "[c.clap]\ncom.c=0|Cee\n");
  put("home/.config/REAPER/reaper-clap-linux-x86_64.ini", "[d.clap]\ncom.d=0|Dee\n");
  EXPECT_EQ(revfx::load_plugin_cache(at("given.ini"), at("sess"), at("prog")), 3);
  EXPECT_EQ(scope.text, "  plug-in cache: 3 entries from " +
                            at("home/.config/REAPER/reaper-vstplugins.ini") + "\n");
  const revfx::MapState& s = revfx::state();
  ASSERT_EQ(s.plugin_cache.size(), 3u);
  EXPECT_EQ(s.plugin_cache[0].name, "Home");
  EXPECT_EQ(s.plugin_cache[2].clap_id, "com.c");
  EXPECT_EQ(s.clap_cache_count, 1);

  // With nothing anywhere but the session's folder, the session's file is read after all.
  RevfxScope again;
  std::filesystem::remove_all(root_.path() / "home");
  EXPECT_EQ(revfx::load_plugin_cache("", at("sess"), at("prog")), 1);
  EXPECT_EQ(revfx::state().plugin_cache[0].name, "Session's");
}

TEST_F(CacheFiles, NothingReadPrintsOnlyTheDriversLine) {
  RevfxScope scope;
  std::filesystem::create_directories(root_.path() / "dir.ini");
  put("binary.ini", std::string("\0\xff\xfe=,\0,\n\x01\x02", 12));
  // A pipe named like a cache in the session's folder is passed over, not waited on.
  std::filesystem::create_directories(root_.path() / "sess");
#ifndef _WIN32  // Windows has no FIFOs
  ASSERT_EQ(::mkfifo(at("sess/reaper-vstplugins64.ini").c_str(), 0600), 0);
#endif
  EXPECT_EQ(revfx::load_plugin_cache("", at("sess"), at("nosuch")), 0);
  EXPECT_EQ(revfx::load_plugin_cache(at("dir.ini"), at("nosuch"), at("nosuch")), 0);
  EXPECT_EQ(revfx::load_plugin_cache(at("binary.ini"), at("nosuch"), at("nosuch")), 0);
  EXPECT_EQ(revfx::load_plugin_cache("", at("nosuch"), at("nosuch")), 0);
  EXPECT_EQ(scope.text, "  could not read plug-in cache: " + at("dir.ini") +
                            "\n\n  could not read plug-in cache: " + at("binary.ini") + "\n\n");
  EXPECT_TRUE(revfx::state().plugin_cache.empty());
}

TEST(RevfxCache, DumpListsEveryEntry) {
  RevfxScope scope;
  revfx::state().plugin_cache = revfx::parse_vst_cache("b.dll=x,200,Bee (M)\n");
  revfx::dump_cache();
  char entry[256];
  std::snprintf(entry, sizeof entry, "    %-46s %s\n      %s\n", "b.dll", "VST: Bee (M)",
                "200<565354000000C8626565000000000000>");
  EXPECT_EQ(scope.text, std::string("  --- plug-in cache dump ---\n") + entry + "  --- 1 entries ---\n\n");
}

TEST(RevfxCache, InstalledTestAndRestoredFileNames) {
  RevfxScope scope;
  EXPECT_TRUE(revfx::ident_installed("1{ABC}"));  // an empty cache
  revfx::state().plugin_cache = revfx::parse_vst_cache(
      "a.vst3=x,100{5653544651335066616266696C746572},A\nb.dll=x,200,B\n");
  const auto clap = revfx::parse_clap_cache("[c]\ncom.c=0|C\n");
  revfx::state().plugin_cache.push_back(clap[0]);
  EXPECT_TRUE(revfx::ident_installed(""));
  EXPECT_TRUE(revfx::ident_installed("100{DIFFERENT}"));  // the number alone answers
  EXPECT_TRUE(revfx::ident_installed("0{5653544651335066616266696C746572}"));
  EXPECT_FALSE(revfx::ident_installed("0{5653544651335066616266696c746572}"));  // case counts
  EXPECT_TRUE(revfx::ident_installed("200<56535400000000C8620000000000000000>"));
  EXPECT_FALSE(revfx::ident_installed("300"));
  EXPECT_TRUE(revfx::ident_installed("com.c"));
  EXPECT_FALSE(revfx::ident_installed("com"));

  revfx::PluginCacheEntry e;
  e.file = "Pro_Q_3.vst3";
  EXPECT_EQ(revfx::restore_file_name(e, "Pro-Q 3"), "Pro-Q 3.vst3");
  EXPECT_EQ(revfx::restore_file_name(e, "ProXQ 3"), "Pro_Q 3.vst3");  // a letter: "_" stays
  EXPECT_EQ(revfx::restore_file_name(e, "Pro-Q"), "Pro_Q_3.vst3");
  e.file = "noext";
  EXPECT_EQ(revfx::restore_file_name(e, "no-ex"), "noext");
}

}  // namespace
}  // namespace korrin
