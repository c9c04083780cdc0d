/*
 * Finds MIDI chunks, playlists and track placements by scanning the raw bytes for tags and block
 * ids, since no directory of them is used. A candidate counts only when its lengths, counts and
 * nested ids agree, and after a mismatch the scans go on to look further. The chunk reader hangs
 * each controller or event stream on the last chunk header it accepted, so it must run front to
 * back. Track blocks are read in two ways: `read_midi_track_names` tries each offset, while the
 * clip-group count and the lookups by offset share `walk_midi_tracks`, which steps over whole
 * blocks.
 */
#include "decode/ptx_ptxread_midi.h"

#include "decode/ptx_ptxread_offsets.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace korrin::ptxread {

namespace {

bool text_at(const uint8_t* b, uint64_t n, uint64_t at, const char* text) {
  const size_t k = std::strlen(text);
  return fits(n, at, k) && std::memcmp(b + at, text, k) == 0;
}

// Tests the start byte and the id at +7, not the size, so callers must check for themselves that
// the block ends inside the bytes.
bool light_at(const uint8_t* b, uint64_t n, uint64_t p, uint16_t id) {
  return p < n && b[p] == kMagic && id_at(b, n, p + 7, id);
}

// Whether offsets lie strictly inside one of the 0x2000 chunk containers, asked for increasing
// offsets: the containers are found in increasing start, so the largest end among those that
// start before the offset answers it.
class Containers {
 public:
  Containers(const uint8_t* b, uint64_t n) {
    for (uint64_t j = 0; j + 9 < n; ++j) {
      if (b[j] != kMagic || b[j + 2] != 0 || b[j + 7] != 0 || b[j + 8] != 0x20) continue;
      const uint32_t size = size_of(b, n, j);
      // The size counts from the id at +7, so the block ends at j + 7 + size. A size of 0 or an
      // end past the bytes marks a chance match.
      if (size != 0 && j + 7 + size <= n) spans_.push_back({j, j + 7 + size});
    }
  }
  bool any() const { return !spans_.empty(); }
  // `next_` and `reach_` only move forward, so a smaller offset asked later could get a wrong yes.
  // With spans 10..50 and 20..30, offset 35 is inside: both start before it and the largest end is
  // 50. Offset 10 is not, as a span must start before the offset.
  bool inside(uint64_t at) {
    while (next_ < spans_.size() && spans_[next_].first < at) reach_ = std::max(reach_, spans_[next_++].second);
    return reach_ > at;
  }

 private:
  std::vector<std::pair<uint64_t, uint64_t>> spans_;
  size_t next_ = 0;
  uint64_t reach_ = 0;
};

}  // namespace

void read_midi_chunks(const uint8_t* b, uint64_t n, std::vector<MidiChunk>& chunks) {
  chunks.clear();
  if (n <= 16) return;
  Containers containers(b, n);
  bool outside = false;
  for (uint64_t j = 0; j + 17 <= n;) {
    if (text_at(b, n, j, "MdNLB")) {
      // Without a single container in the bytes each header counts. Otherwise a header outside
      // them is refused, and `outside` makes the scan pass over the streams after it, which would
      // else land on the previous chunk.
      if (containers.any() && !containers.inside(j)) {
        outside = true;
      } else {
        MidiChunk chunk;
        chunk.notes = u32_at(b, n, j + 11);
        // A chunk without notes keeps origin 0, whatever the bytes at +15 hold.
        if (chunk.notes != 0 && j + 20 < n) chunk.origin = u40_at(b, n, j + 15);
        chunks.push_back(std::move(chunk));
        outside = false;
      }
      ++j;
      continue;
    }
    if (chunks.empty() || outside) {
      ++j;
      continue;
    }
    if (text_at(b, n, j, "MdCDS") && j + 23 < n && text_at(b, n, j + 11, "Mdss")) {
      const uint64_t g = u32_at(b, n, j + 17);
      const uint64_t q = j + 11 + g;
      const uint16_t kind = u16_at(b, n, j + 21);
      const uint8_t low = kind & 0xff;
      if (g > 1 && q + 24 <= n && (low == 1 || low == 2 || low == 4)) {
        const uint64_t count = u32_at(b, n, q + 20);
        // The length word covers the 4-byte count and 12 bytes an entry, so 3 entries need 40.
        // `count` is held in 64 bits, so 12 * count cannot wrap for a huge stored value.
        if (!text_at(b, n, q + 10, "MdCD") || u32_at(b, n, q + 16) != 12 * count + 4 ||
            !fits(n, q + 24, 12 * count)) {
          outside = false;
          ++j;
          continue;
        }
        std::vector<MidiControl>& list = chunks.back().controllers;
        for (uint64_t k = 0; k < count; ++k) {
          const uint64_t e = q + 24 + 12 * k;
          list.push_back(MidiControl{kind, u40_at(b, n, e), static_cast<int32_t>(u32_at(b, n, e + 8))});
        }
        // Jumps past the list so that entry bytes are not searched for tags. With g = 20 and 3
        // entries, q is j + 31, the entries start at j + 55 and the scan resumes at j + 91.
        j = q + 24 + 12 * count;
        continue;
      }
    } else if (text_at(b, n, j, "MdES") && j + 25 < n && text_at(b, n, j + 10, "MdTEL")) {
      const uint64_t f = u32_at(b, n, j + 17);
      const uint64_t end = j + 21 + f;
      if (f > 3 && end <= n) {
        const uint32_t count = u32_at(b, n, j + 21);
        if (count == 0) {
          j = end == j + 25 ? j + 25 : j + 1;
          continue;
        }
        // 25 bytes of stream header and 19 of event header are the least that a stream with one
        // event can take.
        bool whole = end >= j + 44;
        std::vector<MidiStreamEvent> events;
        uint64_t e = j + 25;
        for (uint32_t k = 0; whole && k < count; ++k) {
          const uint64_t s = u32_at(b, n, e + 15);
          // The end is tested first, so that end - e - 19 cannot wrap below zero when the data
          // length is compared with it.
          if (e + 19 > end || b[e + 8] != 1 || u32_at(b, n, e + 10) != s + 5 || s > end - e - 19) {
            whole = false;
            break;
          }
          events.push_back(MidiStreamEvent{u40_at(b, n, e), std::string(reinterpret_cast<const char*>(b + e + 19), s)});
          e += 19 + s;
        }
        // Events are kept all or none: they must fill the stream exactly. Two events with 3 and 1
        // data bytes move e from j + 25 to j + 47 and j + 67, which fits only f = 46.
        if (whole && e == end) {
          std::vector<MidiStreamEvent>& list = chunks.back().events;
          list.insert(list.end(), std::make_move_iterator(events.begin()), std::make_move_iterator(events.end()));
          j = end;
          continue;
        }
      }
    }
    ++j;
  }
}

