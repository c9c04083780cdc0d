// REAPER projects made from a short description, and the WAV files their takes play.
#include "support/project_gen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <exception>
#include <utility>

#include "plugins/ptx_reacomp_layout.h"
#include "project/ptx_mmtext.h"
#include "support/audio_builder.h"
#include "support/reaeq_state.h"
#include "support/support.h"

namespace korrin::testing {

namespace fs = std::filesystem;

namespace {

// Seconds and levels as REAPER writes them: up to 14 significant digits, so that a time one
// sample apart stays apart.
std::string num(double v) {
  // Whole values come out without a decimal point, as 2 for 2.0, and 64 characters are ample for
  // 14 digits with sign and exponent.
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.14g", v);
  return buf;
}

// Amplitude, not power: 0 dB gives 1, 20 dB gives 10 and -20 dB gives 0.1.
double gain_of(double db) { return std::pow(10.0, db / 20.0); }

// REAPER's colour number: red in the low byte, blue in the high one, bit 24 set.
std::string colour_number(std::uint32_t rgb) {
  // The input is 0xRRGGBB, so red and blue change places: 0xFF8000 becomes 0x010080FF, written as
  // 16810239. Callers test for kNoColour before they come here, since any number passed in is
  // turned into a colour.
  const std::uint32_t r = (rgb >> 16) & 0xff, g = (rgb >> 8) & 0xff, b = rgb & 0xff;
  return std::to_string(0x1000000u | r | (g << 8) | (b << 16));
}

// The shape goes before the length here, while a description gives the length first.
std::string fade_line(const char* word, const GenFade& f) {
  return std::string("      ") + word + " " + std::to_string(f.shape) + " " + num(f.seconds) +
         " 0 1 0 " + num(f.curvature) + " 0\n";
}

// Ids are made from counters, so the same description gives the same text on each run. The first
// number is the track's index plus one; the second sets apart what belongs to it: 0 for the track,
// i + 1 for items, and ranges from 0xc00, 0xd00, 0xe00 and 0xf00 for receive envelopes, plug-in
// envelopes, track envelopes and plug-ins. A receive or a plug-in has 16 envelope ids before it
// runs into those of the next one.
std::string guid(std::size_t a, std::size_t b) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "{%08zX-0000-4000-8000-%012zX}", a, b);
  return buf;
}

