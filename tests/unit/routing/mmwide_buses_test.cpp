// The wide buses element on sessions made with the track steps from the shipped template, whose
// bus table the bus editor appends to: the wide tracks are planned in the test, one of them from
// a 6-channel WAV made with sox; the buses, their sub-paths and the mono returns are read back
// from OUT.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "routing/ptx_addbus.h"
#include "tracks/ptx_addtracks.h"
#include "media/ptx_audiofile.h"
#include "runtime/ptx_compat.h"
#include "clips/ptx_mmwide.h"
#include "routing/ptx_mmwide_buses.h"
#include "tracks/ptx_panner.h"
#include "session/ptx_ptxtree.h"
#include "session/ptx_sessread.h"
#include "support/session_builder.h"
#include "support/support.h"
#include "support/track_chain.h"

namespace korrin {
namespace {

using mm2ptx::ClipResult;
using mm2ptx::WideClip;
using mm2ptx::WideTrack;
using Lines = std::vector<std::string>;

// The pan law's centre at -3 dB on both sides.
mmwide::WideLaws laws() {
  mmwide::WideLaws l;
  l.pan_law_gains = [](double, double, std::int32_t, double& left, double& right) {
    left = right = std::sqrt(0.5);
    return true;
  };
  return l;
}

// A wide track of one clip of the file, planned as the clips element plans it.
WideTrack planned(const std::string& track, std::uint32_t channels, std::uint64_t length,
                  bool muted = false, std::uint32_t number = 1) {
  WideTrack plan;
  plan.position = number;
  plan.track_name = track;
  plan.label = "track " + compat::str_u64(number) + " " + compat::repr_os_str(track);
  WideClip clip;
  clip.file = track + ".wav";
  clip.label = plan.label + ", item at line 10";
  clip.length = static_cast<std::int64_t>(length);
  std::set<std::string> taken;
  std::vector<std::string> notes;
  EXPECT_TRUE(mmwide::plan_track(plan, {clip}, clip.file, channels, length, clip.file, track,
                                 true, taken, 1.0, 0.0, muted, 1.0, 0, notes, laws()));
  return plan;
}

// The session with its bus table 0x2603 replaced by one built from its paths, each an internal
// bus that feeds no output, its entries of block type 7 (that of the 2019 sessions) rather than
// the template's 10: the bus editor copies the form of the table it finds.
Bytes with_own_bus_table(const Bytes& stored) {
  return testing::edited(stored, [](Tree& tree) {
    const std::vector<addbus::PathEntry> paths = addbus::read_paths(tree);
    Parts entries{tree.new_raw(-1, Bytes())};
    std::map<std::uint64_t, Bytes> ids;
    for (const addbus::PathEntry& p : paths) ids[p.place] = p.path_id;
    for (const addbus::PathEntry& p : paths) {
      if (p.kind != 2) continue;
      const Bytes head = addbus::bus_entry_head(
          p.format, p.name, p.channels, p.has_parent ? static_cast<std::uint32_t>(p.parent) : 0xffff,
          p.path_id, p.has_parent ? ids[static_cast<std::uint64_t>(p.parent)] : Bytes(12, '\0'));
      Node* none = tree.new_block(1, 0x2601, {tree.new_raw(-1, Bytes(4, '\0'))});
      entries.push_back(tree.new_block(
          7, 0x2602, {tree.new_raw(-1, head), none, tree.new_raw(-1, addbus::bus_entry_tail(p.format))}));
    }
    entries[0]->data = compat::pack_u32_le(static_cast<std::uint32_t>(entries.size() - 1));
    for (Node* part : tree.parts)
      if (part->is_block() && part->ctype == 0x2603) part->parts = entries;
  });
}

Bytes with_audio() {
  std::vector<addtracks::NewTrackReport> reports;
  return addtracks::add_tracks(testing::shipped_empty(), {{"Gtr", 1}}, reports);
}

// The session's paths from the first place given on, as "place name parent" texts.
Lines paths_from(const Bytes& stored, std::uint64_t first) {
  Tree tree;
  Bytes plain;
  ptxtree::load_or_raise(tree, stored, plain);
  Lines out;
  for (const addbus::PathEntry& p : addbus::read_paths(tree)) {
    if (p.place < first) continue;
    out.push_back(compat::str_u64(p.place) + " " + p.name +
                  (p.has_parent ? " of " + compat::str_i64(p.parent) : ""));
  }
  return out;
}

// A mono aux track as OUT holds it: its input path, pan, fader and mute.
std::string aux_of(const Bytes& stored, const std::string& name) {
  Tree tree;
  Bytes plain;
  ptxtree::load_or_raise(tree, stored, plain);
  std::vector<NameListEntry> entries;
  std::vector<Node*> strips;
  sessread::track_table(tree, entries, strips);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].name != name) continue;
    Node* group = ptxtree::first_child_with_id(*strips[i], 0x261b);
    const std::vector<Node*> slots = ptxtree::children_with_id(*group, 0x260d);
    const Bytes& run = group->parts[ptxtree::index_of_part(*group, slots.back()) + 1]->data;
    const PannerRuns panner = read_panner(*strips[i], "aux", kVolumeLane | kPanLane);
    const Bytes& record = panner.value_run->data;
    return "kind " + compat::str_i64(entries[i].kind) + " width " +
           compat::str_i64(entries[i].channels) + " input " +
           ptxtree::read_pt_string(run, 53).text + " pan " +
           compat::str_i64(static_cast<std::int16_t>(
               compat::struct_unpack_u16_le(panner.pan_lane->data, 26))) +
           " fader " +
           compat::str_i64(static_cast<std::int16_t>(
               compat::struct_unpack_u16_le(panner.volume_lane->data, 26))) +
           " mute " + compat::str_u64(static_cast<std::uint8_t>(record[5])) +
           compat::str_u64(static_cast<std::uint8_t>(record[91]));
  }
  return "no track " + name;
}

