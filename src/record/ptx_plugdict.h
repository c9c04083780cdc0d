// Module plugdict: what a planned plug-in insert carries to the insert writer. A `PlugDict` is
// an ordered dictionary from keys to typed values (`PlugValue`): keys beginning "__" are
// reserved descriptors ("__state", "__type", "__file", "__shown", "__lanes", "__doc",
// "__chain2", "__key", "__slot", "__plug"), every other key names a control of the Pro Tools
// plug-in. A state form hands its outcome back as a `StateResult`: written with the insert's
// values, or not written with the note that says why.
//
// A dictionary holds a handful of entries, so it keeps no index: every lookup is a linear
// search from the first entry, and the first entry whose key equals byte for byte decides.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace korrin {

// One typed field of a teacher save: kind 0 none, 1 integer, 2 UTF-8 text, 3 bytes.
struct TeacherField {
  std::string name;
  std::int32_t kind = 0;
  std::int64_t integer = 0;
  std::string value;
};

// One automation lane of a plug-in control.
struct PlugLane {
  std::string name;  // the first byte string written
  std::int64_t number = 0;
  std::string id;                                       // the second byte string written
  double initial = 0;                                   // the start value
  std::vector<std::pair<std::int64_t, double>> points;  // position, value
  bool in_ticks = false;                                // the flag
  bool time_base_given = false;                         // the flag is present
};

// The typed value of a plug-in descriptor entry. Fields the kind does not use hold zero or are
// empty; a value is copied whole.
struct PlugValue {
  enum Kind : std::uint32_t { kNone = 0, kInt = 1, kFloat = 2, kBytes = 3, kText = 4, kBool = 5, kLanes = 6 };
  std::uint32_t kind = kNone;
  std::int64_t integer = 0;  // also the boolean: true when not 0
  double real = 0;
  std::string data;  // the bytes or the UTF-8 text
  std::vector<PlugLane> lanes;

  static PlugValue none() { return {}; }
  static PlugValue of_int(std::int64_t v);
  static PlugValue of_float(double v);
  static PlugValue of_bytes(std::string bytes);
  static PlugValue of_text(std::string text);
  static PlugValue of_bool(bool v);
  static PlugValue of_lanes(std::vector<PlugLane> lanes);

  // none is false; int and bool when not 0; float when not 0.0 (NaN is true, -0.0 false);
  // bytes and text when not empty; lanes when the list is not empty.
  bool truthy() const;
};

class PlugDict {
 public:
  struct Entry {
    std::string key;
    PlugValue value;
  };

  // The value of the entry with this key; throws ex::Crash "KeyError: " + the key's repr when
  // there is none (callers only ask for keys they or their producers set).
  PlugValue& at(std::string_view key);
  const PlugValue& at(std::string_view key) const;
  // A copy of the value of the entry with this key, which is removed; the fallback otherwise.
  PlugValue pop(std::string_view key, const PlugValue& fallback = PlugValue{});
  // Replaces the value of the entry with this key in its place, or appends a new entry.
  void set(std::string_view key, PlugValue value);
  bool contains(std::string_view key) const { return find(key) != nullptr; }
  const PlugValue* find(std::string_view key) const;
  PlugValue* find(std::string_view key);

  const std::vector<Entry>& entries() const { return entries_; }
  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }

  // "__state" bytes, "__type" bytes, "__file" none, "__shown" text.
  static PlugDict for_state(std::string state, std::string type, std::string shown);
  // "__state" bytes; "__type" and "__file" as bytes of the teacher field's text or bytes (empty
  // for an integer field), none when the field is absent or of kind none; "__shown" text.
  static PlugDict from_teacher(std::string state, const TeacherField* type_field,
                               const TeacherField* file_field, std::string shown);

 private:
  std::vector<Entry> entries_;
};

// The outcome of one state conversion.
struct StateResult {
  bool written = false;
  PlugDict values;   // empty when not written
  std::string note;  // why not written; empty when written

  StateResult() = default;
  explicit StateResult(PlugDict dict) : written(true), values(std::move(dict)) {}
  static StateResult not_written(std::string note);
  // The maker's form applied to the teacher's own state did not give back the teacher's bytes.
  static StateResult not_rebuilt();
};

}  // namespace korrin
