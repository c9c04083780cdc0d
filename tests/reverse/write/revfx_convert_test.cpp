// The state conversion of a Pro Tools insert for its REAPER build: the order of its tests, the
// states of the forms that depend on the chunk alone, the wrapped and Helix paths, the bounds
// of every read, FoolMe's real inserts read through the reading stage, and every state read back
// by faltrix's chunk reader.
#include "write/ptx_revfx_convert.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "convert/ptx_revconv_load.h"
#include "convert/ptx_revconv_read.h"
#include "convert/ptx_revconv_state.h"
#include "plugins/ptx_plugstate_chunk.h"
#include "reverse/convert/rev_run.h"
#include "revfx_bytes.h"
#include "support/support.h"
#include "write/ptx_revfx_corpus.h"
#include "write/ptx_revfx_entry.h"
#include "write/ptx_revfx_states.h"
#include "write/ptx_revfx_table.h"

namespace korrin {
namespace {

using revfxtest::le;
using revfxtest::be;
using revfxtest::word_at;
using revfxtest::body;
using revfxtest::clap_row;
using revfxtest::vst2_row;
using revfxtest::vst3_row;
using revfx::ConvertContext;
using revfx::PluginRow;

std::string le64(std::uint64_t v) { return le(static_cast<std::uint32_t>(v)) + le(static_cast<std::uint32_t>(v >> 32)); }


// An insert whose block is the whole session, holding the chunk at `at`.
PluginInsert chunk_insert(int form, const std::string& session, std::uint64_t at, std::uint64_t length) {
  PluginInsert in;
  in.signature = "MakrProd";
  in.block_offset = 0;
  in.data_end = session.size();
  in.chunk_form = form;
  in.payload_offset = at;
  in.payload_length = static_cast<std::uint32_t>(length);
  return in;
}

std::string convert(const PluginInsert& in, const PluginRow& row, const std::string& session,
                    const ConvertContext& context = {}) {
  return revfx::convert_state(in, row, session, false, false, context);
}

// --- the forms that depend on the chunk alone --------------------------------------------------

TEST(RevfxConvertForms, EachFormPerBuild) {
  const std::string chunk = "settings-bytes";
  const std::string session = "head...." + chunk + "tail";
  const std::uint64_t at = 8;
  const std::string x = chunk;
  const std::string meta = "#pgm=From Pro Tools\n" + chunk;
  const std::string meta_c = le(static_cast<std::uint32_t>(meta.size())) + meta;
  const std::string dflt = le(static_cast<std::uint32_t>(chunk.size())) + chunk + le(7) + "Default";
  const std::string h = le(0x16) + le(0x12) + le(0x8) + le(4096);
  const std::string kontakt = le(static_cast<std::uint32_t>(chunk.size() + 12)) + le(0) + le(1) + chunk;
  const std::string bypass = "<Bypass Version=\"1\" Bypass=\"0\" />\n";
  const std::string waves = be(static_cast<std::uint32_t>(chunk.size() + 28)) + be(3) + be(1) + "SUBCsetC" +
                            be(static_cast<std::uint32_t>(chunk.size())) + "XPst" + chunk + bypass;
  struct Case {
    int form;
    std::string vst3, vst2, clap;
  };
  const Case cases[] = {
      {0, "", "", ""},
      {3, x, x, ""},
      {4, x, x, ""},
      {6, body(meta_c, meta_c), meta, ""},
      {7, dflt, dflt, ""},
      {8, body(h + x, h + x), le(static_cast<std::uint32_t>(chunk.size() + 16)) + h + x + le(7) + "Default", ""},
      {9, body(waves, ""), body(waves, ""), ""},
      {10, body(x, ""), x, ""},
      {11, body(x, x), body(x, x), ""},
      {12, body(kontakt, ""), kontakt, ""},
      {13, body(x, ""), x, x},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.form);
    PluginInsert in = chunk_insert(c.form, session, at, c.form == 0 ? 0 : chunk.size());
    in.head_word_16 = 0x16;
    in.head_word_12 = 0x12;
    in.head_word_8 = 0x8;
    in.unpacked_length = 4096;
    in.subcomp_code = "SUBC";
    in.active_setup = "setC";
    EXPECT_EQ(convert(in, vst3_row(), session), c.vst3);
    EXPECT_EQ(convert(in, vst2_row(), session), c.vst2);
    EXPECT_EQ(convert(in, clap_row(), session), c.clap);
  }
}

TEST(RevfxConvertForms, WavesPresetFrame) {
  const std::string chunk(100, 'w');
  const std::string session = "...." + chunk;
  PluginInsert in = chunk_insert(9, session, 4, chunk.size());
  struct Case {
    const char* subcode;
    const char* setup;
    const char* written;  // null: no state
  };
  for (const Case& c : {Case{"SUBC", "setB", "setB"}, Case{"SUBC", "setup", "setA"}, Case{"SUBC", "", "setA"},
                        Case{"SUB", "setB", nullptr}, Case{"SUBCD", "setB", nullptr}}) {
    SCOPED_TRACE(std::string(c.subcode) + "/" + c.setup);
    in.subcomp_code = c.subcode;
    in.active_setup = c.setup;
    const std::string s = convert(in, vst3_row(), session);
    if (c.written == nullptr) {
      EXPECT_EQ(s, "");
      continue;
    }
    // The bypass element is 33 characters and a line feed: the first word is the chunk's
    // length and 62.
    EXPECT_EQ(word_at(s, 0), chunk.size() + 62);
    EXPECT_EQ(s.substr(8, 12), be(128) + be(3) + be(1));
    EXPECT_EQ(s.substr(20, 8), std::string("SUBC") + c.written);
    EXPECT_EQ(s.substr(28, 8), be(100) + "XPst");
    EXPECT_EQ(s.substr(36, 100), chunk);
    EXPECT_EQ(s.substr(136), "<Bypass Version=\"1\" Bypass=\"0\" />\n" + std::string(8, '\0'));
  }
}

TEST(RevfxConvertOrder, FirstTestThatAppliesDecides) {
  const std::string chunk = "<?xml version=\"1.0\"?><Program name=\"a\"><P v=\"1\"/></Program>junk";
  const std::string session = "...." + chunk;

  // A key moved to its VST2 build keeps forms 1 and 10 only.
  ConvertContext moved;
  const std::set<std::string> keys = {"MakrProd"};
  moved.vst2_switched_keys = &keys;
  const std::string plain = "....plain-bytes";
  PluginInsert in = chunk_insert(3, plain, 4, plain.size() - 4);
  EXPECT_EQ(convert(in, vst2_row(), plain, moved), "");
  in.chunk_form = 10;
  EXPECT_EQ(convert(in, vst2_row(), plain, moved), "plain-bytes");
  in.chunk_form = 1;
  EXPECT_EQ(convert(in, vst2_row(), plain, moved), "plain-bytes");
  const std::set<std::string> other = {"OtherKey"};
  moved.vst2_switched_keys = &other;
  in.chunk_form = 3;
  EXPECT_EQ(convert(in, vst2_row(), plain, moved), "plain-bytes");

  // A chunk prefix takes the first bytes, and refuses a shorter chunk.
  const std::string big(400, 'p');
  const std::string big_session = "...." + big;
  PluginRow prefixed = vst2_row();
  prefixed.chunk_prefix = 300;
  EXPECT_EQ(convert(chunk_insert(4, big_session, 4, 400), prefixed, big_session), big.substr(0, 300));
  EXPECT_EQ(convert(chunk_insert(4, big_session, 4, 299), prefixed, big_session), "");

  // An XML program becomes a bank of it and 99 empty programs; a short text, one already a bank
  // or one whose last program closes before it opens stays as it is.
  const std::string bank = convert(chunk_insert(3, session, 4, chunk.size()), vst2_row(), session);
  std::string programs;
  for (int i = 0; i < 99; ++i) programs += "<Program />";
  EXPECT_EQ(bank, "<?xml version=\"1.0\"?><Bank><Program name=\"a\"><P v=\"1\"/></Program>" + programs + "</Bank>" +
                      std::string(1, '\0'));
  for (const std::string& same : {std::string("<?xml?><Program a></Program>0123456789abcd"),
                                  std::string("<?xml?><Bank><Program a=\"1\"></Program></Bank>0123456789"),
                                  std::string("<?xml?></Program><Program a=\"1\">0123456789abcdef0123456")}) {
    SCOPED_TRACE(same);
    const std::string s = "...." + same;
    EXPECT_EQ(convert(chunk_insert(3, s, 4, same.size()), vst2_row(), s), same);
  }
}

// The forms converted by the FabFilter and JUCE XML states, reached through the entry.
TEST(RevfxConvertOrder, HandsOnToTheFabFilterAndXmlStates) {
  const std::string xml = "<S><PARAM id=\"bypa\" value=\"1\"/></S>";
  const std::string vc2 = "VC2!" + le(static_cast<std::uint32_t>(xml.size())) + xml + std::string(1, '\0');
  const std::string ffbs = "FFBS" + le(1) + le(1) + le(0) + "data" + "FFEx" + le(1) + le(0);
  const std::string session = "...." + vc2 + ffbs;
  PluginInsert juce = chunk_insert(2, session, 4, vc2.size());
  PluginInsert fab = chunk_insert(1, session, 4 + vc2.size(), ffbs.size());
  revfx::StateInsert juce_s;
  juce_s.signature = "MakrProd";
  juce_s.data_end = session.size();
  juce_s.chunk_form = 2;
  juce_s.payload_offset = 4;
  juce_s.payload_length = static_cast<std::uint32_t>(vc2.size());
  revfx::StateInsert fab_s = juce_s;
  fab_s.chunk_form = 1;
  fab_s.payload_offset = 4 + vc2.size();
  fab_s.payload_length = static_cast<std::uint32_t>(ffbs.size());

  EXPECT_EQ(convert(juce, vst3_row(), session), *revfx::juce_xml_state(juce_s, vst3_row(), session));
  EXPECT_EQ(convert(juce, vst2_row(), session), vc2);  // the plain path
  juce.signature = "AntrAPan";
  EXPECT_EQ(convert(juce, vst2_row(), session), revfx::antares_plain_chunk(vc2));
  EXPECT_NE(revfx::antares_plain_chunk(vc2), vc2);
  EXPECT_EQ(convert(juce, clap_row(), session), revfx::antares_plain_chunk(vc2));
  EXPECT_EQ(convert(fab, vst3_row(), session), revfx::fabfilter_chunk_state(fab_s, session));
  EXPECT_NE(convert(fab, vst3_row(), session), ffbs);
  EXPECT_EQ(convert(fab, vst2_row(), session), ffbs);
  EXPECT_EQ(convert(fab, clap_row(), session), ffbs);
}

// --- the fallback chunk (form 13) ----------------------------------------------------------------

TEST(RevfxConvertFallback, FramesByIdentAndPrefix) {
  const std::string chunk = "fallback-chunk";
  const std::string x = chunk;
  const std::string prefix12 = le(0x0610D6DB) + le(5) + le(static_cast<std::uint32_t>(chunk.size()));
  const std::string y = le(static_cast<std::uint32_t>(chunk.size())) + chunk + le(0);
  const std::string plain_ident = "{0123456789ABCDEF0123456789ABCDEF}";
  const std::string juce_ident = "{abcdef019182faeb4a756365506c7567}";  // "JucePlug" in hex
  const std::string juce_before = "juce" + std::string(32, '.');
  const std::string three = le(14) + le(1) + x + le(14) + le(0) + x + le(14) + le(0) + x;
  struct Case {
    const char* what;
    std::string before;  // the session bytes before the chunk
    const char* signature;
    std::string ident;
    const char* method;
    std::int32_t copies;
    std::string expect;
  };
  const Case cases[] = {
      {"one copy", "........", "MakrProd", plain_ident, "", 1, body(x, "")},
      {"two copies", "........", "MakrProd", plain_ident, "", 2, body(x, x)},
      {"three copies, no trailing words", "........", "MakrProd", plain_ident, "", 3, three},
      {"no copy", "........", "MakrProd", plain_ident, "", 0, ""},
      {"after elck", "........", "MakrProd", plain_ident, "AAX chunk after elck", 1, ""},
      {"prefixed by its id and length", "...." + prefix12, "MakrProd", plain_ident, "", 1,
       body(prefix12 + x, prefix12 + x)},
      {"length word differs", "...." + prefix12.substr(0, 8) + le(3), "MakrProd", plain_ident, "", 1, body(x, "")},
      {"F2AEE70D class", "........", "MakrProd", "{F2AEE70D00DE4F4E0123456789ABCDEF}", "", 1, body(y, y)},
      {"JUCE class and its juce entry", juce_before, "JucePlug", juce_ident, "AAX chunk after elck", 1,
       revfx::juce_state_header(x)},
      {"JUCE class of another signature", juce_before, "JucePlux", juce_ident, "", 1, body(x, "")},
      {"JUCE class, no juce entry", std::string(36, '.'), "JucePlug", juce_ident, "", 1, body(x, "")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string session = c.before + chunk + "tail";
    PluginInsert in = chunk_insert(13, session, c.before.size(), chunk.size());
    in.signature = c.signature;
    in.payload_method = c.method;
    in.payload_quality = c.copies;
    PluginRow row = vst3_row();
    row.ident = c.ident.c_str();
    EXPECT_EQ(convert(in, row, session), c.expect);
    // The plain form takes the chunk as it is.
    EXPECT_EQ(convert(in, vst2_row(), session), x);
  }
  // A juce entry before the block's start is not looked at.
  const std::string session = juce_before + chunk;
  PluginInsert in = chunk_insert(13, session, juce_before.size(), chunk.size());
  in.signature = "JucePlug";
  in.block_offset = 2;
  PluginRow row = vst3_row();
  row.ident = juce_ident.c_str();
  EXPECT_EQ(convert(in, row, session), body(x, ""));
}

// --- the wrapped-chunk and Helix paths -----------------------------------------------------------

// A "..CP" sub-chunk: tag, 4 bytes, u32 LE payload size, 4 bytes, payload.
std::string cp(const std::string& tag, const std::string& payload) {
  return tag + "...." + le(static_cast<std::uint32_t>(payload.size())) + "...." + payload;
}

TEST(RevfxConvertWrapped, RhcpContainer) {
  static const unsigned char kHead[16] = {0xAA, 0xAA, 0xAA, 0xAA, 1, 2, 3, 4, 5, 6, 7, 8, 0xBB, 0xBB, 0xBB, 0xBB};
  static const unsigned char kTail[3] = {'E', 'N', 'D'};
  PluginRow row = vst2_row();
  row.head_bytes = kHead;
  row.head_length = 16;
  row.tail_bytes = kTail;
  row.tail_length = 3;
  row.wrap_flag = 1;
  const std::string lead(32, 'o');  // the chunk's first 32 bytes

  // "DPCP" right at o + 116: the head with its two words set, the data from o + 208 to the end.
  const std::string rhcp = cp("RHCP", std::string(68, 'r'));  // 84 bytes: DPCP follows at o + 116
  const std::string dpcp = cp("DPCP", std::string(76, 'd'));  // to o + 208
  const std::string data = "the-plugin-data";
  const std::string first = lead + rhcp + dpcp + data;
  std::string head(reinterpret_cast<const char*>(kHead), 16);
  head.replace(0, 4, le(static_cast<std::uint32_t>(data.size() + 184)));
  head.replace(12, 4, le(static_cast<std::uint32_t>(data.size() + 184)));
  EXPECT_EQ(convert(chunk_insert(4, first, 0, first.size()), row, first), head + data + "END");
  // Nothing after o + 208: no state.
  const std::string bare = lead + rhcp + dpcp;
  EXPECT_EQ(convert(chunk_insert(4, bare, 0, bare.size()), row, bare), "");

  // "DPCP" elsewhere: the container from o + 32 framed as "CMXH", the first byte of the last
  // four of its "VGCP" payload set to zero.
  const std::string other = lead + cp("RHCP", "") + cp("VGCP", "abcdWXYZ") + cp("DPCP", "data");
  const std::string rest = other.substr(32);
  std::string copy = rest;
  copy[16 + 16 + 4] = '\0';  // "W"
  EXPECT_EQ(convert(chunk_insert(4, other, 0, other.size()), row, other),
            body("CMXH" + le(static_cast<std::uint32_t>(rest.size())) + copy, ""));

  struct Bad {
    const char* what;
    std::string session;
    int form;
  };
  const Bad bad[] = {
      {"not RHCP", lead + cp("RHCQ", "") + cp("DPCP", "data"), 4},
      {"no DPCP", lead + cp("RHCP", "") + cp("VGCP", "data"), 4},
      {"RHCP past the block", lead + "RHC", 4},
      {"another form", other, 3},
  };
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.what);
    EXPECT_EQ(convert(chunk_insert(b.form, b.session, 0, b.session.size()), row, b.session), "");
  }
}

