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
  for (const char* key : {"RT", "TP"}) EXPECT_TRUE(decode(key).inserts.empty()) << key;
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

// --- sessions built by hand ---

std::string be32s(uint32_t v) {
  return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}
std::string be64d(double d) {
  uint64_t v = 0;
  std::memcpy(&v, &d, 8);
  return be32s(static_cast<uint32_t>(v >> 32)) + be32s(static_cast<uint32_t>(v));
}
// An insert block whose data (from its offset 17) is 8 bytes, the signature and `rest`, with
// `tail` zero bytes after the data; channels 1.
std::string insert(const std::string& rest, const std::string& sig = "TestSigA", size_t tail = 4) {
  const std::string data = zeros(8) + sig + rest;
  return block(0x1038, {std::string(1, '\x01'), zeros(3), le32(static_cast<uint32_t>(data.size())), data, zeros(tail)});
}
// The decoded inserts of a session of the blocks.
std::vector<PluginInsert> inserts_of(const std::string& plain, std::vector<std::string>* notes = nullptr) {
  std::vector<PluginInsert> out;
  read_plugin_states(data_of(plain), plain.size(), out, notes);
  return out;
}
// The first insert's settings fields of an insert whose data after the signature is `rest`.
PluginInsert settings_of(const std::string& rest) {
  const std::vector<PluginInsert> ins = inserts_of(plain_session({insert(rest)}));
  return ins.empty() ? PluginInsert{} : ins.front();
}
std::string filler(size_t n) { return std::string(n, '\x01'); }

TEST(PtxreadInserts, RecordBoundsAndFields) {
  // the data end: only a declared data end inside the block, at least 16 bytes into the data
  // and followed by zero bytes only
  const std::string ok = plain_session({insert(filler(40))});
  const std::vector<PluginInsert> a = inserts_of(ok);
  ASSERT_EQ(a.size(), 1u);
  EXPECT_EQ(a[0].block_offset, 20u);
  EXPECT_EQ(a[0].data_end, 20u + 17 + 56);
  EXPECT_EQ(a[0].signature, "TestSigA");
  EXPECT_EQ(a[0].label, "");
  EXPECT_EQ(a[0].channels, 1);
  std::string nonzero = ok;
  nonzero[20 + 17 + 56 + 2] = 7;  // a byte after the data inside the block
  EXPECT_EQ(inserts_of(nonzero)[0].data_end, 20u + 7 + size_of(data_of(ok), ok.size(), 20));
  std::string early = ok;
  early[20 + 13] = 10;  // the data would end before offset 33
  EXPECT_EQ(inserts_of(early)[0].data_end, 20u + 7 + size_of(data_of(ok), ok.size(), 20));
  const std::string tiny = plain_session({block(0x1038, {zeros(16)})});  // 25 bytes
  ASSERT_EQ(inserts_of(tiny).size(), 1u);
  EXPECT_EQ(inserts_of(tiny)[0].data_end, 20u + 25);
  // an insert whose first 33 bytes pass the end of the bytes is no record
  const std::string cut = zeros(20) + block(0x1038, {zeros(20)}).substr(0, 30);
  EXPECT_TRUE(inserts_of(cut).empty());
  // signature bytes outside 0x20..0x7E are dots; the label is the printable run after it
  const std::vector<PluginInsert> odd = inserts_of(plain_session({insert("LBL ids\x01more", "Ab\x7f" "cd\x1f" "ef")}));
  EXPECT_EQ(odd[0].signature, "Ab.cd.ef");
  EXPECT_EQ(odd[0].label, "LBL ids");
}

