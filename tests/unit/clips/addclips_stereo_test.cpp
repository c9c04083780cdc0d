// The stereo clip writer: the parts of a two-channel file as left and right clips on the two
// playlists of a stereo track, read back from OUT; the whole-file pair, the file's two-channel
// marks, the notes, and its refusals. Then the clip steps on those clips: mute, lock, colour
// and clip gain (setclips), Elastic Audio (setelastic), and alternate playlists made (addalts)
// and filled by the mono and the stereo writer.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "clips/ptx_addalts.h"
#include "clips/ptx_addclips.h"
#include "tracks/ptx_addtracks.h"
#include "media/ptx_audioprobe.h"
#include "session/ptx_clipindex.h"
#include "session/ptx_cliplist.h"
#include "clips/ptx_parttext.h"
#include "session/ptx_ptxtree.h"
#include "session/ptx_sessread.h"
#include "clips/ptx_setclips.h"
#include "clips/ptx_setelastic.h"
#include "support/audio_builder.h"
#include "support/session_builder.h"
#include "support/support.h"
#include "support/volume_machine.h"

namespace korrin {
namespace {

using testing::failure_of;
using testing::VolumeMachine;

// Ends in a backslash because file names are appended to it directly.
constexpr const char* kFolder = "D:\\Sessions\\Song\\Audio Files\\";

// A session made from the shipped template with the tracks, as the clips element makes it.
Bytes session_of(const std::vector<addtracks::PlannedTrack>& tracks) {
  // The template is read from the source tree, so the tests do not depend on the folder they are
  // run from.
  const Bytes in =
      testing::read_file(std::string(KORRIN_SOURCE_DIR) + "/data/faltrix_empty_48k24.ptx");
  // add_tracks fills this, but the tests only need the bytes it returns.
  std::vector<addtracks::NewTrackReport> reports;
  return addtracks::add_tracks(in, tracks, reports);
}

// Bass (stereo), Kick (mono) and Keys (stereo).
const Bytes& three_tracks() {
  // Made once and shared, as adding the tracks means loading and writing a whole session. It is
  // constant, so one test cannot change what the next one starts from.
  static const Bytes out = session_of({{"Bass", 2}, {"Kick", 1}, {"Keys", 2}});
  return out;
}

// OUT read afresh: its clip list, each playlist's rows, the flags of its tracks.
struct ReadBack {
  Tree tree;
  Bytes plain;
  ClipIndex index;
  // Filled by read_clip_list along with clips, whose elements are pointers to records. It is kept
  // beside them for as long as the list is used.
  ClipStore store;
  ClipList clips;
  explicit ReadBack(const Bytes& out) {
    // The steps build on each other: the index is made from the tree and the plain bytes, and the
    // clip list is then read from the block the index found.
    ptxtree::load_or_raise(tree, out, plain);
    index = make_clip_index(tree, plain);
    clips = read_clip_list(*index.clip_list, store);
  }
  // In list order, which is also the numbering of the clips: a row names its clip by the position
  // in this list.
  std::vector<Bytes> names() const {
    std::vector<Bytes> out;
    for (const ClipRecord* c : clips) out.push_back(c->name);
    return out;
  }
  // Throws if the name is missing, so a test fails with that name and does not go on with a clip
  // that is not there.
  const ClipRecord& clip(const Bytes& name) const {
    for (const ClipRecord* c : clips)
      if (c->name == name) return *c;
    throw std::runtime_error("no clip " + name);
  }
  // The rows of the k-th playlist of the name as "clip name@start".
  std::vector<std::string> rows(const Bytes& playlist, std::size_t k) const {
    // A stereo track has two playlists of the same name, so k picks the channel: 0 the left, 1 the
    // right. The order is that of the index.
    std::vector<const ClipIndexPlaylist*> named;
    for (const ClipIndexPlaylist& p : index.playlists)
      if (p.name == playlist) named.push_back(&p);
    std::vector<std::string> out;
    // Each 0x1050 is one row. The at() raises if the session has no k-th playlist of this name.
    for (const Node* row : ptxtree::children_with_id(*named.at(k)->block, 0x1050)) {
      const Bytes& run = ptxtree::children_with_id(*row, 0x104f)[0]->parts[0]->data;
      // In the 0x104f run the clip number is the 32-bit value at byte 2 and the start the 64-bit
      // value at byte 7. The number is turned into a name through the list read from the same
      // session, so the expectations hold even after clips are renumbered.
      const std::uint32_t number = compat::read_u32_le(run.data() + 2);
      out.push_back(clips.at(number)->name + "@" +
                    compat::str_u64(compat::struct_unpack_u64_le(run, 7)));
    }
    return out;
  }
  // Byte 6 of the last run of the track's 0x251a in both sets.
  std::vector<int> flags(const Bytes& track) const {
    // The signed byte is widened to int for the comparison. A track that is not found gives an
    // empty list, which equals none of the expected pairs.
    for (const ClipIndexTrack& t : index.tracks)
      if (t.name == track) return {t.runs[0]->data[6], t.runs[1]->data[6]};
    return {};
  }
  // The file record's 0x2106 of the first file.
  const Node& record_2106() const {
    // The path is top-level 0x1004, first 0x1003, first 0x2106; the at() calls raise if either of
    // the last two is missing.
    const Node* files = tree.find_top_level(0x1004);
    const Node* record = ptxtree::children_with_id(*files, 0x1003).at(0);
    return *ptxtree::children_with_id(*record, 0x2106).at(0);
  }
};

// OUT after one edit of its parsed tree, written with its index; the edit gets the tree's clip
// index and list, read before it.
using Edit = std::function<void(Tree&, ClipIndex&, const ClipList&)>;
Bytes edited(const Bytes& out, const Edit& edit) {
  // Only the plain bytes are kept from this first reading; its tree goes away with the temporary.
  const Bytes plain = ReadBack(out).plain;
  return testing::stored_after_plain(plain, [&](Tree& t) {
    // The index is made again from the tree that is handed in. Pointers from the first reading
    // would lead into another tree, and edits through them would not reach the bytes written.
    // Being made before the edit, it also lets an edit break a form that make_clip_index refuses.
    ClipIndex index = make_clip_index(t, plain);
    // Has to outlive the call of edit, which works on the records of the list.
    ClipStore store;
    const ClipList clips = read_clip_list(*index.clip_list, store);
    edit(t, index, clips);
  });
}

// Gives the clip's own block inside the tree being edited, so a change to it ends up in the
// written session.
Node* clip_block(const ClipList& clips, const Bytes& name) {
  for (const ClipRecord* c : clips)
    if (c->name == name) return c->clip;
  throw std::runtime_error("no clip " + name);
}
// The channel in the clip's 48-byte run, written as it stands (the writers' setter refuses a
// clip that is not on channel 0).
void put_channel(const ClipList& clips, const Bytes& name, std::uint32_t channel) {
  // The channel is the 32-bit value at byte 4, so channel 1 puts 01 00 00 00 into bytes 4 to 7.
  // Four bytes replace four, and the run keeps its length.
  clip_block(clips, name)->parts[1]->data.replace(4, 4, testing::le32(channel));
}
// Counts playlists of one name as ReadBack::rows does, but returns the block itself so that an
// edit can change it.
Node* playlist(const ClipIndex& index, const Bytes& name, std::size_t k) {
  std::vector<Node*> named;
  for (const ClipIndexPlaylist& p : index.playlists)
    if (p.name == name) named.push_back(p.block);
  return named.at(k);
}

// Holds a stand-alone file system with one stereo and one mono file, and runs the two writers on
// sessions in memory. The state is shared between calls: parts() replaces facts_, and stereo()
// replaces report_, so notes and labels are those of the last stereo call. mono() keeps its report
// to itself and leaves report_ alone.
class AddclipsStereo : public ::testing::Test {
 protected:
  void SetUp() override {
    // kFolder lies on D:, so the machine needs that drive for the files added below.
    machine_.drives["D:"] = {"Media", 0x44332211};
    // Two seconds of silence in 24 bits on two channels, and one second on one channel.
    machine_.add_file(std::string(kFolder) + "bass.wav",
                      testing::wav_file(1, 2, 48000, 24, std::string(96000 * 6, '\0')), 1000, 900);
    // One channel of 24 bits takes 3 bytes a frame, so 48000 * 3 = 144000 bytes is one second. The
    // stereo file takes 6 bytes a frame: 96000 * 6 = 576000 bytes is two seconds, which makes
    // 96000 the file length that the tests count with.
    machine_.add_file(std::string(kFolder) + "kick.wav",
                      testing::wav_file(1, 1, 48000, 24, std::string(48000 * 3, '\0')), 1000, 900);
    // Both files are probed once here, and the writers are given the result. The number in braces
    // is the channel count of the file at hand.
    stereo_ = probe_audio_file(machine_, std::string(kFolder) + "bass.wav", {2});
    mono_ = probe_audio_file(machine_, std::string(kFolder) + "kick.wav", {1});
  }
  // parse_part returns a part and also puts what goes beside it, such as a played length, into
  // facts_. The two belong together: parts from one call must not be written with the facts of
  // another.
  std::vector<PartSpec> parts(const std::vector<std::string>& texts) {
    // Emptied first, so a played length given in an earlier call does not stick to a part of the
    // same name.
    facts_ = PartFacts{};
    std::vector<PartSpec> out;
    for (const std::string& t : texts) out.push_back(parse_part(t, facts_));
    return out;
  }
  // add_clips_stereo between the proving load and the checked write, as the clips element
  // calls it for a playlist named apart; the report is kept.
  Bytes stereo(const Bytes& in, const Bytes& track, const std::vector<std::string>& texts,
               const std::optional<Bytes>& playlist = std::nullopt) {
    Tree tree;
    Bytes plain;
    ptxtree::load_proven_for(in, tree, plain, "addstereo");
    // Taken before anything is added, because write_checked is given this count together with the
    // number of blocks the writer says it added.
    const std::uint64_t before = tree.block_count;
    // A new report for each call. When the writer refuses, what it noted up to that point stays in
    // the member, and some tests read it after the refusal.
    report_ = addclips::StereoReport{};
    // Has to run before the writer is called, since it is what fills facts_.
    const std::vector<PartSpec> p = parts(texts);
    addclips::add_clips_stereo(machine_, tree, plain, in, stereo_, track, p, facts_, report_,
                               playlist);
    // Reached only if the writer did not refuse, so a refusal leaves no bytes behind, only the
    // report.
    return ptxtree::write_checked(tree, before, report_.blocks_added, "addstereo");
  }
  // The mono writer on a playlist named apart, the same way.
  Bytes mono(const Bytes& in, const Bytes& track, const std::vector<std::string>& texts,
             const std::optional<Bytes>& playlist = std::nullopt) {
    Tree tree;
    Bytes plain;
    ptxtree::load_proven_for(in, tree, plain, "addclips");
    const std::uint64_t before = tree.block_count;
    // Local, unlike in stereo(): after a mono call, notes_from() and labels() still speak of the
    // last stereo one.
    addclips::ClipsReport report;
    const std::vector<PartSpec> p = parts(texts);
    addclips::add_clips_mono(machine_, tree, plain, in, mono_, track, p, facts_, report, playlist,
                             std::nullopt);
    return ptxtree::write_checked(tree, before, report.blocks_added, "addclips");
  }
  // The notes from the first one that begins with the text.
  std::vector<std::string> notes_from(std::string_view text) const {
    // If no note begins with the text the result is empty, so a missing note fails the comparison
    // and does not raise. Starting at a chosen note lets a test pass over the earlier ones it does
    // not check.
    const auto at = std::find_if(report_.notes.begin(), report_.notes.end(),
                                 [&](const std::string& n) { return n.starts_with(text); });
    return {at, report_.notes.end()};
  }
  // The labels in the order the blocks were added, which is the order some tests compare.
  std::vector<std::string> labels() const {
    std::vector<std::string> out;
    for (const addclip2::AddedBlock& a : report_.added) out.push_back(a.label);
    return out;
  }
  // Verse at 48000, Chorus at 0 and 96000 on Bass, the file added.
  Bytes first_clips(const Bytes& in) {
    // Bass ends up with three placements, not two, because Chorus has two positions. They fill 0
    // to 8000, 48000 to 60000 and 96000 to 104000; tests that add more have to stay clear of these
    // ranges or touch them on purpose.
    return stereo(in, "Bass", {"Verse=1000+12000@48000", "Chorus=20000+8000@0,96000"});
  }

