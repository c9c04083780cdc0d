// The mono clip writer and the step "addclips" on sessions made from the shipped template: a WAV
// made with sox added with its path, record and whole-file clip, PARTs placed as clips, OUT read
// back through the clip index; the refusals of the arguments, the track and the placements; the
// writer context's GUIDs and ids.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "clips/ptx_addclips.h"
#include "tracks/ptx_addtracks.h"
#include "media/ptx_audioprobe.h"
#include "session/ptx_clipindex.h"
#include "session/ptx_cliplist.h"
#include "clips/ptx_parttext.h"
#include "session/ptx_ptxtree.h"
#include "support/session_builder.h"
#include "support/support.h"
#include "support/volume_machine.h"

namespace korrin {
namespace {

using testing::failure_of;
using testing::VolumeMachine;

const std::vector<std::int32_t> kMono = {1};
constexpr const char* kWavPath = "D:\\Sessions\\Song\\Audio Files\\take.wav";

Bytes template_session() {
  return testing::read_file(std::string(KORRIN_SOURCE_DIR) + "/data/faltrix_empty_48k24.ptx");
}

// A session of one mono track "Audio 1", made from the shipped template as the clips element
// makes it.
const Bytes& one_mono_track() {
  static const Bytes out = [] {
    std::vector<addtracks::NewTrackReport> reports;
    return addtracks::add_tracks(template_session(), {{"Audio 1", 1}}, reports);
  }();
  return out;
}

// The session with the tag of the save id at the start of the 0x2067 (the u32 at +8) replaced;
// a tag above the one of the session's other save id makes it the largest.
Bytes with_save_tag(const Bytes& in, std::uint32_t tag) {
  Tree tree;
  Bytes plain;
  ptxtree::load_proven(tree, in, plain);
  Bytes& run = ptxtree::run_at(*tree.find_top_level(0x2067), 0, "0x2067")->data;
  run.replace(8, 4, compat::pack_u32_le(tag));
  return ptxtree::save_or_raise(tree);
}

// The clips and rows of the session's playlist "Audio 1" as read back by the clip index: one
// line per row (its start, clip number, the clip's name, start and length), then the clip list
// and the track's two holds-clips bytes.
std::string read_back(const Bytes& session) {
  Tree tree;
  Bytes plain;
  ptxtree::load_proven(tree, session, plain);
  std::uint64_t end = 0;
  std::string reason;
  EXPECT_TRUE(tree.coverage(end, reason)) << reason;
  const ClipIndex index = make_clip_index(tree, plain);
  ClipStore store;
  const ClipList list = read_clip_list(*index.clip_list, store);
  std::string out;
  for (const ClipIndexPlaylist& p : index.playlists) {
    if (p.name != "Audio 1") continue;
    for (const Node* row : p.block->parts) {
      if (!row->is_block()) continue;
      const Bytes& run = ptxtree::first_104f_run(*row)->data;
      const std::uint32_t number = compat::read_u32_le(run.data() + 2);
      const ClipRecord& c = *list.at(number);
      out += compat::str_u64(compat::struct_unpack_u64_le(run, 7)) + " clip " +
             compat::str_u64(number) + " " + c.name + " " + c.start.digits + "+" + c.length.digits +
             "\n";
    }
  }
  for (const ClipRecord* c : list)
    out += "clip " + c->name + " file " + compat::str_u64(c->file_number) + " head " +
           compat::hex(c->head) + "\n";
  for (const ClipIndexTrack& t : index.tracks)
    for (const Node* run : t.runs) out += "holds clips " + compat::str_u64(run->data[6]) + "\n";
  return out;
}

class Addclips : public ::testing::Test {
 protected:
  // One second of a mono 24-bit 48 kHz sine made with sox, on the machine's drive D:.
  void SetUp() override {
    const std::string path = (tmp_.path() / "take.wav").string();
    ASSERT_TRUE(testing::run_program(
        {"sox", "-n", "-r", "48000", "-b", "24", "-c", "1", path, "synth", "1", "sine", "440"}));
    machine_.drives["D:"] = {"Media", 0x44332211};
    machine_.add_file(kWavPath, testing::read_file(path), 1000, 900);
    probe_ = probe_audio_file(machine_, kWavPath, kMono);
  }
  std::vector<PartSpec> parts(const std::vector<std::string>& texts) {
    std::vector<PartSpec> out;
    for (const std::string& t : texts) out.push_back(parse_part(t, facts_));
    return out;
  }
  // The notes of add_clips_mono on the session.
  std::vector<std::string> notes(const Bytes& in, const std::vector<std::string>& texts,
                                 std::optional<Bytes> playlist = std::nullopt,
                                 std::optional<std::int32_t> side = std::nullopt) {
    Tree tree;
    Bytes plain;
    ptxtree::load_proven_for(in, tree, plain, "addclips");
    addclips::ClipsReport report;
    addclips::add_clips_mono(machine_, tree, plain, in, probe_, "Audio 1", parts(texts), facts_,
                             report, playlist, side);
    return report.notes;
  }
  Bytes run(const Bytes& in, const std::vector<std::string>& texts) {
    return addclips::run_mono(machine_, in, probe_, "Audio 1", parts(texts), facts_);
  }

