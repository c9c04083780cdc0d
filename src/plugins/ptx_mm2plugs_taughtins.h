// Module mm2plugs_taughtins: the chain writer's taught inserts, plug-ins whose Pro Tools state
// is built from a teacher save (or predicted from its maker's other teachers), and the Avid
// Trims of the Trim teacher.
#pragma once

#include "plugins/ptx_mm2plugs_write.h"

namespace korrin {
namespace mm2plugs {

// Decides whether the insert can stand on the targets, has its state translated for the
// track's width, asks the insert or a placeholder, and adds its lines; may set the result's
// stop, which ends the chain.
void write_taught(ChainWork& work, InsertWork& item);

}  // namespace mm2plugs
}  // namespace korrin