std::uint64_t path_count(const Bytes& stored) { return paths_from(stored, 0).size(); }

// The bus table as "btype name F parent outputs tail" texts, one per entry, with the count.
Lines bus_table_of(const Bytes& stored) {
  Tree tree;
  Bytes plain;
  ptxtree::load_or_raise(tree, stored, plain);
  Lines out;
  for (const Node* table : tree.parts) {
    if (!table->is_block() || table->ctype != 0x2603) continue;
    out.push_back("count " + compat::str_u64(compat::read_u32_le(table->parts[0]->data.data())));
    for (std::size_t i = 1; i < table->parts.size(); ++i) {
      const Node* e = table->parts[i];
      const Bytes& head = e->parts[0]->data;
      out.push_back(compat::str_i64(e->btype) + " " + ptxtree::read_pt_string(head, 2).text + " " +
                    compat::str_i64(static_cast<unsigned char>(head[1])) + " " +
                    compat::hex(e->parts[1]->parts[0]->data) + " " + compat::hex(e->parts[2]->data));
    }
  }
  return out;
}

// The template's bus table names every bus path of its I/O setup, each entry as the bus editor
// would write it for that path; a 5.1 bus appends its 11 entries in the form of the table's
// first entry, whether the template's own or one of another block type built in its place.
TEST(mmwide_buses, the_bus_table_lists_every_bus_path_and_takes_a_new_bus) {
  const Bytes in = with_audio();
  {
    Tree tree;
    Bytes plain;
    ptxtree::load_or_raise(tree, in, plain);
    const std::vector<addbus::PathEntry> paths = addbus::read_paths(tree);
    std::map<std::uint64_t, Bytes> ids;
    for (const addbus::PathEntry& p : paths) ids[p.place] = p.path_id;
    std::vector<Node*> tables;
    for (Node* part : tree.parts)
      if (part->is_block() && part->ctype == 0x2603) tables.push_back(part);
    ASSERT_EQ(tables.size(), 1u);
    std::size_t i = 1;
    for (const addbus::PathEntry& p : paths) {
      if (p.kind != 2) continue;
      ASSERT_LT(i, tables[0]->parts.size());
      EXPECT_EQ(tables[0]->parts[i++]->parts[0]->data,
                addbus::bus_entry_head(
                    p.format, p.name, p.channels,
                    p.has_parent ? static_cast<std::uint32_t>(p.parent) : 0xffff, p.path_id,
                    p.has_parent ? ids[static_cast<std::uint64_t>(p.parent)] : Bytes(12, '\0')))
          << p.name;
    }
    EXPECT_EQ(i, tables[0]->parts.size());
  }
  const std::string none = "00000000";
  const std::string stereo = "ff00010000000000000100ffffffff0000000001000000000000feff";
  const std::string six = "ff00060000000000000100ffffffff0000000006000000000000feff";
  for (const Bytes& session : {in, with_own_bus_table(in)}) {
    const Lines before = bus_table_of(session);
    ASSERT_EQ(before.size(), 40u);
    const std::string bt = before[1].substr(0, before[1].find(' '));
    EXPECT_EQ(before[0], "count 39");
    EXPECT_EQ(before[1], bt + " Bus 1-2 1 " + none + " " + stereo);
    addbus::BusInfo info;
    const Bytes out = addbus::add_bus(session, "5.1", "5.1", info);
    const Lines after = bus_table_of(out);
    ASSERT_EQ(after.size(), 51u);
    EXPECT_EQ(after[0], "count 50");
    EXPECT_EQ(Lines(after.begin() + 1, after.begin() + 40), Lines(before.begin() + 1, before.end()));
    EXPECT_EQ(after[40], bt + " 5.1 6 " + none + " " + six);
    EXPECT_EQ(after[50].substr(0, after[50].find(" 0 ")), bt + " 5.1.LFE");
  }
  EXPECT_EQ(bus_table_of(in)[1].substr(0, 3), "10 ");
  EXPECT_EQ(bus_table_of(with_own_bus_table(in))[1].substr(0, 2), "7 ");
}

