// The fidelity bench: the facts of a project and of a session, their differences and the
// table of the differences that are known.
#include "support/fidelity.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <sstream>
#include <stdexcept>
#include <tuple>
#include <utility>

#include "clips/ptx_addalts.h"
#include "clips/ptx_addfades.h"
#include "clips/ptx_cglib.h"
#include "session/ptx_cliplist.h"
#include "midi/ptx_midilib_place.h"
#include "plugins/ptx_reacomp_layout.h"
#include "plugins/ptx_reaeq_model.h"
#include "project/ptx_mmtext_core.h"
#include "project/ptx_mmtext_rpp2mm.h"
#include "project/ptx_rpp.h"
#include "session/ptx_ptxtree.h"
#include "session/ptx_sessread.h"
#include "support/loaded_session.h"
#include "support/support.h"
#include "tracks/ptx_ptcolors.h"

namespace korrin::testing::fidelity {

namespace fs = std::filesystem;

namespace {

// ---------------------------------------------------------------------------------------------
// Numbers and texts.

bool number(const TokenLine* line, std::size_t at, double& out) {
  return line != nullptr && line->size() > at && compat::parse_float((*line)[at], out) &&
         std::isfinite(out);
}

double number_or(const TokenLine* line, std::size_t at, double fallback) {
  double v = 0;
  return number(line, at, v) ? v : fallback;
}

std::int64_t samples(double seconds, std::uint32_t rate) {
  return static_cast<std::int64_t>(std::llround(seconds * static_cast<double>(rate)));
}

double db_of(double gain) { return gain > 0 ? 20.0 * std::log10(gain) : -144.0; }

std::string fixed(double v, int digits) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", digits, v);
  return buf;
}

std::string hex_colour(int r, int g, int b) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "#%02x%02x%02x", r & 0xff, g & 0xff, b & 0xff);
  return buf;
}

std::string joined(const std::vector<std::string>& parts) {
  std::string out;
  for (const std::string& p : parts) out += (out.empty() ? "" : "; ") + p;
  return out.empty() ? "(none)" : out;
}

// ---------------------------------------------------------------------------------------------
// Fade curves by the Pro Tools curve they are. REAPER's shape s at signed curvature k (the
// stored curvature of a fade-in, negated for a fade-out) is exactly one of Pro Tools' curves
// for these whole k; the exponents are Pro Tools' values (1365 for a square, 4096 for a fourth
// power). Every other REAPER curve is named by its shape and curvature.
struct ExactCurve {
  int shape;
  int k;
  const char* curve;
};
constexpr ExactCurve kExactCurves[] = {
    {0, 0, "line"},        {2, 0, "line"},        {3, 0, "line"},
    {4, 0, "line"},        {1, 0, "inverse 1365"}, {6, 0, "S 4096"},
    {7, 0, "equal power"}, {0, 1, "power 4096"},  {1, 1, "power 4096"},
    {3, 1, "power 4096"},  {4, 1, "power 4096"},  {7, 1, "power 4096"},
    {2, 1, "power 1365"},  {0, -1, "inverse 4096"}, {3, -1, "inverse 4096"},
    {4, -1, "inverse 4096"}, {2, -1, "inverse 1365"},
};

// REAPER's older shape codes, as the projects of some versions store them.
double shape_code(double v) {
  constexpr double kCodes[][2] = {{1.1, 7}, {5.1, 6}, {0.1, 0}, {1.2, 1}, {1.5, 1},
                                  {2.1, 2}, {3.1, 3}, {4.1, 4}, {6.1, 6}, {7.1, 7}};
  for (const auto& c : kCodes)
    if (std::fabs(v - c[0]) <= 1e-6) return c[1];
  return v;
}

std::string project_curve(double shape, double curvature, bool fade_in, std::string& kind) {
  const double h = fade_in ? curvature : -curvature;
  const double s = shape_code(shape);
  const double k = std::nearbyint(h);
  if (std::fabs(s - std::nearbyint(s)) < 1e-9 && std::fabs(h - k) < 1e-9) {
    for (const ExactCurve& c : kExactCurves) {
      if (c.shape == static_cast<int>(std::nearbyint(s)) && c.k == static_cast<int>(k)) {
        kind = "exact";
        return c.curve;
      }
    }
  }
  kind = std::fabs(s - 5) < 1e-9 && std::fabs(h) < 1e-9 ? "s-curve" : "other";
  return "REAPER shape " + compat::format_g(s) + " curvature " + compat::format_g(h);
}

// A session fade's curve. A fade-out's record holds its one shape first; a fade-in's and a
// crossfade's fade-in side hold it second (a fade-in's first shape is the straight line the
// converter asks for beside it).
std::string session_curve(const SessionFade& f, bool fade_in) {
  const std::uint32_t type = fade_in ? f.type2 : f.type1;
  const std::int32_t value = fade_in ? f.value2 : f.value1;
  if (f.slope == kSlopeEqualPower && type == 0 && value == 0) return "equal power";
  const std::string slope = f.slope == kSlopeEqualGain ? "" : "slope " + std::to_string(f.slope) + " ";
  if (type == 1) return slope + "S " + std::to_string(value);
  if (type != 0) return slope + "type " + std::to_string(type) + " " + std::to_string(value);
  if (value == 0) return slope + "line";
  const bool power = fade_in ? value > 0 : value < 0;
  return slope + (power ? "power " : "inverse ") + std::to_string(std::abs(value));
}

// ---------------------------------------------------------------------------------------------
// The project.

// The channels of a WAV file (RIFF or RF64 "fmt "), 0 when it does not read as one.
int wav_channels(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return 0;
  std::string head(4096, '\0');
  in.read(head.data(), static_cast<std::streamsize>(head.size()));
  head.resize(static_cast<std::size_t>(in.gcount()));
  if (head.size() < 12 || (head.compare(0, 4, "RIFF") != 0 && head.compare(0, 4, "RF64") != 0) ||
      head.compare(8, 4, "WAVE") != 0)
    return 0;
  std::size_t at = 12;
  while (at + 8 <= head.size()) {
    const std::uint32_t size = compat::read_u32_le(head.data() + at + 4);
    if (head.compare(at, 4, "fmt ") == 0 && at + 12 <= head.size())
      return static_cast<unsigned char>(head[at + 10]) |
             (static_cast<unsigned char>(head[at + 11]) << 8);
    at += 8 + size + (size & 1);
  }
  return 0;
}

const RppNode* child(const RppNode& node, std::string_view name) {
  for (const auto& c : node.children)
    if (c->name == name) return c.get();
  return nullptr;
}

// The file a source plays, through any wrapping source (SECTION); its kind is the innermost's.
const RppNode* inner_source(const RppNode* source) {
  while (source != nullptr && source->find_line("FILE") == nullptr) {
    const RppNode* inner = child(*source, "SOURCE");
    if (inner == nullptr) break;
    source = inner;
  }
  return source;
}

// A take's lines: the item's lines from its TAKE line (or the start) to the next.
struct TakeLines {
  std::vector<const TokenLine*> lines;
  const RppNode* source = nullptr;
  const RppNode* volume_envelope = nullptr;  // its take volume envelope (VOLENV)
  const TokenLine* find(std::string_view key) const {
    for (const TokenLine* l : lines)
      if (!l->empty() && l->front() == key) return l;
    return nullptr;
  }
};

std::string text_of(const TokenLine* line, std::size_t at) {
  return line != nullptr && line->size() > at ? (*line)[at] : std::string();
}

// Notes (start, pitch, length, velocity) as "start:length:pitch:velocity", by start and pitch.
std::vector<std::string> note_texts(std::vector<std::array<std::int64_t, 4>> notes) {
  std::sort(notes.begin(), notes.end());
  std::vector<std::string> out;
  for (const auto& [start, pitch, length, velocity] : notes)
    out.push_back(std::to_string(start) + ":" + std::to_string(length) + ":" +
                  std::to_string(pitch) + ":" + std::to_string(velocity));
  return out;
}

// The notes of a MIDI source that start in the window [start, start + length) of Pro Tools'
// ticks (960000 a quarter note, from the source's own count a quarter note, HASDATA's), as
// "start:length:pitch:velocity" from the window's start; a negative length takes every note.
// The source's length (its last event) is set in the same ticks.
std::vector<std::string> midi_notes(const RppNode& source, double start, double length,
                                    double& source_length) {
  std::map<int, std::vector<std::pair<std::int64_t, int>>> open;  // pitch -> (start, velocity)
  std::vector<std::tuple<std::int64_t, std::int64_t, int, int>> notes;
  std::int64_t at = 0;
  double ppq = number_or(source.find_line("HASDATA"), 2, 960);
  if (ppq <= 0) ppq = 960;
  const double scale = 960000.0 / ppq;
  for (const TokenLine& line : source.lines) {
    // A sysex or text event (a section made a line, see inline_sysex) takes its ticks too.
    if (line.size() >= 2 && (line[0] == "X" || line[0] == "x")) {
      double delta = 0;
      if (compat::parse_float(line[1], delta)) at += static_cast<std::int64_t>(delta);
      continue;
    }
    // A muted event ("Em") plays nothing but takes its ticks: the events after it count on
    // from it.
    const bool muted = line.size() >= 2 && (line[0] == "Em" || line[0] == "em");
    if (muted) {
      double delta = 0;
      if (compat::parse_float(line[1], delta)) at += static_cast<std::int64_t>(delta);
      continue;
    }
    if (line.size() < 5 || (line[0] != "E" && line[0] != "e")) continue;
    double delta = 0;
    if (!compat::parse_float(line[1], delta)) continue;
    at += static_cast<std::int64_t>(delta);
    const int status = static_cast<int>(std::strtol(line[2].c_str(), nullptr, 16));
    const int pitch = static_cast<int>(std::strtol(line[3].c_str(), nullptr, 16));
    const int velocity = static_cast<int>(std::strtol(line[4].c_str(), nullptr, 16));
    if ((status & 0xf0) == 0x90 && velocity > 0) {
      open[pitch].emplace_back(at, velocity);
    } else if ((status & 0xf0) == 0x80 || ((status & 0xf0) == 0x90 && velocity == 0)) {
      auto& list = open[pitch];
      if (list.empty()) continue;
      notes.emplace_back(list.front().first, at - list.front().first, pitch, list.front().second);
      list.erase(list.begin());
    }
  }
  source_length = static_cast<double>(at) * scale;
  // A note plays from the window's start (a tick of rounding either way) to its end, which
  // cuts a note that lasts past it.
  std::vector<std::array<std::int64_t, 4>> kept;
  for (const auto& [begin, span, pitch, velocity] : notes) {
    const double t = static_cast<double>(begin) * scale;
    double d = static_cast<double>(span) * scale;
    if (length >= 0) {
      if (t < start - 1 || t >= start + length) continue;
      d = std::min(d, start + length - t);
    }
    kept.push_back({std::max<std::int64_t>(0, std::llround(t - (length >= 0 ? start : 0))), pitch,
                    std::llround(d), velocity});
  }
  return note_texts(kept);
}

void read_fade(const TokenLine* line, std::uint32_t rate, bool fade_in, std::int64_t& length,
               std::string& curve, std::string& kind) {
  length = 0;
  curve.clear();
  kind = "none";
  if (line == nullptr) return;
  double seconds = number_or(line, 3, 0);
  if (seconds <= 1e-9) seconds = number_or(line, 2, 0);
  length = seconds > 1e-9 ? samples(seconds, rate) : 0;
  if (length <= 0) {
    length = 0;
    return;
  }
  curve = project_curve(number_or(line, 1, 0), number_or(line, 6, 0), fade_in, kind);
}

std::string colour_of(const TokenLine* line) {
  double v = 0;
  if (!number(line, 1, v)) return "none";
  const auto c = static_cast<std::int64_t>(v);
  if ((c & 0x1000000) == 0) return "none";
  return hex_colour(static_cast<int>(c & 0xff), static_cast<int>((c >> 8) & 0xff),
                    static_cast<int>((c >> 16) & 0xff));
}

// Whether Pro Tools' palette holds the colour exactly; gray when it is too gray for a hue.
std::string palette_kind(const std::string& colour) {
  if (colour == "none") return "none";
  const int r = std::stoi(colour.substr(1, 2), nullptr, 16);
  const int g = std::stoi(colour.substr(3, 2), nullptr, 16);
  const int b = std::stoi(colour.substr(5, 2), nullptr, 16);
  if (ptcolors::palette_colours().count(ptcolors::Rgb{r, g, b}) != 0)
    return "palette";
  const int hi = std::max({r, g, b}), lo = std::min({r, g, b});
  return hi - lo < 16 ? "gray" : "other";
}

std::string plugin_name(const RppNode& plug) {
  return plug.args.empty() ? plug.name : plug.name + " " + plug.args[0];
}

// ---------------------------------------------------------------------------------------------
// The details two projects are compared by: envelopes, receives, chains with their stock
// plug-ins' values, the track's mix settings, MIDI events besides notes, the timeline.

