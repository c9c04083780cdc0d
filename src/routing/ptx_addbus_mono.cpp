// The mono aux bus step: mono aux tracks fed by one-channel paths of the I/O setup.
#include <cstddef>

#include "tracks/ptx_addaux.h"
#include "routing/ptx_addbus.h"
#include "runtime/ptx_compat.h"
#include "mix/ptx_panlaw.h"
#include "tracks/ptx_panner.h"
#include "session/ptx_ptxtree.h"
#include "session/ptx_sessread.h"

namespace korrin::addbus {

namespace {

using compat::format;
using compat::repr_bytes;

// ---------------------------------------------------------------------------------------------
// Texts.

constexpr std::string_view kPtxError = "ptxtree.PtxError: ";
constexpr std::string_view kIndexModel = "index_model: ";
constexpr std::string_view kStruct = "struct.error: ";
constexpr std::string_view kSerialize = "serialize: ";
constexpr std::string_view kNoRoundTrip = "the session does not round-trip through the index model";
constexpr const char* kNotInList = "ValueError: %s is not in list";
constexpr const char* kNotMonoAux = "%s is not a mono aux track";
constexpr const char* kNoPath = "the I/O setup declares no one-channel path %s";
constexpr std::string_view kNoRunAfter = "the aux strip's 0x261b has no run after its last 0x260d";
constexpr const char* kInputNotEmpty = "the input field of %s is not the empty form taught";
constexpr const char* kRecordMuted = "the main output's record of %s is not unmuted at +5 and +91";
constexpr const char* kLaneMuted = "the second lane of %s is not unmuted at +26";
constexpr const char* kReadBackMute = "read back, %s is not %s";
constexpr const char* kReadBackInput = "read back, the input of %s is not %s";
constexpr const char* kReadBackMix = "read back, %s holds pan %ld and fader %ld";
constexpr const char* kReadBackAsked = ", not %ld and %ld";
constexpr std::string_view kIndexError = "IndexError: list index out of range";
constexpr std::string_view kShort28 =
    "struct.error: unpack_from requires a buffer of at least 28 bytes";
constexpr const char* kNote = "aux %s: input %s, pan %ld, fader %s";

constexpr std::int32_t kStripGroup = 0x261b;
constexpr std::int32_t kSlot = 0x260d;
constexpr std::int32_t kLane = 0x260a;
// The input field starts here with a length-prefixed name, then four bytes, the 12-byte path id
// and two closing bytes. With an empty name that is 4 + 4 + 12 + 2 = 22 bytes, so the empty field
// runs from 53 up to 75.
constexpr std::size_t kInputAt = 53;
constexpr std::size_t kInputEnd = 75;  // one past the last byte of the empty input
// One byte more than the empty field's end, so the run must go on after the field.
constexpr std::size_t kShortestInputRun = 76;
constexpr std::size_t kMuteAt = 5;
constexpr std::size_t kMuteAgainAt = 91;
// Two bytes are read here, which is why the lane needs 26 + 2 = 28 bytes.
constexpr std::size_t kLaneValueAt = 26;

std::string quoted(const std::string& text) { return compat::repr_str(compat::utf8_clean(text)); }

// The strip of the first track of that name.
std::size_t track_named(const std::vector<NameListEntry>& entries, const std::string& name) {
  // The first match wins when several tracks share the name. The index serves for the entries and
  // the strips alike, so both must come from the same track_table call.
  for (std::size_t i = 0; i < entries.size(); ++i)
    if (entries[i].name == name) return i;
  compat::crash(format(kNotInList, repr_bytes(name)));
}

// The second lane of the aux's main output, its first part holding at least 28 bytes.
Bytes& mute_lane_bytes(const Node& strip) {
  // Only the first 0x260d of the group is searched, and the second 0x260a in it is the one wanted.
  // The reference returned points into the tree, so a write through it goes out with the next
  // serialisation.
  const Node* group = ptxtree::first_child_with_id(strip, kStripGroup);
  const Node* slot = ptxtree::first_child_with_id(*group, kSlot);
  const std::vector<Node*> lanes = ptxtree::children_with_id(*slot, kLane);
  if (lanes.size() < 2) compat::crash(std::string(kIndexError));
  Bytes& bytes = ptxtree::raw_data(*ptxtree::part_at(*lanes[1], 0));
  if (bytes.size() < kLaneValueAt + 2) compat::crash(std::string(kShort28));
  return bytes;
}

// Shows that the tree can be written back byte for byte before it is edited. The steps build on
// each other: the parse must cover the bytes, the model is taken from the tree and installed, and
// the result is compared with what was loaded. Each step that fails has its own message prefix.
void prove(Tree& tree, const Bytes& in) {
  Bytes plain;
  ptxtree::load_or_raise(tree, in, plain);
  std::uint64_t end = 0;
  std::string reason;
  if (!tree.coverage(end, reason)) compat::crash(std::string(kPtxError) + reason);
  IndexModel model;
  if (!index_model(tree, model, reason)) compat::crash(std::string(kIndexModel) + reason);
  if (!index_install(tree, model, reason)) compat::crash(std::string(kStruct) + reason);
  Bytes again;
  if (!ptxtree::serialize_and_scramble(tree, again, reason))
    compat::crash(std::string(kSerialize) + reason);
  if (again != in) compat::refuse(kNoRoundTrip);
}

// Sets the input, pan, fader and mute of one new mono aux track.
void set_one(const std::vector<NameListEntry>& entries, const std::vector<Node*>& strips,
             const std::vector<IoPathName>& paths, const MonoAuxSpec& request) {
  // Edits the tree in place and saves nothing. A refusal half way leaves a partly edited tree,
  // which does no harm because add_mono_bus serialises only after every request has gone through.
  const std::size_t at = track_named(entries, request.name);
  const std::string shown = repr_bytes(request.name);
  Node& strip = *strips[at];
  if (entries[at].kind != kTrackAux || strip.ctype != kStripAux || entries[at].channels != 1)
    compat::refuse(format(kNotMonoAux, shown));
  const IoPathName* source = nullptr;
  // Name and channel count must both fit, so a stereo path of the same name is passed over and the
  // search goes on.
  for (const IoPathName& path : paths)
    if (path.name == request.source && path.channels == 1) {
      source = &path;
      break;
    }
  if (source == nullptr) compat::refuse(format(kNoPath, repr_bytes(request.source)));

  Node* group = ptxtree::first_child_with_id(strip, kStripGroup);
  const std::vector<Node*> slots = ptxtree::children_with_id(*group, kSlot);
  if (slots.empty()) compat::crash(std::string(kIndexError));
  // The input lies in the raw run directly after the last 0x260d. Its place is counted from that
  // block because the number of slots before it can differ.
  const std::uint64_t after = ptxtree::index_of_part(*group, slots.back()) + 1;
  if (after >= group->parts.size() || group->parts[after]->is_block()) compat::refuse(kNoRunAfter);
  Bytes& run = group->parts[after]->data;
  // The size is tested first so that the reads at 2 and 53 stay inside the run. All 22 bytes of
  // the field must be zero, so an input that is already set is refused and not overwritten.
  const bool empty_form = run.size() >= kShortestInputRun && run.compare(0, 2, "\x01\x01") == 0 &&
                          compat::struct_unpack_u16_le(run, 2) == 10 &&
                          run.compare(kInputAt, kInputEnd - kInputAt,
                                      Bytes(kInputEnd - kInputAt, '\0')) == 0;
  if (!empty_form) compat::refuse(format(kInputNotEmpty, shown));
  // Replaces the 22 empty bytes, keeping the four that stood after the empty name. A five-letter
  // name packs to 9 bytes, so the field becomes 9 + 4 + 12 + 2 = 27 bytes and the run grows by 5.
  // The literal needs its explicit length, since it starts with a zero byte.
  run = run.substr(0, kInputAt) + pack_pt_string(request.source) + run.substr(kInputAt + 4, 4) +
        source->id + Bytes("\0\x01", 2) + run.substr(kInputEnd);

  const PannerRuns panner =
      read_panner(strip, "aux " + request.name, kVolumeLane | kPanLane | kRightPanLane);
  // Place 0 is the fader and place 1 the pan, as in the read-back. A level of 0 means no request,
  // so the new track's fader stays; the pan is written even when it is 0.
  if (request.level != 0) setmix::put_value(panner, 0, request.level);
  setmix::put_value(panner, 1, request.pan);
  if (request.muted) {
    Bytes& record = panner.value_run->data;
    // Mute is held in three places: two bytes of this record and a 16-bit value in the second
    // lane. Each must read unmuted before it is set, so an unexpected layout is refused.
    if (compat::byte_at(record, kMuteAt) != 0 || compat::byte_at(record, kMuteAgainAt) != 0)
      compat::refuse(format(kRecordMuted, shown));
    record[kMuteAt] = 1;
    record[kMuteAgainAt] = 1;
    Bytes& lane = mute_lane_bytes(strip);
    if (compat::struct_unpack_u16_le(lane, kLaneValueAt) != 0)
      compat::refuse(format(kLaneMuted, shown));
    lane.replace(kLaneValueAt, 2, compat::struct_pack_u16_le(1));
  }
}

// Whether the run after the strip's last 0x260d holds the input the step wrote: the path's
// name at +53, the path's id after the four bytes that follow it, then 00 01.
bool input_is(const Node& strip, const IoPathName& path) {
  // Missing blocks give false here where set_one would crash or refuse, so the caller can report
  // them all as one read-back failure.
  const Node* group = ptxtree::first_child_with_id(strip, kStripGroup);
  if (group == nullptr) return false;
  const std::vector<Node*> slots = ptxtree::children_with_id(*group, kSlot);
  if (slots.empty()) return false;
  const std::uint64_t after = ptxtree::index_of_part(*group, slots.back()) + 1;
  if (after >= group->parts.size() || group->parts[after]->is_block()) return false;
  const auto& run = group->parts[after]->data;
  const Bytes want = pack_pt_string(path.name);
  // For a packed name of 9 bytes the id is looked for at 53 + 9 + 4 = 66. The four bytes between
  // are not compared.
  const std::size_t id_at = kInputAt + want.size() + 4;
  return run.size() >= id_at + path.id.size() + 2 && run.compare(kInputAt, want.size(), want) == 0 &&
         run.compare(id_at, path.id.size(), path.id) == 0 &&
         run.compare(id_at + path.id.size(), 2, Bytes("\0\x01", 2)) == 0;
}

}  // namespace

Bytes add_mono_bus(const Bytes& in, const std::vector<MonoAuxSpec>& requests,
                   std::vector<std::string>& log) {
  Bytes bytes = in;
  // All tracks are made before any is set, since add_aux takes and returns whole sessions. Node
  // pointers taken between two calls would belong to a tree that no longer matches the bytes.
  for (const MonoAuxSpec& request : requests) {
    addaux::AuxTrackReport report;
    bytes = addaux::add_aux(bytes, request.name, 1, report);
  }

  Tree tree;
  // What is proved is the session with the new tracks in it, the same bytes the edits below start
  // from.
  prove(tree, bytes);
  std::vector<NameListEntry> entries;
  std::vector<Node*> strips;
  sessread::track_table(tree, entries, strips);
  const std::vector<IoPathName> paths = sessread::io_path_names(tree);
  std::vector<std::string> lines;
  for (const MonoAuxSpec& request : requests) {
    set_one(entries, strips, paths, request);
    std::string line =
        format(kNote, quoted(request.name), quoted(request.source), request.pan, level_text(request.level));
    if (request.muted) line += ", MUTED";
    lines.push_back(std::move(line));
  }
  Bytes out;
  std::string reason;
  if (!ptxtree::serialize_and_scramble(tree, out, reason))
    compat::crash(std::string(kSerialize) + reason);

  // The checks run on a fresh parse of OUT, so they test what was really written and not the
  // edited nodes still in memory.
  Tree back;
  Bytes back_plain;
  ptxtree::load_or_raise(back, out, back_plain);
  sessread::track_table(back, entries, strips);
  const std::vector<IoPathName> back_paths = sessread::io_path_names(back);
  for (const MonoAuxSpec& request : requests) {
    const std::size_t at = track_named(entries, request.name);
    const Node& strip = *strips[at];
    const std::string context = "aux " + request.name;
    const PannerRuns panner = read_panner(strip, context, kVolumeLane | kPanLane | kRightPanLane);
    const IoPathName* source = nullptr;
    for (const IoPathName& path : back_paths)
      if (path.name == request.source && path.channels == 1) {
        source = &path;
        break;
      }
    if (source == nullptr || !input_is(strip, *source))
      compat::refuse(format(kReadBackInput, repr_bytes(request.name), repr_bytes(request.source)));
    const std::int32_t pan = fader_places(panner, 1, context, false);
    const std::int32_t fader = fader_places(panner, 0, context, false);
    // With no level asked, any fader passes, and the message then repeats the fader read as the
    // one wanted.
    if (pan != request.pan || (request.level != 0 && fader != request.level))
      compat::refuse(format(kReadBackMix, repr_bytes(request.name), pan, fader) +
                     format(kReadBackAsked, request.pan, request.level != 0 ? request.level : fader));
    const Bytes& lane = mute_lane_bytes(strip);
    const std::uint32_t want = request.muted ? 1 : 0;
    const auto& record = panner.value_run->data;
    // An unmuted request is checked too: all three places must then hold 0.
    const bool right = compat::byte_at(record, kMuteAt) == want &&
                       compat::byte_at(record, kMuteAgainAt) == want &&
                       compat::struct_unpack_u16_le(lane, kLaneValueAt) == want;
    if (!right)
      compat::refuse(
          format(kReadBackMute, repr_bytes(request.name), request.muted ? "muted" : "unmuted"));
  }
  // The caller's log grows only once every track has read back right, so a refusal leaves it as it
  // was.
  log.insert(log.end(), lines.begin(), lines.end());
  return out;
}

}  // namespace korrin::addbus
