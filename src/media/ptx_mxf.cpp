// Module mxf: the header metadata of an MXF file, and the movie probe around both readers.
//
// The reader takes the first 4 MiB of the file in one read and walks its KLV packets from the
// start: structural metadata sets are kept by their InstanceUID, everything else is skipped,
// and the first essence element ends the walk. The local tags have the fixed meanings the MXF
// standard gives them; the primer pack is not read. Every packet is checked against the bytes
// read before its value is used, and lookups by instance id go through a map, so a hostile
// header costs time in proportion to its size.
#include "media/ptx_mxf.h"

#include <map>
#include <vector>

#include "platform/machine.h"
#include "media/ptx_mp4.h"

namespace korrin::mxf {

namespace {

constexpr const char* kNotMxf = "not an MXF file (no header partition pack at its start)";
constexpr const char* kNoPattern = "the header partition names no operational pattern (%s)";
constexpr const char* kMaterials = "%lu material package(s), not one";
constexpr const char* kNoSource = "no source package";
constexpr const char* kTwoPictures = "more than one picture track";
constexpr const char* kNoPicture = "no picture track in the material package";
constexpr const char* kDescriptors = "%lu picture descriptor(s), not one";
constexpr const char* kBadRate = "a picture track of rate %ld/%ld and %ld frames";
constexpr const char* kFileSources = "%lu file source package(s), not one";
constexpr const char* kKlvLength = "a KLV length of %lu bytes";
constexpr const char* kShortBatch = "struct.error: unpack_from requires a buffer of at least 8 bytes";

// Internal errors a damaged file causes; they reach the caller as its refusal, without the kind.
constexpr const char* kUnreadKinds[] = {"OSError: ", "ValueError: ", "KeyError: ", "IndexError: ",
                                        "struct.error: "};

// The universal labels, as hex texts (the program's own literals).
constexpr const char* kPartitionPack = "060e2b34020501010d010201";   // bytes 0 to 11
constexpr const char* kPatternHead = "060e2b34040101";               // bytes 0 to 6
constexpr const char* kPatternTail = "0d010201";                     // bytes 8 to 11
constexpr const char* kLocalSet = "060e2b34025301010d010101";        // bytes 0 to 11
constexpr const char* kEssenceKind = "0102";                         // bytes 4 and 5
constexpr const char* kEssenceTail = "0d010301";                     // bytes 8 to 11
constexpr const char* kPictureTrack = "060e2b34040101010103020201";  // bytes 0 to 12
constexpr const char* kVc3Head = "060e2b34040101";                   // bytes 0 to 6
constexpr const char* kVc3Tail = "0401020271";                       // bytes 8 to 12

constexpr std::uint64_t kReadLimit = 4194304;  // 4 MiB: the header metadata of real files
constexpr std::uint64_t kKeyLength = 16;
constexpr std::uint64_t kPatternAt = 64;       // after versions, KAG, offsets, counts, ids
constexpr std::uint64_t kLabelLength = 16;

// Local tags.
constexpr std::uint32_t kInstanceUid = 0x3c0a;
constexpr std::uint32_t kPackageUid = 0x4401;
constexpr std::uint32_t kTracks = 0x4403;
constexpr std::uint32_t kDescriptor = 0x4701;
constexpr std::uint32_t kSequence = 0x4803;
constexpr std::uint32_t kEditRate = 0x4b01;
constexpr std::uint32_t kDataDefinition = 0x0201;
constexpr std::uint32_t kDuration = 0x0202;
constexpr std::uint32_t kPictureCoding = 0x3201;
constexpr std::uint32_t kStoredHeight = 0x3202;
constexpr std::uint32_t kStoredWidth = 0x3203;

// The kinds of set kept, by byte 14 of the set's key.
enum class Kind { none, sequence, cdci, rgba, material, source, track, multiple };
Kind kind_of(std::uint8_t byte14) {
  switch (byte14) {
    case 0x0f: return Kind::sequence;
    case 0x28: return Kind::cdci;
    case 0x29: return Kind::rgba;
    case 0x36: return Kind::material;
    case 0x37: return Kind::source;
    case 0x3b: return Kind::track;
    case 0x44: return Kind::multiple;
    default: return Kind::none;
  }
}

using Tags = std::map<std::uint32_t, Bytes>;

struct Set {
  Bytes instance_id;
  Kind kind = Kind::none;
  Tags tags;
};

// The sets in the order first met, and the place of each instance id among them.
struct SetTable {
  std::vector<Set> sets;
  std::map<Bytes, std::size_t> places;

