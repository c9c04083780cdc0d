// Module mmenv: REAPER envelopes as the automation planners read and evaluate them.
//
// An envelope of a REAPER project is a list of PT lines: a time in seconds, a value and the
// shape that leads from this point to the next. Every envelope the converter turns into Pro
// Tools automation is evaluated through one breakpoint curve (Curve). An envelope function
// (mmenv::Fn) turns a time into the integer a Pro Tools lane holds then (a fader level in
// tenths of a dB or a knob's pan), combining one or two curves with the project's pan law the
// way REAPER plays them; the samplings evaluate a function on a grid of samples and keep the
// changes as breakpoints, walking the grid without making it (a level by halving where it moves
// one way, a place function once for each run of positions of one memo key), so that a long
// span costs what its envelopes pass, not its length. track_envelopes reads every track's
// envelopes from the model text.
//
// The point is the one the gain-line code draws too (cg::EnvPoint, clips/ptx_gainline), so that
// a take's envelope goes to it as it was read. Pure functions; the envelope list sits behind a one-entry cache.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "mix/ptx_panlaw.h"

namespace korrin::cg {

// One envelope point: time in seconds, value (a linear gain), REAPER shape (1 holds the value
// up to the next point; every other shape is drawn as a straight ramp).
struct EnvPoint {
  double time = 0;
  double value = 0;
  std::int32_t shape = 0;
};

}  // namespace korrin::cg

namespace korrin {

struct RppSection;

// One envelope point: time in seconds, value, REAPER's shape number (0 linear, 1 holds the
// value up to the next point, 2 to 5 curved shapes, which are drawn as straight ramps).
using EnvPoint = cg::EnvPoint;

// A breakpoint curve over a copy of a point list, in the order given. time_index entry k is the
// latest time among points 1 .. k+1, so that finding a time's segment is a binary search; it
// is empty (and index_usable false) when a point time is NaN, and the scan is used instead.
struct Curve {
  std::vector<EnvPoint> points;
  std::vector<double> time_index;
  bool indexed = false;
  bool index_usable = false;
  bool all_finite = false;  // every time and value finite (constant stretches may be skipped)

  // The value at x seconds: 1.0 without points, the first value up to the first point, the
  // last after the last; a square point holds its value up to the next point, every other
  // shape is a straight ramp, in gain or (fader scaling) in Pro Tools fader position.
  double value_at(double x, bool fader_scaling) const;
};

Curve make_curve(std::vector<EnvPoint> points, bool indexed = true);
// Sorted by rising time, stable (NaN times compare as neither less nor greater).
std::vector<EnvPoint> sorted_points(const std::vector<EnvPoint>& points);
// The points whose shape is neither 0 nor 1.
int count_curved_points(const std::vector<EnvPoint>& points);
std::vector<double> point_times(const std::vector<EnvPoint>& points);

// The fader level in tenths of a dB of a gain: -1440 at or below 1e-7 (and for NaN), 200
// log10 rounded half to even, -1440 below -1200, at most 120 (also for an infinite gain).
std::int32_t level_of_gain(double gain);

// ---------------------------------------------------------------------------------------------
// Envelope functions.

namespace mmenv {

// What a place computation gives: the knob's pan (-100..+100) and the place's gain.
struct PlaceValue {
  std::int32_t pan = 0;
  double gain = 1.0;
};

// Places are remembered by their value rounded to six decimals (as the place's text reads), as
// an integer of millionths: the pan-law trigonometry runs once per distinct place, and the first
// place computed wins. A sampling walks the places in time order, so neighbouring keys follow
// each other: the memo is an open-addressed table indexed by the key itself, which keeps such a
// walk in neighbouring slots.
using PairKey = std::pair<std::int64_t, std::int64_t>;

// The key of a place: its value rounded to six decimals as an integer of millionths.
std::int64_t place_key(double v);

template <typename Key, typename Value>
class PlaceMemo {
 public:
  const Value* find(const Key& key) const {
    if (slots_.empty()) return nullptr;
    for (std::size_t i = slot_of(key);; i = (i + 1) & (slots_.size() - 1)) {
      const Slot& s = slots_[i];
      if (!s.used) return nullptr;
      if (s.key == key) return &s.value;
    }
  }
  // Adds a key that find did not give.
  void emplace(const Key& key, const Value& value) {
    if ((size_ + 1) * 2 > slots_.size()) grow();
    put(key, value);
  }
  std::size_t size() const { return size_; }
  void clear() {
    slots_.clear();
    size_ = 0;
  }

