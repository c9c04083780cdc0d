// A written session's own id (see ptx_sessionid.h).
#include "session/ptx_sessionid.h"

#include <string>

#include "runtime/ptx_compat.h"
#include "session/ptx_ptxtree.h"

namespace korrin::sessionid {

namespace {

constexpr std::size_t kHeaderSize = 20;
constexpr std::size_t kXorValueAt = 19;
constexpr std::size_t kNumberLength = 4;
const Bytes kIdKind("\x2a\0\0\0", 4);  // an id's first u32, 42

[[noreturn]] void refuse(const std::string& why) {
  throw ex::Refuse{"the session's own id: " + why};
}

// The session number of the save id that new ids count on from.
Bytes save_number(Tree& tree, const Bytes& plain) {
  Bytes id1, id2;
  tree.alloc_ids(plain, id1, id2);
  return id1.substr(kIdKind.size(), kNumberLength);
}

std::size_t count_of(const Bytes& plain, const Bytes& what) {
  std::size_t n = 0;
  for (std::size_t at = plain.find(what, kHeaderSize); at != Bytes::npos;
       at = plain.find(what, at + what.size()))
    ++n;
  return n;
}

}  // namespace

OwnId with_own_id(const Bytes& stored, std::string_view seed) {
  OwnId own;
  Tree tree;
  Bytes plain;
  ptxtree::load_proven(tree, stored, plain);
  own.old_number = save_number(tree, plain);
  const Bytes old_prefix = kIdKind + own.old_number;

  // The new number: derived as new ids are (no block marker, nowhere in the session), so it is
  // not the old one and no id of the session holds it yet.
  std::uint32_t counter = 0;
  own.new_number = ptxtree::derived_id(seed, counter, kNumberLength, false, plain);
  const Bytes new_prefix = kIdKind + own.new_number;
  for (std::size_t at = plain.find(old_prefix, kHeaderSize); at != Bytes::npos;
       at = plain.find(old_prefix, at + old_prefix.size())) {
    plain.replace(at, old_prefix.size(), new_prefix);
    ++own.ids;
  }
  const Bytes digest = ptxtree::sha256(Bytes(seed) + " xor");
  const auto first = static_cast<std::uint8_t>(digest[0]);
  own.xor_value = first == 0 ? 1 : first;
  plain[kXorValueAt] = static_cast<char>(own.xor_value);
  std::string reason;
  if (!ptxtree::scramble(plain, own.stored, reason)) refuse(reason);

  // Read back as the next step reads it.
  Tree back;
  Bytes back_plain;
  ptxtree::load_proven(back, own.stored, back_plain);
  if (save_number(back, back_plain) != own.new_number || count_of(back_plain, old_prefix) != 0 ||
      count_of(back_plain, new_prefix) != own.ids ||
      static_cast<std::uint8_t>(own.stored[kXorValueAt]) != own.xor_value)
    refuse("the session does not read back with its new number and XOR value");
  return own;
}

}  // namespace korrin::sessionid
