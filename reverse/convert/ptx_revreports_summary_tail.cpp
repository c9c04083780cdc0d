// The console summary's last two sections: groups, master faders, track states, Trims,
// folders, Clip Effects and ARA; then stand-ins, timing, video, strips, playlists, fades and
// the plug-in tally with its advice.
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "base/ptx_revbuild.h"
#include "base/ptx_revconsole.h"
#include "base/ptx_revreports_text.h"
#include "base/ptx_revutil_text.h"
#include "convert/ptx_revreports_summary.h"

namespace korrin::revreports {

namespace {

using revutil::say;
using namespace summary_lists;

// Resolves a strip number from the session into its row label. Negative numbers and numbers past
// the end of the table give the words "<out of range>", so a bad member number shows up in the
// printed line and never becomes an index. With 5 rows, 4 gives the last row, while 5 and -1 give
// the words. The pointer leads into `rows` or to a literal, so it holds only as long as the table
// is alive and unchanged.
const char* strip_row(const std::vector<std::string>& rows, std::int32_t n) {
  return n >= 0 && static_cast<std::size_t>(n) < rows.size() ? rows[n].c_str() : "<out of range>";
}

// "      %s\n" per name, at most `limit`, then "      ... and %d more\n" for the rest.
template <class Names>
void capped_lines(const Names& names, std::size_t limit) {
  // Counts the names printed so far. The test against `limit` comes before the print, so a list of
  // exactly `limit` names gets no closing line: with a limit of 12, 12 names give 12 lines, and 15
  // names give 12 lines and "... and 3 more". The subtraction cannot wrap, because this branch is
  // reached only when there is at least one name past the limit. Unlike in `quoted_list`, a limit
  // of 0 does not mean "no limit": it would print the closing line at once.
  std::size_t k = 0;
  for (const auto& name : names) {
    if (k == limit) {
      say("      ... and %d more\n", I(names.size() - limit));
      break;
    }
    say("      %s\n", revutil::line_safe_text(name).c_str());
    ++k;
  }
}

// Prints one name per line, two blanks deeper than the warning texts around it and without a cap.
// It prints no heading and nothing at all for an empty set, so callers test the set first and
// print the heading themselves.
void quoted_lines(const RevTextSet& names) {
  for (const std::string& name : names) say("        \"%s\"\n", revutil::line_safe_text(name).c_str());
}

}  // namespace

// Walks the counters and notes from top to bottom and prints what each condition lets through; the
// order of the blocks is the order on the console. Several lines say "of them", "such tracks" or
// "below" and so lean on a neighbour, which matters when a block is moved. The one thing it
// changes in the state is `even_trim_tracks`; everything else is read. The options matter here
// only for how track comments are reported.
void summary_tracks(RevState& s, const RevOptions& o, const ReportFacts& f) {
  RevCounts& c = s.counts;
  RevNotes& n = s.notes;
  // 1-3: groups.
  if (!f.groups.empty()) {
    // The value 1 picks the heading that points to a WARNING further down. That warning is printed
    // by `summary_tally` under the same `== 1` test, so the two conditions have to change together
    // or the heading would refer to a line that never comes.
    if (n.group_members_unread == 1) {
      say("  %d mix/VCA group(s) found in the session (names only; which tracks\n      each holds "
          "could not be read, see the WARNING below):\n",
          I(f.groups.size()));
    } else {
      // Reached for 0 and also for any value other than 1. Such other values still lose the member
      // lists, since the loop below tests for zero and not for 1.
      say("  %d mix/VCA group(s) decoded from the session:\n", I(f.groups.size()));
    }
    // Builds one console line per group out of several prints; the line break comes last, on both
    // paths. When members were read, a group looks like `"Drums"  [VCA: row]  ->  row, row`; when
    // they were not, the quoted name stands alone.
    for (const SessionGroup& g : f.groups) {
      say("      \"%s\"", revutil::line_safe_text(g.name).c_str());
      if (!n.group_members_unread) {
        // A negative `vca_strip` means the group has no VCA master to show, so the bracket is left
        // out. A number that is not negative but lies past the table still prints the bracket,
        // with "<out of range>" in it.
        if (g.vca_strip >= 0) say("  [VCA: %s]", strip_row(f.strip_rows, g.vca_strip));
        say("  ->  ");
        bool first = true;
        // Members are strip numbers and go through `strip_row` one at a time, in stored order. A
        // group with an empty member list ends right after the arrow.
        for (std::int32_t m : g.members) {
          say("%s%s", first ? "" : ", ", strip_row(f.strip_rows, m));
          first = false;
        }
      }
      say("\n");
    }
    // This and the VCA, unresolved and past-32 lines sit inside the test for a non-empty group
    // list, so their counters stay silent when the facts carry no groups.
    if (c.fader_link_groups) {
      say("      %d written as REAPER fader-link group(s).\n", I(c.fader_link_groups));
      say("      Volume, Mute, Solo and Automation Mode are linked where\n");
      say("      the Pro Tools group links them.\n");
    }
    if (c.vca_groups) {
      say("      %d VCA group(s) written as REAPER VCA links. The master is\n", I(c.vca_groups));
      say("      an empty track carrying its Pro Tools fader; members follow\n");
      say("      it without their own faders moving, as in Pro Tools.\n");
      // One line per master, with its level in dB to one decimal. The format forces a sign, so a
      // fader at 0 reads "+0.0 dB" and cannot be mistaken for a missing value.
      for (const auto& [name, db] : n.vca_master_levels) {
        say("        VCA master \"%s\" at %+.1f dB\n", revutil::line_safe_text(name).c_str(), db);
      }
    }
    // The heading count is the size of the same set that `quoted_lines` then prints, so the number
    // and the names cannot drift apart.
    if (!n.vca_unresolved.empty()) {
      say("      WARNING: %d VCA group(s) name a master this decoder could\n", I(n.vca_unresolved.size()));
      say("      not resolve, so nothing was written for them:\n");
      quoted_lines(n.vca_unresolved);
      say("      Their members keep their own faders, which is what Pro Tools\n");
      say("      shows, but the VCA's offset is NOT applied. Send this session\n");
      say("      in -- the group points at a strip type not recognized here.\n");
    }
    if (c.groups_past_32) {
      say("      WARNING: %d group(s) past the first 32 were not written (REAPER\n      takes 64; "
          "groups 33 and up are not written yet).\n",
          I(c.groups_past_32));
    }
  }
  // Stands outside the group block on purpose of its condition: ignored records are reported even
  // when no group was accepted and `f.groups` is empty.
  if (!n.group_records_ignored.empty()) {
    say("  WARNING: %d group record(s) ignored -- they appeared only once,\n", I(n.group_records_ignored.size()));
    say("      and a live group is listed in BOTH the Mix and the Edit list:\n");
    quoted_lines(n.group_records_ignored);
    say("      Named rather than dropped silently, in case the assumption is wrong.\n");
  }
  // Also independent of the group list above. It names the groups whose link is incomplete,
  // because only the master is left out of them while the remaining members stay linked.
  if (!n.groups_with_master.empty()) {
    say("  WARNING: %d group(s) include the MASTER FADER as a member:\n", I(n.groups_with_master.size()));
    quoted_lines(n.groups_with_master);
    say("      REAPER's master is not an ordinary track and cannot join a\n");
    say("      track group, so the master is NOT linked. The other members\n");
    say("      of those groups still are. If you move them in REAPER the\n");
    say("      master will stay put, which Pro Tools would not do.\n");
  }
  // 4: master faders.
  if (!n.extra_master_tracks.empty()) {
    // The heading ends at a colon with no line break, the names follow on the same line, and the
    // next text begins with the full stop that closes it. Text added between these prints would
    // land in the middle of the sentence.
    say("  %d further master fader(s) written as tracks, each named \"... (Pro\n      Tools master "
        "fader)\" and holding its level and its plug-ins:",
        I(n.extra_master_tracks.size()));
    bool first = true;
    for (const std::string& name : n.extra_master_tracks) {
      say("%s %s", first ? "" : ",", revutil::line_safe_text(name).c_str());
      first = false;
    }
    // `extra_master_feeds` is printed without a test of its own, so the sentence can read "0
    // track(s)" when extra master faders were written but no track plays to them.
    say(".\n      %d track(s) that play to those faders' outputs in Pro Tools play\n      through "
        "them. In Pro Tools those are separate outputs; here the\n      master fader tracks play "
        "into REAPER's master, so nothing is\n      silent on an interface with two outputs.\n",
        I(c.extra_master_feeds));
    // Nested here because it explains a second track made for a master that the lines above have
    // just announced. Without extra master tracks this list is not printed, whatever it holds.
    if (!n.master_plugins_moved.empty()) {
      say("      Pro Tools runs a master fader's plug-ins after its fader and a\n      REAPER track "
          "runs its plug-ins before. Where that can be heard\n      (plug-ins on the master, its "
          "fader away from 0 dB or automated)\n      the master is two tracks, the fader and then "
          "\"... (Pro Tools\n      master fader plug-ins)\":");
      // The flag has already been cleared by the list above and must be set again, or this list
      // would open with a comma.
      first = true;
      for (const std::string& name : n.master_plugins_moved) {
        say("%s %s", first ? "" : ",", revutil::line_safe_text(name).c_str());
        first = false;
      }
      say(".\n");
    }
  } else if (c.master_faders >= 2) {
    // Only reached when no further master was written as a track. The two texts contradict each
    // other, one saying the masters are in the project and the other that they are not, so they
    // have to stay branches of one choice. One master fader alone prints neither.
    say("  WARNING: this session has %d MASTER FADERS. REAPER has exactly\n", I(c.master_faders));
    say("      one master, so only the first was carried. The others are\n");
    say("      NOT in the .rpp -- neither their gain nor their inserts.\n");
    say("      If a second master was doing real work, print through it\n");
    say("      before converting.\n");
  }
  // 5-16: track states.
  if (c.hidden_tracks) {
    // The names arrive as one ready-made text placed straight after the colon. The format adds no
    // blank there, so any separator has to be part of that text. The other track-state lines below
    // that end in ":%s" work the same way.
    say("  %d track(s) are HIDDEN in Pro Tools and arrive hidden in both REAPER's\n      track panel "
        "and its mixer:%s\n",
        I(c.hidden_tracks), n.hidden_tracks_text.c_str());
  }
  if (c.track_heights) {
    say("  %d track(s) carry their Pro Tools track HEIGHT, in pixels as Pro Tools\n      stores it. "
        "REAPER raises anything below its own minimum.\n",
        I(c.track_heights));
  }
  if (c.soloed_tracks) {
    say("  %d track(s) are SOLOED in the session and arrive soloed:%s\n", I(c.soloed_tracks),
        n.soloed_tracks_text.c_str());
  }
  if (c.solo_safe_tracks) {
    say("  %d track(s) are SOLO SAFE and arrive solo-defeated:%s\n", I(c.solo_safe_tracks),
        n.solo_safe_tracks_text.c_str());
  }
  // The count covers the tracks given these events, not clips. The text also states the exception
  // a maintainer has to keep in step with the writer: a clip that already streams a controller
  // keeps its own stream.
  if (c.midi_cc7_cc10_tracks) {
    say("  %d MIDI/instrument track(s) carry their MIDI fader and pan as a CC 7\n      and a CC 10 "
        "event at the start of each clip -- what Pro Tools\n      sends when playback starts. A "
        "clip that already streams one of\n      those controllers keeps its stream instead.\n",
        I(c.midi_cc7_cc10_tracks));
  }
  // Only announces that such properties exist. What was applied and what was not is printed later
  // by `summary_tally` from `realtime_applied` and `realtime_not_applied`, which is the "below"
  // the text promises.
  if (c.realtime_tracks) {
    say("  WARNING: %d MIDI/instrument track(s) carry REAL-TIME PROPERTIES:%s\n      Pro Tools "
        "applies these on playback, not to the stored notes.\n      Which of them are applied here "
        "is said below.\n",
        I(c.realtime_tracks), n.realtime_tracks_text.c_str());
  }
  if (c.midi_remote_instrument) {
    say("  WARNING: %d MIDI track(s) play an instrument on another track:%s\n      Not carried yet. "
        "In REAPER those notes stay on the MIDI track,\n      which has no instrument, so they are "
        "silent. To hear them, add a\n      send from the MIDI track to the instrument's track in "
        "REAPER,\n      MIDI only (Audio: None).\n",
        I(c.midi_remote_instrument), n.midi_remote_instrument_text.c_str());
  }
  // Comes before the general automation-mode line, whose condition takes this count into account.
  if (c.automation_off_tracks) {
    say("  %d track(s) have automation mode OFF in Pro Tools:%s\n      Pro Tools ignores their "
        "automation. They arrive in Trim/Read with\n      every envelope written INACTIVE, so the "
        "moves are kept but not\n      played -- the same thing Pro Tools does.\n",
        I(c.automation_off_tracks), n.automation_off_tracks_text.c_str());
  }
  // Printed only when the mode count exceeds the OFF count, so a session whose other modes are all
  // OFF is not reported twice. With 3 and 3 nothing is printed; with 5 and 3 the line appears and
  // shows the full 5, not the difference of 2.
  if (c.automation_mode_tracks > c.automation_off_tracks) {
    say("  %d track(s) use an automation mode other than Read and arrive in it:%s\n      "
        "(Touch/Latch has no REAPER equivalent and lands on Latch.)\n",
        I(c.automation_mode_tracks), n.automation_mode_tracks_text.c_str());
  }
  if (c.patch_tracks) {
    say("  %d track(s) have a PATCH selected and send it as a program change\n      at the start of "
        "each clip:%s\n",
        I(c.patch_tracks), n.patch_tracks_text.c_str());
  }
  // Counts playlists that arrive as separate muted tracks. Those that did find their parent are
  // reported by `summary_tally`, and those lost to file damage by the next line, so the three
  // counters describe different outcomes.
  if (c.alt_playlists_unmatched) {
    say("  %d alternate playlist(s) could not be matched to a parent track by\n      name and arrive "
        "as their own tracks, MUTED -- Pro Tools plays one\n      playlist per track, so these never "
        "sounded there either. Unmute\n      one in REAPER to audition it.\n",
        I(c.alt_playlists_unmatched));
  }
  if (c.alt_playlists_lost) {
    say("  %d alternate playlist(s) left out: the damaged part of the file held\n      what ties them to "
        "their track.\n",
        I(c.alt_playlists_lost));
  }
  if (c.comment_tracks) {
    // The heading is the same for all settings; only the sentence after it depends on
    // `o.comments`.
    say("  %d track(s) carry a COMMENT in Pro Tools:%s\n", I(c.comment_tracks), n.comment_tracks_text.c_str());
    // 1 puts the comments in the project notes and 2 writes none. Any other value falls to the
    // last branch, which describes comments carried by small empty items, so a new setting needs
    // its own branch here to avoid being described as that one.
    if (o.comments == 1) {
      say("      Each is a \"Track: comment\" line in the project notes window\n      (View > Project "
          "Notes). --comments item puts them on the tracks.\n");
    } else if (o.comments == 2) {
      say("      NOT WRITTEN (--comments none).\n");
    } else {
      say("      Each arrives as the notes of a small empty item at the start of\n      its track, "
          "named \"Pro Tools comment\". It plays nothing.\n");
    }
  }
  // 17-25: Avid Trim.
  c.even_trim_tracks = 0;
  // Adds one for each track whose number of inverting Trims is even and at least 2. The lower
  // bound is needed because 0 is even too and would count a track that has nothing to cancel.
  // Counts of 0, 1, 2, 3 and 4 on five tracks give 2. The counter is reset just before, so
  // printing the summary twice does not double it.
  for (const auto& kv : n.inverting_trims) c.even_trim_tracks += kv.second >= 2 && kv.second % 2 == 0;
  if (c.even_trim_tracks) {
    say("  %d track(s) carry an EVEN number of inverting Trims, which cancel:\n      Pro Tools plays "
        "them in phase and so does the conversion.\n",
        I(c.even_trim_tracks));
  }
  // Acts as the heading for the indented Trim lines that follow. Each of those has its own
  // condition and does not check this one, so they rely on the instance count being set whenever
  // one of theirs is.
  if (c.trim_instances) {
    say("  %d Avid Trim instance(s). Trim is AAX only and cannot load in REAPER.\n", I(c.trim_instances));
  }
  // The "of them" here and the indented lines after it count within the instances announced above,
  // and they describe different aspects. They are not meant to add up to the total.
  if (c.trims_as_volume) {
    say("      %d of them sit in their slot as REAPER's Volume Adjustment with\n      Trim's gain (the "
        "slot's name says the value).\n",
        I(c.trims_as_volume));
  }
  if (c.trims_below_range) {
    say("      %d Trim gain(s) are below -12 dB, beyond the measured range:\n      the value is "
        "extended from the curve above it. Check by ear.\n",
        I(c.trims_below_range));
  }
  if (c.trims_wide) {
    say("      %d Trim(s) on a track wider than stereo keep the Pro Tools-only\n      slot: their gain "
        "is not carried. Set it by hand.\n",
        I(c.trims_wide));
  }
  if (c.trims_unlinked) {
    say("      %d unlinked Trim(s) have a different gain per channel; the\n      first channel's is "
        "used for both.\n",
        I(c.trims_unlinked));
  }
  // The two counters are separate, so the total is their sum: 3 flips of the whole strip and 1 of
  // a single side print as 4 flips, followed by "1 of those" for the single side. The inner line
  // must keep using the second counter alone.
  if (c.trim_flips_in_slot + c.trim_flips_one_side != 0) {
    say("      %d Trim polarity flip(s) sit in the Trim's own slot as REAPER's\n      \"Channel "
        "Polarity Control\", so the plug-ins and sends after the\n      Trim hear the flip as they do "
        "in Pro Tools.\n",
        I(c.trim_flips_in_slot + c.trim_flips_one_side));
    if (c.trim_flips_one_side) {
      say("      %d of those flip ONE channel only (an unlinked multi-mono Trim),\n      and the "
          "Channel Polarity Control flips just that side.\n",
          I(c.trim_flips_one_side));
    }
  }
  // Covers the tracks where the flip could not sit in the slot. The difference is audible, since
  // the track switch acts after the whole chain, so these tracks are counted apart from the
  // in-slot flips.
  if (c.trim_flips_track_phase) {
    say("      %d track(s) are flipped by REAPER's track phase switch instead (a\n      Trim slot this "
        "project does not write: a surround track, or the\n      Avid plug-ins left in place). That "
        "switch acts after every plug-in\n      on the track, so a plug-in after the Trim hears the "
        "track upright.\n",
        I(c.trim_flips_track_phase));
  }
  // "Such tracks" refers to the line just above, so the two have to stay together. The send needs
  // its own flip because it leaves the track before REAPER's track switch takes effect.
  if (c.trim_flips_send) {
    say("      %d pre-fader send(s) from such tracks flip with the send's own\n      polarity switch: "
        "REAPER's track switch comes after the pre-fader send.\n",
        I(c.trim_flips_send));
  }
  // 26-29: offsets, surround folding, solo and mute.
  if (c.user_offsets) {
    say("  %d track offset(s) carried from Pro Tools' Delay Compensation User Offset,\n      in "
        "samples, as each track's playback offset in REAPER\n",
        I(c.user_offsets));
  }
  // The "(below)" in this text points to the ReaSurroundPan lines, which `summary_tally` prints in
  // the next section.
  if (c.surround_folded) {
    say("  %d surround track(s) folded from their Pro Tools legs into one\n      multichannel track "
        "each, the way a stereo pair is folded: one\n      track, one item, one insert chain, "
        "channels in the file's order.\n      A wide strip's own panner is not carried; a mono or "
        "stereo\n      source panned into a surround bus gets ReaSurroundPan (below).\n",
        I(c.surround_folded));
  }
  // The two programs rank solo and mute differently: in REAPER solo wins, in Pro Tools mute wins.
  // Carrying both flags as they are would make a silent track sound, hence the dropped solo that
  // this line reports.
  if (c.solo_muted_tracks) {
    say("  %d track(s) were soloed AND muted in Pro Tools, which keeps them silent.\n      REAPER "
        "would play them (a solo overrides a mute there), so they arrive\n      muted with their "
        "solo off.\n",
        I(c.solo_muted_tracks));
    // Dropping the solo from every soloed track would also end the silence it imposed on the rest
    // of the mix. The added track stands in for that, and the reader is told because it has no
    // counterpart in the Pro Tools session.
    if (n.solo_track_added) {
      say("      Every soloed track was muted, so the track \"Pro Tools solo (the\n      soloed tracks "
          "were muted)\" was added, soloed and empty: it keeps the\n      other tracks silent the "
          "way Pro Tools' solo does. Unsolo it to hear\n      everything; delete it when you "
          "like.\n");
    }
  }
  // The opposite outcome to the block above: with mute automation present the solo is kept, so
  // these tracks are counted separately and do not appear in `solo_muted_tracks`' sentence.
  if (c.solo_muted_automated) {
    say("  %d soloed, muted track(s) with mute automation keep their solo: REAPER\n      plays a "
        "soloed track through its mute, Pro Tools does not.\n",
        I(c.solo_muted_automated));
  }
  // 30: folders.
  const std::uint32_t folders = c.routing_folders + c.basic_folders + c.empty_folders +
                                c.folders_not_written + c.routing_folders_plain;
  // The total adds five outcomes: routing, basic, empty, not written, and routing written plain. 2
  // routing, 1 basic and 1 empty print as 4 folders. `nested_folders` and `folders_unplaced` are
  // left out of the sum because they describe where a folder sits, and adding them would count
  // folders twice. All folder notes, including the one about the unread table, depend on this
  // total being non-zero.
  if (folders != 0) {
    // Names only the routing and basic counts. The remaining part of the total is explained by the
    // indented lines below, each printed when its own count is not zero.
    say("  %d folder track(s): %d Routing folder(s) written as REAPER folders whose\n      members "
        "sum through the folder's fader and inserts, as in Pro Tools;\n      %d Basic folder(s) as "
        "REAPER folders with nothing in the path.\n",
        I(folders), I(c.routing_folders), I(c.basic_folders));
    if (c.empty_folders) say("      %d empty folder(s) arrive as plain tracks.\n", I(c.empty_folders));
    if (c.routing_folders_plain) {
      say("      %d Routing folder(s) arrive as plain tracks: nothing is routed into\n      them "
          "(every member plays to the main output, listed below).\n",
          I(c.routing_folders_plain));
    }
    if (c.nested_folders) {
      say("      %d folder(s) sit inside another folder, nested the same way in REAPER\n      (read "
          "from the session's folder table, v206).\n",
          I(c.nested_folders));
    }
    // The same comma form as `comma_list`, but closed with a full stop because each heading it
    // follows is a running sentence. It prints a lone "." for an empty list, which is why each use
    // sits behind a test for names.
    const auto names_then_stop = [](const RevTextList& names) {
      bool first = true;
      for (const std::string& name : names) {
        say("%s %s", first ? "" : ",", revutil::line_safe_text(name).c_str());
        first = false;
      }
      say(".\n");
    };
    // This list and the next two cover different reasons for a track not sitting where Pro Tools
    // had it. Here and in the next one the item was moved out behind the folder, which keeps its
    // sound out of the folder's fader.
    if (!n.basic_in_routing.empty()) {
      say("      %d Basic folder(s) sat inside a Routing folder in Pro Tools, where their\n      tracks "
          "skip that folder's fader and inserts. REAPER would send them\n      through it, so they "
          "follow it here instead of sitting inside it:",
          I(n.basic_in_routing.size()));
      names_then_stop(n.basic_in_routing);
    }
    if (!n.main_out_in_routing.empty()) {
      say("      %d track(s) sat inside a Routing folder in Pro Tools but play to the\n      main "
          "output, not through the folder (their output is not the folder),\n      so they follow "
          "the folder here instead of sitting inside it:",
          I(n.main_out_in_routing.size()));
      names_then_stop(n.main_out_in_routing);
    }
    // The case where moving out was not possible. Unlike the two lists above, the result sounds
    // different from Pro Tools, so the text asks for work by hand.
    if (!n.stuck_in_routing.empty()) {
      say("      %d track(s) or Basic folder(s) inside a Routing folder could not be\n      moved out "
          "(tracks routed into that folder follow them), so in REAPER\n      they play through that "
          "folder's fader, which Pro Tools does not do.\n      Move them out by hand:",
          I(n.stuck_in_routing.size()));
      names_then_stop(n.stuck_in_routing);
    }
    // A flag and not a count: when the table was not read, membership is a guess from track order,
    // and that puts every folder line above in doubt.
    if (!n.folder_table_read) {
      say("      The session's folder table could not be read, so folder members are\n      inferred "
          "from track order: a track right after a folder's members may\n      land inside it. Check "
          "folder contents against Pro Tools.\n");
    }
    if (c.folders_unplaced) {
      say("      A folder inside a folder could not be placed: %d folder(s) that may\n      have been "
          "nested arrive beside the other folder, not inside it.\n",
          I(c.folders_unplaced));
    }
    // These folders are part of the total at the top but became no folder at all. The list ends in
    // a plain line break, not a full stop, so it is written out here and does not use the helper
    // above.
    if (c.folders_not_written) {
      say("      %d folder(s) could not be written as folders because their members\n      are not "
          "written next to them (a MIDI or instrument member, or an\n      unmatched track):",
          I(c.folders_not_written));
      bool first = true;
      for (const std::string& name : n.folders_not_written_names) {
        say("%s %s", first ? "" : ",", revutil::line_safe_text(name).c_str());
        first = false;
      }
      say("\n");
    }
  }
  // 31-36: group attributes, one-sided Trims, Clip Effects.
  if (!n.group_attributes.empty()) {
    // Each entry is a group name with its attribute numbers, which arrive already joined as text.
    // The numbers are shown as stored, since the controls behind them are not carried.
    say("  %d group(s) link controls beyond volume, mute and solo that are not\n      carried yet (Pro "
        "Tools attribute numbers shown):",
        I(n.group_attributes.size()));
    bool first = true;
    for (const auto& [name, numbers] : n.group_attributes) {
      say("%s %s (%s)", first ? "" : ",", revutil::line_safe_text(name).c_str(), numbers.c_str());
      first = false;
    }
    say("\n");
  }
  // A single-sided flip cannot use the track polarity switch, as that turns both channels. The
  // track therefore stays upright and a plug-in at the head of the chain flips the one side, which
  // puts it ahead of all other inserts.
  if (c.trim_one_side_upright) {
    say("  %d track(s) have Avid Trim polarity on ONE channel only (an unlinked\n      multi-mono "
        "Trim): REAPER's track polarity flips both, so the track is\n      left upright and "
        "REAPER's stock \"Channel Polarity Control\" flips\n      just that side, first in the "
        "chain.\n",
        I(c.trim_one_side_upright));
  }
  if (c.surround_trims_partial) {
    say("  %d surround Trim(s) flip polarity on some channels but not others:\n      only the first "
        "two channels are carried. Check those by hand.\n",
        I(c.surround_trims_partial));
  }
  if (c.clip_polarity) {
    say("  %d clip(s) had Clip Effects POLARITY switched on: carried as REAPER take\n      polarity "
        "(Item properties > Invert phase).\n",
        I(c.clip_polarity));
  }
  // The clip count and the counts per kind measure different things. One clip with two effects
  // adds one to the first and one to each of two kinds, so the numbers in brackets may add up to
  // more than the clips.
  if (c.clip_effect_clips) {
    std::string kinds;
    bool first = true;
    for (const auto& [name, count] : n.clip_effect_kinds) {
      // Builds "A on 3, B on 2" piece by piece. `cut_bytes` is applied to each piece with its
      // separator, so the figure 63 bounds one kind and not the whole list; an overlong name costs
      // only its own entry.
      kinds += revutil::cut_bytes(
          revutil::format("%s%s on %d", first ? "" : ", ", revutil::line_safe_text(name).c_str(), I(count)), 63);
      first = false;
    }
    say("  %d clip(s) carry Pro Tools Clip Effects, written as take FX on the item\n      with "
        "REAPER's own plug-ins (%s).\n      The EQ and filters are the same filters; high/low pass "
        "filters are\n      Butterworth. The dynamics are close, not identical: REAPER's\n      "
        "detectors are not Pro Tools'. A section switched off in Pro Tools\n      is written "
        "bypassed, with its settings.\n",
        I(c.clip_effect_clips), kinds.c_str());
    // Lists at most 12 clip names and then the number left over, so that a session with hundreds
    // of such clips does not bury the rest of the summary.
    capped_lines(n.clip_effect_clip_names, 12);
  }
  if (!n.clip_effects_approx.empty()) {
    // Separate from the clip count above, because an effect may be left out entirely and still has
    // to be reported. Each reason is printed with the number of clips it concerns.
    say("  Clip Effects approximated or left out:\n");
    for (const auto& [name, count] : n.clip_effects_approx)
      say("      %s (%d clip(s))\n", revutil::line_safe_text(name).c_str(), I(count));
  }
  // 37-41: ARA.
  if (f.ara_merged_items != 0 && n.ara_merge_error.empty()) {
    // Suppressed when there is a merge error, even if items were counted. The error line further
    // down then tells the user that the edits are missing, and printing both would promise and
    // deny the same edits.
    say("  %d clip(s) carry their Melodyne (ARA) edits into REAPER: Melodyne sits on\n      each item "
        "as take FX, and Pro Tools' Melodyne data (the session's\n      \"ARA Data\" folder) is "
        "written into the project, so REAPER's Melodyne\n      opens with the same notes. Melodyne "
        "must be installed and authorized\n      for REAPER.\n",
        I(f.ara_merged_items));
  }
  for (const auto& [display, count] : n.ara_converted) {
    // Cuts the display name at the first " (" for use in the sentence: "Name (build)" becomes
    // "Name", and the full text follows after "PREDICTED:". A name without that bracket is kept
    // whole, because `find` then returns `npos` and `substr` takes everything.
    const std::string shortname = display.substr(0, display.find(" ("));
    say("  %d clip(s) carry their %s (ARA) edits into REAPER, PREDICTED: %s\n      converted Pro "
        "Tools' data itself on this computer and sits on each item\n      as take FX. This "
        "plug-in's transfer has not yet been confirmed by\n      listening; compare the clips with "
        "Pro Tools.\n",
        I(count), shortname.c_str(), display.c_str());
  }
  // Tests the error text alone and not the number of merged items, so a failed merge is reported
  // even when that number is 0.
  if (!n.ara_merge_error.empty()) {
    say("  The Melodyne (ARA) data could not be merged (%s): those clips arrive\n      with Melodyne "
        "on them but without the edits.\n",
        n.ara_merge_error.c_str());
  }
  {
    // Filters repeats while keeping the order in which the problems were noted. `insert` reports
    // true only for a text not seen before, so A, B, A prints A and B. Looping over the set itself
    // would sort them instead.
    std::set<std::string> printed;
    for (const std::string& problem : n.ara_problems) {
      if (printed.insert(problem).second) say("      ARA: %s\n", problem.c_str());
    }
  }
  // Needs both the session's ARA records and clips left without their edits. With either list
  // empty there is nothing to say, and the leftover count at the end would have no meaning.
  if (!f.ara_record_plugins.empty() && !n.ara_clips_not_carried.empty()) {
    // A set, so a plug-in used by many clips is named once in the sentence, in sorted order.
    std::set<std::string> plugins;
    for (const auto& kv : n.ara_clips_not_carried) {
      const std::int32_t r = kv.second;
      // Each clip carries the number of its record. A negative number or one past the table yields
      // an empty name, and both that and a record stored without a name become "an ARA plug-in".
      // With records "X" and "Y" and clips pointing at 0, 0 and 7, the sentence names "X, an ARA
      // plug-in".
      const bool valid = r >= 0 && static_cast<std::size_t>(r) < f.ara_record_plugins.size();
      const std::string name = valid ? f.ara_record_plugins[r] : std::string();
      plugins.insert(name.empty() ? std::string("an ARA plug-in") : name);
    }
    std::string joined;
    for (const std::string& p : plugins) joined += (joined.empty() ? "" : ", ") + revutil::line_safe_text(p);
    say("  %d clip(s) have %s (ARA) attached. What was edited there is NOT\n      carried: Pro Tools "
        "keeps it in the session's \"ARA Data\" folder\n      beside the .ptx, not in the session "
        "file, so these clips arrive in\n      REAPER as the unedited audio.\n",
        I(n.ara_clips_not_carried.size()), joined.c_str());
    // `capped_lines` expects plain names, so the clip names are copied out of the name-and-record
    // pairs first.
    std::vector<std::string> clips;
    clips.reserve(n.ara_clips_not_carried.size());
    for (const auto& kv : n.ara_clips_not_carried) clips.push_back(kv.first);
    capped_lines(clips, 12);
    // Guards the unsigned subtraction as well as the message: with 5 records and 3 clips it prints
    // 2, and with as many clips as records, or more, it prints nothing and never computes a
    // wrapped value.
    if (n.ara_clips_not_carried.size() < f.ara_record_plugins.size()) {
      say("      (%d edit set(s) the session declares were not found on a clip.)\n",
          I(f.ara_record_plugins.size() - n.ara_clips_not_carried.size()));
    }
  }
}

// Prints the last section in the same manner as `summary_tracks`, but leaves the state unchanged:
// the totals it needs are local. Two lines in the middle, the timebase counts and the closing
// blank line, are printed for every session; the others wait for their condition. The options are
// consulted for clip colours, plain fades and alternate takes. The plug-in tally comes near the
// end, and its long advice text is printed only when plug-ins were found.
void summary_tally(RevState& s, const RevOptions& o, const ReportFacts& f) {
  RevCounts& c = s.counts;
  RevNotes& n = s.notes;
  // 1-2: Avid stand-ins and EQ3.
  if (c.standin_plugins) {
    // Collects "A 2, B 1" for the brackets in the sentence below. As with the Clip Effects, the
    // byte limit applies to each entry separately, here 95, so one long name cannot push out the
    // others.
    std::string kinds;
    bool first = true;
    for (const auto& [name, count] : n.standin_kinds) {
      kinds += revutil::cut_bytes(
          revutil::format("%s%s %d", first ? "" : ", ", revutil::line_safe_text(name).c_str(), I(count)), 95);
      first = false;
    }
    say("  %d Avid plug-in(s) arrive as REAPER's own equivalents, in the same\n      slot with the "
        "same settings (%s). No VST of these exists;\n      --no-stand-ins leaves them as named, "
        "switched-off slots instead.\n      The EQ is the same filter design; the dynamics are "
        "close, not\n      identical: REAPER's detectors are not Pro Tools'.\n",
        I(c.standin_plugins), kinds.c_str());
    if (c.eq3_bands) {
      say("      EQ3: %d band(s) fitted onto ReaEQ to follow Pro Tools' own curve to\n      20 kHz (%d "
          "extra ReaEQ band(s) for the top octave); the worst is\n      %.2f dB from it.\n",
          I(c.eq3_bands), I(c.eq3_extra_bands), c.eq3_worst_db);
    }
    // ReaEQ cannot make a slope of 6 dB per octave, so 6 is made by the one-pole filter alone, and
    // 18 is split into 12 from ReaEQ and 6 from the filter. The user therefore sees an additional
    // slot that Pro Tools did not have.
    if (c.eq3_one_pole) {
      say("      EQ3: %d high-pass or low-pass filter(s) set to 6 or 18 dB/oct use\n      REAPER's "
          "Simple 1-Pole Filter for 6 dB/oct of the slope, in the slot\n      after the ReaEQ and "
          "named for the EQ3 filter: ReaEQ has no 6 dB/oct\n      filter.\n",
          I(c.eq3_one_pole));
    }
  }
  // Outside the block above, so a plug-in that could not be stood in for at all is still listed
  // when `standin_plugins` is 0.
  if (!n.standins_approx.empty()) {
    say("  Avid stand-ins approximated or left out:\n");
    for (const auto& [name, count] : n.standins_approx)
      say("      %s (%d plug-in(s))\n", revutil::line_safe_text(name).c_str(), I(count));
  }
  // 3-5: item timebases, MIDI real-time properties.
  if (c.timebase_time || c.timebase_beats_midi || c.timebase_beats_audio) {
    // One line for all three counts, printed as soon as one of them is not zero. The others then
    // show as 0, which tells the reader that no track of that kind was given a timebase.
    say("  Item timebase written per track: %d Time (sample-based), %d Beats\n      (tick-based MIDI), "
        "%d Beats-position (tick-based audio), so a tempo\n      edit in REAPER moves what Pro Tools "
        "would move.\n",
        I(c.timebase_time), I(c.timebase_beats_midi), I(c.timebase_beats_audio));
  }
  // The follow-up to the real-time warning in `summary_tracks`. The out-of-range line is nested
  // because notes can only leave the MIDI range through the transposition reported here.
  if (c.realtime_applied) {
    say("  MIDI Real-Time Properties APPLIED to the notes on %d track(s): transpose,\n      velocity "
        "and delay, so the track plays as Pro Tools played it.\n",
        I(c.realtime_applied));
    if (c.realtime_out_of_range) {
      say("      %d note(s) transposed past the MIDI range are written MUTED, not lost.\n",
          I(c.realtime_out_of_range));
    }
  }
  // A separate test and not an alternative, since one track can have its transpose applied while
  // its quantize is not, and then counts in both lines.
  if (c.realtime_not_applied) {
    say("  %d track(s) carry Real-Time quantize or duration, which are NOT applied:\n      their grid "
        "and amount are not decoded yet.\n",
        I(c.realtime_not_applied));
  }
  // 6-7: bit depth, timecode.
  if (f.wav_config_written) {
    // " float" is added straight after "-bit", so the line reads "32-bit float" or "24-bit" with
    // no stray blank.
    say("  Bit depth: %d-bit%s written as REAPER's recording format, so new\n      recordings in this "
        "project match the session's files.\n",
        f.bit_depth, f.float_audio ? " float" : "");
  } else if (f.audio_kind == 4 && f.bit_depth != 24) {
    // Reached only when no WAV format was written. A session of this kind at 24 bits prints
    // nothing, so the line appears only for another depth, such as 16, where new recordings may
    // not match the session.
    say("  Bit depth: %d-bit AIFF session; REAPER's recording format is left at\n      its default, "
        "since only the WAV config is measured.\n",
        f.bit_depth);
  }
  if (f.timecode_written) {
    // Gives the session start twice, as timecode text and as seconds. The text is made from the
    // frame count with the session's rate and drop flag, so all three facts have to come from the
    // same source for the two figures to agree.
    say("  Timecode: %s fps, Session Start %s (%.4f s) written as REAPER's\n      frame rate and "
        "project start, so the ruler reads the same timecode.\n",
        f.timecode_name.c_str(), revutil::timecode_text(f.start_frames, f.fps, f.drop).c_str(),
        f.start_seconds);
    // At most one drop-frame note is printed. A filled `nominal_name` wins and is used twice in
    // the sentence, for the missing setting and for the rate that replaces it; the flag for 30 is
    // looked at only when that name is empty.
    if (!f.nominal_name.empty()) {
      say("      REAPER has no %s drop-frame setting; the ruler runs at %s non-drop.\n",
          f.nominal_name.c_str(), f.nominal_name.c_str());
    } else if (f.thirty_drop) {
      say("      REAPER has no 30 drop-frame setting; the ruler runs at 30 non-drop.\n");
    }
    // The 24 or 23.976 note waits until the project head's writer sets its flag.
  }
  // 8-16: CLAP, surround, bypassed Trims.
  if (c.clap_written) {
    // The two CLAP lines are independent, because one project can hold plug-ins that moved to the
    // CLAP build and others that stayed on VST.
    say("  %d plug-in(s) written as their CLAP build (--prefer-clap), settings carried\n", I(c.clap_written));
  }
  if (c.clap_kept_vst) {
    say("  %d plug-in(s) kept on their VST build under --prefer-clap: how the CLAP\n      build stores "
        "their settings is not measured yet, and the VST build\n      carries them. One .RfxChain "
        "export of each from REAPER would\n      measure it:",
        I(c.clap_kept_vst));
    // Finishes the sentence begun above: the names follow the colon on the same line, and
    // `comma_list` supplies the line break.
    comma_list(n.clap_kept_vst_names);
  }
  if (c.surround_auxes) {
    say("  %d aux(es) taking a surround bus written as wide as that bus, and\n      the tracks feeding "
        "it send every channel, not just the first two.\n",
        I(c.surround_auxes));
  }
  if (c.surround_mono_panned) {
    // The texts here are formats, so a percent sign meant for the reader is written twice. A
    // single one would be taken as the start of a conversion and would disturb the argument that
    // follows.
    say("  %d mono track(s) panned into a surround bus arrive with\n      ReaSurroundPan set from Pro "
        "Tools' panner: position, divergence,\n      center %% and the LFE level (sessions from Pro "
        "Tools 2026 and\n      later; an older session's LFE level is not read).\n",
        I(c.surround_mono_panned));
  }
  // Kept apart from the mono line because a stereo source has two panners to carry, and because
  // its panner automation is not written. That automation is counted under the dropped lanes
  // below.
  if (c.surround_stereo_panned) {
    say("  %d stereo track(s) panned into a surround bus arrive with\n      ReaSurroundPan set from "
        "Pro Tools' left and right panners:\n      each channel's position and divergence, center "
        "%%, side %% and\n      the LFE level (Pro Tools 2026 sessions). Panner automation on a\n   "
        "   stereo source is not carried yet.\n",
        I(c.surround_stereo_panned));
  }
  // The first number counts envelopes and the second the points across all of them.
  if (c.surround_pan_envelopes) {
    say("  %d surround panner automation envelope(s) written on ReaSurroundPan\n      (%d points): "
        "position, divergence, center %% and LFE move as they\n      do in Pro Tools.\n",
        I(c.surround_pan_envelopes), I(c.surround_pan_points));
  }
  if (c.surround_pan_lanes_dropped) {
    say("  %d surround panner automation lane(s) not written: a stereo source's\n      panner, or a "
        "session older than Pro Tools 2026.\n",
        I(c.surround_pan_lanes_dropped));
  }
  if (c.surround_layout_unplaced) {
    say("  %d track(s) feed a surround bus whose layout this build cannot\n      place; they arrive "
        "without a surround panner.\n",
        I(c.surround_layout_unplaced));
  }
  // Explains why an inversion that shows in the session is not heard. The closing sentence is
  // added only when such Trims were written into their slots; otherwise an empty text takes its
  // place and the line ends at "this project."
  if (c.trims_bypassed_flip) {
    say("  %d Avid Trim(s) had polarity switched on but were BYPASSED or\n      INACTIVE, so Pro Tools "
        "did not invert anything and neither does\n      this project.%s\n",
        I(c.trims_bypassed_flip),
        c.trims_bypassed_in_slot != 0 ? " The flip sits in the Trim's slot, switched off\n      with the Trim." : "");
  }
  // 17: Trim inversions with no phase switch.
  if (!f.inverting_uncarried.empty()) {
    // Gives only the number of strips. The inversion is lost here, unlike the cases in
    // `summary_tracks`, where the slot, a send or the track switch takes it over.
    say("  %d strip(s) inverted by Avid Trim have no phase switch in REAPER\n      (the master is the "
        "usual one), so that inversion is NOT carried.\n      Insert a polarity flip there by "
        "hand.\n",
        I(f.inverting_uncarried.size()));
  }
  // 18-21: locked clips, grid and nudge, MIDI on sample-based tracks.
  if (c.locked_clips) {
    say("  %d clip(s) were locked in Pro Tools and are LOCKED in REAPER. REAPER\n      has one item "
        "lock, so a clip that was only Time-locked (kept in\n      place but still editable) is "
        "locked for edits as well.\n",
        I(c.locked_clips));
  }
  // The nudge note is nested, so it appears only when the grid itself was written. It is left out
  // when bars, beats and ticks are all zero.
  if (f.grid_written) {
    say("  Edit grid written as REAPER's grid (%g of a quarter note).\n", f.grid_qn);
    if (f.nudge_bars || f.nudge_beats || f.nudge_ticks) {
      // Ticks are padded to three digits: 0 bars, 1 beat and 30 ticks print as "0| 1| 030". The
      // casts to `long` make the arguments match the format whatever integer type the facts use.
      say("      Nudge (%ld| %ld| %03ld) is not carried: REAPER keeps its nudge\n      amount outside "
          "the project file.\n",
          static_cast<long>(f.nudge_bars), static_cast<long>(f.nudge_beats), static_cast<long>(f.nudge_ticks));
    }
  }
  // Ticks and samples are different units for the same stored number, so the track's timebase
  // decides how a position is read. The indented line that follows counts within these clips.
  if (c.midi_clips_sample_based) {
    say("  %d MIDI clip(s) sit on a SAMPLE-BASED track, so their position and\n      length are read "
        "in samples rather than ticks. Read as ticks they\n      land days into the project once the "
        "session has a tempo change.\n",
        I(c.midi_clips_sample_based));
  }
  // These clips are left at full length, so two of them may sound together where Pro Tools plays
  // one. The user has to trim them, which is why they are counted apart.
  if (c.midi_clips_sample_overlap) {
    say("      %d of them overlap another clip. Pro Tools resolves an overlap by\n      comparing clip "
        "positions, and that comparison is not reliable in\n      this unit yet, so the clip keeps "
        "its full length and the overlap\n      SUMS rather than trimming. Trim the item edge in "
        "REAPER to match.\n",
        I(c.midi_clips_sample_overlap));
  }
  // 22: video.
  if (c.video_tracks) {
    // Heads the video block. Everything down to the missing files is nested under it, so a session
    // without video tracks prints none of these lines.
    say("  %d video track(s), %d video item(s) written. REAPER carries video on\n      an ordinary "
        "track as a video item, which is what these are; it\n      reads the frame rate and size "
        "from the file itself.\n",
        I(c.video_tracks), I(c.video_items));
    // Printed whenever there is video, like the master-send note further down. Both describe how
    // each video track is written and do not depend on a count.
    say("      Lengths and source offsets are the session's own, in frames, so a\n      split picture "
        "arrives as the same two pieces on the same track,\n      the second one starting where it "
        "was cut rather than at the top.\n");
    // The usual outcome when the playing track is known. It goes with the next test, which covers
    // the case where it is not known and no track is muted.
    if (c.video_tracks_muted) {
      say("      %d video track(s) are not the one Pro Tools plays and are muted,\n      so REAPER's "
          "video window shows the same picture. Unmute the\n      track in REAPER to see its "
          "picture.\n",
          I(c.video_tracks_muted));
    }
    // Serves as flag and number at once: zero means the question was settled, and otherwise it is
    // the number of video tracks named in the sentence.
    if (c.video_active_unresolved) {
      say("      None of the %d video tracks is muted: this build could not tell\n      from the "
          "session which one Pro Tools plays. REAPER's video window\n      shows the lowest video "
          "track with a clip at each moment. Mute the\n      other video tracks in REAPER to see "
          "only the picture Pro Tools plays.\n",
          I(c.video_active_unresolved));
    }
    say("      The video track is not sent to the master: Pro Tools plays no sound\n      from a video "
        "track, and the video's own audio would play over the\n      audio track Pro Tools keeps "
        "separately. Turn on the master send of\n      the video track in REAPER to hear the "
        "video's own audio.\n");
    // With clip colours turned off by the option, neither colour line is printed, even if the
    // counters are set. The first counts colours set on the clip, the second those derived from
    // the session's colour coding.
    if (!o.no_clip_colors) {
      if (c.video_clips_colored) say("      %d video clip(s) carried a clip color.\n", I(c.video_clips_colored));
      if (c.video_clips_tinted) {
        say("      %d video clip(s) with no color of their own take the color the\n      session's "
            "clip color coding gives them in Pro Tools.\n",
            I(c.video_clips_tinted));
      }
    }
    // A rate of 0 means none is known, and the line is left out. The drift in the text follows
    // from the rates: 23976 frames last 1000 seconds at 23.976 fps but 999 seconds at 24.
    if (c.video_frame_rate > 0) {
      say("      Frame rate %.3f fps, read from the session rather than assumed:\n      a 23.976 reel "
          "read as 24 drifts about a second over a reel.\n",
          c.video_frame_rate);
    }
    // Values up to 1 print nothing. Above that, 3 is called "Draft" and every other value gets the
    // general wording, so an unfamiliar setting is still reported without being given a wrong
    // name.
    if (c.video_quality > 1) {
      say("      The video track was set to %s, not Full Quality. REAPER's\n      video decode quality "
          "is a global preference, so set it in\n      REAPER's own preferences if picture plays "
          "rough.\n",
          c.video_quality == 3 ? "Draft" : "a reduced quality");
    }
    // The three file lines describe different results for the item: not written at all, written
    // with the place the session names, and written with the bare name. They can all appear for
    // one project.
    if (c.video_files_unrecognized) {
      say("      %d video track(s) hold a file this build does not recognize as\n      video, so no "
          "item was written for them. Each file is still in\n      the session folder; drag it onto "
          "its track in REAPER.\n",
          I(c.video_files_unrecognized));
    }
    if (c.video_files_outside) {
      say("      %d video file(s) were found where the session says they are,\n      outside the "
          "session folder; the item points there.\n",
          I(c.video_files_outside));
    }
    if (c.video_files_missing) {
      say("      %d video file(s) were not found next to the session, so the\n      item carries the "
          "bare name and REAPER will show it OFFLINE\n      until you point at the file.\n",
          I(c.video_files_missing));
    }
  }
  // 23-26: group warnings, hardware inserts.
  if (n.group_members_unread == 1) {
    // The counterpart of the group heading in `summary_tracks`, tied to it by the same `== 1`
    // test. A member is a position, so one missed strip shifts everything after it: if the session
    // holds A, B, C, D and B is missed, position 2 means C but would find D in the list A, C, D.
    // Leaving the links out avoids grouping the wrong tracks.
    say("  WARNING: group membership NOT written. Pro Tools says this session\n");
    say("      has %d strips; this decoder found %d. Group members are stored\n", I(c.session_strip_count),
        I(n.track_names_table.size()));
    say("      as POSITIONS in that list, so a mismatch means every member ID\n");
    say("      past the missing strip points at the WRONG TRACK.\n");
    say("      Groups are named above but not applied. Send this session in --\n");
    say("      it contains a strip type the decoder does not yet recognize.\n");
  }
  // Names the groups so the user does not take them for lost. The first sentence matters to a
  // maintainer as well: leaving them unlinked is a decision and not a gap.
  if (!n.edit_groups.empty()) {
    say("  %d group(s) are EDIT groups and were deliberately not linked:\n", I(n.edit_groups.size()));
    for (const std::string& name : n.edit_groups) say("        \"%s\"\n", revutil::line_safe_text(name).c_str());
    say("      A Pro Tools Edit group links EDITING, not faders. Linking\n");
    say("      its faders in REAPER would make tracks move together that\n");
    say("      Pro Tools keeps independent -- a wrong mix rather than a\n");
    say("      missing feature. Mix groups on this session still transfer.\n");
  }
  // Differs from the edit groups above in that the reason is lack of knowledge. A group type
  // outside the three values listed in the text ends up here and is left unlinked.
  if (!n.odd_group_types.empty()) {
    say("  WARNING: %d group(s) have a type this decoder has not seen and\n", I(n.odd_group_types.size()));
    say("      were NOT linked:\n");
    for (const std::string& name : n.odd_group_types) say("        \"%s\"\n", revutil::line_safe_text(name).c_str());
    say("      Pro Tools groups are Mix, Edit, or both -- 01, 00 and 02.\n");
    say("      This session holds another value, so whether it links\n");
    say("      faders is unknown and it was left alone. Please send the\n");
    say("      session in -- this is a gap in the tool.\n");
  }
  if (!n.hardware_inserts.empty()) {
    say("  %d hardware I/O insert(s) found. These route through a physical\n", I(n.hardware_inserts.size()));
    say("      interface path on your rig, so no converter can carry them:\n");
    // One line per insert, so a track with two hardware inserts appears twice. Padding the name to
    // 24 puts the insert names in a column.
    for (const auto& [track, insert] : n.hardware_inserts) {
      say("        %s %s\n", revutil::pad(track, 24).c_str(), insert.c_str());
    }
    say("      Whatever outboard sat on those inserts is NOT in the .rpp.\n");
    say("      If it mattered to the sound, print those tracks before converting.\n");
  }
  // 27-29: tick and sample timebases, over the tracks the project holds: those written with
  // neither (a video, return or master fader track, a track without a timebase of its own)
  // follow the project's default.
  const std::uint32_t timed = c.tick_tracks + c.sample_tracks;
  // The test also protects the unsigned subtraction. With 10 tracks written, 6 tick-based and 3
  // sample-based, the remainder is 1 and the longer line is used. When the two counts already
  // cover all tracks, the shorter line leaves out a remainder of 0.
  if (c.output_tracks > timed) {
    say("  %d tick-based tracks, %d sample-based, %d on the project's default timebase\n", I(c.tick_tracks),
        I(c.sample_tracks), I(c.output_tracks - timed));
  } else {
    say("  %d tick-based tracks, %d sample-based\n", I(c.tick_tracks), I(c.sample_tracks));
  }
  // First of two fallbacks for tracks without a record of their own. Here every record agrees, so
  // the common value was taken, and `timebase_sample` says which one it was.
  if (c.timebase_unpaired_uniform) {
    say("      %d of them could not be paired with their own timebase record;\n      every record in "
        "the session says %s, so they were read that way\n",
        I(c.timebase_unpaired_uniform), f.timebase_sample ? "sample-based" : "tick-based");
  }
  if (c.timebase_by_size) {
    // The second fallback judges by the size of the positions, which is a guess, and both texts
    // ask for a check. The inner choice only states the cause: no records at all, or records that
    // contradict each other.
    if (!f.timebase_records) {
      say("      %d of them: this session holds no timebase records at all, so\n      they were judged "
          "by the size of their positions -- check their timing\n",
          I(c.timebase_by_size));
    } else {
      say("      %d of them could not be paired with their own timebase record, and\n      the records "
          "disagree, so they were judged by the size of their\n      positions -- check their "
          "timing\n",
          I(c.timebase_by_size));
    }
  }
  // 30-36: sync points, clip groups, stretch ratios. The unmatched-sync-point WARNING waits
  // until the clips stage sets its flag.
  if (c.sync_point_clips) {
    say("  %d clip(s) carry a sync point and are placed by it, as Pro Tools\n      places them: the "
        "clip starts that far before its stored position\n",
        I(c.sync_point_clips));
  }
  // The map goes from track name to number of groups. The heading shows the sum and the list shows
  // each track's share: 2 on one track and 1 on another give "3 MIDI clip group(s)".
  if (!f.midi_clip_groups.empty()) {
    say("  WARNING: %d MIDI clip group(s) sit on MIDI tracks, and MIDI clip groups\n      are not read "
        "yet -- the MIDI written at those places may be the\n      wrong clip. Check these tracks "
        "against Pro Tools:",
        I(sum(f.midi_clip_groups)));
    // `comma_counts` already ends its line, so the line break printed after it leaves a blank line
    // below the warning.
    comma_counts(f.midi_clip_groups);
    say("\n");
  }
  // The first number is the groups, the second the clips they were unpacked into. A reader who
  // counts items in REAPER will find the second.
  if (c.clip_groups) {
    say("  %d clip group(s) laid out as the %d clip(s) they play -- REAPER has\n      no clip groups, "
        "so each one is written flat, same places, same audio\n",
        I(c.clip_groups), I(c.clip_group_pieces));
  }
  // Breaks the fades down into carried fade-ins, carried fade-outs and those with no edge to sit
  // on. The last are missing from the project, so they are shown even when the number is 0.
  if (c.group_fades) {
    say("      %d fade(s) inside those groups: %d fade-in(s) and %d fade-out(s) carried\n      on the "
        "pieces (v202); %d could not be bound to an edge and were left off\n",
        I(c.group_fades), I(c.group_fade_ins), I(c.group_fade_outs), I(c.group_fades_unbound));
  }
  if (c.group_pieces_unread) {
    say("  WARNING: %d clip group piece(s) could not be read, so that audio is\n      NOT in the "
        "project. On:",
        I(c.group_pieces_unread));
    // The list is written out here because the closing text brings its own line break;
    // `comma_list` would add a second one.
    bool first = true;
    for (const std::string& name : n.group_pieces_unread_tracks) {
      say("%s %s", first ? "" : ",", revutil::line_safe_text(name).c_str());
      first = false;
    }
    say("\n      Please send the session in.\n");
  }
  // One line for each stretch found, with four decimals so that ratios close to 1 stay visible,
  // such as 1.0005. There is no heading, and an empty list prints nothing.
  for (const auto& [track, ratio] : n.implied_stretches)
    say("      stretch %.4f on %s\n", ratio, revutil::line_safe_text(track).c_str());
  // 37-41: playlists and strips.
  if (c.alt_playlists_matched) {
    say("  %d alternate playlists matched to their parent track\n", I(c.alt_playlists_matched));
  }
  if (c.stereo_merged) say("  %d Pro Tools stereo track(s) merged from split mono\n", I(c.stereo_merged));
  if (!n.one_side_outputs.empty()) {
    say("  %d track(s) output to ONE channel of a stereo output, so Pro Tools\n      plays the whole "
        "track from that side; written with both pan\n      knobs hard to that side:\n",
        I(n.one_side_outputs.size()));
    // The sign of `side` picks the word: a negative value is left, and anything else, including 0,
    // reads as right. It has to match the sign convention of whatever fills this list.
    for (const auto& [track, side] : n.one_side_outputs) {
      say("      %s (%s)\n", revutil::line_safe_text(track).c_str(), side < 0 ? "left" : "right");
    }
  }
  // Ends without a line break so that the address can follow on the same line. The address is
  // passed as an argument to "%s" and not built into the format.
  if (c.surround_pan_auto_dropped) {
    say("  %d surround/multichannel strip(s) carry PAN automation that is NOT\n      written: a "
        "surround strip has no single pan, and its panner lanes\n      are not named in the "
        "session. Volume, trim and mute automation ARE\n      carried. Please send the session: ",
        I(c.surround_pan_auto_dropped));
    say("%s\n", revutil::support_address());
  }
  if (!n.odd_strips.empty()) {
    say("  WARNING: %d mixer strip(s) are neither mono nor stereo and were\n      read as mono. Level "
        "and mute are right; PAN IS NOT. This is\n      what a surround or multichannel strip looks "
        "like, which this\n      tool does not convert. Please send the session:\n",
        I(n.odd_strips.size()));
    // Stops at 8 names, and the next statement reports the rest: 10 strips give 8 lines and "...
    // and 2 more", while exactly 8 give no closing line. Testing the size first also keeps the
    // index inside shorter lists.
    for (std::size_t i = 0; i < n.odd_strips.size() && i < 8; ++i)
      say("      %s\n", revutil::line_safe_text(n.odd_strips[i]).c_str());
    if (n.odd_strips.size() > 8) say("      ... and %d more\n", I(n.odd_strips.size() - 8));
  }
  // 42-51: tracks written and left out.
  if (c.fixed_lane_tracks) say("  %d written as REAPER fixed lanes\n", I(c.fixed_lane_tracks));
  if (c.empty_tracks) {
    // Empty tracks are written and not dropped, because their fader, sends and plug-ins can still
    // matter, for example when other tracks play through them.
    say("  %d track(s) had no clips and were written empty, mixer state intact\n", I(c.empty_tracks));
  }
  if (c.click_tracks_left_out) {
    // A limit of 0 asks `quoted_list` for every name. The user chose to leave these tracks out and
    // should be able to see exactly which ones went.
    say("  %d Click track(s) left out (--no-click):%s\n", I(c.click_tracks_left_out),
        quoted_list(n.click_track_names, 0).c_str());
  }
  // Three notes of the same shape, held as pairs of list and heading. The pointers refer to lists
  // inside the state, which outlives this table. Rows are printed in table order, and a row with
  // an empty list prints nothing. The third row reports the reverse of the first two: tracks that
  // stayed in although an option asked to drop them.
  const struct {
    const RevTextList* names;
    const char* heading;
  } left_out[] = {
      {&n.hidden_left_out, "hidden track(s) left out (--skip-hidden-tracks):"},
      {&n.inactive_left_out, "inactive track(s) left out (--skip-inactive-tracks):"},
      {&n.kept_needed, "hidden or inactive track(s) KEPT, because a written track needs them:"},
  };
  for (const auto& l : left_out) {
    if (!l.names->empty()) {
      say("  %d %s%s\n", I(l.names->size()), l.heading, quoted_list(*l.names, 0).c_str());
    }
  }
  // Prints a full sentence per track, so the reason stands next to each name. Such tracks are kept
  // whole because removing them with the click would also remove their other contents.
  for (const std::string& name : n.click_mixed_tracks) {
    say("  \"%s\" holds a Click II but also something else (inserts, sends, clips or\n      a name "
        "another track shares), so the click toggle leaves it in, whole.\n",
        revutil::line_safe_text(name).c_str());
  }
  // A track without a strip row has no known place in the mixer order. It is put at the end so
  // that its clips are still written.
  if (c.unmatched_tracks) {
    say("  %d track(s) matched no strip row and were appended at the end --\n      please send this "
        "session file, that should not happen\n",
        I(c.unmatched_tracks));
  }
  // Shared by the two branches below so that both print the same words. It is used directly as the
  // format with one count, so it has to keep exactly one "%d" and no other percent sign.
  static const char kFrozenKept[] =
      "  %d frozen track(s) delivered FROZEN (Keep frozen tracks frozen is on): Pro Tools' own\n    "
      "  freeze render plays, locked, so it sounds as it did even where a\n      plug-in cannot "
      "load. Track > Unfreeze in REAPER brings back the\n      source clips with the plug-ins "
      "live.\n";
  // Four cases come out of two counters. Tracks kept frozen print the frozen text, whether or not
  // freeze records were left out. Records left out with no track kept frozen print the UNFROZEN
  // text. With neither there is no line. The two texts are never printed together, as they
  // describe opposite results.
  if (c.freeze_records_left) {
    if (c.frozen_kept) {
      say(kFrozenKept, I(c.frozen_kept));
    } else {
      say("  %d internal freeze record(s) left out (Pro Tools writes these when a\n      track is "
          "frozen). The track itself converts UNFROZEN: original\n      audio with its plug-ins live "
          "and editable.\n",
          I(c.freeze_records_left));
    }
  } else if (c.frozen_kept) {
    say(kFrozenKept, I(c.frozen_kept));
  }
  // Lists the exceptions to the option, each with its reason, so that a user who asked for frozen
  // tracks learns why one arrived live.
  if (!n.frozen_unfrozen.empty()) {
    say("  %d frozen track(s) converted UNFROZEN although Keep frozen tracks frozen is on:\n",
        I(n.frozen_unfrozen.size()));
    for (const auto& [track, reason] : n.frozen_unfrozen)
      say("      %s: %s\n", revutil::line_safe_text(track).c_str(), reason.c_str());
  }
  if (c.inactive_tracks) {
    say("  %d track(s) were INACTIVE in Pro Tools and are written MUTED --\n      silent, as they "
        "were, with clips and plug-ins intact. Unmute\n      in REAPER to bring one back.\n",
        I(c.inactive_tracks));
  }
  // Separate from the inactive tracks above because the cause is different, although both arrive
  // muted. REAPER has no voices to run out of, so the mute is what keeps the track silent.
  if (c.voice_off_tracks) {
    say("  %d track(s) had VOICE set to OFF in Pro Tools and are\n      written MUTED -- silent, as "
        "they were, with clips and\n      plug-ins intact. REAPER has no voice limit, so unmute\n   "
        "   to bring one back.\n",
        I(c.voice_off_tracks));
  }
  // A flag for the whole session: if current names could not be bound, every name printed in this
  // summary may be an original one, and playlist matching, which works by name, is affected too.
  if (!n.names_bound) {
    say("  WARNING: this session holds a track type this build does not\n      recognize, so CURRENT "
        "track names could not be bound and the\n      ORIGINAL names were kept instead. Track names "
        "and playlist\n      matching in this conversion may be wrong. Please send the\n      session "
        "in -- this is a gap in the tool, not in your session.\n");
  }
  // 52-65: covered clips, fades, deleted placements, alternate playlists.
  if (c.clip_heads_later) {
    // This and the next two lines cover one clip drawn over another: a late start when the head is
    // hidden, a mute when the whole clip is hidden, and a silenced tail under a muted cover. The
    // tail stays silent because muting the upper clip in Pro Tools does not bring the lower one
    // back.
    say("  %d clip head(s) start later, under the clip Pro Tools draws over them\n", I(c.clip_heads_later));
  }
  if (c.clips_covered) {
    say("  %d clip(s) muted, covered end to end by the clip drawn over them\n", I(c.clips_covered));
  }
  if (c.tails_silenced) {
    say("  %d clip tail(s) silenced under a MUTED covering clip\n    (Pro Tools renders silence there; "
        "the mute does not reveal the tail)\n",
        I(c.tails_silenced));
  }
  if (c.fade_refs_dropped) say("  %d fade references dropped as clips\n", I(c.fade_refs_dropped));
  if (c.fades_off_edge) say("  %d fades sat on no kept clip edge\n", I(c.fades_off_edge));
  // The heading for the names is printed only when there are some, so a count without names
  // remains a single line. The loop needs no test, since an empty list prints nothing.
  if (c.fade_records_odd) {
    say("  %d fade records not understood\n", I(c.fade_records_odd));
    if (!n.lost_fades.empty()) say("      their fades are not written:\n");
    for (const std::string& lost : n.lost_fades) say("        %s\n", revutil::line_safe_text(lost).c_str());
  }
  // Counts the fades that were drawn as envelopes and so follow Pro Tools. Fades given a merely
  // similar shape are counted in `fades_nearest` and reported below.
  if (c.fade_envelopes) {
    say("  %d fade(s) have a shape REAPER's fade cannot make. Each is written\n      as a volume "
        "envelope on the item, following Pro Tools' curve; the\n      item's own fade is left empty "
        "there.\n",
        I(c.fade_envelopes));
  }
  // The same counter has two meanings. With the option on, the nearest shape is used because the
  // user asked for REAPER fades; with it off, only fades that could not take an envelope end up in
  // it. The texts give different reasons, so the option has to be tested first.
  if (o.plain_fades) {
    if (c.fades_nearest) {
      // The dB figure is shown only when it is above 0. Otherwise the sentence ends without one,
      // so it never claims a deviation of 0.0 dB for a shape described as inexact.
      if (c.fades_nearest_worst_db > 0) {
        say("  %d fade(s) have a shape REAPER's fade cannot make exactly. With\n      \"Use REAPER "
            "fades only\" on, each is written as the\n      nearest REAPER shape, up to %.1f dB from "
            "Pro Tools inside the fade.\n",
            I(c.fades_nearest), c.fades_nearest_worst_db);
      } else {
        say("  %d fade(s) have a shape REAPER's fade cannot make exactly. With\n      \"Use REAPER "
            "fades only\" on, each is written as the\n      nearest REAPER shape.\n",
            I(c.fades_nearest));
      }
    }
    // Refers back to the fades above but has its own test. It is reported only with the option on,
    // and it singles out the presets where the difference is greatest in kind: a jump became a
    // slope.
    if (c.fade_step_presets) {
      say("      %d of them are step presets: Pro Tools jumps at one end of the fade\n      where a "
          "REAPER fade slopes.\n",
          I(c.fade_step_presets));
    }
  } else if (c.fades_nearest) {
    say("  %d fade(s) have a shape REAPER's fade cannot make exactly and could\n      not take an "
        "envelope (shortened by an edit, or cut by the edge of\n      a clip group). Each is written "
        "as the nearest REAPER shape.\n",
        I(c.fades_nearest));
  }
  if (c.fade_shapes_unmeasured) {
    say("  %d fade(s) use a shape setting not yet measured against Pro Tools.\n      Each is written "
        "as the plain fade of its slope.\n",
        I(c.fade_shapes_unmeasured));
  }
  // The added points are needed because the straight run between two breakpoints does not follow
  // Pro Tools' fader there. The second number shows how many were inserted over all the ramps.
  if (c.volume_ramps) {
    say("  %d volume automation ramp(s) follow Pro Tools' fader between their\n      two breakpoints: "
        "%d points added along the way.\n",
        I(c.volume_ramps), I(c.volume_ramp_points));
  }
  if (c.stretch_across_tempo) {
    say("  %d stretched clip(s) cross a tempo change and follow the tempo on\n      both sides of the "
        "change, as in Pro Tools\n",
        I(c.stretch_across_tempo));
  }
  // No loss is reported here: at the neutral setting the S-curve plays as a straight line in Pro
  // Tools as well.
  if (c.scurve_fades_straight) {
    say("  %d S-curve fade(s) at the neutral setting written as straight lines,\n      as Pro Tools "
        "plays them\n",
        I(c.scurve_fades_straight));
  }
  if (c.deleted_placements) {
    say("  %d deleted clip placement(s) are still in this session: edits or takes\n      removed from "
        "a track that Pro Tools keeps in the file for its undo\n      queue and cannot show after a "
        "reopen. Left out, as the author removed\n      them.\n",
        I(c.deleted_placements));
  }
  if (c.alt_playlists_aside) {
    // The counter is the same for both outcomes, and the option alone decides whether the
    // playlists were left out or became lanes. It must be the same option value the conversion
    // used, or the sentence would state the opposite of what was written.
    if (!o.keep_alt_takes) {
      say("  %d alternate playlists set aside (--drop-alt-takes was given)\n", I(c.alt_playlists_aside));
    } else {
      say("  %d alternate playlists kept as lanes (--drop-alt-takes to leave them out)\n",
          I(c.alt_playlists_aside));
    }
  }
  // Printed in every case, so a blank line separates the notes from the plug-in tally, or ends the
  // section when no plug-ins were found.
  say("\n");
  // 67: the plug-in tally.
  const std::uint32_t found = sum(n.plugins_found);
  // Guards the whole tally and the long installation advice. `found` adds up instances: a plug-in
  // used 3 times and another used once give 4.
  if (found != 0) {
    // The second number comes from the recorded outcomes and not from the maps used below: it
    // counts those with status 0.
    say("  %d plug-in instances found, %d written with their settings\n", I(found),
        I(count_plugins_with_settings(f.outcomes)));
    if (!n.aax_only.empty()) {
      // The heading shows instances, not different plug-ins, since the counts in the map are
      // summed. The sections for plug-ins not recognized, not matched, skipped and offline count
      // in the same way.
      say("    %d cannot transfer - AAX only, no VST/VST3 version exists:\n", I(sum(n.aax_only)));
      std::uint32_t processing = 0;
      for (const auto& [key, count] : n.aax_only) {
        // The map is keyed by an internal name. The display name is used when one is known and the
        // key otherwise, so no entry is printed blank. `codes_after` is asked with the key, not
        // with the text shown.
        const auto d = n.plugin_display_names.find(key);
        const std::string& shown = d != n.plugin_display_names.end() ? d->second : key;
        say("      %s x%d%s\n", revutil::pad(shown, 24).c_str(), I(count), codes_after(n, key).c_str());
        // Adds all instances of a key marked as processing audio. With x3 marked and x2 not, the
        // line below reads "3 of these processed audio"; with none marked, the mix is reported as
        // unaffected.
        if (n.plugins_processing.count(key)) processing += count;
      }
      if (processing != 0) {
        say("      %d of these processed audio, so that much of the mix is\n      not carried. The "
            "rest did not touch the sound.\n",
            I(processing));
      } else {
        say("      None of these processed audio: the mix is unaffected.\n");
      }
      say("      Avid ships these with Pro Tools in AAX form only. No converter\n      can move them. "
          "If you still have Pro Tools, print or commit\n      those tracks to audio before "
          "converting.\n");
      // The total covers named slots of all kinds, while the not-recognized and not-matched ones
      // are reported in their own sections below. Taking them off here avoids counting them twice:
      // 9 slots with 2 and 3 of the others leave 4. The arithmetic is unsigned, so the total has
      // to include both parts.
      const std::uint32_t aax_slots = c.aax_slots_total - c.aax_slots_not_recognized - c.aax_slots_not_matched;
      if (aax_slots != 0) {
        say("      %d empty slot(s) were left in place, named and BYPASSED, so\n      the chain order "
            "survives and you can see exactly where each\n      one sat. REAPER shows them red "
            "because there is no such\n      plug-in to load; drop a replacement on the slot, or "
            "delete\n      it. --no-aax-slots leaves them out.\n",
            I(aax_slots));
      }
    }
    if (!n.not_recognized.empty()) {
      say("    %d not recognized:\n", I(sum(n.not_recognized)));
      for (const auto& [key, count] : n.not_recognized) {
        // Here the key stays in the first column and a known display name is added after it. The
        // key is what identifies an unknown plug-in in a report, so it must not be replaced as it
        // is in the AAX-only list.
        const auto d = n.plugin_display_names.find(key);
        if (d == n.plugin_display_names.end()) {
          say("      %s x%d\n", revutil::pad(key, 24).c_str(), I(count));
        } else {
          say("      %s x%d   %s\n", revutil::pad(key, 24).c_str(), I(count), d->second.c_str());
        }
      }
      // The sentence is split around the contact address, which goes in as an argument. The three
      // prints form one paragraph and have to stay together.
      say("      Avid's own stock processors exist only as AAX and no tool can\n      move them. The AIR "
          "instruments bundled with Pro Tools are also\n      sold as VST: if one of these is "
          "installed for REAPER, or it is\n      anything else, send this report to ");
      say("%s", revutil::support_address());
      say("\n      and say which one.\n");
      if (c.aax_slots_not_recognized) {
        say("      %d of them were left in place as named, BYPASSED slots, so the\n      chain order "
            "survives: drop a replacement on the slot, or delete\n      the slot.\n",
            I(c.aax_slots_not_recognized));
      }
    }
    if (!n.not_matched.empty()) {
      say("    %d not matched to a REAPER plug-in:\n", I(sum(n.not_matched)));
      for (const auto& [name, count] : n.not_matched) {
        say("      %s x%d%s\n", revutil::pad(name, 24).c_str(), I(count), codes_after(n, name).c_str());
      }
      // The "code in brackets" is what `codes_after` added to the lines above. An entry already
      // shown under its codes has no bracket, and there the name itself is the code.
      say("      The session names these, but no REAPER build of them was found\n      on this computer. "
          "Install or scan the VST or VST3 build in REAPER\n      and convert again, or teach one to "
          "this program with --learn and\n      the code in brackets.\n");
      if (c.aax_slots_not_matched) {
        say("      %d of them were left in place as named, BYPASSED slots, so the\n      chain order "
            "survives: drop a replacement on the slot, or delete\n      the slot.\n",
            I(c.aax_slots_not_matched));
      }
    }
    if (!n.skipped_no_state.empty()) {
      say("    %d skipped - Pro Tools stored no transferable state:\n", I(sum(n.skipped_no_state)));
      for (const auto& [name, count] : n.skipped_no_state) {
        say("      %s x%d%s\n", revutil::pad(name, 24).c_str(), I(count), codes_after(n, name).c_str());
      }
    }
    // These plug-ins are in the project but without their settings, so they are kept apart from
    // the skipped ones above, which Pro Tools stored nothing for.
    if (!n.placed_offline.empty()) {
      say("    %d placed OFFLINE - the plug-in is named but its\n      Pro Tools settings were not "
          "carried (the report\n      says why for each). Switch one online in REAPER\n      and it "
          "loads at its own defaults:\n",
          I(sum(n.placed_offline)));
      for (const auto& [name, count] : n.placed_offline) {
        say("      %s x%d%s\n", revutil::pad(name, 24).c_str(), I(count), codes_after(n, name).c_str());
      }
      // A part of the count above, put in brackets for that reason. A slot named without a class
      // id may not find its plug-in, so the user is told that switching it online may not be
      // enough.
      if (c.offline_from_vst3_entry) {
        say("      (%d of these were named from a .vst3 entry, whose class\n       id the cache does "
            "not store - they may not resolve)\n",
            I(c.offline_from_vst3_entry));
      }
    }
    if (c.left_out_bypassed) {
      say("    %d left out - bypassed or inactive in Pro Tools (--skip-bypassed-fx)\n", I(c.left_out_bypassed));
    }
    if (!n.not_installed.empty()) {
      // Counts entries, that is, different plug-ins, and not instances as the sections above do:
      // one product used on 10 tracks shows as 1, because one installation serves them all.
      say("    %d written but NOT INSTALLED for REAPER on this machine:\n", I(n.not_installed.size()));
      for (const auto& [name, needs] : n.not_installed) {
        say("      %s needs %s\n", revutil::pad(name, 24).c_str(), needs.c_str());
      }
      say("      Their settings ARE in the project. Install the VST3 (or VST)\n      build of each and "
          "REAPER will pick them up on next load.\n      This is almost always the SAME PRODUCT YOU "
          "ALREADY OWN --\n      most Pro Tools users installed the AAX and nothing else.\n      "
          "Re-run the maker's installer and select VST3.\n");
    }
    if (!n.not_installed_left_out.empty()) {
      // The same cause as the list above but the opposite result: these are not in the project, so
      // installing them later brings nothing back without converting again. That is why the advice
      // to install is not repeated here.
      say("    %d NOT INSTALLED for REAPER on this machine and LEFT OUT (as asked):\n",
          I(n.not_installed_left_out.size()));
      for (const auto& [name, needs] : n.not_installed_left_out) {
        say("      %s needs %s\n", revutil::pad(name, 24).c_str(), needs.c_str());
      }
    }
    // Printed whenever plug-ins were found, even if all of them came across, since the settings in
    // the project do not prove that REAPER can load the plug-in. The text is a format without
    // arguments, so a percent sign added to it would have to be doubled. It stops in mid-sentence
    // where the address is inserted.
    say("    WHAT REAPER NEEDS INSTALLED, AND WHAT IT DOES NOT:\n      Nothing about Pro Tools has to "
        "be installed for this to work,\n      and neither do the AAX plug-ins. This read the "
        "session file.\n      REAPER is different: it cannot load an AAX, so every plug-in\n      "
        "above also has to exist on this machine as a VST, VST2 or VST3.\n      Most makers ship "
        "that in the same installer, under the same\n      license, with the VST or VST3 option "
        "selected.\n\n      IF A PLUG-IN IS MISSING and you think it should be there,\n      check "
        "it in REAPER before assuming the conversion failed:\n        1. Click any insert slot in "
        "the project and search for that\n           plug-in by name.\n        2. NOT in the list? "
        "REAPER does not have it. Either install\n           the VST or VST3 build from the maker, "
        "or -- if you know\n           it IS installed -- have REAPER look again:\n           "
        "Options > Preferences > Plug-ins > VST > Re-scan\n           (\"Clear cache and re-scan\" "
        "if a plain one finds nothing).\n           The settings are already in this project either "
        "way, and\n           appear the moment REAPER can see the plug-in.\n        3. IS in the "
        "list, and it still did not come across? Then the\n           fault is in the conversion. "
        "Send the report .txt written\n           beside the .rpp -- add --report if it was not "
        "used --\n           to ");
    say("%s", revutil::support_address());
    say(" and name the plug-in. Nothing\n           else is needed.\n\n      IF REAPER CRASHES OR HANGS "
        "opening the project, a plug-in is the\n      usual cause. Open it again with File > Open "
        "project and select\n      \"Open with FX offline (recovery mode)\" (or say Yes when REAPER\n "
        "     offers to load it with all FX offline), then bring the plug-ins\n      back online one at "
        "a time to find the one that fails.\n");
  }
  // 68: unlinked multi-mono instances.
  if (!n.multi_mono_unlinked.empty()) {
    // Stands outside the tally and has its own condition. These instances may also count as
    // written with their settings, so this warning is what tells the user that only the first
    // channel's settings were kept.
    say("  WARNING: %d unlinked MULTI-MONO instance(s). Pro Tools stores a\n      separate set of "
        "settings per channel and this tool writes the\n      FIRST only, so the second channel's "
        "settings are lost. Check\n      these by hand:\n",
        I(n.multi_mono_unlinked.size()));
    // A shorter cap than the 12 used for clips; the heading has already given the full number, and
    // any names past 8 are summed up in one line.
    capped_lines(n.multi_mono_unlinked, 8);
  }
}

}  // namespace korrin::revreports
