// Module umid: the seed and the derivations of a new file's identities, the search of a free
// file number, and the session's byte order of a UMID.
#include "media/ptx_umid.h"

#include "platform/machine.h"
#include "media/ptx_audioprobe.h"
#include "session/ptx_clipindex.h"
#include "session/ptx_cliplist.h"
#include "session/ptx_ptxtree.h"

namespace korrin {

namespace {
constexpr const char* kStampedId = "the WAV's umid chunk (Pro Tools stamped this file)";
constexpr const char* kInventedId = "INVENTED (the WAV has no umid chunk)";
constexpr const char* kBextUmid = "the WAV's bext chunk";
constexpr const char* kAiffUmid =
    "the 32 bytes every AIFF record of Pro Tools' own holds there [AIFF]";
constexpr const char* kInventedUmid = "INVENTED (no UMID in a bext chunk)";
constexpr const char* kNoSaveId = "0x2067: no save id found to number the file from";
constexpr const char* kTagMarker =
    "the save id's tag %s holds the byte 0x5a: no file number can be made from it";
constexpr const char* kBadUmid = "a UMID of %s bytes, length byte %s";

constexpr std::uint32_t kIdKind = 42;
constexpr char kMarker = 0x5a;  // the byte no new id may hold
constexpr std::uint64_t kLastNumber = 0xffffffff;
constexpr std::size_t kBextUmidAt = 348;  // the UMID field of a Broadcast Wave bext body
constexpr std::size_t kUmidLength = 32;
constexpr std::size_t kLengthByte = 12;
constexpr std::uint8_t kBasicLength = 0x13;
constexpr const char* kSmpteLabel = "060a2b34";
// The universal label, length byte 0x13 and instance number 0 of an invented UMID.
constexpr const char* kInventedHead = "060a2b340101010501010f1013000000";
constexpr const char* kAiffFixed =
    "060a2b340101010101010f00130000000000000000000000060e2b347f7f2a80";

// The number's byte that holds 0x5a, highest first; -1 when none does.
int marker_byte(std::uint64_t n) {
  for (int k = 3; k >= 0; --k)
    if (((n >> (8 * k)) & 0xff) == static_cast<unsigned char>(kMarker)) return k;
  return -1;
}

// The first number from the greatest save id's on that the session does not use and whose
// bytes hold no 0x5a. A run of numbers holding 0x5a in one byte is passed in one step, so the
// search takes at most about twice as many steps as the session has used numbers, whatever
// the bytes say.
Bytes new_file_key(const ClipIndex& index) {
  if (index.save_ids.empty()) throw ex::Refuse{kNoSaveId};
  SaveId top = index.save_ids.front();
  for (const SaveId& s : index.save_ids)
    if (s.high > top.high || (s.high == top.high && s.low > top.low)) top = s;
  const Bytes tag = compat::pack_u32_le(top.low);
  if (tag.find(kMarker) != Bytes::npos)
    throw ex::Refuse{compat::format(kTagMarker, compat::str_u64(top.low))};
  const std::set<std::uint32_t> used = ids_after_tag(index.session_bytes, top.low);
  std::uint64_t n = std::uint64_t{top.high} + 1;
  while (n <= kLastNumber) {
    const int k = marker_byte(n);
    if (k >= 0) {
      n = ((n >> (8 * k)) + 1) << (8 * k);  // that byte becomes 0x5b, the bytes below it 0
      continue;
    }
    if (used.count(static_cast<std::uint32_t>(n)) == 0) break;
    ++n;
  }
  return compat::pack_u32_le(kIdKind) + tag +
         compat::struct_pack_u32_le(static_cast<std::int64_t>(n));
}
}  // namespace

FileIdentity wav_umid(const ac::Machine& machine, const ClipIndex& index, const AudioProbe& probe,
                      std::string_view seed_text, std::string_view extra_text,
                      std::uint64_t counter) {
  return wav_umid_seeded(machine, index, probe, ptxtree::sha256(seed_text), extra_text, counter);
}

FileIdentity wav_umid_seeded(const ac::Machine& machine, const ClipIndex& index,
                             const AudioProbe& probe, std::string_view seed_digest,
                             std::string_view extra_text, std::uint64_t counter) {
  const Bytes seed = Bytes(seed_digest) + machine.fold_case(probe.path) +
                     compat::pack_u64_le(probe.frames) + std::string(extra_text) +
                     compat::pack_u64_le(counter);
  const std::string_view session = index.session_bytes;
  std::uint32_t step = 0;  // one derivation counter for the whole call
  FileIdentity out;
  out.guid_a = ptxtree::derived_id(seed, step, 16, true, session);
  out.guid_b = ptxtree::derived_id(seed, step, 16, true, session);
  out.file_key = new_file_key(index);

  bool stamped = false;
  if (probe.umid_read && probe.umid.size() >= 16)
    for (std::size_t i = 4; i < 16; ++i) stamped = stamped || probe.umid[i] != '\0';
  if (stamped) {
    out.file_id = probe.umid.substr(4, 12);
    out.file_id_note = kStampedId;
  } else {
    out.file_id = compat::unhex("0000002a") + ptxtree::derived_id(seed, step, 8, false, session);
    out.file_id_note = kInventedId;
  }

  if (probe.bext_read && probe.bext.size() >= kBextUmidAt + kUmidLength &&
      probe.bext.compare(kBextUmidAt, 4, compat::unhex(kSmpteLabel)) == 0) {
    out.umid = probe.bext.substr(kBextUmidAt, kUmidLength);
    out.umid_note = kBextUmid;
  } else if (probe.is_aiff) {
    out.umid = compat::unhex(kAiffFixed);
    out.umid_note = kAiffUmid;
  } else {
    out.umid = compat::unhex(kInventedHead) + out.file_id.substr(4, 8) +
               ptxtree::derived_id(seed, step, 8, false, session);
    out.umid_note = kInventedUmid;
  }
  return out;
}

Bytes umid_length_ok(std::string_view umid) {
  const Bytes length_byte = umid.size() > kLengthByte ? Bytes(1, umid[kLengthByte]) : Bytes();
  if (umid.size() != kUmidLength || static_cast<std::uint8_t>(umid[kLengthByte]) != kBasicLength)
    throw ex::Refuse{
        compat::format(kBadUmid, compat::str_u64(umid.size()), compat::repr_bytes(length_byte))};
  return Bytes(umid.substr(0, 16)) + guid_byte_order(umid.substr(16, 8)) +
         Bytes(umid.substr(24, 8));
}

}  // namespace korrin
