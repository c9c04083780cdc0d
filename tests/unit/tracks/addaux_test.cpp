// The aux track step on the shipped empty template and on sessions of audio and aux tracks:
// what OUT holds, the report's log lines, the entries that hang off the last track's number,
// and the refusals, each leaving IN as it was.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tracks/ptx_addaux.h"
#include "tracks/ptx_addmaster.h"
#include "tracks/ptx_addtracks.h"
#include "tracks/ptx_newtrack.h"
#include "session/ptx_ptxtree.h"
#include "session/ptx_tracklist.h"
#include "support/session_builder.h"
#include "support/support.h"
#include "support/track_chain.h"

namespace korrin {
namespace {

using addaux::AuxTrackReport;
using testing::failure_of;
using Lines = std::vector<std::string>;

Bytes with_audio(const std::vector<addtracks::PlannedTrack>& tracks) {
  std::vector<addtracks::NewTrackReport> reports;
  return addtracks::add_tracks(testing::shipped_empty(), tracks, reports);
}

Bytes aux(const Bytes& in, const Bytes& name, std::int32_t channels,
          AuxTrackReport* report = nullptr) {
  AuxTrackReport own;
  return addaux::add_aux(in, name, channels, report != nullptr ? *report : own);
}

// A session of the track steps' fuzz corpus, scrambled as a step takes it.
Bytes fuzzed_in(const char* name) {
  const std::string plain = testing::read_file(std::string(KORRIN_SOURCE_DIR) +
                                               "/fuzz/corpus/tracksteps/" + name);
  Bytes in;
  std::string reason;
  EXPECT_TRUE(ptxtree::scramble(plain, in, reason)) << reason;
  return in;
}

// IN with one of the entries that hang off its last track's number (the 0x2716's) removed.
Bytes without_one_hanging_entry(const Bytes& in, std::uint32_t last) {
  return testing::edited(
      in, [](Tree&) {},
      [&](IndexModel& model) {
        for (auto it = model.begin(); it != model.end(); ++it)
          if (it->steps.size() >= 2 && it->steps[0].ctype == 0x2519 &&
              it->steps[0].text == newtrack::track_text(last) && it->steps[1].ctype == 0x2716) {
            model.erase(it);
            return;
          }
        ADD_FAILURE() << "no 0x2716 entry hangs off track " << last;
      });
}

TEST(addaux, a_stereo_and_a_mono_aux_after_an_audio_track) {
  const Bytes gtr = with_audio({{"Gtr", 2}});
  const Bytes copy = gtr;
  AuxTrackReport verb;
  const Bytes one = aux(gtr, "Verb", 2, &verb);
  EXPECT_EQ(gtr, copy);
  EXPECT_EQ(testing::proof_of(one), "no failure");
  EXPECT_EQ(testing::tracks_of(one), (Lines{"Gtr:audio", "Verb:aux"}));
  EXPECT_EQ(
      verb.log,
      (Lines{"the ten counters of each existing track, renumbered as a save does: 11..20",
             "0x2519 name list: count 1 -> 2, one 31-byte entry appended; the count before the "
             "second set too",
             "track 1's two flags in 0x2015: 1,1 -> 0,0 (the new track holds 1,1)",
             "0x2107 count and 0x2624 count: 1 -> 2",
             "0x202a <ALL> member list, 2 cop(ies): count 1 -> 2, u16 1 appended",
             "offset index: 7 entries that hang off track 1's number renumbered",
             "offset index: 142 -> 144 entries"}));
  EXPECT_EQ(verb.index, 1u);
  EXPECT_EQ(verb.name, "Verb");
  EXPECT_EQ(verb.channels, 2u);
  EXPECT_EQ(verb.template_name, "KORRIN_AUX_A1.ptx");
  EXPECT_EQ(verb.guids.size(), 10u);

  AuxTrackReport bus;
  const Bytes two = aux(one, "Mono Bus", 1, &bus);
  EXPECT_EQ(testing::proof_of(two), "no failure");
  EXPECT_EQ(testing::tracks_of(two), (Lines{"Gtr:audio", "Verb:aux", "Mono Bus:aux"}));
  EXPECT_EQ(bus.log.at(0),
            "the ten counters of each existing track, renumbered as a save does: 31..50");
  EXPECT_EQ(bus.log.at(1),
            "0x2519 name list: count 2 -> 3, one 35-byte entry appended; the count before the "
            "second set too");
  EXPECT_EQ(bus.log.at(5), "offset index: 7 entries that hang off track 2's number renumbered");
  EXPECT_EQ(bus.template_name, "KORRIN_AUX_A2.ptx");

  // The entries and counts: the channel field 1 for stereo and 0 for mono, the shown numbers.
  Tree tree;
  Bytes plain;
  ptxtree::load_proven(tree, two, plain);
  const TrackList list(tree, plain, TrackListOptions{});
  for (std::size_t k = 0; k < 3; ++k) EXPECT_EQ(list.tracks[k].shown, static_cast<int>(k + 1));
  const Bytes& verb_entry = list.tracks[1].entry;
  const Bytes& bus_entry = list.tracks[2].entry;
  EXPECT_EQ(verb_entry.size(), 27u + 4);
  EXPECT_EQ(compat::hex(verb_entry.substr(10, 2)), "0100");
  EXPECT_EQ(compat::hex(bus_entry.substr(14, 2)), "0000");
  EXPECT_EQ(list.tracks[2].id, bus.track_id);
  EXPECT_EQ(bus.blocks_in + bus.blocks_added, tree.block_count);
}

TEST(addaux, the_first_track_of_an_empty_session) {
  AuxTrackReport first;
  const Bytes out = aux(testing::shipped_empty(), "Bus 1", 2, &first);
  EXPECT_EQ(testing::proof_of(out), "no failure");
  EXPECT_EQ(testing::tracks_of(out), (Lines{"Bus 1:aux"}));
  EXPECT_EQ(
      first.log,
      (Lines{"0x2519 name list: count 0 -> 1, one 32-byte entry appended; the count before the "
             "second set too",
             "0x2107 count and 0x2624 count: 0 -> 1",
             "0x202a <ALL> member list, 2 cop(ies): count 0 -> 1, u16 0 appended",
             "first track: 0x201f +48 u32 5 -> ffffffff",
             "the last run of 0x2587 > 0x2551 > 0x258b > 0x2553: 000072000000 -> 000000000000",
             "offset index: 7 entries that hang off track 0's number renumbered",
             "offset index: 139 -> 142 entries"}));
  EXPECT_EQ(first.index, 0u);
  // No audio track goes after an aux track: the strict view of the audio step refuses it.
  std::vector<addtracks::NewTrackReport> reports;
  EXPECT_EQ(failure_of([&] { addtracks::add_tracks(out, {{"Gtr", 2}}, reports); }),
            "Refuse: track 1 b'Bus 1' is of kind 0002: this reader takes a session of audio tracks "
            "only");
}

// After an audio track seven entries must hang off its number; after an aux track any number
// is taken over.
TEST(addaux, entries_that_hang_off_the_last_track) {
  const Bytes gtr = with_audio({{"Gtr", 2}});
  EXPECT_EQ(failure_of([&] { aux(without_one_hanging_entry(gtr, 1), "Verb", 2); }),
            "Refuse: index: 6 entries hang off track 1's number, expected 7");
  const Bytes verb = aux(gtr, "Verb", 2);
  AuxTrackReport bus;
  const Bytes out = aux(without_one_hanging_entry(verb, 2), "Bus", 1, &bus);
  EXPECT_EQ(testing::proof_of(out), "no failure");
  EXPECT_EQ(bus.log.at(5), "offset index: 6 entries that hang off track 2's number renumbered");
}

TEST(addaux, refusals_leave_in_as_it_was) {
  const Bytes gtr = with_audio({{"Gtr", 2}});
  addmaster::MasterTrackReport m;
  const Bytes master = addmaster::add_master(gtr, "Master 1", 0, m);
  struct Case {
    const char* what;
    Bytes in;
    Bytes name;
    std::int32_t channels;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"a name IN has", gtr, "Gtr", 2, "Refuse: IN already has a track named b'Gtr'"},
      {"an empty name", gtr, "", 2, "Refuse: name length or track count out of range"},
      {"three channels", gtr, "Wide", 3,
       "Refuse: template (KORRIN_AUX_A2.ptx): not the entry of a 3-channel aux made by Pro Tools "
       "2026"},
      {"no channel", gtr, "None", 0,
       "Crash: struct.error: 'H' format requires 0 <= number <= 65535"},
      {"after a master", master, "Verb", 2,
       "Refuse: track 2 b'Master 1' is of kind 0005: this reader takes a session of audio tracks "
       "only"},
      // A fuzzed session that proves, but whose OUT with the aux added parses with another block
      // layout, so that six of its index's offsets start no block: refused, not handed on.
      {"an OUT whose offset index does not parse", fuzzed_in("aux-out-index-not-parsed.ptx"),
       "Fuzz Aux", 1, "Refuse: OUT does not parse with the blocks added"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Bytes copy = c.in;
    AuxTrackReport report;
    report.name = "untouched";
    EXPECT_EQ(failure_of([&] { addaux::add_aux(c.in, c.name, c.channels, report); }), c.message);
    EXPECT_EQ(c.in, copy);
    EXPECT_EQ(report.name, "untouched");
  }
}

}  // namespace
}  // namespace korrin
