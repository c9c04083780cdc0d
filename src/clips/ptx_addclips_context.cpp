// Module addclips: the writer context that gives new clips their GUIDs and ids, and the clip
// block operations of the stereo and wide-track writers.
#include <algorithm>

#include "platform/machine.h"
#include "clips/ptx_addclips.h"
#include "media/ptx_audioprobe.h"
#include "session/ptx_ptxtree.h"

namespace korrin::addclips {

namespace {

constexpr const char* kTagMarker =
    "the save id's tag %s holds the byte 0x5a: no clip id can be made from it";
constexpr const char* kNoIdLeft = "every clip id of the save id's tag %s is taken: not taught";
constexpr const char* kNoGuidLeft = "no new clip GUID is left for this session";
constexpr const char* kNotChannel0 =
    "a new clip's run after its 0x2628 is not the 48-byte form on channel 0";
constexpr const char* kNot48 = "a 0x2629's run after its 0x2628 is not the 48-byte form";
constexpr const char* kListIndex = "IndexError: list index out of range";

constexpr char kMarker = 0x5a;  // the byte that opens a block: no new value may hold it
constexpr std::uint32_t kIdKind = 42;
constexpr std::size_t kGuidLength = 16;
constexpr std::size_t kChannelRunLength = 48;
constexpr std::size_t kChannelAt = 4;
// One more than the largest u32, so the loops that count up to it need a 64-bit counter.
constexpr std::uint64_t kAllNumbers = std::uint64_t{1} << 32;

bool holds_marker(std::string_view bytes) { return bytes.find(kMarker) != std::string_view::npos; }

// Sorting by name keeps the order in which the caller lists the parts out of the seed; parts of
// equal name keep their given order. A part with start 0, length 100 and positions 5 and 9 becomes
// (name, 0, 100, [5, 9]).
std::string parts_text(const std::vector<PartSpec>& parts) {
  std::vector<const PartSpec*> sorted;
  for (const PartSpec& p : parts) sorted.push_back(&p);
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const PartSpec* a, const PartSpec* b) { return a->name < b->name; });
  std::vector<std::string> texts;
  for (const PartSpec* p : sorted) {
    std::vector<std::string> positions;
    for (const IntText& v : p->positions) positions.push_back(v.digits);
    texts.push_back("(" + compat::repr_bytes(p->name) + ", " + p->start.digits + ", " +
                    p->length.digits + ", [" + compat::join(positions, ", ") + "])");
  }
  return "[" + compat::join(texts, ", ") + "]";
}

// The index of the highest byte of the number that is 0x5a, or -1.
int marker_byte(std::uint32_t n) {
  // Highest byte first, because skipping past it passes the lower ones as well: 0x005a5a00 gives
  // 2, not 1.
  for (int k = 3; k >= 0; --k)
    if (((n >> (8 * k)) & 0xff) == static_cast<std::uint32_t>(kMarker)) return k;
  return -1;
}

}  // namespace

WriterContext writer_context(const ac::Machine& machine, const ClipIndex& index,
                             std::string_view in_digest, const AudioProbe& probe,
                             std::string_view name, const std::vector<PartSpec>& parts,
                             const std::vector<Bytes>& reserved) {
  WriterContext c;
  c.seed = Bytes(in_digest) + "parts" + machine.fold_case(probe.path) +
           compat::pack_u64_le(probe.frames) + std::string(name) + parts_text(parts);
  c.session_bytes = index.session_bytes;
  c.made.insert(reserved.begin(), reserved.end());
  if (!index.save_ids.empty()) {
    // The save id with the largest number wins, and the larger tag decides between equal numbers.
    // Without save ids both stay 0, so the first number tried is 1.
    SaveId top = index.save_ids.front();
    for (const SaveId& s : index.save_ids)
      if (s.high > top.high || (s.high == top.high && s.low > top.low)) top = s;
    c.id_tag = top.low;
    c.id_counter = top.high;
  }
  return c;
}