void read_midi_playlists(const uint8_t* b, uint64_t n, std::vector<MidiPlaylist>& lists) {
  if (n <= 17) return;
  std::string name;
  for (uint64_t i = 7; i + 10 < n; ++i) {
    // Here i is the offset of the id, so the block starts at i - 7, the name length is at i + 2
    // and the row count follows the name.
    if (b[i] != 0x57 || b[i + 1] != 0x10 || b[i - 7] != kMagic) continue;
    const uint64_t l = u32_at(b, n, i + 2);
    if (l < 1 || i + l + 11 > n || !read_stored_name(b, n, i + 2, n, size_of(b, n, i - 7), name))
      continue;
    const uint64_t rows = u32_at(b, n, i + 6 + l);
    if (rows > 20000) continue;
    MidiPlaylist list;
    list.name = name;
    bool whole = true;
    uint64_t row = i + l + 10;
    for (uint64_t k = 0; k < rows; ++k) {
      // One row that does not start with the magic byte drops the whole playlist, since the
      // offsets of later rows depend on it. A row without the 0x104f id is stepped over and adds
      // no entry.
      if (row + 9 > n || b[row] != kMagic) {
        whole = false;
        break;
      }
      if (row + 36 <= n && id_at(b, n, row + 16, 0x104f)) {
        const uint64_t body = row + 18;
        list.clip.push_back(static_cast<int32_t>(u32_at(b, n, body + 2)));
        // Read as signed 16 bits, so a stored 0xFFFE becomes -2, the value for no colour.
        list.colour.push_back(static_cast<int16_t>(u16_at(b, n, body + 16)));
        list.marker.push_back(u8_at(b, n, body + 15));
        list.flagged.push_back(row + 49 <= n && (b[body + 30] != 0 || b[body + 1] != 0) ? 1 : 0);
        list.position.push_back(static_cast<int64_t>(u40_at(b, n, body + 7)) - kTickOffset);
      }
      row += static_cast<uint64_t>(size_of(b, n, row)) + 7;
    }
    if (whole && !list.clip.empty()) lists.push_back(std::move(list));
  }
}

