// Module mmmidi_track: one project track's planned clips made into session tracks.
#include "midi/ptx_mmmidi_track.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "record/ptx_notes.h"
#include "mix/ptx_panlaw.h"
#include "mix/ptx_staticmix.h"
#include "runtime/ptx_compat.h"

namespace korrin {
namespace mmmidi {

namespace {

// Turns one project track's clips into a main session track and, where overlaps call for it, layer
// tracks. plan_track sorts the clips by start and walks them once: each either follows the last
// main clip, cuts it through cut_overlap, or is set aside for a layer. Main clips are named and
// their programs and fader read before they are moved into the plan; the layers come after, since
// they build on the main track's final name. The name sets are shared by reference, so names stay
// distinct across tracks only when one NameSets serves the whole run.
bool by_start(const MidiClipPlan& a, const MidiClipPlan& b) {
  if (a.start != b.start) return a.start < b.start;
  return a.item_index < b.item_index;
}

std::string repr(const std::string& text) { return compat::repr_os_str(text); }

// Moves the notes of prev that start in [cut, prev_span) and land before cur_span into to;
// counts those that stay for that reason in retained.
std::uint64_t move_notes(std::vector<MidiNote>& from, std::vector<MidiNote>& to, std::int64_t cut,
                         std::int64_t prev_span, std::int64_t cur_span, std::int64_t shift,
                         std::uint64_t& retained) {
  // Notes outside the window, before cut or from prev_span on, stay in from without being counted.
  // Moved notes keep their duration and are appended to to unsorted, so the caller has to sort it
  // afterwards.
  std::uint64_t moved = 0;
  std::vector<MidiNote> kept;
  kept.reserve(from.size());
  for (MidiNote& n : from) {
    if (n.start >= cut && n.start < prev_span) {
      const std::int64_t at = add_ticks(n.start, shift);
      if (at < cur_span) {
        MidiNote m = n;
        m.start = at;
        to.push_back(m);
        ++moved;
        continue;
      }
      ++retained;
    }
    kept.push_back(n);
  }
  // from is replaced only after the loop, because the loop reads it by reference; kept holds the
  // remaining notes in their old order.
  from = std::move(kept);
  return moved;
}

// Cuts prev where cur begins (d ticks after prev's start), moving what prev starts under cur
// into cur; notes the overlap.
void cut_overlap(MidiPlan& plan, MidiClipPlan& prev, MidiClipPlan& cur, std::int64_t d) {
  // Event ticks count from the start of a clip's source, and the clip plays the stretch from
  // offset to offset + length. The cut is therefore prev's offset plus d, not d alone. The caller
  // guarantees d is at least 1, so prev keeps some length.
  const std::int64_t cut = add_ticks(prev.offset, d);
  // Both spans are taken from the lengths as they were before the cut; prev.length is overwritten
  // further down, and reading it after that would leave the window [cut, prev_span) empty.
  const std::int64_t prev_span = add_ticks(prev.offset, prev.length);
  const std::int64_t cur_span = add_ticks(cur.offset, cur.length);
  // Maps a tick in prev to the tick in cur that falls at the same time. With prev.offset 0, d 960
  // and cur.offset 240 the shift is -720, so a note at 1000 lands on 280. If cur is 480 long, its
  // span ends at 720, and a note at 1500 would land on 780 and so stays in prev.
  const std::int64_t shift = sub_ticks(sub_ticks(cur.offset, d), prev.offset);

  std::uint64_t retained = 0;
  std::uint64_t muted_retained = 0;
  const std::uint64_t moved_notes =
      move_notes(prev.notes, cur.notes, cut, prev_span, cur_span, shift, retained);
  // Muted notes follow the same rule, but their counts are not used: the report text speaks of the
  // unmuted notes alone.
  move_notes(prev.muted_notes, cur.muted_notes, cut, prev_span, cur_span, shift, muted_retained);

  std::uint64_t moved_events = 0;
  std::vector<ControllerStream> prev_streams;
  for (ControllerStream& stream : prev.controllers) {
    // stay and moving are filled in the stream's own order, so both remain in tick order if the
    // stream was, which the merge below relies on.
    std::vector<std::pair<std::int64_t, std::int64_t>> stay;
    std::vector<std::pair<std::int64_t, std::int64_t>> moving;
    for (const auto& [t, v] : stream.events) {
      if (t >= cut && t < prev_span) {
        const std::int64_t at = add_ticks(t, shift);
        if (at < cur_span) {
          ++moved_events;
          moving.emplace_back(at, v);
        }
        // Reached for every event in the window, moved or not: one that lands at or past cur's end
        // goes into neither clip, whereas a note in that position is kept in prev.
        continue;
      }
      stay.emplace_back(t, v);
    }
    if (!moving.empty()) {
      auto target = std::find_if(cur.controllers.begin(), cur.controllers.end(),
                                 [&](const ControllerStream& s) {
                                   return s.kind == stream.kind && s.number == stream.number;
                                 });
      if (target == cur.controllers.end()) {
        // A stream cur does not have yet goes in ahead of the first one with a larger (kind,
        // number), which keeps the list ordered by that pair. insert can reallocate the list, so
        // target is taken from its return value.
        const auto place = std::find_if(cur.controllers.begin(), cur.controllers.end(),
                                        [&](const ControllerStream& s) {
                                          return std::pair(s.kind, s.number) >
                                                 std::pair(stream.kind, stream.number);
                                        });
        target = cur.controllers.insert(place, ControllerStream{stream.kind, stream.number, {}});
      }
      // Merge by tick; at a shared tick cur's own value stays.
      std::vector<std::pair<std::int64_t, std::int64_t>> merged;
      merged.reserve(target->events.size() + moving.size());
      std::size_t i = 0;
      std::size_t j = 0;
      while (i < target->events.size() || j < moving.size()) {
        // Takes cur's event when moving is used up or cur's tick is not later. With cur at 0 and
        // 480 and moving at 480 and 960, the result is 0, cur's 480, then 960: the equal tick
        // steps j past the moved event.
        if (j == moving.size() ||
            (i < target->events.size() && target->events[i].first <= moving[j].first)) {
          if (j < moving.size() && target->events[i].first == moving[j].first) ++j;
          merged.push_back(target->events[i++]);
        } else {
          merged.push_back(moving[j++]);
        }
      }
      target->events = std::move(merged);
    }
    // A stream with nothing left is dropped from prev instead of being kept empty.
    if (!stay.empty()) prev_streams.push_back({stream.kind, stream.number, std::move(stay)});
  }
  prev.controllers = std::move(prev_streams);

  std::uint64_t moved_sysex = 0;
  std::vector<SysexEvent> prev_sysex;
  for (SysexEvent& x : prev.sysex) {
    if (x.tick < cut) {
      prev_sysex.push_back(std::move(x));
      continue;
    }
    const std::int64_t at = add_ticks(x.tick, shift);
    if (at < cur_span) {
      cur.sysex.push_back({at, std::move(x.bytes)});
      ++moved_sysex;
    }
  }
  prev.sysex = std::move(prev_sysex);

  // Moved events were appended behind cur's own, so the three lists are put back in order here;
  // the controller streams were already merged in order.
  std::sort(cur.notes.begin(), cur.notes.end());
  std::sort(cur.muted_notes.begin(), cur.muted_notes.end());
  std::sort(cur.sysex.begin(), cur.sysex.end());
  prev.length = d;

  // Counts notes that start in prev's audible part and end after the cut. Their durations are left
  // alone, so the count is only for the report.
  std::uint64_t ring = 0;
  for (const MidiNote& n : prev.notes)
    if (n.start >= prev.offset && n.start < cut && add_ticks(n.start, n.duration) > cut) ++ring;

  std::string text = cur.label +
                     ": it overlaps the MIDI item ahead of it: the earlier clip ends where this "
                     "one starts, " +
                     compat::str_u64(ring) + " of its note(s) ring on past that edge, and " +
                     compat::str_u64(moved_notes) + " note(s), " + compat::str_u64(moved_events) +
                     " controller event(s) and " + compat::str_u64(moved_sysex) +
                     " sysex message(s) it starts under this item are in this item's clip";
  if (retained != 0)
    text += "; " + compat::str_u64(retained) +
            " note(s) that start after this item's end are kept, unheard, in the earlier clip's "
            "events after its new end";
  plan.notes.push_back(tag_note(std::move(text), kNoteDifferently));
}

// Each clip's name, new among the plan's clip names: the item's own name, or the track's name
// numbered, with ".2", ".3" and so on while taken. A name longer than a MIDI clip keeps is cut
// after a whole character, so that the item is written under its name's first 255 bytes with
// a note, rather than refused by the clip step with every other MIDI clip.
void name_clips(MidiPlan& plan, std::vector<MidiClipPlan>& clips, const std::string& track_name,
                std::set<std::string>& clip_names) {
  std::uint64_t i = 0;
  for (MidiClipPlan& clip : clips) {
    // Counts every clip, named or not, so an unnamed clip's number is its place on the track: the
    // third clip on "Keys" becomes "Keys-03" even when the first two have names.
    ++i;
    const std::string number = compat::format("-%02lu", static_cast<unsigned long>(i));
    const std::string base =
        clip.name.empty() ? session_name(track_name, number) : session_name(clip.name);
    std::string candidate = base;
    std::string suffix;
    // The suffix is always put on base, not on the previous candidate, so a second "Verse" becomes
    // "Verse.2" and a third "Verse.3". For a base already at 255 bytes, session_name cuts it again
    // to make room for the suffix.
    for (std::uint64_t n = 2; clip_names.count(candidate) != 0; ++n) {
      suffix = "." + compat::str_u64(n);
      candidate = session_name(base, suffix);
    }
    clip_names.insert(candidate);
    clip.clip_name = candidate;
    // Compares with the full uncut name plus the same suffix, so only shortening is reported here;
    // a clip that merely gained ".2" gets no note.
    if (candidate != (clip.name.empty() ? track_name + number : clip.name) + suffix)
      plan.notes.push_back(tag_note(clip.label + ": its clip is named " + repr(candidate) +
                                        " in the session (a name longer than the 255 bytes a "
                                        "Pro Tools MIDI clip keeps, cut after a whole character)",
                                    kNoteDifferently));
  }
}

}  // namespace

std::string session_name(std::string_view base, std::string_view suffix) {
  // The suffix must not be longer than kLongestName, since the subtraction is unsigned and would
  // wrap. With a 300-byte base and ".2", at most 253 bytes of the base are kept.
  return compat::utf8_prefix(base, kLongestName - suffix.size()) + std::string(suffix);
}

void plan_track(MidiPlan& plan, const MidiTrackFacts& facts, NameSets& names,
                const mmfader::TrackFader* fader, double pan_law, std::int32_t pan_law_flags) {
  // A sorted copy that stays whole: the cuts work on further copies in main, and the program
  // changes are later read from this list for main and layered clips alike.
  std::vector<MidiClipPlan> ordered = facts.clips;
  std::stable_sort(ordered.begin(), ordered.end(), by_start);

  std::vector<MidiClipPlan> main;
  std::vector<MidiClipPlan> layered;
  for (const MidiClipPlan& clip : ordered) {
    if (!main.empty()) {
      MidiClipPlan& last = main.back();
      // Comparing with the last main clip is enough, because clips come in start order and each
      // cut ends the earlier clip exactly where the next begins. A clip that starts right at the
      // last one's end does not overlap. Layered clips are not compared here and cut nothing.
      if (clip.start < add_ticks(last.start, last.length)) {
        const std::int64_t d = sub_ticks(clip.start, last.start);
        // d is 0 when both clips start together, and a cut there would leave the earlier one with
        // no length. Clips of unlike mute state are kept apart so that events never pass from a
        // muted clip to a sounding one or back.
        if (d < 1 || clip.muted != last.muted) {
          layered.push_back(clip);
          continue;
        }
        // cut_overlap must finish before the push_back, which may reallocate main and leave last
        // dangling.
        MidiClipPlan cur = clip;
        cut_overlap(plan, last, cur, d);
        main.push_back(std::move(cur));
        continue;
      }
    }
    main.push_back(clip);
  }

  // The main track's name, held to what a session keeps as the clips element holds the
  // project track's own.
  std::string name = session_name(facts.name);
  // Both sets are checked: reserved holds names that MIDI tracks must not take, track_names those
  // already in use. A track that also holds audio is renamed even if its name is free.
  const bool taken = names.reserved.count(name) != 0 || names.track_names.count(name) != 0;
  if (facts.has_audio || taken) {
    std::string candidate = session_name(facts.name, " MIDI");
    for (std::uint64_t n = 2;
         names.reserved.count(candidate) != 0 || names.track_names.count(candidate) != 0; ++n)
      candidate = session_name(facts.name, " MIDI " + compat::str_u64(n));
    name = candidate;
    if (facts.has_audio)
      plan.notes.push_back(tag_note(facts.label +
                                        ": it holds audio items and MIDI items; a Pro Tools "
                                        "track holds one kind, so the MIDI items are on a track "
                                        "of their own, " +
                                        repr(name),
                                    kNoteFaithful));
    else
      plan.notes.push_back(tag_note(facts.label +
                                        ": its name is already another track's in the session, "
                                        "so its MIDI items are on a track named " +
                                        repr(name),
                                    kNoteFaithful));
  }
  // Registered before any layer is named, and the clips are named from this final name, so an
  // unnamed first clip on "Keys MIDI" is "Keys MIDI-01".
  names.track_names.insert(name);
  name_clips(plan, main, name, names.clip_names);

  MidiTrackPlan track;
  track.track_number = facts.track_number;
  track.name = name;
  track.label = facts.label;
  track.instrument = facts.instrument;
  track.has_audio = facts.has_audio;
  // A track with an instrument carries its mute in instrument_muted instead, so exactly one of the
  // two flags can be set.
  track.midi_muted = facts.muted && facts.instrument.empty();
  {
    std::vector<MidiPlanItem> items;
    items.reserve(ordered.size());
    // All clips are handed over, including those bound for layers; the written set below tells
    // program_changes which items are on the main track. It has to be filled before main is moved
    // away.
    for (const MidiClipPlan& clip : ordered) {
      MidiPlanItem item;
      item.start = clip.start;
      item.muted = clip.muted ? 1 : 0;
      item.ordinal = clip.item_index;
      for (const ProgramEvent& p : clip.programs) item.program_changes.emplace_back(p.tick, p.program);
      items.push_back(std::move(item));
    }
    std::set<std::uint64_t> written;
    for (const MidiClipPlan& clip : main) written.insert(clip.item_index);
    const std::int32_t patch = program_changes(plan, facts.label, items, written);
    // A negative result means there is no patch to set, and has_patch stays as it was.
    if (patch >= 0) {
      track.has_patch = true;
      track.patch = patch;
    }
  }
  if (!facts.instrument.empty()) {
    track.instrument_muted = facts.muted;
    if (fader != nullptr) {
      // The pan is worked out on a copy set to two channels and full width, whatever the project
      // track's own values, and under the session track's name.
      mmfader::TrackFader copy = *fader;
      copy.name = name;
      copy.channels = 2;
      copy.width = 1.0;
      const StaticMix mix = static_pan_fader(copy, pan_law, pan_law_flags);
      // A fader or pan that cannot be written costs the track's static mix alone: the track
      // and its clips are written with the fader and pans as a new track has them.
      if (!mix.refusal.empty())
        plan.left_out.push_back("instrument track " + repr(name) + ": " + mix.refusal +
                                ": its fader and pans are not written");
      else
        track.mix = {mix.has_fader, mix.has_pan, mix.has_left_knob, mix.has_right_knob,
                     mix.level,     mix.pan,     mix.left_knob,     mix.right_knob};
      for (const std::string& note : mix.notes) {
        std::string text = "(instrument track " + repr(name) + ") " + note;
        // Sorting is by wording: a note containing either phrase is tagged faithful, and others
        // pass on untagged. Rewording those notes where they are made would change their tag
        // without any error here.
        const bool filed = note.find("(a Pro Tools fader is stored in tenths of a dB)") !=
                               std::string::npos ||
                           note.find("PAN LAW: ") != std::string::npos;
        plan.notes.push_back(filed ? tag_note(std::move(text), kNoteFaithful) : std::move(text));
      }
      for (const std::string& problem : mix.unwritten)
        plan.left_out.push_back("instrument track " + repr(name) + ": " + problem);
    }
  } else if (fader != nullptr && !facts.has_audio) {
    // A Pro Tools MIDI track has no fader and no pan: a level or pan of the project track
    // that is not the neutral one is not in the session, and is named (a track that holds
    // audio items too has them on its audio track).
    const mmfader::TrackFader& f = *fader;
    // The first test catches zero volume before log10 is taken, and the text then says "-inf".
    // Otherwise a level counts once it is at least 0.05 dB from unity: a volume of 0.5 is about
    // -6.0 dB and is named.
    const bool level = !(f.volume > 0) || std::fabs(20 * std::log10(f.volume)) >= 0.05;
    // Half of one hundredth, the unit shown, so a pan too small to be shown as anything but 0 is
    // not reported. A pan of -0.25 is shown as -25.
    const bool panned = std::fabs(f.pan) >= 0.005;
    if (level || panned) {
      std::string what;
      if (level) what = "its fader at " + (f.volume > 0 ? signed_text(20 * std::log10(f.volume), 1) + " dB" : "-inf");
      if (panned)
        what += (level ? " and its pan at " : "its pan at ") + compat::str_i64(static_cast<std::int64_t>(std::lround(100 * f.pan)));
      plan.left_out.push_back(facts.label + ": " + what +
                              ": its MIDI items are on a MIDI track, which in Pro Tools has no fader or pan "
                              "(the track holds no instrument plug-in, VSTi, VST3i, CLAPi, AUi, LV2i or DXi, "
                              "that makes an INSTRUMENT track)");
    }
  }
  // Saved because track is moved into the plan just below, and the layers need the same mute.
  const bool main_midi_muted = track.midi_muted;
  track.clips = std::move(main);
  plan.tracks.push_back(std::move(track));

  // Layers, packed greedily: a clip joins the first layer it does not overlap.
  std::stable_sort(layered.begin(), layered.end(), by_start);
  std::vector<std::vector<MidiClipPlan>> layers;
  std::vector<std::int64_t> ends;
  // Start order means only each layer's last end has to be remembered, and an end equal to the
  // start does not block. Clips at 0 to 100, 50 to 150 and 100 to 200 need two layers: the third
  // goes back to the first. Layered clips keep their full length.
  for (MidiClipPlan& clip : layered) {
    std::size_t k = 0;
    while (k < layers.size() && ends[k] > clip.start) ++k;
    if (k == layers.size()) {
      layers.emplace_back();
      ends.push_back(0);
    }
    ends[k] = add_ticks(clip.start, clip.length);
    layers[k].push_back(std::move(clip));
  }
  for (std::size_t k = 0; k < layers.size(); ++k) {
    // The main track counts as the first, so layers begin at ".L2". If ".L2" is taken, the first
    // layer becomes ".L3"; the second then starts at 3, finds it taken and becomes ".L4".
    std::uint64_t number = k + 2;
    std::string layer_name = session_name(name, ".L" + compat::str_u64(number));
    while (names.reserved.count(layer_name) != 0 || names.track_names.count(layer_name) != 0)
      layer_name = session_name(name, ".L" + compat::str_u64(++number));
    names.track_names.insert(layer_name);
    name_clips(plan, layers[k], layer_name, names.clip_names);
    MidiTrackPlan layer;
    layer.track_number = facts.track_number;
    layer.name = layer_name;
    layer.label = facts.label + ", its MIDI layer track " + repr(layer_name);
    // Points to the main track by its final session name, not by the project track's name, which
    // may differ.
    layer.layer_of = name;
    layer.midi_muted = main_midi_muted;
    // Read here, like the clip count in the note, because the layer's clips are moved out at the
    // end of the loop body.
    const bool any_muted = std::any_of(layers[k].begin(), layers[k].end(),
                                       [](const MidiClipPlan& c) { return c.muted; });
    plan.notes.push_back(tag_note(
        facts.label + ": " + compat::str_u64(layers[k].size()) +
            " MIDI item(s) that start with the one ahead of them or overlap one of the other "
            "mute state are on a MIDI LAYER track " +
            repr(layer_name) + " right after it" +
            (any_muted ? ", its clips MUTED as the items are" : ""),
        kNoteFaithful));
    if (!facts.instrument.empty())
      plan.left_out.push_back(layer.label + ": its MIDI output (the instrument of " + repr(name) +
                              " is the plug-ins element's), so its clips sound nowhere in the "
                              "session");
    layer.clips = std::move(layers[k]);
    plan.tracks.push_back(std::move(layer));
  }
}

}  // namespace mmmidi
}  // namespace korrin
