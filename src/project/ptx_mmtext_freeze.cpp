// Module mmtext, freeze blocks. A frozen track is rewritten whole: its children are listed,
// its chain and every level's chain are split into header and plug-ins, and the track's new
// lines replace its old ones. Only the last-to-first order keeps the indices of the tracks
// still to come valid.
#include "project/ptx_mmtext_freeze.h"

#include "runtime/ptx_compat.h"
#include "project/ptx_mmtext_core.h"
#include "project/ptx_mmtext_internal.h"

namespace korrin::mmtext {

namespace {
// The texts up to kWithoutFrozen are pieces joined around a word or after kUnreadable, which
// explains their open and closing brackets.
constexpr const char* kAlreadyHolds = "the project already holds a middle-model line (";
constexpr const char* kToldApart = "), so it cannot be told apart";
constexpr const char* kValueTooNew = "a middle-model value (";
constexpr const char* kLineTooNew = "a middle-model line (";
constexpr const char* kNewerThanFile = ") newer than the file's version";
constexpr const char* kNotAfterPair =
    "a NO_FREEZE_BLOCKS line that is not right after its track's FROZEN freezes=1";
constexpr const char* kTwoFrozen = "a track with two FROZEN lines";
constexpr const char* kUnreadable = "a frozen track in the middle model's form that cannot be read";
constexpr const char* kBadFrozenLine = " (its FROZEN line)";
constexpr const char* kFewerLevels = " (fewer <FREEZE_LEVEL blocks than its FROZEN line says)";
constexpr const char* kLevelNoChain = " (a <FREEZE_LEVEL whose first child is not its chain)";
constexpr const char* kLevelHolds = " (a <FREEZE_LEVEL holding something not its chain and items)";
constexpr const char* kBadPluginCount = " (a frozen chain's FROZEN_PLUGINS line)";
constexpr const char* kLevelNotAfter = " (a <FREEZE_LEVEL not after its FROZEN line)";
constexpr const char* kBadRender = " (a <FROZEN_RENDER that is not one render item)";
constexpr const char* kWithoutFrozen = " without its FROZEN line)";

// A file below this version that holds one of these words as a direct child of a track is refused,
// not converted.
constexpr std::int32_t kFreezeVersion = 70;          // FROZEN, <FREEZE_LEVEL, <FROZEN_RENDER
constexpr std::int32_t kNoFreezeBlocksVersion = 75;  // NO_FREEZE_BLOCKS

constexpr std::string_view kNoFreezeBlocks = "NO_FREEZE_BLOCKS";
// mark_no_freeze_blocks writes this line just before NO_FREEZE_BLOCKS, and drop_no_freeze_blocks
// takes the two away together.
constexpr std::string_view kFrozenOne = "FROZEN freezes=1";

using Lines = std::vector<std::string>;
using Ends = std::vector<std::int64_t>;

// A chain's children split at its BYPASS lines: the header children, then one line range per
// plug-in (from its BYPASS child to the last child before the next BYPASS).
struct ChainSplit {
  std::size_t header = 0;  // the number of header children
  // First and last line of each plug-in, both included.
  std::vector<std::pair<std::size_t, std::size_t>> plugins;
};
// For children BYPASS-free up to the second one, say "SHOW", "BYPASS", "<VST", "FLOATPOS",
// "BYPASS", "<JS", the header is 1 child and there are two plug-ins, the first running from its
// BYPASS to FLOATPOS. A chain without BYPASS is all header.
ChainSplit chain_plugins(const std::vector<Child>& kids) {
  ChainSplit split;
  split.header = kids.size();
  for (std::size_t j = 0; j < kids.size(); ++j) {
    if (kids[j].word == "BYPASS") {
      if (split.plugins.empty()) split.header = j;
      split.plugins.emplace_back(kids[j].first, kids[j].last);
    } else if (!split.plugins.empty()) {
      split.plugins.back().second = kids[j].last;
    }
  }
  return split;
}

// Both ends are included and nothing is clipped, so `last` must lie in the list.
void append_range(const Lines& lines, std::size_t first, std::size_t last, Lines& out) {
  for (std::size_t i = first; i <= last; ++i) out.push_back(lines[i]);
}
// The lines of children [from, to) of a list of children.
void append_children(const Lines& lines, const std::vector<Child>& kids, std::size_t from,
                     std::size_t to, Lines& out) {
  for (std::size_t j = from; j < to; ++j) append_range(lines, kids[j].first, kids[j].last, out);
}
// The condition append_shifted needs before it may shift these lines to the left.
bool all_two_spaces(const Lines& lines, std::size_t first, std::size_t last) {
  for (std::size_t i = first; i <= last; ++i)
    if (!detail::has_two_spaces(lines[i])) return false;
  return true;
}

// The lines after the root whose first word is <TRACK, in order.
std::vector<std::size_t> track_lines(const Lines& lines, std::size_t root) {
  // Tracks are found at any depth, so a nested track is listed as well, after the track that holds
  // it.
  std::vector<std::size_t> out;
  for (std::size_t i = root + 1; i < lines.size(); ++i)
    if (detail::first(lines[i]) == "<TRACK") out.push_back(i);
  return out;
}

// The rewrites of a pass, recorded from the last track to the first and applied to the list
// in one pass at the end, so a project of many frozen tracks costs one copy of its lines, not
// one per track. A track that holds a recorded rewrite (a track nested in a track) is read
// only after the records are applied.
class Rewrites {
 public:
  // Keeps a reference to the list, which must not be changed by others between add() and apply():
  // the recorded line numbers refer to it as it stood.
  explicit Rewrites(Lines& lines) : lines_(lines) {}
  // Whether a recorded rewrite starts at or before the line; records lie after the track
  // being read, so this says that the track holds one.
  bool reaches(std::size_t line) const {
    return !records_.empty() && records_.back().first <= line;
  }
  // Lines [first, first + count) are to be replaced by the fresh lines.
  void add(std::size_t first, std::size_t count, Lines&& fresh) {
    // Must be called with falling first lines and ranges that do not overlap; reaches() and
    // apply() both rely on it. A count of 0 inserts before `first` without removing anything.
    records_.push_back({first, count, std::move(fresh)});
  }
  void apply() {
    if (records_.empty()) return;
    std::size_t size = lines_.size();
    // Replacing 10 lines of 100 by 12 gives 102; the exact size spares the new list from growing.
    for (const Record& r : records_) size = size - r.count + r.fresh.size();
    Lines out;
    out.reserve(size);
    std::size_t next = 0;
    // Read backwards, the records come in rising order, so the untouched lines between them can be
    // moved across in a single sweep.
    for (auto it = records_.rbegin(); it != records_.rend(); ++it) {
      for (; next < it->first; ++next) out.push_back(std::move(lines_[next]));
      for (std::string& line : it->fresh) out.push_back(std::move(line));
      // Skips the replaced lines; with a count of 0 the line at `first` is still copied next.
      next = it->first + it->count;
    }
    for (; next < lines_.size(); ++next) out.push_back(std::move(lines_[next]));
    // Line numbers after the first record are now out of date, as is any block_ends table made
    // earlier.
    lines_ = std::move(out);
    records_.clear();
  }

