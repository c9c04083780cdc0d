// Fuzz target for a REAPER plug-in section's outside text: its state lines decoded (each input
// line one line), its first line read as a display name and its second as an identity token,
// and the whole section identified against a small library. Refusals (reaeq::Refuse from the
// decoder) are answers; identification answers every section; any other exception, a crash or
// a sanitizer report is a finding.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "plugins/ptx_mm2plugs.h"
#include "plugins/ptx_plugid.h"
#include "plugins/ptx_reaperstate.h"

namespace {

using namespace korrin;
using korrin::fuzz::check;

PlugLibrary small_library() {
  PlugLibrary lib;
  auto add = [&](const char* maker, const char* product, const char* id, std::int64_t io, const char* name) {
    PlugType t;
    t.plugin_id = id;
    t.inputs = t.outputs = io;
    t.has_name = t.type3 = t.has_maker_name = true;
    t.name = name;
    t.maker_name = "Acme";
    plugdata::merge_type(lib.types, maker, product, t);
  };
  add("Acme", "Echo", "EchM", 1, "Echo 3");
  add("Acme", "Echo", "EchS", 2, "Echo 3");
  add("Acme", "Abcd", "AbcM", 1, "Abc");
  add("Acme", "Xyzw", "jcbb", 1, "Xyz");
  lib.types_as_loaded = lib.types;
  lib.index = PlugIndex::build(lib.types);
  lib.makers_by_name = makers_of(lib.types);
  return lib;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> lines(1);
  for (char c : bytes) {
    if (c == '\n') {
      lines.emplace_back();
    } else {
      lines.back() += c;
    }
  }
  try {
    const std::string state = reaeq::decode_state(lines);
    check(state.size() <= bytes.size());
  } catch (const reaeq::Refuse& r) {
    check(!r.message.empty());
  }
  RppSection section;
  section.name = "VST";
  section.args = {lines[0], lines.size() > 1 ? lines[1] : std::string()};
  for (std::size_t i = 2; i < lines.size(); ++i) section.lines.push_back({lines[i]});
  PlugLibrary lib = small_library();
  const PlugMatch m = plugid::identify_full(lib, section);
  check(m.is_found || !m.note.empty());
  (void)plugid::identify(lib, section);
  section.name = "CLAP";
  (void)plugid::match_clap(lib, section);
  FrameworkCodes f;
  (void)plugid::framework_codes(section.args[1], f);
  (void)plugid::split_maker(lines[0]);
  (void)plugid::parse_name(lines[0]);
  (void)plugid::match_keys(lines[0]);
  return 0;
}
