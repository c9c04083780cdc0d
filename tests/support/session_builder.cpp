/*
 * Builds synthetic sessions byte by byte from a form, so tests can choose tracks, clips, files and
 * groups without a fixture. Small builders return byte strings that nest through block();
 * session_blocks puts the top-level blocks in order, and SessionFile::plain adds the header, the
 * pointer block and the index, whose offsets depend on the sizes of the blocks before it. The
 * result is then scrambled for a loader, or parsed into a tree that a test inspects or edits and
 * writes again. Tracks are tied together across blocks by their position in the form, which gives
 * their ids, so the builders must walk them in the same order.
 */
#include "support/session_builder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "session/ptx_cliplist.h"

namespace korrin::testing {

namespace {

// Block offsets are counted from the file's start, so the first block added by a test lies at 20 +
// 11 = 31.
constexpr std::size_t kHeaderSize = 20;
constexpr std::size_t kPointerSize = 11;

// Kinds and their strip content ids, as the name list and the 0x2624 pair them.
std::uint16_t strip_id(std::int32_t kind) {
  // Kind 0 has the only strip with a layout of its own, built in strip(). A kind not listed here
  // falls back to the id of kind 2, so a test can still build a session with an unusual kind.
  switch (kind) {
    case 0: return 0x261c;
    case 1: return 0x2620;
    case 2: return 0x261e;
    case 5: return 0x261d;
    case 7: return 0x2621;
    case 8: return 0x2623;
    case 9: return 0x261f;
    default: return 0x261e;
  }
}

Bytes zeros(std::size_t n) { return Bytes(n, '\0'); }

// A track's six format bytes: the channel code and four zero bytes.
Bytes format_bytes(const TrackForm& t) { return le16(t.channels - 1) + zeros(4); }

// A shown number of 0 in the form means none was chosen, and the track then takes its one-based
// position: the third track shows 3.
std::int32_t shown_of(const TrackForm& t, std::size_t i) {
  return t.shown != 0 ? t.shown : static_cast<std::int32_t>(i + 1);
}

// Writes each track three times: once inside the leading run and once in each of two equal sets of
// 0x251a blocks, with the count repeated between the sets. Kind, name, format, id and shown number
// must agree across them, which is why both places use the same helpers.
Bytes name_list(const SessionForm& f) {
  const std::size_t n = f.tracks.size();
  // The fixed part is 10 + 4 + 4 + 4 = 22 bytes and ends with the track count; expect_no_track
  // checks this length.
  Bytes run = zeros(10) + le32(2) + Bytes("\x01\0\x02\0", 4) + le32(static_cast<std::uint32_t>(n));
  if (f.clip_side) run[0] = 1;
  for (std::size_t i = 0; i < n; ++i) {
    const TrackForm& t = f.tracks[i];
    run += le16(static_cast<std::uint32_t>(t.kind)) + pt(t.name) + format_bytes(t) + track_id(i) +
           Bytes(1, static_cast<char>(shown_of(t, i))) + zeros(2);
  }
  // The list's further parts: a run and a block, as Pro Tools ends the list.
  const Bytes further = Bytes("\x01\x01\x20\0\x01\0\0\0\x20\0\x02\0\0\0\x01\0\x02\0", 18);
  const Bytes tail_block = block(0x2716, {zeros(4)});
  // Without tracks, the first run, the second count and the further part touch with no block
  // between them, so they form one run of 22 + 4 + 18 = 44 bytes.
  if (n == 0) return block(0x2519, {run + le32(0) + further, tail_block}, 7);
  std::vector<Bytes> parts{run};
  std::vector<Bytes> set;
  for (std::size_t i = 0; i < n; ++i) {
    const TrackForm& t = f.tracks[i];
    const Bytes format = format_bytes(t);
    // The entry carries the id twice and the format twice, the second time with its two halves
    // swapped: the four zero bytes come before the id and the channel code after it.
    Bytes entry = le16(static_cast<std::uint32_t>(t.kind)) + pt(t.name) + format + track_id(i) +
                  le32(static_cast<std::uint32_t>(shown_of(t, i))) + zeros(2) + format.substr(2) +
                  track_id(i) + format.substr(0, 2);
    if (f.clip_side)
      set.push_back(block(0x251a, {entry, block(0x4420, {zeros(2)}), Bytes("\0\0\0\0\0\0\0\0\0\xfe\xff", 11)}, 7));
    else
      set.push_back(block(0x251a, {entry}, 7));
  }
  for (const Bytes& b : set) parts.push_back(b);
  parts.push_back(le32(static_cast<std::uint32_t>(n)));
  for (const Bytes& b : set) parts.push_back(b);
  parts.push_back(further);
  parts.push_back(tail_block);
  return block(0x2519, parts, 7);
}

// The channel numbers are listed twice, first as u16 and then as u32, with the id between the
// lists. Two channels from first = 3 give 3, 4 in both.
Bytes channel_entry(const Bytes& name, std::uint32_t channels, std::uint32_t first, const Bytes& id) {
  Bytes run = pt(name) + zeros(1) + le32(channels);
  for (std::uint32_t c = 0; c < channels; ++c) run += le16(first + c);
  run += zeros(4) + id + zeros(7);
  for (std::uint32_t c = 0; c < channels; ++c) run += le32(first + c);
  run += zeros(6);
  return block(0x1014, {run}, 6);
}

// A filler playlist for tracks whose rows the form does not set: it counts one row and holds a
// single 0x1050 with two zero bytes.
Bytes playlist(const Bytes& name) {
  return block(0x1052, {pt(name) + le32(1), block(0x1050, {zeros(2)}, 2)}, 3);
}

// Fills a fixed run of 35 bytes in place. Each replace puts in as many bytes as it takes out, so
// the later offsets hold: clip at 2 to 5, position at 7 to 14, colour at 16 and 17. The lock value
// is written at both 1 and 30.
Bytes row(const RowForm& r) {
  Bytes run = zeros(35);
  run[0] = static_cast<char>(r.mute);
  run[1] = static_cast<char>(r.lock);
  run.replace(2, 4, le32(r.clip));
  run.replace(7, 8, compat::pack_u64_le(r.position));
  run[15] = 3;
  run.replace(16, 2, le16(r.colour));
  run[30] = static_cast<char>(r.lock);
  return block(0x1050, {block(0x104f, {run}, 10), r.end}, 2);
}

// A playlist in the taught form: name and count, the rows, 01 00; an empty one in one run.
Bytes playlist_of(const Bytes& name, const std::vector<RowForm>& rows) {
  if (rows.empty()) return block(0x1052, {pt(name) + le32(0) + Bytes("\x01\0", 2)}, 3);
  std::vector<Bytes> parts{pt(name) + le32(static_cast<std::uint32_t>(rows.size()))};
  for (const RowForm& r : rows) parts.push_back(row(r));
  parts.push_back(Bytes("\x01\0", 2));
  return block(0x1052, parts, 3);
}

// Unset rows give the filler playlist, while rows that are set but shorter than the channel count
// give an empty playlist for the channels beyond them.
Bytes track_playlist(const TrackForm& t, std::uint32_t channel) {
  if (!t.rows) return playlist(t.name);
  static const std::vector<RowForm> none;
  return playlist_of(t.name, channel < t.rows->size() ? (*t.rows)[channel] : none);
}

// Returns the channel list and hands the playlists back through the parameter, because both come
// from one walk. There is one entry per track of kind 0 but one playlist per channel, in channel
// order, so a playlist's place equals its channel number. A stereo track followed by a mono one
// gives two entries, starting at channels 0 and 2, and three playlists.
Bytes channels_and_playlists(const SessionForm& f, Bytes& playlists) {
  std::vector<Bytes> entries;
  std::vector<Bytes> lists;
  std::uint32_t channel = 0;
  for (std::size_t i = 0; i < f.tracks.size(); ++i) {
    const TrackForm& t = f.tracks[i];
    if (t.kind != 0) continue;
    entries.push_back(channel_entry(t.name, t.channels, channel, channel_id(i)));
    for (std::uint32_t c = 0; c < t.channels; ++c) lists.push_back(track_playlist(t, c));
    channel += t.channels;
  }
  // Alternative playlists continue the channel numbering after the tracks. Their ids start at 100,
  // which keeps them apart from those of the tracks as long as the form has no more than 100
  // tracks.
  for (std::size_t k = 0; k < f.alt_playlists.size(); ++k) {
    const AltForm& a = f.alt_playlists[k];
    entries.push_back(channel_entry(a.name, a.channels, channel, channel_id(100 + k)));
    for (std::uint32_t c = 0; c < a.channels; ++c) lists.push_back(playlist(a.name));
    channel += a.channels;
  }
  std::vector<Bytes> parts{le32(static_cast<std::uint32_t>(entries.size()))};
  parts.insert(parts.end(), entries.begin(), entries.end());
  std::vector<Bytes> list_parts{le32(static_cast<std::uint32_t>(lists.size()))};
  list_parts.insert(list_parts.end(), lists.begin(), lists.end());
  playlists = block(0x1054, list_parts);
  return block(0x1015, parts);
}

// Lists tracks of every kind, unlike the channel list, with the same ids as in the name list.
Bytes list_2107(const SessionForm& f) {
  std::vector<Bytes> parts{zeros(9) + le32(static_cast<std::uint32_t>(f.tracks.size()))};
  for (std::size_t i = 0; i < f.tracks.size(); ++i)
    parts.push_back(block(0x210b, {zeros(4) + pt(f.tracks[i].name) + zeros(4) + track_id(i) + zeros(16)}));
  return block(0x2107, parts, 5);
}

// The ten counters of track i: 01 00 0a 00 and ten u32, the second to the tenth consecutive.
Bytes counters(std::size_t i) {
  Bytes run = Bytes("\x01\0\x0a\0", 4);
  // The step of 0x100 per track keeps the ranges apart: track 0 has 0x101 to 0x10a and track 1 has
  // 0x201 to 0x20a.
  const std::uint32_t base = 0x100 * static_cast<std::uint32_t>(i + 1) + 1;
  for (std::uint32_t k = 0; k < 10; ++k) run += le32(base + k);
  return run;
}

// The 0x2015 of a strip: a 0x2038, the first flag run, a 0x2580 and the last run.
Bytes flags_block(std::int32_t kind, bool flag) {
  // The flag is written twice, as the first byte of the first run and as a u32 at the end of the
  // last one, so an edit that moves it has to change both.
  const char f = flag ? 1 : 0;
  // The run's total is 1 + 7 + 4 + (length - 12) = length, and the u32 inside it holds length -
  // 22: 40 for kind 2 and 4 for the others.
  const std::size_t length = kind == 2 ? 62 : 26;
  Bytes first = Bytes(1, f) + zeros(7) + le32(static_cast<std::uint32_t>(length - 22)) +
                zeros(length - 12);
  const Bytes last = kind == 8 ? zeros(9) + le32(flag ? 1 : 0) : zeros(4) + le32(flag ? 1 : 0);
  return block(0x2015, {block(0x2038, {zeros(1)}), first, block(0x2580, {zeros(1)}, 3), last});
}

// Kind 0 keeps its counters in a block of their own before the flags. Other kinds put the flags
// first and the counters in one run with the name and id. A negative flag holder matches no track.
Bytes strip(const SessionForm& f, std::size_t i) {
  const TrackForm& t = f.tracks[i];
  const bool flag = static_cast<int>(i) == f.flag_holder;
  const Bytes id_run = pt(t.name) + track_id(i) + zeros(4);
  if (t.kind == 0) {
    // 0x261b (the counters), the run after it (this strip's place), the flags, the id.
    const Bytes place = le32(static_cast<std::uint32_t>(i)) + le16(1) +
                        le32(static_cast<std::uint32_t>(i)) + Bytes("\xff\xff", 2);
    // Here the flags lie two blocks deeper, in a 0x200a inside a 0x200b, so code that looks for
    // the 0x2015 among the strip's direct children would miss it. flags_of walks the whole strip
    // for that reason.
    if (f.strip_200b) {
      const Bytes run_200b = Bytes("\x05\0\0\0\x01\x02\x03\x04", 8) + zeros(4);
      const Bytes b200b = block(0x200b, {block(0x200a, {flags_block(t.kind, flag)}, 10), run_200b}, 9);
      return block(0x261c, {block(0x261b, {counters(i)}), place, b200b, id_run});
    }
    return block(0x261c, {block(0x261b, {counters(i)}), place, flags_block(t.kind, flag), id_run});
  }
  return block(strip_id(t.kind), {flags_block(t.kind, flag), counters(i) + id_run});
}

Bytes strips(const SessionForm& f) {
  std::vector<Bytes> parts{le32(static_cast<std::uint32_t>(f.tracks.size()))};
  for (std::size_t i = 0; i < f.tracks.size(); ++i) parts.push_back(strip(f, i));
  return block(0x2624, parts);
}

// Members are track positions in the form as u16, not track ids, and their count comes before them
// as a u32.
Bytes group(const Bytes& name, const std::vector<std::uint32_t>& members) {
  Bytes run = pt(name) + Bytes("\x02\xff\xff\xff\xff\0\0", 7) +
              le32(static_cast<std::uint32_t>(members.size()));
  for (std::uint32_t m : members) run += le16(m);
  run += Bytes("\xfe\xff\x10\x80\x01\0", 6);
  return block(0x202a, {run, block(0x258e, {zeros(8)}, 3)}, 5);
}

Bytes groups(const SessionForm& f) {
  std::vector<std::uint32_t> all;
  for (std::size_t i = 0; i < f.tracks.size(); ++i) all.push_back(static_cast<std::uint32_t>(i));
  // The count covers both sorts of group. Every group after the first <ALL> copy has a u32 1 in
  // front: two copies and one other group give 3, group, 1, group, 1, group, then two zero bytes.
  std::vector<Bytes> parts{le32(static_cast<std::uint32_t>(f.all_copies + f.other_groups.size()))};
  for (int k = 0; k < f.all_copies; ++k) {
    if (k > 0) parts.push_back(le32(1));
    parts.push_back(group("<ALL>", all));
  }
  for (const Bytes& name : f.other_groups) {
    parts.push_back(le32(1));
    // Other groups hold just the member 0, the first track of the form.
    parts.push_back(group(name, {0}));
  }
  parts.push_back(zeros(2));
  return block(0x202b, parts, 4);
}

// One 0x2589 per track names it by position, and the list sits three blocks deep, under 0x2587,
// 0x2551 and 0x258b.
Bytes track_refs(const SessionForm& f) {
  const std::size_t n = f.tracks.size();
  std::vector<Bytes> parts{block(0x2581, {zeros(8)}, 3)};
  if (n == 0) {
    // The zero count and the 8 closing bytes have no block between them here, so they make one run
    // of 12.
    parts.push_back(zeros(12));
  } else {
    parts.push_back(le32(static_cast<std::uint32_t>(n)));
    for (std::size_t i = 0; i < n; ++i)
      parts.push_back(block(0x2589, {le16(static_cast<std::uint32_t>(i)) + le16(1) + zeros(2),
                                     block(0x2038, {zeros(1)})}, 6));
    parts.push_back(zeros(8));
  }
  const Bytes list = block(0x258a, parts);
  return block(0x2587, {zeros(4), block(0x2551, {zeros(2), block(0x258b, {list})})});
}

Bytes io_setup(const SessionForm& f) {
  std::vector<Bytes> parts{le32(static_cast<std::uint32_t>(f.io_paths.size()))};
  for (std::size_t k = 0; k < f.io_paths.size(); ++k) {
    const IoPathForm& p = f.io_paths[k];
    Bytes run = Bytes(1, static_cast<char>(p.kind)) + Bytes(1, p.channels == 2 ? 1 : 0) + pt(p.name) +
                le32(p.channels);
    // Channel numbers start at 1 here, unlike those of the channel list. The count before them is
    // written as given but the numbers stop at 64, so a test can state a huge count without
    // building a huge run.
    for (std::uint32_t c = 0; c < p.channels && c < 64; ++c) run += le16(c + 1);
    // A path without an id of its own gets one from its position, so a test sets an id only when
    // it needs a particular or repeated one.
    run += le16(p.parent) + Bytes("\x01\0\0\0\0", 5) + (p.id.empty() ? path_id(k) : p.id) +
           Bytes("\0\0\0\xff", 4) + le16(p.tail);
    parts.push_back(block(0x1021, {run}, 11));
  }
  return block(0x1022, parts, 2);
}

// Just the tracks of kinds 1 and 7 get a playlist here. The number in its last run comes from the
// track's position in the whole form, so it leaves gaps where other kinds stand between them.
Bytes midi_playlists(const SessionForm& f) {
  std::vector<Bytes> lists;
  for (std::size_t i = 0; i < f.tracks.size(); ++i) {
    const TrackForm& t = f.tracks[i];
    if (t.kind != 1 && t.kind != 7) continue;
    const Bytes last = Bytes("\x02\0\0\0\0*\0\0\0", 9) + le32(0x700 + static_cast<std::uint32_t>(i)) +
                       le32(0x0badf00d);
    lists.push_back(block(0x1057, {pt(t.name) + le32(0), block(0x1056, {zeros(2)}), last}));
  }
  std::vector<Bytes> parts{le32(static_cast<std::uint32_t>(lists.size()))};
  parts.insert(parts.end(), lists.begin(), lists.end());
  return block(0x1058, parts);
}

Bytes session_folder(const SessionForm& f) {
  Bytes body = zeros(8) + le32(static_cast<std::uint32_t>(f.folder.size() + 1));
  for (const Bytes& part : f.folder) body += pt(part);
  body += pt("ABCDEFGHIJKLMNOP") + pt(f.file_name) + zeros(8);
  return block(0x2067, {body}, 10);
}

// The save id: 00 00 00 00 2a 00 00 00, the tag and the number, after the folder's text.
Bytes session_folder_with_id(const SessionForm& f) {
  // The 9 bytes cut off are the finished block's mark, type, size and content id. Wrapping the
  // body again makes the new size include the 16 bytes added at the end.
  const Bytes plain = session_folder(f);
  return block(0x2067, {plain.substr(9) + zeros(4) + le32(42) + le32(f.save_tag) + le32(f.save_number)}, 10);
}

// Each volume is named once, in order of first use, however many files lie on it.
Bytes volumes(const SessionForm& f) {
  std::vector<Bytes> names;
  for (const FileForm& file : f.files)
    if (std::find(names.begin(), names.end(), file.volume) == names.end()) names.push_back(file.volume);
  std::vector<Bytes> parts{le32(static_cast<std::uint32_t>(names.size()))};
  for (const Bytes& name : names) parts.push_back(block(0x0f3c, {pt(name) + zeros(4)}));
  return block(0x0f3d, parts);
}

// The places of the files: (volume, folders) in order of first use, and each file's place.
std::vector<std::pair<Bytes, std::vector<Bytes>>> file_places(const std::vector<FileForm>& files,
                                                              std::vector<std::size_t>& place_of) {
  std::vector<std::pair<Bytes, std::vector<Bytes>>> places;
  for (const FileForm& file : files) {
    std::pair<Bytes, std::vector<Bytes>> place{file.volume, file.folders};
    // A place is the volume together with its full folder list, so two folders on one volume are
    // two places. When nothing is found, the distance to the end is already the index the new
    // place gets.
    auto it = std::find(places.begin(), places.end(), place);
    place_of.push_back(static_cast<std::size_t>(it - places.begin()));
    if (it == places.end()) places.push_back(std::move(place));
  }
  return places;
}

// The entry index of each file in the path tree run.
std::vector<std::uint32_t> file_entry_indexes(const std::vector<FileForm>& files) {
  std::vector<std::size_t> place_of;
  const auto places = file_places(files, place_of);
  std::vector<std::uint32_t> out(files.size());
  // Repeats the numbering of path_tree_run, and the two must change together. With files A and C
  // in one place and B in another, given as A, B, C, the entries are folder 0, A 1, C 2, folder 3,
  // B 4, so the result is 1, 4, 2.
  std::uint32_t at = 0;
  for (std::size_t p = 0; p < places.size(); ++p) {
    ++at;  // the front folder
    for (std::size_t i = 0; i < files.size(); ++i)
      if (place_of[i] == p) out[i] = at++;
  }
  return out;
}

// Writes the path tree first and then one 0x1003 per file, which refers back to the tree by entry
// index.
Bytes files_block(const SessionForm& f) {
  const std::vector<std::uint32_t> entries = file_entry_indexes(f.files);
  std::vector<Bytes> parts{le32(static_cast<std::uint32_t>(f.files.size())),
                           block(0x103a, {path_tree_run(f.files)})};
  // The records follow the order of the file entries, each naming its entry.
  std::vector<std::size_t> order(f.files.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  // Form order and entry order differ once files of different places alternate. Entry indexes are
  // unique, so the sort has no ties and the output is the same on every run.
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return entries[a] < entries[b]; });
  for (const std::size_t i : order) {
    const FileForm& file = f.files[i];
    const Bytes facts = le32(file.rate) + Bytes(1, static_cast<char>(file.channels)) +
                        Bytes(1, static_cast<char>(file.bits)) + compat::pack_u64_le(file.frames) + zeros(17);
    parts.push_back(block(0x1003, {le32(entries[i]), block(0x1001, {facts}, 2)}, 7));
  }
  // The block ends with a zero count and a second 0x103a that holds an empty tree.
  parts.push_back(le32(0));
  parts.push_back(block(0x103a, {le32(0)}));
  return block(0x1004, parts, 2);
}

Bytes clips_block(const SessionForm& f) {
  std::vector<Bytes> parts{le32(static_cast<std::uint32_t>(f.clips.size()))};
  for (const ClipForm& clip : f.clips) parts.push_back(clip_block(clip));
  return block(0x262a, parts);
}

Bytes plugin_types(const std::vector<Bytes>& names) {
  std::vector<Bytes> parts{le32(static_cast<std::uint32_t>(names.size()))};
  for (const Bytes& name : names)
    parts.push_back(block(0x1017, {Bytes(1, '\x04') + pt(name) + Bytes("\x01\0\x01\0", 4) + zeros(12)}, 6));
  return block(0x1018, parts);
}

// The ids follow the position in the list, while serial and record come from the form unchecked,
// so a test can repeat a serial or name a record that does not exist.
Bytes serial_list(const std::vector<SerialForm>& serials) {
  std::vector<Bytes> parts{le32(static_cast<std::uint32_t>(serials.size()))};
  for (std::size_t k = 0; k < serials.size(); ++k) {
    const Bytes id = Bytes("*\0\0\0", 4) + le32(0x6001 + static_cast<std::uint32_t>(k)) + le32(0x0badf00d);
    parts.push_back(block(0x202c, {le32(serials[k].serial) + le32(0) + le32(1) + le32(serials[k].record) +
                                   le32(0) + id}, 2));
  }
  return block(0x202d, parts);
}

// The two list entries of the index, added through the index model of the parsed session.
Bytes with_list_entries(const Bytes& plain) {
  // Works on the parsed session because index entries are made from its blocks. Each list gets one
  // entry, with a step to the list, a record for the list itself and one more for every member
  // block. Both lists must be present, and the model has to be installed before the tree is
  // serialized.
  Tree tree;
  parse_session(plain, tree);
  IndexModel model;
  std::string reason;
  if (!index_model(tree, model, reason)) throw std::runtime_error(reason);
  for (const std::int32_t id : {0x1015, 0x1054}) {
    Node* list = tree.find_top_level(id);
    IndexEntry entry;
    entry.steps.push_back(make_index_step(static_cast<std::uint32_t>(id), list, Bytes("\x01\0\0\0\0", 5)));
    entry.records.push_back(ptxtree::one_block_record(list));
    for (Node* member : ptxtree::child_blocks(*list)) entry.records.push_back(ptxtree::one_block_record(member));
    model.push_back(std::move(entry));
  }
  if (!index_install(tree, model, reason)) throw std::runtime_error(reason);
  Bytes out;
  if (!tree.serialize(out, reason)) throw std::runtime_error(reason);
  return out;
}

// The rate follows two leading bytes, which puts it 11 bytes from the block's start.
Bytes rate_block(std::uint32_t rate) {
  return block(0x1028, {Bytes("\x03\x18", 2) + le32(rate) + zeros(8)}, 10);
}

}  // namespace

