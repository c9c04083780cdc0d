// Test helper for the plug-in mapping's tests: a fresh mapping state and the console text of the
// test, kept from the terminal.
#pragma once

#include <string>
#include <vector>

#include "base/ptx_revconsole.h"
#include "write/ptx_revfx_cache.h"
#include "write/ptx_revfx_entry.h"
#include "write/ptx_revfx_state.h"

namespace korrin::testing {

class DropSink final : public PtxSink {
 public:
  void write(const char*) override {}
};

// Resets the mapping's tables and captures the console while it lives.
class RevfxScope {
 public:
  RevfxScope() {
    revfx::reset_state();
    revfx::set_builtin_rows(nullptr);
    revfx::entry_globals() = revfx::EntryGlobals{};
    revutil::console().capture = &text;
    revutil::console().sink = &sink;
  }
  ~RevfxScope() {
    revutil::console().capture = nullptr;
    revutil::console().sink = nullptr;
    revfx::set_builtin_rows(nullptr);
    revfx::reset_state();
    revfx::entry_globals() = revfx::EntryGlobals{};
  }
  RevfxScope(const RevfxScope&) = delete;
  RevfxScope& operator=(const RevfxScope&) = delete;

  std::string text;  // the console text so far

 private:
  DropSink sink;
};

// The 32 hex digits of the bytes, zeros added up to 16 bytes: a class id as REAPER's cache holds it.
inline std::string hex16(std::string bytes) {
  bytes.resize(16, '\0');
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : bytes) {
    out += hex[c >> 4];
    out += hex[c & 15];
  }
  return out;
}

// The lines of entry texts, each ended by a line feed.
inline std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t lf = text.find('\n', at);
    if (lf == std::string::npos) lf = text.size();
    out.push_back(text.substr(at, lf - at));
    at = lf + 1;
  }
  return out;
}

// The cache made of the text of a VST cache file, its lookup index dropped.
inline void set_vst_cache(const std::string& lines) {
  revfx::state().plugin_cache = revfx::parse_vst_cache(lines);
  revfx::cache_changed();
}

}  // namespace korrin::testing
