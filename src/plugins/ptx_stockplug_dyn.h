// Module stockplug_dyn: REAPER's stock compressor (ReaComp) and gate (ReaGate) planned as
// Avid's Dyn3 Compressor/Limiter and Expander/Gate inserts.
//
// Both plug-ins save 92 bytes after REAPER's header: an 8-byte magic and 21 little-endian
// single-precision floats. Each setting becomes the Dyn3 control that matches it; a value past
// Dyn3's range is held at the end, and every setting Dyn3 cannot carry (dry signal, pre-comp,
// auto make-up, RMS size, hysteresis, the detector's key input, ...) gets a note. The insert
// records which input the detector listens to, so that the element can give it a side-chain
// key. A state that is not the 92-byte form, a value that is not a finite number, or a wet/dry
// mix other than 1 costs only this insert: it comes back not written, with the reason.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "plugins/ptx_mm2plugs.h"

namespace korrin::stockplug {

// The Dyn3 parameter set of one conversion: the controls in the order first set, and the notes
// in the order they arose.
struct dyn3_params {
  struct Entry {
    std::string name;
    bool is_int = false;  // written as an integer control
    double real = 0.0;
    std::int32_t integer = 0;
  };
  std::vector<Entry> entries;
  std::vector<std::string> notes;

  // Replaces the flag and values of the control in its place, or appends it.
  void set(std::string_view name, bool is_int, double real, std::int32_t integer);
  void set_real(std::string_view name, double real) { set(name, false, real, 0); }
  void set_int(std::string_view name, std::int32_t integer) { set(name, true, 0.0, integer); }
  const Entry* find(std::string_view name) const;
};

// The value held within low..high; a value more than 1e-9 past either limit adds the note "its
// <name>, <value> <unit> for Dyn3, is past what Dyn3 can be set to (<low> to <high>): held at
// the end". A NaN passes through with no note.
double dyn3_clamp(dyn3_params& params, const std::string& name, double value, double low,
                  double high, const std::string& unit);

// The detector input index of x (1084 times the detector value), rounded half to even; false
// when x is not a finite number or the index is past a signed 32-bit number.
bool dyn3_index(double x, std::int32_t& index);

// The Dyn3 insert of the ReaComp (gate false) or ReaGate (gate true) section at this flat
// index, with REAPER's descriptor of it. Reads the section's state lines and its chain facts
// (`PlugLibrary::fx_entries`, looked up by the index). Never throws for what the project holds:
// an insert that cannot be planned comes back with its not-written reason and no values.
PlannedInsert dyn3_insert(PlugLibrary& lib, std::int64_t section, const std::string& descriptor,
                          bool gate);

}  // namespace korrin::stockplug
