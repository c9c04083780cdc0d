// Module mmtext, peak colours: a track's PEAKCOL and the root's MASTERPEAKCOL between REAPER's
// numbers and the model's forms. REAPER writes a number even for a colour that is not set
// (bit 24 clear, its default 16576); the model says "none" and keeps a number other than the
// default on a PEAKCOL_UNSET or MASTERPEAKCOL_UNSET line, and for a track whose <PROTOOLS
// block holds COLOR index=-2 it says "none" and keeps the set colour on a PEAKCOL_SHOWN line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace korrin::mmtext {

// Both directions, in place. False with the error text of the first refusal; the list is
// then as it was.
bool peak_colors(std::vector<std::string>& lines, std::size_t root, std::int32_t version,
                 bool to_model, std::string& error);

// Whether the block holding the line at `index` has, after that line, a direct <PROTOOLS child
// block holding a direct line of exactly the two words "COLOR" and "index=-2".
bool peak_color_shown(const std::vector<std::string>& lines, std::size_t index);

}  // namespace korrin::mmtext
