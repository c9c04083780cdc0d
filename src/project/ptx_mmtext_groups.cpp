// Module mmtext, groups and named fields: the strict reader of a GROUP_FLAGS line in named
// form, the track spans and ids, the model's <GROUPS block back to per-track group lines, and
// the nesting of the Pro Tools side's group records under their groups.
#include "project/ptx_mmtext_groups.h"

#include <map>

#include "runtime/ptx_compat.h"
#include "project/ptx_mmtext_core.h"
#include "project/ptx_mmtext_internal.h"

namespace korrin::mmtext {

// Converts between group-centred records and track-centred masks. The write-back collects the
// direct tracks and their unique ids, reads the whole <GROUPS block into one attribute-to-mask
// table per track, replaces each track's width lines with full field lines, and removes the block
// last, so indices taken at the start stay valid throughout. A separate pass moves <GROUP_RECORD
// blocks from the PROTOOLS flavor into the core group they name. The functions share no state
// beyond the line list and find structure by counting opening and closing lines below the root.
const std::array<std::string_view, 25> kGroupAttributeNames = {
    "volume_lead",      "volume_follow",       "pan_lead",
    "pan_follow",       "mute_lead",           "mute_follow",
    "solo_lead",        "solo_follow",         "recarm_lead",
    "recarm_follow",    "polarity_lead",       "polarity_follow",
    "automode_lead",    "automode_follow",     "volume_reverse",
    "pan_reverse",      "no_lead_when_follow", "width_reverse",
    "width_lead",       "width_follow",        "vca_lead",
    "vca_follow",       "vca_follow_prefx",    "media_edit_lead",
    "media_edit_follow"};

namespace {
// Texts ending in "(" get the offending word and a ")" appended where they are raised. The width
// texts are joined with the tag of the line concerned.
constexpr const char* kTwoGroups = "a project with two <GROUPS";
constexpr const char* kNotARecord =
    "a <GROUPS holding something not a group record of its own number 1 to 64 (";
constexpr const char* kRecordNotClosed = "a <GROUP record never closed";
constexpr const char* kNotAnAttribute = "a group record's line that is not one linked attribute (";
constexpr const char* kNoSuchTrack = "a group record naming no track of the project by its id (";
constexpr const char* kTrackTwice = "a group record naming one track twice (";
constexpr const char* kBadWidth = " line that cannot be read, or a second in its track";
constexpr const char* kPastWidth = "a group record linking a field past its track's ";
constexpr const char* kNoWidth = "a group member with no ";

// Each mask has 32 bits, so 64 groups need two lines per track: GROUP_FLAGS for groups 1 to 32 and
// GROUP_FLAGS_HIGH for 33 to 64.
constexpr std::uint32_t kGroups = 64;
constexpr std::string_view kLowTag = "GROUP_FLAGS";
constexpr std::string_view kHighTag = "GROUP_FLAGS_HIGH";
// A width line stands where the group line belongs and gives its number of fields. That keeps the
// line's place and length even when its masks are all zero.
constexpr std::string_view kLowWidth = "GROUP_FLAGS_WIDTH";
constexpr std::string_view kHighWidth = "GROUP_FLAGS_HIGH_WIDTH";

using Lines = std::vector<std::string>;

// An unsigned 32-bit decimal without a leading zero (or exactly "0").
bool parse_u32_field(std::string_view text, std::uint32_t& value) {
  // Ten digits is the longest 32-bit value, so the 64-bit sum below cannot overflow.
  if (text.empty() || text.size() > 10) return false;
  if (text[0] == '0' && text.size() > 1) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  // Both texts have ten digits here, so comparing them as text orders them as numbers:
  // "4294967295" passes and "4294967296" is refused.
  if (text.size() == 10 && text > "4294967295") return false;
  std::uint64_t v = 0;
  for (char c : text) v = v * 10 + static_cast<std::uint64_t>(c - '0');
  value = static_cast<std::uint32_t>(v);
  return true;
}

// The attribute number whose key, without its "=", is the word; 0 when none is.
std::uint32_t attribute_of(std::string_view word) {
  for (std::size_t k = 0; k < kGroupAttributeNames.size(); ++k)
    if (word == kGroupAttributeNames[k]) return static_cast<std::uint32_t>(k + 1);
  std::uint32_t k = 0;
  if (word.size() < 2 || word[0] != '_' || !parse_count(word.substr(1), k)) return 0;
  // An underscore key counts only past the named attributes, so each field has a single spelling:
  // "_26" gives 26, but "_1" gives 0 because field 1 must be written volume_lead.
  return k > kGroupAttributeNames.size() && k <= kMaxGroupFields ? k : 0;
}

// A group number from 1 to 64 written without a leading zero; 0 when the text is not one.
std::uint32_t group_of(std::string_view text) {
  std::uint32_t g = 0;
  if (!parse_count(text, g) || g < 1 || g > kGroups) return 0;
  return g;
}

// One track's memberships: per half, attribute number to mask.
struct Memberships {
  // Groups 1 to 32 go in low and 33 to 64 in high. An entry is created only when a bit is about to
  // be set, so a non-empty table means a real membership, and its last key is the highest field
  // used.
  std::map<std::uint32_t, std::uint32_t> low;
  std::map<std::uint32_t, std::uint32_t> high;
};

// The lines' depths for the nesting of group records: a closing line takes the depth after
// it is lowered, any other line the current one; an opening line raises it for what follows.
std::vector<std::size_t> nesting_depths(const Lines& lines, std::size_t root) {
  // A block's opening line and its ">" get the same depth, which lets a search for ">" at the
  // opener's depth find its own end. With the root at 0, a child block opens and closes at 1 and
  // its content is at 2.
  std::vector<std::size_t> depth(lines.size(), 0);
  std::size_t current = 0;
  for (std::size_t i = root; i < lines.size(); ++i) {
    const std::string_view w = detail::first(lines[i]);
    if (detail::closes(w)) {
      if (current > 0) --current;
      depth[i] = current;
    } else {
      depth[i] = current;
      if (detail::opens(w)) ++current;
    }
  }
  return depth;
}
}  // namespace

// Fields are numbered from 1 by their place in the name table, so reordering that table would
// change which field a mask lands in. Field 1 gives "volume_lead=", field 25 "media_edit_follow="
// and field 26 "_26=".
std::string group_field_key(std::uint32_t k) {
  if (k >= 1 && k <= kGroupAttributeNames.size())
    return std::string(kGroupAttributeNames[k - 1]) + "=";
  return compat::format("_%lu=", k);
}

// Fields are positional: word k must carry the key of field k, so a skipped or swapped field is
// refused. A line holding only the tag is accepted with no values. The values are meaningful only
// when the result is true.
bool read_named_fields(std::string_view line, std::string_view tag,
                       std::vector<std::uint32_t>& values) {
  values.clear();
  std::vector<std::pair<std::size_t, std::size_t>> spans;
  word_spans(line, kMaxGroupFields + 1, spans);
  if (spans.empty()) return false;
  if (line.substr(spans[0].first, spans[0].second - spans[0].first) != tag) return false;
  if (spans.size() > kMaxGroupFields + 1) return false;
  // Rebuilds the line with single spaces between words, keeping its indent and line end. Comparing
  // the result with the input refuses tabs, doubled spaces or trailing blanks, which would be lost
  // if the line were later written from its values.
  std::string rebuilt(line.substr(0, spans[0].second));
  for (std::size_t k = 1; k < spans.size(); ++k) {
    const std::string_view w = line.substr(spans[k].first, spans[k].second - spans[k].first);
    const std::string key = group_field_key(static_cast<std::uint32_t>(k));
    if (w.size() <= key.size() || w.substr(0, key.size()) != key) return false;
    std::uint32_t value = 0;
    if (!parse_u32_field(w.substr(key.size()), value)) return false;
    values.push_back(value);
    rebuilt += ' ';
    rebuilt += w;
  }
  rebuilt += line_end(line);
  if (rebuilt != line) {
    values.clear();
    return false;
  }
  return true;
}

// Finds the <TRACK blocks directly under the root, in file order. root_end is the root's closing
// line, or the line count when the root never closes.
void track_spans(const Lines& lines, std::size_t root,
                 std::vector<std::pair<std::size_t, std::size_t>>& spans, std::size_t& root_end) {
  spans.clear();
  root_end = lines.size();
  std::size_t depth = 0;
  for (std::size_t i = root + 1; i < lines.size(); ++i) {
    const std::string_view w = detail::first(lines[i]);
    if (detail::opens(w)) {
      ++depth;
      if (depth == 1 && w == "<TRACK") spans.emplace_back(i, i);
    } else if (detail::closes(w)) {
      if (depth == 0) {
        root_end = i;
        return;
      }
      --depth;
      // A span starts with both ends equal, which marks it as still open. Once closed its ends
      // differ, so a later non-track block closing at this depth leaves it alone. A track that
      // never closes keeps an empty span.
      if (depth == 0 && !spans.empty() && spans.back().second == spans.back().first)
        spans.back().second = i;
    }
  }
}

// Gives one entry per direct track in the order track_spans uses, so the same index addresses a
// track in both results. Only a TRACKID directly inside the track counts, and the first non-empty
// one wins.
void track_ids(const Lines& lines, std::size_t root, std::vector<std::string>& ids) {
  ids.clear();
  std::vector<bool> set;
  std::size_t depth = 0;
  bool in_track = false;
  for (std::size_t i = root + 1; i < lines.size(); ++i) {
    const std::string_view w = detail::first(lines[i]);
    if (detail::opens(w)) {
      if (depth == 0 && w == "<TRACK") {
        ids.emplace_back();
        set.push_back(false);
        in_track = true;
      }
      ++depth;
    } else if (detail::closes(w)) {
      if (depth == 0) break;  // the root closes
      if (--depth == 0) in_track = false;
    } else if (in_track && depth == 1 && w == "TRACKID" && !set.back()) {
      const std::string_view id = detail::word(lines[i], 1);
      if (!id.empty()) {
        ids.back() = std::string(id);
        set.back() = true;
      }
    }
  }
  // An id names a track only when it is a GUID that no other track carries.
  std::map<std::string_view, std::size_t> uses;
  for (const std::string& id : ids) ++uses[id];
  // The keys of uses are views into ids, so the result is built apart and ids is replaced only
  // after the last lookup. If two tracks carry the same id, both entries become empty and neither
  // can be named by a group record.
  std::vector<std::string> kept(ids.size());
  for (std::size_t t = 0; t < ids.size(); ++t)
    if (detail::is_guid_text(ids[t]) && uses[ids[t]] == 1) kept[t] = ids[t];
  ids = std::move(kept);
}

// On false, some width lines may already have been replaced, so the list is then neither fully in
// the model's form nor in REAPER's.
bool groups_to_rpp(Lines& lines, std::size_t root, std::string& error) {
  std::vector<std::pair<std::size_t, std::size_t>> spans;
  std::size_t root_end = 0;
  track_spans(lines, root, spans, root_end);
  std::vector<std::string> ids;
  track_ids(lines, root, ids);
  std::map<std::string, std::vector<std::size_t>, std::less<>> tracks_by_id;
  for (std::size_t t = 0; t < ids.size(); ++t)
    if (!ids[t].empty()) tracks_by_id[ids[t]].push_back(t);

  // The <GROUPS block: opened at depth 1, closed where the depth is back at 0.
  std::size_t open = lines.size();
  // An open index equal to the line count means there is no <GROUPS block. Tracks are still
  // processed then, and their width lines become lines of zero masks.
  std::size_t close = lines.size();
  std::size_t depth = 0;
  for (std::size_t i = root + 1; i < root_end; ++i) {
    const std::string_view w = detail::first(lines[i]);
    if (detail::opens(w)) {
      ++depth;
      if (depth == 1 && w == "<GROUPS") {
        if (open != lines.size()) {
          error = kTwoGroups;
          return false;
        }
        open = i;
        close = root_end;
      }
    } else if (detail::closes(w)) {
      if (depth > 0) --depth;
      // The first return to depth 0 after the opener ends the block. From then on close differs
      // from root_end, so later blocks do not move it.
      if (depth == 0 && open != lines.size() && close == root_end && i > open) close = i;
    }
  }

  std::vector<Memberships> members(spans.size());
  std::vector<std::pair<std::size_t, std::size_t>> word_places;
  if (open != lines.size()) {
    std::vector<bool> seen(kGroups + 1, false);
    std::size_t i = open + 1;
    while (i < close) {
      const std::string& head = lines[i];
      const std::string_view head_word = detail::first(head);
      const std::uint32_t g = head_word == "<GROUP" && detail::word_count(head, 3) == 2
                                  ? group_of(detail::word(head, 1))
                                  : 0;
      // Each entry must be exactly "<GROUP" and a number not used before. Any other line inside
      // the block stops the conversion rather than being dropped when the block is erased.
      if (g == 0 || seen[g]) {
        error = kNotARecord + std::string(head_word) + ")";
        return false;
      }
      seen[g] = true;
      // Indexed by attribute number with slot 0 unused. Each attribute may have only one line in a
      // record.
      std::vector<bool> named(kMaxGroupFields + 1, false);
      std::size_t j = i + 1;
      for (;; ++j) {
        if (j >= close) {
          error = kRecordNotClosed;
          return false;
        }
        const std::string& line = lines[j];
        const std::string_view w = detail::first(line);
        // The first closing line ends the record, because an opening line within it is not an
        // attribute name and is refused below.
        if (detail::closes(w)) break;
        const std::uint32_t k = attribute_of(w);
        if (k == 0 || named[k] || detail::word_count(line, 2) < 2) {
          error = kNotAnAttribute + std::string(w) + ")";
          return false;
        }
        named[k] = true;
        // The bit is the group's place within its half: group 1 is bit 0, group 32 is bit 31, and
        // group 40 is bit 7 of the high mask.
        const std::uint32_t bit = 1u << ((g - 1) % 32);
        word_spans(line, line.size(), word_places);  // every word, in one scan of the line
        for (std::size_t n = 1; n < word_places.size(); ++n) {
          const std::string_view id = std::string_view(line).substr(
              word_places[n].first, word_places[n].second - word_places[n].first);
          const auto found = tracks_by_id.find(id);
          if (found == tracks_by_id.end()) {
            error = kNoSuchTrack + std::string(id) + ")";
            return false;
          }
          for (std::size_t t : found->second) {
            auto& table = g <= 32 ? members[t].low : members[t].high;
            std::uint32_t& mask = table[k];
            // Since an attribute appears once per record and a group number once per block, a bit
            // already set can only mean the id is repeated on this same line.
            if ((mask & bit) != 0) {
              error = kTrackTwice + std::string(id) + ")";
              return false;
            }
            mask |= bit;
          }
        }
      }
      i = j + 1;
    }
  }

  // Each width line is replaced in place by one line, so the spans and the block's position remain
  // correct while the tracks are rewritten.
  for (std::size_t t = 0; t < spans.size(); ++t) {
    bool seen_low = false;
    bool seen_high = false;
    std::size_t track_depth = 0;
    for (std::size_t i = spans[t].first + 1; i < spans[t].second; ++i) {
      const std::string& line = lines[i];
      const std::string_view w = detail::first(line);
      if (detail::opens(w)) {
        ++track_depth;
        continue;
      }
      if (detail::closes(w)) {
        if (track_depth > 0) --track_depth;
        continue;
      }
      // Only lines directly in the track count; the same words inside a nested block are left
      // alone.
      if (track_depth != 0 || (w != kLowWidth && w != kHighWidth)) continue;
      const bool high = w == kHighWidth;
      const std::string tag(w);
      bool& seen = high ? seen_high : seen_low;
      std::uint32_t width = 0;
      const std::size_t end = detail::word_end(line, 1);
      if (seen || detail::word_count(line, 3) != 2 || !parse_count(detail::word(line, 1), width) ||
          width > kMaxGroupFields || line.substr(end) != line_end(line)) {
        error = "a " + tag + kBadWidth;
        return false;
      }
      seen = true;
      const auto& table = high ? members[t].high : members[t].low;
      // The highest attribute used must fit in the width, or its mask would be lost. With a width
      // of 4, a membership under mute_lead, field 5, is refused.
      if (!table.empty() && table.rbegin()->first > width) {
        error = kPastWidth + tag;
        return false;
      }
      std::string fresh(indent_of(line));
      fresh += high ? kHighTag : kLowTag;
      // Writes every field up to the width, with 0 where the track has no membership. A width of 3
      // and volume_lead in group 5 alone gives "GROUP_FLAGS volume_lead=16 volume_follow=0
      // pan_lead=0".
      for (std::uint32_t k = 1; k <= width; ++k) {
        const auto found = table.find(k);
        fresh += ' ';
        fresh += group_field_key(k);
        fresh += compat::str_u32(found == table.end() ? 0 : found->second);
      }
      fresh += line_end(line);
      lines[i] = std::move(fresh);
    }
    // Without a width line there is neither a place nor a field count for the masks, so a
    // membership in that half is an error.
    if (!members[t].low.empty() && !seen_low) {
      error = kNoWidth + std::string(kLowWidth) + " line";
      return false;
    }
    if (!members[t].high.empty() && !seen_high) {
      error = kNoWidth + std::string(kHighWidth) + " line";
      return false;
    }
  }

  if (open != lines.size()) {
    // When the block runs to the end of the list unclosed, close equals the line count; the clamp
    // keeps the erased range within the list.
    const std::size_t last = std::min(close, lines.size() - 1);
    lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(open),
                lines.begin() + static_cast<std::ptrdiff_t>(last) + 1);
  }
  return true;
}

