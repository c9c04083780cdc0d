// The ARA element of a pass: each maker's items written, its folder, files, step record and
// notes; the items kept out when no folder can be made, or when a Melodyne document is already
// written; the records step's failures as the pass's error.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "media/ptx_addara.h"
#include "media/ptx_aralib.h"
#include "runtime/ptx_compat.h"
#include "project/ptx_mmtext.h"
#include "record/ptx_runrecord.h"
#include "support/ara_forms.h"
#include "support/memory_machine.h"

namespace korrin {
namespace {

using mm2ptx::AraItem;

// The SpectraLayers archive of a source name, with the edits behind it.
Bytes spectralayers_archive(std::string_view name) {
  // Two 32-bit big-endian words, the high half first, make one 64-bit big-endian word.
  auto be64 = [](std::uint64_t v) {
    return compat::struct_pack_u32_be(v >> 32) + compat::struct_pack_u32_be(v & 0xffffffff);
  };
  Bytes out;
  // Seven 64-bit words come first, 56 bytes in all. The sized part behind them starts with a zero
  // word.
  for (std::uint64_t v : {1, 64, 8, 1, 1, 8, 2}) out += be64(v);
  // The length word counts what follows it: the 8-byte name length, the name and the five bytes of
  // "edits". For "/x/pad.wav", 10 characters, it is 8 + 10 + 5 = 23, and the whole archive is 56 +
  // 8 + 8 + 23 = 95 bytes.
  return out + be64(0) + be64(8 + name.size() + 5) + be64(name.size()) + Bytes(name) + "edits";
}

// The state one run works on. `fs` has to stay declared before `machine`, which is built on it,
// and `result.machine` points into this same object, so a copied Pass would still point at the
// first one's machine.
struct Pass {
  testing::MemoryFs fs;
  testing::MemoryMachine machine{fs};
  mm2ptx::ClipResult result;
  Bytes session;
  std::vector<std::string> notes;
  std::string error;

