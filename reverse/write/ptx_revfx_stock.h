// Module revfx: Avid's stock plug-ins (EQ3 1-Band and 7-Band, Dyn3, Channel Strip) rebuilt from
// REAPER's own effects.
//
// `stock_to_reaper` takes one such insert and returns the text of the entries that stand in its
// slot: EQ3 becomes one ReaEQ (bands fitted to the EQ3 curve, a 6 dB/oct JS part for odd filter
// orders, the JS polarity flip first when asked), Dyn3 and the Channel Strip go to their own
// conversions below; the insert's bypass and the chain's pin flag are applied to the finished
// text, and the run's stand-in counters and notes are counted.
//
// Dyn3 Compressor/Limiter and Expander/Gate become ReaComp, ReaGate or the stock JS downward
// expander, calibrated so that REAPER's detectors come close to Avid's (these calibrations are
// the inverse of the ones faltrix uses to read ReaComp and ReaGate as Dyn3). A Channel Strip,
// read from an insert's settings chunk or from a clip's Clip Effects, becomes a fixed run of
// entries: polarity, input trim, EQ, filters, expander or gate, compressor with its makeup,
// fader. Every entry numbers its FXID from the insert's base and the running entry counter, is
// written not bypassed unless its section is switched off, and every approximation leaves a note.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "write/ptx_revfx_insert.h"

