// Note kinds and note-line classification.
#include "record/ptx_notes.h"

#include "runtime/ptx_compat.h"

namespace korrin {

std::string skipped_element_note(std::string_view name) {
  return std::string(name) + " NOT WRITTEN: not converted by this build of faltrix";
}

namespace {

constexpr std::string_view kNotWrittenOpen = "NOT WRITTEN (";
constexpr std::string_view kNotWritten = " NOT WRITTEN";
constexpr std::string_view kNoteOpen = "NOTE (";
constexpr std::string_view kPlaceClose = "): ";
constexpr std::string_view kAuxBuild = "NOT built from aux tracks";
constexpr std::string_view kMasterNotWritten = "Master NOT WRITTEN (";
constexpr std::string_view kMixTrackNotWritten = "Mix NOT WRITTEN (track ";
constexpr std::string_view kPlanBalance = " (plan_balance)";
constexpr std::string_view kIts = ": its ";
constexpr std::string_view kNotWhereSaid = " is not where the project says";
constexpr std::string_view kTrackPrefix = "track ";
constexpr std::string_view kWrittenDifferentlyOpen = "WRITTEN DIFFERENTLY (";
constexpr std::string_view kFaithfulOpen = "FAITHFUL (";
constexpr std::string_view kSilentOpen = "SILENT (";

// The registry of filed note texts: made on first use, kept until the program ends. The
// program runs on one thread, so it needs no lock.
std::map<std::string, std::int32_t, std::less<>>& note_kinds() {
  static std::map<std::string, std::int32_t, std::less<>> kinds;
  return kinds;
}

// The support notes, filed like the kinds: made on first use, kept until the program ends.
std::set<std::string, std::less<>>& support_notes() {
  static std::set<std::string, std::less<>> notes;
  return notes;
}

std::int32_t filed_kind(std::string_view text) {
  const auto& kinds = note_kinds();
  auto it = kinds.find(text);
  return it == kinds.end() ? kNoteUnfiled : it->second;
}

bool starts_with(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

bool holds(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

// The first ": " of the text that does not stand inside a quoted string, or npos.
std::size_t subject_end(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] == '\'' || text[i] == '"') {
      std::size_t end = quoted_end(text, i);
      if (end != std::string_view::npos) {
        i = end;
        continue;
      }
    }
    if (text[i] == ':' && i + 1 < text.size() && text[i + 1] == ' ') return i;
    ++i;
  }
  return std::string_view::npos;
}

// The aux-build lines of the mix and master elements close their place only at the end of the
// line, with the reason inside it:
//   Mix NOT WRITTEN (track 2 'Bass': its balance is NOT built from aux tracks: ... (plan_balance))
bool aux_build_note(std::string_view line, std::size_t open, NotePlace& note) {
  if (!holds(line, kAuxBuild) || line.empty() || line.back() != ')') return false;
  if (!starts_with(line, kMasterNotWritten) && !starts_with(line, kMixTrackNotWritten))
    return false;
  if (open + 1 > line.size() - 1) return false;
  std::string_view inner = line.substr(open + 1, line.size() - 1 - (open + 1));
  if (inner.size() > kPlanBalance.size() &&
      inner.substr(inner.size() - kPlanBalance.size()) == kPlanBalance)
    inner.remove_suffix(kPlanBalance.size());
  std::size_t its = inner.find(kIts);
  if (starts_with(inner, kTrackPrefix) && its != std::string_view::npos) {
    note.place = std::string(inner.substr(0, its));
    note.text = std::string(inner.substr(its + 2));
  } else {
    note.place = "the master";
    note.text = std::string(inner);
  }
  note.line = std::string(line);
  return true;
}

// The first "NOT WRITTEN (" that begins the line or follows a space, or npos.
std::size_t not_written_open(std::string_view line) {
  for (std::size_t at = line.find(kNotWrittenOpen); at != std::string_view::npos;
       at = line.find(kNotWrittenOpen, at + 1)) {
    if (at == 0 || line[at - 1] == ' ') return at;
  }
  return std::string_view::npos;
}

// An element's own failure line, which names no place or closes its place only at the end of
// the line, with the reason inside it:
//   Track mutes NOT WRITTEN: the model's mutes cannot be read
//   Group NOT WRITTEN (group 'Drums' holds a track that is not written)
//   Mix NOT WRITTEN (track 2 'Bass': its volume envelope ...)
// Such a line says that something was not written, so it must reach the report like every
// NOT WRITTEN note: its place is the track it names, else the element.
bool element_note(std::string_view line, NotePlace& note) {
  const std::size_t p = line.find(kNotWritten);
  if (p == std::string_view::npos || p == 0) return false;
  const std::string_view element = line.substr(0, p);
  if (element.find(':') != std::string_view::npos) return false;
  const std::string_view after = line.substr(p + kNotWritten.size());
  if (starts_with(after, ": ")) {
    note.place = std::string(element);
    note.text = std::string(after.substr(2));
  } else if (starts_with(after, " (") && after.size() > 3 && after.back() == ')') {
    const std::string_view inner = after.substr(2, after.size() - 3);
    std::string label;
    std::string rest;
    if (split_track_label(inner, label, rest) && starts_with(rest, ": ")) {
      note.place = label;
      note.text = rest.substr(2);
    } else {
      note.place = std::string(element);
      note.text = std::string(inner);
    }
  } else {
    return false;
  }
  note.line = std::string(line);
  return true;
}

// An element's line on something it wrote in a changed form, or faithfully, or left out as
// REAPER does not play it either, which names its place as a NOT WRITTEN line does:
//   Plug-in WRITTEN DIFFERENTLY (track 1 'Vox'): plug-in VST: ReaComp (Cockos), its wet gain ...
// Its kind, filed by the element, decides where the report lists it.
bool graded_note(std::string_view line, NotePlace& note) {
  for (std::string_view grade : {kWrittenDifferentlyOpen, kFaithfulOpen, kSilentOpen}) {
    const std::size_t at = line.find(grade);
    if (at == std::string_view::npos || at == 0 || line[at - 1] != ' ') continue;
    if (line.substr(0, at).find(':') != std::string_view::npos) return false;
    std::string place;
    std::string text;
    if (!split_note_place(line, at + grade.size() - 1, place, text)) return false;
    note = {std::move(place), std::move(text), std::string(line)};
    return true;
  }
  return false;
}

}  // namespace

