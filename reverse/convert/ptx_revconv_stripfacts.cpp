// Module revconv (strip facts): the per-strip facts filed under track names, and their report
// texts.
#include "convert/ptx_revconv_stripfacts.h"

#include "base/ptx_revutil_text.h"
#include "convert/ptx_revconv_state.h"
#include "decode/ptx_ptxread_paths.h"
#include "decode/ptx_ptxread_settings.h"
#include "decode/ptx_ptxread_strips.h"
#include "decode/ptx_ptxread_tracks.h"

namespace korrin::revconv {

namespace {

// Collects the per-strip decodings in lists that share the strip rows' order, files them under
// track names for the writers, and builds the report texts and counters. strip_facts drives the
// work: it decodes into the lists, has file_strip_facts file them, and then moves the views into
// the state's strips. A second group of reads uses the reading stage's own rows and fills the
// names and inserts kept in the same strips. Rows and lists are matched by index, so neither may
// be reordered in between. Texts and counters are appended to, so a conversion must start from a
// reset state.
const char* mode_name(int32_t mode) {
  static const char* const kNames[] = {"Off", "Read", "Touch", "Latch", "Write", "Touch/Latch"};
  return mode >= 0 && mode < 6 ? kNames[mode] : nullptr;
}

}  // namespace

const std::string& strip_row_name(const ptxread::StripRow& row) {
  return row.track_name.empty() ? row.name : row.track_name;
}

bool first_nonzero_flag(const ptxread::MidiRealtime& rt) {
  return rt.active || rt.flag_89 || rt.delay_on || rt.velocity_on || rt.transpose_on;
}

// The parts keep a fixed order whatever flags are set. Signs are printed even for positive values:
// one octave up and two semitones down gives " transpose +1 oct -2 semi;". The name goes in
// unchanged, so the caller passes text already made fit for one line.
std::string realtime_text(const std::string& name, const ptxread::MidiRealtime& rt) {
  std::string out = "\n      " + name + ":";
  if (rt.transpose_on) revrpp::appendf(out, " transpose %+d oct %+d semi;", rt.octaves, rt.semitones);
  if (rt.velocity_on) revrpp::appendf(out, " velocity %d%% %+d;", rt.velocity, rt.velocity_offset);
  if (rt.delay_on) revrpp::appendf(out, " delay %+d ticks;", rt.delay);
  if (rt.active) revrpp::appendf(out, " quantize (swing %d%%);", rt.raw_54);
  if (rt.flag_89) out += " duration;";
  return out;
}

void file_strip_facts(const RevStripLists& lists, RevMidiStage& midi, revrpp::WriterState& writer,
                      RevCounts& counts, RevNotes& notes) {
  const std::vector<ptxread::StripRow>& rows = lists.rows;
  // Views under the current name (replacing), then the stored name (when not yet present); the
  // comments in row order.
  for (size_t k = 0; k < rows.size() && k < lists.views.size(); ++k) {
    const ptxread::TrackView& view = lists.views[k];
    if (!view.comment.empty()) writer.project_comments.emplace_back(strip_row_name(rows[k]), view.comment);
    // A current name overwrites and a stored name only fills a gap, so the current name wins in
    // either order. If row 0 is "A" with stored name "B" and row 1 is currently "B", row 1's view
    // replaces the one row 0 left under "B".
    if (!rows[k].track_name.empty()) writer.track_views[rows[k].track_name] = view;
    if (!rows[k].name.empty()) writer.track_views.emplace(rows[k].name, view);
  }
  file_midi_strip_facts(rows, lists.patches, lists.realtime, midi);

  // The report texts, row by row.
  for (size_t k = 0; k < rows.size(); ++k) {
    const std::string& name = strip_row_name(rows[k]);
    const std::string shown = revutil::line_safe_text(name);
    // The index check covers lists shorter than the rows. Program 0 is a real value and is
    // reported; only negative ones mean there is none.
    if (k < lists.patches.size() && lists.patches[k].program >= 0) {
      notes.patch_tracks_text += " " + shown + "=" + std::to_string(lists.patches[k].program);
      ++counts.patch_tracks;
    }
    if (k < lists.realtime.size() && first_nonzero_flag(lists.realtime[k])) {
      notes.realtime_tracks_text += realtime_text(shown, lists.realtime[k]);
      ++counts.realtime_tracks;
    }
    // Looked up by name, not by index, so rows that share a name all report the view that was
    // filed last under it.
    const auto view = writer.track_views.find(name);
    if (view == writer.track_views.end()) continue;
    const int32_t mode = view->second.automation_mode;
    // Mode 1, "Read", is left out of the report along with negative modes. A mode above 5 has no
    // name here and is printed as its number.
    if (mode < 0 || mode == 1) continue;
    const char* known = mode_name(mode);
    notes.automation_mode_tracks_text +=
        " " + shown + "=" + (known ? known : std::to_string(mode)) + (view->second.trim == 1 ? "+Trim" : "");
    ++counts.automation_mode_tracks;
    if (mode == 0) {
      notes.automation_off_tracks_text += " " + shown;
      ++counts.automation_off_tracks;
    }
  }
  // The instrument outputs between tracks.
  for (const ptxread::MidiRoute& route : lists.routes) {
    notes.midi_remote_instrument_text +=
        "\n      " + revutil::line_safe_text(route.track) + " -> " + revutil::line_safe_text(route.target);
    ++counts.midi_remote_instrument;
  }
}

void strip_facts(const uint8_t* bytes, uint64_t length) {
  RevState& s = state();
  RevStripLists lists;
  lists.rows = s.reading.strip_rows;
  ptxread::read_strip_flags(bytes, length, lists.rows, lists.views, &s.reading.track_rows);
  ptxread::read_program_changes(bytes, length, lists.rows, lists.patches);
  ptxread::read_midi_realtime(bytes, length, lists.rows, lists.realtime);
  std::vector<ptxread::Entry2004> entries;
  ptxread::read_2004_entries(bytes, length, entries);
  ptxread::read_instrument_routing(bytes, length, lists.rows, entries, lists.routes);
  // Filing has to come before the views are moved out of the lists below.
  file_strip_facts(lists, s.midi, revrpp::writer(), s.counts, s.notes);

  RevStripFacts& f = s.strips;
  f.views = std::move(lists.views);
  ptxread::read_vca_links(bytes, length, lists.rows, f.vca_links);

  // Whether the rows' current names could be bound, then what the track order reads of them.
  const std::vector<ptxread::StripRow>& rows = s.reading.strip_rows;
  s.notes.names_bound = s.reading.strip_rows_paired ? 1 : 0;
  std::vector<std::string> voice_off;
  ptxread::read_voice_off_names(bytes, length, rows, voice_off);
  // The set folds repeated names into one entry.
  f.voice_off.insert(voice_off.begin(), voice_off.end());
  ptxread::read_hardware_insert_names(bytes, length, rows, f.hardware_insert_names);
  ptxread::read_hardware_inserts(bytes, length, rows, s.reading.io_paths, f.hardware_inserts);
  ptxread::read_inactive_row_names(bytes, length, f.inactive_names);
}

}  // namespace korrin::revconv
