// Fuzz target: the reverse converter's decoders of playlists, clip lists and groups, loops,
// fades, the tempo and meter maps, memory locations, keys, chords, bar|beat|tick texts, I/O
// paths, path names and bus names, each on a buffer of exactly the input's size so that a read
// past it is a finding. What must hold of any input:
//   - both playlist readers see the same heads, each playlist's row lists run parallel, and a
//     head named as not read lies inside the bytes and starts with 'Z';
//   - a clip group's contents index names a list or is -1; loops lie on a 'Z';
//   - a usable fade has its total at least its pre part; tempos lie strictly between 5 and 500
//     in increasing position; meters, keys and locations keep their ranges;
//   - I/O paths keep their bounds, carry no duplicate and a second read adds none; path names
//     are plain ASCII of at most 80 bytes; every plug-in output route has its pair.
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "decode/ptx_ptxread_fades.h"
#include "decode/ptx_ptxread_paths.h"
#include "decode/ptx_ptxread_playlists.h"
#include "decode/ptx_ptxread_tempo.h"
#include "fuzz_support.h"

namespace {

namespace ptxread = korrin::ptxread;
using korrin::fuzz::check;

void playlists(const uint8_t* b, uint64_t n) {
  std::vector<ptxread::PlaylistHead> heads;
  std::vector<uint32_t> counts;
  ptxread::UnreadForm unread;
  ptxread::read_playlist_names(b, n, heads, &counts, &unread);
  check(counts.size() == heads.size());
  if (unread.found()) check(unread.offset < n && b[unread.offset] == 'Z');
  std::vector<ptxread::AudioPlaylist> lists;
  ptxread::read_audio_playlists(b, n, lists);
  check(lists.size() == heads.size());
  for (size_t k = 0; k < lists.size(); ++k) {
    const ptxread::AudioPlaylist& l = lists[k];
    check(l.name == heads[k].name && l.ticks == heads[k].ticks);
    const size_t rows = l.clip.size();
    check(rows <= counts[k]);
    check(l.colour.size() == rows && l.live.size() == rows && l.fade.size() == rows &&
          l.marker.size() == rows && l.group.size() == rows && l.mute.size() == rows &&
          l.flagged.size() == rows && l.position.size() == rows);
    for (size_t r = 0; r < rows; ++r) check(l.live[r] + l.fade[r] == 1);
  }

  std::vector<uint64_t> sync;
  std::vector<std::string> names;
  ptxread::read_clip_list(b, n, sync, &names);
  check(names.size() == sync.size());
  for (const std::string& name : names) check(name.size() < 256);

  std::vector<ptxread::ClipGroup> groups;
  std::vector<ptxread::GroupContents> contents;
  const ptxread::ClipLengths lengths = {{0, 100}, {1, 48000}, {2, -1}};
  ptxread::read_clip_groups(b, n, groups, contents, &lengths);
  for (const ptxread::ClipGroup& g : groups) {
    check(g.contents >= -1 && g.contents < static_cast<int32_t>(contents.size()));
    check(g.name.size() < 256 && g.channel >= 0 && g.channel <= 255);
  }

  std::vector<ptxread::ClipLoop> loops;
  ptxread::read_clip_loops(b, n, loops);
  uint64_t previous = 0;
  for (const ptxread::ClipLoop& l : loops) {
    check(l.offset < n && b[l.offset] == 'Z' && l.offset >= previous);
    previous = l.offset + 1;
    if (!l.known_shape) check(l.kind == 0 && l.count == 0 && l.length == 0);
  }
  std::vector<ptxread::PlaylistClip> clips;
  ptxread::read_playlist_clips(b, n, clips);
  for (const ptxread::PlaylistClip& c : clips) check(c.name.size() <= 400);

  std::vector<ptxread::SessionFade> fades;
  ptxread::read_fades(b, n, fades);
  for (const ptxread::SessionFade& f : fades) {
    check(f.kind <= 3);
    if (f.kind != 0) check(f.total_samples >= f.pre_samples);
  }
}

void time_grid(const uint8_t* b, uint64_t n) {
  ptxread::TempoMap map;
  ptxread::read_tempo_map(b, n, map);
  for (size_t k = 0; k < map.size(); ++k) {
    check(map[k].tempo > 5 && map[k].tempo < 500 && map[k].position >= 0);
    if (k > 0) check(map[k].position >= map[k - 1].position);
  }
  std::vector<ptxread::MeterEvent> meters;
  ptxread::read_meter_map(b, n, meters);
  for (const ptxread::MeterEvent& m : meters)
    check(m.numerator >= 1 && m.numerator <= 99 && m.denominator >= 1 && m.denominator <= 64);
  ptxread::BarBeatTick first, second;
  bool found = true;
  ptxread::read_bar_beat_texts(b, n, first, second, found);
  if (found) check(first.tick >= 0 && first.tick <= 999 && second.tick >= 0 && second.tick <= 999);
  std::vector<ptxread::MemoryLocation> locations;
  ptxread::read_markers(b, n, locations);
  for (const ptxread::MemoryLocation& l : locations) {
    check(l.kind >= 0 && l.kind <= 2 && l.name.size() <= 128);
    check(l.entry_forms.size() == l.heights_px.size());
    check(l.form == 0 || l.form == 39 || l.form == 128);
    if (l.samples) check(l.end >= l.start);
  }
  std::vector<ptxread::KeySignature> keys;
  ptxread::read_key_signatures(b, n, keys);
  for (const ptxread::KeySignature& k : keys) check(k.accidentals >= 0 && k.accidentals <= 7 && k.position >= 0);
  std::vector<ptxread::ChordSymbol> chords;
  ptxread::read_chord_symbols(b, n, chords);
  for (const ptxread::ChordSymbol& c : chords) check(c.position >= 0 && c.strings.size() <= 255 && c.name.size() < n);
}

void paths(const uint8_t* b, uint64_t n) {
  std::vector<ptxread::IoPath> paths;
  ptxread::read_io_paths(b, n, paths);
  std::set<std::string> seen;
  for (const ptxread::IoPath& p : paths) {
    check(p.offset < n && b[p.offset] == 'Z');
    check(!p.name.empty() && p.name.size() <= 80 && p.channels.size() <= 16);
    std::string key = std::to_string(p.id) + "/" + std::to_string(p.kind) + "/" + p.name;
    for (uint32_t c : p.channels) key += "," + std::to_string(c);
    check(seen.insert(key).second);
  }
  const size_t count = paths.size();
  ptxread::read_io_paths(b, n, paths);
  check(paths.size() == count);

  std::map<uint32_t, std::string> names;
  ptxread::read_path_names(b, n, names);
  for (const auto& [index, name] : names) {
    check(index != 0xFFFF && !name.empty() && name.size() <= 80);
    for (char c : name) check(c >= 0x20 && c <= 0x7E);
  }
  std::vector<std::string> buses;
  ptxread::collect_bus_names(b, n, buses);
  for (size_t k = 0; k < buses.size(); ++k) {
    check(buses[k].size() >= 3 && buses[k].size() <= 40);
    if (k > 0) check(buses[k - 1] < buses[k]);
  }

  // Strips at a few places of the bytes, with the first paths as their inputs and outputs.
  std::vector<ptxread::StripRouting> strips(4);
  for (size_t k = 0; k < strips.size(); ++k) {
    strips[k].name = k == 2 ? "" : "S" + std::to_string(k);
    strips[k].strip_start = n * k / 4;
    strips[k].strip_end = n * (k + 2) / 4;
    if (k < paths.size()) {
      strips[k].output_name = paths[k].name;
      strips[k].output_id = ptxread::IoPathId{static_cast<uint32_t>(paths[k].id),
                                              static_cast<uint32_t>(paths[k].id >> 32)};
      strips[k].output_matched = 1;
      strips[k].input_kind = paths[k].kind;
      strips[k].input_name = paths[k].name;
      strips[k].input_id = strips[k].output_id;
    }
  }
  ptxread::BusPathNames bus_names;
  ptxread::map_bus_paths(b, n, strips, {"Shown"}, bus_names);
  std::vector<ptxread::PluginOutputRoute> routes;
  ptxread::read_io_paths_kind6(b, n, strips, routes);
  for (const ptxread::PluginOutputRoute& r : routes) {
    check(r.pair >= 1 && r.pair_next == 2 * r.pair + 1);
    if (!r.owner_name.empty()) check(r.owner_offset != r.user_offset || r.user_name.empty());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> exact(data, data + size);
  const uint8_t* b = exact.data();
  playlists(b, size);
  time_grid(b, size);
  paths(b, size);
  return 0;
}
