#include "plugins/ptx_mm2plugs_taughtins.h"

namespace korrin {
namespace mm2plugs {

// Stand-in until taught inserts are written: none is asked.
void write_taught(ChainWork&, InsertWork&) {}

}  // namespace mm2plugs
}  // namespace korrin