 private:
  struct Slot {
    Key key{};
    Value value{};
    bool used = false;
  };
  static std::size_t hash(std::int64_t k) { return static_cast<std::size_t>(k); }
  // Pairs move in both halves at once: mixed, so that they do not pile up in one run of slots.
  static std::size_t hash(const PairKey& k) {
    std::uint64_t h = static_cast<std::uint64_t>(k.first) * 0x9E3779B97F4A7C15ull ^
                      static_cast<std::uint64_t>(k.second) * 0xC2B2AE3D27D4EB4Full;
    h ^= h >> 29;
    return static_cast<std::size_t>(h);
  }
  std::size_t slot_of(const Key& key) const { return hash(key) & (slots_.size() - 1); }
  void put(const Key& key, const Value& value) {
    std::size_t i = slot_of(key);
    while (slots_[i].used) i = (i + 1) & (slots_.size() - 1);
    slots_[i] = {key, value, true};
    ++size_;
  }
  void grow() {
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(old.empty() ? 1024 : old.size() * 2, Slot{});
    size_ = 0;
    for (const Slot& s : old)
      if (s.used) put(s.key, s.value);
  }
  std::vector<Slot> slots_;  // a power of two, at most half full
  std::size_t size_ = 0;
};

using SingleMemo = PlaceMemo<std::int64_t, PlaceValue>;
using PairMemo = PlaceMemo<PairKey, PlaceValue>;
using GainsMemo = PlaceMemo<PairKey, std::array<double, 4>>;

// A mono track's pan place: REAPER plays it at its static pan less the pan envelope.
struct PanPlaceData {
  const PanLaw* law = nullptr;
  double base_pan = 0;
  bool pan_only = false;  // plain positions (the session's Pan Depth plays the law)
  const Curve* curve = nullptr;
  SingleMemo memo;
};

// The places of a dual pan track's two sides (side 0: DUALPANENVL, the file's left channel;
// side 1: DUALPANENV), each at minus its envelope, and the gains at which the two knobs send
// their channel to the outputs: left knob to left, to right, right knob to left, to right.
struct DualPlaceData {
  const PanLaw* law = nullptr;
  bool pan_only = false;
  std::array<const std::vector<EnvPoint>*, 2> points{};  // an empty list: no envelope
  std::array<const Curve*, 2> curves{};
  std::array<double, 4> knob_gains{};
  SingleMemo memo;
  PairMemo pair_memo;
};

class StPan;
using LevelCallback = double (*)(StPan& user, double x);

// The level the pan law adds, by which a volume function is multiplied.
struct LevelFactor {
  std::int32_t kind = 0;  // 0 none, 1 pan place, 2 dual sides, 3 dual pair, 4 callback
  PanPlaceData* place = nullptr;
  DualPlaceData* dual = nullptr;
  LevelCallback callback = nullptr;
  StPan* user = nullptr;
  double divisor = 1.0;
};

// A lane's value at a time in seconds.
class Fn {
 public:
  virtual std::int32_t value_at(double x) = 0;
  // Whether the value moves one way only (never up and down) over any span where curve c lies
  // within one of its segments and every other curve the function reads holds one value. The
  // grid sampling searches such spans by halving instead of evaluating every position.
  virtual bool monotone_along(const Curve* c) const {
    (void)c;
    return false;
  }
  // The key of the memo entry the value is read through at x (one or two place keys), or false
  // when it reads none. Over a span where every curve lies within one of its segments each part
  // of the key moves one way only, so the positions of one key follow each other; once the
  // first of them is evaluated the others read its entry, and their value is its value unless a
  // curve that is not keyed_along moves (the grid walks then skip them, and fill the memo just
  // as a walk over every position does).
  virtual bool key_at(double x, PairKey& key) {
    (void)x;
    (void)key;
    return false;
  }
  // Whether curve c moves the value only through the memo key.
  virtual bool keyed_along(const Curve* c) const {
    (void)c;
    return false;
  }
  virtual ~Fn() = default;
};

// level_of_gain (scale x curve).
class VolFn final : public Fn {
 public:
  VolFn(double scale, const Curve* curve, bool fader_scaling)
      : scale_(scale), curve_(curve), fader_scaling_(fader_scaling) {}
  std::int32_t value_at(double x) override;
  bool monotone_along(const Curve* c) const override { return c == curve_; }

