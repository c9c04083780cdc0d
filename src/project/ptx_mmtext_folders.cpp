// Module mmtext: folder tracks. REAPER keeps tracks flat, a track's ISBUS line opening or
// closing a folder; the model nests each child track inside its folder track's block, after
// all of the folder's own lines and blocks, so that a reader sees the folder structure.
#include "project/ptx_mmtext_layout.h"

namespace korrin::mmtext {

void write_folder_track(const LineList& lines, const LineList& first_words,
                        const std::vector<FolderNode>& tree, std::size_t node, std::size_t a,
                        std::size_t b, std::int32_t version, LayoutContext& context,
                        LineList& out) {
  // Walked with an explicit stack rather than by recursion: folders may nest as deep as a
  // project has tracks, and the program's stack must not be what limits that.
  struct Frame {
    std::size_t node;
    std::size_t next;  // the next child track to write
    std::size_t a;
    std::size_t b;
  };
  const auto open = [&](std::size_t index, std::size_t fa, std::size_t fb) -> bool {
    const FolderNode& n = tree[index];
    if (n.children.empty()) {
      write_leaf_section(lines, first_words, n.block, fa, fb, version, context, out);
      return false;
    }
    const std::string& opening = lines[n.block.first];
    out.push_back(std::string(2 * fa, ' ') + opening);
    PlacementMap map;
    const bool placed = placement_map(opening, false, version, map);
    std::vector<Child> own;
    children(lines, n.block.first, n.block.last, own);
    write_section_contents(lines, first_words, own, placed, map, fa, fb, version, context, out,
                           opening, nullptr);
    return true;
  };
  std::vector<Frame> stack;
  if (open(node, a, b)) stack.push_back({node, 0, a, b});
  while (!stack.empty()) {
    Frame& top = stack.back();
    const FolderNode& n = tree[top.node];
    if (top.next < n.children.size()) {
      const std::size_t child = n.children[top.next++];
      const std::size_t ca = top.a + 1;
      const std::size_t cb = top.b + 1;
      if (open(child, ca, cb)) stack.push_back({child, 0, ca, cb});
      continue;
    }
    out.push_back(std::string(2 * top.a, ' ') + lines[n.block.last]);
    stack.pop_back();
  }
}

}  // namespace korrin::mmtext
