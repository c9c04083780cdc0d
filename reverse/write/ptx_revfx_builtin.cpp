// The built-in plug-in table: the Pro Tools plug-ins the program knows without the learned list
// or REAPER's cache, with their REAPER names, identities, pins and state columns. It ships
// empty: no Pro Tools plug-in has been measured against its REAPER build for this project, and a
// row that is not measured would write plug-ins REAPER cannot load. Rows added here keep their
// texts in this file (string literals) and end with the null row.
#include "write/ptx_revfx_state.h"

namespace korrin::revfx {

namespace {

const PluginRow kBuiltinRows[] = {
    PluginRow{},  // the end of the table: signature null
};

const PluginRow* g_builtin = kBuiltinRows;

}  // namespace

const PluginRow* builtin_rows() { return g_builtin; }

void set_builtin_rows(const PluginRow* rows) { g_builtin = rows != nullptr ? rows : kBuiltinRows; }

}  // namespace korrin::revfx
