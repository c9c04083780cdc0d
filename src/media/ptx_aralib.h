// Module aralib: REAPER's ARA data (Melodyne and SpectraLayers edits) on its way into a session.
//
// REAPER keeps an ARA plug-in's document in the project text: an <ARA block holding the
// base64 archive and an <ARASRC block holding properties of its audio sources, both children
// of the project root. item_ara_archive finds one maker's pair in the project (the clips
// element asks twice a pass, Melodyne then SpectraLayers). A Melodyne archive travels as a
// Melodyne archive file ("GNBKVAi", a small header and one zlib stream); the raw archive inside
// is a head of tables and a list of records, which read_ara_objects rewrites with new
// persistent ids for the audio sources and modifications the session names. The ARA element
// write_ara runs the records step (module addara) once per maker and proves the written session.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/ptx_compat.h"

namespace korrin {

namespace mm2ptx {
struct ClipResult;
}

// The identifiers of the two makers' blocks (second token of the <ARA and <ARASRC lines).
inline constexpr std::string_view kMelodyneAraId = "com.celemony.ara.chunk.13";
inline constexpr std::string_view kSpectraLayersAraId =
    "com.Steinberg.SpectraLayers.aradocumentarchive.version2";

// Source properties: upper-cased key to value, a later line replacing an earlier one.
using AraProperties = std::map<std::string, std::string>;

// The maker's archive (SpectraLayers when asked, else Melodyne) read out of the project that
// the model renders into: the decoded bytes and the source properties, both emptied first and
// left empty when the switches FALTRIX_ARA (both makers) or FALTRIX_ARASL (SpectraLayers) are
// "0", the model does not render, the project holds no single pair of blocks with one <BIN,
// the base64 text is not whole, or a Melodyne decoding does not begin "GNBKVAi". Never throws
// for a missing or damaged archive.
void item_ara_archive(std::string_view model_text, bool spectralayers, Bytes& archive,
                      AraProperties& properties);

// The zlib stream of a Melodyne archive file: the bytes from offset 20 up to 20 + the u32 at
// offset 16, cut at the end of the file. False when the file does not begin with "GNBKVAi" or
// is shorter than 20 bytes.
bool melodyne_stream(std::string_view file, std::string_view& stream);

// What the 20-byte header of a Melodyne archive file says: the stream as melodyne_stream cuts
// it, whether the magic's eighth byte is the zero it should be, and whether the stated stream
// length fits in the file (a strict reader refuses the file when it does not; faltrix's reader
// keeps the cut stream). False as for melodyne_stream. The one reader of the header: both
// programs read archive files through it.
struct MelodyneHeader {
  std::string_view stream;
  bool zero_after_magic = false;
  bool fits = false;
};
bool melodyne_header(std::string_view file, MelodyneHeader& header);

// The 20-byte header of a Melodyne archive file whose zlib stream is that long: "GNBKVAi", a
// zero byte, u32 6, u32 1, the length (little-endian). The one writer of the header: faltrix's
// blob and the reverse converter's pooled chunk both put it before their stream. Throws
// ex::Crash for a length past 32 bits.
Bytes melodyne_blob_header(std::uint64_t stream_length);

// A read position in a raw archive.
struct AraCursor {
  std::string_view bytes;
  std::uint64_t position = 0;
};

// The u32 (little-endian) at the position, which moves 4 bytes on; ex::Crash "struct.error:
// unpack requires a buffer of 4 bytes" when fewer than 4 bytes are left.
std::uint32_t ara_u32(AraCursor& cursor);

// One record of a raw archive.
struct AraRecord {
  std::uint32_t object = 0;        // the object the record holds
  std::uint32_t class_number = 0;  // that object's class
  Bytes part_one;
  Bytes part_two;
};

// A raw (decompressed) Melodyne archive: its class table, every byte before the first record,
// and the records in order.
struct AraArchive {
  std::vector<Bytes> classes;
  Bytes head;
  std::vector<AraRecord> records;
};

// The archive's sections. ex::Crash for reads past the end ("struct.error: unpack requires a
// buffer of 4 bytes", "IndexError: index out of range") and for an object number outside the
// class entries ("IndexError: list index out of range"); ex::Refuse "REAPER's ARA archive does
// not parse to its end" when bytes are left over or missing, and "REAPER's ARA archive: a
// record's first part (N bytes) runs past its total (T bytes)" for a record whose first part
// would take bytes of the records after it.
AraArchive read_ara_archive(std::string_view raw);

// One rename: the persistent id as REAPER's archive holds it and the id it becomes.
struct AraRename {
  std::string old_id;
  std::string new_id;
};

// How many objects were renamed from an old id: kind "src" or "mod".
struct AraRenameCount {
  std::string kind;
  std::string old_id;
  std::uint32_t count = 0;
};

// The raw archive with the persistent ids of its audio sources and modifications renamed by
// the two lists (the first pair naming an id wins), written back in the archive's own layout.
// The counts are emptied, then hold one entry per rename in list order, sources first.
// Throws what read_ara_archive throws, ex::Refuse for a source or modification object not of
// the form read ("a MUAraAudioSource record of N bytes, not the form read", "... names no
// object (N)", "...'s id is not a string"), ex::Crash "IndexError: list index out of range"
// for a class number outside the class table and the 'I' format text for a part too long.
Bytes read_ara_objects(std::string_view raw, const std::vector<AraRename>& sources,
                       const std::vector<AraRename>& modifications,
                       std::vector<AraRenameCount>& counts);

namespace aralib {

// The ARA element of a pass: writes the Melodyne and then the SpectraLayers items of the pass
// record into the session (module addara), each maker's files into the pass record's ARA
// files under its "ARA Data" folder, one "aralib.py" step and its notes. True when the pass may
// go on (a folder that cannot be made only notes its items); false with the error text
// "addara: " + the message when a maker's write or its read-back fails.
bool write_ara(Bytes& session, std::vector<std::string>& notes, std::string& error,
               mm2ptx::ClipResult& result);

}  // namespace aralib
}  // namespace korrin
