// Fuzz target for Complete Controls States from outside: the input as a one-entry state (read,
// then written back, which must give the input again), as any state searched for its control
// names, as a teacher's state and as REAPER's state of the Klevgrand form, and as the saves of
// teachers whose common forms are learned. Refusals are answers (ex::Refuse, ex::Crash,
// vp::Bad); any other exception, a crash or a sanitizer report is a finding.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "plugins/ptx_mm2plugs.h"
#include "plugins/ptx_plugid_types.h"
#include "plugins/ptx_plugstate_elck.h"
#include "plugins/ptx_plugstate_forms.h"

namespace {

using namespace korrin;
using korrin::fuzz::check;

void one_entry(const std::string& bytes) {
  plugstate::ElckState st;
  if (!fuzz::answer([&] { st = plugstate::read_elck_state(bytes); })) return;
  check(st.identity.size() == 12);
  // What reads writes back byte for byte once the state holds its first body word and its zero
  // word apart (shorter states overlap them with the title's filling).
  if (bytes.size() >= 72) check(plugstate::elck_entries(st.identity, st.entries, st.first_word, {}) == bytes);
}

void names(const std::string& bytes) {
  std::vector<std::string> listed{"left over"};
  const bool ok = plugstate::find_cc_state(bytes, listed);
  check(!ok || !listed.empty());
  for (const std::string& n : listed) check(n.size() <= 2 * bytes.size());
}

void taught(const std::string& bytes) {
  // The input as the teacher, with REAPER's floats taken from its own first bytes; and as
  // REAPER's state, with a small teacher of two controls.
  const std::string reaper = bytes.substr(0, 64) + std::string(8, '\0') + "JUCEPrivateData";
  const std::string teacher = std::string("Complete Controls State") + '\0' + "d_a" + std::string(5, '\0') +
                              std::string(8, '\0') + "d_bc" + std::string(12, '\0') + std::string(12, '\0');
  for (const auto& [r, t] : {std::pair{reaper, bytes}, std::pair{bytes, teacher}}) {
    std::string out;
    try {
      out = plugstate::taught_cc_state(r, t);
    } catch (const vp::Bad& e) {
      check(!e.message.empty());
      continue;
    }
    check(out.size() == t.size());
  }
}

// The input as the saves of teachers, a JUCE one and a plain one of one maker, learned from.
void teachers(const std::string& bytes) {
  PlugLibrary lib;
  for (const char* codes : {"FuzzOne1jcA2", "FuzzTwo2Typ2"}) {
    TeacherSave s;
    s.name = codes;
    s.fields = {{"state", 3, 0, bytes + std::string(4, '\0')}, {"type", 3, 0, bytes}, {"chunk", 3, 0, bytes}};
    lib.teachers.push_back({std::string(codes).substr(0, 8), "VST3: {Fuzz}", "Fuzz", {s}});
  }
  plugstate::learn_save_forms(lib);
  check(lib.forms_learned);
  for (const plugstate::CommonForm& f : lib.common_forms) check(f.maker == "Fuzz");

  // The input as a recorded type entry, its save named by the input's first bytes, moved to
  // a type of the list: a note or a save of the wanted counts.
  Teacher t;
  TeacherSave s;
  s.name = bytes.substr(0, 12);
  s.fields = {{"in", 1, 1, ""}, {"out", 1, 1, ""}, {"type", 3, 0, bytes}, {"state", 3, 0, bytes}, {"file", 2, 0, bytes}};
  t.saves = {s};
  PlugType type;
  type.plugin_id = "Typ2";
  type.inputs = type.outputs = 2;
  type.input_stem = type.output_stem = 1;
  type.has_effect_id = type.type3 = true;
  type.effect_id = "com.fuzz";
  const std::string codes = bytes.substr(0, 12);
  const PlugTypeList list = {{compat::latin1_to_utf8(codes.substr(0, std::min<std::size_t>(4, codes.size()))),
                              compat::latin1_to_utf8(codes.size() > 4 ? codes.substr(4, 4) : std::string()), {type}}};
  TypedSave moved;
  std::string note;
  if (plugid::type_entry(t, list, 2, 2, moved, note)) check(teacher::int_field(moved.save, "in") == 2);
  else check(!note.empty());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  one_entry(bytes);
  names(bytes);
  taught(bytes);
  teachers(bytes);
  return 0;
}
