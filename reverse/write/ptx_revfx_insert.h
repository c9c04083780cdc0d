// Module revfx: the plug-in insert record as the plug-in mapping reads it, the one the session's
// insert decoder (ptxread) fills per 0x1038 block; the mapping names it without the module.
#pragma once

#include "decode/ptx_ptxread_inserts.h"

namespace korrin {

using ptxread::PluginInsert;

}  // namespace korrin
