// Module revconv (track order): the output list rebuilt in strip-row order, with the extra
// tracks, the second folding, the leftovers, the Basic folders, the marks and the leaving out of
// hidden and inactive tracks.
#include "convert/ptx_revconv_trackorder.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <utility>

#include "base/ptx_revconsole.h"
#include "convert/ptx_revconv_state.h"
#include "convert/ptx_revconv_stripfacts.h"
#include "decode/ptx_ptxread_groups.h"
#include "decode/ptx_ptxread_paths.h"
#include "decode/ptx_ptxread_strips.h"
#include "platform/process.h"
#include "write/ptx_revrpp_lines.h"
#include "runtime/ptx_sysutil.h"

namespace korrin::revconv {

namespace {

constexpr uint32_t kBasicFolder = 11;

// Positions of a list by a key, each name's positions ascending, with a cursor past the used
// ones so that "the first unused track of that name" costs amortised constant time.
class FirstUnused {
 public:
  void add(const std::string& key, size_t position) { by_key_[key].positions.push_back(position); }
  // The first position of `key` whose `used` mark is clear; npos when none.
  size_t find(const std::string& key, const std::vector<uint8_t>& used) {
    const auto it = by_key_.find(key);
    if (it == by_key_.end()) return npos;
    Entry& e = it->second;
    while (e.next < e.positions.size() && used[e.positions[e.next]]) ++e.next;
    return e.next < e.positions.size() ? e.positions[e.next] : npos;
  }
  static constexpr size_t npos = static_cast<size_t>(-1);

