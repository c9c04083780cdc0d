// Module mmmarkers_notes: the project notes of a middle model, planned as comments.
//
// Pro Tools has no free text for a session, so the lines of the project's <NOTES block become
// the comments of memory locations without a time named "Project notes" (a comment holds at
// most 999 bytes, so long notes take several locations), and a notes line that begins with a
// track's name and ": " becomes that track's comment (lines after it indented four blanks
// continue it). The planner is a pure function of the model text; the notes element writes the
// locations and the strips element the track comments.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace korrin {

struct NotesPlan {
  // The notes without the track-comment lines, as read (UTF-8 bytes, not repaired): the lines
  // joined with line feeds, without leading or trailing empty lines.
  std::string text;
  // (name, comment) of each location to write, in order.
  std::vector<std::pair<std::string, std::string>> locations;
  // (track name, comment), at most one per track, in notes order.
  std::vector<std::pair<std::string, std::string>> track_comments;
  // What the user is told of where the notes went; empty when there is no location.
  std::string summary;
};

// The most bytes of one location's comment.
constexpr std::size_t kMostCommentBytes = 999;

// The notes text cut into comments of at most 999 bytes each, at line feeds where a line fits
// and at a character boundary where one line alone is longer; comments of white space only are
// dropped. Ill-formed UTF-8 is read with replacement characters.
std::vector<std::string> cut_notes_comments(std::string_view text);

namespace mmmarkers {

// The notes plan of the model; false (plan fresh, error set) when the model's REAPER text
// cannot be made.
bool plan_notes(std::string_view model, NotesPlan& out, std::string& error);

// The same on the project's lines (as split_lines cuts the REAPER text).
void plan_notes_of_lines(const std::vector<std::string>& lines, NotesPlan& out);

}  // namespace mmmarkers
}  // namespace korrin