TEST(RevfxConvertWrapped, FindCpChunkIsBounded) {
  const std::string s = cp("AACP", "12") + cp("BBCP", "") + cp("CCCP", "x");
  EXPECT_EQ(revfx::find_cp_chunk(s, 0, s.size(), "BBCP"), 18u);
  EXPECT_EQ(revfx::find_cp_chunk(s, 0, s.size(), "CCCP"), 34u);
  EXPECT_EQ(revfx::find_cp_chunk(s, 0, 49, "CCCP"), 0u);  // its header must lie before the end
  EXPECT_EQ(revfx::find_cp_chunk(s, 0, s.size(), "DDCP"), 0u);
  EXPECT_EQ(revfx::find_cp_chunk(s, 0, s.size() + 100, "DDCP"), 0u);
  // A tag without "CP" ends the walk; so does a size that jumps past the end.
  EXPECT_EQ(revfx::find_cp_chunk(cp("AAXX", "") + cp("BBCP", ""), 0, 32, "BBCP"), 0u);
  const std::string huge = "AACP...." + le(0xFFFFFFF0) + "...." + cp("BBCP", "");
  EXPECT_EQ(revfx::find_cp_chunk(huge, 0, huge.size(), "BBCP"), 0u);
  // At most 16 sub-chunks are looked at.
  std::string many;
  for (int i = 0; i < 16; ++i) many += cp("AACP", "");
  EXPECT_EQ(revfx::find_cp_chunk(many + cp("BBCP", ""), 0, many.size() + 16, "BBCP"), 0u);
  EXPECT_EQ(revfx::find_cp_chunk(many.substr(16) + cp("BBCP", ""), 0, many.size(), "BBCP"), 240u);

  std::string bytes = "abcdefgh";
  EXPECT_TRUE(revfx::put_u32_le(bytes, 4, 0x01020304));
  EXPECT_EQ(bytes, std::string("abcd\x04\x03\x02\x01", 8));
  EXPECT_FALSE(revfx::put_u32_le(bytes, 5, 0));
  EXPECT_EQ(bytes, std::string("abcd\x04\x03\x02\x01", 8));
}

