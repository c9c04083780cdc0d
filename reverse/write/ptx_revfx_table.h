// Module revfx: the plug-in table's lookups and the learned plug-in list. An insert is looked up
// by its key (signature, and a Waves sub-code for settings form 9) in four lists in a fixed
// order: the rows moved to another build, the built-in rows that name a REAPER plug-in, the
// learned rows, every built-in row. The learned list "morvent-plugins.txt" beside the program
// holds the rows the user taught with --learn, one "|"-separated line each.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <string_view>

#include "write/ptx_revfx_insert.h"
#include "write/ptx_revfx_state.h"

namespace korrin::revfx {

// Reads the lines of a learned list into `learned_store` and, after the last, one row each into
// `learned_rows`; the number of lines taken.
int read_learned_text(std::string_view bytes);
// The learned list beside the program (folder of the program path, "." when it has none); 0
// when it cannot be opened.
int read_learned_list(const std::string& program_path);
// The driver's step: reads the list and prints "  %d plug-in(s) learned from
// morvent-plugins.txt\n\n" when it held any; the count.
int load_learned_list(const std::string& program_path);

// The first row whose signature is a prefix of the key, in the lists' search order; null when
// none. The row is valid until the next row is added.
const PluginRow* find_plugin_row(std::string_view key);

// A row whose texts point at the record's, every other column zero.
PluginRow row_of(const LearnedPlugin& record);

// The insert's signature, with its 4-character sub-code for settings form 9.
std::string plugin_key(const PluginInsert& insert);

// The name a plug-in is shown under in the console, the report and the usage summary, and its
// slot in the project when no REAPER build stands for it: its table row's name (unless that is
// only its code), the name the session stores for its type (`type_names`, by its key), a Waves
// plug-in's own ("Waves " and its PluginName), Avid's name of a stock plug-in; its signature when
// nothing names it.
std::string shown_name(const PluginInsert& insert, const PluginRow* row,
                       const std::map<std::string, std::string>& type_names);

// A plug-in made by Avid (maker code "Digi", "AVID", "Avid", "BFD " or "TrLn").
bool is_avid_maker(std::string_view signature);

// The next token of a line from `pos` (blanks skipped; a double-quoted token runs to the next
// double quote), `pos` moved past it; empty at the end of the line.
std::string next_token(std::string_view line, std::size_t& pos);

// A plug-in name fit for the usage summary: bytes of 0x80 and above dropped, letters, digits and
// " .,&+()'!_#-" kept, any other byte "-", at most 64 characters, outer blanks cut; "(unnamed)"
// when nothing is left.
std::string safe_name(std::string_view name);

}  // namespace korrin::revfx
