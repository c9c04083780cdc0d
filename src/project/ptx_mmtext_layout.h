// Module mmtext, the model's layout: the pass that turns a project's flat root block into the
// model's structure (a <CORE block holding the REAPER flavor that remembers the order of the
// root's children, the elements that planners look for, a REAPER section, and for projects of
// the reverse converter the Pro Tools flavors and section), and the pieces of it that need more
// than moving lines: a region's two MARKER lines joined into one REGION line and split back, a
// fixed-lane track's items grouped by lane in a <LANES block and read back into REAPER's order,
// a REAPER flavor block told apart from a block's other children, and a folder track written
// with its child tracks nested inside its block.
//
// The layout decides everything on first words and on three fixed tables: the layout table
// (which child of which block is core, REAPER-only, a section, a master line or a line of the
// first take), the sub-block rules (takes and plug-ins) and the line-group rules (sends and
// stretch). It never changes a carried line's text except by putting spaces in front of it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "project/ptx_mmtext_core.h"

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

// The kind of each child first word of a block ("core", "section", "master" or "take"), by
// the layout table; a first word it does not name is "reaper".
using PlacementMap = std::map<std::string, std::string>;

// The layout writer's state for one line list: the line end of the lines it adds, the Pro
// Tools blocks mode, the closing line of every opening line (found once for the list the
// writer is handed) and the placement rules of each block name met.
struct LayoutContext {
  std::string eol = "\n";
  bool protools_blocks = false;
  const LineList* ends_of = nullptr;  // the list `ends` was found for
  std::vector<std::int64_t> ends;
  std::map<std::string, std::pair<bool, PlacementMap>, std::less<>> rules;
};

// Writes a folder track: its opening line, its own children placed by the layout, each child
// track one level deeper (recursively), its closing line. A track without child tracks is
// written as any other section. Lines are appended, indented by 2 x a spaces.
void write_folder_track(const LineList& lines, const LineList& first_words,
                        const std::vector<FolderNode>& tree, std::size_t node, std::size_t a,
                        std::size_t b, std::int32_t version, LayoutContext& context,
                        LineList& out);

// ---------------------------------------------------------------------------------------------
// The layout writer. Shift a is the number of levels (two spaces each) by which the lines of
// the children move deeper; depth b is the model depth of the block whose children they are.

// Fills the map with the kind of each child first word of the block named by the opening
// line's first word, from the rows of the layout table that the version reaches (the root's
// own rows when is_root). True when any row applied; a block without rules keeps every child
// in its core.
bool placement_map(std::string_view opening, bool is_root, std::int32_t version,
                   PlacementMap& map);
// Appends a block's children laid out: its REAPER flavor (the ORDER line of the children's
// kinds and the REAPER-only children), its Pro Tools flavor, its core children in place with
// the <LANES block, the line groups (<SEND, <STRETCH) and the unmarked <TAKE at the places of
// their first lines, then the sub-blocks the sub-block rules split off (<TAKE, <PLUGIN). The
// opening's first word names the block; a marker line (NO_TAKE_LINE) starts the flavor.
void write_section_contents(const LineList& lines, const LineList& first_words,
                            const std::vector<Child>& children, bool placed,
                            const PlacementMap& map, std::size_t a, std::size_t b,
                            std::int32_t version, LayoutContext& context, LineList& out,
                            std::string_view opening, const std::string* marker_line);
// Appends one child: its line shifted by a levels, and for a block its children laid out by
// its own rules and its closing line shifted.
void write_leaf_section(const LineList& lines, const LineList& first_words, const Child& entry,
                        std::size_t a, std::size_t b, std::int32_t version,
                        LayoutContext& context, LineList& out);

// The runs of an ORDER line: for each run of equal kinds, a blank, the kind, "=" and the count.
std::string order_runs(const std::vector<std::string_view>& kinds);
// Appends the node's lines (a block: its first line to its closing line), each with two spaces
// per level put in front.
void emit_shifted(const LineList& lines, const Child& node, std::size_t levels, LineList& out);

// The layout pass of rpp2mm: replaces the lines of a project (its root at `root`) by the
// model's lines, without the version line; the lines added end with `eol`. With the Pro Tools
// blocks mode the root's <PROTOOLS and <PROTOOLS_SECTION blocks become the core's Pro Tools
// flavor and the Pro Tools section, and the <PROTOOLS blocks of elements their flavors. False
// with "the project's root block is never closed", the lines then unchanged.
bool layout(LineList& lines, std::size_t root, std::int32_t version, std::string_view eol,
            std::string& error, bool protools_blocks);

}  // namespace korrin::mmtext
