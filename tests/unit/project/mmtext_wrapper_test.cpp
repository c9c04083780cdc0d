// The plug-in state wrappers: REAPER's base64 body of a <VST block as a VST_WRAPPER line and
// the model's state lines, and back; the bodies that are carried as they stand; the reader's
// refusals.
#include "project/ptx_mmtext_wrapper.h"

#include <gtest/gtest.h>

#include "runtime/ptx_compat.h"
#include "project/ptx_mmtext.h"
#include "support/model_lines.h"

namespace korrin {
namespace {

using testing::joined;
using testing::Lines;
using testing::text_lines;

// Folds success and refusal into one string, so a case compares either the rewritten text or
// "ERROR: " plus the message with a single expectation.
std::string wrapped(std::string_view text) {
  Lines lines = text_lines(text);
  std::string error;
  if (!mmtext::wrap_plugin_states(lines, error)) return "ERROR: " + error;
  return joined(lines);
}
// Counterpart of wrapped. The version defaults to 82, the one at which these tests expect the
// model's state lines to be read; the refusal cases pass 64 to see the same lines rejected.
std::string unwrapped(std::string_view text, std::int32_t version = 82) {
  Lines lines = text_lines(text);
  // The unwrapping works on the lines in place, so a copy is needed to prove that a refusal leaves
  // them exactly as they were.
  const Lines before = lines;
  std::string error;
  if (!mmtext::unwrap_plugin_states(lines, version, error)) {
    EXPECT_EQ(lines, before);
    return "ERROR: " + error;
  }
  return joined(lines);
}

// The values behind a body's first line. The defaults describe a header that wraps cleanly, so a
// case changes just the field it is about. The state's size is not kept here, because header_bytes
// takes it separately.
struct Header {
  std::uint32_t id = 1234;
  std::uint32_t magic = 0xFEED5EEFu;
  std::vector<std::uint64_t> inputs = {3};
  std::vector<std::uint64_t> outputs = {3};
  std::uint32_t tail1 = 1;
  std::uint32_t tail2 = 1048576;
};

// Lays out little-endian 32-bit words: id, magic, input count, input masks, output count, output
// masks, size, two tail words. A mask takes two words, low half first. The defaults give 12 + 8 +
// 4 + 8 + 12 = 44 bytes. As size is a parameter, a header can disagree with its state.
std::string header_bytes(const Header& h, std::size_t size) {
  std::string b = compat::pack_u32_le(h.id) + compat::pack_u32_le(h.magic) +
                  compat::pack_u32_le(static_cast<std::uint32_t>(h.inputs.size()));
  for (std::uint64_t m : h.inputs)
    b += compat::pack_u32_le(static_cast<std::uint32_t>(m)) +
         compat::pack_u32_le(static_cast<std::uint32_t>(m >> 32));
  b += compat::pack_u32_le(static_cast<std::uint32_t>(h.outputs.size()));
  for (std::uint64_t m : h.outputs)
    b += compat::pack_u32_le(static_cast<std::uint32_t>(m)) +
         compat::pack_u32_le(static_cast<std::uint32_t>(m >> 32));
  return b + compat::pack_u32_le(static_cast<std::uint32_t>(size)) +
         compat::pack_u32_le(h.tail1) + compat::pack_u32_le(h.tail2);
}

// REAPER's body lines (without indentation and line end): the header, the state cut into
// lines of the widths given (the last width repeated), the program.
Lines body(const std::string& state, std::vector<std::size_t> widths, const Header& h = {}) {
  // The header is encoded by itself and gets its own line, so the state's base64 starts afresh on
  // the next one. For an empty state the loop below adds nothing, and the program line follows the
  // header directly.
  Lines out = {mmtext::base64_encode(header_bytes(h, state.size()))};
  const std::string text = mmtext::base64_encode(state);
  for (std::size_t at = 0, k = 0; at < text.size(); ++k) {
    // widths must hold at least one entry, or size() - 1 wraps around, and no width may be 0, or
    // the loop would not advance. With {128, 100, 128}, 400 characters become lines of 128, 100,
    // 128 and 44.
    const std::size_t w = widths[std::min(k, widths.size() - 1)];
    out.push_back(text.substr(at, w));
    at += w;
  }
  out.push_back("AAAQAAAA");
  return out;
}

// The two lines differ in what matters here: the quoted name begins with VST or VST3, which
// decides whether a state may be split in two. Both are indented by six blanks, which the wrapper
// line above them repeats.
const std::string kVst2 = "      <VST \"VST: Synth (Maker)\" synth.dll 0 \"\" 1234<56> \"\"\n";
const std::string kVst3 = "      <VST \"VST3: Thing (Maker)\" thing.vst3 0 \"\" 1234{AB} \"\"\n";

// indent and eol apply to the body lines alone; the <VST line and the closing line keep six blanks
// and LF. That lets a test tell whether the state lines copy the body's form or the block's.
std::string block(const std::string& vst, const Lines& lines, std::string_view indent = "        ",
                  std::string_view eol = "\n") {
  std::string s = vst;
  for (const std::string& l : lines) s += std::string(indent) + l + std::string(eol);
  return s + "      >\n";
}

// Repeatable filler. As 7 is odd, the values run through all 256 bytes before they repeat, so a
// long state also holds NUL and bytes above 127.
std::string bytes_of(std::size_t n) {
  std::string s;
  for (std::size_t i = 0; i < n; ++i) s += static_cast<char>(i * 7 + 3);
  return s;
}

TEST(mmtext_wrapper, wrapper_line_and_state_lines) {
  // An empty state: width 128, a VST_STATE line of 0 bytes and no base64 line after it.
  const std::string empty = block(kVst2, body("", {128}));
  const std::string empty_model =
      "      VST_WRAPPER id=1234 magic=feed5eef in=3 out=3 tail=1,1048576 width=128 "
      "program=AAAQAAAA\n" + kVst2 + "        VST_STATE bytes=0\n      >\n";
  // The header and program lines both vanish from the body: their values move into the wrapper
  // line, which stands before the <VST line. The reverse call has to rebuild both from that line
  // alone.
  EXPECT_EQ(wrapped(empty), empty_model);
  EXPECT_EQ(unwrapped(empty_model), empty);

  // The width of REAPER's lines: one middle line of 100 characters gives 128, one of 300 gives
  // 300, lines of 256 give 256.
  struct Width {
    std::size_t bytes;
    std::size_t line;
    const char* width;
  };
  // Three bytes make four characters, so 75 bytes give 100, 225 give 300 and 600 give 800. The
  // last is cut into three lines of 256 and one of 32, where the full lines show the width.
  for (const Width& w : {Width{75, 128, "width=128"}, Width{225, 300, "width=300"},
                         Width{600, 256, "width=256"}}) {
    SCOPED_TRACE(w.width);
    const std::string reaper = block(kVst2, body(bytes_of(w.bytes), {w.line}));
    const std::string model = wrapped(reaper);
    EXPECT_NE(model.find(w.width), std::string::npos) << model;
    // The line end is part of the search, so a longer number that merely starts with the same
    // digits would not pass.
    EXPECT_NE(model.find("VST_STATE bytes=" + std::to_string(w.bytes) + "\n"), std::string::npos);
    // The model cuts its own base64 at 128 whatever REAPER used, so lines of 300 or 256 come back
    // only if the reader cuts again at the recorded width.
    EXPECT_EQ(unwrapped(model), reaper);
  }

  // A state of 200 bytes in the model: 267 base64 characters as two lines of 128 and one of 11.
  const std::string state = bytes_of(200);
  const std::string text = mmtext::base64_encode(state);
  const std::string model = wrapped(block(kVst2, body(state, {128})));
  EXPECT_EQ(model, "      VST_WRAPPER id=1234 magic=feed5eef in=3 out=3 tail=1,1048576 width=128 "
                   "program=AAAQAAAA\n" + kVst2 + "        VST_STATE bytes=200\n        " +
                       text.substr(0, 128) + "\n        " + text.substr(128, 128) +
                       "\n        " + text.substr(256) + "\n      >\n");

  // Masks: the high word only when it is not 0; no outputs leaves "out=" empty.
  Header h;
  h.magic = 0xFEED5EEEu;
  // The second mask has high word 1 and low word 3. In hexadecimal that is 100000003: the low word
  // must be padded to eight digits once a high word stands before it. The third shows that a mask
  // of 0 is still listed.
  h.inputs = {3, (std::uint64_t{1} << 32) | 3, 0};
  h.outputs = {};
  h.tail1 = 0;
  // The largest 32-bit value, which would show as -1 if the tail were printed as a signed number.
  h.tail2 = 4294967295u;
  const std::string masks = wrapped(block(kVst2, body("", {128}, h)));
  EXPECT_EQ(masks.substr(0, masks.find('\n')),
            "      VST_WRAPPER id=1234 magic=feed5eee in=3,100000003,0 out= tail=0,4294967295 "
            "width=128 program=AAAQAAAA");
  EXPECT_EQ(unwrapped(masks), block(kVst2, body("", {128}, h)));
  // Any indentation (a tab here) and CR LF: the state lines take the body's.
  const std::string tabbed = block(kVst2, body(state, {128}), "\t", "\r\n");
  const std::string tabbed_model = wrapped(tabbed);
  EXPECT_NE(tabbed_model.find("\tVST_STATE bytes=200\r\n\t" + text.substr(0, 128) + "\r\n"),
            std::string::npos);
  // The <VST line ends in LF while the body ends in CR LF, so the round trip holds only if the
  // reader takes indentation and line end from the state lines.
  EXPECT_EQ(unwrapped(tabbed_model), tabbed);
}

TEST(mmtext_wrapper, vst3_states) {
  // The component-and-controller form of a VST3 becomes its two parts; the same bytes in a
  // VST2 plug-in stay one state.
  const std::string state = compat::pack_u32_le(5) + compat::pack_u32_le(1) + "comp!" + "ctrl";
  const std::string reaper3 = block(kVst3, body(state, {128}));
  const std::string model3 = wrapped(reaper3);
  // The state is a component size of 5, a word of 1, five bytes and four bytes. The controller has
  // no size of its own: it is what remains, 17 - 8 - 5 = 4.
  EXPECT_NE(model3.find("        VST3_COMPONENT bytes=5\n        " + mmtext::base64_encode("comp!") +
                        "\n        VST3_CONTROLLER bytes=4\n        " +
                        mmtext::base64_encode("ctrl") + "\n"),
            std::string::npos)
      << model3;
  EXPECT_EQ(unwrapped(model3), reaper3);
  const std::string reaper2 = block(kVst2, body(state, {128}));
  const std::string model2 = wrapped(reaper2);
  // The two leading words are counted as well: 4 + 4 + 5 + 4 = 17.
  EXPECT_NE(model2.find("VST_STATE bytes=17\n"), std::string::npos) << model2;
  EXPECT_EQ(unwrapped(model2), reaper2);
  // A VST3 whose component size does not fit its state is one state too.
  const std::string odd = compat::pack_u32_le(99) + compat::pack_u32_le(1) + "x";
  // The first word claims 99 component bytes, but just one follows the two words. The state is
  // therefore kept whole: 4 + 4 + 1 = 9 bytes.
  EXPECT_NE(wrapped(block(kVst3, body(odd, {128}))).find("VST_STATE bytes=9\n"), std::string::npos);
}

// A body that could not be rebuilt byte for byte from the model's form is no error. The wrapping
// succeeds and leaves the block untouched, which is why the cases expect their own text back.
TEST(mmtext_wrapper, bodies_carried_as_they_stand) {
  const std::string state = bytes_of(300);  // 400 base64 characters
  Lines spaced = body(state, {128});
  // Index 0 is the header line, so index 1 is the first line of the state.
  spaced[1].insert(10, " ");
  Header bad_magic;
  bad_magic.magic = 0xFEED5EEDu;
  Lines wrong_size = body(state, {128});
  // The header claims 299 bytes while the state that follows holds 300.
  wrong_size[0] = mmtext::base64_encode(header_bytes({}, 299));
  Lines not_base64 = body(state, {128});
  not_base64[1][5] = '*';
  const std::string mixed_indent = kVst2 + "        " + body(state, {128})[0] + "\n" + "       " +
                                   body(state, {128})[1] + "\n" + "      >\n";
  const std::string mixed_ends = kVst2 + "        " + body("", {128})[0] + "\r\n" + "        " +
                                 body("", {128})[1] + "\n" + "      >\n";
  // A nested section sits between the header and the program line, so the body is not a plain run
  // of base64 lines.
  const std::string sub_block = kVst2 + "        " + body("", {128})[0] + "\n        <X\n        >\n" +
                                "        " + body("", {128})[1] + "\n      >\n";
  // In the first case the 400 characters stand as 128, 100, 128 and 44; one recorded width cannot
  // bring back a short line in the middle. With an empty line end, the body and its closing mark
  // run together into a single line.
  const std::string cases[] = {
      block(kVst2, body(state, {128, 100, 128})),  // re-encoding would cut it otherwise
      block(kVst2, spaced),
      block(kVst2, body(state, {128}, bad_magic)),
      block(kVst2, wrong_size),
      block(kVst2, not_base64),
      block(kVst2, {body("", {128})[0]}),  // no program line
      block(kVst2, body(state, {128}), "        ", ""),
      mixed_indent,
      mixed_ends,
      sub_block,
      kVst2 + "        " + body("", {128})[0] + "\n",  // never closed
  };
  for (const std::string& c : cases) {
    SCOPED_TRACE(c);
    EXPECT_EQ(wrapped(c), c);
  }
  // A project that already holds one of the model's state words is refused.
  for (const char* word : {"VST_WRAPPER", "VST_STATE", "VST3_COMPONENT", "VST3_CONTROLLER"}) {
    SCOPED_TRACE(word);
    EXPECT_EQ(wrapped("<REAPER_PROJECT\n  " + std::string(word) + " x\n>\n"),
              "ERROR: the project already holds a middle-model line (" + std::string(word) +
                  "), so it cannot be told apart");
  }
}

TEST(mmtext_wrapper, reader_refusals) {
  // 90 bytes give 120 characters, so the state fits on one line below the model's 128. Several
  // cases below depend on that length.
  const std::string good = wrapped(block(kVst2, body(bytes_of(90), {128})));
  const std::string line = good.substr(0, good.find('\n') + 1);
  const std::string rest = good.substr(line.size());
  // Checked first and fatally: unless the untouched text reads back, a refusal of a changed copy
  // would say nothing about the change.
  ASSERT_EQ(unwrapped(good), block(kVst2, body(bytes_of(90), {128})));
  // Changes the first occurrence only, in a copy. If the wanted text is missing, the expectation
  // names it before replace throws on the bad position.
  const auto replaced = [](std::string text, std::string_view from, std::string_view to) {
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return text.replace(at, from.size(), to);
  };
  const std::string long_good = wrapped(block(kVst2, body(bytes_of(200), {128})));
  // The 200-byte state as it stands in the model: a break and the indentation after the first 128
  // characters. Its first 129 characters are thus one full line with its line end.
  const std::string long_text = mmtext::base64_encode(bytes_of(200)).insert(128, "\n        ");
  // The message goes on with the line's first 60 characters, without indentation. That is why one
  // extra blank earlier in the line shortens the quoted tail from 1048576 to 104857.
  const std::string unreadable = "a VST_WRAPPER line that cannot be read (";
  struct Case {
    const char* name;
    std::string text;
    std::int32_t version;
    std::string error;
  };
  // Most cases damage one spot of a readable text. Dropping the first character of the long state
  // leaves a line of 127 before a fuller one. Adding one A to 120 characters gives 121, a length
  // base64 cannot have. Width 200 is refused because 120 characters fit on one line either way,
  // and for such a state the writer records 128.
  const Case cases[] = {
      {"version 64", good, 64,
       "a line of another form (VST_WRAPPER) in a middle-model file of version 64"},
      {"a state line in version 64", "  VST_STATE bytes=0\n", 64,
       "a line of another form (VST_STATE) in a middle-model file of version 64"},
      {"two blanks between fields", replaced(good, " out=", "  out="), 82,
       unreadable + "VST_WRAPPER id=1234 magic=feed5eef in=3  out=3 tail=1,104857)"},
      {"width 0", replaced(good, "width=128", "width=0"), 82,
       unreadable + "VST_WRAPPER id=1234 magic=feed5eef in=3 out=3 tail=1,1048576)"},
      {"an unknown magic", replaced(good, "feed5eef", "feed5eed"), 82,
       unreadable + "VST_WRAPPER id=1234 magic=feed5eed in=3 out=3 tail=1,1048576)"},
      {"a mask with a leading zero", replaced(good, "in=3", "in=03"), 82,
       unreadable + "VST_WRAPPER id=1234 magic=feed5eef in=03 out=3 tail=1,104857)"},
      {"a tail without its comma", replaced(good, "tail=1,1048576", "tail=1"), 82,
       unreadable + "VST_WRAPPER id=1234 magic=feed5eef in=3 out=3 tail=1 width=1)"},
      {"a program that is not base64", replaced(good, "program=AAAQAAAA", "program=AAAQAAA"), 82,
       unreadable + "VST_WRAPPER id=1234 magic=feed5eef in=3 out=3 tail=1,1048576)"},
      {"no <VST after it", line + "      NAME x\n" + rest, 82,
       "a VST_WRAPPER line that is not right before a <VST block"},
      {"at the end", line, 82, "a VST_WRAPPER line that is not right before a <VST block"},
      {"a state without its wrapper", rest, 82,
       "a plug-in's state in the model's form (VST_STATE) with no VST_WRAPPER line before its "
       "<VST block"},
      {"lines not alike", replaced(good, "\n        VST_STATE", "\n       VST_STATE"), 82,
       "a plug-in's state in the model's form whose lines are not indented and ended alike"},
      {"an empty body", line + kVst2 + "      >\n", 82,
       "a plug-in's state in the model's form whose lines are not indented and ended alike"},
      {"a line after a shorter one", replaced(long_good, long_text.substr(0, 129), long_text.substr(1, 128)),
       82, "a plug-in's state (VST_STATE) not in lines of 128"},
      {"a line longer than 128", replaced(good, "bytes=90\n        ", "bytes=90\n        AAAA" + std::string(128, 'A') + "\n        "),
       82, "a plug-in's state (VST_STATE) not in lines of 128"},
      {"a state that is not canonical base64", replaced(good, "bytes=90\n        ", "bytes=90\n        A"),
       82, "a plug-in's state (VST_STATE) that is not canonical base64"},
      {"a size that is not the state's", replaced(good, "bytes=90", "bytes=91"), 82,
       "a plug-in's state (VST_STATE) whose bytes= is not its size"},
      {"a width its state is not written at", replaced(good, "width=128", "width=200"), 82,
       "a VST_WRAPPER line whose width= is not the one its state is written at"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // unwrapped also checks that the lines are unchanged, so each case covers both the message and
    // the absence of a half-done rewrite.
    EXPECT_EQ(unwrapped(c.text, c.version), "ERROR: " + c.error);
  }
  // A width below the state's text: lines of that width.
  const std::string narrow = unwrapped(replaced(good, "width=128", "width=60"));
  // 120 characters at width 60 make two full lines, so here the recorded width does show in the
  // text and is accepted, unlike 200 above.
  EXPECT_EQ(narrow, block(kVst2, body(bytes_of(90), {60})));
}

// The name must open with one of the three quote marks followed directly by VST3. The closing
// quote is not required, and the unquoted form does not count.
TEST(mmtext_wrapper, vst3_line_and_header) {
  EXPECT_TRUE(mmtext::is_vst3_line("<VST \"VST3: x\" x.vst3\n"));
  EXPECT_TRUE(mmtext::is_vst3_line("<VST 'VST3i: x'\n"));
  EXPECT_TRUE(mmtext::is_vst3_line("<VST `VST3x\n"));
  EXPECT_TRUE(mmtext::is_vst3_line("<VST \"VST3\n"));
  EXPECT_FALSE(mmtext::is_vst3_line("<VST \"VST\n"));
  EXPECT_FALSE(mmtext::is_vst3_line("<VST \"VST: x\"\n"));
  EXPECT_FALSE(mmtext::is_vst3_line("<VST VST3: x\n"));
  mmtext::VstWrapper w;
  std::uint32_t size = 0;
  EXPECT_TRUE(mmtext::VstWrapper::parse_header(header_bytes({}, 7), w, size));
  EXPECT_EQ(size, 7u);
  EXPECT_EQ(w.inputs, (std::vector<std::uint64_t>{3}));
  const std::string h = header_bytes({}, 7);
  // 15 bytes hold the id, the magic, the input count and three bytes of the first mask, so the cut
  // falls inside a mask.
  EXPECT_FALSE(mmtext::VstWrapper::parse_header(h.substr(0, 15), w, size));
  // The length has to match exactly: one byte too many is refused just like one too few.
  EXPECT_FALSE(mmtext::VstWrapper::parse_header(h + "x", w, size));
  EXPECT_FALSE(mmtext::VstWrapper::parse_header(h.substr(0, h.size() - 1), w, size));
  std::string many = h;
  // Offset 8 is the input count, after id and magic. 1024 masks would need 8192 bytes, far beyond
  // the 44 present.
  many.replace(8, 4, compat::pack_u32_le(1024));
  EXPECT_FALSE(mmtext::VstWrapper::parse_header(many, w, size));
  // Eight times this count no longer fits 32 bits, so a length check that wrapped around could
  // take it for a small number.
  many.replace(8, 4, compat::pack_u32_le(0xFFFFFFFFu));  // far more inputs than bytes
  EXPECT_FALSE(mmtext::VstWrapper::parse_header(many, w, size));
}

}  // namespace
}  // namespace korrin
