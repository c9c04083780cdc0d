// The send editor: one send into the first empty send slot, and the aux input it feeds.
#include "routing/ptx_addsend.h"

#include <algorithm>

#include "mix/ptx_panlaw.h"
#include "tracks/ptx_panner.h"
#include "routing/ptx_addbus.h"
#include "runtime/ptx_compat.h"
#include "session/ptx_ptxtree.h"
#include "session/ptx_sessread.h"
#include "session/ptx_templates.h"

namespace korrin::addsend {

namespace {

using compat::format;

constexpr const char* kTrackCount = "%ld tracks are named %s";
constexpr const char* kNotTrack = "%s is not an audio, an aux or an instrument track (kind %ld, strip 0x%04lx)";
constexpr const char* kWidth = "%s is %ld channel(s) wide";
constexpr std::string_view kStereoPan =
    "a send from a stereo track has two pan knobs, written hard left and right: no pan can be given";
constexpr const char* kNoPath = "IN's I/O setup declares no path named %s";
constexpr const char* kPathWidth =
    "path %s is %ld channel(s) wide: only a send to a two-channel bus was taught";
constexpr const char* kHeads = "the strip of %s holds %ld 0x261b";
constexpr const char* kSlots = "the strip of %s holds %ld 0x260d, not the main output and ten send slots";
constexpr const char* kOwnOutput = "%s is the main output of %s itself";
constexpr const char* kNoEmpty = "%s has no empty send slot of the form taught";
constexpr const char* kAlready = "%s already sends to %s (slot %ld)";
constexpr std::string_view kLevelForm = "the template's level record or lane is not the form setmix writes";
constexpr std::string_view kSendForm = "the template's send is not post-fader, on, with a pan of its own";
// Texts that start with a Python exception name go to compat::crash and end as ex::Crash, while
// the plain sentences go to compat::refuse. Keep a new text on the side that matches how it is
// raised.
constexpr std::string_view kShort28 = "struct.error: pack_into requires a buffer of at least 28 bytes";
constexpr std::string_view kI16 = "struct.error: 'h' format requires -32768 <= number <= 32767";
constexpr std::string_view kIndexError = "IndexError: list index out of range";
constexpr std::string_view kHasPan = "the send to make stereo has a pan already";
constexpr std::string_view kKnobRange = "the knobs of a stereo send: -100 to 100";
constexpr std::string_view kKnobLane = "a pan lane of the send to make stereo is not at 0";
constexpr const char* kNotAux = "%s is not an aux track (kind %ld, strip 0x%04lx)";
constexpr const char* kAuxWidth = "%s is %ld channel(s) wide: only a stereo aux fed by a stereo bus was taught";
constexpr std::string_view kNoRun = "the aux strip's 0x261b has no run after its last 0x260d";
constexpr std::string_view kNotCounters = "the aux strip's run after the last 0x260d is not counters and an input";
constexpr const char* kHasInput =
    "%s has an input already, or its input field is not the empty form taught (%s)";
constexpr std::string_view kNoData = "AttributeError: 'Block' object has no attribute 'data'";
constexpr std::string_view kShort4 = "struct.error: unpack_from requires a buffer of at least 4 bytes";
constexpr std::string_view kShort2 = "struct.error: unpack_from requires a buffer of at least 2 bytes";
constexpr std::string_view kByteIndex = "IndexError: index out of range";
constexpr const char* kSlotNote =
    "send slot %ld of %s: the empty 0x260d (371 bytes) replaced by an assigned one naming path "
    "%ld %s";
constexpr const char* kAuxNote =
    "input of the aux %s: none -> %s (the name, the path id, and the byte after it 0 -> 2), %ld "
    "bytes longer";

constexpr std::int32_t kHead = 0x261b;
constexpr std::int32_t kSlot = 0x260d;
constexpr std::int32_t kPathRun = 0x260e;
constexpr std::int32_t kLevel = 0x1029;
constexpr std::int32_t kLane = 0x260a;
constexpr std::int32_t kPans = 0x260c;
constexpr std::int32_t kBusTable = 0x2603;
constexpr std::int32_t kBusEntry = 0x2602;
constexpr std::size_t kSendSlots = 10;
constexpr std::size_t kRecordLength = 279;
constexpr std::size_t kLaneLength = 30;
// The lane value takes two bytes, 26 and 27, which is why put_lane asks for a run of at least 28
// bytes.
constexpr std::size_t kLaneValueAt = 26;
// The empty input field covers bytes 53 to 74, 22 in all: a 4-byte name length, 4 bytes that are
// kept, the 12-byte path id and 2 last bytes.
constexpr std::size_t kInputAt = 53;
constexpr std::size_t kInputEnd = 75;

// For messages and notes only; names are compared in their raw bytes, so two names that look alike
// once cleaned still count as different.
std::string quoted(std::string_view name) { return compat::repr_str(compat::utf8_clean(name)); }

const TemplateRecord& send_template(std::string_view name) {
  for (const TemplateRecord& r : templates::send_slots)
    if (r.name == name) return r;
  compat::crash(std::string(kIndexError));
}

// Child blocks are skipped and the runs around them joined, so offsets into the result count run
// bytes only.
Bytes joined_runs(const Node& block) {
  Bytes out;
  for (const Node* part : block.parts)
    if (!part->is_block()) out += part->data;
  return out;
}

// The path id sits at bytes 8 to 19 of a 0x260e run. A shorter run gives what is there: 15 bytes
// give 7, and 8 or fewer give an empty id.
Bytes id_of(const Bytes& run) {
  if (run.size() <= 8) return Bytes();
  return run.substr(8, std::min<std::size_t>(run.size(), 20) - 8);
}

// Overwrites four bytes in place, little-endian two's complement: -100 is stored as 9c ff ff ff.
// The caller must make sure that the run reaches at + 4, since replace would otherwise lengthen it
// or throw.
void put_i32(Bytes& run, std::size_t at, std::int32_t v) {
  run.replace(at, 4, compat::pack_u32_le(static_cast<std::uint32_t>(v)));
}

// Sets the 16-bit value in the first part of a lane block. With must_be_zero, a run that is too
// short or already holds a value is refused; without it, the old value is overwritten and only a
// short run ends in a crash.
void put_lane(Node& lane_block, std::int32_t value, bool must_be_zero) {
  Node* run = ptxtree::part_at(lane_block, 0);
  Bytes& bytes = ptxtree::raw_data(*run);
  if (must_be_zero) {
    if (bytes.size() < kLaneValueAt + 2 || bytes.compare(kLaneValueAt, 2, Bytes(2, '\0')) != 0)
      compat::refuse(kKnobLane);
  } else if (bytes.size() < kLaneValueAt + 2) {
    compat::crash(std::string(kShort28));
  }
  // The range is tested before the cast to 16 bits, which would otherwise wrap 32768 to -32768
  // without a word.
  if (value < -32768 || value > 32767) compat::crash(std::string(kI16));
  bytes.replace(kLaneValueAt, 2, compat::pack_uint_le(static_cast<std::uint16_t>(value), 2));
}

// The 0x261b whose 0x260d are the track's slots: the 0x2621 itself for an instrument track.
Node* slot_holder(Node& strip, const std::string& shown) {
  // Other strips must hold exactly one 0x261b, because with two of them it would be unclear which
  // one carries the track's slots.
  if (strip.ctype == kStripInstrument) return &strip;
  const std::vector<Node*> heads = ptxtree::children_with_id(strip, kHead);
  if (heads.size() != 1)
    compat::refuse(format(kHeads, shown, static_cast<std::int64_t>(heads.size())));
  return heads.front();
}

// Bus-table order must match the I/O places the slot names, on sessions whose I/O setup has
// the plain two-list form.
void check_numbering(const Tree& tree) {
  std::vector<addbus::PathEntry> paths;
  // Only read_paths stands inside the try. A refusal by check_bus_places below is a real mismatch
  // and must reach the caller, while an I/O setup that read_paths cannot read just ends the check.
  try {
    paths = addbus::read_paths(tree);
  } catch (const ex::Refuse&) {
    return;  // an I/O setup of another form (plug-in output paths): its places are its own
  }
  std::vector<Node*> tables;
  for (Node* part : tree.parts)
    if (part->is_block() && part->ctype == kBusTable) tables.push_back(part);
  // Without exactly one bus table there is no single order to compare, so the check is left out
  // rather than refused.
  if (tables.size() != 1) return;
  addbus::check_bus_places(paths, ptxtree::children_with_id(*tables.front(), kBusEntry));
}

}  // namespace

// Works on the tree in place: finds track and path, picks a slot, builds the new 0x260d apart from
// the tree, puts it in, and then sets the aux input if one is named. The track and path checks
// come before the first change. The fields of result that describe the send are filled last,
// whereas its notes are added as each edit is done.
void add_send(Tree& tree, const std::string& track_name, const std::string& path_name,
              const std::optional<std::string>& aux_name, const SendRequest& request,
              AddSendResult& result) {
  std::vector<NameListEntry> entries;
  std::vector<Node*> strips;
  sessread::track_table(tree, entries, strips);
  const std::string shown = quoted(track_name);
  std::int64_t count = 0;
  std::size_t index = 0;
  // The loop runs through every entry instead of stopping at the first hit, so that a duplicate
  // name is counted and refused; index keeps the first match.
  for (std::size_t i = 0; i < entries.size(); ++i)
    if (entries[i].name == track_name) {
      if (count == 0) index = i;
      ++count;
    }
  if (count != 1) compat::refuse(format(kTrackCount, count, shown));
  Node& strip = *strips[index];
  const NameListEntry& entry = entries[index];
  // The name list and the strip must agree on the track's type. An audio entry that points at an
  // aux strip is refused even though both types are taught.
  const bool taught = (entry.kind == kTrackAudio && strip.ctype == kStripAudio) ||
                      (entry.kind == kTrackAux && strip.ctype == kStripAux) ||
                      (entry.kind == kTrackInstrument && strip.ctype == kStripInstrument);
  if (!taught)
    compat::refuse(format(kNotTrack, shown, std::int64_t{entry.kind},
                          static_cast<std::int64_t>(strip.ctype)));
  if (entry.channels != 1 && entry.channels != 2)
    compat::refuse(format(kWidth, shown, std::int64_t{entry.channels}));
  const bool wide = entry.channels == 2;
  // wide tells of the track itself, stereo of the send: a mono track can also get a send with two
  // knobs through request.stereo. Only wide loosens the test for an empty slot below.
  const bool stereo = wide || request.stereo;
  if (stereo && request.pan != 0) compat::refuse(kStereoPan);

  const std::vector<IoPathName> paths = sessread::io_path_names(tree);
  const IoPathName* path = nullptr;
  // The first path of that name is taken; unlike track names, a repeated path name is not refused
  // here.
  for (const IoPathName& p : paths)
    if (p.name == path_name) {
      path = &p;
      break;
    }
  const std::string path_shown = quoted(path_name);
  if (path == nullptr) compat::refuse(format(kNoPath, path_shown));
  if (path->channels != 2)
    compat::refuse(format(kPathWidth, path_shown, static_cast<std::int64_t>(path->channels)));
  check_numbering(tree);

  Node* holder = slot_holder(strip, shown);
  // The list holds the main output at index 0 and the sends at 1 to 10. This is why the loops over
  // sends start at 1 and why slot 0 can stand for "none found".
  const std::vector<Node*> slots = ptxtree::children_with_id(*holder, kSlot);
  if (slots.size() != kSendSlots + 1)
    compat::refuse(format(kSlots, shown, static_cast<std::int64_t>(slots.size())));
  const std::vector<Node*> own = ptxtree::children_with_id(*slots[0], kPathRun);
  // Compared by path id and not by name, so the match rests on the path the output really refers
  // to. A main output without a 0x260e names no path and passes.
  if (!own.empty() && id_of(joined_runs(*own[0])) == path->id)
    compat::refuse(format(kOwnOutput, path_shown, shown));

  const Bytes empty = ptxtree::template_bytes(send_template("EMPTY"), "empty slot");
  std::vector<std::int32_t> empty_ids;
  bool parsed = false;
  std::size_t slot = 0;
  // Stops at the first empty slot, so sends fill from the lowest free number: with slots 1 and 2
  // taken, the new send goes to slot 3.
  for (std::size_t s = 1; s <= kSendSlots && slot == 0; ++s) {
    const Bytes bytes = ptxtree::serialize_block(*slots[s]);
    bool is_empty = bytes == empty;
    // A stereo track's empty slot may differ from the template in its bytes. It still counts as
    // empty when it has the same size, no 0x260e and the same child block types in the same order.
    if (!is_empty && wide && bytes.size() == empty.size() &&
        ptxtree::children_with_id(*slots[s], kPathRun).empty()) {
      if (!parsed) {
        Tree scratch;
        for (const Node* part : scratch.block_from_bytes(empty, kSlot)->parts)
          if (part->is_block()) empty_ids.push_back(part->ctype);
        // The template is parsed for its child types at most once, and only when a slot needs the
        // looser comparison.
        parsed = true;
      }
      std::vector<std::int32_t> ids;
      for (const Node* part : slots[s]->parts)
        if (part->is_block()) ids.push_back(part->ctype);
      is_empty = ids == empty_ids;
    }
    if (is_empty) slot = s;
  }
  if (slot == 0) compat::refuse(format(kNoEmpty, shown));
  // All ten slots are searched, not just those before the chosen one, since a send to the same
  // path may stand after a gap.
  for (std::size_t s = 1; s <= kSendSlots; ++s)
    for (const Node* run : ptxtree::children_with_id(*slots[s], kPathRun))
      if (id_of(joined_runs(*run)) == path->id)
        compat::refuse(format(kAlready, shown, path_shown, static_cast<std::int64_t>(s)));

  Node* made = tree.send_slot_template(static_cast<std::uint64_t>(path->ordinal), path->id, path_name);
  const std::vector<Node*> levels = ptxtree::children_with_id(*made, kLevel);
  const std::vector<Node*> lanes = ptxtree::children_with_id(*made, kLane);
  if (levels.empty() || lanes.empty()) compat::crash(std::string(kIndexError));
  Node* record_run = ptxtree::part_at(*levels[0], 0);
  // Level 0 leaves the template's record as it is, so giving 0 and giving no level write the same
  // bytes.
  if (request.level_given && request.level != 0) {
    Node* lane_run = ptxtree::part_at(*lanes[0], 0);
    // The lengths are checked first because put_value writes at positions that belong to a record
    // of 279 bytes and a lane of 30.
    if (record_run->is_block() || lane_run->is_block() || record_run->data.size() != kRecordLength ||
        lane_run->data.size() != kLaneLength)
      compat::refuse(kLevelForm);
    PannerRuns places;
    places.value_run = record_run;
    places.volume_lane = lane_run;
    setmix::put_value(places, 0, request.level);
  }
  // Taken after the level is written, so the copy includes it. Mode, mute and pan are changed on
  // this copy, which goes back into the run in one piece further down; copying earlier would undo
  // the level.
  Bytes record = ptxtree::raw_data(*record_run);
  // The switches below only flip single bytes, so their starting values must be known: byte 0 at 1
  // and bytes 5, 78 and 91 at 0.
  if (compat::byte_at(record, 0) != 1 || compat::byte_at(record, 5) != 0 ||
      compat::byte_at(record, 91) != 0 || compat::byte_at(record, 78) != 0)
    compat::refuse(kSendForm);
  if (request.pre_fader) record[0] = 0;
  // A mute is stored three times, at bytes 91 and 5 of the record and as 1 in the second 0x260a
  // lane, and the three have to agree.
  if (request.muted) {
    record[91] = 1;
    record[5] = 1;
    if (lanes.size() < 2) compat::crash(std::string(kIndexError));
    put_lane(*lanes[1], 1, false);
  }
  // Reached only for a send with one knob, since a pan on a stereo send was refused at the start.
  // The value goes to bytes 13 and 99 of the record and to the first child block of the first
  // 0x260c.
  if (request.pan != 0) {
    put_i32(record, 13, request.pan);
    put_i32(record, 99, request.pan);
    const std::vector<Node*> pans = ptxtree::children_with_id(*made, kPans);
    if (pans.empty()) compat::crash(std::string(kIndexError));
    const std::vector<Node*> pan_lanes = ptxtree::children_with_id(*pans[0], kLane);
    Node* first = nullptr;
    for (Node* part : pans[0]->parts)
      if (part->is_block()) {
        first = part;
        break;
      }
    if (first == nullptr) compat::crash(std::string(kIndexError));
    put_lane(*first, request.pan, false);
  }
  ptxtree::raw_data(*record_run) = record;
  if (stereo) {
    Bytes& r = ptxtree::raw_data(*record_run);
    // Each 8-byte field takes two 32-bit numbers, and all four fields must still be zero so that
    // no earlier pan is overwritten.
    for (std::size_t at : {13u, 41u, 99u, 127u})
      if (r.compare(at, 8, Bytes(8, '\0')) != 0) compat::refuse(kHasPan);
    if (request.left_knob < -100 || request.left_knob > 100 || request.right_knob < -100 ||
        request.right_knob > 100)
      compat::refuse(kKnobRange);
    // Each knob is followed by its fixed end, -100 for the left and 100 for the right, and the
    // whole set is repeated 86 bytes further on (13 and 99, 41 and 127). With knobs -30 and 40 the
    // numbers are -30, -100, 40, 100, written twice.
    put_i32(r, 13, request.left_knob);
    put_i32(r, 17, -100);
    put_i32(r, 41, request.right_knob);
    put_i32(r, 45, 100);
    put_i32(r, 99, request.left_knob);
    put_i32(r, 103, -100);
    put_i32(r, 127, request.right_knob);
    put_i32(r, 131, 100);
    const std::vector<Node*> pans = ptxtree::children_with_id(*made, kPans);
    if (pans.size() < 2) compat::crash(std::string(kIndexError));
    // One row for each of the first two 0x260c blocks: the knob goes to the block's first child
    // lane and the fixed end to the second, matching the numbers just written to the record.
    const std::int32_t values[2][2] = {{request.left_knob, -100}, {request.right_knob, 100}};
    for (std::size_t b = 0; b < 2; ++b) {
      std::vector<Node*> children;
      for (Node* part : pans[b]->parts)
        if (part->is_block()) children.push_back(part);
      if (children.size() < 2) compat::crash(std::string(kIndexError));
      for (std::size_t c = 0; c < 2; ++c) put_lane(*children[c], values[b][c], true);
    }
  }
  // The new block takes the index of the old one, so the slot count and the order of the other
  // parts stay the same. Slot numbers are nothing but positions in that order.
  const std::uint64_t at = ptxtree::index_of_part(*holder, slots[slot]);
  holder->parts.mut()[at] = made;

  std::string note = format(kSlotNote, static_cast<std::int64_t>(slot), shown,
                            static_cast<std::int64_t>(path->ordinal), path_shown) +
                     ", id " + compat::hex(path->id) + ", at " +
                     level_text(request.level_given ? request.level : 0) + ", " +
                     (request.pre_fader ? "PRE-fader" : "post-fader");
  if (request.muted) note += ", MUTED";
  if (request.pan != 0) note += format(", pan %ld", static_cast<std::int64_t>(request.pan));
  result.notes.push_back(note);

  if (aux_name) {
    const std::string aux_shown = quoted(*aux_name);
    std::int64_t aux_count = 0;
    std::size_t aux_index = 0;
    for (std::size_t i = 0; i < entries.size(); ++i)
      if (entries[i].name == *aux_name) {
        if (aux_count == 0) aux_index = i;
        ++aux_count;
      }
    // The aux must be the only track of its name, as the source track had to be, because the name
    // is the sole way the request points at it.
    if (aux_count != 1) compat::refuse(format(kTrackCount, aux_count, aux_shown));
    Node& aux_strip = *strips[aux_index];
    const NameListEntry& aux = entries[aux_index];
    if (aux.kind != kTrackAux || aux_strip.ctype != kStripAux)
      compat::refuse(format(kNotAux, aux_shown, std::int64_t{aux.kind},
                            static_cast<std::int64_t>(aux_strip.ctype)));
    if (aux.channels != 2) compat::refuse(format(kAuxWidth, aux_shown, std::int64_t{aux.channels}));
    const std::vector<Node*> heads = ptxtree::children_with_id(aux_strip, kHead);
    if (heads.empty()) compat::crash(std::string(kIndexError));
    Node& head = *heads.front();
    const std::vector<Node*> aux_slots = ptxtree::children_with_id(head, kSlot);
    if (aux_slots.empty()) compat::crash(std::string(kIndexError));
    // The aux input has no block of its own: it lies in the run that directly follows the last
    // 0x260d, so that run is found by position.
    const std::uint64_t after = ptxtree::index_of_part(head, aux_slots.back()) + 1;
    if (after >= head.parts.size() || head.parts[after]->is_block()) compat::refuse(kNoRun);
    Bytes& run = head.parts[after]->data;
    // At least 76 bytes are needed, so that the whole input field exists with something after it.
    // The leading 01 01 and the count 10 confirm that this is the expected run before fixed
    // offsets are used.
    if (run.size() <= kInputEnd || run.compare(0, 2, "\x01\x01") != 0 ||
        compat::struct_unpack_u16_le(run, 2) != 10)
      compat::refuse(kNotCounters);
    // Any byte that is not zero means an input is set or the form is another one; both are
    // refused, so an existing input is never replaced.
    if (run.compare(kInputAt, kInputEnd - kInputAt, Bytes(kInputEnd - kInputAt, '\0')) != 0)
      compat::refuse(
          format(kHasInput, aux_shown, compat::hex(run.substr(kInputAt, kInputEnd - kInputAt))));
    // The name makes the field variable in length, so the run is rebuilt from its pieces and
    // everything after byte 74 moves. For "Bus 1" the 22 empty bytes become 4 + 5 + 4 + 12 + 2 =
    // 27, five more, the length of the name, which is also what the note reports.
    run = run.substr(0, kInputAt) + pack_pt_string(path_name) + run.substr(kInputAt + 4, 4) +
          path->id + Bytes("\0\x02", 2) + run.substr(kInputEnd);
    result.notes.push_back(
        format(kAuxNote, aux_shown, path_shown, static_cast<std::int64_t>(path_name.size())));
    result.aux_input_set = true;
    result.aux_index = aux_index;
  }
  result.slot = static_cast<std::int64_t>(slot);
  result.path_number = static_cast<std::uint32_t>(path->ordinal);
  result.path_id = path->id;
  result.track_index = static_cast<std::int64_t>(index);
}

// Reads back what add_send writes, using the same offsets. track_index and aux_index are places in
// the track table, as add_send returns them in result, and an index past its end is a crash.
void read_send_slots(const Tree& tree, std::uint64_t track_index, bool read_aux,
                     std::uint64_t aux_index, std::vector<SendSlotReading>& slots, bool& aux_read,
                     AuxInputReading& aux) {
  slots.clear();
  std::vector<NameListEntry> entries;
  std::vector<Node*> strips;
  sessread::track_table(tree, entries, strips);
  if (track_index >= strips.size()) compat::crash(std::string(kIndexError));
  const Node* holder = strips[track_index];
  // Takes the first 0x261b without asking that it be the only one, which is looser than
  // slot_holder.
  if (holder->ctype != kStripInstrument) holder = ptxtree::first_child_with_id(*holder, kHead);
  if (holder == nullptr) compat::crash(std::string(kIndexError));
  const std::vector<Node*> list = ptxtree::children_with_id(*holder, kSlot);
  for (std::size_t s = 1; list.size() >= 2 && s < list.size(); ++s)
    for (const Node* path_block : ptxtree::children_with_id(*list[s], kPathRun)) {
      const Bytes run = joined_runs(*path_block);
      const std::vector<Node*> levels = ptxtree::children_with_id(*list[s], kLevel);
      if (levels.empty() || levels[0]->parts.empty()) compat::crash(std::string(kIndexError));
      const Node* level_run = levels[0]->parts[0];
      if (level_run->is_block()) compat::crash(std::string(kNoData));
      // The level is read from bytes 87 to 90, so the run needs at least 91 bytes; the knob
      // offsets 13 and 41 then lie inside it too.
      if (level_run->data.size() <= 90) compat::crash(std::string(kShort4));
      if (run.size() < 2) compat::crash(std::string(kShort2));
      SendSlotReading reading;
      reading.slot = s;
      // Read as unsigned and cast back to signed, which keeps negative levels as they were stored.
      reading.level = static_cast<std::int32_t>(compat::struct_unpack_u32_le(level_run->data, 87));
      reading.left_knob = compat::struct_unpack_i32_le(level_run->data, 13);
      reading.right_knob = compat::struct_unpack_i32_le(level_run->data, 41);
      reading.path_number = compat::struct_unpack_u16_le(run, 0);
      reading.path_id = id_of(run);
      reading.path_name = ptxtree::read_pt_string(run, 36).text;
      slots.push_back(std::move(reading));
    }
  aux_read = false;
  // The flag was cleared just before, so without read_aux the caller sees false and aux keeps its
  // old content.
  if (!read_aux) return;
  if (aux_index >= strips.size()) compat::crash(std::string(kIndexError));
  const Node* head = ptxtree::first_child_with_id(*strips[aux_index], kHead);
  if (head == nullptr) compat::crash(std::string(kIndexError));
  const std::vector<Node*> aux_slots = ptxtree::children_with_id(*head, kSlot);
  if (aux_slots.empty()) compat::crash(std::string(kIndexError));
  const std::uint64_t after = ptxtree::index_of_part(*head, aux_slots.back()) + 1;
  if (after >= head->parts.size()) compat::crash(std::string(kIndexError));
  if (head->parts[after]->is_block()) compat::crash(std::string(kNoData));
  const auto& run = head->parts[after]->data;
  const ptxtree::PtString input = ptxtree::read_pt_string(run, kInputAt);
  // The fields after the name are found from where the name ends. For "Bus 1", written from byte
  // 53, the name ends at 62, the id covers 66 to 77 and the marker is byte 79, where add_send puts
  // its 2.
  if (input.end + 17 >= run.size()) compat::crash(std::string(kByteIndex));
  aux.name = input.text;
  aux.path_id = run.substr(input.end + 4, 12);
  aux.marker = static_cast<std::uint8_t>(run[input.end + 17]);
  // Set only once all three fields are filled, so true means a complete reading, though an aux
  // without an input also gives true, with an empty name.
  aux_read = true;
}

}  // namespace korrin::addsend