 private:
  struct Entry {
    std::vector<size_t> positions;
    size_t next = 0;
  };
  std::map<std::string, Entry> by_key_;
};

bool begins_with(const std::string& text, const std::string& head) {
  return text.size() >= head.size() && text.compare(0, head.size(), head) == 0;
}

bool is_click_name(const std::string& name) {
  return name == "Click" || begins_with(name, "Click ") || begins_with(name, "Click.");
}

RevTrack empty_track(const std::string& name) {
  RevTrack t;
  t.name = name;
  t.pt_name = name;
  return t;
}

void add_once(RevTextList& list, std::set<std::string>& seen, const std::string& name) {
  if (seen.insert(name).second) list.push_back(name);
}

}  // namespace

void order_tracks(const RevOrderInputs& in, RevTracksStage& stage, RevTrackOrder& order, RevCounts& counts,
                  RevNotes& notes) {
  std::vector<RevTrack>& list = stage.tracks;
  const std::vector<ptxread::StripRow>& rows = in.rows;
  order.track_rows = in.track_rows;

  // The old list (the tracks of the channel entries) and the MIDI tracks, each with used marks.
  const size_t midi_first = std::min(in.midi_first, list.size());
  const size_t midi_end = std::min(list.size(), midi_first + in.midi_count);
  std::vector<size_t> old;  // positions in `list` of the old list, in order
  for (size_t i = 0; i < list.size(); ++i)
    if (i < midi_first || i >= midi_end) old.push_back(i);
  std::vector<uint8_t> used(list.size(), 0);
  FirstUnused audio_by_pt, midi_by_name;
  for (size_t k = 0; k < old.size(); ++k)
    if (!list[old[k]].pt_name.empty()) audio_by_pt.add(list[old[k]].pt_name, old[k]);
  for (size_t i = midi_first; i < midi_end; ++i) midi_by_name.add(list[i].name, i);
  std::vector<size_t> old_place(list.size(), FirstUnused::npos);  // list position -> place in `old`
  for (size_t k = 0; k < old.size(); ++k) old_place[old[k]] = k;

  // How many rows carry each name (a row counts once), and each name as a current name.
  std::map<std::string, int> rows_named, rows_current;
  for (const ptxread::StripRow& r : rows) {
    if (!r.track_name.empty()) ++rows_named[r.track_name];
    if (!r.name.empty() && r.name != r.track_name) ++rows_named[r.name];
    if (!r.track_name.empty()) ++rows_current[r.track_name];
  }
  auto count_of = [](const std::map<std::string, int>& m, const std::string& k) {
    const auto it = m.find(k);
    return it == m.end() ? 0 : it->second;
  };

  std::set<std::string> mixed_seen(notes.click_mixed_tracks.begin(), notes.click_mixed_tracks.end());
  std::vector<RevTrack> out;
  out.reserve(list.size() + rows.size());
  std::set<std::string> inactive = in.inactive_names;
  bool master_seen = false, other_seen = false;
  stage.video_strips_first = true;

  for (const ptxread::StripRow& row : rows) {
    const std::string& current = row.track_name;
    const std::string& stored = row.name;
    const std::string& name = strip_row_name(row);
    if (!row.active) {
      if (!current.empty()) inactive.insert(current);
      if (!stored.empty()) inactive.insert(stored);
    }
    if (row.kind == ptxread::kMasterStrip) {
      if (master_seen && !name.empty()) {
        RevTrack t = empty_track(name);
        t.name = name + " (Pro Tools master fader)";
        out.push_back(std::move(t));
        notes.extra_master_tracks.push_back(name);
      }
      master_seen = true;
      continue;
    }
    if (row.kind == ptxread::kVideoStrip) {
      ++counts.video_tracks;
      if (other_seen) stage.video_strips_first = false;
      stage.video_tracks.push_back(name);
      continue;
    }
    other_seen = true;
    if (name.empty()) continue;
    if (row.kind == ptxread::kVcaStrip) {
      if (!in.vca_leads.count(name)) ++counts.vca_masters_alone;
      out.push_back(empty_track(name));
      continue;
    }

    // Is the row a click track to leave out under --no-click?
    bool plugin_click = false, named_click = false;
    if (in.no_click) {
      bool something_else = count_of(rows_named, name) > 1 || in.with_sends.count(name) ||
                            in.with_sends.count(stored) || in.hardware_insert_tracks.count(name) ||
                            in.hardware_insert_tracks.count(stored);
      const auto sigs = in.plugin_signatures.find(name);
      const bool has_plugins = sigs != in.plugin_signatures.end() && !sigs->second.empty();
      bool clicker = false;
      if (has_plugins)
        for (const std::string& sig : sigs->second) {
          if (begins_with(sig, "Digiclik")) clicker = true;
          else something_else = true;
        }
      if (clicker) {
        if (something_else) add_once(notes.click_mixed_tracks, mixed_seen, name);
        else plugin_click = true;
      } else if (!has_plugins && is_click_name(name) && !something_else) {
        named_click = true;
      }
    }
    auto leave_out_or_empty = [&](bool midi) {
      if (plugin_click || named_click) {
        ++counts.click_tracks_left_out;
        notes.click_track_names.push_back(name);
        return;
      }
      if (in.rows_unreliable) return;
      RevTrack t = empty_track(current.empty() ? name : current);
      t.is_midi = midi ? 1 : 0;
      out.push_back(std::move(t));
      ++counts.empty_tracks;
    };

    // A strip a damaged mixer lost (no kind) places the track its track row names, audio or
    // MIDI, and makes no track of its own: nothing of it was read.
    if (row.kind == 0) {
      const size_t m = current.empty() ? FirstUnused::npos : midi_by_name.find(current, used);
      if (m != FirstUnused::npos && audio_by_pt.find(current, used) == FirstUnused::npos) {
        used[m] = 1;
        out.push_back(std::move(list[m]));
        continue;
      }
      if (current.empty() || audio_by_pt.find(current, used) == FirstUnused::npos) continue;
    }
    if (row.kind == ptxread::kMidiStrip || row.kind == ptxread::kInstrumentStrip) {
      // The first unused MIDI track in list order bearing either name.
      const size_t by_current = current.empty() ? FirstUnused::npos : midi_by_name.find(current, used);
      const size_t by_stored = stored.empty() ? FirstUnused::npos : midi_by_name.find(stored, used);
      const size_t m = std::min(by_current, by_stored);
      if (m != FirstUnused::npos) {
        used[m] = 1;
        if (plugin_click) add_once(notes.click_mixed_tracks, mixed_seen, name);
        out.push_back(std::move(list[m]));
      } else {
        leave_out_or_empty(true);
      }
      continue;
    }

    // An audio row (and any kind not named above).
    size_t p = current.empty() ? FirstUnused::npos : audio_by_pt.find(current, used);
    if (p == FirstUnused::npos && !stored.empty() && stored != current && count_of(rows_current, stored) == 0)
      p = audio_by_pt.find(stored, used);
    if (p == FirstUnused::npos) {
      leave_out_or_empty(false);
      continue;
    }
    const std::string pt = list[p].pt_name;
    const std::string lane_head = pt + " [";
    for (size_t k = old_place[p]; k < old.size(); ++k) {
      RevTrack& t = list[old[k]];
      const bool follows = t.pt_name == pt || (k > old_place[p] && t.pt_name.empty() && begins_with(t.name, lane_head));
      if (!follows) break;
      if (used[old[k]]) continue;
      used[old[k]] = 1;
      out.push_back(std::move(t));
    }
    if (plugin_click) add_once(notes.click_mixed_tracks, mixed_seen, name);
  }

  // Second folding: alternate playlists whose parent has only a track made here.
  {
    std::map<std::string, size_t> first_by_pt;
    for (size_t i = 0; i < out.size(); ++i)
      if (!out[i].pt_name.empty()) first_by_pt.emplace(out[i].pt_name, i);
    int folded = 0;
    for (size_t k : old) {
      RevTrack& t = list[k];
      if (used[k] || t.parent.empty()) continue;
      const auto parent = first_by_pt.find(t.parent);
      if (parent == first_by_pt.end()) continue;
      out[parent->second].lanes.push_back(RevLane{t.playlist_name, std::move(t.clips)});
      used[k] = 1;
      ++counts.fixed_lane_tracks;
      ++folded;
    }
    if (folded) revutil::say("  %d alternate playlist(s) folded into a parent that has no clips of its own\n", folded);
  }

  // Leftovers: freeze render lists become renders, other tracks go to the end.
  for (size_t k : old) {
    if (used[k]) continue;
    RevTrack& t = list[k];
    used[k] = 1;
    if (t.freeze_renders) {
      ++counts.freeze_records_left;
      if (!t.frozen_track.empty()) {
        std::vector<std::string>& renders = stage.freeze_render_lists[t.frozen_track];
        std::vector<double>& positions = stage.freeze_render_positions[t.frozen_track];
        for (const RevClip& c : t.clips) {
          positions.push_back(c.position);
          const size_t cut = c.file_name.find_last_of("/\\");
          renders.push_back(cut == std::string::npos ? c.file_name : c.file_name.substr(cut + 1));
        }
      }
      continue;
    }
    if (t.name.find("[alt playlist]") == std::string::npos) ++counts.unmatched_tracks;
    out.push_back(std::move(t));
  }
  for (size_t i = midi_first; i < midi_end; ++i) {
    if (used[i]) continue;
    used[i] = 1;
    ++counts.unmatched_tracks;
    out.push_back(std::move(list[i]));
  }
  if (counts.unmatched_tracks) {
    char text[64];
    std::snprintf(text, sizeof text, "%u %s no strip row", counts.unmatched_tracks,
                  counts.unmatched_tracks == 1 ? "track matched" : "tracks matched");
    revutil::record_problem("unmatched-tracks", text);
  }

  if (in.debug_fold) {
    for (size_t i = 0; i < in.track_rows.size(); ++i)
      std::fprintf(stderr, "FOLD row %d type %02x w%d '%s'\n", static_cast<int>(i), in.track_rows[i].type,
                   static_cast<int>(in.track_rows[i].w), in.track_rows[i].name.c_str());
    for (size_t i = 0; i < out.size(); ++i)
      std::fprintf(stderr, "FOLD outt %d name '%s' pt '%s'\n", static_cast<int>(i), out[i].name.c_str(),
                   out[i].pt_name.c_str());
  }

  // Basic folders, each before the first track of a later track row.
  {
    std::set<std::string> present;
    for (const RevTrack& t : out)
      if (!t.pt_name.empty()) present.insert(t.pt_name);
    const std::vector<ptxread::TrackRow>& tr = in.track_rows;
    // For each row, the nearest later row whose name a list track carries.
    std::vector<const std::string*> next_present(tr.size() + 1, nullptr);
    for (size_t i = tr.size(); i-- > 0;)
      next_present[i] = i + 1 < tr.size() && present.count(tr[i + 1].name) ? &tr[i + 1].name : next_present[i + 1];
    std::map<std::string, std::vector<std::string>> before;  // anchor Pro Tools name -> folders
    std::vector<std::string> at_end;
    for (size_t i = 0; i < tr.size(); ++i) {
      if (tr[i].type != kBasicFolder || !tr[i].flag || tr[i].name.empty()) continue;
      if (!present.insert(tr[i].name).second) continue;
      stage.channel_counts[tr[i].name] = 2;
      if (next_present[i]) before[*next_present[i]].push_back(tr[i].name);
      else at_end.push_back(tr[i].name);
    }
    if (!before.empty() || !at_end.empty()) {
      std::vector<RevTrack> with;
      with.reserve(out.size() + at_end.size() + before.size());
      for (RevTrack& t : out) {
        const auto it = before.find(t.pt_name);
        if (it != before.end()) {
          for (const std::string& f : it->second) with.push_back(empty_track(f));
          before.erase(it);
        }
        with.push_back(std::move(t));
      }
      for (const std::string& f : at_end) with.push_back(empty_track(f));
      out = std::move(with);
    }
  }

  // Marks.
  for (RevTrack& t : out) {
    if (t.pt_name.empty()) continue;
    if (inactive.count(t.pt_name)) {
      t.inactive = 1;
      ++counts.inactive_tracks;
    }
    if (in.voice_off.count(t.pt_name)) {
      t.voice_off = 1;
      ++counts.voice_off_tracks;
    }
  }
  order.inactive_names = inactive;

  // Leaving out hidden and inactive tracks, keeping what a written track needs.
  if (in.skip_hidden || in.skip_inactive) {
    std::vector<int> mark(out.size(), 0);
    std::map<std::string, std::vector<size_t>> by_pt;
    for (size_t i = 0; i < out.size(); ++i) {
      const RevTrack& t = out[i];
      if (t.pt_name.empty()) continue;
      by_pt[t.pt_name].push_back(i);
      if (in.skip_hidden && in.hidden && in.hidden(t)) mark[i] |= 1;
      if (in.skip_inactive && t.inactive) mark[i] |= 2;
    }
    if (!in.links_read) {
      std::set<std::string> flagged;
      for (const ptxread::TrackRow& r : in.track_rows)
        if (r.flag) flagged.insert(r.name);
      for (size_t i = 0; i < out.size(); ++i)
        if (flagged.count(out[i].pt_name)) mark[i] = 0;
    }
    // The closure as a work list: every kept track's needs are kept in turn.
    std::deque<size_t> work;
    for (size_t i = 0; i < out.size(); ++i)
      if (mark[i] == 0 && !out[i].pt_name.empty()) work.push_back(i);
    while (!work.empty()) {
      const size_t a = work.front();
      work.pop_front();
      const auto needs = in.needs.find(out[a].pt_name);
      if (needs == in.needs.end()) continue;
      for (const std::string& b : needs->second) {
        const auto tracks = by_pt.find(b);
        if (b == out[a].pt_name || tracks == by_pt.end() || mark[tracks->second.front()] == 0) continue;
        // Every track of that name stays (a stereo pair's legs share it).
        for (size_t j : tracks->second) {
          if (mark[j] == 0) continue;
          mark[j] = 0;
          work.push_back(j);
        }
        notes.kept_needed.push_back(b + " (" + out[a].pt_name + " needs it)");
      }
    }
    std::vector<RevTrack> kept;
    kept.reserve(out.size());
    for (size_t i = 0; i < out.size(); ++i) {
      if (mark[i] == 0) {
        kept.push_back(std::move(out[i]));
        continue;
      }
      ((mark[i] & 2) ? notes.inactive_left_out : notes.hidden_left_out).push_back(out[i].pt_name);
    }
    out = std::move(kept);
  }
  list = std::move(out);
}

std::map<std::string, std::set<std::string>> track_needs(const std::vector<ptxread::StripRouting>& strips,
                                                         const std::vector<ptxread::TrackMix>& mixes,
                                                         const std::vector<ptxread::IoPath>& paths,
                                                         const std::vector<ptxread::PluginInsert>& inserts,
                                                         const std::vector<RevInsertFacts>& facts) {
  std::map<std::string, std::set<std::string>> needs;
  // A strip record's track: the mix record whose fader lies inside its block, else its name.
  std::map<uint64_t, const std::string*> fader_at;
  for (const ptxread::TrackMix& m : mixes)
    if (m.found) fader_at.emplace(m.fader_offset, &m.name);
  auto strip_name = [&](const ptxread::StripRouting& sr) -> const std::string& {
    const auto it = fader_at.upper_bound(sr.strip_start);
    return it != fader_at.end() && it->first < sr.strip_end ? *it->second : sr.name;
  };
  // A path resolves to the first strip that takes it as its input, else to a track of its name.
  std::map<std::string, std::string> taken_by;
  for (const ptxread::StripRouting& sr : strips)
    if (!sr.input_name.empty()) taken_by.emplace(sr.input_name, strip_name(sr));
  for (const ptxread::StripRouting& sr : strips) {
    const std::string& a = strip_name(sr);
    auto need = [&](const std::string& path) {
      if (path.empty()) return;
      const auto it = taken_by.find(path);
      const std::string& b = it == taken_by.end() ? path : it->second;
      if (b != a) needs[a].insert(b);
    };
    for (const ptxread::SendRec& send : sr.sends) need(send.name);
    need(sr.output_name);
  }
  // A plug-in keyed from a bus needs the tracks whose sends or output reach its channels.
  std::map<std::string, const std::vector<uint32_t>*> channels_of;
  std::map<uint64_t, const std::vector<uint32_t>*> channels_by_id;
  for (const ptxread::IoPath& p : paths) {
    if (p.kind != ptxread::kPathBus) continue;  // channel numbers are a bus's own
    channels_of.emplace(p.name, &p.channels);
    channels_by_id.emplace(p.id, &p.channels);
  }
  std::map<uint32_t, std::set<std::string>> feeding;  // channel -> tracks whose sends or output reach it
  for (const ptxread::StripRouting& sr : strips) {
    const std::string& b = strip_name(sr);
    auto reach = [&](const std::string& path) {
      const auto it = channels_of.find(path);
      if (it != channels_of.end())
        for (uint32_t c : *it->second) feeding[c].insert(b);
    };
    for (const ptxread::SendRec& send : sr.sends) reach(send.name);
    reach(sr.output_name);
  }
  for (size_t i = 0; i < inserts.size() && i < facts.size(); ++i) {
    const ptxread::PluginInsert& p = inserts[i];
    const std::string& a = facts[i].track_name;
    if (!p.has_key_path || a.empty()) continue;
    const auto key = channels_by_id.find(ptxread::path_id(p.key_path_id));
    if (key == channels_by_id.end()) continue;
    for (uint32_t c : *key->second) {
      const auto f = feeding.find(c);
      if (f == feeding.end()) continue;
      for (const std::string& b : f->second)
        if (b != a) needs[a].insert(b);
    }
  }
  return needs;
}

std::vector<ptxread::StripRow> rows_in_track_order(std::vector<ptxread::StripRow> strips,
                                                   const std::vector<ptxread::TrackRow>& track_rows) {
  std::map<std::string, size_t> by_name;
  for (size_t k = 0; k < strips.size(); ++k) {
    const std::string& name = strips[k].track_name.empty() ? strips[k].name : strips[k].track_name;
    if (!name.empty()) by_name.emplace(name, k);
  }
  std::vector<uint8_t> used(strips.size(), 0);
  std::vector<ptxread::StripRow> out;
  for (const ptxread::TrackRow& row : track_rows) {
    if (row.type == kBasicFolder || row.name.empty()) continue;
    // A track whose strip the file lost (or left without settings proven its own): a strip of
    // the kind its row's type tells, so that the track keeps its place (and a track of no clips
    // is made all the same).
    const uint32_t kind = row.type == 1   ? ptxread::kMidiStrip
                          : row.type == 7 ? ptxread::kInstrumentStrip
                          : row.type == 5 ? ptxread::kMasterStrip
                          : row.type == 8 ? ptxread::kVideoStrip
                                          : ptxread::kAudioStrip;
    const auto it = by_name.find(row.name);
    if (it != by_name.end() && !used[it->second]) {
      used[it->second] = 1;
      out.push_back(strips[it->second]);
      if (out.back().kind == 0) out.back().kind = kind;
      continue;
    }
    ptxread::StripRow made;
    made.kind = kind;
    made.name = made.track_name = row.name;
    out.push_back(std::move(made));
  }
  for (size_t k = 0; k < strips.size(); ++k)
    if (!used[k]) out.push_back(std::move(strips[k]));
  return out;
}

void track_order(const RevOptions& options) {
  RevState& s = state();
  const uint8_t* bytes = s.session->bytes().data();
  const uint64_t length = s.session->length();
  RevOrderInputs in;
  in.rows = s.reading.strip_rows;
  // A strip whose settings a damaged file leaves unproven still stands in its track's place when
  // that place is known: as a strip that lost its contents, it places the track its row names.
  for (ptxread::StripRow& row : in.rows)
    if (row.untied && !row.order_name.empty()) {
      row.kind = 0;
      row.track_name = row.order_name;
    }
  // The track rows name the tracks of a damaged session in their order, whatever its strips lost.
  const bool by_track_rows = s.session && s.session->damage().found() && !s.reading.track_rows.empty();
  if (by_track_rows) in.rows = rows_in_track_order(std::move(in.rows), s.reading.track_rows);
  in.track_rows = s.reading.track_rows;
  in.midi_first = s.midi.first;
  in.midi_count = s.midi.count;
  in.no_click = options.no_click;
  in.skip_hidden = options.skip_hidden_tracks;
  in.skip_inactive = options.skip_inactive_tracks;
  in.rows_unreliable = !by_track_rows && s.session && s.session->damage().found() && s.reading.strip_rows_paired == 0;

  // The plug-ins tied to each track name, the strips with sends, the hardware inserts' tracks.
  const RevReading& r = s.reading;
  for (size_t i = 0; i < r.insert_facts.size() && i < r.plugin_inserts.size(); ++i)
    if (!r.insert_facts[i].track_name.empty())
      in.plugin_signatures[r.insert_facts[i].track_name].push_back(r.plugin_inserts[i].signature);
  for (const ptxread::StripRouting& sr : r.strip_routing)
    if (!sr.sends.empty()) in.with_sends.insert(sr.name);
  for (const ptxread::HardwareInsertName& h : s.strips.hardware_insert_names) in.hardware_insert_tracks.insert(h.track);
  in.inactive_names.insert(s.strips.inactive_names.begin(), s.strips.inactive_names.end());
  in.voice_off = s.strips.voice_off;

  if (in.skip_hidden || in.skip_inactive) {
    std::string debug;
    const std::string hide_list = sysutil::env_value("PTX_DEBUG_HIDE", debug) ? "," + debug + "," : std::string();
    in.hidden = [hide_list](const RevTrack& t) {
      const ptxread::TrackView* view = revrpp::track_view_of(t.name, t.pt_name);
      if (view && !view->shown) return true;
      return !hide_list.empty() && hide_list.find("," + t.pt_name + ",") != std::string::npos;
    };
    in.needs = track_needs(r.strip_routing, r.track_mix, r.io_paths, r.plugin_inserts, r.insert_facts);
    // The session's track links: A listed under B's id needs B.
    ptxread::LinkTable links;
    in.links_read = ptxread::read_210c_links(bytes, length, links);
    if (in.links_read) {
      std::map<uint64_t, std::string> by_id;
      for (const ptxread::TrackRow& row : in.track_rows)
        if (row.id) by_id.emplace(row.id, row.name);
      for (const auto& [b_id, members] : links) {
        const auto b = by_id.find(b_id);
        if (b == by_id.end()) continue;
        for (uint64_t a_id : members) {
          const auto a = by_id.find(a_id);
          if (a != by_id.end() && a->second != b->second) in.needs[a->second].insert(b->second);
        }
      }
    }
  }

  std::string fold;
  in.debug_fold = sysutil::env_value("PTX_DEBUG_FOLD", fold);
  order_tracks(in, s.tracks, s.order, s.counts, s.notes);

}

}  // namespace korrin::revconv
