/*
 * Reads a binary teacher library from a view of its bytes into memory and looks up fields of a
 * save by name. Every read goes through one cursor: teacher_bytes checks the length and moves on,
 * u32 and teacher_text build on it, and read_teachers nests the loops for plug-ins, saves and
 * fields over them. A fault of form throws ex::Refuse, so the caller gets the whole library or
 * none of it. The integer look-up reports a missing or wrongly typed field by ex::Crash instead.
 */
#include "plugins/ptx_plugdata_teachers.h"

#include <unordered_map>
#include <unordered_set>

#include "runtime/ptx_compat.h"

namespace korrin {

// The pointer leads into the save's own vector, so it holds only until fields changes.
const TeacherField* TeacherSave::field(std::string_view field_name) const {
  for (const TeacherField& f : fields)
    if (f.name == field_name) return &f;
  return nullptr;
}

// An absent field, or one of kind 0 or 1, gives an empty string, which a caller cannot tell from a
// stored empty text. int_field throws in those cases.
std::string TeacherSave::text(std::string_view field_name) const {
  const TeacherField* f = field(field_name);
  return f != nullptr && (f->kind == 2 || f->kind == 3) ? f->value : std::string();
}

std::int64_t TeacherSave::int_field(std::string_view field_name) const {
  const TeacherField* f = field(field_name);
  if (f == nullptr) throw ex::Crash{"KeyError: '" + std::string(field_name) + "'"};
  if (f->kind != 1) throw ex::Crash{"TypeError: not an int"};
  return f->integer;
}

namespace plugdata {

namespace {

constexpr std::string_view kMagic("QRVTEACH1\n", 10);

[[noreturn]] void refuse(const TeacherCursor& c, const std::string& what) {
  throw ex::Refuse{c.path + what};
}

std::uint32_t u32(TeacherCursor& c) {
  return compat::struct_unpack_u32_le(teacher_bytes(c, 4), 0);
}

// The text is well-formed UTF-8 when decoding it (ill-formed sequences as U+FFFD) and encoding
// it again gives back the same bytes.
bool is_utf8(std::string_view text) {
  return compat::utf8_encode(compat::utf8_decode(text)) == text;
}

}  // namespace

std::string_view teacher_bytes(TeacherCursor& cursor, std::uint64_t n) {
  // Comparing with the bytes that remain, not adding n to the offset, cannot overflow for a huge
  // n. It relies on the offset never passing the size, which this check keeps true.
  if (n > cursor.bytes.size() - cursor.offset)
    refuse(cursor, ": a length runs past the end of the file, at byte " +
                       std::to_string(cursor.offset));
  // The result is a view into the file's bytes, so whatever must outlive them has to be copied, as
  // the callers do into strings.
  const std::string_view out = cursor.bytes.substr(cursor.offset, n);
  cursor.offset += n;
  return out;
}

std::string teacher_text(TeacherCursor& cursor) {
  // Taken before the length is read, so that the message names where the text's record starts, not
  // where it ends.
  const std::uint64_t at = cursor.offset;
  const std::uint32_t length = u32(cursor);
  std::string text(teacher_bytes(cursor, length));
  // A text that is not UTF-8 is a fault of the file's form like any other: the file is named,
  // and the conversion goes on without plug-ins rather than ending.
  if (!is_utf8(text))
    refuse(cursor, ": a text is not UTF-8, at byte " + std::to_string(at) +
                       " (UnicodeDecodeError: 'utf-8' codec can't decode bytes)");
  return text;
}

TeacherLibrary read_teachers(const std::string& path, std::string_view bytes) {
  TeacherCursor c{bytes, path, 0};
  if (bytes.size() < kMagic.size() || bytes.substr(0, kMagic.size()) != kMagic)
    refuse(c, " is not a teacher library (it does not begin with QRVTEACH1)");
  c.offset = kMagic.size();
  TeacherLibrary library;
  std::unordered_set<std::string> keys;
  const std::uint32_t plugins = u32(c);
  for (std::uint32_t p = 0; p < plugins; ++p) {
    Teacher t;
    t.key = teacher_text(c);
    t.reaper_id = teacher_text(c);
    t.name = teacher_text(c);
    const std::uint32_t saves = u32(c);
    std::unordered_map<std::string, std::size_t> save_at;  // a save name to its place
    for (std::uint32_t s = 0; s < saves; ++s) {
      TeacherSave save;
      const std::uint32_t name_length = u32(c);
      save.name = std::string(teacher_bytes(c, name_length));
      const std::uint32_t fields = u32(c);
      std::unordered_map<std::string, std::size_t> field_at;  // a name to its place
      for (std::uint32_t f = 0; f < fields; ++f) {
        TeacherField field;
        field.name = teacher_text(c);
        const auto kind = static_cast<unsigned char>(teacher_bytes(c, 1)[0]);
        field.kind = kind;
        switch (kind) {
          case 0:
            break;
          case 1:
            // The eight bytes are reread as signed: eight times 0xFF gives -1.
            field.integer = static_cast<std::int64_t>(
                compat::struct_unpack_u64_le(teacher_bytes(c, 8), 0));
            break;
          case 2:
            field.value = teacher_text(c);
            break;
          case 3: {
            const std::uint32_t length = u32(c);
            field.value = std::string(teacher_bytes(c, length));
            break;
          }
          default:
            refuse(c, ": a field of kind " + std::to_string(kind) + ", at byte " +
                          std::to_string(c.offset));
        }
        const auto [at, fresh] = field_at.emplace(field.name, save.fields.size());
        if (!fresh) {
          TeacherField& same = save.fields[at->second];
          // All three members are overwritten, so that no integer or text of the earlier kind
          // survives; the field keeps its first place in the list.
          same.kind = field.kind;
          same.integer = field.integer;
          same.value = std::move(field.value);
        } else {
          save.fields.push_back(std::move(field));
        }
      }
      // A repeated save takes over the earlier one's place with its own fields whole; the two
      // field lists are not merged.
      const auto [at, fresh] = save_at.emplace(save.name, t.saves.size());
      if (!fresh)
        t.saves[at->second].fields = std::move(save.fields);
      else
        t.saves.push_back(std::move(save));
    }
    if (!keys.insert(t.key).second)
      refuse(c, ": plug-in " + compat::repr_str(t.key) + " twice");
    library.push_back(std::move(t));
  }
  // Bytes left over mean that the counts and the contents disagree, so the library is refused even
  // though each record was readable.
  if (c.offset != bytes.size())
    refuse(c, ": " + std::to_string(bytes.size() - c.offset) +
                  " byte(s) left over after the last plug-in");
  return library;
}

}  // namespace plugdata
}  // namespace korrin
