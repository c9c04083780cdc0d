// Module setstrip: the strip table (every place of every audio track's strip settings) and the
// check of one track's places.
//
// Pro Tools keeps each strip setting in several fields; a session in which the copies of one
// setting disagree, or whose blocks are not of the taught shape, is refused as a whole, since
// writing some of the copies would leave a track whose settings contradict each other.
#include <map>

#include "session/ptx_setstrip.h"
#include "session/ptx_setstrip_internal.h"

namespace korrin {

namespace {
constexpr const char* kNoPlace = "%s: no such place";
constexpr const char* kPlacesHold = "%s: its places hold %s";
constexpr const char* kNo201f = "no single 0x201f with a run of 52 bytes";
constexpr const char* kNo261b = "%s: the strip does not start with 0x261b";
constexpr const char* kNo102d = "%s: no 0x102d with one 7-byte run";
constexpr const char* kRuns261b = "%s: 0x261b's own runs are not as taught";
constexpr const char* kNo260e = "%s: no 0x260d > 0x260e";
constexpr const char* kNo4856 = "%s: no 0x4856 > 0x260e";
constexpr const char* kNo200a = "%s: no 0x200b > 0x200a";
constexpr const char* kRun200a = "%s: 0x200a's first own run is not 2 bytes";
constexpr const char* kNo2015 = "%s: no single 0x2015";
constexpr const char* kRuns2015 = "%s: 0x2015's runs are not as taught";
constexpr const char* kComment = "%s: 0x2015's first run is %lu bytes and holds a comment of %lu";
constexpr const char* kNo2104 = "%s: no run after 0x2015's 0x2104";
constexpr const char* kNo2589 = "%s: no 0x2589 names it";
constexpr const char* kRuns2589 = "%s: its 0x2589's runs are not as taught";
constexpr const char* kRuns251a = "%s: a list entry's last run is not 11 bytes";
constexpr const char* kActive = "%s: the two forms of the active flag disagree";
constexpr const char* kShown = "%s: the shown and hidden flags disagree";
constexpr const char* kShownNumber = "%s: shown number %ld on a track that is %s";
constexpr const char* kColors = "%s: its color places hold %s";
constexpr const char* kHeights = "%s: the places of its height hold %s, %s, %s";
constexpr const char* kHeightUnknown = "%s: a height of %ld pixels is not one of the six taught";
constexpr const char* kColorUnknown = "a color of %ld is not one of the 69";
constexpr const char* kByteRange = "ValueError: bytes must be in range(0, 256)";
constexpr const char* kShortRange = "struct.error: 'h' format requires -32768 <= number <= 32767";
constexpr const char* kListIndex = "IndexError: list index out of range";

constexpr std::int32_t kSelectedList = 0x201f;
constexpr std::uint64_t kSelectedRun = 52;
constexpr std::int64_t kSelectedAt = 48;
constexpr std::int32_t kStripHead = 0x261b;
constexpr std::int32_t kSolo = 0x102d;
constexpr std::int32_t kSend = 0x260d;
constexpr std::int32_t kSendPath = 0x260e;
constexpr std::int32_t kSidePath = 0x4856;
constexpr std::int32_t kMixer = 0x200b;
constexpr std::int32_t kMixerFlags = 0x200a;
constexpr std::int32_t kFlags = 0x2015;
constexpr std::int32_t kDisplay = 0x2104;

// The 0x2015's first run: the comment length at +8, the comment from +12, F + 22 bytes in all.
constexpr std::uint64_t kCommentLengthAt = 8;
constexpr std::uint64_t kCommentAt = 12;
constexpr std::uint64_t kCommentFixed = 22;
// The double fills the bytes F + 13 to F + 20, inside the F + 22 the run is checked to have; an
// empty comment puts it at 13 of a 22-byte run.
constexpr std::uint64_t kDoubleAfterComment = 13;
// The last run of the 0x261b is checked to hold at least 26 bytes, so this offset from its end
// cannot fall below 1.
constexpr std::uint64_t kInactiveFromEnd = 25;
constexpr std::uint64_t kTrailerShownAt = 18;
// The same distance as in the name list: 2 bytes of kind, 4 of length, the name, then 18 into what
// follows it.
constexpr std::uint64_t kEntryShownAfterName = 24;  // the name's length plus 24
constexpr std::uint64_t kEntryTrailer = 21;
// As a signed 16-bit number, so the file holds the bytes fe ff.
constexpr std::int64_t kNoColor = -2;

// Null when the block has no run of its own. Callers test for it, or leave it to Place, which
// refuses a null run.
Node* last_run(const std::vector<Node*>& runs) { return runs.empty() ? nullptr : runs.back(); }
Node* first_run_of(const Node& block) {
  const std::vector<Node*> runs = ptxtree::runs_of(block);
  return runs.empty() ? nullptr : runs.front();
}

// Narrows to 32 bits, which loses nothing for places up to 4 bytes wide. The 8-byte doubles do not
// go through here; check_strip compares their bytes.
std::vector<std::int32_t> numbers_of(const std::vector<Place>& places) {
  std::vector<std::int32_t> out;
  for (const Place& p : places) out.push_back(static_cast<std::int32_t>(setstrip::read_signed(p)));
  return out;
}

std::string quoted_hex_list(const std::vector<Bytes>& list) {
  std::string out = "[";
  for (std::size_t i = 0; i < list.size(); ++i)
    out += (i ? ", '" : "'") + compat::hex(list[i]) + "'";
  return out + "]";
}

// C++ division drops the fraction towards zero, so the quotient is lowered by one when there is a
// remainder and the signs differ: -5 by 24 gives -1, not 0. The divisor must not be zero.
std::int64_t floor_div(std::int64_t a, std::int64_t b) {
  const std::int64_t q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// Every block part of the node with the content id, in part order.
std::vector<Node*> children(const Node& node, std::int32_t ctype) {
  return ptxtree::children_with_id(node, ctype);
}

// The places of one track, after its blocks were checked against the taught shape.
StripRecord read_record(const StripTable& table, std::size_t i, const std::string& p,
                        const std::map<std::uint32_t, Node*>& refs) {
  // The first half checks the blocks and run lengths, the second makes the places from the runs
  // found. Names and trailer offsets have to be in the table already, since the places use them.
  const SessionView& view = table.view;
  if (i >= view.strips.size() || view.strips[i]->parts.empty()) compat::crash(kListIndex);
  const Node& strip = *view.strips[i];
  // Throws with the track's prefix as the form's one argument. The condition is worked out before
  // the call, so its && order is what keeps an index or pointer from being used too early.
  const auto refuse = [&](bool ok, const char* form) {
    if (!ok) throw ex::Refuse{compat::format(form, p)};
  };
  Node* head = strip.parts[0];
  refuse(head->is_block() && head->ctype == kStripHead, kNo261b);

  const std::vector<Node*> solos = children(*head, kSolo);
  refuse(solos.size() == 1 && ptxtree::runs_of(*solos[0]).size() == 1 &&
             ptxtree::runs_of(*solos[0])[0]->data.size() == 7,
         kNo102d);
  const std::vector<Node*> head_runs = ptxtree::runs_of(*head);
  // Two runs at least, so that the active flag in the first and the inactive flag in the last lie
  // in different runs.
  refuse(head_runs.size() >= 2 && head_runs.front()->data.size() == 4 &&
             head_runs.back()->data.size() >= 26,
         kRuns261b);
  const std::vector<Node*> sends = children(*head, kSend);
  std::vector<Node*> send_paths;
  // Only the first 0x260d and the first 0x260e in it are used; further ones are accepted and not
  // looked at. The 0x4856 below has to be the only one.
  if (!sends.empty()) send_paths = children(*sends[0], kSendPath);
  refuse(!send_paths.empty() && first_run_of(*send_paths[0]) != nullptr, kNo260e);
  const std::vector<Node*> sides = children(*head, kSidePath);
  std::vector<Node*> side_paths;
  if (sides.size() == 1) side_paths = children(*sides[0], kSendPath);
  refuse(sides.size() == 1 && !side_paths.empty() && first_run_of(*side_paths[0]) != nullptr,
         kNo4856);
  const std::vector<Node*> mixers = children(strip, kMixer);
  std::vector<Node*> mixer_flags;
  if (mixers.size() == 1) mixer_flags = children(*mixers[0], kMixerFlags);
  refuse(mixers.size() == 1 && !mixer_flags.empty(), kNo200a);
  Node* flags_holder = mixer_flags[0];
  Node* safe_run = first_run_of(*flags_holder);
  refuse(safe_run != nullptr && safe_run->data.size() == 2, kRun200a);
  const std::vector<Node*> flag_blocks = children(*flags_holder, kFlags);
  refuse(flag_blocks.size() == 1, kNo2015);
  const Node& flags = *flag_blocks[0];
  const std::vector<Node*> flag_runs = ptxtree::runs_of(flags);
  // The 22 bytes are the length with an empty comment, and they make the unchecked read of the
  // comment length at +8 stay inside the run.
  refuse(flag_runs.size() >= 3 && flag_runs.front()->data.size() >= 22 &&
             flag_runs.back()->data.size() == 8,
         kRuns2015);
  Node* first = flag_runs.front();
  const std::uint64_t comment_length = compat::read_u32_le(first->data.data() + kCommentLengthAt);
  // The length field and the run's size have to agree: a comment of 4 bytes needs a run of 26.
  // Whoever changes the comment has to change both, or the next read refuses the session.
  if (first->data.size() != comment_length + kCommentFixed)
    throw ex::Refuse{compat::format(kComment, p, first->data.size(), comment_length)};
  std::size_t displays = 0;
  Node* display_run = nullptr;
  for (std::size_t k = 0; k < flags.parts.size(); ++k) {
    const Node* part = flags.parts[k];
    if (!part->is_block() || part->ctype != kDisplay) continue;
    ++displays;
    // The display fields are in the run directly after the 0x2104, not inside it. A block there,
    // or no part at all, leaves null and is refused below.
    display_run = k + 1 < flags.parts.size() && !flags.parts[k + 1]->is_block() ? flags.parts[k + 1]
                                                                                : nullptr;
  }
  refuse(displays == 1 && display_run != nullptr, kNo2104);
  // The 0x2589 is found by the number it holds and not by its position, so the blocks may stand in
  // another order than the tracks.
  auto ref = refs.find(static_cast<std::uint32_t>(i));
  refuse(ref != refs.end(), kNo2589);
  const std::vector<Node*> ref_runs = ptxtree::runs_of(*ref->second);
  // The display run is tested here too, under the 0x2589's message: its last field is 2 bytes at
  // 18, hence the 20.
  refuse(ref_runs.size() >= 4 && ref_runs[0]->data.size() == 6 && ref_runs[1]->data.size() == 13 &&
             ref_runs[2]->data.size() == 34 && ref_runs.back()->data.size() == 8 &&
             display_run->data.size() >= 20,
         kRuns2589);
  if (i >= view.first_set.size() || i >= view.second_set.size()) compat::crash(kListIndex);
  const Node* entries[2] = {view.first_set[i], view.second_set[i]};
  for (const Node* entry : entries) {
    const std::vector<Node*> runs = ptxtree::runs_of(*entry);
    // With two runs or more the entry's first and last run are different ones: the shown number is
    // read from the first, the active and shown flags and the colour from the last.
    refuse(runs.size() >= 2 && runs.back()->data.size() == 11, kRuns251a);
  }
  Node* entry_first[2] = {ptxtree::runs_of(*entries[0]).front(),
                          ptxtree::runs_of(*entries[1]).front()};
  Node* entry_last[2] = {ptxtree::runs_of(*entries[0]).back(),
                         ptxtree::runs_of(*entries[1]).back()};

  StripRecord r;
  r.prefix = p;
  const auto place = [&](Node* run, std::int64_t offset, std::uint64_t width, const char* suffix) {
    return Place(run, offset, width, p + suffix);
  };
  // The length in raw bytes, not in characters, since it is used as an offset. It is signed
  // because the place takes a signed offset.
  const std::int64_t name_length = static_cast<std::int64_t>(table.names[i].size());
  r.solo = {place(ptxtree::runs_of(*solos[0])[0], 0, 1, " solo")};
  r.solo_safe = {place(safe_run, 0, 1, " solo safe")};
  // The order matters for messages: places_value names the first place of the list when the copies
  // disagree.
  r.active = {place(entry_last[0], 5, 1, " active (list entry)"),
              place(entry_last[1], 5, 1, " active (list entry)"),
              place(head_runs.front(), 3, 1, " active (0x261b)"),
              place(first_run_of(*send_paths[0]), 3, 1, " active (0x260d > 0x260e)"),
              place(first_run_of(*side_paths[0]), 3, 1, " active (0x4856 > 0x260e)")};
  // Kept apart from the active places because it holds the opposite value; in one list the two
  // would never agree.
  r.inactive = {place(head_runs.back(),
                      static_cast<std::int64_t>(head_runs.back()->data.size()) - kInactiveFromEnd,
                      1, " inactive (0x261b)")};
  r.shown_number = {
      place(view.name_run, static_cast<std::int64_t>(table.trailer_offsets[i] + kTrailerShownAt), 1,
            " shown number (name list)"),
      place(entry_first[0], name_length + kEntryShownAfterName, 1, " shown number (list entry)"),
      place(entry_first[1], name_length + kEntryShownAfterName, 1, " shown number (list entry)")};
  // Four copies of the flag, with the two opposite ones in the hidden list. The shown number above
  // is separate: it is 0 for a hidden track.
  r.shown = {place(entry_last[0], 4, 1, " shown (list entry)"),
             place(entry_last[1], 4, 1, " shown (list entry)"),
             place(first, 1, 1, " shown (0x2015)"), place(ref_runs[0], 2, 1, " shown (0x2589)")};
  r.hidden = {place(ref_runs.back(), 0, 1, " hidden (0x2589)"),
              place(ref_runs.back(), 2, 1, " hidden (0x2589)")};
  r.selected = place(flag_runs.back(), 4, 1, " selected (0x2015)");
  r.color = {place(entry_last[0], 9, 2, " color (list entry)"),
             place(entry_last[1], 9, 2, " color (list entry)"),
             place(display_run, 1, 2, " color (0x2015)")};
  r.height = {place(display_run, 10, 2, " height (0x2015)"),
              place(ref_runs[0], 4, 2, " height (0x2589)"),
              place(ref_runs.back(), 6, 2, " height (0x2589 end)")};
  // This number has one place only, and check_strip does not read it.
  r.height_second = {place(first, 6, 2, " height's second number")};
  // The first of these offsets depends on the comment's length, so it is valid only until the
  // comment is given another length. The places at 1 and 6 of the same run lie before the comment
  // and do not move.
  r.height_double = {place(first, static_cast<std::int64_t>(comment_length + kDoubleAfterComment),
                           8, " height's double"),
                     place(ref_runs[2], 4, 8, " height's double (0x2589)")};
  r.comment_run = first;
  r.height_third = {place(display_run, 18, 2, " height's third number"),
                    place(ref_runs[1], 5, 2, " height's third number (0x2589)")};
  return r;
}
}  // namespace

namespace setstrip_detail {

namespace {
// Pixels and name differ in every row and can each serve as a key. The other numbers cannot: micro
// and mini share the second number and the double, and five rows share the third number.
constexpr HeightTaught kHeights[] = {
    {"micro", 16, 19, {"\x38\x1c\x0e\x87\xc3\xe1\xe0\x3f", 8}, 34375},
    {"mini", 23, 19, {"\x38\x1c\x0e\x87\xc3\xe1\xe0\x3f", 8}, 50000},
    {"small", 43, 36, {"\x41\x10\x04\x41\x10\x04\xe1\x3f", 8}, 50000},
    {"medium", 97, 92, {"\x08\x21\x84\x10\x42\x08\xe1\x3f", 8}, 50000},
    {"large", 192, 192, {"\xf1\xf0\xf0\xf0\xf0\xf0\xe0\x3f", 8}, 50000},
    {"jumbo", 300, 300, {"\xc1\xdb\x0f\x09\xbc\xfd\xe0\x3f", 8}, 50000},
};
}  // namespace

// Exact matches only: 96 pixels gives null, not the medium row of 97. The wide parameter lets a
// value outside 16 bits fail to match instead of being cut down to one that does.
const HeightTaught* height_by_pixels(std::int64_t pixels) {
  for (const HeightTaught& h : kHeights)
    if (h.pixels == pixels) return &h;
  return nullptr;
}

const HeightTaught* height_by_name(std::string_view name) {
  for (const HeightTaught& h : kHeights)
    if (name == h.name) return &h;
  return nullptr;
}

// Checked against the run's length, so it can be called on a run that read_record has not tested.
std::uint64_t comment_length(const Node& run) {
  return compat::struct_unpack_u32_le(run.data, kCommentLengthAt);
}

std::string comment_of(const Node& run) {
  const auto& b = run.data;
  // Returns early for a run with nothing after the 12 fixed bytes, so a short run gives an empty
  // comment and its length field is not read.
  if (b.size() <= kCommentAt) return "";
  return compat::utf8_clean(std::string_view(b).substr(kCommentAt, comment_length(run)));
}

}  // namespace setstrip_detail

using setstrip_detail::comment_of;
using setstrip_detail::height_by_pixels;
using setstrip_detail::HeightTaught;

Place::Place(Node* run_node, std::int64_t at, std::uint64_t bytes, std::string place_name)
    : run(run_node), offset(0), width(bytes), name(std::move(place_name)) {
  // The sign is tested before the cast, since a negative offset would turn into a huge unsigned
  // one. A field of 4 bytes at 48 needs a run of 52.
  if (run == nullptr || run->is_block() || at < 0 ||
      run->data.size() < static_cast<std::uint64_t>(at) + width)
    throw ex::Refuse{compat::format(kNoPlace, name)};
  offset = static_cast<std::uint64_t>(at);
}

StripTable::StripTable(const Bytes& in) {
  ptxtree::load_proven(tree, in, plain);
  view.read(tree, plain, true, false);
  std::uint64_t at = view.list_offset + 4;
  // An entry takes 6 bytes before its name's text and 21 after it. With a 4-byte name the trailer
  // starts 10 bytes into the entry and the next entry 31.
  for (const ViewTrack& t : view.tracks) {
    names.push_back(t.name);
    trailer_offsets.push_back(at + 6 + t.name.size());
    at += 6 + t.name.size() + kEntryTrailer;
  }

  std::map<std::uint32_t, Node*> refs;
  for (Node* ref : view.track_refs.refs) {
    const std::vector<Node*> runs = ptxtree::runs_of(*ref);
    if (runs.empty()) compat::crash(kListIndex);
    // emplace keeps the first block when two hold the same number. A first run too short for the
    // number is a crash.
    refs.emplace(compat::struct_unpack_u16_le(runs.front()->data, 0), ref);
  }

  std::vector<Node*> lists;
  for (Node* part : tree.parts)
    if (part->is_block() && part->ctype == kSelectedList) lists.push_back(part);
  const Node* selected_run = lists.size() == 1 ? last_run(ptxtree::runs_of(*lists[0])) : nullptr;
  // Short-circuiting matters here as well: last_run gives null for a block without runs, and
  // lists[0] is used further down only because a count other than one is refused at this point.
  compat::refuse_unless(selected_run != nullptr && selected_run->data.size() >= kSelectedRun,
                        kNo201f);
  last_selected = Place(last_run(ptxtree::runs_of(*lists[0])), kSelectedAt, 4, "0x201f +48");

  // Comes last because read_record uses the view, the names, the trailer offsets and the refs. One
  // track that fails ends the constructor, so no table with part of its records exists.
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::string prefix =
        "track " + compat::str_u64(i + 1) + " " + compat::repr_str(compat::utf8_clean(names[i]));
    records.push_back(read_record(*this, i, prefix, refs));
  }
}

namespace setstrip {

// The sign depends on the width: the byte fe reads as 254, the two bytes fe ff as -2. A 16-bit
// field above 32767 comes out negative, and callers that want it unsigned have to cast it back.
std::int64_t read_signed(const Place& p) {
  const char* at = p.run->data.data() + p.offset;
  switch (p.width) {
    case 1:
      return static_cast<unsigned char>(at[0]);
    case 2:
      return static_cast<std::int16_t>(compat::struct_unpack_u16_le(p.run->data, p.offset));
    case 4:
      return static_cast<std::int32_t>(compat::read_u32_le(at));
    default:
      return static_cast<std::int64_t>(compat::struct_unpack_u64_le(p.run->data, p.offset));
  }
}

void pack_place(const Place& p, std::uint32_t value) {
  Bytes bytes;
  switch (p.width) {
    case 1:
      if (value >= 256) compat::crash(kByteRange);
      bytes = Bytes(1, static_cast<char>(value));
      break;
    case 2: {
      const auto v = static_cast<std::int32_t>(value);
      // The value is taken as signed, so -2 passed as 4294967294 is stored as fe ff, while 65534
      // is a crash. A number such as 50000 therefore has to be handed over as -15536.
      if (v < -32768 || v > 32767) compat::crash(kShortRange);
      bytes = compat::pack_uint_le(static_cast<std::uint16_t>(v), 2);
      break;
    }
    case 4:
      bytes = compat::pack_u32_le(value);
      break;
    default:
      // Extended with its sign to 8 bytes, so -2 fills the upper four with ff.
      bytes = compat::pack_u64_le(static_cast<std::uint64_t>(static_cast<std::int32_t>(value)));
      break;
  }
  // Replaces as many bytes as it writes, so the offsets of the other places in this run stay
  // right.
  p.run->data.replace(p.offset, bytes.size(), bytes);
}

std::int64_t places_value(const std::vector<Place>& places, bool wide) {
  if (places.empty()) compat::crash(kListIndex);
  const std::vector<std::int32_t> values = numbers_of(places);
  bool same = true;
  for (std::int32_t v : values) same = same && v == values.front();
  // As an unsigned number a negative value becomes very large, so one comparison refuses both ends
  // of the range.
  const std::uint32_t v = static_cast<std::uint32_t>(values.front());
  if (!same || v >= (wide ? 256u : 2u))
    throw ex::Refuse{compat::format(kPlacesHold, places.front().name, repr_i32_list(values))};
  return values.front();
}

StripState check_strip(const StripTable& table, std::size_t track) {
  if (track >= table.records.size()) compat::crash(kListIndex);
  const StripRecord& r = table.records[track];
  const std::string& p = r.prefix;
  StripState state;

  const std::int64_t active = places_value(r.active, false);
  // Active is 0 or 1 by now, so this also refuses an inactive byte that holds anything but 0 or 1.
  if (read_signed(r.inactive.front()) != 1 - active) throw ex::Refuse{compat::format(kActive, p)};
  const std::int64_t shown = places_value(r.shown, false);
  const std::int64_t hidden = places_value(r.hidden, false);
  if (hidden != 1 - shown) throw ex::Refuse{compat::format(kShown, p)};
  const std::int64_t number = places_value(r.shown_number, true);
  // A shown track has a number from 1 to 255 and a hidden one has 0; either mixture is refused.
  if ((number == 0) != (shown == 0))
    throw ex::Refuse{compat::format(kShownNumber, p, number, shown ? "shown" : "hidden")};

  // places_value cannot serve here: it would refuse -2, which stands for no colour.
  const std::vector<std::int32_t> colors = numbers_of(r.color);
  for (std::int32_t c : colors)
    if (c != colors.front()) throw ex::Refuse{compat::format(kColors, p, repr_i32_list(colors))};

  std::vector<std::int32_t> heights;
  // Cast back to unsigned, because read_signed gives a stored 50000 as -15536.
  for (const Place& h : r.height) heights.push_back(static_cast<std::uint16_t>(read_signed(h)));
  std::vector<Bytes> doubles;
  // Compared as bytes, so two copies agree only when they are identical to the last bit.
  for (const Place& d : r.height_double) doubles.push_back(d.run->data.substr(d.offset, d.width));
  std::vector<std::int32_t> thirds;
  for (const Place& t : r.height_third)
    thirds.push_back(static_cast<std::uint16_t>(read_signed(t)));
  bool agree = true;
  // Each group is compared within itself. Against the taught heights only the pixels are looked
  // up; the double and the third number are not matched with the row found.
  for (std::int32_t h : heights) agree = agree && h == heights.front();
  for (const Bytes& d : doubles) agree = agree && d == doubles.front();
  for (std::int32_t t : thirds) agree = agree && t == thirds.front();
  if (!agree)
    throw ex::Refuse{compat::format(kHeights, p, repr_i32_list(heights), quoted_hex_list(doubles),
                                    repr_i32_list(thirds))};
  const HeightTaught* taught = height_by_pixels(heights.front());
  if (taught == nullptr) throw ex::Refuse{compat::format(kHeightUnknown, p, heights.front())};

  state.solo = places_value(r.solo, false) != 0;
  state.safe = places_value(r.solo_safe, false) != 0;
  state.inactive = active == 0;
  state.hidden = shown == 0;
  const std::int64_t w = colors.front();
  state.no_color = w == kNoColor;
  if (!state.no_color) {
    // The number is 24 * band + rest, with bands 1 to 3 and rests 1 to 23. Since 48 and 72 leave a
    // rest of 0 they are refused, as is every negative number other than -2.
    const std::int64_t band = floor_div(w, 24);
    const std::int64_t rest = w - 24 * band;
    if (band < 1 || band > 3 || rest < 1 || rest > 23)
      throw ex::Refuse{compat::format(kColorUnknown, w)};
    // Closes the gaps between the bands, so the colours run from 1 to 69: 25 gives 1, 47 gives 23,
    // 49 gives 24 and 95 gives 69.
    state.color = static_cast<std::int32_t>(w - band - 23);
  }
  state.height = taught->name;
  state.comment = comment_of(*r.comment_run);
  return state;
}

}  // namespace setstrip
}  // namespace korrin
