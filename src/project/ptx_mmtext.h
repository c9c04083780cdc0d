// Module mmtext: the small text tools on which the middle-model conversion and the planners
// read REAPER and model texts: line lists (with a memo for large texts), raw tokens, words,
// the root line's tag, the emission of an element tree back into lines, base64 encoding and
// the comma-separated hex lists of VST_WRAPPER lines.
//
// Texts are byte strings, never decoded. A line list holds one line of a text per entry, each
// with its own line end; joining the entries gives the text back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace korrin {

// Appends the text's lines to the list (nothing is removed from it). A text of 64 KiB or more
// goes through a process-wide memo of the last two such texts, so repeated splits of the same
// large text cost one comparison and one copy.
void split_lines(std::string_view text, std::vector<std::string>& lines);
// The text's lines as split_lines gives them, shared: a large text's are the memo's own (no copy
// of a line), and they stay as they are for their holder when another text is split.
std::shared_ptr<const std::vector<std::string>> shared_lines(std::string_view text);

namespace mmtext {

// Appends the text's lines, cut after every LF (each keeps its LF and any CR before it; a
// non-empty last piece is a line). When the list is empty, room is reserved first.
void lines_of(std::string_view text, std::vector<std::string>& lines);

// The line's tokens with their quote characters kept: blanks are space and tab, a CR or LF
// where a token could begin ends the line, a quoted token runs to and includes the next same
// quote (or to the end). The list is emptied first.
void raw_tokens(std::string_view line, std::vector<std::string>& tokens);
// The start and end of the line's n-th raw token (from 0) as raw_tokens cuts it; false when the
// line has fewer tokens.
bool raw_token_span(std::string_view line, std::size_t n, std::size_t& start, std::size_t& end);

// The first word of the line (bytes other than space, tab, CR, LF), or the empty text.
std::string first_word(std::string_view line);
// The n-th word (from 0), or the empty text when the line has fewer words.
std::string nth_word(std::string_view line, std::size_t n);

// The offsets [start, end) of the line's first word, past a leading byte-order mark, and the
// line end to write after a rebuilt root line ("\r\n" when the line ends so, else "\n").
void root_tag_span(std::string_view line, std::size_t& start, std::size_t& end,
                   std::string& line_end);

// A node of the model's layout: one line, or a block from its first line to its closing line.
struct ElementTree {
  bool is_block = false;
  std::size_t first = 0;    // index into the line list
  std::size_t closing = 0;  // index into the line list, for a block only
  std::vector<ElementTree> children;
};

// Appends the line without its first 2n bytes and gives true when they are all spaces; else
// sets the error "a line not indented under its middle-model block (<first word>)".
bool dedent_line(std::string_view line, std::size_t n, std::vector<std::string>& out,
                 std::string& error);
// Appends the node's lines (a block: its first line, its children, its closing line), each
// without n levels of two-space indent. Stops with false at the first line lacking the indent;
// lines appended before it stay.
bool emit_element(const std::vector<std::string>& lines, const ElementTree& node, std::size_t n,
                  std::vector<std::string>& out, std::string& error);

// Base64 of RFC 4648, standard alphabet, "=" padding, no line breaks.
std::string base64_encode(std::string_view bytes);

// A text of comma-separated lower-case hex numbers without leading zeros, at most 1,023 of
// them; the empty text is the empty list. False when the text is not such a list.
bool parse_hex_list(std::string_view text, std::vector<std::uint64_t>& values);
// The values in that form, joined by ",".
std::string format_hex_list(const std::vector<std::uint64_t>& values);

}  // namespace mmtext
}  // namespace korrin
