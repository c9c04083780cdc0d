// Line lists and their memo, raw tokens, words, root tags, element emission, base64 encoding
// and hex lists.
#include "project/ptx_mmtext.h"
#include "support/model_lines.h"

#include <gtest/gtest.h>

namespace korrin {
namespace {

using testing::Lines;
using testing::split_text;

TEST(mmtext, split_lines) {
  EXPECT_EQ(split_text("a\r\nb"), (Lines{"a\r\n", "b"}));
  EXPECT_EQ(split_text("a\n"), (Lines{"a\n"}));
  EXPECT_EQ(split_text("\n\n"), (Lines{"\n", "\n"}));
  EXPECT_EQ(split_text("a\rb"), (Lines{"a\rb"}));
  EXPECT_EQ(split_text("a\x0c" "b\xE2\x80\xA8" "c"), (Lines{"a\x0c" "b\xE2\x80\xA8" "c"}));
  EXPECT_EQ(split_text(""), Lines{});
  // The list is appended to, never emptied.
  Lines twice;
  split_lines("x\ny", twice);
  split_lines("x\ny", twice);
  EXPECT_EQ(twice, (Lines{"x\n", "y", "x\n", "y"}));
  Lines prefilled{"keep"};
  mmtext::lines_of("z", prefilled);
  EXPECT_EQ(prefilled, (Lines{"keep", "z"}));
}

TEST(mmtext, split_lines_memo_follows_the_text) {
  // 65,535 bytes are split directly, 65,536 go through the memo; either way the lines are the
  // text's own, and a text that differs in its last byte only is cut again.
  for (std::size_t size : {std::size_t{65535}, std::size_t{65536}, std::size_t{200000}}) {
    SCOPED_TRACE(size);
    std::string text;
    while (text.size() + 10 <= size) text += "line 1234\n";
    text.append(size - text.size(), 'x');
    ASSERT_EQ(text.size(), size);
    const Lines first = split_text(text);
    std::string joined;
    for (const std::string& l : first) joined += l;
    EXPECT_EQ(joined, text);
    EXPECT_EQ(split_text(text), first);
    std::string other = text;
    other.back() = 'y';
    const Lines changed = split_text(other);
    EXPECT_EQ(changed.back().back(), 'y');
    EXPECT_EQ(changed.size(), first.size());
    Lines two;
    split_lines(text, two);
    split_lines(text, two);
    EXPECT_EQ(two.size(), 2 * first.size());
    // The shared lines are the same, and a holder keeps its own when another text is split.
    const auto held = shared_lines(text);
    EXPECT_EQ(*held, first);
    EXPECT_EQ(*shared_lines(other), changed);
    EXPECT_EQ(*held, first);
    EXPECT_EQ(*shared_lines(text), first);
  }
}

// Two large texts asked about in turn are each split once; a third sends the older one out,
// which is then split again, and every answer is the lines of the text asked about.
TEST(mmtext, shared_lines_keep_two_texts) {
  std::string a;
  while (a.size() < 100000) a += "a line\n";
  std::string b = a + "b\n";
  std::string c = a + "c\n";
  const auto first_a = shared_lines(a);
  const auto first_b = shared_lines(b);
  for (int turn = 0; turn < 3; ++turn) {
    EXPECT_EQ(shared_lines(a).get(), first_a.get());
    EXPECT_EQ(shared_lines(b).get(), first_b.get());
  }
  const auto first_c = shared_lines(c);
  EXPECT_EQ(first_c->back(), "c\n");
  EXPECT_EQ(shared_lines(b).get(), first_b.get());  // b was asked after a: kept
  const auto again_a = shared_lines(a);
  EXPECT_NE(again_a.get(), first_a.get());         // a went out for c
  EXPECT_EQ(*again_a, *first_a);
  EXPECT_EQ(shared_lines(b).get(), first_b.get());
  EXPECT_EQ(first_b->back(), "b\n");
}

TEST(mmtext, raw_tokens) {
  using Tokens = std::vector<std::string>;
  struct Case {
    const char* name;
    std::string line;
    Tokens want;
  };
  const Case cases[] = {
      {"quotes kept", "NAME \"My Track\" 1", {"NAME", "\"My Track\"", "1"}},
      {"unclosed", "A 'b c", {"A", "'b c"}},
      {"CR LF ends", "A \"x\"\r\nB", {"A", "\"x\""}},
      {"quoted token takes CR", "A \"x\ry\"", {"A", "\"x\ry\""}},
      {"token ends at CR", "AB\rC", {"AB"}},
      {"adjacent", "\"a\"b", {"\"a\"", "b"}},
      {"empty", "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Tokens t{"stale"};
    mmtext::raw_tokens(c.line, t);
    EXPECT_EQ(t, c.want);
    // The span of each token, and none past the last.
    std::size_t start = 0;
    std::size_t end = 0;
    for (std::size_t n = 0; n < c.want.size(); ++n) {
      ASSERT_TRUE(mmtext::raw_token_span(c.line, n, start, end));
      EXPECT_EQ(c.line.substr(start, end - start), c.want[n]);
    }
    EXPECT_FALSE(mmtext::raw_token_span(c.line, c.want.size(), start, end));
  }
}

TEST(mmtext, words) {
  EXPECT_EQ(mmtext::first_word("  \r\n"), "");
  EXPECT_EQ(mmtext::first_word(""), "");
  EXPECT_EQ(mmtext::first_word("\tMM_VERSION 82"), "MM_VERSION");
  EXPECT_EQ(mmtext::first_word("\"a b\""), "\"a");
  EXPECT_EQ(mmtext::first_word("{x}\n"), "{x}");
  EXPECT_EQ(mmtext::nth_word("A B\tC\r\n", 2), "C");
  EXPECT_EQ(mmtext::nth_word("A B\n C", 2), "");
  EXPECT_EQ(mmtext::nth_word("A B", 5), "");
  EXPECT_EQ(mmtext::nth_word("A\rB C", 1), "");
}

TEST(mmtext, root_tag_span) {
  std::size_t start = 9, end = 9;
  std::string line_end;
  const std::string bom_line = "\xEF\xBB\xBF<QUORVEL_MM 1\r\n";
  mmtext::root_tag_span(bom_line, start, end, line_end);
  EXPECT_EQ(bom_line.substr(start, end - start), "<QUORVEL_MM");
  EXPECT_EQ(line_end, "\r\n");
  mmtext::root_tag_span("  <REAPER_PROJECT", start, end, line_end);
  EXPECT_EQ(start, 2u);
  EXPECT_EQ(end, 17u);
  EXPECT_EQ(line_end, "\n");
  mmtext::root_tag_span("<REAPER_PROJECT 0.1\n", start, end, line_end);
  EXPECT_EQ(line_end, "\n");
}

TEST(mmtext, emit_element) {
  const Lines lines = {"  <TRACK\n", "    NAME a\n", "    <ITEM\n", "      X\n", "    >\n",
                       "  >\n", "  <BAD\n", " Y 1\n", "  >\n"};
  mmtext::ElementTree item{true, 2, 4, {{false, 3, 0, {}}}};
  mmtext::ElementTree track{true, 0, 5, {{false, 1, 0, {}}, item}};
  Lines out;
  std::string error;
  ASSERT_TRUE(mmtext::emit_element(lines, track, 1, out, error)) << error;
  EXPECT_EQ(out, (Lines{"<TRACK\n", "  NAME a\n", "  <ITEM\n", "    X\n", "  >\n", ">\n"}));

  mmtext::ElementTree bad{true, 6, 8, {{false, 7, 0, {}}}};
  out.clear();
  EXPECT_FALSE(mmtext::emit_element(lines, bad, 2, out, error));
  EXPECT_EQ(error, "a line not indented under its middle-model block (<BAD)");
  out.clear();
  EXPECT_FALSE(mmtext::emit_element(lines, bad, 1, out, error));
  EXPECT_EQ(error, "a line not indented under its middle-model block (Y)");
  EXPECT_EQ(out, (Lines{"<BAD\n"}));  // lines before the refusal stay
}

TEST(mmtext, emit_element_deep) {
  // A deep chain of blocks is emitted without recursion.
  constexpr std::size_t kDepth = 100000;
  Lines lines = {"<A\n", ">\n"};
  mmtext::ElementTree root{true, 0, 1, {}};
  mmtext::ElementTree* node = &root;
  for (std::size_t i = 0; i < kDepth; ++i) {
    node->children.push_back({true, 0, 1, {}});
    node = &node->children.back();
  }
  Lines out;
  std::string error;
  ASSERT_TRUE(mmtext::emit_element(lines, root, 0, out, error));
  EXPECT_EQ(out.size(), 2 * (kDepth + 1));
  // Free the chain one level at a time, as the tree's own destructor would recurse: each level
  // gives up its children before it is destroyed.
  std::vector<mmtext::ElementTree> level = std::move(root.children);
  while (!level.empty()) {
    std::vector<mmtext::ElementTree> below = std::move(level.back().children);
    level = std::move(below);
  }
}

TEST(mmtext, base64_encode) {
  struct Case {
    std::string in;
    const char* want;
  };
  const Case cases[] = {
      {"", ""},          {"f", "Zg=="},           {"fo", "Zm8="},
      {"foo", "Zm9v"},   {"foob", "Zm9vYg=="},    {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"}, {std::string("\xff\xfe\x00", 3), "//4A"},
      {"\xfb\xff", "+/8="},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    EXPECT_EQ(mmtext::base64_encode(c.in), c.want);
  }
}

TEST(mmtext, hex_lists) {
  using Values = std::vector<std::uint64_t>;
  Values v{99};
  EXPECT_TRUE(mmtext::parse_hex_list("", v));
  EXPECT_TRUE(v.empty());
  EXPECT_TRUE(mmtext::parse_hex_list("0", v));
  EXPECT_EQ(v, Values{0});
  EXPECT_TRUE(mmtext::parse_hex_list("ffffffffffffffff,abc,1", v));
  EXPECT_EQ(v, (Values{18446744073709551615ULL, 2748, 1}));
  for (const char* bad : {"01", "A", "1,,2", "1,", ",1", "11111111111111111", "g", " 1"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(mmtext::parse_hex_list(bad, v));
  }
  std::string many = "1";
  for (int i = 1; i < 1023; ++i) many += ",1";
  EXPECT_TRUE(mmtext::parse_hex_list(many, v));
  EXPECT_EQ(v.size(), 1023u);
  EXPECT_FALSE(mmtext::parse_hex_list(many + ",1", v));

  EXPECT_EQ(mmtext::format_hex_list({0, 4294967296ULL, 2748}), "0,100000000,abc");
  EXPECT_EQ(mmtext::format_hex_list({}), "");
  const Values round = {0, 1, 0xffffffffULL, 0x100000000ULL, 0x123456789abcdef0ULL,
                        18446744073709551615ULL};
  EXPECT_TRUE(mmtext::parse_hex_list(mmtext::format_hex_list(round), v));
  EXPECT_EQ(v, round);
}

}  // namespace
}  // namespace korrin