  testing::TempDir tmp_;
  VolumeMachine machine_{VolumeMachine::Form::windows};
  AudioProbe probe_;
  PartFacts facts_;
};

const std::vector<std::string> kTwoClips = {"Verse=1000+12000@48000", "Chorus=20000+8000@0,96000"};

TEST_F(Addclips, a_new_file_and_two_clips_on_a_mono_track) {
  const Bytes in = one_mono_track();
  EXPECT_EQ(probe_.frames, 48000u);
  EXPECT_EQ(
      notes(in, kTwoClips),
      (std::vector<std::string>{
          "0x2519 header: the u16 list before the track count [1, 2] -> [1, 2, 3]",
          "0x2519 media run: bit depths [32] -> [24, 32], channel counts [1, 2] -> [1, 2]",
          "0x0f3d count 0 -> 1; the new volume 'd:\\\\' at place 0",
          "index: the entry for 0x0f3d gains a record for the new 0x0f3c",
          "0x1004 count 0 -> 1; 0x103a 0 -> 5 entries: a tree built from nothing: its folder, the "
          "file, the volume, the folders from the root down [I]",
          "the new 0x1003 is number 0 of the 0x1003 list and starts with 1, its entry's place in "
          "0x103a",
          "0x262a count 0 -> 1; the clip goes in at place 0",
          "0x262a count 1 -> 3; new clips at places 1 (Verse), 0 (Chorus) of the list",
          "0x1052 of 'Audio 1': count 0 -> 3, in the order of their start: +0 'Chorus' (clip 0); "
          "+48000 'Verse' (clip 1); +96000 'Chorus' (clip 0)",
          "0x251a of 'Audio 1', both sets: byte 6 of the last run 0 -> 1"}));

  const Bytes out = run(in, kTwoClips);
  EXPECT_EQ(read_back(out),
            "0 clip 0 Chorus 20000+8000\n"
            "48000 clip 1 Verse 1000+12000\n"
            "96000 clip 0 Chorus 20000+8000\n"
            "clip Chorus file 0 head 0020202208\n"
            "clip Verse file 0 head 0020202208\n"
            "clip take file 0 head 0000200000\n"
            "holds clips 1\n"
            "holds clips 1\n");
  // The file is now the session's file 0; a rerun on the same IN writes the same bytes.
  Tree tree;
  Bytes plain;
  ptxtree::load_proven(tree, out, plain);
  const addclip2::WavEntry held = addclip2::check_wav_entry(make_clip_index(tree, plain), probe_);
  EXPECT_TRUE(held.held);
  EXPECT_EQ(held.file_number, 0u);
  EXPECT_EQ(out, run(in, kTwoClips));
  EXPECT_EQ(in, one_mono_track());
}

TEST_F(Addclips, a_second_call_reuses_the_file_and_its_clips) {
  const Bytes first = run(one_mono_track(), kTwoClips);
  // The same PARTs again: every clip is found, then the placements equal the held ones.
  EXPECT_EQ(failure_of([&] { run(first, kTwoClips); }),
            "Refuse: clips would overlap on 'Audio 1' (0..8000 and 0..8000): not taught");
  // New placements of a held clip and the whole-file clip, touching the held rows.
  EXPECT_EQ(notes(first, {"Chorus=20000+8000@8000", "take=0+48000@104000"}),
            (std::vector<std::string>{
                "IN holds the WAV already, as file 0 of the 0x1003 list: nothing added for it",
                "'Chorus' is in the clip list already", "'take' is the whole-file clip",
                "0x104f clip numbers already in IN: 0 moved up, 3 left, 0 of other lists (fades, "
                "lanes named ?) left",
                "0x1052 of 'Audio 1': count 3 -> 5, in the order of their start: 0 'Chorus' (clip "
                "0); +8000 'Chorus' (clip 0); 48000 'Verse' (clip 1); 96000 'Chorus' (clip 0); "
                "+104000 'take' (clip 2)"}));
  // A clip whose name sorts first moves every held row up by one.
  EXPECT_EQ(notes(first, {"Alpha=0+100@200000"}),
            (std::vector<std::string>{
                "IN holds the WAV already, as file 0 of the 0x1003 list: nothing added for it",
                "0x262a count 3 -> 4; new clips at places 0 (Alpha) of the list",
                "0x104f clip numbers already in IN: 3 moved up, 0 left, 0 of other lists (fades, "
                "lanes named ?) left",
                "0x1052 of 'Audio 1': count 3 -> 4, in the order of their start: 0 'Chorus' (clip "
                "1); 48000 'Verse' (clip 2); 96000 'Chorus' (clip 1); +200000 'Alpha' (clip 0)"}));
  const Bytes moved = run(first, {"Alpha=0+100@200000"});
  EXPECT_EQ(read_back(moved),
            "0 clip 1 Chorus 20000+8000\n"
            "48000 clip 2 Verse 1000+12000\n"
            "96000 clip 1 Chorus 20000+8000\n"
            "200000 clip 0 Alpha 0+100\n"
            "clip Alpha file 0 head 0000100008\n"
            "clip Chorus file 0 head 0020202208\n"
            "clip Verse file 0 head 0020202208\n"
            "clip take file 0 head 0000200000\n"
            "holds clips 1\n"
            "holds clips 1\n");
}

TEST_F(Addclips, a_later_track_of_several_and_a_track_added_after) {
  std::vector<addtracks::NewTrackReport> reports;
  const Bytes in = addtracks::add_tracks(template_session(),
                                         {{"Audio 1", 1}, {"Audio 2", 1}, {"St", 2}}, reports);
  const Bytes out =
      addclips::run_mono(machine_, in, probe_, "Audio 2", parts({"A=0+10@0"}), facts_);
  const Bytes more =
      addclips::run_mono(machine_, out, probe_, "Audio 1", parts({"B=0+10@5"}), facts_);
  Tree tree;
  Bytes plain;
  ptxtree::load_proven(tree, more, plain);
  const ClipIndex index = make_clip_index(tree, plain);
  std::string holds;
  for (const ClipIndexTrack& t : index.tracks) holds += compat::str_u64(t.runs[0]->data[6]);
  EXPECT_EQ(holds, "110");
  EXPECT_EQ(index.clip_count, 3u);
  // The session with clips takes one more track.
  EXPECT_EQ(failure_of([&] {
              addtracks::add_tracks(more, {{"Audio 4", 1}}, reports);
            }),
            "no failure");
}

TEST_F(Addclips, one_side_of_a_stereo_track) {
  std::vector<addtracks::NewTrackReport> reports;
  const Bytes in = addtracks::add_tracks(template_session(), {{"Audio 1", 2}}, reports);
  const std::vector<std::string> n = notes(in, {"A=0+100@10"}, std::nullopt, 1);
  EXPECT_EQ(std::vector<std::string>(n.end() - 3, n.end()),
            (std::vector<std::string>{
                "0x262a count 1 -> 2; new clips at places 0 (A) of the list",
                "0x1052 of 'Audio 1': count 0 -> 1, in the order of their start: +10 'A' (clip 0)",
                "0x251a of 'Audio 1', both sets: byte 6 of the last run 0 -> 1"}));
  Tree tree;
  Bytes plain;
  ptxtree::load_proven_for(in, tree, plain, "addclips");
  addclips::ClipsReport report;
  const ClipIndex index =
      addclips::add_clips_mono(machine_, tree, plain, in, probe_, "Audio 1", parts({"A=0+100@10"}),
                               facts_, report, std::nullopt, 1);
  ASSERT_EQ(index.playlists.size(), 2u);
  EXPECT_EQ(index.playlists[0].block->parts.size(), 1u);  // the left channel keeps no row
  EXPECT_EQ(index.playlists[1].block->parts.size(), 3u);
  // 0x0f3c; 0x1003 > 0x1001, 0x1033, 0x2106 > 0x4301; two 0x2629 > 0x2628, 0x4403 > 0x1000;
  // 0x1050 > 0x104f.
  EXPECT_EQ(report.blocks_added, 1u + 5u + 4u + 4u + 2u);
}

TEST_F(Addclips, a_stretched_clip_with_a_pitch) {
  const Bytes out = run(one_mono_track(), {"S=1000+1000~2000~500/250~1500/800^1.5@0"});
  // On the track the clip lasts its played length: a placement from 2000 on touches it.
  const std::vector<std::string> again = notes(out, {"S=1000+1000~2000~500/250~1500/800^1.5@2000"});
  EXPECT_EQ(again.at(1), "'S' is in the clip list already");
  EXPECT_EQ(failure_of([&] { run(out, {"S=1000+1000~2000~500/250~1500/800^1.5@1999"}); }),
            "Refuse: clips would overlap on 'Audio 1' (0..2000 and 1999..3999): not taught");
  // Another pitch, node or played length is another clip of the same name.
  for (const char* other :
       {"S=1000+1000~2000~500/250~1500/800^2.5@5000", "S=1000+1000~2000~500/251~1500/800^1.5@5000",
        "S=1000+1000~2001~500/250~1500/800^1.5@5000", "S=1000+1000@5000"}) {
    SCOPED_TRACE(other);
    facts_ = {};
    EXPECT_EQ(failure_of([&] { run(out, {other}); }),
              "Refuse: the clip list already holds a clip named 'S' that is not this part");
  }
}

TEST_F(Addclips, refusals) {
  const Bytes in = one_mono_track();
  const struct {
    const char* name;
    std::vector<std::string> parts;
    const char* message;
  } cases[] = {
      {"two parts of one name", {"A=0+10@0", "A=10+10@20"}, "Refuse: two PARTs have one name"},
      {"a length of 0",
       {"A=0+0@0"},
       "Refuse: part 'A', 0+0, does not lie inside the file (48000 samples)"},
      {"past the end",
       {"A=40000+8001@0"},
       "Refuse: part 'A', 40000+8001, does not lie inside the file (48000 samples)"},
      {"a start of 20 digits",
       {"A=10000000000000000000+1@0"},
       "Refuse: part 'A', 10000000000000000000+1, does not lie inside the file (48000 samples)"},
      {"a position of 2^32",
       {"A=0+10@4294967296"},
       "Refuse: a start on the track takes more than 4 bytes: not taught"},
      {"the whole-file name for a part",
       {"take=0+100@0"},
       "Refuse: 'take' is the name of the whole-file clip: give it as 0+48000"},
      {"overlapping parts",
       {"A=0+10000@0", "B=0+10000@5000"},
       "Refuse: clips would overlap on 'Audio 1' (0..10000 and 5000..15000): not taught"},
      {"a stretched whole-file clip",
       {"take=0+48000~96000@0"},
       "Refuse: the whole-file clip cannot be the stretched one"},
      {"a played length past 40 bits",
       {"S=0+100~549755813888@0"},
       "Refuse: a stretch map's numbers do not fit its fields"},
      {"a node past 64 bits among five",
       {"S=0+1000~2000~1/1~2/2~3/3~4/4~99999999999999999999/5@0"},
       "Refuse: a stretch map's nodes do not rise in place and in the file: [(0, 0), (1, 1), (2, "
       "2), (3, 3), (4, 4), (99999999999999999999, 5)]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    facts_ = {};
    EXPECT_EQ(failure_of([&] { run(in, c.parts); }), c.message);
  }
  // Touching placements and a part that ends on the file's last frame pass.
  EXPECT_EQ(failure_of([&] { run(in, {"A=0+10000@0", "B=38000+10000@10000"}); }), "no failure");
  // A position of 2^32 - 1 passes.
  EXPECT_EQ(failure_of([&] { run(in, {"A=0+1@4294967295"}); }), "no failure");

  // The track.
  const auto on_track = [&](std::string_view track, std::optional<Bytes> playlist,
                            std::optional<std::int32_t> side) {
    Tree tree;
    Bytes plain;
    ptxtree::load_proven(tree, in, plain);
    addclips::ClipsReport report;
    addclips::add_clips_mono(machine_, tree, plain, in, probe_, track, parts({"A=0+10@0"}), facts_,
                             report, playlist, side);
  };
  EXPECT_EQ(failure_of([&] { on_track("Audio 2", std::nullopt, std::nullopt); }),
            "Refuse: 0 tracks are named 'Audio 2'");
  EXPECT_EQ(failure_of([&] { on_track("Audio 1", std::nullopt, 0); }),
            "Refuse: track b'Audio 1' is not one stereo 0x1014 (channels: [1])");
  EXPECT_EQ(failure_of([&] { on_track("Audio 1", std::nullopt, 2); }), "Refuse: --side is 0 or 1");
  EXPECT_EQ(failure_of([&] { on_track("Audio 1", Bytes("Audio 1"), std::nullopt); }),
            "Refuse: the playlist b'Audio 1' is a track's own");
  EXPECT_EQ(failure_of([&] { on_track("Audio 1", Bytes("Audio 1.01"), std::nullopt); }),
            "Refuse: the playlist b'Audio 1.01' is not one mono 0x1014 (channels: None)");

  // A file of another rate.
  probe_.rate = 44100;
  EXPECT_EQ(failure_of([&] { run(in, {"A=0+10@0"}); }),
            "Refuse: the WAV is 44100 Hz and the session 48000 Hz");
}

TEST_F(Addclips, a_save_id_tag_holding_0x5a_is_refused_at_once) {
  // The file is new: its file number cannot be written.
  const Bytes marked = with_save_tag(one_mono_track(), 0xdb985a10);
  EXPECT_EQ(failure_of([&] { run(marked, {"A=0+10@0"}); }),
            "Refuse: the save id's tag 3684194832 holds the byte 0x5a: no file number can be made "
            "from it");
  // The file is held: no clip id can be written.
  const Bytes held = with_save_tag(run(one_mono_track(), {"A=0+10@0"}), 0xdb985a10);
  EXPECT_EQ(failure_of([&] { run(held, {"B=0+10@100"}); }),
            "Refuse: the save id's tag 3684194832 holds the byte 0x5a: no clip id can be made "
            "from it");
}

TEST(addclips_context, ids_and_guids) {
  addclips::WriterContext c;
  c.seed = "seed";
  c.id_tag = 7;
  c.id_counter = 0x00005a00 - 2;
  const Bytes head = compat::pack_u32_le(42) + compat::pack_u32_le(7);
  // Numbers holding 0x5a are passed over; numbers the session uses with the tag too.
  const Bytes session = "xx" + head + compat::pack_u32_le(0x5b00) + "yy";
  c.session_bytes = session;
  EXPECT_EQ(addclips::fresh_id(c), head + compat::pack_u32_le(0x59ff));
  EXPECT_EQ(addclips::fresh_id(c), head + compat::pack_u32_le(0x5b01));
  // Reserved ids are never handed out.
  c.made.insert(head + compat::pack_u32_le(0x5b02));
  EXPECT_EQ(addclips::fresh_id(c), head + compat::pack_u32_le(0x5b03));

  // GUIDs: version and variant bits, no 0x5a, distinct, and the same from the same seed.
  addclips::WriterContext d;
  d.seed = "seed";
  std::vector<Bytes> guids;
  for (int i = 0; i < 300; ++i) guids.push_back(addclips::new_clip_guid(d));
  addclips::WriterContext e;
  e.seed = "seed";
  for (const Bytes& g : guids) {
    EXPECT_EQ(g.size(), 16u);
    EXPECT_EQ(g.find('\x5a'), Bytes::npos);
    EXPECT_EQ(static_cast<unsigned char>(g[7]) >> 4, 4);
    EXPECT_EQ(static_cast<unsigned char>(g[8]) >> 6, 2);
    EXPECT_EQ(addclips::new_clip_guid(e), g);
  }
  EXPECT_EQ(d.made.size(), 300u);
  EXPECT_GT(d.guid_counter, 300u);  // some digests held 0x5a and were passed over

  // A tag holding 0x5a.
  addclips::WriterContext f;
  f.id_tag = 0x125a;
  EXPECT_EQ(failure_of([&] { addclips::fresh_id(f); }),
            "Refuse: the save id's tag 4698 holds the byte 0x5a: no clip id can be made from it");
}

}  // namespace
}  // namespace korrin
