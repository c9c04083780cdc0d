// ReaComp and ReaGate as Dyn3.
#include "plugins/ptx_stockplug_dyn.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>

#include "plugins/ptx_plugstate_key.h"
#include "plugins/ptx_reacomp_layout.h"
#include "plugins/ptx_reaperstate.h"
#include "runtime/ptx_compat.h"

namespace korrin::stockplug {
namespace {

using reacomp_layout::kFloats;
using reacomp_layout::kMagic;
using reacomp_layout::kStateSize;
namespace comp = reacomp_layout::comp;
namespace gate = reacomp_layout::gate;

// A reason that costs this insert only; thrown and caught inside dyn3_insert.
struct Refused {
  std::string message;
};

// The 21 floats, widened; floats[i] is the one at byte 8 + 4i.
using Floats = std::array<double, kFloats>;

double at(const Floats& f, std::size_t index) { return f[index]; }

std::string one_digit(double x) { return compat::format_fixed(x, 1); }

// Needs a value above zero, since zero would give minus infinity; the callers test for that first
// and put -150 dB in its place where they need a level.
double db(double linear) { return 20.0 * std::log10(linear); }

// The controls of the detector's high and low cuts, when they are in use.
void detector_filters(dyn3_params& p, double high, double low) {
  // The stored value is a fraction of 20000 Hz, so 0.5 gives 10000 Hz. From 0.9999 up the high cut
  // counts as off and none of its controls are set, just as the low cut is at 0.0001 or less.
  if (high < 0.9999) {
    p.set_real("d_HiFF", std::max(20.0, 20000.0 * high));
    p.set_int("l_HiRG", 1);
    p.set_int("l_HiFE", 1);
  }
  if (low > 0.0001) {
    p.set_real("d_LoFF", std::min(20000.0, std::max(20.0, 20000.0 * low)));
    p.set_int("l_LoRG", 1);
    p.set_int("l_LoFE", 1);
  }
}

const char kDetectorNote[] = "its detector input (a key or both): NOT written, Dyn3 listens to the track itself";

void comp_controls(dyn3_params& p, const Floats& f, double detector) {
  // A stored 0.5 is -6.02 dB and becomes about -6.36. Zero has no logarithm, so it takes -150 with
  // the same offset, which the clamp then holds at -60 with a note.
  const double threshold = at(f, comp::kThreshold) > 0 ? db(at(f, comp::kThreshold)) - 0.337 : -150.337;
  p.set_real("d_sldC", dyn3_clamp(p, "threshold", threshold, -60, 0, "dB"));
  // The stored 0 to 1 covers ratios 1 to 100: 0.0303 gives about 4.
  p.set_real("d_sld2", dyn3_clamp(p, "ratio", 99 * at(f, comp::kRatio) + 1, 1, 100, ": 1"));
  // The time and knee factors scale the stored fractions to Dyn3's units: 0.0584 is an attack of
  // 0.05 s, 0.04134 a release of 0.5 s, and 0.3575 a knee of 24 dB.
  p.set_real("d_sld1", dyn3_clamp(p, "attack", at(f, comp::kAttack) * 0.5 / 0.584, 0.00001, 0.3, "s"));
  p.set_real("d_sld3", dyn3_clamp(p, "release", 5 * at(f, comp::kRelease) / 0.4134, 0.005, 4.0, "s"));
  p.set_real("d_sldG", dyn3_clamp(p, "knee", 24 * at(f, comp::kKnee) / 0.3575, 0, 30, "dB"));
  const double wet = at(f, comp::kWet);
  double gain = 0.0;
  // Only adds the note; gain keeps its 0, which is what gets written.
  const auto quieter = [&](double g) {
    p.notes.push_back("its wet gain of " + one_digit(g) +
                      " dB: Dyn3's gain does not go under 0 dB, written 0 (the track plays " +
                      one_digit(-g) + " dB louder than in REAPER)");
  };
  if (wet <= 0) {
    quieter(-150.0);
  } else {
    const double g = db(wet);
    // A gain from -0.005 to 0 dB counts as unity and gets no note.
    if (g < -0.005) {
      quieter(g);
    } else if (g > 0) {
      gain = g;
    }
  }
  p.set_real("d_sldD", dyn3_clamp(p, "gain", gain, 0, 40, "dB"));
  // The detector's low pass is the upper corner, so it goes in as the high cut, and its high pass
  // as the low cut.
  detector_filters(p, at(f, comp::kDetectorLowPass), at(f, comp::kDetectorHighPass));
  const double dry = at(f, comp::kDry);
  if (dry > 0.000001) {
    p.notes.push_back("its DRY signal at " + one_digit(db(dry)) +
                      " dB (parallel compression): Dyn3 has none, NOT written");
  }
  if (at(f, comp::kPreComp) > 0.000001) p.notes.push_back("its pre-comp of " + one_digit(250 * at(f, comp::kPreComp)) + " ms: NOT written");
  if (at(f, comp::kAutoMakeup) > 0.5) p.notes.push_back("its auto make-up: Dyn3 has none, NOT written (the level differs)");
  if (at(f, comp::kAutoRelease) > 0.5) p.notes.push_back("its auto release: NOT written");
  // More than 0.5 either way is just what dyn3_index rounds to an index other than 0, so input 0
  // gets no note.
  if (std::fabs(detector) > 0.5) p.notes.push_back(kDetectorNote);
  if (at(f, comp::kRmsSize) > 0.000001) {
    p.notes.push_back("its RMS size of " + one_digit(100 * at(f, comp::kRmsSize)) +
                      " ms: Dyn3's detector reads the peak, so Dyn3 compresses sooner (measured on a "
                      "steady tone at 4:1 with 5 ms: Pro Tools 2.0 dB quieter above the threshold)");
  }
}

void gate_controls(dyn3_params& p, const Floats& f, double detector) {
  const double dry = at(f, gate::kDry);
  const double wet = at(f, gate::kWet);
  // Open, the gate passes dry plus wet; closed, the dry signal alone. The range is the ratio of
  // the two: dry 0.1 and wet 0.9 give 0.1, or -20 dB, with the open level at 0 dB. Without a dry
  // signal the range stays at -80 and needs no note.
  const double sum = dry + wet;
  double range = -80.0;
  if (sum > 0 && dry > 0) {
    const double q = dry / sum;
    range = q > 0 ? db(q) : -150.0;
  }
  const double held = dyn3_clamp(p, "range (its dry level under its open level)", range, -80, 0, "dB");
  p.set_real("d_sldG", held);
  const auto open_note = [&](const std::string& level) {
    p.notes.push_back("its wet and dry add to " + level +
                      " dB when it is open: Dyn3's gate has no gain, NOT written (the track plays "
                      "that much quieter or louder)");
  };
  if (sum > 0) {
    const double open = db(sum);
    // Below 0.05 dB the level would print as 0.0, so no note is made.
    if (std::fabs(open) > 0.05) open_note((open > 0 ? "+" : "") + one_digit(open));
  } else {
    open_note(one_digit(-150.0));
  }
  // The control that holds the compressor's ratio, fixed here at the top of the range
  // comp_controls allows; no ReaGate value feeds it.
  p.set_real("d_sld2", 100.0);
  const double threshold = at(f, gate::kThreshold) > 0 ? db(at(f, gate::kThreshold)) : -150.0;
  p.set_real("d_sldC", dyn3_clamp(p, "threshold", threshold, -60, 0, "dB"));
  // Attack is divided by the range and release multiplied by it, both using the held range that is
  // written. At 80 dB a stored attack of 0.08 gives 0.01 s, at 20 dB 0.04 s. The floor of 1 keeps
  // a 0 dB range from dividing by zero.
  const double factor = std::max(std::fabs(held), 1.0);
  p.set_real("d_sld1", dyn3_clamp(p, "attack", at(f, gate::kAttack) * 0.5 / (factor / 20), 0.00001, 0.3, "s"));
  p.set_real("d_sld3", dyn3_clamp(p, "release", factor * 5 * at(f, gate::kRelease) / 22, 0.005, 4.0, "s"));
  const double hold = at(f, gate::kHold);
  // A hold of 0.0049 or less is written as the shortest one directly, because the clamp would add
  // a note for it.
  p.set_real("d_sldD", hold > 0.0049 ? dyn3_clamp(p, "hold", hold, 0.005, 4.0, "s") : 0.005);
  const double pre_open = at(f, gate::kPreOpen);
  // Written as 0 too, unlike the detector's cuts, which are left out when not in use.
  p.set_int("l_LkAh", pre_open > 0.000001 ? 1 : 0);
  if (pre_open > 0.000001) {
    p.notes.push_back("its pre-open of " + one_digit(250 * pre_open) + " ms: written as Dyn3's look-ahead (2 ms)");
  }
  detector_filters(p, at(f, gate::kDetectorLowPass), at(f, gate::kDetectorHighPass));
  const double hysteresis = at(f, gate::kHysteresis);
  if (hysteresis > 0 && std::fabs(db(hysteresis)) > 0.05) {
    p.notes.push_back("its hysteresis of " + one_digit(db(hysteresis)) + " dB: Dyn3's gate has none, NOT written");
  }
  if (std::fabs(detector) > 0.5) p.notes.push_back(kDetectorNote);
  if (at(f, gate::kRmsSize) > 0.000001) {
    p.notes.push_back("its RMS size of " + one_digit(100 * at(f, gate::kRmsSize)) +
                      " ms: Dyn3's detector reads the peak, so the gate opens at a lower level");
  }
  if (at(f, gate::kInvertWet) > 0.5) p.notes.push_back("its inverted wet signal: NOT written");
  if (at(f, gate::kNoise) > 0.000001) p.notes.push_back("its added noise: NOT written");
}

// The plug-in's own data, the 92-byte form with its magic; refused otherwise.
std::string state_of(const RppSection* section) {
  std::string data;
  try {
    // A null section is decoded as an empty list of lines, which decode_state refuses, so it ends
    // in the same Refused path as a section without lines.
    data = section != nullptr ? reaeq::section_state(*section) : reaeq::decode_state({});
  } catch (const reaeq::Refuse& r) {
    throw Refused{r.message};
  }
  // The size is tested first, so floats_of can read all 21 floats: the last one starts at byte 88
  // and ends with the data.
  if (data.size() != kStateSize || data.compare(0, 8, kMagic, 8) != 0) {
    throw Refused{"its state is not ReaComp's 92 bytes"};
  }
  return data;
}

// The 21 floats; a NaN or infinity is refused (the detector's with the texts of converting it
// to an index), since Dyn3 would be handed a control that is not a number.
Floats floats_of(const std::string& data, std::size_t detector_offset) {
  Floats f{};
  for (std::size_t i = 0; i < kFloats; ++i) {
    const std::size_t offset = 8 + 4 * i;
    const double v = std::bit_cast<float>(compat::struct_unpack_u32_le(data, offset));
    if (!std::isfinite(v)) {
      if (offset == detector_offset) {
        throw Refused{std::isnan(v) ? "ValueError: cannot convert float NaN to integer"
                                    : "OverflowError: cannot convert float infinity to integer"};
      }
      throw Refused{"its state holds " + compat::repr_float(v) + " at byte " + std::to_string(offset) +
                    ", not a number Dyn3 can be set to"};
    }
    f[i] = v;
  }
  return f;
}

}  // namespace

void dyn3_params::set(std::string_view name, bool is_int, double real, std::int32_t integer) {
  for (Entry& e : entries) {
    // A control set again keeps its first place, so the order of the written dictionary does not
    // depend on later changes.
    if (e.name == name) {
      e.is_int = is_int;
      e.real = real;
      e.integer = integer;
      return;
    }
  }
  entries.push_back(Entry{std::string(name), is_int, real, integer});
}

bool dyn3_index(double x, std::int32_t& index) {
  const double r = std::nearbyint(x);
  // The negated test also catches NaN, for which both comparisons are false. It has to come before
  // the cast, which is undefined outside the 32-bit range; index is left untouched on failure.
  if (!(r >= -2147483648.0 && r <= 2147483647.0)) return false;
  index = static_cast<std::int32_t>(r);
  return true;
}

// The pointer leads into entries, so a later set that appends a control may invalidate it.
const dyn3_params::Entry* dyn3_params::find(std::string_view name) const {
  for (const Entry& e : entries) {
    if (e.name == name) return &e;
  }
  return nullptr;
}

double dyn3_clamp(dyn3_params& params, const std::string& name, double value, double low,
                  double high, const std::string& unit) {
  // Without this return the max below would turn a NaN into the lower limit unnoticed.
  if (std::isnan(value)) return value;
  // The margin only spares a rounding error the note; such a value is still held to the limit.
  if (value < low - 1e-9 || value > high + 1e-9) {
    params.notes.push_back("its " + name + ", " + compat::format_g_prec(value, 4) + " " + unit +
                           " for Dyn3, is past what Dyn3 can be set to (" + compat::format_g(low) +
                           " to " + compat::format_g(high) + "): held at the end");
  }
  return std::min(high, std::max(low, value));
}

PlannedInsert dyn3_insert(PlugLibrary& lib, std::int64_t section, const std::string& descriptor,
                          bool gate) {
  PlannedInsert insert;
  insert.kind = gate ? "GATE" : "COMP";
  insert.name = descriptor;
  const FxEntry& entry = lib.fx_entries[section];
  // Its envelopes are known from the start: an insert refused below names them as not written.
  insert.envelope_count = static_cast<std::int32_t>(std::min<std::uint32_t>(entry.envelope_count, INT32_MAX));
  insert.envelope_sections = entry.envelopes;
  const RppSection* vst = nullptr;
  // An index outside the project leaves vst null, and state_of then refuses the insert.
  if (section >= 0 && section < static_cast<std::int64_t>(lib.project->sections.size())) {
    vst = &lib.project->sections[static_cast<std::size_t>(section)];
  }
  const std::size_t detector_offset = reacomp_layout::offset_of(gate ? reacomp_layout::gate::kDetectorInput : reacomp_layout::comp::kDetectorInput);
  try {
    const Floats f = floats_of(state_of(vst), detector_offset);
    // The float holds the input index divided by 1084: about 0.001845 gives 2 after rounding.
    const double detector = 1084.0 * at(f, gate ? reacomp_layout::gate::kDetectorInput : reacomp_layout::comp::kDetectorInput);
    std::int32_t index = 0;
    if (!dyn3_index(detector, index)) {
      throw Refused{"its detector input index is past 32 bits (" + compat::repr_float(detector) + ")"};
    }
    insert_flag_words(entry, insert);
    if (entry.has_wet) {
      double wet = 0.0;
      try {
        wet = compat::number_or_stop(entry.wet, "WET");
      } catch (const mmmidi::Stop& s) {
        // Only Refused is caught at the end, so a WET value that is not a number is passed on as
        // one.
        throw Refused{s.message};
      }
      if (std::fabs(wet - 1.0) > 1e-9) {
        // Returned directly, not thrown, because the catch below would word it as settings that
        // were not read.
        insert.refused = true;
        insert.refusal = "its wet/dry mix is " + entry.wet + ", and Dyn3 has none";
        return insert;
      }
    }
    insert.envelope_count = static_cast<std::int32_t>(std::min<std::uint32_t>(entry.envelope_count, INT32_MAX));
    insert.envelope_sections = entry.envelopes;
    dyn3_params params;
    if (gate) {
      gate_controls(params, f, detector);
    } else {
      comp_controls(params, f, detector);
    }
    // Moved over only after every control is set; a refusal before this point leaves the insert
    // without notes or values.
    insert.notes = std::move(params.notes);
    PlugDict values;
    for (const dyn3_params::Entry& e : params.entries) {
      values.set(e.name, e.is_int ? PlugValue::of_int(e.integer) : PlugValue::of_float(e.real));
    }
    insert.value_lists.push_back(std::move(values));
    // Set for input 0 as well; key_kind tells the inputs apart.
    insert.key_wanted = true;
    insert.key_kind = index;
    // Only input 2 needs a channel, which is read from the first token of the section's first
    // state line.
    if (index == 2 && vst != nullptr && !vst->lines.empty() && !vst->lines.front().empty()) {
      insert.key_channel = static_cast<std::int32_t>(plugstate::key_channel(vst->lines.front().front()));
    }
  } catch (const Refused& r) {
    insert.refused = true;
    insert.refusal = "its settings were not read (" + r.message + ")";
  }
  return insert;
}

}  // namespace korrin::stockplug
