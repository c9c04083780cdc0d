// Module addclips: the clip writers. The step "addclips" places PARTs of one audio file as
// clips on one playlist of an audio track: it makes sure the file is one of the session's files
// (adding it with addclip2::add_file when it is not), makes a clip in the clip list 0x262a for
// every PART the list does not hold yet, and adds one row 0x1050 to the playlist 0x1052 for each
// position, keeping the playlist in the order of start and refusing overlaps.
//
// Every new clip gets a 16-byte GUID and a 12-byte id from the call's writer context: both are
// new to the session, never hold the byte 0x5a that opens a block, and derive from the inputs
// alone, so the same step on the same input gives the same session bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "clips/ptx_addclip2.h"
#include "session/ptx_clipindex.h"
#include "session/ptx_cliplist.h"
#include "runtime/ptx_compat.h"
#include "clips/ptx_parttext.h"

namespace korrin {

struct AudioProbe;
struct Node;
class Tree;
namespace ac {
class Machine;
}

namespace addclips {

// The maker of new clip GUIDs and ids of one clip-writer call.
struct WriterContext {
  Bytes seed;                      // the digest input prefix of every GUID
  std::uint32_t guid_counter = 0;  // advanced once per GUID attempt
  SessionBytesView session_bytes;  // the plain session bytes of the index (the index's view)
  std::set<Bytes> made;            // every value handed out, and the reserved ones
  std::uint32_t id_tag = 0;        // the tag of the session's largest save id
  std::uint32_t id_counter = 0;    // the last id number handed out
  bool used_ids_collected = false;
  std::set<std::uint32_t> used_ids;  // the numbers the session uses with the tag
};

// The context of one call: seeded with `in_digest`, the SHA-256 of IN, the file's folded path
// and frame count, the playlist's name and the parts (ordered by name); `reserved` are
// identifiers made in the same step and not yet in the session bytes. Never fails.
WriterContext writer_context(const ac::Machine& machine, const ClipIndex& index,
                             std::string_view in_digest, const AudioProbe& probe,
                             std::string_view name, const std::vector<PartSpec>& parts,
                             const std::vector<Bytes>& reserved);
// A new 16-byte GUID (version 4 bits in the session's byte order).
Bytes new_clip_guid(WriterContext& context);
// A new 12-byte id: 2a 00 00 00, the tag, a number counted on from the save id's. ex::Refuse
// when the tag holds the byte 0x5a (no id text can be written) or no number is left.
Bytes fresh_id(WriterContext& context);

// The channel of a clip made on channel 0 (the u32 at 4 of its 48-byte run).
void set_clip_channel(Node& clip, std::uint32_t channel);
std::uint32_t clip_channel(const Node& clip);
// Replaces the clip's name in its 0x2628, every byte after the old name kept.
void set_clip_name(Node& clip, std::string_view name);

// One clip placement of the written playlist.
struct Placement {
  Bytes clip_name;
  IntText clip_start;
  IntText clip_length;
  std::uint64_t position = 0;
};

// What the mono clip writer hands back.
struct ClipsReport {
  std::vector<addclip2::AddedBlock> added;  // every block added, those of add_file first
  std::vector<std::string> notes;
  bool file_added = false;
  addclip2::AddedFile added_file;
  std::uint32_t file_number = 0;       // the file's place in the 0x1003 list
  std::vector<ClipRecord*> new_clips;  // in the order made (records of clip_records)
  std::vector<Placement> placements;   // of the written playlist after the step, by start
  std::vector<Bytes> clip_names;       // the clip list after the step
  std::uint64_t blocks_added = 0;      // blocks of the added blocks, nested ones included
  ClipStore clip_records;              // the records read and made; they never move
};

// Places the parts on the track's playlist (or on the playlist named apart, or on one side of
// a stereo track) in the loaded tree, editing it in place, and fills the report; answers the
// ClipIndex it built last. ex::Refuse for what the step was not taught, ex::Crash for internal
// failures; the tree may then be half edited and must be dropped.
ClipIndex add_clips_mono(const ac::Machine& machine, Tree& tree, std::string_view plain,
                         std::string_view in, const AudioProbe& probe, std::string_view name,
                         const std::vector<PartSpec>& parts, const PartFacts& facts,
                         ClipsReport& report, const std::optional<Bytes>& playlist_name,
                         std::optional<std::int32_t> side);

// The step "addclips" on a mono track: IN proven, the parts placed, OUT written and read back.
// IN is never changed; failures are ex::Refuse (naming the step where the frame refuses) or
// ex::Crash.
Bytes run_mono(const ac::Machine& machine, const Bytes& in, const AudioProbe& probe,
               std::string_view name, const std::vector<PartSpec>& parts, const PartFacts& facts);

// One placement of a stereo track's two playlists: the pair of clips at one position.
struct StereoPlacement {
  Bytes left_name;
  Bytes right_name;
  IntText left_start;   // the left clip's start in the file
  IntText left_length;  // and its length
  std::uint64_t position = 0;
  bool has_file = false;  // the left clip's
  std::uint32_t file_number = 0;
};

// What the stereo clip writer hands back.
struct StereoReport {
  std::vector<addclip2::AddedBlock> added;  // add_file's blocks but its whole-file clip first
  std::vector<std::string> notes;
  bool file_added = false;
  addclip2::AddedFile added_file;
  std::uint32_t file_number = 0;
  // The right whole-file clip when the file was added, then each new part clip (.L before .R).
  std::vector<ClipRecord*> new_clips;
  std::vector<StereoPlacement> placements;  // of the two playlists after the step, by start
  std::vector<Bytes> clip_names;            // the clip list after the step
  Bytes whole_file_guid;                    // the left whole-file clip's, 16 bytes
  std::uint64_t blocks_added = 0;
  ClipStore clip_records;
};

// Places the parts of a two-channel file on the two playlists of a stereo track (or of the
// stereo playlist named apart): every part becomes a clip P.L on channel 0 of the file and a
// clip P.R on channel 1, placed at the same positions on the first and the second playlist.
// When the file is added, the whole-file clip add_file made becomes W.L and gets its copy W.R,
// and the file's 0x2106 is marked as a two-channel file. Edits the loaded tree in place, fills
// the report and answers the ClipIndex it built last. ex::Refuse for what the step was not
// taught, ex::Crash for internal failures; the tree may then be half edited and must be dropped.
ClipIndex add_clips_stereo(const ac::Machine& machine, Tree& tree, std::string_view plain,
                           std::string_view in, const AudioProbe& probe, std::string_view name,
                           const std::vector<PartSpec>& parts, const PartFacts& facts,
                           StereoReport& report, const std::optional<Bytes>& playlist_name);

// The step "addstereo" on a stereo track: IN proven, the parts placed, OUT written and read
// back. IN is never changed; failures are ex::Refuse (naming the step where the frame refuses)
// or ex::Crash.
Bytes run_stereo(const ac::Machine& machine, const Bytes& in, const AudioProbe& probe,
                 std::string_view name, const std::vector<PartSpec>& parts, const PartFacts& facts);

}  // namespace addclips
}  // namespace korrin
