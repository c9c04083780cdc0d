// Module mmtext, plug-in state lines: the model writes every plug-in's saved state in one
// fixed form, a header line naming the part and its size in bytes, then the base64 text in
// lines of exactly 128 characters (the last may be shorter). A VST3 state, which REAPER keeps
// as one blob of the component's and the controller's states, is written as its two parts.
// Because the form is fixed, the reader insists on it: lines of 128, canonical base64, sizes
// that match. The lines carry no indent and no line end.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace korrin::mmtext {

// The bytes of a canonical base64 text: not empty, of a length that is a multiple of 4, only
// the standard alphabet and "=" padding in the last group, and zero spare bits; exactly the
// text base64_encode writes for the bytes. False otherwise (the bytes are emptied first).
bool base64_decode_canonical(std::string_view text, std::string& bytes);

// The state's lines: "VST_STATE bytes=N" and its base64 lines, or for a VST3 whose state has
// the component-and-controller shape, "VST3_COMPONENT bytes=N" with the component's lines and
// "VST3_CONTROLLER bytes=N" with the controller's. The list is emptied first.
void write_state_lines(bool is_vst3, std::string_view state, std::vector<std::string>& lines);
// The state the lines stand for; false with the error text when they are not in the form
// write_state_lines writes.
bool read_state_lines(bool is_vst3, const std::vector<std::string>& lines, std::string& state,
                      std::string& error);
// One part: the header line at the index naming the part, then its base64 lines; the index
// moves past them. False with the error text.
bool read_state_block(const std::vector<std::string>& lines, std::size_t& index,
                      std::string_view part, std::string& bytes, std::string& error);

}  // namespace korrin::mmtext
