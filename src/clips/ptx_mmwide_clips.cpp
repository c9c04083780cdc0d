// Module mmwide: the clips of one audio file of 3 to 8 channels on an empty track of that width.
#include "clips/ptx_mmwide.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <set>
#include <unordered_map>

#include "clips/ptx_addclip2.h"
#include "clips/ptx_addclips.h"
#include "media/ptx_audioprobe.h"
#include "session/ptx_clipindex.h"
#include "clips/ptx_parttext.h"
#include "session/ptx_ptxtree.h"

namespace korrin::mmwide {

namespace {

// The load and the write.
constexpr const char* kLoadPrefix = "ptxtree.PtxError: ";
constexpr const char* kModelPrefix = "index_model: ";
constexpr const char* kInstallPrefix = "struct.error: ";
constexpr const char* kWritePrefix = "serialize: ";
constexpr const char* kInDiffers = "IN does not round-trip through the index model";
// The arguments.
constexpr const char* kChannels = "the file has %ld channels: 3 to 8 were taught";
constexpr const char* kRates = "the WAV is %ld Hz and the session %lu Hz";
constexpr const char* kTwoParts = "two PARTs have one name";
constexpr const char* kOutside = "part %s, %s+%s, does not lie inside the file (%lu samples)";
constexpr const char* kStartTooBig = "a start on the track takes more than 4 bytes: not taught";
constexpr const char* kWholeFile = "%s is the name of the whole-file clip: give it as 0+%lu";
// The track.
constexpr const char* kTracksNamed = "%lu audio tracks are named %s";
constexpr const char* kNotWide = "track %s is not one %lu-channel 0x1014 (channels: %s)";
constexpr const char* kPlaylists = "track %s does not have %lu 0x1052";
// The file.
constexpr const char* kNoFileRecord = "addclip2 did not add one 0x1003 with a 0x2106";
constexpr const char* kFileForm =
    "the new file's 0x2106 is not the 138- and 65-byte form with the three bytes 0";
constexpr const char* kFileFormNote =
    "the new file's 0x2106: +103 of its first run and +17 and +57 of its last set to ff (a file "
    "of more than two channels)";
constexpr const char* kNotAdded = "after addclip2 the WAV is not file %lu";
// The clip list and the rows held.
constexpr const char* kListForm = "the clip list is not counted and in the byte order of its names";
constexpr const char* kRowForm = "a 0x1050 is not one 0x104f and a 3-byte run";
constexpr const char* kRowClip = "a 0x104f names clip %lu of %lu";
// The whole-file clips and the playlists.
constexpr const char* kNoWholeClip = "addclip2 did not leave one whole-file clip named %s";
constexpr const char* kWholeClipsNote =
    "the file's %lu whole-file clips, %s to %s, channel 0 to %lu";
constexpr const char* kWholeClips = "the WAV's whole-file clips are not %s .. on channels 0 to %lu";
constexpr const char* kNotEmpty =
    "a 0x1052 of %s is not empty: clips of a second file on a wide track were not taught";
constexpr const char* kNameTaken = "the clip list already holds a clip named %s";
// Values.
constexpr const char* kNoFit = "a value after a clip's name does not fit";
constexpr const char* kNegative = "OverflowError: can't convert negative int to unsigned";
// Placements.
constexpr const char* kCountNote =
    "0x262a: %lu clips in OUT; %lu clip numbers on the tracks moved "
    "with their clips";
constexpr const char* kMutedStarts = "a muted position, of %s, is not the start of a clip on %s";
constexpr const char* kOverlap = "clips would overlap on %s (%lu..%lu and ";
constexpr const char* kOverlapEnd = "%lu..%lu): not taught";
constexpr const char* kMuteForm = "a new 0x104f's run is not 35 bytes with its mute byte 0";
constexpr const char* kRowsNote =
    "the %lu 0x1052 of %s: %lu clip(s) each, at %s; byte 6 of the 0x251a's last run 0 -> 1";
constexpr const char* kMutedNote =
    "the clip(s) at %s MUTED on each of the %lu channels: byte +0 of the 0x104f's run 0 -> 1";
// Gains.
constexpr const char* kNoGainList = "no single 0x2637 of one run";
constexpr const char* kGainOnWhole =
    "a gain on %s, the whole-file clip: give the part a name of its own";
constexpr const char* kGainRange = "a gain of %s dB: -144 to +36, in tenths";
constexpr const char* kClipForm = "a clip of %s is not a 0x2629 that starts with its 0x2628";
constexpr const char* kNoRun = "a 0x2628 with no run";
constexpr const char* kNoGainField = "a clip of %s has no gain field";
constexpr const char* kHasGain = "a clip of %s already names a gain";
constexpr const char* kGainNote =
    "the %lu clips of %s: gain %s dB, an entry of 0x2637 each (a point at frame %s of the file), "
    "named in its 0x2628";
// The read-back.
constexpr const char* kOtherRows =
    "read back, the track's playlists hold other clips than were written";
constexpr const char* kOtherMutes = "read back, the track's clips' mutes are not the ones written";

constexpr std::int32_t kFileRecordBlock = 0x1003;
constexpr std::int32_t kFileFormBlock = 0x2106;
constexpr std::int32_t kFileFormInner = 0x4301;
constexpr std::int32_t kClipHead = 0x2628;
constexpr std::int32_t kRow = 0x1050;
constexpr std::int32_t kRowEntry = 0x104f;
constexpr std::int32_t kGainList = 0x2637;
constexpr std::size_t kFormFirstRun = 138;
constexpr std::size_t kFormLastRun = 65;
constexpr std::size_t kFormFirstAt = 103;
constexpr std::size_t kFormLastAt[2] = {17, 57};
constexpr char kWideFile = '\xff';
// Length of the run of a 0x104f. Held rows, and rows to be muted, are checked against it before a
// byte of the run is rewritten.
constexpr std::size_t kRowRunLength = 35;
constexpr std::size_t kRowNumberAt = 2;
constexpr std::size_t kRowTailLength = 3;
constexpr std::size_t kHoldsClipsAt = 6;
constexpr std::uint8_t kPartKind = 1;
constexpr std::uint32_t kLeast = 3;
constexpr std::uint32_t kMost = 8;
// The first value that needs a fifth byte: check_parts takes 4294967295 as a position and refuses
// 4294967296.
constexpr std::uint64_t kFourBytes = std::uint64_t{1} << 32;
// Counted back from the end of the 0x2628's last run, so the field is found whatever the run's
// length. A run of 60 bytes has it at 38 to 41; one of exactly 22 bytes has it at 0.
constexpr std::size_t kGainFieldFromEnd = 22;
// All bits set stands for "no entry", because 0 is a real place in the clip-gain list.
constexpr std::uint32_t kNoGain = 0xffffffff;
// A clip-gain entry of one point: the fixed head, the part's start frame, the gain as a float.
const Bytes kPointHead("\x01\x46\x01\x00\x16\x00\x00\x00\x00\x00\x01\x00\x00\x00\x04\x00\x00\x00",
                       18);
// The length is given because the literal holds a zero byte that would otherwise end it. The same
// two bytes close an empty playlist and a filled one.
const Bytes kPlaylistEnd("\x01\0", 2);
constexpr double kLowestGain = -144;
constexpr double kHighestGain = 36;
// Tenths such as 0.1 have no exact binary form, so ten times the gain only has to come this close
// to a whole number.
constexpr double kTenthsSlack = 1e-6;

std::string brepr(std::string_view name) { return compat::repr_bytes(name); }

std::string set_text(const std::set<std::int64_t>& values) {
  std::vector<std::string> texts;
  for (std::int64_t v : values) texts.push_back(compat::str_i64(v));
  return "[" + compat::join(texts, ", ") + "]";
}

// The number of bytes the magnitude takes.
unsigned magnitude_bytes(const BigInt& v) {
  // The sign is cleared on a copy, so -256 counts two bytes just as 256 does.
  BigInt m = v;
  m.sign = 0;
  // Zero never enters the loop below and so takes 0 bytes; 255 takes 1 and 256 takes 2.
  unsigned n = 0;
  std::uint64_t fits = 0;
  if (m.to_u64(fits)) {
    while (fits != 0) {
      ++n;
      fits >>= 8;
    }
    return n;
  }
  // One more than the eight bytes pack_values allows, so anything wider fails its test without an
  // exact count.
  return 9;  // past 64 bits
}

// The verdict of to_u64 is dropped, so the range has to be settled by the caller: pack_values
// tests width and sign first, and positions have passed check_parts.
std::uint64_t u64_of(const BigInt& v) {
  std::uint64_t out = 0;
  v.to_u64(out);
  return out;
}

// The load of step 1 and the write of step 19: each failure an ex::Crash behind its stage.
void install_model(Tree& tree) {
  // The model is taken from the tree as it stands and then installed in that same tree. It
  // therefore has to run after the last edit and directly before write_out, as wide_clips does
  // both times.
  IndexModel model;
  std::string reason;
  if (!index_model(tree, model, reason)) compat::crash(kModelPrefix + reason);
  if (!index_install(tree, model, reason)) compat::crash(kInstallPrefix + reason);
}
Bytes write_out(Tree& tree) {
  Bytes out;
  std::string reason;
  if (!ptxtree::serialize_and_scramble(tree, out, reason)) compat::crash(kWritePrefix + reason);
  return out;
}

// Looks at the arguments alone, before a file or clip is added. The first failure ends it: names
// first, then for each part its range, its positions and its use of the file's own name.
void check_parts(const AudioProbe& probe, const std::vector<WidePart>& parts) {
  std::vector<Bytes> names;
  for (const WidePart& p : parts) names.push_back(p.name);
  // Sorting a copy brings equal names side by side and leaves the caller's order of parts alone,
  // which later decides the order in which clips are made.
  std::sort(names.begin(), names.end());
  if (std::adjacent_find(names.begin(), names.end()) != names.end()) throw ex::Refuse{kTwoParts};
  const BigInt frames = BigInt::from_u64(probe.frames);
  const BigInt one = BigInt::from_u64(1);
  for (const WidePart& p : parts) {
    // The sum is made in BigInt and cannot wrap. With 1000 frames, 990+10 passes because it ends
    // exactly at the end of the file, while 990+11 is refused, as is a length of 0.
    if (p.length < one || frames < p.start + p.length)
      throw ex::Refuse{compat::format(kOutside, brepr(p.name), p.start.to_decimal(),
                                      p.length.to_decimal(), probe.frames)};
    // After this test a position converts to 64 bits without loss, which the rows in wide_clips
    // rely on.
    for (const BigInt& pos : p.positions)
      if (pos.sign != 0 || !(pos < BigInt::from_u64(kFourBytes))) throw ex::Refuse{kStartTooBig};
    // The file's own name is kept for the whole-file clips, which wide_clips places in stead of
    // making new ones. A part may carry it only if it starts at 0 and covers all frames.
    if (p.name == probe.stem && !(p.start.is_zero() && p.length == frames))
      throw ex::Refuse{compat::format(kWholeFile, brepr(p.name), probe.frames)};
  }
}

// Step 6: the track's index record and its N playlists, in index order.
const ClipIndexTrack* find_track(const ClipIndex& index, const Bytes& name, std::uint32_t n,
                                 std::vector<Node*>& playlists) {
  // Matches are collected rather than stopping at the first, so that both no track and several
  // tracks of the name are refused with their number. The size is tested before named[0] is read.
  std::vector<const ClipIndexTrack*> named;
  for (const ClipIndexTrack& t : index.tracks)
    if (t.name == name) named.push_back(&t);
  if (named.size() != 1 || named[0]->kind != 0)
    throw ex::Refuse{compat::format(kTracksNamed, named.size(), brepr(name))};
  // The map gives the widths of the entries under this name: there must be just one, and it must
  // equal the file's channel count.
  const auto entries = index.track_entries.find(name);
  if (entries == index.track_entries.end() || entries->second.size() != 1 ||
      entries->second[0] != n)
    throw ex::Refuse{compat::format(kNotWide, brepr(name), n, clip_channel_text(index, name))};
  // Blocks are appended, and their number is then compared with n, so the vector has to come in
  // empty. The place in it is used as the channel number when the rows are written.
  for (const ClipIndexPlaylist& p : index.playlists)
    if (p.name == name) playlists.push_back(p.block);
  if (playlists.size() != n) throw ex::Refuse{compat::format(kPlaylists, brepr(name), n)};
  // The pointer leads into index.tracks and is good only until the index is built again;
  // wide_clips repeats the search after adding a file for that reason.
  return named[0];
}

// Step 7: the new file's 0x2106 marked as a file of more than two channels.
void mark_wide_file(const addclip2::AddedFile& added, std::vector<std::string>& lines) {
  // The new record is found by the label addclip2 gave it, and its block type is then checked as
  // well, so a label alone is not enough to have bytes changed.
  std::vector<Node*> records;
  for (const addclip2::AddedBlock& a : added.added)
    if (a.label == "0x1003 audio file") records.push_back(a.block);
  if (records.size() != 1 || records[0]->ctype != kFileRecordBlock) throw ex::Refuse{kNoFileRecord};
  const std::vector<Node*> forms = ptxtree::children_with_id(*records[0], kFileFormBlock);
  if (forms.size() != 1) throw ex::Refuse{kNoFileRecord};
  Parts& p = forms[0]->parts;
  // The whole shape is tested before the first byte is written, so a refusal leaves the record
  // unchanged. The sizes stand before the indexing in the chain, which keeps each index inside its
  // run.
  const bool form = p.size() == 3 && !p[0]->is_block() && p[0]->data.size() == kFormFirstRun &&
                    p[1]->is_block() && p[1]->ctype == kFileFormInner && !p[2]->is_block() &&
                    p[2]->data.size() == kFormLastRun && p[0]->data[kFormFirstAt] == 0 &&
                    p[2]->data[kFormLastAt[0]] == 0 && p[2]->data[kFormLastAt[1]] == 0;
  if (!form) throw ex::Refuse{kFileForm};
  p[0]->data[kFormFirstAt] = kWideFile;
  for (std::size_t at : kFormLastAt) p[2]->data[at] = kWideFile;
  lines.push_back(kFileFormNote);
}

// Marks a clip the step made as one without a clip gain. The clip templates leave the gain
// field 0, which would name the first entry of the clip-gain list: a clip without a gain of its
// own would play another clip's gain.
void clear_gain_field(Node& clip) {
  // Another shape is passed over in silence here; write_gains is the one that refuses it, and only
  // for a part that asks for a gain.
  if (clip.parts.empty() || !clip.parts[0]->is_block()) return;
  const std::vector<Node*> runs = ptxtree::runs_of(*clip.parts[0]);
  if (runs.empty() || runs.back()->data.size() < kGainFieldFromEnd) return;
  Bytes& run = runs.back()->data;
  // Four bytes replace four, so the run keeps its length. write_gains later takes this value as
  // proof that the clip names no entry yet.
  run.replace(run.size() - kGainFieldFromEnd, 4, compat::pack_u32_le(kNoGain));
}

// Ties a row already in the session to its clip by pointer. The number is the clip's place when
// the row was read, and goes stale once clips are put into the list before it.
struct HeldRow {
  Node* run = nullptr;
  ClipRecord* clip = nullptr;
  std::uint32_t number = 0;
};

// Step 9: the rows of every playlist that name a clip of the list.
std::vector<HeldRow> held_rows(const ClipIndex& index, const ClipList& list) {
  // Has to run before step 11 changes the list, because the numbers in the rows are places in the
  // list as it was loaded.
  std::vector<HeldRow> rows;
  for (const ClipIndexPlaylist& playlist : index.playlists)
    for (Node* row : playlist.block->parts) {
      // A playlist's parts also include the raw runs around its rows, which name no clip.
      if (!row->is_block() || row->ctype != kRow) continue;
      const std::vector<Node*> entries = ptxtree::children_with_id(*row, kRowEntry);
      const Node* tail = row->parts.empty() ? nullptr : row->parts.back();
      // One 0x104f among the children means the row has parts, so tail is not null by the time it
      // is read. The form is required even of rows that are skipped just below.
      if (entries.size() != 1 || tail->is_block() || tail->data.size() != kRowTailLength)
        throw ex::Refuse{kRowForm};
      // Rows left out here keep the number they hold, since step 14 renumbers only what this
      // function returns.
      if (playlist.name == "?" || tail->data[0] != 0) continue;
      Node* run = ptxtree::run_at(*entries[0], 0, "0x104f");
      const std::uint32_t number = compat::struct_unpack_u32_le(run->data, kRowNumberAt);
      // A number is a place counted from 0: with 5 clips in the list, 4 is the last one accepted.
      if (run->data.size() != kRowRunLength || number >= list.size())
        throw ex::Refuse{compat::format(kRowClip, number, list.size())};
      rows.push_back({run, list[number], number});
    }
  return rows;
}

// Step 11: the N whole-file clips, channel 0 first.
std::vector<ClipRecord*> whole_file_clips(Tree& tree, ClipIndex& index, ClipList& list,
                                          addclips::WriterContext& context, bool added,
                                          std::uint32_t file, const AudioProbe& probe,
                                          std::uint32_t n, WideReport& report) {
  // Tells a clip that spans the whole file. The header's size is tested before its byte 4, and the
  // length's range and sign before the cast, so the comparison with the frames is exact.
  const auto is_whole = [&](const ClipRecord* c) {
    return c->has_file && c->file_number == file && c->head.size() >= 5 && c->head[4] == 0 &&
           !c->length.too_big && c->length.value >= 0 &&
           static_cast<std::uint64_t>(c->length.value) == probe.frames;
  };
  std::vector<ClipRecord*> out;
  // The session already held the file, so its clips are only looked up and checked; this branch
  // changes nothing in the list or the tree.
  if (!added) {
    for (ClipRecord* c : list)
      if (is_whole(c) && c->start.digits == "0") out.push_back(c);
    std::vector<std::uint32_t> channels;
    for (ClipRecord* c : out) channels.push_back(addclips::clip_channel(*c->clip));
    // Places are sorted rather than clips, so that channels and out stay parallel and can both be
    // read through one order.
    std::vector<std::size_t> order(out.size());
    for (std::size_t k = 0; k < order.size(); ++k) order[k] = k;
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return channels[a] < channels[b]; });
    std::vector<ClipRecord*> sorted;
    // Needs n clips, with channel k at place k and the matching name. Channels 0, 1, 1, 3 of a
    // four-channel file fail at k = 2, so a gap and a duplicate are both caught.
    bool taught = out.size() == n;
    for (std::size_t k = 0; k < order.size(); ++k) {
      sorted.push_back(out[order[k]]);
      taught = taught && channels[order[k]] == k &&
               out[order[k]]->name == probe.stem + channel_suffix(static_cast<std::uint32_t>(k));
    }
    if (!taught)
      throw ex::Refuse{compat::format(kWholeClips, brepr(probe.stem + channel_suffix(0)), n - 1)};
    return sorted;
  }

