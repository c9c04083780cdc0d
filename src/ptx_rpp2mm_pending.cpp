// TEMPORARY stand-in for rpp2mm until the middle-model conversion lands: it makes the refusals
// that come before the conversion's passes (the Pro Tools side's own blocks, no REAPER root, a
// project that ends on its first line) and hands the project text on unchanged as the "model".
// No element of this build reads the model yet, so nothing depends on its form.
#include "ptx_rpp2mm_pending.h"

#include <string_view>
#include <vector>

#include "ptx_mmtext.h"

namespace korrin {

namespace {

constexpr std::string_view kProToolsBlock1 = "the project holds a ";
constexpr std::string_view kProToolsBlock2 =
    " block, the Pro Tools side's own, so it cannot be told apart";
constexpr std::string_view kModelRoot =
    "the project already holds a middle-model line (<QUORVEL_MM), so it cannot be told apart";
constexpr std::string_view kNotReaper = "not a REAPER project (no <REAPER_PROJECT line first)";
constexpr std::string_view kFirstLineOnly = "the project ends on its first line";
constexpr std::string_view kBom = "\xef\xbb\xbf";

}  // namespace

bool rpp2mm(const std::string& project_text, std::string& model_text, std::string& error,
            bool pro_tools_blocks) {
  std::vector<std::string> lines;
  split_lines(project_text, lines);
  if (!pro_tools_blocks) {
    for (const std::string& line : lines) {
      const std::string word = mmtext::first_word(line);
      if (word == "<PROTOOLS" || word == "<PROTOOLS_SECTION") {
        error = std::string(kProToolsBlock1) + word + std::string(kProToolsBlock2);
        return false;
      }
    }
  }
  // The root: the first line holding a word (a first line holding only the byte-order mark
  // counts as blank).
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::string word = mmtext::first_word(lines[i]);
    if (i == 0 && word.compare(0, kBom.size(), kBom) == 0) word.erase(0, kBom.size());
    if (word.empty()) continue;
    if (word != "<REAPER_PROJECT") {
      error = std::string(word == "<QUORVEL_MM" ? kModelRoot : kNotReaper);
      return false;
    }
    if (lines[i].empty() || lines[i].back() != '\n') {
      error = std::string(kFirstLineOnly);
      return false;
    }
    model_text = project_text;
    return true;
  }
  error = std::string(kNotReaper);
  return false;
}

}  // namespace korrin
