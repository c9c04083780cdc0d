// Note kinds and note-line classification.
//
// Every element appends user-facing lines to the run's note list; the report writer sorts them
// into its sections from the text alone. Two means serve it: a process-wide registry in which
// an element files a note text under a report kind while it makes the note (tag_note), and a
// classifier that splits the note lines of known forms into a place (a track, the master, the
// project, an aux track, a file) and a text (classify_note). The labels that notes share for
// tracks and items are built here too, so that every element names a place the same way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace korrin {

// The note of an element that this build skips: name + " NOT WRITTEN: " + the reason.
std::string skipped_element_note(std::string_view name);

// Report kinds a note text can be filed under.
constexpr std::int32_t kNoteUnfiled = 0;
constexpr std::int32_t kNoteDifferently = 1;  // written, but sounds or behaves differently
constexpr std::int32_t kNoteFaithful = 2;     // written in another form that keeps the effect
constexpr std::int32_t kNoteSilent = 3;       // not written, as REAPER does not play it either

// Files the text under the kind unless the kind is 0 or the text is filed already (the first
// kind filed for a text stays for the whole run). Returns the text, so that an element files a
// note and appends it to the note list in one expression.
std::string tag_note(std::string text, std::int32_t kind);

// The kind of the whole line when it is filed; else the kind of the text after the first
// "): " whose following text is filed, scanning left to right; else 0.
std::int32_t note_kind(std::string_view line);

// The word the details file marks a kind with: "differently", "faithful", "silent", or the
// empty text for 0.
std::string_view note_kind_mark(std::int32_t kind);

// Files the text as a step's own record of the blocks it changed ("0x204d: rate 30, start 0
// frame(s) -> ..."), which is for support: the details file holds it, and the console, which
// says what was written in the user's words, leaves it out. Returns the text, as tag_note does.
std::string support_note(std::string text);
// Whether the line was filed as a support note.
bool is_support_note(std::string_view line);

// A classified note: its place, its text and the whole line.
struct NotePlace {
  std::string place;
  std::string text;
  std::string line;
};

// What classify_note sorts the note lines into; the report writer owns the record.
struct NoteBins {
  std::vector<NotePlace> place_notes;
  std::vector<NotePlace> subject_notes;            // place: the subject before the first ": "
  std::set<std::string> files_not_where_said;      // "NOTE (offline): " files not found as named
  std::set<std::string> files_left_out;            // "NOTE (missing): " the same, not offline
  std::map<std::string, std::int32_t> layer_track_counts;  // track label to LAYER tracks written
};

// Appends to the bins what the note lines say, the lines taken in order. Every line that says
// something was NOT WRITTEN becomes a place note: with the place in parentheses it names, else
// (an element's own failure, "Markers NOT WRITTEN: ...") at the track its reason begins with
// or at the element. So does an element's line on something it wrote in a changed form
// ("Plug-in WRITTEN DIFFERENTLY (track 1 'Vox'): ..."), faithfully ("... FAITHFUL (") or left
// out as REAPER does not play it either ("... SILENT ("), whose filed kind places it.
void classify_note(const std::vector<std::string>& notes, NoteBins& bins);

// From the '(' at start: true when it is closed by its matching ')' and ": " follows; place is
// then the text between the parentheses and text everything after the ": ". Quoted strings
// inside the parentheses are stepped over whole, so a ')' inside a quoted name does not count.
bool split_note_place(std::string_view line, std::size_t start, std::string& place,
                      std::string& text);

// The position just after the quoted string (' or ") that begins at pos, a backslash escaping
// the character after it; std::string_view::npos when none begins there or it is not closed.
std::size_t quoted_end(std::string_view text, std::size_t pos);

// Splits a place into its leading track label ("track ", optional digits and a space, a
// quoted name) and the rest. True when the place begins with one; otherwise label is empty and
// rest the whole place.
bool split_track_label(std::string_view place, std::string& label, std::string& rest);

// "track " + number + " " + the name's repr; a track without a name is "Track " + number.
std::string note_track_label(std::int64_t number, std::string_view name);

// The note on an aux track that the planners do not make: "Aux NOT WRITTEN (aux " + the name as
// given (its repr) + "): " + kAuxNotMade + the reason. The report takes the reason of such a
// note as the one reason why the track has no track in the session.
constexpr std::string_view kAuxNotWrittenHead = "Aux NOT WRITTEN (aux ";
constexpr std::string_view kAuxNotMade = "not made: ";
std::string aux_not_made_note(std::string_view quoted_name, std::string_view reason);
// Whether the line is such a note.
bool names_aux_not_made(std::string_view line);

// The track label at the index when the list is that long (else one made from index + 1 and
// the track name), ", item ", the item name's repr, " at ", the position text and " s".
std::string item_label(const std::vector<std::string>& track_labels, std::size_t index,
                       std::string_view track_name, std::string_view item_name,
                       std::string_view position_text);

}  // namespace korrin
