// Clip gains: the entries appended to the clip-gain list with their exact bytes, the gain fields
// of the clip records, the checks of the list as read, and the refusals of gain requests; every
// result read back from OUT.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "clips/ptx_cglib.h"
#include "runtime/ptx_compat.h"
#include "session/ptx_ptxtree.h"
#include "clips/ptx_setclips.h"
#include "support/session_builder.h"

namespace korrin {
namespace {

using setclips::GainPoint;
using setclips::GainRequest;
using testing::failure_of;
using testing::le32;
using testing::RowForm;
using testing::SessionForm;

// Kick (mono) and Vox (stereo, clips Vox.L and Vox.R); Snare's clip already names gain 0.
SessionForm clips_session() {
  SessionForm form;
  form.clip_side = true;
  form.files = {{"Vox.wav"}};
  form.files[0].channels = 2;
  // The order matters: track rows and the tests' tree edits address these clips by index. The
  // sixth value is the gain number. A clip that names none reads back 0xffffffff, as Kick does in
  // the first test, and Vox.R spells that out only to reach the value after it.
  form.clips = {{"Kick", 0, 4800, 0, 8},
                {"Snare", 0, 4800, 0, 8, 0},
                {"Vox.L", 48000, 9600, 0, 8},
                {"Vox.R", 48000, 9600, 0, 8, 0xffffffff, 1}};
  // Each row begins with a clip index: 0 is Kick, 2 and 3 are the Vox halves. A clip put in front
  // of them needs these indices raised too. Snare is on no track.
  form.tracks = {{0, "Kick", 1, 0, std::vector<std::vector<RowForm>>{{{0, 0}}}},
                 {0, "Vox", 2, 0, std::vector<std::vector<RowForm>>{{{2, 48000}}, {{3, 48000}}}}};
  // A list that is present but counts 0 entries, so the first one appended gets number 0. This
  // differs from having no list, which is refused. Snare's gain 0 names no entry here, and reading
  // accepts that.
  form.gain_list = le32(0);
  return form;
}

// The start is the caller's word for the frame the point sits at; it is written as given and not
// compared with the clip record. Kick starts at 0, yet a request at 5 gives an entry at 5. BigInt
// lets -1 travel as far as the packing step, where it fails.
GainRequest constant(const Bytes& clip, double gain, std::int64_t start) {
  GainRequest r;
  r.clip = clip;
  r.gain = gain;
  r.start = BigInt::from_i64(start);
  return r;
}

// Point frames count from the clip's start, and the encoder adds the start: start 5 with a point
// at 10 is stored as 15. Without has_line the request would not be marked as a line.
GainRequest line(const Bytes& clip, std::int64_t start, std::vector<GainPoint> points) {
  GainRequest r;
  r.clip = clip;
  r.start = BigInt::from_i64(start);
  r.has_line = true;
  r.line = std::move(points);
  return r;
}

// The gain side of OUT, read afresh.
struct ReadBack {
  // One test builds a ReadBack from a temporary, so list() and field() have to work from what this
  // holds after the bytes passed in are gone.
  setclips::ClipEdit edit;
  explicit ReadBack(const Bytes& out) { setclips::read_clip_gains(out, edit); }
  Bytes list() const { return edit.gains.list_run->data; }
  std::uint32_t field(const Bytes& clip) const {
    // The gain number is not returned directly but as a run and an offset into it. at(0) throws
    // when no clip has the name, and takes the first when several do.
    const std::vector<setclips::GainField> f = setclips::clips_named(edit.gains, clip);
    return compat::struct_unpack_u32_le(f.at(0).run->data, f.at(0).offset);
  }
};

// The first 18 bytes of a 30-byte entry. The length U at offset 4 counts what follows the first 8
// bytes: 0x16 = 22, which is 10 more head bytes, 8 of frame and 4 of gain. The point count n, here
// 1, is at offset 10.
Bytes single_head() { return compat::unhex("014601001600000000000100000004000000"); }
// Narrows to a 32-bit float and compares by its bits, so the sign of zero and infinities count
// too.
Bytes f32(float v) { return compat::pack_u32_le(std::bit_cast<std::uint32_t>(v)); }

TEST(cglib, the_vox_example_gives_the_halves_an_entry_each) {
  const Bytes in = testing::session_stored(clips_session());
  std::vector<std::string> lines;
  const Bytes out = setclips::set_clips(in, {}, {constant("Vox", -3.5, 48000)}, lines);
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "clip 'Vox': gain -3.5 dB, 2 entries of 0x2637 (a point at frame 48000 of "
                       "its file), named in "
                       "its 0x2628 .L and .R, an entry each",
                   }));
  // What OUT holds, read afresh: two equal 30-byte entries, the .L half the lower number.
  const ReadBack back(out);
  const Bytes list = back.list();
  const Bytes entry = single_head() + compat::pack_u64_le(48000) + f32(-3.5f);
  struct Fact {
    const char* what;
    Bytes got;
    Bytes expected;
  };
  // Growth of exactly 60 is two 30-byte entries and nothing else: the count and the two gain
  // fields are overwritten in place. After the 4-byte count the entries lie at 4 to 33 and 34 to
  // 63, so the list must end at 64.
  const Fact facts[] = {
      {"OUT's growth", le32(static_cast<std::uint32_t>(out.size() - in.size())), le32(60)},
      {"the list's count", list.substr(0, 4), le32(2)},
      {"entry 0", list.substr(4, 30), entry},
      {"entry 1", list.substr(34, 30), entry},
      {"nothing after them", list.substr(64), ""},
      {"Vox.L's gain field", le32(back.field("Vox.L")), le32(0)},
      {"Vox.R's gain field", le32(back.field("Vox.R")), le32(1)},
      {"Kick's gain field", le32(back.field("Kick")), le32(0xffffffff)},
  };
  for (const Fact& f : facts) {
    SCOPED_TRACE(f.what);
    EXPECT_EQ(f.got, f.expected);
  }
  ASSERT_EQ(back.edit.gains.entries.size(), 2u);
  EXPECT_EQ(back.edit.gains.entries[1].n, 1u);
  EXPECT_EQ(back.edit.gains.entries[1].frame, 48000u);
  EXPECT_EQ(back.edit.gains.entries[1].gain, -3.5);
}