// The events of the notes, each with the ticks since the one before, and the end of the
// item's ticks so that the source is as long as the item.
std::string midi_events(const GenItem& item, std::int64_t item_ticks) {
  const std::vector<GenNote>& notes = item.notes;
  // The sort key is twice the tick, plus one for everything but a note's end, and halving it gives
  // the tick back. A note from 0 to 480 ends at key 960, and one that starts at 480 has key 961,
  // so the old note is released before the new one sounds.
  std::vector<std::pair<std::int64_t, std::string>> events;
  char buf[64];
  // Controllers, bends and touches are written with a low status digit of 0, which is MIDI channel
  // 1, whatever channel the notes use.
  for (const auto& [tick, number, value] : item.controllers) {
    std::snprintf(buf, sizeof buf, "b0 %02x %02x", number & 0x7f, value & 0x7f);
    events.emplace_back(static_cast<std::int64_t>(tick) * 2 + 1, buf);
  }
  for (const auto& [tick, value] : item.bends) {
    // A bend is a 14-bit number sent low seven bits first: the centre 8192 becomes "e0 00 40".
    // Higher bits are cut off.
    std::snprintf(buf, sizeof buf, "e0 %02x %02x", value & 0x7f, (value >> 7) & 0x7f);
    events.emplace_back(static_cast<std::int64_t>(tick) * 2 + 1, buf);
  }
  for (const auto& [tick, pressure] : item.touches) {
    std::snprintf(buf, sizeof buf, "d0 %02x 00", pressure & 0x7f);
    events.emplace_back(static_cast<std::int64_t>(tick) * 2 + 1, buf);
  }
  for (const GenNote& n : notes) {
    // Channels count from 1 in a description and from 0 in the status byte, so 1 becomes 0 and 16
    // becomes 15.
    const int channel = (n.channel - 1) & 0x0f;
    std::snprintf(buf, sizeof buf, "%02x %02x %02x", 0x90 | channel, n.pitch & 0x7f,
                  n.velocity & 0x7f);
    events.emplace_back(n.start * 2 + 1, buf);  // an off before an on at the same tick
    // The note's end is a message of its own at start plus length; its even key is what puts it
    // first at a shared tick.
    std::snprintf(buf, sizeof buf, "%02x %02x 00", 0x80 | channel, n.pitch & 0x7f);
    events.emplace_back((n.start + n.length) * 2, buf);
  }
  // Sysex events stand in sections of their own among the events, at their tick.
  for (const auto& [tick, hex] : item.sysex) {
    std::string bytes;
    // Two hex digits make one byte, and a single digit left at the end is dropped. The digits must
    // be hexadecimal, as std::stoi throws when it finds nothing to convert.
    for (std::size_t k = 0; k + 1 < hex.size(); k += 2)
      bytes += static_cast<char>(std::stoi(hex.substr(k, 2), nullptr, 16));
    // The leading X marks the text as sysex for the output loop below; the other events begin with
    // a status byte in lower-case hex, so none can be taken for it.
    events.emplace_back(static_cast<std::int64_t>(tick) * 2 + 1,
                        "X" + mmtext::base64_encode(bytes));
  }
  // The sort must be stable: events with equal keys keep the order they were added in, so at one
  // tick controllers, bends and touches come before the notes' starts, and sysex comes last.
  std::stable_sort(events.begin(), events.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::string out;
  std::int64_t at = 0;
  for (const auto& [key, text] : events) {
    // REAPER wants the distance from the event before, not the tick itself: events at 0, 480 and
    // 960 are written with 0, 480 and 480.
    const std::int64_t tick = key / 2;
    if (text[0] == 'X')
      out += "        <X " + std::to_string(tick - at) + " 0\n          " + text.substr(1) +
             "\n        >\n";
    else
      out += "        E " + std::to_string(tick - at) + " " + text + "\n";
    at = tick;
  }
  // This last event carries the source's length. Where events already run past the item's ticks
  // the distance is held at 0, as a negative one would go back in time.
  out += "        E " + std::to_string(std::max<std::int64_t>(0, item_ticks - at)) + " b0 7b 00\n";
  return out;
}

// The first take's lines: the item's VOLPAN holds its volume, and the take's own is 1.
std::string take_lines(const std::string& name, double offset, const std::string& source,
                       const std::string& file) {
  return "      NAME \"" + name + "\"\n      SOFFS " + num(offset) + "\n      <SOURCE " + source +
         "\n        FILE \"" + file + "\"\n      >\n";
}

std::string item_text(const ProjectSpec& spec, const GenTrack& track, std::size_t t,
                      std::size_t i, int lanes) {
  const GenItem& item = track.items[i];
  // An unnamed item takes the track's name and its place from 1, so the second item of "Bass" is
  // "Bass 2".
  const std::string name =
      item.name.empty() ? track.name + " " + std::to_string(i + 1) : item.name;
  std::string out = "    <ITEM\n      POSITION " + num(item.position) + "\n      LENGTH " +
                    num(item.length) + "\n      LOOP " + (item.loop ? "1" : "0") + "\n";
  // Both fade lines are written even for an item without fades, with whatever the fade's defaults
  // are.
  out += fade_line("FADEIN", item.fade_in) + fade_line("FADEOUT", item.fade_out);
  out += std::string("      MUTE ") + (item.muted ? "1" : "0") + " 0\n";
  // Colour 0, black, counts as no colour here, unlike on a track, where only kNoColour does.
  if (item.colour != kNoColour && item.colour != 0)
    out += "      COLOR " + colour_number(item.colour) + " B\n";
  // YPOS holds the lane's top and height as parts of the track's height: lane 1 of 2 gives 0.5 and
  // 0.5. The lane count comes from track_text, which has looked at all the track's items, so the
  // top stays below 1.
  if (item.lane >= 0)
    out += "      YPOS " + num(static_cast<double>(item.lane) / lanes) + " " + num(1.0 / lanes) +
           "\n";
  // Items are numbered from 1 in their ids because 0 is the track's own.
  out += "      IGUID " + guid(t + 1, i + 1) + "\n";
  out += "      VOLPAN " + num(gain_of(item.volume_db)) + " 0 1 -1\n";
  if (item.midi) {
    // One quarter note in seconds at the project's basic tempo; the list of tempo changes plays no
    // part in the source's length.
    const double quarter = 60.0 / spec.bpm;
    // An item that begins inside its source plays it from the offset on: the source reaches
    // the item's end.
    const double seconds =
        item.source_seconds > 0 ? item.source_seconds : item.offset + item.length;
    // At 120 bpm a quarter lasts 0.5 s, so an item of 2 s with no offset gets 2 / 0.5 * 960 = 3840
    // ticks. Rounding keeps a tiny error in the division from losing a tick. The 960 must agree
    // with the HASDATA line below.
    const auto ticks = static_cast<std::int64_t>(std::llround(seconds / quarter * 960));
    out += "      NAME \"" + name + "\"\n";
    if (item.offset > 0) out += "      SOFFS " + num(item.offset) + "\n";
    out += "      <SOURCE MIDI\n        HASDATA 1 960 QN\n" + midi_events(item, ticks) +
           "      >\n";
    // A MIDI item is complete here; the further takes below are written for audio items only.
    return out + "    >\n";
  }
  // The item itself is take 0, and item.takes holds the ones after it, hence k + 1 in the file
  // names below.
  out += take_lines(name, item.offset, item.source, take_file(t, i, 0));
  for (std::size_t k = 0; k < item.takes.size(); ++k) {
    const GenTake& take = item.takes[k];
    // active_take counts the added takes from 1, so 1 selects the first TAKE line. A value that
    // matches none leaves all of them without SEL.
    out += std::string("      TAKE") + (item.active_take == static_cast<int>(k + 1) ? " SEL" : "") +
           "\n";
    const std::string take_name = take.name.empty() ? name + " take " + std::to_string(k + 2)
                                                    : take.name;
    // An added take has a volume of its own on TAKEVOLPAN, but shares the item's source type.
    out += "      NAME \"" + take_name + "\"\n      TAKEVOLPAN 0 " + num(gain_of(take.volume_db)) +
           " -1\n      SOFFS " + num(take.offset) + "\n      <SOURCE " + item.source +
           "\n        FILE \"" + take_file(t, i, k + 1) + "\"\n      >\n";
  }
  return out + "    >\n";
}

// An envelope's block: its points, each of REAPER's default shape.
std::string envelope_text(const GenEnvelope& e, const std::string& indent, const std::string& id,
                          const std::string& args = {}) {
  // The args string follows the block name directly, so it has to bring its own leading blank. The
  // indent lets the same block stand at track level or inside a plug-in chain.
  std::string out = indent + "<" + e.block + args + "\n" + indent + "  EGUID " + id + "\n" +
                    indent + "  ACT 1 -1\n" + indent + "  VIS 1 1 1\n" + indent +
                    "  LANEHEIGHT 0 0\n" + indent + "  ARM 0\n" + indent + "  DEFSHAPE 0 -1 -1\n";
  // Values are written as given, with no conversion from decibels.
  for (const auto& [time, value] : e.points)
    out += indent + "  PT " + num(time) + " " + num(value) + " 0\n";
  return out + indent + ">\n";
}

// A chain's plug-ins: each with its BYPASS line (bypass, offline), its state and its
// parameter envelopes.
std::string chain_text(const std::vector<GenPlugin>& plugins, const std::string& block,
                       std::size_t t) {
  // No plug-ins means no chain block at all, not an empty one.
  if (plugins.empty()) return "";
  std::string out = "    <" + block + "\n      SHOW 0\n      LASTSEL 0\n      DOCKED 0\n";
  for (std::size_t p = 0; p < plugins.size(); ++p) {
    const GenPlugin& plug = plugins[p];
    out += std::string("      BYPASS ") + (plug.bypassed ? "1" : "0") + " " +
           (plug.offline ? "1" : "0") + " 0\n";
    if (plug.js) {
      out += "      <JS " + plug.file + " \"\"\n        ";
      // A slider line has 64 places, with "-" in those that have no value: js=1:0.5 gives "1 0.5"
      // and 62 dashes. Values after the 64th are left out.
      for (std::size_t k = 0; k < 64; ++k)
        out += (k == 0 ? "" : " ") +
               (k < plug.js_values.size() ? num(plug.js_values[k]) : std::string("-"));
      out += "\n      >\n";
    } else {
      out += "      <VST \"" + plug.name + "\" " + plug.file + " 0 \"\" 0<00000000> \"\"\n";
      // Bands given in a description become a real ReaEQ state; a plug-in without them gets no
      // lines from this step.
      if (!plug.eq_bands.empty()) {
        std::vector<stockplug::ReaEqBand> bands;
        for (const GenPlugin::EqBand& b : plug.eq_bands) {
          stockplug::ReaEqBand band;
          band.type = static_cast<std::uint32_t>(b.type);
          band.enabled = true;
          band.frequency = b.frequency;
          // The description gives decibels and the state takes a linear factor, so 6 dB is stored
          // as about 1.995.
          band.gain = gain_of(b.gain_db);
          band.width = b.width;
          bands.push_back(band);
        }
        const RppSection section = reaeq_section(reaeq_data(bands));
        // Each line of the built section is one base64 token, so its first word is the whole line.
        for (const auto& line : section.lines) out += "        " + line[0] + "\n";
      }
      if (!plug.comp.empty() || !plug.gate.empty()) {
        // One state is built, and the gate's values win if both lists are filled.
        const bool gate = !plug.gate.empty();
        const std::vector<double>& v = gate ? plug.gate : plug.comp;
        // Fields that are not set below stay 0, and the vector's length fixes the state's size, so
        // it must remain kFloats long.
        std::vector<float> f(reacomp_layout::kFloats, 0.0f);
        // Values missing at the end of a list read as 0, so a short list is allowed.
        auto at = [&](std::size_t k) { return k < v.size() ? v[k] : 0.0; };
        namespace comp = reacomp_layout::comp;
        namespace gt = reacomp_layout::gate;
        if (!gate) {
          // Values are scaled to the state's own ranges. The list -12:4:5:250 gives a threshold of
          // about 0.251, a ratio of (4 - 1) / 99 = 0.0303, an attack of 5 / 500 = 0.01 and a
          // release of 250 / 5000 = 0.05. A ratio of 1 is the zero of its range, so it should not
          // be less.
          f[comp::kThreshold] = static_cast<float>(gain_of(at(0)));
          f[comp::kRatio] = static_cast<float>((at(1) - 1) / 99);
          f[comp::kAttack] = static_cast<float>(at(2) / 500);
          f[comp::kRelease] = static_cast<float>(at(3) / 5000);
          f[comp::kDetectorLowPass] = 1;
          f[comp::kWet] = 1;
          f[comp::kLast] = 0.25f;
        } else {
          // The gate's list has no ratio, so its order is threshold, attack, release, hold:
          // -20:5:250:100 gives 0.1, 0.01, 0.05 and 0.1.
          f[gt::kThreshold] = static_cast<float>(gain_of(at(0)));
          f[gt::kAttack] = static_cast<float>(at(1) / 500);
          f[gt::kRelease] = static_cast<float>(at(2) / 5000);
          f[gt::kHold] = static_cast<float>(at(3) / 1000);
          f[gt::kDetectorLowPass] = 1;
          f[gt::kWet] = 1;
          f[gt::kHysteresis] = 1;
          f[gt::kLast] = 0.543307f;
        }
        std::string data(reacomp_layout::kMagic, 8);
        // Each float goes in by its bit pattern, low byte first, so the state is the same on any
        // host.
        for (const float x : f) data += compat::pack_u32_le(std::bit_cast<std::uint32_t>(x));
        // The same helper that wraps a ReaEQ state into lines is used for this one.
        const RppSection section = reaeq_section(data);
        for (const auto& line : section.lines) out += "        " + line[0] + "\n";
      }
      // Raw state lines come after any built state, unchanged but for the indent.
      for (const std::string& line : plug.state) out += "        " + line + "\n";
      out += "      >\n";
    }
    out += "      FLOATPOS 0 0 0 0\n      FXID " + guid(t + 1, 0xf00 + p) + "\n";
    for (std::size_t e = 0; e < plug.envelopes.size(); ++e) {
      // A copy is changed, because the description keeps the parameter in the block field while
      // REAPER wants it after the word PARMENV: a block of "3" is written as "<PARMENV 3 0 1 0.5".
      // Without the swap the parameter would become the block's name.
      GenEnvelope env = plug.envelopes[e];
      const std::string parameter = env.block;
      env.block = "PARMENV";
      out += envelope_text(env, "      ", guid(t + 1, 0xd00 + p * 16 + e),
                           " " + parameter + " 0 1 0.5");
    }
    out += "      WAK 0 0\n";
  }
  return out + "    >\n";
}

std::string track_text(const ProjectSpec& spec, std::size_t t) {
  // Index t serves both for the ids and as the track's number that receives refer to, so tracks
  // have to be written in the order of spec.tracks.
  const GenTrack& track = spec.tracks[t];
  std::string out = "  <TRACK " + guid(t + 1, 0) + "\n    NAME \"" + track.name + "\"\n";
  // 16576 stands for a track without a colour; it lacks bit 24, which colour_number sets on a real
  // one.
  out += "    PEAKCOL " +
         (track.colour == kNoColour ? std::string("16576") : colour_number(track.colour)) + "\n";
  out += "    VOLPAN " + num(gain_of(track.volume_db)) + " " + num(track.pan) + " -1 " +
         num(track.pan_left) + " " + num(track.pan_right) + "\n";
  // A negative pan mode or pan law, and a width of 1, mean "not given", and their lines are left
  // out so that REAPER's defaults hold.
  if (track.pan_mode >= 0) out += "    PANMODE " + std::to_string(track.pan_mode) + "\n";
  if (track.width != 1) out += "    WIDTH " + num(track.width) + "\n";
  if (track.pan_law >= 0) out += "    PANLAW " + num(track.pan_law) + "\n";
  out += std::string("    MUTESOLO ") + (track.muted ? "1" : "0") + " 0 " +
         (track.solo_safe ? "1" : "0") + "\n";
  // A positive folder value opens a folder; a negative one closes that many levels after this
  // track, so -2 writes "ISBUS 2 -2". The values of a project have to balance for the folders to
  // nest as meant.
  if (track.folder > 0)
    out += "    ISBUS 1 1\n";
  else if (track.folder < 0)
    out += "    ISBUS 2 " + std::to_string(track.folder) + "\n";
  else
    out += "    ISBUS 0 0\n";
  // The same id as in the TRACK line above, as both name this track.
  out += "    TRACKID " + guid(t + 1, 0) + "\n";
  // REAPER's tracks have two channels unless told otherwise, so mono and stereo get no line; a
  // mono track differs only in the WAV files made for it.
  if (track.channels > 2) out += "    NCHAN " + std::to_string(track.channels) + "\n";
  // Fixed item lanes: lane 0 plays, the others are kept.
  int lanes = 1;
  // The highest lane in use fixes the count: items in lanes 0 and 2 give 3. An item without a lane
  // has a negative number and leaves the count at 1 or more.
  for (const GenItem& item : track.items) lanes = std::max(lanes, item.lane + 1);
  if (track.fixed_lanes)
    out += "    FREEMODE 2\n    ITEMLANES " + std::to_string(lanes) + "\n    LANESOLO 1\n";
  if (!track.main_send) out += "    MAINSEND 0 0\n";
  // Hardware output 0 is a real one, so "none" has to be negative.
  if (track.hardware_output >= 0)
    out += "    HWOUT " + std::to_string(track.hardware_output) + " 0 1 0 0 0 0 -1:U -1\n";
  for (std::size_t k = 0; k < track.receives.size(); ++k) {
    const GenReceive& r = track.receives[k];
    // The source track is written as an index from 0; describe has already taken 1 off the number
    // in the text.
    out += "    AUXRECV " + std::to_string(r.from) + " " + std::to_string(r.mode) + " " +
           num(gain_of(r.volume_db)) + " " + num(r.pan) + " " + (r.muted ? "1" : "0") +
           " 0 0 0 0 -1:U 0 -1 ''\n";
    // Send envelopes must follow their AUXRECV line directly, since their blocks do not say which
    // receive they belong to.
    for (std::size_t e = 0; e < r.envelopes.size(); ++e)
      out += envelope_text(r.envelopes[e], "    ", guid(t + 1, 0xc00 + k * 16 + e));
  }
  for (std::size_t e = 0; e < track.envelopes.size(); ++e)
    out += envelope_text(track.envelopes[e], "    ", guid(t + 1, 0xe00 + e));
  // The chain goes before the items, and its plug-ins share the track's index in their ids.
  out += chain_text(track.plugins, "FXCHAIN", t);
  for (std::size_t i = 0; i < track.items.size(); ++i) out += item_text(spec, track, t, i, lanes);
  return out + "  >\n";
}

// A tone of the channels, each channel a little apart, 16-bit.
std::string tone_wav(int channels, std::uint32_t rate, double seconds) {
  // Rounded up, so the file is never shorter than asked for: 0.00001 s at 48000 Hz gives one
  // frame, not none.
  const auto frames = static_cast<std::size_t>(std::ceil(seconds * rate));
  std::vector<std::int16_t> samples;
  samples.reserve(frames * static_cast<std::size_t>(channels));
  // Samples are interleaved, one of each channel per frame. The first channel has 220 Hz, the
  // second 275 Hz, and each further one 55 Hz more, so a swapped or lost channel can be told by
  // its pitch. The peak of 8000 is about a quarter of 16-bit full scale.
  for (std::size_t f = 0; f < frames; ++f)
    for (int c = 0; c < channels; ++c)
      samples.push_back(static_cast<std::int16_t>(
          8000 * std::sin(2 * M_PI * (220.0 + 55.0 * c) * static_cast<double>(f) / rate)));
  return wav_file(1, static_cast<std::uint32_t>(channels), rate, 16, pcm16(samples));
}

// The words of a description line: blanks separate them, a double-quoted word keeps its blanks
// and loses its quotes (also after "key=").
std::vector<std::string> words_of(std::string_view line) {
  // For example, item 0 2 name="Lead Vox" gives the four words item, 0, 2 and name=Lead Vox.
  std::vector<std::string> words;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    // Blanks at the line's end would otherwise add an empty word.
    if (i >= line.size()) break;
    std::string word;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') {
      if (line[i] == '"') {
        const std::size_t end = line.find('"', i + 1);
        // A quote that is never closed takes the rest of the line. The word goes on after the
        // closing quote until a blank, so quoted and plain parts can be joined.
        word += line.substr(i + 1, end == std::string_view::npos ? end : end - i - 1);
        i = end == std::string_view::npos ? line.size() : end + 1;
      } else {
        word += line[i++];
      }
    }
    // A pair of quotes with nothing between them still counts as a word, so an empty name can be
    // given.
    words.push_back(word);
  }
  return words;
}

