// Module rpp: the file sources of the section tree: the audio kinds the report lists and the
// WAVE files of an item, from which read_project chooses the session rate.
//
// Sources nest (a SECTION source wraps the source it plays), so both walks go to any depth;
// they keep their own stack rather than recurse, as the tree may be as deep as the input.
#include "ptx_rpp.h"

#include <algorithm>
#include <utility>

#include "ptx_sysutil.h"

namespace korrin {

namespace {
// The FILE path of a source node: the second token of its first FILE line, when it has one.
const std::string* file_of(const RppNode& source) {
  const TokenLine* line = source.find_line("FILE");
  return line != nullptr && line->size() >= 2 ? &(*line)[1] : nullptr;
}
// The audio kind a FILE path's extension names: "WAV", "AIFF", "MP3", ..., the letters of
// any other extension in upper case; empty when the path has no extension.
std::string kind_of_path(std::string_view path) {
  const std::size_t dot = path.rfind('.');
  const std::size_t separator = path.find_last_of("/\\");
  if (dot == std::string_view::npos || (separator != std::string_view::npos && dot < separator))
    return std::string();
  const std::string ext = sysutil::fold_case_path(path.substr(dot));
  if (ext == ".wav" || ext == ".w64" || ext == ".bwf") return "WAV";
  if (ext == ".aif" || ext == ".aiff" || ext == ".aifc") return "AIFF";
  if (ext == ".mp3") return "MP3";
  if (ext == ".flac") return "FLAC";
  if (ext == ".ogg") return "OGG";
  if (ext == ".opus") return "Opus";
  if (ext == ".wv") return "WavPack";
  if (ext == ".m4a") return "M4A";
  if (ext.size() <= 1) return std::string();
  std::string kind(path.substr(dot + 1));
  for (char& c : kind)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return kind;
}

// Sources that name no audio file of their own.
bool names_no_audio(const RppNode& source) {
  if (source.args.empty()) return false;
  const std::string& kind = source.args[0];
  return kind == "MIDI" || kind == "MIDIPOOL" || kind == "VIDEO";
}
}  // namespace

void RppNode::source_kinds(std::vector<std::string>& kinds) const {
  std::vector<const RppNode*> pending;
  for (auto it = children.rbegin(); it != children.rend(); ++it) pending.push_back(it->get());
  while (!pending.empty()) {
    const RppNode* node = pending.back();
    pending.pop_back();
    if (node->name == "SOURCE" && !names_no_audio(*node)) {
      if (const std::string* path = file_of(*node)) {
        std::string kind = kind_of_path(*path);
        if (!kind.empty() && std::find(kinds.begin(), kinds.end(), kind) == kinds.end())
          kinds.push_back(std::move(kind));
      }
    }
    for (auto it = node->children.rbegin(); it != node->children.rend(); ++it)
      pending.push_back(it->get());
  }
}

void RppNode::item_files(std::uint64_t item, bool& first, std::vector<ItemFile>& files) const {
  // Depth first, a source before the sources inside it; only SOURCE children are entered.
  std::vector<const RppNode*> pending;
  for (auto it = children.rbegin(); it != children.rend(); ++it) pending.push_back(it->get());
  while (!pending.empty()) {
    const RppNode* node = pending.back();
    pending.pop_back();
    if (node->name != "SOURCE") continue;
    if (!node->args.empty() && node->args[0] == "WAVE") {
      if (const std::string* path = file_of(*node)) {
        files.push_back({item, *path, first});
        first = false;
      }
    }
    for (auto it = node->children.rbegin(); it != node->children.rend(); ++it)
      pending.push_back(it->get());
  }
}

}  // namespace korrin
