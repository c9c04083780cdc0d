/*
 * Formats the small texts of the console and the conversion report, and reflows the finished
 * report. report_printf and wrap_text share the string behind console().report_text: both append
 * to it and do nothing while that pointer is null, so it must be set before report text is built.
 * cut_pad, pad and cut_bytes step through UTF-8 text with char_length, whereas the wrapping code
 * measures lines in bytes. wrap_report_lines takes a whole text, picks a treatment for each line
 * and leaves the breaking of long ones to wrap_words.
 */
#include "base/ptx_revreports_text.h"

#include <cstdarg>
#include <cstdio>
#include <memory>
#include <new>

#include "base/ptx_revconsole.h"
#include "base/ptx_revutil_text.h"
#include "record/ptx_tooljson.h"

namespace korrin {

namespace {

// The length in bytes of the UTF-8 character that begins at text[i]: 1 for a byte that begins
// no complete, valid sequence.
std::size_t char_length(std::string_view text, std::size_t i) {
  const unsigned char b = static_cast<unsigned char>(text[i]);
  // The high bits of the lead byte give the length: 110 means 2, 1110 means 3, 11110 means 4. A
  // stray continuation byte falls through to 1, so the result is at least 1 and the loops that add
  // it to an index always advance.
  std::size_t len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 1;
  // Must come before the loop below, which would otherwise read past the end for a character cut
  // off there.
  if (len == 1 || i + len > text.size()) return 1;
  for (std::size_t k = 1; k < len; ++k) {
    if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return 1;
  }
  return len;
}

}  // namespace

namespace revutil {

void report_printf(const char* format, ...) {
  std::string* report = console().report_text;
  if (report == nullptr) return;
  va_list args;
  va_start(args, format);
  std::string text;
  format_va(format, args, 4096, text);  // a text that cannot be made whole: its first 4095 bytes
  va_end(args);
  report->append(text);
}

std::string format(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text;
  // Unlike report_printf, which appends whatever text it got, this gives an empty string for a
  // text that is not whole.
  const bool whole = format_va(format, args, 2048, text) == FormatEnd::Whole;
  va_end(args);
  return whole ? text : std::string();
}

std::string trim_trailing_blanks(std::string_view text) {
  std::size_t end = text.size();
  while (end > 0 && text[end - 1] == ' ') --end;
  return std::string(text.substr(0, end));
}

std::string saved_by_label(std::string_view saved_by) {
  static const std::string kUnstated = "unstated";
  if (saved_by.empty() || saved_by.size() > 40) return kUnstated;
  std::string label;
  for (char ch : saved_by) {
    const unsigned char c = static_cast<unsigned char>(ch);
    if (c >= 128) return kUnstated;
    const char lower = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : static_cast<char>(c);
    const bool alnum = (lower >= 'a' && lower <= 'z') || (lower >= '0' && lower <= '9');
    if (!alnum && lower != '.' && lower != '+' && lower != '-') return kUnstated;
    label += lower;
  }
  // label[0] exists because saved_by is not empty and each pass above appends one character or
  // returns. "12.8-HD" gives "12.8-hd"; "-12" is refused here.
  const char c0 = label[0];
  if (!((c0 >= 'a' && c0 <= 'z') || (c0 >= '0' && c0 <= '9'))) return kUnstated;
  return label;
}

const char kTestedVersions[] = "12.8, 2019.6, 2020.9 and 2021.6";

bool tested_version(std::string_view version) {
  // These are the releases kTestedVersions names, so the two lists must change together.
  static constexpr std::string_view kReleases[] = {"12.8", "2019.6", "2020.9", "2021.6"};
  // The release: the text up to the second '.', or all of it.
  const std::size_t first = version.find('.');
  // For "12.8.3", first is 2 and second is 4, which leaves "12.8". Without a second '.', second is
  // npos and the whole text is compared, so "2021.60" does not match "2021.6".
  const std::size_t second = first == std::string_view::npos ? first : version.find('.', first + 1);
  const std::string_view release = version.substr(0, second);
  for (const std::string_view r : kReleases)
    if (release == r) return true;
  return false;
}

std::string json_name_list(const char* const* names, const bool* flags, std::size_t count) {
  std::string out = "[";
  bool any = false;
  for (std::size_t i = 0; i < count; ++i) {
    if (!flags[i]) continue;
    // The comma depends on any, not on i, because names before the first set flag are skipped. No
    // flag set gives "[]".
    if (any) out += ",";
    out += tooljson::escape_unicode(names[i]);
    any = true;
  }
  return out + "]";
}

std::string timecode_text(std::int64_t frames, std::int32_t rate, bool drop) {
  if (rate <= 0) rate = 30;
  std::int64_t n = frames < 0 ? 0 : frames;
  const std::int64_t r = rate;
  char separator = drop ? ';' : ':';
  // Drop-frame counting skips labels, not frames: 2 * f numbers at every minute except each tenth,
  // so ten minutes hold 17982 * f frames. At rate 30, frame 1800 gives d = 0 and minutes = 1798 /
  // 1798 = 1; n becomes 1802 and the text is 00:01:00;02.
  if (r >= 30 && drop && r % 30 == 0) {
    const std::int64_t f = r / 30;
    const std::int64_t d = n / (17982 * f);
    const std::int64_t m = n % (17982 * f);
    const std::int64_t minutes = m < 2 * f ? 0 : (m - 2 * f) / (1798 * f);
    n += (9 * d + minutes) * 2 * f;
  }
  const auto h = static_cast<unsigned>(n / r / 3600);
  const auto mi = static_cast<unsigned>(n / r / 60 % 60);
  const auto s = static_cast<unsigned>(n / r % 60);
  const auto fr = static_cast<unsigned>(n % r);
  char text[48];
  // Frame numbers run to r - 1, so two digits are enough up to a rate of 100. Hours do not wrap at
  // 24.
  std::snprintf(text, sizeof text, r > 100 ? "%02u:%02u:%02u%c%03u" : "%02u:%02u:%02u%c%02u", h, mi,
                s, separator, fr);
  return text;
}

std::string strip_paren_suffixes(std::string_view name) {
  std::string_view t = name;
  while (!t.empty() && t.back() == ')') {
    const std::size_t cut = t.rfind(" (");
    // Needed to end the loop: for "Vox)" the cut would be npos, substr would return the same text
    // and t would never shrink. "Vox (L) (2)" takes two passes to become "Vox".
    if (cut == std::string_view::npos) break;
    t = t.substr(0, cut);
  }
  return std::string(t);
}

std::string cut_pad(std::string_view raw, std::size_t width) {
  const std::string safe = line_safe_text(raw);
  const std::string_view text = safe;
  std::string out;
  std::size_t chars = 0, i = 0;
  while (i < text.size() && chars < width) {
    const std::size_t len = char_length(text, i);
    out.append(text.substr(i, len));
    i += len;
    ++chars;
  }
  // chars cannot pass width, so the subtraction does not wrap round. At width 4, "Ré" is 2
  // characters in 3 bytes and gets 2 blanks.
  out.append(width - chars, ' ');
  return out;
}

std::string pad(std::string_view raw, std::size_t width) {
  const std::string safe = line_safe_text(raw);
  const std::string_view text = safe;
  std::size_t chars = 0;
  for (std::size_t i = 0; i < text.size(); i += char_length(text, i)) ++chars;
  std::string out(text);
  if (chars < width) out.append(width - chars, ' ');
  return out;
}

std::string cut_bytes(std::string_view text, std::size_t bytes) {
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t len = char_length(text, i);
    // Tested before i moves, so a character that would straddle the limit is left out whole: "Ré"
    // cut to 2 bytes gives "R".
    if (i + len > bytes) break;
    i += len;
  }
  return std::string(text.substr(0, i));
}

}  // namespace revutil

