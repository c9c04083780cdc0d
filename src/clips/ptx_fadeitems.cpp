// Module fadeitems: reading fade lines, crossfades over overlaps, and the fade requests.
#include "clips/ptx_fadeitems.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "runtime/ptx_compat.h"
#include "project/ptx_mmtext.h"

namespace korrin::mm2ptx {

namespace {

// Turns fade values given as text into RppFade records in samples, then settles the overlaps
// between neighbouring items and formats what is left as request strings. crossfades has to run
// before item_fades: it moves the item edges to the splice, stores the crossfade in the xfade_
// fields of the two items and clears the two fades it used up, and item_fades reads that state to
// know how much of each item is still free. assign_layers works on uncut items with a test of its
// own, whose rules on nesting and on three items at once match the refusals in crossfades.
// Failures come back as false with a text, while compromises only add a note.
constexpr const char* kThirdNotNumber = " third field is not a number: ";
constexpr const char* kNotNumber = " is not a number: ";
constexpr const char* kShapeNotNumber = " shape is not a number: ";
constexpr const char* kCurvatureNotNumber = " curvature is not a number: ";
constexpr const char* kInside = " lies wholly inside ";
constexpr const char* kNotTaught = ": not a crossfade, and not taught";
constexpr const char* kThreeItems = "three items sound at sample ";
constexpr const char* kNoFadeThere =
    " samples and neither has a fade there: written as an equal power crossfade over the overlap "
    "(the project plays both at full level there)";
constexpr const char* kTwoSlopes =
    ": its two sides are of Pro Tools' two slopes (equal power and equal gain) and a Pro Tools "
    "crossfade has ONE: written with the first's; the incoming side is A DIFFERENT CURVE";
constexpr const char* kOverTheOverlap = ": written as a crossfade over the overlap";
constexpr const char* kMeet =
    " pair(s) of items overlap by 1 or 2 samples (items meant to meet, apart by rounding) under "
    "fades longer than that: written as clips that MEET, each with its own fades, as REAPER plays "
    "them";
constexpr const char* kEndsMeet = ": the crossfades at its two ends would meet inside it (";
constexpr const char* kEndsMeetTail = "): not taught";
constexpr const char* kFadesLeaveNothing = ": its fades (in ";
constexpr const char* kBesideCrossfade = " beside its crossfade";
constexpr const char* kWrittenAs = ": written as ";
constexpr const char* kKeepsNoClip = " (Pro Tools keeps no clip that its fades cover whole)";

// A fade longer than this many samples (some 760 years at 48 kHz) is held to it: no clip is as
// long, so item_fades shortens it to the clip in any case, and sums of two stay in range.
constexpr std::int64_t kLongestFade = std::int64_t{1} << 60;

using compat::str_i64;

void clear(RppFade& f) { f = RppFade{}; }

bool read_number(const std::string& name, const char* what, const std::string& text, double& out,
                 std::string& error) {
  if (compat::parse_finite_float(text, out)) return true;
  error = name + what + compat::repr_os_str(text);
  return false;
}

// REAPER's shape codes of an earlier form, mapped to the shapes 0 to 7.
double map_shape(double v) {
  constexpr double kCodes[][2] = {{1.1, 7}, {5.1, 6}, {0.1, 0}, {1.2, 1}, {1.5, 1},
                                  {2.1, 2}, {3.1, 3}, {4.1, 4}, {6.1, 6}, {7.1, 7}};
  for (const auto& c : kCodes) {
    if (std::fabs(v - c[0]) <= 1e-6) return c[1];
  }
  return v;
}

// Steps 6 and 7: the shape (mapped) and the curvature (0 without a sixth value).
bool read_shape(const std::vector<std::string>& values, const std::string& name, RppFade& fade,
                std::string& error) {
  double shape = 0;
  if (!read_number(name, kShapeNotNumber, values[0], shape, error)) return false;
  fade.shape = map_shape(shape);
  fade.curvature = 0;
  if (values.size() >= 6 &&
      !read_number(name, kCurvatureNotNumber, values[5], fade.curvature, error)) {
    return false;
  }
  return true;
}

// Ends are exclusive: items at 0 to 100 and 100 to 200 touch but do not overlap.
bool overlaps(const FadeItem& x, const FadeItem& y) {
  return x.start < y.start + y.length && y.start < x.start + x.length;
}

// Whether a fade is drawn as a line rather than matched in a crossfade.
bool drawn_as_line(const RppFade& f, bool no_line, bool fade_in) {
  return f.present && f.length != 0 && !f.automatic && !no_line &&
         needs_fade_line(f.shape, f.curvature, fade_in);
}

// Whether the layer takes the item (see assign_layers).
bool layer_takes(const std::vector<FadeItem*>& layer, const FadeItem& item) {
  const FadeItem* x = nullptr;
  for (const FadeItem* other : layer) {
    if (!overlaps(*other, item)) continue;
    // Items arrive by start, so everything in the layer starts no later than this one. Two that
    // overlap it would both sound at its first sample, the case of three items that crossfades
    // refuses.
    if (x) return false;  // two items overlap it
    x = other;
  }
  if (!x) return true;
  const std::int64_t x_end = x->start + x->length;
  // The item must start and end strictly later than x. This is the exact opposite of the nesting
  // test in crossfades, so the two have to change together.
  if (!(x->start < item.start && x_end < item.start + item.length)) return false;
  const RppFade& out = x->fade_out;
  const RppFade& in = item.fade_in;
  // crossfades would write an equal power crossfade for a pair with no fades; here such a pair is
  // kept apart on two layers instead.
  if (!out.present && !in.present) return false;
  const std::int64_t overlap = x_end - item.start;
  // So short an overlap is accepted whatever the fade lengths, since crossfades can make the two
  // clips meet.
  if (overlap == 1 || overlap == 2) return true;
  // A fade may miss the overlap by 3 percent, but by no less than 5 samples: an overlap of 100
  // accepts 95 to 105, one of 1000 accepts 970 to 1030.
  const double slack = std::max(5.0, 0.03 * static_cast<double>(overlap));
  for (const RppFade* f : {&out, &in}) {
    if (!f->present || f->automatic) continue;
    if (std::fabs(static_cast<double>(f->length - overlap)) > slack) return false;
  }
  // A crossfade would replace a curve that has to be drawn as a line, so such an item goes to
  // another layer.
  if (fade_lines_on() && (drawn_as_line(out, x->no_line, false) || drawn_as_line(in, item.no_line, true))) {
    return false;
  }
  return true;
}

}  // namespace

// keys and values grow together, so keys[i] names values[i]. A token without an equals sign is
// kept whole as a value under an empty key, and only the first equals sign splits.
void key_value_pairs(const std::string& line, std::vector<std::string>& values) {
  values.clear();
  std::vector<std::string> tokens;
  mmtext::raw_tokens(line, tokens);
  std::vector<std::string> keys;
  for (std::size_t i = 1; i < tokens.size(); ++i) {
    const std::string& t = tokens[i];
    const std::size_t eq = t.find('=');
    keys.push_back(eq == std::string::npos ? std::string() : t.substr(0, eq));
    values.push_back(eq == std::string::npos ? t : t.substr(eq + 1));
  }
  // The position in this table is the shape number, so the order must not change: linear gives 0
  // and equal_power gives 7.
  static const char* const kShapeNames[] = {"linear",        "slight_convex",  "slight_concave",
                                            "sharp_convex",  "sharp_concave",  "slight_s_curve",
                                            "sharp_s_curve", "equal_power"};
  if (!keys.empty() && keys[0] == "shape") {
    for (int n = 0; n < 8; ++n) {
      if (values[0] == kShapeNames[n]) {
        values[0] = std::to_string(n);
        break;
      }
    }
  }
  // item_fade tries values[2] first and falls back to values[1], so the swap makes length win over
  // length_set. With length 0 and length_set 0.01 the values end as shape, 0.01, 0, and the fade
  // gets its 0.01 seconds from the fallback.
  if (values.size() >= 3 && keys[1] == "length" && keys[2] == "length_set") {
    std::swap(values[1], values[2]);
  }
}

bool item_fade(const std::vector<std::string>& values, const std::string& name,
               std::uint32_t rate, RppFade& fade, std::string& error) {
  // Clearing first means that every early return, with or without an error, leaves a fade that is
  // not present.
  clear(fade);
  if (values.empty()) return true;
  double seconds = 0;
  bool has_length = false;
  if (values.size() >= 3) {
    if (!read_number(name, kThirdNotNumber, values[2], seconds, error)) return false;
    // Zero, negative and vanishingly small times all count as no length, which sends the search on
    // to the second value.
    has_length = seconds > 1e-9;
  }
  if (!has_length) {
    if (values.size() < 2) return true;
    if (!read_number(name, kNotNumber, values[1], seconds, error)) return false;
    has_length = seconds > 1e-9;
  }
  // With no usable length, only a fifth value that truncates to 1 makes a fade. It is present with
  // length 0, so crossfades can use its shape while item_fades makes no request from it.
  if (!has_length) {
    if (values.size() < 5) return true;
    double fifth = 0;
    if (!read_number(name, kNotNumber, values[4], fifth, error)) return false;
    if (std::trunc(fifth) != 1) return true;
    if (!read_shape(values, name, fade, error)) return false;
    fade.present = true;
    fade.automatic = true;
    fade.length = 0;
    return true;
  }
  const double samples = static_cast<double>(rate) * seconds;
  // The limit is tested on the double, before the conversion, because a value beyond the 64-bit
  // range could not be converted. In the normal case 0.01 seconds at 48000 gives 480.
  const std::int64_t length =
      samples < static_cast<double>(kLongestFade) ? compat::round_half_even_int(samples)
                                                  : kLongestFade;
  // A time can pass the test in seconds and still round to no samples: 0.00001 seconds at 48000 is
  // 0.48, so 0. The shape is then not read, and a bad one is no error.
  if (length <= 0) return true;
  if (!read_shape(values, name, fade, error)) return false;
  fade.present = true;
  fade.length = length;
  return true;
}

bool by_start(const FadeItem* a, const FadeItem* b) { return a->start < b->start; }

bool by_start_longest_first(const FadeItem* a, const FadeItem* b) {
  return a->start < b->start || (a->start == b->start && a->length > b->length);
}

bool crossfades(std::vector<FadeItem*>& items, const std::string& track,
                std::vector<std::string>& notes, std::string& error) {
  // The loop compares neighbours only, so it depends on this order. Items with the same start keep
  // the order the caller gave them.
  std::stable_sort(items.begin(), items.end(), by_start);
  if (items.size() < 2) return true;
  std::int64_t meets = 0;
  for (std::size_t i = 0; i + 1 < items.size(); ++i) {
    FadeItem& prev = *items[i];
    FadeItem& cur = *items[i + 1];
    // prev may have been cut at its start in the round before, but its start and length moved by
    // the same amount, so its end is still the original one.
    const std::int64_t prev_end = prev.start + prev.length;
    if (cur.start >= prev_end) continue;
    const std::int64_t overlap = prev_end - cur.start;
    if (prev_end >= cur.start + cur.length || prev.start >= cur.start) {
      error = cur.label + kInside + prev.label + kNotTaught;
      return false;
    }
    // The sort lets one look ahead suffice: if the item after cur starts at or after prev_end, no
    // later one can reach into this overlap.
    if (i + 2 < items.size() && items[i + 2]->start < prev_end) {
      error = kThreeItems + str_i64(items[i + 2]->start) + kNotTaught;
      return false;
    }
    if (overlap <= 2) {
      // The limit is the overlap plus 2, the same tolerance as in the length notes below. With an
      // overlap of 2, a fade of 4 still becomes a crossfade, while one of 480 makes prev end where
      // cur starts and both fades are kept.
      const std::int64_t limit = overlap == 1 ? 3 : 4;
      if ((prev.fade_out.present && prev.fade_out.length > limit) ||
          (cur.fade_in.present && cur.fade_in.length > limit)) {
        prev.length -= overlap;
        ++meets;
        continue;
      }
    }
    std::string shape;
    if (!prev.fade_out.present && !cur.fade_in.present) {
      shape = "ep";
      notes.push_back(track + ": " + prev.label + " and " + cur.label + " overlap by " +
                      str_i64(overlap) + kNoFadeThere);
    } else {
      // A side without a fade borrows the shape of the other side with the sign of its curvature
      // turned round.
      RppFade outgoing = prev.fade_out;
      if (!outgoing.present) {
        outgoing = cur.fade_in;
        outgoing.curvature = -outgoing.curvature;
      }
      RppFade incoming = cur.fade_in;
      if (!incoming.present) {
        incoming = prev.fade_out;
        incoming.curvature = -incoming.curvature;
      }
      const std::string base = prev.label + ": the crossfade into " + cur.label;
      std::string out_slope, out_value, in_slope, in_value;
      nearest_pt_fade(outgoing.shape, outgoing.curvature, base + " (out)", false, out_slope,
                      out_value, notes);
      nearest_pt_fade(incoming.shape, incoming.curvature, base + " (in)", true, in_slope,
                      in_value, notes);
      // The shape text has room for one slope followed by the outgoing and the incoming value. The
      // incoming value was found for another slope, so it is replaced by 0.0 rather than carried
      // over.
      if (out_slope != in_slope) {
        notes.push_back(base + kTwoSlopes);
        in_value = "0.0";
      }
      shape = out_slope + "," + out_value + "," + in_value;
    }
    // These point at the live fades, so the notes must be made before the fades are cleared below.
    const std::pair<const FadeItem*, const RppFade*> sides[] = {{&prev, &prev.fade_out},
                                                                 {&cur, &cur.fade_in}};
    for (const auto& [owner, fade] : sides) {
      if (!fade->present || fade->automatic) continue;
      if (std::llabs(fade->length - overlap) <= 2) continue;
      notes.push_back(owner->label + ": its " + (fade == &prev.fade_out ? "fade out" : "fade in") +
                      " is " + str_i64(fade->length) + " samples and the overlap " +
                      str_i64(overlap) + kOverTheOverlap);
    }
    // The splice halves the overlap, rounding down: cur at 1000 with an overlap of 101 gives 1050,
    // with 50 samples before it and 51 after. An overlap of 1 gives 0 and 1.
    const std::int64_t splice = cur.start + overlap / 2;
    prev.has_xfade_out = true;
    prev.xfade_splice = splice;
    prev.xfade_pre = splice - cur.start;
    prev.xfade_post = prev_end - splice;
    prev.xfade_shape = shape;
    // The crossfade now stands for this fade; left in place, item_fades would request it a second
    // time.
    clear(prev.fade_out);
    prev.length = splice - prev.start;
    cur.xfade_in_part = prev_end - splice;
    clear(cur.fade_in);
    // The source moves with the start, so each remaining sample still plays at its old place.
    // cur.start must change last, because the lines above measure from it.
    cur.source_offset += splice - cur.start;
    cur.length -= splice - cur.start;
    cur.start = splice;
  }
  if (meets > 0) notes.push_back(track + ": " + str_i64(meets) + kMeet);
  return true;
}

// On false, the requests and notes of items before the refused one have already been appended, so
// the caller has to drop those it does not want.
bool item_fades(std::vector<FadeItem*>& items, std::vector<std::string>& requests,
                std::vector<std::string>& notes, std::vector<std::string>& not_written,
                std::string& error) {
  std::stable_sort(items.begin(), items.end(), by_start);
  for (FadeItem* item : items) {
    const std::int64_t g = item->xfade_in_part;
    const std::int64_t l = item->has_xfade_out ? item->xfade_pre : 0;
    const std::int64_t h = item->length;
    // At least one sample must lie between the two crossfades: parts of 51 and 50 are refused on
    // 101 samples and accepted on 102.
    if (g + l >= h) {
      error = item->label + kEndsMeet + str_i64(g) + " and " + str_i64(l) + " samples on " +
              str_i64(h) + kEndsMeetTail;
      return false;
    }
    // A fade taken up by a crossfade was cleared and an automatic one has length 0, so both count
    // as nothing here.
    std::int64_t c = item->fade_in.present ? item->fade_in.length : 0;
    std::int64_t e = item->fade_out.present ? item->fade_out.length : 0;
    item->line_fades.clear();
    if (fade_lines_on()) {
      const RppFade& in = item->fade_in;
      // A drawn fade keeps its full length and takes no part in the shortening below, since c
      // becomes 0 and no request is made for it.
      if (drawn_as_line(in, item->no_line, true)) {
        item->line_fades.push_back({true, in.length, in.shape, in.curvature});
        c = 0;
      }
      const RppFade& out = item->fade_out;
      if (drawn_as_line(out, item->no_line, false)) {
        item->line_fades.push_back({false, out.length, out.shape, out.curvature});
        e = 0;
      }
    }
    // One sample is held back so that something of the clip remains uncovered. The check above
    // keeps room from being negative, so c + e is above 0 whenever the division is reached.
    const std::int64_t room = h - g - l - 1;
    if (room < c + e) {
      // c x room can pass 2^63: the product is taken in 128 bits.
      std::int64_t c2 = c == 0 ? 0
                               : static_cast<std::int64_t>(static_cast<__int128>(c) * room /
                                                           (c + e));
      c2 = std::min(c2, c);
      // The fade out gets what the fade in leaves. On 100 samples, fades of 80 and 40 have a room
      // of 99, so they become 80 * 99 / 120 = 66 and 33.
      const std::int64_t e2 = e == 0 ? 0 : std::min(room - c2, e);
      notes.push_back(item->label + kFadesLeaveNothing + str_i64(c) + ", out " + str_i64(e) +
                      " samples) leave nothing of an item of " + str_i64(h) + " samples" +
                      (g != 0 || l != 0 ? kBesideCrossfade : "") + kWrittenAs + str_i64(c2) +
                      " and " + str_i64(e2) + kKeepsNoClip);
      c = c2;
      e = e2;
    }
    if (c > 0) {
      std::string slope, value;
      nearest_pt_fade(item->fade_in.shape, item->fade_in.curvature, item->label + ": fade in",
                      true, slope, value, notes);
      // The fields follow the crossfade text: slope, outgoing value, incoming value. A fade in has
      // no outgoing side, hence the 0.0.
      requests.push_back("in@" + str_i64(item->start) + "+" + str_i64(c) + ":" + slope + ",0.0," +
                         value);
    }
    if (item->has_xfade_out) {
      if (!item->xfade_shape.empty()) {
        requests.push_back("x@" + str_i64(item->xfade_splice) + "-" + str_i64(item->xfade_pre) +
                           "+" + str_i64(item->xfade_post) + ":" + item->xfade_shape);
      } else {
        not_written.push_back(item->label + ": its crossfade at " + str_i64(item->xfade_splice) +
                              ": " + item->xfade_problem);
      }
    }
    if (e > 0) {
      std::string slope, value;
      nearest_pt_fade(item->fade_out.shape, item->fade_out.curvature, item->label + ": fade out",
                      false, slope, value, notes);
      // A fade out is placed by the item's end and counts back: an item at 48000 of 48000 samples
      // with a fade of 480 gives out@96000-480.
      requests.push_back("out@" + str_i64(item->start + item->length) + "-" + str_i64(e) + ":" +
                         slope + "," + value);
    }
  }
  return true;
}

// The layers hold pointers into items, so the list must not grow or shrink during the run. Longer
// items go first at a shared start, which offers them the lower layers. Items at 0 to 1000 and 900
// to 2000 share layer 0 if both have plain fades of 100 samples; without fades the second goes to
// layer 1.
void assign_layers(std::vector<FadeItem>& items) {
  std::vector<FadeItem*> order;
  for (FadeItem& item : items) order.push_back(&item);
  std::stable_sort(order.begin(), order.end(), by_start_longest_first);
  std::vector<std::vector<FadeItem*>> layers;
  for (FadeItem* item : order) {
    std::size_t n = 0;
    while (n < layers.size() && !layer_takes(layers[n], *item)) ++n;
    if (n == layers.size()) layers.emplace_back();
    layers[n].push_back(item);
    item->layer = static_cast<std::int32_t>(n);
  }
}

}  // namespace korrin::mm2ptx