Bytes le16(std::uint32_t v) { return compat::pack_uint_le(v, 2); }
Bytes le32(std::uint32_t v) { return compat::pack_u32_le(v); }
// Text is stored as a u32 byte count and then the bytes, with no terminator: "ab" takes 6 bytes.
Bytes pt(std::string_view text) { return le32(static_cast<std::uint32_t>(text.size())) + Bytes(text); }

// The size field counts the two bytes of the content id as well as the body, but not the 7 bytes
// before them. A body of 6 bytes gives a size of 8 and a block of 15 bytes.
Bytes block(std::uint16_t ctype, const std::vector<Bytes>& parts, std::uint16_t btype) {
  Bytes body;
  for (const Bytes& p : parts) body += p;
  return "Z" + le16(btype) + le32(static_cast<std::uint32_t>(body.size() + 2)) + le16(ctype) + body;
}

// Returns the block's place, the number by which index steps and records refer to it. Offsets are
// worked out only in plain(), so blocks may still be added after an entry has been written down.
int SessionFile::add(Bytes block_bytes) {
  blocks_.push_back(std::move(block_bytes));
  return static_cast<int>(blocks_.size() - 1);
}

// Lays out header, pointer block, blocks and index. Offsets are computed first, since the index
// text contains them: blocks of 15 and 20 bytes lie at 31 and 46, and the index at 66.
Bytes SessionFile::plain() const {
  std::vector<std::uint32_t> offsets;
  std::uint32_t at = kHeaderSize + kPointerSize;
  for (const Bytes& b : blocks_) {
    offsets.push_back(at);
    at += static_cast<std::uint32_t>(b.size());
  }
  auto offset_of = [&](int place) -> std::uint32_t {
    // Throws for a place that names no block, so a mistake in a test's index shows up at once.
    // Only a step may have a negative block, and it is written as ff ff ff ff without coming here.
    if (place < 0 || static_cast<std::size_t>(place) >= offsets.size())
      throw std::out_of_range("index entry names no block");
    return offsets[static_cast<std::size_t>(place)];
  };
  Bytes index = le32(static_cast<std::uint32_t>(entries_.size()));
  for (const IndexEntryForm& e : entries_) {
    index += le32(static_cast<std::uint32_t>(e.steps.size()));
    for (const IndexStepForm& s : e.steps)
      index += le16(s.ctype) + (s.block < 0 ? Bytes("\xff\xff\xff\xff", 4) : le32(offset_of(s.block))) +
               s.text;
    index += le32(static_cast<std::uint32_t>(e.records.size()));
    for (const std::vector<int>& r : e.records) {
      // A record gives the byte length of its offsets and then their number: two blocks give 8 and
      // 2.
      index += Bytes(1, '\x01') + le16(static_cast<std::uint32_t>(4 * r.size())) +
               le16(static_cast<std::uint32_t>(r.size()));
      for (int place : r) index += le32(offset_of(place));
      index += zeros(6);
    }
  }
  Bytes header = zeros(kHeaderSize);
  header[0] = 0x03;
  header[18] = 5;
  header[19] = static_cast<char>(xor_value);
  // The pointer block has no content id: its size of 4 covers just the u32 offset of the index,
  // which makes it 1 + 2 + 4 + 4 = 11 bytes long.
  Bytes out = header + "Z" + le16(0) + le32(4) + le32(at);
  for (const Bytes& b : blocks_) out += b;
  out += block(0x0002, {index}, 0);
  return out;
}

