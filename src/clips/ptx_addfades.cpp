// Module addfades: the fade record, the request grammar and the step's frame with its search
// for every written fade in OUT read afresh. The readers of rows, files and clip measures are in
// ptx_addfades_rows.cpp, the placement in ptx_addfades_place.cpp.
#include "clips/ptx_addfades.h"

#include <cstddef>
#include <string>

namespace korrin {

namespace {

// Turns fade requests into records in a session and proves the result by reading it back. Request
// texts are first parsed into FadeSpec values, which write_fades places in the tree, filling a
// FadeWriteResult that the later check reads. pack_fade and read_fade_record are the two
// directions of one byte layout, so a change to the offsets or tail sizes must reach both, as well
// as found_again, which decodes the same head by itself. The check joins two lists in the reread
// tree: a row in a lane carries a number, and that number is the index of its fade in the list of
// records.
constexpr const char* kStep = "addfades";

constexpr const char* kBadShape = "a SHAPE is ep, eg or none, then up to two TYPE.VALUE: ";
constexpr const char* kBadField = "a shape field is TYPE.VALUE (or s): ";
constexpr const char* kBadFade =
    "a FADE is in@START+LENGTH, out@END-LENGTH or x@SPLICE-PRE+POST: ";
constexpr const char* kNoneSingle =
    "slope none is a crossfade's only (no fade in or fade out Pro Tools wrote holds it): ";
constexpr const char* kCannotPack = "a fade of %s samples (%s before its place) cannot be written";
constexpr const char* kLaneNoRun =
    "addfades: IndexError: list index out of range (a 0x1052 with no raw run)";
constexpr const char* kLaneShort =
    "addfades: struct.error: a 0x1052's run is too short for its name's length";
constexpr const char* kRowNoRun =
    "addfades: IndexError: list index out of range (a 0x104f with no raw run)";
constexpr const char* kRowNoNumber = "addfades: struct.error: a 0x104f row too short for its number";
constexpr const char* kRowNoKind =
    "addfades: IndexError: index out of range (a 0x104f row too short for its kind byte)";
constexpr const char* kNotFound = "addfades: OUT, read afresh: fade %s is not where it was written";

// How these ids nest, as the readers below walk them: 0x262f records lie directly in a top-level
// 0x2630. Lanes (0x1052) lie in a top-level 0x1054, and each holds 0x1050 rows whose 0x104f bodies
// carry the run with number, position and kind.
constexpr std::int32_t kFadeList = 0x2630;
constexpr std::int32_t kFadeBlock = 0x262f;
constexpr std::int32_t kLaneList = 0x1054;
constexpr std::int32_t kLane = 0x1052;
constexpr std::int32_t kRow = 0x1050;
constexpr std::int32_t kRowBody = 0x104f;

// Record layout: five zero bytes, the widths, two zero bytes, then pre and total.
constexpr std::size_t kWidthsAt = 5;
// Five zeros, one widths byte and two zeros make 8, so the pre value starts here and total follows
// it without a gap.
constexpr std::size_t kValuesAt = 8;
// Tail sizes count from the kind byte. A crossfade has kind and slope (2), 10 zeros, a 3-byte
// shape field, 4 zeros and a second field: 22. A fade out stops after the first field: 15. A fade
// in has 2, then 4 zeros and two fields: 12.
constexpr std::size_t kCrossTail = 22;
constexpr std::size_t kOutTail = 15;
constexpr std::size_t kInTail = 12;

// Row run: the number at 2, the position at 7 to 14, the kind at 15.
constexpr std::size_t kRowNumberAt = 2;
constexpr std::size_t kRowPositionAt = 7;
constexpr std::size_t kRowKindAt = 15;
// Rows of other kinds are skipped when a written fade is looked up, even if their number is the
// same.
constexpr std::uint32_t kFadeRowKind = 1;

// Does no bounds check of its own: the caller must already know that the text reaches to the end
// offset, which is why the size tests stand first in each condition of read_fade_record.
bool zero_span(std::string_view bytes, std::size_t from, std::size_t to) {
  for (std::size_t i = from; i < to; ++i)
    if (bytes[i] != '\0') return false;
  return true;
}

std::uint8_t byte_of(std::string_view bytes, std::size_t at) {
  return static_cast<std::uint8_t>(bytes[at]);
}

// Little-endian two's complement: bytes fe ff give 0xfffe, which is 65534 - 65536 = -2. Needs two
// bytes from the offset on.
std::int32_t signed16_at(std::string_view bytes, std::size_t at) {
  const std::uint32_t v = byte_of(bytes, at) | (static_cast<std::uint32_t>(byte_of(bytes, at + 1)) << 8);
  return v >= 0x8000 ? static_cast<std::int32_t>(v) - 0x10000 : static_cast<std::int32_t>(v);
}

// The fewest little-endian bytes that hold the value (none for 0).
Bytes fewest_bytes(std::uint64_t v) {
  Bytes out;
  for (; v != 0; v >>= 8) out += static_cast<char>(v & 0xff);
  return out;
}

// Three bytes: the type, then the low 16 bits of the value, so that -2 is stored as 0xfffe and
// signed16_at gets it back.
Bytes shape_field(std::int32_t type, std::int32_t value) {
  return pack_byte_u16le(static_cast<std::uint8_t>(type & 0xff),
                         static_cast<std::uint16_t>(static_cast<std::uint32_t>(value) & 0xffff));
}

// Empty text is refused here because digits_at_most would take it as 0.
bool all_digits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

// A decimal digit text at most the limit; leading zeros allowed, any length.
bool digits_at_most(std::string_view digits, std::uint32_t limit, std::uint32_t& out) {
  // The limit is tested after each digit, so the sum stops growing as soon as it is too large and
  // a very long text can't overflow it.
  std::uint64_t v = 0;
  for (char c : digits) {
    v = v * 10 + static_cast<std::uint64_t>(c - '0');
    if (v > limit) return false;
  }
  out = static_cast<std::uint32_t>(v);
  return true;
}

// One TYPE.VALUE piece, or "s".
bool read_shape_field(std::string_view piece, std::int32_t& type, std::int32_t& value) {
  // The short form "s" stands for the same field as "1.0".
  if (piece == "s") {
    type = 1;
    value = 0;
    return true;
  }
  const std::size_t dot = piece.find('.');
  if (dot == std::string_view::npos) return false;
  const std::string_view type_text = piece.substr(0, dot);
  std::string_view value_text = piece.substr(dot + 1);
  // One minus is taken off before the digit test, so "2.-5" gives type 2 and value -5 while
  // "2.--5" fails. The limit then depends on the sign, which gives the full signed 16-bit range,
  // -32768 to 32767.
  const bool negative = !value_text.empty() && value_text.front() == '-';
  if (negative) value_text.remove_prefix(1);
  std::uint32_t t = 0;
  std::uint32_t v = 0;
  if (!all_digits(type_text) || !digits_at_most(type_text, 255, t)) return false;
  if (!all_digits(value_text) || !digits_at_most(value_text, negative ? 32768 : 32767, v))
    return false;
  type = static_cast<std::int32_t>(t);
  value = negative ? -static_cast<std::int32_t>(v) : static_cast<std::int32_t>(v);
  return true;
}

// All the pieces must be integers.
bool read_integers(const std::vector<std::string>& pieces, std::vector<BigInt>& out) {
  // Appends in order and stops at the first piece that fails, so the output may be partly filled
  // on false. Callers pass an empty list and check the number of pieces first, since they index
  // the result directly.
  for (const std::string& piece : pieces) {
    BigInt v;
    if (!bigint_from_text(piece, v)) return false;
    out.push_back(v);
  }
  return true;
}

// ---------------------------------------------------------------------------------------------
// OUT read afresh.

struct FreshRow {
  std::uint32_t kind = 0;
  std::uint32_t number = 0;
  BigInt position;
};

struct FreshLane {
  Bytes name;  // printable: bytes outside 0x20 to 0x7e shown as '.'
  std::vector<FreshRow> rows;
};

// Only the block's own raw runs are joined; child blocks between them are left out, so a record
// split around a child still reads as one string.
Bytes joined_runs(const Node& block) {
  Bytes out;
  for (const Node* part : block.parts)
    if (!part->is_block()) out += part->data;
  return out;
}

// The session's fade records in order (their bytes are joined only for the fades looked up).
std::vector<const Node*> fresh_records(const Tree& back) {
  // The index in this list matters: found_again uses a fade's number as its subscript, so skipping
  // or reordering a record would shift all the later ones.
  std::vector<const Node*> out;
  for (const Node* top : back.parts) {
    if (!top->is_block() || top->ctype != kFadeList) continue;
    for (const Node* part : top->parts)
      if (part->is_block() && part->ctype == kFadeBlock) out.push_back(part);
  }
  return out;
}

// The row body's first run, checked to hold a row's number and kind.
std::string_view fresh_row_run(const Node& body) {
  const Node* first = nullptr;
  for (const Node* part : body.parts)
    if (!part->is_block()) {
      first = part;
      break;
    }
  if (first == nullptr) compat::refuse_unless(false, kRowNoRun);
  const std::string_view run = first->data;
  // The checks go from the lower offset to the higher, which decides the message: a run of 5 bytes
  // lacks its number, one of 6 to 15 bytes lacks its kind.
  if (run.size() < kRowNumberAt + 4) compat::refuse_unless(false, kRowNoNumber);
  if (run.size() <= kRowKindAt) compat::refuse_unless(false, kRowNoKind);
  return run;
}

FreshRow fresh_row(const Node& body) {
  const std::string_view run = fresh_row_run(body);
  FreshRow row;
  row.kind = byte_of(run, kRowKindAt);
  row.number = compat::read_u32_le(run.data() + kRowNumberAt);
  // The 8 position bytes end at offset 14, just before the kind byte, so the length check made for
  // the kind covers them too.
  row.position = BigInt::from_bytes_le(run.substr(kRowPositionAt, 8));
  return row;
}

// The lanes of that name with their rows; the rows of every other lane are checked alike
// (a row without its number or kind refuses the step wherever it stands) but not kept.
std::vector<FreshLane> fresh_lanes(const Tree& back, std::string_view lane_name) {
  std::vector<FreshLane> out;
  for (const Node* top : back.parts) {
    if (!top->is_block() || top->ctype != kLaneList) continue;
    for (const Node* lane : ptxtree::children_with_id(*top, kLane)) {
      const std::vector<Node*> runs = ptxtree::runs_of(*lane);
      if (runs.empty()) compat::refuse_unless(false, kLaneNoRun);
      const auto& run = runs.front()->data;
      if (run.size() < 4) compat::refuse_unless(false, kLaneShort);
      // Widened to 64 bits so that adding 4 to a length near the 32-bit maximum can't wrap round.
      const std::uint64_t length = compat::read_u32_le(run.data());
      FreshLane fresh;
      for (char c : compat::slice(run, 4, 4 + length))
        fresh.name += (c >= 0x20 && c <= 0x7e) ? c : '.';
      // The comparison is with the printable form of the name, built just above, and must come
      // before the rows because it decides whether they are stored or only checked.
      const bool kept = fresh.name == lane_name;
      for (const Node* row : lane->parts) {
        if (!row->is_block() || row->ctype != kRow) continue;
        for (const Node* body : row->parts) {
          if (!body->is_block() || body->ctype != kRowBody) continue;
          if (kept)
            fresh.rows.push_back(fresh_row(*body));
          else
            fresh_row_run(*body);
        }
      }
      if (kept) out.push_back(std::move(fresh));
    }
  }
  return out;
}

// Whether the fade's record and its row are where the step wrote them.
bool found_again(const WrittenFade& fade, const std::vector<const Node*>& records,
                 const std::vector<const FreshLane*>& lanes) {
  // Looks the fade up twice, first as a record by its number, then as a row in its lane. The row
  // is searched for only if pre, total, kind and slope of the record agree.
  if (fade.number >= records.size()) return false;
  const Bytes record = joined_runs(*records[fade.number]);
  // At least one byte past the head is needed, so the widths byte can be read and the first substr
  // below starts inside the record.
  if (record.size() <= kValuesAt) return false;
  const std::size_t p = byte_of(record, kWidthsAt) & 0x0f;
  const std::size_t t = byte_of(record, kWidthsAt) >> 4;
  const std::string_view view(record);
  const std::string_view pre = view.substr(kValuesAt, p);
  // The widths may promise more bytes than the record has. Capping the start keeps substr from
  // throwing; the text then comes out short or empty and is left to the comparisons.
  const std::string_view total = view.substr(std::min(view.size(), kValuesAt + p), t);
  const std::string_view rest = view.substr(std::min(view.size(), kValuesAt + p + t));
  if (!(BigInt::from_bytes_le(pre) == fade.pre) || !(BigInt::from_bytes_le(total) == fade.total))
    return false;
  // Kind and slope as two hex digits each, compared with the start of the tail's hex. A tail of
  // fewer than two bytes can't match.
  const std::string head = compat::format("%02lx%02lx", fade.kind, fade.slope);
  if (compat::hex(rest).compare(0, head.size(), head) != 0) return false;
  if (fade.lane >= lanes.size() || lanes[fade.lane]->rows.empty()) return false;
  // Exactly one row must match in kind, number and position; a duplicate fails the check just as a
  // missing row does.
  std::size_t hits = 0;
  for (const FreshRow& row : lanes[fade.lane]->rows)
    if (row.kind == kFadeRowKind && row.number == fade.number && row.position == fade.place) ++hits;
  return hits == 1;
}

void check_afresh(const Tree& back, std::string_view lane_name, const FadeWriteResult& result) {
  const std::vector<const Node*> records = fresh_records(back);
  const std::vector<FreshLane> lanes = fresh_lanes(back, lane_name);
  // Points into the list above, which must stay unchanged while these are in use. A fade's lane
  // number counts only lanes of the requested name, in file order.
  std::vector<const FreshLane*> matched;
  for (const FreshLane& lane : lanes) matched.push_back(&lane);
  for (const WrittenFade& fade : result.written)
    if (!found_again(fade, records, matched))
      compat::refuse_unless(false, compat::format(kNotFound, compat::str_u64(fade.number)));
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The fade record.

bool read_fade_record(std::string_view record, SessionFade& out) {
  // The smallest size that can pass: 8 bytes of head plus kind and slope, with both widths 0. The
  // fields are filled while checking goes on, so a caller must ignore them when the result is
  // false.
  if (record.size() < 10) return false;
  if (!zero_span(record, 0, kWidthsAt) || !zero_span(record, kWidthsAt + 1, kValuesAt)) return false;
  // The low half of the widths byte is the length of pre, the high half that of total. With 0x21,
  // pre takes 1 byte at 8, total 2 bytes at 9, and the tail starts at 11.
  const std::size_t p = byte_of(record, kWidthsAt) & 0x0f;
  const std::size_t t = byte_of(record, kWidthsAt) >> 4;
  const std::size_t tail_at = kValuesAt + p + t;
  const std::string_view tail = tail_at < record.size() ? record.substr(tail_at) : std::string_view();
  // A tail of two bytes also proves that pre and total lie wholly inside the record, so the substr
  // calls below can't run past its end.
  if (tail.size() < 2) return false;
  out.pre = BigInt::from_bytes_le(record.substr(kValuesAt, p));
  out.total = BigInt::from_bytes_le(record.substr(kValuesAt + p, t));
  out.kind = byte_of(tail, 0);
  out.slope = byte_of(tail, 1);
  switch (out.kind) {
    case kFadeIn:
      if (tail.size() != kInTail || !zero_span(tail, 2, 6)) return false;
      // In a fade in the second field comes before the first, the reverse of a crossfade;
      // pack_fade writes them in the same order.
      out.type2 = byte_of(tail, 6);
      out.value2 = signed16_at(tail, 7);
      out.type1 = byte_of(tail, 9);
      out.value1 = signed16_at(tail, 10);
      return true;
    case kFadeOut:
      if (tail.size() != kOutTail || !zero_span(tail, 2, 12)) return false;
      out.type1 = byte_of(tail, 12);
      out.value1 = signed16_at(tail, 13);
      // A fade out stores one field only, so the second is cleared rather than left with what the
      // caller had there.
      out.type2 = 0;
      out.value2 = 0;
      return true;
    case kFadeCross:
      if (tail.size() != kCrossTail || !zero_span(tail, 2, 12) || !zero_span(tail, 15, 19))
        return false;
      out.type1 = byte_of(tail, 12);
      out.value1 = signed16_at(tail, 13);
      out.type2 = byte_of(tail, 19);
      out.value2 = signed16_at(tail, 20);
      return true;
    default:
      return false;
  }
}

namespace addfades {

Bytes pack_fade(std::uint32_t kind, std::uint32_t slope, const BigInt& pre, const BigInt& total,
                std::int32_t type1, std::int32_t value1, std::int32_t type2, std::int32_t value2) {
  std::uint64_t t = 0;
  std::uint64_t p = 0;
  // Total must be 1 to 0xffffffff and pre 0 to total. Each then needs at most 4 bytes, so both
  // lengths fit in their half of the widths byte.
  const bool fits = total.sign == 0 && total.to_u64(t) && t > 0 && t <= 0xffffffffu &&
                    pre.sign == 0 && pre.to_u64(p) && p <= t;
  if (!fits)
    compat::refuse_unless(false,
                          compat::format(kCannotPack, total.to_decimal(), pre.to_decimal()));
  // A pre of 0 takes no bytes at all. For pre 0 and total 300 the widths byte is 0x20 and the
  // values are just 2c 01.
  const Bytes pre_bytes = fewest_bytes(p);
  const Bytes total_bytes = fewest_bytes(t);
  Bytes out(kWidthsAt, '\0');
  out += static_cast<char>((total_bytes.size() << 4) | pre_bytes.size());
  out += Bytes(2, '\0');
  out += pre_bytes;
  out += total_bytes;
  out += static_cast<char>(kind & 0xff);
  out += static_cast<char>(slope & 0xff);
  if (kind == kFadeIn) {
    out += Bytes(4, '\0') + shape_field(type2, value2) + shape_field(type1, value1);
  } else if (kind == kFadeOut) {
    out += Bytes(10, '\0') + shape_field(type1, value1);
  } else {
    out += Bytes(10, '\0') + shape_field(type1, value1) + Bytes(4, '\0') +
           shape_field(type2, value2);
  }
  return out;
}

bool plain_ascii_name(std::string_view name) {
  // Holds whether char is signed or not: a byte from 0x80 up is either negative and below 0x20, or
  // above 0x7e. An empty name passes.
  for (char c : name)
    if (c < 0x20 || c > 0x7e) return false;
  return true;
}

}  // namespace addfades

// ---------------------------------------------------------------------------------------------
// Requests.

FadeSpec parse_fade_spec(std::string_view request) {
  // Splits at the first colon; without one the shape is plain "ep". The shape is checked before
  // the fade, so a request wrong in both parts is refused for its shape.
  const std::size_t colon = request.find(':');
  const std::string_view fade = request.substr(0, colon);
  const std::string_view shape =
      colon == std::string_view::npos ? std::string_view("ep") : request.substr(colon + 1);

  const std::vector<std::string> pieces = str_split(shape, ',');
  const std::string& slope_text = pieces.front();
  if (!(slope_text == "ep" || slope_text == "eg" || slope_text == "none") || pieces.size() > 3)
    compat::refuse_unless(false, kBadShape + compat::repr_str(shape));
  FadeSpec spec;
  std::int32_t types[2] = {0, 0};
  std::int32_t values[2] = {0, 0};
  // The limit of three pieces tested above keeps the index within the two-element arrays. With no
  // field given, both stay 0.0.
  for (std::size_t i = 1; i < pieces.size(); ++i)
    if (!read_shape_field(pieces[i], types[i - 1], values[i - 1]))
      compat::refuse_unless(false, kBadField + compat::repr_str(pieces[i]));
  // A single field serves both sides: "eg,2.-5" gives type 2 and value -5 twice.
  if (pieces.size() == 2) {
    types[1] = types[0];
    values[1] = values[0];
  }
  spec.type1 = types[0];
  spec.value1 = values[0];
  spec.type2 = types[1];
  spec.value2 = values[1];
  spec.slope = slope_text == "ep" ? kSlopeEqualPower : slope_text == "eg" ? kSlopeEqualGain : kSlopeNone;

  const std::size_t at = fade.find('@');
  const std::string_view kind = fade.substr(0, at);
  const std::string_view rest = at == std::string_view::npos ? std::string_view() : fade.substr(at + 1);
  const std::string bad_fade = kBadFade + compat::repr_str(request);
  if (at == std::string_view::npos || !(kind == "in" || kind == "out" || kind == "x"))
    compat::refuse_unless(false, bad_fade);
  if (spec.slope == kSlopeNone && kind != "x")
    compat::refuse_unless(false, kNoneSingle + compat::repr_str(request));

  std::vector<BigInt> numbers;
  // A fade in has nothing before its place: "in@1000+500" gives place 1000, pre 0 and total 500.
  if (kind == "in") {
    const std::vector<std::string> parts = str_split(rest, '+');
    if (parts.size() != 2 || !read_integers(parts, numbers)) compat::refuse_unless(false, bad_fade);
    spec.kind = kFadeIn;
    spec.place = numbers[0];
    spec.pre = BigInt();
    spec.total = numbers[1];
  } else if (kind == "out") {
    // The minus sign is the separator, so a negative number makes a third part and is refused.
    // "out@9000-500" gives place 9000 with pre and total both 500, as the whole fade lies before
    // its end.
    const std::vector<std::string> parts = str_split(rest, '-');
    if (parts.size() != 2 || !read_integers(parts, numbers)) compat::refuse_unless(false, bad_fade);
    spec.kind = kFadeOut;
    spec.place = numbers[0];
    spec.pre = numbers[1];
    spec.total = numbers[1];
  } else {
    const std::vector<std::string> parts = str_split(rest, '-');
    if (parts.size() != 2) compat::refuse_unless(false, bad_fade);
    std::vector<std::string> all = str_split(parts[1], '+');
    if (all.size() != 2) compat::refuse_unless(false, bad_fade);
    // Puts the splice back in front, so the numbers come out as splice, pre, post.
    // "x@9000-200+300" gives place 9000, pre 200 and total 500.
    all.insert(all.begin(), parts[0]);
    if (!read_integers(all, numbers)) compat::refuse_unless(false, bad_fade);
    spec.kind = kFadeCross;
    spec.place = numbers[0];
    spec.pre = numbers[1];
    spec.total = numbers[1] + numbers[2];
  }
  return spec;
}

// ---------------------------------------------------------------------------------------------
// The step.

namespace addfades {

Bytes run(const Bytes& in, std::string_view lane_name, const std::vector<std::string>& requests) {
  std::vector<FadeSpec> specs;
  specs.reserve(requests.size());
  // All requests are parsed before the session is touched, so one malformed request refuses the
  // whole step before any fade is placed.
  for (const std::string& request : requests) specs.push_back(parse_fade_spec(request));
  // Shared by both callbacks through reference capture: the edit fills it and the check reads it,
  // so the edit has to run first.
  FadeWriteResult result;
  return ptxtree::edit_step(
      in, kStep,
      [&](Tree& tree) {
        write_fades(tree, lane_name, specs, result);
        return result.blocks_added;
      },
      [&](const Tree& back) { check_afresh(back, lane_name, result); });
}

}  // namespace addfades
}  // namespace korrin
