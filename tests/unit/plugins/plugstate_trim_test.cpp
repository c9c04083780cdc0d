// Avid Trim steps, the planned Trim and the multi-mono Trim slot.
#include "plugins/ptx_plugstate_trim.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "plugins/ptx_plugstate_readback.h"
#include "runtime/ptx_compat.h"
#include "session/ptx_ptxtree.h"
#include "support/failure.h"
#include "support/support.h"

namespace korrin {
namespace {

std::string hex(std::string_view b) {
  static const char* d = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : b) {
    if (!out.empty()) out += ' ';
    out += d[c >> 4];
    out += d[c & 15];
  }
  return out;
}

TEST(PlugstateTrim, StepValues) {
  struct Case {
    double db;
    const char* bytes;  // nullptr: outside the table
  };
  const Case cases[] = {
      {0, "41 30 4C 10"},     {6, "7F FF FF FE"},     {-12, "F6 5D 97 64"},
      {6.03, "7F FF FF FE"},  {-12.02, "F6 5D 97 64"}, {-6, "1B A6 E9 B8"},
      {-4.5, "25 09 42 4E"},  {-3, "2E 6B 9A E4"},    {3, "61 78 5E 14"},
      {6.06, nullptr},        {-12.06, nullptr},      {std::nan(""), nullptr},
      {std::numeric_limits<double>::infinity(), nullptr},
  };
  for (const Case& c : cases) {
    std::string out = "kept";
    const bool ok = plugstate::trim_step_value(c.db, out);
    if (c.bytes == nullptr) {
      EXPECT_FALSE(ok) << c.db;
      EXPECT_EQ(out, "kept") << c.db;
    } else {
      ASSERT_TRUE(ok) << c.db;
      EXPECT_EQ(hex(out), c.bytes) << c.db;
    }
  }
}

TEST(PlugstateTrim, Steps) {
  struct Case {
    double db;
    bool ok;
    std::vector<double> steps;
  };
  const Case cases[] = {
      {13.3, true, {4.5, 4.4, 4.4}},
      {-30, true, {-10, -10, -10}},
      {24, true, {6, 6, 6, 6}},
      {-48, true, {-12, -12, -12, -12}},
      {24.01, false, {}},
      {-48.01, false, {}},
      {std::nan(""), false, {}},
      {0, true, {}},
      // Tenths that round to 0 need no Trim: a 0 dB Trim would only take an insert slot.
      {0.04, true, {}},
      {-0.04, true, {}},
      {0.05, true, {0.0}},  // 0.5 tenths rounds half to even: 0
      {0.06, true, {0.1}},
      {-12.5, true, {-6.3, -6.2}},
  };
  for (const Case& c : cases) {
    std::vector<plugstate::TrimStep> steps{{1.0, "x"}};
    EXPECT_EQ(plugstate::trim_steps(c.db, steps), c.ok) << c.db;
    std::vector<double> got;
    for (const auto& s : steps) {
      got.push_back(s.db);
      std::string want;
      ASSERT_TRUE(plugstate::trim_step_value(s.db, want));
      EXPECT_EQ(s.value, want) << c.db;
    }
    if (c.db == 0.05) continue;  // checked below
    EXPECT_EQ(got, c.steps) << c.db;
  }
  std::vector<plugstate::TrimStep> steps;
  ASSERT_TRUE(plugstate::trim_steps(0.05, steps));
  EXPECT_TRUE(steps.empty());
}

// The one Trim nearest a gain: the gain where one Trim takes it (within 0.05 dB past an end, at
// that end's word), else the end it lies past, however far; none for a gain that is no number.
TEST(PlugstateTrim, NearestTrim) {
  struct Case {
    double db;
    bool ok;
    double step;  // the Trim's gain
    double word;  // the gain whose word it carries
  };
  const Case cases[] = {
      {-3.25, true, -3.25, -3.25}, {6, true, 6, 6},       {6.04, true, 6.04, 6},   {6.06, true, 6, 6},
      {20, true, 6, 6},            {1e300, true, 6, 6},    {-12.04, true, -12.04, -12},
      {-20, true, -12, -12},       {std::nan(""), false, 0, 0}, {INFINITY, false, 0, 0},
  };
  for (const Case& c : cases) {
    plugstate::TrimStep step{99, "x"};
    EXPECT_EQ(plugstate::trim_nearest(c.db, step), c.ok) << c.db;
    if (!c.ok) {
      EXPECT_EQ(step.db, 99) << c.db;
      continue;
    }
    EXPECT_EQ(step.db, c.step) << c.db;
    std::string want;
    ASSERT_TRUE(plugstate::trim_step_value(c.word, want));
    EXPECT_EQ(step.value, want) << c.db;
  }
}

TEST(PlugstateTrim, PlannedTrim) {
  const PlannedInsert p = plugstate::trim_insert("JS: volume");
  EXPECT_EQ(p.kind, "TAUGHT");
  EXPECT_EQ(p.name, "JS: volume");
  EXPECT_EQ(p.teacher_key, "DigiTrim");
  EXPECT_TRUE(p.taught);
  ASSERT_EQ(p.value_lists.size(), 1u);
  EXPECT_TRUE(p.value_lists[0].empty());
  EXPECT_EQ(p.key_channel, -1);
}

// The bytes of the slot that differ from the stored slot, as offsets.
std::vector<std::size_t> changed(std::string_view a, std::string_view b) {
  std::vector<std::size_t> out;
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i)
    if (a[i] != b[i]) out.push_back(i);
  return out;
}

