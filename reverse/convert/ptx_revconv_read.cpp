// Module revconv: the reading stage after loading.
//
// The decoders run over the plain session bytes in a fixed order (track names, strip rows, MIDI
// chunks, bus names, track mix, inserts, I/O paths); --dump-cc prints the MIDI controller
// streams and goes on, --list prints the track table and ends the conversion. Then the plug-in
// knowledge is loaded, every insert is tied to the track whose strip holds it (Avid Trims with
// their gain and polarity), mono tracks that play one side of a stereo output are found, and the
// audio placements become the seed clips of their tracks.
//
// Every lookup that pairs one list with another goes through a sorted index, so that the stage
// stays within n log n of the session's size however many strips, inserts and paths it holds.
#include "convert/ptx_revconv_read.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/ptx_revconsole.h"
#include "base/ptx_revutil_text.h"
#include "convert/ptx_revconv.h"
#include "convert/ptx_revconv_damage.h"
#include "convert/ptx_revconv_mixforms.h"
#include "convert/ptx_revconv_state.h"
#include "decode/ptx_ptxread_inserts.h"
#include "decode/ptx_ptxread_midi.h"
#include "decode/ptx_ptxread_mix.h"
#include "decode/ptx_ptxread_paths.h"
#include "decode/ptx_ptxread_playlists.h"
#include "decode/ptx_ptxread_routing.h"
#include "decode/ptx_ptxread_scan.h"
#include "decode/ptx_ptxread_settings.h"
#include "decode/ptx_ptxread_strips.h"
#include "decode/ptx_ptxread_tracks.h"
#include "decode/ptx_sessionsource.h"
#include "platform/process.h"
#include "runtime/ptx_sysutil.h"
#include "write/ptx_revfx_build.h"
#include "write/ptx_revfx_cache.h"
#include "write/ptx_revfx_instrument.h"
#include "write/ptx_revfx_measured.h"
#include "write/ptx_revfx_params.h"
#include "write/ptx_revfx_state.h"
#include "write/ptx_revfx_table.h"
#include "write/ptx_revrpp_state.h"

namespace korrin::revconv {

namespace {

using ptxread::IoPath;
using ptxread::PluginInsert;
using ptxread::TrackMix;

// The Avid Trim's control values and their gains in dB.
constexpr int64_t kTrimValues[] = {-161638556, 463923640, 778803940, 1093684240, 1635278356, 2147483646};
constexpr double kTrimGains[] = {-12, -6, -3, 0, 3, 6};
constexpr int32_t kTrimTop = 2147483645;  // above it: the table's top
constexpr char kTrimSignature[] = "DigiTrim";

constexpr uint8_t kKindPitchBend = 1;
constexpr uint8_t kKindController = 2;
constexpr uint8_t kKindAftertouch = 4;

constexpr size_t kMultiMonoTextMost = 191;
constexpr size_t kControlSlotTextMost = 159;
constexpr const char* kPathSeparator = " / ";

// The smallest of the numbers stored at positions [from, to) of a list, answered in constant
// time from a table of minima over power-of-two runs (built in n log n).
class RangeMin {
 public:
  explicit RangeMin(std::vector<size_t> values) {
    table_.push_back(std::move(values));
    for (size_t width = 1; width * 2 <= table_[0].size(); width *= 2) {
      const std::vector<size_t>& prev = table_.back();
      std::vector<size_t> next(prev.size() - width);
      for (size_t i = 0; i < next.size(); ++i) next[i] = std::min(prev[i], prev[i + width]);
      table_.push_back(std::move(next));
    }
  }
  // SIZE_MAX for an empty range.
  size_t min(size_t from, size_t to) const {
    if (from >= to) return SIZE_MAX;
    size_t level = 0;
    while ((size_t{2} << level) <= to - from) ++level;
    return std::min(table_[level][from], table_[level][to - (size_t{1} << level)]);
  }

