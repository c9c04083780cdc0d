// The clip plan: per track of the middle model, its items with their sources and takes, as the
// clips element plans them. The media code reads it to judge an item's files: the item files
// check looks at the sources of a track's other items and at the channel mode of an item's
// playing take.
//
// The records hold the fields the media code reads; the clip plan reader and the planners after
// it add the fields they fill.
#pragma once

#include <string>
#include <vector>

namespace korrin {

// One <TAKE block of an item.
struct PlanTake {
  std::string source_kind;  // the second word of the take's last <SOURCE line ("WAVE")
  std::string file;         // the take's last FILE, unquoted
};

struct PlanItem {
  std::string source_kind;      // the second word of the item's last <SOURCE line
  std::string file;             // the last FILE of a source block, unquoted
  std::vector<PlanTake> takes;  // one per <TAKE block, in order
  std::string chanmode;         // CHANMODE of the playing take; empty when none
};

struct PlanTrack {
  std::vector<PlanItem> items;  // in model order
};

}  // namespace korrin
