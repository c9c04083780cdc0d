// The clip attribute step: mute, lock and colour written into the placements of a track and
// read back from OUT, the order of its passes, its refusals, and its proof of IN and OUT.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/ptx_compat.h"
#include "session/ptx_ptxtree.h"
#include "clips/ptx_setclips.h"
#include "support/session_builder.h"

namespace korrin {
namespace {

using setclips::AttrRequest;
using setclips::GainRequest;
using testing::failure_of;
using testing::le32;
using testing::RowForm;
using testing::SessionForm;

// Kick (mono) with a clip at 0; Bass (stereo) with a clip pair at 96000 and one at 200000;
// Vox (stereo) with its pair at 48000. The clip list is in name order:
// 0 Bass.L, 1 Bass.R, 2 Kick, 3 Vox.L, 4 Vox.R.
SessionForm three_tracks() {
  SessionForm form;
  form.clip_side = true;
  form.files = {{"Bass.wav"}};
  form.files[0].channels = 2;
  form.clips = {{"Bass.L", 0, 48000, 0, 8},
                {"Bass.R", 0, 48000, 0, 8, 0xffffffff, 1},
                {"Kick", 0, 4800, 0, 8},
                {"Vox.L", 48000, 9600, 0, 8},
                {"Vox.R", 48000, 9600, 0, 8, 0xffffffff, 1}};
  // Rows are listed per channel, and a row is an index into form.clips and then a sample position:
  // {1, 200000} in Bass's second list puts Bass.R at sample 200000 on channel 1.
  form.tracks = {
      {0, "Kick", 1, 0, std::vector<std::vector<RowForm>>{{{2, 0}}}},
      {0, "Bass", 2, 0,
       std::vector<std::vector<RowForm>>{{{0, 96000}, {0, 200000}}, {{1, 96000}, {1, 200000}}}},
      {0, "Vox", 2, 0, std::vector<std::vector<RowForm>>{{{3, 48000}}, {{4, 48000}}}}};
  form.gain_list = le32(0);
  return form;
}

// With no _set flag raised the request asks for no attribute, yet set_clips still looks for the
// placements. The position is a BigInt so that a negative sample such as -5 can be asked for,
// although a run stores its position unsigned.
AttrRequest attr(const Bytes& track, std::int64_t position) {
  AttrRequest r;
  r.track = track;
  r.position = BigInt::from_i64(position);
  return r;
}

// The _set flag says that an attribute is asked for, and the field beside it carries the value.
// mute_set = 1 with mute left at 0 therefore asks for mute off, not for nothing.
AttrRequest mute_lock_colour(const Bytes& track, std::int64_t position, std::int32_t colour) {
  AttrRequest r = attr(track, position);
  r.mute_set = r.mute = 1;
  r.lock_set = r.lock = 1;
  r.colour_set = 1;
  r.colour = colour;
  return r;
}

// The placement runs of a track of OUT, read afresh.
std::vector<Bytes> runs_of(const Bytes& out, const Bytes& track) {
  // Runs come channel by channel, so for Bass index 2 is channel 1 at 96000. The bytes are copied
  // because the edit they are read from ends with this function. A name that no track has gives an
  // empty list.
  setclips::ClipEdit edit;
  setclips::read_clip_gains(out, edit);
  std::vector<Bytes> runs;
  for (std::size_t t = 0; t < edit.track_names.size(); ++t)
    if (edit.track_names[t] == track)
      for (const setclips::Placement& p : setclips::placement_runs(edit, t))
        runs.push_back(p.run->data);
  return runs;
}

std::uint8_t at(const Bytes& run, std::size_t i) { return static_cast<std::uint8_t>(run[i]); }

TEST(setclips, the_bass_example_writes_both_channels_and_reads_back) {
  const Bytes in = testing::session_stored(three_tracks());
  // The old line is missing from the expected lines: set_clips replaces what the vector held,
  // where set_elastic appends to it.
  std::vector<std::string> lines{"an old line"};
  const Bytes out = setclips::set_clips(in, {mute_lock_colour("Bass", 96000, 12)}, {}, lines);
  // One line per attribute, in the order mute, lock, colour. The count is of runs written, 2 for a
  // stereo pair, and the lock line names byte +30 only, although byte +1 is written with it.
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "track 'Bass', the clip at 96000: mute ON (byte +0 of 2 0x104f run(s))",
                       "track 'Bass', the clip at 96000: lock ON (byte +30 of 2 0x104f run(s))",
                       "track 'Bass', the clip at 96000: color 12 (bytes +16 of 2 0x104f run(s))",
                   }));
  EXPECT_EQ(out.size(), in.size());
  // Bass's placement runs read from OUT: channel 0 at 96000 and 200000, then channel 1.
  const std::vector<Bytes> runs = runs_of(out, "Bass");
  ASSERT_EQ(runs.size(), 4u);
  struct Fact {
    const char* what;
    std::size_t run;
    std::size_t offset;
    Bytes bytes;
  };
  const Bytes on(1, '\x01');
  const Bytes off(1, '\0');
  // Offsets within a run: mute at 0, the lock's copy at 1, the clip number in 2 to 5, the position
  // from 7, the colour in 16 and 17, the lock at 30. The clip number is checked because it starts
  // right after a byte the lock writes. Runs 1 and 3, at 200000, show that the position picks the
  // rows, not the track alone.
  const Fact facts[] = {
      {"left at 96000: mute", 0, 0, on},
      {"left at 96000: lock", 0, 30, on},
      {"left at 96000: lock (the silent copy)", 0, 1, on},
      {"left at 96000: colour", 0, 16, Bytes("\x0c\x00", 2)},
      {"left at 96000: clip number kept", 0, 2, le32(0)},
      {"right at 96000: mute", 2, 0, on},
      {"right at 96000: lock", 2, 30, on},
      {"right at 96000: lock (the silent copy)", 2, 1, on},
      {"right at 96000: colour", 2, 16, Bytes("\x0c\x00", 2)},
      {"right at 96000: clip number kept", 2, 2, le32(1)},
      {"left at 200000: mute", 1, 0, off},
      {"left at 200000: locks", 1, 1, off},
      {"left at 200000: colour", 1, 16, Bytes(2, '\0')},
      {"right at 200000: mute", 3, 0, off},
      {"right at 200000: lock", 3, 30, off},
      {"right at 200000: colour", 3, 16, Bytes(2, '\0')},
  };
  for (const Fact& f : facts) {
    SCOPED_TRACE(f.what);
    EXPECT_EQ(runs[f.run].substr(f.offset, f.bytes.size()), f.bytes);
  }
  // The other tracks are as they were.
  EXPECT_EQ(runs_of(out, "Vox"), runs_of(in, "Vox"));
  EXPECT_EQ(runs_of(out, "Kick"), runs_of(in, "Kick"));
}

