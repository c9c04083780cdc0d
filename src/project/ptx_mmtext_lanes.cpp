// Module mmtext: item lanes. A REAPER track in fixed-lane mode keeps its items in numbered
// lanes, each item telling its lane only by its vertical position; the model groups the items
// by lane in a <LANES block of <LANE blocks and keeps REAPER's item order in a LANE_ORDER line
// when it differs from lane order. Also the sorting of a block's flavor children.
#include "project/ptx_mmtext_layout.h"

#include <set>

#include "runtime/ptx_compat.h"
#include "project/ptx_mmtext.h"

namespace korrin::mmtext {

namespace {

using Span = std::pair<std::size_t, std::size_t>;
constexpr std::size_t kEveryWord = static_cast<std::size_t>(-1);  // word_spans: every word

// Error texts.
constexpr std::string_view kTwoReaperFlavors = "a block with two REAPER flavors";
constexpr std::string_view kNotLane = "a <LANES holding something not a lane (";
constexpr std::string_view kLaneTwice = "a <LANES holding lane ";
constexpr std::string_view kLaneTwiceTail = " twice";
constexpr std::string_view kFlavorOnLane =
    "a REAPER flavor on a <LANE, which this version does not have";
constexpr std::string_view kBadName = "a <LANE whose NAME line is not one name";
constexpr std::string_view kNotItem = "a <LANE holding something not an item (";
constexpr std::string_view kSomeNamed = "a <LANES of which only some lanes are named";
constexpr std::string_view kFlavorMore =
    "the REAPER flavor of a <LANES holds more than its LANE_ORDER line";
constexpr std::string_view kOrderMisfit = "a <LANES whose LANE_ORDER line does not fit its lanes";

// The writer puts out one <LANE block per counted lane, empty lanes included, so this limit bounds
// how much a single ITEMLANES line can make it write.
constexpr std::uint32_t kMostLanes = 1024;
// Measured in lanes, not in YPOS units: it is compared after the position has been multiplied by
// the lane count.
constexpr double kLaneTolerance = 0.01;
// Lane names are written from this version on.
constexpr std::int32_t kNamesFrom = 30;

bool is_block(const Child& c) { return !c.word.empty() && c.word[0] == '<'; }

// The first direct child line of the block [first, last] whose first word is the key.
const std::string* first_child_line(const LineList& lines, const LineList& first_words,
                                    std::size_t first, std::size_t last, std::string_view key) {
  // Nested blocks are stepped over by counting their opening and closing lines, so a key that
  // occurs only inside a nested block is not found. A closing line met at depth 0 ends the search
  // even when `last` lies further on.
  std::size_t depth = 0;
  for (std::size_t i = first + 1; i < last && i < lines.size(); ++i) {
    const std::string& word = first_words[i];
    if (!word.empty() && word[0] == '<') {
      ++depth;
    } else if (word == ">") {
      if (depth == 0) break;
      --depth;
    } else if (depth == 0 && word == key) {
      return &lines[i];
    }
  }
  return nullptr;
}

// The result points into `lines`, so it holds only while that list is left unchanged.
const std::string* first_line_of(const LineList& lines, const std::vector<Child>& children,
                                 std::string_view key) {
  for (const Child& c : children)
    if (!is_block(c) && c.word == key) return &lines[c.first];
  return nullptr;
}

}  // namespace

// Clears `reaper_flavor` and `rest` but only adds to `flavor_names`, so read_lanes can gather the
// names from the <LANES block and from all its lanes in one list. A flavor other than REAPER is
// reported there by name and left out of `rest`. After a false answer `rest` holds just the
// children that came before the second REAPER flavor.
bool split_flavor(const LineList& lines, const LineList& /*first_words*/,
                  const std::vector<Child>& children, std::optional<Child>& reaper_flavor,
                  std::vector<Child>& rest, std::vector<std::string>& flavor_names,
                  std::string& error) {
  reaper_flavor.reset();
  rest.clear();
  for (const Child& c : children) {
    if (c.word != "<FLAVOR") {
      rest.push_back(c);
      continue;
    }
    const std::string name = nth_word(lines[c.first], 1);
    if (name != "REAPER") {
      flavor_names.push_back("<FLAVOR " + name);
      continue;
    }
    if (reaper_flavor) {
      error = kTwoReaperFlavors;
      return false;
    }
    reaper_flavor = c;
  }
  return true;
}

// Gives the lane count and, per child, the item's lane or -1. Outside fixed-lane mode every item
// is in lane 0 of one lane. In that mode an unusable ITEMLANES gives 0 with all entries at -1, so
// the writer makes no <LANES block. An item without a usable YPOS also keeps -1 and stays an
// ordinary child of its track.
std::uint32_t item_lanes(const LineList& lines, const LineList& first_words,
                         const std::vector<Child>& children, std::vector<std::int32_t>& lanes) {
  lanes.assign(children.size(), -1);
  const std::string* freemode = first_line_of(lines, children, "FREEMODE");
  if (!freemode || nth_word(*freemode, 1) != "2") {
    for (std::size_t k = 0; k < children.size(); ++k)
      if (children[k].word == "<ITEM") lanes[k] = 0;
    return 1;
  }
  const std::string* itemlanes = first_line_of(lines, children, "ITEMLANES");
  std::uint32_t n = 0;
  if (!itemlanes || !parse_count(nth_word(*itemlanes, 1), n) || n < 1 || n > kMostLanes) return 0;
  for (std::size_t k = 0; k < children.size(); ++k) {
    const Child& c = children[k];
    if (c.word != "<ITEM") continue;
    const std::string* ypos = first_child_line(lines, first_words, c.first, c.last, "YPOS");
    if (!ypos) continue;
    const std::string y_text = nth_word(*ypos, 1);
    double y = 0;
    if (!compat::is_decimal_number(y_text.data(), y_text.size()) ||
        !compat::parse_float_whole(y_text, y))
      continue;
    const double x = y * n;
    // The range test comes first, so the conversion below only ever meets a small number.
    if (x < -0.5 || x >= n) continue;
    // Adding one half before the cut rounds to the nearest lane, since x + 0.5 cannot be negative
    // here. With 3 lanes, YPOS 0.333333 gives x = 0.999999, d = 1 and a tiny offset, so lane 1;
    // YPOS 0.3 gives x = 0.9, also d = 1, but is 0.1 off and gets no lane. An x just below n can
    // round up to n, hence the second test against n.
    const auto d = static_cast<std::int32_t>(x + 0.5);
    const double off = x - d;
    if (static_cast<std::uint32_t>(d) < n && off <= kLaneTolerance && off >= -kLaneTolerance)
      lanes[k] = d;
  }
  return n;
}

// Turns a <LANES block back into the track's items in REAPER's order. Items and lane names are
// appended only after the last check has passed, so a refused block leaves both lists as they
// were; `flavor_names` may already have grown.
bool read_lanes(const LineList& lines, const LineList& first_words, const Child& lanes_block,
                std::vector<Child>& items, std::vector<std::string>& flavor_names,
                std::string& error, std::int32_t version, std::vector<std::string>* lane_names) {
  // The block comes from the layout's parse, which closed every block inside it.
  std::vector<Child> kids;
  children(lines, lanes_block.first, lanes_block.last, kids);
  std::optional<Child> flavor;
  std::vector<Child> rest;
  if (!split_flavor(lines, first_words, kids, flavor, rest, flavor_names, error)) return false;

  struct Lane {
    std::string number;
    std::vector<Child> items;
    std::size_t taken = 0;
    bool named = false;
    std::string name;
  };
  // Lanes stay in the order of their blocks; the number serves to refuse duplicates and to look a
  // lane up for LANE_ORDER, not to sort.
  std::vector<Lane> lanes;
  std::set<std::string> seen;
  std::size_t item_count = 0;
  for (const Child& c : rest) {
    std::vector<Span> spans;
    word_spans(lines[c.first], kEveryWord, spans);
    std::uint32_t number = 0;
    const std::string number_text =
        spans.size() == 2 ? lines[c.first].substr(spans[1].first, spans[1].second - spans[1].first)
                          : std::string();
    // The opening line must be exactly two words, so "<LANE 0 x" is refused as well as a lane
    // without a number.
    if (c.word != "<LANE" || spans.size() != 2 || !parse_count(number_text, number)) {
      error = std::string(kNotLane) + c.word + ")";
      return false;
    }
    if (!seen.insert(number_text).second) {
      error = std::string(kLaneTwice) + number_text + std::string(kLaneTwiceTail);
      return false;
    }
    std::vector<Child> lane_kids;
    children(lines, c.first, c.last, lane_kids);
    std::optional<Child> lane_flavor;
    std::vector<Child> lane_rest;
    if (!split_flavor(lines, first_words, lane_kids, lane_flavor, lane_rest, flavor_names, error))
      return false;
    if (lane_flavor) {
      error = kFlavorOnLane;
      return false;
    }
    Lane lane;
    lane.number = number_text;
    std::size_t from = 0;
    // The name counts only as the lane's first child once flavors are taken out. Further down, or
    // before version 30, a NAME line falls through to the item check and is refused there.
    if (version >= kNamesFrom && !lane_rest.empty() && !is_block(lane_rest[0]) &&
        lane_rest[0].word == "NAME") {
      const std::string& line = lines[lane_rest[0].first];
      std::vector<Span> name_spans;
      word_spans(line, 0, name_spans);
      const std::size_t after = name_spans[0].second;
      const std::size_t stop = line.size() - line_end(line).size();
      std::vector<std::string> tokens;
      // The name is the raw text after exactly one blank, quotes included, and must be one token
      // reaching to the line end. NAME "Take 1" passes with its quotes kept, while the same two
      // words without quotes make two tokens and are refused.
      const std::string name =
          after < stop ? line.substr(after + 1, stop - after - 1) : std::string();
      if (after < stop) raw_tokens(name, tokens);
      if (after >= stop || line[after] != ' ' || tokens.size() != 1 || tokens[0] != name) {
        error = kBadName;
        return false;
      }
      lane.named = true;
      lane.name = name;
      from = 1;
    }
    for (std::size_t k = from; k < lane_rest.size(); ++k) {
      if (lane_rest[k].word != "<ITEM") {
        error = std::string(kNotItem) + lane_rest[k].word + ")";
        return false;
      }
      lane.items.push_back(lane_rest[k]);
    }
    item_count += lane.items.size();
    lanes.push_back(std::move(lane));
  }
  // Either all lanes are named or none is, because the names go back into one LANENAME line with a
  // name per lane.
  std::size_t named = 0;
  for (const Lane& l : lanes) named += l.named ? 1 : 0;
  if (named != 0 && named != lanes.size()) {
    error = kSomeNamed;
    return false;
  }
  if (flavor) {
    std::vector<Child> flavor_kids;
    children(lines, flavor->first, flavor->last, flavor_kids);
    if (flavor_kids.size() != 1 || is_block(flavor_kids[0]) ||
        flavor_kids[0].word != "LANE_ORDER") {
      error = kFlavorMore;
      return false;
    }
    std::vector<std::string> words;
    raw_tokens(lines[flavor_kids[0].first], words);
    // One word per item plus the key. Together with the `taken` test below this places each item
    // exactly once: there are as many words as items, and each word uses up a different item.
    if (words.size() != item_count + 1) {
      error = kOrderMisfit;
      return false;
    }
    std::vector<Child> ordered;
    ordered.reserve(item_count);
    // Each word takes the next unused item of the lane it names. With items A and C in lane 0 and
    // B in lane 1, "LANE_ORDER 0 1 0" gives A, B, C.
    for (std::size_t w = 1; w < words.size(); ++w) {
      Lane* lane = nullptr;
      for (Lane& l : lanes) {
        if (l.number == words[w]) {
          lane = &l;
          break;
        }
      }
      if (!lane || lane->taken >= lane->items.size()) {
        error = kOrderMisfit;
        return false;
      }
      ordered.push_back(lane->items[lane->taken++]);
    }
    items.insert(items.end(), ordered.begin(), ordered.end());
  } else {
    for (const Lane& l : lanes) items.insert(items.end(), l.items.begin(), l.items.end());
  }
  if (lane_names && named != 0)
    for (const Lane& l : lanes) lane_names->push_back(l.name);
  return true;
}

}  // namespace korrin::mmtext