EnvelopeFacts envelope_of(const RppNode& node) {
  EnvelopeFacts e;
  e.block = node.name;
  // A plug-in's envelope names its parameter; the others' words are settings.
  if (node.name == "PARMENV" && !node.args.empty()) e.parameter = node.args[0];
  const TokenLine* act = node.find_line("ACT");
  e.active = act == nullptr || number_or(act, 1, 1) != 0;
  for (const TokenLine& line : node.lines)
    if (line.size() >= 3 && line[0] == "PT")
      e.points.push_back({number_or(&line, 1, 0), number_or(&line, 2, 0),
                          static_cast<int>(number_or(&line, 3, 0))});
  return e;
}

bool is_envelope(const RppNode& node) {
  return node.name.size() > 3 && node.name.find("ENV") != std::string::npos;
}

// ReaEQ's bands from its saved data: REAPER's header on the first line, then the data (the
// version, the band count, and per band its type, whether it is on, frequency, gain and width).
void reaeq_values(const RppNode& plug, std::vector<std::pair<std::string, double>>& values,
                  std::map<std::string, std::string>& attrs) {
  std::string text;
  for (std::size_t k = 1; k < plug.lines.size(); ++k)
    for (const std::string& word : plug.lines[k]) text += word;
  const Bytes data = compat::base64_decode(text);
  if (data.size() < 8) return;
  const std::uint32_t count = compat::read_u32_le(data.data() + 4);
  constexpr std::size_t kBand = 33;
  // The bands that are on, by frequency: a band that is off plays nothing, and Pro Tools'
  // EQ keeps its bands in an order of its own.
  std::vector<std::array<double, 4>> bands;  // frequency, type, gain dB, width
  for (std::uint32_t b = 0; b < count && 8 + (b + 1) * kBand <= data.size(); ++b) {
    const char* at = data.data() + 8 + b * kBand;
    auto f64 = [&](std::size_t off) {
      const std::uint64_t bits =
          compat::read_u32_le(at + off) |
          (static_cast<std::uint64_t>(compat::read_u32_le(at + off + 4)) << 32);
      return std::bit_cast<double>(bits);
    };
    if (compat::read_u32_le(at + 4) == 0) continue;
    bands.push_back(
        {f64(8), static_cast<double>(compat::read_u32_le(at)), db_of(f64(16)), f64(24)});
  }
  // What the bands play: the EQ's response in dB at octaves from 31.5 Hz to 16 kHz, at 48 kHz.
  // The other side may hold other bands (Pro Tools' EQ fitted to these), so the response is
  // what is compared, each frequency within a tenth of a dB.
  std::string types;
  for (const auto& band : bands) types += (types.empty() ? "" : ",") + compat::format_g(band[1]);
  attrs["eq_bands"] = types;
  double unmodelled = 0;  // bands of a type no model plays, counted once
  for (double f = 31.25; f < 20000; f *= 2) {
    double db = 0;
    for (const auto& [frequency, type, gain, width] : bands) {
      try {
        db += reaeq::biquad_magnitude(
            reaeq::band_biquad(static_cast<std::uint32_t>(type), frequency, gain, width, 48000), f,
            48000);
      } catch (...) {
        if (f == 31.25) unmodelled += 1;
      }
    }
    values.emplace_back("response dB at " + compat::format_g(f) + " Hz", db);
  }
  if (unmodelled > 0) values.emplace_back("bands without a model", unmodelled);
}

// ReaComp's and ReaGate's settings from their saved data (REAPER's header on the first line, then
// a magic and 21 floats), in their own units: levels in dB, times in ms.
void dynamics_values(const RppNode& plug, bool gate,
                     std::vector<std::pair<std::string, double>>& values) {
  std::string text;
  for (std::size_t k = 1; k < plug.lines.size(); ++k)
    for (const std::string& word : plug.lines[k]) text += word;
  const Bytes data = compat::base64_decode(text);
  if (data.size() != reacomp_layout::kStateSize ||
      data.compare(0, 8, reacomp_layout::kMagic, 8) != 0)
    return;
  auto at = [&](std::size_t i) {
    return static_cast<double>(
        std::bit_cast<float>(compat::read_u32_le(data.data() + reacomp_layout::offset_of(i))));
  };
  // Below -144 dB is silence on both sides.
  auto level = [](double gain) { return std::max(-144.0, db_of(gain)); };
  namespace comp = reacomp_layout::comp;
  namespace gt = reacomp_layout::gate;
  if (!gate) {
    values.emplace_back("threshold dB", level(at(comp::kThreshold)));
    values.emplace_back("ratio", 1 + 99 * at(comp::kRatio));
    values.emplace_back("attack ms", 500 * at(comp::kAttack));
    values.emplace_back("release ms", 5000 * at(comp::kRelease));
    values.emplace_back("knee dB", 24 * at(comp::kKnee));
    values.emplace_back("wet dB", level(at(comp::kWet)));
    values.emplace_back("dry dB", level(at(comp::kDry)));
  } else {
    values.emplace_back("threshold dB", level(at(gt::kThreshold)));
    values.emplace_back("attack ms", 500 * at(gt::kAttack));
    values.emplace_back("release ms", 5000 * at(gt::kRelease));
    values.emplace_back("hold ms", 1000 * at(gt::kHold));
    values.emplace_back("floor dB", level(at(gt::kDry)));
    values.emplace_back("wet dB", level(at(gt::kWet)));
  }
}

// A JS plug-in's slots: the words of its one line of values.
void js_values(const RppNode& plug, std::vector<std::pair<std::string, double>>& values) {
  if (plug.lines.empty()) return;
  for (std::size_t k = 0; k < plug.lines[0].size(); ++k) {
    double v = 0;
    if (compat::parse_float(plug.lines[0][k], v))
      values.emplace_back("slot " + std::to_string(k + 1), v);
  }
}

std::vector<PluginFacts> chain_of(const RppNode* chain) {
  std::vector<PluginFacts> out;
  if (chain == nullptr) return out;
  // A plug-in's BYPASS line stands before it, its envelopes after it.
  const TokenLine* bypass = nullptr;
  for (const auto& c : chain->children) {
    if (is_envelope(*c)) {
      if (!out.empty()) out.back().envelopes.push_back(envelope_of(*c));
      continue;
    }
    if (c->name != "VST" && c->name != "JS" && c->name != "AU" && c->name != "CLAP" &&
        c->name != "DX" && c->name != "LV2" && c->name != "VIDEO_EFFECT")
      continue;
    PluginFacts p;
    p.name = plugin_name(*c);
    p.title = c->args.empty() ? c->name : c->args[0];
    bypass = nullptr;
    // The BYPASS line of the plug-in: the last one among the chain's lines before it; the
    // section tree keeps the lines apart from the sections, so they pair by their order.
    const std::size_t ordinal = out.size();
    std::size_t seen = 0;
    for (const TokenLine& line : chain->lines) {
      if (line.empty() || line[0] != "BYPASS") continue;
      if (seen++ == ordinal) {
        bypass = &line;
        break;
      }
    }
    p.bypassed = number_or(bypass, 1, 0) != 0;
    p.offline = number_or(bypass, 2, 0) != 0;
    const std::string& title = c->args.empty() ? c->name : c->args[0];
    if (title.find("ReaEQ") != std::string::npos) reaeq_values(*c, p.values, p.attrs);
    if (title.find("ReaComp") != std::string::npos) dynamics_values(*c, false, p.values);
    if (title.find("ReaGate") != std::string::npos) dynamics_values(*c, true, p.values);
    if (c->name == "JS") js_values(*c, p.values);
    out.push_back(std::move(p));
  }
  return out;
}

void read_details(const RppNode& track, const std::vector<std::string>& names, TrackFacts& t) {
  t.has_details = true;
  t.attrs["channels"] = t.width == 0   ? "unknown"
                        : t.width == 1 ? "mono"
                        : t.width == 2 ? "stereo"
                                       : "wide";
  t.colour = colour_of(track.find_line("PEAKCOL"));
  // Without a PANMODE line a track pans as REAPER's default, balance and mono pan (3).
  t.pan_mode = static_cast<int>(number_or(track.find_line("PANMODE"), 1, 3));
  if (t.pan_mode < 0) t.pan_mode = 3;
  const TokenLine* volpan = track.find_line("VOLPAN");
  t.pan_law = number_or(track.find_line("PANLAW"), 1, -1);
  t.pan_left = number_or(volpan, 4, -1);
  t.pan_right = number_or(volpan, 5, 1);
  t.stereo_width = number_or(track.find_line("WIDTH"), 1, 1);
  t.solo_safe = number_or(track.find_line("MUTESOLO"), 3, 0) != 0;
  t.main_send = number_or(track.find_line("MAINSEND"), 1, 1) != 0;
  t.attrs["pan_mode"] = std::to_string(t.pan_mode);
  t.attrs["panned"] = std::fabs(t.pan) > 1e-9 ? "yes" : "no";
  for (const TokenLine& line : track.lines)
    if (!line.empty() && line[0] == "HWOUT")
      t.hardware_outputs.push_back("output " + text_of(&line, 1) + " mode " + text_of(&line, 2) +
                                   " at " + fixed(db_of(number_or(&line, 3, 1)), 1) + " dB");
  // Receives: each AUXRECV line with the send envelopes that follow it among the sections.
  for (const TokenLine& line : track.lines) {
    if (line.empty() || line[0] != "AUXRECV") continue;
    SendFacts r;
    const double from = number_or(&line, 1, -1);
    const std::size_t f = from >= 0 ? static_cast<std::size_t>(from) : names.size();
    r.source = f < names.size() ? names[f] : text_of(&line, 1);
    r.mode = static_cast<int>(number_or(&line, 2, 0));
    r.level_db = db_of(number_or(&line, 3, 1));
    r.pan = number_or(&line, 4, 0);
    r.muted = number_or(&line, 5, 0) != 0;
    t.receives.push_back(std::move(r));
  }
  std::size_t receive = 0;
  for (const auto& c : track.children) {
    if (!is_envelope(*c)) continue;
    if (c->name.rfind("AUX", 0) == 0) {
      // AUXVOLENV, AUXPANENV, AUXMUTEENV of the receives in order: a second envelope of one
      // kind opens the next receive's.
      while (receive < t.receives.size() &&
             std::any_of(t.receives[receive].envelopes.begin(), t.receives[receive].envelopes.end(),
                         [&](const EnvelopeFacts& e) { return e.block == c->name; }))
        ++receive;
      if (receive < t.receives.size()) t.receives[receive].envelopes.push_back(envelope_of(*c));
      continue;
    }
    t.track_envelopes.push_back(envelope_of(*c));
  }
  // What a receive plays where its volume envelope moves it is its volume times the envelope:
  // the facts hold that product as the envelope's points, at a volume of 0 dB, so that two
  // projects that play alike compare alike whichever of the two holds the level.
  for (SendFacts& r : t.receives) {
    for (EnvelopeFacts& e : r.envelopes) {
      if (e.block != "AUXVOLENV" || !e.active || e.points.empty() || r.level_db == 0) continue;
      const double volume = std::pow(10.0, r.level_db / 20);
      for (EnvelopePoint& p : e.points) p.value *= volume;
      r.level_db = 0;
    }
  }
  t.chain = chain_of(child(track, "FXCHAIN"));
}

// The MIDI events of an item's source other than notes, as "at TICK: STATUS DATA" in Pro
// Tools' ticks from the item's start, and its sysex and text events. The item plays the window
// [start, start + length) of its source (its ticks as midi_notes counts them): an event outside
// it plays nothing and is not listed; a negative length lists the whole source from its start.
void midi_events_of(const RppNode& source, double start, double length,
                    std::vector<std::string>& out) {
  std::set<int> channels;  // the channels its notes are on, from 1
  double ppq = number_or(source.find_line("HASDATA"), 2, 960);
  if (ppq <= 0) ppq = 960;
  const double scale = 960000.0 / ppq;
  // The event's time from the item's start; false when it lies outside the window.
  auto played = [&](std::int64_t at, std::int64_t& from_start) {
    const double t = static_cast<double>(at) * scale;
    if (length < 0) {
      from_start = std::llround(t);
      return true;
    }
    if (t < start - 1 || t >= start + length) return false;
    from_start = std::max<std::int64_t>(0, std::llround(t - start));
    return true;
  };
  std::int64_t at = 0, from_start = 0;
  for (const TokenLine& line : source.lines) {
    if (line.size() >= 2 && (line[0] == "X" || line[0] == "x")) {
      at += static_cast<std::int64_t>(number_or(&line, 1, 0));
      if (!played(at, from_start)) continue;
      std::string event = "sysex at " + std::to_string(from_start) + ":";
      for (std::size_t k = 3; k < line.size(); ++k) event += " " + line[k];
      out.push_back(event);
      continue;
    }
    // A muted event plays nothing; the ticks after it count on from it.
    if (line.size() >= 2 && (line[0] == "Em" || line[0] == "em")) {
      at += static_cast<std::int64_t>(number_or(&line, 1, 0));
      continue;
    }
    if (line.size() < 3 || (line[0] != "E" && line[0] != "e")) continue;
    at += static_cast<std::int64_t>(number_or(&line, 1, 0));
    if (!played(at, from_start)) continue;
    const int status = static_cast<int>(std::strtol(line[2].c_str(), nullptr, 16));
    const int kind = status & 0xf0;
    if (kind == 0x90) channels.insert((status & 0x0f) + 1);
    if (kind == 0x80 || kind == 0x90) continue;
    // The "all notes off" REAPER writes at a source's end is its length, not an event.
    if (kind == 0xb0 && line.size() >= 4 && line[3] == "7b") continue;
    std::string event = "at " + std::to_string(from_start) + ":";
    for (std::size_t k = 2; k < line.size(); ++k) event += " " + line[k];
    out.push_back(event);
  }
  // The channels of its notes, one fact each.
  for (const int c : channels) out.push_back("notes on channel " + std::to_string(c));
}

