// Report wording tables: the table reader, the pattern matcher and the rewording of lines.
//
// The tables are outside bytes (files anyone can put beside the program) and the lines they
// rewrite hold names taken from projects, so the matcher must stay fast on any input: it
// backtracks with its own stack rather than by recursion (a pattern may hold thousands of
// placeholders), and it remembers every state (piece, position) from which no match can
// follow, so that no state is explored twice.
#include "driver/ptx_wording.h"

#include <cstdint>
#include <unordered_set>

#include "runtime/ptx_compat.h"
#include "record/ptx_notes.h"

namespace korrin {

namespace {

constexpr char kWithinMark = '~';
// How long a reworded line may grow: this many times its length, and this many bytes more.
constexpr std::size_t kRewordGrowth = 16;
constexpr std::size_t kRewordSlack = 64 * 1024;
constexpr char kCommentMark = '#';
// Characters a backslash may escape in a pattern; any other after a backslash is
// regular-expression syntax.
constexpr std::string_view kEscapable = ".()[]{}+*?|^$\\/-'\" ";
// Characters that, unescaped, make a pattern regular-expression syntax.
constexpr std::string_view kRegexOnly = "()[]|*+?^$";

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool only_blanks(std::string_view line) {
  for (char c : line)
    if (c != ' ' && c != '\t') return false;
  return true;
}

// Splits a pattern column into pieces; false when it is regular-expression syntax.
bool parse_pattern(std::string_view pattern, std::vector<WordingPiece>& pieces) {
  std::string literal;
  auto close_literal = [&] {
    if (!literal.empty()) pieces.push_back({WordingPiece::Literal, std::move(literal)});
    literal.clear();
  };
  std::size_t i = 0;
  while (i < pattern.size()) {
    const char c = pattern[i];
    if (c == '\\') {
      if (i + 1 >= pattern.size() || kEscapable.find(pattern[i + 1]) == std::string_view::npos)
        return false;
      literal += pattern[i + 1];
      i += 2;
      continue;
    }
    if (c == '{') {
      const std::string_view three = pattern.substr(i, 3);
      WordingPiece::Kind kind = WordingPiece::Literal;
      if (three == "{Q}") kind = WordingPiece::Quoted;
      if (three == "{N}") kind = WordingPiece::Number;
      if (three == "{T}") kind = WordingPiece::Text;
      if (kind != WordingPiece::Literal) {
        close_literal();
        pieces.push_back({kind, std::string()});
        i += 3;
        continue;
      }
      if (i + 1 < pattern.size() && is_digit(pattern[i + 1])) return false;
    } else if (kRegexOnly.find(c) != std::string_view::npos) {
      return false;
    }
    literal += c;
    ++i;
  }
  close_literal();
  return true;
}

// The decimal value of a run of digits, saturating far above any capture count.
std::size_t digits_value(std::string_view digits) {
  std::size_t value = 0;
  for (char c : digits) {
    if (value > 1000000) return value;
    value = value * 10 + static_cast<std::size_t>(c - '0');
  }
  return value;
}

// True when the text, its leading spaces removed, begins with a number that is exactly 1:
// optional sign, digits with an optional fraction, an optional exponent.
bool reads_as_one(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  const std::size_t start = i;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  std::size_t digits = 0;
  while (i < text.size() && is_digit(text[i])) ++i, ++digits;
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && is_digit(text[i])) ++i, ++digits;
  }
  if (digits == 0) return false;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    std::size_t j = i + 1;
    if (j < text.size() && (text[j] == '+' || text[j] == '-')) ++j;
    if (j < text.size() && is_digit(text[j])) {
      while (j < text.size() && is_digit(text[j])) ++j;
      i = j;
    }
  }
  double value = 0;
  return compat::parse_float_whole(text.substr(start, i - start), value) && value == 1.0;
}

// One matching of a rule against one text, with the states known to fail. The memory of
// failed states holds for every start position in the same text, so a within-line scan keeps
// one Matcher for the whole line.
class Matcher {
 public:
  Matcher(const WordingRule& rule, std::string_view text, bool whole)
      : rule_(rule), text_(text), whole_(whole), text_fail_from_(rule.pieces.size(), npos) {}

