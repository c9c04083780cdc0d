// Module stripforms: the audio strip of a new track, the three mute bytes of an audio-form
// strip and the input field of a new mono aux.
//
// Each reader proves the whole form it relies on before it answers, so that a builder or a
// step that writes through the answer never patches a strip Pro Tools would read differently:
// a strip of another shape is refused, never repaired.
#include "tracks/ptx_stripforms.h"

#include <algorithm>

#include "session/ptx_trackforms.h"

namespace korrin {

namespace {
// These texts follow the caller's context directly, hence the leading colon. Those that end in a
// space are completed with the bytes found, in hex or as a repr.
constexpr const char* kStripParts = ": strip parts are not 0x261b, raw, 0x200b, raw";
constexpr const char* kRunAfterHead = ": the run after 0x261b is ";
constexpr const char* kLastRun = ": the strip's last run does not hold the 0x1014 ordinal at +17";
constexpr const char* kNo102d = ": no 0x102d first";
constexpr const char* kCount2619 = ": %lu 0x2619";
constexpr const char* kNameFound = ": 0x2619 holds the name ";
constexpr const char* kNameExpected = ", expected ";
constexpr const char* kIdCount = ": the track id occurs %lu times in 0x2619, expected 3";
constexpr const char* kWidthRun = ": the run after 0x102d is %lu bytes";
constexpr const char* kCount2627 = ": %lu 0x2627";
constexpr const char* kNo260d = ": no 0x260d";
constexpr const char* kCountersStart = ": the counters' run starts ";
constexpr const char* kAfterInput = ": bytes after the input path are ";
constexpr const char* kNoGuids = ": no ten GUIDs";
constexpr const char* kNoFlags = ": no single 0x200a > 0x2015";
constexpr const char* kMoreThanEmpty = ": 0x2015 holds more than an empty track's";
constexpr const char* kNumberRun = ": the run after 0x2434 is %lu bytes";
constexpr const char* kNoFolder = ": 0x200b does not end in a folder run";

constexpr const char* kMuteNo260d = ": no 0x260d in the strip's 0x261b";
constexpr const char* kMuteNo1029 =
    ": the first 0x260d does not hold one 0x1029 with a %lu-byte run";
constexpr const char* kMuteSlot = ": the first 0x260d holds %s, not what an audio strip's does";
constexpr const char* kMuteLane = ": a 0x260a of the first 0x260d is not one %lu-byte run";
constexpr const char* kMuteLanes = ": the four 0x260a do not start alike";
constexpr const char* kMuteBytes = ": the three mute bytes are [%lu, %lu, %lu], not all 0 or all 1";

// The texts of set_mono_aux_input, which takes no context. The first two go to compat::crash, the
// other three to refuse.
constexpr const char* kNotInList = "ValueError: %s is not in list";
constexpr const char* kListIndex = "IndexError: list index out of range";
constexpr const char* kNotMonoAux = "%s is not a mono aux track";
constexpr const char* kNoInputRun = "the aux strip's 0x261b has no run after its last 0x260d";
constexpr const char* kInputNotEmpty = "the input field of %s is not the empty form taught";

constexpr std::int32_t kStripHead = 0x261b;
constexpr std::int32_t kMixer = 0x200b;
constexpr std::int32_t kMixerFlags = 0x200a;
constexpr std::int32_t kFlags = 0x2015;
constexpr std::int32_t kNameGroup = 0x102d;
constexpr std::int32_t kNameBlock = 0x2619;
constexpr std::int32_t kInserts = 0x2627;
constexpr std::int32_t kSlot = 0x260d;
constexpr std::int32_t kNumberMark = 0x2434;
constexpr std::int32_t kFlagsEnd = 0x2580;
constexpr std::int32_t kOutputRun = 0x1029;
constexpr std::int32_t kLane = 0x260a;
constexpr std::int32_t kAuxStrip = 0x261e;

// The run after the 0x261b: u32 place, u16 1, u32 place again, ff ff.
constexpr std::size_t kRunAfterHeadLength = 12;
// The strip's last run: 37 bytes, the place again at +17.
constexpr std::size_t kLastRunLength = 37;
constexpr std::uint64_t kLastRunPlaceAt = 17;
constexpr std::size_t kWidthRunLength = 4;
constexpr std::size_t kIdLength = 12;

// The counters-and-GUIDs run: 01 01 and u16 10, ten counters, nine bytes, the input path's name
// at +53 (p after it), four bytes, the input id at p + 4, fourteen fixed bytes at p + 16, u16 10
// at p + 30 and the ten GUIDs from p + 32.
constexpr std::string_view kCountersHead("\x01\x01", 2);
constexpr std::uint16_t kTen = 10;
// 53 = 2 + 2 + 40 + 9: the head, the u16, forty bytes of counters and the nine bytes after them.
// This offset is fixed; what follows the name moves with its length, so the offsets named "After"
// count from the name's end.
constexpr std::uint64_t kInputPathAt = 53;
constexpr std::uint64_t kInputIdAfter = 4;
constexpr std::uint64_t kFixedAfter = 16;
// The explicit length is needed because the text starts with a zero byte: without it the view
// would end there and be empty.
constexpr std::string_view kFixedBytes("\0\0\0\0\0\0\0\xff\xff\xff\xff\0\xff\x7f", 14);
constexpr std::uint64_t kGuidCountAfter = 30;
constexpr std::uint64_t kGuidsAfter = 32;
// 32 + 10 * 16: the end of the tenth GUID, so a run at least this long past the name's end holds
// all ten.
constexpr std::uint64_t kGuidsEndAfter = 192;
constexpr std::size_t kGuidLength = 16;
constexpr std::size_t kGuidCount = 10;
constexpr std::uint64_t kFolderListAt = 4;

// The output slot of an audio-form strip: its Block parts in order, its 0x1029 run, its lanes.
constexpr std::int32_t kOutputSlot[] = {0x1029, 0x260e, 0x260a, 0x260a, 0x260a,
                                        0x260c, 0x260c, 0x260a, 0x485a};
constexpr std::uint64_t kOutputRunLength = 279;
constexpr std::uint64_t kLaneLength = 30;
// Only these first bytes are compared between the lanes. The mute byte at +26 lies behind them, so
// a muted strip, whose second lane differs there, still passes.
constexpr std::size_t kLaneHead = 22;
constexpr std::uint64_t kMuteAt[] = {5, 91};
constexpr std::uint64_t kLaneMuteAt = 26;

// The input field of an empty aux: 22 zero bytes from +53; set, it holds the path's name at
// +53, four bytes kept, the path's id and 00 01.
constexpr std::uint64_t kInputFieldEnd = 75;
// An empty name is only its four-byte length, +53 to +56, so the kept bytes are +57 to +60. The
// twelve of the id and the last two then reach +75: 4 + 4 + 12 + 2 = 22.
constexpr std::uint64_t kInputKeptAt = 57;
constexpr std::uint64_t kInputKeptEnd = 61;
constexpr std::string_view kInputSet("\0\x01", 2);

std::string with(std::string_view context, std::string_view text) {
  return std::string(context) + std::string(text);
}

// Never returns, so the code after a check may rely on what it proved: names[0], for one, is read
// only once names.size() is known to be 1.
[[noreturn]] void refuse(std::string message) { throw ex::Refuse{std::move(message)}; }

// Non-overlapping occurrences of the id, left to right; an empty id counts once more than the
// run's length, as the runtime's count does.
std::uint64_t occurrences(std::string_view run, std::string_view id) {
  // An empty id must not reach the loop: it is found at each position and the search would advance
  // by nothing, so the loop would not end.
  if (id.empty()) return run.size() + 1;
  std::uint64_t count = 0;
  // The search goes on behind each hit, not one byte further: "aa" in "aaaa" counts 2, not 3.
  for (std::size_t at = run.find(id); at != std::string_view::npos;
       at = run.find(id, at + id.size()))
    ++count;
  return count;
}

// Each run is searched by itself and child blocks are not entered, so an id split over two runs is
// not counted.
std::uint64_t occurrences_in_runs(const Node& block, std::string_view id) {
  std::uint64_t count = 0;
  for (const Node* part : block.parts)
    if (!part->is_block()) count += occurrences(part->data, id);
  return count;
}

bool is_block(const Node* node, std::int32_t ctype) {
  return node->is_block() && node->ctype == ctype;
}

// The one 0x2015 of the one 0x200a of the block, or none.
Node* single_flags(const Node& holder) {
  // Two of a kind answer null just as none does, so a caller never works on the first of several
  // by chance.
  const std::vector<Node*> mixers = ptxtree::children_with_id(holder, kMixerFlags);
  if (mixers.size() != 1) return nullptr;
  const std::vector<Node*> flags = ptxtree::children_with_id(*mixers[0], kFlags);
  return flags.size() == 1 ? flags[0] : nullptr;
}

// Gives the ids in order as four-digit hex, such as "1029 260e 260a", for the refusal that names
// an unexpected slot. Raw runs are left out.
std::string ids_of_blocks(const Node& block) {
  std::vector<std::string> ids;
  for (const Node* part : ptxtree::child_blocks(block))
    ids.push_back(compat::format("%04lx", part->ctype));
  return compat::join(ids, " ");
}
}  // namespace

// ---------------------------------------------------------------------------------------------
// The audio strip.

AudioStripParts read_audio_strip(Node& strip, std::string_view name, std::string_view track_id,
                                 std::string_view context) {
  // The checks go from the outer form inwards, and each index or unpack leans on the checks before
  // it, so their order matters. The node pointers in the answer point into the given tree, while
  // the input path, its id and the GUIDs are copies.
  const Parts& p = strip.parts;
  if (!(strip.is_block() && p.size() == 4 && is_block(p[0], kStripHead) && !p[1]->is_block() &&
        is_block(p[2], kMixer) && !p[3]->is_block()))
    refuse(with(context, kStripParts));
  AudioStripParts out;
  out.strip = &strip;
  out.head = p[0];
  out.run_after_head = p[1];
  out.last_run = p[3];
  Node& head = *out.head;

  // For place 3 the twelve bytes are 03 00 00 00, 01 00, 03 00 00 00, ff ff. The length is tested
  // first so that the unpacks stay inside the run. The place may have any value; only its copies
  // must agree.
  const auto& after = out.run_after_head->data;
  if (!(after.size() == kRunAfterHeadLength && compat::struct_unpack_u16_le(after, 4) == 1 &&
        compat::struct_unpack_u32_le(after, 0) == compat::struct_unpack_u32_le(after, 6) &&
        after.compare(10, 2, "\xff\xff") == 0))
    refuse(with(context, kRunAfterHead) + compat::hex(after));
  // This is the third copy of the place. A builder that gives the strip a new one has to write +0
  // and +6 of the run after the head and +17 here, or the strip no longer passes this reader.
  const auto& last = out.last_run->data;
  if (!(last.size() == kLastRunLength && compat::struct_unpack_u32_le(last, kLastRunPlaceAt) ==
                                             compat::struct_unpack_u32_le(after, 0)))
    refuse(with(context, kLastRun));

  if (head.parts.empty() || !is_block(head.parts[0], kNameGroup)) refuse(with(context, kNo102d));
  const std::vector<Node*> names = ptxtree::children_with_id(*head.parts[0], kNameBlock);
  if (names.size() != 1) refuse(with(context, compat::format(kCount2619, names.size())));
  out.name_block = names[0];
  const Bytes found =
      ptxtree::read_pt_string(ptxtree::run_at(*out.name_block, 0, "0x2619")->data, 0).text;
  if (found != name)
    refuse(with(context, kNameFound) + compat::repr_bytes(found) + kNameExpected +
           compat::repr_bytes(name));
  // Only the total is proved, not where the three stand: they may share a run or be spread over
  // several.
  const std::uint64_t ids = occurrences_in_runs(*out.name_block, track_id);
  if (ids != 3) refuse(with(context, compat::format(kIdCount, ids)));

  // Only the length is proved here; the width and input values are left to the caller.
  out.width_run = ptxtree::run_at(head, 1, "0x261b input channel");
  if (out.width_run->data.size() != kWidthRunLength)
    refuse(with(context, compat::format(kWidthRun, out.width_run->data.size())));
  const std::vector<Node*> inserts = ptxtree::children_with_id(head, kInserts);
  if (inserts.size() != 1) refuse(with(context, compat::format(kCount2627, inserts.size())));
  out.inserts = inserts[0];

  const std::vector<Node*> slots = ptxtree::children_with_id(head, kSlot);
  if (slots.empty()) refuse(with(context, kNo260d));
  // The run is found from the last 0x260d and not by a fixed index, so the number of 0x260d blocks
  // in the head does not matter.
  out.counters_run =
      ptxtree::run_at(head, ptxtree::index_of_part(head, slots.back()) + 1, "0x261b last run");
  const auto& counters = out.counters_run->data;
  if (counters.size() < 4 || counters.compare(0, 2, kCountersHead) != 0 ||
      compat::struct_unpack_u16_le(counters, 2) != kTen)
    refuse(with(context, kCountersStart) + compat::hex(compat::slice(counters, 0, 4)));
  const ptxtree::PtString input = ptxtree::read_pt_string(counters, kInputPathAt);
  // With the input path "In 1" the name takes 4 + 4 bytes and e is 61: the id is at 65 to 76, the
  // fixed bytes at 77 to 90, the count at 91 and the GUIDs from 93, so the run needs at least 253
  // bytes.
  const std::uint64_t e = input.end;
  out.input_path_offset = kInputPathAt;
  out.input_path = input.text;
  out.input_id = compat::slice(counters, e + kInputIdAfter, e + kInputIdAfter + kIdLength);
  const Bytes fixed =
      compat::slice(counters, e + kFixedAfter, e + kFixedAfter + kFixedBytes.size());
  if (fixed != kFixedBytes) refuse(with(context, kAfterInput) + compat::hex(fixed));
  if (compat::struct_unpack_u16_le(counters, e + kGuidCountAfter) != kTen ||
      counters.size() < e + kGuidsEndAfter)
    refuse(with(context, kNoGuids));
  // The length check above covers all ten, so each substr below yields sixteen whole bytes. A
  // builder writes new GUIDs at this offset, in steps of 16; changing the copies in guids does not
  // touch the run.
  out.guid_offset = e + kGuidsAfter;
  for (std::size_t k = 0; k < kGuidCount; ++k)
    out.guids.push_back(counters.substr(out.guid_offset + kGuidLength * k, kGuidLength));

  Node& mixer = *p[2];
  Node* flags = single_flags(mixer);
  if (flags == nullptr) refuse(with(context, kNoFlags));
  const FlagRuns runs = check_strip_flags(*flags, context);
  out.flag_run = runs.flag_run;
  out.end_flag_run = runs.end_run;
  const std::vector<Node*> marks = ptxtree::children_with_id(*flags, kNumberMark);
  if (marks.size() != 1 || ptxtree::count_children_with_id(*flags, kFlagsEnd) != 1)
    refuse(with(context, kMoreThanEmpty));
  // The number is known only by standing right behind the one 0x2434, which is why a second mark
  // is refused first.
  out.number_run =
      ptxtree::run_at(*flags, ptxtree::index_of_part(*flags, marks[0]) + 1, "0x2015 index");
  if (out.number_run->data.size() != 4)
    refuse(with(context, compat::format(kNumberRun, out.number_run->data.size())));

  // back() has a part to answer: single_flags has already found a 0x200a in this block.
  Node* folder = mixer.parts.back();
  if (folder->is_block() || folder->data.size() < 4 ||
      folder->data.compare(0, 4, Bytes(4, '\0')) != 0)
    refuse(with(context, kNoFolder));
  out.folder_run = folder;
  // The list occupies the bytes from +4 up to this end; whatever the run holds behind it starts
  // here.
  out.folder_end = read_string_list(folder->data, kFolderListAt).end;
  return out;
}

// ---------------------------------------------------------------------------------------------
// The mute of an audio-form strip.

StripMute read_strip_mute(const Node& head, std::string_view context) {
  // Only the first 0x260d is examined; later ones neither help nor hinder. The head is const, yet
  // the runs answered are not, because the caller writes the new state through them.
  const std::vector<Node*> slots = ptxtree::children_with_id(head, kSlot);
  if (slots.empty()) refuse(with(context, kMuteNo260d));
  const Node& slot = *slots[0];
  // The exact run length is what keeps the offsets +5 and +91 inside the data when they are read
  // below.
  const std::vector<Node*> outputs = ptxtree::children_with_id(slot, kOutputRun);
  if (outputs.size() != 1 || outputs[0]->parts.empty() || outputs[0]->parts[0]->is_block() ||
      outputs[0]->parts[0]->data.size() != kOutputRunLength)
    refuse(with(context, compat::format(kMuteNo1029, kOutputRunLength)));
  const std::vector<Node*> blocks = ptxtree::child_blocks(slot);
  // With both ends given, std::equal also fails when the number of blocks differs. A pass
  // therefore proves that there are four 0x260a, which makes lanes[0] and lanes[1] below valid.
  const bool taught =
      std::equal(blocks.begin(), blocks.end(), std::begin(kOutputSlot), std::end(kOutputSlot),
                 [](const Node* b, std::int32_t id) { return b->ctype == id; });
  if (!taught) refuse(with(context, compat::format(kMuteSlot, ids_of_blocks(slot))));
  const std::vector<Node*> lanes = ptxtree::children_with_id(slot, kLane);
  for (const Node* lane : lanes)
    if (lane->parts.size() != 1 || lane->parts[0]->is_block() ||
        lane->parts[0]->data.size() != kLaneLength)
      refuse(with(context, compat::format(kMuteLane, kLaneLength)));
  // A view into the first lane's own data, not a copy; it holds because nothing here changes the
  // tree.
  const std::string_view first = std::string_view(lanes[0]->parts[0]->data).substr(0, kLaneHead);
  for (const Node* lane : lanes)
    if (std::string_view(lane->parts[0]->data).substr(0, kLaneHead) != first)
      refuse(with(context, kMuteLanes));

  StripMute mute;
  Node* run = outputs[0]->parts[0];
  // The lane used is the second 0x260a, the fourth of the slot's nine blocks. A place is a run and
  // an offset, so it stays right only while the run keeps its layout.
  mute.places = {MutePlace{run, kMuteAt[0]}, MutePlace{run, kMuteAt[1]},
                 MutePlace{lanes[1]->parts[0], kLaneMuteAt}};
  std::array<std::uint8_t, 3> bytes{};
  for (std::size_t k = 0; k < bytes.size(); ++k)
    bytes[k] = static_cast<std::uint8_t>(mute.places[k].run->data[mute.places[k].offset]);
  // The first byte is held to 0 or 1 and the others to the first: 1, 1, 1 gives state 1, while 1,
  // 1, 0 and 2, 2, 2 are both refused.
  const bool agree =
      (bytes[0] == 0 || bytes[0] == 1) && bytes[1] == bytes[0] && bytes[2] == bytes[0];
  if (!agree) refuse(with(context, compat::format(kMuteBytes, bytes[0], bytes[1], bytes[2])));
  mute.state = bytes[0];
  return mute;
}

// ---------------------------------------------------------------------------------------------
// The input of a new mono aux.

std::size_t set_mono_aux_input(const std::vector<NameListEntry>& entries,
                               const std::vector<Node*>& strips,
                               const std::vector<IoPathName>& paths, std::string_view aux_name,
                               std::string_view path_name) {
  const std::string shown = compat::repr_bytes(aux_name);
  const auto entry = std::find_if(entries.begin(), entries.end(),
                                  [&](const NameListEntry& e) { return e.name == aux_name; });
  if (entry == entries.end()) compat::crash(compat::format(kNotInList, shown));
  // The table and the strips are parallel lists: entry i belongs to strip i. Both must be in the
  // same order when this is called, or another track's strip is taken.
  const std::size_t index = static_cast<std::size_t>(entry - entries.begin());
  if (index >= strips.size()) compat::crash(kListIndex);
  Node& strip = *strips[index];
  // The table's kind, the strip's own block type and the channel count must all say mono aux.
  if (entry->kind != kTrackAux || strip.ctype != kAuxStrip || entry->channels != 1)
    refuse(compat::format(kNotMonoAux, shown));
  // A path of the same name with another width is passed over, so a stereo path listed first does
  // not hide the mono one.
  const auto path = std::find_if(paths.begin(), paths.end(), [&](const IoPathName& p) {
    return p.name == path_name && p.channels == 1;
  });
  if (path == paths.end()) compat::crash(kListIndex);

  Node& head = *ptxtree::first_child_with_id(strip, kStripHead);
  const Node* last_slot = compat::list_back(ptxtree::children_with_id(head, kSlot));
  // When the last 0x260d is also the head's last part, this index is one past the end; the bound
  // is therefore tested before the part is read.
  const std::uint64_t at = ptxtree::index_of_part(head, last_slot) + 1;
  if (at >= head.parts.size() || head.parts[at]->is_block()) refuse(kNoInputRun);
  // A reference into the tree: the assignment below changes the strip itself. It comes after the
  // last check, so a refusal leaves the strip as it was.
  Bytes& run = head.parts[at]->data;
  // The length comes first because the range up to +75 and the substr calls below need those bytes
  // to be there.
  const bool empty = run.size() > kInputFieldEnd && run.compare(0, 2, kCountersHead) == 0 &&
                     compat::struct_unpack_u16_le(run, 2) == kTen &&
                     std::all_of(run.begin() + kInputPathAt, run.begin() + kInputFieldEnd,
                                 [](char c) { return c == 0; });
  if (!empty) refuse(compat::format(kInputNotEmpty, shown));
  // With the path "Mic" and a 12-byte id, the name fills +53 to +59, the kept bytes +60 to +63,
  // the id +64 to +75 and 00 01 +76 to +77. What stood at +75 moves to +78, three bytes on. The
  // right side is built in full before it is assigned, so each substr still reads the old run.
  run = run.substr(0, kInputPathAt) + ptxtree::write_pt_string(path->name) +
        run.substr(kInputKeptAt, kInputKeptEnd - kInputKeptAt) + path->id + Bytes(kInputSet) +
        run.substr(kInputFieldEnd);
  return index;
}

}  // namespace korrin
