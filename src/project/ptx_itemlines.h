// Module itemlines: the project file's own line of every item, for the notes that name an item
// by its line. The model's lines are not the project's (it adds its own blocks and lines, and
// groups a fixed-lane track's items by lane), and the driver may rewrite the project before
// the model is made (hidden and frozen tracks left out, which removes lines). So each <ITEM
// opening line of the project as read is marked with its line number before anything rewrites
// it; every rewrite and the model's layout carry the line whole (the layout only indents it),
// and the marks are taken out of the model again, each giving its model line's project line.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace korrin {

// Model line (from 1, as the clip plan reader counts them) to the project file's line.
using ItemLines = std::map<std::uint32_t, std::uint32_t>;

// The text with a mark at the end of each line whose first word is "<ITEM" (before its line
// end: a line feed, or a carriage return and a line feed), holding the line's number counted
// in line feeds from 1.
std::string mark_item_lines(std::string_view text);

// Takes the marks out of the model text (each the last one of its line), which then reads as
// the model of the unmarked project, and gives each marked line's number in the model with its
// project line.
ItemLines take_item_marks(std::string& model);

}  // namespace korrin
