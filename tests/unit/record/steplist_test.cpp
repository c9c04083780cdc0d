// The step list's recorded argument forms and its two readers.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "record/ptx_runrecord.h"
#include "record/ptx_steplist.h"

namespace korrin {
namespace {

TEST(steplist, recorded_forms) {
  // A request is put into hex whatever it holds: "[]" is the bytes 5b 5d, and an empty request
  // still gets the bare prefix.
  EXPECT_EQ(request_arg("[]"), "@hex:5b5d");
  EXPECT_EQ(request_arg("\"\xc3\xa9\""), "@hex:22c3a922");
  EXPECT_EQ(request_arg(""), "@hex:");
  // A plain argument is put into hex only for a tab, a line feed or a carriage return. Spaces,
  // colons and even a vertical tab leave it as it is, and an empty text stays empty without a
  // prefix.
  EXPECT_EQ(plain_arg("a\tb"), "@hexstr:610962");
  EXPECT_EQ(plain_arg("a\nb"), "@hexstr:610a62");
  EXPECT_EQ(plain_arg("\r"), "@hexstr:0d");
  EXPECT_EQ(plain_arg("Lead Vox: solo True"), "Lead Vox: solo True");
  EXPECT_EQ(plain_arg("a\vb"), "a\vb");
  EXPECT_EQ(plain_arg(""), "");
  // Read back: every recorded form gives the text again; "@hexstr:" texts plain_arg never
  // writes (odd or upper-case digits, no line break in the bytes) stay as they are.
  for (const std::string text : {"a\tb", "\r", "Vox", "", "\xc3\xa9\n", "@hexstr:"})
    EXPECT_EQ(plain_text(plain_arg(text)), text);
  for (const std::string kept : {"@hexstr:0", "@hexstr:0A", "@hexstr:6162", "@hexstr:zz"})
    EXPECT_EQ(plain_text(kept), kept);

  mm2ptx::ClipResult result;
  // The first argument is recorded as plain text and the request in the "@hex:" form of
  // request_arg. Each call appends one step, so the order of the calls is the order of the list.
  record_autolib_step(result, "volume", "[-30,[]]");
  record_autolib_step(result, "master", "[]");
  ASSERT_EQ(result.steps.size(), 2u);
  EXPECT_EQ(result.steps[0].script, "autolib.py");
  EXPECT_EQ(result.steps[0].args, (std::vector<std::string>{"volume", "@hex:5b2d33302c5b5d5d"}));
  EXPECT_EQ(result.steps[1].args, (std::vector<std::string>{"master", "@hex:5b5d"}));
}

TEST(steplist, aux_names) {
  mm2ptx::ClipResult result;
  // A step counts only if the script is exactly "mmaux.py", there are exactly two arguments and
  // the first is exactly "aux". The other entries each break one of these, by letter case, by
  // number of arguments or by another word.
  result.steps = {
      {"mmaux.py", {"aux", "Drums Aux"}},
      {"mmaux.py", {"Aux", "Upper Case Word"}},
      {"mmaux.py", {"aux"}},
      {"mmaux.py", {"aux", "Three", "args"}},
      {"mmaux.py", {"bus2", "Bus"}},
      {"mmaux.PY", {"aux", "Other Case Name"}},
      {"addtracks.py", {"aux", "Not Aux"}},
      {"mmaux.py", {"aux", "Verb"}},
      {"mmaux.py", {"aux", "Drums Aux"}},
      {"mmaux.py", {"aux", "Bass"}},
      {"mmaux.py", {"aux", plain_arg("Tab\tBus")}},
  };
  // The result is a set, so "Drums Aux" recorded twice appears once. The tab name was stored in
  // hex and comes back as text, so the reader must decode the argument first.
  EXPECT_EQ(aux_names_from_steps(result),
            (std::set<std::string>{"Bass", "Drums Aux", "Tab\tBus", "Verb"}));
}

TEST(steplist, track_widths) {
  mm2ptx::ClipResult result;
  // The text after the last colon decides the width: exactly "stereo" gives 2, anything else 1.
  // "a:b:stereo" therefore names "a:b", while " stereo" and "Stereo" do not match. Without a colon
  // the whole text serves as both name and suffix, so "stereo" is a track of that name with width
  // 2. A later step wins: Gtr goes from 1 to 2 and Bass from 2 to 1.
  result.steps = {
      {"addtracks.py",
       {"Bass:stereo", "Gtr:mono", "Pad: stereo", "a:b:stereo", "stereo", "Lead", ""}},
      {"addtracks", {"NoSuffix:stereo"}},
      {"Addtracks.py", {"Case:stereo"}},
      {"addtracks.py", {"Gtr:stereo", "Bass:mono", "\xc3\xa9:stereo", "Z:Stereo"}},
  };
  const TrackWidths want = {{"", 1},  {"Bass", 1}, {"Gtr", 2},    {"Lead", 1},    {"Pad", 1},
                            {"Z", 1}, {"a:b", 2},  {"stereo", 2}, {"\xc3\xa9", 2}};
  const TrackWidths got = track_widths_from_steps(result);
  EXPECT_EQ(got, want);
  // Byte-wise order: the empty name first, upper case before lower, the byte 0xc3 last.
  std::vector<std::string> order;
  // Both maps above have the same type and thus the same order, so their comparison cannot show
  // what that order is; walking the names does.
  for (const auto& [name, width] : got) order.push_back(name);
  EXPECT_EQ(order, (std::vector<std::string>{"", "Bass", "Gtr", "Lead", "Pad", "Z", "a:b", "stereo",
                                             "\xc3\xa9"}));
}

}  // namespace
}  // namespace korrin
