// Module ptxtree: the clip entries, placement list and file record of a video file.
//
// The video template describes one video, "count25_noaudio": 25 fps, 250 frames, 1280 x 720,
// one clip of the whole file placed once at frame 0. Its three file blocks are checked to hold
// exactly that form before they are rewritten, so a template that drifted from what this code
// writes is refused instead of being patched at the wrong places.
//
// Clip records keep four values, each little-endian over a byte count given by the record's
// five-byte head: a whole-file clip holds only its length; a cut holds its start, its length
// and the start twice more, then eight 0xff bytes.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "session/ptx_cliplist.h"
#include "media/ptx_mxf.h"
#include "session/ptx_ptxtree.h"
#include "media/ptx_umid.h"

namespace korrin {

namespace {

constexpr const char* kClipCount = ": %lu 0x2628 in the clip";
constexpr const char* kNotWhole = ": the clip is not a whole video file's";
constexpr const char* kNotCount = ": the clip's length is not a count of bytes";
constexpr const char* kNot250 = ": the template's clip is not its 250 frames";
constexpr const char* kTooShort = ": the clip's record is too short";
constexpr const char* kNotOneList = ": 0x1053 is not one track's list of one placement";
constexpr const char* kPlaceCount = ": %lu 0x1051";
constexpr const char* kStartTooFar = ": a start of %ld frames";
constexpr const char* kNotClip0 = ": the placement is not clip 0 at 0";
constexpr const char* kNotEntry1 = ": the file record does not name entry 1 of the path tree";
constexpr const char* k1002Count = ": %lu 0x1002";
constexpr const char* kNot4And52 = ": the file record's runs are not 4 and 52 bytes";
constexpr const char* kNot40And80 = ": 0x1002's runs are not 40 and 80 bytes";
constexpr const char* kNotMp4Form = ": 0x1002 is not the .mp4's form the template holds";
constexpr const char* kNotTemplateFile =
    ": the template's file record is not its 25 fps, 250 frames, 1280 x 720 video";

constexpr const char* kTemplateName = "count25_noaudio";
constexpr std::uint64_t kTemplateFrames = 250;
constexpr std::int32_t kClipEntry = 0x262d;
constexpr std::int32_t kClipRecord = 0x2628;
constexpr std::int32_t kPlacement = 0x1051;
constexpr std::int32_t kFileRecord = 0x1005;
constexpr std::int32_t kFileMedia = 0x1002;
constexpr std::size_t kPlacementsAt = 5;  // the template set's 0x1053, 0x262d and 0x1005
constexpr std::size_t kClipAt = 6;
constexpr std::size_t kFileAt = 7;

constexpr std::size_t kHead = 5;
constexpr std::size_t kClipId = 16;
constexpr std::size_t kPlacementRun = 35;
constexpr std::uint64_t kLargestPosition = 0xffffffffffu;  // 40 bits
constexpr std::size_t kFactsRun = 52;
constexpr std::int64_t kFileTimeAt1970 = 116444736000000000;  // 100-ns units from 1601 to 1970

constexpr double kRateSlack = 0.000001;
// Rates this far out are no picture rate; beyond it the snap's integer would not be exact.
constexpr double kLargestRate = 1e12;

[[noreturn]] void refuse(std::string_view prefix, const std::string& text) {
  throw ex::Refuse{std::string(prefix) + text};
}

std::uint8_t at(const Bytes& run, std::size_t i) { return static_cast<std::uint8_t>(run[i]); }

// The number of bytes a value needs: 0 for 0.
unsigned bytes_needed(std::uint64_t v) {
  unsigned n = 0;
  for (; v; v >>= 8) ++n;
  return n;
}

// A 16-byte id from the digest of the text; when it holds the byte 0x5a or occurs in the bytes
// to avoid, one derived from the text and a counter that does neither.
Bytes video_id(const Bytes& text, std::string_view avoid) {
  Bytes id = ptxtree::sha256_digest(text).substr(0, kClipId);
  if (id.find('Z') == Bytes::npos && avoid.find(id) == std::string_view::npos) return id;
  std::uint32_t counter = 0;
  return ptxtree::derived_id(text, counter, kClipId, false, avoid);
}

// The tail of the template's whole-file clip record: the bytes after its length value, without
// the last 16 (its clip id).
Bytes template_clip_tail(const Node& clip, std::string_view p) {
  const std::vector<Node*> records = ptxtree::children_with_id(clip, kClipRecord);
  if (records.size() != 1) refuse(p, compat::format(kClipCount, records.size()));
  const auto& record = ptxtree::run_at(*records[0], 0, "0x2628")->data;
  const ptxtree::PtString name = ptxtree::read_pt_string(record, 0);
  const std::size_t e = name.end;
  if (name.text != kTemplateName || record.size() < e + kHead || at(record, e) != 0 ||
      at(record, e + 1) != 2 || at(record, e + 3) != 0 || at(record, e + 4) != 0)
    refuse(p, kNotWhole);
  const unsigned n = at(record, e + 2) >> 4;
  if ((at(record, e + 2) & 0x0f) != 0 || n < 1 || n > 4) refuse(p, kNotCount);
  const std::size_t value_end = e + kHead + n;
  if (record.size() < value_end || compat::struct_unpack_le(record, e + kHead, n) != kTemplateFrames)
    refuse(p, kNot250);
  if (record.size() - value_end <= 15) refuse(p, kTooShort);
  return record.substr(value_end, record.size() - value_end - kClipId);
}

// A clip record: the name, the head, the values, the cut form's eight 0xff bytes, the tail and
// the clip id.
Bytes clip_record(const VideoClip& clip, std::int64_t frame_count, const Bytes& tail, const Bytes& id) {
  Bytes record = pack_pt_string(clip.name);
  const auto start = static_cast<std::uint64_t>(clip.start);
  const auto length = static_cast<std::uint64_t>(clip.length);
  if (clip.start == 0 && clip.length == frame_count) {
    const unsigned n = std::max(1u, bytes_needed(static_cast<std::uint64_t>(frame_count)));
    record += Bytes{'\0', '\x02', static_cast<char>(n * 16), '\0', '\0'};
    record += compat::int_to_bytes_le(length, n);
  } else {
    const unsigned ns = bytes_needed(start);
    const unsigned nl = std::max(1u, bytes_needed(length));
    record += Bytes{'\x01', static_cast<char>(ns * 16 + 2), static_cast<char>(nl * 16),
                    static_cast<char>(ns * 16 + ns), '\x08'};
    record += compat::int_to_bytes_le(start, ns) + compat::int_to_bytes_le(length, nl) +
              compat::int_to_bytes_le(start, ns) + compat::int_to_bytes_le(start, ns);
    record += Bytes(8, '\xff');
  }
  return record + tail + id;
}

// The template's placement: its one 0x1051, serialized.
Bytes template_placement(const Node& list, std::string_view p) {
  const auto& run = ptxtree::run_at(list, 0, "0x1053")->data;
  if (run != pack_pt_string(kTemplateName) + compat::pack_u32_le(1)) refuse(p, kNotOneList);
  const std::vector<Node*> places = ptxtree::children_with_id(list, kPlacement);
  if (places.size() != 1) refuse(p, compat::format(kPlaceCount, places.size()));
  return ptxtree::serialize_block(*places[0]);
}

// Block i of the template set; "IndexError: list index out of range" past its end.
Node* set_block(const std::vector<Node*>& set, std::size_t i) {
  if (i >= set.size()) compat::crash("IndexError: list index out of range");
  return set[i];
}

bool zero(const Bytes& run, std::size_t from, std::size_t to) {
  for (std::size_t i = from; i < to; ++i)
    if (run[i] != 0) return false;
  return true;
}

// The label prefix of the two UMIDs of the .mp4's 0x1002.
constexpr const char* kUmidPrefix = "060a2b340101010101010f0013";

// An MXF file's 0x1002: the file package's id (as GUID fields) in the 40-byte run, the material
// and file packages' UMIDs in the 80-byte run.
void write_mxf_media(Node& file, const MovieFacts& facts, std::string_view p) {
  Node& media = *ptxtree::children_with_id(file, kFileMedia).front();
  const std::vector<Node*> runs = ptxtree::runs_of(media);
  if (runs.size() != 2 || runs[0]->data.size() != 40 || runs[1]->data.size() != 80) refuse(p, kNot40And80);
  const auto& first = runs[0]->data;
  const auto& second = runs[1]->data;
  const Bytes prefix = compat::unhex(kUmidPrefix);
  const bool taught = first[16] == 0 && zero(first, 25, 34) && zero(second, 0, 16) &&
                      second.substr(16, 13) == prefix && second.substr(48, 13) == prefix;
  if (!taught) refuse(p, kNotMp4Form);
  const Bytes material = umid_length_ok(facts.material_package_id);
  const Bytes file_package = umid_length_ok(facts.file_package_id);
  runs[0]->data = first.substr(0, 16) + "\x03" + first.substr(17, 8) + "*" +
                  guid_byte_order(facts.file_package_id.substr(16, 8)) + first.substr(34);
  runs[1]->data = second.substr(0, 16) + material + file_package;
}

// The file record's two runs, checked to be the template's.
std::vector<Node*> template_file_runs(const Node& file, std::string_view p) {
  if (ptxtree::run_at(file, 0, "0x1005 place")->data != compat::pack_u32_le(1)) refuse(p, kNotEntry1);
  const std::vector<Node*> media = ptxtree::children_with_id(file, kFileMedia);
  if (media.size() != 1) refuse(p, compat::format(k1002Count, media.size()));
  const std::vector<Node*> runs = ptxtree::runs_of(file);
  if (runs.size() != 2 || runs[1]->data.size() != kFactsRun) refuse(p, kNot4And52);
  const auto& facts = runs[1]->data;
  const bool taught = facts.substr(0, 8) == compat::pack_u64_le(0x4039000000000000u) &&
                      compat::struct_unpack_u32_le(facts, 8) == kTemplateFrames &&
                      compat::struct_unpack_u16_le(facts, 24) == 720 &&
                      compat::struct_unpack_u16_le(facts, 26) == 1280;
  if (!taught) refuse(p, kNotTemplateFile);
  return runs;
}

Bytes pack_f64(double v) {
  std::uint64_t bits = 0;
  static_assert(sizeof bits == sizeof v);
  std::memcpy(&bits, &v, sizeof bits);
  return compat::pack_u64_le(bits);
}

// floor(ns / 100): the division of the runtime, rounding towards minus infinity.
std::int64_t floor_div_100(std::int64_t ns) {
  std::int64_t q = ns / 100;
  if (ns % 100 < 0) --q;
  return q;
}

}  // namespace

double snap_picture_rate(double rate) {
  if (!std::isfinite(rate) || std::fabs(rate) > kLargestRate) return rate;
  if (std::fabs(rate - compat::round_half_even(rate)) < kRateSlack) return rate;
  const auto k = static_cast<std::int64_t>(compat::round_half_even(rate * 1001.0));
  if (k % 1000 == 0 && std::fabs(static_cast<double>(k) / 1001.0 - rate) < kRateSlack)
    return static_cast<double>(k / 1000) / 1.001;
  return rate;
}

void Tree::video_clip_blocks(const std::vector<Node*>& template_set, const VideoTrackRequest& request,
                             const MovieFacts& facts, std::int64_t modified_ns,
                             std::uint64_t placement_count, std::string_view prefix,
                             std::string_view session, Node*& placement_list,
                             std::vector<Node*>& new_clips, Node*& file_record) {
  const std::string_view p = prefix;
  Node* clip_template = set_block(template_set, kClipAt);
  const Bytes tail = template_clip_tail(*clip_template, p);
  const Bytes clip_bytes = ptxtree::serialize_block(*clip_template);
  new_clips.clear();

  // Every id made joins the bytes to avoid, so no two ids of the file are alike.
  std::string avoid(session);
  for (const VideoClip& clip : request.new_clips) {
    Node* entry = block_from_bytes(clip_bytes, kClipEntry);
    const Bytes id = video_id("video clip" + request.seed + clip.name + compat::struct_pack_u32_le(clip.start) +
                                  compat::struct_pack_u32_le(clip.length),
                              avoid);
    avoid += id;
    Node* record = ptxtree::first_child_with_id(*entry, kClipRecord);
    ptxtree::run_at(*record, 0, "0x2628")->data = clip_record(clip, facts.frame_count, tail, id);
    new_clips.push_back(entry);
  }

  placement_list = set_block(template_set, kPlacementsAt);
  const Bytes place_bytes = template_placement(*placement_list, p);
  placement_list->parts = {
      new_raw(-1, pack_pt_string(request.name) + compat::struct_pack_u32_le(static_cast<std::int64_t>(placement_count)))};
  std::vector<std::pair<std::int64_t, std::uint32_t>> placements = request.placements;
  std::stable_sort(placements.begin(), placements.end());
  for (const auto& [position, clip_number] : placements) {
    if (static_cast<std::uint64_t>(position) > kLargestPosition)
      refuse(p, compat::format(kStartTooFar, position));
    Node* place = block_from_bytes(place_bytes, kPlacement);
    Node* run = ptxtree::first_104f_run(*place);
    const auto& old = run->data;
    const bool taught = old.size() == kPlacementRun && zero(old, 2, 6) && zero(old, 7, 12) &&
                        at(old, 16) == 0xfe && at(old, 17) == 0xff;
    if (!taught) refuse(p, kNotClip0);
    run->data = old.substr(0, 2) + compat::pack_u32_le(clip_number) + old.substr(6, 1) +
                compat::pack_uint_le(static_cast<std::uint64_t>(position), 5) + old.substr(12);
    placement_list->parts.push_back(place);
  }

  file_record = set_block(template_set, kFileAt);
  const std::vector<Node*> runs = template_file_runs(*file_record, p);
  const Bytes file_id = video_id("video file" + request.seed, avoid);
  const std::int64_t file_time = floor_div_100(modified_ns) + kFileTimeAt1970;
  runs[1]->data = pack_f64(snap_picture_rate(facts.frame_rate)) + compat::struct_pack_u32_le(facts.frame_count) +
                  compat::pack_u32_le(0) + compat::pack_u32_le(0) + compat::pack_u32_le(0) +
                  compat::struct_pack_u16_le(facts.height) + compat::struct_pack_u16_le(facts.width) +
                  compat::int_to_bytes_le(static_cast<std::uint64_t>(file_time), 8) + file_id;
  if (!facts.is_mxf) return;
  write_mxf_media(*file_record, facts, p);
}

}  // namespace korrin
