// The flat project form (mmmidi::parse), its cache and its line look-up, beside read_rpp.
#include "project/ptx_rppflat.h"

#include <gtest/gtest.h>

#include <memory>

#include "project/ptx_rpp.h"

namespace korrin {
namespace {

using Tokens = std::vector<std::string>;

// An empty return stands for success, so a refusal that left the error empty would pass for one;
// the expectation on error catches that.
std::string flat_error(std::string_view text) {
  RppFlat flat;
  std::string error;
  if (mmmidi::parse(text, flat, error)) return "";
  EXPECT_NE(error, "");
  return error;
}

// The text comes in by value, so whatever read_rpp does to its argument stays in this copy and the
// case table is left as it was.
std::string tree_error(std::string text) {
  std::string error;
  return read_rpp(text, error) ? "" : error;
}

// Both parsers must refuse with the same words, so each text goes through both helpers and is held
// against one expected message. Rewording a refusal in one parser alone fails here.
TEST(rppflat, refusals_match_read_rpp) {
  const char* two = "not a readable REAPER project (holds more than one project)";
  const char* stray =
      "not a readable REAPER project (damaged: a section closes that was never opened)";
  const char* begin = "not a REAPER project (does not begin with REAPER's project header)";
  const char* partway =
      "not a readable REAPER project (no REAPER project header, or ends partway through)";
  struct Case {
    const char* name;
    std::string text;
    std::string error;
  };
  // Text outside the root section, before or after it, gives the header message, while a second
  // root and a stray ">" have messages of their own. "unclosed" opens two sections and closes one,
  // so it ends one level deep and counts as partway. Empty text, a lone byte-order mark and a root
  // name with a trailing underscore share that partway message.
  const Case cases[] = {
      {"two roots", "<REAPER_PROJECT\n>\n<REAPER_PROJECT\n>\n", two},
      {"stray close", ">\n", stray},
      {"text before root", "x\n<REAPER_PROJECT\n>\n", begin},
      {"bar line before root", "|x\n<REAPER_PROJECT\n>\n", begin},
      {"line after root", "<REAPER_PROJECT\n>\nX", begin},
      {"unclosed", "<REAPER_PROJECT\n<TRACK\n>\n", partway},
      {"empty", "", partway},
      {"wrong root name", "<REAPER_PROJECT_\n>\n", partway},
      {"bom only", "\xEF\xBB\xBF", partway},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(flat_error(c.text), c.error);
    EXPECT_EQ(tree_error(c.text), c.error);
  }
}

TEST(rppflat, order_keeps_interleaving) {
  const std::string text =
      "<REAPER_PROJECT\n"
      "  A 1\n  B\n  <X\n  x1\n  >\n  C \"c c\"\n  <Y\n  >\n  D\n"
      ">\n";
  RppFlat flat;
  std::string error;
  ASSERT_TRUE(mmmidi::parse(text, flat, error)) << error;
  // Sections are numbered in the order they open: the root is 0, X is 1 and Y is 2. The root's
  // children list holds these numbers.
  ASSERT_EQ(flat.sections.size(), 3u);
  EXPECT_EQ(flat.root, 0);
  const RppSection& root = flat.sections[0];
  EXPECT_EQ(root.name, "REAPER_PROJECT");
  EXPECT_EQ(root.children, (std::vector<std::int64_t>{1, 2}));
  std::string order;
  for (const RppOrder& o : root.order) order += o.kind + std::to_string(o.index) + " ";
  // An L index counts into root.lines and a K index into flat.sections, so the two run separately:
  // A and B are L0 and L1, X is K1, C is L2, Y is K2 and D is L3.
  EXPECT_EQ(order, "L0 L1 K1 L2 K2 L3 ");
  EXPECT_EQ(root.lines[2], (Tokens{"C", "c c"}));
  EXPECT_EQ(flat.sections[1].name, "X");
  EXPECT_EQ(flat.sections[1].lines, (std::vector<Tokens>{{"x1"}}));
  EXPECT_EQ(flat.sections[2].name, "Y");

  // The stale entry shows that line_args replaces what it is given. A keyword without arguments,
  // such as B, returns true with an empty list, so the return value is what tells it from an
  // absent keyword such as Z.
  Tokens args{"stale"};
  EXPECT_TRUE(root.line_args("A", args));
  EXPECT_EQ(args, (Tokens{"1"}));
  EXPECT_TRUE(root.line_args("B", args));
  EXPECT_TRUE(args.empty());
  EXPECT_FALSE(root.line_args("Z", args));
  EXPECT_TRUE(args.empty());
}

TEST(rppflat, line_args_takes_the_first_line) {
  RppSection s;
  // The first line has no tokens at all, so the look-up has to pass over it without reading a
  // keyword from it.
  s.lines = {{}, {"K", "1"}, {"K", "2"}};
  Tokens args;
  EXPECT_TRUE(s.line_args("K", args));
  EXPECT_EQ(args, (Tokens{"1"}));
}

TEST(rppflat, wider_line_ends_and_blanks_than_read_rpp) {
  struct Case {
    const char* name;
    std::string separator;
  };
  // A quoted NAME holding one of these is one line to read_rpp and two lines here.
  const Case cases[] = {
      {"form feed", "\x0c"},        {"vertical tab", "\x0b"},   {"0x1c", "\x1c"},
      {"0x1d", "\x1d"},             {"0x1e", "\x1e"},           {"U+0085", "\xC2\x85"},
      {"U+2028", "\xE2\x80\xA8"},   {"U+2029", "\xE2\x80\xA9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string text = "<REAPER_PROJECT\n<TRACK\nNAME \"a" + c.separator + "b\"\n>\n>\n";
    RppFlat flat;
    std::string error;
    ASSERT_TRUE(mmmidi::parse(text, flat, error)) << error;
    // The break falls inside the quotes: the first half is an unclosed quote that still yields a,
    // and the second half starts without a quote, so its closing quote stays part of the token.
    EXPECT_EQ(flat.sections[1].lines, (std::vector<Tokens>{{"NAME", "a"}, {"b\""}}));
    std::unique_ptr<RppNode> root = read_rpp(text, error);
    ASSERT_TRUE(root);
    EXPECT_EQ(root->children[0]->lines.size(), 1u);
  }
  // Lone C2 or E2 bytes are ordinary.
  RppFlat flat;
  std::string error;
  // The literals are split because a hex escape takes in every hex digit that follows it, and a
  // and b are hex digits. The closing ">" also has no line end after it and is still accepted.
  ASSERT_TRUE(mmmidi::parse("<REAPER_PROJECT\nX\xC2" "a\xE2\x80" "b\n>", flat, error));
  EXPECT_EQ(flat.sections[0].lines, (std::vector<Tokens>{{"X\xC2" "a\xE2\x80" "b"}}));

  // A 0x1f at a line's end is stripped here and kept by read_rpp.
  std::string text = "<REAPER_PROJECT\nNAME x\x1f\n>\n";
  ASSERT_TRUE(mmmidi::parse(text, flat, error));
  EXPECT_EQ(flat.sections[0].lines[0], (Tokens{"NAME", "x"}));
  std::unique_ptr<RppNode> root = read_rpp(text, error);
  ASSERT_TRUE(root);
  EXPECT_EQ(root->lines[0], (Tokens{"NAME", "x\x1f"}));

  // The byte-order mark is skipped.
  ASSERT_TRUE(mmmidi::parse("\xEF\xBB\xBF<REAPER_PROJECT\n>\n", flat, error));
  EXPECT_EQ(flat.sections[0].name, "REAPER_PROJECT");
}

TEST(rppflat, cache) {
  const std::string a = "<REAPER_PROJECT\n<TRACK\nNAME a\n>\n>\n";
  const std::string b = "<REAPER_PROJECT\nX 1\n>\n";
  RppFlat first;
  RppFlat again;
  std::string error;
  ASSERT_TRUE(mmmidi::parse_cached(a, first, error));
  std::string kept_error = "untouched";
  RppFlat failed;
  // A refused text between two asks for a shows that the failure sets the error and does not
  // disturb what a gives next.
  EXPECT_FALSE(mmmidi::parse_cached("<REAPER_PROJECT\n", failed, kept_error));
  EXPECT_EQ(kept_error,
            "not a readable REAPER project (no REAPER project header, or ends partway through)");
  kept_error = "untouched";
  ASSERT_TRUE(mmmidi::parse_cached(a, again, kept_error));
  // A successful call leaves the caller's error string alone, so the return value has to be
  // tested, not the string.
  EXPECT_EQ(kept_error, "untouched");
  ASSERT_EQ(again.sections.size(), 2u);
  EXPECT_EQ(again.sections[1].lines, first.sections[1].lines);
  EXPECT_EQ(again.root, first.root);
  ASSERT_TRUE(mmmidi::parse_cached(b, again, error));
  // The form already in again had two sections; one is left, so the output is replaced and not
  // added to.
  EXPECT_EQ(again.sections.size(), 1u);
  EXPECT_EQ(again.sections[0].lines, (std::vector<Tokens>{{"X", "1"}}));
}

// The shared form is the cache's own: two asks of one text get one form, a form held stays as
// it was when another text is parsed, and a failed parse gives no form and keeps the cache.
TEST(rppflat, shared_form) {
  const std::string a = "<REAPER_PROJECT\n<TRACK\nNAME a\n>\n>\n";
  const std::string b = "<REAPER_PROJECT\nX 1\n>\n";
  std::shared_ptr<const RppFlat> first;
  std::shared_ptr<const RppFlat> second;
  std::string error;
  ASSERT_TRUE(mmmidi::parse_shared(a, first, error));
  // The temporary string has storage of its own, so the match is made on the content of the text
  // and not on its address.
  ASSERT_TRUE(mmmidi::parse_shared(std::string(a), second, error));
  EXPECT_EQ(first.get(), second.get());
  ASSERT_EQ(first->sections.size(), 2u);

  // Starting from a held form shows that a failure resets the pointer instead of leaving the old
  // form in it.
  std::shared_ptr<const RppFlat> failed = first;
  EXPECT_FALSE(mmmidi::parse_shared("<REAPER_PROJECT\n", failed, error));
  EXPECT_EQ(failed, nullptr);
  ASSERT_TRUE(mmmidi::parse_shared(a, second, error));
  EXPECT_EQ(second.get(), first.get());

  RppFlat copied;
  ASSERT_TRUE(mmmidi::parse_cached(b, copied, error));
  ASSERT_TRUE(mmmidi::parse_shared(b, second, error));
  // first still owns the form of a, so its address cannot have been reused and the comparison is
  // meaningful.
  EXPECT_NE(second.get(), first.get());
  EXPECT_EQ(second->sections.size(), 1u);
  ASSERT_EQ(first->sections.size(), 2u);  // still the form of a
  EXPECT_EQ(first->sections[1].name, "TRACK");
}

// A parser that called itself for each level would need two million nested calls here. Children
// are kept as indices into one list, so the sections do not own one another in a chain either.
TEST(rppflat, deep_nesting_does_not_exhaust_the_stack) {
  constexpr std::size_t kDepth = 2000000;
  std::string text = "<REAPER_PROJECT\n";
  for (std::size_t i = 0; i < kDepth; ++i) text += "<A\n";
  RppFlat flat;
  std::string error;
  EXPECT_FALSE(mmmidi::parse(text, flat, error));
  // The loop runs to kDepth inclusive: one closing line for each A and one more for the root.
  for (std::size_t i = 0; i <= kDepth; ++i) text += ">\n";
  ASSERT_TRUE(mmmidi::parse(text, flat, error)) << error;
  EXPECT_EQ(flat.sections.size(), kDepth + 1);
  // The root is 0 and the A sections are 1 to kDepth, each holding the next, so the last but one
  // has kDepth as its single child.
  EXPECT_EQ(flat.sections[kDepth - 1].children, (std::vector<std::int64_t>{kDepth}));
}

}  // namespace
}  // namespace korrin