std::string tag_note(std::string text, std::int32_t kind) {
  if (kind != kNoteUnfiled) note_kinds().try_emplace(text, kind);
  return text;
}

std::int32_t note_kind(std::string_view line) {
  if (std::int32_t kind = filed_kind(line); kind != kNoteUnfiled) return kind;
  for (std::size_t at = line.find(kPlaceClose); at != std::string_view::npos;
       at = line.find(kPlaceClose, at + 1)) {
    if (std::int32_t kind = filed_kind(line.substr(at + kPlaceClose.size()));
        kind != kNoteUnfiled)
      return kind;
  }
  return kNoteUnfiled;
}

std::string support_note(std::string text) {
  support_notes().insert(text);
  return text;
}

bool is_support_note(std::string_view line) {
  const auto& notes = support_notes();
  return notes.find(line) != notes.end();
}

std::string_view note_kind_mark(std::int32_t kind) {
  switch (kind) {
    case kNoteDifferently:
      return "differently";
    case kNoteFaithful:
      return "faithful";
    case kNoteSilent:
      return "silent";
    default:
      return "";
  }
}

std::size_t quoted_end(std::string_view text, std::size_t pos) {
  if (pos >= text.size()) return std::string_view::npos;
  const char quote = text[pos];
  if (quote != '\'' && quote != '"') return std::string_view::npos;
  std::size_t i = pos + 1;
  while (i < text.size()) {
    if (text[i] == '\\') {
      i += 2;
      continue;
    }
    if (text[i] == quote) return i + 1;
    ++i;
  }
  return std::string_view::npos;
}

