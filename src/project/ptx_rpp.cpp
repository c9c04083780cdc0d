// Module rpp: the section tree reader read_rpp and the two project-line tokenizers.
//
// The reader keeps its open sections on an explicit stack and the tree frees itself without
// recursion: a project is outside input, and a text of millions of nested "<" lines must give
// a clear answer, not exhaust the program's stack.
#include "project/ptx_rpp.h"

#include "project/ptx_mmtext.h"

namespace korrin {

namespace {
constexpr const char* kTwoProjects =
    "not a readable REAPER project (holds more than one project)";
constexpr const char* kStrayClose =
    "not a readable REAPER project (damaged: a section closes that was never opened)";
constexpr const char* kNoHeader =
    "not a REAPER project (does not begin with REAPER's project header)";
constexpr const char* kUnfinished =
    "not a readable REAPER project (no REAPER project header, or ends partway through)";
constexpr std::string_view kRootName = "REAPER_PROJECT";
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\x0b' || c == '\x0c'; }

std::string_view strip_blanks_view(std::string_view s) {
  std::size_t b = 0;
  std::size_t e = s.size();
  while (b < e && is_blank(s[b])) ++b;
  while (e > b && is_blank(s[e - 1])) --e;
  return s.substr(b, e - b);
}

// Makes a section from its opening line (the line without its "<").
std::unique_ptr<RppNode> open_section(std::string_view rest) {
  auto node = std::make_unique<RppNode>();
  section_head(rest, node->name, node->args);
  return node;
}
}  // namespace

SectionGrammar::Step SectionGrammar::fail(const char* text) {
  error_ = text;
  return Step::fail;
}

SectionGrammar::Step SectionGrammar::take(std::string_view line) {
  if (line.empty()) return Step::skip;
  if (line[0] == '<') {
    const bool at_top = depth_ == 0;
    if (at_top && root_seen_) return fail(kTwoProjects);
    root_seen_ = true;
    ++depth_;
    return at_top ? Step::open_root : Step::open;
  }
  if (line == ">") {
    if (depth_ == 0) return fail(kStrayClose);
    --depth_;
    return Step::close;
  }
  if (depth_ == 0) {
    // REAPER may leave NUL bytes after the root's closing line; nothing else may follow it.
    if (root_seen_ && line.find_first_not_of('\0') == std::string_view::npos) return Step::skip;
    return fail(kNoHeader);
  }
  return line[0] == '|' ? Step::skip : Step::line;
}

bool SectionGrammar::finish(std::string_view root_name) {
  if (root_seen_ && root_name == kRootName && depth_ == 0) return true;
  error_ = kUnfinished;
  return false;
}

std::size_t SectionGrammar::mark_length(std::string_view text) {
  return text.substr(0, 3) == kByteOrderMark ? 3 : 0;
}

void section_head(std::string_view rest, std::string& name, std::vector<std::string>& args) {
  TokenLine tokens;
  split_tokens(rest, tokens);
  if (tokens.empty()) return;
  name = std::move(tokens.front());
  args.assign(std::make_move_iterator(tokens.begin() + 1), std::make_move_iterator(tokens.end()));
}

RppNode::~RppNode() {
  // Detach every descendant into one list before any of them is destroyed, so each node dies
  // with no children of its own and destruction never recurses.
  std::vector<std::unique_ptr<RppNode>> pending = std::move(children);
  while (!pending.empty()) {
    std::unique_ptr<RppNode> node = std::move(pending.back());
    pending.pop_back();
    for (auto& child : node->children) pending.push_back(std::move(child));
    node->children.clear();
  }
}

const TokenLine* RppNode::find_line(std::string_view keyword) const {
  for (const TokenLine& line : lines)
    if (!line.empty() && line.front() == keyword) return &line;
  return nullptr;
}

void split_tokens(std::string_view line, TokenLine& tokens) {
  tokens.clear();
  std::size_t i = 0;
  const std::size_t n = line.size();
  while (i < n) {
    const char c = line[i];
    if (c == ' ' || c == '\t') {
      ++i;
    } else if (is_token_quote(c)) {
      const std::size_t close = line.find(c, i + 1);
      if (close == std::string_view::npos) {
        tokens.emplace_back(line.substr(i + 1));
        return;
      }
      tokens.emplace_back(line.substr(i + 1, close - i - 1));
      i = close + 1;
    } else {
      std::size_t end = i;
      while (end < n && line[end] != ' ' && line[end] != '\t') ++end;
      tokens.emplace_back(line.substr(i, end - i));
      i = end;
    }
  }
}

void line_tokens(std::string_view line, TokenLine& tokens) {
  mmtext::raw_tokens(line, tokens);
  for (std::string& t : tokens) {
    if (t.empty() || !is_token_quote(t.front())) continue;
    if (t.size() >= 2 && t.back() == t.front()) t.pop_back();
    t.erase(0, 1);
  }
}

std::unique_ptr<RppNode> read_rpp(std::string& text, std::string& error) {
  text.erase(0, SectionGrammar::mark_length(text));
  const std::string_view all(text);
  std::unique_ptr<RppNode> root;
  std::vector<RppNode*> open;
  SectionGrammar grammar;
  std::size_t pos = 0;
  bool more = true;
  while (more) {
    // One line: up to CR, LF or CR LF; the piece after the last line end is a line too.
    std::size_t end = all.find_first_of("\r\n", pos);
    std::size_t next;
    if (end == std::string_view::npos) {
      end = all.size();
      next = end;
      more = false;
    } else {
      next = end + 1;
      if (all[end] == '\r' && next < all.size() && all[next] == '\n') ++next;
    }
    const std::string_view line = strip_blanks_view(all.substr(pos, end - pos));
    pos = next;
    switch (grammar.take(line)) {
      case SectionGrammar::Step::skip:
        break;
      case SectionGrammar::Step::open_root:
        root = open_section(line.substr(1));
        open.push_back(root.get());
        break;
      case SectionGrammar::Step::open: {
        std::unique_ptr<RppNode> node = open_section(line.substr(1));
        RppNode* raw = node.get();
        open.back()->children.push_back(std::move(node));
        open.push_back(raw);
        break;
      }
      case SectionGrammar::Step::close:
        open.pop_back();
        break;
      case SectionGrammar::Step::line: {
        RppNode* node = open.back();
        node->lines.emplace_back();
        split_tokens(line, node->lines.back());
        break;
      }
      case SectionGrammar::Step::fail:
        error = grammar.error();
        return nullptr;
    }
  }
  if (!grammar.finish(root ? std::string_view(root->name) : std::string_view())) {
    error = grammar.error();
    return nullptr;
  }
  return root;
}

std::string region_end_line(std::string_view indent, std::string_view id,
                            std::string_view position, std::string_view tail) {
  std::string out;
  out.reserve(indent.size() + id.size() + position.size() + tail.size() + 16);
  out.append(indent).append("MARKER ").append(id).append(" ").append(position);
  out.append(" \"\" 1").append(tail);
  return out;
}

}  // namespace korrin
