// The teacher library file written from its records, in the form the converter reads: the
// tests' way to hand the converter teachers (no Pro Tools save is ours to ship).
#pragma once

#include <string>

#include "plugins/ptx_mm2plugs.h"

namespace korrin::testing {

// "QRVTEACH1\n", the plug-in count and each plug-in with its saves and fields, in order.
std::string teacher_file(const TeacherLibrary& library);
// A text field, an integer field and a bytes field.
TeacherField text_field(const std::string& name, const std::string& text);
TeacherField int_field(const std::string& name, std::int64_t value);
TeacherField bytes_field(const std::string& name, const std::string& bytes);
// A save named "<codes> save" of the plug-in of these 12 codes with `channels` channels in and
// out: its Pro Tools state and REAPER chunk share a document of 500 bytes, and its type entry
// (a block of content id 0x1017) names the plug-in `name`. A taught plug-in whose teacher holds
// it is written as the same plug-in, its state REAPER's.
TeacherSave shared_document_save(const std::string& codes, std::uint32_t channels,
                                 const std::string& name);

}  // namespace korrin::testing
