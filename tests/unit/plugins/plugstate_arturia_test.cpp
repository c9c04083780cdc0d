// Arturia's Complete Controls lists: REAPER's document put into a teacher of 766 numbered
// controls made here from the layout, 45 named values written as 32-bit floats, the teacher's
// self-check, and every refusal as ala::Bad (a value too large for a float included).
#include "plugins/ptx_plugstate_arturia.h"

#include <gtest/gtest.h>

#include <bit>

#include "runtime/ptx_compat.h"

namespace korrin {
namespace {

Bytes le(std::uint32_t v) { return compat::pack_u32_le(v); }
Bytes be(std::uint32_t v) { return compat::struct_pack_u32_be(v); }
Bytes be64(double v) { return compat::pack_u64_be(std::bit_cast<std::uint64_t>(v)); }

// The document: every named parameter once, at the value given for MASTER and 0.25 else.
Bytes document(std::string_view master = "0.5", std::string_view tail = " end") {
  Bytes d = "archive";
  for (const auto& [number, name] : ala::control_names()) {
    d += " " + compat::str_u64(name.size()) + " " + name + " " + (number == 0 ? std::string(master) : "0.25");
  }
  return d + Bytes(tail);
}

Bytes reaper(std::string_view doc) {
  const std::uint32_t n = static_cast<std::uint32_t>(doc.size());
  return le(n) + le(1) + Bytes(doc) + le(n) + le(0) + Bytes(doc);
}

// The teacher: the list of `controls` entries, Arturia's entry with the document twice and a
// trailer, then `zeros` zero bytes.
Bytes teacher(std::string_view doc, std::size_t controls = 766, std::size_t zeros = 4) {
  Bytes list;
  for (std::size_t i = 0; i < controls; ++i) {
    Bytes name = "d_" + compat::str_u64(i);
    name += Bytes(4 - name.size() % 4, '\0');
    list += name + be64(0.125);
  }
  const Bytes head_entry = Bytes("\xFF\xFF\xFF\xFF", 4) + "ArtuAla2Ala2" + "elck" + "Complete Controls State" +
                           Bytes(9, '\0') + "\x01\x01\x01\x01" + list;
  const Bytes trailer = "trailer!";
  const std::uint32_t q = static_cast<std::uint32_t>(doc.size());
  const Bytes body = Bytes(4, '\0') + "ArtuAla2Ala2Ala2" + Bytes(32, '\0') + le(q) + Bytes(doc) + le(q) + Bytes(doc) +
                     trailer;
  Bytes t = le(1) + le(0) + be(static_cast<std::uint32_t>(head_entry.size() + 4)) + head_entry +
            be(static_cast<std::uint32_t>(body.size() + 4)) + body + Bytes(zeros, '\0');
  t.replace(4, 4, le(static_cast<std::uint32_t>(t.size() - 8 - zeros)));
  return t;
}

std::string bad(std::string_view r, std::string_view t) {
  try {
    ala::rebuild_list(r, t);
  } catch (const ala::Bad& b) {
    return b.message;
  }
  return "built";
}

TEST(PlugstateArturia, DocumentAndValuesWritten) {
  const Bytes doc = document("0.1");
  for (std::size_t zeros : {0u, 4u}) {
    const Bytes t = teacher(document("0.9") + "longer", 766, zeros);
    const Bytes r = reaper(doc);
    const Bytes r_before = r;
    const Bytes t_before = t;
    const Bytes n = ala::rebuild_list(r, t);
    EXPECT_EQ(r, r_before);
    EXPECT_EQ(t, t_before);
    EXPECT_EQ(n.size(), t.size() - 2 * 6);
    EXPECT_EQ(compat::struct_unpack_u32_le(n, 4), n.size() - 8 - zeros);
    EXPECT_EQ(n.substr(8, 4), t.substr(8, 4));
    const std::map<std::int64_t, std::uint64_t> offsets = ala::value_offsets(n);
    ASSERT_EQ(offsets.size(), 766u);
    // 0.1 as the 32-bit float nearest it, widened.
    EXPECT_EQ(compat::hex(n.substr(offsets.at(0), 8)), "3fb99999a0000000");
    EXPECT_EQ(n.substr(offsets.at(44), 8), be64(0.25));
    EXPECT_EQ(n.substr(offsets.at(45), 8), be64(0.125));
    const std::size_t l = t.find("ArtuAla2Ala2Ala2") - 8;
    EXPECT_EQ(compat::struct_unpack_u32_be(n, l), n.size() - l - zeros);
    EXPECT_EQ(n.substr(l + 60, doc.size()), doc);
    EXPECT_EQ(n.substr(n.size() - zeros - 8 - doc.size(), doc.size()), doc);
  }
}

TEST(PlugstateArturia, ValueTexts) {
  struct Case {
    std::string master;
    std::string tail;
    std::string expected;  // the value's bytes in hex, or the refusal
  } cases[] = {
      {"0.5", " end", compat::hex(be64(0.5))},
      // A value at the document's very end is read whole; only a closing NUL is dropped.
      {"0.755", "", compat::hex(be64(static_cast<double>(0.755f)))},
      {"0.75", Bytes(1, '\0'), compat::hex(be64(0.75))},
      {"1e39", " end", "OverflowError: float too large to pack with f format"},
      {"inf", " end", "could not convert string to float: b'inf'"},
      {"nan", " end", "could not convert string to float: b'nan'"},
      {"x1", " end", "could not convert string to float: b'x1'"},
  };
  for (const Case& c : cases) {
    // MASTER moved to the end of the document, so that its value can be the last text.
    Bytes doc = document("0.25", "");
    doc.erase(doc.find(" 6 MASTER 0.25"), 14);
    doc += " 6 MASTER " + c.master + c.tail;
    const Bytes t = teacher(document());
    try {
      const Bytes n = ala::rebuild_list(reaper(doc), t);
      EXPECT_EQ(compat::hex(n.substr(ala::value_offsets(n).at(0), 8)), c.expected) << c.master;
    } catch (const ala::Bad& b) {
      EXPECT_EQ(b.message, c.expected) << c.master;
    }
  }
}

TEST(PlugstateArturia, Refusals) {
  const Bytes doc = document();
  const Bytes t = teacher(doc);
  Bytes second = reaper(doc);
  second.back() = 'X';
  Bytes doubled = doc + " 6 MASTER 0.5 end";
  Bytes missing = doc;
  missing.replace(missing.find(" 6 Macro4 "), 10, " 6 Macro5 ");
  Bytes tail = t;
  tail.replace(tail.find("ArtuAla2Ala2Ala2"), 4, "Arty");
  Bytes twice = t;
  twice[twice.rfind("archive")] = 'A';
  Bytes literal = t;
  literal.replace(literal.find(Bytes("d_7\0", 4)), 4, Bytes("d_x\0", 4));
  const struct Case {
    Bytes reaper;
    Bytes teacher;
    std::string message;
  } cases[] = {
      {reaper(doc).substr(0, 15), t, "REAPER's state is shorter than its head"},
      {second, t, "REAPER's state is not n, 1, a document, n, 0 and the same document"},
      {reaper(doc), teacher(doc, 765), "the list holds 765 entries (766 read)"},
      {reaper(doubled), t, "the archive holds MASTER more times, not once"},
      {reaper(missing), t, "the archive holds Macro4 no times, not once"},
      {reaper(doc), t.substr(0, 54), "the state is not a Complete Controls State list"},
      {reaper(doc), teacher(doc, 766, 8), "what follows the list is not its length, the codes and 32 zero bytes"},
      {reaper(doc), tail, "what follows the list is not its length, the codes and 32 zero bytes"},
      {reaper(doc), twice, "the document is not there twice"},
      {reaper(doc), literal, "invalid literal for int() with base 10: b'x'"},
  };
  for (const Case& c : cases) EXPECT_EQ(bad(c.reaper, c.teacher), c.message);
  // A teacher that ends right after its list: the length word is not there.
  const std::size_t l = t.find("ArtuAla2Ala2Ala2") - 8;
  try {
    ala::rebuild_list(reaper(doc), t.substr(0, l + 2));
    ADD_FAILURE() << "built";
  } catch (const ex::Crash& e) {
    EXPECT_EQ(e.message, "struct.error: unpack_from requires a buffer of at least 4 bytes");
  }
}

TEST(PlugstateArturia, TeacherRebuildsItself) {
  const Bytes c = reaper(document("0.75"));
  // The teacher as our writer makes it from its own REAPER state.
  const Bytes t = ala::rebuild_list(c, teacher(document()));
  EXPECT_TRUE(ala::state_matches(c, t));
  // The 45 named values are not compared (Pro Tools may hold them as other doubles); any other
  // byte, or the length, is.
  Bytes exact = t;
  for (const std::int64_t number : {0, 20, 44}) exact.replace(ala::value_offsets(t).at(number), 8, be64(0.1));
  EXPECT_TRUE(ala::state_matches(c, exact));
  Bytes other = t;
  other[4] ^= 1;
  EXPECT_FALSE(ala::state_matches(c, other));
  EXPECT_FALSE(ala::state_matches(reaper(document("0.75", " end2")), t));
}

}  // namespace
}  // namespace korrin
