// Module setmix: the mix step. Each request is checked against the track's width, its panner
// read (the three lanes must be empty), its current values read from places that must agree,
// then the values written.
#include "mix/ptx_setmix.h"

#include "mix/ptx_panlaw.h"
#include "tracks/ptx_panner.h"
#include "mix/ptx_setmute.h"

namespace korrin::setmix {

namespace {
// Applies fader and pan requests to a session without changing its size. run loads one in-place
// edit, and for each request finds the track, reads its panner and current values, and writes the
// new ones into the same edit. Saving then yields OUT and the number of changed bytes, which has
// to stay within 14 for each value set.
constexpr std::uint64_t kBytesPerValue = 14;  // two i32 and an i16, and the fader's i32 at +74
// A request has four values but a strip only three places: the mono pan and the left knob share
// place 1. A track's width permits only one of the two.
constexpr std::uint32_t kPlaceIndex[] = {0, 1, 1, 2};
constexpr const char* kWhat[] = {"fader", "pan", "left knob", "right knob"};
}  // namespace

// Faders are held in tenths of a dB, so -35 on the track Bass with a pan of 20 gives
// "Bass=vol:-3.5,pan:20". Values that aren't set are left out.
std::string argument(const MixRequest& r) {
  std::vector<std::string> parts;
  if (r.set[0])
    parts.push_back("vol:" + (r.values[0] == kLevelMinusInf
                                  ? std::string("-inf")
                                  : signed_text(static_cast<double>(r.values[0]) / 10, 1)));
  const char* keys[] = {"pan:", "panl:", "panr:"};
  for (std::size_t k = 1; k < 4; ++k)
    if (r.set[k]) parts.push_back(keys[k - 1] + std::to_string(r.values[k]));
  return r.track + "=" + compat::join(parts, ",");
}

// Log lines are added as requests succeed, so after a refusal the log still holds those of the
// requests before it.
Bytes run(const Bytes& in, const std::vector<MixRequest>& requests, std::vector<std::string>& log) {
  InPlaceEdit edit;
  load_in_place(in, edit);
  std::uint64_t values_set = 0;
  for (const MixRequest& request : requests) {
    std::string label;
    const std::size_t t = track_named(edit, request.track, label);
    const bool stereo = edit.view.tracks[t].channels == 2;
    if (stereo && request.set[1])
      throw ex::Refuse{label + " is a stereo track: it has two knobs, panl and panr, and no pan"};
    if (!stereo && (request.set[2] || request.set[3]))
      throw ex::Refuse{label + " is a mono track: it has one pan, no panl or panr"};
    if (t >= edit.view.strips.size()) compat::crash("IndexError: list index out of range");
    const PannerRuns panner =
        read_panner(*edit.view.strips[t], label, kVolumeLane | kPanLane | kRightPanLane);
    std::array<std::int32_t, 3> held{};
    // All three places are read before the first write, so the log can quote the old values and a
    // disagreement stops the request before it changes anything.
    for (std::uint32_t i = 0; i < 3; ++i) held[i] = fader_places(panner, i, label, stereo);
    std::vector<std::string> changes;
    for (std::size_t k = 0; k < 4; ++k) {
      if (!request.set[k]) continue;
      const std::uint32_t place = kPlaceIndex[k];
      const std::int32_t value = request.values[k];
      put_value(panner, place, value);
      ++values_set;
      if (k == 0)
        changes.push_back("fader " + level_text(held[0]) + " -> " + level_text(value));
      else
        changes.push_back(std::string(kWhat[k]) + " " + std::to_string(held[place]) + " -> " +
                          std::to_string(value));
    }
    log.push_back(label + " (" + (stereo ? "stereo" : "mono") + "): " +
                  (changes.empty() ? std::string("nothing asked") : compat::join(changes, "; ")) +
                  "; each in its three places (0x1029 run, twice, and the lane's value; a fader "
                  "above +6.0 dB as Pro Tools splits it)");
  }
  std::uint64_t changed = 0;
  Bytes out = save_in_place(in, edit, changed);
  // A fader and a pan together may change up to 28 bytes. Fewer is normal, since bytes that
  // already had the right value don't count; with nothing set the bound is 0 and a single changed
  // byte is refused.
  const std::uint64_t bound = kBytesPerValue * values_set;
  if (changed > bound)
    throw ex::Refuse{std::to_string(changed) +
                     " byte(s) differ between IN and OUT, more than the " + std::to_string(bound) +
                     " the values asked for can take"};
  log.push_back(std::to_string(changed) +
                " byte(s) of the unscrambled file differ between IN and OUT (at most 14 per "
                "value: two i32 and an i16, and for a fader the i32 at +74); every other byte, "
                "size, the pointer and the index are IN's");
  return out;
}

}  // namespace korrin::setmix
