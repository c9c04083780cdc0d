// Module mmtext, pieces of the model's layout that need more than moving lines: a region's
// two MARKER lines joined into one REGION line and split back, a fixed-lane track's items
// grouped by lane in a <LANES block and read back into REAPER's order, a REAPER flavor block
// told apart from a block's other children, and a folder track written with its child tracks
// nested inside its block.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ptx_mmtext_core.h"

namespace korrin::mmtext {

using LineList = std::vector<std::string>;

// ---------------------------------------------------------------------------------------------
// Regions.

// The REGION line of a region's first and second MARKER lines ("REGION id start end ..."), or
// the empty text when the two are not exactly the pair REAPER writes for a region.
std::string join_region(std::string_view first, std::string_view second);
// The two MARKER lines of a REGION line; false with the error text when it cannot be read or
// its flags are not a region's (the lines are then of no use).
bool split_region(std::string_view region, std::string& first, std::string& second,
                  std::string& error);

// ---------------------------------------------------------------------------------------------
// Flavors and lanes.

// Sorts a block's direct children: the one REAPER flavor (<FLAVOR REAPER), the names of the
// other flavors ("<FLAVOR " and the flavor's name), and the rest in order. False with "a block
// with two REAPER flavors".
bool split_flavor(const LineList& lines, const LineList& first_words,
                  const std::vector<Child>& children, std::optional<Child>& reaper_flavor,
                  std::vector<Child>& rest, std::vector<std::string>& flavor_names,
                  std::string& error);

// The lane of each of a track's direct children (-1 for no lane). Gives the lane count: 1
// outside fixed-lane mode (every item in lane 0), the lane count (1 to 1,024) in it, 0 when
// fixed-lane mode has no readable lane count. Items far from a lane's position get -1.
std::uint32_t item_lanes(const LineList& lines, const LineList& first_words,
                         const std::vector<Child>& children, std::vector<std::int32_t>& lanes);

// Appends the items of a <LANES block in REAPER's order (as its LANE_ORDER line gives it, else
// lane after lane), the names of its other flavors, and, when asked for, the lanes' names in
// lane order. False with the error text when the block is not in the written form.
bool read_lanes(const LineList& lines, const LineList& first_words, const Child& lanes_block,
                std::vector<Child>& items, std::vector<std::string>& flavor_names,
                std::string& error, std::int32_t version, std::vector<std::string>* lane_names);

// ---------------------------------------------------------------------------------------------
// Folder tracks.

// A track of the layout's folder tree: its block and the indices of its child tracks.
struct FolderNode {
  Child block;
  std::vector<std::size_t> children;
};

// The place (the model's core or a flavor) of each key of a block, by the layout's placement
// rules.
using PlacementMap = std::map<std::string, std::string>;
// The layout writer's own state, passed through untouched.
struct LayoutContext;

// Writes a folder track: its opening line, its own children placed by the layout, each child
// track one level deeper (recursively), its closing line. A track without child tracks is
// written as any other section. Lines are appended, indented by 2 x a spaces.
void write_folder_track(const LineList& lines, const LineList& first_words,
                        const std::vector<FolderNode>& tree, std::size_t node, std::size_t a,
                        std::size_t b, std::int32_t version, LayoutContext& context,
                        LineList& out);

// Of the layout writer, which write_folder_track calls: the placement rules of a block, the
// writer of a block's children into the model's places, and the writer of one child entry.
bool placement_map(std::string_view opening, bool is_root, std::int32_t version,
                   PlacementMap& map);
void write_section_contents(const LineList& lines, const LineList& first_words,
                            const std::vector<Child>& children, bool placed,
                            const PlacementMap& map, std::size_t a, std::size_t b,
                            std::int32_t version, LayoutContext& context, LineList& out,
                            std::string_view opening, const std::string* marker_line);
void write_leaf_section(const LineList& lines, const LineList& first_words, const Child& entry,
                        std::size_t a, std::size_t b, std::int32_t version,
                        LayoutContext& context, LineList& out);

}  // namespace korrin::mmtext
