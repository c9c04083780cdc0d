// Module revconv (sends).
#include "convert/ptx_revconv_sends.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "base/ptx_revconsole.h"
#include "base/ptx_revutil_text.h"
#include "convert/ptx_revconv_state.h"
#include "convert/ptx_revconv_strips.h"
#include "convert/ptx_revconv_trackblock.h"
#include "write/ptx_revutil_levels.h"
#include "platform/process.h"
#include "write/ptx_revrpp_lines.h"
#include "write/ptx_revrpp_pan.h"
#include "write/ptx_revrpp_state.h"
#include "write/ptx_revutil_pan.h"
#include "runtime/ptx_sysutil.h"

namespace korrin::revconv {

namespace {

// Turns the session's strips, sends, bus paths and key inputs into a plan of which track receives
// from which, then adjusts the panning of eligible sends from mono tracks. plan_sends builds a
// name index and runs its steps in a fixed order, because some of them read what earlier ones put
// in the plan, such as no_master_send and the mixer-only numbers. convert_sends works afterwards
// on the finished plan and sets a mode on the sends it changes. Planned sends point at lanes and
// records in the inputs, so those lists must stay in place while the plan is in use. Counters and
// notes in the state record the outcome.
bool holds(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }
bool has_points(const ptxread::AutoLane& lane) { return !lane.points.empty(); }
bool has_points(const ptxread::AutoLane* lane) { return lane != nullptr && !lane->points.empty(); }

// Lets the steps loop over an optional input without testing for null. The empty object is static,
// one per type, so the returned reference stays valid and NameIndex can keep it as a member.
template <class T>
const T& or_empty(const T* p) {
  static const T empty{};
  return p != nullptr ? *p : empty;
}

// The one name index of a plan: tracks by their names, mix records and strips by name, strips
// by block start and by main output, inserts by strip.
struct NameIndex {
  // The maps below hold positions in these referenced vectors, so an index is valid only while the
  // vectors are neither resized nor reordered.
  const std::vector<RevTrack>& tracks;
  const std::vector<ptxread::StripRouting>& strips;
  const std::vector<std::string>& strip_names;
  const std::vector<ptxread::TrackMix>& mixes;
  const std::vector<ptxread::PluginInsert>& inserts;

  std::map<std::string, std::vector<int>> by_pt_name;  // tracks not "[alt takes]", in order
  std::map<std::string, int> first_by_either;           // first track with that name or pt_name
  std::map<std::string, int> first_by_key;              // first track (not "[alt takes]") by key
  std::set<std::string> track_names;                    // every output track's name
  std::map<std::string, size_t> mix_by_name;            // first present mix record by name
  std::map<uint64_t, size_t> strip_at;                  // last strip by block start
  std::map<std::string, size_t> strip_by_name;          // first strip by strip name
  std::map<std::string, std::vector<size_t>> strips_by_output;
  std::map<uint64_t, std::vector<size_t>> inserts_of_strip;  // by the strip's block start

  NameIndex(const RevSendInputs& in)
      : tracks(or_empty(in.tracks)),
        strips(or_empty(in.strips)),
        strip_names(or_empty(in.strip_names)),
        mixes(or_empty(in.mixes)),
        inserts(or_empty(in.inserts)) {
    for (size_t i = 0; i < tracks.size(); ++i) {
      const RevTrack& t = tracks[i];
      const int index = static_cast<int>(i);
      track_names.insert(t.name);
      first_by_either.emplace(t.name, index);
      // Both names share one map filled in track order, so the pt_name of an earlier track wins
      // over the same text as the name of a later one.
      if (!t.pt_name.empty()) first_by_either.emplace(t.pt_name, index);
      // Placed after the first inserts on purpose: a "[alt takes]" track is still known to
      // track_names and either(), but first_pt and first_by_key cannot return it as a source or
      // target.
      if (holds(t.name, "[alt takes]")) continue;
      if (!t.pt_name.empty()) by_pt_name[t.pt_name].push_back(index);
      first_by_key.emplace(t.pt_name.empty() ? t.name : t.pt_name, index);
    }
    for (size_t k = 0; k < mixes.size(); ++k)
      if (mixes[k].found != 0) mix_by_name.emplace(mixes[k].name, k);
    for (size_t k = 0; k < strips.size(); ++k) {
      // Assignment keeps the last strip of a shared block start, while emplace on the next line
      // keeps the first strip of a shared name.
      strip_at[strips[k].strip_start] = k;
      strip_by_name.emplace(name_of(k), k);
      if (!strips[k].output_name.empty()) strips_by_output[strips[k].output_name].push_back(k);
    }
    // An insert with a zero strip_end gets into no strip's list. The last loop of step_keys walks
    // the insert vector itself and still sees it.
    for (size_t k = 0; k < inserts.size(); ++k)
      if (inserts[k].strip_end != 0) inserts_of_strip[inserts[k].strip_start].push_back(k);
  }

