/*
 * Answers file questions from maps and sets in a shared MemoryFs instead of a disk. Most calls
 * first turn their path into a key, so two spellings of one path reach the same entry. The machine
 * and the host hold a pointer to the same kind of store and change it even from const methods, so
 * the store must outlive them and a change made through one shows in the other.
 */
#include "support/memory_machine.h"

#include <algorithm>

#include "runtime/ptx_sysutil.h"

namespace korrin::testing {

// Builds the key part by part, keeping a trailing '/' on out while it works; empty and "." parts
// add nothing. So "a\\b//./c" becomes "/a/b/c", and an empty path becomes "/".
std::string MemoryFs::key(std::string_view path) {
  std::string out = "/";
  std::size_t i = 0;
  while (i < path.size()) {
    std::size_t j = path.find_first_of("/\\", i);
    if (j == std::string_view::npos) j = path.size();
    std::string_view part = path.substr(i, j - i);
    if (part == "..") {
      std::size_t at = out.rfind('/', out.size() > 1 ? out.size() - 1 : 0);
      out.resize(at == 0 ? 1 : at + 1);
    } else if (!part.empty() && part != ".") {
      out += part;
      out += '/';
    }
    i = j + 1;
  }
  if (out.size() > 1) out.pop_back();
  return out;
}

void MemoryFs::add_dir(std::string_view path) {
  std::string k = key(path);
  // The search starts at 1 to step over the root slash. For "/a/b/c" it stops at 2 and 4, adding
  // "/a" and "/a/b"; the full path is added after the loop.
  for (std::size_t at = k.find('/', 1); at != std::string::npos; at = k.find('/', at + 1))
    dirs.insert(k.substr(0, at));
  dirs.insert(k);
}

void MemoryFs::add_file(std::string_view path, std::string bytes) {
  std::string k = key(path);
  add_dir(sysutil::dirname(k).empty() ? "/" : sysutil::dirname(k));
  files[k] = std::move(bytes);
}

std::string MemorySrc::read(std::uint64_t offset, std::uint64_t n) {
  // This test must come before the subtraction below, which would wrap for an offset past the end.
  // With 10 bytes, offset 8 and n 5, the count is min(5, 2) = 2.
  if (offset >= bytes_.size()) return {};
  return bytes_.substr(offset, static_cast<std::size_t>(std::min<std::uint64_t>(n, bytes_.size() - offset)));
}

bool MemoryMachine::may_proceed(std::string& message, const std::string&,
                                const mm2ptx::ClipResult&) const {
  if (!proceed) message = refusal;
  return proceed;
}

bool MemoryMachine::is_file(std::string_view path) const {
  return fs_->files.count(MemoryFs::key(path)) > 0;
}

bool MemoryMachine::is_dir(std::string_view path) const {
  return fs_->dirs.count(MemoryFs::key(path)) > 0;
}

// A folder counts as size 0 and succeeds; when the path is neither, size is left as it was.
bool MemoryMachine::file_size(std::string_view path, std::uint64_t& size) const {
  auto it = fs_->files.find(MemoryFs::key(path));
  if (it != fs_->files.end()) {
    size = it->second.size();
    return true;
  }
  if (!is_dir(path)) return false;
  size = 0;
  return true;
}

bool MemoryMachine::list_dir(std::string_view path, std::vector<std::string>& names) const {
  names.clear();
  std::string k = MemoryFs::key(path);
  if (!fs_->dirs.count(k)) return false;
  // The root already ends in '/', so adding another would match nothing.
  std::string prefix = k == "/" ? "/" : k + "/";
  auto below = [&](const std::string& p) {
    // Keeps direct children: under "/a/", "/a/b" gives "b", while "/a/b/c" is dropped for its
    // later slash. The size test keeps the root from listing itself.
    if (p.size() > prefix.size() && p.compare(0, prefix.size(), prefix) == 0 &&
        p.find('/', prefix.size()) == std::string::npos)
      names.push_back(p.substr(prefix.size()));
  };
  for (const auto& [p, bytes] : fs_->files) below(p);
  for (const std::string& p : fs_->dirs) below(p);
  // Files and folders were gathered in two runs, so the joint list needs sorting.
  std::sort(names.begin(), names.end());
  return true;
}

std::string MemoryMachine::fold_case(std::string_view path) const {
  return sysutil::fold_case_path(path);
}

bool MemoryMachine::file_times(std::string_view path, std::uint64_t& write_time,
                               std::uint64_t& creation_time) const {
  if (!exists(path)) return false;
  // An existing path without recorded times reports zeros. Tests must file times under the
  // normalised key to be found here.
  auto it = fs_->times.find(MemoryFs::key(path));
  write_time = it == fs_->times.end() ? 0 : it->second.first;
  creation_time = it == fs_->times.end() ? 0 : it->second.second;
  return true;
}

bool MemoryMachine::volume_info(std::string_view root, std::string& name,
                                std::uint32_t& serial) const {
  // The root is looked up exactly as spelled, not through key, so it must match the string the
  // test stored.
  auto it = fs_->volumes.find(std::string(root));
  if (it == fs_->volumes.end()) return false;
  name = it->second.first;
  serial = it->second.second;
  return true;
}

bool MemoryMachine::make_dirs(std::string_view path) const {
  if (is_file(path)) return false;
  fs_->add_dir(path);
  return true;
}

bool MemoryMachine::read_file(std::string_view path, std::uint64_t offset, std::uint64_t count,
                              std::string& out) const {
  auto it = fs_->files.find(MemoryFs::key(path));
  if (it == fs_->files.end()) return false;
  // An offset at or past the end still succeeds, with out empty; false means there is no such
  // file.
  out = MemorySrc(it->second).read(offset, count);
  return true;
}

bool MemoryMachine::is_mount(std::string_view path) const {
  return fs_->mounts.count(MemoryFs::key(path)) > 0;
}

// Unlike make_dirs, this makes one level and needs the parent to exist. A folder already there is
// a success and leaves note alone.
bool MemoryHost::make_dir(std::string_view path, std::string& note) const {
  std::string k = MemoryFs::key(path);
  std::string parent = sysutil::dirname(k).empty() ? "/" : sysutil::dirname(k);
  if (fs_->dirs.count(k)) return true;
  if (fs_->files.count(k) || !fs_->dirs.count(parent)) {
    note = "the folder " + std::string(path) + " could not be made";
    return false;
  }
  fs_->dirs.insert(k);
  return true;
}

bool MemoryHost::copy_file(std::string_view from, std::string_view to, std::string& note) const {
  std::string src = MemoryFs::key(from), dst = MemoryFs::key(to);
  std::string parent = sysutil::dirname(dst).empty() ? "/" : sysutil::dirname(dst);
  auto it = fs_->files.find(src);
  // An existing target file is overwritten, but a target that is a folder, the source itself or in
  // a missing folder is refused.
  if (it == fs_->files.end() || src == dst || !fs_->dirs.count(parent) || fs_->dirs.count(dst)) {
    note = "the system did not copy " + std::string(from) + " to " + std::string(to);
    return false;
  }
  fs_->files[dst] = it->second;
  return true;
}

std::unique_ptr<Src> MemoryHost::open(std::string_view path) const {
  auto it = fs_->files.find(MemoryFs::key(path));
  if (it == fs_->files.end()) return nullptr;
  // The source gets its own copy of the bytes, so later changes to the store don't reach an open
  // reader.
  return std::make_unique<MemorySrc>(it->second);
}

}  // namespace korrin::testing
