// The report's TRACK LIST: what each project track became in the session, worked out from the
// project, the note list, the step list and the lists the elements left in the pass record;
// the counts of tracks, clips and MIDI notes; whether the master counts as written; the tracks
// that were not made. The written session read back gives the track total, and is the judge
// of the claims that rest on no element's own record: a track is an audio track because its
// items hold audio (the clips element notes only what it wrote differently), and the master
// counts as written because of its plug-ins; a session that holds no audio track, or no master
// fader, overrules them.
#include <algorithm>
#include <map>
#include <set>

#include "runtime/ptx_compat.h"
#include "driver/ptx_report_internal.h"
#include "driver/ptx_reportfold.h"
#include "project/ptx_rpp.h"
#include "driver/ptx_runrecord.h"
#include "session/ptx_steplist.h"
#include "runtime/ptx_sysutil.h"

namespace korrin::report {

namespace {

// The most of an item's audio file read for its channel count: the header chunks come first.
constexpr std::size_t kHeaderBytes = 65536;
constexpr std::size_t kNameColumn = 34;

constexpr std::string_view kNotMadeText = "as faltrix.py, not made: ";
constexpr std::string_view kAuxNotWritten = "Aux NOT WRITTEN (aux ";
// A track whose audio the session read back does not hold, and the clips element's own note
// when it wrote nothing, which says why.
constexpr std::string_view kAudioNotInSession =
    "its audio is not in the session, which holds no audio track";
constexpr std::string_view kClipsNotWritten = "Clips NOT WRITTEN: ";
// The kinds of the session's tracks, as its track reader names them.
constexpr std::string_view kSessionAudio = "audio";
constexpr std::string_view kSessionMaster = "master";

bool starts_with(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

bool holds(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

std::uint32_t u32_le(std::string_view bytes, std::size_t at) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at])) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 1])) << 8 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 2])) << 16 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 3])) << 24;
}

// The channel count of the "fmt " chunk of a WAV or RF64 header; 0 when the bytes are no such
// header or the chunk lies beyond them.
std::uint32_t wav_channels(std::string_view bytes) {
  if (bytes.size() < 12) return 0;
  const std::string_view riff = bytes.substr(0, 4);
  if ((riff != "RIFF" && riff != "RF64") || bytes.substr(8, 4) != "WAVE") return 0;
  std::size_t at = 12;
  while (at + 8 <= bytes.size()) {
    const std::uint32_t size = u32_le(bytes, at + 4);
    if (bytes.substr(at, 4) == "fmt ") {
      if (at + 12 > bytes.size()) return 0;
      return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 10])) |
             static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 11])) << 8;
    }
    at += 8 + static_cast<std::size_t>(size) + (size & 1);
  }
  return 0;
}

// A MIDI source line that is a note-on with a velocity: "E" or "e", a delta, a status 9x, a
// key and a velocity other than 00.
bool note_on_line(const TokenLine& line) {
  return line.size() > 4 && (line[0] == "E" || line[0] == "e") && line[2].size() == 2 &&
         line[2][0] == '9' && line[4] != "00";
}

// A label such as "VSTi: Kontakt (Native Instruments)": an instrument's kind ends in 'i'.
bool instrument_label(std::string_view label) {
  for (std::size_t at = label.find(": "); at != std::string_view::npos;
       at = label.find(": ", at + 1))
    if (at >= 2 && label[at - 1] == 'i') return true;
  return false;
}

// The column: the distinct kinds in the order first seen, a repeated kind counted.
std::string column_text(const std::vector<std::string>& kinds) {
  if (kinds.empty()) return "none";
  std::vector<std::string> order;
  std::map<std::string, std::int64_t> counts;
  for (const std::string& kind : kinds)
    if (counts[kind]++ == 0) order.push_back(kind);
  std::vector<std::string> parts;
  for (const std::string& kind : order) {
    const std::int64_t n = counts[kind];
    if (n == 1)
      parts.push_back(kind);
    else if (kind == "layer")
      parts.push_back(compat::str_i64(n) + " layers");
    else
      parts.push_back(compat::str_i64(n) + " x " + kind);
  }
  return compat::join(parts, " + ");
}

