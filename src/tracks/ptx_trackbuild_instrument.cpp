// Module trackbuild: the instrument track.
//
// An instrument track is copied from a stereo instrument track that Pro Tools 2026 saved at
// place 1 among the MIDI and instrument tracks of its session. It shares the MIDI track's entry,
// 0x251a, playlist, name-block and 0x2589 steps; its strip is an audio-like strip whose slots
// stand in the strip itself (no 0x261b), with the ten counters and its place twice in a 63-byte
// run and the GUIDs, width and place again in a 235-byte run. The whole template is proved
// before anything but the blocks that name the track is rewritten.
#include <algorithm>

#include "tracks/ptx_panner.h"
#include "tracks/ptx_stripforms.h"
#include "tracks/ptx_trackbuild.h"
#include "tracks/ptx_trackbuild_internal.h"

namespace korrin {

using trackbuild_detail::at;

namespace {
// Each text beginning with a colon is appended to the caller's context by refuse, so a new message
// needs the same ": " start to read properly. kFacts is the exception: it goes to compat::crash
// without a context.
constexpr const char* kNotInstrumentEntry = ": the name-list entry is not an instrument track's";
constexpr const char* kEntryForm =
    ": not the entry of a %lu-channel instrument track made by Pro Tools 2026";
constexpr const char* kStripForm = ": the strip is not an instrument strip of the form taught";
constexpr const char* kCount = ": %lu 0x%04lx";
constexpr const char* kWidthRun = ": the width run is ";
constexpr const char* kCountersRun = ": the 63-byte run is ";
constexpr const char* kGuidRun =
    ": the 235-byte run does not hold ten GUIDs, the width and the place";
constexpr const char* kNoFlags = ": no single 0x200a > 0x2015";
constexpr const char* kFlagRuns = ": the flag runs of 0x2015";
constexpr const char* kNoNumberRun = ": no 4-byte run after 0x2434";
constexpr const char* kWidthNot = ": the width run is not a %lu-channel track's";
constexpr const char* kPlaceNot = ": the strip's place among the 0x1057 is not the template's %ld";
constexpr const char* kFader = ": a fader of %ld tenths";
constexpr const char* kPan = ": a pan of %ld";
constexpr const char* kFacts =
    "ValueError: a new instrument track needs ten counters, ten 16-byte GUIDs and 12-byte ids";

constexpr std::uint32_t kInstrumentKind = 7;
constexpr std::int32_t kNameBlock = 0x2619;
constexpr std::int32_t kMixerFlags = 0x200a;
constexpr std::int32_t kFlags = 0x2015;
constexpr std::int32_t kNumberMark = 0x2434;

// The strip's 32 parts: Blocks by content id, runs by length.
struct PartForm {
  bool block;
  // Content id when block is true, otherwise the exact byte length of the run.
  std::int64_t value;
};
constexpr PartForm kHead[] = {{true, 0x102d}, {false, 4}, {true, 0x2627}, {true, 0x260d},
                              {false, 4}};
constexpr std::size_t kSlotPairs = 9;
constexpr PartForm kTail[] = {{true, 0x260d}, {false, 63},    {true, 0x2010}, {false, 8},
                              {true, 0x206f}, {true, 0x2611}, {false, 235},   {true, 0x4856},
                              {false, 2}};
// 5 head parts + 2 * 9 pair parts + 9 tail parts = 32. Changing either table or the pair count
// shifts the four part indices below, which are written out by hand.
constexpr std::size_t kStripParts = std::size(kHead) + 2 * kSlotPairs + std::size(kTail);
constexpr std::size_t kWidthRunAt = 1;
// Head and pairs fill parts 0 to 22, so the tail begins at 23: its 63-byte run is part 24, 0x2010
// is 25 and the 235-byte run is 29.
constexpr std::size_t kCountersRunAt = 24;
constexpr std::size_t kFlagsHolderAt = 25;
constexpr std::size_t kGuidRunAt = 29;

// The width run: width - 1, then ff ff 01.
constexpr std::string_view kWidthTail("\xff\xff\x01", 3);
// The 63-byte run: 01 01, u16 10, ten counters, eight zero bytes, u32 place, 01 00, the place
// again, 01.
constexpr std::string_view kCountersHead("\x01\x01\x0a\x00", 4);
constexpr std::uint64_t kCountersAt = 4;
// Ten counters of four bytes follow the head: 4 + 40 = 44. The eight zeros then end at 52, where
// the first place stands.
constexpr std::uint64_t kZerosAt = 44;
constexpr std::uint64_t kPlaceAt = 52;
constexpr std::string_view kPlaceMiddle("\x01\x00", 2);
constexpr std::uint64_t kPlaceMiddleAt = 56;
constexpr std::uint64_t kPlaceAgainAt = 58;
constexpr std::uint64_t kCountersLastAt = 62;
// The 235-byte run: u16 10 at 36, the ten GUIDs from 38, the width byte at 198, the place at 199.
constexpr std::uint64_t kGuidCountAt = 36;
constexpr std::uint64_t kGuidsAt = 38;
// Ten GUIDs of 16 bytes from 38 end at 38 + 160 = 198. The width byte and the four-byte place
// bring the untouched tail to 203.
constexpr std::uint64_t kGuidWidthAt = 198;
constexpr std::uint64_t kGuidPlaceAt = 199;
constexpr std::uint64_t kGuidTailAt = 203;
constexpr std::size_t kGuidLength = 16;
constexpr std::size_t kGuidCount = 10;

// The entry after the name (K): u16 width - 1 and four zero bytes, the id beginning 2a 00 00 00,
// the shown number, two zero bytes.
constexpr std::uint64_t kEntryTrailer = 21;
constexpr std::uint64_t kEntryIdAt = 6;
constexpr std::size_t kIdLength = 12;
// The explicit length keeps the three NUL bytes; a view made from the literal alone would end
// after the asterisk.
constexpr std::string_view kIdHead("*\0\0\0", 4);
constexpr std::size_t kShortestFlagRun = 22;
constexpr std::size_t kEndRunLength = 8;

// Accepted as a single value below the ordinary range: -1440 passes, while -1300 is refused.
constexpr std::int32_t kMinusInfinity = -1440;
constexpr std::int32_t kLowestFader = -1200;
constexpr std::int32_t kHighestFader = 120;
constexpr std::int32_t kWidestPan = 100;

std::string with(std::string_view context, std::string_view text) {
  return std::string(context) + std::string(text);
}

[[noreturn]] void refuse(std::string_view context, std::string_view text) {
  throw ex::Refuse{with(context, text)};
}

// Both the content id and the run length are widened to 64 bits, so one comparison against
// form.value serves either kind of part.
bool part_is(const Node* part, const PartForm& form) {
  return part->is_block() == form.block &&
         (part->is_block() ? std::int64_t{part->ctype}
                           : static_cast<std::int64_t>(part->data.size())) == form.value;
}

// Later code indexes the strip's runs at fixed offsets without further bounds checks, and relies
// on this having proved every part's kind and size. The part count is compared first so that
// p[k++] stays in range.
bool strip_is_taught(const Node& strip) {
  const Parts& p = strip.parts;
  if (p.size() != kStripParts) return false;
  std::size_t k = 0;
  for (const PartForm& f : kHead)
    if (!part_is(p[k++], f)) return false;
  for (std::size_t pair = 0; pair < kSlotPairs; ++pair) {
    if (!part_is(p[k++], {true, 0x260d})) return false;
    if (!part_is(p[k++], {false, 2})) return false;
  }
  for (const PartForm& f : kTail)
    if (!part_is(p[k++], f)) return false;
  return true;
}

// The parameter named at hides trackbuild_detail::at inside this function.
std::uint32_t u32(const Bytes& run, std::uint64_t at) {
  return compat::struct_unpack_u32_le(run, at);
}

void check_pan(std::int32_t value, std::string_view context) {
  if (value < -kWidestPan || value > kWidestPan) refuse(context, compat::format(kPan, value));
}
}  // namespace

// Edits the given blocks in place and returns the new name-list entry. The order of blocks is
// fixed: 0 and 1 are the 0x251a blocks, 2 and 3 the playlist, 4 the strip, 5 the shown position. A
// refusal can come after some edits, for instance a fader out of range once the strip's runs are
// rewritten, so the blocks are not usable as a track unless the call returns.
Bytes build_instrument_track(const Bytes& entry, const std::vector<Node*>& blocks,
                             std::uint32_t width, std::int64_t template_place,
                             const MidiTrackFacts& facts, std::string_view context) {
  const bool facts_sound =
      facts.track_id.size() == kIdLength && facts.playlist_id.size() == kIdLength &&
      facts.counters.size() == 10 && facts.guids.size() == kGuidCount &&
      std::all_of(facts.guids.begin(), facts.guids.end(),
                  [](const Bytes& g) { return g.size() == kGuidLength; });
  // The sizes matter because counters and GUIDs are spliced into fixed-length runs: any other
  // count would move every field behind them.
  if (!facts_sound) compat::crash(kFacts);

  // 1 to 3: the entry.
  if (compat::struct_unpack_u16_le(entry, 0) != kInstrumentKind)
    refuse(context, kNotInstrumentEntry);
  const ptxtree::PtString template_name = ptxtree::read_pt_string(entry, 2);
  // Offset just past the name; all trailer offsets count from here because the name's length
  // varies.
  const std::uint64_t e = template_name.end;
  const Bytes code = compat::struct_pack_u16_le(std::uint64_t{width} - 1) + Bytes(4, '\0');
  // The size test comes first so that the comparisons at e + 6 and at the last two bytes run only
  // on an entry of exactly the expected length.
  const bool entry_taught = entry.size() == e + kEntryTrailer &&
                            entry.compare(e, code.size(), code) == 0 &&
                            entry.compare(e + kEntryIdAt, kIdHead.size(), kIdHead) == 0 &&
                            entry.compare(entry.size() - 2, 2, Bytes(2, '\0')) == 0;
  if (!entry_taught) refuse(context, compat::format(kEntryForm, width));
  // Kept because the later steps are given the old id along with the new facts, and the leak check
  // at the end searches for it.
  const Bytes template_id = entry.substr(e + kEntryIdAt, kIdLength);
  const Bytes new_entry = new_name_list_entry(entry, e, facts);

  // 4 and 5: the blocks that name the track.
  for (std::size_t k = 0; k < 2; ++k)
    build_new_251a(*at(blocks, k), kInstrumentKind, template_name.text, template_id, facts,
                   context, "instrument");
  // Hands back the template's playlist id, which is needed only for the leak check.
  const Bytes template_playlist = build_tick_playlist(
      *at(blocks, 2), *at(blocks, 3), template_name.text, template_id, facts, context, true);

  // 6 to 16: the strip.
  Node& strip = *at(blocks, 4);
  if (!strip_is_taught(strip)) refuse(context, kStripForm);
  const std::vector<Node*> names = ptxtree::children_with_id(*strip.parts[0], kNameBlock);
  if (names.size() != 1) refuse(context, compat::format(kCount, names.size(), kNameBlock));
  Node& width_run = *strip.parts[kWidthRunAt];
  Node& counters_run = *strip.parts[kCountersRunAt];
  Node& guid_run = *strip.parts[kGuidRunAt];
  {
    const auto& w = width_run.data;
    // The run is known to be four bytes, so this covers all of it. A first byte of 0 or 1 means
    // one or two channels.
    if (w.compare(1, kWidthTail.size(), kWidthTail) != 0 || static_cast<std::uint8_t>(w[0]) > 1)
      refuse(context, kWidthRun + compat::hex(w));
  }
  // A copy, so the rewrite below can splice from the template's bytes while assigning to the same
  // run.
  const Bytes counters = counters_run.data;
  const bool counters_taught =
      counters.compare(0, kCountersHead.size(), kCountersHead) == 0 &&
      counters.compare(kZerosAt, 8, Bytes(8, '\0')) == 0 &&
      counters.compare(kPlaceMiddleAt, kPlaceMiddle.size(), kPlaceMiddle) == 0 &&
      u32(counters, kPlaceAt) == u32(counters, kPlaceAgainAt) && counters[kCountersLastAt] == 1;
  if (!counters_taught) refuse(context, kCountersRun + compat::hex(counters));
  const Bytes guid_bytes = guid_run.data;
  // Ties the two runs together: width and place must agree with the width run and the 63-byte run,
  // which shows the offsets point at the right fields.
  const bool guids_taught = compat::struct_unpack_u16_le(guid_bytes, kGuidCountAt) == kGuidCount &&
                            guid_bytes[kGuidWidthAt] == width_run.data[0] &&
                            u32(guid_bytes, kGuidPlaceAt) == u32(counters, kPlaceAt);
  if (!guids_taught) refuse(context, kGuidRun);

  const Node& holder = *strip.parts[kFlagsHolderAt];
  const std::vector<Node*> mixers = ptxtree::children_with_id(holder, kMixerFlags);
  // No 0x200a, or several, gives an empty list here, so one test below refuses both that and a
  // wrong count of 0x2015.
  const std::vector<Node*> flag_blocks =
      mixers.size() == 1 ? ptxtree::children_with_id(*mixers[0], kFlags) : std::vector<Node*>{};
  if (flag_blocks.size() != 1) refuse(context, kNoFlags);
  Node& flags = *flag_blocks[0];
  Node* flag_run = ptxtree::run_at(flags, 1, "0x2015 flag run");
  Node* end_run = flags.parts.back();
  const bool flags_taught = flag_run->data.size() >= kShortestFlagRun &&
                            static_cast<std::uint8_t>(flag_run->data[0]) <= 1 &&
                            !end_run->is_block() && end_run->data.size() == kEndRunLength &&
                            u32(end_run->data, 4) <= 1;
  if (!flags_taught) refuse(context, kFlagRuns);
  const std::vector<Node*> marks = ptxtree::children_with_id(flags, kNumberMark);
  if (marks.size() != 1) refuse(context, compat::format(kCount, marks.size(), kNumberMark));
  // If the mark is the last part, this index equals the part count, and the range test refuses
  // before the part is read.
  const std::uint64_t after_mark = ptxtree::index_of_part(flags, marks[0]) + 1;
  if (after_mark >= flags.parts.size() || flags.parts[after_mark]->is_block() ||
      flags.parts[after_mark]->data.size() != 4)
    refuse(context, kNoNumberRun);
  Node& number_run = *flags.parts[after_mark];

  rename_name_block(*names[0], template_name.text, template_id, facts, context);
  // The stored byte is the width less one: 1 stands for a two-channel track.
  if (std::uint64_t{static_cast<std::uint8_t>(width_run.data[0])} + 1 != width)
    refuse(context, compat::format(kWidthNot, width));
  if (std::int64_t{u32(counters, kPlaceAt)} != template_place)
    refuse(context, compat::format(kPlaceNot, template_place));

  // 17 to 21: the rewrites.
  Bytes packed;
  for (std::uint32_t c : facts.counters) packed += compat::struct_pack_u32_le(c);
  // One packed value goes to three spots, two in the 63-byte run and one in the 235-byte run,
  // keeping the equality that was required of the template.
  const Bytes place = compat::struct_pack_u32_le(facts.midi_place);
  // 4 + 40 + 8 + 4 + 2 + 4 + 1 = 63, so the run keeps its length.
  counters_run.data = counters.substr(0, kCountersAt) + packed +
                      counters.substr(kZerosAt, kPlaceAt - kZerosAt) + place +
                      counters.substr(kPlaceMiddleAt, 2) + place +
                      counters.substr(kCountersLastAt);
  std::vector<std::pair<std::string_view, Bytes>> leaks{{"track id", template_id},
                                                        {"playlist id", template_playlist}};
  Bytes new_guids;
  for (std::size_t k = 0; k < kGuidCount; ++k) {
    // Taken from the template's copy; GUID 3, for example, is the 16 bytes from 38 + 48 = 86.
    leaks.emplace_back("GUID", guid_bytes.substr(kGuidsAt + kGuidLength * k, kGuidLength));
    new_guids += facts.guids[k];
  }
  guid_run.data = guid_bytes.substr(0, kGuidsAt) + new_guids + guid_bytes.substr(kGuidWidthAt, 1) +
                  place + guid_bytes.substr(kGuidTailAt);
  number_run.data = compat::struct_pack_u32_le(facts.number);
  // The template may hold 0 or 1 here and in the last four bytes of the end run; the new track
  // gets 1 in both.
  flag_run->data[0] = 1;
  end_run->data = end_run->data.substr(0, 4) + compat::pack_u32_le(1);
  set_shown_position(*at(blocks, 5), facts, context);

  // 22: the mix, read through a holder whose only part is the strip (its slots stand in it).
  const NewTrackMix& mix = facts.mix;
  const bool any = mix.has_vol || mix.has_pan || mix.has_panl || mix.has_panr || mix.has_mute ||
                   mix.has_patch;
  // Without a mix the strip keeps the template's fader, pans and mute bytes.
  if (facts.has_mix && any) {
    Node holder_node;
    holder_node.kind = 1;
    // The holder points at the strip rather than copying it, so values put through the panner land
    // in the strip itself.
    holder_node.parts = {&strip};
    const PannerRuns panner = read_panner(holder_node, context, 7);
    if (mix.has_vol) {
      // Limits are inclusive and in tenths: 120 passes, 121 is refused.
      if (mix.vol != kMinusInfinity && (mix.vol < kLowestFader || mix.vol > kHighestFader))
        refuse(context, compat::format(kFader, mix.vol));
      setmix::put_value(panner, 0, mix.vol);
    }
    if (mix.has_panl) {
      check_pan(mix.panl, context);
      setmix::put_value(panner, 1, mix.panl);
    }
    if (mix.has_panr) {
      check_pan(mix.panr, context);
      setmix::put_value(panner, 2, mix.panr);
    }
    // Only a mute that is on gets written; has_mute with mute false leaves the template's bytes as
    // they are.
    if (mix.has_mute && mix.mute) {
      const StripMute places = read_strip_mute(strip, context);
      for (const MutePlace& m : places.places) m.run->data[m.offset] = 1;
    }
  }

  // 23: nothing of the template's identity is left.
  trackbuild_detail::leak_check(new_entry, {blocks.begin(), blocks.begin() + 6}, leaks);
  return new_entry;
}

}  // namespace korrin