TEST(mmwide_buses, nothing_to_do_leaves_everything_as_it_was) {
  const Bytes in = with_audio();
  for (bool with_silent_plan : {false, true}) {
    Bytes session = in;
    Lines notes = {"before"};
    std::string error;
    ClipResult result;
    if (with_silent_plan) {
      WideTrack silent;
      silent.channels = 6;  // no returns: no output
      result.wide_tracks.push_back(silent);
    }
    EXPECT_TRUE(mmwide::write_buses(session, notes, error, result));
    EXPECT_EQ(session, in);
    EXPECT_EQ(notes, Lines{"before"});
    EXPECT_TRUE(result.steps.empty());
    EXPECT_EQ(error, "");
    if (with_silent_plan) {
      EXPECT_FALSE(result.wide_tracks[0].has_output);
    }
  }
}

// A plan whose wide track and two returns need three tracks where the session takes two more
// (or none) is named and dropped, its bus not made, and the element goes on; the session is as
// it was.
TEST(mmwide_buses, a_plan_the_session_has_no_room_for_is_named_and_dropped) {
  for (const int tracks : {253, 255}) {
    SCOPED_TRACE(tracks);
    testing::SessionForm form;
    for (int k = 0; k < tracks; ++k) form.tracks.push_back({0, "T" + std::to_string(k), 1, 0});
    const Bytes in = testing::session_stored(form);
    Bytes session = in;
    // The planner's note on the plan is taken back; another plan's stays.
    const std::string other =
        "NOTE (track 3 'Other'): it plays a file of 6 channels (o.wav): written as the Pro Tools "
        "5.1 track 'Other' with 1 clip(s)";
    Lines notes = {"NOTE (track 300 'Surround'): it plays a file of 6 channels (s.wav): written "
                   "as the Pro Tools 5.1 track 'Surround' with 1 clip(s)",
                   other};
    std::string error;
    ClipResult result;
    result.wide_tracks.push_back(planned("Surround", 6, 48000, false, 300));
    ASSERT_EQ(result.wide_tracks[0].returns.size(), 2u);
    EXPECT_TRUE(mmwide::write_buses(session, notes, error, result)) << error;
    EXPECT_EQ(session, in);
    EXPECT_TRUE(result.wide_tracks.empty());
    EXPECT_TRUE(result.steps.empty());
    const std::string why =
        tracks == 253
            ? "the session takes 2 more track(s), up to the 255 a Pro Tools session holds (each "
              "track's number is one byte of the session's track list), and this needs 3"
            : "the session already holds 255 tracks, the most a Pro Tools session holds (each "
              "track's number is one byte of the session's track list)";
    EXPECT_EQ(notes, (Lines{other, "Track NOT WRITTEN (track 300 'Surround'): " + why +
                            ", so its 5.1 wide track 'Surround' and its 2 mono return aux "
                            "track(s) are not made and none of its 1 clip(s) is written"}));
  }
}

