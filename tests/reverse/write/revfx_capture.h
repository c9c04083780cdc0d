// Test helper for the plug-in mapping's tests: a fresh mapping state and the console text of the
// test, kept from the terminal.
#pragma once

#include <string>

#include "convert/ptx_revconsole.h"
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

}  // namespace korrin::testing