struct ProjectItem {
  ItemFacts item;
  bool midi = false;
  bool midi_plain = false;  // a MIDI item the comparison reads: see project_item
  std::vector<std::string> notes;
  std::vector<ItemFacts> others;  // the takes that do not play, in order
  int lane = -1;
  std::vector<std::string> events;  // a MIDI item's events besides notes
};

// The level of a take volume envelope at the item's middle (in take time, at its play rate),
// straight between the points around it; 1 without an active envelope of amplitudes (one on
// the fader's scale is not read).
double envelope_middle(const RppNode* envelope, const RppNode& item, const TakeLines& take) {
  if (envelope == nullptr || number_or(envelope->find_line("VOLTYPE"), 1, 0) != 0) return 1;
  const EnvelopeFacts e = envelope_of(*envelope);
  if (!e.active || e.points.empty()) return 1;
  const double rate = number_or(take.find("PLAYRATE"), 1, 1);
  const double middle =
      number_or(item.find_line("LENGTH"), 1, 0) / 2 * (rate > 0 ? rate : 1);
  if (middle <= e.points.front().time) return e.points.front().value;
  for (std::size_t k = 1; k < e.points.size(); ++k) {
    const EnvelopePoint& a = e.points[k - 1];
    const EnvelopePoint& b = e.points[k];
    if (middle > b.time) continue;
    // A point of shape 1 holds its value to the next.
    if (b.time <= a.time || a.shape == 1) return a.value;
    return a.value + (middle - a.time) / (b.time - a.time) * (b.value - a.value);
  }
  return e.points.back().value;
}

ItemFacts take_facts(const RppNode& item, const TakeLines& take, bool first_take,
                     const fs::path& folder, std::uint32_t rate, const std::string& track_colour,
                     int& channels) {
  ItemFacts f;
  f.name = text_of(take.find("NAME"), 1);
  f.position = samples(number_or(item.find_line("POSITION"), 1, 0), rate);
  f.length = samples(number_or(item.find_line("LENGTH"), 1, 0), rate);
  f.offset = samples(number_or(take.find("SOFFS"), 1, 0), rate);
  std::string kind;
  read_fade(item.find_line("FADEIN"), rate, true, f.fade_in, f.fade_in_shape, kind);
  f.attrs["shape_in"] = kind;
  read_fade(item.find_line("FADEOUT"), rate, false, f.fade_out, f.fade_out_shape, kind);
  f.attrs["shape_out"] = kind;
  f.attrs["curve_in"] = f.fade_in_shape;
  // A fade Pro Tools holds no curve of is drawn into the clip's gain line.
  f.attrs["drawn"] = f.attrs["shape_in"] == "other" || f.attrs["shape_in"] == "s-curve" ||
                             f.attrs["shape_out"] == "other" || f.attrs["shape_out"] == "s-curve"
                         ? "yes"
                         : "no";
  f.attrs["curve_out"] = f.fade_out_shape;
  const TokenLine* volpan = item.find_line("VOLPAN");
  const double item_gain = number_or(volpan, 1, 1);
  const double take_gain = first_take ? number_or(volpan, 3, 1)
                                      : number_or(take.find("TAKEVOLPAN"), 2, 1);
  // Below -144 dB is silence on both sides. A take volume envelope (of amplitudes) plays its
  // level as well: the level at the item's middle, away from its fades, as a clip gain line's.
  f.gain_db = std::max(-144.0, db_of(item_gain * std::fabs(take_gain) *
                                     envelope_middle(take.volume_envelope, item, take)));
  f.attrs["gain_zero"] = item_gain * take_gain == 0 ? "yes" : "no";
  f.attrs["gain_over"] = f.gain_db > 36 ? "yes" : "no";
  f.muted = number_or(item.find_line("MUTE"), 1, 0) != 0;
  f.colour = colour_of(item.find_line("COLOR"));
  // An item of its track's colour looks as one without a colour of its own.
  if (f.colour == track_colour) f.colour = "none";
  f.attrs["colour"] = palette_kind(f.colour);
  f.attrs["muted"] = f.muted ? "yes" : "no";
  const RppNode* source = inner_source(take.source);
  f.attrs["source"] = source == nullptr ? "none" : source->args.empty() ? "" : source->args[0];
  const std::string file = source == nullptr ? "" : text_of(source->find_line("FILE"), 1);
  f.attrs["file_name"] = file;
  f.attrs["fades_over"] = f.fade_in + f.fade_out >= f.length && f.length > 0 ? "yes" : "no";
  const fs::path path = fs::path(file).is_absolute() ? fs::path(file) : folder / file;
  std::error_code ec;
  f.attrs["file"] = !file.empty() && fs::is_regular_file(path, ec) ? "found" : "missing";
  channels = f.attrs["file"] == "found" ? wav_channels(path) : 0;
  return f;
}

ProjectItem project_item(const RppNode& item, const fs::path& folder, std::uint32_t rate,
                         double bpm, const std::string& track_colour, int& width) {
  // The takes: the lines before the first TAKE line, then one per TAKE line. A "TAKE NULL" is
  // an empty take, with no source; when the item holds fewer sources than takes that are not
  // empty, its first take is empty too (REAPER writes no source for it).
  std::vector<TakeLines> takes(1);
  std::vector<bool> empty(1, false);
  std::size_t active = 0;
  for (const TokenLine& line : item.lines) {
    if (!line.empty() && line.front() == "TAKE") {
      takes.emplace_back();
      empty.push_back(std::find(line.begin() + 1, line.end(), "NULL") != line.end());
      if (std::find(line.begin() + 1, line.end(), "SEL") != line.end()) active = takes.size() - 1;
      continue;
    }
    takes.back().lines.push_back(&line);
  }
  std::vector<const RppNode*> sources;
  for (const auto& c : item.children)
    if (c->name == "SOURCE") sources.push_back(c.get());
  const auto filled = static_cast<std::size_t>(std::count(empty.begin(), empty.end(), false));
  if (sources.size() < filled) empty[0] = true;
  std::size_t s = 0;
  for (std::size_t k = 0; k < takes.size(); ++k)
    if (!empty[k] && s < sources.size()) takes[k].source = sources[s++];
  // A take's volume envelope follows its source; one before every source is the first take's.
  const RppNode* last_source = nullptr;
  for (const auto& c : item.children) {
    if (c->name == "SOURCE") last_source = c.get();
    if (c->name != "VOLENV") continue;
    TakeLines* owner = &takes[0];
    for (TakeLines& t : takes)
      if (last_source != nullptr && t.source == last_source) owner = &t;
    if (owner->volume_envelope == nullptr) owner->volume_envelope = c.get();
  }
  ProjectItem out;
  const TokenLine* ypos = item.find_line("YPOS");
  if (ypos != nullptr) out.lane = -2;  // resolved by the track's lanes
  const RppNode* playing = inner_source(takes[active].source);
  if (playing != nullptr && !playing->args.empty() &&
      (playing->args[0] == "MIDI" || playing->args[0] == "MIDIPOOL")) {
    out.midi = true;
    const double position = number_or(item.find_line("POSITION"), 1, 0);
    out.item.position = samples(position, rate);
    // At a constant tempo: the item's place and the window it plays of its source in ticks.
    // It plays the source once from the window's start when it does not loop or the window
    // ends within the source.
    double source_length = 0;
    const double per_second = bpm / 60 * 960000;
    const double start = number_or(takes[active].find("SOFFS"), 1, 0) * per_second;
    const double length = number_or(item.find_line("LENGTH"), 1, 0) * per_second;
    // Under a tempo map the whole source is listed, at the item's sample.
    std::vector<std::string> notes =
        midi_notes(*playing, start, bpm > 0 ? length : -1, source_length);
    const bool loops = number_or(item.find_line("LOOP"), 1, 0) != 0;
    // A looped item plays its source again at every source length: the notes of each pass
    // that start in the window, cut at its end.
    if (loops && bpm > 0 && source_length > 0 && start + length > source_length + 1000) {
      double ignored = 0;
      std::vector<std::array<std::int64_t, 4>> passes;
      for (const std::string& n : midi_notes(*playing, 0, -1, ignored)) {
        std::int64_t f[4] = {0, 0, 0, 0};
        std::sscanf(n.c_str(), "%ld:%ld:%ld:%ld", &f[0], &f[1], &f[2], &f[3]);
        for (double at = static_cast<double>(f[0]); at < start + length; at += source_length) {
          if (at < start - 1) continue;
          const double d = std::min(static_cast<double>(f[1]), start + length - at);
          passes.push_back({std::llround(at - start), f[2], std::llround(d), f[3]});
        }
      }
      notes = note_texts(passes);
    }
    // Sysex and text events stand in sections of their own, whose times the section tree does
    // not place among the events: such a source is not read.
    bool sections = false;
    for (const auto& c : playing->children)
      sections = sections || c->name == "X" || c->name == "x" || c->name == "Xm" || c->name == "xm";
    // The events of the window the item plays, where the notes are read in it.
    const bool windowed = bpm > 0 && (!loops || start + length <= source_length + 1000);
    std::vector<std::string> events;
    midi_events_of(*playing, start, windowed ? length : -1, events);
    std::sort(events.begin(), events.end());
    for (const std::string& e : events)
      out.events.push_back("item at sample " + std::to_string(out.item.position) + " " + e);
    out.midi_plain = bpm > 0 && !sections && (!loops || start + length <= source_length + 1000);
    out.notes = {(bpm > 0 ? "at " + std::to_string(std::llround(position * per_second))
                          : "at sample " + std::to_string(out.item.position)) +
                 ": " + joined(notes)};
    return out;
  }
  int channels = 0;
  out.item = take_facts(item, takes[active], active == 0, folder, rate, track_colour, channels);
  if (empty[active]) out.item.attrs["source"] = "empty";
  if (width == 0) width = channels;
  for (std::size_t k = 0; k < takes.size(); ++k) {
    if (k == active) continue;
    int ignored = 0;
    out.others.push_back(
        take_facts(item, takes[k], k == 0, folder, rate, track_colour, ignored));
    out.others.back().attrs["take"] = "other";
    if (empty[k]) out.others.back().attrs["source"] = "empty";
  }
  return out;
}

