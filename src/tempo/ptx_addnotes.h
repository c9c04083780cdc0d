// Module addnotes: the notes element. The project notes are planned (mmmarkers::plan_notes)
// and written as memory locations without a time named "Project notes", one per comment of
// at most 999 bytes, built from the stored NOTE location; the session's own locations are
// checked first and kept. The written session is read back and every location checked
// against what was built. The track comments of the same plan are the strips element's.
#pragma once

#include <string>
#include <vector>

#include "record/ptx_runrecord.h"
#include "tempo/ptx_mmmarkers_notes.h"

namespace korrin {

// The whole element. True lets the pass go on: the notes were written and recorded ("addnotes.py"
// with the text as "@hex:"), there was nothing to write, or a " NOT WRITTEN" note says why
// nothing was written. False with the error "addnotes: " + the message when the session
// refuses the edit; the session then keeps its bytes.
bool addnotes(const std::string& model, Bytes& session, std::vector<std::string>& notes,
              std::string& error, mm2ptx::ClipResult& result);

// The edit of a plan that holds locations, on a session with tracks: OUT, read back and
// checked. Throws ex::Refuse (what IN or the plan holds that was not taught, or a read-back
// that differs) and the ex::Crash texts of the session readers.
Bytes addnotes_write(const Bytes& in, const NotesPlan& plan);

// The proof of an edit: OUT holds IN's memory locations unchanged, then one None location per
// planned one with the next numbers, its name, its comment whole and as its first copy, one
// per-track part per track, and a GUID of its own (none of IN's locations, of the stored
// location's, or of another new one). ex::Refuse otherwise.
void check_notes_written(const Bytes& in, const Bytes& out, const NotesPlan& plan);

}  // namespace korrin
