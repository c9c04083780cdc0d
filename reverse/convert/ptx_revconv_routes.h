// Module revconv (routes): the surround routes and bus widths of the writing stage. Pro Tools
// lets a mono or stereo track play into a bus of more than two channels through its own
// surround panner; REAPER needs a multichannel track with ReaSurroundPan for that. For every
// strip that plays into such a bus this records the bus layout (its mono legs, named after the
// bus) and the panner values the strip's mixer block holds; for every strip that takes such a
// bus as its input, the bus width; and, with the folder plan's inputs, the channel count of
// every track whose stem format is wider than stereo. The track writer reads them for channel
// counts and the panner.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "decode/ptx_ptxread_mixer.h"

namespace korrin {

struct RevCounts;

// How one strip plays into a surround bus.
struct SurroundRoute {
  int32_t width = 0;              // the bus's channel count
  std::vector<std::string> legs;  // the speaker names of its mono legs, in channel order
  uint8_t stereo = 0;             // from the strip's mixer record
  // Seven panner control values of the left (or only) side, then seven of the right side.
  std::array<int32_t, 14> controls{};
  double side_width = 1.0;  // 0..1
  uint8_t has_values = 0;
  uint8_t lfe_present = 0;
  double lfe_level = -144.0;  // dB: the LFE lane's initial value in tenths, over 10
  ptxread::AutoLane lfe_lane;
  std::vector<ptxread::AutoLane> control_lanes;  // the record's seven surround control lanes
};

struct RevRoutes {
  std::map<std::string, SurroundRoute> surround_routes;  // by strip name
  std::map<std::string, int> input_bus_widths;           // strip name -> width of its input bus
  std::map<std::string, int> stem_widths;                // track name -> channels of its stem format
};

namespace revconv {

// The speaker names a bus leg may end in ("L", "R", "C", "LFE", "Ls", ...).
bool is_speaker_name(const std::string& name);

// The channel count of stem format `index` (0..37); 0 for index 13 and any other index.
int stem_format_channels(int index);

// The surround routes and input bus widths of the strips (`strip_names` parallel to `strips`),
// from the session's I/O paths and mixer records and the session bytes the panner values are
// read from. Tracks folded from their legs (`surround_widths`) are not examined. Every route
// whose layout or values cannot be placed is counted as not carried. Linear after sorting.
void read_surround_routes(const uint8_t* bytes, uint64_t length, const std::vector<ptxread::StripRouting>& strips,
                          const std::vector<std::string>& strip_names, const std::vector<ptxread::IoPath>& paths,
                          const std::vector<ptxread::TrackMix>& mixes,
                          const std::map<std::string, int>& surround_widths, RevRoutes& out, RevCounts& counts);

// The stem widths from each track name's stem format index: the names whose format gives more
// than two channels.
std::map<std::string, int> stem_widths(const std::map<std::string, int>& formats);

// The loaded session's plain bytes and their length; null and 0 when none is loaded.
const uint8_t* loaded_session(uint64_t& length);

// In the running conversion: the routes and input widths (after the I/O paths section), and
// the names under which the track writer finds a surround panner.
void surround_routes_stage();
// In the running conversion: the stem widths (after the folder plan).
void stem_widths_stage();

}  // namespace revconv
}  // namespace korrin
