// Module plugstate_mono: the mono build of a stereo-only plug-in on a mono track.
//
// REAPER feeds a stereo plug-in a mono track's one signal on both inputs; a Pro Tools insert on
// a mono track needs a mono form. When Pro Tools' list holds the plug-in in stereo only and its
// maker ships a separate mono product whose type names are the stereo names with a mono mark
// ("Delay Stereo", "Delay-Mono"), that product is written with the stereo plug-in's settings,
// through the state prediction.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "plugins/ptx_mm2plugs.h"
#include "record/ptx_plugdict.h"

namespace korrin {
namespace plugstate {

// A type name's base for the stereo marks ("(stereo)", "stereo", "st") or the mono marks
// ("(mono)", "mono", "m"): the name before the mark at its very end and the separators (space,
// "-", "_") before it, stripped and lowered; the whole name stripped and lowered when it has no
// mark (has_mark false). The short marks "st" and "m" count only after a separator or "(", so
// that "Boost" and "Boom" are not taken for marked names.
std::string base_name(const std::string& name, bool mono_marks, bool& has_mark);

// The one mono product of the plug-in's maker whose 1-in 1-out type names match the stereo
// product's names: its product code, that type's name, the stereo product's first type name,
// and the maker code and VST3 flag the search used.
struct MonoBuild {
  std::string maker;
  std::string product;
  std::string mono_name;
  std::string stereo_name;
  bool vst3 = false;
};
bool find_mono_build(const PlugLibrary& lib, const PlannedInsert& insert, MonoBuild& found);

// The state prediction the mono build is written through (library, insert, input count,
// widen): `predict` in a run, a form of their own in the tests.
using StatePredictor = std::function<StateResult(PlugLibrary&, PlannedInsert&, std::int32_t, std::int32_t)>;

// Written: the mono build's state, the insert moved to its identity and the note in the
// library's notes. Not written with an empty note: no mono build to try. Not written with a
// note and tried set: the prediction refused the mono build (the insert is unchanged).
StateResult mono_build(PlugLibrary& lib, PlannedInsert& insert, const std::string& label, bool& tried,
                       const StatePredictor& predict);
// The same through the predicted states of this program.
StateResult mono_build(PlugLibrary& lib, PlannedInsert& insert, const std::string& label, bool& tried);

}  // namespace plugstate
}  // namespace korrin
