// Module mmtext: the model's layout read back. Every block below the root is taken apart into
// its parts (core entries, REAPER flavor lines, the unmarked take, send and stretch groups,
// lane items, split-off takes and plug-ins) by the same tables the writer used, and rendered
// back with the levels of indentation the writer added taken off again.
//
// Nodes are the line ranges of the block structure: the closing line of every opening line is
// found once, so a block's direct children are listed without rescanning its lines. Blocks
// are rendered through an explicit stack rather than by recursion, so that no nesting depth of
// a model can exhaust the program's stack.
#include "project/ptx_mmtext_blocks.h"

#include <algorithm>
#include <map>
#include <optional>

#include "runtime/ptx_compat.h"
#include "project/ptx_mmtext.h"
#include "project/ptx_mmtext_internal.h"
#include "project/ptx_mmtext_layout.h"

namespace korrin::mmtext {

namespace {

using Tag = TaggedPart::Tag;

// Error texts.
constexpr std::string_view kRootNeverClosed = "the middle model's root block is never closed";
constexpr std::string_view kOutside = "a line outside the core and the sections (";
constexpr std::string_view kTwoCores = "two cores";
constexpr std::string_view kTwoSections = "two REAPER sections";
constexpr std::string_view kNoCore = "no core";
constexpr std::string_view kNoRootFlavor =
    "the project's REAPER flavor, with its ROOT line first, is missing";
constexpr std::string_view kRegionLineTooOld = "a REGION line in a middle-model file of version ";
constexpr std::string_view kRegionLineAndMore = "a <REGION holding a REGION line and more";
constexpr std::string_view kRegionOrderMisfit =
    "the project's REAPER flavor has a REGION_ORDER line that does not fit its regions";
constexpr std::string_view kMasterTooOld = "a <MASTER block, which version ";
constexpr std::string_view kDoesNotHave = " does not have";
constexpr std::string_view kTwoMasters = "two masters";
constexpr std::string_view kRootLineMore = "the middle model's root line holds more than its tag";
constexpr std::string_view kRootNoLineEnd = "the ROOT line has no line end";
constexpr std::string_view kNotFirst = " that is not its block's first";
constexpr std::string_view kTwoLaneBlocks = "a track with two lane structures";
constexpr std::string_view kNoOrder = " holds no ORDER line first";
constexpr std::string_view kWithIts = ", with its ";
constexpr std::string_view kLineFirstMissing = " line first, is missing";
constexpr std::string_view kWhichVersion = ", which version ";
constexpr std::string_view kNamedNoItem = "a <LANES whose lanes are named but hold no item";
constexpr std::string_view kBadRun = " has an ORDER run that cannot be read (";
constexpr std::string_view kNamesMore = ": its ORDER line names more ";
constexpr std::string_view kNamesMoreTail = " children than it holds";
constexpr std::string_view kLeavesOut = ": its ORDER line leaves children out";

constexpr std::string_view kRootLabel = "the project's REAPER flavor";
constexpr std::string_view kModelRoot = "<QUORVEL_MM";
constexpr std::string_view kReaperRoot = "<REAPER_PROJECT";
// The k...From values are the lowest model version in which a construct is read in its own way.
// Below them it is refused, as <MASTER is under 10, or passes as an ordinary entry, as <REGION
// does under 17.
constexpr std::int32_t kMasterFrom = 10;
constexpr std::int32_t kLineGroupsFrom = 14;
constexpr std::int32_t kFoldersFrom = 15;
constexpr std::int32_t kRegionsFrom = 17;
constexpr std::int32_t kRegionLineFrom = 21;
constexpr std::int32_t kLanesFrom = 22;
constexpr std::int32_t kStretchFrom = 23;
constexpr std::int32_t kLaneNamesFrom = 30;
// Nine digits reach at most 999,999,999, which fits the 32-bit count read_order builds, so an
// accepted run cannot wrap.
constexpr std::size_t kMaxRunDigits = 9;

bool is_block(const Child& c) { return detail::opens(c.word); }
bool is_plain(const Child& c, std::string_view word) { return !is_block(c) && c.word == word; }

std::string with_version(std::string_view text, std::int32_t version) {
  return std::string(text) + compat::format("%ld", version);
}

// Keeps the line list by reference along with a first word and a block end per line, so nodes are
// plain indices into that list. The list must stay unchanged while the reader is in use;
// read_layout therefore builds its result in a separate list and swaps it in last. Notes and the
// error text go straight to the caller's objects.
class Reader {
 public:
  Reader(const LineList& lines, std::size_t root, std::int32_t version,
         std::vector<std::string>& notes, std::string& error)
      : lines_(lines), version_(version), notes_(notes), error_(error) {
    // One word per line, at the same index as its line, so a word can be looked up by line number.
    words_.reserve(lines.size());
    for (const std::string& line : lines) words_.emplace_back(detail::first(line));
    ends_ = detail::block_ends(lines, root);
  }

