#include "write/ptx_revlearn.h"

#include <cstdint>
#include <cstring>

#include "base/ptx_revconsole.h"
#include "base/ptx_revreports_text.h"
#include "base/ptx_revutil_text.h"
#include "platform/files.h"
#include "platform/native_path.h"
#include "platform/new_files.h"
#include "write/ptx_revfx_table.h"

namespace korrin {

namespace revutil {

std::string base64_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size() / 4 * 3 + 3);
  uint32_t bits = 0;
  int held = 0;
  for (char ch : text) {
    int v;
    if (ch >= 'A' && ch <= 'Z') {
      v = ch - 'A';
    } else if (ch >= 'a' && ch <= 'z') {
      v = ch - 'a' + 26;
    } else if (ch >= '0' && ch <= '9') {
      v = ch - '0' + 52;
    } else if (ch == '+') {
      v = 62;
    } else if (ch == '/') {
      v = 63;
    } else {
      continue;
    }
    bits = (bits << 6) | static_cast<uint32_t>(v);
    held += 6;
    if (held >= 8) {
      held -= 8;
      out.push_back(static_cast<char>((bits >> held) & 0xFF));
    }
  }
  return out;
}

uint32_t u32_at(std::string_view bytes, std::size_t position) {
  if (position > bytes.size() || bytes.size() - position < 4) return 0;
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) {
    v = (v << 8) | static_cast<unsigned char>(bytes[position + static_cast<std::size_t>(i)]);
  }
  return v;
}

std::string plugin_list_path(const std::string& program_path) {
  return platform::native_join(folder_of(program_path), "morvent-plugins.txt");
}

}  // namespace revutil

namespace revmain {

namespace {

constexpr uint32_t kMagicA = 0xFEED5EEE;
constexpr uint32_t kMagicB = 0xFEED5EEF;
constexpr uint32_t kMaxChunk = 16777216;

// Whether the text can stand as one field of the list's " | "-separated line.
bool fits_a_field(const std::string& text) {
  if (text.find(" | ") != std::string::npos) return false;
  for (char ch : text) {
    const unsigned char u = static_cast<unsigned char>(ch);
    if (u < 0x20 || u == 0x7F) return false;
  }
  return true;
}

// What the chain gave: the <VST line's fields, the decoded head and the state text.
struct Chain {
  bool vst_line = false;
  bool vst_line_read = false;
  std::string display;
  std::string file;
  std::string ident;
  std::string head;
  std::string state_text;
  bool state_line = false;
};

// The chain's text in lines of at most 8191 bytes (a longer line is taken in pieces of that
// size), each ending after its line feed; a line stops at a byte 0 in it.
class ChainLines {
 public:
  explicit ChainLines(std::string_view text) : rest_(text) {}
  bool next(std::string& line) {
    if (rest_.empty()) return false;
    constexpr std::size_t kMostBytes = 8191;
    std::size_t end = rest_.find('\n');
    end = end == std::string_view::npos ? rest_.size() : end + 1;
    if (end > kMostBytes) end = kMostBytes;
    const std::string_view piece = rest_.substr(0, end);
    rest_.remove_prefix(end);
    line.assign(piece.substr(0, piece.find('\0')));
    return true;
  }

