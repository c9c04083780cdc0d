// Module umid: the identities of an audio file added to a session: two new GUIDs, the file's
// key among the session's files, its 12-byte file id and its 32-byte SMPTE UMID (a 12-byte
// universal label, the length byte 0x13, a 3-byte instance number, a 16-byte material
// number). A file keeps the ids it carries (a Pro Tools umid chunk, a Broadcast Wave bext
// UMID); the others are derived from SHA-256 of a seed made of the caller's text, the file and
// a counter, so that the same inputs give the same ids, none holding the byte 0x5a and none
// occurring in the session.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "runtime/ptx_compat.h"

namespace korrin {

struct AudioProbe;
struct ClipIndex;
namespace ac {
class Machine;
}

struct FileIdentity {
  Bytes guid_a;              // 16 bytes, version-4 form
  Bytes guid_b;              // 16 bytes, derived after guid_a
  Bytes file_key;            // 12 bytes: u32 42, the tag, the new file number
  Bytes file_id;             // 12 bytes
  std::string file_id_note;  // where file_id came from
  Bytes umid;                // 32 bytes
  std::string umid_note;     // where umid came from
};

// The identities of the probed file in the session of the index. ex::Refuse when the index
// has no save id to number the file from, or when its tag holds the byte 0x5a (no number can
// then be written); ex::Crash "struct.error: 'I' format requires 0 <= number <= 4294967295"
// when the numbers run out.
FileIdentity wav_umid(const ac::Machine& machine, const ClipIndex& index, const AudioProbe& probe,
                      std::string_view seed_text, std::string_view extra_text,
                      std::uint64_t counter);
// The same, given the SHA-256 of the seed text (a caller that seeds other ids with the same
// text hashes it once).
FileIdentity wav_umid_seeded(const ac::Machine& machine, const ClipIndex& index,
                             const AudioProbe& probe, std::string_view seed_digest,
                             std::string_view extra_text, std::uint64_t counter);

// The 32 bytes of a basic UMID in the session's order (bytes 16-23 as GUID fields, the rest
// unchanged); ex::Refuse "a UMID of " + n + " bytes, length byte " + b'..' unless it is 32
// bytes with the length byte 0x13.
Bytes umid_length_ok(std::string_view umid);

}  // namespace korrin