  // A file just added comes with a single clip under the bare name. It becomes channel 0, and the
  // other channels are copied from it.
  std::vector<ClipRecord*> found;
  for (ClipRecord* c : list)
    if (c->has_file && c->file_number == file && c->name == probe.stem) found.push_back(c);
  if (found.size() != 1 || !is_whole(found[0]))
    throw ex::Refuse{compat::format(kNoWholeClip, brepr(probe.stem))};
  ClipRecord* first = found[0];
  // The clip leaves both the list and the tree's parts before it is renamed. The list is kept in
  // name order, and a new name in the old place could break that order.
  list.erase(std::find(list.begin(), list.end(), first));
  Parts& parts = index.clip_list->parts;
  parts.erase(std::find(parts.begin(), parts.end(), first->clip));
  out.push_back(first);
  for (std::uint32_t k = 1; k < n; ++k) {
    // Copies are taken while the first record still has its bare name and its own channel; the
    // renaming waits for the second loop.
    ClipRecord copy = *first;
    // Each copy gets an identity of its own, and the cloned block is given the same two values, so
    // that record and block agree.
    copy.tail16 = addclips::new_clip_guid(context);
    copy.sync_point = addclips::fresh_id(context);
    copy.clip = tree.clone_whole_file_clip(*first->clip, copy.tail16, copy.sync_point);
    report.records.push_back(std::move(copy));
    // The address of the stored record is kept in out and later in the rows, so the store must not
    // move its elements when it grows.
    out.push_back(&report.records.back());
  }
  for (std::uint32_t k = 0; k < n; ++k) {
    ClipRecord* c = out[k];
    c->name = probe.stem + channel_suffix(k);
    addclips::set_clip_name(*c->clip, c->name);
    // Channel 0 keeps the channel setting of the clip it came from; only the copies need another
    // one.
    if (k > 0) addclips::set_clip_channel(*c->clip, k);
    clear_gain_field(*c->clip);
    // Called last, when the clip has its final name: a place in the list depends on the name.
    unique_clip_name_bytes(list, index, c);
  }
  report.lines.push_back(
      compat::format(kWholeClipsNote, n, brepr(out.front()->name), brepr(out.back()->name), n - 1));
  return out;
}