Bytes SessionFile::stored() const {
  Bytes out;
  std::string reason;
  if (!ptxtree::scramble(plain(), out, reason)) throw std::runtime_error(reason);
  return out;
}

// Ids are 12 bytes, and only the middle u32 varies. Tracks, channels, paths and serials start at
// 0x3001, 0x4001, 0x5001 and 0x6001, so the sorts stay distinct for positions below 0x1000.
Bytes track_id(std::size_t i) {
  return Bytes("*\0\0\0", 4) + le32(0x3001 + static_cast<std::uint32_t>(i)) + le32(0x0badf00d);
}
Bytes channel_id(std::size_t i) {
  return Bytes("*\0\0\0", 4) + le32(0x4001 + static_cast<std::uint32_t>(i)) + le32(0x0badf00d);
}
Bytes path_id(std::size_t k) {
  return Bytes("*\0\0\0", 4) + le32(0x5001 + static_cast<std::uint32_t>(k)) + le32(0x0badf00d);
}

std::vector<Bytes> session_blocks(const SessionForm& f) {
  Bytes playlists;
  // This call has to come first because it also fills playlists, which goes into the list ahead of
  // channels.
  Bytes channels = channels_and_playlists(f, playlists);
  std::vector<Bytes> blocks;
  if (f.clip_side)
    blocks = {session_folder_with_id(f), name_list(f), rate_block(f.rate), volumes(f), files_block(f),
              clips_block(f), playlists, channels, io_setup(f), midi_playlists(f), strips(f), groups(f),
              track_refs(f), list_2107(f), block(0x2000, {zeros(6)})};
  else
    blocks = {session_folder(f), name_list(f), rate_block(f.rate), playlists, channels, io_setup(f),
              midi_playlists(f), strips(f), groups(f), track_refs(f), list_2107(f),
              block(0x2000, {zeros(6)})};
  // The optional blocks go last, so leaving one out does not move the blocks before it.
  if (f.plugin_types) blocks.push_back(plugin_types(*f.plugin_types));
  if (f.gain_list) blocks.push_back(block(0x2637, {*f.gain_list}));
  if (f.serials) blocks.push_back(serial_list(*f.serials));
  return blocks;
}

