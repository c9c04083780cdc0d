// Test support: the structure of a session, as the structure test compares ours with the
// sessions Pro Tools saved. A session's structure is what its blocks are, not what they say: the
// content ids of its top-level blocks, every (content id, block type) pair it uses, its version
// record, and the shape of each record of a kind (a track, a strip, a clip ...): the tree of its
// blocks' ids and types with its runs, repeats of one shape among neighbours shown once.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "runtime/ptx_compat.h"
#include "session/ptx_ptxtree.h"

namespace korrin::testing::structure {

// A kind of record: the blocks of the content id directly inside a block of the parent's
// content id, wherever that stands.
struct RecordKind {
  const char* name;
  std::uint32_t parent;
  std::uint32_t ctype;
};

// The kinds of record the shapes are compared for: the entries of the track name list and its
// references, tracks, strips of each kind, channel records and playlists, audio files, clips,
// and the entries of the session's lists (paths, buses, plug-in types, settings files, MIDI
// inputs, clip gains, markers, groups).
const std::vector<RecordKind>& record_kinds();

using IdType = std::pair<std::uint32_t, std::uint32_t>;  // (content id, block type)

struct Structure {
  std::set<std::uint32_t> top_ids;  // content ids of the top-level blocks (not the pointer)
  std::set<IdType> pairs;           // of every block below the top level and at it
  Bytes version_record;             // the top-level 0x0003 as written; empty when none
  // Per kind name, the shapes of its records.
  std::map<std::string, std::set<std::string>> shapes;
  // Per top-level content id, the shape of the block without the records of the kinds above
  // (what stays of it in a session that holds no element).
  std::map<std::uint32_t, std::string> emptied;
  // The most send slots (0x260d) any one strip holds.
  std::size_t most_send_slots = 0;
  // Per content id of a block that names bus or path ids (the output settings 0x2033, the path
  // references 0x260e, the bus entries 0x2602 and the bounce settings 0x204b), the ids it names
  // (in hex) that the session defines nowhere: neither a path of its I/O setup (0x1021) nor an
  // entry of its bus table (0x2602) bears them.
  std::map<std::uint32_t, std::set<std::string>> undefined_ids;
  // The places the output settings 0x2033 hold in their list of places (a count of 11 at +30
  // of the block's run, then as many 16-bit places, 0xffff for none), and the places the path
  // references 0x260e give beside an id the output settings name (the tracks' main outputs):
  // in every real session the two agree.
  std::set<std::uint32_t> output_places;
  std::set<std::uint32_t> output_named_places;
  // The platform the version record names the session saved on: "Mac" for MacOS, else empty.
  std::string platform;
  // Per top-level content id, the platforms of the paths below it: "Mac" or "Windows" for each
  // volume of the volume list by its root ("/" or a drive), and for each folder list of a run
  // (a count, then the parts) by its first part: a drive ("c:\") or a Mac volume (the startup
  // disk "Macintosh HD", or a volume of the list whose root is a Mac one).
  std::map<std::uint32_t, std::set<std::string>> path_platforms;
};

// The structure of a stored session; a test failure (and an empty structure) when it does not
// unscramble or parse.
Structure read_structure(const Bytes& stored);

// The shape of a block: "id/type(" its parts' shapes ")", a run written "r"; a part whose shape
// is the one before it is left out. Parts that are records of a kind are left out when
// `without_records` is set.
std::string shape_of(const Node& block, bool without_records = false);

// Texts for messages and tables: "0x2519", "0x2519 t7", a set joined by blanks.
std::string id_text(std::uint32_t id);
std::string pair_text(const IdType& pair);
std::string ids_text(const std::set<std::uint32_t>& ids);
std::string pairs_text(const std::set<IdType>& pairs);

// The content ids in a but not in b (and the same for pairs).
std::set<std::uint32_t> minus(const std::set<std::uint32_t>& a, const std::set<std::uint32_t>& b);
std::set<IdType> minus(const std::set<IdType>& a, const std::set<IdType>& b);

}  // namespace korrin::testing::structure
