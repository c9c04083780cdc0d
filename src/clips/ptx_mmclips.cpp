// Module mmclips: the clip plan reader.
//
// One walk over the model's lines from the root line to the line that closes it, with a stack
// of the open blocks' names: an opening line ("<...") pushes its block, a ">" line pops one,
// every other line is a field line of the innermost block. Plan tracks and the current item
// are found by where their blocks stand on the stack, so the walk needs no tree of the text.
#include "clips/ptx_mmclips.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <utility>

#include "runtime/ptx_compat.h"
#include "project/ptx_mmtext.h"
#include "project/ptx_mmtext_core.h"
#include "runtime/ptx_sysutil.h"

namespace korrin::mmclips {

namespace {

// ---------------------------------------------------------------------------------------------
// Texts.

constexpr std::string_view kNotModel = "not a .quorvel";
// read_placement adds the trimmed line and the closing parenthesis to this text, so the bracket is
// left open here.
constexpr std::string_view kPlaceNotSamples = "its Pro Tools place is not in samples (";
constexpr std::string_view kTwoLines = "two %s lines";
// Serves both ways model_line_map can fail, since its plain false does not tell them apart.
constexpr std::string_view kBadFields = "a field that is not key=value, or one given twice";
constexpr std::string_view kUnknownField = "a field this converter does not know: ";
constexpr std::string_view kNoName =
    "a kind or slope with no name (\"%s\", \"%s\"): Pro Tools stored a number this converter "
    "cannot write back";
constexpr std::string_view kWrongSide = "a %s line of kind %s";
constexpr std::string_view kBadNumbers =
    "record=, pre_samples= or total_samples= missing or not a number";
constexpr std::string_view kNoShape =
    "the record holds no shape group for this side (the model writes none where Pro Tools "
    "stored none)";
constexpr std::string_view kShape2NotIn =
    "type2= / value2= on a line whose record is not a fade in";
constexpr std::string_view kNotOneAnchor = "not exactly one anchor";
constexpr std::string_view kTicks =
    "an anchor in ticks (a tick-based track): not written";
constexpr std::string_view kGroup = "an anchor inside a clip group: not written";
constexpr std::string_view kAnchorNotNumber = "anchor_samples= not a number";
constexpr std::string_view kLengthsMisfit = "lengths that do not fit the kind (pre %s, total %s)";
constexpr std::string_view kBadType = "a type that is neither a name nor a byte: ";
constexpr std::string_view kBadValue = "a value that is not a signed 16-bit number";

// Block names the walk looks for.
constexpr std::string_view kModelRoot = "<QUORVEL_MM";
constexpr std::string_view kCore = "<CORE";
constexpr std::string_view kPtFlavor = "<FLAVOR PROTOOLS";
constexpr std::string_view kTrack = "<TRACK";
constexpr std::string_view kLanes = "<LANES";
constexpr std::string_view kLane = "<LANE";
constexpr std::string_view kItem = "<ITEM";
constexpr std::string_view kTake = "<TAKE";
constexpr std::string_view kSource = "<SOURCE";
// Matched against names on the stack, where block_name has joined the block's second word with a
// blank. The bare kSource is matched against a line's first word instead.
constexpr std::string_view kSourcePrefix = "<SOURCE ";
// Blocks whose name is their first two words.
constexpr std::string_view kTwoWordBlocks[] = {"<FLAVOR", "<SECTION", "<SOURCE"};

// The fade record keys the model writes.
constexpr std::string_view kFadeKeys[] = {"record",         "kind",         "slope",
                                          "type",           "value",        "type2",
                                          "value2",         "pre_samples",  "total_samples",
                                          "anchor_samples", "anchor_ticks", "group_anchor_samples"};

constexpr std::uint64_t kInt32Max = 2147483647;
constexpr std::int64_t kInt16Min = -32768;
constexpr std::int64_t kInt16Max = 32767;
// An exclusive bound: 255 is the last type number accepted, 256 is refused.
constexpr std::uint64_t kByteLimit = 256;
// Lies outside 0 to 255, so it cannot be confused with a type number that was read.
constexpr std::int32_t kTypeUnread = 999;

constexpr std::int32_t kKindCrossfade = 1;
constexpr std::int32_t kKindFadeOut = 2;
constexpr std::int32_t kKindFadeIn = 3;

constexpr const char* kStageRead = "mmclips:read_plan";
constexpr const char* kStageUncached = "mmclips:read_plan (read)";

// ---------------------------------------------------------------------------------------------
// Small readers.

std::string field(const std::map<std::string, std::string>& fields, const std::string& key) {
  // A missing key and a key with an empty value both come back as an empty string. Where that
  // difference matters, the caller asks has() as well.
  const auto it = fields.find(key);
  return it == fields.end() ? std::string() : it->second;
}

bool has(const std::map<std::string, std::string>& fields, const char* key) {
  return fields.count(key) != 0;
}

bool digits_u64(std::string_view text, std::uint64_t& out) {
  return compat::parse_digits_u64(text.data(), text.size(), out);
}

// An optional '-' and 1 to 19 digits of magnitude at most 2147483647.
bool signed_i32(std::string_view text, std::int64_t& out) {
  // The sign is taken off first because the digit parser works on an unsigned magnitude; "-5"
  // becomes magnitude 5 and is negated at the end.
  const bool negative = !text.empty() && text[0] == '-';
  if (negative) text.remove_prefix(1);
  std::uint64_t magnitude = 0;
  // The bound is the same for both signs, so -2147483648 is refused although it would fit 32 bits.
  // Checking it here also keeps the casts below within range.
  if (!digits_u64(text, magnitude) || magnitude > kInt32Max) return false;
  out = negative ? -static_cast<std::int64_t>(magnitude) : static_cast<std::int64_t>(magnitude);
  return true;
}

// The word read as a leading decimal integer: blanks, a sign, the digits up to the first other
// byte; 0 when there are none. A number past the 32-bit range is held at its end.
std::int32_t leading_int(std::string_view word) {
  std::size_t i = 0;
  while (i < word.size() && (word[i] == ' ' || word[i] == '\t')) ++i;
  bool negative = false;
  // The post-increment compares the sign and steps past it in one go; a '+' is skipped and leaves
  // the number positive.
  if (i < word.size() && (word[i] == '-' || word[i] == '+')) negative = word[i++] == '-';
  std::int64_t value = 0;
  // The negative end has a magnitude one larger, 2147483648, so that negating it gives exactly the
  // smallest 32-bit number.
  const std::int64_t limit =
      negative ? -static_cast<std::int64_t>(std::numeric_limits<std::int32_t>::min())
               : std::numeric_limits<std::int32_t>::max();
  // Clamping after every digit keeps the next step small: the largest intermediate is 2147483648 *
  // 10 + 9, far inside 64 bits. "99999999999" therefore ends at 2147483647 however many digits
  // follow.
  for (; i < word.size() && word[i] >= '0' && word[i] <= '9'; ++i)
    value = std::min<std::int64_t>(limit, value * 10 + (word[i] - '0'));
  return static_cast<std::int32_t>(negative ? -value : value);
}

// The seconds= value of a POSITION, LENGTH or SOFFS line: its text, whether it is a decimal
// number, and then the number.
void read_seconds(const std::map<std::string, std::string>& fields, double& number, bool& ok,
                  std::string& text) {
  // The text is kept even when it is no number. In that case the number may still hold the value
  // of an earlier line, so a caller must look at ok before using it.
  text = field(fields, "seconds");
  ok = compat::is_decimal_number(text.data(), text.size());
  if (ok) ok = compat::parse_finite_float(text, number);
}

// The second word joins the name for the blocks in kTwoWordBlocks, so a line "<FLAVOR PROTOOLS"
// can be told from other flavors by one comparison on the stack. For other blocks, further words
// are dropped.
std::string block_name(std::string_view line, const std::string& first) {
  for (std::string_view two : kTwoWordBlocks)
    if (first == two) return first + " " + mmtext::nth_word(line, 1);
  return first;
}

// ---------------------------------------------------------------------------------------------
// The Pro Tools flavor's lines of an item.

void read_placement(std::string_view line, PlanItem& item) {
  std::map<std::string, std::string> fields;
  std::vector<std::string> keys;
  // Exactly two fields are accepted, unit and position, in either order; a third field sends the
  // line to the reason below even when the unit is samples.
  if (model_line_map(line, fields, keys) && fields.size() == 2 &&
      field(fields, "unit") == "samples" && has(fields, "position")) {
    std::uint64_t place = 0;
    // A position that is not a plain number only leaves place_ok false. No reason is written here,
    // so later code has to test place_ok and not just the item's reason.
    item.place_ok = digits_u64(field(fields, "position"), place);
    if (item.place_ok) item.pt_place = place;
    return;
  }
  // The first reason given to an item stays. A line "PLACEMENT position=480 unit=ticks" is quoted
  // whole inside the parentheses.
  if (item.reason.empty())
    item.reason = std::string(kPlaceNotSamples) + compat::trim_line(line) + ")";
}

// The checks of one fade line in turn; the first that fails gives the reason and ends the line.
std::string fade_reason(std::string_view line, const std::string& word, FadeRecord& record) {
  // The record is filled while the checks proceed, so a refused record can be partly set: one
  // refused for its ticks anchor already has its kind, slope, lengths and shape. Only an empty
  // reason means that all of it was read.
  std::map<std::string, std::string> fields;
  std::vector<std::string> keys;
  if (!model_line_map(line, fields, keys)) return std::string(kBadFields);
  // Walking keys and not the map names the first unknown key in line order; the map would give
  // alphabetical order.
  for (const std::string& key : keys)
    if (std::find(std::begin(kFadeKeys), std::end(kFadeKeys), key) == std::end(kFadeKeys))
      return std::string(kUnknownField) + key;

  const std::string kind = field(fields, "kind");
  const std::string slope = field(fields, "slope");
  record.kind = kind == "fade_in"     ? kKindFadeIn
                : kind == "fade_out"  ? kKindFadeOut
                : kind == "crossfade" ? kKindCrossfade
                                      : 0;
  // Zero stands for a missing or unknown name, whereas the written name "none" is a real slope
  // with its own number, 3.
  record.slope = slope == "equal_power" ? 1 : slope == "equal_gain" ? 2 : slope == "none" ? 3 : 0;
  if (record.kind == 0 || record.slope == 0) return compat::format(kNoName, kind, slope);
  // The caller passes only FADE_IN or FADE_OUT, so anything but FADE_IN is the out side. A
  // crossfade is accepted on both sides.
  const bool in_line = word == "FADE_IN";
  if ((in_line && record.kind == kKindFadeOut) || (!in_line && record.kind == kKindFadeIn))
    return compat::format(kWrongSide, word, kind);

  std::int64_t number = 0;
  std::uint64_t pre = 0;
  std::uint64_t total = 0;
  // All three numbers are parsed into locals before the record is touched, so a failure leaves
  // record at -1 and both lengths at 0. The record number may be negative, the lengths may not.
  if (!signed_i32(field(fields, "record"), number) ||
      !digits_u64(field(fields, "pre_samples"), pre) ||
      !digits_u64(field(fields, "total_samples"), total))
    return std::string(kBadNumbers);
  record.record = static_cast<std::int32_t>(number);
  record.pre_samples = pre;
  record.total_samples = total;

  std::string reason;
  // One of the two keys is enough to count as a shape. The other then reads as an empty text,
  // which read_fade_type refuses with its own reason, so half a shape never passes.
  record.has_shape = has(fields, "type") || has(fields, "value");
  if (!record.has_shape) return std::string(kNoShape);
  if (!read_fade_type(field(fields, "type"), field(fields, "value"), record.type, record.value,
                      reason))
    return reason;
  record.has_shape2 = has(fields, "type2") || has(fields, "value2");
  if (record.has_shape2) {
    // The second shape is refused by kind, not by the line's keyword: a crossfade on a FADE_IN
    // line may not carry it either.
    if (record.kind != kKindFadeIn) return std::string(kShape2NotIn);
    if (!read_fade_type(field(fields, "type2"), field(fields, "value2"), record.type2,
                        record.value2, reason))
      return reason;
  }

  // The anchor keys exclude each other. Counting them refuses a line with none as well as one with
  // two, before any of them is read.
  const int anchors = static_cast<int>(has(fields, "anchor_samples")) +
                      static_cast<int>(has(fields, "anchor_ticks")) +
                      static_cast<int>(has(fields, "group_anchor_samples"));
  if (anchors != 1) return std::string(kNotOneAnchor);
  if (has(fields, "anchor_ticks")) {
    // The unit is noted although the line is refused, so the record still shows what sort of
    // anchor it had; the anchor itself stays 0.
    record.unit = "ticks";
    return std::string(kTicks);
  }
  if (has(fields, "group_anchor_samples")) {
    record.unit = "group_samples";
    return std::string(kGroup);
  }
  record.unit = "samples";
  std::uint64_t anchor = 0;
  if (!digits_u64(field(fields, "anchor_samples"), anchor)) return std::string(kAnchorNotNumber);
  record.anchor = anchor;
  // A fade in lies wholly after its anchor and a fade out wholly before it. With total 480, a fade
  // in needs pre 0, a fade out needs pre 480, and a crossfade may have any pre from 0 to 480, such
  // as 240. A total of 0 is refused for every kind.
  const bool fits = total > 0 && total >= pre && (record.kind != kKindFadeIn || pre == 0) &&
                    (record.kind != kKindFadeOut || pre == total);
  if (!fits) return compat::format(kLengthsMisfit, compat::str_u64(pre), compat::str_u64(total));
  return std::string();
}

void read_fade_line(std::string_view line, const std::string& word, FadeRecord& record) {
  // A second line of the same side spoils the record even when the first was good: the fields and
  // text of the first stay, but the reason is now set.
  if (record.seen) {
    record.reason = compat::format(kTwoLines, word);
    return;
  }
  record.seen = true;
  // Stored before the checks, so the text is there for a refused line too.
  record.text = compat::trim_line(line);
  record.reason = fade_reason(line, word, record);
}

// ---------------------------------------------------------------------------------------------
// The walk.

class Walk {
 public:
  explicit Walk(ClipPlan& plan) : plan_(plan) {}

