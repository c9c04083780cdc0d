// Module cglib: clip gains, the half of the setclips step that appends to the session's
// clip-gain list.
//
// The session keeps every clip gain in one top-level list 0x2637 (a u32 count, then the
// entries), and a clip record (0x2628) names its entry by number in a u32 field 22 bytes before
// the end of its last run (0xffffffff: no clip gain). An entry is either one point (a constant
// gain for the clip: a 64-bit frame of the file and a 32-bit float in dB) or a gain line (its
// points as 32-bit frames of the file and floats). The list is read and checked whole before
// any edit; entries are only ever appended, and a clip that already names one is refused.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "runtime/ptx_compat.h"
#include "session/ptx_ptxtree.h"

namespace korrin {

namespace cg {
// The line encoder's own failure; the step turns it into an ex::Crash "ValueError: " + text.
struct Bad {
  std::string message;
};
}  // namespace cg

namespace setclips {

// One point of a gain line: frames from the clip's start, and the gain in dB.
struct GainPoint {
  std::int64_t frame = 0;
  double gain = 0.0;
};

// One gain request of the clips element.
struct GainRequest {
  Bytes clip;         // a clip record's name, or the common stem of its .L and .R halves
  double gain = 0.0;  // the constant gain in dB, when there is no line
  BigInt start;       // the clip's start in its file, in frames
  bool has_line = false;
  std::vector<GainPoint> line;
};

// An entry of the list as read: the point count, the single point's frame and gain, and for a
// line (n of 2 or more) its points.
struct GainEntry {
  std::uint32_t n = 0;
  std::uint64_t frame = 0;
  double gain = 0.0;
  std::vector<std::pair<std::uint32_t, double>> points;
};

// The clip-gain side of a session tree, read by read_gain_list and extended by add_gain.
struct ClipGains {
  std::map<Bytes, std::vector<Node*>> records_by_name;  // every 0x2628, in file order
  Node* list_run = nullptr;                             // the one run of the 0x2637
  std::vector<GainEntry> entries;
  std::uint64_t bytes_added = 0;  // bytes appended to the list in this call
};

// Where a clip record keeps its gain field: its last run and the field's offset there.
struct GainField {
  Node* run = nullptr;
  std::uint64_t offset = 0;
};

// Collects the clip records by name and reads and checks the clip-gain list. ex::Refuse "a
// 0x2628 with no name", "no single 0x2637 of one run", "0x2637: no count", "0x2637: the table
// runs out", "0x2637: an entry of length " + U, "0x2637: an entry of " + n + " points is not
// the form read", "0x2637: " + R + " byte(s) after its " + N + " entries", and read_pt_string's
// refusals.
void read_gain_list(const Tree& tree, ClipGains& gains);

// The clips of a request's name: its one record, or its .L and .R records (in that order) when
// the name itself has none. ex::Refuse "IN holds " + A + " clip(s) named " + NAME + " (and " + L
// + " and " + R + " of its .L and .R)", "the 0x2628 of " + BNAME + ": its last run is too short";
// ex::Crash "IndexError: list index out of range" for a record without a run.
std::vector<GainField> clips_named(const ClipGains& gains, std::string_view name);

// Appends the request's entries (one per clip), writes their numbers into the clips' gain
// fields and answers the log line. The refusals of the request's gain or line, of clips_named,
// and "clip " + NAME + " already names gain " + k; the packing crashes of the entries.
std::string add_gain(ClipGains& gains, const GainRequest& request);

// The 30-byte single-point entry: the frame of the file and the gain narrowed to a 32-bit float.
// ex::Crash "OverflowError: float too large to pack with f format" when a finite gain does not
// fit a float.
Bytes single_point_entry(std::uint64_t frame, double gain);
// The line entry of the points (frames from the clip's start) for a clip starting at the frame
// of its file: a point at the file's frame 0 is put in front when the start is above 0.
// cg::Bad "a clip gain line needs two points or more"; ex::Crash "struct.error: argument out of
// range" (a negative start, a frame outside 0 to 2^32 - 1), "struct.error: 'H' format requires
// 0 <= number <= 65535" (more than 65536 points) and the float overflow above.
Bytes line_entry(const BigInt& start, const std::vector<GainPoint>& points);

}  // namespace setclips
}  // namespace korrin
