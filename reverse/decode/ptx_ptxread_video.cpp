/*
 * Pulls video and media details out of a session's raw bytes. Each reader is a scan of its own: it
 * looks for a block by marker and content id, checks the size, then decodes fields at set
 * distances from the header. Nothing is kept between calls, but what the caller's containers
 * already hold matters: video tracks are numbered on from the names present, and a file already
 * known is not added again. A block that fails its checks is passed over; only the two track
 * readers can note an unreadable name, through `unread`.
 */
#include "decode/ptx_ptxread_video.h"

#include "decode/ptx_ptxread_offsets.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace korrin::ptxread {

namespace {

// Tests the marker and the content id alone, so a chance match in other data passes; callers
// follow it with a size and end check.
bool light_at(const uint8_t* b, uint64_t n, uint64_t p, uint16_t id) {
  return p < n && b[p] == kMagic && id_at(b, n, p + 7, id);
}

// The end these decoders bound a block by: two bytes past its true end.
uint64_t slack_end(const uint8_t* b, uint64_t n, uint64_t p) {
  // The size counts from the content id at p + 7, so a block of size 20 at 100 truly ends at 127
  // and has its slack end at 129.
  return p + 9 + static_cast<uint64_t>(size_of(b, n, p));
}

bool sized(const uint8_t* b, uint64_t n, uint64_t p, uint64_t least, uint64_t most) {
  const uint64_t size = size_of(b, n, p);
  return size >= least && size <= most;
}

// A media-file block of 8 to 4000 bytes at p, inside the bytes by its slack end (`slack`) or
// its true end; `end` is that end.
bool media_block(const uint8_t* b, uint64_t n, uint64_t p, bool slack, uint64_t& end) {
  // `end` is set before it is compared with n, so it means something only when this returns true.
  if (!light_at(b, n, p, 0x103A) || !sized(b, n, p, 8, 4000)) return false;
  end = slack ? slack_end(b, n, p) : end_of(b, n, p);
  return end <= n;
}

// Does no bounds check: the caller must already have shown that all `count` bytes lie inside the
// buffer.
std::string text(const uint8_t* b, uint64_t at, uint64_t count) {
  return std::string(reinterpret_cast<const char*>(b + at), count);
}

}  // namespace

bool has_video_extension(const std::string& name) {
  if (name.size() < 4) return false;
  std::string tail = name.substr(name.size() - 4);
  for (char& c : tail)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  for (const char* ext : {".mp4", ".mov", ".avi", ".mxf", ".m4v", ".mkv", ".mpg"})
    if (tail == ext) return true;
  return false;
}

void read_video_file_name(const uint8_t* b, uint64_t n, std::vector<std::string>& names) {
  if (n <= 9) return;
  std::string name;
  for (uint64_t p = 0; p + 9 <= n; ++p) {
    uint64_t end = 0;
    if (!media_block(b, n, p, true, end)) continue;
    for (uint64_t o = p + 9; o + 4 <= end; ++o) {
      // A bare ".mp4" passes the extension test, so five characters are asked for to have
      // something before the dot.
      if (!read_name(b, n, o, end, 200, name) || name.size() < 5 || !has_video_extension(name)) continue;
      if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
      // One name per block: the first that fits ends the search, even when it was already known.
      break;
    }
  }
}

void read_video_path(const uint8_t* b, uint64_t n, std::map<std::string, std::string>& paths) {
  if (n <= 9) return;
  std::string piece;
  for (uint64_t p = 0; p + 9 <= n; ++p) {
    uint64_t end = 0;
    if (!media_block(b, n, p, false, end)) continue;
    std::string root, file;
    bool rooted = false;
    std::vector<std::pair<uint32_t, std::string>> folders;
    // An entry is a kind byte, a u32 index, then the name with its u32 length. Starting at p + 14
    // keeps the look back to o - 5 within the block's body.
    for (uint64_t o = p + 14; o + 4 < end;) {
      if (!read_name(b, n, o, end, 260, piece)) {
        ++o;
        continue;
      }
      const uint8_t kind = b[o - 5];
      const uint32_t index = u32_at(b, n, o - 4);
      if (kind == 0 && index == 0xFFFFFFFFu) {
        root = piece;
        rooted = true;
      } else if (kind == 1) {
        folders.emplace_back(index, piece);
      } else if (kind == 2 && file.empty() && has_video_extension(piece)) {
        file = piece;
      }
      o += 4 + piece.size();
    }
    if (!rooted || file.empty() || paths.count(file)) continue;
    // Folders may be stored in any order; their index gives the depth. Root "C:\" with (1,
    // "Video") and (0, "Show") and file "a.mov" gives "C:/Show/Video/a.mov".
    std::sort(folders.begin(), folders.end());
    std::string path = root;
    std::replace(path.begin(), path.end(), '\\', '/');
    if (path.empty() || path.back() != '/') path += '/';
    for (const auto& folder : folders) path += folder.second + "/";
    paths[file] = path + file;
  }
}

