// Module mm2plugs_fabpaths: the two ways a FabFilter plug-in's REAPER state becomes its Pro
// Tools state when its teacher holds FabFilter's own forms.
//
// The FFBS path: the teacher's Pro Tools state is an FFPs state (its FFBS document behind a
// 64-byte head) and REAPER's state is the FFBS document itself; the document is read, written
// back and framed as the teacher is. The container path: the teacher is a Complete Controls
// State list of the plug-in's values and REAPER's state is a FabF container of plain values;
// the values (and the container's preset name) go into the teacher's list. Each path first
// proves itself on the teacher (the teacher's own data must give the teacher back) and answers
// with a StateResult: written with the teacher's type and file fields, or not written with the
// user's reason. Errors of the FabFilter readers other than fabf::Refuse pass to the caller.
#pragma once

#include <string>
#include <string_view>

#include "plugins/ptx_mm2plugs.h"
#include "record/ptx_plugdict.h"

namespace korrin {
namespace mm2plugs {

// What both paths are given: the teacher key, the teacher save's "state" and "chunk", REAPER's
// state of the insert, the codes (the save name's first 12 bytes), the save's type and file
// fields (null when absent) and the name shown.
struct FabPathInput {
  std::string_view key;
  std::string_view teacher_state;
  std::string_view teacher_chunk;
  std::string_view reaper_state;
  std::string_view codes;
  const TeacherField* type_field = nullptr;
  const TeacherField* file_field = nullptr;
  std::string shown;
};

// REAPER's FFBS document in the teacher's FFPs frame (its head word at bytes 24-27 kept).
StateResult ffbs_path(const FabPathInput& in);

// REAPER's container values in the teacher's Complete Controls list, the preset name in its
// name section. When the counts differ and FALTRIX_FFFEWER is not "0", the shorter decides and
// the insert's values_note says which values or controls were left as they were.
StateResult container_path(const FabPathInput& in, PlannedInsert& insert);

// Whether the teacher's rebuild from its own values stands for the teacher: of the same length,
// differing in at most one byte (a measured save differs from its rebuild in one byte).
bool rebuild_accepted(std::string_view rebuild, std::string_view teacher);

}  // namespace mm2plugs
}  // namespace korrin