  const std::vector<std::int64_t>& ends() const { return ends_; }
  const LineList& words() const { return words_; }

  std::vector<Child> children(const Child& block) const {
    std::vector<Child> out;
    detail::children_of(lines_, ends_, block.first, block.last, out);
    return out;
  }
  // The children still to be rendered inside the part. For a folder track that flatten_tracks
  // listed, the nested tracks are dropped here, because each of them has a part of its own and
  // would otherwise come out twice.
  std::vector<Child> children(const TaggedPart& part) const {
    std::vector<Child> out = children(part.node);
    if (part.without_tracks)
      std::erase_if(out, [](const Child& c) { return is_block(c) && c.word == "<TRACK"; });
    return out;
  }

  // Sets the error and gives false, so that a caller can refuse the model in one return statement.
  bool fail(std::string message) {
    error_ = std::move(message);
    return false;
  }

  // Whether the layout table has rows for the block at the version, found once per name.
  bool has_rules(std::string_view block) {
    // The map's std::less<> lets a string_view be looked up without building a string; a string is
    // made only for a name not seen before.
    auto found = rules_.find(block);
    if (found == rules_.end()) {
      PlacementMap map;
      found = rules_.emplace(std::string(block), placement_map(block, false, version_, map)).first;
    }
    return found->second;
  }

  bool read_block_parts(std::string_view block, const std::vector<Child>& kids,
                        std::vector<TaggedPart>& parts, std::string_view required);
  void flatten_tracks(const std::vector<Child>& entries, std::vector<TaggedPart>& out) const;
  bool render_parts(std::vector<TaggedPart> parts, std::size_t depth, LineList& out);
  // The last line is included. A line lacking the indent stops the loop with dedent_line's error,
  // and the lines before it stay in the output.
  bool dedent_range(std::size_t first, std::size_t last, std::size_t levels, LineList& out) {
    for (std::size_t i = first; i <= last; ++i)
      if (!dedent_line(lines_[i], levels, out, error_)) return false;
    return true;
  }

