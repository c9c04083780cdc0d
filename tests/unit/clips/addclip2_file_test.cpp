// Adding an audio file: the format lists, the volume list and its index record, the path tree's
// new entries in each of its three ways, the file record and the whole-file clip, on a session
// of one mono track made from the shipped template.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "clips/ptx_addclip2.h"
#include "clips/ptx_addclips.h"
#include "tracks/ptx_addtracks.h"
#include "media/ptx_audioprobe.h"
#include "media/ptx_umid.h"
#include "session/ptx_clipindex.h"
#include "session/ptx_cliplist.h"
#include "runtime/ptx_compat.h"
#include "clips/ptx_parttext.h"
#include "session/ptx_ptxtree.h"
#include "support/session_builder.h"
#include "support/support.h"
#include "support/volume_machine.h"

namespace korrin {
namespace {

using addclip2::AddedFile;
using testing::failure_of;

// The session is built once, on first use, and every test shares it. It is handed out as const, so
// a test works on its own tree and cannot change what the next one starts from. The track reports
// are required by the call and dropped.
const Bytes& one_mono_track() {
  static const Bytes out = [] {
    const Bytes in =
        testing::read_file(std::string(KORRIN_SOURCE_DIR) + "/data/faltrix_empty_48k24.ptx");
    std::vector<addtracks::NewTrackReport> reports;
    return addtracks::add_tracks(in, {{"Audio 1", 1}}, reports);
  }();
  return out;
}

// A mono 24-bit WAV of 48000 Hz and 1000 frames at V:\A\B\x.wav, V's serial 11 22 33 44.
AudioProbe probe(std::vector<std::string> folders = {"A", "B"}, std::string file = "x.wav",
                 std::string volume = "V") {
  AudioProbe p;
  p.rate = 48000;
  p.channels = 1;
  p.bits = 24;
  p.frames = 1000;
  p.data_offset = 44;
  // Every byte of the two times differs, so a swapped byte order or a mix-up of the two would show
  // in the written bytes.
  p.write_time = 0x0102030405060708;
  p.creation_time = 0x1112131415161718;
  p.volume = volume;
  p.folders = std::move(folders);
  p.file_name = file;
  // The stem is cut at the last dot and becomes the name of the whole-file clip, so x.wav gives a
  // clip named x.
  p.stem = file.substr(0, file.rfind('.'));
  p.label = "Label";
  p.serial = Bytes("\x11\x22\x33\x44", 4);
  p.path = volume + ":\\";
  // The loop reads p.folders because the parameter was moved from above. Building the path from
  // the same pieces keeps it in agreement with the volume, folders and file name: V:\A\B\x.wav.
  for (const std::string& f : p.folders) p.path += f + "\\";
  p.path += file;
  return p;
}

// Each test drives the same cycle: load a session, add one file, save. The result of the latest
// call stays in result_ for the checks that follow, so a test that needs an earlier result has to
// copy it before adding again.
class AddFile : public ::testing::Test {
 protected:
  // The session after add_file of the probe; the result in `result_`.
  Bytes add(const Bytes& in, const AudioProbe& p) {
    Tree tree;
    Bytes plain;
    ptxtree::load_proven(tree, in, plain);
    // Cleared before each call, so notes and counts of an earlier file cannot mix with those of
    // this one.
    result_ = AddedFile{};
    // The digest is taken from the stored bytes of IN, which add_file does not receive itself; it
    // gets the tree and the plain bytes only.
    addclip2::add_file(machine_, tree, plain, ptxtree::sha256(in), p, result_);
    return ptxtree::save_or_raise(tree);
  }
  std::string fails(const Bytes& in, const AudioProbe& p) {
    // Runs the same cycle and keeps only the failure's text. The call replaces result_ too, even
    // when it is refused.
    return failure_of([&] { add(in, p); });
  }
  // A run of a top-level block's part, in hex.
  static std::string part_hex(const Bytes& session, std::int32_t ctype,
                              std::vector<std::size_t> path) {
    Tree tree;
    Bytes plain;
    ptxtree::load_proven(tree, session, plain);
    // The path gives a part number for each level below the top-level block and has to end at a
    // run, not a block. In the text returned every byte is two digits, so an offset in the checks
    // is twice the byte offset.
    const Node* n = tree.find_top_level(ctype);
    for (std::size_t i : path) n = n->parts.at(i);
    return compat::hex(n->data);
  }
  testing::VolumeMachine machine_{testing::VolumeMachine::Form::windows};
  AddedFile result_;
};

TEST_F(AddFile, the_first_file_of_an_empty_session) {
  const Bytes out = add(one_mono_track(), probe());
  EXPECT_EQ(result_.notes,
            (std::vector<std::string>{
                "0x2519 header: the u16 list before the track count [1, 2] -> [1, 2, 3]",
                "0x2519 media run: bit depths [32] -> [24, 32], channel counts [1, 2] -> [1, 2]",
                "0x0f3d count 0 -> 1; the new volume 'V' at place 0",
                "index: the entry for 0x0f3d gains a record for the new 0x0f3c",
                "0x1004 count 0 -> 1; 0x103a 0 -> 4 entries: a tree built from nothing: its "
                "folder, the file, the volume, the folders from the root down [I]",
                "the new 0x1003 is number 0 of the 0x1003 list and starts with 1, its entry's "
                "place in 0x103a",
                "0x262a count 0 -> 1; the clip goes in at place 0"}));
  // The path tree: folder B (parent 3), the file (parent 0), the root V, folder A (parent 2).
  EXPECT_EQ(part_hex(out, 0x1004, {1, 0}),
            "04000000"
            "0103000000010000004200000000"
            "020000000005000000782e7761764556415"
            "7"
            "00ffffffff01000000561122334"
            "4"
            "0102000000010000004100000000");
  // The volume's run holds the label with its length of 5, the four serial bytes unchanged, and
  // the volume name with its length of 1.
  EXPECT_EQ(part_hex(out, 0x0f3d, {1, 0}),
            "050000004c6162656c1122334401000000"
            "56");
  // The record's facts: rate, channels, bits, frames, code 3, 0, the file id.
  EXPECT_EQ(part_hex(out, 0x1004, {2, 1, 0}).substr(0, 38),
            "80bb00000118e8030000000000000300000000");
  // The fixed facts fill 19 bytes, which is 38 hex digits, and the file id follows them to the end
  // of the run.
  EXPECT_EQ(part_hex(out, 0x1004, {2, 1, 0}).substr(38), compat::hex(result_.file_id));
  // The whole-file clip: its name, 00 00, 0x20 (two bytes of length), 00 00, e8 03.
  EXPECT_EQ(part_hex(out, 0x262a, {1, 0, 0}).substr(0, 24),
            "010000007800002000"
            "00e803");
  // Its gain field, 22 bytes before the run's end, names no clip gain.
  const std::string whole = part_hex(out, 0x262a, {1, 0, 0});
  EXPECT_EQ(whole.substr(whole.size() - 44, 8), "ffffffff");
  EXPECT_EQ(result_.clip_name, "x");
  // 1000 frames are 0x3e8, which fits into two bytes; the 0x20 in the clip run above carries the
  // same 2 in its upper half.
  EXPECT_EQ(result_.length_bytes, 2u);
  EXPECT_EQ(result_.file_number, 0u);
  EXPECT_EQ(result_.clip_place, 0u);
  EXPECT_EQ(result_.blocks_added, 1u + 5u + 4u);
  // The new blocks are reported in the order volume, file, clip.
  ASSERT_EQ(result_.added.size(), 3u);
  EXPECT_EQ(result_.added[0].label, "0x0f3c volume");
  EXPECT_EQ(result_.added[1].label, "0x1003 audio file");
  EXPECT_EQ(result_.added[2].label, "0x2629 clip");

  // The session reads back holding the file as its file 0.
  Tree tree;
  Bytes plain;
  ptxtree::load_proven(tree, out, plain);
  const addclip2::WavEntry held = addclip2::check_wav_entry(make_clip_index(tree, plain), probe());
  EXPECT_TRUE(held.held);
  EXPECT_EQ(held.file_number, 0u);
}

TEST_F(AddFile, later_files_and_their_paths) {
  const Bytes one = add(one_mono_track(), probe());
  // The same folder: one entry at the end of the front; the volume is listed (case aside).
  const Bytes two = add(one, probe({"a", "b"}, "Y.wav", "v"));
  // The known folder entry is at place 0 and the first file at 1, so the new file's entry goes to
  // place 2. Clips are sorted with capitals before small letters, which puts Y before x at place
  // 0, although the file itself is number 1.
  EXPECT_EQ(result_.notes,
            (std::vector<std::string>{
                "0x1004 count 1 -> 2; 0x103a 4 -> 5 entries: the file's entry at the end of the "
                "front, naming the folder entry the tree already holds [JA]",
                "the new 0x1003 is number 1 of the 0x1003 list and starts with 2, its entry's "
                "place in 0x103a",
                "0x262a count 1 -> 2; the clip goes in at place 0 (after None, before 'x')",
                "0x104f clip numbers: 0 moved up by one, 0 below the new clip left, 0 of other "
                "lists (fades, lanes named ?) left"}));
  // A new folder on the known volume: its own chain before the last one; a clip name sorting
  // between the two.
  const Bytes three = add(two, probe({"C"}, "xa.wav"));
  // The front now holds B, x.wav, Y.wav, the new folder C and xa.wav, so the file's entry is at
  // place 4. The third new entry is the one for the folder's own chain to the volume, which makes
  // 5 + 3 = 8.
  EXPECT_EQ(result_.notes,
            (std::vector<std::string>{
                "0x1004 count 2 -> 3; 0x103a 5 -> 8 entries: a folder entry and the file at the "
                "end of the front, the folder's chain before the last chain [JI]",
                "the new 0x1003 is number 2 of the 0x1003 list and starts with 4, its entry's "
                "place in 0x103a",
                "0x262a count 2 -> 3; the clip goes in at place 2 (after 'x', before None)",
                "0x104f clip numbers: 0 moved up by one, 0 below the new clip left, 0 of other "
                "lists (fades, lanes named ?) left"}));
  Tree tree;
  Bytes plain;
  ptxtree::load_proven(tree, three, plain);
  const ClipIndex index = make_clip_index(tree, plain);
  // File numbers follow the order of adding, not the sorting of the clips. The second file is
  // looked up with capitals in its folders although it was added with small letters.
  for (const auto& [p, number] : std::vector<std::pair<AudioProbe, std::uint32_t>>{
           {probe(), 0}, {probe({"A", "B"}, "Y.wav"), 1}, {probe({"C"}, "xa.wav"), 2}}) {
    const addclip2::WavEntry e = addclip2::check_wav_entry(index, p);
    EXPECT_TRUE(e.held) << p.file_name;
    EXPECT_EQ(e.file_number, number) << p.file_name;
  }

  // Only the case of the name differs from x.wav, and within one folder that counts as the same
  // file.
  EXPECT_EQ(fails(one, probe({"A", "B"}, "X.wav")),
            "Refuse: the session already holds a file of that name in that folder");
  // The folder is new, so the file could be added, but its clip would be a second one named x.
  EXPECT_EQ(fails(one, probe({"Other"}, "x.wav")),
            "Refuse: the clip list already holds a clip named 'x': not taught");
  AudioProbe other_serial = probe({"D"}, "z.wav");
  // The same volume name with another serial is taken to be a different disk, so the file is
  // refused rather than attached to the volume already listed.
  other_serial.serial = Bytes("\x01\x02\x03\x04", 4);
  EXPECT_EQ(fails(one, other_serial),
            "Refuse: the session lists b'V' as another volume (serial differs): not taught");
  // A new volume sorting before the listed one goes first, its index record too.
  const Bytes before = add(one, probe({"D"}, "z.wav", "U"));
  EXPECT_EQ(result_.notes[0], "0x0f3d count 1 -> 2; the new volume 'U' at place 0");
  EXPECT_EQ(part_hex(before, 0x0f3d, {0}), "02000000");
}

// The file's ids are seeded with the digest of IN handed in: those of wav_umid seeded with IN
// itself, and another digest makes others.
TEST_F(AddFile, the_digest_handed_in_seeds_the_ids_as_in_does) {
  const Bytes in = one_mono_track();
  const Bytes hashing = add(in, probe());
  // A copy, because the next call writes into result_ again.
  const AddedFile hashed = result_;
  Tree tree;
  Bytes plain;
  ptxtree::load_proven(tree, in, plain);
  // Makes the ids directly, seeded with the whole of IN where add_file was given its digest. Equal
  // results show that the two ways of seeding agree.
  const FileIdentity ids = wav_umid(machine_, make_clip_index(tree, plain), probe(), in, "", 0);
  EXPECT_EQ(hashed.file_guid, ids.guid_a);
  EXPECT_EQ(hashed.file_id, ids.file_id);
  // Does the same as the fixture's add, but lets the caller choose the digest; the session stays
  // the same, so a different outcome can come only from the digest.
  const auto add_with = [&](const Bytes& digest) {
    Tree again;
    Bytes again_plain;
    ptxtree::load_proven(again, in, again_plain);
    result_ = AddedFile{};
    addclip2::add_file(machine_, again, again_plain, digest, probe(), result_);
    return ptxtree::save_or_raise(again);
  };
  EXPECT_NE(add_with(ptxtree::sha256(in + "x")), hashing);
  // This reads the result left behind by the call inside the expectation above, so the two lines
  // have to stay in this order.
  EXPECT_NE(result_.file_guid, hashed.file_guid);
}

TEST_F(AddFile, the_clip_numbers_behind_the_new_clip_move_up) {
  PartFacts facts;
  // Cutting two clips from the file gives a clip list of Cue, a and x, numbered 0 to 2, with Cue
  // and a placed on the track.
  const std::vector<PartSpec> parts = {parse_part("Cue=0+10@0", facts),
                                       parse_part("a=0+10@100", facts)};
  const Bytes with_rows =
      addclips::run_mono(machine_, one_mono_track(), probe(), "Audio 1", parts, facts);
  const Bytes out = add(with_rows, probe({"A", "B"}, "Dd.wav"));
  // Dd sorts between Cue and a, so it takes number 1. The row of Cue keeps 0, and the row of a
  // goes from 1 to 2.
  EXPECT_EQ(std::vector<std::string>(result_.notes.end() - 2, result_.notes.end()),
            (std::vector<std::string>{
                "0x262a count 3 -> 4; the clip goes in at place 1 (after 'Cue', before 'a')",
                "0x104f clip numbers: 1 moved up by one, 1 below the new clip left, 0 of other "
                "lists (fades, lanes named ?) left"}));
  Tree tree;
  Bytes plain;
  ptxtree::load_proven(tree, out, plain);
  const ClipIndex index = make_clip_index(tree, plain);
  std::vector<std::uint32_t> numbers;
  // Parts of the playlist that are not blocks are not rows and are passed over. A row's clip
  // number is a u32 at offset 2 of its first 0x104f run.
  for (const Node* row : index.playlists.at(0).block->parts)
    if (row->is_block())
      numbers.push_back(compat::read_u32_le(ptxtree::first_104f_run(*row)->data.data() + 2));
  EXPECT_EQ(numbers, (std::vector<std::uint32_t>{0, 2}));
}

TEST_F(AddFile, sample_formats_and_lengths) {
  AudioProbe stereo = probe();
  stereo.channels = 2;
  stereo.frames = 96000;
  const Bytes out = add(one_mono_track(), stereo);
  // Compared with the mono file, only the channel byte, now 02, and the length change: 96000 is
  // 0x17700, stored low byte first as 00 77 01.
  EXPECT_EQ(part_hex(out, 0x1004, {2, 1, 0}).substr(0, 38),
            "80bb0000021800770100000000000300000000");
  EXPECT_EQ(result_.notes[1],
            "0x2519 media run: bit depths [32] -> [24, 32], channel counts [1, 2] -> [1, 2]");

  AudioProbe aiff = probe({"A"}, "s.aif");
  aiff.is_aiff = true;
  aiff.bits = 16;
  const Bytes a = add(one_mono_track(), aiff);
  // An AIFF file adds 4 to this list where a WAV adds 3.
  EXPECT_EQ(result_.notes[0],
            "0x2519 header: the u16 list before the track count [1, 2] -> [1, 2, 4]");
  EXPECT_EQ(result_.notes[1],
            "0x2519 media run: bit depths [32] -> [16, 32], channel counts [1, 2] -> [1, 2]");
  EXPECT_EQ(part_hex(a, 0x1004, {2, 3, 0}).substr(74, 4), "0000");  // bytes 37 and 38
  // The file's entry in the path tree carries its type with the letters reversed, as the WAV's
  // entry carries EVAW.
  EXPECT_NE(part_hex(a, 0x1004, {1, 0}).find(compat::hex("FFIA")), std::string::npos);

  AudioProbe float_wav = probe();
  float_wav.bits = 32;
  float_wav.is_float = true;
  const Bytes f = add(one_mono_track(), float_wav);
  EXPECT_EQ(result_.notes[0],
            "0x2519 header: the u16 list before the track count [1, 2] -> [1, 2, 3]");
  EXPECT_EQ(result_.notes[1],
            "0x0f3d count 0 -> 1; the new volume 'V' at place 0");  // 32 bits are listed already
  EXPECT_EQ(result_.notes[3],
            "the new file's 0x2106: +100 of its first run set to 1 (a 32-bit float file) [BITS]");
  // Digit offsets are halved to get byte offsets: 200 is byte 100, 58 is byte 29, 78 is byte 39,
  // and the GUID fills the run from byte 122 to its end.
  const std::string first = part_hex(f, 0x1004, {2, 3, 0});
  EXPECT_EQ(first.substr(200, 2), "01");
  EXPECT_EQ(first.substr(58, 16), "0807060504030201");  // the last-write time at +29
  EXPECT_EQ(first.substr(78, 8), "2c000000");           // the sample offset at +39
  EXPECT_EQ(first.substr(244), compat::hex(result_.file_guid));

  const struct {
    std::uint64_t frames;
    const char* after_name;  // the whole-file clip's bytes after its name, or the failure
  } lengths[] = {
      {255, "0000100000ff"},
      {256, "00002000000001"},
      {65536, "0000300000000001"},
      {0xffffffff, "0000400000ffffffff"},
      {std::uint64_t{1} << 32, "Refuse: the WAV's length takes 5 byte(s): 1 to 4 were seen"},
  };
  for (const auto& c : lengths) {
    SCOPED_TRACE(c.frames);
    AudioProbe p = probe();
    p.frames = c.frames;
    // A case that is accepted is run twice, first for its failure text and then for the session it
    // makes.
    const std::string failure = fails(one_mono_track(), p);
    if (failure != "no failure") {
      EXPECT_EQ(failure, c.after_name);
      continue;
    }
    const Bytes s = add(one_mono_track(), p);
    // Skips the 4-byte length and the single letter of the clip name x, ten digits in all. Only as
    // many digits as the case gives are compared, so the rest of the run is left open.
    const std::string head = part_hex(s, 0x262a, {1, 0, 0}).substr(10);
    EXPECT_EQ(head.substr(0, std::string(c.after_name).size()), c.after_name);
  }
  AudioProbe other_rate = probe();
  other_rate.rate = 96000;
  // The rates have to be equal: the file is refused and not converted.
  EXPECT_EQ(fails(one_mono_track(), other_rate),
            "Refuse: the WAV is 96000 Hz and the session 48000 Hz");
}

}  // namespace
}  // namespace korrin