// Entries refer to their parent by index, and a front folder's parent lies further on in the run.
// The first pass therefore works out where every chain ends before anything is written. For volume
// Vol, folders A and B and one file: B is 0 with parent 3, the file is 1 with parent 0, Vol is 2,
// and A is 3 with parent 2.
Bytes path_tree_run(const std::vector<FileForm>& files) {
  std::vector<std::size_t> place_of;
  const auto places = file_places(files, place_of);
  // The front: per place its folder (the last folder, or the volume's name when there is none)
  // and its files; then per place a chain: the root and the folders but the last.
  const std::uint32_t front = static_cast<std::uint32_t>(places.size() + files.size());
  std::vector<std::uint32_t> chain_end;
  std::uint32_t at = front;
  for (const auto& place : places) {
    // A place without folders still needs its root, hence at least 1. Otherwise the root takes the
    // slot of the last folder, which is already in the front.
    at += static_cast<std::uint32_t>(place.second.empty() ? 1 : place.second.size());
    chain_end.push_back(at - 1);
  }
  Bytes run = le32(at);
  std::uint32_t index = 0;
  for (std::size_t p = 0; p < places.size(); ++p) {
    const std::uint32_t folder = index++;
    const Bytes& name = places[p].second.empty() ? places[p].first : places[p].second.back();
    run += Bytes(1, '\x01') + le32(chain_end[p]) + pt(name) + zeros(4);
    for (std::size_t i = 0; i < files.size(); ++i) {
      if (place_of[i] != p) continue;
      run += Bytes(1, '\x02') + le32(folder) + pt(files[i].name) + (files[i].aiff ? "FFIA" : "EVAW");
      ++index;
    }
  }
  for (std::size_t p = 0; p < places.size(); ++p) {
    // The root takes the serial of the first file in its place. Places are made from files, so one
    // is always found.
    const FileForm* file = nullptr;
    for (std::size_t i = 0; i < files.size() && !file; ++i)
      if (place_of[i] == p) file = &files[i];
    run += Bytes(1, '\0') + le32(0xffffffff) + pt(places[p].first) + file->serial;
    const std::vector<Bytes>& folders = places[p].second;
    for (std::size_t k = 0; k + 1 < folders.size(); ++k) {
      // During this loop index is the entry written just before, so each folder hangs on the
      // previous one and the first on the root.
      run += Bytes(1, '\x01') + le32(index) + pt(folders[k]) + zeros(4);
      ++index;
    }
    ++index;
  }
  return run;
}