namespace revreports {

void wrap_text(const std::string& first, std::string_view raw, const char* next) {
  std::string* report = revutil::console().report_text;
  if (report == nullptr) return;
  // The names in the text as the project holds them, and no line broken but by the wrapping.
  const std::string safe = revutil::line_safe_text(raw);
  const std::string_view text = safe;
  const std::string continuation = next ? std::string(next) : first;
  std::string line = first;
  bool have_word = false;
  std::size_t pos = 0;
  while (pos <= text.size()) {
    std::size_t end = text.find(' ', pos);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view word = text.substr(pos, end - pos);
    pos = end + 1;
    // Runs of blanks give empty words, so they shrink to the single blank added between words.
    if (word.empty()) continue;
    // The first word follows the prefix directly and is not measured, so `first` must bring its
    // own spacing.
    if (!have_word) {
      line.append(word);
      have_word = true;
    } else if (line.size() + 1 + word.size() > 72) {
      report->append(line).append("\n");
      line = continuation;
      line.append(word);
    } else {
      line.append(" ").append(word);
    }
  }
  // Runs even when the text holds no word; the report then gets `first` alone as a line.
  report->append(line).append("\n");
}

std::string wrap_words(std::string_view line, const std::string& next) {
  std::size_t lead = 0;
  while (lead < line.size() && line[lead] == ' ') ++lead;
  std::string out;
  std::string current(line.substr(0, lead));
  bool skipping = false;
  std::size_t pos = lead;
  while (pos <= line.size()) {
    std::size_t end = line.find(' ', pos);
    if (end == std::string_view::npos) end = line.size();
    const std::string_view word = line.substr(pos, end - pos);
    pos = end + 1;
    if (skipping && word.empty()) continue;
    skipping = false;
    // current already ends in the blank that joins the next word, so 75 bytes plus a 5-byte word
    // is exactly 80 and fits. The search for a blank keeps an unindented, overlong first word from
    // leaving an empty line before it.
    if (current.find(' ') != std::string::npos && current.size() + word.size() > 80) {
      out += revutil::trim_trailing_blanks(current);
      out += "\n";
      current = next;
      // When the break falls inside a run of blanks, the rest of the run is dropped so that the
      // new line starts at `next`. Elsewhere runs are kept, which preserves column spacing.
      skipping = true;
      if (word.empty()) continue;
      skipping = false;
    }
    current.append(word).append(" ");
  }
  out += revutil::trim_trailing_blanks(current);
  return out;
}

namespace {

bool is_plugin_row(std::string_view l) {
  if (l.size() <= 44 || l.compare(0, 4, "    ") != 0) return false;
  const auto digit = [](char c) { return c >= '0' && c <= '9'; };
  // The shape is a number right-aligned in two columns, then 8 characters in brackets. The length
  // test above must come first, as these positions are read directly.
  if (!(l[4] == ' ' || digit(l[4])) || !digit(l[5]) || l[6] != ' ' || l[7] != '[' ||
      l[16] != ']' || l[17] != ' ')
    return false;
  // wrap_report_lines cuts at this blank and relies on its being there.
  return l.find(' ', 44) != std::string_view::npos;
}

}  // namespace

std::string wrap_report_lines(std::string_view report) {
  std::string out;
  out.reserve(report.size() + report.size() / 16);
  std::size_t pos = 0;
  while (pos < report.size()) {
    std::size_t end = report.find('\n', pos);
    const bool has_break = end != std::string_view::npos;
    if (!has_break) end = report.size();
    const std::string_view l = report.substr(pos, end - pos);
    pos = end + 1;
    if (l.size() <= 80 || l.compare(0, 9, "source   ") == 0 || l.compare(0, 9, "output   ") == 0 ||
        l.compare(0, 9, "details  ") == 0) {
      out.append(l);
    } else if (is_plugin_row(l)) {
      const std::size_t cut = l.find(' ', 44);
      out += revutil::trim_trailing_blanks(l.substr(0, cut));
      out += "\n";
      // The part after the cut moves to a line of its own at column 18, where the text after the
      // bracket begins; further lines go 2 deeper.
      const std::string rest = std::string(18, ' ') + revutil::trim_trailing_blanks(l.substr(cut + 1));
      out += wrap_words(rest, std::string(20, ' '));
    } else {
      std::size_t lead = 0;
      while (lead < l.size() && l[lead] == ' ') ++lead;
      std::size_t indent = lead + 2;
      // The cap leaves at least 40 columns for text on continuation lines, however deep the line
      // was indented.
      if (indent > 40) indent = 40;
      out += wrap_words(l, std::string(indent, ' '));
    }
    // A last line without a line break stays without one.
    if (has_break) out += "\n";
  }
  return out;
}

}  // namespace revreports
}  // namespace korrin
