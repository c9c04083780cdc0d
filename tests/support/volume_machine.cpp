/*
 * Keeps a pretend disk in one map from full path to entry, so that path and volume rules can be
 * tried without real drives. The file and folder queries share find_key, which normalises the
 * path, follows the aliases and then searches the keys, first exactly and then case-folded. Adding
 * an entry first finds or makes the folders above it and takes over their spelling. Drives, mounts
 * and aliases are separate public maps and sets that the test fills itself; volume_info and
 * is_mount look only there, not at the entries.
 */
#include "support/volume_machine.h"

#include <algorithm>

#include "runtime/ptx_sysutil.h"

namespace korrin::testing {

VolumeMachine::VolumeMachine(Form form)
    : style(form == Form::windows ? 0 : 1), form_(form), sep_(form == Form::windows ? '\\' : '/') {
  // The Mac form has a single root, there from the start; a drive's root appears once something is
  // added on that drive.
  if (form_ == Form::mac) entries_["/"].dir = true;
}

// Brings the spellings of a path to one key: in the Windows form "C:/Audio//take.wav/" becomes
// "C:\Audio\take.wav". Letter case is left alone, as find_key deals with it.
std::string VolumeMachine::normal(std::string_view path) const {
  std::string out;
  const bool unc = form_ == Form::windows && path.size() >= 2 &&
                   (path[0] == '\\' || path[0] == '/') && (path[1] == '\\' || path[1] == '/');
  // The leading pair of a network path is put in whole and the loop starts after it, since the
  // rule against doubled separators would make it one.
  if (unc) out = "\\\\";
  for (std::size_t i = unc ? 2 : 0; i < path.size(); ++i) {
    char c = path[i];
    if (form_ == Form::windows && c == '/') c = '\\';
    if (c == sep_ && !out.empty() && out.back() == sep_ && !(unc && out.size() == 2)) continue;
    out += c;
  }
  const bool root = form_ == Form::windows ? out.size() == 3 && out[1] == ':' : out == "/";
  if (!root && out.size() > 1 && out.back() == sep_) out.pop_back();
  // A bare drive "C:" becomes its root "C:\", so both spellings reach the same entry.
  if (form_ == Form::windows && out.size() == 2 && out[1] == ':') out += '\\';
  return out;
}

// The folder above a normalised path: "C:\Audio" gives "C:\" and "/Audio" gives "/". A root is its
// own parent, and add_folders and real_path stop climbing on that; a path with no separator gives
// an empty text.
std::string VolumeMachine::parent(const std::string& path) const {
  const std::size_t at = path.rfind(sep_);
  if (at == std::string::npos) return "";
  if (form_ == Form::mac) return at == 0 ? "/" : path.substr(0, at);
  return at == 2 && path[1] == ':' ? path.substr(0, 3) : path.substr(0, at);
}

const std::string* VolumeMachine::find_key(std::string_view path) const {
  std::string p = normal(path);
  // Aliases apply in map order, each to the result of the one before. The separator test keeps
  // longer names out: with "/Data" standing for "/", "/Data/a" becomes "/a" but "/Database" stays.
  for (const auto& [from, to] : aliases) {
    if (p == from)
      p = to;
    else if (p.size() > from.size() && p.compare(0, from.size(), from) == 0 &&
             p[from.size()] == sep_)
      p = normal(to + p.substr(from.size()));
  }
  // The exact spelling goes first, because a folder may hold two names that differ only in case.
  // Otherwise the first folded match in key order is taken. The pointer is to the map's own key
  // and stays valid while entries are added.
  auto it = entries_.find(p);
  if (it != entries_.end()) return &it->first;
  const std::string folded = fold_case(p);
  for (const auto& [key, entry] : entries_)
    if (fold_case(key) == folded) return &key;
  return nullptr;
}

const VolumeMachine::Entry* VolumeMachine::find(std::string_view path) const {
  const std::string* key = find_key(path);
  return key ? &entries_.at(*key) : nullptr;
}

// Takes a normalised path, climbs to the nearest folder present or to a root, and adds the missing
// ones on the way back. The spelling found above is kept: with "C:\Audio" present, "c:\audio\New"
// is stored as "C:\Audio\New".
std::string VolumeMachine::add_folders(const std::string& path) {
  if (const std::string* key = find_key(path)) return *key;
  const std::string up = parent(path);
  if (up.empty() || up == path) {
    entries_[path].dir = true;
    return path;
  }
  const std::string above = add_folders(up);
  std::string name = path.substr(path.rfind(sep_) + 1);
  std::string key = above.back() == sep_ ? above + name : above + sep_ + name;
  entries_[key].dir = true;
  return key;
}

void VolumeMachine::add_dir(std::string_view path) { add_folders(normal(path)); }

void VolumeMachine::add_file(std::string_view path, std::string bytes, std::uint64_t write_time,
                             std::uint64_t creation_time) {
  const std::string p = normal(path);
  const std::string above = add_folders(parent(p));
  const std::string name = p.substr(p.rfind(sep_) + 1);
  // Only the folders above were matched by folded case. The file's own name is used as written, so
  // the same spelling replaces the old bytes and times, while another case makes a second entry.
  Entry& e = entries_[above.back() == sep_ ? above + name : above + sep_ + name];
  e.bytes = std::move(bytes);
  e.write_time = write_time;
  e.creation_time = creation_time;
}

bool VolumeMachine::may_proceed(std::string&, const std::string&, const mm2ptx::ClipResult&) const {
  return true;
}

bool VolumeMachine::is_file(std::string_view path) const {
  const Entry* e = find(path);
  return e && !e->dir;
}

bool VolumeMachine::is_dir(std::string_view path) const {
  const Entry* e = find(path);
  return e && e->dir;
}

bool VolumeMachine::file_size(std::string_view path, std::uint64_t& size) const {
  const Entry* e = find(path);
  if (!e) return false;
  size = e->dir ? 0 : e->bytes.size();
  return true;
}

bool VolumeMachine::list_dir(std::string_view path, std::vector<std::string>& names) const {
  ++listings;
  const std::string* key = find_key(path);
  if (!key || !entries_.at(*key).dir) return false;
  names.clear();
  // The key itself is left out because a root is its own parent and would be listed inside itself.
  for (const auto& [k, e] : entries_)
    if (k != *key && parent(k) == *key) names.push_back(k.substr(k.rfind(sep_) + 1));
  return true;
}

std::string VolumeMachine::fold_case(std::string_view path) const {
  return sysutil::fold_case_path(path);
}

bool VolumeMachine::file_times(std::string_view path, std::uint64_t& write_time,
                               std::uint64_t& creation_time) const {
  const Entry* e = find(path);
  if (!e) return false;
  write_time = e->write_time;
  creation_time = e->creation_time;
  return true;
}

bool VolumeMachine::volume_info(std::string_view root, std::string& name,
                                std::uint32_t& serial) const {
  // root is compared without normal, which would turn "C:" into "C:\" and miss the key.
  for (const auto& [drive, info] : drives)
    if (fold_case(drive) == fold_case(root)) {
      name = info.first;
      serial = info.second;
      return true;
    }
  return false;
}

bool VolumeMachine::make_dirs(std::string_view path) const {
  if (is_file(path)) return false;
  // The interface makes this method const although it adds entries, so the machine object itself
  // must not be declared const.
  const_cast<VolumeMachine*>(this)->add_dir(path);
  return true;
}

bool VolumeMachine::read_file(std::string_view path, std::uint64_t offset, std::uint64_t count,
                              std::string& out) const {
  const Entry* e = find(path);
  if (!e || e->dir) return false;
  // An offset at or past the end succeeds with empty bytes. A count that runs over is cut: 5 bytes
  // from offset 8 of a 10-byte file give 2.
  out = offset >= e->bytes.size()
            ? std::string()
            : e->bytes.substr(offset, std::min<std::uint64_t>(count, e->bytes.size() - offset));
  return true;
}

std::string VolumeMachine::real_path(std::string_view path) const {
  const std::string p = normal(path);
  // Aliases are tested before the lookup, since find_key would follow them and answer with the
  // target's spelling.
  for (const auto& [from, to] : aliases)
    if (p == from ||
        (p.size() > from.size() && p.compare(0, from.size(), from) == 0 && p[from.size()] == sep_))
      return p;
  // Shortens head one name at a time until an entry is found, then joins its stored spelling to
  // the rest of p. With only "C:\Audio" present, "c:\audio\new.wav" gives "C:\Audio\new.wav".
  for (std::string head = p; !head.empty();) {
    if (const std::string* key = find_key(head)) return *key + p.substr(head.size());
    const std::string up = parent(head);
    if (up == head) break;
    head = up;
  }
  return p;
}

bool VolumeMachine::is_mount(std::string_view path) const {
  const std::string folded = fold_case(normal(path));
  for (const std::string& m : mounts)
    if (fold_case(normal(m)) == folded) return true;
  return false;
}

}  // namespace korrin::testing
