// Module revrpp (writer state).
#include "write/ptx_revrpp_state.h"

#include <cstdarg>
#include <vector>

#include "write/ptx_revutil_levels.h"

namespace korrin::revrpp {

WriterState& writer() {
  static WriterState state;
  return state;
}

// Assigns into the existing static records rather than making new ones, so a reference held to one
// of those records stays valid and sees the defaults, while pointers to elements of its maps, sets
// or vectors do not survive.
void reset_writer() {
  writer() = WriterState{};
  revutil::time_base() = revutil::TimeBase{};
  revutil::pan_settings() = revutil::PanSettings{};
}

bool wants_model_output(std::string_view output_path, bool check) {
  if (check) return false;
  static constexpr std::string_view kExt = ".quorvel";
  if (output_path.size() < kExt.size()) return false;
  const std::string_view tail = output_path.substr(output_path.size() - kExt.size());
  for (std::size_t i = 0; i < kExt.size(); ++i) {
    char c = tail[i];
    // Only ASCII letters are folded, so the result does not depend on the C locale: "Mix.QUORVEL"
    // matches.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != kExt[i]) return false;
  }
  return true;
}

void appendf(std::string& out, const char* format, ...) {
  char small[512];
  va_list args;
  va_start(args, format);
  // The first vsnprintf uses up its argument list, so the second pass needs this copy, taken
  // beforehand.
  va_list again;
  va_copy(again, args);
  const int n = std::vsnprintf(small, sizeof small, format, args);
  va_end(args);
  if (n < 0) {
    va_end(again);
    return;
  }
  // The count leaves out the terminating null: 511 characters still fit the 512-byte buffer, 512
  // go to the heap.
  if (static_cast<std::size_t>(n) < sizeof small) {
    out.append(small, static_cast<std::size_t>(n));
  } else {
    std::vector<char> big(static_cast<std::size_t>(n) + 1);
    std::vsnprintf(big.data(), big.size(), format, again);
    out.append(big.data(), static_cast<std::size_t>(n));
  }
  va_end(again);
}

bool write_text(std::FILE* file, const std::string& text) {
  if (file == nullptr) return false;
  // An empty text counts as written, since zero bytes are asked for and returned.
  return std::fwrite(text.data(), 1, text.size(), file) == text.size();
}

}  // namespace korrin::revrpp