TEST(cglib, constant_gains_in_tenths_within_their_range) {
  struct Case {
    double gain;
    const char* result;  // the log line's gain, or the refusal
  };
  // Both limits are accepted. 36.1 is a whole number of tenths but out of range, 3.55 is in range
  // but not in tenths, and both get the same refusal. NaN compares false with everything, so it
  // needs a check that does not let it slip through.
  const Case cases[] = {
      {36, "gain +36.0 dB"},
      {-144, "gain -144.0 dB"},
      {-0.0, "gain -0.0 dB"},
      {0.1, "gain +0.1 dB"},
      {36.1, "Refuse: a gain of 36.1 dB: -144 to +36, in tenths"},
      {-144.1, "Refuse: a gain of -144.1 dB: -144 to +36, in tenths"},
      {3.55, "Refuse: a gain of 3.55 dB: -144 to +36, in tenths"},
      {-3.55, "Refuse: a gain of -3.55 dB: -144 to +36, in tenths"},
      {std::nan(""), "Refuse: a gain of nan dB: -144 to +36, in tenths"},
  };
  const Bytes in = testing::session_stored(clips_session());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.result);
    std::vector<std::string> lines;
    const std::string failure =
        failure_of([&] { setclips::set_clips(in, {}, {constant("Kick", c.gain, 5)}, lines); });
    // A case wrongly refused fails here, since its expected text starts with "gain"; one wrongly
    // accepted fails below, since no log line contains a refusal.
    if (failure != "no failure") {
      EXPECT_EQ(failure, c.result);
      continue;
    }
    EXPECT_EQ(
        lines,
        (std::vector<std::string>{std::string("clip 'Kick': ") + c.result +
                                  ", 1 entry of 0x2637 (a point at frame 5 of its file), named in "
                                  "its 0x2628"}));
  }
}

