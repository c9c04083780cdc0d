/*
 * Turns a track's MIDI clips into REAPER item text. The clips arrive already placed in seconds,
 * with their events sorted by position; the strip values and real-time properties are looked up
 * once per track, then each clip is written as item lines, opening controllers and a list of event
 * deltas. The stage is shared between tracks: its tables are read here, and its set of tracks
 * given a volume or pan grows.
 */
#include "convert/ptx_revconv_midiitems.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <string>

#include "base/ptx_revutil_text.h"
#include "convert/ptx_revconv_colors.h"
#include "convert/ptx_revconv_state.h"
#include "write/ptx_revrpp_lines.h"

namespace korrin::revconv {
namespace {

// Appends one printf-formatted piece (the item lines hold numbers only; names are appended as
// they are).
void appendf(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));
// The first try uses the stack buffer. When the text does not fit, the reported length sizes a
// string for a second try, and the arguments are restarted because the first pass used them up.
void appendf(std::string& out, const char* format, ...) {
  char buffer[160];
  va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  if (n < 0) return;
  if (static_cast<size_t>(n) < sizeof buffer) {
    out.append(buffer, static_cast<size_t>(n));
    return;
  }
  std::string big(static_cast<size_t>(n) + 1, '\0');
  va_start(args, format);
  std::vsnprintf(big.data(), big.size(), format, args);
  va_end(args);
  big.resize(static_cast<size_t>(n));
  out += big;
}

// The first name wins, and an empty second name is never looked up. The result points into the
// table.
template <typename Table>
const typename Table::mapped_type* find_either(const Table& table, const std::string& first,
                                               const std::string& second) {
  auto it = table.find(first);
  if (it == table.end() && !second.empty()) it = table.find(second);
  return it == table.end() ? nullptr : &it->second;
}

unsigned byte_of(int32_t v) { return static_cast<unsigned>(v) & 0xFFu; }

int32_t clamp_to(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : v > hi ? hi : v; }

}  // namespace

