// The window of a MIDI clip and the orders of its records (see the header).
#include "midi/ptx_midilib_window.h"

#include <algorithm>
#include <string_view>

namespace korrin {
namespace {

int point_compare(const MidiPoint& a, const MidiPoint& b) {
  const int time = BigInt::compare(a.first, b.first);
  return time != 0 ? time : BigInt::compare(a.second, b.second);
}

bool point_before(const MidiPoint& a, const MidiPoint& b) { return point_compare(a, b) < 0; }

// Whether t lies in [start, end).
bool inside(const BigInt& t, const BigInt& start, const BigInt& end) {
  return BigInt::compare(start, t) <= 0 && BigInt::compare(t, end) < 0;
}

}  // namespace

int midi_key_compare(const MidiNote& a, const MidiNote& b) {
  for (int c : {BigInt::compare(a.start, b.start), BigInt::compare(a.pitch, b.pitch),
                BigInt::compare(a.length, b.length), BigInt::compare(a.velocity, b.velocity),
                BigInt::compare(a.release, b.release)})
    if (c != 0) return c;
  return 0;
}

bool midi_points_compare(const std::vector<MidiPoint>& a, const std::vector<MidiPoint>& b) {
  const std::size_t common = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < common; ++i) {
    const int c = point_compare(a[i], b[i]);
    if (c != 0) return c < 0;
  }
  return a.size() < b.size();
}

bool midi_stream_compare(const MidiStream& a, const MidiStream& b) {
  const int kind = BigInt::compare(a.kind, b.kind);
  if (kind != 0) return kind < 0;
  const int number = BigInt::compare(a.number, b.number);
  if (number != 0) return number < 0;
  return midi_points_compare(a.points, b.points);
}

bool midi_sysex_compare(const MidiSysex& a, const MidiSysex& b) {
  const int time = BigInt::compare(a.time, b.time);
  if (time != 0) return time < 0;
  // std::string compares its bytes as unsigned char, a prefix first.
  return std::string_view(a.bytes) < std::string_view(b.bytes);
}

namespace midilib {

MidiWindow cut_events(const std::vector<MidiNote>& notes, const std::vector<MidiStream>& streams,
                      const std::vector<MidiSysex>& sysex, const BigInt& start,
                      const BigInt& length) {
  const BigInt end = BigInt::add(start, length);
  MidiWindow out;
  for (const MidiNote& n : notes) {
    if (!inside(n.start, start, end)) continue;
    MidiNote moved = n;
    moved.start = BigInt::sub(n.start, start);
    out.notes.push_back(std::move(moved));
  }
  std::sort(out.notes.begin(), out.notes.end(),
            [](const MidiNote& a, const MidiNote& b) { return midi_key_compare(a, b) < 0; });

  // A stream without a point in the window would be dropped after the sort; leaving it out
  // before gives the same list, since dropping keeps the order of the rest.
  for (const MidiStream& s : streams) {
    MidiStream cut;
    for (const MidiPoint& p : s.points)
      if (inside(p.first, start, end)) cut.points.emplace_back(BigInt::sub(p.first, start), p.second);
    if (cut.points.empty()) continue;
    cut.kind = s.kind;
    cut.number = s.number;
    std::sort(cut.points.begin(), cut.points.end(), point_before);
    out.streams.push_back(std::move(cut));
  }
  std::sort(out.streams.begin(), out.streams.end(), midi_stream_compare);

  for (const MidiSysex& x : sysex) {
    if (!inside(x.time, start, end)) continue;
    out.sysex.push_back({BigInt::sub(x.time, start), x.bytes});
  }
  std::sort(out.sysex.begin(), out.sysex.end(), midi_sysex_compare);
  return out;
}

}  // namespace midilib

}  // namespace korrin
