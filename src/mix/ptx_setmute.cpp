// Module setmute: the in-place frame (proving load, view, same-length write, byte count) and
// the mute step on it.
#include "mix/ptx_setmute.h"

#include "tracks/ptx_stripforms.h"

namespace korrin {

namespace {
constexpr const char* kListIndex = "IndexError: list index out of range";
constexpr const char* kRawParts = "AttributeError: 'Raw' object has no attribute 'parts'";
constexpr const char* kMutePlaces =
    " (0x260d > 0x1029 +5 and +91, the second 0x260d > 0x260a +26)";
}  // namespace

// Order matters: the tree and its plain bytes must both be loaded before the view is read from
// them. The plain bytes also stay in the edit as the baseline that save_in_place compares against.
void load_in_place(const Bytes& in, InPlaceEdit& edit) {
  ptxtree::load_proven_why(edit.tree, in, edit.plain);
  edit.view.read(edit.tree, edit.plain, true, true);
  // emplace keeps an entry that is already there, so when two tracks share a name the lower index
  // stays and the later track cannot be reached by name.
  for (std::size_t i = 0; i < edit.view.tracks.size(); ++i)
    edit.first_of_name.emplace(edit.view.tracks[i].name, i);
}

// The map holds raw name bytes, so the lookup is by exact bytes; the cleaned repr serves the texts
// only. The label counts from one: index 0 is "track 1". On a refusal the label is left untouched.
std::size_t track_named(const InPlaceEdit& edit, std::string_view name, std::string& label) {
  const std::string shown = compat::repr_str(compat::utf8_clean(name));
  const auto found = edit.first_of_name.find(Bytes(name));
  if (found == edit.first_of_name.end()) throw ex::Refuse{"IN has no track named " + shown};
  label = "track " + std::to_string(found->second + 1) + " " + shown;
  return found->second;
}

// OUT is unscrambled again before the count, so the comparison is plain bytes against plain bytes.
// A caller must leave edit.plain as loaded, or the count no longer measures the edit.
Bytes save_in_place(const Bytes& in, InPlaceEdit& edit, std::uint64_t& changed) {
  Bytes out;
  std::string reason;
  if (!ptxtree::serialize_and_scramble(edit.tree, out, reason)) compat::crash("serialize: " + reason);
  if (out.size() != in.size()) throw ex::Refuse{"the file's length changed"};
  Bytes plain_out;
  if (!ptxtree::unscramble(out, plain_out, reason)) compat::crash("ptxtree.PtxError: " + reason);
  changed = 0;
  for (std::size_t i = 0; i < plain_out.size() && i < edit.plain.size(); ++i)
    if (plain_out[i] != edit.plain[i]) ++changed;
  return out;
}

namespace setmute {

Bytes run(const Bytes& in, const std::vector<MuteRequest>& requests, std::vector<std::string>& log) {
  InPlaceEdit edit;
  load_in_place(in, edit);
  std::uint64_t tracks_changed = 0;
  for (const MuteRequest& request : requests) {
    std::string label;
    const std::size_t t = track_named(edit, request.track, label);
    // Strips are looked up with the track's own index, so the view's strips and tracks must run in
    // the same order.
    if (t >= edit.view.strips.size()) compat::crash(kListIndex);
    const Node& strip = *edit.view.strips[t];
    if (!strip.is_block()) compat::crash(kRawParts);
    if (strip.parts.empty()) compat::crash(kListIndex);
    const StripMute mute = read_strip_mute(*strip.parts[0], label);
    const std::uint8_t want = request.mute ? 1 : 0;
    // A track already in the wanted state is skipped before the counter moves, so it adds nothing
    // to the total expected at the end.
    if (mute.state == want) {
      log.push_back(label + ": already " + (request.mute ? "muted" : "not muted") +
                    ", nothing written");
      continue;
    }
    // One byte is replaced at each place and nothing is inserted, which is what keeps the length
    // that save_in_place checks.
    for (const MutePlace& place : mute.places) place.run->data[place.offset] = static_cast<char>(want);
    ++tracks_changed;
    const bool stereo = edit.view.tracks[t].channels == 2;
    log.push_back(label + " (" + (stereo ? "stereo" : "mono") + "): " +
                  (request.mute ? "MUTED" : "unmuted") + "; three bytes " +
                  std::to_string(mute.state) + " -> " + std::to_string(want) + kMutePlaces);
  }
  std::uint64_t changed = 0;
  Bytes out = save_in_place(in, edit, changed);
  // Two changed tracks must give exactly 6 differing bytes; any other count refuses the edit
  // before OUT is returned.
  if (changed != 3 * tracks_changed)
    throw ex::Refuse{std::to_string(changed) + " byte(s) differ between IN and OUT, expected " +
                     std::to_string(3 * tracks_changed)};
  log.push_back(std::to_string(changed) +
                " byte(s) of the unscrambled file differ between IN and OUT (three per track "
                "changed); every other byte, size, the pointer and the index are IN's");
  return out;
}

}  // namespace setmute
}  // namespace korrin
