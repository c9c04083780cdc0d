// Module revrpp (comments and project notes).
#include "write/ptx_revrpp_comments.h"

#include "base/ptx_revutil_text.h"
#include "write/ptx_revrpp_lines.h"
#include "write/ptx_revrpp_state.h"

namespace korrin::revrpp {

// Turns track comments into REAPER notes text, placed according to `comments_mode` in the shared
// writer state: an item on the track itself or one block for the whole project. Both writers split
// the comment through this function and put "|" before each line it returns. Carriage returns are
// dropped, so "a\r\nb" gives "a" and "b".
void comment_lines(std::string_view comment, std::vector<std::string>& lines) {
  const std::size_t first = lines.size();
  std::string line;
  auto finish = [&] {
    if (line == ">") line = " >";
    lines.push_back(std::move(line));
    line.clear();
  };
  for (char ch : comment) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == '\t' || c >= 0x20) {
      line += ch;
    } else if (c == '\n') {
      finish();
    }
  }
  // The text after the last newline has no newline to finish it, so it is pushed here. An empty
  // comment pushes one empty line, which the trim removes without touching lines the caller
  // already had.
  finish();
  while (lines.size() > first && lines.back().empty()) lines.pop_back();
}

void write_comment_item(std::string& out, const std::string& name, const std::string& other,
                        std::uint32_t item_number) {
  WriterState& st = writer();
  // Reset before any return, so that a track without a comment, or another mode, still leaves the
  // defaults for the next envelope_to call.
  st.envelope_active = 1;
  st.envelope_arm = false;
  if (st.comments_mode != 0) return;
  const ptxread::TrackView* view = track_view_of(name, other);
  if (view == nullptr || view->comment.empty()) return;
  appendf(out,
          "    <ITEM\n      POSITION 0\n      SNAPOFFS 0\n      LENGTH 2\n      LOOP 0\n"
          "      ALLTAKES 0\n      FADEIN 1 0 0 1 0 0 0\n      FADEOUT 1 0 0 1 0 0 0\n"
          "      MUTE 0 0\n      IGUID %s\n      NAME \"Pro Tools comment\"\n      <NOTES\n",
          revutil::guid_text(item_number + 0x7C000000u).c_str());
  std::vector<std::string> lines;
  comment_lines(view->comment, lines);
  for (const std::string& line : lines) appendf(out, "        |%s\n", line.c_str());
  out += "      >\n    >\n";
  st.comment_items += 1;
}

void write_comment_item(std::FILE* file, const std::string& name, const std::string& other,
                        std::uint32_t item_number) {
  std::string text;
  write_comment_item(text, name, other, item_number);
  write_text(file, text);
}

void write_project_notes(std::string& out) {
  const WriterState& st = writer();
  if (st.comments_mode != 1 || st.project_comments.empty()) return;
  out += "  <NOTES 0 2\n";
  // With track "Vox" and comment "a\nb" the lines are "|Vox: a" and "|    b". A comment of nothing
  // but newlines yields no lines, so its track name is not written either.
  for (const auto& [track, comment] : st.project_comments) {
    std::vector<std::string> lines;
    comment_lines(comment, lines);
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (i == 0) {
        // The track's name as its NAME line writes it: no byte in it ends or breaks the line.
        appendf(out, "    |%s%s%s\n", revutil::line_safe_text(track).c_str(), ": ", lines[i].c_str());
      } else {
        appendf(out, "    |%s%s%s\n", "    ", "", lines[i].c_str());
      }
    }
  }
  out += "  >\n";
}

void write_project_notes(std::FILE* file) {
  std::string text;
  write_project_notes(text);
  write_text(file, text);
}

}  // namespace korrin::revrpp
