// Module addclips, private: the checks and makers that the mono and the stereo clip writer
// share (defined with the mono writer). Not for other modules.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "clips/ptx_addclips.h"
#include "runtime/ptx_compat.h"

namespace korrin::addclips::detail {

// A name as messages show it: the runtime's repr of its text (ill-formed bytes as U+FFFD), or
// of its bytes (b'...').
std::string trepr(std::string_view name);
std::string brepr(std::string_view name);

// a + b, the largest u64 when it does not fit.
std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b);
// A length as an unsigned value: a value past 64 bits reads as the largest one.
std::uint64_t length_value(const IntText& v);

// A row of a playlist that names a clip of the list: its 0x104f run, the clip and the number.
struct NamedRow {
  Node* run = nullptr;
  ClipRecord* clip = nullptr;
  std::uint32_t number = 0;
};

// Gives every named row whose clip has another number now (number_of(clip)) that number, in
// bytes 2 to 5 of its 0x104f run; answers how many rows moved.
template <typename NumberOf>
std::uint64_t renumber_rows(const std::unordered_map<const Node*, NamedRow>& named,
                            NumberOf&& number_of) {
  std::uint64_t moved = 0;
  for (const auto& entry : named) {
    const NamedRow& r = entry.second;
    const std::uint32_t now = number_of(r.clip);
    if (now == r.number) continue;
    r.run->data = r.run->data.substr(0, 2) + compat::pack_u32_le(now) + r.run->data.substr(6);
    ++moved;
  }
  return moved;
}

// Sorts the placements of a track by start, then end, and refuses two that overlap.
template <typename Span>
void refuse_overlaps(std::vector<Span>& spans, std::string_view track) {
  std::stable_sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) {
    return a.start != b.start ? a.start < b.start : a.end < b.end;
  });
  for (std::size_t i = 1; i < spans.size(); ++i)
    if (spans[i].start < spans[i - 1].end)
      throw ex::Refuse{compat::format("clips would overlap on %s (%lu..%lu and ", trepr(track),
                                      spans[i - 1].start, spans[i - 1].end) +
                       compat::format("%lu..%lu): not taught", spans[i].start, spans[i].end)};
}

// The session rate, the part names and each part's own checks.
void check_arguments(const ClipIndex& index, const AudioProbe& probe,
                     const std::vector<PartSpec>& parts);
// Every row of every playlist that names a clip of the list, by row; rows of other lists (fades,
// lanes named "?") are counted in `others`.
std::unordered_map<const Node*, NamedRow> named_rows(const ClipIndex& index, const ClipList& list,
                                                     std::uint64_t& others);
// Whether the held clip is the part: its file, head, values, stretch and pitch.
bool is_this_part(const ClipRecord& clip, std::uint32_t file_number, const PartSpec& part,
                  const PartFacts& facts);
// A new clip of the part, named after it, on channel 0, with its stretch map and pitch; the
// record is kept in the store. Not yet in the clip list.
ClipRecord* new_clip(Tree& tree, WriterContext& context, std::uint32_t file_number,
                     const PartSpec& part, const PartFacts& facts, ClipStore& store);

}  // namespace korrin::addclips::detail
