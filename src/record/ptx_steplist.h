// The step list: every editing step a conversion pass ran, in order, with the argument texts
// it was given. It lives in the pass record (mm2ptx::ClipResult); steps and elements append to
// it once a step has done its work, and later elements and the report read it. Nothing in the
// system replays it.
//
// Step names are stored data in the form the steps record them ("addtracks.py"). An argument
// is a plain text, a request text recorded as "@hex:" and the hex of its bytes, or a plain text
// holding a tab, line feed or carriage return recorded as "@hexstr:" and the hex of its bytes.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace korrin {

struct StepEntry {
  std::string script;             // the step's name as recorded, such as "addtracks.py"
  std::vector<std::string> args;  // its argument texts, in order
};

using StepList = std::vector<StepEntry>;

namespace mm2ptx {
struct ClipResult;
}

// Track name to channel count (1 or 2), in byte-wise order of the names.
using TrackWidths = std::map<std::string, std::uint32_t>;

// A request text as recorded: "@hex:" and the lower-case hex of its bytes.
std::string request_arg(std::string_view request);
// A plain argument as recorded: unchanged, or "@hexstr:" and the hex of its bytes when it holds
// a tab, a line feed or a carriage return.
std::string plain_arg(std::string_view text);
// The text a plain argument was recorded from: the bytes of an "@hexstr:" argument whose digits
// are whole lower-case pairs and whose bytes hold a tab, a line feed or a carriage return (the
// only texts plain_arg writes so); any other argument unchanged.
std::string plain_text(std::string_view arg);

// Appends the entry "autolib.py" [verb, request_arg(request)].
void record_autolib_step(mm2ptx::ClipResult& result, std::string_view verb,
                         std::string_view request);
// The second argument of every "mmaux.py" entry of exactly two arguments whose first is "aux",
// as the name it was recorded from (plain_text), each name once, in byte-wise order.
std::set<std::string> aux_names_from_steps(const mm2ptx::ClipResult& result);
// The width of every track an "addtracks.py" entry names ("name:stereo" is 2, any other width
// word 1; the name ends at the last ':'); a later argument for a name replaces an earlier one.
TrackWidths track_widths_from_steps(const mm2ptx::ClipResult& result);

}  // namespace korrin
