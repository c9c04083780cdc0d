// Module mm2plugs_stock: the chain writer's inserts that the converter builds from its own
// knowledge of a plug-in rather than from a teacher save: FabFilter Pro-Q 3 handed over with
// its own saved document, REAPER's gate and compressor as Avid's Dyn3 Expander/Gate and
// Compressor/Limiter, and REAPER's EQ as Avid EQ3 7-Band inserts in series or one EQ3 1-Band.
// Their values are planned already; each writer places the insert, asks for it and tells the
// user what was written. None of them makes a placeholder: an insert that cannot stand on the
// track gets its NOT written line and the chain goes on.
#pragma once

#include "plugins/ptx_mm2plugs_write.h"

namespace korrin {
namespace mm2plugs {

// Kind "Q3": the document under "__doc" of the first value list, with its parameter lanes.
void write_proq3(ChainWork& work, InsertWork& item);

// Kinds "GATE" and "COMP": the Dyn3 controls of the first value list, its converted values
// told, its notes graded and its side-chain key asked.
void write_dyn3(ChainWork& work, InsertWork& item);

// The empty kind: one EQ3 7-Band insert per value list (or the 1-Band form where it fits), the
// fit of each band told.
void write_eq3(ChainWork& work, InsertWork& item);

}  // namespace mm2plugs
}  // namespace korrin
