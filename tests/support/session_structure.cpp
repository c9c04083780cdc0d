// Test support: the structure of a session (see session_structure.h).
#include "support/session_structure.h"

#include <gtest/gtest.h>

#include <cctype>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>

#include "runtime/ptx_compat.h"

namespace korrin::testing::structure {

const std::vector<RecordKind>& record_kinds() {
  static const std::vector<RecordKind> kinds = {
      {"name list entry", 0x2519, 0x251a},
      {"track", 0x2107, 0x210b},
      {"audio strip", 0x2624, 0x261c},
      {"MIDI strip", 0x2624, 0x2620},
      {"aux strip", 0x2624, 0x261e},
      {"master strip", 0x2624, 0x261d},
      {"VCA strip", 0x2624, 0x261f},
      {"instrument strip", 0x2624, 0x2621},
      {"audio channel", 0x1015, 0x1014},
      {"audio playlist", 0x1054, 0x1052},
      {"MIDI playlist", 0x1058, 0x1057},
      {"audio file", 0x1004, 0x1003},
      {"clip", 0x262a, 0x2629},
      {"track references", 0x2587, 0x2551},
      {"MIDI track reference", 0x0f3d, 0x0f3c},
      {"I/O path", 0x1022, 0x1021},
      {"bus", 0x2603, 0x2602},
      {"plug-in type", 0x1018, 0x1017},
      {"settings file", 0x2027, 0x2064},
      {"MIDI input", 0x2004, 0x2005},
      {"clip gain", 0x2634, 0x2633},
      {"marker", 0x2030, 0x2077},
      {"group", 0x202b, 0x202a},
  };
  return kinds;
}

namespace {

const RecordKind* kind_of(const Node& parent, const Node& part) {
  if (!part.is_block()) return nullptr;
  for (const RecordKind& k : record_kinds())
    if (k.parent == static_cast<std::uint32_t>(parent.ctype & 0xffff) &&
        k.ctype == static_cast<std::uint32_t>(part.ctype & 0xffff))
      return &k;
  return nullptr;
}

std::uint32_t id_of(const Node& n) { return static_cast<std::uint32_t>(n.ctype) & 0xffff; }

// ---------------------------------------------------------------------------------------------
// Bus and path ids: 12 bytes, 2a 00 00 00 and 8 bytes.

constexpr std::size_t kIdLength = 12;
const Bytes kIdKind("\x2a\0\0\0", 4);

// The block's first run, or nothing.
std::optional<std::string_view> first_run(const Node& block) {
  for (const Node* part : block.parts)
    if (!part->is_block()) return part->data.view();
  return std::nullopt;
}

std::uint32_t u32_at(std::string_view bytes, std::size_t at) {
  return at + 4 <= bytes.size() ? compat::read_u32_le(bytes.data() + at) : 0xffffffffu;
}

// The id at the place of a path record or bus entry head: after the kind and format bytes, the
// name, the channel count and the channels, and `after` bytes more. Empty when it lies outside.
Bytes id_after_channels(std::string_view run, std::size_t after) {
  const std::uint32_t name = u32_at(run, 2);
  if (name > run.size()) return {};
  const std::uint32_t channels = u32_at(run, 6 + name);
  if (channels > run.size()) return {};
  const std::size_t at = 10 + name + 2 * std::size_t{channels} + after;
  if (at + kIdLength > run.size() || run.compare(at, kIdKind.size(), kIdKind) != 0) return {};
  return Bytes(run.substr(at, kIdLength));
}

// Every id in the run: each 2a 00 00 00 with 8 bytes after it, the scan going on after them.
std::vector<Bytes> ids_in(std::string_view run) {
  std::vector<Bytes> out;
  for (std::size_t at = run.find(kIdKind); at != Bytes::npos && at + kIdLength <= run.size();
       at = run.find(kIdKind, at + kIdLength))
    out.emplace_back(run.substr(at, kIdLength));
  return out;
}

// ---------------------------------------------------------------------------------------------
// Platforms.

constexpr const char* kMac = "Mac";
constexpr const char* kWindows = "Windows";
// The name every Mac session gives its startup disk.
constexpr const char* kStartupDisk = "Macintosh HD";

bool is_drive(std::string_view text) {
  return (text.size() == 2 || (text.size() == 3 && text[2] == '\\')) && text[1] == ':' &&
         std::isalpha(static_cast<unsigned char>(text[0])) != 0;
}

// The platform of a volume's root: "/" on a Mac, a drive on Windows.
std::string platform_of_volume_root(std::string_view root) {
  if (!root.empty() && root[0] == '/') return kMac;
  if (is_drive(root)) return kWindows;
  return "";
}

// The platforms of the folder lists of a run whose first part is a drive or a Mac volume.
void list_platforms(std::string_view run, const std::set<Bytes>& mac_volumes,
                    std::set<std::string>& out) {
  constexpr std::uint32_t kMostParts = 64;
  constexpr std::uint32_t kLongestPart = 1024;
  std::size_t i = 0;
  while (i + 8 <= run.size()) {
    const std::uint32_t count = u32_at(run, i);
    const std::uint32_t first = u32_at(run, i + 4);
    const char* platform = nullptr;
    if (count >= 1 && count <= kMostParts && first <= kLongestPart && i + 8 + first <= run.size()) {
      const std::string_view part(run.data() + i + 8, first);
      if (first == 3 && is_drive(part)) platform = kWindows;
      if (mac_volumes.count(Bytes(part)) != 0) platform = kMac;
    }
    std::size_t end = i + 4;
    for (std::uint32_t k = 0; platform != nullptr && k < count; ++k) {
      const std::uint32_t length = u32_at(run, end);
      if (length > kLongestPart || end + 4 + length > run.size()) platform = nullptr;
      else end += 4 + length;
    }
    if (platform == nullptr) {
      ++i;
      continue;
    }
    out.insert(platform);
    i = end;
  }
}

}  // namespace

std::string id_text(std::uint32_t id) { return compat::format("0x%04lx", id); }

std::string pair_text(const IdType& pair) {
  return compat::format("0x%04lx t%lu", pair.first, pair.second);
}

std::string ids_text(const std::set<std::uint32_t>& ids) {
  std::string out;
  for (std::uint32_t id : ids) out += (out.empty() ? "" : " ") + id_text(id);
  return out;
}

std::string pairs_text(const std::set<IdType>& pairs) {
  std::string out;
  for (const IdType& p : pairs) out += (out.empty() ? "" : ", ") + pair_text(p);
  return out;
}

std::set<std::uint32_t> minus(const std::set<std::uint32_t>& a, const std::set<std::uint32_t>& b) {
  std::set<std::uint32_t> out;
  for (std::uint32_t x : a)
    if (b.count(x) == 0) out.insert(x);
  return out;
}

std::set<IdType> minus(const std::set<IdType>& a, const std::set<IdType>& b) {
  std::set<IdType> out;
  for (const IdType& x : a)
    if (b.count(x) == 0) out.insert(x);
  return out;
}

std::string shape_of(const Node& block, bool without_records) {
  std::string inner;
  std::string last;
  for (const Node* part : block.parts) {
    if (without_records && kind_of(block, *part) != nullptr) continue;
    const std::string s = part->is_block() ? shape_of(*part, without_records) : "r";
    if (s == last) continue;
    inner += (inner.empty() ? "" : " ") + s;
    last = s;
  }
  return compat::format("%04lx/%lu", id_of(block), block.btype) +
         (inner.empty() ? "" : "(" + inner + ")");
}

Structure read_structure(const Bytes& stored) {
  Structure s;
  Bytes plain;
  Tree tree;
  std::string reason;
  if (!ptxtree::unscramble(stored, plain, reason) || !tree.parse(plain, reason)) {
    ADD_FAILURE() << "the session does not read: " << reason;
    return s;
  }
  for (const Node* top : tree.parts) {
    if (!top->is_block() || top->ctype < 0) continue;
    s.top_ids.insert(id_of(*top));
    s.emptied[id_of(*top)] = shape_of(*top, true);
    if (id_of(*top) == 0x0003) s.version_record = ptxtree::serialize_block(*top);
  }
  if (s.version_record.find(compat::pack_u32_le(5) + "MacOS") != Bytes::npos) s.platform = kMac;
  // Every block with its parent and its top-level block, for the pairs, the records, the send
  // slots of each strip, the ids and the paths.
  struct Frame {
    const Node* node;
    const Node* parent;
    const Node* top;
  };
  std::vector<Frame> blocks;
  std::vector<Frame> stack;
  for (const Node* top : tree.parts)
    if (top->is_block() && top->ctype >= 0) stack.push_back({top, nullptr, top});
  while (!stack.empty()) {
    const Frame f = stack.back();
    stack.pop_back();
    blocks.push_back(f);
    s.pairs.insert({id_of(*f.node), static_cast<std::uint32_t>(f.node->btype)});
    if (f.parent != nullptr)
      if (const RecordKind* k = kind_of(*f.parent, *f.node)) {
        s.shapes[k->name].insert(shape_of(*f.node));
        if (k->parent == 0x2624) {
          std::size_t slots = 0;
          visit_parts(f.node->parts, [&](const Node& n, std::size_t) {
            slots += n.is_block() && id_of(n) == 0x260d ? 1 : 0;
            return true;
          });
          s.most_send_slots = std::max(s.most_send_slots, slots);
        }
      }
    for (const Node* part : f.node->parts)
      if (part->is_block()) stack.push_back({part, f.node, f.top});
  }

  // The ids the session defines: its paths' (0x1021, the id after the channels, the parent
  // place and 5 bytes) and its bus entries' (0x2602, after the channels, the parent place and 6
  // bytes). The ids named: those of the blocks that name buses and paths, and a bus entry's
  // parent's (16 bytes after its own; 12 zero bytes for none).
  std::set<Bytes> defined;
  for (const Frame& f : blocks) {
    const std::optional<std::string_view> run = first_run(*f.node);
    if (!run) continue;
    if (id_of(*f.node) == 0x1021) defined.insert(id_after_channels(*run, 7));
    if (id_of(*f.node) == 0x2602) defined.insert(id_after_channels(*run, 8));
  }
  defined.erase(Bytes());
  for (const Frame& f : blocks) {
    const std::uint32_t id = id_of(*f.node);
    std::vector<Bytes> named;
    if (id == 0x2033 || id == 0x260e || id == 0x204b) {
      for (const Node* part : f.node->parts)
        if (!part->is_block())
          for (const Bytes& one : ids_in(part->data.view())) named.push_back(one);
    } else if (id == 0x2602 && first_run(*f.node)) {
      const Bytes parent = id_after_channels(*first_run(*f.node), 24);
      if (!parent.empty()) named.push_back(parent);
    }
    for (const Bytes& one : named)
      if (defined.count(one) == 0) s.undefined_ids[id].insert(compat::hex(one));
  }

  // The output settings' places, and the places the path references give beside their ids.
  constexpr std::size_t kPlacesAt = 30;
  constexpr std::uint32_t kPlaceSlots = 11;
  constexpr std::size_t kReferenceIdAt = 8;
  std::set<Bytes> output_ids;
  for (const Frame& f : blocks) {
    if (f.node != f.top || id_of(*f.node) != 0x2033) continue;
    const std::optional<std::string_view> run = first_run(*f.node);
    if (!run || u32_at(*run, kPlacesAt) != kPlaceSlots ||
        run->size() < kPlacesAt + 4 + 2 * kPlaceSlots)
      continue;
    for (std::uint32_t slot = 0; slot < kPlaceSlots; ++slot) {
      const std::uint32_t place = compat::struct_unpack_u16_le(*run, kPlacesAt + 4 + 2 * slot);
      if (place != 0xffff) s.output_places.insert(place);
    }
    for (const Bytes& one : ids_in(*run)) output_ids.insert(one);
  }
  for (const Frame& f : blocks) {
    const std::optional<std::string_view> run = first_run(*f.node);
    if (id_of(*f.node) != 0x260e || !run || run->size() < kReferenceIdAt + kIdLength) continue;
    if (output_ids.count(Bytes(run->substr(kReferenceIdAt, kIdLength))) != 0)
      s.output_named_places.insert(compat::struct_unpack_u16_le(*run, 0));
  }

  // The volumes of the volume list (0x0f3d > 0x0f3c: a label, 4 bytes, the root), then the
  // folder lists of every run.
  std::set<Bytes> mac_volumes = {kStartupDisk};
  for (const Frame& f : blocks) {
    const std::optional<std::string_view> run = first_run(*f.node);
    if (id_of(*f.node) != 0x0f3c || !run) continue;
    const std::uint32_t label = u32_at(*run, 0);
    const std::uint32_t root = u32_at(*run, 8 + std::size_t{label});
    if (label > run->size() || root > run->size() || 12 + label + root > run->size()) continue;
    const std::string platform = platform_of_volume_root(run->substr(12 + label, root));
    if (platform.empty()) continue;
    s.path_platforms[id_of(*f.top)].insert(platform);
    if (platform == kMac) mac_volumes.insert(Bytes(run->substr(4, label)));
  }
  for (const Frame& f : blocks)
    for (const Node* part : f.node->parts)
      if (!part->is_block())
        list_platforms(part->data.view(), mac_volumes, s.path_platforms[id_of(*f.top)]);
  for (auto it = s.path_platforms.begin(); it != s.path_platforms.end();)
    it = it->second.empty() ? s.path_platforms.erase(it) : std::next(it);
  return s;
}

}  // namespace korrin::testing::structure