// A Helix sub-chunk: tag, 4 bytes, u64 LE size, 8 bytes, payload.
std::string sh(const std::string& tag, const std::string& payload) {
  return tag + "...." + le64(payload.size()) + "........" + payload;
}

TEST(RevfxConvertHelix, SixSmcWalk) {
  const std::string lead = "6SMC" + std::string(32, 'h');  // "DHSH" at p + 36
  const std::string dhsh = sh("DHSH", "");
  const std::string lgsh = sh("LGSH", "Lxyz");
  const std::string apsh = sh("APSH", "ap");
  const auto run = [&](const std::string& session) {
    PluginInsert in;
    in.signature = "Lin66SAX";
    in.chunk_form = 0;  // whatever the form
    in.data_end = session.size();
    return revfx::convert_state(in, clap_row(), session, false, false, {});
  };
  const auto expect = [](const std::string& walked) {
    std::string data = walked;
    data[walked.find("LGSH") + 24] = '\0';
    return body("CMS6" + le(static_cast<std::uint32_t>(walked.size())) + data, "");
  };
  const std::string walked = dhsh + lgsh + apsh;
  EXPECT_EQ(run("pad" + lead + walked), expect(walked));
  // A lower-case tag ends the walk there; both were seen, so it converts.
  EXPECT_EQ(run("pad" + lead + walked + sh("abcd", "zz") + std::string(30, '.')), expect(walked));
  // A size past the block gives nothing, though both were seen.
  EXPECT_EQ(run(lead + walked + "WXYZ...." + le64(1000) + "........"), "");
  EXPECT_EQ(run(lead + walked + "WXYZ...." + le64(~std::uint64_t{0}) + "........"), "");
  // Without APSH, or with an empty LGSH: nothing.
  EXPECT_EQ(run(lead + dhsh + lgsh + std::string(30, '.')), "");
  EXPECT_EQ(run(lead + dhsh + sh("LGSH", "") + apsh), "");
  // No "DHSH" 36 bytes after "6SMC", no "6SMC", or too few bytes after it.
  EXPECT_EQ(run("6SMC" + std::string(31, 'h') + walked), "");
  EXPECT_EQ(run(walked + walked), "");
  EXPECT_EQ(run(lead + "DHSH" + std::string(19, '.')), "");
  // The walk stops after 32 sub-chunks; what it walked converts.
  std::string many = dhsh + lgsh + apsh;
  for (int i = 0; i < 40; ++i) many += sh("XTRA", "");
  EXPECT_EQ(run(lead + many), expect(many.substr(0, 24 * 32 + 4 + 2)));
}