TEST(cglib, entries_hold_the_bytes_taught) {
  struct Case {
    const char* name;
    GainRequest request;
    Bytes entry;
  };
  // In a line entry U is 14 + 8 per point: 30 (0x1e) for two, 38 (0x26) for three. The field at
  // offset 16 is the point count less one. The point put in front repeats the first point's gain,
  // so the level is flat up to the clip's start.
  const Case cases[] = {
      // The start of a single point is a 64-bit frame at offset 18.
      {"single point at 5", constant("Kick", -6, 5),
       single_head() + compat::unhex("0500000000000000") + f32(-6.0f)},
      // A line on a clip starting at 0 holds exactly its points.
      {"line from 0", line("Kick", 0, {{0, -6}, {4800, 0}}),
       compat::unhex("014601001e0000000000020000000400010000000000") + le32(0) + f32(-6.0f) +
           le32(4800) + f32(0.0f)},
      // A clip starting at frame 5: the point 0 put in front, then 5.
      {"line from 5", line("Kick", 5, {{0, 1.5}, {10, 2}}),
       compat::unhex("01460100260000000000030000000400020000000000") + le32(0) + f32(1.5f) +
           le32(5) + f32(1.5f) + le32(15) + f32(2.0f)},
      // The line of the example: (0, -6), (48000, -6), (52800, 0).
      {"line from 48000", line("Kick", 48000, {{0, -6}, {4800, 0}}),
       compat::unhex("01460100260000000000030000000400020000000000") + le32(0) + f32(-6.0f) +
           le32(48000) + f32(-6.0f) + le32(52800) + f32(0.0f)},
  };
  const Bytes in = testing::session_stored(clips_session());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> lines;
    const Bytes out = setclips::set_clips(in, {}, {c.request}, lines);
    EXPECT_EQ(out.size(), in.size() + c.entry.size());
    const ReadBack back(out);
    EXPECT_EQ(back.list(), le32(1) + c.entry);  // the first entry of an empty list is number 0
    EXPECT_EQ(back.field("Kick"), 0u);
  }
  std::vector<std::string> lines;
  // The log counts the points asked for, 2, although the entry stored holds 3 with the one put in
  // front.
  setclips::set_clips(in, {}, {line("Kick", 48000, {{0, -6}, {4800, 0}})}, lines);
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "clip 'Kick': a clip gain LINE of 2 points, -6.00 to +0.00 dB, 1 entry of "
                       "0x2637 (from frame "
                       "48000 of its file), named in its 0x2628",
                   }));
}

TEST(cglib, requests_refused) {
  struct Case {
    const char* name;
    GainRequest request;
    const char* failure;
  };
  // One message serves every broken rule of a line; only the number of points given changes.
  const char* kLine =
      " point(s) that does not start at the clip's start, go forward, or stay within -144 to +36 "
      "dB";
  // Named strings, because the cases keep bare c_str() pointers that must stay valid through the
  // loop.
  const std::string one = std::string("Refuse: a clip gain line of 1") + kLine;
  const std::string two = std::string("Refuse: a clip gain line of 2") + kLine;
  // The last two fail in packing, not in a check of the request. A line stores 32-bit frames, and
  // 4294967290 + 10 is past 4294967295; a single point has 64 bits but no room for a negative. In
  // the ill-formed name, the byte that is not UTF-8 is shown as the replacement character.
  const Case cases[] = {
      {"a line of one point", line("Kick", 0, {{0, 0}}), one.c_str()},
      {"a line starting at frame 1", line("Kick", 0, {{1, 0}, {10, 0}}), two.c_str()},
      {"two points at one frame", line("Kick", 0, {{0, 0}, {0, 1}}), two.c_str()},
      {"a point above +36 dB", line("Kick", 0, {{0, 0}, {10, 36.5}}), two.c_str()},
      {"no such clip", constant("Drums", 0, 0),
       "Refuse: IN holds 0 clip(s) named 'Drums' (and 0 and 0 of its .L and .R)"},
      {"no such clip, ill-formed", constant("Dr\xfcms", 0, 0),
       "Refuse: IN holds 0 clip(s) named 'Dr\xef\xbf\xbdms' (and 0 and 0 of its .L and .R)"},
      {"a half alone", constant("Vox.L", 0, 0), "no failure"},
      {"a gain already named", constant("Snare", 1, 0),
       "Refuse: clip 'Snare' already names gain 0"},
      {"a negative start", constant("Kick", 1, -1), "Crash: struct.error: argument out of range"},
      {"a line past 32-bit frames", line("Kick", 4294967290, {{0, 0}, {10, 0}}),
       "Crash: struct.error: argument out of range"},
  };
  const Bytes in = testing::session_stored(clips_session());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> lines;
    EXPECT_EQ(failure_of([&] { setclips::set_clips(in, {}, {c.request}, lines); }), c.failure);
  }
  // A name with a record of its own and both halves.
  SessionForm form = clips_session();
  form.clips.insert(form.clips.begin() + 2, {"Vox", 0, 100, 0, 8});
  // The new clip took index 2 and moved the Vox halves to 3 and 4, so rows from 2 up move with
  // them and the tracks still play the same clips.
  for (auto& track : form.tracks)
    for (auto& rows : *track.rows)
      for (RowForm& row : rows)
        if (row.clip >= 2) ++row.clip;
  std::vector<std::string> lines;
  EXPECT_EQ(failure_of([&] {
              setclips::set_clips(testing::session_stored(form), {}, {constant("Vox", 0, 0)},
                                  lines);
            }),
            "Refuse: IN holds 1 clip(s) named 'Vox' (and 1 and 1 of its .L and .R)");
}