  bool run(std::size_t start, std::vector<std::string>& captures, std::size_t& end) {
    stack_.clear();
    std::size_t piece = 0;
    std::size_t pos = start;
    for (;;) {
      if (piece == rule_.pieces.size()) {
        if (!whole_ || pos == text_.size()) {
          captures.clear();
          for (const Frame& f : stack_)
            if (rule_.pieces[f.piece].kind != WordingPiece::Literal)
              captures.emplace_back(text_.substr(f.pos, f.end - f.pos));
          end = pos;
          return true;
        }
      } else if (!known_to_fail(piece, pos)) {
        Frame frame = start_frame(piece, pos);
        if (next_end(frame)) {
          stack_.push_back(frame);
          piece = frame.piece + 1;
          pos = frame.end;
          continue;
        }
        mark_failed(piece, pos);
      }
      // Backtrack: the innermost frame with another end to try goes on from it.
      for (;;) {
        if (stack_.empty()) return false;
        Frame& top = stack_.back();
        if (next_end(top)) {
          piece = top.piece + 1;
          pos = top.end;
          break;
        }
        mark_failed(top.piece, top.pos);
        stack_.pop_back();
      }
    }
  }

 private:
  static constexpr std::size_t npos = std::string_view::npos;

  // A piece placed at a position, with the ends it has left to try.
  struct Frame {
    std::size_t piece = 0;
    std::size_t pos = 0;
    std::size_t tried = 0;         // ends tried so far
    std::size_t end = 0;           // the end being tried
    std::size_t digits_from = 0;   // a number: after its sign
    std::size_t digits_end = 0;    // a number: after its whole digits
    std::size_t fraction_end = 0;  // a number: after its fraction (digits_end when none)
  };

  Frame start_frame(std::size_t piece, std::size_t pos) const {
    Frame f;
    f.piece = piece;
    f.pos = pos;
    if (rule_.pieces[piece].kind == WordingPiece::Number) {
      std::size_t i = pos;
      if (i < text_.size() && (text_[i] == '+' || text_[i] == '-')) ++i;
      f.digits_from = i;
      while (i < text_.size() && is_digit(text_[i])) ++i;
      f.digits_end = i;
      f.fraction_end = i;
      if (i > f.digits_from && i + 1 < text_.size() && text_[i] == '.' && is_digit(text_[i + 1])) {
        i += 1;
        while (i < text_.size() && is_digit(text_[i])) ++i;
        f.fraction_end = i;
      }
    }
    return f;
  }

  // Sets the frame's next end to try; false when it has none left.
  bool next_end(Frame& f) {
    const WordingPiece& piece = rule_.pieces[f.piece];
    const std::size_t k = f.tried++;
    switch (piece.kind) {
      case WordingPiece::Literal:
        if (k > 0 || text_.substr(f.pos, piece.literal.size()) != piece.literal) return false;
        f.end = f.pos + piece.literal.size();
        return true;
      case WordingPiece::Quoted: {
        if (k > 0) return false;
        const std::size_t end = quoted_end(text_, f.pos);
        if (end == npos) return false;
        f.end = end;
        return true;
      }
      case WordingPiece::Number: {
        if (f.digits_end == f.digits_from) return false;
        // Longest first: each end inside the fraction, from its last digit down to its first,
        // then the end of the whole digits and each shorter run down to one digit.
        const std::size_t in_fraction =
            f.fraction_end > f.digits_end ? f.fraction_end - f.digits_end - 1 : 0;
        if (k < in_fraction) {
          f.end = f.fraction_end - k;
          return true;
        }
        const std::size_t j = k - in_fraction;
        if (j >= f.digits_end - f.digits_from) return false;
        f.end = f.digits_end - j;
        return true;
      }
      case WordingPiece::Text: {
        // Shortest first. Once a text piece failed from some position, it fails from every
        // later one (its ends there are ends it already tried), so no end at or past that
        // position is worth trying.
        const std::size_t end = f.pos + k;
        const std::size_t limit = text_fail_from_[f.piece];
        if (end > text_.size() || (limit != npos && end >= limit && f.pos < limit)) return false;
        f.end = end;
        return true;
      }
    }
    return false;
  }

  bool known_to_fail(std::size_t piece, std::size_t pos) const {
    if (rule_.pieces[piece].kind == WordingPiece::Text) {
      const std::size_t limit = text_fail_from_[piece];
      if (limit != npos && pos >= limit) return true;
    }
    return failed_.count(key(piece, pos)) != 0;
  }

  void mark_failed(std::size_t piece, std::size_t pos) {
    if (rule_.pieces[piece].kind == WordingPiece::Text) {
      std::size_t& limit = text_fail_from_[piece];
      if (limit == npos || pos < limit) limit = pos;
      return;
    }
    failed_.insert(key(piece, pos));
  }

  std::uint64_t key(std::size_t piece, std::size_t pos) const {
    return static_cast<std::uint64_t>(piece) * (static_cast<std::uint64_t>(text_.size()) + 1) + pos;
  }

