// FabFilter's state documents: the FFBS reader and writer, the version-2 container, the
// FabF/FFPs state and the repair of texts that are not UTF-8.
#include "plugins/ptx_fabf.h"

#include <gtest/gtest.h>

#include "runtime/ptx_compat.h"

namespace korrin {
namespace {

// Expected bytes are put together from little-endian words, so le(3) is 03 00 00 00.
Bytes le(std::uint32_t v) { return compat::pack_u32_le(v); }

// Each value takes four raw bytes, so the count of 3 goes with 12 bytes of values and the two must
// be changed together. The second entry's empty value covers a string that is a length of 0 and
// nothing more.
fabf::FfbsDoc sample_doc() {
  fabf::FfbsDoc d;
  d.count = 3;
  d.values = Bytes(12, '\x01');
  d.preset_name = "Preset";
  d.instance_name = "Inst";
  d.entries = {{"key", "value"}, {"k2", ""}};
  d.cusv_word = 0;
  d.has_ffex = true;
  d.ffex_word = 7;
  return d;
}

// A document that is accepted gives "read", so one table can hold both good and refused input.
// Only Refuse is caught; another exception leaves the helper and fails the test.
std::string refusal(std::string_view bytes, std::string_view code = "FQ3p") {
  try {
    fabf::read_ffbs(bytes, code);
  } catch (const fabf::Refuse& r) {
    return r.message;
  }
  return "read";
}

TEST(Fabf, FfbsReadsAndWritesBack) {
  const Bytes doc = fabf::write_ffbs(sample_doc(), "FQ3p");
  const fabf::FfbsDoc d = fabf::read_ffbs(doc, "FQ3p");
  EXPECT_EQ(d.count, 3u);
  EXPECT_EQ(d.values, Bytes(12, '\x01'));
  EXPECT_EQ(d.preset_name, "Preset");
  EXPECT_EQ(d.instance_name, "Inst");
  ASSERT_EQ(d.entries.size(), 2u);
  EXPECT_EQ(d.entries[0].second, "value");
  EXPECT_EQ(d.cusv_word, 0u);
  EXPECT_TRUE(d.has_ffex);
  EXPECT_EQ(d.ffex_word, 7u);
  // Comparing the whole bytes, not only the fields above, also covers the fixed words that FfbsDoc
  // does not hold.
  EXPECT_EQ(fabf::write_ffbs(d, "FQ3p"), doc);
  // Ending after its CuSV list: no FFEx, and written back 12 bytes longer.
  const Bytes bare = doc.substr(0, doc.size() - 12);
  const fabf::FfbsDoc b = fabf::read_ffbs(bare, "FQ3p");
  EXPECT_FALSE(b.has_ffex);
  EXPECT_EQ(b.ffex_word, 0u);
  // The writer puts out an FFEx section even when has_ffex is false, with ffex_word as it stands,
  // here 0. That is the growth of 12 bytes: the name, the word 1 and the zero word.
  const Bytes again = fabf::write_ffbs(b, "FQ3p");
  EXPECT_EQ(again.size(), bare.size() + 12);
  EXPECT_EQ(again, bare + "FFEx" + le(1) + le(0));
}

TEST(Fabf, FfbsRefusals) {
  const Bytes doc = fabf::write_ffbs(sample_doc(), "FQ3p");
  // FFBS, the version and the count take 12 bytes and the three values another 12, so the plug-in
  // code stands at 24.
  const std::size_t code_at = 12 + 12;
  // Counted from the code at 24: the code and the number 3 (8), a length and "Preset" (4 + 6), the
  // eight fixed bytes, a length and "Inst" (4 + 4), which gives 58. A name of another length in
  // sample_doc() moves this offset.
  const std::size_t e = code_at + 8 + 4 + 6 + 8 + 4 + 4;  // the CuSV word
  // Overwrites in place and keeps the length, so the offsets behind the patch stay true.
  const auto with = [&](std::size_t at, std::string_view bytes) {
    Bytes d = doc;
    d.replace(at, bytes.size(), bytes);
    return d;
  };
  struct Case {
    Bytes bytes;
    std::string message;
  };
  // A length of 4096 is refused even with 5000 bytes added behind it, so a string has a size limit
  // besides the document's end. A count of 4294967295 values puts the code at an offset that needs
  // more than 32 bits. With the list's count at 4294967295 the two real entries are read first,
  // then the letters FFEx are taken as the next length: little-endian they are 0x78454646, the
  // 2017805894 of the message.
  const Case cases[] = {
      {"FFBX" + doc.substr(4), "the state does not begin with FFBS"},
      {doc.substr(0, 11), "the state does not begin with FFBS"},
      {with(4, le(2)), "FFBS version 2, not 1"},
      {doc, "read"},
      {with(code_at, "FC2p"), "the plug-in code after the 3 values is not b'FQ3p'"},
      {with(8, le(0xFFFFFFFF)), "the plug-in code after the 4294967295 values is not b'FQ3p'"},
      {doc.substr(0, code_at + 6), "the plug-in code after the 3 values is not b'FQ3p'"},
      {with(code_at + 4, le(4)), "the number after the plug-in code is not 3"},
      {doc.substr(0, code_at + 10), "a string's length lies past the document's end"},
      {with(code_at + 8, le(4096)) + Bytes(5000, 'x'), "a string of 4096 bytes runs past the document's end"},
      {with(code_at + 8, le(0xFFFFFFFF)), "a string of 4294967295 bytes runs past the document's end"},
      {with(code_at + 18, "\xff\xff\xff\xff\x02"), "the eight bytes after the preset name are not ff ff ff ff 01 00 00 00"},
      {with(e, le(2)), "no CuSV section after the instance name"},
      {with(e + 4, "CuSW"), "no CuSV section after the instance name"},
      {doc.substr(0, e + 8), "no CuSV section after the instance name"},
      {doc.substr(0, e + 12), "the CuSV list's count lies past the document's end"},
      {with(e + 12, le(0xFFFFFFFF)), "a string of 2017805894 bytes runs past the document's end"},
      {doc + "x", "after the CuSV list: b'FFEx\\x01\\x00\\x00\\x00\\x07\\x00\\x00\\x00x', not an FFEx section"},
      {with(doc.size() - 8, le(2)), "after the CuSV list: b'FFEx\\x02\\x00\\x00\\x00\\x07\\x00\\x00\\x00', not an FFEx section"},
  };
  for (const Case& c : cases) EXPECT_EQ(refusal(c.bytes), c.message);
}

TEST(Fabf, StringsAndContainer) {
  // The second result is where the next read starts: 4 bytes of length and 3 of text give 7, with
  // the "d" left over.
  EXPECT_EQ(fabf::read_string(le(3) + "abcd", 0), std::make_pair(Bytes("abc"), std::uint64_t{7}));
  const auto refused = [](auto&& f) {
    try {
      f();
    } catch (const fabf::Refuse& r) {
      return r.message;
    }
    return std::string("read");
  };
  EXPECT_EQ(refused([] { fabf::read_string("abc", 0); }), "a string's length lies past the document's end");
  // In unsigned arithmetic 4 minus this offset is 20, so a check on the bytes left would let it
  // through; the offset itself has to be compared with the size.
  EXPECT_EQ(refused([] { fabf::read_string("abcd", 0xFFFFFFFFFFFFFFF0u); }),
            "a string's length lies past the document's end");
  EXPECT_EQ(refused([] { fabf::read_string(le(4096) + Bytes(4096, 'x'), 0); }),
            "a string of 4096 bytes runs past the document's end");
  // The container is searched for, not expected at the start, hence the junk. After FabF come the
  // version, the name with its length, a zero word, the count 2 and the values.
  const Bytes container = "junkFabF" + le(2) + le(2) + "nm" + le(0) + le(2) + le(5) + le(6);
  EXPECT_EQ(fabf::read_container(container), (std::vector<std::uint32_t>{5, 6}));
  struct Case {
    Bytes state;
    std::string message;
  };
  // The word after the name and the count are checked as a pair: a state that ends after a correct
  // zero word gets the message about that word. A count of 4096 is refused although all its values
  // are there.
  const Case cases[] = {
      {"FabF" + le(1) + le(0) + le(0) + le(1) + le(5), "no FabF container of version 2 in the state"},
      {"nothing", "no FabF container of version 2 in the state"},
      {"xxFabF" + Bytes("\x02", 1), "no FabF container of version 2 in the state"},
      {"FabF" + le(2) + le(0) + le(1) + le(1) + le(5), "the word after the preset name is not 0"},
      {"FabF" + le(2) + le(0) + le(0), "the word after the preset name is not 0"},
      {"FabF" + le(2) + le(0) + le(0) + le(0), "the container's count of values runs past its end"},
      {"FabF" + le(2) + le(0) + le(0) + le(2) + le(5), "the container's count of values runs past its end"},
      {"FabF" + le(2) + le(0) + le(0) + le(4096) + Bytes(4 * 4096, 'x'),
       "the container's count of values runs past its end"},
      {"FabF" + le(2) + le(9000), "a string of 9000 bytes runs past the document's end"},
  };
  for (const Case& c : cases) EXPECT_EQ(refused([&] { fabf::read_container(c.state); }), c.message);
}

TEST(Fabf, WriteState) {
  const Bytes ffbs(100, 'd');
  const Bytes s = fabf::write_state(ffbs, "FQ3t", "FQ3p");
  // A head of 64 bytes, the 100 of the document and 4 closing zero bytes.
  ASSERT_EQ(s.size(), 168u);
  EXPECT_EQ(compat::struct_unpack_u32_le(s, 0), 1u);
  // Both lengths leave out the first 12 bytes, 168 - 12 = 156, and are stored in opposite byte
  // orders.
  EXPECT_EQ(compat::struct_unpack_u32_le(s, 4), 156u);
  EXPECT_EQ(compat::struct_unpack_u32_be(s, 8), 156u);
  EXPECT_EQ(s.substr(12, 4), Bytes(4, '\0'));
  // The plug-in code is written before the type code, the reverse of the order of the arguments.
  EXPECT_EQ(s.substr(16, 38), "FabFFQ3pFQ3tFFPsFabFilter Plugin State");
  // The text ends at 16 + 38 = 54, and zeros fill the head up to 64.
  EXPECT_EQ(s.substr(54, 10), Bytes(10, '\0'));
  EXPECT_EQ(s.substr(64, 100), ffbs);
  EXPECT_EQ(s.substr(164), Bytes(4, '\0'));
  try {
    // With 24 characters in place of 4 the text is 58 bytes for a space of 48, so the padding
    // would be -10.
    fabf::write_state(ffbs, "a type code far too long", "FQ3p");
    FAIL();
  } catch (const ex::Crash& c) {
    EXPECT_EQ(c.message, "ValueError: negative count");
  }
  // Strings past the packer's range are not written.
  fabf::FfbsDoc d = sample_doc();
  d.count = std::uint64_t{1} << 32;
  EXPECT_THROW(fabf::write_ffbs(d, "FQ3p"), ex::Crash);
}

TEST(Fabf, Utf8Repair) {
  struct Case {
    Bytes text;
    Bytes repaired;
  };
  const Bytes fffd = "\xEF\xBF\xBD";
  // A sequence cut short costs one replacement and the byte that broke it is kept, as with C3
  // before "(". Where the second byte can never follow the first, as in ED A0, each byte is
  // replaced by itself, so three bytes give three replacements.
  const Case cases[] = {
      {"A\xC3\xA9", "A\xC3\xA9"},
      {"A\xC3", "A" + fffd},
      {"\xC3(", fffd + "("},
      {"\xED\xA0\x80", fffd + fffd + fffd},  // a surrogate
      {"\xC0\xAF", fffd + fffd},             // an overlong form
      {"\xF4\x90\x80\x80", fffd + fffd + fffd + fffd},  // past U+10FFFF
      {"ok \xF0\x9F\x8E\xB5 \xFF end", "ok \xF0\x9F\x8E\xB5 " + fffd + " end"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(plugstate::utf8_repair(c.text), c.repaired) << compat::repr_bytes(c.text);
}

// A teacher made with our own writers: its chunk the FFBS document, its state the FFPs state of
// it. Read back through the readers, the teacher rebuilds its own state byte for byte, and
// REAPER's document without an FFEx section goes into the same frame.
TEST(Fabf, TeacherOfTheFfpsFormRebuildsItself) {
  const Bytes chunk = fabf::write_ffbs(sample_doc(), "FQ3p");
  const Bytes state = fabf::write_state(chunk, "FQ3t", "FQ3p");
  // Drops the 64 bytes of head and the 4 closing zeros, 68 in all.
  const std::string_view teacher_doc = std::string_view(state).substr(64, state.size() - 68);
  EXPECT_EQ(teacher_doc, chunk);
  const Bytes type_code = state.substr(24, 4);
  EXPECT_EQ(type_code, "FQ3t");
  const Bytes rebuilt = fabf::write_state(fabf::write_ffbs(fabf::read_ffbs(teacher_doc, "FQ3p"), "FQ3p"), type_code, "FQ3p");
  EXPECT_EQ(rebuilt, state);
  fabf::FfbsDoc reaper = sample_doc();
  reaper.has_ffex = false;
  reaper.preset_name = "From REAPER";
  // "From REAPER" is 5 bytes longer than "Preset", and the last 12 bytes are the FFEx section,
  // which the writer adds whatever has_ffex says and which has to be cut off here.
  const Bytes reaper_doc = fabf::write_ffbs(reaper, "FQ3p").substr(0, chunk.size() + 5 - 12);
  const Bytes converted =
      fabf::write_state(fabf::write_ffbs(fabf::read_ffbs(reaper_doc, "FQ3p"), "FQ3p"), type_code, "FQ3p");
  // Only the longer name shows in the size, because rewriting the document puts the 12 bytes of
  // FFEx back.
  EXPECT_EQ(converted.size(), state.size() + 5);
  EXPECT_EQ(converted.substr(0, 4), state.substr(0, 4));
  EXPECT_EQ(compat::struct_unpack_u32_le(converted, 4), converted.size() - 12);
  EXPECT_EQ(converted.substr(12, 52), state.substr(12, 52));
}

}  // namespace
}  // namespace korrin