double number_of(const std::string& text, const std::string& line) {
  try {
    std::size_t used = 0;
    const double v = std::stod(text, &used);
    // The whole text must be a number: "3x" parses as 3 with one character used of two, and falls
    // through to the failure below.
    if (used == text.size()) return v;
  } catch (const std::exception&) {
  }
  // A bad number fails the running test but does not stop it; the 0 lets the parser go on and
  // report further mistakes in the same description.
  ADD_FAILURE() << "not a number: '" << text << "' in: " << line;
  return 0;
}

std::uint32_t colour_of(const std::string& text, const std::string& line) {
  // The form is # and six hex digits, which is the 0xRRGGBB number that colour_number expects.
  if (text.size() == 7 && text[0] == '#')
    return static_cast<std::uint32_t>(std::stoul(text.substr(1), nullptr, 16));
  ADD_FAILURE() << "not a colour: '" << text << "' in: " << line;
  return kNoColour;
}

GenFade fade_of(const std::string& text, const std::string& line) {
  GenFade f;
  // The text is SECONDS[:SHAPE[:CURVATURE]]. With "0.5:2:0.3" the fade lasts 0.5 s with shape 2
  // and curvature 0.3; with "0.5" the other two keep their defaults.
  const std::size_t a = text.find(':');
  f.seconds = number_of(text.substr(0, a), line);
  if (a == std::string::npos) return f;
  const std::size_t b = text.find(':', a + 1);
  // With no second colon the shape runs to the end of the text, so npos itself is passed as the
  // length.
  f.shape = static_cast<int>(number_of(text.substr(a + 1, b == std::string::npos ? b : b - a - 1), line));
  if (b != std::string::npos) f.curvature = number_of(text.substr(b + 1), line);
  return f;
}

