// Module flavor: read_protools_flavor and the timecode derivation. The model's structure is a
// hard requirement (a false result); everything about the two flavor lines is soft, so that
// the caller writes what it can and reports the rest.
#include "project/ptx_flavor.h"

#include <array>
#include <cmath>

#include "runtime/ptx_compat.h"
#include "project/ptx_mmtext.h"
#include "project/ptx_mmtext_core.h"
#include "project/ptx_rpp.h"
#include "project/ptx_timecode.h"

namespace korrin {

namespace {
// Texts with a % field go through compat::format, whose arguments must match them in number and
// order. Those that end in an open bracket or in the middle of a sentence are completed by
// joining, so a changed ending has to be changed at its use as well.
constexpr const char* kNotAModel = "not a .quorvel (its first line is not <QUORVEL_MM)";
constexpr const char* kBadVersionLine = "the MM_VERSION line, right after the root, cannot be read";
constexpr const char* kTooOld =
    "middle model version %lu is older than %lu, the first that carries the session's Pan Depth";
constexpr const char* kTooNew = "middle model version %lu is newer than this program (%lu)";
constexpr const char* kReaperRoot = "a <REAPER_PROJECT root in a middle model of version ";
constexpr const char* kStrayClose = "a \">\" on line %lu closes no block";
constexpr const char* kNotClosed = "the model's blocks do not close";
constexpr const char* kAfterRoot =
    "%lu line(s) after the root's end, not read (the first: line %lu)";
constexpr const char* kStrayPan =
    "%lu Pan Depth line(s) (PAN_DEPTH) outside the project's Pro Tools settings, not read (the "
    "first: ";
constexpr const char* kStrayTc =
    "%lu timecode line(s) (TIMECODE) outside the project's Pro Tools settings, not read (the "
    "first: ";

// From here on the texts are no errors: they land in the flavor's problem and note fields, and the
// read still succeeds.
constexpr const char* kNoTcBefore = "a model before version %lu carries no TIMECODE line";
constexpr const char* kNoTc = "the project gives no timecode of its own";
constexpr const char* kManyTc = "the project gives %lu timecodes (TIMECODE lines), not one";
constexpr const char* kTcUnknownField = "TIMECODE holds a field this program does not know (";
constexpr const char* kTcCounts =
    "TIMECODE does not hold rate_enum= and start_frames= once each, and full_rate_enum= with "
    "full_start_frames= at most once together";
constexpr const char* kTcBadNumber =
    "TIMECODE holds a number this program does not read (decimal digits below 2**32, no "
    "leading zero)";

constexpr const char* kNoPan = "the project gives no Pan Depth (a REAPER project has none; a middle model of a Pro "
    "Tools session carries the session's own)";
constexpr const char* kManyPan = "the project gives %lu Pan Depths (PAN_DEPTH lines), not one";
constexpr const char* kPanUnknownField = "PAN_DEPTH holds a field this program does not know (";
constexpr const char* kPanCounts = "PAN_DEPTH does not hold menu_index= and law_db= once each";

constexpr const char* kRateNotWritten =
    "NOT WRITTEN (project): frame rate %s with flag %s (not a timecode rate Pro Tools has, or "
    "one REAPER shows another way: the session is at 30 frames a second and its start at 0)";
constexpr const char* kStartNotWritten = "NOT WRITTEN (project): project start ";
constexpr const char* kWithoutRate = " s (not written without its frame rate)";
constexpr const char* kBeforeZero = " s: before zero";
constexpr const char* kTooManyFrames =
    " s is more frames than a timecode start can hold (the session is at 30 frames a second "
    "and its start at 0)";
constexpr const char* kStartDiff =
    "DIFF (project): project start %s s is %.4f frames at %s: written as %.0f frames";
constexpr const char* kDerived =
    "Timecode from the project's frame rate and start (TIMEMODE and PROJOFFS): ";

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
// The two limits differ in weight. A model below the first is refused outright, while one below
// the second is read and its timecode derived from the project instead.
constexpr std::uint32_t kFirstPanDepthVersion = 33;
constexpr std::uint32_t kFirstTimecodeVersion = 42;

// The nineteen session timecode rates: key, enum, the enum of its base rate, and how many
// frames of it make one frame of the base rate.
struct TimecodeRate {
  std::string_view key;
  std::uint32_t rate_enum;
  std::uint32_t base_enum;
  // Also the divisor between the two start counts of a TIMECODE line. A full start of 201 at 5994
  // goes with a base start of 100, the odd frame dropped.
  std::uint32_t multiple;
};
// The rows with multiple 1 are the base rates, and only they may stand on a line without the full
// pair. Every base_enum must name such a row.
constexpr std::array<TimecodeRate, 19> kTimecodeRates = {{
    {"23976", 9, 9, 1},      {"24", 1, 1, 1},      {"25", 2, 2, 1},       {"2997", 3, 3, 1},
    {"2997drop", 5, 5, 1},   {"30", 7, 7, 1},      {"30drop", 8, 8, 1},   {"47952", 15, 9, 2},
    {"48", 16, 1, 2},        {"50", 10, 2, 2},     {"5994", 11, 3, 2},    {"5994drop", 12, 5, 2},
    {"60", 13, 7, 2},        {"60drop", 14, 8, 2}, {"100", 17, 2, 4},     {"11988", 18, 3, 4},
    {"11988drop", 19, 5, 4}, {"120", 20, 7, 4},    {"120drop", 21, 8, 4},
}};

// REAPER's frame rates by TIMEMODE's rate and flag, with the key and frames per second.
struct ReaperRate {
  int rate;
  int flag;
  std::string_view key;
  // The rate is kept as a fraction so that no rounded 29.97 enters the frame count: 3600 s at
  // 30000/1001 is 107892.1079 frames, where 29.97 would give 107892 and hide the difference.
  double numerator;
  double denominator;
};
// Flag 2 selects the rate times 1000/1001 and flag 1 the drop-frame count. 2997 and 2997drop share
// one fraction because drop frame skips labels, not frames. Each key must also be a key of
// kTimecodeRates, so that a derived rate is one a TIMECODE line could name.
constexpr std::array<ReaperRate, 14> kReaperRates = {{
    {24, 0, "24", 24, 1},
    {24, 2, "23976", 24000, 1001},
    {25, 0, "25", 25, 1},
    {30, 0, "30", 30, 1},
    {30, 2, "2997", 30000, 1001},
    {30, 1, "2997drop", 30000, 1001},
    {48, 0, "48", 48, 1},
    {48, 2, "47952", 48000, 1001},
    {50, 0, "50", 50, 1},
    {60, 0, "60", 60, 1},
    {60, 2, "5994", 60000, 1001},
    {100, 0, "100", 100, 1},
    {120, 0, "120", 120, 1},
    {120, 2, "11988", 120000, 1001},
}};

// Pan Depth menu entries and their laws in dB.
constexpr std::array<std::pair<std::string_view, std::string_view>, 4> kPanLaws = {
    {{"1", "2.5"}, {"2", "3.0"}, {"3", "4.5"}, {"4", "6.0"}}};

// The largest frame count that converts to a 64-bit integer (2^63, exclusive).
constexpr double kFrameLimit = 9223372036854775808.0;

// One key=value field of a flavor line: how often the key occurred and its last value.
struct Field {
  // Counted rather than refused at once: a repeated key overwrites the value, and the caller turns
  // down the line by its count.
  std::uint32_t count = 0;
  std::string value;
};

// Reads the fields of a line (its words after the first) whose keys must be among `keys`;
// false with the unknown word otherwise.
template <std::size_t N>
bool read_fields(std::string_view line, const std::array<std::string_view, N>& keys,
                 std::array<Field, N>& fields, std::string& unknown) {
  std::vector<std::pair<std::size_t, std::size_t>> spans;
  mmtext::word_spans(line, line.size(), spans);  // every word, in one scan of the line
  // Starts at 1 because word 0 is the line's own key.
  for (std::size_t n = 1; n < spans.size(); ++n) {
    const std::string word(line.substr(spans[n].first, spans[n].second - spans[n].first));
    const std::size_t eq = word.find('=');
    std::size_t k = N;
    // A word without an equals sign leaves k at N and is refused like an unknown key.
    if (eq != std::string::npos)
      for (k = 0; k < N; ++k)
        if (keys[k] == std::string_view(word).substr(0, eq)) break;
    if (k == N) {
      unknown = word;
      return false;
    }
    ++fields[k].count;
    // The split is at the first equals sign, so further ones stay in the value.
    fields[k].value = word.substr(eq + 1);
  }
  return true;
}

// The TIMECODE line into the rate key and start; an empty text, or the refusal.
std::string read_timecode_line(std::string_view line, ProToolsFlavor& flavor) {
  // The order must match the keys array below, since read_fields fills the fields by position.
  enum { kRateEnum, kStart, kFullRateEnum, kFullStart, kRate };
  constexpr std::array<std::string_view, 5> keys = {"rate_enum", "start_frames", "full_rate_enum",
                                                    "full_start_frames", "rate"};
  std::array<Field, 5> f;
  std::string unknown;
  if (!read_fields(line, keys, f, unknown)) return kTcUnknownField + unknown + ")";
  // The full pair is there whole or not at all: the test below ties the count of full_start_frames
  // to that of full_rate_enum, itself at most 1.
  const bool full = f[kFullRateEnum].count == 1;
  if (f[kRateEnum].count != 1 || f[kStart].count != 1 || f[kRate].count > 1 ||
      f[kFullRateEnum].count > 1 || f[kFullStart].count != f[kFullRateEnum].count)
    return kTcCounts;
  std::uint32_t rate_enum = 0, start = 0, full_rate_enum = 0, full_start = 0;
  if (!compat::parse_u32_canonical(f[kRateEnum].value, rate_enum) ||
      !compat::parse_u32_canonical(f[kStart].value, start) ||
      (full && (!compat::parse_u32_canonical(f[kFullRateEnum].value, full_rate_enum) ||
                !compat::parse_u32_canonical(f[kFullStart].value, full_start))))
    return kTcBadNumber;

  const TimecodeRate* row = nullptr;
  std::string start_text;
  // The full pair is the precise statement and the base pair must agree with it. For
  // full_rate_enum=11 and full_start_frames=7201 the row is 5994, so rate_enum must be 3 and
  // start_frames 3600 (7201 / 2 without the remainder); the flavor then receives 5994 and 7201.
  if (full) {
    for (const TimecodeRate& r : kTimecodeRates)
      if (r.rate_enum == full_rate_enum) row = &r;
    if (row == nullptr)
      return "TIMECODE full_rate_enum=" + f[kFullRateEnum].value +
             " is not one of the nineteen rates";
    if (row->base_enum != rate_enum)
      return "TIMECODE rate_enum=" + f[kRateEnum].value +
             " is not full_rate_enum=" + f[kFullRateEnum].value + "'s base (" +
             compat::str_u32(row->base_enum) + ")";
    if (full_start / row->multiple != start)
      return "TIMECODE start_frames=" + f[kStart].value +
             " is not full_start_frames=" + f[kFullStart].value + " at the base rate (" +
             compat::str_u32(full_start / row->multiple) + ")";
    start_text = f[kFullStart].value;
  } else {
    for (const TimecodeRate& r : kTimecodeRates)
      if (r.rate_enum == rate_enum) {
        row = &r;
        break;
      }
    // A line holding only rate_enum=13 (60, a doubled rate) is refused here, because without the
    // full pair only base rates count.
    if (row == nullptr || row->multiple != 1)
      return "TIMECODE rate_enum=" + f[kRateEnum].value +
             " names no base rate, and the line holds no full rate";
    start_text = f[kStart].value;
  }
  // The rate name is optional and adds nothing to the result; it is compared only so that a line
  // contradicting its own numbers is turned down.
  if (f[kRate].count == 1) {
    const std::string_view name = timecode_rate_name(row->key).value_or("");
    if (f[kRate].value != name)
      return "TIMECODE rate=" + f[kRate].value + " is not the rate its numbers name (" +
             std::string(name) + ")";
  }
  // The flavor is written after the last check, so a refused line leaves it untouched.
  flavor.tc_rate = row->key;
  flavor.tc_start = start_text;
  return std::string();
}

// The PAN_DEPTH line into the law; an empty text, or the refusal.
std::string read_pan_line(std::string_view line, ProToolsFlavor& flavor) {
  enum { kMenu, kLaw };
  constexpr std::array<std::string_view, 2> keys = {"menu_index", "law_db"};
  std::array<Field, 2> f;
  std::string unknown;
  if (!read_fields(line, keys, f, unknown)) return kPanUnknownField + unknown + ")";
  if (f[kMenu].count != 1 || f[kLaw].count != 1) return kPanCounts;
  std::string_view law;
  // Compared as text, so "02" is not taken for entry 2.
  for (const auto& [index, entry] : kPanLaws)
    if (f[kMenu].value == index) law = entry;
  if (law.empty())
    return "PAN_DEPTH menu_index=" + f[kMenu].value +
           " is not one of the menu's four entries (1 to 4)";
  // Also compared as text: menu_index=2 goes with "-3.0" and not with "-3". The law is stored
  // without its minus sign, here as "3.0".
  if (f[kLaw].value != "-" + std::string(law))
    return "PAN_DEPTH menu_index=" + f[kMenu].value + " names -" + std::string(law) +
           " dB but law_db=" + f[kLaw].value;
  flavor.pan_law = law;
  return std::string();
}

// True for an empty text, so a caller that needs a number must test for that itself.
bool all_digits(std::string_view text) {
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}
}  // namespace

// Derives the timecode from a REAPER project's text. The rate, start and derived note are set
// together at the end or not at all; a token that is not a number ends the derivation without a
// note.
void read_timecode(std::string_view rpp_text, ProToolsFlavor& flavor) {
  // The lines are used by reference, so this handle has to live as long as the scan.
  const auto held_lines = shared_lines(rpp_text);
  const std::vector<std::string>& lines = *held_lines;
  TokenLine tokens;
  TokenLine timemode;
  TokenLine projoffs;
  bool have_timemode = false;
  bool have_projoffs = false;
  std::int64_t depth = 0;
  for (const std::string& line : lines) {
    line_tokens(line, tokens);
    if (tokens.empty()) continue;
    const std::string& key = tokens[0];
    // Depth 1 is directly inside the root block; the same words in deeper blocks are not the
    // project's own. The first line of each kind wins.
    if (depth == 1) {
      if (!have_timemode && key == "TIMEMODE") {
        timemode = tokens;
        have_timemode = true;
      } else if (!have_projoffs && key == "PROJOFFS") {
        projoffs = tokens;
        have_projoffs = true;
      }
    }
    // The depth changes after the key test, so a block's opening line is still judged at the level
    // that holds it.
    if (!key.empty() && key[0] == '<')
      ++depth;
    else if (key == ">")
      --depth;
  }

  double start = 0;
  std::string start_token;
  // Without a usable PROJOFFS line the start stays 0, and the start text stays empty.
  if (have_projoffs && projoffs.size() >= 2) {
    start_token = projoffs[1];
    if (!compat::parse_finite_float(start_token, start)) return;
  }

  // The rate used when the project has no TIMEMODE line with at least six tokens.
  std::string_view key = "30";
  double numerator = 30;
  double denominator = 1;
  if (have_timemode && timemode.size() >= 6) {
    double rate = 0;
    double flag = 0;
    if (!compat::parse_finite_float(timemode[4], rate) ||
        !compat::parse_finite_float(timemode[5], flag))
      return;
    // Truncated and compared as doubles: a number far outside the int range (1e30) must not
    // be converted to an int, which would be undefined; it is simply not one of REAPER's rates.
    rate = std::trunc(rate) + 0.0;  // + 0.0 turns -0 into 0
    flag = std::trunc(flag) + 0.0;
    const ReaperRate* found = nullptr;
    for (const ReaperRate& r : kReaperRates)
      if (rate == r.rate && flag == r.flag) found = &r;
    if (found == nullptr) {
      flavor.notes.push_back(compat::format(kRateNotWritten, compat::format("%.0f", rate),
                                            compat::format("%.0f", flag)));
      // Reported only for a start that is not zero, as otherwise nothing of the project is lost
      // with the rate.
      if (std::fabs(start) > 1e-9)
        flavor.notes.push_back(kStartNotWritten + start_token + kWithoutRate);
      return;
    }
    key = found->key;
    numerator = found->numerator;
    denominator = found->denominator;
  }

  if (start < 0) {
    flavor.notes.push_back(kStartNotWritten + start_token + kBeforeZero);
    // Only the start is given up; the rate is still derived, with a start of 0.
    start = 0;
  }
  // For example, 10 s at 30000/1001 is 299.7003 frames.
  const double exact = start * numerator / denominator;
  // A start so far out that its frame count leaves the 64-bit range (or overflows to
  // infinity) cannot be rounded to a frame count: nothing is derived.
  if (!(exact < kFrameLimit)) {
    flavor.notes.push_back(kStartNotWritten + start_token + kTooManyFrames);
    return;
  }
  const double frames = static_cast<double>(compat::round_half_even_int(exact));
  // A start may miss a whole frame by up to a thousandth without a word. The 299.7003 above is
  // written as 300 frames and noted, since it is 0.2997 away.
  if (std::fabs(frames - exact) > 0.001)
    flavor.notes.push_back(compat::format(kStartDiff, start_token, exact, key, frames));
  // 30 frames a second from 0 is what the session has anyway, so the fields stay empty and no
  // derived note is made.
  if (key == "30" && frames == 0) return;
  flavor.tc_rate = key;
  flavor.tc_start = compat::format("%.0f", frames);
  flavor.tc_derived_note = kDerived + timecode_words(key, static_cast<std::int64_t>(frames));
}

// Returns false with the error set when the model's structure or version fails. Otherwise it
// returns true, and whatever is wrong with the two flavor lines is told in the flavor's problem
// and note fields, which the caller has to look at.
bool read_protools_flavor(std::string_view model_text, ProToolsFlavor& flavor, std::string& error) {
  // Reset first so that a reused object carries nothing over. After a false result it may still
  // hold the version.
  flavor = ProToolsFlavor();
  const auto held_lines = shared_lines(model_text);
  const std::vector<std::string>& lines = *held_lines;
  const std::int64_t found = mmtext::find_root_line(lines, true);
  if (found < 0) {
    error = kNotAModel;
    return false;
  }
  const std::size_t root = static_cast<std::size_t>(found);
  std::string root_word = mmtext::first_word(lines[root]);
  // The mark has no space after it and so sticks to the root word, which would then not compare
  // equal.
  if (root_word.compare(0, kByteOrderMark.size(), kByteOrderMark) == 0)
    root_word.erase(0, kByteOrderMark.size());
  // Empty when the root is the last line; the tests below then refuse the text.
  const std::string_view version_line =
      root + 1 < lines.size() ? std::string_view(lines[root + 1]) : std::string_view();
  const bool is_model = root_word == "<QUORVEL_MM";
  // Another root is let through for now if a version line follows it. Its version is then checked
  // like a model's, and the refusal further down can name it.
  if (!is_model && mmtext::first_word(version_line) != "MM_VERSION") {
    error = kNotAModel;
    return false;
  }
  const std::string digits = mmtext::nth_word(version_line, 1);
  // The line must hold exactly one number of at most 8 digits. 99999999 fits in 32 bits, so the
  // sum below cannot overflow.
  if (mmtext::first_word(version_line) != "MM_VERSION" || digits.empty() || digits.size() > 8 ||
      !all_digits(digits) || !mmtext::nth_word(version_line, 2).empty()) {
    error = kBadVersionLine;
    return false;
  }
  std::uint32_t version = 0;
  for (char c : digits) version = version * 10 + static_cast<std::uint32_t>(c - '0');
  flavor.version = version;
  // Tested before the blocks are scanned, so a model of the wrong version is refused for its
  // version and not for a layout this scan does not know.
  if (version < kFirstPanDepthVersion) {
    error = compat::format(kTooOld, version, kFirstPanDepthVersion);
    return false;
  }
  if (version > static_cast<std::uint32_t>(mmtext::kModelVersion)) {
    error = compat::format(kTooNew, version, mmtext::kModelVersion);
    return false;
  }
  if (!is_model) {
    error = kReaperRoot + compat::str_u32(version);
    return false;
  }

  // The block scan: PAN_DEPTH and TIMECODE lines are the flavor's only directly inside the
  // core's Pro Tools flavor.
  std::vector<std::string> stack;
  std::vector<std::string> pan_lines, tc_lines, stray_pan, stray_tc;
  bool closed = false;
  // Runs from the root to the ">" that closes it, so flavor lines after the root's end are not
  // collected.
  for (std::size_t i = root; i < lines.size() && !closed; ++i) {
    const std::string& line = lines[i];
    const std::string w = mmtext::first_word(line);
    if (w.empty()) continue;
    if (i == root) {
      // Pushed as a fixed text, not as read: with a byte order mark the raw word would not begin
      // with "<" and would not match the path test below.
      stack.emplace_back("<QUORVEL_MM");
    } else if (w[0] == '<') {
      // These two kinds of block are told apart by their second word, so it joins the name on the
      // stack; "<FLAVOR PROTOOLS" depends on it.
      stack.push_back(w == "<FLAVOR" || w == "<SECTION" ? w + " " + mmtext::nth_word(line, 1) : w);
    } else if (w == ">") {
      if (stack.empty()) {
        error = compat::format(kStrayClose, i + 1);
        return false;
      }
      stack.pop_back();
      if (!stack.empty()) continue;
      closed = true;
      std::size_t after = 0;
      std::size_t first_after = 0;
      for (std::size_t j = i + 1; j < lines.size(); ++j)
        if (!mmtext::first_word(lines[j]).empty() && after++ == 0) first_after = j + 1;
      if (after > 0) flavor.after_root_note = compat::format(kAfterRoot, after, first_after);
    } else if (w == "PAN_DEPTH" || w == "TIMECODE") {
      // The size must be exactly 3: a line in a block nested inside the Pro Tools flavor counts as
      // stray.
      const bool in_flavor = stack.size() == 3 && stack[0] == "<QUORVEL_MM" &&
                             stack[1] == "<CORE" && stack[2] == "<FLAVOR PROTOOLS";
      const bool pan = w == "PAN_DEPTH";
      auto& list = in_flavor ? (pan ? pan_lines : tc_lines) : (pan ? stray_pan : stray_tc);
      list.push_back(compat::trim_line(line));
    }
  }
  // The text ended before the root's closing line, so even lines already found in the right place
  // are not trusted to be complete.
  if (!closed) {
    error = kNotClosed;
    return false;
  }
  if (!stray_pan.empty())
    flavor.stray_pan_note = compat::format(kStrayPan, stray_pan.size()) + stray_pan[0] + ")";
  if (!stray_tc.empty())
    flavor.stray_tc_note = compat::format(kStrayTc, stray_tc.size()) + stray_tc[0] + ")";

  // Set only when the model has no timecode line to go by. Several lines, or one that is refused,
  // leave it false, so the project's rate and start do not replace a statement that is there but
  // unclear.
  bool derive = false;
  if (version < kFirstTimecodeVersion) {
    flavor.tc_problem = compat::format(kNoTcBefore, kFirstTimecodeVersion);
    derive = true;
  } else if (tc_lines.empty()) {
    flavor.tc_problem = kNoTc;
    derive = true;
  } else if (tc_lines.size() > 1) {
    flavor.tc_problem = compat::format(kManyTc, tc_lines.size());
  } else {
    flavor.tc_problem = read_timecode_line(tc_lines[0], flavor);
    // Keeps the rule that a line with a problem gives no rate and no start.
    if (!flavor.tc_problem.empty()) {
      flavor.tc_rate.clear();
      flavor.tc_start.clear();
    }
  }
  // A derived timecode does not clear tc_problem, so a set problem does not mean an empty rate;
  // the derived note tells the two cases apart. If the conversion to a REAPER project fails, its
  // error is dropped and only the problem text remains.
  if (derive) {
    std::string rpp_text;
    std::string ignored;
    if (mm2rpp(model_text, rpp_text, ignored, nullptr)) read_timecode(rpp_text, flavor);
  }

  if (pan_lines.empty()) {
    flavor.pan_problem = kNoPan;
  } else if (pan_lines.size() > 1) {
    flavor.pan_problem = compat::format(kManyPan, pan_lines.size());
  } else {
    // Kept as read even when the line is refused below, so the flavor holds both the line and the
    // problem.
    flavor.pan_line = pan_lines[0];
    flavor.pan_problem = read_pan_line(pan_lines[0], flavor);
    // As with the timecode, a problem and a law are not left standing together.
    if (!flavor.pan_problem.empty()) flavor.pan_law.clear();
  }
  return true;
}

}  // namespace korrin