TEST(PtxreadInserts, KeyInputBypassActivityAndPreset) {
  struct Case {
    uint16_t key;
    uint8_t before_container;
    uint8_t after_block;
    int32_t key_input;
    uint8_t bypassed;
    uint8_t inactive;
  } cases[] = {{3, 1, 0, 3, 1, 1}, {0xFFFF, 0, 1, -1, 0, 0}, {0, 2, 5, 0, 0, 0}};
  for (const Case& c : cases) {
    const std::string plain = plain_session(
        {insert("ikdt" + zeros(6) + "My Preset" + zeros(20)), std::string(1, static_cast<char>(c.after_block)),
         block(0x260E, {le16(c.key), zeros(4)}), std::string(1, static_cast<char>(c.before_container)),
         block(0x2614, {le32(77)})});
    const std::vector<PluginInsert> ins = inserts_of(plain);
    ASSERT_EQ(ins.size(), 1u);
    EXPECT_EQ(ins[0].key_input, c.key_input) << c.key;
    EXPECT_EQ(ins[0].bypassed, c.bypassed) << c.key;
    EXPECT_EQ(ins[0].inactive, c.inactive) << c.key;
    EXPECT_EQ(ins[0].container_word, 77);
    EXPECT_EQ(ins[0].preset_name, "My Preset");
  }
  // no key block or container after the insert: the defaults
  const std::vector<PluginInsert> bare = inserts_of(plain_session({insert(filler(40))}));
  EXPECT_EQ(bare[0].key_input, -1);
  EXPECT_EQ(bare[0].container_word, 0);
  EXPECT_EQ(bare[0].preset_name, "");
}

TEST(PtxreadInserts, StripsAndSlotLists) {
  // an insert in an instrument strip inside an audio strip takes the audio strip; of two nested
  // audio strips the smaller
  const std::string one = insert(filler(40));
  const std::string inner = block(0x261B, {zeros(4), block(0x2621, {zeros(4), one})});
  const std::string plain = plain_session({block(0x261B, {zeros(4), inner}), block(0x2621, {zeros(4), one})});
  const std::vector<PluginInsert> ins = inserts_of(plain);
  ASSERT_EQ(ins.size(), 2u);
  EXPECT_EQ(ins[0].strip_start, 20u + 9 + 4);
  EXPECT_EQ(ins[0].strip_end, 20u + 9 + 4 + inner.size());
  EXPECT_EQ(ins[1].strip_start, 20u + 9 + 4 + inner.size());  // only an instrument strip holds it
  EXPECT_TRUE(inserts_of(plain_session({one}))[0].strip_end == 0);

  // a slot list of eleven children, each holding an insert: slots 0..9, the eleventh none; the
  // linked multi-mono child's key block names a known path
  std::vector<std::string> children;
  for (int i = 0; i < 11; ++i) {
    const uint16_t id = i == 2 ? 0x2617 : (i == 3 ? 0x2618 : 0x2616);
    std::string key;
    if (i == 2) key = block(0x260E, {zeros(8), std::string("\x2A\0\0\0", 4), le32(2), le32(1), zeros(4)});
    children.push_back(block(id, {zeros(2), key, one}));
  }
  std::vector<std::string> list_parts = {std::string("\x0B\x00", 2)};
  list_parts.insert(list_parts.end(), children.begin(), children.end());
  const std::string slots = plain_session({block(0x2627, list_parts)});
  std::vector<PluginInsert> slotted = inserts_of(slots);
  ASSERT_EQ(slotted.size(), 11u);
  IoPath known;
  known.id = (uint64_t{1} << 32) | 2;
  assign_slots(data_of(slots), slots.size(), {known}, slotted);
  for (int i = 0; i < 11; ++i) {
    EXPECT_EQ(slotted[i].slot, i < 10 ? i : -1) << i;
    EXPECT_EQ(slotted[i].multi_mono, i == 10 ? -1 : (i == 2 ? 1 : (i == 3 ? 2 : 0))) << i;
    EXPECT_EQ(slotted[i].has_key_path, i == 2 ? 1 : 0) << i;
  }
  EXPECT_EQ(slotted[2].key_path_id.low, 2u);
  EXPECT_EQ(slotted[2].key_path_id.high, 1u);
  // an unknown path is not taken
  std::vector<PluginInsert> unknown = inserts_of(slots);
  assign_slots(data_of(slots), slots.size(), {}, unknown);
  EXPECT_EQ(unknown[2].has_key_path, 0);
  EXPECT_EQ(unknown[2].multi_mono, 1);
}

