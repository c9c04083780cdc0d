// Module trackbuild: the mono or stereo audio track.
//
// The builder copies every block of the checked template into the session's tree and rewrites
// only what makes the copy a different track: its name in six places, its track id, the 0x1014's
// own id and channel numbers, its shown number, place and number, the strip's counters, GUIDs,
// input path and folder, and the two flags of a track just made. Each copy is checked against
// the empty-track form before it changes, so a damaged or foreign block fails before its bytes
// do; no part marked unchanged is decoded.
#include <algorithm>

#include "tracks/ptx_trackbuild.h"
#include "tracks/ptx_trackbuild_internal.h"

namespace korrin {

namespace {
constexpr const char* kByteRange = "ValueError: bytes must be in range(0, 256)";
constexpr const char* kFacts =
    "ValueError: a new track needs ten counters, ten 16-byte GUIDs and 12-byte ids";
constexpr const char* kNot251a = ": 0x251a is not an empty new track's";
constexpr const char* kLast251a = ": the last run of 0x251a is not an empty %lu-channel track's";
constexpr const char* kNot1052 = ": 0x1052 is not an empty track's";
constexpr const char* kChildren1014 = ": 0x1014 has child blocks";
constexpr const char* kNot1014 = ": 0x1014 is not this track's";
constexpr const char* kWidthByte = ": byte 0 of the run after 0x102d is not %lu";
constexpr const char* kShown2589 = ": 0x2589 is not a shown track's";

constexpr std::uint32_t kLargestByte = 255;
constexpr std::size_t kIdLength = 12;
constexpr std::size_t kGuidLength = 16;
constexpr std::size_t kTen = 10;

// The last run of an empty track's 0x251a: 11 bytes, width - 1 at 2 and 0 at 6.
constexpr std::size_t kSetLastLength = 11;
constexpr std::uint64_t kSetWidthAt = 2;
constexpr std::uint64_t kSetZeroAt = 6;
// An empty playlist: the name and 00 00 00 00 01 00.
constexpr std::string_view kEmptyPlaylist("\0\0\0\0\x01\0", 6);
// The 0x1014's run after the name (e): a byte, the u32 count c, c u16 channels, four bytes, the
// 0x1014's id at e + 2c + 9, seven bytes, c u32 channels from e + 2c + 28, six bytes.
constexpr std::uint64_t kEntryKept = 5;
constexpr std::uint64_t kEntryIdAt = 9;
constexpr std::uint64_t kEntryIdEnd = 21;
constexpr std::uint64_t kEntryNumbersAt = 28;
// The strip's counters-and-GUIDs run around the input path (p after it): 01 01 and u16 10,
// the counters from 4 to 43, nine bytes, the path at 53, four bytes, the path's id, fourteen
// fixed bytes, u16 10 and the GUIDs, the rest from p + 192.
constexpr std::uint64_t kCountersAt = 4;
constexpr std::uint64_t kCountersEnd = 44;
constexpr std::uint64_t kInputPathAt = 53;
constexpr std::uint64_t kInputKept = 4;
constexpr std::uint64_t kRestAfter = 192;
constexpr std::string_view kFixedAfterId("\0\0\0\0\0\0\0\xff\xff\xff\xff\0\xff\x7f", 14);
constexpr std::string_view kGuidCount("\x0a\0", 2);
// The run after the 0x261b holds the place at 0 and 6; the strip's last run at 17.
constexpr std::uint64_t kPlaceAgainAt = 6;
constexpr std::uint64_t kPlaceAfter = 10;
constexpr std::uint64_t kLastPlaceAt = 17;
constexpr std::uint64_t kFolderListAt = 4;

std::string with(std::string_view context, std::string_view text) {
  return std::string(context) + std::string(text);
}

void require_facts(const AudioTrackFacts& facts) {
  const bool sound = facts.track_id.size() == kIdLength &&
                     facts.channel_entry_id.size() == kIdLength &&
                     facts.input_id.size() == kIdLength && facts.counters.size() == kTen &&
                     facts.guids.size() == kTen &&
                     std::all_of(facts.guids.begin(), facts.guids.end(),
                                 [](const Bytes& g) { return g.size() == kGuidLength; });
  if (!sound) compat::crash(kFacts);
}

Node* copy_of(Tree& tree, const Node& node) {
  return node.is_block() ? tree.clone_block(node) : tree.new_raw(-1, node.data);
}
}  // namespace

AudioTrack build_audio_track(Tree& tree, const AudioTrackTemplate& tmpl,
                             const AudioTrackFacts& facts) {
  if (facts.shown_number > kLargestByte) compat::crash(kByteRange);
  require_facts(facts);
  const std::string_view context = tmpl.label;
  const std::uint32_t c = tmpl.channels;
  const std::uint64_t n = tmpl.name.size();

  AudioTrack out;
  out.entry = trackbuild_detail::renamed_entry(tmpl.entry, n + 6, facts.name, facts.track_id,
                                               facts.shown_number);
  for (const Node* node : tmpl.blocks) out.blocks.push_back(copy_of(tree, *node));
  const std::vector<Node*>& b = out.blocks;
  using trackbuild_detail::at;

  trackbuild_detail::SetEntry set;
  set.check_kind = false;
  set.template_name = tmpl.name;
  set.template_id = tmpl.id;
  set.name = facts.name;
  set.track_id = facts.track_id;
  set.shown = facts.shown_number;
  for (std::size_t k = 0; k < 2; ++k) {
    Node& entry = *at(b, k);
    trackbuild_detail::rewrite_251a(entry, set, with(context, kNot251a));
    const Node* last = entry.parts.back();
    const bool empty = !last->is_block() && last->data.size() == kSetLastLength &&
                       static_cast<std::uint8_t>(last->data[kSetWidthAt]) == c - 1 &&
                       last->data[kSetZeroAt] == 0;
    if (!empty) throw ex::Refuse{with(context, compat::format(kLast251a, c))};
  }

  const Bytes template_playlist = pack_pt_string(tmpl.name) + Bytes(kEmptyPlaylist);
  for (std::uint32_t k = 0; k < c; ++k) {
    Node& playlist = *at(b, 2 + k);
    const bool empty = playlist.parts.size() == 1 &&
                       ptxtree::run_at(playlist, 0, "0x1052")->data == template_playlist;
    if (!empty) throw ex::Refuse{with(context, kNot1052)};
    playlist.parts[0]->data = pack_pt_string(facts.name) + Bytes(kEmptyPlaylist);
  }

  Node& channel_entry = *at(b, 2 + c);
  if (channel_entry.parts.size() != 1) throw ex::Refuse{with(context, kChildren1014)};
  Node* entry_run = ptxtree::run_at(channel_entry, 0, "0x1014");
  const AudioTrackEntry read = read_audio_track_entry(entry_run->data, context);
  if (read.name != tmpl.name || read.channels != c) throw ex::Refuse{with(context, kNot1014)};
  {
    const Bytes run = entry_run->data;
    const std::uint64_t e = read.end;
    Bytes u16s;
    Bytes u32s;
    for (std::uint32_t k = 0; k < c; ++k) {
      u16s += compat::struct_pack_u16_le(std::uint64_t{facts.first_channel} + k);
      u32s += compat::struct_pack_u32_le(std::int64_t{facts.first_channel} + k);
    }
    entry_run->data = pack_pt_string(facts.name) + run.substr(e, kEntryKept) + u16s +
                      run.substr(e + 2 * c + kEntryKept, kEntryIdAt - kEntryKept) +
                      facts.channel_entry_id +
                      run.substr(e + 2 * c + kEntryIdEnd, kEntryNumbersAt - kEntryIdEnd) + u32s +
                      run.substr(e + 6 * c + kEntryNumbersAt);
  }

  trackbuild_detail::rewrite_210b(*at(b, 3 + c), tmpl.name, tmpl.id, facts.name, facts.track_id,
                                  context);

  Node& strip = *at(b, 4 + c);
  out.strip = read_audio_strip(strip, tmpl.name, tmpl.id, context);
  const AudioStripParts& p = out.strip;
  if (static_cast<std::uint8_t>(p.width_run->data[0]) != c - 1)
    throw ex::Refuse{with(context, compat::format(kWidthByte, c - 1))};
  trackbuild_detail::write_name_run(*p.name_block, tmpl.name, tmpl.id, facts.name, facts.track_id);
  if (facts.input_byte > kLargestByte) compat::crash(kByteRange);
  p.width_run->data[1] = static_cast<char>(facts.input_byte);

  {
    const Bytes run = p.counters_run->data;
    const std::uint64_t end = p.input_path_offset + 4 + p.input_path.size();
    Bytes counters;
    for (std::uint32_t v : facts.counters) counters += compat::struct_pack_u32_le(v);
    Bytes guids;
    for (const Bytes& g : facts.guids) guids += g;
    p.counters_run->data = run.substr(0, kCountersAt) + counters +
                           run.substr(kCountersEnd, kInputPathAt - kCountersEnd) +
                           pack_pt_string(facts.input_path) + run.substr(end, kInputKept) +
                           facts.input_id + Bytes(kFixedAfterId) + Bytes(kGuidCount) + guids +
                           run.substr(end + kRestAfter);
  }

  const Bytes ordinal = compat::struct_pack_u32_le(facts.ordinal);
  const Bytes after = p.run_after_head->data;
  p.run_after_head->data =
      ordinal + after.substr(4, kPlaceAgainAt - 4) + ordinal + after.substr(kPlaceAfter);
  const Bytes last = p.last_run->data;
  p.last_run->data = last.substr(0, kLastPlaceAt) + ordinal + last.substr(kLastPlaceAt + 4);
  p.number_run->data = compat::struct_pack_u32_le(facts.number);
  p.flag_run->data[0] = 1;
  p.end_flag_run->data = p.end_flag_run->data.substr(0, 4) + compat::pack_u32_le(1);
  const Bytes folder = p.folder_run->data;
  p.folder_run->data = folder.substr(0, kFolderListAt) + write_string_list(facts.folder) +
                       folder.substr(p.folder_end);

  trackbuild_detail::rewrite_2589(*at(b, 5 + c), facts.position, with(context, kShown2589));
  return out;
}

}  // namespace korrin
