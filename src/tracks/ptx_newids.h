// Module newids: the GUIDs of a new track or clip, and the test by which the track-adding steps
// find an entry of the session's offset index by its path.
//
// New GUIDs are never drawn at random: the same input must give the same session every time.
// They are cut from SHA-256 digests of a seed the caller chooses and a 32-bit counter, carry the
// version-4 and variant bits in the Windows byte order, and a candidate is passed over when it
// could be taken for something else in the session (it holds the byte that opens a block, it
// occurs in the session bytes already, or it was given out before).
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>
#include <utility>
#include <vector>

#include "runtime/ptx_compat.h"
#include "session/ptx_ptxtree.h"

namespace korrin {

// The expected path of an index entry: (content id, 5-byte text) pairs, outermost first.
using IndexExpectation = std::vector<std::pair<std::uint32_t, Bytes>>;

// Ten distinct GUIDs for a new track's strip, in the order found, from the seed and the
// session's plain bytes. ex::Crash "struct.error: 'I' format requires 0 <= number <=
// 4294967295" when the counter would pass 4294967295 first.
std::vector<Bytes> invent_guids(std::string_view seed, std::string_view session);
// One GUID that is neither in the session bytes nor among the used ones; the caller adds it to
// its used list before asking for the next. The same ex::Crash when every counter value from 0
// to 4294967295 was tried.
Bytes invent_guid(std::string_view seed, std::string_view session, const std::vector<Bytes>& used);
// invent_guid's GUID when `taken` answers for the session and the used GUIDs: the caller's
// look-up stands for the search of the session's bytes and the used list, so that a step making
// many GUIDs need not search the whole session for each. The same ex::Crash at the counter's end.
Bytes invent_guid_unless(std::string_view seed, const std::function<bool(const Bytes&)>& taken);
// True when the steps have the expected content ids and texts, one for one; the blocks the
// steps name are not compared.
bool index_steps_match(const std::vector<IndexStep>& steps, const IndexExpectation& expected);

namespace newids_detail {
// invent_guid with the counter starting at first instead of 0, so that a test can reach the
// counter's end.
Bytes invent_guid_from(std::string_view seed, std::string_view session,
                       const std::vector<Bytes>& used, std::uint32_t first);
}  // namespace newids_detail

}  // namespace korrin