// Walks each block's entries in order, carrying the latest folder: an entry with an all-zero code
// sets it, and the media entries after it are filed under it.
void read_media_files(const uint8_t* b, uint64_t n, std::map<std::string, std::string>& folders) {
  if (n <= 9) return;
  for (uint64_t p = 0; p + 10 <= n; ++p) {
    if (!full_header(b, n, p, n, 0x103A)) continue;
    const uint64_t end = end_of(b, n, p);
    std::string folder;
    for (uint64_t o = p + 18;;) {
      const uint64_t t = u32_at(b, n, o);
      // Covers the length, the name and the four-byte code, which are all that is read of an
      // entry.
      if (t < 1 || t > 512 || o + 8 + t > end) break;
      bool plain = true;
      for (uint64_t k = o + 4; k < o + 4 + t && plain; ++k) plain = b[k] >= 0x20 && b[k] != 0x7F;
      if (!plain) break;
      const std::string name = text(b, o + 4, t);
      const uint8_t* code = b + o + 4 + t;
      const bool none = code[0] == 0 && code[1] == 0 && code[2] == 0 && code[3] == 0;
      bool media = false;
      for (const char* kind : {"WAVE", "AIFF", "MXFf"}) {
        media = media || std::memcmp(code, kind, 4) == 0;
        // The code may be stored in either byte order, so "EVAW" counts as "WAVE".
        const char reversed[4] = {kind[3], kind[2], kind[1], kind[0]};
        media = media || std::memcmp(code, reversed, 4) == 0;
      }
      if (none) {
        folder = name;
      } else if (media) {
        if (!folder.empty() && !folders.count(name)) folders[name] = folder;
      } else {
        // An unknown code means the walk has lost its entries, so the rest of the block is left.
        break;
      }
      // With t = 5 the name starts at o + 4, the code at o + 9 and the next entry at o + 18.
      o += 13 + t;
    }
  }
}

namespace {

// Every 0x2628 clip whose name `take` accepts, appended in file order.
template <class Take>
void each_video_clip(const uint8_t* b, uint64_t n, std::vector<VideoClip>& clips, const Take& take) {
  std::string name;
  for (uint64_t p = 0; p + 9 <= n; ++p) {
    if (!light_at(b, n, p, 0x2628) || !sized(b, n, p, 12, 4000) || slack_end(b, n, p) > n) continue;
    // The name is as long as the block holds it, and the bytes it holds.
    const uint64_t l = u32_at(b, n, p + 9);
    // Id, length field and name take l + 6 bytes of the size, so this leaves at least six for the
    // packed integers after the name.
    if (l < 1 || size_of(b, n, p) < l + 12 ||
        !read_stored_name(b, n, p + 9, n, size_of(b, n, p), name))
      continue;
    if (!take(name)) continue;
    const PackedInts v = read_packed_ints(b, p + 13 + l, n);
    clips.push_back(VideoClip{name, v.a, v.c, v.d});
  }
}

}  // namespace

bool is_video_clip_of(const std::string& name, const std::string& base) {
  if (name == base) return true;
  // The size test demands a character after the dash, as all_of accepts an empty range. For base
  // "V", "V-12" belongs; "V-" and "V-1a" do not.
  return name.size() > base.size() + 1 && name.compare(0, base.size(), base) == 0 && name[base.size()] == '-' &&
         std::all_of(name.begin() + static_cast<std::ptrdiff_t>(base.size()) + 1, name.end(),
                     [](char c) { return c >= '0' && c <= '9'; });
}

void read_video_clips(const uint8_t* b, uint64_t n, const std::string& base, std::vector<VideoClip>& clips) {
  each_video_clip(b, n, clips, [&base](const std::string& name) { return is_video_clip_of(name, base); });
}

void read_all_video_clips(const uint8_t* b, uint64_t n, std::vector<VideoClip>& clips) {
  each_video_clip(b, n, clips, [](const std::string&) { return true; });
}

