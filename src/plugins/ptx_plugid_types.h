// Module plugid_types: moving a teacher's save to the Pro Tools type that fits a track's
// channel layout on this computer, and building type entry blocks.
//
// A teacher save holds the session's type entry block (content id 0x1017) of the insert it was
// recorded on. To write the plug-in at other channel counts, or where Pro Tools knows it under
// another plug-in id, the nearest save is chosen and its type entry, settings file entry and
// state are moved to the one type of the wanted counts in this computer's type list. Beside
// it: the field accessors of a save, the lookup of a type by counts, and the block built from a
// type form where no save gives one (placeholders, predicted states).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "plugins/ptx_mm2plugs.h"
#include "plugins/ptx_plugdata.h"
#include "runtime/ptx_compat.h"

namespace korrin {
namespace pw {

struct Bad {  // a recorded type entry is not of the form measured
  std::string message;
};

}  // namespace pw

namespace teacher {

// The first field of that name, or null.
const TeacherField* field(const TeacherSave& save, std::string_view name);
// The text or bytes of the first field of that name; empty when there is none or it is of the
// none or integer kind.
Bytes text(const TeacherSave& save, std::string_view name);
// The integer of the first field of that name: ex::Crash "KeyError: '<name>'" when there is
// none, "TypeError: not an int" when it is not an integer.
std::int64_t int_field(const TeacherSave& save, std::string_view name);
// Sets the first field of that name in its place, or appends one.
void set_field(TeacherSave& save, std::string_view name, std::int32_t kind, std::string value,
               std::int64_t integer);

}  // namespace teacher

// What a teacher save was moved to.
struct TypedSave {
  TeacherSave save;  // with "type", "file", "state", "in" and "out" rewritten
  PlugType type;     // the type of this computer's list it was moved to
};

// The description of a type that check_sidechain_form turns into a type entry block.
struct TypeForm {
  bool has_sidechain = false;
  bool has_gestalt41 = false;
  std::int32_t sidechain_stem = 0;
  std::uint32_t gestalt41 = 0;
  std::uint32_t input_stem = 0;
  std::uint32_t output_stem = 0;
  std::int32_t inputs = 0;
  std::int32_t outputs = 0;
  std::string name;
  std::string effect_id;

  // The form of a type of the list: its values (low 32 bits), its name and EffectID when it
  // has them.
  static TypeForm of(const PlugType& type);
};

namespace plugid {

// The codes as a type entry stores them: each of the pieces at 0, 4 and 8 (up to four bytes,
// empty when the text is shorter) with its bytes reversed.
Bytes type_codes(std::string_view codes);

// Moves the nearest save of the teacher to the one type of the list with the wanted counts.
// True with the record filled; false with the note set. A save lacking integer "in"/"out" or a
// "type" field, or a target plug-in id that is not Latin-1, ends only this insert: false with
// the internal error's text as the note.
bool type_entry(const Teacher& t, const PlugTypeList& list, std::uint64_t inputs, std::uint64_t outputs,
                TypedSave& out, std::string& note);

}  // namespace plugid

namespace plugstate {

// The one type of the list with these codes and counts (native, stems of the counts), or none
// when no type or more than one qualifies.
std::optional<PlugType> find_type(const PlugTypeList& list, std::string_view maker, std::string_view product,
                                  std::int64_t inputs, std::int64_t outputs);

// Whether the form is a measured one; when it is, the type entry block built from it for the
// 12 code bytes; when not, the note. Never throws for an unmeasured form.
bool check_sidechain_form(const TypeForm& form, std::string_view codes, Bytes& block, std::string& note);

}  // namespace plugstate
}  // namespace korrin
