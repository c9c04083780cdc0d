// Module addalts: alternate playlists added to audio tracks (a 0x1014, empty 0x1052 per
// channel, a 0x202c, and the strip's list), with the index entries of the two lists, proved,
// written and read back through the edit frame.
#include "clips/ptx_addalts.h"

#include <algorithm>
#include <set>

#include "session/ptx_cliplist.h"
#include "tracks/ptx_newids.h"
#include "session/ptx_sessread.h"
#include "session/ptx_trackforms.h"

namespace korrin::addalts {

namespace {
// Adds alternate playlists to audio tracks by editing the session's block tree. add_alts hands
// edit and check_read_back to the framed step as callbacks. edit first checks the lists' counts
// and forms, then builds the new blocks request by request into a queue while rewriting each
// strip's list in place, and last inserts the queue and extends the index. Record and channel
// numbers are positions in the lists, so the order of queueing, insertion and index records must
// stay the same. check_read_back then compares the names read from the finished session with the
// requested ones.
constexpr const char* kWrap = "the id counter would wrap";
constexpr const char* kEntriesCount = "0x1015 does not count its 0x1014";
constexpr const char* kPlaylistsCount = "0x1054 does not count its 0x1052";
constexpr const char* kSerialsCount = "0x202d does not count its 0x202c";
constexpr const char* kSerialForm = "a 0x202c is not one run of 32 bytes";
constexpr const char* kNotAudio = " is not one audio track of IN";
constexpr const char* kEntryCount = "%s has %s 0x1014";
constexpr const char* kListsFirst =
    "the strip of %s lists playlist %s first, its 0x1014 is record %s";
constexpr const char* kNameTaken = "the playlist name %s is empty, too long or taken";
constexpr const char* kNoNames = "%s: the request names no playlist";
constexpr const char* kEntryIndex =
    "index: the 0x1015 entry does not list the block and its 0x1014 in order";
constexpr const char* kPlaylistIndex =
    "index: the 0x1054 entry does not list the block and its 0x1052 in order";
constexpr const char* kIndexFound =
    "index: the 0x1015 and 0x1054 entries were found {'1015': %s, '1054': %s} times";
constexpr const char* kNotListed = "OUT, read afresh, does not list the alternates of %s";
constexpr const char* kModelPrefix = "index_model: ";
constexpr const char* kInstallPrefix = "struct.error: ";
constexpr const char* kPlaylistLine =
    "%s: alternate playlist %s, number %s (a 0x1014, an empty 0x1052, a 0x202c)";
constexpr const char* kStripLine = "%s: its strip lists playlists %s";

constexpr std::int32_t kEntries = 0x1015;
constexpr std::int32_t kEntry = 0x1014;
constexpr std::int32_t kPlaylists = 0x1054;
constexpr std::int32_t kPlaylist = 0x1052;
constexpr std::int32_t kSerials = 0x202d;
constexpr std::int32_t kSerial = 0x202c;
constexpr std::int32_t kSerialBlockType = 2;
constexpr std::uint64_t kSerialLength = 32;
constexpr std::uint64_t kSerialRecordAt = 12;
constexpr std::uint64_t kLongestName = 255;
constexpr std::uint8_t kIdMark = 0x2a;
constexpr std::uint8_t kBlockMark = 0x5a;
const Bytes kListText("\x01\0\0\0\0", 5);  // the index step text of both lists

// The list's first part must be a 4-byte count equal to the number of members found, and the parts
// after it must match those members.
bool counted(const Node& list, const std::vector<Node*>& members, bool whole) {
  const Node* run = list.parts[0];
  return run->data.size() == 4 && compat::read_u32_le(run->data.data()) == members.size() &&
         ptxtree::parts_after_first_equal(list, members, whole);
}

// Tests each of the four bytes by itself: 0x00005a10 is caught at k = 1, while 0x000005a0 passes
// because no single byte is 0x5a.
bool holds_mark(std::uint32_t v) {
  for (int k = 0; k < 4; ++k)
    if (((v >> (8 * k)) & 0xff) == kBlockMark) return true;
  return false;
}

std::string shown(std::string_view name) { return compat::repr_str(compat::utf8_clean(name)); }

// Lays out serial, 0, 1, record, 0 as five u32 values and then the 12-byte id, 32 bytes in all.
// The record number thus lands at offset 12, where edit reads it back from existing entries.
Bytes serial_run(std::uint64_t serial, std::uint64_t record, const Bytes& id) {
  return compat::struct_pack_u32_le(static_cast<std::int64_t>(serial)) + compat::pack_u32_le(0) +
         compat::pack_u32_le(1) + compat::struct_pack_u32_le(static_cast<std::int64_t>(record)) +
         compat::pack_u32_le(0) + id;
}

// Inserts the blocks into the list after its last member of the content id and sets its count.
void insert_after_last(Node& list, std::int32_t ctype, const std::vector<Node*>& blocks) {
  if (blocks.empty()) return;
  // Part 0 is the count run, so with no member present the blocks go right after it. With parts
  // count, A, B, tail and one new block X, last is 2, X is inserted at 3 before the tail, and the
  // count becomes 3.
  std::size_t last = 0;
  std::uint64_t total = 0;
  for (std::size_t k = 0; k < list.parts.size(); ++k) {
    if (!list.parts[k]->is_block() || list.parts[k]->ctype != ctype) continue;
    last = k;
    ++total;
  }
  list.parts.insert(list.parts.begin() + static_cast<std::ptrdiff_t>(last + 1), blocks.begin(),
                    blocks.end());
  list.parts[0]->data =
      compat::struct_pack_u32_le(static_cast<std::int64_t>(total + blocks.size()));
}

// The new blocks of a call, queued until every request is handled.
struct Queued {
  std::vector<Node*> entries;    // 0x1014
  std::vector<Node*> playlists;  // 0x1052
  std::vector<Bytes> serials;    // 0x202c runs
};

// The index entries of the two lists name the list and its members of IN in order; the new
// members are appended to them.
void extend_index(IndexModel& model, Node* entries, const std::vector<Node*>& old_entries,
                  Node* playlists, const std::vector<Node*>& old_playlists, const Queued& q) {
  // Each of the two lists must be matched by exactly one index entry; these counters prove it
  // after the loop.
  std::uint64_t entry_lists = 0;
  std::uint64_t playlist_lists = 0;
  for (IndexEntry& e : model) {
    Node* list = nullptr;
    const std::vector<Node*>* old = nullptr;
    const std::vector<Node*>* added = nullptr;
    const char* refusal = nullptr;
    if (index_steps_match(e.steps, {{kEntries, kListText}})) {
      list = entries, old = &old_entries, added = &q.entries, refusal = kEntryIndex;
      ++entry_lists;
    } else if (index_steps_match(e.steps, {{kPlaylists, kListText}})) {
      list = playlists, old = &old_playlists, added = &q.playlists, refusal = kPlaylistIndex;
      ++playlist_lists;
    } else {
      continue;
    }
    // The entry must already list the block itself and then its old members in tree order.
    // Otherwise records appended at the end would not line up with the positions of the new
    // blocks.
    std::vector<Node*> expected{list};
    expected.insert(expected.end(), old->begin(), old->end());
    compat::refuse_unless(ptxtree::one_block_records(e) == expected, refusal);
    for (Node* block : *added) e.records.push_back(ptxtree::one_block_record(block));
  }
  if (entry_lists != 1 || playlist_lists != 1)
    compat::refuse_unless(false, compat::format(kIndexFound, compat::str_u64(entry_lists),
                                                compat::str_u64(playlist_lists)));
}

// The edit of one call on the proven tree; answers the number of blocks added.
std::uint64_t edit(Tree& tree, const Bytes& plain, const std::vector<AltsRequest>& request,
                   std::vector<std::string>& lines) {
  // Fills the table in which entries[i] and strips[i] describe the same track.
  TrackTable table;
  sessread::check_tracks_and_strips(tree, table);
  Node* entries = tree.find_top_level(kEntries);
  Node* playlists = tree.find_top_level(kPlaylists);
  Node* serials = tree.find_top_level(kSerials);
  ptxtree::run_at(*entries, 0, "0x1015");
  ptxtree::run_at(*playlists, 0, "0x1054");
  ptxtree::run_at(*serials, 0, "0x202d");
  // These vectors keep the members as they were on entry. Inserting new blocks later does not
  // change them, and the index check relies on that.
  const std::vector<Node*> old_entries = ptxtree::children_with_id(*entries, kEntry);
  const std::vector<Node*> old_playlists = ptxtree::children_with_id(*playlists, kPlaylist);
  const std::vector<Node*> old_serials = ptxtree::children_with_id(*serials, kSerial);
  compat::refuse_unless(counted(*entries, old_entries, false), kEntriesCount);
  compat::refuse_unless(counted(*playlists, old_playlists, false), kPlaylistsCount);
  compat::refuse_unless(counted(*serials, old_serials, true), kSerialsCount);

  // serial ends as the highest serial in use, so new entries count on from it. keys holds the
  // record numbers that already have a serial entry.
  std::uint64_t serial = 0;
  std::set<std::uint32_t> keys;
  for (const Node* s : old_serials) {
    const bool form = s->parts.size() == 1 && !s->parts[0]->is_block() &&
                      s->parts[0]->data.size() == kSerialLength;
    compat::refuse_unless(form, kSerialForm);
    serial = std::max<std::uint64_t>(serial, compat::read_u32_le(s->parts[0]->data.data()));
    keys.insert(compat::read_u32_le(s->parts[0]->data.data() + kSerialRecordAt));
  }
  // Playlists and tracks share one set of names, so a new playlist can take neither an existing
  // playlist's name nor a track's.
  std::set<Bytes> taken;
  std::vector<Bytes> entry_names;
  for (const Node* e : old_entries) {
    entry_names.push_back(ptxtree::read_pt_string(ptxtree::run_at(*e, 0, "0x1014")->data, 0).text);
    taken.insert(entry_names.back());
  }
  for (const NameListEntry& t : table.entries) taken.insert(t.name);

  std::uint64_t names = 0;
  for (const AltsRequest& r : request) names += r.names.size();
  // This is the most the call can need: two ids per new playlist, for its 0x1014 and its 0x202c,
  // and one per request for a track whose own playlist still lacks a serial entry. One track with
  // two names reserves 5 and uses 4 if that serial entry exists.
  std::vector<Bytes> ids = take_ids(tree, plain, request.size() + 2 * names);
  auto take_id = [&ids] { return compat::list_pop(ids); };
  // k is the record number of the next 0x1014 and c that of the next 0x1052, both counted from 0.
  // With 3 entries and 5 channel playlists, two alternates for a stereo track become records 3 and
  // 4, with channels 5, 6 and 7, 8.
  std::uint64_t k = old_entries.size();
  std::uint64_t c = old_playlists.size();
  Queued q;

  for (const AltsRequest& r : request) {
    const Bytes& t = r.track;
    const std::string brepr = compat::repr_bytes(t);
    std::size_t at = 0;
    std::uint64_t named = 0;
    for (std::size_t i = 0; i < table.entries.size(); ++i) {
      if (table.entries[i].name != t) continue;
      at = i;
      ++named;
    }
    // A name borne by two tracks is refused, since the request could not say which one is meant.
    compat::refuse_unless(named == 1 && table.entries[at].kind == kTrackAudio, brepr + kNotAudio);
    compat::refuse_unless(!r.names.empty(), compat::format(kNoNames, brepr));
    std::size_t record = 0;
    std::uint64_t own = 0;
    // The track's own playlist is the 0x1014 that bears the track's name. It must be unique and
    // consist of a single run, because it is the template for the copies.
    for (std::size_t e = 0; e < old_entries.size(); ++e) {
      if (entry_names[e] != t) continue;
      record = e;
      ++own;
    }
    if (own != 1 || old_entries[record]->parts.size() != 1)
      compat::refuse_unless(false, compat::format(kEntryCount, brepr, compat::str_u64(own)));
    Node* track_entry = old_entries[record];
    // Taken as a copy of the bytes; the template itself is never altered.
    const Bytes run = ptxtree::run_at(*track_entry, 0, "0x1014")->data;
    const AudioTrackEntry entry = read_audio_track_entry(run, "the 0x1014 of " + brepr);
    const std::uint64_t s = entry.end;
    const std::uint64_t n = entry.channels;

    std::uint32_t place = 0;
    std::vector<std::uint32_t> numbers;
    Node* list = read_playlist_list(*table.strips[at], "the strip of " + brepr, place, numbers);
    // The track's own playlist must be the first one in its strip's list, that is, the current
    // one. A track switched to another playlist is refused.
    if (numbers.front() != record)
      compat::refuse_unless(false,
                            compat::format(kListsFirst, brepr, compat::str_u64(numbers.front()),
                                           compat::str_u64(record)));
    // A track that lists only its own playlist may have no serial entry for it yet. It gets one
    // here, before its alternates, so its serial is the lower.
    if (numbers.size() == 1 && keys.count(numbers.front()) == 0) {
      ++serial;
      q.serials.push_back(serial_run(serial, numbers.front(), take_id()));
      keys.insert(numbers.front());
    }
    for (const Bytes& p : r.names) {
      // Names added earlier in this call are in taken as well, so a name repeated within or across
      // requests is refused.
      compat::refuse_unless(!p.empty() && p.size() <= kLongestName && taken.count(p) == 0,
                            compat::format(kNameTaken, compat::repr_bytes(p)));
      taken.insert(p);
      // The copy swaps the name, both sets of channel numbers and the id, and keeps every other
      // byte of the template. For n = 2 the u16 numbers lie at s + 5, the id at s + 13 and the u32
      // numbers at s + 32, and the rest follows from s + 40.
      Bytes made = ptxtree::write_pt_string(p) + run.substr(s, 5);
      for (std::uint64_t j = 0; j < n; ++j) made += compat::struct_pack_u16_le(c + j);
      made += run.substr(s + 5 + 2 * n, 4) + take_id() + run.substr(s + 21 + 2 * n, 7);
      for (std::uint64_t j = 0; j < n; ++j)
        made += compat::struct_pack_u32_le(static_cast<std::int64_t>(c + j));
      made += run.substr(s + 28 + 6 * n);
      q.entries.push_back(tree.new_block(track_entry->btype, kEntry, {tree.new_raw(-1, made)}));
      // Advanced only after both the u16 and the u32 numbers have been written, as they must name
      // the same channels.
      c += n;
      const std::int32_t playlist_type = compat::list_front(old_playlists)->btype;
      // One empty channel playlist per channel, queued in channel order so that each lands at the
      // number the entry gave it. The u32 0 after the name is its row count.
      for (std::uint64_t j = 0; j < n; ++j)
        q.playlists.push_back(tree.new_block(
            playlist_type, kPlaylist,
            {tree.new_raw(
                -1, ptxtree::write_pt_string(p) + compat::pack_u32_le(0) + Bytes("\x01\0", 2))}));
      ++serial;
      q.serials.push_back(serial_run(serial, k, take_id()));
      numbers.push_back(static_cast<std::uint32_t>(k));  // the serial run above packed it as a u32
      lines.push_back(compat::format(kPlaylistLine, shown(t), shown(p), compat::str_u64(k)));
      ++k;
    }
    // Keeps the place and writes the new count, the numbers and the closing ff ff. Two numbers
    // give 4 + 2 + 8 + 2 = 16 bytes, the 4 * count + 8 that read_playlist_list demands.
    Bytes rewritten = list->data.substr(0, 4) + compat::struct_pack_u16_le(numbers.size());
    for (const std::uint32_t number : numbers) rewritten += compat::pack_u32_le(number);
    list->data = rewritten + Bytes("\xff\xff", 2);
    lines.push_back(compat::format(kStripLine, shown(t), compat::repr_u32_list(numbers)));
  }

  IndexModel model;
  std::string reason;
  // The model must be read before the queued blocks enter the tree and installed after they have,
  // since extend_index compares it with the old members.
  if (!index_model(tree, model, reason)) compat::crash(kModelPrefix + reason);
  insert_after_last(*entries, kEntry, q.entries);
  insert_after_last(*playlists, kPlaylist, q.playlists);
  // Serial entries go at the very end of 0x202d, and no index entry is extended for them.
  for (const Bytes& r : q.serials)
    serials->parts.push_back(tree.new_block(kSerialBlockType, kSerial, {tree.new_raw(-1, r)}));
  if (!q.serials.empty())
    serials->parts[0]->data = compat::struct_pack_u32_le(
        static_cast<std::int64_t>(old_serials.size() + q.serials.size()));
  extend_index(model, entries, old_entries, playlists, old_playlists, q);
  if (!index_install(tree, model, reason)) compat::crash(kInstallPrefix + reason);
  return q.entries.size() + q.playlists.size() + q.serials.size();
}

// Reads the result through the same reader the rest of the module uses. A track that is missing
// leaves names empty and so is refused, as no request has an empty list.
void check_read_back(const Tree& back, const std::vector<AltsRequest>& request) {
  const std::vector<TrackPlaylists> tracks = track_playlists_of(back);
  for (const AltsRequest& r : request) {
    const TrackPlaylists* last = nullptr;
    for (const TrackPlaylists& t : tracks)
      if (t.track == r.track) last = &t;
    std::vector<Bytes> names;
    if (last != nullptr)
      for (const PlaylistEntry& p : last->playlists) names.push_back(p.name);
    // Only the tail of the list is compared, because the track's earlier playlists come first. A
    // track named in two requests fails here: after the second one, the first one's names are no
    // longer the tail.
    if (names.size() > r.names.size())
      names.erase(names.begin(), names.end() - static_cast<std::ptrdiff_t>(r.names.size()));
    compat::refuse_unless(names == r.names,
                          compat::format(kNotListed, compat::repr_bytes(r.track)));
  }
}
}  // namespace

std::vector<Bytes> take_ids(const Tree& tree, const Bytes& plain, std::uint64_t count) {
  Bytes first;
  Bytes second;
  // Called even for a count of 0, so its refusals apply then too.
  tree.alloc_ids(plain, first, second);
  const std::uint32_t x = compat::read_u32_le(first.data() + 4);
  // Held in 64 bits so that stepping past 0xffffffff shows as a larger value and is refused,
  // instead of starting again at 0.
  std::uint64_t counter = compat::read_u32_le(first.data() + 8);
  std::vector<Bytes> ids;
  if (count == 0) return ids;
  // An X holding the block marker gives no usable id at all: refused at once rather than after
  // counting through the whole 32-bit range.
  compat::refuse_unless(!holds_mark(x), kWrap);
  const std::set<std::uint32_t> held = ids_after_tag(plain, x);
  for (; ids.size() < count; ++counter) {
    compat::refuse_unless(counter <= 0xffffffffu, kWrap);
    const auto v = static_cast<std::uint32_t>(counter);
    // Unusable values are skipped, not refused: from 0x59, with none held, two ids get the
    // counters 0x59 and 0x5b.
    if (holds_mark(v) || held.count(v) != 0) continue;
    ids.push_back(Bytes(1, static_cast<char>(kIdMark)) + Bytes(3, '\0') + compat::pack_u32_le(x) +
                  compat::pack_u32_le(v));
  }
  return ids;
}

Bytes add_alts(const Bytes& in, const std::vector<AltsRequest>& request,
               std::vector<std::string>& log_lines) {
  // Cleared first and filled only after the step has succeeded, so a throw leaves the caller with
  // no lines.
  log_lines.clear();
  std::vector<std::string> lines;
  ptxtree::StepCalls calls;
  // The callbacks capture request and lines by reference, so both must live until framed_step
  // returns.
  calls.edit = [&](Tree& tree, const Bytes& plain) { return edit(tree, plain, request, lines); };
  calls.check = [&](Tree& back, const Bytes&) { check_read_back(back, request); };
  Bytes out = ptxtree::framed_step(in, ptxtree::StepFrame::kAddAlts, calls);
  log_lines = std::move(lines);
  return out;
}

}  // namespace korrin::addalts