  // False once the root block has closed (or a closing line met no open block): the lines
  // after it are not read.
  bool line(std::string_view text, std::size_t number, bool is_root) {
    // Blank lines have no first word and are passed over without touching the stack.
    const std::string first = mmtext::first_word(text);
    if (first.empty()) return true;
    // The root line opens the root block whatever its first word (a byte-order mark may
    // stand before it).
    if (is_root || first[0] == '<') {
      open(text, first, number, is_root);
      return true;
    }
    if (first == ">") return close();
    if (!stack_.empty()) field_line(text, first);
    return true;
  }

 private:
  struct OpenTrack {
    // An index, because the tracks vector may move its elements when a nested track is appended
    // while this one is still open.
    std::size_t index;  // into plan_.tracks
    std::size_t depth;  // the stack's size with the track's block on it
  };
  // Indices for the same reason as in OpenTrack: pointers to the item could dangle once either
  // vector grows. item() looks the item up afresh.
  struct ItemAt {
    std::size_t track;
    std::size_t item;
  };

  // True at any depth inside a <CORE that is a direct child of the root, not only on its own
  // lines.
  bool in_core() const { return stack_.size() >= 2 && stack_[1] == kCore; }
  PlanItem& item() { return plan_.tracks[item_->track].items[item_->item]; }

