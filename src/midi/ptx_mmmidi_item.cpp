// Module mmmidi_item: one REAPER MIDI item read into a planned clip.
#include "midi/ptx_mmmidi_item.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <deque>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <utility>

#include "record/ptx_colorscheme.h"
#include "record/ptx_notes.h"
#include "runtime/ptx_compat.h"
#include "runtime/ptx_sysutil.h"
#include "tracks/ptx_ptcolors.h"

namespace korrin {
namespace mmmidi {

namespace {

// Turns one REAPER MIDI item into a clip plan, or throws Omit so that this item alone is dropped.
// read_item reads the source form and the item's values, lets walk_source gather the events into a
// Walk in source ticks, and then scales, repeats, cuts and sorts them in Pro Tools ticks. The
// Walk's counter is the state the event readers share: deltas add up in it, so events must be
// visited in source order. Lines for the user go to the plan along the way, and the clip is
// appended last, so an item given up earlier leaves no clip.
__extension__ typedef unsigned __int128 U128;

constexpr std::int64_t kI64Max = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kTicksPerQuarter = 960000;
// A clip must end below this tick: 2^39 is about 572,662 quarter notes, or some 79.5 hours at 120
// BPM.
constexpr std::int64_t kClipEnd = std::int64_t{1} << 39;
// A clip's events lie at ticks from 0 to below 2^40 of its chunk, and its window begins below
// 2^40 - 10^12 there: the clip record holds the offset plus 10^12 in five bytes.
constexpr std::int64_t kChunkEnd = std::int64_t{1} << 40;
// This comes to 99,511,627,776 ticks, about 103,658 quarter notes into the source.
constexpr std::int64_t kOffsetEnd = kChunkEnd - 1000000000000;
// A delta of an event is a tick count below 2^31 either way.
constexpr double kDeltaBound = 2147483648.0;
// The most data bytes of one sysex message a chunk holds.
constexpr std::size_t kSysexMost = 65535;

// The kinds of events left out one by one, as the item's note counts them.
constexpr const char* kOutOfRange =
    "event(s) with a byte outside MIDI's range, and the note(s) they end";
constexpr const char* kNotHex =
    "event(s) with a byte that is not hexadecimal, and the note(s) they end";
constexpr const char* kBadDelta =
    "event(s) whose delta is not a number or is 2^31 ticks or more either way, and the note(s) "
    "they end";
constexpr const char* kPastChunk =
    "event(s) before the source's start or 2^40 Pro Tools ticks or more into it, where a clip "
    "holds no event, and the note(s) they end";
constexpr const char* kLongSysex =
    "sysex message(s) of more than the 65535 bytes a Pro Tools clip holds in one";
constexpr const char* kOther = "other event(s)";
// Serves as a key of left_kinds. read_item counts muted controllers under the same wording, so
// both add up in one entry; a change to one text alone would split the count.
constexpr const char* kMutedOther = "muted event(s) that are not notes";

// A value of the item or of its source that is no number this port reads costs that item
// alone: the other items of the project are planned.
[[noreturn]] void omit_value(std::string_view label, const std::string& why) {
  throw Omit{std::string(label) + ": a MIDI item with a value this port does not read (" + why +
             "): not written"};
}

// The token of the first line of the keyword, when it has one.
bool line_value(const RppSection& section, std::string_view keyword, std::string& value) {
  std::vector<std::string> args;
  // The value stays untouched when the keyword is missing or bare, which lets number_line preset
  // its fallback.
  if (!section.line_args(keyword, args) || args.empty()) return false;
  value = args.front();
  return true;
}

std::int64_t integer_of(std::string_view text, std::string_view what, std::string_view label) {
  try {
    // The number is truncated toward zero, and a Stop from either helper becomes an Omit, so a bad
    // value does not end the planning of the other items.
    return check_number(compat::number_or_stop(text, what), what);
  } catch (const Stop& e) {
    omit_value(label, e.message);
  }
}

double number_line(const RppSection& section, std::string_view keyword, const char* fallback,
                   std::string_view label) {
  std::string value = fallback;
  line_value(section, keyword, value);
  try {
    return compat::number_or_stop(value, keyword);
  } catch (const Stop& e) {
    omit_value(label, e.message);
  }
}

// Round half to even of a double that must lie in the 64-bit range.
std::int64_t round_ticks(double x, std::string_view what, std::string_view label) {
  try {
    // Called for its range guard alone; the truncated result is dropped, as the rounding below
    // works on x itself.
    check_number(x, what);
  } catch (const Stop& e) {
    omit_value(label, e.message);
  }
  return compat::round_half_even_int(x);
}

// The last source tick whose Pro Tools tick, floor(t * multiplier / divisor), lies below 2^40.
std::int64_t last_source_tick(std::uint64_t multiplier, std::uint64_t divisor) {
  // floor(t * m / d) is below 2^40 exactly when t * m is at most 2^40 * d - 1. With 960 ticks to
  // the quarter, m is 960,000 and d is 960, so the last tick is 1,099,511,627, which scales to
  // 1,099,511,627,000.
  const U128 most = (static_cast<U128>(kChunkEnd) * divisor - 1) / multiplier;
  return most > static_cast<U128>(kI64Max) ? kI64Max : static_cast<std::int64_t>(most);
}

// The delta of an event, when it is a number below 2^31 either way (truncated toward zero).
bool delta_of(const std::string& text, std::int64_t& out) {
  double delta = 0;
  if (!compat::parse_finite_float(text, delta) || !(std::fabs(delta) < kDeltaBound)) return false;
  out = static_cast<std::int64_t>(delta);
  return true;
}

// A note-on that waits for its end, with its start in source ticks.
struct Pending {
  std::int64_t start = 0;
  std::int64_t velocity = 0;
  bool muted = false;
};

// A muted controller event, held apart from the played ones because whether it can be kept depends
// on the clip's window, which is applied after the walk.
struct MutedController {
  std::int32_t kind = 0;
  std::int64_t number = 0;
  std::int64_t tick = 0;
  std::int64_t value = 0;
};

// What the event walk gathers, in source ticks.
struct Walk {
  // The running source tick. It may go below 0 or past last_tick and come back, since deltas can
  // be negative; its final value is the source's length.
  std::int64_t counter = 0;
  std::int64_t last_tick = 0;  // the last source tick a clip's events can hold
  // Open notes by (channel, key), oldest first, so that overlapping notes of one key are ended in
  // the order they began.
  std::map<std::pair<std::int64_t, std::int64_t>, std::deque<Pending>> pending;
  std::vector<MidiNote> notes;
  std::vector<MidiNote> muted_notes;
  std::map<std::pair<std::int32_t, std::int64_t>, std::vector<std::pair<std::int64_t, std::int64_t>>>
      controllers;
  std::vector<MutedController> muted_controllers;
  // (tick, program, channel) of the unmuted program changes.
  std::vector<std::tuple<std::int64_t, std::int64_t, std::int64_t>> programs;
  std::vector<SysexEvent> sysex;
  // Wording of a left-out kind to its count; the map's order fixes the order of the kinds in the
  // user's line.
  std::map<std::string, std::uint64_t> left_kinds;
  // Channels from 0 of the unmuted note-ons and controllers. Program changes do not add theirs.
  std::set<std::int64_t> channels;
  // Counted at the note-on, so muted notes that never end are included.
  std::uint64_t muted_note_ons = 0;

