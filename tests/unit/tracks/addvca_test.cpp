// The VCA master step: the chain audio then a VCA master on the shipped template, the fader's
// range checked before IN is read and its two places, two masters in a row, and the sessions
// refused (no track, no flag holder, a damaged template).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tracks/ptx_addaux.h"
#include "tracks/ptx_addmaster.h"
#include "tracks/ptx_addtracks.h"
#include "tracks/ptx_addvca.h"
#include "tracks/ptx_addvca_internal.h"
#include "tracks/ptx_newtrack.h"
#include "session/ptx_templates.h"
#include "tracks/ptx_trackbuild.h"
#include "support/session_builder.h"
#include "support/track_chain.h"

namespace korrin {
namespace {

using addvca::VcaTrackResult;
using testing::failure_of;
using Lines = std::vector<std::string>;

const Bytes& two_audio() {
  static const Bytes made = [] {
    std::vector<addtracks::NewTrackReport> reports;
    return addtracks::add_tracks(testing::shipped_empty(), {{"Gtr", 2}, {"Vox", 1}}, reports);
  }();
  return made;
}

Bytes vca(const Bytes& in, const Bytes& name, std::int32_t fader, VcaTrackResult* result = nullptr) {
  VcaTrackResult own;
  return addvca::add_vca(in, name, fader, result != nullptr ? *result : own);
}

// The fader's run (i32 at 0) and its lane (i16 at 26) of the one VCA strip of that name.
std::string fader_places(const Bytes& out, std::size_t which = 0) {
  Tree tree;
  Bytes plain;
  ptxtree::load_proven(tree, out, plain);
  const VcaStripParts p = read_vca_strip(*testing::all_with_id(tree, 0x261f).at(which), "vca");
  return compat::hex(p.fader_run->data.substr(0, 4)) + " " +
         compat::hex(p.first_lane->data.substr(26, 2));
}

// The index entries whose first step is (0x2519, T(k)), as the count for each k.
std::vector<std::size_t> entries_by_track(const Bytes& stored, std::uint32_t tracks) {
  Tree tree;
  Bytes plain;
  ptxtree::load_proven(tree, stored, plain);
  IndexModel model;
  std::string reason;
  EXPECT_TRUE(index_model(tree, model, reason)) << reason;
  std::vector<std::size_t> out(tracks + 1, 0);
  for (const IndexEntry& e : model)
    for (std::uint32_t k = 0; k <= tracks; ++k)
      if (e.steps.size() >= 2 && e.steps[0].ctype == 0x2519 &&
          e.steps[0].text == newtrack::track_text(k))
        ++out[k];
  return out;
}

TEST(addvca, a_vca_master_after_two_audio_tracks) {
  const Bytes& in = two_audio();
  const Bytes copy = in;
  VcaTrackResult r;
  const Bytes out = vca(in, "VCA 1", -35, &r);
  EXPECT_EQ(in, copy);
  EXPECT_EQ(testing::proof_of(out), "no failure");
  EXPECT_EQ(testing::tracks_of(out), (Lines{"Gtr:audio", "Vox:audio", "VCA 1:VCA"}));
  EXPECT_EQ(
      r.log,
      (Lines{"0x2519 name list: count 2 -> 3, one 32-byte entry appended; the count before the "
             "second set too",
             "track 2's two flags in 0x2015: -> 0,0 (the new track holds 1,1)",
             "0x2107 count and 0x2624 count: 2 -> 3",
             "0x202a <ALL> member list, 2 cop(ies): count 2 -> 3, u16 2 appended",
             "offset index: 7 entries that hang off track 2's number renumbered; records for the "
             "new 0x251a and 0x261f; 144 -> 145 entries"}));
  EXPECT_EQ(r.index, 2u);
  EXPECT_EQ(r.fader, -35);
  EXPECT_EQ(r.template_name, "KORRIN_VCA_V1.ptx");
  EXPECT_EQ(fader_places(out), "ddffffff ddff");
  // One new entry (the VCA master's name-list record) after track 2's, and the seven moved.
  EXPECT_EQ(entries_by_track(in, 3), (std::vector<std::size_t>{0, 1, 8, 0}));
  EXPECT_EQ(entries_by_track(out, 3), (std::vector<std::size_t>{0, 1, 1, 8}));
}

TEST(addvca, fader_levels) {
  for (const std::int32_t level : {-1440, -1300, 120}) {
    SCOPED_TRACE(level);
    const std::string lane = compat::hex(compat::pack_uint_le(static_cast<std::uint16_t>(level), 2));
    const std::string run = compat::hex(compat::pack_u32_le(static_cast<std::uint32_t>(level)));
    EXPECT_EQ(fader_places(vca(two_audio(), "VCA 1", level)), run + " " + lane);
  }
  EXPECT_EQ(fader_places(vca(two_audio(), "VCA 1", 0)), "00000000 0000");
  for (const std::int32_t level : {-1441, 121}) {
    SCOPED_TRACE(level);
    VcaTrackResult r;
    EXPECT_EQ(failure_of([&] { addvca::add_vca("not a session", "VCA 1", level, r); }),
              "Refuse: a fader of " + std::to_string(level) + " tenths of a dB");
  }
}

TEST(addvca, two_masters_in_a_row_and_after_aux_and_master) {
  VcaTrackResult second;
  const Bytes out = vca(vca(two_audio(), "VCA 1", 0), "VCA 2", 60, &second);
  EXPECT_EQ(testing::proof_of(out), "no failure");
  EXPECT_EQ(testing::tracks_of(out), (Lines{"Gtr:audio", "Vox:audio", "VCA 1:VCA", "VCA 2:VCA"}));
  EXPECT_EQ(second.log.at(1), "track 3's two flags in 0x2015: -> 0,0 (the new track holds 1,1)");
  EXPECT_EQ(fader_places(out, 1), "3c000000 3c00");

  addaux::AuxTrackReport aux;
  addmaster::MasterTrackReport master;
  const Bytes mixed = addmaster::add_master(addaux::add_aux(two_audio(), "Verb", 2, aux),
                                            "Master 1", 0, master);
  EXPECT_EQ(testing::tracks_of(vca(mixed, "VCA 1", 0)),
            (Lines{"Gtr:audio", "Vox:audio", "Verb:aux", "Master 1:master", "VCA 1:VCA"}));
}

// A VCA master is never a session's first track; a session none of whose tracks holds the flags
// is refused by the track list before the step would look for them.
TEST(addvca, sessions_refused_leave_in_as_it_was) {
  const Bytes no_flags = testing::edited(two_audio(), [](Tree& tree) {
    for (Node* flags : testing::all_with_id(tree, 0x2015)) flags->parts[1]->data[0] = 0;
  });
  std::vector<TemplateRecord> damaged(templates::vca_track.begin(), templates::vca_track.end());
  std::vector<std::uint8_t> bytes(damaged[4].bytes, damaged[4].bytes + damaged[4].count);
  bytes[bytes.size() / 2] ^= 1;
  damaged[4].bytes = bytes.data();
  std::vector<TemplateRecord> swapped(templates::vca_track.begin(), templates::vca_track.end());
  std::swap(swapped[1], swapped[3]);
  struct Case {
    const char* what;
    Bytes in;
    Bytes name;
    std::span<const TemplateRecord> table;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"an empty session", testing::shipped_empty(), "VCA 1", templates::vca_track,
       "Refuse: IN has no track: a VCA master is never a session's first track"},
      {"no flag holder", no_flags, "VCA 1", templates::vca_track,
       "Refuse: 0 tracks hold the first 0x2015 flag, expected 1"},
      {"a name IN has", two_audio(), "Vox", templates::vca_track,
       "Refuse: IN already has a track named b'Vox'"},
      {"a damaged strip", two_audio(), "VCA 1", damaged,
       "Refuse: the template's 0x261f is damaged"},
      {"blocks in another order", two_audio(), "VCA 1", swapped,
       "Refuse: the template is not the five blocks of a VCA master"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Bytes copy = c.in;
    VcaTrackResult r;
    r.name = "untouched";
    EXPECT_EQ(failure_of([&] { addvca_detail::add_vca_from(c.in, c.name, 0, c.table, r); }),
              c.message);
    EXPECT_EQ(c.in, copy);
    EXPECT_EQ(r.name, "untouched");
  }
}

// The MIDI step takes no session that holds a VCA master.
TEST(addvca, no_midi_track_after_a_vca_master) {
  addtracks::MidiTrackResult r;
  EXPECT_EQ(failure_of([&] {
              addtracks::add_midi_tracks(vca(two_audio(), "VCA 1", 0), "Keys", 2, {}, r);
            }),
            "Refuse: track 3 b'VCA 1' is of kind 0009: not one this tool was taught (audio, aux, "
            "master, MIDI)");
}

}  // namespace
}  // namespace korrin
