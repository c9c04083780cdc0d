// The generator of the empty-session templates: the blocks of a session with no track, the
// offset index that names them, and the checks every template passes before it is written.
#include "empty_sessions_gen.h"

#include <cstdint>
#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <map>
#include <set>
#include <stdexcept>
#include <utility>
#include <vector>

#include "media/ptx_addara.h"
#include "routing/ptx_addbus.h"
#include "routing/ptx_setfolder.h"
#include "tracks/ptx_addaux.h"
#include "tracks/ptx_reorder.h"
#include "tracks/ptx_addtracks.h"
#include "session/ptx_clipindex.h"
#include "media/ptx_addvideo.h"
#include "runtime/ptx_compat.h"
#include "driver/ptx_conversion.h"
#include "driver/ptx_sessionpaths.h"
#include "session/ptx_ptxtree.h"
#include "session/ptx_sessread.h"
#include "session/ptx_sessionview.h"
#include "runtime/ptx_sysutil.h"
#include "session/ptx_tracklist.h"

namespace korrin::empty_sessions_gen {

namespace {

using compat::format;

// ---------------------------------------------------------------------------------------------
// Byte forms.

Bytes le16(std::uint32_t v) { return compat::pack_uint_le(v, 2); }
Bytes le32(std::uint32_t v) { return compat::pack_u32_le(v); }
Bytes pt(std::string_view text) {
  return le32(static_cast<std::uint32_t>(text.size())) + Bytes(text);
}
Bytes zeros(std::size_t n) { return Bytes(n, '\0'); }

// A block: 'Z', block type, size (2 + body), content id, then the parts' bytes.
Bytes block(std::uint16_t btype, std::uint16_t ctype, const std::vector<Bytes>& parts) {
  Bytes body;
  for (const Bytes& p : parts) body += p;
  return "Z" + le16(btype) + le32(static_cast<std::uint32_t>(body.size() + 2)) + le16(ctype) + body;
}

// A string list: a count and each part as a Pro Tools string.
Bytes string_list(const std::vector<std::string>& parts) {
  Bytes out = le32(static_cast<std::uint32_t>(parts.size()));
  for (const std::string& p : parts) out += pt(p);
  return out;
}

[[noreturn]] void fail(const std::string& what) { throw std::runtime_error(what); }

// ---------------------------------------------------------------------------------------------
// The source session.

constexpr std::size_t kHeaderSize = 20;
constexpr std::size_t kBlockHeader = 9;  // 'Z', block type, size, content id

class Source {
 public:
  explicit Source(std::string_view stored) {
    std::string reason;
    if (!ptxtree::load(Bytes(stored), plain_, tree_, reason))
      fail("the source session does not load: " + reason);
  }
  Bytes header() const { return plain_.substr(0, kHeaderSize); }
  // The whole top-level block of the content id, header included.
  Bytes block(std::int32_t ctype) const {
    const Node* found = nullptr;
    for (const Node* part : tree_.parts)
      if (part->is_block() && part->ctype == ctype) {
        if (found != nullptr) fail(format("the source holds two top-level 0x%04lx", ctype));
        found = part;
      }
    if (found == nullptr) fail(format("the source holds no top-level 0x%04lx", ctype));
    return plain_.substr(static_cast<std::size_t>(found->offset), found->size + 7);
  }
  Bytes body(std::int32_t ctype) const { return block(ctype).substr(kBlockHeader); }
  // The top-level blocks in the source's order, the pointer block left out.
  std::vector<const Node*> tops() const {
    std::vector<const Node*> out;
    for (const Node* part : tree_.parts)
      if (part->is_block() && part->ctype >= 0) out.push_back(part);
    return out;
  }
  Bytes bytes_of(const Node& top) const {
    return plain_.substr(static_cast<std::size_t>(top.offset), top.size + 7);
  }
  const Tree& tree() const { return tree_; }