// The key and value of a "key=value" word; the value is empty for a word without "=".
std::pair<std::string, std::string> key_value(const std::string& word) {
  // The split is at the first "=", so a value may hold more of them, as base64 state text often
  // does.
  const std::size_t eq = word.find('=');
  if (eq == std::string::npos) return {word, ""};
  return {word.substr(0, eq), word.substr(eq + 1)};
}

}  // namespace

// Reads the text line by line. A line's first word chooses what it describes, and items, takes,
// envelopes, receives and plug-ins attach to the last track or item above them, so the order of
// lines matters. Mistakes are reported as test failures with the line's text, and reading
// continues.
ProjectSpec describe(std::string_view text) {
  ProjectSpec spec;
  std::size_t at = 0;
  // The test includes the end of the text, so a last line without a line break is read too; at
  // then moves past the end and the loop stops.
  while (at <= text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    const std::string line(text.substr(at, end - at));
    at = end + 1;
    const std::vector<std::string> w = words_of(line);
    // A line is a comment only when its first word starts with #; a # in a later word, as in
    // colour=#ff0000, is kept.
    if (w.empty() || w[0][0] == '#') continue;
    const std::string& kind = w[0];
    // These pointers are taken anew for each line, because adding a track or an item may move the
    // vectors' contents. They must not be used after a push_back to the vector they point into.
    GenTrack* track = spec.tracks.empty() ? nullptr : &spec.tracks.back();
    GenItem* item = track == nullptr || track->items.empty() ? nullptr : &track->items.back();
    // The count includes the kind itself, so need(2) asks for one argument. When it fails, the
    // line also reaches the last branch and is reported a second time there.
    auto need = [&](std::size_t n) {
      if (w.size() >= n) return true;
      ADD_FAILURE() << "too few words: " << line;
      return false;
    };
    if (kind == "rate" && need(2)) {
      spec.rate = static_cast<std::uint32_t>(number_of(w[1], line));
    } else if (kind == "bpm" && need(2)) {
      spec.bpm = number_of(w[1], line);
    } else if (kind == "tempo" && need(3)) {
      GenTempo t;
      t.position = number_of(w[1], line);
      t.bpm = number_of(w[2], line);
      // The words after the tempo may come in any order: "ramp", or a time signature such as 6/8.
      // A signature without a slash changes the numerator alone.
      for (std::size_t i = 3; i < w.size(); ++i) {
        if (w[i] == "ramp") {
          t.ramp = true;
          continue;
        }
        const std::size_t slash = w[i].find('/');
        t.numerator = static_cast<int>(number_of(w[i].substr(0, slash), line));
        if (slash != std::string::npos)
          t.denominator = static_cast<int>(number_of(w[i].substr(slash + 1), line));
      }
      spec.tempo.push_back(t);
    } else if ((kind == "marker" && need(3)) || (kind == "region" && need(4))) {
      const bool region = kind == "region";
      // A marker has no end, and -1 records that; project_text takes an entry for a region only
      // when its end lies after its position.
      GenMarker m{number_of(w[1], line), region ? number_of(w[2], line) : -1, w[region ? 3 : 2]};
      for (std::size_t i = region ? 4 : 3; i < w.size(); ++i) {
        const auto [key, value] = key_value(w[i]);
        if (key == "colour")
          m.colour = colour_of(value, line);
        else
          ADD_FAILURE() << "not a marker word: '" << w[i] << "' in: " << line;
      }
      spec.markers.push_back(m);
    } else if (kind == "notes") {
      // Each word becomes one line of the notes, so a line with blanks has to be quoted. Further
      // notes lines add to the same list.
      spec.notes.insert(spec.notes.end(), w.begin() + 1, w.end());
    } else if (kind == "master") {
      // Several master lines may be given; a later value replaces the earlier one.
      for (std::size_t i = 1; i < w.size(); ++i) {
        const auto [key, value] = key_value(w[i]);
        if (key == "volume")
          spec.master_volume_db = number_of(value, line);
        else if (key == "pan")
          spec.master_pan = number_of(value, line);
        else
          ADD_FAILURE() << "not a master word: '" << w[i] << "' in: " << line;
      }
    } else if (kind == "track" && need(2)) {
      GenTrack t;
      t.name = w[1];
      for (std::size_t i = 2; i < w.size(); ++i) {
        const auto [key, value] = key_value(w[i]);
        // The width is a bare word: mono, stereo, or a number with "ch", where "6ch" gives 6
        // channels.
        if (key == "mono") t.channels = 1;
        else if (key == "stereo") t.channels = 2;
        else if (key.size() > 2 && key.substr(key.size() - 2) == "ch")
          t.channels = static_cast<int>(number_of(key.substr(0, key.size() - 2), line));
        else if (key == "volume") t.volume_db = number_of(value, line);
        else if (key == "pan") t.pan = number_of(value, line);
        else if (key == "mute") t.muted = true;
        else if (key == "colour") t.colour = colour_of(value, line);
        else if (key == "folder") t.folder = static_cast<int>(number_of(value, line));
        else if (key == "lanes") t.fixed_lanes = true;
        else if (key == "panmode")
          t.pan_mode = static_cast<int>(number_of(value, line));
        else if (key == "width")
          t.width = number_of(value, line);
        else if (key == "panl")
          t.pan_left = number_of(value, line);
        else if (key == "panr")
          t.pan_right = number_of(value, line);
        else if (key == "panlaw")
          t.pan_law = number_of(value, line);
        else if (key == "solosafe")
          t.solo_safe = true;
        else if (key == "mainsend")
          t.main_send = number_of(value, line) != 0;
        else if (key == "hwout")
          t.hardware_output = static_cast<int>(number_of(value, line));
        else ADD_FAILURE() << "not a track word: '" << w[i] << "' in: " << line;
      }
      // From here on this is the last track, to which the following lines attach.
      spec.tracks.push_back(t);
    } else if ((kind == "item" || kind == "midi") && track != nullptr && need(3)) {
      // Both kinds share one set of words; the type of item is fixed by the line's first word, not
      // by the words after it.
      GenItem it;
      it.position = number_of(w[1], line);
      it.length = number_of(w[2], line);
      it.midi = kind == "midi";
      for (std::size_t i = 3; i < w.size(); ++i) {
        const auto [key, value] = key_value(w[i]);
        // The word "source" depends on the kind: for a MIDI item it is the source's length in
        // seconds, for an audio item the type written after "<SOURCE".
        if (key == "offset") it.offset = number_of(value, line);
        else if (key == "fadein") it.fade_in = fade_of(value, line);
        else if (key == "fadeout") it.fade_out = fade_of(value, line);
        else if (key == "volume") it.volume_db = number_of(value, line);
        else if (key == "mute") it.muted = true;
        else if (key == "colour") it.colour = colour_of(value, line);
        else if (key == "lane") it.lane = static_cast<int>(number_of(value, line));
        else if (key == "name") it.name = value;
        else if (key == "source" && it.midi)
          it.source_seconds = number_of(value, line);
        else if (key == "source") it.source = value;
        else if (key == "loop")
          it.loop = true;
        else if (key == "cc" || key == "bend" || key == "touch" || key == "sysex") {
          // Events are separated by commas: cc=0:7:100,480:7:64 sets controller 7 to 100 at tick 0
          // and to 64 at tick 480. A bend or touch is TICK:VALUE, and a sysex is TICK:HEX.
          std::size_t from = 0;
          while (from < value.size()) {
            std::size_t comma = value.find(',', from);
            if (comma == std::string::npos) comma = value.size();
            const std::string event = value.substr(from, comma - from);
            // Moved on before the event is checked, so that the continue for a bad one goes to the
            // next instead of repeating it.
            from = comma + 1;
            const std::size_t a = event.find(':');
            // The second colon is needed for a controller only, whose number stands between the
            // two.
            const std::size_t b = a == std::string::npos ? a : event.find(':', a + 1);
            if (a == std::string::npos || (key == "cc" && b == std::string::npos)) {
              ADD_FAILURE() << "not a " << key << " event: '" << event << "' in: " << line;
              continue;
            }
            // Ticks count from the source's start, 960 to a quarter note.
            const int tick = static_cast<int>(number_of(event.substr(0, a), line));
            if (key == "cc")
              it.controllers.push_back(
                  {tick, static_cast<int>(number_of(event.substr(a + 1, b - a - 1), line)),
                   static_cast<int>(number_of(event.substr(b + 1), line))});
            else if (key == "bend")
              it.bends.emplace_back(tick, static_cast<int>(number_of(event.substr(a + 1), line)));
            else if (key == "touch")
              it.touches.emplace_back(tick, static_cast<int>(number_of(event.substr(a + 1), line)));
            else
              it.sysex.emplace_back(tick, event.substr(a + 1));
          }
        } else if (key == "notes") {
          // Notes are split twice, by commas into notes and by colons into numbers: 0:480:60:100:2
          // starts at tick 0, lasts 480, and has pitch 60, velocity 100 and channel 2.
          std::size_t from = 0;
          while (from < value.size()) {
            std::size_t comma = value.find(',', from);
            if (comma == std::string::npos) comma = value.size();
            const std::string note = value.substr(from, comma - from);
            from = comma + 1;
            GenNote n;
            std::vector<double> parts;
            std::size_t p = 0;
            // The test lets an empty last part through, so a stray colon at the end is reported by
            // number_of rather than ignored.
            while (p <= note.size()) {
              std::size_t colon = note.find(':', p);
              if (colon == std::string::npos) colon = note.size();
              parts.push_back(number_of(note.substr(p, colon - p), line));
              p = colon + 1;
            }
            if (parts.size() != 4 && parts.size() != 5) {
              ADD_FAILURE() << "a note is START:LEN:PITCH:VEL[:CHANNEL]: " << line;
              continue;
            }
            // Without a fifth number the note keeps its default channel.
            if (parts.size() == 5) n.channel = static_cast<int>(parts[4]);
            n.start = static_cast<std::int64_t>(parts[0]);
            n.length = static_cast<std::int64_t>(parts[1]);
            n.pitch = static_cast<int>(parts[2]);
            n.velocity = static_cast<int>(parts[3]);
            it.notes.push_back(n);
          }
        } else {
          ADD_FAILURE() << "not an item word: '" << w[i] << "' in: " << line;
        }
      }
      track->items.push_back(it);
    } else if (kind == "take" && item != nullptr) {
      // The take is added after its words are read, so "active" stores the present count plus one,
      // which is its own place from 1: the first take line under an item gives 1, as item_text
      // expects.
      GenTake take;
      for (std::size_t i = 1; i < w.size(); ++i) {
        const auto [key, value] = key_value(w[i]);
        if (key == "name") take.name = value;
        else if (key == "offset") take.offset = number_of(value, line);
        else if (key == "volume") take.volume_db = number_of(value, line);
        else if (key == "active") item->active_take = static_cast<int>(item->takes.size() + 1);
        else ADD_FAILURE() << "not a take word: '" << w[i] << "' in: " << line;
      }
      item->takes.push_back(take);
    } else if (kind == "env" && track != nullptr && need(2)) {
      GenEnvelope e;
      e.block = w[1];
      for (std::size_t i = 2; i < w.size(); ++i) {
        const auto [key, value] = key_value(w[i]);
        // A point is TIME=VALUE, so the key is the time here. A word without "=" has an empty
        // value, which number_of reports.
        e.points.emplace_back(number_of(key, line), number_of(value, line));
      }
      track->envelopes.push_back(e);
    } else if (kind == "receive" && track != nullptr && need(2)) {
      GenReceive r;
      // Tracks count from 1 in the text and from 0 in the project, so "receive 2" refers to index
      // 1. The source may be a track that is described further down.
      r.from = static_cast<std::size_t>(number_of(w[1], line)) - 1;
      for (std::size_t i = 2; i < w.size(); ++i) {
        const auto [key, value] = key_value(w[i]);
        if (key == "volume") r.volume_db = number_of(value, line);
        else if (key == "pan")
          r.pan = number_of(value, line);
        else if (key == "mode")
          r.mode = static_cast<int>(number_of(value, line));
        else if (key == "mute")
          r.muted = true;
        else ADD_FAILURE() << "not a receive word: '" << w[i] << "' in: " << line;
      }
      track->receives.push_back(r);
    } else if ((kind == "sendenv" || kind == "plugenv") && track != nullptr && need(2)) {
      GenEnvelope e;
      e.block = w[1];
      for (std::size_t i = 2; i < w.size(); ++i) {
        const auto [key, value] = key_value(w[i]);
        e.points.emplace_back(number_of(key, line), number_of(value, line));
      }
      // The envelope goes to the last receive or plug-in of the last track. Plug-ins of the master
      // are not looked at, so a plugenv line after a masterplugin line still belongs to the track.
      if (kind == "sendenv" && !track->receives.empty())
        track->receives.back().envelopes.push_back(e);
      else if (kind == "plugenv" && !track->plugins.empty())
        track->plugins.back().envelopes.push_back(e);
      else
        ADD_FAILURE() << "no receive or plug-in before: " << line;
    } else if ((kind == "plugin" && track != nullptr && need(3)) ||
               (kind == "masterplugin" && need(3))) {
      GenPlugin p;
      p.name = w[1];
      p.file = w[2];
      for (std::size_t i = 3; i < w.size(); ++i) {
        const auto [key, value] = key_value(w[i]);
        // The word may be repeated, and each one adds a line of state in the order given.
        if (key == "state") p.state.push_back(value);
        else if (key == "bypass") p.bypassed = true;
        else if (key == "offline")
          p.offline = true;
        else if (key == "js") {
          p.js = true;
          // Values are separated by colons, in slider order. As from may equal the length, an
          // empty list still reaches number_of and is reported.
          for (std::size_t from = 0; from <= value.size();) {
            std::size_t colon = value.find(':', from);
            if (colon == std::string::npos) colon = value.size();
            p.js_values.push_back(number_of(value.substr(from, colon - from), line));
            from = colon + 1;
          }
        } else if (key == "comp" || key == "gate") {
          // The numbers are kept as written; chain_text scales them, in the order threshold,
          // ratio, attack, release for comp and threshold, attack, release, hold for gate.
          std::vector<double>& v = key == "comp" ? p.comp : p.gate;
          for (std::size_t from = 0; from <= value.size();) {
            std::size_t colon = value.find(':', from);
            if (colon == std::string::npos) colon = value.size();
            v.push_back(number_of(value.substr(from, colon - from), line));
            from = colon + 1;
          }
        } else if (key == "eq") {
          // Bands are separated by commas and their numbers by colons: eq=1:100:3:0.5,8:2000:-6:1
          // gives two bands, at 100 Hz with 3 dB and at 2000 Hz with -6 dB.
          for (std::size_t from = 0; from < value.size();) {
            std::size_t comma = value.find(',', from);
            if (comma == std::string::npos) comma = value.size();
            const std::string band = value.substr(from, comma - from);
            from = comma + 1;
            std::vector<double> parts;
            for (std::size_t q = 0; q <= band.size();) {
              std::size_t colon = band.find(':', q);
              if (colon == std::string::npos) colon = band.size();
              parts.push_back(number_of(band.substr(q, colon - q), line));
              q = colon + 1;
            }
            // A band with a missing or extra number is reported and left out, while the others are
            // kept.
            if (parts.size() != 4) {
              ADD_FAILURE() << "a band is TYPE:HZ:DB:WIDTH: " << line;
              continue;
            }
            p.eq_bands.push_back({static_cast<int>(parts[0]), parts[1], parts[2], parts[3]});
          }
        } else {
          ADD_FAILURE() << "not a plug-in word: '" << w[i] << "' in: " << line;
        }
      }
      (kind == "plugin" ? track->plugins : spec.master_plugins).push_back(p);
    } else {
      // Reached by unknown kinds, by kinds with too few words, and by lines that need a track or
      // an item when there is none yet.
      ADD_FAILURE() << "not a description line: " << line;
    }
  }
  return spec;
}