// Goes down three levels: playlist, its lists, and the first usable placement in each list. The
// offsets of the inner blocks are gathered once and searched by bisection, which needs them
// ascending.
void read_video_placements(const uint8_t* b, uint64_t n, std::vector<VideoPlacement>& placements,
                           std::vector<std::string>& names, UnreadForm* unread) {
  const std::vector<uint64_t> lists = light_starts(b, n, 0x1051);
  const std::vector<uint64_t> placed = light_starts(b, n, 0x104F);
  std::string name;
  for (uint64_t p = 0; p + 9 <= n; ++p) {
    if (!light_at(b, n, p, 0x1053) || !sized(b, n, p, 20, 400000)) continue;
    const uint64_t end = slack_end(b, n, p);
    if (end > n) continue;
    // The track's name is as long as the block holds it (a session keeps names up to 255
    // bytes), and the bytes it holds: an odd byte in it costs no placement of the track.
    const uint64_t l = u32_at(b, n, p + 9);
    const bool named = l >= 1 && size_of(b, n, p) >= l + 4 &&
                       read_stored_name(b, n, p + 9, n, size_of(b, n, p), name);
    // Taken before the name is added, so it is that name's index. An unnamed playlist adds no name
    // and must give no placements, or they would carry the next playlist's number.
    const uint32_t track = static_cast<uint32_t>(names.size());
    if (named) names.push_back(name);
    for (auto xi = std::lower_bound(lists.begin(), lists.end(), p + 9); xi != lists.end() && *xi + 9 <= end; ++xi) {
      const uint64_t x = *xi;
      if (!sized(b, n, x, 20, 4000)) continue;
      const uint64_t list_end = slack_end(b, n, x);
      if (list_end > n) continue;
      for (auto si = std::lower_bound(placed.begin(), placed.end(), x + 9); si != placed.end() && *si + 9 <= list_end; ++si) {
        const uint64_t s = *si;
        const uint64_t size = size_of(b, n, s);
        // At the least size, 18, the slack end is s + 27, which just takes in the color at s + 25
        // and s + 26.
        if (size <= 17 || slack_end(b, n, s) > n) continue;
        if (!named) {
          if (unread && !unread->found()) *unread = UnreadForm{"video playlist", 0x1053, p};
          break;
        }
        VideoPlacement v;
        v.track = track;
        v.clip = u32_at(b, n, s + 11);
        v.start_frames = static_cast<double>(u40_at(b, n, s + 16));
        // The signed cast matters: a stored 0xFFFE becomes -2, the value for no color.
        v.color = static_cast<int16_t>(u16_at(b, n, s + 25));
        // From size 31 on, s + 39 lies before the slack end; either flag then locks the clip.
        // Shorter blocks count as unlocked.
        v.locked = size <= 30 ? 0 : (u8_at(b, n, s + 39) != 0 ? 1 : (u8_at(b, n, s + 10) != 0 ? 1 : 0));
        placements.push_back(v);
        break;
      }
    }
  }
}

// Here q stands on the content id, seven bytes past the block's start, so q + size is the true
// end.
void read_video_track_names(const uint8_t* b, uint64_t n, std::map<std::string, int32_t>& active,
                            UnreadForm* unread) {
  for (uint64_t q = 7; q + 2 <= n;) {
    const uint64_t p = q - 7;
    if (b[p] != kMagic || b[p + 2] != 0 || !id_at(b, n, q, 0x2623)) {
      ++q;
      continue;
    }
    const uint64_t size = size_of(b, n, p);
    const uint64_t end = q + size;
    if (size <= 15 || end > n) {
      ++q;
      continue;
    }
    // The track's 0x2619 opens the strip's body (q + 2); a search from q + 15 passed over it.
    bool named = false;
    for (uint64_t x = q + 2; x + 9 <= end; ++x) {
      if (b[x] != kMagic || b[x + 2] != 0 || !id_at(b, n, x + 7, 0x2619)) continue;
      const uint64_t l = u32_at(b, n, x + 9);
      if (l >= 1 && x + 13 + l <= end) {
        named = true;
        const uint8_t value = b[end - 2];
        // Another value leaves the track out of the map, yet its name did read, so it is not
        // reported. A later strip of the same name overwrites the earlier one.
        if (value == 0 || value == 1) active[text(b, x + 13, l)] = value;
      }
      break;
    }
    if (!named && unread && !unread->found()) *unread = UnreadForm{"video track", 0x2623, p};
    q = end + 7;  // the next block's content id at the earliest
  }
}

double read_video_rate(const uint8_t* b, uint64_t n) {
  static const double kRates[] = {23.976, 24, 25, 29.97, 30, 47.952, 48, 50, 59.94, 60};
  for (uint64_t p = 0; p + 9 <= n; ++p) {
    if (!light_at(b, n, p, 0x2519) || size_of(b, n, p) <= 11 || slack_end(b, n, p) > n) continue;
    const uint64_t bits = u64_at(b, n, p + 11);
    double v;
    std::memcpy(&v, &bits, sizeof v);
    // Drops zero, subnormals, infinities and NaN before the comparison with known rates.
    if (!std::isnormal(v) || v <= 1 || v >= 1000) continue;
    // The table only vouches for the value, which is returned as stored: 23.98 is within 0.5% of
    // 23.976 and comes back as 23.98.
    for (double rate : kRates)
      if (std::fabs(v - rate) <= 0.005 * rate) return v;
  }
  return 0;
}

// The first block that fits decides; a byte is 0 to 255, so -1 cannot be mistaken for a stored
// value.
int32_t read_video_quality(const uint8_t* b, uint64_t n) {
  for (uint64_t p = 0; p + 9 <= n; ++p)
    if (light_at(b, n, p, 0x270A) && size_of(b, n, p) > 7 && slack_end(b, n, p) <= n) return b[p + 13];
  return -1;
}

}  // namespace korrin::ptxread
