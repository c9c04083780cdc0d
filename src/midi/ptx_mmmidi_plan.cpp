// Module mmmidi_plan: the MIDI planner.
#include "midi/ptx_mmmidi_plan.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "midi/ptx_mmmidi_item.h"
#include "midi/ptx_mmmidi_track.h"
#include "mix/ptx_mmfader.h"
#include "project/ptx_mmtext.h"
#include "project/ptx_mmtext_core.h"
#include "project/ptx_rppflat.h"
#include "project/ptx_rpptracks.h"
#include "record/ptx_notes.h"
#include "runtime/ptx_compat.h"
#include "runtime/ptx_sysutil.h"
#include "tempo/ptx_mmtempo.h"

namespace korrin {
namespace mmmidi {

namespace {

const RppSection* section_at(const RppFlat& flat, std::int64_t index) {
  if (index < 0 || static_cast<std::size_t>(index) >= flat.sections.size()) return nullptr;
  return &flat.sections[static_cast<std::size_t>(index)];
}

// The integer part of the line's value at index, when it is a finite number.
bool integer_at(const std::vector<std::string>& values, std::size_t index, double& out) {
  if (index >= values.size() || !compat::parse_finite_float(values[index], out)) return false;
  out = std::trunc(out);
  return true;
}

// A receive's MIDI field, when it names MIDI channels to pass: the part before its first ':'
// is a decimal integer whose low five bits are not all ones (31 and -1 pass none).
bool midi_field_passes(const std::string& field) {
  std::size_t i = 0;
  bool negative = false;
  if (i < field.size() && (field[i] == '+' || field[i] == '-')) negative = field[i++] == '-';
  if (i == field.size()) return false;
  unsigned low = 0;
  for (; i < field.size(); ++i) {
    if (field[i] < '0' || field[i] > '9') return false;
    low = (low * 10 + static_cast<unsigned>(field[i] - '0')) % 32;
  }
  if (negative) low = (32 - low) % 32;
  return low != 31;
}

bool in_int32(double x) { return x >= -2147483648.0 && x <= 2147483647.0; }

// The item with its selected take folded in.
RppSection fold_takes(const RppSection& item) {
  std::vector<std::vector<RppOrder>> groups(1);
  std::vector<std::vector<std::string>> take_tokens(1);
  for (const RppOrder& entry : item.order) {
    if (entry.kind == 'L' && entry.index >= 0 &&
        static_cast<std::size_t>(entry.index) < item.lines.size()) {
      const std::vector<std::string>& line = item.lines[static_cast<std::size_t>(entry.index)];
      if (!line.empty() && line.front() == "TAKE") {
        groups.emplace_back();
        take_tokens.emplace_back(line.begin() + 1, line.end());
        continue;
      }
    }
    groups.back().push_back(entry);
  }
  std::size_t selected = 0;
  for (std::size_t g = 1; g < groups.size(); ++g)
    for (const std::string& token : take_tokens[g])
      if (token == "SEL") selected = g;

  RppSection out;
  out.name = item.name;
  out.args = item.args;
  const auto add = [&](const RppOrder& entry) {
    if (entry.kind == 'L') {
      if (entry.index < 0 || static_cast<std::size_t>(entry.index) >= item.lines.size()) return;
      out.order.push_back({'L', static_cast<std::int64_t>(out.lines.size())});
      out.lines.push_back(item.lines[static_cast<std::size_t>(entry.index)]);
    } else {
      out.order.push_back(entry);
      out.children.push_back(entry.index);
    }
  };
  const auto keyword = [&](const RppOrder& entry) -> std::string {
    if (entry.kind != 'L' || entry.index < 0 ||
        static_cast<std::size_t>(entry.index) >= item.lines.size())
      return {};
    const std::vector<std::string>& line = item.lines[static_cast<std::size_t>(entry.index)];
    return line.empty() ? std::string() : line.front();
  };
  if (selected == 0) {
    for (const RppOrder& entry : groups[0]) add(entry);
    return out;
  }
  for (const RppOrder& entry : groups[0]) {
    if (entry.kind != 'L') continue;
    const std::string key = keyword(entry);
    if (key.empty() || key == "NAME" || key == "SOFFS" || key == "PLAYRATE" ||
        key == "CHANMODE" || key == "GUID" || key == "TAKEVOLPAN")
      continue;
    add(entry);
  }
  for (const RppOrder& entry : groups[selected])
    if (keyword(entry) != "TAKEVOLPAN") add(entry);
  return out;
}

bool is_plugin_block(const std::string& name) {
  return name == "VST" || name == "JS" || name == "AU" || name == "CLAP" || name == "DX" ||
         name == "LV2" || name == "VIDEO_EFFECT";
}

bool is_instrument_kind(const std::string& kind) {
  return kind == "VSTi" || kind == "VST3i" || kind == "CLAPi" || kind == "AUi" ||
         kind == "LV2i" || kind == "DXi";
}

bool is_envelope_block(const std::string& name) {
  return name == "VOLENV2" || name == "VOLENV" || name == "MUTEENV" || name == "PANENV2" ||
         name == "PANENV" || name == "DUALPANENV" || name == "DUALPANENVL";
}

bool holds_line(const RppSection& section, std::string_view keyword) {
  for (const std::vector<std::string>& line : section.lines)
    if (!line.empty() && line.front() == keyword) return true;
  return false;
}

std::int64_t integer_of(std::string_view text, std::string_view what) {
  return check_number(compat::number_or_stop(text, what), what);
}

// Routing facts of one project track.
struct TrackRouting {
  bool sends_to_parent = true;
  std::vector<std::string> isbus;
  std::vector<MidiRoute> receives;
};

// The track values that are no number this port reads: why each was not read, or empty. Each
// costs that value alone: the track is planned as unmuted, or as without a colour.
struct UnreadValues {
  std::string mute;
  std::string colour;
};

void walk_track(const RppFlat& flat, const RppSection& track, MidiTrackFacts& facts,
                const PlanRequest& request, const TempoPlan& tempo, MidiPlan& plan,
                UnreadValues& unread) {
  std::string value;
  std::vector<std::string> args;
  try {
    facts.muted = integer_of(track.line_args("MUTESOLO", args) && !args.empty() ? args[0] : "0",
                             "MUTESOLO") != 0;
  } catch (const Stop& e) {
    unread.mute = e.message;
  }
  if (track.line_args("PEAKCOL", args) && !args.empty()) {
    try {
      const std::int64_t colour = integer_of(args[0], "PEAKCOL");
      if ((colour & 0x1000000) != 0) {
        facts.has_colour = true;
        facts.red = static_cast<std::uint32_t>(colour & 0xFF);
        facts.green = static_cast<std::uint32_t>((colour >> 8) & 0xFF);
        facts.blue = static_cast<std::uint32_t>((colour >> 16) & 0xFF);
      }
    } catch (const Stop& e) {
      unread.colour = e.message;
    }
  }
  for (std::int64_t c : track.children) {
    const RppSection* chain = section_at(flat, c);
    if (chain == nullptr || chain->name != "FXCHAIN") continue;
    for (std::int64_t p : chain->children) {
      const RppSection* plugin = section_at(flat, p);
      if (plugin == nullptr || !is_plugin_block(plugin->name)) continue;
      const std::string text = plugin->args.empty() ? std::string() : plugin->args.front();
      const std::string kind = text.substr(0, text.find(':'));
      if (facts.instrument.empty() && is_instrument_kind(kind)) facts.instrument = text;
    }
  }
  const TrackColour colour{facts.has_colour, facts.red, facts.green, facts.blue};
  std::uint64_t midi_index = 0;
  for (std::int64_t c : track.children) {
    const RppSection* raw = section_at(flat, c);
    if (raw == nullptr || raw->name != "ITEM") continue;
    const RppSection item = fold_takes(*raw);
    std::string name;
    std::string position = "0";
    if (item.line_args("NAME", args) && !args.empty()) name = args[0];
    if (item.line_args("POSITION", args) && !args.empty()) position = args[0];
    const std::string label =
        facts.label + ", item " + compat::repr_os_str(name) + " at " + position + " s";
    std::vector<const RppSection*> sources;
    for (std::int64_t s : item.children) {
      const RppSection* source = section_at(flat, s);
      if (source != nullptr && source->name == "SOURCE") sources.push_back(source);
    }
    if (sources.empty()) continue;
    const std::string kind = sources[0]->args.empty() ? std::string() : sources[0]->args[0];
    if (sources.size() == 1 && kind == "MIDI") {
      ++plan.midi_items;
      try {
        read_item(flat.sections, plan, tempo, facts.clips, colour, item, *sources[0], label,
                  name, midi_index++);
      } catch (const Omit& e) {
        plan.left_out.push_back(e.message);
        ++plan.items_left_out;
      }
    } else if (sources.size() == 1 && kind == "MIDIPOOL") {
      plan.left_out.push_back(label + ": a pooled MIDI source (MIDIPOOL): not taught");
      ++plan.items_left_out;
    } else if (sources.size() == 1 && !kind.empty() && kind != "EMPTY" && kind != "VIDEO") {
      if (sources[0]->line_args("FILE", args) && !args.empty() &&
          (request.opens == nullptr || request.opens(args[0], request.context)))
        facts.has_audio = true;
    } else if (sources.size() > 1 && kind == "MIDI") {
      plan.left_out.push_back(label + ": several sources in one take (not taught)");
      ++plan.items_left_out;
    }
  }
}

// Whether the master's effects list holds a plug-in.
bool master_has_plugins(const RppFlat& flat, const RppSection& root) {
  for (std::int64_t c : root.children) {
    const RppSection* list = section_at(flat, c);
    if (list == nullptr || list->name != "MASTERFXLIST") continue;
    for (std::int64_t k : list->children)
      if (const RppSection* p = section_at(flat, k); p != nullptr && is_plugin_block(p->name))
        return true;
  }
  return false;
}

// Whether the master is panned: its MASTER_VOLUME holds a pan other than 0, or dual knobs off
// hard left and hard right.
bool master_panned(const RppSection& root) {
  std::vector<std::string> volume;
  if (!root.line_args("MASTER_VOLUME", volume)) return false;
  double x = 0;
  if (volume.size() >= 2 && compat::parse_finite_float(volume[1], x) && std::fabs(x) > 1e-9)
    return true;
  double left = -1;
  double right = 1;
  return volume.size() >= 5 && compat::parse_finite_float(volume[3], left) &&
         compat::parse_finite_float(volume[4], right) &&
         (std::fabs(left + 1) > 1e-9 || std::fabs(right - 1) > 1e-9);
}

// The names that the session's tracks other than the audio tracks take before the MIDI
// element runs, which no audio-track step lists: the aux track of a track that takes receives
// beside items of its own ("<name> Aux", or "<name> Aux <n>" from 2 while an earlier track or
// such aux holds the name, as the sends element names it), the master fader ("Master 1", or
// the first "Master <n>" that no track without items nor audio track holds) when the master
// has a level or plug-ins, and the two aux tracks of a panned master. A MIDI track of such a
// name takes a free one, noted, instead of the track step refusing it with every other MIDI
// track. They come from the model and the audio tracks alone, so that every caller of the plan
// (the first before any aux or master exists) plans the same names.
std::set<std::string> names_of_other_tracks(std::string_view model, const RppFlat& flat,
                                            const std::vector<const RppSection*>& tracks,
                                            const std::vector<std::string>& names,
                                            const std::vector<bool>& receives,
                                            const std::set<std::string>& audio_tracks) {
  std::set<std::string> out;
  std::set<std::string> seen;
  std::set<std::string> held = audio_tracks;
  for (std::size_t i = 0; i < tracks.size() && i < names.size(); ++i) {
    const bool items = std::any_of(tracks[i]->children.begin(), tracks[i]->children.end(),
                                   [&](std::int64_t c) {
                                     const RppSection* s = section_at(flat, c);
                                     return s != nullptr && s->name == "ITEM";
                                   });
    if (!items) held.insert(session_name(names[i]));
    if (items && receives[i]) {
      std::string aux = names[i] + " Aux";
      for (std::uint64_t k = 2; seen.count(aux) != 0 || aux == names[i]; ++k)
        aux = names[i] + " Aux " + compat::str_u64(k);
      seen.insert(aux);
      out.insert(aux);
    }
    seen.insert(names[i]);
  }
  const RppSection* root = section_at(flat, flat.root);
  if (root == nullptr) return out;
  mmfader::MasterFader master;
  std::string error;
  if (mmfader::read_master(model, master, error) &&
      (master.has_level || master_has_plugins(flat, *root))) {
    std::string name = "Master 1";
    for (std::uint64_t k = 2; held.count(name) != 0; ++k) name = "Master " + compat::str_u64(k);
    out.insert(name);
  }
  if (master_panned(*root)) {
    out.insert("Master L");
    out.insert("Master R");
  }
  return out;
}

}  // namespace

bool plan(std::string_view model, const PlanRequest& request, MidiPlan& out, std::string& error) {
  sysutil::TimedStage timing("mmmidi:plan");
  out = MidiPlan{};
  std::string rpp;
  if (!mm2rpp(model, rpp, error, nullptr)) return false;
  std::shared_ptr<const RppFlat> held;
  std::string parse_error;
  if (!parse_shared(rpp, held, parse_error)) {
    out.error = parse_error;
    return true;
  }
  const RppFlat& flat = *held;
  const auto held_lines = shared_lines(rpp);
  const std::vector<std::string>& lines = *held_lines;
  const std::vector<std::string> names = track_names(lines);
  TempoPlan tempo;
  read_tempo_envelope(lines, tempo);
  if (!tempo.error.empty()) {
    out.error = "the tempo map: " + tempo.error;
    return true;
  }
  mmfader::FaderFacts faders;
  std::string fader_error;
  const bool have_faders = mmfader::read_tracks_cached(model, faders, fader_error);

  const RppSection* root = section_at(flat, flat.root);
  std::vector<const RppSection*> tracks;
  if (root != nullptr)
    for (std::int64_t c : root->children)
      if (const RppSection* t = section_at(flat, c); t != nullptr && t->name == "TRACK")
        tracks.push_back(t);
  bool any_midi = false;
  for (const RppSection& s : flat.sections)
    if (s.name == "SOURCE" && !s.args.empty() && s.args[0] == "MIDI") any_midi = true;
  if (!any_midi) return true;

  const auto label_of = [&](std::size_t i) {
    const std::string name = i < names.size() ? names[i] : "Track " + compat::str_u64(i + 1);
    return "track " + compat::str_u64(i + 1) + " " + compat::repr_os_str(name);
  };

  // Routing facts and folder parents.
  const std::size_t n_tracks = tracks.size();
  std::vector<TrackRouting> routing(n_tracks);
  std::vector<std::vector<std::size_t>> folder_children(n_tracks + 1);
  std::vector<std::size_t> stack;
  for (std::size_t l = 0; l < n_tracks; ++l) {
    const RppSection& track = *tracks[l];
    TrackRouting& r = routing[l];
    std::vector<std::string> args;
    double x = 0;
    if (track.line_args("MAINSEND", args) && integer_at(args, 0, x) && x == 0)
      r.sends_to_parent = false;
    track.line_args("ISBUS", r.isbus);
    for (const std::vector<std::string>& line : track.lines) {
      if (line.size() < 2 || line.front() != "AUXRECV" || !integer_at(line, 1, x)) continue;
      std::string field = line.size() >= 12 ? line[11] : "0";
      field = field.substr(0, field.find(':'));
      if (!midi_field_passes(field) || !in_int32(x + 1)) continue;
      r.receives.push_back({static_cast<std::int32_t>(x + 1), static_cast<std::int32_t>(l + 1),
                            label_of(l), field, false});
    }
    // The parent of track l + 1 is the folder open at its place.
    if (!stack.empty()) folder_children[stack.back()].push_back(l);
    double a = 0;
    double b = 0;
    if (integer_at(r.isbus, 0, a) && integer_at(r.isbus, 1, b)) {
      if (a == 1 && b > 0) {
        stack.push_back(l);
      } else if (a == 2 && b < 0) {
        for (double k = 0; k < -b && !stack.empty(); ++k) stack.pop_back();
      }
    }
  }
  for (std::size_t l = 0; l < n_tracks; ++l) {
    for (const MidiRoute& route : routing[l].receives) out.routes.push_back(route);
    for (std::size_t m : folder_children[l])
      if (routing[m].sends_to_parent)
        out.routes.push_back({static_cast<std::int32_t>(m + 1), static_cast<std::int32_t>(l + 1),
                              label_of(l), "0", true});
  }

  // The tracks that take receives: their own, or those of folder children that send to it.
  std::vector<bool> receives(n_tracks, false);
  for (std::size_t l = 0; l < n_tracks; ++l) {
    receives[l] = holds_line(*tracks[l], "AUXRECV");
    for (std::size_t m : folder_children[l]) receives[l] = receives[l] || routing[m].sends_to_parent;
  }
  NameSets sets;
  sets.reserved =
      names_of_other_tracks(model, flat, tracks, names, receives, request.track_names);
  try {
    for (std::size_t i = 0; i < names.size() && i < n_tracks; ++i) {
      const RppSection& track = *tracks[i];
      MidiTrackFacts facts;
      facts.track_number = static_cast<std::uint32_t>(i + 1);
      facts.name = names[i];
      facts.label = label_of(i);
      UnreadValues unread;
      walk_track(flat, track, facts, request, tempo, out, unread);
      if (!facts.clips.empty()) {
        // A value the MIDI does not need costs only that value, named where it would count:
        // the mute of a track that gets MIDI, the colour of one whose MIDI items have colours.
        if (!unread.mute.empty())
          out.left_out.push_back(facts.label + ": a mute this port does not read (" +
                                 unread.mute + "): its MIDI is on a track that is not muted");
        const bool coloured = std::any_of(facts.clips.begin(), facts.clips.end(),
                                          [](const MidiClipPlan& c) { return c.has_color; });
        if (!unread.colour.empty() && coloured)
          out.notes.push_back(tag_note(facts.label + ": a track color this port does not read (" +
                                           unread.colour +
                                           "), so no MIDI item's color is taken as the track's: "
                                           "each colored item keeps its own color on its clip",
                                       kNoteDifferently));
        const mmfader::TrackFader* fader = nullptr;
        if (have_faders)
          for (const mmfader::TrackFader& f : faders.tracks)
            if (f.name == facts.name) fader = &f;
        // An instrument track's fader or pan value that is not read is written as a new track
        // has it, named; the rest of its static mix is written.
        if (fader != nullptr && !fader->unread.empty() && !facts.instrument.empty())
          out.left_out.push_back(facts.label + ": " + fader->unread +
                                 ": that value of its INSTRUMENT track is written as a new track "
                                 "has it");
        const std::size_t before = out.tracks.size();
        plan_track(out, facts, sets, fader, have_faders ? faders.pan_law : 1.0,
                   have_faders ? faders.pan_law_flags : 0);
        if (out.tracks.size() > before && !facts.instrument.empty()) {
          const std::string shown = compat::repr_os_str(out.tracks[before].name);
          out.left_out.push_back(facts.label + ": its virtual instrument " +
                                 compat::repr_os_str(facts.instrument) +
                                 " on the INSTRUMENT track " + shown +
                                 ", and the track's MIDI output to it: the plug-ins element");
          for (std::int64_t c : track.children) {
            const RppSection* env = section_at(flat, c);
            if (env == nullptr || !is_envelope_block(env->name) || !holds_line(*env, "PT"))
              continue;
            out.left_out.push_back(facts.label + ": its " + env->name +
                                   " on the INSTRUMENT track " + shown +
                                   " (the automation element; the fader, pans and mute are "
                                   "written as the track's own)");
          }
        }
        for (const std::vector<std::string>& line : track.lines)
          if (!line.empty() && line.front() == "AUXRECV")
            out.left_out.push_back(facts.label +
                                   ": a receive into a track that holds MIDI items: its MIDI "
                                   "routing (setmidiout) is the sends element's");
      }
      // Reserved as the session names the track: its name held to what a session keeps.
      const std::string held = session_name(facts.name);
      if (facts.has_audio || request.track_names.count(held) != 0) sets.reserved.insert(held);
    }
  } catch (const Stop& e) {
    out.error = e.message;
    out.tracks.clear();
  }
  return true;
}

}  // namespace mmmidi
}  // namespace korrin
