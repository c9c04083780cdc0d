// The wide-track builder on the stored wide templates: the template forms it refuses, the
// output place's own id, and the template's ids left in the new track.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "runtime/ptx_compat.h"
#include "session/ptx_ptxtree.h"
#include "tracks/ptx_trackbuild.h"
#include "support/session_builder.h"

namespace korrin {
namespace {

using testing::failure_of;
using testing::le32;

// Feeds the wide-track builder one set of track facts and compares the text of its outcome with an
// exact message. Each call of build takes a template for n channels, lets a callback alter it,
// runs build_wide_track and returns the failure text, or "no failure" when the track is built. The
// first test alters the template and keeps the facts; the second keeps the template and alters the
// facts, using id bytes read out of the stored template itself.
WideTrackFacts facts() {
  WideTrackFacts f;
  f.name = "Surround";
  f.track_id = Bytes("*\0\0\0", 4) + le32(0x01020304) + le32(77);
  f.channel_entry_id = Bytes("*\0\0\0", 4) + le32(0x01020304) + le32(78);
  f.serial = 2;
  f.first_playlist = 2;
  f.audio_place = 1;
  f.number = 2;
  f.index = 1;
  for (std::uint32_t k = 0; k < 10; ++k) f.counters.push_back(11 + k);
  for (std::uint32_t k = 0; k < 10; ++k) f.guids.push_back(Bytes(12, '\x11') + le32(k));
  f.folders = le32(1) + testing::pt("c:\\");
  return f;
}

// The facts also choose the template: one with an output place is taken when f.output is set. The
// change runs before the builder sees the template, on a Tree made for this call alone, so no case
// meets another's edits.
std::string build(std::uint32_t n, const WideTrackFacts& f,
                  const std::function<void(TrackTemplate&)>& change = nullptr) {
  Tree tree;
  TrackTemplate t = tree.wide_track_template(n, f.output.has_value());
  if (change) change(t);
  return failure_of([&] { build_wide_track(tree, t, n, f, "template (" + t.label + ")"); });
}

// The template's 0x1014 run with its channel lists changed.
void channels(TrackTemplate& t, std::uint32_t n, const std::vector<std::uint32_t>& numbers) {
  // The channel run follows the n + 2 blocks before it, so it is blocks[5] for three channels.
  Bytes& run = t.blocks[2 + n]->parts[0]->data;
  // e is the offset just past the length-prefixed name. For 'A LCR' that is 4 + 5 = 9, so with n =
  // 3 the 2-byte numbers start at 14 and the 4-byte ones at 43.
  const std::uint64_t e = 4 + compat::read_u32_le(run.data());
  for (std::uint32_t c = 0; c < n; ++c) {
    run.replace(e + 5 + 2 * c, 2, compat::pack_uint_le(numbers[c], 2));
    run.replace(e + 28 + 2 * n + 4 * c, 4, compat::pack_u32_le(numbers[c]));
  }
}

TEST(trackbuild_wide, template_forms_refused) {
  struct Case {
    const char* what;
    std::uint32_t n;
    std::function<void(TrackTemplate&)> change;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"a MIDI entry", 6, [](TrackTemplate& t) { t.entry[0] = 1; },
       "Refuse: template (KORRIN_WIDE_audio.ptx, track 'A 5.1'): the name-list entry is not an "
       "audio track's"},
      {"another format code", 6, [](TrackTemplate& t) { t.entry[t.entry.size() - 21] = 5; },
       "Refuse: template (KORRIN_WIDE_audio.ptx, track 'A 5.1'): not the entry of a 5.1 track "
       "made by Pro Tools 2026"},
      {"channels 3, 4, 6", 3, [](TrackTemplate& t) { channels(t, 3, {3, 4, 6}); },
       "Refuse: template (KORRIN_WIDE_audio.ptx, track 'A LCR'): 0x1014 b'A LCR' holds channels "
       "[3, 4, 6] and [3, 4, 6]"},
      {"a 0x1014 with a child", 3,
       [](TrackTemplate& t) { t.blocks[5]->parts.push_back(t.blocks[5]->parts[0]); },
       "Refuse: template (KORRIN_WIDE_audio.ptx, track 'A LCR'): 0x1014 has child blocks"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(build(c.n, facts(), c.change), c.message);
  }
  // The same edit with 3, 4, 5 passes, so the refusal above comes from the numbers and not from
  // rewriting the run.
  EXPECT_EQ(build(3, facts(), [](TrackTemplate& t) { channels(t, 3, {3, 4, 5}); }), "no failure");
}

TEST(trackbuild_wide, the_output_place_and_the_ids_left) {
  Tree tree;
  const TrackTemplate t = tree.wide_track_template(6, true);
  const Node* place = nullptr;
  // There is no break, so the last 0x260e block of the walk is kept.
  for (const Node* b : ptxtree::walk(*t.blocks[10]))
    if (b->ctype == 0x260e) place = b;
  ASSERT_NE(place, nullptr);
  const Bytes template_path = place->parts[0]->data.substr(8, 12);
  EXPECT_EQ(ptxtree::read_pt_string(place->parts[0]->data, 36).text, "5.1");

  // An output of the template's own path id: nothing more to look for, the track is built.
  WideTrackFacts same = facts();
  same.output = WideOutput{3, template_path, "5.1", false, {}};
  EXPECT_EQ(build(6, same), "no failure");
  // A name that holds the template's path id (with another output): it is found.
  WideTrackFacts other = facts();
  other.output = WideOutput{3, Bytes("*\0\0\0", 4) + le32(5) + le32(6), "Bus", false, {}};
  // The id's 12 raw bytes travel inside the name, which shows that the search covers the name too.
  other.name = "S" + template_path;
  EXPECT_EQ(build(6, other), "Refuse: the template's own path id is still in the new track");
  // A name that holds the template's track id.
  WideTrackFacts named = facts();
  const TrackTemplate plain = tree.wide_track_template(6, false);
  // The entry's name has its length at offset 2 and its text from 6, so e is the name's end; the
  // track id starts 6 bytes later.
  const std::uint64_t e = 6 + compat::read_u32_le(plain.entry.data() + 2);
  named.name = "S" + plain.entry.substr(e + 6, 12);
  EXPECT_EQ(build(6, named), "Refuse: the template's own track id is still in the new track");
  // A place over 65535.
  WideTrackFacts far = same;
  // 65536 is the first value that 16 bits cannot hold.
  far.output->path_place = 65536;
  EXPECT_EQ(build(6, far), "Crash: struct.error: 'H' format requires 0 <= number <= 65535");
}

}  // namespace
}  // namespace korrin