 private:
  double scale_;
  const Curve* curve_;
  bool fader_scaling_;
};

// level_of_gain (scale x curve A x curve B).
class VolFn2 final : public Fn {
 public:
  VolFn2(double scale, const Curve* a, const Curve* b, bool fader_a, bool fader_b)
      : scale_(scale), a_(a), b_(b), fader_a_(fader_a), fader_b_(fader_b) {}
  std::int32_t value_at(double x) override;
  bool monotone_along(const Curve* c) const override { return (c == a_) != (c == b_); }

 private:
  double scale_;
  const Curve* a_;
  const Curve* b_;
  bool fader_a_;
  bool fader_b_;
};

// level_of_gain (scale x curve x the level factor).
class VolKFn final : public Fn {
 public:
  VolKFn(double scale, const Curve* curve, bool fader_scaling, const LevelFactor* factor)
      : scale_(scale), curve_(curve), fader_scaling_(fader_scaling), factor_(factor) {}
  std::int32_t value_at(double x) override;
  bool monotone_along(const Curve* c) const override { return c == curve_; }
  bool key_at(double x, PairKey& key) override;
  bool keyed_along(const Curve* c) const override;

 private:
  double scale_;
  const Curve* curve_;
  bool fader_scaling_;
  const LevelFactor* factor_;
};

// The pan of a mono track's pan place.
class PanPlace final : public Fn {
 public:
  explicit PanPlace(PanPlaceData* data) : data_(data) {}
  std::int32_t value_at(double x) override;
  bool key_at(double x, PairKey& key) override;
  bool keyed_along(const Curve* c) const override { return c == data_->curve; }

 private:
  PanPlaceData* data_;
};

// The pan of one dual pan side (knob 0 or 1), or of both sides together (knob negative).
class DualPlace final : public Fn {
 public:
  DualPlace(DualPlaceData* data, std::int32_t knob) : data_(data), knob_(knob) {}
  std::int32_t value_at(double x) override;
  bool key_at(double x, PairKey& key) override;
  bool keyed_along(const Curve* c) const override;

 private:
  DualPlaceData* data_;
  std::int32_t knob_;
};

// A stereo track in REAPER's stereo pan (pan mode 5): the static pan less the pan envelope and
// the static width times the width envelope. Output 0 and 1: the pans of the left and right
// knobs; 2 and 3: the fader levels of the first and second side.
class StPan final : public Fn {
 public:
  const PanLaw* law = nullptr;
  const std::vector<EnvPoint>* pan_points = nullptr;  // empty or none: no envelope
  const std::vector<EnvPoint>* width_points = nullptr;
  const Curve* pan_curve = nullptr;
  const Curve* width_curve = nullptr;
  double base_pan = 0;
  double base_width = 1.0;
  double gain_divisor = 1.0;
  double level_divisor = 1.0;
  std::int32_t output = 0;
  GainsMemo memo;

  std::int32_t value_at(double x) override;
  bool key_at(double x, PairKey& key) override;
  bool keyed_along(const Curve* c) const override { return c == pan_curve || c == width_curve; }
};

// Each side of a dual pan file between the track's two channels at minus its envelope, then
// the channels at the knobs: outputs as StPan's, one side a mono aux track.
class DualBuild final : public Fn {
 public:
  const PanLaw* law = nullptr;
  std::array<const std::vector<EnvPoint>*, 2> points{};
  std::array<const Curve*, 2> curves{};
  std::array<double, 4> knob_gains{};
  double level_divisor = 1.0;
  std::int32_t output = 0;
  GainsMemo memo;