TrackFacts project_track(const RppNode& track, std::size_t ordinal,
                         const std::vector<std::string>& names, const fs::path& folder,
                         std::uint32_t rate, double bpm) {
  TrackFacts t;
  t.name = text_of(track.find_line("NAME"), 1);
  // REAPER shows a track without a name by its number, and the session names it so.
  if (t.name.empty()) t.name = "Track " + std::to_string(ordinal);
  const TokenLine* volpan = track.find_line("VOLPAN");
  t.has_mix = true;
  t.fader_db = db_of(number_or(volpan, 1, 1));
  t.pan = number_or(volpan, 2, 0);
  t.muted = number_or(track.find_line("MUTESOLO"), 1, 0) != 0;
  for (const TokenLine& line : track.lines) {
    if (line.empty() || line.front() != "AUXRECV" || line.size() < 4) continue;
    double from = -1;
    compat::parse_float(line[1], from);
    const std::size_t f = from >= 0 ? static_cast<std::size_t>(from) : names.size();
    t.sends.push_back("from " + (f < names.size() ? names[f] : line[1]) + " at " +
                      fixed(db_of(number_or(&line, 3, 1)), 2) + " dB");
  }
  if (const RppNode* chain = child(track, "FXCHAIN"))
    for (const auto& plug : chain->children) t.plugins.push_back(plugin_name(*plug));
  for (const auto& c : track.children) {
    if (c->name.find("ENV") == std::string::npos) continue;
    std::string points;
    for (const TokenLine& line : c->lines)
      if (line.size() >= 3 && line[0] == "PT") points += " " + line[1] + "=" + line[2];
    t.envelopes.push_back(c->name + ":" + points);
  }
  // Fixed lanes: the items on lanes that do not play are kept on alternate playlists.
  double lanes = 0, solo = 0;
  const bool in_lanes = number_or(track.find_line("FREEMODE"), 1, 0) == 2 &&
                        number(track.find_line("ITEMLANES"), 1, lanes) && lanes > 0 &&
                        number(track.find_line("LANESOLO"), 1, solo);
  const std::string track_colour = colour_of(track.find_line("PEAKCOL"));
  std::vector<ProjectItem> items;
  std::vector<std::pair<std::int64_t, std::string>> midi;  // position, notes
  bool midi_plain = true;
  bool any_audio = false;
  for (const auto& c : track.children) {
    if (c->name != "ITEM") continue;
    ProjectItem item = project_item(*c, folder, rate, bpm, track_colour, t.width);
    if (in_lanes && item.lane == -2) {
      const double lane = std::nearbyint(lanes * number_or(c->find_line("YPOS"), 1, 0));
      const auto mask = static_cast<std::int64_t>(solo);
      item.lane = lane >= 0 && lane < 63 && ((mask >> static_cast<int>(lane)) & 1) == 0
                      ? static_cast<int>(lane)
                      : -1;
    } else {
      item.lane = -1;
    }
    if (item.midi) {
      ++t.midi_items;
      if (number_or(c->find_line("SOFFS"), 1, 0) > 1e-9) t.attrs["midi_offset"] = "yes";
      midi.emplace_back(item.item.position, joined(item.notes));
      t.midi_events.insert(t.midi_events.end(), item.events.begin(), item.events.end());
      midi_plain = midi_plain && item.midi_plain;
      continue;
    }
    any_audio = true;
    items.push_back(std::move(item));
  }
  std::stable_sort(midi.begin(), midi.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& m : midi) t.midi_notes.push_back(m.second);
  // The MIDI of a track is compared with a session's when every item of it plays its source
  // once at a constant tempo (a loop, a tempo map: not read yet).
  t.has_midi = true;
  t.attrs["midi_read"] = midi_plain ? "yes" : "no";
  const double nchan = number_or(track.find_line("NCHAN"), 1, 2);
  if (nchan > 2 && t.width > 2) t.width = std::min(t.width, static_cast<int>(nchan));
  // A track of no items that takes receives, or whose folder sums its children, is a bus.
  const bool bus = !t.sends.empty() || number_or(track.find_line("ISBUS"), 1, 0) == 1;
  t.kind = any_audio ? "audio" : t.midi_items > 0 ? "midi" : bus ? "aux" : "audio";
  t.attrs["kind"] = t.kind;
  // A wide track plays one file: the items of any other file are marked.
  if (t.width > 2) {
    std::string first;
    for (ProjectItem& item : items) {
      std::string& file = item.item.attrs["file_name"];
      if (first.empty()) first = file;
      item.item.attrs["wide_other_file"] = file != first ? "yes" : "no";
    }
  }
  t.attrs["receives"] = t.sends.empty() ? "no" : "yes";
  t.attrs["items"] = items.empty() && t.midi_items == 0 ? "no" : "yes";
  t.attrs["plugins"] = t.plugins.empty() ? "no" : "yes";
  t.attrs["lanes"] = in_lanes ? "yes" : "no";
  std::size_t videos = 0;
  for (const ProjectItem& item : items) {
    const auto src = item.item.attrs.find("source");
    videos += src != item.item.attrs.end() && src->second == "VIDEO" ? 1 : 0;
  }
  t.attrs["midi_items"] = t.midi_items == 0 ? "no" : "yes";
  t.attrs["video_items"] = videos == 0 ? "no" : "yes";
  t.attrs["folder"] = number_or(track.find_line("ISBUS"), 1, 0) == 1 ? "yes" : "no";
  // The playing takes on the track's own playlist; the other takes on alternate playlists
  // (the n-th other take of each item on the n-th), then the items of lanes that do not play.
  for (ProjectItem& item : items) {
    if (item.lane >= 0) continue;
    t.items.push_back(item.item);
    for (std::size_t k = 0; k < item.others.size(); ++k) {
      if (t.alternates.size() <= k) t.alternates.push_back({"", {}});
      // An empty take keeps its place among the takes and plays nothing.
      if (item.others[k].attrs["source"] != "empty") t.alternates[k].items.push_back(item.others[k]);
    }
  }
  // Each lane that does not play is one more alternate playlist, in lane order.
  std::map<int, std::vector<ItemFacts>> lane_items;
  for (ProjectItem& item : items)
    if (item.lane >= 0) lane_items[item.lane].push_back(item.item);
  for (auto& [lane, on_lane] : lane_items) {
    t.attrs["lane_items"] = "yes";
    t.alternates.push_back({"", on_lane});
  }
  auto by_position = [](const ItemFacts& a, const ItemFacts& b) { return a.position < b.position; };
  std::stable_sort(t.items.begin(), t.items.end(), by_position);
  // A muted item that lies over another: Pro Tools plays one clip at a place.
  bool muted_over = false;
  for (std::size_t i = 0; i < t.items.size(); ++i)
    for (std::size_t j = 0; j < t.items.size(); ++j)
      if (i != j && t.items[i].muted && t.items[i].position < t.items[j].position + t.items[j].length &&
          t.items[j].position < t.items[i].position + t.items[i].length)
        muted_over = true;
  t.attrs["muted_over"] = muted_over ? "yes" : "no";
  for (PlaylistFacts& p : t.alternates) std::stable_sort(p.items.begin(), p.items.end(), by_position);
  read_details(track, names, t);
  return t;
}

// ---------------------------------------------------------------------------------------------
// The session.

constexpr std::int32_t kFadeList = 0x2630;
constexpr std::int32_t kFadeBlock = 0x262f;
constexpr std::int32_t kLaneList = 0x1054;
constexpr std::int32_t kLane = 0x1052;
constexpr std::int32_t kClipList = 0x262a;
constexpr std::uint64_t kColourAt = 16;

Bytes joined_runs(const Node& block) {
  Bytes out;
  for (const Node* part : block.parts)
    if (!part->is_block()) out += part->data;
  return out;
}

struct SessionLists {
  ClipStore store;
  ClipList clips;
  std::vector<SessionFade> fades;
  std::vector<bool> read;
  std::map<Bytes, std::vector<Node*>> lanes;  // channel playlists by name, in order
  setclips::ClipGains gains;
};

void read_lists(const Tree& tree, SessionLists& lists) {
  lists.clips = read_clip_list(*tree.find_top_level(kClipList), lists.store);
  const Node* fade_list = tree.find_top_level(kFadeList);
  for (std::size_t i = 1; i < fade_list->parts.size(); ++i) {
    const Node* part = fade_list->parts[i];
    SessionFade fade;
    const bool ok = part->is_block() && part->ctype == kFadeBlock &&
                    read_fade_record(joined_runs(*part), fade);
    lists.fades.push_back(ok ? fade : SessionFade());
    lists.read.push_back(ok);
  }
  for (Node* lane : ptxtree::children_with_id(*tree.find_top_level(kLaneList), kLane)) {
    const Bytes& run = ptxtree::run_at(*lane, 0, "0x1052")->data;
    lists.lanes[ptxtree::read_pt_string(run, 0).text].push_back(lane);
  }
  setclips::read_gain_list(tree, lists.gains);
}

// The colour of a palette index as "#rrggbb"; "none" for no colour of its own.
std::string palette_colour(std::int32_t index) {
  for (const auto& [rgb, i] : ptcolors::palette_colours())
    if (i == index) return hex_colour(rgb.r, rgb.g, rgb.b);
  return "none";
}

double clip_gain(const SessionLists& lists, const ClipRecord& clip, std::string& form) {
  form = "none";
  const std::vector<setclips::GainField> fields = setclips::clips_named(lists.gains, clip.name);
  if (fields.empty()) return 0;
  const std::uint32_t n = compat::read_u32_le(fields.front().run->data.data() + fields.front().offset);
  if (n == 0xffffffffu || n >= lists.gains.entries.size()) return 0;
  const setclips::GainEntry& entry = lists.gains.entries[n];
  if (entry.n == 1) {
    form = "constant";
    return entry.gain;
  }
  // A gain line (fades drawn into it, an envelope): its level at the clip's middle, between the
  // points around it (frames of the file).
  form = "line";
  if (entry.points.empty()) return 0;
  const double middle = static_cast<double>(clip.start.value) +
                        static_cast<double>(clip.length.value) / 2;
  const auto& points = entry.points;
  if (middle <= points.front().first) return points.front().second;
  for (std::size_t k = 1; k < points.size(); ++k) {
    if (middle > points[k].first) continue;
    const double span = static_cast<double>(points[k].first) - points[k - 1].first;
    const double w = span > 0 ? (middle - points[k - 1].first) / span : 1;
    return points[k - 1].second + w * (points[k].second - points[k - 1].second);
  }
  return points.back().second;
}

// The clips of a playlist (its first channel), with the fades that stand beside them.
std::vector<ItemFacts> playlist_items(const SessionLists& lists, const Bytes& name) {
  std::vector<ItemFacts> items;
  const auto it = lists.lanes.find(name);
  if (it == lists.lanes.end() || it->second.empty()) return items;
  const std::vector<PlaylistRow> rows =
      read_playlist_rows(*it->second.front(), name, lists.clips, lists.fades, lists.read);
  std::vector<std::pair<std::int64_t, SessionFade>> fades;  // place, record
  for (const PlaylistRow& row : rows) {
    if (row.is_fade) {
      fades.emplace_back(row.position.to_i64(), row.fade);
      continue;
    }
    if (row.clip == nullptr) continue;
    ItemFacts f;
    f.name = row.clip->name;
    f.position = row.position.to_i64();
    f.length = addfades::clip_length_on_track(*row.clip).to_i64();
    f.offset = row.clip->start.value;
    const Bytes& run = ptxtree::run_at(*ptxtree::children_with_id(*row.row, 0x104f).front(), 0,
                                       "0x104f")->data;
    f.muted = run[0] != 0;
    const auto colour = static_cast<std::int16_t>(compat::read_u32_le(run.data() + kColourAt) & 0xffff);
    f.colour = palette_colour(colour);
    std::string form;
    f.gain_db = clip_gain(lists, *row.clip, form);
    f.attrs["gain"] = form;
    items.push_back(std::move(f));
  }
  for (const auto& [place, fade] : fades) {
    if (fade.kind == kFadeIn) {
      for (ItemFacts& f : items) {
        if (f.position != place) continue;
        f.fade_in = fade.total.to_i64();
        f.fade_in_shape = session_curve(fade, true);
      }
    } else if (fade.kind == kFadeOut) {
      for (ItemFacts& f : items) {
        if (f.position + f.length != place) continue;
        f.fade_out = fade.total.to_i64();
        f.fade_out_shape = session_curve(fade, false);
      }
    } else {
      // A crossfade at a splice: the clips meet there and each plays on under the other for
      // its side of the crossfade, as two overlapping items with a fade each: the clip before
      // runs on past the splice, the one after starts before it, and each fades for the whole
      // crossfade.
      const std::int64_t pre = fade.pre.to_i64();
      const std::int64_t post = fade.total.to_i64() - pre;
      for (ItemFacts& f : items) {
        if (f.position + f.length == place && f.attrs["crossfade_out"].empty()) {
          f.length += post;
          f.fade_out = fade.total.to_i64();
          f.fade_out_shape = session_curve(fade, false);
          f.attrs["crossfade_out"] = "yes";
        } else if (f.position == place && f.attrs["crossfade_in"].empty()) {
          f.position -= pre;
          f.offset -= pre;
          f.length += pre;
          f.fade_in = fade.total.to_i64();
          f.fade_in_shape = session_curve(fade, true);
          f.attrs["crossfade_in"] = "yes";
        }
      }
    }
  }
  std::stable_sort(items.begin(), items.end(),
                   [](const ItemFacts& a, const ItemFacts& b) { return a.position < b.position; });
  return items;
}

std::string session_kind(std::int32_t kind) {
  switch (kind) {
    case kTrackAudio: return "audio";
    case kTrackMidi:
    case kTrackInstrument: return "midi";
    case kTrackAux: return "aux";
    default: return "";
  }
}

// ---------------------------------------------------------------------------------------------
// Comparing.

struct Tolerance {
  const char* fact;
  double allowed;
};
// The stated tolerance of every fact compared as a number: sample positions and lengths are
// exact; a fade's length may round by one sample; a clip gain is stored as a 32-bit float of a
// level the converter rounds to a tenth of a dB; a fader to a tenth of a dB; a pan to a hundredth;
// a colour by its CIEDE2000 difference to the palette colour written for it.
constexpr Tolerance kTolerances[] = {
    {"position", 0}, {"length", 0},  {"offset", 0},   {"fade-in", 1},   {"fade-out", 1},
    {"gain", 0.05},  {"fader", 0.05}, {"pan", 0.005}, {"colour", 12.0}, {"width", 0},
};

