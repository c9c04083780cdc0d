// Module mmtext, plug-in state wrappers: REAPER keeps a VST plug-in's state inside its <VST
// block as base64 lines, a first line with the header REAPER wraps around the plug-in's own
// state (plug-in id, a magic number, the pin masks of the inputs and outputs, the state's size
// and two more words), the state cut into lines of a fixed width, and a last line, the program.
// The model writes the wrapper's fields as one VST_WRAPPER line right before the <VST line and
// the block's body as the plug-in's own state in the model's state lines (VST_STATE, or
// VST3_COMPONENT and VST3_CONTROLLER, each with its base64 in lines of 128). Only a body that
// re-encodes to exactly REAPER's lines is rewritten, so the reader gives REAPER's body back
// byte for byte; any other block is carried as it stands.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace korrin::mmtext {

// One wrapped state's header fields and the two texts around the state.
struct VstWrapper {
  std::uint32_t id = 0;
  std::uint32_t magic = 0;            // 0xFEED5EEE or 0xFEED5EEF
  std::vector<std::uint64_t> inputs;  // pin masks, high word above the low; at most 1,023
  std::vector<std::uint64_t> outputs;
  std::uint32_t tail1 = 0;
  std::uint32_t tail2 = 0;
  std::uint32_t width = 0;  // base64 characters per state line in REAPER's body
  std::string program;      // the body's last line, base64 text as it stands

  // Reads the header bytes (the first body line decoded): false unless they are exactly a
  // header of 28 + 8 x (inputs + outputs) bytes with a known magic and counts below 1,024.
  // The state's size from the header goes to `state_size`.
  static bool parse_header(std::string_view header, VstWrapper& wrapper,
                           std::uint32_t& state_size);
  // REAPER's body lines without indentation and line ends: the header line (with the state's
  // real size), the state's base64 cut after every `width` characters, the program.
  static void encode_lines(const VstWrapper& wrapper, std::string_view state,
                           std::vector<std::string>& lines);
  // The VST_WRAPPER line without indentation and line end.
  static std::string line_text(const VstWrapper& wrapper);
  // Reads a VST_WRAPPER line's text (without indentation and line end). False with "a
  // VST_WRAPPER line that cannot be read (" and the first 60 characters of the text ")".
  static bool parse_line(std::string_view text, VstWrapper& wrapper, std::string& error);
};

// The <VST block opened at `vst`: true when a ">" line closes it before any line opening a
// block. The body texts are its lines between, each without its leading blanks and line end;
// uniform is true when every body line has the first one's indentation and line end, that line
// end is not empty, and every text is not empty and holds no tab (nor a space, unless allowed).
bool read_state_block(const std::vector<std::string>& lines, std::size_t vst, std::size_t& closing,
                      std::vector<std::string>& bodies, std::string& indent, std::string& eol,
                      bool& uniform, bool allow_spaces);

// Whether a <VST line is a VST3's: its second word is longer than four characters, begins with
// a quote character, and its next four characters are VST3.
bool is_vst3_line(std::string_view line);

// REAPER to model, in place. False only with "the project already holds a middle-model line ("
// the word "), so it cannot be told apart" for a line whose first word is one of the model's
// state words.
bool wrap_plugin_states(std::vector<std::string>& lines, std::string& error);
// Model to REAPER, in place; the lines are replaced only when the whole walk succeeds. False
// with the error text of the first state the model's form does not hold.
bool unwrap_plugin_states(std::vector<std::string>& lines, std::int32_t version,
                          std::string& error);

}  // namespace korrin::mmtext
