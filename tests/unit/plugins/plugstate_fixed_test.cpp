// Fixed-layout states: the 28-value list of "sftbTTCC" with its stepped controls, OTT's 22
// values, BreakTweaker's body and Lounge Lizard's patch text, each put into a teacher frame made
// here from the layouts the conversions read.
#include "plugins/ptx_plugstate_fixed.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <limits>

#include "runtime/ptx_compat.h"

namespace korrin {
namespace {

Bytes le(std::uint32_t v) { return compat::pack_u32_le(v); }
Bytes be(std::uint32_t v) { return compat::struct_pack_u32_be(v); }
// REAPER-side states hold their controls as little-endian 32-bit floats, while the teacher lists
// hold big-endian doubles and integers, so the tests need helpers for both byte orders.
Bytes f32(float v) { return le(std::bit_cast<std::uint32_t>(v)); }
Bytes be64(double v) { return compat::pack_u64_be(std::bit_cast<std::uint64_t>(v)); }
double be64_at(std::string_view s, std::size_t at) {
  return std::bit_cast<double>(compat::struct_unpack_be(s, at, 8));
}
std::int32_t be32_at(std::string_view s, std::size_t at) {
  return static_cast<std::int32_t>(compat::struct_unpack_u32_be(s, at));
}

// One letter per control in list order: 'd' is a continuous value stored as an eight-byte double,
// 'l' a stepped one stored as a four-byte integer. Control 2, for example, is stepped and control
// 3 continuous.
constexpr std::string_view kKinds = "ddlddldldldldldddddlddllllll";

// A one-entry chunk-list state titled "Complete Controls State" around the list body.
Bytes cc_state(std::string_view identity, std::string_view body) {
  // The entry's fixed part is 56 bytes (4 + 12 + 4 + 23 + 9 + 4, given a 12-byte identity), so
  // after the 12-byte head the list body begins at offset 68. The truncation cases below rely on
  // that offset.
  Bytes entry = Bytes("\xFF\xFF\xFF\xFF", 4) + Bytes(identity) + "elck" + "Complete Controls State" + Bytes(9, '\0') +
                "\x01\x01\x01\x01" + Bytes(body);
  // Counts everything after the 12-byte head, the closing four zero bytes included. The head holds
  // it twice, little-endian and then big-endian.
  const std::uint32_t n = static_cast<std::uint32_t>(entry.size() + 4);
  return le(1) + le(n) + be(n) + entry + Bytes(4, '\0');
}

// The 28-entry teacher with every continuous control at 0.25 and every stepped one at 1.
Bytes tt_teacher(std::string_view kinds = kKinds, std::string_view after = "") {
  Bytes body;
  for (std::size_t i = 0; i < kinds.size(); ++i) {
    // The index in each name keeps the entries distinct, and two zero bytes end the name ahead of
    // its value.
    body += std::string(1, kinds[i]) + "_c" + compat::str_u64(i) + Bytes(2, '\0');
    body += kinds[i] == 'd' ? be64(0.25) : be(1);
  }
  return cc_state("sftbTTCCTTCC", body + Bytes(after));
}

Bytes tt_reaper(const std::array<float, 28>& values) {
  // A 9-byte head, 28 floats (112 bytes) and eight zero bytes make the 129 bytes the conversion
  // accepts. The 113 equals the zero byte plus the floats.
  Bytes r = le(113) + le(1) + Bytes(1, '\0');
  for (float v : values) r += f32(v);
  return r + Bytes(8, '\0');
}

std::array<float, 28> flat(float v) {
  std::array<float, 28> a{};
  a.fill(v);
  return a;
}

// Only the conversion's own refusal type is caught, so any other exception escapes and fails the
// test. A call that succeeds gives "built", which matches none of the expected messages.
template <typename F>
std::string tt_refusal(F&& call) {
  try {
    call();
  } catch (const tt::Bad& b) {
    return b.message;
  }
  return "built";
}

TEST(PlugstateFixed, TwentyEightValuesWrittenByKind) {
  const Bytes t = tt_teacher();
  const std::vector<tt::TtEntry> list = tt::read_list(t);
  ASSERT_EQ(list.size(), 28u);
  // Stepped controls are scaled by their number of positions, cut down to a whole step and held at
  // the last one: control 5 turns 0.35 into 3, and 0.999, 1.0 and even 1.2 into 9. Continuous
  // controls forgive only a rounding error: 1.0000005 becomes 1.0, but 1.01 is refused in the next
  // test.
  struct Case {
    int control;
    float value;
    double real;        // for 'd' controls
    std::int32_t step;  // for 'l' controls
  } cases[] = {
      {5, 0.35f, 0, 3},      {5, 0.999f, 0, 9},       {5, 1.0f, 0, 9},     {5, 1.2f, 0, 9},
      {23, 0.49f, 0, 0},     {23, 0.5f, 0, 1},        {2, 0.74f, 0, 2},    {11, 1.0f, 0, 10},
      {0, 1.0000005f, 1.0, 0}, {0, -0.0000005f, 0.0, 0}, {0, 0.3f, static_cast<double>(0.3f), 0},
  };
  for (const Case& c : cases) {
    // The other 27 controls sit at 0.5, which is in range for both kinds, so only the control
    // under test can decide the outcome.
    std::array<float, 28> v = flat(0.5f);
    v[static_cast<std::size_t>(c.control)] = c.value;
    const Bytes r = tt_reaper(v);
    const Bytes r_before = r;
    const Bytes n = tt::rebuild_state(r, t);
    EXPECT_EQ(r, r_before);
    ASSERT_EQ(n.size(), t.size());
    // The offset was read from the teacher but is used on the result. That works because values
    // are overwritten in place, so the size and the entry positions stay the same.
    const tt::TtEntry& e = list[static_cast<std::size_t>(c.control)];
    if (e.kind == 'd') {
      EXPECT_EQ(be64_at(n, e.value_offset), c.real) << c.control << " at " << c.value;
    } else {
      EXPECT_EQ(be32_at(n, e.value_offset), c.step) << c.control << " at " << c.value;
    }
  }
  // A VST2 plain list converts as its 129-byte form does.
  const Bytes r = tt_reaper(flat(0.5f));
  // Bytes 9 to 120 are the bare floats: the 9-byte head and the eight trailing zeros are left out,
  // and the plain-list magic takes the head's place.
  const Bytes vst2 = Bytes(plugstate::kPlainListMagic) + r.substr(9, 112);
  ASSERT_EQ(vst2.size(), 120u);
  EXPECT_EQ(tt::rebuild_state(vst2, t), tt::rebuild_state(r, t));
}

TEST(PlugstateFixed, TwentyEightValueRefusals) {
  const Bytes t = tt_teacher();
  // Controls 0, 3 and 4 are all continuous, the kind that is range-checked. A stepped control
  // above 1 would be held at its last step instead.
  std::array<float, 28> wide = flat(0.5f);
  wide[0] = 1.5f;
  std::array<float, 28> shown = flat(0.5f);
  // The message prints the float widened to a double, which is why 1.01f appears as
  // 1.0099999904632568.
  shown[0] = 1.01f;
  std::array<float, 28> low = flat(0.5f);
  low[3] = -0.5f;
  std::array<float, 28> nan = flat(0.5f);
  nan[4] = std::numeric_limits<float>::quiet_NaN();
  Bytes wrong_magic = tt_reaper(flat(0.5f));
  // Changes the low byte of the leading 113, leaving the length right so that only the opening
  // bytes can cause the refusal.
  wrong_magic[0] = 112;
  Bytes other_kinds(kKinds);
  other_kinds[2] = 'd';
  // The two shortened teachers fail at different stages: 50 bytes end before the entries start at
  // 68, while 100 bytes end inside the third entry's name (68 + 14 + 14 = 96), before its closing
  // zeros.
  const struct Case {
    Bytes reaper;
    Bytes teacher;
    std::string message;
  } cases[] = {
      {tt_reaper(wide), t, "control 0 holds 1.5, outside 0 to 1"},
      {tt_reaper(shown), t, "control 0 holds 1.0099999904632568, outside 0 to 1"},
      {tt_reaper(low), t, "control 3 holds -0.5, outside 0 to 1"},
      {tt_reaper(nan), t, "control 4 holds nan, outside 0 to 1"},
      {tt_reaper(flat(0.5f)).substr(0, 128), t, "REAPER's state is not 129 bytes beginning 113, 1, 0"},
      {tt_reaper(flat(0.5f)) + "x", t, "REAPER's state is not 129 bytes beginning 113, 1, 0"},
      {wrong_magic, t, "REAPER's state is not 129 bytes beginning 113, 1, 0"},
      {Bytes(plugstate::kPlainListMagic) + "short", t, "REAPER's VST2 state is not its 28 parameters"},
      {tt_reaper(flat(0.5f)), tt_teacher(kKinds, "\x01"), "the list holds 28 entries (28 read), or something follows it"},
      {tt_reaper(flat(0.5f)), tt_teacher(kKinds.substr(0, 27)), "the list holds 27 entries (28 read), or something follows it"},
      {tt_reaper(flat(0.5f)), tt_teacher(other_kinds),
       "the list's entries are not the kinds read (d d l d d l d l d l d l d l d d d d d l d d l l l l l l)"},
      {tt_reaper(flat(0.5f)), t.substr(0, 50), "the state is not a Complete Controls State list"},
      {tt_reaper(flat(0.5f)), t.substr(0, 100), "subsection not found"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(tt_refusal([&] { tt::rebuild_state(c.reaper, c.teacher); }), c.message);
  }
  // The last entry's value running past the teacher's end.
  Bytes cut = tt_teacher();
  // Removes the four closing zero bytes and two of the last entry's four value bytes, so its name
  // is whole but its integer is not.
  cut.resize(cut.size() - 6);
  EXPECT_EQ(tt_refusal([&] { tt::read_list(cut); }), "negative count");
}

TEST(PlugstateFixed, TwentyEightValueTeacherRebuildsItself) {
  // The teacher as our writer makes it from REAPER's values: its own REAPER state gives it back.
  std::array<float, 28> v = flat(0.25f);
  // Stepped controls get 0.5 and continuous ones stay at 0.25, so both kinds take part in the
  // round trip.
  for (std::size_t i = 0; i < kKinds.size(); ++i) {
    if (kKinds[i] == 'l') v[i] = 0.5f;
  }
  const Bytes c = tt_reaper(v);
  // The first rebuild turns the hand-made teacher, whose steps are all 1, into one that agrees
  // with these values. Only then can a second rebuild from the same state be expected to change
  // nothing.
  const Bytes t = tt::rebuild_state(c, tt_teacher());
  EXPECT_EQ(tt::rebuild_state(c, t), t);
  EXPECT_TRUE(tt::state_matches(c, t));
  // Control 11's value is not compared; any other difference is.
  std::array<float, 28> eleven = v;
  eleven[11] = 0.9f;
  EXPECT_TRUE(tt::state_matches(tt_reaper(eleven), t));
  std::array<float, 28> zero = v;
  zero[0] = 0.75f;
  EXPECT_FALSE(tt::state_matches(tt_reaper(zero), t));
}

// OTT's teacher: n "d_ctl" entries and whatever follows them.
Bytes ott_teacher(std::size_t n, std::string_view after = "") {
  Bytes body;
  for (std::size_t i = 0; i < n; ++i) body += "d_ctl" + compat::str_u64(i) + Bytes(2, '\0') + be64(0.0);
  return cc_state("VstPXfTTXfTT", body + Bytes(after));
}

Bytes ott_reaper(const std::vector<float>& values) {
  // Two words and 22 floats make 96 bytes. Values not supplied are written as zero, which the
  // conversion demands of those past the 19 list entries.
  Bytes r = le(80) + le(1);
  for (std::size_t i = 0; i < 22; ++i) r += f32(i < values.size() ? values[i] : 0.0f);
  return r;
}

template <typename F>
std::string pb_refusal(F&& call) {
  try {
    call();
  } catch (const pb::ValueError& e) {
    return e.message;
  }
  return "built";
}

TEST(PlugstateFixed, OttValues) {
  std::vector<float> values(19, 0.5f);
  values[0] = 0.3f;
  const Bytes t = ott_teacher(19);
  const Bytes n = pb::cc_list_state(ott_reaper(values), t);
  ASSERT_EQ(n.size(), t.size());
  // "d_ctl0" and its two zero bytes take 8 bytes, so the first double starts there; with
  // single-digit names, the next one lies 16 bytes further on.
  const std::size_t first = t.find("d_ctl0") + 8;
  EXPECT_EQ(be64_at(n, first), static_cast<double>(0.3f));
  EXPECT_EQ(be64_at(n, first + 16), 0.5);
  EXPECT_EQ(n.substr(0, first), t.substr(0, first));
  std::vector<float> last = values;
  // Widened to all 22 values so that the last one, which has no entry in the list, can be made
  // nonzero.
  last.resize(22, 0.0f);
  last[21] = 0.1f;
  const std::string counted =
      "the list holds %d entries (19 read), or REAPER's last values are not zero, or something follows the list";
  // The teacher cut to 75 bytes keeps only one of the two zero bytes that end the first name. The
  // one cut by 9 loses the closing four bytes and five of the last double's eight.
  const struct Case {
    Bytes reaper;
    Bytes teacher;
    std::string message;
  } cases[] = {
      {ott_reaper(last), t, compat::format(counted, 19)},
      {ott_reaper(values), ott_teacher(18), compat::format(counted, 18)},
      {ott_reaper(values), ott_teacher(19, "\x02"), compat::format(counted, 19)},
      {ott_reaper(values), ott_teacher(23), "the list holds more entries than REAPER's state holds values"},
      {ott_reaper(values).substr(0, 95), t, "REAPER's state is not 96 bytes beginning 80, 1"},
      // REAPER's state is checked before the teacher's.
      {ott_reaper(values).substr(0, 95), t.substr(0, 40), "REAPER's state is not 96 bytes beginning 80, 1"},
      {ott_reaper(values), t.substr(0, 40), "the teacher's state is not a Complete Controls State list"},
      {ott_reaper(values), t.substr(0, 75), "subsection not found"},
      {ott_reaper(values), t.substr(0, t.size() - 9), "negative count"},
  };
  for (const Case& c : cases) EXPECT_EQ(pb_refusal([&] { pb::cc_list_state(c.reaper, c.teacher); }), c.message);
}

Bytes bt_frame(std::string_view identity = "iZtpZBT0ZBT0") {
  // The head is 64 bytes, with 0x17 giving the title's 23 characters. Both length words are left
  // zero, so the lengths checked in the result must come from the conversion.
  Bytes head = le(1) + le(0) + be(0) + Bytes(4, '\0') + Bytes(identity) + "ZBT0" + "\x17" +
               "Complete Controls State" + Bytes(8, '\0');
  return head + Bytes(8, 'b') + Bytes(4, '\0');
}

TEST(PlugstateFixed, BreakTweakerBody) {
  // Two length-prefixed parts: 4 + 100 for the body and 4 + 6 for the preset name, 114 bytes in
  // all.
  const Bytes r = le(100) + Bytes(100, 'x') + le(6) + "Preset";
  ASSERT_EQ(r.size(), 114u);
  std::vector<std::string> notes;
  const Bytes n = pb::breaktweaker_state(r, bt_frame(), &notes);
  EXPECT_EQ(n.size(), 168u);
  // The total is the 64-byte head, the 100-byte body and four zero bytes, 168 in all; both length
  // words hold that less the first 12 bytes. The frame's eight 'b' bytes are replaced.
  EXPECT_EQ(compat::struct_unpack_u32_le(n, 4), 156u);
  EXPECT_EQ(compat::struct_unpack_u32_be(n, 8), 156u);
  EXPECT_EQ(n.substr(64, 100), Bytes(100, 'x'));
  EXPECT_EQ(n.substr(164), Bytes(4, '\0'));
  // The preset name is not written, and the user is told.
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0], "its preset name 'Preset' is not written: BreakTweaker's Pro Tools state holds none");
  std::vector<std::string> none;
  // An empty preset name loses nothing, so no note is added.
  pb::breaktweaker_state(le(2) + "ab" + le(0), bt_frame(), &none);
  EXPECT_TRUE(none.empty());
  // A teacher made by our writer rebuilds itself from its own REAPER state.
  EXPECT_EQ(pb::breaktweaker_state(r, n), n);
  // The two lengths must account for the state exactly: trailing bytes are refused, and so is a
  // body length that runs past the end.
  EXPECT_EQ(pb_refusal([&] { pb::breaktweaker_state(r + "zz", bt_frame()); }),
            "REAPER's state is not a length, a body and a preset name");
  EXPECT_EQ(pb_refusal([&] { pb::breaktweaker_state(le(200) + Bytes(20, 'x'), bt_frame()); }),
            "REAPER's state is not a length, a body and a preset name");
  EXPECT_EQ(pb_refusal([&] { pb::breaktweaker_state(r, bt_frame("iZtpZ7K0ZBT0")); }),
            "the teacher's state does not begin as BreakTweaker's does");
  EXPECT_EQ(pb_refusal([&] { pb::breaktweaker_state(r.substr(0, 7), bt_frame()); }), "a state shorter than its head");
  // One byte short of the 64-byte head plus the four closing zero bytes.
  EXPECT_EQ(pb_refusal([&] { pb::breaktweaker_state(r, bt_frame().substr(0, 67)); }), "a state shorter than its head");
}

Bytes ll_frame(std::string_view identity = "AAS LLZ4AASN") {
  // The fixed part is 56 bytes; the 20 'p' bytes stand for old contents that must not survive the
  // conversion.
  return le(1) + le(0) + be(0) + Bytes(4, '\0') + Bytes(identity) + "VST " + "VST data" + Bytes(16, '\0') +
         Bytes(20, 'p');
}

TEST(PlugstateFixed, LoungeLizardPatch) {
  const Bytes r = le(1000) + le(1) + Bytes(1000, 't') + Bytes(8, '\0');
  const Bytes n = pb::lounge_lizard_state(r, ll_frame());
  // The size grows by two bytes for each byte of text, on top of a fixed part, although the text
  // is written once; the rest is zero fill.
  EXPECT_EQ(n.size(), 2 * 1000 + 131140u);
  EXPECT_EQ(compat::struct_unpack_u32_le(n, 4), 2 * 1000 + 131128u);
  // Unlike in the BreakTweaker state, the two length words differ: the little-endian one is the
  // total size less 12, the big-endian one the text's length plus 56.
  EXPECT_EQ(compat::struct_unpack_u32_be(n, 8), 1056u);
  EXPECT_EQ(n.substr(56, 8), Bytes(8, '\0'));
  EXPECT_EQ(n.substr(64, 1000), Bytes(1000, 't'));
  // The text ends at 64 + 1000, and nothing but zeros may follow, which also shows that the
  // frame's 'p' bytes are gone.
  EXPECT_EQ(n.find_first_not_of('\0', 1064), Bytes::npos);
  EXPECT_EQ(pb::lounge_lizard_state(r, n), n);
  Bytes dirty = r;
  dirty.back() = '\x01';
  EXPECT_EQ(pb_refusal([&] { pb::lounge_lizard_state(dirty, ll_frame()); }),
            "REAPER's state is not a length, 1, the patch's text and eight zero bytes");
  EXPECT_EQ(pb_refusal([&] { pb::lounge_lizard_state(r + "x", ll_frame()); }),
            "REAPER's state is not a length, 1, the patch's text and eight zero bytes");
  EXPECT_EQ(pb_refusal([&] { pb::lounge_lizard_state(r, ll_frame("AAS LLZ5AASN")); }),
            "the teacher's state does not begin as Lounge Lizard's does");
  // One byte less than the two leading words and the eight closing zeros need even with an empty
  // text.
  EXPECT_EQ(pb_refusal([&] { pb::lounge_lizard_state(r.substr(0, 15), ll_frame()); }), "a state shorter than its head");
}

}  // namespace
}  // namespace korrin
