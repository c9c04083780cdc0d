// Module parttext: reading and writing PART texts, and the checks of a held clip against one.
#include "clips/ptx_parttext.h"

#include <cmath>
#include <cstring>

#include "session/ptx_cliplist.h"
#include "session/ptx_ptxtree.h"

namespace korrin {

namespace {

// Takes a PART text apart, writes one from a clip's values, and compares a clip held in the
// session with what was read. parse_part cuts the text from the outside in; it returns name,
// start, length and positions, and puts stretch, nodes and pitch into the caller's facts under the
// PART's name. The matching functions look that name up again, so parse_part has to run first on
// the same facts. To them a name without an entry means a clip that must not have that property.
constexpr const char* kGeneral = "a PART is NAME=START+LENGTH[@POSITION[,POSITION...]]: ";
constexpr const char* kPitch = "a PART's pitch is ^SEMITONES: ";
constexpr const char* kPitchUnstretched =
    "a PART with a pitch is a stretched one (NAME=START+LENGTH~PLAYED^SEMITONES): ";
constexpr const char* kStretched = "a stretched PART is NAME=START+LENGTH~PLAYED[@POSITION...]: ";
constexpr const char* kNode = "a node of a warped PART is PLACE/FILESAMPLE: ";

// The clip's pitch in the 48-byte run after its 0x2628: whole semitones (i32) at 14 and cents
// (f32) at 18.
constexpr std::size_t kPitchRunLength = 48;
constexpr std::size_t kSemitonesAt = 14;
constexpr std::size_t kCentsAt = 18;

// An empty text is no number, so a missing length or a trailing comma among the positions ends in
// a refusal; signs and blanks do too.
bool all_digits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

bool all_zeros(std::string_view text) {
  for (char c : text)
    if (c != '0') return false;
  return true;
}

// The text before and after the first occurrence of the mark; false when there is none.
bool cut_first(std::string_view text, char mark, std::string_view& before,
               std::string_view& after) {
  // The text is taken by value, so a caller may pass one view both as the text and as before, as
  // parse_part does with length. Without the mark both outputs keep what they held, which is why
  // parse_part presets body and start.
  const std::size_t at = text.find(mark);
  if (at == std::string_view::npos) return false;
  before = text.substr(0, at);
  after = text.substr(at + 1);
  return true;
}

std::vector<std::string_view> split_all(std::string_view text, char mark) {
  std::vector<std::string_view> out;
  // Empty pieces are kept: "5,,7" gives three pieces, and the digit check then refuses the middle
  // one.
  std::size_t from = 0;
  for (;;) {
    const std::size_t at = text.find(mark, from);
    if (at == std::string_view::npos) {
      out.push_back(text.substr(from));
      return out;
    }
    out.push_back(text.substr(from, at - from));
    from = at + 1;
  }
}

}  // namespace

PartSpec parse_part(std::string_view text, PartFacts& facts) {
  const std::string repr = compat::repr_str(text);
  const std::string general = kGeneral + repr;
  // The last '=' ends the name, since nothing after it may hold one; a name may thus contain '=',
  // '+', '~' or '@' itself.
  const std::size_t eq = text.rfind('=');
  if (eq == std::string_view::npos) throw ex::Refuse{general};
  const Bytes name(text.substr(0, eq));
  const std::string_view rest = text.substr(eq + 1);

  std::string_view body = rest, pos;
  cut_first(rest, '@', body, pos);
  std::string_view start = body, length;
  const bool plus = cut_first(body, '+', start, length);

  std::string_view pitch_text;
  // The pitch stands behind PLAYED and the nodes, so it is cut off first. "A=100+200~400^2" leaves
  // "200~400^2" after the '+', then "200~400" with pitch 2, and the next cut gives length 200 and
  // PLAYED 400.
  if (cut_first(length, '^', length, pitch_text)) {
    double semitones = 0;
    if (!compat::parse_float(pitch_text, semitones) || std::isnan(semitones))
      throw ex::Refuse{kPitch + repr};
    facts.pitch[name] = compat::round_to_int_text(semitones);
    if (length.find('~') == std::string_view::npos) throw ex::Refuse{kPitchUnstretched + repr};
  }

  std::string_view played;
  if (cut_first(length, '~', length, played)) {
    std::string_view node_text;
    const bool has_nodes = cut_first(played, '~', played, node_text);
    if (!all_digits(played) || all_zeros(played)) throw ex::Refuse{kStretched + repr};
    facts.played[name] = IntText::from_digits(played);
    std::vector<PartNode> nodes;
    // A second '~' with nothing behind it is accepted and gives an empty node list, the same as no
    // second '~'.
    if (has_nodes && !node_text.empty()) {
      for (std::string_view piece : split_all(node_text, '~')) {
        std::string_view place, sample;
        if (!cut_first(piece, '/', place, sample) || !all_digits(place) || !all_digits(sample))
          throw ex::Refuse{kNode + compat::repr_str(piece)};
        nodes.emplace_back(IntText::from_digits(place), IntText::from_digits(sample));
      }
    }
    facts.nodes[name] = std::move(nodes);
  }

  std::vector<std::string_view> positions;
  if (!pos.empty()) positions = split_all(pos, ',');
  // Checked last, so a bad pitch, PLAYED or node is reported with its own text and the rest with
  // the general one.
  bool ok = !name.empty() && plus && all_digits(start) && all_digits(length);
  for (std::string_view p : positions) ok = ok && all_digits(p);
  if (!ok) throw ex::Refuse{general};

  PartSpec spec;
  spec.name = name;
  spec.start = IntText::from_digits(start);
  spec.length = IntText::from_digits(length);
  for (std::string_view p : positions) spec.positions.push_back(IntText::from_digits(p));
  return spec;
}

std::string write_part_text(std::string_view name, std::int64_t start, std::int64_t track_length,
                            std::int64_t file_length,
                            const std::vector<std::pair<std::int64_t, std::int64_t>>& nodes,
                            double pitch) {
  std::string out = std::string(name) + "=" + compat::str_i64(start) + "+";
  // Start 100, track length 400 and file length 200 give "A=100+200~400"; with file length 0 they
  // give "A=100+400".
  if (file_length == 0) return out + compat::str_i64(track_length);
  out += compat::str_i64(file_length) + "~" + compat::str_i64(track_length);
  for (const auto& [place, sample] : nodes)
    out += "~" + compat::str_i64(place) + "/" + compat::str_i64(sample);
  if (pitch != 0 || std::isnan(pitch)) out += "^" + compat::repr_float(pitch);
  return out;
}

bool part_node_too_big(const PartFacts& facts, std::string_view name) {
  const auto it = facts.nodes.find(Bytes(name));
  if (it == facts.nodes.end()) return false;
  for (const PartNode& n : it->second)
    if (n.first.too_big || n.second.too_big) return true;
  return false;
}

bool stretch_played_matches(const ClipRecord& record, const PartFacts& facts,
                            std::string_view name) {
  const auto it = facts.played.find(Bytes(name));
  if (it == facts.played.end()) return !record.stretched;
  if (!record.stretched) return false;
  // Compared as digits, so a PLAYED beyond 64 bits simply differs and needs no conversion.
  return compat::str_i64(record.stretch_span) == it->second.digits;
}

bool stretch_nodes_match(const ClipRecord& record, const PartFacts& facts, std::string_view name) {
  const auto it = facts.nodes.find(Bytes(name));
  // A PART without '~' has no entry, while a stretched one without nodes has an empty list; both
  // ask for a clip without nodes.
  if (it == facts.nodes.end()) return record.stretch_nodes.empty();
  if (it->second.size() != record.stretch_nodes.size()) return false;
  for (std::size_t i = 0; i < it->second.size(); ++i)
    if (compat::str_i64(record.stretch_nodes[i].first) != it->second[i].first.digits ||
        compat::str_i64(record.stretch_nodes[i].second) != it->second[i].second.digits)
      return false;
  return true;
}

bool pitch_matches(const Node& block, const PartFacts& facts, std::string_view name) {
  // Both stay 0 when the block has no 48-byte run as its second part, so such a clip matches a
  // PART without pitch.
  std::int32_t semitones = 0;
  float cents = 0;
  if (block.parts.size() > 1 && !block.parts[1]->is_block() &&
      block.parts[1]->data.size() == kPitchRunLength) {
    const auto& run = block.parts[1]->data;
    semitones = compat::struct_unpack_i32_le(run, kSemitonesAt);
    std::uint32_t bits = compat::read_u32_le(run.data() + kCentsAt);
    std::memcpy(&cents, &bits, sizeof cents);
  }
  std::string text = "0";
  std::int32_t want_cents = 0;
  const auto it = facts.pitch.find(Bytes(name));
  if (it != facts.pitch.end()) {
    text = it->second.whole_text;
    want_cents = it->second.hundredths;
  }
  // Semitones and cents must both agree exactly; there is no tolerance.
  return compat::str_i64(semitones) == text && static_cast<double>(cents) == want_cents;
}

}  // namespace korrin
