// Module addvideo: the session-edit operation that appends a video track, with the video
// file's own blocks: the session's video format (0x270a), the file's path tree (0x103a in the
// file list 0x1006) and its volume (0x0f3c in 0x0f3d). The clip entries, the placement list
// and the file record are made by Tree::video_clip_blocks (ptxtree).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ptx_compat.h"
#include "ptx_mxf.h"

namespace korrin {

class Tree;

// Sets the session's video format block (0x270a) from the video's size and rate when they are
// one of the twelve formats known: true with the log text ("1920x1080 at 30000/1001 (format
// 0f, 0f)"), else false with the tree unchanged. ex::Refuse count + " 0x270a" unless the
// session holds one 0x270a beginning with a run, and "0x270a is not the form read (its enums
// at 15 and 31)" for a run of another form; ex::Crash "ValueError: subsection not found" when
// the run lacks its marker. Every check comes before the first write.
bool write_video_format(Tree& tree, const MovieFacts& facts, std::string& log);

// The four bytes a session stores as the file type of a video of the lower-case extension
// (".mp4" "4gpm", ".mov" "VooM", ".m4v" " V4M", ".mxf" "fFXM"); false for another one.
bool video_type_code(std::string_view extension, Bytes& code);

}  // namespace korrin
