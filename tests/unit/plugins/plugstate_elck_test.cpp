// Complete Controls State chunks: one-entry states read and written back, the control names
// found inside any state, and the Klevgrand state built from its teacher.
#include "plugins/ptx_plugstate_elck.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>

#include "runtime/ptx_compat.h"
#include "session/ptx_ptxtree.h"
#include "support/failure.h"
#include "support/support.h"

namespace korrin {
namespace {

using plugstate::ElckEntry;
using plugstate::ElckState;

// The failure's kind and message; vp::Bad, which the shared helper does not know, as "Bad: ".
std::string failure(const std::function<void()>& f) {
  // vp::Bad passes through the helper uncaught, so it is caught around the helper call and given a
  // prefix of the same style; one table can then hold every kind of error.
  try {
    return testing::failure_of(f);
  } catch (const vp::Bad& e) {
    return "Bad: " + e.message;
  }
}

// Writes the highest byte first: i = 0 puts the lowest eight bits in out[7]. 1.0 becomes 3f f0 and
// six zero bytes. The bits go through memcpy because reading a double through an integer pointer
// is undefined.
Bytes be64(double d) {
  std::uint64_t bits = 0;
  std::memcpy(&bits, &d, 8);
  Bytes out(8, '\0');
  for (int i = 0; i < 8; ++i) out[7 - i] = static_cast<char>(bits >> (8 * i));
  return out;
}

// Copies the float as the host stores it, without reordering, unlike be64; control entries hold
// big-endian doubles, but the value block holds floats in this form.
Bytes le32f(float f) {
  Bytes out(4, '\0');
  std::memcpy(out.data(), &f, 4);
  return out;
}

// A one-entry state of the given entry bytes, with its head computed as Pro Tools writes it.
Bytes one_entry(const Bytes& entries, const Bytes& identity = "Digidn3cCMRT") {
  // Identity, "elck", the title padded to 32 bytes and the first word come to 52 bytes. With the
  // 16 bytes put in front, the first control entry always starts at offset 68.
  Bytes body = identity + "elck" + "Complete Controls State" + Bytes(9, '\0') + "\x01\x01\x01\x01";
  body += entries;
  body.append(4, '\0');
  // The length is the whole state less 12: it leaves out the first two words and the closing zero
  // word. With no entries the body is 56 bytes, the length 60 and the state 72.
  const std::uint32_t n = static_cast<std::uint32_t>(body.size() + 4);
  Bytes out = compat::pack_u32_le(1) + compat::pack_u32_le(n);
  // The same number is written twice, little-endian in the list's head and big-endian in the
  // entry, and the reader refuses a state in which the two disagree.
  out += {static_cast<char>(n >> 24), static_cast<char>(n >> 16), static_cast<char>(n >> 8), static_cast<char>(n)};
  return out + Bytes("\xff\xff\xff\xff", 4) + body;
}

// The name must be at most 8 bytes long: the subtraction is unsigned, so a longer one would ask
// for a huge run of zeros.
Bytes name8(const std::string& n) { return n + Bytes(8 - n.size(), '\0'); }

// Sets no integer flag, so an "l_" name can be given a double. The writing tests use this to check
// how such a value is converted.
ElckEntry real_entry(const std::string& name, double x) {
  ElckEntry e;
  e.name = name;
  e.real = x;
  return e;
}

ElckEntry int_entry(const std::string& name, std::int64_t v) {
  ElckEntry e;
  e.name = name;
  e.is_integer = true;
  e.integer = v;
  return e;
}

// The 7-band EQ states of the public-domain session, cut from its plain bytes wherever a
// one-entry Complete Controls State of 612 bytes stands.
std::vector<Bytes> foolme_states() {
  std::vector<Bytes> out;
  const Bytes stored = testing::read_file(
      testing::fixture("ptx/modern/FoolMe/Fool Me - Public Domain Release.ptx"));
  Tree tree;
  Bytes plain;
  ptxtree::load_proven(tree, stored, plain);
  std::size_t at = 0;
  while ((at = plain.find("elckComplete Controls State", at)) != Bytes::npos) {
    // The tag stands 28 bytes into a state, after 16 bytes of head and 12 of identity. Without
    // this check a match nearer the start would make the unsigned subtraction wrap.
    if (at >= 28) {
      const std::size_t start = at - 28;
      // Filters by the first word, the length and the first 8 identity bytes; 600 is the taught
      // length for a 612-byte state, 612 - 12.
      if (compat::struct_unpack_u32_le(plain, start) == 1 && compat::struct_unpack_u32_le(plain, start + 4) == 600 &&
          plain.substr(start + 16, 8) == "Digi47e3")
        out.push_back(plain.substr(start, 612));
    }
    // Moves one byte on so that the next search cannot find the same match again and loop forever.
    ++at;
  }
  return out;
}

TEST(PlugstateElck, FoolMeEqStatesReadAndWriteBack) {
  if (testing::fixtures_dir().empty()) GTEST_SKIP() << "no fixtures";
  const std::vector<Bytes> states = foolme_states();
  ASSERT_EQ(states.size(), 2u);
  for (const Bytes& s : states) {
    const Bytes before = s;
    const ElckState st = plugstate::read_elck_state(s);
    EXPECT_EQ(s, before);
    // 612 bytes less the 72 of an empty state leave 540 for entries. With 16 bytes for a double
    // and 12 for a whole number, 38 entries fit only as 21 doubles and 17 whole numbers.
    EXPECT_EQ(st.entries.size(), 38u);
    EXPECT_EQ(st.identity.substr(0, 8), "Digi47e3");
    EXPECT_EQ(plugstate::elck_entries(st.identity, st.entries, st.first_word, {}), s);
    // One value changed: only its eight bytes differ.
    std::vector<ElckEntry> changed = st.entries;
    std::size_t found = 0;
    for (ElckEntry& e : changed)
      if (e.name == "d_gai2") e.real += 1.5, ++found;
    // Guards the checks below: if no entry had that name nothing would have changed, and if
    // several had, the difference would not lie in one value.
    ASSERT_EQ(found, 1u);
    const Bytes out = plugstate::elck_entries(st.identity, changed, st.first_word, {});
    ASSERT_EQ(out.size(), s.size());
    // Tracks the first and last differing offsets, which together bound the change to the eight
    // bytes after the padded name.
    std::size_t differing_from = Bytes::npos, differing_to = 0;
    for (std::size_t i = 0; i < s.size(); ++i)
      if (out[i] != s[i]) differing_from = std::min(differing_from, i), differing_to = i;
    const std::size_t value = s.find(name8("d_gai2")) + 8;
    ASSERT_NE(differing_from, Bytes::npos);
    EXPECT_GE(differing_from, value);
    EXPECT_LT(differing_to, value + 8);
    // The raw bytes of a control the caller does not set come through as they stand.
    EXPECT_EQ(plugstate::elck_entries(st.identity, changed, st.first_word, {{"d_gai2", s.substr(value, 8)}}), s);
  }
}

TEST(PlugstateElck, ReadsValuesAndWritesThemBack) {
  // The prefix decides the value's type and width: "d_" has an 8-byte double, "l_" a signed 4-byte
  // integer, both big-endian. The third name is a bare prefix, which is accepted.
  const Bytes s = one_entry(name8("d_sldG") + be64(0.75) + name8("l_Phse") + Bytes("\xff\xff\xff\xff", 4) +
                            name8("l_") + Bytes("\x00\x00\x00\x07", 4));
  const ElckState st = plugstate::read_elck_state(s);
  ASSERT_EQ(st.entries.size(), 3u);
  EXPECT_FALSE(st.entries[0].is_integer);
  EXPECT_EQ(st.entries[0].real, 0.75);
  EXPECT_TRUE(st.entries[1].is_integer);
  EXPECT_EQ(st.entries[1].integer, -1);
  // A whole number leaves real at zero, so callers must look at is_integer before choosing which
  // field to use.
  EXPECT_EQ(st.entries[1].real, 0.0);
  EXPECT_EQ(st.entries[2].integer, 7);
  EXPECT_EQ(st.first_word, "\x01\x01\x01\x01");
  EXPECT_EQ(plugstate::elck_entries(st.identity, st.entries, st.first_word, {}), s);

  // Head, title, word and zero word: no entries. 64 bytes pass every check as well.
  const Bytes bare = one_entry("");
  EXPECT_EQ(bare.size(), 72u);
  EXPECT_TRUE(plugstate::read_elck_state(bare).entries.empty());
  // Cutting at 64 ends the state right after the padded title. The title's own zero padding then
  // passes as the closing zero word, and no bytes are left for the first word. Both lengths are
  // set to 64 - 12 = 52, 0x34.
  Bytes sixty_four = bare.substr(0, 64);
  sixty_four.replace(4, 4, compat::pack_u32_le(52));
  sixty_four.replace(8, 4, Bytes("\x00\x00\x00\x34", 4));
  const ElckState tiny = plugstate::read_elck_state(sixty_four);
  EXPECT_TRUE(tiny.entries.empty());
  EXPECT_TRUE(tiny.first_word.empty());
}

TEST(PlugstateElck, RefusesWhatItWasNotTaught) {
  // Each variant below changes one thing in this valid state, so the expected message can come
  // from that change alone.
  const Bytes good = one_entry(name8("d_sldG") + be64(1.0));
  Bytes lengths = good;
  // Offset 11 is the low byte of the big-endian length; zeroing it makes the two lengths disagree.
  lengths[11] = 0;
  Bytes title = good;
  // The title starts at 32, so 40 falls inside its text, on the first space.
  title[40] = 'x';
  Bytes tail = good;
  tail.back() = 1;
  Bytes high = one_entry(name8("d_sl\xe9") + be64(1.0));
  // The short rows leave too few bytes before the closing zero word: 4 for an 8-byte name, 2 for a
  // whole number, 4 for a double. The bad prefix is reported at 68, the start of the first entry.
  const struct {
    Bytes state;
    std::string error;
  } cases[] = {
      {Bytes(63, '\0'), "Refuse: the state does not begin with 1"},
      {lengths, "Refuse: the state's lengths are not the ones taught (" + compat::hex(lengths.substr(0, 16)) + ")"},
      {title, "Refuse: not an elck chunk titled 'Complete Controls State'"},
      {tail, "Refuse: the state does not end with four zero bytes"},
      {one_entry("d_sl"), "Refuse: an entry's name runs out"},
      {one_entry(name8("l_a") + Bytes(2, '\0')), "Refuse: a whole number runs out"},
      {one_entry(name8("d_a") + Bytes(4, '\0')), "Refuse: a double runs out"},
      {one_entry(Bytes("x_abc\0\0\0", 8) + be64(1.0)), "Refuse: entry name b'x_abc\\x00\\x00\\x00' at 68"},
      {high, "Crash: UnicodeDecodeError: 'ascii' codec can't decode byte 0xe9 in position 4: ordinal not in "
             "range(128)"},
  };
  for (const auto& c : cases) {
    const Bytes before = c.state;
    EXPECT_EQ(failure([&] { plugstate::read_elck_state(c.state); }), c.error) << compat::hex(c.state);
    EXPECT_EQ(c.state, before);
  }
}

TEST(PlugstateElck, WritesWholeNumbersAndRefusesBadEntries) {
  const Bytes id = "Digidn3cCMRT", word = "\x01\x01\x01\x01";
  // Writes a one-entry state and cuts out its value: the entry starts at 68 and its name takes 8
  // bytes.
  const auto value_of = [&](double x) {
    const Bytes s = plugstate::elck_entries(id, {real_entry("l_Phse", x)}, word, {});
    return s.substr(68 + 8, 4);
  };
  EXPECT_EQ(value_of(2.9), Bytes("\x00\x00\x00\x02", 4));
  // Truncation goes toward zero, so -2.9 gives -2, ff ff ff fe, where rounding down would give -3.
  EXPECT_EQ(value_of(-2.9), Bytes("\xff\xff\xff\xfe", 4));
  // The numbers sit one past either end of the signed 32-bit range. "d_abcdefg" is 9 bytes, one
  // over the limit. The non-ASCII names are reported before their prefix is judged, and positions
  // count characters, not bytes: two accented letters give 2-3, though they take four bytes.
  const struct {
    ElckEntry entry;
    std::string error;
  } cases[] = {
      {real_entry("l_Phse", 2147483648.0), "Crash: struct.error: 'i' format requires -2147483648 <= number <= 2147483647"},
      {int_entry("l_Phse", -2147483649LL), "Crash: struct.error: 'i' format requires -2147483648 <= number <= 2147483647"},
      {real_entry("l_Phse", std::nan("")), "Crash: ValueError: cannot convert float NaN to integer"},
      {real_entry("l_Phse", -HUGE_VAL), "Crash: OverflowError: cannot convert float infinity to integer"},
      {real_entry("d_abcdefg", 1.0), "Refuse: an entry named 'd_abcdefg'"},
      {real_entry("x_ab", 1.0), "Refuse: an entry named 'x_ab'"},
      {real_entry("d", 1.0), "Refuse: an entry named 'd'"},
      {real_entry("d\xc3\xa9", 1.0), "Crash: UnicodeEncodeError: 'ascii' codec can't encode character '\\xe9' in "
                                     "position 1: ordinal not in range(128)"},
      {real_entry("d_\xc3\xa9\xc3\xa9", 1.0), "Crash: UnicodeEncodeError: 'ascii' codec can't encode characters in "
                                              "position 2-3: ordinal not in range(128)"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(failure([&] { plugstate::elck_entries(id, {c.entry}, word, {}); }), c.error) << c.entry.name;
}

// A state holding a control list somewhere inside, with names laid out to four bytes.
Bytes inner_list(const Bytes& entries) {
  // The leading "JUNK" keeps the title away from offset 0, so the list can be found only by
  // searching for it.
  return Bytes("JUNK") + "Complete Controls State" + Bytes(3, '\0') + "\x01\x01\x01\x01" + entries + Bytes(4, '\0');
}

TEST(PlugstateElck, FindsControlNamesInsideAnyState) {
  // The old content must vanish, which shows that the function clears its output first. Names are
  // listed without their two-letter prefix, and the byte e9 comes out as the UTF-8 pair c3 a9.
  std::vector<std::string> names{"left over"};
  EXPECT_TRUE(plugstate::find_cc_state(inner_list(Bytes("d_Gain\0\0", 8) + be64(1.0) + Bytes("l_Ph\xe9\0\0\0", 8) +
                                                  Bytes(4, '\0')),
                                       names));
  EXPECT_EQ(names, (std::vector<std::string>{"Gain", "Ph\xc3\xa9"}));
  // False does not always mean an empty list: an entry whose name is just the prefix is listed as
  // an empty string, yet the answer is still false.
  const std::pair<Bytes, std::vector<std::string>> falses[] = {
      {"", {}},
      {"no list here", {}},
      {"Complete Controls State but no marker", {}},
      {inner_list(Bytes("d_\0\0", 4) + be64(0.0)), {""}},
      {Bytes("Complete Controls State\x01\x01\x01\x01d_abcdefgh"), {}},
  };
  for (const auto& [state, listed] : falses) {
    names = {"left over"};
    EXPECT_FALSE(plugstate::find_cc_state(state, names)) << compat::hex(state);
    EXPECT_EQ(names, listed);
  }
}

// The Klevgrand teacher: three "d_" entries, an "l_" that ends the list, the value block of
// three floats and the zero word.
Bytes klev_teacher() {
  // The names run from 2 to 4 letters after the prefix, each padded to 8 bytes, so a fixed step of
  // 16 runs from one "d_" entry to the next.
  Bytes t = "HEADComplete Controls State";
  t += Bytes("\0", 1) + "d_aa" + Bytes(4, '\0') + be64(9.0);  // name at 28, value at 36
  t += Bytes("d_bbb", 5) + Bytes(3, '\0') + be64(9.0);
  t += Bytes("d_cccc", 6) + Bytes(2, '\0') + be64(9.0);
  t += Bytes("l_dd", 4) + Bytes(4, '\0') + Bytes(4, '\0');
  // The block starts at 88 of 104 bytes. Its filler of 55 bytes, like the 9.0 in every entry, must
  // not survive in the result.
  t += Bytes(12, '\x55') + Bytes(4, '\0');
  return t;
}

TEST(PlugstateElck, TaughtStateTakesReapersFloats) {
  const Bytes t = klev_teacher();
  const Bytes floats = le32f(0.5f) + le32f(1.0f) + le32f(0.25f);
  // The floats are found from the end: they stand directly before the eight zero bytes and the
  // JUCE marker, three of them for the teacher's three "d_" entries. The leading "R" bytes must be
  // skipped.
  const Bytes r = Bytes(8, 'R') + floats + Bytes(8, '\0') + "JUCEPrivateData";
  const Bytes t_before = t, r_before = r;
  const Bytes out = plugstate::taught_cc_state(r, t);
  EXPECT_EQ(t, t_before);
  EXPECT_EQ(r, r_before);
  ASSERT_EQ(out.size(), t.size());
  Bytes want = t;
  // Each value starts 8 bytes after its name, whatever the name's own length. Every float is
  // expected twice: widened to a big-endian double here, and as raw float bytes in the block. 0.5,
  // 1.0 and 0.25 widen exactly, so bytes can be compared.
  const std::size_t a = t.find("d_aa") + 8, b = t.find("d_bbb") + 8, c = t.find("d_cccc") + 8;
  want.replace(a, 8, be64(0.5));
  want.replace(b, 8, be64(1.0));
  want.replace(c, 8, be64(0.25));
  want.replace(t.size() - 16, 12, floats);
  EXPECT_EQ(out, want);

  // This teacher is 40 bytes long with its only value at 36, so a double there would end at 44.
  Bytes overlapping = "HEADComplete Controls State" + Bytes("\0", 1) + "d_aa" + Bytes(4, '\0') + Bytes(4, '\0');
  // Four bytes stand before the zeros, but three floats need 12.
  Bytes short_r = Bytes(4, 'R') + Bytes(8, '\0') + "JUCEPrivateData";
  const std::pair<std::pair<Bytes, Bytes>, std::string> cases[] = {
      {{r, "no title"}, "Bad: no named control list"},
      {{r, "Complete Controls State l_x"}, "Bad: an empty control list"},
      {{r, "Complete Controls State d_abc"}, "Bad: subsection not found"},
      {{r, t.substr(0, t.size() - 1) + "\x01"}, "Bad: the teacher does not end as measured"},
      // The entry's value would run into the value block and past the end of the teacher.
      {{r, overlapping}, "Bad: the teacher does not end as measured"},
      {{"no JUCE here", t}, "Bad: not REAPER's form of it (floats, eight zero bytes, JUCE data)"},
      {{short_r, t}, "Bad: not REAPER's form of it (floats, eight zero bytes, JUCE data)"},
      {{Bytes(20, 'R') + Bytes(8, '\x01') + "JUCEPrivateData", t},
       "Bad: not REAPER's form of it (floats, eight zero bytes, JUCE data)"},
  };
  for (const auto& [pair, error] : cases)
    EXPECT_EQ(failure([&] { plugstate::taught_cc_state(pair.first, pair.second); }), error) << pair.second;
}

}  // namespace
}  // namespace korrin