namespace korrin::revfx {

// An ordered set of notes without repeats (the notes of one stock plug-in conversion).
struct NoteSet {
  std::vector<std::string> notes;
  void add(std::string_view note);
  bool has(std::string_view note) const;
};

// The FXID numbering of one insert's replacement: entry k gets base + k.
struct EntryCounter {
  std::uint32_t base = 0;
  std::uint32_t counter = 0;
  std::uint32_t next() { return base + counter++; }
};

// The key input value of ReaComp's and ReaGate's detector (listens to channels 3/4), as a float.
float key_input_value();
inline constexpr float kDryFloor = 3.16228e-8f;      // bits 0x3307d1a3
inline constexpr float kGateLast = 0.543307f;        // bits 0x3f0b162b
inline constexpr float kPreOpen2ms = 0.008f;         // bits 0x3c03126f

// ---- Channel Strip -------------------------------------------------------------------------

// One Channel Strip EQ band.
struct StripBand {
  bool in = true;
  bool shelf = false;  // the low and high bands only
  double gain_db = 0;
  double frequency = 1000;
  double q = 1;
};

// One Channel Strip filter.
struct StripFilter {
  bool in = false;
  std::int32_t type = 0;  // 0 high-pass, 1 low-pass, 2 band-pass, 3 or more notch
  double frequency = 1000;
  double q = 1;
  bool slope24 = false;  // off: 12 dB/oct
};

// The settings of a Channel Strip, from an insert or a clip's Clip Effects.
struct ChannelStrip {
  std::string name = "Channel Strip";
  bool polarity = false;
  double input_trim_db = 0;
  bool eq_on = true, eq_present = false, filters_on = true, filters_present = false, dynamics_on = true;
  std::array<StripBand, 4> bands{};  // low, low-mid, high-mid, high
  std::array<StripFilter, 2> filters{};
  struct Expander {
    bool in = true;
    double ratio = 1;  // 1:r
    double threshold_db = -80;
    double attack_ms = 0, release_ms = 200, hold_ms = 1;
    double knee = 0;
    double depth_db = -36;
    double hysteresis = 0;
    bool ratio_extrapolated = false, hold_set = false, hysteresis_unmeasured = false,
         hysteresis_known = false;
  } expander;
  struct Compressor {
    bool in = true;
    double ratio = 1;  // r:1
    double threshold_db = -24;
    double attack_ms = 0, release_ms = 200;
    double knee_db = 0;
    double makeup_db = 0;
    bool ratio_extrapolated = false, depth_set = false;
  } compressor;
  struct SideChain {
    bool filter_in = true;
    std::int32_t filter_type = 0;  // 0 high-pass, 1 low-pass, else band-pass or notch
    double filter_frequency = 20;
    std::int32_t source = 0;  // 1 the key input, 2 all-linked, else the strip's own signal
    bool peak = true;
  } side_chain;
  double fader_db = 0;
  bool fader_written = false, clip_fader_set = false;
  bool order_changed = false, range_changed = false;
};

// One Channel Strip parameter with its default as a normalised value (0 to 1).
struct StripParam {
  const char* name;
  double normalised_default;
};
// The Channel Strip's 60 parameters in its own order. The Clip Effects reader takes its defaults
// table from here too: a clip's effects arrive as these names with normalised values.
extern const std::array<StripParam, 60> kStripParams;

// The Channel Strip's values by name, in its own units (dB, Hz, seconds, switches 0 or 1), as
// its settings chunk holds them.
using StripValues = std::map<std::string, double, std::less<>>;
// A clip's Clip Effects: names with normalised values, in the clip's order.
using NamedValues = std::vector<std::pair<std::string, double>>;

// The map's value for the name; the fallback when the name is absent or not a finite number.
double param_value(const StripValues& values, std::string_view name, double fallback);
// The strip named "Channel Strip" that an inserted Channel Strip's values describe.
ChannelStrip channel_strip_params(const StripValues& values);
// The first finite entry's value for the name; else its default from kStripParams; else 0.
double param_by_name(const NamedValues& list, std::string_view name);
// True when the name is a Channel Strip parameter whose value differs from its default by 1e-4
// or more.
bool is_channel_strip_param(const NamedValues& list, std::string_view name);

// The entries of the strip (see the module comment). `stereo_pair`: the strip belongs to one
// side of a stereo clip pair; `keyed`: the insert has a key input; `rate` in Hz (48000 when not
// above 0). Each written section puts its word into `parts`.
std::string channel_strip_to_reaper(const ChannelStrip& strip, bool stereo_pair, bool keyed,
                                    double rate, EntryCounter& ids, NoteSet& notes,
                                    std::vector<std::string>& parts);

// ---- Dyn3 ----------------------------------------------------------------------------------

// The control values of a Dyn3 insert (32-bit floats in the plug-in's control order), with the
// facts of its place: these are plain arguments until the session's insert decoder hands over
// its record. `track_channels` is the channel count of the track whose chain is written.
struct Dyn3Insert {
  std::vector<float> values;  // 14 for the compressor, 15 for the expander/gate
  bool keyed = false;
  std::int32_t track_channels = 2;
};

// The detector's (low-pass, high-pass) values from the two side-chain filter sections whose
// frequencies are at `first` and `second` (type and in/out follow each).
std::pair<double, double> dyn3_key_filters(const std::vector<float>& values, std::size_t first,
                                           std::size_t second, NoteSet& notes);
std::string dyn3_compressor_to_reaper(const Dyn3Insert& insert, EntryCounter& ids, NoteSet& notes);
std::string dyn3_expander_to_reaper(const Dyn3Insert& insert, EntryCounter& ids, NoteSet& notes);

// ---- shared numeric helpers ----------------------------------------------------------------

// printf-style text of any length.
std::string stock_format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// The value as a finite 32-bit float: NaN becomes 0, a value past the float's range its end.
float finite_float(double v);

// The ReaEQ shelf width for an EQ3 shelf of the gain and Q.
double shelf_q(double gain_db, double q);
// The Q a cookbook peaking band needs to match an EQ3 peak of the gain and Q (faltrix's table).
double eq_gain_q(double gain_db, double q);
// `append_paren` of name + " high-pass " or " low-pass " + "6 of 18 dB/oct" (order 3) or
// "6 dB/oct", with "Simple 1-Pole Filter".
std::string filter_slope_text(std::string_view name, bool high, std::int32_t order);

// ---- the dispatch ----------------------------------------------------------------------------

// The inserts that hear a side-chain key, by their block offset, with the channel pair that
// carries it (0: channels 3/4; k: 3 + 2k and 4 + 2k), and the channel count of the track whose
// chain is written. The routing of key inputs fills the pairs; none means every insert detects
// on its own signal.
struct StockKeys {
  std::map<std::uint64_t, std::int32_t> key_pairs;
  std::int32_t track_channels = 2;
};

// The control names (without their "d_" or "l_") of Avid's EQ3 7-Band, EQ3 1-Band, Dyn3
// Compressor/Limiter and Dyn3 Expander/Gate, by the insert's signature, in the control order
// the stock conversions index their values by (Pro Tools' own order); empty for any other
// signature.
const std::vector<std::string>& stock_control_names(std::string_view signature);
// The stock insert's control values in that order: each taken by its name from the insert's
// Complete Controls State when that state names every one of them (the states Pro Tools and
// faltrix write do), else the values in the order the state holds them.
std::vector<float> stock_control_values(const PluginInsert& insert, const std::uint8_t* bytes,
                                        std::uint64_t length);

// The entries that stand in for the stock insert (EQ3, Dyn3, or the Channel Strip whose settings
// chunk lies in the session bytes), not bypassed unless the insert is bypassed or inactive (then
// "BYPASS 1 0 0", offline "BYPASS 1 1 0" when inactive or under --offline-bypassed-fx); with
// `pin_flag`, "PINFLAGS 1" goes before the last entry's "WAK 0 0". Empty, and nothing counted,
// when a Channel Strip's chunk does not read or the insert is no stock plug-in. The caller has
// checked the insert's values or chunk.
std::string stock_to_reaper(const PluginInsert& insert, const std::uint8_t* bytes,
                            std::uint64_t length, bool pin_flag);

}  // namespace korrin::revfx
