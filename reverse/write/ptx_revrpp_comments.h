// Module revrpp (comments and project notes): a Pro Tools track comment carried as the notes of
// a small empty item at the start of the track (comments mode 0), or as lines of the project's
// notes (mode 1, the default); mode 2 drops them. The mode and the comment list are in
// `writer()`.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace korrin::revrpp {

// Appends the comment's lines fit for REAPER's notes: tabs and every byte from 0x20 up kept,
// other control bytes dropped, a line of ">" written " >", trailing empty lines removed.
void comment_lines(std::string_view comment, std::vector<std::string>& lines);

// The last element of each track: resets the envelope settings (ACT 1, not armed), then in
// comments mode 0 writes the "Pro Tools comment" item of a track with a comment.
void write_comment_item(std::string& out, const std::string& name, const std::string& other,
                        std::uint32_t item_number);
void write_comment_item(std::FILE* file, const std::string& name, const std::string& other,
                        std::uint32_t item_number);

// The project's `<NOTES` block of track comments (mode 1, at least one comment).
void write_project_notes(std::string& out);
void write_project_notes(std::FILE* file);

}  // namespace korrin::revrpp