// --- bounds --------------------------------------------------------------------------------------

TEST(RevfxConvertBounds, ChunkOutsideTheBlockGivesNothing) {
  const std::string session(64, 'a');
  using Where = std::tuple<std::uint64_t, std::uint64_t, std::uint64_t>;  // offset, length, block end
  const std::vector<Where> outside = {
      {60, 8, 64}, {8, 0xFFFFFFFFu, 64}, {~std::uint64_t{0} - 2, 8, 64}, {8, 40, 40}, {60, 8, 1000}};
  for (int form : {0, 1, 3, 4, 6, 7, 8, 9, 10, 11, 12, 13}) {
    SCOPED_TRACE(form);
    for (const auto& [at, length, end] : outside) {
      PluginInsert in = chunk_insert(form, session, at, length);
      in.data_end = end;
      in.subcomp_code = "SUBC";
      for (const PluginRow& row : {vst3_row(), vst2_row(), clap_row()}) {
        EXPECT_EQ(convert(in, row, session), "") << at << " " << length << " " << end;
      }
    }
  }
  // A chunk with no bytes makes no state in forms 8 to 13.
  for (int form : {8, 9, 10, 11, 12, 13}) {
    PluginInsert in = chunk_insert(form, session, 8, 0);
    in.subcomp_code = "SUBC";
    EXPECT_EQ(convert(in, vst3_row(), session), "") << form;
  }
  // Copies of a chunk that would pass 2^32 bytes: no state.
  PluginInsert in = chunk_insert(13, session, 0, 64);
  in.payload_quality = 0x7FFFFFFF;
  EXPECT_EQ(convert(in, vst3_row(), session), "");
}

