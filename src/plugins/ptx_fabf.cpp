/*
 * Parses and builds the state documents' byte layouts, and repairs text that is not well-formed
 * UTF-8. The readers carry a 64-bit position forward: read_string returns the position after its
 * string, and the next field is taken from there. A range is checked, mostly through fits, before
 * its bytes are used, and a failed check ends the read with a Refuse. write_ffbs lays the fields
 * out in the order read_ffbs takes them, and write_state wraps such a document in its outer
 * header.
 */
#include "plugins/ptx_fabf.h"

namespace korrin {
namespace fabf {
namespace {

// Bounds the number of values in read_container as well as the length of a string.
constexpr std::uint64_t kMaxString = 4095;
// The length is given because the bytes include zeros; without it the view would end after the
// fifth byte.
const std::string_view kFixed("\xff\xff\xff\xff\x01\x00\x00\x00", 8);

// Whether `count` bytes lie at the position.
bool fits(std::string_view b, std::uint64_t position, std::uint64_t count) {
  // Subtracting after the first test, instead of adding position and count, keeps a huge count
  // from wrapping round to a small sum.
  return position <= b.size() && b.size() - position >= count;
}

std::uint32_t word(std::string_view b, std::uint64_t position) {
  return compat::struct_unpack_u32_le(b, position);
}

void put_string(Bytes& out, std::string_view s) {
  out += compat::struct_pack_u32_le(static_cast<std::int64_t>(s.size()));
  out += s;
}

}  // namespace

// A length of 5 at position 20 yields bytes 24 to 28 and the next position 29; an empty string
// just moves on by 4.
std::pair<Bytes, std::uint64_t> read_string(std::string_view b, std::uint64_t position) {
  refuse_unless(fits(b, position, 4), "a string's length lies past the document's end");
  const std::uint64_t length = word(b, position);
  if (length > kMaxString || !fits(b, position + 4, length)) {
    throw Refuse{"a string of " + compat::str_u64(length) + " bytes runs past the document's end"};
  }
  return {Bytes(b.substr(position + 4, length)), position + 4 + length};
}

FfbsDoc read_ffbs(std::string_view b, std::string_view product_code) {
  // Twelve bytes are the least that hold the tag, the version and the count, so the two words read
  // next need no check of their own.
  refuse_unless(b.starts_with("FFBS") && b.size() > 11, "the state does not begin with FFBS");
  const std::uint32_t version = word(b, 4);
  refuse_unless(version == 1, "FFBS version " + compat::str_u32(version) + ", not 1");
  FfbsDoc doc;
  doc.count = word(b, 8);
  // The count is held in 64 bits, so even the largest 32-bit one cannot wrap here. With 3 values
  // the product code is at 24, the word 3 at 28 and the preset name at 32.
  const std::uint64_t code_at = 12 + 4 * doc.count;
  refuse_unless(fits(b, code_at, 8) && b.substr(code_at, 4) == product_code,
                "the plug-in code after the " + compat::str_u64(doc.count) + " values is not " +
                    compat::repr_bytes(product_code));
  refuse_unless(word(b, code_at + 4) == 3, "the number after the plug-in code is not 3");
  auto [preset, after_preset] = read_string(b, code_at + 8);
  doc.preset_name = std::move(preset);
  refuse_unless(fits(b, after_preset, 8) && b.substr(after_preset, 8) == kFixed,
                "the eight bytes after the preset name are not ff ff ff ff 01 00 00 00");
  auto [instance, e] = read_string(b, after_preset + 8);
  doc.instance_name = std::move(instance);
  // From e on: a word of 0 or 1, the tag at e + 4, a 1 at e + 8, the entry count at e + 12 and the
  // first entry at e + 16.
  refuse_unless(fits(b, e, 12) && word(b, e) <= 1 && b.substr(e + 4, 4) == "CuSV" && word(b, e + 8) == 1,
                "no CuSV section after the instance name");
  doc.cusv_word = word(b, e);
  // A document that ends right after "CuSV" and its 1 has no count of entries.
  refuse_unless(fits(b, e + 12, 4), "the CuSV list's count lies past the document's end");
  const std::uint64_t m = word(b, e + 12);
  std::uint64_t pos = e + 16;
  // Each entry takes at least 8 bytes, so a count past the bytes stops at the first string.
  for (std::uint64_t i = 0; i < m; ++i) {
    auto [key, after_key] = read_string(b, pos);
    auto [value, after_value] = read_string(b, after_key);
    doc.entries.emplace_back(std::move(key), std::move(value));
    pos = after_value;
  }
  // A document may end exactly after the list, which leaves has_ffex false. Otherwise exactly 12
  // bytes must remain, so trailing bytes after the section are refused too.
  if (pos < b.size()) {
    const std::string_view rest = b.substr(pos);
    refuse_unless(rest.size() == 12 && rest.starts_with("FFEx") && word(rest, 4) == 1,
                  "after the CuSV list: " + compat::repr_bytes(rest.substr(0, 16)) + ", not an FFEx section");
    doc.has_ffex = true;
    doc.ffex_word = word(rest, 8);
  }
  // In bounds, since the product code was already found right behind these bytes.
  doc.values = Bytes(b.substr(12, 4 * doc.count));
  return doc;
}

Bytes write_ffbs(const FfbsDoc& doc, std::string_view product_code) {
  // A count past the signed range is out of the packer's range too.
  const auto count = doc.count > static_cast<std::uint64_t>(INT64_MAX) ? std::int64_t{-1}
                                                                         : static_cast<std::int64_t>(doc.count);
  // 64 is the sum of the fixed parts with a four-byte product code: 20 up to the word 3, 16 for
  // two string lengths and the fixed bytes, 16 for the CuSV head and 12 for FFEx.
  std::size_t size = 64 + doc.values.size() + doc.preset_name.size() + doc.instance_name.size();
  for (const auto& [key, value] : doc.entries) size += 8 + key.size() + value.size();
  Bytes out;
  out.reserve(size);
  out += "FFBS";
  out += compat::pack_u32_le(1);
  // Taken from the record and not from the size of values: a caller that changes values must keep
  // count at a quarter of their bytes, or read_ffbs will look for the product code in the wrong
  // place.
  out += compat::struct_pack_u32_le(count);
  out += doc.values;
  out += product_code;
  out += compat::pack_u32_le(3);
  put_string(out, doc.preset_name);
  out += kFixed;
  put_string(out, doc.instance_name);
  out += compat::pack_u32_le(doc.cusv_word);
  out += "CuSV";
  out += compat::pack_u32_le(1);
  out += compat::struct_pack_u32_le(static_cast<std::int64_t>(doc.entries.size()));
  for (const auto& [key, value] : doc.entries) {
    put_string(out, key);
    put_string(out, value);
  }
  out += "FFEx";
  out += compat::pack_u32_le(1);
  out += compat::pack_u32_le(doc.has_ffex ? doc.ffex_word : 0);
  return out;
}

std::vector<std::uint32_t> read_container(std::string_view state) {
  // Only the first occurrence is tried; when its version is not 2 the state is refused without
  // searching further.
  const std::size_t at = state.find("FabF");
  // A "FabF" in the last bytes has no version word: that is no container either.
  refuse_unless(at != std::string_view::npos && fits(state, at + 4, 4) && word(state, at + 4) == 2,
                "no FabF container of version 2 in the state");
  const std::uint64_t after_name = read_string(state, at + 8).second;
  refuse_unless(fits(state, after_name, 8) && word(state, after_name) == 0, "the word after the preset name is not 0");
  const std::uint64_t count = word(state, after_name + 4);
  // The upper bound also keeps the reserve below small, at most 4095 words.
  refuse_unless(count >= 1 && count <= kMaxString && fits(state, after_name + 8, 4 * count),
                "the container's count of values runs past its end");
  std::vector<std::uint32_t> values;
  values.reserve(count);
  for (std::uint64_t k = 0; k < count; ++k) values.push_back(word(state, after_name + 8 + 4 * k));
  return values;
}

Bytes write_state(std::string_view ffbs, std::string_view type_code, std::string_view product_code) {
  Bytes head;
  head.reserve(52 + ffbs.size());
  head += "FabF";
  head += product_code;
  head += type_code;
  head += "FFPs";
  head += "FabFilter Plugin State";
  // With four-byte codes the head is 38 bytes here and gets 10 zeros. Past 48, resize would cut
  // the text instead of padding it.
  if (head.size() > 48) compat::crash("ValueError: negative count");
  head.resize(48, '\0');
  head += ffbs;
  // Built with an explicit length, since a literal of zero bytes would append nothing.
  head += std::string(4, '\0');
  // The 4 stands for the flags word written before the head. A document of 100 bytes makes a head
  // of 152 and b 156, in a state of 168 bytes.
  const std::uint64_t b = head.size() + 4;
  const Bytes size_word = compat::struct_pack_u32_le(static_cast<std::int64_t>(b));
  Bytes out;
  out.reserve(16 + head.size());
  out += compat::pack_u32_le(1);
  out += size_word;
  out += compat::struct_pack_u32_be(b);
  out += std::string(4, '\0');
  out += head;
  return out;
}

}  // namespace fabf

namespace plugstate {
namespace {

// Whether the bytes decode as UTF-8 and encode back to themselves.
bool round_trips(std::string_view text) {
  return compat::utf8_encode(compat::utf8_decode(text)) == text;
}

}  // namespace

// Tries a whole character at each lead byte and falls back to replacing one byte. "a" followed by
// E2 82 gives "a" and two U+FFFD, as E2 needs three bytes and 82 cannot lead.
std::string utf8_repair(std::string_view text) {
  if (round_trips(text)) return std::string(text);
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    if (lead < 0x80) {
      out += text[i++];
      continue;
    }
    // C0, C1 and anything above F4 never begin a well-formed character, and 80 to BF only continue
    // one.
    if (lead >= 0xC2 && lead <= 0xF4) {
      const std::size_t n = lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
      // The length test comes first because substr would return a shorter piece at the end of the
      // text. The round trip then rejects bad continuation bytes.
      if (text.size() - i >= n && round_trips(text.substr(i, n))) {
        out += text.substr(i, n);
        i += n;
        continue;
      }
    }
    out += "\xEF\xBF\xBD";
    ++i;
  }
  return out;
}

}  // namespace plugstate
}  // namespace korrin
