// Module aralib, the archive side: REAPER's ARA blocks found in the project text, the Melodyne
// archive file's stream, and the raw archive read, renamed and written back.
//
// The raw archive is read front to back: skipped strings, the class table, the class of every
// object, the object of every record (all of that is the head, kept whole), then the records,
// each a total, the length of part one, part one and part two. Every length comes from the
// file, so every read is checked against the end and no count reserves memory ahead: a hostile
// archive fails at the first read past its end.
#include <limits>

#include "media/ptx_aralib.h"
#include "project/ptx_mmtext.h"
#include "project/ptx_mmtext_core.h"
#include "project/ptx_rpp.h"
#include "runtime/ptx_sysutil.h"

namespace korrin {

namespace {
constexpr const char* kUnpack4 = "struct.error: unpack requires a buffer of 4 bytes";
constexpr const char* kListIndex = "IndexError: list index out of range";
constexpr const char* kNotToEnd = "REAPER's ARA archive does not parse to its end";
constexpr const char* kPartOnePastTotal =
    "REAPER's ARA archive: a record's first part (%s bytes) runs past its total (%s bytes)";
constexpr const char* kNotTheForm = "a %s record of %s bytes, not the form read";
constexpr const char* kNamesNoObject = "a %s names no object (%s)";
constexpr const char* kIdNotString = "a %s's id is not a string";

constexpr std::string_view kMelodyneMagic = "GNBKVAi";
constexpr std::uint64_t kFileHeader = 20;  // magic, zero, 6, 1, stream length
constexpr std::uint64_t kStreamLengthAt = 16;
constexpr std::uint64_t kFieldEntry = 13;  // u32, u32, byte, u32 (for the record's sake)
constexpr std::uint64_t kRecordHead = 8;   // total and part-one length
constexpr std::uint64_t kStringHead = 12;  // a GNString's part two before its two lengths
constexpr std::uint64_t kStringText = 20;  // where its text begins

constexpr std::string_view kSourceClass = "MUAraAudioSource";
constexpr std::string_view kModificationClass = "MUAraAudioModification";
constexpr std::string_view kStringClass = "GNString";
constexpr std::uint64_t kSourceIdAt = 54;       // the source's id reference in part one
constexpr std::uint64_t kModificationIdAt = 1;  // the modification's

// The environment switches that turn the makers off.
constexpr const char* kAraSwitch = "FALTRIX_ARA";
constexpr const char* kSpectraLayersSwitch = "FALTRIX_ARASL";

// Bytes [start, start + length) cut at the end of the data, empty when start is past it.
std::string_view cut(std::string_view bytes, std::uint64_t start, std::uint64_t length) {
  if (start >= bytes.size()) return {};
  return bytes.substr(start, std::min<std::uint64_t>(length, bytes.size() - start));
}

std::string upper_ascii(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

// The byte of a field entry; the runtime's index error past the end.
void skip_byte(AraCursor& cursor) {
  compat::byte_at(cursor.bytes, cursor.position);
  cursor.position += 1;
}

// The class name of a class number, the runtime's list error outside the table.
const Bytes& class_name(const AraArchive& archive, std::uint32_t number) {
  if (number >= archive.classes.size()) compat::crash(kListIndex);
  return archive.classes[number];
}

// The walk of the project text for one maker: what the <ARA and <ARASRC blocks hold.
struct Found {
  std::uint32_t archives = 0;  // matching <ARA lines
  std::uint32_t sources = 0;   // matching <ARASRC lines
  std::uint32_t bins = 0;      // <BIN blocks taken inside an <ARA
  std::string base64;
  AraProperties properties;
};

void walk_project(std::string_view project, std::string_view id, Found& found) {
  const auto held_lines = shared_lines(project);
  const std::vector<std::string>& lines = *held_lines;
  std::int64_t depth = 0;
  bool in_archive = false;
  bool in_source = false;
  bool collecting = false;
  TokenLine tokens;
  for (const std::string& line : lines) {
    line_tokens(line, tokens);
    if (tokens.empty()) continue;
    const std::string& first = tokens[0];
    if (first[0] == '<') {
      ++depth;
      if (depth == 2) {
        if (tokens.size() >= 2 && tokens[1] == id) {
          if (first == "<ARA") {
            ++found.archives;
            in_archive = true;
          } else if (first == "<ARASRC") {
            ++found.sources;
            in_source = true;
          }
        }
      } else if (depth == 3 && in_archive && first == "<BIN") {
        ++found.bins;
        collecting = found.archives == 1;
      }
    } else if (first == ">") {
      if (depth == 3) collecting = false;
      if (depth == 2) {
        in_archive = false;
        in_source = false;
      }
      --depth;
    } else if (depth == 3 && collecting) {
      found.base64 += first;
    } else if (in_source && depth == 2 && found.sources == 1 && tokens.size() >= 2) {
      found.properties[upper_ascii(first)] = tokens[1];
    }
  }
}
}  // namespace

void item_ara_archive(std::string_view model_text, bool spectralayers, Bytes& archive,
                      AraProperties& properties) {
  archive.clear();
  properties.clear();
  if (sysutil::env_is_zero(kAraSwitch)) return;
  if (spectralayers && sysutil::env_is_zero(kSpectraLayersSwitch)) return;
  std::string project;
  std::string error;
  if (!mm2rpp(model_text, project, error, nullptr)) return;

  Found found;
  walk_project(project, spectralayers ? kSpectraLayersAraId : kMelodyneAraId, found);
  if (found.archives != 1 || found.sources != 1 || found.bins != 1) return;
  // The lenient decoding skips what is not base64 and answers false for a byte from 0x80 on
  // and for a text that ends inside a group.
  Bytes decoded;
  std::string message;
  if (!compat::base64_decode_checked(found.base64, false, decoded, message)) return;
  if (!spectralayers && decoded.compare(0, kMelodyneMagic.size(), kMelodyneMagic) != 0) return;
  archive = std::move(decoded);
  properties = std::move(found.properties);
}

bool melodyne_header(std::string_view file, MelodyneHeader& header) {
  if (file.size() < kFileHeader || file.substr(0, kMelodyneMagic.size()) != kMelodyneMagic)
    return false;
  const std::uint64_t length = compat::struct_unpack_u32_le(file, kStreamLengthAt);
  header.stream = cut(file, kFileHeader, length);
  header.zero_after_magic = file[kMelodyneMagic.size()] == '\0';
  header.fits = length <= file.size() - kFileHeader;
  return true;
}

bool melodyne_stream(std::string_view file, std::string_view& stream) {
  MelodyneHeader header;
  if (!melodyne_header(file, header)) return false;
  stream = header.stream;
  return true;
}

std::uint32_t ara_u32(AraCursor& cursor) {
  if (cursor.position > cursor.bytes.size() || cursor.bytes.size() - cursor.position < 4)
    compat::crash(kUnpack4);
  const std::uint32_t v = compat::read_u32_le(cursor.bytes.data() + cursor.position);
  cursor.position += 4;
  return v;
}

AraArchive read_ara_archive(std::string_view raw) {
  AraArchive archive;
  AraCursor cursor{raw, 0};
  const std::uint32_t skipped = ara_u32(cursor);
  for (std::uint32_t i = 0; i < skipped; ++i) cursor.position += ara_u32(cursor);

  const std::uint32_t class_count = ara_u32(cursor);
  for (std::uint32_t i = 0; i < class_count; ++i) {
    const std::uint32_t length = ara_u32(cursor);
    archive.classes.emplace_back(cut(raw, cursor.position, length));
    cursor.position += length;
    ara_u32(cursor);  // not used by the rename
    const std::uint32_t fields = ara_u32(cursor);
    for (std::uint32_t f = 0; f < fields; ++f) {
      ara_u32(cursor);
      ara_u32(cursor);
      skip_byte(cursor);
      ara_u32(cursor);
    }
  }
  static_assert(kFieldEntry == 4 + 4 + 1 + 4);

  std::vector<std::uint32_t> object_classes;
  const std::uint32_t object_count = ara_u32(cursor);
  for (std::uint32_t i = 0; i < object_count; ++i) object_classes.push_back(ara_u32(cursor));
  std::vector<std::uint32_t> record_objects;
  const std::uint32_t record_count = ara_u32(cursor);
  for (std::uint32_t i = 0; i < record_count; ++i) record_objects.push_back(ara_u32(cursor));
  archive.head.assign(raw.substr(0, cursor.position));

  for (std::uint32_t j = 0; j < record_count; ++j) {
    const std::uint64_t at = cursor.position;
    const std::uint64_t total = ara_u32(cursor);
    const std::uint64_t length = ara_u32(cursor);
    // Part one lies inside the record: a length past the total would take bytes of the next
    // records into this one, and the written archive would no longer be the one read.
    if (length + 4 > total)
      throw ex::Refuse{
          compat::format(kPartOnePastTotal, compat::str_u64(length), compat::str_u64(total))};
    AraRecord record;
    record.object = record_objects[j];
    if (record.object >= object_classes.size()) compat::crash(kListIndex);
    record.class_number = object_classes[record.object];
    record.part_one.assign(cut(raw, at + kRecordHead, length));
    record.part_two.assign(cut(raw, at + kRecordHead + length, total - 4 - length));
    archive.records.push_back(std::move(record));
    cursor.position = at + 4 + total;
  }
  if (cursor.position != raw.size()) throw ex::Refuse{kNotToEnd};
  return archive;
}

namespace {
// One rename pass over the records of a class.
void rename_pass(AraArchive& archive, const std::map<std::uint32_t, std::size_t>& by_object,
                 std::string_view class_text, std::uint64_t id_at, std::string_view kind,
                 const std::vector<AraRename>& renames, std::vector<AraRenameCount>& counts) {
  const std::string cls(class_text);
  for (std::size_t i = 0; i < archive.records.size(); ++i) {
    if (class_name(archive, archive.records[i].class_number) != class_text) continue;
    const Bytes& part_one = archive.records[i].part_one;
    if (part_one.size() < id_at + 8)
      throw ex::Refuse{compat::format(kNotTheForm, cls, compat::str_u64(part_one.size()))};
    const std::uint64_t reference = compat::struct_unpack_u64_le(part_one, id_at);
    const auto found = reference <= std::numeric_limits<std::uint32_t>::max()
                           ? by_object.find(static_cast<std::uint32_t>(reference))
                           : by_object.end();
    if (found == by_object.end())
      throw ex::Refuse{compat::format(kNamesNoObject, cls, compat::str_u64(reference))};
    AraRecord& target = archive.records[found->second];
    Bytes& text = target.part_two;
    bool is_string =
        class_name(archive, target.class_number) == kStringClass && text.size() >= kStringText;
    std::uint32_t n = 0;
    if (is_string) {
      n = compat::struct_unpack_u32_le(text, kStringHead);
      is_string = compat::struct_unpack_u32_le(text, kStringHead + 4) == n &&
                  text.size() == kStringText + n;
    }
    if (!is_string) throw ex::Refuse{compat::format(kIdNotString, cls)};
    const std::string id = n == 0 ? std::string() : text.substr(kStringText, n - 1);
    for (const AraRename& rename : renames) {
      if (rename.old_id != id) continue;
      const Bytes m = compat::struct_pack_u32_le(std::int64_t(rename.new_id.size()) + 1);
      text = text.substr(0, kStringHead) + m + m + rename.new_id + std::string(1, '\0');
      for (AraRenameCount& count : counts)
        if (count.kind == kind && count.old_id == id) ++count.count;
      break;
    }
  }
}
}  // namespace

Bytes read_ara_objects(std::string_view raw, const std::vector<AraRename>& sources,
                       const std::vector<AraRename>& modifications,
                       std::vector<AraRenameCount>& counts) {
  AraArchive archive = read_ara_archive(raw);
  std::map<std::uint32_t, std::size_t> by_object;
  for (std::size_t i = 0; i < archive.records.size(); ++i) by_object[archive.records[i].object] = i;

  counts.clear();
  for (const AraRename& r : sources) counts.push_back({"src", r.old_id, 0});
  for (const AraRename& r : modifications) counts.push_back({"mod", r.old_id, 0});
  rename_pass(archive, by_object, kSourceClass, kSourceIdAt, "src", sources, counts);
  rename_pass(archive, by_object, kModificationClass, kModificationIdAt, "mod", modifications,
              counts);

  Bytes out = archive.head;
  for (const AraRecord& r : archive.records) {
    const std::int64_t one = static_cast<std::int64_t>(r.part_one.size());
    const std::int64_t two = static_cast<std::int64_t>(r.part_two.size());
    out += compat::struct_pack_u32_le(4 + one + two);
    out += compat::struct_pack_u32_le(one);
    out += r.part_one;
    out += r.part_two;
  }
  return out;
}

}  // namespace korrin
