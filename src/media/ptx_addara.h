// Module addara: the editing step that writes one maker's ARA data (Melodyne or SpectraLayers)
// into a session, and the source of the persistent ids it gives the data.
//
// The step gives every audio source and audio modification of the items a new persistent id,
// builds the files of the session's "ARA Data" folder (REAPER's archive with its ids renamed),
// writes the session's ARA document (0x4820 holding a 0x480c chain of one 0x480b per source
// and one 0x480a per modification), appends the maker's plug-in types to the type list 0x1018,
// marks each item's clip as carrying its modification and switches on the ARA setting of each
// item's track. It loads IN reindexed and hands no tree on: the ARA element reads it back.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "runtime/ptx_compat.h"
#include "record/ptx_runrecord.h"

namespace korrin {

namespace mm2ptx {

// The ids of one maker's write: version-4 UUID texts drawn from 64-bit FNV-1a of "a" and "b"
// and the count, starting from the seed, so that the same input gives the same ids.
class AraIds {
 public:
  virtual ~AraIds() = default;
  // The next id (8-4-4-4-12 lower-case hex digits), also kept in the list.
  virtual std::string new_id();

  std::uint64_t seed = 0;
  std::uint32_t count = 0;
  std::vector<std::string> ids;
};

}  // namespace mm2ptx

// A file of the maker's "ARA Data" folder: its name and its bytes.
using AraFileEntry = std::pair<std::string, Bytes>;

namespace addara {

// OUT: IN with the maker's ARA records for the items (all of one maker, in the pass record's
// order). The archive is REAPER's Melodyne archive file, or REAPER's SpectraLayers archive as
// read. The files are emptied and then filled, the notes appended to (both may hold partial
// results when the step fails). ex::Refuse for input the step was not taught, ex::Crash for
// internal errors.
Bytes add_ara(const Bytes& in, std::string_view archive, const std::vector<mm2ptx::AraItem>& items,
              mm2ptx::AraIds& ids, std::vector<AraFileEntry>& files,
              std::vector<std::string>& notes, bool spectralayers);

// The step's checks of the session's ARA document and type list, made alone (the rest of the
// step needs ARA items): IN loads as the step loads it, holds one top-level 0x4820 in its empty
// form and one top-level 0x1018 whose count is its entries. ex::Refuse or ex::Crash with the
// step's own messages.
void check_session(const Bytes& in);

}  // namespace addara
}  // namespace korrin
