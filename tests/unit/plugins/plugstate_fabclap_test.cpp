// FabFilter CLAP states rewritten into the form the teacher was measured with: the document
// itself, the FabF container, or the VST3 component and controller pair; the <STATE section's
// bytes; every refusal as a note, a state that is not base64 included.
#include "plugins/ptx_plugstate_fabclap.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "plugins/ptx_fabf.h"
#include "plugins/ptx_mm2plugs.h"
#include "plugins/ptx_plugstate_chunk.h"
#include "project/ptx_mmtext.h"
#include "runtime/ptx_compat.h"

namespace korrin {
namespace {

struct Env {
  const char* name;
  Env(const char* n, const char* value) : name(n) { ::setenv(n, value, 1); }
  ~Env() { ::unsetenv(name); }
};

Bytes le(std::uint32_t v) { return compat::pack_u32_le(v); }

Bytes ffbs(std::uint32_t n, std::string_view product) {
  fabf::FfbsDoc d;
  d.count = n;
  for (std::uint32_t i = 0; i < n; ++i) d.values += le(i);
  d.preset_name = "Preset";
  d.instance_name = "Inst";
  d.entries = {{"k", "v"}};
  return fabf::write_ffbs(d, product);
}

// A library that knows one FabFilter CLAP by its id and holds its teacher; the CLAP section
// (index 0) has a <STATE child (index 1) holding the state text in lines of 40 characters.
PlugLibrary library(const std::string& codes, const std::string& reaper_id, const std::string& state_text) {
  PlugLibrary lib;
  const std::string table = "manufacturer\tproduct\tplugin\n" + codes.substr(0, 4) + "\t" + codes.substr(4) +
                            "\tSyn2\t2\t2\t1\t1\t1\tcom.synthetic\tSynthetic " + codes + "\n";
  lib.types = plugdata::merge_lists(plugdata::read_type_table(table), plugdata::read_plugin_cache({}));
  lib.types_as_loaded = lib.types;
  lib.index = PlugIndex::build(lib.types);
  lib.clap_ids["com.fabfilter.test"] = {codes.substr(0, 4), codes.substr(4)};
  lib.clap_ids_read = true;
  lib.teachers.push_back(Teacher{codes, reaper_id, "FabFilter", {}});
  RppSection clap;
  clap.name = "CLAP";
  clap.args = {"CLAP: Pro-Q (FabFilter)", "com.fabfilter.test"};
  clap.children = {1};
  RppSection state;
  state.name = "STATE";
  for (std::size_t i = 0; i < state_text.size(); i += 40) state.lines.push_back({state_text.substr(i, 40)});
  lib.own_project().sections = {clap, state};
  return lib;
}

FabFilterClapResult run(const PlugLibrary& lib) { return plugid::fabfilter_clap(lib, lib.project->sections[0]); }

TEST(PlugstateFabclap, NewFormIsFabFiltersVst3Pair) {
  const Bytes s = ffbs(10, "FQ4p");
  const PlugLibrary lib = library("FabFFQ4p", "{ABCD}", mmtext::base64_encode(s));
  const FabFilterClapResult r = run(lib);
  ASSERT_TRUE(r.converted) << r.note;
  EXPECT_FALSE(r.refused);
  EXPECT_EQ(r.identity, "FabFFQ4p");
  EXPECT_EQ(r.form, "new");
  const std::uint32_t c = compat::struct_unpack_u32_le(r.state, 0);
  EXPECT_EQ(c, 64u);
  EXPECT_EQ(r.state.substr(8, 52), s.substr(0, 52));
  const std::uint32_t k = compat::struct_unpack_u32_le(r.state, 8 + c);
  EXPECT_EQ(k, s.size() - 52 + 12);
  EXPECT_EQ(r.state.size(), c + k + 16u);
  // The pair reads back as REAPER's VST3 chunk of FabFilter's form.
  const plugstate::ChunkPayload p = plugstate::chunk_payload(r.state, true);
  EXPECT_TRUE(p.ok);
  EXPECT_EQ(p.description, "VST3 component and controller of FabFilter's form");
}

TEST(PlugstateFabclap, DocAndListForms) {
  const Bytes s = ffbs(5, "FC2p");
  // REAPER's leading length word, equal to the rest, is dropped.
  const PlugLibrary vst2 = library("FabFFC2p", "1178808944<5653>", mmtext::base64_encode(le(static_cast<std::uint32_t>(s.size())) + s));
  const FabFilterClapResult d = run(vst2);
  ASSERT_TRUE(d.converted) << d.note;
  EXPECT_EQ(d.form, "doc");
  EXPECT_EQ(d.state, s);
  const PlugLibrary vst3 = library("FabFFC2p", "{ABCD}", mmtext::base64_encode(s));
  const FabFilterClapResult l = run(vst3);
  ASSERT_TRUE(l.converted) << l.note;
  EXPECT_EQ(l.form, "list");
  EXPECT_TRUE(l.state.starts_with("FabF" + le(2) + le(6) + "Preset" + le(0) + le(5)));
  EXPECT_EQ(fabf::read_container(l.state), (std::vector<std::uint32_t>{0, 1, 2, 3, 4}));
  // Any other first word stays.
  EXPECT_EQ(plugstate::clap_state(vst2.project->sections, vst2.project->sections[0]), s);
  const Bytes odd = le(3) + s;
  const PlugLibrary kept = library("FabFFC2p", "{ABCD}", mmtext::base64_encode(odd));
  EXPECT_EQ(plugstate::clap_state(kept.project->sections, kept.project->sections[0]), odd);
}

TEST(PlugstateFabclap, RefusalsAndPluginsLeftAlone) {
  const Bytes s = ffbs(5, "FL2p");
  Bytes not3 = s;
  not3.replace(12 + 20 + 4, 4, le(2));
  const struct Case {
    Bytes text;
    std::string note;
  } cases[] = {
      {mmtext::base64_encode("FFBX" + s.substr(4)), "its CLAP state is not FabFilter's measured form (the CLAP state does not begin with FFBS)"},
      {mmtext::base64_encode(not3), "its CLAP state is not FabFilter's measured form (the CLAP state's metadata does not begin with b'FL2p' 3)"},
      {mmtext::base64_encode(s.substr(0, 39)), "its CLAP state is not FabFilter's measured form (the CLAP state's metadata does not begin with b'FL2p' 3)"},
      // The list form reads the whole document; its refusals pass through.
      {mmtext::base64_encode(s.substr(0, 40)), "its CLAP state is not FabFilter's measured form (a string's length lies past the document's end)"},
      // A state text that is not base64 costs this plug-in only.
      {"QUJDRA=", "its CLAP state is not FabFilter's measured form (binascii.Error: Incorrect padding)"},
  };
  for (const Case& c : cases) {
    const FabFilterClapResult r = run(library("FabFFL2p", "{ABCD}", c.text));
    EXPECT_FALSE(r.converted);
    EXPECT_TRUE(r.refused);
    EXPECT_EQ(r.note, c.note);
    EXPECT_TRUE(r.state.empty());
  }
  // A FabFilter plug-in outside the taught list is left alone unless FALTRIX_TAUGHT_TRY names it.
  const PlugLibrary other = library("FabFFX9p", "{ABCD}", mmtext::base64_encode(ffbs(5, "FX9p")));
  const FabFilterClapResult left = run(other);
  EXPECT_FALSE(left.converted || left.refused);
  {
    Env tried("FALTRIX_TAUGHT_TRY", "AcmeAcme,FabFFX9p");
    EXPECT_TRUE(run(other).converted);
  }
  const PlugLibrary taught = library("FabFFL2p", "{ABCD}", mmtext::base64_encode(s));
  EXPECT_TRUE(run(taught).converted);
  {
    Env off("FALTRIX_CLAPTAUGHT", "0");
    const FabFilterClapResult r = run(taught);
    EXPECT_FALSE(r.converted || r.refused);
  }
  // No teacher: nothing to do.
  PlugLibrary untaught = taught;
  untaught.teachers.clear();
  const FabFilterClapResult none = run(untaught);
  EXPECT_FALSE(none.converted || none.refused);
}

}  // namespace
}  // namespace korrin