// Step 13: a new clip of the part on channel c.
ClipRecord* new_part_clip(Tree& tree, ClipIndex& index, ClipList& list,
                          addclips::WriterContext& context, const WidePart& part,
                          std::uint32_t file, std::uint32_t c, ClipStore& store) {
  // A part "verse" gets the clips verse.A1, verse.A2 and so on, one call for each channel.
  const Bytes name = part.name + channel_suffix(c);
  // Any clip under the name, of whichever file, makes the range non-empty. The part is then
  // refused; no other name is tried.
  const auto [first, last] = clips_named(list, name);
  if (first != last) throw ex::Refuse{compat::format(kNameTaken, brepr(name))};
  ClipRecord r;
  r.name = name;
  r.start = IntText::from_bigint(part.start);
  r.length = IntText::from_bigint(part.length);
  // Both stamps repeat the part's start, which is also why the start is passed three times to
  // pack_values below.
  r.stamp_1 = r.start;
  r.stamp_2 = r.start;
  r.has_file = true;
  r.file_number = file;
  r.tail16 = addclips::new_clip_guid(context);
  r.sync_point = addclips::fresh_id(context);
  // Only the first five bytes of the packed values are kept, but the call also checks their width
  // and sign, so the conversions to 64 bits in the next statement lose nothing.
  r.head = pack_values(kPartKind, part.start, part.length, part.start, part.start).substr(0, 5);
  r.clip = tree.clip_part_template(name, u64_of(part.start), u64_of(part.length), file, r.tail16,
                                   r.sync_point, kPartKind);
  if (c > 0) addclips::set_clip_channel(*r.clip, c);
  clear_gain_field(*r.clip);
  store.push_back(std::move(r));
  // Taken after the move into the store: the local r is emptied, and list, rows and part_clips all
  // go on using this address.
  ClipRecord* made = &store.back();
  unique_clip_name_bytes(list, index, made);
  return made;
}

