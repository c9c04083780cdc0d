// Module trackbuild: the aux, master, VCA and video builders.
//
// The four share the blocks that name a track (the entry, two 0x251a, the 0x210b, the name
// block and the 0x2589) and differ in the strip: an aux strip carries eleven output and send
// slots and the ten counters and GUIDs, a master strip one output slot and the fader level, a
// VCA strip a fader, three lanes and a group, a video strip only its flags. Each strip is
// proved whole before any of it is rewritten.
#include <algorithm>

#include "tracks/ptx_trackbuild.h"
#include "tracks/ptx_trackbuild_internal.h"

namespace korrin {

using trackbuild_detail::at;

namespace {
// The refusal texts from here to kVideo2589 begin with a colon because they are appended straight
// to the caller's context. kMasterSlotIds and kVcaGroupRun end open: the code adds the ids or the
// hex bytes it found after them.
constexpr const char* kNotAuxEntry = ": the name-list entry is not an aux track's";
constexpr const char* kAuxEntryForm = ": not the entry of a %lu-channel aux made by Pro Tools 2026";
constexpr const char* kAux251a = ": 0x251a is not an empty new aux's";
constexpr const char* kAuxStrip = ": the strip is not 0x261b, 0x200d";
constexpr const char* kNo102d = ": no 0x102d first";
// The count is printed in decimal and the content id in hex, so an aux strip with ten slots is
// refused with ": 10 0x260d" after the context.
constexpr const char* kCount = ": %lu 0x%04lx";
constexpr const char* kAuxCounters =
    ": the run after the last 0x260d is not counters, no input, ten GUIDs";
constexpr const char* kWidthByte = ": byte 0 of the run after 0x102d is not %lu";
constexpr const char* kShown2589 = ": 0x2589 is not a shown track's";

constexpr const char* kNotMasterEntry = ": the name-list entry is not a master track's";
constexpr const char* kMasterEntryForm =
    ": not the entry of a %lu-channel master made by Pro Tools 2026";
constexpr const char* kMaster251a = ": 0x251a is not a new master's";
constexpr const char* kMasterStrip = ": the strip is not 0x261b, 0x200c";
constexpr const char* kMasterSlots =
    ": %lu 0x260d (a master holds its main output and no send slot)";
constexpr const char* kMasterSlotIds = ": the 0x260d holds ";
constexpr const char* kMasterCounters =
    ": the run after the 0x260d is not the 279-byte one of counters and ten GUIDs";
constexpr const char* kMasterOutput =
    ": the main output's 0x1029 run and first 0x260a are not 279 and 30 (+ 6 a breakpoint) bytes";
constexpr const char* kMasterLevel = ": the template's master is not at 0 dB in the four places";

constexpr const char* kNotVcaEntry = ": the name-list entry is not a VCA master's";
constexpr const char* kVcaEntryForm = ": not the entry of a VCA master made by Pro Tools 2026";
constexpr const char* kVca251a = ": 0x251a is not a new VCA master's";
constexpr const char* kVcaStrip =
    ": the strip is not 0x102d, 0x2515, 6 bytes, 0x2610 and a run (%s)";
constexpr const char* kVcaGroupRun = ": the 6-byte run is ";
constexpr const char* kVcaFader = ": no single 0x2514 of 33 bytes in the 0x2610";
constexpr const char* kVcaLastRun = ": the last run is not a counted name and a zero byte";
constexpr const char* kVcaLanes =
    ": the 0x2610 does not hold three lanes of 30 bytes (automation on a VCA master was not "
    "taught)";
constexpr const char* kVcaAgree = ": the fader's run holds %ld and the lane %ld";
constexpr const char* kVcaTemplate =
    ": the template's master is not at 0 dB and assigned to no group";

constexpr const char* kNotVideoEntry = ": the name-list entry is not a video track's";
constexpr const char* kVideoEntryForm = ": not the entry of a video track made by Pro Tools 2026";
constexpr const char* kVideo251a = ": 0x251a is not a new video track's";
constexpr const char* kVideoNames = ": %lu 0x2619 in the video strip";
constexpr const char* kVideoFlagBlocks = ": %lu 0x2015";
constexpr const char* kVideoFlagRuns = ": the flag runs of the video strip are not 22 and 13 bytes";
constexpr const char* kVideo2589 = ": 0x2589 is not a track's";

// Raised as a crash and not as a refusal, since it concerns the caller's facts and says nothing
// about the template.
constexpr const char* kFacts =
    "ValueError: a new track needs ten counters, ten 16-byte GUIDs and a 12-byte id";

// The kinds are the u16 that opens a name-list entry. name_blocks also passes the same number on
// as the kind of the two 0x251a, so a wrong value here affects both checks.
constexpr std::uint32_t kAuxKind = 2;
constexpr std::uint32_t kMasterKind = 5;
constexpr std::uint32_t kVideoKind = 8;
constexpr std::uint32_t kVcaKind = 9;

constexpr std::int32_t kStripHead = 0x261b;
constexpr std::int32_t kAuxMixer = 0x200d;
constexpr std::int32_t kMasterMixer = 0x200c;
constexpr std::int32_t kNameGroup = 0x102d;
constexpr std::int32_t kNameBlock = 0x2619;
constexpr std::int32_t kSlot = 0x260d;
constexpr std::int32_t kInserts = 0x2627;
constexpr std::int32_t kOutputRun = 0x1029;
constexpr std::int32_t kLane = 0x260a;
constexpr std::int32_t kVcaFlagsHolder = 0x2515;
constexpr std::int32_t kVcaLanesHolder = 0x2610;
constexpr std::int32_t kVcaFaderBlock = 0x2514;
constexpr std::int32_t kVcaStripId = 0x261f;
constexpr std::int32_t kFlags = 0x2015;
constexpr std::int32_t kNumberMark = 0x2434;

// The entry after the name (f): the u16 channel field and four zero bytes, the id beginning
// 2a 00 00 00, the shown number, two bytes.
constexpr std::uint64_t kEntryTrailer = 21;
// Offsets counted from f, the end of the name. With a name of 5 bytes, f is 2 + 4 + 5 = 11, the id
// lies at 17 to 28, the shown number at 29, the last two bytes at 30 and 31, and the entry is 32
// bytes long.
constexpr std::uint64_t kEntryIdAt = 6;
constexpr std::uint64_t kEntryShownAt = 18;
constexpr std::uint64_t kEntryLastAt = 19;
constexpr std::size_t kIdLength = 12;
// The length is given because the literal holds zero bytes; without it the view would end after
// the asterisk, which is the byte 2a.
constexpr std::string_view kIdHead("*\0\0\0", 4);
// The same code is expected in two places: the entry's u16 channel field and byte 0 of the strip's
// width run. It follows the channels minus one rule of the aux entry, which is why the refusal
// text speaks of 2 channels.
constexpr std::uint16_t kMasterCode = 1;
constexpr std::uint16_t kVideoCode = 12;

// An aux strip: eleven slots; the counters-and-GUIDs run after the last: 01 01 and u16 10, the
// counters from 4, nine bytes, the empty input field (20 zero bytes from 53), u16 10 at 87 and
// the GUIDs from 89 to 248.
constexpr std::size_t kAuxSlots = 11;
// Used for two different runs: the head of the aux counters run and the head of the 6-byte group
// run of a VCA strip.
constexpr std::string_view kCountersHead("\x01\x01", 2);
constexpr std::uint16_t kTen = 10;
// The ends follow from the counts: 4 + 10 * 4 = 44 for the counters and 89 + 10 * 16 = 249 for the
// GUIDs. A change to one bound has to keep these sums, or the rewritten run would change its
// length.
constexpr std::uint64_t kAuxCountersAt = 4;
constexpr std::uint64_t kAuxCountersEnd = 44;
constexpr std::uint64_t kAuxInputAt = 53;
constexpr std::uint64_t kAuxInputLength = 20;
constexpr std::uint64_t kAuxGuidCountAt = 87;
constexpr std::uint64_t kAuxGuidsAt = 89;
constexpr std::uint64_t kAuxGuidsEnd = 249;
constexpr std::size_t kGuidLength = 16;
constexpr std::size_t kGuidCount = 10;
constexpr std::size_t kCounterCount = 10;

// A master strip: one slot of these Block parts; its 279-byte counters run 00 00 01 01, u16 10
// at 4, the counters from 6, u16 10 at 89, the GUIDs from 91 to 250.
constexpr std::int32_t kMasterSlot[] = {0x1029, 0x260e, 0x260a, 0x260c, 0x260c, 0x260a, 0x485a};
// The master's run must have exactly this length, while the aux run need only reach the end of its
// GUIDs. The sums are 6 + 10 * 4 = 46 and 91 + 10 * 16 = 251, which leaves 28 bytes after the
// GUIDs that are carried over.
constexpr std::size_t kMasterCountersLength = 279;
constexpr std::string_view kMasterCountersHead("\0\0\x01\x01", 4);
constexpr std::uint64_t kMasterCountCountAt = 4;
constexpr std::uint64_t kMasterCountersAt = 6;
constexpr std::uint64_t kMasterCountersEnd = 46;
constexpr std::uint64_t kMasterGuidCountAt = 89;
constexpr std::uint64_t kMasterGuidsAt = 91;
constexpr std::uint64_t kMasterGuidsEnd = 251;
// The master's level: in the main output's 279-byte 0x1029 run at most 60 at +1, the rest at
// +74, the whole level at +87; in its first lane's run (30 bytes, 6 more a breakpoint) at +26.
constexpr std::size_t kOutputRunLength = 279;
// A lane without breakpoints has 30 bytes and one with two has 42; a length of 35 fits no whole
// number of breakpoints.
constexpr std::size_t kLaneLength = 30;
constexpr std::size_t kBreakpointLength = 6;
constexpr std::uint64_t kLevelCappedAt = 1;
constexpr std::uint64_t kLevelRestAt = 74;
constexpr std::uint64_t kLevelAt = 87;
constexpr std::uint64_t kLaneValueAt = 26;
constexpr std::int32_t kLevelCap = 60;

// A VCA strip: the 6-byte group run 01 01 and a u32 group below 65536; the 33-byte fader run,
// the level an i32 at 0, a u32 at 9; the last run a counted name and a zero byte.
constexpr std::size_t kGroupRunLength = 6;
constexpr std::uint64_t kGroupAt = 2;
// The group is stored in four bytes, so this limit demands that the upper two are zero.
constexpr std::uint32_t kGroupLimit = 65536;
constexpr std::size_t kFaderRunLength = 33;
constexpr std::uint64_t kFaderSecondAt = 9;
constexpr std::size_t kVcaLaneCount = 3;
// An empty name still needs its four-byte count and the closing zero byte.
constexpr std::uint64_t kLastRunShortest = 5;

// A video strip: a 22-byte flag run and a 13-byte last run whose u32 at 9 is the second flag.
constexpr std::size_t kVideoFlagRunLength = 22;
constexpr std::size_t kVideoEndRunLength = 13;
// The flag fills the last four bytes of the run: 9 + 4 = 13.
constexpr std::uint64_t kVideoEndFlagAt = 9;

std::string with(std::string_view context, std::string_view text) {
  return std::string(context) + std::string(text);
}

// Whether the node is a block is asked first, so a raw run can't match through its ctype.
bool is_block(const Node* node, std::int32_t ctype) {
  return node->is_block() && node->ctype == ctype;
}

std::string count_text(std::string_view context, std::uint64_t count, std::int32_t ctype) {
  return with(context, compat::format(kCount, count, ctype));
}

// Called before the first edit, so a crash here leaves the clones as they were. The lengths matter
// because the pieces are joined at fixed offsets: an id of 11 bytes would shift everything after
// it. With counters false, as for VCA and video tracks, the counters and GUIDs are not looked at
// and may be empty.
void require_facts(const NewTrackFacts& facts, bool counters) {
  bool sound = facts.track_id.size() == kIdLength;
  if (counters) {
    sound = sound && facts.counters.size() == kCounterCount && facts.guids.size() == kGuidCount &&
            std::all_of(facts.guids.begin(), facts.guids.end(),
                        [](const Bytes& g) { return g.size() == kGuidLength; });
  }
  if (!sound) compat::crash(kFacts);
}

// The entry's kind and name: the name's end f. ex::Refuse with the kind's text.
std::uint64_t entry_name_end(const Bytes& entry, std::uint32_t kind, std::string_view failure) {
  // The kind is compared before the name is read, so an entry of another kind gets the builder's
  // own message.
  if (compat::struct_unpack_u16_le(entry, 0) != kind) throw ex::Refuse{std::string(failure)};
  return ptxtree::read_pt_string(entry, 2).end;
}

// The size test comes first because a compare that starts beyond the end of the string would
// throw.
bool has_id_head(const Bytes& entry, std::uint64_t f) {
  return entry.size() >= f + kEntryIdAt + kIdHead.size() &&
         entry.compare(f + kEntryIdAt, kIdHead.size(), kIdHead) == 0;
}

// Ten counters give 40 bytes, the width of the gap that the aux and master builders cut out of
// their runs.
Bytes packed_counters(const std::vector<std::uint32_t>& counters) {
  Bytes out;
  for (std::uint32_t c : counters) out += compat::struct_pack_u32_le(c);
  return out;
}

// The GUIDs are joined without separators or a count; the u16 count before them stays in the part
// kept from the template.
Bytes joined(const std::vector<Bytes>& guids) {
  Bytes out;
  for (const Bytes& g : guids) out += g;
  return out;
}

// Copies the ten GUIDs out of a counters run, number k from offset + 16 * k. It has to run before
// the run is overwritten, since the copies are what the leak check later searches for. The caller
// must have proved the run's length first: substr shortens a piece at the end without complaint.
std::vector<Bytes> guids_at(const Bytes& run, std::uint64_t offset) {
  std::vector<Bytes> out;
  for (std::size_t k = 0; k < kGuidCount; ++k)
    out.push_back(run.substr(offset + kGuidLength * k, kGuidLength));
  return out;
}

// The leak values: the template's track id, then (when given) its GUIDs.
std::vector<std::pair<std::string_view, Bytes>> leak_values(const Bytes& template_id,
                                                            const std::vector<Bytes>& guids) {
  // The label beside each value tells the leak check what kind of value it is looking for.
  std::vector<std::pair<std::string_view, Bytes>> values{{"track id", template_id}};
  for (const Bytes& g : guids) values.push_back({"GUID", g});
  return values;
}

// The name block of a strip's 0x102d, which must hold exactly one.
Node* one_name_block(const Node& group, std::string_view context) {
  // Both none and several are refused, and the message gives the number found; renaming just one
  // of several would leave the template's name in the others.
  const std::vector<Node*> names = ptxtree::children_with_id(group, kNameBlock);
  if (names.size() != 1) throw ex::Refuse{count_text(context, names.size(), kNameBlock)};
  return names[0];
}

// The identity every builder of the family writes first: the entry, both 0x251a, the 0x210b.
struct Named {
  // The new entry stands beside the template's old name and id. The old ones are kept because the
  // strip still carries them when the first blocks are already rewritten: its name block is
  // checked against them, and the leak check searches for the id.
  Bytes entry;
  Bytes template_name;
  Bytes template_id;
};

// Edits blocks 0 to 2 and composes the new entry, while the strip and the 0x2589 are left to the
// builder. The entry must have passed the builder's form check before, because the id is cut out
// at f + 6 without a further test. A refusal by one of the block checks can come after an earlier
// block has been changed.
Named name_blocks(const Bytes& entry, std::uint64_t f, const std::vector<Node*>& blocks,
                  const NewTrackFacts& facts, std::uint32_t kind, std::string_view context,
                  std::string_view set_failure, bool video) {
  Named out;
  out.template_name = ptxtree::read_pt_string(entry, 2).text;
  out.template_id = entry.substr(f + kEntryIdAt, kIdLength);
  // A video entry keeps its shown-number byte from the template, which build_video_track has
  // proved to be zero; the other kinds receive facts.shown_number through renamed_entry.
  if (video) {
    out.entry = compat::slice(entry, 0, 2) + pack_pt_string(facts.name) +
                entry.substr(f, kEntryIdAt) + facts.track_id + entry.substr(f + kEntryShownAt);
  } else {
    out.entry =
        trackbuild_detail::renamed_entry(entry, f, facts.name, facts.track_id, facts.shown_number);
  }
  // Carries both identities, since a 0x251a is compared with the template's name and id and then
  // given the new ones. keep_shown is set just for video, in step with the entry above.
  trackbuild_detail::SetEntry set;
  set.kind = kind;
  set.template_name = out.template_name;
  set.template_id = out.template_id;
  set.name = facts.name;
  set.track_id = facts.track_id;
  set.shown = facts.shown_number;
  set.keep_shown = video;
  for (std::size_t k = 0; k < 2; ++k)
    trackbuild_detail::rewrite_251a(*at(blocks, k), set, with(context, set_failure));
  trackbuild_detail::rewrite_210b(*at(blocks, 2), out.template_name, out.template_id, facts.name,
                                  facts.track_id, context);
  return out;
}

// The 0x261b's own checks shared by the aux and master strips: the 0x102d first with its one
// name block, and the width run.
void read_head_start(Node& head, std::string_view context, Node*& name_block, Node*& width_run) {
  // The empty test protects the access to the first part.
  if (head.parts.empty() || !is_block(head.parts[0], kNameGroup))
    throw ex::Refuse{with(context, kNo102d)};
  name_block = one_name_block(*head.parts[0], context);
  // The width run is taken by position, directly after the 0x102d; its content is judged later by
  // check_width.
  width_run = ptxtree::run_at(head, 1, "0x261b width run");
}

// Found by its id among the children of the 0x261b, so its position there doesn't matter, but it
// must be the only one.
Node* one_inserts(const Node& head, std::string_view context) {
  const std::vector<Node*> inserts = ptxtree::children_with_id(head, kInserts);
  if (inserts.size() != 1) throw ex::Refuse{count_text(context, inserts.size(), kInserts)};
  return inserts[0];
}

// The code is the channel count minus one: 0 for a mono aux, 1 for a stereo aux or a master. The
// size is tested first so that byte 0 can be read, and the cast to unsigned keeps a byte above 127
// from turning negative where char is signed.
void check_width(const Node& width_run, std::uint32_t code, std::string_view context) {
  const auto& run = width_run.data;
  if (run.size() != 4 || static_cast<std::uint8_t>(run[0]) != code)
    throw ex::Refuse{with(context, compat::format(kWidthByte, code))};
}

// Sets the two flags to 1 for aux, master and VCA tracks. The end run is rebuilt from its first
// four bytes and a u32, so it is 8 bytes long afterwards. The video builder doesn't use this,
// because its runs have other lengths and its flags are cleared.
void set_flags(Node& flag_run, Node& end_run) {
  flag_run.data[0] = 1;
  end_run.data = end_run.data.substr(0, 4) + compat::pack_u32_le(1);
}

// Gives the ids in their order as four-digit hex with spaces between, such as "1029 260e", for the
// refusal text of a master slot.
std::string ids_of_blocks(const Node& block) {
  std::vector<std::string> ids;
  for (const Node* part : ptxtree::child_blocks(block))
    ids.push_back(compat::format("%04lx", part->ctype));
  return compat::join(ids, " ");
}

// Four bytes: the low 32 bits of the value's two's complement, least significant first.
Bytes le_i32(std::int64_t v) { return compat::pack_u32_le(static_cast<std::uint32_t>(v)); }
// Keeps the low 16 bits, least significant byte first: a fader of -60 tenths is written as c4 ff.
// A value beyond the signed 16-bit range would not read back as the same level.
Bytes le_i16(std::int64_t v) { return compat::pack_uint_le(static_cast<std::uint64_t>(v), 2); }
}  // namespace

// ---------------------------------------------------------------------------------------------
// Aux tracks.

Bytes build_aux_track(const Bytes& entry, const std::vector<Node*>& blocks, std::uint32_t channels,
                      const NewTrackFacts& facts, std::string_view context, AuxStripParts& parts) {
  // An aux track needs the ten counters and GUIDs, so they are tested along with the id.
  require_facts(facts, true);
  const std::uint64_t f = entry_name_end(entry, kAuxKind, with(context, kNotAuxEntry));
  // One channel gives 00 00 and two give 01 00. The caller must pass at least 1, since the
  // subtraction is unsigned and would wrap.
  const Bytes code = compat::struct_pack_u16_le(std::uint64_t{channels} - 1);
  // The exact length is tested first, which keeps the compares after it inside the entry and
  // refuses an entry with bytes added at the end.
  const bool entry_taught = entry.size() == f + kEntryTrailer &&
                            entry.compare(f, kEntryIdAt, code + Bytes(4, '\0')) == 0 &&
                            has_id_head(entry, f);
  if (!entry_taught) throw ex::Refuse{with(context, compat::format(kAuxEntryForm, channels))};
  // The edits begin here. The template's name and id come back in named for the checks on the
  // strip, which still holds the old ones.
  const Named named = name_blocks(entry, f, blocks, facts, kAuxKind, context, kAux251a, false);

  Node& strip = *at(blocks, 3);
  // The number of parts is tested before they are indexed, and both their ids and their order
  // count.
  if (!(strip.parts.size() == 2 && is_block(strip.parts[0], kStripHead) &&
        is_block(strip.parts[1], kAuxMixer)))
    throw ex::Refuse{with(context, kAuxStrip)};
  Node& head = *strip.parts[0];
  AuxStripParts p;
  p.head = &head;
  read_head_start(head, context, p.name_block, p.width_run);
  const std::vector<Node*> slots = ptxtree::children_with_id(head, kSlot);
  if (slots.size() != kAuxSlots) throw ex::Refuse{count_text(context, slots.size(), kSlot)};
  // A raw run has no id to search for, so it is located as the part directly after the last slot.
  // That relies on the slot count having been proved, because slots.back() needs at least one.
  p.counters_run = ptxtree::part_at(head, ptxtree::index_of_part(head, slots.back()) + 1);
  const auto& counters = p.counters_run->data;
  // The order of the tests matters: first that the part is a run, then that it reaches byte 249,
  // and only then the reads at fixed offsets. Both counts must be ten, and the 20 bytes of the
  // input field must be zero, so a template with an input is refused.
  const bool counters_taught =
      !p.counters_run->is_block() && counters.size() >= kAuxGuidsEnd &&
      counters.compare(0, 2, kCountersHead) == 0 &&
      compat::struct_unpack_u16_le(counters, 2) == kTen &&
      compat::struct_unpack_u16_le(counters, kAuxGuidCountAt) == kTen &&
      counters.compare(kAuxInputAt, kAuxInputLength, Bytes(kAuxInputLength, '\0')) == 0;
  if (!counters_taught) throw ex::Refuse{with(context, kAuxCounters)};
  p.inserts = one_inserts(head, context);
  const trackbuild_detail::StripFlags flags =
      trackbuild_detail::read_strip_flags(*strip.parts[1], context);
  p.flag_run = flags.flag_run;
  p.end_flag_run = flags.end_flag_run;
  p.number_run = flags.number_run;
  // The caller's struct is filled only when the strip has been read through, so a refusal above
  // leaves it as it was. The nodes stay valid afterwards, as the edits below replace their data
  // and not the nodes.
  parts = p;

  // The template's name and id are passed as the expected old values, the facts as the new ones.
  trackbuild_detail::rename_name_run(*p.name_block, named.template_name, named.template_id,
                                     facts.name, facts.track_id, context);
  check_width(*p.width_run, channels - 1, context);
  // Must come before the next statement: counters is a reference to the run that is about to be
  // replaced, and the template's GUIDs would be gone.
  const std::vector<Bytes> template_guids = guids_at(counters, kAuxGuidsAt);
  // Bytes 0 to 3, 40 bytes of counters, the kept bytes 44 to 88 with the empty input and the GUID
  // count, 160 bytes of GUIDs, then the rest: the length stays the same. The whole right side is
  // built before it is assigned, so reading from the same run is sound.
  p.counters_run->data = counters.substr(0, kAuxCountersAt) + packed_counters(facts.counters) +
                         counters.substr(kAuxCountersEnd, kAuxGuidsAt - kAuxCountersEnd) +
                         joined(facts.guids) + counters.substr(kAuxGuidsEnd);
  p.number_run->data = compat::struct_pack_u32_le(facts.number);
  set_flags(*p.flag_run, *p.end_flag_run);
  trackbuild_detail::rewrite_2589(*at(blocks, 4), facts.position, with(context, kShown2589));
  // Comes after the last write, because until then the template's id and GUIDs still stand in the
  // blocks. It covers the new entry and the first five blocks.
  trackbuild_detail::leak_check(named.entry, {blocks.begin(), blocks.begin() + 5},
                                leak_values(named.template_id, template_guids));
  return named.entry;
}

// ---------------------------------------------------------------------------------------------
// The master fader.

MasterStripParts read_master_strip(Node& strip, std::string_view context) {
  // This reader edits nothing and can be given any node, so it first asks whether the strip is a
  // block at all.
  if (!(strip.is_block() && strip.parts.size() == 2 && is_block(strip.parts[0], kStripHead) &&
        is_block(strip.parts[1], kMasterMixer)))
    throw ex::Refuse{with(context, kMasterStrip)};
  Node& head = *strip.parts[0];
  MasterStripParts p;
  p.head = &head;
  read_head_start(head, context, p.name_block, p.width_run);
  const std::vector<Node*> slots = ptxtree::children_with_id(head, kSlot);
  if (slots.size() != 1)
    throw ex::Refuse{with(context, compat::format(kMasterSlots, slots.size()))};
  const Node& slot = *slots[0];
  const std::vector<Node*> slot_blocks = ptxtree::child_blocks(slot);
  // The four-iterator form of std::equal also compares the lengths, so a missing or extra block
  // fails as well as a wrong order. Raw runs between the blocks are not compared.
  const bool slot_taught = std::equal(
      slot_blocks.begin(), slot_blocks.end(), std::begin(kMasterSlot), std::end(kMasterSlot),
      [](const Node* b, std::int32_t id) { return b->ctype == id; });
  if (!slot_taught) throw ex::Refuse{with(context, kMasterSlotIds) + ids_of_blocks(slot)};
  // With a single slot proved above, the counters run is the part right after it.
  p.counters_run = ptxtree::part_at(head, ptxtree::index_of_part(head, slots[0]) + 1);
  const auto& counters = p.counters_run->data;
  // The length is tested before the reads at 4 and 89, as in the aux builder, but here it must
  // match exactly.
  const bool counters_taught =
      !p.counters_run->is_block() && counters.size() == kMasterCountersLength &&
      counters.compare(0, 4, kMasterCountersHead) == 0 &&
      compat::struct_unpack_u16_le(counters, kMasterCountCountAt) == kTen &&
      compat::struct_unpack_u16_le(counters, kMasterGuidCountAt) == kTen;
  if (!counters_taught) throw ex::Refuse{with(context, kMasterCounters)};
  p.inserts = one_inserts(head, context);
  const trackbuild_detail::StripFlags flags =
      trackbuild_detail::read_strip_flags(*strip.parts[1], context);
  p.flag_run = flags.flag_run;
  p.end_flag_run = flags.end_flag_run;
  p.number_run = flags.number_run;

  // Neither search can come back empty, because the slot's list of ids was proved above to hold a
  // 0x1029 and a 0x260a. The slot has two 0x260a, and the first is the one that carries the level.
  const Node* output = ptxtree::first_child_with_id(slot, kOutputRun);
  const Node* lane = ptxtree::first_child_with_id(slot, kLane);
  bool output_taught = output->parts.size() == 1 && lane->parts.size() == 1;
  if (output_taught) {
    const std::size_t out_length = ptxtree::raw_data(*output->parts[0]).size();
    const std::size_t lane_length = ptxtree::raw_data(*lane->parts[0]).size();
    // Lanes of 30, 36 or 42 bytes pass. Breakpoints are accepted here because the reader serves
    // any master strip, not just a fresh one.
    output_taught = out_length == kOutputRunLength && lane_length >= kLaneLength &&
                    (lane_length - kLaneLength) % kBreakpointLength == 0;
  }
  if (!output_taught) throw ex::Refuse{with(context, kMasterOutput)};
  p.output_run = output->parts[0];
  p.volume_lane = lane->parts[0];
  return p;
}

// Proves the entry, renames the shared blocks, reads the strip and then writes counters, level,
// number, flags and position. The template must be at 0 dB. facts.fader isn't checked against a
// range here, so the caller has to keep it to a level that fits the lane's 16 bits.
Bytes build_master_track(const Bytes& entry, const std::vector<Node*>& blocks,
                         const NewTrackFacts& facts, std::string_view context,
                         MasterStripParts& parts) {
  require_facts(facts, true);
  const std::uint64_t f = entry_name_end(entry, kMasterKind, with(context, kNotMasterEntry));
  const bool entry_taught =
      entry.size() == f + kEntryTrailer &&
      entry.compare(f, kEntryIdAt, compat::struct_pack_u16_le(kMasterCode) + Bytes(4, '\0')) == 0 &&
      has_id_head(entry, f);
  if (!entry_taught) throw ex::Refuse{with(context, compat::format(kMasterEntryForm, 2))};
  const Named named =
      name_blocks(entry, f, blocks, facts, kMasterKind, context, kMaster251a, false);
  const MasterStripParts p = read_master_strip(*at(blocks, 3), context);
  // Handed out before the level is looked at, so a refusal further down leaves the caller with a
  // filled struct.
  parts = p;
  trackbuild_detail::rename_name_run(*p.name_block, named.template_name, named.template_id,
                                     facts.name, facts.track_id, context);
  check_width(*p.width_run, kMasterCode, context);

  // A copy, unlike the reference in the aux builder, so the template's bytes stay readable after
  // the run is replaced.
  const Bytes counters = p.counters_run->data;
  const std::vector<Bytes> template_guids = guids_at(counters, kMasterGuidsAt);
  p.counters_run->data = counters.substr(0, kMasterCountersAt) + packed_counters(facts.counters) +
                         counters.substr(kMasterCountersEnd, kMasterGuidsAt - kMasterCountersEnd) +
                         joined(facts.guids) + counters.substr(kMasterGuidsEnd);

  Bytes& output = p.output_run->data;
  Bytes& lane = p.volume_lane->data;
  // The level is held three times in the output run and once in the lane, and the four must be
  // zero together; a template with one of them moved is refused before any is written.
  const bool at_zero = compat::struct_unpack_u32_le(output, kLevelCappedAt) == 0 &&
                       compat::struct_unpack_u32_le(output, kLevelAt) == 0 &&
                       compat::struct_unpack_u32_le(output, kLevelRestAt) == 0 &&
                       compat::struct_unpack_u16_le(lane, kLaneValueAt) == 0;
  if (!at_zero) throw ex::Refuse{with(context, kMasterLevel)};
  const std::int64_t level = facts.fader;
  // The level is split at 60 tenths, with the remainder in a field of its own. A fader of 100 is
  // written as 60, 40 and 100; a fader of -60 as -60, 0 and -60. The remainder is therefore never
  // negative.
  const std::int64_t capped = std::min<std::int64_t>(level, kLevelCap);
  // Replaces bytes 1 to 4, 74 to 77 and 87 to 90 and keeps what lies between, so the run stays 279
  // bytes long. The order of the pieces is the order of the offsets.
  output = output.substr(0, kLevelCappedAt) + le_i32(capped) +
           output.substr(kLevelCappedAt + 4, kLevelRestAt - kLevelCappedAt - 4) +
           le_i32(level - capped) + output.substr(kLevelRestAt + 4, kLevelAt - kLevelRestAt - 4) +
           le_i32(level) + output.substr(kLevelAt + 4);
  // The lane holds the whole level, without the split, as a signed 16-bit value at bytes 26 and
  // 27.
  lane = lane.substr(0, kLaneValueAt) + le_i16(level) + lane.substr(kLaneValueAt + 2);

  p.number_run->data = compat::struct_pack_u32_le(facts.number);
  set_flags(*p.flag_run, *p.end_flag_run);
  trackbuild_detail::rewrite_2589(*at(blocks, 4), facts.position, with(context, kShown2589));
  trackbuild_detail::leak_check(named.entry, {blocks.begin(), blocks.begin() + 5},
                                leak_values(named.template_id, template_guids));
  return named.entry;
}

// ---------------------------------------------------------------------------------------------
// VCA masters.

VcaStripParts read_vca_strip(Node& strip, std::string_view context) {
  const Parts& parts = strip.parts;
  // Describes each part for the refusal text: a block by its content id, a run by its length.
  std::vector<std::int32_t> form;
  for (const Node* part : parts)
    form.push_back(part->is_block() ? part->ctype : static_cast<std::int32_t>(part->data.size()));
  // The kinds of the parts are part of the form: a run as long as a content id is no block.
  const bool taught = strip.ctype == kVcaStripId && parts.size() == 5 &&
                      is_block(parts[0], kNameGroup) && is_block(parts[1], kVcaFlagsHolder) &&
                      !parts[2]->is_block() && parts[2]->data.size() == kGroupRunLength &&
                      is_block(parts[3], kVcaLanesHolder) && !parts[4]->is_block();
  if (!taught) throw ex::Refuse{with(context, compat::format(kVcaStrip, repr_i32_list(form)))};
  VcaStripParts p;
  // The name block sits inside the 0x102d, as in the aux and master strips, but here that block is
  // a direct part of the strip.
  p.name_block = one_name_block(*parts[0], context);
  const trackbuild_detail::StripFlags flags =
      trackbuild_detail::read_strip_flags(*parts[1], context);
  p.flag_run = flags.flag_run;
  p.end_flag_run = flags.end_flag_run;
  p.number_run = flags.number_run;

  p.group_run = parts[2];
  const auto& group = p.group_run->data;
  // The length of 6 was proved with the form, so the u32 at 2 fills the run exactly. A group other
  // than 0 is accepted by this reader; build_vca_track is the one that demands none.
  if (group.compare(0, 2, kCountersHead) != 0 ||
      compat::struct_unpack_u32_le(group, kGroupAt) >= kGroupLimit)
    throw ex::Refuse{with(context, kVcaGroupRun) + compat::hex(group)};
  const Node& holder = *parts[3];
  const std::vector<Node*> faders = ptxtree::children_with_id(holder, kVcaFaderBlock);
  // Each test guards the next: one fader block, one part in it, that part a run, and its length
  // 33.
  if (faders.size() != 1 || faders[0]->parts.size() != 1 || faders[0]->parts[0]->is_block() ||
      faders[0]->parts[0]->data.size() != kFaderRunLength)
    throw ex::Refuse{with(context, kVcaFader)};
  p.fader_run = faders[0]->parts[0];
  p.last_run = parts[4];
  const auto& last = p.last_run->data;
  // The count must account for the whole run: an empty name needs 5 bytes and a name of 5 bytes
  // needs 10. The count is widened to 64 bits before the addition, so a huge one can't wrap around
  // and appear to fit.
  if (last.size() < kLastRunShortest ||
      std::uint64_t{compat::struct_unpack_u32_le(last, 0)} + kLastRunShortest != last.size() ||
      last.back() != 0)
    throw ex::Refuse{with(context, kVcaLastRun)};
  const std::vector<Node*> lanes = ptxtree::children_with_id(holder, kLane);
  // Exactly 30 bytes, so a lane with a breakpoint is refused here, whereas the master's reader
  // allows it.
  const bool lanes_taught = lanes.size() == kVcaLaneCount &&
                            std::all_of(lanes.begin(), lanes.end(), [](const Node* lane) {
                              return lane->parts.size() == 1 && !lane->parts[0]->is_block() &&
                                     lane->parts[0]->data.size() == kLaneLength;
                            });
  if (!lanes_taught) throw ex::Refuse{with(context, kVcaLanes)};
  p.first_lane = lanes[0]->parts[0];
  return p;
}

// Follows the same course as the master builder but without counters, GUIDs or a parts struct for
// the caller. The strip is read before its name block is renamed, and the level and group are
// tested before either fader place is written.
Bytes build_vca_track(const Bytes& entry, const std::vector<Node*>& blocks,
                      const NewTrackFacts& facts, std::string_view context) {
  require_facts(facts, false);
  const std::uint64_t f = entry_name_end(entry, kVcaKind, with(context, kNotVcaEntry));
  // The channel field must be zero for this kind, and so must the two bytes after the shown
  // number, which the aux and master checks leave open.
  const bool entry_taught = entry.size() == f + kEntryTrailer &&
                            entry.compare(f, kEntryIdAt, Bytes(kEntryIdAt, '\0')) == 0 &&
                            has_id_head(entry, f) &&
                            entry.compare(f + kEntryLastAt, 2, Bytes(2, '\0')) == 0;
  if (!entry_taught) throw ex::Refuse{with(context, kVcaEntryForm)};
  const Named named = name_blocks(entry, f, blocks, facts, kVcaKind, context, kVca251a, false);
  const VcaStripParts p = read_vca_strip(*at(blocks, 3), context);
  trackbuild_detail::rename_name_run(*p.name_block, named.template_name, named.template_id,
                                     facts.name, facts.track_id, context);

  Bytes& fader = p.fader_run->data;
  Bytes& lane = p.first_lane->data;
  const std::int32_t fader_level = compat::struct_unpack_i32_le(fader, 0);
  // The cast back to signed makes the two levels comparable: the bytes c4 ff become -60 and not
  // 65476.
  const auto lane_level =
      static_cast<std::int16_t>(compat::struct_unpack_u16_le(lane, kLaneValueAt));
  // Tested before the zero check, so a template whose two levels differ is refused with both
  // numbers in the message.
  if (fader_level != lane_level)
    throw ex::Refuse{
        with(context, compat::format(kVcaAgree, fader_level, std::int32_t{lane_level}))};
  // The first test is the length of the group's name, the last the group number. The lane needs no
  // test of its own: it agrees with the fader, and the fader must be zero.
  const bool no_group = compat::struct_unpack_u32_le(p.last_run->data, 0) == 0 &&
                        compat::struct_unpack_u32_le(fader, 0) == 0 &&
                        compat::struct_unpack_u32_le(fader, kFaderSecondAt) == 0 &&
                        compat::struct_unpack_u32_le(p.group_run->data, kGroupAt) == 0;
  if (!no_group) throw ex::Refuse{with(context, kVcaTemplate)};
  // At 0 the template's bytes are already right and stay untouched. Otherwise the level goes whole
  // into the first four bytes of the fader run, with no cap as on a master, and into the lane, so
  // the two agree again.
  if (facts.fader != 0) {
    fader = le_i32(facts.fader) + fader.substr(4);
    lane = lane.substr(0, kLaneValueAt) + le_i16(facts.fader) + lane.substr(kLaneValueAt + 2);
  }

  p.number_run->data = compat::struct_pack_u32_le(facts.number);
  set_flags(*p.flag_run, *p.end_flag_run);
  trackbuild_detail::rewrite_2589(*at(blocks, 4), facts.position, with(context, kShown2589));
  // A VCA strip is not read for GUIDs, so the template's track id is the only value searched for.
  trackbuild_detail::leak_check(named.entry, {blocks.begin(), blocks.begin() + 5},
                                leak_values(named.template_id, {}));
  return named.entry;
}

// ---------------------------------------------------------------------------------------------
// The video track.

Bytes build_video_track(const Bytes& entry, const std::vector<Node*>& blocks,
                        const NewTrackFacts& facts, std::string_view context) {
  require_facts(facts, false);
  const std::uint64_t f = entry_name_end(entry, kVideoKind, with(context, kNotVideoEntry));
  // The three bytes from f + 18 are the shown number and the two after it. They must be zero, and
  // since name_blocks keeps them, the new entry has them zero too.
  const bool entry_taught =
      entry.size() == f + kEntryTrailer &&
      entry.compare(f, kEntryIdAt, compat::struct_pack_u16_le(kVideoCode) + Bytes(4, '\0')) == 0 &&
      has_id_head(entry, f) && entry.compare(f + kEntryShownAt, 3, Bytes(3, '\0')) == 0;
  if (!entry_taught) throw ex::Refuse{with(context, kVideoEntryForm)};
  const Named named = name_blocks(entry, f, blocks, facts, kVideoKind, context, kVideo251a, true);

  Node& strip = *at(blocks, 3);
  // Searched among the strip's own children, not inside a 0x102d as for the other three kinds.
  const std::vector<Node*> names = ptxtree::children_with_id(strip, kNameBlock);
  if (names.size() != 1) throw ex::Refuse{with(context, compat::format(kVideoNames, names.size()))};
  // Walks the whole tree below the strip, so the 0x2015 is found at any depth, and a second one at
  // any depth is refused.
  std::vector<Node*> flag_blocks;
  for (Node* block : ptxtree::walk(strip))
    if (block->ctype == kFlags) flag_blocks.push_back(block);
  if (flag_blocks.size() != 1)
    throw ex::Refuse{with(context, compat::format(kVideoFlagBlocks, flag_blocks.size()))};
  Node& flags = *flag_blocks[0];
  Node* flag_run = ptxtree::run_at(flags, 1, "0x2015 flag run");
  Node* end_run = flags.parts.back();
  // Both lengths are settled before the writes below, which depend on them: byte 0 of the first
  // run and bytes 9 to 12 of the last.
  if (flag_run->data.size() != kVideoFlagRunLength || end_run->is_block() ||
      end_run->data.size() != kVideoEndRunLength)
    throw ex::Refuse{with(context, kVideoFlagRuns)};
  // Looked up inside the same 0x2015 that holds the flags, and before the first edit of the strip.
  Node* number_run = trackbuild_detail::number_run_of(flags, context);

  trackbuild_detail::rename_name_run(*names[0], named.template_name, named.template_id, facts.name,
                                     facts.track_id, context);
  number_run->data = compat::struct_pack_u32_le(facts.number);
  flag_run->data[0] = 0;
  // Keeps bytes 0 to 8 and puts a zero u32 after them, so the run is 13 bytes long again.
  end_run->data = end_run->data.substr(0, kVideoEndFlagAt) + compat::pack_u32_le(0);
  trackbuild_detail::rewrite_2589(*at(blocks, 4), facts.position, with(context, kVideo2589));
  // Only the first five blocks are searched; any blocks of the video file that follow are left
  // out, as they are in the rest of the builder.
  trackbuild_detail::leak_check(named.entry, {blocks.begin(), blocks.begin() + 5},
                                leak_values(named.template_id, {}));
  return named.entry;
}

}  // namespace korrin
