// The report's NEEDS A LOOK section: what asks the user to act or check (audio files not where
// the project says, tracks with no track in the session, elements not written, elements
// written in a changed form), each kind listed once with the places it concerns; then AUDIO
// LOCATED BY NAME, the media notes of the run.
#include "runtime/ptx_compat.h"
#include "driver/ptx_report_internal.h"
#include "driver/ptx_reportfold.h"
#include "record/ptx_runrecord.h"
#include "runtime/ptx_sysutil.h"

namespace korrin::report {

namespace {

// The folder of missing files as the user reads it: ended by a separator, a backslash for a
// folder written the Windows way (holding one, or a drive) and a slash for any other.
std::string folder_text(const std::string& folder) {
  if (folder.empty() || folder.back() == '\\' || folder.back() == '/') return folder;
  const bool windows =
      folder.find('\\') != std::string::npos || (folder.size() >= 2 && folder[1] == ':');
  return folder + (windows ? '\\' : '/');
}

// A note the session read back proves wrong: a changed form of something on a track the
// session lacks (its rename, its items), or a note that puts something on an AUX track the
// session does not hold. The tracks not made account for the first; the second names nothing
// the user will find.
bool contradicted_by_session(const ReportData& data, const NotePlace& note, std::int32_t kind) {
  std::string label;
  std::string rest;
  if (kind == kNoteDifferently && split_track_label(note.place, label, rest) &&
      (data.not_made_labels.count(label) != 0 ||
       data.not_made_set.count(label_track(data, label)) != 0))
    return true;
  if (data.session == nullptr || !data.session->listed()) return false;
  constexpr std::string_view kOnAux = "on an AUX track ";
  const std::size_t at = note.text.find(kOnAux);
  if (at == std::string::npos) return false;
  const std::size_t open = at + kOnAux.size();
  const std::size_t end = quoted_end(note.text, open);
  if (end == std::string_view::npos) return false;
  const std::string named = note.text.substr(open, end - open);
  for (const SessionReadback::Track& track : data.session->list)
    if (track.kind == "aux" && compat::quoted_repr(track.name) == named) return false;
  return true;
}

// The missing files, folder by folder, in byte order.
void list_files(const std::set<std::string>& files, std::vector<std::string>& lines) {
  bool first = true;
  std::string folder;
  for (const std::string& file : files) {
    const std::string here = sysutil::dirname(file);
    if (first || here != folder) lines.push_back("    in " + folder_text(here));
    first = false;
    folder = here;
    lines.push_back("      " + sysutil::last_component(file));
  }
}

void print_groups(const std::vector<NotePlace>& notes, std::string_view indent,
                  std::vector<std::string>& lines) {
  std::vector<NoteGroup> groups;
  group_notes(notes, groups);
  for (const NoteGroup& group : groups) fold_report_lines(group, indent, lines);
}

}  // namespace

std::int64_t append_needs_a_look(const ReportData& data, std::vector<std::string>& lines) {
  const RunRecord& run = *data.run;
  std::vector<NotePlace> not_written;
  std::vector<NotePlace> differently;
  // Each note is listed under its track's own label; those the tracks not made stand for are
  // listed there alone.
  for (const NotePlace& note : data.bins.place_notes) {
    const std::int32_t kind = note_kind(note.line);
    if (kind == kNoteFaithful || kind == kNoteSilent) continue;
    if (contradicted_by_session(data, note, kind)) continue;
    if (data.not_made_lines.count(note.line) != 0) continue;
    if (plugin_not_written_note(note)) continue;
    (kind == kNoteDifferently ? differently : not_written).push_back(filed_under_track(data, note));
  }
  for (const NotePlace& note : data.bins.subject_notes) {
    if (note_kind(note.line) == kNoteDifferently) {
      if (!contradicted_by_session(data, note, kNoteDifferently))
        differently.push_back(filed_under_track(data, note));
    }
    else if (hidden_in_one_window(note) && data.not_made_lines.count(note.line) == 0)
      not_written.push_back(filed_under_track(data, note));
  }
  const std::set<std::string>& missing = data.bins.files_not_where_said;
  const std::int64_t plugins = plugins_not_written(data);

  lines.emplace_back();
  lines.emplace_back("NEEDS A LOOK");
  const std::size_t before = lines.size();

  if (!missing.empty()) {
    const std::int64_t n = static_cast<std::int64_t>(missing.size());
    const bool one = n == 1;
    wrap_words("MISSING AUDIO - " + count_noun(n, "audio file") + " the project plays " +
                   (one ? "is" : "are") + " not at the location the project gives. The clips of " +
                   (one ? "that file" : "those files") +
                   " are in the session, offline. Pro Tools " + "lists " +
                   (one ? "the file" : "the files") +
                   " in its Missing Files box when the session opens; relink " +
                   (one ? "the file" : "the files") + " there",
               "  ", "  ", 72, lines);
    list_files(missing, lines);
  }
  // Missing files no session can name offline (a FLAC or an MP3, ...): their items are left out.
  const std::set<std::string>& left_out = data.bins.files_left_out;
  if (!left_out.empty()) {
    const std::int64_t n = static_cast<std::int64_t>(left_out.size());
    const bool one = n == 1;
    const std::string head =
        missing.empty() ? "MISSING AUDIO - " + count_noun(n, "audio file")
                        : count_noun(n, "more audio file");
    wrap_words(head + " the project plays " + (one ? "is" : "are") +
                   " not at the location the project gives" + (missing.empty() ? "" : " either") +
                   ". The items that play " + (one ? "that file" : "those files") +
                   " are NOT in the session, not even offline (each is listed below with the "
                   "reason); put " + (one ? "the file" : "the files") +
                   " where the project says and convert again",
               "  ", "  ", 72, lines);
    list_files(left_out, lines);
  }

  if (!data.not_made.empty()) {
    const std::int64_t n = static_cast<std::int64_t>(data.not_made.size());
    const bool one = n == 1;
    lines.push_back("  TRACKS NOT MADE - " + count_noun(n, "track") + " of the project " +
                    (one ? "has" : "have") + " no track in the session.");
    const std::int64_t empty = data.not_made_empty;
    if (empty == 0) {
      lines.push_back(std::string("  ") + (one ? "It plays" : "Each plays") +
                      " no audio that the converter writes but is not empty. " +
                      (one ? "Its" : "Their"));
      lines.emplace_back("  contribution to the sound is not present in the session");
    } else {
      // Every track not made is listed, the empty ones too, so that the count is the column's.
      const std::int64_t full = n - empty;
      std::string text;
      if (full > 0)
        text = compat::str_i64(full) + " of them " + (full == 1 ? "plays" : "play") +
               " no audio that the converter writes but " + (full == 1 ? "is" : "are") +
               " not empty: " + (full == 1 ? "its" : "their") +
               " contribution to the sound is not present in the session. ";
      text += (empty == n ? (one ? std::string("It is") : std::string("Each is"))
                          : empty == 1 ? std::string("The other one is")
                                       : "The other " + compat::str_i64(empty) + " are") +
              " empty, and the converter makes no track of an empty track";
      wrap_words(text, "  ", "  ", 80, lines);
    }
    print_groups(data.not_made, "    ", lines);
  }

  if (!not_written.empty() || plugins > 0) {
    const std::int64_t n = static_cast<std::int64_t>(not_written.size()) + plugins;
    wrap_words("NOT WRITTEN - " + count_noun(n, "element") + " within the project " +
                   (n == 1 ? "is" : "are") +
                   " not in the session. Each kind is listed once, with the tracks it affects",
               "  ", "  ", 80, lines);
    if (plugins > 0) {
      append_plugins_not_written(data, lines);
      if (!not_written.empty()) {
        lines.emplace_back("    Other elements:");
        print_groups(not_written, "      ", lines);
      }
    } else {
      print_groups(not_written, "    ", lines);
    }
  }

  if (!differently.empty()) {
    lines.emplace_back("  WRITTEN DIFFERENTLY");
    wrap_words(
        "These elements of the project are in the session in a changed form. Each is "
        "listed once, with the tracks and items it affects; the details file written "
        "with the conversion gives each item's own values",
        "  ", "  ", 80, lines);
    print_groups(differently, "    ", lines);
  }

  if (lines.size() == before) {
    if (run.hidden_left_out.empty()) {
      lines.emplace_back("  nothing - everything in this project was carried across");
    } else {
      std::string names;
      for (std::size_t i = 0; i < run.hidden_left_out.size(); ++i) {
        if (i > 0) names += ", ";
        names += "\"" + run.hidden_left_out[i].name + "\"";
      }
      wrap_words(
          "nothing - every other element of this project was carried across (" +
              count_noun(static_cast<std::int64_t>(run.hidden_left_out.size()), "hidden track") +
              " left out, as asked: " + names + ")",
          "  ", "    ", 80, lines);
    }
  }

  if (!run.media_notes.empty()) {
    lines.emplace_back();
    lines.emplace_back("AUDIO LOCATED BY NAME");
    for (const std::string& note : run.media_notes)
      wrap_words(converter_named(note), "  ", "    ", 72, lines);
  }

  return static_cast<std::int64_t>(not_written.size() + differently.size() + missing.size() +
                                   left_out.size());
}

}  // namespace korrin::report
