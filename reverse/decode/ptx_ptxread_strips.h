// Module ptxread, strip rows and strip flags: the index of the mixer's strip blocks (where each
// lies, its kind, its own name and the name of the track row paired with it, its active state),
// each strip's view settings from the 0x2015 view blocks and its 0x102D head (shown, height,
// number, solo, solo safe, automation mode and Trim, comment), and each track's colour index.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "decode/ptx_ptxread_mixer.h"
#include "decode/ptx_ptxread_tracks.h"

namespace korrin::ptxread {

// Track colour entries: a track's name and its colour index.
struct ColorEntry {
  std::string name;
  int32_t index = 0;
};
// Colour values as read: (view block number, stored value).
using ColorValues = std::vector<std::pair<size_t, int32_t>>;

// Raised for every track whose stored colour is not on the palette; the driver's reset zeroes it.
extern int invalid_color_count;

// Appends the strip rows in offset order; `paired`, when given, is 1 when the track rows could
// be paired with the strips (or there were neither), else 0. `lost`, when given, holds the offsets
// of the strips a damaged mixer lost (each kept as an empty block): each is a row of kind 0 and no
// name in its place, so that the strips after it pair with their own track rows.
// `track_rows`, when given, are the rows of the track list to pair with (one copy, as the track
// list of a damaged session reads with its lost rows in their places) instead of those read here;
// a row of no name leaves its strip's own name.
// With `damaged` (the session's file breaks), each strip is tied to its track row only where the
// file proves it: the strips pair with the rows (those of type 11 left out when the counts then
// match) at the places where every strip's kind is the kind its row's type tells, the strips the
// mixer lost counted in their places; where the lost strips' places are not known, each strip
// read takes the one place that the kinds of all strips leave it. A strip that may stand at more
// than one place is untied (its names emptied, its own name kept in `own_name`).
void read_strip_rows(const uint8_t* bytes, uint64_t length, std::vector<StripRow>& rows,
                     int* paired = nullptr, const std::vector<uint64_t>* lost = nullptr,
                     const std::vector<TrackRow>* track_rows = nullptr, bool damaged = false);

// The strip rows a decoder works from: `given` when the caller decoded them already (one
// conversion decodes them once), else the rows read into `own`.
const std::vector<StripRow>& strip_rows_or_read(const uint8_t* bytes, uint64_t length,
                                                const std::vector<StripRow>* given,
                                                std::vector<StripRow>& own);

// One view per strip row (defaults where no view block belongs to it). When the view blocks do
// not pair with the rows by order, they are tied by the track rows' names: `track_rows` when the
// caller decoded them already, else read here.
void read_strip_flags(const uint8_t* bytes, uint64_t length, const std::vector<StripRow>& rows,
                      std::vector<TrackView>& views, const std::vector<TrackRow>* track_rows = nullptr);

// Each strip row's view `number` (0 when unassigned), in row order; from `views` (one per row,
// as `read_strip_flags` gave them) when the caller has them, else from the views read here.
std::vector<uint32_t> strip_values(const uint8_t* bytes, uint64_t length,
                                   const std::vector<StripRow>& rows,
                                   const std::vector<TrackView>* views = nullptr);

// The palette colours to `colors`; with `other`, the names of tracks whose colour index is -2.
// `rows` and `track_rows`: the session's strip and track rows when the caller has them (read
// here otherwise).
void read_track_colors(const uint8_t* bytes, uint64_t length, std::vector<ColorEntry>& colors,
                       std::vector<ColorEntry>* other = nullptr,
                       const std::vector<StripRow>* rows = nullptr,
                       const std::vector<TrackRow>* track_rows = nullptr);

// Names the colour values of `block_count` view blocks after their strip rows: mode 0 keeps
// palette values and counts the others, mode 1 keeps every value. Blocks that do not pair with
// the rows by order are named by the track rows (`track_rows`, else read here).
void assign_strip_colors(const uint8_t* bytes, uint64_t length, const std::vector<StripRow>& rows,
                         const ColorValues& values, size_t block_count,
                         std::vector<ColorEntry>& out, int mode,
                         const std::vector<TrackRow>* track_rows = nullptr);

}  // namespace korrin::ptxread
