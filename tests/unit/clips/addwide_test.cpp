// The wide track step: a 5.1 track after a stereo audio track and a first LCR track on the
// shipped template, with their log lines, channel entries and playlists; an output written in
// both of its places; the sessions and counts refused; and what the VCA step says of a wide
// track made after a master and a MIDI track, in the order the conversion makes them.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "clips/ptx_addalts.h"
#include "tracks/ptx_addmaster.h"
#include "tracks/ptx_addtracks.h"
#include "tracks/ptx_addvca.h"
#include "clips/ptx_addwide.h"
#include "tracks/ptx_stripforms.h"
#include "session/ptx_trackforms.h"
#include "session/ptx_tracklist.h"
#include "support/session_builder.h"
#include "support/track_chain.h"

namespace korrin {
namespace {

using addwide::WideTrackResult;
using testing::failure_of;
using Lines = std::vector<std::string>;

Bytes stereo() {
  std::vector<addtracks::NewTrackReport> reports;
  return addtracks::add_tracks(testing::shipped_empty(), {{"Gtr", 2}}, reports);
}

Bytes wide(const Bytes& in, const Bytes& name, std::uint32_t n,
           const std::optional<WideOutput>& output = std::nullopt,
           WideTrackResult* result = nullptr) {
  WideTrackResult own;
  return addwide::add_wide(in, name, n, output, result != nullptr ? *result : own);
}

// The channel numbers of the last 0x1014 (its u16 list) and the playlists' runs of the track.
struct Channels {
  std::vector<std::uint32_t> numbers;
  std::vector<Bytes> playlists;
};
Channels channels_of(const Bytes& stored, const Bytes& name) {
  Tree tree;
  Bytes plain;
  ptxtree::load_proven(tree, stored, plain);
  Channels c;
  const Bytes& run = testing::all_with_id(tree, 0x1014).back()->parts[0]->data;
  const std::uint64_t e = 4 + compat::read_u32_le(run.data());
  const std::uint32_t n = compat::read_u32_le(run.data() + e + 1);
  for (std::uint32_t k = 0; k < n; ++k) c.numbers.push_back(compat::struct_unpack_u16_le(run, e + 5 + 2 * k));
  for (const Node* playlist : testing::all_with_id(tree, 0x1052))
    if (ptxtree::read_pt_string(playlist->parts[0]->data, 0).text == name)
      c.playlists.push_back(playlist->parts.size() == 1 ? playlist->parts[0]->data : "parts");
  return c;
}

TEST(addwide, a_5_1_track_after_a_stereo_track) {
  const Bytes in = stereo();
  const Bytes copy = in;
  WideTrackResult r;
  const Bytes out = wide(in, "Surround", 6, std::nullopt, &r);
  EXPECT_EQ(in, copy);
  EXPECT_EQ(testing::proof_of(out), "no failure");
  EXPECT_EQ(testing::tracks_of(out), (Lines{"Gtr:audio", "Surround:audio"}));
  EXPECT_EQ(r.log, (Lines{"0x1015 count 1 -> 2; 0x1054 count 2 -> 8 (playlists 2 to 7)",
                          "0x2519, 0x2107 and 0x2624 counts 1 -> 2; track 1's two flags in "
                          "0x2015 -> 0,0",
                          "offset index: 142 -> 144 entries"}));
  EXPECT_EQ(r.index, 1u);
  EXPECT_EQ(r.channels, 6);
  EXPECT_EQ(r.layout, "5.1");
  EXPECT_EQ(r.template_label, "KORRIN_WIDE_audio.ptx, track 'A 5.1'");
  const Channels c = channels_of(out, "Surround");
  EXPECT_EQ(c.numbers, (std::vector<std::uint32_t>{2, 3, 4, 5, 6, 7}));
  ASSERT_EQ(c.playlists.size(), 6u);
  for (const Bytes& p : c.playlists) EXPECT_EQ(p, testing::pt("Surround") + Bytes("\0\0\0\0\x01\0", 6));

  // The entry's format bytes, the counters counted on without renumbering Gtr's.
  Tree tree;
  Bytes plain;
  ptxtree::load_proven(tree, out, plain);
  const TrackList list(tree, plain, TrackListOptions{});
  EXPECT_EQ(compat::hex(list.tracks[1].entry.substr(14, 2)), "0600");
  EXPECT_EQ(read_strip_counters(*list.strips[0], 0).values[0], 1u);
  EXPECT_EQ(read_strip_counters(*list.strips[1], 1).values[0], 11u);
  EXPECT_EQ(r.blocks_in + r.blocks_added, tree.block_count);
}

TEST(addwide, a_first_lcr_track_of_an_empty_session) {
  WideTrackResult r;
  const Bytes out = wide(testing::shipped_empty(), "LCR", 3, std::nullopt, &r);
  EXPECT_EQ(testing::proof_of(out), "no failure");
  EXPECT_EQ(r.log, (Lines{"0x1015 count 0 -> 1; 0x1054 count 0 -> 3 (playlists 0 to 2)",
                          "0x2519, 0x2107 and 0x2624 counts 0 -> 1",
                          "first track: 0x201f +48 u32 5 -> ffffffff",
                          "offset index: 139 -> 142 entries"}));
  // The folder list comes from 0x2067.
  Tree tree;
  Bytes plain;
  ptxtree::load_proven(tree, out, plain);
  const TrackList list(tree, plain, TrackListOptions{});
  const AudioStripParts parts =
      read_audio_strip(*list.strips[0], "LCR", list.tracks[0].id, "LCR");
  EXPECT_EQ(read_string_list(parts.folder_run->data, 4).parts,
            (std::vector<Bytes>{"Macintosh HD", "Users", "Shared", "faltrix_empty_48k24"}));
}

TEST(addwide, every_layout_with_and_without_an_output) {
  const Bytes in = stereo();
  for (std::uint32_t n = 3; n <= 8; ++n) {
    for (const bool with_output : {false, true}) {
      SCOPED_TRACE(std::to_string(n) + (with_output ? " with an output" : ""));
      std::optional<WideOutput> output;
      if (with_output) {
        output = WideOutput{7, Bytes("*\0\0\0", 4) + testing::le32(1) + testing::le32(0x4242),
                            "Bus 1-8", true, Bytes("*\0\0\0", 4) + testing::le32(2) + testing::le32(3)};
      }
      WideTrackResult r;
      const Bytes out = wide(in, "W", n, output, &r);
      EXPECT_EQ(testing::proof_of(out), "no failure");
      EXPECT_EQ(r.log.at(0), "0x1015 count 1 -> 2; 0x1054 count 2 -> " + std::to_string(2 + n) +
                                 " (playlists 2 to " + std::to_string(1 + n) + ")");
      if (!with_output) continue;
      Tree tree;
      Bytes plain;
      ptxtree::load_proven(tree, out, plain);
      const TrackList list(tree, plain, TrackListOptions{});
      std::vector<Bytes> places;
      for (const Node* b : ptxtree::walk(*list.strips[1]))
        if (b->ctype == 0x260e) places.push_back(b->parts[0]->data);
      ASSERT_EQ(places.size(), 2u);
      EXPECT_EQ(places[0], places[1]);
      EXPECT_EQ(compat::hex(places[0].substr(0, 2)), "0700");
      EXPECT_EQ(places[0].substr(8, 12), output->path_id);
      EXPECT_EQ(places[0].substr(24, 12), output->second_id);
      EXPECT_EQ(ptxtree::read_pt_string(places[0], 36).text, "Bus 1-8");
    }
  }
  // Without a second id the place holds twelve zero bytes there.
  WideOutput plain_output{1, Bytes("*\0\0\0", 4) + testing::le32(1) + testing::le32(9), "Out", false,
                          Bytes(12, 'x')};
  Tree tree;
  Bytes plain;
  ptxtree::load_proven(tree, wide(in, "W", 3, plain_output), plain);
  const TrackList list(tree, plain, TrackListOptions{});
  for (const Node* b : ptxtree::walk(*list.strips[1]))
    if (b->ctype == 0x260e) {
      EXPECT_EQ(b->parts[0]->data.substr(24, 12), Bytes(12, '\0'));
    }
}

TEST(addwide, any_order_of_kinds_before_it) {
  addtracks::MidiTrackResult midi;
  const Bytes keys = addtracks::add_midi_tracks(stereo(), "Keys", 0, std::nullopt, midi);
  WideTrackResult r;
  const Bytes out = wide(keys, "Quad", 4, std::nullopt, &r);
  EXPECT_EQ(testing::proof_of(out), "no failure");
  EXPECT_EQ(testing::tracks_of(out), (Lines{"Gtr:audio", "Keys:MIDI", "Quad:audio"}));
  EXPECT_EQ(r.log.at(1),
            "0x2519, 0x2107 and 0x2624 counts 2 -> 3; track 2's two flags in 0x2015 -> 0,0");
  // A MIDI-only session: the folder from 0x2067, counters from 1.
  const Bytes only_midi =
      addtracks::add_midi_tracks(testing::shipped_empty(), "Keys", 0, std::nullopt, midi);
  Tree tree;
  Bytes plain;
  ptxtree::load_proven(tree, wide(only_midi, "Quad", 4), plain);
  const TrackList list(tree, plain, TrackListOptions{true, false, false});
  EXPECT_EQ(read_strip_counters(*list.strips[1], 1).values[0], 1u);
}

// The chain stereo audio, master, MIDI, then the wide track the tail step writes: the VCA step
// after it reads the tracks in the order taught (audio, aux, master, MIDI), so the wide audio
// track after the MIDI track stops it. The taught order is left as it is.
TEST(addwide, a_vca_master_after_a_wide_track_made_after_master_and_midi) {
  addmaster::MasterTrackReport master;
  addtracks::MidiTrackResult midi;
  const Bytes before = addtracks::add_midi_tracks(
      addmaster::add_master(stereo(), "Master 1", 0, master), "Keys", 0, std::nullopt, midi);
  const Bytes with_wide = wide(before, "Surround", 6);
  EXPECT_EQ(testing::proof_of(with_wide), "no failure");
  addvca::VcaTrackResult vca;
  EXPECT_EQ(failure_of([&] { addvca::add_vca(with_wide, "VCA 1", 0, vca); }),
            "Refuse: track 4 b'Surround': audio track after MIDI track (the order taught is "
            "audio, aux, master, MIDI)");
  // After a master alone the wide track stops it too (audio after master).
  EXPECT_EQ(failure_of([&] {
              addvca::add_vca(wide(addmaster::add_master(stereo(), "Master 1", 0, master), "S", 6),
                              "VCA 1", 0, vca);
            }),
            "Refuse: track 3 b'S': audio track after master track (the order taught is audio, "
            "aux, master, MIDI)");
}

// The 0x1014 of a session in order, each as its name and its u16 channel numbers (the u32
// copy must agree), and the record numbers the 0x202c runs name.
struct Entries {
  std::vector<std::string> channels;
  std::vector<std::uint32_t> serial_records;
};
Entries entries_of(const Bytes& stored) {
  Tree tree;
  Bytes plain;
  ptxtree::load_proven(tree, stored, plain);
  Entries out;
  for (const Node* entry : testing::all_with_id(tree, 0x1014)) {
    const Bytes& run = entry->parts[0]->data;
    const std::uint64_t e = 4 + compat::read_u32_le(run.data());
    const std::uint32_t n = compat::read_u32_le(run.data() + e + 1);
    std::string text = ptxtree::read_pt_string(run, 0).text + ":";
    for (std::uint32_t k = 0; k < n; ++k) {
      const std::uint32_t u16 = compat::struct_unpack_u16_le(run, e + 5 + 2 * k);
      EXPECT_EQ(compat::read_u32_le(run.data() + e + 28 + 2 * n + 4 * k), u16) << text;
      text += " " + std::to_string(u16);
    }
    out.channels.push_back(text);
  }
  for (const Node* serial : testing::all_with_id(tree, 0x202c))
    out.serial_records.push_back(compat::read_u32_le(serial->parts[0]->data.data() + 12));
  return out;
}

// A session whose tracks hold alternate playlists: the wide track's entry and playlists go
// after the tracks' own and before the alternates, whose channel numbers, strip list numbers
// and 0x202c records move up; the playlists of every track read back as they were, and a
// second wide track after the first goes the same way.
TEST(addwide, a_wide_track_in_a_session_with_alternate_playlists) {
  std::vector<addtracks::NewTrackReport> reports;
  const Bytes two =
      addtracks::add_tracks(testing::shipped_empty(), {{"Gtr", 2}, {"Vox", 1}}, reports);
  Lines alts_log;
  const Bytes in = addalts::add_alts(two, {{"Gtr", {"Gtr.01"}}, {"Vox", {"Vox.01", "Vox.02"}}},
                                     alts_log);
  const Entries before = entries_of(in);
  EXPECT_EQ(before.channels,
            (Lines{"Gtr: 0 1", "Vox: 2", "Gtr.01: 3 4", "Vox.01: 5", "Vox.02: 6"}));
  EXPECT_EQ(before.serial_records, (std::vector<std::uint32_t>{0, 2, 1, 3, 4}));

  WideTrackResult r;
  const Bytes out = wide(in, "Surround", 6, std::nullopt, &r);
  EXPECT_EQ(testing::proof_of(out), "no failure");
  EXPECT_EQ(testing::tracks_of(out), (Lines{"Gtr:audio", "Vox:audio", "Surround:audio"}));
  EXPECT_EQ(r.log.at(0),
            "0x1015 count 5 -> 6; 0x1054 count 7 -> 13 (playlists 3 to 8); 3 alternate "
            "playlist(s) after the tracks' own: 0x1014 records 2 to 4 -> 3 to 5, their playlists "
            "3 to 6 -> 9 to 12");
  const Entries after = entries_of(out);
  EXPECT_EQ(after.channels, (Lines{"Gtr: 0 1", "Vox: 2", "Surround: 3 4 5 6 7 8", "Gtr.01: 9 10",
                                   "Vox.01: 11", "Vox.02: 12"}));
  EXPECT_EQ(after.serial_records, (std::vector<std::uint32_t>{0, 3, 1, 4, 5}));
  const auto playlists = [](const Bytes& session) {
    Lines out;
    for (const addalts::TrackPlaylists& t : addalts::track_playlists(session)) {
      std::string line = t.track + ":";
      for (const addalts::PlaylistEntry& p : t.playlists) line += " " + p.name;
      out.push_back(line);
    }
    return out;
  };
  EXPECT_EQ(playlists(out),
            (Lines{"Gtr: Gtr Gtr.01", "Vox: Vox Vox.01 Vox.02", "Surround: Surround"}));
  Tree tree;
  Bytes plain;
  ptxtree::load_proven(tree, out, plain);
  EXPECT_EQ(testing::all_with_id(tree, 0x1052).at(3)->parts[0]->data,
            testing::pt("Surround") + Bytes("\0\0\0\0\x01\0", 6));
  const Node* alternate = testing::all_with_id(tree, 0x1052).at(9);
  EXPECT_EQ(ptxtree::read_pt_string(alternate->parts[0]->data, 0).text, "Gtr.01");

  const Bytes second = wide(out, "Quad", 4, std::nullopt, &r);
  EXPECT_EQ(testing::proof_of(second), "no failure");
  EXPECT_EQ(entries_of(second).channels,
            (Lines{"Gtr: 0 1", "Vox: 2", "Surround: 3 4 5 6 7 8", "Quad: 9 10 11 12",
                   "Gtr.01: 13 14", "Vox.01: 15", "Vox.02: 16"}));
  EXPECT_EQ(playlists(second), (Lines{"Gtr: Gtr Gtr.01", "Vox: Vox Vox.01 Vox.02",
                                      "Surround: Surround", "Quad: Quad"}));

  // A wide track may not take an alternate playlist's name.
  EXPECT_EQ(failure_of([&] { addwide::add_wide(in, "Vox.01", 6, std::nullopt, r); }),
            "Refuse: IN has an alternate playlist named b'Vox.01'");
}

TEST(addwide, refusals) {
  for (const std::uint32_t n : {2u, 9u, 0u}) {
    WideTrackResult r;
    EXPECT_EQ(failure_of([&] { addwide::add_wide("not a session", "W", n, std::nullopt, r); }),
              "Refuse: a track of " + std::to_string(n) + " channels: 3 to 8 were taught");
  }
  addvca::VcaTrackResult vca;
  const Bytes with_vca = addvca::add_vca(stereo(), "VCA 1", 0, vca);
  const Bytes no_count = testing::edited(stereo(), [](Tree& tree) {
    tree.find_top_level(0x1054)->parts[0]->data = compat::pack_u32_le(3);
  });
  struct Case {
    const char* what;
    Bytes in;
    Bytes name;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"a VCA master in IN", with_vca, "W",
       "Refuse: track 2 b'VCA 1' is of kind 0009: not one this tool was taught (audio, aux, "
       "master, MIDI)"},
      {"a name IN has", stereo(), "Gtr", "Refuse: IN already has a track named b'Gtr'"},
      {"playlists not counted", no_count, "W",
       "Refuse: 0x1054 does not count its 0x1052 (playlists were not taught)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Bytes copy = c.in;
    WideTrackResult r;
    r.name = "untouched";
    EXPECT_EQ(failure_of([&] { addwide::add_wide(c.in, c.name, 6, std::nullopt, r); }), c.message);
    EXPECT_EQ(c.in, copy);
    EXPECT_EQ(r.name, "untouched");
  }
}

}  // namespace
}  // namespace korrin