// --- the entry through the conversion's state ----------------------------------------------------

class RevfxConvertState : public ::testing::Test {
 protected:
  void SetUp() override { revconv::reset_state(); }
  void TearDown() override { revconv::reset_state(); }
};

TEST_F(RevfxConvertState, OptionsAndCountersOfTheConversion) {
  // FabFilter Pro-C 2's MIDI trigger, control 42 at 0.0 on a MIDI track, becomes 1.0; counted
  // once in the writing pass, not in the classification pass.
  PluginInsert fab;
  fab.signature = "FabFFC2p";
  fab.chunk_form = 5;
  fab.values.assign(50, 0.5f);
  fab.values[42] = 0.0f;
  PluginRow row = vst3_row();
  row.default_preset = "Default Setting";
  const std::size_t at = 8 + 4 + 4 + 4 + 15 + 4 + 4 + 4 * 42;
  const std::string classified = revfx::convert_state(fab, row, "", true, false);
  EXPECT_EQ(revconv::state().counts.midi_trigger_off, 0u);
  const std::string written = revfx::convert_state(fab, row, "", true, true);
  EXPECT_EQ(revconv::state().counts.midi_trigger_off, 1u);
  EXPECT_EQ(written, classified);
  EXPECT_EQ(written.substr(at, 4), le(std::bit_cast<std::uint32_t>(1.0f)));
  // Off a MIDI track, or with --keep-plugin-midi, as read.
  EXPECT_EQ(revfx::convert_state(fab, row, "", false, true).substr(at, 4), le(0));
  revconv::state().keep_plugin_midi = true;
  EXPECT_EQ(revfx::convert_state(fab, row, "", true, true).substr(at, 4), le(0));
  EXPECT_EQ(revconv::state().counts.midi_trigger_off, 1u);

  // The sampler state off, or a row without ident: no Kontakt state.
  const std::string session = "...." + std::string(20, 'k');
  const PluginInsert kontakt = chunk_insert(12, session, 4, 20);
  EXPECT_NE(revfx::convert_state(kontakt, row, session, false, false), "");
  revconv::state().kontakt_state = false;
  EXPECT_EQ(revfx::convert_state(kontakt, row, session, false, false), "");
  revconv::state().kontakt_state = true;
  PluginRow no_ident = row;
  no_ident.ident = "";
  EXPECT_EQ(revfx::convert_state(kontakt, no_ident, session, false, false), "");

  // The keys the build choice moved to VST2.
  revfx::state().vst2_switched_keys.insert("MakrProd");
  EXPECT_EQ(revfx::convert_state(kontakt, row, session, false, false), "");
  revfx::reset_state();
}