// The facts compared by the last comparison, each once whatever its outcome.
std::size_t g_compared = 0;

void add(std::vector<Difference>& out, const std::string& where, const std::string& track,
         const std::string& item, const std::string& fact, const std::string& left,
         const std::string& right, const std::map<std::string, std::string>& attrs) {
  Difference d;
  d.where = where;
  d.track = track;
  d.item = item;
  d.fact = fact;
  d.left = left;
  d.right = right;
  d.attrs = attrs;
  out.push_back(std::move(d));
}

ptcolors::Rgb rgb_of(const std::string& colour) {
  return ptcolors::Rgb{std::stoi(colour.substr(1, 2), nullptr, 16),
                       std::stoi(colour.substr(3, 2), nullptr, 16),
                       std::stoi(colour.substr(5, 2), nullptr, 16)};
}

bool colours_agree(const std::string& a, const std::string& b) {
  if (a == b) return true;
  if (a == "none" || b == "none") return false;
  return ptcolors::ciede2000(rgb_of(a), rgb_of(b)) <= tolerance("colour");
}

std::map<std::string, std::string> with_track(const std::map<std::string, std::string>& item,
                                              const TrackFacts& track) {
  std::map<std::string, std::string> out = item;
  for (const auto& [k, v] : track.attrs) out["track." + k] = v;
  return out;
}

void compare_items(const std::vector<ItemFacts>& a, const std::vector<ItemFacts>& b,
                   const TrackFacts& track, const std::string& where,
                   std::vector<Difference>& out) {
  std::size_t i = 0, j = 0;
  auto at = [](const ItemFacts& f) { return "at " + std::to_string(f.position); };
  while (i < a.size() || j < b.size()) {
    if (i < a.size() && j < b.size()) {
      const ItemFacts& x = a[i];
      const ItemFacts& y = b[j];
      // They pair when they start near each other (within a quarter of the shorter) and
      // neither item after them starts nearer the other.
      const std::int64_t window = std::max<std::int64_t>(1, std::min(x.length, y.length) / 4);
      const std::int64_t gap = std::llabs(x.position - y.position);
      const bool nearer_a = i + 1 < a.size() && std::llabs(a[i + 1].position - y.position) < gap;
      const bool nearer_b = j + 1 < b.size() && std::llabs(b[j + 1].position - x.position) < gap;
      if (gap <= window && !nearer_a && !nearer_b) {
        const std::string w = where + " item " + std::to_string(i + 1) + " '" + x.name + "'";
        const auto attrs = with_track(x.attrs, track);
        auto num = [&](const char* fact, double l, double r, int digits) {
          ++g_compared;
          if (std::fabs(l - r) > tolerance(fact) + 1e-9)
            add(out, w, track.name, x.name, fact, fixed(l, digits), fixed(r, digits), attrs);
        };
        auto text = [&](const char* fact, const std::string& l, const std::string& r) {
          ++g_compared;
          if (l != r) add(out, w, track.name, x.name, fact, l, r, attrs);
        };
        num("position", static_cast<double>(x.position), static_cast<double>(y.position), 0);
        num("length", static_cast<double>(x.length), static_cast<double>(y.length), 0);
        num("offset", static_cast<double>(x.offset), static_cast<double>(y.offset), 0);
        num("fade-in", static_cast<double>(x.fade_in), static_cast<double>(y.fade_in), 0);
        text("fade-in shape", x.fade_in_shape, y.fade_in_shape);
        num("fade-out", static_cast<double>(x.fade_out), static_cast<double>(y.fade_out), 0);
        text("fade-out shape", x.fade_out_shape, y.fade_out_shape);
        num("gain", x.gain_db, y.gain_db, 2);
        text("mute", x.muted ? "muted" : "playing", y.muted ? "muted" : "playing");
        if (!colours_agree(x.colour, y.colour)) text("colour", x.colour, y.colour);
        else
          ++g_compared;
        ++i;
        ++j;
        continue;
      }
      if (x.position < y.position) {
        add(out, where + " item " + std::to_string(i + 1) + " '" + x.name + "'", track.name,
            x.name, "item", at(x), "absent", with_track(x.attrs, track));
        ++i;
      } else {
        add(out, where + " item '" + y.name + "'", track.name, y.name, "item", "absent", at(y),
            with_track({}, track));
        ++j;
      }
    } else if (i < a.size()) {
      add(out, where + " item " + std::to_string(i + 1) + " '" + a[i].name + "'", track.name,
          a[i].name, "item", at(a[i]), "absent", with_track(a[i].attrs, track));
      ++i;
    } else {
      add(out, where + " item '" + b[j].name + "'", track.name, b[j].name, "item", "absent",
          at(b[j]), with_track({}, track));
      ++j;
    }
  }
}

// Envelope values by their kind: volumes in dB, pans and widths as -1 to +1, mutes exactly,
// plug-in parameters as 0 to 1.
std::string envelope_kind(const std::string& block) {
  if (block.find("VOL") != std::string::npos) return "volume";
  if (block.find("PAN") != std::string::npos || block.find("WIDTH") != std::string::npos)
    return "pan";
  if (block.find("MUTE") != std::string::npos) return "mute";
  return "parameter";
}

// The value of an envelope at a time: a point within a sample of it, else between the points
// around it (straight, or held for a square point), else the nearest end's.
double value_at(const EnvelopeFacts& e, double time, std::uint32_t rate) {
  const auto& pts = e.points;
  if (pts.empty()) return 0;
  const double sample = rate > 0 ? 1.0 / rate : 0;
  for (const EnvelopePoint& p : pts)
    if (std::fabs(p.time - time) <= sample + 1e-9) return p.value;
  if (time <= pts.front().time) return pts.front().value;
  for (std::size_t k = 1; k < pts.size(); ++k) {
    if (time > pts[k].time) continue;
    const EnvelopePoint& a = pts[k - 1];
    if (a.shape == 1 || pts[k].time <= a.time) return a.value;
    const double w = (time - a.time) / (pts[k].time - a.time);
    return a.value + w * (pts[k].value - a.value);
  }
  return pts.back().value;
}

void compare_envelopes(const std::vector<EnvelopeFacts>& a, const std::vector<EnvelopeFacts>& b,
                       const std::string& where, const std::string& track,
                       const std::map<std::string, std::string>& attrs, std::uint32_t rate,
                       std::vector<Difference>& out) {
  auto key = [](const EnvelopeFacts& e) {
    return e.block + (e.parameter.empty() ? "" : " " + e.parameter);
  };
  std::vector<bool> used(b.size(), false);
  for (const EnvelopeFacts& x : a) {
    // An envelope without points, or one left off, is no envelope to hear.
    std::size_t found = b.size();
    for (std::size_t j = 0; j < b.size() && found == b.size(); ++j)
      if (!used[j] && key(b[j]) == key(x)) found = j;
    ++g_compared;
    if (found == b.size()) {
      auto named = attrs;
      named["envelope"] = x.block;
      if (!x.points.empty())
        add(out, where + " envelope " + key(x), track, "", "envelope",
            std::to_string(x.points.size()) + " points", "absent", named);
      continue;
    }
    used[found] = true;
    const EnvelopeFacts& y = b[found];
    const std::string w = where + " envelope " + key(x);
    const std::string kind = envelope_kind(x.block);
    auto attrs_of = [&]() {
      auto m = attrs;
      m["envelope"] = x.block;
      m["envelope_kind"] = kind;
      return m;
    };
    ++g_compared;
    if (x.active != y.active)
      add(out, w, track, "", "envelope active", x.active ? "on" : "off", y.active ? "on" : "off",
          attrs_of());
    // Every point of the left comes back: the right's curve passes through it within a sample
    // and the value's tolerance (the right may hold more points, as a curve drawn in steps).
    for (std::size_t k = 0; k < x.points.size(); ++k) {
      const EnvelopePoint& p = x.points[k];
      ++g_compared;
      const double v = value_at(y, p.time, rate);
      bool same = true;
      std::string l, r;
      if (y.points.empty()) {
        same = false;
        l = compat::format_g(p.value);
        r = "no points";
      } else if (kind == "volume") {
        same = std::fabs(db_of(p.value) - db_of(v)) <= 0.1 + 1e-9;
        l = fixed(db_of(p.value), 2) + " dB";
        r = fixed(db_of(v), 2) + " dB";
      } else if (kind == "mute") {
        same = (p.value >= 0.5) == (v >= 0.5);
        l = compat::format_g(p.value);
        r = compat::format_g(v);
      } else {
        same = std::fabs(p.value - v) <= 0.01 + 1e-9;
        l = fixed(p.value, 3);
        r = fixed(v, 3);
      }
      if (!same)
        add(out, w + " point " + std::to_string(k + 1) + " at " + fixed(p.time * rate, 0), track,
            "", "envelope value", l, r, attrs_of());
    }
  }
  for (std::size_t j = 0; j < b.size(); ++j)
    if (!used[j] && !b[j].points.empty()) {
      ++g_compared;
      add(out, where + " envelope " + key(b[j]), track, "", "envelope", "absent",
          std::to_string(b[j].points.size()) + " points", attrs);
    }
}

// A plug-in's product: its name without the section word, the format prefix and the maker in
// parentheses, cut to 31 characters.
std::string product_of(const std::string& name) {
  std::string p = name;
  const std::size_t space = p.find(' ');
  if (space != std::string::npos) p = p.substr(space + 1);
  const std::size_t colon = p.find(": ");
  if (colon != std::string::npos && colon < 8) p = p.substr(colon + 2);
  for (std::size_t paren = p.rfind(" (");
       paren != std::string::npos && !p.empty() && p.back() == ')'; paren = p.rfind(" ("))
    p = p.substr(0, paren);
  return p.substr(0, 31);
}

std::string kind_of(const std::string& name) { return name.rfind("JS", 0) == 0 ? "JS" : "binary"; }

void compare_chains(const std::vector<PluginFacts>& a, const std::vector<PluginFacts>& b,
                    const std::string& where, const std::string& track,
                    const std::map<std::string, std::string>& attrs, std::uint32_t rate,
                    std::vector<Difference>& out) {
  // The chains pair in order by product: a plug-in of one side that the other does not hold
  // where it stands is a difference of its own.
  std::size_t j = 0;
  for (std::size_t k = 0; k < a.size(); ++k) {
    const std::string w = where + " plug-in " + std::to_string(k + 1);
    auto pattrs = attrs;
    pattrs["plugin"] = a[k].name;
    pattrs["plugin_title"] = a[k].title;
    for (const auto& [key, value] : a[k].attrs) pattrs["plugin." + key] = value;
    ++g_compared;
    std::size_t found = j;
    while (found < b.size() && product_of(b[found].name) != product_of(a[k].name)) ++found;
    if (found == b.size()) {
      add(out, w, track, "", "plug-in", a[k].name, "absent", pattrs);
      continue;
    }
    for (; j < found; ++j) {
      ++g_compared;
      auto battrs = attrs;
      battrs["plugin"] = b[j].name;
      add(out, where + " plug-in '" + b[j].name + "'", track, "", "plug-in", "absent", b[j].name,
          battrs);
    }
    const PluginFacts& x = a[k];
    const PluginFacts& y = b[j++];
    // The same plug-in in another of its formats (VST2, VST3, an instrument's "VSTi") is the
    // same product: they pair by the product's name as Pro Tools keeps it (31 characters, the
    // maker's name left off); a JS effect is only ever itself.
    ++g_compared;
    if (kind_of(x.name) != kind_of(y.name))
      add(out, w, track, "", "plug-in kind", kind_of(x.name), kind_of(y.name), pattrs);
    ++g_compared;
    if (x.bypassed != y.bypassed)
      add(out, w, track, "", "plug-in bypass", x.bypassed ? "bypassed" : "on",
          y.bypassed ? "bypassed" : "on", pattrs);
    ++g_compared;
    if (x.offline != y.offline)
      add(out, w, track, "", "plug-in offline", x.offline ? "offline" : "online",
          y.offline ? "offline" : "online", pattrs);
    ++g_compared;
    if (x.values.size() != y.values.size()) {
      add(out, w, track, "", "plug-in values", std::to_string(x.values.size()) + " values",
          std::to_string(y.values.size()) + " values", pattrs);
    } else {
      // An EQ's response is one fact: where it strays furthest, if further than 0.1 dB.
      std::size_t worst = x.values.size();
      double strays = 0.1 + 1e-9;
      for (std::size_t v = 0; v < x.values.size(); ++v) {
        if (x.values[v].first.rfind("response", 0) != 0) continue;
        const double d = std::fabs(x.values[v].second - y.values[v].second);
        if (d > strays) {
          strays = d;
          worst = v;
        }
      }
      bool response = false;
      for (std::size_t v = 0; v < x.values.size(); ++v) {
        if (x.values[v].first.rfind("response", 0) != 0) continue;
        if (!response) ++g_compared;
        response = true;
      }
      if (worst < x.values.size())
        add(out, w + " " + x.values[worst].first.substr(std::string("response dB ").size()), track,
            "", "EQ response", fixed(x.values[worst].second, 2) + " dB",
            fixed(y.values[worst].second, 2) + " dB", pattrs);
      for (std::size_t v = 0; v < x.values.size(); ++v) {
        if (x.values[v].first.rfind("response", 0) == 0) continue;
        ++g_compared;
        const double l = x.values[v].second, r = y.values[v].second;
        // Within 1 % of the value (a gain in dB within 0.1 dB).
        const bool db = x.values[v].first.find("dB") != std::string::npos;
        const double allowed = db ? 0.1 : std::max(1e-6, 0.01 * std::fabs(l));
        if (std::fabs(l - r) > allowed + 1e-9) {
          auto vattrs = pattrs;
          vattrs["plugin_value"] = x.values[v].first;
          add(out, w + " " + x.values[v].first, track, "", "plug-in value", fixed(l, 3),
              fixed(r, 3), vattrs);
        }
      }
    }
    compare_envelopes(x.envelopes, y.envelopes, w, track, pattrs, rate, out);
  }
  for (; j < b.size(); ++j) {
    ++g_compared;
    auto battrs = attrs;
    battrs["plugin"] = b[j].name;
    add(out, where + " plug-in '" + b[j].name + "'", track, "", "plug-in", "absent", b[j].name,
        battrs);
  }
}

