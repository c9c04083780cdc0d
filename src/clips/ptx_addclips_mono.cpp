// Module addclips: the clips of one audio file on one playlist of an audio track (a mono
// track's own, one side of a stereo track, or a playlist named apart) and the step "addclips".
#include <algorithm>
#include <limits>
#include <map>
#include <unordered_map>

#include "clips/ptx_addclips.h"
#include "clips/ptx_addclips_internal.h"
#include "media/ptx_audioprobe.h"
#include "session/ptx_ptxtree.h"
#include "session/ptx_stretchmap.h"

namespace korrin::addclips {

namespace detail {

constexpr const char* kStep = "addclips";
// The arguments.
constexpr const char* kRates = "the WAV is %lu Hz and the session %lu Hz";
constexpr const char* kTwoParts = "two PARTs have one name";
constexpr const char* kOutside = "part %s, %s+%s, does not lie inside the file (%lu samples)";
constexpr const char* kStartTooBig = "a start on the track takes more than 4 bytes: not taught";
constexpr const char* kWholeFile = "%s is the name of the whole-file clip: give it as 0+%lu";
// The file.
constexpr const char* kHeld =
    "IN holds the WAV already, as file %lu of the 0x1003 list: nothing added for it";
constexpr const char* kNotAdded = "after addclip2 the WAV is not file %lu";
// The track and the playlist.
constexpr const char* kTracksNamed = "%lu tracks are named %s";
// The kind goes in as a 64-bit integer and prints as at least four hex digits, so callers cast it
// to std::int64_t to fit the %lx.
constexpr const char* kNotAudio = "track %s is of kind %04lx, not an audio track";
constexpr const char* kSide = "--side is 0 or 1";
constexpr const char* kNotStereo = "track %s is not one stereo 0x1014 (channels: %s)";
constexpr const char* kNotMono = "track %s is not one mono 0x1014 (channels: %s)";
constexpr const char* kOwnPlaylist = "the playlist %s is a track's own";
constexpr const char* kPlaylistWidth = "the playlist %s is not one %s 0x1014 (channels: %s)";
constexpr const char* kPlaylists = "track %s has %lu 0x1052";
// The clip list.
constexpr const char* kClipCount = "0x262a: %lu clips read for a count of %lu";
constexpr const char* kOrder = "the clip list is not in the byte order of its names";
constexpr const char* kWholeClips = "the clip list holds %lu whole-file clips of the WAV";
constexpr const char* kWholeClipForm =
    "the WAV's whole-file clip is named %s or has a time stamp (%s, %s): not taught";
// Rows.
constexpr const char* kRowForm = "a 0x1050 is not one 0x104f and a 3-byte run";
constexpr const char* kRowClip = "a 0x104f names clip %lu of %lu";
constexpr const char* kEmptyForm =
    "the empty 0x1052 of %s is not name, a count of 0, 01 00 (a track in ticks?): not taught";
constexpr const char* kPlaylistShape = "the 0x1052 of %s is not name and count, 0x1050s, a run";
constexpr const char* kPlaylistCount = "the 0x1052 of %s: the count is not the number of 0x1050";
constexpr const char* kPlaylistEnd =
    "the 0x1052 of %s does not end 01 00 (a track in ticks?): not taught";
constexpr const char* kFlags = "the 0x251a of %s do not say whether it holds clips";
constexpr const char* kFade = "track %s holds a fade or a clip of another playlist: not taught";
constexpr const char* kNotPlain = "track %s holds a clip that is not a plain one: not taught";
// Goes to compat::crash and not into an ex::Refuse: it reports a broken agreement between
// named_rows and held_spans, not a session this step declines.
constexpr const char* kRowUnnamed = "KeyError: a held clip's row is not among the named rows";
constexpr const char* kHeldStretch =
    "track %s holds a stretched clip whose map is not two places in samples: not taught";
// Clips for the parts.
constexpr const char* kWholeStretched = "the whole-file clip cannot be the stretched one";
// A tail, as kInList is: the shown part name is put in front of it to make one note.
constexpr const char* kIsWhole = " is the whole-file clip";
constexpr const char* kOtherClip =
    "the clip list already holds a clip named %s that is not this part";
constexpr const char* kInList = " is in the clip list already";
constexpr const char* kMapNumbers = "a stretch map's numbers do not fit its fields";
// A head only: new_clip appends the bracketed list of points to it.
constexpr const char* kMapNodes = "a stretch map's nodes do not rise in place and in the file: ";
// Numbers and placements.
constexpr const char* kCountNote = "0x262a count %lu -> %lu; new clips at places ";
constexpr const char* kRowsNote =
    "0x104f clip numbers already in IN: %lu moved up, %lu left, %lu of other lists (fades, lanes "
    "named ?) left";
constexpr const char* kPlaylistNote =
    "0x1052 of %s: count %lu -> %lu, in the order of their start: ";
constexpr const char* kFlagsNote = "0x251a of %s, both sets: byte 6 of the last run 0 -> 1";

constexpr std::int32_t kRow = 0x1050;
constexpr std::int32_t kRowEntry = 0x104f;
// Length of the run of a 0x104f. Inside it the clip number takes bytes 2 to 5, the start bytes 7
// to 14 and the kind byte 15; renumber_rows relies on the same place for the number.
constexpr std::size_t kRowRunLength = 35;
constexpr std::size_t kRowNumberAt = 2;
constexpr std::size_t kRowStartAt = 7;
constexpr std::size_t kRowKindAt = 15;
constexpr std::size_t kRowTailLength = 3;
// Used for two different runs: in a track's runs byte 6 says whether the track holds clips, and in
// a held row's 0x104f run byte 6 has to be 0 for the row to count as plain.
constexpr std::size_t kHoldsClipsAt = 6;
constexpr std::uint8_t kPlainRow = 3;
// The length is given because the text begins with a zero byte; without it the constructor would
// stop there and make an empty value. The end run below needs its length for the same reason, or
// it would lose its second byte.
const Bytes kOwnRowTail("\0\x01\x01", 3);
const Bytes kPlaylistEndRun("\x01\0", 2);
// The first value that no longer fits in four bytes: 4294967295 passes the tests against it,
// 4294967296 does not.
constexpr std::uint64_t kFourBytes = std::uint64_t{1} << 32;
// The largest number that new_clip lets into a stretch map for a start, a played length or their
// sum: 39 bits, 549755813887.
constexpr std::uint64_t kMapField = (std::uint64_t{1} << 39) - 1;
constexpr std::size_t kPointsShown = 6;
// Stands for an end or a length too large to express. As the largest u64 it overlaps whatever
// starts later on the track, so refuse_overlaps still refuses such a pair.
constexpr std::uint64_t kNoEnd = std::numeric_limits<std::uint64_t>::max();

std::string trepr(std::string_view name) { return compat::repr_str(compat::utf8_clean(name)); }
std::string brepr(std::string_view name) { return compat::repr_bytes(name); }
// Reads each byte as one Latin-1 character, so bytes that are not valid UTF-8 still show as
// distinct characters, where trepr would show U+FFFD.
std::string lrepr(std::string_view name) { return compat::repr_str(compat::latin1_to_utf8(name)); }

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
  // The test subtracts so that it cannot wrap itself. With b = 10, an a above the largest value
  // less 10 gives the largest value; otherwise the plain sum fits.
  return a > kNoEnd - b ? kNoEnd : a + b;
}

// A length as an unsigned value: a value past 64 bits reads as the largest one.
std::uint64_t length_value(const IntText& v) {
  // A negative value also reads as the largest one, since the cast would otherwise turn it into
  // some arbitrary huge length.
  return v.too_big || v.value < 0 ? kNoEnd : static_cast<std::uint64_t>(v.value);
}

// One placement on the playlist, held or new, from start up to but not including end.
// refuse_overlaps reads only start and end, so those two names and their meaning must stay as they
// are. The clip belongs to the clip store and the row to the tree.
struct Span {
  std::uint64_t start = 0;
  std::uint64_t end = 0;
  ClipRecord* clip = nullptr;
  Node* row = nullptr;  // none for a new span
  bool is_new = false;
};

// Steps 2 to 4: the rate and the parts.
void check_arguments(const ClipIndex& index, const AudioProbe& probe,
                     const std::vector<PartSpec>& parts) {
  // Nothing is resampled here: positions, starts and lengths are all compared as sample counts,
  // which has a meaning only when both rates agree.
  if (static_cast<std::uint64_t>(probe.rate) != index.rate)
    throw ex::Refuse{compat::format(kRates, static_cast<std::uint64_t>(probe.rate), index.rate)};
  // Sorting a copy brings equal names next to each other and leaves the parts in the order given,
  // which later decides the order in which clips are made and notes written.
  std::vector<Bytes> names;
  for (const PartSpec& p : parts) names.push_back(p.name);
  std::sort(names.begin(), names.end());
  if (std::adjacent_find(names.begin(), names.end()) != names.end()) throw ex::Refuse{kTwoParts};
  const std::uint64_t frames = probe.frames;
  for (const PartSpec& p : parts) {
    // The too_big flags are tested before the values are used. The end may touch the end of the
    // file: with 1000 frames, 900+100 is inside and 900+101 is refused, as is a length of 0.
    const bool inside =
        p.length.digits != "0" && !p.start.too_big && !p.length.too_big &&
        static_cast<std::uint64_t>(p.start.value) + static_cast<std::uint64_t>(p.length.value) <=
            frames;
    if (!inside)
      throw ex::Refuse{
          compat::format(kOutside, trepr(p.name), p.start.digits, p.length.digits, frames)};
    // add_clips_mono and add_clips_stereo cast these positions to unsigned without a test of their
    // own, so this check has to run before either of them builds a span.
    for (const IntText& pos : p.positions)
      if (pos.too_big || static_cast<std::uint64_t>(pos.value) >= kFourBytes)
        throw ex::Refuse{kStartTooBig};
    // The file's stem is reserved for the whole-file clip. A part of that name makes no new clip
    // later, so it may only describe the whole file.
    if (p.name == probe.stem &&
        (p.start.digits != "0" || static_cast<std::uint64_t>(p.length.value) != frames))
      throw ex::Refuse{compat::format(kWholeFile, trepr(p.name), frames)};
  }
}

// Steps 6 to 10: the track and the playlist written; the name becomes the playlist's name.
Node* find_playlist(const ClipIndex& index, Bytes& name, const std::optional<Bytes>& playlist_name,
                    std::optional<std::int32_t> side, const ClipIndexTrack*& track) {
  // Names are not assumed to be unique: none or several tracks of the name are both refused, with
  // their number in the message.
  std::vector<const ClipIndexTrack*> tracks;
  for (const ClipIndexTrack& t : index.tracks)
    if (t.name == name) tracks.push_back(&t);
  if (tracks.size() != 1)
    throw ex::Refuse{compat::format(kTracksNamed, tracks.size(), trepr(name))};
  track = tracks[0];
  if (track->kind != 0)
    throw ex::Refuse{
        compat::format(kNotAudio, brepr(name), static_cast<std::int64_t>(track->kind))};
  // True when the name has exactly one channel entry and that entry has the wanted width. Two
  // entries that add up to the width do not pass.
  const auto one_count = [&](const Bytes& n, std::uint32_t want) {
    const auto it = index.track_entries.find(n);
    return it != index.track_entries.end() && it->second.size() == 1 && it->second[0] == want;
  };
  // The width is also the number of 0x1052 blocks the name must have: one without a side, two with
  // one.
  const std::uint32_t width = side ? 2 : 1;
  if (side) {
    // The cast folds two tests into one, since a negative side becomes a huge unsigned number and
    // fails like 2 does.
    if (static_cast<std::uint32_t>(*side) > 1) throw ex::Refuse{kSide};
    if (!one_count(name, 2))
      throw ex::Refuse{compat::format(kNotStereo, brepr(name), clip_channel_text(index, name))};
  } else if (!one_count(name, 1)) {
    throw ex::Refuse{compat::format(kNotMono, brepr(name), clip_channel_text(index, name))};
  }
  if (playlist_name) {
    const Bytes& p = *playlist_name;
    // The playlist named apart must not bear the name of this track or of another, because the
    // name alone selects the blocks further down.
    bool own = p == name;
    for (const ClipIndexTrack& t : index.tracks) own = own || t.name == p;
    if (own) throw ex::Refuse{compat::format(kOwnPlaylist, brepr(p))};
    if (!one_count(p, width))
      throw ex::Refuse{compat::format(kPlaylistWidth, brepr(p), side ? "stereo" : "mono",
                                      clip_channel_text(index, p))};
    // From here on the caller's name means the playlist, while track still points at the track
    // found by its own name. Lookups, row heads and messages after this use the playlist's name.
    name = p;
  }
  std::vector<Node*> named;
  for (const ClipIndexPlaylist& pl : index.playlists)
    if (pl.name == name) named.push_back(pl.block);
  if (named.size() != width)
    throw ex::Refuse{compat::format(kPlaylists, brepr(name), named.size())};
  // The side picks by the order of the index: side 0 is the first block of the name, side 1 the
  // second. The size test above keeps the subscript in range.
  return named[side ? static_cast<std::size_t>(*side) : 0];
}

// Step 14: the rows of every playlist that name a clip of the list.
std::unordered_map<const Node*, NamedRow> named_rows(const ClipIndex& index, const ClipList& list,
                                                     std::uint64_t& others) {
  // Keyed by the 0x1050 node, so that held_spans can look up a row it meets in the playlist. The
  // run is kept beside the clip because renumber_rows rewrites the number there. The numbers are
  // places in the list passed in, so this must run with the list as read, before clips are put in
  // or taken out.
  std::unordered_map<const Node*, NamedRow> rows;
  for (const ClipIndexPlaylist& playlist : index.playlists)
    for (Node* row : playlist.block->parts) {
      if (!row->is_block() || row->ctype != kRow) continue;
      // The row's one entry, counted without a list: every row of the session is read here.
      std::size_t entries = 0;
      Node* entry = ptxtree::first_child_counted(*row, kRowEntry, entries);
      const Node* tail = row->parts.empty() ? nullptr : row->parts.back();
      // The order of the tests matters: a row without parts has no entry, so entries != 1 already
      // refuses it and the null tail is not touched.
      if (entries != 1 || tail->is_block() || tail->data.size() != kRowTailLength)
        throw ex::Refuse{kRowForm};
      // The number in such a row is not looked up in this list, so it is neither checked nor
      // renumbered, only counted for the note.
      if (playlist.name == "?" || tail->data[0] != 0) {
        ++others;
        continue;
      }
      Node* run = ptxtree::run_at(*entry, 0, "0x104f");
      const std::uint32_t number = compat::struct_unpack_u32_le(run->data, kRowNumberAt);
      if (run->data.size() != kRowRunLength || number >= list.size())
        throw ex::Refuse{compat::format(kRowClip, number, list.size())};
      // The clip pointer is what survives the insertions: the number goes stale as soon as a clip
      // sorts in before it, and renumber_rows finds the new one through the pointer.
      rows[row] = {run, list[number], number};
    }
  return rows;
}

// Step 15: the playlist's rows, after checking its form.
std::vector<Node*> playlist_rows(const Node& playlist, const Bytes& name) {
  // A playlist has two forms. An empty one is a single run of name, four zero bytes and 01 00. A
  // filled one has the name and count in its first run, one 0x1050 block for each row, and 01 00
  // in a run of its own at the end. The rows come back in their stored order.
  const Parts& parts = playlist.parts;
  const Bytes head = ptxtree::write_pt_string(name);
  if (parts.size() == 1) {
    if (ptxtree::run_at(playlist, 0, "0x1052")->data != head + Bytes(4, '\0') + kPlaylistEndRun)
      throw ex::Refuse{compat::format(kEmptyForm, brepr(name))};
    return {};
  }
  // The loop leaves out the first and the last part, which are runs. Writing i + 1 < size, and not
  // i < size - 1, avoids the wrap of an unsigned size of 0.
  bool shape = !parts.empty() && !parts.front()->is_block() && !parts.back()->is_block();
  for (std::size_t i = 1; shape && i + 1 < parts.size(); ++i)
    shape = parts[i]->is_block() && parts[i]->ctype == kRow;
  if (!shape) throw ex::Refuse{compat::format(kPlaylistShape, brepr(name))};
  // The shape test has left at least two parts here, so both iterators are in range. Two parts
  // alone give no rows, and the count must then be 0.
  std::vector<Node*> rows(parts.begin() + 1, parts.end() - 1);
  if (parts.front()->data !=
      head + compat::struct_pack_u32_le(static_cast<std::int64_t>(rows.size())))
    throw ex::Refuse{compat::format(kPlaylistCount, brepr(name))};
  if (parts.back()->data != kPlaylistEndRun)
    throw ex::Refuse{compat::format(kPlaylistEnd, brepr(name))};
  return rows;
}

// Step 17: the spans of the rows already on the playlist.
void held_spans(const std::vector<Node*>& rows,
                const std::unordered_map<const Node*, NamedRow>& named, const Bytes& name,
                std::vector<Span>& spans) {
  for (Node* row : rows) {
    // The tail must be exactly 00 01 01. That also shuts out the rows named_rows skipped for a
    // first tail byte other than 0, which would not be found in the map below.
    if (compat::list_back(row->parts)->data != kOwnRowTail)
      throw ex::Refuse{compat::format(kFade, brepr(name))};
    Node* entry = compat::list_front(ptxtree::children_with_id(*row, kRowEntry));
    const auto& run = ptxtree::run_at(*entry, 0, "0x104f")->data;
    if (compat::byte_at(run, kRowKindAt) != kPlainRow || compat::byte_at(run, 0) != 0 ||
        compat::byte_at(run, 1) != 0 || compat::byte_at(run, kHoldsClipsAt) != 0)
      throw ex::Refuse{compat::format(kNotPlain, brepr(name))};
    const auto it = named.find(row);
    if (it == named.end() || it->second.clip == nullptr) compat::crash(kRowUnnamed);
    ClipRecord* clip = it->second.clip;
    const std::uint64_t start = compat::struct_unpack_u64_le(run, kRowStartAt);
    // Tested before the cast below, where a negative span would become a huge length and a span of
    // 0 would make a clip that overlaps nothing.
    if (clip->stretched && clip->stretch_span <= 0)
      throw ex::Refuse{compat::format(kHeldStretch, brepr(name))};
    // A stretched clip takes up its played span on the track, not its length in the file. With
    // start 1000, length 500 and span 750 it runs from 1000 to 1750.
    const std::uint64_t length = clip->stretched ? static_cast<std::uint64_t>(clip->stretch_span)
                                                 : length_value(clip->length);
    // The false marks the row as held: it is later put back into the playlist as the same node and
    // not made again.
    spans.push_back({start, saturating_add(start, length), clip, row, false});
  }
}

// Step 19: whether the held clip is the part, as its values, stretch and pitch say.
bool is_this_part(const ClipRecord& clip, std::uint32_t file_number, const PartSpec& part,
                  const PartFacts& facts) {
  // The name is not compared, since both writers find the clip by its name first. Start and length
  // are compared as digits, so a value past 64 bits cannot match by accident. The head size is
  // tested before its fifth byte is read.
  if (!clip.has_file || clip.file_number != file_number || clip.head.size() < 5 ||
      static_cast<std::uint8_t>(clip.head[4]) != 8 || clip.start.digits != part.start.digits ||
      clip.length.digits != part.length.digits)
    return false;
  // A part without a PLAYED entry matches an unstretched clip only; with an entry, the played
  // length, the inner nodes and the pitch must all agree.
  if (!facts.played.count(part.name)) return !clip.stretched;
  return stretch_played_matches(clip, facts, part.name) &&
         stretch_nodes_match(clip, facts, part.name) && pitch_matches(*clip.clip, facts, part.name);
}

// Steps 20 to 22: a new clip for the part.
ClipRecord* new_clip(Tree& tree, WriterContext& context, std::uint32_t file_number,
                     const PartSpec& part, const PartFacts& facts, ClipStore& store) {
  // Fills a record and its tree block side by side from the same values. Later steps read some
  // facts from the record and some from the block, so the two must agree. A refusal below leaves
  // the function before the record reaches the store.
  ClipRecord r;
  r.name = part.name;
  r.start = part.start;
  r.length = part.length;
  r.stamp_1 = part.start;
  r.stamp_2 = part.start;
  r.has_file = true;
  r.file_number = file_number;
  r.tail16 = new_clip_guid(context);
  r.sync_point = fresh_id(context);
  const auto start = static_cast<std::uint64_t>(part.start.value);
  const auto length = static_cast<std::uint64_t>(part.length.value);
  // Only the first five bytes of the packed points are kept as the head; the fifth is the byte
  // that is_this_part compares with 8.
  r.head = pack_points(0, start, length, start, start).substr(0, 5);
  r.clip =
      tree.clip_part_template(part.name, start, length, file_number, r.tail16, r.sync_point, 0);
  const auto played = facts.played.find(part.name);
  // A PLAYED entry marks the record as stretched even when its value is 0. The span is then 0 too,
  // no map is written, and add_clips_mono falls back to the part's length.
  r.stretched = played != facts.played.end();
  IntText span;
  if (r.stretched) span = played->second;
  r.stretch_span = r.stretched ? span.value : 0;
  const auto nodes = facts.nodes.find(part.name);
  if (nodes != facts.nodes.end())
    for (const PartNode& n : nodes->second)
      r.stretch_nodes.emplace_back(n.first.value, n.second.value);

  if (r.stretched && span.digits != "0") {
    const auto p = static_cast<std::uint64_t>(span.value);
    // A span that is too_big has no usable value, so that is tested first. Start and span are each
    // held to 39 bits before they are added, so the sum cannot wrap.
    if (span.too_big || start > kMapField || length >= kFourBytes || p > kMapField ||
        start + p > kMapField)
      throw ex::Refuse{kMapNumbers};
    std::vector<StretchNode> inner;
    if (nodes != facts.nodes.end()) {
      // The points are collected as text because a node that is too big can be shown only by its
      // digits. The fixed ends (0, 0) and (span, length) frame the inner nodes; only the inner
      // ones go to write_stretch_map.
      bool too_big = false;
      std::vector<std::string> points{"(0, 0)"};
      for (const PartNode& n : nodes->second) {
        too_big = too_big || n.first.too_big || n.second.too_big;
        points.push_back("(" + n.first.digits + ", " + n.second.digits + ")");
        inner.push_back({n.first.value, n.second.value});
      }
      points.push_back("(" + span.digits + ", " + part.length.digits + ")");
      if (too_big) {
        // Keeps the message short: five inner nodes and the two ends make seven points, of which
        // the first six are shown.
        points.resize(std::min(points.size(), kPointsShown));
        throw ex::Refuse{kMapNodes + ("[" + compat::join(points, ", ") + "]")};
      }
    }
    write_stretch_map(tree, *r.clip, part.start.value, part.length.value, span.value, inner);
    const auto pitch = facts.pitch.find(part.name);
    if (pitch != facts.pitch.end())
      check_pitch(*r.clip, pitch->second.whole, pitch->second.whole_text, pitch->second.hundredths);
  }
  // The clip list and the spans hold bare pointers to records, so the store has to keep its
  // elements where they are while it grows.
  store.push_back(std::move(r));
  return &store.back();
}

}  // namespace detail

