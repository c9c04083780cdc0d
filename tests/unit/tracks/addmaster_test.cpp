// The master fader step: the level's range checked before IN is read, the level written into
// the master strip's four places, the chain audio, aux, master on the shipped template, and
// the template's damage.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tracks/ptx_addaux.h"
#include "tracks/ptx_addmaster.h"
#include "tracks/ptx_addmaster_internal.h"
#include "tracks/ptx_addtracks.h"
#include "session/ptx_templates.h"
#include "tracks/ptx_trackbuild.h"
#include "support/session_builder.h"
#include "support/track_chain.h"

namespace korrin {
namespace {

using addmaster::MasterTrackReport;
using testing::failure_of;
using Lines = std::vector<std::string>;

Bytes audio_and_aux() {
  static const Bytes made = [] {
    std::vector<addtracks::NewTrackReport> reports;
    const Bytes gtr = addtracks::add_tracks(testing::shipped_empty(), {{"Gtr", 2}}, reports);
    addaux::AuxTrackReport report;
    return addaux::add_aux(gtr, "Verb", 2, report);
  }();
  return made;
}

// The four places of the master's level in OUT, as hex: bytes 1-4, 74-77 and 87-90 of the main
// output's 0x1029 run and bytes 26-27 of its first lane's run.
std::string level_places(const Bytes& out) {
  Tree tree;
  Bytes plain;
  ptxtree::load_proven(tree, out, plain);
  const std::vector<Node*> strips = testing::all_with_id(tree, 0x261d);
  EXPECT_EQ(strips.size(), 1u);
  const MasterStripParts p = read_master_strip(*strips.at(0), "master");
  const Bytes& run = p.output_run->data;
  return compat::hex(run.substr(1, 4)) + " " + compat::hex(run.substr(74, 4)) + " " +
         compat::hex(run.substr(87, 4)) + " " + compat::hex(p.volume_lane->data.substr(26, 2));
}

TEST(addmaster, after_an_audio_and_an_aux_track) {
  const Bytes in = audio_and_aux();
  const Bytes copy = in;
  MasterTrackReport report;
  const Bytes out = addmaster::add_master(in, "Master 1", -35, report);
  EXPECT_EQ(in, copy);
  EXPECT_EQ(testing::proof_of(out), "no failure");
  EXPECT_EQ(testing::tracks_of(out), (Lines{"Gtr:audio", "Verb:aux", "Master 1:master"}));
  // No line on the entries moved: the aux step's own line is not the master's.
  EXPECT_EQ(
      report.log,
      (Lines{"the ten counters of each existing track, renumbered as a save does: 31..50",
             "0x2519 name list: count 2 -> 3, one 35-byte entry appended; the count before the "
             "second set too",
             "track 2's two flags in 0x2015: 1,1 -> 0,0 (the new track holds 1,1)",
             "0x2107 count and 0x2624 count: 2 -> 3",
             "0x202a <ALL> member list, 2 cop(ies): count 2 -> 3, u16 2 appended",
             "offset index: 144 -> 146 entries"}));
  EXPECT_EQ(report.index, 2u);
  EXPECT_EQ(report.channels, 2u);
  EXPECT_EQ(report.fader, -35);
  EXPECT_EQ(report.template_name, "KORRIN_MASTER1_M1.ptx");
  EXPECT_EQ(level_places(out), "ddffffff 00000000 ddffffff ddff");
}

TEST(addmaster, the_level_is_written_capped_at_six_db_with_the_rest_beside) {
  struct Case {
    std::int32_t level;
    std::string places;
  };
  const std::vector<Case> cases = {
      {-1440, "60faffff 00000000 60faffff 60fa"},
      {-1200, "50fbffff 00000000 50fbffff 50fb"},
      {0, "00000000 00000000 00000000 0000"},
      {60, "3c000000 00000000 3c000000 3c00"},
      {120, "3c000000 3c000000 78000000 7800"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level);
    MasterTrackReport report;
    EXPECT_EQ(level_places(addmaster::add_master(audio_and_aux(), "Master 1", c.level, report)),
              c.places);
  }
}

// A level out of range is refused before IN is read: IN here is no session at all.
TEST(addmaster, levels_out_of_range_are_refused_before_in_is_read) {
  for (const std::int32_t level : {-1441, -1439, -1300, -1201, 121, 2147483647}) {
    SCOPED_TRACE(level);
    MasterTrackReport report;
    EXPECT_EQ(failure_of([&] { addmaster::add_master("not a session", "Master 1", level, report); }),
              "Refuse: a fader of " + std::to_string(level) + " tenths of a dB");
  }
  MasterTrackReport report;
  EXPECT_EQ(failure_of([&] { addmaster::add_master("not a session", "Master 1", -1440, report); }),
            "Crash: ptxtree.PtxError: shorter than the 20-byte header (13 bytes)");
}

TEST(addmaster, the_first_track_of_an_empty_session) {
  MasterTrackReport report;
  const Bytes out = addmaster::add_master(testing::shipped_empty(), "Master 1", 0, report);
  EXPECT_EQ(testing::proof_of(out), "no failure");
  EXPECT_EQ(report.index, 0u);
  EXPECT_EQ(report.log.at(3), "first track: 0x201f +48 u32 5 -> ffffffff");
  EXPECT_EQ(report.log.back(), "offset index: 139 -> 142 entries");
}

TEST(addmaster, refusals) {
  // A second master after the first: the lenient view takes audio and aux tracks only.
  MasterTrackReport first;
  const Bytes one = addmaster::add_master(audio_and_aux(), "Master 1", 0, first);
  MasterTrackReport report;
  EXPECT_EQ(failure_of([&] { addmaster::add_master(one, "Master 2", 0, report); }),
            "Refuse: track 3 b'Master 1' is of kind 0005: this reader takes a session of audio "
            "tracks only");
  EXPECT_EQ(failure_of([&] { addmaster::add_master(audio_and_aux(), "Verb", 0, report); }),
            "Refuse: IN already has a track named b'Verb'");

  // A damaged strip record.
  std::vector<TemplateRecord> records(templates::master_track.begin(),
                                      templates::master_track.end());
  std::vector<std::uint8_t> bytes(records[4].bytes, records[4].bytes + records[4].count);
  bytes[bytes.size() / 2] ^= 1;
  records[4].bytes = bytes.data();
  EXPECT_EQ(failure_of([&] {
              addmaster_detail::add_master_from(audio_and_aux(), "Master 1", 0, records, report);
            }),
            "Refuse: the template's 0x261d is damaged");
  // The records in another order.
  std::vector<TemplateRecord> swapped(templates::master_track.begin(),
                                      templates::master_track.end());
  std::swap(swapped[3], swapped[4]);
  EXPECT_EQ(failure_of([&] {
              addmaster_detail::add_master_from(audio_and_aux(), "Master 1", 0, swapped, report);
            }),
            "Refuse: the template is not the five blocks of a master track");
  EXPECT_EQ(report.name, "");
}

}  // namespace
}  // namespace korrin
