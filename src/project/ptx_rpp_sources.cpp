// Module rpp: the file sources of the section tree: the audio kinds the report lists and the
// WAVE files of an item, from which read_project chooses the session rate.
//
// Sources nest (a SECTION source wraps the source it plays), so both walks go to any depth;
// they keep their own stack rather than recurse, as the tree may be as deep as the input.
#include "project/ptx_rpp.h"

#include <algorithm>
#include <utility>

#include "runtime/ptx_compat.h"
#include "runtime/ptx_sysutil.h"

namespace korrin {

namespace {
// The audio kinds of the extensions the report names; any other extension is its own kind.
struct KindOf {
  const char* extension;
  const char* kind;
};
constexpr KindOf kKinds[] = {
    {".wav", "WAV"},   {".w64", "WAV"},   {".bwf", "WAV"},   {".aif", "AIFF"},
    {".aiff", "AIFF"}, {".aifc", "AIFF"}, {".mp3", "MP3"},   {".flac", "FLAC"},
    {".ogg", "OGG"},   {".opus", "Opus"}, {".wv", "WavPack"}, {".m4a", "M4A"},
};
// Sources whose files are not audio.
constexpr const char* const kNotAudio[] = {"MIDI", "MIDIPOOL", "VIDEO", nullptr};

// The kind of a source file's path, or the empty text. The extension starts at the last '.'
// after the last separator ('/' or '\'), so a dot in a folder name is no extension.
std::string kind_of(const std::string& path) {
  const std::size_t dot = path.rfind('.');
  const std::size_t sep = path.find_last_of("/\\");
  if (dot == std::string::npos || (sep != std::string::npos && dot < sep)) return {};
  const std::string ext = sysutil::fold_case_path(std::string_view(path).substr(dot));
  for (const KindOf& k : kKinds)
    if (ext == k.extension) return k.kind;
  if (ext.size() <= 1) return {};
  std::string kind = ext.substr(1);
  for (char& c : kind)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return kind;
}

// The FILE path of a source node: the second token of its first FILE line, when it has one.
const std::string* file_of(const RppNode& source) {
  const TokenLine* line = source.find_line("FILE");
  return line != nullptr && line->size() >= 2 ? &(*line)[1] : nullptr;
}
}  // namespace

void RppNode::source_kinds(std::vector<std::string>& kinds) const {
  // Every node below this one, depth first, each before its own children.
  std::vector<const RppNode*> pending;
  for (auto it = children.rbegin(); it != children.rend(); ++it) pending.push_back(it->get());
  while (!pending.empty()) {
    const RppNode* node = pending.back();
    pending.pop_back();
    if (node->name == "SOURCE" &&
        (node->args.empty() || !compat::in_list(kNotAudio, node->args[0]))) {
      if (const std::string* path = file_of(*node)) {
        const std::string kind = kind_of(*path);
        if (!kind.empty() && std::find(kinds.begin(), kinds.end(), kind) == kinds.end())
          kinds.push_back(kind);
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
