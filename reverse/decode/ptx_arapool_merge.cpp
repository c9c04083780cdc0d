// Module arapool, merging: one document archive and every source with its modifications joined
// into one archive in the reader's layout.
#include <algorithm>
#include <unordered_map>

#include "decode/ptx_arapool.h"
#include "runtime/ptx_compat.h"

namespace korrin::arapool {

namespace {

// The 32-bit little-endian value at `at`; the caller has checked that its four bytes are there.
std::uint32_t u32_at(std::string_view b, std::size_t at) { return compat::read_u32_le(b.data() + at); }

// Overwrites four bytes in place, so the string keeps its length and offsets already computed into
// it stay valid. The caller must have checked that at + 4 lies within the string.
void put_u32(std::string& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>((v >> (8 * i)) & 0xFFu);
}

// A null result is an ordinary case: an id can be referred to without having a record in the same
// archive, and the merge recognises an edit's link into its source by exactly that. The pointer
// goes into a.objects and lasts only as long as that vector is unchanged.
const ArchiveObject* find_object(const MelodyneArchive& a, std::uint32_t id) {
  auto it = a.object_index.find(id);
  return it == a.object_index.end() ? nullptr : &a.objects[it->second];
}

const ArchiveClass* class_of(const MelodyneArchive& a, const ArchiveObject& o) {
  return o.class_index < a.classes.size() ? &a.classes[o.class_index] : nullptr;
}

// The signed 32-bit value of an 'i' member, -1 when there is none to read.
std::int32_t member_int(const MelodyneArchive& a, std::uint32_t id, std::string_view name) {
  const ArchiveObject* o = find_object(a, id);
  if (!o) return -1;
  const ArchiveClass* c = class_of(a, *o);
  if (!c) return -1;
  // Fields have no stored offsets: a member starts where the counts times sizes of those before it
  // add up to. Members of 1 x 8 and 1 x 4 bytes put the third at 12. The sum wraps as unsigned,
  // and one that lands on a negative offset is refused below.
  std::int32_t offset = 0;
  for (const ArchiveMember& m : c->members) {
    if (m.name == name) {
      if (m.type != 'i' || offset < 0 || static_cast<std::uint64_t>(offset) + 4 > o->fields.size()) return -1;
      return static_cast<std::int32_t>(u32_at(o->fields, static_cast<std::size_t>(offset)));
    }
    offset = static_cast<std::int32_t>(static_cast<std::uint32_t>(offset) + m.count * m.size);
  }
  return -1;
}

// Archives number their objects independently, so an id means something only together with its
// archive. Archive 1 with id 5 becomes 0x100000005, which cannot collide with id 5 of another
// archive.
std::uint64_t pair_key(std::uint32_t archive, std::uint32_t id) { return std::uint64_t{archive} << 32 | id; }

// The state the merge steps share. An archive is named by its position in `archives`: the document
// is 0, then comes each source followed directly by its modifications. Later steps recompute these
// positions by counting, so the order must not change.
struct Merge {
  std::vector<const MelodyneArchive*> archives;
  // Maps a pair from pair_key to its merged id. Several pairs can share one id, because an edit's
  // component is pointed at the pooled copy, so this map is not a one-to-one numbering.
  std::unordered_map<std::uint64_t, std::uint32_t> number;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> numbered;  // (archive, id), in order
  // Must be set to the size of `numbered` before id_of is first called; from its initial 0 it
  // would hand out ids that add has already given.
  std::uint32_t next_free = 0;

  std::unordered_map<std::string, std::uint32_t> key_index;
  std::vector<std::string> keys;
  std::unordered_map<std::string, std::uint32_t> class_index;
  std::vector<ArchiveClass> classes;