  VolumeMachine machine_{VolumeMachine::Form::windows};
  AudioProbe stereo_;
  AudioProbe mono_;
  PartFacts facts_;
  addclips::StereoReport report_;
};

TEST_F(AddclipsStereo, a_new_file_on_an_empty_stereo_track) {
  // Two parts become four clips, and the whole-file pair makes six. Three placements on two
  // channels make six rows, each naming one clip of its own channel.
  const Bytes out = first_clips(three_tracks());
  EXPECT_EQ(
      notes_from("the new file's 0x2106"),
      (std::vector<std::string>{
          "the new file's 0x2106: +103 of its first run and +17 and +57 of its last set to 1 (a "
          "two-channel file) [SI]",
          "the whole-file clip addclip2 made is the left one, 'bass.L' on channel 0; a second, "
          "'bass.R' on channel 1, is its copy with its own GUID and per-save id [SI]",
          "0x262a: 0 clips in IN, 6 in OUT: 0 Chorus.L, 1 Chorus.R, 2 Verse.L, 3 Verse.R, 4 "
          "bass.L, 5 bass.R",
          "both 0x1052 of 'Bass': count 0 -> 3, in the order of their start: +0 Chorus (clips 0 "
          "and 1); +48000 Verse (clips 2 and 3); +96000 Chorus (clips 0 and 1)",
          "0x251a of 'Bass', both sets: byte 6 of the last run 0 -> 1",
      }));
  // add_file's blocks but its whole-file clip, the pair of whole-file clips, the part clips,
  // then the rows of channel 0 and of channel 1.
  EXPECT_EQ(labels(),
            (std::vector<std::string>{
                "0x0f3c volume", "0x1003 audio file", "0x2629 whole-file clip 'bass.L'",
                "0x2629 whole-file clip 'bass.R'", "0x2629 part 'Verse.L'", "0x2629 part 'Verse.R'",
                "0x2629 part 'Chorus.L'", "0x2629 part 'Chorus.R'", "0x1050 'Chorus.L' at 0",
                "0x1050 'Verse.L' at 48000", "0x1050 'Chorus.L' at 96000", "0x1050 'Chorus.R' at 0",
                "0x1050 'Verse.R' at 48000", "0x1050 'Chorus.R' at 96000"}));
  // bass.L is absent because adding the file already made it; only its right-hand copy counts as
  // new here. The parts stand in the order asked for, while the clip list itself is sorted by
  // name.
  std::vector<Bytes> made;
  for (const ClipRecord* c : report_.new_clips) made.push_back(c->name);
  EXPECT_EQ(made, (std::vector<Bytes>{"bass.R", "Verse.L", "Verse.R", "Chorus.L", "Chorus.R"}));
  // Placements are kept in the order of their start: Chorus at 0, Verse at 48000, Chorus at 96000.
  // So number 1 is Verse, although it was asked for first.
  ASSERT_EQ(report_.placements.size(), 3u);
  EXPECT_EQ(report_.placements[1].left_name, "Verse.L");
  EXPECT_EQ(report_.placements[1].right_name, "Verse.R");
  // Start and length are those inside the file, 1000 and 12000; only the position refers to the
  // timeline.
  EXPECT_EQ(report_.placements[1].left_start.digits, "1000");
  EXPECT_EQ(report_.placements[1].left_length.digits, "12000");
  EXPECT_EQ(report_.placements[1].position, 48000u);
  EXPECT_TRUE(report_.placements[1].has_file);

  // What OUT holds, read afresh.
  const ReadBack back(out);
  // Sorted by name, so the two sides of each part stand next to each other and Verse comes after
  // Chorus.
  EXPECT_EQ(back.names(),
            (std::vector<Bytes>{"Chorus.L", "Chorus.R", "Verse.L", "Verse.R", "bass.L", "bass.R"}));
  // Left and right rows have the same starts and differ only in the clip they name.
  EXPECT_EQ(back.rows("Bass", 0),
            (std::vector<std::string>{"Chorus.L@0", "Verse.L@48000", "Chorus.L@96000"}));
  EXPECT_EQ(back.rows("Bass", 1),
            (std::vector<std::string>{"Chorus.R@0", "Verse.R@48000", "Chorus.R@96000"}));
  for (const ClipRecord* c : back.clips) {
    SCOPED_TRACE(c->name);
    // The name's ending and the stored channel have to say the same, for the whole-file pair as
    // for the parts.
    EXPECT_EQ(addclips::clip_channel(*c->clip), c->name.ends_with(".R") ? 1u : 0u);
    EXPECT_EQ(c->file_number, 0u);
  }
  EXPECT_EQ(back.clip("bass.R").start.digits, "0");
  // The whole length of the file in frames, as SetUp made it.
  EXPECT_EQ(back.clip("bass.R").length.digits, "96000");
  // The right clip is a copy of the left one, so the heads agree, but the last 16 bytes are its
  // own identifier and must differ.
  EXPECT_EQ(back.clip("bass.R").head, back.clip("bass.L").head);
  EXPECT_NE(back.clip("bass.R").tail16, back.clip("bass.L").tail16);
  // The file counts as identified by its left clip: the report, the added file and the clip read
  // back all have to name the same 16 bytes.
  EXPECT_EQ(report_.whole_file_guid, back.clip("bass.L").tail16);
  EXPECT_EQ(report_.whole_file_guid, report_.added_file.clip_guid);
  const Parts& record = back.record_2106().parts;
  // These three bytes mark the file as a two-channel one. Part 0 is the first run of the record's
  // 0x2106 and part 2 its last set.
  EXPECT_EQ(record[0]->data[103], 1);
  EXPECT_EQ(record[2]->data[17], 1);
  EXPECT_EQ(record[2]->data[57], 1);
  // Both sets have to change together. Keys, which has no clips, shows that only the track asked
  // for is marked.
  EXPECT_EQ(back.flags("Bass"), (std::vector<int>{1, 1}));
  EXPECT_EQ(back.flags("Keys"), (std::vector<int>{0, 0}));
  EXPECT_TRUE(back.rows("Keys", 0).empty());
  // The step is a function of its input.
  const std::vector<PartSpec> p = parts({"Verse=1000+12000@48000", "Chorus=20000+8000@0,96000"});
  // Equal bytes from a second run mean that the new identifiers are the same too, so they cannot
  // come from chance or the time. The call goes through run_stereo, which thereby gives the same
  // session as the load, write and check of the helper.
  EXPECT_EQ(addclips::run_stereo(machine_, three_tracks(), stereo_, "Bass", p, facts_), out);
}

TEST_F(AddclipsStereo, a_listed_file_reuses_its_clips) {
  // The file is in the session already, so the second call adds no volume, file record or
  // whole-file clip. Its first part is new, and its second has the name and the range of the whole
  // file.
  const Bytes in = first_clips(three_tracks());
  // A new part: its clips sort first and every held row moves up by two.
  const Bytes out = stereo(in, "Bass", {"Bridge=30000+1000@200000", "bass=0+96000@300000"});
  EXPECT_EQ(
      report_.notes,
      (std::vector<std::string>{
          "IN holds the WAV already, as file 0 of the 0x1003 list: nothing added for it",
          "0x262a: 6 clips in IN, 8 in OUT: 0 Bridge.L, 1 Bridge.R, 2 Chorus.L, 3 Chorus.R, 4 "
          "Verse.L, 5 Verse.R, 6 bass.L, 7 bass.R",
          "'bass' is the whole-file clip",
          "0x104f clip numbers already in IN: 6 moved, 0 left, 0 of other lists left",
          "both 0x1052 of 'Bass': count 3 -> 5, in the order of their start: 0 Chorus (clips "
          "2 and 3); 48000 Verse (clips 4 and 5); 96000 Chorus (clips 2 and 3); +200000 "
          "Bridge (clips 0 and 1); +300000 bass (clips 6 and 7)",
      }));
  // "bass" gets rows but no clips: 0+96000 is the whole file, so the pair already in the list is
  // used. Four rows and two clips are all that is added.
  EXPECT_EQ(labels(),
            (std::vector<std::string>{"0x2629 part 'Bridge.L'", "0x2629 part 'Bridge.R'",
                                      "0x1050 'Bridge.L' at 200000", "0x1050 'bass.L' at 300000",
                                      "0x1050 'Bridge.R' at 200000", "0x1050 'bass.R' at 300000"}));
  // Bridge sorts ahead of Chorus and takes numbers 0 and 1, so each held row, three on either
  // channel, has its clip number raised by 2. Read back by name, the old placements have to be
  // unchanged.
  const ReadBack back(out);
  EXPECT_EQ(back.rows("Bass", 0),
            (std::vector<std::string>{"Chorus.L@0", "Verse.L@48000", "Chorus.L@96000",
                                      "Bridge.L@200000", "bass.L@300000"}));
  EXPECT_EQ(back.rows("Bass", 1),
            (std::vector<std::string>{"Chorus.R@0", "Verse.R@48000", "Chorus.R@96000",
                                      "Bridge.R@200000", "bass.R@300000"}));
  EXPECT_EQ(back.flags("Bass"), (std::vector<int>{1, 1}));

  // The same parts again: every clip is taken from the list, and each placement lies on a held
  // one.
  EXPECT_EQ(failure_of([&] { first_clips(in); }),
            "Refuse: clips would overlap on 'Bass' (0..8000 and 0..8000): not taught");
  // The notes are there although the call was refused: the clips are looked up in the list before
  // the placements are tested for overlap. Nothing new was listed, so none of the six held clip
  // numbers moved.
  EXPECT_EQ(notes_from("'Verse.L'"),
            (std::vector<std::string>{
                "'Verse.L' is in the clip list already", "'Verse.R' is in the clip list already",
                "'Chorus.L' is in the clip list already", "'Chorus.R' is in the clip list already",
                "0x104f clip numbers already in IN: 0 moved, 6 left, 0 of "
                "other lists left"}));
  // Placements that touch pass.
  EXPECT_EQ(failure_of([&] { stereo(in, "Bass", {"Verse=1000+12000@60000"}); }), "no failure");
}

TEST_F(AddclipsStereo, a_stretched_part_plays_its_played_length) {
  // The text reads start 0, length 9600, played length 19200, position 0: the part takes 9600
  // frames from the file and fills 19200 on the timeline. Overlaps go by the played length, so a
  // second one at 15000 would cover 15000 to 34200 and cut into 0 to 19200.
  const Bytes in = stereo(three_tracks(), "Bass", {"Pad=0+9600~19200@0"});
  const ReadBack back(in);
  // Both sides have to carry the stretch; with it on one side only, left and right would play
  // different lengths.
  for (const Bytes& name : {Bytes("Pad.L"), Bytes("Pad.R")}) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(back.clip(name).stretched);
    EXPECT_EQ(back.clip(name).stretch_span, 19200);
  }
  // Held, the pair is taken from the list and plays 0..19200: a placement at 15000 overlaps it,
  // one at 19200 touches it.
  EXPECT_EQ(failure_of([&] { stereo(in, "Bass", {"Pad=0+9600~19200@15000"}); }),
            "Refuse: clips would overlap on 'Bass' (0..19200 and 15000..34200): not taught");
  EXPECT_EQ(failure_of([&] { stereo(in, "Bass", {"Pad=0+9600~19200@19200"}); }), "no failure");
  // Although the placement is new, no clip is: the count of rows goes from 1 to 2 while both rows
  // name clips 0 and 1.
  EXPECT_EQ(notes_from("'Pad.L'"),
            (std::vector<std::string>{"'Pad.L' is in the clip list already",
                                      "'Pad.R' is in the clip list already",
                                      "0x104f clip numbers already in IN: 0 moved, 2 left, 0 of "
                                      "other lists left",
                                      "both 0x1052 of 'Bass': count 1 -> 2, in the order of "
                                      "their start: 0 Pad (clips 0 and 1); +19200 Pad (clips 0 "
                                      "and 1)"}));
  // A PLAYED of 0 (which the PART text does not give, but the facts can hold) writes no
  // stretch map: the clip plays its LENGTH, and overlaps are seen over it.
  EXPECT_EQ(failure_of([&] {
              // Written out and not done through stereo(), because the facts have to be changed
              // between the parsing of the parts and the call of the writer.
              Tree tree;
              Bytes plain;
              ptxtree::load_proven_for(in, tree, plain, "addstereo");
              // parts() empties facts_, so the played length can only be set after this line.
              const std::vector<PartSpec> p = parts({"Still=0+9600@40000", "Next=0+100@45000"});
              // With 0 the clip counts with its length of 9600: 40000 to 49600. Next, at 45000 to
              // 45100, lies inside that. Taken as a played length of 0, Still would fill no time
              // at all and the overlap would not be seen.
              facts_.played["Still"] = IntText::from_digits("0");
              addclips::add_clips_stereo(machine_, tree, plain, in, stereo_, "Bass", p, facts_,
                                         report_, std::nullopt);
            }),
            "Refuse: clips would overlap on 'Bass' (40000..49600 and 45000..45100): not taught");
  // Another PLAYED is another part.
  EXPECT_EQ(failure_of([&] { stereo(in, "Bass", {"Pad=0+9600~20000@40000"}); }),
            "Refuse: the clip list already holds a clip named 'Pad.L' that is not this part");
}

// The table has two kinds of case: requests that do not fit the session or the file, and sessions
// with one thing altered, which the writer must refuse before it adds to them.
TEST_F(AddclipsStereo, forms_and_requests_refused) {
  struct Case {
    const char* name;
    Bytes in;
    Bytes track;
    std::vector<std::string> parts;
    // Absent means the track's own playlist; a name asks for a playlist apart from it.
    std::optional<Bytes> playlist;
    const char* failure;
  };
  // The three starting points are a session with no clips, one with the clips on Bass, and the
  // latter with one more part that has no placement.
  const Bytes empty = three_tracks();
  const Bytes out = first_clips(empty);
  // No position is given, so Solo is in the clip list but on no playlist. Its clips can then be
  // altered without upsetting a row, and it is the comparison with the list that refuses.
  const Bytes unplaced = stereo(out, "Bass", {"Solo=0+100"});
  // Most of the altered sessions are asked for a clip at 500000, far behind the last held one,
  // which ends at 104000. An overlap can then not be the reason of the refusal. In the case of the
  // part past the file, 90000 + 10000 = 100000 exceeds the 96000 frames it has.
  const Case cases[] = {
      {"a mono track",
       empty,
       "Kick",
       {"A=0+10@0"},
       std::nullopt,
       "Refuse: track b'Kick' is not one two-channel 0x1014 (channels: [1])"},
      {"no such track",
       empty,
       "Drums",
       {"A=0+10@0"},
       std::nullopt,
       "Refuse: 0 tracks are named 'Drums'"},
      {"a track's own playlist",
       empty,
       "Bass",
       {"A=0+10@0"},
       Bytes("Keys"),
       "Refuse: the playlist b'Keys' is a track's own"},
      {"a playlist of no entry",
       empty,
       "Bass",
       {"A=0+10@0"},
       Bytes("Nowhere"),
       "Refuse: the playlist b'Nowhere' is not one two-channel 0x1014 (channels: None)"},
      {"a part past the file",
       empty,
       "Bass",
       {"Long=90000+10000@0"},
       std::nullopt,
       "Refuse: part 'Long', 90000+10000, does not lie inside the file (96000 samples)"},
      {"a stretched part named like the file",
       empty,
       "Bass",
       {"bass=0+96000~90000@0"},
       std::nullopt,
       "Refuse: the whole-file clip cannot be the stretched one"},
      {"a held clip on the other channel",
       edited(unplaced, [](Tree&, ClipIndex&, const ClipList& c) { put_channel(c, "Solo.L", 1); }),
       "Bass",
       {"Solo=0+100@500000"},
       std::nullopt,
       "Refuse: the clip list already holds a clip named 'Solo.L' that is not this part"},
      {"a held clip of other values",
       unplaced,
       "Bass",
       {"Solo=0+200@500000"},
       std::nullopt,
       "Refuse: the clip list already holds a clip named 'Solo.L' that is not this part"},
      {"the whole-file clips swapped",
       edited(out,
              [](Tree&, ClipIndex&, const ClipList& c) {
                // Both channels are exchanged, so each of the two is still played by one clip and
                // only the names disagree.
                put_channel(c, "bass.L", 1);
                put_channel(c, "bass.R", 0);
              }),
       "Bass",
       {"A=0+10@500000"},
       std::nullopt,
       "Refuse: the WAV's whole-file clips are not b'bass.L' on channel 0 and b'bass.R' on "
       "channel 1: not taught"},
      {"a right clip playing channel 0",
       edited(out, [](Tree&, ClipIndex&, const ClipList& c) { put_channel(c, "Chorus.R", 0); }),
       "Bass",
       {"A=0+10@500000"},
       std::nullopt,
       "Refuse: a clip on channel 1 of b'Bass' plays channel 0 of its file: not taught"},
      {"a row missing on the right",
       edited(out,
              [](Tree&, ClipIndex& index, const ClipList&) {
                Parts& parts = playlist(index, "Bass", 1)->parts;
                // The rows stand between the playlist's first run and its closing run, so the last
                // row is the one before the end. It is Chorus at 96000.
                parts.erase(parts.end() - 2);
                // The count in the last four bytes of the first run goes from 3 to 2, in step with
                // the rows. Without this the playlist would be refused for its own count, before
                // left and right are compared.
                parts[0]->data.replace(parts[0]->data.size() - 4, 4, testing::le32(2));
              }),
       "Bass",
       {"A=0+10@500000"},
       std::nullopt,
       "Refuse: the two 0x1052 of b'Bass' do not hold the same number of clips"},
      {"a right row at another start",
       edited(out,
              [](Tree&, ClipIndex& index, const ClipList&) {
                // Part 0 is the run with the count, so part 2 is the second row: Verse at 48000.
                // Its start is set one sample later, the smallest difference from the left side.
                Node* row = playlist(index, "Bass", 1)->parts[2];
                ptxtree::children_with_id(*row, 0x104f)[0]->parts[0]->data.replace(
                    7, 8, compat::pack_u64_le(48001));
              }),
       "Bass",
       {"A=0+10@500000"},
       std::nullopt,
       "Refuse: the two 0x1052 of b'Bass' do not hold the same starts and lengths"},
      {"a playlist in ticks",
       edited(out,
              [](Tree&, ClipIndex& index, const ClipList&) {
                // The closing run has to be 01 00. The length is given because the new value
                // contains a zero byte, which would otherwise be lost.
                playlist(index, "Bass", 1)->parts.back()->data = Bytes("\x02\0", 2);
              }),
       "Bass",
       {"A=0+10@500000"},
       std::nullopt,
       "Refuse: a 0x1052 of b'Bass': the count is not the number of 0x1050, or it does not end "
       "01 00"},
      {"an empty playlist in ticks (the clip index refuses it first)",
       edited(empty,
              [](Tree&, ClipIndex& index, const ClipList&) {
                // A playlist without rows has its ending in the same run as its count. The edit
                // goes through because edited() makes its index before it; the refusal comes when
                // stereo() loads the result and makes its own.
                playlist(index, "Bass", 1)->parts[0]->data.back() = '\x02';
              }),
       "Bass",
       {"A=0+10@0"},
       std::nullopt,
       "Refuse: 0x1052 b'Bass': an empty one does not end 01 00"},
      {"a fade row on the left",
       edited(out,
              [](Tree&, ClipIndex& index, const ClipList&) {
                // Part 1 is the first row, and the first byte of that row's last part is what
                // tells a plain clip row from the others.
                playlist(index, "Bass", 0)->parts[1]->parts.back()->data[0] = '\x01';
              }),
       "Bass",
       {"A=0+10@500000"},
       std::nullopt,
       "Refuse: track b'Bass' holds a fade or a clip of another playlist: not taught"},
      {"a row that is not a plain one",
       edited(out,
              [](Tree&, ClipIndex& index, const ClipList&) {
                // The first row on the right, Chorus at 0; byte 15 of its 0x104f run no longer has
                // the value of a plain clip.
                Node* row = playlist(index, "Bass", 1)->parts[1];
                ptxtree::children_with_id(*row, 0x104f)[0]->parts[0]->data[15] = '\x04';
              }),
       "Bass",
       {"A=0+10@500000"},
       std::nullopt,
       "Refuse: track b'Bass' holds a clip that is not a plain one: not taught"},
      {"flags that say no clips",
       edited(out,
              [](Tree&, ClipIndex& index, const ClipList&) {
                // Only the second set is cleared, so the two sets disagree with each other and the
                // second also with the rows that are there.
                for (const ClipIndexTrack& t : index.tracks)
                  if (t.name == "Bass") t.runs[1]->data[6] = 0;
              }),
       "Bass",
       {"A=0+10@500000"},
       std::nullopt,
       "Refuse: the 0x251a of b'Bass' do not say whether it holds clips"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The refusal has to come out of the full path, loading included, as some of the altered
    // sessions fail before a part is looked at.
    EXPECT_EQ(failure_of([&] { stereo(c.in, c.track, c.parts, c.playlist); }), c.failure);
  }
}

// A playlist is filled by giving its name next to the track's. The track still matters: its
// channel count and its own playlists decide what is accepted.
TEST_F(AddclipsStereo, alternate_playlists_made_and_filled) {
  std::vector<std::string> lines;
  // The alternates are made empty; the writers below only fill a playlist that exists already.
  const Bytes alts = addalts::add_alts(
      three_tracks(), {{"Bass", {"Bass take 2"}}, {"Kick", {"Kick take 2"}}}, lines);
  const Bytes bass = stereo(alts, "Bass", {"Verse=1000+12000@0,48000"}, Bytes("Bass take 2"));
  EXPECT_EQ(notes_from("both"),
            (std::vector<std::string>{"both 0x1052 of 'Bass take 2': count 0 -> 2, in the order "
                                      "of their start: +0 Verse (clips 0 and 1); +48000 Verse "
                                      "(clips 0 and 1)"}));
  // Works on the session the stereo writer returned, so both writers' clips have to stand in one
  // list and the rows on Bass take 2 must keep naming theirs.
  const Bytes out = mono(bass, "Kick", {"Hit=0+4800@96000"}, "Kick take 2");
  // What OUT holds, read afresh: the clips on the alternates, none on the tracks' own
  // playlists, whose flags stay off.
  const ReadBack back(out);
  EXPECT_EQ(back.rows("Bass take 2", 0), (std::vector<std::string>{"Verse.L@0", "Verse.L@48000"}));
  EXPECT_EQ(back.rows("Bass take 2", 1), (std::vector<std::string>{"Verse.R@0", "Verse.R@48000"}));
  EXPECT_EQ(back.rows("Kick take 2", 0), (std::vector<std::string>{"Hit@96000"}));
  EXPECT_TRUE(back.rows("Bass", 0).empty());
  EXPECT_TRUE(back.rows("Kick", 0).empty());
  // The flag speaks of the track's own playlist only, so it stays 0 although an alternate now
  // holds clips.
  EXPECT_EQ(back.flags("Bass"), (std::vector<int>{0, 0}));
  EXPECT_EQ(back.flags("Kick"), (std::vector<int>{0, 0}));
  std::vector<std::string> listed;
  for (const addalts::TrackPlaylists& t : addalts::track_playlists(out))
    for (const addalts::PlaylistEntry& p : t.playlists)
      listed.push_back(t.track + ": " + p.name + " " + compat::str_u64(p.rows));
  // The number is the rows over all channels: two placements on two channels make 4 for Bass take
  // 2, one placement on one channel makes 1 for Kick take 2.
  EXPECT_EQ(listed, (std::vector<std::string>{"Bass: Bass 0", "Bass: Bass take 2 4", "Kick: Kick 0",
                                              "Kick: Kick take 2 1", "Keys: Keys 0"}));
  // The playlist belongs to a mono track, so it has one channel where the stereo writer needs two.
  EXPECT_EQ(failure_of([&] { stereo(alts, "Bass", {"A=0+10@0"}, Bytes("Kick take 2")); }),
            "Refuse: the playlist b'Kick take 2' is not one two-channel 0x1014 (channels: [1])");
}

// Mute, lock and colour belong to a placement and are asked for by track and position. Gain
// belongs to the clip and is asked for by its name, without .L or .R. On a stereo track each
// request has to reach both channels.
TEST_F(AddclipsStereo, mute_lock_colour_and_gain_on_stereo_clips) {
  const Bytes in =
      stereo(three_tracks(), "Bass",
             {"Verse=1000+12000@48000", "Chorus=20000+8000@0,96000", "Vox=48000+9600@200000"});
  setclips::AttrRequest attrs;
  attrs.track = "Bass";
  // Chorus is placed twice; the position picks the second one, and the one at 0 must stay as it
  // is.
  attrs.position = BigInt::from_i64(96000);
  // The _set member says that the attribute is to be changed, and the other one carries the value.
  // An attribute whose _set is left alone is not touched.
  attrs.mute_set = attrs.mute = 1;
  attrs.lock_set = attrs.lock = 1;
  attrs.colour_set = 1;
  attrs.colour = 12;
  setclips::GainRequest gain;
  gain.clip = "Vox";
  gain.gain = -3.5;
  // The start of Vox inside its file, not its place on the timeline, which is 200000.
  gain.start = BigInt::from_i64(48000);
  std::vector<std::string> lines;
  const Bytes out = setclips::set_clips(in, {attrs}, {gain}, lines);
  // Two runs each, one on the left row and one on the right. The gain likewise needs two entries,
  // as each side is a clip of its own.
  EXPECT_EQ(lines,
            (std::vector<std::string>{
                "track 'Bass', the clip at 96000: mute ON (byte +0 of 2 0x104f run(s))",
                "track 'Bass', the clip at 96000: lock ON (byte +30 of 2 0x104f run(s))",
                "track 'Bass', the clip at 96000: color 12 (bytes +16 of 2 0x104f run(s))",
                "clip 'Vox': gain -3.5 dB, 2 entries of 0x2637 (a point at frame 48000 of its "
                "file), named in its 0x2628 .L and .R, an entry each",
            }));
  // One entry is 18 bytes of head, 8 of frame and 4 of gain, 30 in all, and two of them make 60.
  // The attributes change bytes in place and add nothing.
  EXPECT_EQ(out.size(), in.size() + 60);
  // What OUT holds, read afresh: the pair at 96000 muted, locked and coloured on both
  // channels, the pair at 48000 as it was; two equal entries named by Vox.L and Vox.R.
  setclips::ClipEdit back;
  setclips::read_clip_gains(out, back);
  std::vector<std::string> runs;
  // Each string is channel@position, then bytes 0 and 1, where the mute is, the colour at bytes 16
  // and 17, and the lock at byte 30. Colour 12 is stored low byte first, as 0c 00.
  for (const setclips::Placement& p : setclips::placement_runs(back, 0))
    runs.push_back(compat::str_u64(p.channel) + "@" + compat::str_u64(p.position) + " " +
                   compat::hex(p.run->data.substr(0, 2)) + " " +
                   compat::hex(p.run->data.substr(16, 2)) + " " +
                   compat::hex(p.run->data.substr(30, 1)));
  // The others keep the new row's colour: none (fe ff).
  EXPECT_EQ(runs, (std::vector<std::string>{"0@0 0000 feff 00", "0@48000 0000 feff 00",
                                            "0@96000 0101 0c00 01", "0@200000 0000 feff 00",
                                            "1@0 0000 feff 00", "1@48000 0000 feff 00",
                                            "1@96000 0101 0c00 01", "1@200000 0000 feff 00"}));
  // The frame is a 64-bit value, and the gain a 32-bit float stored low byte first: 00 00 60 c0 is
  // c0600000, which is -3.5.
  const Bytes entry = compat::unhex("014601001600000000000100000004000000") +
                      compat::pack_u64_le(48000) + compat::unhex("000060c0");
  // The list run is a count followed by the entries, which here are equal byte for byte.
  EXPECT_EQ(back.gains.list_run->data, testing::le32(2) + entry + entry);
  // The name is given without its side, and both Vox.L and Vox.R are found. Each field holds the
  // number of an entry in the gain list, so the left clip names entry 0 and the right one entry 1.
  const std::vector<setclips::GainField> fields = setclips::clips_named(back.gains, "Vox");
  ASSERT_EQ(fields.size(), 2u);
  EXPECT_EQ(compat::struct_unpack_u32_le(fields[0].run->data, fields[0].offset), 0u);
  EXPECT_EQ(compat::struct_unpack_u32_le(fields[1].run->data, fields[1].offset), 1u);
}

TEST_F(AddclipsStereo, elastic_audio_on_the_stereo_track) {
  const Bytes in = first_clips(three_tracks());
  std::vector<std::string> lines;
  // The names are not in the same kind of order as the tracks, and Kick is left out, so the result
  // shows that each strip gets the plug-in asked for and that an unnamed track is left alone.
  const Bytes out = setelastic::set_elastic(
      in, {{"Bass", "elastiquePRO", false}, {"Keys", "Polyphonic", true}}, lines);
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "0x1018: the plug-in kind elastiquePRO added (1 kinds)",
                       "track 'Bass': Elastic Audio on, elastiquePRO, l_c001 0 (formants not "
                       "kept) (its two 0x251a, and the plug-in's state and name in its strip)",
                       "0x1018: the plug-in kind Polyphonic added (2 kinds)",
                       "track 'Keys': Elastic Audio on, Polyphonic (its two 0x251a, and the "
                       "plug-in's state and name in its strip)",
                   }));
  // What OUT holds, read afresh: each strip names its plug-in, the type list in name order,
  // and the clips as they were.
  Tree tree;
  Bytes plain;
  ptxtree::load_or_raise(tree, out, plain);
  std::vector<NameListEntry> entries;
  std::vector<Node*> strips;
  // entries and strips are filled side by side: strip i belongs to track i, which the loop below
  // relies on.
  sessread::track_table(tree, entries, strips);
  std::vector<std::string> held;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    Bytes name;
    const bool on = setelastic::name_after_200b(*strips[i], "track", name);
    // name is used only when the strip holds a plug-in; otherwise the word "off" stands in the
    // comparison.
    held.push_back(entries[i].name + ": " + (on ? name : Bytes("off")));
  }
  EXPECT_EQ(held,
            (std::vector<std::string>{"Bass: elastiquePRO", "Kick: off", "Keys: Polyphonic"}));
  std::vector<Bytes> types;
  for (const Node* t : ptxtree::children_with_id(*tree.find_top_level(0x1018), 0x1017))
    types.push_back(ptxtree::read_pt_string(t->parts[0]->data, 1).text);
  // Plain byte order would put the capital P (50) ahead of the small e (65), so the list does not
  // follow that.
  EXPECT_EQ(types, (std::vector<Bytes>{"elastiquePRO", "Polyphonic"}));
  // The right-hand playlist is compared through clip names and starts, so it would show a row that
  // was moved, lost or given another clip.
  EXPECT_EQ(ReadBack(out).rows("Bass", 1), ReadBack(in).rows("Bass", 1));
}

