/*
 * Repacks the saved bytes of a CLAP section into one of three forms. The section must first match
 * a plug-in with a teacher that passes the gates; otherwise an empty result is returned. After
 * that the form is chosen, clap_state decodes the bytes, and rewritten checks and frames them. A
 * Refuse or Crash from those last two steps becomes a refused result with its state cleared.
 */
#include "plugins/ptx_plugstate_fabclap.h"

#include "plugins/ptx_fabf.h"
#include "plugins/ptx_mm2plugs.h"
#include "plugins/ptx_mm2plugs_taught.h"
#include "plugins/ptx_plugid.h"
#include "plugins/ptx_plugstate_notes.h"
#include "runtime/ptx_sysutil.h"

namespace korrin {
namespace {

Bytes le(std::uint64_t v) { return compat::struct_pack_u32_le(static_cast<std::int64_t>(v)); }

// The state in the chosen form; throws fabf::Refuse when the CLAP state is not FabFilter's.
Bytes rewritten(const Bytes& s, const std::string& product, const std::string& form) {
  fabf::refuse_unless(s.size() > 11 && s.starts_with("FFBS"), "the CLAP state does not begin with FFBS");
  // The word at 8 counts 4-byte values behind a 12-byte head, so a count of 100 puts the metadata
  // at 412. The sum is 64-bit, so a huge count cannot wrap past the size test below.
  const std::uint64_t p = 4 * std::uint64_t{compat::read_u32_le(s.data() + 8)} + 12;
  fabf::refuse_unless(p + 8 <= s.size() && std::string_view(s).substr(p, 8) == product + compat::pack_u32_le(3),
                      "the CLAP state's metadata does not begin with " + compat::repr_bytes(product) + " 3");
  if (form == "doc") return s;
  if (form == "list") {
    const fabf::FfbsDoc doc = fabf::read_ffbs(s, product);
    return "FabF" + le(2) + le(doc.preset_name.size()) + doc.preset_name + le(0) + le(doc.count) + doc.values;
  }
  // The document is cut at p and each half gets its own closing tag. With 500 bytes and p at 412
  // the halves become 424 and 100 bytes, each written behind its length and a word, 1 for the
  // first and 0 for the second.
  const Bytes c = s.substr(0, p) + "FFpr" + le(1) + le(0);
  const Bytes k = s.substr(p) + "FFed" + Bytes(8, '\0');
  return le(c.size()) + le(1) + c + le(k.size()) + le(0) + k;
}

}  // namespace

namespace plugid {

FabFilterClapResult fabfilter_clap(const PlugLibrary& lib, const RppSection& section) {
  FabFilterClapResult r;
  if (sysutil::env_equals("FALTRIX_CLAPTAUGHT", "0")) return r;
  const PlugMatch m = match_clap(lib, section);
  const std::string identity = m.maker + m.product;
  const Teacher* teacher = lib.teacher(identity);
  if (teacher == nullptr || !m.is_found || m.maker != "FabF") return r;
  if (!mm2plugs::is_taught_code(identity) && identity != "FabFFQ3p" && !plugstate::taught_try_listed(identity)) {
    return r;
  }
  std::string form = "list";
  if (teacher->reaper_id.find('<') != std::string::npos) {
    form = "doc";
  } else if (identity == "FabFFQ4p" || identity == "FabFFC3p") {
    form = "new";
  }
  try {
    const Bytes s = plugstate::clap_state(lib.project->sections, section);
    r.state = rewritten(s, m.product, form);
  } catch (const fabf::Refuse& e) {
    r.refused = true;
    r.note = "its CLAP state is not FabFilter's measured form (" + e.message + ")";
    r.state.clear();
    return r;
  } catch (const ex::Crash& e) {
    // A state text that is not base64 (or a length past the packer's range) costs this plug-in
    // only.
    r.refused = true;
    r.note = "its CLAP state is not FabFilter's measured form (" + e.message + ")";
    r.state.clear();
    return r;
  }
  r.converted = true;
  r.identity = identity;
  r.form = form;
  return r;
}

}  // namespace plugid

namespace plugstate {

Bytes clap_state(const std::vector<RppSection>& sections, const RppSection& section) {
  for (const std::int64_t child : section.children) {
    if (child < 0 || static_cast<std::uint64_t>(child) >= sections.size()) continue;
    const RppSection& s = sections[static_cast<std::size_t>(child)];
    if (s.name != "STATE") continue;
    std::string text;
    for (const auto& line : s.lines) {
      if (!line.empty()) text += line.front();
    }
    Bytes bytes = compat::base64_decode(text);
    // The first word is dropped only when it counts exactly the rest: 504 bytes beginning with the
    // word 500 become 500.
    if (bytes.size() > 7 && compat::read_u32_le(bytes.data()) == bytes.size() - 4) bytes.erase(0, 4);
    return bytes;
  }
  return Bytes();
}

}  // namespace plugstate
}  // namespace korrin
