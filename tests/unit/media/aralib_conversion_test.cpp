// A conversion whose project has a Melodyne item, from the shipped empty session to the files
// written. First with an element that stands in for the clips element (the track "Vox" and its
// clip "Verse" written by the track and clip steps, the item and REAPER's Melodyne archive left
// in the pass record, just before the video element): the clip and track forms the shipped
// templates give are the ones the ARA records step reads, and the ARA data is written. Then a
// project made at test time, with a take whose Melodyne data is synthetic, through the program
// entry: the session read back holds the ARA records on its clip and track.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "clips/ptx_addclips.h"
#include "tracks/ptx_addtracks.h"
#include "driver/ptx_applypt.h"
#include "media/ptx_audioprobe.h"
#include "driver/ptx_conversion.h"
#include "clips/ptx_parttext.h"
#include "project/ptx_mmtext_rpp2mm.h"
#include "session/ptx_ptxtree.h"
#include "media/ptx_aralib.h"
#include "session/ptx_sessread.h"
#include "support/ara_forms.h"
#include "support/cli_run.h"
#include "support/failure.h"
#include "support/support.h"
#include "support/volume_machine.h"

namespace korrin {
namespace {

namespace fs = std::filesystem;

constexpr const char* kWavPath = "D:\\Sessions\\Song\\Audio Files\\take.wav";

// What the stand-in element writes, set by the test before the conversion.
struct StandIn {
  const ac::Machine* machine = nullptr;
  AudioProbe probe;
  Bytes archive;
};
StandIn* stand_in = nullptr;

bool melodyne_item(PassRecords& pass) {
  std::vector<addtracks::NewTrackReport> reports;
  Bytes session = addtracks::add_tracks(pass.session, {{"Vox", 1}}, reports);
  PartFacts facts;
  session = addclips::run_mono(*stand_in->machine, session, stand_in->probe, "Vox",
                               {parse_part("Verse=0+12000@0", facts)}, facts);
  pass.session = session;
  pass.result.ara_items.push_back({"Vox", "Verse", "MOD-V", "SRC-V", 1, 7, 0});
  pass.result.melodyne_archive = stand_in->archive;
  return true;
}

class AraConversion : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string wav = (tmp_.path() / "take.wav").string();
    ASSERT_TRUE(testing::run_program(
        {"sox", "-n", "-r", "48000", "-b", "24", "-c", "1", wav, "synth", "1", "sine", "440"}));
    machine_.drives["D:"] = {"Media", 0x44332211};
    machine_.add_file(kWavPath, testing::read_file(wav), 1000, 900);
    item_.machine = &machine_;
    item_.probe = probe_audio_file(machine_, kWavPath, {1});
    item_.archive = testing::melodyne_file(
        testing::raw_archive(testing::melodyne_form({"SRC-V"}, {{0, "MOD-V"}})));
    stand_in = &item_;

    for (const Element& e : element_order()) {
      if (e.name == "Video") order_.push_back({.name = "Melodyne item", .run = melodyne_item});
      order_.push_back(e);
    }
    setup_.program_folder = std::string(KORRIN_SOURCE_DIR) + "/data";
    setup_.passes = [this](PassRecords& p) { return apply_pt_with(order_, p); };
    run_.project_path = (tmp_.path() / "song.rpp").string();
    run_.session_folder = (tmp_.path() / "out" / "Song").string();
    run_.session_name = "Song";
    run_.copy = false;
  }
  void TearDown() override { stand_in = nullptr; }

  bool convert() {
    std::int32_t code = 1;
    std::string model;
    EXPECT_TRUE(rpp2mm("<REAPER_PROJECT 0.1 \"7.0\" 1700000000\n  SAMPLERATE 48000 0 0\n>\n", model,
                       error_, false))
        << error_;
    return run_conversion_with(setup_, run_, model, {}, 48000, error_, code);
  }

  testing::TempDir tmp_;
  testing::VolumeMachine machine_{testing::VolumeMachine::Form::windows};
  StandIn item_;
  std::vector<Element> order_;
  ConversionSetup setup_;
  RunRecord run_;
  std::string error_;
};

