// Module trackbuild: the steps that every template builder takes on the blocks naming a track,
// and the final check that nothing of the template's identity is left in the new track.
//
// Pro Tools finds a track by its 12-byte id and its name in five places besides the strip; a
// builder that left the template's id in one of them would make two tracks of one identity,
// so each place is checked to hold the template's values where they were taught before it is
// rewritten, and the whole new track is searched for the template's values at the end.
#include "tracks/ptx_trackbuild_internal.h"

namespace korrin::trackbuild_detail {

namespace {
constexpr const char* kNot210b = ": 0x210b is not the track's";
constexpr const char* kNameFound = ": 0x2619 holds the name ";
constexpr const char* kIdCount = ": the track id occurs %lu times in 0x2619, expected 3";
constexpr const char* kLeft = "the template's own %s is still in the new track";
constexpr const char* kListIndex = "IndexError: list index out of range";
constexpr const char* kNoFlags = ": no single 0x200a > 0x2015";
constexpr const char* kFlagRuns =
    ": the flag runs of 0x2015 are not the 62-byte and the 8-byte one";
constexpr const char* kCount2434 = ": %lu 0x2434";
constexpr const char* kNoNumberRun = ": no 4-byte run after 0x2434";

constexpr std::int32_t kMixerFlags = 0x200a;
constexpr std::int32_t kFlags = 0x2015;
constexpr std::int32_t kNumberMark = 0x2434;
constexpr std::size_t kFlagRunLength = 62;
constexpr std::size_t kEndRunLength = 8;
constexpr std::uint64_t kEndFlagAt = 4;
constexpr std::size_t kNumberRunLength = 4;

// The entry after the name: the u16 channel field, four bytes, the 12-byte id, the shown
// number and two bytes.
constexpr std::uint64_t kEntryKept = 6;
constexpr std::uint64_t kEntryTail = 19;
// A 0x251a's run 0 after the name (g): six bytes, the id, the u32 shown number, six bytes,
// the id again, two bytes.
constexpr std::uint64_t kSetIdAt = 6;
constexpr std::uint64_t kSetShownAt = 18;
constexpr std::uint64_t kSetKeptAt = 22;
constexpr std::uint64_t kSetSecondIdAt = 28;
constexpr std::uint64_t kSetTailAt = 40;
constexpr std::uint64_t kSetLength = 42;
constexpr std::uint64_t kSetNameAt = 2;
// The 0x210b's run after the name (h): four bytes, the id, sixteen bytes.
constexpr std::uint64_t k210bNameAt = 4;
constexpr std::uint64_t k210bIdAt = 4;
constexpr std::uint64_t k210bTailAt = 16;
constexpr std::uint64_t k210bLength = 32;
constexpr std::size_t kIdLength = 12;
// The 0x2589's run 0: the u16 position, then u16 1 for a shown track.
constexpr std::uint64_t kShownFlagAt = 2;
constexpr std::uint64_t kShortest2589 = 3;
}  // namespace

std::uint64_t occurrences(std::string_view bytes, std::string_view id) {
  if (id.empty()) return bytes.size() + 1;
  std::uint64_t count = 0;
  for (std::size_t at = bytes.find(id); at != std::string_view::npos;
       at = bytes.find(id, at + id.size()))
    ++count;
  return count;
}

Bytes renamed_entry(std::string_view entry, std::uint64_t e, std::string_view name,
                    std::string_view track_id, std::uint32_t shown) {
  const Bytes shown_byte = compat::byte_of(shown);
  return compat::slice(entry, 0, 2) + pack_pt_string(name) +
         compat::slice(entry, e, e + kEntryKept) + Bytes(track_id) + shown_byte +
         compat::slice(entry, e + kEntryTail, entry.size());
}

void rewrite_251a(Node& block, const SetEntry& set, const std::string& failure) {
  Node* run_node = ptxtree::run_at(block, 0, "0x251a");
  const Bytes run = run_node->data;
  const ptxtree::PtString name = ptxtree::read_pt_string(run, kSetNameAt);
  const std::uint64_t g = name.end;
  const bool taught = (!set.check_kind || compat::struct_unpack_u16_le(run, 0) == set.kind) &&
                      name.text == set.template_name && run.size() == g + kSetLength &&
                      run.compare(g + kSetIdAt, kIdLength, set.template_id) == 0 &&
                      run.compare(g + kSetSecondIdAt, kIdLength, set.template_id) == 0;
  compat::refuse_unless(taught, failure);
  const Bytes shown = set.keep_shown ? run.substr(g + kSetShownAt, kSetKeptAt - kSetShownAt)
                                     : compat::pack_u32_le(set.shown);
  run_node->data = run.substr(0, kSetNameAt) + pack_pt_string(set.name) + run.substr(g, kSetIdAt) +
                   Bytes(set.track_id) + shown +
                   run.substr(g + kSetKeptAt, kSetSecondIdAt - kSetKeptAt) + Bytes(set.track_id) +
                   run.substr(g + kSetTailAt);
}

void rewrite_210b(Node& block, std::string_view template_name, std::string_view template_id,
                  std::string_view name, std::string_view track_id, std::string_view context) {
  Node* run_node = ptxtree::run_at(block, 0, "0x210b");
  const Bytes run = run_node->data;
  const ptxtree::PtString found = ptxtree::read_pt_string(run, k210bNameAt);
  const std::uint64_t h = found.end;
  const bool taught = found.text == template_name && block.parts.size() == 1 &&
                      run.size() == h + k210bLength &&
                      run.compare(h + k210bIdAt, kIdLength, template_id) == 0;
  compat::refuse_unless(taught, std::string(context) + kNot210b);
  run_node->data = run.substr(0, k210bNameAt) + pack_pt_string(name) + run.substr(h, k210bIdAt) +
                   Bytes(track_id) + run.substr(h + k210bTailAt);
}

void rename_name_run(Node& block, std::string_view template_name, std::string_view template_id,
                     std::string_view name, std::string_view track_id, std::string_view context) {
  const Node* run0 = ptxtree::first_run(block);
  const Bytes found = ptxtree::read_pt_string(run0->data, 0).text;
  if (found != template_name)
    throw ex::Refuse{std::string(context) + kNameFound + compat::repr_bytes(found)};
  std::uint64_t count = 0;
  for (const Node* part : block.parts)
    if (!part->is_block()) count += occurrences(part->data, template_id);
  if (count != 3) throw ex::Refuse{std::string(context) + compat::format(kIdCount, count)};
  write_name_run(block, template_name, template_id, name, track_id);
}

void write_name_run(Node& block, std::string_view template_name, std::string_view template_id,
                    std::string_view name, std::string_view track_id) {
  Node* run0 = ptxtree::first_run(block);
  run0->data = pack_pt_string(name) + run0->data.substr(4 + template_name.size());
  for (Node* part : block.parts)
    if (!part->is_block()) part->data = str_replace(part->data, template_id, track_id);
}

void rewrite_2589(Node& block, std::uint32_t position, const std::string& failure) {
  Node* run_node = ptxtree::run_at(block, 0, "0x2589");
  const auto& run = run_node->data;
  compat::refuse_unless(
      run.size() > kShortest2589 && compat::struct_unpack_u16_le(run, kShownFlagAt) == 1, failure);
  run_node->data = compat::struct_pack_u16_le(position) + run.substr(kShownFlagAt);
}

void leak_check(std::string_view entry, const std::vector<Node*>& blocks,
                const std::vector<std::pair<std::string_view, Bytes>>& values) {
  Bytes track(entry);
  for (const Node* b : blocks) track += ptxtree::serialize_block(*b);
  for (const auto& [label, value] : values)
    if (track.find(value) != Bytes::npos) throw ex::Refuse{compat::format(kLeft, label)};
}

StripFlags read_strip_flags(const Node& holder, std::string_view context) {
  StripFlags out;
  const std::vector<Node*> mixers = ptxtree::children_with_id(holder, kMixerFlags);
  const std::vector<Node*> flags =
      mixers.size() == 1 ? ptxtree::children_with_id(*mixers[0], kFlags) : std::vector<Node*>{};
  if (flags.size() != 1) throw ex::Refuse{std::string(context) + kNoFlags};
  out.flags = flags[0];
  out.flag_run = ptxtree::run_at(*out.flags, 1, "0x2015 flag run");
  out.end_flag_run = out.flags->parts.back();
  const auto& first = out.flag_run->data;
  const auto& end = out.end_flag_run->data;
  const bool taught = first.size() == kFlagRunLength && static_cast<std::uint8_t>(first[0]) < 2 &&
                      !out.end_flag_run->is_block() && end.size() == kEndRunLength &&
                      compat::struct_unpack_u32_le(end, kEndFlagAt) < 2;
  if (!taught) throw ex::Refuse{std::string(context) + kFlagRuns};
  out.number_run = number_run_of(*out.flags, context);
  return out;
}

Node* number_run_of(const Node& flags, std::string_view context) {
  const std::vector<Node*> marks = ptxtree::children_with_id(flags, kNumberMark);
  if (marks.size() != 1)
    throw ex::Refuse{std::string(context) + compat::format(kCount2434, marks.size())};
  Node* run = ptxtree::part_at(flags, ptxtree::index_of_part(flags, marks[0]) + 1);
  if (run->is_block() || run->data.size() != kNumberRunLength)
    throw ex::Refuse{std::string(context) + kNoNumberRun};
  return run;
}

Node* at(const std::vector<Node*>& blocks, std::size_t index) {
  if (index >= blocks.size()) compat::crash(kListIndex);
  return blocks[index];
}

}  // namespace korrin::trackbuild_detail
