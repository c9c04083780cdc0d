// The aux fader step.
#include "routing/ptx_auxmix.h"

#include <vector>

#include "tracks/ptx_panner.h"
#include "runtime/ptx_compat.h"
#include "session/ptx_ptxtree.h"
#include "session/ptx_sessread.h"

namespace korrin::auxmix {

namespace {

using compat::format;

// Edits one strip inside a loaded tree and then checks the saved result. set_aux_mix finds the
// strip by name, writes fader, knobs and mute through the runs that read_panner finds in it, saves
// the tree to bytes and loads those bytes into a second tree. There it reads the strip at the same
// index and compares it with the request. A refusal at any point leaves the caller with IN and no
// output.
constexpr std::string_view kStep = "the aux's fader";
constexpr const char* kNotThere = "the aux track %s is not in the session";
constexpr const char* kNamedTwice = "%ld tracks are named %s: the aux track to set is not one";
constexpr const char* kNotAux = "%s is not an aux strip";
constexpr const char* kOtherFader = "the aux track %s, read back, holds another fader";
constexpr const char* kOtherKnobs = "the aux track %s, read back, holds other knobs";
constexpr const char* kOtherMute = "the aux track %s, read back, is not %s";
constexpr std::string_view kIndexError = "IndexError: list index out of range";
constexpr std::string_view kShort28 = "struct.error: pack_into requires a buffer of at least 28 bytes";

constexpr std::int32_t kHead = 0x261b;
constexpr std::int32_t kSlot = 0x260d;
constexpr std::int32_t kLane = 0x260a;
constexpr std::uint32_t kAllLanes = kVolumeLane | kPanLane | kRightPanLane;
// The mute stands in three places: two single bytes of the level record, at 5 and 91, and a
// two-byte value in the mute lane. A change to one must be made to all three, or the read-back
// refuses.
constexpr std::size_t kMuteAt = 5;
constexpr std::size_t kMuteAgainAt = 91;
constexpr std::size_t kLaneValueAt = 26;

// The mute lane's bytes: the second 0x260a of the strip's first 0x261b's first 0x260d.
Bytes& mute_lane(const Node& strip) {
  const Node* head = ptxtree::first_child_with_id(strip, kHead);
  const Node* slot = ptxtree::first_child_with_id(*head, kSlot);
  const std::vector<Node*> lanes = ptxtree::children_with_id(*slot, kLane);
  if (lanes.size() < 2) compat::crash(std::string(kIndexError));
  Bytes& bytes = ptxtree::raw_data(*ptxtree::part_at(*lanes[1], 0));
  // The value takes bytes 26 and 27, so 28 bytes is the shortest run that the replace and the
  // unpack in set_aux_mix can work on.
  if (bytes.size() < kLaneValueAt + 2) compat::crash(std::string(kShort28));
  return bytes;
}

// The one track of the name; refused unless exactly one bears it.
std::size_t aux_at(const std::vector<NameListEntry>& entries, const std::string& name,
                   const std::string& shown) {
  std::int64_t count = 0;
  std::size_t at = 0;
  for (std::size_t i = 0; i < entries.size(); ++i)
    if (entries[i].name == name) {
      // The first match alone sets the index, but the loop counts on, so that the refusal can say
      // how many tracks share the name.
      if (count == 0) at = i;
      ++count;
    }
  if (count == 0) compat::refuse(format(kNotThere, shown));
  if (count != 1) compat::refuse(format(kNamedTwice, count, shown));
  return at;
}

}  // namespace

Bytes set_aux_mix(const Bytes& in, const AuxMix& mix) {
  Tree tree;
  ptxtree::load_proven_session_for(in, tree, kStep);
  std::vector<NameListEntry> entries;
  std::vector<Node*> strips;
  sessread::track_table(tree, entries, strips);
  const std::string shown = compat::repr_os_str(mix.name);
  const std::size_t at = aux_at(entries, mix.name, shown);
  Node& strip = *strips[at];
  if (strip.ctype != kStripAux) compat::refuse(format(kNotAux, shown));
  const std::string context = "aux " + shown;
  // These runs belong to the tree: what is written through them below is what save_or_refuse
  // saves.
  const PannerRuns panner = read_panner(strip, context, kAllLanes);
  if (mix.fader != 0) setmix::put_value(panner, 0, mix.fader);
  if (mix.knobs_set) {
    setmix::put_value(panner, 1, mix.left_knob);
    setmix::put_value(panner, 2, mix.right_knob);
  }
  if (mix.muted) {
    Bytes& record = panner.value_run->data;
    record[kMuteAgainAt] = 1;
    record[kMuteAt] = 1;
    // Two bytes replace two bytes (01 00), so the lane keeps its length and what follows keeps its
    // place.
    mute_lane(strip).replace(kLaneValueAt, 2, compat::struct_pack_u16_le(1));
  }
  Bytes out = ptxtree::save_or_refuse(tree, kStep);

  Tree back;
  Bytes plain;
  std::string reason;
  if (!ptxtree::load(out, plain, back, reason)) compat::refuse(std::string(kStep) + ": " + reason);
  sessread::track_table(back, entries, strips);
  // Writing values adds and removes no track, so the index found in IN serves for OUT as well.
  if (at >= strips.size()) compat::crash(std::string(kIndexError));
  const Node& again = *strips[at];
  const PannerRuns read = read_panner(again, "aux", kAllLanes);
  const std::int32_t fader = fader_places(read, 0, "aux", false);
  // The two knob results are dropped here; the values are compared further down, and only when
  // knobs were asked for.
  fader_places(read, 1, "aux", true);
  fader_places(read, 2, "aux", true);
  if (fader != mix.fader) compat::refuse(format(kOtherFader, shown));
  if (mix.knobs_set) {
    const PannerRuns knobs = read_panner(again, context, kPanLane | kRightPanLane);
    if (fader_places(knobs, 1, "aux", false) != mix.left_knob ||
        fader_places(knobs, 2, "aux", false) != mix.right_knob)
      compat::refuse(format(kOtherKnobs, shown));
  }
  // The mute read back too: both bytes of the level record and the mute lane.
  const auto& record = read.value_run->data;
  const std::uint8_t want = mix.muted ? 1 : 0;
  Bytes& lane = mute_lane(again);
  if (mix.muted && (compat::byte_at(record, kMuteAt) != want ||
                    compat::byte_at(record, kMuteAgainAt) != want ||
                    compat::struct_unpack_u16_le(lane, kLaneValueAt) != want))
    compat::refuse(format(kOtherMute, shown, "muted"));
  ptxtree::hand_off(out, plain, back);
  return out;
}

}  // namespace korrin::auxmix
