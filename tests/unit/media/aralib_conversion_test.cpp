// A conversion whose project has a Melodyne item, from the shipped empty session to the files
// written: the ARA element finds the session's empty ARA document and plug-in type list, and
// the pass goes as far as the forms of the track and clip steps let it.
//
// The clips element of this build writes no track and plans no ARA item yet, so an element
// stands in for what it does with such an item: the track "Vox" and its clip "Verse" written by
// the track and clip steps, the item and REAPER's Melodyne archive left in the pass record. It
// runs just before the video element, after the tail steps, whose track order this build plans
// from group facts it does not read yet (a session track would be one not planned). Everything
// else is the conversion as it runs.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "clips/ptx_addclips.h"
#include "tracks/ptx_addtracks.h"
#include "driver/ptx_applypt.h"
#include "media/ptx_audioprobe.h"
#include "driver/ptx_conversion.h"
#include "clips/ptx_parttext.h"
#include "session/ptx_ptxtree.h"
#include "support/ara_forms.h"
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
  // Give the clip's last run and the track's strip the forms that the ARA records step reads
  // and that the shipped clip and track templates do not hold (see the second test).
  bool ara_era_forms = false;
};
StandIn* stand_in = nullptr;

// The clip's 104-byte run with "MdChun" in its first 20 bytes, and a 28-byte run in a 0x2104
// of the strip, as the sessions the ARA records step was measured on hold them.
Bytes with_ara_era_forms(const Bytes& in) {
  Tree tree;
  Bytes plain;
  ptxtree::load_proven(tree, in, plain);
  std::vector<BlockPath> blocks;
  tree.block_list(blocks);
  for (const BlockPath& b : blocks) {
    Node* node = b.block;
    if (node->ctype == 0x2629) node->parts.back()->data.replace(4, 6, "MdChun");
    if (node->ctype == 0x2104 && b.path.size() > 1 && b.path[1]->ctype == 0x261c) {
      node->parts.push_back(tree.new_block(1, 0x2105, {tree.new_raw(-1, "in")}));
      node->parts.push_back(tree.new_raw(-1, Bytes(28, '\x11')));
    }
  }
  return ptxtree::save_or_raise(tree);
}

bool melodyne_item(PassRecords& pass) {
  std::vector<addtracks::NewTrackReport> reports;
  Bytes session = addtracks::add_tracks(pass.session, {{"Vox", 1}}, reports);
  PartFacts facts;
  session = addclips::run_mono(*stand_in->machine, session, stand_in->probe, "Vox",
                               {parse_part("Verse=0+12000@0", facts)}, facts);
  pass.session = stand_in->ara_era_forms ? with_ara_era_forms(session) : session;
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
    return run_conversion_with(setup_, run_, "<REAPER_PROJECT\n>\n", {}, 48000, error_, code);
  }

  testing::TempDir tmp_;
  testing::VolumeMachine machine_{testing::VolumeMachine::Form::windows};
  StandIn item_;
  std::vector<Element> order_;
  ConversionSetup setup_;
  RunRecord run_;
  std::string error_;
};

// The shipped templates: the session's 0x4820 and 0x1018 are taken (no more "0 top 0x4820 in
// the session"), and the records step stops at the clip, whose last run, made from the shipped
// clip template, does not hold the "MdChun" of the plain form. The pass ends with that error and
// writes nothing of the ARA data.
TEST_F(AraConversion, the_shipped_forms_take_the_document_and_stop_at_the_clips_last_run) {
  EXPECT_FALSE(convert());
  EXPECT_EQ(error_, "addara: clip 'Verse': its last run is not the plain 104-byte form");
  EXPECT_TRUE(run_.result.ara_files.empty());
  EXPECT_FALSE(fs::exists(run_.session_folder + "/Song.ptx"));
}

// With the clip's and the strip's forms of the sessions the step was measured on, the whole
// conversion writes the ARA data: the session's document (one source, one modification), the
// two plug-in types on the empty type list, the clip marked, and the three files in the
// session's "ARA Data/Melodyne".
TEST_F(AraConversion, with_the_clip_and_strip_forms_measured_the_ara_data_is_written) {
  item_.ara_era_forms = true;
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

}  // namespace
}  // namespace korrin