// With the shipped clip and track templates the whole conversion writes the ARA data: the
// session's document (one source, one modification), the two plug-in types on the empty type
// list, the clip marked, and the three files in the session's "ARA Data/Melodyne".
TEST_F(AraConversion, the_shipped_forms_take_the_ara_data) {
  ASSERT_TRUE(convert()) << error_;

  const std::string folder = run_.session_folder + "/ARA Data/Melodyne";
  ASSERT_EQ(run_.result.ara_files.size(), 3u);
  for (const mm2ptx::AraFile& f : run_.result.ara_files) {
    SCOPED_TRACE(f.name);
    EXPECT_EQ(testing::read_file(folder + "/" + f.name), f.bytes);
    EXPECT_EQ(f.bytes.rfind("GNBKVAi", 0), 0u);
  }
  EXPECT_EQ(run_.result.ara_files[0].name.rfind("as_", 0), 0u);
  EXPECT_EQ(run_.result.ara_files[2].name.rfind("ds_", 0), 0u);
  const auto note = [&](const std::string& text) {
    for (const std::string& n : run_.notes)
      if (n == text) return true;
    return false;
  };
  EXPECT_TRUE(note("addara: 0x4820: 1 source(s), 1 modification(s), the ds_ file"));
  EXPECT_TRUE(note("addara: plug-in types: Melodyne's 2 appended (0 -> 2)"));

  const Bytes stored = testing::read_file(run_.session_folder + "/Song.ptx");
  Tree tree;
  Bytes plain;
  ASSERT_EQ(testing::failure_of([&] { ptxtree::load_proven(tree, stored, plain); }), "no failure");
  const Node* document = tree.find_top_level(0x4820);
  ASSERT_EQ(document->parts.size(), 2u);
  EXPECT_EQ(document->parts[0]->data, Bytes(20, '\0') + compat::pack_u32_le(1));
  EXPECT_EQ(document->parts[1]->ctype, 0x480c);
  const Node* types = tree.find_top_level(0x1018);
  EXPECT_EQ(types->parts[0]->data, compat::pack_u32_le(2));
  EXPECT_EQ(ptxtree::child_blocks(*types).size(), 2u);
}

// What a session read back holds of the ARA records: the document's sources and modifications,
// the plug-in type list's count, the clips that carry a modification (with its 16 bytes) and
// the tracks whose 0x200b carries the ARA setting.
struct AraReadBack {
  std::uint64_t sources = 0;
  std::uint64_t modifications = 0;
  std::uint32_t types = 0;
  std::map<std::string, Bytes> marked_clips;
  std::set<std::string> ara_tracks;
};

AraReadBack ara_read_back(const Bytes& stored) {
  AraReadBack back;
  Tree tree;
  Bytes plain;
  ptxtree::load_proven(tree, stored, plain);
  std::vector<BlockPath> blocks;
  tree.block_list(blocks);
  for (const BlockPath& b : blocks) {
    const Node& node = *b.block;
    if (node.ctype == 0x480b) ++back.sources;
    if (node.ctype == 0x480a) ++back.modifications;
    if (node.ctype == 0x2629 && node.parts.size() >= 2 && node.parts.back()->is_block() &&
        node.parts.back()->ctype == 0x4807) {
      const Bytes& run = node.parts[node.parts.size() - 2]->data;
      const Bytes& named = node.parts[0]->parts[0]->data;
      if (!run.empty() && run[0] == '\x01')
        back.marked_clips[ptxtree::read_pt_string(named, 0).text] = run.substr(1, 16);
    }
  }
  back.types = compat::read_u32_le(tree.find_top_level(0x1018)->parts[0]->data.data());
  std::vector<NameListEntry> entries;
  std::vector<Node*> strips;
  sessread::track_table(tree, entries, strips);
  for (std::size_t i = 0; i < entries.size(); ++i)
    for (const Node* setting : ptxtree::walk(*strips[i]))
      if (setting->ctype == 0x200b && setting->parts.back()->is_block() &&
          setting->parts.back()->ctype == 0x4807)
        back.ara_tracks.insert(entries[i].name);
  return back;
}

// One track of a project with one item whose take's one plug-in is Melodyne, with the item's
// own edits (ARAMOD) under the take's GUID.
std::string melodyne_track(const std::string& track, const std::string& item,
                           const std::string& guid, const std::string& wav) {
  return "  <TRACK\n    NAME " + track + "\n    <ITEM\n      POSITION 0.1\n      LENGTH 0.25\n" +
         "      NAME " + item + "\n      GUID " + guid + "\n" +
         "      ARAMOD {00000000-0000-0000-0000-000000000002}\n" +
         "      <TAKEFX\n        BYPASS 0 0 0\n" +
         "        <VST \"VST3: Melodyne (Celemony)\" Melodyne.vst3 0\n        >\n" +
         "      >\n      <SOURCE WAVE\n        FILE \"" + wav + "\"\n      >\n    >\n  >\n";
}

