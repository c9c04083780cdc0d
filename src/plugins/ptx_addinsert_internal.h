// Internals shared by the addinsert step's files: the one-entry Complete Controls state as the
// step reads and writes it.
//
// STAND-IN: the plug-in state library is gaining its own reader and writer of this form; until
// it lands, these are the least the insert step needs, and the step is to call the library's
// once it exists.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "plugins/ptx_addinsert.h"

namespace korrin::addinsert::detail {

struct ElckState {
  Bytes codes;  // bytes 16 to 27
  std::vector<InsertReading::Control> controls;
  Bytes first_word;  // bytes 64 to 67
};

// ex::Refuse for a state of another form; ex::Crash for a name byte of 0x80 or above.
ElckState read_elck_state(std::string_view state);
// The state of the codes holding the controls in order; a control named in `raw` takes those 8
// bytes as its value. ex::Refuse "an entry named ..." for a bad name.
Bytes elck_entries(std::string_view codes, const std::vector<InsertReading::Control>& controls,
                   std::string_view first_word, const std::map<std::string, Bytes>& raw);

// The display name an insert of the kind shows (the __shown text for a taught plug-in, empty
// for a kind that is none of Avid's).
std::string display_name(std::string_view kind, const PlugDict& values);

// The template record of the stock or further insert tables by its name; ex::Crash when absent.
const TemplateRecord& insert_record(std::string_view name);

}  // namespace korrin::addinsert::detail
