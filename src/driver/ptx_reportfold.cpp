// Folding and grouping report lines: note shapes and groups, wrapping, plurals.
#include "driver/ptx_reportfold.h"

#include <algorithm>
#include <map>
#include <set>

#include "runtime/ptx_compat.h"
#include "driver/ptx_wording.h"

namespace korrin {

namespace {

// wrap_words counts the space it puts after each word, so its text ends by column 79; wrap_list
// leaves that space out and may fill all 80.
constexpr std::size_t kReportWidth = 80;
// A deeply indented line continues no further right than this, which leaves its words at least 40
// columns.
constexpr std::size_t kMaxContinuationIndent = 40;

// Lines that name files stay whole at any length.
constexpr std::string_view kWholeLinePrefixes[] = {"source   ", "output   ", "details  ",
                                                   "report     "};

// Words before which a number is a number and not a count.
constexpr std::string_view kNumberedWords[] = {"track",   "bar",    "band",    "lane",  "take",
                                               "channel", "output", "outputs", "input", "inputs",
                                               "slot",    "group",  "number"};

// The plural form is the lookup key and is compared whole and case-sensitively, so "Are" or
// "areas" is left alone.
struct VerbPair {
  std::string_view plural;
  std::string_view singular;
};
constexpr VerbPair kVerbs[] = {
    {"are", "is"},       {"were", "was"},   {"have", "has"}, {"play", "plays"},
    {"take", "takes"},   {"hold", "holds"}, {"do", "does"},  {"sound", "sounds"},
    {"start", "starts"}, {"run", "runs"},   {"lie", "lies"}, {"begin", "begins"},
    {"come", "comes"},
};

// The number of members goes between the two parts: " (the first of 12 such lines; ...".
constexpr std::string_view kFirstOfSuffix1 = " (the first of ";
constexpr std::string_view kFirstOfSuffix2 =
    " such lines; each, with its own values, is listed in the details file)";

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// The width of a text on the page: its characters (UTF-8 code points), not its bytes.
std::size_t characters(std::string_view text) {
  // A byte of the form 10xxxxxx continues a character and adds nothing, so a two-byte "é" counts
  // as 1.
  std::size_t n = 0;
  for (char c : text) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
  return n;
}

bool has_non_space(std::string_view line) {
  return line.find_first_not_of(' ') != std::string_view::npos;
}

void drop_trailing_spaces(std::string& line) {
  while (!line.empty() && line.back() == ' ') line.pop_back();
}

bool starts_with(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

// The start of the run of word characters that ends at end.
std::size_t word_start(std::string_view text, std::size_t end) {
  // When the character before end is no word character, the result is end itself and the caller
  // sees an empty word.
  std::size_t start = end;
  while (start > 0 && is_word_char(text[start - 1])) --start;
  return start;
}

bool all_digits(std::string_view word) {
  if (word.empty()) return false;
  for (char c : word)
    if (!is_digit(c)) return false;
  return true;
}

// The count before the noun that begins at noun_start, as [start, end) of the text; false when
// there is none. Up to two words beginning with a letter may stand between count and noun.
bool find_count(std::string_view text, std::size_t noun_start, std::size_t& count_start,
                std::size_t& count_end) {
  // Walks left word by word. In "3 audio track(s)" the noun begins at 8; "audio" at [2, 7) is
  // skipped, then "3" is found and the count is [0, 1).
  std::size_t skipped = 0;
  std::size_t before = noun_start;  // the position after the space that must precede a word
  for (;;) {
    if (before == 0 || text[before - 1] != ' ') return false;
    const std::size_t end = before - 1;
    const std::size_t start = word_start(text, end);
    const std::string_view word = text.substr(start, end - start);
    if (all_digits(word)) {
      // A point is no word character, so "2.5 second(s)" gives the word "5" here. That is only the
      // tail of a decimal and must not be taken for a count.
      if (start > 0 && text[start - 1] == '.') return false;
      count_start = start;
      count_end = end;
      return true;
    }
    // The word is empty after punctuation or a double space, as in "3, track(s)". A word such as
    // "-5" or "16th" begins with no letter and ends the search too.
    if (word.empty() || !is_letter(word.front())) return false;
    if (skipped == 2 || start == 0) return false;
    ++skipped;
    before = start;
  }
}

// True when the text before the count ends with a numbered word and a space.
bool after_numbered_word(std::string_view text, std::size_t count_start) {
  // In "track 3 item(s)" the 3 names a track and does not count items, so the caller leaves the
  // "(s)" standing. A count at the start of the text or after "(" has no such word before it.
  if (count_start == 0 || text[count_start - 1] != ' ') return false;
  const std::size_t end = count_start - 1;
  const std::string_view word = text.substr(word_start(text, end), end - word_start(text, end));
  for (std::string_view numbered : kNumberedWords)
    if (word == numbered) return true;
  return false;
}

// After the count 1: the plural verb that follows the noun, at pos, becomes singular.
void singular_verb(std::string& text, std::size_t pos) {
  // The step is one less than the length of " that " or " which ", so pos lands on the space
  // before the verb, which the next check requires. "1 track that are" thus becomes "1 track that
  // is".
  if (starts_with(std::string_view(text).substr(pos), " that "))
    pos += 5;
  else if (starts_with(std::string_view(text).substr(pos), " which "))
    pos += 6;
  if (pos >= text.size() || text[pos] != ' ') return;
  const std::size_t start = pos + 1;
  std::size_t end = start;
  while (end < text.size() && is_word_char(text[end])) ++end;
  const std::string_view verb = std::string_view(text).substr(start, end - start);
  for (const VerbPair& pair : kVerbs) {
    if (verb == pair.plural) {
      // verb is a view into text and may dangle once text is changed, so nothing reads it after
      // this and the function returns.
      text.replace(start, end - start, pair.singular);
      return;
    }
  }
}

// The length of the UTF-8 sequence a lead byte announces (0 for a byte that leads none).
std::size_t sequence_length(unsigned char lead) {
  // Continuation bytes, 0xC0, 0xC1 and values above 0xF4 can begin no valid sequence and fall
  // through to 0. Callers must handle that 0 as a malformed byte.
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  return 0;
}

}  // namespace

bool is_word_char(char c) {
  return is_letter(c) || is_digit(c) || c == '_' || c == '-' || c == '/';
}

std::string shown_name(std::string_view name, std::size_t max) {
  // Every byte of the name shows as at least one byte, so its first max bytes, and the rest of
  // a character that begins among them, give all that fits.
  const std::string quoted = compat::repr_os_str(name.substr(0, max + 3));
  // Takes off the quote at each end, which is not part of what the console shows.
  const std::string_view shown = std::string_view(quoted).substr(1, quoted.size() - 2);
  std::string out;
  std::size_t i = 0;
  while (i < shown.size()) {
    std::size_t unit = 1;
    if (shown[i] == '\\' && i + 1 < shown.size()) {
      const char kind = shown[i + 1];
      unit = kind == 'x' ? 4 : kind == 'u' ? 6 : kind == 'U' ? 10 : 2;
    } else {
      unit = std::max<std::size_t>(1, sequence_length(static_cast<unsigned char>(shown[i])));
    }
    // Keeps a unit at the end of the text from reaching past it.
    unit = std::min(unit, shown.size() - i);
    // Stops at the first unit that does not fit and tries no shorter one after it, so the result
    // stays a prefix of the shown name.
    if (out.size() + unit > max) break;
    out.append(shown.substr(i, unit));
    i += unit;
  }
  return out;
}

std::string utf8_cut(std::string_view text, std::size_t max) {
  if (text.size() <= max) return std::string(text);
  auto continuation = [&text](std::size_t i) {
    return (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80;
  };
  // A byte at max that begins a character means the cut already falls between two characters.
  if (!continuation(max)) return std::string(text.substr(0, max));
  // The byte at the cut continues a character: cut before that character when it began at
  // most three bytes earlier and runs past the cut.
  std::size_t lead = max;
  // For "aé" (3 bytes) and max 2, the byte at 2 continues a character, so lead steps back to 1.
  // The sequence there is 2 long and 1 + 2 passes 2, so only "a" is returned.
  for (int steps = 0; steps < 3 && lead > 0 && continuation(lead); ++steps) --lead;
  const std::size_t length = sequence_length(static_cast<unsigned char>(text[lead]));
  if (!continuation(lead) && length > 0 && lead + length > max)
    return std::string(text.substr(0, lead));
  // Reached for malformed bytes, where no character spans the cut; the plain byte cut then loses
  // nothing more.
  return std::string(text.substr(0, max));
}

std::string utf8_fit(std::string_view text, std::size_t width) {
  std::string out;
  std::size_t characters = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const bool starts = (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80;
    // The limit is tested only where a character begins, so the remaining bytes of the last
    // character that fits are still copied.
    if (starts && characters == width) break;
    if (starts) ++characters;
    out += text[i];
  }
  // characters cannot pass width in the loop above, so this unsigned subtraction does not wrap
  // round.
  out.append(width - characters, ' ');
  return out;
}

// Notes are grouped by comparing these shapes. "'Lead' moved by -2.50 at bar 12" gives "Q moved by
// N at bar N".
std::string note_shape(std::string_view text) {
  std::string shape;
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c == '\'' || c == '"') {
      const std::size_t end = quoted_end(text, i);
      // A quote mark for which no end is found, such as an apostrophe, falls through and is copied
      // as an ordinary character.
      if (end != std::string_view::npos) {
        shape += 'Q';
        i = end;
        continue;
      }
    }
    // The sign belongs to the number, so "-3" and "3" have the same shape. A range such as "4-7"
    // therefore becomes "NN".
    const bool signed_digit =
        (c == '+' || c == '-') && i + 1 < text.size() && is_digit(text[i + 1]);
    if (is_digit(c) || signed_digit) {
      std::size_t j = i + 1;
      while (j < text.size() && is_digit(text[j])) ++j;
      // A point joins the number only when a digit follows, so the full stop in "bar 12." stays in
      // the shape as "N.".
      if (j + 1 < text.size() && text[j] == '.' && is_digit(text[j + 1])) {
        j += 1;
        while (j < text.size() && is_digit(text[j])) ++j;
      }
      shape += 'N';
      i = j;
      continue;
    }
    shape += c;
    ++i;
  }
  return shape;
}

void group_notes(const std::vector<NotePlace>& notes, std::vector<NoteGroup>& groups) {
  std::map<std::string, std::size_t> by_shape;  // this call's groups only
  for (const NotePlace& note : notes) {
    NoteMember member;
    split_track_label(note.place, member.label, member.rest);
    member.text = note.text;
    const std::string shape = note_shape(note.text);
    auto found = by_shape.find(shape);
    if (found == by_shape.end()) {
      // Stores the position the new group is about to take. An index stays valid when groups grows
      // and moves its elements, where a pointer would not.
      found = by_shape.emplace(shape, groups.size()).first;
      groups.push_back({note.text, {}});
    }
    groups[found->second].members.push_back(std::move(member));
  }
}

void fold_report_lines(const NoteGroup& group, std::string_view indent,
                       std::vector<std::string>& lines) {
  const std::string in(indent);
  // A lone note needs no heading or list of places: its place becomes the prefix of its own text.
  if (group.members.size() == 1) {
    const NoteMember& m = group.members.front();
    const std::string label = m.label.empty() ? m.rest : m.label + m.rest;
    wrap_words(converter_named(reword_line(m.text)), in + label + ": ", in + "  ", kReportWidth,
               lines);
    return;
  }
  std::string heading = converter_named(reword_line(group.text));
  // The views point into the group's members, which outlive this set.
  std::set<std::string_view> texts;
  for (const NoteMember& m : group.members) texts.insert(m.text);
  // When all texts are equal the heading is true of every place, and no pointer to the details
  // file is needed.
  if (texts.size() > 1)
    heading += std::string(kFirstOfSuffix1) + compat::str_u64(group.members.size()) +
               std::string(kFirstOfSuffix2);
  wrap_words(heading, in, in + "  ", kReportWidth, lines);

  // What one track label has gathered: its distinct places, and how many of these name an item or
  // a lane.
  struct LabelPlaces {
    std::string label;
    std::set<std::string> rests;
    std::int64_t items = 0;
    std::int64_t lanes = 0;
  };
  // The vector keeps the labels in the order they first appear; the map only finds a label's index
  // in it.
  std::vector<LabelPlaces> labelled;
  std::map<std::string, std::size_t> label_index;
  std::vector<std::string> unlabelled;
  std::set<std::string> unlabelled_seen;
  for (const NoteMember& m : group.members) {
    if (m.label.empty()) {
      if (unlabelled_seen.insert(m.rest).second) unlabelled.push_back(m.rest);
      continue;
    }
    auto found = label_index.find(m.label);
    if (found == label_index.end()) {
      found = label_index.emplace(m.label, labelled.size()).first;
      labelled.push_back({m.label, {}, 0, 0});
    }
    LabelPlaces& places = labelled[found->second];
    // A place named by several notes counts once, so the numbers shown are of places and not of
    // notes.
    if (!places.rests.insert(m.rest).second) continue;
    // The two tests are independent: a place that names both an item and a lane adds to both
    // counts.
    if (compat::contains(m.rest, ", item")) ++places.items;
    if (compat::contains(m.rest, ", lane ") || compat::contains(m.rest, ", take lane "))
      ++places.lanes;
  }
  std::vector<std::string> items;
  for (const LabelPlaces& places : labelled) {
    // The lead already says "on 2 tracks: ", so "track 3" is listed as "3", or with its counts as
    // "3 (2 items; 1 lane)".
    std::string item = starts_with(places.label, "track ") ? places.label.substr(6) : places.label;
    std::vector<std::string> counts;
    if (places.items > 0) counts.push_back(count_noun(places.items, "item"));
    if (places.lanes > 0) counts.push_back(count_noun(places.lanes, "lane"));
    if (!counts.empty()) item += " (" + compat::join(counts, "; ") + ")";
    items.push_back(std::move(item));
  }
  for (const std::string& rest : unlabelled) items.push_back(rest);
  const std::string lead =
      labelled.empty()
          ? std::string("concerning: ")
          : "on " + count_noun(static_cast<std::int64_t>(labelled.size()), "track") + ": ";
  wrap_list(items, in + "  " + lead, in + "    ", lines);
}

void wrap_words(std::string_view text, std::string_view first_prefix,
                std::string_view continuation_prefix, std::size_t width,
                std::vector<std::string>& lines) {
  // Plurals are resolved before the text is split, because a count and its noun may end up on
  // different lines, and because "(s)" and "s" differ in width.
  const std::string resolved = resolve_plurals(text);
  std::string line(first_prefix);
  std::size_t from = 0;
  for (;;) {
    std::size_t space = resolved.find(' ', from);
    const std::string_view word = std::string_view(resolved).substr(
        from, space == std::string::npos ? std::string::npos : space - from);
    // The 1 is the space added after the word. A line that holds only its indent is not broken, so
    // an overlong word is placed on it instead of leaving a blank line above.
    if (characters(line) + characters(word) + 1 > width && has_non_space(line)) {
      drop_trailing_spaces(line);
      lines.push_back(std::move(line));
      line = std::string(continuation_prefix);
    }
    line += word;
    line += ' ';
    // Tested after the word is added, so the last word is kept and an empty text still gives one
    // line with the first prefix.
    if (space == std::string::npos) break;
    from = space + 1;
  }
  drop_trailing_spaces(line);
  lines.push_back(std::move(line));
}

void wrap_list(const std::vector<std::string>& items, std::string_view first_prefix,
               std::string_view continuation_prefix, std::vector<std::string>& lines) {
  std::string line(first_prefix);
  for (std::size_t i = 0; i < items.size(); ++i) {
    // The comma is part of the piece, so it is counted in the width and cannot begin a line.
    const std::string piece = i + 1 < items.size() ? items[i] + "," : items[i];
    if (characters(line) + characters(piece) > kReportWidth && has_non_space(line)) {
      drop_trailing_spaces(line);
      lines.push_back(std::move(line));
      line = std::string(continuation_prefix);
    }
    line += piece;
    line += ' ';
  }
  drop_trailing_spaces(line);
  lines.push_back(std::move(line));
}

void rewrap_long_lines(std::vector<std::string>& lines) {
  std::vector<std::string> out;
  out.reserve(lines.size());
  for (std::string& line : lines) {
    // The prefixes must stand at the very start of the line; an indented line with the same words
    // is rewrapped.
    bool keep = characters(line) <= kReportWidth;
    for (std::string_view prefix : kWholeLinePrefixes) keep = keep || starts_with(line, prefix);
    if (keep) {
      out.push_back(std::move(line));
      continue;
    }
    std::size_t indent = line.find_first_not_of(' ');
    if (indent == std::string::npos) {
      // A long line of spaces alone comes out as one empty line, since trailing spaces are
      // dropped.
      wrap_words(line, "", "", kReportWidth, out);
      continue;
    }
    const std::string first(indent, ' ');
    // An indent of 12 continues at 14, and one of 60 continues at 40.
    const std::string continuation(std::min(indent + 2, kMaxContinuationIndent), ' ');
    wrap_words(std::string_view(line).substr(indent), first, continuation, kReportWidth, out);
  }
  lines = std::move(out);
}

std::string count_noun(std::int64_t count, std::string_view singular, std::string_view plural) {
  std::string out = compat::str_i64(count) + " ";
  // Zero and negative counts take the plural: "0 items".
  if (count == 1)
    out += singular;
  else if (plural.empty())
    out += std::string(singular) + "s";
  else
    out += plural;
  return out;
}

std::string converter_named(std::string_view text) {
  return str_replace(text, "this tool", "the converter");
}

// "3 audio track(s) and 1 item(s) are muted" becomes "3 audio tracks and 1 item is muted".
std::string resolve_plurals(std::string_view input) {
  std::string text(input);
  std::size_t search = 0;
  for (;;) {
    const std::size_t at = text.find("(s)", search);
    if (at == std::string::npos) break;
    // Moves past this "(s)" before any check, so one that is left standing is not found again and
    // the loop ends.
    search = at + 1;
    if (at == 0 || !is_word_char(text[at - 1])) continue;
    const std::size_t noun_start = word_start(text, at);
    if (noun_start == 0) continue;
    std::size_t count_start = 0;
    std::size_t count_end = 0;
    if (!find_count(text, noun_start, count_start, count_end)) continue;
    if (after_numbered_word(text, count_start)) continue;
    // The digits are compared as text, so only a bare "1" is singular; "0" and "01" take the "s".
    if (std::string_view(text).substr(count_start, count_end - count_start) == "1") {
      // The erasure comes first, so that at is the position right after the noun, where
      // singular_verb expects the space before the verb.
      text.erase(at, 3);
      singular_verb(text, at);
    } else {
      text.replace(at, 3, "s");
    }
  }
  return text;
}

}  // namespace korrin