// Counts what one track holds and gives its column.
class TrackColumns {
 public:
  TrackColumns(ReportData& data, const SessionReadback& session)
      : data_(data),
        run_(*data.run),
        audio_in_session_(!session.read || session.kinds.count(std::string(kSessionAudio)) != 0) {
    for (const LeftOutTrack& t : run_.hidden_left_out)
      data_.hidden_set.insert(static_cast<std::int32_t>(t.number));
    for (const mm2ptx::MidiTrack& t : run_.result.midi_tracks) midi_names_.insert(t.name);
    aux_names_ = aux_names_from_steps(run_.result);
    for (const mm2ptx::WrittenTrack& t : run_.result.written_tracks) layer_counts_[t.parent] += 1;
    for (const std::string& note : run_.notes) {
      if (starts_with(note, kClipsNotWritten)) {
        clips_note_ = note;
        break;
      }
    }
  }

  std::string column(const ReportTrack& t) {
    const std::string& notes = data_.joined_notes;
    // The elements' notes name a track by its quoted name ("NOTE (track 'Bass'): ",
    // "aux 'Bass'", "Balance build: 'Bass' into "), except those that use its whole label.
    const std::string quoted = compat::quoted_repr(t.name);
    const std::string& label = t.label;
    const bool has_audio = t.census.has_audio;
    const bool midi_name = midi_names_.count(t.name) != 0;
    if (data_.hidden_set.count(t.number) != 0) return "left out (hidden)";
    if (has_audio &&
        holds(notes, std::string(kAuxNotWritten) + quoted + "): " + std::string(kNotMadeText))) {
      data_.not_made_set.insert(t.number);
      return "not made";
    }
    std::vector<std::string> kinds;

    if (midi_name) {
      bool instrument = false;
      for (const ChainPlugin& p : t.plugins) instrument = instrument || instrument_label(p.label);
      add_midi(kinds, instrument);
      data_.midi_notes += t.census.midi_note_ons;
      for (const mm2ptx::MidiTrackDetail& d : run_.result.midi_track_details)
        if (d.project_name == t.name && d.session_name != t.name) add_midi(kinds, d.instrument);
    }

    const std::string own_note = "NOTE (track " + quoted + "): ";
    bool empty_mono = false;
    bool audio_track = false;
    const std::size_t own = notes.find(own_note);
    if (own == std::string::npos) {
      audio_track = has_audio;
    } else if (notes.find("made an EMPTY", own) != std::string::npos) {
      empty_mono = true;
      audio_track = has_audio || !midi_name;
    } else {
      empty_mono = holds(notes, own_note +
                                    "it holds no audio item that is written: made an empty mono "
                                    "track, ");
      audio_track = has_audio || (empty_mono && !midi_name);
    }
    // The session read back holds no audio track: whatever the items hold, none is there.
    const bool audio_missing = audio_track && !audio_in_session_;
    if (audio_missing) audio_track = false;
    if (audio_track) {
      if (t.census.widest_channels == 2)
        kinds.push_back("stereo audio");
      else if (t.census.widest_channels == 1 || empty_mono)
        kinds.push_back("mono audio");
      else
        kinds.push_back("audio");
      data_.clips += t.census.audio_items;
      const auto layers = layer_counts_.find(t.name);
      const std::int64_t n = layers == layer_counts_.end() ? 0 : layers->second;
      for (std::int64_t i = 0; i < n; ++i) kinds.push_back("layer");
      data_.audio_tracks += 1 + n;
    }

    if (holds(notes, std::string(kAuxNotWritten) + quoted + "): ") && !has_audio && !midi_name) {
      kinds.push_back("not made");
    } else if (!has_audio && !midi_name &&
               (aux_names_.count(t.name) != 0 || holds(notes, "aux " + quoted) ||
                holds(notes, t.name + ": its one receive, from track "))) {
      kinds.push_back("aux");
      data_.aux_tracks += 1;
    }

    const std::string plays = "NOTE (" + label + "): it plays a file of ";
    if (const std::size_t at = notes.find(plays); at != std::string::npos) {
      const std::string rest = notes.substr(at, notes.find('\n', at) - at);
      const std::string written_as = "written as the Pro Tools ";
      const std::size_t layout = rest.find(written_as);
      const std::size_t track = layout == std::string::npos
                                    ? std::string::npos
                                    : rest.find(" track ", layout + written_as.size());
      if (track != std::string::npos) {
        for (std::string& kind : kinds) {
          if (kind.size() > 6 && compat::ends_with(kind, " audio")) {
            kind = rest.substr(layout + written_as.size(), track - layout - written_as.size()) +
                   " audio";
            break;
          }
        }
      }
      if (holds(rest, "HEARD through two mono aux tracks")) {
        kinds.push_back("return aux");
        kinds.push_back("return aux");
      }
    }

    if (has_audio && holds(notes, own_note + "its items are on ") &&
        holds(notes,
              " (layers) and its chain holds plug-ins: the track's name, plug-ins, fader, pan "
              "and mute are on an AUX track " +
                  quoted))
      kinds.push_back("aux");

    if (holds(notes, "Balance build: " + quoted + " into ")) {
      kinds.push_back("pan aux");
      kinds.push_back("pan aux");
    }

    const std::string key = label.substr(0, label.find(' ', 6));
    const std::string key_note = " (the key of " + key + "): made for the key";
    for (std::size_t at = notes.find(key_note); at != std::string::npos;
         at = notes.find(key_note, at + 1))
      kinds.push_back("key aux");

    for (const StepEntry& step : run_.result.steps) {
      if (step.args.empty()) continue;
      const std::string& first = step.args.front();
      if (step.script == "addvca.py" && first == t.name) kinds.push_back("VCA master");
      if (step.script == "mmvideo.py" && (first == t.name || starts_with(first, t.name + " video")))
        kinds.push_back("video");
    }
    if (kinds.empty() && audio_missing) {
      // Nothing of the track is in the session: it is a track not made, and says why.
      data_.not_made_set.insert(t.number);
      NotePlace entry;
      entry.place = label;
      entry.text = std::string(kAudioNotInSession);
      if (!clips_note_.empty()) entry.text += " (" + clips_note_ + ")";
      entry.line = label + ": " + entry.text;  // no note of the run: it stands for none
      audio_not_made_.push_back(std::move(entry));
      return "not made";
    }
    return column_text(kinds);
  }

