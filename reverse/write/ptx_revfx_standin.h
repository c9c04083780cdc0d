// Module revfx (name helpers): the two name forms the cache matching compares plug-in names in:
// the letters and digits lower-cased, and the name before its last " (". The namespace keeps the
// name it had while the shared helper module was being written; the suffix helper of the report
// (`revutil::strip_paren_suffixes`) is the shared one.
#pragma once

#include <string>
#include <string_view>

namespace korrin::revfx::standin {

// Only the letters and digits of the text, lower-cased (ASCII).
std::string lowercase(std::string_view text);
// The text before its last " (" (the whole text when it has none).
std::string strip_paren_suffix(std::string_view text);

}  // namespace korrin::revfx::standin