TEST(cglib, the_list_as_read) {
  struct Case {
    const char* name;
    std::optional<Bytes> list;
    const char* failure;
    // 0 ends the case after the failure check. A case with entries must have `longer` as its
    // second, because the checks in the loop expect frame 9 and gain 2.0 there.
    std::size_t entries = 0;
  };
  const Bytes point = single_head() + compat::pack_u64_le(7) + f32(1.0f);
  // n = 0 with a longer U (30): still read in the single-point form.
  const Bytes longer = compat::unhex(
                           "01460100"
                           "1e000000"
                           "0000"
                           "00000000"
                           "0400"
                           "0000") +
                       compat::pack_u64_le(9) + f32(2.0f) + Bytes(8, '\0');
  // The point cut to 29 bytes still declares 22, one more than is left, and the message gives the
  // declared length. Three points need U = 38, so 30 has room for only two. With U right, a
  // last-point field of 1 instead of 2 is still refused.
  const Case cases[] = {
      {"empty", le32(0), "no failure"},
      {"two entries", le32(2) + point + longer, "no failure", 2},
      {"none", std::nullopt, "Refuse: no single 0x2637 of one run"},
      {"three bytes", Bytes(3, '\0'), "Refuse: 0x2637: no count"},
      {"an entry missing", le32(1), "Refuse: 0x2637: the table runs out"},
      {"U of 21", le32(1) + compat::unhex("0146010015000000") + Bytes(21, '\0'),
       "Refuse: 0x2637: an entry of length 21"},
      {"U of 23", le32(1) + compat::unhex("0146010017000000") + Bytes(23, '\0'),
       "Refuse: 0x2637: an entry of length 23"},
      {"past the run", le32(1) + point.substr(0, 29), "Refuse: 0x2637: an entry of length 22"},
      {"a line of 3 in 2 points' room",
       le32(1) + compat::unhex("014601001e0000000000030000000400020000000000") + Bytes(16, '\0'),
       "Refuse: 0x2637: an entry of 3 points is not the form read"},
      {"a line whose last-point field is wrong",
       le32(1) + compat::unhex("01460100260000000000030000000400010000000000") + Bytes(24, '\0'),
       "Refuse: 0x2637: an entry of 3 points is not the form read"},
      {"bytes after", le32(1) + point + Bytes(2, '\0'),
       "Refuse: 0x2637: 2 byte(s) after its 1 entries"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SessionForm form = clips_session();
    form.gain_list = c.list;
    const Bytes in = testing::session_stored(form);
    setclips::ClipEdit edit;
    EXPECT_EQ(failure_of([&] { setclips::read_clip_gains(in, edit); }), c.failure);
    if (c.entries == 0) continue;
    ASSERT_EQ(edit.gains.entries.size(), c.entries);
    EXPECT_EQ(edit.gains.entries[1].n, 0u);
    EXPECT_EQ(edit.gains.entries[1].frame, 9u);
    EXPECT_EQ(edit.gains.entries[1].gain, 2.0);
    // Appending goes on from the count.
    std::vector<std::string> lines;
    const ReadBack back(setclips::set_clips(in, {}, {constant("Kick", 1, 0)}, lines));
    EXPECT_EQ(back.field("Kick"), 2u);
    EXPECT_EQ(back.list().substr(0, 4), le32(3));
  }
  // A line entry reads into its points.
  SessionForm form = clips_session();
  // Frames in a stored line are already counted from the file's start, so they are read back
  // unchanged. -6 and 0.5 are exact as floats, which allows comparing for equality.
  form.gain_list = le32(1) + compat::unhex("014601001e0000000000020000000400010000000000") +
                   le32(0) + f32(-6.0f) + le32(4800) + f32(0.5f);
  setclips::ClipEdit edit;
  setclips::read_clip_gains(testing::session_stored(form), edit);
  ASSERT_EQ(edit.gains.entries.size(), 1u);
  EXPECT_EQ(edit.gains.entries[0].points,
            (std::vector<std::pair<std::uint32_t, double>>{{0, -6.0}, {4800, 0.5}}));
}

TEST(cglib, clip_records_not_taught) {
  struct Case {
    const char* name;
    std::function<void(Tree&)> edit;
    const char* failure;
  };
  // The 0x2628 of clip k of the 0x262a.
  auto record = [](Tree& t, std::size_t k) {
    return ptxtree::child_blocks(*ptxtree::child_blocks(*t.find_top_level(0x262a))[k])[0];
  };
  // The first two cases damage Snare's record while the request names Kick: one record without a
  // name stops the whole edit. In the third, the name takes 8 bytes (4 of length, 4 of text), and
  // 13 more make 21.
  const Case cases[] = {
      {"a 0x2628 of a 3-byte run", [&](Tree& t) { record(t, 1)->parts[0]->data = Bytes(3, '\0'); },
       "Refuse: a 0x2628 with no name"},
      {"a 0x2628 without a run", [&](Tree& t) { record(t, 1)->parts.clear(); },
       "Refuse: a 0x2628 with no name"},
      {"a last run of 21 bytes",
       [&](Tree& t) { record(t, 0)->parts[0]->data = testing::pt("Kick") + Bytes(13, '\0'); },
       "Refuse: the 0x2628 of b'Kick': its last run is too short"},
      {"two 0x2637",
       [](Tree& t) {
         t.parts.insert(t.parts.end() - 1, t.new_block(1, 0x2637, {t.new_raw(-1, le32(0))}));
       },
       "Refuse: no single 0x2637 of one run"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes in = testing::stored_after(clips_session(), c.edit);
    std::vector<std::string> lines;
    EXPECT_EQ(failure_of([&] { setclips::set_clips(in, {}, {constant("Kick", 1, 0)}, lines); }),
              c.failure);
  }
}

TEST(cglib, entry_encoders_at_their_limits) {
  // Past the largest float but nearer to it than to infinity, then the halfway point.
  EXPECT_EQ(setclips::single_point_entry(1, 3.4028235e38).substr(26), f32(3.4028234663852886e38f));
  // Exactly halfway between the largest float and the next step rounds away from it, so this is
  // already an overflow.
  EXPECT_EQ(failure_of([] { setclips::single_point_entry(1, 3.4028235677973366e38); }),
            "Crash: OverflowError: float too large to pack with f format");
  EXPECT_EQ(failure_of([] { setclips::single_point_entry(1, 1e39); }),
            "Crash: OverflowError: float too large to pack with f format");
  // The encoder does not apply the -144 to +36 range; set_clips refuses such gains before. An
  // infinity is therefore packed as it is.
  EXPECT_EQ(setclips::single_point_entry(1, -INFINITY).substr(26), compat::unhex("000080ff"));
  std::string bad;
  try {
    setclips::line_entry(BigInt::from_u64(0), {{0, 1}});
  } catch (const cg::Bad& e) {
    bad = e.message;
  }
  EXPECT_EQ(bad, "a clip gain line needs two points or more");
  // 65536 points is the most a line can hold, as the 16-bit field stores the count less one:
  // 65535. One point more needs 65536 and fails. The start is 0, so no point is added in front and
  // the size is 22 + 8 per point.
  std::vector<GainPoint> many(65536);
  for (std::size_t j = 0; j < many.size(); ++j) many[j].frame = static_cast<std::int64_t>(j);
  EXPECT_EQ(setclips::line_entry(BigInt::from_u64(0), many).size(), 22u + 8 * 65536);
  many.push_back({65536, 0});
  EXPECT_EQ(failure_of([&] { setclips::line_entry(BigInt::from_u64(0), many); }),
            "Crash: struct.error: 'H' format requires 0 <= number <= 65535");
}

}  // namespace
}  // namespace korrin
