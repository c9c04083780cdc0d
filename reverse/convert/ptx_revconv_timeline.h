// Module revconv: what the writers of the session's timeline and master hand the later writers
// for one conversion: the session's pan law, the master fader's facts, the marker colour zones
// that clip colouring by marker reads, and the clip colour statistics of the items written so
// far. It lives in the conversion state and is reset with it.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "write/ptx_revutil_pan.h"

namespace korrin {

// One marker's colour zone: from its start (seconds) on, clips coloured by marker take the
// palette index `code` (the marker's colour selector + 24 for selectors 1 to 23, else 35).
struct RevMarkerZone {
  double start = 0;
  int32_t code = 35;
};

// The master fader's facts, for the post-write patchers and the summary.
struct MasterFaderState {
  std::string name;
  double fader_db = 0;
  bool volume_automated = false;
};

struct RevTimeline {
  PanLawSettings pan_law;
  MasterFaderState master;
  // In the markers' order, and ordered by start (stable) for the lookups.
  std::vector<RevMarkerZone> marker_zones;
  std::vector<RevMarkerZone> zones_by_start;
  bool marker_zones_incomplete = false;  // a marker's colour selector could not be read
  // The session's clip colour coding (0 None .. 7 Clip List Color); -1 when not read.
  int32_t clip_color_mode = -1;
  // The palette indexes written as item colours (their count is `palette_indexes`).
  std::set<int32_t> written_color_indexes;
};

}  // namespace korrin
