// Module sessionsource: the session file as the reverse converter loads it.
//
// The header is checked (byte 0 is 3, bytes 1 to 16 are ASCII digits, byte 18 names an XOR type
// the session tree knows), the XOR layer comes off through the session tree's own unscramble,
// the plain bytes must be laid out as a session (a block after the header, and the last
// top-level block where the pointer block names it, or blocks that prove the key further on),
// and a lenient walk over the top-level blocks from offset 20 finds the session rate (0x1028)
// and the audio files (0x1004). A file whose blocks break is read past the break where the
// blocks after it can be placed again (sessionrepair), and the walk then takes the top-level
// blocks wherever one begins; the decoders read the plain bytes as repaired.
#include "decode/ptx_sessionsource.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <unordered_map>

#include "runtime/ptx_compat.h"
#include "runtime/ptx_sysutil.h"
#include "session/ptx_ptxtree.h"
#include "platform/files.h"

namespace korrin {

bool SessionSource::allow_unknown_version = false;
uint8_t SessionSource::reported_version = 12;
std::function<void(const std::string&, int64_t)> SessionSource::load_observer;

namespace {

constexpr size_t kHead = 20;          // header bytes before the first block
constexpr size_t kDigitsFrom = 1;     // bytes 1 to 16: ASCII digits
constexpr size_t kDigitsTo = 16;
constexpr size_t kByteOrderAt = 17;   // 0: little-endian
constexpr size_t kXorTypeAt = 18;
constexpr uint8_t kHeadMagic = 3;
constexpr uint8_t kKnownVersion = 12;
constexpr uint8_t kBlockMagic = 0x5a;
constexpr size_t kBlockHeader = 9;    // magic, type, size, content id
constexpr size_t kBlockHead = 7;      // magic, type, size: what a block's start needs
constexpr uint32_t kPointerSize = 4;  // the pointer block's size: the u32 it holds alone
constexpr size_t kPointerAt = kHead + kBlockHead;  // that u32, right after its size
constexpr uint64_t kClearPage = 4096;  // the key by page leaves its first page as it is
constexpr uint64_t kShortestRepaired = 64;  // a shorter file is no more than its first blocks

constexpr uint16_t kRateId = 0x1028;
constexpr uint64_t kRateAt = 2;       // the rate's u32 from the body's start
constexpr uint16_t kFilesId = 0x1004;
constexpr uint16_t kPathTreeId = 0x103a;
constexpr uint16_t kFileRecordId = 0x1003;
constexpr uint16_t kFileFactsId = 0x1001;
constexpr uint8_t kFileEntry = 2;     // the kind of a file entry in the path tree
constexpr uint64_t kFramesAt = 6;     // a file's length (u64) in its 0x1001 body

uint16_t u16_at(const std::vector<uint8_t>& b, uint64_t p) {
  return static_cast<uint16_t>(b[p] | b[p + 1] << 8);
}
uint32_t u32_at(const std::vector<uint8_t>& b, uint64_t p) {
  return compat::read_u32_le(reinterpret_cast<const char*>(b.data()) + p);
}
uint64_t u64_at(const std::vector<uint8_t>& b, uint64_t p) {
  return static_cast<uint64_t>(u32_at(b, p)) | static_cast<uint64_t>(u32_at(b, p + 4)) << 32;
}

// One block as the walk sees it: its offset, its end and its content id.
struct Span {
  uint64_t at = 0;
  uint64_t end = 0;
  uint16_t id = 0;
};

// The block at p when its header and its whole body lie inside [p, bound).
bool block_at(const std::vector<uint8_t>& b, uint64_t p, uint64_t bound, Span& out) {
  if (p + kBlockHeader > bound || b[p] != kBlockMagic) return false;
  const uint64_t end = p + 7 + u32_at(b, p + 3);
  if (end > bound || end < p + kBlockHeader) return false;
  out = {p, end, u16_at(b, p + 7)};
  return true;
}

// The blocks back to back from p while each is whole inside the bound.
std::vector<Span> blocks_from(const std::vector<uint8_t>& b, uint64_t p, uint64_t bound) {
  std::vector<Span> out;
  Span s;
  while (block_at(b, p, bound, s)) {
    out.push_back(s);
    p = s.end;
  }
  return out;
}

// The file entries of a 0x103a path tree (u32 count, then per entry: kind byte, u32 parent,
// u32 name length, the name, 4 text bytes): each file's name and place in the tree, in order.
// An entry that runs past the block ends the list.
std::vector<std::pair<std::string, uint32_t>> file_entries(const std::vector<uint8_t>& b, const Span& tree) {
  std::vector<std::pair<std::string, uint32_t>> out;
  uint64_t p = tree.at + kBlockHeader;
  if (p + 4 > tree.end) return out;
  const uint32_t n = u32_at(b, p);
  p += 4;
  for (uint32_t i = 0; i < n && p + 9 <= tree.end; ++i) {
    const uint8_t kind = b[p];
    const uint64_t length = u32_at(b, p + 5);
    if (length > tree.end - (p + 9) || tree.end - (p + 9) - length < 4) break;
    if (kind == kFileEntry)
      out.emplace_back(std::string(reinterpret_cast<const char*>(b.data() + p + 9), length), i);
    p += 9 + length + 4;
  }
  return out;
}

// The length of a file from a 0x1003 record (u32 place of its entry, then blocks holding a
// 0x1001 whose body has the frame count at offset 6); false when the record holds none.
bool record_length(const std::vector<uint8_t>& b, const Span& record, uint32_t& place, int64_t& length) {
  const uint64_t body = record.at + kBlockHeader;
  if (body + 4 > record.end) return false;
  place = u32_at(b, body);
  for (const Span& s : blocks_from(b, body + 4, record.end)) {
    if (s.id != kFileFactsId || s.at + kBlockHeader + kFramesAt + 8 > s.end) continue;
    length = static_cast<int64_t>(u64_at(b, s.at + kBlockHeader + kFramesAt));
    return true;
  }
  return false;
}

// A block's start at p: the magic, a type below 256 and the size field inside the bytes.
bool block_start(const std::vector<uint8_t>& b, uint64_t p) {
  return p + kBlockHead <= b.size() && b[p] == kBlockMagic && b[p + 2] == 0;
}

// Whether the plain bytes are laid out as a session: a block right after the header and, when
// that block is the pointer block (the offset of the last top-level block), a block where it
// points or top-level blocks back to back up to the file's end. A header whose XOR type or
// value does not match the bytes leaves noise from the first byte or page that the key changes:
// neither the pointer's block nor the rest of the chain is found, nor a block that ends the file,
// nor a block after the first page (which the page key leaves in the clear, whatever its value).
// A file cut short leaves the pointer pointing past its end, and is a session whose end is
// missing. A session with a block lost or doubled further on (its pointer and the sizes around
// it no longer fit) still has its key proven by the blocks read through it: a top-level block
// past the first page, or a block whose end is the file's end; it converts with the damage
// warning.
bool laid_out(const std::vector<uint8_t>& b, const std::vector<Span>& top) {
  if (!block_start(b, kHead)) return false;
  if (u32_at(b, kHead + 3) != kPointerSize || kPointerAt + 4 > b.size()) return true;
  const uint64_t last = u32_at(b, kPointerAt);
  if (last + kBlockHead > b.size() || block_start(b, last) || (!top.empty() && top.back().end == b.size()))
    return true;
  if (!top.empty() && top.back().at >= kClearPage) return true;
  return furthest_block_end(b.data(), b.size()) == b.size();
}

}  // namespace

uint64_t furthest_block_end(const uint8_t* bytes, uint64_t length) {
  uint64_t furthest = 0;
  // A block starts at a 'Z' whose third byte is 0; its size is the u32 at +3.
  for (uint64_t p = 0; p + kBlockHead <= length; ++p) {
    const void* at = std::memchr(bytes + p, kBlockMagic, length - kBlockHead - p + 1);
    if (!at) break;
    p = static_cast<uint64_t>(static_cast<const uint8_t*>(at) - bytes);
    if (bytes[p + 2] != 0) continue;
    const uint32_t size = compat::read_u32_le(reinterpret_cast<const char*>(bytes) + p + 3);
    if (size != 0 && size <= length - p - kBlockHead) furthest = std::max(furthest, p + kBlockHead + size);
  }
  return furthest;
}

void SessionSource::clear() {
  bytes_.clear();
  bytes_.shrink_to_fit();
  damage_ = SessionDamage{};
  rate_ = 0;
  version_ = 0;
  files_.clear();
  regions_.clear();
  tracks_.clear();
  midi_tracks_.clear();
}

int SessionSource::unscramble(std::string_view stored, Bytes* owner) {
  if (stored.size() < kHead || static_cast<uint8_t>(stored[0]) != kHeadMagic) return kNotSession;
  for (size_t i = kDigitsFrom; i <= kDigitsTo; ++i)
    if (stored[i] < '0' || stored[i] > '9') return kNotSession;
  const uint8_t type = static_cast<uint8_t>(stored[kXorTypeAt]);
  if (type != 1 && type != 5) return kNoVersion;
  Bytes plain;
  std::string reason;
  if (!ptxtree::unscramble(stored, plain, reason)) return kNoVersion;
  // The stored bytes go before the plain ones are copied, so that a load holds at most two
  // copies of the file at once.
  if (owner) Bytes().swap(*owner);
  bytes_.assign(plain.begin(), plain.end());
  version_ = reported_version;
  return kLoaded;
}

int SessionSource::load(const std::string& path, int64_t target_rate) {
  if (load_observer) load_observer(path, target_rate);
  clear();
  // Only a regular file is read: a pipe or a device is never opened for reading.
  if (sysutil::readable_file(path) != sysutil::FileKind::Readable) return kNotSession;
  try {
    Bytes stored;
    if (!sysutil::read_file(path, stored)) return kNotSession;
    return finish(unscramble(stored, &stored));
  } catch (const std::bad_alloc&) {
    clear();
    return kUnreadable;
  }
}

int SessionSource::load_bytes(std::string_view stored, int64_t target_rate) {
  // The loader keeps no positions of its own, so the target rate changes nothing it leaves.
  (void)target_rate;
  clear();
  try {
    return finish(unscramble(stored, nullptr));
  } catch (const std::bad_alloc&) {
    clear();
    return kUnreadable;
  }
}

int SessionSource::finish(int head) {
  if (head != kLoaded) {
    clear();
    return head;
  }
  if (version_ != kKnownVersion && !allow_unknown_version) return kUnknownVersion;
  // The walk reads little-endian numbers only.
  if (bytes_[kByteOrderAt] != 0) return kUnreadable;
  const std::vector<Span> tops = blocks_from(bytes_, kHead, bytes_.size());
  // Bytes that hold no block of a session's layout are no session, whatever their header says.
  if (laid_out(bytes_, tops)) {
    damage_ = repair_session(bytes_);
  } else {
    // Bytes lost or gained early on leave the first page's chain broken and the pointer naming
    // no block; they are a session all the same when the blocks after the break are found again
    // (the index block, taken off with the key of the offset the pointer names, ends the file).
    std::vector<uint8_t> read = bytes_;
    SessionDamage damage = repair_session(read);
    const bool placed = std::any_of(damage.breaks.begin(), damage.breaks.end(), [](const SessionBreak& b) {
      return b.kind == SessionBreak::Kind::Missing || b.kind == SessionBreak::Kind::Extra;
    });
    if (!placed) {
      clear();
      return kNotSession;
    }
    bytes_.swap(read);
    damage_ = std::move(damage);
  }
  // A file too short for the repair to read (64 bytes or fewer) is cut short: no session is that
  // small. It ends inside the block where its top-level blocks stop (the pointer block itself,
  // or the first block after it), or right after its first blocks where they run to its end.
  if (!damage_.found() && bytes_.size() <= kShortestRepaired) {
    uint64_t p = kHead;
    Span s;
    while (block_at(bytes_, p, bytes_.size(), s)) p = s.end;
    if (p <= bytes_.size()) {
      SessionBreak cut;
      cut.kind = SessionBreak::Kind::EndMissing;
      cut.file_at = p;
      cut.bytes = bytes_.size() - p;
      cut.resumes_at = UINT64_MAX;
      LostPart part;
      part.from = p;
      part.to = UINT64_MAX;
      cut.lost.push_back(part);
      damage_.file_size = bytes_.size();
      damage_.breaks.push_back(std::move(cut));
    }
  }
  // Past a break the top-level blocks are taken wherever one begins again.
  std::vector<Span> read_tops;
  if (damage_.found()) {
    Span s;
    for (uint64_t p = kHead; p < bytes_.size();) {
      if (block_at(bytes_, p, bytes_.size(), s)) {
        read_tops.push_back(s);
        p = s.end;
      } else {
        ++p;
      }
    }
  }

  bool rate_read = false;
  for (const Span& top : damage_.found() ? read_tops : tops) {
    if (top.id == kRateId && !rate_read && top.at + kBlockHeader + kRateAt + 4 <= top.end) {
      rate_ = u32_at(bytes_, top.at + kBlockHeader + kRateAt);
      rate_read = true;
    } else if (top.id == kFilesId && files_.empty()) {
      // The count, the path tree, then one 0x1003 record per file.
      const std::vector<Span> parts = blocks_from(bytes_, top.at + kBlockHeader + 4, top.end);
      if (parts.empty() || parts[0].id != kPathTreeId) continue;
      const auto entries = file_entries(bytes_, parts[0]);
      std::unordered_map<uint32_t, size_t> file_at_place;
      // Files are numbered in 16 bits; a list longer than that keeps its first 65536.
      for (size_t i = 0; i < entries.size() && i <= 0xffff; ++i) {
        files_.push_back({static_cast<uint16_t>(i), entries[i].first, 0});
        file_at_place.emplace(entries[i].second, i);
      }
      for (size_t k = 1; k < parts.size(); ++k) {
        uint32_t place = 0;
        int64_t length = 0;
        if (parts[k].id != kFileRecordId || !record_length(bytes_, parts[k], place, length)) continue;
        const auto it = file_at_place.find(place);
        if (it != file_at_place.end()) files_[it->second].length = length;
      }
    }
  }
  if (rate_ > 0 && (rate_ < kLowestRate || rate_ > kHighestRate)) return kRateRefused;
  return kLoaded;
}

void SessionSource::note_unreadable(uint64_t at, uint64_t bytes, LostPart part) {
  SessionBreak b;
  b.kind = SessionBreak::Kind::Unreadable;
  b.file_at = damage_.file_offset(at);
  b.bytes = bytes;
  b.lost.push_back(std::move(part));
  if (damage_.file_size == 0) damage_.file_size = bytes_.size();
  const auto later = std::upper_bound(damage_.breaks.begin(), damage_.breaks.end(), b.file_at,
                                      [](uint64_t x, const SessionBreak& y) { return x < y.file_at; });
  damage_.breaks.insert(later, std::move(b));
}

bool SessionSource::unxor(const std::string& path) {
  clear();
  if (sysutil::readable_file(path) != sysutil::FileKind::Readable) return false;
  try {
    Bytes stored;
    if (!sysutil::read_file(path, stored)) return false;
    if (unscramble(stored, &stored) != kLoaded) clear();
  } catch (const std::bad_alloc&) {
    clear();
  }
  return !bytes_.empty();
}

}  // namespace korrin
