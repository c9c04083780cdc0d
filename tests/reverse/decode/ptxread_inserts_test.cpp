// Plug-in inserts: the real sessions' inserts with their settings forms, values, strips and
// slots, and the type names; sessions built by hand for the bounds of the insert record, the
// key input, bypass and activity, the strips and slot lists, the settings forms and the general
// search with its budget, the "elck" container, the parameter lanes, the hardware inserts and
// the Avid Trim readers.
#include "decode/ptx_ptxread_inserts.h"

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "decode/ptx_ptxread_scan.h"
#include "decode/ptx_ptxread_strips.h"
#include "support/plain_sessions.h"
#include "support/session_builder.h"
#include "support/support.h"

namespace korrin::ptxread {
namespace {

using namespace korrin::testing;

struct Decoded {
  std::string plain;
  std::vector<PluginInsert> inserts;
  std::vector<StripRow> rows;
};

Decoded decode(const char* key) {
  Decoded d;
  d.plain = plain_fixture(key);
  read_plugin_states(data_of(d.plain), d.plain.size(), d.inserts);
  read_strip_rows(data_of(d.plain), d.plain.size(), d.rows, nullptr);
  assign_slots(data_of(d.plain), d.plain.size(), {}, d.inserts);
  return d;
}

std::string track_of(const Decoded& d, const PluginInsert& in) {
  for (const StripRow& r : d.rows)
    if (r.start == in.strip_start && r.end == in.strip_end) return r.track_name;
  return "";
}

TEST(PtxreadInserts, RealSessionsInsertsAndForms) {
  if (fixtures_dir().empty()) GTEST_SKIP() << "no fixtures";
  struct Case {
    const char* key;
    size_t index;
    uint64_t offset;
    const char* signature;
    int32_t form;
    int64_t payload;  // from the block start; -1 none
    const char* method;
  } cases[] = {
      {"FM", 0, 0x7091A, "WzooMiGr", 5, 77, ""},
      {"FM", 1, 0x713E2, "NiInNiO5", 12, 85, ""},
      {"FM", 10, 0x7F01E, "NiInNi$5", 12, 97, ""},
      {"FM", 15, 0x86B16, "Digi47e3", 5, 77, ""},
      {"FM", 16, 0x8753A, "Digi47e3", 5, 77, ""},
      {"FM", 18, 0x8BDE4, "iZtpZOZ9", 8, 89, ""},
      {"GAM", 0, 0x21701, "DigiRvrb", 13, 73, "AAX chunk data"},
      {"GAM", 1, 0x21F81, "Digi1be3", 5, 77, ""},
      {"RP", 0, 0x5888, "bcath8m8", 3, 281, ""},
      {"RP", 1, 0x6021, "FabFFQ3p", 1, 73, ""},
      {"RP", 2, 0x6743, "iZtpZIS0", 13, 85, "length closes"},
  };
  std::map<std::string, Decoded> sessions;
  for (const char* key : {"FM", "GAM", "RP"}) sessions[key] = decode(key);
  EXPECT_EQ(sessions["FM"].inserts.size(), 19u);
  EXPECT_EQ(sessions["GAM"].inserts.size(), 2u);
  EXPECT_EQ(sessions["RP"].inserts.size(), 3u);
  for (const Case& c : cases) {
    const std::vector<PluginInsert>& ins = sessions[c.key].inserts;
    ASSERT_LT(c.index, ins.size()) << c.key;
    const PluginInsert& in = ins[c.index];
    EXPECT_EQ(in.block_offset, c.offset) << c.key << " " << c.index;
    EXPECT_EQ(in.signature, c.signature) << c.key << " " << c.index;
    EXPECT_EQ(in.chunk_form, c.form) << c.signature;
    EXPECT_EQ(in.payload_offset == 0 ? -1 : static_cast<int64_t>(in.payload_offset - in.block_offset), c.payload)
        << c.signature;
    EXPECT_EQ(in.payload_method, c.method) << c.signature;
  }
  int kontakt = 0;
  for (auto& [key, d] : sessions) {
    uint64_t previous = 0;
    for (const PluginInsert& in : d.inserts) {
      const uint8_t* b = data_of(d.plain);
      EXPECT_GT(in.block_offset, previous) << key;
      previous = in.block_offset;
      EXPECT_EQ(in.data_end, in.block_offset + size_of(b, d.plain.size(), in.block_offset) + 3) << in.signature;
      EXPECT_EQ(in.channels, 1) << in.signature;
      EXPECT_EQ(in.bypassed, 0) << in.signature;
      EXPECT_EQ(in.inactive, 0) << in.signature;
      EXPECT_EQ(in.key_input, -1) << in.signature;
      if (in.chunk_form != 5) {
        EXPECT_GT(in.payload_length, 0u) << in.signature;
      }
      kontakt += in.signature == "NiInNiO5" ? 1 : 0;
    }
  }
  EXPECT_EQ(kontakt, 13);
}

TEST(PtxreadInserts, RealSessionsValueRuns) {
  if (fixtures_dir().empty()) GTEST_SKIP() << "no fixtures";
  const Decoded fm = decode("FM"), gam = decode("GAM");
  const uint8_t* b = data_of(fm.plain);
  // EQ3 7-Band: a run of 38 values with a gap of 8
  for (size_t k : {15u, 16u}) {
    const PluginInsert& eq = fm.inserts[k];
    ASSERT_EQ(eq.values.size(), 38u);
    EXPECT_FLOAT_EQ(eq.values[9], 20.0f);
    EXPECT_NEAR(eq.values[28], 5.4514, 1e-4);
    EXPECT_FLOAT_EQ(eq.values[29], 1800.0f);
    EXPECT_FLOAT_EQ(eq.values[36], 20000.0f);
    std::vector<float> run;
    EXPECT_TRUE(read_dl_values(b, eq.payload_offset, eq.data_end, 8, run));
    EXPECT_EQ(run.size(), 38u);
    EXPECT_EQ(eq.aax_chunk_method, "");
  }
  // EQ3 1-Band
  const PluginInsert& one = gam.inserts[1];
  ASSERT_EQ(one.values.size(), 8u);
  EXPECT_NEAR(one.values[2], 388.705, 1e-3);
  // Mini Grand: gap 4, 8 values, and three AAX chunks after its "elck" entry, the first a
  // "Wzoo" entry of 40 bytes
  const PluginInsert& grand = fm.inserts[0];
  ASSERT_EQ(grand.values.size(), 8u);
  std::vector<float> run;
  for (int gap : {8, 12, 16}) {
    read_dl_values(b, grand.payload_offset, grand.data_end, gap, run);
    EXPECT_LT(run.size(), 8u) << gap;
  }
  EXPECT_EQ(grand.aax_chunk_count, 3);
  EXPECT_EQ(grand.aax_chunk_length, 40u);
  EXPECT_EQ(grand.aax_chunk_method, "AAX chunk after elck");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(b + grand.aax_chunk_offset - 36), 4), "Wzoo");
  // the named control values of the same entry
  std::map<std::string, double> named;
  EXPECT_TRUE(read_elck_values(b, fm.inserts[15].block_offset, fm.inserts[15].data_end, named));
  EXPECT_EQ(named.size(), 38u);
  EXPECT_DOUBLE_EQ(named["inpt"], 0.0);
}