// The clip steps one after another on a session made from the shipped template by the track
// step and both clip writers, none of it patched: clip gains (a constant gain on a stereo clip,
// a gain line on a mono one) and a mute, then Elastic Audio, then an alternate playlist, each
// read back from its OUT.
TEST_F(AddclipsStereo, the_clip_steps_on_a_session_the_writers_made) {
  // Vox takes its frames from 48000 on in the file, the start that the gain request has to state
  // again. Each step below works on the bytes the one before returned.
  const Bytes bass = stereo(three_tracks(), "Bass", {"Verse=1000+12000@0", "Vox=48000+9600@96000"});
  const Bytes clips = mono(bass, "Kick", {"Hit=0+4800@48000"});

  setclips::AttrRequest mute;
  mute.track = "Kick";
  mute.position = BigInt::from_i64(48000);
  mute.mute_set = mute.mute = 1;
  setclips::GainRequest vox;
  vox.clip = "Vox";
  vox.gain = -3.5;
  // Names the clip's start in the file. On the timeline Vox stands at 96000.
  vox.start = BigInt::from_i64(48000);
  setclips::GainRequest hit;
  hit.clip = "Hit";
  hit.start = BigInt::from_i64(0);
  // Chooses the line over the single gain value, which is left unset here.
  hit.has_line = true;
  // The points are frame and gain in dB, with the frame counted from the start of the clip: 0 to
  // 4800 spans the whole of Hit.
  hit.line = {{0, -6.0}, {4800, 0.0}};
  std::vector<std::string> lines;
  // Attributes and gains go in by one call, and the lines come out with the attributes first. Kick
  // is mono, so its mute touches one run and its gain takes one entry, named without a side.
  const Bytes gains = setclips::set_clips(clips, {mute}, {vox, hit}, lines);
  EXPECT_EQ(lines,
            (std::vector<std::string>{
                "track 'Kick', the clip at 48000: mute ON (byte +0 of 1 0x104f run(s))",
                "clip 'Vox': gain -3.5 dB, 2 entries of 0x2637 (a point at frame 48000 of its "
                "file), named in its 0x2628 .L and .R, an entry each",
                "clip 'Hit': a clip gain LINE of 2 points, -6.00 to +0.00 dB, 1 entry of 0x2637 "
                "(from frame 0 of its file), named in its 0x2628",
            }));
  setclips::ClipEdit back;
  setclips::read_clip_gains(gains, back);
  const Bytes point = compat::unhex("014601001600000000000100000004000000") +
                      compat::pack_u64_le(48000) + compat::unhex("000060c0");
  // The head is followed by the two points, each a 32-bit frame and a 32-bit float. 00 00 c0 c0 is
  // c0c00000, which is -6.0, at frame 0; the closing four zero bytes are 0.0 at frame 4800.
  const Bytes line = compat::unhex("014601001e0000000000020000000400010000000000") +
                     testing::le32(0) + compat::unhex("0000c0c0") + testing::le32(4800) +
                     testing::le32(0);
  // Entries stand in the order of the requests: the pair for Vox, then the line for Hit.
  EXPECT_EQ(back.gains.list_run->data, testing::le32(3) + point + point + line);
  std::vector<std::uint32_t> named;
  for (const Bytes& clip : {Bytes("Vox"), Bytes("Hit")})
    for (const setclips::GainField& f : setclips::clips_named(back.gains, clip))
      named.push_back(compat::struct_unpack_u32_le(f.run->data, f.offset));
  // Vox.L, Vox.R and Hit name entries 0, 1 and 2, so no two clips share an entry, even where the
  // entries are equal.
  EXPECT_EQ(named, (std::vector<std::uint32_t>{0, 1, 2}));

  // The vector still holds the three lines of the gain step; emptied, its size tells of the
  // elastic step alone.
  lines.clear();
  const Bytes elastic = setelastic::set_elastic(
      gains, {{"Bass", "Polyphonic", true}, {"Kick", "Varispeed", true}}, lines);
  // Two lines per track: the plug-in kind added to the list, and the track it was switched on for.
  ASSERT_EQ(lines.size(), 4u);
  Tree tree;
  Bytes plain;
  ptxtree::load_or_raise(tree, elastic, plain);
  std::vector<NameListEntry> entries;
  std::vector<Node*> strips;
  sessread::track_table(tree, entries, strips);
  std::vector<std::string> held;
  // Keys was not in the request and must come out as off, although both other strips have changed.
  for (std::size_t i = 0; i < entries.size(); ++i) {
    Bytes name;
    const bool on = setelastic::name_after_200b(*strips[i], "track", name);
    held.push_back(entries[i].name + ": " + (on ? name : Bytes("off")));
  }
  EXPECT_EQ(held, (std::vector<std::string>{"Bass: Polyphonic", "Kick: Varispeed", "Keys: off"}));

  const Bytes alts = addalts::add_alts(elastic, {{"Bass", {"Bass take 2"}}}, lines);
  std::vector<std::string> listed;
  for (const addalts::TrackPlaylists& t : addalts::track_playlists(alts))
    for (const addalts::PlaylistEntry& p : t.playlists)
      listed.push_back(t.track + ": " + p.name + " " + compat::str_u64(p.rows));
  // Bass keeps its two placements on two channels, 4 rows, and the new alternate starts with none:
  // making a playlist does not copy the clips of the track's own.
  EXPECT_EQ(listed, (std::vector<std::string>{"Bass: Bass 4", "Bass: Bass take 2 0", "Kick: Kick 1",
                                              "Keys: Keys 0"}));
  // The gains and the clips are as setclips left them.
  setclips::ClipEdit last;
  setclips::read_clip_gains(alts, last);
  // Compared with the bytes read after the gain step, so both later steps have to carry the gain
  // list through unaltered.
  EXPECT_EQ(last.gains.list_run->data, back.gains.list_run->data);
  // Compared with the session from before the gains, which covers all three steps at once.
  EXPECT_EQ(ReadBack(alts).rows("Bass", 0), ReadBack(clips).rows("Bass", 0));
  EXPECT_EQ(ReadBack(alts).rows("Kick", 0), (std::vector<std::string>{"Hit@48000"}));
}

}  // namespace
}  // namespace korrin