TEST_F(RevfxConvertState, SecondChunkIsConvertedAsAFallbackChunk) {
  // A control-value insert without values whose AAX chunk is its one record: the chunk
  // converted as a fallback chunk.
  const std::string chunk = "aax-chunk";
  const std::string session = "........" + chunk;
  PluginInsert in;
  in.signature = "MakrProd";
  in.chunk_form = 5;
  in.data_end = session.size();
  in.aax_chunk_offset = 8;
  in.aax_chunk_length = static_cast<std::uint32_t>(chunk.size());
  in.aax_chunk_method = "AAX chunk";
  in.aax_chunk_mark = 1;
  in.aax_chunk_count = 1;
  EXPECT_EQ(revfx::convert_state(in, vst3_row(), session, false, false), body(chunk, ""));
  // Its CLAP build takes the chunk unchanged.
  EXPECT_EQ(revfx::convert_state(in, clap_row(), session, false, false), chunk);
  // Found after the "elck" entry: its VST3 build's form is not known.
  in.aax_chunk_method = "AAX chunk after elck";
  EXPECT_EQ(revfx::convert_state(in, vst3_row(), session, false, false), "");
}

// --- FoolMe's inserts, through the reading stage ---------------------------------------------------

class RevfxConvertReal : public revtest::RevTest {
 protected:
  void TearDown() override {
    revconv::reset_state();
    revtest::RevTest::TearDown();
  }
};

