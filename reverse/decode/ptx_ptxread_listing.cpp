/*
 * Turns the clip, MIDI, group and video parts of a session into text by running the readers on the
 * same raw bytes and printing what they return, mostly one record a line. `listing_text` calls the
 * four section functions in a fixed order, and each appends to one shared string; no result passes
 * from one section to another. Where a MIDI or video reader reports a form it could not read, an
 * "unread" line appears among the records, so the gap shows in the text.
 */
#include "decode/ptx_ptxread_listing.h"

#include <cstdarg>
#include <cstdio>
#include <map>
#include <set>
#include <vector>

#include "decode/ptx_ptxread_clipgain.h"
#include "decode/ptx_ptxread_dump.h"
#include "decode/ptx_ptxread_groups.h"
#include "decode/ptx_ptxread_midi.h"
#include "decode/ptx_ptxread_video.h"

namespace korrin::ptxread {

namespace {


// A variadic call does not convert a 64-bit argument to suit %llu or %lld, and `uint64_t` is
// `unsigned long` on some platforms. These two casts give the exact type the format names.
unsigned long long ull(uint64_t v) { return static_cast<unsigned long long>(v); }
long long ll(int64_t v) { return static_cast<long long>(v); }

// Gain entries keep the order in which the reader returned them, with their index printed. The
// results keyed by clip name sit in `std::map`, so their lines come out sorted by name whatever
// the order in the session, and clips that share a name share one entry.
void clips(std::string& out, const uint8_t* b, uint64_t n) {
  std::vector<GainEntry> entries;
  int mismatch = 0;
  read_gain_points(b, n, entries, &mismatch);
  dump_line(out, "gain_entries %zu mismatch %d", entries.size(), mismatch);
  for (size_t k = 0; k < entries.size(); ++k) {
    const GainEntry& e = entries[k];
    std::string points;
    for (const GainPoint& p : e.points) {
      // 64 bytes hold the longest text: a space, ten digits of a 32-bit position, a colon, 16
      // characters for %.9g and six for "(none)" make 34 and the final zero.
      char one[64];
      std::snprintf(one, sizeof one, " %u:%.9g%s", p.position, static_cast<double>(p.raw_db), p.real ? "" : "(none)");
      points += one;
    }
    dump_line(out, "gain_entry %zu points %zu%s", k, e.points.size(), points.c_str());
  }
  std::map<std::string, std::pair<uint32_t, GainEntry>> envelopes;
  read_clip_gain_envelopes(b, n, envelopes);
  for (const auto& [name, entry] : envelopes)
    dump_line(out, "clip_gain \"%s\" entry %u first %.9g", name.c_str(), entry.first, entry.second.points.front().db);
  std::map<std::string, double> pitch;
  read_clip_pitch(b, n, pitch);
  for (const auto& [name, value] : pitch) dump_line(out, "clip_pitch \"%s\" %.9g", name.c_str(), value);
  std::map<std::string, std::vector<WarpNode>> nodes;
  std::map<std::string, double> origins;
  std::set<std::string> in_samples;
  read_clip_warp_maps(b, n, nodes, origins, in_samples);
  for (const auto& [name, list] : nodes) {
    // A clip without a stored origin prints -1, so the line keeps its shape. The %.17g here and on
    // the nodes is enough digits to get the same double back, so even a change in the last bit
    // shows.
    dump_line(out, "warp \"%s\" nodes %zu origin %.17g samples %d", name.c_str(), list.size(),
         origins.count(name) ? origins.at(name) : -1.0, in_samples.count(name) ? 1 : 0);
    for (const WarpNode& w : list) dump_line(out, "  node %.17g source %.17g", w.warped, w.source_samples);
  }
  std::map<std::string, std::vector<ClipEffectParam>> effects;
  read_clip_effects(b, n, effects);
  for (const auto& [name, params] : effects) {
    dump_line(out, "clip_effects \"%s\" %zu", name.c_str(), params.size());
    for (const ClipEffectParam& p : params) dump_line(out, "  px \"%s\" %.17g", p.name.c_str(), p.value);
  }
}

void midi(std::string& out, const uint8_t* b, uint64_t n) {
  std::vector<MidiChunk> chunks;
  read_midi_chunks(b, n, chunks);
  dump_line(out, "midi_chunks %zu", chunks.size());
  for (size_t k = 0; k < chunks.size(); ++k) {
    const MidiChunk& c = chunks[k];
    // Counts per full 16-bit kind, not per low byte, so each controller number gets its own count.
    // Controller 7 has low byte 2 and high byte 7, which is 7 * 256 + 2, and 30 of them print as "
    // 1794:30". The map puts the kinds in increasing order.
    std::map<uint16_t, int> kinds;
    for (const MidiControl& m : c.controllers) ++kinds[m.kind];
    std::string counts;
    for (const auto& [kind, count] : kinds) counts += " " + std::to_string(kind) + ":" + std::to_string(count);
    dump_line(out, "chunk %zu notes %u origin %llu controllers %zu%s events %zu", k, c.notes, ull(c.origin),
         c.controllers.size(), counts.c_str(), c.events.size());
  }
  std::vector<MidiPlaylist> lists;
  read_midi_playlists(b, n, lists);
  // The lists of a playlist run in parallel: the reader appends to all five for each row, so the
  // one index k is valid in each of them.
  for (const MidiPlaylist& l : lists)
    for (size_t k = 0; k < l.clip.size(); ++k)
      dump_line(out, "midi_row \"%s\" clip %d colour %d flagged %d marker %d position %lld", l.name.c_str(),
           l.clip[k], l.colour[k], l.flagged[k], l.marker[k], ll(l.position[k]));
  std::vector<MidiTrackPlacement> placed;
  UnreadForm unread;
  read_midi_track_names(b, n, placed, &unread);
  dump_line(out, "midi_placements %zu", placed.size());
  // The reader fills `unread` for the first such block alone, so one line stands here however many
  // track blocks are affected.
  if (unread.found()) dump_line(out, "unread %s", unread_form_text(unread, "?").c_str());
  for (const MidiTrackPlacement& p : placed)
    dump_line(out, "midi_placed \"%s\" clip %d position %lld", p.track.c_str(), p.clip, ll(p.position));
  std::map<std::string, int> groups;
  read_midi_placements(b, n, groups);
  for (const auto& [name, count] : groups) dump_line(out, "midi_clip_groups \"%s\" %d", name.c_str(), count);
}

void groups(std::string& out, const uint8_t* b, uint64_t n) {
  std::vector<GroupRecord> list;
  read_groups(b, n, list);
  dump_line(out, "groups %zu", list.size());
  for (const GroupRecord& g : list) {
    std::string members;
    for (uint32_t m : g.members) members += " " + std::to_string(m);
    dump_line(out, "group \"%s\" slot %u type %u active %d vca %d attributes %d members%s", g.name.c_str(), g.slot,
         g.type, g.active ? 1 : 0, g.vca_strip, g.has_attributes ? 1 : 0, members.c_str());
  }
  LinkTable links;
  // A false result does not stop the listing: the line says 0 and the links that are in the table
  // are still printed after it.
  const bool whole = read_210c_links(b, n, links);
  dump_line(out, "links %d keys %zu", whole ? 1 : 0, links.size());
  // Keys are padded to 16 hex digits, so a small key keeps its leading zeros and the columns line
  // up.
  for (const auto& [key, values] : links) dump_line(out, "link %016llx values %zu", ull(key), values.size());
}

void video(std::string& out, const uint8_t* b, uint64_t n) {
  std::vector<std::string> files;
  read_video_file_name(b, n, files);
  for (const std::string& f : files) dump_line(out, "video_file \"%s\"", f.c_str());
  std::map<std::string, std::string> paths;
  read_video_path(b, n, paths);
  for (const auto& [file, path] : paths) dump_line(out, "video_path \"%s\" \"%s\"", file.c_str(), path.c_str());
  std::vector<VideoPlacement> placements;
  std::vector<std::string> names;
  UnreadForm unread;
  read_video_placements(b, n, placements, names, &unread);
  if (unread.found()) dump_line(out, "unread %s", unread_form_text(unread, "?").c_str());
  for (size_t k = 0; k < names.size(); ++k) {
    dump_line(out, "video_playlist %zu \"%s\"", k, names[k].c_str());
    // Declared inside the loop so that each playlist starts with an empty list. In this scope it
    // hides the function `clips` above.
    std::vector<VideoClip> clips;
    read_video_clips(b, n, names[k], clips);
    for (const VideoClip& c : clips)
      dump_line(out, "  video_clip \"%s\" a %.17g c %.17g d %.17g", c.name.c_str(), c.a, c.c, c.d);
  }
  // Track and clip are printed as the numbers the placement holds and are not resolved to names
  // here.
  for (const VideoPlacement& v : placements)
    dump_line(out, "video_placed track %u clip %u start %.17g color %d locked %d", v.track, v.clip, v.start_frames,
         v.color, v.locked);
  std::map<std::string, int32_t> active;
  // A second form, so that what the track name reader reports stays apart from what the placement
  // reader left in `unread`.
  UnreadForm unnamed;
  read_video_track_names(b, n, active, &unnamed);
  if (unnamed.found()) dump_line(out, "unread %s", unread_form_text(unnamed, "?").c_str());
  for (const auto& [name, value] : active) dump_line(out, "video_track \"%s\" active %d", name.c_str(), value);
  dump_line(out, "video_rate %.17g quality %d", read_video_rate(b, n), read_video_quality(b, n));
  std::map<std::string, std::string> folders;
  read_media_files(b, n, folders);
  dump_line(out, "media_files %zu", folders.size());
  for (const auto& [file, folder] : folders) dump_line(out, "media \"%s\" \"%s\"", file.c_str(), folder.c_str());
}

}  // namespace

// The order of the sections is part of the output: swapping two calls changes the listing of a
// session even when the readers return the same values.
std::string listing_text(const uint8_t* bytes, uint64_t length) {
  std::string out;
  clips(out, bytes, length);
  midi(out, bytes, length);
  groups(out, bytes, length);
  video(out, bytes, length);
  return out;
}

}  // namespace korrin::ptxread