TEST(PlugstateTrim, MultiMono) {
  const std::string_view slot0 = plugstate::trim_mm_slot();
  ASSERT_EQ(slot0.size(), 642u);
  ASSERT_EQ(plugstate::trim_mm_type().size(), 70u);
  constexpr std::size_t kW = 49;  // the state window inside the slot
  struct Case {
    bool polarity, per_channel, left, right, gain;
    const char* switch1;
    const char* switch2;
  };
  const Case cases[] = {
      {true, false, false, false, false, "7F FF FF FF", "7F FF FF FF"},
      {false, true, false, true, false, "80 00 00 00", "7F FF FF FF"},
      {false, true, true, false, false, "7F FF FF FF", "80 00 00 00"},
      {false, false, true, true, false, "80 00 00 00", "80 00 00 00"},  // no per-channel flag
      {false, false, false, false, false, "80 00 00 00", "80 00 00 00"},
  };
  for (const Case& c : cases) {
    std::string state, type, slot, error = "x";
    ASSERT_TRUE(plugstate::trim_mm_template(c.polarity, c.per_channel, c.left, c.right, c.gain,
                                            "\x41\x30\x4c\x10", state, type, slot, error));
    EXPECT_EQ(error, "");
    ASSERT_EQ(state.size(), 160u);
    EXPECT_EQ(hex(state.substr(68, 4)), c.switch1);
    EXPECT_EQ(hex(state.substr(144, 4)), c.switch2);
    EXPECT_EQ(hex(state.substr(64, 4)), "41 30 4C 10");
    EXPECT_EQ(slot.substr(kW, 160), state);
  }
  // -6 dB on both channels: the slot differs from the stored one only at the gains and the
  // first channel's switch (stored on, written off).
  std::string value;
  ASSERT_TRUE(plugstate::trim_step_value(-6, value));
  std::string state, type, slot, error;
  ASSERT_TRUE(plugstate::trim_mm_template(false, false, false, false, true, value, state, type,
                                          slot, error));
  EXPECT_EQ(hex(state.substr(64, 4)), "1B A6 E9 B8");
  EXPECT_EQ(hex(state.substr(140, 4)), "1B A6 E9 B8");
  ASSERT_EQ(slot.size(), 642u);
  std::vector<std::size_t> want;
  for (std::size_t at : {64u, 68u, 140u}) {
    for (std::size_t i = 0; i < 4; ++i) {
      if (slot0[kW + at + i] != slot[kW + at + i]) want.push_back(kW + at + i);
    }
  }
  EXPECT_EQ(changed(slot0, slot), want);
  EXPECT_FALSE(want.empty());

  // The slot parses as one 0x2618 block, and its type block reads as the Trim's.
  Tree tree;
  Node* block = nullptr;
  ASSERT_EQ(testing::failure_of([&] { block = tree.block_from_bytes(slot, 0x2618); }),
            "no failure");
  ASSERT_NE(block, nullptr);
  Node* type_block = nullptr;
  ASSERT_EQ(testing::failure_of([&] {
              type_block = tree.block_from_bytes(plugstate::trim_mm_type(), 0x1017);
            }),
            "no failure");
  const plugstate::TypeBlockInfo info = plugstate::read_type_block(*type_block);
  EXPECT_EQ(info.first, 3);
  EXPECT_EQ(info.name, "Trim");
  EXPECT_EQ(info.codes, "igiDmirT11RT");
}

}  // namespace
}  // namespace korrin
