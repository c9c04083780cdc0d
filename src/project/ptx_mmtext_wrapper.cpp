// Module mmtext: the plug-in state wrappers between REAPER's <VST body and the model's
// VST_WRAPPER line and state lines. The writer rewrites a body only when re-encoding the
// wrapper and state gives exactly REAPER's lines, so the reader's strict checks can insist on
// the one form the writer makes.
#include "project/ptx_mmtext_wrapper.h"

#include <algorithm>
#include <array>

#include "runtime/ptx_compat.h"
#include "project/ptx_mmtext.h"
#include "project/ptx_mmtext_core.h"
#include "project/ptx_mmtext_internal.h"
#include "project/ptx_mmtext_states.h"

namespace korrin::mmtext {

namespace {

// Error texts.
constexpr std::string_view kModelLine = "the project already holds a middle-model line (";
constexpr std::string_view kToldApart = "), so it cannot be told apart";
constexpr std::string_view kUnreadableLine = "a VST_WRAPPER line that cannot be read (";
constexpr std::string_view kOtherForm = "a line of another form (";
constexpr std::string_view kOtherFormTail = ") in a middle-model file of version ";
constexpr std::string_view kNoWrapper = "a plug-in's state in the model's form (";
constexpr std::string_view kNoWrapperTail = ") with no VST_WRAPPER line before its <VST block";
constexpr std::string_view kNotBeforeVst = "a VST_WRAPPER line that is not right before a <VST block";
constexpr std::string_view kNotAlike =
    "a plug-in's state in the model's form whose lines are not indented and ended alike";
constexpr std::string_view kWrongWidth =
    "a VST_WRAPPER line whose width= is not the one its state is written at";

constexpr std::string_view kWrapperWord = "VST_WRAPPER";
// unwrap_plugin_states treats a line starting with one of these as its own, and wrap_plugin_states
// refuses a project that already holds one.
constexpr std::array<std::string_view, 4> kStateWords = {"VST_WRAPPER", "VST_STATE",
                                                         "VST3_COMPONENT", "VST3_CONTROLLER"};
constexpr std::uint32_t kMagicE = 0xFEED5EEEu;
constexpr std::uint32_t kMagicF = 0xFEED5EEFu;
// Bounds both pin counts before they enter the offset arithmetic of parse_header.
constexpr std::uint32_t kMaxPins = 1023;
constexpr std::size_t kModelWidth = 128;  // the model's state lines, and REAPER's usual width
constexpr std::size_t kQuotedChars = 60;
// A state word in a file of a lower version than this is refused by unwrap_plugin_states.
constexpr std::int32_t kWrappersFrom = 65;

bool is_state_word(std::string_view w) {
  return std::find(kStateWords.begin(), kStateWords.end(), w) != kStateWords.end();
}

// The subtraction relies on the indentation and the line end not overlapping.
std::string_view text_of(std::string_view line) {
  const std::string_view indent = indent_of(line);
  return line.substr(indent.size(), line.size() - indent.size() - line_end(line).size());
}

// Four characters for each started group of three bytes: 100 bytes give 34 groups and 136
// characters, and 0 bytes give 0.
std::size_t base64_length(std::size_t bytes) { return (bytes + 2) / 3 * 4; }

// Writes the layout parse_header reads, so both must change together: id, magic, input count and
// masks, output count and masks, state size, two tail words. Two inputs and two outputs give 28 +
// 8 x 4 = 60 bytes.
std::string header_bytes(const VstWrapper& w, std::size_t state_size) {
  std::string h;
  h.reserve(28 + 8 * (w.inputs.size() + w.outputs.size()));
  // Takes 64 bits so that counts and mask halves can be passed directly; only the low 32 bits are
  // written.
  const auto u32 = [&h](std::uint64_t v) { h += compat::pack_u32_le(static_cast<std::uint32_t>(v)); };
  u32(w.id);
  u32(w.magic);
  u32(w.inputs.size());
  for (std::uint64_t m : w.inputs) {
    u32(m & 0xFFFFFFFFu);
    u32(m >> 32);
  }
  u32(w.outputs.size());
  for (std::uint64_t m : w.outputs) {
    u32(m & 0xFFFFFFFFu);
    u32(m >> 32);
  }
  u32(state_size);
  u32(w.tail1);
  u32(w.tail2);
  return h;
}

// One REAPER body rewritten in the model's form, or false when it is not exactly a body the
// model's form gives back.
bool wrap_block(const std::vector<std::string>& lines, std::size_t vst, std::size_t& closing,
                std::vector<std::string>& out) {
  std::vector<std::string> bodies;
  std::string indent;
  std::string eol;
  bool uniform = false;
  // Nothing is appended to `out` until every check below has passed, because the caller copies the
  // block's lines itself after a false result. Two bodies are the least possible: the header and
  // the program, with an empty state between them.
  if (!read_state_block(lines, vst, closing, bodies, indent, eol, uniform, false) || !uniform ||
      bodies.size() < 2)
    return false;
  std::string header;
  std::string program;
  VstWrapper wrapper;
  std::uint32_t size = 0;
  if (!base64_decode_canonical(bodies.front(), header) ||
      !VstWrapper::parse_header(header, wrapper, size) ||
      !base64_decode_canonical(bodies.back(), program))
    return false;
  std::string joined;
  for (std::size_t k = 1; k + 1 < bodies.size(); ++k) joined += bodies[k];
  std::string state;
  if (!joined.empty() && !base64_decode_canonical(joined, state)) return false;
  // encode_lines writes the state's real size into the header, so a header claiming another size
  // could not be reproduced.
  if (state.size() != size) return false;
  // The cutting width has to be inferred. With several state lines the first is a full one, so
  // 128, 128, 40 gives 128. A single line shows only that the width was at least its length, so 40
  // characters give 128 and 200 give 200. With no state line the width stays 128.
  std::size_t width = kModelWidth;
  if (bodies.size() == 3)
    width = std::max(kModelWidth, bodies[1].size());
  else if (bodies.size() > 3)
    width = bodies[1].size();
  if (width == 0 || width > 0xFFFFFFFFu) return false;
  wrapper.width = static_cast<std::uint32_t>(width);
  wrapper.program = bodies.back();
  std::vector<std::string> again;
  VstWrapper::encode_lines(wrapper, state, again);
  // The proof that the rewrite can be undone: unevenly cut state lines, for example 128, 100, 128,
  // decode well but come back cut differently, so such a block is left as it is.
  if (again != bodies) return false;
  // Keeps to the width rule that unwrap_plugin_states enforces, so that no line is written here
  // which it would refuse.
  if (joined.size() <= width && width != std::max(joined.size(), kModelWidth)) return false;

  // The wrapper line borrows the <VST line's indentation and line end, while the state lines below
  // take those of the body, which is where unwrap_plugin_states finds them again.
  const std::string& vst_line = lines[vst];
  out.push_back(std::string(indent_of(vst_line)) + VstWrapper::line_text(wrapper) +
                std::string(line_end(vst_line)));
  out.push_back(vst_line);
  std::vector<std::string> state_lines;
  write_state_lines(is_vst3_line(vst_line), state, state_lines);
  for (const std::string& s : state_lines) out.push_back(indent + s + eol);
  return true;
}

}  // namespace

bool VstWrapper::parse_header(std::string_view header, VstWrapper& wrapper,
                              std::uint32_t& state_size) {
  // Sixteen bytes cover the id, the magic, the input count and, when there are no inputs, the
  // output count at offset 12.
  if (header.size() < 16) return false;
  const char* p = header.data();
  const std::uint32_t magic = compat::read_u32_le(p + 4);
  if (magic != kMagicE && magic != kMagicF) return false;
  const std::uint64_t d = compat::read_u32_le(p + 8);
  // Makes the output count at 12 + 8 x d readable before it is read. With two inputs it lies at
  // offset 28, and with two outputs as well the state size follows at 48.
  if (d > kMaxPins || header.size() < 16 + 8 * d) return false;
  const std::uint64_t n = compat::read_u32_le(p + 12 + 8 * d);
  if (n > kMaxPins || header.size() != 28 + 8 * d + 8 * n) return false;
  // The wrapper is changed only from here on, after all checks; its width and program are not part
  // of the header and stay as they were.
  wrapper.id = compat::read_u32_le(p);
  wrapper.magic = magic;
  wrapper.inputs.clear();
  wrapper.outputs.clear();
  for (std::uint64_t i = 0; i < d; ++i)
    wrapper.inputs.push_back(compat::read_u32_le(p + 12 + 8 * i) |
                             std::uint64_t{compat::read_u32_le(p + 16 + 8 * i)} << 32);
  for (std::uint64_t j = 0; j < n; ++j)
    wrapper.outputs.push_back(compat::read_u32_le(p + 16 + 8 * d + 8 * j) |
                              std::uint64_t{compat::read_u32_le(p + 20 + 8 * d + 8 * j)} << 32);
  const std::size_t tail = 16 + 8 * d + 8 * n;
  state_size = compat::read_u32_le(p + tail);
  wrapper.tail1 = compat::read_u32_le(p + tail + 4);
  wrapper.tail2 = compat::read_u32_le(p + tail + 8);
  return true;
}

void VstWrapper::encode_lines(const VstWrapper& wrapper, std::string_view state,
                              std::vector<std::string>& lines) {
  lines.clear();
  lines.push_back(base64_encode(header_bytes(wrapper, state.size())));
  const std::string text = base64_encode(state);
  // A width of 0 puts the whole state on one line; the added 1 keeps the loop's step above zero.
  const std::size_t width = wrapper.width == 0 ? text.size() + 1 : wrapper.width;
  // The last piece may be shorter: 300 characters at width 128 give lines of 128, 128 and 44. An
  // empty state gives no line, leaving the header and the program next to each other.
  for (std::size_t at = 0; at < text.size(); at += width) lines.push_back(text.substr(at, width));
  lines.push_back(wrapper.program);
}

// The order of the fields and the single spaces between them are what parse_line demands, so a
// change here needs the same change in its key list.
std::string VstWrapper::line_text(const VstWrapper& wrapper) {
  std::string s = compat::format("VST_WRAPPER id=%lu magic=%s in=", wrapper.id,
                                 wrapper.magic == kMagicF ? "feed5eef" : "feed5eee");
  s += format_hex_list(wrapper.inputs);
  s += " out=";
  s += format_hex_list(wrapper.outputs);
  s += compat::format(" tail=%lu,%lu width=%lu program=", wrapper.tail1, wrapper.tail2,
                      wrapper.width);
  s += wrapper.program;
  return s;
}

bool VstWrapper::parse_line(std::string_view text, VstWrapper& wrapper, std::string& error) {
  static constexpr std::array<std::string_view, 7> kKeys = {
      "id=", "magic=", "in=", "out=", "tail=", "width=", "program="};
  const std::vector<std::string> fields = str_split(text, ' ');
  std::array<std::string_view, 7> values;
  // The word and seven fields, in fixed order. The program comes last and cannot contain a space.
  bool ok = fields.size() == 8 && fields[0] == kWrapperWord;
  for (std::size_t k = 0; ok && k < kKeys.size(); ++k) {
    const std::string& f = fields[k + 1];
    ok = f.compare(0, kKeys[k].size(), kKeys[k]) == 0;
    // These views point into `fields`, which must stay alive and unchanged while they are used.
    if (ok) values[k] = std::string_view(f).substr(kKeys[k].size());
  }
  VstWrapper w;
  std::string program;
  // Numbers are read in their canonical spelling only. The program is decoded merely to check it;
  // its text is what gets stored, since encode_lines writes it back as it stands.
  if (ok) {
    const std::size_t comma = values[4].find(',');
    ok = compat::parse_u32_canonical(values[0], w.id) &&
         (values[1] == "feed5eee" || values[1] == "feed5eef") &&
         parse_hex_list(values[2], w.inputs) && parse_hex_list(values[3], w.outputs) &&
         comma != std::string_view::npos &&
         compat::parse_u32_canonical(values[4].substr(0, comma), w.tail1) &&
         compat::parse_u32_canonical(values[4].substr(comma + 1), w.tail2) &&
         compat::parse_u32_canonical(values[5], w.width) && w.width != 0 &&
         base64_decode_canonical(values[6], program);
    w.magic = values[1] == "feed5eef" ? kMagicF : kMagicE;
    w.program = std::string(values[6]);
  }
  if (!ok) {
    error = std::string(kUnreadableLine) + std::string(text.substr(0, kQuotedChars)) + ")";
    return false;
  }
  // Assigned only on success, so a refused line leaves the caller's wrapper untouched.
  wrapper = std::move(w);
  return true;
}

bool read_state_block(const std::vector<std::string>& lines, std::size_t vst, std::size_t& closing,
                      std::vector<std::string>& bodies, std::string& indent, std::string& eol,
                      bool& uniform, bool allow_spaces) {
  bodies.clear();
  indent.clear();
  eol.clear();
  uniform = false;
  std::size_t j = vst + 1;
  for (; j < lines.size(); ++j) {
    const std::string_view w = detail::first(lines[j]);
    if (detail::closes(w)) break;
    if (detail::opens(w)) return false;
  }
  // The lines ran out before a closing line, and `closing` has not been set.
  if (j >= lines.size()) return false;
  closing = j;
  // An empty block counts as read but not as uniform, which makes both wrap_block and
  // unwrap_plugin_states turn it down.
  if (j == vst + 1) return true;
  indent = std::string(indent_of(lines[vst + 1]));
  eol = std::string(line_end(lines[vst + 1]));
  uniform = !eol.empty();
  for (std::size_t i = vst + 1; i < j; ++i) {
    const std::string_view line = lines[i];
    const std::string_view text = text_of(line);
    bodies.emplace_back(text);
    // A mismatch only clears the flag; the remaining bodies are still collected and the result
    // stays true, so callers must test `uniform` themselves.
    if (indent_of(line) != indent || line_end(line) != eol || text.empty() ||
        text.find('\t') != std::string_view::npos ||
        (!allow_spaces && text.find(' ') != std::string_view::npos))
      uniform = false;
  }
  return true;
}

// Both directions ask this of the same <VST line, which is copied unchanged, so the kind of state
// lines written is also the kind expected when reading.
bool is_vst3_line(std::string_view line) {
  const std::string_view w = detail::word(line, 1);
  return w.size() > 4 && (w[0] == '"' || w[0] == '\'' || w[0] == '`') && w.substr(1, 4) == "VST3";
}

bool wrap_plugin_states(std::vector<std::string>& lines, std::string& error) {
  // The whole project is searched before any line is moved, so a refusal leaves `lines` intact.
  for (const std::string& line : lines) {
    const std::string_view w = detail::first(line);
    if (is_state_word(w)) {
      error = std::string(kModelLine) + std::string(w) + std::string(kToldApart);
      return false;
    }
  }
  std::vector<std::string> out;
  out.reserve(lines.size() + lines.size() / 16);
  for (std::size_t i = 0; i < lines.size();) {
    std::size_t closing = 0;
    if (detail::first(lines[i]) == "<VST" && wrap_block(lines, i, closing, out)) {
      // Resumes at the closing line itself, not after it: wrap_block does not append that line, so
      // the next round copies it.
      i = closing;
      continue;
    }
    // Moving is possible because nothing can fail any more and wrap_block looks only at lines from
    // `i` onwards.
    out.push_back(std::move(lines[i]));
    ++i;
  }
  lines = std::move(out);
  return true;
}

bool unwrap_plugin_states(std::vector<std::string>& lines, std::int32_t version,
                          std::string& error) {
  std::vector<std::string> out;
  out.reserve(lines.size());
  for (std::size_t i = 0; i < lines.size();) {
    const std::string_view w = detail::first(lines[i]);
    if (!is_state_word(w)) {
      // Copied, not moved, since a later refusal must leave the caller's lines whole.
      out.push_back(lines[i]);
      ++i;
      continue;
    }
    if (version < kWrappersFrom) {
      error = std::string(kOtherForm) + std::string(w) + std::string(kOtherFormTail) +
              compat::format("%ld", version);
      return false;
    }
    // A wrapper's own state lines are skipped by the jump to `closing`, so a state word met here
    // has no wrapper before it.
    if (w != kWrapperWord) {
      error = std::string(kNoWrapper) + std::string(w) + std::string(kNoWrapperTail);
      return false;
    }
    VstWrapper wrapper;
    if (!VstWrapper::parse_line(text_of(lines[i]), wrapper, error)) return false;
    std::size_t closing = 0;
    std::vector<std::string> bodies;
    std::string indent;
    std::string eol;
    bool uniform = false;
    if (i + 1 >= lines.size() || detail::first(lines[i + 1]) != "<VST" ||
        !read_state_block(lines, i + 1, closing, bodies, indent, eol, uniform, true)) {
      error = kNotBeforeVst;
      return false;
    }
    if (!uniform) {
      error = kNotAlike;
      return false;
    }
    std::string state;
    if (!read_state_lines(is_vst3_line(lines[i + 1]), bodies, state, error)) return false;
    const std::size_t text_length = base64_length(state.size());
    // Allows one width for each way of cutting. A 100-byte state has 136 characters: 128 is
    // accepted because it really cuts the text, and 136 as the one-line width, but 200 is refused
    // because it would give the same body as 136. A state of 40 characters on one line must say
    // 128.
    if (wrapper.width == 0 ||
        !(wrapper.width < text_length || wrapper.width == std::max(text_length, kModelWidth))) {
      error = kWrongWidth;
      return false;
    }
    // The wrapper line itself is dropped; its fields return inside the body's header, cutting and
    // last line.
    out.push_back(lines[i + 1]);
    std::vector<std::string> body;
    VstWrapper::encode_lines(wrapper, state, body);
    for (const std::string& b : body) out.push_back(indent + b + eol);
    i = closing;
  }
  lines = std::move(out);
  return true;
}

}  // namespace korrin::mmtext