TEST(PtxreadInserts, SettingsForms) {
  const std::string ffbs = "FFBS" + filler(20) + "FFEx" + filler(8) + zeros(12);
  const std::string hsin = le32(100) + le32(0) + le32(1) + "hsin" + filler(92);
  const std::string zlib = le32(9) + le32(9) + le32(40) + le32(64) + "x\x9c" + filler(60);
  const std::string zlib63 = le32(9) + le32(9) + le32(40) + le32(63) + "x\x9c" + filler(60);
  const std::string xml = "<?xml v" + zeros(5);
  const std::string archive = le32(64) + "22 serialization::archive" + filler(43) + "22 serialization::archive" + filler(8);
  struct Case {
    const char* what;
    std::string rest;
    int32_t form;
    int64_t offset;  // after the signature
    uint32_t length;
  } cases[] = {
      {"FFBS up to 8 bytes after its last FFEx", ffbs, 1, 0, 36},
      {"FFBS without FFEx up to the data end", "FFBS" + filler(30), 1, 0, 34},
      {"VC2! cut at the data end", "VC2!" + le32(1000) + filler(10), 2, 0, 18},
      {"VC2! length", "VC2!" + le32(3) + filler(10), 2, 0, 12},
      {"XML without its trailing zeros but one", xml, 3, 0, 8},
      {"HXMC", "HXMC" + filler(10), 4, 4, 10},
      {"Meta", "/*@Meta" + filler(3), 6, 0, 10},
      {"form 7", std::string("\x8D\x98\x85\x00", 4) + filler(4) + le32(8) + filler(10), 7, 0, 20},
      {"zlib with its words", zlib, 8, 16, 36},
      {"hsin", hsin, 12, 12, 88},
      {"archive", archive, 11, 4, 64},
      {"braces", std::string("{\n\tindex = \"}\" {a}\\}") + "}" + filler(4), 10, 0, 21},
      // a failed zlib or form-7 candidate moves on to the real tag after it
      {"stray zlib start before HXMC", "x^" + filler(10) + "HXMC" + filler(10), 4, 16, 10},
      {"stray form-7 bytes before FFBS", std::string("\x8D\x98\x85\x00", 4) + le32(900) + filler(4) + "FFBS" + filler(8), 1, 12, 12},
      // a zlib start whose unpacked length is 63 is no form 8: the general search finds it
      {"zlib whose unpacked length is 63", zlib63, 13, 16, 59},
  };
  for (const Case& c : cases) {
    const PluginInsert in = settings_of(c.rest);
    EXPECT_EQ(in.chunk_form, c.form) << c.what;
    EXPECT_EQ(in.payload_offset == 0 ? -1 : static_cast<int64_t>(in.payload_offset - (20 + 33)), c.offset) << c.what;
    EXPECT_EQ(in.payload_length, c.length) << c.what;
  }
  const PluginInsert z = settings_of(zlib);
  EXPECT_EQ(z.head_word_16, 9u);
  EXPECT_EQ(z.head_word_8, 40u);
  EXPECT_EQ(z.unpacked_length, 64u);
}

TEST(PtxreadInserts, WavesTreeAndValueRuns) {
  auto tree = [](const std::string& subcomp) {
    const std::string xml = "<PresetChunkXMLTree><PluginName>Wave</PluginName><PluginSubComp>" + subcomp +
                            "</PluginSubComp><ActiveSetup>SETUP_C</ActiveSetup>";
    // a value run first, then the tree's length 20 bytes before its "XPst"
    return "d_ab" + be64d(1.5) + be32s(static_cast<uint32_t>(xml.size() + 24)) + filler(16) + "XPst" + xml;
  };
  const PluginInsert waves = settings_of(tree("ABCD"));
  EXPECT_EQ(waves.chunk_form, 9);
  EXPECT_EQ(waves.subcomp_code, "ABCD");
  EXPECT_EQ(waves.plugin_name, "Wave");
  EXPECT_EQ(waves.active_setup, "setC");
  // five characters: back to the value run
  const PluginInsert run = settings_of(tree("ABCDE"));
  EXPECT_EQ(run.chunk_form, 5);
  EXPECT_EQ(run.payload_offset, 20u + 33);
  EXPECT_EQ(run.values, std::vector<float>{1.5f});
  // a value run at most 81 bytes after the block start
  EXPECT_EQ(settings_of(filler(48) + "d_ab" + be64d(2.0) + filler(30)).chunk_form, 5);
  EXPECT_NE(settings_of(filler(49) + "d_ab" + be64d(2.0) + filler(30)).chunk_form, 5);
  // the run's reader: gap, integers, and a value out of range empties it
  const std::string values = "d_xy" + be64d(-2.25) + "l_zz" + be32s(static_cast<uint32_t>(-7)) + "d_qq" + be64d(3.0) + "ab";
  std::vector<float> list;
  EXPECT_TRUE(read_dl_values(data_of(values), 0, values.size(), 4, list));
  EXPECT_EQ(list, (std::vector<float>{-2.25f, -7.0f, 3.0f}));
  const std::string huge = "d_xy" + be64d(2.0) + "d_qq" + be64d(1e30);
  EXPECT_FALSE(read_dl_values(data_of(huge), 0, huge.size(), 4, list));
  EXPECT_TRUE(list.empty());
}

