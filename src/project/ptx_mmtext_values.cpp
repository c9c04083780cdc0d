// Module mmtext: the value pass over a line list, and the values found by their place on a
// line (colours, marker colours, tempo-point flags, pan signs, meters, a receive's MIDI field
// and the enumerated values). Each rule holds from a model version of its own, so a model file
// of an older version is read with the rules it was written with.
#include "project/ptx_mmtext_values.h"

#include <array>

#include "runtime/ptx_compat.h"
#include "project/ptx_mmtext.h"
#include "project/ptx_mmtext_core.h"
#include "project/ptx_mmtext_groups.h"
#include "project/ptx_mmtext_internal.h"

namespace korrin::mmtext {

namespace {

using Span = std::pair<std::size_t, std::size_t>;

// Error texts.
constexpr std::string_view kNewer = "a middle-model value (";
constexpr std::string_view kNewerTail = ") newer than the file's version";
constexpr std::string_view kColorModel = "a color already in the middle model's form (";
constexpr std::string_view kColorReaper = "a color in REAPER's form (";
constexpr std::string_view kColorBad = "a color that cannot be read (";
constexpr std::string_view kFlagsModel = "a tempo point's flags already in the middle model's form (";
constexpr std::string_view kFlagsModelTail = "), so they cannot be told apart";
constexpr std::string_view kFlagsBad = "a tempo point's flags that cannot be read (";
constexpr std::string_view kFlagsReaper = "a tempo point's flags in REAPER's form (";
constexpr std::string_view kMidiModel = "a send's MIDI field already in the middle model's form (";
constexpr std::string_view kMidiBad = "a send's MIDI field that cannot be read (";
constexpr std::string_view kMidiReaper = "a send's MIDI field in REAPER's form (";
constexpr std::string_view kInModelFile = ") in a middle-model file";
constexpr std::string_view kToldApart = "), so it cannot be told apart";
constexpr std::string_view kMeterModel = " meter already in the middle model's form (";
constexpr std::string_view kMeterReaper = " meter in REAPER's form (";
constexpr std::string_view kMeterBad = " meter that cannot be read (";
constexpr std::string_view kEnumOther = " value already in the other form (";
constexpr std::string_view kTrackInTrackModel =
    "a track inside a track, which the middle model uses for folders, so it cannot be told apart";
constexpr std::string_view kTrackInTrackReaper =
    "a track left inside a track in a middle-model file of version ";
constexpr std::string_view kModelLine = "the project already holds a middle-model line (";
constexpr std::string_view kOtherForm = "a line of another form (";
constexpr std::string_view kOtherFormTail = ") in a middle-model file of version ";
constexpr std::string_view kRegionOrderModel =
    "the project already holds a middle-model line (REGION_ORDER), so it cannot be told apart";
constexpr std::string_view kRegionOrderLeft =
    "a REGION_ORDER line left in the project of a middle-model file of version ";
constexpr std::string_view kSourceModel =
    "an AUXRECV source already in the middle model's form (";
constexpr std::string_view kSourceNoTrack =
    "an AUXRECV source that names no track of the project by its id (";

// Rules of the value pass that hold from a model version of their own.
constexpr std::int32_t kFoldersFrom = 15;      // a track inside a track
constexpr std::int32_t kRegionOrderFrom = 17;  // REGION_ORDER at the root
constexpr std::int32_t kSourcesFrom = 19;      // AUXRECV sources as track ids

std::string cat(std::string_view a, std::string_view b, std::string_view c) {
  std::string s;
  s.reserve(a.size() + b.size() + c.size());
  s.append(a).append(b).append(c);
  return s;
}

using detail::is_quote;
// Looks at the first character alone, so a word with no closing quote counts as quoted too.
bool is_quoted(std::string_view word) { return !word.empty() && is_quote(word[0]); }
bool starts_with(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

std::string_view word_of(std::string_view line, const Span& span) {
  return line.substr(span.first, span.second - span.first);
}
void replace_word(std::string& line, const Span& span, std::string_view value) {
  line.replace(span.first, span.second - span.first, value);
}

// A colour number: a count from 2^24 to 2^25 - 1 (bit 24, REAPER's "colour set" bit).
bool color_number(std::string_view text, std::uint32_t& value) {
  // Bit 24 must be set and nothing above it, which leaves exactly 24 bits for the three colour
  // bytes. Smaller numbers, 0 among them, are not colours here and are left to the callers.
  return parse_count(text, value) && value >= 0x1000000u && value <= 0x1FFFFFFu;
}

// "#" and six lower-case hex digits.
bool color_text(std::string_view text, std::uint32_t& pairs) {
  // Upper-case digits are refused, so a colour has a single spelling. After a false result the
  // pairs may be half built and must not be used.
  if (text.size() != 7 || text[0] != '#') return false;
  pairs = 0;
  for (char c : text.substr(1)) {
    unsigned d;
    if (!detail::lower_hex_digit(c, d)) return false;
    pairs = (pairs << 4) | d;
  }
  return true;
}

// An unsigned 32-bit decimal without a leading zero.
bool unsigned_decimal(std::string_view text, std::uint32_t& value) {
  return compat::parse_u32_canonical(text, value);
}

// ---------------------------------------------------------------------------------------------
// Tempo flags.

constexpr std::array<std::string_view, 5> kFlagNames = {
    "set_meter", "keep_tempo", "partial_measure", "new_metronome_pattern", "reset_ruler_grid"};

// ---------------------------------------------------------------------------------------------
// A receive's MIDI field.

bool midi_to_model(std::string& value, std::string& error) {
  // A project value that already begins like the model's text is refused, since the way back would
  // turn it into a number. Other text that is not a decimal is kept as it stands.
  if (starts_with(value, "src:")) {
    error = cat(kMidiModel, value, kToldApart);
    return false;
  }
  std::uint32_t v = 0;
  if (unsigned_decimal(value, v)) value = midi_field_text(v);
  return true;
}

// The field the model text stands for; false when it is not exactly the text midi_field_text
// writes for some field.
bool read_midi_text(std::string_view text, std::uint32_t& out) {
  // Adds up what the pieces stand for without checking their order or repeats; the comparison at
  // the end does that. The sum is 64 bits wide so that an excess shows instead of wrapping.
  std::uint64_t l = 0;
  for (const std::string& piece : str_split(text, ',')) {
    const std::size_t colon = piece.find(':');
    if (colon == std::string::npos) {
      if (piece != "faders_only") return false;
      // 1024 is bit 10, the bit midi_field_text writes as faders_only.
      l += 1024;
      continue;
    }
    const std::string_view name = std::string_view(piece).substr(0, colon);
    const std::string_view val = std::string_view(piece).substr(colon + 1);
    if (name == "src" && val == "all") continue;
    if (name == "src" && val == "none") {
      l += 31;
      continue;
    }
    if (name == "dst" && val == "same") continue;
    std::uint32_t n = 0;
    if (!unsigned_decimal(val, n)) return false;
    unsigned shift;
    if (name == "src")
      shift = 0;
    else if (name == "dst")
      shift = 5;
    else if (name == "src_bus")
      shift = 14;
    else if (name == "dst_bus")
      shift = 22;
    else if (name == "bits")
      shift = 32;
    else
      return false;
    // 32 is no real shift but the mark of "bits", whose number already has its bits in place and
    // is added as it is.
    if (shift == 32) {
      l += n;
    } else {
      // 255 is the limit of the 8-bit bus fields. A src or dst too large for its 5 bits passes
      // here but spills into the next field, so the final comparison fails: "src:40,dst:same" adds
      // up to 40, which is written as "src:8,dst:1".
      if (n > 255) return false;
      l += std::uint64_t{n} << shift;
    }
  }
  // A sum past 32 bits cannot be a field the writer made.
  if (l > 0xFFFFFFFFu) return false;
  out = static_cast<std::uint32_t>(l);
  // Writing the field again and comparing settles order, repeats and spelling at once.
  // "dst:2,src:1" adds up to 65, whose text is "src:1,dst:2", so it is refused; so are "src:0" and
  // "src:31", which are written as "all" and "none".
  return midi_field_text(out) == text;
}

// A plain decimal is refused here because midi_to_model would have rewritten it. A word of neither
// form passes, as it did on the way to the model.
bool midi_to_rpp(std::string& value, std::string& error) {
  if (starts_with(value, "src:")) {
    std::uint32_t v = 0;
    if (!read_midi_text(value, v)) {
      error = cat(kMidiBad, value, ")");
      return false;
    }
    value = compat::format("%lu", v);
    return true;
  }
  std::uint32_t v = 0;
  if (unsigned_decimal(value, v)) {
    error = cat(kMidiReaper, value, kInModelFile);
    return false;
  }
  return true;
}

// ---------------------------------------------------------------------------------------------
// Positional rules.

enum class Kind { Sign, Meter, Midi, Flags, Color, LColor };

struct PositionalRule {
  // The first model version in which the rule holds.
  std::int32_t version;
  std::string_view key;
  // The place of the value on the line, with the key itself as word 0.
  std::size_t word;
  std::array<std::string_view, 4> blocks;  // the innermost block must be one of these
  Kind kind;
};

// Block names are compared whole and in REAPER's spelling, in both directions, because
// convert_values keeps its path that way. One line can meet two rules: a PT line in <TEMPOENVEX
// has its meter in word 4 and its flags in word 6. "<PANENV" and "<PANENV2" are separate entries
// because their sign rules begin at versions 34 and 11.
constexpr PositionalRule kPositional[] = {
    {11, "PT", 2, {"<PANENV2", "<DUALPANENVL", "<DUALPANENV", ""}, Kind::Sign},
    {34, "PT", 2, {"<PANENV", "<AUXPANENV", "<MASTERPANENV2", "<MASTERPANENV"}, Kind::Sign},
    {12, "PT", 4, {"<TEMPOENVEX", "", "", ""}, Kind::Meter},
    {36, "AUXRECV", 11, {"<TRACK", "", "", ""}, Kind::Midi},
    {37, "PT", 6, {"<TEMPOENVEX", "", "", ""}, Kind::Flags},
    {53, "PEAKCOL", 1, {"<TRACK", "", "", ""}, Kind::Color},
    {53, "MASTERPEAKCOL", 1, {"<REAPER_PROJECT", "", "", ""}, Kind::Color},
    {53, "COLOR", 1, {"<ITEM", "", "", ""}, Kind::LColor},
    {53, "TAKECOLOR", 1, {"<ITEM", "", "", ""}, Kind::LColor},
};

bool block_listed(const PositionalRule& rule, std::string_view block) {
  // The empty entries only fill the array and must not match a block.
  for (std::string_view b : rule.blocks)
    if (!b.empty() && b == block) return true;
  return false;
}

// Whether a value already has the model's form of the rule's kind (met in a file older than
// the rule, it cannot have been written by it).
bool has_model_form(Kind kind, std::string_view value) {
  std::int32_t flags = 0;
  switch (kind) {
    case Kind::Sign:
      // A negated number looks like any other number, so a file too old for the rule gives no sign
      // of it.
      return false;
    case Kind::Meter:
      return value.find('/') != std::string_view::npos;
    case Kind::Midi:
      return starts_with(value, "src:");
    case Kind::Flags:
      // Names in the wrong order count as the model's form too, since parse_tempo_flags returns
      // true for them.
      return parse_tempo_flags(value, flags);
    case Kind::Color:
    case Kind::LColor:
      return starts_with(value, "#");
  }
  return false;
}

bool convert_by_kind(Kind kind, std::string& value, bool to_model, bool b_order,
                     std::string_view key, std::string& error) {
  switch (kind) {
    case Kind::Sign:
      // The direction does not matter, because negating twice gives back the first text: "0.25",
      // "-0.25", "0.25".
      value = negate_number(value);
      return true;
    case Kind::Meter:
      return convert_meter(value, to_model, key, error);
    case Kind::Midi:
      return to_model ? midi_to_model(value, error) : midi_to_rpp(value, error);
    case Kind::Flags:
      return convert_tempo_flags(value, to_model, error);
    case Kind::Color:
    case Kind::LColor:
      return convert_color(value, to_model, b_order, error);
  }
  return true;
}

// ---------------------------------------------------------------------------------------------
// Enumerated rules.

struct EnumPair {
  std::string_view reaper;
  std::string_view model;
};

// A value missing from a table is left as it is in both directions, so a mode without a name keeps
// its number.
constexpr EnumPair kPanModes[] = {{"3", "balance"}, {"5", "stereo_pan"}, {"6", "dual_pan"}};
constexpr EnumPair kTimeBases[] = {
    {"-1", "project_default"}, {"0", "time"}, {"1", "beats_all"}, {"2", "beats_position"}};
constexpr EnumPair kSendModes[] = {
    {"0", "post_fader"}, {"1", "pre_fx"}, {"3", "pre_fader_post_fx"}};
constexpr EnumPair kEnvelopeShapes[] = {{"0", "linear"},     {"1", "square"},
                                        {"2", "slow_start_end"}, {"3", "fast_start"},
                                        {"4", "fast_end"},   {"5", "bezier"}};
constexpr EnumPair kFadeShapes[] = {
    {"0", "linear"},        {"1", "slight_convex"},  {"2", "slight_concave"},
    {"3", "sharp_convex"},  {"4", "sharp_concave"},  {"5", "slight_s_curve"},
    {"6", "sharp_s_curve"}, {"7", "equal_power"}};
constexpr EnumPair kPanLaws[] = {{"0", "sine"}, {"2", "linear"}, {"3", "reaper_hybrid"}};
constexpr EnumPair kSoloModes[] = {{"0", "off"}, {"2", "in_place"}};
// Kept apart from kSoloModes because the name came in at version 38 and the others at 31. In
// versions 31 to 37 a solo value of 1 therefore stays a number; from 38 both rules look at the
// same word, and at most one of them changes it.
constexpr EnumPair kSoloModesLater[] = {{"1", "not_in_place"}};
constexpr EnumPair kChannelModes[] = {{"0", "normal"},
                                      {"1", "reverse_stereo"},
                                      {"2", "downmix"},
                                      {"3", "left"},
                                      {"4", "right"}};

struct EnumRule {
  std::int32_t version;
  std::string_view key;
  std::size_t word;
  // A part of the name is enough here, unlike in the positional rules: "ENV" covers "<VOLENV2" and
  // "<TEMPOENVEX" alike.
  std::string_view section;  // must occur in the innermost block's first word; empty: any
  std::span<const EnumPair> pairs;
};

const EnumRule kEnum[] = {
    {2, "PANMODE", 1, "", kPanModes},
    {2, "MASTER_PANMODE", 1, "", kPanModes},
    {3, "BEAT", 1, "", kTimeBases},
    {4, "AUXRECV", 2, "", kSendModes},
    {5, "PT", 3, "ENV", kEnvelopeShapes},
    {5, "DEFSHAPE", 1, "ENV", kEnvelopeShapes},
    {7, "FADEIN", 1, "<ITEM", kFadeShapes},
    {7, "FADEOUT", 1, "<ITEM", kFadeShapes},
    {27, "PANLAWFLAGS", 1, "<REAPER_PROJECT", kPanLaws},
    {31, "MUTESOLO", 2, "<TRACK", kSoloModes},
    {38, "MUTESOLO", 2, "<TRACK", kSoloModesLater},
    {38, "CHANMODE", 1, "<ITEM", kChannelModes},
};

const EnumPair* find_reaper(std::span<const EnumPair> pairs, std::string_view value) {
  for (const EnumPair& p : pairs)
    if (p.reaper == value) return &p;
  return nullptr;
}
const EnumPair* find_model(std::span<const EnumPair> pairs, std::string_view value) {
  for (const EnumPair& p : pairs)
    if (p.model == value) return &p;
  return nullptr;
}

// Words split with quotes, for the MARKER lines, whose names are quoted: a quoted word runs to
// and includes the next same quote (or to the end of the line), and the next word may begin
// right after it.
void quoted_word_spans(std::string_view line, std::vector<Span>& spans) {
  spans.clear();
  detail::for_each_raw_token(line, [&](std::size_t start, std::size_t end) {
    spans.push_back({start, end});
    return true;
  });
}

// ---------------------------------------------------------------------------------------------
// The value pass's block names.

struct RenamedBlock {
  std::string_view reaper;
  std::string_view model;
};
constexpr RenamedBlock kRenamed[] = {{"<DUALPANENVL", "<DUALPANENV_LEFT"},
                                     {"<DUALPANENV", "<DUALPANENV_RIGHT"}};
// Block renames hold from this version; a version 0 file is a plain REAPER project.
constexpr std::int32_t kRenamedFrom = 1;

bool contains_text(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

// The first words that only the model has, each from the model version that has it: its
// block names and its own keys.
struct ModelWord {
  std::int32_t version;
  std::string_view word;
};
constexpr ModelWord kModelBlocks[] = {
    {8, "<QUORVEL_MM"}, {8, "<CORE"},   {8, "<FLAVOR"},  {8, "<SECTION"},  {10, "<MASTER"},
    {13, "<TAKE"},      {14, "<SEND"},  {16, "<PLUGIN"}, {17, "<REGION"},  {22, "<LANES"},
    {22, "<LANE"},      {23, "<STRETCH"}, {25, "<GROUPS"}, {25, "<GROUP"}};
constexpr std::int32_t kWidthLinesFrom = 25;

// Whether a first word is one the model's reader would take for its own: towards the model a
// project line that holds it could not be told apart; towards REAPER it is a line the passes
// back should have consumed.
bool is_model_only(std::string_view word, std::int32_t version, bool to_model) {
  // Towards the model the version limits which block names are refused; towards REAPER the names
  // in kModelBlocks are refused whatever the version.
  if (word.empty()) return false;
  if (word == "MM_VERSION") return true;
  if (version >= kWidthLinesFrom &&
      (word == "GROUP_FLAGS_WIDTH" || word == "GROUP_FLAGS_HIGH_WIDTH"))
    return true;
  for (const ModelWord& m : kModelBlocks)
    if (word == m.word && (!to_model || m.version <= version)) return true;
  for (const RenamedBlock& r : kRenamed) {
    // Which of the two names is foreign depends on the side. Towards the model, and in a version 0
    // file, it is the model's name; in a later model file it is REAPER's, which the writer would
    // have renamed.
    if (to_model || version == 0) {
      if (word == r.model) return true;
    } else if (word == r.reaper) {
      return true;
    }
  }
  return false;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Meters, signs and MIDI fields.

bool convert_meter(std::string& value, bool to_model, std::string_view key, std::string& error) {
  const std::size_t slash = value.find('/');
  std::uint32_t n = 0;
  if (to_model) {
    if (slash != std::string::npos) {
      error = cat("a ", key, kMeterModel) + value + std::string(kToldApart);
      return false;
    }
    // The low 16 bits are the upper number and the rest the lower one: 262147 is 4 * 65536 + 3 and
    // becomes "3/4"; 524294 becomes "6/8". A value that is no count is kept.
    if (parse_count(value, n)) value = compat::format("%ld/%ld", n & 0xFFFFu, n >> 16);
    return true;
  }
  if (slash == std::string::npos) {
    // A bare count in a model file was not written by this rule and is refused; other text without
    // a slash was left alone by the writer and passes.
    if (parse_count(value, n)) {
      error = cat("a ", key, kMeterReaper) + value + std::string(kInModelFile);
      return false;
    }
    return true;
  }
  std::uint32_t num = 0;
  std::uint32_t den = 0;
  // Both counts are below 10^9, so the sum is exact in 64 bits.
  if (parse_count(std::string_view(value).substr(0, slash), num) &&
      parse_count(std::string_view(value).substr(slash + 1), den) && num <= 65535 &&
      std::uint64_t{num} + std::uint64_t{den} * 65536 <= 999999999) {
    // The upper number is held to 65535 so that it cannot carry into the lower one, and the sum to
    // nine digits so that it is again a count convert_meter could have read. "3/4" gives 262147.
    value = compat::format("%ld", std::uint64_t{num} + std::uint64_t{den} * 65536);
    return true;
  }
  error = cat("a ", key, kMeterBad) + value + ")";
  return false;
}

// Works on the text and touches only the sign, so no digit is rounded or dropped: "-0.50" becomes
// "0.50" and returns unchanged. Accepts an optional "-", digits with an optional point, and an
// optional exponent; anything else comes back as it was.
std::string negate_number(std::string_view text) {
  std::size_t i = 0;
  const bool negative = !text.empty() && text[0] == '-';
  if (negative) i = 1;
  const auto digit = [&](std::size_t k) { return k < text.size() && text[k] >= '0' && text[k] <= '9'; };
  // Set by the digits before the exponent only, so "0e5" counts as zero.
  bool nonzero = false;
  std::size_t before = 0;
  while (digit(i)) {
    nonzero |= text[i] != '0';
    ++i;
    ++before;
  }
  std::size_t after = 0;
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (digit(i)) {
      nonzero |= text[i] != '0';
      ++i;
      ++after;
    }
  }
  // Catches the empty text, a lone "-" or ".", and a leading "+", which is not read as a sign.
  if (before == 0 && after == 0) return std::string(text);
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    if (!digit(i)) return std::string(text);
    while (digit(i)) ++i;
  }
  // Trailing characters mean the word is not a number. Zero keeps its text, so "0" does not become
  // "-0", and a "-0" already there stays.
  if (i != text.size() || !nonzero) return std::string(text);
  return negative ? std::string(text.substr(1)) : "-" + std::string(text);
}

// Cuts the field into bits 0 to 4 (src), 5 to 9 (dst), 10, 14 to 21 (src_bus) and 22 to 29
// (dst_bus). The src and dst pieces are written even when zero, the others only when set: 1089 is
// 1024 + 2 * 32 + 1 and becomes "src:1,dst:2,faders_only".
std::string midi_field_text(std::uint32_t v) {
  std::string out = "src:";
  const std::uint32_t src = v & 31u;
  // Only src has a word for 31; a dst of 31 is written as the number.
  out += src == 0 ? std::string("all") : src == 31 ? std::string("none") : compat::format("%lu", src);
  const std::uint32_t dst = (v >> 5) & 31u;
  out += ",dst:";
  out += dst == 0 ? std::string("same") : compat::format("%lu", dst);
  if (v & (1u << 10)) out += ",faders_only";
  const std::uint32_t src_bus = (v >> 14) & 255u;
  if (src_bus) out += compat::format(",src_bus:%lu", src_bus);
  const std::uint32_t dst_bus = (v >> 22) & 255u;
  if (dst_bus) out += compat::format(",dst_bus:%lu", dst_bus);
  // The mask holds the bits no other piece covers: 11, 12, 13, 30 and 31. They are written
  // unshifted, bit 11 as "bits:2048", so that no bit of the field is lost.
  const std::uint32_t bits = v & 0xC0003800u;
  if (bits) out += compat::format(",bits:%lu", bits);
  return out;
}

// ---------------------------------------------------------------------------------------------
// Colours and tempo flags.

bool convert_color(std::string& value, bool to_model, bool b_order, std::string& error) {
  // The byte order decides which end of the number is written first. 16777471 is 0x1000000 + 255
  // and becomes "#ff0000", or "#0000ff" with b_order. A word that is neither a colour number nor
  // begins with "#" passes unchanged in both directions.
  std::uint32_t n = 0;
  if (to_model) {
    if (color_number(value, n)) {
      const std::uint32_t low = n & 0xFF, mid = (n >> 8) & 0xFF, high = (n >> 16) & 0xFF;
      value = b_order ? compat::format("#%02lx%02lx%02lx", high, mid, low)
                      : compat::format("#%02lx%02lx%02lx", low, mid, high);
    } else if (starts_with(value, "#")) {
      error = cat(kColorModel, value, kToldApart);
      return false;
    }
    return true;
  }
  // The writer turns each number in this range into text, so one met here did not come from it.
  if (color_number(value, n)) {
    error = cat(kColorReaper, value, kInModelFile);
    return false;
  }
  std::uint32_t pairs = 0;
  if (color_text(value, pairs)) {
    const std::uint32_t first = pairs >> 16, mid = (pairs >> 8) & 0xFF, third = pairs & 0xFF;
    const std::uint32_t number =
        b_order ? (first << 16) | (mid << 8) | third : (third << 16) | (mid << 8) | first;
    // Puts back the set bit that the text leaves out: "#ff0000" without b_order gives 16777216 +
    // 255, or 16777471.
    value = compat::format("%lu", 0x1000000u + number);
  } else if (starts_with(value, "#")) {
    // Reached by text such as "#FF0000" or "#fff", which begins like a colour but is not in the
    // writer's spelling.
    error = cat(kColorBad, value, ")");
    return false;
  }
  return true;
}

// Counts words with quotes respected, so a name with spaces is one word. In MARKER 1 2.5 "Verse
// one" 0 0 1 B the colour is word 5 and the order letter word 7. Lines without that letter in that
// place are left alone in both directions.
bool convert_marker_color(std::string& line, std::int32_t version, bool to_model,
                          std::string& error) {
  std::vector<Span> spans;
  quoted_word_spans(line, spans);
  if (spans.size() < 8) return true;
  const std::string_view order = word_of(line, spans[7]);
  if (order != "R" && order != "B") return true;
  const bool b_order = order == "B";
  std::string c(word_of(line, spans[5]));
  if (to_model) {
    // Two steps by version: from 55 colours are written as text, and from 69 an unset colour, "0",
    // is written as "none". In versions 55 to 68 the "0" stays, since it is no colour number.
    if (version < 55) return true;
    // Refused because the way back would turn this word into "0".
    if (version >= 69 && c == "none") {
      error = cat(kColorModel, "none", kToldApart);
      return false;
    }
    if (version >= 69 && c == "0") {
      c = "none";
    } else if (!convert_color(c, true, b_order, error)) {
      return false;
    }
  } else if (c == "none") {
    if (version < 69) {
      error = cat(kNewer, "none", kNewerTail);
      return false;
    }
    // "none" has no "#" and convert_color would let it through, so it is handled before that call.
    c = "0";
  } else if (version < 55) {
    if (starts_with(c, "#")) {
      error = cat(kNewer, c, kNewerTail);
      return false;
    }
  } else if (version >= 69 && c == "0") {
    // From version 69 the writer puts "none" here, so a "0" is REAPER's form. convert_color would
    // not notice it.
    error = cat(kColorReaper, "0", kInModelFile);
    return false;
  } else if (!convert_color(c, false, b_order, error)) {
    return false;
  }
  replace_word(line, spans[5], c);
  return true;
}

// True means that the text is made of flag names, not that it is well formed. Names out of order
// or repeated give true with flags of -1, so a caller can tell a damaged model value from one that
// is no flag text at all. "set_meter+partial_measure" gives 1 + 4, or 5.
bool parse_tempo_flags(std::string_view value, std::int32_t& flags) {
  if (value.empty()) return false;
  if (value == "none") {
    flags = 0;
    return true;
  }
  std::int32_t bits = 0;
  int last = -1;
  bool in_order = true;
  for (const std::string& piece : str_split(value, '+')) {
    int bit = -1;
    for (std::size_t b = 0; b < kFlagNames.size(); ++b)
      if (piece == kFlagNames[b]) bit = static_cast<int>(b);
    if (bit < 0) return false;
    // An equal bit counts as out of order, which catches a repeated name.
    if (bit <= last) in_order = false;
    last = bit;
    bits |= std::int32_t{1} << bit;
  }
  flags = in_order ? bits : -1;
  return true;
}

bool convert_tempo_flags(std::string& value, bool to_model, std::string& error) {
  std::int32_t flags = 0;
  const bool names = parse_tempo_flags(value, flags);
  std::uint32_t count = 0;
  // The five names cover bits 0 to 4, so only 0 to 31 can be written as names. A larger number has
  // a bit without a name and stays a number in both directions.
  const bool small = parse_count(value, count) && count < 32;
  if (to_model) {
    if (names) {
      error = cat(kFlagsModel, value, kFlagsModelTail);
      return false;
    }
    if (small) {
      if (count == 0) {
        value = "none";
      } else {
        std::string out;
        // Goes up by bit, which is the order parse_tempo_flags demands: 5 becomes
        // "set_meter+partial_measure".
        for (std::size_t b = 0; b < kFlagNames.size(); ++b) {
          if (!(count & (1u << b))) continue;
          if (!out.empty()) out += '+';
          out += kFlagNames[b];
        }
        value = out;
      }
    }
    return true;
  }
  if (names) {
    // The names are known, but their order is not the writer's, so the value is refused instead of
    // being put right silently.
    if (flags < 0) {
      error = cat(kFlagsBad, value, ")");
      return false;
    }
    value = compat::format("%ld", flags);
    return true;
  }
  if (small) {
    error = cat(kFlagsReaper, value, kInModelFile);
    return false;
  }
  return true;
}

// ---------------------------------------------------------------------------------------------
// The positional and enumerated passes.

bool convert_positional_values(std::string& line, std::string_view key, const BlockPath& path,
                               std::int32_t version, bool to_model, std::string& error) {
  // Outside every block no rule can match, and path.back() below needs at least one entry.
  if (path.empty()) return true;
  const std::string_view inner = path.back();
  if (key == "MARKER" && inner == "<REAPER_PROJECT" &&
      !convert_marker_color(line, version, to_model, error))
    return false;
  std::vector<Span> spans;
  // The loop goes on after a match because a tempo point meets two rules. The words are found
  // again for each rule, since replacing one moves those after it.
  for (const PositionalRule& rule : kPositional) {
    if (rule.key != key || !block_listed(rule, inner)) continue;
    const std::size_t n = rule.word;
    // Asks for one word past the value, because the colour rules depend on whether a word follows
    // and which.
    word_spans(line, n + 1, spans);
    if (spans.size() <= n) continue;
    bool quoted = false;
    // With a quoted word ahead of the value the line is left as it is in both directions.
    for (std::size_t k = 1; k < n; ++k) quoted |= is_quoted(word_of(line, spans[k]));
    if (quoted) continue;
    bool b_order = false;
    // A track or master colour is converted only as the last word; a longer line keeps its number.
    if (rule.kind == Kind::Color && spans.size() > n + 1) continue;
    if (rule.kind == Kind::LColor) {
      // An item or take colour needs the letter after it, since without R or B the byte order is
      // unknown.
      if (spans.size() <= n + 1) continue;
      const std::string_view next = word_of(line, spans[n + 1]);
      if (next != "R" && next != "B") continue;
      b_order = next == "B";
    }
    std::string value(word_of(line, spans[n]));
    // Before the rule's version the project's form is kept towards the model. Towards REAPER that
    // form passes, and the model's form is refused as newer than the file claims to be.
    if (version < rule.version) {
      if (to_model) continue;
      if (has_model_form(rule.kind, value)) {
        error = cat(kNewer, value, kNewerTail);
        return false;
      }
      continue;
    }
    if (!convert_by_kind(rule.kind, value, to_model, b_order, key, error)) return false;
    replace_word(line, spans[n], value);
  }
  return true;
}

// Looks the word up in both columns of the rule's table. Towards the model a REAPER value is
// replaced by its name and a name already there is refused; towards REAPER it is the other way
// round. A word in neither column passes unchanged.
bool convert_enum_values(std::string& line, std::string_view key, const BlockPath& path,
                         std::int32_t version, bool to_model, std::string& error) {
  if (path.empty()) return true;
  const std::string_view inner = path.back();
  std::vector<Span> spans;
  for (const EnumRule& rule : kEnum) {
    if (rule.key != key) continue;
    if (!rule.section.empty() && !contains_text(inner, rule.section)) continue;
    const std::size_t n = rule.word;
    word_spans(line, n, spans);
    if (spans.size() <= n) continue;
    bool quoted = false;
    for (std::size_t k = 1; k < n; ++k) quoted |= is_quoted(word_of(line, spans[k]));
    if (quoted) continue;
    // This is a view into the line, so it must not be read after replace_word has changed the
    // line.
    const std::string_view value = word_of(line, spans[n]);
    const EnumPair* as_reaper = find_reaper(rule.pairs, value);
    const EnumPair* as_model = find_model(rule.pairs, value);
    // Too early for the rule: towards the model the number stays a number, and a name read back
    // from such a file is refused.
    if (version < rule.version) {
      if (!to_model && as_model) {
        error = cat(kNewer, value, kNewerTail);
        return false;
      }
      continue;
    }
    if (to_model) {
      if (as_model && !as_reaper) {
        error = cat("a ", key, kEnumOther) + std::string(value) + std::string(kToldApart);
        return false;
      }
      if (as_reaper) replace_word(line, spans[n], as_reaper->model);
    } else {
      if (as_reaper && !as_model) {
        error = cat("a ", key, kEnumOther) + std::string(value) + std::string(kToldApart);
        return false;
      }
      if (as_model) replace_word(line, spans[n], as_model->reaper);
    }
  }
  return true;
}

// ---------------------------------------------------------------------------------------------
// The value pass.

bool detail::is_guid_text(std::string_view text) {
  // 38 is 32 hex digits, 4 hyphens and 2 braces; the hyphens split the digits 8-4-4-4-12. Letters
  // of both cases are accepted.
  if (text.size() != 38 || text.front() != '{' || text.back() != '}') return false;
  for (std::size_t i = 1; i < 37; ++i) {
    const char c = text[i];
    if (i == 9 || i == 14 || i == 19 || i == 24) {
      if (c != '-') return false;
    } else if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) {
      return false;
    }
  }
  return true;
}

// REAPER names the source track by its index, the model by its id: with ids A, B and C, source 1
// becomes B, and B becomes 1 again.
bool auxrecv_source(std::string& line, const std::vector<std::string>& ids, bool to_model,
                    std::string& error) {
  std::vector<Span> spans;
  word_spans(line, 1, spans);
  if (spans.size() < 2) return true;
  const std::string source(word_of(line, spans[1]));
  if (to_model) {
    if (detail::is_guid_text(source)) {
      error = cat(kSourceModel, source, kToldApart);
      return false;
    }
    std::uint32_t index = 0;
    // An index past the last track, or of a track with an empty id, keeps its number, and the way
    // back lets that number pass.
    if (parse_count(source, index) && index < ids.size() && !ids[index].empty())
      replace_word(line, spans[1], ids[index]);
    return true;
  }
  if (!detail::is_guid_text(source)) return true;
  for (std::size_t t = 0; t < ids.size(); ++t) {
    // The ids are compared as text, so the same id in another letter case does not match.
    if (ids[t] == source) {
      replace_word(line, spans[1], compat::format("%lu", static_cast<std::uint64_t>(t)));
      return true;
    }
  }
  // There is no index to give, so the line is refused instead of leaving an id where the project
  // has a number.
  error = cat(kSourceNoTrack, source, ")");
  return false;
}

// Walks the lines once and changes them in place, with path and voltypes growing and shrinking
// together as blocks open and close. On false the lines before the refused one are already
// converted, so the list must not be used further.
bool convert_values(std::vector<std::string>& lines, std::size_t root, std::int32_t version,
                    bool to_model, std::string& error) {
  BlockPath path;
  std::vector<std::string> voltypes;  // per open block: the last VOLTYPE word met in it
  const auto refuse = [&](std::string text) {
    error = std::move(text);
    return false;
  };
  const std::string in_version = compat::format("%ld", version);
  std::vector<std::string> ids;
  // Gathered before the walk, because a receive can name a track that comes later in the list.
  if (version >= kSourcesFrom) track_ids(lines, root, ids);
  for (std::size_t i = root; i < lines.size(); ++i) {
    std::string& line = lines[i];
    // The root line is neither checked nor changed. It enters the path under REAPER's name
    // whatever its text, so the rules for the project block match in both directions.
    if (i == root) {
      path.emplace_back("<REAPER_PROJECT");
      voltypes.emplace_back();
      continue;
    }
    const std::string word = first_word(line);
    // Comes before the conversions, so a foreign block name is refused before it can enter the
    // path.
    if (is_model_only(word, version, to_model)) {
      return refuse(to_model ? cat(kModelLine, word, kToldApart)
                             : cat(kOtherForm, word, kOtherFormTail) + in_version);
    }
    // Path size 1 means directly in the root block; deeper down the same word is let through.
    if (version >= kRegionOrderFrom && word == "REGION_ORDER" && path.size() == 1) {
      return refuse(to_model ? std::string(kRegionOrderModel)
                             : std::string(kRegionOrderLeft) + in_version);
    }
    if (!word.empty() && word[0] == '<') {
      // The path keeps REAPER's name even where the line carries the model's, so one set of rule
      // tables serves both directions.
      std::string reaper_name = word;
      if (to_model || version >= kRenamedFrom) {
        for (const RenamedBlock& r : kRenamed) {
          if (word == (to_model ? r.reaper : r.model)) {
            std::vector<Span> spans;
            word_spans(line, 0, spans);
            replace_word(line, spans[0], to_model ? r.model : r.reaper);
            reaper_name = std::string(r.reaper);
            break;
          }
        }
      }
      // Only a track directly inside a track is refused, judged by the innermost open block.
      if (version >= kFoldersFrom && reaper_name == "<TRACK" && !path.empty() &&
          path.back() == "<TRACK") {
        return refuse(to_model ? std::string(kTrackInTrackModel)
                               : std::string(kTrackInTrackReaper) + in_version);
      }
      path.push_back(std::move(reaper_name));
      voltypes.emplace_back();
      continue;
    }
    if (word == ">") {
      // A closing line with nothing open is passed over instead of popping an empty list.
      if (!path.empty()) {
        path.pop_back();
        voltypes.pop_back();
      }
      continue;
    }
    // True while the innermost block has shown no VOLTYPE or one of 0. It is worked out before the
    // current line is handled, so a VOLTYPE line affects only the lines after it in its own block.
    const bool amplitude = path.empty() || voltypes.back().empty() || voltypes.back() == "0";
    const bool in_item = !path.empty() && contains_text(path.back(), "<ITEM");
    const bool fade = version >= 29 && in_item && (word == "FADEIN" || word == "FADEOUT");
    const bool take = version >= 67 && in_item && (word == "VOLPAN" || word == "TAKEVOLPAN");
    const bool send = version >= kSourcesFrom && word == "AUXRECV" && !path.empty() &&
                      path.back() == "<TRACK";
    if (to_model) {
      // Taken before the conversions here, and after the named fields on the way back, so that
      // voltypes holds the word in REAPER's form in both directions.
      if (word == "VOLTYPE" && !path.empty()) voltypes.back() = nth_word(line, 1);
      // A false result stops the chain, so the error text is that of the first pass to refuse. The
      // passes for fades, takes and receives run only on their own lines and from their own
      // versions.
      if (!convert_enum_values(line, word, path, version, true, error) ||
          !convert_positional_values(line, word, path, version, true, error) ||
          (send && !auxrecv_source(line, ids, true, error)) ||
          !convert_named_fields(line, word, path, version, true, error, amplitude) ||
          (fade && !convert_fade_lengths(line, true, word, error)) ||
          (take && !convert_take_volume(line, true, word, version, error)))
        return false;
    } else {
      // The passes run in the reverse of the order used towards the model, so each meets the line
      // in the state in which its counterpart left it. A pass added to one branch needs its mirror
      // place in the other.
      if ((take && !convert_take_volume(line, false, word, version, error)) ||
          (fade && !convert_fade_lengths(line, false, word, error)) ||
          !convert_named_fields(line, word, path, version, false, error, amplitude))
        return false;
      if (word == "VOLTYPE" && !path.empty()) voltypes.back() = nth_word(line, 1);
      if ((send && !auxrecv_source(line, ids, false, error)) ||
          !convert_positional_values(line, word, path, version, false, error) ||
          !convert_enum_values(line, word, path, version, false, error))
        return false;
    }
  }
  return true;
}

}  // namespace korrin::mmtext