  void open(std::string_view text, const std::string& first, std::size_t number, bool is_root) {
    // The root is pushed under its plain name whatever stood before it on the line. The push comes
    // before the checks below, so depth counts the new block itself.
    stack_.push_back(is_root ? std::string(kModelRoot) : block_name(text, first));
    const std::string& name = stack_.back();
    const std::size_t depth = stack_.size();
    if (depth == 3 && in_core() && name == kPtFlavor) plan_.pt_flavor = true;

    // A nested track must stand directly in the innermost open track, with no item open: with that
    // track at depth 3, only a <TRACK at depth 4 qualifies.
    const bool nested_track = !item_ && !tracks_.empty() && depth == tracks_.back().depth + 1;
    if (name == kTrack && in_core() && (depth == 3 || nested_track)) {
      PlanTrack track;
      track.line = static_cast<std::uint32_t>(number);
      plan_.tracks.push_back(std::move(track));
      // Nested tracks join the same flat list, in the order of their opening lines. The stack of
      // open tracks lets the outer one become current again when the inner one closes.
      tracks_.push_back({plan_.tracks.size() - 1, depth});
      item_.reset();
      return;
    }
    if (!tracks_.empty()) {
      const OpenTrack& current = tracks_.back();
      // stack_[depth - 2] is the parent of the block just pushed. For a track at depth 3, its
      // <LANES is at 4 and a counted <LANE at 5; a <LANE found elsewhere is not counted.
      if (name == kLane && depth == current.depth + 2 && stack_[depth - 2] == kLanes) {
        ++plan_.tracks[current.index].lane_count;
        return;
      }
      // An item is accepted at any depth below the track, so one that stands inside a lane block
      // still goes to the innermost open track.
      if (name == kItem) {
        PlanItem fresh;
        fresh.line = static_cast<std::uint32_t>(number);
        std::vector<PlanItem>& items = plan_.tracks[current.index].items;
        items.push_back(std::move(fresh));
        item_ = ItemAt{current.index, items.size() - 1};
        return;
      }
    }
    if (!item_) return;
    PlanItem& it = item();
    if (name == kTake) {
      ++it.take_count;
      PlanTake take;
      take.selected = mmtext::nth_word(text, 1) == "SEL";
      it.takes.push_back(std::move(take));
    } else if (first == kSource) {
      // The test above uses the line's first word because the stack name already contains the
      // kind. Sources may nest: a "<SOURCE WAVE" inside a "<SOURCE SECTION" gives a count of 2,
      // and the kind ends as WAVE.
      const std::string kind = mmtext::nth_word(text, 1);
      ++it.source_count;
      it.source_kind = kind;
      // A source met before the item's first <TAKE counts for the item alone.
      if (!it.takes.empty()) {
        ++it.takes.back().source_count;
        it.takes.back().source_kind = kind;
      }
    }
  }

