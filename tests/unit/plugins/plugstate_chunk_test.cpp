// The chunk forms of plug-in states: REAPER's chunk unwrapped, Pro Tools' chunk lists listed,
// recognised and written again, and REAPER's chunk put into a teacher's chunk list.
#include "plugins/ptx_plugstate_chunk.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "plugins/ptx_mm2plugs.h"
#include "runtime/ptx_compat.h"

namespace korrin {
namespace {

using namespace plugstate;

// Sets an environment variable for the life of the object. The destructor unsets it instead of
// restoring an earlier value, and the object keeps just the pointer to the name, so the string
// passed must outlive it; the tests here pass literals.
struct Env {
  const char* name;
  Env(const char* n, const char* value) : name(n) { ::setenv(n, value, 1); }
  ~Env() { ::unsetenv(name); }
};

// Both byte orders are needed: a chunk list's head counts in little-endian words, while the size
// inside each entry header is big-endian.
Bytes le(std::uint32_t v) { return compat::pack_u32_le(v); }
Bytes be(std::uint32_t v) { return compat::struct_pack_u32_be(v); }
Bytes zeros(std::size_t n) { return Bytes(n, '\0'); }

// REAPER's VST3 chunk: the component, then the controller.
Bytes vst3(const Bytes& component, const Bytes& controller = "") {
  // Frames the two parts with 16 bytes in all: each part has a length and a marker word before it,
  // 1 for the component and 0 for the controller. An empty controller still gets its eight bytes.
  return le(static_cast<std::uint32_t>(component.size())) + le(1) + component +
         le(static_cast<std::uint32_t>(controller.size())) + le(0) + controller;
}

// Twelve bytes, the width of the identity in an entry header. Bytes 4 to 7, "Prod", matter on
// their own: a frame whose form equals them is recognised as taking its form from the identity.
const Bytes kIdentity = "AcmeProdTyp1";

// Pads with zero bytes to the fixed width of 32, and would cut a longer text to it. Comparisons
// against a listed name must therefore include the padding.
Bytes name32(std::string_view text) {
  Bytes n(text);
  n.resize(32, '\0');
  return n;
}

// A chunk list of the given entries (each a header and a body).
Bytes chunk_list_of(const std::vector<std::pair<Bytes, Bytes>>& entries, const Bytes& tail = "") {
  // The length word can be written only once all the entries and the tail are joined, so the body
  // is gathered first.
  Bytes body;
  for (const auto& [form, data] : entries) {
    // An entry's size counts its own header: 4 bytes of size, 4 of flags, 12 of identity, 4 of
    // form and 32 of name make 56. A body of 4 bytes gives a size of 60.
    body += chunk_entry(56 + data.size(), zeros(4), kIdentity, form, name32("Plugin State")) + data;
  }
  // The tail goes inside the counted body, so the list's length word stays right and a test on a
  // tail fails or passes for the tail alone.
  body += tail;
  return le(1) + le(static_cast<std::uint32_t>(body.size())) + body;
}

// Table test of chunk_payload: every row gives a chunk, whether it is read as VST3, and the
// expected payload and description. The description doubles as the failure reason, so rows that
// are not ok still check it.
TEST(PlugstateChunk, PayloadOfEachWrapping) {
  // The head comes to 172 bytes: 16 up to "CcnK", 12 more through "FPCh", then 144 zeros. The
  // big-endian length must stand right there, and the data follow at 176.
  const Bytes fxb_head = "VstW" + zeros(12) + "CcnK" + zeros(4) + "FPCh" + zeros(172 - 28);
  // The length covers "hello" alone, so "rest" shows that bytes after the counted data are left
  // out.
  const Bytes fxb = fxb_head + be(5) + "hello" + "rest";
  // The count stands between the two tags and its bytes start after the second one: a count of 3
  // takes "abc" and leaves "def".
  const Bytes waves = zeros(16) + "setA" + be(3) + "XPst" + "abcdef";
  // Component and controller each end in a 12-byte trailer. The payload joins what stands before
  // the two trailers and closes with a single new one, which carries the component's two words.
  const Bytes ff_comp = Bytes("component") + "FFpr" + le(1) + le(0);
  const Bytes ff_ctrl = Bytes("controller") + "FFed" + zeros(8);
  // The explicit length of 9 is needed because the literal starts with zero bytes, which would
  // otherwise end it at once. The payload is the same bytes less those two zeros.
  const Bytes dplug = Bytes("\0\0\x0b\x20\xba\x92xyz", 9);
  // The private block is cut only when its marker ends the component and something stands before
  // it. The rows with an "x" after the marker, and with the marker alone, keep the component
  // whole.
  const Bytes juce = Bytes("dataJUCEPrivateData");
  // The document is its tag, a little-endian count, the counted bytes and a closing zero byte.
  // That zero belongs to the payload, and a row below with "X" in its place is refused.
  const Bytes doc = "VC2!" + le(3) + "abc" + Bytes(1, '\0') + "trailing";
  // The self-closed tag inside the first program is a trap: the program ends at the first
  // "</Program>", not at "/>". The payload keeps the XML declaration, drops the bank around the
  // program and gains a zero byte.
  const Bytes xml = "<?xml v?><Bank><Program a=\"1\"/>x</Program><Program/></Program></Bank>";
  struct Case {
    Bytes chunk;
    bool vst3;
    bool ok;
    Bytes payload;
    std::string description;
  };
  // In the counted rows c is the component's size, 12 in all three. A leading count of 4 is c - 8
  // and one of 8 is c - 4, so both are taken as counts and stripped; 12 is c itself, so the
  // component stays whole.
  const Case cases[] = {
      {"plain", false, true, "plain", "VST2 chunk"},
      {Bytes(7, 'x'), true, false, "", "the VST3 chunk is shorter than its own header"},
      {le(10) + le(1) + "short", true, false, "", "the VST3 chunk's component is shorter than it says"},
      {vst3(fxb), true, true, "hello", "VST3 component wrapping an FXB"},
      {vst3(fxb_head + be(9) + "hel"), true, false, "", "the FXB in the VST3 component is shorter than it says"},
      {vst3(waves), true, true, "abc", "VST3 component of Waves' form"},
      {vst3(zeros(16) + "setA" + be(30) + "XPst" + "ab"), true, false, "", "the Waves component is shorter than it says"},
      {vst3(ff_comp, ff_ctrl), true, true, "componentcontroller" + Bytes("FFEx") + le(1) + le(0),
       "VST3 component and controller of FabFilter's form"},
      {vst3(dplug), true, true, Bytes("\x0b\x20\xba\x92xyz", 7), "VST3 component of dplug's form"},
      {vst3(le(4) + "abcd" + "tail"), true, true, "abcd", "VST3 component, counted"},          // c - 8
      {vst3(le(8) + "abcdefgh"), true, true, "abcdefgh", "VST3 component, counted"},           // c - 4
      {vst3(le(12) + "abcdefgh"), true, true, le(12) + "abcdefgh", "VST3 component"},          // c itself
      {vst3(juce), true, true, "data", "VST3 component less JUCE's private block"},
      {vst3(juce + "x"), true, true, juce + "x", "VST3 component"},
      {vst3(Bytes("JUCEPrivateData")), true, true, "JUCEPrivateData", "VST3 component"},
      {doc, false, true, "VC2!" + le(3) + "abc" + Bytes(1, '\0'), "VST2 chunk"},
      {"VC2!" + le(3) + "abcX", false, false, "", "a JUCE document shorter than it says"},
      {"VC2!" + le(30) + "abc" + Bytes(1, '\0'), false, false, "", "a JUCE document shorter than it says"},
      {"#pgm=Init\nrest", false, true, "#pgm=Init\n", "VST2 chunk, its #pgm= line cut"},
      {"#pgm=Init", false, false, "", "a #pgm= line with no end"},
      {xml, false, true, "<?xml v?><Program a=\"1\"/>x</Program>" + Bytes(1, '\0'), "VST2 chunk, the bank's first program"},
      {"<?xml v?><Bank><Program/>", false, false, "", "IK's bank holds no closed program"},
  };
  for (const Case& c : cases) {
    // The copy is taken before the call so that the last check of the loop can show the input
    // bytes were left alone.
    const Bytes before = c.chunk;
    const ChunkPayload r = chunk_payload(c.chunk, c.vst3);
    EXPECT_EQ(r.ok, c.ok) << c.description;
    EXPECT_EQ(r.description, c.description);
    if (c.ok) {
      // The payload is compared only on success; for a refused chunk the table makes no claim
      // about what the payload holds.
      EXPECT_EQ(r.payload, c.payload) << c.description;
    }
    EXPECT_EQ(c.chunk, before);
  }
  // With the variable at "0" the same chunk falls through to the plain component form, its two
  // leading zeros kept. The setting lasts to the end of the test, so this has to come after the
  // table, whose row for this form needs it unset.
  Env off("FALTRIX_DPLUGVST3", "0");
  const ChunkPayload r = chunk_payload(vst3(dplug), true);
  EXPECT_EQ(r.description, "VST3 component");
  EXPECT_EQ(r.payload, dplug);
}

TEST(PlugstateChunk, LengthWordsNearTheTopOfTheirRange) {
  // Lengths of 2^32 - 1 in every word read: each is checked, none wraps.
  const Bytes big = le(0xFFFFFFFF);
  // The component claims 2^32 - 1 bytes and one is there. If 8 were added to that length in 32
  // bits, the sum would wrap to 7 and pass a bounds check.
  EXPECT_FALSE(chunk_payload(big + le(1) + "x", true).ok);
  // Same layout as the FXB head in the first test, with the length at 172, but tagged "FBCh". The
  // expected reason names the FXB, so this tag has to be recognised too.
  const Bytes fxb = "VstW" + zeros(12) + "CcnK" + zeros(4) + "FBCh" + zeros(144) + be(0xFFFFFFFF);
  EXPECT_EQ(chunk_payload(vst3(fxb), true).description, "the FXB in the VST3 component is shorter than it says");
  EXPECT_EQ(chunk_payload(vst3(zeros(16) + "setA" + be(0xFFFFFFFF) + "XPst"), true).description,
            "the Waves component is shorter than it says");
  EXPECT_FALSE(chunk_payload("VC2!" + le(0xFFFFFFFF) + "abc", false).ok);
  // Both parts are bare 12-byte trailers, which places the controller's length at 8 + 12 = 20, the
  // offset overwritten below.
  const Bytes ff = vst3(Bytes("FFpr") + le(1) + le(0), "FFed" + zeros(8));
  Bytes wrong = ff;
  wrong.replace(20, 4, le(0xFFFFFFF0));  // the controller's length
  // A controller length that cannot be true does not raise an error here: the two-part form is
  // given up and the chunk is described as a plain component.
  EXPECT_EQ(chunk_payload(wrong, true).description, "VST3 component");
  EXPECT_FALSE(is_vst3_pair(le(0xFFFFFFFF) + le(1) + zeros(8)));
}

TEST(PlugstateChunk, EntryAndZeroWord) {
  // Spelling the header out by hand pins the order of its fields and the big-endian size, which
  // the other tests take for granted when they build states with chunk_entry.
  EXPECT_EQ(chunk_entry(60, "flag", kIdentity, "form", name32("n")), be(60) + "flag" + kIdentity + "form" + name32("n"));
  try {
    // 2^32 is the first size that does not fit the 32-bit field. FAIL() is reached if the call
    // returns, so a size silently cut to 0 would not pass.
    chunk_entry(std::uint64_t{1} << 32, "", "", "", "");
    FAIL();
  } catch (const ex::Crash& c) {
    EXPECT_EQ(c.message, "struct.error: 'I' format requires 0 <= number <= 4294967295");
  }
  // Three zero bytes are too few to hold the word, whatever their value; from four bytes on, the
  // last four alone decide.
  EXPECT_FALSE(ends_with_zero_word(zeros(3)));
  EXPECT_TRUE(ends_with_zero_word(zeros(4)));
  EXPECT_TRUE(ends_with_zero_word("abc" + zeros(4)));
  EXPECT_FALSE(ends_with_zero_word("abc" + zeros(3) + "x"));
}

TEST(PlugstateChunk, Listing) {
  // A list needs 8 bytes of head and 56 of entry header, so 63 bytes is one short of the smallest
  // list with an entry. The stop stays at 8, where the first entry would begin.
  EXPECT_TRUE(chunk_list(zeros(63)).entries.empty());
  EXPECT_EQ(chunk_list(zeros(63)).stop, 8u);
  Bytes s = chunk_list_of({{"form", "body"}});
  ChunkListing l = chunk_list(s);
  ASSERT_EQ(l.entries.size(), 1u);
  EXPECT_EQ(l.entries[0].offset, 8u);
  EXPECT_EQ(l.entries[0].size, 60u);
  EXPECT_EQ(l.entries[0].form, "form");
  EXPECT_EQ(l.entries[0].name, name32("Plugin State"));
  // The stop is the offset just past the last whole entry: 8 + 60 = 68, here the end of the state.
  EXPECT_EQ(l.stop, s.size());
  Bytes small = s;
  // Offset 8 holds the first entry's size. 55 is less than the header that the size must cover, so
  // the entry is not listed.
  small.replace(8, 4, be(55));
  EXPECT_TRUE(chunk_list(small).entries.empty());
  // An entry that runs past the end is not listed and the stop stays at its offset.
  Bytes two = chunk_list_of({{"form", "body"}, {"next", zeros(10)}});
  two.replace(68, 4, be(500));
  l = chunk_list(two);
  EXPECT_EQ(l.entries.size(), 1u);
  EXPECT_EQ(l.stop, 68u);
  // A top size word does not wrap the position.
  two.replace(68, 4, be(0xFFFFFFFF));
  // In 32 bits, 68 + 0xFFFFFFFF would come to 67, a position before the entry itself; the stop
  // must stay at 68.
  EXPECT_EQ(chunk_list(two).stop, 68u);
}

// Each recognised shape is rebuilt byte for byte from its own payload.
TEST(PlugstateChunk, RecognisedFramesRebuildThemselves) {
  const Bytes payload = Bytes(40, 'p');
  // The form "Prod" repeats bytes 4 to 7 of the identity, which makes this the product-code case.
  // The length word starts as 0 and is filled in on the next line, once the size is known; it
  // counts everything after the first 8 bytes.
  Bytes one = le(1) + le(0) + chunk_entry(56 + payload.size(), "flgs", kIdentity, "Prod", name32("State")) + payload;
  one.replace(4, 4, le(static_cast<std::uint32_t>(one.size() - 8)));
  const Bytes elck = chunk_entry(56, zeros(4), kIdentity, "elck", zeros(32));
  // Builds the two-entry shape: a header-only "elck" entry of 56 bytes, then the "juce" entry
  // holding the body. The payload is thus in the second entry, unlike in the other shapes.
  const auto juce = [&](const Bytes& body) {
    Bytes s = le(1) + le(0) + elck + chunk_entry(56 + body.size(), zeros(4), kIdentity, "juce", zeros(32)) + body;
    s.replace(4, 4, le(static_cast<std::uint32_t>(s.size() - 8)));
    return s;
  };
  // A second entry of 70 bytes, 56 of header and 14 of body, with the first entry's identity. It
  // has its own flags, form and name, so a rebuild matches only if it is carried over byte for
  // byte.
  const Bytes second = chunk_entry(70, "kflg", kIdentity, "kept", name32("k")) + Bytes(14, 'k');
  Bytes kept = le(1) + le(0) + chunk_entry(56 + payload.size(), zeros(4), kIdentity, "form", name32("S")) + payload + second;
  kept.replace(4, 4, le(static_cast<std::uint32_t>(kept.size() - 8)));
  Bytes tail = chunk_list_of({{"form", payload}}, zeros(20));
  // In these rows tail_kind is 0 when nothing follows, 1 for a kept second entry and 2 for a run
  // of zeros. prefix is the number of bytes before "VC2!" that the frame keeps: 16 when the tag
  // stands at 16, but 0 when it stands at 17.
  struct Case {
    const char* what;
    Bytes state;
    bool identity_code;
    int tail_kind;
    std::size_t prefix;
  };
  const Case cases[] = {
      {"product code as form", one, true, 0, 0},
      {"juce pair, VC2! first", juce("VC2!" + le(1) + "x" + zeros(1)), false, 0, 0},
      {"juce pair, VC2! at 16", juce(Bytes(16, 'q') + "VC2!" + le(1) + "x" + zeros(1)), false, 0, 16},
      {"juce pair, VC2! at 17", juce(Bytes(17, 'q') + "VC2!" + le(1) + "x" + zeros(1)), false, 0, 0},
      {"kept second entry", kept, false, 1, 0},
      {"zero tail", tail, false, 2, 0},
  };
  for (const Case& c : cases) {
    ChunkFrame f;
    ASSERT_TRUE(recognise_frame(c.state, f)) << c.what;
    EXPECT_EQ(f.identity_code, c.identity_code) << c.what;
    EXPECT_EQ(f.tail_kind, c.tail_kind) << c.what;
    EXPECT_EQ(f.juce_prefix.size(), c.prefix) << c.what;
    if (c.identity_code) {
      // The form is left empty on purpose: a rebuild takes it from the identity it is given, so
      // the frame also fits another product's identity.
      EXPECT_TRUE(f.form.empty());
    }
    const ChunkListing l = chunk_list(c.state);
    // Picks the entry that holds the payload: the last one for a "juce" pair, otherwise the first.
    // In the kept case the last entry belongs to the tail.
    const ChunkEntry& body_entry = l.entries.back().form == "juce" ? l.entries.back() : l.entries.front();
    // Skips the header and any prefix, because the frame puts both back itself; leaving the prefix
    // in would write it twice.
    const Bytes own = c.state.substr(body_entry.offset + 56 + f.juce_prefix.size(),
                                     body_entry.size - 56 - f.juce_prefix.size());
    // The identity is read from offset 16, after the list's 8-byte head and the entry's size and
    // flags. Equality with the whole state proves that the frame and the payload between them lose
    // nothing.
    EXPECT_EQ(build_chunk_list(own, c.state.substr(16, 12), f), c.state) << c.what;
  }
}

TEST(PlugstateChunk, ZeroTailKeepsItsDifference) {
  // A 100-byte first entry and 8 zero bytes: kind 2, count 8 - 100.
  const Bytes s = chunk_list_of({{"form", Bytes(44, 'b')}}, zeros(8));
  ChunkFrame f;
  ASSERT_TRUE(recognise_frame(s, f));
  EXPECT_EQ(f.tail_kind, 2);
  EXPECT_EQ(f.tail_count, -92);
  // A payload 100 bytes longer gets a tail 100 bytes longer; a first entry under 92 bytes
  // would need a negative tail.
  const Bytes grown = build_chunk_list(Bytes(144, 'b'), kIdentity, f);
  // The entry grows from 100 to 200 bytes and the tail from 8 to 200 - 92 = 108, so 100 more
  // payload bytes add 200 to the list.
  EXPECT_EQ(grown.size(), s.size() + 200);
  // The edge that still works: 36 + 56 = 92 bytes of entry leave a tail of exactly 0.
  EXPECT_EQ(build_chunk_list(Bytes(36, 'b'), kIdentity, f).size(), 8u + 92u);
  EXPECT_TRUE(chunk_list_fits(Bytes(36, 'b'), kIdentity, f));
  // One byte less gives 91 - 92 = -1. chunk_list_fits answers this without throwing, whereas
  // build_chunk_list throws for the same arguments, so ask the first before calling the second.
  EXPECT_FALSE(chunk_list_fits(Bytes(35, 'b'), kIdentity, f));
  try {
    build_chunk_list(Bytes(35, 'b'), kIdentity, f);
    FAIL();
  } catch (const ex::Crash& c) {
    EXPECT_EQ(c.message, "ValueError: negative count");
  }
}

TEST(PlugstateChunk, ShapesNotRecognised) {
  ChunkFrame f;
  // A value that recognise_frame would not set itself, so the next check can tell a reset from a
  // field left alone.
  f.tail_kind = 7;
  EXPECT_FALSE(recognise_frame(zeros(63), f));
  EXPECT_EQ(f.tail_kind, 0);  // reset first
  Bytes s = chunk_list_of({{"form", "body"}});
  Bytes wrong = s;
  // The length word must equal the bytes after the head; 1 is wrong for a body of 60, though the
  // entry itself is sound.
  wrong.replace(4, 4, le(1));
  EXPECT_FALSE(recognise_frame(wrong, f));
  // The four extra bytes are counted in the length word, so the refusal comes from their not being
  // zeros.
  EXPECT_FALSE(recognise_frame(chunk_list_of({{"form", "body"}}, "junk"), f));
  // An "elck" entry standing alone is not accepted as a frame, even with correct lengths.
  Bytes list = le(1) + le(0) + chunk_entry(60, zeros(4), kIdentity, "elck", name32("Complete Controls State x")) + "body";
  list.replace(4, 4, le(static_cast<std::uint32_t>(list.size() - 8)));
  EXPECT_FALSE(recognise_frame(list, f));
  // Two entries whose second is over 120 bytes, or whose identity differs, are not kept.
  EXPECT_FALSE(recognise_frame(chunk_list_of({{"form", "body"}, {"next", zeros(80)}}), f));
  // The second and third entries are 64 bytes each, under the size limit, so this row is refused
  // for having a third entry.
  EXPECT_FALSE(recognise_frame(chunk_list_of({{"form", "body"}, {"next", zeros(8)}, {"more", zeros(8)}}), f));
}

TEST(PlugstateChunk, FramePayload) {
  Bytes out = "untouched";
  // The "doc" form uses the unwrapped payload and its ok flag, and appends the trailer. The raw
  // chunk is empty here, which shows that it plays no part.
  EXPECT_TRUE(frame_payload("doc", "TR", "", true, "data", out));
  EXPECT_EQ(out, "dataTR");
  out = "untouched";
  // With the flag false there is no payload to frame, and out must keep what the caller had in it.
  EXPECT_FALSE(frame_payload("doc", "TR", "", false, "data", out));
  EXPECT_EQ(out, "untouched");
  const Bytes pair = vst3("comp", "ctrl");
  ASSERT_TRUE(is_vst3_pair(pair));
  // The "pair" form works from the raw chunk and ignores the ok flag and payload. Each part keeps
  // its length, but the marker words 1 and 0 are dropped.
  EXPECT_TRUE(frame_payload("pair", "TR", pair, false, "", out));
  EXPECT_EQ(out, le(4) + "comp" + le(4) + "ctrl" + "TR");
  out = "untouched";
  // One byte after the controller stops the chunk from being a pair, and the good payload passed
  // beside it is not used as a fallback.
  EXPECT_FALSE(frame_payload("pair", "TR", pair + "x", true, "data", out));
  EXPECT_EQ(out, "untouched");
  // Lengths alone do not make a pair: the first marker must be 1 and the second 0. This line
  // breaks the first and the next line the second.
  EXPECT_FALSE(is_vst3_pair(le(4) + le(2) + "comp" + le(4) + le(0) + "ctrl"));
  EXPECT_FALSE(is_vst3_pair(le(4) + le(1) + "comp" + le(4) + le(1) + "ctrl"));
}

// A teacher made with our own writers: its chunk, and its state as the chunk list of that
// chunk with the zero word.
struct Taught {
  // The library holds the teacher with its save, and save is the one handed to unwrap_container.
  // Tests damage save alone, leaving the library entry as it was built.
  PlugLibrary lib;
  TeacherSave save;
  PlannedInsert insert;
};

Taught taught(const Bytes& chunk, const ChunkFrame& frame, bool vst3_teacher) {
  Taught t;
  t.save.name = "AcmeProdTyp1 save";
  const auto field = [](std::string name, std::int32_t kind, Bytes value) {
    TeacherField f;
    f.name = std::move(name);
    f.kind = kind;
    f.value = std::move(value);
    return f;
  };
  // The state is built from the unwrapped payload, so teacher and chunk agree by construction and
  // a test can break that link at one point.
  const Bytes payload = chunk_payload(chunk, vst3_teacher).payload;
  // The order matters to the tests that index into it: field 0 is the chunk and field 1 the state.
  t.save.fields = {field("chunk", 3, chunk),
                   field("state", 3, build_chunk_list(payload, kIdentity, frame) + zeros(4)),
                   field("in", 1, ""), field("out", 1, ""), field("type", 3, "type"), field("file", 3, "file"),
                   field("name", 2, "save")};
  Teacher teacher;
  teacher.key = "AcmeProd";
  // The id and the insert's name below have to tell the same kind of plug-in, VST3 or VST2, for
  // the container to be used.
  teacher.reaper_id = vst3_teacher ? "{ABCDEF}" : "1234<5678>";
  teacher.saves = {t.save};
  t.lib.teachers = {teacher};
  t.insert.name = vst3_teacher ? "VST3: Prod (Acme)" : "VST: Prod (Acme)";
  t.insert.teacher_key = "AcmeProd";
  return t;
}

// A frame of one entry and a zero tail of its size plus the count.
ChunkFrame zero_tail_frame(std::int64_t count, std::string_view name = "S") {
  // The count is signed and is added to the first entry's size. With 8, a 13-byte payload makes an
  // entry of 69 bytes and a tail of 77.
  ChunkFrame frame;
  frame.flags = zeros(4);
  frame.form = "form";
  frame.name = name32(name);
  frame.tail_kind = 2;
  frame.tail_count = count;
  return frame;
}

TEST(PlugstateChunk, ContainerTakesReapersChunk) {
  const ChunkFrame frame = zero_tail_frame(8, "Plugin State");
  for (bool is_vst3 : {false, true}) {
    // For VST3 both components carry a count that is their size less 4, so chunk_payload strips
    // it; for VST2 the chunk is its own payload.
    const Bytes own = is_vst3 ? vst3(le(4) + "abcd") : Bytes("teacher chunk");
    const Bytes theirs = is_vst3 ? vst3(le(6) + "reaper") : Bytes("reaper's own chunk");
    Taught t = taught(own, frame, is_vst3);
    t.insert.reaper_state = theirs;
    const PlannedInsert before = t.insert;
    Bytes out;
    ASSERT_TRUE(unwrap_container(t.lib, t.insert, t.save, out));
    const Bytes payload = is_vst3 ? Bytes("reaper") : theirs;
    // The result is the teacher's frame around REAPER's payload, with the same four zero bytes
    // after the list that the teacher's state has. For "reaper" that is 8 + 62 + 70 + 4 = 144
    // bytes.
    EXPECT_EQ(out, build_chunk_list(payload, kIdentity, frame) + zeros(4));
    EXPECT_EQ(t.insert.reaper_state, before.reaper_state);
    // The teacher's kind must be the insert's.
    t.insert.name = is_vst3 ? "VST: Prod (Acme)" : "VST3i: Prod (Acme)";
    EXPECT_FALSE(unwrap_container(t.lib, t.insert, t.save, out));
  }
}

TEST(PlugstateChunk, ContainerAnswersNotOk) {
  const ChunkFrame frame = zero_tail_frame(-10);  // the tail is the first entry's size less 10
  Taught t = taught("teacher chunk", frame, false);
  Bytes out = "untouched";
  t.insert.reaper_state = "x";  // a first entry of 57 bytes would need a tail of 47: fine
  EXPECT_TRUE(unwrap_container(t.lib, t.insert, t.save, out));
  {
    // The same insert was accepted just above, so the variable alone turns the answer. The inner
    // block ends its effect before the cases that follow.
    Env off("FALTRIX_CONTAINER", "0");
    EXPECT_FALSE(unwrap_container(t.lib, t.insert, t.save, out));
  }
  // The teacher's state does not rebuild from its chunk.
  Taught bad = t;
  bad.save.fields[0].value = "another chunk";
  EXPECT_FALSE(unwrap_container(bad.lib, bad.insert, bad.save, out));
  // No zero word, or no state at all.
  Taught cut = t;
  // The zero tail hides this cut, since the state still ends in zeros; what no longer holds is the
  // length, one byte short of what the chunk rebuilds to.
  cut.save.fields[1].value.pop_back();
  EXPECT_FALSE(unwrap_container(cut.lib, cut.insert, cut.save, out));
  // Changing the kind from 3 to 1 makes the field stop counting as a state, whatever bytes it
  // holds.
  cut.save.fields[1].kind = 1;
  EXPECT_FALSE(unwrap_container(cut.lib, cut.insert, cut.save, out));
  // REAPER's chunk does not unwrap.
  Taught vst3_pair = taught(vst3(le(4) + "abcd"), frame, true);
  // Seven bytes cannot hold even the VST3 chunk's first two words, so there is no payload to place
  // in the frame.
  vst3_pair.insert.reaper_state = Bytes(7, 'x');
  EXPECT_FALSE(unwrap_container(vst3_pair.lib, vst3_pair.insert, vst3_pair.save, out));
}

TEST(PlugstateChunk, NegativeTailCountIsNotOk) {
  // A teacher of a 100-byte first entry and 8 zero bytes; REAPER's payload is 40 bytes shorter,
  // which would need a zero tail of -32 bytes.
  const ChunkFrame frame = zero_tail_frame(-92);
  Taught t = taught(Bytes(44, 't'), frame, false);
  t.insert.reaper_state = Bytes(4, 'r');
  Bytes out = "untouched";
  // The negative tail has to come back as false; build_chunk_list alone would throw for this
  // payload.
  EXPECT_FALSE(unwrap_container(t.lib, t.insert, t.save, out));
  EXPECT_EQ(out, "untouched");
}

// A teacher save of a Complete Controls State entry and the maker's entry, whose body is the
// given bytes; its chunk as REAPER holds it.
TeacherSave cc_save(const Bytes& chunk, const Bytes& body, const Bytes& form = "Prod", const Bytes& flags = zeros(4)) {
  // The maker's entry comes second, after a 60-byte entry with a 4-byte body. As in the other
  // builders the length starts at 0 and is filled in once the list is whole.
  Bytes s = le(1) + le(0) + chunk_entry(60, zeros(4), kIdentity, "elck", name32("Complete Controls State")) + "ccs!" +
            chunk_entry(56 + body.size(), flags, kIdentity, form, name32("Maker")) + body;
  s.replace(4, 4, le(static_cast<std::uint32_t>(s.size() - 8)));
  TeacherSave save;
  save.name = "AcmeProdTyp1";
  TeacherField c{"chunk", 3, 0, chunk};
  // The zero word goes on after the length is set, so it lies outside the counted list.
  TeacherField st{"state", 3, 0, s + zeros(4)};
  save.fields = {c, st};
  return save;
}

PlugLibrary makers(const std::vector<std::pair<std::string, std::vector<TeacherSave>>>& teachers) {
  PlugLibrary lib;
  for (const auto& [key, saves] : teachers) {
    Teacher t;
    t.key = key;
    t.saves = saves;
    lib.teachers.push_back(t);
  }
  // Learning runs after every teacher is in place, because frames are compared across all teachers
  // of a maker and a later call does not learn again.
  lib.learn_maker_frames();
  return lib;
}

TEST(PlugstateChunk, MakerFrames) {
  const Bytes pair = vst3("comp", "ctrl");
  // "doc" is tried first: the component as chunk_payload gives it, then the trailer.
  PlugLibrary lib = makers({{"AcmeProd", {cc_save(pair, "compTRAIL")}}, {"AcmeOthr", {cc_save("doc2", "doc2TRAIL")}}});
  ASSERT_EQ(lib.maker_frames.count("Acme"), 1u);
  const plugstate::MakerFrame& f = lib.maker_frames.at("Acme");
  EXPECT_EQ(f.form, "doc");
  EXPECT_EQ(f.trailer, "TRAIL");
  EXPECT_TRUE(f.product_code);
  EXPECT_EQ(f.form_code, "Prod");
  EXPECT_EQ(f.name, name32("Maker"));
  EXPECT_EQ(lib.makers_read, (std::set<std::string>{"Acme"}));
  EXPECT_TRUE(lib.makers_not_rebuilt.empty());
  // The body holds REAPER's pair with its lengths: "pair".
  lib = makers({{"AcmeProd", {cc_save(pair, le(4) + "comp" + le(4) + "ctrl" + "TR")}}});
  EXPECT_EQ(lib.maker_frames.at("Acme").form, "pair");
  // Two frames that differ in their trailer, a "juce" form code without the product code, a
  // save nothing explains: no frame.
  lib = makers({{"AcmeProd", {cc_save("doc1", "doc1A")}}, {"AcmeOthr", {cc_save("doc2", "doc2B")}},
                {"JuceProd", {cc_save("doc1", "doc1A", "juce")}},
                {"BadxProd", {cc_save("doc1", "other"), cc_save("doc1", "doc1A", "Prod", "flgs")}},
                {"SkipProd", {TeacherSave{}}}});
  EXPECT_TRUE(lib.maker_frames.empty());
  EXPECT_EQ(lib.makers_read, (std::set<std::string>{"Acme", "Badx", "Juce", "Skip"}));
  // Only a maker with saves that could be read but not explained is listed here. Conflicting
  // trailers, the "juce" form and the empty save leave a maker without a frame, yet out of this
  // set.
  EXPECT_EQ(lib.makers_not_rebuilt, (std::set<std::string>{"Badx"}));
  // Learned once: a second call changes nothing.
  lib.teachers.clear();
  lib.learn_maker_frames();
  // Four makers remain although the teachers are gone, so the second call neither cleared nor
  // rebuilt the result.
  EXPECT_EQ(lib.makers_read.size(), 4u);
}

}  // namespace
}  // namespace korrin