  // Both makers' archives are filled in but `ara_items` stays empty, so each test picks what is
  // written by the items it adds. The track channel counts match those of the items below: "Keys"
  // is the stereo one.
  Pass() {
    session = testing::ara_session(testing::ara_tracks({{"Vox", 1}, {"Keys", 2}, {"Pad", 1}}));
    result.machine = &machine;
    result.session_folder = "/s/Song";
    result.melodyne_archive = testing::melodyne_file(testing::raw_archive(
        testing::melodyne_form({"SRC-V", "SRC-K"}, {{0, "MOD-V"}, {1, "MOD-K"}})));
    result.spectralayers_archive = spectralayers_archive("/x/pad.wav");
  }
  // Returns the element's own verdict; on false the reason is in `error`. The session is changed
  // in place, so a test that compares it takes its copy before the call.
  bool run() { return aralib::write_ara(session, notes, error, result); }
};

const AraItem kVox{"Vox", "Vox-01", "MOD-V", "SRC-V", 1, 14, 0};
const AraItem kKeys{"Keys", "Keys-01", "MOD-K", "SRC-K", 2, 22, 0};
const AraItem kPad{"Pad", "Pad-01", "POOL:/x/pad.wav", "/x/pad.wav", 1, 31, 1};

// The request text of a step record.
std::string request_of(const StepEntry& step) {
  // EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and cannot be used
  // in a function that returns a string.
  EXPECT_EQ(step.args.size(), 1u);
  EXPECT_EQ(step.args[0].rfind("@hex:", 0), 0u);
  return compat::bytes_fromhex(step.args[0].substr(5));
}

// FNV-1a over the text, carrying on from `h`: hashing two texts in turn gives the same value as
// hashing them joined. The bytes are taken as unsigned char, since a negative char would be
// sign-extended and flip the upper bits of the hash.
std::uint64_t fnv(std::uint64_t h, std::string_view text) {
  for (unsigned char c : text) h = (h ^ c) * 0x100000001b3;
  return h;
}

// The archives are present in the pass, yet without an item to use them not even the "ARA Data"
// folder is made.
TEST(aralib_element, a_pass_without_ara_items_writes_nothing) {
  Pass p;
  const Bytes before = p.session;
  EXPECT_TRUE(p.run());
  EXPECT_TRUE(p.session == before);
  EXPECT_TRUE(p.notes.empty());
  EXPECT_TRUE(p.result.steps.empty());
  EXPECT_TRUE(p.result.ara_files.empty());
  EXPECT_EQ(p.result.melodyne_folder, "");
  EXPECT_FALSE(p.fs.dirs.count("/s/Song/ARA Data"));
}

TEST(aralib_element, melodyne_items_are_written_with_their_files_step_and_notes) {
  Pass p;
  p.result.ara_items = {kVox, kKeys};
  EXPECT_TRUE(p.run()) << p.error;
  EXPECT_EQ(p.result.melodyne_folder, "/s/Song/ARA Data/Melodyne");
  EXPECT_TRUE(p.fs.dirs.count("/s/Song/ARA Data/Melodyne"));
  EXPECT_EQ(p.result.spectralayers_folder, "");
  EXPECT_FALSE(p.fs.dirs.count("/s/Song/ARA Data/SpectraLayers"));

  // The ids come from the archive and the items: position, line, names, modification, source.
  const std::string z(1, '\0');
  // The hash starts on the whole archive, then takes each item in list order. The zero byte
  // between fields keeps them apart, so "Vox" + "Vox-01" cannot hash like another split of the
  // same letters.
  std::uint64_t seed = fnv(0xcbf29ce484222325, p.result.melodyne_archive);
  seed = fnv(seed, "0" + z + "14" + z + "Vox" + z + "Vox-01" + z + "MOD-V" + z + "SRC-V");
  seed = fnv(seed, "1" + z + "22" + z + "Keys" + z + "Keys-01" + z + "MOD-K" + z + "SRC-K");
  mm2ptx::AraIds ids;
  ids.seed = seed;
  std::vector<std::string> id;
  // The index in `id` is the order of the draws, which the names, notes and request below rely on.
  // A change in the order in which the element draws its ids shows up here as wrong names.
  for (int i = 0; i < 9; ++i) id.push_back(ids.new_id());

  // Two sources, two modifications and the one ds_ file make five. The first and the last are
  // checked by their full names.
  ASSERT_EQ(p.result.ara_files.size(), 5u);
  EXPECT_EQ(p.result.ara_files[0].name, "as_" + id[0] + "_" + id[4]);
  EXPECT_EQ(p.result.ara_files[4].name, "ds_" + id[8]);
  for (const mm2ptx::AraFile& f : p.result.ara_files) {
    EXPECT_EQ(f.kind, 0);
    EXPECT_EQ(f.bytes.rfind("GNBKVAi", 0), 0u);
  }

  ASSERT_EQ(p.result.steps.size(), 1u);
  EXPECT_EQ(p.result.steps[0].script, "aralib.py");
  std::string uuids;
  for (const std::string& i : id) uuids += (uuids.empty() ? "\"" : ", \"") + i + "\"";
  // The request holds each item's channels but neither its line nor its maker, and it lists the
  // ids in the order drawn.
  EXPECT_EQ(request_of(p.result.steps[0]),
            "{\"archive\": \"" + mmtext::base64_encode(p.result.melodyne_archive) +
                "\", \"items\": [[\"Vox\", \"Vox-01\", \"MOD-V\", \"SRC-V\", 1], [\"Keys\", "
                "\"Keys-01\", \"MOD-K\", \"SRC-K\", 2]], \"uuids\": [" +
                uuids + "]}");

  // The records step's notes come first; the last two are the notes for each item, in item order.
  ASSERT_EQ(p.notes.size(), 11u);
  EXPECT_EQ(p.notes[0].rfind("addara: ARA Data\\Melodyne: REAPER's archive (", 0), 0u);
  EXPECT_EQ(p.notes[1], "addara: 0x4820: 2 source(s), 2 modification(s), the ds_ file");
  // A stereo item's clip is named by its halves, and the right one carries the id of the item's
  // modification.
  EXPECT_EQ(p.notes[6], "addara: clip 'Keys-01.R': Melodyne's modification " + id[3]);
  EXPECT_EQ(p.notes[8], "addara: track 'Vox': Melodyne on the track (its ARA setting)");
  EXPECT_EQ(p.notes[9],
            "NOTE (track 'Vox', item at line 14): Melodyne's edits written: the clip 'Vox-01' "
            "carries them, from the project's own Melodyne data (in the session's ARA Data "
            "folder; proven: Pro Tools played such a session's edits exactly as its own)");
  // The first 46 characters reach through "Melodyne"; the rest of the wording is pinned by the
  // note before.
  EXPECT_EQ(p.notes[10].substr(0, 46), "NOTE (track 'Keys', item at line 22): Melodyne");

  // The same pass again gives the same session and names.
  Pass again;
  again.result.ara_items = {kVox, kKeys};
  EXPECT_TRUE(again.run());
  EXPECT_TRUE(again.session == p.session);
  EXPECT_EQ(again.result.ara_files[0].name, p.result.ara_files[0].name);
}

// The archive of the maker without items is replaced by text that is no archive, so the pass
// succeeds only if it is left unread.
TEST(aralib_element, spectralayers_items_alone_make_only_their_folder) {
  Pass p;
  p.result.ara_items = {kPad};
  p.result.melodyne_archive = "not looked at";
  EXPECT_TRUE(p.run()) << p.error;
  EXPECT_EQ(p.result.melodyne_folder, "");
  EXPECT_EQ(p.result.spectralayers_folder, "/s/Song/ARA Data/SpectraLayers");
  EXPECT_FALSE(p.fs.dirs.count("/s/Song/ARA Data/Melodyne"));
  ASSERT_EQ(p.result.ara_files.size(), 3u);
  for (const mm2ptx::AraFile& f : p.result.ara_files) EXPECT_EQ(f.kind, 1);
  // `at` throws when no step was recorded, which fails the test instead of reading past the end.
  const std::string request = request_of(p.result.steps.at(0));
  EXPECT_EQ(request.substr(0, 13), "{\"archive\": \"");
  // Unlike Melodyne's request, this one names its maker, between the archive and the items.
  EXPECT_NE(request.find("\", \"maker\": \"spectralayers\", \"items\": [[\"Pad\", \"Pad-01\", "
                         "\"POOL:/x/pad.wav\", \"/x/pad.wav\", 1]], \"uuids\": [\""),
            std::string::npos);
  EXPECT_EQ(p.notes.back(),
            "NOTE (track 'Pad', item at line 31): SpectraLayers' edits written: the clip "
            "'Pad-01' carries them, from the project's own SpectraLayers data (in the session's "
            "ARA Data folder; proven on ARAX_a: Pro Tools' bounce nulls against REAPER's render "
            "at -124 dB)");
}

// A folder that cannot be made is not an error: the run returns true, the session stays as it was
// and each item gets a note.
TEST(aralib_element, items_keep_their_clips_without_edits_when_no_folder_is_made) {
  struct Case {
    const char* name;
    bool machine;
    const char* folder;
  };
  const Case cases[] = {{"no machine", false, "/s/Song"},
                        {"no session folder", true, ""},
                        {"a file in the folder's place", true, "/s/Song"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Pass p;
    p.result.ara_items = {kVox, kPad};
    if (!c.machine) p.result.machine = nullptr;
    p.result.session_folder = c.folder;
    // A plain file at each maker's path blocks both folders, though the machine and session folder
    // are good.
    if (std::string(c.name) == "a file in the folder's place") {
      p.fs.add_file("/s/Song/ARA Data/Melodyne", "");
      p.fs.add_file("/s/Song/ARA Data/SpectraLayers", "");
    }
    const Bytes before = p.session;
    EXPECT_TRUE(p.run());
    EXPECT_TRUE(p.session == before);
    EXPECT_TRUE(p.result.ara_files.empty());
    EXPECT_TRUE(p.result.steps.empty());
    // The whole list is compared. SpectraLayers is still tried after Melodyne's folder fails, and
    // as no Melodyne document was written its note gives the folder as the reason.
    EXPECT_EQ(p.notes, (std::vector<std::string>{
                           "Take FX NOT WRITTEN (track 'Vox', item at line 14): Melodyne's edits: "
                           "the session's ARA Data\\Melodyne folder could not be made; the clip "
                           "'Vox-01' plays its file without them",
                           "Take FX NOT WRITTEN (track 'Pad', item at line 31): SpectraLayers's "
                           "edits: the session's ARA Data\\SpectraLayers folder could not be made; "
                           "the clip 'Pad-01' plays its file without them"}));
  }
}

TEST(aralib_element, a_failing_write_ends_the_pass_and_leaves_nothing_of_its_maker) {
  Pass p;
  AraItem missing = kVox;
  // The archive names only SRC-V and SRC-K, so the lookup of this source fails.
  missing.source = "SRC-X";
  p.result.ara_items = {missing, kPad};
  EXPECT_FALSE(p.run());
  EXPECT_EQ(p.error, "addara: REAPER's ARA archive does not name 'src' SRC-X");
  EXPECT_TRUE(p.notes.empty());
  EXPECT_TRUE(p.result.steps.empty());
  EXPECT_TRUE(p.result.ara_files.empty());
  // SpectraLayers was not tried.
  EXPECT_EQ(p.result.spectralayers_folder, "");
}

// A session holds one ARA document: with Melodyne written, the SpectraLayers items are left out
// with a note each instead of the records step refusing the second document.
TEST(aralib_element, spectralayers_items_after_a_melodyne_write_are_left_out_with_a_note) {
  Pass p;
  // The SpectraLayers item is listed first on purpose: Melodyne is written first whatever the item
  // order, so "Pad" is the one left out and its note comes last.
  p.result.ara_items = {kPad, kVox};
  EXPECT_TRUE(p.run()) << p.error;
  EXPECT_EQ(p.result.steps.size(), 1u);
  EXPECT_EQ(p.result.spectralayers_folder, "");
  for (const mm2ptx::AraFile& f : p.result.ara_files) EXPECT_EQ(f.kind, 0);
  EXPECT_EQ(p.notes.back(),
            "Take FX NOT WRITTEN (track 'Pad', item at line 31): SpectraLayers' edits: the session "
            "already carries the project's Melodyne edits, and a session holds one ARA document "
            "(Melodyne and SpectraLayers in one session were not taught); the clip 'Pad-01' "
            "plays its file without them");
  EXPECT_EQ(p.notes[p.notes.size() - 2].substr(0, 45),
            "NOTE (track 'Vox', item at line 14): Melodyne");
}

}  // namespace
}  // namespace korrin
