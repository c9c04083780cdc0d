// Module mmmarkers_notes: the project notes of a middle model, planned as comments.
#include "tempo/ptx_mmmarkers_notes.h"

#include <cstdint>
#include <map>
#include <optional>

#include "project/ptx_mmtext.h"
#include "project/ptx_mmtext_core.h"
#include "project/ptx_rpp.h"
#include "project/ptx_rpptracks.h"
#include "runtime/ptx_compat.h"
#include "runtime/ptx_sysutil.h"

namespace korrin {

namespace {

using CodePoints = std::vector<std::uint32_t>;

// Sorts a project's notes into track comments and into locations that carry the remaining text.
// plan_notes() makes the REAPER lines, and plan_notes_of_lines() takes the text of the notes block
// and looks each line up in a trie of track names. Lines that belong to no track are joined,
// trimmed and given to cut_notes_comments(), whose pieces become the numbered locations. Sizes are
// counted in UTF-8 bytes while cuts are made between code points, so no character is split.
constexpr std::string_view kName = "Project notes";

// The bytes a code point takes once encoded, so that text can be measured without encoding it:
// 0xe9 takes 2.
std::size_t utf8_size(std::uint32_t c) {
  if (c < 0x80) return 1;
  if (c < 0x800) return 2;
  if (c < 0x10000) return 3;
  return 4;
}

// Wider than only_ascii_space(): it also takes the controls 0x1c to 0x1f, the no-break space and
// the wide Unicode blanks.
bool is_space(std::uint32_t c) {
  return (c >= 0x09 && c <= 0x0d) || (c >= 0x1c && c <= 0x20) || c == 0x85 || c == 0xa0 ||
         c == 0x1680 || (c >= 0x2000 && c <= 0x200a) || c == 0x2028 || c == 0x2029 ||
         c == 0x202f || c == 0x205f || c == 0x3000;
}

// True for an empty text, which is how empty comments are dropped as well.
bool only_space(const CodePoints& text) {
  for (std::uint32_t c : text)
    if (!is_space(c)) return false;
  return true;
}

bool only_ascii_space(std::string_view text) {
  for (char c : text)
    if (c != '\t' && c != '\n' && c != '\v' && c != '\f' && c != '\r' && c != ' ') return false;
  return true;
}

// The track names as a trie, so that the longest name a line begins with is found in the
// length of that name, whatever the number of tracks.
class NameTrie {
 public:
  explicit NameTrie(const std::vector<std::string>& names) : nodes_(1) {
    for (std::size_t i = 0; i < names.size(); ++i) {
      std::size_t at = 0;
      for (unsigned char c : names[i]) {
        auto [it, added] = nodes_[at].next.try_emplace(c, nodes_.size());
        if (added) nodes_.emplace_back();
        at = it->second;
      }
      // Of equal names the first in track order counts.
      if (!nodes_[at].name) nodes_[at].name = i;
    }
  }

  // The track whose name, followed by ": ", the line begins with; the longest such name.
  std::optional<std::size_t> longest_prefix(std::string_view line) const {
    // The walk goes on after a match, and a later one replaces it. With tracks "Bass" and "Bass:
    // DI", the line "Bass: DI: loud" matches at 4 and again at 8, so the second track wins.
    std::optional<std::size_t> found;
    std::size_t at = 0;
    for (std::size_t pos = 0;; ++pos) {
      const Node& node = nodes_[at];
      // pos never passes line.size(), so substr cannot throw; at the end it gives an empty view,
      // which matches nothing.
      if (node.name && line.substr(pos, 2) == ": ") found = node.name;
      if (pos == line.size()) break;
      auto it = node.next.find(static_cast<unsigned char>(line[pos]));
      if (it == node.next.end()) break;
      at = it->second;
    }
    return found;
  }

