/*
 * Builds one text listing of a session by running five passes over the same bytes, each appending
 * its lines to a shared string through dump_line. The first pass, model, must come first: it fills
 * the session lists whose track names tracks and mix later hand to their readers. The other passes
 * depend on the bytes alone, and mix reads the strip rows again for itself instead of taking them
 * from strips. Optional findings print only when present, while counts print even at zero.
 */
#include "decode/ptx_ptxread_dump.h"

#include <cstdarg>
#include <cstdio>
#include <map>
#include <vector>

#include "decode/ptx_ptxread_mix.h"
#include "decode/ptx_ptxread_model.h"
#include "decode/ptx_ptxread_routing.h"
#include "decode/ptx_ptxread_settings.h"
#include "decode/ptx_ptxread_strips.h"
#include "decode/ptx_ptxread_tracks.h"

namespace korrin::ptxread {

namespace {


// The fixed-width integers are long on some platforms and long long on others, so these casts keep
// %lld and %llu correct on both.
long long ll(int64_t v) { return static_cast<long long>(v); }
unsigned long long ull(uint64_t v) { return static_cast<unsigned long long>(v); }

// One layout serves regions in the lists and regions placed on a track; `what` carries the leading
// spaces when the line belongs under a track.
void region_line(std::string& out, const char* what, const SessionRegion& r) {
  dump_line(out, "%s %u \"%s\" start %lld offset %lld length %lld flag %u file %u \"%s\" notes %zu chunk %d",
       what, r.index, r.name.c_str(), ll(r.start), ll(r.offset), ll(r.length), r.flag, r.file_index,
       r.file_name.c_str(), r.notes.size(), r.midi_chunk);
}

// Leaves `lists` filled for the caller, which passes it on to the later steps.
void model(std::string& out, const uint8_t* bytes, uint64_t length, SessionLists& lists) {
  UnreadForm unread;
  const int walked = walk_session(bytes, length, {}, lists, &unread);
  dump_line(out, "walk %d regions %zu midi_regions %zu tracks %zu midi_tracks %zu", walked,
       lists.regions.size(), lists.midi_regions.size(), lists.tracks.size(), lists.midi_tracks.size());
  if (unread.found()) dump_line(out, "unread %s", unread_form_text(unread, "?").c_str());
  for (const SessionRegion& r : lists.regions) region_line(out, "region", r);
  for (const SessionRegion& r : lists.midi_regions) {
    region_line(out, "midi_region", r);
    // The first notes of each region; the rest by their count and their marks.
    constexpr size_t kShown = 4;
    // Summed over all notes, not just the shown ones, which is why the loop runs on after printing
    // has stopped. A region of 6 notes gives four note lines, then "... 2 more notes", then a
    // marked line if the sum is not 0.
    size_t marked = 0;
    for (size_t k = 0; k < r.notes.size(); ++k) {
      const SessionNote& n = r.notes[k];
      marked += n.flag;
      if (k < kShown)
        dump_line(out, "  note %llu length %llu key %u velocity %u flag %u", ull(n.position),
             ull(n.length), n.note, n.velocity, n.flag);
    }
    if (r.notes.size() > kShown) dump_line(out, "  ... %zu more notes", r.notes.size() - kShown);
    if (marked) dump_line(out, "  marked %zu", marked);
  }
  for (const SessionTrack& t : lists.tracks) {
    dump_line(out, "track %u \"%s\" playlist %u", t.index, t.name.c_str(), t.playlist);
    region_line(out, "  placed", t.region);
  }
  for (const SessionTrack& t : lists.midi_tracks) {
    dump_line(out, "midi_track %u \"%s\" playlist %u", t.index, t.name.c_str(), t.playlist);
    region_line(out, "  placed", t.region);
  }
}


// Prints several independent readings of the tracks side by side, so that a disagreement between
// the row table, the formats and the names shows in the listing.
void tracks(std::string& out, const uint8_t* b, uint64_t n, const SessionLists& lists) {
  std::vector<TrackRow> rows;
  UnreadForm unread;
  read_track_rows(b, n, rows, &unread);
  dump_line(out, "track_rows %zu", rows.size());
  if (unread.found()) dump_line(out, "unread %s", unread_form_text(unread, "?").c_str());
  for (const TrackRow& r : rows)
    dump_line(out, "row \"%s\" type %u w %u flag %u id %016llx", r.name.c_str(), r.type, r.w, r.flag,
         ull(r.id));
  // A std::map, so the format lines come out sorted by name and not in file order.
  std::map<std::string, int> formats;
  read_track_formats(b, n, formats);
  dump_line(out, "track_formats %zu", formats.size());
  for (const auto& [name, number] : formats) dump_line(out, "format \"%s\" %d", name.c_str(), number);
  std::vector<std::string> inactive;
  read_inactive_row_names(b, n, inactive);
  for (const std::string& name : inactive) dump_line(out, "inactive \"%s\"", name.c_str());
  // Audio track names go first, then MIDI ones. mix builds the same list in the same order, so
  // both calls of read_track_names get equal input.
  std::vector<std::string> known, names;
  for (const SessionTrack& t : lists.tracks) known.push_back(t.name);
  for (const SessionTrack& t : lists.midi_tracks) known.push_back(t.name);
  read_track_names(b, n, known, names);
  dump_line(out, "track_names %zu", names.size());
  for (const std::string& name : names) dump_line(out, "name \"%s\"", name.c_str());
  dump_line(out, "master \"%s\"", read_master_name(b, n).c_str());
}

// The strip rows are read once and passed to the flag, voice and VCA readers, whose results refer
// back to them.
void strips(std::string& out, const uint8_t* b, uint64_t n) {
  std::vector<StripRow> rows;
  // Starts at -1, so a printed -1 tells a value that was never set from a real 0.
  int paired = -1;
  read_strip_rows(b, n, rows, &paired);
  dump_line(out, "strip_rows %zu paired %d", rows.size(), paired);
  std::vector<TrackView> views;
  read_strip_flags(b, n, rows, views);
  // Row k and view k describe the same strip; the indexing relies on read_strip_flags giving a
  // view for every row, in row order.
  for (size_t k = 0; k < rows.size(); ++k) {
    const StripRow& r = rows[k];
    const TrackView& v = views[k];
    dump_line(out, "strip %04x @%llx..%llx \"%s\" track \"%s\" active %u", r.kind, ull(r.start),
         ull(r.end), r.name.c_str(), r.track_name.c_str(), r.active);
    dump_line(out, "  view shown %u height %d number %u soloed %d solo_safe %d mode %d trim %d comment \"%s\"",
         v.shown, v.height, v.number, v.soloed, v.solo_safe, v.automation_mode, v.trim,
         v.comment.c_str());
  }
  std::vector<std::string> voice_off;
  read_voice_off_names(b, n, rows, voice_off);
  for (const std::string& name : voice_off) dump_line(out, "voice_off \"%s\"", name.c_str());
  // Keyed by the row's place in `rows`, counted from 0, so "vca_link 2 5" belongs to the third
  // strip line printed above.
  std::map<size_t, uint32_t> vca;
  read_vca_links(b, n, rows, vca);
  for (const auto& [row, value] : vca) dump_line(out, "vca_link %zu %u", row, value);
  // This counter lives outside the function; clearing it just before the colors are read keeps a
  // count left by earlier calls out of this listing.
  invalid_color_count = 0;
  std::vector<ColorEntry> colors, other;
  read_track_colors(b, n, colors, &other);
  for (const ColorEntry& c : colors) dump_line(out, "color \"%s\" %d", c.name.c_str(), c.index);
  for (const ColorEntry& c : other) dump_line(out, "other_color \"%s\" %d", c.name.c_str(), c.index);
  dump_line(out, "invalid_color_count %d", invalid_color_count);
}

// Prints nothing for a lane without points whose initial and base are both 0. A lane without
// points but with an initial of 0.5 still gets its line, while ticks alone does not bring one out.
void lane_line(std::string& out, const char* what, const AutoLane& lane) {
  if (lane.points.empty() && lane.initial == 0 && lane.base == 0) return;
  dump_line(out, "  lane %s initial %g ticks %u base %llu points %zu", what, lane.initial, lane.ticks,
       ull(lane.base), lane.points.size());
}

// The mix records as the driver reads them: under the names table, or under the strip rows'
// track names when the two differ; no bus names and no I/O paths (their readers are the
// driver's), so no send level is named here and no output is matched.
void mix(std::string& out, const uint8_t* b, uint64_t n, const SessionLists& lists) {
  std::vector<std::string> known, names;
  for (const SessionTrack& t : lists.tracks) known.push_back(t.name);
  for (const SessionTrack& t : lists.midi_tracks) known.push_back(t.name);
  read_track_names(b, n, known, names);
  std::vector<StripRow> rows;
  read_strip_rows(b, n, rows);
  std::vector<std::string> row_names;
  for (const StripRow& r : rows) row_names.push_back(r.track_name);
  // The comparison covers order as well as content: names A, B against rows B, A gives B, A. The
  // check for empty rows matters, since without it a session with no strip rows would lose the
  // names already read.
  if (!rows.empty() && row_names != names) names = row_names;
  std::vector<TrackMix> mixes;
  read_track_mix(b, n, names, {}, mixes);
  // Works on the mixes just filled, so it has to follow read_track_mix.
  read_mix_lanes(b, n, mixes);
  for (const TrackMix& m : mixes) {
    dump_line(out, "mix \"%s\" found %u fader %.1f muted %u pan %d/%d runs %d stereo %u dual %d", m.name.c_str(),
         m.found, m.fader_db, m.muted, m.pan, m.pan_right, m.control_runs, m.stereo, m.dual_pan);
    lane_line(out, "volume", m.volume_lane);
    lane_line(out, "mute", m.mute_lane);
    lane_line(out, "pan", m.pan_lane);
    lane_line(out, "pan_right", m.pan_right_lane);
    lane_line(out, "trim", m.trim_lane);
  }
  std::map<std::string, MidiMute> mutes;
  read_midi_mute_runs(b, n, mutes);
  for (const auto& [name, mm] : mutes)
    dump_line(out, "midi_mute \"%s\" muted %u lane %u rejected %u", name.c_str(), mm.muted, mm.lane_valid,
         mm.lane_rejected);
  std::vector<MidiPatch> patches;
  read_program_changes(b, n, rows, patches);
  std::vector<MidiRealtime> realtime;
  read_midi_realtime(b, n, rows, realtime);
  // `patches` and `realtime` are indexed by strip row, so k counts the rows of all kinds even
  // though only MIDI and instrument strips are printed.
  for (size_t k = 0; k < rows.size(); ++k) {
    if (rows[k].kind != kMidiStrip && rows[k].kind != kInstrumentStrip) continue;
    const MidiRealtime& r = realtime[k];
    dump_line(out, "midi \"%s\" volume %d pan %d program %d active %u delay %d velocity %d/%d transpose %d/%d",
         rows[k].track_name.c_str(), patches[k].midi_volume, patches[k].midi_pan, patches[k].program,
         r.active, r.delay, r.velocity, r.velocity_offset, r.octaves, r.semitones);
  }
  // Read before the routes because read_instrument_routing takes these entries as input.
  std::vector<Entry2004> entries;
  read_2004_entries(b, n, entries);
  std::vector<MidiRoute> routes;
  read_instrument_routing(b, n, rows, entries, routes);
  for (const MidiRoute& r : routes) dump_line(out, "midi_route \"%s\" -> \"%s\"", r.track.c_str(), r.target.c_str());
  std::vector<StripRouting> routing;
  read_strip_routing(b, n, {}, routing);
  for (const StripRouting& r : routing) {
    dump_line(out, "routing \"%s\" @%llx output \"%s\" no_output %u matched %u input \"%s\" sends %zu",
         r.name.c_str(), ull(r.strip_start), r.output_name.c_str(), r.no_output, r.output_matched,
         r.input_name.c_str(), r.sends.size());
    for (const SendRec& send : r.sends)
      dump_line(out, "  send \"%s\" level %.1f mode %u pans %d bus_path %u", send.name.c_str(), send.level_db,
           send.mode_bit, send.pan_count, send.has_bus_path);
  }
}

// Gathers the session-wide values, which belong to no track or strip.
void settings(std::string& out, const uint8_t* b, uint64_t n) {
  int32_t rate = 0, full_rate = 0, full_start = 0, float_flag = 0;
  // The start is the return value and the rate comes back through the argument. The call stands
  // apart from the dump_line below because the evaluation order of function arguments is
  // unspecified, and `rate` could otherwise be passed on before it is set.
  const int32_t start = read_timecode_rate(b, n, rate);
  // The outcome is printed beside the two numbers, so that "full 0 0/0" can be told from a
  // successful reading of zeros.
  const bool full = read_timecode(b, n, full_rate, full_start);
  dump_line(out, "timecode_rate %d start %d full %d %d/%d", rate, start, full ? 1 : 0, full_rate,
       full_start);
  // Kept as its own statement for the same reason as the rate: float_flag must be filled before it
  // is passed on.
  const int32_t depth = read_bit_depth(b, n, float_flag);
  dump_line(out, "bit_depth %d float %d pan_depth %d record_format %d click %d", depth, float_flag,
       read_pan_depth(b, n), read_record_format(b, n), read_click_state(b, n));
  SavedBy saved;
  read_saved_by(b, n, saved);
  dump_line(out, "saved_by \"%s\" version \"%s\" year %d", saved.text.c_str(), saved.version.c_str(),
       saved.year);
  dump_line(out, "color_modes clip %d track %d", read_clip_color_mode(b, n), read_track_color_mode(b, n));
  std::vector<Entry2004> entries;
  read_2004_entries(b, n, entries);
  for (const Entry2004& e : entries)
    dump_line(out, "entry2004 \"%s\" number %d has_id %d value %d", e.name.c_str(), e.number,
         e.has_id ? 1 : 0, e.value);
}

}  // namespace

// vsnprintf cuts the text to the buffer and terminates it, and the line break is appended
// afterwards, so a cut line still ends properly. A line that would take 2000 bytes adds 1023 and
// the break.
void dump_line(std::string& out, const char* format, ...) {
  char buffer[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  out += buffer;
  out += '\n';
}

// The order of these calls is also the order of the sections in the listing, so moving one changes
// every stored listing it is compared with.
std::string dump_text(const uint8_t* bytes, uint64_t length) {
  std::string out;
  SessionLists lists;
  model(out, bytes, length, lists);
  tracks(out, bytes, length, lists);
  strips(out, bytes, length);
  mix(out, bytes, length, lists);
  settings(out, bytes, length);
  return out;
}

}  // namespace korrin::ptxread
