// Every plug-in section of the real projects identified end to end as far as identification
// reaches: the project read into the model, rendered back as REAPER text and parsed flat; per
// section the codes `identify` gives, the full identification's note and, for VST sections, the
// decoded state's length or its refusal; then each chain's facts per plug-in and the Dyn3
// inserts planned for its ReaComp and ReaGate. First against the shipped (empty) types table, then
// against a table made from the framework-form class ids of four projects, whose plug-ins are
// then found by their codes. Listings in tests/golden/plugins/.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "plugins/ptx_mm2plugs.h"
#include "plugins/ptx_plugdata.h"
#include "plugins/ptx_plugid.h"
#include "plugins/ptx_reaperstate.h"
#include "project/ptx_mmtext_core.h"
#include "project/ptx_rppflat.h"
#include "runtime/ptx_compat.h"
#include "support/plug_listing_chain.h"
#include "support/plug_listing_chunk.h"
#include "support/plug_listing_eq.h"
#include "support/plug_listing_maker.h"
#include "support/plug_listing_lanes.h"
#include "support/plug_listing_place.h"
#include "support/project_models.h"
#include "support/support.h"

namespace korrin {
namespace {

const std::set<std::string> kPlugSections = {"VST", "CLAP", "AU", "JS", "LV2", "DX", "VIDEO_EFFECT"};

std::vector<std::filesystem::path> projects() {
  std::vector<std::filesystem::path> list;
  for (const auto& entry : std::filesystem::directory_iterator(testing::fixture("rpp"))) {
    const std::string ext = entry.path().extension().string();
    if (ext == ".rpp" || ext == ".RPP") list.push_back(entry.path());
  }
  std::sort(list.begin(), list.end());
  return list;
}

bool flat_of(const std::filesystem::path& project, RppFlat& flat, std::string& error) {
  std::string model;
  std::uint32_t rate = 0;
  if (!testing::read_project_model(project, model, rate, error)) return false;
  std::string rpp;
  return mm2rpp(model, rpp, error, nullptr) && mmmidi::parse(rpp, flat, error);
}

PlugLibrary library_of(const std::string& table_text) {
  PlugLibrary lib;
  lib.types = plugdata::merge_lists(plugdata::read_type_table(table_text), plugdata::read_plugin_cache({}));
  lib.types_as_loaded = lib.types;
  lib.index = PlugIndex::build(lib.types);
  lib.makers_by_name = makers_of(lib.types);
  return lib;
}

std::string state_text(const RppSection& s) {
  std::vector<std::string> lines;
  for (const auto& line : s.lines) {
    if (!line.empty()) lines.push_back(line.front());
  }
  try {
    return std::to_string(reaeq::decode_state(lines).size()) + " bytes";
  } catch (const reaeq::Refuse& r) {
    return "refused: " + r.message;
  }
}

// The listing of one project's plug-in sections against the library.
std::string listing(const RppFlat& flat, PlugLibrary& lib, std::size_t& sections) {
  std::string text;
  for (std::size_t i = 0; i < flat.sections.size(); ++i) {
    const RppSection& s = flat.sections[i];
    if (kPlugSections.count(s.name) == 0) continue;
    ++sections;
    text += "[" + std::to_string(i) + "] " + s.name + " " + compat::repr_os_str(s.args.empty() ? "" : s.args[0]) + "\n";
    try {
      const std::string codes = plugid::identify(lib, s);
      text += "  identify: " + compat::repr_os_str(codes) + "\n";
      const PlugMatch m = plugid::identify_full(lib, s);
      text += "  identify_full: " + std::string(m.is_found ? "found " + m.maker + m.product + ", " : "not found, ") +
              m.note + "\n";
    } catch (...) {
      ADD_FAILURE() << "an exception escaped identification of section " << i;
      text += "  EXCEPTION\n";
    }
    if (s.name == "VST") text += "  state: " + state_text(s) + "\n";
    text += testing::chunk_listing(s);
    text += testing::eq_listing(flat, i, lib.rate);
    text += testing::placeholder_listing(s, lib);
  }
  text += testing::chain_listing(flat, lib);
  text += testing::maker_listing(flat, lib);
  text += testing::lanes_keys_listing(flat, lib);
  return text;
}

TEST(plugid_fixtures, every_plugin_section_of_every_project) {
  if (testing::fixtures_dir().empty()) GTEST_SKIP() << "no fixtures";
  const std::string shipped = testing::read_file(std::filesystem::path(KORRIN_SOURCE_DIR) / "data/faltrix_aaxtypes.tsv");
  std::size_t total = 0;
  std::set<std::string> kinds;
  for (const std::filesystem::path& project : projects()) {
    RppFlat flat;
    std::string error;
    std::string text = project.filename().string() + "\n";
    if (!flat_of(project, flat, error)) {
      text += "not read: " + error + "\n";
    } else {
      PlugLibrary lib = library_of(shipped);
      std::size_t sections = 0;
      text += listing(flat, lib, sections);
      total += sections;
      for (const RppSection& s : flat.sections) {
        if (kPlugSections.count(s.name) != 0) kinds.insert(s.name);
      }
    }
    EXPECT_TRUE(testing::matches_golden("plugins/" + project.stem().string() + ".txt", text));
  }
  EXPECT_GE(total, 100u);
  EXPECT_TRUE(kinds.count("VST") && kinds.count("JS") && kinds.count("AU"));
}

TEST(plugid_fixtures, framework_class_ids_are_found_by_their_codes) {
  if (testing::fixtures_dir().empty()) GTEST_SKIP() << "no fixtures";
  const std::vector<std::string> chosen = {"glutones__", "icst-ambisonics__", "EarTraining__", "AV-Manip__"};
  std::vector<std::pair<std::string, RppFlat>> read;
  for (const std::filesystem::path& project : projects()) {
    const std::string name = project.filename().string();
    if (std::none_of(chosen.begin(), chosen.end(), [&](const std::string& c) { return name.rfind(c, 0) == 0; })) {
      continue;
    }
    RppFlat flat;
    std::string error;
    ASSERT_TRUE(flat_of(project, flat, error)) << name << ": " << error;
    read.emplace_back(name, std::move(flat));
  }
  ASSERT_EQ(read.size(), 4u);
  // The table: one stereo type per pair of codes in bytes 8 to 15 of a class id of a framework.
  std::string table = "manufacturer\tproduct\tplugin\n";
  std::set<std::string> rows;
  for (const auto& [name, flat] : read) {
    for (const RppSection& s : flat.sections) {
      if (s.name != "VST") continue;
      FrameworkCodes f;
      const std::string token = plugid::identity_token(s);
      if (!plugid::framework_codes(token, f)) continue;
      const std::string id = token.substr(token.find('{') + 1, 32);
      const std::string b = compat::bytes_fromhex(id);
      const std::string codes = b.substr(8, 8);
      if (std::any_of(codes.begin(), codes.end(), [](char c) { return c < 0x20 || c > 0x7E; })) continue;
      if (!rows.insert(codes).second) continue;
      table += codes.substr(0, 4) + "\t" + codes.substr(4) + "\tSyn2\t2\t2\t1\t1\t1\tcom.synthetic\tSynthetic " +
               codes + "\t-100\t0\n";
    }
  }
  EXPECT_GE(rows.size(), 4u);
  std::string text = "table:\n" + table;
  std::size_t found = 0;
  for (auto& [name, flat] : read) {
    PlugLibrary lib = library_of(table);
    std::size_t sections = 0;
    text += name + "\n" + listing(flat, lib, sections);
    for (const RppSection& s : flat.sections) {
      if (s.name == "VST" && !plugid::identify(lib, s).empty()) ++found;
    }
  }
  EXPECT_GE(found, rows.size());
  EXPECT_TRUE(testing::matches_golden("plugins/synthetic_table.txt", text));
}

}  // namespace
}  // namespace korrin
