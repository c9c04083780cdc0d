// Fuzz target for the teacher library file: the input read whole as faltrix_teachers.mtl. The
// reader either refuses with a message that names the file, or gives a library that holds no
// key twice and no save name or field name twice within its plug-in or save, and whose every
// text is well-formed UTF-8; anything else (a crash, another exception, a sanitizer report) is a
// finding.
#include <cstdint>
#include <set>
#include <string>

#include "fuzz_support.h"
#include "plugins/ptx_plugdata_teachers.h"
#include "runtime/ptx_compat.h"

namespace {

using namespace korrin;
using korrin::fuzz::check;

bool utf8(const std::string& s) { return compat::utf8_encode(compat::utf8_decode(s)) == s; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  TeacherLibrary lib;
  try {
    lib = plugdata::read_teachers("T", bytes);
  } catch (const ex::Refuse& r) {
    check(r.message.rfind("T", 0) == 0);
    return 0;
  }
  std::set<std::string> keys;
  for (const Teacher& t : lib) {
    check(keys.insert(t.key).second);
    check(utf8(t.key) && utf8(t.reaper_id) && utf8(t.name));
    std::set<std::string> saves;
    for (const TeacherSave& s : t.saves) {
      check(saves.insert(s.name).second);
      std::set<std::string> fields;
      for (const TeacherField& f : s.fields) {
        check(fields.insert(f.name).second && utf8(f.name));
        check(f.kind >= 0 && f.kind <= 3);
        check(f.kind == 1 || f.integer == 0);
        check(f.kind >= 2 || f.value.empty());
      }
    }
  }
  return 0;
}
