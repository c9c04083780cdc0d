// Module addclip2: the whole-file clip of a new audio file, the clip numbers it moves up, and
// the proof that none of the templates' own identities is left in what the call added.
#include <algorithm>
#include <string>
#include <vector>

#include "clips/ptx_addclip2.h"
#include "clips/ptx_addclip2_internal.h"
#include "session/ptx_clipindex.h"
#include "session/ptx_ptxtree.h"
#include "session/ptx_templates.h"

namespace korrin::addclip2_detail {

namespace {

constexpr const char* kNotClips = "0x262a holds something other than 0x2629 after its count";
constexpr const char* kNo2628 = "a 0x2629 does not start with 0x2628";
constexpr const char* kOrder = "the clip list is not in the byte order of its names";
constexpr const char* kNameTaken = "the clip list already holds a clip named %s: not taught";
constexpr const char* kClipShape = "the template's 0x2629 is not 0x2628, run, 0x4403, run";
constexpr const char* kClipHead = "the template's 0x2628 is not a whole-file clip's";
constexpr const char* kClipRun = "the template's run after 0x2628 is not the 48-byte form";
constexpr const char* kClipLast =
    "the template's last run of 0x2629 holds no id at +83 and file number at +96";
constexpr const char* kClipNote = "0x262a count %lu -> %lu; the clip goes in at place %lu";
constexpr const char* kNeighbours = " (after %s, before %s)";
constexpr const char* kRowForm = "a 0x1050 is not one 0x104f and a 3-byte run";
constexpr const char* kRowClip = "a 0x104f names clip %lu of %lu";
constexpr const char* kNumbersNote =
    "0x104f clip numbers: %lu moved up by one, %lu below the new clip left, %lu of other lists "
    "(fades, lanes named ?) left";
constexpr const char* kLeft = "the template's %s is left in the new blocks";

constexpr std::int32_t kClip = 0x2629;
constexpr std::int32_t kClipHeadId = 0x2628;
constexpr std::int32_t kRow = 0x1050;
constexpr std::int32_t kRowEntry = 0x104f;
// The whole-file clip's 0x2628 run after the name (e): 00 00, the length's byte count in the
// high nibble, 00 00, the length, 39 bytes kept (the template's e + 8 to e + 46), the GUID.
const Bytes kTemplateHead("\0\0\x30\0\0", 5);
constexpr std::size_t kTemplateHeadRun = 63;  // bytes after the name
constexpr std::size_t kKeptAt = 8;
constexpr std::size_t kKeptLength = 39;
constexpr std::size_t kGuidLength = 16;
// The 48-byte run: the file number at 0, the GUID at 23.
constexpr std::size_t kGuidRunLength = 48;
constexpr std::size_t kGuidAt = 23;
// The 104-byte run: the clip id at 83 (after 00 00 00 00 at 79), a 1 at 95, the file number at 96.
constexpr std::size_t kLastLength = 104;
constexpr std::size_t kIdTagAt = 79;
const Bytes kIdTag("\0\0\0\0\x2a\0\0\0", 8);
constexpr std::size_t kClipIdAt = 83;
constexpr std::size_t kOneAt = 95;
constexpr std::size_t kFileNumberAt = 96;
// A row's 0x104f run: 35 bytes, the clip number at 2.
constexpr std::size_t kRowRunLength = 35;
constexpr std::size_t kRowNumberAt = 2;
constexpr std::size_t kRowTailLength = 3;

std::string shown_name(const Bytes* name) {
  return name == nullptr ? "None" : compat::repr_str(compat::latin1_to_utf8(*name));
}

// The names of the clips in list order; refuses a list of another form.
std::vector<Bytes> clip_names(const Node& list) {
  std::vector<Bytes> names;
  for (std::size_t i = 1; i < list.parts.size(); ++i) {
    const Node& clip = *list.parts[i];
    if (!clip.is_block() || clip.ctype != kClip) throw ex::Refuse{kNotClips};
  }
  for (std::size_t i = 1; i < list.parts.size(); ++i) {
    const Node& clip = *list.parts[i];
    if (clip.parts.empty() || !clip.parts[0]->is_block() || clip.parts[0]->ctype != kClipHeadId)
      throw ex::Refuse{kNo2628};
    names.push_back(
        ptxtree::read_pt_string(ptxtree::run_at(*clip.parts[0], 0, "0x2628")->data, 0).text);
  }
  return names;
}

// Moves up the clip numbers the playlists' rows hold for the clips at the place and behind it.
void renumber_rows(const ClipIndex& index, std::uint64_t place, std::uint32_t count,
                   AddedFile& result) {
  std::uint64_t moved = 0, below = 0, other = 0;
  for (const ClipIndexPlaylist& playlist : index.playlists)
    for (Node* row : playlist.block->parts) {
      if (!row->is_block() || row->ctype != kRow) continue;
      // The row's one entry, counted without a list: every row of the session is read here.
      std::size_t entries = 0;
      Node* entry = ptxtree::first_child_counted(*row, kRowEntry, entries);
      const Node* tail = row->parts.empty() ? nullptr : row->parts.back();
      if (entries != 1 || tail->is_block() || tail->data.size() != kRowTailLength)
        throw ex::Refuse{kRowForm};
      if (playlist.name == "?" || tail->data[0] != 0) {
        ++other;
        continue;
      }
      // Read as it stands; only a row that moves gets bytes of its own.
      RunBytes& run = ptxtree::run_at(*entry, 0, "0x104f")->data;
      const std::uint32_t k = compat::struct_unpack_u32_le(run.view(), kRowNumberAt);
      if (run.size() != kRowRunLength || k >= count)
        throw ex::Refuse{compat::format(kRowClip, k, count)};
      if (k < place) {
        ++below;
        continue;
      }
      run.replace(kRowNumberAt, 4, compat::pack_u32_le(k + 1));
      ++moved;
    }
  if (count != 0) result.notes.push_back(compat::format(kNumbersNote, moved, below, other));
}

}  // namespace

void add_whole_file_clip(Tree& tree, const ClipIndex& index, const WholeFile& file,
                         TemplateValues& values, AddedFile& result) {
  const std::vector<Bytes> names = clip_names(*index.clip_list);
  if (!std::is_sorted(names.begin(), names.end())) throw ex::Refuse{kOrder};
  if (std::find(names.begin(), names.end(), file.name) != names.end())
    throw ex::Refuse{compat::format(kNameTaken, compat::repr_str(compat::utf8_clean(file.name)))};
  std::uint64_t place = 0;
  while (place < names.size() && names[place] < file.name) ++place;

  Node* clip = tree.template_block(templates::clip_file[1], "0x2629");
  if (ptxtree::shape_text(*clip) != "2628,-,4403,-,") throw ex::Refuse{kClipShape};
  Node* head = ptxtree::run_at(*clip->parts[0], 0, "template 0x2628");
  const ptxtree::PtString old_name = ptxtree::read_pt_string(head->data, 0);
  const std::size_t e = old_name.end;
  if (head->data.size() != e + kTemplateHeadRun || head->data.compare(e, 5, kTemplateHead) != 0)
    throw ex::Refuse{kClipHead};
  values.clip_guid = head->data.substr(head->data.size() - kGuidLength);
  values.clip_name = ptxtree::write_pt_string(old_name.text);
  head->data = ptxtree::write_pt_string(file.name) + Bytes(2, '\0') +
               Bytes(1, static_cast<char>(file.length_bytes * 16)) + Bytes(2, '\0') +
               compat::int_to_bytes_le(file.frames, file.length_bytes) +
               head->data.substr(e + kKeptAt, kKeptLength) + file.clip_guid;

  Bytes& run = clip->parts[1]->data;
  if (run.size() != kGuidRunLength || compat::read_u32_le(run.data()) != 0 ||
      run.compare(kGuidAt, kGuidLength, values.clip_guid) != 0)
    throw ex::Refuse{kClipRun};
  const Bytes number = compat::struct_pack_u32_le(file.file_number);
  run = number + run.substr(4, kGuidAt - 4) + file.clip_guid + run.substr(kGuidAt + kGuidLength);

  Bytes& last = clip->parts[3]->data;
  if (last.size() != kLastLength || last.compare(kIdTagAt, kIdTag.size(), kIdTag) != 0 ||
      last[kOneAt] != 1 || compat::read_u32_le(last.data() + kFileNumberAt) != 0)
    throw ex::Refuse{kClipLast};
  last = last.substr(0, kClipIdAt) + file.clip_id + last.substr(kOneAt, 1) + number +
         last.substr(kFileNumberAt + 4);

  const std::uint32_t count = index.clip_count;
  index.clip_list_count_run->data = compat::struct_pack_u32_le(std::int64_t{count} + 1);
  Parts& parts = index.clip_list->parts;
  parts.insert(parts.begin() + static_cast<std::ptrdiff_t>(place + 1), clip);
  result.added.push_back({"0x2629 clip", clip});
  std::string note = compat::format(kClipNote, count, std::uint64_t{count} + 1, place);
  if (!names.empty())
    note += compat::format(kNeighbours, shown_name(place > 0 ? &names[place - 1] : nullptr),
                           shown_name(place < names.size() ? &names[place] : nullptr));
  result.notes.push_back(note);
  result.clip_place = place;
  renumber_rows(index, place, count, result);
}

void check_template_values(const TemplateValues& values, const Bytes& file_id,
                           const Bytes& clip_name, const AddedFile& result) {
  Bytes written;
  for (const AddedBlock& a : result.added) written += ptxtree::serialize_block(*a.block);
  const struct {
    const char* label;
    const Bytes& value;
    bool allowed;
  } sought[] = {
      {"file id", values.file_id, values.file_id == file_id},
      {"file GUID", values.file_guid, false},
      {"clip GUID", values.clip_guid, false},
      {"clip name", values.clip_name, values.clip_name == ptxtree::write_pt_string(clip_name)},
  };
  for (const auto& s : sought)
    if (!s.allowed && written.find(s.value) != Bytes::npos)
      throw ex::Refuse{compat::format(kLeft, s.label)};
}

}  // namespace korrin::addclip2_detail
