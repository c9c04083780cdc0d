// Module revconv (mixer forms).
#include "convert/ptx_revconv_mixforms.h"

#include <algorithm>
#include <cstdint>
#include <set>

namespace korrin::revconv {

ptxread::UnreadForm unread_mixer_form(const std::vector<ptxread::StripRow>& rows,
                                      const std::vector<ptxread::TrackMix>& mixes,
                                      const std::vector<ptxread::StripRouting>& routing) {
  // Only mixes marked as found lend their offset here, so a strip whose mix was not found counts
  // as having no fader.
  std::vector<uint64_t> faders;
  for (const ptxread::TrackMix& m : mixes)
    if (m.found != 0) faders.push_back(m.fader_offset);
  std::sort(faders.begin(), faders.end());
  std::set<uint64_t> routed;
  for (const ptxread::StripRouting& r : routing) routed.insert(r.strip_start);
  ptxread::UnreadForm form;
  for (const ptxread::StripRow& row : rows) {
    if (row.kind != ptxread::kAudioStrip && row.kind != ptxread::kInstrumentStrip) continue;
    if (row.name.empty() && row.track_name.empty()) continue;
    // The first fader strictly past the row's start belongs to the row only if it lies before
    // row.end: for a row from 100 to 200, a fader at 150 counts, one at 100 or 200 does not.
    const auto fader = std::upper_bound(faders.begin(), faders.end(), row.start);
    const bool mixed = fader != faders.end() && *fader < row.end;
    if (mixed && routed.count(row.start) != 0) continue;
    // A row lacking both records is reported as a mixer strip, since the routing wording needs a
    // fader found first.
    form.block = mixed ? "routing of strip \"" : "mixer strip \"";
    form.block += (row.track_name.empty() ? row.name : row.track_name) + "\"";
    form.content_id = static_cast<uint16_t>(row.kind);
    form.offset = row.start;
    break;
  }
  return form;
}

}  // namespace korrin::revconv
