// Melodyne archives made by a test: the inflated layout (keys, classes, the class of every id,
// the object records), the payloads of lists and strings, and a small document, source and
// modification set shaped as Pro Tools stores one clip's edits.
#pragma once

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "media/ptx_aralib.h"
#include "runtime/ptx_compat.h"

namespace korrin::testing {

inline void put32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

struct TestMember {
  std::string name;
  uint32_t count = 1;
  char type = '^';
  uint32_t size = 8;
};

struct TestClass {
  std::string name;
  uint32_t tag = 0;
  std::vector<TestMember> members;
};

struct TestObject {
  uint32_t id = 0;
  uint32_t cls = 0;
  std::string fields;
  std::string payload;
};

// An archive's parts; keys are added for every member name not listed.
struct TestArchive {
  std::vector<std::string> keys;
  std::vector<TestClass> classes;
  std::vector<TestObject> objects;
  uint32_t ids = 0;  // the object class table's length (0: one past the highest id)

  uint32_t key(const std::string& k) {
    for (uint32_t i = 0; i < keys.size(); ++i)
      if (keys[i] == k) return i;
    keys.push_back(k);
    return static_cast<uint32_t>(keys.size() - 1);
  }
  uint32_t cls(const std::string& name, std::vector<TestMember> members = {}, uint32_t tag = 0) {
    for (uint32_t i = 0; i < classes.size(); ++i)
      if (classes[i].name == name) return i;
    for (const TestMember& m : members) key(m.name);
    classes.push_back({name, tag, std::move(members)});
    return static_cast<uint32_t>(classes.size() - 1);
  }
  void add(uint32_t id, uint32_t c, std::string fields, std::string payload = {}) {
    objects.push_back({id, c, std::move(fields), std::move(payload)});
  }
  std::string bytes() {
    for (TestClass& c : classes)
      for (const TestMember& m : c.members) key(m.name);
    std::string out;
    put32(out, static_cast<uint32_t>(keys.size()));
    for (const std::string& k : keys) {
      put32(out, static_cast<uint32_t>(k.size()));
      out += k;
    }
    put32(out, static_cast<uint32_t>(classes.size()));
    for (const TestClass& c : classes) {
      put32(out, static_cast<uint32_t>(c.name.size()));
      out += c.name;
      put32(out, c.tag);
      put32(out, static_cast<uint32_t>(c.members.size()));
      for (const TestMember& m : c.members) {
        put32(out, key(m.name));
        put32(out, m.count);
        out.push_back(m.type);
        put32(out, m.size);
      }
    }
    uint32_t n = ids;
    for (const TestObject& o : objects) n = std::max(n, o.id + 1);
    std::vector<uint32_t> table(n, 0xFFFFFFFFu);
    for (const TestObject& o : objects) table[o.id] = o.cls;
    put32(out, n);
    for (uint32_t v : table) put32(out, v);
    put32(out, static_cast<uint32_t>(objects.size()));
    for (const TestObject& o : objects) put32(out, o.id);
    for (const TestObject& o : objects) {
      put32(out, static_cast<uint32_t>(o.fields.size() + o.payload.size() + 4));
      put32(out, static_cast<uint32_t>(o.fields.size()));
      out += o.fields;
      out += o.payload;
    }
    return out;
  }
};

// A reference element: the id and a second word (1, so that only kNone with 0 is null).
inline std::string ref(uint32_t id) {
  std::string out;
  put32(out, id);
  put32(out, id == 0xFFFFFFFFu ? 0 : 1);
  return out;
}
inline std::string refs(std::initializer_list<uint32_t> ids) {
  std::string out;
  for (uint32_t id : ids) out += ref(id);
  return out;
}
inline std::string i32(int32_t v) {
  std::string out;
  put32(out, static_cast<uint32_t>(v));
  return out;
}

// A list payload with f = 1 (no inline entries), a gap of `gap` bytes and the ids.
inline std::string list_payload(const std::vector<uint32_t>& ids, const std::string& gap = {}) {
  std::string out;
  put32(out, 1);
  out += std::string(8, '\x07');
  const uint32_t x = static_cast<uint32_t>(4 + 4 * ids.size());
  put32(out, x);
  put32(out, x + static_cast<uint32_t>(gap.size()));
  out += gap;
  put32(out, static_cast<uint32_t>(ids.size()));
  for (uint32_t id : ids) put32(out, id);
  return out;
}
inline std::string string_payload(const std::string& text) {
  std::string out;
  put32(out, 1);
  out += std::string(8, '\x05');
  put32(out, static_cast<uint32_t>(text.size() + 1));
  put32(out, static_cast<uint32_t>(text.size() + 1));
  out += text;
  out.push_back('\0');
  return out;
}

// The classes every archive of the set defines, in one order.
inline void melodyne_classes(TestArchive& a) {
  a.cls("Root", {{"audioSources"}, {"audioModifications"}});
  a.cls("GNList");
  a.cls("GNString");
  a.cls("MUAudioSource", {{"persistentID"}, {"customAudioSource"}});
  a.cls("MUCustom", {{"effectiveAudioSourceDescription"}});
  a.cls("MUDesc", {{"audioSourceElements"}});
  a.cls("MUElement", {{"audioSourceComponents"}});
  a.cls("MUSourceComponent", {{"level", 1, 'i', 4}});
  a.cls("MUAudioModification", {{"persistentID"}, {"components"}});
  a.cls("MUAudioComponent", {{"audioSourceComponent"},
                             {"splitArchiveSourceElementIndex", 1, 'i', 4},
                             {"splitArchiveSourceComponentIndex", 1, 'i', 4}});
}

// The document: its root and two empty lists.
inline TestArchive melodyne_document() {
  TestArchive a;
  melodyne_classes(a);
  a.add(0, a.cls("Root"), refs({1, 2}));
  a.add(1, a.cls("GNList"), "", list_payload({}));
  a.add(2, a.cls("GNList"), "", list_payload({}));
  return a;
}

// A source: one audio source (persistent id `pid`) with one element of two components (ids 9
// and 10).
inline TestArchive melodyne_source(const std::string& pid) {
  TestArchive a;
  melodyne_classes(a);
  a.add(0, a.cls("Root"), refs({1, 0xFFFFFFFFu}));
  a.add(1, a.cls("GNList"), "", list_payload({2}));
  a.add(2, a.cls("MUAudioSource"), refs({3, 4}));
  a.add(3, a.cls("GNString"), "", string_payload(pid));
  a.add(4, a.cls("MUCustom"), ref(5));
  a.add(5, a.cls("MUDesc"), ref(6));
  a.add(6, a.cls("GNList"), "", list_payload({7}));
  a.add(7, a.cls("MUElement"), ref(8));
  a.add(8, a.cls("GNList"), "", list_payload({9, 10}));
  a.add(9, a.cls("MUSourceComponent"), i32(9));
  a.add(10, a.cls("MUSourceComponent"), i32(10));
  return a;
}

// A modification (persistent id `pid`) whose one edit links to component `component` of
// element `element` of its source, through id 50, which this archive has no object for.
inline TestArchive melodyne_modification(const std::string& pid, int32_t element = 0, int32_t component = 1) {
  TestArchive a;
  melodyne_classes(a);
  a.add(0, a.cls("Root"), refs({0xFFFFFFFFu, 1}));
  a.add(1, a.cls("GNList"), "", list_payload({2}));
  a.add(2, a.cls("MUAudioModification"), refs({3, 4}));
  a.add(3, a.cls("GNString"), "", string_payload(pid));
  a.add(4, a.cls("GNList"), "", list_payload({5}));
  a.add(5, a.cls("MUAudioComponent"), ref(50) + i32(element) + i32(component));
  return a;
}

// An archive file of the archive bytes, written as faltrix writes one: its header and zlib's
// stream.
inline std::string melodyne_blob_of(const std::string& archive) {
  const std::string stream = compat::zlib_compress(archive);
  return melodyne_blob_header(stream.size()) + stream;
}

}  // namespace korrin::testing