 private:
  struct Record {
    std::size_t first;
    std::size_t count;
    Lines fresh;
  };
  Lines& lines_;
  std::vector<Record> records_;  // by falling first line
};

// A track's closing line in the list as it stands (the records applied first when the track
// holds one) and its children; false when either cannot be found.
bool track_children(Lines& lines, Ends& ends, Rewrites& rewrites, std::size_t track,
                    std::size_t& closing, std::vector<Child>& kids) {
  // A track that never closes is left as it is by all the passes here.
  if (ends[track] < 0) return false;
  // The record belongs to a track nested in this one, whose lines are about to be read. Applying
  // it moves this track's closing line, so the table is rebuilt and the end looked up again below.
  // The track's own index still holds, because the changes lie after it.
  if (rewrites.reaches(static_cast<std::size_t>(ends[track]))) {
    rewrites.apply();
    ends = detail::block_ends(lines);
  }
  closing = static_cast<std::size_t>(ends[track]);
  return detail::children_of(lines, ends, track, closing, kids);
}

// Asked about a track's direct children, so a FROZEN line inside a nested block such as <PROTOOLS
// does not count.
bool is_model_freeze_word(std::string_view w) {
  return w == "<FREEZE_LEVEL" || w == "<FROZEN_RENDER" || w == "FROZEN";
}

// One frozen track to the model's form; false (and nothing changed) when the track is not in
// the recognised frozen form.
bool track_to_model(const Lines& lines, const Ends& ends, std::size_t track, std::size_t closing,
                    const std::vector<Child>& kids, Lines& fresh) {
  // Checks the whole track first and builds the new lines only when nothing can refuse any more.
  // The form it accepts is a chain, directly followed by one unbroken run of <FREEZE blocks, with
  // every item of the track carrying a FREEZE line. Plug-ins of the levels move up into the
  // track's chain, each level keeps a count of them, and the first level's items move out behind
  // it. track_to_rpp reverses each of these moves.
  std::size_t first_level = kids.size();
  for (std::size_t j = 0; j < kids.size(); ++j)
    if (kids[j].word == "<FREEZE") {
      first_level = j;
      break;
    }
  // An index of 0 would leave no child before the first level to be its chain.
  if (first_level == kids.size() || first_level == 0) return false;
  const Child& chain = kids[first_level - 1];
  if (chain.word != "<FXCHAIN") return false;
  std::size_t after_levels = first_level;
  while (after_levels < kids.size() && kids[after_levels].word == "<FREEZE") ++after_levels;
  // A further <FREEZE after other children would lie outside the run, and its place could not be
  // expressed in the new form.
  for (std::size_t j = after_levels; j < kids.size(); ++j)
    if (kids[j].word == "<FREEZE") return false;

  struct Level {
    std::vector<Child> kids;        // the <FREEZE block's children
    std::vector<Child> chain_kids;  // its chain's children
    ChainSplit split;
  };
  std::vector<Level> levels;
  for (std::size_t j = first_level; j < after_levels; ++j) {
    Level level;
    if (!detail::children_of(lines, ends, kids[j].first, kids[j].last, level.kids)) return false;
    if (level.kids.empty() || level.kids[0].word != "<FXCHAIN") return false;
    // Besides its chain a level may hold items only, since track_to_rpp accepts nothing else
    // there.
    for (std::size_t c = 1; c < level.kids.size(); ++c)
      if (level.kids[c].word != "<ITEM") return false;
    levels.push_back(std::move(level));
  }
  for (const Child& kid : kids) {
    if (kid.word != "<ITEM") continue;
    std::vector<Child> item_kids;
    if (!detail::children_of(lines, ends, kid.first, kid.last, item_kids)) return false;
    bool has_freeze = false;
    for (const Child& c : item_kids)
      if (c.first == c.last && c.word == "FREEZE") has_freeze = true;
    // One item without a one-line FREEZE child is enough to keep the whole track in REAPER's form.
    if (!has_freeze) return false;
  }
  std::vector<Child> chain_kids;
  if (!detail::children_of(lines, ends, chain.first, chain.last, chain_kids)) return false;
  for (Level& level : levels) {
    const Child& level_chain = level.kids[0];
    if (!detail::children_of(lines, ends, level_chain.first, level_chain.last, level.chain_kids))
      return false;
    // A chain already holding a FROZEN_PLUGINS line could not be told from the count this
    // rewrite adds: such a track stays in REAPER's form.
    for (const Child& c : level.chain_kids)
      if (c.word == "FROZEN_PLUGINS") return false;
    level.split = chain_plugins(level.chain_kids);
    for (const auto& plugin : level.split.plugins)
      if (!all_two_spaces(lines, plugin.first, plugin.second)) return false;
  }
  const Child& first_block = kids[first_level];
  // Where the first level's items start; equal to the block's closing line when it has none, which
  // is why each use compares the two first.
  const std::size_t first_items = levels[0].kids[0].last + 1;  // after the first level's chain
  if (first_items < first_block.last && !all_two_spaces(lines, first_items, first_block.last - 1))
    return false;

  const ChainSplit own = chain_plugins(chain_kids);
  const std::string& chain_line = lines[chain.first];
  const std::string chain_indent(indent_of(chain_line));
  const std::string chain_eol(line_end(chain_line));
  // Also resets a list whose content an earlier track has moved away.
  fresh.clear();
  append_range(lines, track, chain.first, fresh);
  append_children(lines, chain_kids, 0, own.header, fresh);
  // Level plug-ins go first, level by level, and the track's own follow. With 2 and 1 plug-ins in
  // two levels and 3 in the chain, the new chain lists 6, and the counts 2 and 1 are what lets
  // track_to_rpp split them again.
  for (const Level& level : levels)
    for (const auto& plugin : level.split.plugins)
      detail::append_shifted(lines, plugin.first, plugin.second, false, fresh);
  for (const auto& plugin : own.plugins) append_range(lines, plugin.first, plugin.second, fresh);
  fresh.push_back(lines[chain.last]);
  // Written with the chain's indent and line end; track_to_rpp rebuilds this line and accepts no
  // other spelling.
  fresh.push_back(chain_indent + "FROZEN freezes=" + compat::str_u64(levels.size()) + chain_eol);
  for (std::size_t li = 0; li < levels.size(); ++li) {
    const Level& level = levels[li];
    const Child& block = kids[first_level + li];
    const Child& level_chain = level.kids[0];
    const std::string& level_chain_line = lines[level_chain.first];
    fresh.push_back(detail::replace_first_word(lines[block.first], "<FREEZE_LEVEL"));
    fresh.push_back(level_chain_line);
    append_children(lines, level.chain_kids, 0, level.split.header, fresh);
    // The last line of the level's chain, two spaces deeper than the chain itself, and written
    // even when the count is 0.
    fresh.push_back(std::string(indent_of(level_chain_line)) + "  FROZEN_PLUGINS " +
                    compat::str_u64(level.split.plugins.size()) +
                    std::string(line_end(level_chain_line)));
    fresh.push_back(lines[level_chain.last]);
    // Only the first level gives up its items; later levels keep theirs inside the block.
    if (li > 0 && level_chain.last + 1 < block.last)
      append_range(lines, level_chain.last + 1, block.last - 1, fresh);
    fresh.push_back(lines[block.last]);
    if (li == 0 && first_items < block.last)
      detail::append_shifted(lines, first_items, block.last - 1, false, fresh);
  }
  for (std::size_t j = after_levels; j < kids.size(); ++j) {
    const Child& kid = kids[j];
    if (kid.word != "<ITEM") {
      append_range(lines, kid.first, kid.last, fresh);
      continue;
    }
    const std::string& item_line = lines[kid.first];
    const std::string item_indent(indent_of(item_line));
    const std::string item_eol(line_end(item_line));
    // With a single level the first level's items and these would otherwise stand side by side
    // with no border between them. The wrapper marks where the render items begin.
    fresh.push_back(item_indent + "<FROZEN_RENDER" + item_eol);
    detail::append_shifted(lines, kid.first, kid.last, true, fresh);
    fresh.push_back(item_indent + ">" + item_eol);
  }
  fresh.push_back(lines[closing]);
  return true;
}

// One track in the model's form back to REAPER's; a track without the model's freeze words
// is left unchanged.
bool track_to_rpp(const Lines& lines, const Ends& ends, std::size_t track, std::size_t closing,
                  const std::vector<Child>& kids, std::int32_t version, bool& rewritten,
                  Lines& fresh, std::string& error) {
  // Three outcomes: false with an error, true with `rewritten` false for a track without freeze
  // words, and true with the new lines in `fresh`. Lines written by track_to_model are rebuilt and
  // compared byte for byte, so a hand-edited variant is refused instead of being converted into
  // something that would not come back the same.
  rewritten = false;
  const std::string unreadable = kUnreadable;
  // The number of children stands for "no FROZEN line yet".
  std::size_t frozen = kids.size();
  for (std::size_t j = 0; j < kids.size(); ++j) {
    const std::string& w = kids[j].word;
    if (!is_model_freeze_word(w)) continue;
    if (version < kFreezeVersion) {
      error = kValueTooNew + w + kNewerThanFile;
      return false;
    }
    if (w == "FROZEN") {
      if (frozen != kids.size()) {
        error = kTwoFrozen;
        return false;
      }
      frozen = j;
    }
  }
  if (frozen == kids.size()) {
    // Levels and render blocks have no meaning without the FROZEN line that counts them, so their
    // presence alone is an error.
    for (const Child& kid : kids)
      if (kid.word == "<FREEZE_LEVEL" || kid.word == "<FROZEN_RENDER") {
        error = unreadable + " (" + kid.word + kWithoutFrozen;
        return false;
      }
    return true;
  }

  // The FROZEN line, right after the track's chain and written with the chain's indent.
  if (frozen == 0 || kids[frozen - 1].word != "<FXCHAIN") {
    error = unreadable + kBadFrozenLine;
    return false;
  }
  const Child& chain = kids[frozen - 1];
  const std::string& chain_line = lines[chain.first];
  const std::string& frozen_line = lines[kids[frozen].first];
  const std::string_view count_word = detail::word(frozen_line, 1);
  std::uint32_t level_count = 0;
  constexpr std::string_view kFreezes = "freezes=";
  // Exactly "FROZEN freezes=N" with N from 1, in the chain's indent. The prefix is tested before
  // the digits are cut out, as a shorter word would make that substr throw.
  if (detail::word_count(frozen_line, 3) != 2 ||
      count_word.substr(0, kFreezes.size()) != kFreezes ||
      !parse_count(count_word.substr(kFreezes.size()), level_count) || level_count == 0 ||
      frozen_line != std::string(indent_of(chain_line)) + "FROZEN " + std::string(count_word) +
                         std::string(line_end(chain_line))) {
    error = unreadable + kBadFrozenLine;
    return false;
  }

  // The levels, the first one's items right after it.
  std::vector<std::size_t> levels;
  std::vector<std::size_t> first_items;
  std::size_t next = frozen + 1;
  // A huge count is harmless to memory: the loop ends as soon as the next child is not a level.
  while (levels.size() < level_count) {
    if (next >= kids.size() || kids[next].word != "<FREEZE_LEVEL") {
      error = unreadable + kFewerLevels;
      return false;
    }
    levels.push_back(next++);
    // Items directly behind the first level belong to it; the run ends at the next level, a render
    // block or any other child.
    if (levels.size() == 1)
      while (next < kids.size() && kids[next].word == "<ITEM") first_items.push_back(next++);
  }

  std::vector<Child> chain_kids;
  // The result needs no test here or below: the track is closed, so every block inside it is
  // closed as well.
  detail::children_of(lines, ends, chain.first, chain.last, chain_kids);
  const ChainSplit own = chain_plugins(chain_kids);
  // The next plug-in of the track's chain to give back; it runs on across the levels.
  std::size_t cursor = 0;
  Lines level_lines;
  for (std::size_t li = 0; li < levels.size(); ++li) {
    const Child& block = kids[levels[li]];
    std::vector<Child> level_kids;
    detail::children_of(lines, ends, block.first, block.last, level_kids);
    if (level_kids.empty() || level_kids[0].word != "<FXCHAIN") {
      error = unreadable + kLevelNoChain;
      return false;
    }
    // The first level must hold its chain alone, as its items are expected behind the block. Later
    // levels may hold items.
    bool only_items = li > 0 || level_kids.size() == 1;
    for (std::size_t c = 1; c < level_kids.size(); ++c)
      if (level_kids[c].word != "<ITEM") only_items = false;
    if (!only_items) {
      error = unreadable + kLevelHolds;
      return false;
    }
    const Child& level_chain = level_kids[0];
    const std::string& level_chain_line = lines[level_chain.first];
    std::vector<Child> level_chain_kids;
    detail::children_of(lines, ends, level_chain.first, level_chain.last, level_chain_kids);
    std::uint32_t plugin_count = 0;
    bool counted = !level_chain_kids.empty();
    if (counted) {
      const Child& last = level_chain_kids.back();
      const std::string& count_line = lines[last.first];
      const std::string_view count_text = detail::word(count_line, 1);
      // The count must be the chain's last child and a single line, spelled just as track_to_model
      // writes it.
      counted = last.first == last.last && last.word == "FROZEN_PLUGINS" &&
                detail::word_count(count_line, 3) == 2 && parse_count(count_text, plugin_count) &&
                count_line == std::string(indent_of(level_chain_line)) + "  FROZEN_PLUGINS " +
                                  std::string(count_text) + std::string(line_end(level_chain_line));
      // The other children can only be header lines. A BYPASS among them would be a plug-in that
      // was never moved out, and a second count would be ambiguous.
      for (std::size_t c = 0; counted && c + 1 < level_chain_kids.size(); ++c)
        if (level_chain_kids[c].word == "BYPASS" || level_chain_kids[c].word == "FROZEN_PLUGINS")
          counted = false;
      // The cursor never passes the number of plug-ins, so the subtraction cannot wrap. With 6
      // plug-ins and the cursor at 2, a count of 5 is refused.
      if (counted && own.plugins.size() - cursor < plugin_count) counted = false;
    }
    if (!counted) {
      error = unreadable + kBadPluginCount;
      return false;
    }
    level_lines.push_back(detail::replace_first_word(lines[block.first], "<FREEZE"));
    level_lines.push_back(level_chain_line);
    // Leaves out the last child, the FROZEN_PLUGINS line, which REAPER's form does not have.
    append_children(lines, level_chain_kids, 0, level_chain_kids.size() - 1, level_lines);
    for (std::uint32_t p = 0; p < plugin_count; ++p, ++cursor)
      detail::append_shifted(lines, own.plugins[cursor].first, own.plugins[cursor].second, true,
                             level_lines);
    level_lines.push_back(lines[level_chain.last]);
    // The first level's items go back in before its closing line, one indent step deeper.
    if (li == 0)
      for (std::size_t item : first_items)
        detail::append_shifted(lines, kids[item].first, kids[item].last, true, level_lines);
    // For the first level this is just the closing line; for later ones it brings their items
    // along.
    append_range(lines, level_chain.last + 1, block.last, level_lines);
  }

  // What follows the levels: render items wrapped in <FROZEN_RENDER, anything else as it is.
  Lines rest;
  for (std::size_t j = next; j < kids.size(); ++j) {
    const Child& kid = kids[j];
    // Catches a level beyond the number on the FROZEN line, or one separated from the run by
    // another child.
    if (kid.word == "<FREEZE_LEVEL" || kid.word == "FROZEN") {
      error = unreadable + kLevelNotAfter;
      return false;
    }
    if (kid.word != "<FROZEN_RENDER") {
      append_range(lines, kid.first, kid.last, rest);
      continue;
    }
    std::vector<Child> render_kids;
    detail::children_of(lines, ends, kid.first, kid.last, render_kids);
    bool one_item = render_kids.size() == 1 && render_kids[0].word == "<ITEM" &&
                    all_two_spaces(lines, render_kids[0].first, render_kids[0].last);
    if (one_item) {
      const std::string& item_line = lines[render_kids[0].first];
      // Dropping two characters is possible because all_two_spaces has just passed for this line.
      const std::string outer(indent_of(item_line).substr(2));
      const std::string eol(line_end(item_line));
      // The wrapper's two lines must be the bare tags in the indent the item will have once
      // unwrapped.
      one_item = lines[kid.first] == outer + "<FROZEN_RENDER" + eol &&
                 lines[kid.last] == outer + ">" + eol;
    }
    if (!one_item) {
      error = unreadable + kBadRender;
      return false;
    }
    detail::append_shifted(lines, render_kids[0].first, render_kids[0].last, false, rest);
  }

  fresh.clear();
  append_range(lines, track, chain.first, fresh);
  append_children(lines, chain_kids, 0, own.header, fresh);
  // Plug-ins that no level claimed stay in the track's chain; in the example of 2 and 1 out of 6,
  // these are the last 3.
  for (std::size_t p = cursor; p < own.plugins.size(); ++p)
    append_range(lines, own.plugins[p].first, own.plugins[p].second, fresh);
  fresh.push_back(lines[chain.last]);
  fresh.insert(fresh.end(), std::make_move_iterator(level_lines.begin()),
               std::make_move_iterator(level_lines.end()));
  fresh.insert(fresh.end(), std::make_move_iterator(rest.begin()),
               std::make_move_iterator(rest.end()));
  fresh.push_back(lines[closing]);
  rewritten = true;
  return true;
}
}  // namespace

// Walks the tracks from last to first, so that recorded changes leave the indices of the remaining
// ones valid. A track that is not in the recognised form is passed over without an error.
bool freeze_to_model(Lines& lines, std::size_t root, std::string& error) {
  const std::vector<std::size_t> tracks = track_lines(lines, root);
  Ends ends = detail::block_ends(lines);
  Rewrites rewrites(lines);
  std::vector<Child> kids;
  Lines fresh;
  for (auto it = tracks.rbegin(); it != tracks.rend(); ++it) {
    std::size_t closing = 0;
    if (!track_children(lines, ends, rewrites, *it, closing, kids)) continue;
    for (const Child& kid : kids)
      if (is_model_freeze_word(kid.word)) {
        error = kAlreadyHolds + kid.word + kToldApart;
        // The rewrites recorded up to this track are still put in place, so after a refusal the
        // list may hold later tracks in the new form.
        rewrites.apply();
        return false;
      }
    if (track_to_model(lines, ends, *it, closing, kids, fresh))
      rewrites.add(*it, closing - *it + 1, std::move(fresh));
  }
  rewrites.apply();
  return true;
}

// Adds the pair of lines to each track whose first fitting <PROTOOLS block has a FROZEN line with
// "renders=", but which has no FROZEN line of its own. freeze_to_model writes such a line for the
// tracks it rewrites, so those are left out here when it has run before.
bool mark_no_freeze_blocks(Lines& lines, std::size_t root, std::string& error) {
  // Checked over the whole list, at any depth, before anything is changed.
  for (std::size_t i = root + 1; i < lines.size(); ++i)
    if (detail::first(lines[i]) == kNoFreezeBlocks) {
      error = kAlreadyHolds + std::string(kNoFreezeBlocks) + kToldApart;
      return false;
    }
  const std::vector<std::size_t> tracks = track_lines(lines, root);
  Ends ends = detail::block_ends(lines);
  Rewrites rewrites(lines);
  std::vector<Child> kids;
  std::vector<Child> block_kids;
  for (auto it = tracks.rbegin(); it != tracks.rend(); ++it) {
    std::size_t closing = 0;
    if (!track_children(lines, ends, rewrites, *it, closing, kids) || kids.empty()) continue;
    // Both point into `kids`, which stays untouched until the next track.
    const Child* chain = nullptr;
    const Child* protools = nullptr;
    bool frozen = false;
    for (const Child& kid : kids) {
      if (kid.word == "FROZEN") frozen = true;
      if (kid.word == "<FXCHAIN" && chain == nullptr) chain = &kid;
      if (kid.word == "<PROTOOLS" && protools == nullptr &&
          detail::children_of(lines, ends, kid.first, kid.last, block_kids)) {
        for (const Child& c : block_kids) {
          if (c.first != c.last || c.word != "FROZEN") continue;
          if (detail::word(lines[c.first], 1).substr(0, 8) == "renders=") protools = &kid;
        }
      }
    }
    if (frozen || protools == nullptr) continue;
    // Behind the chain when there is one, the place where a FROZEN line also stands on a rewritten
    // track; else behind the <PROTOOLS block.
    const Child& anchor = chain != nullptr ? *chain : *protools;
    const std::string& anchor_line = lines[anchor.first];
    const std::string indent(indent_of(anchor_line));
    const std::string eol(line_end(anchor_line));
    // A pure insertion: nothing is replaced and the lines come before the one after the anchor.
    rewrites.add(
        anchor.last + 1, 0,
        {indent + std::string(kFrozenOne) + eol, indent + std::string(kNoFreezeBlocks) + eol});
  }
  rewrites.apply();
  return true;
}

// Must run before freeze_to_rpp, which would read the FROZEN freezes=1 line as announcing a level
// and refuse the track because no <FREEZE_LEVEL follows. The list changes only at the end, so a
// refusal leaves it whole.
bool drop_no_freeze_blocks(Lines& lines, std::size_t root, std::int32_t version,
                           std::string& error) {
  Lines out;
  bool dropped = false;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    if (i <= root || detail::first(line) != kNoFreezeBlocks) {
      if (dropped) out.push_back(line);
      continue;
    }
    if (version < kNoFreezeBlocksVersion) {
      error = kLineTooNew + std::string(kNoFreezeBlocks) + kNewerThanFile;
      return false;
    }
    const std::string indent(indent_of(line));
    const std::string eol(line_end(line));
    // Both lines must match exactly and share indent and line end. As `i` is greater than `root`,
    // there is a line before it. A second NO_FREEZE_BLOCKS in a row is refused, for the line
    // before it is not the FROZEN one.
    if (line != indent + std::string(kNoFreezeBlocks) + eol ||
        lines[i - 1] != indent + std::string(kFrozenOne) + eol) {
      error = kNotAfterPair;
      return false;
    }
    // Nothing is copied while no pair has turned up, so a list without one costs a scan only.
    if (!dropped) {
      // The first pair: copy the lines before it once; later lines are copied as they come.
      out.assign(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(i));
      dropped = true;
    }
    out.pop_back();  // the FROZEN freezes=1 line before it
  }
  if (dropped) lines = std::move(out);
  return true;
}

// Also goes from the last track to the first. A nested track is converted before the one that
// holds it, and track_children then puts its new lines in place before the outer track is read.
bool freeze_to_rpp(Lines& lines, std::size_t root, std::int32_t version, std::string& error) {
  const std::vector<std::size_t> tracks = track_lines(lines, root);
  Ends ends = detail::block_ends(lines);
  Rewrites rewrites(lines);
  std::vector<Child> kids;
  Lines fresh;
  for (auto it = tracks.rbegin(); it != tracks.rend(); ++it) {
    std::size_t closing = 0;
    if (!track_children(lines, ends, rewrites, *it, closing, kids) || kids.empty()) continue;
    bool rewritten = false;
    if (!track_to_rpp(lines, ends, *it, closing, kids, version, rewritten, fresh, error)) {
      // As in freeze_to_model, what was recorded before the refusal is applied, so the caller gets
      // back a list that may be partly converted.
      rewrites.apply();
      return false;
    }
    if (rewritten) rewrites.add(*it, closing - *it + 1, std::move(fresh));
  }
  rewrites.apply();
  return true;
}

}  // namespace korrin::mmtext