bool split_note_place(std::string_view line, std::size_t start, std::string& place,
                      std::string& text) {
  if (start >= line.size() || line[start] != '(') return false;
  std::size_t depth = 0;
  std::size_t i = start;
  for (;;) {
    std::size_t next = i + 1;
    if (depth > 0) {
      std::size_t end = quoted_end(line, i);
      if (end != std::string_view::npos) next = end;
    }
    if (next == i + 1) {
      const char c = line[i];
      if (c == '(') {
        ++depth;
      } else if (c == ')') {
        if (depth == 1) break;
        if (depth > 0) --depth;
      }
    }
    if (next >= line.size()) return false;
    i = next;
  }
  // i is the matching ')'.
  if (line.substr(i + 1, 2) != ": ") return false;
  place = std::string(line.substr(start + 1, i - start - 1));
  text = std::string(line.substr(i + 3));
  return true;
}

bool split_track_label(std::string_view place, std::string& label, std::string& rest) {
  label.clear();
  rest = std::string(place);
  if (!starts_with(place, kTrackPrefix)) return false;
  std::size_t i = kTrackPrefix.size();
  const std::size_t digits_from = i;
  while (i < place.size() && place[i] >= '0' && place[i] <= '9') ++i;
  if (i >= place.size()) return false;
  if (i > digits_from) {
    if (place[i] != ' ') return false;
    ++i;
  }
  std::size_t end = quoted_end(place, i);
  if (end == std::string_view::npos) return false;
  label = std::string(place.substr(0, end));
  rest = std::string(place.substr(end));
  return true;
}

std::string note_track_label(std::int64_t number, std::string_view name) {
  const std::string shown =
      name.empty() ? "Track " + compat::str_i64(number) : std::string(name);
  return "track " + compat::str_i64(number) + " " + compat::repr_os_str(shown);
}

std::string aux_not_made_note(std::string_view quoted_name, std::string_view reason) {
  std::string note(kAuxNotWrittenHead);
  note.append(quoted_name).append("): ").append(kAuxNotMade).append(reason);
  return note;
}

bool names_aux_not_made(std::string_view line) {
  if (line.substr(0, kAuxNotWrittenHead.size()) != kAuxNotWrittenHead) return false;
  std::string place;
  std::string text;
  return split_note_place(line, kAuxNotWrittenHead.size() - 5, place, text) &&
         text.substr(0, kAuxNotMade.size()) == kAuxNotMade;
}

std::string item_label(const std::vector<std::string>& track_labels, std::size_t index,
                       std::string_view track_name, std::string_view item_name,
                       std::string_view position_text) {
  std::string label = index < track_labels.size()
                          ? track_labels[index]
                          : note_track_label(static_cast<std::int64_t>(index) + 1, track_name);
  return label + ", item " + compat::repr_os_str(item_name) + " at " + std::string(position_text) +
         " s";
}

void classify_note(const std::vector<std::string>& notes, NoteBins& bins) {
  for (const std::string& line : notes) {
    std::string place;
    std::string text;
    const std::size_t p = not_written_open(line);
    if (p != std::string::npos) {
      const std::size_t open = p + kNotWrittenOpen.size() - 1;
      if (line.find(':') >= p && split_note_place(line, open, place, text)) {
        bins.place_notes.push_back({place, text, line});
        continue;
      }
      NotePlace note;
      if (aux_build_note(line, open, note)) {
        bins.place_notes.push_back(std::move(note));
        continue;
      }
    }
    if (!starts_with(line, kNoteOpen)) {
      NotePlace note;
      if (element_note(line, note) || graded_note(line, note))
        bins.place_notes.push_back(std::move(note));
      continue;
    }
    if (!split_note_place(line, kNoteOpen.size() - 1, place, text)) continue;
    if (starts_with(place, kTrackPrefix) || starts_with(place, "the project") ||
        starts_with(place, "the master") || starts_with(place, "aux ")) {
      if (holds(text, "LAYER track") && holds(text, "written")) {
        std::string label;
        std::string rest;
        split_track_label(place, label, rest);
        bins.layer_track_counts[label] += 1;
      }
      bins.place_notes.push_back({place, text, line});
    } else if (place == "offline" || place == "missing") {
      const std::size_t at = text.find(kNotWhereSaid);
      if (at != std::string::npos)
        (place == "offline" ? bins.files_not_where_said : bins.files_left_out)
            .insert(text.substr(0, at));
    } else {
      const std::size_t at = subject_end(text);
      if (at != std::string_view::npos)
        bins.subject_notes.push_back({text.substr(0, at), text.substr(at + 2), line});
    }
  }
}

}  // namespace korrin
