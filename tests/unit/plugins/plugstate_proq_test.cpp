// Pro-Q 3 planned as a "Q3" insert carrying its FFBS document, and the read-back of its Pro
// Tools state.
#include "plugins/ptx_plugstate_proq.h"

#include <gtest/gtest.h>

#include "plugins/ptx_fabf.h"
#include "runtime/ptx_compat.h"

namespace korrin {
namespace {

Bytes le(std::uint32_t v) { return compat::pack_u32_le(v); }

// The count and the values have to agree: 4 values of 4 bytes fill the 16 bytes. The ffex word is
// set only together with its flag, so a document without the section carries no stray word.
fabf::FfbsDoc doc_of(bool ffex, std::string preset = "My EQ") {
  fabf::FfbsDoc d;
  d.count = 4;
  d.values = Bytes(16, '\x02');
  d.preset_name = std::move(preset);
  d.instance_name = "Inst";
  d.entries = {{"k", "v"}};
  d.has_ffex = ffex;
  d.ffex_word = ffex ? 5 : 0;
  return d;
}

// A document as REAPER holds it: without FFEx it ends after its CuSV list.
Bytes reaper_doc(bool ffex, std::string preset = "My EQ") {
  const Bytes full = fabf::write_ffbs(doc_of(ffex, std::move(preset)), "FQ3p");
  // write_ffbs ends its output with a 12-byte FFEx section even when the flag is off: the tag and
  // two words. Cutting those 12 bytes gives the older form.
  return ffex ? full : full.substr(0, full.size() - 12);
}

PlugLibrary library_with(const FxEntry& facts) {
  PlugLibrary lib;
  // The tests below ask for section 2, so three sections must exist and the chain facts are filed
  // under the same index.
  lib.own_project().sections.resize(3);
  lib.fx_entries[2] = facts;
  return lib;
}

TEST(PlugstateProq, DocumentCarriedWithTheChainFacts) {
  FxEntry facts;
  // Only the first word is set, so the insert gets "bypass" and no other flag.
  facts.bypass = {"1", "0", "0"};
  facts.has_wet = true;
  facts.wet = "1.0";
  facts.envelope_count = 2;
  facts.envelopes = {7, 9};
  const PlugLibrary lib = library_with(facts);
  const Bytes doc = reaper_doc(true);
  const Bytes before = doc;
  const PlannedInsert p = plugstate::proq3_insert(lib, 2, "VST: FabFilter Pro-Q 3 (FabFilter)", doc);
  EXPECT_EQ(doc, before);
  EXPECT_EQ(p.kind, "Q3");
  EXPECT_EQ(p.name, "VST: FabFilter Pro-Q 3 (FabFilter)");
  EXPECT_FALSE(p.refused);
  EXPECT_FALSE(p.taught);
  EXPECT_EQ(p.flag_words, (std::set<std::string>{"bypass"}));
  EXPECT_EQ(p.envelope_count, 2);
  EXPECT_EQ(p.envelope_sections, (std::vector<std::int64_t>{7, 9}));
  EXPECT_TRUE(p.notes.empty());
  ASSERT_EQ(p.value_lists.size(), 1u);
  ASSERT_EQ(p.value_lists[0].size(), 1u);
  EXPECT_EQ(p.value_lists[0].at("__doc").kind, PlugValue::kBytes);
  EXPECT_EQ(p.value_lists[0].at("__doc").data, doc);
  // q3 and the preset name are filled only on success; the refusal cases below expect q3 to stay
  // false.
  EXPECT_TRUE(p.q3);
  EXPECT_EQ(p.q3_preset, "My EQ");
}

TEST(PlugstateProq, OlderDocumentGainsAnEmptyLastSection) {
  const PlugLibrary lib = library_with({});
  // The name ends in a lone UTF-8 lead byte. The written document keeps that byte, while
  // q3_preset, being text, shows U+FFFD (EF BF BD) in its place.
  const Bytes doc = reaper_doc(false, "A\xC3");
  const PlannedInsert p = plugstate::proq3_insert(lib, 2, "VST: Q", doc);
  ASSERT_FALSE(p.refused);
  ASSERT_EQ(p.notes.size(), 1u);
  EXPECT_EQ(p.notes[0],
            "its saved settings come from an older Pro-Q 3 and lack the last section a Pro Tools session holds; an "
            "empty one is written");
  const Bytes& written = p.value_lists[0].at("__doc").data;
  EXPECT_EQ(written.size(), doc.size() + 12);
  EXPECT_EQ(written, doc + "FFEx" + le(1) + le(0));
  EXPECT_EQ(p.q3_preset, "A\xEF\xBF\xBD");
}

TEST(PlugstateProq, RefusalsLeaveNoValues) {
  FxEntry dry;
  dry.has_wet = true;
  dry.wet = "0.5";
  FxEntry odd;
  odd.has_wet = true;
  // has_wet must be true in both fact sets, or the text in wet would not matter and neither
  // refusal would be reached.
  odd.wet = "half";
  struct Case {
    FxEntry facts;
    Bytes state;
    std::string reason;
  } cases[] = {
      {{}, "FFBX" + Bytes(20, '\0'), "its settings were not read (the state does not begin with FFBS)"},
      {{}, reaper_doc(true).substr(0, 30), "its settings were not read (the plug-in code after the 4 values is not b'FQ3p')"},
      {dry, reaper_doc(true), "its wet/dry mix in REAPER is 0.5, which Pro Tools has no control for"},
      // A WET value that is not a number costs this insert, not the element.
      {odd, reaper_doc(true), "its settings were not read (WET is not a number: 'half')"},
  };
  for (const Case& c : cases) {
    const PlugLibrary lib = library_with(c.facts);
    const PlannedInsert p = plugstate::proq3_insert(lib, 2, "VST: Q", c.state);
    EXPECT_TRUE(p.refused);
    EXPECT_EQ(p.refusal, c.reason);
    // A refused insert must not carry a half-built document that a later step could write.
    EXPECT_TRUE(p.value_lists.empty());
    EXPECT_FALSE(p.q3);
  }
  // The document read from the section's lines: a state that is not base64 of REAPER's form.
  PlugLibrary lib = library_with({});
  // With no state handed in, the section's lines are read instead. "AAAA" is valid base64 but
  // decodes to only three bytes, too few for a header. Just the opening of the reason is compared,
  // since its end comes from the reader.
  lib.own_project().sections[2].lines = {{"AAAA"}};
  const PlannedInsert p = plugstate::proq3_insert(lib, 2, "VST: Q", std::nullopt);
  EXPECT_TRUE(p.refused);
  EXPECT_TRUE(p.refusal.starts_with("its settings were not read (")) << p.refusal;
}

TEST(PlugstateProq, ProToolsStateReadBack) {
  const Bytes doc = fabf::write_ffbs(doc_of(true), "FQ3p");
  const Bytes state = fabf::write_state(doc, "FQ32", "FQ3p");
  const auto [read, type] = fabf::proq3_doc(state);
  EXPECT_EQ(read, doc);
  EXPECT_EQ(type, "FQ32");
  // Returns the word "read" when nothing is thrown, so a state accepted by mistake fails the
  // comparison with a clear text.
  auto refusal = [](const Bytes& s) {
    try {
      fabf::proq3_doc(s);
    } catch (const fabf::Refuse& r) {
      return r.message;
    }
    return std::string("read");
  };
  // 68 bytes are refused whatever they hold.
  EXPECT_EQ(refusal(state.substr(0, 64) + Bytes(4, '\0')), "not Pro-Q 3's Pro Tools state");
  // The lengths are right here and only the codes differ, so the refusal comes from the identity
  // and not from the frame.
  EXPECT_EQ(refusal(fabf::write_state(doc, "FQ3p", "FC2p")), "not Pro-Q 3's Pro Tools state");
  Bytes longer = state;
  // The word at offset 4 must not count the whole state, so writing the full size here makes it
  // too large while the other bytes stay valid.
  longer.replace(4, 4, le(static_cast<std::uint32_t>(state.size())));
  EXPECT_EQ(refusal(longer), "the state's lengths are not its own");
  Bytes tail = state;
  // One changed byte at the very end leaves the lengths correct, so the check reaches the closing
  // zero word.
  tail.back() = '\x01';
  EXPECT_EQ(refusal(tail), "the state does not end in four zero bytes");
}

}  // namespace
}  // namespace korrin
