// Module revconv (track PROTOOLS block).
#include "convert/ptx_revconv_trackprotools.h"

#include <cmath>

#include "base/ptx_revutil_text.h"
#include "convert/ptx_revconv_state.h"
#include "write/ptx_revrpp_lines.h"
#include "write/ptx_revrpp_state.h"

namespace korrin::revconv {

namespace {

// The position in this table is the control's index: controls[side][c] and lanes[c] are both
// written under kControlNames[c]. Reordering the names would relabel the values without any error,
// and the loops over seven entries depend on the length.
constexpr const char* kControlNames[7] = {"position_front",   "position_rear",   "position_fr", "divergence_front",
                                          "divergence_rear", "divergence_fr", "center_pct"};

bool holds(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

// Looks up `first` and falls back to `second` only when `first` is no key at all; an entry with an
// empty value still counts as found. With neither present the result is the map's own end(), so
// callers compare against the end of the same map.
template <typename Map>
auto find_either(const Map& map, const std::string& first, const std::string& second) {
  auto it = map.find(first);
  if (it == map.end()) it = map.find(second);
  return it;
}

// Sixteen hex digits, high word first, each half padded with zeros so the halves can't run
// together: high 1 and low 0x2a give 000000010000002a.
std::string id_text(std::uint32_t high, std::uint32_t low) {
  std::string text;
  revrpp::appendf(text, "%08x%08x", static_cast<unsigned>(high), static_cast<unsigned>(low));
  return text;
}

// "fader_db=..." of a linear fader gain.
std::string fader_text(double gain) {
  std::string text = "fader_db=";
  // The logarithm has no finite value at zero and none at all below it, so those gains are written
  // as -inf. A gain of 1 gives 0, and 0.5 gives about -6.02.
  if (gain > 0) {
    revrpp::appendf(text, "%.17g", 20 * std::log10(gain));
  } else {
    text += "-inf";
  }
  return text;
}

// Writes one SURROUND_PANNER line for a mono panner or a left and a right one for stereo, then the
// automation: each lane with points gives a PANNER_LANE header followed directly by its
// PANNER_POINT lines.
void panner_lines(std::vector<std::string>& lines, const RevPannerRecord& p) {
  const int sides = p.stereo != 0 ? 2 : 1;
  for (int side = 0; side < sides; ++side) {
    std::string line;
    revrpp::appendf(line, "SURROUND_PANNER panner=%s bus_channels=%d",
                    p.stereo == 0 ? "mono" : side == 0 ? "left" : "right", static_cast<int>(p.bus_channels));
    for (int c = 0; c < 7; ++c) revrpp::appendf(line, " %s=%d", kControlNames[c], static_cast<int>(p.controls[side][c]));
    // Width and LFE level belong to the panner as a whole, so they stand once, on the first line.
    // A side_pct is written for stereo only; a side_width of 0.5 becomes 50.
    if (side == 0) {
      if (p.stereo != 0) revrpp::appendf(line, " side_pct=%.17g", p.side_width * 100);
      if (p.lfe_present != 0) revrpp::appendf(line, " lfe_tenths_db=%.0f", p.lfe_tenths_db);
    }
    lines.push_back(std::move(line));
  }
  const auto lane_lines = [&lines](const std::string& control, const ptxread::AutoLane& lane, double initial) {
    std::string line;
    // The header carries the number of points, which equals the PANNER_POINT lines that follow,
    // and the unit in which their positions count.
    revrpp::appendf(line, "PANNER_LANE control=%s unit=%s base=%llu points=%lu initial=%.0f", control.c_str(),
                    lane.ticks != 0 ? "ticks" : "samples", static_cast<unsigned long long>(lane.base),
                    static_cast<unsigned long>(lane.points.size()), initial);
    lines.push_back(std::move(line));
    for (const ptxread::AutoPoint& point : lane.points) {
      std::string text;
      revrpp::appendf(text, "PANNER_POINT position=%.0f value=%.0f", point.position, point.value);
      lines.push_back(std::move(text));
    }
  };
  for (std::size_t c = 0; c < 7 && c < p.lanes.size(); ++c) {
    if (!p.lanes[c].points.empty()) lane_lines(kControlNames[c], p.lanes[c], p.lanes[c].initial);
  }
  // The LFE lane lies outside p.lanes and takes its initial value from the panner's static level,
  // not from the lane's own `initial` as the seven above do.
  if (p.lfe_present != 0 && !p.lfe_lane.points.empty()) lane_lines("lfe_tenths_db", p.lfe_lane, p.lfe_tenths_db);
}

// The first strip named `key` (the index is built again when the strip names change).
const ptxread::StripRouting* strip_named(RevState& s, const std::string& key) {
  RevTrackProtools& tp = s.track_protools;
  const std::vector<std::string>& names = s.strip_list.strip_names;
  if (tp.indexed != &names || tp.indexed_size != names.size()) {
    tp.indexed = &names;
    tp.indexed_size = names.size();
    tp.first_strip.clear();
    // emplace leaves an existing key alone, so the first of several equal names wins: A, B, A maps
    // A to 0.
    for (std::size_t k = 0; k < names.size(); ++k) tp.first_strip.emplace(names[k], k);
  }
  const auto it = tp.first_strip.find(key);
  // The names and the routing records are matched by index, so a name beyond the end of the
  // routing list counts as not found.
  if (it == tp.first_strip.end() || it->second >= s.reading.strip_routing.size()) return nullptr;
  return &s.reading.strip_routing[it->second];
}

// A key that names no strip gets none of these lines, the user offset included.
void io_lines(std::vector<std::string>& lines, RevState& s, const std::string& key) {
  const ptxread::StripRouting* strip = strip_named(s, key);
  if (strip == nullptr) return;
  if (strip->input_kind >= 0) {
    lines.push_back("INPUT_PATH kind=" + input_kind_text(strip->input_kind) + " id=" +
                    id_text(strip->input_id.high, strip->input_id.low));
  }
  // An explicit "no output" wins over any stored name. A name that was not matched to a path is
  // written as a label without an id, and a strip with neither gives no output line.
  if (strip->no_output != 0) {
    lines.push_back("MAIN_OUTPUT none");
  } else if (!strip->output_name.empty()) {
    std::string line = "MAIN_OUTPUT label=" + revutil::quote_rpp(strip->output_name);
    if (strip->output_matched != 0) line += " id=" + id_text(strip->output_id.high, strip->output_id.low);
    lines.push_back(std::move(line));
  }
  // The Delay Compensation user offset, as the PLAYOFFS line takes it.
  const auto& offsets = revrpp::writer().playback_offsets;
  const auto offset = offsets.find(key);
  if (offset != offsets.end()) {
    std::string line;
    revrpp::appendf(line, "USER_OFFSET samples=%d", static_cast<int>(offset->second));
    lines.push_back(std::move(line));
  }
}

// Slots 0 to 25 become A to Z; anything else stays a number, so 26 gives "26" and -1 gives "-1".
std::string slot_text(std::int32_t slot) {
  if (slot >= 0 && slot < 26) return std::string(1, static_cast<char>('A' + slot));
  return std::to_string(slot);
}

}  // namespace

// Extends the table by index 7 for the LFE level; other indexes come back as plain numbers, 8 as
// "8".
std::string surround_control_name(int index) {
  if (index >= 0 && index < 7) return kControlNames[index];
  if (index == 7) return "lfe_tenths_db";
  return std::to_string(index);
}

// A kind without a word here is written as its number, so 4 gives "4" and the value is not lost.
std::string input_kind_text(std::int32_t kind) {
  switch (kind) {
    case 0: return "hw_in";
    case 1: return "hw_out";
    case 2: return "bus";
    case 3: return "insert";
    case 6: return "plugin_out";
    default: return std::to_string(kind);
  }
}

// Gathers the block's lines in a fixed order. Most lookups go by `key`, the Pro Tools name where
// the track has one and else its own name, while the folder maps go by `index`, which must
// therefore count tracks the same way as when those maps were filled.
std::vector<std::string> track_protools_lines(const RevTrack& track, int index, const RevTrackPreamble& pre) {
  RevState& s = state();
  const RevTrackProtools& tp = s.track_protools;
  const std::string& name = track.name;
  const std::string& other = track.pt_name;
  const std::string& key = other.empty() ? name : other;
  // An alternate playlist's track skips the strip's routing, freeze, colour and hardware insert
  // lines below.
  const bool alternate = holds(name, "[alt");
  std::vector<std::string> lines;

  if (track.is_midi == 0) {
    const auto elastic = find_either(s.reading.strip_252c_names, other, name);
    if (elastic != s.reading.strip_252c_names.end() && !elastic->second.empty())
      lines.push_back("ELASTIC_AUDIO plugin=" + revutil::quote_rpp(elastic->second));
  }
  if (const auto kind = tp.folder_kinds.find(index); kind != tp.folder_kinds.end())
    lines.push_back("FOLDER kind=" + kind->second);
  if (const auto parent = tp.folder_parents.find(index); parent != tp.folder_parents.end())
    lines.push_back("IN_FOLDER folder=" + revutil::quote_rpp(parent->second));
  if (const auto panner = tp.panners.find(key); panner != tp.panners.end() && panner->second.present != 0)
    panner_lines(lines, panner->second);

  if (!track.lanes.empty()) {
    lines.push_back("PLAYLIST lane=0 role=active");
    // Lane 0 is the active playlist, so two entries in `lanes` give lanes 0, 1 and 2.
    for (std::size_t k = 1; k <= track.lanes.size(); ++k) {
      std::string line;
      revrpp::appendf(line, "PLAYLIST lane=%lu role=alternate", static_cast<unsigned long>(k));
      lines.push_back(std::move(line));
    }
  }

  if (!other.empty()) {
    const std::vector<std::string>& extra = s.notes.extra_master_tracks;
    for (std::size_t n = 0; n < extra.size(); ++n) {
      if (extra[n] != other) continue;
      std::string line = "NOT_A_TRACK holds=master_fader " + fader_text(pre.fader_gain);
      // Ranks start at 2 because the first master fader makes no track and is not in this list:
      // entry 0 is rank 2, entry 1 rank 3.
      revrpp::appendf(line, " rank=%lu", static_cast<unsigned long>(n + 2));
      lines.push_back(std::move(line));
      break;
    }
  }

  if (!alternate) {
    io_lines(lines, s, key);
    const auto renders = s.tracks.freeze_render_lists.find(key);
    if (renders != s.tracks.freeze_render_lists.end()) {
      const auto seconds = s.tracks.freeze_render_positions.find(key);
      std::string line;
      revrpp::appendf(line, "FROZEN renders=%lu", static_cast<unsigned long>(renders->second.size()));
      lines.push_back(std::move(line));
      for (std::size_t k = 0; k < renders->second.size(); ++k) {
        double at = 0;
        // A render without a matching position is written at 0 seconds.
        if (seconds != s.tracks.freeze_render_positions.end() && k < seconds->second.size()) at = seconds->second[k];
        line = "FREEZE_RENDER file=" + revutil::quote_rpp(renders->second[k]);
        revrpp::appendf(line, " position_seconds=%.17g", at);
        lines.push_back(std::move(line));
      }
    }
    std::string colour = revrpp::color_index_line(name, other);
    if (!colour.empty()) lines.push_back(std::move(colour));
    for (const ptxread::HardwareInsert& h : s.strips.hardware_inserts) {
      // The test for an empty track name matters: without it, an insert tied to no track would
      // match every track whose `other` is empty.
      if (h.track.empty() || (h.track != other && h.track != name)) continue;
      std::string line = "HARDWARE_INSERT slot=" + slot_text(h.slot);
      if (!h.name.empty()) line += " path=" + revutil::quote_rpp(h.name);
      // The 64-bit id is split into its halves to get the same sixteen-digit form as the other
      // ids: 0x500000007 gives 0000000500000007.
      if (h.has_path != 0)
        line += " path_id=" + id_text(static_cast<std::uint32_t>(h.path_id >> 32), static_cast<std::uint32_t>(h.path_id));
      lines.push_back(std::move(line));
    }
  }

  if (other.empty() && holds(name, "[alt playlist]")) lines.push_back("NOT_A_TRACK holds=alternate_playlist parent=unmatched");

  // A user mute alone does not bring out this line; it is only reported along with one of the
  // three conditions. The fader level is added just for a strip mute.
  if (track.inactive != 0 || track.voice_off != 0 || pre.strip_mute != 0) {
    std::string line;
    revrpp::appendf(line, "STRIP user_mute=%d inactive=%d voice_off=%d", static_cast<int>(pre.user_mute),
                    static_cast<int>(track.inactive), static_cast<int>(track.voice_off));
    if (pre.strip_mute != 0) line += " " + fader_text(pre.fader_gain);
    lines.push_back(std::move(line));
  }
  return lines;
}

void write_track_protools(std::string& out, const RevTrack& track, int index, const RevTrackPreamble& pre) {
  const std::vector<std::string> lines = track_protools_lines(track, index, pre);
  // A track with nothing to report gets no block, rather than an empty one.
  if (lines.empty()) return;
  out += "    <PROTOOLS\n";
  for (const std::string& line : lines) out += "      " + line + "\n";
  out += "    >\n";
}

}  // namespace korrin::revconv
