// A clip's window on its chunk: which events it keeps, where they move, and the orders of the
// notes, point lists, streams and sysex messages it gives them in.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "midi/ptx_midilib_window.h"
#include "runtime/ptx_compat.h"

namespace korrin {
namespace {

// Orders and cuts MIDI events built from plain integers and checks the results against tables of
// expected values. The first test calls the comparison functions directly, mostly in both
// directions. The second passes whole event lists to midilib::cut_events, whose output depends on
// those same orders. The text overloads flatten a window into one line, so a single string
// comparison covers what was kept, where it moved and in which order it stands.
BigInt B(std::int64_t v) { return BigInt::from_i64(v); }

// The defaults let a case name just the fields it tests. The parameters stand in the order in
// which notes are compared, so a later field matters only when the ones before it are equal.
MidiNote N(std::int64_t start, std::int64_t pitch, std::int64_t length = 10,
           std::int64_t velocity = 100, std::int64_t release = 0) {
  return {B(start), B(pitch), B(length), B(velocity), B(release)};
}
MidiPoint P(std::int64_t time, std::int64_t value) { return {B(time), B(value)}; }
MidiStream S(std::int64_t kind, std::int64_t number, std::vector<MidiPoint> points) {
  return {B(kind), B(number), std::move(points)};
}
// Two hex digits make one byte, so "7e01" is the bytes 0x7e and 0x01, and text() prints them back
// in the same form.
MidiSysex X(std::int64_t time, const char* hex) { return {B(time), compat::unhex(hex)}; }

std::string text(const BigInt& v) { return v.to_decimal(); }
// Prints start, pitch, length, velocity and release, so N(0, 60, 5) reads "(0 60 5 100 0)".
std::string text(const MidiNote& n) {
  return "(" + text(n.start) + " " + text(n.pitch) + " " + text(n.length) + " " +
         text(n.velocity) + " " + text(n.release) + ")";
}
// Pairs are joined without a space and an empty list gives "[]"; expected strings must match this
// exactly.
std::string text(const std::vector<MidiPoint>& points) {
  std::string out = "[";
  for (const MidiPoint& p : points) out += "(" + text(p.first) + " " + text(p.second) + ")";
  return out + "]";
}
// The window as one line, for whole comparisons with readable differences.
std::string text(const MidiWindow& w) {
  // The three headings are printed even when their lists are empty, so a window that keeps nothing
  // reads "notes; streams; sysex".
  std::string out = "notes";
  for (const MidiNote& n : w.notes) out += " " + text(n);
  out += "; streams";
  for (const MidiStream& s : w.streams)
    out += " " + text(s.kind) + "/" + text(s.number) + text(s.points);
  out += "; sysex";
  for (const MidiSysex& x : w.sysex) out += " " + text(x.time) + ":" + compat::hex(x.bytes);
  return out;
}

TEST(midilib_window, orders_of_notes_point_lists_streams_and_sysex) {
  // Notes: field by field, each compared by value.
  struct NoteCase {
    MidiNote a, b;
    // The exact result, -1, 0 or 1; a comparison returning some other negative or positive number
    // would fail the equality check below.
    int order;
  };
  // The pair -10 and -2 catches a comparison by magnitude, which would put -10 last. The pair at
  // starts 0 and 1 has pitches 60 and 0, so it shows that start decides before pitch.
  const std::vector<NoteCase> notes{
      {N(0, 60), N(0, 60), 0},
      {N(0, 60), N(1, 0), -1},
      {N(-1, 60), N(0, 60), -1},
      {N(-10, 60), N(-2, 60), -1},
      {N(5, 61), N(5, 60), 1},
      {N(5, 60, 11), N(5, 60, 10), 1},
      {N(5, 60, 10, 99), N(5, 60, 10, 100), -1},
      {N(5, 60, 10, 100, 1), N(5, 60, 10, 100, 0), 1},
  };
  for (const NoteCase& c : notes) {
    EXPECT_EQ(midi_key_compare(c.a, c.b), c.order) << text(c.a) << " " << text(c.b);
    EXPECT_EQ(midi_key_compare(c.b, c.a), -c.order) << text(c.b) << " " << text(c.a);
  }

  // Point lists: pair by pair, a prefix first; equal lists do not order.
  struct PointsCase {
    std::vector<MidiPoint> a, b;
    // Expected results for (a, b) and for (b, a). Both are false for equal lists, as a strict
    // order used for sorting requires.
    bool before, after;
  };
  const std::vector<PointsCase> points{
      {{P(1, 2)}, {P(1, 2), P(0, 0)}, true, false},
      {{P(1, 2)}, {P(1, 3)}, true, false},
      {{P(1, 2), P(0, 0)}, {P(1, 3)}, true, false},
      {{}, {P(-5, 0)}, true, false},
      {{P(-5, 0)}, {P(0, -7)}, true, false},
      {{P(1, 2), P(3, 4)}, {P(1, 2), P(3, 4)}, false, false},
      {{}, {}, false, false},
  };
  for (const PointsCase& c : points) {
    EXPECT_EQ(midi_points_compare(c.a, c.b), c.before) << text(c.a) << " " << text(c.b);
    EXPECT_EQ(midi_points_compare(c.b, c.a), c.after) << text(c.b) << " " << text(c.a);
  }

  // Streams: kind, number, then points.
  EXPECT_TRUE(midi_stream_compare(S(2, 7, {P(900, 1)}), S(2, 10, {P(0, 0)})));
  // Number 7 stands before 10 by value, although as text "10" would come first. The point times
  // 900 and 0 play no part, because the numbers already differ.
  EXPECT_FALSE(midi_stream_compare(S(2, 10, {P(0, 0)}), S(2, 7, {P(900, 1)})));
  // Kind decides first: 1 stands before 2 even with number 127 against 0.
  EXPECT_TRUE(midi_stream_compare(S(1, 127, {P(900, 1)}), S(2, 0, {})));
  // Within a point the time decides before the value, so (1 5) stands before (2 0).
  EXPECT_TRUE(midi_stream_compare(S(2, 7, {P(1, 5)}), S(2, 7, {P(2, 0)})));
  EXPECT_FALSE(midi_stream_compare(S(2, 7, {P(1, 5)}), S(2, 7, {P(1, 5)})));

  // Sysex: time, then the bytes as unsigned bytes, a prefix first.
  struct SysexCase {
    MidiSysex a, b;
    bool before;
  };
  // The first differing byte decides, not the length: "007f" stands before "01" because 0x00 is
  // below 0x01, and "7f" does not stand before the longer "0101". Time outranks bytes, so "7f" at
  // -1 precedes "00" at 0.
  const std::vector<SysexCase> sysex{
      {X(0, "007f"), X(0, "01"), true},
      {X(0, "7e"), X(0, "7e01"), true},
      {X(0, "7f"), X(0, "0101"), false},
      {X(-1, "7f"), X(0, "00"), true},
      {X(3, "00"), X(3, "00"), false},
  };
  for (const SysexCase& c : sysex)
    EXPECT_EQ(midi_sysex_compare(c.a, c.b), c.before) << text(c.a.time) << compat::hex(c.a.bytes);
  // Bytes compare unsigned: 0x7f before a byte from 0x80 on, whatever the platform's char.
  EXPECT_TRUE(midi_sysex_compare({B(0), Bytes("\x7f", 1)}, {B(0), Bytes("\x80", 1)}));
}

// The window runs from start up to, but not including, start + length, and each kept time has the
// start subtracted.
TEST(midilib_window, a_cut_keeps_what_begins_inside_moved_to_the_start_and_sorted) {
  struct Case {
    const char* what;
    std::vector<MidiNote> notes;
    std::vector<MidiStream> streams;
    std::vector<MidiSysex> sysex;
    // Both are BigInt so that a window can begin past the range of 64-bit integers, as in the last
    // case.
    BigInt start, length;
    std::string window;
  };
  // In the first case the window covers 100 to 199. The note at 100 moves to 0, the one at 199
  // moves to 99 and keeps its length of 1000 although it ends far outside, and the one at 200 is
  // dropped. With length 0 even an event exactly at the start is outside. Points are filtered one
  // by one, and a stream goes only when none of its points is left: 2/3 keeps (9 5) and loses (10
  // 6).
  const std::vector<Case> cases{
      {"the window's start kept, its end not, a long note whole",
       {N(100, 60, 5), N(200, 61, 5), N(199, 62, 1000)}, {}, {}, B(100), B(100),
       "notes (0 60 5 100 0) (99 62 1000 100 0); streams; sysex"},
      {"a point moved by the start", {}, {S(2, 7, {P(1500000, 64)})}, {}, B(1000000), B(960000),
       "notes; streams 2/7[(500000 64)]; sysex"},
      {"a window of length 0 keeps nothing", {N(5, 60)}, {S(2, 7, {P(5, 1)})}, {X(5, "01")}, B(5), B(0),
       "notes; streams; sysex"},
      {"a window below 0 keeps nothing", {N(5, 60)}, {S(2, 7, {P(5, 1)})}, {X(5, "01")}, B(5), B(-3),
       "notes; streams; sysex"},
      {"notes sorted by all five fields",
       {N(9, 60), N(3, 64, 2), N(3, 64, 1, 5), N(3, 64, 1, 4, 9), N(3, 64, 1, 4, 8), N(3, 60)}, {}, {},
       B(0), B(100),
       "notes (3 60 10 100 0) (3 64 1 4 8) (3 64 1 4 9) (3 64 1 5 0) (3 64 2 100 0) (9 60 10 100 0); "
       "streams; sysex"},
      {"points sorted by time then value, streams by kind and number",
       {}, {S(2, 11, {P(5, 2), P(1, 9), P(5, 1)}), S(2, 7, {P(8, 0)}), S(1, 0, {P(3, -8192)})}, {},
       B(0), B(10), "notes; streams 1/0[(3 -8192)] 2/7[(8 0)] 2/11[(1 9)(5 1)(5 2)]; sysex"},
      {"equal streams by their points, a prefix first",
       {}, {S(2, 7, {P(4, 0)}), S(2, 7, {P(1, 2), P(0, 0)}), S(2, 7, {P(1, 2)}), S(2, 7, {P(1, 3)})}, {},
       B(0), B(10), "notes; streams 2/7[(0 0)(1 2)] 2/7[(1 2)] 2/7[(1 3)] 2/7[(4 0)]; sysex"},
      {"a stream whose points lie outside is dropped, its neighbours kept",
       {}, {S(2, 1, {P(-1, 5)}), S(2, 2, {P(20, 5)}), S(2, 3, {P(9, 5), P(10, 6)})}, {}, B(0), B(10),
       "notes; streams 2/3[(9 5)]; sysex"},
      {"sysex at one time in byte order",
       {}, {}, {X(7, "7e01"), X(7, "01"), X(7, "7e"), X(7, "007f"), X(2, "7f")}, B(0), B(10),
       "notes; streams; sysex 2:7f 7:007f 7:01 7:7e 7:7e01"},
      {"negative times kept from a start below them, sorted first",
       {N(0, 60), N(-5, 60), N(-20, 60)}, {S(4, 0, {P(0, 1), P(-6, 2)})}, {X(-5, "01"), X(-6, "02")},
       B(-10), B(20),
       "notes (5 60 10 100 0) (10 60 10 100 0); streams 4/0[(4 2)(10 1)]; sysex 4:02 5:01"},
      {"negative times dropped from a start at 0",
       {N(-1, 60), N(0, 61)}, {S(4, 0, {P(-1, 1)})}, {X(-1, "01")}, B(0), B(5),
       "notes (0 61 10 100 0); streams; sysex"},
      {"times past 64 bits",
       {{BigInt::add(BigInt::from_u64(UINT64_MAX), B(10)), B(60), B(1), B(1), B(0)}}, {}, {},
       BigInt::from_u64(UINT64_MAX), B(100), "notes (10 60 1 1 0); streams; sysex"},
  };
  for (const Case& c : cases) {
    // Copies taken before the call, so that the check after it can show that cutting and sorting
    // left the caller's lists unchanged.
    const std::vector<MidiNote> notes = c.notes;
    const std::vector<MidiStream> streams = c.streams;
    const std::vector<MidiSysex> sysex = c.sysex;
    EXPECT_EQ(text(midilib::cut_events(c.notes, c.streams, c.sysex, c.start, c.length)), c.window)
        << c.what;
    EXPECT_TRUE(notes == c.notes && streams == c.streams && sysex == c.sysex) << c.what;
  }
}

}  // namespace
}  // namespace korrin
