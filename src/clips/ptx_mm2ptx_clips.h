// Module mm2ptx, the clips element: write_clips turns every audio track and item of the middle
// model into session tracks, clips, playlists, clip attributes and fades. apply_pt runs it
// first after the timecode and pan-depth steps, in every pass of a conversion.
//
// The element runs its stages in one fixed order: the entry (the machine's gate, the session's
// rate, the clip plan, the usable source kinds, the first rate check), the project and model
// facts, the media, the per-track planning, the media pass's return, the checks before
// writing, the new tracks, the writing loop and the closing notes. Planning never touches the
// session bytes; only editing steps do. In the media pass the element plans (and so has every
// copy made) and returns the bytes it was given.
//
// Notes: the element's own go to the pass record's deferred notes and reach the note list
// after its summary line; the lines that leave the clips ("Clips LEFT: ...") go to the note
// list at once.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "clips/ptx_mmclips.h"
#include "record/ptx_runrecord.h"

namespace korrin::mm2ptx {

// The clips element. The new session bytes; ex::Refuse when the machine refuses to proceed,
// the session's rate or the clip plan cannot be read (the callee's message unchanged), or an
// editing step fails (its name in front of its message). An ex::Crash of a reader outside the
// editing steps passes through unchanged.
Bytes write_clips(const std::string& model, const Bytes& session, const ClipOpts& opts,
                  std::vector<std::string>& notes, ClipResult& result);

// What the entry stages leave for the stages after them.
struct ClipEntry {
  std::uint32_t session_rate = 0;
  ClipPlan plan;  // the model's, with the usable source kinds added
  // A REAPER model at another rate than the session's: every copy is converted to the
  // session's rate and every place taken from the model's seconds at that rate.
  bool resample = false;
  // The clips were left at the first rate check (a Pro Tools model at another rate): the
  // element returns the bytes it was given.
  bool left = false;
};

// The entry stages: the gate, the session's rate, the clip plan, the usable source kinds and
// the first rate check with its notes; the result's opts is set. Throws as write_clips does.
ClipEntry enter_clips(const std::string& model, const Bytes& session, const ClipOpts& opts,
                      std::vector<std::string>& notes, ClipResult& result);

// Files the text under the report kind (1, 2 or 3) and appends it to the list.
void push_note(std::vector<std::string>& notes, std::int32_t kind, std::string text);

// Per track of the model's REAPER text, in order, the label that begins messages about it:
// "track " + its number from 1 + " " + the repr of its first NAME ("Track N" when it has none).
// Empty when the model does not render to REAPER text.
std::vector<std::string> track_label(std::string_view model);

}  // namespace korrin::mm2ptx
