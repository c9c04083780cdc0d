// Module aralib, take decisions: melodyne_take, spectralayers_take, the re-labelling of a
// SpectraLayers archive and the file names of a stereo ARA entry.
//
// REAPER keeps a take's ARA edits in one of two ways, told by the take's ARAMOD line: pooled
// for every item of a source file, or the item's own under the take's GUID. The session can
// point a clip at an ARA source only when it knows which source file the edits belong to, so
// each decision ends in that file or in the reason the edits stay behind.
#include "media/ptx_aralib_takes.h"

#include "media/ptx_aralib_records.h"
#include "runtime/ptx_sysutil.h"

namespace korrin::aralib {

namespace {
constexpr std::string_view kPooledId = "{00000000-0000-0000-0000-000000000001}";
constexpr std::string_view kOwnEditsId = "{00000000-0000-0000-0000-000000000002}";
constexpr std::string_view kMelodyneName = "Melodyne (Celemony)";
constexpr std::string_view kPoolPrefix = "POOL:";
constexpr const char* kPoolSwitch = "FALTRIX_ARAPOOL";

constexpr const char* kMelodyneOthers = "Melodyne with other take plug-ins: not written";
constexpr const char* kMelodyneBypassed = "Melodyne bypassed or offline: not written";
constexpr const char* kMelodyneNoData =
    "Melodyne: the project's own Melodyne data (<ARA com.celemony.ara.chunk.13>) was not read: "
    "not written";
constexpr const char* kMelodynePoolOff =
    "Melodyne with its edits pooled for every item of the file (REAPER's pooled edits): not "
    "written";
constexpr const char* kMelodynePoolNoSource =
    "Melodyne (pooled edits): the project names no source for this take: not written";
constexpr const char* kMelodyneNoSource =
    "Melodyne: the project names no source for this take: not written";
constexpr const char* kMelodyneNoAramod =
    "Melodyne with no ARAMOD line of the item's own edits: not written";

constexpr const char* kSpectraOthers = "SpectraLayers with other take plug-ins: not written";
constexpr const char* kSpectraBypassed = "SpectraLayers bypassed or offline: not written";
constexpr const char* kSpectraNoData =
    "SpectraLayers: the project's own SpectraLayers data (<ARA com.Steinberg.SpectraLayers...>) "
    "was not read: not written";
constexpr const char* kSpectraEmpty =
    "SpectraLayers with no edits (its archive is the empty header, ARAX_ctl): not written";
constexpr const char* kSpectraNoSource =
    "SpectraLayers: the project names no source for this take: not written";
constexpr const char* kSpectraNoPool = "SpectraLayers with no pooled ARAMOD line: not written";

constexpr const char* kNoHeader =
    "SpectraLayers' archive does not begin with the 56-byte header measured";
constexpr const char* kShort = "struct.error: unpack requires a buffer of 16 bytes";
constexpr const char* kPayload =
    "SpectraLayers' archive: its payload length is not its length - 0x48";
constexpr const char* kNoName = "SpectraLayers' archive does not begin with the source's name ";

// The archive's layout around the source name.
constexpr std::size_t kHeaderSize = 56;
// After the 56 header bytes come eight zero bytes, the payload length at 64, the name length at 72
// and the name at 80. Both lengths are 64-bit big-endian, and the payload is counted from 72 to
// the archive's end.
constexpr std::size_t kPayloadAt = 64;
constexpr std::size_t kNameLengthAt = 72;
constexpr std::size_t kNameAt = 80;
constexpr std::uint64_t kMaxName = 4095;
constexpr std::size_t kEmptyArchive = 80;  // shorter: the control archive of a take without edits

// Only a to z change; bytes of other letters, such as those of UTF-8 text, pass through whatever
// the locale.
std::string upper_ascii(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

// The text after the last '/' or '\'.
std::string_view file_name(std::string_view path) {
  // Both separators count on every platform, since a project may hold paths from another one. A
  // path that ends in a separator gives an empty name.
  const std::size_t cut = path.find_last_of("/\\");
  return cut == std::string_view::npos ? path : path.substr(cut + 1);
}

// Either flag is enough, and any text but "0" sets it. A flag that is absent counts as off.
bool bypassed(const TakeChain& chain) {
  if (!chain.has_bypass) return false;
  return (!chain.bypass.empty() && chain.bypass[0] != "0") ||
         (chain.bypass.size() > 1 && chain.bypass[1] != "0");
}

bool has_melodyne(const TakeChain& chain) {
  for (const std::string& name : chain.effect_names)
    if (compat::contains(name, kMelodyneName)) return true;
  return false;
}

// The pooled source of the clip: the same path, else the same path but for letter case, else
// the same file name but for letter case; each pass stops at its first hit.
const std::string* pooled_source(const TakeClip& clip,
                                 const std::map<std::string, std::string>& sources) {
  // Each pass runs over the whole map before a looser one starts, so an exact path late in the map
  // beats an earlier one that differs in case. Within a pass the lowest id wins. The pointer
  // returned leads into the map and lasts only as long as its entry.
  for (const auto& [id, path] : sources)
    if (path == clip.source_path) return &path;
  const std::string lowered = compat::lower_ascii(clip.source_path);
  for (const auto& [id, path] : sources)
    if (compat::lower_ascii(path) == lowered) return &path;
  // The last pass ignores folders, so a clip at "/new/Vox.wav" still finds a source listed as
  // "/old/vox.wav".
  const std::string name = compat::lower_ascii(file_name(clip.source_path));
  for (const auto& [id, path] : sources)
    if (compat::lower_ascii(file_name(path)) == name) return &path;
  return nullptr;
}

bool give(std::string_view id_prefix, const std::string& id_text, const std::string& source,
          std::string& id, std::string& path) {
  // The id and path are written only here, so after a refusal they still hold whatever the caller
  // had in them.
  id = std::string(id_prefix) + id_text;
  path = source;
  return true;
}

bool refuse(const char* text, std::string& reason) {
  reason = text;
  return false;
}

}  // namespace

bool melodyne_take(const TakeClip& clip, const TakeChain& chain, std::string_view ara_data,
                   const std::map<std::string, std::string>& sources, std::string& id,
                   std::string& path, std::string& reason) {
  // Clearing first keeps the reason of an earlier take from lingering, because an empty reason is
  // itself an answer: the chain has no Melodyne.
  reason.clear();
  if (chain.effect_names.empty() || !has_melodyne(chain)) return false;
  // This test has to follow the search for Melodyne, or a chain of two unrelated effects would be
  // reported as a Melodyne refusal. When several reasons apply, the order of these checks decides
  // which one is given.
  if (chain.effect_names.size() > 1) return refuse(kMelodyneOthers, reason);
  if (bypassed(chain)) return refuse(kMelodyneBypassed, reason);
  if (ara_data.empty()) return refuse(kMelodyneNoData, reason);
  const std::string aramod = upper_ascii(clip.aramod);
  if (aramod == kPooledId) {
    // The switch is read only for pooled takes; edits kept under the take's own GUID are not
    // affected by it.
    if (sysutil::env_is_zero(kPoolSwitch)) return refuse(kMelodynePoolOff, reason);
    const std::string* source = pooled_source(clip, sources);
    // The id is built from the path as the map spells it, not as the clip does: a clip at
    // "/a/Vox.wav" matched to "/a/vox.wav" gives "POOL:/a/vox.wav".
    if (source != nullptr && !source->empty()) return give(kPoolPrefix, *source, *source, id, path);
    return refuse(kMelodynePoolNoSource, reason);
  }
  if (aramod == kOwnEditsId) {
    // The map's keys are upper-case, so the GUID is raised for the lookup only; the id handed back
    // keeps the take's own spelling.
    if (auto it = sources.find(upper_ascii(clip.take_guid)); it != sources.end())
      return give("", clip.take_guid, it->second, id, path);
    // Failing the GUID, a source listed as a bare file name can still match, letter case included;
    // one listed with its folder does not. The test for an empty name keeps a clip without a file
    // from matching an empty entry.
    const std::string name(file_name(clip.source_path));
    if (!name.empty())
      for (const auto& entry : sources)
        if (entry.second == name) return give("", clip.take_guid, name, id, path);
    return refuse(kMelodyneNoSource, reason);
  }
  // An empty ARAMOD value, or one that is neither of the two ids, ends here.
  return refuse(kMelodyneNoAramod, reason);
}

bool spectralayers_take(const TakeClip& clip, const TakeChain& chain, std::string_view ara_data,
                        const std::map<std::string, std::string>& sources, std::string& id,
                        std::string& path, std::string& reason) {
  reason.clear();
  // Unlike melodyne_take, this gives a reason for an empty chain too, and it does not look at the
  // effect's name, so the caller must already know that the chain is SpectraLayers.
  if (chain.effect_names.size() != 1) return refuse(kSpectraOthers, reason);
  if (bypassed(chain)) return refuse(kSpectraBypassed, reason);
  if (ara_data.empty()) return refuse(kSpectraNoData, reason);
  // The test for no data at all comes first, so that missing data and an archive without edits get
  // different reasons. An archive of 79 bytes is refused here and one of 80 goes on.
  if (ara_data.size() < kEmptyArchive) return refuse(kSpectraEmpty, reason);
  if (upper_ascii(clip.aramod) != kPooledId) return refuse(kSpectraNoPool, reason);
  const std::string lowered = compat::lower_ascii(clip.source_path);
  for (const auto& entry : sources) {
    // The keys keep their letter case, so a direct lookup could miss; the scan compares lowered
    // copies and takes the first match in key order.
    if (compat::lower_ascii(entry.first) != lowered) continue;
    // An empty clip path would match an empty key; leaving the loop turns that into the refusal
    // for a missing source.
    if (entry.first.empty()) break;
    return give(kPoolPrefix, entry.first, entry.first, id, path);
  }
  return refuse(kSpectraNoSource, reason);
}

Bytes spectralayers_archive(std::string_view archive, std::string_view old_name,
                            std::string_view new_name) {
  compat::refuse_unless(
      archive.size() >= kHeaderSize && archive.substr(0, kHeaderSize) == spectralayers_header(),
      kNoHeader);
  // Both length fields end at byte 80, so this must pass before they are read; it also keeps the
  // subtractions of 72 and 80 below from wrapping.
  compat::refuse_unless(archive.size() >= kNameAt, kShort);
  const std::uint64_t payload = compat::struct_unpack_be(archive, kPayloadAt, 8);
  compat::refuse_unless(archive.substr(kHeaderSize, 8) == std::string_view("\0\0\0\0\0\0\0\0", 8) &&
                            archive.size() - kNameLengthAt == payload,
                        kPayload);
  const std::uint64_t n = compat::struct_unpack_be(archive, kNameLengthAt, 8);
  // The range of n is tested first, and the room is found by subtraction, so a huge n cannot
  // overflow a sum. Only then is the name itself compared.
  compat::refuse_unless(n >= 1 && n <= kMaxName && archive.size() - kNameAt >= n &&
                            n == old_name.size() && archive.substr(kNameAt, n) == old_name,
                        std::string(kNoName) + compat::repr_str(old_name));
  Bytes out(archive.substr(0, kPayloadAt));
  // The payload changes by the difference of the two names alone. In a 100-byte archive it is 28;
  // replacing a 5-byte name by one of 8 bytes makes it 31, and the result is 103 bytes long.
  out += compat::pack_u64_be(payload - n + new_name.size());
  out += compat::pack_u64_be(new_name.size());
  out += new_name;
  // Everything behind the old name is carried over unchanged, moved only by the difference in
  // length.
  out += archive.substr(kNameAt + n);
  return out;
}

std::vector<std::pair<std::string, std::string>> ara_lr_names(std::string_view name,
                                                              std::uint64_t channels) {
  const std::string base(name);
  // The suffix goes after the whole name, extension included: "Vox.wav" gives "Vox.wav.L" and
  // "Vox.wav.R". Any count other than two, zero included, keeps one entry with an empty suffix.
  if (channels == 2) return {{"L", base + ".L"}, {"R", base + ".R"}};
  return {{"", base}};
}

}  // namespace korrin::aralib
