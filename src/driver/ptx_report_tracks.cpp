// The report's TRACK LIST: what each project track became in the session, worked out from the
// project, the note list, the step list and the lists that the elements left in the pass record;
// the counts of tracks, clips and MIDI notes; whether the master counts as written; the tracks
// that were not made, each with its reason. The written session read back gives the track total
// and has the last word: a project track is in the session only when the session holds a track
// for it (by the name the clips element gives it, or a MIDI track the MIDI element wrote for it,
// matched by the project track's number), its audio track is as wide as the session's,
// an aux track the session lacks is not claimed, and the master counts as written only when the
// session holds a master fader. A session read back without its track list (only its counts)
// judges the kinds of track alone: where it holds no audio track, no project track became one.
#include <algorithm>
#include <map>
#include <optional>
#include <set>

#include "runtime/ptx_compat.h"
#include "clips/ptx_mm2ptx.h"
#include "driver/ptx_report_internal.h"
#include "driver/ptx_reportfold.h"
#include "project/ptx_rpp.h"
#include "record/ptx_notes.h"
#include "record/ptx_runrecord.h"
#include "record/ptx_steplist.h"
#include "runtime/ptx_sysutil.h"
#include "tracks/ptx_trackbuild.h"
#include "platform/files.h"

namespace korrin::report {

namespace {

// The most of an item's audio file read for its channel count: the header chunks come first.
constexpr std::size_t kHeaderBytes = 65536;
constexpr std::size_t kNameColumn = 34;

// The sends planners' and the clips element's note on an aux track they do not make, whose
// reason is the track's entry among the tracks not made.
constexpr std::string_view kNotMadeText = kAuxNotMade;
constexpr std::string_view kAuxNotWritten = kAuxNotWrittenHead;
// The note on a track that was not made (a session that holds no more tracks): the clips
// element names it by its quoted name, the wide tracks' writers by its label.
constexpr std::string_view kTrackNotWritten = "Track NOT WRITTEN (";
// A track whose audio the session read back does not hold, and the clips element's own note
// when it wrote nothing, which says why.
constexpr std::string_view kAudioNotInSession =
    "its audio is not in the session, which holds no audio track";
constexpr std::string_view kClipsNotWritten = "Clips NOT WRITTEN: ";
constexpr std::string_view kClipNotWrittenOpen = "Clip NOT WRITTEN (";
constexpr std::string_view kElementNotWritten = " NOT WRITTEN";
// The notes of elements that write a part of a track the session holds, never the track: none
// is the reason why a track is missing, and a track not made lists each after its reason.
constexpr std::string_view kTrackPartNotes[] = {
    "Hardware outputs NOT WRITTEN (", "Mix NOT WRITTEN (", "Track strip NOT WRITTEN (",
    "Track mute NOT WRITTEN ("};
// The MIDI element's note on an item it does not write: "MIDI NOT WRITTEN (" + the item's
// label + ": " + why + ")".
constexpr std::string_view kMidiNotWrittenOpen = "MIDI NOT WRITTEN (";
// The text of a track not made that holds nothing.
constexpr std::string_view kEmptyTrack =
    "it is empty (no item, no plug-in, no receive, and it opens no folder), and an empty track "
    "is not made";
// The kinds of the session's tracks, as its track reader names them.
constexpr std::string_view kSessionAudio = "audio";
constexpr std::string_view kSessionVideo = "video";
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

// A "Clip NOT WRITTEN" note of an item that holds no audio (the census counts no such item).
bool not_an_audio_item(std::string_view text) {
  return compat::ends_with(text, "(MIDI)") || compat::ends_with(text, "(MIDIPOOL)") ||
         compat::ends_with(text, "(VIDEO)") || compat::ends_with(text, "(EMPTY)");
}

// The label of a layer track's project track: "track 'Bass.L2'" gives "track 'Bass'"; any other
// label is its own.
std::string layer_base(const std::string& label) {
  if (label.size() < 2) return label;
  const char quote = label.back();
  const std::size_t dot = label.rfind(".L");
  if (dot == std::string::npos || dot + 2 >= label.size() - 1) return label;
  for (std::size_t i = dot + 2; i + 1 < label.size(); ++i)
    if (label[i] < '0' || label[i] > '9') return label;
  return label.substr(0, dot) + quote;
}

// Nothing of the track could sound or be kept: no item, no plug-in, no receive, no folder.
bool track_holds_nothing(const ReportTrack& t) {
  return t.census.audio_items == 0 && !t.census.has_midi && !t.census.has_video &&
         t.plugins.empty() && t.receives == 0 && !t.folder;
}

// Counts what one track holds and gives its column. With the written session read back, the
// session is the judge of what the column claims: a track is there when the session holds a
// track of its session name (or one of the tracks written for it), its audio track's width is
// the session's, and an aux track the session lacks is not claimed. A track that is not there
// is "not made" and, unless it holds nothing at all, has its reason in the tracks not made.
class TrackColumns {
 public:
  TrackColumns(ReportData& data, const SessionReadback& session)
      : data_(data),
        run_(*data.run),
        session_(session),
        audio_in_session_(!session.read || session.kinds.count(std::string(kSessionAudio)) != 0) {
    for (const LeftOutTrack& t : run_.hidden_left_out)
      data_.hidden_set.insert(static_cast<std::int32_t>(t.number));
    // The MIDI element's tracks by the project track each stands for (its number in the
    // project, which the model renumbers when hidden tracks are left out), whatever they are
    // named: a MIDI track may be named anew, and another track may hold its project name.
    for (const mm2ptx::MidiTrackDetail& d : run_.result.midi_track_details) {
      const auto number = static_cast<std::uint32_t>(d.number);
      const auto renumbered = run_.track_renumbering.find(number);
      midi_of_[static_cast<std::int32_t>(
                   renumbered == run_.track_renumbering.end() ? number : renumbered->second)]
          .push_back(&d);
    }
    aux_names_ = aux_names_from_steps(run_.result);
    for (const mm2ptx::WrittenTrack& t : run_.result.written_tracks) {
      written_for_[t.parent].push_back(t.name);
    }
    for (const std::string& note : run_.notes) {
      if (clips_note_.empty() && starts_with(note, kClipsNotWritten)) clips_note_ = note;
      // An element's own note that it wrote nothing ("MIDI NOT WRITTEN: ..."), by element.
      const std::size_t at = note.find(kElementNotWritten);
      if (at != std::string::npos && at > 0 && note.find(':') == at + kElementNotWritten.size())
        element_notes_.emplace(note.substr(0, at), note);
    }
    for (const SessionReadback::Track& t : session_.list) {
      in_session_.emplace(t.name, &t);
      // A layer track "<name>.L<k>": the first carries the track's name, fader and items of
      // the first width; the others the items of other widths.
      const std::size_t dot = t.name.rfind(".L");
      if (dot == std::string::npos || dot + 2 >= t.name.size() ||
          t.name.find_first_not_of("0123456789", dot + 2) != std::string::npos)
        continue;
      LayerTracks& layers = layers_of_[t.name.substr(0, dot)];
      if (layers.first == nullptr || t.name.substr(dot + 2) == "1") layers.first = &t;
      layers.count += 1;
      layers.all.push_back(&t);
    }
    // The names the clips element gives the tracks it writes, in the order of the project it
    // converted (the hidden tracks left out are not in it).
    std::vector<mm2ptx::TrackPlan> names;
    for (const ReportTrack& t : data_.tracks) {
      if (data_.hidden_set.count(t.number) != 0) continue;
      names.push_back({static_cast<std::uint8_t>(t.named ? 1 : 0), t.named ? t.name : ""});
    }
    std::vector<std::string> unused;
    mm2ptx::session_track_names(names, unused);
    std::size_t next = 0;
    for (const ReportTrack& t : data_.tracks)
      if (data_.hidden_set.count(t.number) == 0 && next < names.size())
        session_names_[t.number] = names[next++].name;
    for (const mm2ptx::TrackPlan& name : names) given_names_.insert(name.name);
    // The aux names the planners' notes give a track: its session name first (the second
    // "Bus" of a project is "Bus.2", a name Pro Tools does not take is written changed), then
    // its project name.
    for (const bool session : {true, false})
      for (const ReportTrack& t : data_.tracks) {
        if (data_.hidden_set.count(t.number) != 0) continue;
        const auto given = session_names_.find(t.number);
        if (session && given == session_names_.end()) continue;
        const std::string& name = session ? given->second : t.name;
        for (const std::string& quoted : {compat::quoted_repr(name), compat::repr_os_str(name)})
          aux_numbers_.emplace(quoted, t.number);
      }
    // The labels the notes give each track: its own, and its session name (the clips element's
    // and the mix planners' name of it) with and without its number.
    for (const ReportTrack& t : data_.tracks) {
      std::vector<std::string> names_of{t.name};
      const auto session_name = session_names_.find(t.number);
      if (session_name != session_names_.end()) names_of.push_back(session_name->second);
      const std::string numbered = "track " + compat::str_i64(t.number) + " ";
      data_.label_numbers.emplace(t.label, t.number);
      for (std::size_t k = 0; k < names_of.size(); ++k) {
        for (const std::string& quoted :
             {compat::quoted_repr(names_of[k]), compat::repr_os_str(names_of[k])}) {
          data_.label_numbers.emplace(numbered + quoted, t.number);
          // Without its number a label names the track by its session name alone.
          if (k == 1) data_.label_numbers.emplace("track " + quoted, t.number);
        }
      }
    }
    // The tracks an element's note says it did not make, which have their own entry; the first
    // NOT WRITTEN note of each track; every NOT WRITTEN note on a track as a whole.
    for (const NotePlace& note : data_.bins.place_notes) {
      if (starts_with(note.line, kAuxNotWritten) && starts_with(note.text, kNotMadeText) &&
          starts_with(note.place, "aux "))
        if (const std::int32_t number = aux_track(note.place.substr(4)); number != 0)
          noted_not_made_.insert(number);
      std::string label;
      std::string rest;
      if (!split_track_label(note.place, label, rest)) continue;
      const std::int32_t number = label_track(data_, label);
      // A note on the track itself, or on one of its settings ("track 2 'Bass': its comment"),
      // not on one of its items or lanes.
      if (number != 0 && (rest.empty() || starts_with(rest, ": ")) &&
          holds(note.line, " NOT WRITTEN (")) {
        // A note on a part of the track that no element makes a track for (its hardware
        // outputs, its mix, strip or mute) is no reason why the track is missing.
        const bool part = std::any_of(std::begin(kTrackPartNotes), std::end(kTrackPartNotes),
                                      [&note](std::string_view head) {
                                        return starts_with(note.line, head);
                                      });
        if (!part && rest.empty()) not_written_of_.emplace(number, &note);
        track_notes_[number].push_back(&note);
      }
      if (starts_with(note.line, kClipNotWrittenOpen) && starts_with(rest, ", item") &&
          note_kind(note.line) != kNoteFaithful && !not_an_audio_item(note.text)) {
        unwritten_items_[layer_base(label)] += 1;
        first_unwritten_item_.emplace(layer_base(label), &note);
      }
    }
    // The notes on a track hidden in one window only, which NEEDS A LOOK lists among what is
    // not written: a track not made files them in its entry too.
    for (const NotePlace& note : data_.bins.subject_notes) {
      if (!hidden_in_one_window(note)) continue;
      std::string label;
      std::string rest;
      if (!split_track_label(note.place, label, rest) || !rest.empty()) continue;
      const std::int32_t number = label_track(data_, label);
      if (number != 0) track_notes_[number].push_back(&note);
    }
  }

