// The audio file path tree: reading and writing it, the order of its entries and every refusal;
// whether a probed file is one of the session's files; the real sessions' trees and files.
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "clips/ptx_addclip2.h"
#include "media/ptx_audioprobe.h"
#include "session/ptx_clipindex.h"
#include "runtime/ptx_compat.h"
#include "session/ptx_ptxtree.h"
#include "support/session_builder.h"
#include "support/support.h"

namespace korrin {
namespace {

using addclip2::PathEntry;
using addclip2::PathTree;
using testing::failure_of;
using testing::le32;
using testing::pt;

// One entry as stored: kind, parent (0xffffffff for none), name, text.
Bytes entry(std::uint8_t kind, std::uint32_t parent, const Bytes& name, const Bytes& text = Bytes(4, '\0')) {
  // The layout is one byte of kind, four little-endian bytes of parent, the length-prefixed name,
  // then the text as given. The text carries no length of its own, so a caller that passes three
  // bytes makes an entry that is one byte short, which the refusal cases rely on.
  return Bytes(1, static_cast<char>(kind)) + le32(parent) + pt(name) + text;
}
// The count is taken from the list, so it agrees with the entries that follow. Cases that need a
// count at odds with the bytes have to put their run together by hand with le32.
Bytes tree_run(const std::vector<Bytes>& entries) {
  Bytes out = le32(static_cast<std::uint32_t>(entries.size()));
  for (const Bytes& e : entries) out += e;
  return out;
}
// Root entries carry this in place of an index, since 0 is a real index: it names the first entry.
constexpr std::uint32_t kNone = 0xffffffff;
// The length is given so that the constant holds exactly the four bytes an entry's text takes.
// Here it stands as the text of volume entries.
const Bytes kSerial("\x11\x22\x33\x44", 4);

// Copies the names out in list order, so one comparison checks both which entries are there and
// where they stand.
std::vector<Bytes> names_of(const std::vector<PathEntry*>& entries) {
  std::vector<Bytes> out;
  for (const PathEntry* e : entries) out.push_back(e->name);
  return out;
}

// The tree is given an entry before the read, so the expectations show that reading replaces what
// a tree held before, its storage included, and does not add to it. A count of 0 is a whole run:
// four bytes in, four bytes out.
TEST(addclip2, empty_tree) {
  PathTree tree;
  tree.push_entry(1, nullptr, "left over", Bytes(4, '\0'));
  addclip2::read_path_tree(le32(0), tree);
  EXPECT_TRUE(tree.entries.empty() && tree.chains.empty() && tree.front_folders.empty() && tree.storage.empty());
  EXPECT_EQ(tree.front_count, 0u);
  EXPECT_EQ(addclip2::write_path_tree(tree.entries), le32(0));
}

// Parents are stored as indexes into the one list. Here B (entry 0) names 3, which is A; x.wav (1)
// names 0, which is B; V (2) has none; A (3) names 2, which is V. Following them up from the file
// gives x.wav, B, A, V, though the list itself stands in another order.
TEST(addclip2, one_file_two_folders_deep) {
  // x.wav in folder B inside folder A on the volume V: B and the file, then the chain V, A.
  const Bytes run = compat::bytes_fromhex(
      "04000000"
      "01" "03000000" "01000000" "42" "00000000"
      "02" "00000000" "05000000" "782e776176" "45564157"
      "00" "ffffffff" "01000000" "56" "11223344"
      "01" "02000000" "01000000" "41" "00000000");
  // The builder that other tests use for their sessions is held to the same hand-written bytes, so
  // that an error shared by builder and reader would still show.
  EXPECT_EQ(testing::path_tree_run({{"x.wav", {"A", "B"}, "V", kSerial}}), run);
  PathTree tree;
  addclip2::read_path_tree(run, tree);
  EXPECT_EQ(names_of(tree.entries), (std::vector<Bytes>{"B", "x.wav", "V", "A"}));
  // The front is B and x.wav, the entries ahead of the first root. Only the innermost folder of a
  // file stands there; the folders above it are left to the chain.
  EXPECT_EQ(tree.front_count, 2u);
  EXPECT_EQ(names_of(tree.front_folders), (std::vector<Bytes>{"B"}));
  ASSERT_EQ(tree.chains.size(), 1u);
  EXPECT_EQ(names_of(tree.chains[0]), (std::vector<Bytes>{"V", "A"}));
  EXPECT_EQ(tree.entries[0]->parent, tree.entries[3]);  // a parent may stand after its child
  // Reading turns the stored indexes into pointers, so from here on a parent is compared as an
  // entry and not as a number.
  EXPECT_EQ(tree.entries[1]->parent, tree.entries[0]);
  EXPECT_EQ(tree.entries[1]->text, "EVAW");
  // The stored ffffffff comes back as a null parent.
  EXPECT_EQ(tree.entries[2]->parent, nullptr);
  EXPECT_EQ(tree.entries[2]->text, kSerial);
  EXPECT_EQ(addclip2::write_path_tree(tree.entries), run);
  // The reverse of what reading does: from the pointer to the index that a child would store, 3
  // for A.
  EXPECT_EQ(addclip2::entry_index(tree.entries, tree.entries[3]), 3u);
}

TEST(addclip2, places_on_one_volume_have_their_own_chains) {
  const std::vector<testing::FileForm> files = {
      {"a.wav", {"Song", "Audio Files"}}, {"b.aif", {"Other"}}, {"c.wav", {"Song", "Audio Files"}}};
  std::vector<testing::FileForm> with_aiff = files;
  // Only the second file is marked, so the tree has to carry both kinds of file text side by side.
  with_aiff[1].aiff = true;
  const Bytes run = testing::path_tree_run(with_aiff);
  PathTree tree;
  addclip2::read_path_tree(run, tree);
  EXPECT_EQ(names_of(tree.entries),
            (std::vector<Bytes>{"Audio Files", "a.wav", "c.wav", "Other", "b.aif", "C:\\", "Song", "C:\\"}));
  EXPECT_EQ(tree.front_count, 5u);
  ASSERT_EQ(tree.chains.size(), 2u);
  EXPECT_EQ(names_of(tree.chains[0]), (std::vector<Bytes>{"C:\\", "Song"}));
  EXPECT_EQ(names_of(tree.chains[1]), (std::vector<Bytes>{"C:\\"}));
  EXPECT_EQ(tree.entries[4]->text, "FFIA");
  EXPECT_EQ(addclip2::write_path_tree(tree.entries), run);

  // A new file in the second folder, placed after it: the tree writes and reads again.
  PathEntry* added = tree.push_entry(addclip2::kPathFile, tree.entries[3], "d.wav", "EVAW");
  // push_entry only makes the entry; its place in the list is the caller's to choose. Index 5 is
  // right after b.aif and still ahead of the first root. Put after the chains, the file would be
  // refused on reading as not a front, then chains.
  tree.entries.insert(tree.entries.begin() + 5, added);
  // Nothing is renumbered by hand: the writer works out each stored index from where the parent
  // stands now, so pointers stay right when an insertion moves the entries behind it.
  const Bytes again = addclip2::write_path_tree(tree.entries);
  PathTree back;
  addclip2::read_path_tree(again, back);
  EXPECT_EQ(names_of(back.entries)[5], "d.wav");
  EXPECT_EQ(back.entries[5]->parent, back.entries[3]);
  EXPECT_EQ(back.entries[3]->parent, back.entries[8]);

  // An entry whose parent is not in the list.
  PathEntry* stray = tree.push_entry(addclip2::kPathFolder, nullptr, "stray", Bytes(4, '\0'));
  // The stray entry was made through the same tree but not put into its list, so it has no index
  // that could be written. Both the writer and the lookup have to refuse it and not give some
  // default number.
  tree.entries[0]->parent = stray;
  EXPECT_EQ(failure_of([&] { addclip2::write_path_tree(tree.entries); }),
            "Crash: KeyError: an entry's parent is not in the list");
  EXPECT_EQ(failure_of([&] { addclip2::entry_index(tree.entries, stray); }),
            "Crash: KeyError: an entry's parent is not in the list");
}

// Each run breaks one rule of the layout and the exact message is compared, so the cases also pin
// which check answers first when a run could fail more than one.
TEST(addclip2, read_refusals) {
  // The WAV mark in its stored byte order. The same letters as "WAVE" are refused in one of the
  // cases below.
  const Bytes wav = "EVAW";
  struct Case {
    const char* message;
    // The whole run, count included, as read_path_tree takes it.
    Bytes run;
  };
  // Some numbers: kind, parent and name length need 1 + 4 + 4 = 9 bytes, so 8 bytes after the
  // count run past the end. A name length of 5 with only "abc" behind it fails in the string. With
  // four entries the indexes are 0 to 3, so a parent of 4 is the first one out of range. A file
  // must name a front folder that stands before it, and a chain's folder must name the entry right
  // before it, so A naming entry 1 when V is entry 2 is refused.
  const Case cases[] = {
      {"Crash: struct.error: unpack_from requires a buffer of at least 4 bytes", Bytes(3, '\0')},
      {"Refuse: 0x103a: an entry runs past the run", le32(1) + Bytes(8, '\1')},
      {"Refuse: a string runs past its run", le32(1) + Bytes(1, '\1') + le32(kNone) + le32(5) + "abc"},
      {"Refuse: 0x103a: an entry of kind 3 does not fit", tree_run({entry(3, kNone, "V", kSerial)})},
      {"Refuse: 0x103a: an entry of kind 0 does not fit", tree_run({entry(0, kNone, "V", "\x11\x22\x33")})},
      {"Refuse: 0x103a: 2 byte(s) after the entries", tree_run({entry(0, kNone, "V", kSerial)}) + "xy"},
      {"Refuse: 0x103a: a parent names entry 4 of 4",
       tree_run({entry(1, 4, "B"), entry(2, 0, "x.wav", wav), entry(0, kNone, "V", kSerial), entry(1, 2, "A")})},
      {"Refuse: 0x103a: a folder entry does not end in four zero bytes",
       tree_run({entry(1, 2, "B", Bytes("\0\0\0\1", 4)), entry(2, 0, "x.wav", wav), entry(0, kNone, "V", kSerial)})},
      {"Refuse: 0x103a: file entry 1 is not a WAV or an AIFF of a folder entry before it",
       tree_run({entry(1, 2, "B"), entry(2, 0, "x.wav", "WAVE"), entry(0, kNone, "V", kSerial)})},
      {"Refuse: 0x103a: file entry 0 is not a WAV or an AIFF of a folder entry before it",
       tree_run({entry(2, 1, "x.wav", wav), entry(1, 2, "B"), entry(0, kNone, "V", kSerial)})},
      {"Refuse: 0x103a: file entry 1 is not a WAV or an AIFF of a folder entry before it",
       tree_run({entry(1, 2, "B"), entry(2, 2, "x.wav", wav), entry(0, kNone, "V", kSerial)})},
      {"Refuse: 0x103a: not a front, then chains (entry 3)",
       tree_run({entry(1, 2, "B"), entry(2, 0, "x.wav", wav), entry(0, kNone, "V", kSerial),
                 entry(2, 0, "y.wav", wav)})},
      {"Refuse: 0x103a: not a front, then chains (entry 2)",
       tree_run({entry(1, 2, "B"), entry(2, 0, "x.wav", wav), entry(0, 0, "V", kSerial)})},
      {"Refuse: 0x103a: a chain's folder does not name the entry before it",
       tree_run({entry(1, 3, "B"), entry(2, 0, "x.wav", wav), entry(0, kNone, "V", kSerial), entry(1, 1, "A")})},
      {"Refuse: 0x103a: a chain's folder does not name the entry before it",
       tree_run({entry(1, 3, "B"), entry(2, 0, "x.wav", wav), entry(0, kNone, "V", kSerial),
                 entry(1, 2, "A", Bytes("\1\0\0\0", 4))})},
      {"Refuse: 0x103a: 1 front folders and 2 chains do not pair up",
       tree_run({entry(1, 2, "B"), entry(2, 0, "x.wav", wav), entry(0, kNone, "V", kSerial),
                 entry(0, kNone, "W", kSerial)})},
      {"Refuse: 0x103a: 1 front folders and 1 chains do not pair up",
       tree_run({entry(1, kNone, "B"), entry(2, 0, "x.wav", wav), entry(0, kNone, "V", kSerial)})},
      {"Refuse: 0x103a: 1 front folders and 1 chains do not pair up",
       tree_run({entry(1, 2, "B"), entry(2, 0, "x.wav", wav), entry(0, kNone, "V", kSerial), entry(1, 2, "A")})},
      {"Refuse: 0x103a: 2 front folders and 2 chains do not pair up",
       tree_run({entry(1, 3, "B"), entry(1, 3, "C"), entry(2, 0, "x.wav", wav), entry(0, kNone, "V", kSerial),
                 entry(0, kNone, "W", kSerial)})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    // A new tree for each case, so nothing read in one case can change the answer of the next.
    PathTree tree;
    EXPECT_EQ(failure_of([&] { addclip2::read_path_tree(c.run, tree); }), c.message);
  }
  // Folders only, no root: all of them the front, and no chain to pair with.
  PathTree tree;
  // B is a folder without a parent, which does not make it a root of a chain: only an entry of
  // kind 0 starts one, so the count of chains stays 0.
  EXPECT_EQ(failure_of([&] { addclip2::read_path_tree(tree_run({entry(1, kNone, "B")}), tree); }),
            "Refuse: 0x103a: 1 front folders and 0 chains do not pair up");
  // The same tree is used again after a refused read. The count of 0 front folders shows that B
  // from the run before is not carried over.
  EXPECT_EQ(failure_of([&] { addclip2::read_path_tree(tree_run({entry(0, kNone, "V", kSerial)}), tree); }),
            "Refuse: 0x103a: 0 front folders and 1 chains do not pair up");
}

// A session holding the files, parsed, with its index.
struct Session {
  Bytes plain;
  Tree tree;
  // index.files points at the 0x1004 block inside tree, so a change made through the index is a
  // change of the tree, and the tree has to live as long as the index is used.
  ClipIndex index;
  explicit Session(std::vector<testing::FileForm> files) {
    testing::SessionForm form;
    // The file list and the clip list are what these tests need from the session, so the builder
    // is asked for the clip side as well as the one track.
    form.clip_side = true;
    form.tracks = {{0, "Mono", 1, 0}};
    form.files = std::move(files);
    plain = testing::session_plain(form);
    // The order matters: the tree is parsed from the plain bytes, and the index is then made from
    // both.
    testing::parse_session(plain, tree);
    index = make_clip_index(tree, plain);
  }
  // Parts 0 and 1 of the 0x1004 are the count and the 0x103a tree, so record k is part 2 + k:
  // record(0) is part 2 and record(1) part 3.
  Node* record(std::size_t k) const { return index.files->parts[2 + k]; }
  // Part 1 of a record is its 0x1001, whose first part is the raw run with the file's rate,
  // channels, bits and length. It is given by reference so that a test can alter the stored bytes.
  Bytes& facts(std::size_t k) const { return record(k)->parts[1]->parts[0]->data; }
};

std::vector<testing::FileForm> three_files() {
  // File numbers: a.wav 0, Drum.wav 1 (same folder), b.wav 2.
  std::vector<testing::FileForm> files = {
      {"a.wav", {"Song", "Audio Files"}}, {"Drum.wav", {"Song", "Audio Files"}}, {"b.wav", {"Other"}}};
  // Drum.wav gets facts of its own while the other two keep the builder's defaults. A check that
  // took the facts from the wrong record would then refuse, or accept, the wrong file.
  files[1].channels = 2;
  files[1].bits = 16;
  files[1].frames = 96000;
  return files;
}

// The default facts agree with those a FileForm has when nothing is set, so a probe with only a
// place and a name describes an unaltered test file.
AudioProbe probe_of(const Bytes& volume, std::vector<std::string> folders, const Bytes& name,
                    std::int32_t channels = 1, std::int32_t bits = 24, std::uint64_t frames = 48000) {
  AudioProbe probe;
  probe.volume = volume;
  probe.folders = std::move(folders);
  probe.file_name = name;
  // The rate is not a parameter; a test that needs another one sets it on the probe afterwards.
  probe.rate = 48000;
  probe.channels = channels;
  probe.bits = bits;
  probe.frames = frames;
  return probe;
}

// Folds the three outcomes, held with a number, not held, and refused, into one string, so that a
// table can state each as plain text.
std::string answer(const ClipIndex& index, const AudioProbe& probe) {
  std::string out;
  const std::string failure = failure_of([&] {
    const addclip2::WavEntry e = addclip2::check_wav_entry(index, probe);
    // The file number is read only when the entry is held, as it has no meaning otherwise.
    out = e.held ? "held as " + compat::str_u64(e.file_number) : "not held";
  });
  return failure == "no failure" ? out : failure;
}

// The place decides first and the facts second: a file at another place is simply not held, while
// one at the same place with other facts is refused.
TEST(addclip2, finds_the_file) {
  Session s(three_files());
  struct Case {
    AudioProbe probe;
    const char* answer;
  };
  // The folders have to match as a whole list: one missing at the top, or an extra X above, gives
  // another place. "A.WAV" with two channels is refused and not merely unknown, because the name
  // already matches a.wav with the case lowered. One frame more, 48001 against 48000, is enough to
  // refuse.
  const Case cases[] = {
      {probe_of("C:\\", {"Song", "Audio Files"}, "a.wav"), "held as 0"},
      {probe_of("C:\\", {"Other"}, "b.wav"), "held as 2"},
      {probe_of("C:\\", {"Song", "Audio Files"}, "Drum.wav", 2, 16, 96000), "held as 1"},
      // Names compare with A to Z lowered, other bytes as they stand.
      {probe_of("c:\\", {"SONG", "audio files"}, "DRUM.WAV", 2, 16, 96000), "held as 1"},
      {probe_of("C:\\", {"Song", "Audio Files"}, "b.wav"), "not held"},
      {probe_of("C:\\", {"Audio Files"}, "a.wav"), "not held"},
      {probe_of("C:\\", {"X", "Song", "Audio Files"}, "a.wav"), "not held"},
      {probe_of("D:\\", {"Song", "Audio Files"}, "a.wav"), "not held"},
      {probe_of("C:\\", {"Song", "Audio Files"}, "A.WAV", 2),
       "Refuse: IN holds a file at the WAV's place that is not this WAV (rate, channels, bits or length differ)"},
      {probe_of("C:\\", {"Song", "Audio Files"}, "a.wav", 1, 16),
       "Refuse: IN holds a file at the WAV's place that is not this WAV (rate, channels, bits or length differ)"},
      {probe_of("C:\\", {"Song", "Audio Files"}, "a.wav", 1, 24, 48001),
       "Refuse: IN holds a file at the WAV's place that is not this WAV (rate, channels, bits or length differ)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.probe.file_name);
    EXPECT_EQ(answer(s.index, c.probe), c.answer);
  }
  AudioProbe other_rate = probe_of("C:\\", {"Other"}, "b.wav");
  other_rate.rate = 44100;
  EXPECT_EQ(answer(s.index, other_rate),
            "Refuse: IN holds a file at the WAV's place that is not this WAV (rate, channels, bits or length differ)");

  // The name is written as UTF-8: c3 89 for the capital and c3 a9 for the small letter. Both bytes
  // of each lie outside A to Z, so they are compared unchanged and the two spellings are different
  // files.
  Session accents(std::vector<testing::FileForm>{{"\xc3\x89t\xc3\xa9.wav", {"Song"}}});
  EXPECT_EQ(answer(accents.index, probe_of("C:\\", {"Song"}, "\xc3\x89t\xc3\xa9.wav")), "held as 0");
  EXPECT_EQ(answer(accents.index, probe_of("C:\\", {"Song"}, "\xc3\xa9t\xc3\xa9.wav")), "not held");
}

// Each case makes one change to a well-formed session and then asks for a.wav, which would
// otherwise be held as file 0.
TEST(addclip2, file_list_refusals) {
  struct Case {
    const char* message;
    std::function<void(Session&)> change;
  };
  // With three files the 0x1004 has seven parts: the count at 0, the tree at 1, records at 2 to 4,
  // a second count at 5 and a second 0x103a at 6. The changes follow that numbering, so part 5 is
  // the raw count that is swapped for a block. The tree's order is Audio Files, a.wav, Drum.wav,
  // Other, b.wav, so a first record that starts with 2 names the place of Drum.wav.
  const Case cases[] = {
      {"Refuse: 0x1004 is not count, 0x103a, one 0x1003 per file, a count and a 0x103a",
       [](Session& s) { s.index.files->parts.pop_back(); }},
      {"Refuse: 0x1004 is not count, 0x103a, one 0x1003 per file, a count and a 0x103a",
       [](Session& s) { s.index.files->parts.back()->ctype = 0x103b; }},
      {"Refuse: 0x1004 is not count, 0x103a, one 0x1003 per file, a count and a 0x103a",
       [](Session& s) { s.record(1)->ctype = 0x1002; }},
      {"Refuse: 0x1004 is not count, 0x103a, one 0x1003 per file, a count and a 0x103a",
       [](Session& s) { s.index.files->parts.mut()[5] = s.tree.new_block(1, 0x1000, {}); }},
      {"Refuse: 0x103a: part 0 is not a raw run",
       [](Session& s) { s.index.files->parts[1]->parts.clear(); }},
      {"Refuse: 0x103a holds 3 file entries for 2 files",
       [](Session& s) {
         // The index's count is lowered along with the record taken out, so the list keeps its
         // form for two files and the only disagreement left is with the three file entries of the
         // tree.
         s.index.file_count = 2;
         // Part 4 is the record of b.wav, the last one; the records of the other two keep their
         // places.
         s.index.files->parts.erase(s.index.files->parts.begin() + 4);
       }},
      {"Refuse: the WAV's 0x1003 does not start with the place of its entry in 0x103a",
       [](Session& s) { s.record(0)->parts[0]->data = le32(2); }},
      {"Crash: struct.error: unpack_from requires a buffer of at least 4 bytes",
       [](Session& s) { s.record(0)->parts[0]->data = "ab"; }},
      {"Refuse: 0x1003: part 0 is not a raw run",
       [](Session& s) { s.record(0)->parts.mut()[0] = s.tree.new_block(1, 0x1000, {}); }},
      {"Refuse: the WAV's 0x1003 holds no 0x1001", [](Session& s) { s.record(0)->parts.resize(1); }},
      {"Refuse: the WAV's 0x1003 holds no 0x1001", [](Session& s) { s.record(0)->parts[1]->ctype = 0x1033; }},
      {"Refuse: IN holds a file at the WAV's place that is not this WAV (rate, channels, bits or length differ)",
       [](Session& s) { s.facts(0).pop_back(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    // The changes act on the session in place, so each case builds its own.
    Session s(three_files());
    c.change(s);
    // The probe agrees with a.wav in place and facts, so a refusal can only come from the change.
    EXPECT_EQ(answer(s.index, probe_of("C:\\", {"Song", "Audio Files"}, "a.wav")), c.message);
  }
  // The two entries differ only in the case of a file and a folder name. They lower to one and the
  // same place, so there is no single file to answer with.
  Session twice(std::vector<testing::FileForm>{{"a.wav", {"Song", "Audio Files"}}, {"A.WAV", {"SONG", "Audio Files"}}});
  EXPECT_EQ(answer(twice.index, probe_of("C:\\", {"Song", "Audio Files"}, "a.wav")),
            "Refuse: the path tree holds the WAV 2 times");
  // With no file nothing else is looked at.
  Session none(std::vector<testing::FileForm>{});
  // Only the first part is kept, a form that would be refused if there were files.
  none.index.files->parts.resize(1);
  EXPECT_EQ(answer(none.index, probe_of("C:\\", {"Song"}, "a.wav")), "not held");
}

// Sessions not made by the builder: their trees have to read and write back to the same bytes, and
// their file entries have to agree with the file count and the records.
TEST(addclip2, real_sessions) {
  if (testing::fixtures_dir().empty()) GTEST_SKIP() << "no fixtures";
  struct Case {
    const char* file;
    // All entries of the tree, that is volumes, folders and files together.
    std::size_t entries;
    std::vector<Bytes> files;  // the first few file entries
  };
  const Case cases[] = {
      {"ptx/RegionTest.ptx", 7, {"region_name_WAV.wav"}},
      {"ptx/TestPTX.ptx", 14, {"monoTone.wav", "monoTone.1.aif", "stereoTone.L.aif", "stereoTone.R.aif"}},
      {"ptx/modern/FoolMe/Fool Me - Public Domain Release.ptx", 25, {"Downward Crash Echo_bip merged_3.wav"}},
      {"ptx/modern/ReipTest/Reip Test.ptx", 8,
       {"94224__reaktorplayer__sine-sweep-20-hz-to-20-khz-10-seconds.wav", "Earthworks_01.wav"}},
      {"ptx/modern/GAM250/GAM 250 Final Project.ptx", 64, {}},
      {"ptx/modern/GAM250/Session File Backups/GAM 250 Final Project.bak.042.ptx", 46, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    Tree tree;
    Bytes plain;
    std::string reason;
    // Stops this test at a session that does not load, as the lines below reach straight into its
    // tree; the reason is printed with it.
    ASSERT_TRUE(ptxtree::load(testing::read_file(testing::fixture(c.file)), plain, tree, reason)) << reason;
    const Node* files = tree.find_top_level(0x1004);
    const Bytes& run = files->parts[1]->parts[0]->data;
    PathTree paths;
    addclip2::read_path_tree(run, paths);
    EXPECT_EQ(paths.entries.size(), c.entries);
    // Byte equality shows that reading keeps all that the run holds, the order of the entries
    // included.
    EXPECT_EQ(addclip2::write_path_tree(paths.entries), run);
    std::vector<Bytes> names;
    for (const PathEntry* e : paths.entries)
      if (e->kind == addclip2::kPathFile) names.push_back(e->name);
    // Three places state the number of files: the file entries of the tree, the count in part 0
    // and the 0x1003 records. They must agree.
    EXPECT_EQ(names.size(), compat::read_u32_le(files->parts[0]->data.data()));
    EXPECT_EQ(names.size(), ptxtree::children_with_id(*files, 0x1003).size());
    // Only the names listed in the case are compared; the two cases with an empty list are checked
    // by their counts alone.
    for (std::size_t i = 0; i < c.files.size(); ++i) EXPECT_EQ(names[i], c.files[i]);
  }
}

// RegionTest's one file, and TestPTX's four, each 480000 frames long, as their records give them.
TEST(addclip2, real_files) {
  if (testing::fixtures_dir().empty()) GTEST_SKIP() << "no fixtures";
  Tree tree;
  Bytes plain;
  std::string reason;
  ASSERT_TRUE(ptxtree::load(testing::read_file(testing::fixture("ptx/TestPTX.ptx")), plain, tree, reason));
  for (const Node* record : ptxtree::children_with_id(*tree.find_top_level(0x1004), 0x1003)) {
    // In this run the rate is the 32-bit value at byte 0 and the frame count the 64-bit value at
    // byte 6.
    const Bytes& facts = record->parts[1]->parts[0]->data;
    EXPECT_EQ(compat::struct_unpack_u64_le(facts, 6), 480000u);
    EXPECT_EQ(compat::read_u32_le(facts.data()), 48000u);
  }

  // The older sessions' 0x1004 ends after its records; with the index's forms given to the
  // 0x251a runs, the file check refuses it. Given a count and an empty 0x103a after the records,
  // it finds the session's one WAV.
  Tree region;
  ASSERT_TRUE(ptxtree::load(testing::read_file(testing::fixture("ptx/RegionTest.ptx")), plain, region, reason));
  // The length has to be given: the literal begins with zero bytes, and without a length the
  // string would end at the first of them.
  const Bytes eleven("\0\0\0\0\0\0\0\0\0\xfe\xff", 11);
  for (Node* set : ptxtree::children_with_id(*region.find_top_level(0x2519), 0x251a))
    set->parts.push_back(region.new_raw(-1, eleven));
  // Made after the runs are added, since make_clip_index reads them. index.files points into
  // region, so the parts added to the 0x1004 further down are seen without making the index again.
  const ClipIndex index = make_clip_index(region, plain);
  const AudioProbe probe = probe_of("Macintosh HD", {"Users", "elliottmalone", "Documents", "FadeTest", "Audio Files"},
                                    "region_name_WAV.wav", 1, 24, 5910132);
  // probe_of sets 48000, but this session's file is recorded at 44100. The copy carries the right
  // rate and the first probe is kept for the mismatch at the end.
  AudioProbe at_44100 = probe;
  at_44100.rate = 44100;
  EXPECT_EQ(answer(index, at_44100), "Refuse: 0x1004 is not count, 0x103a, one 0x1003 per file, a count and a 0x103a");
  // The two missing parts have to come in this order, the raw count and then the block, to give
  // the form the check asks for.
  index.files->parts.push_back(region.new_raw(-1, le32(0)));
  index.files->parts.push_back(region.new_block(1, 0x103a, {region.new_raw(-1, le32(0))}));
  // The two probes differ in nothing but the rate, so the pair of answers shows that the rate
  // alone decides between held and refused.
  EXPECT_EQ(answer(index, at_44100), "held as 0");
  EXPECT_EQ(answer(index, probe),
            "Refuse: IN holds a file at the WAV's place that is not this WAV (rate, channels, bits or length differ)");
}

}  // namespace
}  // namespace korrin
