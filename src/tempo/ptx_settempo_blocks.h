// Module settempo: the session's Tempo (0x2028) and Meter (0x2029) runs, read against the form
// they were taught and written from events, and the search that finds those blocks by the text
// their bytes begin with.
//
// Positions are ticks of 960,000 to the quarter note from the session start, stored as an
// unsigned 64-bit value plus 10^12. A Tempo run is 61 bytes an entry plus 32 (its last 17 bytes
// a tail carried unchanged); a Meter run 52 bytes an event plus 23. The readers refuse
// (ex::Refuse) any fixed byte that differs, saying where; struct errors are ex::Crash.
#pragma once

#include <string_view>
#include <vector>

#include "session/ptx_ptxtree.h"
#include "tempo/ptx_mmtempo.h"

namespace korrin {

struct BlockTextMatch {
  Node* raw = nullptr;  // the block's single run; null when the block is not one run
  Bytes bytes;          // the block's bytes (its parts')
  bool one_run = false;
};

// Every block of that content id whose bytes begin with the text, in file order, found depth
// first without going inside a match.
void find_blocks_with_text(const Tree& tree, const Parts& list, std::int32_t ctype,
                           std::string_view text, std::vector<BlockTextMatch>& out);

std::vector<TempoEvent> read_tempo_block(std::string_view run);
// The run with its entries made from the events on the pattern of its first entry, its tail
// kept.
Bytes tempo_block_bytes(std::string_view run, const std::vector<TempoEvent>& events);
std::vector<MeterEvent> read_meter_block(std::string_view run);
Bytes meter_block_bytes(const std::vector<MeterEvent>& events);

}  // namespace korrin