// Returns with the lines unchanged when there is no <CORE, no PROTOOLS flavor, no numbered group,
// or no record that can be moved. eol is used only for the wrapper lines added here.
void nest_group_records(Lines& lines, std::size_t root, std::string_view eol) {
  if (root >= lines.size()) return;
  const std::vector<std::size_t> depth = nesting_depths(lines, root);
  const std::size_t n = lines.size();
  // Finds the first line in [from, to) with the given depth and first word. It returns n when
  // there is none, and n also serves as the "not found" value for every index below.
  auto first_at = [&](std::size_t from, std::size_t to, std::size_t d, std::string_view w) {
    for (std::size_t i = from; i < to; ++i)
      if (depth[i] == d && detail::first(lines[i]) == w) return i;
    return n;
  };

  const std::size_t core = first_at(root + 1, n, 1, "<CORE");
  if (core == n) return;
  const std::size_t core_end = first_at(core + 1, n, 1, ">");

  std::size_t flavor = n;
  std::map<std::uint32_t, std::size_t> group_lines;
  for (std::size_t i = core + 1; i < core_end; ++i) {
    if (depth[i] != 2) continue;
    const std::string_view w = detail::first(lines[i]);
    if (flavor == n && w == "<FLAVOR" && detail::word(lines[i], 1) == "PROTOOLS") flavor = i;
    if (w != "<GROUPS") continue;
    const std::size_t groups_end = first_at(i + 1, core_end, 2, ">");
    for (std::size_t j = i + 1; j < groups_end; ++j) {
      if (depth[j] != 3 || detail::first(lines[j]) != "<GROUP") continue;
      const std::uint32_t g = group_of(detail::word(lines[j], 1));
      if (g != 0) group_lines[g] = j;
    }
  }
  if (flavor == n || group_lines.empty()) return;
  const std::size_t flavor_end = first_at(flavor + 1, n, depth[flavor], ">");

  // The records attached to each group line, in the order met; the lines taken out.
  std::map<std::size_t, std::vector<std::pair<std::size_t, std::size_t>>> attached;
  std::vector<bool> taken(n, false);
  // Set when anything remains in the flavor block, which decides whether its own opening and
  // closing lines are kept.
  bool child_stayed = false;
  for (std::size_t i = flavor + 1; i < flavor_end;) {
    const std::string_view w = detail::first(lines[i]);
    if (!detail::opens(w)) {
      child_stayed = true;
      ++i;
      continue;
    }
    const std::size_t end = first_at(i + 1, flavor_end, depth[i], ">");
    std::size_t group_line = n;
    if (w == "<GROUP_RECORD" && end < flavor_end) {
      std::size_t core_groups = 0;
      std::uint32_t g = 0;
      for (std::size_t j = i + 1; j < end; ++j) {
        if (depth[j] != depth[i] + 1 || detail::first(lines[j]) != "CORE_GROUP") continue;
        ++core_groups;
        const std::string_view field = detail::word(lines[j], 1);
        if (field.substr(0, 6) != "group=" || detail::word_count(lines[j], 3) != 2 ||
            !parse_count(field.substr(6), g))
          g = 0;
      }
      const auto found = group_lines.find(g);
      // A record moves only when exactly one CORE_GROUP line names its group and that group exists
      // in the core. With two such lines, or an unreadable number, the record stays where it is.
      if (core_groups == 1 && g != 0 && found != group_lines.end()) group_line = found->second;
    }
    if (group_line != n) {
      attached[group_line].emplace_back(i, end);
      for (std::size_t j = i; j <= end; ++j) taken[j] = true;
    } else {
      child_stayed = true;
    }
    // A child that never closes takes up the rest of the flavor block, so the scan stops there.
    i = end < flavor_end ? end + 1 : flavor_end;
  }
  if (attached.empty()) return;

  Lines out;
  out.reserve(n + 2 * attached.size());
  for (std::size_t i = 0; i < n; ++i) {
    if (taken[i]) continue;
    // With every child moved, the flavor's own two lines are dropped too, so no empty block is
    // left behind.
    if (!child_stayed && (i == flavor || i == flavor_end)) continue;
    out.push_back(lines[i]);
    // Records go in straight after the group's opening line, ahead of its other content, inside a
    // new PROTOOLS flavor block. All indices refer to the old list, which is why the result is
    // built separately.
    const auto records = attached.find(i);
    if (records == attached.end()) continue;
    const std::string& group_line = lines[i];
    const std::string prefix =
        group_line.substr(0, std::min(group_line.find('<'), group_line.size()));
    out.push_back(prefix + "  <FLAVOR PROTOOLS" + std::string(eol));
    // The records end up two levels deeper than before, hence four more spaces at two per level.
    for (const auto& record : records->second)
      for (std::size_t j = record.first; j <= record.second; ++j) out.push_back("    " + lines[j]);
    out.push_back(prefix + "  >" + std::string(eol));
  }
  lines = std::move(out);
}

}  // namespace korrin::mmtext