void write_midi_items(std::string& out, const RevTrack& track, bool model_output, RevMidiStage& stage,
                      RevCounts& counts) {
  const std::string& key = track.pt_name.empty() ? track.name : track.pt_name;
  const ptxread::MidiPatch* patch = find_either(stage.strip_values, track.name, track.pt_name);
  // Sought under pt_name first, while the strip values above are sought under the track's name
  // first.
  const ptxread::MidiRealtime* rt = find_either(stage.realtime, key, track.name);

  // Real-time properties, applied to every item of the track.
  int64_t transpose = 0, delay = 0;
  bool scaling = false;
  int32_t scale = 100, scale_offset = 0;
  if (rt) {
    // One octave down and three semitones up gives -12 + 3 = -9; the 64-bit product cannot
    // overflow.
    if (rt->transpose_on) transpose = static_cast<int64_t>(rt->octaves) * 12 + rt->semitones;
    if (rt->velocity_on) {
      scaling = true;
      scale = rt->velocity;
      scale_offset = rt->velocity_offset;
    }
    if (rt->delay_on) delay = rt->delay;
  }
  bool any_written = false;

  for (const RevMidiClip& clip : track.midi_clips) {
    // Written as a negation so that a length that is not a number is skipped along with zero and
    // negative ones.
    if (!(clip.length > 0)) continue;
    any_written = true;
    ++counts.clips_written;
    appendf(out, "    <ITEM\n      POSITION %.10f\n      SNAPOFFS 0\n      LENGTH %.10f\n", clip.position, clip.length);
    if (clip.start_offset > 0)
      appendf(out, "      SOFFS %.10f\n", clip.start_offset_at_tempo >= 0 ? clip.start_offset_at_tempo : clip.start_offset);
    out += "      LOOP 0\n      ALLTAKES 0\n      FADEIN 1 0 0 1 0 0 0\n      FADEOUT 1 0 0 1 0 0 0\n";
    {
      // The item's colour: its own, or what the session's clip colour coding gives a MIDI
      // track's clip.
      ItemColorContext context = item_color_context();
      context.midi_track = true;
      // The colour takes its timeline and notes from the running state, even when the caller
      // passes its own stage and counters.
      RevState& s = state();
      write_midi_item_color(out, clip.has_color ? clip.color : -2, context, s.timeline, counts, s.notes);
    }
    appendf(out, "      MUTE %d 0\n", clip.muted ? 1 : 0);
    if (clip.locked) {
      out += "      LOCK 1\n";
      ++counts.locked_clips;
    }
    if (model_output) {
      if (clip.has_color) appendf(out, "      <PROTOOLS\n        COLOR index=%d\n      >\n", clip.color);
      if (clip.placement_unit != -1)
        appendf(out, "      <PROTOOLS\n        MIDI_PLACEMENT unit=%s position=%llu length=%llu offset=%lld\n      >\n",
                clip.placement_unit == 0 ? "samples" : "ticks",
                static_cast<unsigned long long>(clip.placement_position),
                static_cast<unsigned long long>(clip.placement_length),
                static_cast<long long>(clip.placement_offset));
      // SysEx events are numbered from 0 in event order, and the numbers of the muted ones are
      // listed: audible, muted, muted gives "1 2".
      std::string ordinals;
      unsigned long ordinal = 0;
      for (const RevMidiEvent& e : clip.events) {
        if (e.status != 0xF0) continue;
        if (e.muted) appendf(ordinals, "%s%lu", ordinals.empty() ? "" : " ", ordinal);
        ++ordinal;
      }
      if (!ordinals.empty()) out += "      <PROTOOLS\n        SYSEX_OUTSIDE_WINDOW sysex=" + ordinals + "\n      >\n";
    }
    out += "      NAME " + revutil::quote_rpp(clip.name) + "\n      <SOURCE MIDI\n";
    appendf(out, "        HASDATA 1 %d QN\n", 960);

    // The track's MIDI volume, pan and program at the start, unless the clip streams them.
    if (patch) {
      // One volume or pan controller anywhere in the clip, even a muted one, keeps the strip's
      // value out of the start.
      bool has7 = false, has10 = false;
      for (const RevMidiEvent& e : clip.events) {
        if (e.status != 0xB0) continue;
        if (e.data1 == 7) has7 = true;
        if (e.data1 == 10) has10 = true;
      }
      bool given = false;
      if (!has7 && patch->midi_volume >= 0) {
        appendf(out, "        E 0 b0 07 %02x\n", byte_of(clamp_to(patch->midi_volume, 0, 127)));
        given = true;
      }
      if (!has10 && patch->midi_pan >= 0) {
        appendf(out, "        E 0 b0 0a %02x\n", byte_of(clamp_to(patch->midi_pan, 0, 127)));
        given = true;
      }
      if (patch->program >= 0) appendf(out, "        E 0 c0 %02x 00\n", byte_of(clamp_to(patch->program, 0, 127)));
      // The insertion succeeds once per key, so a track with five clips counts once.
      if (given && stage.given_volume_pan.insert(key).second) ++counts.midi_cc7_cc10_tracks;
    }

    // The events as deltas. The running position only grows, so an event that lies before the
    // one written before it is written at that one's place and moves nothing after it.
    uint64_t previous = 0;
    for (const RevMidiEvent& e : clip.events) {
      uint64_t p;
      // A negative delay is compared before it is subtracted, since the unsigned position would
      // wrap below zero: with -100, position 40 becomes 0 and 250 becomes 150. A positive delay
      // stops at the largest value.
      if (delay < 0 && e.position < static_cast<uint64_t>(-delay))
        p = 0;
      else if (delay < 0)
        p = e.position - static_cast<uint64_t>(-delay);
      else
        p = e.position > UINT64_MAX - static_cast<uint64_t>(delay) ? UINT64_MAX : e.position + static_cast<uint64_t>(delay);
      const uint64_t delta = p >= previous ? p - previous : 0;
      int32_t d1 = e.data1, d2 = e.data2;
      bool clamped = false;
      // Note-offs and key pressure carry a note number too, so they are transposed like the
      // note-on and still match it.
      if (e.status == 0x80 || e.status == 0x90 || e.status == 0xA0) {
        const int64_t raised = static_cast<int64_t>(d1) + transpose;
        if (raised < 0 || raised > 127) {
          // A note moved outside 0 to 127 is held at the nearest end and written muted, so it does
          // not sound at a wrong pitch.
          clamped = true;
          if (e.status == 0x90) ++counts.realtime_out_of_range;  // once per note
        }
        d1 = static_cast<int32_t>(raised < 0 ? 0 : raised > 127 ? 127 : raised);
        // Velocity 0 in a note-on means note-off, so it is left alone, and scaled velocities stop
        // at 1 for the same reason. Velocity 100 at 50 percent with offset 10 gives 60.
        if (e.status == 0x90 && d2 > 0 && scaling) {
          const int64_t v = scale_offset + static_cast<int64_t>(static_cast<double>(d2) * scale / 100.0 + 0.5);
          d2 = static_cast<int32_t>(v < 1 ? 1 : v > 127 ? 127 : v);
        }
      }
      if (e.status == 0xF0) {
        appendf(out, "        <X %llu 0\n", static_cast<unsigned long long>(delta));
        out += "          " + revrpp::sysex_base64(e.bytes) + "\n        >\n";
      } else {
        appendf(out, "        %s %llu %02x %02x %02x\n", e.muted || clamped ? "Em" : "E",
                static_cast<unsigned long long>(delta), byte_of(e.status), byte_of(d1), byte_of(d2));
      }
      if (e.muted)
        ++counts.midi_events_muted;
      else if (e.status == 0x90)
        ++counts.midi_notes;
      if (p > previous) previous = p;
    }
    // Closes the source with an all-notes-off one tick after the running position.
    out += "        E 1 b0 7b 00\n      >\n    >\n";
  }

  // Counted once per track, and only if an item was written; both counters can rise for the same
  // track.
  if (rt && any_written) {
    if (rt->transpose_on || rt->velocity_on || rt->delay_on) ++counts.realtime_applied;
    if (rt->active || rt->flag_89) ++counts.realtime_not_applied;
  }
}

void write_midi_items(std::string& out, const RevTrack& track, bool model_output) {
  RevState& s = state();
  write_midi_items(out, track, model_output, s.midi, s.counts);
}

}  // namespace korrin::revconv
