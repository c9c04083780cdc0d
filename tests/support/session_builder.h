// Test support: session files built from blocks written by hand.
//
// SessionFile lays out a plain session: the 20-byte header, the pointer block, the top-level
// blocks given, and last the offset index block, whose entries name top-level blocks by their
// place; stored() puts the XOR layer on. SessionForm describes a session of tracks in the forms
// the session readers were taught, and session_blocks writes its top-level blocks, so that a
// test can change one form, one block, or one node of the parsed tree and see a reader refuse.
//
// The scan finds blocks by the byte 0x5a ('Z'), so raw bytes written here never hold it: names,
// ids and counters are chosen without it (ids and counters count on from small numbers, so a
// session of fewer than 90 tracks is safe).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/ptx_compat.h"
#include "session/ptx_ptxtree.h"
#include "session/ptx_trackforms.h"
#include "support/failure.h"

namespace korrin::testing {

// Little-endian numbers, a Pro Tools string (u32 count and the bytes), and a block in its
// little-endian form: 'Z', block type, size (2 + body), content id, then the parts' bytes.
Bytes le16(std::uint32_t v);
Bytes le32(std::uint32_t v);
Bytes pt(std::string_view text);
Bytes block(std::uint16_t ctype, const std::vector<Bytes>& parts, std::uint16_t btype = 1);

// One step of an index entry: the content id and the top-level block it names (-1 for none).
struct IndexStepForm {
  std::uint16_t ctype = 0;
  int block = -1;
  Bytes text = Bytes(5, '\0');
};
// One index entry: its path and its records, each listing top-level blocks by place.
struct IndexEntryForm {
  std::vector<IndexStepForm> steps;
  std::vector<std::vector<int>> records;
};

class SessionFile {
 public:
  SessionFile() = default;
  explicit SessionFile(std::vector<Bytes> blocks) : blocks_(std::move(blocks)) {}
  // Appends a top-level block and answers its place.
  int add(Bytes block_bytes);
  void add_index_entry(IndexEntryForm entry) { entries_.push_back(std::move(entry)); }
  // The plain bytes: header (XOR type 5 and the value), pointer, blocks, index.
  Bytes plain() const;
  // The stored bytes, as a step receives them.
  Bytes stored() const;
  std::uint8_t xor_value = 0x3c;