  const WordingRule& rule_;
  std::string_view text_;
  bool whole_;
  std::vector<Frame> stack_;
  std::unordered_set<std::uint64_t> failed_;
  // For each text piece, the lowest position from which it is known to fail (npos: none).
  std::vector<std::size_t> text_fail_from_;
};

}  // namespace

bool WordingRule::match(std::string_view text, std::size_t pos, bool whole,
                        std::vector<std::string>& captures, std::size_t& end) const {
  if (never || pos > text.size()) return false;
  Matcher matcher(*this, text, whole);
  return matcher.run(pos, captures, end);
}

std::vector<WordingRule>& wording_rules() {
  static std::vector<WordingRule> rules;
  return rules;
}

void load_wording(std::string_view text) {
  std::size_t from = 0;
  while (from <= text.size()) {
    std::size_t stop = text.find('\n', from);
    if (stop == std::string_view::npos) stop = text.size();
    std::string_view line = text.substr(from, stop - from);
    from = stop + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (only_blanks(line) || line.front() == kCommentMark) continue;
    const std::size_t tab = line.find('\t');
    if (tab == std::string_view::npos) continue;
    std::string_view pattern = line.substr(0, tab);
    std::string_view replacement = line.substr(tab + 1);
    replacement = replacement.substr(0, replacement.find('\t'));
    WordingRule rule;
    if (!pattern.empty() && pattern.front() == kWithinMark) {
      rule.within = true;
      pattern.remove_prefix(1);
    }
    rule.replacement = std::string(replacement);
    if (!parse_pattern(pattern, rule.pieces)) {
      rule.pieces.clear();
      rule.never = true;
    }
    wording_rules().push_back(std::move(rule));
  }
}

std::string fill_replacement(std::string_view replacement,
                             const std::vector<std::string>& captures) {
  auto capture = [&captures](std::size_t k) -> const std::string* {
    return k >= 1 && k <= captures.size() ? &captures[k - 1] : nullptr;
  };
  std::string out;
  std::size_t i = 0;
  const std::size_t n = replacement.size();
  while (i < n) {
    const char c = replacement[i];
    if (c == '$' && i + 1 < n && is_digit(replacement[i + 1])) {
      std::size_t j = i + 1;
      while (j < n && is_digit(replacement[j])) ++j;
      if (const std::string* text = capture(digits_value(replacement.substr(i + 1, j - i - 1))))
        out += *text;
      i = j;
      continue;
    }
    if (c == '{') {
      std::size_t j = i + 1;
      while (j < n && is_digit(replacement[j])) ++j;
      if (j > i + 1 && j < n && replacement[j] == ':') {
        const std::size_t close = replacement.find('}', j + 1);
        const std::size_t bar = replacement.find('|', j + 1);
        if (close != std::string_view::npos && bar < close) {
          const std::string* text = capture(digits_value(replacement.substr(i + 1, j - i - 1)));
          // The chosen text may use its captures too ("{1:one file|$1 files}"); it holds no
          // "}", so no form of this kind completes inside it.
          const std::string_view chosen = text != nullptr && reads_as_one(*text)
                                              ? replacement.substr(j + 1, bar - j - 1)
                                              : replacement.substr(bar + 1, close - bar - 1);
          out += fill_replacement(chosen, captures);
          i = close + 1;
          continue;
        }
      }
    }
    out += c;
    ++i;
  }
  return out;
}

std::string reword_line(std::string_view line) {
  const std::vector<WordingRule>& rules = wording_rules();
  std::vector<std::string> captures;
  std::size_t end = 0;
  for (const WordingRule& rule : rules) {
    if (rule.within || rule.never) continue;
    if (rule.match(line, 0, true, captures, end))
      return fill_replacement(rule.replacement, captures);
  }
  // A table's within-line rules apply in turn, and a replacement may repeat what it captured,
  // so a few rules could multiply a line's length without bound: a rule whose result would pass
  // the cap is passed over (the line stays as the rules before it left it).
  const std::size_t cap = kRewordGrowth * line.size() + kRewordSlack;
  std::string text(line);
  for (const WordingRule& rule : rules) {
    if (!rule.within || rule.never || rule.pieces.empty()) continue;
    Matcher matcher(rule, text, false);
    std::string next;
    std::size_t pos = 0;
    bool too_long = false;
    while (pos < text.size() && !too_long) {
      if (matcher.run(pos, captures, end) && end > pos) {
        next += fill_replacement(rule.replacement, captures);
        pos = end;
      } else {
        next += text[pos];
        ++pos;
      }
      too_long = next.size() > cap;
    }
    if (!too_long) text = std::move(next);
  }
  return text;
}

}  // namespace korrin
