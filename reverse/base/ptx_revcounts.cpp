/*
 * Turns a conversion's counters and notes into text that can be compared field by field. Both
 * field_lines overloads go through lines_of, where for_each_field hands over each field and its
 * declared type picks the put overload; containers call put again for their elements. append_item
 * stands apart and builds the prepared texts that are later printed as string fields.
 */
#include "base/ptx_revcounts.h"

#include <cstdio>

#include "base/ptx_revutil_text.h"

namespace korrin::revcounts {

namespace {

void put(std::string& out, std::uint32_t v) { out += std::to_string(v); }
void put(std::string& out, std::int32_t v) { out += std::to_string(v); }
void put(std::string& out, std::uint8_t v) { out += std::to_string(static_cast<unsigned>(v)); }

// Seventeen significant digits let two different finite doubles never print alike; 0.1 comes out
// as 0.10000000000000001.
void put(std::string& out, double v) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.17g", v);
  out += buf;
}

// Quoted, with the quote, the backslash and every control byte escaped, so that a text holding
// a line break or a list separator stays on its line and cannot pass for two items.
void put(std::string& out, const std::string& v) {
  out += '"';
  for (char ch : v) {
    // Where char is signed, bytes from 0x80 up would be negative and pass the c < 0x20 test;
    // unsigned, UTF-8 text goes through unchanged.
    const auto c = static_cast<unsigned char>(ch);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += ch;
    } else if (c == '\n') {
      out += "\\n";
    } else if (c < 0x20 || c == 0x7f) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02x", c);
      out += buf;
    } else {
      out += ch;
    }
  }
  out += '"';
}

template <class A, class B>
void put(std::string& out, const std::pair<A, B>& v) {
  out += '(';
  put(out, v.first);
  out += ", ";
  put(out, v.second);
  out += ')';
}

void put(std::string& out, const RevSavedBy& v) {
  out += '(';
  put(out, v.text);
  out += ", ";
  put(out, v.version);
  out += ", ";
  put(out, v.year);
  out += ')';
}

// Element overloads must be declared above the containers, since lookup for standard types finds
// only earlier ones here.
template <class T>
void put(std::string& out, const std::vector<T>& v) {
  out += '[';
  for (std::size_t i = 0; i < v.size(); ++i) {
    if (i) out += ", ";
    put(out, v[i]);
  }
  out += ']';
}

template <class T>
void put(std::string& out, const std::set<T>& v) {
  out += '{';
  bool first = true;
  for (const T& item : v) {
    if (!first) out += ", ";
    first = false;
    put(out, item);
  }
  out += '}';
}

template <class V>
void put(std::string& out, const std::map<std::string, V>& v) {
  out += '{';
  bool first = true;
  for (const auto& [key, value] : v) {
    if (!first) out += ", ";
    first = false;
    put(out, key);
    out += ": ";
    put(out, value);
  }
  out += '}';
}

template <class Rec>
std::string lines_of(const Rec& rec) {
  std::string out;
  for_each_field(rec, [&out](std::string_view name, const auto& value) {
    out += name;
    out += '=';
    put(out, value);
    out += '\n';
  });
  return out;
}

}  // namespace

// The break precedes the item, so two calls on an empty text with A and B give two indented lines
// after a leading break.
void append_item(std::string& prepared, std::string_view item) {
  prepared += "\n      ";
  prepared += revutil::line_safe_text(item);
}

std::string field_lines(const RevCounts& counts) { return lines_of(counts); }

std::string field_lines(const RevNotes& notes) { return lines_of(notes); }

}  // namespace korrin::revcounts
