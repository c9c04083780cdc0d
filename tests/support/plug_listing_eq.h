// Test support: the EQ3 plan of a REAPER EQ as lines of the plug-in listing.
//
// eq_listing gives, for a <VST section of REAPER's stock EQ, the insert eq3_insert plans: its
// reason when it is not written, else its flag words, one line per insert's dictionary, its
// notes (each with its grade word, when it has one) and band fits, and the same for the one-band alternative; for any other section it
// gives nothing. Numbers are written with six significant digits, errors with four.
#pragma once

#include <cstddef>
#include <string>

#include "record/ptx_plugdict.h"
#include "runtime/ptx_rppsection.h"

namespace korrin::testing {

// "key=value" per entry, separated by blanks.
std::string dict_text(const PlugDict& dict);
// The listing lines of the section at index (empty when it is not a ReaEQ), planned at the rate
// with the project's chains read.
std::string eq_listing(const RppFlat& flat, std::size_t index, double rate);

}  // namespace korrin::testing
