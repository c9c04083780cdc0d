// Module setstrip: the strip writer. Every copy of each setting asked for is written, so that
// Pro Tools reads one value wherever it looks; the shown numbers of the whole session are
// renumbered on every call, so that they always run 1, 2, 3 ... over the shown tracks.
#include "session/ptx_setstrip.h"
#include "session/ptx_setstrip_internal.h"

#include <algorithm>

#include "runtime/ptx_sysutil.h"

namespace korrin::setstrip {

namespace {
constexpr const char* kNoTrack = "IN has no track named ";
constexpr const char* kAlready = "%s: %s already %s, nothing written";
constexpr const char* kChanged = "%s: %s %s -> %s";
constexpr const char* kSelectedHolds = "%s is the selected track and 0x201f +48 holds %ld, not -1";
constexpr const char* kSelectedLine =
    "%s: it was the selected track: 0x2015's last run +4 1 -> 0 and 0x201f +48 -1 -> 5, as Pro "
    "Tools does [HI]";
constexpr const char* kColorRange = "a color is 1 to 69, not %ld";
constexpr const char* kKeyError = "KeyError: ";
constexpr const char* kSurrogates =
    "UnicodeEncodeError: 'utf-8' codec can't encode the comment: surrogates not allowed";
constexpr const char* kCommentLong = "a comment of %lu bytes";
constexpr const char* kCommentLineEnd =
    " bytes): 0x2015's first run, the u32 at +8 and the bytes after it";

// Indexed by Property, as is a request's asked array: the names here, the enumerators below and
// the loop in write_strips have to keep one order.
constexpr const char* kProperties[6] = {"solo", "safe", "inactive", "hidden", "color", "height"};
enum Property { kSoloFlag, kSafeFlag, kInactiveFlag, kHiddenFlag, kColorValue, kHeightValue };

constexpr std::int32_t kNoColor = -2;
constexpr std::uint32_t kSelectedHidden = 5;  // what Pro Tools writes at 0x201f +48
// Exclusive: 4095 bytes is the longest comment accepted, counted in UTF-8 bytes and not in
// characters.
constexpr std::uint64_t kCommentLimit = 4096;
constexpr std::uint64_t kCommentLengthAt = 8;
constexpr std::uint64_t kCommentAt = 12;
// Added to the comment's length to find the height's double in the same run. One byte lies between
// the two: a 5-byte comment fills offsets 12 to 16, and the double starts at 18.
constexpr std::uint64_t kDoubleAfterComment = 13;

// These texts are compared as well as logged: write_strips decides from them whether a property
// has to be written at all.
std::string flag_text(bool v) { return v ? "True" : "False"; }
std::string color_text(bool none, std::int32_t color) {
  return none ? "None" : compat::str_i64(color);
}

void write_all(const std::vector<Place>& places, std::uint32_t value) {
  for (const Place& p : places) pack_place(p, value);
}

// Compares raw bytes and returns the first match, so of several tracks with the same name only the
// first can be reached. An unknown name throws and never yields an index.
std::size_t find_track(const StripTable& table, const Bytes& name) {
  for (std::size_t i = 0; i < table.names.size(); ++i)
    if (table.names[i] == name) return i;
  throw ex::Refuse{kNoTrack + compat::repr_str(compat::utf8_encode(compat::utf8_decode(name)))};
}

// Writes one property that differs from the state; adds the selected-track line when hiding
// the selected track.
void write_property(StripTable& table, StripRecord& r, const StripRequest& q, int property,
                    std::vector<std::string>& lines) {
  switch (property) {
    case kSoloFlag:
      write_all(r.solo, q.solo ? 1 : 0);
      break;
    case kSafeFlag:
      write_all(r.solo_safe, q.safe ? 1 : 0);
      break;
    case kInactiveFlag:
      // The active copies hold the opposite of the requested flag, while the inactive place below
      // takes the flag itself.
      write_all(r.active, q.inactive ? 0 : 1);
      pack_place(r.inactive.front(), q.inactive ? 1 : 0);
      break;
    case kHiddenFlag:
      write_all(r.shown, q.hidden ? 0 : 1);
      write_all(r.hidden, q.hidden ? 1 : 0);
      // Hiding the selected track also has to clear the selection. This is reached only when the
      // hidden state changes, and showing a track again does not select it.
      if (q.hidden && read_signed(r.selected) == 1) {
        const std::int64_t held = read_signed(table.last_selected);
        // By now the shown and hidden copies are already written, so a table that was refused here
        // is half changed and must not be serialized.
        if (held != -1) throw ex::Refuse{compat::format(kSelectedHolds, r.prefix, held)};
        pack_place(r.selected, 0);
        pack_place(table.last_selected, kSelectedHidden);
        lines.push_back(compat::format(kSelectedLine, r.prefix));
      }
      break;
    case kColorValue:
      if (q.no_color) {
        write_all(r.color, static_cast<std::uint32_t>(kNoColor));
      } else {
        if (q.color < 1 || q.color > 69) throw ex::Refuse{compat::format(kColorRange, q.color)};
        // The stored value skips one number after every 23 colors, through the integer division: 1
        // gives 25, 23 gives 47, 24 gives 49, 47 gives 73 and 69 gives 95. The range check above
        // keeps the sum within 25 to 95.
        write_all(r.color, static_cast<std::uint32_t>(q.color + 24 + (q.color - 1) / 23));
      }
      break;
    case kHeightValue: {
      const setstrip_detail::HeightTaught* h = setstrip_detail::height_by_name(q.height);
      // The height is looked up only here, so an unknown name is noticed when it differs from the
      // current one, before any of the height's places is touched.
      if (h == nullptr) compat::crash(kKeyError + compat::repr_str(q.height));
      write_all(r.height, h->pixels);
      pack_place(r.height_second.front(), h->second);
      for (const Place& d : r.height_double)
        d.run->data.replace(d.offset, d.width, h->double_bytes);
      // Going through int16_t extends the sign to 32 bits: 0xffff would be passed on as
      // 0xffffffff.
      write_all(r.height_third, static_cast<std::uint32_t>(static_cast<std::int16_t>(h->third)));
      break;
    }
  }
}

// Rebuilds the run as its first 8 bytes, the new length, the new text and everything that followed
// the old text. The old length and old text are read first, since both are gone once the run is
// replaced.
void write_comment(StripTable& table, StripRecord& r, const Bytes& wanted,
                   std::vector<std::string>& lines) {
  Node& run = *r.comment_run;
  const std::uint64_t old_length = setstrip_detail::comment_length(run);
  // Bytes that do not survive decoding and encoding again unchanged are turned away before
  // anything is modified.
  if (compat::utf8_encode(compat::utf8_decode(wanted)) != wanted) compat::crash(kSurrogates);
  const std::uint64_t n = wanted.size();
  if (n >= kCommentLimit) throw ex::Refuse{compat::format(kCommentLong, n)};
  const std::string old_comment = setstrip_detail::comment_of(run);
  // Summed over all comments, so that setstrip can check the file's length: going from 3 to 10
  // bytes adds 7, from 10 to 8 takes off 2. A second comment for the same track counts from the
  // first one's length.
  table.comment_growth += static_cast<std::int64_t>(n) - static_cast<std::int64_t>(old_length);
  const auto& b = run.data;
  // substr throws when its start lies past the end, so a run that stops at or before the end of
  // its comment gets an empty rest.
  const Bytes rest =
      old_length + kCommentAt < b.size() ? b.substr(old_length + kCommentAt) : Bytes();
  run.data = b.substr(0, kCommentLengthAt) + compat::pack_u32_le(static_cast<std::uint32_t>(n)) +
             wanted + rest;
  // The height's double moved with the bytes after the comment; its place follows it.
  r.height_double.front().offset = n + kDoubleAfterComment;
  lines.push_back(r.prefix + ": comment " + compat::repr_str(old_comment) + " (" +
                  compat::str_u64(old_length) + " bytes) -> " + compat::repr_str(wanted) + " (" +
                  compat::str_u64(n) + kCommentLineEnd);
}
}  // namespace

// Works in three passes: the properties, then the comments, then the shown numbers. A throw leaves
// the earlier writes in the table, and the caller gets no lines.
std::vector<std::string> write_strips(StripTable& table,
                                      const std::vector<StripRequest>& requests) {
  std::vector<std::string> lines;
  for (const StripRequest& q : requests) {
    const std::size_t i = find_track(table, q.track);
    // Taken anew for each request, before its writes, so a later request for the same track is
    // compared with what the earlier one left.
    const StripState state = check_strip(table, i);
    StripRecord& r = table.records[i];
    for (int property = 0; property < 6; ++property) {
      if (!q.asked[property]) continue;
      std::string was;
      std::string want;
      switch (property) {
        case kSoloFlag:
          was = flag_text(state.solo), want = flag_text(q.solo);
          break;
        case kSafeFlag:
          was = flag_text(state.safe), want = flag_text(q.safe);
          break;
        case kInactiveFlag:
          was = flag_text(state.inactive), want = flag_text(q.inactive);
          break;
        case kHiddenFlag:
          was = flag_text(state.hidden), want = flag_text(q.hidden);
          break;
        case kColorValue:
          was = color_text(state.no_color, state.color), want = color_text(q.no_color, q.color);
          break;
        case kHeightValue:
          was = state.height, want = q.height;
          break;
      }
      if (was == want) {
        lines.push_back(compat::format(kAlready, r.prefix, kProperties[property], want));
        continue;
      }
      // Logs its selected-track line itself, which therefore comes before the change line below.
      write_property(table, r, q, property, lines);
      lines.push_back(compat::format(kChanged, r.prefix, kProperties[property], was, want));
    }
  }
  // Comments wait until all properties are written, because a new length shifts the height's
  // double inside its run.
  for (const StripRequest& q : requests)
    if (q.comment_asked)
      write_comment(table, table.records[find_track(table, q.track)], q.comment, lines);

  // Has to follow the property pass, which may have hidden or shown tracks. Shown, hidden, shown
  // gives 1, 0, 2; a hidden track takes 0 and uses up no number.
  std::uint32_t shown = 0;
  for (const StripRecord& r : table.records) {
    const bool is_shown = read_signed(r.shown.front()) != 0;
    if (is_shown) ++shown;
    write_all(r.shown_number, is_shown ? shown : 0);
  }
  return lines;
}

// All edits go to a table built from the input, which itself stays unchanged. If write_strips
// throws, nothing has been added to the log.
Bytes setstrip(const Bytes& in, const std::vector<StripRequest>& requests,
               std::vector<std::string>& log) {
  StripTable table(in);
  for (std::string& line : write_strips(table, requests)) log.push_back(std::move(line));
  Bytes out;
  std::string reason;
  if (!ptxtree::serialize_and_scramble(table.tree, out, reason))
    compat::crash("serialize: " + reason);
  const std::int64_t moved =
      static_cast<std::int64_t>(out.size()) - static_cast<std::int64_t>(in.size());
  // Comments are the only edit meant to change the length, so any other difference means that
  // something else in the tree grew or shrank.
  if (moved != table.comment_growth)
    compat::refuse(compat::format("the file's length moved by %s, not the %ld of the comments",
                                  (moved < 0 ? "" : "+") + compat::str_i64(moved),
                                  table.comment_growth));
  // A longer file is loaded again from the finished bytes, so its structure, pointer and index are
  // checked on exactly what is returned.
  if (table.comment_growth > 0) {
    Tree back;
    Bytes plain;
    if (!ptxtree::load(out, plain, back, reason)) compat::crash("ptxtree.PtxError: " + reason);
    std::uint64_t end = 0;
    if (!back.coverage(end, reason)) compat::crash("ptxtree.PtxError: " + reason);
    if (!back.has_pointer || !back.has_index)
      compat::refuse("OUT's pointer or index does not parse (" +
                     (back.index_problem.empty() ? std::string("None") : back.index_problem) + ")");
    log.push_back(compat::format(
        "the file is %ld byte(s) longer (comments); the sizes, the pointer and the index follow",
        table.comment_growth));
    ptxtree::hand_off(out, plain, back);
    return out;
  }
  Bytes plain_out;
  {
    sysutil::TimedStage stage("ptxtree::unscramble");
    if (!ptxtree::unscramble(out, plain_out, reason)) compat::crash("ptxtree.PtxError: " + reason);
  }
  std::uint64_t differ = 0;
  const std::size_t common = std::min(plain_out.size(), table.plain.size());
  for (std::size_t k = 0; k < common; ++k)
    if (plain_out[k] != table.plain[k]) ++differ;
  // Bytes beyond the shorter buffer each count as different: 3 mismatches in the common part and 4
  // extra bytes give 7.
  differ += std::max(plain_out.size(), table.plain.size()) - common;
  log.push_back(compat::format(
      "%lu byte(s) of the unscrambled file differ between IN and OUT; size, the pointer and the "
      "index are IN's",
      differ));
  return out;
}

}  // namespace korrin::setstrip