Bytes clip_block(const ClipForm& clip) {
  Bytes values = pack_points(0, clip.start, clip.length, clip.start, clip.start);
  // The last 8 bytes of the packed points give way to clip.sync bytes of ff, and byte 4 is set to
  // that number, so the width and the bytes present agree.
  values.resize(values.size() - 8);
  values += Bytes(clip.sync, '\xff');
  values[4] = static_cast<char>(clip.sync);
  const Bytes head = pt(clip.name) + values + Bytes("\xfe\xff\0\0\0\0", 6) + zeros(27) + le32(clip.gain) + zeros(18);
  Bytes run48 = le32(clip.file) + le16(clip.channel) + Bytes("\0\0\x80\x3f\0\0\x80\x3f", 8) + zeros(8) +
                Bytes(1, '\xff') + zeros(25);
  return block(0x2629, {block(0x2628, {head}, 2), run48, block(0x4403, {zeros(2)})}, 5);
}

// Throws instead of returning the reason, so a builder mistake ends the test before it works on a
// half-read tree.
void parse_session(const Bytes& plain, Tree& tree) {
  std::string reason;
  if (!tree.parse(plain, reason)) throw std::runtime_error(reason);
}

SessionForm form_of(std::vector<TrackForm> tracks, int flag_holder) {
  SessionForm form;
  form.tracks = std::move(tracks);
  form.flag_holder = flag_holder;
  return form;
}

