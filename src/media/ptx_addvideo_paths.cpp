// Module addvideo: the video file's volume (0x0f3c in the volume list 0x0f3d) and its path
// tree (the 0x103a of the file list 0x1006).
//
// A session names a file by volume and folder. Its volumes are kept in the order of their
// roots, so a new volume goes where its root sorts; a session whose volumes are not in that
// order, or that lists another record of the same root, is refused rather than guessed at.
#include "media/ptx_addvideo.h"

#include <algorithm>

#include "media/ptx_addvideo_internal.h"

namespace korrin {

namespace {

// Produces the volume record and the path tree bytes that name the video file in a session.
// check_volume does the refusing and makes the record without linking it into the list;
// place_volume then links it and raises the count. The list must not change between the two calls,
// because the place and the old count were taken from it, and place_volume is for a result whose
// record is set. path_tree stands apart and touches no node.
constexpr const char* kVolumeCount = "0x0f3d: the count is not the number of volumes";
constexpr const char* kVolumeOrder =
    "the video file's volume (%s) is not among the session's volumes, and they are not in the "
    "order of their roots";
constexpr const char* kVolumeLog = "0x0f3d count %lu -> %lu: the video file's volume %s";
constexpr const char* kNoFolder = "IndexError: list index out of range";

constexpr std::int32_t kVolumeList = 0x0f3d;
constexpr std::int32_t kVolume = 0x0f3c;
constexpr std::uint8_t kVolumeEntry = 0;
constexpr std::uint8_t kFolderEntry = 1;
constexpr std::uint8_t kFileEntry = 2;
constexpr std::uint32_t kNoParent = 0xffffffffu;

std::string root_of(const VideoLocation& location) {
  return location.mount.empty() ? location.volume : location.mount;
}

// The trailer depends on the kind: four zero bytes for a folder, the file type for a file, the
// serial for the volume.
Bytes entry(std::uint8_t kind, const Bytes& parent, std::string_view name, const Bytes& trailer) {
  return Bytes(1, static_cast<char>(kind)) + parent + pack_pt_string(name) + trailer;
}

}  // namespace

bool video_type_code(std::string_view extension, Bytes& code) {
  static const struct {
    const char* extension;
    const char* code;
  } kTypes[] = {{".mp4", "4gpm"}, {".mov", "VooM"}, {".m4v", " V4M"}, {".mxf", "fFXM"}};
  for (const auto& t : kTypes)
    if (extension == t.extension) {
      code = t.code;
      return true;
    }
  return false;
}

namespace addvideo_detail {

NewVolume check_volume(Tree& tree, const VideoLocation& location) {
  NewVolume v;
  v.list = tree.find_top_level(kVolumeList);
  const auto& count = ptxtree::run_at(*v.list, 0, "0x0f3d")->data;
  const std::vector<Node*> volumes = ptxtree::children_with_id(*v.list, kVolume);
  const std::vector<Node*> blocks = ptxtree::child_blocks(*v.list);
  compat::refuse_unless(count.size() == 4 && compat::read_u32_le(count.data()) == volumes.size() &&
                            volumes.size() == blocks.size(),
                        kVolumeCount);
  v.old_count = static_cast<std::uint32_t>(volumes.size());
  const std::string root = root_of(location);
  const Bytes record = pack_pt_string(location.label) + location.serial + pack_pt_string(root);
  if (!volumes.empty()) {
    // The match is on exact bytes of label, serial and root together. It returns with record null,
    // meaning nothing to add, and comes before the order check, so a listed volume is accepted in
    // an unsorted list too.
    for (const Node* volume : volumes)
      if (ptxtree::serialize_block(*volume).find(record) != Bytes::npos) return v;
    std::vector<std::string> roots;
    for (const Node* volume : volumes) {
      const auto& run = ptxtree::run_at(*volume, 0, "0x0f3c")->data;
      // The root follows the label and the four bytes of the serial.
      const ptxtree::PtString label = ptxtree::read_pt_string(run, 0);
      roots.push_back(compat::lower_ascii(ptxtree::read_pt_string(run, label.end + 4).text));
    }
    const std::string lowered = compat::lower_ascii(root);
    const bool sorted = std::is_sorted(roots.begin(), roots.end());
    // A root found here belongs to a record with another label, serial or letter case, since an
    // exact match has returned already.
    const bool known = std::find(roots.begin(), roots.end(), lowered) != roots.end();
    compat::refuse_unless(sorted && !known, compat::format(kVolumeOrder, compat::utf8_clean(root)));
    v.place = static_cast<std::size_t>(
        std::count_if(roots.begin(), roots.end(), [&](const std::string& r) { return r < lowered; }));
  }
  v.record = tree.new_block(1, kVolume, {tree.new_raw(-1, record)});
  return v;
}

std::string place_volume(const NewVolume& v, const VideoLocation& location) {
  Parts& parts = v.list->parts;
  // The + 1 steps over the count run at the front. With roots "a" and "c", a new "B" is compared
  // as "b", gets place 1 and goes in at index 2, between them.
  parts.insert(parts.begin() + static_cast<std::ptrdiff_t>(v.place + 1), v.record);
  ptxtree::run_at(*v.list, 0, "0x0f3d")->data = compat::pack_u32_le(v.old_count + 1);
  return compat::format(kVolumeLog, v.old_count, v.old_count + 1, compat::utf8_clean(location.volume));
}

// Parents are entry numbers, and the file's own folder comes first. For folders A, B, C the
// entries are 0 C (parent 4), 1 the file (parent 0), 2 the volume (no parent), 3 A (parent 2) and
// 4 B (parent 3), five in number. With a single folder its parent is n + 1 = 2, the volume itself.
Bytes path_tree(const VideoLocation& location, const Bytes& file_type, std::uint32_t& entries) {
  const std::vector<std::string>& folders = location.folders;
  if (folders.empty()) compat::crash(kNoFolder);
  const std::size_t n = folders.size();
  const Bytes none(4, '\0');
  Bytes tree = entry(kFolderEntry, compat::struct_pack_u32_le(static_cast<std::int64_t>(n + 1)), folders[n - 1], none);
  tree += entry(kFileEntry, compat::pack_u32_le(0), location.file_name, file_type);
  tree += entry(kVolumeEntry, compat::pack_u32_le(kNoParent), location.volume, location.serial);
  for (std::size_t i = 0; i + 1 < n; ++i)
    tree += entry(kFolderEntry, compat::struct_pack_u32_le(static_cast<std::int64_t>(2 + i)), folders[i], none);
  entries = static_cast<std::uint32_t>(n + 2);
  return compat::pack_u32_le(entries) + tree;
}

}  // namespace addvideo_detail
}  // namespace korrin
