// Module addplugout: a multi-output instrument's extra outputs as Pro Tools holds them, and the
// plug-in outputs element of a conversion pass.
//
// Pro Tools names an instrument plug-in's extra stereo outputs as plug-in output paths of the
// I/O setup ("Aux 1" carries outputs 3-4, "Aux 2" outputs 5-6 ...), listed in the 0x1022 after
// the session's own paths and again at the end of the list of all paths; the instrument's first
// insert records which paths it feeds, and an aux track takes one of them as its input. No send
// is involved. add_plug_outputs makes one instrument's paths, rewrites its insert and sets the
// inputs of the aux tracks it feeds (making a stereo aux track that is missing); every path
// block comes from the template measured on iZotope BreakTweaker, the one instrument taught.
//
// second_plugout runs before the plug-ins element writes any insert and records the
// instruments whose outputs cannot be written (the pass then runs again without them);
// plug_outputs runs after the inserts and calls the editor once per instrument, recording each
// edit as a step and one note per instrument.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "record/ptx_runrecord.h"
#include "routing/ptx_mmsends.h"
#include "runtime/ptx_compat.h"
#include "session/ptx_ptxtree.h"

namespace korrin::addplugout {

// One output of a request: the pair p (outputs 2p+1 and 2p+2) and the aux track it feeds.
struct PlugOutput {
  BigInt pair;
  Bytes aux;
};

// The I/O setup with its three lists of path blocks: the paths, the plug-in outputs and all
// paths again (the first two in that order); a path's place is its index in the last list.
struct IoPathLists {
  Node* block = nullptr;
  std::vector<Node*> paths;
  std::vector<Node*> outputs;
  std::vector<Node*> all;
};

// The one 0x1022 of the tree read as n paths, a count m (with the count of all when m is 0),
// m plug-in outputs, the count of all, the n + m again and four zero bytes. ex::Refuse or
// ex::Crash when it is not.
IoPathLists io_setup_paths(const Tree& tree);

// The 16-byte track id of the track of that name in the track list 0x2107; ex::Refuse unless
// exactly one entry bears the name.
Bytes io_track_list_entries(const Tree& tree, const Bytes& name);

// The printable name a plug-in records of itself after its marker (17 10 03, the u32 length
// and the plug-in name) in the session's plain bytes, or none.
std::optional<std::string> find_path_name(const Bytes& plain, const std::string& plugin_name);

// Insert a of a track: the first 0x2613 of the first 0x2615 of the first 0x2616 of the first
// 0x2627 at or below the strip, which must end in a run.
Node* track_insert_list(Node& strip);

// The plain insert run (326 bytes, u32 15 and a count 0 at 7 and at 67) rewritten to name the
// paths of the pairs: up to the largest pair K, each pair's place and path id, or none.
Bytes plain_insert_run(const Bytes& run, const std::map<BigInt, std::uint32_t>& places,
                       const std::map<BigInt, Bytes>& ids);

// The instrument's outputs made plug-in output paths, its insert a rewritten and each aux
// track's input set to its pair's path. IN is never changed; ex::Refuse or ex::Crash.
Bytes add_plug_outputs(const Bytes& in, const Bytes& instrument,
                       const std::vector<PlugOutput>& outputs,
                       const std::optional<std::string>& plugin_name, std::vector<std::string>& log);

// Instrument track name to the name under which the plug-ins element wrote its instrument.
using InstrumentMap = std::map<std::string, std::string>;

// The request text recorded for one instrument's edit: "@hex:" and the hex of
// [instrument, plug-in name or null, [[pair, aux], ...]].
std::string plugout_request(const std::string& instrument,
                            const std::optional<std::string>& plugin_name,
                            const std::vector<PlugOutput>& outputs);

// The plug-in outputs of the plan written, one instrument after the other in the byte order of
// their names: false with the error text when the editor refuses one; then nothing of this
// call stays (session bytes, steps and notes as before).
bool plug_outputs(Bytes& session, std::vector<std::string>& notes, std::string& error,
                  mm2ptx::ClipResult& result, const std::vector<AuxEntry>& aux_tracks,
                  const InstrumentMap& instruments);

}  // namespace korrin::addplugout

namespace korrin {

// Records in new_unwritten_instruments each instrument whose outputs cannot be written (not
// written itself, not the taught instrument under FALTRIX_PLUGOUTANY=0, or a second one under
// FALTRIX_PLUGOUT2=0); true when that table is empty afterwards.
bool second_plugout(const std::vector<AuxEntry>& aux_tracks,
                    const addplugout::InstrumentMap& instruments);

}  // namespace korrin
