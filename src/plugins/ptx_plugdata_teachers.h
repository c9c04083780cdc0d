// Module plugdata_teachers: the teacher library file faltrix_teachers.mtl, read whole into a
// `TeacherLibrary`. The file holds, for each Pro Tools plug-in the converter was taught, one or
// more saves recorded in Pro Tools, each a list of named, typed fields:
//
//   "QRVTEACH1\n", u32 P, P plug-in records, nothing after them (integers little-endian)
//   plug-in: text key, text reaper_id, text name, u32 S, S saves
//   save:    u32 N and N name bytes (not checked as UTF-8), u32 F, F fields
//   field:   text name, kind byte 0..3, then nothing / i64 / text / u32 L and L bytes
//   text:    u32 L and L bytes of UTF-8
//
// A repeated field name in a save, or save name in a plug-in, replaces the earlier one in its
// place; a repeated plug-in key is refused. Every read checks that its bytes are there before
// it takes them, so no length in a short file makes anything be allocated.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "plugins/ptx_mm2plugs.h"

namespace korrin::plugdata {

// Where the reader stands in the file; every message names the file by `path`.
struct TeacherCursor {
  std::string_view bytes;
  std::string path;
  std::uint64_t offset = 0;
};

// The library; ex::Refuse, its message beginning with the path, for every fault of the file's
// form, a text that is not UTF-8 included.
TeacherLibrary read_teachers(const std::string& path, std::string_view bytes);
// The next n bytes; ex::Refuse "<path>: a length runs past the end of the file, at byte N".
std::string_view teacher_bytes(TeacherCursor& cursor, std::uint64_t n);
// A u32 length and that many bytes of UTF-8.
std::string teacher_text(TeacherCursor& cursor);

}  // namespace korrin::plugdata
