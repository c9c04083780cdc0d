// The console summary's first two sections: the head, MIDI, mixer, sends and plug-ins; then
// tempo and meters, clips, the options that leave things out, colours and the pan law.
#include "convert/ptx_revreports_summary.h"

#include <cmath>
#include <string>
#include <vector>

#include "base/ptx_revbuild.h"
#include "base/ptx_revconsole.h"
#include "base/ptx_revreports_text.h"

namespace korrin::revreports {

namespace {

using revutil::say;
using namespace summary_lists;

// Names a color coding number from one table shared by tracks and clips. Tracks may use entries 0
// to 4 and clips 0 to 7, so 5 gives "Track Color" for clips but "?" for tracks, and a negative
// number gives "?" for both. The table order matters beyond this function: summary_timing tests
// clip codings 5 and 6 by number, so an entry inserted in the middle would shift the names away
// from those tests.
const char* coding_name(std::int32_t n, bool clips) {
  static const char* const kNames[] = {"None",   "Tracks and MIDI Channels", "Tracks and MIDI Devices",
                                       "Groups", "Track Type",               "Track Color",
                                       "Marker Locations", "Clip List Color"};
  const int last = clips ? 7 : 4;
  return n >= 0 && n <= last ? kNames[n] : "?";
}

}  // namespace

// Joins names into text that can follow a colon directly: the first entry brings its own leading
// space, later ones a comma. A limit of 0 lists everything. Names A, B and C with limit 2 give
// "A", "B", ... while two names with limit 2 end without the dots, because the loop ends before i
// reaches the limit. An empty list gives an empty string, so a caller can pass it to %s as it is.
std::string quoted_list(const std::vector<std::string>& names, std::size_t limit) {
  std::string out;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (limit != 0 && i == limit) {
      out += ", ...";
      break;
    }
    out += i == 0 ? " \"" : ", \"";
    out += revutil::line_safe_text(names[i]);
    out += "\"";
  }
  return out;
}

// Gives the bracketed codes that go after a plug-in name, with three spaces in front so the result
// can be appended unchanged. It is empty when the name has no entry, when its entry is empty, and
// when the entry equals the name, which would just print the name twice.
std::string codes_after(const RevNotes& notes, const std::string& name) {
  const auto it = notes.plugin_codes.find(name);
  if (it == notes.plugin_codes.end() || it->second.empty() || it->second == name) return {};
  return "   [" + it->second + "]";
}

// Adds the comparison itself, 1 or 0, for each outcome, so the result is the number with status 0.
// The other status values are not told apart here, and an empty list gives 0.
std::uint32_t count_plugins_with_settings(const std::vector<PluginOutcome>& outcomes) {
  std::uint32_t n = 0;
  for (const PluginOutcome& p : outcomes) n += p.status == 0;
  return n;
}

// Finds the bar number of each meter event by counting the whole bars of the previous meter that
// fit between two events. The count starts at bar 1, tick 0, in 4/4. With 960000 ticks to a
// quarter note, 3/4 at tick 0 makes bars of 2880000 ticks, so a 4/4 event at tick 5760000 lies two
// bars on, at bar 3. The result has one entry per event in the same order, which lets
// summary_timing use one index for both lists.
std::vector<std::uint32_t> meter_bars(const std::vector<MeterEvent>& meters) {
  std::vector<std::uint32_t> bars;
  bars.reserve(meters.size());
  double at = 0;
  double bar = 1;
  std::uint32_t num = 4, den = 4;
  for (const MeterEvent& m : meters) {
    // The bar length comes from the meter in force before this event, since that is what fills the
    // gap up to it. A denominator of 0 is read as 4 to avoid dividing by it; a numerator of 0
    // gives a length of 0, which the test on the next line turns away before it becomes a divisor.
    const double per_bar = 960000.0 * 4.0 * num / (den == 0 ? 4 : den);
    // The floor gives an event partway through a bar the number of the bar it falls in: 1.5 bars
    // after bar 1 is bar 2. The added 1e-9 keeps a quotient such as 1.9999999999, a rounding error
    // below 2, from losing a whole bar.
    if (m.ticks > at && per_bar > 0) bar += std::floor((m.ticks - at) / per_bar + 1e-9);
    // The position never moves backward. An event at the same tick as the one before, or at an
    // earlier one, gets the same bar number, yet its meter still takes over for the next gap.
    at = m.ticks > at ? m.ticks : at;
    // Held at the largest 32-bit value, because converting a larger double to std::uint32_t is
    // undefined in C++.
    bars.push_back(bar > 4294967295.0 ? 4294967295u : static_cast<std::uint32_t>(bar));
    num = m.num;
    den = m.den;
  }
  return bars;
}

// Prints the four sections in their fixed order. The state is passed as changeable because
// summary_head lowers counts.midi_events_muted in place, so the sections after it see the lowered
// number, and a second call on the same state would subtract again. Call it once, after the
// counters are final.
void print_summary(RevState& s, const RevOptions& o, const ReportFacts& f) {
  summary_head(s, o, f);
  summary_timing(s, o, f);
  summary_tracks(s, o, f);
  summary_tally(s, o, f);
}