// The MIDI events besides notes, as the multisets they are: those lost, those added, and apart
// from them the channel volume and pan (CC 7, CC 10) a source gains at its start.
void compare_midi_events(const TrackFacts& a, const TrackFacts& b, const std::string& where,
                         const std::map<std::string, std::string>& attrs,
                         std::vector<Difference>& out) {
  std::vector<std::string> x = a.midi_events, y = b.midi_events;
  std::sort(x.begin(), x.end());
  std::sort(y.begin(), y.end());
  std::vector<std::string> lost, added, mix;
  std::set_difference(x.begin(), x.end(), y.begin(), y.end(), std::back_inserter(lost));
  std::set_difference(y.begin(), y.end(), x.begin(), x.end(), std::back_inserter(added));
  g_compared += std::max<std::size_t>(1, x.size());
  std::vector<std::string> other;
  for (const std::string& e : added) {
    const std::size_t colon = e.rfind(": ");
    const bool at_start = e.find(" at 0: ") != std::string::npos;
    const std::string data = colon == std::string::npos ? "" : e.substr(colon + 2);
    const bool fader = data.size() >= 5 && data[0] == 'b' &&
                       (data.compare(3, 2, "07") == 0 || data.compare(3, 2, "0a") == 0);
    (at_start && fader ? mix : other).push_back(e);
  }
  if (!lost.empty()) add(out, where, a.name, "", "MIDI events lost", joined(lost), "absent", attrs);
  if (!other.empty())
    add(out, where, a.name, "", "MIDI events added", "absent", joined(other), attrs);
  if (!mix.empty())
    add(out, where, a.name, "", "MIDI fader and pan events", "absent", joined(mix), attrs);
}

void compare_details(const TrackFacts& a, const TrackFacts& b, const std::string& where,
                     const std::map<std::string, std::string>& attrs, std::uint32_t rate,
                     std::vector<Difference>& out) {
  auto text = [&](const char* fact, const std::string& l, const std::string& r) {
    ++g_compared;
    if (l != r) add(out, where, a.name, "", fact, l, r, attrs);
  };
  auto num = [&](const char* fact, double l, double r, double allowed) {
    ++g_compared;
    if (std::fabs(l - r) > allowed + 1e-9)
      add(out, where, a.name, "", fact, fixed(l, 3), fixed(r, 3), attrs);
  };
  text("folder depth", std::to_string(a.folder_depth), std::to_string(b.folder_depth));
  if (colours_agree(a.colour, b.colour))
    ++g_compared;
  else
    text("track colour", a.colour, b.colour);
  text("pan mode", std::to_string(a.pan_mode), std::to_string(b.pan_mode));
  num("pan law", a.pan_law, b.pan_law, 0.01);
  num("pan left", a.pan_left, b.pan_left, 0.01);
  num("pan right", a.pan_right, b.pan_right, 0.01);
  num("stereo width", a.stereo_width, b.stereo_width, 0.01);
  text("solo safe", a.solo_safe ? "yes" : "no", b.solo_safe ? "yes" : "no");
  text("master send", a.main_send ? "on" : "off", b.main_send ? "on" : "off");
  text("hardware outputs", joined(a.hardware_outputs), joined(b.hardware_outputs));
  const std::size_t n = std::max(a.receives.size(), b.receives.size());
  for (std::size_t k = 0; k < n; ++k) {
    const std::string w = where + " receive " + std::to_string(k + 1);
    ++g_compared;
    if (k >= a.receives.size() || k >= b.receives.size()) {
      auto rattrs = attrs;
      rattrs["receive_source"] =
          k < a.receives.size() ? a.receives[k].source : b.receives[k].source;
      add(out, w, a.name, "", "receive",
          k < a.receives.size() ? "from " + a.receives[k].source : "absent",
          k < b.receives.size() ? "from " + b.receives[k].source : "absent", rattrs);
      continue;
    }
    const SendFacts& x = a.receives[k];
    const SendFacts& y = b.receives[k];
    auto rattrs = attrs;
    rattrs["receive_mode"] = std::to_string(x.mode);
    rattrs["receive_source"] = x.source;
    auto rtext = [&](const char* fact, const std::string& l, const std::string& r) {
      ++g_compared;
      if (l != r) add(out, w, a.name, "", fact, l, r, rattrs);
    };
    rtext("receive source", x.source, y.source);
    ++g_compared;
    if (std::fabs(x.level_db - y.level_db) > 0.1 + 1e-9)
      add(out, w, a.name, "", "receive level", fixed(x.level_db, 2), fixed(y.level_db, 2), rattrs);
    ++g_compared;
    if (std::fabs(x.pan - y.pan) > 0.01 + 1e-9)
      add(out, w, a.name, "", "receive pan", fixed(x.pan, 3), fixed(y.pan, 3), rattrs);
    rtext("receive mode", std::to_string(x.mode), std::to_string(y.mode));
    rtext("receive mute", x.muted ? "muted" : "playing", y.muted ? "muted" : "playing");
    compare_envelopes(x.envelopes, y.envelopes, w, a.name, rattrs, rate, out);
  }
  compare_envelopes(a.track_envelopes, b.track_envelopes, where, a.name, attrs, rate, out);
  compare_chains(a.chain, b.chain, where, a.name, attrs, rate, out);
}

void compare_tracks(const TrackFacts& a, const TrackFacts& b, std::size_t ordinal,
                    bool against_session, std::uint32_t rate, std::vector<Difference>& out) {
  const std::string where = "track " + std::to_string(ordinal) + " '" + a.name + "'";
  const auto attrs = with_track({}, a);
  auto text = [&](const char* fact, const std::string& l, const std::string& r) {
    ++g_compared;
    if (l != r) add(out, where, a.name, "", fact, l, r, attrs);
  };
  if (!a.kind.empty() && !b.kind.empty()) text("kind", a.kind, b.kind);
  if (a.width != 0 && b.width != 0) text("width", std::to_string(a.width), std::to_string(b.width));
  compare_items(a.items, b.items, a, where, out);
  if (a.alternates.size() != b.alternates.size())
    text("alternate playlists", std::to_string(a.alternates.size()),
         std::to_string(b.alternates.size()));
  for (std::size_t k = 0; k < std::min(a.alternates.size(), b.alternates.size()); ++k)
    compare_items(a.alternates[k].items, b.alternates[k].items, a,
                  where + " playlist " + std::to_string(k + 1), out);
  // A fader one side has and the other lacks, where both read every track's mix (a session's
  // instrument track that comes back as a MIDI track, which has none), is a fader lost or made up.
  if (a.reads_mix && b.reads_mix && a.has_mix != b.has_mix)
    text("fader", a.has_mix ? fixed(a.fader_db, 2) : "absent", b.has_mix ? fixed(b.fader_db, 2) : "absent");
  if (a.has_mix && b.has_mix) {
    if (std::fabs(a.fader_db - b.fader_db) > tolerance("fader"))
      text("fader", fixed(a.fader_db, 2), fixed(b.fader_db, 2));
    else
      ++g_compared;
    if (std::fabs(a.pan - b.pan) > tolerance("pan")) text("pan", fixed(a.pan, 3), fixed(b.pan, 3));
    else
      ++g_compared;
    text("track mute", a.muted ? "muted" : "playing", b.muted ? "muted" : "playing");
    if (a.has_details && b.has_details) {
      compare_details(a, b, where, attrs, rate, out);
    } else {
      text("plug-ins", joined(a.plugins), joined(b.plugins));
      text("sends", joined(a.sends), joined(b.sends));
      text("envelopes", joined(a.envelopes), joined(b.envelopes));
    }
  }
  if (a.has_details && b.has_details) compare_midi_events(a, b, where, attrs, out);
  const auto read = a.attrs.find("midi_read");
  if (a.has_midi && b.has_midi &&
      (!against_session || read == a.attrs.end() || read->second == "yes")) {
    // The items pair by their place ("at TICKS: ..."); an item of one side only is a
    // difference of its own.
    std::map<std::string, std::string> left, right;
    auto place = [](const std::string& t) { return t.substr(0, t.find(':')); };
    for (const std::string& t : a.midi_notes) left[place(t)] = t;
    for (const std::string& t : b.midi_notes) right[place(t)] = t;
    for (const auto& [at, notes] : left) {
      const auto it = right.find(at);
      auto item_attrs = attrs;
      const bool empty = notes.size() >= 6 && notes.compare(notes.size() - 6, 6, "(none)") == 0;
      item_attrs["midi_empty"] = empty ? "yes" : "no";
      if (it == right.end())
        add(out, where + " MIDI item " + at, a.name, "", "MIDI item", notes, "absent", item_attrs);
      else if (it->second != notes)
        add(out, where + " MIDI item " + at, a.name, "", "MIDI notes", notes, it->second, item_attrs);
    }
    for (const auto& [at, notes] : right)
      if (left.count(at) == 0)
        add(out, where + " MIDI item " + at, a.name, "", "MIDI item", "absent", notes, attrs);
  }
}

std::string replaced(std::string text, const std::string& key, const std::string& value) {
  for (std::size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + value.size()))
    text.replace(at, key.size(), value);
  return text;
}

bool one_condition_holds(const std::string& condition,
                         const std::map<std::string, std::string>& attrs) {
  if (condition == "always") return true;
  const bool negated = condition.find("!=") != std::string::npos;
  const std::size_t eq = condition.find(negated ? "!=" : "=");
  if (eq == std::string::npos) return false;
  const std::string key = condition.substr(0, eq);
  const std::string value = condition.substr(eq + (negated ? 2 : 1));
  const auto it = attrs.find(key);
  const std::string held = it == attrs.end() ? "" : it->second;
  return negated ? held != value : held == value;
}

// Every condition of the " & "-joined list.
bool condition_holds(const std::string& conditions, const std::map<std::string, std::string>& attrs) {
  std::size_t from = 0;
  while (true) {
    const std::size_t amp = conditions.find(" & ", from);
    if (!one_condition_holds(conditions.substr(from, amp == std::string::npos ? amp : amp - from),
                             attrs))
      return false;
    if (amp == std::string::npos) return true;
    from = amp + 3;
  }
}

bool expected_holds(const std::string& expected, const Difference& d) {
  if (expected == "any") return true;
  if (expected == "absent") return d.right == "absent";
  if (expected == "present") return d.left == "absent";
  return false;
}

}  // namespace

bool holds_note(std::string_view line, std::string_view note) {
  std::size_t at = 0;
  std::size_t from = 0;
  while (true) {
    const std::size_t star = note.find('*', from);
    const std::string_view part = note.substr(from, star == std::string_view::npos ? star : star - from);
    const std::size_t found = line.find(part, at);
    if (found == std::string_view::npos) return false;
    at = found + part.size();
    if (star == std::string_view::npos) return true;
    from = star + 1;
  }
}