Bytes new_clip_guid(WriterContext& context) {
  for (std::uint64_t tries = 0; tries < kAllNumbers; ++tries) {
    // Each candidate is the first 16 bytes of the SHA-256 of seed and counter. The counter moves
    // on even when the candidate is rejected; otherwise the same digest would come up again.
    Bytes guid = ptxtree::sha256(context.seed + compat::pack_u32_le(context.guid_counter))
                     .substr(0, kGuidLength);
    ++context.guid_counter;
    // The version nibble and, on the next line, the variant bits are set before the tests, so that
    // these see the final value: 0xc3 becomes 0x43 in byte 7 and 0x83 in byte 8.
    guid[7] = static_cast<char>((static_cast<unsigned char>(guid[7]) & 0x0f) | 0x40);
    guid[8] = static_cast<char>((static_cast<unsigned char>(guid[8]) & 0x3f) | 0x80);
    if (holds_marker(guid) || context.session_bytes.find(guid) != Bytes::npos ||
        context.made.count(guid))
      continue;
    context.made.insert(guid);
    return guid;
  }
  throw ex::Refuse{kNoGuidLeft};
}

Bytes fresh_id(WriterContext& context) {
  const Bytes tag = compat::pack_u32_le(context.id_tag);
  const std::string tag_text = compat::str_u64(context.id_tag);
  // Every id text holds the tag: with a 0x5a in it no candidate could ever pass.
  if (holds_marker(tag)) throw ex::Refuse{compat::format(kTagMarker, tag_text)};
  // The session's used numbers are collected once per context. Later calls need no new search,
  // because each id handed out goes into made.
  if (!context.used_ids_collected) {
    context.used_ids = ids_after_tag(context.session_bytes, context.id_tag);
    context.used_ids_collected = true;
  }
  const Bytes head = compat::pack_u32_le(kIdKind) + tag;
  // The numbers are tried in turn, wrapping at 2^32; a run of numbers holding 0x5a in one byte
  // is passed in one step. After 2^32 numbers every one was tried.
  std::uint64_t passed = 0;
  while (passed < kAllNumbers) {
    // Unsigned arithmetic wraps 0xffffffff to 0, which lets the search go on below the number it
    // started from.
    std::uint32_t n = context.id_counter + 1;
    const int k = marker_byte(n);
    if (k >= 0) {
      // With n = 0x5a00, k is 1 and run_end is 0x5b00: 256 numbers count as passed and id_counter
      // becomes 0x5aff, so the next round tries 0x5b00.
      const std::uint64_t run_end = ((std::uint64_t{n} >> (8 * k)) + 1) << (8 * k);
      passed += run_end - n;
      context.id_counter = static_cast<std::uint32_t>(run_end - 1);
      continue;
    }
    context.id_counter = n;
    ++passed;
    const Bytes id = head + compat::pack_u32_le(n);
    if (context.used_ids.count(n) || context.made.count(id)) continue;
    context.made.insert(id);
    return id;
  }
  throw ex::Refuse{compat::format(kNoIdLeft, tag_text)};
}

// Works only while the stored channel is 0, so once another channel is set, a second call on the
// same clip is refused.
void set_clip_channel(Node& clip, std::uint32_t channel) {
  if (clip.parts.size() < 2) compat::crash(kListIndex);
  Node* run = clip.parts[1];
  if (run->is_block() || run->data.size() != kChannelRunLength ||
      compat::read_u32_le(run->data.data() + kChannelAt) != 0)
    throw ex::Refuse{kNotChannel0};
  run->data = run->data.substr(0, kChannelAt) + compat::pack_u32_le(channel) +
              run->data.substr(kChannelAt + 4);
}

std::uint32_t clip_channel(const Node& clip) {
  if (clip.parts.size() < 2) compat::crash(kListIndex);
  const Node* run = clip.parts[1];
  if (run->is_block() || run->data.size() != kChannelRunLength) throw ex::Refuse{kNot48};
  return compat::read_u32_le(run->data.data() + kChannelAt);
}

// The name comes first in the 0x2628's run, so a new name of another length changes the run's
// length and shifts what follows.
void set_clip_name(Node& clip, std::string_view name) {
  if (clip.parts.empty()) compat::crash(kListIndex);
  Node* run = ptxtree::run_at(*clip.parts[0], 0, "0x2628");
  const ptxtree::PtString old = ptxtree::read_pt_string(run->data, 0);
  run->data = ptxtree::write_pt_string(name) + run->data.substr(old.end);
}

}  // namespace korrin::addclips
