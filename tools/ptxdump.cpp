// ptxdump: a session file as text, one line per node indented by depth, for reading a session
// and for golden files. Usage: ptxdump FILE.ptx
//
//   block <block type> <content id> size <size> @<offset>
//   raw @<offset> <first 16 bytes as hex, padded> len <length>
//
// followed by the tree's counts, the pointer, the index state and the rejected candidates.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "runtime/ptx_compat.h"
#include "session/ptx_ptxtree.h"
#include "runtime/ptx_sysutil.h"

namespace {

using korrin::Node;
using korrin::compat::format;

constexpr std::size_t kHexBytes = 16;

// The first count bytes as hex, padded with blanks to the same width.
std::string hex_prefix(const std::string& bytes, std::size_t count = kHexBytes) {
  std::string out;
  for (std::size_t i = 0; i < count; ++i)
    out += i < bytes.size() ? format("%02lx", static_cast<unsigned char>(bytes[i])) : "  ";
  return out;
}

void dump(const korrin::Parts& parts) {
  korrin::visit_parts(parts, [](const Node& n, std::size_t depth) {
    std::string indent(2 * depth, ' ');
    if (n.is_block())
      korrin::sysutil::print_line(indent + format("block %04lx %04lx size %lu @%lx", n.btype,
                                                  n.ctype & 0xffff, n.size, n.offset));
    else
      korrin::sysutil::print_line(
          indent + format("raw @%lx %s len %lu", n.offset, hex_prefix(n.data), n.data.size()));
    return true;
  });
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: ptxdump FILE.ptx\n", stderr);
    return 2;
  }
  std::ifstream file(argv[1], std::ios::binary);
  if (!file) {
    std::fprintf(stderr, "ptxdump: cannot read %s\n", argv[1]);
    return 1;
  }
  const korrin::Bytes in((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  korrin::Bytes plain;
  korrin::Tree tree;
  std::string reason;
  if (!korrin::ptxtree::unscramble(in, plain, reason) || !tree.parse(plain, reason)) {
    std::fprintf(stderr, "ptxdump: %s\n", reason.c_str());
    return 1;
  }
  korrin::sysutil::print_line(
      format("header %s len %lu", hex_prefix(tree.header, korrin::kHeaderSize), in.size()));
  dump(tree.parts);
  korrin::sysutil::print_line(format("blocks %lu depth %lu", tree.block_count, tree.max_depth));
  if (tree.has_pointer) korrin::sysutil::print_line(format("pointer %lx", tree.pointer));
  if (tree.has_index)
    korrin::sysutil::print_line(
        format("index %lu entries, %lu offsets", tree.index_entries, tree.index.size()));
  else
    korrin::sysutil::print_line("index not usable: " + tree.index_problem);
  for (const korrin::Rejection& r : tree.rejected)
    korrin::sysutil::print_line(
        format("rejected @%lx type %04lx size %lu: %s", r.offset, r.btype, r.size, r.reason));
  return 0;
}