  bool close() {
    if (stack_.empty()) return false;
    // Taken before the pop, so that it can be compared with the depth stored when the track was
    // opened.
    const std::size_t depth = stack_.size();
    const std::string name = std::move(stack_.back());
    stack_.pop_back();
    // Only the item's own end clears it. The end of a take changes nothing, so lines that follow
    // are still credited to the last take opened.
    if (name == kItem) item_.reset();
    // The depth tells the current track from a <TRACK block that open() did not accept. With the
    // track at depth 3, the closing of such a block at depth 5 leaves it open.
    if (name == kTrack && !tracks_.empty() && tracks_.back().depth == depth) tracks_.pop_back();
    return !stack_.empty();
  }

  void field_line(std::string_view text, const std::string& first) {
    const std::string& block = stack_.back();
    // A stack of two is the root and the core, so a SAMPLERATE deeper in the model is not taken
    // for the project's rate.
    if (stack_.size() == 2 && in_core() && first == "SAMPLERATE") {
      if (!model_line_map(text, fields_, keys_)) return;
      std::uint64_t rate = 0;
      // A line without a readable rate leaves the values of an earlier good one in place; a later
      // good line replaces them.
      if (!digits_u64(field(fields_, "rate_hz"), rate)) return;
      plan_.has_rate = true;
      plan_.rate_hz = static_cast<std::uint32_t>(rate);
      return;
    }
    if (!item_) {
      // Equal sizes mean the line stands directly in the track's block; a NAME inside one of its
      // inner blocks is not the track's name.
      if (!tracks_.empty() && stack_.size() == tracks_.back().depth && first == "NAME") {
        mmtext::raw_tokens(text, tokens_);
        // Exactly the keyword and one value. Otherwise has_name stays as it was, which keeps a
        // track without a usable name apart from one named with an empty text.
        if (tokens_.size() != 2) return;
        PlanTrack& track = plan_.tracks[tracks_.back().index];
        track.name = compat::unquote(tokens_[1]);
        track.has_name = true;
      }
      return;
    }
    PlanItem& it = item();
    if (block == kItem) {
      item_field(text, first, it);
    } else if (block == kPtFlavor && stack_.size() >= 2 && stack_[stack_.size() - 2] == kItem) {
      if (first == "PLACEMENT")
        read_placement(text, it);
      else if (first == "FADE_IN")
        read_fade_line(text, first, it.fade_in);
      else if (first == "FADE_OUT")
        read_fade_line(text, first, it.fade_out);
      else if (std::find(it.unread_lines.begin(), it.unread_lines.end(), first) ==
               it.unread_lines.end())
        it.unread_lines.push_back(first);
    } else if (block == kTake) {
      // Reached only for lines directly in the take's block, since block is the innermost one.
      take_field(text, first, it);
    } else if (block.compare(0, kSourcePrefix.size(), kSourcePrefix) == 0 && first == "FILE") {
      mmtext::raw_tokens(text, tokens_);
      // Further words after the file name are tolerated here, unlike on a NAME line.
      if (tokens_.size() < 2) return;
      it.file = compat::unquote(tokens_[1]);
      if (!it.takes.empty()) it.takes.back().file = it.file;
    }
  }

