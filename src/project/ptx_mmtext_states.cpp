// Module mmtext: plug-in state lines, written as counted base64 in lines of 128 and read back
// with every check of that form, so that a damaged or hand-edited state is refused instead of
// reaching the plug-in.
#include "project/ptx_mmtext_states.h"

#include "runtime/ptx_compat.h"
#include "project/ptx_mmtext.h"

namespace korrin::mmtext {

namespace {

// Error texts.
constexpr std::string_view kNoHeader = "a plug-in's state in the model's form without its ";
constexpr std::string_view kNoHeaderTail = " line where one belongs";
constexpr std::string_view kStatePart = "a plug-in's state (";
constexpr std::string_view kNotLines = ") not in lines of 128";
constexpr std::string_view kNotCanonical = ") that is not canonical base64";
constexpr std::string_view kWrongSize = ") whose bytes= is not its size";
constexpr std::string_view kWrittenWhole =
    "a VST3's state written whole where it holds REAPER's component and controller";
constexpr std::string_view kNotVst3 = "a VST3_COMPONENT line in a plug-in that is not a VST3";
constexpr std::string_view kLineAfter = "a line after a plug-in's state in the model's form (";

// 128 characters are 32 whole base64 groups, or 96 bytes, so a full line ends on a group boundary.
constexpr std::size_t kLineWidth = 128;
constexpr std::size_t kQuotedBytes = 40;
constexpr std::string_view kWhole = "VST_STATE";
constexpr std::string_view kComponent = "VST3_COMPONENT";
constexpr std::string_view kController = "VST3_CONTROLLER";

// The value of each base64 character, 64 for "=", 255 for any other byte.
struct Base64Table {
  unsigned char value[256];
  constexpr Base64Table() : value() {
    for (unsigned char& v : value) v = 255;
    const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (unsigned i = 0; i < 64; ++i) value[static_cast<unsigned char>(alphabet[i])] =
        static_cast<unsigned char>(i);
    value[static_cast<unsigned char>('=')] = 64;
  }
};
constexpr Base64Table kBase64;

// The component's size when the state has the VST3 shape: more than 8 bytes' room, bytes 4 to
// 7 the number 1, bytes 0 to 3 a component size that fits in the rest.
bool vst3_shape(std::string_view state, std::uint32_t& component) {
  // This test comes first so that both reads stay inside the state and size() - 8 below cannot
  // wrap. A state of exactly 8 bytes still has the shape when its component size is 0; both parts
  // are then empty.
  if (state.size() <= 7) return false;
  if (compat::read_u32_le(state.data() + 4) != 1) return false;
  component = compat::read_u32_le(state.data());
  return component <= state.size() - 8;
}

// For 100 bytes the base64 text has 136 characters, so the part becomes a header with bytes=100,
// one line of 128 and one of 8.
void append_part(std::string_view name, std::string_view bytes, std::vector<std::string>& lines) {
  lines.push_back(compat::format("%s bytes=%lu", name, bytes.size()));
  const std::string text = base64_encode(bytes);
  for (std::size_t at = 0; at < text.size(); at += kLineWidth)
    lines.push_back(text.substr(at, kLineWidth));
}

}  // namespace

// Decodes four characters to three bytes at a time and refuses a second spelling of the same
// bytes: "TQ==" gives "M", while "TR==" differs from it only in spare bits and is refused.
bool base64_decode_canonical(std::string_view text, std::string& bytes) {
  bytes.clear();
  if (text.empty() || text.size() % 4 != 0) return false;
  const std::size_t groups = text.size() / 4;
  std::string out;
  out.reserve(groups * 3);
  for (std::size_t g = 0; g < groups; ++g) {
    const bool last = g + 1 == groups;
    unsigned char v[4];
    for (int k = 0; k < 4; ++k) v[k] = kBase64.value[static_cast<unsigned char>(text[4 * g + k])];
    // "=" only in the last group, only in its third and fourth places, and nothing but "="
    // after the first one.
    for (int k = 0; k < 4; ++k) {
      if (v[k] == 255) return false;
      if (v[k] == 64 && (!last || k < 2)) return false;
    }
    if (v[2] == 64 && v[3] != 64) return false;
    // The mask 63 turns the 64 that stands for "=" into 0, so padding adds no stray bit to the
    // number.
    const std::uint32_t n = (std::uint32_t{v[0]} << 18) | (std::uint32_t{v[1]} << 12) |
                            (std::uint32_t{v[2] & 63u} << 6) | (v[3] & 63u);
    if (v[2] == 64) {
      if (v[1] & 15) return false;  // spare bits of the one byte
      out += static_cast<char>(n >> 16);
    } else if (v[3] == 64) {
      if (v[2] & 3) return false;  // spare bits of the two bytes
      out += static_cast<char>(n >> 16);
      out += static_cast<char>((n >> 8) & 0xFF);
    } else {
      out += static_cast<char>(n >> 16);
      out += static_cast<char>((n >> 8) & 0xFF);
      out += static_cast<char>(n & 0xFF);
    }
  }
  // The caller's string is filled only here, so a refusal part-way leaves it empty instead of half
  // decoded.
  bytes = std::move(out);
  return true;
}

void write_state_lines(bool is_vst3, std::string_view state, std::vector<std::string>& lines) {
  lines.clear();
  std::uint32_t component = 0;
  if (is_vst3 && vst3_shape(state, component)) {
    // The 8 head bytes are not written, since read_state_lines rebuilds them from the component's
    // length. A state of 20 bytes with component size 5 gives 5 bytes from offset 8 and the last 7
    // as the controller.
    append_part(kComponent, state.substr(8, component), lines);
    append_part(kController, state.substr(8 + component), lines);
    return;
  }
  append_part(kWhole, state, lines);
}

bool read_state_block(const std::vector<std::string>& lines, std::size_t& index,
                      std::string_view part, std::string& bytes, std::string& error) {
  const std::string prefix = std::string(part) + " bytes=";
  std::uint32_t size = 0;
  if (index >= lines.size() || lines[index].compare(0, prefix.size(), prefix) != 0 ||
      !compat::parse_u32_canonical(std::string_view(lines[index]).substr(prefix.size()), size)) {
    error = std::string(kNoHeader) + std::string(part) + std::string(kNoHeaderTail);
    return false;
  }
  ++index;
  std::string text;
  bool short_seen = false;
  // A header holds a space and a base64 line does not, so the first line with a space ends this
  // part. The index stays on that line for the caller to judge.
  while (index < lines.size() && lines[index].find(' ') == std::string::npos) {
    const std::string& line = lines[index];
    // A line under 128 must be the last of its part: lengths 128 and 8 pass, 8 and then 128 are
    // refused.
    if (line.size() > kLineWidth || short_seen) {
      error = std::string(kStatePart) + std::string(part) + std::string(kNotLines);
      return false;
    }
    short_seen = line.size() < kLineWidth;
    text += line;
    ++index;
  }
  bytes.clear();
  // The decoder refuses an empty text, but a part of 0 bytes has a header and no lines, so that
  // case goes straight to the size check.
  if (!text.empty() && !base64_decode_canonical(text, bytes)) {
    error = std::string(kStatePart) + std::string(part) + std::string(kNotCanonical);
    return false;
  }
  // Losing a whole line of 128 leaves text that is still canonical base64, so only the count in
  // the header reveals it.
  if (bytes.size() != size) {
    error = std::string(kStatePart) + std::string(part) + std::string(kWrongSize);
    return false;
  }
  return true;
}

bool read_state_lines(bool is_vst3, const std::vector<std::string>& lines, std::string& state,
                      std::string& error) {
  std::size_t index = 0;
  const std::string component_head = std::string(kComponent) + " ";
  // The first line alone picks the form. An empty list takes the whole-state branch, where the
  // missing header is reported.
  if (lines.empty() || lines[0].compare(0, component_head.size(), component_head) != 0) {
    if (!read_state_block(lines, index, kWhole, state, error)) return false;
    std::uint32_t component = 0;
    // write_state_lines would have split such a state, so accepting it whole would give one state
    // two texts.
    if (is_vst3 && vst3_shape(state, component)) {
      error = kWrittenWhole;
      return false;
    }
  } else {
    if (!is_vst3) {
      error = kNotVst3;
      return false;
    }
    std::string k1;
    std::string k2;
    if (!read_state_block(lines, index, kComponent, k1, error) ||
        !read_state_block(lines, index, kController, k2, error))
      return false;
    // The inverse of vst3_shape: component size, then the number 1, both little-endian, then the
    // two parts. The size fits 32 bits because read_state_block has matched it against a 32-bit
    // count.
    state = compat::pack_u32_le(static_cast<std::uint32_t>(k1.size()));
    state += compat::pack_u32_le(1);
    state += k1;
    state += k2;
  }
  // The part readers stop at a line with a space, so leftovers are caught here, including a
  // further header.
  if (index < lines.size()) {
    error = std::string(kLineAfter) + lines[index].substr(0, kQuotedBytes) + ")";
    return false;
  }
  return true;
}

}  // namespace korrin::mmtext