BuiltSession::BuiltSession(const SessionForm& form) : plain(session_plain(form)) { parse_session(plain, tree); }

BuiltSession::BuiltSession(std::vector<Bytes> blocks) : plain(SessionFile(std::move(blocks)).plain()) {
  parse_session(plain, tree);
}

Node* top(Tree& tree, std::int32_t ctype) { return tree.find_top_level(ctype); }
// The block's first part must be a byte run. The reference is to the tree's own data, so writing
// through it changes what the tree serializes.
Bytes& first_run(Node* block) { return block->parts[0]->data; }
Node* strip(Tree& tree, std::size_t i) { return ptxtree::child_blocks(*top(tree, 0x2624))[i]; }
// Finds the 0x2015 at any depth, and so in both forms of the kind 0 strip; a strip without one
// gives a null pointer.
Node* flags_of(Tree& tree, std::size_t i) {
  for (Node* b : ptxtree::walk(*strip(tree, i)))
    if (b->ctype == 0x2015) return b;
  return nullptr;
}

// Checks the model of a session without tracks: its lists are empty, but the runs a first track
// would be added to must exist. Runs that were one in the file are expected as separate parts
// here.
void expect_no_track(const TrackBlocks& blocks, BuiltSession& session) {
  EXPECT_EQ(blocks.tree, &session.tree);
  EXPECT_EQ(blocks.track_count, 0u);
  EXPECT_TRUE(blocks.first_set.empty());
  EXPECT_TRUE(blocks.second_set.empty());
  EXPECT_NE(blocks.run_2107, nullptr);
  EXPECT_TRUE(blocks.entries_210b.empty());
  EXPECT_NE(blocks.strip_run, nullptr);
  EXPECT_TRUE(blocks.strips.empty());
  EXPECT_TRUE(blocks.flag_runs.empty());
  EXPECT_EQ(blocks.flag_holder, -1);
  EXPECT_EQ(blocks.all_copies.size(), 1u);
  EXPECT_TRUE(blocks.track_refs.refs.empty());
  const Parts& names = blocks.name_list->parts;
  // An assert rather than an expect, since the lines below index into these parts and must not run
  // with fewer.
  ASSERT_EQ(names.size(), 4u);
  EXPECT_EQ(names[0], blocks.name_run);
  EXPECT_EQ(names[1], blocks.second_count_run);
  EXPECT_EQ(names[0]->data.size(), 22u);
  EXPECT_EQ(names[1]->data, Bytes(4, '\0'));
  EXPECT_EQ(names[2]->data.size(), 18u);
  // A part made by splitting a run is expected to have the offset -1 instead of a place in the
  // file.
  EXPECT_EQ(names[0]->offset, -1);
  const Parts& refs = blocks.track_refs.list_block->parts;
  EXPECT_EQ(refs.back()->data, Bytes(8, '\0'));
  EXPECT_EQ(refs[refs.size() - 2], blocks.track_refs.count_run);
  EXPECT_EQ(blocks.track_refs.count_run->data, Bytes(4, '\0'));
  Bytes written;
  std::string reason;
  ASSERT_TRUE(session.tree.serialize(written, reason)) << reason;
  // Splitting the runs must not change the bytes, so the tree has to serialize to the very session
  // it was read from.
  EXPECT_EQ(written, session.plain);
}

Bytes session_plain(const SessionForm& form) {
  const Bytes plain = SessionFile(session_blocks(form)).plain();
  return form.list_index ? with_list_entries(plain) : plain;
}

Bytes session_stored(const SessionForm& form) {
  Bytes out;
  std::string reason;
  if (!ptxtree::scramble(session_plain(form), out, reason)) throw std::runtime_error(reason);
  return out;
}

// Applies the edit to the parsed tree, so sizes are written anew from the changed blocks instead
// of being patched by hand. Scrambling is tried only if serializing succeeded, and the thrown
// reason is that of the step that failed.
Bytes stored_after_plain(const Bytes& plain, const std::function<void(Tree&)>& edit) {
  Tree tree;
  parse_session(plain, tree);
  edit(tree);
  Bytes written;
  Bytes out;
  std::string reason;
  if (!tree.serialize(written, reason) || !ptxtree::scramble(written, out, reason))
    throw std::runtime_error(reason);
  return out;
}

Bytes stored_after(const SessionForm& form, const std::function<void(Tree&)>& edit) {
  return stored_after_plain(session_plain(form), edit);
}

}  // namespace korrin::testing
