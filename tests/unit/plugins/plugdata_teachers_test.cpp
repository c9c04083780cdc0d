// The teacher library file.
#include "plugins/ptx_plugdata_teachers.h"

#include <gtest/gtest.h>

#include "runtime/ptx_compat.h"
#include "support/teacher_writer.h"

namespace korrin {
namespace {

using testing::bytes_field;
using testing::int_field;
using testing::teacher_file;
using testing::text_field;

std::string le32(std::uint32_t v) { return compat::pack_u32_le(v); }
std::string text(const std::string& s) { return le32(s.size()) + s; }

// The outcome of reading the bytes: "ok N" (N plug-ins) or the refusal's message.
std::string outcome(const std::string& bytes) {
  try {
    return "ok " + std::to_string(plugdata::read_teachers("P", bytes).size());
  } catch (const ex::Refuse& r) {
    return r.message;
  }
}

Teacher trim() {
  Teacher t{"DigiTrim", "1684632179<56535444696754726d000000>", "Trim", {}};
  t.saves.push_back(TeacherSave{"DigiTrimTR11 stereo",
                                {int_field("in", 2), int_field("out", 2),
                                 bytes_field("state", std::string("\x00\x01\xff", 3)),
                                 text_field("name", "Trim")}});
  return t;
}

TEST(PlugdataTeachers, ReadsWhatTheWriterWrites) {
  Teacher q{"FabFFQ3p", "1179992432<...>", "Pro-Q 3", {}};
  q.saves.push_back(TeacherSave{"FabFFQ3pFQ3p", {TeacherField{"file", 0, 0, ""}}});
  const TeacherLibrary lib = plugdata::read_teachers("P", teacher_file({trim(), q}));
  ASSERT_EQ(lib.size(), 2u);
  EXPECT_EQ(lib[0].key, "DigiTrim");
  EXPECT_EQ(lib[0].name, "Trim");
  const TeacherSave& s = lib[0].saves.at(0);
  EXPECT_EQ(s.int_field("in"), 2);
  EXPECT_EQ(s.text("state"), std::string("\x00\x01\xff", 3));
  EXPECT_EQ(s.text("name"), "Trim");
  EXPECT_EQ(s.text("in"), "");
  EXPECT_EQ(s.field("chunk"), nullptr);
  EXPECT_EQ(lib[1].saves.at(0).field("file")->kind, 0);
  try {
    s.int_field("state");
    FAIL();
  } catch (const ex::Crash& e) {
    EXPECT_EQ(e.message, "TypeError: not an int");
  }
  try {
    s.int_field("type");
    FAIL();
  } catch (const ex::Crash& e) {
    EXPECT_EQ(e.message, "KeyError: 'type'");
  }
}

TEST(PlugdataTeachers, FaultsOfForm) {
  const std::string magic("QRVTEACH1\n");
  const std::string one_plugin_head = magic + le32(1) + text("K") + text("R") + text("N");
  // A field of kind 4: the kind byte is at offset 100 when the name pads the file to it.
  const std::string before_kind = one_plugin_head + le32(1) + text("S") + le32(1);
  const std::string pad(100 - before_kind.size() - 4, 'f');
  const std::string kind4 = before_kind + text(pad) + "\x04";
  ASSERT_EQ(kind4.size(), 101u);
  // A text field whose length word starts at 200.
  const std::string before_len = one_plugin_head + le32(1) + text("S") + le32(1);
  const std::string pad2(200 - before_len.size() - 4 - 1, 'g');
  const std::string at200 = before_len + text(pad2) + "\x02";
  ASSERT_EQ(at200.size(), 200u);

  struct Case {
    std::string bytes;
    std::string outcome;
  };
  const Case cases[] = {
      {magic + le32(0), "ok 0"},
      {magic, "P: a length runs past the end of the file, at byte 10"},
      {"QRVTEACH1\r\n" + le32(0), "P is not a teacher library (it does not begin with QRVTEACH1)"},
      {"QRVTEACH1", "P is not a teacher library (it does not begin with QRVTEACH1)"},
      {"", "P is not a teacher library (it does not begin with QRVTEACH1)"},
      {kind4, "P: a field of kind 4, at byte 101"},
      {at200, "P: a length runs past the end of the file, at byte 200"},
      {at200 + le32(10) + "abc", "P: a length runs past the end of the file, at byte 204"},
      {magic + le32(0) + "xyz", "P: 3 byte(s) left over after the last plug-in"},
      {teacher_file({trim(), trim()}), "P: plug-in 'DigiTrim' twice"},
      // A length near 2^32 in a short file fails before anything is allocated.
      {magic + le32(1) + le32(0xffffffffu), "P: a length runs past the end of the file, at byte 18"},
      {magic + le32(0xffffffffu), "P: a length runs past the end of the file, at byte 14"},
      // A key that is not UTF-8 is a fault of the file's form.
      {magic + le32(1) + text("\xff"),
       "P: a text is not UTF-8, at byte 14 (UnicodeDecodeError: 'utf-8' codec can't decode "
       "bytes)"},
      {magic + le32(1) + text("\xed\xa0\x80"),  // a surrogate
       "P: a text is not UTF-8, at byte 14 (UnicodeDecodeError: 'utf-8' codec can't decode "
       "bytes)"},
  };
  for (const Case& c : cases) EXPECT_EQ(outcome(c.bytes), c.outcome);

  // A repeated key is reported only after that plug-in's saves were read: a fault inside them
  // comes first.
  std::string twice = teacher_file({trim(), trim()});
  twice.resize(twice.size() - 2);
  EXPECT_EQ(outcome(twice).find("a length runs past the end of the file"), 3u);
  // U+FFFD stored in the file passes; 0xFF in a save name passes.
  Teacher odd{"\xef\xbf\xbd", "R", "N", {TeacherSave{"\xff", {text_field("name", "\xef\xbf\xbd")}}}};
  EXPECT_EQ(outcome(teacher_file({odd})), "ok 1");
  Teacher bad_field{"K", "R", "N", {TeacherSave{"S", {text_field("\xff", "x")}}}};
  EXPECT_EQ(outcome(teacher_file({bad_field})).substr(0, 20), "P: a text is not UTF");
}

TEST(PlugdataTeachers, ReplaceRules) {
  Teacher t{"K", "R", "N", {}};
  t.saves.push_back(TeacherSave{"A", {int_field("in", 1), int_field("out", 1)}});
  t.saves.push_back(TeacherSave{"B", {int_field("in", 2)}});
  t.saves.push_back(TeacherSave{"A", {bytes_field("out", "xy"), int_field("in", 5),
                                      bytes_field("out", "z")}});
  Teacher u{"L", "R", "N", {TeacherSave{"A", {int_field("in", 9)}}}};
  const TeacherLibrary lib = plugdata::read_teachers("P", teacher_file({t, u}));
  ASSERT_EQ(lib[0].saves.size(), 2u);
  const TeacherSave& a = lib[0].saves[0];
  EXPECT_EQ(a.name, "A");
  // The second save's fields only; its repeated "out" keeps its first place, the last value.
  ASSERT_EQ(a.fields.size(), 2u);
  EXPECT_EQ(a.fields[0].name, "out");
  EXPECT_EQ(a.fields[0].kind, 3);
  EXPECT_EQ(a.fields[0].integer, 0);
  EXPECT_EQ(a.fields[0].value, "z");
  EXPECT_EQ(a.int_field("in"), 5);
  EXPECT_EQ(lib[0].saves[1].name, "B");
  // The same save name in another plug-in is its own.
  EXPECT_EQ(lib[1].saves[0].int_field("in"), 9);
  // A kind 1 field replaced by a kind 3 field has integer 0 and the new bytes.
  Teacher v{"V", "R", "N", {TeacherSave{"S", {int_field("x", 7), bytes_field("x", "b")}}}};
  const TeacherField& x = plugdata::read_teachers("P", teacher_file({v}))[0].saves[0].fields[0];
  EXPECT_EQ(x.kind, 3);
  EXPECT_EQ(x.integer, 0);
  EXPECT_EQ(x.value, "b");
}

// Many fields, saves and plug-ins read in time linear in the file.
TEST(PlugdataTeachers, LargeFilesReadLinearly) {
  TeacherLibrary lib;
  for (int p = 0; p < 2000; ++p) {
    Teacher t{"K" + std::to_string(p), "R", "N", {}};
    TeacherSave s{"S", {}};
    for (int f = 0; f < 50; ++f) s.fields.push_back(int_field("f" + std::to_string(f), f));
    t.saves.push_back(s);
    lib.push_back(t);
  }
  EXPECT_EQ(plugdata::read_teachers("P", teacher_file(lib)).size(), 2000u);
}

}  // namespace
}  // namespace korrin
