// Module addalts: the strip playlist lists, and every audio track's playlists with their names
// and row counts, as the step reads them on IN and on its own OUT.
#include <map>

#include "clips/ptx_addalts.h"
#include "session/ptx_sessread.h"

namespace korrin::addalts {

namespace {
// Reads which playlists each audio track's strip lists and how many rows they hold.
// read_playlist_list checks and decodes one strip's run, and edit in the add step also uses it to
// get the run it rewrites. track_playlists_of resolves the record numbers to names by position
// among the 0x1014 entries, then finds row totals by name among the 0x1052 blocks. An unreadable
// strip list drops only its own track, while a malformed entry or playlist run ends the whole
// read.
constexpr const char* kNoRun = ": no run before its 0x200b";
constexpr const char* kRunLength = ": the run before its 0x200b is %s bytes";
constexpr const char* kNotList = ": its playlist list is not place, count, numbers, ff ff (%s)";
constexpr const char* kShortRun = "struct.error: unpack_from requires a buffer of at least 4 bytes";

constexpr std::int32_t kStrip200b = 0x200b;
constexpr std::int32_t kEntries = 0x1015;
constexpr std::int32_t kEntry = 0x1014;
constexpr std::int32_t kPlaylists = 0x1054;
constexpr std::int32_t kPlaylist = 0x1052;
constexpr std::uint64_t kCountAt = 4;
constexpr std::uint64_t kNumbersAt = 6;
constexpr std::uint64_t kShortestList = 7;  // the run must be longer
constexpr std::int32_t kRow = 0x1050;
constexpr std::int32_t kRowBody = 0x104f;
// A row's body run holds its kind at 15: 1 for a fade row, which shapes the clip rows beside it.
constexpr std::size_t kRowKindAt = 15;
constexpr unsigned char kFadeRowKind = 1;

// The clip rows of a lane: its rows whose body is not a fade row's.
std::uint32_t clip_rows(const Node& lane) {
  std::uint32_t n = 0;
  for (const Node* row : lane.parts) {
    if (!row->is_block() || row->ctype != kRow) continue;
    // A row counts as a clip row unless a body proves it a fade, so a row without a body is
    // counted.
    bool fade = false;
    for (const Node* body : row->parts) {
      if (!body->is_block() || body->ctype != kRowBody) continue;
      for (const Node* part : body->parts) {
        if (part->is_block()) continue;
        // Only the first run of a body is examined. A run of 15 bytes or fewer has no kind byte
        // and counts as no fade.
        fade = part->data.size() > kRowKindAt &&
               static_cast<unsigned char>(part->data[kRowKindAt]) == kFadeRowKind;
        break;
      }
    }
    n += fade ? 0 : 1;
  }
  return n;
}
}  // namespace

Node* read_playlist_list(const Node& strip, const std::string& context, std::uint32_t& place,
                         std::vector<std::uint32_t>& numbers) {
  numbers.clear();
  std::size_t at = 0;
  std::uint64_t found = 0;
  for (std::size_t k = 0; k < strip.parts.size(); ++k) {
    if (!strip.parts[k]->is_block() || strip.parts[k]->ctype != kStrip200b) continue;
    at = k;
    ++found;
  }
  // Needs exactly one 0x200b with a run, not a block, directly before it; at > 0 keeps the index
  // from going below the first part.
  const bool run_before = found == 1 && at > 0 && !strip.parts[at - 1]->is_block();
  compat::refuse_unless(run_before, context + kNoRun);
  Node* run = strip.parts[at - 1];
  const auto& list = run->data;
  // Checked before the count is read at offset 4, so a short run is refused with its length.
  if (list.size() <= kShortestList)
    compat::refuse_unless(false,
                          context + compat::format(kRunLength, compat::str_u64(list.size())));
  const std::uint64_t count = compat::struct_unpack_u16_le(list, kCountAt);
  // The length must agree with the count exactly: 2 numbers need 16 bytes, with the count at 4,
  // the numbers at 6 and 10 and ff ff at 14. An empty list is refused, so callers may use
  // numbers.front().
  const bool form =
      list.size() == 4 * count + 8 && compat::tail(list, 2) == "\xff\xff" && count != 0;
  compat::refuse_unless(form, context + compat::format(kNotList, compat::hex(list)));
  place = compat::struct_unpack_u32_le(list, 0);
  for (std::uint64_t j = 0; j < count; ++j)
    numbers.push_back(compat::struct_unpack_u32_le(list, kNumbersAt + 4 * j));
  // This is the tree's own node, so writing to its data edits the session tree.
  return run;
}

std::vector<TrackPlaylists> track_playlists_of(const Tree& tree) {
  TrackTable table;
  sessread::check_tracks_and_strips(tree, table);
  // The index into this vector is the record number that the strips use, so every entry must be
  // added, in tree order.
  std::vector<Bytes> names;
  for (const Node* entry : ptxtree::children_with_id(*tree.find_top_level(kEntries), kEntry))
    names.push_back(ptxtree::read_pt_string(ptxtree::run_at(*entry, 0, "0x1014")->data, 0).text);
  // Totals are kept per name, as the channels of a playlist are separate 0x1052 blocks with the
  // same name. A stereo playlist with 10 rows in each channel totals 20.
  std::map<Bytes, std::uint32_t> rows;
  std::map<Bytes, std::uint32_t> clips;
  for (const Node* playlist :
       ptxtree::children_with_id(*tree.find_top_level(kPlaylists), kPlaylist)) {
    const auto& run = ptxtree::run_at(*playlist, 0, "0x1052")->data;
    const ptxtree::PtString name = ptxtree::read_pt_string(run, 0);
    // The row count is the u32 right after the name, so the run must reach 4 bytes beyond it.
    if (run.size() < name.end + 4) compat::crash(kShortRun);
    rows[name.text] += compat::struct_unpack_u32_le(run, name.end);  // a 32-bit total, as kept
    clips[name.text] += clip_rows(*playlist);
  }
  std::vector<TrackPlaylists> out;
  for (std::size_t i = 0; i < table.entries.size(); ++i) {
    const NameListEntry& track = table.entries[i];
    if (track.kind != kTrackAudio) continue;
    std::uint32_t place = 0;
    std::vector<std::uint32_t> numbers;
    try {
      read_playlist_list(*table.strips[i], "track " + compat::repr_bytes(track.name), place,
                         numbers);
    } catch (const ex::Refuse&) {
      continue;  // a strip whose list does not read lists no playlist
    }
    TrackPlaylists t{track.name, {}};
    for (const std::uint32_t n : numbers) {
      // A number beyond the last entry is shown as a playlist named ? with no rows, which keeps
      // the other playlists at their places in the list.
      if (n >= names.size()) {
        t.playlists.push_back({"?", 0, 0});
        continue;
      }
      // A playlist with no 0x1052 of its name gets 0 rows instead of being left out.
      const auto it = rows.find(names[n]);
      const auto clip = clips.find(names[n]);
      t.playlists.push_back({names[n], it == rows.end() ? 0 : it->second,
                             clip == clips.end() ? 0 : clip->second});
    }
    out.push_back(std::move(t));
  }
  return out;
}

std::vector<TrackPlaylists> track_playlists(const Bytes& session) {
  Tree tree;
  Bytes plain;
  // A session that does not load raises here; it does not give an empty list.
  ptxtree::load_or_raise(tree, session, plain);
  return track_playlists_of(tree);
}

}  // namespace korrin::addalts