 private:
  struct Node {
    // Children are held as indexes into nodes_, which stay right when the vector grows and moves
    // its nodes.
    std::map<unsigned char, std::size_t> next;
    std::optional<std::size_t> name;
  };
  // Node 0 is the root and stands for the empty prefix.
  std::vector<Node> nodes_;
};

// The text after the "|" of every line of the project's own <NOTES block.
std::vector<std::string> notes_lines(const std::vector<std::string>& lines) {
  std::vector<std::string> out;
  std::int64_t depth = 0;
  bool in_notes = false;
  TokenLine tokens;
  for (const std::string& raw : lines) {
    std::string_view line = raw;
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    if (!line.empty() && line.front() == '<') {
      line_tokens(line, tokens);
      // Tested before depth is raised, so only a block directly under the root counts; a <NOTES
      // block inside a track opens at depth 2 and is not taken. Any other opening line switches
      // the flag off.
      in_notes = depth == 1 && !tokens.empty() && tokens.front() == "<NOTES";
      ++depth;
    } else if (line == ">") {
      in_notes = false;
      --depth;
    } else if (in_notes && depth == 2 && !line.empty() && line.front() == '|') {
      // Blanks after the bar are kept, because the indent of continuation lines is looked for
      // later. The bar also keeps a note that begins with "<" or ">" from being taken for a block
      // line.
      out.emplace_back(line.substr(1));
    }
  }
  return out;
}

std::string join_lines(const std::vector<std::string>& lines) {
  std::string out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) out += '\n';
    out += lines[i];
  }
  return out;
}

std::string summary_of(const std::string& text, std::size_t comments) {
  std::uint64_t lines = 1;
  for (char c : text)
    if (c == '\n') ++lines;
  std::string out = compat::format("project: its notes (%lu line(s), %lu byte(s)) are written as ",
                                   lines, static_cast<std::uint64_t>(text.size()));
  const auto a = static_cast<std::uint64_t>(comments);
  if (a == 1) {
    out += "the comment of the memory location 'Project notes', which has no time";
  } else {
    out += compat::format(
        "the comments of %lu memory locations, 'Project notes 1 of %lu' to '%lu of %lu', which "
        "have no time: a Pro Tools comment holds at most 999 characters",
        a, a, a, a);
  }
  return out + " (Pro Tools' Window > Memory Locations)";
}

}  // namespace

std::vector<std::string> cut_notes_comments(std::string_view text) {
  // Decoding comes first, so a replacement character is counted at the size it will be written
  // with.
  const CodePoints chars = compat::utf8_decode(text);
  std::vector<CodePoints> closed;
  CodePoints pending;
  std::size_t pending_size = 0;
  auto close_pending = [&] {
    closed.push_back(std::move(pending));
    // A moved-from vector has no promised content, so it is cleared before it is used again.
    pending.clear();
    pending_size = 0;
  };
  std::size_t begin = 0;
  // The comparison includes chars.size() so that the text after the last line feed is handled too,
  // even when it is empty.
  while (begin <= chars.size()) {
    std::size_t end = begin;
    std::size_t size = 0;
    while (end < chars.size() && chars[end] != '\n') size += utf8_size(chars[end++]);
    // A line too long for one comment gives comments of its own, each as long as fits.
    std::size_t at = begin;
    // A line of 2500 ASCII characters gives two comments of 999 and leaves 502, which go on below
    // like a short line and can be joined by the lines after it.
    while (size >= kMostCommentBytes + 1) {
      std::size_t cut = at;
      std::size_t cut_size = 0;
      // The rest of the line is longer than the limit here, so the loop stops before cut reaches
      // the line's end.
      while (cut_size + utf8_size(chars[cut]) <= kMostCommentBytes)
        cut_size += utf8_size(chars[cut++]);
      // What was gathered before the long line is closed first, to keep the comments in the order
      // of the text.
      if (!pending.empty()) close_pending();
      closed.emplace_back(chars.begin() + static_cast<std::ptrdiff_t>(at),
                          chars.begin() + static_cast<std::ptrdiff_t>(cut));
      at = cut;
      size -= cut_size;
    }
    const auto line_begin = chars.begin() + static_cast<std::ptrdiff_t>(at);
    const auto line_end = chars.begin() + static_cast<std::ptrdiff_t>(end);
    // An empty pending comment takes the line without a line feed, so blank lines at a comment's
    // start vanish. Otherwise the line feed costs one byte: 600 pending and a line of 398 make 999
    // and fit, while a line of 399 starts a new comment.
    if (pending.empty()) {
      pending.assign(line_begin, line_end);
      pending_size = size;
    } else if (pending_size + 1 + size <= kMostCommentBytes) {
      pending.push_back('\n');
      pending.insert(pending.end(), line_begin, line_end);
      pending_size += 1 + size;
    } else {
      close_pending();
      pending.assign(line_begin, line_end);
      pending_size = size;
    }
    begin = end + 1;
  }
  if (!only_space(pending)) close_pending();
  std::vector<std::string> out;
  for (const CodePoints& comment : closed)
    if (!only_space(comment)) out.push_back(compat::utf8_encode(comment));
  return out;
}

