// The I/O setup's path records and the internal bus editor.
#include "routing/ptx_addbus.h"

#include <algorithm>
#include <cstddef>

#include "runtime/ptx_compat.h"
#include "session/ptx_ptxtree.h"

namespace korrin::addbus {

namespace {

using compat::format;
using compat::repr_bytes;

// ---------------------------------------------------------------------------------------------
// Texts.

constexpr const char* kTopLevelCount = "%ld top-level 0x1022";
constexpr std::string_view kSetupShape =
    "0x1022 is not a count, the paths, a count, the paths again and four zero bytes";
constexpr std::string_view kListsDiffer = "the two lists of paths differ";
constexpr const char* kTooShort = "%s: the record of %s is too short";
constexpr const char* kNamesDiffer = "%s: the three names of %s differ (%s, %s)";
constexpr const char* kNoRepeat = "%s: %s does not repeat its format and channels";
constexpr const char* kBadEnd = "%s: %s does not end fe ff, 16 zero bytes, a byte and eight ff";
// The texts from here that name an exception type go to compat::crash. The plain sentences around
// them go to compat::refuse, which marks input this editor declines. read_paths relies on the
// difference, as it catches ex::Refuse alone.
constexpr std::string_view kShort2 = "struct.error: unpack_from requires a buffer of at least 2 bytes";
constexpr std::string_view kIndexError = "IndexError: list index out of range";
constexpr std::string_view kNoData = "AttributeError: 'Block' object has no attribute 'data'";
constexpr std::string_view kH = "struct.error: 'H' format requires 0 <= number <= 65535";

constexpr const char* kUnknownFormat =
    "the bus format %s is not one taught (\"2\", \"5.1\", \"7.0\" or \"7.1\")";
constexpr const char* kNotStereoName = "%s is not a stereo bus name of the form Bus N-M";
constexpr std::string_view kNoStereoModel =
    "IN does not hold the stereo bus \"Bus 1-2\" with its two mono sub-paths after it";
constexpr const char* kBusPlace =
    "the bus path %s stands at place %ld, not at the first bus's place plus its bus-table index "
    "(%ld): the path numbers of IN are not taught";
constexpr std::string_view kPtxError = "ptxtree.PtxError: ";
constexpr const char* kIndexUnusable = "the offset index of IN is not usable (%s)";
constexpr std::string_view kIndexModel = "index_model: ";
constexpr std::string_view kStruct = "struct.error: ";
constexpr std::string_view kSerialize = "serialize: ";
constexpr std::string_view kNoRoundTrip = "IN does not round-trip through the index model";
constexpr const char* kNameTaken = "IN already holds a path named %s";
constexpr std::string_view kNoMax = "ValueError: max() arg is an empty sequence";
constexpr std::string_view kIdStart = "a path id of IN does not start 2a 00 00 00";
constexpr const char* kTemplateCount = "the template is not %ld records";
constexpr std::string_view kLaterPaths =
    "the paths after IN's last bus are not other kinds whose sub-paths name places among "
    "themselves";
constexpr const char* kHardwareInsert =
    "a track names a path after IN's last bus (a hardware insert, place %ld): moving it was not "
    "taught";
constexpr const char* kNotOwnBus = "template record %ld is not %s of Pro Tools' own %s bus";
constexpr std::string_view kIdInIn = "a new path id is in IN already";
constexpr std::string_view kShellForm = "the template's shell is not a record of one run";
constexpr const char* kBusTableCount = "%ld top-level 0x2603";
constexpr const char* kBusTableShape =
    "0x2603 is not a count and one 0x2602 for each of IN's %ld busses";
constexpr std::string_view kNoModelEntry =
    "IN's bus table holds no internal bus to take the form of a record from";
constexpr std::string_view kLayoutCheck =
    "an internal bus of IN's bus table does not rebuild to its own bytes by the layout written";
constexpr std::string_view kSecondCount = "0x1022: the count before the second list was not found";
constexpr const char* kReadBack =
    "read back, the path list does not hold the new bus and its %ld sub-paths after the last "
    "bus, the later paths moved whole";
constexpr std::string_view kOutIndex = "the offset index of OUT does not parse";
constexpr const char* kLogTable =
    "0x2603 bus table: %ld -> %ld records (the bus and its %ld sub-paths, feeding no output)";

// Block ids and how they nest: 0x1022 holds the path blocks 0x1021 twice over, and 0x2603 holds
// one 0x2602 per bus, which in turn carries a 0x2601. A 0x260e block starts with the 16-bit place
// of a path.
constexpr std::int32_t kSetupId = 0x1022;
constexpr std::int32_t kPathId = 0x1021;
constexpr std::int32_t kBusTableId = 0x2603;
constexpr std::int32_t kBusEntryId = 0x2602;
constexpr std::int32_t kBusOutputId = 0x2601;
constexpr std::int32_t kSlotPathId = 0x260e;
// Stored in the 16-bit parent field when a path has no parent, so it has to be ruled out before a
// parent is compared with, or moved as, a place.
constexpr std::uint32_t kNoParent = 0xffff;
constexpr std::int32_t kBusKind = 2;

// Counts are unsigned here while the message formats use %ld, so they pass through this cast
// first.
std::int64_t i64(std::uint64_t v) { return static_cast<std::int64_t>(v); }

Bytes u16(std::uint64_t v) { return compat::struct_pack_u16_le(v); }
Bytes u32(std::uint64_t v) { return compat::struct_pack_u32_le(static_cast<std::int64_t>(v)); }

// ---------------------------------------------------------------------------------------------
// The built-in bus tables: Pro Tools' own 5.1, 7.0 and 7.1 buses, one record per path in suffix
// order, their channels from 1 (the editor makes them relative whatever base they hold).

struct TablePath {
  const char* suffix;
  std::int32_t format;
  // The format byte written where the record repeats its format. It differs from the first one for
  // the widest buses (9 with 13, 10 with 14), and read_path_record accepts just those unequal
  // pairs.
  std::int32_t second;
  std::vector<std::int32_t> channels;
};

struct BusKind {
  const char* format;
  // Number of channels of the main bus. add_bus refuses a template record whose relative channels
  // fall outside 1 to this width.
  std::uint32_t width;
  const char* base;                // the model names' base
  // A place that has meaning inside the template alone. add_bus checks that the sub-path records
  // carry it, then writes the new bus's real place over it.
  std::uint32_t main_place;        // the place the model sub-paths name as parent
  std::vector<TablePath> paths;
  // Packed into the template records. add_bus sets the tail to 0 in the records it inserts, so
  // 0x2a of the 7.1 table does not reach the session.
  std::int32_t tail;               // the tail byte the table's records carry
};

// The order of the kinds matters because bus_kind picks them by index. Within a kind the main bus
// has to come first with an empty suffix: its record gets no parent, its lowest channel sets the
// base for the rest, and the report looks up the bus id under the empty suffix. The static vector
// is built on the first call, so references into it stay valid.
const std::vector<BusKind>& bus_kinds() {
  static const std::vector<BusKind> kinds = {
      {"5.1", 6, "5.1", 7,
       {{"", 6, 6, {1, 2, 3, 4, 5, 6}},
        {".5.0", 5, 5, {1, 2, 3, 4, 5}},
        {".Quad", 3, 3, {1, 3, 4, 5}},
        {".LCR", 2, 2, {1, 2, 3}},
        {".Stereo", 1, 1, {1, 3}},
        {".L", 0, 0, {1}},
        {".C", 0, 0, {2}},
        {".R", 0, 0, {3}},
        {".Ls", 0, 0, {4}},
        {".Rs", 0, 0, {5}},
        {".LFE", 0, 0, {6}}},
       0},
      {"7.0", 7, "Aux 7.0", 113,
       {{"", 9, 13, {1, 2, 3, 4, 5, 6, 7}},
        {".5.0", 5, 5, {1, 2, 3, 6, 7}},
        {".Quad", 3, 3, {1, 3, 6, 7}},
        {".LCR", 2, 2, {1, 2, 3}},
        {".Stereo", 1, 1, {1, 3}},
        {".L", 0, 0, {1}},
        {".C", 0, 0, {2}},
        {".R", 0, 0, {3}},
        {".Lss", 0, 0, {4}},
        {".Rss", 0, 0, {5}},
        {".Lsr", 0, 0, {6}},
        {".Rsr", 0, 0, {7}}},
       0},
      {"7.1", 8, "Aux 7.1", 98,
       {{"", 10, 14, {1, 2, 3, 4, 5, 6, 7, 8}},
        {".7.1", 10, 14, {1, 2, 3, 4, 5, 6, 7, 8}},
        {".5.1", 6, 6, {1, 2, 3, 4, 5, 6}},
        {".5.0", 5, 5, {1, 2, 3, 4, 5}},
        {".LCR", 2, 2, {1, 2, 3}},
        {".Stereo", 1, 1, {1, 3}},
        {".L", 0, 0, {1}},
        {".C", 0, 0, {2}},
        {".R", 0, 0, {3}},
        {".Lss", 0, 0, {4}},
        {".Rss", 0, 0, {5}},
        {".Lsr", 0, 0, {6}},
        {".Rsr", 0, 0, {7}},
        {".LFE", 0, 0, {8}}},
       0x2a},
  };
  return kinds;
}

// One record of a table, laid out as Pro Tools writes its own bus paths.
Bytes table_record(const BusKind& kind, const TablePath& path, std::size_t j) {
  // The table entry is packed to bytes, although add_bus unpacks it again, so that built-in
  // templates and the session's own stereo records pass through the same reader and the same
  // checks.
  PathRecord r;
  r.kind = kBusKind;
  r.format = path.format;
  r.second_format = path.second;
  r.tail = kind.tail;
  r.name = std::string(kind.base) + path.suffix;
  // The byte lengths are given explicitly because these literals hold zero bytes, at which a plain
  // C string would end. The reader finds the fields by fixed widths: 5, 12, 6 and 18 bytes for a,
  // the id, b and d.
  r.field_a = Bytes("\x01\0\0\0\0", 5);
  r.path_id = Bytes("\x2a\0\0\0", 4) + Bytes("\x10\x20\x30\x40", 4) +
              compat::pack_u32_le(static_cast<std::uint32_t>(0x100 + j));
  r.field_b = Bytes("\0\0\0\xff\xff\0", 6);
  const char f = static_cast<char>(path.second);
  // Field d repeats the second format byte at offsets 0, 3 and 13, so a 7.1 main record has 14
  // there and not 10.
  r.field_d = Bytes(18, '\0');
  r.field_d[0] = f;
  r.field_d[3] = f;
  r.field_d[8] = 1;
  r.field_d[13] = f;
  r.channels = path.channels;
  r.parent = j == 0 ? kNoParent : kind.main_place;
  return pack_path_record(r);
}

// The table's "SHELL": a whole path block of block type 0x0013 holding the bus's record.
Bytes table_shell(const BusKind& kind) {
  // The length field counts the two id bytes as well as the body. The 5.1 main record is 126 bytes
  // long, so its shell states 128. add_bus parses this block once per new path and then replaces
  // its data with that path's record.
  const Bytes body = table_record(kind, kind.paths.front(), 0);
  return Bytes("\x5a", 1) + compat::pack_u32_le(0x0013).substr(0, 2) +
         compat::pack_u32_le(static_cast<std::uint32_t>(body.size() + 2)) +
         compat::pack_u32_le(kPathId).substr(0, 2) + body;
}

// Whatever is not "5.1" or "7.0" gets the 7.1 table, so the caller must have ruled out unknown
// formats and "2" beforehand, as add_bus does.
const BusKind& bus_kind(const std::string& fmt) {
  const auto& kinds = bus_kinds();
  if (fmt == "5.1") return kinds[0];
  if (fmt == "7.0") return kinds[1];
  return kinds[2];
}

// ---------------------------------------------------------------------------------------------
// Record reading helpers.

struct NameAndCount {
  Bytes name;
  std::uint32_t channels = 0;
  std::uint64_t after_count = 0;  // the offset after the channel count
};

// Reads just the front of a record: the name at offset 2, behind the kind and format bytes, then a
// 32-bit channel count. This also works on records that read_path_record refuses, which is why
// read_paths and the step that moves later paths use it.
NameAndCount name_and_count(std::string_view r) {
  NameAndCount out;
  const ptxtree::PtString s = ptxtree::read_pt_string(r, 2);
  out.name = s.text;
  out.channels = compat::struct_unpack_u32_le(r, s.end);
  out.after_count = s.end + 4;
  return out;
}

std::uint16_t u16_at(std::string_view r, std::uint64_t offset) {
  if (offset + 2 > r.size()) compat::crash(std::string(kShort2));
  return compat::struct_unpack_u16_le(r, offset);
}

// Null counts as not raw, so the shape checks can test a part without a separate null test.
bool is_raw(const Node* node) { return node != nullptr && !node->is_block(); }

}  // namespace

// ---------------------------------------------------------------------------------------------
// The I/O setup and its records.

IoSetup io_setup_block(const Tree& tree) {
  // Just the top-level parts are searched, and exactly one 0x1022 has to be there; with none or
  // two there would be no single list to edit.
  std::vector<Node*> found;
  for (Node* part : tree.parts)
    if (part->is_block() && part->ctype == kSetupId) found.push_back(part);
  if (found.size() != 1) compat::refuse(format(kTopLevelCount, i64(found.size())));
  Node* block = found.front();
  const std::vector<Node*> paths = ptxtree::children_with_id(*block, kPathId);
  const std::size_t twice = paths.size();
  // With p paths per list the block has 2p + 3 parts. For p = 5 that is 13: the count at 0, paths
  // at 1 to 5, an 8-byte run at 6, the same paths at 7 to 11 and four zero bytes at 12.
  const std::size_t p = twice / 2;
  const Parts& parts = block->parts;
  bool shape = twice % 2 == 0 && parts.size() == twice + 3;
  if (shape) {
    shape = is_raw(parts[0]) && parts[0]->data == compat::pack_u32_le(static_cast<std::uint32_t>(p));
    // Comparing pointers with the id-filtered children proves both that the part is a 0x1021 block
    // and that no other part sits between the paths.
    for (std::size_t i = 0; shape && i < p; ++i) shape = parts[1 + i] == paths[i];
    shape = shape && is_raw(parts[p + 1]) &&
            parts[p + 1]->data ==
                Bytes(4, '\0') + compat::pack_u32_le(static_cast<std::uint32_t>(p));
    for (std::size_t i = 0; shape && i < p; ++i) shape = parts[p + 2 + i] == paths[p + i];
    shape = shape && is_raw(parts.back()) && parts.back()->data == Bytes(4, '\0');
  }
  if (!shape) compat::refuse(kSetupShape);
  IoSetup setup;
  setup.block = block;
  setup.first.assign(paths.begin(), paths.begin() + static_cast<std::ptrdiff_t>(p));
  setup.second.assign(paths.begin() + static_cast<std::ptrdiff_t>(p), paths.end());
  // Equal bytes in both lists let the callers read from the first list alone and apply the same
  // edits to both.
  for (std::size_t i = 0; i < p; ++i)
    if (ptxtree::serialize_block(*setup.second[i]) != ptxtree::serialize_block(*setup.first[i]))
      compat::refuse(kListsDiffer);
  return setup;
}

// Strict reader: it accepts a record only if the repeated names, format, count and channels agree
// and the ending has its fixed form. That is what lets pack_path_record write the record back from
// one copy of each value. The label serves the refusal texts.
PathRecord read_path_record(std::string_view r, std::string_view label) {
  const std::string lab(label);
  PathRecord out;
  const ptxtree::PtString first = ptxtree::read_pt_string(r, 2);
  const std::string r1 = repr_bytes(first.text);
  const std::uint32_t c = compat::struct_unpack_u32_le(r, first.end);
  const std::uint64_t n = first.text.size();
  // The base for the fixed fields, four bytes before the parent. For "Bus 1" with one channel, n
  // is 5 and c is 1, so e is 13: the channel is at 15, the parent at 17 and the second name at 42.
  const std::uint64_t e = 6 + n + 2ull * c;
  // Has to come before the fixed-offset reads below: it bounds the channel loop and guarantees
  // that the fields up to the second name lie inside the record.
  if (c < 1 || c > 64 || e + 29 >= r.size()) compat::refuse(format(kTooShort, lab, r1));
  out.name = first.text;
  for (std::uint32_t i = 0; i < c; ++i)
    out.channels.push_back(compat::struct_unpack_u16_le(r, 10 + n + 2ull * i));
  out.kind = static_cast<std::uint8_t>(r[0]);
  out.format = static_cast<std::uint8_t>(r[1]);
  out.parent = compat::struct_unpack_u16_le(r, e + 4);
  out.field_a = Bytes(r.substr(e + 6, 5));
  out.path_id = Bytes(r.substr(e + 11, 12));
  out.field_b = Bytes(r.substr(e + 23, 6));
  const ptxtree::PtString second = ptxtree::read_pt_string(r, e + 29);
  // substr throws when its start lies past the end, so a second name that claims to end beyond the
  // record is clamped here.
  out.field_d = Bytes(r.substr(std::min<std::uint64_t>(second.end, r.size()), 18));
  const ptxtree::PtString third = ptxtree::read_pt_string(r, second.end + 18);
  if (second.text != first.text || third.text != first.text)
    compat::refuse(format(kNamesDiffer, lab, r1, repr_bytes(second.text), repr_bytes(third.text)));
  const std::uint64_t w = third.end;
  const std::int32_t second_format = compat::byte_at(r, w);
  // A first format of 10 may be repeated as 10 or 14, and 9 as 9 or 13; other formats must repeat
  // exactly.
  bool repeats = out.format == 10   ? (second_format == 10 || second_format == 14)
                 : out.format == 9 ? (second_format == 9 || second_format == 13)
                                   : second_format == out.format;
  repeats = repeats && compat::struct_unpack_u32_le(r, w + 1) == c;
  for (std::uint32_t i = 0; repeats && i < c; ++i)
    repeats = compat::struct_unpack_u16_le(r, w + 5 + 2ull * i) ==
              static_cast<std::uint16_t>(out.channels[i]);
  if (!repeats) compat::refuse(format(kNoRepeat, lab, r1));
  // The repeated channels end at q + 5. From there come 2 marker bytes, 16 zeros, the tail byte at
  // q + 23 and 8 bytes of ff, which makes the total q + 32. The size is tested first so that the
  // slices after it stay in range.
  const std::uint64_t q = w + 2ull * c;
  const bool ends = r.size() == q + 32 && r.substr(q + 5, 2) == std::string_view("\xfe\xff", 2) &&
                    r.substr(q + 7, 16) == std::string_view(Bytes(16, '\0')) &&
                    r.substr(q + 24, 8) == std::string_view(Bytes(8, '\xff'));
  if (!ends) compat::refuse(format(kBadEnd, lab, r1));
  out.second_format = second_format;
  out.tail = static_cast<std::uint8_t>(r[q + 23]);
  return out;
}

// The inverse of read_path_record: the name is written three times, the count and channels twice.
// Fields a, b, d and the id must have the widths the reader expects (5, 6, 18 and 12 bytes), or
// what follows them shifts.
Bytes pack_path_record(const PathRecord& r) {
  Bytes channels;
  for (std::int32_t ch : r.channels) {
    // Checked before the cast to unsigned, since a negative channel would otherwise turn into a
    // huge number.
    if (ch < 0 || ch > 65535) compat::crash(std::string(kH));
    channels += u16(static_cast<std::uint64_t>(ch));
  }
  if (r.parent > 65535) compat::crash(std::string(kH));
  const Bytes name = pack_pt_string(r.name);
  const Bytes count = u32(r.channels.size());
  Bytes out;
  out += static_cast<char>(r.kind);
  out += static_cast<char>(r.format);
  out += name + count + channels + u16(r.parent) + r.field_a + r.path_id + r.field_b + name +
         r.field_d + name;
  out += static_cast<char>(r.second_format);
  out += count + channels + Bytes("\xfe\xff", 2) + Bytes(16, '\0');
  out += static_cast<char>(r.tail);
  out += Bytes(8, '\xff');
  return out;
}

// Lists the first list's paths in place order. It is more lenient than read_path_record, so paths
// of other kinds still get an entry with name, channels, parent and id; full_read tells whether
// the strict reader accepted the record too.
std::vector<PathEntry> read_paths(const Tree& tree) {
  const IoSetup setup = io_setup_block(tree);
  std::vector<PathEntry> out;
  for (std::size_t i = 0; i < setup.first.size(); ++i) {
    const Node& block = *setup.first[i];
    if (block.parts.empty()) compat::crash(std::string(kIndexError));
    if (block.parts[0]->is_block()) compat::crash(std::string(kNoData));
    const std::string_view r = block.parts[0]->data;
    const NameAndCount nc = name_and_count(r);
    PathEntry entry;
    entry.place = i;
    // A block with further parts after its first run is not given to the strict reader. A refusal
    // merely clears full_read, and the lenient reading below goes on.
    if (block.parts.size() == 1) {
      try {
        const PathRecord rec = read_path_record(r, format("path %ld", i64(i)));
        entry.full_read = true;
        entry.tail = rec.tail;
      } catch (const ex::Refuse&) {
        entry.full_read = false;
      }
    }
    entry.kind = compat::byte_at(r, 0);
    entry.format = compat::byte_at(r, 1);
    entry.name = nc.name;
    for (std::uint32_t ch = 0; ch < nc.channels; ++ch)
      entry.channels.push_back(u16_at(r, nc.after_count + 2ull * ch));
    const std::uint64_t parent_at = nc.after_count + 2ull * nc.channels;
    const std::uint16_t parent = u16_at(r, parent_at);
    entry.has_parent = parent != kNoParent;
    // The raw value is kept even when it is 0xffff, so has_parent must be tested before this is
    // used as a place.
    entry.parent = parent;
    // Skips the 2 parent bytes and the 5 bytes of field a. A record that ends before this point
    // keeps an empty id, which add_bus refuses because it does not start 2a 00 00 00.
    const std::uint64_t id_at = parent_at + 2 + 5;
    if (id_at < r.size()) entry.path_id = Bytes(r.substr(id_at, 12));
    out.push_back(std::move(entry));
  }
  return out;
}

// "Bus 3-4" yields "3" and "4". The digits are returned as text with their leading zeros, and n
// and m are left untouched when the name does not fit.
bool parse_bus_name(std::string_view name, std::string& n, std::string& m) {
  if (name.substr(0, 4) != "Bus ") return false;
  std::size_t i = 4;
  const std::size_t n_start = i;
  while (i < name.size() && name[i] >= '0' && name[i] <= '9') ++i;
  if (i == n_start || i >= name.size() || name[i] != '-') return false;
  const std::string digits_n(name.substr(n_start, i - n_start));
  ++i;
  const std::size_t m_start = i;
  while (i < name.size() && name[i] >= '0' && name[i] <= '9') ++i;
  if (i == m_start) return false;
  const std::string digits_m(name.substr(m_start, i - m_start));
  // One newline after the second number is accepted, but it is not part of the digits returned.
  if (!(i == name.size() || (i + 1 == name.size() && name[i] == '\n'))) return false;
  n = digits_n;
  m = digits_m;
  return true;
}

// ---------------------------------------------------------------------------------------------
// The internal bus editor.

Bytes bus_entry_head(std::int32_t f, const Bytes& name, const std::vector<std::int32_t>& channels,
                     std::uint32_t parent, const Bytes& id, const Bytes& parent_id) {
  // The front run of a 0x2602 entry. Between the channels and the id lie 8 bytes (parent, 01 00,
  // four zeros), the same distance check_bus_places uses to find the id. The parent's id comes
  // last so that the layout check can pass it empty and append the entry's own.
  Bytes out;
  out += static_cast<char>(kBusKind);
  out += static_cast<char>(f);
  out += pack_pt_string(name) + u32(channels.size());
  for (std::int32_t ch : channels) out += u16(static_cast<std::uint64_t>(ch));
  out += u16(parent) + Bytes("\x01\0", 2) + Bytes(4, '\0') + id + Bytes(4, '\0') + parent_id;
  return out;
}

// Comes to 28 bytes, the size add_bus asks of a model entry's last run, with the format byte at
// offsets 2 and 19.
Bytes bus_entry_tail(std::int32_t f) {
  Bytes out("\xff\0", 2);
  out += static_cast<char>(f);
  out += Bytes(6, '\0') + Bytes("\x01\0", 2) + Bytes(4, '\xff') + Bytes(4, '\0');
  out += static_cast<char>(f);
  out += Bytes(6, '\0') + Bytes("\xfe\xff", 2);
  return out;
}

namespace {

// A 12-byte id: four fixed bytes, a 4-byte stem taken from the session and a 32-bit counter at
// offset 8.
Bytes path_id(const Bytes& stem, std::uint64_t counter) {
  return Bytes("\x2a\0\0\0", 4) + stem + u32(counter);
}

// The first counter from `first` on whose k ids occur nowhere in the plain bytes and hold no
// block marker 0x5a (a made id never does). Past the last u32 the id cannot be packed (the 'I'
// format's struct.error).
std::uint64_t free_counter(const Bytes& plain, const Bytes& stem, std::uint64_t first,
                           std::uint64_t k) {
  // The k ids have to be consecutive, so one hit discards the whole run. With first = 11, k = 3
  // and id 12 in use, base becomes 13 and 13, 14 and 15 are tested from the start. A counter such
  // as 90 is passed over too, as its low byte is 0x5a.
  std::uint64_t base = first;
  for (std::uint64_t j = 0; j < k; ++j) {
    const Bytes id = path_id(stem, base + j);
    if (id.find('Z') != Bytes::npos || plain.find(id) != Bytes::npos) {
      base = base + j + 1;
      // The loop's increment wraps this to 0, so the next round tests the new base itself.
      j = static_cast<std::uint64_t>(-1);  // start the run again at the new base
    }
  }
  return base;
}

// N + 1 of a decimal digit text, without leading zeros.
std::string next_decimal(const std::string& digits) {
  // Works on the text so that a number of any length cannot overflow. "099" is stripped to "99",
  // its nines turn to zeros and a 1 goes in front: "100". "19" becomes "20", and a text of zeros
  // gives "1".
  std::string d = digits.substr(std::min(digits.find_first_not_of('0'), digits.size()));
  if (d.empty()) return "1";
  std::size_t i = d.size();
  while (i > 0 && d[i - 1] == '9') d[--i] = '0';
  if (i == 0) return "1" + d;
  ++d[i - 1];
  return d;
}

// Brings the second number of a stereo name to the form next_decimal returns, so "Bus 09-010"
// still compares as 10 with 10.
std::string without_leading_zeros(const std::string& digits) {
  const std::string d = digits.substr(std::min(digits.find_first_not_of('0'), digits.size()));
  return d.empty() ? "0" : d;
}


}  // namespace

// Loads IN and shows that an unedited tree serializes back to the same bytes, so that later
// differences in OUT come from the edit. On return the tree, the plain bytes and the index model
// are filled, and add_bus goes on with these three.
void prove_in(const Bytes& in, Tree& tree, Bytes& plain, IndexModel& model) {
  ptxtree::load_or_raise(tree, in, plain);
  std::uint64_t end = 0;
  std::string reason;
  if (!tree.coverage(end, reason)) compat::crash(std::string(kPtxError) + reason);
  if (!tree.has_pointer || !tree.has_index)
    compat::refuse(
        format(kIndexUnusable, tree.index_problem.empty() ? std::string("None") : tree.index_problem));
  if (!index_model(tree, model, reason)) compat::crash(std::string(kIndexModel) + reason);
  // The index is written from the model even though nothing has changed yet, because the
  // comparison below must cover the same install and serialize steps that the edited tree goes
  // through.
  if (!index_install(tree, model, reason)) compat::crash(std::string(kStruct) + reason);
  Bytes again;
  if (!ptxtree::serialize_and_scramble(tree, again, reason))
    compat::crash(std::string(kSerialize) + reason);
  if (again != in) compat::refuse(kNoRoundTrip);
}

void check_bus_places(const std::vector<PathEntry>& paths, const std::vector<Node*>& entries) {
  // Entry j of the bus table must belong to the bus path at place first + j. With the first bus at
  // place 4, the third entry has to resolve to place 6.
  std::uint64_t first = paths.size();
  for (const PathEntry& path : paths)
    if (path.kind == kBusKind) {
      first = path.place;
      break;
    }
  for (std::uint64_t j = 0; j < entries.size(); ++j) {
    const Node& entry = *entries[j];
    if (entry.parts.empty() || entry.parts[0]->is_block()) continue;
    const auto& head = entry.parts[0]->data;
    const ptxtree::PtString s = ptxtree::read_pt_string(head, 2);
    const std::uint64_t c = compat::struct_unpack_u32_le(head, s.end);
    // Steps over the count, the channels and the 8 bytes of parent and constants that
    // bus_entry_head writes before the id.
    const std::uint64_t id_at = s.end + 4 + 2 * c + 8;
    const Bytes id = id_at + 12 <= head.size() ? head.substr(id_at, 12) : Bytes();
    // The number of paths means not found; the refusal text then shows that number as the place.
    std::uint64_t place = paths.size();
    for (const PathEntry& path : paths)
      if (path.kind == kBusKind && path.path_id == id) {
        place = path.place;
        break;
      }
    if (place != first + j)
      compat::refuse(format(kBusPlace, repr_bytes(s.text), i64(place), i64(first + j)));
  }
}

// Returns IN with one more internal bus and its sub-paths. IN is proven to round-trip, template
// records are chosen and rewritten, then the path lists, the bus table and the counts are edited,
// and the result is parsed again before it is returned. Refusals leave in unchanged, since the
// edits are made on a parsed tree.
Bytes add_bus(const Bytes& in, const Bytes& name, const std::string& fmt, BusInfo& report) {
  if (fmt != "2" && fmt != "5.1" && fmt != "7.0" && fmt != "7.1")
    compat::refuse(format(kUnknownFormat, compat::repr_str(compat::utf8_clean(fmt))));
  const bool stereo = fmt == "2";
  Tree tree;
  Bytes plain;
  IndexModel model;
  prove_in(in, tree, plain, model);

  const IoSetup io = io_setup_block(tree);
  std::vector<PathEntry> paths;
  {
    // The paths come from a separate parse and are copies, so they keep describing IN while the
    // main tree is edited; the read-back at the end compares against them.
    Tree second;
    Bytes second_plain;
    ptxtree::load_or_raise(second, in, second_plain);
    paths = read_paths(second);
  }
  const std::uint64_t n = paths.size();

  // These four lists run in parallel: index j is the same path in each, with the main bus at 0.
  std::vector<Bytes> model_records;
  std::vector<Bytes> model_names;
  std::vector<Bytes> suffixes;
  std::vector<Bytes> new_names;
  std::uint32_t width = 0;
  std::uint32_t main_place = 0;
  const Node* stereo_shell = nullptr;
  if (stereo) {
    // The session's own "Bus 1-2" and its two mono halves are the model.
    std::string digits_n;
    std::string digits_m;
    // The two numbers must follow one another: "Bus 7-8" is accepted, "Bus 7-9" is not.
    if (!parse_bus_name(name, digits_n, digits_m) ||
        next_decimal(digits_n) != without_leading_zeros(digits_m))
      compat::refuse(format(kNotStereoName, repr_bytes(name)));
    // Exactly three hits, in this order and at adjacent places, are required, so a second path
    // with one of these names also leads to a refusal.
    std::vector<const PathEntry*> found;
    for (const PathEntry& path : paths)
      if (path.kind == kBusKind &&
          (path.name == "Bus 1-2" || path.name == "Bus 1" || path.name == "Bus 2"))
        found.push_back(&path);
    const bool model_there =
        found.size() == 3 && found[0]->name == "Bus 1-2" && found[1]->name == "Bus 1" &&
        found[2]->name == "Bus 2" && found[1]->place == found[0]->place + 1 &&
        found[2]->place == found[0]->place + 2 && found[0]->format == 1 && !found[0]->has_parent &&
        found[1]->format == 0 && found[2]->format == 0 && found[1]->has_parent &&
        found[2]->has_parent && found[1]->parent == static_cast<std::int32_t>(found[0]->place) &&
        found[2]->parent == static_cast<std::int32_t>(found[0]->place);
    if (!model_there) compat::refuse(kNoStereoModel);
    const std::uint64_t i = found[0]->place;
    for (std::uint64_t j = 0; j < 3; ++j)
      model_records.push_back(ptxtree::first_run(*io.first[i + j])->data);
    model_names = {"Bus 1-2", "Bus 1", "Bus 2"};
    suffixes = {"", ".L", ".R"};
    // The mono halves are named by number, as "Bus 7" and "Bus 8"; for stereo, .L and .R serve
    // merely as keys in the report.
    new_names = {name, "Bus " + digits_n, "Bus " + digits_m};
    width = 2;
    main_place = static_cast<std::uint32_t>(i);
    stereo_shell = io.first[i];
  } else {
    const BusKind& kind = bus_kind(fmt);
    for (std::size_t j = 0; j < kind.paths.size(); ++j) {
      model_records.push_back(table_record(kind, kind.paths[j], j));
      model_names.push_back(std::string(kind.base) + kind.paths[j].suffix);
      suffixes.push_back(kind.paths[j].suffix);
    }
    for (const Bytes& suffix : suffixes) new_names.push_back(name + suffix);
    width = kind.width;
    main_place = kind.main_place;
  }
  const std::uint64_t k = suffixes.size();

  // Check IN.
  bool taken = name.empty() || name.size() > 23;
  // An empty name or one over 23 bytes is refused with the same text as a taken one. Otherwise a
  // path clashes if it equals a new name or starts with the name and a dot: adding "Mix" is
  // refused if "Mix.Foo" exists, even though no table has that suffix.
  for (const PathEntry& path : paths) {
    if (taken) break;
    taken = std::find(new_names.begin(), new_names.end(), path.name) != new_names.end() ||
            path.name.compare(0, name.size() + 1, name + ".") == 0;
  }
  if (taken) compat::refuse(format(kNameTaken, repr_bytes(name)));
  // Finds the highest channel used by a bus; the new bus's channels start right above it.
  bool any_channel = false;
  std::int32_t top = 0;
  for (const PathEntry& path : paths)
    if (path.kind == kBusKind)
      for (std::int32_t ch : path.channels) {
        top = any_channel ? std::max(top, ch) : ch;
        any_channel = true;
      }
  if (!any_channel) compat::crash(std::string(kNoMax));
  std::uint32_t counter = 0;
  for (const PathEntry& path : paths)
    if (path.path_id.compare(0, 4, Bytes("\x2a\0\0\0", 4)) != 0) compat::refuse(kIdStart);
  Bytes stem;
  // Takes the highest counter together with the stem of the id that holds it. The test for an
  // empty stem makes the first path count even if its counter is 0.
  for (const PathEntry& path : paths) {
    const std::uint32_t c = compat::struct_unpack_u32_le(path.path_id, 8);
    if (stem.empty() || c > counter) {
      counter = c;
      stem = path.path_id.substr(4, 4);
    }
  }
  if (suffixes.size() != model_records.size())
    compat::refuse(format(kTemplateCount, i64(suffixes.size())));
  // At least one bus exists here, since the channel maximum above could not be found without one.
  std::uint64_t last = 0;
  for (const PathEntry& path : paths)
    if (path.kind == kBusKind) last = path.place;
  const std::uint64_t at = last + 1;
  // Paths after the last bus move up by k, and their parent places are raised by the same k. That
  // holds only if the parent moves too, so a parent before the insertion point is refused.
  for (const PathEntry& path : paths)
    if (path.place > last && path.has_parent && static_cast<std::uint64_t>(path.parent) < at)
      compat::refuse(kLaterPaths);
  // Slots are not rewritten by this edit. Those naming a place before the insertion point stay
  // correct, while one naming a later place would end up pointing at another path.
  for (const Node* slot : tree.blocks_with_id_anywhere(kSlotPathId)) {
    const Node& b = *slot;
    if (b.parts.empty() || b.parts[0]->is_block() ||
        b.parts[0]->data.size() <= 1)
      continue;
    const std::uint16_t p = compat::struct_unpack_u16_le(b.parts[0]->data, 0);
    if (p != kNoParent && p >= at) compat::refuse(format(kHardwareInsert, static_cast<long>(p)));
  }

  // The new path records.
  report = BusInfo();
  report.name = name;
  report.place = at;
  // The lowest channel of the main record is the base from which the channels of all template
  // records are made relative.
  const PathRecord first_model = read_path_record(model_records[0], "template record 0");
  const std::int32_t low =
      *std::min_element(first_model.channels.begin(), first_model.channels.end());
  // The new ids count on from the highest counter of IN's paths. The session's other ids (its
  // tracks', its save id) count in the same space, so the first counter whose k ids all are
  // free in IN is taken: a session that has tracks already holds the ids right after its paths'.
  const std::uint64_t base = free_counter(plain, stem, std::uint64_t{counter} + 1, k);
  std::vector<Bytes> records;
  for (std::uint64_t j = 0; j < k; ++j) {
    PathRecord r = read_path_record(model_records[j], format("template record %ld", i64(j)));
    bool own = r.kind == kBusKind && r.name == model_names[j] &&
               r.parent == (j == 0 ? kNoParent : main_place);
    for (std::int32_t& ch : r.channels) {
      // Makes the channel relative, counted from 1. With low = 0 a stored 0 and 1 become 1 and 2;
      // with low = 1 nothing changes. If top is 31, a 5.1 bus then gets channels 32 to 37 below.
      ch -= low - 1;
      own = own && ch >= 1 && ch <= static_cast<std::int32_t>(width);
    }
    if (!own) compat::refuse(format(kNotOwnBus, i64(j), repr_bytes(model_names[j]), fmt));
    r.name = new_names[j];
    for (std::int32_t& ch : r.channels) ch += top;
    // Sub-paths name the new main bus, which goes in at place at, as their parent.
    r.parent = j == 0 ? kNoParent : static_cast<std::uint32_t>(at);
    r.path_id = path_id(stem, base + j);
    if (plain.find(r.path_id) != Bytes::npos) compat::refuse(kIdInIn);
    r.tail = 0;
    records.push_back(pack_path_record(r));
    report.paths[suffixes[j]] = BusPath{r.name, r.path_id, at + j, r.channels};
    report.suffixes.push_back(suffixes[j]);
  }
  // Has to follow the loop: the entry under the empty suffix is the main bus, filled in at j = 0.
  report.bus_id = report.paths[Bytes()].path_id;

  // Move the later paths up, in both lists.
  for (const std::vector<Node*>* list : {&io.first, &io.second})
    for (std::uint64_t place = at; place < n; ++place) {
      Node* run = ptxtree::first_run(*(*list)[place]);
      const NameAndCount nc = name_and_count(run->data);
      const std::uint64_t parent_at = nc.after_count + 2ull * nc.channels;
      const std::uint16_t parent = u16_at(run->data, parent_at);
      // Patches the two parent bytes in place and leaves the rest of the record as it was, because
      // these paths may have forms that pack_path_record cannot write. A parent at place 20
      // becomes 23 when a stereo bus adds 3 paths.
      if (parent != kNoParent) run->data.replace(parent_at, 2, u16(parent + k));
    }
  // Insert the new paths after the last bus, in both lists.
  const Bytes shell_bytes = stereo ? Bytes() : table_shell(bus_kind(fmt));
  for (const std::vector<Node*>* list : {&io.first, &io.second}) {
    // Looked up anew for each list, since inserting into the first list pushes the second one k
    // parts further on.
    const std::uint64_t pos = ptxtree::index_of_part(*io.block, (*list)[last]) + 1;
    std::vector<Node*> shells;
    for (std::uint64_t j = 0; j < k; ++j) {
      Node* shell = stereo ? tree.clone_block(*stereo_shell) : tree.block_from_bytes(shell_bytes, kPathId);
      // The whole record is put in as the data of the first part, so a shell with more parts would
      // keep remains of its old content.
      if (shell->parts.size() != 1 || shell->parts[0]->is_block()) compat::refuse(kShellForm);
      shell->parts[0]->data = records[j];
      shells.push_back(shell);
    }
    io.block->parts.insert(io.block->parts.begin() + static_cast<std::ptrdiff_t>(pos),
                           shells.begin(), shells.end());
  }

  // The bus table.
  std::vector<Node*> tables;
  for (Node* part : tree.parts)
    if (part->is_block() && part->ctype == kBusTableId) tables.push_back(part);
  if (tables.size() != 1) compat::refuse(format(kBusTableCount, i64(tables.size())));
  Node* table = tables.front();
  const std::vector<Node*> entries = ptxtree::children_with_id(*table, kBusEntryId);
  const std::uint64_t m = entries.size();
  // Counted from the paths of IN, as the table has not been extended yet; the two must match one
  // to one for the index rule checked below to have a meaning.
  std::uint64_t bus_paths = 0;
  for (const PathEntry& path : paths) bus_paths += path.kind == kBusKind ? 1 : 0;
  bool table_shape = !table->parts.empty() && is_raw(table->parts[0]) &&
                     table->parts[0]->data == compat::pack_u32_le(static_cast<std::uint32_t>(m)) &&
                     table->parts.size() == m + 1 && m == bus_paths;
  for (std::uint64_t i = 0; table_shape && i < m; ++i) table_shape = table->parts[1 + i] == entries[i];
  if (!table_shape) compat::refuse(format(kBusTableShape, i64(bus_paths)));
  // Pro Tools numbers the bus paths in bus-table order from the first bus's place; the places
  // this editor writes are I/O places, so the two must agree.
  check_bus_places(paths, entries);
  // Takes the first entry whose 0x2601 block holds just four zero bytes and whose last run is 28
  // bytes. Cloning it gives the new entries that same 0x2601 block, while both raw runs are
  // written anew.
  const Node* model_entry = nullptr;
  for (const Node* entry : entries) {
    const Parts& ps = entry->parts;
    if (ps.size() == 3 && is_raw(ps[0]) && ps[1]->is_block() && ps[1]->ctype == kBusOutputId &&
        ps[1]->parts.size() == 1 && is_raw(ps[1]->parts[0]) &&
        ps[1]->parts[0]->data == Bytes(4, '\0') && is_raw(ps[2]) && ps[2]->data.size() == 28) {
      model_entry = entry;
      break;
    }
  }
  if (model_entry == nullptr) compat::refuse(kNoModelEntry);
  for (std::uint64_t j = 0; j < k; ++j) {
    // Reading the packed record back also puts the new bytes through the strict reader before they
    // are used for the table.
    const PathRecord back = read_path_record(records[j], format("new record %ld", i64(j)));
    // The table entry carries the second format byte, so a new 7.1 bus is written here with 14
    // while its path record starts with format 10.
    const std::int32_t f = back.second_format;
    const BusPath& bp = report.paths[suffixes[j]];
    Node* copy = tree.clone_block(*model_entry);
    // The main bus gets no parent and twelve zero bytes as parent id; a sub-path gets the main
    // bus's place and id.
    copy->parts[0]->data = bus_entry_head(f, bp.name, bp.channels,
                                      j == 0 ? kNoParent : static_cast<std::uint32_t>(at), bp.path_id,
                                      j == 0 ? Bytes(12, '\0') : report.bus_id);
    copy->parts[2]->data = bus_entry_tail(f);
    // Appending in record order keeps table index and place in step. With buses at places 4 to 9
    // the table has 6 entries, so the new main bus gets index 6 and place 10, which is 4 + 6.
    table->parts.push_back(copy);
  }
  table->parts[0]->data = u32(m + k);

  // The layout check on IN's own bus.
  const auto& model_head = model_entry->parts[0]->data;
  const Bytes own_name = ptxtree::read_pt_string(model_head, 2).text;
  // io.first still lists just the paths of IN, so the comparison uses a path the session already
  // had. The first path with the entry's name is taken.
  for (const Node* block : io.first) {
    if (block->parts.empty() || block->parts[0]->is_block()) continue;
    const auto& rec = block->parts[0]->data;
    if (ptxtree::read_pt_string(rec, 2).text != own_name) continue;
    const PathRecord r0 = read_path_record(rec, "IN's own bus");
    // The path record holds its parent's place but not the parent's id, so the last 12 bytes are
    // borrowed from the entry itself and the check covers everything before them.
    Bytes rebuilt = bus_entry_head(r0.format, r0.name, r0.channels, r0.parent, r0.path_id, Bytes());
    const std::string_view head = model_head;
    rebuilt += head.size() >= 12 ? head.substr(head.size() - 12) : head;
    if (rebuilt != model_head || bus_entry_tail(r0.format) != model_entry->parts[2]->data)
      compat::refuse(kLayoutCheck);
    break;
  }
  report.log.push_back(format(kLogTable, i64(m), i64(m + k), i64(k - 1)));

  // Counts, write and read back.
  io.block->parts[0]->data = u32(n + k);
  // The second count has moved by k parts, so it is found by its size: it is the one raw run of 8
  // bytes, next to two runs of 4.
  std::vector<Node*> eights;
  for (Node* part : io.block->parts)
    if (is_raw(part) && part->data.size() == 8) eights.push_back(part);
  if (eights.size() != 1) compat::refuse(kSecondCount);
  eights.front()->data = Bytes(4, '\0') + u32(n + k);
  std::string reason;
  // Done after the last edit, since the inserted blocks have changed the offsets that the index
  // records.
  if (!index_install(tree, model, reason)) compat::crash(std::string(kStruct) + reason);
  Bytes out;
  if (!ptxtree::serialize_and_scramble(tree, out, reason))
    compat::crash(std::string(kSerialize) + reason);

  {
    Tree back;
    Bytes back_plain;
    ptxtree::load_or_raise(back, out, back_plain);
    const std::vector<PathEntry> got = read_paths(back);
    // The new paths must sit at places at to at + k - 1 with their names, and the sub-paths must
    // name the main bus as parent.
    bool right = got.size() == n + k;
    for (std::uint64_t j = 0; right && j < k; ++j) {
      right = got[at + j].name == new_names[j];
      if (j > 0) right = right && got[at + j].has_parent && got[at + j].parent == static_cast<std::int32_t>(at);
    }
    // A path that was at place i must now be at i + k under the same name, its parent raised by k
    // as well.
    for (std::uint64_t i = at; right && i < n; ++i) {
      const PathEntry& now = got[i + k];
      const PathEntry& was = paths[i];
      right = now.name == was.name && now.has_parent == was.has_parent &&
              (!was.has_parent || now.parent == was.parent + static_cast<std::int32_t>(k));
    }
    if (!right) compat::refuse(format(kReadBack, i64(k - 1)));
  }
  {
    // A fresh parse of OUT checks what the path comparison does not touch: that the blocks cover
    // the data and that the offset index parses.
    Tree back;
    Bytes back_plain;
    ptxtree::load_or_raise(back, out, back_plain);
    std::uint64_t end = 0;
    if (!back.coverage(end, reason)) compat::crash(std::string(kPtxError) + reason);
    if (!back.has_index) compat::refuse(kOutIndex);
  }
  using compat::str_i64;
  // The log gives the channel range as top + 1 to top + width, so a 5.1 bus above channel 31 is
  // reported as 32 to 37, and the places as at to at + k - 1.
  report.log.push_back(
      "0x1022: " + str_i64(i64(n)) + " -> " + str_i64(i64(n + k)) +
      " paths in each list: the " + (stereo ? std::string("stereo") : fmt) +
      " bus " + compat::repr_str(compat::utf8_clean(name)) + " (bus channels " +
      str_i64(std::int64_t{top} + 1) + " to " + str_i64(std::int64_t{top} + width) +
      ") and its " + str_i64(i64(k - 1)) + " sub-paths, at places " + str_i64(i64(at)) + " to " +
      str_i64(i64(at + k - 1)) + ", after the last bus; " + str_i64(i64(n - at)) +
      " later path(s) moved up by " + str_i64(i64(k)));
  return out;
}

}  // namespace korrin::addbus
