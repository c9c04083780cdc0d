// A written session's own id: the template's session number in every id and its XOR value
// replaced by ones derived from a seed, read back by the session readers and by the ids the
// next track takes.
#include <gtest/gtest.h>

#include <string>

#include "driver/ptx_conversion.h"
#include "runtime/ptx_compat.h"
#include "session/ptx_ptxtree.h"
#include "session/ptx_sessionid.h"
#include "session/ptx_sessionview.h"
#include "session/ptx_tracklist.h"
#include "tracks/ptx_addtracks.h"
#include "support/failure.h"
#include "support/support.h"

namespace korrin {
namespace {

const Bytes kIdKind("\x2a\0\0\0", 4);

Bytes shipped() {
  return testing::read_file(std::string(KORRIN_SOURCE_DIR) + "/data/" +
                            session_template_name(48000));
}

std::size_t count_of(const Bytes& plain, const Bytes& what) {
  std::size_t n = 0;
  for (std::size_t at = plain.find(what, 20); at != Bytes::npos; at = plain.find(what, at + 1)) ++n;
  return n;
}

Bytes plain_of(const Bytes& stored) {
  Bytes plain;
  std::string reason;
  EXPECT_TRUE(ptxtree::unscramble(stored, plain, reason)) << reason;
  return plain;
}

TEST(sessionid, two_seeds_give_two_sessions_of_their_own_number_and_xor_value) {
  const Bytes in = shipped();
  const Bytes copy = in;
  const sessionid::OwnId a = sessionid::with_own_id(in, "session A");
  const sessionid::OwnId b = sessionid::with_own_id(in, "session B");
  EXPECT_EQ(in, copy);
  EXPECT_EQ(a.old_number, b.old_number);
  EXPECT_NE(a.new_number, a.old_number);
  EXPECT_NE(a.new_number, b.new_number);
  EXPECT_NE(a.stored[19], in[19]);
  EXPECT_NE(a.stored[19], b.stored[19]);
  EXPECT_EQ(a.new_number.find('Z'), Bytes::npos);
  // The same seed gives the same session.
  EXPECT_EQ(sessionid::with_own_id(in, "session A").stored, a.stored);

  const Bytes before = plain_of(in);
  const Bytes after = plain_of(a.stored);
  ASSERT_EQ(after.size(), before.size());
  EXPECT_EQ(count_of(after, kIdKind + a.old_number), 0u);
  EXPECT_EQ(count_of(after, kIdKind + a.new_number), a.ids);
  EXPECT_EQ(count_of(before, kIdKind + a.old_number), a.ids);

  // It reads as the template does, and the ids the next step takes count on from its number.
  Tree tree;
  Bytes plain;
  ptxtree::load_proven(tree, a.stored, plain);
  SessionView view;
  view.read(tree, plain, false, false);
  EXPECT_EQ(view.track_count, 0u);
  ASSERT_FALSE(view.stereo_paths.empty());
  Bytes id1, id2;
  tree.alloc_ids(plain, id1, id2);
  EXPECT_EQ(id1.substr(0, 8), kIdKind + a.new_number);
  addtracks::NewTrackReport report;
  const Bytes out = addtracks::add_track(a.stored, {"Gtr", 1}, 1, 1, report);
  const Bytes out_plain = plain_of(out);
  EXPECT_EQ(count_of(out_plain, kIdKind + a.old_number), 0u);
  EXPECT_GT(count_of(out_plain, kIdKind + a.new_number), a.ids);
  EXPECT_EQ(out[19], a.stored[19]);
  EXPECT_EQ(sessread::session_tracks(out, TrackListOptions{}).size(), 1u);
}

TEST(sessionid, a_session_that_does_not_load_or_holds_no_save_id_is_refused) {
  EXPECT_NE(testing::failure_of([] { sessionid::with_own_id(Bytes("short"), "s"); }),
            "no failure");
  // The template with the four zero bytes before every id of its save history changed: no id
  // there to count on from.
  Bytes plain = plain_of(shipped());
  const Bytes marked("\0\0\0\0\x2a\0\0\0", 8);
  const std::size_t history = plain.find(marked, 20);
  ASSERT_NE(history, Bytes::npos);
  for (std::size_t at = history; at != Bytes::npos && at < history + 300;
       at = plain.find(marked, at + 1))
    plain[at] = 1;
  Bytes stored;
  std::string reason;
  ASSERT_TRUE(ptxtree::scramble(plain, stored, reason));
  EXPECT_EQ(testing::failure_of([&] { sessionid::with_own_id(stored, "s"); }),
            "Refuse: 0x2067: no save id found to count on from");
}

}  // namespace
}  // namespace korrin
