// Module hidden: leaving hidden tracks out of a REAPER project text ("Leave out hidden
// tracks", FALTRIX_SKIPHIDDEN=1), before anything else reads the project.
//
// A hidden track that a written track still needs (it feeds a receive, a side-chain key, an
// instrument, a folder or a VCA lead) is kept and the note says why; the others are removed
// with all their lines, the receives of the remaining tracks are renumbered, and the folder
// marks and default names of the tracks that move are repaired so the project still reads the
// same. The driver uses the renumbering to quote the right track numbers in later notes.
#pragma once

#include <string>

namespace korrin {

struct RunRecord;

// The rewritten project text, or the text itself when no track is left out. Appends one note
// per hidden track and fills the record's hidden-track lists, renumbering map and written
// names. FALTRIX_DEBUG_HIDE (names separated by ",") takes the named tracks as hidden.
std::string skip_hidden_tracks(const std::string& text, RunRecord& run);

}  // namespace korrin