// A chunk container: the "elck" entry of named values, then entries of `payloads`.
std::string container(const std::vector<std::pair<std::string, std::string>>& payloads) {
  const std::string items = zeros(4) + "d_gain" + zeros(2) + be64d(2.5) + "l_mode" + zeros(2) + be32s(static_cast<uint32_t>(-3));
  auto entry = [](const std::string& id, const std::string& payload) {
    return be32s(static_cast<uint32_t>(56 + payload.size())) + zeros(4) + "TestSigA" + zeros(4) + id + zeros(32) + payload;
  };
  std::string out = entry("elck", items);
  for (const auto& [id, payload] : payloads) out += entry(id, payload);
  return out;
}
// An insert whose data is the container (the first entry's size and word, then its signature).
std::string container_insert(const std::string& chain) {
  return block(0x1038, {std::string(1, '\x01'), zeros(3), le32(static_cast<uint32_t>(chain.size())), chain, zeros(4)});
}

TEST(PtxreadInserts, ElckContainer) {
  const std::string binary = "\x01" + filler(39);
  const std::string text = std::string(30, 'a') + zeros(10);
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> payloads;
    int32_t count;
    const char* general;  // the general search's method
  } cases[] = {
      {"one AAX chunk", {{"Abcd", text}, {"Wzoo", binary}}, 1, "AAX chunk after elck"},
      {"two AAX chunks", {{"Wzoo", binary}, {"Wzo2", binary}}, 2, ""},
      {"text only", {{"Abcd", text}}, 0, ""},
  };
  for (const Case& c : cases) {
    const std::string plain = plain_session({container_insert(container(c.payloads))});
    const uint8_t* b = data_of(plain);
    std::vector<PluginInsert> ins = inserts_of(plain);
    ASSERT_EQ(ins.size(), 1u) << c.what;
    const PluginInsert& in = ins[0];
    EXPECT_EQ(in.chunk_form, 5) << c.what;
    EXPECT_EQ(in.values, (std::vector<float>{2.5f, -3.0f})) << c.what;
    EXPECT_EQ(in.aax_chunk_count, c.count) << c.what;
    EXPECT_EQ(in.aax_chunk_method, c.count > 0 ? "AAX chunk after elck" : "") << c.what;
    if (c.count > 0) {
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(b + in.aax_chunk_offset - 36), 4), "Wzoo") << c.what;
      EXPECT_EQ(in.aax_chunk_length, 40u) << c.what;
    }
    PluginInsert general;
    find_chunk_payload(b, in.block_offset, in.data_end, general);
    EXPECT_EQ(general.payload_method, c.general) << c.what;
    std::map<std::string, double> named;
    EXPECT_TRUE(read_elck_values(b, in.block_offset, in.data_end, named));
    EXPECT_EQ(named, (std::map<std::string, double>{{"gain", 2.5}, {"mode", -3.0}}));
  }
  // a chain that leaves more than 8 bytes before the data end is not accepted
  const std::string loose = plain_session({container_insert(container({{"Wzoo", binary}}) + filler(9))});
  std::map<std::string, double> named;
  EXPECT_FALSE(read_elck_values(data_of(loose), 20, inserts_of(loose)[0].data_end, named));
  uint64_t offset = 0;
  uint32_t length = 0;
  int32_t count = 0;
  EXPECT_FALSE(elck_entries(data_of(loose), 20, inserts_of(loose)[0].data_end, offset, length, count));
}