namespace mmmarkers {

void plan_notes_of_lines(const std::vector<std::string>& lines, NotesPlan& out) {
  out = NotesPlan();
  const std::vector<std::string> names = track_names(lines);
  const NameTrie trie(names);
  std::map<std::size_t, std::size_t> comment_of;  // track -> index in out.track_comments
  constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  std::size_t current = kNone;                    // index in out.track_comments
  std::vector<std::string> plain;
  for (const std::string& line : notes_lines(lines)) {
    const std::optional<std::size_t> track = trie.longest_prefix(line);
    // Only a track's first line opens its comment. A later unindented line with the same track
    // name stays in the plain notes.
    if (track && comment_of.find(*track) == comment_of.end()) {
      const std::string& name = names[*track];
      comment_of[*track] = out.track_comments.size();
      current = out.track_comments.size();
      out.track_comments.emplace_back(name, line.substr(name.size() + 2));
    } else if (current != kNone && line.compare(0, 4, "    ") == 0) {
      // "Bass: DI" followed by "    amp later" gives the track Bass the comment "DI", a line feed
      // and "amp later".
      out.track_comments[current].second += "\n" + line.substr(4);
    } else {
      plain.push_back(line);
      // A plain line ends the track comment, so an indented line after it stays in the notes.
      current = kNone;
    }
  }
  std::string text = join_lines(plain);
  const std::size_t first = text.find_first_not_of('\n');
  text = first == std::string::npos ? std::string() : text.substr(first);
  // On an empty text the search gives npos, and npos + 1 is 0, so the erase does nothing.
  text.erase(text.find_last_not_of('\n') + 1);
  out.text = text;
  if (only_ascii_space(text)) return;
  const std::vector<std::string> comments = cut_notes_comments(text);
  const std::size_t a = comments.size();
  for (std::size_t k = 0; k < a; ++k) {
    const std::string name =
        a == 1 ? std::string(kName)
               : compat::format("Project notes %lu of %lu", static_cast<std::uint64_t>(k + 1),
                                static_cast<std::uint64_t>(a));
    out.locations.emplace_back(name, comments[k]);
  }
  // Text of no-break spaces alone passes the ASCII test above but leaves no comment, so the
  // summary stays empty then.
  if (a > 0) out.summary = summary_of(text, a);
}

bool plan_notes(std::string_view model, NotesPlan& out, std::string& error) {
  sysutil::TimedStage stage("mmmarkers:plan_notes");
  out = NotesPlan();
  std::string rpp;
  if (!mm2rpp(model, rpp, error, nullptr)) return false;
  const auto held_lines = shared_lines(rpp);
  const std::vector<std::string>& lines = *held_lines;
  // The notes are planned from the same kind of lines the other entry point takes, so both give
  // the same plan.
  plan_notes_of_lines(lines, out);
  return true;
}

}  // namespace mmmarkers
}  // namespace korrin