 private:
  Bytes plain_;
  Tree tree_;
};

// Checks that the source holds the bytes expected at the offset, so that a cut never lands on
// another field than the one it was measured on.
void expect_at(const Bytes& bytes, std::size_t at, std::string_view want, const char* what) {
  if (bytes.size() < at + want.size() || bytes.compare(at, want.size(), want) != 0)
    fail(std::string("the source's ") + what + " is not of the form measured");
}

// ---------------------------------------------------------------------------------------------
// What every template says about itself.

// The folder the templates' own folders stand in, as every folder list of the session names it:
// the Mac way, from the startup disk down, as the public-domain session (saved on a Mac, as its
// version record says) names its folders. Each template's own folder bears its name.
const std::vector<std::string> kTemplatesParent = {"Macintosh HD", "Users", "Shared"};
// The 16-letter last part of the save history's folder list, by which the session folder
// reader and the session folder step know the list.
constexpr const char* kHistoryWord = "SessionTemplates";
constexpr const char* kBounceFolder = "Bounced Files";
// The I/O settings file the rate block names is the session folder step's: the Mac way, as the
// folders are, in a list of the length that puts the Pan Depth byte at +109 of a 118-byte run
// (the step names it the Windows way in a session whose folders it names so).
constexpr std::size_t kRateRunLength = 118;
constexpr std::size_t kPanDepthAt = 109;
constexpr std::uint8_t kPanDepth3dB = 2;  // -3.0 dB, the index of "3.0"
constexpr int kStereoBuses = 13;
// The template's output path, every new track's main output.
constexpr const char* kOutputPath = "Out 1-2";

// The template's name without ".ptx".
std::string stem_of(std::uint32_t rate) {
  const std::string name = session_template_name(rate);
  return name.substr(0, name.size() - 4);
}

// The template's own folder: the folder the templates stand in, then its name.
std::vector<std::string> folder_of(const std::string& stem) {
  std::vector<std::string> folder = kTemplatesParent;
  folder.push_back(stem);
  return folder;
}

std::vector<std::string> plus(std::vector<std::string> parts, const std::string& last) {
  parts.push_back(last);
  return parts;
}

// ---------------------------------------------------------------------------------------------
// Blocks cut from the source with fields written in.

// The save history: the source's block with its folder list and file name replaced by the
// template's folder, the 16-letter word and the template's file name. The save id before it is
// the source's, so a new track's ids count on from it.
constexpr std::size_t kHistoryListAt = 101;
constexpr std::size_t kHistoryNameEnd = 203;
Bytes save_history(const Source& source, const std::string& stem) {
  const Bytes body = source.body(0x2067);
  expect_at(body, 0, Bytes("\0\0\0\0\x2a\0\0\0", 8), "save history (0x2067) save id");
  expect_at(body, kHistoryListAt, Bytes("\x05\0\0\0\x0c\0\0\0Macintosh HD", 20),
            "save history (0x2067) folder list");
  expect_at(body, kHistoryNameEnd - 28, pt("Fool Me - Evan Heise.ptx"),
            "save history (0x2067) file name");
  const Bytes list = string_list(plus(folder_of(stem), kHistoryWord)) + pt(stem + ".ptx");
  return block(10, 0x2067, {body.substr(0, kHistoryListAt) + list + body.substr(kHistoryNameEnd)});
}

// The bounce settings: the source's block at the rate, with the empty folder list before the
// bounce name replaced by the "Bounced Files" folder in the template's folder and the name by
// the template's.
constexpr std::size_t kBounceRateAt = 6;
constexpr std::size_t kBounceListAt = 42;
Bytes bounce_settings(const Source& source, const std::string& stem, std::uint32_t rate) {
  Bytes body = source.body(0x204b);
  expect_at(body, kBounceRateAt, le32(48000), "bounce settings (0x204b) rate");
  expect_at(body, kBounceListAt, zeros(4) + pt("Fool Me - Evan Heise"),
            "bounce settings (0x204b) folder and name");
  body.replace(kBounceRateAt, 4, le32(rate));
  const std::size_t name_end = kBounceListAt + 4 + 4 + 20;
  const Bytes list = string_list(plus(folder_of(stem), kBounceFolder)) + pt(stem);
  return block(0x14, 0x204b, {body.substr(0, kBounceListAt) + list + body.substr(name_end)});
}

// The rate and I/O settings: the sample rate, the I/O settings file, the Pan Depth and the
// recording format after the path. The source records at 32-bit float (+7 and +8 of the tail
// set, +9 the bit count 32); the templates record at 24-bit, as the 24-bit sessions of the
// fixtures hold it (+7 and +8 clear, +9 the bit count 24), so that a session made from them
// says the bit depth its name and its audio copies have. The other bytes are the source's.
constexpr std::size_t kRatePrefixEnd = 12;
constexpr std::size_t kRateTail = 15;
constexpr std::size_t kTailFloatAt = 7;   // set for 32-bit float
constexpr std::size_t kTailFloatAt2 = 8;  // set for 32-bit float too
constexpr std::size_t kTailBitsAt = 9;    // the bit count
constexpr char kTemplateBits = 24;
Bytes rate_block(const Source& source, std::uint32_t rate) {
  const Bytes body = source.body(0x1028);
  expect_at(body, 0, Bytes("\x03\x18", 2) + le32(48000), "rate block (0x1028) rate");
  expect_at(body, kRatePrefixEnd, le32(8), "rate block (0x1028) path");
  Bytes tail = body.substr(body.size() - kRateTail);
  expect_at(tail, kTailFloatAt, Bytes("\x01\x01\x20", 3), "rate block (0x1028) recording format");
  tail[kTailFloatAt] = '\0';
  tail[kTailFloatAt2] = '\0';
  tail[kTailBitsAt] = kTemplateBits;
  const Bytes run = Bytes("\x03\x18", 2) + le32(rate) + body.substr(6, kRatePrefixEnd - 6) +
                    string_list(sessionpaths::io_settings_file(false)) + tail;
  if (run.size() != kRateRunLength || static_cast<std::uint8_t>(run[kPanDepthAt]) != kPanDepth3dB)
    fail("the rate block does not come out as 118 bytes with the Pan Depth at +109");
  return block(10, 0x1028, {run});
}

// Path and bus ids: the four bytes 2a 00 00 00 and eight more.
constexpr std::size_t kIdLength = 12;
const Bytes kIdKind("\x2a\0\0\0", 4);

// The places of the ids in the bytes, from the byte given on.
std::vector<std::size_t> id_places(const Bytes& bytes, std::size_t from) {
  std::vector<std::size_t> at;
  for (std::size_t i = bytes.find(kIdKind, from); i != Bytes::npos && i + kIdLength <= bytes.size();
       i = bytes.find(kIdKind, i + kIdLength))
    at.push_back(i);
  return at;
}

// The first id of the first run of the first child block of the content id whose run begins
// with the byte given (any byte when none is given).
Bytes first_id_below(const Source& source, std::int32_t top, std::int32_t ctype, int first_byte) {
  for (const Node* t : source.tops()) {
    if (t->ctype != top) continue;
    for (const Node* child : ptxtree::children_with_id(*t, ctype)) {
      if (child->parts.empty() || child->parts[0]->is_block()) continue;
      const Bytes& run = child->parts[0]->data;
      if (first_byte >= 0 && (run.empty() || static_cast<std::uint8_t>(run[0]) != first_byte))
        continue;
      const std::vector<std::size_t> at = id_places(run, 0);
      if (!at.empty()) return run.substr(at.front(), kIdLength);
    }
  }
  fail(format("the source's 0x%04lx holds no 0x%04lx of the form measured", top, ctype));
}

// The output settings' list of places, after the ids' header (four bytes 0xff and a first list
// of 11 unused places): a count of 11 and as many 16-bit places, 0xffff for none. Every real
// session holds two, the place its tracks' main outputs name beside the main output bus's id.
constexpr std::size_t kOutputPlacesAt = kBlockHeader + 30;
constexpr std::uint32_t kOutputPlaceSlots = 11;
constexpr std::uint32_t kNoPlace = 0xffff;

// The session's output settings 0x2033: the source's block, which names its output path (the
// source's one output path, "MacBook Pro Speakers 1-2") four times and its main output bus (the
// first entry of its bus table, "MAIN OUTPUT") twice, with both made the template's output path
// "Out 1-2". A template names the source's paths nowhere else, and it holds no output bus: its
// bus table holds the internal buses the bus editor reads, one per bus path of its I/O setup,
// and every new track's main output is that path itself, so it stands in both places. The two
// places the source's list holds (its main output bus's) become the place of "Out 1-2" among
// the template's paths, the place a new track's main output names beside its id.
Bytes output_settings(const Source& source, const Bytes& output_id, std::uint32_t output_place) {
  const Bytes output_path = first_id_below(source, 0x1022, 0x1021, 1);  // kind 1, an output
  const Bytes main_bus = first_id_below(source, 0x2603, 0x2602, -1);
  Bytes b = source.block(0x2033);
  std::size_t paths = 0, buses = 0;
  for (std::size_t at : id_places(b, kBlockHeader)) {
    const Bytes id = b.substr(at, kIdLength);
    paths += id == output_path ? 1 : 0;
    buses += id == main_bus ? 1 : 0;
    b.replace(at, kIdLength, output_id);
  }
  if (paths != 4 || buses != 2 || paths + buses != id_places(b, kBlockHeader).size())
    fail("the source's output settings (0x2033) do not name its output path four times and its "
         "main output bus twice");
  expect_at(b, kOutputPlacesAt, le32(kOutputPlaceSlots), "output settings (0x2033) places");
  std::size_t placed = 0;
  for (std::uint32_t slot = 0; slot < kOutputPlaceSlots; ++slot) {
    const std::size_t at = kOutputPlacesAt + 4 + 2 * slot;
    if (compat::struct_unpack_u16_le(b, at) == kNoPlace) continue;
    b.replace(at, 2, le16(output_place));
    ++placed;
  }
  if (placed != 2) fail("the source's output settings (0x2033) do not hold two places");
  return b;
}

// The session's video format: the source's 0x2032 holding its one 0x270a, a session that never
// held a video. The video track step writes the video's size and rate into it.
Bytes video_format(const Source& source) {
  const Bytes b = source.block(0x2032);
  expect_at(b, kBlockHeader, Bytes("Z\x0e\0", 3), "video format (0x2032 > 0x270a)");
  return b;
}

// A list of the source in its empty form: the count 0 in its first part and, in the video file
// list 0x1006, an empty path tree 0x103a after it; nothing else (parts counted by the caller).
// The clip-gain list 0x2637 and the playlist serial list 0x202d are taken so too: the clip
// attribute step appends gain entries to the one, the alternate playlist step serials to the
// other; they stand where the real sessions keep them (after the timecode setup, after the
// bounce settings) and are listed by themselves in the index, as there. The fade list 0x2630
// is taken so too: the fade step appends its fade records to it; every real session holds it
// (block type 1, a count of 0 when it has no fade) right before the clip list 0x262e, listed
// by itself in the index. The folder tree 0x210c is taken so too: every real session holds it
// (block type 1, the count 0 when it has no routing folder) right before the 0x2107, listed by
// itself in the index; the routing folder editor fills it.
Bytes empty_list(const Source& source, std::int32_t ctype, std::size_t parts) {
  const Bytes b = source.block(ctype);
  const Bytes empty_tree = block(1, 0x103a, {le32(0)});
  const Bytes want = parts == 1 ? le32(0) : le32(0) + empty_tree;
  if (b.substr(kBlockHeader) != want)
    fail(format("the source's 0x%04lx is not the empty form", ctype));
  return b;
}

// ---------------------------------------------------------------------------------------------
// Synthesised blocks: the empty track lists in the forms the readers were taught.

// The track name list of no track: the header, the count 0 twice and the media run, the
// 0x2716 after it, the source's 0x4422 (its 0x4421 formats) and 0x4420 that every real session
// ends the list with, and the 0x251b holding the five 0x251c whose first says "no marker".
Bytes name_list(const Source& source) {
  const Node* names = nullptr;
  for (const Node* top : source.tops())
    if (top->ctype == 0x2519) names = top;
  if (names == nullptr) fail("the source holds no top-level 0x2519");
  const Parts& parts = names->parts;
  const std::size_t n = parts.size();
  const auto is = [&](std::size_t i, std::int32_t ctype) {
    return parts[i]->is_block() && parts[i]->ctype == ctype;
  };
  if (n < 3 || !is(n - 3, 0x2716) || !is(n - 2, 0x4422) || !is(n - 1, 0x4420) ||
      ptxtree::children_with_id(*parts[n - 2], 0x4421).empty())
    fail("the source's name list (0x2519) does not end in 0x2716, 0x4422 holding 0x4421, 0x4420");
  const Bytes media = Bytes("\x01\x01\x20\0\x01\0\0\0\x20\0\x02\0\0\0\x01\0\x02\0", 18);
  const Bytes run =
      le32(1) + zeros(6) + le32(2) + Bytes("\x01\0\x02\0", 4) + le32(0) + le32(0) + media;
  std::vector<Bytes> marks;
  for (std::uint32_t i = 0; i < 5; ++i)
    marks.push_back(block(1, 0x251c, {Bytes(1, static_cast<char>(i)) + zeros(10)}));
  return block(7, 0x2519,
               {run, block(1, 0x2716, {zeros(4)}), source.bytes_of(*parts[n - 2]),
                source.bytes_of(*parts[n - 1]), block(1, 0x251b, marks)});
}

// The file list of no audio file: the count, the empty path tree, the second count and the second
// (always empty) path tree, the layout the file steps were taught. That is the layout of a later
// Pro Tools than the public-domain session's (whose list holds one path tree, under block type
// 2): it is written under the block type that version gives it, 3, never under the earlier one.
constexpr std::uint16_t kFileListType = 3;
Bytes file_list() {
  const Bytes empty_tree = block(1, 0x103a, {le32(0)});
  return block(kFileListType, 0x1004, {le32(0), empty_tree, le32(0), empty_tree});
}

// The group list of no track: <ALL> twice, each copy after its count, in the form the public-
// domain session keeps: the name, 02, the number 0xffffffff, two bytes, no member, fe ff, the
// attribute bits of volume, mute and automation mode, a zero u32, no VCA master (ffff), and the
// 62 attribute flag bytes with those three attributes set (bytes 0, 1 and 8).
Bytes groups() {
  const Bytes all = pt("<ALL>") + Bytes("\x02\xff\xff\xff\xff\0\0", 7) + le32(0) +
                    Bytes("\xfe\xff\x10\x80\x01\0", 6) + le32(0) + Bytes("\xff\xff", 2);
  Bytes flags = zeros(62);
  flags[0] = flags[1] = flags[8] = 1;
  const auto group = [&] { return block(5, 0x202a, {all, block(4, 0x258e, {flags})}); };
  return block(4, 0x202b, {le32(1), group(), le32(1), group(), zeros(2)});
}

// Whether the block's parts are of the content ids given, in order, a run written -1.
bool parts_are(const Node& b, std::initializer_list<std::int32_t> ids) {
  if (b.parts.size() != ids.size()) return false;
  std::size_t i = 0;
  for (std::int32_t id : ids) {
    const Node* part = b.parts[i++];
    if (id < 0 ? part->is_block() : !part->is_block() || part->ctype != id) return false;
  }
  return true;
}

// The track reference list: the public-domain session's 0x2587 as Pro Tools wrote it (0x2551
// with its view run, the 0x258b holding 0x2552, 0x2553, 0x2501 and 0x258a, then a second 0x2553
// between two runs), emptied of its song: its 0x258a keeps its 0x2581 and no 0x2589. Two parts
// stay in the form the track steps read and clear: the 0x258a of no track ends in 12 zero bytes
// (the count 0 and the 8 bytes a new track's 0x2589 goes before), and the 0x2553 below 0x258b
// ends in 00 00 72 00 00 00, the six bytes of a session that never held a track, which a save
// after the first new track clears (the public-domain session ends it in a longer run).
Bytes track_refs(const Source& source) {
  const Node* top = nullptr;
  for (const Node* t : source.tops())
    if (t->ctype == 0x2587) top = t;
  const Node* view = top != nullptr && parts_are(*top, {0x2551}) ? top->parts[0] : nullptr;
  if (view == nullptr || view->btype != 3 || !parts_are(*view, {-1, 0x258b, -1, 0x2553, -1}))
    fail("the source's track references (0x2587 > 0x2551) are not of the form measured");
  const Node& refs = *view->parts[1];
  if (!parts_are(refs, {0x2552, 0x2553, 0x2501, 0x258a}))
    fail("the source's 0x258b does not hold 0x2552, 0x2553, 0x2501, 0x258a");
  const Node& last = *refs.parts[1];
  if (!parts_are(last, {-1, 0x258c, -1}))
    fail("the source's 0x258b > 0x2553 is not a run, 0x258c and a run");
  const Node& list = *refs.parts[3];
  if (list.parts.size() < 2 || !list.parts[0]->is_block() || list.parts[0]->ctype != 0x2581 ||
      list.parts[1]->is_block() || list.parts[1]->data.size() != 4)
    fail("the source's 0x258a does not begin with 0x2581 and its count");
  for (std::size_t i = 2; i < list.parts.size(); ++i)
    if (!list.parts[i]->is_block() || list.parts[i]->ctype != 0x2589)
      fail("the source's 0x258a holds more than its track references");
  const auto type = [](const Node& b) { return static_cast<std::uint16_t>(b.btype); };
  const Bytes emptied_last = block(type(last), 0x2553,
                                   {last.parts[0]->data, source.bytes_of(*last.parts[1]),
                                    Bytes("\0\0\x72\0\0\0", 6)});
  const Bytes emptied_list =
      block(type(list), 0x258a, {source.bytes_of(*list.parts[0]), zeros(12)});
  const Bytes emptied_refs =
      block(type(refs), 0x258b, {source.bytes_of(*refs.parts[0]), emptied_last,
                                 source.bytes_of(*refs.parts[2]), emptied_list});
  return block(type(*top), 0x2587,
               {block(type(*view), 0x2551,
                      {view->parts[0]->data, emptied_refs, view->parts[2]->data,
                       source.bytes_of(*view->parts[3]), view->parts[4]->data})});
}

std::pair<Bytes, Bytes> first_block(const Bytes& body, const char* what);

// The selection: the public-domain session's 0x2011 (the first part of its 0x201f), then one
// 108-byte run whose u32 at +48 is 5, an empty session's "no track selected"; the first track
// added leaves -1 there. The run is the form the track steps were taught, where the public-domain
// session holds a 16-byte run.
Bytes selection(const Source& source) {
  const auto [rect, rest] = first_block(source.body(0x201f), "selection (0x201f)");
  expect_at(rect, 7, le16(0x2011), "selection (0x201f > 0x2011)");
  if (rest.size() != 16) fail("the source's selection (0x201f) does not end in a 16-byte run");
  Bytes run = zeros(108);
  run.replace(48, 4, le32(5));
  return block(5, 0x201f, {rect, run});
}

// The plug-in type list of no type: the count 0 and no 0x1017, the form of a real session that
// lists none (TestPTX.ptx); the ARA records step and the Elastic Audio step append to it.
Bytes plugin_types() { return block(1, 0x1018, {le32(0)}); }

// The plug-in settings-file list in its empty form: block type 2, one 4-byte run holding the
// count 0, as the smallest real session holds it. It stands right after the video file list
// 0x1006, as in every real session, and is listed by itself in the index; the insert step adds
// the settings files that the inserts it writes name.
Bytes settings_files() { return block(2, 0x2027, {le32(0)}); }

// The ARA document holder in its empty form: one 24-byte run whose last u32, the number of
// documents, is 0; the ARA records step sets it to 1 and appends the document's chain. No
// session here was saved with one, so its first 20 bytes (kept by that step) are zeros, and its
// block type (1), its place (after the type list, as the 0x47xx block of the newest real session
// stands after its 0x1018) and its index entry (listed by itself, last in content id order) are
// those of the other top-level 0x4xxx blocks of the real sessions.
Bytes ara_document() { return block(1, 0x4820, {zeros(24)}); }

// ---------------------------------------------------------------------------------------------
// The I/O setup: stereo input and output paths with their mono sub-paths, and 13 stereo buses.

struct PathForm {
  std::uint8_t kind = 0;  // 0 input, 1 output, 2 bus
  std::string name;
  std::vector<std::uint16_t> channels;
  std::uint16_t parent = 0xffff;
};

Bytes path_record(const PathForm& p, const Bytes& id) {
  const std::uint8_t format = p.channels.size() == 2 ? 1 : 0;
  Bytes channels;
  for (std::uint16_t c : p.channels) channels += le16(c);
  const auto count = static_cast<std::uint32_t>(p.channels.size());
  Bytes d = zeros(18);
  d[0] = d[3] = d[13] = static_cast<char>(format);
  d[8] = 1;
  return Bytes(1, static_cast<char>(p.kind)) + Bytes(1, static_cast<char>(format)) + pt(p.name) +
         le32(count) + channels + le16(p.parent) + Bytes("\x01\0\0\0\0", 5) + id +
         Bytes("\0\0\0\xff\xff\0", 6) + pt(p.name) + d + pt(p.name) +
         Bytes(1, static_cast<char>(format)) + le32(count) + channels + Bytes("\xfe\xff", 2) +
         zeros(16) + zeros(1) + Bytes(8, '\xff');
}

std::vector<PathForm> io_paths() {
  std::vector<PathForm> paths;
  auto add_pair = [&](std::uint8_t kind, const std::string& stereo, const std::string& left,
                      const std::string& right, std::uint16_t first) {
    const auto place = static_cast<std::uint16_t>(paths.size());
    const auto second = static_cast<std::uint16_t>(first + 1);
    paths.push_back({kind, stereo, {first, second}, 0xffff});
    paths.push_back({kind, left, {first}, place});
    paths.push_back({kind, right, {second}, place});
  };
  add_pair(0, "In 1-2", "In 1", "In 2", 1);
  add_pair(1, kOutputPath, "Out 1", "Out 2", 1);
  for (int k = 1; k <= kStereoBuses; ++k) {
    const auto first = static_cast<std::uint16_t>(2 * k - 1);
    add_pair(2, format("Bus %ld-%ld", first, first + 1), format("Bus %ld", first),
             format("Bus %ld", first + 1), first);
  }
  return paths;
}

// The 12-byte ids of the paths: the save id's kind and session number, counted on from its
// counter, skipping every id that would hold the block marker.
std::vector<Bytes> path_ids(const Bytes& save_id, std::size_t count) {
  std::uint32_t counter = compat::read_u32_le(save_id.data() + 8);
  std::vector<Bytes> ids;
  while (ids.size() < count) {
    ++counter;
    const Bytes id = save_id.substr(0, 8) + le32(counter);
    if (id.find('Z') == Bytes::npos) ids.push_back(id);
  }
  return ids;
}

// The I/O setup lists its paths twice, the layout of a later Pro Tools than the public-domain
// session's (one list, under block type 2), and is written under that version's block type, 3.
// The four zero bytes after the second list are the form the routing editors were taught; that
// version ends the block with the second list.
constexpr std::uint16_t kIoSetupType = 3;
Bytes io_setup(const std::vector<PathForm>& paths, const std::vector<Bytes>& ids) {
  std::vector<Bytes> list;
  for (std::size_t i = 0; i < paths.size(); ++i)
    list.push_back(block(0x0b, 0x1021, {path_record(paths[i], ids[i])}));
  const auto p = static_cast<std::uint32_t>(paths.size());
  std::vector<Bytes> parts{le32(p)};
  parts.insert(parts.end(), list.begin(), list.end());
  parts.push_back(le32(0) + le32(p));
  parts.insert(parts.end(), list.begin(), list.end());
  parts.push_back(zeros(4));
  return block(kIoSetupType, 0x1022, parts);
}

// The bus table: one 0x2602 per bus path of the I/O setup (the 13 stereo buses and their mono
// sub-paths), in place order, each an internal bus that feeds no output (a 0x2601 of four zero
// bytes) in the form the bus editor reads and appends to. The entries' block type is that of
// the newest real session (GAM250, whose 19-byte entry tail the 28-byte tail begins with). It
// stands right before the I/O setup and is listed by itself in the index, as in every real
// session.
constexpr std::uint16_t kBusEntryType = 10;
Bytes bus_table(const std::vector<PathForm>& paths, const std::vector<Bytes>& ids) {
  std::vector<Bytes> parts{zeros(4)};
  for (std::size_t i = 0; i < paths.size(); ++i) {
    const PathForm& p = paths[i];
    if (p.kind != 2) continue;
    const std::int32_t format = p.channels.size() == 2 ? 1 : 0;
    const std::vector<std::int32_t> channels(p.channels.begin(), p.channels.end());
    const Bytes parent_id = p.parent == 0xffff ? zeros(12) : ids[p.parent];
    const Bytes head = addbus::bus_entry_head(format, p.name, channels, p.parent, ids[i], parent_id);
    parts.push_back(block(kBusEntryType, 0x2602,
                          {head, block(1, 0x2601, {zeros(4)}), addbus::bus_entry_tail(format)}));
  }
  parts[0] = le32(static_cast<std::uint32_t>(parts.size() - 1));
  return block(1, 0x2603, parts);
}

// ---------------------------------------------------------------------------------------------
// The offset index.

const Bytes kZ(5, '\0');             // the step text of a block listed by itself
const Bytes kT0("\x01\0\0\0\0", 5);  // the step text of a list of a whole kind (no track)

Node* top_level(const Tree& tree, std::int32_t ctype) {
  for (Node* part : tree.parts)
    if (part->is_block() && part->ctype == ctype) return part;
  fail(format("the template holds no top-level 0x%04lx", ctype));
}

Node* child(const Node& parent, std::int32_t ctype, std::size_t nth = 0) {
  const std::vector<Node*> found = ptxtree::children_with_id(parent, ctype);
  if (found.size() <= nth)
    fail(format("the template's 0x%04lx lacks its 0x%04lx", parent.ctype, ctype));
  return found[nth];
}

// The tempo and meter maps: the source's tempo track (0x2718 > 0x2619 "Tempo", its 0x2028
// and the 11-byte run after it) and meter track (0x2719 > 0x2619 "Meter" and its 0x2029), each
// followed by the top-level copy of its map, as the source holds them. The maps are the
// session's default, in the form the tempo step reads: one 120 BPM entry at tick 0 (with zeros
// where the source's entry holds other bytes) followed by the source's 17-byte tail, whose last
// 8 bytes are the session rate as a double; one 4/4 event at bar 1 with the quarter-note click.
constexpr std::uint64_t kTickOrigin = 1000000000000ULL;

Bytes f64_le(double v) {
  std::uint64_t bits = 0;
  std::memcpy(&bits, &v, sizeof v);
  return compat::pack_u64_le(bits);
}

// The first block of a body and what follows it.
std::pair<Bytes, Bytes> first_block(const Bytes& body, const char* what) {
  if (body.size() < kBlockHeader || body[0] != 'Z') fail(std::string("the source's ") + what + " is not of the form measured");
  const std::size_t length = compat::read_u32_le(body.data() + 3) + 7;
  if (length > body.size()) fail(std::string("the source's ") + what + " is not of the form measured");
  return {body.substr(0, length), body.substr(length)};
}

// The timecode setup: the source's 0x204d (25 frames from 0) at 30 frames from 0, the rate a
// project without a timecode of its own has, in both halves (rate code 7); the rest is the
// source's.
Bytes timecode_setup(const Source& source) {
  Bytes body = source.body(0x204d);
  if (body.size() < 29) fail("the source's timecode setup (0x204d) is not of the form measured");
  const std::size_t a = compat::read_u32_le(body.data() + 25);
  expect_at(body, 0, le32(2), "timecode setup (0x204d) base rate");
  expect_at(body, 29 + a, le32(2), "timecode setup (0x204d) full rate");
  body.replace(0, 4, le32(7));
  body.replace(29 + a, 4, le32(7));
  const Bytes whole = source.block(0x204d);
  const auto btype = static_cast<std::uint16_t>(static_cast<std::uint8_t>(whole[1]) |
                                                (static_cast<std::uint8_t>(whole[2]) << 8));
  return block(btype, 0x204d, {body});
}

std::vector<Bytes> tempo_and_meter(const Source& source, std::uint32_t rate) {
  const auto [tempo_name, tempo_rest] = first_block(source.body(0x2718), "tempo track (0x2718)");
  expect_at(tempo_name, 7, le16(0x2619), "tempo track (0x2718 > 0x2619)");
  const auto [tempo_block, after] = first_block(tempo_rest, "tempo track's map (0x2718 > 0x2028)");
  expect_at(tempo_block, 7, le16(0x2028), "tempo track's map (0x2718 > 0x2028)");
  if (after.size() != 11) fail("the source's tempo track (0x2718) does not end in an 11-byte run");
  const Bytes source_run = tempo_block.substr(kBlockHeader);
  constexpr std::size_t kTail = 17;
  if (source_run.size() != 93) fail("the source's tempo map (0x2028) is not one 93-byte entry");
  expect_at(source_run, source_run.size() - 8, f64_le(48000.0), "tempo map's rate (0x2028 tail)");
  const Bytes tail = source_run.substr(source_run.size() - kTail, kTail - 8) + f64_le(rate);
  const Bytes entry = zeros(4) + "Const" + Bytes("\x01\x00", 2) + le32(46) + "TMS" +
                      Bytes("\x01\x00", 2) + le32(20) + Bytes("\x00\x01", 2) + zeros(8) +
                      compat::pack_u64_le(kTickOrigin) + Bytes("\x00\x01", 2) + f64_le(120.0) +
                      le32(960000) + zeros(5);
  const Bytes tempo_run = Bytes("Tempo\x02\x00", 7) + le32(61 + 4) + le32(1) + entry + tail;

  const auto [meter_name, meter_rest] = first_block(source.body(0x2719), "meter track (0x2719)");
  expect_at(meter_name, 7, le16(0x2619), "meter track (0x2719 > 0x2619)");
  const Bytes meter_run = Bytes("Meter\x02\x00", 7) + le32(52 + 12) + le32(1) +
                          compat::pack_u64_le(kTickOrigin) + le32(1) + le32(4) + le32(4) +
                          le16(1) + le16(3) + le32(0) + le32(2) + le32(3) + le32(1) + le32(1) +
                          le32(0) + le32(0) + compat::pack_u64_le(kTickOrigin);
  return {block(2, 0x2718, {tempo_name, block(3, 0x2028, {tempo_run}), after}),
          block(3, 0x2028, {tempo_run}),
          block(1, 0x2719, {meter_name, block(1, 0x2029, {meter_run})}),
          block(1, 0x2029, {meter_run})};
}

IndexEntry entry(std::vector<IndexStep> steps, Node* named) {
  return IndexEntry{std::move(steps), {ptxtree::one_block_record(named)}};
}

// One entry per top-level block in content id order, the track lists under T(0); under the
// name list the seven entries that hang off the last track's number (0x251b, five 0x251c,
// 0x2716), which the first track added moves to its own.
IndexModel index_of(const Tree& tree) {
  struct Top {
    std::int32_t ctype;
    const Bytes* text;
  };
  const Top tops[] = {{0x0f3d, &kT0}, {0x1004, &kZ}, {0x1006, &kZ}, {0x1015, &kT0},
                      {0x1018, &kZ}, {0x1022, &kZ}, {0x1028, &kZ}, {0x1054, &kT0},
                      {0x1055, &kT0}, {0x1058, &kT0}, {0x2000, &kZ}, {0x2004, &kZ},
                      {0x201f, &kZ}, {0x2027, &kZ}, {0x202b, &kZ}, {0x202d, &kZ}, {0x2030, &kZ},
                      {0x2032, &kZ}, {0x2033, &kZ}, {0x204b, &kZ}, {0x204d, &kZ}, {0x2067, &kZ},
                      {0x20a2, &kZ}, {0x2107, &kZ}, {0x210c, &kZ}, {0x2519, &kT0}, {0x2587, &kZ},
                      {0x2603, &kZ}, {0x2624, &kT0}, {0x262a, &kZ}, {0x262e, &kZ}, {0x2630, &kZ},
                      {0x2634, &kZ}, {0x2637, &kZ}, {0x4820, &kZ}};
  IndexModel model;
  for (const Top& t : tops) {
    Node* b = top_level(tree, t.ctype);
    model.push_back(entry({make_index_step(t.ctype, nullptr, *t.text)}, b));
    if (t.ctype != 0x2519) continue;
    Node* marks = child(*b, 0x251b);
    const IndexStep list = make_index_step(0x2519, nullptr, kT0);
    model.push_back(entry({list, make_index_step(0x251b, b, kZ)}, marks));
    for (std::size_t i = 0; i < 5; ++i)
      model.push_back(
          entry({list, make_index_step(0x251b, b, kZ), make_index_step(0x251c, marks, kZ)},
                child(*marks, 0x251c, i)));
    model.push_back(entry({list, make_index_step(0x2716, b, kZ)}, child(*b, 0x2716)));
  }
  return model;
}

// ---------------------------------------------------------------------------------------------
// The checks of the result that no session reader here makes: the folder lists that the
// session folder step rewrites, found as it finds them, and the ids the output settings name.

void check_folders(const Bytes& stored, const std::string& stem) {
  using Paths = std::vector<std::pair<std::int32_t, Bytes>>;
  const std::string folder = compat::join(folder_of(stem), "\\");
  const Paths want = {{0x2067, folder + "\\" + kHistoryWord},
                      {0x204b, folder + "\\" + kBounceFolder}};
  if (sessionpaths::session_folder_paths(stored, {kTemplatesParent.front()}) != want)
    fail("the template's save history and bounce settings do not name its folder once each");
}

void check_output_settings(const Tree& tree) {
  Bytes output_id;
  for (const addbus::PathEntry& path : addbus::read_paths(tree))
    if (path.name == kOutputPath && path.kind == 1) output_id = path.path_id;
  const Node* settings = top_level(tree, 0x2033);
  std::size_t ids = 0;
  for (const Node* part : settings->parts) {
    if (part->is_block()) continue;
    for (std::size_t at : id_places(part->data, 0)) {
      if (output_id.empty() || part->data.compare(at, kIdLength, output_id) != 0)
        fail("the template's output settings (0x2033) name a path it does not hold");
      ++ids;
    }
  }
  if (ids != 6) fail("the template's output settings (0x2033) do not name its output path");
  // Its places are the one a new track's main output names beside that id: the path's place
  // among all the paths of the session.
  std::int64_t place = -1;
  for (const IoPathName& path : sessread::io_path_names(tree))
    if (path.id == output_id && place < 0) place = path.ordinal;
  const Bytes block = ptxtree::serialize_block(*settings);
  std::size_t places = 0;
  for (std::uint32_t slot = 0; slot < kOutputPlaceSlots; ++slot) {
    const std::uint16_t held = compat::struct_unpack_u16_le(block, kOutputPlacesAt + 4 + 2 * slot);
    if (held == kNoPlace) continue;
    if (held != place) fail("the template's output settings (0x2033) hold a place of another path");
    ++places;
  }
  if (places != 2) fail("the template's output settings (0x2033) do not hold two places");
}

// Loads the template as every step does and reads it with the session readers; any refusal is
// the generator's failure.
void check(const Bytes& stored, std::uint32_t rate) {
  try {
    Tree tree;
    Bytes plain;
    ptxtree::load_proven(tree, stored, plain);
    SessionView view;
    view.read(tree, plain, false, false);
    if (!view.tracks.empty()) fail("the template reads as holding tracks");
    if (view.stereo_paths.empty() || view.mono_paths.empty())
      fail("the template has no input paths");
    if (!sessread::session_tracks(stored, TrackListOptions{}).empty())
      fail("the template lists tracks");
    std::uint32_t read_rate = 0;
    std::string message;
    if (!sessread::session_rate(stored, read_rate, message) || read_rate != rate)
      fail("the template does not read at its rate: " + message);
    Bytes id1, id2;
    tree.alloc_ids(plain, id1, id2);
    if (view.session_folder != folder_of(stem_of(rate)))
      fail("the template does not read as a session in its own folder");
    check_folders(stored, stem_of(rate));
    check_output_settings(tree);
    // The ARA records step takes the empty document holder and the type list (the rest of it
    // needs ARA items), and the Elastic Audio step's type list is its count run and the counted
    // 0x1017 blocks, nothing else.
    addara::check_session(stored);
    // The first track of either width goes in as the clips element adds it, and the session
    // it makes is one the clip steps and the ARA records step take.
    for (std::int32_t width : {1, 2}) {
      addtracks::NewTrackReport report;
      const Bytes out = addtracks::add_track(stored, {"Audio 1", width}, width, 1, report);
      Tree with_track;
      Bytes with_track_plain;
      ptxtree::load_proven(with_track, out, with_track_plain);
      make_clip_index(with_track, with_track_plain);
      addara::check_session(out);
    }
    // The folder tree is the empty one the routing folder editor starts from: an aux track put
    // before an audio track becomes a routing folder holding it.
    {
      addtracks::NewTrackReport report;
      addaux::AuxTrackReport aux;
      std::vector<std::string> log;
      TrackListOptions options;
      const Bytes audio = addtracks::add_track(stored, {"Audio 1", 1}, 1, 1, report);
      const Bytes ordered = reorder::reorder(addaux::add_aux(audio, "Aux 1", 2, aux),
                                             {"Aux 1", "Audio 1"}, log, options);
      std::vector<std::string> notes;
      const setfolder::FolderReading back = setfolder::map_track_rows(
          setfolder::set_folders(ordered, {{"Aux 1", {"Audio 1"}}}, notes));
      if (back.folders.size() != 1 || back.rows.size() != 2 || back.rows[0].folder_flag != 1)
        fail("the template's folder tree does not take a routing folder");
    }
    // The bus editor takes the bus table: a 5.1 bus goes in after the template's last bus.
    addbus::BusInfo bus;
    addbus::add_bus(stored, "5.1", "5.1", bus);
    const Node* types = top_level(tree, 0x1018);
    if (types->parts.size() != 1 || types->parts[0]->is_block() ||
        types->parts[0]->data != le32(0))
      fail("the template's type list 0x1018 is not the count 0 alone");
    // The video track step can write a video's size and rate into the video format.
    MovieFacts hd;
    hd.width = 1920;
    hd.height = 1080;
    hd.frame_rate = 25.0;
    std::string format_log;
    if (!write_video_format(tree, hd, format_log))
      fail("the template's video format does not take a 1920 x 1080 video at 25 fps");
  } catch (const ex::Refuse& e) {
    fail("the template is refused: " + e.message);
  } catch (const ex::Crash& e) {
    fail("the template does not load: " + e.message);
  }
}

// ---------------------------------------------------------------------------------------------
// The blocks carried as Pro Tools wrote them.

// The source's blocks that the template does not carry: its ARA documents (the template holds
// the empty ARA document holder 0x4820 in their stead) and its offset index.
bool carried_from_source(std::int32_t ctype) { return ctype != 0x4702 && ctype != 0x0002; }

std::int32_t ctype_of(const Bytes& block) {
  return static_cast<std::int32_t>(static_cast<std::uint8_t>(block[7]) |
                                   (static_cast<std::uint8_t>(block[8]) << 8));
}

// The template's top-level blocks in the source's order: its own where the source holds a block
// of that content id, every other top-level block of the source as Pro Tools wrote it (the
// settings, windows and views that no step reads, the version record 0x0003 second last), and
// each of its own that the source does not hold right after the own block before it. Gives the
// content ids carried.
std::vector<Bytes> with_source_blocks(const Source& source, const std::vector<Bytes>& own,
                                      std::set<std::int32_t>& carried) {
  std::set<std::int32_t> source_ids;
  for (const Node* top : source.tops()) source_ids.insert(top->ctype);
  std::map<std::int32_t, std::size_t> own_at;
  for (std::size_t i = 0; i < own.size(); ++i) own_at[ctype_of(own[i])] = i;
  std::vector<Bytes> out;
  std::size_t placed = 0;
  for (const Node* top : source.tops()) {
    if (!carried_from_source(top->ctype)) continue;
    const auto at = own_at.find(top->ctype);
    if (at == own_at.end()) {
      out.push_back(source.bytes_of(*top));
      carried.insert(top->ctype);
      continue;
    }
    out.push_back(own[at->second]);
    ++placed;
    for (std::size_t i = at->second + 1;
         i < own.size() && source_ids.count(ctype_of(own[i])) == 0; ++i) {
      out.push_back(own[i]);
      ++placed;
    }
  }
  if (placed != own.size()) fail("a block of the template has no place among the source's");
  return out;
}

// The place of a node below a top-level block: the block's content id and the part indices.
using Place = std::pair<std::int32_t, std::vector<std::size_t>>;

void places_below(const Node& block, Place place, std::map<const Node*, Place>& out) {
  out[&block] = place;
  for (std::size_t i = 0; i < block.parts.size(); ++i)
    if (block.parts[i]->is_block()) {
      Place inner = place;
      inner.second.push_back(i);
      places_below(*block.parts[i], inner, out);
    }
}

Node* node_at(const Tree& tree, const Place& place) {
  Node* n = top_level(tree, place.first);
  for (std::size_t i : place.second) n = n->parts[i];
  return n;
}

// The source's index entries of the carried blocks, their steps and records naming the same
// blocks of the template.
IndexModel carried_entries(const Source& source, const Tree& tree,
                           const std::set<std::int32_t>& carried) {
  IndexModel source_model;
  std::string reason;
  if (!index_model(source.tree(), source_model, reason))
    fail("the source's index does not read: " + reason);
  std::map<const Node*, Place> places;
  for (const Node* top : source.tops())
    if (carried.count(top->ctype) != 0) places_below(*top, {top->ctype, {}}, places);
  const auto mapped = [&](const Node* n) -> Node* {
    if (n == nullptr) return nullptr;
    const auto at = places.find(n);
    if (at == places.end()) fail("an index entry of a carried block names a block of another");
    return node_at(tree, at->second);
  };
  IndexModel out;
  for (const IndexEntry& e : source_model) {
    if (e.steps.empty() || carried.count(static_cast<std::int32_t>(e.steps[0].ctype)) == 0)
      continue;
    IndexEntry copy;
    for (const IndexStep& step : e.steps)
      copy.steps.push_back(make_index_step(step.ctype, mapped(step.block), step.text));
    for (const IndexRecord& r : e.records) {
      IndexRecord record{r.kind, {}, r.trailer};
      for (const Node* b : r.blocks) record.blocks.push_back(mapped(b));
      copy.records.push_back(std::move(record));
    }
    out.push_back(std::move(copy));
  }
  return out;
}

}  // namespace

std::string generate(std::string_view source_session, std::uint32_t rate) {
  bool known = false;
  for (std::uint32_t r : kSessionRates) known = known || r == rate;
  if (!known) fail(format("%lu is not a session rate", rate));
  const Source source(source_session);
  const std::string stem = stem_of(rate);
  const Bytes history = save_history(source, stem);
  const Bytes save_id = history.substr(kBlockHeader + 4, 12);
  const std::vector<PathForm> paths = io_paths();
  const std::vector<Bytes> ids = path_ids(save_id, paths.size());
  const std::vector<Bytes> maps = tempo_and_meter(source, rate);
  const auto output = std::find_if(paths.begin(), paths.end(),
                                   [](const PathForm& p) { return p.name == kOutputPath; });
  const Bytes& output_id = ids[static_cast<std::size_t>(output - paths.begin())];

  // The top-level blocks, in the order Pro Tools writes them.
  const std::vector<Bytes> own = {
      history,
      name_list(source),
      rate_block(source, rate),
      video_format(source),
      block(1, 0x0f3d, {le32(0)}),
      file_list(),
      empty_list(source, 0x1006, 2),
      settings_files(),
      timecode_setup(source),
      empty_list(source, 0x2637, 1),  // the clip-gain list, no entry
      block(1, 0x262a, {le32(0)}),
      empty_list(source, 0x2630, 1),  // the fade list, no fade
      empty_list(source, 0x262e, 1),
      block(1, 0x1054, {le32(0)}),
      empty_list(source, 0x1055, 1),
      block(1, 0x1015, {le32(0)}),
      plugin_types(),
      ara_document(),
      bus_table(paths, ids),
      io_setup(paths, ids),
      block(1, 0x2000, {le32(0)}),
      block(1, 0x2634, {le32(0)}),
      block(1, 0x1058, {le32(0)}),
      block(1, 0x2004, {le32(0)}),  // the MIDI destinations, no entry
      maps[0],
      maps[1],
      maps[2],
      maps[3],
      empty_list(source, 0x210c, 1),  // the folder tree, no routing folder
      block(5, 0x2107, {zeros(13)}),
      block(1, 0x2624, {le32(0)}),
      groups(),
      bounce_settings(source, stem, rate),
      empty_list(source, 0x202d, 1),  // the playlist serial list, no alternate playlist
      block(4, 0x2030, {zeros(12)}),
      selection(source),
      track_refs(source),
      source.block(0x20a2),
      output_settings(source, output_id, static_cast<std::uint32_t>(output - paths.begin())),
  };
  std::set<std::int32_t> carried;
  const std::vector<Bytes> blocks = with_source_blocks(source, own, carried);
  Bytes body;
  for (const Bytes& b : blocks) body += b;
  // The file: the source's header (byte order and XOR key), the pointer to the index block, the
  // blocks, and an index of no entry that the model below replaces.
  const std::size_t pointer_size = 11;
  const auto index_at = static_cast<std::uint32_t>(kHeaderSize + pointer_size + body.size());
  const Bytes plain0 = source.header() + "Z" + le16(1) + le32(4) + le32(index_at) + body +
                       block(2, 0x0002, {le32(0)});

  Tree tree;
  std::string reason;
  if (!tree.parse(plain0, reason)) fail("the template does not parse: " + reason);
  // The template's own entries and the source's entries of the carried blocks, in content id
  // order as the source lists them.
  IndexModel model = index_of(tree);
  for (IndexEntry& e : carried_entries(source, tree, carried)) model.push_back(std::move(e));
  std::stable_sort(model.begin(), model.end(), [](const IndexEntry& a, const IndexEntry& b) {
    return a.steps[0].ctype < b.steps[0].ctype;
  });
  if (!index_install(tree, model, reason)) fail("the index does not install: " + reason);
  Bytes stored;
  if (!ptxtree::serialize_and_scramble(tree, stored, reason))
    fail("the template does not write: " + reason);
  check(stored, rate);
  return stored;
}

}  // namespace korrin::empty_sessions_gen
