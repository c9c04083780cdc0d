// Module addclips: the clips of one two-channel audio file on the two playlists of a stereo
// track (the track's own or a stereo playlist named apart), and the step "addstereo". It is the
// two-channel twin of the mono writer and shares its checks of the parts, of the held rows and
// of the clips in the list, and its maker of new clips.
#include <algorithm>
#include <unordered_map>

#include "clips/ptx_addclips.h"
#include "clips/ptx_addclips_internal.h"
#include "media/ptx_audioprobe.h"
#include "session/ptx_ptxtree.h"

namespace korrin::addclips {

namespace {

using detail::brepr;
using detail::trepr;

constexpr const char* kStep = "addstereo";
// The track and its playlists.
constexpr const char* kTracksNamed = "%lu tracks are named %s";
constexpr const char* kNotAudio = "track %s is of kind %04lx, not an audio track";
constexpr const char* kNotTwoChannels = "track %s is not one two-channel 0x1014 (channels: %s)";
constexpr const char* kOwnPlaylist = "the playlist %s is a track's own";
constexpr const char* kPlaylistNotTwo =
    "the playlist %s is not one two-channel 0x1014 (channels: %s)";
constexpr const char* kNotTwoPlaylists = "track %s does not have two 0x1052";
// The file.
constexpr const char* kHeld =
    "IN holds the WAV already, as file %lu of the 0x1003 list: nothing added for it";
// Used when the search by label does not give exactly one record, and also when that record does
// not hold exactly one 0x2106.
constexpr const char* kNoRecord = "addclip2 did not add one 0x1003 with a 0x2106";
constexpr const char* kRecordForm =
    "the new file's 0x2106 is not the 138- and 65-byte form with the three bytes 0";
constexpr const char* kRecordNote =
    "the new file's 0x2106: +103 of its first run and +17 and +57 of its last set to 1 (a "
    "two-channel file) [SI]";
constexpr const char* kNotAdded = "after addclip2 the WAV is not file %lu";
// The clip list and the whole-file clips.
constexpr const char* kClipCount = "0x262a: %lu clips read for a count of %lu";
constexpr const char* kOrder = "the clip list is not in the byte order of its names";
constexpr const char* kNoWhole = "addclip2 did not leave one whole-file clip named %s";
constexpr const char* kWholeNote =
    "the whole-file clip addclip2 made is the left one, %s on channel 0; a second, %s on channel "
    "1, is its copy with its own GUID and per-save id [SI]";
constexpr const char* kWholePair =
    "the WAV's whole-file clips are not %s on channel 0 and %s on channel 1: not taught";
// The playlists and their rows.
constexpr const char* kEmptyForm =
    "an empty 0x1052 of %s is not name, a count of 0, 01 00: not taught";
constexpr const char* kPlaylistShape = "a 0x1052 of %s is not name and count, 0x1050s, a run";
constexpr const char* kPlaylistCount =
    "a 0x1052 of %s: the count is not the number of 0x1050, or it does not end 01 00";
constexpr const char* kRowCounts = "the two 0x1052 of %s do not hold the same number of clips";
constexpr const char* kFlags = "the 0x251a of %s do not say whether it holds clips";
constexpr const char* kFade = "track %s holds a fade or a clip of another playlist: not taught";
constexpr const char* kNotPlain = "track %s holds a clip that is not a plain one: not taught";
// Goes to compat::crash, like kNotListed: both report a broken internal agreement, not a session
// that is declined.
constexpr const char* kRowUnnamed = "KeyError: a held clip's row is not among the named rows";
constexpr const char* kChannel =
    "a clip on channel %lu of %s plays channel %lu of its file: not taught";
constexpr const char* kPairDiffers = "the two 0x1052 of %s do not hold the same starts and lengths";
constexpr const char* kHeldStretch =
    "track %s holds a stretched clip whose map is not two places in samples: not taught";
// The clips of the parts.
constexpr const char* kIsWhole = " is the whole-file clip";
constexpr const char* kOtherClip =
    "the clip list already holds a clip named %s that is not this part";
constexpr const char* kInList = " is in the clip list already";
constexpr const char* kWholeStretched = "the whole-file clip cannot be the stretched one";
// Numbers and placements.
constexpr const char* kClipsNote = "0x262a: %lu clips in IN, %lu in OUT: ";
constexpr const char* kRowsNote =
    "0x104f clip numbers already in IN: %lu moved, %lu left, %lu of other lists left";
constexpr const char* kBothNote =
    "both 0x1052 of %s: count %lu -> %lu, in the order of their start: ";
constexpr const char* kNotListed = "KeyError: a clip is not in the clip list";
constexpr const char* kFlagsNote = "0x251a of %s, both sets: byte 6 of the last run 0 -> 1";

constexpr std::int32_t kRow = 0x1050;
constexpr std::int32_t kRowEntry = 0x104f;
constexpr std::int32_t kFileRecord = 0x2106;
constexpr std::int32_t kFileRecordInner = 0x4301;
// The start is a u64 in bytes 7 to 14 of the row's run, directly before the kind byte at 15.
constexpr std::size_t kRowStartAt = 7;
constexpr std::size_t kRowKindAt = 15;
// Serves two runs: byte 6 of a track's runs says whether it holds clips, and byte 6 of a held
// row's 0x104f run must be 0.
constexpr std::size_t kHoldsClipsAt = 6;
constexpr std::uint8_t kPlainRow = 3;
constexpr std::uint8_t kPartClip = 8;  // the fifth head byte of a clip of a part
// The new file's 0x2106: a 138-byte run, a 0x4301, a 65-byte run; the bytes that say that the
// file has two channels.
constexpr std::size_t kRecordFirstRun = 138;
constexpr std::size_t kRecordLastRun = 65;
constexpr std::size_t kTwoChannelsFirst = 103;
// Offsets in the last run, which has 65 bytes; the one above belongs to the first run of 138. Both
// run lengths are checked before these offsets are used.
constexpr std::size_t kTwoChannelsLast[] = {17, 57};
// The explicit length keeps the leading zero byte, at which a plain C string would end; the run
// below keeps its trailing one in the same way.
const Bytes kOwnRowTail("\0\x01\x01", 3);
const Bytes kPlaylistEndRun("\x01\0", 2);
// These two must equal the labels that add_file puts on its blocks. They are the means to find the
// new file record, and to leave the whole-file clip out of the report until it has been split.
constexpr const char* kAddedFileRecord = "0x1003 audio file";
constexpr const char* kAddedWholeClip = "0x2629 clip";

// Ties the ending of a clip's name to its channel, so that making, finding and checking clips all
// use the same pairing.
struct Side {
  const char* suffix;
  std::uint32_t channel;
};
// In channel order: held_whole_file_clips uses the channel as the subscript here, so the entry for
// channel 0 must stay first.
constexpr Side kSides[] = {{".L", 0}, {".R", 1}};

// One placement of both playlists: the left and the right clip and, when held, their rows.
struct Span {
  // Start and end are shared by both sides, since a pair is placed as one. refuse_overlaps reads
  // these two members by name, and the end is exclusive. The arrays below are indexed by channel.
  std::uint64_t start = 0;
  std::uint64_t end = 0;
  ClipRecord* clip[2] = {nullptr, nullptr};
  Node* row[2] = {nullptr, nullptr};
  bool is_new = false;
};

// The text without its last two characters (UTF-8 sequences, as utf8_clean leaves them).
std::string without_last_two(std::string text) {
  // Takes the .L off a left clip's name for the note: Vox.L becomes Vox. A text of fewer than two
  // characters ends up empty.
  for (int k = 0; k < 2 && !text.empty(); ++k) {
    std::size_t at = text.size() - 1;
    while (at > 0 && (static_cast<unsigned char>(text[at]) & 0xc0) == 0x80) --at;
    // The loop above has stepped back over continuation bytes (10xxxxxx) to the first byte of the
    // last character, so the cut does not split a character of several bytes.
    text.resize(at);
  }
  return text;
}

bool one_count(const ClipIndex& index, const Bytes& name, std::uint32_t width) {
  // Several entries are refused even if their widths add up: two mono entries of one name are not
  // one two-channel entry.
  const auto it = index.track_entries.find(name);
  return it != index.track_entries.end() && it->second.size() == 1 && it->second[0] == width;
}

// Steps of the track: the one audio track of the name with one two-channel entry, and the
// stereo playlist named apart when there is one; the name becomes the playlist's.
const ClipIndexTrack& find_track(const ClipIndex& index, Bytes& name,
                                 const std::optional<Bytes>& playlist_name) {
  // Both results depend on the index passed in: the reference returned points into it and ends
  // with it, so the search must be repeated once the index is made anew. The name is changed in
  // place when a playlist is named apart, but the track returned is still the one of the original
  // name.
  std::vector<const ClipIndexTrack*> tracks;
  for (const ClipIndexTrack& t : index.tracks)
    if (t.name == name) tracks.push_back(&t);
  if (tracks.size() != 1)
    throw ex::Refuse{compat::format(kTracksNamed, tracks.size(), trepr(name))};
  const ClipIndexTrack& track = *tracks[0];
  if (track.kind != 0)
    throw ex::Refuse{compat::format(kNotAudio, brepr(name), static_cast<std::int64_t>(track.kind))};
  if (!one_count(index, name, 2))
    throw ex::Refuse{compat::format(kNotTwoChannels, brepr(name), clip_channel_text(index, name))};
  if (playlist_name) {
    const Bytes& p = *playlist_name;
    // The name alone selects the 0x1052 blocks later, so a playlist named apart must not share it
    // with a track.
    bool own = p == name;
    for (const ClipIndexTrack& t : index.tracks) own = own || t.name == p;
    if (own) throw ex::Refuse{compat::format(kOwnPlaylist, brepr(p))};
    if (!one_count(index, p, 2))
      throw ex::Refuse{compat::format(kPlaylistNotTwo, brepr(p), clip_channel_text(index, p))};
    name = p;
  }
  return track;
}

// The two playlists of the name, channel 0 first.
std::vector<Node*> find_playlists(const ClipIndex& index, const Bytes& name) {
  // The blocks come back in the order of the index, and the first is taken as channel 0. held_clip
  // tests this against each held row by comparing the clip's channel with the side it lies on.
  std::vector<Node*> named;
  for (const ClipIndexPlaylist& pl : index.playlists)
    if (pl.name == name) named.push_back(pl.block);
  if (named.size() != 2) throw ex::Refuse{compat::format(kNotTwoPlaylists, brepr(name))};
  return named;
}

// The new file's 0x2106 marked as a two-channel file.
void mark_two_channels(const addclip2::AddedFile& added, std::vector<std::string>& notes) {
  // Sets three bytes in the record of the file just added. The whole form is checked before the
  // first byte is written, so a refusal leaves the record as add_file made it.
  std::vector<Node*> records;
  for (const addclip2::AddedBlock& a : added.added)
    if (a.label == kAddedFileRecord) records.push_back(a.block);
  std::vector<Node*> inner;
  // With no record or several, inner stays empty and the size test below refuses both cases.
  if (records.size() == 1) inner = ptxtree::children_with_id(*records[0], kFileRecord);
  if (inner.size() != 1) throw ex::Refuse{kNoRecord};
  const Parts& parts = inner[0]->parts;
  // Each test guards the next: three parts are assured before parts[2] is looked at, and the run
  // lengths before a byte in them is read.
  bool form = parts.size() == 3 && !parts[0]->is_block() &&
              parts[0]->data.size() == kRecordFirstRun && parts[1]->is_block() &&
              parts[1]->ctype == kFileRecordInner && !parts[2]->is_block() &&
              parts[2]->data.size() == kRecordLastRun;
  // The three bytes must still be 0. A 1 found here would mean that the record is not the form
  // this function knows how to change.
  form = form && parts[0]->data[kTwoChannelsFirst] == 0;
  for (const std::size_t at : kTwoChannelsLast) form = form && parts[2]->data[at] == 0;
  if (!form) throw ex::Refuse{kRecordForm};
  parts[0]->data[kTwoChannelsFirst] = 1;
  for (const std::size_t at : kTwoChannelsLast) parts[2]->data[at] = 1;
  notes.push_back(kRecordNote);
}

// A playlist's rows, after checking its form.
std::vector<Node*> playlist_rows(const Node& playlist, const Bytes& name) {
  // Accepts two forms. An empty playlist is one run of name, a count of 0 and 01 00; a filled one
  // splits this into a first run with name and count, the 0x1050 blocks, and a last run of 01 00.
  const Parts& parts = playlist.parts;
  const Bytes head = ptxtree::write_pt_string(name);
  if (parts.size() == 1) {
    if (ptxtree::run_at(playlist, 0, "0x1052")->data != head + Bytes(4, '\0') + kPlaylistEndRun)
      throw ex::Refuse{compat::format(kEmptyForm, brepr(name))};
    return {};
  }
  // The first and last parts have to be runs and what lies between them 0x1050 blocks. Past this
  // test there are at least two parts, so cutting off both ends below stays in range.
  bool shape = !parts.empty() && !parts.front()->is_block() && !parts.back()->is_block();
  for (std::size_t i = 1; shape && i + 1 < parts.size(); ++i)
    shape = parts[i]->is_block() && parts[i]->ctype == kRow;
  if (!shape) throw ex::Refuse{compat::format(kPlaylistShape, brepr(name))};
  std::vector<Node*> rows(parts.begin() + 1, parts.end() - 1);
  const Bytes count = compat::struct_pack_u32_le(static_cast<std::int64_t>(rows.size()));
  if (parts.front()->data != head + count || parts.back()->data != kPlaylistEndRun)
    throw ex::Refuse{compat::format(kPlaylistCount, brepr(name))};
  return rows;
}

// A held row of channel c: its clip, after the checks of a plain row of the playlist's own.
ClipRecord* held_clip(Node& row, std::uint32_t c,
                      const std::unordered_map<const Node*, detail::NamedRow>& named,
                      const Bytes& name, std::uint64_t& start) {
  // The whole tail is compared, which also excludes the rows that named_rows left out because
  // their first tail byte is not 0; they would be missing from the map below.
  if (compat::list_back(row.parts)->data != kOwnRowTail)
    throw ex::Refuse{compat::format(kFade, brepr(name))};
  Node* entry = compat::list_front(ptxtree::children_with_id(row, kRowEntry));
  const auto& run = ptxtree::run_at(*entry, 0, "0x104f")->data;
  if (compat::byte_at(run, kRowKindAt) != kPlainRow || compat::byte_at(run, 0) != 0 ||
      compat::byte_at(run, 1) != 0 || compat::byte_at(run, kHoldsClipsAt) != 0)
    throw ex::Refuse{compat::format(kNotPlain, brepr(name))};
  const auto it = named.find(&row);
  if (it == named.end() || it->second.clip == nullptr) compat::crash(kRowUnnamed);
  ClipRecord* clip = it->second.clip;
  // The channel is read from the clip's block. A left clip on the right playlist, or the reverse,
  // is refused, because pairs are later rebuilt by channel.
  const std::uint32_t k = clip_channel(*clip->clip);
  if (k != c)
    throw ex::Refuse{compat::format(kChannel, std::uint64_t{c}, brepr(name), std::uint64_t{k})};
  // Set only after the row and its clip have passed the checks, so the caller's start is untouched
  // when this throws.
  start = compat::struct_unpack_u64_le(run, kRowStartAt);
  return clip;
}

bool has_whole_form(const ClipRecord& c, std::uint32_t file_number, std::uint64_t frames) {
  // The start is left to the caller. too_big is tested apart because length_value would turn such
  // a length into the largest u64, a real number that could be compared.
  return c.has_file && c.file_number == file_number && c.head.size() >= 5 && c.head[4] == 0 &&
         !c.length.too_big && detail::length_value(c.length) == frames;
}

// The whole-file clip add_file made becomes the left one, W.L, and gets its copy W.R on
// channel 1; both enter the list by name. Answers the pair.
std::pair<ClipRecord*, ClipRecord*> split_whole_file_clip(Tree& tree, ClipIndex& index,
                                                          ClipList& sorted, WriterContext& context,
                                                          const AudioProbe& probe,
                                                          std::uint32_t file_number,
                                                          StereoReport& report) {
  // The one whole-file clip turns into a pair. The clip is taken out of the list, copied, renamed
  // and put back by its new name, with the copy beside it. This works on list and block together,
  // so that the clips keep the same order in both.
  const Bytes stem(probe.stem);
  std::vector<ClipRecord*> found;
  for (ClipRecord* c : sorted)
    if (c->has_file && c->file_number == file_number && c->name == stem) found.push_back(c);
  if (found.size() != 1 || !has_whole_form(*found[0], file_number, probe.frames))
    throw ex::Refuse{compat::format(kNoWhole, brepr(stem))};
  ClipRecord* left = found[0];
  // Taken out before the renaming because the list is sorted by name: Gtr and Gtr.L need not
  // belong at the same place when other names lie between them.
  sorted.erase(std::find(sorted.begin(), sorted.end(), left));
  Parts& list = index.clip_list->parts;
  list.erase(std::find(list.begin(), list.end(), left->clip));

  // The copy shares the file, range and stamps but gets a GUID and an id of its own. Its name
  // stays empty in the record until both names are set below.
  ClipRecord r;
  r.head = left->head;
  r.start = left->start;
  r.length = left->length;
  r.stamp_1 = left->stamp_1;
  r.stamp_2 = left->stamp_2;
  r.has_file = left->has_file;
  r.file_number = left->file_number;
  r.tail16 = new_clip_guid(context);
  r.sync_point = fresh_id(context);
  r.clip = tree.clone_whole_file_clip(*left->clip, r.tail16, r.sync_point);
  // left still points into this store and is used after the push_back, so the store must not move
  // its records as it grows.
  report.clip_records.push_back(std::move(r));
  ClipRecord* right = &report.clip_records.back();

  left->name = stem + ".L";
  right->name = stem + ".R";
  // Name and channel are set in the block as well as in the record, and before the clips go back
  // into the list, since their place depends on the name.
  set_clip_name(*left->clip, left->name);
  set_clip_name(*right->clip, right->name);
  set_clip_channel(*right->clip, 1);
  unique_clip_name(sorted, index, left);
  unique_clip_name(sorted, index, right);
  // Only the right clip is reported as new, as the left one is the clip add_file made. Both go
  // into report.added, because the caller held back the block under its old label; so each is
  // counted once.
  report.new_clips.push_back(right);
  report.added.push_back({"0x2629 whole-file clip " + trepr(left->name), left->clip});
  report.added.push_back({"0x2629 whole-file clip " + trepr(right->name), right->clip});
  report.notes.push_back(compat::format(kWholeNote, trepr(left->name), trepr(right->name)));
  return {left, right};
}

// The pair W.L / W.R of a file the session lists already.
std::pair<ClipRecord*, ClipRecord*> held_whole_file_clips(const ClipList& sorted,
                                                          const AudioProbe& probe,
                                                          std::uint32_t file_number) {
  // Looks for the clips by their form first and checks names afterwards, so a whole-file clip with
  // an unexpected name is refused and not overlooked.
  const Bytes stem(probe.stem);
  std::vector<ClipRecord*> found;
  for (ClipRecord* c : sorted)
    if (has_whole_form(*c, file_number, probe.frames) && c->start.digits == "0") found.push_back(c);
  // The list is in name order, which need not be channel order, so the pair is sorted by channel
  // before it is compared with kSides.
  std::stable_sort(found.begin(), found.end(), [](const ClipRecord* a, const ClipRecord* b) {
    return clip_channel(*a->clip) < clip_channel(*b->clip);
  });
  // The size test also guards the subscripts: with one clip or three found, the loop does not run.
  // For the stem Gtr the pair must be Gtr.L on channel 0 and Gtr.R on channel 1, both with time
  // stamps of 0.
  bool pair = found.size() == 2;
  for (std::size_t c = 0; pair && c < 2; ++c)
    pair = clip_channel(*found[c]->clip) == c && found[c]->name == stem + kSides[c].suffix &&
           found[c]->stamp_1.digits == "0" && found[c]->stamp_2.digits == "0";
  if (!pair) throw ex::Refuse{compat::format(kWholePair, brepr(stem + ".L"), brepr(stem + ".R"))};
  return {found[0], found[1]};
}

// The place of each clip of the sorted list.
class Places {
 public:
  // A snapshot of the list at this moment. It must be built after the last insertion, because a
  // clip added later would shift the places of those behind it.
  explicit Places(const ClipList& sorted) {
    for (std::size_t i = 0; i < sorted.size(); ++i)
      places_[sorted[i]] = static_cast<std::uint32_t>(i);
  }
  // A clip that is not in the list (the whole-file clip taken out of it) is an internal error.
  std::uint32_t at(const ClipRecord* clip) const {
    const auto it = places_.find(clip);
    if (it == places_.end()) compat::crash(kNotListed);
    return it->second;
  }

