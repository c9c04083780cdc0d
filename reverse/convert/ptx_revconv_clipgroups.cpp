/*
 * Turns each group placement into ordinary track clips by walking the group's entries recursively
 * and cutting each region to the window that is visible. One function expands a group into pieces
 * measured in seconds; the other finds the placements, calls it at depth 0 and copies the pieces
 * into track clips with their group's details. Inside a group the arithmetic is in whole samples
 * from the group's own zero, and seconds appear when a piece is stored. Fades are collected while
 * entries are read and bound after the level is complete, since a crossfade needs the pieces on
 * both sides. The count of visited entries is carried from placement to placement, so one budget
 * covers the conversion.
 */
#include "convert/ptx_revconv_clipgroups.h"

#include <algorithm>
#include <cmath>

#include "base/ptx_revutil_text.h"
#include "convert/ptx_revconv_clips.h"
#include "runtime/ptx_sysutil.h"

namespace korrin {

namespace {

constexpr int64_t kStoredZero = 1000000000000;  // position 0 as a group entry stores it
constexpr uint64_t kSampleCap = uint64_t{1} << 50;  // far past any session, so sums cannot overflow

// Compared while still unsigned: a value above the signed range would turn negative if it were
// cast first.
int64_t capped(uint64_t v) { return static_cast<int64_t>(std::min(v, kSampleCap)); }
int64_t capped(int64_t v) {
  return std::clamp(v, -static_cast<int64_t>(kSampleCap), static_cast<int64_t>(kSampleCap));
}

// A whole number of samples from a fade record's double; 0 for one that is not finite.
int64_t whole_samples(double v) {
  // Converting NaN or an out-of-range double to an integer is undefined, hence this test and the
  // clamp; fractions are cut toward zero.
  if (!std::isfinite(v)) return 0;
  return static_cast<int64_t>(std::clamp(v, -9e15, 9e15));
}

// A piece made at this level, in samples of the group's timeline, with its source offset.
struct Made {
  // Index into the output list, not a pointer: that list grows while the level is read, and pieces
  // of nested groups land in it between this level's own.
  size_t index = 0;
  int64_t from = 0, to = 0;
  // Source sample heard at `from`; it limits how far a crossfade can extend the piece to the left.
  int64_t source = 0;
};

// A fade entry waiting for its level's pieces: its place on the group's timeline, a pointer into
// the caller's fade list, which must stay unchanged meanwhile, and its index there for the edge's
// record.
struct GroupFade {
  int64_t at = 0;
  const ptxread::SessionFade* fade = nullptr;
  uint32_t reference = 0;
};

// One side of a piece takes the shape; a deviation from Pro Tools' curve draws that side as an
// envelope, or with plain fades is counted as the nearest shape.
void shape_side(RevGroupPiece& p, bool fade_in, const ptxread::SessionFade& f, double shape,
                double curve, double deviation, double length, const RevGroupFadeShapes& shapes) {
  (fade_in ? p.fade_in_shape : p.fade_out_shape) = shape;
  (fade_in ? p.fade_in_curve : p.fade_out_curve) = curve;
  // Written as a negation so that a NaN deviation also counts as a good fit.
  if (!(deviation > 0)) return;
  // The shape set above stays in force here; the deviation is passed on for counting and no
  // envelope is requested.
  if (shapes.plain_fades) {
    if (shapes.count_level) shapes.count_level(deviation);
    return;
  }
  int32_t* params = fade_in ? p.fade_in_params : p.fade_out_params;
  params[0] = static_cast<int32_t>(f.slope);
  params[1] = static_cast<int32_t>(fade_in ? f.in_type : f.out_type);
  params[2] = fade_in ? f.in_value : f.out_value;
  (fade_in ? p.fade_in_envelope : p.fade_out_envelope) = 1;
  (fade_in ? p.fade_in_envelope_length : p.fade_out_envelope_length) = length;
}

struct SideShape {
  double shape = 0, curve = 0, deviation = 0;
};

// Without a bound shape function the side keeps shape 0, curve 0 and no deviation, so it draws no
// envelope.
SideShape side_shape(const RevGroupFadeShapes& shapes, const ptxread::SessionFade& f, bool fade_in) {
  SideShape s;
  if (shapes.shape_code) s.shape = shapes.shape_code(f, fade_in, s.curve, s.deviation);
  return s;
}

RevFadeRecord side_record(const RevGroupFadeShapes& shapes, const ptxread::SessionFade& f,
                          uint32_t index, bool fade_in, int64_t anchor) {
  // A fade that lies before the group's zero has a negative anchor and gets kind 0 instead of 3.
  const int32_t kind = anchor < 0 ? 0 : 3;  // group_anchor_samples
  if (shapes.make_record) return shapes.make_record(f, static_cast<int32_t>(index), fade_in, anchor, kind);
  return RevFadeRecord{};
}

// Binds the level's fades to the pieces whose edges they sit on; true when bound.
bool bind_group_fade(const GroupFade& g, std::vector<Made>& made, std::vector<RevGroupPiece>& out,
                     int64_t window_start, int64_t window_end, double rate,
                     const RevGroupFadeShapes& shapes) {
  Made* left = nullptr;
  Made* right = nullptr;
  // An edge matches within 2 samples, and the first match in entry order wins: for a fade at
  // 48000, a piece ending at 47999 is taken as left and one starting at 48002 as right.
  for (Made& m : made) {
    if (!left && std::llabs(m.to - g.at) <= 2) left = &m;
    if (!right && std::llabs(m.from - g.at) <= 2) right = &m;
  }
  const ptxread::SessionFade& f = *g.fade;
  switch (f.kind) {
    case 3:    // fade-in, on the piece that starts at the fade
    case 2: {  // fade-out, on the piece that ends at it
      const bool fade_in = f.kind == 3;
      Made* edge = fade_in ? right : left;
      if (!edge) return false;
      RevGroupPiece& p = out[edge->index];
      const SideShape s = side_shape(shapes, f, fade_in);
      // The fade cannot outlast its piece: 4800 samples at 48000 Hz give 0.1 s, but on a piece of
      // 0.05 s the length becomes 0.05.
      const double length = std::min(p.length, static_cast<double>(whole_samples(f.total_samples)) / rate);
      (fade_in ? p.fade_in_length : p.fade_out_length) = length;
      (fade_in ? p.fade_in_record : p.fade_out_record) = side_record(shapes, f, g.reference, fade_in, g.at);
      shape_side(p, fade_in, f, s.shape, s.curve, s.deviation, length, shapes);
      return true;
    }
    case 1: {  // crossfade: both pieces reach over the edit
      if (!left || !right) return false;
      const int64_t total = whole_samples(f.total_samples), pre = whole_samples(f.pre_samples);
      // The left piece may grow up to the window's end. The right piece may grow back to the
      // window's start and no further than the source audio it has before its own start. With
      // total 1000, pre 400 and a right source of 100, `after` is 600 and `before` 100, so the
      // span is 700 samples.
      const int64_t after = std::min(total - pre, window_end - left->to);
      const int64_t before = std::min({pre, right->from - window_start, right->source});
      // Tested before either piece is touched, so a crossfade that cannot be built leaves both as
      // they were.
      if (after < 1 || before < 1) return false;
      const SideShape in = side_shape(shapes, f, true);
      const SideShape outside = side_shape(shapes, f, false);
      const double span = static_cast<double>(after + before) / rate;
      RevGroupPiece& l = out[left->index];
      l.crossfaded = 1;
      l.length += static_cast<double>(after) / rate;
      l.fade_out_length = span;
      l.fade_out_record = side_record(shapes, f, g.reference, false, g.at);
      shape_side(l, false, f, outside.shape, outside.curve, outside.deviation, span, shapes);
      RevGroupPiece& r = out[right->index];
      r.fade_in_length = span;
      // Position, source offset and length shift by the same amount, so the audio already in the
      // piece stays at its place in time and the added part is the source just before it.
      r.position -= static_cast<double>(before) / rate;
      r.source_offset -= static_cast<double>(before) / rate;
      r.length += static_cast<double>(before) / rate;
      r.fade_in_record = side_record(shapes, f, g.reference, true, g.at);
      shape_side(r, true, f, in.shape, in.curve, in.deviation, span, shapes);
      // Later fades of the level are matched and limited against the widened edges, so these must
      // agree with the pieces in the output list.
      left->to += after;
      right->from -= before;
      right->source -= before;
      return true;
    }
    default:
      return false;
  }
}

}  // namespace

RevGroupFadeShapes group_fade_stand_ins() {
  RevGroupFadeShapes s;
  s.shape_code = [](const ptxread::SessionFade& f, bool, double& curve, double& deviation) {
    curve = 0;
    deviation = 0;
    return f.slope == 1 ? 7.0 : 0.0;
  };
  s.make_record = [](const ptxread::SessionFade& f, int32_t index, bool fade_in, int64_t anchor,
                     int32_t anchor_kind) {
    RevFadeRecord r;
    r.record = index;
    r.kind = static_cast<int32_t>(f.kind);
    r.slope = static_cast<int32_t>(f.slope);
    r.type = static_cast<int32_t>(fade_in ? f.in_type : f.out_type);
    r.value = fade_in ? f.in_value : f.out_value;
    // A crossfade has a type on both sides; a lone fade-in or fade-out has one on its own side.
    r.has_type = f.has_curve && (fade_in ? f.kind != 2 : f.kind != 3) ? 1 : 0;
    r.pre_samples = f.pre_samples;
    r.total_samples = f.total_samples;
    r.anchor = anchor;
    r.anchor_kind = anchor_kind;
    r.type2 = static_cast<int32_t>(f.in2_type);
    r.value2 = f.in2_value;
    r.has_type2 = fade_in && f.kind == 3 && f.has_in2 ? 1 : 0;
    return r;
  };
  return s;
}

namespace revconv {

// Recursive: a nested group calls this again with its part of the window, its start time and the
// inherited mute, and appends to the same output list.
void expand_clip_group(const RevGroupSources& sources, int64_t group, int64_t window_start,
                       int64_t window_length, double window_time, double rate, bool muted, int depth,
                       std::vector<RevGroupPiece>& out, uint32_t& unreadable, uint32_t& group_fades,
                       uint32_t* unbound, const std::vector<ptxread::SessionFade>* fades,
                       const RevGroupFadeShapes& shapes, uint64_t& visited) {
  if (!(rate > 0) || !std::isfinite(rate)) rate = 48000;
  // Depths 0 to 8 are expanded. The limit also ends the recursion of a group that contains itself;
  // each group refused here adds one unreadable piece.
  if (depth > kGroupDepthLimit || group < 0 || !sources.clip_list || !sources.contents) {
    ++unreadable;
    return;
  }
  const auto& clips = *sources.clip_list;
  const auto& contents = *sources.contents;
  if (static_cast<uint64_t>(group) >= clips.size()) {
    ++unreadable;
    return;
  }
  const int32_t list = clips[static_cast<size_t>(group)].contents;
  if (list < 0 || static_cast<size_t>(list) >= contents.size() ||
      contents[static_cast<size_t>(list)].timebase != 1) {
    ++unreadable;
    return;
  }
  // With both values capped at 2^50 their sum stays far inside 64 bits, whatever the session
  // stored.
  window_start = capped(window_start);
  window_length = capped(window_length);
  const int64_t window_end = window_start + window_length;
  const std::vector<ptxread::SessionRegion>* regions = sources.regions;
  const std::vector<uint64_t>* sync = sources.sync_offsets;

  std::vector<Made> made;
  std::vector<GroupFade> level_fades;
  for (const ptxread::GroupEntry& entry : contents[static_cast<size_t>(list)].entries) {
    // Goes on instead of leaving the loop, so that each remaining entry is counted as unreadable.
    if (visited >= kGroupEntryBudget) {
      ++unreadable;
      continue;
    }
    // Fades and entries that are not live use up the budget too.
    ++visited;
    if (entry.fade) {
      ++group_fades;
      // Nested levels are given no fade list, so their fades are counted above but not bound. A
      // fade with no usable record, or placed before the group's zero, is dropped here and does
      // not reach the unbound count.
      if (fades && entry.index < fades->size() && (*fades)[entry.index].kind != 0 &&
          entry.position > static_cast<uint64_t>(kStoredZero) - 1)
        level_fades.push_back(GroupFade{capped(entry.position) - kStoredZero, &(*fades)[entry.index], entry.index});
      continue;
    }
    if (!entry.live) continue;
    if (entry.position < static_cast<uint64_t>(kStoredZero)) {
      ++unreadable;
      continue;
    }
    // Samples from the group's zero: a stored 1000000048000 becomes 48000.
    const int64_t n = capped(entry.position) - kStoredZero;
    const bool entry_muted = muted || entry.mute != 0;
    if (entry.is_group) {
      if (entry.index >= clips.size() || !clips[entry.index].decoded) {
        ++unreadable;
        continue;
      }
      const ptxread::ClipGroup& nested = clips[entry.index];
      const int64_t from = std::max(n, window_start);
      const int64_t to = std::min(window_end, n + capped(nested.length));
      if (from < to)
        expand_clip_group(sources, entry.index, from + capped(nested.window) - n, to - from,
                          static_cast<double>(from - window_start) / rate + window_time, rate,
                          entry_muted, depth + 1, out, unreadable, group_fades, nullptr, nullptr,
                          shapes, visited);
      continue;
    }
    if (!regions || entry.index >= regions->size()) {
      ++unreadable;
      continue;
    }
    const ptxread::SessionRegion& region = (*regions)[entry.index];
    // The entry's position marks the region's sync point, so the region starts earlier by the sync
    // offset: an entry at 48000 with offset 4800 starts at 43200. Without a usable offset it
    // starts at the entry.
    const int64_t k = sync && entry.index < sync->size() ? n - capped((*sync)[entry.index]) : n;
    const int64_t from = std::max(window_start, k);
    const int64_t to = std::min(window_end, k + capped(region.length));
    // A region wholly outside the window is not heard, so it is skipped without being counted as
    // unreadable.
    if (!(from < to)) continue;
    RevGroupPiece piece;
    piece.region = entry.index;
    piece.position = static_cast<double>(from - window_start) / rate + window_time;
    piece.length = static_cast<double>(to - from) / rate;
    // What the window cuts from the front is skipped in the source as well: a start at 43200 cut
    // to 45000 adds 1800 samples to the region's offset.
    const int64_t source = from + capped(region.offset) - k;
    piece.source_offset = static_cast<double>(source) / rate;
    piece.muted = entry_muted ? 1 : 0;
    piece.sync_offset = n - from > 0 ? static_cast<double>(n - from) / rate : 0.0;
    // Must come before the push, while the output size is still the new piece's index.
    made.push_back(Made{out.size(), from, to, source});
    out.push_back(piece);
  }

  for (const GroupFade& g : level_fades) {
    const bool bound = bind_group_fade(g, made, out, window_start, window_end, rate, shapes);
    if (!bound && unbound) ++*unbound;
  }
}

void lay_out_clip_groups(RevTrackClips& clips, const std::vector<uint16_t>& entry_list,
                         const std::map<uint16_t, std::string>& names,
                         const std::vector<RevMatchedPlaylist>& matched,
                         const std::vector<ptxread::AudioPlaylist>& playlists,
                         const std::map<uint16_t, bool>& tick_based, const RevGroupSources& sources,
                         const revutil::TimeBase& time, const RevGroupFadeShapes& shapes,
                         RevLayout& layout, RevCounts& counts, RevNotes& notes) {
  const double rate = revutil::session_rate(time);
  const revutil::PositionClock clock(time);
  // Stands in for an absent clip list, so that every live group placement then fails the range
  // test and is counted as unread.
  static const std::vector<ptxread::ClipGroup> kNoClips;
  const std::vector<ptxread::ClipGroup>& clip_list = sources.clip_list ? *sources.clip_list : kNoClips;
  for (size_t e = 0; e < entry_list.size(); ++e) {
    const ptxread::AudioPlaylist* p = matched_playlist(matched, playlists, e);
    if (!p || p->clip.empty()) continue;
    const uint16_t track = entry_list[e];
    auto tb = tick_based.find(track);
    const bool ticks = tb != tick_based.end() && tb->second;
    auto name_of = names.find(track);
    const std::string name = name_of != names.end() ? name_of->second : std::string();
    const auto unread = [&](uint32_t n) {
      if (n == 0) return;
      counts.group_pieces_unread += n;
      notes.group_pieces_unread_tracks.insert(name);
    };
    std::vector<RevClip>& v = clips[track];
    for (size_t i = 0; i < p->clip.size(); ++i) {
      // The per-placement lists may be shorter than the clip list; a missing entry reads as not a
      // group, live and not muted.
      const bool group = i < p->group.size() && p->group[i] == 1;
      const bool live = i >= p->live.size() || p->live[i] != 0;
      if (!group || !live) continue;
      // The whole stored position, all 40 bits of it.
      const uint64_t stored = i < p->position.size() ? p->position[i] : 0;
      const bool placement_muted = i < p->mute.size() && p->mute[i] != 0;
      double at = 0;
      if (ticks) {
        // Tick placements carry the 10^12 origin, which is removed before the clock converts them;
        // sample placements below are divided by the rate as they stand.
        at = clock.seconds(static_cast<double>(stored_ticks(capped(stored), true)), true);
      } else {
        at = static_cast<double>(capped(stored)) / rate;
      }
      if (!std::isfinite(at)) at = 0;
      const uint32_t reference = static_cast<uint32_t>(p->clip[i]);
      // The whole placement counts as one unread piece, and it gets no instance number.
      if (reference >= clip_list.size() || !clip_list[reference].decoded ||
          clip_list[reference].contents < 0) {
        unread(1);
        continue;
      }
      const ptxread::ClipGroup& g = clip_list[reference];
      std::vector<RevGroupPiece> pieces;
      uint32_t unreadable = 0;
      expand_clip_group(sources, reference, capped(g.window), capped(g.length), at, rate,
                        placement_muted, 0, pieces, unreadable, counts.group_fades,
                        &counts.group_fades_unbound, sources.fades, shapes,
                        layout.group_entries_visited);
      unread(unreadable);
      // One number per placement, shared by its pieces, so two placements of the same group can be
      // told apart.
      const int32_t instance = layout.group_instances++;
      ++counts.clip_groups;
      for (const RevGroupPiece& piece : pieces) {
        const ptxread::SessionRegion* region =
            sources.regions && piece.region < sources.regions->size() ? &(*sources.regions)[piece.region]
                                                                      : nullptr;
        if (!region || region->file_name.empty()) {
          unread(1);
          continue;
        }
        RevClip c;
        c.source_index = piece.region;
        c.position = piece.position;
        c.length = piece.length;
        c.source_offset = piece.source_offset;
        c.muted = piece.muted;
        c.sync_offset = piece.sync_offset;
        c.fade_in_length = piece.fade_in_length;
        c.fade_out_length = piece.fade_out_length;
        c.fade_in_shape = piece.fade_in_shape;
        c.fade_out_shape = piece.fade_out_shape;
        c.crossfaded = piece.crossfaded;
        c.fade_in_curve = piece.fade_in_curve;
        c.fade_out_curve = piece.fade_out_curve;
        c.fade_in_envelope = piece.fade_in_envelope;
        c.fade_out_envelope = piece.fade_out_envelope;
        std::copy(piece.fade_in_params, piece.fade_in_params + 3, c.fade_in_params);
        std::copy(piece.fade_out_params, piece.fade_out_params + 3, c.fade_out_params);
        c.fade_in_envelope_length = piece.fade_in_envelope_length;
        c.fade_out_envelope_length = piece.fade_out_envelope_length;
        c.fade_in_record = piece.fade_in_record;
        c.fade_out_record = piece.fade_out_record;
        c.name = region->name;
        c.file_name = sysutil::basename(region->file_name);
        c.file_key = revutil::name_stem_key(c.file_name);
        c.group_name = g.name;
        c.group_clip = static_cast<int32_t>(reference);
        c.group_instance = instance;
        c.group_ticks = ticks ? 1 : 0;
        c.group_position = capped(stored);
        c.group_muted = placement_muted ? 1 : 0;
        // A piece has no stored position of its own; the group's is kept in `group_position`, in
        // ticks or samples as `group_ticks` tells.
        c.placement_pos = -1;
        c.ordinal = static_cast<int64_t>(i);
        // Rounds to the nearest sample and limits the result to 32 bits; a negative offset becomes
        // 0.
        const double samples = c.source_offset * rate + 0.5;
        c.source_offset_samples =
            samples > 0 ? static_cast<uint32_t>(std::min(samples, 4294967295.0)) : 0;
        // Counted per clip edge, so a crossfade adds one fade-in and one fade-out.
        if (c.fade_in_length > 0) ++counts.group_fade_ins;
        if (c.fade_out_length > 0) ++counts.group_fade_outs;
        ++counts.clip_group_pieces;
        // Appended behind the clips the track already had, so the list may no longer be in time
        // order.
        v.push_back(std::move(c));
      }
    }
  }
}

}  // namespace revconv
}  // namespace korrin
