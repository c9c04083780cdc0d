// Focusrite's value block, Vinyl's entry and reframing by the shared document: the length words
// around it moved, the teacher's self-check, the proof on a second save that catches a word
// moved only because it looks like a length, and the "juce" entry's size word.
#include "plugins/ptx_plugstate_reframe.h"

#include <gtest/gtest.h>

#include "runtime/ptx_compat.h"

namespace korrin {
namespace {

Bytes le(std::uint32_t v) { return compat::pack_u32_le(v); }
Bytes be(std::uint32_t v) { return compat::struct_pack_u32_be(v); }

// Bytes no other filler of another seed shares 32 bytes with.
Bytes filler(std::size_t n, std::uint32_t seed) {
  Bytes s(n, '\0');
  std::uint32_t x = seed * 2654435761u + 1;
  for (std::size_t i = 0; i < n; ++i) {
    x = x * 1103515245u + 12345u;
    s[i] = static_cast<char>(x >> 24);
  }
  return s;
}

template <typename F>
std::string bad(F&& call) {
  try {
    call();
  } catch (const vp::Bad& b) {
    return b.message;
  }
  return "built";
}

Bytes focusrite_reaper(std::string_view values, std::string_view lead = Bytes(20, '\0')) {
  const Bytes body = Bytes(4, 'h') + Bytes(lead) + Bytes(values) + Bytes(16, '\0') + "JUCEPrivateData" + "rest";
  return le(static_cast<std::uint32_t>(body.size() + 4 - 16)) + body;
}

Bytes focusrite_teacher(std::uint32_t e) {
  return Bytes("head") + le(e) + "tffp" + Bytes(12, 'k') + Bytes(e - 16, 'v') + "tail";
}

TEST(PlugstateReframe, FocusriteValues) {
  const Bytes values = filler(24, 1);
  const Bytes t = focusrite_teacher(40);
  const Bytes n = vp::juce_frame(focusrite_reaper(values), t);
  EXPECT_EQ(n, Bytes("head") + le(40) + "tffp" + Bytes(12, 'k') + values + "tail");
  EXPECT_EQ(bad([&] { vp::juce_frame(focusrite_reaper(values), focusrite_teacher(48)); }),
            "3 values where Pro Tools' form holds 4");
  EXPECT_EQ(bad([&] { vp::juce_frame(focusrite_reaper(""), t); }), "its frame is not the 20 and 16 zero bytes measured");
  EXPECT_EQ(bad([&] { vp::juce_frame(focusrite_reaper(values, Bytes(19, '\0') + "x"), t); }),
            "its frame is not the 20 and 16 zero bytes measured");
  EXPECT_EQ(bad([&] { vp::juce_frame(focusrite_reaper(values.substr(0, 20)), t); }),
            "its frame is not the 20 and 16 zero bytes measured");
  EXPECT_EQ(bad([&] { vp::juce_frame(focusrite_reaper(values) + "x", t); }),
            "not REAPER's form of it (length word, JUCE data)");
  EXPECT_EQ(bad([&] { vp::juce_frame(focusrite_reaper(values), "abtffp" + Bytes(40, 'v')); }), "no tffp block");
  EXPECT_EQ(bad([&] { vp::juce_frame(focusrite_reaper(values), Bytes("head") + le(44) + "tffp" + Bytes(40, 'v')); }),
            "the tffp block's length is not a run of 8-byte values");
  EXPECT_EQ(bad([&] { vp::juce_frame(focusrite_reaper(values), Bytes("head") + le(48) + "tffp" + Bytes(40, 'v')); }),
            "the tffp block's length is not a run of 8-byte values");
}

Bytes vinyl_teacher(std::string_view body) {
  const std::uint32_t n = static_cast<std::uint32_t>(64 + body.size() + 4 - 12);
  return le(1) + le(n) + be(n) + Bytes(4, '\0') + Bytes("iZtp\0VIN\0VIN", 12) + "VIN " + Bytes(32, 'n') + Bytes(body) +
         Bytes(4, '\0');
}

TEST(PlugstateReframe, VinylEntry) {
  const Bytes doc = filler(100, 2);
  const Bytes r = le(100) + le(1) + doc + le(100) + le(0) + doc;
  const Bytes n = vp::vinyl_state(r, vinyl_teacher("old document"));
  EXPECT_EQ(n.size(), 168u);
  EXPECT_EQ(compat::struct_unpack_u32_le(n, 4), 156u);
  EXPECT_EQ(compat::struct_unpack_u32_be(n, 8), 156u);
  EXPECT_EQ(n, vinyl_teacher(doc));
  Bytes open = vinyl_teacher("x");
  open.back() = '\x01';
  Bytes lengths = vinyl_teacher("x");
  lengths[4] = '\x02';
  Bytes twice = r;
  twice.back() ^= 1;
  EXPECT_EQ(bad([&] { vp::vinyl_state(r, open); }), "the teacher's state does not begin and end as Vinyl's does");
  EXPECT_EQ(bad([&] { vp::vinyl_state(r, lengths); }), "the teacher's two lengths are not its own less 12");
  EXPECT_EQ(bad([&] { vp::vinyl_state(twice, vinyl_teacher("x")); }),
            "REAPER's state is not n, 1, a document, n, 0 and the same document");
  EXPECT_EQ(bad([&] { vp::vinyl_state(r.substr(0, 15), vinyl_teacher("x")); }), "REAPER's state is shorter than its head");
}

// A teacher's frame around a document: a head of length words (the total less 12, the
// document's length big-endian, a REAPER length word `lead` and one near it, and a value 500),
// the document, and a tail holding a word near `lead`.
Bytes frame(std::string_view doc, std::uint32_t lead, std::uint32_t value = 500) {
  const std::uint32_t total = static_cast<std::uint32_t>(40 + doc.size() + 12);
  Bytes head = le(1) + le(total - 12) + be(static_cast<std::uint32_t>(doc.size())) + Bytes(4, '\0') + le(lead) +
               be(lead + 10) + le(value) + filler(12, 9);
  return head + Bytes(doc) + le(lead - 10) + "tail" + Bytes(4, '\0');
}

// REAPER's state: its length word, bytes up to 8 after it, the document, and a trailer.
Bytes reaper(std::string_view doc, std::uint32_t lead) {
  return le(lead) + filler(lead - 4, lead) + Bytes(8, 'p') + Bytes(doc) + "TRAILER!";
}

TEST(PlugstateReframe, DocumentAndLengthWordsMoved) {
  const Bytes d0 = filler(1000, 3);
  const Bytes d1 = filler(1040, 4);
  const Bytes c = reaper(d0, 300);
  const Bytes t = frame(d0, 300);
  const Bytes p = reaper(d1, 340);
  const Bytes p_before = p;
  // The teacher's own REAPER state gives the teacher back: equal lengths move nothing.
  const plugstate::Reframed self = plugstate::reframe_state(c, t, c);
  ASSERT_TRUE(self.ok);
  EXPECT_EQ(self.state, t);
  // The document is taken 8 bytes after P's length word; words within 64 of 300 move by 40.
  const plugstate::Reframed r = plugstate::reframe_state(p, t, c);
  EXPECT_EQ(p, p_before);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(compat::hex(r.state), compat::hex(frame(d1, 340)));
  EXPECT_TRUE(plugstate::reframe_proves(t, c, frame(d1, 340), p));
}

TEST(PlugstateReframe, ProofCatchesAWordThatOnlyLooksLikeALength) {
  const Bytes d0 = filler(1000, 3);
  const Bytes d1 = filler(1040, 4);
  // The head holds a value of 1010, within 64 of the document's length: reframing moves it, the
  // plug-in's second save keeps it, so the form is not trusted for this teacher.
  const Bytes t = frame(d0, 300, 1010);
  const Bytes c = reaper(d0, 300);
  const Bytes second = frame(d1, 340, 1010);
  const Bytes p = reaper(d1, 340);
  EXPECT_TRUE(plugstate::reframe_state(c, t, c).ok);
  EXPECT_EQ(plugstate::reframe_state(c, t, c).state, t);
  EXPECT_NE(plugstate::reframe_state(p, t, c).state, second);
  EXPECT_FALSE(plugstate::reframe_proves(t, c, second, p));
  // A teacher that does not rebuild itself proves nothing either.
  EXPECT_FALSE(plugstate::reframe_proves(t, reaper(filler(1000, 5), 300), second, p));
}

TEST(PlugstateReframe, RunsAndRefusals) {
  // No shared run of 32 bytes.
  const Bytes c = filler(600, 6);
  EXPECT_FALSE(plugstate::reframe_state(c, filler(600, 7), c).ok);
  // For a small C a shared run of exactly 32 bytes is found and is enough.
  const Bytes shared = filler(32, 8);
  const Bytes small_c = filler(100, 10) + shared + filler(100, 11);
  const Bytes small_t = filler(50, 12) + shared + filler(50, 13);
  const plugstate::Reframed r = plugstate::reframe_state(small_c, small_t, small_c);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.state, small_t);
  // 31 bytes are not enough.
  const Bytes t31 = filler(50, 12) + shared.substr(0, 31) + filler(50, 13);
  EXPECT_FALSE(plugstate::reframe_state(small_c, t31, small_c).ok);
  // P shorter than what C keeps around its run; states of 15 bytes.
  EXPECT_FALSE(plugstate::reframe_state(filler(199, 14), small_t, small_c).ok);
  EXPECT_FALSE(plugstate::reframe_state(small_c, small_t.substr(0, 15), small_c).ok);
  EXPECT_FALSE(plugstate::reframe_state(small_c, small_t, small_c.substr(0, 15)).ok);
}

// A two-entry JUCE state: an "elck" entry and a "juce" entry whose body runs to the zero word.
Bytes juce_state(std::string_view body, bool to_end = true) {
  const Bytes id = "AcmeP1umTyp1";
  const Bytes elck = be(56) + Bytes(4, '\0') + id + "elck" + Bytes(32, '\0');
  const Bytes juce = be(static_cast<std::uint32_t>(56 + body.size() + (to_end ? 0 : 2))) + Bytes(4, '\0') + id + "juce" +
                     Bytes(32, '\0') + Bytes(body);
  const std::uint32_t n = static_cast<std::uint32_t>(elck.size() + juce.size());
  return le(1) + le(n) + elck + juce + Bytes(4, '\0');
}

TEST(PlugstateReframe, JuceEntrySize) {
  const Bytes t = juce_state("teacher body");
  EXPECT_EQ(plugstate::juce_entry_at(t), 64);
  Bytes built = juce_state("a much longer body than the teacher's");
  built.replace(64, 4, be(1));
  EXPECT_EQ(plugstate::fix_juce_size(built, t), juce_state("a much longer body than the teacher's"));
  // Unchanged when the teacher's entry does not run to its end, or either has no "juce" entry
  // after a zero flags word.
  EXPECT_EQ(plugstate::fix_juce_size(built, juce_state("teacher body", false)), built);
  Bytes flagged = t;
  flagged[68] = '\x01';
  EXPECT_EQ(plugstate::juce_entry_at(flagged), -1);
  EXPECT_EQ(plugstate::fix_juce_size(built, flagged), built);
  EXPECT_EQ(plugstate::juce_entry_at("short"), -1);
}

}  // namespace
}  // namespace korrin