  // The tracks not made because the session holds none of their audio, in project order.
  std::vector<NotePlace>& audio_not_made() { return audio_not_made_; }

 private:
  void add_midi(std::vector<std::string>& kinds, bool instrument) {
    if (instrument) {
      kinds.push_back("instrument");
      data_.instrument_tracks += 1;
    } else {
      kinds.push_back("MIDI");
      data_.midi_tracks += 1;
    }
  }

  ReportData& data_;
  const RunRecord& run_;
  const bool audio_in_session_;
  std::string clips_note_;  // the clips element's "Clips NOT WRITTEN: " note, if any
  std::vector<NotePlace> audio_not_made_;
  std::set<std::string> midi_names_;
  std::set<std::string> aux_names_;
  std::map<std::string, std::int64_t> layer_counts_;
};

}  // namespace

ItemCensus report_item_census(const RppNode& track, const std::string& project_folder) {
  ItemCensus census;
  for (const auto& item : track.children) {
    if (item->name != "ITEM") continue;
    bool audio = false;
    bool midi = false;
    for (const auto& source : item->children) {
      if (source->name != "SOURCE" || source->args.empty()) continue;
      const std::string& kind = source->args.front();
      if (kind == "EMPTY" || kind == "VIDEO") continue;
      if (kind == "MIDI" || kind == "MIDIPOOL") {
        for (const TokenLine& line : source->lines)
          if (note_on_line(line)) ++census.midi_note_ons;
        midi = true;
        continue;
      }
      audio = true;
      if (census.widest_channels >= 2) continue;
      const TokenLine* file = source->find_line("FILE");
      if (file == nullptr || file->size() < 2) continue;
      std::string head;
      if (!sysutil::read_head(sysutil::resolve_path((*file)[1], project_folder), kHeaderBytes,
                              head))
        continue;
      const std::uint32_t channels = std::min<std::uint32_t>(wav_channels(head), 2);
      census.widest_channels =
          std::max(census.widest_channels, static_cast<std::int32_t>(channels));
    }
    if (audio) {
      ++census.audio_items;
      census.has_audio = true;
    }
    if (midi) census.has_midi = true;
  }
  return census;
}

