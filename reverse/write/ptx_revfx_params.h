// Module revfx: the parameter-name tables. Each table file (morvent-params.tsv and
// morvent-params-local.tsv beside the program, or the --params files) gives, per REAPER plug-in
// (its display text) and build label, the name of each REAPER parameter index: TAB-separated
// "plugin", "build", "index" (1 to 6 decimal digits), "name"; the header row (first field
// "plugin") is skipped. After all files, a plug-in measured in several builds keeps only the
// names every build agrees on, so an index found by name is right whichever build is installed.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace korrin::revfx {

// Adds every valid line of a table's text to both tables; the number of lines taken.
int read_param_text(std::string_view bytes);
// The same for a file; 0 when it cannot be opened.
int read_param_names(const std::string& path);
// For each plug-in of more than one build: only the indexes every build names alike stay.
void merge_param_names();
// True when the text is at least as long as the prefix and begins with it.
bool key_starts_with(std::string_view text, std::string_view prefix);

// The driver's step: reads the --params files in order, or, when none were given, the two
// default tables in the program's folder; prints "  plug-in parameter names: %d plug-in
// build(s) from %s\n" (the plug-ins new to the table) for a file that gave lines and "  --params
// %s: nothing read\n" for a --params file that gave none; then merges.
void load_param_tables(const std::vector<std::string>& params, const std::string& program_path);

}  // namespace korrin::revfx
