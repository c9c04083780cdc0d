// Module settc: the Pan Depth byte and the timecode run, read and written.
#include "tempo/ptx_settc.h"

#include "project/ptx_flavor.h"
#include "session/ptx_ptxtree.h"
#include "project/ptx_timecode.h"
#include "record/ptx_notes.h"

namespace korrin {

namespace {

// Writes a project's Pan Depth and timecode into a session's bytes, and reads both settings out of
// one. A write loads the bytes into a tree, proves that the unedited tree serializes to the same
// bytes, edits one run in place, serializes, then reads the result again and compares. The depth
// goes first, into intermediate bytes, and the timecode write starts from those. A setting the
// project does not give leaves the bytes as they are and adds a note of the value held. Failures
// return false with an error text; the unreadable flag is raised as well when bytes cannot be
// loaded, unscrambled or serialized, and it is never cleared here.
constexpr std::int32_t kRateBlock = 0x1028;
constexpr std::int32_t kTimecodeBlock = 0x204d;
constexpr std::size_t kRateRun = 118;
constexpr std::size_t kPanDepthAt = 109;
// A 32-bit length sits here and the first text follows at 29. Every later field moves with that
// length, so it is addressed as a fixed offset plus the length.
constexpr std::size_t kFirstTextAt = 25;
constexpr std::size_t kLongestFirstText = 64;
// The stored index counts from 1, so index 2 means kDepths[1], 3.0. The project's value is matched
// as text: "3" would not match "3.0".
constexpr const char* kDepths[] = {"2.5", "3.0", "4.5", "6.0"};

std::string u(std::uint64_t v) { return std::to_string(v); }
std::string s(std::int64_t v) { return std::to_string(v); }

// The top-level blocks of a content id.
std::vector<Node*> top_level(const Tree& tree, std::int32_t ctype) {
  // Blocks nested inside other blocks are not searched. The pointers lead to the tree's own nodes,
  // so a change to a run's data through them is what a later save serializes.
  std::vector<Node*> out;
  for (Node* part : tree.parts)
    if (part->is_block() && part->ctype == ctype) out.push_back(part);
  return out;
}

bool load_tree(const Bytes& session, Tree& tree, Bytes& plain, std::string& error,
               bool& unreadable) {
  std::string reason;
  if (ptxtree::load(session, plain, tree, reason)) return true;
  error = "ptxtree.PtxError: " + reason;
  unreadable = true;
  return false;
}

bool save(Tree& tree, Bytes& out, std::string& error, bool& unreadable) {
  std::string reason;
  if (ptxtree::serialize_and_scramble(tree, out, reason)) return true;
  error = "serialize: " + reason;
  unreadable = true;
  return false;
}

// The tree written again must give the bytes it was read from.
bool round_trips(Tree& tree, const Bytes& bytes, const char* message, std::string& error,
                 bool& unreadable) {
  // Run before an edit, this makes sure that any later difference in the bytes comes from the edit
  // and not from the tree code. A mismatch sets the error but leaves unreadable as it was.
  Bytes again;
  if (!save(tree, again, error, unreadable)) return false;
  if (again == bytes) return true;
  error = message;
  return false;
}

// The 118-byte run of the single 0x1028 and its Pan Depth index.
Node* depth_run(const Tree& tree, std::string& error) {
  const std::vector<Node*> blocks = top_level(tree, kRateBlock);
  // The tests run left to right: the part count must be known to be above zero before the first
  // part is looked at. Further parts after the first are allowed.
  if (blocks.size() != 1 || blocks[0]->parts.empty() || blocks[0]->parts[0]->is_block() ||
      blocks[0]->parts[0]->data.size() != kRateRun) {
    error = "no single 0x1028 whose first run is " + u(kRateRun) + " bytes";
    return nullptr;
  }
  Node* run = blocks[0]->parts[0];
  const auto index = static_cast<std::uint8_t>(run->data[kPanDepthAt]);
  // Past this check the index can be used as kDepths[index - 1] without a further range test,
  // which the callers rely on.
  if (index < 1 || index > 4) {
    error = "0x1028 +" + u(kPanDepthAt) + " holds " + u(index) + ", not 1 to 4";
    return nullptr;
  }
  return run;
}

Node* timecode_run(const Tree& tree, std::string& error) {
  const std::vector<Node*> blocks = top_level(tree, kTimecodeBlock);
  if (blocks.size() != 1 || blocks[0]->parts.size() != 1 || blocks[0]->parts[0]->is_block()) {
    error = "no single 0x204d of one run";
    return nullptr;
  }
  return blocks[0]->parts[0];
}

bool timecode_of(const Tree& tree, std::string& key, std::uint32_t& start, std::string& error) {
  const Node* run = timecode_run(tree, error);
  if (run == nullptr) return false;
  TimecodeSetup setup;
  if (!read_timecode_setup(run->data, setup, error)) return false;
  for (const TimecodeRate& r : timecode_rates()) {
    // The full rate alone picks the table entry; the base half is then checked against that entry.
    // A code found in no entry falls out of the loop to the error below.
    if (r.full_code != setup.full_rate) continue;
    // The base start is the full start divided by the rate's divisor, rounded down: with a divisor
    // of 2, full starts of 100 and 101 both need a base start of 50. The key and start are set
    // only once both halves agree.
    if (setup.base_rate != r.base_code || setup.base_start != setup.full_start / r.divisor) {
      error = "0x204d: its two halves disagree (" + u(setup.base_rate) + " " + u(setup.base_start) +
              ", " + u(setup.full_rate) + " " + u(setup.full_start) + ")";
      return false;
    }
    key = std::string(r.key);
    start = setup.full_start;
    return true;
  }
  error = "0x204d: a full rate of " + u(setup.full_rate);
  return false;
}

std::string clock_text(const TimecodeRate& r) {
  // Gives 24:00:00:00 or 24:00:00;00, and one more digit, as in 24:00:00:000, for rates with
  // three-digit frames.
  return std::string("24:00:00") + (r.drop_frame ? ";" : ":") + (r.three_digit_frames ? "000" : "00");
}

// The Pan Depth part: the intermediate bytes (IN, or IN with the new index).
bool write_depth(const ProToolsFlavor& flavor, const Bytes& in,
                 Bytes& mid, std::vector<std::string>& notes, std::string& error,
                 bool& unreadable) {
  if (flavor.pan_law.empty()) {
    std::string held, why;
    bool ignored = false;
    // The read here serves the note alone. If it fails, its reason goes into the note and its
    // unreadable flag is dropped, so a session without a readable depth still passes through
    // unchanged.
    const std::string state =
        read_pan_depth(in, held, why, ignored) ? "-" + held + " dB" : "unread: " + why;
    notes.push_back("Pan Depth LEFT AS THE SESSION HOLDS IT (" + state +
                    "): " + flavor.pan_problem);
    mid = in;
    return true;
  }
  notes.push_back("Pan Depth -" + flavor.pan_law + " dB, as the project gives it");
  std::uint8_t wanted = 0;
  // Zero is free to mean "no match" because the stored index starts at 1.
  for (std::uint8_t i = 0; i < 4; ++i)
    if (flavor.pan_law == kDepths[i]) wanted = static_cast<std::uint8_t>(i + 1);
  if (wanted == 0) {
    error = "a pan depth is one of 2.5, 3.0, 4.5, 6.0, not " + compat::repr_str(flavor.pan_law);
    return false;
  }
  Tree tree;
  Bytes plain;
  if (!load_tree(in, tree, plain, error, unreadable)) return false;
  if (!round_trips(tree, in, "IN does not round-trip", error, unreadable)) return false;
  Node* run = depth_run(tree, error);
  if (run == nullptr) return false;
  const auto old_index = static_cast<std::uint8_t>(run->data[kPanDepthAt]);
  run->data[kPanDepthAt] = static_cast<char>(wanted);
  if (!save(tree, mid, error, unreadable)) return false;
  // Replacing one byte must not change the length; this comes before the byte count below, which
  // compares position by position and stops at the shorter buffer.
  if (mid.size() != in.size()) {
    error = "the file's length changed";
    return false;
  }
  Bytes plain_mid;
  std::string reason;
  if (!ptxtree::unscramble(mid, plain_mid, reason)) {
    error = "ptxtree.PtxError: " + reason;
    unreadable = true;
    return false;
  }
  std::uint64_t differ = 0;
  for (std::size_t i = 0; i < plain.size() && i < plain_mid.size(); ++i) differ += plain[i] != plain_mid[i];
  // Exactly one byte may differ when the index changes, and none when the session already holds
  // the wanted depth: 2 to 4 expects 1, 2 to 2 expects 0. The comparison uses the unscrambled
  // forms of both files.
  if (differ != (old_index != wanted ? 1u : 0u)) {
    error = u(differ) + " byte(s) differ between IN and OUT";
    return false;
  }
  std::string back;
  bool ignored = false;
  if (!read_pan_depth(mid, back, error, ignored)) return false;
  if (back != flavor.pan_law) {
    error = "OUT, read back, holds another depth";
    return false;
  }
  notes.push_back("Pan Depth written: -" + std::string(kDepths[old_index - 1]) + " dB -> -" +
                  kDepths[wanted - 1] + " dB");
  notes.push_back(support_note("0x1028 +" + u(kPanDepthAt) + ": " + u(old_index) + " -> " +
                               u(wanted) + " (Pan Depth -" + kDepths[old_index - 1] + " dB -> -" +
                               kDepths[wanted - 1] + " dB); " + u(differ) +
                               " byte of the unscrambled file differs"));
  return true;
}

bool write_timecode(const ProToolsFlavor& flavor, const Bytes& mid,
                    Bytes& out, std::vector<std::string>& notes, std::string& error,
                    bool& unreadable) {
  if (flavor.tc_rate.empty()) {
    std::string key, why;
    std::uint32_t start = 0;
    bool ignored = false;
    const std::string state = read_timecode_block(mid, key, start, why, ignored)
                                  ? timecode_words(key, start)
                                  : "unread: " + why;
    notes.push_back("Timecode LEFT AS THE SESSION HOLDS IT (" + state + "): " +
                    flavor.tc_problem);
    out = mid;
    return true;
  }
  // Added before the timecode is written, so the note stays in the list even if a later step
  // fails.
  if (!flavor.tc_derived_note.empty()) notes.push_back(flavor.tc_derived_note);
  Tree tree;
  Bytes plain;
  if (!load_tree(mid, tree, plain, error, unreadable)) return false;
  std::uint64_t end = 0;
  std::string reason;
  if (!tree.coverage(end, reason)) {
    error = "ptxtree.PtxError: " + reason;
    unreadable = true;
    return false;
  }
  // The new run can differ in length from the old one, which the one-byte depth edit cannot, so
  // the pointer and the offset index have to be usable before anything is edited. The run is also
  // packed little-endian, so a big-endian tree is turned away.
  if (!tree.has_pointer || !tree.has_index || tree.big_endian) {
    error = "the pointer or the offset index of IN is not usable (" +
            (tree.index_problem.empty() ? std::string("None") : tree.index_problem) + ")";
    return false;
  }
  IndexModel model;
  if (!index_model(tree, model, reason) || !index_install(tree, model, reason)) {
    error = reason;
    return false;
  }
  // This second proof comes after the index model is installed and before the edit, so it covers
  // the index as the model writes it.
  if (!round_trips(tree, mid, "IN does not round-trip through the index model", error, unreadable))
    return false;
  Node* run = timecode_run(tree, error);
  if (run == nullptr) return false;
  std::string old_key;
  std::uint32_t old_start = 0;
  bool ignored = false;
  // Besides giving the old values for the notes, this refuses a session whose two timecode halves
  // disagree, before the run is replaced.
  if (!read_timecode_block(mid, old_key, old_start, error, ignored)) return false;
  const TimecodeRate* rate = nullptr;
  std::string keys;
  // The loop goes through the whole table even after a match, because the error below lists every
  // key.
  for (const TimecodeRate& r : timecode_rates()) {
    if (r.key == flavor.tc_rate) rate = &r;
    keys += (keys.empty() ? "" : " ") + std::string(r.key);
  }
  if (rate == nullptr) {
    error = "not a rate: " + compat::repr_str(flavor.tc_rate) + " (one of " + keys + ")";
    return false;
  }
  std::string digits = flavor.tc_start;
  // With no other digit found, the search gives npos and the whole text is erased, so both "" and
  // "000" end up as "0"; "0086400" becomes "86400".
  digits.erase(0, digits.find_first_not_of('0'));
  if (digits.empty()) digits = "0";
  std::uint64_t start = 0;
  // Ten digits suffice for the largest 32-bit value, 4294967295, and keep stoull from overflowing.
  // Larger ten-digit numbers are caught by the range test below; a sign or a space makes the text
  // non-numeric.
  bool numeric = digits.size() <= 10 && digits.find_first_not_of("0123456789") == std::string::npos;
  if (numeric) start = std::stoull(digits);
  if (!numeric || start > 0xffffffffULL) {
    error = "a start of " + digits + " frames";
    return false;
  }
  TimecodeSetup setup;
  if (!read_timecode_setup(run->data, setup, error)) return false;
  const auto& old = run->data;
  // The setup check above has already shown that this length and the fields behind it lie inside
  // the run.
  const std::size_t a = compat::struct_unpack_u32_le(old, kFirstTextAt);
  const std::string text = clock_text(*rate);
  // The first text has two frame digits at every rate; only the second one, with the full rate,
  // can have three.
  const std::string first_text = "24:00:00" + std::string(rate->drop_frame ? ";" : ":") + "00";
  // The run is rebuilt front to back: rate, start and text for each half are new, and the bytes
  // between them are copied from the old run. The last copy is taken at 37 plus the old text's
  // length, not the new one's. The result is 45 bytes plus both texts: 45 + 11 + 11 = 67, or 68
  // with three frame digits.
  Bytes fresh = compat::pack_u32_le(rate->base_code) + old.substr(4, 5) +
                compat::pack_u32_le(static_cast<std::uint32_t>(start / rate->divisor)) +
                old.substr(13, 8) + old.substr(21, 4) +
                compat::pack_u32_le(static_cast<std::uint32_t>(first_text.size())) + first_text +
                compat::pack_u32_le(rate->full_code) +
                compat::pack_u32_le(static_cast<std::uint32_t>(start)) + old.substr(37 + a, 4) +
                compat::pack_u32_le(static_cast<std::uint32_t>(text.size())) + text;
  // Must be worked out before the move below, since old refers to the run's data and would then
  // show the new bytes.
  const std::int64_t grown =
      static_cast<std::int64_t>(fresh.size()) - static_cast<std::int64_t>(old.size());
  run->data = std::move(fresh);
  if (!save(tree, out, error, unreadable)) return false;
  const std::int64_t moved =
      static_cast<std::int64_t>(out.size()) - static_cast<std::int64_t>(mid.size());
  // The file must grow or shrink by just what the run did: going from a 67-byte run to one of 68,
  // the session must be one byte longer.
  if (moved != grown) {
    error = "the file's length moved by " + s(moved) + ", not " + s(grown);
    return false;
  }
  Tree back;
  Bytes back_plain;
  if (!load_tree(out, back, back_plain, error, unreadable)) return false;
  if (!back.coverage(end, reason)) {
    error = "ptxtree.PtxError: " + reason;
    unreadable = true;
    return false;
  }
  if (!back.has_pointer || !back.has_index) {
    error = "OUT's pointer or index does not parse (" +
            (back.index_problem.empty() ? std::string("None") : back.index_problem) + ")";
    return false;
  }
  std::string new_key;
  std::uint32_t new_start = 0;
  // Reading the written bytes through a fresh tree also checks again that the two halves agree.
  // The values are taken out before the tree is handed off, and the tree is not used after that.
  if (!timecode_of(back, new_key, new_start, error)) return false;
  ptxtree::hand_off(out, back_plain, back);
  if (new_key != rate->key || new_start != start) {
    error = "OUT, read back, holds ('" + new_key + "', " + u(new_start) + ")";
    return false;
  }
  notes.push_back("Timecode written: " + timecode_words(old_key, old_start) + " -> " +
                  timecode_words(new_key, new_start));
  notes.push_back(support_note("0x204d: rate " + old_key + ", start " + u(old_start) +
                               " frame(s) -> rate " + new_key + ", start " + u(new_start) +
                               " frame(s) (" + u(new_start / rate->divisor) +
                               " at the base rate); " + s(grown) + " byte(s) longer"));
  return true;
}

}  // namespace

bool read_timecode_setup(std::string_view run, TimecodeSetup& out, std::string& error) {
  // 29 bytes are the least that hold the length field at 25 to 28, which is read next.
  if (run.size() < 29) {
    error = "0x204d: a run of " + u(run.size()) + " bytes";
    return false;
  }
  const std::uint64_t a = compat::struct_unpack_u32_le(run, kFirstTextAt);
  // After this test the fixed fields of the second half, which end at 45 + a, can be read. The
  // sums are made in 64 bits, so a large stored length cannot wrap them.
  if (a > kLongestFirstText || run.size() < a + 45) {
    error = "0x204d: no second half (a file of an older Pro Tools)";
    return false;
  }
  const std::uint64_t b = compat::struct_unpack_u32_le(run, 41 + a);
  // The size must match exactly: texts of 11 and 12 bytes need a run of 68. The count in the
  // message is signed, as it is negative when the second length claims more bytes than there are.
  if (run.size() != 45 + a + b) {
    error = "0x204d: " + s(static_cast<std::int64_t>(run.size()) - static_cast<std::int64_t>(a + 45 + b)) +
            " byte(s) after its second string";
    return false;
  }
  out.base_rate = compat::struct_unpack_u32_le(run, 0);
  out.base_start = compat::struct_unpack_u32_le(run, 9);
  out.first_text = std::string(run.substr(29, a));
  out.full_rate = compat::struct_unpack_u32_le(run, 29 + a);
  out.full_start = compat::struct_unpack_u32_le(run, 33 + a);
  out.second_text = std::string(run.substr(45 + a, b));
  return true;
}

bool read_timecode_block(const Bytes& session, std::string& key, std::uint32_t& start,
                         std::string& error, bool& unreadable) {
  Tree tree;
  Bytes plain;
  if (!load_tree(session, tree, plain, error, unreadable)) return false;
  if (!timecode_of(tree, key, start, error)) return false;
  ptxtree::hand_off(session, plain, tree);
  return true;
}

bool read_pan_depth(const Bytes& session, std::string& depth, std::string& error,
                    bool& unreadable) {
  Tree tree;
  Bytes plain;
  if (!load_tree(session, tree, plain, error, unreadable)) return false;
  const Node* run = depth_run(tree, error);
  if (run == nullptr) return false;
  depth = kDepths[static_cast<std::uint8_t>(run->data[kPanDepthAt]) - 1];
  return true;
}

bool settc_setdepth(const std::string& model, const Bytes& in, Bytes& out,
                    std::vector<std::string>& notes, std::string& error, bool& unreadable) {
  ProToolsFlavor flavor;
  if (!read_protools_flavor(model, flavor, error)) return false;
  for (const std::string* text : {&flavor.stray_pan_note, &flavor.stray_tc_note, &flavor.after_root_note})
    if (!text->empty()) notes.push_back("NOTE: " + *text);
  Bytes mid;
  // OUT may already be filled when one of the last checks fails, and notes added before a failure
  // remain, so a caller should use OUT only after true.
  if (!write_depth(flavor, in, mid, notes, error, unreadable)) return false;
  for (const std::string& line : flavor.notes) notes.push_back(line);
  return write_timecode(flavor, mid, out, notes, error, unreadable);
}

}  // namespace korrin
