// Module revconv: what the console says of a damaged session: where its file breaks (in the
// file's own bytes), whether the blocks after the break were found again, and what was lost
// there, in words a user reads; and, for a damaged session, a block that the decoders could not
// read, left out and named instead of ending the run.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "decode/ptx_ptxread_scan.h"
#include "decode/ptx_ptxread_settings.h"
#include "decode/ptx_ptxread_mixer.h"
#include "decode/ptx_sessionrepair.h"

namespace korrin::revconv {

// The block a content id names, in words ("the clip list", "clip"): `entry` for one of the
// entries of a list, `plural` for several of them.
std::string block_words(uint16_t content_id, bool plural = false);

// What the parts a damaged file lost held, in words that name the tracks they cost (their rows
// of the track list, their mixer strips), by where each part begins.
using LossNames = std::map<uint64_t, std::string>;

// What a lost part held, in words: "2 clips of the clip list", "the contents of one track
// playlist", "nothing"; the words `names` holds for it, when it does.
std::string lost_words(const LostPart& part, const LossNames* names = nullptr);

// The names of what the parts lost in the track list and the mixer held: `restored_rows` tells
// per loss (by where its row or run begins) the track rows of the first copy it held, read again
// from the list's other copies; the strips kept empty in a loss's place name the tracks their
// rows give them; `rows_by_id` that a track list lost whole took its tracks from the session's
// list of them by id.
LossNames name_losses(const SessionDamage& damage, const std::map<uint64_t, std::vector<std::string>>& restored_rows,
                      const std::vector<ptxread::StripRow>& strips, bool rows_by_id);

// The warning for the session's breaks, and (with `check`) the "damage ..." line before it.
// `bytes` are the session as read (the block a truncated file ends in is named from them).
void warn_damage(const SessionDamage& damage, const uint8_t* bytes, uint64_t length, bool check,
                 const LossNames* names = nullptr);

// The report's account of the breaks, one paragraph of running text for each, in the order of
// the file: where the file breaks, what became of the blocks after it and what was lost there
// (for a file cut short, where it ends and the block it ends inside). Empty for a sound session.
std::vector<std::string> damage_paragraphs(const SessionDamage& damage, const uint8_t* bytes, uint64_t length,
                                           const LossNames* names = nullptr);

// The line naming the strips whose settings a damaged file leaves unproven (untied), with the
// plug-ins they hold: empty when there is none.
std::string untied_strips_text(const std::vector<ptxread::StripRow>& strips, const std::vector<std::string>& plugins);

// The line for a block of a damaged session that the decoders could not read: it is left out.
std::string damaged_form_text(const ptxread::UnreadForm& form, const SessionDamage& damage);

// The refusal for a block the decoders could not read in a session in which no break was found.
// A session saved by a release the tests read holds that block in a form the decoders know, so
// the file is most likely damaged there (an overwrite that left every block's length whole);
// another release may have changed the block's form, or the file is damaged. The block is named
// by what it holds and where it lies in the file, never by its id. The text ends with its full
// stop.
std::string unread_block_text(const ptxread::UnreadForm& form, const ptxread::SavedBy& saved_by);

// What a run does with a block the decoders could not read (`form` found): in a session where no
// break was found it ends the run with unread_block_text's refusal and gives false; in a damaged
// one the block is left out, named on the console and added to `not_read`, and the run goes on.
bool meet_unread_block(const ptxread::UnreadForm& form, const SessionDamage& damage,
                       const ptxread::SavedBy& saved_by, std::vector<std::string>& not_read);

// Whether the mixer's strips [from, to) were read whole: no part of them, nor of the mixer that
// holds them, was lost.
bool strips_whole(const SessionDamage& damage, uint64_t from, uint64_t to);

// Whether the break took the session's track entries (0x1015), the list the tracks are read
// from: no whole top-level block of them is left in the session as read.
bool track_entries_lost(const SessionDamage& damage, const uint8_t* bytes, uint64_t length);

// Whether a damaged session proves that it holds no track: its track list was read whole (no
// part of it lost) and holds no row, and the session's list of its tracks by id names none.
bool holds_no_track(const SessionDamage& damage, const uint8_t* bytes, uint64_t length);

// The refusal when nothing of a damaged session could be read.
std::string unreadable_damage_text(const SessionDamage& damage);

}  // namespace korrin::revconv