namespace {

// The tempo map as it plays: the tempo and meter at the start (the TEMPO line, or the map's
// point at 0), then every point that changes the tempo or the meter or ramps to the next; a
// point that repeats what plays is none.
std::vector<Facts::TempoPoint> tempo_map(const RppNode& root) {
  const TokenLine* tempo = root.find_line("TEMPO");
  Facts::TempoPoint start{
      0, number_or(tempo, 1, 120), 1,
      static_cast<int>(number_or(tempo, 2, 4)) + (static_cast<int>(number_or(tempo, 3, 4)) << 16)};
  std::vector<Facts::TempoPoint> points{start};
  if (const RppNode* map = child(root, "TEMPOENVEX")) {
    for (const TokenLine& line : map->lines) {
      if (line.size() < 3 || line[0] != "PT") continue;
      Facts::TempoPoint p{number_or(&line, 1, 0), number_or(&line, 2, 120),
                          static_cast<int>(number_or(&line, 3, 1)),
                          static_cast<int>(number_or(&line, 4, 0))};
      Facts::TempoPoint& last = points.back();
      if (p.time <= 1e-9) {
        last.bpm = p.bpm;
        last.shape = p.shape;
        if (p.meter != 0) last.meter = p.meter;
        continue;
      }
      const bool changes =
          std::fabs(p.bpm - last.bpm) > 1e-6 || (p.meter != 0 && p.meter != last.meter);
      if (!changes && last.shape != 0) {
        last.shape = p.shape;
        continue;
      }
      if (p.meter == last.meter) p.meter = 0;
      points.push_back(p);
    }
  }
  // The last point ramps to nothing.
  if (points.back().shape == 0) points.back().shape = 1;
  return points;
}

// The timeline and the master of the project: markers and regions, the tempo map's points,
// the project notes, the master's volume, pan and chain.
void read_project_details(const RppNode& root, Facts& facts) {
  facts.has_details = true;
  std::map<std::string, std::size_t> regions;  // id -> its entry, for the end line
  for (const TokenLine& line : root.lines) {
    if (line.size() < 3 || line[0] != "MARKER") continue;
    const bool region = (static_cast<int>(number_or(&line, 4, 0)) & 1) != 0;
    const auto open = regions.find(line[1]);
    if (region && open != regions.end() && text_of(&line, 3).empty()) {
      facts.marker_list[open->second].end = number_or(&line, 2, 0);
      regions.erase(open);
      continue;
    }
    Facts::Marker m;
    m.name = text_of(&line, 3);
    m.region = region;
    m.position = number_or(&line, 2, 0);
    m.end = m.position;
    const double colour = number_or(&line, 5, 0);
    if ((static_cast<std::int64_t>(colour) & 0x1000000) != 0) {
      TokenLine c{"COLOR", line[5]};
      m.colour = colour_of(&c);
    }
    if (region) regions[line[1]] = facts.marker_list.size();
    facts.marker_list.push_back(m);
  }
  facts.tempo_points = tempo_map(root);
  if (const RppNode* notes = child(root, "NOTES"))
    for (const TokenLine& line : notes->lines) {
      std::string text;
      for (const std::string& w : line) text += (text.empty() ? "" : " ") + w;
      facts.notes += text + "\n";
    }
  TrackFacts& m = facts.master;
  m.name = "MASTER";
  m.has_details = true;
  const TokenLine* volume = root.find_line("MASTER_VOLUME");
  m.has_mix = true;
  m.fader_db = db_of(number_or(volume, 1, 1));
  m.pan = number_or(volume, 2, 0);
  m.pan_left = number_or(volume, 4, -1);
  m.pan_right = number_or(volume, 5, 1);
  m.stereo_width = number_or(root.find_line("MASTER_WIDTH"), 1, 1);
  m.pan_mode = static_cast<int>(number_or(root.find_line("MASTER_PANMODE"), 1, 3));
  if (m.pan_mode < 0) m.pan_mode = 3;
  m.muted = (static_cast<int>(number_or(root.find_line("MASTERMUTESOLO"), 1, 0)) & 1) != 0;
  m.colour = colour_of(root.find_line("MASTERPEAKCOL"));
  m.chain = chain_of(child(root, "MASTERFXLIST"));
  for (const auto& c : root.children)
    if (c->name.rfind("MASTER", 0) == 0 && is_envelope(*c))
      m.track_envelopes.push_back(envelope_of(*c));
  // Folder depths: the depth each track stands at.
  int depth = 0;
  std::size_t k = 0;
  for (const auto& c : root.children) {
    if (c->name != "TRACK" || k >= facts.tracks.size()) continue;
    facts.tracks[k++].folder_depth = depth;
    const TokenLine* bus = c->find_line("ISBUS");
    const int mode = static_cast<int>(number_or(bus, 1, 0));
    if (mode == 1)
      depth += 1;
    else if (mode == 2)
      depth = std::max(0, depth + static_cast<int>(number_or(bus, 2, 0)));
  }
}

bool rpp_facts(const std::string& rpp, const fs::path& folder, std::uint32_t rate, Facts& facts,
               std::string& error);

// A MIDI source's sysex and text events stand in sections of their own ("<X DELTA 0", its data,
// ">") among its event lines; the section tree keeps sections apart from lines, so each is made
// one line "X DELTA 0 DATA..." in its place, and the events keep their order and times.
std::string inline_sysex(const std::string& rpp) {
  std::string out;
  out.reserve(rpp.size());
  std::size_t at = 0;
  while (at < rpp.size()) {
    std::size_t end = rpp.find('\n', at);
    if (end == std::string::npos) end = rpp.size();
    const std::string_view line(rpp.data() + at, end - at);
    const std::size_t first = line.find_first_not_of(' ');
    const bool opens = first != std::string_view::npos && line.size() > first + 3 &&
                       (line.compare(first, 3, "<X ") == 0 || line.compare(first, 3, "<x ") == 0);
    if (!opens) {
      out.append(line);
      out += '\n';
      at = end + 1;
      continue;
    }
    std::string joined(line.substr(0, first));
    joined += line.substr(first + 1);
    at = end + 1;
    while (at < rpp.size()) {
      end = rpp.find('\n', at);
      if (end == std::string::npos) end = rpp.size();
      const std::string_view inner(rpp.data() + at, end - at);
      at = end + 1;
      const std::size_t word = inner.find_first_not_of(' ');
      if (word != std::string_view::npos && inner.substr(word) == ">") break;
      if (word != std::string_view::npos) {
        joined += ' ';
        joined += inner.substr(word);
      }
    }
    out += joined + '\n';
  }
  return out;
}

}  // namespace

bool project_facts(const std::string& text, const fs::path& folder, std::uint32_t rate,
                   Facts& facts, std::string& error) {
  std::string model, rpp;
  facts = Facts();
  if (!rpp2mm(text, model, error, false)) return false;
  if (!mm2rpp(model, rpp, error, nullptr)) return false;
  return rpp_facts(rpp, folder, rate, facts, error);
}

bool model_facts(const std::string& model, const fs::path& folder, std::uint32_t rate, Facts& facts,
                 std::string& error) {
  std::string rpp;
  facts = Facts();
  if (!mm2rpp(model, rpp, error, nullptr)) return false;
  if (!rpp_facts(rpp, folder, rate, facts, error)) return false;
  facts.side = "round trip";
  return true;
}

namespace {

bool rpp_facts(const std::string& rpp, const fs::path& folder, std::uint32_t rate, Facts& facts,
               std::string& error) {
  facts = Facts();
  facts.side = "project";
  std::string text = inline_sysex(rpp);
  std::unique_ptr<RppNode> root = read_rpp(text, error);
  if (!root) return false;
  double project_rate = 0;
  if (!number(root->find_line("SAMPLERATE"), 1, project_rate) || project_rate <= 0)
    project_rate = 44100;
  facts.rate = rate != 0 ? rate : static_cast<std::uint32_t>(project_rate);
  facts.has_timeline = true;
  if (const TokenLine* tempo = root->find_line("TEMPO"))
    facts.tempo.push_back("TEMPO " + text_of(tempo, 1) + " " + text_of(tempo, 2) + "/" +
                          text_of(tempo, 3));
  if (const RppNode* map = child(*root, "TEMPOENVEX"))
    for (const TokenLine& line : map->lines)
      if (line.size() >= 3 && line[0] == "PT")
        facts.tempo.push_back("PT " + line[1] + " " + line[2] + " " + text_of(&line, 4));
  for (const TokenLine& line : root->lines)
    if (line.size() >= 4 && line[0] == "MARKER")
      facts.markers.push_back(line[1] + "@" + line[2] + " '" + line[3] + "' " + text_of(&line, 4));
  std::vector<std::string> names;
  for (const auto& c : root->children) {
    if (c->name != "TRACK") continue;
    names.push_back(text_of(c->find_line("NAME"), 1));
    if (names.back().empty()) names.back() = "Track " + std::to_string(names.size());
  }
  // The tempo when it never changes; 0 when the tempo map changes it.
  const std::vector<Facts::TempoPoint> map = tempo_map(*root);
  double bpm = map.size() == 1 ? map.front().bpm : 0;
  for (const auto& c : root->children)
    if (c->name == "TRACK")
      facts.tracks.push_back(
          project_track(*c, facts.tracks.size() + 1, names, folder, facts.rate, bpm));
  // Pro Tools keeps no two tracks of one name: the n-th of a name is called NAME.n there.
  std::map<std::string, int> seen;
  for (TrackFacts& t : facts.tracks) {
    const int n = ++seen[t.name];
    t.attrs["name"] = t.name;
    t.attrs["session_name"] = n == 1 ? t.name : t.name + "." + std::to_string(n);
    t.attrs["duplicate"] = n == 1 ? "no" : "yes";
  }
  read_project_details(*root, facts);
  return true;
}

}  // namespace

bool session_facts(const Bytes& session, Facts& facts, std::string& error) {
  facts = Facts();
  facts.side = "session";
  try {
    if (!sessread::session_rate(session, facts.rate, error)) return false;
    Loaded loaded(session);
    const Tree& tree = loaded.tree;
    SessionLists lists;
    read_lists(tree, lists);
    std::map<Bytes, std::vector<Bytes>> playlists;
    for (const addalts::TrackPlaylists& t : addalts::track_playlists_of(tree))
      for (const addalts::PlaylistEntry& p : t.playlists) playlists[t.track].push_back(p.name);
    for (const NameListEntry& entry : loaded.entries) {
      TrackFacts t;
      t.name = entry.name;
      t.kind = session_kind(entry.kind);
      if (t.kind.empty()) continue;  // master, VCA and video tracks are the session's own
      if (entry.kind == kTrackAudio) {
        const auto it = playlists.find(entry.name);
        const std::vector<Bytes> names =
            it == playlists.end() ? std::vector<Bytes>{entry.name} : it->second;
        // The width: the channel playlists of its current playlist.
        const auto lanes = lists.lanes.find(names.front());
        t.width = lanes == lists.lanes.end() ? 0 : static_cast<int>(lanes->second.size());
        t.items = playlist_items(lists, names.front());
        for (std::size_t k = 1; k < names.size(); ++k)
          t.alternates.push_back({names[k], playlist_items(lists, names[k])});
      }
      facts.tracks.push_back(std::move(t));
    }
    // A project track whose items overlap is written as LAYER tracks NAME.L1, NAME.L2 ...
    // playing into an aux track of its name: their clips are the track's items.
    // The MIDI clips of each track's playlist in place order, with the notes each plays.
    std::map<Bytes, std::vector<std::pair<std::int64_t, std::string>>> midi;
    for (const PlacedMidiClip& clip : midilib::read_placements(session)) {
      std::vector<std::array<std::int64_t, 4>> notes;
      for (const MidiNote& n : clip.notes)
        notes.push_back({n.start.to_i64(), n.pitch.to_i64(), n.length.to_i64(), n.velocity.to_i64()});
      midi[clip.playlist_name].emplace_back(
          clip.position.to_i64(),
          "at " + clip.position.to_decimal() + ": " + joined(note_texts(notes)));
    }
    for (TrackFacts& t : facts.tracks) {
      t.has_midi = true;
      auto it = midi.find(t.name);
      if (it == midi.end()) continue;
      std::stable_sort(it->second.begin(), it->second.end(),
                       [](const auto& a, const auto& b) { return a.first < b.first; });
      t.midi_items = static_cast<std::int64_t>(it->second.size());
      for (const auto& m : it->second) t.midi_notes.push_back(m.second);
    }
    std::map<std::string, std::size_t> auxes;
    for (std::size_t k = 0; k < facts.tracks.size(); ++k)
      if (facts.tracks[k].kind == "aux") auxes[facts.tracks[k].name] = k;
    std::vector<bool> layer(facts.tracks.size(), false);
    for (std::size_t k = 0; k < facts.tracks.size(); ++k) {
      TrackFacts& t = facts.tracks[k];
      const std::size_t cut = t.name.rfind(".L");
      if (t.kind != "audio" || cut == std::string::npos || cut + 2 >= t.name.size() ||
          t.name.find_first_not_of("0123456789", cut + 2) != std::string::npos)
        continue;
      const auto parent = auxes.find(t.name.substr(0, cut));
      if (parent == auxes.end()) continue;
      TrackFacts& p = facts.tracks[parent->second];
      p.attrs["layers"] = "yes";
      if (p.width == 0) p.width = t.width;
      p.items.insert(p.items.end(), t.items.begin(), t.items.end());
      layer[k] = true;
    }
    std::vector<TrackFacts> kept;
    for (std::size_t k = 0; k < facts.tracks.size(); ++k) {
      if (layer[k]) continue;
      TrackFacts& t = facts.tracks[k];
      if (t.attrs.count("layers") != 0) {
        t.kind = "audio";
        std::stable_sort(t.items.begin(), t.items.end(), [](const ItemFacts& a, const ItemFacts& b) {
          return a.position < b.position;
        });
      }
      kept.push_back(std::move(t));
    }
    facts.tracks = std::move(kept);
  } catch (const ex::Refuse& e) {
    error = e.message;
    return false;
  } catch (const ex::Crash& e) {
    error = e.message;
    return false;
  }
  return true;
}