// Turns the counters and name lists in the state into console lines, testing each special case so
// that a plain session gets a short summary. The track, strip and send totals print even at zero.
// The references c and n point into the state itself, which matters for the one counter that is
// rewritten further down. The order of the blocks is the order on screen, and some indented lines
// refer back to the line above them, so blocks should be moved together with their details.
void summary_head(RevState& s, const RevOptions& o, const ReportFacts& f) {
  RevCounts& c = s.counts;
  RevNotes& n = s.notes;
  // A missing or negative rate is shown as 48000. The value serves just the two forms of the Read
  // line and is a long long to match their %lld.
  const long long rate = s.session_rate > 0 ? static_cast<long long>(s.session_rate) : 48000;
  // 1-4: the read and written lines, the note of a version outside the tested ones.
  if (!s.saved_by.version.empty()) {
    say("\n  Read:  %s %s, %lld Hz, %g BPM\n", s.saved_by.text.c_str(), s.saved_by.version.c_str(),
        rate, s.tempo);
  } else {
    say("\n  Read:  Pro Tools (this session does not record which version saved it), %lld Hz, %g "
        "BPM\n",
        rate, s.tempo);
  }
  if (s.check) {
    say("  Not written (%s).\n", "--check");
  } else {
    say("  Wrote: %s\n", f.output_path.c_str());
  }
  // Two conditions must hold: a save year above 0 and a version that tested_version turns down. A
  // session without a year gets no note, whatever its version text says.
  if (s.saved_by.year > 0 && !revutil::tested_version(s.saved_by.version)) {
    say("  NOTE: the sessions this tool is tested against were saved by\n");
    say("      Pro Tools %s. %s is outside those.\n", revutil::kTestedVersions, s.saved_by.version.c_str());
    say("      Anything it could not read is named in this summary rather\n");
    say("      than skipped silently, but please check the result against\n");
    say("      Pro Tools before relying on it. Sending the session to\n");
    say("      %s helps test this version.\n", revutil::support_address());
  }
  say("\n");
  // 5-8: counts and MIDI.
  say("  %d tracks, %d clips, %d MIDI notes\n", I(c.output_tracks), I(c.clips_written), I(c.midi_notes));
  if (c.midi_cc_events) say("  %d MIDI controller events (pitch bend, CC, aftertouch)\n", I(c.midi_cc_events));
  // The first line counts SysEx events on both sides of the clip edges and the indented one just
  // those outside. With 1 outside and 2 inside it prints 3 and then 1; with none outside the
  // explanation is left out.
  if (c.sysex_outside + c.sysex_inside != 0) {
    say("  %d SysEx event(s)\n", I(c.sysex_outside + c.sysex_inside));
    if (c.sysex_outside) {
      say("      %d of them lie OUTSIDE their clip in Pro Tools and would not play\n      there. "
          "REAPER cannot store a muted SysEx event, so they are written\n      live rather than "
          "lost; delete them in the MIDI editor if unwanted.\n",
          I(c.sysex_outside));
    }
  }
  if (c.midi_cc_mismatch) {
    say("  note: %d MIDI region(s) had controller data that did not\n        match their note "
        "chunk; it was left out\n",
        I(c.midi_cc_mismatch));
  }
  // 9-11: mixer strips and sends. Where the track list came from (the strip rows or the name
  // scan) is the reader's matter, not the user's: it is not printed.
  std::uint32_t strips = 0;
  // Adds up the strip flag, so rows of f.mix that are not mixer strips do not count. The dual pan
  // totals further down pass over the same rows.
  for (const MixStrip& m : f.mix) strips += m.strip;
  say("  %d mixer strips (faders, pans, mute)\n", I(strips));
  say("  %d sends into %d return tracks\n", I(c.sends_written), I(c.return_tracks));
  // 12-17.
  if (c.muted_prefader_unmuted) {
    say("  %d muted track(s) feed a pre-fader send, and are written UNMUTED with\n      the fader "
        "all the way down:%s\n      Pro Tools keeps a muted track's pre-fader sends playing; "
        "REAPER's\n      mute would silence them too. With the fader down the send plays\n      "
        "and the track itself is silent, as in Pro Tools.\n",
        I(c.muted_prefader_unmuted), n.muted_prefader_unmuted_text.c_str());
  }
  // The counterpart of the block above. These tracks cannot be unmuted with the fader pulled down,
  // because their own volume or mute automation would move the level again, so the lost send is
  // announced as a warning. Both blocks can appear in one summary, each with its own tracks.
  if (c.muted_prefader_kept) {
    say("  WARNING: %d muted track(s) feed a pre-fader send but have volume or mute\n      "
        "automation, so they stay muted and the send goes quiet in REAPER:%s\n      Pro Tools "
        "keeps a muted track's pre-fader sends playing.\n",
        I(c.muted_prefader_kept), n.muted_prefader_kept_text.c_str());
  }
  if (c.instrument_outputs_prefader) {
    say("  %d plug-in output path(s) from an instrument track with its fader, pan or\n      "
        "automation set are written as pre-fader receives:%s\n      In Pro Tools a plug-in "
        "output leaves ahead of its track's fader and pan;\n      a REAPER post-fader receive "
        "would apply them.\n",
        I(c.instrument_outputs_prefader), n.instrument_outputs_prefader_text.c_str());
  }
  if (c.midi_tracks_muted) say("  %d MIDI track(s) muted in Pro Tools arrive muted\n", I(c.midi_tracks_muted));
  if (c.midi_tracks_mute_lanes) {
    say("  %d MIDI track(s) arrive with their mute automation\n", I(c.midi_tracks_mute_lanes));
  }
  if (c.midi_lanes_dropped) {
    say("  %d MIDI track automation lane(s) other than mute are NOT carried\n", I(c.midi_lanes_dropped));
  }
  // 18-19: no-output tracks, the click.
  if (!n.no_output_tracks.empty()) {
    // The number is the full count while the list stops at 12 names: 15 such tracks print 15, then
    // 12 names and the dots that quoted_list adds.
    say("  %d track(s) have NO OUTPUT in Pro Tools, so they reach the mix only through\n      "
        "their sends (or not at all); REAPER's master send is off on them:%s\n",
        I(n.no_output_tracks.size()), quoted_list(n.no_output_tracks, 12).c_str());
  }
  if (!n.click_track.empty()) {
    say("  Pro Tools' click is on and \"%s\" plays it. REAPER's metronome is left OFF;\n      "
        "Click II stays on the track as a named slot. To hear a click, turn on\n      REAPER's "
        "metronome (its sound and level are REAPER's own).\n",
        revutil::line_safe_text(n.click_track).c_str());
  }
  // 20-33: sends.
  if (c.sends_panned) say("      %d send(s) panned off center, carried\n", I(c.sends_panned));
  if (c.sends_switched_off) say("      %d send(s) switched off in Pro Tools, written muted\n", I(c.sends_switched_off));
  // The text stops after its colon without a line break because comma_list continues on the same
  // line. The same pattern returns below wherever comma_list or comma_counts follows a message.
  if (!n.send_pan_pairs.empty()) {
    say("  %d stereo track(s) have a send whose two pan knobs are moved off\n      their defaults; "
        "REAPER gives a send one pan knob, so these\n      arrive centered -- check them:",
        I(n.send_pan_pairs.size()));
    comma_list(n.send_pan_pairs);
  }
  if (c.send_pan_lanes_dropped) {
    say("  %d send pan automation lane(s) NOT carried: the send keeps its\n      static pan\n",
        I(c.send_pan_lanes_dropped));
  }
  // Tied to having written any send at all, not to a count of affected sends: the setting is not
  // read, so there is nothing to tell which sends use it.
  if (c.sends_written != 0) {
    say("      Follow Main Pan on a send is not read yet: such a send keeps\n      its own pan "
        "setting\n");
  }
  if (c.repanned_sends) {
    say("  %d post-fader send(s) from panned mono tracks are re-panned so they\n      play as Pro "
        "Tools sends them (Pro Tools' send leaves the track\n      before its pan, REAPER's after "
        "it). Their send pan and level read\n      differently in REAPER from Pro Tools' "
        "numbers:%s\n",
        I(c.repanned_sends), n.repanned_sends_text.c_str());
  }
  if (c.pan_follow_sends) {
    say("  %d post-fader send(s) follow their track's pan automation with send\n      pan and "
        "volume envelopes (%ld points), so they play as Pro Tools\n      sends them; the send's "
        "own pan and level are in those envelopes:%s\n",
        I(c.pan_follow_sends), static_cast<long>(c.pan_follow_points), n.pan_follow_sends_text.c_str());
  }
  // One accuracy figure covers both kinds of re-panned send, the fixed ones and those that follow
  // pan automation, so it stands after both blocks and prints once when either has happened.
  if (c.repanned_sends || c.pan_follow_sends) {
    say("      Re-panned sends play within %.3f dB of Pro Tools' sides.\n", c.repan_worst_db);
  }
  if (c.prefader_folded_sends) {
    say("  %d send(s) are written PRE-fader, with the track's fader folded into\n      the send's "
        "level (its fader lane copied into the send's): a\n      post-fader send was tried first "
        "and cannot play Pro Tools' sides\n      here. They play as in Pro Tools, but in REAPER "
        "they no longer\n      follow later moves of the track's fader:%s\n",
        I(c.prefader_folded_sends), n.prefader_folded_sends_text.c_str());
  }
  if (c.mono_sends_as_before) {
    say("  %d post-fader send(s) from mono tracks are written as before, and may\n      reach their "
        "bus panned where Pro Tools' send is not:%s\n",
        I(c.mono_sends_as_before), n.mono_sends_as_before_text.c_str());
  }
  if (c.outputs_into_bus_aux) {
    say("  %d track output(s) routed into the aux that takes their bus\n", I(c.outputs_into_bus_aux));
  }
  // Lines 31 and 32 (routed by the aux's input, mono leg matched to its pair) wait until a stage
  // sets their counters.
  if (c.split_leg_sends) {
    // Differs from the split sends below: here one send reaches a single aux and the other leg is
    // not carried, hence the request for the session. In the next block each of the two mono aux
    // tracks does receive its side.
    say("  NOTE: %d send(s) target a stereo bus whose two legs are taken by\n    DIFFERENT aux "
        "tracks. Pro Tools feeds both, one leg each; this\n    converts to the first. Please send "
        "the session in.\n",
        I(c.split_leg_sends));
  }
  if (!n.split_side_sends.empty()) {
    // The number is the size of the list printed under it, one entry to a line, so the two cannot
    // disagree.
    say("  %d stereo send(s) feed two mono aux tracks, one side each; each aux\n      track receives its "
        "own channel of the track:\n",
        I(static_cast<std::uint32_t>(n.split_side_sends.size())));
    for (const std::string& split : n.split_side_sends) say("        %s\n", revutil::line_safe_text(split).c_str());
  }
  // 34-36: plug-ins carried bypassed, the master's inserts, the master fader track.
  if (c.plugins_bypassed_carried) say("  %d plug-in(s) carried across bypassed\n", I(c.plugins_bypassed_carried));
  if (c.master_inserts) say("  %d insert(s) on the Master Fader carried\n", I(c.master_inserts));
  // Chooses between two accounts of the master fader. When tracks feed a separate master track,
  // the order of fader and plug-ins is kept and that is explained. Otherwise a note appears if
  // plain_master is on, the master has plug-ins and a name, and its fader is automated or at least
  // 0.05 dB from 0 in either direction. A fixed fader at -0.03 dB stays silent, one at -6 dB is
  // mentioned: at 0 dB the order of fader and plug-ins makes no difference to the level they are
  // fed.
  if (c.master_track_feeds != 0) {
    say("  The Pro Tools master fader is written as a track of its own, \"%s\n      (Pro Tools master "
        "fader)\": %d track(s) play through that track to\n      REAPER's master, which holds the "
        "master's plug-ins and stands at\n      0 dB. Pro Tools runs a master fader's plug-ins "
        "after the fader and\n      REAPER runs the master's before; this keeps Pro Tools' "
        "order.\n",
        revutil::line_safe_text(n.master_track_name).c_str(), I(c.master_track_feeds));
  } else if (c.master_inserts > 0 && !n.master_track_name.empty() &&
             (n.master_fader_automated || std::fabs(c.master_fader_db) >= 0.05) && o.plain_master) {
    say("  NOTE: the master fader %s, and Pro Tools runs its\n      %d plug-in(s) after the fader. "
        "With \"Keep the master fader on\n      REAPER's master\" on, REAPER runs those plug-ins "
        "before the fader:\n      a plug-in that reacts to level is fed a different level than "
        "in\n      Pro Tools.\n",
        n.master_fader_automated ? "is automated" : "is away from 0 dB", I(c.master_inserts));
  }
  // 37-45: plug-in states and side-chain keys.
  if (c.plugins_inactive) {
    say("  %d plug-in(s) were INACTIVE in Pro Tools, written offline\n    (not instantiated, "
        "exactly as Pro Tools had them)\n",
        I(c.plugins_inactive));
  }
  if (c.plugins_offline) {
    say("  %d of them written OFFLINE - no DSP, no RAM, one click to restore\n", I(c.plugins_offline));
  }
  if (c.key_inputs_34) say("  %d sidechain key inputs wired to channels 3/4\n", I(c.key_inputs_34));
  // A second key on one track needs channels of its own, as 3/4 already carry the first. If both
  // shared a pair, each keyed plug-in would hear the two sources mixed.
  if (c.key_inputs_56) {
    say("  %d more key input(s) wired to channels 5/6 and up, for a second\n      plug-in on the "
        "same track keyed off another source (v256)\n",
        I(c.key_inputs_56));
  }
  if (c.keyed_tracks_12) {
    say("      %d keyed track(s) pass only channels 1/2 on to their parent, so\n      no key "
        "reaches the mix even with the last plug-in offline\n",
        I(c.keyed_tracks_12));
  }
  // Names each plug-in because this changes a saved setting. The explanation follows the list so
  // the reader sees which plug-ins are meant before the reason and the switch that turns the
  // change off.
  if (c.midi_trigger_off) {
    say("  %d plug-in(s) on MIDI tracks had MIDI triggering switched off:\n", I(c.midi_trigger_off));
    for (const std::string& name : n.midi_trigger_off_names) say("      %s\n", revutil::line_safe_text(name).c_str());
    say("      Pro Tools leaves this on but routes nothing to it, so it does\n      nothing there. "
        "REAPER feeds a track's MIDI to every plug-in in\n      the chain, where a held note reads "
        "as a 0 dBFS side-chain signal\n      and pins the compressor at full gain reduction. "
        "Switching it off\n      reproduces what the session sounds like in Pro Tools. Plug-ins "
        "on\n      audio tracks are left exactly as saved; --keep-plugin-midi keeps\n      the "
        "literal value everywhere.\n");
  }
  // Printed whenever the switch is on, even for a session without key inputs, as there is no count
  // to test here.
  if (o.no_sidechain) say("  --no-sidechain: key inputs left unwired\n");
  if (c.key_inputs_unresolved) {
    say("  %d sidechain key inputs could not be resolved\n", I(c.key_inputs_unresolved));
  }
  if (!n.key_source_mismatch.empty()) {
    say("  %d sidechained plug-in(s) key off a different source than the key\n      wired on their "
        "track, one that could not be wired itself (or the\n      second leg of a multi-mono "
        "pair), so they hear that key (3/4)\n      instead of their own:",
        I(n.key_source_mismatch.size()));
    comma_counts(n.key_source_mismatch);
  }
  // 46-48: automation points, the master fader.
  if (c.send_auto_points) say("  %d send automation points\n", I(c.send_auto_points));
  // An empty name means there is no master fader to report. Otherwise master_as_track decides the
  // wording, and the second form of the line names just the fader, since no extra track was made.
  if (!n.master_fader_name.empty()) {
    if (n.master_as_track) {
      say("  master fader \"%s\" carried as the track \"%s (Pro Tools master fader)\"\n",
          revutil::line_safe_text(n.master_fader_name).c_str(), revutil::line_safe_text(n.master_track_name).c_str());
    } else {
      say("  master fader \"%s\" carried onto the REAPER master\n",
          revutil::line_safe_text(n.master_fader_name).c_str());
    }
  }
  if (c.auto_points) say("  %d automation points across %d tracks\n", I(c.auto_points), I(c.auto_tracks));
  // 49-53: muted and outside MIDI.
  const std::uint32_t note_events = 2 * c.midi_notes_muted;
  // Takes the muted notes' events out so that they are not reported a second time by the event
  // lines below. With 10 muted notes and 26 muted events, 6 remain; with 15 events the result is
  // held at 0, since an unsigned subtraction would wrap to a huge number. The result is stored in
  // the state, so this has to come before the test of the counter, and later readers see the
  // reduced value.
  c.midi_events_muted = c.midi_events_muted > note_events ? c.midi_events_muted - note_events : 0;
  if (c.midi_notes_muted) {
    say("  %d MIDI note(s) muted in Pro Tools, written muted in REAPER\n", I(c.midi_notes_muted));
  }
  if (c.midi_events_muted != 0) {
    // The same counter needs a different explanation under the switch. With keep_inaudible_midi,
    // events outside a clip are written unmuted, so what is still muted is notes too short for
    // REAPER; without it, the muted events are described as lying outside a clip boundary.
    if (o.keep_inaudible_midi) {
      say("  %d MIDI note event(s) kept but muted: notes too short to exist at\n      REAPER's "
          "resolution, which would retrigger the note beside them.\n",
          I(c.midi_events_muted));
    } else {
      say("  %d MIDI event(s) kept but muted -- outside a Pro Tools clip\n      boundary, so "
          "silent, exactly as Pro Tools plays them.\n      Nothing was deleted: drag a clip edge "
          "back in REAPER to see them.\n",
          I(c.midi_events_muted));
    }
  }
  // Prints with a count of 0 as well, so a user who gave the switch sees that it was taken into
  // account.
  if (o.keep_inaudible_midi) {
    say("  --keep-inaudible-midi: %d MIDI event(s) outside a Pro Tools clip\n      boundary were "
        "written UNMUTED. Pro Tools does not play them;\n      REAPER sounds any note that starts "
        "before an item and runs into it.\n",
        I(c.midi_events_outside));
  }
  // The switch changes just the prefix of this message, because the cut happens either way. With
  // no such note, the switch still gets a line of its own saying that nothing was cut, and without
  // the switch nothing is printed.
  if (c.notes_past_clip) {
    // Every item ends at its clip's edge, with or without the switch.
    say("  %s%d note(s) run past a clip edge and are CUT\n      there. Pro "
        "Tools plays them in full. Each note keeps its whole\n      length in the item: drag the "
        "item edge out to hear it ring.\n",
        o.truncate_midi_to_clip ? "--truncate-midi-to-clip: " : "", I(c.notes_past_clip));
  } else if (o.truncate_midi_to_clip) {
    say("  --truncate-midi-to-clip: no note runs past a clip edge, so nothing is cut.\n");
  }
  // This block and the next are the two sides of an overlap: here an earlier clip loses its end to
  // a later one, there a clip loses its start to one drawn on top. In both the covered notes stay
  // in the item, muted, so the user can get them back.
  if (c.midi_clips_cut) {
    say("  %d MIDI clip(s) cut where a later clip on the same track takes over,\n      as Pro Tools "
        "plays them. The notes past the cut are kept, muted:\n      drag the clip edge in REAPER "
        "to see them.\n",
        I(c.midi_clips_cut));
  }
  if (c.midi_clips_late) {
    say("  %d MIDI clip(s) start later, where the clip Pro Tools draws on top of\n      them ends. "
        "Their covered start is kept, muted.\n",
        I(c.midi_clips_late));
  }
  if (c.midi_clips_before_start) {
    say("  %d MIDI clip(s) begin before the project start: that part is kept, muted\n",
        I(c.midi_clips_before_start));
  }
  // 54: dual pan.
  std::uint32_t dual_points = 0, dual_tracks = 0;
  // Points are added up while a strip counts as one track however many points it has: strips with
  // 4, 3 and 0 points give 7 points on 2 tracks. Rows that are not strips are passed over.
  for (const MixStrip& m : f.mix) {
    if (!m.strip) continue;
    dual_points += m.dual_pan_points;
    dual_tracks += m.dual_pan_points != 0;
  }
  if (dual_tracks != 0) {
    say("  %d dual-pan point(s) on %d stereo track(s) (REAPER dual pan)\n", I(dual_points), I(dual_tracks));
  }
  // 55-64: plug-in parameter automation and the automation modes.
  if (c.param_auto_points) say("  %d plug-in parameter automation points\n", I(c.param_auto_points));
  // This line and the next split the placed controls by how certain the match is, a number the
  // plug-in supplied or a match by name. Each has its own counter, so either can appear alone.
  if (c.params_by_number) {
    say("      %d automated control(s) placed by the parameter number the\n      plug-in itself "
        "gave Pro Tools\n",
        I(c.params_by_number));
  }
  if (c.params_by_name) {
    say("      %d automated control(s) placed by matching their name in the\n      plug-in's own "
        "parameter list\n",
        I(c.params_by_name));
  }
  // The total comes from sum rather than from the number of entries, because one plug-in can have
  // several such lanes. These lanes are written but switched off, unlike the dropped ones further
  // down, so the text tells the user how to check and enable them.
  if (!n.assign_lanes.empty()) {
    say("  %d automation lane(s) written SWITCHED OFF, titled \"ASSIGN\": which\n      knob each one "
        "drives is not verified for these plug-ins. Each sits\n      on its most likely knob and "
        "moves nothing until you check it: open\n      the lane, and if the knob it shows is the "
        "one Pro Tools automated\n      (the lane title names it), switch the lane on; if not, "
        "move its\n      points to the right knob. Until then each control stays at the\n      "
        "value the session saved:",
        I(sum(n.assign_lanes)));
    comma_counts(n.assign_lanes);
  }
  if (!n.default_plugin_lanes.empty()) {
    say("  %d automation lane(s) written on plug-ins that arrive at their\n      defaults (their "
        "settings did not transfer; the lanes move the\n      control as in Pro Tools, over the "
        "plug-in's default settings):",
        I(sum(n.default_plugin_lanes)));
    comma_counts(n.default_plugin_lanes);
  }
  // The dropped counterpart of the block above. Both can print in one summary, since some lanes on
  // plug-ins at their defaults are carried and others are not.
  if (!n.default_plugin_lanes_dropped.empty()) {
    say("  %d automation lane(s) NOT carried on plug-ins that arrive at their\n      defaults (their "
        "settings did not transfer, so neither did the\n      automation moving them):",
        I(sum(n.default_plugin_lanes_dropped)));
    comma_counts(n.default_plugin_lanes_dropped);
  }
  if (!n.standin_lanes_dropped.empty()) {
    say("  %d automation lane(s) NOT carried on Avid plug-ins written as REAPER's\n      own "
        "stand-ins: each stand-in holds the value the session saved:",
        I(sum(n.standin_lanes_dropped)));
    comma_counts(n.standin_lanes_dropped);
  }
  if (c.bypass_lanes_dropped) {
    say("  %d plug-in bypass automation lane(s) NOT carried -- the plug-in stays\n      in the "
        "bypass state the session saved\n",
        I(c.bypass_lanes_dropped));
  }
  if (c.tracks_set_to_read) {
    say("  %d automated track(s) set to Read (Trim/Read would\n      apply the fader on top of its "
        "own automation)\n",
        I(c.tracks_set_to_read));
  }
  // With the fader left where the session had it, fader and envelope would be applied one on top
  // of the other: a fader at -6 dB under an envelope at -6 dB would play at -12 dB. At unity the
  // envelope alone gives -6 dB.
  if (c.faders_parked) {
    say("  %d fader(s) parked at unity so the volume envelope alone\n      carries the level, not "
        "the fader times the envelope\n",
        I(c.faders_parked));
  }
}

