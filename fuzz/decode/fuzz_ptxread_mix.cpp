// Fuzz target: the reverse converter's mix and routing decoders on plain session bytes (the XOR
// layer removed): fader records with their send levels, the lanes of the control runs, MIDI mute,
// patch, real-time and output records, and the strip routing with its sends, each on a buffer of
// exactly the input's size so that a read past it is a finding. What must hold of any input:
//   - one mix record per track name, in order, and every fader offset inside the bytes;
//   - a send's holder lies inside its strip, and every run group's runs inside the range;
//   - the control state is 0, 1 or 2; one patch and one real-time record per strip row;
//   - every name read is no longer than its bound.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "decode/ptx_ptxread_mix.h"
#include "decode/ptx_ptxread_routing.h"
#include "decode/ptx_ptxread_strips.h"
#include "fuzz_support.h"

namespace {

namespace ptxread = korrin::ptxread;
using korrin::fuzz::check;

void mix(const uint8_t* b, uint64_t n, const std::vector<ptxread::StripRow>& rows) {
  std::vector<std::string> names;
  for (const ptxread::StripRow& r : rows) names.push_back(r.track_name);
  if (names.empty()) names = {"Audio 1", "Gtr"};
  std::vector<ptxread::TrackMix> mixes;
  ptxread::read_track_mix(b, n, names, {"Bus 1-2", "Bus 9-10", "Verb"}, mixes);
  check(mixes.size() == names.size());
  for (size_t k = 0; k < mixes.size(); ++k) {
    check(mixes[k].name == names[k]);
    if (mixes[k].found) check(mixes[k].fader_offset >= 10 && mixes[k].fader_offset + 16 <= n);
  }
  ptxread::read_mix_lanes(b, n, mixes);
  for (const ptxread::TrackMix& m : mixes) check(m.control_runs >= 0 && m.control_runs <= static_cast<int32_t>(n));
  std::map<std::string, ptxread::MidiMute> mutes;
  ptxread::read_midi_mute_runs(b, n, mutes);
  std::vector<ptxread::MidiPatch> patches;
  ptxread::read_program_changes(b, n, rows, patches);
  check(patches.size() == rows.size());
  std::vector<ptxread::MidiRealtime> realtime;
  ptxread::read_midi_realtime(b, n, rows, realtime);
  check(realtime.size() == rows.size());
  ptxread::Entry2004 entry;
  entry.name = "Port 1";
  entry.has_id = true;
  std::vector<ptxread::MidiRoute> routes;
  ptxread::read_instrument_routing(b, n, rows, {entry}, routes);
}

void routing(const uint8_t* b, uint64_t n, const std::vector<ptxread::StripRow>& rows) {
  for (const ptxread::StripRow& r : rows) {
    const int state = ptxread::strip_control_state(b, n, r.start, r.end);
    check(state >= 0 && state <= 2);
    ptxread::RunGroups groups;
    ptxread::collect_260c_ranges(b, n, r.start, r.end, groups);
    for (uint64_t run : groups.loose) check(run >= r.start && run < r.end);
    for (const auto& g : groups.groups)
      for (uint64_t run : g) check(run >= r.start && run < r.end);
  }
  ptxread::IoPath path;
  path.id = 0x0000002200000011ull;
  path.kind = 2;
  std::vector<ptxread::StripRouting> out;
  ptxread::read_strip_routing(b, n, {path}, out);
  for (const ptxread::StripRouting& s : out) {
    check(s.strip_start < s.strip_end && s.strip_end <= n && s.name.size() <= 200);
    check(s.input_name.size() <= 80 && s.output_name.size() <= 80);
    for (const ptxread::SendRec& send : s.sends)
      check(send.holder_start > s.strip_start && send.holder_end <= s.strip_end && send.name.size() <= 80);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> exact(data, data + size);
  const uint8_t* b = exact.data();
  std::vector<ptxread::StripRow> rows;
  ptxread::read_strip_rows(b, size, rows);
  mix(b, size, rows);
  routing(b, size, rows);
  return 0;
}
