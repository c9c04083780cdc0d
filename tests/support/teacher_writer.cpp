#include "support/teacher_writer.h"

#include "runtime/ptx_compat.h"

namespace korrin::testing {

namespace {

std::string text(const std::string& s) { return compat::pack_u32_le(s.size()) + s; }

}  // namespace

std::string teacher_file(const TeacherLibrary& library) {
  std::string out("QRVTEACH1\n");
  out += compat::pack_u32_le(library.size());
  for (const Teacher& t : library) {
    out += text(t.key) + text(t.reaper_id) + text(t.name);
    out += compat::pack_u32_le(t.saves.size());
    for (const TeacherSave& s : t.saves) {
      out += text(s.name);
      out += compat::pack_u32_le(s.fields.size());
      for (const TeacherField& f : s.fields) {
        out += text(f.name);
        out += static_cast<char>(f.kind);
        if (f.kind == 1) out += compat::pack_u64_le(static_cast<std::uint64_t>(f.integer));
        if (f.kind == 2 || f.kind == 3) out += text(f.value);
      }
    }
  }
  return out;
}

TeacherField text_field(const std::string& name, const std::string& value) {
  return TeacherField{name, 2, 0, value};
}

TeacherField int_field(const std::string& name, std::int64_t value) {
  return TeacherField{name, 1, value, ""};
}

TeacherField bytes_field(const std::string& name, const std::string& bytes) {
  return TeacherField{name, 3, 0, bytes};
}

}  // namespace korrin::testing
