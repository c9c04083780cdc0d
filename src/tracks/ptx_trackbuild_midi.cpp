// Module trackbuild: the MIDI track, and the pieces the instrument-track builder shares.
//
// A MIDI track is copied from an empty MIDI track that Pro Tools 2026 saved, like an audio
// track, and besides its name and track id it carries a playlist of its own: a tick-based
// 0x1057 whose id follows the track's. Its strip holds its place among the MIDI tracks twice,
// its patch and mute in a 0x2036 and its mute lane. The entry, 0x251a, playlist, name-block
// and 0x2589 steps are the instrument builder's too, so each is an entry point of its own.
#include "tracks/ptx_trackbuild.h"
#include "tracks/ptx_trackbuild_internal.h"

namespace korrin {

using trackbuild_detail::at;

namespace {
constexpr const char* kByteRange = "ValueError: bytes must be in range(0, 256)";
constexpr const char* kFacts =
    "ValueError: a new MIDI track needs a 12-byte track id and playlist id";
constexpr const char* kNotMidiEntry = ": the name-list entry is not a MIDI track's";
constexpr const char* kMidiEntryForm = ": not the entry of a MIDI track made by Pro Tools 2026";
constexpr const char* kStripForm =
    ": the strip is not 0x102d, 13 bytes, 0x2611, 0x2010, 8 bytes, 0x206f, 23 bytes";
constexpr const char* kCount2619 = ": %lu 0x2619";
constexpr const char* kPlaceRun = ": the 13-byte run is ";
constexpr const char* kPlaceAgainRun = ": the 23-byte run is ";
constexpr const char* kNotTemplatePlace =
    ": the strip's place among the MIDI tracks is not the template's %ld";
constexpr const char* kNot251a = ": 0x251a is not an empty new %s track's";
constexpr const char* kNotTickPlaylist =
    ": the template's 0x1057 is not a tick-based playlist whose id follows the track's";
constexpr const char* kPlaylistClips = ": the template's playlist holds clips";
constexpr const char* kShown2589 = ": 0x2589 is not a shown track's";
constexpr const char* kCount2611 = ": %lu 0x2611";
constexpr const char* kNoMuteBlocks = ": the 0x2611 does not hold one 0x2036 and one 0x260a";
constexpr const char* kNotUnmuted = ": the 0x2036 run is not an unmuted track's (";
constexpr const char* kNotEmptyLane = ": the mute lane is not an empty lane at 0";
constexpr const char* kProgram = ": a program of %ld";
constexpr const char* kNoPatchBlock = ": not one 0x2036 in one 0x2611";
constexpr const char* kHasPatch = ": the 0x2036 run is not a track's with no patch (";

constexpr std::uint32_t kMidiKind = 1;
constexpr std::int32_t kNameGroup = 0x102d;
constexpr std::int32_t kNameBlock = 0x2619;
constexpr std::int32_t kPatchHolder = 0x2611;
constexpr std::int32_t kPatch = 0x2036;
constexpr std::int32_t kLane = 0x260a;

// The strip's parts: Blocks by content id, runs by length.
constexpr std::int64_t kStripParts[] = {0x102d, 13, 0x2611, 0x2010, 8, 0x206f, 23};
// Runs parallel to kStripParts: true means the number there is a Block's content id, false that it
// is a run's length in bytes. The two arrays must keep the same length and order, and the three
// indexes below point into both.
constexpr bool kStripBlocks[] = {true, false, true, true, false, true, false};
constexpr std::size_t kPlaceRunIndex = 1;
constexpr std::size_t kFlagsHolderIndex = 3;
constexpr std::size_t kPlaceAgainIndex = 6;
// The 13-byte run: u32 place, 01 00 00 00, u32 place again, 01. The 23-byte run: 01, the place
// as one byte, 00 00 00 01 00 00 and fifteen zero bytes.
constexpr std::string_view kPlaceMiddle("\x01\0\0\0", 4);
constexpr std::uint64_t kPlaceAgainAt = 8;
constexpr std::uint64_t kPlaceEndAt = 12;
constexpr std::string_view kPlaceAgainTail("\0\0\0\x01\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0", 21);
// The 23-byte run stores the place in a single byte, so this is the largest place a new track can
// have, although the 13-byte run has room for a u32.
constexpr std::uint32_t kLargestByte = 255;

// The entry after the name (e): six zero bytes, the id beginning 2a 00 00 00, the shown number,
// two zero bytes.
constexpr std::uint64_t kEntryTrailer = 21;
// Serves twice: as the offset of the id after the name and as the number of zero bytes that must
// stand before it.
constexpr std::uint64_t kEntryIdAt = 6;
constexpr std::uint64_t kEntryLastAt = 19;
constexpr std::size_t kIdLength = 12;
constexpr std::string_view kIdHead("*\0\0\0", 4);
// The playlist's last run keeps its first five bytes; the ids' u32 at 8.
constexpr std::uint64_t kPlaylistIdAt = 5;
// The first eight bytes of an id are compared as they are and the last four are read as a
// little-endian number; 8 + 4 makes the 12 bytes of kIdLength.
constexpr std::uint64_t kIdCounterAt = 8;

// The 0x2036 run (67 bytes): the mute at +4 (u32) and +26, the patch at +16 (80 ff 00 c0 for
// none). The mute lane (30 bytes): 01 00 at +26 when muted.
constexpr std::size_t kPatchRunLength = 67;
constexpr std::uint64_t kMuteAt = 4;
constexpr std::uint64_t kMuteByteAt = 26;
constexpr std::uint64_t kPatchAt = 16;
constexpr std::string_view kNoPatch("\x80\xff\0\xc0", 4);
constexpr std::size_t kLaneLength = 30;
constexpr std::uint64_t kLaneValueAt = 26;
// How much of the 0x2036 run a refusal prints: 30 bytes reach past the mute byte at 26, and the 22
// of kShownPatch reach past the four patch bytes at 16 to 19.
constexpr std::size_t kShownUnmuted = 30;
constexpr std::size_t kShownPatch = 22;
constexpr std::uint32_t kPrograms = 128;

std::string with(std::string_view context, std::string_view text) {
  return std::string(context) + std::string(text);
}

Bytes packed_place(std::uint32_t place) { return compat::struct_pack_u32_le(place); }
}  // namespace

// ---------------------------------------------------------------------------------------------
// The shared pieces.

Bytes new_name_list_entry(const Bytes& entry, std::uint64_t e, const MidiTrackFacts& facts) {
  // Here e is the offset just past the template's name, as read_pt_string returned it. Nothing is
  // checked at this point, so the caller must have proved the entry's form first, as
  // build_midi_track does.
  return trackbuild_detail::renamed_entry(entry, e, facts.name, facts.track_id, facts.shown_number);
}

// The parameters name and track_id are the template's, to be checked against; the new values come
// from facts. The label goes into the refusal text and nowhere else.
void build_new_251a(Node& block, std::uint32_t kind, std::string_view name,
                    std::string_view track_id, const MidiTrackFacts& facts,
                    std::string_view context, std::string_view label) {
  // The defaults matter: check_kind stays true, so a 0x251a of another kind is refused, and
  // keep_shown stays false, so the shown number is replaced.
  trackbuild_detail::SetEntry set;
  set.kind = kind;
  set.template_name = name;
  set.template_id = track_id;
  set.name = facts.name;
  set.track_id = facts.track_id;
  set.shown = facts.shown_number;
  trackbuild_detail::rewrite_251a(block, set, with(context, compat::format(kNot251a, label)));
}

// Checks the template's playlist, turns it into the new track's, then does the same for the
// 0x210b. The 0x210b is checked after the playlist has been written, so a refusal from
// rewrite_210b leaves the playlist changed.
Bytes build_tick_playlist(Node& playlist, Node& entry_210b, std::string_view name,
                          std::string_view track_id, const MidiTrackFacts& facts,
                          std::string_view context, bool clips_check) {
  const MidiPlaylist read = read_midi_playlist(playlist, context);
  // The template's playlist id must share the track id's first eight bytes and have the next
  // number: a track id ending in 29 00 00 00 (41) needs a playlist id ending in 2a 00 00 00 (42).
  // The track id must therefore be at least 12 bytes long.
  const std::uint64_t track_counter = compat::struct_unpack_u32_le(track_id, kIdCounterAt);
  const std::uint64_t playlist_counter = compat::struct_unpack_u32_le(read.id, kIdCounterAt);
  // Compared as 64-bit numbers, so that a track id ending in ffffffff is followed by no id.
  const bool follows = read.name == name && read.flag &&
                       read.id.compare(0, kIdCounterAt, track_id.substr(0, kIdCounterAt)) == 0 &&
                       playlist_counter == track_counter + 1;
  if (!follows) throw ex::Refuse{with(context, kNotTickPlaylist)};
  Node* first = ptxtree::run_at(playlist, 0, "0x1057");
  // The last four bytes of the first run are nonzero when the playlist holds clips. With
  // clips_check false nothing is refused, and the next write sets them to zero whatever they were.
  if (clips_check && compat::tail(first->data, 4) != Bytes(4, '\0'))
    throw ex::Refuse{with(context, kPlaylistClips)};
  // The whole run is replaced, not patched, because the new name may differ in length from the old
  // one.
  first->data = pack_pt_string(facts.name) + Bytes(4, '\0');
  Node* last = playlist.parts.back();
  // Whatever stood from byte 5 on is dropped and the new id takes its place, so the run ends up as
  // five old bytes plus the id.
  last->data = last->data.substr(0, kPlaylistIdAt) + facts.playlist_id;
  trackbuild_detail::rewrite_210b(entry_210b, name, track_id, facts.name, facts.track_id, context);
  // The template's id, as read before the rewrite, goes back to the caller, which needs it to
  // prove that no copy is left in the new track.
  return read.id;
}

void rename_name_block(Node& block, std::string_view name, std::string_view track_id,
                       const MidiTrackFacts& facts, std::string_view context) {
  trackbuild_detail::rename_name_run(block, name, track_id, facts.name, facts.track_id, context);
}

void set_shown_position(Node& block, const MidiTrackFacts& facts, std::string_view context) {
  trackbuild_detail::rewrite_2589(block, facts.position, with(context, kShown2589));
}

// ---------------------------------------------------------------------------------------------
// The MIDI track.

Bytes build_midi_track(const Bytes& entry, const std::vector<Node*>& blocks,
                       std::int64_t template_place, const MidiTrackFacts& facts,
                       std::string_view context) {
  // Comes before any block is touched. The new ids are written over 12-byte ones, so another
  // length would shift the bytes behind them.
  if (facts.track_id.size() != kIdLength || facts.playlist_id.size() != kIdLength)
    compat::crash(kFacts);
  if (compat::struct_unpack_u16_le(entry, 0) != kMidiKind)
    throw ex::Refuse{with(context, kNotMidiEntry)};
  const ptxtree::PtString template_name = ptxtree::read_pt_string(entry, 2);
  const std::uint64_t e = template_name.end;
  // The length is tested first, which keeps the later comparisons and the substr for the id inside
  // the entry. With the name ending at e = 12 the entry must have 33 bytes: zeros at 12 to 17, the
  // id at 18 to 29, the shown number at 30 and zeros at 31 and 32.
  const bool entry_taught = entry.size() == e + kEntryTrailer &&
                            entry.compare(e, kEntryIdAt, Bytes(kEntryIdAt, '\0')) == 0 &&
                            entry.compare(e + kEntryIdAt, kIdHead.size(), kIdHead) == 0 &&
                            entry.compare(e + kEntryLastAt, 2, Bytes(2, '\0')) == 0;
  if (!entry_taught) throw ex::Refuse{with(context, kMidiEntryForm)};
  const Bytes template_id = entry.substr(e + kEntryIdAt, kIdLength);
  const Bytes new_entry = new_name_list_entry(entry, e, facts);
  // The list's order is fixed: two 0x251a at 0 and 1, the 0x1057 at 2, the 0x210b at 3, the strip
  // at 4 and the 0x2589 at 5. A shorter list crashes in at().
  for (std::size_t k = 0; k < 2; ++k)
    build_new_251a(*at(blocks, k), kMidiKind, template_name.text, template_id, facts, context,
                   "MIDI");
  const Bytes template_playlist = build_tick_playlist(
      *at(blocks, 2), *at(blocks, 3), template_name.text, template_id, facts, context, false);

  Node& strip = *at(blocks, 4);
  // A wrong number of parts makes form false before the loop starts, so kStripParts is not read
  // past its end, and the first mismatch stops the loop. Once this passes, the fixed offsets used
  // below in the 13-byte and 23-byte runs are known to be in range.
  bool form = strip.parts.size() == std::size(kStripParts);
  for (std::size_t k = 0; form && k < strip.parts.size(); ++k) {
    const Node* part = strip.parts[k];
    form = part->is_block() == kStripBlocks[k] &&
           (part->is_block() ? std::int64_t{part->ctype}
                             : static_cast<std::int64_t>(part->data.size())) == kStripParts[k];
  }
  if (!form) throw ex::Refuse{with(context, kStripForm)};
  const std::vector<Node*> names = ptxtree::children_with_id(*strip.parts[0], kNameBlock);
  if (names.size() != 1) throw ex::Refuse{with(context, compat::format(kCount2619, names.size()))};
  Node& place_run = *strip.parts[kPlaceRunIndex];
  Node& place_again = *strip.parts[kPlaceAgainIndex];
  // A reference to the run's bytes, not a copy: after place_run.data is assigned further down it
  // shows the new bytes.
  const auto& place = place_run.data;
  const std::uint32_t place_value = compat::struct_unpack_u32_le(place, 0);
  // For place 3 the run must read 03 00 00 00 01 00 00 00 03 00 00 00 01.
  if (!(place.compare(4, 4, kPlaceMiddle) == 0 && place[kPlaceEndAt] == 1 &&
        place_value == compat::struct_unpack_u32_le(place, kPlaceAgainAt)))
    throw ex::Refuse{with(context, kPlaceRun) + compat::hex(place)};
  const auto& again = place_again.data;
  // The single byte is compared as unsigned with the full u32, so a template whose place is above
  // 255 cannot match and is refused. For place 3 the run begins 01 03 00 00 00 01.
  if (!(again[0] == 1 && static_cast<std::uint8_t>(again[1]) == place_value &&
        again.compare(2, kPlaceAgainTail.size(), kPlaceAgainTail) == 0))
    throw ex::Refuse{with(context, kPlaceAgainRun) + compat::hex(again)};
  // The flag and number runs are found and checked before the strip's first write.
  const trackbuild_detail::StripFlags flags =
      trackbuild_detail::read_strip_flags(*strip.parts[kFlagsHolderIndex], context);
  rename_name_block(*names[0], template_name.text, template_id, facts, context);
  // Compared as signed 64-bit numbers, so a negative template_place matches nothing. By now the
  // name block, both 0x251a, the playlist and the 0x210b are already rewritten, so blocks from a
  // refused build cannot serve as a template again.
  if (template_place != std::int64_t{place_value})
    throw ex::Refuse{with(context, compat::format(kNotTemplatePlace, template_place))};

  // The right side is built in full before the assignment, so reading through place while
  // replacing its run is sound. Bytes 4 to 7 and the last byte are kept, and the length stays 13.
  place_run.data = packed_place(facts.midi_place) + place.substr(4, kPlaceAgainAt - 4) +
                   packed_place(facts.midi_place) + place.substr(kPlaceEndAt);
  // Without this stop the cast below would cut the place to its low byte, and 256 would be stored
  // as 0.
  if (facts.midi_place > kLargestByte) compat::crash(kByteRange);
  place_again.data[1] = static_cast<char>(facts.midi_place);
  flags.number_run->data = compat::struct_pack_u32_le(facts.number);
  // The template may hold 0 or 1 here and in the u32 at 4 of the end run; the new track gets 1 in
  // both, whichever it was.
  flags.flag_run->data[0] = 1;
  flags.end_flag_run->data = flags.end_flag_run->data.substr(0, 4) + compat::pack_u32_le(1);
  set_shown_position(*at(blocks, 5), facts, context);
  // Must follow every rewrite, since until then the template's ids are still in the blocks. The
  // access to index 5 just above has proved that six blocks exist, so begin() + 6 is valid; blocks
  // beyond those six are not searched.
  trackbuild_detail::leak_check(new_entry, {blocks.begin(), blocks.begin() + 6},
                                {{"track id", template_id}, {"playlist id", template_playlist}});
  return new_entry;
}

// ---------------------------------------------------------------------------------------------
// Mute and program of a new MIDI track.

void set_midi_mute(Node& strip, std::string_view context) {
  // Mute stands in three places that must agree: the u32 at 4 and the byte at 26 of the 0x2036
  // run, and the two bytes at 26 of the lane in 0x260a. Both blocks must be single children of a
  // single 0x2611, or it would be unclear which one to write.
  const std::vector<Node*> holders = ptxtree::children_with_id(strip, kPatchHolder);
  if (holders.size() != 1)
    throw ex::Refuse{with(context, compat::format(kCount2611, holders.size()))};
  const std::vector<Node*> patches = ptxtree::children_with_id(*holders[0], kPatch);
  const std::vector<Node*> lanes = ptxtree::children_with_id(*holders[0], kLane);
  if (patches.size() != 1 || lanes.size() != 1) throw ex::Refuse{with(context, kNoMuteBlocks)};
  Node* patch = ptxtree::run_at(*patches[0], 0, "0x2036");
  const auto& run = patch->data;
  // The length is tested first, so the offsets are in range. A strip that is already muted is
  // refused, which means a second call on the same strip fails.
  if (!(run.size() == kPatchRunLength && compat::struct_unpack_u32_le(run, kMuteAt) == 0 &&
        run[kMuteByteAt] == 0))
    throw ex::Refuse{with(context, kNotUnmuted) +
                     compat::hex(compat::slice(run, 0, kShownUnmuted)) + ")"};
  // Both places are proved before either is written, so a refusal leaves the strip as it was.
  Node* lane = ptxtree::run_at(*lanes[0], 0, "0x260a");
  const auto& lane_run = lane->data;
  if (!(lane_run.size() == kLaneLength && lane_run.compare(kLaneValueAt, 2, Bytes(2, '\0')) == 0))
    throw ex::Refuse{with(context, kNotEmptyLane)};
  // The pieces add up to the old length: 4 kept, 4 for the u32, 18 kept, 1 for the mute byte and
  // 40 kept make 67. The patch at 16 lies in the kept part, so mute and program can be set in
  // either order.
  patch->data = run.substr(0, kMuteAt) + compat::pack_u32_le(1) +
                run.substr(kMuteAt + 4, kMuteByteAt - kMuteAt - 4) + Bytes(1, '\x01') +
                run.substr(kMuteByteAt + 1);
  lane->data =
      lane_run.substr(0, kLaneValueAt) + Bytes("\x01\0", 2) + lane_run.substr(kLaneValueAt + 2);
}

void set_midi_program(Node& strip, std::int32_t program, std::string_view context) {
  // The cast turns a negative program into a very large number, so one comparison refuses both
  // ends: -1 becomes 4294967295, while 0 to 127 pass.
  if (static_cast<std::uint32_t>(program) >= kPrograms)
    throw ex::Refuse{with(context, compat::format(kProgram, program))};
  const std::vector<Node*> holders = ptxtree::children_with_id(strip, kPatchHolder);
  // With no 0x2611, or several, the list is left empty, so this case and a wrong number of 0x2036
  // end in the same refusal.
  const std::vector<Node*> patches =
      holders.size() == 1 ? ptxtree::children_with_id(*holders[0], kPatch) : std::vector<Node*>{};
  if (patches.size() != 1) throw ex::Refuse{with(context, kNoPatchBlock)};
  Node* patch = ptxtree::run_at(*patches[0], 0, "0x2036");
  const auto& run = patch->data;
  // Only a track without a patch is accepted. Once a program has been written the first byte is
  // below 128 and no longer 80, so a second call on the same strip is refused.
  if (!(run.size() == kPatchRunLength && run.compare(kPatchAt, kNoPatch.size(), kNoPatch) == 0))
    throw ex::Refuse{with(context, kHasPatch) + compat::hex(compat::slice(run, 0, kShownPatch)) +
                     ")"};
  // Two of the four patch bytes change and the two behind them stay: program 5 turns 80 ff 00 c0
  // into 05 00 00 c0. The run keeps its 67 bytes, which set_midi_mute also tests for.
  patch->data = run.substr(0, kPatchAt) + Bytes(1, static_cast<char>(program)) + Bytes(1, '\0') +
                run.substr(kPatchAt + 2);
}

}  // namespace korrin
