// The report's echo of the conversion options: for each option given, one short paragraph on
// what it did to this project, placed after the summary lines. The numbers come from the note
// list, from the run's records and from the plug-in lines.
#include <set>

#include "record/ptx_colorscheme.h"
#include "runtime/ptx_compat.h"
#include "plugins/ptx_plugchain.h"
#include "driver/ptx_report_internal.h"
#include "driver/ptx_reportfold.h"
#include "record/ptx_runrecord.h"

namespace korrin::report {

namespace {

// The column width given to every wrap_words call here, those of the colour paragraphs included,
// so that the whole echo wraps alike.
constexpr std::size_t kEchoWidth = 78;

// Must match the wording of the notes to the letter, trailing space included: the video's file
// name is read from the character right after it.
constexpr std::string_view kVideoAudioPhrase = "the AUDIO of its video ";

// Compares whole strings, so the option has to be spelled as the run recorded it, leading dashes
// included ("--no-stretch").
bool is_on(const RunRecord& run, std::string_view option) {
  for (const std::string& on : run.options_on)
    if (on == option) return true;
  return false;
}

// "is" or "are", "named" or "each named" by the count.
std::string_view is_are(std::int64_t n) { return n == 1 ? "is" : "are"; }
std::string_view named(std::int64_t n) { return n == 1 ? "named" : "each named"; }
// Like the two helpers above, this gives the plural for every count but 1, zero too. The callers
// deal with a zero count before they get here.
std::string_view its_their(std::int64_t n) { return n == 1 ? "its" : "their"; }

// Puts the separator between names only, so one name stands alone and an empty list gives an empty
// string. The names Kick and Snare with ", " become "Kick", "Snare", each in its own quotes.
std::string quoted_names(const std::vector<std::string>& names, std::string_view separator) {
  std::string out;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) out += separator;
    out += "\"" + names[i] + "\"";
  }
  return out;
}

// The reason a hidden track is kept, without a leading "it is " or "it ".
std::string kept_reason(const std::string& reason) {
  // The longer opening has to be tested first, because "it is " also begins with "it ". The reason
  // "it is a folder" becomes "a folder"; with the tests swapped it would become "is a folder". The
  // search at position 0 matches an opening only, never the same words further on.
  if (reason.rfind("it is ", 0) == 0) return reason.substr(6);
  if (reason.rfind("it ", 0) == 0) return reason.substr(3);
  return reason;
}

// Counts distinct files, not notes: the file names go into a set, so a video named by three notes
// counts once.
std::int64_t video_files_without_audio(const NoteBins& bins) {
  std::set<std::string> files;
  auto look = [&files](const std::vector<NotePlace>& notes) {
    for (const NotePlace& note : notes) {
      // A note counts only when it holds both the phrase and the option's title. The phrase alone
      // does not show that this option left the audio out.
      const std::size_t at = note.text.find(kVideoAudioPhrase);
      if (at == std::string::npos ||
          note.text.find("\"Leave out the video's audio\"") == std::string::npos)
        continue;
      const std::size_t from = at + kVideoAudioPhrase.size();
      // The name runs from the end of the phrase to the next ": ". From "the AUDIO of its video
      // a.mov: left out" this takes "a.mov". When no ": " follows, the length becomes very large
      // and substr stops at the end of the text.
      files.insert(note.text.substr(from, note.text.find(": ", from) - from));
    }
  };
  // Both note lists fill the same set, so a file noted in each of them still counts once.
  look(bins.place_notes);
  look(bins.subject_notes);
  return static_cast<std::int64_t>(files.size());
}

// What the master's plug-ins that depend on the master fader's level became, by the lines of
// the plug-in list: inserted inactive without their settings, or not inserted.
struct LevelBound {
  std::int64_t inactive = 0;
  std::int64_t not_inserted = 0;
};
// Works from the plug-in lines rather than the notes: the reason text picks the lines and their
// kind picks the counter. A line with that reason and any other kind goes into neither count.
LevelBound master_level_plugins(const ReportData& data) {
  LevelBound out;
  for (const ListedRecord& record : data.listed) {
    // Track number 0 is the master. Records without a track are passed over first, as the number
    // could not be read from them.
    if (record.track == nullptr || record.track->number != 0) continue;
    for (const PluginLine& line : record.lines) {
      if (!compat::contains(line.reason, "would be driven at another level")) continue;
      if (line.kind == "inactive")
        ++out.inactive;
      else if (line.kind == "dropped" || line.kind == "unknown")
        ++out.not_inserted;
    }
  }
  return out;
}

