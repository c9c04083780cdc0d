// Module mmtext, the model's blocks read back into REAPER project lines: mmtext::read_layout
// undoes the layout of a model of version 8 or later (the <CORE block with its flavors, the
// <SECTION blocks, the ORDER and REGION_ORDER lines, the <MASTER and <REGION elements, tracks
// nested as folders, takes, plug-ins, sends, stretch groups and lanes), and the block reader
// below it takes every block apart into tagged parts and renders them back with REAPER's
// indentation, in the order the block's ORDER line gives.
//
// The reader is strict: every departure from the layout the writer makes is refused with a
// message naming what was found. Nothing is guessed and nothing throws.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "project/ptx_mmtext_core.h"

namespace korrin::mmtext {

// One part of a block read back: a core entry (rendered by its own structure), a line or block
// of a REAPER flavor (rendered line by line), a <TAKE or <PLUGIN sub-block that the ORDER line
// does not count, the <LANES block standing for a track's LANENAME line, or a region's start or
// end read from its REGION line. Shift is how many levels deeper than the block's own lines
// the part renders: the parts of the unmarked take, a send and a stretch group one, the items
// of a track's lanes two; for the root's tracks it is their depth in the folder nesting.
struct TaggedPart {
  enum class Tag { Core, Reaper, Group, LaneName, RegionStart, RegionEnd };
  Tag tag = Tag::Core;
  std::size_t shift = 0;
  Child node;
  bool without_tracks = false;  // a folder track, read without the tracks nested in it
};

// One run of an ORDER line: a kind and how many of its parts follow (1 to 999,999,999).
struct OrderRun {
  std::string kind;
  std::uint32_t count = 0;
};

// The runs of the ORDER line `order`: every word after "ORDER" must be an allowed kind, "="
// and 1 to 9 digits with a value above 0. False with the label's message otherwise.
bool read_order(const std::vector<std::string>& lines, const Child& order,
                const std::vector<std::string_view>& allowed, std::string_view label,
                std::vector<OrderRun>& runs, std::string& error);

// The parts of each kind a block holds, in their order.
struct KindParts {
  std::string_view kind;
  std::vector<TaggedPart> parts;
};
// The parts in the order of the runs; every part of every kind must be named exactly once.
// When asked for, the index in `kinds` of each part's kind is given beside it.
bool expand_order(const std::vector<OrderRun>& runs, const std::vector<KindParts>& kinds,
                  std::string_view label, std::vector<TaggedPart>& parts, std::string& error,
                  std::vector<std::size_t>* kind_of = nullptr);

// Replaces the lines of a model (its root at `root`, the MM_VERSION line already removed) by
// the REAPER lines it stands for. The flavors and sections other than REAPER's are left out,
// each noted as "<FLAVOR " or "<SECTION " and its name. False with the error text, the lines
// then unchanged.
bool read_layout(std::vector<std::string>& lines, std::size_t root, std::int32_t version,
                 std::vector<std::string>& notes, std::string& error);

}  // namespace korrin::mmtext
