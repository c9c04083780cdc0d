// Module setmute: the editing step that mutes or unmutes tracks, and the frame it shares with
// the mix step.
//
// Both steps edit bytes in place: every value they write replaces bytes of the same size, so
// the session keeps its length, block sizes, pointer and offset index, and each step proves
// that by counting the bytes of the unscrambled file that changed instead of reading OUT back.
// A refusal in any request discards the whole edit: OUT is never returned half-edited.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/ptx_compat.h"
#include "session/ptx_ptxtree.h"
#include "session/ptx_sessionview.h"

namespace korrin {

// IN proven, read into a view, and its unscrambled bytes, for one in-place edit.
struct InPlaceEdit {
  Tree tree;
  Bytes plain;
  SessionView view;
  std::map<Bytes, std::size_t> first_of_name;  // each name's first track in the view
};

// Loads IN (the proving load that gives its unscrambled bytes) and reads the view.
void load_in_place(const Bytes& in, InPlaceEdit& edit);
// The first track of the view named exactly so, and its label ("track N " + the repr of the
// name). ex::Refuse "IN has no track named " + the repr when none is.
std::size_t track_named(const InPlaceEdit& edit, std::string_view name, std::string& label);
// Writes the edited tree as OUT, which must keep IN's length, and counts the bytes of the
// unscrambled file that differ from IN's.
Bytes save_in_place(const Bytes& in, InPlaceEdit& edit, std::uint64_t& changed);

namespace setmute {

struct MuteRequest {
  std::string track;
  bool mute = true;
};

// OUT with each named track muted or unmuted in its three mute places; the log gets one line a
// request and the byte count. ex::Refuse / ex::Crash as the step was taught; the changed bytes
// must be exactly three a changed track.
Bytes run(const Bytes& in, const std::vector<MuteRequest>& requests, std::vector<std::string>& log);

}  // namespace setmute
}  // namespace korrin
