// Module revfx: REAPER's plug-in cache files as the mapping reads them. The VST cache
// ("reaper-vstplugins64.ini" and its variants: "file=field A,unique id{class id},name" lines,
// a VST3 class id also as the key's "<..>" suffix) and the CLAP cache beside it
// ("reaper-clap-win64.ini" and its variants: "[file]" sections of "clap id=flags|name" lines)
// become `plugin_cache`, VST entries first. Only those lines are read; everything else in the
// files is passed over without a message.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "write/ptx_revfx_state.h"

namespace korrin::revfx {

// The entries of a VST cache file's text / of a CLAP cache file's text, in line order.
std::vector<PluginCacheEntry> parse_vst_cache(std::string_view bytes);
std::vector<PluginCacheEntry> parse_clap_cache(std::string_view bytes);

// The candidate VST cache files in the order they are tried: the --vstini path, then for each
// name ("reaper-vstplugins_arm64.ini", "reaper-vstplugins_aarch64.ini",
// "reaper-vstplugins64.ini", "reaper-vstplugins.ini") the program's folder, "./", and REAPER's
// settings folders under APPDATA and HOME; the session's folder comes last, after every other
// candidate of all four names, so that a session copied from elsewhere cannot choose the
// plug-ins a conversion writes.
std::vector<std::string> cache_candidates(const std::string& vstini,
                                          const std::string& session_folder,
                                          const std::string& program_folder);

// Fills `plugin_cache` from the first candidate that gives a VST entry, and the CLAP cache in
// the same folder; the number of entries (0 when no VST file gave one), `out_path` the file read.
int read_plugin_cache(const std::string& vstini, const std::string& session_folder,
                      const std::string& program_folder, std::string& out_path);

// The driver's step: reads the cache and prints "  plug-in cache: %d entries from %s\n", or,
// when nothing was read and --vstini was given, "  could not read plug-in cache: %s\n\n".
int load_plugin_cache(const std::string& vstini, const std::string& session_folder,
                      const std::string& program_folder);
// --dump-cache: every entry with its file, display and identity texts.
void dump_cache();

// REAPER's identity and display texts of an entry.
void cache_entry_ident(const PluginCacheEntry& entry, std::string& ident, std::string& display);
// The 32 upper-case hex digits standing in the identity of a plug-in without a class id: "VST",
// the unique id most significant byte first, the bare name's first 9 characters lower-cased
// (zero bytes for missing ones).
std::string vst2_id_text(std::uint32_t unique_id, std::string_view bare_name);
// Pairs of hex digits to bytes; a last unpaired character is ignored.
std::string hex_to_bytes(std::string_view text);
// True when the identity names an entry of the cache (or the cache or identity is empty).
bool ident_installed(std::string_view ident);
// The entry's file with each "_" of its stem that stands for a character of the name that is not
// a letter or digit put back; unchanged when stem and name differ in length or it has no ".".
std::string restore_file_name(const PluginCacheEntry& entry, std::string_view name);

// Drops the matching rules' lookup index, to be rebuilt from `plugin_cache` at the next match;
// for callers that change entries in place.
void cache_changed();

}  // namespace korrin::revfx