TEST(PtxreadInserts, GeneralSearch) {
  // a tag at the data's end: 32 bytes are a payload, 31 are not
  for (size_t n : {31u, 32u}) {
    const PluginInsert in = settings_of(filler(40) + "RIFF" + filler(n - 4));
    EXPECT_EQ(in.chunk_form, n == 32 ? 13 : 0) << n;
    EXPECT_EQ(in.payload_length, n == 32 ? 32u : 0u) << n;
    EXPECT_EQ(in.payload_method, n == 32 ? "RIFF" : "") << n;
  }
  // a stored length that closes the data: 4 bytes before it scores 5, 16 bytes only 2 (no
  // payload)
  for (uint64_t d : {4u, 16u}) {
    const std::string rest = filler(20 - d) + le32(80) + filler(d - 4) + filler(80);
    const PluginInsert in = settings_of(rest);
    EXPECT_EQ(in.chunk_form, d == 4 ? 13 : 0) << d;
    EXPECT_EQ(in.payload_method, d == 4 ? "length closes" : "") << d;
    if (d == 4) {
      EXPECT_EQ(in.payload_offset, 20u + 33 + 20);
    }
  }
  // a text body (the data length before the signature closes a text run that starts within 24
  // bytes after it, so the text starts later)
  const PluginInsert text = settings_of(filler(9) + std::string(300, 'q'));
  EXPECT_EQ(text.chunk_form, 13);
  EXPECT_EQ(text.payload_method, "text (no tag)");
  // a payload followed by its copy has quality 2
  const std::string copy = "RIFF" + std::string(60, 'r');
  const PluginInsert twice = settings_of(filler(16) + le32(64) + copy + copy);
  EXPECT_EQ(twice.payload_method, "RIFF");
  EXPECT_EQ(twice.payload_length, 64u);
  EXPECT_EQ(twice.payload_quality, 2);

  // the budget of compared bytes: a long run of repeating units stops the search, the best
  // candidate found stands and the decoder notes it
  std::string units;
  while (units.size() < 64 * 1024) units += le32(64) + "x\x9c" + std::string(58, 'a');
  const std::string plain = plain_session({insert(units)});
  const std::vector<PluginInsert> ins = inserts_of(plain);
  PluginInsert small;
  EXPECT_TRUE(find_chunk_payload(data_of(plain), 20, ins[0].data_end, small, 4096));
  EXPECT_EQ(small.chunk_form, 13);
  EXPECT_EQ(small.payload_method, "zlib");
  PluginInsert full;
  EXPECT_FALSE(find_chunk_payload(data_of(plain), 20, ins[0].data_end, full));
  EXPECT_EQ(full.payload_method, small.payload_method);
}

TEST(PtxreadInserts, NestedInsertsCostLinearTime) {
  // a hundred inserts nested in one another, each searched to its end, would cost the square
  // of the size: the searches share a budget linear in it, the rest keep their records
  std::string nested = filler(20000);
  for (int k = 0; k < 100; ++k) nested = insert(nested);
  std::vector<std::string> notes;
  const std::vector<PluginInsert> ins = inserts_of(plain_session({nested}), &notes);
  EXPECT_EQ(ins.size(), 100u);
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_NE(notes[0].find("plug-in insert TestSigA at 0x"), std::string::npos) << notes[0];
  EXPECT_NE(notes[0].find("their settings were not searched"), std::string::npos) << notes[0];
}

TEST(PtxreadInserts, TypeNames) {
  auto type = [](const std::string& name, const char* key, int layout) {
    return block(0x1017, {zeros(static_cast<size_t>(layout)), le32(static_cast<uint32_t>(name.size())), name, key, zeros(8)});
  };
  const std::string plain = plain_session({type("First", "DCBAHGFE", 1), type("Second", "DCBAHGFE", 1),
                                           type("Other", "4321xxyy", 2), type("Bad", "abc\x01" "defg", 1)});
  std::map<std::string, std::string> names;
  read_plugin_types(data_of(plain), plain.size(), names);
  EXPECT_EQ(names, (std::map<std::string, std::string>{{"ABCDEFGH", "First"}, {"1234yyxx", "Other"}}));
}

