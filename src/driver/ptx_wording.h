// Report wording tables: rules, read from tab-separated text files beside the program, that
// rewrite report lines without a new build, either whole lines or pieces within lines.
//
// A rule's pattern is a small template language, not a regular expression: literal text and
// three placeholders, {Q} a quoted string, {N} a number, {T} any text. A pattern written in
// regular-expression syntax gives a rule that never applies. The report writer loads the
// tables once, before it writes a line, and passes lines through reword_line; the folding of
// grouped notes rewords each note text it prints.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace korrin {

struct WordingPiece {
  enum Kind { Literal, Quoted, Number, Text } kind = Literal;
  std::string literal;  // the text a literal piece stands for
};

struct WordingRule {
  std::vector<WordingPiece> pieces;
  std::string replacement;
  bool within = false;  // "~": rewrites every piece of a line it matches
  bool never = false;   // the pattern is regular-expression syntax: the rule never applies

  // True when the pieces match the text from pos; a whole-line match must end at the text's
  // end. The captures (quoted strings, numbers and texts, in pattern order) and the end are
  // set on success. The first match in the search order wins: a number tries its longest end
  // first, a text its shortest.
  bool match(std::string_view text, std::size_t pos, bool whole, std::vector<std::string>& captures,
             std::size_t& end) const;
};

// The rules of the run, in load order: made empty on first use, kept until the program ends.
std::vector<WordingRule>& wording_rules();

// Appends the rules of one table text. Never fails: a line it cannot use is passed over.
void load_wording(std::string_view text);

// The line rewritten by the rules: the first whole-line rule that matches gives the result;
// otherwise every within-line rule in turn rewrites the pieces it matches. The line itself
// when no rule applies.
std::string reword_line(std::string_view line);

// The replacement with "$k" (the k-th capture) and "{k:one|many}" (one when the k-th capture
// reads as the number 1) filled in.
std::string fill_replacement(std::string_view replacement,
                             const std::vector<std::string>& captures);

}  // namespace korrin