 private:
  std::vector<std::vector<size_t>> table_;
};

// The first mix record (in record order) that was read from a strip and whose strip offset lies
// strictly between two offsets.
class StripFinder {
 public:
  explicit StripFinder(const std::vector<TrackMix>& mixes) : mins_({}) {
    std::vector<std::pair<uint64_t, size_t>> found;
    for (size_t i = 0; i < mixes.size(); ++i)
      if (mixes[i].found) found.emplace_back(mixes[i].fader_offset, i);
    std::sort(found.begin(), found.end());
    std::vector<size_t> records;
    for (const auto& [offset, record] : found) {
      offsets_.push_back(offset);
      records.push_back(record);
    }
    mins_ = RangeMin(std::move(records));
  }
  int32_t first_between(uint64_t low, uint64_t high) const {
    const size_t from = static_cast<size_t>(std::upper_bound(offsets_.begin(), offsets_.end(), low) - offsets_.begin());
    const size_t to = static_cast<size_t>(std::lower_bound(offsets_.begin(), offsets_.end(), high) - offsets_.begin());
    const size_t record = mins_.min(from, to);
    return record == SIZE_MAX ? -1 : static_cast<int32_t>(record);
  }

 private:
  std::vector<uint64_t> offsets_;
  RangeMin mins_;
};

const uint8_t* session_bytes() { return state().session ? state().session->bytes().data() : nullptr; }
uint64_t session_length() { return state().session ? state().session->length() : 0; }

std::string bounded(std::string text, size_t most) {
  if (text.size() > most) text.resize(most);
  return text;
}

// --- MIDI controller dump (--dump-cc) ---

// Streams of one chunk: (kind, controller number) for controllers, (kind, 0) otherwise.
void dump_cc(const std::vector<ptxread::MidiChunk>& chunks) {
  int streams_total = 0;
  long long events_total = 0;
  for (size_t c = 0; c < chunks.size(); ++c) {
    const ptxread::MidiChunk& chunk = chunks[c];
    std::map<std::pair<uint8_t, uint8_t>, int> streams;
    for (const ptxread::MidiControl& e : chunk.controllers) {
      const uint8_t kind = static_cast<uint8_t>(e.kind & 0xff);
      const uint8_t number = kind == kKindController ? static_cast<uint8_t>(e.kind >> 8) : 0;
      ++streams[{kind, number}];
    }
    revutil::say("chunk %-3d notes %-5u origin %llu\n", static_cast<int>(c), chunk.notes,
                 static_cast<unsigned long long>(chunk.origin));
    for (const auto& [key, count] : streams) {
      char name[32];
      if (key.first == kKindPitchBend) {
        std::snprintf(name, sizeof name, "pitch bend");
      } else if (key.first == kKindAftertouch) {
        std::snprintf(name, sizeof name, "aftertouch");
      } else if (key.first == kKindController) {
        std::snprintf(name, sizeof name, "CC %03u", static_cast<unsigned>(key.second));
      } else {
        std::snprintf(name, sizeof name, "kind %u", static_cast<unsigned>(key.first));
      }
      revutil::say("    %-16s count %d\n", name, count);
      events_total += count;
    }
    streams_total += static_cast<int>(streams.size());
  }
  revutil::say("%d chunks, %d streams with data, %d events\n", static_cast<int>(chunks.size()), streams_total,
               static_cast<int>(events_total));
}

// --- the listing (--list) ---

void print_listing(const RevState& s, const std::vector<std::string>& table) {
  const RevReading& r = s.reading;
  revutil::say("\n  tempo %g BPM, %lld Hz\n\n  session track table (%d):\n", s.tempo,
               static_cast<long long>(s.session_rate), static_cast<int>(table.size()));
  for (size_t i = 0; i < table.size(); ++i) revutil::say("    %2d  %s\n", static_cast<int>(i), table[i].c_str());
  revutil::say("\n  buses (%d): ", static_cast<int>(r.bus_names.size()));
  for (const std::string& bus : r.bus_names) revutil::say("%s | ", bus.c_str());
  revutil::say("\n\n  libptformat track names (%d unique):\n", static_cast<int>(r.session_track_names.size()));
  const std::set<std::string> in_table(table.begin(), table.end());
  const std::set<std::string> distinct(r.session_track_names.begin(), r.session_track_names.end());
  for (const std::string& name : distinct)
    revutil::say("    %-34s %s\n", revutil::line_safe_text(name).c_str(),
                 in_table.count(name) ? "" : "<- not in table");
}

void dump_lanes(const std::vector<TrackMix>& mixes) {
  std::string dump;
  if (!sysutil::env_value("PTX_DUMP_LANES", dump)) return;
  for (const TrackMix& m : mixes) {
    if (m.volume_lane.points.empty() && m.mute_lane.points.empty() && m.pan_lane.points.empty()) continue;
    std::fprintf(stderr, "LANES %s | fader %.1f dB | vol %d pt init %.0f | mute %d pt | pan %d pt\n", m.name.c_str(),
                 m.fader_db, static_cast<int>(m.volume_lane.points.size()), m.volume_lane.initial,
                 static_cast<int>(m.mute_lane.points.size()), static_cast<int>(m.pan_lane.points.size()));
    for (const ptxread::AutoPoint& p : m.volume_lane.points)
      std::fprintf(stderr, "LANES   vol %14.0f %8.0f\n", p.position, p.value);
  }
}

// --- plug-in knowledge ---

void load_knowledge(const RevOptions& options, RevState& s) {
  const std::string input_folder = revutil::folder_of(options.input);
  const std::string program_folder = revutil::folder_of(options.program_path);
  revfx::load_learned_list(options.program_path);
  revfx::state().params = revfx::ParamNames{};
  revfx::load_param_tables(options.params, options.program_path);
  const int entries = revfx::load_plugin_cache(options.vstini, input_folder, program_folder);
  const std::string_view session(reinterpret_cast<const char*>(session_bytes()), session_length());
  revfx::measured_tables().prefer_clap_option = s.prefer_clap;
  if (entries > 0) {
    revfx::match_cache(s.reading.plugin_inserts, s.reading.plugin_types, s.counts, s.notes);
    revfx::prefer_clap(s.reading.plugin_inserts, session, s.counts, s.notes);
    if (revfx::state().mapped_rows.empty()) revutil::say("    (nothing new matched)\n");
    revutil::say("\n");
  }
  // Before the naming by measured ids, which names an instrument in its instrument form.
  revfx::find_instruments(s.reading.plugin_inserts, session);
  revfx::name_by_measured_ids(s.reading.plugin_inserts, s.reading.plugin_types, session, s.notes);
  if (options.dump_cache) revfx::dump_cache();
}

// --- inserts and their tracks ---

bool is_trim(const PluginInsert& insert) {
  return insert.signature.compare(0, sizeof kTrimSignature - 1, kTrimSignature) == 0;
}

void treat_trim(const uint8_t* bytes, uint64_t length, size_t index, RevState& s) {
  RevReading& r = s.reading;
  const PluginInsert& insert = r.plugin_inserts[index];
  RevInsertFacts& facts = r.insert_facts[index];
  RevTrackInserts& track = r.track_inserts[static_cast<size_t>(facts.track)];
  facts.trim = true;
  std::vector<uint32_t> gains;
  ptxread::read_digitrim_gains(bytes, length, insert.block_offset, insert.data_end, gains);
  if (!gains.empty()) {
    bool below = false;
    facts.gain_db = trim_gain_db(static_cast<int32_t>(gains[0]), below);
    facts.has_gain = true;
    if (below) ++s.counts.trims_below_range;
    if (std::any_of(gains.begin() + 1, gains.end(), [&](uint32_t g) { return g != gains[0]; }))
      ++s.counts.trims_unlinked;
  }
  std::vector<int32_t> polarity;
  ptxread::digitrim_polarity(bytes, length, insert.block_offset, insert.data_end, polarity);
  if (insert.bypassed || insert.inactive) {
    if (ptxread::digitrim_value(bytes, length, insert.block_offset, insert.data_end)) ++s.counts.trims_bypassed_flip;
  } else {
    ++s.counts.trim_instances;
    if (polarity.size() < 2) {
      if (ptxread::digitrim_value(bytes, length, insert.block_offset, insert.data_end)) {
        ++track.inverting_trims;
        track.polarity_trims.push_back(index);
      }
    } else {
      if (polarity[0] != 0) ++track.first_channel_flips;
      if (polarity[1] != 0) ++track.second_channel_flips;
      if (std::any_of(polarity.begin() + 2, polarity.end(), [&](int32_t p) { return p != polarity[0]; }))
        ++s.counts.surround_trims_partial;
      if (polarity[0] != 0 || polarity[1] != 0) {
        track.polarity_trims.push_back(index);
        r.one_sided_trims.insert(index);
      }
    }
  }
  facts.side = trim_side(polarity);
}

}  // namespace

void associate_inserts(const uint8_t* bytes, uint64_t length, RevState& s) {
  RevReading& r = s.reading;
  const StripFinder strips(r.track_mix);
  r.track_inserts.assign(r.track_mix.size(), RevTrackInserts{});
  r.insert_facts.assign(r.plugin_inserts.size(), RevInsertFacts{});
  for (size_t i = 0; i < r.plugin_inserts.size(); ++i) {
    const PluginInsert& insert = r.plugin_inserts[i];
    RevInsertFacts& facts = r.insert_facts[i];
    facts.track = strips.first_between(insert.strip_start, insert.strip_end);
    if (facts.track >= 0) {
      const TrackMix& mix = r.track_mix[static_cast<size_t>(facts.track)];
      r.track_inserts[static_cast<size_t>(facts.track)].inserts.push_back(i);
      facts.track_name = mix.name;
      if (is_trim(insert)) treat_trim(bytes, length, i, s);
    }
    if (insert.channels > 1) {
      const std::string name = revfx::shown_name(insert, revfx::find_plugin_row(revfx::plugin_key(insert)), r.plugin_types);
      const std::string track = facts.track >= 0 ? facts.track_name : "(unmatched strip)";
      s.notes.multi_mono_unlinked.push_back(
          bounded(name + " on " + track + " (" + std::to_string(insert.channels) + " channels)", kMultiMonoTextMost));
      r.multi_mono_offsets.push_back(insert.block_offset);
    }
  }
  // The per-track polarity counts, by track name, for the summary and the track writer.
  revrpp::WriterState& w = revrpp::writer();
  for (size_t t = 0; t < r.track_mix.size(); ++t) {
    const RevTrackInserts& ti = r.track_inserts[t];
    const std::string& name = r.track_mix[t].name;
    if (ti.inverting_trims) {
      s.notes.inverting_trims[name] += static_cast<uint32_t>(ti.inverting_trims);
      w.whole_flips[name] += ti.inverting_trims;
    }
    if (ti.first_channel_flips) w.left_flips[name] += ti.first_channel_flips;
    if (ti.second_channel_flips) w.right_flips[name] += ti.second_channel_flips;
  }
}

namespace {

// --- strips and outputs ---

void read_strip_tables(const uint8_t* bytes, uint64_t length, RevReading& r) {
  // One table from both readers: the tracks stage finds an alternate playlist's parent in it.
  ptxread::read_audio_tracks(bytes, length, r.track_mix, r.audio_track_mixes);
  ptxread::read_strip_track_links(bytes, length, r.track_mix, r.audio_track_mixes);
  ptxread::read_strip_252c_names(bytes, length, r.track_mix, r.strip_252c_names);
  std::vector<ptxread::ColorEntry> first, second;
  ptxread::read_track_colors(bytes, length, first, &second, &r.strip_rows, &r.track_rows);
  for (const ptxread::ColorEntry& e : first) r.strip_colors.emplace(e.name, e.index);
  for (const ptxread::ColorEntry& e : second) r.strip_colors_other.insert(e.name);
}

bool all_digits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The two-channel paths that hold one channel number, sorted by name, so that the first path (in
// path order) whose name begins with a prefix is one range query.
struct PairPaths {
  std::vector<std::string> names;
  RangeMin first{{}};
};

}  // namespace

void find_output_sides(RevState& s) {
  RevReading& r = s.reading;
  const std::vector<IoPath>& paths = r.io_paths;
  std::map<std::string, size_t> mono_by_name;  // the first one-channel path of each name
  std::map<uint32_t, std::vector<std::pair<std::string, size_t>>> by_channel;
  for (size_t i = 0; i < paths.size(); ++i) {
    const IoPath& p = paths[i];
    if (p.channels.size() == 1) mono_by_name.emplace(p.name, i);
    if (p.channels.size() == 2) {
      by_channel[p.channels[0]].emplace_back(p.name, i);
      if (p.channels[1] != p.channels[0]) by_channel[p.channels[1]].emplace_back(p.name, i);
    }
  }
  std::map<uint32_t, PairPaths> pairs;
  for (auto& [channel, list] : by_channel) {
    std::sort(list.begin(), list.end());
    PairPaths& pp = pairs[channel];
    std::vector<size_t> order;
    for (const auto& [name, index] : list) {
      pp.names.push_back(name);
      order.push_back(index);
    }
    pp.first = RangeMin(std::move(order));
  }
  const StripFinder strips(r.track_mix);
  for (const ptxread::StripRouting& entry : r.strip_routing) {
    const std::string& name = entry.output_name;
    const size_t cut = name.find(kPathSeparator);
    if (cut == std::string::npos) continue;
    const std::string prefix = name.substr(0, cut + std::strlen(kPathSeparator));
    const std::string suffix = name.substr(prefix.size());
    int64_t number = -1;
    if (const auto mono = mono_by_name.find(name); mono != mono_by_name.end()) {
      const int32_t channel = static_cast<int32_t>(paths[mono->second].channels[0]);
      if (channel < 0) continue;
      number = channel;
    } else if (all_digits(suffix) && !paths.empty()) {
      // A number beyond any channel's range matches no path.
      number = suffix.size() <= 10 ? std::min<int64_t>(std::atoll(suffix.c_str()), UINT32_MAX + int64_t{1}) : -1;
    }
    if (number < 0 || number > UINT32_MAX) continue;
    const auto group = pairs.find(static_cast<uint32_t>(number));
    if (group == pairs.end()) continue;
    const PairPaths& pp = group->second;
    const size_t from = static_cast<size_t>(std::lower_bound(pp.names.begin(), pp.names.end(), prefix) - pp.names.begin());
    // Names beginning with the prefix follow each other in sorted order.
    const size_t to = static_cast<size_t>(std::partition_point(pp.names.begin() + static_cast<std::ptrdiff_t>(from), pp.names.end(),
                                                  [&](const std::string& n) { return n.compare(0, prefix.size(), prefix) == 0; }) -
                             pp.names.begin());
    const size_t first = pp.first.min(from, to);
    if (first == SIZE_MAX) continue;
    const int32_t side = paths[first].channels[0] == static_cast<uint32_t>(number) ? -1 : 1;
    const int32_t track = strips.first_between(entry.strip_start, entry.strip_end);
    s.notes.one_side_outputs[track >= 0 ? r.track_mix[static_cast<size_t>(track)].name : std::string()] = side;
  }
}

void find_control_slots(RevState& s) {
  RevReading& r = s.reading;
  for (const TrackMix& m : r.track_mix) {
    if (!m.found || s.notes.one_side_outputs.count(m.name)) continue;
    if (m.control_runs == 2 || m.control_runs == 4 || m.control_runs == 5) continue;
    r.control_slots.push_back(bounded(m.name + " (" + std::to_string(m.control_runs) + " control " +
                                          (m.control_runs == 1 ? "slot" : "slots") + ")",
                                      kControlSlotTextMost));
    r.control_slot_tracks.insert(m.name);
  }
}

double trim_gain_db(int32_t value, bool& below) {
  below = false;
  if (value > kTrimTop) return kTrimGains[5];
  size_t seg = 0;
  while (seg < 4 && value >= kTrimValues[seg + 1]) ++seg;
  below = value < kTrimValues[0];
  const double x0 = static_cast<double>(kTrimValues[seg]), x1 = static_cast<double>(kTrimValues[seg + 1]);
  return kTrimGains[seg] + (static_cast<double>(value) - x0) * (kTrimGains[seg + 1] - kTrimGains[seg]) / (x1 - x0);
}

int32_t trim_side(const std::vector<int32_t>& polarity) {
  if (polarity.size() == 1) return polarity[0] != 0 ? 3 : 0;
  if (polarity.size() < 2) return 0;
  const bool first = polarity[0] != 0, second = polarity[1] != 0;
  return first && second ? 3 : second ? 2 : first ? 1 : 0;
}

std::vector<std::string> strip_row_names(const std::vector<ptxread::StripRow>& rows,
                                         const std::vector<std::string>& table) {
  std::vector<std::string> names;
  std::set<std::string> seen;
  for (const ptxread::StripRow& row : rows) {
    const std::string& name = row.track_name.empty() ? row.name : row.track_name;
    if (name.empty() || !seen.insert(name).second) return {};
    names.push_back(name);
  }
  if (names == table) return {};
  return names;
}

std::vector<std::string> tied_strip_names(const std::vector<ptxread::StripRow>& rows,
                                          const std::vector<ptxread::TrackRow>& track_rows,
                                          const std::vector<std::string>& table) {
  std::vector<std::string> names;
  std::set<std::string> seen;
  for (const ptxread::StripRow& row : rows) {
    const std::string& name = row.track_name.empty() ? row.name : row.track_name;
    if (!name.empty() && seen.insert(name).second) names.push_back(name);
  }
  if (names.empty()) return {};
  for (const ptxread::TrackRow& row : track_rows)
    if (!row.name.empty() && seen.insert(row.name).second) names.push_back(row.name);
  if (names == table) return {};
  return names;
}

bool clip_list_aligned(const std::vector<ptxread::SessionRegion>& regions, const std::vector<uint64_t>& sync,
                       const std::vector<std::string>& names) {
  if (sync.size() != regions.size() || names.size() < regions.size()) return false;
  for (size_t i = 0; i < regions.size(); ++i)
    if (regions[i].index != i || regions[i].name != names[i]) return false;
  return true;
}

void make_seeds(const std::vector<ptxread::SessionTrack>& entries, const std::vector<uint64_t>& sync, double rate,
                RevReading& r) {
  for (const ptxread::SessionTrack& entry : entries) {
    if (r.entry_names.emplace(entry.index, entry.name).second) r.entry_list.push_back(entry.index);
    const ptxread::SessionRegion& region = entry.region;
    // A clip whose entry of the clip list a damaged file lost stands empty (no name, no length).
    if (region.length <= 0 && region.name.empty()) ++r.lost_seeds[entry.index];
    if (region.length <= 0 || region.file_name.empty()) continue;
    RevClip clip;
    clip.source_index = region.index;
    clip.placement_pos = region.start;
    clip.source_offset_samples = static_cast<uint32_t>(region.offset);
    clip.position = static_cast<double>(region.start);
    clip.length = static_cast<double>(region.length) / rate;
    clip.source_offset = static_cast<double>(region.offset) / rate;
    clip.name = region.name;
    clip.file_name = sysutil::basename(region.file_name);
    clip.file_key = revutil::name_stem_key(clip.file_name);
    clip.muted = region.flag;
    int64_t& ordinal = r.ordinals[entry.index];
    clip.ordinal = ordinal++;
    if (r.clip_list_aligned && region.index < sync.size() && sync[region.index] != 0)
      clip.sync_offset = static_cast<double>(sync[region.index]) / rate;
    r.track_clips[entry.index].push_back(std::move(clip));
  }
  std::sort(r.entry_list.begin(), r.entry_list.end());
}

void assign_insert_slots(const uint8_t* bytes, uint64_t length, const std::vector<IoPath>& paths,
                         std::vector<PluginInsert>& inserts) {
  // The slot walk looks inserts up by their block offset.
  std::stable_sort(inserts.begin(), inserts.end(),
                   [](const PluginInsert& a, const PluginInsert& b) { return a.block_offset < b.block_offset; });
  ptxread::assign_slots(bytes, length, paths, inserts);
}

bool read_stage(const RevOptions& options, int& result) {
  RevState& s = state();
  RevReading& r = s.reading;
  const uint8_t* bytes = session_bytes();
  const uint64_t length = session_length();

  // Track names; the strip rows were read with the session.
  for (const ptxread::SessionTrack& t : s.lists.tracks) r.session_track_names.push_back(t.name);
  for (const ptxread::SessionTrack& t : s.lists.midi_tracks) r.session_track_names.push_back(t.name);
  std::vector<std::string>& table = s.notes.track_names_table;
  ptxread::read_track_names(bytes, length, r.session_track_names, table, &r.track_rows);
  // The strip rows name the tracks only when the file held the mixer whole: a mixer cut short or
  // damaged lists some strips, and its names would make the others' playlists tracks of their own.
  // In a damaged session the strips were tied to their tracks where the file proves it: their names
  // (those of the strips tied) name the tracks, and every strip's settings go to the track it names.
  const bool damaged = s.session->damage().found() && !r.strip_rows.empty();
  const bool whole = r.strip_rows.empty() ||
                     strips_whole(s.session->damage(), r.strip_rows.front().start, r.strip_rows.back().end);
  std::vector<std::string> row_names = damaged ? tied_strip_names(r.strip_rows, r.track_rows, table)
                                       : whole ? strip_row_names(r.strip_rows, table)
                                               : std::vector<std::string>();
  if (!row_names.empty()) {
    s.counts.strip_names_found = static_cast<int32_t>(table.size());
    table = std::move(row_names);
  } else {
    s.counts.strip_names_found = -1;
  }

  // The MIDI chunks were read with the session.
  if (options.dump_cc) dump_cc(r.midi_chunks);

  std::vector<std::string> buses;
  ptxread::collect_bus_names(bytes, length, buses);
  const std::set<std::string> table_names(table.begin(), table.end());
  for (std::string& bus : buses)
    if (!table_names.count(bus)) r.bus_names.push_back(std::move(bus));

  if (options.list) {
    print_listing(s, table);
    result = 0;
    return false;
  }

  ptxread::read_track_mix(bytes, length, table, r.bus_names, r.track_mix, &r.strip_rows, damaged);
  ptxread::read_mix_lanes(bytes, length, r.track_mix);
  ptxread::read_midi_mute_runs(bytes, length, r.midi_mutes, &r.strip_rows);
  dump_lanes(r.track_mix);

  // Inserts. The routing reader matches path ids against the I/O paths, so those come first.
  ptxread::read_io_paths(bytes, length, r.io_paths);
  ptxread::read_strip_routing(bytes, length, r.io_paths, r.strip_routing, &r.strip_rows);
  ptxread::read_plugin_states(bytes, length, r.plugin_inserts);
  assign_insert_slots(bytes, length, r.io_paths, r.plugin_inserts);
  ptxread::read_plugin_types(bytes, length, r.plugin_types);

  load_knowledge(options, s);
  associate_inserts(bytes, length, s);
  // The strips whose settings a damaged file leaves unproven, named with the plug-ins they hold.
  if (s.session->damage().found()) {
    std::vector<std::pair<uint64_t, uint64_t>> untied;  // in offset order, as the rows are
    for (const ptxread::StripRow& row : r.strip_rows)
      if (row.untied) untied.emplace_back(row.start, row.end);
    std::vector<std::string> plugins;
    for (const ptxread::PluginInsert& insert : r.plugin_inserts) {
      auto it = std::upper_bound(untied.begin(), untied.end(), std::make_pair(insert.block_offset, UINT64_MAX));
      if (it == untied.begin() || std::prev(it)->second <= insert.block_offset || std::prev(it)->first == insert.block_offset)
        continue;
      plugins.push_back(revfx::shown_name(insert, revfx::find_plugin_row(revfx::plugin_key(insert)), r.plugin_types));
    }
    if (const std::string text = untied_strips_text(r.strip_rows, plugins); !text.empty()) {
      revutil::say("  Not read: %s.\n", text.c_str());
      s.notes.damage_not_read.push_back(text);
    }
  }
  read_strip_tables(bytes, length, r);
  find_output_sides(s);
  find_control_slots(s);
  // A strip the mixer decoders could not read would play differently from the session.
  const ptxread::UnreadForm unread = unread_mixer_form(r.strip_rows, r.track_mix, r.strip_routing);
  // In a damaged session the strip is left as the decoders read it, and named.
  if (unread.found() && !meet_unread_block(unread, s.session->damage(), s.saved_by, s.notes.damage_not_read))
    return false;

  // Seeds.
  std::vector<std::string> clip_names;
  ptxread::read_clip_list(bytes, length, r.clip_sync, &clip_names);
  r.clip_list_aligned = clip_list_aligned(s.lists.regions, r.clip_sync, clip_names);
  make_seeds(s.lists.tracks, r.clip_sync, s.session_rate_hz, r);
  // Progress step 1 "clips" opens the clips stage that follows.
  return true;
}

}  // namespace korrin::revconv