  std::int32_t value_at(double x) override;
  bool key_at(double x, PairKey& key) override;
  bool keyed_along(const Curve* c) const override { return c == curves[0] || c == curves[1]; }
};

PlaceValue pan_place_at(PanPlaceData& data, double x);
PlaceValue dual_place_at(DualPlaceData& data, int side, double x);
PlaceValue dual_place_pair_at(DualPlaceData& data, double x);
// Pan of the left knob, of the right knob, gain of the first side, of the second.
std::array<double, 4> st_pan_at(StPan& pan, double x);
std::array<double, 4> dual_build_at(DualBuild& build, double x);
// The square root of the product of the two side gains of st_pan_at.
double geo_mean(StPan& pan, double x);
// The gain the factor multiplies a volume by at x (1.0 for kind 0).
double factor_at(const LevelFactor& factor, double x);
// The memo key factor_at reads at x; false for kind 0 and for a callback other than geo_mean.
bool factor_key(const LevelFactor& factor, double x, PairKey& key);
// The curves a factor's key follows.
bool factor_keyed_along(const LevelFactor& factor, const Curve* c);

}  // namespace mmenv

// The workspace of one track's lane planners: the curves, place data and functions of its pan
// envelopes, and the level factor through which the pan planners hand the volume planner the
// level the pan law adds. Its members point into itself, so it is neither copied nor moved.
struct EnvContext {
  Curve place_curve;
  Curve curve_a;
  Curve curve_b;
  std::vector<EnvPoint> points_a;
  std::vector<EnvPoint> points_b;
  mmenv::PanPlaceData pan_place;
  mmenv::DualPlaceData dual_place;
  mmenv::StPan stereo_pan;
  mmenv::LevelFactor level_factor;
  std::vector<const Curve*> factor_curves;
  std::vector<double> factor_times;

  EnvContext() = default;
  EnvContext(const EnvContext&) = delete;
  EnvContext& operator=(const EnvContext&) = delete;
};

// ---------------------------------------------------------------------------------------------
// Sampling into breakpoints.

// One automation breakpoint: samples from the session start, and a level in tenths of a dB, a
// pan, or a mute state (1 muted, 0 sounding).
struct Breakpoint {
  std::int64_t position = 0;
  std::int32_t value = 0;
  bool operator==(const Breakpoint&) const = default;
};

// A lane: its value at the session start and its breakpoints, rising, no two at one place.
struct BreakpointList {
  std::int32_t initial = 0;
  std::vector<Breakpoint> breakpoints;
  bool operator==(const BreakpointList&) const = default;
};

// The most breakpoints a lane holds.
inline constexpr std::size_t kMaxBreakpoints = 30000;

// The PT lines of a section as points in file order; a point without a shape field takes the
// default shape. False with "an envelope point of fewer than two fields" or "an envelope point
// is not a number".
bool read_points(const RppSection& section, std::int32_t default_shape,
                 std::vector<EnvPoint>& out, std::string& error);

// The grid start (floored to the step, at least 0) .. the first multiple at or past end, and for
// each time its sample and the one before; rising, unique, without negatives when asked.
std::vector<std::int64_t> sample_times(std::int64_t start, std::int64_t end, std::int64_t step,
                                       const std::vector<double>& times, double rate,
                                       bool drop_negatives);

// Evaluates the function at the positions and keeps the changes; with a curve list, stretches
// where every listed curve is constant are stepped over.
void sample_fn(mmenv::Fn& fn, const std::vector<std::int64_t>& positions, double rate,
               const std::vector<const Curve*>* curves, BreakpointList& out);

// The same walk as sample_fn over the positions of sample_times, without making the grid: a
// run of grid positions where only one curve moves, along which the function is monotone, is
// searched by halving for the positions where the value changes, and constant stretches are
// stepped over; so time and memory grow with the points and the changes, not with the span.
// The breakpoints are those of sample_fn (sample_times (...), curves).
void sample_grid(mmenv::Fn& fn, std::int64_t start, std::int64_t end, std::int64_t step,
                 const std::vector<double>& times, double rate, bool drop_negatives,
                 const std::vector<const Curve*>& curves, BreakpointList& out);

// Calls visit with the time in seconds of positions of sample_times (...), rising, as
// sample_grid walks them for a function of key_fn's memo key alone: of a run of positions of one
// key only the first, so that a reading of the memo fills it, and finds the same largest value,
// as over every position.
void visit_grid(mmenv::Fn& key_fn, std::int64_t start, std::int64_t end, std::int64_t step,
                const std::vector<double>& times, double rate, bool drop_negatives,
                const std::vector<const Curve*>& curves, const std::function<void(double)>& visit);
// The same over the times first + k x step seconds, k = 0 .. count-1.
void visit_times(mmenv::Fn& key_fn, double first, double step, std::int64_t count,
                 const std::vector<const Curve*>& curves, const std::function<void(double)>& visit);

namespace mmenv {
// The key of a level factor as a function's (for the walks; its value is 0).
class FactorKeys final : public Fn {
 public:
  explicit FactorKeys(const LevelFactor& factor) : factor_(factor) {}
  std::int32_t value_at(double x) override {
    (void)x;
    return 0;
  }
  bool key_at(double x, PairKey& key) override { return factor_key(factor_, x, key); }
  bool keyed_along(const Curve* c) const override { return factor_keyed_along(factor_, c); }