// The indices count from 0 and the name from 1, so (0, 1, 0) gives t1_i2_k1.wav. Both the project
// text and make_project take their names from here, which keeps each FILE line and its file on
// disk in step.
std::string take_file(std::size_t track, std::size_t item, std::size_t take) {
  return "t" + std::to_string(track + 1) + "_i" + std::to_string(item + 1) + "_k" +
         std::to_string(take + 1) + ".wav";
}

std::string project_text(const ProjectSpec& spec) {
  std::string out = "<REAPER_PROJECT 0.1 \"7.0/linux\" 1700000000\n  SAMPLERATE " +
                    std::to_string(spec.rate) + " 0 0\n  TEMPO " + num(spec.bpm) + " 4 4\n";
  // Without tempo changes the block is left out, and the TEMPO line above holds for the whole
  // project.
  if (!spec.tempo.empty()) {
    out += "  <TEMPOENVEX\n    ACT 1 -1\n";
    // The time signature is packed into one number, the denominator in the upper 16 bits: 6/8 is 6
    // + 8 * 65536 = 524294. The shape before it is 0 for a ramp to the next point and 1 for a
    // tempo that holds until then.
    for (const GenTempo& p : spec.tempo)
      out += "    PT " + num(p.position) + " " + num(p.bpm) + (p.ramp ? " 0 " : " 1 ") +
             std::to_string(p.numerator + (p.denominator << 16)) + " 0 1\n";
    out += "  >\n";
  }
  for (std::size_t m = 0; m < spec.markers.size(); ++m) {
    const GenMarker& marker = spec.markers[m];
    const bool region = marker.end > marker.position;
    const std::string colour =
        marker.colour == kNoColour ? std::string("0") : colour_number(marker.colour);
    // Markers and regions share one numbering by their place in the list.
    out += "  MARKER " + std::to_string(m + 1) + " " + num(marker.position) + " \"" + marker.name +
           "\" " + (region ? "1" : "0") + " " + colour + " 1 B " + guid(0xa00, m + 1) + " 0\n";
    // A region is two lines with the same number; the second gives the end and has an empty name.
    if (region) out += "  MARKER " + std::to_string(m + 1) + " " + num(marker.end) + " \"\" 1\n";
  }
  if (!spec.notes.empty()) {
    out += "  <NOTES 0 2\n";
    // The bar at the start sets the text off from REAPER's own tokens, so a note that is just ">"
    // does not close the block.
    for (const std::string& line : spec.notes) out += "    |" + line + "\n";
    out += "  >\n";
  }
  // Written only when the volume or pan differs from the default; 0 dB and centre need no line.
  if (spec.master_volume_db != 0 || spec.master_pan != 0)
    out += "  MASTER_VOLUME " + num(gain_of(spec.master_volume_db)) + " " + num(spec.master_pan) +
           " -1 -1 1\n";
  // 0x900 stands in for a track index, so that the master's ids start with 901 and stay apart from
  // those of the tracks in a project with fewer tracks than that.
  std::string master = chain_text(spec.master_plugins, "MASTERFXLIST", 0x900);
  // The master's chain stands at the project's level.
  for (std::size_t at = 0; at < master.size(); at = master.find('\n', at) + 1) {
    // Takes two blanks off the start of each line, since chain_text indents for a chain inside a
    // track. After a line break, at is the start of the next line, and at the text's end it equals
    // the size, which ends the loop.
    master.erase(at, 2);
    // With no further line break, find would give npos, and adding 1 would wrap round to 0 and
    // start over.
    if (master.find('\n', at) == std::string::npos) break;
  }
  out += master;
  for (std::size_t t = 0; t < spec.tracks.size(); ++t) out += track_text(spec, t);
  return out + ">\n";
}