 private:
  std::unordered_map<const ClipRecord*, std::uint32_t> places_;
};

}  // namespace

// The track and its playlists are checked first, then the file is added or found and its
// whole-file pair is made or checked. Held rows are read pair by pair, each part gets a left and a
// right clip, and both playlists are rebuilt from one list of spans. This one list keeps the two
// sides equal in count, order and starts. The tree is changed in place and a refusal may come
// midway, so a caller must discard it when this throws.
ClipIndex add_clips_stereo(const ac::Machine& machine, Tree& tree, std::string_view plain,
                           std::string_view in, const AudioProbe& probe,
                           std::string_view track_name, const std::vector<PartSpec>& parts,
                           const PartFacts& facts, StereoReport& report,
                           const std::optional<Bytes>& playlist_name) {
  ClipIndex index = make_clip_index(tree, plain);
  detail::check_arguments(index, probe, parts);
  Bytes name(track_name);
  // Called for its checks, so that a wrong track is refused before the file goes in, and for the
  // change of name to the playlist's. The track itself is looked up again below.
  find_track(index, name, playlist_name);
  find_playlists(index, name);

  // The file; adding it moves blocks, so the track and its playlists are found again after.
  addclip2::WavEntry wav = addclip2::check_wav_entry(index, probe);
  std::uint32_t file_number = wav.file_number;
  std::vector<Bytes> reserved;
  // The file's ids and the clips' ids are seeded with IN: hashed once for both.
  const Bytes in_digest = ptxtree::sha256(in);
  if (wav.held) {
    report.notes.push_back(compat::format(kHeld, std::uint64_t{file_number}));
  } else {
    report.file_added = true;
    addclip2::add_file(machine, tree, plain, in_digest, probe, report.added_file);
    const addclip2::AddedFile& added = report.added_file;
    // The whole-file clip is held back here because split_whole_file_clip reports it under its new
    // name; entered twice, its blocks would be counted twice.
    for (const addclip2::AddedBlock& a : added.added)
      if (a.label != kAddedWholeClip) report.added.push_back(a);
    report.notes.insert(report.notes.end(), added.notes.begin(), added.notes.end());
    mark_two_channels(added, report.notes);
    reserved = {added.file_guid, added.clip_guid, added.clip_id};
    file_number = added.file_number;
    index = make_clip_index(tree, plain);
    wav = addclip2::check_wav_entry(index, probe);
    // The file must be found again in the new index at the number add_file reported, since the
    // clips made below refer to it by that number.
    if (!wav.held || wav.file_number != file_number)
      throw ex::Refuse{compat::format(kNotAdded, std::uint64_t{file_number})};
  }
  // Starts from the track's own name once more: name may already be the playlist's, and no track
  // bears that one.
  Bytes again(track_name);
  const ClipIndexTrack& track = find_track(index, again, playlist_name);
  const std::vector<Node*> playlists = find_playlists(index, name);

  const ClipList read = read_clip_list(*index.clip_list, report.clip_records);
  if (read.size() != index.clip_count)
    throw ex::Refuse{compat::format(kClipCount, read.size(), std::uint64_t{index.clip_count})};
  if (!in_name_order(read)) throw ex::Refuse{kOrder};
  std::uint64_t others = 0;
  // Must come before the whole-file clip is split: the numbers in the rows are places in the list
  // as read, and the split takes a clip out and puts two in.
  const auto named = detail::named_rows(index, read, others);
  WriterContext context = writer_context(machine, index, in_digest, probe, name, parts, reserved);
  ClipList sorted = read;
  const auto [left_whole, right_whole] =
      report.file_added
          ? split_whole_file_clip(tree, index, sorted, context, probe, file_number, report)
          : held_whole_file_clips(sorted, probe, file_number);

  // The rows held, pair by pair.
  const std::vector<Node*> rows[2] = {playlist_rows(*playlists[0], name),
                                      playlist_rows(*playlists[1], name)};
  // Rows are paired by position below, so both sides must have the same number of them.
  if (rows[0].size() != rows[1].size()) throw ex::Refuse{compat::format(kRowCounts, brepr(name))};
  // A playlist named apart says nothing about the track's own flags, so they are compared only
  // without one.
  if (!playlist_name) {
    const std::uint8_t want = rows[0].empty() ? 0 : 1;
    for (const Node* run : track.runs)
      if (compat::byte_at(run->data, kHoldsClipsAt) != want)
        throw ex::Refuse{compat::format(kFlags, brepr(name))};
  }
  std::vector<Span> spans;
  for (std::size_t i = 0; i < rows[0].size(); ++i) {
    Span s;
    std::uint64_t starts[2] = {0, 0};
    // The loop variable is both the side and the channel that held_clip expects on it.
    for (std::uint32_t c = 0; c < 2; ++c) {
      s.row[c] = rows[c][i];
      s.clip[c] = held_clip(*rows[c][i], c, named, name, starts[c]);
    }
    const ClipRecord& l = *s.clip[0];
    const ClipRecord& r = *s.clip[1];
    // The spans are compared only for stretched clips. Lengths are compared as digits, so two
    // lengths past 64 bits are equal only when they are written alike.
    const bool same = l.stretched == r.stretched &&
                      (!l.stretched || l.stretch_span == r.stretch_span) &&
                      starts[0] == starts[1] && l.length.digits == r.length.digits;
    if (!same) throw ex::Refuse{compat::format(kPairDiffers, brepr(name))};
    // Testing the left clip is enough, as the comparison above has shown that both have the same
    // stretch and span.
    if (l.stretched && l.stretch_span <= 0)
      throw ex::Refuse{compat::format(kHeldStretch, brepr(name))};
    const std::uint64_t length =
        l.stretched ? static_cast<std::uint64_t>(l.stretch_span) : detail::length_value(l.length);
    s.start = starts[0];
    s.end = detail::saturating_add(s.start, length);
    spans.push_back(s);
  }

  // The clips of the parts.
  std::vector<std::string> local_notes;
  for (const PartSpec& part : parts) {
    // The whole-file pair is the default and stays when the part bears the file's stem; for
    // another part both entries are replaced in the loop below.
    ClipRecord* clips[2] = {left_whole, right_whole};
    if (part.name == probe.stem) {
      local_notes.push_back(trepr(part.name) + kIsWhole);
    } else {
      for (const Side& side : kSides) {
        // A part Vox is kept as two clips, Vox.L and Vox.R. Each is looked up by itself, so one
        // may be held already while the other is made.
        const Bytes c = part.name + side.suffix;
        const auto [first, last] = clips_named(sorted, c);
        ClipRecord* clip = nullptr;
        if (first != last) {
          clip = *first;
          // The shared check does not look at the channel, so it is compared here: a Vox.L that
          // plays channel 1 is not this part.
          if (!detail::is_this_part(*clip, file_number, part, facts) ||
              clip_channel(*clip->clip) != side.channel)
            throw ex::Refuse{compat::format(kOtherClip, trepr(c))};
          local_notes.push_back(trepr(c) + kInList);
        } else {
          clip = detail::new_clip(tree, context, file_number, part, facts, report.clip_records);
          // new_clip names the clip after the part and puts it on channel 0. Both sides are
          // renamed, in the record and the block, before they enter the list by name; only the
          // right one needs its channel changed.
          clip->name = c;
          set_clip_name(*clip->clip, c);
          if (side.channel != 0) set_clip_channel(*clip->clip, side.channel);
          unique_clip_name(sorted, index, clip);
          report.new_clips.push_back(clip);
          report.added.push_back({"0x2629 part " + trepr(c), clip->clip});
        }
        clips[side.channel] = clip;
      }
    }
    const auto played = facts.played.find(part.name);
    // A PLAYED of 0 passes for the whole-file clip here and is treated as no stretch, whereas the
    // mono writer refuses an entry of whatever value.
    if (part.name == probe.stem && played != facts.played.end() && played->second.digits != "0")
      throw ex::Refuse{kWholeStretched};
    // A stretched part plays its PLAYED length; one whose PLAYED is 0 has no stretch map and
    // plays its LENGTH, as the mono writer has it, so that its overlaps are still seen.
    const bool stretched = played != facts.played.end() && played->second.digits != "0";
    // A part with length 500 and PLAYED 750, placed at 1000, ends at 1750; with PLAYED 0 it ends
    // at 1500.
    const std::uint64_t length =
        stretched ? detail::length_value(played->second) : detail::length_value(part.length);
    for (const IntText& pos : part.positions) {
      Span s;
      s.start = static_cast<std::uint64_t>(pos.value);
      s.end = detail::saturating_add(s.start, length);
      s.clip[0] = clips[0];
      s.clip[1] = clips[1];
      s.is_new = true;
      spans.push_back(s);
    }
  }

  // Clip numbers.
  const Places places(sorted);
  // Written even when no clip was added; the size then equals the count that was checked on
  // reading.
  index.clip_list_count_run->data =
      compat::struct_pack_u32_le(static_cast<std::int64_t>(sorted.size()));
  std::vector<std::string> of_file;
  for (const ClipRecord* c : sorted)
    if (c->has_file && c->file_number == file_number)
      of_file.push_back(compat::str_u64(places.at(c)) + " " + compat::utf8_clean(c->name));
  // The index was made after add_file, which put one whole-file clip in. With 10 clips in IN it
  // counts 11, so 1 comes off. The split then makes 12 and one new part 14, and the note says 10
  // and 14.
  const std::uint64_t in_count = index.clip_count - (report.file_added ? 1 : 0);
  report.notes.push_back(compat::format(kClipsNote, in_count, sorted.size()) +
                         compat::join(of_file, ", "));
  report.notes.insert(report.notes.end(), local_notes.begin(), local_notes.end());
  // Rows on all playlists that name a clip of this list are updated, not only those of the two
  // being written, because an insertion shifts the numbers for the whole session.
  const std::uint64_t moved = detail::renumber_rows(
      named, [&](const ClipRecord* clip) { return places.at(clip); });
  if (!named.empty() || others != 0)
    report.notes.push_back(compat::format(kRowsNote, moved, named.size() - moved, others));

  // Placements.
  detail::refuse_overlaps(spans, name);
  const bool any_new =
      std::any_of(spans.begin(), spans.end(), [](const Span& s) { return s.is_new; });
  if (any_new) {
    // Each side gets rows of its own with its own clip's number, but both run over the same spans.
    // Held rows go back as the same nodes, already renumbered.
    for (std::uint32_t c = 0; c < 2; ++c) {
      Parts fresh{tree.new_raw(
          -1, ptxtree::write_pt_string(name) +
                  compat::struct_pack_u32_le(static_cast<std::int64_t>(spans.size())))};
      for (Span& s : spans) {
        if (s.is_new) {
          s.row[c] = tree.clip_place_template(s.start);
          set_clip_number(*s.row[c], places.at(s.clip[c]));
          report.added.push_back(
              {"0x1050 " + trepr(s.clip[c]->name) + " at " + compat::str_u64(s.start), s.row[c]});
        }
        fresh.push_back(s.row[c]);
      }
      // A filled playlist ends with 01 00 in a separate run, even if it was empty before and had
      // these bytes at the end of its one run.
      fresh.push_back(tree.new_raw(-1, kPlaylistEndRun));
      playlists[c]->parts = std::move(fresh);
    }
    std::vector<std::string> shown;
    for (const Span& s : spans)
      shown.push_back((s.is_new ? "+" : "") + compat::str_u64(s.start) + " " +
                      without_last_two(compat::utf8_clean(s.clip[0]->name)) + " (clips " +
                      compat::str_u64(places.at(s.clip[0])) + " and " +
                      compat::str_u64(places.at(s.clip[1])) + ")");
    report.notes.push_back(compat::format(kBothNote, trepr(name), rows[0].size(), spans.size()) +
                           compat::join(shown, "; "));
    // No test for flags already set is needed: with empty rows and no playlist named apart, the
    // check above has shown them all to be 0.
    if (rows[0].empty() && !playlist_name) {
      for (Node* run : track.runs) run->data[kHoldsClipsAt] = 1;
      report.notes.push_back(compat::format(kFlagsNote, trepr(name)));
    }
  }
  // Lists held and new placements alike, also when nothing was added. File, start and length are
  // taken from the left clip.
  for (const Span& s : spans)
    report.placements.push_back({s.clip[0]->name, s.clip[1]->name, s.clip[0]->start,
                                 s.clip[0]->length, s.start, s.clip[0]->has_file,
                                 s.clip[0]->file_number});

  report.file_number = file_number;
  for (const ClipRecord* c : sorted) report.clip_names.push_back(c->name);
  report.whole_file_guid = left_whole->tail16;
  report.blocks_added = 0;
  // Nested blocks are counted too. run_stereo hands the sum to write_checked with the count from
  // before, so each block put into the tree must stand in report.added exactly once.
  for (const addclip2::AddedBlock& a : report.added)
    report.blocks_added += ptxtree::walk(*a.block).size();
  return index;
}

Bytes run_stereo(const ac::Machine& machine, const Bytes& in, const AudioProbe& probe,
                 std::string_view name, const std::vector<PartSpec>& parts,
                 const PartFacts& facts) {
  Tree tree;
  Bytes plain;
  ptxtree::load_proven_for(in, tree, plain, kStep);
  // Read before the writer changes the tree; taken later, it would include the added blocks and
  // they would count double.
  const std::uint64_t before = tree.block_count;
  StereoReport report;
  add_clips_stereo(machine, tree, plain, in, probe, name, parts, facts, report, std::nullopt);
  return ptxtree::write_checked(tree, before, report.blocks_added, kStep);
}

}  // namespace korrin::addclips
