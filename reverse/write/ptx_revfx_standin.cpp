/*
 * Reduces names to forms that can be compared despite differences in case, punctuation or suffix.
 */
#include "write/ptx_revfx_standin.h"

namespace korrin::revfx::standin {

std::string lowercase(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c >= 'A' && c <= 'Z') {
      out += static_cast<char>(c - 'A' + 'a');
    } else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
      out += c;
    }
  }
  return out;
}

std::string strip_paren_suffix(std::string_view text) {
  // Only the last suffix goes: "Synth (x64) (Maker)" gives "Synth (x64)".
  const std::size_t at = text.rfind(" (");
  return std::string(at == std::string_view::npos ? text : text.substr(0, at));
}

}  // namespace korrin::revfx::standin
