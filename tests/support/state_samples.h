// Test support (header only, shared with the state translation benchmark and fuzz target):
// plug-in states built from their layouts, for the state translation's paths. A general
// teacher whose two states share one document; Antares' XML documents and their Pro Tools
// frame; FabFilter's Complete Controls list, FabF container and FFBS document.
#pragma once

#include <bit>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "plugins/ptx_fabf.h"
#include "runtime/ptx_compat.h"

namespace korrin::testing {

inline std::string le32(std::uint32_t v) { return compat::pack_u32_le(v); }
inline std::string be32(std::uint32_t v) { return compat::struct_pack_u32_be(v); }

// n bytes of a fixed pseudo-random sequence of the seed (no run of it repeats another).
inline std::string sample_document(std::size_t n, std::uint32_t seed) {
  std::string s(n, '\0');
  std::uint32_t x = seed;
  for (std::size_t i = 0; i < n; ++i) {
    x = x * 1103515245u + 12345u;
    s[i] = static_cast<char>(x >> 24);
  }
  return s;
}

// A Pro Tools state holding the document: 1, its length less 8, a word that is no entry size,
// four zero bytes, the 12 codes, 36 bytes of its own, the document and the tail.
inline std::string framed_document(std::string_view codes, std::string_view doc,
                                   std::string_view tail = std::string_view("\0\0\0\0", 4)) {
  const std::uint32_t total = static_cast<std::uint32_t>(64 + doc.size() + tail.size());
  return le32(1) + le32(total - 8) + "\xff\xff\xff\xff" + std::string(4, '\0') + std::string(codes) + "XXXX" +
         std::string(32, 'n') + std::string(doc) + std::string(tail);
}

// REAPER's state of the document: its length word, eight bytes of its own, the document.
inline std::string reaper_document(std::string_view doc) {
  return le32(static_cast<std::uint32_t>(doc.size() + 12)) + "REAPERst" + std::string(doc);
}

inline std::string xml_param(std::string_view id, std::string_view value) {
  return "<PARAM id=\"" + std::string(id) + "\" value=\"" + std::string(value) + "\"/>";
}

inline std::string xml_document(std::string_view params) {
  return "<?xml version=\"1.0\"?><SessionChunkData><PluginState>" + std::string(params) +
         "</PluginState></SessionChunkData>";
}

// REAPER's state of an XML document: a few bytes of its own, the document, a zero byte.
inline std::string xml_reaper(std::string_view params) {
  return "RPR" + le32(9) + xml_document(params) + std::string(1, '\0');
}

// Pro Tools' frame of an XML document: 1 at 0, `head_word` at 8, the document's length + 65 at
// 64 (big-endian), the document at `at` (128 as measured), then `tail_word`, "tail" and a zero
// word.
inline std::string xml_frame(std::string_view doc, std::string_view head_word = std::string_view("\0\0\0\0", 4),
                             std::string_view tail_word = std::string_view("\0\0\0\0", 4), std::size_t at = 128) {
  std::string head = le32(1) + std::string(4, '\0') + std::string(head_word);
  head.resize(at, '\0');
  head.replace(64, 4, be32(static_cast<std::uint32_t>(doc.size() + 65)));
  return head + std::string(doc) + std::string(tail_word) + "tail" + std::string(4, '\0');
}

// FabFilter's Complete Controls list of `count` "d_" controls at 0.5, its preset name section
// (a 40-byte name field) and the zero word; codes "FabFFL2pFL2p".
inline std::string fab_list_teacher(std::size_t count) {
  std::string entries;
  for (std::size_t i = 0; i < count; ++i)
    entries += std::string("d_\0\0", 4) + compat::pack_u64_be(std::bit_cast<std::uint64_t>(0.5));
  const std::string section = be32(96) + std::string(4, '\0') + "FabFFL2pFL2p" + "FFPr" + "FabFilter Preset Name" +
                              std::string(11, '\0') + std::string(40, '\0');
  std::string t = le32(1) + le32(0) + be32(0) + std::string(4, '\0') + "FabFFL2pFL2p" +
                  "elckComplete Controls State" + std::string(9, '\0') + "\x01\x01\x01\x01" + entries + section +
                  std::string(4, '\0');
  const std::uint32_t n = static_cast<std::uint32_t>(t.size() - 12);
  t.replace(4, 4, le32(n));
  t.replace(8, 4, be32(n));
  return t;
}

// A FabF container of version 2 (behind eight bytes of REAPER's) with its preset name and values.
inline std::string fab_container(const std::vector<float>& values, std::string_view name) {
  std::string c = "REAPERhd" + std::string("FabF") + le32(2) + le32(static_cast<std::uint32_t>(name.size())) +
                  std::string(name) + le32(0) + le32(static_cast<std::uint32_t>(values.size()));
  for (float v : values) c += le32(std::bit_cast<std::uint32_t>(v));
  return c;
}

// An FFBS document of product "FL2p" with two values, the preset "Warm" and one CuSV entry;
// without its FFEx section when `ffex` is false.
inline std::string ffbs_document(float a, float b, bool ffex = true) {
  fabf::FfbsDoc d;
  d.values = le32(std::bit_cast<std::uint32_t>(a)) + le32(std::bit_cast<std::uint32_t>(b));
  d.count = 2;
  d.preset_name = "Warm";
  d.entries = {{"k", "v"}};
  std::string doc = fabf::write_ffbs(d, "FL2p");
  if (!ffex) doc.resize(doc.size() - 12);
  return doc;
}

}  // namespace korrin::testing
