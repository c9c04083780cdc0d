// Wide tracks with their clips: a 6-channel WAV made with sox placed on a 5.1 track that the
// wide-track step appended to the shipped template (the file added with its six whole-file
// clips, every part a clip per channel, mutes and gains), the file placed again on a second
// track, the refusals, the read-back of wide tracks, and the writer of the tail step with its
// notes, step records and failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "tracks/ptx_addtracks.h"
#include "clips/ptx_addwide.h"
#include "media/ptx_audioprobe.h"
#include "session/ptx_clipindex.h"
#include "session/ptx_cliplist.h"
#include "clips/ptx_mmwide.h"
#include "session/ptx_ptxtree.h"
#include "record/ptx_runrecord.h"
#include "driver/ptx_tailsteps.h"
#include "support/session_builder.h"
#include "support/support.h"
#include "support/track_chain.h"
#include "support/volume_machine.h"

namespace korrin {
namespace {

using testing::failure_of;
using Lines = std::vector<std::string>;

constexpr const char* kWavPath = "D:\\Sessions\\Song\\Audio Files\\surround.wav";
const std::vector<std::int32_t> kWide = {3, 4, 5, 6, 7, 8};

// The shipped template with a stereo track and a 5.1 track "Surround" after it.
const Bytes& surround_session() {
  static const Bytes out = [] {
    std::vector<addtracks::NewTrackReport> reports;
    const Bytes stereo = addtracks::add_tracks(testing::shipped_empty(), {{"Gtr", 2}}, reports);
    addwide::WideTrackResult r;
    return addwide::add_wide(stereo, "Surround", 6, std::nullopt, r);
  }();
  return out;
}

Bytes with_wide(const Bytes& in, const Bytes& name, std::uint32_t n) {
  addwide::WideTrackResult r;
  return addwide::add_wide(in, name, n, std::nullopt, r);
}

bool holds_top_level(const Bytes& in, std::int32_t ctype) {
  bool held = false;
  testing::edited(in, [&](Tree& tree) {
    for (const Node* part : tree.parts) held = held || (part->is_block() && part->ctype == ctype);
  });
  return held;
}

// The session with an empty clip-gain list 0x2637 before its index block (the shipped templates
// hold one; a session that holds it is left as it is).
Bytes with_gain_list(const Bytes& in) {
  if (holds_top_level(in, 0x2637)) return in;
  return testing::edited(in, [](Tree& tree) {
    Node* list = tree.new_block(1, 0x2637, {tree.new_raw(-1, testing::le32(0))});
    tree.parts.insert(tree.parts.end() - 1, list);
  });
}

// The session whose clip-gain list is a run too short for its count, a form the gain writer
// does not take.
Bytes with_short_gain_list(const Bytes& in) {
  return testing::edited(in, [](Tree& tree) {
    for (Node* part : tree.parts)
      if (part->is_block() && part->ctype == 0x2637) part->parts[0]->data = Bytes(2, '\0');
  });
}

mmwide::WidePart part(const Bytes& name, std::int64_t start, std::int64_t length,
                      const std::vector<std::int64_t>& positions, double gain = 0) {
  mmwide::WidePart p;
  p.name = name;
  p.start = BigInt::from_i64(start);
  p.length = BigInt::from_i64(length);
  for (std::int64_t v : positions) p.positions.push_back(BigInt::from_i64(v));
  p.has_gain = gain != 0;
  p.gain = gain;
  return p;
}

// Each channel playlist of the track as "position name start+length ch channel [muted]" lines.
std::vector<Lines> rows_of(const Bytes& session, const Bytes& name) {
  std::vector<Lines> out;
  for (const mmwide::WideTrackRows& t : mmwide::track_playlists(session)) {
    if (t.name != name) continue;
    for (const std::vector<mmwide::PlacedClip>& p : t.playlists) {
      Lines lines;
      for (const mmwide::PlacedClip& c : p)
        lines.push_back(compat::str_u64(c.position) + " " + c.name + " " + c.start.to_decimal() +
                        "+" + c.length.to_decimal() + " ch " + compat::str_u64(c.channel) +
                        (c.muted != 0 ? " muted" : ""));
      out.push_back(lines);
    }
  }
  return out;
}

// The clip list as "name file channel" lines, and the new file's 0x2106 marks.
Lines clips_of(const Bytes& session) {
  Tree tree;
  Bytes plain;
  ptxtree::load_proven(tree, session, plain);
  const ClipIndex index = make_clip_index(tree, plain);
  ClipStore store;
  Lines out;
  for (const ClipRecord* c : read_clip_list(*index.clip_list, store))
    out.push_back(c->name + " file " + compat::str_u64(c->file_number) + " ch " +
                  compat::str_u64(compat::read_u32_le(c->clip->parts[1]->data.data() + 4)));
  return out;
}

class Mmwide : public ::testing::Test {
 protected:
  // One second of a six-channel 24-bit 48 kHz sine made with sox, on the machine's drive D:.
  void SetUp() override {
    const std::string path = (tmp_.path() / "surround.wav").string();
    ASSERT_TRUE(testing::run_program(
        {"sox", "-n", "-r", "48000", "-b", "24", "-c", "6", path, "synth", "1", "sine", "440"}));
    machine_.drives["D:"] = {"Media", 0x44332211};
    machine_.add_file(kWavPath, testing::read_file(path), 1000, 900);
    probe_ = probe_audio_file(machine_, kWavPath, kWide);
  }
  Bytes clips(const Bytes& in, const std::vector<mmwide::WidePart>& parts,
              const std::vector<std::int64_t>& muted = {}, const Bytes& name = "Surround") {
    report_ = mmwide::WideReport();
    return mmwide::wide_clips(machine_, in, name, probe_, parts, report_, muted);
  }

