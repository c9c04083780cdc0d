// Module arapool: the Melodyne (ARA) edits of a session's clips, pooled into one archive.
//
// Pro Tools keeps each clip's Melodyne edits in three archive files under "ARA Data/" (the
// document, the audio source and the audio modification). Each file is a 20-byte header and one
// zlib stream (open_blob); the stream inflates to a serialized object graph (read_archive: keys,
// classes, the class of every object id, the object records). merge_archives joins one document
// with every source and its modifications into one archive of the same layout, renumbering the
// objects, redirecting each edit's reference to its source's component onto the pooled copy of
// that component, and giving the sources and modifications the persistent ids the driver chose.
// The header is faltrix's (media/ptx_aralib.h) and the inflation zlib's (compat); what merge
// writes reads back through faltrix's read_ara_archive.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace korrin::arapool {

inline constexpr std::uint32_t kNone = 0xFFFFFFFFu;

struct ArchiveMember {
  std::string name;  // the key string itself
  std::uint32_t count = 0;
  char type = 0;  // '^' an object reference, 'i' a 32-bit integer, others carried
  std::uint32_t size = 0;
  bool operator==(const ArchiveMember&) const = default;
};

struct ArchiveClass {
  std::string name;
  std::uint32_t tag = 0;
  std::vector<ArchiveMember> members;
};

struct ArchiveObject {
  std::uint32_t id = 0;
  std::uint32_t class_index = 0;
  std::string fields;
  std::string payload;
};

struct MelodyneArchive {
  std::vector<std::string> keys;
  std::vector<ArchiveClass> classes;
  std::vector<std::uint32_t> object_class;
  std::vector<ArchiveObject> objects;              // in file order
  std::map<std::uint32_t, std::size_t> object_index;  // id to position (a later record wins)
};

// The container: true with the whole inflated stream when the file has at least 22 bytes, the
// 8-byte magic, a stated stream length that fits, and a stream that inflates (under 1 GiB).
// `archive` is written only on success.
bool open_blob(std::string_view file, std::string& archive);
// The zlib stream inflated (no checksum test, trailing bytes ignored); false on any fault.
bool inflate(std::string_view stream, std::string& out);

// The inflated archive decoded into an empty `archive`; false on any layout error (the archive
// is then partly filled and to be discarded).
bool read_archive(std::string_view bytes, MelodyneArchive& archive);

// The id in the first element of the object's reference member of that name; kNone when the
// object, the member or the element is absent, or the member is no reference.
std::uint32_t ref_by_name(const MelodyneArchive& archive, std::uint32_t id, std::string_view member);
// The list object's ids (empty slots included); empty when absent, unparsed or of no ids.
std::vector<std::uint32_t> list_values(const MelodyneArchive& archive, std::uint32_t id);
// The offset of a list payload's count word and the count; false when it does not parse.
bool locate_list(std::string_view payload, std::size_t& count_at, std::uint32_t& count);
// The offsets in an object's fields of its class's reference elements that lie wholly (id and
// second word) within `fields_size` bytes, in member order. The elements of a member of size 0
// all stand at one offset, which is given once.
std::vector<std::size_t> ref_offsets(const ArchiveClass& cls, std::size_t fields_size);
// A reference element holding no object: id kNone and a zero second word.
bool null_ref(std::string_view fields, std::size_t at);
// The ids the object refers to, in member order, then a list's ids.
std::vector<std::uint32_t> child_ids(const MelodyneArchive& archive, std::uint32_t id);
// The start id and every id reachable from it, depth first, each once.
std::vector<std::uint32_t> reachable_ids(const MelodyneArchive& archive, std::uint32_t start);
// The text of a string payload (f = 1, X = Y, the text and a zero byte ending the payload).
bool read_string_value(std::string_view payload, std::string& text);

// One distinct source archive of the clips, with the modification archive of each clip that
// uses it, and the persistent ids they are to carry.
struct PooledSource {
  const MelodyneArchive* source = nullptr;
  std::vector<const MelodyneArchive*> modifications;
  std::string source_pid;
  std::vector<std::string> modification_pids;
};

void append_u32_le(std::string& bytes, std::uint32_t value);
std::string make_string_payload(std::string_view old_payload, std::string_view text);
// Rewrites a list object's payload to hold these ids (left alone when it does not parse).
void set_list_ids(ArchiveObject& list, const std::vector<std::uint32_t>& ids);

// The merged archive's bytes, or empty with `error` set to the reason.
std::string merge_archives(const MelodyneArchive& document, const std::vector<PooledSource>& sources,
                           std::string& error);

}  // namespace korrin::arapool
