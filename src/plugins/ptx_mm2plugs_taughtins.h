// Module mm2plugs_taughtins: the chain writer's taught inserts, plug-ins whose Pro Tools state
// is built from a teacher save (or predicted from its maker's other teachers), and the Avid
// Trims of the Trim teacher.
//
// For each such insert the writer checks that it can stand on the track's session tracks, has
// its state translated for the track's width (and, on a mono track, tries the plug-in's one-in
// two-out form, which makes the track stereo from there on, and its maker's mono build), asks
// the insert or a placeholder, and tells the user how it was written: which Pro Tools plug-in,
// from which state, what is only predicted or guessed, and how late a plug-in's delay leaves
// the track. A plug-in whose Pro Tools name is not plain ASCII is not written (a session's
// plug-in lists hold ASCII names only), so that the insert step never meets one.
#pragma once

#include <functional>
#include <string>

#include "plugins/ptx_mm2plugs.h"
#include "plugins/ptx_mm2plugs_write.h"
#include "record/ptx_plugdict.h"

namespace korrin {
namespace mm2plugs {

// The state forms a taught insert is written through: the state translation (result, library,
// insert, input width, widened) and the maker's mono build of a stereo-only plug-in (library,
// insert, label, whether its note is to be joined to the reason). A run uses the program's own;
// tests hand in forms of their own.
struct TaughtForms {
  std::function<void(StateResult&, PlugLibrary&, PlannedInsert&, int, int)> translate;
  std::function<StateResult(PlugLibrary&, PlannedInsert&, const std::string&, bool&)> mono_build;
};

// translate_state and plugstate::mono_build.
TaughtForms program_forms();

// Decides whether the insert can stand on the targets, has its state translated for the
// track's width, asks the insert or a placeholder, and adds its lines; may set the result's
// stop, which ends the chain.
void write_taught(ChainWork& work, InsertWork& item);
void write_taught(ChainWork& work, InsertWork& item, const TaughtForms& forms);

}  // namespace mm2plugs
}  // namespace korrin
