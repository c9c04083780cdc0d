// Fuzz target: the strip table and the strip writer on a session as the strips step receives
// it. Refusals (ex::Refuse, ex::Crash) are answers; a broken promise is a finding and aborts:
//   - a table that reads checks each of its tracks or refuses, and the writer then either
//     refuses or leaves a tree that writes out exactly comment_growth bytes longer than IN's
//     plain bytes (every other place keeps its run's length).
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "session/ptx_ptxtree.h"
#include "session/ptx_setstrip.h"

namespace {

using korrin::Bytes;
using korrin::StripRequest;
using korrin::StripTable;
namespace setstrip = korrin::setstrip;

using korrin::fuzz::check;

// Every property asked of every track, and a comment.
std::vector<StripRequest> every_request(const StripTable& table) {
  std::vector<StripRequest> out;
  for (const Bytes& name : table.names) {
    StripRequest q;
    q.track = name;
    for (bool& asked : q.asked) asked = true;
    q.solo = q.safe = q.inactive = q.hidden = true;
    q.color = 33;
    q.height = "jumbo";
    q.comment_asked = true;
    q.comment = "fuzz";
    out.push_back(q);
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const Bytes in(reinterpret_cast<const char*>(data), size);
  korrin::ptxtree::free_hand_off();
  try {
    StripTable table(in);
    for (std::size_t i = 0; i < table.records.size(); ++i) {
      try {
        setstrip::check_strip(table, i);
      } catch (const korrin::ex::Refuse&) {
      } catch (const korrin::ex::Crash&) {
      }
    }
    const std::size_t before = table.plain.size();
    setstrip::write_strips(table, every_request(table));
    Bytes out;
    std::string reason;
    if (table.tree.serialize(out, reason))
      check(static_cast<std::int64_t>(out.size()) ==
            static_cast<std::int64_t>(before) + table.comment_growth);
  } catch (const korrin::ex::Refuse&) {
  } catch (const korrin::ex::Crash&) {
  }
  return 0;
}