// The colour paragraph of tracks or clips, when a scheme of Pro Tools' own was asked for.
void colour_paragraph(const RunRecord& run, bool clips, std::vector<std::string>& lines) {
  const std::string option = clips ? "--clip-colors" : "--track-colors";
  std::string scheme;
  // The scheme is settled in two steps whose order matters: the recorded one is taken first, then
  // the "--no-..." option replaces it. With both given for clips, the result is "track-color".
  if (const auto found = run.color_schemes.find(option); found != run.color_schemes.end())
    scheme = found->second;
  if (is_on(run, clips ? "--no-clip-colors" : "--no-track-colors"))
    scheme = clips ? "track-color" : "none";
  // No paragraph when neither option was given, or when the scheme is "reaper".
  if (scheme.empty() || scheme == "reaper") return;
  const std::int32_t code = color_scheme_code(scheme, clips);
  // Only codes 0 to 7 are looked up as titles. For any other code the scheme's own text is
  // printed.
  const std::string title = code >= 0 && code <= 7 ? std::string(color_scheme_title(code)) : scheme;
  wrap_words(std::string(clips ? "\"Clip colors\"" : "\"Track colors\"") + " is set to " + title +
                 ": Pro Tools colors the " + (clips ? "clips" : "tracks") +
                 " by that Color Coding scheme, and the project's " + (clips ? "item" : "track") +
                 " colors are not written",
             "", "", kEchoWidth, lines);
}

}  // namespace

// Gives the number of notes that hold at least one of the phrases; a note holding two of them
// still counts once. The phrases are pieces of the notes' own wording, so a reworded note needs
// the same change in the callers below, or their counts fall to zero and they print the "nothing
// in this project" sentence.
std::int64_t count_notes_holding(const NoteBins& bins, std::string_view phrase,
                                 std::string_view second, std::string_view third) {
  auto holds_one = [&](const std::string& text) {
    for (std::string_view p : {phrase, second, third})
      if (!p.empty() && compat::contains(text, p)) return true;
    return false;
  };
  std::int64_t n = 0;
  for (const NotePlace& note : bins.place_notes) n += holds_one(note.text) ? 1 : 0;
  for (const NotePlace& note : bins.subject_notes) n += holds_one(note.text) ? 1 : 0;
  return n;
}

