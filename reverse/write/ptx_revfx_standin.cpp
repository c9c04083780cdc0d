#include "write/ptx_revfx_standin.h"

#include <cstdio>
#include <cstring>

namespace korrin::revfx::standin {

std::string lowercase(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c >= 'A' && c <= 'Z') {
      out += static_cast<char>(c - 'A' + 'a');
    } else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
      out += c;
    }
  }
  return out;
}

std::string strip_paren_suffixes(std::string_view text) {
  while (!text.empty() && text.back() == ')') {
    const std::size_t at = text.rfind(" (");
    if (at == std::string_view::npos) break;
    text = text.substr(0, at);
  }
  return std::string(text);
}

std::string strip_paren_suffix(std::string_view text) {
  const std::size_t at = text.rfind(" (");
  return std::string(at == std::string_view::npos ? text : text.substr(0, at));
}

std::string program_folder(std::string_view program_path) {
  const std::size_t at = program_path.find_last_of("/\\");
  return at == std::string_view::npos ? std::string(".") : std::string(program_path.substr(0, at));
}

std::string plugin_list_path(std::string_view program_path) {
  return program_folder(program_path) + "/morvent-plugins.txt";
}

std::string guid_text(std::uint32_t n) {
  const std::uint32_t b = n * 0x9E3779B1u - 0x61C88647u;
  const std::uint32_t c = b * 0x85EBCA77u;
  const std::uint32_t d = b * 0x218A205Bu;
  const std::uint32_t e = b * 0x9C6B79B5u;
  char text[48];
  std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%04X-%04X%08X}", b, c >> 16, c & 0xFFFFu,
                d >> 16, d & 0xFFFFu, e);
  return text;
}

std::string quote_rpp(std::string_view text) {
  char quote = '"';
  if (text.find('"') == std::string_view::npos) {
    quote = '"';
  } else if (text.find('\'') == std::string_view::npos) {
    quote = '\'';
  } else if (text.find('`') == std::string_view::npos) {
    quote = '`';
  }
  std::string out(1, quote);
  for (char c : text) {
    if (c == quote) {
      out += '_';
    } else if (c == '\t' || c == '\n' || c == '\r') {
      out += ' ';
    } else {
      out += c;
    }
  }
  out += quote;
  return out;
}

void append_f64_le(std::string& bytes, double value) {
  std::uint64_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  for (int i = 0; i < 8; ++i) bytes += static_cast<char>((bits >> (8 * i)) & 0xFF);
}

}  // namespace korrin::revfx::standin