 private:
  std::vector<Bytes> blocks_;
  std::vector<IndexEntryForm> entries_;
};

// ---------------------------------------------------------------------------------------------
// Sessions of tracks in the taught forms.

// One row of a channel playlist: a 0x1050 holding a 0x104f with its 35-byte run (mute at 0,
// lock at 1 and 30, the clip number at 2, the position at 7, 3 at 15, the colour at 16) and the
// row's last run (00 01 01 for a clip placement of the playlist's own).
struct RowForm {
  std::uint32_t clip = 0;
  std::uint64_t position = 0;
  std::uint8_t mute = 0;
  std::uint8_t lock = 0;
  std::uint16_t colour = 0;
  Bytes end = Bytes("\0\x01\x01", 3);
};

struct TrackForm {
  std::int32_t kind = 0;  // the name list's kind: 0 audio, 1 MIDI, 2 aux, 5, 7, 8, 9
  Bytes name;
  std::uint32_t channels = 1;
  std::int32_t shown = 0;  // the shown number; 0 gives the track's place (1-based)
  // The rows of each channel playlist (channel 0 first) in the taught playlist form: name and
  // row count, the rows, 01 00 (an empty playlist: name, a count of 0, 01 00). Without it each
  // playlist holds the one placeholder row the track readers pass over.
  std::optional<std::vector<std::vector<RowForm>>> rows = std::nullopt;
};

// A further 0x1014 (an alternate playlist of no track) with its 0x1052.
struct AltForm {
  Bytes name;
  std::uint32_t channels = 1;
};

// One I/O path of the 0x1022.
struct IoPathForm {
  std::uint8_t kind = 0;  // 0 for the paths the session view lists
  Bytes name;
  std::uint32_t channels = 1;
  std::uint32_t parent = 0xffff;
  Bytes id;               // 12 bytes; empty gives '*', three zeros and a counted number
  std::uint16_t tail = 1;
};

// One audio file of the clip side: its place (volume root, folders from the root down, name),
// its record's facts, and whether it is an AIFF (else a WAV). The path tree groups the files by
// place, in order of first use; a file's number is its place in that order.
struct FileForm {
  Bytes name;
  std::vector<Bytes> folders = {"Audio Files"};
  Bytes volume = "C:\\";
  Bytes serial = Bytes("\x11\x22\x33\x44", 4);
  bool aiff = false;
  std::uint32_t rate = 48000;
  std::uint8_t channels = 1;
  std::uint8_t bits = 24;
  std::uint64_t frames = 48000;
};

// One clip of the clip list: name, the four values, the sync point's width (8 in a clip of a
// part, 0 in a whole-file clip) and the file number.
struct ClipForm {
  Bytes name;
  std::uint64_t start = 0;
  std::uint64_t length = 1000;
  std::uint32_t file = 0;
  std::uint8_t sync = 8;
  // The u32 22 bytes before the end of the 0x2628's run: the clip's entry in the clip-gain
  // list, 0xffffffff for none.
  std::uint32_t gain = 0xffffffff;
  std::uint32_t channel = 0;  // the u32 at 4 of the run after the 0x2628
};

// A 0x202c of the playlist serial list 0x202d: its serial and the record number of its
// playlist (its id is counted from 0x6001).
struct SerialForm {
  std::uint32_t serial = 0;
  std::uint32_t record = 0;
};

struct SessionForm {
  std::uint32_t rate = 48000;
  std::vector<TrackForm> tracks;
  std::vector<AltForm> alt_playlists;
  std::vector<IoPathForm> io_paths = {
      {0, "In 1", 1, 0xffff, {}, 1},
      {0, "In 1-2", 2, 0xffff, {}, 2},
      {1, "Out 1-2", 2, 0xffff, {}, 3},
  };
  std::vector<Bytes> folder = {"C:\\", "Sessions", "Song"};
  Bytes file_name = "Song.ptx";
  std::vector<Bytes> other_groups;  // groups besides <ALL>, each listing track 0
  int all_copies = 1;               // copies of the <ALL> group
  int flag_holder = 0;              // the track that holds the two strip flags; -1 for none
  // The clip side the clip steps read: a name list beginning 01 00 00 00, an 11-byte run ending
  // every 0x251a, the volume list 0x0f3d, the file list 0x1004 with its path tree, the clip list
  // 0x262a (clips in the order given) and a save id in the 0x2067 (tag, then number). Without
  // it the session has none of these.
  bool clip_side = false;
  std::vector<FileForm> files;
  std::vector<ClipForm> clips;
  std::uint32_t save_tag = 0x1e2d3c4b;
  std::uint32_t save_number = 0x200;
  // Each audio strip's 0x2015 inside a 0x200a inside a 0x200b, as Pro Tools keeps it, with the
  // playlist list just before the 0x200b and the 0x200b's run after the 0x200a (ending 00 00
  // 00 00: no Elastic Audio).
  bool strip_200b = false;
  // The plug-in type list 0x1018: one 0x1017 per name (04, the name, then filler).
  std::optional<std::vector<Bytes>> plugin_types;
  // The run of the clip-gain list 0x2637 (le32(0) for an empty list).
  std::optional<Bytes> gain_list;
  // The playlist serial list 0x202d.
  std::optional<std::vector<SerialForm>> serials;
  // Index entries for the channel entries and the playlists: (0x1015, 01 00 00 00 00) naming
  // the 0x1015 and then each 0x1014, and (0x1054, ...) naming the 0x1054 and each 0x1052.
  bool list_index = false;
};

// The 12-byte id of track i (0-based), of its 0x1014 and of I/O path k.
Bytes track_id(std::size_t i);
Bytes channel_id(std::size_t i);
Bytes path_id(std::size_t k);

// The clip side's pieces: the path tree run of the files (a front folder for each distinct
// place, with its files after it, then one chain per front folder), a 0x2629 clip block.
Bytes path_tree_run(const std::vector<FileForm>& files);
Bytes clip_block(const ClipForm& clip);

// The top-level blocks of the session in file order (the pointer and index blocks aside).
std::vector<Bytes> session_blocks(const SessionForm& form);
// The session's plain and stored bytes with an index of no entry.
Bytes session_plain(const SessionForm& form);
Bytes session_stored(const SessionForm& form);

// A session of no track: every list empty, <ALL> without member, the I/O setup, the folder.
inline SessionForm empty_session(std::uint32_t rate = 48000) {
  SessionForm form;
  form.rate = rate;
  form.flag_holder = -1;
  return form;
}

// Parses plain bytes into the tree; std::runtime_error with the reason when the parse fails.
void parse_session(const Bytes& plain, Tree& tree);

// The stored bytes of the session after the edit of its parsed tree, written with its index
// (std::runtime_error when the tree does not parse or write), so that a test can give one node
// a form the builder does not write.
Bytes stored_after(const SessionForm& form, const std::function<void(Tree&)>& edit);
// The same on the plain bytes of any session.
Bytes stored_after_plain(const Bytes& plain, const std::function<void(Tree&)>& edit);

// A session of the given tracks, the strip flags held by the track flag_holder.
SessionForm form_of(std::vector<TrackForm> tracks, int flag_holder = 0);

// A session built from a form, or laid out from whole top-level blocks, and parsed.
struct BuiltSession {
  Bytes plain;
  Tree tree;
  explicit BuiltSession(const SessionForm& form);
  explicit BuiltSession(std::vector<Bytes> blocks);
};

// The one top-level block of the content id, a block's first run, strip i (0-based) of the
// top-level 0x2624 and that strip's 0x2015 (nullptr when it has none).
Node* top(Tree& tree, std::int32_t ctype);
Bytes& first_run(Node* block);
Node* strip(Tree& tree, std::size_t i);
Node* flags_of(Tree& tree, std::size_t i);

// The checks both strict readers must pass on empty_session(): every track list empty, the
// name list's run split in three (through the count, the second count, the rest), the track
// reference list's last run split into the count and 8 zero bytes, and the tree still writing
// back the session's plain bytes.
void expect_no_track(const TrackBlocks& blocks, BuiltSession& session);

}  // namespace korrin::testing