TEST(PtxreadInserts, ParameterLanes) {
  const std::string run = block(0x260B, {zeros(16), le16(2), le40(0), zeros(3), le32(0), le32(10),
                                         le32(0xC0000000u), le32(20), le32(0x40000000), zeros(2)});
  const std::string named = run + le32(4) + "Gain" + le32(9) + zeros(8) + le32(3) + "Alt";
  const std::string plain = plain_session({insert(filler(40)), block(0x260F, {zeros(2), named})});
  const std::vector<PluginInsert> ins = inserts_of(plain);
  ASSERT_EQ(ins[0].param_lanes.size(), 1u);
  const ParamLane& lane = ins[0].param_lanes[0];
  EXPECT_EQ(lane.name, "Gain");
  EXPECT_EQ(lane.number, 9u);
  EXPECT_EQ(lane.second_name, "Alt");
  EXPECT_EQ(lane.ticks, 0);
  EXPECT_DOUBLE_EQ(lane.initial, 0.5);
  EXPECT_EQ(lane.points, (std::vector<std::pair<double, double>>{{10.0, 0.0}, {20.0, 1.0}}));
  // a lane before every insert is dropped
  const std::string early = plain_session({block(0x260F, {zeros(2), named}), insert(filler(40))});
  EXPECT_TRUE(inserts_of(early)[0].param_lanes.empty());
}

TEST(PtxreadInserts, HardwareInserts) {
  const std::string named_key = block(0x260E, {zeros(8), std::string("\x2A\0\0\0", 4), le32(5), le32(0), zeros(16),
                                               le32(6), "Outbrd", zeros(4)});
  const std::string hw = block(0x2612, {zeros(2), named_key});
  const std::string bare = block(0x2612, {zeros(2)});
  const std::string list = block(0x2627, {std::string("\x0B\x00", 2), bare, hw});
  const std::string strip = block(0x261B, {zeros(2), list});
  const std::string plain = plain_session({strip, bare});
  std::vector<StripRow> rows(1);
  rows[0].start = 20;
  rows[0].end = 20 + strip.size();
  rows[0].name = "Strip";
  rows[0].track_name = "Guitar";
  std::vector<HardwareInsertName> names;
  read_hardware_insert_names(data_of(plain), plain.size(), rows, names);
  ASSERT_EQ(names.size(), 3u);
  EXPECT_EQ(names[0].track, "Guitar");
  EXPECT_EQ(names[0].name, "<unnamed>");
  EXPECT_EQ(names[1].name, "Outbrd");
  EXPECT_EQ(names[2].track, "<unknown track>");
  IoPath path;
  path.id = 5;
  std::vector<HardwareInsert> hardware;
  read_hardware_inserts(data_of(plain), plain.size(), rows, {path}, hardware);
  ASSERT_EQ(hardware.size(), 2u);
  EXPECT_EQ(hardware[1].slot, 1);
  EXPECT_EQ(hardware[1].name, "Outbrd");
  EXPECT_EQ(hardware[1].path_id, 5u);
  EXPECT_EQ(hardware[1].has_path, 1);
  EXPECT_EQ(hardware[1].track, "Guitar");
}

TEST(PtxreadInserts, AvidTrim) {
  const std::string occurrence = "DigiTrim" + zeros(40) + be32s(0x12345678) + std::string("\x7F\xFF\xFF\xFF", 4);
  const std::string two = occurrence + "DigiTrim" + zeros(40) + be32s(9) + zeros(4);
  std::vector<uint32_t> gains;
  std::vector<int32_t> polarity;
  read_digitrim_gains(data_of(two), two.size(), 0, two.size(), gains);
  digitrim_polarity(data_of(two), two.size(), 0, two.size(), polarity);
  EXPECT_EQ(gains, (std::vector<uint32_t>{0x12345678u, 9u}));
  EXPECT_EQ(polarity, (std::vector<int32_t>{1, 0}));
  EXPECT_TRUE(digitrim_value(data_of(two), two.size(), 0, two.size()));
  // an occurrence 50 bytes before the limit gives no gain word
  gains.clear();
  read_digitrim_gains(data_of(two), two.size(), 0, 50, gains);
  EXPECT_TRUE(gains.empty());
  EXPECT_FALSE(digitrim_value(data_of(two), two.size(), 0, 55));
}

}  // namespace
}  // namespace korrin::ptxread
