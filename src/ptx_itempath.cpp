// Module itempath: item files resolved against the run's media and project folders.
#include "ptx_itempath.h"

#include "ptx_runrecord.h"
#include "ptx_sysutil.h"

namespace korrin::mm2ptx {

namespace {
bool is_sep(char c) { return c == '/' || c == '\\'; }
}  // namespace

std::string resolve_item_path(std::string_view file, const ClipOpts& opts) {
  if (!opts.media_folder.empty())
    return sysutil::path_join(opts.media_folder, sysutil::basename(file));
  const std::string& project = opts.project_folder;
  bool drive = file.size() >= 3 && file[1] == ':' && is_sep(file[2]);
  bool network = file.size() >= 2 && file[0] == '\\' && file[1] == '\\';
  bool rooted = !file.empty() && file[0] == '/' && !project.empty() && project[0] == '/';
  if (drive || network || rooted) return std::string(file);
  // What is left (a drive-relative text, a text beginning with a single '\', a '/' path with a
  // Windows project folder) is relative to the project folder.
  while (file.size() >= 2 && file[0] == '.' && is_sep(file[1])) file.remove_prefix(2);
  return sysutil::path_join(project, file);
}

}  // namespace korrin::mm2ptx
