// Module sysutil: path texts (both '/' and '\' separate, drive letters and network prefixes
// are known) and case folding of names. Nothing here touches the file system.
#include "runtime/ptx_sysutil.h"

#include "runtime/ptx_compat.h"
#include "runtime/ptx_sysutil_utf8.h"

namespace korrin::sysutil {

namespace {

bool is_sep(char c) { return c == '/' || c == '\\'; }

std::size_t last_sep(std::string_view path) { return path.find_last_of("/\\"); }

bool is_ascii_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// The lower case of a code point as the session's file system compares names: the simple
// mappings of the scripts that names are written in, one code point to one.
char32_t lower(char32_t c) {
  auto even_up = [](char32_t x) { return x % 2 == 0 ? x + 1 : x; };
  auto odd_up = [](char32_t x) { return x % 2 == 1 ? x + 1 : x; };
  if (c < 0x80) return c >= 'A' && c <= 'Z' ? c + 0x20 : c;
  if (c >= 0xc0 && c <= 0xde) return c == 0xd7 ? c : c + 0x20;
  if (c >= 0x100 && c <= 0x17f) {
    if (c == 0x130) return 'i';
    if (c == 0x178) return 0xff;
    if (c <= 0x12f || (c >= 0x132 && c <= 0x137) || (c >= 0x14a && c <= 0x177)) return even_up(c);
    if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17e)) return odd_up(c);
    return c;
  }
  if (c >= 0x370 && c <= 0x3ff) {  // Greek
    if (c == 0x386) return 0x3ac;
    if (c >= 0x388 && c <= 0x38a) return c + 37;
    if (c == 0x38c) return 0x3cc;
    if (c == 0x38e || c == 0x38f) return c + 63;
    if ((c >= 0x391 && c <= 0x3a1) || (c >= 0x3a3 && c <= 0x3ab)) return c + 0x20;
    return c;
  }
  if (c >= 0x400 && c <= 0x52f) {  // Cyrillic
    if (c <= 0x40f) return c + 0x50;
    if (c <= 0x42f) return c + 0x20;
    if ((c >= 0x460 && c <= 0x481) || (c >= 0x48a && c <= 0x4bf) || (c >= 0x4d0)) return even_up(c);
    if (c == 0x4c0) return 0x4cf;
    if (c >= 0x4c1 && c <= 0x4ce) return odd_up(c);
    return c;
  }
  if (c >= 0x531 && c <= 0x556) return c + 0x30;  // Armenian
  if ((c >= 0x1e00 && c <= 0x1e95) || (c >= 0x1ea0 && c <= 0x1eff)) return even_up(c);
  if (c >= 0xff21 && c <= 0xff3a) return c + 0x20;  // full-width Latin
  return c;
}
}  // namespace

// ---------------------------------------------------------------------------------------------
// Path texts.

std::string dirname(std::string_view path) {
  std::size_t at = last_sep(path);
  return at == std::string_view::npos ? std::string() : std::string(path.substr(0, at));
}

std::string basename(std::string_view path) {
  std::size_t at = last_sep(path);
  return std::string(at == std::string_view::npos ? path : path.substr(at + 1));
}

std::string last_component(std::string_view path) {
  while (path.size() > 1 && is_sep(path.back())) path.remove_suffix(1);
  return basename(path);
}

std::string strip_ext(std::string_view path) {
  std::size_t dot = path.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::string(path);
  return std::string(path.substr(0, dot));
}

std::string ext_lower(std::string_view path) {
  std::size_t at = last_sep(path);
  std::string_view name = at == std::string_view::npos ? path : path.substr(at + 1);
  std::size_t first = name.find_first_not_of('.');  // leading dots begin no extension
  std::size_t dot = name.rfind('.');
  if (first == std::string_view::npos || dot == std::string_view::npos || dot < first) return "";
  std::string ext(name.substr(dot));
  for (char& c : ext)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 0x20);
  return ext;
}

bool plain_file_name(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  for (char c : name) {
    const unsigned char b = static_cast<unsigned char>(c);
    if (c == '/' || c == '\\' || c == ':' || b < 0x20 || b == 0x7f) return false;
  }
  return true;
}

DriveSplit split_drive(std::string_view path) {
  if (path.size() >= 2 && path[1] == ':')
    return {std::string(path.substr(0, 2)), std::string(path.substr(2))};
  if (path.size() >= 2 && is_sep(path[0]) && is_sep(path[1])) {
    std::size_t server_end = path.find_first_of("/\\", 2);
    if (server_end == std::string_view::npos) return {std::string(path), ""};
    std::size_t share_end = path.find_first_of("/\\", server_end + 1);
    if (share_end == std::string_view::npos) return {std::string(path), ""};
    return {std::string(path.substr(0, share_end)), std::string(path.substr(share_end))};
  }
  return {"", std::string(path)};
}

std::string path_join(std::string_view folder, std::string_view name) {
  if (folder.empty()) return std::string(name);
  char sep;
  if (folder.find('\\') != std::string_view::npos) sep = '\\';
  else if (folder.size() < 2) sep = '/';
  else if (folder[1] == ':') sep = '\\';
  else sep = '/';
  std::string out(folder);
  if (out.back() != sep) out += sep;
  out += name;
  return out;
}

std::string resolve_path(std::string_view path, std::string_view base) {
  bool drive_rooted = path.size() >= 3 && is_ascii_letter(path[0]) && path[1] == ':' &&
                      is_sep(path[2]);
  bool network = path.size() >= 2 && path[0] == '\\' && path[1] == '\\';
  bool posix_rooted = !path.empty() && path[0] == '/' && !base.empty() && base[0] == '/';
  if (drive_rooted || network) return std::string(path);
  // A path of the base's system is written with that system's separator: a REAPER project
  // saved on Windows names "Media\take.wav", which beside a folder written the POSIX way is
  // ".../Media/take.wav", and one saved on a Mac names "Media/take.wav", which beside a
  // Windows folder is "...\Media\take.wav".
  const bool windows_base = !base.empty() && (base.find('\\') != std::string_view::npos ||
                                              (base.size() >= 2 && base[1] == ':'));
  auto native = [windows_base](std::string text) {
    for (char& c : text)
      if (is_sep(c)) c = windows_base ? '\\' : '/';
    return text;
  };
  if (posix_rooted) return native(std::string(path));
  while (path.size() >= 2 && path[0] == '.' && is_sep(path[1])) path.remove_prefix(2);
  if (base.empty()) return std::string(path);
  return path_join(base, native(std::string(path)));
}

std::string fold_case_path(std::string_view path) {
  std::string out;
  out.reserve(path.size());
  for (std::size_t i = 0; i < path.size();) {
    utf8::Step s = utf8::read_one(path, i);
    if (s.valid) utf8::append(out, lower(s.code));
    else out.append(path.substr(i, s.size));  // not text: compared as the bytes it is
    i += s.size;
  }
  return out;
}

}  // namespace korrin::sysutil
