// Module rpp: the REAPER project text as a tree of sections, and the two tokenizers that cut a
// project line into tokens.
//
// A line whose first character is "<" opens a section, a line that is only ">" closes the
// innermost one, and every other line is a line of tokens of the innermost open section.
// read_project parses the project with read_rpp for its sample rate and every item's audio
// files; the report writer for the audio kinds. Texts are bytes, never decoded.
#pragma once

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace korrin {

using TokenLine = std::vector<std::string>;

// One audio file of an item.
struct ItemFile {
  std::uint64_t item = 0;  // the item's number among all items of all tracks, from 0
  std::string path;        // as the project writes it
  bool first = false;      // the first file collected for that item
};

// One section of the project. A node owns its children; the tree keeps the order of the
// lines among themselves and of the children among themselves, not their interleaving.
struct RppNode {
  std::string name;                               // first token of the opening line, no "<"
  std::vector<std::string> args;                  // the other tokens of the opening line
  std::vector<TokenLine> lines;                   // the section's own plain lines, in order
  std::vector<std::unique_ptr<RppNode>> children; // sections opened directly inside

  RppNode() = default;
  RppNode(const RppNode&) = delete;
  RppNode& operator=(const RppNode&) = delete;
  // Frees the subtree without recursion, so a deeply nested project cannot exhaust the stack.
  ~RppNode();

  // The first non-empty line whose first token equals the keyword, or null.
  const TokenLine* find_line(std::string_view keyword) const;
  // Appends each audio kind ("WAV", "AIFF", "MP3", ...) of the file sources below the node
  // that is not in the list yet, in the order of a depth-first walk.
  void source_kinds(std::vector<std::string>& kinds) const;
  // Appends the WAVE files of an item node's sources (also those wrapped in another source),
  // each with the item number and the first flag, which is cleared after the first file.
  void item_files(std::uint64_t item, bool& first, std::vector<ItemFile>& files) const;
};

// The project's root section ("REAPER_PROJECT"), or null with the error text set to one of the
// four fixed texts. A leading UTF-8 byte-order mark is removed from the caller's text.
std::unique_ptr<RppNode> read_rpp(std::string& text, std::string& error);

// The three characters a project quotes a token with: a quoted token runs to the next same one.
inline constexpr char kTokenQuotes[] = {'"', '\'', '`'};
inline bool is_token_quote(char c) {
  return std::find(std::begin(kTokenQuotes), std::end(kTokenQuotes), c) != std::end(kTokenQuotes);
}

// The tokens of a line for the whole-project readers: blanks are space and tab only; a quoted
// token loses its quotes and may be directly followed by another token. The list is cleared.
void split_tokens(std::string_view line, TokenLine& tokens);
// The tokens of a line for the line-by-line readers: as mmtext::raw_tokens (a CR or LF ends
// the line), then each token's enclosing quotes are removed. The list is cleared.
void line_tokens(std::string_view line, TokenLine& tokens);

// The section grammar both project readers (read_rpp and mmmidi::parse) follow, fed one line at
// a time with its blanks stripped: a line beginning "<" opens a section (the first one at the
// top the root), a line that is only ">" closes the innermost, a line beginning "|" and an empty
// line are passed over, and every other line belongs to the innermost open section; after the
// root has closed, a line of NUL bytes only (REAPER leaves them at the end of a file) is passed
// over too. A fault is one of the four fixed texts.
class SectionGrammar {
 public:
  enum class Step { skip, open_root, open, close, line, fail };
  // The step of the next line; fail with error() set for a second root, a ">" with no section
  // open or a line outside every section.
  Step take(std::string_view line);
  // After the last line, given the root's name (empty when there is none): true when the
  // project was one closed "REAPER_PROJECT" section; false with error() set otherwise.
  bool finish(std::string_view root_name);
  const char* error() const { return error_; }
  // 3 when the text begins with a UTF-8 byte-order mark, which the readers pass over; else 0.
  static std::size_t mark_length(std::string_view text);

 private:
  Step fail(const char* text);
  std::size_t depth_ = 0;
  bool root_seen_ = false;
  const char* error_ = nullptr;
};

// The name (the first token, without "<") and the other tokens of a section's opening line,
// given without its "<"; both stay empty for a line of no token.
void section_head(std::string_view rest, std::string& name, std::vector<std::string>& args);

// The second MARKER line of a region's pair: indent + "MARKER " + id + " " + position +
// " \"\" 1" + tail.
std::string region_end_line(std::string_view indent, std::string_view id,
                            std::string_view position, std::string_view tail);

}  // namespace korrin
