// Module setgroups: the session's mix/edit group list and the step that writes the planned
// groups into it.
//
// A session keeps its groups in one top-level 0x202b block: a count, the groups (0x202a, the
// first always <ALL>), the count again, the same groups a second time, and two zero bytes. Each
// group is one run (its name, number, members as indices into the track name list, attribute
// bits and VCA master) and a 0x258e of 62 attribute flag bytes. A VCA master track records its
// group in its own strip as well (the group number and the group name). read_groups reads and
// checks the list; setgroups writes every requested group into both lists in one edit, assigns
// the VCA masters in their strips, and reads back every field it wrote.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "runtime/ptx_compat.h"
#include "session/ptx_ptxtree.h"

namespace korrin {

// One group as read.
struct SessionGroup {
  std::string name;
  std::int32_t number = 0;
  std::vector<std::uint32_t> members;  // indices into the track name list
  std::uint32_t attribute_bits = 0;
  bool has_vca = false;  // the VCA index is not 0xffff
  std::uint32_t vca = 0;
  std::string flags;  // the 62 flag bytes
};

// The group list of a session: the 0x202b block, the count, the groups of the first list.
struct SessionGroupList {
  Node* block = nullptr;
  std::uint32_t count = 0;
  std::vector<SessionGroup> groups;
};

// One group to write: the session track names of its members, its attribute letters (of
// "amsv"), and the VCA master track it is assigned to (has_vca).
struct GroupRequest {
  std::string name;
  std::vector<std::string> members;
  std::string attributes;
  bool has_vca = false;
  std::string vca;
};

// The group list of the tree; ex::Refuse when it is not the form taught.
SessionGroupList read_groups(const Tree& tree);

namespace setgroups {

// The attribute flag bytes of a group.
inline constexpr std::size_t kFlagBytes = 62;
// The most groups a session keeps beside <ALL>.
inline constexpr std::size_t kMostGroups = 104;

// One 0x202a group block; ex::Refuse with the label when it is not the form taught.
SessionGroup read_group_record(const Node& group, const std::string& label);

// Writes the groups, in order, into a session whose only group is <ALL>: OUT. ex::Refuse when
// the session or a request is not what the step was taught, ex::Crash for an internal error;
// nothing is written then.
Bytes setgroups(const Bytes& in, const std::vector<GroupRequest>& requests);

}  // namespace setgroups
}  // namespace korrin
