// Module trackbuild: the wide track, an audio track of 3 to 8 channels.
//
// A wide track is copied from one Pro Tools 2026 saved with no input, with no output or with
// one output path, whose layout (LCR to 7.1) shows as a format code in its entry, both 0x251a,
// its strip's input run and its output place. Besides the blocks that name it, each channel has
// a playlist 0x1052 (written empty) and a number in the channel entry 0x1014 (twice, as u16 and
// as u32), and the output place stands twice in the strip. Every check comes before the
// rewrite it guards; a refusal leaves the blocks half rewritten for the caller to drop.
#include "tracks/ptx_trackbuild.h"
#include "tracks/ptx_trackbuild_internal.h"
#include "session/ptx_trackforms.h"

namespace korrin {

using trackbuild_detail::at;

namespace {
constexpr const char* kNotAudioEntry = ": the name-list entry is not an audio track's";
constexpr const char* kEntryForm = ": not the entry of a %s track made by Pro Tools 2026";
constexpr const char* kNot251a = ": 0x251a is not the track's";
constexpr const char* kLast251a = ": the last run of 0x251a is not a %s track's";
constexpr const char* kNot1052 = ": a 0x1052 is not the track's";
constexpr const char* k1014Blocks = ": 0x1014 has child blocks";
constexpr const char* k1014Form = ": 0x1014 %s is not the plain form of %lu channels";
constexpr const char* k1014Channels = ": 0x1014 %s holds channels %s and %s";
constexpr const char* kNot1014 = ": 0x1014 is not this track's";
constexpr const char* kNoInput = ": the strip is not a %s track's with no input";
constexpr const char* kPlacesDiffer = ": the strip's two counts of its place differ";
constexpr const char* kShown2589 = ": 0x2589 is not a shown track's";
constexpr const char* kMainOutput = ": the main output does not hold one 0x260e of one run";
constexpr const char* kSecondOutput = ": the strip does not hold its output's 0x260e a second time";
constexpr const char* kPlaceForm = ": the 0x260e is not a place, 01 01, an id and 4 zero bytes";
constexpr const char* kPlaceEnd = ": the 0x260e of %s does not end in its format twice and 17 bytes";
constexpr const char* kRawParts = "AttributeError: 'Raw' object has no attribute 'parts'";
constexpr const char* kBlockData = "AttributeError: 'Block' object has no attribute 'data'";
constexpr const char* kKeyError = "KeyError: ";
constexpr const char* kFacts =
    "ValueError: a new wide track needs ten counters, ten 16-byte GUIDs and 12-byte ids";

constexpr std::int32_t kSlot = 0x260d;
constexpr std::int32_t kPathPlace = 0x260e;

// The entry after the name (K): u16 format code, four zero bytes, the id, the serial, 2 bytes.
constexpr std::uint64_t kEntryTrailer = 21;
constexpr std::uint64_t kEntryIdAt = 6;
constexpr std::size_t kIdLength = 12;
constexpr std::string_view kIdHead("*\0\0\0", 4);
// The 0x251a's last run: 11 bytes, the format code at 2, the flag at 6 (0 in a new track).
constexpr std::size_t kSetEndLength = 11;
constexpr std::uint64_t kSetEndCodeAt = 2;
constexpr std::uint64_t kSetEndFlagAt = 6;
// An empty playlist after its name.
constexpr std::string_view kEmptyPlaylist("\0\0\0\0\x01\0", 6);
// The strip's input run of no input: the format code, ff ff 01.
constexpr std::string_view kNoInputTail("\xff\xff\x01", 3);
// The ten u32 counters fill bytes 4 to 43, which is why the facts must bring exactly ten.
constexpr std::uint64_t kCountersAt = 4;
constexpr std::uint64_t kCountersEnd = 44;
constexpr std::uint64_t kPlaceAgainAt = 6;
constexpr std::uint64_t kLastRunPlaceAt = 17;
constexpr std::uint64_t kFolderListAt = 4;
constexpr std::size_t kGuidLength = 16;
constexpr std::size_t kGuidCount = 10;
// The output place: u16 place, 01 01 00 00 00 00, the path id, four zeros, a second id, the
// name at 36, the format twice and seventeen bytes.
constexpr std::string_view kPlaceFlags("\x01\x01\0\0\0\0", 6);
// The offsets follow from the field lengths: a 12-byte id at 8 ends at 20, four zeros end at 24,
// and a second 12-byte id ends at 36, where the name starts.
constexpr std::uint64_t kPathIdAt = 8;
constexpr std::uint64_t kZerosAt = 20;
constexpr std::uint64_t kSecondIdAt = 24;
constexpr std::uint64_t kPathNameAt = 36;
// Two format bytes and the seventeen that follow them, counted from the end of the path name.
constexpr std::uint64_t kPlaceTail = 19;

struct Layout {
  std::uint32_t channels;
  const char* name;
  std::uint8_t code;
};
// The code cannot be computed from the channel count (6 channels have code 6, but 7 have 13), so a
// further layout needs a row of its own.
constexpr Layout kLayouts[] = {{3, "LCR", 2}, {4, "Quad", 3}, {5, "5.0", 5},
                               {6, "5.1", 6}, {7, "7.0", 13}, {8, "7.1", 14}};

// A count without a row, such as 2 or 9, ends in a crash with "KeyError: " and the number. The
// reference points into a constant table, so it stays valid after the call.
const Layout& layout_of(std::uint32_t channels) {
  for (const Layout& l : kLayouts)
    if (l.channels == channels) return l;
  compat::crash(kKeyError + compat::str_u64(channels));
}

std::string with(std::string_view context, std::string_view text) {
  return std::string(context) + std::string(text);
}

[[noreturn]] void refuse(std::string_view context, std::string_view text) {
  throw ex::Refuse{with(context, text)};
}

// Stops when a Block stands where a run is expected, so that its data is not taken for a run's
// bytes.
Bytes& run_data(Node& node) {
  if (node.is_block()) compat::crash(kBlockData);
  return node.data;
}

// For first 10 and n 3 this gives 0a 00 0b 00 0c 00.
Bytes u16_list(std::uint32_t first, std::uint32_t n) {
  Bytes out;
  for (std::uint32_t i = 0; i < n; ++i) out += compat::struct_pack_u16_le(std::uint64_t{first} + i);
  return out;
}

// Adding in 64 bits keeps a sum past the u32 range from wrapping: 4294967295 + 1 reaches the
// packer as 4294967296, not as 0.
Bytes u32_list(std::uint32_t first, std::uint32_t n) {
  Bytes out;
  for (std::uint32_t i = 0; i < n; ++i) out += compat::struct_pack_u32_le(std::uint64_t{first} + i);
  return out;
}

// An empty or one-element list counts as consecutive. The caller passes numbers read from u16
// fields but held in 32 bits, so 65535 followed by 0 is not taken for a run.
bool consecutive(const std::vector<std::uint32_t>& values) {
  for (std::size_t i = 1; i < values.size(); ++i)
    if (values[i] != values[i - 1] + 1) return false;
  return true;
}
}  // namespace

std::string wide_layout_name(std::uint32_t channels) { return layout_of(channels).name; }
std::uint8_t wide_format_code(std::uint32_t channels) { return layout_of(channels).code; }

// The block list depends on the channel count n: two 0x251a at 0 and 1, the playlists at 2 to n +
// 1, then the 0x1014, the 0x210b, the strip and the 0x2589. For 5.1 (n = 6) the playlists are 2 to
// 7 and the other four are 8 to 11. The blocks are changed in place; the new entry and the strip's
// parts are returned.
WideTrack build_wide_track(Tree& tree, const TrackTemplate& tmpl, std::uint32_t channels,
                           const WideTrackFacts& facts, std::string_view context) {
  const Layout& layout = layout_of(channels);
  const std::uint32_t n = channels;
  const char code = static_cast<char>(layout.code);
  // Sizes are settled before any block is touched, because the counters, GUIDs and ids are written
  // into fields of fixed length. The path id is looked at only when an output is given.
  bool facts_sound = facts.track_id.size() == kIdLength &&
                     facts.channel_entry_id.size() == kIdLength && facts.counters.size() == 10 &&
                     facts.guids.size() == kGuidCount;
  for (const Bytes& g : facts.guids) facts_sound = facts_sound && g.size() == kGuidLength;
  if (facts.output) facts_sound = facts_sound && facts.output->path_id.size() == kIdLength;
  if (!facts_sound) compat::crash(kFacts);
  const std::vector<Node*>& blocks = tmpl.blocks;

  // 1. The entry.
  const Bytes& entry = tmpl.entry;
  if (compat::struct_unpack_u16_le(entry, 0) != 0) refuse(context, kNotAudioEntry);
  const ptxtree::PtString template_name = ptxtree::read_pt_string(entry, 2);
  const Bytes& name = template_name.text;
  const std::uint64_t k = template_name.end;
  // Where a MIDI track's entry has six zero bytes, this one has the format code and four zeros: 06
  // 00 00 00 00 00 for 5.1. These bytes are kept by renamed_entry, so the new entry has the same
  // layout as the template.
  const Bytes code_field = compat::struct_pack_u16_le(layout.code) + Bytes(4, '\0');
  const bool entry_taught = entry.size() == k + kEntryTrailer &&
                            entry.compare(k, code_field.size(), code_field) == 0 &&
                            entry.compare(k + kEntryIdAt, kIdHead.size(), kIdHead) == 0;
  if (!entry_taught) refuse(context, compat::format(kEntryForm, layout.name));
  const Bytes template_id = entry.substr(k + kEntryIdAt, kIdLength);
  WideTrack out;
  out.entry =
      trackbuild_detail::renamed_entry(entry, k, facts.name, facts.track_id, facts.serial);

  // 2. The two 0x251a.
  trackbuild_detail::SetEntry set;
  // The kind is not compared here, so set.kind keeps its default; the loop ties each block to the
  // layout through the format code in its last run.
  set.check_kind = false;
  set.template_name = name;
  set.template_id = template_id;
  set.name = facts.name;
  set.track_id = facts.track_id;
  set.shown = facts.serial;
  for (std::size_t b = 0; b < 2; ++b) {
    Node& block = *at(blocks, b);
    trackbuild_detail::rewrite_251a(block, set, with(context, kNot251a));
    Node* last = block.parts.back();
    // The order of the tests matters: a Block is ruled out before its data is read, and the length
    // before the two bytes are indexed. The flag is cast to unsigned because a plain char of ff
    // may be -1 and would pass as at most 1.
    const bool end_taught = !last->is_block() && last->data.size() == kSetEndLength &&
                            last->data[kSetEndCodeAt] == code &&
                            static_cast<std::uint8_t>(last->data[kSetEndFlagAt]) <= 1;
    if (!end_taught) refuse(context, compat::format(kLast251a, layout.name));
    last->data[kSetEndFlagAt] = 0;
  }

  // 3. One empty playlist per channel.
  for (std::uint32_t c = 0; c < n; ++c) {
    Node& playlist = *at(blocks, 2 + c);
    const Node* first = ptxtree::run_at(playlist, 0, "0x1052");
    // The name is the one thing compared in the template's playlist, since its parts are all
    // thrown away in the next step.
    if (ptxtree::read_pt_string(first->data, 0).text != name) refuse(context, kNot1052);
    // Replaces the whole list of parts with a single new run, made by the tree, that holds the new
    // name and the six bytes of an empty playlist. Nothing the template's playlist contained is
    // carried over.
    playlist.parts = {tree.new_raw(-1, pack_pt_string(facts.name) + Bytes(kEmptyPlaylist))};
  }

  // 4. The channel entry.
  Node& channel_entry = *at(blocks, 2 + n);
  if (channel_entry.parts.size() != 1) refuse(context, k1014Blocks);
  Node* entry_run = ptxtree::run_at(channel_entry, 0, "0x1014");
  // A copy, because the node's bytes are replaced below. From the end of the name e it holds 1
  // byte, the u32 channel count, n u16 numbers, 4 bytes, a 12-byte id, 7 bytes, n u32 numbers and
  // 6 bytes.
  const Bytes run = entry_run->data;
  const ptxtree::PtString nm = ptxtree::read_pt_string(run, 0);
  const std::uint64_t e = nm.end;
  const std::string shown = compat::repr_bytes(nm.text);
  // Those pieces add up to 34 + 6n, so 5.1 needs e + 70 bytes. Testing the length first keeps
  // every later offset inside the run.
  if (run.size() != e + 6 * std::uint64_t{n} + 34 || compat::struct_unpack_u32_le(run, e + 1) != n)
    refuse(context, compat::format(k1014Form, shown, n));
  std::vector<std::uint32_t> short_list;
  std::vector<std::uint32_t> long_list;
  for (std::uint32_t c = 0; c < n; ++c) {
    short_list.push_back(compat::struct_unpack_u16_le(run, e + 5 + 2 * c));
    long_list.push_back(compat::struct_unpack_u32_le(run, e + 28 + 2 * n + 4 * c));
  }
  // Both lists must give the same numbers, rising by one, for example 12 to 17 for six channels.
  // The rewrite stores a first number and counts up from it, so a template with gaps would not
  // keep its pattern.
  if (short_list != long_list || !consecutive(short_list))
    refuse(context, compat::format(k1014Channels, shown, compat::repr_u32_list(short_list),
                                   compat::repr_u32_list(long_list)));
  const Bytes template_entry_id = run.substr(e + 9 + 2 * n, kIdLength);
  // Comes after the tests of form, whose refusals print the name that was found and so show which
  // entry was read.
  if (nm.text != name) refuse(context, kNot1014);
  // Both lists are rebuilt from facts.first_playlist, so they agree by construction. For n = 6 the
  // new id replaces the 12 bytes at e + 21, and the u32 list starts at e + 40.
  entry_run->data = pack_pt_string(facts.name) + run.substr(e, 5) +
                    u16_list(facts.first_playlist, n) + run.substr(e + 5 + 2 * n, 4) +
                    facts.channel_entry_id + run.substr(e + 21 + 2 * n, 7) +
                    u32_list(facts.first_playlist, n) + run.substr(e + 28 + 6 * n);

  // 5. The track list entry.
  trackbuild_detail::rewrite_210b(*at(blocks, 3 + n), name, template_id, facts.name,
                                  facts.track_id, context);

  // 6. The strip.
  Node& strip = *at(blocks, 4 + n);
  // Has to run before the strip is changed, because it reads the strip by the template's name and
  // id. The parts it returns point at the strip's runs, which the steps below write through.
  const AudioStripParts parts = read_audio_strip(strip, name, template_id, context);
  const auto& input = parts.width_run->data;
  // Three things must agree: the run has the layout's code, it ends in ff ff 01, and no input path
  // was read. For 5.1 the run is 06 ff ff 01.
  if (!(input.size() == 4 && input[0] == code && input.compare(1, 3, kNoInputTail) == 0 &&
        parts.input_path.empty()))
    refuse(context, compat::format(kNoInput, layout.name));
  // The variant without a check is used because read_audio_strip has already read the name block
  // against the template's name and id.
  trackbuild_detail::write_name_run(*parts.name_block, name, template_id, facts.name,
                                    facts.track_id);
  Bytes packed;
  for (std::uint32_t c : facts.counters) packed += compat::struct_pack_u32_le(c);
  Bytes guids;
  for (const Bytes& g : facts.guids) guids += g;
  Bytes& counters = parts.counters_run->data;
  // Replaces 40 bytes of counters and 160 bytes of GUIDs with as many new ones and keeps what
  // stands before, between and after them. The length does not change, so guid_offset stays valid.
  // The right side is complete before the run it reads from is overwritten.
  counters = counters.substr(0, kCountersAt) + packed +
             counters.substr(kCountersEnd, parts.guid_offset - kCountersEnd) + guids +
             counters.substr(parts.guid_offset + kGuidLength * kGuidCount);
  Bytes& place = parts.run_after_head->data;
  // The same place stands at 0 and at 6 of this run. If they differ, the run is not of the
  // expected form, and writing one number over both would hide that.
  if (compat::struct_unpack_u32_le(place, 0) != compat::struct_unpack_u32_le(place, kPlaceAgainAt))
    refuse(context, kPlacesDiffer);
  const Bytes audio_place = compat::struct_pack_u32_le(facts.audio_place);
  place.replace(0, 4, audio_place);
  place.replace(kPlaceAgainAt, 4, audio_place);
  // The third copy of the place, in another run, is written together with the two above so that
  // all three agree.
  parts.last_run->data.replace(kLastRunPlaceAt, 4, audio_place);
  parts.number_run->data = compat::struct_pack_u32_le(facts.number);
  parts.flag_run->data[0] = 1;
  parts.end_flag_run->data = parts.end_flag_run->data.substr(0, 4) + compat::pack_u32_le(1);
  Bytes& folder = parts.folder_run->data;
  // The first four bytes and everything from folder_end on are kept, and the list between them is
  // exchanged. The new list may have another length, and folder_end is an offset into the old
  // bytes, so it must not be used on the new ones unless the lengths match.
  folder = folder.substr(0, kFolderListAt) + facts.folders + folder.substr(parts.folder_end);

  // 7. The track map entry.
  trackbuild_detail::rewrite_2589(*at(blocks, 5 + n), facts.index, with(context, kShown2589));

  // 8. What of the template must not be left.
  std::vector<std::pair<std::string_view, Bytes>> leaks{{"track id", template_id},
                                                        {"0x1014 id", template_entry_id}};
  for (const Bytes& g : parts.guids) leaks.emplace_back("GUID", g);

  // 9. The output place, twice in the strip.
  if (facts.output) {
    // Without an output in the facts this step is skipped, and the template's output place stays
    // in the strip as it was.
    const WideOutput& o = *facts.output;
    if (strip.parts.empty() || !strip.parts[0]->is_block()) compat::crash(kRawParts);
    const Node& head = *strip.parts[0];
    const std::vector<Node*> slots = ptxtree::children_with_id(head, kSlot);
    // Only the first 0x260d of the head is looked into; an empty list of slots gives an empty list
    // here and ends in the refusal below.
    const std::vector<Node*> mains =
        slots.empty() ? std::vector<Node*>{} : ptxtree::children_with_id(*slots[0], kPathPlace);
    if (mains.size() != 1 || mains[0]->parts.size() != 1) refuse(context, kMainOutput);
    Node* main_run = mains[0]->parts[0];
    const Bytes p = run_data(*main_run);
    std::vector<Node*> others;
    // Searches the whole strip, leaving out the main one by its address and not by its bytes,
    // since the second copy must be identical.
    for (Node* block : ptxtree::walk(strip))
      if (block->ctype == kPathPlace && block != mains[0]) others.push_back(block);
    if (others.size() != 1 || others[0]->parts.size() != 1 || run_data(*others[0]->parts[0]) != p)
      refuse(context, kSecondOutput);
    // The length test keeps the comparisons at 2 and at 20, and the start of the name at 36,
    // inside the run.
    if (p.size() < kPathNameAt || p.compare(2, kPlaceFlags.size(), kPlaceFlags) != 0 ||
        p.compare(kZerosAt, 4, Bytes(4, '\0')) != 0)
      refuse(context, kPlaceForm);
    const ptxtree::PtString path = ptxtree::read_pt_string(p, kPathNameAt);
    const std::uint64_t j = path.end;
    if (p.size() != j + kPlaceTail || p[j] != code || p[j + 1] != code)
      refuse(context, compat::format(kPlaceEnd, compat::repr_bytes(path.text)));
    // Twelve zero bytes are written when there is no second id, or when it is flagged but empty,
    // so that the name still starts at 36.
    const bool second = o.has_second_id && !o.second_id.empty();
    // The head adds up to 2 + 6 + 12 + 4 + 12 = 36 bytes. The tail from j on, with both format
    // bytes, comes from the template, whose code was checked above.
    const Bytes new_place = compat::struct_pack_u16_le(o.path_place) + p.substr(2, 6) + o.path_id +
                            Bytes(4, '\0') + (second ? o.second_id : Bytes(kIdLength, '\0')) +
                            pack_pt_string(o.path_name) + p.substr(j);
    main_run->data = new_place;
    others[0]->parts[0]->data = new_place;
    const Bytes old_id = p.substr(kPathIdAt, kIdLength);
    // When the new track uses the template's own path, that id belongs in the strip, and searching
    // for it would make leak_check refuse a sound track.
    if (old_id != o.path_id) leaks.emplace_back("path id", old_id);
  }

  // 10. Nothing of the template's identity is left in the new track.
  trackbuild_detail::leak_check(out.entry, blocks, leaks);
  // Reached only when no check has refused. The parts still point at the strip's nodes, so the
  // caller sees the rewritten runs through them.
  out.strip = parts;
  return out;
}

}  // namespace korrin