// Writes the audio first and the project last into the same directory, as the FILE lines hold bare
// names. Files of the same name that are already there are to be expected when a directory is used
// twice.
fs::path make_project(const ProjectSpec& spec, const fs::path& dir, const std::string& name) {
  fs::create_directories(dir);
  for (std::size_t t = 0; t < spec.tracks.size(); ++t) {
    const GenTrack& track = spec.tracks[t];
    for (std::size_t i = 0; i < track.items.size(); ++i) {
      const GenItem& item = track.items[i];
      // MIDI items carry their events in the project text, so they need no file.
      if (item.midi) continue;
      // Every take's file runs a second past what the item plays of it.
      write_file(dir / take_file(t, i, 0),
                 tone_wav(track.channels, spec.rate, item.offset + item.length + 1));
      // Added takes have their own offsets, so their files differ in length: an offset of 3 s in
      // an item of 2 s needs 6 s of tone.
      for (std::size_t k = 0; k < item.takes.size(); ++k)
        write_file(dir / take_file(t, i, k + 1),
                   tone_wav(track.channels, spec.rate, item.takes[k].offset + item.length + 1));
    }
  }
  const fs::path path = dir / name;
  write_file(path, project_text(spec));
  // A missing file fails the test but does not stop it, and the path is returned either way.
  EXPECT_TRUE(fs::exists(path));
  return path;
}

}  // namespace korrin::testing