// Covers everything from tempo to wide tracks in the same way as summary_head: a counter, option
// or list is tested and a message is printed. It reads the state without changing it. The stretch,
// fade and clip gain totals and one line about the meter print for every session. Lines that say
// "of them" depend on the total printed before them, and the color blocks follow the options that
// switch colors off, so both have to be kept together when a line is moved.
void summary_timing(RevState& s, const RevOptions& o, const ReportFacts& f) {
  RevCounts& c = s.counts;
  RevNotes& n = s.notes;
  // 1: tempo.
  if (c.tempo_changes) {
    say("  tempo map with %d changes\n", I(c.tempo_changes));
    // Reached just when the session has tempo changes, so the switch on its own prints nothing.
    // Below it, written and left-alone ramps may both be reported, and the last line stands for
    // neither having been found.
    if (o.tempo_ramps) {
      // Needed as a double, both for %g and to turn the error from seconds into samples. An end
      // error of 0.00001 s prints as 0.0100 ms, and at 48000 Hz as 0.48 samples. Without a session
      // rate 48000 is used.
      const double rate = s.session_rate > 0 ? s.session_rate_hz : 48000.0;
      if (c.tempo_ramps_written) {
        say("      --tempo-ramps: %d drawn ramp(s) written as a REAPER ramp you can grab\n      and "
            "reshape, instead of the run of fixed steps Pro Tools stores.\n      PAST EACH RAMP "
            "NOTHING MOVES: each point's tempo is solved so the ramp\n      comes out on Pro Tools' "
            "own beat count -- %.4f ms here, %.2f sample(s)\n      at %g Hz -- so every bar line, "
            "tick-based item and MIDI note after it\n      lands where Pro Tools puts it, and "
            "sample-based audio never moves at all.\n      INSIDE a ramp the two differ by up to "
            "%.2f ms: Pro Tools holds each tempo\n      for a step and jumps, REAPER glides between "
            "points, and no line reproduces\n      a staircase. That difference returns to zero at "
            "every point. If you want\n      the steps themselves, leave this switch off -- the "
            "default is exact.\n",
            I(c.tempo_ramps_written), c.tempo_ramp_end_error * 1000.0, c.tempo_ramp_end_error * rate,
            rate, c.tempo_ramp_inside_error * 1000.0);
      }
      if (c.tempo_ramps_left) {
        say("      %d ramp(s) left as Pro Tools' steps: the tempos needed to come out on\n      Pro "
            "Tools' beat count were not tempos, so the run was left alone rather\n      than "
            "approximated\n",
            I(c.tempo_ramps_left));
      }
      // Tells the user that the switch was on but had nothing to act on, which silence would leave
      // open.
      if (c.tempo_ramps_written == 0 && c.tempo_ramps_left == 0) {
        say("      --tempo-ramps: no drawn ramp here; every tempo event is a plain step\n");
      }
    }
  }
  // 2-8: pitch, Varispeed, warp, stretch.
  if (c.clips_pitched) say("  %d clips pitch-shifted\n", I(c.clips_pitched));
  // The two inner counts are parts of this one: clips that also had a pitch shift, which is not
  // written, and clips that also have warp markers. A clip may belong to both, so the two need not
  // add up to the total.
  if (c.varispeed_clips) {
    say("  %d stretched clip(s) on tracks whose Elastic Audio plug-in is\n      Varispeed: written "
        "with REAPER's preserve pitch switched off, so\n      the pitch follows the speed as Pro "
        "Tools plays it.\n",
        I(c.varispeed_clips));
    if (c.varispeed_pitched) {
      say("      %d of them also hold a pitch shift, which Pro Tools does not\n      apply under "
          "Varispeed and is not written.\n",
          I(c.varispeed_pitched));
    }
    if (c.varispeed_warped) {
      say("      %d of them have warp markers. That case is not tested against\n      Pro Tools: "
          "compare those clips by ear.\n",
          I(c.varispeed_warped));
    }
  }
  if (c.warp_clips) say("  %d clips carry elastic warp markers\n", I(c.warp_clips));
  if (c.warp_trims) say("  %d of them are trims of a take, warped from the slice\n", I(c.warp_trims));
  if (c.warp_unsliced) say("  %d clips carry a warp map that could not be sliced\n", I(c.warp_unsliced));
  // The total joins stretches read from the session with implied ones, and the second number
  // repeats the part that was read: 3 read and 2 implied print as 5 stretched, 3 of them read. The
  // line also appears when both are zero.
  say("  %d clips stretched, %d of them read from the session\n", I(c.stretched_read + c.stretched_implied),
      I(c.stretched_read));
  if (c.stretch_tiny) {
    say("      %d of those are stretched by less than 0.1%%: each is written at the\n      length "
        "Pro Tools gives the clip, so its end stays in place\n",
        I(c.stretch_tiny));
  }
  // 9-16: fades, clip gain, loops.
  say("  %d fade-ins, %d fade-outs, %d crossfades\n", I(c.fade_ins), I(c.fade_outs), I(c.crossfades_written));
  // Explains a difference that cannot be heard in REAPER but shows when a session is made from the
  // project again: the position of the splice is not stored in two overlapping items, so it comes
  // back in the middle.
  if (c.crossfades_off_middle) {
    say("      %d crossfade(s) have their splice off the middle of the crossfade. REAPER\n      holds "
        "no splice: the two items overlap over the whole crossfade and play as the\n      session "
        "does, and a session made from the project again has the splice in\n      the middle of "
        "the overlap (the clips meet there)\n",
        I(c.crossfades_off_middle));
  }
  say("  %d clips given clip gain\n", I(c.clip_gain_clips));
  if (c.group_gain_clips) {
    say("  %d clip(s) inside a clip group given the group's own clip gain as well,\n      as Pro "
        "Tools plays it.\n",
        I(c.group_gain_clips));
  }
  // Builds the list with a line break before each name, so that it fits behind the colon in the
  // message and each clip stands on a line of its own. A fixed group gain is reported by the block
  // above; a drawn one is not carried, hence the warning.
  if (c.drawn_group_gain) {
    std::string names;
    for (const std::string& name : n.drawn_group_gain_names)
      names += "\n      \"" + revutil::line_safe_text(name) + "\"";
    say("  WARNING: %d clip(s) sit in a clip group whose own clip gain is a drawn\n      line, which "
        "is NOT carried (a fixed group gain is):%s\n",
        I(c.drawn_group_gain), names.c_str());
  }
  // The second number is the passes of the looped clips taken together: two clips looped 3 and 4
  // times are reported as 2 clips and 7 passes.
  if (c.loops_written) {
    say("  %d looped clip(s) (Clip > Loop) written as their %d passes, end to end,\n      as Pro "
        "Tools plays them.\n",
        I(c.loops_written), I(c.loop_passes));
  }
  if (c.loops_by_length) {
    say("  %d looped clip(s) set by Loop Length end where Pro Tools ends them (the\n      loop is "
        "shorter than the clip).\n",
        I(c.loops_by_length));
  }
  if (c.loops_with_fades) {
    say("      %d of them have fades, kept on every pass: how Pro Tools fades a\n      looped clip "
        "is not measured yet.\n",
        I(c.loops_with_fades));
  }
  // Kept apart from the written loops because these clips arrive with their stored length, so the
  // position where they end may differ from Pro Tools. The names come along to let the user check
  // them one by one.
  if (c.loops_not_written) {
    say("  WARNING: %d looped clip(s) (Clip > Loop) NOT written as loops:%s\n      Each arrives as "
        "the clip is stored, not as Pro Tools loops it.\n      Check those clips' length in REAPER "
        "against Pro Tools.\n",
        I(c.loops_not_written), n.loops_not_written_text.c_str());
  }
  // 17-21: the options that leave things out, Kontakt.
  if (o.no_stand_ins) {
    // Either kind of omission opens the message, a plug-in left in its slot or a one-sided Trim
    // flip left out. When neither occurred, the other branch confirms that the switch was on but
    // had no effect.
    if (c.standins_left != 0 || c.trim_one_side_tracks != 0) {
      say("  --no-stand-ins: %d Avid plug-in(s) left in their slot under their Pro\n      Tools "
          "name, switched off, instead of REAPER's own equivalent.\n",
          I(c.standins_left));
      if (c.trim_one_side_tracks) {
        say("      %d track(s) where a Trim flips one side only play both sides\n      upright: "
            "that flip is a REAPER plug-in, and the switch leaves it out.\n",
            I(c.trim_one_side_tracks));
      }
    } else {
      say("  --no-stand-ins: on; no Avid plug-in in this session had a REAPER stand-in.\n");
    }
  }
  if (o.no_track_colors) {
    say("  --no-track-colors: every track is in REAPER's default color; the\n      session's track "
        "colors were left out.\n");
  }
  // Prints even when no clip would have had a color. The same option also silences the color
  // coding, palette and theme blocks further down, which would otherwise describe colors that were
  // not written.
  if (o.no_clip_colors) {
    say("  --no-clip-colors: %d clip(s) that would carry a color are drawn\n      in their track's "
        "color instead.\n",
        I(c.clip_colors_dropped));
  }
  // Lists each plug-in with its count and puts the total in front: entries EQ with 2 and Comp with
  // 1 read as 3 plug-ins, "EQ x2, Comp x1".
  if (!n.vst3_kept.empty()) {
    std::string list;
    bool first = true;
    for (const auto& [name, count] : n.vst3_kept) {
      // The separator is formatted together with the entry before cut_bytes is given its limit of
      // 159, so it counts toward that length. The limit applies to one entry, not to the whole
      // list.
      list += revutil::cut_bytes(
          revutil::format("%s%s x%d", first ? "" : ", ", revutil::line_safe_text(name).c_str(), I(count)), 159);
      first = false;
    }
    say("  --prefer-vst2: %d plug-in(s) kept on their VST3 build so their settings\n      carry: "
        "%s.\n      Their VST2 builds keep settings in a form this version cannot\n      write "
        "yet.\n",
        I(sum(n.vst3_kept)), list.c_str());
  }
  if (c.kontakt_instances) {
    const std::string k = revutil::strip_paren_suffixes(n.kontakt_installed);
    // Both wordings concern settings saved by Kontakt 6. In the first they are written the way
    // Kontakt 7 takes them for an installed version that is itself untested, so the user is asked
    // to check; in the second the installed version plays them unchanged.
    if (n.kontakt_as_7) {
      say("  Kontakt: %d instance(s) written for %s, the Kontakt installed here.\n      Pro Tools "
          "saved them with Kontakt 6, and they are written the way\n      Kontakt 7 takes them. %s "
          "itself is untested, so check that\n      each instrument loads.\n",
          I(c.kontakt_instances), k.c_str(), k.c_str());
    } else {
      say("  Kontakt: %d instance(s) written for %s, the Kontakt installed here.\n      Pro Tools "
          "saved them with Kontakt 6; %s plays those settings\n      unchanged.\n",
          I(c.kontakt_instances), k.c_str(), k.c_str());
    }
  }
  // 22-24: track colours.
  if (c.track_colors) say("  %d track(s) carried a color onto REAPER track colors\n", I(c.track_colors));
  if (c.tracks_without_color) {
    say("  %d track(s) have no color set. Pro Tools does not STORE a color\n      for those -- it "
        "draws them from a display setting, so the same\n      session shows different colors on a "
        "machine set up\n      differently. There is nothing to carry, so they keep REAPER's\n      "
        "own default rather than a color this tool guessed.\n",
        I(c.tracks_without_color));
  }
  // Left out when track colors are switched off, since those tracks would then have REAPER's
  // default color anyway and the odd value made no difference.
  if (c.off_palette_tracks && !o.no_track_colors) {
    say("  NOTE: %d track record(s) held a value where the color belongs\n      that is not on Pro "
        "Tools' track palette. Those tracks keep\n      REAPER's default rather than being given a "
        "color the\n      session may not contain. Please send the session in.\n",
        I(c.off_palette_tracks));
  }
  // 25: meters.
  if (f.meters.empty()) {
    // A session without meter events has no first entry to compare with, so the listing of changes
    // is confined to the other branch, where f.meters[0] is known to exist.
    say("  no meter map in this session: 4/4 throughout\n");
  } else {
    say("  meter %d/%d, read from the session\n", c.meter_num, c.meter_den);
    // Worked out once for the whole list. The entries line up with f.meters, so an index kept in
    // changes or repeats finds both the meter and its bar.
    const std::vector<std::uint32_t> bars = meter_bars(f.meters);
    std::uint32_t num = f.meters[0].num, den = f.meters[0].den;
    std::vector<std::size_t> changes, repeats;
    // Sorts the events after the first by comparing each with the meter in force, not with the
    // first one. For 4/4, 4/4, 3/4, 4/4 the event at index 1 is a repeat, while those at 2 and 3
    // are changes, the last because 3/4 was in force by then. A repeat leaves num and den alone,
    // as they already match.
    for (std::size_t i = 1; i < f.meters.size(); ++i) {
      const MeterEvent& m = f.meters[i];
      if (m.num == num && m.den == den) {
        repeats.push_back(i);
      } else {
        changes.push_back(i);
        num = m.num;
        den = m.den;
      }
    }
    if (!changes.empty()) {
      say("  NOTE: this session has %d meter change(s) after the first,\n", I(changes.size()));
      // At most 8 changes are listed, and the line after the loop gives the rest: 11 changes show
      // 8 and then "... and 3 more". The total above is not capped.
      for (std::size_t k = 0; k < changes.size() && k < 8; ++k) {
        const MeterEvent& m = f.meters[changes[k]];
        say("      %u/%u at bar %u\n", m.num, m.den, bars[changes[k]]);
      }
      if (changes.size() > 8) say("      ... and %d more\n", I(changes.size() - 8));
      if (c.meter_changes_written) {
        say("      All %d are written as REAPER time signature changes, at\n      the same bars. "
            "Worth one look at the ruler after opening.\n",
            I(c.meter_changes_written));
      }
    }
    // Repeats are reported so that no event of the session goes unmentioned, although they move no
    // bar line and are not written.
    if (!repeats.empty()) {
      say("  %d meter event(s) repeat the meter already in force -- no bar line\n      moves, so "
          "there is nothing to carry:",
          I(repeats.size()));
      // The same cap of 8, but on a single line: each entry brings its separator in front, none
      // for the first, and the line break is printed once after the optional remainder.
      for (std::size_t k = 0; k < repeats.size() && k < 8; ++k) {
        const MeterEvent& m = f.meters[repeats[k]];
        say("%s %u/%u at bar %u", k == 0 ? "" : ",", m.num, m.den, bars[repeats[k]]);
      }
      if (repeats.size() > 8) say(", ... and %d more", I(repeats.size() - 8));
      say("\n");
    }
  }
  // 26: markers.
  if (c.markers_written || c.regions_written || c.locations_none) {
    if (c.markers_written) say("  %d memory location(s) written as REAPER markers\n", I(c.markers_written));
    if (c.regions_written) {
      say("  %d written as REAPER REGIONS -- those are Pro Tools\n      Selection memory locations, "
          "which store a time RANGE\n      rather than a point\n",
          I(c.regions_written));
    }
    if (c.markers_colored) {
      say("      %d of them carried a marker color. A marker Pro Tools\n      left unset keeps "
          "REAPER's default -- the color it shows\n      for those is generated for display and "
          "not stored.\n",
          I(c.markers_colored));
    }
    // A marker with an unmapped color is counted apart from the colored ones above, since it
    // arrives in the default color although the session did store one for it.
    if (!n.marker_colors_unmapped.empty()) {
      say("      %d marker(s) carry a Pro Tools color this build cannot\n      map yet, and arrive "
          "in REAPER's default color:",
          I(n.marker_colors_unmapped.size()));
      comma_list(n.marker_colors_unmapped);
    }
    if (c.locations_none) {
      say("  %d memory location(s) have time property NONE and were NOT\n      written. Those store "
          "no timeline position at all -- Pro\n      Tools does not draw them either, so there is "
          "nothing to\n      place. Their zoom, height and group settings are Pro\n      Tools view "
          "state and have no REAPER equivalent.\n",
          I(c.locations_none));
    }
    // Requires at least one written marker or region. A session with nothing but locations that
    // have no position would otherwise be told about the color of markers it does not have.
    if (c.markers_colored == 0 && (c.markers_written || c.regions_written)) {
      say("      None carried a stored marker color, so REAPER shows them\n      in its default "
          "color. Pro Tools may still draw them in\n      colors it generates for display; those "
          "are not stored\n      in the session.\n");
    }
  }
  // 27: key signatures and chord symbols.
  if (c.key_signatures) {
    say("  %d key signature(s) written as REAPER markers (\"Key: G major\"):\n      REAPER has no "
        "key signature track\n",
        I(c.key_signatures));
  }
  if (c.chord_symbols) {
    say("  %d chord symbol(s) written as REAPER markers (\"Chord: Am7\"):\n      REAPER has no chord "
        "track. Their guitar chord diagrams\n      are not transferred; REAPER has nowhere to show "
        "one.\n",
        I(c.chord_symbols));
  }
  // 28-30: display colours, clip colour coding, default-coloured tracks.
  if (c.tracks_display_colored) {
    // The scheme is named through the track half of the coding table, so a number above 4 prints
    // "?" instead of a clip coding's name.
    say("  %d track(s) had NO color of their own and were given the one\n", I(c.tracks_display_colored));
    say("      Pro Tools DISPLAYS for them, under this session's\n");
    say("      \"%s\" color coding.\n", coding_name(f.track_coding, false));
    say("      That scheme is stored IN THE SESSION, so the color is the\n");
    say("      same everywhere and is not this machine's preference.\n");
  }
  // A negative coding means there is none to report. Coding 0, "None", does print here, and the
  // branches below treat it as a case of its own.
  if (f.clip_coding >= 0 && !o.no_clip_colors) {
    say("  Clip color coding in this session: \"%s\".\n", coding_name(f.clip_coding, true));
    say("      Clips that carry their OWN color are converted with it.\n");
    if (c.lane_clips_tinted) {
      say("      %d clip(s) on alternate playlist lanes with no color of their own\n      were given "
          "the color Pro Tools shows on the other clips from the\n      same recording (or, failing "
          "that, on their lane).\n",
          I(c.lane_clips_tinted));
    }
    if (c.clips_tinted) {
      // Completes the sentence below with the source of the tint. Coding 5 goes by track color and
      // 6 by marker, and the remaining codings are described by the row. Two of the texts contain
      // a line break because of where they land in that sentence.
      const char* by = f.clip_coding == 5   ? "their track's color"
                       : f.clip_coding == 6 ? "the marker\n      before each clip's start"
                                            : "the color\n      of the row their track sits in";
      say("      %d clip(s) with no color of their own were given the tint Pro\n      Tools DISPLAYS "
          "for them under this coding: the tint of %s.\n",
          I(c.clips_tinted), by);
    }
    if (c.clips_row_unmeasured) {
      say("      %d clip(s) sit in a row whose tint under this coding has not\n      been measured "
          "yet, and are left for REAPER to draw rather than\n      given a guessed shade.\n",
          I(c.clips_row_unmeasured));
    }
    // The general remark in the second branch is a fallback: it prints when no clip was tinted,
    // none was counted as left to REAPER, and the coding is not "None". Under coding 0 there is no
    // scheme color that could have been measured, so nothing is said.
    if (c.clips_left_to_reaper) {
      say("      %d clip(s) with no color of their own are left for REAPER to\n      draw in the track "
          "color: MIDI clips (Pro Tools tints their notes,\n      not their body) and clips on "
          "hand-colored tracks, which are not\n      measured under this coding.\n",
          I(c.clips_left_to_reaper));
    } else if (c.clips_tinted == 0 && f.clip_coding != 0) {
      say("      What Pro Tools displays for a clip with no color of its\n      own under this scheme "
          "is not measured, so those clips are\n      left for REAPER to draw rather than given a "
          "guess.\n");
    }
  }
  // Gathers the cases where a track's display color could not be settled or rests on an
  // assumption. With track colors switched off none of them affects the project, so the whole
  // block is passed over.
  if (!o.no_track_colors) {
    if (c.instrument_feed_tracks) {
      say("  %d track(s) feeding a plug-in instrument keep REAPER's default color.\n      Under "
          "\"Tracks and MIDI Devices\" Pro Tools colors them by output\n      DEVICE; for hardware "
          "MIDI ports that rule is measured and written,\n      for plug-in nodes it is not, so "
          "those keep the default rather\n      than a guess.\n",
          I(c.instrument_feed_tracks));
    }
    if (c.midi_no_output_tracks) {
      say("  %d MIDI/instrument track(s) have no MIDI output assigned. Pro Tools\n      draws no "
          "scheme color for those either, so they keep REAPER's\n      default.\n",
          I(c.midi_no_output_tracks));
    }
    if (c.tracks_no_display_row) {
      say("  %d track(s) had no stored display row, so their position in the\n      color sequence "
          "was taken from track order. That is right unless\n      a track above them shows its "
          "playlist lanes, which count as rows.\n",
          I(c.tracks_no_display_row));
    }
    if (c.tracks_past_26) {
      say("  %d track(s) sit past position 26. Their color follows the 16-row\n      cycle measured "
          "on clip colors that far down; the track colors\n      themselves are not yet checked "
          "there against Pro Tools.\n",
          I(c.tracks_past_26));
    }
    if (c.groups_no_slot) {
      say("  %d group(s) had no readable slot number, so their tracks\n      keep REAPER's default "
          "rather than take a color picked\n      from a guess at which slot the group occupies.\n",
          I(c.groups_no_slot));
    }
  }
  // 31: pan law.
  const std::int32_t depth = c.pan_depth_menu;
  // Settings 1, 3 and 4 are the depths that get a line of their own. Other values go to the last
  // branch, which speaks when panlaw_known is false and the value is not negative; a known default
  // depth therefore prints nothing.
  if (depth == 1 || depth == 3 || depth == 4) {
    // Setting 1 is -2.5 dB, 3 is -4.5 dB and what is left is -6.0 dB. That last case is right just
    // because the surrounding test lets no value but 1, 3 and 4 through.
    const double db = depth == 1 ? -2.5 : depth == 3 ? -4.5 : -6.0;
    say("  Pan law: %.1f dB, read from the session's Pan Depth\n      setting (Pro Tools' own "
        "default is -3.0 dB).\n",
        db);
    // At setting 4 the depth line is enough. The other two have no matching curve in REAPER, so
    // tracks panned part of the way need an explanation.
    if (depth != 4) {
      // The sentence is left open on purpose: one of the two branches that follow ends it, with a
      // full stop when partly panned tracks exist and their lists come next, or with a clause
      // saying there are none.
      say("      Centered and hard-panned tracks play as in Pro Tools. REAPER has\n      no pan law "
          "that follows Pro Tools' curve at this depth");
      if (c.pan_fit_tracks || c.pan_unfit_tracks) {
        say(".\n");
      } else {
        say(";\n      no track here is panned part of the way.\n");
      }
      if (c.pan_fit_tracks) {
        say("      %d track(s) panned part of the way play exactly as in Pro Tools:\n      their pan "
            "and fader are moved, so in REAPER they read slightly\n      differently from Pro "
            "Tools' numbers:%s\n",
            I(c.pan_fit_tracks), n.pan_fit_tracks_text.c_str());
        // Below 0.0005 the figure would round to 0.000 with three decimals and say nothing. A
        // worst case of 0.0004 dB is therefore left out, while 0.0006 dB prints as 0.001.
        if (c.pan_fit_worst_db > 0.0005) {
          say("      A stereo track has one fader for its two knobs: where the two\n      would need "
              "different levels it is within %.3f dB.\n",
              c.pan_fit_worst_db);
        }
      }
      // The figure quoted depends on the depth, 1.4 dB at setting 1 and 1.1 dB at setting 3, the
      // two settings that can reach this point.
      if (c.pan_unfit_tracks) {
        say("      %d track(s) are not moved, and part of the way play up to %.1f dB\n      from Pro "
            "Tools:%s\n",
            I(c.pan_unfit_tracks), depth == 1 ? 1.4 : 1.1, n.pan_unfit_tracks_text.c_str());
      }
    }
  } else if (depth >= 0 && !n.panlaw_known) {
    // The stars set this apart from an ordinary note: an assumed pan law can change the level of
    // panned tracks throughout the mix, so the user is sent to compare the two settings.
    say("  *** Pan Depth enum %d is not one this build knows.\n      PANLAW was written as -3.0 dB, "
        "Pro Tools' default.\n      Check Setup > Pan Depth against REAPER's pan law.\n",
        depth);
  }
  // 32-33: clip palettes and themes.
  if (!o.no_clip_colors) {
    if (c.midi_clips_midi_color) {
      say("  %d MIDI clip(s) drawn in Pro Tools' MIDI clip color under this\n      coding (light "
          "blue).\n",
          I(c.midi_clips_midi_color));
    }
    if (c.auto_palette_clips) {
      // One sentence printed in three steps: the opening parenthesis here, each index with a space
      // before it, and the closing parenthesis in the last call. The three have to stay together
      // and in this order.
      say("  %d clip(s) carry a Pro Tools auto-assigned color (palette index", I(c.auto_palette_clips));
      for (std::int32_t index : n.auto_palette_indexes) say(" %d", index);
      say(")\n      whose clip shade has not been measured from Pro Tools. They are\n      left in "
          "their track's color rather than given a guessed one.\n");
    }
    if (c.colored_clips) {
      // The second number counts distinct indexes, not clips: 10 colored clips that share 3
      // indexes print 10 and 3, and appear in REAPER in 3 groups.
      say("  %d clip(s) carried a color, %d distinct Pro Tools palette\n", I(c.colored_clips),
          I(c.palette_indexes));
      say("      index(es). Clips sharing an index share a REAPER color, so\n");
      say("      the GROUPING is exact; the shade is as close as the palette\n");
      say("      allows.\n");
      if (c.lower_row_clips) {
        say("      %d of them carry a hand-picked palette color from the lower rows,\n      written "
            "as the palette swatch; Pro Tools draws a clip body paler\n      than its swatch, so "
            "these read stronger in REAPER than there.\n",
            I(c.lower_row_clips));
      }
      // Such an index has no known shade, but clips sharing it still have to look alike and differ
      // from the rest, so an invented color is used and the invention is stated openly.
      if (c.off_grid_clips) {
        say("      WARNING: %d clip(s) carry a palette index off the known\n      grid. They are "
            "given a distinct color so the grouping still\n      transfers, but the shade is "
            "invented. Please send the\n      session in.\n",
            I(c.off_grid_clips));
      }
      // The difference is the number of placements for which no converted clip was found: 12
      // placements and 10 colored clips leave 2. The comparison also keeps the subtraction from
      // going below zero when the counts are equal or reversed.
      if (c.colored_placements > c.colored_clips) {
        say("      NOTE: %d further colored placement(s) in the session matched\n      no converted "
            "clip and were not written. Those clips take their\n      track's color. Nothing is "
            "missing from the audio; if a clip\n      you colored comes out the wrong color, send "
            "the session in.\n",
            I(c.colored_placements - c.colored_clips));
      }
    }
    // Speaks of the Dark theme just when it gave at least one clip its shade, measured or derived.
    // The two forms differ in whether the theme was chosen with pt_theme 2, where a session older
    // than the theme gets an added remark, or follows from the session's version.
    if (f.dark_theme && (c.dark_measured || c.dark_derived)) {
      if (o.pt_theme == 2) {
        say("  Clip colors follow Pro Tools' Dark theme, as chosen (%d measured,\n      %d "
            "derived).%s\n",
            I(c.dark_measured), I(c.dark_derived),
            f.since_2020_11 ? "" : " This session predates the Dark theme (2020.11).");
      } else {
        say("  Clip colors follow Pro Tools' Dark theme (%d measured, %d derived),\n      the "
            "default for sessions from Pro Tools 2020.11 on. The theme\n      is not saved in the "
            "session; --pt-theme classic gives the pastels.\n",
            I(c.dark_measured), I(c.dark_derived));
      }
    } else if (f.since_2020_11 && o.pt_theme == 1) {
      // Said for sessions from 2020.11 on, where Dark would have been the default and the choice
      // changed something. For an older session the choice of Classic is not mentioned.
      say("  Clip colors follow Pro Tools' Classic theme, as chosen.\n");
    }
  }
  // 34-39: clip gain envelopes, VCA masters, wide tracks.
  if (c.clip_gain_envelopes) {
    say("  %d of them carried a clip gain ENVELOPE, written as REAPER\n      take volume envelopes. "
        "Points outside the clip are kept by\n      interpolating to its edge, as Pro Tools plays "
        "them.\n",
        I(c.clip_gain_envelopes));
  }
  // REAPER would join the stored points in its own way, so extra points are placed along a ramp to
  // follow the Pro Tools fader. The first number counts ramps, the second the points added for
  // them.
  if (c.clip_gain_ramps) {
    say("      %d clip gain ramp(s) follow Pro Tools' fader between their points:\n      %d points "
        "added along the way.\n",
        I(c.clip_gain_ramps), I(c.clip_gain_ramp_points));
  }
  // A warp moves the audio inside the clip. If the gain points kept their old times, a gain change
  // would fall on a different moment of the sound than in Pro Tools.
  if (c.clip_gain_warped) {
    say("      %d clip gain line(s) on clips with warp markers moved with the\n      audio, as Pro "
        "Tools plays them.\n",
        I(c.clip_gain_warped));
  }
  // Of two values that contradict each other, the length is trusted: a wrong step would misread
  // the entries after it as well, whereas a wrong point count affects one entry. The gain may
  // still be wrong, so this is a warning.
  if (c.clip_gain_count_mismatch) {
    say("  WARNING: %d clip gain entr(ies) state a point count that disagrees\n", I(c.clip_gain_count_mismatch));
    say("      with their own length. The length was used, because the walk to\n");
    say("      the next entry depends on it, but this session holds a variant of\n");
    say("      the clip gain table nobody has seen. The gain on those clips may\n");
    say("      be wrong. Please send the session in.\n");
  }
  if (c.vca_masters_alone) {
    say("  %d VCA master(s) lead no group: written as empty tracks in their\n      place, with their "
        "faders.\n",
        I(c.vca_masters_alone));
  }
  // Without this line the user may wonder why a track with no surround clip has more than two
  // channels. The width is kept because such a track can still pass on audio that other tracks
  // send to it.
  if (c.wide_tracks_kept) {
    say("  %d track(s) wider than stereo with no surround clip of their own (an\n      aux, a routing "
        "folder, an empty track) keep their channel count.\n",
        I(c.wide_tracks_kept));
  }
}

}  // namespace korrin::revreports
