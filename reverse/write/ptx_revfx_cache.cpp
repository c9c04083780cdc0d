/*
 * Turns the text of REAPER's plug-in cache files into the entries of the shared `plugin_cache`,
 * and builds and checks the identity texts that refer to those entries. Data flows one way: a
 * loading call walks the candidate paths, parses files until one gives a VST entry, then looks for
 * a CLAP file in that file's folder. The two line parsers drop what they cannot use without
 * stopping. The lookups read the shared list and treat an empty one as "nothing is known to be
 * missing", so the cache has to be loaded before their answers mean anything.
 */
#include "write/ptx_revfx_cache.h"

#include <cctype>
#include <cstdlib>
#include <utility>

#include "base/ptx_revconsole.h"
#include "platform/native_path.h"
#include "platform/process.h"
#include "runtime/ptx_sysutil.h"
#include "write/ptx_revfx_standin.h"
#include "write/ptx_revfx_text.h"
#include "platform/files.h"

namespace korrin::revfx {

namespace {

constexpr std::size_t kCacheBuffer = 4096;
// The order is a priority: `cache_candidates` finishes one name in all folders but the session's
// before it tries the next. A "reaper-vstplugins_arm64.ini" in a settings folder therefore wins
// over a "reaper-vstplugins64.ini" beside the program.
constexpr const char* kVstNames[] = {"reaper-vstplugins_arm64.ini",
                                     "reaper-vstplugins_aarch64.ini", "reaper-vstplugins64.ini",
                                     "reaper-vstplugins.ini"};
constexpr const char* kClapNames[] = {"reaper-clap-win64.ini",        "reaper-clap-win32.ini",
                                      "reaper-clap-macos-arm64.ini",  "reaper-clap-macos-x86_64.ini",
                                      "reaper-clap-linux-x86_64.ini", "reaper-clap-linux-aarch64.ini"};

bool ends_with(std::string_view text, std::string_view tail) {
  return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

// Empty text is refused, so a key that ends in a bare "<" keeps that character as part of its file
// name.
bool all_digits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

std::string lower_ascii(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Splits at the first "=" and then at the first two commas of the value. The name is the whole
// remainder, so its own commas survive: "a.dll=0,123,Foo, Bar" gives id 123 and name "Foo, Bar".
void parse_vst_line(std::string_view line, std::vector<PluginCacheEntry>& out) {
  if (line.empty() || line.front() == ';' || line.front() == '[') return;
  const std::size_t eq = line.find('=');
  if (eq == std::string_view::npos) return;
  const std::string_view key = line.substr(0, eq);
  const std::string_view value = line.substr(eq + 1);
  const std::size_t c1 = value.find(',');
  if (c1 == std::string_view::npos) return;
  const std::size_t c2 = value.find(',', c1 + 1);
  if (c2 == std::string_view::npos) return;
  const std::string_view field_b = value.substr(c1 + 1, c2 - c1 - 1);
  PluginCacheEntry e;
  e.unique_id = strtoul32(field_b);
  e.name = std::string(value.substr(c2 + 1));
  // The marker is 7 characters long. The strict comparison keeps a name made of nothing but the
  // marker from being cut to empty.
  if (e.name.size() > 7 && ends_with(e.name, "!!!VSTi")) {
    e.instrument = true;
    e.name.resize(e.name.size() - 7);
  }
  // What follows the first "<" decides the key's form: "a.vst3<ID>" yields file and class id,
  // "a.dll<1234" yields the file with the digits dropped, and other text leaves the whole key as
  // the file.
  const std::size_t lt = key.find('<');
  if (lt == std::string_view::npos) {
    e.file = std::string(key);
  } else if (key.back() == '>') {
    e.class_id = std::string(key.substr(lt + 1, key.size() - 1 - (lt + 1)));
    e.file = std::string(key.substr(0, lt));
  } else if (all_digits(key.substr(lt + 1))) {
    e.file = std::string(key.substr(0, lt));
  } else {
    e.file = std::string(key);
  }
  // The braces of the id field are a fallback; a class id taken from the key wins. Anything but
  // exactly 32 hex digits is ignored, which leaves `class_id` empty and makes `cache_entry_ident`
  // build the text from the unique id and the name.
  if (e.class_id.empty()) {
    const std::size_t brace = field_b.find('{');
    if (brace != std::string_view::npos) {
      std::string_view id = field_b.substr(brace + 1);
      while (!id.empty() && id.back() == '}') id.remove_suffix(1);
      bool hex = id.size() == 32;
      for (char c : id) hex = hex && std::isxdigit(static_cast<unsigned char>(c)) != 0;
      if (hex) e.class_id = std::string(id);
    }
  }
  // An id of zero is also what `ident_installed` takes for "no number", so such an entry could not
  // be found by its id.
  if (e.unique_id == 0 || e.name.empty()) return;
  e.vst3 = e.file.size() > 5 && ends_with(lower_ascii(e.file), ".vst3");
  e.bare_name = standin::strip_paren_suffix(e.name);
  out.push_back(std::move(e));
}

// Keeps the final separator so that a file name can be appended directly. A path without a folder
// gives empty text, and the appended name is then relative to the current directory.
std::string folder_part(const std::string& path) {
  const std::size_t at = path.find_last_of("/\\");
  return at == std::string::npos ? std::string() : path.substr(0, at + 1);
}

}  // namespace

std::vector<PluginCacheEntry> parse_vst_cache(std::string_view bytes) {
  std::vector<PluginCacheEntry> out;
  for_each_piece(bytes, kCacheBuffer, [&](std::string_view line) { parse_vst_line(line, out); });
  return out;
}

std::vector<PluginCacheEntry> parse_clap_cache(std::string_view bytes) {
  std::vector<PluginCacheEntry> out;
  std::string section;
  // `section` outlives the single line: a header sets it, and the entries below take it as their
  // file until the next header.
  for_each_piece(bytes, kCacheBuffer, [&](std::string_view line) {
    if (line.empty() || line.front() == ';') return;
    if (line.front() == '[') {
      const std::size_t close = line.find(']');
      // A header without its "]" clears the section, so that the entries after it are not credited
      // to the file before.
      section = close == std::string_view::npos ? std::string() : std::string(line.substr(1, close - 1));
      return;
    }
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos || eq == 0) return;
    const std::string_view key = line.substr(0, eq);
    const std::string_view value = line.substr(eq + 1);
    if (key == "_") return;
    const std::size_t bar = value.find('|');
    if (bar == std::string_view::npos) return;
    PluginCacheEntry e;
    e.name = std::string(value.substr(bar + 1));
    if (e.name.empty()) return;
    // Bit 0 of the number before the bar marks an instrument: "1|Synth" and "3|Synth" are
    // instruments, "2|Echo" is not.
    e.instrument = (strtoul32(value.substr(0, bar)) & 1u) != 0;
    e.file = section;
    e.clap_id = std::string(key);
    e.clap = true;
    e.bare_name = standin::strip_paren_suffix(e.name);
    out.push_back(std::move(e));
  });
  return out;
}

std::vector<std::string> cache_candidates(const std::string& vstini,
                                          const std::string& session_folder,
                                          const std::string& program_folder) {
  std::vector<std::string> out;
  if (!vstini.empty()) out.push_back(vstini);
  // The variables are read as the system gives them (on Windows the wide environment, which
  // spells every folder name); every path is joined with the system's separator.
  std::vector<std::string> bases;
  // A variable that cannot be read adds no folders. With both set there are six settings folders,
  // so a name has 8 places before the session's; the list is then 4 * 8 + 4 = 36 paths, or 37 with
  // --vstini.
  for (const char* variable : {"APPDATA", "HOME"}) {
    std::string value;
    if (sysutil::env_value(variable, value)) bases.push_back(std::move(value));
  }
  std::vector<std::string> settings;  // REAPER's settings folders under each base
  for (const std::string& base : bases) {
    using platform::native_join;
    settings.push_back(native_join(base, "REAPER"));
    settings.push_back(native_join(native_join(native_join(base, "Library"), "Application Support"), "REAPER"));
    settings.push_back(native_join(native_join(base, ".config"), "REAPER"));
  }
  for (const char* name : kVstNames) {
    out.push_back(platform::native_join(program_folder, name));
    out.push_back(platform::native_join(".", name));
    for (const std::string& folder : settings) out.push_back(platform::native_join(folder, name));
  }
  for (const char* name : kVstNames) out.push_back(platform::native_join(session_folder, name));
  return out;
}

int read_plugin_cache(const std::string& vstini, const std::string& session_folder,
                      const std::string& program_folder, std::string& out_path) {
  MapState& s = state();
  // The index describes the list as it was, so it is dropped before entries are added.
  cache_changed();
  std::vector<PluginCacheEntry> vst;
  for (const std::string& path : cache_candidates(vstini, session_folder, program_folder)) {
    std::string bytes;
    if (!sysutil::read_file(path, bytes)) continue;
    // A cache read is one of the run's inputs whatever it holds: nothing the run writes
    // replaces it.
    revutil::note_read_file(path);
    vst = parse_vst_cache(bytes);
    // A file that reads well but holds no VST entry does not end the search, and `out_path` stays
    // untouched until one does.
    if (!vst.empty()) {
      out_path = path;
      break;
    }
  }
  if (vst.empty()) return 0;
  const std::size_t vst_count = vst.size();
  for (PluginCacheEntry& e : vst) s.plugin_cache.push_back(std::move(e));
  const std::string folder = folder_part(out_path);
  for (const char* name : kClapNames) {
    // A CLAP file without entries leaves the count at zero, so the next name is still tried; the
    // first one with entries ends the loop.
    if (s.clap_cache_count != 0) break;
    std::string bytes;
    if (!sysutil::read_file(folder + name, bytes)) continue;
    revutil::note_read_file(folder + name);
    std::vector<PluginCacheEntry> clap = parse_clap_cache(bytes);
    s.clap_cache_count = static_cast<std::int32_t>(clap.size());
    for (PluginCacheEntry& e : clap) s.plugin_cache.push_back(std::move(e));
  }
  return static_cast<int>(vst_count) + s.clap_cache_count;
}

int load_plugin_cache(const std::string& vstini, const std::string& session_folder,
                      const std::string& program_folder) {
  std::string path;
  const int n = read_plugin_cache(vstini, session_folder, program_folder, path);
  // The path printed is the file that was used. When the --vstini file gave nothing and a later
  // candidate did, this line names that candidate and the failure message is not printed.
  if (n > 0) {
    revutil::say("  plug-in cache: %d entries from %s\n", n, path.c_str());
  } else if (!vstini.empty()) {
    revutil::say("  could not read plug-in cache: %s\n\n", vstini.c_str());
  }
  return n;
}

void dump_cache() {
  const MapState& s = state();
  revutil::say("  --- plug-in cache dump ---\n");
  for (const PluginCacheEntry& e : s.plugin_cache) {
    std::string ident, display;
    cache_entry_ident(e, ident, display);
    revutil::say("    %-46s %s\n      %s\n", e.file.c_str(), display.c_str(), ident.c_str());
  }
  revutil::say("  --- %d entries ---\n\n", static_cast<int>(s.plugin_cache.size()));
}

// The brackets tell the kinds apart. For id 1234, an entry with a class id or a ".vst3" file
// becomes "1234{...}", and another VST entry becomes "1234<...>". A class id is enough for the
// VST3 display, whatever the file's extension.
void cache_entry_ident(const PluginCacheEntry& entry, std::string& ident, std::string& display) {
  if (entry.clap) {
    ident = entry.clap_id;
    display = std::string(entry.instrument ? "CLAPi" : "CLAP") + ": " + entry.name;
    return;
  }
  const std::string id = std::to_string(entry.unique_id);
  const std::string vst3 = std::string(entry.instrument ? "VST3i" : "VST3") + ": " + entry.name;
  if (!entry.class_id.empty()) {
    ident = id + "{" + entry.class_id + "}";
    display = vst3;
  } else if (entry.vst3) {
    ident = id + "{" + vst2_id_text(entry.unique_id, entry.bare_name) + "}";
    display = vst3;
  } else {
    ident = id + "<" + vst2_id_text(entry.unique_id, entry.bare_name) + ">";
    display = std::string(entry.instrument ? "VSTi" : "VST") + ": " + entry.name;
  }
}

// Fills 16 bytes as 3 + 4 + 9. Id 0x41424344 with the name "Foo" gives "565354", "41424344",
// "666F6F" and twelve zeros.
std::string vst2_id_text(std::uint32_t unique_id, std::string_view bare_name) {
  unsigned char b[16] = {'V', 'S', 'T'};
  for (int i = 0; i < 4; ++i) b[3 + i] = static_cast<unsigned char>(unique_id >> (24 - 8 * i));
  for (std::size_t i = 0; i < 9; ++i) {
    b[7 + i] = i < bare_name.size()
                   ? static_cast<unsigned char>(std::tolower(static_cast<unsigned char>(bare_name[i])))
                   : 0;
  }
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : b) {
    out += kHex[c >> 4];
    out += kHex[c & 15];
  }
  return out;
}

// Expects hex digits in either case. After lower-casing, letters lie above the backquote and
// digits below it: "4F" becomes 4 * 16 + 15 = 79.
std::string hex_to_bytes(std::string_view text) {
  auto digit = [](char ch) {
    const int c = std::tolower(static_cast<unsigned char>(ch));
    return c > '`' ? c - 'a' + 10 : c - '0';
  };
  std::string out;
  for (std::size_t i = 0; i + 1 < text.size(); i += 2) {
    out += static_cast<char>(static_cast<unsigned char>(digit(text[i]) * 16 + digit(text[i + 1])));
  }
  return out;
}

// A CLAP entry has to match the whole text. For a VST entry either the leading number or the class
// id in braces is enough, and the class id is compared with case.
bool ident_installed(std::string_view ident) {
  const MapState& s = state();
  if (s.plugin_cache.empty() || ident.empty()) return true;
  const std::uint32_t id = strtoul32(ident);
  std::string_view cls;
  const std::size_t open = ident.find('{');
  if (open != std::string_view::npos) {
    const std::size_t close = ident.find('}', open + 1);
    if (close != std::string_view::npos) cls = ident.substr(open + 1, close - open - 1);
  }
  for (const PluginCacheEntry& e : s.plugin_cache) {
    if (e.clap) {
      if (e.clap_id == ident) return true;
    } else if ((id != 0 && id == e.unique_id) || (!cls.empty() && cls == e.class_id)) {
      return true;
    }
  }
  return false;
}

std::string restore_file_name(const PluginCacheEntry& entry, std::string_view name) {
  const std::size_t dot = entry.file.rfind('.');
  if (dot == std::string::npos) return entry.file;
  std::string stem = entry.file.substr(0, dot);
  if (stem.size() != name.size()) return entry.file;
  for (std::size_t i = 0; i < stem.size(); ++i) {
    // With the name "A-B_1", the file "A_B_1.dll" becomes "A-B_1.dll". Where the name has a letter
    // or digit, the underscore stays, since the two then do not correspond.
    if (stem[i] == '_' && std::isalnum(static_cast<unsigned char>(name[i])) == 0) stem[i] = name[i];
  }
  return stem + entry.file.substr(dot);
}

void cache_changed() { state().cache_index = CacheIndex{}; }

}  // namespace korrin::revfx