  const LineList& lines_;
  LineList words_;
  std::vector<std::int64_t> ends_;
  std::int32_t version_;
  std::vector<std::string>& notes_;
  std::string& error_;
  std::map<std::string, bool, std::less<>> rules_;
};

// Takes a block's children apart into kinds (core, reaper, take group, line groups, lanes) and
// puts them in the sequence its ORDER line gives. It calls itself only for the unmarked sub-block
// and the line groups, whose contents belong to this block's sequence; any other nested block
// stays one part that render_parts opens later. A non-empty "required" names the line that must
// stand first in the flavor, before ORDER. The parts list is emptied first and may be partly
// filled on failure.
bool Reader::read_block_parts(std::string_view block, const std::vector<Child>& kids,
                              std::vector<TaggedPart>& parts, std::string_view required) {
  parts.clear();
  const std::int32_t v = version_;
  std::optional<Child> flavor;
  std::vector<Child> entries;
  if (!split_flavor(lines_, words_, kids, flavor, entries, notes_, error_)) return false;

  // Sub-blocks of the block's sub-block rule: the unmarked one set apart, the others kept.
  const detail::SplitRule* split = detail::split_rule(block, v);
  std::optional<Child> inline_group;
  std::vector<Child> groups;
  if (split) {
    std::vector<Child> rest;
    for (const Child& e : entries) {
      if (!is_block(e) || e.word != split->sub_block) {
        rest.push_back(e);
        continue;
      }
      std::optional<Child> group_flavor;
      std::vector<Child> group_rest;
      // This is only a look at the group's flavor to see whether it is marked. Its notes are
      // thrown away because the group is read again when its parts are made, and that reading
      // reports them.
      std::vector<std::string> scratch;
      if (!split_flavor(lines_, words_, children(e), group_flavor, group_rest, scratch, error_))
        return false;
      bool unmarked = false;
      if (!split->unmarked.empty() && group_flavor) {
        const std::vector<Child> fk = children(*group_flavor);
        unmarked = !fk.empty() && is_plain(fk[0], split->unmarked);
      }
      if (!unmarked) {
        groups.push_back(e);
        continue;
      }
      // The marked sub-block must come before its siblings: a second marked one, or one after an
      // ordinary sub-block, is refused. Ordinary ones are written after all other parts, so a
      // later position could not be given back.
      if (inline_group || !groups.empty())
        return fail("a " + std::string(split->sub_block) + " marked " +
                    std::string(split->unmarked) + std::string(kNotFirst));
      inline_group = e;
    }
    entries = std::move(rest);
  }

  // Line groups.
  const detail::LineGroupRule* group_rule =
      (block == "<TRACK" && v >= kLineGroupsFrom) || (block == "<TAKE" && v >= kStretchFrom)
          ? detail::line_group_rule(block, v)
          : nullptr;
  // Line groups leave the entries here, so they do not count as "core" in the ORDER line; their
  // contents are counted under the group's own kind.
  std::vector<Child> line_groups;
  if (group_rule) {
    std::vector<Child> rest;
    for (const Child& e : entries) {
      if (is_block(e) && e.word == group_rule->sub_block)
        line_groups.push_back(e);
      else
        rest.push_back(e);
    }
    entries = std::move(rest);
  }

  // Lanes.
  const bool track = block == "<TRACK";
  // At most one <LANES block is taken out of the entries. Its items are gathered in lane_items and
  // any lane names in lane_names, while the block itself is remembered for the LANENAME part.
  std::optional<Child> lanes;
  std::vector<Child> lane_items;
  std::vector<std::string> lane_names;
  if (track && v >= kLanesFrom) {
    std::vector<Child> rest;
    for (const Child& e : entries) {
      if (!is_block(e) || e.word != "<LANES") {
        rest.push_back(e);
        continue;
      }
      if (lanes) return fail(std::string(kTwoLaneBlocks));
      if (!read_lanes(lines_, words_, e, lane_items, notes_, error_, v, &lane_names))
        return false;
      lanes = e;
    }
    entries = std::move(rest);
  }

  const std::string label = "the REAPER flavor of " + std::string(block);
  // Without a flavor there is no ORDER line, so the core entries keep their order and the
  // sub-blocks follow. Anything whose place only ORDER can tell (line groups, lanes, an unmarked
  // sub-block) or a required first line makes this an error.
  if (!flavor) {
    if (!line_groups.empty() || lanes) return fail(label + std::string(kNoOrder));
    if (!required.empty())
      return fail(label + std::string(kWithIts) + std::string(required) +
                  std::string(kLineFirstMissing));
    if (inline_group) return fail(label + std::string(kNoOrder));
    for (const Child& e : entries) parts.push_back({Tag::Core, 0, e, false});
    for (const Child& g : groups) parts.push_back({Tag::Group, 0, g, false});
    return true;
  }

  if (!has_rules(block))
    return fail(label + std::string(kWhichVersion) + with_version("", v) +
                std::string(kDoesNotHave));
  const std::vector<Child> flavor_kids = children(*flavor);
  // The index of the ORDER line among the flavor's children: 0, or 1 when the required line stands
  // before it. The children after it are the "reaper" parts.
  std::size_t order_at = 0;
  if (!required.empty()) {
    if (flavor_kids.empty() || !is_plain(flavor_kids[0], required))
      return fail(label + std::string(kWithIts) + std::string(required) +
                  std::string(kLineFirstMissing));
    order_at = 1;
  }
  if (flavor_kids.size() <= order_at) return fail(label + std::string(kNoOrder));

  // A kind the version knows is added even when it has no parts. An ORDER run naming it then fails
  // in expand_order as naming more than there is, not in read_order as unreadable.
  std::vector<KindParts> kinds;
  kinds.push_back({"core", {}});
  for (const Child& e : entries) kinds.back().parts.push_back({Tag::Core, 0, e, false});
  kinds.push_back({"reaper", {}});
  for (std::size_t k = order_at + 1; k < flavor_kids.size(); ++k)
    kinds.back().parts.push_back({Tag::Reaper, 0, flavor_kids[k], false});
  // Shifts add up as groups are lifted into their parent: a part from a line group inside an
  // unmarked take gets 1 for the group and 1 for the take, so it loses two more levels than a
  // direct child.
  const auto deeper = [](std::vector<TaggedPart>& list, std::size_t levels) {
    for (TaggedPart& p : list) p.shift += levels;
  };
  if (split && !split->kind.empty()) {
    KindParts take{split->kind, {}};
    if (inline_group) {
      if (!read_block_parts(split->sub_block, children(*inline_group), take.parts,
                            split->unmarked))
        return false;
      deeper(take.parts, 1);
    }
    kinds.push_back(std::move(take));
  }
  if (group_rule) {
    KindParts grouped{group_rule->kind, {}};
    std::vector<TaggedPart> one;
    for (const Child& g : line_groups) {
      if (!read_block_parts(group_rule->sub_block, children(g), one, std::string_view()))
        return false;
      deeper(one, 1);
      grouped.parts.insert(grouped.parts.end(), one.begin(), one.end());
    }
    kinds.push_back(std::move(grouped));
  }
  if (track && v >= kLanesFrom) {
    KindParts lane{"lane", {}};
    // The shift of 2 takes off the two levels a lane item lies deeper than a direct child of the
    // track. In a track rendered at depth 1, six leading spaces go instead of two.
    for (const Child& item : lane_items) lane.parts.push_back({Tag::Core, 2, item, false});
    kinds.push_back(std::move(lane));
  }
  // All lane names together make one part, which points at the <LANES block; render_parts builds
  // the line from it. It needs at least one item, since the line's indent and line end are copied
  // from the first one.
  if (track && v >= kLaneNamesFrom) {
    KindParts lanename{"lanename", {}};
    if (!lane_names.empty()) {
      if (lane_items.empty()) return fail(std::string(kNamedNoItem));
      lanename.parts.push_back({Tag::LaneName, 0, *lanes, false});
    }
    kinds.push_back(std::move(lanename));
  }

  std::vector<std::string_view> allowed;
  for (const KindParts& k : kinds) allowed.push_back(k.kind);
  std::vector<OrderRun> runs;
  if (!read_order(lines_, flavor_kids[order_at], allowed, label, runs, error_) ||
      !expand_order(runs, kinds, label, parts, error_))
    return false;
  // The ordinary sub-blocks are not counted by ORDER and come after everything it lists.
  for (const Child& g : groups) parts.push_back({Tag::Group, 0, g, false});
  return true;
}

// Lists the core entries so that a folder's nested tracks become parts of their own after it, as a
// flat project has them. With track A holding B and B holding C, the parts are A, B, C with shifts
// 0, 1, 2, and A and B are flagged to leave their nested tracks out. Below version 15 the entries
// pass through as they are. The explicit stack keeps deep folders off the program's stack.
void Reader::flatten_tracks(const std::vector<Child>& entries, std::vector<TaggedPart>& out) const {
  if (version_ < kFoldersFrom) {
    for (const Child& e : entries) out.push_back({Tag::Core, 0, e, false});
    return;
  }
  // Pre-order: a folder track, then the tracks nested in it, each one level deeper.
  struct Level {
    std::vector<Child> list;
    std::size_t next = 0;
  };
  std::vector<Level> stack;
  stack.push_back({entries, 0});
  while (!stack.empty()) {
    Level& level = stack.back();
    if (level.next == level.list.size()) {
      stack.pop_back();
      continue;
    }
    const Child entry = level.list[level.next++];
    // The top list is level 0, so the stack's height less one is the number of folders around the
    // entry.
    const std::size_t depth = stack.size() - 1;
    if (!is_block(entry) || entry.word != "<TRACK") {
      out.push_back({Tag::Core, depth, entry, false});
      continue;
    }
    // Only nested tracks are pushed; the folder's other children are read when the folder itself
    // is rendered.
    std::vector<Child> nested = children(entry);
    std::erase_if(nested, [](const Child& c) { return !is_block(c) || c.word != "<TRACK"; });
    out.push_back({Tag::Core, depth, entry, !nested.empty()});
    if (!nested.empty()) stack.push_back({std::move(nested), 0});
  }
}

// Writes parts depth first. A block's opening line goes out when it is met, its inner parts become
// a new frame, and its closing line goes out when that frame is used up. On failure the output
// keeps what was already written, so the caller must discard it.
bool Reader::render_parts(std::vector<TaggedPart> parts, std::size_t depth, LineList& out) {
  struct Frame {
    std::vector<TaggedPart> parts;
    std::size_t next = 0;
    std::size_t depth = 0;
    std::int64_t closing = -1;  // the block's closing line, rendered after its parts
  };
  std::vector<Frame> stack;
  stack.push_back({std::move(parts), 0, depth, -1});
  while (!stack.empty()) {
    // This refers into the stack and is invalid after any push or pop. The closing line and depth
    // are therefore copied before the pop, and the part and its indent before the cases below
    // push.
    Frame& frame = stack.back();
    if (frame.next == frame.parts.size()) {
      const std::int64_t closing = frame.closing;
      const std::size_t at = frame.depth;
      stack.pop_back();
      if (closing >= 0 && !dedent_line(lines_[static_cast<std::size_t>(closing)], at, out, error_))
        return false;
      continue;
    }
    const TaggedPart part = frame.parts[frame.next++];
    // The levels of indent to take off: those of the enclosing frame plus those the part gained by
    // being lifted out of groups.
    const std::size_t n = frame.depth + part.shift;
    const Child& node = part.node;
    switch (part.tag) {
      case Tag::Core: {
        if (!is_block(node)) {
          if (!dedent_line(lines_[node.first], n, out, error_)) return false;
          break;
        }
        std::vector<TaggedPart> inner;
        if (!read_block_parts(node.word, children(part), inner, std::string_view()) ||
            !dedent_line(lines_[node.first], n, out, error_))
          return false;
        stack.push_back({std::move(inner), 0, n, static_cast<std::int64_t>(node.last)});
        break;
      }
      // Flavor lines lie one level deeper than the block's direct children, inside the flavor
      // block, hence n + 1. For a block at depth 1 that removes four spaces.
      case Tag::Reaper:
        if (!dedent_range(node.first, node.last, n + 1, out)) return false;
        break;
      // Reads the <LANES block a second time for its names; the notes go to a scratch list because
      // read_block_parts has already reported them. Names such as A and B give "LANENAME A B" with
      // the first lane item's indent and line end.
      case Tag::LaneName: {
        std::vector<Child> items;
        std::vector<std::string> names;
        std::vector<std::string> scratch;
        if (!read_lanes(lines_, words_, node, items, scratch, error_, version_, &names))
          return false;
        LineList item_line;
        if (items.empty() || !dedent_line(lines_[items.front().first], n + 2, item_line, error_))
          return false;
        std::string line(indent_of(item_line.front()));
        line += "LANENAME";
        for (const std::string& name : names) line += " " + name;
        line += line_end(item_line.front());
        out.push_back(std::move(line));
        break;
      }
      // A group is a block in the model but a plain run of lines in the project. For a take,
      // "<TAKE x" becomes "TAKE x"; for other groups no opening line is written. The closing of -1
      // drops the closing line too, and n + 1 brings the contents up to the group's own level.
      case Tag::Group: {
        if (node.word == "<TAKE") {
          LineList opening;
          if (!dedent_line(lines_[node.first], n, opening, error_)) return false;
          const std::string& line = opening.front();
          const std::string_view w = detail::first(line);
          // The subtraction relies on the word being a view into this very line; it gives the
          // number of bytes before the word, which are kept.
          const std::size_t start = static_cast<std::size_t>(w.data() - line.data());
          out.push_back(line.substr(0, start) + "TAKE" + line.substr(start + w.size()));
        }
        std::vector<TaggedPart> inner;
        if (!read_block_parts(node.word, children(node), inner, std::string_view())) return false;
        stack.push_back({std::move(inner), 0, n + 1, -1});
        break;
      }
      // One REGION line stands for two project lines. Each of the two parts splits it anew and
      // writes its own half, so other lines can stand between them.
      case Tag::RegionStart:
      case Tag::RegionEnd: {
        LineList region;
        std::string start;
        std::string end;
        if (!dedent_line(lines_[node.first], n, region, error_) ||
            !split_region(region.front(), start, end, error_))
          return false;
        out.push_back(part.tag == Tag::RegionStart ? std::move(start) : std::move(end));
        break;
      }
    }
  }
  return true;
}

}  // namespace

// Reads "ORDER core=2 reaper=1 core=1" into the runs (core, 2), (reaper, 1), (core, 1). A kind may
// occur again, but it must be in the allowed list, and its count must be one to nine digits and
// not zero. A line with ORDER alone gives no runs and is accepted; it fits only a block without
// parts to place.
bool read_order(const std::vector<std::string>& lines, const Child& order,
                const std::vector<std::string_view>& allowed, std::string_view label,
                std::vector<OrderRun>& runs, std::string& error) {
  runs.clear();
  if (!is_plain(order, "ORDER")) {
    error = std::string(label) + std::string(kNoOrder);
    return false;
  }
  const std::string& line = lines[order.first];
  std::vector<std::pair<std::size_t, std::size_t>> spans;
  word_spans(line, static_cast<std::size_t>(-1), spans);
  for (std::size_t k = 1; k < spans.size(); ++k) {
    const std::string_view word =
        std::string_view(line).substr(spans[k].first, spans[k].second - spans[k].first);
    const std::size_t eq = word.find('=');
    // Without a "=" this is the whole word and the count is empty, so the run is refused below.
    const std::string_view kind = word.substr(0, eq);
    const std::string_view count =
        eq == std::string_view::npos ? std::string_view() : word.substr(eq + 1);
    std::uint32_t value = 0;
    bool ok = eq != std::string_view::npos && !count.empty() && count.size() <= kMaxRunDigits &&
              std::find(allowed.begin(), allowed.end(), kind) != allowed.end();
    for (char c : count) {
      if (c < '0' || c > '9') ok = false;
      else value = value * 10 + static_cast<std::uint32_t>(c - '0');
    }
    if (!ok || value == 0) {
      error = std::string(label) + std::string(kBadRun) + std::string(word) + ")";
      return false;
    }
    runs.push_back({std::string(kind), value});
  }
  return true;
}

// Deals the parts out by run, each kind keeping its own order. With core holding a, b, c and
// reaper holding x, the runs core=2 reaper=1 core=1 give a, b, x, c, and kind_of receives 0, 0, 1,
// 0. Success means each part was used exactly once. Parts are appended, and stay there on failure.
bool expand_order(const std::vector<OrderRun>& runs, const std::vector<KindParts>& kinds,
                  std::string_view label, std::vector<TaggedPart>& parts, std::string& error,
                  std::vector<std::size_t>* kind_of) {
  std::vector<std::size_t> taken(kinds.size(), 0);
  for (const OrderRun& run : runs) {
    std::size_t k = 0;
    while (k < kinds.size() && kinds[k].kind != run.kind) ++k;
    // The number taken never exceeds the list's size, so the subtraction cannot wrap. Checking
    // before the loop also means an overlarge count is refused without dealing out any part of
    // that run.
    if (k == kinds.size() || kinds[k].parts.size() - taken[k] < run.count) {
      error = std::string(label) + std::string(kNamesMore) + run.kind + std::string(kNamesMoreTail);
      return false;
    }
    for (std::uint32_t i = 0; i < run.count; ++i) {
      parts.push_back(kinds[k].parts[taken[k]++]);
      if (kind_of) kind_of->push_back(k);
    }
  }
  // A part no run reached would silently vanish from the project, so leftovers are an error.
  for (std::size_t k = 0; k < kinds.size(); ++k) {
    if (taken[k] != kinds[k].parts.size()) {
      error = std::string(label) + std::string(kLeavesOut);
      return false;
    }
  }
  return true;
}

// Turns the model's lines into project lines in place. It sorts the children of the core and the
// REAPER section into kinds, lets the root flavor's ORDER line arrange them, and renders each with
// the indent its place in the model added taken off. The lines are replaced only on success; notes
// may have been added even when it fails.
bool read_layout(std::vector<std::string>& lines, std::size_t root, std::int32_t version,
                 std::vector<std::string>& notes, std::string& error) {
  if (root >= lines.size()) {
    error = kRootNeverClosed;
    return false;
  }
  Reader reader(lines, root, version, notes, error);
  // Negative when the root has no closing line. This is checked before the value is used as an
  // index.
  const std::int64_t close = reader.ends()[root];
  if (close < 0) return reader.fail(std::string(kRootNeverClosed));
  const Child root_node{root, static_cast<std::size_t>(close), std::string(kModelRoot)};

  // The root's children: one core and the sections.
  std::optional<Child> core;
  std::optional<Child> section;
  for (const Child& c : reader.children(root_node)) {
    if (!is_block(c)) return reader.fail(std::string(kOutside) + c.word + ")");
    if (c.word == "<CORE") {
      if (core) return reader.fail(std::string(kTwoCores));
      core = c;
    } else if (c.word == "<SECTION") {
      const std::string name = nth_word(lines[c.first], 1);
      if (name == "REAPER") {
        if (section) return reader.fail(std::string(kTwoSections));
        section = c;
      } else {
        // A section of another name is not carried into the project; the note records that it was
        // left out.
        notes.push_back("<SECTION " + name);
      }
    } else {
      return reader.fail(std::string(kOutside) + c.word + ")");
    }
  }
  if (!core) return reader.fail(std::string(kNoCore));

  std::optional<Child> flavor;
  std::vector<Child> entries;
  if (!split_flavor(lines, reader.words(), reader.children(*core), flavor, entries, notes, error))
    return false;
  std::vector<Child> flavor_kids;
  if (flavor) flavor_kids = reader.children(*flavor);
  // The root flavor must begin with its ROOT line, followed by ORDER, which read_order checks
  // later. A missing flavor leaves the list empty and fails here as well.
  if (flavor_kids.size() < 2 || !is_plain(flavor_kids[0], "ROOT"))
    return reader.fail(std::string(kNoRootFlavor));

  std::vector<Child> masters;
  std::vector<Child> regions;
  std::vector<Child> core_list;
  for (const Child& e : entries) {
    if (is_block(e) && e.word == "<MASTER")
      masters.push_back(e);
    else if (version >= kRegionsFrom && is_block(e) && e.word == "<REGION")
      regions.push_back(e);
    else
      core_list.push_back(e);
  }

  std::vector<KindParts> kinds;
  kinds.push_back({"core", {}});
  reader.flatten_tracks(core_list, kinds.back().parts);

  // The line is read as a region order only when there are regions. Otherwise it stays among the
  // flavor's ordinary lines and ORDER must count it.
  const bool region_order = !regions.empty() && flavor_kids.size() > 2 &&
                            is_plain(flavor_kids[2], "REGION_ORDER");
  kinds.push_back({"reaper", {}});
  for (std::size_t k = region_order ? 3 : 2; k < flavor_kids.size(); ++k)
    kinds.back().parts.push_back({Tag::Reaper, 0, flavor_kids[k], false});

  if (version >= kRegionsFrom) {
    // One list of parts per <REGION block, in file order; REGION_ORDER numbers these lists from 1.
    std::vector<std::vector<TaggedPart>> per_region;
    for (const Child& region : regions) {
      const std::vector<Child> region_kids = reader.children(region);
      bool has_line = false;
      for (const Child& c : region_kids) has_line = has_line || is_plain(c, "REGION");
      per_region.emplace_back();
      if (has_line) {
        if (version < kRegionLineFrom)
          return reader.fail(with_version(kRegionLineTooOld, version));
        // The short form must be alone in its block, since its one line yields both the start part
        // and the end part.
        if (region_kids.size() != 1) return reader.fail(std::string(kRegionLineAndMore));
        per_region.back().push_back({Tag::RegionStart, 0, region_kids[0], false});
        per_region.back().push_back({Tag::RegionEnd, 0, region_kids[0], false});
      } else if (!reader.read_block_parts("<REGION", region_kids, per_region.back(),
                                          std::string_view())) {
        return false;
      }
    }
    KindParts region_parts{"region", {}};
    if (!region_order) {
      for (const auto& list : per_region)
        region_parts.parts.insert(region_parts.parts.end(), list.begin(), list.end());
    } else {
      // Interleaves the regions' parts: with two regions of a start and an end each, "REGION_ORDER
      // 1 2 1 2" gives start 1, start 2, end 1, end 2, as overlapping regions need. The token
      // count must equal the number of parts plus one for the keyword. Together with the check
      // that no region is drawn on beyond its list, this uses each part once.
      std::vector<std::string> tokens;
      raw_tokens(lines[flavor_kids[2].first], tokens);
      std::size_t total = 0;
      for (const auto& list : per_region) total += list.size();
      if (tokens.size() != total + 1) return reader.fail(std::string(kRegionOrderMisfit));
      std::vector<std::size_t> taken(per_region.size(), 0);
      for (std::size_t t = 1; t < tokens.size(); ++t) {
        std::uint32_t number = 0;
        if (!parse_count(tokens[t], number) || number < 1 || number > per_region.size() ||
            taken[number - 1] == per_region[number - 1].size())
          return reader.fail(std::string(kRegionOrderMisfit));
        region_parts.parts.push_back(per_region[number - 1][taken[number - 1]++]);
      }
    }
    kinds.push_back(std::move(region_parts));
  }

  kinds.push_back({"section", {}});
  if (section)
    for (const Child& c : reader.children(*section))
      kinds.back().parts.push_back({Tag::Reaper, 0, c, false});

  if (!masters.empty() && version < kMasterFrom)
    return reader.fail(std::string(kMasterTooOld) + with_version("", version) +
                       std::string(kDoesNotHave));
  // Only the master's parts are kept, under a kind of their own; the <MASTER lines themselves are
  // not written.
  if (version >= kMasterFrom) {
    if (masters.size() >= 2) return reader.fail(std::string(kTwoMasters));
    KindParts master{"master", {}};
    if (!masters.empty() &&
        !reader.read_block_parts("<MASTER", reader.children(masters[0]), master.parts,
                                 std::string_view()))
      return false;
    kinds.push_back(std::move(master));
  }

  std::vector<std::string_view> allowed;
  for (const KindParts& k : kinds) allowed.push_back(k.kind);
  std::vector<OrderRun> runs;
  std::vector<TaggedPart> sequence;
  // Gives the index into kinds for each entry of the sequence, because the tag alone does not tell
  // how deep a part lay: flavor lines and section lines are both tagged Reaper.
  std::vector<std::size_t> kind_of;
  if (!read_order(lines, flavor_kids[1], allowed, kRootLabel, runs, error) ||
      !expand_order(runs, kinds, kRootLabel, sequence, error, &kind_of))
    return false;

  // The root line.
  const std::string& model_root = lines[root];
  std::size_t tag_start = 0;
  std::size_t tag_end = 0;
  std::string root_eol;
  root_tag_span(model_root, tag_start, tag_end, root_eol);
  // The tag must be followed by the line end and nothing else, because the rest of the project's
  // root line comes from the ROOT line and extra words here would be lost. A root line without a
  // line end fails too.
  if (model_root.substr(tag_start) != std::string(kModelRoot) + root_eol)
    return reader.fail(std::string(kRootLineMore));
  const std::string& root_flavor_line = lines[flavor_kids[0].first];
  const std::string_view root_flavor_eol = line_end(root_flavor_line);
  if (root_flavor_eol.empty()) return reader.fail(std::string(kRootNoLineEnd));
  const std::size_t after_root = detail::word_end(root_flavor_line, 0);

  LineList out;
  out.reserve(lines.size());
  out.insert(out.end(), lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(root));
  // "ROOT" followed by its values becomes "<REAPER_PROJECT" with the same values. What stood
  // before the model's tag, such as a byte-order mark, is kept, and the line end is the model
  // root's, not the ROOT line's.
  out.push_back(model_root.substr(0, tag_start) + std::string(kReaperRoot) +
                root_flavor_line.substr(after_root, root_flavor_line.size() - after_root -
                                                        root_flavor_eol.size()) +
                root_eol);
  for (std::size_t i = 0; i < sequence.size(); ++i) {
    const TaggedPart& part = sequence[i];
    const std::string_view kind = kinds[kind_of[i]].kind;
    bool ok = true;
    // The depth undoes the nesting of each source so that all land one level under the root. With
    // two spaces a level, core entries lie at 4 and lose 2, master and region contents and root
    // flavor lines lie at 6 and lose 4, and section lines lie at 4 and lose 2.
    if (kind == "core")
      ok = reader.render_parts({part}, 1, out);
    else if (kind == "master" || kind == "region")
      ok = reader.render_parts({part}, 2, out);
    else if (kind == "reaper")
      ok = reader.dedent_range(part.node.first, part.node.last, 2, out);
    else
      ok = reader.dedent_range(part.node.first, part.node.last, 1, out);
    if (!ok) return false;
  }
  // Starts at the root's own closing line, which both layouts share, and carries over whatever
  // follows it.
  out.insert(out.end(), lines.begin() + close, lines.end());
  // The reader and the references to the root lines point into the old list, so nothing may use
  // them after this.
  lines = std::move(out);
  return true;
}

}  // namespace korrin::mmtext