 private:
  const LevelFactor& factor_;
};
}  // namespace mmenv

// The mute lane of a mute envelope: REAPER plays where the envelope is at 0.25 or above. The
// lane changes at a point's sample or at the first sample past a crossing whose state differs;
// nothing before the session start.
void mute_breakpoints(const std::vector<EnvPoint>& points, double rate, BreakpointList& out);
// The volume lane of an envelope times a scale, on a grid of 48 samples doubled until it fits;
// when even a grid of one step over the envelope needs more than kMaxBreakpoints (many points
// that each change the level), the list is left above the limit for the caller to refuse.
void volume_breakpoints(double scale, const std::vector<EnvPoint>& points, bool fader_scaling,
                        double rate, BreakpointList& out, std::int64_t& step);
// The same for the product of two envelopes.
void volume2_breakpoints(double scale, const std::vector<EnvPoint>& a, bool fader_a,
                         const std::vector<EnvPoint>& b, bool fader_b, double rate,
                         BreakpointList& out, std::int64_t& step);

// ---------------------------------------------------------------------------------------------
// The track envelope list.

// The envelopes of one receive (the sections after one AUXRECV line), points sorted by time.
struct ReceiveEnvelopes {
  bool has_volume = false;
  bool volume_fader_scaling = false;
  bool has_mute = false;
  std::vector<EnvPoint> volume;
  std::vector<EnvPoint> mute;
  // The points of an active AUXPANENV: a send's pan is written without automation, so the
  // sends planner names it; the envelope stays among the track's unwritten ones as well.
  std::size_t pan_points = 0;
};

// The envelopes of one track taken for conversion (active, with points), in line order; its
// automation mode folded to 1 (read), 2 (touch, latch) or 3 (write); a text for each other
// envelope that holds points.
struct Envelope {
  bool has_volume = false;
  bool volume_fader_scaling = false;
  bool has_pan = false;
  bool has_width = false;  // only on a track of pan mode 5
  bool has_dual_left = false;
  bool has_dual_right = false;
  bool has_mute = false;
  std::vector<EnvPoint> volume;
  std::vector<EnvPoint> pan;
  std::vector<EnvPoint> width;
  std::vector<EnvPoint> dual_left;
  std::vector<EnvPoint> dual_right;
  std::vector<EnvPoint> mute;
  std::int32_t auto_mode = 1;
  std::vector<std::string> unwritten;
  std::vector<ReceiveEnvelopes> receives;
};

// One Envelope per project track, in order, and into sources the 1-based numbers of the tracks
// that feed a receive of a mode other than "0". False with the error when the model does not
// render or parse; a track's value that is no number costs that value alone (it keeps its
// default, or the point is left out), named among the track's unwritten texts.
bool track_envelopes(std::string_view model, std::vector<Envelope>& out, std::string& error,
                     std::set<std::int32_t>& sources);
// The same through a one-entry cache keyed on the model text.
bool track_envelopes_cached(std::string_view model, std::vector<Envelope>& out,
                            std::string& error, std::set<std::int32_t>& sources);

// "DUALPANENVL (N point(s))", "DUALPANENV (N point(s))", both joined by " and ", or "".
std::string dual_pan_env_text(const Envelope& envelope);

}  // namespace korrin