void read_midi_track_names(const uint8_t* b, uint64_t n, std::vector<MidiTrackPlacement>& placements,
                           UnreadForm* unread) {
  // Both lists must be in increasing order, as the binary searches below rely on it.
  const std::vector<uint64_t> groups = light_starts(b, n, 0x1056);
  const std::vector<uint64_t> placed = light_starts(b, n, 0x104f);
  std::string name;
  for (uint64_t p = 0; p + 9 < n; ++p) {
    if (!light_at(b, n, p, 0x1057)) continue;
    const uint64_t size = size_of(b, n, p);
    const uint64_t end = p + 9 + size;  // bounds the search two bytes past the block, as stored
    if (size < 12 || size > 400000 || end > n) continue;
    // The name is as long as the block holds it (a session keeps names up to 255 bytes), and
    // the bytes it holds: an odd byte in it costs no placement of the track.
    const uint64_t l = u32_at(b, n, p + 9);
    // The name and the u32 after it must end by `end`: a 5-byte name needs a size of at least 13.
    const bool named = l >= 1 && size >= l + 8 &&
                       read_stored_name(b, n, p + 9, n, static_cast<uint32_t>(size), name);
    // The placement groups start right after the name and the u32 that follows it (P + L + 17);
    // from P + L + 22 each track's first 0x1056 was missed.
    const uint64_t from = named ? p + l + 17 : p + 13;
    for (auto x = std::lower_bound(groups.begin(), groups.end(), from); x != groups.end() && *x + 9 <= end; ++x) {
      const uint64_t group = size_of(b, n, *x);
      const uint64_t group_end = *x + 9 + group;
      if (group < 20 || group > 4000 || group_end > n) continue;
      if (!named) {
        // A track block whose placements this reader cannot file under a name.
        if (unread && !unread->found()) *unread = UnreadForm{"MIDI track", 0x1057, p};
        break;
      }
      for (auto y = std::lower_bound(placed.begin(), placed.end(), *x + 9); y != placed.end() && *y + 9 <= group_end; ++y) {
        const uint64_t size_placed = size_of(b, n, *y);
        if (size_placed <= 11 || *y + 9 + size_placed > n) continue;
        placements.push_back(MidiTrackPlacement{name, static_cast<int32_t>(u32_at(b, n, *y + 11)),
                                                static_cast<int64_t>(u40_at(b, n, *y + 16)) - kTickOffset});
        // One placement per group: the search stops at the first 0x104f that is long enough and
        // ends inside the bytes.
        break;
      }
    }
  }
}

namespace {

// The MIDI track blocks (0x1057 ending inside the bytes) that start before `before`, each
// passed over whole: visit(start, end, name) with the name empty when it is empty or passes the
// block's end. A visit answering true ends the walk.
template <typename Visit>
void walk_midi_tracks(const uint8_t* b, uint64_t n, uint64_t before, Visit visit) {
  for (uint64_t i = 0; i + 13 < n && i < before;) {
    if (!light_at(b, n, i, 0x1057) || end_of(b, n, i) > n) {
      ++i;
      continue;
    }
    const uint64_t end = end_of(b, n, i);
    const uint64_t l = u32_at(b, n, i + 9);
    const bool named = l >= 1 && i + l + 13 <= end;
    // The name is a view into the bytes, so a visitor that keeps it must copy it.
    if (visit(i, end, named ? std::string_view(reinterpret_cast<const char*>(b + i + 13), l) : std::string_view()))
      return;
    i = end;
  }
}

}  // namespace

void read_midi_placements(const uint8_t* b, uint64_t n, std::map<std::string, int>& groups) {
  groups.clear();
  walk_midi_tracks(b, n, UINT64_MAX, [&](uint64_t i, uint64_t end, std::string_view name) {
    if (name.empty()) return false;
    for (uint64_t x = i + name.size() + 13; x + 9 <= end;) {
      if (!light_at(b, n, x, 0x1056) || end_of(b, n, x) > end) {
        ++x;
        continue;
      }
      const uint64_t group_end = end_of(b, n, x);
      // The bound keeps the flag at y + 27 inside the group. The break after the first 0x104f
      // applies whether or not the flag is 1, so a group adds at most one to the count.
      for (uint64_t y = x + 9; y + 28 <= group_end; ++y) {
        if (!light_at(b, n, y, 0x104f)) continue;
        if (b[y + 27] == 1) ++groups[std::string(name)];
        break;
      }
      x = group_end;
    }
    return false;
  });
}

MidiTrackIndex::MidiTrackIndex(const uint8_t* b, uint64_t n) {
  walk_midi_tracks(b, n, UINT64_MAX, [&](uint64_t i, uint64_t end, std::string_view name) {
    tracks_.push_back(Track{i, end, std::string(name)});
    return false;
  });
}

// The start itself is not held by a track. With tracks 100..200 and 200..300, offset 200 finds the
// first, which has ended, and gives an empty name, while 201 gives the second.
std::string MidiTrackIndex::name_at(uint64_t offset) const {
  // The walk for one offset stops at the last track that starts before it.
  auto after = std::lower_bound(tracks_.begin(), tracks_.end(), offset,
                                [](const Track& t, uint64_t at) { return t.start < at; });
  if (after == tracks_.begin()) return {};
  const Track& t = *(after - 1);
  return offset < t.end ? t.name : std::string();
}

std::string midi_track_name_at(const uint8_t* b, uint64_t n, uint64_t offset) {
  std::string found;
  walk_midi_tracks(b, n, offset, [&](uint64_t, uint64_t end, std::string_view name) {
    // A nameless block that holds the offset does not end the walk here, but the next step lands
    // at or past `before`, so the result stays empty, as with `name_at`.
    if (offset >= end || name.empty()) return false;
    found = std::string(name);
    return true;
  });
  return found;
}

}  // namespace korrin::ptxread
