// Module mmsends: the project scan for routing. One pass over the lines of the REAPER text
// gives every track's receives, master send, folder place, items by kind, plug-ins (with the
// output pins of a plug-in whose state begins with REAPER's pin header) and active envelopes;
// folder children then become made-up receives of their folder track.
#include <cmath>
#include <limits>

#include "project/ptx_rpp.h"
#include "project/ptx_rpptracks.h"
#include "routing/ptx_mmsends.h"
#include "runtime/ptx_compat.h"

namespace korrin::mmsends {

namespace {

constexpr std::uint32_t kPinMagic = 0xFEED5EEE;
constexpr std::uint32_t kPinMagicB = 0xFEED5EEF;
constexpr std::uint64_t kMostPins = 4096;

bool finite_number(const std::string& text, double& out) {
  return compat::parse_finite_float(text, out);
}

// A finite value truncated toward zero, held within 64 bits.
std::int64_t truncated(double v) {
  if (v >= 9.2e18) return std::numeric_limits<std::int64_t>::max();
  if (v <= -9.2e18) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(v);
}

int base64_value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

// Standard base64 up to the first '='; a character outside the alphabet gives no bytes.
Bytes decode_state(const std::string& text) {
  Bytes out;
  std::uint32_t acc = 0;
  int bits = 0;
  for (const char c : text) {
    if (c == '=') break;
    const int v = base64_value(c);
    if (v < 0) return {};
    acc = (acc << 6) | static_cast<std::uint32_t>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<char>((acc >> bits) & 0xFF));
    }
  }
  return out;
}

std::uint64_t le(const Bytes& b, std::size_t at, int width) {
  std::uint64_t v = 0;
  for (int i = width - 1; i >= 0; --i)
    v = (v << 8) | static_cast<unsigned char>(b[at + static_cast<std::size_t>(i)]);
  return v;
}

// The pin header of a plug-in's first state line: its output pins, or the flag cleared.
void read_pins(const std::string& line_token, PluginScan& plugin) {
  const Bytes b = decode_state(line_token);
  plugin.pin_header = false;
  if (b.size() <= 11) return;
  const std::uint64_t magic = le(b, 4, 4);
  if (magic != kPinMagic && magic != kPinMagicB) return;
  const std::uint64_t n = le(b, 8, 4);
  if (n > kMostPins || b.size() < 8 * n + 16) return;
  const std::uint64_t m = le(b, static_cast<std::size_t>(8 * n + 12), 4);
  if (m > kMostPins || b.size() < 8 * n + 16 + 8 * m) return;
  plugin.output_pins.clear();
  for (std::uint64_t i = 0; i < m; ++i)
    plugin.output_pins.push_back(le(b, static_cast<std::size_t>(8 * n + 16 + 8 * i), 8));
  plugin.pin_header = true;
}

bool instrument_prefix(const std::string& description) {
  const std::string kind = description.substr(0, description.find(':'));
  return kind == "VSTi" || kind == "VST3i" || kind == "CLAPi" || kind == "AUi" ||
         kind == "LV2i" || kind == "DXi";
}

bool plugin_block(const std::string& name) {
  return name == "<VST" || name == "<JS" || name == "<AU" || name == "<CLAP" || name == "<DX" ||
         name == "<LV2" || name == "<VIDEO_EFFECT";
}

bool not_audio_kind(const std::string& kind) {
  return kind == "SECTION" || kind == "EMPTY" || kind == "VIDEO" || kind == "CLICK" ||
         kind == "LTC";
}

// What is known of a track while its lines are read.
struct Reading {
  TrackScan row;
  std::vector<std::string> isbus;
  bool isbus_seen = false;
  bool mainsend_seen = false;
  bool name_value_seen = false;
  std::string name_value;
  std::int32_t receive_lines = 0;  // its AUXRECV lines so far, read or not
  bool last_receive_read = true;   // the envelopes after a receive left out are its own
};

