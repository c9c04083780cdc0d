// The plug-in descriptor dictionary and the state results.
#include "record/ptx_plugdict.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "plugins/ptx_mm2plugs.h"
#include "runtime/ptx_compat.h"

namespace korrin {
namespace {

// Gives the keys in the order that entries() yields them, so that one comparison checks both which
// keys are held and where they stand.
std::vector<std::string> keys(const PlugDict& d) {
  std::vector<std::string> out;
  for (const auto& e : d.entries()) out.push_back(e.key);
  return out;
}

TEST(PlugDict, SetKeepsPlaceAndAppendsNewKeys) {
  PlugDict d;
  d.set("__state", PlugValue::of_bytes("a"));
  d.set("__type", PlugValue::of_bytes("t"));
  // The second set changes the kind from bytes to int yet must not move the key: the list stays
  // __state, __type, not __type, __state.
  d.set("__state", PlugValue::of_int(7));
  EXPECT_EQ(keys(d), (std::vector<std::string>{"__state", "__type"}));
  EXPECT_EQ(d.at("__state").kind, PlugValue::kInt);
  EXPECT_EQ(d.at("__state").integer, 7);
  EXPECT_TRUE(d.at("__state").data.empty());  // replaced whole
  d.set("d_sldC", PlugValue::of_float(-20));
  EXPECT_EQ(keys(d).back(), "d_sldC");
  // Keys are compared byte for byte: case makes another key.
  d.set("D_SLDC", PlugValue::of_float(1));
  // The four are __state, __type, d_sldC and D_SLDC; setting __state twice added nothing.
  EXPECT_EQ(d.size(), 4u);
  EXPECT_EQ(d.at("d_sldC").real, -20);
}

TEST(PlugDict, PopAndAt) {
  PlugDict d;
  d.set("a", PlugValue::of_int(1));
  d.set("b", PlugValue::of_int(2));
  d.set("c", PlugValue::of_int(3));
  PlugValue fallback = PlugValue::of_text("none here");
  // A pop of an absent key hands back the fallback with its own kind and text, and removes
  // nothing: the size stays 3.
  PlugValue missing = d.pop("x", fallback);
  EXPECT_EQ(missing.kind, PlugValue::kText);
  EXPECT_EQ(missing.data, "none here");
  EXPECT_EQ(d.size(), 3u);
  // A pop of a held key returns its value and closes the gap, so b and c keep their order.
  EXPECT_EQ(d.pop("a").integer, 1);
  EXPECT_EQ(keys(d), (std::vector<std::string>{"b", "c"}));
  EXPECT_FALSE(d.contains("a"));
  // at() on an absent key throws ex::Crash and never gives a default. The message quotes the key
  // as Python does: in single quotes, or in double quotes when the key itself holds a single
  // quote, as the second case shows.
  try {
    d.at("__doc");
    FAIL() << "no throw";
  } catch (const ex::Crash& e) {
    EXPECT_EQ(e.message, "KeyError: '__doc'");
  }
  try {
    d.at("it's");
    FAIL() << "no throw";
  } catch (const ex::Crash& e) {
    EXPECT_EQ(e.message, "KeyError: \"it's\"");
  }
}

TEST(PlugValue, Truthy) {
  struct Case {
    PlugValue value;
    bool truthy;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Truth follows Python's rules. NaN is not equal to zero and so is true, while -0.0 equals zero
  // and is false. Bytes count by length, not content: one zero byte is true. It is built with
  // std::string(1, '\0') because a plain literal would end at the zero and give an empty string.
  const Case cases[] = {
      {PlugValue::none(), false},          {PlugValue::of_int(0), false},
      {PlugValue::of_int(-1), true},       {PlugValue::of_bool(false), false},
      {PlugValue::of_bool(true), true},    {PlugValue::of_float(nan), true},
      {PlugValue::of_float(-0.0), false},  {PlugValue::of_float(1e-300), true},
      {PlugValue::of_bytes(""), false},    {PlugValue::of_bytes(std::string(1, '\0')), true},
      {PlugValue::of_text(""), false},     {PlugValue::of_lanes({}), false},
      {PlugValue::of_lanes({PlugLane{}}), true},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(cases[i].value.truthy(), cases[i].truthy) << "case " << i;
}

TEST(PlugDict, ForStateAndFromTeacher) {
  PlugDict s = PlugDict::for_state("ST", "TY", "Trim");
  EXPECT_EQ(keys(s), (std::vector<std::string>{"__state", "__type", "__file", "__shown"}));
  EXPECT_EQ(s.at("__type").data, "TY");
  EXPECT_EQ(s.at("__file").kind, PlugValue::kNone);
  EXPECT_EQ(s.at("__shown").kind, PlugValue::kText);

  // This field carries the integer 42 and an empty text. The dictionary gets the empty text as
  // bytes: the integer is not turned into digits.
  TeacherField type_int{"type", 1, 42, ""};
  TeacherField file_text{"file", 2, 0, "x.tfx"};
  TeacherField none{"file", 0, 0, ""};
  PlugDict a = PlugDict::from_teacher("S", &type_int, nullptr, "Pro-Q 3");
  EXPECT_EQ(keys(a), (std::vector<std::string>{"__state", "__type", "__file", "__shown"}));
  EXPECT_EQ(a.at("__type").kind, PlugValue::kBytes);
  EXPECT_EQ(a.at("__type").data, "");
  EXPECT_EQ(a.at("__file").kind, PlugValue::kNone);
  // The position of the argument decides the key, not the field's own name: a field called "file"
  // passed first fills __type. A field whose second member is 0 gives None, just as a null pointer
  // does for __file above.
  PlugDict b = PlugDict::from_teacher("S", &none, &file_text, "x");
  EXPECT_EQ(b.at("__type").kind, PlugValue::kNone);
  EXPECT_EQ(b.at("__file").data, "x.tfx");
}

TEST(StateResult, Forms) {
  PlugDict d;
  d.set("__doc", PlugValue::of_bytes("D"));
  // Building a result from a dictionary marks it as written and leaves the note empty; not_written
  // is the reverse, with a note and no values.
  StateResult w(d);
  EXPECT_TRUE(w.written);
  EXPECT_EQ(w.values.size(), 1u);
  EXPECT_TRUE(w.note.empty());
  StateResult n = StateResult::not_written("why");
  EXPECT_FALSE(n.written);
  EXPECT_TRUE(n.values.empty());
  EXPECT_EQ(n.note, "why");
  EXPECT_EQ(StateResult::not_rebuilt().note,
            "its teacher does not rebuild itself: not written (a malformed state can hang Pro "
            "Tools)");
}

}  // namespace
}  // namespace korrin