// A 6-channel file made with sox, planned as a track that plays it: a 5.1 bus, the whole bus as
// the track's output, and two returns on its .L and .C.
TEST(mmwide_buses, a_six_channel_file_gets_a_5_1_bus_and_two_returns) {
  testing::TempDir tmp;
  const std::string wav = (tmp.path() / "surround.wav").string();
  ASSERT_TRUE(testing::run_program({"sox", "-n", "-r", "48000", "-b", "24", "-c", "6", wav,
                                    "synth", "0.5", "sine", "440"}));
  const AudioFile file = read_audio_file(testing::read_file(wav), "surround.wav");
  ASSERT_EQ(file.buffer.channels, 6u);
  const Bytes in = with_audio();
  const std::uint64_t n = path_count(in);

  Bytes session = in;
  Lines notes;
  std::string error;
  ClipResult result;
  result.wide_tracks.push_back(planned(
      "Surround", static_cast<std::uint32_t>(file.buffer.channels), file.buffer.frames()));
  ASSERT_TRUE(mmwide::write_buses(session, notes, error, result)) << error;
  EXPECT_EQ(testing::proof_of(session), "no failure");
  EXPECT_EQ(testing::tracks_of(session),
            (Lines{"Gtr:audio", "Surround (1):aux", "Surround (2):aux"}));

  const WideTrack& plan = result.wide_tracks[0];
  Lines all = paths_from(session, 0);
  std::uint64_t at = 0;
  while (at < all.size() && all[at].find(" 5.1") == std::string::npos) ++at;
  ASSERT_LT(at, all.size());
  const std::string a = compat::str_u64(at);
  EXPECT_EQ(paths_from(session, at),
            (Lines{a + " 5.1", compat::str_u64(at + 1) + " 5.1.5.0 of " + a,
                   compat::str_u64(at + 2) + " 5.1.Quad of " + a,
                   compat::str_u64(at + 3) + " 5.1.LCR of " + a,
                   compat::str_u64(at + 4) + " 5.1.Stereo of " + a,
                   compat::str_u64(at + 5) + " 5.1.L of " + a,
                   compat::str_u64(at + 6) + " 5.1.C of " + a,
                   compat::str_u64(at + 7) + " 5.1.R of " + a,
                   compat::str_u64(at + 8) + " 5.1.Ls of " + a,
                   compat::str_u64(at + 9) + " 5.1.Rs of " + a,
                   compat::str_u64(at + 10) + " 5.1.LFE of " + a}));
  EXPECT_EQ(path_count(session), n + 11);
  EXPECT_TRUE(plan.has_output);
  EXPECT_FALSE(plan.output_is_subpath);
  EXPECT_EQ(plan.output_number, static_cast<std::int64_t>(at));
  EXPECT_EQ(plan.output_name, "5.1");
  EXPECT_EQ(plan.output_path.size(), 12u);
  EXPECT_EQ(plan.bus_path, "");
  // The returns are the track's further tracks, which the track order puts right after it.
  EXPECT_EQ(plan.further_tracks, (Lines{"Surround (1)", "Surround (2)"}));

  EXPECT_EQ(aux_of(session, "Surround (1)"),
            "kind 2 width 1 input 5.1.L pan -100 fader -30 mute 00");
  EXPECT_EQ(aux_of(session, "Surround (2)"),
            "kind 2 width 1 input 5.1.C pan 100 fader -30 mute 00");

  ASSERT_EQ(result.steps.size(), 1u);
  EXPECT_EQ(result.steps[0].script, "mmwide.py");
  EXPECT_EQ(result.steps[0].args, (Lines{"bus", "6", "5.1", "0", "Surround (1)", ".L", "-100",
                                         "-30", "Surround (2)", ".C", "100", "-30"}));
  ASSERT_EQ(notes.size(), 4u);
  EXPECT_EQ(notes[0],
            "addbus: 0x2603 bus table: 39 -> 50 records (the bus and its 10 sub-paths, feeding no "
            "output)");
  EXPECT_EQ(notes[1],
            "addbus: 0x1022: 45 -> 56 paths in each list: the 5.1 bus '5.1' (bus channels 27 to "
            "32) and its 10 sub-paths, at places 45 to 55, after the last bus; 0 later path(s) "
            "moved up by 11");
  EXPECT_EQ(notes[2], "addbus: aux 'Surround (1)': input '5.1.L', pan -100, fader -3.0 dB");
  EXPECT_EQ(notes[3], "addbus: aux 'Surround (2)': input '5.1.C', pan 100, fader -3.0 dB");
}

