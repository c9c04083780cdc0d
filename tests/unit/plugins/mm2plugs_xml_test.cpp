// REAPER's XML documents of PARAM entries renamed into Pro Tools' ids, sorted as Pro Tools
// writes them, and framed as the teacher's state with its length words moved. The teachers are
// made here from the frame's layout.
#include "plugins/ptx_mm2plugs_xml.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "runtime/ptx_compat.h"
#include "support/state_samples.h"

namespace korrin {
namespace {

using mm2plugs::xml_state;

using testing::xml_document;
using testing::xml_frame;
using testing::xml_param;

// The frame mixes byte orders: the tests write the head word at offset 8 little-endian, and the
// length word at 64 and the word after the document big-endian. Swapping the two helpers would put
// a number in the state that is nowhere near a length.
Bytes le(std::uint32_t v) { return compat::pack_u32_le(v); }
Bytes be(std::uint32_t v) { return compat::struct_pack_u32_be(v); }
Bytes param(std::string_view id, std::string_view value) { return xml_param(id, value); }
Bytes document(const Bytes& params) { return xml_document(params); }
Bytes reaper(const Bytes& params) { return testing::xml_reaper(params); }
// By default both movable words are zero and the XML starts at 128, the only start the builder
// accepts. The last argument exists so that a refusal test can shift the document.
Bytes frame(const Bytes& doc, const Bytes& head_word = le(0), const Bytes& tail_word = be(0), std::size_t at = 128) {
  return xml_frame(doc, head_word, tail_word, at);
}

// Gives the refusal's text, or "built" when nothing was thrown, so a call that wrongly succeeds
// shows up as a plain string mismatch. Only vp::Bad is caught; another exception escapes and fails
// the test.
std::string bad(std::string_view source, std::string_view teacher, std::string_view key) {
  try {
    xml_state(source, teacher, key);
  } catch (const vp::Bad& b) {
    return b.message;
  }
  return "built";
}

// The per-key counts add up to the 207 rows, so a row moved from one plug-in to another is noticed
// even when the total stays the same.
TEST(Mm2plugsXml, TheIdTableIsCarriedWhole) {
  const std::vector<mm2plugs::XmlIdRow>& rows = mm2plugs::xml_id_table();
  EXPECT_EQ(rows.size(), 207u);
  std::map<std::string, std::size_t> per_key;
  for (const mm2plugs::XmlIdRow& r : rows) ++per_key[std::string(r.key)];
  const std::map<std::string, std::size_t> expected = {
      {"AntrArti", 19}, {"AntrAspr", 9}, {"AntrHE41", 103}, {"AntrMicX", 12}, {"AntrMutr", 13},
      {"AntrVChr", 6},  {"AntrVDbl", 10}, {"AntrVMax", 4},  {"AntrVMrp", 25}, {"AntrWarm", 6}};
  EXPECT_EQ(per_key, expected);
  // Rows of the table as carried, odd values included.
  const auto id = [&](std::string_view key, std::string_view reaper_id) {
    // Returns the first matching row, and "absent" when there is none. That word keeps a missing
    // row apart from a row whose Pro Tools id is empty, which is a valid entry, as for bypa under
    // AntrVChr.
    for (const mm2plugs::XmlIdRow& r : rows)
      if (r.key == key && r.reaper_id == reaper_id) return std::string(r.pro_tools_id);
    return std::string("absent");
  };
  EXPECT_EQ(id("AntrHE41", "vrx3"), "sldc");
  EXPECT_EQ(id("AntrVChr", "Sprd"), "sld4bypa");
  EXPECT_EQ(id("AntrVDbl", "bypa"), "Master Bypass");
  EXPECT_EQ(id("AntrVChr", "bypa"), "");
  EXPECT_EQ(id("AntrVMrp", "bypa"), "");
  EXPECT_EQ(id("AntrMicX", "bypa"), "driv");
  EXPECT_EQ(id("AntrWarm", "ingn"), "bypa");
}

// For AntrArti the table turns vocl into vrpu and trck into sld1 and leaves bypa as it is. The
// source lists them as vocl, bypa, trck; the result must be bypa, sld1, vrpu, with each value
// staying with its own control.
TEST(Mm2plugsXml, RenamesSortsAndFrames) {
  const Bytes teacher = frame(document(param("bypa", "0") + param("sld1", "0.5") + param("vrpu", "1")));
  const Bytes source = reaper(param("vocl", "0.25") + param("bypa", "1") + param("trck", "0.75"));
  const Bytes built = xml_state(source, teacher, "AntrArti");
  const Bytes doc = document(param("bypa", "1") + param("sld1", "0.75") + param("vrpu", "0.25"));
  // The new values hold nine characters where the teacher's held five, so the document grows by 4
  // bytes and the length word at 64 has to follow. The zero head and tail words must stay zero,
  // because they lie near neither length.
  EXPECT_EQ(built, frame(doc));
  // The teacher's own REAPER-side document gives the teacher back.
  EXPECT_EQ(xml_state(reaper(param("trck", "0.5") + param("vocl", "1") + param("bypa", "0")), teacher, "AntrArti"),
            teacher);
}

// Each case checks which entries and which surrounding text reach the new document. Sorting is
// stable: two trck entries with values 2 and 1 both become sld1 and stay in that order. Text
// before the first entry and after the last one is kept even when the last entry itself is
// dropped.
TEST(Mm2plugsXml, OrderEmptyIdsAndTextBetweenEntries) {
  const Bytes teacher = frame(document(param("sld1", "0")));
  struct Case {
    const char* what;
    std::string key;
    Bytes teacher;
    Bytes params;
    Bytes expected;
  };
  // Whether an entry with an empty Pro Tools id is kept depends on the teacher holding one too.
  // The blank between this teacher's entries must not appear in the result, since the text around
  // entries comes from REAPER's document.
  const Bytes with_empty = frame(document(param("", "0") + " " + param("sld1", "0")));
  const Case cases[] = {
      {"equal ids keep REAPER's order", "AntrArti", teacher, param("trck", "2") + param("bypa", "1") + param("trck", "1"),
       param("bypa", "1") + param("sld1", "2") + param("sld1", "1")},
      {"an id before every longer id it begins", "AntrVChr", teacher, param("Sprd", "1") + param("DelV", "2"),
       param("sld3", "2") + param("sld4bypa", "1")},
      {"no empty id in the teacher: dropped", "AntrVChr", teacher, param("bypa", "1") + param("VibV", "2"),
       param("sld1", "2")},
      {"an empty id in the teacher: kept", "AntrVChr", with_empty, param("VibV", "2") + param("bypa", "1"),
       param("", "1") + param("sld1", "2")},
      {"text between entries and a dropped entry are not carried", "AntrVChr", teacher,
       param("VibV", "2") + "<!-- note -->" + param("bypa", "1") + "\n", param("sld1", "2") + "\n"},
      {"a text that only begins as an entry stays outside", "AntrArti", teacher,
       "<PARAM id=\"x\" value=\"1\">" + param("trck", "3"), "<PARAM id=\"x\" value=\"1\">" + param("sld1", "3")},
  };
  for (const Case& c : cases) {
    const Bytes built = xml_state(reaper(c.params), c.teacher, c.key);
    // Cuts off the 128 bytes before the document and the 12 after it, so only the XML is compared.
    EXPECT_EQ(built.substr(128, built.size() - 128 - 12), document(c.expected)) << c.what;
  }
}

TEST(Mm2plugsXml, Refusals) {
  const Bytes teacher = frame(document(param("sld1", "0")));
  const Bytes source = reaper(param("trck", "1"));
  Bytes wrong_length = teacher;
  // Overwrites the length word alone. The document still starts at 128, so the refusal can only
  // come from the length check.
  wrong_length.replace(64, 4, be(5));
  struct Case {
    Bytes source;
    Bytes teacher;
    std::string key;
    std::string message;
  };
  // Each case spoils one thing and leaves the other arguments usable, so the message names the
  // cause under test. A PARAM without its self-closing end does not count as an entry, which
  // leaves such a document with none. The unknown id holds the single byte E9, and the message
  // shows it as the two UTF-8 bytes C3 A9.
  const Case cases[] = {
      {source, teacher, "AcmeXml1", "no id table for AcmeXml1"},
      {"<?xml " + param("trck", "1"), teacher, "AntrArti", "no <?xml ... </SessionChunkData> document"},
      {param("trck", "1") + "</SessionChunkData>", teacher, "AntrArti", "no <?xml ... </SessionChunkData> document"},
      {source, "<SessionChunkData>" + Bytes(200, 'x'), "AntrArti", "no <?xml ... </SessionChunkData> document"},
      {reaper(""), teacher, "AntrArti", "REAPER's document holds no <PARAM>"},
      {reaper("<PARAM id=\"trck\" value=\"1\">"), teacher, "AntrArti", "REAPER's document holds no <PARAM>"},
      {reaper("<PARAM id=\"trck\" value=\"1"), teacher, "AntrArti", "REAPER's document holds no <PARAM>"},
      {reaper(param("trck", "1") + param("\xe9tat", "1")), teacher, "AntrArti",
       "REAPER's document names a control the table does not hold: '\xc3\xa9tat'"},
      {source, frame(document(param("sld1", "0")), le(0), be(0), 130), "AntrArti",
       "the teacher's state is not the form measured (its XML at 128, its length + 65 at 64)"},
      {source, wrong_length, "AntrArti",
       "the teacher's state is not the form measured (its XML at 128, its length + 65 at 64)"},
  };
  for (const Case& c : cases) EXPECT_EQ(bad(c.source, c.teacher, c.key), c.message) << c.message;
}

TEST(Mm2plugsXml, ALongerDocumentMovesTheLengthWords) {
  // A document of 300 bytes or more, in a state of more: words within 64 of either length move.
  const Bytes values(280, '5');
  const Bytes doc = document(param("sld1", values));
  // The frame is 128 bytes of head, the document, then a 4-byte tail word and 8 more bytes.
  const std::uint32_t total = static_cast<std::uint32_t>(128 + doc.size() + 12);
  // The two words track different lengths: the head word sits 8 below the size of the whole state,
  // the tail word equals the size of the document. Both fall within the distance of 64 that makes
  // a word move.
  const Bytes teacher = frame(doc, le(total - 8), be(static_cast<std::uint32_t>(doc.size())));
  // The offsets counted from the end further down hold only if the frame has this size, so the
  // test stops here otherwise.
  ASSERT_EQ(teacher.size(), total);
  // The new value is ten characters longer than the teacher's and the renamed id has the same
  // length as before, so each length word must rise by exactly 10.
  const Bytes built = xml_state(reaper(param("trck", values + "0123456789")), teacher, "AntrArti");
  ASSERT_EQ(built.size(), teacher.size() + 10);
  EXPECT_EQ(compat::read_u32(built.data() + 64, true), compat::read_u32(teacher.data() + 64, true) + 10);
  EXPECT_EQ(built.substr(8, 4), le(total - 8 + 10));
  EXPECT_EQ(built.substr(built.size() - 12, 4), be(static_cast<std::uint32_t>(doc.size() + 10)));
  // The last 8 bytes are no length and must come through unchanged.
  EXPECT_EQ(built.substr(built.size() - 8), teacher.substr(teacher.size() - 8));
}

}  // namespace
}  // namespace korrin
