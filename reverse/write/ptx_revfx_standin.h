// Module revfx: STAND-IN for helpers of the reverse converter's shared helper module (revutil)
// that the plug-in mapping uses and that are being written elsewhere at the same time. Each
// function here has the name and behaviour of its revutil namesake; once revutil holds them,
// the callers switch to revutil and this header goes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace korrin::revfx::standin {

// Only the letters and digits of the text, lower-cased (ASCII).
std::string lowercase(std::string_view text);
// While the text ends in ")" and holds " (", cut before its last " (".
std::string strip_paren_suffixes(std::string_view text);
// The text before its last " (" (the whole text when it has none).
std::string strip_paren_suffix(std::string_view text);
// The folder of the program path (before its last "/" or "\", "." when it has neither).
std::string program_folder(std::string_view program_path);
// The folder of the program path followed by "/morvent-plugins.txt".
std::string plugin_list_path(std::string_view program_path);
// "{%08X-%04X-%04X-%04X-%04X%08X}" derived from the number; the same number, the same text.
std::string guid_text(std::uint32_t n);
// REAPER's quoting: the text wrapped in the first of ", ' and ` it does not hold (" when it holds
// all three, that quote then becoming "_"); tabs, line feeds and carriage returns become blanks.
std::string quote_rpp(std::string_view text);
// Appends the float's 8 bytes, least significant first.
void append_f64_le(std::string& bytes, double value);

}  // namespace korrin::revfx::standin