TEST(setclips, attributes_written_as_the_table_says) {
  struct Case {
    const char* name;
    AttrRequest request;
    std::vector<std::string> lines;
    std::size_t offset;
    Bytes bytes;  // at the offset of every matched run
  };
  AttrRequest lock = attr("Kick", 0);
  lock.lock_set = lock.lock = 1;
  // This clip is already unmuted, and the line is reported all the same: a request is named
  // whether or not the byte changes.
  AttrRequest unmute = attr("Bass", 200000);
  unmute.mute_set = 1;
  AttrRequest none = mute_lock_colour("Kick", 0, -2);
  AttrRequest top = attr("Kick", 0);
  top.colour_set = 1;
  top.colour = 95;
  AttrRequest z = attr("Kick", 0);
  z.colour_set = 1;
  z.colour = 90;  // 0x5a, the byte blocks begin with
  // A colour is a signed 16-bit little-endian number: 95 is 0x005f and gives 5f 00, while -2 is
  // 0xfffe and gives fe ff. The first case reads two bytes from offset 0, so it also shows the
  // mute byte still 0 beside the lock's copy.
  const Case cases[] = {
      {"lock: bytes 30 and 1, one line",
       lock,
       {"track 'Kick', the clip at 0: lock ON (byte +30 of 1 0x104f run(s))"},
       0,
       Bytes("\x00\x01", 2)},
      {"mute off",
       unmute,
       {"track 'Bass', the clip at 200000: mute off (byte +0 of 2 0x104f run(s))"},
       0,
       Bytes(1, '\0')},
      {"colour -2",
       none,
       {"track 'Kick', the clip at 0: mute ON (byte +0 of 1 0x104f run(s))",
        "track 'Kick', the clip at 0: lock ON (byte +30 of 1 0x104f run(s))",
        "track 'Kick', the clip at 0: color -2 (bytes +16 of 1 0x104f run(s))"},
       16,
       Bytes("\xfe\xff", 2)},
      {"colour 95",
       top,
       {"track 'Kick', the clip at 0: color 95 (bytes +16 of 1 0x104f run(s))"},
       16,
       Bytes("\x5f\x00", 2)},
      {"colour 90",
       z,
       {"track 'Kick', the clip at 0: color 90 (bytes +16 of 1 0x104f run(s))"},
       16,
       Bytes("\x5a\x00", 2)},
  };
  const Bytes in = testing::session_stored(three_tracks());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> lines;
    const Bytes out = setclips::set_clips(in, {c.request}, {}, lines);
    EXPECT_EQ(lines, c.lines);
    EXPECT_EQ(out.size(), in.size());
    const std::vector<Bytes> runs = runs_of(out, c.request.track);
    for (const Bytes& run : runs) {
      // The position is an unsigned 64-bit number at +7. Rows elsewhere on the track are skipped:
      // for Bass at 200000 the two runs at 96000 are passed over and two remain.
      std::uint64_t position = compat::struct_unpack_u64_le(run, 7);
      if (BigInt::compare(BigInt::from_u64(position), c.request.position) != 0) continue;
      EXPECT_EQ(run.substr(c.offset, c.bytes.size()), c.bytes);
      if (c.request.lock_set != 0) {
        EXPECT_EQ(at(run, 30), c.request.lock);
      }
    }
  }
}

