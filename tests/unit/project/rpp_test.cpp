// The project section tree (read_rpp), the section grammar, the two tokenizers and the
// region-end line.
#include "project/ptx_rpp.h"

#include "project/ptx_rppflat.h"
#include "runtime/ptx_compat.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace korrin {
namespace {

using Tokens = std::vector<std::string>;

// Starts with a leftover token, so the cases also prove that split_tokens clears the caller's
// vector, even for an empty line.
Tokens split(std::string_view line) {
  Tokens t{"stale"};
  split_tokens(line, t);
  return t;
}
Tokens line_toks(std::string_view line) {
  Tokens t{"stale"};
  line_tokens(line, t);
  return t;
}

// Reads the text and gives the error ("" on success).
std::string error_of(std::string text) {
  std::string error;
  // read_rpp may cut a byte-order mark from its argument, hence the by-value text. A tree and an
  // empty error must come together, as must no tree and a message.
  std::unique_ptr<RppNode> root = read_rpp(text, error);
  if (root) {
    EXPECT_EQ(error, "");
    return "";
  }
  EXPECT_NE(error, "");
  return error;
}

TEST(rpp, split_tokens) {
  struct Case {
    const char* name;
    std::string line;
    Tokens want;
  };
  // A quote mark counts only where a token begins, so a"b stays whole, while "a"b ends at the
  // closing quote and yields two tokens. The literal with \x0b\x0c is split before B because B
  // would otherwise be read as another hex digit.
  const Case cases[] = {
      {"quoted name", "NAME \"My Track\"", {"NAME", "My Track"}},
      {"empty quoted", "A \"\" B", {"A", "", "B"}},
      {"unclosed quote", "FILE 'a b", {"FILE", "a b"}},
      {"token after quote", "\"a\"b", {"a", "b"}},
      {"quote inside token", "a\"b", {"a\"b"}},
      {"backquote", "`x y` z", {"x y", "z"}},
      {"CR is a token byte", "A B\r", {"A", "B\r"}},
      {"VT FF are token bytes", "A\x0b\x0c" "B", {"A\x0b\x0c" "B"}},
      {"tabs", "\tA\t\tB\t", {"A", "B"}},
      {"empty", "", {}},
      {"high bytes", "NAME \xC3\xA9t\xC3\xA9", {"NAME", "\xC3\xA9t\xC3\xA9"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(split(c.line), c.want);
  }
}

TEST(rpp, line_tokens) {
  struct Case {
    const char* name;
    std::string line;
    Tokens want;
  };
  // Unlike split_tokens, this one takes raw lines with their ends: it stops at CR or LF, and what
  // follows, such as the C here, is not read. A lone quote at the end still gives an empty token.
  const Case cases[] = {
      {"quoted and CR LF", "NAME \"x\"\r\n", {"NAME", "x"}},
      {"lone double quote", "A \"", {"A", ""}},
      {"unclosed single", "A 'b\"", {"A", "b\""}},
      {"LF ends the line", "A B\nC", {"A", "B"}},
      {"CR ends a token", "A B\rC", {"A", "B"}},
      {"empty quoted", "A '' B", {"A", "", "B"}},
      {"quoted with blanks", "NAME \"My Track\" 1", {"NAME", "My Track", "1"}},
      {"quote runs past blanks", "A \"b c\"d e", {"A", "b c", "d", "e"}},
      {"only blanks", " \t ", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(line_toks(c.line), c.want);
  }
  // Without CR or LF, both tokenizers agree.
  for (const char* line : {"NAME \"My Track\"", "A \"\" B", "a\"b c", "X 'y z' `w`"}) {
    SCOPED_TRACE(line);
    // Callers can therefore swap the two for text already cut into lines; CR and LF are where they
    // part.
    EXPECT_EQ(line_toks(line), split(line));
  }
}

TEST(rpp, read_rpp_tree) {
  // Mixes CR LF, LF and a lone CR as line ends. The line >> is ordinary content, whereas the >
  // followed by a blank does close the root.
  std::string text =
      "<REAPER_PROJECT 0.1 \"7.27/win64\" 1\r\n"
      "  SAMPLERATE 48000 0 0\n"
      "  <TRACK {A}\r"
      "    NAME \"Lead Vox\"\n"
      "    | a note line\n"
      "    <ITEM\n"
      "      POSITION 1.5\n"
      "    >\n"
      "    VOLPAN 1 0\n"
      "  >\n"
      "  < TRACK x\n"
      "  >\n"
      "  <\n"
      "  >\n"
      "  >>\n"
      "  > \n"
      "\n";
  std::string error;
  std::unique_ptr<RppNode> root = read_rpp(text, error);
  ASSERT_TRUE(root) << error;
  EXPECT_EQ(root->name, "REAPER_PROJECT");
  EXPECT_EQ(root->args, (Tokens{"0.1", "7.27/win64", "1"}));
  ASSERT_EQ(root->lines.size(), 2u);
  // Only the root's own lines are held here: SAMPLERATE and >>. Lines inside TRACK belong to that
  // child.
  EXPECT_EQ(root->lines[1], (Tokens{">>"}));
  const TokenLine* rate = root->find_line("SAMPLERATE");
  ASSERT_NE(rate, nullptr);
  EXPECT_EQ(*rate, (Tokens{"SAMPLERATE", "48000", "0", "0"}));
  // find_line looks among the node's lines and not its child sections, so a TRACK section is not
  // found this way.
  EXPECT_EQ(root->find_line("TRACK"), nullptr);
  ASSERT_EQ(root->children.size(), 3u);
  const RppNode& track = *root->children[0];
  EXPECT_EQ(track.name, "TRACK");
  EXPECT_EQ(track.args, (Tokens{"{A}"}));
  ASSERT_EQ(track.lines.size(), 2u);  // the "|" line is dropped
  EXPECT_EQ(track.lines[0], (Tokens{"NAME", "Lead Vox"}));
  EXPECT_EQ(track.lines[1], (Tokens{"VOLPAN", "1", "0"}));
  ASSERT_EQ(track.children.size(), 1u);
  EXPECT_EQ(track.children[0]->name, "ITEM");
  EXPECT_EQ(root->children[1]->name, "TRACK");
  EXPECT_EQ(root->children[1]->args, (Tokens{"x"}));
  // A bare < still opens a section, with an empty name and no arguments, and needs its own closing
  // line.
  EXPECT_EQ(root->children[2]->name, "");
  EXPECT_TRUE(root->children[2]->args.empty());
}

TEST(rpp, read_rpp_refusals) {
  struct Case {
    const char* name;
    std::string text;
    std::string error;
  };
  const char* two = "not a readable REAPER project (holds more than one project)";
  const char* stray =
      "not a readable REAPER project (damaged: a section closes that was never opened)";
  const char* begin = "not a REAPER project (does not begin with REAPER's project header)";
  const char* partway =
      "not a readable REAPER project (no REAPER project header, or ends partway through)";
  // The root's name is judged at the end, so a wrong name gets the same message as an unclosed
  // project. Where several lines are bad, the first decides: x before a stray > reports the
  // beginning. Texts with NUL bytes give their length, as the literal would otherwise stop at the
  // first NUL.
  const Case cases[] = {
      {"two roots", "<REAPER_PROJECT\n>\n<REAPER_PROJECT\n>\n", two},
      {"second section after root", "<REAPER_PROJECT\n>\n<TRACK\n>\n", two},
      {"stray close", ">\n<REAPER_PROJECT\n>\n", stray},
      {"stray close after root", "<REAPER_PROJECT\n>\n>\n", stray},
      {"text before root", "hello\n<REAPER_PROJECT\n>\n", begin},
      {"bar line before root", "|x\n<REAPER_PROJECT\n>\n", begin},
      {"line after root", "<REAPER_PROJECT\n>\nX\n", begin},
      {"unclosed", "<REAPER_PROJECT\n<TRACK\n>\n", partway},
      {"empty", "", partway},
      {"blank lines only", " \n\t\r\n", partway},
      {"wrong root name", "<REAPER_PROJECTX\n>\n", partway},
      {"other root", "<QUORVEL_MM\n>\n", partway},
      {"bom only", "\xEF\xBB\xBF", partway},
      {"first failing line wins", "x\n>\n", begin},
      {"NUL byte before the root", std::string("\0\n<REAPER_PROJECT\n>\n", 20), begin},
      {"NUL byte and text after root", std::string("<REAPER_PROJECT\n>\n\0x\n", 21), begin},
      {"text after trailing NUL bytes", std::string("<REAPER_PROJECT\n>\n\0\nX\n", 22), begin},
      {"NUL byte after an unclosed root", std::string("<REAPER_PROJECT\n\0", 17), partway},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(error_of(c.text), c.error);
  }
}

// The grammar both readers follow, step by step: what each line is, and the head of a section.
TEST(rpp, section_grammar_steps) {
  using Step = SectionGrammar::Step;
  // One grammar object keeps its state across the calls: how deep it is and whether a root has
  // already closed. The order of the lines therefore matters.
  SectionGrammar grammar;
  // The first section is reported as open_root and the nested one as open. Blank lines and those
  // starting with | are skipped, and the two closing lines end TRACK and then the root.
  const std::pair<const char*, Step> lines[] = {
      {"<REAPER_PROJECT 0.1", Step::open_root}, {"", Step::skip},       {"|base64", Step::skip},
      {"<TRACK", Step::open},                   {"NAME a", Step::line}, {">", Step::close},
      {">", Step::close},
  };
  for (const auto& [line, step] : lines) EXPECT_EQ(grammar.take(line), step) << line;
  EXPECT_TRUE(grammar.finish("REAPER_PROJECT"));
  // Another section after the closed root fails even though finish has already succeeded.
  EXPECT_EQ(grammar.take("<TRACK"), Step::fail);
  EXPECT_EQ(std::string(grammar.error()),
            "not a readable REAPER project (holds more than one project)");

  SectionGrammar open_at_end;
  open_at_end.take("<REAPER_PROJECT");
  EXPECT_FALSE(open_at_end.finish("REAPER_PROJECT"));
  EXPECT_EQ(std::string(open_at_end.error()),
            "not a readable REAPER project (no REAPER project header, or ends partway through)");

  EXPECT_EQ(SectionGrammar::mark_length("\xEF\xBB\xBF<"), 3u);
  // Two of the mark's three bytes are no mark, so nothing would be cut off.
  EXPECT_EQ(SectionGrammar::mark_length("\xEF\xBB"), 0u);

  // Filled beforehand to show that section_head replaces both the name and the arguments. It is
  // given the text after the <.
  std::string name = "old";
  std::vector<std::string> args{"old"};
  section_head("TRACK \"a b\" 2", name, args);
  EXPECT_EQ(name, "TRACK");
  EXPECT_EQ(args, (std::vector<std::string>{"a b", "2"}));
  std::string none;
  std::vector<std::string> no_args;
  section_head("  ", none, no_args);
  EXPECT_TRUE(none.empty() && no_args.empty());
}

TEST(rpp, read_rpp_line_ends_and_bom) {
  const std::string body = "<REAPER_PROJECT\n  <TRACK\n  NAME a\n  >\n>\n";
  std::string with_bom = "\xEF\xBB\xBF" + body;
  std::string error;
  ASSERT_TRUE(read_rpp(with_bom, error));
  EXPECT_EQ(with_bom, body);  // removed from the caller's text

  std::string only_bom = "\xEF\xBB\xBF";
  EXPECT_FALSE(read_rpp(only_bom, error));
  // The mark is removed even when the reading then fails because nothing is left.
  EXPECT_EQ(only_bom, "");

  std::string short_text = "\xEF\xBB";
  EXPECT_FALSE(read_rpp(short_text, error));
  EXPECT_EQ(short_text, "\xEF\xBB");

  // CR LF, LF and CR mixed read the same; LF CR is two line ends.
  std::string mixed = "<REAPER_PROJECT\r\n  <TRACK\r  NAME a\n\r  >\r\n>";
  std::unique_ptr<RppNode> root = read_rpp(mixed, error);
  ASSERT_TRUE(root) << error;
  ASSERT_EQ(root->children.size(), 1u);
  // The LF CR after NAME a makes an extra empty line, which is skipped, so the section still holds
  // one line. The last > needs no line end.
  EXPECT_EQ(root->children[0]->lines, (std::vector<TokenLine>{{"NAME", "a"}}));

  // A byte-order mark in the middle is an ordinary token byte.
  std::string inner = "<REAPER_PROJECT\n\xEF\xBB\xBFX\n>\n";
  root = read_rpp(inner, error);
  ASSERT_TRUE(root);
  EXPECT_EQ(root->lines[0], (Tokens{"\xEF\xBB\xBFX"}));
}

// REAPER may leave NUL bytes after the root's closing line: both readers pass over lines of
// NULs there, and read the project as without them.
TEST(rpp, trailing_nul_bytes_after_the_root) {
  // Ends without a line end, because each tail below brings its own.
  const std::string body = "<REAPER_PROJECT 0.1\n  <TRACK\n    NAME a\n  >\n>";
  for (const std::string& tail : {std::string("\n\0", 2), std::string("\r\n\0\0\0", 5),
                                   std::string("\n\0\n", 3), std::string("\n\0\n\0\n\n", 6)}) {
    SCOPED_TRACE(compat::hex(tail));
    std::string text = body + tail;
    std::string error;
    std::unique_ptr<RppNode> root = read_rpp(text, error);
    ASSERT_TRUE(root) << error;
    ASSERT_EQ(root->children.size(), 1u);
    EXPECT_EQ(root->children[0]->lines, (std::vector<TokenLine>{{"NAME", "a"}}));
    RppFlat flat;
    ASSERT_TRUE(mmmidi::parse(body + tail, flat, error)) << error;
    // The flat reader counts the root too: REAPER_PROJECT and TRACK. It gets a fresh string, since
    // read_rpp may have edited text.
    EXPECT_EQ(flat.sections.size(), 2u);
  }
  // Inside a section a line of NULs stays a line of that section.
  std::string inner("<REAPER_PROJECT\n\0\n>\n", 20);
  std::string error;
  std::unique_ptr<RppNode> root = read_rpp(inner, error);
  ASSERT_TRUE(root) << error;
  // The skipping of NUL lines is limited to the space after the root; within it, the byte is kept
  // as a token of its own.
  EXPECT_EQ(root->lines, (std::vector<TokenLine>{{std::string(1, '\0')}}));
}

TEST(rpp, deep_nesting_does_not_exhaust_the_stack) {
  // Two million nested sections: reading and freeing the tree must not recurse.
  constexpr std::size_t kDepth = 2000000;
  std::string text = "<REAPER_PROJECT\n";
  // A level takes three bytes to open and two to close; the extra 32 cover the root's 16 and 2.
  text.reserve(kDepth * 5 + 32);
  for (std::size_t i = 0; i < kDepth; ++i) text += "<A\n";
  std::string error;
  std::string unclosed = text;
  // A refused text matters as well: the deep tree built up to that point has to be freed without
  // recursion too.
  EXPECT_FALSE(read_rpp(unclosed, error));
  EXPECT_EQ(error,
            "not a readable REAPER project (no REAPER project header, or ends partway through)");
  // Runs once more than there are nested sections, to close the root.
  for (std::size_t i = 0; i <= kDepth; ++i) text += ">\n";
  std::unique_ptr<RppNode> root = read_rpp(text, error);
  ASSERT_TRUE(root) << error;
  std::size_t depth = 0;
  // Follows the first child in a loop, as a recursive walk would itself exhaust the stack. The
  // root is not counted, so the result is kDepth.
  for (const RppNode* n = root.get(); !n->children.empty(); n = n->children[0].get()) ++depth;
  EXPECT_EQ(depth, kDepth);
  // Frees the tree here on purpose, so that a destructor that recursed would fail within this
  // test.
  root.reset();
}

TEST(rpp, region_end_line) {
  // The marker's number and position are passed as text and appear unchanged, followed by an empty
  // quoted name and a 1. Indentation and line end come from the caller, and either may be empty.
  EXPECT_EQ(region_end_line("  ", "3", "12.5", "\r\n"), "  MARKER 3 12.5 \"\" 1\r\n");
  EXPECT_EQ(region_end_line("", "1", "0", ""), "MARKER 1 0 \"\" 1");
}

}  // namespace
}  // namespace korrin