  bool has(std::uint32_t a, std::uint32_t id) const { return number.count(pair_key(a, id)) != 0; }
  // The new number is the current size of `numbered`, so merged ids run densely from 0 in the
  // order of reaching. A pair already present keeps its number and is not listed again.
  void add(std::uint32_t a, std::uint32_t id) {
    if (number.emplace(pair_key(a, id), static_cast<std::uint32_t>(numbered.size())).second)
      numbered.emplace_back(a, id);
  }
  void add_reachable(std::uint32_t a, std::uint32_t start) {
    for (std::uint32_t id : reachable_ids(*archives[a], start)) add(a, id);
  }
  // The merged id of a pair, a fresh one for a pair never reached.
  std::uint32_t id_of(std::uint32_t a, std::uint32_t id) {
    // Handles a reference to an object that was never numbered. Every later reference to the same
    // pair gets the same fresh id, so links that were equal stay equal even though no record will
    // carry that id.
    auto [it, fresh] = number.emplace(pair_key(a, id), next_free);
    if (fresh) ++next_free;
    return it->second;
  }
  std::uint32_t key_of(const std::string& key) {
    auto [it, fresh] = key_index.emplace(key, static_cast<std::uint32_t>(keys.size()));
    if (fresh) keys.push_back(key);
    return it->second;
  }
};

// The order of members counts as well as their content, since field offsets follow from it. Names
// of the classes are not compared because the caller has looked them up by name.
bool same_members(const ArchiveClass& a, const ArchiveClass& b) { return a.tag == b.tag && a.members == b.members; }

}  // namespace

void append_u32_le(std::string& bytes, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<char>((value >> (8 * i)) & 0xFFu));
}

// Keeps the first 12 bytes of the old payload and replaces the rest. Both length words count the
// closing zero byte, so "abc" is written as 4, 4, the three letters and a zero.
std::string make_string_payload(std::string_view old_payload, std::string_view text) {
  std::string out(old_payload.substr(0, std::min<std::size_t>(old_payload.size(), 12)));
  append_u32_le(out, static_cast<std::uint32_t>(text.size() + 1));
  append_u32_le(out, static_cast<std::uint32_t>(text.size() + 1));
  out.append(text);
  out.push_back('\0');
  return out;
}

void set_list_ids(ArchiveObject& list, const std::vector<std::uint32_t>& ids) {
  std::size_t count_at = 0;
  std::uint32_t n = 0;
  if (!locate_list(list.payload, count_at, n)) return;
  const std::string& old = list.payload;
  // The first word f stands for f - 1 inline entries of 13 bytes, after which two length words
  // follow. With f = 1 they are at offset 12, with f = 2 at offset 25.
  const std::size_t p = 13ull * (u32_at(old, 0) - 1) + 12;
  // The second length word exceeds the first by the size of a stretch of bytes lying before the
  // count. That stretch is copied unchanged, and both words are rebuilt around it.
  const std::uint32_t gap = u32_at(old, p + 4) - u32_at(old, p);
  // Covers the count word and four bytes for each id, so three ids give 16.
  const std::uint32_t value = static_cast<std::uint32_t>(4 + 4 * ids.size());
  std::string out(old.substr(0, p));
  append_u32_le(out, value);
  append_u32_le(out, gap + value);
  out.append(old.substr(p + 8, gap));
  append_u32_le(out, static_cast<std::uint32_t>(ids.size()));
  for (std::uint32_t id : ids) append_u32_le(out, id);
  // `old` refers to this same payload, so the new bytes are built separately and moved in only
  // once nothing more is read from it.
  list.payload = std::move(out);
}

