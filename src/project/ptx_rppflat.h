// Module rppflat: the REAPER project as one flat, indexed list of sections that keeps the exact
// interleaving of each section's lines and child sections, and its reader mmmidi::parse.
//
// The planners and elements that read the REAPER text rendered from the middle model (MIDI
// items, plug-in chains and inserts, automation and layers) share the form of the one-entry
// cache (mmmidi::parse_shared; parse_cached gives a copy of it). The section grammar and the
// four error texts are those of read_rpp; line ends and blanks follow wider rules (form feed,
// U+2028 and the like also end a line).
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "runtime/ptx_rppsection.h"

namespace korrin {

namespace mmmidi {

// True with the form, or false with the error text set (the form is then of no use). The
// text is never changed; a leading byte-order mark is skipped.
bool parse(std::string_view text, RppFlat& flat, std::string& error);
// As parse, into a form of its own that its holders share.
bool parse(std::string_view text, std::shared_ptr<const RppFlat>& flat, std::string& error);
// As parse, through a process-wide one-entry cache of the last successful parse.
bool parse_cached(std::string_view text, RppFlat& flat, std::string& error);
// As parse_cached, the cache's form shared instead of copied; it stays as it is for its holder
// when another text is parsed. On false the pointer is empty.
bool parse_shared(std::string_view text, std::shared_ptr<const RppFlat>& flat, std::string& error);

}  // namespace mmmidi
}  // namespace korrin
