// Module cliplist: reading the clip list into records, finding clips by name, inserting a new
// clip in name order, and the playlist entry's clip number.
#include <algorithm>
#include <string>

#include "session/ptx_cliplist.h"
#include "session/ptx_stretchmap.h"

namespace korrin {

namespace {

constexpr const char* kNotClip = "0x262a holds something other than 0x2629 after its count";
constexpr const char* kNoHeadBlock = "a 0x2629 does not start with 0x2628";
constexpr const char* kNameHeld = "the clip list already holds a clip named ";

constexpr std::int32_t kClip = 0x2629;
constexpr std::int32_t kClipHead = 0x2628;
constexpr std::int32_t kStretchMap = 0x2636;
constexpr std::size_t kTailLength = 16;
constexpr std::size_t kFileNumberRun = 4;  // a run of at least 4 bytes holds the file number

Bytes last_16(const Bytes& run) {
  return run.size() > kTailLength ? run.substr(run.size() - kTailLength) : run;
}

bool name_less(const ClipRecord* clip, std::string_view name) { return std::string_view(clip->name) < name; }

// The stretch of a clip whose 0x2628 holds a 0x2636: the span and the inner nodes relative to
// the first node, or a span of -1 when the first map does not read.
void read_stretch(const Node& head, const Node& map_block, ClipRecord& record) {
  record.stretched = true;
  if (!head.parts.back()->is_block()) record.tail16 = last_16(head.parts.back()->data);
  StretchMap map;
  if (!read_stretch_map(map_block, map)) {
    record.stretch_span = -1;
    return;
  }
  const std::int64_t first = map.nodes.front().place;
  record.stretch_span = map.nodes.back().place - first;
  for (std::size_t i = 1; i + 1 < map.nodes.size(); ++i)
    record.stretch_nodes.emplace_back(map.nodes[i].place - first, map.nodes[i].file_position);
}

// The record of one 0x2629.
ClipRecord read_record(Node* clip) {
  if (!clip->is_block() || clip->ctype != kClip) throw ex::Refuse{kNotClip};
  if (clip->parts.empty() || !clip->parts[0]->is_block() || clip->parts[0]->ctype != kClipHead)
    throw ex::Refuse{kNoHeadBlock};
  const Node& head = *clip->parts[0];
  const auto& run = ptxtree::run_at(head, 0, "0x2628")->data;
  ClipRecord record;
  record.clip = clip;
  ptxtree::PtString name = ptxtree::read_pt_string(run, 0);
  record.name = std::move(name.text);
  ClipValues values = read_clip_record(run, name.end);
  record.head = std::move(values.head);
  record.start = std::move(values.values[0]);
  record.length = std::move(values.values[1]);
  record.stamp_1 = std::move(values.values[2]);
  record.stamp_2 = std::move(values.values[3]);
  record.sync_point = std::move(values.sync_point);
  record.tail16 = last_16(run);
  const auto map = std::find_if(head.parts.begin(), head.parts.end(), [](const Node* part) {
    return part->is_block() && part->ctype == kStretchMap;
  });
  if (map != head.parts.end()) read_stretch(head, **map, record);
  if (clip->parts.size() > 1 && !clip->parts[1]->is_block() &&
      clip->parts[1]->data.size() >= kFileNumberRun) {
    record.has_file = true;
    record.file_number = compat::read_u32_le(clip->parts[1]->data.data());
  }
  return record;
}

// The insertion shared by the two twins; the message names the clip as the caller shows it.
void insert_by_name(ClipList& list, ClipIndex& index, ClipRecord* record, const std::string& shown) {
  const auto at = std::lower_bound(list.begin(), list.end(), std::string_view(record->name), name_less);
  if (at != list.end() && (*at)->name == record->name) throw ex::Refuse{kNameHeld + shown};
  const std::size_t place = static_cast<std::size_t>(at - list.begin());
  Parts& parts = index.clip_list->parts;
  // The list and the block's parts after the count run go together; should they not, the clip
  // is appended, as a list insertion past its end does.
  parts.insert(parts.begin() + static_cast<std::ptrdiff_t>(std::min(place + 1, parts.size())), record->clip);
  list.insert(at, record);
}

}  // namespace

ClipList read_clip_list(const Node& clip_list, ClipStore& store) {
  ClipList out;
  for (std::size_t i = 1; i < clip_list.parts.size(); ++i) {
    store.push_back(read_record(clip_list.parts[i]));
    out.push_back(&store.back());
  }
  return out;
}

bool in_name_order(const ClipList& list) {
  return std::adjacent_find(list.begin(), list.end(), [](const ClipRecord* a, const ClipRecord* b) {
           return b->name < a->name;
         }) == list.end();
}

std::pair<ClipList::const_iterator, ClipList::const_iterator> clips_named(const ClipList& list,
                                                                          std::string_view name) {
  const auto first = std::lower_bound(list.begin(), list.end(), name, name_less);
  const auto last = std::find_if(first, list.end(), [&](const ClipRecord* c) { return c->name != name; });
  return {first, last};
}

void unique_clip_name(ClipList& list, ClipIndex& index, ClipRecord* record) {
  insert_by_name(list, index, record, compat::repr_str(compat::latin1_to_utf8(record->name)));
}

void unique_clip_name_bytes(ClipList& list, ClipIndex& index, ClipRecord* record) {
  insert_by_name(list, index, record, compat::repr_bytes(record->name));
}

void set_clip_number(Node& block, std::uint32_t number) {
  Node* run = ptxtree::first_104f_run(block);
  const auto& data = run->data;
  run->data = data.substr(0, 2) + compat::pack_u32_le(number) + (data.size() > 6 ? data.substr(6) : Bytes());
}

Bytes pack_byte_u16le(std::uint8_t byte, std::uint16_t value) {
  Bytes out(1, static_cast<char>(byte));
  out += static_cast<char>(value & 0xff);
  out += static_cast<char>(value >> 8);
  return out;
}

}  // namespace korrin
