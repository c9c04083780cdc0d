// Module ptxread, groups and links: the session's mix and edit groups (0x202A blocks, with the
// member indices, slot, type, active flag, VCA strip and the optional 0x258E attribute bytes)
// and its 0x210C table, which maps one 64-bit id to a list of 64-bit ids.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace korrin::ptxread {

struct GroupRecord {
  std::string name;
  std::vector<uint32_t> members;
  uint8_t slot = 0;
  int32_t vca_strip = -1;  // -1: none
  uint8_t type = 0;
  bool active = true;
  std::array<uint8_t, 32> attributes{};  // zero where not filled
  bool has_attributes = false;
};

// Every group block in file order, appended. Pro Tools stores each live group twice (in its Mix
// and its Edit lists), so each group comes twice; callers that want one keep one.
void read_groups(const uint8_t* bytes, uint64_t length, std::vector<GroupRecord>& groups);

using LinkTable = std::map<uint64_t, std::vector<uint64_t>>;

// The first 0x210C block: true when it parses completely. The table is emptied first and stays
// empty on any failure.
bool read_210c_links(const uint8_t* bytes, uint64_t length, LinkTable& table);

}  // namespace korrin::ptxread