  // Whether an event at the counter's tick can stand in a clip's events.
  bool holds_counter() const { return counter >= 0 && counter <= last_tick; }
};

// The bytes of a base64 block, or empty when the text does not decode.
std::string decode_block(std::string_view text) {
  std::string out;
  std::string message;
  if (!compat::base64_decode_checked(text, false, out, message)) out.clear();
  return out;
}

// Reads one sysex or text block whose first argument is its delta; walk_source makes sure that
// argument exists.
void walk_block(const RppSection& block, Walk& walk) {
  std::int64_t delta = 0;
  if (!delta_of(block.args.front(), delta)) {
    ++walk.left_kinds[kBadDelta];
    return;
  }
  // The counter moves before the block is judged, because a left-out block still takes its time
  // and later deltas build on it.
  walk.counter = add_ticks(walk.counter, delta);
  if (block.name == "Xm" || block.name == "xm") {
    ++walk.left_kinds["muted sysex or text event(s)"];
    return;
  }
  std::string text;
  // The base64 text may be spread over lines and tokens, so it is joined before decoding.
  for (const std::vector<std::string>& line : block.lines)
    for (const std::string& token : line) text += token;
  const std::string bytes = decode_block(text);
  // A framed message has F0, at least one data byte below 0x80, and F7. F0 7E 7F 09 01 F7 passes,
  // and the four bytes between the frame bytes are stored.
  const bool framed = bytes.size() >= 3 && static_cast<unsigned char>(bytes.front()) == 0xF0 &&
                      static_cast<unsigned char>(bytes.back()) == 0xF7 &&
                      std::all_of(bytes.begin() + 1, bytes.end() - 1,
                                  [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  if (framed) {
    if (!walk.holds_counter()) {
      ++walk.left_kinds[kPastChunk];
    } else if (bytes.size() - 2 > kSysexMost) {
      ++walk.left_kinds[kLongSysex];
    } else {
      walk.sysex.push_back({walk.counter, bytes.substr(1, bytes.size() - 2)});
    }
  } else if (!bytes.empty() && static_cast<unsigned char>(bytes.front()) == 0xFF) {
    // 0xFF in front marks a text or meta event. A block that did not decode is empty and falls to
    // the last branch instead.
    ++walk.left_kinds["text or meta event(s)"];
  } else {
    ++walk.left_kinds["sysex event(s) of a form not taught"];
  }
}

// Ends the oldest open note of this channel and key. With note-ons at 0 and 100 and note-offs at
// 150 and 200, the notes are 0 to 150 and 100 to 200. A note-off with no open note does nothing.
void note_off(Walk& walk, std::int64_t channel, std::int64_t key, std::int64_t release) {
  const auto found = walk.pending.find({channel, key});
  if (found == walk.pending.end() || found->second.empty()) return;
  const Pending on = found->second.front();
  found->second.pop_front();
  // The duration can be zero or negative when deltas run backward; read_item tests for that after
  // scaling. The mute flag comes from the note-on, whatever the note-off's own flag says.
  const MidiNote note{on.start, key, sub_ticks(walk.counter, on.start), on.velocity, release};
  (on.muted ? walk.muted_notes : walk.notes).push_back(note);
}

// Reads one event line: its type, delta, status, first data byte and, when present, second data
// byte. The caller guarantees the first four tokens.
void walk_line(const std::vector<std::string>& line, Walk& walk) {
  std::int64_t status = 0;
  std::int64_t data1 = 0;
  std::int64_t data2 = 0;
  const auto hex = [](const std::string& t, std::int64_t& out) {
    return compat::parse_hex_int(t.data(), t.size(), out);
  };
  const bool head_read = hex(line[2], status) && hex(line[3], data1);
  // Events with one data byte may have no fifth token; data2 then stays 0 and the event still
  // counts as read.
  const bool bytes_read = head_read && (line.size() <= 4 || hex(line[4], data2));
  // An event that cannot be written is left out, and the rest of the item is kept. A note-off
  // among them whose status and key are read still ends its note, which is left out with it,
  // so that the next note of that key keeps its own end.
  const bool ends_note =
      head_read && data1 >= 0 && data1 <= 0x7F &&
      ((status >= 0x80 && status <= 0x8F) ||
       (bytes_read && status >= 0x90 && status <= 0x9F && data2 == 0));
  // Popping the note-on also keeps the note out of the count of notes that never end, so it is not
  // reported twice.
  const auto leave_out = [&](const char* kind) {
    if (ends_note) {
      const auto found = walk.pending.find({status & 0xF, data1});
      if (found != walk.pending.end() && !found->second.empty()) found->second.pop_front();
    }
    ++walk.left_kinds[kind];
  };
  // A delta that is not read moves nothing: the events after it keep their ticks.
  std::int64_t delta = 0;
  if (!delta_of(line[1], delta)) return leave_out(kBadDelta);
  // Added before the bytes are judged: if an unreadable event with delta 480 is followed by one
  // with delta 480, the second still stands at 960.
  walk.counter = add_ticks(walk.counter, delta);
  if (!bytes_read) return leave_out(kNotHex);
  if (status < 0 || status > 0xFF) return leave_out(kOutOfRange);

  const bool muted = line[0] == "Em" || line[0] == "em";
  // The high four bits give the kind and the low four the channel from 0: status 0x93 is a note-on
  // on channel 3, shown to the user as 4.
  const std::int64_t kind = status >> 4;
  const std::int64_t channel = status & 0xF;
  // Events left out for their kind are counted under that kind whatever their data bytes.
  if (kind == 0xB && data1 == 123) return;
  // A signed byte text can give a negative velocity; such a note-on opens no note.
  if (kind == 0x9 && data2 < 0) {
    ++walk.left_kinds[muted ? kMutedOther : kOther];
    return;
  }
  // Past this test a muted event is a note-off, note-on, control change, channel pressure or pitch
  // bend, which the muted branch below relies on.
  if (muted && kind != 0x8 && kind != 0x9 && kind != 0xB && kind != 0xD && kind != 0xE) {
    ++walk.left_kinds[kMutedOther];
    return;
  }
  if (!muted && kind == 0xA) {
    ++walk.left_kinds["polyphonic aftertouch"];
    return;
  }
  // What remains unmuted after this is a note event, control change, program change, channel
  // pressure or pitch bend, so the default of the switch can only be pitch bend.
  if (!muted && (kind < 0x8 || kind == 0xF)) {
    ++walk.left_kinds[kOther];
    return;
  }
  // A data byte past seven bits is no MIDI event; nor is one at a tick a clip does not hold.
  if (data1 < 0 || data1 > 0x7F || data2 < 0 || data2 > 0x7F) return leave_out(kOutOfRange);
  if (!walk.holds_counter()) return leave_out(kPastChunk);

  const std::int64_t t = walk.counter;
  const auto bend = [&] {
    // data2 holds the high seven bits and 8192 is the centre: bytes 00 40 give 64 * 128 - 8192 =
    // 0. Bytes 00 00 wrap in unsigned arithmetic and come back as -8192 through the signed cast.
    const std::uint64_t v = (static_cast<std::uint64_t>(data2) << 7) | static_cast<std::uint64_t>(data1);
    return static_cast<std::int64_t>(v - 8192);
  };
  // A note-on of velocity 0 is a note-off. This stands before the muted branch, so a muted
  // note-off ends its note too. A release velocity that is absent or 0 is stored as 64.
  if (kind == 0x8 || (kind == 0x9 && data2 == 0)) {
    note_off(walk, channel, data1, kind == 0x8 && data2 != 0 ? data2 : 64);
    return;
  }
  if (muted) {
    if (kind == 0x9) {
      walk.pending[{channel, data1}].push_back({t, data2, true});
      ++walk.muted_note_ons;
    } else if (kind == 0xB) {
      walk.muted_controllers.push_back({2, data1, t, data2});
    } else if (kind == 0xD) {
      // Channel pressure carries its value in the first data byte and has no controller number,
      // hence the 0.
      walk.muted_controllers.push_back({4, 0, t, data1});
    } else {
      walk.muted_controllers.push_back({1, 0, t, bend()});
    }
    return;
  }
  switch (kind) {
    case 0x9:
      walk.pending[{channel, data1}].push_back({t, data2, false});
      walk.channels.insert(channel);
      break;
    case 0xB:
      // The key holds no channel, so the same controller on several channels shares one stream.
      walk.controllers[{2, data1}].emplace_back(t, data2);
      walk.channels.insert(channel);
      break;
    case 0xC:
      walk.programs.emplace_back(t, data1, channel);
      break;
    case 0xD:
      walk.controllers[{4, 0}].emplace_back(t, data1);
      walk.channels.insert(channel);
      break;
    default:  // 0xE
      walk.controllers[{1, 0}].emplace_back(t, bend());
      walk.channels.insert(channel);
      break;
  }
}

// Follows the source's order list, in which event lines and nested blocks are interleaved; reading
// all lines first and the blocks afterwards would put the deltas together wrongly.
void walk_source(const std::vector<RppSection>& sections, const RppSection& source, Walk& walk) {
  for (const RppOrder& entry : source.order) {
    if (entry.kind == 'K') {
      if (entry.index < 0 || static_cast<std::size_t>(entry.index) >= sections.size()) continue;
      // A 'K' entry indexes the full section list, while the other entries index the source's own
      // lines.
      const RppSection& block = sections[static_cast<std::size_t>(entry.index)];
      const bool sysex_block =
          block.name == "X" || block.name == "x" || block.name == "Xm" || block.name == "xm";
      if (sysex_block && !block.args.empty()) walk_block(block, walk);
      continue;
    }
    if (entry.index < 0 || static_cast<std::size_t>(entry.index) >= source.lines.size()) continue;
    const std::vector<std::string>& line = source.lines[static_cast<std::size_t>(entry.index)];
    // walk_line reads tokens 0 to 3 without a check of its own.
    if (line.size() < 4) continue;
    if (line[0] == "E" || line[0] == "e" || line[0] == "Em" || line[0] == "em")
      walk_line(line, walk);
  }
}

std::string count(std::uint64_t n) { return compat::str_u64(n); }

// A note with its ticks scaled: s and e the scaled start and end.
struct Scaled {
  std::int64_t s = 0;
  std::int64_t e = 0;
  // Points into the sorted note list of read_item, which must not change while this is in use.
  const MidiNote* note = nullptr;
};

}  // namespace

// Plans one item. The order matters: rate and offset fix the tick scale and the window, the walk
// needs the last tick that scale allows, and the loop decision needs the walk's final counter.
void read_item(const std::vector<RppSection>& sections, MidiPlan& plan, const TempoPlan& tempo,
               std::vector<MidiClipPlan>& clips, const TrackColour& track_colour,
               const RppSection& item, const RppSection& source, std::string_view label_view,
               std::string_view name, std::uint64_t item_index) {
  const std::string label(label_view);
  // Leaves by exception, so the code after each omit call can rely on the refused case being gone.
  const auto omit = [&](const std::string& why) { throw Omit{label + why}; };

  // Source form and the item's lines.
  std::vector<std::string> hasdata;
  if (!source.line_args("HASDATA", hasdata) || hasdata.size() < 3 || hasdata[0] != "1" ||
      hasdata[2] != "QN")
    omit(": a MIDI source that is not 'HASDATA 1 n QN' (a pooled source or one in a file was "
         "not taught)");
  const std::int64_t tpq = integer_of(hasdata[1], "HASDATA", label);
  // The quarter's tick count becomes a factor of the divisor of the scaling, so it must be at
  // least 1.
  if (tpq < 1) omit(": a MIDI source of " + compat::str_i64(tpq) + " ticks to the quarter note");
  std::string value;
  if (line_value(source, "IGNTEMPO", value) && integer_of(value, "IGNTEMPO", label) != 0)
    omit(": a MIDI item that ignores the project tempo (IGNTEMPO): not taught");

  MidiClipPlan clip;
  clip.name = std::string(name);
  clip.label = label;
  clip.item_index = item_index;
  clip.muted = line_value(item, "MUTE", value) && integer_of(value, "MUTE", label) != 0;
  const double position = number_line(item, "POSITION", "0", label);
  const double item_length = number_line(item, "LENGTH", "0", label);
  const double soffs = number_line(item, "SOFFS", "0", label);
  const double rate = number_line(item, "PLAYRATE", "1", label);
  clip.position = position;

  // The play rate as a fraction num / den.
  std::int64_t num = 1;
  std::int64_t den = 1;
  // A rate within 1e-9 of 1 counts as 1, and num and den keep their 1.
  bool rate_one = std::fabs(rate - 1.0) <= 1e-9;
  if (!rate_one) {
    if (rate <= 0) omit(": a MIDI item with a play rate (" + compat::repr_float(rate) + "): not taught");
    if (!compat::float_ratio(rate, num, den))
      omit(": a MIDI item with a play rate (" + compat::repr_float(rate) +
           ") this port does not hold as a fraction");
    if (num == 1 && den == 1) {
      rate_one = true;
    } else if (den > kI64Max / kTicksPerQuarter || (num != 1 && tpq > kI64Max / num)) {
      // The limits tested here keep den * 960,000 and tpq * num, formed below, within 64 signed
      // bits.
      omit(": a MIDI source this port does not hold the ticks of");
    }
  }
  // Source ticks scale by den * 960,000 / (tpq * num). At rate 3/2 and 960 ticks to the quarter
  // that is 1,920,000 / 2,880, so tick 960 lands on 640,000, two thirds of a quarter note.
  const std::uint64_t multiplier = static_cast<std::uint64_t>(den * kTicksPerQuarter);
  const std::uint64_t divisor = static_cast<std::uint64_t>(tpq * num);
  // Applied to absolute ticks and not to deltas, so that rounding does not build up along the
  // source.
  const auto scale = [&](std::int64_t t) { return check_tick(t, multiplier, divisor); };

  // Start offset.
  if (soffs < -1e-9)
    omit(": a MIDI item with a negative start offset (" + compat::repr_float(soffs) +
         " s): not taught");
  // An offset of a nanosecond or less either way counts as none.
  if (soffs > 1e-9) {
    const double qa = tempo.quarters_at(position + soffs);
    const double qb = tempo.quarters_at(position);
    // The tempo of the last segment that starts at or before the item, or 120 when there is none.
    double bpm = 120.0;
    for (std::size_t i = 0; i < tempo.segment_seconds.size() && i < tempo.segment_bpm.size(); ++i)
      if (tempo.segment_seconds[i] <= position + 1e-12) bpm = tempo.segment_bpm[i];
    // At one steady tempo both ways of counting agree: 1.5 s at 120 BPM is 3 quarter notes. A
    // larger gap than 1e-6 means the tempo changes along the offset.
    if (std::fabs((qa - qb) - bpm * soffs / 60.0) > 1e-6)
      omit(": a MIDI item with a start offset of " + compat::repr_float(soffs) +
           " s that lies across a tempo change: which tempo REAPER reads the offset at there "
           "was not measured");
    // Divided by the play rate to match the scaled events: 3 quarter notes at rate 3/2 give an
    // offset of 1,920,000 ticks.
    clip.offset = round_ticks((qa - qb) * 960000.0 / (static_cast<double>(num) / static_cast<double>(den)),
                              "SOFFS", label);
  }

  // Window.
  if (item_length <= 0 || position < 0)
    omit(": a MIDI item of length " + compat::repr_float(item_length) + " at " +
         compat::repr_float(position));
  clip.start = round_ticks(tempo.quarters_at(position) * 960000.0, "POSITION", label);
  // The end is rounded as a place of its own and the length is the difference. At a steady 120 BPM
  // from 0, an item at 1 s of 0.5 s runs from 1,920,000 to 2,880,000, so its length is 960,000.
  clip.length =
      sub_ticks(round_ticks(tempo.quarters_at(position + item_length) * 960000.0, "LENGTH", label),
                clip.start);
  if (clip.length < 1) omit(": a MIDI item shorter than a tick");
  // Comparing with the bound less the length tests the clip's end without forming a sum that could
  // overflow.
  if (clip.start >= kClipEnd - clip.length)
    omit(": a MIDI item " + compat::format_fixed(position / 3600.0, 0) +
         " hours into the project, beyond the place a Pro Tools clip can hold");
  if (clip.offset >= kOffsetEnd)
    omit(": a MIDI item that starts " +
         compat::format_fixed(static_cast<double>(clip.offset) / 960000.0, 4) +
         " quarter notes into its source (start offset " + compat::repr_float(soffs) +
         " s), beyond the place a Pro Tools clip can begin in its events");
  const std::int64_t offset = clip.offset;
  // The window's end in the source frame: the clip plays ticks from offset up to, but not
  // including, span.
  const std::int64_t span = add_ticks(offset, clip.length);

  // Events.
  Walk walk;
  // Must be set before the walk, as holds_counter tests each event against it.
  walk.last_tick = last_source_tick(multiplier, divisor);
  walk_source(sections, source, walk);

  // Source length and loop. A source that ends past what a clip holds (or before its start)
  // does not loop, as the span is shorter; its length is not scaled then.
  const std::int64_t source_length = walk.counter > walk.last_tick    ? kChunkEnd
                                     : walk.counter < -walk.last_tick ? -kChunkEnd
                                                                      : scale(walk.counter);
  bool loops = false;
  // A source one tick short of the window is taken as rounding and not as a loop. The test for a
  // positive length also keeps the divisions below from dividing by zero.
  if (source_length > 0 && source_length < span - 1) {
    // An item without a LOOP line loops.
    loops = !line_value(item, "LOOP", value) || integer_of(value, "LOOP", label) != 0;
  }
  if (!rate_one) {
    if (loops)
      omit(": a LOOPED MIDI item with a play rate (" + compat::repr_float(rate) +
           "): what REAPER plays was not measured");
    plan.notes.push_back(tag_note(label + ": a MIDI item at play rate " + compat::repr_float(rate) +
                                      ": every event is written at its place in the item as "
                                      "REAPER plays it (measured)",
                                  kNoteFaithful));
  }
  std::uint64_t passes = 1;
  if (loops) {
    // Rounded up, so a partial last pass counts: a source of 3,840,000 ticks in a span of
    // 9,600,000 plays 3 times.
    passes = static_cast<std::uint64_t>(span / source_length + (span % source_length != 0 ? 1 : 0));
    std::uint64_t events = walk.notes.size() + walk.sysex.size();
    for (const auto& [key, list] : walk.controllers) events += list.size();
    // An empty source still costs one event a pass. The pass count is tested by itself as well,
    // because a source of a few ticks can give a huge one.
    const std::uint64_t cost = passes * std::max<std::uint64_t>(events, 1);
    if (passes > kLoopEventBudget || cost > kLoopEventBudget)
      omit(": a looped MIDI item whose source of " +
           compat::format_fixed(static_cast<double>(source_length) / 960000.0, 4) +
           " quarter notes plays " + count(passes) + " time(s) in the item, " +
           count(passes > kLoopEventBudget ? passes : cost) +
           " events in all, past the " + count(kLoopEventBudget) +
           " this port writes for one item: not written");
    plan.notes.push_back(tag_note(
        label + ": a looped MIDI item: its source of " +
            compat::format_fixed(static_cast<double>(source_length) / 960000.0, 4) +
            " quarter notes plays " + count(passes) +
            " time(s) in the item, written as one clip that holds every pass (measured against "
            "REAPER's own glue)",
        kNoteFaithful));
  }

  // Notes.
  std::vector<MidiNote> sorted_notes = walk.notes;
  // The walk stored the notes in the order they ended; from here they go by start.
  std::sort(sorted_notes.begin(), sorted_notes.end());
  std::vector<Scaled> scaled;
  scaled.reserve(sorted_notes.size());
  // Start and end were both at ticks holds_counter accepted, so both scale to below 2^40.
  for (const MidiNote& n : sorted_notes)
    scaled.push_back({scale(n.start), scale(add_ticks(n.start, n.duration)), &n});
  std::vector<MidiNote> placed;
  // Notes kept in the clip's events though REAPER does not play them: those after the item's end
  // and the muted ones.
  std::vector<MidiNote> retained;
  std::uint64_t unmuted_after = 0;
  std::uint64_t notes_left_out = 0;
  std::uint64_t notes_cut = 0;
  std::uint64_t begin_before = 0;
  // Set by an unmuted note, a controller event or a sysex message that starts in the window; if it
  // stays false the item is omitted further down.
  bool starts_inside = false;
  for (std::uint64_t p = 0; p < passes; ++p) {
    // An item that does not loop makes a single pass with no shift, so one loop body serves both
    // cases.
    const std::int64_t shift = static_cast<std::int64_t>(p) * (loops ? source_length : 0);
    for (const Scaled& sc : scaled) {
      std::int64_t s = sc.s;
      std::int64_t e = sc.e;
      const MidiNote& n = *sc.note;
      if (loops) {
        if (s >= source_length || shift + s >= span) continue;
        // A note ends with its pass: in a source of 960,000 ticks, a note from 900,000 to
        // 1,000,000 is cut at 960,000.
        e = std::min(e, source_length);
      } else if (s >= span) {
        // A note past the end of an unlooped item keeps its full length, as it lies wholly outside
        // the clip.
        if (s < e) {
          retained.push_back({s, n.key, e - s, n.velocity, n.release});
          ++unmuted_after;
        } else {
          ++notes_left_out;
        }
        continue;
      }
      if (s < e) {
        const std::int64_t t0 = shift + s;
        std::int64_t t1 = shift + e;
        if (t1 > span) {
          t1 = span;
          ++notes_cut;
        }
        // With an offset of 960,000, a note from 900,000 to 1,000,000 is counted here. It still
        // goes into the events, though the clip will not sound it.
        if (t0 < offset && t1 > offset) ++begin_before;
        if (t0 >= offset && t0 < span) starts_inside = true;
        placed.push_back({t0, n.key, t1 - t0, n.velocity, n.release});
      } else if (!loops) {
        ++notes_left_out;
      }
    }
  }

  // Muted notes, kept in the events of an item that does not loop.
  std::uint64_t muted_outside = 0;
  std::uint64_t muted_inside = 0;
  if (!loops) {
    std::vector<MidiNote> muted = walk.muted_notes;
    std::sort(muted.begin(), muted.end());
    for (const MidiNote& n : muted) {
      const std::int64_t s = scale(n.start);
      std::int64_t e = scale(add_ticks(n.start, n.duration));
      // Notes with no length left after scaling are dropped without a count.
      if (s >= e) continue;
      if (s < offset || s >= span) {
        ++muted_outside;
      } else {
        // Only a muted note that starts inside the window is cut at its end; one outside keeps its
        // length.
        e = std::min(e, span);
        ++muted_inside;
      }
      const MidiNote kept{s, n.key, e - s, n.velocity, n.release};
      retained.push_back(kept);
      // The same record goes into both lists after the cut, so each muted note has an equal entry
      // in clip.notes.
      clip.muted_notes.push_back(kept);
    }
  }
  placed.insert(placed.end(), retained.begin(), retained.end());
  // The passes and the kept notes were appended one group after another, so the whole list is
  // sorted again.
  std::sort(placed.begin(), placed.end());
  std::sort(clip.muted_notes.begin(), clip.muted_notes.end());
  clip.notes = std::move(placed);

  // Controller streams: a muted event outside the window of an item that does not loop stands
  // ahead of the stream's own events, so that the played value wins at a shared tick.
  std::map<std::pair<std::int32_t, std::int64_t>, std::vector<std::pair<std::int64_t, std::int64_t>>>
      streams;
  for (const MutedController& m : walk.muted_controllers) {
    const std::int64_t t = scale(m.tick);
    // A muted value is kept only where the clip does not play. In a looped item none is kept.
    if (loops || (t >= offset && t < span)) {
      ++walk.left_kinds["muted event(s) that are not notes"];
      continue;
    }
    streams[{m.kind, m.number}].emplace_back(t, m.value);
  }
  for (const auto& [key, list] : walk.controllers) {
    // Played events are appended behind any muted ones already in the stream; swapping these two
    // loops would let a muted value win a shared tick.
    std::vector<std::pair<std::int64_t, std::int64_t>>& out = streams[key];
    for (const auto& [tick, v] : list) out.emplace_back(scale(tick), v);
  }
  for (const auto& [key, list] : streams) {
    // Keyed by tick, so the events come out ascending with one value each: 10 and then 20 at the
    // same tick leaves 20.
    std::map<std::int64_t, std::int64_t> at;
    for (std::uint64_t p = 0; p < passes; ++p) {
      const std::int64_t shift = static_cast<std::int64_t>(p) * (loops ? source_length : 0);
      for (const auto& [t, v] : list) {
        if (loops && (t >= source_length || shift + t >= span)) continue;
        at[shift + t] = v;
      }
    }
    if (at.empty()) continue;
    ControllerStream stream{key.first, key.second, {}};
    stream.events.assign(at.begin(), at.end());
    // Muted events in a stream lie outside the window by now, so they cannot make the item count
    // as having content.
    for (const auto& [t, v] : stream.events)
      if (t >= offset && t < span) starts_inside = true;
    clip.controllers.push_back(std::move(stream));
  }

  // Sysex.
  std::vector<std::pair<std::int64_t, const SysexEvent*>> sysex_scaled;
  // Holds pointers into walk.sysex, which stays unchanged until the messages are copied.
  for (const SysexEvent& x : walk.sysex) sysex_scaled.emplace_back(scale(x.tick), &x);
  for (std::uint64_t p = 0; p < passes; ++p) {
    const std::int64_t shift = static_cast<std::int64_t>(p) * (loops ? source_length : 0);
    for (const auto& [t, x] : sysex_scaled) {
      // Messages ahead of the offset are kept in the events; those at or after the window's end
      // are not.
      if (t >= span - shift || (loops && t >= source_length)) continue;
      clip.sysex.push_back({t + shift, x->bytes});
      if (t + shift >= offset) starts_inside = true;
    }
  }
  std::sort(clip.sysex.begin(), clip.sysex.end());
  // Without a loop the one pass can only drop messages past the end, so the difference in size is
  // their number.
  if (!loops && clip.sysex.size() < walk.sysex.size())
    plan.notes.push_back(tag_note(label + ": MIDI item: " +
                                      count(walk.sysex.size() - clip.sysex.size()) +
                                      " sysex message(s) after the item's end are left out",
                                  kNoteSilent));

  if (offset != 0)
    plan.notes.push_back(tag_note(
        label + ": MIDI item: it starts " +
            compat::format_fixed(static_cast<double>(offset) / 960000.0, 4) +
            " quarter notes into its source (start offset " + compat::repr_float(soffs) +
            " s): written as a clip that begins that far into its events",
        kNoteFaithful));
  if (begin_before != 0)
    plan.left_out.push_back(tag_note(label + ": MIDI item: " + count(begin_before) +
                                         " note(s) begin before the item's start and run into "
                                         "it; Pro Tools does not play a note whose start lies "
                                         "outside the clip",
                                     kNoteDifferently));

  std::uint64_t other_events = 0;
  for (const auto& [text, n] : walk.left_kinds) other_events += n;
  // Program changes, muted notes and notes that merely run into the window do not count as content
  // here.
  if (!starts_inside)
    omit(": a MIDI item with nothing that starts inside it (" + count(other_events) +
         " event(s) of other kinds): not written");

  if (!walk.left_kinds.empty()) {
    std::vector<std::string> kinds;
    for (const auto& [text, n] : walk.left_kinds) kinds.push_back(count(n) + " " + text);
    plan.left_out.push_back(label + ": MIDI item: " + compat::join(kinds, ", ") + " (not written)");
  }
  if (!loops) {
    // Both groups were kept in retained; the muted notes before the window are in the muted count.
    const std::uint64_t outside = unmuted_after + muted_outside;
    if (outside != 0)
      plan.notes.push_back(tag_note(label + ": MIDI item: " + count(outside) +
                                        " note(s) that REAPER does not play, " +
                                        count(muted_outside) + " of them muted and " +
                                        count(unmuted_after) +
                                        " after the item's end, are kept in the clip's events "
                                        "outside the clip",
                                    kNoteSilent));
    if (muted_inside != 0)
      plan.notes.push_back(tag_note(label + ": MIDI item: " + count(muted_inside) +
                                        " muted note(s) inside the item written MUTED",
                                    kNoteFaithful));
  } else if (walk.muted_note_ons != 0) {
    plan.left_out.push_back(label + ": MIDI item: " + count(walk.muted_note_ons) +
                            " muted note(s), left out (REAPER does not play them)");
  }
  if (notes_left_out != 0 || notes_cut != 0)
    plan.notes.push_back(tag_note(label + ": MIDI item: " + count(notes_left_out) +
                                      " note(s) that start after the item's end are left out and " +
                                      count(notes_cut) + " that run past it end with it",
                                  kNoteSilent));
  // Nothing is said when the events are all on channel 0, which the user sees as channel 1.
  if (walk.channels.size() >= 2 || (walk.channels.size() == 1 && *walk.channels.begin() != 0)) {
    std::vector<std::string> shown;
    for (std::int64_t c : walk.channels) shown.push_back(compat::str_i64(c + 1));
    plan.left_out.push_back(
        label + ": MIDI item: its notes and controllers are on channel(s) " +
        compat::join(shown, ", ") +
        "; a Pro Tools MIDI event holds no channel (the track's output does), so the channel is "
        "not written" +
        (walk.channels.size() >= 2 ? " and events of several channels are on one" : ""));
  }
  // What is still pending after the walk had no note-off; the muted ones among them are not
  // counted.
  std::uint64_t unended = 0;
  for (const auto& [key, list] : walk.pending)
    for (const Pending& on : list) unended += on.muted ? 0 : 1;
  if (unended != 0)
    plan.notes.push_back(label + ": MIDI item: " + count(unended) +
                         " note(s) that never end in the source are left out");

  // Colour.
  if (line_value(item, "COLOR", value)) {
    std::string scheme;
    sysutil::env_value("FALTRIX_CLIPCOLORS", scheme);
    if (color_scheme_code(scheme, true) < 0 && !sysutil::env_equals("FALTRIX_CLIPCOLOR", "0")) {
      const std::int64_t colour = integer_of(value, "item COLOR", label);
      // A colour counts only when bit 24 is set. Red is the lowest byte, then green and blue:
      // 16777471 is 0x10000FF, a pure red.
      if ((colour & 0x1000000) != 0) {
        const auto red = static_cast<std::uint32_t>(colour & 0xFF);
        const auto green = static_cast<std::uint32_t>((colour >> 8) & 0xFF);
        const auto blue = static_cast<std::uint32_t>((colour >> 16) & 0xFF);
        const bool as_track = track_colour.has && track_colour.red == red &&
                              track_colour.green == green && track_colour.blue == blue;
        // An item in its track's own colour gets none of its own, and has_color stays false.
        if (!as_track) {
          const ptcolors::PaletteMatch match = ptcolors::match_color(static_cast<std::int32_t>(red),
                                                 static_cast<std::int32_t>(green),
                                                 static_cast<std::int32_t>(blue));
          clip.has_color = true;
          clip.color_index = match.index;
          clip.color_kind = match.mode;
          clip.color_distance = match.distance;
        }
      }
    }
  }

  // Ticks become relative to the clip's start, so a change before the window is negative: at
  // source tick 0 with an offset of 960,000 it stands at -960,000. Loop passes do not repeat
  // program changes.
  for (const auto& [tick, program, channel] : walk.programs)
    clip.programs.push_back({sub_ticks(scale(tick), offset), static_cast<std::int32_t>(program),
                             static_cast<std::int32_t>(channel)});
  clips.push_back(std::move(clip));
}

}  // namespace mmmidi
}  // namespace korrin
