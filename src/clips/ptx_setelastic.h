// Module setelastic: the step that switches Elastic Audio on for mono and stereo audio tracks.
//
// Elastic Audio lives in three places: a byte of each of the track's two 0x251a entries, the
// plug-in's state (a 0x252c) and name after the run of the strip's 0x200b, and the plug-in's
// type in the session's type list 0x1018, added once and kept in the order of the names
// compared without case. The step knows three plug-ins, with states and type entries as
// Pro Tools saves them. The clips element asks for it before it writes stretched clips and
// records the step itself.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "runtime/ptx_compat.h"
#include "session/ptx_ptxtree.h"

namespace korrin::setelastic {

// One request: the track, the plug-in ("Polyphonic", "Varispeed" or "elastiquePRO"), and
// whether to keep the stored state (false asks for formants off, which only elastiquePRO has).
struct ElasticRequest {
  Bytes track;
  Bytes plugin;
  bool formants = true;
};

// A plug-in the step knows: its name, its state as stored in the strip's 0x252c, and its type
// entry (the bytes of its 0x1017's run).
struct ElasticKind {
  const char* name;
  Bytes state;
  Bytes type_entry;
};

// The fixed table of the three plug-ins, in the order Polyphonic, Varispeed, elastiquePRO.
const std::vector<ElasticKind>& elastic_kinds();
// The elastiquePRO state with its formants switch (l_c001) off.
Bytes formants_off_state();

// Switches Elastic Audio on for each request, in order, and answers OUT; the log lines are
// appended to. ex::Refuse for a session or request not taught, ex::Crash for internal errors;
// IN is kept.
Bytes set_elastic(const Bytes& in, const std::vector<ElasticRequest>& requests,
                  std::vector<std::string>& log_lines);

// The strip's one 0x200b and the index of its run (the part after its one 0x200a). ex::Refuse
// context + ": " + N + " 0x200b in its strip", context + ": no run after the 0x200a of its 0x200b".
std::pair<Node*, std::size_t> strip_200b(const Node& strip, std::string_view context);
// False when the strip has no Elastic Audio; true with the plug-in's name when it has.
// ex::Refuse for a strip in neither form.
bool name_after_200b(const Node& strip, std::string_view context, Bytes& name);

}  // namespace korrin::setelastic