// FoolMe's sampler inserts keep their settings in an "hsin" chunk behind three words; its
// insert at 0x7091A keeps AAX chunk records after an "elck" entry of control values. A learned
// list names VST3 builds for both signatures.
TEST_F(RevfxConvertReal, FoolMeInserts) {
  if (testing::fixtures_dir().empty()) GTEST_SKIP() << "no fixtures";
  testing::TempDir dir;
  testing::write_file(dir.path() / "morvent-plugins.txt",
                      "NiInNiO5|VST3: Kontakt (Native Instruments)|Kontakt.vst3|{5653544E694F356B6F6E74616B740000}\n"
                      "WzooMiGr|VST3: MiGr (Wzoo)|MiGr.vst3|{ABCDEF01000000000000000000000000}\n");
  revconv::reset_state();
  RevOptions options;
  options.input = testing::fixture("ptx/modern/FoolMe/Fool Me - Public Domain Release.ptx").string();
  options.program_path = (dir.path() / "morvent").string();
  int result = 1;
  ASSERT_TRUE(revconv::load_session(options, result));
  ASSERT_TRUE(revconv::read_stage(options, result));
  const std::string session(revconv::state().session->bytes().begin(), revconv::state().session->bytes().end());
  const std::vector<PluginInsert>& inserts = revconv::state().reading.plugin_inserts;
  const auto state_of = [&](const PluginInsert& in) {
    const PluginRow* row = revfx::find_plugin_row(revfx::plugin_key(in));
    return row == nullptr ? std::string("(no row)") : revfx::convert_state(in, *row, session, false, true);
  };
  const PluginInsert* sampler = nullptr;
  const PluginInsert* records = nullptr;
  int carried = 0;
  for (const PluginInsert& in : inserts) {
    if (in.block_offset == 0x713E2) sampler = &in;
    if (in.block_offset == 0x7091A) records = &in;
    if (in.signature != "NiInNiO5" && in.signature != "WzooMiGr") continue;
    SCOPED_TRACE(in.block_offset);
    const std::string state = state_of(in);
    EXPECT_NE(state, "");
    EXPECT_NE(state, "(no row)");
    carried += !state.empty();
  }
  EXPECT_EQ(carried, 14);
  ASSERT_NE(sampler, nullptr);
  ASSERT_NE(records, nullptr);

  // body(K, empty): K is the words 4897, 0 and 1 (as they stand before the chunk in the session)
  // and the session's 4885-byte chunk.
  ASSERT_EQ(sampler->chunk_form, 12);
  ASSERT_EQ(sampler->payload_length, 4885u);
  const std::string chunk = session.substr(sampler->payload_offset, 4885);
  const std::string k = le(4897) + le(0) + le(1) + chunk;
  EXPECT_EQ(session.substr(sampler->payload_offset - 12, 12), k.substr(0, 12));
  const std::string sampler_state = state_of(*sampler);
  EXPECT_EQ(sampler_state.size(), 4913u);
  EXPECT_EQ(sampler_state, body(k, ""));

  // The record list: E of 409 bytes whose first word is 393, 425 bytes in all.
  const std::string record_state = state_of(*records);
  ASSERT_EQ(record_state.size(), 425u);
  EXPECT_EQ(word_at(record_state, 0), 409u);
  EXPECT_EQ(word_at(record_state, 8), 393u);
  EXPECT_EQ(record_state.substr(417), std::string(8, '\0'));

  // Both read back by faltrix's chunk reader as their component.
  for (const std::string* st : {&sampler_state, &record_state}) {
    const plugstate::ChunkPayload back = plugstate::chunk_payload(*st, true);
    ASSERT_TRUE(back.ok) << back.description;
    EXPECT_EQ(back.payload, st->substr(8, word_at(*st, 0)));
  }

  // Their corpus samples: one per insert (no two share record and state), the sampler's record
  // as the session holds it.
  for (const PluginInsert& in : inserts) {
    if (in.signature != "NiInNiO5" && in.signature != "WzooMiGr") continue;
    revfx::dump_corpus_sample_to(dir.path().string(), options.input, in, revfx::find_plugin_row(revfx::plugin_key(in)),
                                 session, state_of(in));
  }
  const std::string index = testing::read_file(dir.path() / "index.tsv");
  EXPECT_EQ(std::count(index.begin(), index.end(), '\n'), 15);
  const std::string stem = revfx::corpus_file_name(dir.path().string(), "NiInNiO5",
                                                   session.substr(0x713E2, sampler->data_end - 0x713E2), sampler_state, "");
  EXPECT_EQ(testing::read_file(stem + "block"), session.substr(0x713E2, sampler->data_end - 0x713E2));
  EXPECT_EQ(testing::read_file(stem + "chunk"), sampler_state);
  EXPECT_NE(index.find(stem.substr(dir.path().string().size() + 1) + "\tNiInNiO5\tVST3: Kontakt (Native Instruments)\t"),
            std::string::npos) << index;

  // The sampler state off: the sampler inserts' settings are not carried; the record list is.
  revconv::state().kontakt_state = false;
  EXPECT_EQ(state_of(*sampler), "");
  EXPECT_EQ(state_of(*records), record_state);
  // Nothing of this counted a MIDI trigger.
  EXPECT_EQ(revconv::state().counts.midi_trigger_off, 0u);
}

