// FabFilter's newer frames and preset lists: REAPER's document and metadata in a Pro-Q 4 frame
// with its length words moved, values written into a Complete Controls State list with its
// preset name, and the word mover itself. Teachers are made here from the layouts.
#include "plugins/ptx_plugstate_fabnew.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>

#include "plugins/ptx_fabf.h"
#include "runtime/ptx_compat.h"

namespace korrin {
namespace {

Bytes le(std::uint32_t v) { return compat::pack_u32_le(v); }
Bytes be(std::uint32_t v) { return compat::struct_pack_u32_be(v); }
Bytes be64(double v) { return compat::pack_u64_be(std::bit_cast<std::uint64_t>(v)); }

// A preset-list teacher: entries of the kinds given ('l' or 'd'), then the name section with a
// name field of `field` bytes, then the zero word.
Bytes list_teacher(std::string_view kinds, std::size_t field = 40) {
  Bytes entries;
  for (char k : kinds) entries += k == 'l' ? Bytes("l_\0\0", 4) + be(7) : Bytes("d_\0\0", 4) + be64(0.5);
  const Bytes section = be(static_cast<std::uint32_t>(56 + field)) + Bytes(4, '\0') + "FabFFL2pFL2p" + "FFPr" +
                        "FabFilter Preset Name" + Bytes(11, '\0') + Bytes(field, '\0');
  Bytes t = le(1) + le(0) + be(0) + Bytes(4, '\0') + "FabFFL2pFL2p" + "elckComplete Controls State" + Bytes(9, '\0') +
            "\x01\x01\x01\x01" + entries + section + Bytes(4, '\0');
  const std::uint32_t n = static_cast<std::uint32_t>(t.size() - 12);
  t.replace(4, 4, le(n));
  t.replace(8, 4, be(n));
  return t;
}

std::string refusal(std::string_view t, const std::vector<double>& values, bool with_name = false,
                    std::string_view name = "", bool tolerate = false) {
  try {
    fabf::preset_list(t, values, with_name, name, tolerate);
  } catch (const fabf::Refuse& r) {
    return r.message;
  }
  return "written";
}

TEST(PlugstateFabnew, PresetListValues) {
  const Bytes t = list_teacher("llld");
  const Bytes before = t;
  const Bytes n = fabf::preset_list(t, {2.5, 3.5, -0.5, 0.3}, false, "", false);
  EXPECT_EQ(t, before);
  ASSERT_EQ(n.size(), t.size());
  EXPECT_EQ(n.substr(72, 4), be(2));
  EXPECT_EQ(n.substr(80, 4), be(4));
  EXPECT_EQ(n.substr(88, 4), be(0));
  EXPECT_EQ(n.substr(96, 8), be64(0.3));
  EXPECT_EQ(n.substr(104), t.substr(104));
  EXPECT_EQ(plugstate::cc_list_count(t), 4u);
  // The teacher's own values give it back.
  EXPECT_EQ(fabf::preset_list(t, {7, 7, 7, 0.5}, false, "", false), t);
  // The preset name fills its field up to the state's end; it must leave at least five zero
  // bytes there (the zero word among them).
  const Bytes named = fabf::preset_list(t, {7, 7, 7, 0.5}, true, Bytes(39, 'N'), false);
  EXPECT_EQ(named.size(), t.size());
  EXPECT_EQ(named.substr(104 + 56), Bytes(39, 'N') + Bytes(5, '\0'));
  EXPECT_EQ(refusal(t, {7, 7, 7, 0.5}, true, Bytes(40, 'N')), "the preset's name is longer than its field");
}

TEST(PlugstateFabnew, PresetListCounts) {
  const Bytes t38 = list_teacher(Bytes(38, 'l'));
  const Bytes t40 = list_teacher(Bytes(40, 'l'));
  const std::vector<double> v40(40, 1.0);
  const std::vector<double> v38(38, 1.0);
  const Bytes wrote38 = fabf::preset_list(t38, v40, false, "", true);
  EXPECT_EQ(wrote38, fabf::preset_list(t38, v38, false, "", false));
  const Bytes left = fabf::preset_list(t40, v38, false, "", true);
  EXPECT_EQ(left.substr(68 + 38 * 8, 16), t40.substr(68 + 38 * 8, 16));
  EXPECT_EQ(left.substr(68 + 37 * 8 + 4, 4), be(1));
  EXPECT_EQ(refusal(t38, v40), "the list holds 38 entries where REAPER's state holds 40 values");
  EXPECT_EQ(refusal(t40, v38), "the list holds more entries than REAPER's state holds values (38)");
}

TEST(PlugstateFabnew, PresetListRefusals) {
  const Bytes t = list_teacher("ld");
  Bytes moved = "X" + t;
  Bytes unmarked = t;
  unmarked.replace(64, 4, "\x01\x01\x01\x02");
  Bytes unnamed = t;
  unnamed.replace(unnamed.find("FFPr"), 4, "FFPx");
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const struct Case {
    Bytes teacher;
    std::vector<double> values;
    bool with_name;
    std::string message;
  } cases[] = {
      {moved, {1, 1}, false, "the teacher's state is not a Complete Controls State list"},
      {unmarked, {1, 1}, false, "no 01 01 01 01 ahead of the list's entries"},
      {unnamed, {1, 1}, true, "what follows the list is not the preset name section"},
      // Values of the project that cannot be written cost this insert, as the form's own kind.
      {t, {nan, 1}, false, "ValueError: cannot convert float NaN to integer"},
      {t, {-inf, 1}, false, "OverflowError: cannot convert float infinity to integer"},
      {t, {2147483648.0, 1}, false, "struct.error: 'i' format requires -2147483648 <= number <= 2147483647"},
      {t, {-2147483649.0, 1}, false, "struct.error: 'i' format requires -2147483648 <= number <= 2147483647"},
  };
  for (const Case& c : cases) EXPECT_EQ(refusal(c.teacher, c.values, c.with_name, "n"), c.message);
  EXPECT_EQ(fabf::preset_list(t, {-2147483648.0, inf}, false, "", false).substr(72, 4), be(0x80000000u));
}

TEST(PlugstateFabnew, RebaseOffsets) {
  const std::vector<std::uint64_t> old_lengths = {1000, 200};
  const std::vector<std::uint64_t> new_lengths = {1100, 300};
  struct Case {
    Bytes in;
    Bytes out;
  } cases[] = {
      {le(1030), le(1130)},
      {be(990), be(1090)},
      {le(936), le(1036)},
      {le(935), le(935)},    // 65 away
      {le(1065), le(1065)},  // 65 away
      {le(200), le(200)},    // an old length below 256 is not read
      {"ab" + le(1000) + "c", "ab" + le(1100) + "c"},
      // Both words read from the bytes handed in; after a move the scan goes on behind it.
      {le(1000) + le(1000), le(1100) + le(1100)},
  };
  for (const Case& c : cases) EXPECT_EQ(compat::hex(plugstate::rebase_offsets(c.in, old_lengths, new_lengths)),
                                        compat::hex(c.out));
  // The first pair that applies wins; pairs past the shorter list are not read.
  EXPECT_EQ(plugstate::rebase_offsets(le(1010), {1000, 1010}, {2000, 5000}), le(2010));
  EXPECT_EQ(plugstate::rebase_offsets(le(1010), {1000, 1010}, {}), le(1010));
  // Shrinking wraps nothing below zero for words near the length.
  EXPECT_EQ(plugstate::rebase_offsets(le(990), {1000}, {500}), le(490));
}

TEST(PlugstateFabnew, Splice) {
  EXPECT_EQ(plugstate::splice("abcdef", 2, 4, "XY"), "abXYef");
  EXPECT_EQ(plugstate::splice("abcdef", 4, 2, "XY"), "abcdXYef");
  EXPECT_EQ(plugstate::splice("abc", 10, 20, "XY"), "abcXY");
}

// An FFBS document of n values, with its FFEx section.
Bytes ffbs(std::uint32_t n, char fill, std::string_view product = "FQ4p") {
  fabf::FfbsDoc d;
  d.count = n;
  d.values = Bytes(4 * n, fill);
  d.preset_name = "P";
  d.instance_name = "I";
  return fabf::write_ffbs(d, product);
}

// REAPER's VST3 state of FabFilter's form around the document (its FFEx section is not part
// of REAPER's controller).
Bytes vst3_of(std::string_view whole) {
  const std::string_view doc = whole.substr(0, whole.size() - 12);
  const std::size_t p = 12 + 4 * std::size_t{compat::struct_unpack_u32_le(doc, 8)};
  const Bytes c = Bytes(doc.substr(0, p)) + "FFpr" + le(1) + le(0);
  const Bytes k = Bytes(doc.substr(p)) + "FFed" + Bytes(8, '\0');
  return le(static_cast<std::uint32_t>(c.size())) + le(1) + c + le(static_cast<std::uint32_t>(k.size())) + le(0) + k;
}

// A Pro-Q 4 teacher: a head holding the total length and the document's length, the document
// with its metadata, and a tail after the document's FFEx.
Bytes newer_teacher(std::string_view doc, std::uint32_t value = 7) {
  const Bytes tail = Bytes("FFEx", 4) + le(1) + le(0) + Bytes(4, '\0');
  const Bytes body = Bytes(doc.substr(0, doc.size() - 12));
  const std::uint32_t total = static_cast<std::uint32_t>(36 + body.size() + tail.size());
  return le(1) + le(total - 12) + be(total - 12) + Bytes(4, '\0') + "FabFFQ4pFQ4s" + be(static_cast<std::uint32_t>(body.size())) +
         le(value) + body + tail;
}

TEST(PlugstateFabnew, NewerFormSwapsTheDocumentAndMovesItsLengths) {
  const Bytes own = ffbs(100, 'a');
  const Bytes t = newer_teacher(own);
  ASSERT_EQ(t.size(), 36 + own.size() - 12 + 16);
  // The teacher's own REAPER state gives it back.
  EXPECT_EQ(fabf::newer_form(vst3_of(own), t, "FabFFQ4p"), t);
  const Bytes other = ffbs(130, 'b');
  const Bytes r = vst3_of(other);
  const Bytes r_before = r;
  const Bytes n = fabf::newer_form(r, t, "FabFFQ4p");
  EXPECT_EQ(r, r_before);
  EXPECT_EQ(n, newer_teacher(other));
  EXPECT_TRUE(fabf::newer_form_proves(t, vst3_of(own), n, r, "FabFFQ4p"));
  // A value of the frame that only lies near the document's length is moved by the form; the
  // second save, which keeps it, shows that the form is not to be trusted for this teacher.
  const std::uint32_t near = static_cast<std::uint32_t>(own.size() - 12 + 20);
  EXPECT_FALSE(fabf::newer_form_proves(newer_teacher(own, near), vst3_of(own), newer_teacher(other, near), r,
                                       "FabFFQ4p"));
  EXPECT_FALSE(fabf::newer_form_proves(t, vst3_of(own), n, r, "FabFFQ3p"));
  auto bad = [](std::string_view rs, std::string_view ts, std::string_view code) {
    try {
      fabf::newer_form(rs, ts, code);
    } catch (const vp::Bad& b) {
      return b.message;
    }
    return std::string("built");
  };
  Bytes late_ffed = r;
  late_ffed.replace(late_ffed.rfind("FFed"), 4, "FFee");
  late_ffed.insert(late_ffed.find("FFpr"), "FFed");
  Bytes t_no_ffex = t;
  t_no_ffex.replace(t_no_ffex.rfind("FFEx"), 4, "FFEy");
  EXPECT_EQ(bad(r, t, "FabFFQ3p"), "not one of FabFilter's newer plug-ins: FabFFQ3p");
  EXPECT_EQ(bad(r, t_no_ffex, "FabFFQ4p"), "the teacher's state is not FFBS, FQ4p metadata and FFEx");
  EXPECT_EQ(bad(r, "FFEx" + t.substr(0, 40), "FabFFQ4p"), "the teacher's state is not FFBS, FQ4p metadata and FFEx");
  EXPECT_EQ(bad(r, t.substr(0, t.find("FFBS")) + "FFEx" + t.substr(t.find("FFBS")).substr(0, 80), "FabFFQ4p"),
            "the teacher's state is not FFBS, FQ4p metadata and FFEx");
  EXPECT_EQ(bad(r.substr(0, r.find("FFpr")), t, "FabFFQ4p"), "REAPER's state is not FFBS, FFpr, FQ4p metadata and FFed");
  EXPECT_EQ(bad(late_ffed, t, "FabFFQ4p"), "REAPER's state is out of order");
  EXPECT_EQ(bad(vst3_of(ffbs(10, 'c', "FC3p")), t, "FabFFQ4p"), "REAPER's state is not FFBS, FFpr, FQ4p metadata and FFed");
}

}  // namespace
}  // namespace korrin
