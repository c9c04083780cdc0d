/*
 * Turns teacher records into the bytes of a library file and builds sample fields and saves for
 * them. The field builders set the kind number, and teacher_file uses it to choose which member of
 * the field is written. shared_document_save joins such fields into a complete save.
 */
#include "support/teacher_writer.h"

#include "runtime/ptx_compat.h"
#include "support/state_samples.h"

namespace korrin::testing {

namespace {

// The length goes first, so "in" becomes 02 00 00 00 69 6E. With no end mark to look for, a value
// may hold zero bytes.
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
        // The kind byte tells the reader what follows: 1 an eight-byte integer, 2 or 3 a length
        // and its bytes. Any other kind is written with no value after it.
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

TeacherSave shared_document_save(const std::string& codes, std::uint32_t channels,
                                 const std::string& name) {
  const std::string doc = sample_document(500, 1);
  // Keeps the two low bytes of the little-endian count, so 2 channels give 02 00.
  const std::string width = compat::pack_u32_le(channels).substr(0, 2);
  const std::string body = std::string("\x17\x10\x04", 3) + text(name) + codes + width + width +
                           std::string(12, '\0');
  // The explicit length of 2 keeps the zero byte, at which a string made from the bare literal
  // would stop. The size counts body alone, so body has to be complete before this line.
  const std::string type = "Z" + std::string("\x06\0", 2) +
                           compat::pack_u32_le(static_cast<std::uint32_t>(body.size())) + body;
  TeacherSave save;
  save.name = codes + " save";
  save.fields = {int_field("in", channels), int_field("out", channels),
                 bytes_field("state", framed_document(codes, doc)),
                 bytes_field("chunk", reaper_document(doc)), bytes_field("type", type),
                 text_field("name", name)};
  return save;
}

}  // namespace korrin::testing
