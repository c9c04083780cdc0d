// Module revconv (FX chains): the driver's side of the plug-in chains. Before the project is
// written it hands the chain writers the conversion's tables (each track's inserts in slot
// order by its Pro Tools name, the MIDI tracks, the Avid Trims' gains and polarity), the options
// and the session bytes, points their counters at the conversion's, and binds the track blocks'
// FX chain step. After writing, the chains' report rows become the report's plug-in outcomes.
#pragma once

#include <cstddef>
#include <string>

#include "convert/ptx_revconv_state.h"
#include "convert/ptx_revreports_facts.h"

namespace korrin::revconv {

// Fills the chain context from the conversion state and binds `track_blocks().fx_chain`.
void bind_fx_chains(RevState& s);
// The master's MASTERFXLIST of the master strip's inserts; the entries carried.
int write_master_fx_chain(std::string& out, const std::string& master_name);
// The outcome of every insert written into a chain, and the entries per track key.
void gather_plugin_outcomes(revreports::ReportFacts& f);
// The session's inserts that sit on no track, so that no chain carries them.
std::size_t inserts_on_no_track(const RevState& s);

}  // namespace korrin::revconv
