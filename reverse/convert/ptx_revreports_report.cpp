/*
 * Writes the text report of a conversion, the closing console notes and the optional list of
 * parameter names. report_stage drives it: it points the console's report_text at a local string,
 * lets report_head, report_plugins and report_closing add to it in that order, and clears the
 * pointer again. report_plugins leaves the number of things needing attention in the facts, and
 * the summary line reads it afterwards, so the order matters. The finished text is wrapped once
 * and goes to the capture, to a file beside the project, or to both. A write that fails turns the
 * stage's answer false.
 */
#include "convert/ptx_revreports_report.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "base/ptx_revbuild.h"
#include "base/ptx_revreports_text.h"
#include "base/ptx_revutil_text.h"
#include "convert/ptx_revconv.h"
#include "convert/ptx_revconv_damage.h"
#include "convert/ptx_revconv_write.h"
#include "convert/ptx_revreports_summary.h"
#include "convert/ptx_revreports_usage.h"
#include "convert/ptx_revruns.h"
#include "platform/new_files.h"
#include "runtime/ptx_sysutil.h"

namespace korrin::revreports {

namespace {

using revutil::format;
using revutil::report_printf;
using summary_lists::I;
using summary_lists::sum;

// Takes the second form for exactly 1 and the third for everything else, 0 included, so an empty
// count reads "0 tracks". Callers pass verbs and pronouns through it as well as nouns: each word
// of a sentence that depends on the count needs its own call with the same n.
const char* pl(std::uint32_t n, const char* one, const char* many) { return n == 1 ? one : many; }

// A wrapped line of the report: at 72 columns, every line beginning with `prefix`.
void wrapped(const std::string& text, const std::string& prefix = std::string()) {
  wrap_text(prefix, text);
}

// Whether the session file breaks, and whether it is only cut short.
struct Damage {
  bool found = false;
  bool cut_short_only = false;
  std::uint32_t breaks = 0;
};
// A state without a session, or whose session records no break, gives the default record.
// report_head and report_damage both call this, so the note at the head and the paragraph under
// NEEDS A LOOK agree on the kind of damage.
Damage damage_of(const RevState& s) {
  Damage d;
  if (!s.session || !s.session->damage().found()) return d;
  d.found = true;
  d.cut_short_only = true;
  for (const SessionBreak& b : s.session->damage().breaks) {
    ++d.breaks;
    // Starts as true and can only fall: one break of another kind makes it false for good, and the
    // text then says damaged in place of incomplete. Two breaks, the first an EndMissing and the
    // second not, give breaks = 2 and cut_short_only = false.
    d.cut_short_only = d.cut_short_only && b.kind == SessionBreak::Kind::EndMissing;
  }
  return d;
}

// NEEDS A LOOK: a session converted past a break in its file says so first, as the console
// warned of it: where the file breaks and what was lost there, the blocks the decoders could not
// read, and what to do.
void report_damage(const RevState& s, std::int32_t& look) {
  const Damage d = damage_of(s);
  if (!d.found) return;
  const std::uint32_t k = d.breaks;
  if (d.cut_short_only) {
    wrapped("INCOMPLETE SESSION FILE - the session file is cut short, and the project holds what the file "
            "holds up to the point where it ends. Tracks, clips and automation after that point may be "
            "MISSING from the project. Re-copy the .ptx from the original and convert it again:",
            "  ");
  } else {
    wrapped(format("DAMAGED SESSION FILE - the session file breaks in %d %s, as a bad disk or a failed copy "
                   "leaves it, and the project holds what could be read around %s. What %s took is not in the "
                   "project, and tracks, clips, mixer settings and automation after %s may be MISSING or "
                   "wrong: check them against the session in Pro Tools. Convert a backup instead if you have "
                   "one -- the newest .ptx in the session's \"Session File Backups\" folder, or a copy from "
                   "another drive:",
                   I(k), pl(k, "place", "places"), pl(k, "it", "them"), pl(k, "the break", "each break"),
                   pl(k, "it", "them")),
            "  ");
  }
  // The paragraphs are worked out from the raw bytes of the session file together with its break
  // records, so the session has to stay loaded until the report is written.
  const std::vector<std::uint8_t>& bytes = s.session->bytes();
  for (const std::string& text : revconv::damage_paragraphs(s.session->damage(), bytes.data(), bytes.size(), &s.reading.lost_names))
    wrap_text("    ", text, "      ");
  for (const std::string& text : s.notes.damage_not_read) wrap_text("    ", "Not read: " + text + ".", "      ");
  if (const std::uint32_t lost = s.counts.alt_playlists_lost) {
    wrap_text("    ",
              format("%d alternate %s left out: the damaged part of the file held what ties %s to %s track.",
                     I(lost), pl(lost, "playlist", "playlists"), pl(lost, "it", "them"), pl(lost, "its", "their")),
              "      ");
  }
  // One point for the whole section, however many breaks and paragraphs it printed. The return at
  // the top leaves look untouched for an undamaged file.
  ++look;
}

}  // namespace

// One record for the whole process, made on the first call and shared by reference. It keeps what
// was put into it until a caller overwrites it, so code that fills it for a conversion has to set
// each field it relies on.
ReportFacts& facts() {
  static ReportFacts f;
  return f;
}

// Replaces the extension, but only a dot after the last separator counts as one: /a.b/song keeps
// its whole path and gives /a.b/song-quorvel-report.txt, while /a/song.rpp gives
// /a/song-quorvel-report.txt. Both kinds of slash are taken as separators on every platform. An
// empty output gives just the suffix.
std::string report_path(const std::string& output) {
  const std::size_t sep = output.find_last_of("/\\");
  const std::size_t dot = output.find_last_of('.');
  std::string stem = output;
  if (dot != std::string::npos && (sep == std::string::npos || dot > sep)) stem = output.substr(0, dot);
  return stem + "-quorvel-report.txt";
}

// Prints everything from the title block to the track list, reading the state and changing none of
// it. Many lines hang on a counter or an option, so a plain session gets a short head. Sentences
// of varying length go through wrapped, while text printed directly carries its own line breaks.
void report_head(const RevState& s, const RevOptions& o, const ReportFacts& f) {
  const RevCounts& c = s.counts;
  const RevNotes& n = s.notes;
  // 1-6: the title block.
  report_printf("quorvel conversion report\n=========================\n\n");
  // The release as --version and the usage summary name it, and as faltrix's report does.
  report_printf("made with   quorvel %s\n", revutil::kVersion);
  if (revutil::is_model_path(f.output_path.data(), f.output_path.size())) {
    report_printf("conversion  Pro Tools session (.ptx) to quorvel middle model (%s)\n", ".quorvel");
  } else {
    report_printf("conversion  Pro Tools session (.ptx) to REAPER project (.rpp)\n");
  }
  report_printf("converter   build %s\n", revutil::kBuild);
  const revutil::ConsoleState& console = revutil::console();
  if (!console.problem_kind.empty()) {
    report_printf("problem     %s: %s\n", console.problem_kind.c_str(), console.problem_detail.c_str());
  }
  report_printf("\n");
  // 7-12: the session.
  report_printf("source   %s\n", o.input.c_str());
  if (s.check) {
    report_printf("output   (not written: %s)\n", "this was a check");
  } else {
    report_printf("output   %s\n", f.output_path.c_str());
  }
  // A depth of 0 means not known and leaves the part out altogether. Otherwise it brings its own
  // leading comma, as the timecode part does, so the session line reads well with either one
  // missing: 32 with float_audio gives ", 32-bit float".
  const std::string depth =
      f.bit_depth != 0 ? format(", %d-bit%s", f.bit_depth, f.float_audio ? " float" : "") : std::string();
  const std::string tc = f.timecode_name.empty() ? std::string() : format(", %s", f.timecode_name.c_str());
  const long long rate = s.session_rate > 0 ? static_cast<long long>(s.session_rate) : 48000;
  // A version byte of 12 gets " or later" unless the saved-by record itself says year 12: byte 12
  // with year 2023 prints "Pro Tools 12 or later", byte 12 with year 12 prints "Pro Tools 12". The
  // tempo map is mentioned from two entries on, since a single entry is no change of tempo.
  report_printf("session  Pro Tools %d%s, %lld Hz%s%s, %g BPM%s\n", f.version_byte,
                f.version_byte == 12 && s.saved_by.year != 12 ? " or later" : "", rate, depth.c_str(),
                tc.c_str(), s.tempo, s.tempo_map.size() >= 2 ? " (tempo map)" : "");
  if (f.audio_kind == 3) report_printf("audio    WAV files\n");
  if (f.audio_kind == 4) report_printf("audio    AIFF files\n");
  // start_frames is a bare count of frames that needs fps and drop to become a time, so a session
  // without a timecode gets no start line, nor the remark on the drop-frame ruler nested in it.
  if (!f.timecode_name.empty()) {
    report_printf("start    %s\n", revutil::timecode_text(f.start_frames, f.fps, f.drop).c_str());
    if (!f.drop_name.empty()) {
      report_printf("         (REAPER has no %s drop-frame ruler: the project's ruler\n         runs at %s "
                    "non-drop)\n",
                    f.drop_name.c_str(), f.drop_name.c_str());
    }
  }
  // The note needs both a year above 0 and a version that is not among the tested ones; without a
  // year there is no saved-by version to compare, and nothing is said.
  if (s.saved_by.year > 0 && !revutil::tested_version(s.saved_by.version)) {
    report_printf("note     This session was saved by Pro Tools %s, a version quorvel\n         has not "
                  "been tested with yet; it is tested with Pro Tools\n         %s. Check the project "
                  "against\n         Pro Tools before relying on the conversion. To help quorvel\n         "
                  "support this version, send this report and the session file\n         to %s.\n",
                  s.saved_by.version.c_str(), revutil::kTestedVersions, revutil::support_address());
  }
  // A session converted past a break in its file says so at its head; NEEDS A LOOK says where.
  if (const Damage d = damage_of(s); d.found && d.cut_short_only) {
    report_printf("note     THIS SESSION FILE LOOKS INCOMPLETE: it was converted as far as\n         it goes. "
                  "NEEDS A LOOK below says where it ends and what may\n         be missing.\n");
  } else if (d.found) {
    report_printf("note     THIS SESSION FILE IS DAMAGED: it was converted as far as it\n         reads. "
                  "NEEDS A LOOK below says where it breaks and what was\n         lost there.\n");
  }
  report_printf("\n");
  // 14-15: the counts.
  // The tracks the project holds, as the console counts them: the MIDI and instrument tracks,
  // the video tracks, and the rest (audio, aux, master fader and return tracks).
  std::uint32_t midi = 0;
  for (const WrittenTrack& t : f.tracks) midi += t.midi;
  // An output_tracks lower than the tracks counted here is raised to them, which keeps the
  // unsigned subtraction on the next line from wrapping. With output_tracks 3, midi 3 and one
  // video track the total becomes 4 and audio 0; taking 3 directly would make 3 - 3 - 1 come out
  // as 4294967295.
  const std::uint32_t tracks = std::max(c.output_tracks, midi + c.video_tracks);
  const std::uint32_t audio = tracks - midi - c.video_tracks;
  const std::string video = c.video_tracks > 0 ? format(", %d video", I(c.video_tracks)) : std::string();
  report_printf("%d %s (%d audio/aux, %d instrument%s), %d %s, %d %s\n", I(tracks), pl(tracks, "track", "tracks"),
                I(audio), I(midi), video.c_str(), I(c.clips_written), pl(c.clips_written, "clip", "clips"),
                I(c.midi_notes), pl(c.midi_notes, "MIDI note", "MIDI notes"));
  // The tracks that receive sends are among those.
  if (c.return_tracks > 0) {
    report_printf("including %d send-return bus %s\n", I(c.return_tracks), pl(c.return_tracks, "track", "tracks"));
  }
  // 16: the head's notes.
  if (c.frozen_kept) {
    wrapped(format("%d frozen %s delivered FROZEN (Keep frozen tracks frozen is on). In REAPER, Track > "
                   "Unfreeze restores the source and plug-ins",
                   I(c.frozen_kept), pl(c.frozen_kept, "track is", "tracks are")));
  }
  if (c.solo_muted_tracks) {
    const std::uint32_t k = c.solo_muted_tracks;
    wrapped(format("%d %s soloed AND muted in Pro Tools %s muted with %s solo off (REAPER would play a "
                   "soloed track through its mute)%s",
                   I(k), pl(k, "track", "tracks"), pl(k, "arrives", "arrive"), pl(k, "its", "their"),
                   n.solo_track_added ? "; an empty soloed track, \"Pro Tools solo (the soloed tracks were "
                                        "muted)\", keeps the rest silent"
                                      : ""));
  }
  // The sentence speaks of each frozen track as unfrozen, so a single track that was kept frozen
  // would make it untrue and is enough to silence it.
  if (c.freeze_records_left && c.frozen_kept == 0) {
    wrapped(format("each frozen track is converted UNFROZEN: the original audio, with the plug-ins live "
                   "and editable (%d internal freeze %s left out)",
                   I(c.freeze_records_left), pl(c.freeze_records_left, "record", "records")));
  }
  if (c.clip_effect_clips) {
    wrapped(format("Clip Effects on %d %s written as take FX with REAPER's own plug-ins (EQ and filters are "
                   "exact; dynamics are close but not identical)",
                   I(c.clip_effect_clips), pl(c.clip_effect_clips, "clip is", "clips are")));
  }
  if (c.midi_notes_muted) {
    report_printf("%d MIDI %s muted in Pro Tools %s muted in REAPER\n", I(c.midi_notes_muted),
                  pl(c.midi_notes_muted, "note", "notes"), pl(c.midi_notes_muted, "arrives", "arrive"));
  }
  if (o.keep_inaudible_midi) {
    wrapped(format("\"Play MIDI notes Pro Tools silences\" is on: %d MIDI %s that Pro Tools does not play "
                   "(outside a clip's boundary) %s written unmuted",
                   I(c.midi_events_outside), pl(c.midi_events_outside, "event", "events"),
                   pl(c.midi_events_outside, "is", "are")));
  }
  // With the option on, the sentence appears even for 0 notes, so the setting is on record;
  // without it, a line is printed only for a nonzero count. Both branches report the same counter.
  if (o.truncate_midi_to_clip) {
    wrapped(format("\"Cut MIDI notes at clip edge\" is on: %d %s that Pro Tools plays past a clip edge %s "
                   "cut at that edge",
                   I(c.notes_past_clip), pl(c.notes_past_clip, "note", "notes"),
                   pl(c.notes_past_clip, "is", "are")));
  } else if (c.notes_past_clip) {
    // Every MIDI item is as long as its clip, so a note that rings past the clip's edge in Pro
    // Tools ends there in REAPER.
    wrapped(format("%d MIDI %s that Pro Tools plays past a clip edge %s cut at that edge: each item is as "
                   "long as its clip, and %s %s whole length in it",
                   I(c.notes_past_clip), pl(c.notes_past_clip, "note", "notes"),
                   pl(c.notes_past_clip, "is", "are"), pl(c.notes_past_clip, "the note keeps", "the notes keep"),
                   pl(c.notes_past_clip, "its", "their")));
  }
  if (o.no_stand_ins) {
    const std::uint32_t k = c.standins_left;
    // The short message needs both counters at 0. One-sided Trim polarity is counted apart from
    // the plug-ins, so k can be 0 while a Trim track still calls for the longer sentence.
    if (k == 0 && c.trim_one_side_tracks == 0) {
      report_printf("\"Replace Avid plug-ins with REAPER's\" is off; no Avid plug-in in this\nsession had a "
                    "REAPER stand-in\n");
    } else {
      wrapped(format("\"Replace Avid plug-ins with REAPER's\" is off: %d Avid %s left as %s instead of "
                     "REAPER's own%s",
                     I(k), pl(k, "plug-in is", "plug-ins are"),
                     pl(k, "a named, switched-off slot", "named, switched-off slots"),
                     c.trim_one_side_tracks ? "; one-sided Trim polarity is not carried" : ""));
    }
  }
  if (c.standin_plugins) {
    const std::uint32_t k = c.standin_plugins;
    wrapped(format("%d Avid %s written as REAPER's own %s (%s; the EQ is exact in design, and dynamics are "
                   "close but not identical)",
                   I(k), pl(k, "plug-in is", "plug-ins are"), pl(k, "equivalent", "equivalents"),
                   pl(k, "a stand-in", "stand-ins")));
    if (c.eq3_one_pole) {
      const std::uint32_t e = c.eq3_one_pole;
      wrapped(format("%d EQ3 high-pass or low-pass %s set to 6 or 18 dB/oct %s REAPER's Simple 1-Pole "
                     "Filter for 6 dB/oct of the slope, in the slot after the ReaEQ and named for the EQ3 "
                     "filter (ReaEQ has no 6 dB/oct filter)",
                     I(e), pl(e, "filter", "filters"), pl(e, "uses", "use")));
    }
  }
  if (o.no_track_colors) {
    report_printf("\"Leave out track colors\" is on: tracks are in REAPER's default color\n");
  }
  if (o.no_clip_colors) {
    const std::uint32_t k = c.clip_colors_dropped;
    wrapped(format("\"Leave out clip colors\" is on: %d %s that would carry a color %s in %s track's color "
                   "instead",
                   I(k), pl(k, "clip", "clips"), pl(k, "is", "are"), pl(k, "its", "their")));
  }
  if (!n.vst3_kept.empty()) {
    std::string list;
    bool first = true;
    for (const auto& [name, count] : n.vst3_kept) {
      // The separator is part of the formatted entry, so the 159-byte limit covers it together
      // with the name and the count. An overlong plug-in name loses its tail, the count included,
      // and does not crowd out the names after it.
      list += revutil::cut_bytes(format("%s%s x%d", first ? "" : ", ", revutil::line_safe_text(name).c_str(), I(count)),
                                 159);
      first = false;
    }
    const std::uint32_t k = sum(n.vst3_kept);
    wrapped(format("--prefer-vst2: %d %s kept on %s VST3 build so that %s settings carry: %s. %s VST2 %s "
                   "settings in a form this version cannot yet write",
                   I(k), pl(k, "plug-in is", "plug-ins are"), pl(k, "its", "their"), pl(k, "its", "their"),
                   list.c_str(), pl(k, "Its", "Their"), pl(k, "build keeps", "builds keep")));
  }
  if (c.kontakt_instances > 0) {
    const std::uint32_t k = c.kontakt_instances;
    const std::string name = revutil::strip_paren_suffixes(n.kontakt_installed);
    if (n.kontakt_as_7) {
      wrapped(format("Kontakt: %d %s written for %s, the Kontakt installed on this computer. Pro Tools saved "
                     "%s with Kontakt 6, and %s written in the form Kontakt 7 reads. %s itself is untested, "
                     "so check that each instrument loads",
                     I(k), pl(k, "instance is", "instances are"), name.c_str(), pl(k, "it", "them"),
                     pl(k, "it is", "they are"), name.c_str()));
    } else {
      wrapped(format("Kontakt: %d %s written for %s, the Kontakt installed on this computer. Pro Tools saved "
                     "%s with Kontakt 6; %s plays %s settings unchanged",
                     I(k), pl(k, "instance is", "instances are"), name.c_str(), pl(k, "it", "them"),
                     name.c_str(), pl(k, "its", "their")));
    }
  }
  if (!n.master_fader_name.empty()) {
    if (n.master_as_track) {
      report_printf("Pro Tools' master fader \"%s\" is written as the track \"%s (Pro Tools master fader)\"\n",
                    revutil::line_safe_text(n.master_fader_name).c_str(),
                    revutil::line_safe_text(n.master_track_name).c_str());
    } else {
      report_printf("Pro Tools' master fader \"%s\" is written as REAPER's master track\n",
                    revutil::line_safe_text(n.master_fader_name).c_str());
    }
  }
  // 17: TRACK LIST.
  report_printf("\nTRACK LIST (Pro Tools edit-window order)\n");
  report_printf("  %-3s %-34s %5s %5s %3s\n", "#", "name", "clips", "notes", "fx");
  int row = 0;
  for (const WrittenTrack& t : f.tracks) {
    // The insert counts are keyed by the Pro Tools name where the track has one. An alternate
    // playlist has no second name, so its own name is the key. A track that is not in the map
    // shows 0; find is used because f is const and a lookup must not add an entry.
    const auto it = f.inserts_by_track.find(t.second_name.empty() ? t.name : t.second_name);
    const std::uint32_t fx = it == f.inserts_by_track.end() ? 0 : it->second;
    // A video track, or a track the master fader is written as, says what it is.
    const bool empty = t.clips == 0 && t.notes == 0 && fx == 0;
    // A kind is shown whenever there is one and absorbs the empty mark: a video track without
    // clips, notes or inserts gives "   (video, empty)", and with two clips "   (video)". A track
    // without a kind is marked only when all three figures are 0.
    const std::string mark = !t.kind.empty() ? "   (" + t.kind + (empty ? ", empty)" : ")")
                             : empty         ? std::string("   (empty)")
                                             : std::string();
    // The name is cut and padded to 34 before printing, the width of the name column in the
    // heading, so the figures stay in line after a long name.
    report_printf("  %-3d %s %5d %5d %3d%s\n", ++row, revutil::cut_pad(t.name, 34).c_str(), I(t.clips),
                  I(t.notes), I(fx), mark.c_str());
  }
  // Stereo tracks split onto two mono aux tracks, one side each.
  for (const std::string& split : n.split_side_sends)
    wrapped("Split into sides: " + split + ". The stereo track's send feeds one mono aux track with each "
            "side, as in Pro Tools: each aux track receives its own channel of the track and plays it at "
            "its fader and pan.",
            "  ");
}

// Prints the list of inserts, the plug-in totals, the installation advice and NEEDS A LOOK, and
// leaves the number of points raised in f.needs_look, the one field it changes. The figures come
// from two sources: the outcomes hold one entry per insert, while the named lists in the notes
// hold a count per plug-in name.
void report_plugins(const RevState& s, ReportFacts& f) {
  const RevCounts& c = s.counts;
  const RevNotes& n = s.notes;
  const std::string support = revutil::support_address();
  // EVERY PLUG-IN.
  if (!f.outcomes.empty()) {
    // S, D and X share out the outcomes by status 0, status 1 and the rest, so their sum is the
    // total. M and L overlap with them: L repeats the status 6 entries already in X, and M takes
    // the inserts marked not installed under the other statuses. Statuses 0, 1, 3 and 6 give S =
    // 1, D = 1, X = 2 and L = 1.
    std::uint32_t S = 0, D = 0, X = 0, M = 0, L = 0;
    for (const PluginOutcome& p : f.outcomes) {
      (p.status == 0 ? S : p.status == 1 ? D : X) += 1;
      if (p.status != 6 && p.not_installed) ++M;
      if (p.status == 6) ++L;
    }
    const std::uint32_t total = static_cast<std::uint32_t>(f.outcomes.size());
    report_printf("\nEVERY PLUG-IN, AND WHAT HAPPENED TO IT\n");
    report_printf("  %d %s: %d arrived with %s Pro Tools settings, %d %s inserted\n  at the plug-in's own "
                  "defaults, %d could not be inserted.\n",
                  I(total), pl(total, "instance", "instances"), I(S), pl(S, "its", "their"), I(D),
                  pl(D, "was", "were"), I(X));
    if (M == 1) {
      report_printf("  1 is marked (not installed): its settings WERE written, and it\n  loads as soon as that "
                    "plug-in is installed for REAPER.\n");
    } else if (M > 1) {
      report_printf("  %d are marked (not installed): their settings WERE written, and\n  they load as soon as "
                    "those plug-ins are installed for REAPER.\n",
                    I(M));
    }
    if (L == 1) {
      report_printf("  1 is not installed for REAPER on this computer and was left out,\n  as asked.\n");
    } else if (L > 1) {
      report_printf("  %d are not installed for REAPER on this computer and were left\n  out, as asked.\n", I(L));
    }
    report_printf("\n  key:  [settings]  arrived with its Pro Tools settings\n        [defaults]  inserted at the "
                  "plug-in's own defaults; the line gives the reason\n        [dropped ]  not inserted; the "
                  "line gives the reason\n\n");
    std::string heading;
    for (const PluginOutcome& p : f.outcomes) {
      // The heading is printed when the track differs from the previous entry's, so the outcomes
      // are expected in track order; a track that comes back later gets a second heading. Entries
      // with an empty track name at the very start get none.
      if (p.track != heading) {
        report_printf("  %s\n", revutil::line_safe_text(p.track).c_str());
        heading = p.track;
      }
      const char* mark = p.status == 0 ? "[settings]" : p.status == 1 ? "[defaults]" : "[dropped ]";
      report_printf("    %2d %s %s", p.slot, mark, revutil::cut_pad(p.plugin, 26).c_str());
      if (p.auto_points) {
        report_printf("  %d %s", I(p.auto_points), pl(p.auto_points, "automation point", "automation points"));
      }
      // Status 6 was left out for this very cause, so the remark is kept for the other statuses,
      // where being absent from this computer is additional news.
      if (p.not_installed && p.status != 6) report_printf("  (not installed for REAPER on this computer)");
      // The reason explains why the defaults were used or the plug-in was dropped; for status 0 it
      // is withheld even when one is set.
      if (!p.reason.empty() && p.status != 0) report_printf("  - %s", p.reason.c_str());
      report_printf("\n");
    }
  }
  // PLUG-INS.
  const std::uint32_t found = sum(n.plugins_found);
  // Taken from the outcomes with the same function that gives written= in report_stage's summary
  // line, so that the report and the summary show the same figure.
  const std::uint32_t with_settings = count_plugins_with_settings(f.outcomes);
  report_printf("\nPLUG-INS\n");
  report_printf("  %d %s found, %d written with %s settings\n", I(found), pl(found, "instance", "instances"),
                I(with_settings), pl(with_settings, "its", "their"));
  for (const auto& [name, count] : n.plugins_found) {
    report_printf("    %s x%d%s\n", revutil::pad(name, 24).c_str(), I(count), codes_after(n, name).c_str());
  }
  // Holds pointers into f.vst3_code_ids, so that vector must not change until the list has been
  // printed.
  std::vector<const std::string*> unlisted;
  for (const std::string& name : f.vst3_code_ids) {
    if (!f.reaper_plugins.count(name)) unlisted.push_back(&name);
  }
  if (!unlisted.empty()) {
    std::string joined;
    // width is the column reached, starting at the four blanks of the indent. Before each later
    // name the two bytes of ", " are added, and the line is broken when the name would pass 72: at
    // 60, a name of 15 bytes gives 77 and moves to a new line, which then stands at 19, while one
    // of 8 gives 70 and stays. A single name longer than a line is not split.
    std::size_t width = 4;
    for (std::size_t i = 0; i < unlisted.size(); ++i) {
      const std::string& name = *unlisted[i];
      if (i > 0) {
        width += 2;
        if (width + name.size() > 72) {
          joined += ",\n    ";
          width = 4;
        } else {
          joined += ", ";
        }
      }
      joined += name;
      width += name.size();
    }
    const std::uint32_t k = static_cast<std::uint32_t>(unlisted.size());
    report_printf("\n");
    wrapped(format("%d %s not in REAPER's plug-in list on this computer %s written with the VST3 ID that %s "
                   "codes in Pro Tools give. If REAPER shows %s as not found, scan for new plug-ins in "
                   "REAPER's preferences and convert the session again:",
                   I(k), pl(k, "plug-in", "plug-ins"), pl(k, "was", "were"), pl(k, "its", "their"),
                   pl(k, "this plug-in", "one")),
            "  ");
    report_printf("    %s\n", joined.c_str());
  }
  if (found > 0) {
    report_printf(
        "\n  WHAT REAPER NEEDS INSTALLED, AND WHAT IT DOES NOT\n    Pro Tools does not need to be installed "
        "for this conversion, and\n    neither do the AAX plug-ins: the converter read the session file.\n"
        "    REAPER is different. It cannot load an AAX, so every plug-in\n    listed above must also be "
        "installed on this computer as a VST,\n    VST2 or VST3. Most makers include these versions in the "
        "same\n    installer, under the same license, with the VST or VST3 option\n    selected.\n\n    IF "
        "A PLUG-IN IS MISSING that should be installed, check REAPER\n    before concluding that the "
        "conversion failed:\n      1. Click any insert slot in the project and search for the\n         "
        "plug-in by name.\n      2. If the plug-in is NOT in the list, REAPER does not have it.\n         "
        "Install the VST or VST3 version from the maker or, if it IS\n         installed, have REAPER scan "
        "again:\n         Options > Preferences > Plug-ins > VST > Re-scan\n         (\"Clear cache and "
        "re-scan\" if a plain re-scan finds\n         nothing). In either case the settings are already in "
        "this\n         project, and they appear as soon as REAPER can see the\n         plug-in.\n      3. "
        "If the plug-in IS in the list and still did not transfer,\n         the fault lies in the "
        "conversion. Send THIS FILE to\n         %s and name the plug-in. Nothing else\n         is "
        "required.\n\n    IF REAPER CRASHES OR HANGS while opening the project, a plug-in\n    is the usual "
        "cause. Open the project again with File > Open\n    project and select \"Open with FX offline "
        "(recovery mode)\" (or\n    answer Yes when REAPER offers to load the project with all FX\n    "
        "offline), then bring the plug-ins back online one at a time to\n    find the one that fails.\n",
        support.c_str());
    // Without REAPER's plug-in list, a missing "not installed" mark proves nothing, so the report
    // says that the check could not be made.
    if (!f.plugin_list_found) {
      report_printf("    This conversion could not check which of these plug-ins are\n    installed: REAPER's "
                    "plug-in list was not found on this computer.\n    REAPER writes that list when it "
                    "scans plug-ins. Open REAPER once,\n    then check the session again, and the missing "
                    "plug-ins are named\n    exactly.\n");
    }
  }
  // NEEDS A LOOK.
  std::int32_t look = 0;
  report_printf("\nNEEDS A LOOK\n");
  // Each block below that finds something adds to look, and the final line that nothing needs
  // attention is printed only at 0. A new block has to do the same, or the report would contradict
  // itself.
  report_damage(s, look);
  if (!n.missing_audio_names.empty()) {
    const std::uint32_t k = static_cast<std::uint32_t>(n.missing_audio_names.size());
    std::string* report = revutil::console().report_text;
    // Remembers where this paragraph begins, so that only its own bytes are turned back later. The
    // folder name is written with byte 1 in place of its blank, which keeps the wrapping from
    // breaking the line inside "Audio Files". An octal escape ends after three digits, so the F
    // that follows is not swallowed by it.
    const std::size_t from = report ? report->size() : 0;
    wrapped(format("MISSING AUDIO - %d audio %s the session lists %s not in the \"Audio\001Files\" folder or "
                   "beside it. %s written all the same, pointing to that folder, and REAPER searches for %s "
                   "when the project opens:",
                   I(k), pl(k, "file", "files"), pl(k, "is", "are"),
                   pl(k, "An item that plays the file is", "Each item that plays one is"),
                   pl(k, "the file", "the missing files")),
            "  ");
    // Has to follow the wrapping: restored earlier, the blank would again be a place to break the
    // line. Without a report string there is nothing to restore.
    if (report) {
      for (std::size_t i = from; i < report->size(); ++i) {
        if ((*report)[i] == '\001') (*report)[i] = ' ';
      }
    }
    for (const std::string& name : n.missing_audio_names)
      report_printf("    %s\n", revutil::line_safe_text(name).c_str());
    ++look;
  }
  // The list of left-out plug-ins holds what each name needs and no count, so the instances for
  // the total are counted here from the outcomes.
  std::uint32_t status6 = 0;
  for (const PluginOutcome& p : f.outcomes) status6 += p.status == 6;
  // P covers the plug-in kinds and O the other elements. Each part of these two conditions has a
  // block below and a term in T; a new kind has to be added in all three places, or it could be
  // missing from the text or from the total.
  const bool P = !n.aax_only.empty() || !n.not_recognized.empty() || !n.not_matched.empty() ||
                 !n.placed_offline.empty() || !n.skipped_no_state.empty() || !n.not_installed_left_out.empty();
  const bool O = !n.odd_strips.empty() || c.key_inputs_unresolved != 0 || c.fade_records_odd != 0 ||
                 c.unmatched_tracks != 0 || !f.not_converted.empty();
  if (P || O) {
    // Adds up instances for plug-ins and single elements for strips, key inputs, fades and tracks,
    // but kinds for not_converted: one AAX-only plug-in used twice and one unconverted kind that
    // names five tracks give 2 + 1 = 3.
    const std::uint32_t T = sum(n.aax_only) + sum(n.not_recognized) + sum(n.not_matched) + sum(n.placed_offline) +
                            sum(n.skipped_no_state) + status6 + static_cast<std::uint32_t>(n.odd_strips.size()) +
                            c.key_inputs_unresolved + c.fade_records_odd + c.unmatched_tracks +
                            static_cast<std::uint32_t>(f.not_converted.size());
    wrapped(format("NOT WRITTEN - %d %s within the session %s not in the project. Each kind is listed once",
                   I(T), pl(T, "element", "elements"), pl(T, "is", "are")),
            "  ");
    // H indents a heading and E its entries. When there are plug-in kinds, their subheading takes
    // the four-blank level and everything under it moves two blanks in; the other elements then
    // keep the deeper level under a subheading of their own.
    const char* H = "    ";
    const char* E = "      ";
    if (P) {
      report_printf("    Plug-ins, each also listed under EVERY PLUG-IN above:\n");
      H = "      ";
      E = "        ";
    }
    const auto entries = [&](const RevTextCounts& m) {
      for (const auto& [name, count] : m)
        report_printf("%s%s x%d%s\n", E, revutil::pad(name, 24).c_str(), I(count), codes_after(n, name).c_str());
    };
    if (!n.aax_only.empty()) {
      report_printf("%sAAX ONLY - no VST or VST3 version of these plug-ins exists, so no\n%sconverter can "
                    "transfer them. Print or commit the tracks that use\n%sthem in Pro Tools:\n",
                    H, H, H);
      entries(n.aax_only);
      // A counts the instances whose plug-in is also named in plugins_processing. With two names
      // used 3 and 2 times, and only the first processing audio, A is 3 and N is 5, so the remark
      // about the others is added. At A = N that remark is dropped, and at A = 0 the mix is called
      // unaffected.
      std::uint32_t A = 0;
      for (const auto& [name, count] : n.aax_only) {
        if (n.plugins_processing.count(name)) A += count;
      }
      const std::uint32_t N = sum(n.aax_only);
      if (A > 0) {
        report_printf("%s%d of these processed audio, so that part of the mix\n%sis not carried.%s\n", E, I(A), E,
                      A < N ? " The others did not affect the sound." : "");
      } else {
        report_printf("%sNone of these processed audio: the mix is unaffected.\n", E);
      }
      ++look;
    }
    if (!n.not_recognized.empty()) {
      report_printf("%snot recognized. An Avid stock plug-in is AAX only and cannot\n%sbe transferred by any "
                    "converter. Any other can be added: send\n%sthis report to %s and name the plug-in:\n",
                    H, H, H, support.c_str());
      entries(n.not_recognized);
      ++look;
    }
    if (!n.not_matched.empty()) {
      report_printf("%snot matched to a REAPER plug-in. The session names them, but no\n%sREAPER build of them "
                    "was found on this computer: install or scan\n%sit in REAPER and convert again, or teach it to "
                    "this program with\n%s--learn and the code in brackets:\n",
                    H, H, H, H);
      entries(n.not_matched);
      ++look;
    }
    if (!n.placed_offline.empty()) {
      report_printf("%splaced OFFLINE - named, settings not carried (reasons given above):\n", H);
      entries(n.placed_offline);
      ++look;
    }
    if (!n.skipped_no_state.empty()) {
      report_printf("%sno transferable settings stored by Pro Tools:\n", H);
      entries(n.skipped_no_state);
      ++look;
    }
    if (!n.not_installed_left_out.empty()) {
      report_printf("%sNOT installed for REAPER on this computer, and LEFT OUT as asked\n%s(to keep them, "
                    "install them and convert again):\n",
                    H, H);
      for (const auto& [name, needs] : n.not_installed_left_out) {
        report_printf("%s%s needs %s\n", E, revutil::pad(name, 24).c_str(), needs.c_str());
      }
      ++look;
    }
    // Needed only when both groups are present, to close the plug-in group; with O alone the
    // elements follow the NOT WRITTEN line directly.
    if (P && O) report_printf("    Other elements:\n");
    if (!n.odd_strips.empty()) {
      const std::uint32_t k = static_cast<std::uint32_t>(n.odd_strips.size());
      report_printf("%s%d mixer %s of an unrecognized width (pan not converted):\n", H, I(k), pl(k, "strip", "strips"));
      for (const std::string& name : n.odd_strips) report_printf("%s%s\n", E, revutil::line_safe_text(name).c_str());
      ++look;
    }
    if (c.key_inputs_unresolved) {
      report_printf("%s%d sidechain key %s could not be resolved\n", H, I(c.key_inputs_unresolved),
                    pl(c.key_inputs_unresolved, "input", "inputs"));
      ++look;
    }
    // The number comes from a counter and the names from a separate list, so the lines below may
    // be fewer than the number says, or none.
    if (c.fade_records_odd) {
      report_printf("%s%d fade %s not understood\n", H, I(c.fade_records_odd),
                    pl(c.fade_records_odd, "record was", "records were"));
      for (const std::string& lost : n.lost_fades) report_printf("%s%s\n", E, revutil::line_safe_text(lost).c_str());
      ++look;
    }
    if (c.unmatched_tracks) {
      report_printf("%s%d %s no strip row (appended at the end)\n", H, I(c.unmatched_tracks),
                    pl(c.unmatched_tracks, "track matched", "tracks matched"));
      ++look;
    }
    // Here each kind of element raises look by itself, and a kind without names still prints its
    // heading.
    for (const auto& [element, names] : f.not_converted) {
      report_printf("%s%s, not converted by this build of morvent:\n", H, element.c_str());
      for (const std::string& name : names) report_printf("%s%s\n", E, revutil::line_safe_text(name).c_str());
      ++look;
    }
  }
  // Stands outside NOT WRITTEN and its total because the settings of these plug-ins are in the
  // project; what is absent is the plug-in itself on this computer.
  if (!n.not_installed.empty()) {
    const std::uint32_t k = static_cast<std::uint32_t>(n.not_installed.size());
    wrapped(format("NOT INSTALLED - %d %s in the session %s installed in Pro Tools but NOT for REAPER on this "
                   "computer. %s, and %s once installed:",
                   I(k), pl(k, "plug-in", "plug-ins"), pl(k, "is", "are"),
                   pl(k, "Its settings were written", "Their settings were written"),
                   pl(k, "the plug-in loads", "each loads")),
            "  ");
    for (const auto& [name, needs] : n.not_installed) {
      report_printf("    %s needs %s\n", revutil::pad(name, 24).c_str(), needs.c_str());
    }
    ++look;
  }
  // Collects the inserts written with their settings. An unlinked multi-mono insert that was
  // dropped or left at its defaults already has its line in the plug-in list, and the sentence
  // about channel 1's settings would not be true of it.
  std::set<std::int64_t> written_ids;
  for (const PluginOutcome& p : f.outcomes) {
    if (p.status == 0) written_ids.insert(p.insert_id);
  }
  std::vector<const std::string*> changed;
  // multi_mono_unlinked and multi_mono_ids run in parallel by index, so both must be filled in the
  // same order. The loop ends with the shorter one, and a name without an identity is passed over.
  for (std::size_t i = 0; i < n.multi_mono_unlinked.size() && i < f.multi_mono_ids.size(); ++i) {
    if (written_ids.count(f.multi_mono_ids[i])) changed.push_back(&n.multi_mono_unlinked[i]);
  }
  // The names written with a blank in place of a byte that no REAPER line can hold.
  const std::set<std::string>& renamed = revutil::line_safe_names();
  if (!changed.empty() || !renamed.empty()) {
    report_printf("  WRITTEN DIFFERENTLY\n");
    wrapped("These elements of the session are in the project in a changed form. Each is listed once", "  ");
  }
  if (!changed.empty()) {
    const std::uint32_t k = static_cast<std::uint32_t>(changed.size());
    report_printf("    %d unlinked multi-mono %s: only channel 1's settings\n    were written. Check %s by "
                  "hand:\n",
                  I(k), pl(k, "instance", "instances"), pl(k, "this instance", "these instances"));
    for (const std::string* name : changed) report_printf("      %s\n", revutil::line_safe_text(*name).c_str());
    ++look;
  }
  if (!renamed.empty()) {
    const std::uint32_t k = static_cast<std::uint32_t>(renamed.size());
    report_printf("    %d %s from the session held a byte that no REAPER line can\n    hold (a byte 0, a tab or "
                  "a line break), written as a blank:\n",
                  I(k), pl(k, "name", "names"));
    for (const std::string& name : renamed) report_printf("      %s\n", revutil::line_safe_text(name).c_str());
    ++look;
  }
  if (changed.empty() && renamed.empty() && look == 0) {
    report_printf("  nothing - everything in this session was carried across\n");
  }
  // Stored last, after each block has had its chance to count; report_stage reads it for
  // needs_look= in the summary line.
  f.needs_look = look;
}

// Ends the report with the audio located by name, the video and surround tracks, and the privacy
// text. It leaves needs_look alone: what it says about these tracks explains how they arrived and
// does not count as a point to look at.
void report_closing(const RevState& s, const RevOptions& o, const ReportFacts& f) {
  const RevCounts& c = s.counts;
  const RevNotes& n = s.notes;
  const std::string support = revutil::support_address();
  // 1: AUDIO LOCATED BY NAME.
  if (!o.media_notes.empty()) {
    report_printf("\nAUDIO LOCATED BY NAME\n");
    for (const std::string& note : o.media_notes) wrap_text("  ", note, "    ");
  }
  // 2: PICTURE AND WIDE TRACKS.
  const bool video = c.video_tracks > 0;
  if (video || c.surround_folded > 0 || !n.odd_strips.empty()) {
    report_printf("\nPICTURE AND WIDE TRACKS\n");
    if (video) {
      const std::uint32_t t = c.video_tracks, m = c.video_items;
      wrapped(format("%d video %s and %d video %s were written. Position, length, source offset, name and "
                     "clip color are the session's own, in frames, so a split picture arrives as the same two "
                     "pieces on the same track, the second starting where it was cut.",
                     I(t), pl(t, "track", "tracks"), I(m), pl(m, "item", "items")),
              "  ");
      if (c.video_tracks_muted) {
        const std::uint32_t k = c.video_tracks_muted;
        wrapped(format("%d video %s not the one Pro Tools plays and %s muted, so REAPER's video window shows "
                       "the same picture. Unmute %s to see its picture.",
                       I(k), pl(k, "track is", "tracks are"), pl(k, "is", "are"), pl(k, "the track", "a track")),
                "    ");
      }
      // At 0 the paragraph is left out; otherwise the value itself is printed as the number of
      // video tracks, so it has to hold that number and not just a yes.
      if (c.video_active_unresolved) {
        report_printf("    None of the %d video tracks is muted: this build could not\n    tell from the session "
                      "which one Pro Tools plays. REAPER's\n    video window shows the lowest video track with "
                      "a clip at\n    each moment. Mute the other video tracks in REAPER to see\n    only the "
                      "picture Pro Tools plays.\n",
                      I(c.video_active_unresolved));
      }
      // A rate of 0 prints nothing. Three decimals are what it takes to show 23.976 as different
      // from 24.
      if (c.video_frame_rate > 0) {
        report_printf("    The frame rate, %.3f fps, is read from the session rather than\n    assumed: a 23.976 "
                      "reel read as 24 drifts by about a second\n    over the length of a reel.\n",
                      c.video_frame_rate);
      }
      // Values up to 1 print nothing, 3 is named Draft, and 2 or a value above 3 reads "a reduced
      // quality".
      if (c.video_quality > 1) {
        report_printf("    The video track was set to %s, not Full Quality. REAPER's\n    video decode quality "
                      "is a global preference with no place\n    in a project file, so set it in REAPER if "
                      "the picture does\n    not play smoothly. Nothing else about the picture is "
                      "affected.\n",
                      c.video_quality == 3 ? "Draft" : "a reduced quality");
      }
      if (c.video_files_unrecognized) {
        const std::uint32_t k = c.video_files_unrecognized;
        wrapped(format("%d video %s a file that this build does not recognize as video, so no item was "
                       "written. %s still in the session folder; drag it onto its track in REAPER.",
                       I(k), pl(k, "track holds", "tracks hold"), pl(k, "The file is", "Each file is")),
                "    ");
      }
      if (c.video_files_outside) {
        const std::uint32_t k = c.video_files_outside;
        wrapped(format("%d video %s found at the %s the session gives, outside the session folder. %s to that "
                       "location.",
                       I(k), pl(k, "file was", "files were"), pl(k, "location", "locations"),
                       pl(k, "Its item refers", "Each item refers")),
                "    ");
      }
      if (c.video_files_missing) {
        const std::uint32_t k = c.video_files_missing;
        wrapped(format("%d video %s not found beside the session, so %s only the file name, and REAPER shows "
                       "%s OFFLINE until %s located.",
                       I(k), pl(k, "file was", "files were"), pl(k, "its item carries", "each item carries"),
                       pl(k, "the item", "each such item"), pl(k, "the file is", "its file is")),
                "    ");
      }
      report_printf("    Pro Tools' Video Sync Offset (Setup > Video Sync Offset) is a\n    preference, not part "
                    "of the session file: it calibrates one\n    monitoring rig's video delay and does not "
                    "travel with the\n    session. Nothing was lost, because the session holds no such\n    "
                    "setting.\n");
    }
    if (c.surround_folded) {
      const std::uint32_t k = c.surround_folded;
      wrapped(format("%d surround %s folded from %s Pro Tools legs into %s, as a stereo pair is folded: a "
                     "single track with one item and one insert chain, its channels in the file's order. "
                     "Level, mute and their automation are carried.",
                     I(k), pl(k, "track was", "tracks were"), pl(k, "its", "their"),
                     pl(k, "one multichannel track", "one multichannel track each")),
              "  ");
    }
    if (c.surround_auxes) {
      const std::uint32_t k = c.surround_auxes;
      wrapped(format("%d %s a surround bus %s as wide as that bus, and every track feeding it sends all of its "
                     "channels.",
                     I(k), pl(k, "aux taking", "auxes taking"), pl(k, "arrives", "arrive")),
              "  ");
    }
    if (c.surround_mono_panned) {
      const std::uint32_t k = c.surround_mono_panned;
      // The text passes through format, so a percent sign meant for the reader is doubled: "center
      // %%" arrives as "center %".
      wrapped(format("%d mono %s panned into a surround bus %s with REAPER's surround panner (ReaSurroundPan) "
                     "set from Pro Tools' panner: position, divergence, center %% and the LFE level (sessions "
                     "from Pro Tools 2026 and later; an older session's LFE level is not read). Panner "
                     "automation is also written for those sessions.",
                     I(k), pl(k, "track", "tracks"), pl(k, "arrives", "arrive")),
              "  ");
    }
    if (c.surround_stereo_panned) {
      const std::uint32_t k = c.surround_stereo_panned;
      wrapped(format("%d stereo %s panned into a surround bus %s with ReaSurroundPan set from Pro Tools' left "
                     "and right panners: each channel's position and divergence, center %% and side %%.",
                     I(k), pl(k, "track", "tracks"), pl(k, "arrives", "arrive")),
              "  ");
    }
    if (c.surround_layout_unplaced) {
      const std::uint32_t k = c.surround_layout_unplaced;
      wrapped(format("%d %s a surround bus whose speaker layout this build cannot place, so %s without a "
                     "surround panner.",
                     I(k), pl(k, "track feeds", "tracks feed"), pl(k, "the track arrives", "they arrive")),
              "  ");
    }
    if (!n.odd_strips.empty()) {
      const std::uint32_t k = static_cast<std::uint32_t>(n.odd_strips.size());
      wrapped(format("%d mixer %s wider than stereo. Level, mute and their automation are correct. The panner "
                     "of a WIDE strip itself is not converted (only a mono or stereo source panned into a "
                     "surround bus is, as described above), so a panner that was positioned must be set by "
                     "hand in REAPER. %s listed under NEEDS A LOOK above.",
                     I(k), pl(k, "strip is", "strips are"), pl(k, "The strip is", "These strips are")),
              "  ");
    }
    // "Of them" points back at the wide strips of the paragraph before, so this one has to follow
    // it directly and is indented two blanks deeper.
    if (f.wide_pan_dropped) {
      const std::uint32_t k = f.wide_pan_dropped;
      wrapped(format("%d of them %s PAN automation that is NOT written, because which panner control each lane "
                     "moves is not yet named in the session. Volume, trim and mute automation ARE written.",
                     I(k), pl(k, "carries", "carry")),
              "    ");
    }
    if (!n.odd_strips.empty() || c.surround_folded) {
      report_printf("    Surround sessions are the kind this converter has been tested on\n    least. If anything "
                    "in this conversion is wrong, send this report\n    to %s and describe the problem.\n",
                    support.c_str());
    }
  }
  // 3: PRIVACY.
  if (s.usage_shared) {
    // The flag is read from the conversion state here, while closing_notes reads it from the
    // options for the console; both have to hold the same value for the two privacy texts to
    // agree.
    report_printf("\nPRIVACY\n  The converter that wrote this report has no network code. It\n  wrote an anonymous "
                  "summary of this conversion (counts, and\n  which plug-ins converted how), which quorvel sends "
                  "because\n  usage summaries are on in Help > Preferences\n  (%s). The summary holds no "
                  "track, clip or\n  file names, no paths and no audio. Nothing else about this\n  session was "
                  "transmitted from this computer.\n\n",
                  revutil::privacy_address());
  } else {
    report_printf("\nPRIVACY\n  This conversion sent nothing from this computer: the converter\n  that wrote this "
                  "report has no network code, and there was no\n  upload, telemetry or usage reporting.\n\n");
  }
  report_printf("  This report is your property. It names your tracks, your\n  plug-ins and the paths to your "
                "files. No one receives it\n  unless you send it. Review its contents before providing it\n  to "
                "any third party.\n");
}

// Speaks to the console through say, not to the report. report_stage calls it whether or not a
// report was built, after report_text has been cleared, so it may rely only on the state, the
// options and the facts.
void closing_notes(const RevState& s, const RevOptions& o, const ReportFacts& f) {
  std::uint32_t long_clips = 0;
  double longest = 0, longest_file = 0;
  for (double seconds : f.clip_seconds) {
    // More than 600 seconds counts: a clip of exactly ten minutes does not, and one of 750 does
    // and is shown as 12.5 min. longest follows only the clips counted here, while the loop below
    // takes the longest of all the file lengths.
    if (seconds > 600) {
      ++long_clips;
      if (seconds > longest) longest = seconds;
    }
  }
  for (double seconds : f.file_seconds) {
    if (seconds > longest_file) longest_file = seconds;
  }
  if (long_clips) {
    revutil::say("  note: %d clip(s) over 10 minutes (longest %.1f min, from a %.1f min\n        source). REAPER "
                 "builds peaks for the whole file on first open --\n        it can sit on \"loading file\" for "
                 "a while. That is not a hang.\n",
                 I(long_clips), longest / 60.0, longest_file / 60.0);
  }
  const int depth = f.bit_depth;
  // Only 16 and 32 are tested here, so 24 bits gets the second message whether or not
  // wav_config_written is set. 16 or 32 without the flag falls through to it as well, and other
  // depths, such as 0 for not known, print nothing.
  if (f.wav_config_written && (depth == 16 || depth == 32)) {
    revutil::say("  The session records at %d-bit%s. REAPER's own recording format is\n      set to match, so new "
                 "recordings use the same format.\n",
                 depth, f.float_audio ? " float" : "");
  } else if (depth == 16 || depth == 24 || depth == 32) {
    revutil::say("  The session records at %d-bit%s. Existing audio is unaffected\n      (each file states its own "
                 "depth), but REAPER's own recording\n      format is left at its default -- set it if you will "
                 "overdub.\n",
                 depth, f.float_audio ? " float" : "");
  }
  // Clips outside the media folder have paths of their own, so with even one of them the sentence
  // can no longer speak of every FILE line.
  revutil::say("  Media folder written into %sFILE line:\n      %s\n",
               s.counts.clips_outside_media_folder ? "every other " : "every ", f.media_folder.c_str());
  revutil::say("  If REAPER shows OFFLINE, that path is wrong - re-run with\n      --audio-dir \"<the folder your "
               ".wav files are really in>\"\n");
  if (o.usage_shared) {
    revutil::say("\n  PRIVACY: this program contains no network code. It wrote an\n      anonymous summary of this "
                 "conversion (counts, and which plug-ins\n      converted how), which quorvel sends because usage "
                 "summaries are on\n      in Help > Preferences. The summary holds no track, clip or file\n      "
                 "names, no paths and no audio. Nothing else about this session\n      left this computer. A report "
                 "reaches quorvel only when it is\n      attached to an email and sent.\n");
  } else {
    revutil::say("\n  PRIVACY: this program contains no network code. No information\n      about this session was "
                 "transmitted from this computer: no\n      upload, no telemetry, no usage reporting. A report "
                 "reaches\n      quorvel only when it is attached to an email and sent.\n");
  }
}

namespace {

constexpr const char* kReportWritten = "  report written: %s\n";
constexpr const char* kReportReplaces = "      (it replaces what stood under that name before)\n";
constexpr const char* kReportNotWritten = "  could not write report: %s\n    Reason: %s.\n";
constexpr const char* kParamsNotWritten = "  could not write the --want-params file: %s\n";
constexpr const char* kParamsRefused = "  could not write the --want-params file %s: %s\n";

// The report file, written as the project is: a private file made new beside the report's name
// and renamed onto it once whole, so that a report the disk did not take whole leaves nothing,
// nor harms what stood under the name; a link, a device or a pipe there is left as it is. An
// earlier report under the name is replaced, and the console says so; the session and the files
// this run read or wrote never are, under whatever name or link. A report that cannot be
// written is said with its cause, and answers false: the run fails.
bool write_report_file(const RevOptions& o, const std::string& text, const std::string& output_path,
                       ApiCapture* capture) {
  // Derived from the project's path, so the report lands in the same folder under the project's
  // stem. The name is then checked against the session and the other files to be kept before a
  // byte is written, so a refusal leaves the disk untouched.
  const std::string path = report_path(output_path);
  const std::string kept = revconv::kept_file_reason(path, o.input);
  if (!kept.empty()) {
    revutil::say(kReportNotWritten, path.c_str(), kept.c_str());
    return true;
  }
  // Asked before the write, because after a successful one the name exists in either case and a
  // first report could not be told from a replaced one.
  const bool replaces = platform::entry_exists(path);
  int error = 0;
  if (!revconv::write_project_file(path, text, &error)) {
    revutil::say(kReportNotWritten, path.c_str(), revutil::write_failure_text(error, path).c_str());
    return false;
  }
  // Set only once the file is written. report_stage clears the path beforehand, so a capture whose
  // report_path is empty got the text but no file.
  if (capture) capture->report_path = path;
  revutil::say(kReportWritten, path.c_str());
  if (replaces) revutil::say("%s", kReportReplaces);
  revconv::guard_made_file(path);
  // Reached only by a report that is on the disk; a refused or failed one leaves the function
  // earlier and is not listed among the written files.
  revutil::console().written_files.push_back(path);
  return true;
}

// The --want-params list, one name a line, written as the report is (never through a link, never
// over the session or a file this run read or wrote), or to the program's standard output or
// error when the name stands for it (such as /dev/stdout); a list that cannot be written is said
// with its cause and changes nothing, and answers false (the run fails).
bool write_params_list(const RevOptions& o, const std::set<std::string>& names) {
  const std::string& path = o.want_params;
  std::string why = revconv::kept_file_reason(path, o.input);
  if (why.empty()) {
    std::string text;
    // A set yields each name once and in sorted order, so the same names give the same file from
    // run to run. With no names the text is empty and the write still goes ahead.
    for (const std::string& name : names) text += name + "\n";
    // A nonzero number means that the name stands for a standard stream. The text is then written
    // straight to it, and the name is not added to written_files, since no file was made.
    if (const int stream = platform::standard_stream_of(path); stream != 0) {
      if (revutil::write_standard_stream(stream, text)) return true;
      // 0 is passed as the error because the stream write answers only yes or no and hands back no
      // error number.
      revutil::say(kParamsRefused, path.c_str(), revutil::write_failure_text(0, path).c_str());
      return false;
    }
    int error = 0;
    if (revconv::write_project_file(path, text, &error)) {
      revutil::ConsoleState& console = revutil::console();
      console.written_files.push_back(path);
      console.params_list_written = path;
      return true;
    }
    revutil::say(kParamsRefused, path.c_str(), revutil::write_failure_text(error, path).c_str());
    return false;
  }
  revutil::say(kParamsNotWritten, why.c_str());
  return true;
}

}  // namespace

// Runs the end of a conversion in a fixed order: build and deliver the report, print the closing
// notes, make the usage body, write the parameter list, and in a check run remove the output. A
// report that fails does not stop the later steps; the failure is remembered in written and
// returned at the end, so the console still gets its notes and the list is still tried.
bool report_stage(RevState& s, const RevOptions& o, ReportFacts& f, ApiCapture* capture) {
  revutil::ConsoleState& console = revutil::console();
  bool written = true;
  // A check run builds the report for a capture or a progress object only, whichever order
  // --check and --report were given in.
  const bool build = capture != nullptr || (o.report && !s.check) || console.progress != nullptr;
  if (build) {
    revconv::progress_step(5, "report");
    std::string text;
    // The report functions are handed no string; what they print is gathered in the one
    // report_text points at. text lives only in this block, so the pointer must be cleared before
    // the block ends, or later output could reach a destroyed string.
    console.report_text = &text;
    report_head(s, o, f);
    report_plugins(s, f);
    report_closing(s, o, f);
    const std::uint32_t found = sum(s.notes.plugins_found);
    // Built after report_plugins, which sets needs_look. fx= and written= may differ: the first
    // counts the plug-ins found, the second those written with their settings. problem=1 is
    // appended only when a problem was recorded and is otherwise left out, not printed as 0.
    console.summary_line = format("summary tracks=%d clips=%d notes=%d fx=%d written=%d needs_look=%d%s",
                                  I(s.counts.output_tracks), I(s.counts.clips_written), I(s.counts.midi_notes),
                                  I(found), I(count_plugins_with_settings(f.outcomes)), f.needs_look,
                                  console.problem_kind.empty() ? "" : " problem=1");
    console.report_text = nullptr;
    // Wrapping works on the finished text, and the capture and the file both receive this one
    // wrapped copy, so their contents are the same.
    const std::string reflowed = wrap_report_lines(text);
    if (capture) {
      capture->report_text = reflowed;
      // Cleared so that a path from an earlier use of the capture cannot remain when no file is
      // written this time.
      capture->report_path.clear();
    }
    // A check run writes no file, whichever order --check and --report were given in.
    if (o.report && !s.check) written = write_report_file(o, reflowed, f.output_path, capture);
  }
  closing_notes(s, o, f);
  if (!o.usage_json.empty()) console.usage_body = usage_body(s, f);
  // Can only lower written: a list that succeeds does not hide a report that failed. An empty name
  // means that no list was asked for and skips the call.
  if (!o.want_params.empty() && !write_params_list(o, f.wanted_params)) written = false;
  if (s.check) {
    // Only a regular file this run made itself is removed: never the null device, nor a file
    // that stood there before.
    if (f.output_made && !f.output_path.empty() && platform::is_plain_file(f.output_path)) {
      // A check run goes through the real writing of the project, so the file has to be taken away
      // again at the end.
      std::remove(f.output_path.c_str());
    }
    revutil::say("\n  --check: nothing was written. The lines above are what a real\n      conversion of this "
                 "session would produce.\n");
  }
  return written;
}

}  // namespace korrin::revreports