// The colour request is handed over first, yet the mute's line comes first, so the passes go
// through the requests one kind at a time. Gains come last, and a gain request picks its clip by
// name instead of by track and position.
TEST(setclips, mutes_and_locks_before_colours_before_gains) {
  AttrRequest colour = attr("Kick", 0);
  colour.colour_set = 1;
  colour.colour = 3;
  AttrRequest mute = attr("Vox", 48000);
  mute.mute_set = mute.mute = 1;
  GainRequest gain;
  gain.clip = "Kick";
  gain.gain = 6;
  std::vector<std::string> lines;
  setclips::set_clips(testing::session_stored(three_tracks()), {colour, mute}, {gain}, lines);
  EXPECT_EQ(
      lines,
      (std::vector<std::string>{
          "track 'Vox', the clip at 48000: mute ON (byte +0 of 2 0x104f run(s))",
          "track 'Kick', the clip at 0: color 3 (bytes +16 of 1 0x104f run(s))",
          "clip 'Kick': gain +6.0 dB, 1 entry of 0x2637 (a point at frame 0 of its file), named in "
          "its 0x2628",
      }));
}

// A session whose Bass pair at 96000 is at 96001 on channel 1, whose Kick row's mute byte holds
// 2, whose right Bass row at 200000 has lock bytes of 2, and with a fade row (last run 01 01 01) on
// Vox at 48000 besides its clip.
SessionForm untaught_rows() {
  SessionForm form = three_tracks();
  (*form.tracks[1].rows)[1][0].position = 96001;
  (*form.tracks[0].rows)[0][0].mute = 2;
  (*form.tracks[1].rows)[1][1].lock = 2;
  // It has the clip number and position of Vox.L's own row and differs in its last run. Counted as
  // a placement it would make 3 at 48000 where 2 are expected, and the lock on Vox would be
  // refused.
  RowForm fade{3, 48000};
  fade.end = Bytes("\x01\x01\x01", 3);
  (*form.tracks[2].rows)[0].push_back(fade);
  return form;
}

TEST(setclips, refusals_of_requests) {
  struct Case {
    const char* name;
    AttrRequest request;
    const char* failure;
  };
  // No mute or lock is asked for, yet the placements are still counted: channel 0 has its row at
  // 96000 and channel 1 at 96001, so 1 is found where 2 are needed.
  AttrRequest colour_only = attr("Bass", 96000);
  colour_only.colour_set = 1;
  colour_only.colour = 5;
  AttrRequest mute_two = attr("Kick", 0);
  mute_two.mute_set = mute_two.mute = 1;
  // The odd lock bytes are on channel 1 only, so the refusal shows that the check goes on past the
  // first channel.
  AttrRequest lock_two = attr("Bass", 200000);
  lock_two.lock_set = lock_two.lock = 1;
  AttrRequest colour_zero = attr("Kick", 0);
  colour_zero.colour_set = 1;
  AttrRequest colour_96 = colour_zero;
  colour_96.colour = 96;
  // The expected count is the number of channels of the track, 1 for Kick and 2 for Vox. In the
  // message the ill-formed byte 0xfc appears as U+FFFD, the bytes ef bf bd.
  const Case cases[] = {
      {"no such track", attr("Drums", 0), "Refuse: IN has no track named 'Drums'"},
      {"no such track, ill-formed", attr("Dr\xfcms", 0),
       "Refuse: IN has no track named 'Dr\xef\xbf\xbdms'"},
      {"no placement there", attr("Vox", 1000),
       "Refuse: track 'Vox' holds 0 clip placement(s) at sample 1000, expected 2"},
      {"a negative sample", attr("Kick", -5),
       "Refuse: track 'Kick' holds 0 clip placement(s) at sample -5, expected 1"},
      {"one channel only, even for a colour", colour_only,
       "Refuse: track 'Bass' holds 1 clip placement(s) at sample 96000, expected 2"},
      {"a mute byte of 2", mute_two, "Refuse: the mute byte holds 2"},
      {"a lock byte of 2 on the second channel", lock_two, "Refuse: the lock byte holds 2"},
      {"colour 0", colour_zero, "Refuse: a clip color of 0: a palette index 1 to 95, or -2"},
      {"colour 96", colour_96, "Refuse: a clip color of 96: a palette index 1 to 95, or -2"},
  };
  const Bytes in = testing::session_stored(untaught_rows());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> lines;
    EXPECT_EQ(failure_of([&] { setclips::set_clips(in, {c.request}, {}, lines); }), c.failure);
  }
  // Unasked, the mute byte of 2 is not looked at; the fade row at 48000 is never matched.
  AttrRequest colour = attr("Kick", 0);
  colour.colour_set = 1;
  colour.colour = 7;
  AttrRequest vox = attr("Vox", 48000);
  vox.lock_set = vox.lock = 1;
  std::vector<std::string> lines;
  const Bytes out = setclips::set_clips(in, {colour, vox}, {}, lines);
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "track 'Vox', the clip at 48000: lock ON (byte +30 of 2 0x104f run(s))",
                       "track 'Kick', the clip at 0: color 7 (bytes +16 of 1 0x104f run(s))",
                   }));
  // Writing the colour leaves the odd mute byte as it was and does not bring it to 0 or 1.
  EXPECT_EQ(at(runs_of(out, "Kick")[0], 0), 2);
}