  testing::TempDir tmp_;
  testing::VolumeMachine machine_{testing::VolumeMachine::Form::windows};
  AudioProbe probe_;
  mmwide::WideReport report_;
};

TEST_F(Mmwide, clips_of_a_new_file_on_every_channel) {
  ASSERT_EQ(probe_.channels, 6);
  const Bytes in = surround_session();
  const Bytes before = in;
  const Bytes out = clips(in, {part("hit", 100, 1000, {0, 48000})}, {48000});
  EXPECT_EQ(in, before);
  EXPECT_EQ(report_.file, 0u);
  EXPECT_EQ(report_.channels, 6u);
  // The lines of the file added come first; the step's own lines follow.
  ASSERT_GE(report_.lines.size(), 5u);
  const Lines own(report_.lines.end() - 5, report_.lines.end());
  EXPECT_EQ(
      own, (Lines{"the new file's 0x2106: +103 of its first run and +17 and +57 of its last set to "
                  "ff (a file of more than two channels)",
                  "the file's 6 whole-file clips, b'surround.A1' to b'surround.A6', channel 0 to 5",
                  "0x262a: 12 clips in OUT; 0 clip numbers on the tracks moved with their clips",
                  "the 6 0x1052 of b'Surround': 2 clip(s) each, at [0, 48000]; byte 6 of the "
                  "0x251a's last run 0 -> 1",
                  "the clip(s) at [48000] MUTED on each of the 6 channels: byte +0 of the 0x104f's "
                  "run 0 -> 1"}));

  const std::vector<Lines> rows = rows_of(out, "Surround");
  ASSERT_EQ(rows.size(), 6u);
  for (std::uint32_t c = 0; c < 6; ++c) {
    const std::string k = compat::str_u64(c);
    const std::string a = "hit.A" + compat::str_u64(c + 1);
    EXPECT_EQ(rows[c], (Lines{"0 " + a + " 100+1000 ch " + k,
                              "48000 " + a + " 100+1000 ch " + k + " muted"}));
  }
  EXPECT_EQ(clips_of(out), (Lines{"hit.A1 file 0 ch 0", "hit.A2 file 0 ch 1", "hit.A3 file 0 ch 2",
                                  "hit.A4 file 0 ch 3", "hit.A5 file 0 ch 4", "hit.A6 file 0 ch 5",
                                  "surround.A1 file 0 ch 0", "surround.A2 file 0 ch 1",
                                  "surround.A3 file 0 ch 2", "surround.A4 file 0 ch 3",
                                  "surround.A5 file 0 ch 4", "surround.A6 file 0 ch 5"}));

  // The new file's 0x2106 is marked as a file of more than two channels.
  Tree tree;
  Bytes plain;
  ptxtree::load_proven(tree, out, plain);
  const std::vector<Node*> forms = testing::all_with_id(tree, 0x2106);
  ASSERT_EQ(forms.size(), 1u);
  EXPECT_EQ(static_cast<unsigned char>(forms[0]->parts[0]->data[103]), 0xffu);
  EXPECT_EQ(static_cast<unsigned char>(forms[0]->parts[2]->data[17]), 0xffu);
  EXPECT_EQ(static_cast<unsigned char>(forms[0]->parts[2]->data[57]), 0xffu);
  // The track's holds-clips bytes are set; the stereo track's are not.
  const ClipIndex index = make_clip_index(tree, plain);
  ASSERT_EQ(index.tracks.size(), 2u);
  for (const Node* run : index.tracks[0].runs) EXPECT_EQ(run->data[6], 0);
  for (const Node* run : index.tracks[1].runs) EXPECT_EQ(run->data[6], 1);

  // The same input gives the same session.
  EXPECT_EQ(clips(in, {part("hit", 100, 1000, {0, 48000})}, {48000}), out);
}

TEST_F(Mmwide, the_whole_file_and_a_file_listed_already) {
  const Bytes first = clips(surround_session(), {part("surround", 0, 48000, {96000})});
  EXPECT_EQ(rows_of(first, "Surround")[5], (Lines{"96000 surround.A6 0+48000 ch 5"}));
  // A second track of the same file finds its six whole-file clips and adds no file.
  const Bytes second =
      clips(with_wide(first, "Rear", 6), {part("tail", 47000, 1000, {0})}, {}, "Rear");
  EXPECT_EQ(report_.lines,
            (Lines{"0x262a: 12 clips in OUT; 0 clip numbers on the tracks moved with their clips",
                   "the 6 0x1052 of b'Rear': 1 clip(s) each, at [0]; byte 6 of the 0x251a's last "
                   "run 0 -> 1"}));
  EXPECT_EQ(rows_of(second, "Rear")[2], (Lines{"0 tail.A3 47000+1000 ch 2"}));
  EXPECT_EQ(rows_of(second, "Surround")[0], (Lines{"96000 surround.A1 0+48000 ch 0"}));
  // The first track's rows follow their clips to their new places in the list.
  const Bytes third = clips(with_wide(second, "Side", 6), {part("a", 0, 10, {0})}, {}, "Side");
  EXPECT_EQ(report_.lines[0],
            "0x262a: 18 clips in OUT; 12 clip numbers on the tracks moved with their clips");
  EXPECT_EQ(rows_of(third, "Surround")[4], (Lines{"96000 surround.A5 0+48000 ch 4"}));
  EXPECT_EQ(rows_of(third, "Rear")[1], (Lines{"0 tail.A2 47000+1000 ch 1"}));
  // No positions: the clips are made, nothing is placed.
  const Bytes none = clips(with_wide(third, "Top", 6), {part("b", 0, 10, {})}, {}, "Top");
  EXPECT_EQ(
      report_.lines,
      (Lines{"0x262a: 24 clips in OUT; 12 clip numbers on the tracks moved with their clips"}));
  EXPECT_EQ(rows_of(none, "Top"), (std::vector<Lines>(6)));
}

TEST_F(Mmwide, gains_one_point_per_clip) {
  const Bytes in = with_gain_list(surround_session());
  const Bytes out = clips(in, {part("hit", 100, 1000, {0}, -3.5), part("flat", 2000, 10, {5000})});
  EXPECT_EQ(report_.lines.back(),
            "the 6 clips of b'hit': gain -3.5 dB, an entry of 0x2637 each (a point at frame 100 of "
            "the file), named in its 0x2628");
  Tree tree;
  Bytes plain;
  ptxtree::load_proven(tree, out, plain);
  const Bytes& list = tree.find_top_level(0x2637)->parts[0]->data;
  ASSERT_EQ(list.size(), 4u + 6 * 30);
  EXPECT_EQ(compat::read_u32_le(list.data()), 6u);
  const float minus = -3.5f;
  const Bytes point =
      Bytes("\x01\x46\x01\x00\x16\x00\x00\x00\x00\x00\x01\x00\x00\x00\x04\x00\x00\x00", 18) +
      compat::pack_u64_le(100) + Bytes(reinterpret_cast<const char*>(&minus), 4);
  for (int k = 0; k < 6; ++k) EXPECT_EQ(list.substr(4 + 30 * k, 30), point);
  // Each clip of the part names its own entry; the part without a gain names none.
  const ClipIndex index = make_clip_index(tree, plain);
  ClipStore store;
  for (const ClipRecord* c : read_clip_list(*index.clip_list, store)) {
    const Bytes& run = ptxtree::runs_of(*c->clip->parts[0]).back()->data;
    const std::uint32_t field = compat::read_u32_le(run.data() + run.size() - 22);
    if (c->name.rfind("hit.A", 0) == 0)
      EXPECT_EQ(field, static_cast<std::uint32_t>(c->name[5] - '1')) << c->name;
    else
      EXPECT_EQ(field, 0xffffffffu) << c->name;
  }
}

TEST_F(Mmwide, refusals) {
  const Bytes in = surround_session();
  const struct {
    const char* message;
    std::vector<mmwide::WidePart> parts;
    std::vector<std::int64_t> muted;
    std::int32_t channels;
    std::int64_t rate;
  } cases[] = {
      {"Refuse: the file has 2 channels: 3 to 8 were taught", {}, {}, 2, 48000},
      {"Refuse: the file has 9 channels: 3 to 8 were taught", {}, {}, 9, 48000},
      {"Refuse: the WAV is 44100 Hz and the session 48000 Hz", {}, {}, 6, 44100},
      {"Refuse: two PARTs have one name",
       {part("a", 0, 1, {0}), part("a", 5, 1, {9})},
       {},
       6,
       48000},
      {"Refuse: part b'a', 47000+1001, does not lie inside the file (48000 samples)",
       {part("a", 47000, 1001, {0})},
       {},
       6,
       48000},
      {"Refuse: part b'a', 0+0, does not lie inside the file (48000 samples)",
       {part("a", 0, 0, {0})},
       {},
       6,
       48000},
      {"Refuse: a start on the track takes more than 4 bytes: not taught",
       {part("a", 0, 10, {4294967296})},
       {},
       6,
       48000},
      {"Refuse: a start on the track takes more than 4 bytes: not taught",
       {part("a", 0, 10, {-1})},
       {},
       6,
       48000},
      {"Refuse: b'surround' is the name of the whole-file clip: give it as 0+48000",
       {part("surround", 1, 100, {0})},
       {},
       6,
       48000},
      {"Refuse: track b'Surround' is not one 5-channel 0x1014 (channels: [6])", {}, {}, 5, 48000},
      {"Refuse: a muted position, of [7, 100], is not the start of a clip on b'Surround'",
       {part("a", 0, 10, {100})},
       {100, 7},
       6,
       48000},
      {"Refuse: clips would overlap on b'Surround' (0..10 and 5..15): not taught",
       {part("a", 0, 10, {5, 0})},
       {},
       6,
       48000},
      {"Refuse: no single 0x2637 of one run", {part("a", 0, 10, {0}, 1.5)}, {}, 6, 48000},
      {"Crash: OverflowError: can't convert negative int to unsigned",
       {part("a", -5, 10, {0})},
       {},
       6,
       48000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    AudioProbe probe = probe_;
    probe.channels = c.channels;
    probe.rate = c.rate;
    mmwide::WideReport report;
    // The list's own refusal needs a list of another form than the template's.
    const bool no_list = std::string_view(c.message) == "Refuse: no single 0x2637 of one run";
    const Bytes session = no_list ? with_short_gain_list(in) : in;
    EXPECT_EQ(failure_of([&] {
                mmwide::wide_clips(machine_, session, "Surround", probe, c.parts, report, c.muted);
              }),
              c.message);
  }
  // Gains that are not taught, on a session that has the list.
  const Bytes listed = with_gain_list(in);
  EXPECT_EQ(failure_of([&] { clips(listed, {part("a", 0, 10, {0}, 2.05)}); }),
            "Refuse: a gain of 2.05 dB: -144 to +36, in tenths");
  EXPECT_EQ(failure_of([&] { clips(listed, {part("a", 0, 10, {0}, 36.1)}); }),
            "Refuse: a gain of 36.1 dB: -144 to +36, in tenths");
  EXPECT_EQ(failure_of([&] { clips(listed, {part("surround", 0, 48000, {0}, -1)}); }),
            "Refuse: a gain on b'surround', the whole-file clip: give the part a name of its own");
  // The track: another name, a stereo track, a track that holds clips already.
  EXPECT_EQ(failure_of([&] { clips(in, {}, {}, "Nope"); }),
            "Refuse: 0 audio tracks are named b'Nope'");
  EXPECT_EQ(failure_of([&] { clips(in, {}, {}, "Gtr"); }),
            "Refuse: track b'Gtr' is not one 6-channel 0x1014 (channels: [2])");
  const Bytes placed = clips(in, {part("a", 0, 10, {0})});
  EXPECT_EQ(failure_of([&] { clips(placed, {part("b", 0, 10, {100})}); }),
            "Refuse: a 0x1052 of b'Surround' is not empty: clips of a second file on a wide track "
            "were not taught");
  // A part's clip name that the list holds already.
  const Bytes rear = with_wide(placed, "Rear", 6);
  EXPECT_EQ(failure_of([&] { clips(rear, {part("a", 0, 10, {0})}, {}, "Rear"); }),
            "Refuse: the clip list already holds a clip named b'a.A1'");
  // A file listed already whose whole-file clips are not one per channel in order.
  const Bytes swapped = testing::edited(rear, [](Tree& tree) {
    for (Node* clip : testing::all_with_id(tree, 0x2629))
      if (ptxtree::read_pt_string(ptxtree::runs_of(*clip->parts[0]).front()->data, 0).text ==
          "surround.A2")
        clip->parts[1]->data.replace(4, 4, testing::le32(5));
  });
  EXPECT_EQ(failure_of([&] { clips(swapped, {part("b", 0, 10, {0})}, {}, "Rear"); }),
            "Refuse: the WAV's whole-file clips are not b'surround.A1' .. on channels 0 to 5");
}

// The read-back follows the references as stored: a row naming the last clip reads, one past it
// fails; the mute byte comes back as stored; a playlist of another name is refused.
TEST_F(Mmwide, read_back_of_stored_references) {
  const Bytes placed = clips(surround_session(), {part("a", 0, 10, {0})});
  const auto first_row = [](Tree& tree) -> Bytes& {
    for (Node* p : testing::all_with_id(tree, 0x1052))
      if (ptxtree::read_pt_string(p->parts[0]->data, 0).text == "Surround")
        return ptxtree::first_104f_run(*p->parts[1])->data;
    throw std::runtime_error("no playlist");
  };
  const auto first_clip_run = [](Tree& tree) -> Bytes& {
    return ptxtree::runs_of(*tree.find_top_level(0x262a)->parts[1]->parts[0]).front()->data;
  };
  const struct {
    const char* result;
    std::function<void(Tree&)> edit;
  } cases[] = {
      {"0 surround.A6 0+48000 ch 5",
       [&](Tree& t) { first_row(t).replace(2, 4, testing::le32(11)); }},
      {"Crash: IndexError: list index out of range",
       [&](Tree& t) { first_row(t).replace(2, 4, testing::le32(12)); }},
      {"0 a.A1 0+10 ch 0 muted", [&](Tree& t) { first_row(t)[0] = 7; }},
      {"Crash: struct.error: unpack_from requires a buffer of at least 15 bytes",
       [&](Tree& t) { first_row(t).resize(14); }},
      {"Crash: struct.error: unpack_from requires a buffer of at least 4 bytes",
       [&](Tree& t) { first_row(t).resize(5); }},
      {"Crash: IndexError: index out of range (three_point's byte counts)",
       [&](Tree& t) { first_clip_run(t).resize(4 + 4 + 3); }},
      {"Refuse: a playlist of b'Surround' is not named after it",
       [&](Tree& t) {
         for (Node* p : testing::all_with_id(t, 0x1052))
           if (ptxtree::read_pt_string(p->parts[0]->data, 0).text == "Surround") {
             p->parts[0]->data[4] = 's';
             return;
           }
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.result);
    const Bytes edited = testing::edited(placed, c.edit);
    std::string got = failure_of([&] {
      const std::vector<Lines> rows = rows_of(edited, "Surround");
      if (!rows.empty() && !rows[0].empty()) throw ex::Refuse{"row " + rows[0][0]};
    });
    if (got.rfind("Refuse: row ", 0) == 0) got = got.substr(12);
    EXPECT_EQ(got, c.result);
  }
  // A muted byte other than 1 is returned as stored.
  const Bytes seven = testing::edited(placed, [&](Tree& t) { first_row(t)[0] = 7; });
  EXPECT_EQ(mmwide::track_playlists(seven)[0].playlists[0][0].muted, 7);
}

TEST(mmwide, values_and_suffixes) {
  EXPECT_EQ(mmwide::channel_suffix(0), ".A1");
  EXPECT_EQ(mmwide::channel_suffix(7), ".A8");
  EXPECT_EQ(compat::hex(mmwide::pack_values(1, BigInt::from_u64(0), BigInt::from_u64(300),
                                            BigInt::from_u64(0), BigInt::from_u64(0))),
            "01002000082c01ffffffffffffffff");
  const BigInt big = BigInt::from_digits("18446744073709551616", false);  // 2^64
  EXPECT_EQ(failure_of([&] { mmwide::pack_values(1, big, BigInt::from_u64(1), big, big); }),
            "Refuse: a value after a clip's name does not fit");
  EXPECT_EQ(failure_of([&] {
              mmwide::pack_values(1, BigInt::from_u64(1), BigInt::from_u64(0), BigInt::from_u64(1),
                                  BigInt::from_u64(1));
            }),
            "Refuse: a value after a clip's name does not fit");
  EXPECT_EQ(failure_of([&] {
              mmwide::pack_values(1, BigInt::from_i64(-1), BigInt::from_u64(1), BigInt::from_u64(1),
                                  BigInt::from_u64(1));
            }),
            "Crash: OverflowError: can't convert negative int to unsigned");
}

TEST(mmwide, read_back_of_sessions_without_wide_tracks) {
  std::vector<addtracks::NewTrackReport> reports;
  const Bytes two =
      addtracks::add_tracks(testing::shipped_empty(), {{"Gtr", 2}, {"Vox", 1}}, reports);
  EXPECT_TRUE(mmwide::track_playlists(two).empty());
  // An empty wide track reads with its empty playlists; two of one name give one entry.
  const Bytes one = with_wide(two, "Surround", 3);
  const std::vector<mmwide::WideTrackRows> read = mmwide::track_playlists(one);
  ASSERT_EQ(read.size(), 1u);
  EXPECT_EQ(read[0].playlists.size(), 3u);
}

// The writer of the tail step: plans in the pass record, the machine in its context.
class WriteWide : public Mmwide {
 protected:
  // A plan as the wide-track planner leaves it: the file's parts, each at its positions.
  static mm2ptx::WidePart wide_part(const std::string& name, std::int64_t start,
                                    std::int64_t length, const std::vector<std::int64_t>& at,
                                    double gain = 0) {
    mm2ptx::WidePart p{name, start, length, {}, gain};
    for (std::int64_t position : at) p.positions.emplace_back(position, length);
    return p;
  }
  mm2ptx::WideTrack plan(const Bytes& name) {
    mm2ptx::WideTrack p;
    p.position = 2;
    p.name = name;
    p.file = kWavPath;
    p.layout = "5.1";
    p.channels = 6;
    p.parts = {wide_part("hit", 100, 1000, {0, 48000})};
    return p;
  }
  int run() {
    opts_.machine = &machine_;
    result_.opts = &opts_;
    return mmwide::write_wide_with(steps_, session_, notes_, error_, result_);
  }
  mm2ptx::ClipOpts opts_;
  mm2ptx::ClipResult result_;
  mmwide::WideSteps steps_;
  Bytes session_;
  Lines notes_;
  std::string error_;
};

TEST_F(WriteWide, a_5_1_track_with_its_clips) {
  std::vector<addtracks::NewTrackReport> reports;
  session_ = addtracks::add_tracks(testing::shipped_empty(), {{"Gtr", 2}}, reports);
  result_.wide_tracks = {plan("Surround")};
  ASSERT_EQ(run(), 1) << error_;
  EXPECT_EQ(error_, "");
  ASSERT_GE(notes_.size(), 4u);
  EXPECT_EQ(notes_.front(), "Wide track: 5.1 track 'Surround', the session's last track");
  EXPECT_EQ(notes_[notes_.size() - 2],
            "Wide track: the 6 0x1052 of b'Surround': 2 clip(s) each, at [0, 48000]; byte 6 of the "
            "0x251a's last run 0 -> 1");
  EXPECT_EQ(notes_.back(), "Wide tracks: 1 written");
  ASSERT_EQ(result_.steps.size(), 1u);
  EXPECT_EQ(result_.steps[0].script, "mmwide.py");
  EXPECT_EQ(result_.steps[0].args,
            (Lines{"track", "Surround", "6", "-", kWavPath, "686974:100:1000:0,48000"}));
  // The read-back finds every channel's clip at both positions.
  const std::vector<Lines> rows = rows_of(session_, "Surround");
  ASSERT_EQ(rows.size(), 6u);
  for (std::uint32_t c = 0; c < 6; ++c) {
    const std::string a = "hit.A" + compat::str_u64(c + 1);
    const std::string k = compat::str_u64(c);
    EXPECT_EQ(rows[c], (Lines{"0 " + a + " 100+1000 ch " + k, "48000 " + a + " 100+1000 ch " + k}));
  }
  EXPECT_EQ(testing::tracks_of(session_), (Lines{"Gtr:audio", "Surround:audio"}));
}

// The tail step of the program writes the planned wide track first and then finds the
// session's tracks in the planned order.
TEST_F(WriteWide, the_tail_steps_write_the_planned_track) {
  std::vector<addtracks::NewTrackReport> reports;
  session_ = addtracks::add_tracks(testing::shipped_empty(), {{"Gtr", 2}}, reports);
  result_.steps.push_back({"addtracks.py", {"Gtr:stereo"}});
  result_.wide_tracks = {plan("Surround")};
  opts_.machine = &machine_;
  result_.opts = &opts_;
  TailServices services;
  services.write_wide = tail_services().write_wide;
  services.track_names = [](std::string_view, std::vector<std::string>& names, std::string&) {
    names = {"Gtr", "Surround"};
    return true;
  };
  services.group_facts = [](std::string_view, mmgroups::GroupFacts&, std::string&) {
    return true;
  };
  ASSERT_TRUE(tail_steps_with(services, "model", session_, notes_, error_, result_)) << error_;
  EXPECT_NE(std::find(notes_.begin(), notes_.end(), "Wide tracks: 1 written"), notes_.end());
  ASSERT_EQ(result_.steps.size(), 2u);
  EXPECT_EQ(result_.steps[1].script, "mmwide.py");
  EXPECT_EQ(testing::tracks_of(session_), (Lines{"Gtr:audio", "Surround:audio"}));
  EXPECT_EQ(rows_of(session_, "Surround").size(), 6u);
}

TEST_F(WriteWide, step_records_of_mutes_gains_fades_and_outputs) {
  session_ = with_gain_list(testing::shipped_empty());
  mm2ptx::WideTrack a = plan("A");
  a.muted_spans = {{48000, 1000}};
  mm2ptx::WideTrack b = plan("B");
  b.parts = {wide_part("b1", 0, 10, {0}, -3.5), wide_part("b2", 20, 10, {100})};
  mm2ptx::WideTrack c = plan("C");
  c.parts = {wide_part("c1", 0, 10, {0})};
  c.fade_requests = {"fade one", "fade two"};
  Lines fades_asked;
  steps_.add_fades = [&](const Bytes& session, const Bytes& track, const Lines& requests) {
    fades_asked = requests;
    fades_asked.push_back(track);
    return session;
  };
  mm2ptx::WideTrack d = plan("D");
  d.parts = {wide_part("d1", 0, 10, {0})};
  const Bytes id = Bytes("*\0\0\0", 4) + testing::le32(1) + testing::le32(0x4242);
  const Bytes second = Bytes("*\0\0\0", 4) + testing::le32(2) + testing::le32(3);
  d.has_output = true;
  d.output_number = 7;
  d.output_path = id;
  d.output_name = "Bus 1-8";
  d.output_is_subpath = true;
  d.bus_path = second;
  result_.wide_tracks = {a, b, c, d};
  ASSERT_EQ(run(), 1) << error_;
  ASSERT_EQ(result_.steps.size(), 4u);
  EXPECT_EQ(result_.steps[0].args, (Lines{"track", "A", "6", "-", kWavPath,
                                          "686974:100:1000:0,48000", "48000", "-", "-"}));
  EXPECT_EQ(result_.steps[1].args, (Lines{"track", "B", "6", "-", kWavPath,
                                          "6231:0:10:0;6232:20:10:100", "-", "6231:-3.5", "-"}));
  EXPECT_EQ(result_.steps[2].args, (Lines{"track", "C", "6", "-", kWavPath, "6331:0:10:0", "-", "-",
                                          "fade one;fade two"}));
  EXPECT_EQ(result_.steps[3].args, (Lines{"track", "D", "6",
                                          "7:" + compat::hex(id) + ":" + compat::hex("Bus 1-8") +
                                              ":" + compat::hex(second),
                                          kWavPath, "6431:0:10:0"}));
  // The output reaches the new track's output place as the plan gives it.
  Tree tree;
  Bytes plain;
  ptxtree::load_proven(tree, session_, plain);
  std::size_t places = 0;
  for (const Node* b : testing::all_with_id(tree, 0x260e)) {
    const Bytes& run = b->parts[0]->data;
    if (run.size() < 40 || run.substr(8, 12) != id) continue;
    ++places;
    EXPECT_EQ(compat::hex(run.substr(0, 2)), "0700");
    EXPECT_EQ(run.substr(24, 12), second);
    EXPECT_EQ(ptxtree::read_pt_string(run, 36).text, "Bus 1-8");
  }
  EXPECT_EQ(places, 2u);
  EXPECT_EQ(fades_asked, (Lines{"fade one", "fade two", "C"}));
  EXPECT_EQ(notes_.back(), "Wide tracks: 4 written");
  EXPECT_EQ(rows_of(session_, "A")[3],
            (Lines{"0 hit.A4 100+1000 ch 3", "48000 hit.A4 100+1000 ch 3 muted"}));
}

// The program's writer writes a plan's fades with the fade step on every channel's lane, into
// the empty template's own fade list.
TEST_F(WriteWide, fades_on_every_lane) {
  session_ = testing::shipped_empty();
  mm2ptx::WideTrack p = plan("F");
  p.fade_requests = {"in@0+100", "out@49000-200"};
  result_.wide_tracks = {p};
  opts_.machine = &machine_;
  result_.opts = &opts_;
  ASSERT_EQ(mmwide::write_wide(session_, notes_, error_, result_), 1) << error_;
  ASSERT_EQ(result_.steps.size(), 1u);
  EXPECT_EQ(result_.steps[0].args.back(), "in@0+100;out@49000-200");
  // Each lane holds its clip rows and a fade row beside each of them.
  Tree tree;
  Bytes plain;
  ptxtree::load_proven(tree, session_, plain);
  std::size_t lanes = 0;
  for (const Node* lane : testing::all_with_id(tree, 0x1052)) {
    if (ptxtree::read_pt_string(lane->parts[0]->data, 0).text != "F") continue;
    ++lanes;
    EXPECT_EQ(ptxtree::children_with_id(*lane, 0x1050).size(), 4u);
  }
  EXPECT_EQ(lanes, 6u);
}

// A plan a full session has no room for is named and dropped from the pass record, so that the
// track order plans only the tracks made; the writer goes on and counts what it wrote.
TEST_F(WriteWide, a_full_session_takes_no_plan) {
  testing::SessionForm form;
  for (int k = 0; k < 255; ++k) form.tracks.push_back({0, "T" + std::to_string(k), 1, 0});
  session_ = testing::session_stored(form);
  const Bytes full = session_;
  mm2ptx::WideTrack p = plan("Surround");
  p.label = "track 2 'Surround'";
  p.clips.resize(2);
  result_.wide_tracks = {p};
  ASSERT_EQ(run(), 1) << error_;
  EXPECT_EQ(session_, full);
  EXPECT_TRUE(result_.wide_tracks.empty());
  EXPECT_TRUE(result_.steps.empty());
  EXPECT_EQ(notes_, (Lines{"Track NOT WRITTEN (track 2 'Surround'): the session already holds 255 "
                           "tracks, the most a Pro Tools session holds (each track's number is "
                           "one byte of the session's track list), so its 5.1 wide track "
                           "'Surround' is not made and none of its 2 clip(s) is written",
                           "Wide tracks: 0 written"}));
}

TEST_F(WriteWide, nothing_to_do_and_failures) {
  session_ = testing::shipped_empty();
  const Bytes empty = session_;
  ASSERT_EQ(run(), 1);
  EXPECT_TRUE(notes_.empty());
  EXPECT_TRUE(result_.steps.empty());
  EXPECT_EQ(session_, empty);
  // Without a machine nothing is done either.
  result_.wide_tracks = {plan("A")};
  mm2ptx::ClipResult no_opts;
  no_opts.wide_tracks = result_.wide_tracks;
  EXPECT_EQ(mmwide::write_wide(session_, notes_, error_, no_opts), 1);
  EXPECT_EQ(session_, empty);

  // The second plan fails: the first track and its record stay, no summary note.
  mm2ptx::WideTrack bad = plan("B");
  bad.parts = {wide_part("b", 0, 10, {0, 5})};
  result_.wide_tracks = {plan("A"), bad};
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(error_, "addwide: clips would overlap on b'B' (0..10 and 5..15): not taught");
  ASSERT_EQ(result_.steps.size(), 1u);
  EXPECT_EQ(result_.steps[0].args[1], "A");
  EXPECT_NE(notes_.back().rfind("Wide tracks: ", 0), 0u);
  EXPECT_EQ(testing::tracks_of(session_), (Lines{"A:audio", "B:audio"}));

  // A muted position named twice is written once: the mute read-back fails.
  session_ = empty;
  result_ = mm2ptx::ClipResult();
  mm2ptx::WideTrack twice = plan("T");
  twice.muted_spans = {{0, 1000}, {0, 1000}};
  result_.wide_tracks = {twice};
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(error_,
            "addwide: the written session, read back, does not hold the wide track 'T''s 2 muted "
            "clip(s) on each of its 6 playlists");
  // Fades without a fade step.
  session_ = empty;
  result_ = mm2ptx::ClipResult();
  mm2ptx::WideTrack faded = plan("F");
  faded.fade_requests = {"x"};
  result_.wide_tracks = {faded};
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(error_, "addwide: NotImplementedError: addfades");
  // A track count the wide-track step was not taught.
  session_ = empty;
  result_ = mm2ptx::ClipResult();
  mm2ptx::WideTrack nine = plan("N");
  nine.channels = 9;
  result_.wide_tracks = {nine};
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(error_, "addwide: a track of 9 channels: 3 to 8 were taught");
  EXPECT_EQ(session_, empty);
}

}  // namespace
}  // namespace korrin