// Two 6-channel tracks and an 8-channel one: buses 5.1, 5.1 (2) and 7.1, one step each. A
// 3-channel track routes to its bus's .LCR and is heard through .L and .C, a 4-channel one to
// .Quad through .L and .R; a muted project track gets both returns muted.
TEST(mmwide_buses, bus_names_sub_paths_and_muted_returns) {
  Bytes session = with_audio();
  Lines notes;
  std::string error;
  ClipResult result;
  result.wide_tracks = {planned("A", 6, 1000, false, 1), planned("B", 6, 1000, false, 2),
                        planned("C", 8, 1000, false, 3), planned("D", 3, 1000, true, 4),
                        planned("E", 4, 1000, false, 5)};
  ASSERT_TRUE(mmwide::write_buses(session, notes, error, result)) << error;
  EXPECT_EQ(testing::proof_of(session), "no failure");
  Lines names;
  for (const StepEntry& step : result.steps) names.push_back(step.args[2] + " " + step.args[3]);
  EXPECT_EQ(names, (Lines{"5.1 0", "5.1 (2) 0", "7.1 0", "5.1 (3) 1", "5.1 (4) 0"}));

  struct Want {
    const char* name;
    bool sub;
    const char* returns;
  };
  const Want want[] = {
      {"5.1", false, "A (1) 5.1.L A (2) 5.1.C"},
      {"5.1 (2)", false, "B (1) 5.1 (2).L B (2) 5.1 (2).C"},
      {"7.1", false, "C (1) 7.1.L C (2) 7.1.C"},
      {"5.1 (3).LCR", true, "D (1) 5.1 (3).L D (2) 5.1 (3).C"},
      {"5.1 (4).Quad", true, "E (1) 5.1 (4).L E (2) 5.1 (4).R"},
  };
  const Lines all = paths_from(session, 0);
  for (std::size_t i = 0; i < 5; ++i) {
    const WideTrack& plan = result.wide_tracks[i];
    EXPECT_TRUE(plan.has_output) << i;
    EXPECT_EQ(plan.output_name, want[i].name);
    EXPECT_EQ(plan.output_is_subpath, want[i].sub);
    EXPECT_EQ(all[static_cast<std::size_t>(plan.output_number)],
              compat::str_i64(plan.output_number) + " " + want[i].name +
                  (want[i].sub ? " of " + compat::str_i64(plan.output_number - (i == 3 ? 3 : 2))
                               : ""));
    EXPECT_EQ(plan.bus_path.empty(), !want[i].sub);
    const std::string r1 = plan.returns[0].name;
    const std::string r2 = plan.returns[1].name;
    const std::string in1 = aux_of(session, r1);
    const std::string in2 = aux_of(session, r2);
    EXPECT_EQ(r1 + " " + in1.substr(in1.find("input ") + 6, in1.find(" pan") - in1.find("input ") - 6) +
                  " " + r2 + " " +
                  in2.substr(in2.find("input ") + 6, in2.find(" pan") - in2.find("input ") - 6),
              want[i].returns);
    EXPECT_EQ(in1.substr(in1.size() - 2), i == 3 ? "11" : "00") << r1;
    EXPECT_EQ(in2.substr(in2.size() - 2), i == 3 ? "11" : "00") << r2;
  }
  ASSERT_EQ(notes.size(), 20u);  // a table line, a path line and two return lines a bus
  EXPECT_EQ(notes[14],
            "addbus: aux 'D (1)': input '5.1 (3).L', pan -100, fader -3.0 dB, MUTED");
}