// --- read back by faltrix's chunk reader ------------------------------------------------------------

// Every state made here, fed to faltrix's `chunk_payload`, gives back the plug-in's data that the
// state carries: the component of a VST3 state less its frame, the whole state of another build.
TEST(RevfxConvertShared, FaltrixChunkReaderReadsEveryState) {
  const std::string chunk = "the-settings-chunk";
  const std::string session = "head...." + chunk + "tail";
  const auto made = [&](int form, const PluginRow& row, const std::string& setup = "setA") {
    PluginInsert in = chunk_insert(form, session, 8, chunk.size());
    in.subcomp_code = "SUBC";
    in.active_setup = setup;
    in.head_word_16 = 0x16;
    in.unpacked_length = 4096;
    return revfx::convert_state(in, row, session, false, false, {});
  };
  const std::string h = le(0x16) + le(0) + le(0) + le(4096);
  const std::string meta = "#pgm=From Pro Tools\n" + chunk;
  PluginRow f2 = vst3_row();
  f2.ident = "{F2AEE70D00DE4F4E0123456789ABCDEF}";
  const std::string waves_c = be(static_cast<std::uint32_t>(chunk.size() + 28)) + be(3) + be(1) + "SUBCsetB" +
                              be(static_cast<std::uint32_t>(chunk.size())) + "XPst" + chunk +
                              "<Bypass Version=\"1\" Bypass=\"0\" />\n";
  // Two differences stand between the two programs: faltrix cuts a state beginning "#pgm=" after
  // its first line (so a meta text keeps only the program line), and knows Waves' frame only with
  // the set name "setA" (another set gives the whole component, frame included).
  struct Case {
    const char* what;
    std::string state;
    bool vst3;
    std::string carried;  // the plug-in's data in the state
    std::string read;     // what faltrix reads back where it differs; empty: the data
  };
  const Case cases[] = {
      {"meta text, VST3", made(6, vst3_row()), true, meta, "#pgm=From Pro Tools\n"},
      {"meta text, VST2", made(6, vst2_row()), false, meta, "#pgm=From Pro Tools\n"},
      {"default program", made(7, vst2_row()), false, made(7, vst2_row()), ""},
      {"zlib stream, VST3", made(8, vst3_row()), true, h + chunk, ""},
      {"Waves set A", made(9, vst3_row()), true, chunk, ""},
      {"Waves set B", made(9, vst3_row(), "setB"), true, chunk, waves_c},
      {"brace text, VST3", made(10, vst3_row()), true, chunk, ""},
      {"archive", made(11, vst2_row()), true, chunk, ""},
      {"sampler, VST3", made(12, vst3_row()), true, le(30) + le(0) + le(1) + chunk, ""},
      {"fallback, VST3", made(13, vst3_row()), true, chunk, ""},
      {"fallback, F2AEE70D class", made(13, f2), true, chunk, ""},
      {"fallback, CLAP", made(13, clap_row()), false, chunk, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_FALSE(c.state.empty());
    const plugstate::ChunkPayload p = plugstate::chunk_payload(c.state, c.vst3);
    ASSERT_TRUE(p.ok) << p.description;
    EXPECT_EQ(p.payload, c.read.empty() ? c.carried : c.read) << p.description;
  }
}

}  // namespace
}  // namespace korrin
