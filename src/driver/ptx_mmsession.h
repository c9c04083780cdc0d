// Module mmsession: the last element of every full pass. It writes the session's two Color
// Coding preferences (Preferences > Display > Color Coding), proves them by reading the session
// back, records the step "mmsession.py" and then moves the template's folder paths to the new
// session's folder (the sessionpaths step).
//
// By default the converter writes the project's own track and clip colours, and the session
// draws them as REAPER does with Default Track Color Coding None and Default Clip Color Coding
// Track Color. A scheme asked for on the command line (FALTRIX_TRACKCOLORS, FALTRIX_CLIPCOLORS)
// is written instead.
#pragma once

#include <string>
#include <vector>

#include "runtime/ptx_compat.h"
#include "session/ptx_ptxtree.h"
#include "record/ptx_runrecord.h"

namespace korrin {

// The raw run of the session's colour-coding block: the one top-level 0x20a2, whose parts after
// any leading raw runs are a 0x2011 block and right after it a raw run of at least 3 bytes (byte
// 0 the track code, byte 2 the clip code). Null with the message set otherwise.
Node* color_coding_block(const Tree& tree, std::string& message);

// The element. Does nothing while the pass record has no context (the clips element has not
// run). True when done, the session bytes then the new bytes; false with the error text
// "colorscheme: " or "sessionpaths: " and the message. A failure of the colour coding leaves the
// session bytes and the notes as they were; a failure of sessionpaths leaves the colour-coded
// bytes and records no step.
bool mmsession(Bytes& session, std::vector<std::string>& notes, std::string& error,
               mm2ptx::ClipResult& result);

}  // namespace korrin
