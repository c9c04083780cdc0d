/*
 * Turns tab-separated name tables into the two maps of state().params and then reconciles them.
 * load_param_tables drives the work: a path goes through read_param_names to read_param_text,
 * which fills a flat map, where a later line replaces an earlier one, and a second map that keeps
 * builds apart. merge_param_names has to run last, because it compares builds that may come from
 * different files.
 */
#include "write/ptx_revfx_params.h"

#include <cstdint>

#include "base/ptx_revconsole.h"
#include "base/ptx_revutil_text.h"
#include "platform/native_path.h"
#include "runtime/ptx_sysutil.h"
#include "write/ptx_revfx_standin.h"
#include "write/ptx_revfx_state.h"
#include "write/ptx_revfx_text.h"
#include "platform/files.h"

namespace korrin::revfx {

namespace {

constexpr std::size_t kParamBuffer = 1024;

bool index_field(std::string_view f, std::int32_t& index) {
  if (f.empty() || f.size() > 6) return false;
  std::int32_t v = 0;
  for (char c : f) {
    if (c < '0' || c > '9') return false;
    // At most six digits get here, so v stays at or below 999999 and cannot overflow; "007" gives
    // 7.
    v = v * 10 + (c - '0');
  }
  index = v;
  return true;
}

}  // namespace

int read_param_text(std::string_view bytes) {
  ParamNames& p = state().params;
  int count = 0;
  for_each_piece(bytes, kParamBuffer, [&](std::string_view line) {
    std::size_t tabs[3];
    std::size_t from = 0;
    for (std::size_t& t : tabs) {
      t = line.find('\t', from);
      // This return leaves only the lambda, so a line with fewer than three tabs is skipped and
      // not counted.
      if (t == std::string_view::npos) return;
      from = t + 1;
    }
    const std::string_view plugin = line.substr(0, tabs[0]);
    const std::string_view build = line.substr(tabs[0] + 1, tabs[1] - tabs[0] - 1);
    const std::string_view index_text = line.substr(tabs[1] + 1, tabs[2] - tabs[1] - 1);
    // A fourth tab ends the name, so further columns are ignored.
    const std::size_t fourth = line.find('\t', tabs[2] + 1);
    const std::string_view name =
        line.substr(tabs[2] + 1, fourth == std::string_view::npos ? std::string_view::npos
                                                                  : fourth - tabs[2] - 1);
    std::int32_t index = 0;
    if (plugin == "plugin" || !index_field(index_text, index)) return;
    const std::string key(plugin);
    p.param_names[key][index] = std::string(name);
    p.param_names_by_build[key][std::string(build)][index] = std::string(name);
    ++count;
  });
  return count;
}

int read_param_names(const std::string& path) {
  std::string bytes;
  if (!sysutil::read_file(path, bytes)) return 0;
  revutil::note_read_file(path);
  return read_param_text(bytes);
}

void merge_param_names() {
  ParamNames& p = state().params;
  for (const auto& [plugin, builds] : p.param_names_by_build) {
    if (builds.size() < 2) continue;
    ParamIndexNames agreed;
    // Walking the first build is enough, since an index it lacks cannot be common to all. Builds
    // {1: Gain, 2: Mix} and {1: Gain, 2: Width} leave {1: Gain}.
    for (const auto& [index, name] : builds.begin()->second) {
      bool same = true;
      for (const auto& [label, names] : builds) {
        const auto it = names.find(index);
        if (it == names.end() || it->second != name) {
          same = false;
          break;
        }
      }
      if (same) agreed.emplace(index, name);
    }
    // The plug-in keeps its entry even when nothing was agreed; its map is then empty.
    p.param_names[plugin] = std::move(agreed);
  }
}

bool key_starts_with(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && text.substr(0, prefix.size()) == prefix;
}

void load_param_tables(const std::vector<std::string>& params, const std::string& program_path) {
  std::vector<std::string> files = params;
  if (files.empty()) {
    const std::string folder = revutil::folder_of(program_path);
    files = {platform::native_join(folder, "morvent-params.tsv"), platform::native_join(folder, "morvent-params-local.tsv")};
  }
  for (const std::string& path : files) {
    const std::size_t before = state().params.param_names.size();
    if (read_param_names(path) > 0) {
      // A file that only adds builds or indexes to known plug-ins reports 0 here.
      const std::size_t grown = state().params.param_names.size() - before;
      revutil::say("  plug-in parameter names: %d plug-in build(s) from %s\n",
                   static_cast<int>(grown), path.c_str());
    } else if (!params.empty()) {
      revutil::say("  --params %s: nothing read\n", path.c_str());
    }
  }
  merge_param_names();
}

}  // namespace korrin::revfx