  void enter(Bytes id, Kind kind, Tags tags) {
    auto found = places.find(id);
    if (found != places.end()) {
      sets[found->second].kind = kind;
      sets[found->second].tags = std::move(tags);
      return;
    }
    places.emplace(id, sets.size());
    sets.push_back({std::move(id), kind, std::move(tags)});
  }
  const Set* find(std::string_view id) const {
    auto found = places.find(Bytes(id));
    return found == places.end() ? nullptr : &sets[found->second];
  }
};

bool same(std::string_view bytes, std::size_t at, const char* hex_literal) {
  const Bytes want = compat::unhex(hex_literal);
  return bytes.size() >= at + want.size() && bytes.substr(at, want.size()) == want;
}

std::uint8_t byte(std::string_view bytes, std::size_t at) {
  return static_cast<std::uint8_t>(bytes[at]);
}

const Bytes* tag(const Set& set, std::uint32_t key) {
  auto found = set.tags.find(key);
  return found == set.tags.end() ? nullptr : &found->second;
}

// A local set's items: a 16-bit tag, a 16-bit length and the value (cut at the end); a later
// item of the same tag replaces the earlier one.
Tags read_tags(std::string_view value) {
  Tags tags;
  std::uint64_t at = 0;
  while (value.size() - at >= 4) {
    const std::uint32_t key = static_cast<std::uint32_t>(compat::struct_unpack_be(value, at, 2));
    const std::uint64_t length = compat::struct_unpack_be(value, at + 2, 2);
    tags[key] = Bytes(compat::slice(value, at + 4, at + 4 + length));
    at += 4 + length;
    if (at > value.size()) break;
  }
  return tags;
}

bool is_local_set(std::string_view key) {
  return same(key, 0, kLocalSet) && byte(key, 12) == 1 && byte(key, 13) == 1 && byte(key, 15) == 0;
}

bool is_essence(std::string_view key) { return same(key, 4, kEssenceKind) && same(key, 8, kEssenceTail); }

// The walk over the packets, up to the first essence element or the first packet that does
// not fit the bytes read.
SetTable read_sets(std::string_view bytes) {
  SetTable table;
  std::uint64_t at = 0;
  while (bytes.size() - at >= kKeyLength + 1) {
    const std::string_view key = bytes.substr(at, kKeyLength);
    KlvLength klv;
    try {
      klv = klv_length(bytes, at + kKeyLength);
    } catch (const ex::Crash&) {
      break;
    } catch (const Refuse&) {
      break;
    }
    if (klv.value_at > bytes.size() || klv.length > bytes.size() - klv.value_at) break;
    const std::uint64_t next = klv.value_at + klv.length;
    if (is_local_set(key)) {
      const Kind kind = kind_of(byte(key, 14));
      if (kind != Kind::none) {
        Tags tags = read_tags(bytes.substr(klv.value_at, klv.length));
        auto id = tags.find(kInstanceUid);
        if (id != tags.end()) {
          Bytes instance = id->second;
          table.enter(std::move(instance), kind, std::move(tags));
        }
      }
    } else if (is_essence(key)) {
      break;
    }
    at = next;
  }
  return table;
}

std::string pattern_of(std::string_view bytes) {
  const KlvLength pack = klv_length(bytes, kKeyLength);
  const std::string label =
      compat::slice(bytes, pack.value_at + kPatternAt, pack.value_at + kPatternAt + kLabelLength);
  if (!same(label, 0, kPatternHead) || !same(label, 8, kPatternTail))
    throw Refuse{compat::format(kNoPattern, compat::hex(label))};
  if (compat::slice(label, 12, 14) == "\x01\x01") return "OP1a";
  if (compat::byte_at(label, 12) == 0x10) return "OP-Atom";
  return "OP " + compat::hex(compat::slice(label, 12, 14));
}

// The picture track of the material package: its edit rate and its sequence's duration.
struct Picture {
  bool found = false;
  std::int32_t numerator = 0;
  std::int32_t denominator = 0;
  std::int64_t duration = 0;
};

bool is_picture_track(const SetTable& table, const Set* set, const Set*& sequence) {
  if (!set || set->kind != Kind::track) return false;
  const Bytes* seq_id = tag(*set, kSequence);
  if (!seq_id || !tag(*set, kEditRate)) return false;
  sequence = table.find(*seq_id);
  if (!sequence || sequence->kind != Kind::sequence) return false;
  const Bytes* definition = tag(*sequence, kDataDefinition);
  return same(definition ? std::string_view(*definition) : std::string_view(), 0, kPictureTrack);
}

void take_picture(const Set& track, const Set& sequence, Picture& picture) {
  if (picture.found) throw Refuse{kTwoPictures};
  picture.found = true;
  const std::uint64_t rate = compat::struct_unpack_exact_be(compat::dict_at_u32(track.tags, kEditRate), 8);
  picture.numerator = static_cast<std::int32_t>(static_cast<std::uint32_t>(rate >> 32));
  picture.denominator = static_cast<std::int32_t>(static_cast<std::uint32_t>(rate));
  picture.duration = static_cast<std::int64_t>(
      compat::struct_unpack_exact_be(compat::dict_at_u32(sequence.tags, kDuration), 8));
}

Picture read_picture(const SetTable& table, const Set& material) {
  const Bytes& batch = compat::dict_at_u32(material.tags, kTracks);
  if (batch.size() < 8) compat::crash(kShortBatch);
  const std::uint64_t count = compat::struct_unpack_be(batch, 0, 4);
  const std::uint64_t item_length = compat::struct_unpack_be(batch, 4, 4);
  Picture picture;
  // Items past the end of the batch are all empty and alike: two of them decide as much as
  // any number would (a second picture track is refused), so the loop stops there.
  std::uint64_t empty_items = 0;
  for (std::uint64_t k = 0; k < count; ++k) {
    const std::uint64_t from = 8 + k * item_length;
    const std::string item = compat::slice(batch, from, from + item_length);
    if (item.empty() && ++empty_items > 2) break;
    const Set* sequence = nullptr;
    const Set* track = table.find(item);
    if (is_picture_track(table, track, sequence)) take_picture(*track, *sequence, picture);
  }
  return picture;
}

MovieFacts read_mxf(Src& src) {
  const std::string bytes = src.read(0, kReadLimit);
  if (bytes.size() < 12 || !same(bytes, 0, kPartitionPack)) throw Refuse{kNotMxf};
  MovieFacts facts;
  facts.is_mxf = true;
  facts.pattern = pattern_of(bytes);

  const SetTable table = read_sets(bytes);
  std::vector<const Set*> materials, sources, descriptors, file_sources;
  for (const Set& s : table.sets) {
    if (s.kind == Kind::material) materials.push_back(&s);
    if (s.kind == Kind::source) sources.push_back(&s);
    if (s.kind == Kind::cdci || s.kind == Kind::rgba) descriptors.push_back(&s);
  }
  if (materials.size() != 1) throw Refuse{compat::format(kMaterials, materials.size())};
  if (sources.empty()) throw Refuse{kNoSource};

  const Picture picture = read_picture(table, *materials.front());
  if (!picture.found) throw Refuse{kNoPicture};
  if (descriptors.size() != 1) throw Refuse{compat::format(kDescriptors, descriptors.size())};
  if (picture.numerator < 1 || picture.denominator < 1 || picture.duration < 1)
    throw Refuse{compat::format(kBadRate, picture.numerator, picture.denominator, picture.duration)};

  const Set& descriptor = *descriptors.front();
  const Bytes* coding = tag(descriptor, kPictureCoding);
  const Bytes label = coding ? *coding : Bytes();
  for (const Set* s : sources)
    if (tag(*s, kDescriptor)) file_sources.push_back(s);
  if (file_sources.size() != 1) throw Refuse{compat::format(kFileSources, file_sources.size())};

  const bool vc3 = label.size() == 16 && same(label, 0, kVc3Head) && same(label, 8, kVc3Tail);
  facts.codec = vc3 ? "VC-3" : compat::hex(label);
  facts.frame_rate = static_cast<double>(picture.numerator) / static_cast<double>(picture.denominator);
  facts.frame_count = picture.duration;
  facts.width = compat::struct_unpack_exact_be(compat::dict_at_u32(descriptor.tags, kStoredWidth), 4);
  facts.height = compat::struct_unpack_exact_be(compat::dict_at_u32(descriptor.tags, kStoredHeight), 4);
  facts.material_package_id = compat::dict_at_u32(materials.front()->tags, kPackageUid);
  facts.file_package_id = compat::dict_at_u32(file_sources.front()->tags, kPackageUid);
  for (const Set* s : sources) compat::dict_at_u32(s->tags, kPackageUid);
  return facts;
}

MovieFacts read_movie(std::string_view path, Src& src) {
  const std::string lowered = compat::lower_ascii(path);
  if (lowered.size() > 3 && compat::ends_with(lowered, ".mxf")) return read_mxf(src);
  const VideoFacts v = mp4::probe(src);
  MovieFacts facts;
  facts.codec = v.codec;
  facts.frame_rate = v.frame_rate;
  facts.frame_count = v.frame_count;
  facts.width = v.width;
  facts.height = v.height;
  return facts;
}

}  // namespace

KlvLength klv_length(std::string_view bytes, std::uint64_t offset) {
  const std::uint8_t first = compat::byte_at(bytes, offset);
  if (first < 0x80) return {first, offset + 1};
  const std::uint64_t n = first & 0x7f;
  if (n < 1 || n > 8) throw Refuse{compat::format(kKlvLength, n)};
  std::uint64_t length = 0;
  for (std::uint64_t i = 0; i < n && offset + 1 + i < bytes.size(); ++i)
    length = (length << 8) | byte(bytes, offset + 1 + i);
  return {length, offset + 1 + n};
}

MovieFacts probe(std::string_view path, Src& src) {
  try {
    return read_movie(path, src);
  } catch (const mp4::Refuse& r) {
    throw av::MovieUnread{r.message};
  } catch (const Refuse& r) {
    throw av::MovieUnread{r.message};
  } catch (const ex::Crash& c) {
    for (const char* kind : kUnreadKinds) {
      const std::string_view prefix(kind);
      if (c.message.compare(0, prefix.size(), prefix) == 0)
        throw av::MovieUnread{c.message.substr(prefix.size())};
    }
    throw;
  }
}

}  // namespace korrin::mxf