std::string merge_archives(const MelodyneArchive& document, const std::vector<PooledSource>& sources,
                           std::string& error) {
  Merge g;
  g.archives.push_back(&document);
  for (const PooledSource& ps : sources) {
    g.archives.push_back(ps.source);
    for (const MelodyneArchive* m : ps.modifications) g.archives.push_back(m);
  }
  // Checked before anything is dereferenced; a null modification is reported with the same text as
  // a null source.
  for (const MelodyneArchive* a : g.archives)
    if (!a) {
      error = "a source archive without exactly one source";
      return {};
    }

  // 1. Keys and classes, first appearance wins; a later definition with members must agree.
  for (const MelodyneArchive* a : g.archives) {
    for (const std::string& k : a->keys) g.key_of(k);
    for (const ArchiveClass& c : a->classes) {
      auto [it, fresh] = g.class_index.emplace(c.name, static_cast<std::uint32_t>(g.classes.size()));
      if (fresh) {
        g.classes.push_back(c);
        continue;
      }
      ArchiveClass& known = g.classes[it->second];
      // A class listed without members says nothing about its layout, so it agrees with any
      // definition. If such an entry came first, the next definition that has members fills it in.
      if (c.members.empty()) continue;
      if (known.members.empty()) {
        known.tag = c.tag;
        known.members = c.members;
      } else if (!same_members(known, c)) {
        // Objects are copied as raw field bytes under the one merged class, so two layouts of the
        // same name cannot be reconciled and the merge stops.
        error = "schema conflict: " + c.name;
        return {};
      }
    }
  }

  // 2. and 3. Numbering: the document from its root, then each source and its modifications.
  g.add_reachable(0, 0);
  std::vector<std::uint32_t> source_objects;
  std::vector<std::vector<std::uint32_t>> modification_objects;
  // The archive position of the current source; 0 is the document, so sources start at 1.
  std::uint32_t s = 1;
  for (const PooledSource& ps : sources) {
    const MelodyneArchive& src = *ps.source;
    const std::vector<std::uint32_t> roots = list_values(src, ref_by_name(src, 0, "audioSources"));
    if (roots.size() != 1) {
      error = "a source archive without exactly one source";
      return {};
    }
    const std::uint32_t source_object = roots.front();
    source_objects.push_back(source_object);
    // The source is numbered before its modifications, because the redirection below looks up the
    // merged ids of its components.
    g.add_reachable(s, source_object);
    std::vector<std::uint32_t> elements;
    {
      // Follows three references down to the source's element list. A missing link leaves
      // `elements` empty, which becomes an error only if an edit needs an element.
      std::uint32_t at = ref_by_name(src, source_object, "customAudioSource");
      if (at != kNone) at = ref_by_name(src, at, "effectiveAudioSourceDescription");
      if (at != kNone) at = ref_by_name(src, at, "audioSourceElements");
      if (at != kNone) elements = list_values(src, at);
    }
    modification_objects.emplace_back();
    // Each element's component list, read once however many edits name it.
    std::unordered_map<std::uint32_t, std::vector<std::uint32_t>> component_lists;
    std::uint32_t m = s + 1;
    for (const MelodyneArchive* mod_archive : ps.modifications) {
      const MelodyneArchive& mod = *mod_archive;
      const std::vector<std::uint32_t> mods = list_values(mod, ref_by_name(mod, 0, "audioModifications"));
      if (mods.size() != 1) {
        error = "a modification archive without exactly one modification";
        return {};
      }
      modification_objects.back().push_back(mods.front());
      const std::vector<std::uint32_t> reach = reachable_ids(mod, mods.front());
      for (std::uint32_t id : reach) g.add(m, id);
      for (std::uint32_t id : reach) {
        const ArchiveObject* o = find_object(mod, id);
        const ArchiveClass* c = o ? class_of(mod, *o) : nullptr;
        if (!c || c->name != "MUAudioComponent") continue;
        const std::uint32_t component = ref_by_name(mod, id, "audioSourceComponent");
        // Only a component that has no record in the modification archive is redirected. One that
        // is present there is copied with the edit like any other object.
        if (component == kNone || find_object(mod, component)) continue;
        const std::int32_t e = member_int(mod, id, "splitArchiveSourceElementIndex");
        const std::int32_t k = member_int(mod, id, "splitArchiveSourceComponentIndex");
        // The -1 that member_int gives for an absent or unreadable index is caught here together
        // with an index past the list.
        if (e < 0 || static_cast<std::size_t>(e) >= elements.size()) {
          error = "an edit links to a missing source element";
          return {};
        }
        const std::uint32_t element = elements[static_cast<std::size_t>(e)];
        auto cached = component_lists.find(element);
        if (cached == component_lists.end())
          cached = component_lists.emplace(element, list_values(src, ref_by_name(src, element, "audioSourceComponents"))).first;
        const std::vector<std::uint32_t>& components = cached->second;
        if (k < 0 || static_cast<std::size_t>(k) >= components.size()) {
          error = "an edit links to a missing source component";
          return {};
        }
        // Uses find and not id_of: a component not reachable from the source object has no copy to
        // point to, and next_free is not yet set.
        auto pooled = g.number.find(pair_key(s, components[static_cast<std::size_t>(k)]));
        if (pooled == g.number.end()) {
          error = "an edit links outside its source";
          return {};
        }
        // Assigns, and so replaces any number the missing component got when the edit's ids were
        // added. In step 4 the edit's reference is then rewritten to the source's copy without
        // special treatment.
        g.number[pair_key(m, component)] = pooled->second;
      }
      ++m;
    }
    // Moves on to the next source's position. A source at 1 with two modifications at 2 and 3 puts
    // the next source at 4.
    s = m;
  }

  // 4. The objects, their references, inline keys and list ids renumbered.
  g.next_free = static_cast<std::uint32_t>(g.numbered.size());
  std::vector<ArchiveObject> merged;
  merged.reserve(g.numbered.size());
  std::unordered_map<std::uint32_t, std::size_t> merged_at;
  const std::vector<std::pair<std::uint32_t, std::uint32_t>> order = g.numbered;
  for (const auto& [a, id] : order) {
    const MelodyneArchive& archive = *g.archives[a];
    const ArchiveObject* o = find_object(archive, id);
    // An id that was reached but has no record keeps its number, which leaves a gap in the records
    // and not a shift of the later ids.
    if (!o) continue;
    const ArchiveClass* c = class_of(archive, *o);
    if (!c) continue;
    // The class is found by name because each archive has its own class order. Fields and payload
    // are copies, so the input archives stay untouched.
    ArchiveObject out{g.number.at(pair_key(a, id)), g.class_index.at(c->name), o->fields, o->payload};
    for (std::size_t at : ref_offsets(*c, out.fields.size()))
      if (!null_ref(out.fields, at)) put_u32(out.fields, at, g.id_of(a, u32_at(out.fields, at)));
    if ((c->name == "GNList" || c->name == "GNString" || c->name == "GNData") && out.payload.size() >= 4) {
      const std::uint32_t f = u32_at(out.payload, 0);
      // There are f - 1 inline entries of 13 bytes, each beginning with its key index: f = 3 has
      // keys at offsets 4 and 17. Since f comes from the data, the size test inside ends the loop
      // when the payload is shorter than f claims.
      for (std::uint64_t i = 0; f >= 2 && i + 1 < f; ++i) {
        const std::uint64_t at = 4 + 13 * i;
        if (at + 4 > out.payload.size()) break;
        const std::uint32_t key = u32_at(out.payload, at);
        if (key >= archive.keys.size()) {
          error = "a bad inline key";
          return {};
        }
        put_u32(out.payload, at, g.key_index.at(archive.keys[key]));
      }
    }
    std::size_t count_at = 0;
    std::uint32_t n = 0;
    if (c->name == "GNList" && locate_list(out.payload, count_at, n) && n != 0) {
      for (std::uint32_t i = 0; i < n; ++i) {
        const std::size_t at = count_at + 4 + 4ull * i;
        const std::uint32_t v = u32_at(out.payload, at);
        // Empty slots keep kNone, so the list keeps its length and the position of each entry.
        if (v != kNone) put_u32(out.payload, at, g.id_of(a, v));
      }
    }
    // Records without an object or class were skipped, so a merged id is not a position in
    // `merged` and has to be looked up.
    merged_at[out.id] = merged.size();
    merged.push_back(std::move(out));
  }

  // 5. The new root lists and the persistent ids the driver chose.
  std::unordered_map<std::string, std::string> replacements;
  // Only notes which old text becomes which new id. The rewriting waits for step 7, so that other
  // strings holding the same text change along with the object's own.
  auto persistent = [&](std::uint32_t a, std::uint32_t object, const std::string& pid) {
    const MelodyneArchive& archive = *g.archives[a];
    const ArchiveObject* o = find_object(archive, ref_by_name(archive, object, "persistentID"));
    std::string text;
    if (o && read_string_value(o->payload, text)) replacements[text] = pid;
  };
  std::vector<std::uint32_t> new_sources;
  std::vector<std::uint32_t> new_modifications;
  // Counts through the archive positions again in the same way as the numbering loop; the two
  // walks must stay in step.
  s = 1;
  for (std::size_t i = 0; i < sources.size(); ++i) {
    new_sources.push_back(g.number.at(pair_key(s, source_objects[i])));
    persistent(s, source_objects[i], sources[i].source_pid);
    std::uint32_t m = s + 1;
    for (std::size_t j = 0; j < modification_objects[i].size(); ++j, ++m) {
      new_modifications.push_back(g.number.at(pair_key(m, modification_objects[i][j])));
      persistent(m, modification_objects[i][j],
                 j < sources[i].modification_pids.size() ? sources[i].modification_pids[j] : std::string());
    }
    s = m;
  }

  // 6. The document's root lists.
  const std::uint32_t list_a = ref_by_name(document, 0, "audioSources");
  const std::uint32_t list_b = ref_by_name(document, 0, "audioModifications");
  if (list_a == kNone || list_b == kNone) {
    error = "the document archive has no source/modification lists";
    return {};
  }
  // The lists get ids that are already merged, so this has to come after step 4, which would
  // otherwise renumber them a second time.
  for (const auto& [list, ids] : {std::pair{list_a, &new_sources}, std::pair{list_b, &new_modifications}}) {
    auto num = g.number.find(pair_key(0, list));
    if (num == g.number.end()) continue;
    auto at = merged_at.find(num->second);
    if (at != merged_at.end()) set_list_ids(merged[at->second], *ids);
  }

  // 7. Strings holding an old persistent id.
  if (!replacements.empty()) {
    for (ArchiveObject& o : merged) {
      if (g.classes[o.class_index].name != "GNString") continue;
      std::string text;
      if (!read_string_value(o.payload, text)) continue;
      // Each string is looked up once by its old text, so a new id that equals another old one is
      // not replaced again.
      auto r = replacements.find(text);
      if (r != replacements.end()) o.payload = make_string_payload(o.payload, r->second);
    }
  }

  // 8. The bytes.
  std::string out;
  append_u32_le(out, static_cast<std::uint32_t>(g.keys.size()));
  for (const std::string& k : g.keys) {
    append_u32_le(out, static_cast<std::uint32_t>(k.size()));
    out += k;
  }
  append_u32_le(out, static_cast<std::uint32_t>(g.classes.size()));
  for (const ArchiveClass& c : g.classes) {
    append_u32_le(out, static_cast<std::uint32_t>(c.name.size()));
    out += c.name;
    append_u32_le(out, c.tag);
    append_u32_le(out, static_cast<std::uint32_t>(c.members.size()));
    for (const ArchiveMember& m : c.members) {
      append_u32_le(out, g.key_index.at(m.name));
      append_u32_le(out, m.count);
      out.push_back(m.type);
      append_u32_le(out, m.size);
    }
  }
  // Has a slot for every id handed out, including those from id_of. A slot without a record stays
  // kNone, so the reader can tell it from class 0.
  std::vector<std::uint32_t> table(g.next_free, kNone);
  for (const ArchiveObject& o : merged) table[o.id] = o.class_index;
  append_u32_le(out, g.next_free);
  for (std::uint32_t v : table) append_u32_le(out, v);
  // Sorts positions and not the records, which avoids moving their strings. The id list and the
  // record bodies below both follow this order, since a body carries no id and is matched by its
  // place.
  std::vector<std::size_t> sorted(merged.size());
  for (std::size_t i = 0; i < sorted.size(); ++i) sorted[i] = i;
  std::stable_sort(sorted.begin(), sorted.end(), [&](std::size_t x, std::size_t y) { return merged[x].id < merged[y].id; });
  append_u32_le(out, static_cast<std::uint32_t>(merged.size()));
  for (std::size_t i : sorted) append_u32_le(out, merged[i].id);
  for (std::size_t i : sorted) {
    const ArchiveObject& o = merged[i];
    // The record size includes the field-length word that follows it: 16 bytes of fields and 10 of
    // payload are written as 30, then 16.
    append_u32_le(out, static_cast<std::uint32_t>(o.payload.size() + o.fields.size() + 4));
    append_u32_le(out, static_cast<std::uint32_t>(o.fields.size()));
    out += o.fields;
    out += o.payload;
  }
  return out;
}

}  // namespace korrin::arapool
