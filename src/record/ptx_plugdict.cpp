/*
 * Builds the typed values, the ordered dictionary and the outcome record that carry a plug-in
 * insert's settings. The `of_` factories fill one payload field beside the kind, and `truthy`
 * reads that same field back. Lookups, `set` and `contains` all go through the const `find`, so
 * they agree on which entry a key means. `for_state` and `from_teacher` start a dictionary with
 * the same four reserved keys in the same order, ready for further `set` calls.
 */
#include "record/ptx_plugdict.h"

#include <algorithm>

#include "runtime/ptx_compat.h"

namespace korrin {

PlugValue PlugValue::of_int(std::int64_t v) {
  PlugValue p;
  p.kind = kInt;
  p.integer = v;
  return p;
}

PlugValue PlugValue::of_float(double v) {
  PlugValue p;
  p.kind = kFloat;
  p.real = v;
  return p;
}

PlugValue PlugValue::of_bytes(std::string bytes) {
  PlugValue p;
  p.kind = kBytes;
  p.data = std::move(bytes);
  return p;
}

PlugValue PlugValue::of_text(std::string text) {
  PlugValue p;
  p.kind = kText;
  p.data = std::move(text);
  return p;
}

PlugValue PlugValue::of_bool(bool v) {
  PlugValue p;
  p.kind = kBool;
  p.integer = v ? 1 : 0;
  return p;
}

PlugValue PlugValue::of_lanes(std::vector<PlugLane> lanes) {
  PlugValue p;
  p.kind = kLanes;
  p.lanes = std::move(lanes);
  return p;
}

bool PlugValue::truthy() const {
  switch (kind) {
    case kNone:
      return false;
    case kInt:
    case kBool:
      return integer != 0;
    case kFloat:
      return real != 0.0;  // NaN compares unequal, so it is true; -0.0 is false
    case kBytes:
    case kText:
      return !data.empty();
    default:
      // Lanes land here, and so would a kind number outside the enum, since `kind` is a plain
      // integer.
      return !lanes.empty();
  }
}

const PlugValue* PlugDict::find(std::string_view key) const {
  // The pointer returned leads into `entries_`: a later `set` that appends, or a `pop`, can leave
  // it dangling.
  for (const Entry& e : entries_)
    if (e.key.size() == key.size() && e.key == key) return &e.value;
  return nullptr;
}

PlugValue* PlugDict::find(std::string_view key) {
  // The cast to const selects the other overload; without it this function would call itself
  // forever.
  return const_cast<PlugValue*>(static_cast<const PlugDict*>(this)->find(key));
}

const PlugValue& PlugDict::at(std::string_view key) const {
  if (const PlugValue* v = find(key)) return *v;
  throw ex::Crash{"KeyError: " + compat::repr_str(key)};
}

PlugValue& PlugDict::at(std::string_view key) {
  return const_cast<PlugValue&>(static_cast<const PlugDict*>(this)->at(key));
}

PlugValue PlugDict::pop(std::string_view key, const PlugValue& fallback) {
  auto it = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) {
    return e.key.size() == key.size() && e.key == key;
  });
  if (it == entries_.end()) return fallback;
  // The copy comes before the erase, which destroys this entry and moves the later ones down,
  // keeping their order.
  PlugValue out = it->value;
  entries_.erase(it);
  return out;
}

void PlugDict::set(std::string_view key, PlugValue value) {
  if (PlugValue* v = find(key)) {
    *v = std::move(value);
    return;
  }
  entries_.push_back(Entry{std::string(key), std::move(value)});
}

PlugDict PlugDict::for_state(std::string state, std::string type, std::string shown) {
  PlugDict d;
  d.set("__state", PlugValue::of_bytes(std::move(state)));
  d.set("__type", PlugValue::of_bytes(std::move(type)));
  // Stored as none rather than left out, so `at("__file")` finds an entry instead of throwing.
  d.set("__file", PlugValue::none());
  d.set("__shown", PlugValue::of_text(std::move(shown)));
  return d;
}

namespace {

PlugValue teacher_value(const TeacherField* field) {
  // None and empty bytes are both false in `truthy`; only `kind` tells an absent field from an
  // integer one.
  if (field == nullptr || field->kind == 0) return PlugValue::none();
  // An integer field has no bytes of its own: its descriptor is empty bytes.
  return PlugValue::of_bytes(field->kind == 1 ? std::string() : field->value);
}

}  // namespace

PlugDict PlugDict::from_teacher(std::string state, const TeacherField* type_field,
                                const TeacherField* file_field, std::string shown) {
  PlugDict d;
  d.set("__state", PlugValue::of_bytes(std::move(state)));
  d.set("__type", teacher_value(type_field));
  d.set("__file", teacher_value(file_field));
  d.set("__shown", PlugValue::of_text(std::move(shown)));
  return d;
}

StateResult StateResult::not_written(std::string note) {
  // `written` stays false and `values` empty by default, so only the note needs filling.
  StateResult r;
  r.note = std::move(note);
  return r;
}

StateResult StateResult::not_rebuilt() {
  return not_written(
      "its teacher does not rebuild itself: not written (a malformed state can hang Pro Tools)");
}

}  // namespace korrin