// One placement across all channels. The end is exclusive: a clip of 100 samples at 50 runs from
// 50 to 150.
struct Row {
  std::uint64_t start = 0;
  std::uint64_t end = 0;
  std::vector<ClipRecord*> clips;  // channel c at index c
};

// The gains of step 18: one 0x2637 point per clip of each part with a gain.
void write_gains(Tree& tree, const std::vector<WidePart>& parts,
                 const std::vector<std::vector<ClipRecord*>>& part_clips, const AudioProbe& probe,
                 std::uint32_t n, std::vector<std::string>& lines) {
  // Exactly one top-level list is accepted, made of a single run long enough to hold the four-byte
  // count it starts with.
  std::vector<Node*> top;
  for (Node* node : tree.parts)
    if (node->is_block() && node->ctype == kGainList) top.push_back(node);
  if (top.size() != 1 || top[0]->parts.size() != 1 || top[0]->parts[0]->is_block() ||
      top[0]->parts[0]->data.size() <= 3)
    throw ex::Refuse{kNoGainList};
  // A reference to the run in the tree, so each assignment to it below changes the session itself.
  Bytes& list = top[0]->parts[0]->data;
  // parts and part_clips are parallel: wide_clips adds one list of clips for each part, in the
  // same order.
  for (std::size_t k = 0; k < parts.size(); ++k) {
    const WidePart& part = parts[k];
    if (!part.has_gain) continue;
    if (part.name == probe.stem) throw ex::Refuse{compat::format(kGainOnWhole, brepr(part.name))};
    const double g = part.gain;
    // The test is written as a negated "in range", so a NaN is refused too. -3.2 passes as -32
    // tenths; -3.25 gives -32.5, half a tenth from a whole number, and is refused.
    if (!(g >= kLowestGain && g <= kHighestGain &&
          std::fabs(g * 10 - std::floor(g * 10 + 0.5)) <= kTenthsSlack))
      throw ex::Refuse{compat::format(kGainRange, compat::repr_float(g))};
    // A point has 30 bytes: the 18 of the head, 8 for the start frame and 4 for the gain. It is
    // the same for all channels of the part, but each clip gets an entry of its own.
    const Bytes point = kPointHead + compat::pack_u64_le(u64_of(part.start)) +
                        compat::pack_u32_le(std::bit_cast<std::uint32_t>(static_cast<float>(g)));
    for (ClipRecord* clip : part_clips[k]) {
      const Node* head = clip->clip->parts.empty() ? nullptr : clip->clip->parts[0];
      if (head == nullptr || !head->is_block() || head->ctype != kClipHead)
        throw ex::Refuse{compat::format(kClipForm, brepr(part.name))};
      const std::vector<Node*> runs = ptxtree::runs_of(*head);
      if (runs.empty()) throw ex::Refuse{kNoRun};
      Bytes& run = runs.back()->data;
      if (run.size() < kGainFieldFromEnd)
        throw ex::Refuse{compat::format(kNoGainField, brepr(part.name))};
      const std::size_t at = run.size() - kGainFieldFromEnd;
      // Holds for clips made by new_part_clip, since clear_gain_field set the field; without that,
      // the 0 of the template would be read here as a gain.
      if (compat::read_u32_le(run.data() + at) != kNoGain)
        throw ex::Refuse{compat::format(kHasGain, brepr(part.name))};
      // The old count is the place of the entry about to be added. If the list holds 2, the new
      // point is entry 2, the count becomes 3 and the clip's field is set to 2.
      const std::uint32_t i = compat::read_u32_le(list.data());
      // The run is built anew as raised count, old entries, new point. Entries already there keep
      // their places, so clips that name them stay right.
      list = compat::struct_pack_u32_le(static_cast<std::int64_t>(i) + 1) + list.substr(4) + point;
      run.replace(at, 4, compat::pack_u32_le(i));
    }
    // The plus sign is put in by hand for a gain without a minus sign, so 0 is shown as +0.0.
    const std::string shown = (std::signbit(g) ? "" : "+") + compat::format_fixed(g, 1);
    lines.push_back(compat::format(kGainNote, n, brepr(part.name), shown, part.start.to_decimal()));
  }
}

}  // namespace

