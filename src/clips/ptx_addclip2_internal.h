// Module addclip2, private: the stages of add_file shared by its source files.
#pragma once

#include <cstdint>
#include <string>

#include "clips/ptx_addclip2.h"
#include "runtime/ptx_compat.h"

namespace korrin {

struct ClipIndex;
class Tree;

namespace addclip2_detail {

using addclip2::AddedBlock;
using addclip2::AddedFile;

// The template's own identities, which must not survive into the blocks a call adds.
struct TemplateValues {
  Bytes file_id;    // bytes 19 to 30 of the template's 0x1001 run
  Bytes file_guid;  // bytes 122 to 137 of the template's first 0x2106 run
  Bytes clip_guid;  // the last 16 bytes of the template's 0x2628 run
  Bytes clip_name;  // the template's clip name as u32 length and bytes
};

// What the whole-file clip stage needs of the file.
struct WholeFile {
  Bytes name;                      // the clip's name
  std::uint64_t frames = 0;        // the file's length in frames
  std::uint32_t length_bytes = 0;  // the bytes the length takes, 1 to 4
  std::uint32_t file_number = 0;   // the file's place in the 0x1003 list
  Bytes clip_guid;
  Bytes clip_id;
};

// Puts the whole-file clip into the 0x262a at its place in name order and moves up the clip
// numbers of the playlists' rows behind it; fills the template's clip values and the result's
// added block, notes and clip place.
void add_whole_file_clip(Tree& tree, const ClipIndex& index, const WholeFile& file,
                         TemplateValues& values, AddedFile& result);

// Refuses when a template identity is left in the added blocks: the template's file id and clip
// name only when they are not the new file's own.
void check_template_values(const TemplateValues& values, const Bytes& file_id,
                           const Bytes& clip_name, const AddedFile& result);

}  // namespace addclip2_detail
}  // namespace korrin
