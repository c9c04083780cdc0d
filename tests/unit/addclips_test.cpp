/*
 * Places two clips of a generated audio file on the one track of a small session and checks that
 * repeated runs give the same bytes. The fixture makes the file on the real disk, copies its bytes
 * into a Windows-form VolumeMachine and probes it there, so the clip code is handed a machine with
 * D: paths. The test edits a loaded tree once to print the report's notes, then does the whole run
 * twice from the stored bytes.
 */
#include "ptx_addclips.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ptx_addtracks.h"
#include "ptx_audioprobe.h"
#include "ptx_clipindex.h"
#include "ptx_cliplist.h"
#include "ptx_parttext.h"
#include "ptx_ptxtree.h"
#include "support/support.h"
#include "support/volume_machine.h"

namespace korrin {
namespace {

using testing::VolumeMachine;

const std::vector<std::int32_t> kMono = {1};

// The prefix tells a refusal from a crash, and an empty text means that f returned. Exceptions of
// other types pass through to the caller.
[[maybe_unused]] std::string failure_of(const std::function<void()>& f) {
  try {
    f();
  } catch (const ex::Refuse& e) {
    return "Refuse: " + e.message;
  } catch (const ex::Crash& e) {
    return "Crash: " + e.message;
  }
  return "";
}

// A session of one mono track "Audio 1", made from the shipped template as the clips element
// makes it.
const Bytes& one_mono_track() {
  // Built on the first call and shared afterwards, so the template is read only once; callers get
  // a const reference and must copy it to change it.
  static const Bytes out = [] {
    const Bytes in = testing::read_file(std::string(KORRIN_SOURCE_DIR) + "/data/faltrix_empty_48k24.ptx");
    std::vector<addtracks::NewTrackReport> reports;
    return addtracks::add_tracks(in, {{"Audio 1", 1}}, reports);
  }();
  return out;
}

// One second of a mono 24-bit 48 kHz sine made with sox, on the machine's D: drive.
class Addclips : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string path = (tmp_.path() / "take.wav").string();
    // A failed assertion here ends SetUp, and gtest then skips the test body, which would have no
    // file to work on.
    ASSERT_TRUE(testing::run_program({"sox", "-n", "-r", "48000", "-b", "24", "-c", "1", path,
                                      "synth", "1", "sine", "440"}));
    machine_.drives["D:"] = {"Media", 0x44332211};
    // The file has to be on the machine before the probe, which is given only the machine and the
    // path. 1000 is its write time and 900 its creation time.
    machine_.add_file("D:\\Sessions\\Song\\Audio Files\\take.wav", testing::read_file(path), 1000, 900);
    probe_ = probe_audio_file(machine_, "D:\\Sessions\\Song\\Audio Files\\take.wav", kMono);
  }
  std::vector<PartSpec> parts(const std::vector<std::string>& texts) {
    std::vector<PartSpec> out;
    for (const std::string& t : texts) out.push_back(parse_part(t, facts_));
    return out;
  }
  testing::TempDir tmp_;
  VolumeMachine machine_{VolumeMachine::Form::windows};
  AudioProbe probe_;
  PartFacts facts_;
};

TEST_F(Addclips, a_new_file_and_two_clips_on_a_mono_track) {
  const Bytes& in = one_mono_track();
  Tree tree;
  Bytes plain;
  ptxtree::load_proven_for(in, tree, plain, "addclips");
  addclips::ClipsReport report;
  const std::vector<PartSpec> p = parts({"Verse=1000+12000@48000", "Chorus=20000+8000@0,96000"});
  addclips::add_clips_mono(machine_, tree, plain, in, probe_, "Audio 1", p, facts_, report,
                           std::nullopt, std::nullopt);
  for (const std::string& n : report.notes) std::cout << n << "\n";
  // run_mono starts from the stored bytes in, which are const, so the clips already added to tree
  // above do not reach it.
  const Bytes out = addclips::run_mono(machine_, in, probe_, "Audio 1", p, facts_);
  // A second run over the same input must match byte for byte; a value drawn at random on each run
  // would show here.
  EXPECT_EQ(out, addclips::run_mono(machine_, in, probe_, "Audio 1", p, facts_));
}

}  // namespace
}  // namespace korrin