TEST(PtxreadInserts, RealSessionsStripsAndSlots) {
  if (fixtures_dir().empty()) GTEST_SKIP() << "no fixtures";
  const Decoded fm = decode("FM"), rp = decode("RP");
  std::vector<std::pair<std::string, int32_t>> chorus;
  for (const PluginInsert& in : fm.inserts)
    if (track_of(fm, in) == "Chorus Guitar") chorus.push_back({in.signature, in.slot});
  EXPECT_EQ(chorus, (std::vector<std::pair<std::string, int32_t>>{{"NiInNiO5", 0}, {"NiInNi$5", 1}}));
  int linked = 0;
  for (const PluginInsert& in : fm.inserts) {
    if (in.signature == "Digi47e3") {
      linked += in.multi_mono == 1 ? 1 : 0;
    } else {
      EXPECT_EQ(in.multi_mono, 0) << in.signature;
    }
  }
  EXPECT_EQ(linked, 2);
  std::vector<int32_t> slots;
  for (const PluginInsert& in : rp.inserts) {
    slots.push_back(in.slot);
    EXPECT_EQ(track_of(rp, in), "Earthworks");
  }
  EXPECT_EQ(slots, (std::vector<int32_t>{1, 2, 3}));
}

TEST(PtxreadInserts, RealSessionsTypeNames) {
  if (fixtures_dir().empty()) GTEST_SKIP() << "no fixtures";
  std::map<std::string, std::string> fm, gam;
  const std::string a = plain_fixture("FM"), b = plain_fixture("GAM");
  read_plugin_types(data_of(a), a.size(), fm);
  read_plugin_types(data_of(b), b.size(), gam);
  EXPECT_EQ(fm.size(), 7u);
  EXPECT_EQ(fm["NiInNiO5"], "Kontakt 5-AAX");
  EXPECT_EQ(fm["NiInNi$5"], "Transient Master-AAX");
  EXPECT_EQ(fm["iZtpZOZ9"], "Ozone 9");
  // the two inserted plug-ins and the elastic audio plug-in every session lists
  EXPECT_EQ(gam, (std::map<std::string, std::string>{
                     {"Digi1be3", "EQ3 1-Band"}, {"DigiFelP", "Polyphonic"}, {"DigiRvrb", "D-Verb"}}));
}

}  // namespace
}  // namespace korrin::ptxread
