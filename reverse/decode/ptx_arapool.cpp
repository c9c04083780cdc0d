// Module arapool: the archive file, its inflation and the archive reader with its lookups.
#include "decode/ptx_arapool.h"

#include <algorithm>
#include <cstring>
#include <unordered_set>

#include "media/ptx_aralib.h"
#include "runtime/ptx_compat.h"

namespace korrin::arapool {

namespace {

constexpr std::size_t kShortestFile = 22;

// The 32-bit little-endian value at `at`; the caller has checked that its four bytes are there.
std::uint32_t u32_at(std::string_view b, std::size_t at) { return compat::read_u32_le(b.data() + at); }

// A read position in the archive bytes; every read first asks for the bytes it needs.
struct Reader {
  std::string_view bytes;
  std::size_t at = 0;
  // The position never passes the end, so the subtraction cannot wrap; n is 64-bit so that callers
  // can pass a count times a size without overflow.
  bool need(std::uint64_t n) const { return n <= bytes.size() - at; }
  bool u32(std::uint32_t& v) {
    if (!need(4)) return false;
    v = u32_at(bytes, at);
    at += 4;
    return true;
  }
};

const ArchiveObject* find_object(const MelodyneArchive& a, std::uint32_t id) {
  auto it = a.object_index.find(id);
  return it == a.object_index.end() ? nullptr : &a.objects[it->second];
}

const ArchiveClass* class_of(const MelodyneArchive& a, const ArchiveObject& o) {
  return o.class_index < a.classes.size() ? &a.classes[o.class_index] : nullptr;
}

}  // namespace

bool inflate(std::string_view stream, std::string& out) { return compat::zlib_inflate_unchecked(stream, out); }

bool open_blob(std::string_view file, std::string& archive) {
  if (file.size() < kShortestFile) return false;
  MelodyneHeader header;
  if (!melodyne_header(file, header) || !header.zero_after_magic || !header.fits) return false;
  return inflate(header.stream, archive);
}

// Reads five parts in order: keys, classes, the class index of each object id, the ids that have
// records, then the records. The archive must come in empty, since keys, classes and objects are
// appended while member names are looked up by position in keys. On false it keeps what was read
// so far, so the caller must not use it.
bool read_archive(std::string_view bytes, MelodyneArchive& archive) {
  Reader r{bytes};
  std::uint32_t keys = 0;
  if (!r.u32(keys)) return false;
  // Each key takes at least its 4-byte length: a count the bytes cannot hold fails before any
  // space is reserved.
  if (!r.need(std::uint64_t{keys} * 4)) return false;
  archive.keys.reserve(keys);
  for (std::uint32_t i = 0; i < keys; ++i) {
    std::uint32_t d = 0;
    if (!r.u32(d) || !r.need(d)) return false;
    archive.keys.emplace_back(bytes.substr(r.at, d));
    r.at += d;
  }
  std::uint32_t classes = 0;
  if (!r.u32(classes) || !r.need(std::uint64_t{classes} * 12)) return false;
  // Every member carries its name's text: a few long keys named by many members would make the
  // copies grow with their product. No archive comes near this budget.
  std::uint64_t name_budget = 16 * std::uint64_t{bytes.size()} + (std::uint64_t{1} << 20);
  archive.classes.reserve(classes);
  for (std::uint32_t i = 0; i < classes; ++i) {
    std::uint32_t name = 0;
    if (!r.u32(name) || !r.need(std::uint64_t{name} + 8)) return false;
    ArchiveClass c;
    c.name.assign(bytes.substr(r.at, name));
    r.at += name;
    std::uint32_t members = 0;
    r.u32(c.tag);
    r.u32(members);
    // One check for the whole table, at 13 bytes a member (key, count, type byte, size), lets the
    // loop read without further tests.
    if (!r.need(std::uint64_t{members} * 13)) return false;
    c.members.reserve(members);
    for (std::uint32_t m = 0; m < members; ++m) {
      const std::uint32_t key = u32_at(bytes, r.at);
      if (key >= keys) return false;
      if (archive.keys[key].size() > name_budget) return false;
      name_budget -= archive.keys[key].size();
      ArchiveMember member;
      member.name = archive.keys[key];
      member.count = u32_at(bytes, r.at + 4);
      member.type = bytes[r.at + 8];
      member.size = u32_at(bytes, r.at + 9);
      c.members.push_back(std::move(member));
      r.at += 13;
    }
    archive.classes.push_back(std::move(c));
  }
  std::uint32_t n = 0;
  if (!r.u32(n) || !r.need(std::uint64_t{n} * 4)) return false;
  archive.object_class.resize(n);
  for (std::uint32_t i = 0; i < n; ++i) r.u32(archive.object_class[i]);
  std::uint32_t records = 0;
  // Each record takes its 4-byte id and at least 8 bytes of its own.
  if (!r.u32(records) || !r.need(std::uint64_t{records} * 12)) return false;
  std::vector<std::uint32_t> ids(records);
  for (std::uint32_t i = 0; i < records; ++i) r.u32(ids[i]);
  archive.objects.reserve(records);
  for (std::uint32_t id : ids) {
    std::uint32_t t = 0;
    std::uint32_t u = 0;
    if (!r.need(8)) return false;
    r.u32(t);
    r.u32(u);
    // t counts the word u, the fields and the payload: t = 30 and u = 10 give 10 field bytes, 16
    // payload bytes and a step of 26. The sum is 64-bit so that a huge u cannot wrap past the
    // check.
    if (std::uint64_t{t} < std::uint64_t{u} + 4 || !r.need(std::uint64_t{t} - 4)) return false;
    if (id >= n || archive.object_class[id] >= classes) return false;
    ArchiveObject o;
    o.id = id;
    o.class_index = archive.object_class[id];
    o.fields.assign(bytes.substr(r.at, u));
    o.payload.assign(bytes.substr(r.at + u, t - u - 4));
    r.at += t - 4;
    // When an id comes twice, lookups find the later record; both stay in objects.
    archive.object_index[id] = archive.objects.size();
    archive.objects.push_back(std::move(o));
  }
  return r.at == bytes.size();
}

// Adds up count times size of the members before the named one and reads the 4-byte id there.
// kNone means no such object or member, a member that is no reference, fields too short, or a
// stored null.
std::uint32_t ref_by_name(const MelodyneArchive& archive, std::uint32_t id, std::string_view member) {
  const ArchiveObject* o = find_object(archive, id);
  if (!o) return kNone;
  const ArchiveClass* c = class_of(archive, *o);
  if (!c) return kNone;
  std::int32_t offset = 0;
  for (const ArchiveMember& m : c->members) {
    if (m.name == member) {
      if (m.type != '^' || offset < 0 || static_cast<std::uint64_t>(offset) + 4 > o->fields.size()) return kNone;
      return u32_at(o->fields, static_cast<std::size_t>(offset));
    }
    // The running offset is a signed 32-bit sum, as the archive's writer keeps it.
    offset = static_cast<std::int32_t>(static_cast<std::uint32_t>(offset) + m.count * m.size);
  }
  return kNone;
}

// Finds the count by stepping over two parts of variable size. With f = 2, x = 10 and y = 14, p is
// 25, q is 29, the count stands at 37 and the values start at 41. The outputs are set only on
// success.
bool locate_list(std::string_view payload, std::size_t& count_at, std::uint32_t& count) {
  const std::uint64_t c = payload.size();
  if (c < 4) return false;
  const std::uint32_t f = u32_at(payload, 0);
  if (f == 0) return false;
  const std::uint64_t p = 13ull * (f - 1) + 12;
  if (c < p + 8) return false;
  const std::uint32_t x = u32_at(payload, p);
  const std::uint32_t y = u32_at(payload, p + 4);
  if (y < x) return false;
  const std::uint64_t q = p + (y - x);
  if (c < q + 12) return false;
  const std::uint32_t n = u32_at(payload, q + 8);
  if (c < q + 12 + 4ull * n) return false;
  count_at = static_cast<std::size_t>(q + 8);
  count = n;
  return true;
}

std::vector<std::uint32_t> list_values(const MelodyneArchive& archive, std::uint32_t id) {
  std::vector<std::uint32_t> out;
  const ArchiveObject* o = find_object(archive, id);
  std::size_t at = 0;
  std::uint32_t n = 0;
  if (!o || !locate_list(o->payload, at, n) || n == 0) return out;
  out.reserve(n);
  for (std::uint32_t i = 0; i < n; ++i) out.push_back(u32_at(o->payload, at + 4 + 4ull * i));
  return out;
}

std::vector<std::size_t> ref_offsets(const ArchiveClass& cls, std::size_t fields_size) {
  std::vector<std::size_t> out;
  std::uint64_t offset = 0;
  for (const ArchiveMember& m : cls.members) {
    if (offset >= fields_size) break;
    if (m.type == '^') {
      // With size 0 the position never moves, so the loop would return the same offset count
      // times.
      const std::uint32_t elements = m.size == 0 ? std::min<std::uint32_t>(m.count, 1) : m.count;
      // A reference takes 8 bytes: in 24 bytes of fields, count 3 and size 8 from offset 4 give 4
      // and 12, while 20 is dropped.
      std::uint64_t at = offset;
      for (std::uint32_t e = 0; e < elements && at + 8 <= fields_size; ++e, at += m.size) out.push_back(at);
    }
    offset += std::uint64_t{m.count} * m.size;
  }
  return out;
}

bool null_ref(std::string_view fields, std::size_t at) {
  return u32_at(fields, at) == kNone && u32_at(fields, at + 4) == 0;
}

std::vector<std::uint32_t> child_ids(const MelodyneArchive& archive, std::uint32_t id) {
  std::vector<std::uint32_t> out;
  const ArchiveObject* o = find_object(archive, id);
  if (!o) return out;
  const ArchiveClass* c = class_of(archive, *o);
  if (!c) return out;
  for (std::size_t at : ref_offsets(*c, o->fields.size()))
    if (!null_ref(o->fields, at)) out.push_back(u32_at(o->fields, at));
  // A list keeps bare 4-byte ids in its payload, so a null there is kNone alone, without the
  // second word null_ref tests.
  if (c->name == "GNList")
    for (std::uint32_t v : list_values(archive, id))
      if (v != kNone) out.push_back(v);
  return out;
}

// Goes depth-first from start, which leads the result even when no object has that id. If 1 refers
// to 2 and 3, and 2 to 4, the result is 1, 2, 4, 3: children are stacked in reverse so that the
// first is popped first.
std::vector<std::uint32_t> reachable_ids(const MelodyneArchive& archive, std::uint32_t start) {
  std::vector<std::uint32_t> out;
  std::vector<std::uint32_t> stack{start};
  std::unordered_set<std::uint32_t> visited;
  while (!stack.empty()) {
    const std::uint32_t id = stack.back();
    stack.pop_back();
    // An id can be stacked by several parents before its turn; dropping repeats here also ends
    // cycles.
    if (!visited.insert(id).second) continue;
    out.push_back(id);
    const std::vector<std::uint32_t> children = child_ids(archive, id);
    for (auto it = children.rbegin(); it != children.rend(); ++it)
      if (!visited.count(*it)) stack.push_back(*it);
  }
  return out;
}

// The length x stands twice and counts one closing byte that is left out: a 25-byte payload with x
// = 5 gives 4 characters. x = 1 gives an empty text and true; x = 0 is refused because x - 1 would
// wrap.
bool read_string_value(std::string_view payload, std::string& text) {
  if (payload.size() < 20) return false;
  const std::uint32_t x = u32_at(payload, 12);
  if (x != u32_at(payload, 16) || x == 0 || payload.size() != 20ull + x) return false;
  text.assign(payload.substr(20, x - 1));
  return true;
}

}  // namespace korrin::arapool