// Needs data.run set, and the note bins and plug-in lines already filled. Each block tests one
// option and appends its wrapped paragraph to the same list, so the paragraphs follow the order of
// this code, not that of the command line. An option that is not on adds nothing.
std::vector<std::string> option_echo(const ReportData& data) {
  const RunRecord& run = *data.run;
  const NoteBins& bins = data.bins;
  std::vector<std::string> lines;
  auto paragraph = [&lines](const std::string& text) {
    wrap_words(text, "", "", kEchoWidth, lines);
  };

  if (is_on(run, "--drop-alt-takes")) {
    // The count only chooses between the two sentences and is not printed: 1 note and 20 notes
    // read the same.
    const std::int64_t n = count_notes_holding(bins, "\"Drop alternate takes\"");
    paragraph(std::string("\"Drop alternate takes\" is on: only what plays is written. ") +
              (n > 0 ? "NEEDS A LOOK names each take, lane and muted item left out"
                     : "This project has no take, lane or muted item that does not play"));
  }
  if (is_on(run, "--no-stretch")) {
    const std::int64_t n = count_notes_holding(bins, "\"Ignore play rate and stretch markers\"");
    paragraph("\"Ignore play rate and stretch markers\" is on: " +
              (n == 0
                   ? std::string("no item in this project plays at another rate or pitch, or under "
                                 "stretch markers")
                   : count_noun(n, "item") +
                         " that REAPER plays at another rate or pitch, or under stretch "
                         "markers, " +
                         std::string(is_are(n)) +
                         " written at the audio file's own speed and pitch, " +
                         std::string(named(n)) + " under NEEDS A LOOK"));
  }
  if (is_on(run, "--offline-bypassed-fx")) {
    // This count does not come from the notes or from data, so it has to stand for the run being
    // reported when the echo is built.
    const std::int64_t n = bypassed_made_inactive();
    paragraph("\"Bypassed plug-ins are\" is set to Inactive: " +
              (n == 0 ? std::string("no plug-in in this project is bypassed")
                      : count_noun(n, "plug-in") + " bypassed in the project " +
                            std::string(is_are(n)) + " inserted inactive"));
  }
  if (is_on(run, "--skip-bypassed-fx")) {
    const std::int64_t n =
        count_notes_holding(bins, "\"Bypassed plug-ins are\" is set to Left out");
    paragraph("\"Bypassed plug-ins are\" is set to Left out: " +
              (n == 0 ? std::string("no plug-in in this project is bypassed or offline")
                      : count_noun(n, "plug-in") + " bypassed or offline in the project " +
                            std::string(is_are(n)) + " left out, " + std::string(named(n)) +
                            " under NEEDS A LOOK"));
  }
  if (is_on(run, "--no-video-audio")) {
    const std::int64_t n = video_files_without_audio(bins);
    paragraph("\"Leave out the video's audio\" is on: " +
              (n == 0 ? std::string("no video in this project has audio to leave out")
                      : "the audio of " + count_noun(n, "video file") + " is not in the session"));
  }
  if (is_on(run, "--keep-frozen")) {
    const std::int64_t n = run.frozen_count;
    paragraph("\"Keep frozen tracks as rendered\" is on: " +
              (n == 0 ? std::string("no track in this project is frozen")
                      : count_noun(n, "track") + " frozen in REAPER " + std::string(is_are(n)) +
                            " written as REAPER's freeze render. The plug-ins inside the freeze "
                            "are not in the session; their sound is in the render"));
  }
  if (is_on(run, "--plain-fades")) {
    // Three wordings stand for the same outcome, a fade written in the nearest shape, and are
    // counted together.
    const std::int64_t n =
        count_notes_holding(bins, "Pro Tools does not hold", "is not a curve Pro Tools holds",
                            "a curve that was not measured");
    paragraph(std::string("\"Use Pro Tools fades only\" is on: every fade is a Pro Tools fade. ") +
              (n == 0 ? std::string("Every fade in this project has a Pro Tools shape")
                      : count_noun(n, "fade") + " whose REAPER curve Pro Tools does not hold " +
                            std::string(is_are(n)) + " written in the nearest Pro Tools shape, " +
                            std::string(named(n)) + " under NEEDS A LOOK"));
  }
  if (is_on(run, "--plain-master")) {
    // The Dyn3 inserts whose threshold makes up for the level are written with their settings.
    const std::int64_t moved = count_notes_holding(bins, "dB from the project's (the master fader's level)");
    // The moved thresholds are counted from notes, but the plug-ins that lost their settings or
    // were not inserted are counted from the plug-in lines.
    const LevelBound bound = master_level_plugins(data);
    const bool above_top =
        count_notes_holding(bins, "the master fader's level above the top of a Pro Tools fader") > 0;
    // Holds only the outcomes that occurred, so that the sentence never speaks of zero plug-ins.
    // When it stays empty, the closing sentence says that no plug-in depends on the level.
    std::vector<std::string> parts;
    if (moved > 0)
      parts.push_back(count_noun(moved, "compressor or gate", "compressors or gates") + " " +
                      std::string(is_are(moved)) + " written as Dyn3 with " +
                      std::string(its_their(moved)) + " threshold moved to make up for that level");
    // "2 plug-ins that depend on that level are", the head of the parts on those plug-ins.
    const auto depending = [](std::int64_t n) {
      return count_noun(n, "plug-in") + " that " + (n == 1 ? "depends" : "depend") +
             " on that level " + std::string(is_are(n));
    };
    if (bound.inactive > 0)
      parts.push_back(depending(bound.inactive) + " inserted inactive without " +
                      std::string(its_their(bound.inactive)) + " settings");
    if (bound.not_inserted > 0) parts.push_back(depending(bound.not_inserted) + " not inserted");
    std::string what;
    // One part stands alone, two are joined as "A, and B", three as "A, B, and C".
    for (std::size_t i = 0; i < parts.size(); ++i)
      what += (i == 0 ? "" : i + 1 == parts.size() ? ", and " : ", ") + parts[i];
    paragraph(std::string("\"Write the master fader as a Pro Tools Master Fader\" is on: the "
                          "master fader keeps the project's level") +
              (above_top ? std::string(" up to +12.0 dB, the top of a Pro Tools fader (the rest "
                                       "is named under NEEDS A LOOK)")
                         : std::string()) +
              ". " +
              (parts.empty() ? std::string("No plug-in on this project's master depends on that level")
                             : "Pro Tools runs master plug-ins after its fader and REAPER before, "
                               "so on the master " + what));
  }
  if (is_on(run, "--no-stand-ins")) {
    const std::int64_t n =
        count_notes_holding(bins, "\"Replace REAPER's stock plug-ins with Avid's\" is off");
    paragraph("\"Replace REAPER's stock plug-ins with Avid's\" is off: " +
              (n == 0 ? std::string("this project has no REAPER stock plug-in that Avid's would "
                                    "replace")
                      : count_noun(n, "plug-in") + " of REAPER's own " + std::string(is_are(n)) +
                            " not replaced with Avid's; EVERY PLUG-IN below gives what happened "
                            "to each"));
  }
  if (is_on(run, "--no-placeholders")) {
    // Counts lines on every track, the master included, whatever their reason. Both kinds,
    // "dropped" and "unknown", mean that nothing was inserted.
    std::int64_t n = 0;
    for (const ListedRecord& record : data.listed)
      for (const PluginLine& line : record.lines)
        n += line.kind == "dropped" || line.kind == "unknown" ? 1 : 0;
    paragraph("\"Leave out plug-ins that do not transfer\" is on: " +
              (n == 0 ? std::string("every plug-in in this project was written")
                      : count_noun(n, "plug-in") + " not written " + (n == 1 ? "leaves" : "leave") +
                            " no inactive insert in the chain"));
  }
  if (is_on(run, "--skip-hidden-tracks")) {
    const std::int64_t left = static_cast<std::int64_t>(run.hidden_left_out.size());
    const std::int64_t kept = static_cast<std::int64_t>(run.hidden_kept.size());
    // Three cases: no hidden track at all, some left out, or hidden tracks that were all kept. The
    // kept list follows separately, so with 2 left out and 1 kept there are two paragraphs.
    if (left == 0 && kept == 0) {
      paragraph(
          "\"Leave out hidden tracks\" is on: no track in this project is hidden in both "
          "the track panel and the mixer");
    } else if (left > 0) {
      std::vector<std::string> names;
      for (const LeftOutTrack& t : run.hidden_left_out) names.push_back(t.name);
      paragraph("\"Leave out hidden tracks\" is on: " + count_noun(left, "track") +
                " hidden in REAPER " + std::string(is_are(left)) + " not in the session, with " +
                std::string(its_their(left)) + " items and plug-ins: " + quoted_names(names, ", "));
    } else {
      paragraph(
          "\"Leave out hidden tracks\" is on: every track hidden in this project is needed "
          "by a written track, so none is left out");
    }
    if (kept > 0) {
      std::string list;
      for (std::size_t i = 0; i < run.hidden_kept.size(); ++i) {
        if (i > 0) list += "; ";
        // Each entry reads as the quoted name with its reason in brackets: Bus with "it is a
        // folder" gives "Bus" (a folder).
        list +=
            "\"" + run.hidden_kept[i].name + "\" (" + kept_reason(run.hidden_kept[i].reason) + ")";
      }
      paragraph(count_noun(kept, "track") + " hidden in REAPER " + std::string(is_are(kept)) +
                " kept, and written hidden, because a written track needs " +
                (kept == 1 ? "that track" : "each of them") + ": " + list);
    }
  }
  // Called without a test here, as colour_paragraph decides for itself whether there is anything
  // to say. Tracks come before clips, and both may add a paragraph.
  colour_paragraph(run, false, lines);
  colour_paragraph(run, true, lines);
  return lines;
}

}  // namespace korrin::report