// A refusal of the second bus ends the element with its message: the first bus stays in the
// bytes (the pass discards them), the second gets no output and no step.
TEST(mmwide_buses, a_refused_bus_ends_the_element) {
  addbus::BusInfo taken;
  Bytes session = addbus::add_bus(with_audio(), "5.1 (2)", "5.1", taken);
  const Bytes before = session;
  Lines notes;
  std::string error;
  ClipResult result;
  result.wide_tracks = {planned("A", 6, 1000), planned("B", 6, 1000), planned("C", 8, 1000)};
  EXPECT_FALSE(mmwide::write_buses(session, notes, error, result));
  EXPECT_EQ(error, "addbus: IN already holds a path named b'5.1 (2)'");
  EXPECT_NE(session, before);
  EXPECT_EQ(testing::tracks_of(session), (Lines{"Gtr:audio", "A (1):aux", "A (2):aux"}));
  ASSERT_EQ(result.steps.size(), 1u);
  EXPECT_TRUE(result.wide_tracks[0].has_output);
  EXPECT_FALSE(result.wide_tracks[1].has_output);
  EXPECT_FALSE(result.wide_tracks[2].has_output);
  EXPECT_TRUE(result.wide_tracks[1].further_tracks.empty());
}

// Two paths of another kind after the last bus, the second a sub-path of the first: the bus
// editor puts the new bus before them and moves them up whole.
TEST(mmwide_buses, the_bus_editor_moves_later_paths_up) {
  const Bytes in = testing::edited(with_audio(), [](Tree& tree) {
    const addbus::IoSetup io = addbus::io_setup_block(tree);
    const std::uint64_t n = io.first.size();
    auto later = [&](const std::string& name, std::uint32_t counter, std::uint32_t parent) {
      addbus::PathRecord r = addbus::read_path_record(io.first[parent == 0xffff ? 0 : 1]->parts[0]->data, "path");
      r.name = name;
      r.parent = parent;
      r.path_id = r.path_id.substr(0, 8) + compat::pack_u32_le(counter);
      return addbus::pack_path_record(r);
    };
    const Bytes a = later("Ext 1-2", 0x11223344, 0xffff);
    const Bytes b = later("Ext 1", 0x11223345, static_cast<std::uint32_t>(n));
    Parts& parts = io.block->parts;
    auto make = [&](const Bytes& record) {
      Node* copy = tree.clone_block(*io.first[0]);
      copy->parts[0]->data = record;
      return copy;
    };
    parts.insert(parts.begin() + static_cast<std::ptrdiff_t>(1 + n), {make(a), make(b)});
    parts.insert(parts.end() - 1, {make(a), make(b)});
    parts[0]->data = compat::pack_u32_le(static_cast<std::uint32_t>(n + 2));
    parts[n + 3]->data = Bytes(4, '\0') + compat::pack_u32_le(static_cast<std::uint32_t>(n + 2));
  });
  const std::uint64_t n = path_count(in);
  addbus::BusInfo info;
  const Bytes out = addbus::add_bus(in, "Surround", "7.0", info);
  EXPECT_EQ(info.place, n - 2);
  EXPECT_EQ(paths_from(out, n - 2 + 12),
            (Lines{compat::str_u64(n + 10) + " Ext 1-2",
                   compat::str_u64(n + 11) + " Ext 1 of " + compat::str_u64(n + 10)}));
  EXPECT_EQ(paths_from(out, n - 2).front(), compat::str_u64(n - 2) + " Surround");
  EXPECT_EQ(info.log.back().substr(info.log.back().find("; ")),
            "; 2 later path(s) moved up by 12");
  // The ids count on from the highest counter of IN's paths (Bus 26, ...cf 6b 2e 4a), skipping
  // every counter whose id the session already holds: here none, so the bus takes d0 and its
  // sub-paths d1 on.
  EXPECT_EQ(compat::hex(info.bus_id.substr(4)), "f00b98dbd06b2e4a");
  EXPECT_EQ(compat::hex(info.paths.at(".L").path_id.substr(8)), "d56b2e4a");
}

}  // namespace
}  // namespace korrin
