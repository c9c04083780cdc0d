// Module mm2plugs_request: the plug-ins element's phases after the chain decisions. The
// side-chain keys across tracks and the key inputs learned for the next pass; the lines about
// pre-fader and pre-FX sends; the check that the tracks a plug-in makes stereo are those the
// widen probe announced; the wants of the one insert step, their request text (recorded as the
// step "mmplug.py" with "@hex:" and the hex of the compact JSON); the refusal of a second
// multi-output instrument; the insert step itself; then the library notes and one graded line
// per plug-in, and the note "Plug-ins: N insert(s) written".
//
// The graded lines speak of inserts in the session, so they are added only once the insert
// step has written them (or when no insert was asked at all). When the pass writes none after
// all (a refused second instrument, a failed insert step), every line is added as a NOT
// WRITTEN line saying so, and no note claims a plug-in the session lacks.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "plugins/ptx_addinsert.h"
#include "plugins/ptx_mm2plugs_element.h"

namespace korrin::mm2plugs {

// Settles the chains' side-chain keys, learns the key inputs the sends planner made for chains
// that are written, and adds the lines about sends that a plug-in's place changes.
void keys_and_send_lines(PlugsPass& pass);

// False with the error text when the tracks a plug-in makes stereo are not those the widen
// probe announced, or when the probe did not run and one of them needs what it announces.
bool widen_consistent(const PlugsPass& pass, std::string& error);

// The inserts to ask of the insert step: every chain's on its own track, then on the
// instrument tracks, then on the aux tracks made for it; the master's last (or its note when
// no master fader track was made).
std::vector<addinsert::InsertWant> insert_wants(const PlugsPass& pass,
                                                std::vector<std::string>& notes);

// {"session_dir":...,"wants":[[track,kind,[[key,typed value],...],[flag,...]],...]}, without a
// blank or a line break.
std::string request_text(std::string_view session_dir,
                         const std::vector<addinsert::InsertWant>& wants);

// The library's notes as "NOTE (plug-ins): " lines and its plug-in lines as graded notes.
// With `not_written` set, every plug-in line is a NOT WRITTEN line ending with that reason and
// the library's notes are left out.
void plugin_notes(const PlugLibrary& library, std::vector<std::string>& notes,
                  const std::string& not_written = {});

// The note edits of the chains that are written (their requests are in the session).
void apply_note_edits(const PlugsPass& pass, std::vector<std::string>& notes);

// From the widen check to the plug-in outputs: true when the pass goes on; `written` is set
// when the insert step ran and the plug-in outputs were written after it (the phases after
// them run only then).
bool write_request(PlugsPass& pass, Bytes& session, std::vector<std::string>& notes,
                   std::string& error, mm2ptx::ClipResult& result, const mm2ptx::ClipOpts& opts,
                   bool& written);

}  // namespace korrin::mm2plugs