  const std::string& name_of(size_t strip) const {
    return strip < strip_names.size() ? strip_names[strip] : strips[strip].name;
  }
  const ptxread::TrackMix* mix(const std::string& name) const {
    auto it = mix_by_name.find(name);
    return it == mix_by_name.end() ? nullptr : &mixes[it->second];
  }
  // The first present record named like either name, in record order.
  const ptxread::TrackMix* mix_either(const std::string& a, const std::string& b) const {
    // An empty name is not looked up, so it cannot match a record that has no name. With a at
    // record 5 and b at record 2, the result is record 2.
    auto ia = a.empty() ? mix_by_name.end() : mix_by_name.find(a);
    auto ib = b.empty() ? mix_by_name.end() : mix_by_name.find(b);
    size_t best = mixes.size();
    if (ia != mix_by_name.end()) best = ia->second;
    if (ib != mix_by_name.end()) best = std::min(best, ib->second);
    return best < mixes.size() ? &mixes[best] : nullptr;
  }
  // Gives -1 when no track matches. A track without a pt_name is not in by_pt_name and so cannot
  // be found here, even if its output name is the same text.
  int first_pt(const std::string& name) const {
    auto it = by_pt_name.find(name);
    return it == by_pt_name.end() || it->second.empty() ? -1 : it->second.front();
  }
  int either(const std::string& name) const {
    auto it = first_by_either.find(name);
    return it == first_by_either.end() ? -1 : it->second;
  }
  // The strip argument must be a valid position in strips. The list is in record order, which
  // step_multi_mono needs to find neighbours and step_keys needs to tell which insert comes first.
  const std::vector<size_t>& inserts_of(size_t strip) const {
    static const std::vector<size_t> none;
    auto it = inserts_of_strip.find(strips[strip].strip_start);
    return it == inserts_of_strip.end() ? none : it->second;
  }
};

bool phase_flip(const RevTrack& t) { return revrpp::polarity_of(t.name, t.pt_name, false) != 0; }

// The key path P without a last "." that is one of its last two characters, and what follows.
std::string key_parent(const std::string& p) {
  const size_t dot = p.rfind('.');
  // "Bus 1.L" has its dot at 5 and size 7, so 5 + 2 is not below 7 and "Bus 1" is returned. "Bus
  // 1.Ls" has size 8 and comes back unchanged.
  if (dot == std::string::npos || dot + 2 < p.size()) return p;
  return p.substr(0, dot);
}

// The send conversion runs unless PTX_SENDFIX is set to exactly "0".
bool send_fix_on() {
  std::string v;
  return !sysutil::env_value("PTX_SENDFIX", v) || v != "0";
}

// Matches plug-in output routes to strips by block start and records two things: how many pairs
// the source track needs and which pair each user strip takes. Pairs 1 and 3 of one source give a
// need of 4 and feeds numbered 0 and 2.
void step_plugin_outputs(RevSendPlan& plan, const RevSendInputs& in, const NameIndex& ix) {
  for (const ptxread::PluginOutputRoute& r : or_empty(in.output_routes)) {
    auto src = ix.strip_at.find(r.owner_offset);
    auto dst = ix.strip_at.find(r.user_offset);
    // The route's own names serve only as a presence test. The keys come from name_of, so they
    // agree with the strip names used in the rest of the plan.
    if (r.owner_name.empty() || r.user_name.empty() || src == ix.strip_at.end() || dst == ix.strip_at.end()) continue;
    const std::string& source = ix.name_of(src->second);
    const int track = ix.first_pt(source);
    if (track < 0) continue;
    std::int32_t& need = plan.plugin_output_need[source];
    need = std::max(need, r.pair + 1);
    plan.plugin_output_feeds[ix.name_of(dst->second)].emplace_back(track, r.pair - 1);
  }
}

// The takers of the two channels of a two-channel bus path when two different strips take one
// each, first channel first; empty otherwise.
std::vector<std::string> side_takers(const ptxread::BusPathNames& map, const std::string& path) {
  if (map.output_names.count(path) != 0) return {};
  const auto channels = map.bus_channels.find(path);
  if (channels == map.bus_channels.end() || channels->second.size() != 2) return {};
  std::vector<std::string> takers;
  // The channel order is kept because step_send_table uses the place in this list as the receive
  // channel, 0 for the first taker and 1 for the second.
  for (uint32_t channel : channels->second) {
    const auto taker = map.channel_names.find(channel);
    if (taker == map.channel_names.end()) return {};
    takers.push_back(taker->second);
  }
  if (takers[0] == takers[1]) return {};
  return takers;
}

// Makes one RevSend per source track of a strip and files it under the destination's name. The
// split and pan counters are raised per send record before the track lookup, so a strip without a
// track still counts there, and one with two tracks counts once.
void step_send_table(RevSendPlan& plan, const RevSendInputs& in, const NameIndex& ix, RevState& s) {
  const ptxread::BusPathNames& map = or_empty(in.bus_paths);
  for (size_t k = 0; k < ix.strips.size(); ++k) {
    const std::string& strip = ix.name_of(k);
    const ptxread::TrackMix* rec = ix.mix(strip);
    // Three states: 1 for stereo, 0 for mono, -1 when the strip has no mixer record and the send's
    // own pan values have to decide.
    const int stereo = rec == nullptr ? -1 : rec->stereo != 0 ? 1 : 0;
    auto tracks = ix.by_pt_name.find(strip);
    for (const ptxread::SendRec& send : ix.strips[k].sends) {
      int count = 0;
      std::string destination = resolve_bus_name(map, send.name, &count);
      // A stereo send into a bus whose two channels two different strips take (the mono aux
      // tracks of a stereo track's two sides): each strip receives its own side.
      const std::vector<std::string> sides =
          stereo == 1 && tracks != ix.by_pt_name.end() ? side_takers(map, send.name) : std::vector<std::string>{};
      if (!sides.empty()) {
        s.notes.split_side_sends.push_back(strip + ": " + sides[0] + " and " + sides[1]);
      } else if (count > 1) {
        s.counts.split_leg_sends += 1;
      }
      // A bus that no strip takes keeps its own name as destination. If no output track has that
      // name, step_mixer_only later gives it a number.
      if (destination.empty()) destination = send.name;
      double pan = 0;
      if (send.pan_count > 1) {
        // Without a mixer record, a nonzero right pan marks the send as a stereo pair. A pair is
        // not folded into one pan value: pan stays 0, and the strip is noted unless the pair is
        // the plain -100 and 100. A mono send at -50 becomes -0.5.
        if (stereo == 1 || (stereo == -1 && send.pan_right != 0)) {
          if (send.pan != -100 || send.pan_right != 100) s.notes.send_pan_pairs.insert(strip);
        } else {
          pan = std::clamp(send.pan, -100, 100) / 100.0;
          if (send.pan != 0) s.counts.sends_panned += 1;
        }
        if (has_points(send.pan_lane) || has_points(send.pan_right_lane)) s.counts.send_pan_lanes_dropped += 1;
      }
      if (tracks == ix.by_pt_name.end()) continue;
      for (int index : tracks->second) {
        RevSend r;
        r.source = index;
        r.level_db = send.level_db;
        r.post_fader = send.mode_bit != 0 ? 1 : 0;
        // The lanes and the record are pointed to, not copied, so the strip list has to outlive
        // the plan's sends.
        r.level_lane = &send.volume_lane;
        r.mute_lane = &send.mute_lane;
        r.pan = pan;
        r.entry = &send;
        // A pre-fader send gets two extra marks: its track goes into the set that
        // has_prefader_send reads, and a polarity flip on the track is carried over to the send.
        if (r.post_fader == 0) {
          plan.prefader_sources.insert(index);
          if (phase_flip(ix.tracks[static_cast<size_t>(index)])) {
            r.polarity = 1;
            s.counts.trim_flips_send += 1;
          }
        }
        if (sides.empty()) {
          plan.send_destinations[destination].push_back(std::move(r));
          continue;
        }
        // Here r is copied rather than moved because both sides need it; the two copies differ
        // only in their channel.
        for (std::size_t c = 0; c < sides.size(); ++c) {
          RevSend side = r;
          side.channel = static_cast<std::int32_t>(c);
          plan.send_destinations[sides[c]].push_back(std::move(side));
        }
      }
    }
  }
}

// Two neighbouring inserts of one plug-in keyed off the two mono legs of one stereo bus.
void step_multi_mono(RevSendPlan& plan, const RevSendInputs& in, const NameIndex& ix) {
  const ptxread::BusPathNames& map = or_empty(in.bus_paths);
  const auto& names = or_empty(in.path_names);
  std::set<std::pair<uint32_t, uint32_t>> pairs;  // channels of the two-channel bus paths
  // The lower channel goes first, so a bus on 13 and 12 gives the same key as one on 12 and 13.
  // The lookup further down orders its pair in the same way.
  for (const auto& [name, channels] : map.bus_channels)
    if (channels.size() == 2) pairs.insert(std::minmax(channels[0], channels[1]));
  auto mono_channel = [&](const std::string& name, uint32_t& channel) {
    auto it = map.bus_channels.find(name);
    if (it == map.bus_channels.end() || it->second.size() != 1) return false;
    channel = it->second.front();
    return true;
  };
  for (size_t k = 0; k < ix.strips.size(); ++k) {
    const std::vector<size_t>& list = ix.inserts_of(k);
    for (size_t j = 0; j + 1 < list.size(); ++j) {
      const ptxread::PluginInsert& a = ix.inserts[list[j]];
      const ptxread::PluginInsert& b = ix.inserts[list[j + 1]];
      // A negative key_input means the insert has no key. Two inserts on the same key path are
      // left alone, since a pair of this kind has one key per side.
      if (a.signature != b.signature || a.key_input < 0 || b.key_input < 0 || a.key_input == b.key_input) continue;
      auto na = names.find(static_cast<uint32_t>(a.key_input));
      auto nb = names.find(static_cast<uint32_t>(b.key_input));
      uint32_t ca = 0, cb = 0;
      if (na == names.end() || nb == names.end() || !mono_channel(na->second, ca) || !mono_channel(nb->second, cb))
        continue;
      if (pairs.count(std::minmax(ca, cb)) == 0) continue;
      revutil::say(
          "  NOTE: '%s' carries what looks like ONE unlinked MULTI-MONO\n    %s: two records, keyed off '%s' and "
          "'%s'. It is written\n    as two stereo plug-ins IN SERIES, which compresses twice --\n    Pro Tools "
          "runs one per channel in parallel. Known gap.\n",
          revutil::line_safe_text(ix.name_of(k)).c_str(), a.signature.c_str(), na->second.c_str(), nb->second.c_str());
      // Marks the second insert of the pair. step_keys then treats its key as unresolved, so it
      // does not add a source of its own and can fall back on the strip's first key.
      plan.multi_mono_marked.insert(list[j + 1]);
    }
  }
}

// Handles strips whose main output is a bus: the track that takes the bus gets a receive from the
// strip, and the strip's master send goes off so that it is not heard twice.
void step_bus_feeds(RevSendPlan& plan, const RevSendInputs& in, const NameIndex& ix) {
  const ptxread::BusPathNames& map = or_empty(in.bus_paths);
  for (size_t k = 0; k < ix.strips.size(); ++k) {
    const std::string& output = ix.strips[k].output_name;
    if (output.empty() || map.bus_channels.count(output) == 0) continue;
    const std::string& strip = ix.name_of(k);
    int takers = 0;
    const std::string taker = resolve_bus_name(map, output, &takers);
    // A bus nobody takes, or whose taker is the strip itself, makes no feed. The second test stops
    // a track from receiving its own output.
    if (taker.empty() || taker == strip) continue;
    const int source = ix.first_pt(strip);
    if (source < 0) continue;
    if (takers <= 1) {
      auto target = ix.first_by_key.find(taker);
      if (target == ix.first_by_key.end()) continue;
      const RevTrack& t = ix.tracks[static_cast<size_t>(target->second)];
      plan.no_master_send.insert(strip);
      const std::string key = t.pt_name.empty() ? t.name : t.pt_name;
      plan.bus_feeds[key].push_back(source);
      // bus_feed_channels runs parallel to bus_feeds, so a push to one needs a push to the other.
      // Here -1 stands for the whole bus.
      plan.bus_feed_channels[key].push_back(-1);
      continue;
    }
    // A bus that several tracks take a part of (a wide track's bus and the two mono tracks
    // that play its first channels): each taker receives the channels of the bus it takes, one
    // channel as a mono receive of that channel, two as the pair from the first.
    const std::vector<uint32_t>& channels = map.bus_channels.at(output);
    std::map<std::string, std::vector<int32_t>> taken;  // taker -> its channels' places in the bus
    // The map sorts takers by name, so this list keeps them in the order in which their channels
    // appear in the bus.
    std::vector<std::string> order;
    for (size_t c = 0; c < channels.size(); ++c) {
      const auto name = map.channel_names.find(channels[c]);
      if (name == map.channel_names.end() || name->second == strip) continue;
      if (taken[name->second].empty()) order.push_back(name->second);
      taken[name->second].push_back(static_cast<int32_t>(c));
    }
    for (const std::string& name : order) {
      auto target = ix.first_by_key.find(name);
      if (target == ix.first_by_key.end()) continue;
      const std::vector<int32_t>& places = taken[name];
      // With bus places 0 and 1 taken by A and place 2 by B, A gets field 0 and B gets 1024 + 2 =
      // 1026. A taker of the whole bus that is not an adjacent pair keeps -1, and one holding
      // places 0 and 2 of four is skipped.
      int32_t field = -1;
      if (places.size() == 1)
        field = 1024 + places.front();
      else if (places.size() == 2 && places[1] == places[0] + 1)
        field = places.front();
      else if (places.size() != channels.size())
        continue;  // channels of the bus that REAPER's receive cannot pick out
      const RevTrack& t = ix.tracks[static_cast<size_t>(target->second)];
      // Reached only when the taker can be fed, so a strip whose takers are all skipped keeps its
      // master send.
      plan.no_master_send.insert(strip);
      const std::string key = t.pt_name.empty() ? t.name : t.pt_name;
      plan.bus_feeds[key].push_back(source);
      plan.bus_feed_channels[key].push_back(field);
    }
  }
}

// Gives an extra master fader receives from the strips that share its output path. It has to run
// after step_bus_feeds, whose no_master_send entries show which strips already play somewhere
// else.
void step_extra_masters(RevSendPlan& plan, const RevSendInputs& in, const NameIndex& ix, RevState& s) {
  const std::vector<std::string>& extras = or_empty(in.extra_master_faders);
  if (extras.empty()) return;
  const std::set<std::string> extra_set(extras.begin(), extras.end());
  auto output_of = [&](const std::string& name) -> std::string {
    auto it = ix.strip_by_name.find(name);
    return it == ix.strip_by_name.end() ? std::string() : ix.strips[it->second].output_name;
  };
  const std::string master_path = output_of(in.master_strip);
  for (const std::string& x : extras) {
    const std::string path = output_of(x);
    // An extra on the main master's own path gets no feeds, because the strips on that path
    // already reach the main master.
    if (ix.first_pt(x) >= 0 && !path.empty() && path != master_path) {
      auto routed = ix.strips_by_output.find(path);
      if (routed != ix.strips_by_output.end()) {
        for (size_t k : routed->second) {
          const std::string& strip = ix.name_of(k);
          // Leaving out the extra itself, the main master and the other extras keeps master faders
          // from feeding each other or looping back.
          if (strip == x || strip == in.master_strip || extra_set.count(strip) != 0) continue;
          if (plan.no_master_send.count(strip) != 0) continue;
          const int track = ix.first_pt(strip);
          if (track < 0) continue;
          plan.no_master_send.insert(strip);
          plan.bus_feeds[x].push_back(track);
          plan.bus_feed_channels[x].push_back(-1);
          s.counts.extra_master_feeds += 1;
        }
      }
    }
    // Independent of the feeds above: an extra with inserts is listed when its fader is at least
    // 0.05 dB away from 0 or has volume points. A fader at 0.04 dB without points counts as
    // unmoved.
    auto strip = ix.strip_by_name.find(x);
    const ptxread::TrackMix* rec = ix.mix(x);
    if (strip == ix.strip_by_name.end() || rec == nullptr || ix.inserts_of(strip->second).empty()) continue;
    if (std::fabs(rec->fader_db) >= 0.05 || has_points(rec->volume_lane)) plan.faders_plugins_after.push_back(x);
  }
}

void step_no_output(RevSendPlan& plan, const NameIndex& ix, RevState& s) {
  for (size_t k = 0; k < ix.strips.size(); ++k) {
    if (ix.strips[k].no_output == 0) continue;
    const std::string& strip = ix.name_of(k);
    const int track = ix.first_pt(strip);
    if (track < 0) continue;
    // The insert succeeds only for a strip not yet in the set, so one already fed elsewhere is not
    // reported, and two strips of one name are reported once.
    if (plan.no_master_send.insert(strip).second) {
      plan.no_output_tracks.push_back(ix.tracks[static_cast<size_t>(track)].name);
      s.notes.no_output_tracks.push_back(ix.tracks[static_cast<size_t>(track)].name);
    }
  }
}

void step_mixer_only(RevSendPlan& plan, const RevSendInputs& in, const NameIndex& ix) {
  // Numbers start after the output tracks and the extra ones: with 10 tracks and 2 extra, the
  // first mixer-only destination is 12 and the next 13. step_keys uses these numbers as sources,
  // so they must exist before it runs.
  std::int32_t next = static_cast<std::int32_t>(ix.tracks.size()) + in.extra_tracks;
  for (const auto& [destination, sends] : plan.send_destinations)
    if (ix.track_names.count(destination) == 0) plan.mixer_only_index[destination] = next++;
}

// Side-chain keys: each strip's key paths resolved to their source tracks.
void step_keys(RevSendPlan& plan, const RevSendInputs& in, const NameIndex& ix, RevState& s) {
  if (in.no_sidechain) return;
  const ptxread::BusPathNames& map = or_empty(in.bus_paths);
  const auto& names = or_empty(in.path_names);
  // Unresolved inserts per strip: their positions in the strip's insert list.
  std::map<size_t, std::vector<size_t>> unresolved;
  auto mixer_only = [&](const std::string& name) {
    auto it = plan.mixer_only_index.find(name);
    return it == plan.mixer_only_index.end() ? -1 : it->second;
  };
  for (size_t k = 0; k < ix.strips.size(); ++k) {
    const std::vector<size_t>& list = ix.inserts_of(k);
    const std::string& strip = ix.name_of(k);
    for (size_t j = 0; j < list.size(); ++j) {
      const ptxread::PluginInsert& insert = ix.inserts[list[j]];
      if (insert.key_input < 0) continue;
      // Counts the failure and remembers the insert's place in the strip's list. The shared-key
      // pass below can take the count back.
      auto fail = [&] {
        s.counts.key_inputs_unresolved += 1;
        unresolved[k].push_back(j);
      };
      auto named = names.find(static_cast<uint32_t>(insert.key_input));
      if (plan.multi_mono_marked.count(list[j]) != 0 || named == names.end()) {
        fail();
        continue;
      }
      const std::string& p = named->second;
      const std::string parent = key_parent(p);
      std::string target = resolve_bus_name(map, p);
      // The path itself is tried first, then its parent, so a key on "Bus 1.L" can still find the
      // strip that takes "Bus 1".
      if (target.empty()) target = resolve_bus_name(map, parent);
      const bool resolved = !target.empty();
      // With no taker the bus name stands in as the target, so a mixer-only destination of that
      // name can supply the key. If neither the path nor its parent is a bus, the key fails.
      if (!resolved) target = p;
      if (!resolved && map.bus_channels.count(p) == 0 && map.bus_channels.count(parent) == 0) {
        fail();
        continue;
      }
      // The first match wins: a real track before a mixer-only destination, and the target before
      // its parent path.
      int source = ix.either(target);
      if (source < 0) source = mixer_only(target);
      if (source < 0) source = ix.either(parent);
      if (source < 0) source = mixer_only(parent);
      if (source < 0) {
        fail();
        continue;
      }
      RevKeySources& keys = plan.key_input_sources[strip];
      // Sources are kept once per path. Inserts keyed from A, A and B give first = A's source and
      // further = B's source; the repeated A is neither counted again nor treated as a failure.
      if (std::find(keys.paths.begin(), keys.paths.end(), p) == keys.paths.end()) {
        keys.paths.push_back(p);
        if (keys.paths.size() == 1) {
          keys.first = source;
          keys.first_path = p;
          // This is the place in the strip's own insert list, not in the whole insert vector,
          // because the shared-key pass compares it with such places.
          keys.first_insert = static_cast<std::int32_t>(j);
          s.counts.key_inputs_34 += 1;
        } else {
          keys.further.push_back(source);
          s.counts.key_inputs_56 += 1;
        }
      }
      if (!resolved) plan.key_source_buses.insert(target);
    }
  }

  // Shared keys: an unresolved insert after the strip's first keyed one hears that key.
  for (const auto& [k, positions] : unresolved) {
    auto keys = plan.key_input_sources.find(ix.name_of(k));
    if (keys == plan.key_input_sources.end() || keys->second.first < 0) continue;
    for (size_t j : positions) {
      // With the first keyed insert at place 1, an unresolved one at place 3 is taken off the
      // count and noted instead, while one at place 0 stays unresolved.
      if (static_cast<std::int32_t>(j) <= keys->second.first_insert) continue;
      s.counts.key_inputs_unresolved -= 1;
      s.notes.key_source_mismatch[ix.name_of(k)] += 1;
    }
  }
  // Key buses no strip takes, which share a channel with a mixer-only destination.
  std::map<uint32_t, std::vector<std::string>> mixer_only_channels;
  for (const auto& [destination, index] : plan.mixer_only_index) {
    auto path = map.bus_channels.find(destination);
    if (path == map.bus_channels.end()) continue;
    for (uint32_t c : path->second) mixer_only_channels[c].push_back(destination);
  }
  if (mixer_only_channels.empty()) return;
  for (const ptxread::PluginInsert& insert : ix.inserts) {
    if (insert.key_input < 0) continue;
    auto named = names.find(static_cast<uint32_t>(insert.key_input));
    if (named == names.end() || !resolve_bus_name(map, named->second).empty()) continue;
    auto path = map.bus_channels.find(named->second);
    if (path == map.bus_channels.end()) continue;
    // If mixer-only "Bus 3" covers channels 20 and 21 and a key reads an untaken path on channel
    // 20, "Bus 3" is added as a key source bus although the names differ.
    for (uint32_t c : path->second) {
      auto shared = mixer_only_channels.find(c);
      if (shared == mixer_only_channels.end()) continue;
      for (const std::string& d : shared->second) plan.key_source_buses.insert(d);
    }
  }
}

// One post-fader send from a mono track, made to reach its bus at Pro Tools' side levels.
void convert_one(RevSend& send, const std::string& destination, const NameIndex& ix, const RevSendInputs& in,
                 RevState& s) {
  // The dereferences here rely on the tests in convert_sends: the source is in range, a mix record
  // exists under one of the two names, and the entry is not null.
  const RevTrack& track = ix.tracks[static_cast<size_t>(send.source)];
  const ptxread::TrackMix& rec = *ix.mix_either(track.pt_name, track.name);
  const ptxread::SendRec& entry = *send.entry;
  const ptxread::TrackView* view = revrpp::track_view_of(track.name, track.pt_name);
  const bool moving = has_points(rec.pan_lane);
  const bool off = view != nullptr && view->automation_mode == 0;
  const bool follows = entry.follow_main_pan == 1;
  const std::string prefix =
      "\n        " + revutil::line_safe_text(track.name) + " -> " + revutil::line_safe_text(destination);
  // Leaves the send's routing as planned and records why. The modes set here are -1 for left as
  // before, 1 for a fixed pan and gain, 2 for pan and gain points, and 3 for a pre-fader send with
  // the fader folded in.
  auto as_before = [&](const std::string& why) {
    send.mode = -1;
    s.counts.mono_sends_as_before += 1;
    s.notes.mono_sends_as_before_text += prefix + ": " + why;
  };
  if (has_points(entry.pan_lane) || has_points(entry.pan_right_lane)) return as_before("its send pan is automated");
  if (follows && !off && moving) return as_before("Follow Main Pan on a moving pan");

  std::string reason;
  if (!moving || off) {
    const PanLawSettings law = revutil::declared_pan_law();
    // A moving pan reaches this point only when the track's automation is off, and then the centre
    // is used instead of the lane.
    double x = moving ? 0 : revutil::pan_position(rec.pan, rec.pan_right, false);
    double g = 1;
    if (!moving && law.balance_inverse) {
      double mapped = x, gain = 1;
      revutil::pt_pan_to_reaper(law, x, mapped, gain);
      x = mapped;
      g = gain;
    }
    double left = 0, right = 0;
    if (!revutil::pan_gains(law.centre_gain, law.law_kind, x, left, right)) return as_before("this pan law is not measured");
    left *= g;
    right *= g;
    double pan = 0, gain = 1;
    // Looks for one pan and gain that reproduce the two side levels together with the send's own
    // pan. When there is none, the send goes on to the pre-fader attempt at the end.
    if (revrpp::pan_from_levels(left, right, send.pan, pan, gain)) {
      // A result equal to what the send already has changes nothing, so the mode stays untouched
      // and nothing is counted. Testing gain > 0 first keeps zero out of log10.
      if (std::fabs(pan - send.pan) < 1e-7 && gain > 0 && std::fabs(20 * std::log10(gain)) < 1e-6) return;
      send.mode = 1;
      send.written_pan = pan;
      send.written_gain = gain;
      s.counts.repan_worst_db =
          std::max(s.counts.repan_worst_db, revrpp::pan_law_error_db(left, right, pan, gain, send.pan));
      double level = gain > 0 ? 20 * std::log10(gain) : 0;
      // Without this, a level of -0.003 would be printed as "-0.00 dB".
      if (std::fabs(level) < 0.005) level = 0;
      s.counts.repanned_sends += 1;
      s.notes.repanned_sends_text += prefix;
      revrpp::appendf(s.notes.repanned_sends_text, ": pan %s written %s, level %+.2f dB",
                      revutil::pan_text(send.pan).c_str(), revutil::pan_text(pan).c_str(), level);
      return;
    }
    reason = "hard-panned away from a side it feeds";
  } else if (has_points(send.level_lane)) {
    reason = "its send level is automated too";
  } else {
    revrpp::ReceiveRec receive;
    double worst = 0;
    if (revrpp::pan_lane_to_gains(rec.pan_lane, send.pan, receive, worst)) {
      send.mode = 2;
      send.pan_points = std::move(receive.pan_points);
      send.gain_points = std::move(receive.gain_points);
      s.counts.repan_worst_db = std::max(s.counts.repan_worst_db, worst);
      s.counts.pan_follow_sends += 1;
      s.counts.pan_follow_points += static_cast<std::uint32_t>(send.pan_points.size());
      s.notes.pan_follow_sends_text += prefix;
      revrpp::appendf(s.notes.pan_follow_sends_text, " (%lu points)",
                      static_cast<unsigned long>(send.pan_points.size()));
      return;
    }
    reason = "its pan moves hard away from a side it feeds";
  }

  // Written pre-fader with the fader folded in, unless the track would not play so.
  const auto& vca = or_empty(in.vca_members);
  // A name listed with a mask of 0 does not count as a member. The caller asks for both of the
  // track's names, since the map may hold either.
  auto vca_member = [&](const std::string& name) {
    auto it = vca.find(name);
    return it != vca.end() && it->second != 0;
  };
  std::string second;
  // The tests run in order and the first match gives the text, so a muted track with trim
  // automation is reported as muted.
  if (rec.muted != 0 || track.inactive != 0 || track.voice_off != 0) {
    second = "the track is muted";
  } else if (has_points(rec.mute_lane)) {
    second = "the track has mute automation";
  } else if (has_points(rec.trim_lane)) {
    second = "the track has trim automation";
  } else if (vca_member(track.name) || (!track.pt_name.empty() && vca_member(track.pt_name))) {
    second = "the track follows a VCA";
  } else if (has_points(rec.volume_lane) && has_points(send.level_lane)) {
    second = "fader and send level both automated";
  } else if (off && has_points(rec.volume_lane)) {
    second = "its fader lane is not written as played";
  }
  if (!second.empty()) {
    return as_before(reason + ",\n          and pre-fader would not play as Pro Tools: " + second);
  }
  double pan = 0, gain = 1;
  revrpp::pan_gain_scale(send.pan, pan, gain);
  send.mode = 3;
  send.written_pan = pan;
  send.prefader_polarity = phase_flip(track) ? 1 : 0;
  // With volume points the lane itself carries the fader, so multiplying fader_db in as well would
  // apply it twice. Without them the fixed level is folded in: -6 dB with a gain of 1 gives about
  // 0.501.
  if (has_points(rec.volume_lane)) {
    send.written_gain = gain;
    send.fader_lane = &rec.volume_lane;
  } else {
    send.written_gain = gain * std::pow(10.0, rec.fader_db / 20);
  }
  s.counts.prefader_folded_sends += 1;
  s.notes.prefader_folded_sends_text += prefix + ": " + reason;
}

}  // namespace

// Passes addresses of lists in the shared state, so the result must not outlive them. The path
// names and output routes come from the plan itself and have to be read into it before planning.
RevSendInputs send_inputs(RevState& s, bool no_sidechain) {
  RevSendInputs in;
  in.tracks = &s.tracks.tracks;
  in.strips = &s.reading.strip_routing;
  in.strip_names = &s.strip_list.strip_names;
  in.bus_paths = &s.strip_list.bus_paths;
  in.mixes = &s.reading.track_mix;
  in.inserts = &s.reading.plugin_inserts;
  in.io_paths = &s.reading.io_paths;
  in.path_names = &s.send_plan.path_names;
  in.output_routes = &s.send_plan.output_routes;
  in.extra_master_faders = &s.notes.extra_master_tracks;
  in.master_strip = s.notes.master_fader_name;
  in.output_sides = &s.notes.one_side_outputs;
  in.surround_routes = &track_blocks().surround_routes;
  in.basic_folder_tracks = &s.folders.basic_folder_tracks;
  in.vca_members = &s.groups.vca_member_masks;
  in.no_sidechain = no_sidechain;
  return in;
}

// Adds to the plan without clearing it, so a second run on the same plan would append the sends
// and feeds again. Bus feeds come before extra masters and those before no-output strips, since
// each step respects the no_master_send entries made so far.
void plan_sends(RevSendPlan& plan, const RevSendInputs& in, RevState& s) {
  const NameIndex ix(in);
  step_plugin_outputs(plan, in, ix);
  step_send_table(plan, in, ix, s);
  step_multi_mono(plan, in, ix);
  step_bus_feeds(plan, in, ix);
  step_extra_masters(plan, in, ix, s);
  step_no_output(plan, ix, s);
  step_mixer_only(plan, in, ix);
  step_keys(plan, in, ix, s);
  // The track blocks turn the master send off for these keys.
  for (const std::string& key : plan.no_master_send) track_blocks().no_master_send.insert(key);
}

void convert_sends(RevSendPlan& plan, const RevSendInputs& in, RevState& s) {
  if (!send_fix_on() || plan.send_destinations.empty()) return;
  const NameIndex ix(in);
  const auto& sides = or_empty(in.output_sides);
  const auto& surround = or_empty(in.surround_routes);
  const auto& basic = or_empty(in.basic_folder_tracks);
  for (auto& [destination, sends] : plan.send_destinations) {
    for (RevSend& send : sends) {
      // A pre-fader send is passed over because the conversion works out what the track's main pan
      // does to a post-fader signal.
      if (send.post_fader == 0 || send.entry == nullptr || send.entry->pan_count <= 1) continue;
      if (send.source < 0 || static_cast<size_t>(send.source) >= ix.tracks.size()) continue;
      const RevTrack& track = ix.tracks[static_cast<size_t>(send.source)];
      // The shorter "[alt" also matches "[alt takes]". The other two texts pass over tracks named
      // as one side of a pair.
      if (holds(track.name, "[alt") || holds(track.name, " [L]") || holds(track.name, " [R]")) continue;
      if (ix.mix(track.pt_name) == nullptr) continue;
      const ptxread::TrackMix* rec = ix.mix_either(track.pt_name, track.name);
      if (rec == nullptr || rec->stereo != 0 || surround.count(rec->name) != 0) continue;
      if (!track.pt_name.empty() && (sides.count(track.pt_name) != 0 || sides.count(track.name) != 0)) continue;
      if (basic.count(send.source) != 0) continue;
      // The mix record being mono is not enough; the written track has to be one channel wide as
      // well.
      if (revrpp::track_width_of(track.pt_name.empty() ? track.name : track.pt_name) != 1) continue;
      convert_one(send, destination, ix, in, s);
    }
  }
}

void plan_session_sends(RevState& s, bool no_sidechain) {
  RevSendPlan& plan = s.send_plan;
  if (s.session) {
    const uint8_t* bytes = s.session->bytes().data();
    const uint64_t length = s.session->length();
    // Both reads have to come before plan_sends: step_keys and step_multi_mono look keys up in
    // path_names, and step_plugin_outputs walks output_routes. Without a session the plan works
    // with whatever these already hold.
    ptxread::read_path_names(bytes, length, plan.path_names);
    ptxread::read_io_paths_kind6(bytes, length, s.reading.strip_routing, plan.output_routes,
                                 &s.reading.io_paths);
  }
  plan_sends(plan, send_inputs(s, no_sidechain), s);
}

// The false has no effect here, because no_sidechain is read by step_keys alone and the conversion
// does not run that step.
void convert_session_sends(RevState& s) { convert_sends(s.send_plan, send_inputs(s, false), s); }

// Takes a position in the output track list. Sends that convert_one turns into pre-fader ones are
// not added to this set.
bool has_prefader_send(const RevSendPlan& plan, int index) { return plan.prefader_sources.count(index) != 0; }

}  // namespace korrin::revconv
