/*
 * Reads the plug-in tables from text and fills one PlugLibrary from them, the model and the
 * session. The small cutters at the top return views into the text they are given, so that text
 * must outlive them; the table readers build their results row by row from those views.
 * build_library works in stages, project first and tables last, and a stage that stops it adds one
 * note and returns false. What earlier stages put into lib stays there, so the return value
 * decides whether lib may be used.
 */
#include "plugins/ptx_mm2plugs_library.h"

#include <limits>
#include <memory>
#include <unordered_map>

#include "clips/ptx_mmclips.h"
#include "record/ptx_runrecord.h"
#include "plugins/ptx_plugchain.h"
#include "plugins/ptx_plugdata.h"
#include "plugins/ptx_plugdata_teachers.h"
#include "project/ptx_mmtext_core.h"
#include "project/ptx_rppflat.h"
#include "runtime/ptx_compat.h"
#include "runtime/ptx_sysutil.h"
#include "session/ptx_sessread.h"
#include "tempo/ptx_mmtempo.h"

namespace korrin {

namespace {

constexpr char kNotWritten[] = "Plug-ins NOT WRITTEN: ";

// The text cut at every line feed; the piece after the last one is a line too when not empty.
std::vector<std::string_view> lines_of(std::string_view text, bool keep_last_empty) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  // start may equal the size, which is how a text ending in a line feed reaches its empty last
  // piece: "a\nb\n" gives a and b, and a third, empty line only with keep_last_empty.
  while (start <= text.size()) {
    const std::size_t lf = text.find('\n', start);
    if (lf == std::string_view::npos) {
      if (start < text.size() || keep_last_empty) out.push_back(text.substr(start));
      break;
    }
    out.push_back(text.substr(start, lf - start));
    start = lf + 1;
  }
  return out;
}

// Gives one column more than there are tabs, empty ones included, so even an empty line has a
// cols[0].
std::vector<std::string_view> columns(std::string_view line) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  while (true) {
    const std::size_t tab = line.find('\t', start);
    if (tab == std::string_view::npos) {
      out.push_back(line.substr(start));
      return out;
    }
    out.push_back(line.substr(start, tab - start));
    start = tab + 1;
  }
}

// Bytes from 0x80 up never match, so trim cannot cut into a UTF-8 character.
bool blank(char c) {
  const auto u = static_cast<unsigned char>(c);
  return u == ' ' || (u >= 0x09 && u <= 0x0D) || (u >= 0x1C && u <= 0x1F);
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

// ASCII decimal digits only, read into a 32-bit integer; false for anything else or a value
// past 2^31 - 1, which no control or parameter number holds.
bool plain_int32(std::string_view s, std::int32_t& out) {
  // Ten digits at most keep v far inside 64 bits, so the range test can wait until after the loop:
  // 2147483647 passes, 2147483648 does not. Eleven digits fail even with leading zeros, and out is
  // untouched on failure.
  if (s.empty() || s.size() > 10) return false;
  std::int64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  if (v > std::numeric_limits<std::int32_t>::max()) return false;
  out = static_cast<std::int32_t>(v);
  return true;
}

}  // namespace

namespace plugdata {

std::map<std::string, PlugCodes> read_clap_ids(std::string_view text) {
  std::map<std::string, PlugCodes> out;
  for (std::string_view line : lines_of(text, false)) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const std::vector<std::string_view> cols = columns(line);
    // Exactly four columns are asked for. The header is known by its first cell, wherever it
    // stands, unlike in read_param_names, which drops the first line whatever it holds.
    if (cols.size() != 4 || line.substr(0, 1) == "#" || cols[0] == "clap_id") continue;
    out[std::string(cols[0])] = PlugCodes(cols[1], cols[2]);
  }
  return out;
}

std::map<std::pair<std::string, std::int32_t>, std::string> read_param_names(std::string_view text) {
  std::map<std::pair<std::string, std::int32_t>, std::string> out;
  const std::vector<std::string_view> lines = lines_of(text, false);
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const std::vector<std::string_view> cols = columns(lines[i]);
    // Further columns are allowed here and ignored.
    if (cols.size() < 4) continue;
    std::int32_t index = 0;
    if (!plain_int32(trim(cols[2]), index)) continue;
    // Trimming also takes off the carriage return that a CRLF line leaves on a fourth and last
    // column. A row with cells "Foo", "7", " 12 " and "Gain\r" stores "Gain" under ("Foo", 12).
    out[{std::string(trim(cols[0])), index}] = std::string(trim(cols[3]));
  }
  return out;
}