// Why a receive's values are not read: the source, mode, volume, pan and mute (and, on a line
// that holds them, the channel values after them) must be numbers. Empty when they are.
std::string unread_receive(const std::vector<std::string>& values) {
  const std::size_t read = values.size() > 8 ? 9 : 5;
  for (std::size_t k = 0; k < read; ++k) {
    double v = 0;
    if (k >= values.size()) return "AUXRECV holds " + compat::str_u64(values.size()) + " value(s)";
    if (!finite_number(values[k], v))
      return "AUXRECV is not a number: " + compat::repr_os_str(values[k]);
  }
  return {};
}

std::string label_of(const Reading& r) {
  std::string shown = r.row.name;
  if (shown.empty()) {
    shown = r.name_value_seen ? r.name_value
                              : "Track " + compat::str_i64(r.row.number);
  }
  return "track " + compat::str_i64(r.row.number) + " " + compat::repr_os_str(shown);
}

}  // namespace

void scan_tracks(const std::vector<std::string>& lines, std::vector<TrackScan>& rows) {
  rows.clear();
  const std::vector<std::string> names = track_names(lines);
  std::vector<Reading> tracks;
  std::vector<std::string> stack;
  std::size_t depth = 0;
  bool in_track = false;
  // The depth-3 block of the current track and what it holds.
  std::string sub;
  double act = 1;
  bool act_seen = false;
  bool pt_seen = false;
  std::vector<std::string> sources;
  // The plug-in whose first state line is awaited (index into the current track's plug-ins).
  bool want_state = false;
  TokenLine tokens;

  for (const std::string& line : lines) {
    line_tokens(line, tokens);
    if (tokens.empty()) continue;
    const std::string& first = tokens[0];
    if (!first.empty() && first[0] == '<') {
      ++depth;
      stack.push_back(first);
      want_state = false;
      if (depth == 2 && first == "<TRACK") {
        Reading r;
        r.row.number = static_cast<std::int32_t>(tracks.size() + 1);
        if (tracks.size() < names.size()) r.row.name = names[tracks.size()];
        tracks.push_back(std::move(r));
        in_track = true;
      } else if (in_track && depth == 3) {
        sub = first;
        act = 1;
        act_seen = false;
        pt_seen = false;
        sources.clear();
      } else if (in_track && depth > 3) {
        if (sub == "<ITEM" && first == "<SOURCE")
          sources.push_back(tokens.size() > 1 ? tokens[1] : std::string());
        if (depth == 4 && sub == "<FXCHAIN" && plugin_block(first)) {
          TrackScan& row = tracks.back().row;
          PluginScan p;
          p.description = tokens.size() > 1 ? tokens[1] : std::string();
          p.instrument = instrument_prefix(p.description);
          if (p.instrument && row.instrument.empty()) row.instrument = p.description;
          ++row.plugin_count;
          row.plugins.push_back(std::move(p));
          want_state = first == "<VST" || first == "<AU" || first == "<CLAP";
        }
      }
      continue;
    }
    if (first == ">") {
      if (in_track && depth == 3) {
        TrackScan& row = tracks.back().row;
        if (sub == "<ITEM") {
          bool midi = false;
          bool audio = false;
          for (const std::string& kind : sources) {
            if (kind == "MIDI" || kind == "MIDIPOOL") midi = true;
            else if (!not_audio_kind(kind)) audio = true;
          }
          if (sources.empty()) ++row.other_items;
          else if (midi) ++row.midi_items;
          else if (audio) ++row.audio_items;
          else ++row.other_items;
        } else if (act != 0 && pt_seen) {
          if (sub == "<VOLENV2") row.volume_envelope = true;
          else if (sub == "<MUTEENV") row.mute_envelope = true;
          else if (sub == "<DUALPANENV" || sub == "<DUALPANENVL") row.dual_pan_envelope = true;
          else if (sub == "<PANENV2") row.pan_envelope = true;
          else if ((sub == "<AUXVOLENV" || sub == "<AUXMUTEENV") && !row.receives.empty() &&
                   tracks.back().last_receive_read)
            row.receives.back().has_envelope = true;
        }
        sub.clear();
      }
      if (in_track && depth == 2) in_track = false;
      if (!stack.empty()) stack.pop_back();
      if (depth > 0) --depth;
      want_state = false;
      continue;
    }
    if (!in_track) continue;
    if (depth == 2) {
      Reading& r = tracks.back();
      if (first == "NAME") {
        if (r.row.name.empty() && !r.name_value_seen && tokens.size() > 1) {
          r.name_value = tokens[1];
          r.name_value_seen = true;
        }
      } else if (first == "AUXRECV") {
        ReceiveLine receive;
        receive.tokens.assign(tokens.begin() + 1, tokens.end());
        receive.index = r.receive_lines++;
        // A receive whose values are not numbers costs that receive alone.
        const std::string why = unread_receive(receive.tokens);
        r.last_receive_read = why.empty();
        if (!why.empty()) {
          r.row.unread_receives.push_back(why);
          continue;
        }
        r.row.receives.push_back(std::move(receive));
      } else if (first == "HWOUT") {
        ++r.row.hardware_outputs;
      } else if (first == "MAINSEND") {
        if (!r.mainsend_seen) {
          r.mainsend_seen = true;
          if (tokens.size() > 1) {
            double v = 0;
            if (!finite_number(tokens[1], v))
              r.row.unread_master_send = "MAINSEND is not a number: " + compat::repr_os_str(tokens[1]);
            else
              r.row.master_send = truncated(v) != 0;
          }
        }
      } else if (first == "ISBUS") {
        if (!r.isbus_seen) {
          r.isbus_seen = true;
          r.isbus.assign(tokens.begin() + 1, tokens.end());
          if (r.isbus.empty()) r.isbus.push_back("0");
        }
      }
    } else if (depth == 3) {
      if (first == "PT") {
        pt_seen = true;
      } else if (first == "ACT" && !act_seen && tokens.size() > 1) {
        act_seen = true;
        // An activity that is no number leaves the envelope active, as without ACT (the
        // automation element names it).
        if (!finite_number(tokens[1], act)) act = 1;
      }
    } else if (depth == 4 && want_state) {
      want_state = false;
      read_pins(first, tracks.back().row.plugins.back());
    }
  }

  // Labels and folders.
  std::vector<std::uint32_t> folders;
  for (Reading& r : tracks) {
    TrackScan& row = r.row;
    row.label = label_of(r);
    row.folder_parent = folders.empty() ? 0 : folders.back();
    std::vector<std::string> isbus = r.isbus_seen ? r.isbus : std::vector<std::string>{"0", "0"};
    double a = 0;
    double b = 0;
    // A folder value that is no number opens and closes no folder.
    if (!finite_number(isbus[0], a) || (isbus.size() > 1 && !finite_number(isbus[1], b))) {
      row.unread_folder = "ISBUS is not a number: " +
                          compat::repr_os_str(finite_number(isbus[0], a) ? isbus[1] : isbus[0]);
      continue;
    }
    if (isbus.size() > 1) {
      const std::int64_t ia = truncated(a);
      const std::int64_t ib = truncated(b);
      if (ia == 1 && ib > 0) {
        folders.push_back(static_cast<std::uint32_t>(row.number));
      } else if (ia == 2 && ib < 0) {
        for (std::int64_t k = 0; k < -ib && !folders.empty(); ++k) folders.pop_back();
      }
    }
  }
  // Folder children become made-up receives of their folder track, in project order.
  for (const Reading& r : tracks) {
    const TrackScan& child = r.row;
    if (child.folder_parent == 0 || !child.master_send) continue;
    ReceiveLine receive;
    receive.tokens = {compat::str_i64(child.number - 1), "0", "1", "0", "0", "0", "0",
                      "0", "0", "-1", "0", "-1", "FOLDER"};
    receive.from_folder = true;
    receive.index = -1;
    tracks[child.folder_parent - 1].row.receives.push_back(std::move(receive));
  }
  for (Reading& r : tracks) {
    TrackScan& row = r.row;
    row.no_direct_output = row.folder_parent != 0 || !row.master_send;
    row.feeds_parent = row.folder_parent != 0 && row.master_send ? row.folder_parent : 0;
    rows.push_back(std::move(row));
  }
}

}  // namespace korrin::mmsends
