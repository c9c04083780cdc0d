// Module revconv (media): the driver's two uses of the session's audio file list: the media
// list that --media-list prints right after loading, and the "media" stage, which names the
// files found in sibling folders of the session and warns about the missing ones.
#pragma once

#include "base/ptx_revoptions.h"
#include "convert/ptx_revconv_state.h"
#include "convert/ptx_revreports_media.h"

namespace korrin::revconv {

// The lookup over the state's folders, recorded folders, path cache and counters.
revreports::MediaLookup media_lookup(RevState& s);

// Prints the media list of the loaded session to standard output.
void print_media_list(RevState& s);

// The "media" stage: progress step 4, the sibling-folder lines, the missing-file warning and the
// media notes of the options, all through the console.
void media_stage(RevState& s, const RevOptions& options);

}  // namespace korrin::revconv