void build_track_list(ReportData& data, const SessionReadback& session) {
  const RunRecord& run = *data.run;
  TrackColumns columns(data, session);
  for (const ReportTrack& t : data.tracks) data.columns.push_back(columns.column(t));

  bool master_step = false;
  for (const StepEntry& step : run.result.steps) {
    if (step.script == "addvca.py") ++data.vca_masters;
    if (step.script == "mmvideo.py") ++data.videos;
    if (step.script == "addmaster.py") master_step = true;
  }
  data.master_written = master_step || compat::contains(data.joined_notes, "NOTE (master)") ||
                        !data.master.plugins.empty();
  // A master with plug-ins, or one a note names, is not yet a master fader in the session.
  if (session.read) data.master_written = session.kinds.count(std::string(kSessionMaster)) != 0;

  data.track_total = session.read ? std::int64_t{session.tracks} + session.video_clips
                                  : data.instrument_tracks + data.audio_tracks + data.midi_tracks +
                                        data.aux_tracks + data.vca_masters + data.videos +
                                        (data.master_written ? 1 : 0);

  for (const NotePlace& note : data.bins.place_notes) {
    if (!starts_with(note.line, kAuxNotWritten) || !starts_with(note.text, kNotMadeText) ||
        !starts_with(note.place, "aux "))
      continue;
    const std::string named = note.place.substr(4);
    NotePlace entry;
    entry.place = named;
    for (const ReportTrack& t : data.tracks) {
      if (compat::quoted_repr(t.name) == named) {
        entry.place = t.label;
        break;
      }
    }
    entry.text = note.text.substr(kNotMadeText.size());
    if (!entry.text.empty() && entry.text[0] >= '0' && entry.text[0] <= '9')
      entry.text = "holds " + entry.text;
    entry.line = note.line;
    data.not_made.push_back(std::move(entry));
  }
  for (NotePlace& entry : columns.audio_not_made()) data.not_made.push_back(std::move(entry));
}

std::string tracks_line(const ReportData& data) {
  const std::int64_t master = data.master_written ? 1 : 0;
  std::string line = count_noun(data.track_total, "track") + " (" +
                     compat::str_i64(data.track_total - data.instrument_tracks - data.midi_tracks -
                                     data.vca_masters - data.videos - master) +
                     " audio/aux, " + compat::str_i64(data.instrument_tracks) + " instrument";
  if (data.midi_tracks > 0) line += ", " + compat::str_i64(data.midi_tracks) + " MIDI";
  if (data.vca_masters > 0) line += ", " + compat::str_i64(data.vca_masters) + " VCA";
  if (data.videos > 0) line += ", " + compat::str_i64(data.videos) + " video";
  if (data.master_written) line += ", 1 master fader";
  line += "), " + count_noun(data.clips, "clip") + ", " + count_noun(data.midi_notes, "MIDI note");
  return line;
}

void append_track_list(const ReportData& data, std::vector<std::string>& lines) {
  lines.push_back(compat::format("  %-3s %-34s %5s %5s ", "#", "name", "clips", "notes") +
                  compat::format("%3s  %s", "fx", "in Pro Tools"));
  for (std::size_t i = 0; i < data.tracks.size(); ++i) {
    const ReportTrack& t = data.tracks[i];
    std::int64_t clips = 0;
    std::int64_t notes = 0;
    std::string suffix;
    if (data.hidden_set.count(t.number) == 0) {
      if (data.not_made_set.count(t.number) == 0) {
        clips = t.census.audio_items;
        notes = t.census.midi_note_ons;
      }
      if (clips == 0 && notes == 0 && t.plugins.empty()) suffix = "   (empty)";
    }
    lines.push_back(
        compat::format("  %-3ld %-34s %5ld %5ld ", t.number, shown_name(t.name, kNameColumn), clips,
                       notes) +
        compat::format("%3ld  %s", static_cast<std::int64_t>(t.plugins.size()), data.columns[i]) +
        suffix);
  }
}

}  // namespace korrin::report