double tolerance(const std::string& fact) {
  for (const Tolerance& t : kTolerances)
    if (fact == t.fact) return t.allowed;
  return 0;
}

std::vector<Difference> compare(const Facts& left, const Facts& right) {
  std::size_t compared = 0;
  return compare(left, right, compared);
}

namespace {

void compare_timeline(const Facts& left_in, const Facts& right_in, std::vector<Difference>& out) {
  const double rate = left_in.rate;
  // Markers and regions pair in the order of their places (the converters list them in orders
  // of their own).
  Facts left = left_in, right = right_in;
  for (Facts* f : {&left, &right})
    std::stable_sort(f->marker_list.begin(), f->marker_list.end(),
                     [](const Facts::Marker& a, const Facts::Marker& b) {
                       return std::tie(a.position, a.region, a.name) <
                              std::tie(b.position, b.region, b.name);
                     });
  const std::size_t markers = std::max(left.marker_list.size(), right.marker_list.size());
  for (std::size_t k = 0; k < markers; ++k) {
    ++g_compared;
    const bool l = k < left.marker_list.size(), r = k < right.marker_list.size();
    const Facts::Marker* a = l ? &left.marker_list[k] : nullptr;
    const Facts::Marker* b = r ? &right.marker_list[k] : nullptr;
    const std::string where = std::string(a != nullptr && a->region ? "region " : "marker ") +
                              std::to_string(k + 1) + " '" + (a != nullptr ? a->name : b->name) +
                              "'";
    std::map<std::string, std::string> attrs;
    if (a != nullptr) attrs["marker_kind"] = a->region ? "region" : "marker";
    if (a != nullptr) attrs["marker_colour"] = a->colour == "none" ? "none" : "own";
    if (a == nullptr || b == nullptr) {
      add(out, where, "", "", a != nullptr && a->region ? "region" : "marker",
          a != nullptr ? fixed(a->position * rate, 0) : "absent",
          b != nullptr ? fixed(b->position * rate, 0) : "absent", attrs);
      continue;
    }
    auto text = [&](const char* fact, const std::string& x, const std::string& y) {
      ++g_compared;
      if (x != y) add(out, where, "", "", fact, x, y, attrs);
    };
    text("marker name", a->name, b->name);
    text("marker kind", a->region ? "region" : "marker", b->region ? "region" : "marker");
    ++g_compared;
    if (std::fabs(a->position - b->position) * rate > 1 + 1e-6)
      add(out, where, "", "", "marker position", fixed(a->position * rate, 0),
          fixed(b->position * rate, 0), attrs);
    ++g_compared;
    if (std::fabs(a->end - b->end) * rate > 1 + 1e-6)
      add(out, where, "", "", "marker end", fixed(a->end * rate, 0), fixed(b->end * rate, 0),
          attrs);
    ++g_compared;
    if (!colours_agree(a->colour, b->colour))
      add(out, where, "", "", "marker colour", a->colour, b->colour, attrs);
  }
  const std::size_t points = std::max(left.tempo_points.size(), right.tempo_points.size());
  for (std::size_t k = 0; k < points; ++k) {
    ++g_compared;
    const std::string where = "tempo point " + std::to_string(k + 1);
    if (k >= left.tempo_points.size() || k >= right.tempo_points.size()) {
      add(out, where, "", "", "tempo point",
          k < left.tempo_points.size() ? fixed(left.tempo_points[k].time * rate, 0) : "absent",
          k < right.tempo_points.size() ? fixed(right.tempo_points[k].time * rate, 0) : "absent",
          {});
      continue;
    }
    const Facts::TempoPoint& a = left.tempo_points[k];
    const Facts::TempoPoint& b = right.tempo_points[k];
    std::map<std::string, std::string> attrs{{"tempo_shape", std::to_string(a.shape)}};
    ++g_compared;
    if (std::fabs(a.time - b.time) * rate > 1 + 1e-6)
      add(out, where, "", "", "tempo time", fixed(a.time * rate, 0), fixed(b.time * rate, 0),
          attrs);
    ++g_compared;
    if (std::fabs(a.bpm - b.bpm) > 0.001 + 1e-9)
      add(out, where, "", "", "tempo", fixed(a.bpm, 4), fixed(b.bpm, 4), attrs);
    ++g_compared;
    if (a.shape != b.shape)
      add(out, where, "", "", "tempo shape", std::to_string(a.shape), std::to_string(b.shape),
          attrs);
    ++g_compared;
    if (a.meter != b.meter)
      add(out, where, "", "", "meter",
          std::to_string(a.meter & 0xffff) + "/" + std::to_string(a.meter >> 16),
          std::to_string(b.meter & 0xffff) + "/" + std::to_string(b.meter >> 16), attrs);
  }
  ++g_compared;
  if (left.notes != right.notes)
    add(out, "project", "", "", "project notes", left.notes, right.notes, {});
  // The fades as the multisets they are: each record of one side only is a difference.
  std::vector<std::string> x = left.fades, y = right.fades;
  std::sort(x.begin(), x.end());
  std::sort(y.begin(), y.end());
  std::vector<std::string> lost, added;
  std::set_difference(x.begin(), x.end(), y.begin(), y.end(), std::back_inserter(lost));
  std::set_difference(y.begin(), y.end(), x.begin(), x.end(), std::back_inserter(added));
  g_compared += x.size();
  for (const std::string& f : lost)
    add(out, "session", "", "", "fade", f, "absent", {{"fade", f.substr(0, f.find(' '))}});
  for (const std::string& f : added)
    add(out, "session", "", "", "fade", "absent", f, {{"fade", f.substr(0, f.find(' '))}});
}

}  // namespace

std::vector<Difference> compare(const Facts& left, const Facts& right, std::size_t& compared) {
  g_compared = 0;
  std::vector<Difference> out;
  if (left.rate != right.rate)
    add(out, "project", "", "", "rate", std::to_string(left.rate), std::to_string(right.rate), {});
  std::vector<bool> used(right.tracks.size(), false);
  std::vector<std::size_t> order;
  for (std::size_t i = 0; i < left.tracks.size(); ++i) {
    const TrackFacts& a = left.tracks[i];
    // Against a session a project track goes by the name the session gives it.
    const auto renamed = a.attrs.find("session_name");
    const std::string name =
        right.side != "project" && renamed != a.attrs.end() ? renamed->second : a.name;
    std::size_t found = right.tracks.size();
    for (std::size_t j = 0; j < right.tracks.size() && found == right.tracks.size(); ++j)
      if (!used[j] && right.tracks[j].name == name) found = j;
    if (found == right.tracks.size()) {
      add(out, "track " + std::to_string(i + 1) + " '" + a.name + "'", name, "", "track",
          "present", "absent", with_track({}, a));
      continue;
    }
    used[found] = true;
    order.push_back(found);
    if (name != a.name)
      add(out, "track " + std::to_string(i + 1) + " '" + a.name + "'", name, "", "name", a.name,
          name, with_track({}, a));
    TrackFacts named = a;
    named.name = name;
    compare_tracks(named, right.tracks[found], i + 1, right.side == "session", left.rate, out);
  }
  if (!std::is_sorted(order.begin(), order.end())) {
    std::vector<std::string> l, r;
    for (const std::size_t j : order) l.push_back(right.tracks[j].name);
    std::vector<std::size_t> sorted = order;
    std::sort(sorted.begin(), sorted.end());
    for (const std::size_t j : sorted) r.push_back(right.tracks[j].name);
    add(out, "project", "", "", "track order", joined(l), joined(r), {});
  }
  for (std::size_t j = 0; j < right.tracks.size(); ++j) {
    if (used[j] || (right.side == "session" && right.tracks[j].kind == "aux")) continue;
    add(out, "track '" + right.tracks[j].name + "'", right.tracks[j].name, "", "track", "absent",
        "present", {});
  }
  if (left.has_details && right.has_details) {
    compare_timeline(left, right, out);
    TrackFacts master = left.master;
    compare_tracks(master, right.master, 0, false, left.rate, out);
  } else if (left.has_timeline && right.has_timeline) {
    ++g_compared;
    if (left.markers != right.markers)
      add(out, "project", "", "", "markers", joined(left.markers), joined(right.markers), {});
    ++g_compared;
    if (left.tempo != right.tempo)
      add(out, "project", "", "", "tempo", joined(left.tempo), joined(right.tempo), {});
  }
  compared = g_compared;
  return out;
}

std::vector<std::string> fixture_projects() {
  std::vector<std::string> names;
  const fs::path folder = fixtures_dir() / "rpp";
  std::error_code ec;
  if (fixtures_dir().empty() || !fs::is_directory(folder, ec)) return names;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    const std::string ext = entry.path().extension().string();
    if (entry.is_regular_file() &&
        (ext == ".rpp" || ext == ".RPP" || ext == ".rpp-bak" || ext == ".RPP-bak"))
      names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

fs::path fixture_copy(const std::string& file, const fs::path& work) {
  const fs::path folder = fixtures_dir() / "rpp";
  const std::size_t cut = file.find("__");
  if (cut != std::string::npos) {
    const fs::path media = folder / (file.substr(0, cut) + "__media");
    if (fs::is_directory(media)) fs::copy(media, work, fs::copy_options::recursive);
  }
  fs::copy_file(folder / file, work / file);
  return work / file;
}

const std::vector<KnownDifference>& known_differences() {
  static const std::vector<KnownDifference> table = [] {
    std::vector<KnownDifference> rows;
    std::istringstream in(
        read_file(fs::path(KORRIN_SOURCE_DIR) / "tests/inputs/fidelity/known_differences.tsv"));
    std::string line;
    while (std::getline(in, line)) {
      if (line.empty() || line[0] == '#') continue;
      std::vector<std::string> fields;
      std::size_t at = 0;
      for (std::size_t tab = line.find('\t'); tab != std::string::npos; tab = line.find('\t', at)) {
        fields.push_back(line.substr(at, tab - at));
        at = tab + 1;
      }
      fields.push_back(line.substr(at));
      if (fields.size() != 4) throw std::runtime_error("known differences: not 4 fields: " + line);
      rows.push_back({fields[0], fields[1], fields[2], fields[3]});
    }
    return rows;
  }();
  return table;
}

void judge(std::vector<Difference>& differences, const std::vector<std::string>& lines) {
  const std::vector<KnownDifference>& table = known_differences();
  for (Difference& d : differences) {
    d.row = -1;
    d.note.clear();
    d.named = false;
    for (std::size_t r = 0; r < table.size(); ++r) {
      const KnownDifference& row = table[r];
      if (row.fact != d.fact || !condition_holds(row.condition, d.attrs) ||
          !expected_holds(row.expected, d))
        continue;
      std::string note = replaced(replaced(row.note, "{track}", d.track), "{item}", d.item);
      note = replaced(replaced(note, "{left}", d.left), "{right}", d.right);
      for (const auto& [key, value] : d.attrs) note = replaced(note, "{" + key + "}", value);
      const bool named = note.rfind(kFault, 0) == 0 ||
                         std::any_of(lines.begin(), lines.end(),
                                     [&](const std::string& l) { return holds_note(l, note); });
      // The first row whose note the run holds allows it; else the first row that would.
      if (d.row < 0 || (named && !d.named)) {
        d.row = static_cast<int>(r);
        d.note = note;
        d.named = named;
      }
      if (named) break;
    }
  }
}

std::string table_of(const std::vector<Difference>& differences, const std::string& left_side,
                     const std::string& right_side) {
  std::string out = "where | fact | " + left_side + " | " + right_side + " | allowed by\n";
  for (const Difference& d : differences)
    out += d.where + " | " + d.fact + " | " + d.left + " | " + d.right + " | " +
           (d.row >= 0        ? "row " + std::to_string(d.row + 1) + ": " + d.note
            : d.note.empty() ? std::string("NOT ALLOWED")
                             : d.note) +
           "\n";
  return out;
}

std::string failures(const std::vector<Difference>& differences, const std::string& left_side,
                     const std::string& right_side) {
  std::vector<Difference> failed;
  for (const Difference& d : differences) {
    if (d.row >= 0 && d.named) continue;
    Difference f = d;
    if (d.row >= 0)
      f.note = "row " + std::to_string(d.row + 1) + ", but no line of the run holds: " + d.note;
    f.row = -1;
    failed.push_back(f);
  }
  return failed.empty() ? std::string() : table_of(failed, left_side, right_side);
}

}  // namespace korrin::testing::fidelity