std::vector<std::pair<std::string, std::vector<PtControl>>> read_controls(std::string_view text) {
  // Line ends of every kind become line feeds, and ill-formed UTF-8 becomes U+FFFD.
  std::string unified;
  unified.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      unified += '\n';
      // A CR LF pair counts as one line end: "a\r\nb\rc" becomes three lines, with no empty one
      // between a and b.
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      unified += text[i];
    }
  }
  // Kept in a named string because the lines and columns below are views into it.
  const std::string clean = compat::utf8_clean(unified);
  std::vector<std::pair<std::string, std::vector<PtControl>>> groups;
  // Holds positions in groups rather than pointers, which would dangle when the vector grows.
  std::unordered_map<std::string, std::size_t> group_at;
  for (std::string_view line : lines_of(clean, false)) {
    const std::vector<std::string_view> cols = columns(line);
    if (cols.size() != 4 || line.substr(0, 1) == "#") continue;
    // The number is plain ASCII digits: a superscript digit or a number past 32 bits skips the
    // row rather than being read as another number.
    PtControl control;
    if (!plain_int32(cols[1], control.number)) continue;
    control.control_id = std::string(cols[2]);
    control.control_name = std::string(cols[3]);
    // groups.size() is the position the new group takes, so the append must follow before anything
    // else is added. Type codes A, B, A give group 0 two controls and group 1 one; a repeated
    // number within a group is kept as a further entry.
    const auto [at, fresh] = group_at.emplace(std::string(cols[0]), groups.size());
    if (fresh) groups.emplace_back(std::string(cols[0]), std::vector<PtControl>());
    groups[at->second].second.push_back(std::move(control));
  }
  return groups;
}

}  // namespace plugdata

namespace mm2plugs {

bool build_library(std::string_view model_text, const std::string& session_bytes,
                   const mm2ptx::ClipOpts& opts, PlugLibrary& lib, std::vector<std::string>& notes) {
  sysutil::TimedStage stage("mm2plugs:build_library");
  // This count lives outside lib, so it is set to zero here for each pass.
  bypassed_made_inactive() = 0;
  const PlugData* data = opts.plug_data;
  if (data == nullptr) {
    notes.push_back(std::string(kNotWritten) +
                    "this run was given no plug-in data (the teacher library and Pro Tools' "
                    "list of plug-in types)");
    return false;
  }
  std::string error;
  std::shared_ptr<const RppFlat> form;
  // The parse runs only when the REAPER text was made, so error holds the message of whichever
  // step failed.
  if (!mm2rpp(model_text, lib.project_text, error, nullptr) ||
      !mmmidi::parse_shared(lib.project_text, form, error)) {
    notes.push_back(kNotWritten + error);
    return false;
  }
  lib.project = std::move(form);
  bool pt_flavor = false;
  {
    // Only the plan's flavour is read; the plan itself goes before the library is built.
    ClipPlan plan;
    if (!mmclips::read_plan(model_text, plan, error)) {
      // The reader's own error: a plan that does not read is not a Pro Tools-born model.
      notes.push_back(kNotWritten + error);
      return false;
    }
    pt_flavor = plan.pt_flavor;
  }
  if (pt_flavor) {
    notes.push_back(std::string(kNotWritten) +
                    "a middle model of a Pro Tools session carries its plug-ins in the "
                    "session's own form, which is not converted; convert morvent's REAPER "
                    "project (.rpp) of the session to bring them across");
    return false;
  }
  std::uint32_t rate = 0;
  std::string message;
  if (!sessread::session_rate_cached(session_bytes, rate, message)) {
    notes.push_back(kNotWritten + message);
    return false;
  }
  lib.rate = static_cast<double>(rate);
  TempoPlan tempo;
  // A tempo plan that fails does not stop the build: lib.tempo stays as it was constructed and no
  // note is added.
  if (mmtempo::plan_cached(model_text, tempo, error)) lib.tempo = std::move(tempo);

  try {
    if (data->teachers_present) {
      lib.teachers = plugdata::read_teachers(data->teachers_path, data->teachers_bytes);
      lib.teachers_loaded = true;
      // When two teachers share a reaper_id, the later one's key wins here, while both stay in
      // lib.teachers.
      for (const Teacher& t : lib.teachers) lib.teacher_by_id[t.reaper_id] = t.key;
    }
    PlugTypeList table;
    // With the variable at "1", or without the types file, table stays empty and the merge below
    // has just the cache lists to draw on. A damaged table adds a note but does not stop the
    // build.
    if (!sysutil::env_equals("FALTRIX_AAXTABLE_OFF", "1") && data->types_present) {
      plugdata::ReadCounts counts;
      table = plugdata::read_type_table(data->types_text, counts);
      const std::string damaged = plugdata::damaged_table_note(counts);
      if (!damaged.empty()) notes.push_back("NOTE (plug-ins): " + damaged);
    }
    lib.types = plugdata::merge_lists(table, plugdata::read_plugin_cache(data->cache_texts));
    // This copy must come before the next two lines, which build the index and the makers from it
    // and not from lib.types.
    lib.types_as_loaded = lib.types;
    lib.index = PlugIndex::build(lib.types_as_loaded);
    lib.makers_by_name = makers_of(lib.types_as_loaded);
    if (data->clap_present) lib.clap_ids = plugdata::read_clap_ids(data->clap_text);
    // Set even when the file is absent: it says that this step is done, not that ids were found.
    // The same goes for param_names_read.
    lib.clap_ids_read = true;
    if (data->params_present) lib.param_names = plugdata::read_param_names(data->params_text);
    lib.param_names_read = true;
    if (data->controls_present) lib.controls = plugdata::read_controls(data->controls_text);
  } catch (const ex::Refuse& r) {
    // A refusal from any reader in the block ends the build with its message as the note;
    // exceptions of other types pass to the caller.
    notes.push_back(kNotWritten + r.message);
    return false;
  }
  return true;
}

}  // namespace mm2plugs
}  // namespace korrin
