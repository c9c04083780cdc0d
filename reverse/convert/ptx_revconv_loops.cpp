/*
 * Rewrites looped clips as ordinary ones and lists the loops that cannot be rewritten. loop_clips
 * looks up a loop record for each kept clip by a 64-bit key, then adds the repeat passes, stores a
 * loop length in the layout, or lists a reason. apply_loop_lengths runs later on those stored
 * lengths and finds its clips again by track, source index and stored position, so a clip for
 * which one of these has changed in between is not cut. On tick-based tracks ticks_for_seconds
 * turns pass times back into stored positions.
 */
#include "convert/ptx_revconv_loops.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <tuple>
#include <unordered_map>

#include "write/ptx_revrpp_envelope.h"

namespace korrin::revconv {

namespace {

constexpr size_t kMaxFormatted = 159;

// The source index fills the low half and the position's low 32 bits the high half: index 3 at
// position 5 gives 0x0000000500000003. Positions exactly 2^32 apart share a key.
uint64_t loop_key(const RevClip& c) {
  return static_cast<uint64_t>(c.source_index) |
         (static_cast<uint64_t>(static_cast<uint64_t>(c.placement_pos) & 0xFFFFFFFFu) << 32);
}

std::string name_of(const std::map<uint16_t, std::string>& names, uint16_t track) {
  auto it = names.find(track);
  return it != names.end() ? it->second : std::string();
}

// One listed loop: the track's name, the clip's name in quotes, and the formatted part (held to
// its length).
void list_loop(RevNotes& notes, RevCounts& counts, const std::string& track, const RevClip& c,
               const char* formatted) {
  std::string part(formatted);
  if (part.size() > kMaxFormatted) part.resize(kMaxFormatted);
  revcounts::append_item(notes.loops_not_written_text, track + ": \"" + c.name + "\"" + part);
  ++counts.loops_not_written;
}

bool finite(double v) { return std::isfinite(v); }

}  // namespace

double ticks_for_seconds(const revutil::PositionClock& clock, double seconds) {
  // The negated comparison also catches NaN, which would otherwise pass a plain "seconds <= 0"
  // test.
  if (!(seconds > 0) || !finite(seconds)) return 0;
  double lo = 0, hi = 960000;
  // Doubles the upper bound until its time reaches the target, then halves the bracket, which
  // relies on the clock's time never falling as ticks grow. A first bracket of 960000 ticks is
  // under 0.25 wide after 22 halvings. The limit of 80 rounds ends both loops even when the target
  // is never reached.
  for (int i = 0; i < 80 && clock.seconds(hi, true) < seconds; ++i) hi *= 2;
  for (int i = 0; i < 80 && hi - lo > 0.25; ++i) {
    const double mid = (lo + hi) / 2;
    (clock.seconds(mid, true) < seconds ? lo : hi) = mid;
  }
  return (lo + hi) / 2;
}

void loop_clips(RevTrackClips& kept, const std::map<uint16_t, std::string>& names,
                const std::vector<ptxread::ClipLoop>& loops, const std::map<uint16_t, bool>& tick_based,
                const revutil::TimeBase& time, const MidiTrackAt& midi_track_at, RevLayout& layout,
                RevCounts& counts, RevNotes& notes) {
  if (loops.empty()) return;
  const double rate = revutil::session_rate(time);
  const revutil::PositionClock clock(time);
  std::unordered_map<uint64_t, size_t> by_key;
  for (size_t i = 0; i < loops.size(); ++i) by_key[loops[i].key] = i;
  std::vector<uint8_t> used(loops.size(), 0);
  char text[512];

  for (auto& [track, v] : kept) {
    const std::string track_name = name_of(names, track);
    auto tb = tick_based.find(track);
    const bool ticks = tb != tick_based.end() && tb->second;
    // Passes are gathered aside because appending to the track's vector during the walk could move
    // its storage and leave the reference to the current clip dangling.
    std::vector<RevClip> copies;
    for (const RevClip& c : v) {
      auto found = by_key.find(loop_key(c));
      if (found == by_key.end()) continue;
      const ptxread::ClipLoop& loop = loops[found->second];
      // Marked before the loop is judged, so a loop refused below is listed once here and not
      // again by the closing pass over unused records.
      used[found->second] = 1;
      const bool audio = loop.row_id == kAudioClipRow;
      const char* reason = nullptr;
      if (!loop.known_shape) {
        reason = "a loop record of an unknown shape";
      } else if (loop.kind == 1) {
        // Nothing is cut yet. The length goes from samples to seconds: 96000 at a rate of 48000 is
        // stored as 2.0.
        layout.loop_lengths.push_back(
            RevLoopLength{track, c.source_index, c.placement_pos, static_cast<double>(loop.length) / rate});
      } else if (loop.kind == 2 && audio) {
        const int64_t n = loop.count;
        const bool countable = n >= 2 && n <= 10000;
        const bool plain = c.playrate == 1.0 && !c.crossfaded && c.ara_record == -1 &&
                           c.length > 0.001 && finite(c.length) && finite(c.position);
        // The kept clip is itself the first pass, so a loop costs n - 1 copies and is taken whole
        // or refused whole. With 999998 copies made, a count of 3 still fits and a count of 4 does
        // not.
        if (countable && plain && layout.loop_copies + static_cast<uint64_t>(n - 1) > kLoopCopyBudget) {
          reason = "too many loop passes in the session";
        } else if (countable && plain) {
          // Each pass starts where the one before it ends; its stored position moves by the pass's
          // samples, or on a tick-based track by its ticks.
          const int64_t pass_samples = static_cast<int64_t>(c.length * rate + 0.5);
          const double first_ticks = ticks ? ticks_for_seconds(clock, c.position) : 0;
          for (int64_t k = 1; k < n; ++k) {
            RevClip copy = c;
            // Multiplied from the clip's start instead of summed pass by pass, so rounding errors
            // do not build up. A clip of 2 s at 10 s repeats at 12 s, 14 s and so on.
            copy.position = static_cast<double>(k) * c.length + c.position;
            if (ticks) {
              // Measured from the clip's own start for each pass, since under a changing tempo
              // passes of equal seconds span different numbers of ticks.
              const double moved = ticks_for_seconds(clock, copy.position) - first_ticks;
              copy.placement_pos = c.placement_pos + static_cast<int64_t>(std::llround(moved));
            } else {
              copy.placement_pos = k * pass_samples + c.placement_pos;
            }
            copy.loop_pass = static_cast<int32_t>(k);
            copies.push_back(std::move(copy));
          }
          layout.loop_copies += static_cast<uint64_t>(n - 1);
          ++counts.loops_written;
          counts.loop_passes += static_cast<uint32_t>(n);
          if (c.fade_in_length > 0 || c.fade_out_length > 0) ++counts.loops_with_fades;
        } else if (!countable) {
          reason = "an unreadable loop count";
        } else if (c.ara_record == -1) {
          reason = "stretched or crossfaded";
        } else {
          reason = "Melodyne on a looped clip";
        }
      } else if (loop.kind == 2) {
        reason = "not an audio clip";
      } else {
        reason = audio ? "an unknown loop mode" : "not an audio clip";
      }
      if (reason) {
        std::snprintf(text, sizeof text, " at %.2f s (%s)", finite(c.position) ? c.position : 0.0, reason);
        list_loop(notes, counts, track_name, c, text);
      }
    }
    if (!copies.empty()) {
      v.insert(v.end(), std::make_move_iterator(copies.begin()), std::make_move_iterator(copies.end()));
    }
    revutil::sort_clips(v);
  }

  for (size_t i = 0; i < loops.size(); ++i) {
    if (used[i] || loops[i].row_id == kAudioClipRow) continue;
    if (loops[i].row_id == kMidiClipRow) {
      const std::string midi = midi_track_at ? midi_track_at(loops[i].offset) : std::string();
      if (midi.empty())
        revcounts::append_item(notes.loops_not_written_text, "a looped MIDI clip on a track not identified");
      else
        revcounts::append_item(notes.loops_not_written_text, midi + ": a looped MIDI clip");
    } else {
      revcounts::append_item(notes.loops_not_written_text, "a looped clip that is not audio or MIDI");
    }
    ++counts.loops_not_written;
  }
}

void apply_loop_lengths(RevTrackClips& kept, const std::map<uint16_t, std::string>& names,
                        const RevLayout& layout, RevCounts& counts, RevNotes& notes) {
  char text[512];
  // The first kept clip of each (track, source index, stored position).
  std::map<std::tuple<uint16_t, uint32_t, int64_t>, RevClip*> first_of;
  // emplace keeps the first clip of a key and ignores later ones. The map points into the track
  // vectors, so no clip may be added, removed or sorted while it is in use.
  for (auto& [track, v] : kept)
    for (RevClip& c : v) first_of.emplace(std::make_tuple(track, c.source_index, c.placement_pos), &c);
  for (const RevLoopLength& loop : layout.loop_lengths) {
    auto clip = first_of.find(std::make_tuple(loop.track, loop.source_index, loop.placement_pos));
    if (clip == first_of.end() || !finite(loop.length)) continue;
    RevClip& c = *clip->second;
    // Differences within 1 ms are left alone. For a clip of 4 s, a loop of 2.5 s cuts it, one of 6
    // s is listed, and one of 4.0005 s does neither.
    if (loop.length > 0.001 && loop.length < c.length - 0.001) {
      c.length = loop.length;
      // The new length must be set first, as the stretch markers and both fades are trimmed to it:
      // a fade of 3 s on a clip cut to 2.5 s becomes 2.5 s.
      revrpp::cut_points_at(c.stretch_markers, c.length);
      c.fade_out_length = std::min(c.fade_out_length, c.length);
      c.fade_in_length = std::min(c.fade_in_length, c.length);
      ++counts.loops_by_length;
    } else if (std::fabs(loop.length - c.length) > 0.001) {
      std::snprintf(text, sizeof text, " at %.2f s: Pro Tools' loop is %.2f s long, written %.2f s",
                    c.position, loop.length, c.length);
      list_loop(notes, counts, name_of(names, loop.track), c, text);
    }
  }
}

}  // namespace korrin::revconv
