// The generator of the empty-session templates shipped in data/ (faltrix_empty_48k24.ptx and
// faltrix_empty_<rate>_24.ptx), from which every conversion starts.
//
// Nobody here has Pro Tools, so the templates are made, not saved: a session with no track,
// written block by block in the forms the session readers and editing steps were taught. Where
// the public-domain session "Fool Me - Public Domain Release.ptx" holds a block of the needed
// shape, its bytes are taken (the file header, the timecode setup 0x204d, the colour coding
// 0x20a2, the bounce settings 0x204b and save history 0x2067 with the template's folder lists
// written into them, the Mac way as that session names its folders, the 0x4422 and 0x4420 that
// end its name list, and its output settings 0x2033 naming the template's output path); the rest
// is synthesised: the rate and I/O settings 0x1028, the empty track lists, the empty plug-in type
// list 0x1018, settings-file list 0x2027 and ARA document holder 0x4820, the I/O setup with its
// inputs, outputs and 13 stereo buses, the empty memory location list, MIDI chunk list and MIDI
// destination list, and the offset index that names them. Every other top-level block of the
// public-domain session (the settings, windows and views that no step reads, and the version
// record 0x0003) is carried as Pro Tools wrote it, in that session's order, with the index
// entries it gives them; only its ARA documents 0x4702 are not (the empty holder 0x4820 stands
// in their place).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace korrin::empty_sessions_gen {

// The stored (scrambled) bytes of the empty session at the rate, one of the six session rates,
// made from the stored bytes of the public-domain session. Throws std::runtime_error when the
// source does not hold the blocks it is cut from, or when the result does not come out as
// taught (it is loaded and proved before it is given back).
std::string generate(std::string_view source_session, std::uint32_t rate);

}  // namespace korrin::empty_sessions_gen
