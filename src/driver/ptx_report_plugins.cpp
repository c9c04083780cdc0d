// The report's plug-in lines: every plug-in instance of the project with what happened to it
// (EVERY PLUG-IN), the count by name and what Pro Tools needs installed (PLUG-INS), and the
// plug-ins not inserted, grouped for NOT WRITTEN. The verdicts are not read from the session:
// they come from the notes the plug-ins element left, matched to each plug-in by its label.
#include <map>

#include "runtime/ptx_compat.h"
#include "driver/ptx_report_internal.h"
#include "record/ptx_runrecord.h"
#include "driver/ptx_reportfold.h"
#include "project/ptx_rpp.h"
#include "driver/ptx_wording.h"

namespace korrin::report {

namespace {

constexpr std::size_t kEveryPluginNameColumn = 26;
// A track's name heading its plug-ins in the list: the rest of an 80-column line after the indent.
constexpr std::size_t kListedTrackColumn = 76;

// Where a user whose plug-in did not transfer sends the report: a build setting (the CMake
// cache variable KORRIN_SUPPORT_ADDRESS), so that no address is made up here.
#ifndef KORRIN_SUPPORT_ADDRESS
#error "KORRIN_SUPPORT_ADDRESS is set by the build (CMakeLists.txt)"
#endif
constexpr std::string_view kSupportAddress = KORRIN_SUPPORT_ADDRESS;

constexpr std::string_view kInContainer =
    "it is inside an FX container, which the converter does not read";
constexpr std::string_view kOnTake = "the converter does not write a plug-in on an item's take";
constexpr std::string_view kTrackNotMade = "its track is not made (see TRACKS NOT MADE)";
constexpr std::string_view kNotMentioned = "the converter's account does not mention this plug-in";
constexpr std::string_view kPredicted = "predicted, not yet opened in Pro Tools";
constexpr std::string_view kTakePlugin = "a take plug-in";
constexpr std::string_view kPlaysDifferently =
    "it plays differently from REAPER (see WRITTEN DIFFERENTLY)";
constexpr std::string_view kInactiveKeepsPlace =
    " (an inactive insert keeps its place in the chain)";

constexpr std::string_view kEveryPluginKey[] = {
    "",
    "  key:  [settings]  arrived with its REAPER settings",
    "        [inactive]  inserted inactive without settings; the line says why",
    "        [dropped ]  not inserted; the line gives the reason",
    "",
};

constexpr std::string_view kAaxInstallBlock[] = {
    "  WHAT PRO TOOLS NEEDS INSTALLED, AND WHAT IT DOES NOT",
    "    REAPER does not need to be installed for this conversion, and",
    "    neither do the VST plug-ins: the converter read the project file.",
    "    Pro Tools is different. It loads AAX plug-ins only, so every",
    "    plug-in listed above must also be installed on this computer as",
    "    an AAX. Most makers include the AAX version in the same installer,",
    "    under the same license, with the AAX option selected.",
    "",
    "    IF A PLUG-IN IS MISSING, Pro Tools names it when the session opens",
    "    and keeps its insert inactive; audio passes through that insert",
    "    unchanged. Install the maker's AAX version and open the session",
    "    again. If the AAX version IS installed and the plug-in still did",
    "    not transfer, the fault lies in the conversion. Send THIS FILE to",
};
constexpr std::string_view kAaxInstallLast = " and name the plug-in. Nothing else is required.";

bool starts_with(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

bool is_ascii_alnum(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

std::string label_of(const RppNode& section) {
  return section.args.empty() ? section.name : section.args.front();
}

void add_plugins(const RppNode& chain, std::string_view place, std::vector<ChainPlugin>& out) {
  for (const auto& child : chain.children)
    if (is_plugin_tag(child->name)) out.push_back({label_of(*child), std::string(place)});
}

// What the notes say happened to each instance of a group.
void fill_kind(PluginLine& line, std::string_view kind, std::string_view reason) {
  line.kind = std::string(kind);
  line.reason = std::string(reason);
}

bool not_written_kind(std::string_view kind) {
  return kind == "dropped" || kind == "unknown" || kind == "inactive";
}

// Whether a note of the track says that the plug-in of the label plays differently from
// REAPER in the session ("plug-in VST: ReaComp (Cockos), its wet gain ... plays 13.8 dB louder").
bool written_differently(const NoteBins& bins, std::string_view track_text,
                         std::string_view label) {
  const std::string key = "plug-in " + std::string(label);
  const bool master = track_text == "the master";
  for (const NotePlace& note : bins.place_notes) {
    if (note.place != track_text && !(master && note.place == "master")) continue;
    if (!starts_with(note.text, key) || note_kind(note.line) != kNoteDifferently) continue;
    const std::string_view rest = std::string_view(note.text).substr(key.size());
    if (starts_with(rest, ", ") || starts_with(rest, ": ") || starts_with(rest, " ("))
      return true;
  }
  return false;
}

// The text by which the plug-in block under NOT WRITTEN names a track.
std::string track_text(const ReportTrack& t) {
  return t.number == 0 ? std::string("the master")
                       : compat::str_i32(t.number) + " " + compat::quoted_repr(t.name);
}

}  // namespace

bool is_plugin_tag(std::string_view name) {
  return name == "VST" || name == "JS" || name == "AU" || name == "CLAP" || name == "DX" ||
         name == "LV2";
}

std::vector<ChainPlugin> fx_chain_report(const RppNode& track) {
  std::vector<ChainPlugin> plugins;
  for (const auto& child : track.children) {
    if (child->name == "FXCHAIN") {
      for (const auto& fx : child->children) {
        if (is_plugin_tag(fx->name))
          plugins.push_back({label_of(*fx), "track"});
        else if (fx->name == "CONTAINER" && !fx->children.empty())
          add_plugins(*fx, "container", plugins);  // one level only
      }
    } else if (child->name == "ITEM") {
      for (const auto& take_fx : child->children)
        if (take_fx->name == "TAKEFX") add_plugins(*take_fx, "take", plugins);
    }
  }
  return plugins;
}

std::string plain_message(std::string_view text) {
  std::string result(text);
  const std::size_t colon = result.find(": ");
  if (colon != std::string::npos && colon >= 1) {
    bool plain = true;
    for (std::size_t i = 0; i < colon; ++i) plain = plain && is_ascii_alnum(result[i]);
    if (plain) result = result.substr(colon + 2);
  }
  if (result.size() > 6 && compat::ends_with(result, " out)")) {
    const std::size_t open = result.rfind(" (");
    if (open != std::string::npos) result.resize(open);
  }
  if (result.size() > 2 && result.back() == ')') {
    const std::size_t open = result.rfind(" (");
    if (open != std::string::npos && open >= 1 && result.find('(', open + 2) == std::string::npos)
      result.resize(open);
  }
  return result.empty() ? std::string(text) : result;
}

std::vector<PluginLine> plugin_report_lines(const NoteBins& bins, std::string_view track_text,
                                            std::string_view label) {
  std::vector<std::string> keys = {"plug-in " + std::string(label)};
  if (label.find(": ") == std::string_view::npos)
    keys.push_back("plug-in JS: " + std::string(label));
  const bool master = track_text == "the master";

  std::vector<PluginLine> settings;
  std::vector<PluginLine> dropped;
  std::size_t inactive_marks = 0;
  std::size_t predicted_marks = 0;

  // The rest of the note's text after the longest key it begins with, when the note is about
  // this plug-in on this track.
  auto rest_of = [&](const NotePlace& note, std::string& rest) {
    std::size_t key_length = 0;
    for (const std::string& key : keys)
      if (starts_with(note.text, key) && key.size() > key_length) key_length = key.size();
    if (key_length == 0) return false;
    if (note.place != track_text && !(master && note.place == "master")) return false;
    rest = note.text.substr(key_length);
    return starts_with(rest, " is ") || starts_with(rest, ":") || starts_with(rest, ",") ||
           starts_with(rest, " (REAPER's") || starts_with(rest, " on the master");
  };

  std::string rest;
  for (const NotePlace& note : bins.subject_notes) {
    if (!rest_of(note, rest)) continue;
    if (starts_with(rest, " is written as ") ||
        (starts_with(rest, " (REAPER's") && rest.find(" is written as ") != std::string::npos)) {
      PluginLine line;
      line.kind = "settings";
      settings.push_back(std::move(line));
    } else if (starts_with(rest, " is in the session as an INACTIVE")) {
      ++inactive_marks;
    } else if (starts_with(rest, " is PREDICTED")) {
      ++predicted_marks;
    }
  }
  for (const NotePlace& note : bins.place_notes) {
    if (!rest_of(note, rest)) continue;
    constexpr std::string_view kNotWritten = ": NOT written: ";
    constexpr std::string_view kNotWrittenAs = ": NOT written as";
    constexpr std::string_view kNothing = ": nothing to write ";
    std::string reason;
    bool found = false;
    const std::size_t phrase = rest.find(kNotWritten);
    if (phrase != std::string::npos &&
        (phrase == 0 || starts_with(rest, " on the master") || starts_with(rest, kNotWrittenAs))) {
      reason = rest.substr(phrase + kNotWritten.size());
      found = true;
    } else if (const std::size_t nothing = rest.find(kNothing); nothing != std::string::npos) {
      reason = rest.substr(nothing + 2);
      found = true;
    } else if (starts_with(rest, ": NOT written as ") ||
               starts_with(rest, " on the master: NOT written as ")) {
      // A master insert names its place first: "... on the master: NOT written as Dyn3 ...: ".
      const std::size_t as = rest.find(": NOT written as ");
      const std::size_t colon = rest.find(": ", as + 17);
      reason = colon == std::string::npos ? rest.substr(2) : rest.substr(colon + 2);
      found = true;
    }
    if (!found) continue;
    PluginLine line;
    line.kind = "dropped";
    line.reason = std::move(reason);
    dropped.push_back(std::move(line));
  }
  for (std::size_t i = 0; i < settings.size() && i < predicted_marks; ++i)
    settings[i].kind = "predict";
  for (std::size_t i = 0; i < dropped.size() && i < inactive_marks; ++i)
    dropped[i].kind = "inactive";
  settings.insert(settings.end(), dropped.begin(), dropped.end());
  return settings;
}

namespace {

// The lines of one label's instances matched to them by their places in the chain: the lines
// of plug-ins written with their settings go, in order, to the instances the plug-ins element
// wrote so, the other lines to the others, inactive for an inactive stand-in; an instance
// written in neither way takes no line (an empty kind). When the counts do not agree (notes
// of another form), the lines stay in the order found.
std::vector<PluginLine> by_place(const std::vector<PluginLine>& found,
                                 const std::map<std::int32_t, mm2ptx::PluginWritten>& written,
                                 const std::vector<std::size_t>& positions,
                                 const std::vector<std::int32_t>& places) {
  std::vector<const PluginLine*> settings, others;
  for (const PluginLine& line : found)
    (line.kind == "settings" || line.kind == "predict" ? settings : others).push_back(&line);
  std::vector<int> how;  // 0 settings, 1 inactive, 2 not written, 3 neither
  std::size_t want_settings = 0, want_others = 0;
  for (std::size_t at : positions) {
    const auto w = written.find(places[at]);
    const int h = w == written.end()                              ? 2
                  : w->second == mm2ptx::PluginWritten::kSettings ? 0
                  : w->second == mm2ptx::PluginWritten::kInactive ? 1
                                                                  : 3;
    how.push_back(h);
    if (h == 0) ++want_settings;
    if (h == 1 || h == 2) ++want_others;
  }
  if (want_settings != settings.size() || want_others != others.size()) return found;
  std::vector<PluginLine> out;
  std::size_t s = 0, o = 0;
  for (const int h : how) {
    if (h == 0) {
      out.push_back(*settings[s++]);
    } else if (h == 3) {
      out.emplace_back();
    } else {
      out.push_back(*others[o++]);
      out.back().kind = h == 1 ? "inactive" : "dropped";
    }
  }
  return out;
}

}  // namespace

void build_plugin_lines(ReportData& data) {
  std::vector<const ReportTrack*> records;
  if (!data.master.plugins.empty()) records.push_back(&data.master);
  for (const ReportTrack& t : data.tracks)
    if (!t.plugins.empty() && data.hidden_set.count(t.number) == 0) records.push_back(&t);

  for (const ReportTrack* t : records) {
    ListedRecord record;
    record.track = t;
    record.lines.resize(t->plugins.size());
    const std::string text = t->number == 0 ? std::string("the master") : t->label;
    bool not_made = false;
    for (const NotePlace& entry : data.not_made) not_made = not_made || entry.place == t->label;

    // How the plug-ins element wrote this track's plug-ins, by their places among the
    // track's chain plug-ins (from 1), when it wrote its inserts.
    const std::map<std::int32_t, mm2ptx::PluginWritten>* written = nullptr;
    if (t->number != 0 && data.run != nullptr) {
      const auto found = data.run->result.plugins_written.find(t->label);
      if (found != data.run->result.plugins_written.end()) written = &found->second;
    }
    std::vector<std::int32_t> track_places(t->plugins.size(), 0);
    std::int32_t place = 0;
    for (std::size_t i = 0; i < t->plugins.size(); ++i)
      if (t->plugins[i].place == "track") track_places[i] = ++place;

    // The instances grouped by label and place, in the order first seen.
    std::vector<std::string> order;
    std::map<std::string, std::vector<std::size_t>> groups;
    for (std::size_t i = 0; i < t->plugins.size(); ++i) {
      const std::string key = t->plugins[i].label + "\t" + t->plugins[i].place;
      auto& positions = groups[key];
      if (positions.empty()) order.push_back(key);
      positions.push_back(i);
    }
    for (const std::string& key : order) {
      const std::vector<std::size_t>& positions = groups[key];
      const ChainPlugin& first = t->plugins[positions.front()];
      if (first.place == "container") {
        for (std::size_t i : positions) fill_kind(record.lines[i], "dropped", kInContainer);
      } else if (first.place == "take") {
        for (std::size_t i : positions) fill_kind(record.lines[i], "dropped", kOnTake);
      } else {
        std::vector<PluginLine> found = plugin_report_lines(data.bins, text, first.label);
        if (written != nullptr) found = by_place(found, *written, positions, track_places);
        for (std::size_t k = 0; k < positions.size(); ++k) {
          PluginLine& line = record.lines[positions[k]];
          if (k < found.size() && !found[k].kind.empty())
            fill_kind(line, found[k].kind, found[k].reason);
          else if (not_made)
            fill_kind(line, "dropped", kTrackNotMade);
          else
            fill_kind(line, "unknown", kNotMentioned);
        }
      }
    }
    for (std::size_t i = 0; i < record.lines.size(); ++i) {
      PluginLine& line = record.lines[i];
      line.position = static_cast<std::int32_t>(i + 1);
      line.label = t->plugins[i].label;
      line.display_name = plain_message(line.label);
      line.place = t->plugins[i].place;
      line.differs = (line.kind == "settings" || line.kind == "predict") &&
                     written_differently(data.bins, text, line.label);
      data.kind_counts[line.kind] += 1;
      data.plugin_total += 1;
    }
    data.listed.push_back(std::move(record));
  }
  data.plugin_written = data.kind_counts["settings"] + data.kind_counts["predict"];
}

std::int64_t plugins_not_written(const ReportData& data) {
  std::int64_t n = 0;
  for (const ListedRecord& record : data.listed)
    for (const PluginLine& line : record.lines) n += not_written_kind(line.kind) ? 1 : 0;
  return n;
}

void append_plugin_sections(const ReportData& data, std::vector<std::string>& lines) {
  auto count = [&data](const char* kind) {
    const auto found = data.kind_counts.find(kind);
    return found == data.kind_counts.end() ? std::int64_t{0} : found->second;
  };
  const std::int64_t total = data.plugin_total;
  const std::int64_t written = data.plugin_written;
  if (total != 0) {
    const std::int64_t inactive = count("inactive");
    lines.emplace_back();
    lines.emplace_back("EVERY PLUG-IN, AND WHAT HAPPENED TO IT");
    lines.push_back("  " + count_noun(total, "instance") + ": " + compat::str_i64(written) +
                    " arrived with their REAPER settings, " + compat::str_i64(inactive) +
                    (inactive == 1 ? " was" : " were") + " inserted");
    lines.push_back("  inactive without settings, " +
                    compat::str_i64(count("dropped") + count("unknown")) +
                    " could not be inserted.");
    for (std::string_view line : kEveryPluginKey) lines.emplace_back(line);
    for (const ListedRecord& record : data.listed) {
      // The session's own count of the track's inserts where it holds more than the plug-ins
      // listed (the track list's count): an EQ of many bands may be several inserts, and the
      // Trim for a level above the fader's top is one (a plug-in not inserted is none, and its
      // line says so).
      std::string inserts;
      if (const auto held = data.session_inserts.find(record.track->number);
          record.track->number != 0 && held != data.session_inserts.end() &&
          held->second > static_cast<std::int64_t>(record.lines.size()))
        inserts = " (" + count_noun(held->second, "insert") + " in the session)";
      lines.push_back("  " +
                      (record.track->number == 0
                           ? std::string("Master 1")
                           : shown_name(record.track->name, kListedTrackColumn - inserts.size())) +
                      inserts);
      for (const PluginLine& line : record.lines) {
        const char* tag = line.kind == "settings" || line.kind == "predict" ? "settings"
                          : line.kind == "inactive"                         ? "inactive"
                                                                            : "dropped ";
        std::string row = compat::format("    %2ld [%s] %-26s", line.position, tag,
                                         shown_name(line.display_name, kEveryPluginNameColumn));
        std::vector<std::string> remarks;
        if (line.kind == "predict") remarks.emplace_back(kPredicted);
        if (line.differs) remarks.emplace_back(kPlaysDifferently);
        if (line.place == "take") remarks.emplace_back(kTakePlugin);
        if (not_written_kind(line.kind)) remarks.push_back(reword_line(line.reason));
        if (!remarks.empty()) row += "  - " + compat::join(remarks, "; ");
        lines.push_back(std::move(row));
      }
    }
  }

  lines.emplace_back();
  lines.emplace_back("PLUG-INS");
  lines.push_back("  " + count_noun(total, "instance") + " found, " + compat::str_i64(written) +
                  " written with " + (written == 1 ? "its" : "their") + " settings");
  std::map<std::string, std::int64_t> by_name;
  for (const ListedRecord& record : data.listed)
    for (const PluginLine& line : record.lines) by_name[line.display_name] += 1;
  for (const auto& [name, n] : by_name) lines.push_back(compat::format("    %-24s x%ld", name, n));
  if (total != 0) {
    lines.emplace_back();
    for (std::string_view line : kAaxInstallBlock) lines.emplace_back(line);
    lines.push_back("    " + std::string(kSupportAddress) + std::string(kAaxInstallLast));
  }
}

void append_plugins_not_written(const ReportData& data, std::vector<std::string>& lines) {
  lines.emplace_back("    Plug-ins, each also listed under EVERY PLUG-IN above:");
  struct Group {
    std::string display_name;
    std::string reason;
    bool inactive = false;
    std::int64_t instances = 0;
    std::vector<std::string> tracks;
  };
  std::vector<Group> groups;
  std::map<std::string, std::size_t> index;
  for (const ListedRecord& record : data.listed) {
    for (const PluginLine& line : record.lines) {
      if (!not_written_kind(line.kind)) continue;
      const bool inactive = line.kind == "inactive";
      const std::string key =
          line.display_name + "\t" + line.reason + "\t" + (inactive ? "1" : "0");
      auto found = index.find(key);
      if (found == index.end()) {
        found = index.emplace(key, groups.size()).first;
        groups.push_back({line.display_name, line.reason, inactive, 0, {}});
      }
      Group& group = groups[found->second];
      group.instances += 1;
      const std::string text = track_text(*record.track);
      bool seen = false;
      for (const std::string& t : group.tracks) seen = seen || t == text;
      if (!seen) group.tracks.push_back(text);
    }
  }
  for (const Group& group : groups) {
    // The count is of instances, as under PLUG-INS: two on one track are x2.
    wrap_words(group.display_name + " x" + compat::str_i64(group.instances) + ": " +
                   converter_named(reword_line(group.reason)) +
                   (group.inactive ? std::string(kInactiveKeepsPlace) : std::string()),
               "      ", "        ", 80, lines);
    std::size_t tracks = 0;
    for (const std::string& t : group.tracks) tracks += t == "the master" ? 0 : 1;
    const std::string lead = tracks == 1 ? "track " : tracks > 1 ? "tracks " : "";
    wrap_list(group.tracks, "        on " + lead, "          ", lines);
  }
}

}  // namespace korrin::report
