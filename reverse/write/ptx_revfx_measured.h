// Module revfx: the two passes that complete the plug-in table after the build choice.
//
// - The CLAP preference (--prefer-clap) moves a plug-in whose row names a VST2 or VST3 build to
//   the CLAP build of the same plug-in when REAPER's cache holds one and the plug-in's settings
//   convert for it: "    <key> -> <display padded to 46> [--prefer-clap]", or "    <key> stays on
//   <display>: its settings cannot be carried to the CLAP build yet".
// - The naming by measured ids gives plug-ins that no row names a VST3 row of their own when
//   their settings show that the JUCE framework made them (or their VST3 class id was
//   measured): the class id is built from the codes Pro Tools stores, with JUCE's layout taken
//   from faltrix's framework table, so that REAPER's cache is not needed.
//
// Both read the session's inserts and the decrypted session bytes; every read of the bytes stays
// inside them and inside the insert's data.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "base/ptx_revcounts.h"
#include "write/ptx_revfx_insert.h"
#include "write/ptx_revfx_state.h"

namespace korrin::revfx {

// The run-wide tables of the two passes, emptied by `reset_state` before each conversion.
struct MeasuredTables {
  // the records owning the texts of the rows the naming adds to `learned_rows`; never move
  std::deque<LearnedPlugin> measured_store;
  // the names of the plug-ins named by measured ids, in order
  std::vector<std::string> measured_named;
  // the option global, on with --prefer-clap (the driver sets it before the passes)
  bool prefer_clap_option = false;
};
MeasuredTables& measured_tables();
void reset_measured_tables();

// The state of one insert as its REAPER build (the row) reads it; empty when the settings cannot
// be carried. The CLAP preference converts the insert it considers through this, with no MIDI
// and no counting.
using ClapStateFn =
    std::function<std::string(const PluginInsert& insert, const PluginRow& row, std::string_view session)>;
// Installs the conversion (null: `convert_state`, with no MIDI and no counting).
void set_clap_state_conversion(ClapStateFn fn);
// Every byte as two upper-case hexadecimal digits, high digit first.
std::string hex_digits(std::string_view bytes);

// Whether the settings chunk at `offset` of `length` bytes was written by a JUCE plug-in: the
// tag "juce" 36 bytes before it inside the insert, or in the header of the insert's record that
// holds it (the records from 17 bytes after the block start, each 56 bytes and more, sized by a
// big-endian word). False for an empty chunk or one that passes the insert's data.
bool is_juce_chunk(const PluginInsert& insert, std::string_view session, std::uint64_t offset,
                   std::uint64_t length);

// The CLAP preference over the session's inserts (nothing unless `prefer_clap_option` is on and
// the cache is not empty); sets `clap_written`, `clap_kept_vst` and `clap_kept_vst_names`.
void prefer_clap(const std::vector<PluginInsert>& inserts, std::string_view session, RevCounts& counts,
                 RevNotes& notes);

// The naming by measured ids over the session's inserts. `type_names` is the session's plug-in
// type names by signature; `session` the decrypted bytes, empty when none are given (then no
// insert counts as JUCE-made). Each named plug-in's name goes into `plugin_display_names`.
void name_by_measured_ids(const std::vector<PluginInsert>& inserts,
                          const std::map<std::string, std::string>& type_names, std::string_view session,
                          RevNotes& notes);

}  // namespace korrin::revfx
