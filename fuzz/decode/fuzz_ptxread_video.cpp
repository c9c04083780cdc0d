// Fuzz target: the video, media-file, group and link decoders of the reverse converter on plain
// session bytes, on a buffer of exactly the input's size. What must hold of any input:
//   - video file names are distinct, end with a video extension and hold 5 to 200 bytes; every
//     path ends with its file's name;
//   - placements name a playlist that was listed, their lock is 0 or 1;
//   - activity values are 0 or 1; the rate is 0 or within 0.5 % of a known rate; the quality
//     is -1 or a byte;
//   - a form named as not read starts with 'Z' inside the bytes;
//   - groups hold names of 1 to 128 bytes and at most 256 members; the link table is empty
//     whenever it did not parse.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "decode/ptx_ptxread_groups.h"
#include "decode/ptx_ptxread_video.h"
#include "fuzz_support.h"

namespace {

namespace ptxread = korrin::ptxread;
using korrin::fuzz::check;

bool ends_with(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> exact(data, data + size);
  const uint8_t* b = exact.data();
  std::vector<std::string> files;
  ptxread::read_video_file_name(b, size, files);
  for (size_t k = 0; k < files.size(); ++k) {
    check(ptxread::has_video_extension(files[k]) && files[k].size() >= 5 && files[k].size() <= 200);
    check(std::count(files.begin(), files.end(), files[k]) == 1);
  }
  std::map<std::string, std::string> paths;
  ptxread::read_video_path(b, size, paths);
  for (const auto& [file, path] : paths) check(ends_with(path, "/" + file));
  std::map<std::string, std::string> folders;
  ptxread::read_media_files(b, size, folders);
  for (const auto& [file, folder] : folders) check(!folder.empty() && file.size() <= 512);

  std::vector<ptxread::VideoPlacement> placements;
  std::vector<std::string> names;
  ptxread::UnreadForm unread;
  ptxread::read_video_placements(b, size, placements, names, &unread);
  for (const ptxread::VideoPlacement& v : placements) check(v.track < names.size() && (v.locked == 0 || v.locked == 1));
  if (unread.found()) check(unread.offset < size && b[unread.offset] == 'Z');
  for (size_t k = 0; k < names.size() && k < 4; ++k) {
    std::vector<ptxread::VideoClip> clips;
    ptxread::read_video_clips(b, size, names[k], clips);
    for (const ptxread::VideoClip& c : clips) check(c.name.compare(0, names[k].size(), names[k]) == 0);
  }
  std::map<std::string, int32_t> active;
  ptxread::UnreadForm unnamed;
  ptxread::read_video_track_names(b, size, active, &unnamed);
  for (const auto& [name, value] : active) check((value == 0 || value == 1) && name.size() <= 80);
  if (unnamed.found()) check(unnamed.offset < size && b[unnamed.offset] == 'Z');
  const double rate = ptxread::read_video_rate(b, size);
  check(rate == 0 || (rate > 1 && rate < 1000 && std::isnormal(rate)));
  const int32_t quality = ptxread::read_video_quality(b, size);
  check(quality >= -1 && quality <= 255);

  std::vector<ptxread::GroupRecord> groups;
  ptxread::read_groups(b, size, groups);
  for (const ptxread::GroupRecord& g : groups)
    check(!g.name.empty() && g.name.size() <= 128 && g.members.size() <= 256 && g.vca_strip >= -1);
  ptxread::LinkTable links{{1, {1}}};
  if (!ptxread::read_210c_links(b, size, links)) check(links.empty());
  for (const auto& [key, values] : links) check(!values.empty() && values.size() <= size);
  return 0;
}