// Channels count from 0 and names from 1: channel 0 gives .A1 and channel 7 gives .A8.
std::string channel_suffix(std::uint32_t n) {
  return ".A" + compat::str_u64(static_cast<std::uint64_t>(n) + 1);
}

// The checks run in passes over all values: width first, then a zero length, then the sign. A
// value both negative and too wide is therefore an ex::Refuse, while one that is only negative is
// a crash.
Bytes pack_values(std::uint8_t kind, const BigInt& a, const BigInt& b, const BigInt& c,
                  const BigInt& d) {
  const BigInt* values[4] = {&a, &b, &c, &d};
  for (const BigInt* v : values)
    if (magnitude_bytes(*v) > 8) throw ex::Refuse{kNoFit};
  if (b.is_zero()) throw ex::Refuse{kNoFit};
  for (const BigInt* v : values)
    if (v->sign != 0) compat::crash(kNegative);
  return pack_points(kind, u64_of(a), u64_of(b), u64_of(c), u64_of(d));
}

// All edits are made on one tree in memory, and the bytes are returned only after they have been
// read back and compared. Any failure throws before that, though report may by then already hold
// lines and records.
Bytes wide_clips(const ac::Machine& machine, const Bytes& in, const Bytes& track_name,
                 const AudioProbe& probe, const std::vector<WidePart>& parts, WideReport& report,
                 const std::vector<std::int64_t>& muted) {
  // 1. IN proven to round-trip through the index model.
  Tree tree;
  Bytes plain;
  ptxtree::load_or_raise(tree, in, plain);
  std::uint64_t end = 0;
  std::string reason;
  if (!tree.coverage(end, reason)) compat::crash(kLoadPrefix + reason);
  install_model(tree);
  // Run before any edit: if loading and writing alone changed a byte, a difference in OUT could
  // not be put down to the clips added here.
  if (write_out(tree) != in) throw ex::Refuse{kInDiffers};

  // 2 to 5. The width, the rate and the parts.
  const auto n = static_cast<std::uint32_t>(probe.channels);
  if (probe.channels < static_cast<std::int32_t>(kLeast) ||
      probe.channels > static_cast<std::int32_t>(kMost))
    throw ex::Refuse{compat::format(kChannels, static_cast<std::int64_t>(probe.channels))};
  ClipIndex index = make_clip_index(tree, plain);
  // The rates must be equal, because starts, lengths and positions are used as sample counts with
  // no conversion.
  if (probe.rate != static_cast<std::int64_t>(index.rate))
    throw ex::Refuse{compat::format(kRates, probe.rate, index.rate)};
  check_parts(probe, parts);

  // 6. The track and its playlists.
  std::vector<Node*> playlists;
  find_track(index, track_name, n, playlists);

  // 7. The file, added when the session lacks it.
  addclip2::WavEntry wav = addclip2::check_wav_entry(index, probe);
  std::uint32_t file = wav.file_number;
  // Stays empty when the session already held the file; otherwise it carries the ids add_file used
  // to the writer context, next to which the new ones are drawn.
  std::vector<Bytes> reserved;
  const bool added = !wav.held;
  // The file's ids and the clips' ids are seeded with IN: hashed once for both.
  const Bytes in_digest = ptxtree::sha256(in);
  if (added) {
    addclip2::AddedFile result;
    addclip2::add_file(machine, tree, plain, in_digest, probe, result);
    report.lines.insert(report.lines.end(), result.notes.begin(), result.notes.end());
    mark_wide_file(result, report.lines);
    reserved = {result.file_guid, result.clip_guid, result.clip_id};
    file = result.file_number;
    // add_file changed the tree, so the index made before it no longer describes the session.
    index = make_clip_index(tree, plain);
    wav = addclip2::check_wav_entry(index, probe);
    // Looks the file up again through the new index, since the clips made later refer to it by
    // this number.
    if (!wav.held || wav.file_number != file) throw ex::Refuse{compat::format(kNotAdded, file)};
  }
  // The index was built again: the track's records and playlists are its own.
  playlists.clear();
  const ClipIndexTrack* track = find_track(index, track_name, n, playlists);

  // 8 and 9. The clip list and the rows already on the session's playlists.
  ClipList list = read_clip_list(*index.clip_list, report.records);
  // The place in this list serves as the clip number, and new clips go in by name, so a list that
  // is miscounted or out of order would give wrong numbers.
  if (list.size() != index.clip_count || !in_name_order(list)) throw ex::Refuse{kListForm};
  const std::vector<HeldRow> held = held_rows(index, list);

  // 10. The writer context.
  std::vector<PartSpec> specs;
  for (const WidePart& p : parts) {
    PartSpec s;
    s.name = p.name;
    s.start = IntText::from_bigint(p.start);
    s.length = IntText::from_bigint(p.length);
    for (const BigInt& pos : p.positions) s.positions.push_back(IntText::from_bigint(pos));
    specs.push_back(std::move(s));
  }
  addclips::WriterContext context =
      addclips::writer_context(machine, index, in_digest, probe, track_name, specs, reserved);

  // 11 and 12. The whole-file clips; the track's playlists must be empty.
  const std::vector<ClipRecord*> whole =
      whole_file_clips(tree, index, list, context, added, file, probe, n, report);
  // An empty playlist is one run: the track's name, a count of 0 in four bytes, and the closing
  // bytes. The comparison is with the whole run, so any other content counts as not empty.
  const Bytes empty_run = ptxtree::write_pt_string(track_name) + Bytes(4, '\0') + kPlaylistEnd;
  for (Node* playlist : playlists)
    if (playlist->parts.size() != 1 || ptxtree::run_at(*playlist, 0, "0x1052")->data != empty_run)
      throw ex::Refuse{compat::format(kNotEmpty, brepr(track_name))};

  // 13. The clips of each part and its rows.
  std::vector<std::vector<ClipRecord*>> part_clips;
  std::vector<Row> rows;
  for (const WidePart& part : parts) {
    std::vector<ClipRecord*> clips;
    // A part under the file's own name uses the whole-file clips as they are; no clip is made for
    // it.
    if (part.name == probe.stem) {
      clips = whole;
    } else {
      for (std::uint32_t c = 0; c < n; ++c)
        clips.push_back(new_part_clip(tree, index, list, context, part, file, c, report.records));
    }
    const std::uint64_t length = u64_of(part.length);
    // A part without positions still leaves its clips in the clip list; it only gets no row.
    for (const BigInt& pos : part.positions) {
      const std::uint64_t start = u64_of(pos);
      rows.push_back({start, start + length, clips});
    }
    // Moved only after the loop, because each row above takes its own copy of the pointers.
    part_clips.push_back(std::move(clips));
  }

  // 14. The count and the clip numbers of the rows held.
  std::unordered_map<const ClipRecord*, std::uint32_t> places;
  // Built once the last clip is in the list, as every insertion can shift the places behind it.
  // The key is the record's address, which an insertion does not change.
  for (std::size_t i = 0; i < list.size(); ++i) places[list[i]] = static_cast<std::uint32_t>(i);
  index.clip_list_count_run->data =
      compat::struct_pack_u32_le(static_cast<std::int64_t>(list.size()));
  std::uint64_t moved = 0;
  for (const HeldRow& r : held) {
    const std::uint32_t now = places.at(r.clip);
    if (now == r.number) continue;
    // If four new clips sort before the clip that was number 3, its rows are changed to 7. Left
    // alone, they would play whatever clip now stands at 3.
    r.run->data.replace(kRowNumberAt, 4, compat::pack_u32_le(now));
    ++moved;
  }
  report.lines.push_back(compat::format(kCountNote, list.size(), moved));

  // 15 to 17. Rows in the order of start; muted positions must start one; no overlaps.
  std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
    // Equal starts are ordered by end, and fully equal rows keep the order of the arguments.
    return a.start != b.start ? a.start < b.start : a.end < b.end;
  });
  // The set drops repeated positions and gives the messages a rising order.
  const std::set<std::int64_t> muted_set(muted.begin(), muted.end());
  // The set holds signed values, so a start past INT64_MAX is ruled out before the cast.
  const auto is_muted = [&](std::uint64_t start) {
    return start <= static_cast<std::uint64_t>(INT64_MAX) &&
           muted_set.count(static_cast<std::int64_t>(start)) != 0;
  };
  for (std::int64_t m : muted_set) {
    // A negative position is turned away before the cast to unsigned. With no rows at all, any
    // muted position is refused.
    const bool starts = m >= 0 && std::any_of(rows.begin(), rows.end(), [&](const Row& r) {
                          return r.start == static_cast<std::uint64_t>(m);
                        });
    if (!starts)
      throw ex::Refuse{compat::format(kMutedStarts, set_text(muted_set), brepr(track_name))};
  }
  // In sorted order it is enough to compare neighbours. 0..100 followed by 100..200 only touches
  // and is allowed; a second start of 99 overlaps.
  for (std::size_t i = 1; i < rows.size(); ++i)
    if (rows[i].start < rows[i - 1].end)
      throw ex::Refuse{
          compat::format(kOverlap, brepr(track_name), rows[i - 1].start, rows[i - 1].end) +
          compat::format(kOverlapEnd, rows[i].start, rows[i].end)};

  // 18. The playlists, the holds-clips bytes, the mutes and the gains.
  if (!rows.empty()) {
    for (std::uint32_t c = 0; c < n; ++c) {
      // A filled playlist has a run with the name and the count, then one 0x1050 for each row,
      // then the closing bytes as a run of their own. The count must equal the number of rows that
      // follow.
      Parts fresh{
          tree.new_raw(-1, ptxtree::write_pt_string(track_name) +
                               compat::struct_pack_u32_le(static_cast<std::int64_t>(rows.size())))};
      for (const Row& r : rows) {
        Node* row = tree.clip_place_template(r.start);
        // Uses the final places of step 14; numbers taken any earlier could be off by the clips
        // added since.
        set_clip_number(*row, places.at(r.clips[c]));
        if (is_muted(r.start)) {
          Bytes& run = ptxtree::first_104f_run(*row)->data;
          if (run.size() != kRowRunLength || run[0] != 0) throw ex::Refuse{kMuteForm};
          run[0] = 1;
        }
        fresh.push_back(row);
      }
      fresh.push_back(tree.new_raw(-1, kPlaylistEnd));
      playlists[c]->parts = std::move(fresh);
    }
    // Reached only when there are rows, so a track that stays empty keeps its byte.
    for (Node* run : track->runs) run->data[kHoldsClipsAt] = 1;
    std::vector<std::string> starts;
    for (const Row& r : rows) starts.push_back(compat::str_u64(r.start));
    report.lines.push_back(compat::format(kRowsNote, n, brepr(track_name), rows.size(),
                                          "[" + compat::join(starts, ", ") + "]"));
    if (!muted_set.empty())
      report.lines.push_back(compat::format(kMutedNote, set_text(muted_set), n));
    if (std::any_of(parts.begin(), parts.end(), [](const WidePart& p) { return p.has_gain; }))
      write_gains(tree, parts, part_clips, probe, n, report.lines);
  }

  // 19. OUT.
  install_model(tree);
  const Bytes out = write_out(tree);

  // 20. Read back: every channel's playlist holds the rows written, muted where asked.
  const std::vector<WideTrackRows> back = track_playlists(out);
  const WideTrackRows* entry = nullptr;
  for (const WideTrackRows& t : back)
    if (t.name == track_name) entry = &t;
  // A missing track or a wrong number of playlists makes this false, and the loops below then
  // never touch entry.
  bool same = entry != nullptr && entry->playlists.size() == n;
  for (std::uint32_t c = 0; same && c < n; ++c) {
    const std::vector<PlacedClip>& got = entry->playlists[c];
    same = got.size() == rows.size();
    for (std::size_t i = 0; same && i < rows.size(); ++i) {
      const ClipRecord& clip = *rows[i].clips[c];
      same = got[i].name == clip.name && got[i].start.to_decimal() == clip.start.digits &&
             got[i].length.to_decimal() == clip.length.digits && got[i].position == rows[i].start &&
             got[i].channel == c;
    }
  }
  if (!same) throw ex::Refuse{kOtherRows};
  // The sizes were proven equal just above, so the indexing is in range. Mutes are compared apart
  // from the rest to give them their own message.
  for (std::uint32_t c = 0; c < n; ++c)
    for (std::size_t i = 0; i < rows.size(); ++i)
      if (entry->playlists[c][i].muted != (is_muted(rows[i].start) ? 1 : 0))
        throw ex::Refuse{kOtherMutes};

  // 21.
  report.file = file;
  report.channels = n;
  return out;
}

}  // namespace korrin::mmwide