using namespace detail;

// Writes the parts into the tree in place, in an order that matters: check the arguments, add the
// file if the session lacks it, read and check the clip list and the playlist, make the missing
// clips, renumber the held rows, then rebuild the playlist. Rows name clips by their place in the
// sorted list, so numbers are settled only after the last insertion. A refusal can come after the
// file or some clips have gone in, so the caller must drop the tree when this throws.
ClipIndex add_clips_mono(const ac::Machine& machine, Tree& tree, std::string_view plain,
                         std::string_view in, const AudioProbe& probe, std::string_view track_name,
                         const std::vector<PartSpec>& parts, const PartFacts& facts,
                         ClipsReport& report, const std::optional<Bytes>& playlist_name,
                         std::optional<std::int32_t> side) {
  ClipIndex index = make_clip_index(tree, plain);
  check_arguments(index, probe, parts);

  addclip2::WavEntry wav = addclip2::check_wav_entry(index, probe);
  std::uint32_t file_number = wav.file_number;
  std::vector<Bytes> reserved;
  // The file's ids and the clips' ids are seeded with IN: hashed once for both.
  const Bytes in_digest = ptxtree::sha256(in);
  if (wav.held) {
    report.notes.push_back(compat::format(kHeld, file_number));
  } else {
    report.file_added = true;
    addclip2::add_file(machine, tree, plain, in_digest, probe, report.added_file);
    const addclip2::AddedFile& added = report.added_file;
    report.added.insert(report.added.end(), added.added.begin(), added.added.end());
    report.notes.insert(report.notes.end(), added.notes.begin(), added.notes.end());
    reserved = {added.file_guid, added.clip_guid, added.clip_id};
    file_number = added.file_number;
    // Adding the file changed the tree, so the index and the pointers in it are made anew before
    // the track or the clip list is looked up. The file is then searched for again to prove that
    // it sits at the number add_file gave.
    index = make_clip_index(tree, plain);
    wav = addclip2::check_wav_entry(index, probe);
    if (!wav.held || wav.file_number != file_number)
      throw ex::Refuse{compat::format(kNotAdded, file_number)};
  }

  Bytes name(track_name);
  const ClipIndexTrack* track = nullptr;
  Node* playlist = find_playlist(index, name, playlist_name, side, track);

  const ClipList read = read_clip_list(*index.clip_list, report.clip_records);
  // Later code takes a clip's place in this list as its number, so the list must hold exactly as
  // many clips as the session counts.
  if (read.size() != index.clip_count)
    throw ex::Refuse{compat::format(kClipCount, read.size(), index.clip_count)};
  // The lower_bound search below and the numbering both rest on this order; in an unsorted list a
  // new clip would land at a wrong place.
  if (!in_name_order(read)) throw ex::Refuse{kOrder};
  std::vector<ClipRecord*> whole;
  // The whole-file clip is known by its form and not by its name: this file, a fifth head byte of
  // 0, start 0 and a length equal to the frames. Its name is checked once exactly one is found.
  for (ClipRecord* c : read)
    if (c->has_file && c->file_number == file_number && c->head.size() >= 5 && c->head[4] == 0 &&
        c->start.digits == "0" && !c->length.too_big &&
        static_cast<std::uint64_t>(c->length.value) == probe.frames)
      whole.push_back(c);
  if (whole.size() != 1) throw ex::Refuse{compat::format(kWholeClips, whole.size())};
  ClipRecord* whole_clip = whole[0];
  if (whole_clip->name != probe.stem || whole_clip->stamp_1.digits != "0" ||
      whole_clip->stamp_2.digits != "0")
    throw ex::Refuse{compat::format(kWholeClipForm, lrepr(whole_clip->name),
                                    whole_clip->stamp_1.digits, whole_clip->stamp_2.digits)};

  std::uint64_t others = 0;
  const auto named = named_rows(index, read, others);
  const std::vector<Node*> rows = playlist_rows(*playlist, name);
  // The track's flags are compared with the rows only when the playlist written is the mono
  // track's own. One side, or a playlist named apart, does not settle by itself what the flags
  // should say.
  if (!side && !playlist_name) {
    const std::uint8_t want = rows.empty() ? 0 : 1;
    for (const Node* run : track->runs)
      if (compat::byte_at(run->data, kHoldsClipsAt) != want)
        throw ex::Refuse{compat::format(kFlags, brepr(name))};
  }
  std::vector<Span> spans;
  held_spans(rows, named, name, spans);

  WriterContext context = writer_context(machine, index, in_digest, probe, name, parts, reserved);
  // A second list to insert into: read keeps the count as it was for the notes, and both point at
  // the same records.
  ClipList sorted = read;
  std::vector<std::string> local_notes;
  for (const PartSpec& part : parts) {
    // Searched anew for each part because the list grows in this loop. The two iterators are not
    // used after the insertion, which may invalidate them.
    const auto [first, last] = clips_named(sorted, part.name);
    ClipRecord* clip = nullptr;
    if (part.name == probe.stem) {
      // Refused as soon as there is a PLAYED entry, even one of 0.
      if (facts.played.count(part.name)) throw ex::Refuse{kWholeStretched};
      clip = whole_clip;
      local_notes.push_back(trepr(part.name) + kIsWhole);
    } else if (first != last) {
      // Two clips of one name are refused as well, since it would be open which of them the part
      // means.
      if (last - first != 1 || !is_this_part(**first, file_number, part, facts))
        throw ex::Refuse{compat::format(kOtherClip, trepr(part.name))};
      clip = *first;
      local_notes.push_back(trepr(part.name) + kInList);
    } else {
      clip = new_clip(tree, context, file_number, part, facts, report.clip_records);
      const auto at = std::lower_bound(
          sorted.begin(), sorted.end(), clip,
          [](const ClipRecord* a, const ClipRecord* b) { return a->name < b->name; });
      const std::ptrdiff_t place = at - sorted.begin();
      sorted.insert(at, clip);
      Parts& list = index.clip_list->parts;
      // The block's first part comes before the clips, hence the + 1: a clip at place 3 of the
      // sorted list becomes part 4 of the block. List and block must grow together, or the numbers
      // written into the rows would name other clips.
      list.insert(list.begin() + place + 1, clip->clip);
      report.new_clips.push_back(clip);
      report.added.push_back({"0x2629 part " + trepr(part.name), clip->clip});
    }
    // A clip whose span is 0 has no map and takes up its LENGTH; a span of 0 here would hide its
    // overlaps.
    const std::uint64_t length = clip->stretched && clip->stretch_span != 0
                                     ? static_cast<std::uint64_t>(clip->stretch_span)
                                     : static_cast<std::uint64_t>(part.length.value);
    for (const IntText& pos : part.positions) {
      const auto start = static_cast<std::uint64_t>(pos.value);
      spans.push_back({start, saturating_add(start, length), clip, nullptr, true});
    }
  }

  // Final numbers, taken after the last insertion. If IN holds A and C and B is added, C goes from
  // 1 to 2, and a held row that says 1 is rewritten to 2 below.
  std::unordered_map<const ClipRecord*, std::uint32_t> numbers;
  for (std::size_t i = 0; i < sorted.size(); ++i)
    numbers[sorted[i]] = static_cast<std::uint32_t>(i);
  if (!report.new_clips.empty()) {
    index.clip_list_count_run->data =
        compat::struct_pack_u32_le(static_cast<std::int64_t>(sorted.size()));
    std::vector<std::string> places;
    for (const ClipRecord* c : report.new_clips)
      places.push_back(compat::str_u64(numbers[c]) + " (" + compat::utf8_clean(c->name) + ")");
    report.notes.push_back(compat::format(kCountNote, read.size(), sorted.size()) +
                           compat::join(places, ", ") + " of the list");
  }
  report.notes.insert(report.notes.end(), local_notes.begin(), local_notes.end());
  const std::uint64_t moved = renumber_rows(
      named, [&](const ClipRecord* clip) { return numbers.at(clip); });
  if (!named.empty() || others != 0)
    report.notes.push_back(compat::format(kRowsNote, moved, named.size() - moved, others));

  // This also sorts the spans, and the loop below writes rows in that order. Spans that touch are
  // allowed: one may end at 500 where the next starts at 500.
  refuse_overlaps(spans, name);
  std::vector<Node*> new_rows;
  std::vector<std::string> shown;
  bool any_new = false;
  for (Span& s : spans) {
    const std::uint32_t number = numbers.at(s.clip);
    if (s.is_new) {
      any_new = true;
      // Only new spans get a row made here. A held span keeps its own node, whose number
      // renumber_rows has already brought up to date.
      s.row = tree.clip_place_template(s.start);
      set_clip_number(*s.row, number);
      report.added.push_back(
          {"0x1050 " + trepr(s.clip->name) + " at " + compat::str_u64(s.start), s.row});
    }
    new_rows.push_back(s.row);
    report.placements.push_back({s.clip->name, s.clip->start, s.clip->length, s.start});
    shown.push_back((s.is_new ? "+" : "") + compat::str_u64(s.start) + " " + trepr(s.clip->name) +
                    " (clip " + compat::str_u64(number) + ")");
  }
  // Without a new placement the playlist stays as it was, even when new clips entered the list.
  // Otherwise it is built afresh in the filled form, which also turns an empty playlist from its
  // one-run form into that one.
  if (any_new) {
    Parts fresh{tree.new_raw(
        -1, ptxtree::write_pt_string(name) +
                compat::struct_pack_u32_le(static_cast<std::int64_t>(new_rows.size())))};
    fresh.insert(fresh.end(), new_rows.begin(), new_rows.end());
    fresh.push_back(tree.new_raw(-1, kPlaylistEndRun));
    playlist->parts = std::move(fresh);
    report.notes.push_back(
        compat::format(kPlaylistNote, trepr(name), rows.size(), new_rows.size()) +
        compat::join(shown, "; "));
    // For one side of a stereo track the flags were not checked above and may be set already,
    // because of the other side. They are written, and the note made, only when at least one is
    // still 0.
    bool unset = false;
    for (const Node* run : track->runs)
      unset = unset || compat::byte_at(run->data, kHoldsClipsAt) == 0;
    if (rows.empty() && !playlist_name && unset) {
      for (Node* run : track->runs) run->data[kHoldsClipsAt] = 1;
      report.notes.push_back(compat::format(kFlagsNote, trepr(name)));
    }
  }

  report.file_number = file_number;
  for (const ClipRecord* c : sorted) report.clip_names.push_back(c->name);
  report.blocks_added = 0;
  // Each added block counts with all the blocks nested in it. write_checked receives this sum
  // beside the count taken before the changes, so a block put into the tree must also be entered
  // in report.added.
  for (const addclip2::AddedBlock& a : report.added)
    report.blocks_added += ptxtree::walk(*a.block).size();
  // The index was made before the new clips went in: its clip_count is the count read then, while
  // the count run it points to holds the new one.
  return index;
}

Bytes run_mono(const ac::Machine& machine, const Bytes& in, const AudioProbe& probe,
               std::string_view name, const std::vector<PartSpec>& parts, const PartFacts& facts) {
  Tree tree;
  Bytes plain;
  ptxtree::load_proven_for(in, tree, plain, kStep);
  // Taken before the tree is changed, since it is the base against which the added blocks are
  // counted. The tree is local, so a refusal on the way simply discards a half-changed one.
  const std::uint64_t before = tree.block_count;
  ClipsReport report;
  add_clips_mono(machine, tree, plain, in, probe, name, parts, facts, report, std::nullopt,
                 std::nullopt);
  return ptxtree::write_checked(tree, before, report.blocks_added, kStep);
}

}  // namespace korrin::addclips
