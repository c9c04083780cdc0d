// Module mm2plugs_library: the plug-in library of one conversion pass, built from the model,
// the session and the run's plug-in data files: the project as REAPER text and flat sections,
// the session rate and tempo, the teachers, the Pro Tools plug-in types (the carried table
// merged with this computer's cache lists) with their indexes, the CLAP id table, the
// parameter-names table and the controls table. A library that cannot be built says why in one
// "Plug-ins NOT WRITTEN: " note, and nothing is written from it.
//
// The three tables are TAB-separated UTF-8 text, read row by row; a row that fails its table's
// test is skipped without a note:
//   faltrix_clapids.tsv     CLAP id, maker code, product code, (not read); header "clap_id"
//   morvent-params.tsv      plug-in, build (not read), parameter index, name; first line a header
//   faltrix_ptcontrols.tsv  type code, number, control id, control name
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "plugins/ptx_mm2plugs.h"
#include "plugins/ptx_plugid.h"

namespace korrin::mm2ptx {
struct ClipOpts;
}

namespace korrin::plugdata {

// Each CLAP id to its (maker code, product code), a later row replacing an earlier one.
std::map<std::string, PlugCodes> read_clap_ids(std::string_view text);
// Each (plug-in, parameter index) to its name, a later row replacing an earlier one.
std::map<std::pair<std::string, std::int32_t>, std::string> read_param_names(std::string_view text);
// The control groups: a type code and its controls, groups in order of first appearance.
std::vector<std::pair<std::string, std::vector<PtControl>>> read_controls(std::string_view text);

}  // namespace korrin::plugdata

namespace korrin::mm2plugs {

// Fills the library (constructed empty) for the model and the session; true when the plug-ins
// may be planned and written, false with one note added otherwise. A teacher library of bad
// form is such a note.
bool build_library(std::string_view model_text, const std::string& session_bytes,
                   const mm2ptx::ClipOpts& opts, PlugLibrary& lib, std::vector<std::string>& notes);

}  // namespace korrin::mm2plugs