// A project made at test time: the track "Vox" whose item "Verse" plays a mono WAV of sox's, and
// the track "Keys" whose item "Chorus" plays a stereo one, each through a Melodyne take, with the
// project's Melodyne archive (synthetic: a source per file, each take's modification) and its
// source list. The program converts it from the shipped empty session: the session read back
// holds the ARA document of two sources and two modifications, Melodyne's three plug-in types
// (the stereo one too), the clip "Verse" and the two halves of "Chorus" marked with their new
// modification ids, and both tracks' ARA setting; the archive is in the session's
// "ARA Data/Melodyne" under its new names; the inputs are unchanged.
TEST(AraProject, melodyne_takes_convert_with_their_ara_records) {
  testing::TempDir tmp;
  const std::string root = fs::canonical(tmp.path()).string();
  const std::string mono = root + "/take.wav";
  const std::string stereo = root + "/keys.wav";
  for (const auto& [wav, channels] : {std::pair{mono, "1"}, std::pair{stereo, "2"}})
    ASSERT_TRUE(testing::run_program({"sox", "-n", "-r", "48000", "-b", "24", "-c", channels, wav,
                                      "synth", "0.5", "sine", "440"}));
  const std::string vox = "{6A1C0E52-3B44-4F0D-9E71-20C4D1B6A901}";
  const std::string keys = "{0B7D93E4-61F2-4A8C-B305-7E19C2D4F602}";
  const Bytes archive = testing::melodyne_file(testing::raw_archive(
      testing::melodyne_form({"take.wav", "keys.wav"}, {{0, vox}, {1, keys}})));
  std::string text =
      testing::ara_project(kMelodyneAraId, archive, {{vox, "take.wav"}, {keys, "keys.wav"}});
  text.replace(text.find("  <TRACK\n    NAME \"One\"\n  >\n"), std::string::npos,
               melodyne_track("Vox", "Verse", vox, mono) +
                   melodyne_track("Keys", "Chorus", keys, stereo) + ">\n");
  const std::string project = root + "/song.rpp";
  testing::write_file(project, text);
  const Bytes mono_bytes = testing::read_file(mono);
  const Bytes stereo_bytes = testing::read_file(stereo);

  // The program's own setup (its passes and its audio copies), its data from the source tree.
  ConversionSetup setup = standard_setup();
  setup.program_folder = std::string(KORRIN_SOURCE_DIR) + "/data";
  const testing::Outcome o = testing::run_converter({project, "-o", root + "/out/Song"}, setup);
  ASSERT_EQ(o.code, 0) << o.out;
  EXPECT_EQ(o.out.find("Take FX NOT WRITTEN"), std::string::npos) << o.out;
  for (const char* clip : {"'Verse'", "'Chorus'"})
    EXPECT_NE(o.out.find(std::string("): Melodyne's edits written: the clip ") + clip +
                         " carries them"),
              std::string::npos)
        << clip << "\n" << o.out;

  AraReadBack back;
  ASSERT_EQ(testing::failure_of(
                [&] { back = ara_read_back(testing::read_file(root + "/out/Song/Song.ptx")); }),
            "no failure");
  EXPECT_EQ(back.sources, 2u);
  EXPECT_EQ(back.modifications, 2u);
  EXPECT_EQ(back.types, 3u);
  ASSERT_EQ(back.marked_clips.size(), 3u) << o.out;
  ASSERT_EQ(back.marked_clips.count("Verse"), 1u);
  ASSERT_EQ(back.marked_clips.count("Chorus.L"), 1u);
  EXPECT_EQ(back.marked_clips["Chorus.L"], back.marked_clips["Chorus.R"]);
  EXPECT_NE(back.marked_clips["Chorus.L"], back.marked_clips["Verse"]);
  EXPECT_EQ(back.ara_tracks, (std::set<std::string>{"Keys", "Vox"}));
  // The ARA files: the archive under the new source, modification and document names; each
  // modification file named for the id its clip carries.
  std::vector<std::string> files;
  for (const auto& entry : fs::directory_iterator(root + "/out/Song/ARA Data/Melodyne"))
    files.push_back(entry.path().filename().string());
  std::sort(files.begin(), files.end());
  ASSERT_EQ(files.size(), 5u);
  std::set<std::string> modification_files;
  for (const std::string& f : files) {
    if (f.rfind("am_", 0) == 0) modification_files.insert(f.substr(3, 36));
  }
  std::set<std::string> clip_ids;
  for (const auto& [name, bytes] : back.marked_clips) {
    std::string id = compat::hex(bytes);
    for (std::size_t at : {20u, 16u, 12u, 8u}) id.insert(at, 1, '-');
    clip_ids.insert(id);
  }
  EXPECT_EQ(modification_files, clip_ids);
  EXPECT_EQ(files[2].rfind("as_", 0), 0u);
  EXPECT_EQ(files[4].rfind("ds_", 0), 0u);

  EXPECT_EQ(testing::read_file(project), text);
  EXPECT_EQ(testing::read_file(mono), mono_bytes);
  EXPECT_EQ(testing::read_file(stereo), stereo_bytes);
}

}  // namespace
}  // namespace korrin
