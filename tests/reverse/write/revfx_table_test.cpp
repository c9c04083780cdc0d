// The plug-in table: learned-list lines (fields, blanks, defaults, pieces of long lines), the
// four lists' search order, plug-in keys, Avid makers, the tokens of a <VST line and safe names.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "revfx_capture.h"
#include "support/support.h"
#include "write/ptx_revfx_table.h"

namespace korrin {
namespace {

using testing::RevfxScope;

std::string text_or_null(const char* s) { return s == nullptr ? "(null)" : s; }

struct LearnedCase {
  const char* line = nullptr;
  bool taken = false;
  const char* signature = nullptr;
  const char* name = nullptr;
  const char* display = nullptr;
  const char* file = nullptr;
  const char* ident = nullptr;
  int pins_in = 0;
  int pins_out = 0;
  unsigned tail = 0;
  const char* preset = nullptr;
};

TEST(RevfxLearned, LinesAsTheLearnModeWritesThemAndTheirEdges) {
  const LearnedCase cases[] = {
      // all eight fields, as --learn writes them
      {"AcmePlug | VST3: Plug (Acme) | Plug.vst3 | 123{ABCD} | 4 | 6 | 65535 | Default Setting",
       true, "AcmePlug", "VST3: Plug (Acme)", "VST3: Plug (Acme)", "Plug.vst3", "123{ABCD}", 4, 6,
       65535, "Default Setting"},
      // a second field of blanks: the name is the signature, the display empty
      {"AcmePlug |   \t | f.dll | 77", true, "AcmePlug", "AcmePlug", "", "f.dll", "77", 2, 2, 0,
       "(null)"},
      // FabF gets the default preset; an eighth field names another
      {"FabFFQ3p|VST: Pro-Q 3|p.dll|1", true, "FabFFQ3p", "VST: Pro-Q 3", "VST: Pro-Q 3", "p.dll",
       "1", 2, 2, 0, "Default Setting"},
      {"FabFFQ3p|d|f|1|2|2|0|Other", true, "FabFFQ3p", "d", "d", "f", "1", 2, 2, 0, "Other"},
      // a first field of 10 characters is kept as its first 8
      {"AcmePlugXY|d|f|1", true, "AcmePlug", "d", "d", "f", "1", 2, 2, 0, "(null)"},
      // a pin field of letters gives 0, an empty one 2
      {"AcmePlug|d|f|1|abc||7", true, "AcmePlug", "d", "d", "f", "1", 0, 2, 7, "(null)"},
      // a carriage return before the line feed is cut
      {"AcmePlug|d|f|1|3|5\r", true, "AcmePlug", "d", "d", "f", "1", 3, 5, 0, "(null)"},
      // ignored: 7-character signature, 3 fields, blank fourth field, comment, empty
      {"AcmePlu|d|f|1", false},
      {"AcmePlug|d|f", false},
      {"AcmePlug|d|f|  ", false},
      {"#cmePlug|d|f|1", false},
      {"", false},
  };
  for (const LearnedCase& c : cases) {
    SCOPED_TRACE(c.line);
    RevfxScope scope;
    const int n = revfx::read_learned_text(std::string(c.line) + "\n");
    ASSERT_EQ(n, c.taken ? 1 : 0);
    const revfx::MapState& s = revfx::state();
    ASSERT_EQ(s.learned_rows.size(), c.taken ? 1u : 0u);
    if (!c.taken) continue;
    const revfx::PluginRow& r = s.learned_rows[0];
    EXPECT_EQ(text_or_null(r.signature), c.signature);
    EXPECT_EQ(text_or_null(r.name), c.name);
    EXPECT_EQ(text_or_null(r.display), c.display);
    EXPECT_EQ(text_or_null(r.file), c.file);
    EXPECT_EQ(text_or_null(r.ident), c.ident);
    EXPECT_EQ(r.pins_in, c.pins_in);
    EXPECT_EQ(r.pins_out, c.pins_out);
    EXPECT_EQ(r.tail_word, c.tail);
    EXPECT_EQ(text_or_null(r.default_preset), c.preset);
    EXPECT_EQ(r.chunk_prefix, 0u);
    EXPECT_EQ(r.head_bytes, nullptr);
    EXPECT_EQ(r.state_form, 0);
  }
}

TEST(RevfxLearned, ALongLineArrivesInPiecesOf4095Bytes) {
  RevfxScope scope;
  // 4095 bytes of a valid line, then the rest of the line is a line of its own (also valid).
  std::string first = "AcmePlug|d|f|1|";
  first.append(4095 - first.size(), '9');
  const std::string rest = "BetaPlug|d|f|2";
  EXPECT_EQ(revfx::read_learned_text(first + rest + "\nCarePlug|d|f|3"), 3);
  const revfx::MapState& s = revfx::state();
  ASSERT_EQ(s.learned_rows.size(), 3u);
  EXPECT_STREQ(s.learned_rows[1].signature, "BetaPlug");
  EXPECT_STREQ(s.learned_rows[2].signature, "CarePlug");
  EXPECT_EQ(s.learned_rows[0].pins_in, INT32_MAX);  // past the range: held at its limit
}

TEST(RevfxLearned, TheFileBesideTheProgramAndAMissingOrUnreadableOne) {
  RevfxScope scope;
  testing::TempDir dir;
  const std::string program = (dir.path() / "morvent").string();
  EXPECT_EQ(revfx::load_learned_list(program), 0);  // missing
  std::filesystem::create_directory(dir.path() / "morvent-plugins.txt");
  EXPECT_EQ(revfx::load_learned_list(program), 0);  // a folder: nothing read
  EXPECT_EQ(scope.text, "");
  std::filesystem::remove(dir.path() / "morvent-plugins.txt");
  testing::write_file(dir.path() / "morvent-plugins.txt",
                      "# learned\nAcmePlug | VST: A | a.dll | 5 | 2 | 2 | 0\n");
  EXPECT_EQ(revfx::load_learned_list(program), 1);
  EXPECT_EQ(scope.text, "  1 plug-in(s) learned from morvent-plugins.txt\n\n");
  // A program path without a folder reads the list of the current folder.
  EXPECT_EQ(revfx::read_learned_list("morvent-no-such"), 0);
}

TEST(RevfxTable, TheFourListsAreSearchedInTheirOrder) {
  RevfxScope scope;
  static const revfx::PluginRow builtin[] = {
      {"NoIdent1", "built-in without ident", "VST: x", "x.dll", ""},
      {"HasIdnt1", "built-in with ident", "VST: y", "y.dll", "9"},
      {"OnlyBlt1", "built-in only", "VST: z", "z.dll", ""},
      {"Twelve123456", "twelve", "VST: t", "t.dll", "5"},
      revfx::PluginRow{},
  };
  revfx::set_builtin_rows(builtin);
  revfx::read_learned_text("NoIdent1|learned a|a|1\nHasIdnt1|learned b|b|2\nLong12345678|l|c|3\n");
  auto name_of = [](const char* key) {
    const revfx::PluginRow* r = revfx::find_plugin_row(key);
    return r == nullptr ? std::string("(none)") : std::string(r->name);
  };
  EXPECT_EQ(name_of("NoIdent1"), "learned a");  // a learned row beats a built-in one without ident
  EXPECT_EQ(name_of("HasIdnt1"), "built-in with ident");  // a built-in row with ident beats it
  EXPECT_EQ(name_of("OnlyBlt1"), "built-in only");  // the fourth pass: any built-in row
  EXPECT_EQ(name_of("HasIdnt1Wave"), "built-in with ident");  // a 12-character key
  EXPECT_EQ(name_of("Long1234"), "l");  // the learned list keeps 8 characters
  EXPECT_EQ(name_of("Twelve12"), "(none)");  // a 12-character row is not found by 8 characters
  EXPECT_EQ(name_of("Twelve123456"), "twelve");
  EXPECT_EQ(name_of("Unknown1"), "(none)");
  // A mapped row beats them all.
  revfx::PluginRow moved = builtin[1];
  moved.name = "mapped";
  revfx::state().mapped_rows.push_back(moved);
  EXPECT_EQ(name_of("HasIdnt1"), "mapped");
}

// The program ships no learned list and an empty built-in table: every row comes from the
// user's learned list or REAPER's cache.
TEST(RevfxTable, NothingBuiltInAndNoLearnedListShipped) {
  EXPECT_EQ(revfx::builtin_rows()->signature, nullptr);
  EXPECT_FALSE(std::filesystem::exists(std::string(KORRIN_SOURCE_DIR) + "/data/morvent-plugins.txt"));
}

TEST(RevfxTable, KeysMakersTokensAndSafeNames) {
  PluginInsert in;
  in.signature = "WaveWave";
  in.subcomp_code = "ABCD";
  in.chunk_form = 9;
  EXPECT_EQ(revfx::plugin_key(in), "WaveWaveABCD");
  in.subcomp_code = "ABC";
  EXPECT_EQ(revfx::plugin_key(in), "WaveWave");
  in.subcomp_code = "ABCD";
  in.chunk_form = 8;
  EXPECT_EQ(revfx::plugin_key(in), "WaveWave");

  for (const char* avid : {"DigiRvrb", "AVIDxxxx", "Avidxxxx", "BFD xxxx", "TrLnxxxx", "Digi"}) {
    EXPECT_TRUE(revfx::is_avid_maker(avid)) << avid;
  }
  for (const char* other : {"FabFFQ3p", "digiRvrb", "Dig", ""}) {
    EXPECT_FALSE(revfx::is_avid_maker(other)) << other;
  }

  const std::string line = "<VST \"VST3: Pro-Q 3 (FabFilter)\" Pro-Q_3.vst3 0 \"\" 1{ABC} \"\"";
  std::size_t pos = 5;
  std::vector<std::string> tokens;
  for (int i = 0; i < 6; ++i) tokens.push_back(revfx::next_token(line, pos));
  EXPECT_EQ(tokens, (std::vector<std::string>{"VST3: Pro-Q 3 (FabFilter)", "Pro-Q_3.vst3", "0", "",
                                               "1{ABC}", ""}));
  EXPECT_EQ(pos, line.size());
  pos = 0;
  EXPECT_EQ(revfx::next_token("  \"open", pos), "");  // no closing quote
  EXPECT_EQ(pos, 7u);

  EXPECT_EQ(revfx::safe_name("  Caf\xc3\xa9 EQ/Comp  "), "Caf EQ-Comp");
  EXPECT_EQ(revfx::safe_name(std::string(70, 'a')), std::string(64, 'a'));
  EXPECT_EQ(revfx::safe_name("   "), "(unnamed)");
  EXPECT_EQ(revfx::safe_name(""), "(unnamed)");
  EXPECT_EQ(revfx::safe_name("a.b,c&d+e(f)g'h!i_j#k-l"), "a.b,c&d+e(f)g'h!i_j#k-l");
}

}  // namespace
}  // namespace korrin
