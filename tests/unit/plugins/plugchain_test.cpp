// The chain facts read around each plug-in of a REAPER chain, the bypass switches, the flag
// words of a planned insert and the active insert names; the chains of lordB8r's project.
#include "plugins/ptx_plugchain.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "plugins/ptx_mm2plugs.h"
#include "project/ptx_rppflat.h"
#include "support/plug_listing_chain.h"
#include "support/support.h"

namespace korrin {
namespace {

using Tokens = std::vector<std::string>;

// Holds the two environment switches for one scope. The destructor unsets both and does not
// restore earlier values, so a switch exported before the test run is gone after the first use. An
// object must be alive before bypass_words is called, since that is where the switches take
// effect.
struct Switches {
  Switches(const char* skip, const char* offline) {
    set("FALTRIX_SKIPBYPASSED", skip);
    set("FALTRIX_OFFLINEBYPASSED", offline);
  }
  ~Switches() {
    ::unsetenv("FALTRIX_SKIPBYPASSED");
    ::unsetenv("FALTRIX_OFFLINEBYPASSED");
  }
  static void set(const char* name, const char* value) {
    // Null means unset, which is a different case from the text "0". Unsetting explicitly also
    // keeps a value inherited from the shell out of the case.
    if (value != nullptr) {
      ::setenv(name, value, 1);
    } else {
      ::unsetenv(name);
    }
  }
};

// A library holding one project whose only track's chain is the body; the chain's index.
std::int64_t library_of(const std::string& body, PlugLibrary& lib) {
  // The body is pasted in as whole lines, so its last line needs its own line break; without it
  // the closing bracket of the chain would run into that line.
  const std::string text = "<REAPER_PROJECT 0.1\n  <TRACK\n    <FXCHAIN\n" + body + "    >\n  >\n>\n";
  std::string error;
  EXPECT_TRUE(mmmidi::parse(text, lib.project, error)) << error;
  // Sections lie in one flat list and refer to each other by index, so the chain is found by name
  // and its position serves as its handle.
  for (std::size_t i = 0; i < lib.project->sections.size(); ++i) {
    if (lib.project->sections[i].name == "FXCHAIN") return static_cast<std::int64_t>(i);
  }
  ADD_FAILURE() << "no chain";
  return -1;
}

// The plug-in sections of the chain, in order.
std::vector<std::int64_t> plugins_of(const PlugLibrary& lib, std::int64_t chain) {
  std::vector<std::int64_t> out;
  // Looks only at the chain's direct children, so a plug-in nested inside a container would not be
  // listed.
  for (std::int64_t c : lib.project->sections[static_cast<std::size_t>(chain)].children) {
    if (is_plugin_tag(lib.project->sections[static_cast<std::size_t>(c)].name)) out.push_back(c);
  }
  return out;
}

TEST(plugchain, read_chain_gives_each_plugin_the_facts_around_it) {
  // The three lists run in parallel, one element per plug-in, and the length of the bypass list is
  // the number of plug-ins expected.
  struct Case {
    const char* what;
    std::string body;
    std::vector<Tokens> bypass;  // per plug-in, in chain order
    std::vector<std::string> wet;  // "-" for none
    std::vector<std::uint32_t> envelopes;
  };
  // The container case traced: BYPASS 1 0 0 is used up by container x, so JS a gets no tokens;
  // BYPASS 0 1 0 goes to JS b; the WET and PARMENV after container y belong to no plug-in, so b
  // keeps no wet and no envelopes. In the last case neither VST3 nor lower-case js counts as a
  // plug-in tag, so the chain yields no entries at all.
  const Case cases[] = {
      {"bypass, wet and envelopes",
       "BYPASS 1 0 0\n<VST \"VST: A\" a.dll 0\nAAAA\n>\nWET 0.5 0\n<PARMENV 1 0 1\n>\n<PARMENV 2 0 1\n>\n",
       {{"1", "0", "0"}}, {"0.5"}, {2}},
      {"a second BYPASS line replaces the first; no tokens is a line read",
       "BYPASS 1 1\nBYPASS\n<JS a\n>\n", {{}}, {"-"}, {0}},
      {"a container between takes the tokens; what follows it is nobody's",
       "BYPASS 1 0 0\n<CONTAINER x\n>\n<JS a\n>\nBYPASS 0 1 0\n<JS b\n>\n<CONTAINER y\n>\nWET 0.3\n<PARMENV 1\n>\n",
       {{}, {"0", "1", "0"}}, {"-", "-"}, {0, 0}},
      {"one line belongs to the first plug-in after it only",
       "BYPASS 1 0 0\n<AU a\n>\n<CLAP b\n>\n", {{"1", "0", "0"}, {}}, {"-", "-"}, {0, 0}},
      {"WET before any plug-in, or without a value, is passed over",
       "WET 0.2\n<LV2 a\n>\nWET\n<DX b\n>\nWET 0.7 1\n<VIDEO_EFFECT c\n>\n",
       {{}, {}, {}}, {"-", "0.7", "-"}, {0, 0, 0}},
      {"other sections are no plug-ins", "<VST3 a\n>\n<js b\n>\nWET 0.5\n", {}, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PlugLibrary lib;
    const std::int64_t chain = library_of(c.body, lib);
    lib.read_chain(chain);
    const std::vector<std::int64_t> plugins = plugins_of(lib, chain);
    // Stops the case before the loop would index past the end of the expected lists.
    ASSERT_EQ(plugins.size(), c.bypass.size());
    // Checked before the loop, because looking up an index that has no entry would add one and
    // hide a missing plug-in.
    EXPECT_EQ(lib.fx_entries.size(), plugins.size());
    for (std::size_t i = 0; i < plugins.size(); ++i) {
      const FxEntry& e = lib.fx_entries[plugins[i]];
      EXPECT_EQ(e.bypass, c.bypass[i]) << i;
      EXPECT_EQ(e.has_wet, c.wet[i] != "-") << i;
      // The wet value is kept as the text from the project, not as a number, so its digits pass
      // through as written.
      EXPECT_EQ(e.wet, c.wet[i] == "-" ? "" : c.wet[i]) << i;
      EXPECT_EQ(e.envelope_count, c.envelopes[i]) << i;
      EXPECT_EQ(e.envelopes.size(), c.envelopes[i]) << i;
      for (std::int64_t env : e.envelopes) EXPECT_EQ(lib.project->sections[static_cast<std::size_t>(env)].name, "PARMENV");
      EXPECT_TRUE(e.left_out.empty());
    }
  }
}

// read_chain starts each plug-in of the chain afresh, so one envelope read twice still counts as
// 1. It also clears left_out, which means that bypass_words has to run again after every new read.
TEST(plugchain, reading_a_chain_again_resets_its_entries_and_keeps_others) {
  PlugLibrary lib;
  const std::int64_t chain = library_of("BYPASS 1 0 0\n<VST a\n>\nWET 0.5\n<PARMENV 1\n>\n", lib);
  const std::int64_t plugin = plugins_of(lib, chain).at(0);
  // An entry under an index outside this chain, to show that a read touches only its own plug-ins.
  lib.fx_entries[999].wet = "kept";
  lib.read_chain(chain);
  lib.fx_entries[plugin].left_out = "bypassed";
  lib.read_chain(chain);
  EXPECT_EQ(lib.fx_entries[plugin].envelope_count, 1u);
  EXPECT_EQ(lib.fx_entries[plugin].left_out, "");
  EXPECT_EQ(lib.fx_entries[999].wet, "kept");
  // Indexes that are no section read nothing.
  lib.read_chain(-1);
  // The size is the first index past the end, and together with -1 it covers both edges. The count
  // of 2 that follows is the plug-in and entry 999, so neither call added anything.
  lib.read_chain(static_cast<std::int64_t>(lib.project->sections.size()));
  EXPECT_EQ(lib.fx_entries.size(), 2u);
}

TEST(plugchain, bypass_switches_and_flag_words) {
  // The fields give the tokens and switches going in, then the reason for leaving the plug-in out,
  // the tokens afterwards, how many plug-ins were turned inactive, and the flag words.
  struct Case {
    Tokens tokens;
    const char* skip;
    const char* offline;
    const char* left_out;
    Tokens after;
    std::uint32_t counted;
    std::set<std::string> words;
  };
  const Tokens b100 = {"1", "0", "0"};
  const Tokens b010 = {"0", "1", "0"};
  const std::set<std::string> bypass = {"bypass"};
  const std::set<std::string> inactive = {"inactive"};
  const std::set<std::string> both = {"bypass", "inactive"};
  // The first token means bypassed and the second offline; a missing token means not set, and any
  // text other than "0" means set, so "00" and an empty token both count. A switch works only when
  // it is exactly "1". The offline switch clears the first token and sets the second: 1 1 7 8
  // becomes 0 1 7 8 with the rest kept, and a lone 1 is lengthened to 0 1. A plug-in that was only
  // offline is not counted.
  const Case cases[] = {
      {b100, nullptr, nullptr, "", b100, 0, bypass},
      {b100, "1", nullptr, "bypassed", b100, 0, bypass},
      {b100, nullptr, "1", "", b010, 1, inactive},
      {b100, "1", "1", "bypassed", b100, 0, bypass},  // the offline switch waits on the skip one
      {b010, "1", nullptr, "offline", b010, 0, inactive},
      {b010, nullptr, "1", "", b010, 0, inactive},
      {{"1", "1"}, "1", nullptr, "bypassed and offline", {"1", "1"}, 0, both},
      {{"1", "1", "7", "8"}, nullptr, "1", "", {"0", "1", "7", "8"}, 1, inactive},
      {{"1"}, "1", nullptr, "bypassed", {"1"}, 0, bypass},
      {{"1"}, nullptr, "1", "", {"0", "1"}, 1, inactive},
      {{"00", ""}, "1", nullptr, "bypassed and offline", {"00", ""}, 0, both},
      {{}, "1", "1", "", {}, 0, {}},
      {{"0", "0", "0"}, "1", nullptr, "", {"0", "0", "0"}, 0, {}},
      {b100, "0", "yes", "", b100, 0, bypass},
      {b100, "yes", "0", "", b100, 0, bypass},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(i);
    Switches sw(c.skip, c.offline);
    PlugLibrary lib;
    // No project is needed here, since bypass_words works on the entries whose indexes it is
    // given.
    lib.fx_entries[5].bypass = c.tokens;
    // The count is shared by the whole process and keeps adding up, so each case has to start it
    // at zero.
    bypassed_made_inactive() = 0;
    bypass_words(lib, {5});
    EXPECT_EQ(lib.fx_entries[5].left_out, c.left_out);
    EXPECT_EQ(lib.fx_entries[5].bypass, c.after);
    EXPECT_EQ(bypassed_made_inactive(), c.counted);
    PlannedInsert insert;
    insert_flag_words(lib.fx_entries[5], insert);
    // The second call shows that the words form a set: repeating it neither doubles nor removes
    // one.
    insert_flag_words(lib.fx_entries[5], insert);
    EXPECT_EQ(insert.flag_words, c.words);
  }
  // Leaves the shared count at zero for whichever test runs next.
  bypassed_made_inactive() = 0;
}

TEST(plugchain, active_insert_names_leave_out_flagged_inserts_and_the_converters_trims) {
  ChainResult chain;
  // Builds an insert, lets the case change one property, and hands it to active_insert_names,
  // which appends to the same chain result each time.
  const auto add = [&](const char* name, auto change) {
    PlannedInsert insert;
    insert.name = name;
    change(insert);
    active_insert_names(chain, insert);
  };
  add("VST: A", [](PlannedInsert&) {});
  add("bypassed", [](PlannedInsert& p) { p.flag_words.insert("bypass"); });
  add("inactive", [](PlannedInsert& p) { p.flag_words.insert("inactive"); });
  add("polarity", [](PlannedInsert& p) { p.track_polarity = true; });
  add("fader", [](PlannedInsert& p) { p.fader_source = "VOLPAN"; });
  add("JS: polarity", [](PlannedInsert& p) { p.polarity_plugin = true; });
  add("VST: A", [](PlannedInsert&) {});
  // An insert with track_polarity set or with a fader source is left out, while one marked only as
  // polarity_plugin stays. Order is kept, and a name that occurs twice is listed twice.
  EXPECT_EQ(chain.written_plugins, (std::vector<std::string>{"VST: A", "JS: polarity", "VST: A"}));
}

// lordB8r's Call Routing: its first chain bypasses its pitch and EQ plug-ins, its FFT EQ has
// a wet of 0.98999, and seven plug-ins of its chains are bypassed.
TEST(plugchain, the_chains_of_lordB8r_call_routing) {
  if (testing::fixtures_dir().empty()) GTEST_SKIP() << "no fixtures";
  RppFlat flat;
  std::string error;
  ASSERT_TRUE(testing::flat_of_project(testing::fixture("rpp/lordB8r__Call Routing.rpp"), flat, error)) << error;
  // Runs the two steps in the order they need: read_chain fills the entries, then bypass_words
  // applies the switches to them. Each library starts with no entries, because bypass_words may
  // rewrite the tokens. The master chain is read as well as the track chains.
  const auto read = [&](PlugLibrary& lib, std::vector<std::vector<std::int64_t>>& chains) {
    lib.project = std::make_shared<const RppFlat>(flat);
    for (std::size_t i = 0; i < flat.sections.size(); ++i) {
      if (flat.sections[i].name != "FXCHAIN" && flat.sections[i].name != "MASTERFXLIST") continue;
      lib.read_chain(static_cast<std::int64_t>(i));
      chains.push_back(plugins_of(lib, static_cast<std::int64_t>(i)));
      bypass_words(lib, chains.back());
    }
  };
  const auto shown = [&](std::int64_t i) { return flat.sections[static_cast<std::size_t>(i)].args.at(0); };
  {
    Switches sw(nullptr, nullptr);
    PlugLibrary lib;
    std::vector<std::vector<std::int64_t>> chains;
    read(lib, chains);
    // The first chain that holds a plug-in; empty chains before it are passed over.
    std::vector<std::int64_t> first;
    for (const auto& c : chains) {
      if (!c.empty() && first.empty()) first = c;
    }
    ASSERT_EQ(first.size(), 5u);
    const std::vector<std::string> names = {"VST: ReaComp (Cockos)", "VST: ReaPitch (Cockos)", "VST: ReaEQ (Cockos)",
                                            "VST: ReaFir (FFT EQ+Dynamics Processor) (Cockos)",
                                            "AU: AUNewPitch (Apple)"};
    const std::vector<bool> bypassed = {false, true, true, false, true};
    for (std::size_t i = 0; i < first.size(); ++i) {
      EXPECT_EQ(shown(first[i]), names[i]);
      PlannedInsert insert;
      insert_flag_words(lib.fx_entries[first[i]], insert);
      EXPECT_EQ(insert.flag_words.count("bypass"), bypassed[i] ? 1u : 0u) << names[i];
      EXPECT_EQ(insert.flag_words.count("inactive"), 0u);
    }
    EXPECT_TRUE(lib.fx_entries[first[3]].has_wet);
    EXPECT_EQ(lib.fx_entries[first[3]].wet, "0.98999");
  }
  // Runs the same project once with each switch, from a new library each time, because the two
  // leave different traces on the same seven plug-ins.
  for (const char* which : {"offline", "skip"}) {
    SCOPED_TRACE(which);
    const bool skip = std::string(which) == "skip";
    Switches sw(skip ? "1" : nullptr, skip ? nullptr : "1");
    bypassed_made_inactive() = 0;
    PlugLibrary lib;
    std::vector<std::vector<std::int64_t>> chains;
    read(lib, chains);
    std::uint32_t seen = 0;
    for (const auto& c : chains) {
      for (std::int64_t p : c) {
        const FxEntry& e = lib.fx_entries[p];
        PlannedInsert insert;
        insert_flag_words(e, insert);
        if (skip) {
          // With the skip switch a plug-in is recognised by its left_out reason, which must be
          // "bypassed" alone, so none of them is offline as well.
          if (e.left_out.empty()) continue;
          EXPECT_EQ(e.left_out, "bypassed") << shown(p);
        } else {
          // With the offline switch nothing is left out, so the changed plug-ins are recognised by
          // their rewritten tokens.
          if (e.bypass != Tokens{"0", "1", "0"}) continue;
          EXPECT_EQ(insert.flag_words, std::set<std::string>{"inactive"}) << shown(p);
        }
        ++seen;
      }
    }
    EXPECT_EQ(seen, 7u);
    // The offline run must have converted as many plug-ins as were found. The skip run converts
    // none, since it leaves the tokens alone.
    EXPECT_EQ(bypassed_made_inactive(), skip ? 0u : 7u);
  }
  bypassed_made_inactive() = 0;
}

}  // namespace
}  // namespace korrin