TEST(setclips, rows_of_forms_not_taught) {
  struct Case {
    const char* name;
    std::function<void(Tree&)> edit;
    const char* failure;
  };
  // The rows of Kick's playlist, the first 0x1052 of the 0x1054.
  auto kick_row = [](Tree& tree) {
    return ptxtree::child_blocks(*ptxtree::child_blocks(*tree.find_top_level(0x1054))[0])[0];
  };
  // A row must be one 0x104f block and then a run that is not empty. Dropping the block, putting
  // another block in place of the run and emptying the run all give the same refusal. The last
  // case keeps that shape but leaves the placement run one byte short.
  const Case cases[] = {
      {"a row without its 0x104f",
       [&](Tree& t) { kick_row(t)->parts.erase(kick_row(t)->parts.begin()); },
       "Refuse: a 0x1050 is not one 0x104f and a run"},
      {"a row ending in a block",
       [&](Tree& t) {
         Node* row = kick_row(t);
         row->parts.mut().back() = t.new_block(1, 0x2038, {});
       },
       "Refuse: a 0x1050 is not one 0x104f and a run"},
      {"a row ending in an empty run", [&](Tree& t) { kick_row(t)->parts.back()->data.clear(); },
       "Refuse: a 0x1050 is not one 0x104f and a run"},
      {"a 34-byte placement run",
       [&](Tree& t) { kick_row(t)->parts[0]->parts[0]->data.resize(34); },
       "Refuse: a 0x104f's run is not 35 bytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes in = testing::stored_after(three_tracks(), c.edit);
    std::vector<std::string> lines;
    // The request sets no attribute, so these refusals come from reading the rows and not from a
    // write.
    EXPECT_EQ(failure_of([&] { setclips::set_clips(in, {attr("Kick", 0)}, {}, lines); }),
              c.failure);
  }
}

TEST(setclips, proves_in_and_writes_out_with_its_handoff) {
  // IN without its index: the pointer check names the problem, or None.
  const Bytes plain = testing::session_plain(three_tracks());
  // The index is the last part of the tree. With it gone the last block is the 0x2637, which is
  // the id the refusal quotes.
  const Bytes no_index = testing::stored_after_plain(plain, [](Tree& t) { t.parts.pop_back(); });
  std::vector<std::string> lines;
  const std::string failure = failure_of([&] { setclips::set_clips(no_index, {}, {}, lines); });
  EXPECT_EQ(failure,
            "Refuse: the pointer or the offset index of IN is not usable (the last block is "
            "content 0x2637, "
            "not 0x0002)");
  // 10 bytes cannot hold the header, so reading fails ahead of the index check, and the error
  // comes out as Crash and not as Refuse.
  EXPECT_EQ(failure_of([&] { setclips::set_clips(Bytes(10, 'x'), {}, {}, lines); }),
            "Crash: ptxtree.PtxError: shorter than the 20-byte header (10 bytes)");

  // No request at all: OUT is IN and is handed off, so the next load takes its tree.
  const Bytes in = testing::session_stored(three_tracks());
  const Bytes out = setclips::set_clips(in, {}, {}, lines);
  EXPECT_EQ(out, in);
  EXPECT_TRUE(lines.empty());
  Tree taken;
  Bytes taken_plain;
  std::string reason;
  ASSERT_TRUE(ptxtree::load(out, taken_plain, taken, reason)) << reason;
  EXPECT_EQ(taken_plain, plain);
}

}  // namespace
}  // namespace korrin
