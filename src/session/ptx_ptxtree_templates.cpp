// Module ptxtree: the builders that turn the stored template blocks into new blocks of a tree.
//
// A step never invents the bytes of a block: it copies one Pro Tools wrote, stored in the
// program (module templates), and patches only the fields that differ from one use to the
// next. Every record is checked against its digest on every use, so a damaged record fails
// every time and nothing falls back; every builder checks that the record still has the shape
// it patches before it patches, and the new nodes are linked by the caller only once the
// builder has returned, so a refusal leaves the session as the step received it.
#include <algorithm>

#include "session/ptx_cliplist.h"
#include "session/ptx_ptxtree.h"
#include "session/ptx_ptxtree_templates_internal.h"
#include "session/ptx_templates.h"

namespace korrin {

namespace {
// The texts fall into two kinds: those that begin like an exception name (PtxError, KeyError,
// IndexError) are given to compat::crash, the others go out as ex::Refuse, directly or through
// refuse_unless.
constexpr const char* kDamagedId = "the template's 0x%04lx is damaged";
constexpr const char* kMelodyneDamaged = "the Melodyne template's 0x%04lx is damaged";
constexpr const char* kNotOneBlock = "the template's 0x%04lx does not parse as one block";
constexpr const char* kParseFailed = "PtxError: ";
constexpr const char* kNotAux = "the template is not the five blocks of an aux track";
constexpr const char* kNotMidi = "the template is not the six blocks of ";
constexpr const char* kNoWide = "no template for a track of %lu channels";
constexpr const char* kWithOutput = " with an output";
constexpr const char* kNotWide = "the template is not the blocks of a %lu-channel track";
constexpr const char* kNotVideo =
    "the template is not the eight blocks of a video track and its video file";
constexpr const char* kPartShape = "the template's part is not 0x2628, run, 0x4403, run";
// Left open at the bracket: clip_part appends the head bytes in hex and the four numbers it read,
// then closes it.
constexpr const char* kPartValues =
    "the template's 0x2628 does not read as \"Part A\", 12345+30011 (";
constexpr const char* kPartTail = "the template's 0x2628 does not end in 39 bytes and a GUID";
constexpr const char* kPartRun = "the template's run after 0x2628 is not the 48-byte form";
constexpr const char* kPartLastRun = "the template's last run of 0x2629 holds no id at +83";
constexpr const char* kPartLeft = "the template's own name or GUID is left in a new part";
constexpr const char* kPlaceShape = "the template's 0x1050 is not 0x104f, 00 01 01";
constexpr const char* kPlaceRun = "the template's 0x104f is not clip 0 at sample 0";
constexpr const char* kSendShape = "the template's send slot is not the shape taught";
constexpr const char* kSendPathBlocks = "the template's 0x260e holds blocks";
constexpr const char* kSendPath = "the template's 0x260e does not read as path 82, \"Side Chain\"";
constexpr const char* kAuxShape = "the template is not a run, a 0x1059 of BreakTweaker and a run";
constexpr const char* kTrackId = "a track id is 16 bytes";
constexpr const char* kKeyError = "KeyError: ";
constexpr const char* kListIndex = "IndexError: list index out of range";

// The content_id of a table record that holds plain data and no block. track_blocks skips such
// records and data_record looks only at them.
constexpr std::uint32_t kDataRecord = 0xffffffff;
constexpr std::int32_t kListEntry = 0x251a;
constexpr std::int32_t kPlaylist = 0x1052;
constexpr std::int32_t kChannelEntry = 0x1014;
constexpr std::int32_t kEntry210b = 0x210b;
constexpr std::int32_t kAudioStrip = 0x261c;
constexpr std::int32_t kAuxStrip = 0x261e;
constexpr std::int32_t kTrackRef = 0x2589;
constexpr std::int32_t kMidiPlaylist = 0x1057;

// The template clip part: "Part A" of 30011 samples at 12345, whose GUID ends its 0x2628's run
// and stands again at +23 of the 48-byte run, and whose clip id stands at +83 of the last run.
constexpr std::string_view kPartName = "Part A";
constexpr std::uint64_t kPartStart = 12345;
constexpr std::uint64_t kPartLength = 30011;
constexpr std::size_t kGuidLength = 16;
// 39 kept bytes and the 16 of the GUID: 39 + 16 = 55.
constexpr std::size_t kPartTailLength = 55;
constexpr std::size_t kKeptTail = 39;
constexpr std::size_t kGuidRunLength = 48;
// The GUID covers bytes 23 to 38 of the run, which leaves 9 bytes behind it in the 48.
constexpr std::size_t kGuidAt = 23;
constexpr std::size_t kLastRunLength = 104;
// The tag is four zero bytes and then 42 as a little-endian u32. Found at 79, its second half lies
// at 83, so it also proves that a 12-byte id starts at kClipIdAt.
constexpr std::size_t kIdTagAt = 79;
constexpr std::string_view kIdTag{"\0\0\0\0*\0\0\0", 8};
constexpr std::size_t kClipIdAt = 83;
// One past the 12-byte id (83 to 94). The byte here must be 1 and is kept; the file number follows
// at 96 to 99, and 4 more bytes complete the 104.
constexpr std::size_t kClipIdEnd = 95;
constexpr std::size_t kFileNumberAt = 96;

// The template placement: clip 0 at sample 0, the position at bytes 7 to 14.
constexpr std::size_t kPlaceRunLength = 35;
// The position is a little-endian u64, so it ends before byte 15.
constexpr std::size_t kSampleAt = 7;
constexpr std::size_t kSampleEnd = 15;
constexpr std::string_view kPlaceTail{"\x00\x01\x01", 3};

// The template send slot's path: number 82, its id at 8, "Side Chain" at 36, 19 bytes after.
constexpr std::int32_t kSendIds[] = {0x1029, 0x260e, 0x260a, 0x260a, 0x260a,
                                     0x260c, 0x260c, 0x260a, 0x485a};
constexpr std::uint16_t kSendPathNumber = 82;
constexpr std::string_view kSendFlags{"\x01\x01\0\0\0\0", 6};
constexpr std::string_view kIdHead{"*\0\0\0", 4};
constexpr std::size_t kSendNameAt = 36;
constexpr std::size_t kSendAfterName = 19;
constexpr std::string_view kSendPathName = "Side Chain";

constexpr std::string_view kBreakTweaker = "e BreakTweaker";
constexpr std::size_t kTrackIdLength = 16;

// Each id becomes exactly four bytes, so two lists give equal strings only when they agree in
// count, order and every id. The shape checks below compare blocks with the wanted ids this way.
Bytes ids_of(const std::vector<Node*>& blocks) {
  Bytes out;
  for (const Node* b : blocks) out += compat::pack_u32_le(static_cast<std::uint32_t>(b->ctype));
  return out;
}

Bytes ids_of(const std::vector<std::int32_t>& ids) {
  Bytes out;
  for (std::int32_t id : ids) out += compat::pack_u32_le(static_cast<std::uint32_t>(id));
  return out;
}

// The index is tested first because operator[] of a span does not test it; the builders that take
// an index from their caller go through here.
const TemplateRecord& record_at(std::span<const TemplateRecord> table, std::size_t index) {
  if (index >= table.size()) compat::crash(kListIndex);
  return table[index];
}

std::string decimal(std::uint64_t v) { return compat::str_u64(v); }
}  // namespace

// ---------------------------------------------------------------------------------------------
// Stored bytes into blocks.

Node* Tree::block_from_bytes(std::string_view bytes, std::int32_t ctype) {
  // The parse runs in a tree of its own, so bytes that fail to parse or hold something else add
  // nothing to this tree.
  Tree scratch;
  std::string reason;
  // The parser expects a file header before the first block, so kHeaderSize zero bytes stand in
  // for it. A failed parse is a crash with the parser's reason, not a refusal.
  if (!scratch.parse(Bytes(kHeaderSize, '\0') + Bytes(bytes), reason))
    compat::crash(kParseFailed + reason);
  // The size is tested before parts[0] is touched. Two blocks, a bare run or a block of another
  // type are all refused with the same text.
  if (scratch.parts.size() != 1 || !scratch.parts[0]->is_block() ||
      scratch.parts[0]->ctype != ctype)
    throw ex::Refuse{compat::format(kNotOneBlock, ctype)};
  // scratch ends with this function, so the caller gets a clone made by this tree and not the
  // parsed node itself.
  return clone_block(*scratch.parts[0]);
}

Node* Tree::template_block(const TemplateRecord& record, std::string_view name) {
  // The record's own content_id serves as the wanted type, so bytes that match their digest are
  // still refused if they parse as another block. The name is used for the damage text alone.
  const Bytes bytes = ptxtree::template_bytes(record, name);
  return block_from_bytes(bytes, static_cast<std::int32_t>(record.content_id));
}

// ---------------------------------------------------------------------------------------------
// Tracks.

namespace {
// The record checked with the damage text of the track builders, made into a block of the tree.
Node* track_block(Tree& tree, const TemplateRecord& r) {
  // Declared outside the try so that the parse below stays outside it too: a refusal from
  // block_from_bytes keeps its own text and is not reported as damage.
  Bytes bytes;
  try {
    bytes = ptxtree::template_bytes(r, "");
  } catch (const ex::Refuse&) {
    // The first refusal's text is dropped, which is why an empty name is enough above; this one
    // names the block by its type, as in 0x251a.
    throw ex::Refuse{compat::format(kDamagedId, r.content_id)};
  }
  return tree.block_from_bytes(bytes, static_cast<std::int32_t>(r.content_id));
}

// Every block record of the table, in table order.
std::vector<Node*> track_blocks(Tree& tree, std::span<const TemplateRecord> table) {
  std::vector<Node*> blocks;
  // The order must be kept, since the builders compare the ids as a sequence and the blocks are
  // later known by their place in it.
  for (const TemplateRecord& r : table)
    if (r.content_id != kDataRecord) blocks.push_back(track_block(tree, r));
  return blocks;
}

// The first data record of the table whose name ends in "ENTRY" (or "NAME").
const TemplateRecord& data_record(std::span<const TemplateRecord> table, std::string_view suffix) {
  // The result refers into the table, so nothing is copied. If no record fits, the search ends in
  // a crash, as a table without its entry is an error of the program's own data.
  for (const TemplateRecord& r : table) {
    const std::string_view name = r.name;
    // Testing the content_id as well keeps a block record whose name happens to end the same way
    // from being taken for the data.
    if (r.content_id == kDataRecord && compat::ends_with(name, suffix)) return r;
  }
  compat::crash(kListIndex);
}
}  // namespace

AudioTrackTemplate ptxtree_detail::audio_track(Tree& tree, std::span<const TemplateRecord> table,
                                               std::string_view label, std::uint32_t channels) {
  const std::vector<Node*> blocks = track_blocks(tree, table);
  // The shape is not compared here as in the other track builders: check_audio_track_template
  // receives the entry, the blocks and the channel count and makes the result, with the label to
  // name the template.
  return check_audio_track_template(Bytes(data_record(table, "ENTRY").view()), blocks,
                                    "template (" + std::string(label) + ")", channels);
}

AudioTrackTemplate Tree::audio_track_template(std::uint32_t channels) {
  // Only a count of 1 takes the mono table; any other count takes the stereo one and is handed on
  // as it is. Tracks of 3 to 8 channels have wide_track_template.
  if (channels == 1)
    return ptxtree_detail::audio_track(*this, templates::mono_audio_track,
                                       "KORRIN_JAM0b.ptx -> KORRIN_JAM1.ptx", channels);
  return ptxtree_detail::audio_track(*this, templates::stereo_audio_track,
                                     "KORRIN_TRK_M1b.ptx -> KORRIN_TRK_S2.ptx", channels);
}

TrackTemplate ptxtree_detail::aux_track(Tree& tree, std::span<const TemplateRecord> table,
                                        bool stereo) {
  TrackTemplate t;
  t.blocks = track_blocks(tree, table);
  // The two list entries come first, then the 0x210b entry, the strip and the track reference.
  // Code that picks blocks by index can rely on this order once the check has passed.
  compat::refuse_unless(
      ids_of(t.blocks) == ids_of({kListEntry, kListEntry, kEntry210b, kAuxStrip, kTrackRef}),
      kNotAux);
  t.entry = Bytes(data_record(table, "ENTRY").view());
  t.label = stereo ? "KORRIN_AUX_A1.ptx" : "KORRIN_AUX_A2.ptx";
  return t;
}

TrackTemplate Tree::aux_track_template(std::uint32_t channels) {
  // Only a count of exactly 2 is stereo here; any other count takes the mono table.
  const bool stereo = channels == 2;
  return ptxtree_detail::aux_track(
      *this, stereo ? templates::stereo_aux_track : templates::mono_aux_track, stereo);
}

TrackTemplate Tree::midi_track_template(std::span<const TemplateRecord> table, std::size_t first,
                                        const TemplateRecord& entry, std::string_view label,
                                        std::uint32_t channels, std::int32_t strip_id,
                                        std::string_view kind) {
  constexpr std::size_t kBlocks = 6;
  TrackTemplate t;
  // The template is a slice of six consecutive records starting at first, so one table can hold
  // several. record_at stops a slice that runs past the end, and since every record in it is made
  // into a block, a data record must not lie inside it.
  for (std::size_t i = first; i < first + kBlocks; ++i)
    t.blocks.push_back(track_block(*this, record_at(table, i)));
  // The strip's type is the caller's, as is the kind that completes the refusal text; the other
  // five types are fixed.
  compat::refuse_unless(ids_of(t.blocks) == ids_of({kListEntry, kListEntry, kMidiPlaylist,
                                                    kEntry210b, strip_id, kTrackRef}),
                        std::string(kNotMidi) + std::string(kind));
  t.entry = Bytes(entry.view());
  t.label = std::string(label);
  t.channels = channels;
  return t;
}

TrackTemplate ptxtree_detail::wide_track(Tree& tree, std::span<const TemplateRecord> table,
                                         std::uint32_t channels, bool with_output) {
  TrackTemplate t;
  t.blocks = track_blocks(tree, table);
  // The wanted list grows with the width, one playlist block for each channel: 6 channels give 2 +
  // 6 + 4 = 12 blocks. A table for another width therefore fails the comparison.
  std::vector<std::int32_t> want{kListEntry, kListEntry};
  want.insert(want.end(), channels, kPlaylist);
  want.insert(want.end(), {kChannelEntry, kEntry210b, kAudioStrip, kTrackRef});
  compat::refuse_unless(ids_of(t.blocks) == ids_of(want), compat::format(kNotWide, channels));
  t.entry = Bytes(data_record(table, "_ENTRY").view());
  t.label = std::string(with_output ? "KORRIN_WIDE51_film.ptx" : "KORRIN_WIDE_audio.ptx") +
            ", track " + compat::repr_str(data_record(table, "_NAME").view());
  return t;
}

TrackTemplate Tree::wide_track_template(std::uint32_t channels, bool with_output) {
  // Tested before the lookup because channels - 3 is the index: 3 channels use table 0 and 8 use
  // table 5. The subtraction is unsigned, so a count below 3 would wrap to a huge index.
  if (channels < 3 || channels > 8)
    throw ex::Refuse{compat::format(kNoWide, channels) + (with_output ? kWithOutput : "")};
  return ptxtree_detail::wide_track(
      *this, (with_output ? templates::wide_out_tracks : templates::wide_tracks)[channels - 3],
      channels, with_output);
}

TrackTemplate ptxtree_detail::video_pair(Tree& tree, std::span<const TemplateRecord> table) {
  TrackTemplate t;
  t.blocks = track_blocks(tree, table);
  // The first five blocks belong to the track, with 0x2623 where an aux track has its strip; the
  // last three complete the pair with its file.
  compat::refuse_unless(ids_of(t.blocks) == ids_of({kListEntry, kListEntry, kEntry210b, 0x2623,
                                                    kTrackRef, 0x1053, 0x262d, 0x1005}),
                        kNotVideo);
  t.entry = Bytes(data_record(table, "ENTRY").view());
  t.label = "KORRIN_VIDPAIR_b.ptx";
  return t;
}

TrackTemplate Tree::video_pair_template() {
  return ptxtree_detail::video_pair(*this, templates::video_pair);
}

// ---------------------------------------------------------------------------------------------
// Clips.

Node* ptxtree_detail::clip_part(Tree& tree, const TemplateRecord& record, std::string_view name,
                                std::uint64_t c, std::uint64_t d, std::uint32_t file_number,
                                std::string_view guid, std::string_view clip_id,
                                std::uint8_t kind) {
  // Each call makes a new block from the stored bytes, so the patches below change this copy and
  // never the record.
  Node* part = tree.template_block(record, "0x2629");
  const Parts& p = part->parts;
  compat::refuse_unless(p.size() == 4 && p[0]->is_block() && p[0]->ctype == 0x2628 &&
                            !p[1]->is_block() && p[2]->is_block() && p[2]->ctype == 0x4403 &&
                            !p[3]->is_block(),
                        kPartShape);

  Node* head = ptxtree::run_at(*p[0], 0, "template 0x2628");
  // The 0x2628 run is read in sequence: the name from byte 0, the values from old_name.end, the
  // tail from values.end. The name has no fixed length, so these offsets must come from the reads.
  const ptxtree::PtString old_name = ptxtree::read_pt_string(head->data, 0);
  const ClipValues values = read_clip_record(head->data, old_name.end);
  const std::string_view packed =
      std::string_view(head->data).substr(old_name.end, values.end - old_name.end);
  const auto head_byte = [&](int i) { return static_cast<unsigned char>(values.head[i]); };
  // The values are checked twice: decoded field by field, then packed again with pack_points and
  // compared byte for byte. The second test shows that pack_points writes the very layout the
  // record has, which the patch below depends on. The order is start, length, start, start.
  const bool reads = old_name.text == kPartName && head_byte(0) == 0 && head_byte(4) == 8 &&
                     values.sync_point == Bytes(8, '\xff') &&
                     values.values[0].digits == decimal(kPartStart) &&
                     values.values[1].digits == decimal(kPartLength) &&
                     values.values[2].digits == decimal(kPartStart) &&
                     values.values[3].digits == decimal(kPartStart) &&
                     pack_points(0, kPartStart, kPartLength, kPartStart, kPartStart) == packed;
  if (!reads) {
    std::vector<std::string> read;
    for (const IntText& v : values.values) read.push_back(v.digits);
    throw ex::Refuse{std::string(kPartValues) + compat::hex(values.head) + " [" +
                     compat::join(read, ", ") + "])"};
  }
  // Taken before head->data is replaced, because the tail and the old GUID are both needed after
  // that.
  const Bytes tail = head->data.substr(values.end);
  compat::refuse_unless(tail.size() == kPartTailLength, kPartTail);
  const Bytes old_guid = tail.substr(kPartTailLength - kGuidLength);
  // The first 39 tail bytes stay as stored and the new GUID takes the last 16. The start c is
  // written three times, as in the template, and kind takes the place of the template's 0.
  head->data = pack_pt_string(name) + pack_points(kind, c, d, c, c) + tail.substr(0, kKeptTail) +
               Bytes(guid);

  Node* run = p[1];
  // Finding the same GUID at 23 proves that this run belongs to the 0x2628 before it and that the
  // offset is right, before anything is overwritten there.
  compat::refuse_unless(
      run->data.size() == kGuidRunLength && run->data.compare(kGuidAt, kGuidLength, old_guid) == 0,
      kPartRun);
  // The file number replaces bytes 0 to 3 and bytes 4 to 22 stay. With a GUID of 16 bytes the
  // length is unchanged: 4 + 19 + 16 + 9 = 48.
  run->data = compat::pack_u32_le(file_number) + run->data.substr(4, kGuidAt - 4) + Bytes(guid) +
              run->data.substr(kGuidAt + kGuidLength);

  Node* last = p[3];
  // The length is tested first, so the tag at 79 and the byte at 95 lie inside the run when they
  // are read.
  compat::refuse_unless(last->data.size() == kLastRunLength &&
                            last->data.compare(kIdTagAt, kIdTag.size(), kIdTag) == 0 &&
                            last->data[kClipIdEnd] == 1,
                        kPartLastRun);
  // Only the id and the file number change. A clip_id of 12 bytes keeps the length: 83 + 12 + 1 +
  // 4 + 4 = 104; another length would shift the file number from 96.
  last->data = last->data.substr(0, kClipIdAt) + Bytes(clip_id) + last->data.substr(kClipIdEnd, 1) +
               compat::pack_u32_le(file_number) + last->data.substr(kFileNumberAt + 4);

  // The whole part is searched as written, with the 0x4403 block that is not patched here, so a
  // copy of the old name or GUID in any place stops the part from being used.
  const Bytes written = ptxtree::serialize_block(*part);
  // A new clip may itself be called "Part A"; its name then stands in the bytes rightly, so the
  // name test is left out. The GUID test has no such exception: passing the template's own GUID is
  // refused.
  const bool name_left =
      name != kPartName && written.find(pack_pt_string(kPartName)) != Bytes::npos;
  compat::refuse_unless(written.find(old_guid) == Bytes::npos && !name_left, kPartLeft);
  return part;
}

Node* Tree::clip_part_template(std::string_view name, std::uint64_t c, std::uint64_t d,
                               std::uint32_t file_number, std::string_view guid,
                               std::string_view clip_id, std::uint8_t kind) {
  return ptxtree_detail::clip_part(*this, templates::clip_part[0], name, c, d, file_number, guid,
                                   clip_id, kind);
}

Node* ptxtree_detail::clip_place(Tree& tree, const TemplateRecord& record, std::uint64_t sample) {
  Node* place = tree.template_block(record, "0x1050");
  const Parts& p = place->parts;
  compat::refuse_unless(p.size() == 2 && p[0]->is_block() && p[0]->ctype == 0x104f &&
                            !p[1]->is_block() && p[1]->data == kPlaceTail,
                        kPlaceShape);
  Node* run = ptxtree::run_at(*p[0], 0, "template 0x104f");
  Bytes& b = run->data;
  // Fifteen zero bytes cover the clip number and the position, and the 3 right after them fixes
  // where the position ends. The length is tested first, so the reads stay inside the run.
  const bool clip0_at_0 = b.size() == kPlaceRunLength &&
                          std::all_of(b.begin(), b.begin() + 15, [](char ch) { return ch == 0; }) &&
                          b[15] == 3;
  compat::refuse_unless(clip0_at_0, kPlaceRun);
  // Eight bytes replace eight, so the run stays at 35. Sample 48000 (0xbb80) is written as 80 bb
  // and six zeros at bytes 7 to 14. Clip 0 is left as it stands.
  b.replace(kSampleAt, kSampleEnd - kSampleAt, compat::pack_u64_le(sample));
  return place;
}

Node* Tree::clip_place_template(std::uint64_t sample) {
  return ptxtree_detail::clip_place(*this, templates::clip_file[2], sample);
}

// ---------------------------------------------------------------------------------------------
// Sends and outputs.

Node* ptxtree_detail::send_slot(Tree& tree, const TemplateRecord& record, std::uint64_t path_number,
                                std::string_view path_id, std::string_view path_name) {
  const Bytes bytes = ptxtree::template_bytes(record, "send slot");
  // The wanted type is given here as a constant, not taken from the record's content_id as in
  // template_block.
  Node* slot = tree.block_from_bytes(bytes, 0x260d);
  const std::vector<Node*> blocks = ptxtree::child_blocks(*slot);
  compat::refuse_unless(
      ids_of(blocks) == ids_of(std::vector<std::int32_t>(std::begin(kSendIds), std::end(kSendIds))),
      kSendShape);
  // Index 1 is the 0x260e, as the comparison with kSendIds has just proved.
  Node* path = blocks[1];
  compat::refuse_unless(path->parts.size() == 1 && !path->parts[0]->is_block(), kSendPathBlocks);
  Bytes& run = path->parts[0]->data;
  // The size test comes first so that the fields up to the name's length word can be read: number
  // at 0, flags at 2 to 7, id at 8 to 19, sixteen zeros at 20 to 35, length at 36.
  bool reads =
      run.size() >= kSendNameAt + 4 && compat::struct_unpack_u16_le(run, 0) == kSendPathNumber &&
      run.compare(2, kSendFlags.size(), kSendFlags) == 0 &&
      run.compare(8, kIdHead.size(), kIdHead) == 0 && run.compare(20, 16, Bytes(16, '\0')) == 0;
  // The text must fill exactly what lies between its length word and the last 19 bytes. For "Side
  // Chain" the run has 69 bytes, and 69 - 36 - 4 - 19 = 10 is the count.
  if (reads) {
    const std::uint64_t count = compat::read_u32_le(run.data() + kSendNameAt);
    reads = run.size() - kSendNameAt - 4 - kSendAfterName == count &&
            run.compare(kSendNameAt + 4, count, kSendPathName) == 0;
  }
  compat::refuse_unless(reads, kSendPath);
  const Bytes after = run.substr(run.size() - kSendAfterName);
  // The flags and the sixteen zeros are carried over. With a 12-byte path_id the name starts at 2
  // + 6 + 12 + 16 = 36 again, and only its own length moves the 19 bytes after it.
  run = compat::struct_pack_u16_le(path_number) + run.substr(2, 6) + Bytes(path_id) +
        run.substr(20, 16) + pack_pt_string(path_name) + after;
  return slot;
}

Node* Tree::send_slot_template(std::uint64_t path_number, std::string_view path_id,
                               std::string_view path_name) {
  return ptxtree_detail::send_slot(*this, templates::send_slots[0], path_number, path_id,
                                   path_name);
}

Node* ptxtree_detail::output_aux(Tree& tree, std::string_view hex, const BigInt& number,
                                 std::string_view id12, std::string_view track_id,
                                 std::string_view plugin_name) {
  Node* path = tree.block_from_bytes(compat::unhex(hex), 0x1021);
  const Parts& p = path->parts;
  // The order of the tests matters: the count guards p[0] to p[2], and the test for empty parts
  // guards parts[0] of the 0x1059.
  const bool shape = p.size() == 3 && !p[0]->is_block() && p[1]->is_block() &&
                     p[1]->ctype == 0x1059 && !p[1]->parts.empty() && !p[1]->parts[0]->is_block() &&
                     p[1]->parts[0]->data.find(kBreakTweaker) != Bytes::npos && !p[2]->is_block();
  compat::refuse_unless(shape, kAuxShape);
  // The track id is written at the start of its run with no length before it, so another size
  // would move the plugin name that follows.
  compat::refuse_unless(track_id.size() == kTrackIdLength, kTrackId);
  const Bytes name = pack_pt_string("Aux " + number.to_decimal());
  // Each aux path takes two consecutive channels, 2n - 1 and 2n: number 3 is named "Aux 3" and
  // gets channels 5 and 6.
  const BigInt twice = number + number;
  const Bytes channels = pack_u16(twice - BigInt::from_u64(1)) + pack_u16(twice);
  const Bytes two = compat::pack_u32_le(2);
  // The three runs are written whole, so of the template only the block structure remains. The
  // name stands twice in the first run and once in the last, and the channel pair once in each;
  // they must agree, which is why each is packed once above.
  p[0]->data = Bytes("\x06\x01", 2) + name + two + channels + Bytes("\xff\xff", 2) +
               Bytes("\x01\0\0\0\0", 5) + Bytes(id12) + Bytes("\0\0\0\xff\xff\0", 6) + name +
               Bytes("\x01\0\x01", 3);
  p[1]->parts[0]->data = Bytes(track_id) + pack_pt_string(plugin_name);
  p[2]->data = Bytes("\x01\0\0\0\0\x01\0\0\0\0\x01\0\0\0\0", 15) + name + Bytes(1, '\x01') + two +
               channels + Bytes("\xfe\xff", 2) + Bytes(17, '\0') + Bytes(8, '\xff');
  return path;
}

Node* Tree::output_aux_template(const BigInt& number, std::string_view id12,
                                std::string_view track_id, std::string_view plugin_name) {
  return ptxtree_detail::output_aux(*this, templates::output_aux_hex, number, id12, track_id,
                                    plugin_name);
}

std::vector<Node*> Tree::output_aux_templates(const std::vector<BigInt>& numbers,
                                              const std::map<BigInt, Bytes>& ids,
                                              std::string_view track_id,
                                              std::string_view plugin_name) {
  std::vector<Node*> out;
  // The result follows the order of numbers, not of the map, and a number given twice yields two
  // separate blocks.
  for (const BigInt& n : numbers) {
    auto it = ids.find(n);
    // A number without an id ends the step here. Blocks made for earlier numbers are not yet
    // linked to anything by this function.
    if (it == ids.end()) compat::crash(kKeyError + n.to_decimal());
    out.push_back(output_aux_template(n, it->second, track_id, plugin_name));
  }
  return out;
}

Node* ptxtree_detail::midi_in_entry(Tree& tree, std::string_view hex, std::string_view port_name,
                                    std::uint64_t port_number, std::string_view id) {
  Node* entry = tree.block_from_bytes(compat::unhex(hex), 0x2005);
  // The blocks are nested, so each search starts in the block found before: 0x2005 holds 0x2006,
  // then 0x2086, 0x208c and 0x2097 innermost.
  Node* port = ptxtree::first_child_with_id(*entry, 0x2006);
  Node* input = ptxtree::first_child_with_id(*port, 0x2086);
  Node* source = ptxtree::first_child_with_id(*input, 0x208c);
  Node* number = ptxtree::first_child_with_id(*source, 0x2097);
  const Bytes name = pack_pt_string(port_name);
  // The port name stands in three runs, each with its own bytes around it, so all three must be
  // written together. The first run of each block is replaced whole.
  ptxtree::raw_data(*ptxtree::first_run(*port)) = Bytes("\xff\xff", 2) + name + Bytes(1, '\0');
  ptxtree::raw_data(*ptxtree::first_run(*input)) = Bytes(1, '\0') + name + Bytes(4, '\0');
  ptxtree::raw_data(*ptxtree::first_run(*source)) = Bytes(2, '\0') + name + Bytes(1, '\x01');
  // The innermost run holds no name: a 1, the port number as a little-endian u16, ten zeros and
  // the id, which therefore starts at byte 13.
  ptxtree::raw_data(*ptxtree::first_run(*number)) =
      Bytes(1, '\x01') + compat::struct_pack_u16_le(port_number) + Bytes(10, '\0') + Bytes(id);
  return entry;
}

Node* Tree::midi_in_entry_template(std::string_view port_name, std::uint64_t port_number,
                                   std::string_view id) {
  return ptxtree_detail::midi_in_entry(*this, templates::midi_in_entry_hex, port_name, port_number,
                                       id);
}

// ---------------------------------------------------------------------------------------------
// ARA.

Node* ptxtree_detail::melodyne(Tree& tree, std::span<const TemplateRecord> table,
                               std::size_t index) {
  const TemplateRecord& r = record_at(table, index);
  // As in track_block, the try covers the digest check alone, so a refusal for a block of the
  // wrong shape passes through unchanged.
  std::string bytes;
  try {
    bytes = ptxtree::template_bytes(r, "");
  } catch (const ex::Refuse&) {
    throw ex::Refuse{compat::format(kMelodyneDamaged, r.content_id)};
  }
  return tree.block_from_bytes(bytes, static_cast<std::int32_t>(r.content_id));
}

Node* Tree::melodyne_template(std::size_t index, bool spectralayers) {
  // The index counts within the table chosen by the flag, so the same index names different
  // records in the two tables.
  return ptxtree_detail::melodyne(
      *this, spectralayers ? templates::spectralayers : templates::melodyne, index);
}

}  // namespace korrin