  std::string column(const ReportTrack& t) {
    const std::string& notes = data_.joined_notes;
    // The elements' notes name a track by its quoted name ("NOTE (track 'Bass'): ",
    // "aux 'Bass'", "Balance build: 'Bass' into "), except those that use its whole label.
    const std::string quoted = compat::quoted_repr(t.name);
    const std::string& label = t.label;
    const bool has_audio = t.census.has_audio;
    const auto midi_tracks = midi_of_.find(t.number);
    const bool midi_name = midi_tracks != midi_of_.end();
    if (data_.hidden_set.count(t.number) != 0) return "left out (hidden)";
    if (has_audio && noted_not_made_.count(t.number) != 0) {
      mark_not_made(t);
      return "not made";
    }
    // A track the clips element did not make has its own note, which gives its reason.
    if (holds(notes, std::string(kTrackNotWritten) + "track " + quoted + "): ") ||
        holds(notes, std::string(kTrackNotWritten) + label + "): ")) {
      mark_not_made(t);
      return "not made";
    }
    if (session_.listed() && !in_session(t)) {
      mark_not_made(t);
      if (noted_not_made_.count(t.number) == 0) add_reason(t);
      return "not made";
    }
    std::vector<std::string> kinds;

    if (midi_name) {
      for (const mm2ptx::MidiTrackDetail* d : midi_tracks->second) add_midi(kinds, d->instrument);
      data_.midi_notes += t.census.midi_note_ons;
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
    // The session's own track of the name, when it was read: its kind and width decide.
    const SessionReadback::Track* own_track = session_track(t);
    if (session_.listed()) audio_track = own_track != nullptr && own_track->kind == kSessionAudio;
    if (audio_track) {
      const std::int32_t width = own_track != nullptr && own_track->channels > 0
                                     ? own_track->channels
                                     : t.census.widest_channels;
      if (width > 2 && width <= 8)
        kinds.push_back(wide_layout_name(static_cast<std::uint32_t>(width)) + " audio");
      else if (width == 2)
        kinds.push_back("stereo audio");
      else if (width == 1 || (empty_mono && own_track == nullptr))
        kinds.push_back("mono audio");
      else
        kinds.push_back("audio");
      // The clips the session holds for the track, on its playlists and its layer tracks'
      // (the other takes on alternate playlists among them); without them read, its items
      // less those the clips element noted as not written.
      const std::int64_t items = t.census.audio_items - clips_not_written(t);
      const std::optional<std::int64_t> held = session_clips(t);
      if (held) data_.session_clips[t.number] = *held;
      data_.clips += held ? *held : items;
      const std::int64_t n = layers_in_session(t);
      for (std::int64_t i = 0; i < n; ++i) kinds.push_back("layer");
      data_.audio_tracks += 1 + n;
    }

    // An aux track carries the track's session name: the second "Bus" of a project is the
    // session's "Bus.2", and the session's "Bus" is the first, whatever it became.
    const std::string& session_name = session_name_of(t);
    if (holds(notes, std::string(kAuxNotWritten) + quoted + "): ") && !has_audio && !midi_name) {
      kinds.push_back("not made");
    } else if (!has_audio && !midi_name &&
               (aux_names_.count(session_name) != 0 ||
                holds(notes, "aux " + compat::quoted_repr(session_name)) ||
                holds(notes, t.name + ": its one receive, from track ")) &&
               aux_in_session(session_name)) {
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
                  quoted) &&
        aux_in_session(t.name))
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

    // The video element names its track after the track's session name (a second "Picture"
    // is "Picture.2"), with " video" added where an audio or MIDI track has that name; with the
    // session read back, the video track must be there.
    for (const StepEntry& step : run_.result.steps) {
      if (step.args.empty()) continue;
      const std::string& first = step.args.front();
      if (step.script == "addvca.py" && first == t.name) kinds.push_back("VCA master");
      if (step.script == "mmvideo.py" &&
          (first == session_name || starts_with(first, session_name + " video")) &&
          video_in_session(first)) {
        kinds.push_back("video");
        data_.video_set.insert(t.number);
      }
    }
    if (kinds.empty() && audio_missing) {
      // Nothing of the track is in the session: it is a track not made, and says why.
      mark_not_made(t);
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

  // The project track an aux track of the quoted name stands for (by its session name, else
  // its project name); 0 for none.
  std::int32_t aux_track(const std::string& quoted) const {
    const auto found = aux_numbers_.find(quoted);
    return found == aux_numbers_.end() ? 0 : found->second;
  }

  // The inserts the session holds for the project track (placeholders are inserts): on its own
  // track or the aux track of its name, its layer and leg tracks, and the MIDI and instrument
  // tracks written for it; none when the session's tracks or inserts were not read.
  std::optional<std::int64_t> session_inserts(const ReportTrack& t) const {
    if (!session_.listed() || !session_.inserts_read) return std::nullopt;
    if (data_.hidden_set.count(t.number) != 0 || data_.not_made_set.count(t.number) != 0)
      return 0;
    std::set<std::string> names;
    const auto add = [&](const std::string& name) {
      const auto found = in_session_.find(name);
      if (found != in_session_.end() && found->second->kind != kSessionMaster) names.insert(name);
    };
    const std::string& own = session_name_of(t);
    add(own);
    if (const auto layers = layers_of_.find(own); layers != layers_of_.end())
      for (const SessionReadback::Track* layer : layers->second.all) add(layer->name);
    for (const std::string* parent : {&t.name, &own}) {
      const auto written = written_for_.find(*parent);
      if (written != written_for_.end())
        for (const std::string& name : written->second) add(name);
    }
    if (const auto midi = midi_of_.find(t.number); midi != midi_of_.end())
      for (const mm2ptx::MidiTrackDetail* d : midi->second) add(d->session_name);
    std::int64_t n = 0;
    for (const std::string& name : names) {
      const auto found = session_.inserts.find(name);
      if (found != session_.inserts.end()) n += found->second;
    }
    return n;
  }

  // Files every NOT WRITTEN note on a track not made (on the track itself or one of its
  // settings, not on its items, which its reason counts) under that track's entry, after its
  // reason and in the order of the notes, so that nothing of the track is listed apart from
  // it. A plug-in's own line is left to the plug-in lines, and a note filed as written in
  // another form or as silent stays out of the report. The entries' lines and the notes filed
  // join the lines the entries stand for.
  void file_track_notes(std::vector<NotePlace>& entries) {
    for (const NotePlace& entry : entries) data_.not_made_lines.insert(entry.line);
    std::set<std::int32_t> filed;
    for (NotePlace& entry : entries) {
      std::string label;
      std::string rest;
      if (!split_track_label(entry.place, label, rest) || !rest.empty()) continue;
      const std::int32_t number = label_track(data_, label);
      if (number == 0 || !filed.insert(number).second) continue;
      const auto notes = track_notes_.find(number);
      if (notes == track_notes_.end()) continue;
      for (const NotePlace* note : notes->second) {
        if (data_.not_made_lines.count(note->line) != 0) continue;
        const std::int32_t kind = note_kind(note->line);
        if (kind == kNoteFaithful || kind == kNoteSilent) continue;
        if (plugin_not_written_note(*note)) continue;
        std::string note_label;
        std::string setting;
        split_track_label(note->place, note_label, setting);
        entry.text += "; " + (setting.empty() ? note->text : setting.substr(2) + ": " + note->text);
        data_.not_made_lines.insert(note->line);
      }
    }
  }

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

  // The track joins the not-made set; its labels (the notes' "track 3 'Bass'", and the clips
  // element's "track 'Bass.2'" by its session name) join the labels of tracks not made.
  // The track's audio items the clips element noted as not written, on the track or on its
  // layer tracks (by the track's session name); none unless the session's tracks were read.
  std::int64_t clips_not_written(const ReportTrack& t) {
    if (!session_.listed()) return 0;
    const auto session_name = session_names_.find(t.number);
    if (session_name == session_names_.end()) return 0;
    const auto found = unwritten_items_.find("track " + compat::quoted_repr(session_name->second));
    if (found == unwritten_items_.end()) return 0;
    const std::int64_t n = std::min(found->second, t.census.audio_items);
    data_.clips_not_written[t.number] = n;
    return n;
  }

  void mark_not_made(const ReportTrack& t) {
    data_.not_made_set.insert(t.number);
    data_.not_made_labels.insert(t.label);
    const auto session_name = session_names_.find(t.number);
    if (session_name != session_names_.end() && in_session_.count(session_name->second) == 0)
      data_.not_made_labels.insert("track " + compat::quoted_repr(session_name->second));
  }

  // The name the clips element gave the project track in the session, else its project name.
  const std::string& session_name_of(const ReportTrack& t) const {
    const auto found = session_names_.find(t.number);
    return found == session_names_.end() ? t.name : found->second;
  }

  // The session's track of the project track's session name, else its first layer track, or
  // null. The master fader is no project track's, whatever name it shares with one.
  const SessionReadback::Track* session_track(const ReportTrack& t) const {
    const auto name = session_names_.find(t.number);
    if (name == session_names_.end()) return nullptr;
    const auto found = in_session_.find(name->second);
    const auto layers = layers_of_.find(name->second);
    // A layered track's name is its aux track's once the sends are written: its audio is on
    // the layers.
    if (found != in_session_.end() && found->second->kind != kSessionMaster &&
        (found->second->kind != "aux" || layers == layers_of_.end()))
      return found->second;
    return layers == layers_of_.end() ? nullptr : layers->second.first;
  }

  // The session holds a track for the project track: one of its session name, one written
  // for it (a layer or leg track), a MIDI track the MIDI element wrote for it, or a VCA
  // master of its name.
  bool in_session(const ReportTrack& t) const {
    if (session_track(t) != nullptr) return true;
    if (const auto midi = midi_of_.find(t.number); midi != midi_of_.end())
      for (const mm2ptx::MidiTrackDetail* d : midi->second)
        if (in_session_.count(d->session_name) != 0) return true;
    // A track of its project name, unless that is another track's session name (the second
    // "Bass" of a project is "Bass.2" in the session, and the session's "Bass" is the first).
    if (in_session_.count(t.name) != 0 && given_names_.count(t.name) == 0) return true;
    for (const std::string* parent : {&t.name, &session_name_of(t)}) {
      const auto written = written_for_.find(*parent);
      if (written == written_for_.end()) continue;
      for (const std::string& name : written->second)
        if (in_session_.count(name) != 0) return true;
    }
    return false;
  }

  // The extra tracks written for the project track: its layer tracks after the first, as the
  // session holds them; unread, as the clips element recorded them.
  std::int64_t layers_in_session(const ReportTrack& t) const {
    const auto written = written_for_.find(t.name);
    if (!session_.listed())
      return written == written_for_.end() ? 0
                                           : static_cast<std::int64_t>(written->second.size());
    const auto name = session_names_.find(t.number);
    if (name != session_names_.end()) {
      const auto layers = layers_of_.find(name->second);
      if (layers != layers_of_.end()) return layers->second.count - 1;
    }
    std::int64_t n = 0;
    if (written != written_for_.end())
      for (const std::string& track : written->second) n += in_session_.count(track) != 0 ? 1 : 0;
    return n;
  }

  // The clips on the playlists of the session's audio tracks that carry the project track:
  // its own, its layer tracks and the tracks written for it, each once; none when the session's
  // tracks or one of their playlists were not read.
  std::optional<std::int64_t> session_clips(const ReportTrack& t) const {
    if (!session_.listed()) return std::nullopt;
    std::set<const SessionReadback::Track*> carried;
    const auto add = [&carried](const SessionReadback::Track* track) {
      if (track != nullptr && track->kind == kSessionAudio) carried.insert(track);
    };
    add(session_track(t));
    const auto name = session_names_.find(t.number);
    if (name != session_names_.end()) {
      const auto layers = layers_of_.find(name->second);
      if (layers != layers_of_.end())
        for (const SessionReadback::Track* layer : layers->second.all) add(layer);
    }
    for (const std::string* parent :
         {&t.name, name == session_names_.end() ? &t.name : &name->second}) {
      const auto written = written_for_.find(*parent);
      if (written == written_for_.end()) continue;
      for (const std::string& track : written->second) {
        const auto found = in_session_.find(track);
        if (found != in_session_.end()) add(found->second);
      }
    }
    if (carried.empty()) return std::nullopt;
    std::int64_t clips = 0;
    for (const SessionReadback::Track* track : carried) {
      if (track->clips < 0) return std::nullopt;
      clips += track->clips;
    }
    return clips;
  }

  bool video_in_session(const std::string& name) const {
    if (!session_.listed()) return true;
    const auto found = in_session_.find(name);
    return found != in_session_.end() && found->second->kind == kSessionVideo;
  }

  bool aux_in_session(const std::string& name) const {
    if (!session_.listed()) return true;
    const auto found = in_session_.find(name);
    return found != in_session_.end() && found->second->kind == "aux";
  }

  // What the track loses in sound when the clips element left its audio items out: their
  // count and the first one's reason; empty when it left none out.
  std::string items_lost(const ReportTrack& t) const {
    if (!t.census.has_audio) return "";
    const auto session_name = session_names_.find(t.number);
    if (session_name == session_names_.end()) return "";
    const std::string label = "track " + compat::quoted_repr(session_name->second);
    const auto count = unwritten_items_.find(label);
    const auto first = first_unwritten_item_.find(label);
    if (count == unwritten_items_.end() || first == first_unwritten_item_.end()) return "";
    const std::int64_t n = std::min(count->second, t.census.audio_items);
    return "its " + compat::str_i64(n) + " audio item(s) are not written (" +
           (n > 1 ? "the first: " : "") + first->second->text + ")";
  }

  // What the track loses in sound when the MIDI element left its MIDI items out: their count
  // and the first one's reason, from the element's notes on them; empty when it left none out.
  std::string midi_items_lost(const ReportTrack& t) const {
    if (!t.census.has_midi) return "";
    const std::string head = std::string(kMidiNotWrittenOpen) + t.label + ", item ";
    std::int64_t n = 0;
    std::string first;
    for (const std::string& line : run_.notes) {
      if (!starts_with(line, head) || line.back() != ')') continue;
      // The reason follows the item's label: its quoted name, " at ", its position and ": ".
      const std::size_t name_end = quoted_end(line, head.size());
      const std::size_t why = name_end == std::string::npos ? name_end : line.find(": ", name_end);
      if (why == std::string::npos) continue;
      if (n++ == 0) first = line.substr(why + 2, line.size() - why - 3);
    }
    if (n == 0) return "";
    return "its " + compat::str_i64(n) + " MIDI item(s) are not written (" +
           (n > 1 ? "the first: " : "") + first + ")";
  }

  // Why a track has no track in the session, first what it loses in sound (its audio or MIDI
  // items left out, with the first one's reason), else the first NOT WRITTEN note that names
  // the track, else what it holds with the note of the element that would have written it (an
  // empty track holds nothing to write). The other notes on the track (its hardware output,
  // its mute) follow, when the entries are filed (file_track_notes).
  void add_reason(const ReportTrack& t) {
    NotePlace entry;
    entry.place = t.label;
    std::string lost = items_lost(t);
    if (lost.empty()) lost = midi_items_lost(t);
    const auto noted = not_written_of_.find(t.number);
    if (!lost.empty()) {
      entry.text = lost;
    } else if (noted != not_written_of_.end()) {
      entry.text = noted->second->text;
      entry.line = noted->second->line;
    } else if (track_holds_nothing(t)) {
      entry.text = std::string(kEmptyTrack);
      data_.not_made_empty += 1;
    } else {
      entry.text = what_it_holds(t);
    }
    if (entry.line.empty()) entry.line = t.label + ": " + entry.text;  // it stands for no note
    audio_not_made_.push_back(std::move(entry));
  }

  // What a track that is not made holds, with the note of the element that would have made its
  // track.
  std::string what_it_holds(const ReportTrack& t) const {
    std::string text;
    std::string element;
    if (t.census.has_audio) {
      text = audio_in_session_ ? "its audio is not in the session" : std::string(kAudioNotInSession);
      if (!clips_note_.empty()) text += " (" + clips_note_ + ")";
    } else if (t.census.has_midi) {
      text = "its MIDI items are not in the session";
      element = "MIDI";
    } else if (t.census.has_video) {
      text = "its video items are not in the session (each is named under Video NOT WRITTEN)";
      element = "Video";
    } else if (t.receives > 0) {
      text = "it receives from other tracks, and the session has no aux track for it";
      element = "Sends";
    } else if (t.folder) {
      text = "it is a folder track, and the session has no track for it";
      element = "Routing folders";
    } else {
      text = "it holds plug-ins only, and the session has no track for them";
      element = "Plug-ins";
    }
    const auto note = element_notes_.find(element);
    if (note != element_notes_.end()) text += " (" + note->second + ")";
    return text;
  }

  ReportData& data_;
  const RunRecord& run_;
  const SessionReadback& session_;
  const bool audio_in_session_;
  std::string clips_note_;  // the clips element's "Clips NOT WRITTEN: " note, if any
  std::map<std::string, std::string> element_notes_;  // element to its "... NOT WRITTEN: " note
  std::vector<NotePlace> audio_not_made_;
  std::map<std::int32_t, std::vector<const mm2ptx::MidiTrackDetail*>> midi_of_;  // by number
  std::set<std::string> aux_names_;
  // The tracks whose aux track a planner's note says it did not make, by number, and the
  // quoted aux names that stand for each track.
  std::set<std::int32_t> noted_not_made_;
  std::map<std::string, std::int32_t> aux_numbers_;
  // Track number to its first NOT WRITTEN note that is not on a part of it, and to every NOT
  // WRITTEN note on the track itself or one of its settings, in order.
  std::map<std::int32_t, const NotePlace*> not_written_of_;
  std::map<std::int32_t, std::vector<const NotePlace*>> track_notes_;
  std::map<std::string, std::int64_t> unwritten_items_;  // track label to its items not written
  std::map<std::string, const NotePlace*> first_unwritten_item_;  // and the first one's note
  std::map<std::string, std::vector<std::string>> written_for_;  // project track to its tracks
  std::map<std::int32_t, std::string> session_names_;            // track number to session name
  std::set<std::string> given_names_;                            // every session name given
  std::map<std::string, const SessionReadback::Track*> in_session_;
  struct LayerTracks {
    const SessionReadback::Track* first = nullptr;  // "<name>.L1", else the first listed
    std::int64_t count = 0;
    std::vector<const SessionReadback::Track*> all;  // in the session's order
  };
  std::map<std::string, LayerTracks> layers_of_;  // the layer tracks by the name before ".L"
};

}  // namespace

ItemCensus report_item_census(const RppNode& track, const std::string& project_folder) {
  ItemCensus census;
  // The channels of each file whose head was read, none where it could not be: a track's
  // items mostly play a few files, and each head is read once.
  std::map<std::string, std::optional<std::uint32_t>> channels_of;
  for (const auto& item : track.children) {
    if (item->name != "ITEM") continue;
    bool audio = false;
    bool midi = false;
    for (const auto& source : item->children) {
      if (source->name != "SOURCE" || source->args.empty()) continue;
      const std::string& kind = source->args.front();
      if (kind == "VIDEO") census.has_video = true;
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
      const auto [known, fresh] =
          channels_of.try_emplace(sysutil::resolve_path((*file)[1], project_folder));
      if (fresh) {
        std::string head;
        if (sysutil::read_head(known->first, kHeaderBytes, head))
          known->second = std::min<std::uint32_t>(wav_channels(head), 2);
      }
      if (!known->second) continue;
      const std::uint32_t channels = *known->second;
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
  for (const ReportTrack& t : data.tracks)
    if (const std::optional<std::int64_t> n = columns.session_inserts(t))
      data.session_inserts[t.number] = *n;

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

  // The session read back counts its own tracks of each kind.
  if (session.listed()) {
    const auto count = [&session](std::string_view kind) -> std::int64_t {
      const auto found = session.kinds.find(std::string(kind));
      return found == session.kinds.end() ? 0 : found->second;
    };
    data.instrument_tracks = count("instrument");
    data.midi_tracks = count("MIDI");
    data.vca_masters = count("VCA");
    data.videos = count(kSessionVideo);
  }

  data.track_total = session.read ? std::int64_t{session.tracks} + session.video_clips
                                  : data.instrument_tracks + data.audio_tracks + data.midi_tracks +
                                        data.aux_tracks + data.vca_masters + data.videos +
                                        (data.master_written ? 1 : 0);

  std::set<std::int32_t> entered;  // the tracks given an entry by a planner's note
  for (const NotePlace& note : data.bins.place_notes) {
    if (starts_with(note.line, kTrackNotWritten)) {
      for (const ReportTrack& t : data.tracks)
        if (note.place == "track " + compat::quoted_repr(t.name) || note.place == t.label) {
          data.not_made.push_back({t.label, note.text, note.line});
          break;
        }
      continue;
    }
    if (!starts_with(note.line, kAuxNotWritten) || !starts_with(note.text, kNotMadeText) ||
        !starts_with(note.place, "aux "))
      continue;
    // The planner's reason is the entry of the project track the aux track stands for, when
    // the session holds no track for it; the aux track of a track that is made (its separate
    // aux, "Bass Aux") is an element not written, listed as such.
    const std::int32_t number = columns.aux_track(note.place.substr(4));
    if (number < 1 || static_cast<std::size_t>(number) > data.columns.size()) continue;
    const bool not_made = data.not_made_set.count(number) != 0 ||
                          data.columns[static_cast<std::size_t>(number) - 1] == "not made";
    if (!not_made || !entered.insert(number).second) continue;
    NotePlace entry;
    entry.place = data.tracks[static_cast<std::size_t>(number) - 1].label;
    entry.text = note.text.substr(kNotMadeText.size());
    if (!entry.text.empty() && entry.text[0] >= '0' && entry.text[0] <= '9')
      entry.text = "holds " + entry.text;
    entry.line = note.line;
    data.not_made.push_back(std::move(entry));
  }
  for (NotePlace& entry : columns.audio_not_made()) data.not_made.push_back(std::move(entry));
  columns.file_track_notes(data.not_made);
}

bool hidden_in_one_window(const NotePlace& note) {
  return starts_with(note.text, "hidden in the track panel only (") ||
         starts_with(note.text, "hidden in the mixer only (");
}

bool plugin_not_written_note(const NotePlace& note) {
  return starts_with(note.text, "plug-in ") &&
         (holds(note.text, ": NOT written") || holds(note.text, ": nothing to write "));
}

std::int32_t label_track(const ReportData& data, const std::string& label) {
  const auto found = data.label_numbers.find(label);
  return found == data.label_numbers.end() ? 0 : found->second;
}

NotePlace filed_under_track(const ReportData& data, const NotePlace& note) {
  std::string label;
  std::string rest;
  if (!split_track_label(note.place, label, rest)) return note;
  const std::int32_t number = label_track(data, label);
  if (number < 1 || static_cast<std::size_t>(number) > data.tracks.size()) return note;
  // The track's own label, as the elements write it (its name escaped as the console shows
  // names).
  NotePlace filed = note;
  filed.place = data.tracks[static_cast<std::size_t>(number) - 1].label + rest;
  return filed;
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

std::int64_t track_inserts(const ReportData& data, const ReportTrack& t) {
  const auto found = data.session_inserts.find(t.number);
  return found != data.session_inserts.end() ? found->second
                                             : static_cast<std::int64_t>(t.plugins.size());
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
        const auto unwritten = data.clips_not_written.find(t.number);
        const auto held = data.session_clips.find(t.number);
        clips = held != data.session_clips.end()
                    ? held->second
                    : t.census.audio_items -
                          (unwritten == data.clips_not_written.end() ? 0 : unwritten->second);
        // Audio items count as clips only where the session holds an audio track for them (a
        // project track whose item files do not open becomes a MIDI or instrument track only),
        // as the tracks line counts them.
        if (i < data.columns.size() && data.columns[i].find("audio") == std::string::npos) clips = 0;
        notes = t.census.midi_note_ons;
      }
      // A track not made shows 0 clips and notes, and one made the clips the session holds;
      // either is empty only when its project track holds nothing (the tracks not made give
      // the reason of every other, the notes of its items why a clip is not written).
      const bool empty = data.not_made_set.count(t.number) == 0
                             ? t.census.audio_items == 0 && notes == 0 && t.plugins.empty() &&
                                   data.video_set.count(t.number) == 0
                             : track_holds_nothing(t);
      if (empty) suffix = "   (empty)";
    }
    lines.push_back(
        compat::format("  %-3ld ", t.number) +
        utf8_fit(shown_name(t.name, 4 * kNameColumn), kNameColumn) +
        compat::format(" %5ld %5ld ", clips, notes) +
        compat::format("%3ld  %s", track_inserts(data, t), data.columns[i]) +
        suffix);
  }
}

}  // namespace korrin::report