  void item_field(std::string_view text, const std::string& first, PlanItem& it) {
    const bool known = first == "POSITION" || first == "LENGTH" || first == "MUTE" ||
                       first == "LOOP" || first == "FADEIN" || first == "FADEOUT";
    // The word test comes first, so other item lines need not be made of key=value fields. A known
    // line that breaks that form is dropped whole, with no reason noted.
    if (!known || !model_line_map(text, fields_, keys_)) return;
    if (first == "POSITION") {
      read_seconds(fields_, it.position_s, it.position_ok, it.position_text);
    } else if (first == "LENGTH") {
      read_seconds(fields_, it.length_s, it.length_ok, it.length_text);
    } else if (first == "MUTE") {
      // A MUTE line without muted= counts as muted.
      it.muted = field(fields_, "muted") != "0";
    } else if (first == "LOOP") {
      // The opposite default of MUTE: a LOOP line without on= does not loop.
      it.loop = has(fields_, "on") && field(fields_, "on") != "0";
    } else if (first == "FADEIN") {
      // The first well-formed fade line is kept, whereas for POSITION, LENGTH, MUTE and LOOP the
      // last one wins.
      if (it.fadein_seen) return;
      it.fadein_seen = true;
      it.fadein_line = compat::trim_line(text);
    } else if (!it.fadeout_seen) {
      it.fadeout_seen = true;
      it.fadeout_line = compat::trim_line(text);
    }
  }

