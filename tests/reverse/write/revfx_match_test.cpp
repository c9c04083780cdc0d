// The cache matching rules: their order, each rule's layout of the AAX codes in the VST2 id or
// the VST3 class id, the names, and the VST2 build of a row that names a VST3 build.
#include <gtest/gtest.h>

#include <string>

#include "revfx_capture.h"
#include "write/ptx_revfx_cache.h"
#include "write/ptx_revfx_match.h"

namespace korrin {
namespace {

using testing::RevfxScope;

using testing::hex16;

// The class id of "VST", the code and the rest (zeros to 16 bytes): the compat layout.
std::string compat_class(const std::string& code, const std::string& rest = "") {
  return hex16("VST" + code + rest);
}

void set_cache(const std::string& lines) { testing::set_vst_cache(lines); }

struct Match {
  std::int64_t index;
  std::string rule;
};

Match match(const char* key, const char* name = nullptr) {
  Match m{-1, "(none)"};
  m.index = revfx::match_cache_entry(key, name, m.rule);
  return m;
}

// FabFFQ3p: product number of "FQ3p" 0x46513370 = 1179726704.
const std::string kFabCache =
    "FabFilter Pro-Q 3.dll=x,1179726704,Pro-Q 3 (FabFilter)\n"
    "FabFilter Pro-Q 3.vst3=x,1{" + compat_class("FQ3p", "pro-q 3") + "},Pro-Q 3 (FabFilter)\n";

TEST(RevfxMatch, CompatIdWinsUnderPreferVst3AndVst2IdUnderPreferVst2) {
  RevfxScope scope;
  set_cache(kFabCache);
  Match m = match("FabFFQ3p");
  EXPECT_EQ(m.index, 1);
  EXPECT_EQ(m.rule, "VST3 compat id (--prefer-vst3)");
  revfx::state().prefer_vst3 = false;
  m = match("FabFFQ3p");
  EXPECT_EQ(m.index, 0);
  EXPECT_EQ(m.rule, "VST2 id");
  // Without the VST2 entry the VST3 build is found after it was looked for.
  set_cache("FabFilter Pro-Q 3.vst3=x,1{" + compat_class("FQ3p") + "},Pro-Q 3 (FabFilter)\n");
  m = match("FabFFQ3p");
  EXPECT_EQ(m.rule, "VST3 compat id");
}

TEST(RevfxMatch, FilenameStemUnderPreferVst3) {
  RevfxScope scope;
  const std::string vst3_class = "0123456789ABCDEF0123456789ABCDEF";  // fits no code rule
  set_cache("Valhalla Room.dll=x,1179726704,Room (V)\n"
            "valhalla-room.VST3=x,2{" + vst3_class + "},Room (V)\n");
  Match m = match("FabFFQ3p");
  EXPECT_EQ(m.index, 1);
  EXPECT_EQ(m.rule, "VST3 by filename stem (--prefer-vst3)");
  set_cache("Valhalla Room.dll=x,1179726704,Room (V)\n"
            "Valhalla Room2.vst3=x,2{" + vst3_class + "},Room (V)\n");
  m = match("FabFFQ3p");
  EXPECT_EQ(m.index, 0);  // one more digit in the stem: the VST2 build by its id
  EXPECT_EQ(m.rule, "VST2 id");
}

TEST(RevfxMatch, IzotopeCodesComeFirst) {
  RevfxScope scope;
  // iZtpZIS0 looks for "ZnIS"; an entry on the product code "ZIS0" comes earlier in the cache.
  set_cache("Ozone.vst3=x,1{" + compat_class("ZIS0") + "},Other\n"
            "Ozone 9.vst3=x,2{" + compat_class("ZnIS") + "},Ozone 9 (iZotope)\n");
  Match m = match("iZtpZIS0");
  EXPECT_EQ(m.index, 1);
  EXPECT_EQ(m.rule, "iZotope code rule");
  set_cache("Ozone 9.dll=x,1517177171,Ozone 9 (iZotope)\n");  // "ZnIS" as a number
  m = match("iZtpZIS0");
  EXPECT_EQ(m.rule, "iZotope code rule (VST2)");
  // A fifth character other than "Z", or an eighth other than "0", skips both rules.
  set_cache("Ozone.vst3=x,1{" + compat_class("ZnIS") + "},Ozone\n");
  EXPECT_EQ(match("iZtpXIS0").index, -1);
  EXPECT_EQ(match("iZtpZIS9").index, -1);
}

TEST(RevfxMatch, ClassIdLayoutsAndLengths) {
  RevfxScope scope;
  // Maker at bytes 9-12 and product at 13-16: rule 7 before rule 8.
  const std::string both = hex16(std::string("xxxxxxxxAcmePlug", 16));
  set_cache("a.vst3=x,1{" + both + "},A\n");
  EXPECT_EQ(match("AcmePlug").rule, "VST3 class id ends in the AAX code");
  const std::string apart = hex16(std::string("xAcmexxxPlugxxxx", 16));
  set_cache("a.vst3=x,1{" + apart + "},A\n");
  EXPECT_EQ(match("AcmePlug").rule, "VST3 class id holds both AAX codes");
  // Not a VST3 file: rules 7 and 8 do not apply.
  set_cache("a.dll<" + apart + ">=x,1,A\n");
  EXPECT_EQ(match("AcmePlug").index, -1);
  // Class ids of 31 or 33 characters never pass a class-id rule.
  const std::string compat = compat_class("Plug");
  revfx::state().plugin_cache = revfx::parse_vst_cache("a.vst3<x>=x,1,A\n");
  revfx::state().plugin_cache[0].class_id = compat.substr(0, 31);
  revfx::cache_changed();
  EXPECT_EQ(match("AcmePlug").index, -1);
  revfx::state().plugin_cache[0].class_id = compat + "0";
  revfx::cache_changed();
  EXPECT_EQ(match("AcmePlug").index, -1);
  revfx::state().plugin_cache[0].class_id = compat;
  revfx::cache_changed();
  EXPECT_EQ(match("AcmePlug").rule, "VST3 compat id (--prefer-vst3)");
}

TEST(RevfxMatch, NamesLast) {
  RevfxScope scope;
  set_cache("x.dll=x,5,Some Other Thing (Acme)\n"
            "y.dll=x,6,Super-Verb (Acme) (x64)\n"
            "z.dll=x,7,Tiny\n");
  EXPECT_EQ(match("AcmePlug", "super verb").rule, "name");  // paren-free name, case, punctuation
  EXPECT_EQ(match("AcmePlug", "super verb").index, 1);
  Match m = match("AcmePlug", "The Super-Verb Deluxe");
  EXPECT_EQ(m.rule, "name (partial)");
  EXPECT_EQ(m.index, 1);
  m = match("AcmePlug", "--");  // simplifies to nothing: every long name contains it
  EXPECT_EQ(m.rule, "name (partial)");
  EXPECT_EQ(m.index, 0);
  EXPECT_EQ(match("AcmePlug", "").index, -1);
  EXPECT_EQ(match("AcmePlug", nullptr).index, -1);
  EXPECT_EQ(match("AcmePlu", "super verb").index, -1);  // keys under 8 characters match nothing
}

TEST(RevfxMatch, Vst2BuildOfARowThatNamesAVst3Build) {
  RevfxScope scope;
  revfx::state().prefer_vst3 = false;
  revfx::PluginRow row;
  row.signature = "FabFFQ3p";
  row.name = "Pro-Q 3";
  row.ident = "1{ABC}";
  set_cache(kFabCache);
  EXPECT_EQ(revfx::find_vst2_build("FabFFQ3p", row), 0);
  EXPECT_EQ(revfx::find_vst2_build("FabFFQ3pWave", row), -1);  // a key with a sub-code
  revfx::PluginRow vst2_row = row;
  vst2_row.ident = "1<ABC>";
  EXPECT_EQ(revfx::find_vst2_build("FabFFQ3p", vst2_row), -1);  // names no VST3 build
  static const unsigned char head[] = {1, 2};
  revfx::PluginRow wrapped = row;
  wrapped.head_bytes = head;
  wrapped.head_length = 2;
  EXPECT_EQ(revfx::find_vst2_build("FabFFQ3p", wrapped), -1);
  set_cache("FabFilter Pro-Q 3 (x86).dll=x,1179726704,Pro-Q 3 (FabFilter) (x86)\n");
  EXPECT_EQ(revfx::find_vst2_build("FabFFQ3p", row), -1);
}

}  // namespace
}  // namespace korrin
