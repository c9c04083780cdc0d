// The FX chains of real sessions and of projects made at test time: FoolMe with a learned list
// naming VST3 builds for two of its plug-ins (its chains, report rows and AAX sub-blocks, the
// project and the model read back), ReipTest's AAX record, and REAPER's volume JS that comes
// back through faltrix (an Avid Trim) and morvent as the same JS.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/ptx_revutil_text.h"
#include "convert/ptx_revconv_fxchain.h"
#include "convert/ptx_revconv_load.h"
#include "convert/ptx_revconv_read.h"
#include "convert/ptx_revconv_state.h"
#include "convert/ptx_revconv_trackblock.h"
#include "convert/ptx_revreports_usage.h"
#include "decode/ptx_ptxread_tracks.h"
#include "morvent_run.h"
#include "project/ptx_mmtext_core.h"
#include "project/ptx_mmtext_rpp2mm.h"
#include "project/ptx_rpp.h"
#include "rev_run.h"
#include "runtime/ptx_compat.h"
#include "support/cli_run.h"
#include "support/media_tools.h"
#include "support/env_switch.h"
#include "support/support.h"
#include "support/teacher_writer.h"
#include "write/ptx_revfx_chain.h"
#include "write/ptx_revrpp_state.h"

namespace korrin {
namespace {

namespace fs = std::filesystem;

const char* kFoolMe = "ptx/modern/FoolMe/Fool Me - Public Domain Release.ptx";

bool holds(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class RevFxChains : public revtest::RevTest {
 protected:
  void SetUp() override {
    RevTest::SetUp();
    revdecoders::bound() = revdecoders::built();
  }
  void TearDown() override {
    revconv::state().session.reset();
    revconv::reset_state();
    RevTest::TearDown();
  }

  std::string program() const { return (dir_.path() / "bin" / "morvent").string(); }

  // The session loaded and read, with the learned list beside the program, and the chain
  // writers bound to the conversion.
  bool load(const fs::path& session, const std::string& learned = "", bool model = false) {
    fs::create_directories(dir_.path() / "bin");
    if (!learned.empty()) testing::write_file(dir_.path() / "bin" / "morvent-plugins.txt", learned);
    revconv::reset_state();
    RevOptions options;
    options.input = session.string();
    options.program_path = program();
    int result = -1;
    if (!revconv::load_session(options, result) || !revconv::read_stage(options, result)) return false;
    revconv::bind_fx_chains(revconv::state());
    revrpp::writer().model_output = model;
    return true;
  }

  const PluginInsert* insert_at(std::uint64_t offset) const {
    for (const PluginInsert& i : revconv::state().reading.plugin_inserts)
      if (i.block_offset == offset) return &i;
    return nullptr;
  }

  // Every chain of the session: the master's MASTERFXLIST, every track's FXCHAIN; by key.
  std::map<std::string, std::string> chains() {
    RevState& s = revconv::state();
    const std::string master = ptxread::read_master_name(s.session->bytes().data(), s.session->length());
    std::map<std::string, std::string> out;
    // The tracks' chains through the track blocks' step the driver binds.
    const auto& step = revconv::track_blocks().fx_chain;
    EXPECT_TRUE(static_cast<bool>(step));
    for (const auto& [key, list] : revfx::chain().tables.insert_lists) {
      if (key == master) revconv::write_master_fx_chain(out[key], key);
      else if (step) step(out[key], key, false, 2);
    }
    return out;
  }

  testing::TempDir dir_;
};

// The learned list that names VST3 builds for FoolMe's plug-ins at 0x713E2 and 0x7091A.
std::string foolme_list(const std::string& first, const std::string& second) {
  return "# two VST3 builds\n" + first + " | VST3: First Build (Maker One) | first.vst3 | 0{00112233445566778899AABBCCDDEEFF} | 2 | 2 | 0\n" +
         second + " | VST3: Second Build (Maker Two) | second.vst3 | 0{FFEEDDCCBBAA99887766554433221100} | 2 | 2 | 0\n";
}

TEST_F(RevFxChains, FoolMeChainsAndReportRows) {
  if (testing::fixtures_dir().empty()) GTEST_SKIP() << "no fixtures";
  const fs::path session = testing::fixtures_dir() / kFoolMe;
  ASSERT_TRUE(load(session));
  ASSERT_NE(insert_at(0x713E2), nullptr);
  ASSERT_NE(insert_at(0x7091A), nullptr);
  const std::string first = insert_at(0x713E2)->signature, second = insert_at(0x7091A)->signature;
  ASSERT_TRUE(load(session, foolme_list(first, second)));
  const std::map<std::string, std::string> text = chains();
  const auto& rows = revfx::plugin_report_rows();
  ASSERT_EQ(rows.size(), 19u);
  int learned = 0, slots = 0, stand_ins = 0;
  for (const revfx::PluginReportRow& r : rows) {
    const PluginInsert* i = insert_at(r.block_offset);
    ASSERT_NE(i, nullptr);
    const std::string& chain = text.at(r.track_key);
    if (r.kind == "reaper") {
      // Avid's EQ3 stands in as ReaEQ, with the settings carried and FXIDs of its own.
      ++stand_ins;
      EXPECT_EQ(r.status, 0) << r.name << " " << r.note;
      EXPECT_TRUE(holds(chain, "EQ3 7-Band (ReaEQ)")) << r.name;
      continue;
    }
    const std::string fxid = "FXID " + revutil::guid_text(static_cast<std::uint32_t>(r.block_offset));
    ASSERT_TRUE(holds(chain, fxid)) << r.name << " " << r.kind;
    if (i->signature == first || i->signature == second) {
      ++learned;
      EXPECT_EQ(r.kind, "vst3");
      EXPECT_TRUE(holds(chain, i->signature == first ? "<VST \"VST3: First Build (Maker One)\" \"first.vst3\" 0 \"\" 0{"
                                                     : "<VST \"VST3: Second Build (Maker Two)\" \"second.vst3\" 0 \"\" 0{"));
      // Carried with their states.
      EXPECT_EQ(r.status, 0) << r.name << " " << r.note;
    } else {
      ++slots;
      EXPECT_TRUE(r.status == 2 || r.status == 3) << r.name << " " << r.status;
      EXPECT_TRUE(holds(chain, "PRESETNAME \"** ")) << r.name;
    }
  }
  EXPECT_EQ(learned, 14);
  // 0x86B16 and 0x8753A stand in as ReaEQ; the other three are slots.
  EXPECT_EQ(stand_ins, 2);
  EXPECT_EQ(slots, 3);
  // 0x8BDE4 is the master's slot.
  bool master_slot = false;
  for (const auto& [key, chain] : text)
    if (holds(chain, "    <MASTERFXLIST\n")) master_slot = holds(chain, "FXID " + revutil::guid_text(0x8BDE4));
  EXPECT_TRUE(master_slot);
  // The rows are the report's outcomes and the usage summary's plug-ins.
  revreports::ReportFacts facts;
  revconv::gather_plugin_outcomes(facts);
  ASSERT_EQ(facts.outcomes.size(), 19u);
  std::uint32_t entries = 0;
  for (const auto& [key, count] : facts.inserts_by_track) entries += count;
  EXPECT_EQ(entries, 19u);
  bool truncated = true;
  const std::string json = revreports::usage_plugins_json(facts.outcomes, truncated);
  EXPECT_FALSE(truncated);
  int counted = 0;
  for (std::size_t at = json.find("\"count\":"); at != std::string::npos; at = json.find("\"count\":", at + 1))
    counted += std::stoi(json.substr(at + 8));
  EXPECT_EQ(counted, 19) << json;
  EXPECT_TRUE(holds(json, "\"as\":\"vst3\"")) << json;
  EXPECT_TRUE(holds(json, "\"result\":\"unsupported\"")) << json;
}

// With the sampler-state setting off, 0x713E2's sampler is written offline at its defaults, named
// as such.
TEST_F(RevFxChains, FoolMeSamplerWithoutItsState) {
  if (testing::fixtures_dir().empty()) GTEST_SKIP() << "no fixtures";
  const fs::path session = testing::fixtures_dir() / kFoolMe;
  ASSERT_TRUE(load(session));
  const std::string first = insert_at(0x713E2)->signature, second = insert_at(0x7091A)->signature;
  ASSERT_TRUE(load(session, foolme_list(first, second)));
  revconv::state().kontakt_state = false;
  std::string all;
  for (const auto& [key, chain] : chains()) all += chain;
  const std::size_t fxid = all.find("FXID " + revutil::guid_text(0x713E2));
  ASSERT_NE(fxid, std::string::npos);
  const std::size_t entry = all.rfind("BYPASS ", fxid);
  ASSERT_NE(entry, std::string::npos);
  const std::string text = all.substr(entry, fxid - entry);
  EXPECT_EQ(text.rfind("BYPASS 1 1 0\n", 0), 0u) << text;
  EXPECT_TRUE(holds(text, "** Pro Tools settings not transferred **")) << text;
  // The state conversion is the one that leaves it out: with the setting on it is carried.
  ASSERT_TRUE(load(session, foolme_list(first, second)));
  all.clear();
  for (const auto& [key, chain] : chains()) all += chain;
  const std::size_t again = all.find("FXID " + revutil::guid_text(0x713E2));
  ASSERT_NE(again, std::string::npos);
  EXPECT_EQ(all.substr(all.rfind("BYPASS ", again), 13), "BYPASS 0 0 0\n");
}

TEST_F(RevFxChains, FoolMeAaxSubBlocks) {
  if (testing::fixtures_dir().empty()) GTEST_SKIP() << "no fixtures";
  ASSERT_TRUE(load(testing::fixtures_dir() / kFoolMe, "", true));
  std::string all;
  // The chains in tracks of a project, which the middle model takes and gives back.
  std::string project = "<REAPER_PROJECT 0.1 \"7.0/linux\" 1700000000\n  SAMPLERATE 48000 0 0\n";
  for (const auto& [key, chain] : chains()) {
    all += chain;
    if (chain.rfind("    <FXCHAIN\n", 0) == 0) project += "  <TRACK\n    NAME " + revutil::quote_rpp(key) + "\n" + chain + "  >\n";
  }
  project += ">\n";
  std::string model, back, error;
  ASSERT_TRUE(rpp2mm(project, model, error, true)) << error;
  std::vector<std::string> notes;
  ASSERT_TRUE(mm2rpp(model, back, error, &notes)) << error;
  EXPECT_TRUE(holds(model, "AAX_CHUNK id=\"Complete Controls State\" version=4294967295 name=\"elck\" bytes=544"));
  EXPECT_TRUE(holds(back, "    <FXCHAIN\n"));
  // 0x86B16 stands in as ReaEQ, under the FXID of its base 0x535C6B16.
  const std::string fxid = "      FXID {8574E9EF-3354-5419-F7A3-07F509205CFB}\n      WAK 0 0\n";
  const std::size_t at = all.find(fxid);
  ASSERT_NE(at, std::string::npos);
  EXPECT_EQ(all.substr(at + fxid.size(), 1000).rfind(
                "      <PROTOOLS\n        AAX_INSERT codes=4469676934376533 label=\"7emrelckComplete Controls State\" "
                "channels=1 bypass=0 inactive=0 slot=A multi_mono=linked as=stand_in\n        AAX_RECORD bytes=621 "
                "head=5a02006602000038100100000058020000 plugin=37656d72 zeros=4 chunks=1\n        AAX_CHUNK "
                "id=\"Complete Controls State\" version=4294967295 name=\"elck\" bytes=544\n",
                0),
            0u)
      << all.substr(at, 600);
}

TEST_F(RevFxChains, ReipTestAaxRecord) {
  if (testing::fixtures_dir().empty()) GTEST_SKIP() << "no fixtures";
  const fs::path dir = testing::fixtures_dir() / "ptx/modern/ReipTest";
  fs::path session;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.path().extension() == ".ptx") session = e.path();
  ASSERT_TRUE(load(session, "", true));
  std::string all;
  for (const auto& [key, chain] : chains()) all += chain;
  const std::string fxid = "      FXID " + revutil::guid_text(0x6021) + "\n";
  const std::size_t at = all.find(fxid);
  ASSERT_NE(at, std::string::npos) << all.substr(0, 2000);
  const std::size_t record = all.find("        AAX_RECORD ", at);
  ASSERT_NE(record, std::string::npos);
  const std::string line = all.substr(record, all.find('\n', record) - record);
  EXPECT_TRUE(holds(line, "AAX_RECORD bytes=1582 ")) << line;
  EXPECT_TRUE(holds(line, " zeros=4 chunks=1")) << line;
  const std::size_t chunk = all.find("        AAX_CHUNK ", record);
  ASSERT_NE(chunk, std::string::npos);
  const std::string chunk_line = all.substr(chunk, all.find('\n', chunk) - chunk);
  EXPECT_TRUE(holds(chunk_line, " name=\"FFPs\" bytes=1505")) << chunk_line;
}

// The program run on FoolMe beside a copy of itself with the learned list: the project and the
// model it writes read back, the master's slot is in MASTERFXLIST, and every report row the
// chains left is an outcome of the report.
TEST_F(RevFxChains, FoolMeThroughTheProgram) {
  if (testing::fixtures_dir().empty()) GTEST_SKIP() << "no fixtures";
  const fs::path session = testing::fixtures_dir() / kFoolMe;
  ASSERT_TRUE(load(session));
  const std::string list = foolme_list(insert_at(0x713E2)->signature, insert_at(0x7091A)->signature);
  revconv::state().session.reset();
  testing::write_file(dir_.path() / "bin" / "morvent-plugins.txt", list);
  fs::create_directories(dir_.path() / "out");
  for (const char* name : {"fm.rpp", "fm.quorvel"}) {
    SCOPED_TRACE(name);
    const fs::path output = dir_.path() / "out" / name;
    revutil::console().sink = nullptr;
    const testing::MorventRun run =
        testing::run_morvent({session.string(), "-o", output.string()}, program(), revconv::convert);
    revutil::console().sink = &sink_;
    testing::reset_entry_state();
    ASSERT_EQ(run.code, 0) << run.out << run.err;
    EXPECT_TRUE(holds(run.out, "  2 plug-in(s) learned from morvent-plugins.txt\n"));
    const std::string text = testing::read_file(output);
    std::string rpp = text, model, error;
    if (output.extension() == ".quorvel") {
      std::vector<std::string> notes;
      ASSERT_TRUE(mm2rpp(text, rpp, error, &notes)) << error;
      EXPECT_TRUE(holds(text, "AAX_INSERT codes=695a74705a4f5a39 "));
    } else {
      EXPECT_FALSE(holds(text, "<PROTOOLS"));
    }
    ASSERT_NE(read_rpp(rpp, error), nullptr) << error;
    EXPECT_TRUE(rpp2mm(rpp, model, error, true)) << error;
    const std::size_t master = rpp.find("  <MASTERFXLIST\n");
    ASSERT_NE(master, std::string::npos);
    EXPECT_NE(rpp.find("FXID " + revutil::guid_text(0x8BDE4), master), std::string::npos);
    // Each insert of a written chain has its row; FoolMe's 19 once every track writes its chain
    // (the track blocks call the chain step: then each track's FXCHAIN holds its inserts).
    const std::size_t rows = revfx::plugin_report_rows().size();
    std::size_t entries = 0;
    for (std::size_t at = rpp.find("      FXID "); at != std::string::npos; at = rpp.find("      FXID ", at + 1)) ++entries;
    if (holds(rpp, "    <FXCHAIN\n      WNDRECT")) {
      EXPECT_EQ(rows, 19u);
    } else {
      EXPECT_EQ(rows, 1u);
      EXPECT_EQ(entries, 1u);
    }
    EXPECT_EQ(revconv::state().counts.master_inserts, 1u);
  }
}

// REAPER's volume JS at +3 dB on a mono track: faltrix makes it an Avid Trim, and morvent's chain
// gives the JS back with the same level and the Trim's name.
TEST_F(RevFxChains, VolumeJsComesBackThroughBothConverters) {
  testing::TempDir work;
  ASSERT_TRUE(testing::run_tool({"sox", "-n", "-r", "48000", "-b", "24", "-c", "1",
                                 (work.path() / "vox.wav").string(), "synth", "1", "sine", "440"}));
  const std::string text = "<REAPER_PROJECT 0.1 \"7.0/linux\" 1700000000\n  SAMPLERATE 48000 0 0\n  TEMPO 120 4 4\n"
                           "  <TRACK\n    NAME \"Vox\"\n    NCHAN 2\n    <FXCHAIN\n      BYPASS 0 0 0\n"
                           "      <JS utility/volume \"\"\n        3 0 - - - - - - - - - - - - - - - - - - - - - - - - - - "
                           "- - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - -\n      >\n"
                           "      FLOATPOS 0 0 0 0\n      WAK 0 0\n    >\n"
                           "    <ITEM\n      POSITION 0\n      LENGTH 1\n      <SOURCE WAVE\n        FILE \"vox.wav\"\n"
                           "      >\n    >\n  >\n>\n";
  const fs::path project = work.path() / "Song.rpp";
  testing::write_file(project, text);
  // faltrix writes a Trim when its plug-in library holds a save of Avid's Trim on a mono track:
  // its 84-byte state with the codes at 16 and the gain and polarity words after them.
  const fs::path teachers = work.path() / "teachers.mtl";
  const std::string codes = "DigiTrimTR11";
  const std::string state = compat::pack_u32_le(1) + compat::pack_u32_le(76) + std::string(8, '\0') + codes +
                            std::string(36, 't') + "GGGG" + "PPPP" + std::string(12, '\0');
  const std::string body = std::string("\x17\x10\x04", 3) + compat::pack_u32_le(4) + "Trim" + codes +
                           std::string("\x01\x00\x01\x00", 4) + std::string(12, '\0');
  const std::string type = "Z" + std::string("\x06\0", 2) + compat::pack_u32_le(static_cast<std::uint32_t>(body.size())) + body;
  TeacherSave save;
  save.name = codes + " mono";
  save.fields = {testing::int_field("in", 1), testing::int_field("out", 1), testing::bytes_field("state", state),
                 testing::bytes_field("chunk", ""), testing::bytes_field("type", type), testing::text_field("name", "Trim")};
  testing::write_file(teachers, testing::teacher_file({Teacher{"DigiTrim", "", "Trim", {save}}}));
  testing::EnvSwitch library("FALTRIX_TEACHERS", teachers.string().c_str());
  const fs::path folder = work.path() / "out" / "S";
  const testing::ConvertedRun run = testing::convert_kept(project, folder);
  ASSERT_EQ(run.outcome.code, 0) << run.outcome.out << run.outcome.err;
  ASSERT_TRUE(load(folder / "S.ptx"));
  const std::map<std::string, std::string> all = chains();
  ASSERT_TRUE(all.count("Vox")) << all.size();
  const std::string& chain = all.at("Vox");
  const std::size_t js = chain.find("      <JS utility/volume \"Trim (Volume Adjustment)\"\n        ");
  ASSERT_NE(js, std::string::npos) << chain;
  double parameter = 0;
  ASSERT_EQ(std::sscanf(chain.c_str() + js, "      <JS utility/volume \"Trim (Volume Adjustment)\"\n        %lf", &parameter), 1);
  EXPECT_NEAR(parameter, 3.0, 0.001);
  EXPECT_TRUE(holds(chain, "      PRESETNAME \"Avid Trim +3.01 dB\"\n")) << chain;
  ASSERT_EQ(revfx::plugin_report_rows().size(), 1u);
  EXPECT_EQ(revfx::plugin_report_rows()[0].status, 0);
}

}  // namespace
}  // namespace korrin
