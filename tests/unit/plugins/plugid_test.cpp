// Plug-in identification: names and keys, identity tokens, matching against a small type list,
// the identification front (class ids, teachers, CLAP ids), guessed codes and guessed types.
#include "plugins/ptx_plugid.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdlib.h>

#include "plugins/ptx_mm2plugs.h"
#include "runtime/ptx_compat.h"

namespace korrin {
namespace {

// Checks plug-in identification piece by piece on type lists made in memory. type makes one entry,
// plugdata::merge_type files it under a maker and a product code, and library adds the index and
// the makers; section makes the REAPER side, with the display name as first argument and the
// identity token as second. The tests go from helpers for names and tokens, through matching and
// guessing, to identify_full, which combines them. identify_full can add a guessed type and a memo
// entry to its library, so the order of calls within a test matters. Some tests set FALTRIX_
// variables for the whole process and unset them again.
PlugType type(const std::string& id, std::int64_t io, const std::string& name,
              const std::string& maker_name = "") {
  PlugType t;
  t.plugin_id = id;
  t.inputs = t.outputs = io;
  t.has_name = true;
  t.type3 = true;
  t.name = name;
  t.has_maker_name = !maker_name.empty();
  t.maker_name = maker_name;
  t.source = "table";
  return t;
}

// A library over the list, as the element builds it.
PlugLibrary library(const PlugTypeList& list) {
  PlugLibrary lib;
  lib.types = list;
  lib.types_as_loaded = list;
  // The index and the makers have to come from the same list as the types. A test that changes its
  // list afterwards builds them anew before it matches again.
  lib.index = PlugIndex::build(list);
  lib.makers_by_name = makers_of(list);
  return lib;
}

RppSection section(const std::string& name, std::vector<std::string> args,
                   std::vector<std::string> lines = {}) {
  RppSection s;
  s.name = name;
  s.args = std::move(args);
  for (const std::string& l : lines) s.lines.push_back({l});
  return s;
}

TEST(plugid, names) {
  EXPECT_EQ(plugid::strip_kind("VST3i: Kontakt 7"), "Kontakt 7");
  // One prefix is taken off, not a chain of them. The next two lines show that the colon is needed
  // and that case counts.
  EXPECT_EQ(plugid::strip_kind("VST: VST3: x"), "VST3: x");
  EXPECT_EQ(plugid::strip_kind("VST3iKontakt"), "VST3iKontakt");
  EXPECT_EQ(plugid::strip_kind("vst3: x"), "vst3: x");
  // Letters are lowered, and spaces, hyphens and parentheses go, but a plus sign stays, so
  // "Equalizer+" and "Equalizer" remain different names.
  EXPECT_EQ(plugid::normalise_name("Ozone 9 Equalizer+"), "ozone9equalizer+");
  EXPECT_EQ(plugid::normalise_name("Pro-Q 3 (FabFilter)"), "proq3fabfilter");
  using Pair = std::pair<std::string, std::string>;
  EXPECT_EQ(plugid::split_maker("VST3: Pro-Q 3 (FabFilter)"), Pair("Pro-Q 3", "FabFilter"));
  // The last part is a count of outputs, not a maker, so the part before it is taken.
  EXPECT_EQ(plugid::split_maker("Kontakt 7 (Native Instruments) (64 out)"), Pair("Kontakt 7", "Native Instruments"));
  // With nested parentheses the innermost text "c" becomes the maker and the name is cut before
  // it, leaving an unclosed "A (b". The next two cases are not split at all: one has no space
  // before the parenthesis, the other a line break in the name.
  EXPECT_EQ(plugid::split_maker("A (b (c)) (d)"), Pair("A (b", "c"));
  EXPECT_EQ(plugid::split_maker("Reverb(Maker)"), Pair("Reverb(Maker)", ""));
  EXPECT_EQ(plugid::split_maker("Reverb\nx (Maker)"), Pair("Reverb\nx (Maker)", ""));
  // The article and the "x64" mark are dropped as well as case, since they would let unrelated
  // names share a word.
  EXPECT_EQ(plugid::name_words("The Glue Compressor (x64)"), (std::set<std::string>{"compressor", "glue"}));
  EXPECT_EQ(plugid::parse_name("Kontakt 7 (Native Instruments) (64 out)"), "Native Instruments");
  EXPECT_EQ(plugid::parse_name("Serum (Xfer Records) (x64)"), "Xfer Records");
  EXPECT_EQ(plugid::parse_name("Synth (8 ch)"), "");
  // An empty last part ends the search with no vendor, whereas "(2 out)" is stepped over to reach
  // "Vendor". A bare "8" is taken as a vendor, because the word after the number is what marks a
  // count.
  EXPECT_EQ(plugid::parse_name("X (Vendor) ()"), "");
  EXPECT_EQ(plugid::parse_name("X (Vendor) (2 out)"), "Vendor");
  EXPECT_EQ(plugid::parse_name("X (8)"), "8");
  EXPECT_EQ(plugid::utf8_codepoints("\xC3\xA9"), (std::vector<std::uint32_t>{0xE9}));
  // A lead byte with nothing after it, like a stray continuation byte, is given back as its own
  // value, so damaged names still yield code points instead of an error.
  EXPECT_EQ(plugid::utf8_codepoints("\xC3"), (std::vector<std::uint32_t>{0xC3}));
  EXPECT_EQ(plugid::utf8_codepoints("\x80\x41"), (std::vector<std::uint32_t>{0x80, 0x41}));
}

// Every parenthesised part can double a name's keys: a name of thirty parts of different words
// keeps a bounded number of keys (and takes no time to make them), and still holds the keys of
// its first parts.
TEST(plugid, match_keys_of_a_name_of_many_parts_stay_bounded) {
  // If each of the thirty parts doubled the keys there would be 2^30 of them, over a thousand
  // million.
  std::string name = "Echo";
  for (int i = 0; i < 30; ++i) name += " (W" + std::to_string(i) + "x)";
  const std::vector<std::string> keys = plugid::match_keys(name);
  EXPECT_LE(keys.size(), 2048u);
  EXPECT_NE(std::find(keys.begin(), keys.end(), "echo"), keys.end());
  EXPECT_NE(std::find(keys.begin(), keys.end(), "w0xecho"), keys.end());
}

TEST(plugid, match_keys_of_a_maker_name) {
  // The four keys are the bare name, and the name with the maker in front, behind and on both
  // sides. A list that writes "Acme Echo 3" can thus be met by a plug-in called "Echo 3 (Acme)".
  EXPECT_EQ(plugid::match_keys("Echo 3 (Acme)"),
            (std::vector<std::string>{"acmeecho3", "acmeecho3acme", "echo3", "echo3acme"}));
  EXPECT_EQ(plugid::match_keys("Pro-Q 3 (FabFilter)"),
            (std::vector<std::string>{"fabfilterproq3", "fabfilterproq3fabfilter", "proq3", "proq3fabfilter"}));
}

TEST(plugid, identity_tokens) {
  PlugTypeList list;
  plugdata::merge_type(list, "Acme", "ABCD", type("ABCM", 1, "Abc"));
  plugdata::merge_type(list, "Manu", "Prod", type("PrdS", 2, "Prod"));
  const PlugIndex index = PlugIndex::build(list);
  std::string m, p, kind;
  // 1094861636 is 0x41424344, the letters ABCD, and the hex part spells "VST" followed by the same
  // ABCD. Number and bytes agree, so the kind is "vst".
  ASSERT_TRUE(plugid::identity_codes(index, "1094861636<56535441424344>", m, p, kind));
  EXPECT_EQ(m + p + kind, "AcmeABCDvst");
  // The bytes 1234 do not repeat the code, so the number alone finds the product and the weaker
  // kind "uid" is reported.
  ASSERT_TRUE(plugid::identity_codes(index, "1094861636<1234>", m, p, kind));
  EXPECT_EQ(kind, "uid");
  // Leading zeros do not change the number. The next token has one digit more in its value, which
  // no longer fits in 32 bits, and is refused.
  EXPECT_TRUE(plugid::identity_codes(index, "0001094861636<12>", m, p, kind));
  EXPECT_FALSE(plugid::identity_codes(index, "10948616360<12>", m, p, kind));
  // ManuProd in bytes 8 to 15 of a class id: JUCE's reading.
  ASSERT_TRUE(plugid::identity_codes(index, "5{00000000000000004D616E7550726F64}", m, p, kind));
  EXPECT_EQ(m + p + kind, "ManuProdjuce");
  EXPECT_FALSE(plugid::identity_codes(index, "", m, p, kind));
  // Three hex digits do not make whole bytes. This raises an exception instead of returning false,
  // so a caller that must go on has to catch it, as identify_full does.
  EXPECT_THROW(plugid::identity_codes(index, "12<ABC>", m, p, kind), ex::Crash);
  // A uid code shared by two products finds nothing.
  plugdata::merge_type(list, "Othr", "ABCD", type("ABCM", 1, "Other"));
  EXPECT_FALSE(plugid::identity_codes(PlugIndex::build(list), "1094861636<1234>", m, p, kind));

  FrameworkCodes f;
  // In this layout both codes are stored backwards: bytes 8 to 11 are ABCD and read as DCBA, bytes
  // 12 to 15 are EFGH and read as HGFE.
  ASSERT_TRUE(plugid::framework_codes("1{0B20BA920CE0B1454142434445464748}", f));
  EXPECT_EQ(f.framework, "dplug");
  EXPECT_EQ(f.maker, "DCBA");
  EXPECT_EQ(f.product, "HGFE");
  // The id begins with "VST" and then ABCD, so it holds a product code but no maker, and
  // maker_valid has to be looked at before maker is used.
  ASSERT_TRUE(plugid::framework_codes("1{565354414243440000000000000000FF}", f));
  EXPECT_EQ(f.framework, "VST2 id");
  EXPECT_FALSE(f.maker_valid);
  EXPECT_EQ(f.product, "ABCD");
  // The product's first byte is zero, which is no printable character. That code is cleared and
  // marked invalid while the maker ABCD from the same id is kept.
  ASSERT_TRUE(plugid::framework_codes("1{ABCDEF019182FAEB4142434400414243}", f));
  EXPECT_TRUE(f.maker_valid);
  EXPECT_FALSE(f.product_valid);
  EXPECT_EQ(f.product, "");
  EXPECT_FALSE(plugid::framework_codes("1{ABCD}", f));
}

// The class ids written from a framework's layout read back, through the reader of the same
// table, as that framework with the codes they were made of; layouts without places for both
// codes, unknown frameworks and codes of another length give none.
TEST(plugid, framework_class_bytes_read_back_as_their_codes) {
  // The last 16 digits hold the codes: 4D616B72 50726F64 is MakrProd, while dplug expects 726B614D
  // 646F7250, each code reversed. The name "juce" gives nothing because framework names are
  // compared with their case.
  struct Case {
    const char* framework;
    const char* hex;  // the expected 32 digits; empty: no class id
  } cases[] = {
      {"JUCE", "ABCDEF019182FAEB4D616B7250726F64"},
      {"iPlug", "F2AEE70D00DE4F4E4D616B7250726F64"},
      {"dplug", "0B20BA920CE0B145726B614D646F7250"},
      {"NUGEN", "0CDBB66985D548A94D616B7250726F64"},
      {"Arturia", ""},
      {"u-he", ""},
      {"VST2 id", ""},
      {"juce", ""},
  };
  for (const Case& c : cases) {
    const std::string b = plugid::framework_class_bytes(c.framework, "Makr", "Prod");
    EXPECT_EQ(compat::hex(b), compat::lower_ascii(c.hex)) << c.framework;
    if (b.empty()) continue;
    FrameworkCodes f;
    // The number before the brace plays no part in finding the layout, so 0 serves. Lower-case hex
    // digits are accepted here.
    ASSERT_TRUE(plugid::framework_codes("0{" + compat::hex(b) + "}", f)) << c.framework;
    EXPECT_EQ(f.framework, c.framework);
    EXPECT_EQ(f.maker + f.product, "MakrProd") << c.framework;
  }
  // A code of three or five characters would shift or overrun its four-byte place, so the answer
  // is empty.
  EXPECT_EQ(plugid::framework_class_bytes("JUCE", "Mak", "Prod"), "");
  EXPECT_EQ(plugid::framework_class_bytes("JUCE", "Makr", "Produ"), "");
}

TEST(plugid, matching) {
  PlugTypeList list;
  // The listed name has the maker in front and the plug-in has it in parentheses; they meet in the
  // key "acmeecho3".
  plugdata::merge_type(list, "Acme", "Echo", type("EchS", 2, "Acme Echo 3"));
  PlugMatch m = plugid::match(PlugIndex::build(list), list, "VST: Echo 3 (Acme)", "");
  EXPECT_TRUE(m.is_found);
  EXPECT_EQ(m.maker + m.product + " " + m.note, "AcmeEcho by its name");
  plugdata::merge_type(list, "Acmf", "Ech2", type("EchS", 2, "Echo 3"));
  // The second product meets the plug-in through the key "echo3". The maker in parentheses does
  // not settle which one is meant, so neither is returned.
  m = plugid::match(PlugIndex::build(list), list, "VST: Echo 3 (Acme)", "");
  EXPECT_EQ(m.note, "2 plug-ins of Pro Tools' list have its name");
  EXPECT_FALSE(m.is_found);
  m = plugid::match(PlugIndex::build(list), list, "VST: Nothing", "");
  EXPECT_EQ(m.note, "no plug-in of Pro Tools' list has its name or its identity's codes");

  // Identity codes against the name.
  PlugTypeList coded;
  plugdata::merge_type(coded, "Acme", "ABCD", type("ABCM", 1, "Limiter"));
  const PlugIndex ci = PlugIndex::build(coded);
  // The number gives product ABCD, but "Comp" and "Limiter" have no word in common. A code from
  // the number alone is not believed against a wholly different name.
  m = plugid::match(ci, coded, "VST: Comp (Acme)", "1094861636<1234>");
  EXPECT_EQ(m.note, "its identity's product code is Pro Tools' AcmeABCD, whose name shares no word with it");
  // The shared word "comp" is now enough to accept the code, although the full names still differ.
  // The note gives the name as a second ground when the whole name matches.
  coded[0].types[0].name = "Great Comp Pro";
  m = plugid::match(PlugIndex::build(coded), coded, "VST: Comp (Acme)", "1094861636<1234>");
  EXPECT_EQ(m.note, "by its identity's codes");
  m = plugid::match(PlugIndex::build(coded), coded, "VST: Great Comp Pro", "1094861636<1234>");
  EXPECT_EQ(m.note, "by its identity's codes and its name");
  plugdata::merge_type(coded, "Bbbb", "Name", type("NamS", 2, "Named"));
  plugdata::merge_type(coded, "Aaaa", "Name", type("NamS", 2, "Named"));
  // Codes and name point to different products, so the note names both sides. AaaaName stands
  // first although Bbbb was merged first.
  m = plugid::match(PlugIndex::build(coded), coded, "VST: Named", "1094861636<1234>");
  EXPECT_EQ(m.note, "its identity's codes name Pro Tools' AcmeABCD, its name AaaaName, BbbbName");

  // By name first.
  m = plugid::match_by_name(coded, "VST: Named Mono (Bbbb)", "");
  EXPECT_EQ(m.note, "2 plug-ins of Pro Tools' list have its name");
  m = plugid::match_by_name(coded, "VST: Great Comp Pro", "1094861636<56535441424344>");
  EXPECT_EQ(m.note, "by its name and its identity's codes");
  // The token now spells ABCE, which no listed product has. Unknown codes do not speak against a
  // match by name; they merely go unmentioned in the note.
  m = plugid::match_by_name(coded, "VST: Great Comp Pro", "1094861637<56535441424345>");
  EXPECT_EQ(m.note, "by its name");
  m = plugid::match_by_name(coded, "VST: Synth ( )", "");
  EXPECT_EQ(m.note, "no plug-in of Pro Tools' list has its name");
  PlugTypeList reverb;
  plugdata::merge_type(reverb, "Acme", "Verb", type("VrbS", 2, "Acme Reverb"));
  EXPECT_EQ(plugid::match_by_name(reverb, "VST: Reverb Mono (Acme)", "").note, "by its name");
  // The width word is recognised with a capital letter only, so "mono" stays part of the name and
  // nothing matches.
  EXPECT_FALSE(plugid::match_by_name(reverb, "VST: Reverb mono (Acme)", "").is_found);
  plugdata::merge_type(reverb, "Acme", "ABCD", type("ABCS", 2, "Limiter"));
  // The name leads to Verb and the codes lead to ABCD. Since both are known products, the conflict
  // leaves the plug-in unidentified.
  m = plugid::match_by_name(reverb, "VST: Reverb Mono (Acme)", "1094861636<56535441424344>");
  EXPECT_EQ(m.note, "its name is Pro Tools' AcmeVerb, its identity's codes AcmeABCD");
  EXPECT_FALSE(m.is_found);
  // With FALTRIX_IDCODES at "0" the full identification goes by the name first.
  PlugLibrary lib = library(reverb);
  const RppSection s = section("VST", {"VST: Reverb Mono (Acme)", "1094861636<56535441424344>"});
  EXPECT_EQ(plugid::identify_full(lib, s).note.substr(0, 43), "its identity's codes name Pro Tools' AcmeAB");
  ::setenv("FALTRIX_IDCODES", "0", 1);
  // A new library keeps anything that the first call stored in lib from answering for this one.
  PlugLibrary by_name = library(reverb);
  EXPECT_EQ(plugid::identify_full(by_name, s).note.substr(0, 62),
            "its name is Pro Tools' AcmeVerb, its identity's codes AcmeABCD");
  ::unsetenv("FALTRIX_IDCODES");
}

TEST(plugid, counts) {
  // Higher counts come first; among equal counts B stays before D and A before C.
  EXPECT_EQ(plugid::sort_by_count({{"A", 1}, {"B", 3}, {"C", 1}, {"D", 3}}),
            (std::vector<std::pair<std::string, std::uint32_t>>{{"B", 3}, {"D", 3}, {"A", 1}, {"C", 1}}));
  PlugTypeList list;
  for (std::int64_t v : {0, 1, 1, 0}) {
    PlugType t = type("XXXX", 1, "x");
    t.has_sidechain = true;
    t.sidechain_stem = v;
    plugdata::merge_type(list, "Acme", "Abcd", t);
  }
  // Two types carry 0 and two carry 1, and the tie goes to 0, the value that came first. The last
  // argument is the answer when no type has the field, as the next line shows with 7.
  EXPECT_EQ(plugid::commonest_value(list, "Acme", plugid::Commonest::sidechain, -100), 0);
  EXPECT_EQ(plugid::commonest_value(list, "Acme", plugid::Commonest::gestalt41, 7), 7);
}

TEST(plugid, identify_front) {
  PlugTypeList list;
  plugdata::merge_type(list, "Acme", "Echo", type("EchS", 2, "Echo 3"));
  plugdata::merge_type(list, "Acme", "Echo", type("EchM", 1, "Echo 3"));
  PlugLibrary lib = library(list);
  // A class id whose number is the FNV-1a hash of the codes and a type's id code.
  auto fnv = [](const std::string& s) {
    // This repeats the 32-bit FNV-1a hash. Each character goes through unsigned char so that bytes
    // above 0x7F are not sign-extended, and setting the lowest bit at the end makes the number odd
    // and therefore never zero.
    std::uint32_t h = 0x811C9DC5;
    for (char c : s) {
      h ^= static_cast<unsigned char>(c);
      h *= 0x01000193;
    }
    return h | 1;
  };
  // The first eight bytes spell AcmeEcho and the other eight are zero, so the type cannot be read
  // from the class id itself.
  const std::string hex = "41636D654563686F" + std::string(16, '0');
  // The type is found by hashing the codes with the id of a listed type until the number agrees:
  // "AcmeEchoEchM" fits, so all three codes are returned. The next token hashes the two codes
  // alone and gives no type.
  EXPECT_EQ(plugid::identify(lib, section("VST", {"VST3: X", std::to_string(fnv("AcmeEchoEchM")) + "{" + hex + "}"})),
            "AcmeEchoEchM");
  EXPECT_EQ(plugid::identify(lib, section("VST", {"VST3: X", std::to_string(fnv("AcmeEcho")) + "{" + hex + "}"})),
            "AcmeEcho");
  // Lower-case hex is not taken; a number of 11 digits matches nothing.
  EXPECT_EQ(plugid::identify(lib, section("VST", {"VST3: X", "12345678901{" + hex + "}"})), "");
  // The name decides; JS and AU sections without a teacher give nothing.
  EXPECT_EQ(plugid::identify(lib, section("VST", {"VST: Echo 3 (Acme)", "123<00>"})), "AcmeEcho");
  EXPECT_EQ(plugid::identify(lib, section("JS", {"Echo 3", ""})), "");
  EXPECT_EQ(plugid::identify(lib, section("AU", {"AU: Echo 3 (Acme)", ""})), "");

  // Teachers by token, by VST2 id alone, and the two measured exceptions.
  lib.teachers = {Teacher{"FabFFC2pLong", "1<AA>", "C2", {}}, Teacher{"FabFFC2p", "", "", {}},
                  Teacher{"sftbTTCC", "", "", {}}};
  // 123 appears with two different byte parts but one key, 77 with two keys. That is what the
  // lookups by number alone below depend on.
  lib.teacher_by_id = {{"123<AA>", "Acmekey1"}, {"123<BB>", "Acmekey1"}, {"77<AA>", "One"}, {"77<BB>", "Two"},
                       {"9<AB>", "AcmeEchoEchS"}};
  EXPECT_EQ(plugid::vst2_codes(lib, section("VST", {"x", "9<AB>"})), "AcmeEchoEchS");
  // The teacher's key has twelve characters, and identify returns its first eight, maker and
  // product. A known token works for a JS section too, though its name would not.
  EXPECT_EQ(plugid::identify(lib, section("JS", {"x", "9<AB>"})), "AcmeEcho");
  // This exact token has no teacher, but those with number 123 agree on one key, so it is taken.
  // For 77 they disagree and the answer is empty.
  EXPECT_EQ(plugid::vst2_codes(lib, section("VST", {"x", "123<CC>"})), "Acmekey1");
  EXPECT_EQ(plugid::vst2_codes(lib, section("VST", {"x", "77<CC>"})), "");
  // 1414808387 is 0x54544343, the letters TTCC, which are the product half of the teacher key
  // sftbTTCC.
  EXPECT_EQ(plugid::vst2_codes(lib, section("VST", {"x", "0001414808387<12>"})), "sftbTTCC");
  // The number is FC2p and the bytes repeat it after "VST". Two teacher keys begin with FabFFC2p,
  // and the one without a type code is the answer.
  EXPECT_EQ(plugid::vst2_codes(lib, section("VST", {"x", "1178808944<5653544643327066616266696C746572>"})), "FabFFC2p");
  ::setenv("FALTRIX_XFMT", "0", 1);
  EXPECT_EQ(plugid::vst2_codes(lib, section("VST", {"x", "1414808387<12>"})), "");
  ::unsetenv("FALTRIX_XFMT");
  // Braces mark a VST3 class id, so the number in front of them is not read as a VST2 id.
  EXPECT_EQ(plugid::vst2_codes(lib, section("VST", {"x", "1414808387{12}"})), "");

  // CLAP ids.
  lib.clap_ids = {{"com.acme.echo", {"Acme", "Echo"}}, {"com.acme.gone", {"Gone", "Gone"}}};
  PlugMatch c = plugid::match_clap(lib, section("CLAP", {"CLAP: Whatever", "com.acme.echo"}));
  EXPECT_EQ(c.note, "by its CLAP id com.acme.echo in the table quorvel carries");
  // The id leads to a product that is not in the type list, so the name is tried next and finds
  // Echo.
  c = plugid::match_clap(lib, section("CLAP", {"CLAP: Echo 3 (Acme)", "com.acme.gone"}));
  EXPECT_EQ(c.note, "by its name");
  c = plugid::match_clap(lib, section("CLAP", {"CLAP: Other", "com.acme.gone"}));
  EXPECT_EQ(c.note, "its CLAP id 'com.acme.gone' is in no table quorvel carries, and no plug-in of Pro Tools' "
                    "list has its name or its identity's codes");
}

TEST(plugid, vendors) {
  PlugTypeList list;
  plugdata::merge_type(list, "AAAA", "P1__", type("X1__", 1, "a", "Acme"));
  plugdata::merge_type(list, "AAAA", "P2__", type("X2__", 1, "b", "Acme"));
  plugdata::merge_type(list, "BBBB", "P3__", type("X3__", 1, "c", "ACME"));
  plugdata::merge_type(list, "BBBB", "P4__", type("X4__", 1, "d", "Acme"));
  plugdata::merge_type(list, "NInG", "P5__", type("X5__", 1, "e", "Native Instruments GmbH"));
  const plugid::MakersList makers = makers_of(list);
  std::string maker, note;
  // AAAA has more plug-ins under this name than BBBB, but a majority does not decide: two maker
  // codes for one vendor give no answer. "ACME" and "Acme" count as the same name.
  EXPECT_FALSE(plugid::vendor_match(makers, "Acme", maker, note));
  EXPECT_EQ(note, "two makers of the lists are named 'Acme' (AAAA, BBBB)");
  // The listed name goes on with "GmbH" and still matches. "Nat" below is only part of a word, and
  // that is not enough.
  EXPECT_TRUE(plugid::vendor_match(makers, "Native Instruments", maker, note));
  EXPECT_EQ(maker + " " + note, "NInG its vendor 'Native Instruments'");
  EXPECT_FALSE(plugid::vendor_match(makers, "Nat", maker, note));
  EXPECT_EQ(note, "no maker of the lists is named 'Nat'");
  EXPECT_FALSE(plugid::vendor_match(makers, "", maker, note));
  EXPECT_EQ(note, "REAPER names no vendor");
}

TEST(plugid, guessed_codes) {
  PlugTypeList list;
  plugdata::merge_type(list, "Acme", "Abcd", type("AbcM", 1, "Abc", "Acme"));
  plugdata::merge_type(list, "Antr", "Arti", type("Art1", 1, "Art", "Antares"));
  const plugid::MakersList makers = makers_of(list);
  // 1366455156 is 0x51727374, the letters Qrst. They become the product code, and the vendor in
  // parentheses supplies the maker code.
  PlugMatch g = plugid::codes_of_identity(list, makers, "VST: Qrs (Acme)", "1366455156<00>");
  EXPECT_EQ(g.maker + g.product + " " + g.note, "AcmeQrst GUESSED by its VST2 id as the product code, the maker by its vendor 'Acme'");
  // This number spells Abcd, which Acme already has under the name "Abc". Taking the guess would
  // pass one plug-in off as another, so it is refused.
  g = plugid::codes_of_identity(list, makers, "VST: A (Acme)", "1096967012<00>");
  EXPECT_EQ(g.note, "its guessed codes AcmeAbcd are another plug-in's in the lists");
  g = plugid::codes_of_identity(list, makers, "VST: Auto-Tune (Antares)", "1447915829<00>");
  EXPECT_EQ(g.note, "its maker's VST2 ids are not its Pro Tools product codes (measured: VMq5 is Arti)");
  g = plugid::codes_of_identity(list, makers, "VST: One (Acme)", "1<00>");
  EXPECT_EQ(g.note, "its identity holds no Pro Tools codes (a VST3 identity of no known form, and no VST2 id)");
  // The identity morvent makes up for a plug-in it cannot name carries the session's codes in
  // its first bytes; it is named as made up, and only a token of exactly its making is.
  g = plugid::codes_of_identity(list, makers, "VST3i: Mini Grand", "1381439393{577A6F6F4D694772BFDBD77D71EFF43F}");
  EXPECT_FALSE(g.is_found);
  EXPECT_EQ(g.note, "its identity is one morvent made up from the Pro Tools codes 'WzooMiGr' for a plug-in it "
                    "could not name, not the plug-in's own, so no codes are read from it");
  std::string signature;
  EXPECT_TRUE(plugid::made_up_identity("1381439393{577a6f6f4d694772bfdbd77d71eff43f}", signature));
  EXPECT_EQ(signature, "WzooMiGr");
  // Each variant breaks one thing: the last byte, the number, the kind of bracket, or the length.
  // One difference is enough for the token to be treated as an ordinary identity.
  for (const char* other : {"1381439393{577A6F6F4D694772BFDBD77D71EFF43E}", "1381439395{577A6F6F4D694772BFDBD77D71EFF43F}",
                            "1381439393<577A6F6F4D694772BFDBD77D71EFF43F>", "1381439393{577A6F6F4D694772BFDBD77D71EFF4}"}) {
    EXPECT_FALSE(plugid::made_up_identity(other, signature)) << other;
  }
  g = plugid::codes_of_identity(list, makers, "VST3i: Mini Grand", "1381439393{577A6F6F4D694772BFDBD77D71EFF43E}");
  EXPECT_EQ(g.note, "its identity holds no Pro Tools codes (a VST3 identity of no known form, and no VST2 id)");
  // This layout holds both codes, Anop and Prod, so the maker comes from the class id even though
  // the name says Acme.
  g = plugid::codes_of_identity(list, makers, "VST3: Plug (Acme)", "1{F2AEE70D00DE4F4E416E6F7050726F64}");
  EXPECT_EQ(g.maker + g.product + " " + g.note, "AnopProd GUESSED by the codes in its VST3 identity (iPlug's form)");
  // This layout yields the product code alone, in its last four bytes, so the guess also needs a
  // maker found by vendor.
  g = plugid::codes_of_identity(list, makers, "VST3: Plug (Nobody)", "1{D39D5B69D6AF42FA1234567851726F64}");
  EXPECT_EQ(g.note, "its VST3 identity holds the product code 'Qrod', but no maker of the lists is named 'Nobody'");
}

std::string pairs_note(const PlugTypeList& base, const std::string& name, const std::string& token = "",
                       const std::string& state = "", PlugTypeList* out = nullptr) {
  // guess_types may add a type, so it works on a copy and the caller's list can serve several
  // checks. The copy is handed out after the call returns; if the call raises, out keeps what it
  // held before.
  PlugTypeList list = base;
  const PlugMatch g = PlugMatch::found("Acme", "Qrst", "GUESSED by x");
  const PlugMatch r = plugid::guess_types(list, g, name, token, state);
  if (out != nullptr) *out = list;
  return (r.is_found ? "found: " : "none: ") + r.note;
}

// As a predicate for EXPECT_PRED2 it has both texts printed when a check fails.
bool holds(const std::string& note, const std::string& part) { return note.find(part) != std::string::npos; }

TEST(plugid, guessed_types) {
  PlugTypeList letters;
  plugdata::merge_type(letters, "Acme", "Abcd", type("AbcM", 1, "A"));
  plugdata::merge_type(letters, "Acme", "Xyzw", type("XyzM", 1, "X"));
  PlugTypeList grown;
  // AbcM and XyzM are each the first three letters of their product code and an M, so Qrst gives
  // QrsM. Neither plug-in has a stereo type, so no stereo code is guessed, yet the mono one is
  // enough for success.
  EXPECT_EQ(pairs_note(letters, "VST3: A-B C (Acme)", "", "", &grown),
            "found: GUESSED by x; its type QrsM for mono (its maker's 2 plug-in(s) of this width: letters from "
            "the product code); none guessed for 2 in 2 out: no plug-in of its maker in the lists has a 2 in 2 out type");
  ASSERT_EQ(grown.size(), 3u);
  const PlugType& t = grown[2].types.at(0);
  // The invented effect id is built from the letters of the name "A-B C", without hyphen and
  // space.
  EXPECT_EQ(t.effect_id, "com.quorvel.guess.ABC");
  EXPECT_EQ(t.name, "A-B C");
  EXPECT_EQ(t.maker_name, "Acme");
  EXPECT_EQ(t.source, "guess");
  EXPECT_EQ(t.sidechain_stem, -100);

  PlugTypeList one_id;
  plugdata::merge_type(one_id, "Acme", "Abcd", type("M001", 1, "A"));
  plugdata::merge_type(one_id, "Acme", "Xyzw", type("M001", 1, "X"));
  EXPECT_PRED2(holds, pairs_note(one_id, "VST: P (Acme)"), "M001 for mono (its maker's 2 plug-in(s) of this width: one id)");

  PlugTypeList common;
  const char* codes[] = {"AAAA", "AAAA", "AAAA", "BBBB", "CCCC"};
  const char* products[] = {"Pa__", "Pb__", "Pc__", "Pd__", "Pe__"};
  for (int i = 0; i < 5; ++i) plugdata::merge_type(common, "Acme", products[i], type(codes[i], 1, "p"));
  EXPECT_PRED2(holds, pairs_note(common, "VST: P (Acme)"), "AAAA for mono (the commonest id of its maker's plug-ins of this width (3 of 5))");

  PlugTypeList juce;
  plugdata::merge_type(juce, "Acme", "Abcd", type("jcbb", 1, "A"));
  plugdata::merge_type(juce, "Acme", "Efgh", type("jcab", 1, "B"));
  // The third letter follows the kind of plug-in, a for the instrument ("VST3i") and b for the
  // effect, and the last letter follows the width.
  EXPECT_PRED2(holds, pairs_note(juce, "VST3i: Piano (Acme)"), "jcab for mono (JUCE's, as its maker's 2 plug-in(s)");
  EXPECT_PRED2(holds, pairs_note(juce, "VST3: Fx (Acme)"), "jcbb for mono");

  PlugTypeList older;
  plugdata::merge_type(older, "Acme", "Pa__", type("jcaa", 1, "a"));
  plugdata::merge_type(older, "Acme", "Pb__", type("jcab", 1, "b"));
  plugdata::merge_type(older, "Acme", "Pc__", type("jcac", 1, "c"));
  EXPECT_EQ(pairs_note(older, "VST: P (Acme)", "", "VC2!"),
            "none: GUESSED by x, but no rule gives its type code (1 in 1 out: its maker's 1 in 1 out types follow no "
            "one rule (jcaa, jcab, jcac); they are JUCE's older numbering, an ordinal of each plug-in's own layouts; "
            "2 in 2 out: no plug-in of its maker in the lists has a 2 in 2 out type)");
  // Before this change three types of the same width had the endings aa, ab and ac, which look
  // like running numbers. With jcba among them that reading falls away, and the same name and
  // state now give a JUCE code.
  older[2].types[0].plugin_id = "jcba";
  EXPECT_PRED2(holds, pairs_note(older, "VST: P (Acme)", "", "VC2!"), "jcbb for mono (JUCE's (its maker's 1 in 1 out");
  // The framework named by the class id decides here, although the maker's listed codes look like
  // JUCE's: the first two letters of Qrst, then one input and one output.
  EXPECT_PRED2(holds, pairs_note(older, "VST: P (Acme)", "1{0B20BA920CE0B1454142434445464748}"), "Qr11 for mono (dplug's");

  EXPECT_EQ(pairs_note(PlugTypeList{}, "VST: P (Acme)"),
            "none: GUESSED by x, but no rule gives its type code (1 in 1 out: no plug-in of its maker in the lists has "
            "a 1 in 1 out type; 2 in 2 out: no plug-in of its maker in the lists has a 2 in 2 out type)");
  // A commonest code of five characters fails its width.
  PlugTypeList five;
  for (const char* p : {"Pa__", "Pb__", "Pc__"}) plugdata::merge_type(five, "Acme", p, type("ABCDE", 1, "p"));
  plugdata::merge_type(five, "Acme", "Pd__", type("QQQQ", 1, "p"));
  EXPECT_PRED2(holds, pairs_note(five, "VST: P (Acme)"), "1 in 1 out: the commonest id of its maker's plug-ins of this width (3 of 4)");
  // A code too short for the letters rule raises; the list stays as it was.
  PlugTypeList short_code;
  plugdata::merge_type(short_code, "Acme", "Ab", type("Ab1", 1, "a"));
  plugdata::merge_type(short_code, "Acme", "Xy", type("Xy2", 1, "b"));
  PlugTypeList kept = short_code;
  EXPECT_THROW(pairs_note(short_code, "VST: P (Acme)", "", "", &kept), ex::Crash);
  EXPECT_EQ(plugid::juce_type_code(2, 2, true), "jcac");
  // Three inputs to one output is a layout without a code, and it raises an exception instead of
  // returning an empty string.
  EXPECT_THROW(plugid::juce_type_code(3, 1, false), ex::Crash);
  EXPECT_EQ(plugid::dplug_type_code("Dl3x", 2, 2), "Dl22");
}

TEST(plugid, full_identification_and_its_memo) {
  PlugTypeList list;
  plugdata::merge_type(list, "Acme", "Abcd", type("AbcM", 1, "Abc", "Acme"));
  plugdata::merge_type(list, "Acme", "Xyzw", type("XyzM", 1, "Xyz", "Acme"));
  PlugLibrary lib = library(list);
  const RppSection s = section("VST", {"VST: Qrs (Acme)", "1366455156<00>"});
  // The list has no product Qrst and no such name, so matching fails first. Then the codes are
  // guessed from the VST2 id and the vendor, and the type from the letters rule; the note joins
  // both guesses.
  const PlugMatch m = plugid::identify_full(lib, s);
  EXPECT_TRUE(m.is_found);
  EXPECT_EQ(m.note.rfind("GUESSED by its VST2 id as the product code, the maker by its vendor 'Acme'; its type QrsM", 0), 0u)
      << m.note;
  EXPECT_EQ(lib.types.size(), 3u);
  EXPECT_EQ(lib.identified.size(), 1u);
  // A guessed identity gives no codes to identify; a second section takes the memo's answer.
  EXPECT_EQ(plugid::identify(lib, s), "");
  EXPECT_EQ(lib.types.size(), 3u);
  EXPECT_EQ(plugid::identify_full(lib, s).note, m.note);
  ::setenv("FALTRIX_GUESSID", "0", 1);
  // The number differs by one from the section above, so the memo cannot answer and the switch is
  // put to the test. With guessing off, the note is that of the failed match alone.
  EXPECT_EQ(plugid::identify_full(lib, section("VST", {"VST: Nope (Acme)", "1366455157<00>"})).note,
            "no plug-in of Pro Tools' list has its name or its identity's codes");
  ::unsetenv("FALTRIX_GUESSID");
  // Defects of the project or the table end only this identification, with the message.
  const PlugMatch odd = plugid::identify_full(lib, section("VST", {"VST: Odd", "12<ABC>"}));
  EXPECT_FALSE(odd.is_found);
  EXPECT_EQ(odd.note, "ValueError: non-hexadecimal number found in fromhex() arg");
  PlugTypeList short_list;
  plugdata::merge_type(short_list, "Acme", "Ab", type("Ab1", 1, "a", "Acme"));
  plugdata::merge_type(short_list, "Acme", "Xy", type("Xy2", 1, "b", "Acme"));
  PlugLibrary short_lib = library(short_list);
  // The letters rule needs three characters and the maker's product codes have two. The exception
  // is caught, and its message is added to the reason the match failed.
  const PlugMatch cut = plugid::identify_full(short_lib, section("VST", {"VST: P (Acme)", "1366455156<00>"}));
  EXPECT_FALSE(cut.is_found);
  EXPECT_EQ(cut.note, "no plug-in of Pro Tools' list has its name or its identity's codes; nor guessed: "
                      "IndexError: string index out of range");
  // The failed guess leaves neither a half-made type in the list nor an answer in the memo.
  EXPECT_EQ(short_lib.types.size(), 2u);
  EXPECT_TRUE(short_lib.identified.empty());
}

TEST(plugid, library_records) {
  PlugLibrary lib;
  pair_list_add(lib, "track 1 'A'", "plug-in VST: X, its detector input (a key or both): NOT written, Dyn3 listens to the track itself", "");
  pair_list_add(lib, "track 1 'A'", "plug-in VST: X, written", "faithful");
  EXPECT_EQ(lib.report_grades.size(), 1u);
  // Grades are stored by the record's position, counted from 0. The first record has an empty
  // grade and gets no entry, so the second one stands at 1.
  EXPECT_EQ(lib.report_grades.at(1), "faithful");
  ChainResult chain;
  chain.label = "track 1 'A'";
  chain.requests.resize(3);
  PlannedInsert insert;
  insert.name = "VST: X";
  insert.key_wanted = true;
  insert.key_kind = 2;
  insert.teacher_key = "AcmeEcho";
  lib.key_note(chain, insert);
  ASSERT_EQ(chain.key_wants.size(), 1u);
  // The want points at the last of the three requests, so key_note has to be called after the
  // insert's own request was added and before the next one.
  EXPECT_EQ(chain.key_wants[0].request_index, 2);
  EXPECT_EQ(chain.key_wants[0].line_index, 0);
  // key_wanted is still true, so it is the kind that decides: 2 leaves a want behind, 1 adds
  // nothing.
  insert.key_kind = 1;
  lib.key_note(chain, insert);
  EXPECT_EQ(chain.key_wants.size(), 1u);
  EXPECT_EQ(PlannedInsert{}.key_channel, -1);
}

}  // namespace
}  // namespace korrin