  void take_field(std::string_view text, const std::string& first, PlanItem& it) {
    if (first == "SOFFS") {
      if (!model_line_map(text, fields_, keys_)) return;
      read_seconds(fields_, it.soffs_s, it.soffs_ok, it.soffs_text);
      // The take gets only the text. The parsed number and its flag are kept on the item, where
      // the SOFFS of a later take overwrites them.
      if (!it.takes.empty()) it.takes.back().soffs_text = it.soffs_text;
    } else if (first == "NAME") {
      mmtext::raw_tokens(text, tokens_);
      if (tokens_.size() != 2) return;
      it.name = compat::unquote(tokens_[1]);
      if (!it.takes.empty()) it.takes.back().name = it.name;
    }
  }

  // Held by reference and filled in place, so the plan must outlive the walk.
  ClipPlan& plan_;
  // Names of the open blocks, the root first and the innermost last; its size is the depth used
  // throughout.
  std::vector<std::string> stack_;
  std::vector<OpenTrack> tracks_;  // the open plan tracks, the current one last
  // The item that field lines go to, empty between items. item() may be called only while it is
  // set.
  std::optional<ItemAt> item_;
  // Scratch space reused from line to line.
  std::map<std::string, std::string> fields_;
  std::vector<std::string> keys_;
  std::vector<std::string> tokens_;
};

// The one-entry cache: the last model text read successfully and its plan.
compat::OneEntryCache<ClipPlan>& plan_cache() {
  // Created on first use and never deleted, so it stays usable while other static objects are
  // destroyed at exit.
  static auto* cache = new compat::OneEntryCache<ClipPlan>();
  return *cache;
}

}  // namespace

bool model_line_map(std::string_view line, std::map<std::string, std::string>& fields,
                    std::vector<std::string>& keys) {
  fields.clear();
  keys.clear();
  std::vector<std::string> tokens;
  mmtext::raw_tokens(line, tokens);
  // Starts at 1 because token 0 is the line's keyword. A line with nothing but its keyword
  // succeeds with no fields.
  for (std::size_t i = 1; i < tokens.size(); ++i) {
    const std::string& token = tokens[i];
    // Only the first '=' splits, so "file=a=b" gives the key "file" and the value "a=b".
    const std::size_t eq = token.find('=');
    // An empty key is refused, but an empty value is not: "on=" is stored as an empty text.
    if (eq == std::string::npos || eq == 0) return false;
    std::string key = token.substr(0, eq);
    if (fields.count(key) != 0) return false;
    // The map copies the key here before the next line moves it away; swapping the two would store
    // an emptied key.
    fields.emplace(key, token.substr(eq + 1));
    keys.push_back(std::move(key));
  }
  return true;
}

bool read_fade_type(std::string_view type_text, std::string_view value_text, std::int32_t& type,
                    std::int32_t& value, std::string& reason) {
  bool ok = true;
  std::uint64_t byte = 0;
  // The names are shorthand for 0, 1 and 2, which may also be written as digits: "1" gives the
  // same type as "s_curve".
  if (type_text == "standard") {
    type = 0;
  } else if (type_text == "s_curve") {
    type = 1;
  } else if (type_text == "preset") {
    type = 2;
  } else if (digits_u64(type_text, byte) && byte < kByteLimit) {
    type = static_cast<std::int32_t>(byte);
  } else {
    // The read goes on after a bad type, so a good value beside it is still stored although the
    // call returns false.
    type = kTypeUnread;
    reason = std::string(kBadType) + std::string(type_text);
    ok = false;
  }
  std::int64_t number = 0;
  // Two ranges are applied in turn: "40000" passes signed_i32 but fails here, while "-32768"
  // passes both. On failure value is not written.
  if (signed_i32(value_text, number) && number >= kInt16Min && number <= kInt16Max) {
    value = static_cast<std::int32_t>(number);
  } else if (ok) {
    // Reached only when the type was good, so the type's reason is not overwritten.
    reason = std::string(kBadValue);
    ok = false;
  }
  return ok;
}

bool read_plan_uncached(std::string_view model_text, ClipPlan& plan, std::string& error) {
  sysutil::TimedStage stage(kStageUncached);
  // Reset before anything can fail, so a refused text leaves no remains of an earlier plan with
  // the caller.
  plan = ClipPlan();
  // This handle has to stay alive to the end of the function, because lines below is only a
  // reference to what it holds.
  const auto held_lines = shared_lines(model_text);
  const std::vector<std::string>& lines = *held_lines;
  const std::int64_t root = mmtext::find_root_line(lines, true);
  // A line after the root is required because the version is read from it just below; this check
  // keeps that index in range.
  if (root < 0 || static_cast<std::size_t>(root) + 1 >= lines.size()) {
    error = std::string(kNotModel);
    return false;
  }
  const std::size_t first = static_cast<std::size_t>(root);
  // Takes the second word of the line right after the root without checking its keyword. The walk
  // meets that line again as an ordinary line.
  plan.version = leading_int(mmtext::nth_word(lines[first + 1], 1));
  Walk walk(plan);
  // Starts at the root line itself, so the root is the first block on the stack; i + 1 turns the
  // index into a 1-based line number. A text that ends before its root closes still counts as
  // read, with what was gathered so far.
  for (std::size_t i = first; i < lines.size(); ++i)
    if (!walk.line(lines[i], i + 1, i == first)) break;
  return true;
}

bool read_plan(std::string_view model_text, ClipPlan& plan, std::string& error) {
  sysutil::TimedStage stage(kStageRead);
  return plan_cache().read(model_text, plan, error, [&](ClipPlan& out, std::string& why) {
    return read_plan_uncached(model_text, out, why);
  });
}

}  // namespace korrin::mmclips

namespace korrin {

// Ties go to the even neighbour: 2.5 gives 2, 3.5 gives 4 and -2.5 gives -2.
bool frames_half_even(double x, std::int64_t& out) {
  // NaN fails the comparison, so it is refused with the infinities.
  const double rounded = compat::round_half_even(x);
  // The limit is a power of two, so its conversion to double is exact. A magnitude equal to it is
  // already refused.
  if (!(std::fabs(rounded) < static_cast<double>(kFrameLimit))) return false;
  // The check must come first: converting a double outside the 64-bit range to an integer is
  // undefined in C++.
  out = static_cast<std::int64_t>(rounded);
  return true;
}

}  // namespace korrin
