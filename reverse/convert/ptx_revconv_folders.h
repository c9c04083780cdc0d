// Module revconv (folders): the folder plan. Pro Tools has Basic folders, which only group their
// members, and Routing folders, which are also an aux their members play through; a REAPER
// folder always sums its members through the folder track. From the session's track rows and
// its folder table this decides every output track's ISBUS value (open a folder, stay, close one
// or more levels). A member that would not play through its folder in Pro Tools (a Basic folder
// inside a Routing folder, a track inside a Routing folder that plays to the main output) is
// moved to follow the folder instead of sitting inside it. When the table is missing or does
// not fit the track order, one level of folders is inferred from the track order.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "base/ptx_revconv_records.h"
#include "decode/ptx_ptxread_groups.h"
#include "decode/ptx_ptxread_tracks.h"

namespace korrin {

struct RevCounts;
struct RevNotes;

struct RevFolderPlan {
  std::map<int, std::string> folder_kind;         // track index -> "basic" or "routing"
  std::set<int> basic_folder_tracks;              // indexes of tracks that are Basic folders
  std::map<int, std::string> folder_parent_name;  // track index -> folder row holding its row
  std::map<int, std::string> folder_plan;         // track index -> ISBUS text
  // -1 no folder rows; 1 the folder table was read and used; 0 it could not be read or used.
  int table_state = -1;
};

namespace revconv {

// What the plan reads: the track rows in session order, the folder links (folder id -> member
// ids) and whether they were found, the output tracks, and the track keys whose master send is
// off (their output is a bus, so a Routing folder's member among them plays through it).
struct RevFolderInputs {
  const std::vector<ptxread::TrackRow>* rows = nullptr;
  const ptxread::LinkTable* links = nullptr;
  bool links_found = false;
  const std::vector<RevTrack>* tracks = nullptr;
  const std::set<std::string>* no_master_send = nullptr;
};

// The plan, with its counts and named lists. At most n log n in the rows and tracks; folder
// chains are walked to a bounded depth, so links that loop end the walk.
RevFolderPlan plan_folders(const RevFolderInputs& in, RevCounts& counts, RevNotes& notes);

// In the running conversion: reads the rows and links, plans, and hands the ISBUS texts and the
// Basic folders to the track writer.
void folder_plan_stage();

}  // namespace revconv
}  // namespace korrin