 private:
  std::string_view rest_;
};

// Reads the chain text line by line, up to the end of the first <VST block's state; false when
// the <VST line's fields cannot be used (reading stops there).
void read_chain(std::string_view text, const std::string& signature, Chain& chain) {
  ChainLines lines(text);
  std::string line;
  while (lines.next(line)) {
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    std::size_t lead = 0;
    while (lead < line.size() && (line[lead] == ' ' || line[lead] == '\t')) ++lead;
    line.erase(0, lead);
    if (line.empty()) continue;
    if (!chain.vst_line) {
      if (line.compare(0, 5, "<VST ") != 0) continue;
      chain.vst_line = true;
      std::size_t pos = 5;
      chain.display = revfx::next_token(line, pos);
      chain.file = revfx::next_token(line, pos);
      revfx::next_token(line, pos);
      revfx::next_token(line, pos);
      chain.ident = revfx::next_token(line, pos);
      chain.vst_line_read = !chain.display.empty() && !chain.ident.empty() &&
                            fits_a_field(chain.display) && fits_a_field(chain.file) &&
                            fits_a_field(chain.ident) && fits_a_field(signature);
      if (!chain.vst_line_read) return;
      continue;
    }
    if (!chain.state_line) {
      chain.state_line = true;
      chain.head = revutil::base64_decode(line);
      chain.state_text = line;
      continue;
    }
    if (line[0] == '<' || line[0] == '>') return;
    chain.state_text += line;
  }
}

// The pin layout of a head read with masks of `width` bytes.
struct Pins {
  uint32_t in = 2;
  uint32_t out = 2;
  uint32_t tail = 0;
  uint32_t chunk = 0;
  std::size_t chunk_start = 0;  // P + 12
  bool read = false;
};

bool read_pins(const std::string& head, std::size_t width, Pins& pins) {
  const uint32_t n_in = revutil::u32_at(head, 8);
  const std::size_t out_at = 12 + n_in * width;
  if (head.size() < out_at + 4) return false;
  const uint32_t n_out = revutil::u32_at(head, out_at);
  if (n_out < 1 || n_out > 64) return false;
  const std::size_t p = 16 + (static_cast<std::size_t>(n_in) + n_out) * width;
  if (head.size() < p + 12) return false;
  if (revutil::u32_at(head, p + 4) != 1) return false;
  const uint32_t chunk = revutil::u32_at(head, p);
  if (chunk > kMaxChunk) return false;
  pins.in = n_in;
  pins.out = n_out;
  pins.chunk = chunk;
  pins.tail = revutil::u32_at(head, p + 8);
  pins.chunk_start = p + 12;
  pins.read = true;
  return true;
}

}  // namespace

namespace {

constexpr const char* kCannotWrite = "  cannot write %s\n    Reason: %s.\n";

constexpr const char* kCannotOpen = "  cannot open %s\n";
constexpr const char* kCannotOpenWhy = "  cannot open %s\n    Reason: %s.\n";

// Why a file that is there cannot be read whole, in the words of the "Reason:" line: what no
// reader takes (a folder, a device or a pipe, a file past the size limit), else `otherwise`.
const char* unreadable_file(sysutil::ReadFailure failure, const char* otherwise) {
  switch (failure) {
    case sysutil::ReadFailure::Folder: return "it is a folder";
    case sysutil::ReadFailure::NotRegular: return "it is not a regular file (a device or a pipe)";
    case sysutil::ReadFailure::TooLarge: return "it is larger than the 2 GiB a file is read whole up to";
    default: return otherwise;
  }
}

// Why a list that is there cannot be read whole.
const char* unreadable_list(sysutil::ReadFailure failure) {
  if (failure == sysutil::ReadFailure::NoPermission) return "this user may not read it, so its lines would be lost";
  return unreadable_file(failure, "it could not be read whole, so its lines would be lost");
}

}  // namespace

int learn_plugin(const std::string& chain_path, const std::string& signature,
                 const std::string& program_path) {
  // The chain is read as the other files a run reads are: a regular file alone, of at most the
  // size a file is read whole up to, and never waited on (a pipe, a device or a folder is said
  // as what it is).
  std::string chain_text;
  sysutil::ReadFailure chain_failure = sysutil::ReadFailure::None;
  if (!sysutil::read_file(chain_path, chain_text, chain_failure)) {
    const char* why = unreadable_file(chain_failure, nullptr);
    if (why != nullptr) {
      revutil::say(kCannotOpenWhy, chain_path.c_str(), why);
    } else {
      revutil::say(kCannotOpen, chain_path.c_str());
    }
    return 1;
  }
  Chain chain;
  read_chain(chain_text, signature, chain);
  if (chain.vst_line && !chain.vst_line_read) {
    revutil::say("  could not read the <VST line\n");
    return 1;
  }
  if (!chain.state_line) {
    revutil::say("  %s does not look like an .RfxChain\n", chain_path.c_str());
    return 1;
  }

  const std::string& head = chain.head;
  const uint32_t magic = head.size() < 8 ? 0 : revutil::u32_at(head, 4);
  if (magic != kMagicA && magic != kMagicB) {
    revutil::say("  header magic is %08X, expected FEED5EEE/FEED5EEF - is this one plug-in?\n",
                 magic);
    return 1;
  }
  Pins pins;
  if (head.size() >= 12) {
    const uint32_t n_in = revutil::u32_at(head, 8);
    if (n_in >= 1 && n_in <= 64 && !read_pins(head, 8, pins)) read_pins(head, 4, pins);
  }
  bool default_setting = false;
  if (pins.read) {
    const std::string state = revutil::base64_decode(chain.state_text);
    default_setting = state.size() >= pins.chunk_start + 4 &&
                      state.compare(pins.chunk_start, 4, "FabF") == 0;
  }

  revutil::say("\n  learned from %s\n", chain_path.c_str());
  revutil::say("    display  %s\n    file     %s\n    ident    %s\n", chain.display.c_str(),
               chain.file.c_str(), chain.ident.c_str());
  if (pins.read) {
    revutil::say("    pins     %u in, %u out    tail word %u    chunk %u bytes\n", pins.in,
                 pins.out, pins.tail, pins.chunk);
  } else {
    revutil::say(
        "    pins     could not be read from this header variant (%08X,\n"
        "             %zu bytes) - written as stereo 2 in / 2 out. If this\n"
        "             plug-in then loads with wrong routing, send this\n"
        "             .RfxChain file.\n",
        magic, head.size());
  }

  const std::string list_path = revutil::plugin_list_path(program_path);
  // The list is written whole, as the project is: its earlier lines and the new one go to a
  // private file beside it, renamed onto its name once whole, so that a line the disk does not
  // take whole leaves the list as it was. A list that cannot be read whole is never replaced,
  // so that none of its lines is lost, and a link under its name is neither replaced nor
  // written through.
  std::string text;
  sysutil::ReadFailure failure = sysutil::ReadFailure::None;
  if (!sysutil::read_file(list_path, text, failure) && failure != sysutil::ReadFailure::NotFound) {
    revutil::say(kCannotWrite, list_path.c_str(), unreadable_list(failure));
    return 1;
  }
  if (failure == sysutil::ReadFailure::NotFound) text.clear();
  // Binary, so that the lines end in "\n" on every system, as the list's reader splits them.
  text += revutil::format("%s | %s | %s | %s | %u | %u | %u%s\n", signature.c_str(), chain.display.c_str(),
                          chain.file.c_str(), chain.ident.c_str(), pins.in, pins.out, pins.tail,
                          default_setting ? " | Default Setting" : "");
  platform::ReplacingFile list;
  if (!list.open(list_path) || !list.commit(text)) {
    revutil::say(kCannotWrite, list_path.c_str(), revutil::write_failure_text(list.error(), list_path).c_str());
    return 1;
  }
  revutil::say("\n  appended to %s\n", list_path.c_str());
  revutil::say(
      "  The IDENTITY is now known: this plug-in will be inserted in the\n"
      "  right slot, in the right order, with its bypass state.\n");
  if (default_setting) {
    revutil::say(
        "  Its REAPER state uses a container this build can write, so its\n"
        "  Pro Tools SETTINGS will transfer too, not just the identity.\n");
  } else {
    revutil::say(
        "  Its REAPER state does NOT use a container this build can synthesise,\n"
        "  so SETTINGS will not transfer: it goes in offline and labeled\n"
        "  rather than loading with values that would silently be wrong.\n");
  }
  return 0;
}

}  // namespace revmain
}  // namespace korrin
