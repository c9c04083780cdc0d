// Module panner: the panner's form and the value places.
#include "tracks/ptx_panner.h"

#include <algorithm>
#include <string>
#include <vector>

#include "runtime/ptx_compat.h"

namespace korrin {

namespace {
constexpr const char* kListIndex = "IndexError: list index out of range";
constexpr const char* kRawParts = "AttributeError: 'Raw' object has no attribute 'parts'";
constexpr const char* kI16 = "struct.error: 'h' format requires -32768 <= number <= 32767";
// The texts that open with a colon are appended by with() to the caller's context, so they read as
// one sentence only after it. They go out as ex::Refuse, while the "IndexError" and "struct.error"
// style texts go to compat::crash.
constexpr const char* kNoSlot = ": no 0x260d in the strip's 0x261b";
constexpr const char* kSlotIds = ": the first 0x260d holds %s, not what an audio strip's does";
constexpr const char* kValueRun =
    ": the 0x1029 of the first 0x260d does not start with a 279-byte run";
constexpr const char* kLaneForm =
    ": the %s lane is not one 30-byte run (it holds breakpoints, or is of another form)";
constexpr const char* kPanBlockLanes = ": panner block %lu does not hold 1 or 14 lanes";
constexpr const char* kLaneBreakpoints = ": the %s lane holds breakpoints (automation was not taught)";
// Indexed by the same number as the lane array, the place tables and the bits of read_panner's
// mask: 0 volume, 1 pan, 2 right pan. A change of order has to be made in all of them.
constexpr const char* kLaneNames[] = {"volume", "pan", "right pan"};
constexpr const char* kFaderDisagree =
    ": the places of its fader hold %ld (0x1029 +1), %ld (+74), %ld (+87) and %ld (the lane): "
    "not the form Pro Tools writes";
constexpr const char* kPanDisagree = ": the three places of its %s hold %ld, %ld and %ld";
constexpr const char* kPanDisagreeWhere = " (0x1029 +%lu, +%lu, the lane): they do not agree";
constexpr std::int32_t kStripHead = 0x261b;

constexpr std::int32_t kSlot = 0x260d;
constexpr std::int32_t kValues = 0x1029;
constexpr std::int32_t kLane = 0x260a;
constexpr std::int32_t kPanBlockId = 0x260c;
// The ids a slot's child blocks must have, in this exact order. The two forms differ only in the
// 0x260e after the 0x1029; both hold two 0x260c, which read_panner relies on when it fills its
// three-element lane array.
constexpr std::int32_t kWithOutput[] = {0x1029, 0x260e, 0x260a, 0x260a, 0x260a,
                                        0x260c, 0x260c, 0x260a, 0x485a};
constexpr std::int32_t kWithoutOutput[] = {0x1029, 0x260a, 0x260a, 0x260a,
                                           0x260c, 0x260c, 0x260a, 0x485a};
constexpr std::size_t kValueRunLength = 279;
constexpr std::size_t kLaneLength = 30;
// The lanes a panner block 0x260c holds: one in a strip's main output, as every real session
// here and the generated templates hold it; fourteen in a send slot.
constexpr std::size_t kMainOutputLanes = 1;
constexpr std::size_t kSendSlotLanes = 14;
// A u16 in the lane's run; read_panner accepts the lane only when it is zero.
constexpr std::uint64_t kBreakpointsAt = 16;
// A signed 16-bit value, so it covers bytes 26 and 27 of the 30-byte run.
constexpr std::uint64_t kLaneValueAt = 26;

// The places of each value in the value run, and the fader's cap and its rest.
constexpr std::uint64_t kFirstPlace[] = {1, 13, 41};
// Pairs with kFirstPlace by index; each place is a 32-bit little-endian integer. The furthest one
// ends at byte 130, well inside the 279 bytes read_panner demands.
constexpr std::uint64_t kSecondPlace[] = {87, 99, 127};
constexpr std::uint64_t kFaderRestAt = 74;
constexpr std::int32_t kFaderCap = 60;

std::string with(std::string_view context, const std::string& text) {
  return std::string(context) + text;
}

// The size is compared first because std::equal takes its length from the blocks and would
// otherwise read past the end of ids.
bool same_ids(const std::vector<Node*>& blocks, const std::int32_t* ids, std::size_t count) {
  return blocks.size() == count &&
         std::equal(blocks.begin(), blocks.end(), ids,
                    [](const Node* b, std::int32_t id) { return b->ctype == id; });
}

// Four bytes replace four, so the run keeps its length and the other places keep their offsets. A
// negative value is stored in two's complement: -100 becomes 9c ff ff ff.
void put_u32(Bytes& run, std::uint64_t at, std::int64_t value) {
  run.replace(at, 4, compat::pack_u32_le(static_cast<std::uint32_t>(value)));
}
}  // namespace

// Goes from the holder's first part to its first 0x260d, checks the form of that slot and hands
// out pointers to the runs themselves, so a later put_value edits the tree directly. Bit k of
// lanes asks for lane k: 5 asks for volume and right pan. A lane that is not asked for is neither
// checked for its run form nor set here.
PannerRuns read_panner(const Node& holder, std::string_view context, std::uint32_t lanes) {
  if (holder.parts.empty()) compat::crash(kListIndex);
  const Node& head = *holder.parts[0];
  if (!head.is_block()) compat::crash(kRawParts);
  const std::vector<Node*> slots = ptxtree::children_with_id(head, kSlot);
  if (slots.empty()) throw ex::Refuse{with(context, kNoSlot)};
  const std::vector<Node*> blocks = ptxtree::child_blocks(*slots[0]);
  // Settling the full id sequence here is what lets the code below take blocks[0] as the value
  // block and count on two panner blocks.
  if (!same_ids(blocks, kWithOutput, std::size(kWithOutput)) &&
      !same_ids(blocks, kWithoutOutput, std::size(kWithoutOutput))) {
    std::vector<std::string> ids;
    for (const Node* b : blocks) ids.push_back(compat::format("%04lx", b->ctype));
    throw ex::Refuse{with(context, compat::format(kSlotIds, compat::join(ids, " ")))};
  }
  PannerRuns p;
  const Node& values = *blocks[0];
  if (values.parts.empty() || values.parts[0]->is_block() ||
      values.parts[0]->data.size() != kValueRunLength)
    throw ex::Refuse{with(context, kValueRun)};
  p.value_run = values.parts[0];

  // The volume lane is the slot's first 0x260a; the pan and right pan lanes are the first
  // 0x260a of the first and of the second panner block 0x260c, each of which holds lanes only,
  // one or fourteen of them.
  const Node* lane_blocks[3] = {nullptr, nullptr, nullptr};
  std::vector<Node*> pan_blocks;
  for (Node* b : blocks) {
    if (b->ctype == kLane && lane_blocks[0] == nullptr) lane_blocks[0] = b;
    if (b->ctype == kPanBlockId) pan_blocks.push_back(b);
  }
  for (std::size_t k = 0; k < pan_blocks.size(); ++k) {
    const std::vector<Node*> inside = ptxtree::child_blocks(*pan_blocks[k]);
    const bool lanes_only = std::all_of(inside.begin(), inside.end(),
                                        [](const Node* b) { return b->ctype == kLane; });
    // Besides fixing the form, the size test ensures that inside[0] exists.
    if (!lanes_only || (inside.size() != kMainOutputLanes && inside.size() != kSendSlotLanes))
      throw ex::Refuse{with(context, compat::format(kPanBlockLanes, k + 1))};
    // Shifted by one because element 0 is the volume lane: the first panner block fills pan, the
    // second right pan.
    lane_blocks[k + 1] = inside[0];
  }
  Node** answers[] = {&p.volume_lane, &p.pan_lane, &p.right_pan_lane};
  for (std::size_t k = 0; k < 3; ++k) {
    if ((lanes & (1u << k)) == 0) continue;
    const Node* lane_block = lane_blocks[k];
    if (lane_block == nullptr) throw ex::Refuse{with(context, compat::format(kLaneForm, kLaneNames[k]))};
    const Node& lane = *lane_block;
    if (lane.parts.size() != 1 || lane.parts[0]->is_block() ||
        lane.parts[0]->data.size() != kLaneLength)
      throw ex::Refuse{with(context, compat::format(kLaneForm, kLaneNames[k]))};
    // A lane with breakpoints is refused because its value is not the single one that fader_places
    // and put_value handle.
    if (compat::struct_unpack_u16_le(lane.parts[0]->data, kBreakpointsAt) != 0)
      throw ex::Refuse{with(context, compat::format(kLaneBreakpoints, kLaneNames[k]))};
    *answers[k] = lane.parts[0];
  }
  return p;
}

// Returns the value only when the copies in the value run agree with the lane's. The lane must
// have been asked for in read_panner, since a null lane crashes here.
std::int32_t fader_places(const PannerRuns& panner, std::uint32_t index, std::string_view context,
                          bool stereo) {
  Node* lanes[] = {panner.volume_lane, panner.pan_lane, panner.right_pan_lane};
  if (index > 2 || lanes[index] == nullptr || panner.value_run == nullptr) compat::crash(kListIndex);
  const auto& run = panner.value_run->data;
  const std::int32_t first = compat::struct_unpack_i32_le(run, kFirstPlace[index]);
  const std::int32_t second = compat::struct_unpack_i32_le(run, kSecondPlace[index]);
  // The cast through int16_t restores the sign: bytes 9c ff read as 65436 and become -100,
  // comparable with the 32-bit places.
  const std::int32_t lane =
      static_cast<std::int16_t>(compat::struct_unpack_u16_le(lanes[index]->data, kLaneValueAt));
  // The fader is stored whole at +87 and in the lane, and split between +1 (up to the cap of 60)
  // and +74 (what exceeds it). A value of 75 must stand as 60, 15, 75 and 75; -100 as -100, 0,
  // -100 and -100.
  if (index == 0) {
    const std::int32_t rest = compat::struct_unpack_i32_le(run, kFaderRestAt);
    if (second == lane && first == std::min(second, kFaderCap) &&
        rest == (second < kFaderCap ? 0 : second - kFaderCap))
      return lane;
    throw ex::Refuse{with(context, compat::format(kFaderDisagree, first, rest, second, lane))};
  }
  // With stereo set, a zero second place is accepted too: -40, 0 and a lane of -40 give -40, while
  // the same numbers without stereo are refused.
  if (first == lane && (second == lane || (stereo && second == 0))) return lane;
  throw ex::Refuse{with(context,
                        compat::format(kPanDisagree, index == 1 ? "pan" : "panr", first, second,
                                       lane) +
                            compat::format(kPanDisagreeWhere, kFirstPlace[index],
                                           kSecondPlace[index]))};
}

// With given, the block itself is searched for slots; otherwise its first 0x261b is. The result
// may be empty, which the caller has to handle.
std::vector<Node*> panner_blocks(Node& block, bool given) {
  if (given) return ptxtree::children_with_id(block, kSlot);
  const std::vector<Node*> heads = ptxtree::children_with_id(block, kStripHead);
  if (heads.empty()) compat::crash(kListIndex);
  return ptxtree::children_with_id(*heads[0], kSlot);
}

// Returns the volume lane's run together with the slot it came from. Unlike read_panner it checks
// neither the run's length nor its breakpoints, so a caller cannot assume 30 bytes or a single
// value.
VolumeLane volume_lane_block(Node& block, bool given, std::string_view context) {
  const std::vector<Node*> heads =
      given ? std::vector<Node*>{&block} : ptxtree::children_with_id(block, kStripHead);
  // Exactly one head is required, where panner_blocks takes the first of several.
  if (heads.size() != 1)
    throw ex::Refuse{with(context, compat::format(": %lu 0x261b", heads.size()))};
  const std::vector<Node*> slots = ptxtree::children_with_id(*heads[0], kSlot);
  if (slots.empty()) throw ex::Refuse{with(context, ": no 0x260d")};
  const std::vector<Node*> lanes = ptxtree::children_with_id(*slots[0], kLane);
  if (lanes.empty() || lanes[0]->parts.size() != 1 || lanes[0]->parts[0]->is_block())
    throw ex::Refuse{with(context, ": the volume lane is not one run")};
  return {lanes[0]->parts[0], slots[0]};
}

// Returns the lane blocks, not their runs, one for each 0x260c of the first slot and in that
// order. A slot without a 0x260c gives an empty list.
std::vector<Node*> pan_lane_blocks(Node& block, bool given) {
  const std::vector<Node*> slots = panner_blocks(block, given);
  if (slots.empty()) throw ex::Refuse{"no 0x260d"};
  std::vector<Node*> out;
  for (Node* pan_block : ptxtree::children_with_id(*slots[0], kPanBlockId)) {
    const std::vector<Node*> lanes = ptxtree::children_with_id(*pan_block, kLane);
    if (lanes.empty() || lanes[0]->parts.size() != 1 || lanes[0]->parts[0]->is_block())
      throw ex::Refuse{"a panner block's first lane is not one run"};
    out.push_back(lanes[0]);
  }
  return out;
}

namespace setmix {

// Writes the places that fader_places compares, so both must change together. For pan and right
// pan the second place always gets the value as well, which reads back with or without stereo.
void put_value(const PannerRuns& panner, std::uint32_t index, std::int32_t value) {
  Node* lanes[] = {panner.volume_lane, panner.pan_lane, panner.right_pan_lane};
  if (index > 2 || lanes[index] == nullptr || panner.value_run == nullptr) compat::crash(kListIndex);
  Bytes& run = panner.value_run->data;
  put_u32(run, kSecondPlace[index], value);
  if (index == 0) {
    put_u32(run, kFirstPlace[0], std::min(value, kFaderCap));
    // Taking the larger of value and cap first keeps the rest from going negative: 75 leaves 15,
    // while 60 and -100 leave 0.
    put_u32(run, kFaderRestAt, std::max(value, kFaderCap) - kFaderCap);
  } else {
    put_u32(run, kFirstPlace[index], value);
  }
  // The lane has two bytes where the run's places have four, so 40000 fits the run but not the
  // lane and ends in a crash instead of being cut short.
  if (value < -32768 || value > 32767) compat::crash(kI16);
  lanes[index]->data.replace(kLaneValueAt, 2,
                             compat::pack_uint_le(static_cast<std::uint16_t>(value), 2));
}

}  // namespace setmix
}  // namespace korrin
