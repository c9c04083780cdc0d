// Module revfx: the build choice. Once per conversion, after REAPER's plug-in cache is read,
// every distinct plug-in key of the session's inserts gets the REAPER build it will be written
// as: the built-in row as it stands, its VST2 build (--prefer-vst2), a newer Kontakt, or a build
// the matching rules, the Waves sub-code or the plug-in type name the session stores find in the
// cache. Each decision that adds or changes a row prints one mapping line:
// "    <key> -> <display padded to 46> [<reason>]".
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "base/ptx_revcounts.h"
#include "write/ptx_revfx_insert.h"

namespace korrin::revfx {

// Runs the build choice over the session's inserts (nothing when the cache is empty).
// `type_names` is the session's plug-in type names by signature. Sets the counts' and notes'
// Kontakt fields and the plug-ins kept on VST3.
void match_cache(const std::vector<PluginInsert>& inserts,
                 const std::map<std::string, std::string>& type_names, RevCounts& counts,
                 RevNotes& notes);

// Whether the VST2 build can take the settings of every insert of the key (settings forms 1 and
// 10); `count` the number of those inserts. True when there is none.
bool vst2_can_take(const std::vector<PluginInsert>& inserts, std::string_view key,
                   std::uint32_t& count);

// The simplified text between the name's last "(" and its last ")"; empty when either is
// missing or they are out of order.
std::string maker_in_parens(std::string_view name);

}  // namespace korrin::revfx
