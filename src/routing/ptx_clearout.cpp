// The main output removal step.
#include "routing/ptx_clearout.h"

#include "runtime/ptx_compat.h"
#include "session/ptx_ptxtree.h"
#include "session/ptx_sessread.h"

namespace korrin::clearout {

namespace {

using compat::format;

// Takes path nodes out of a loaded tree and rewrites the raw bytes around them so that the record
// stays well formed. clear_out loads IN once, runs clear_track for each name on that one tree,
// saves it and then looks up every name again in the reloaded result. clear_track edits two places
// that must change together, the first slot and the 0x4856 beside it, and matches each against a
// fixed form before rewriting it. A refusal drops the half-edited tree, as nothing is returned
// before the last check.
constexpr std::string_view kPtxError = "ptxtree.PtxError: ";
constexpr std::string_view kSerialize = "serialize: ";
constexpr const char* kHeads = "%s: %ld 0x261b";
constexpr const char* kNoSlot = "%s: no 0x260d";
constexpr const char* kOutputForm =
    "%s: its main output is not one path in the form taught (0x1029, 01 00, 0x260e, 01)";
constexpr const char* kSides = "%s: %ld 0x4856";
constexpr const char* kFormA =
    "%s: its 0x4856 is not the form taught (one path reference, one 0x485e)";
constexpr const char* kFormB =
    "%s: its 0x4856 is not the form taught (two path references, two 0x485e)";
constexpr const char* kNote =
    "%s: no main output (its 0x260e gone from the main output's 0x260d; the first 0x260e and "
    "the first 0x485e gone from 0x4856)";
constexpr const char* kStillThere = "read back, track %s still holds a main output";
constexpr std::string_view kIndexError = "IndexError: list index out of range";

constexpr std::int32_t kHead = 0x261b;
constexpr std::int32_t kSlot = 0x260d;
constexpr std::int32_t kPath = 0x260e;
constexpr std::int32_t kLevel = 0x1029;
constexpr std::int32_t kSide = 0x4856;
constexpr std::int32_t kReference = 0x485e;

bool is_raw(const Node* n, std::string_view bytes) { return !n->is_block() && n->data == bytes; }
bool is_block(const Node* n, std::int32_t ctype) { return n->is_block() && n->ctype == ctype; }
bool raw_of(const Node* n, std::size_t size) { return !n->is_block() && n->data.size() == size; }

Bytes u32(std::uint32_t v) { return compat::pack_u32_le(v); }

// Tells whether the last four bytes are a little-endian 1. clear_track requires this where a path
// or reference node follows, and writes 0 there once that node is gone.
bool ends_with_one(const Node* n) {
  return n->data.size() >= 4 && n->data.compare(n->data.size() - 4, 4, u32(1)) == 0;
}

// The 0x261b (or the 0x2621) that holds the track's slots.
Node* holder_of(Node& strip, const std::string& context) {
  if (strip.ctype == kStripInstrument) return &strip;
  const std::vector<Node*> heads = ptxtree::children_with_id(strip, kHead);
  if (heads.size() != 1)
    compat::refuse(format(kHeads, context, static_cast<std::int64_t>(heads.size())));
  return heads.front();
}

void clear_track(Tree& tree, Node& strip, const std::string& context) {
  Node* holder = holder_of(strip, context);
  const std::vector<Node*> slots = ptxtree::children_with_id(*holder, kSlot);
  if (slots.empty()) compat::refuse(format(kNoSlot, context));
  Node& main = *slots.front();
  Parts& p = main.parts;
  // A slot without a path fails this test too, so a track that has no main output is refused, as
  // is a name listed twice. Callers must leave such tracks out. The explicit length 2 keeps the
  // zero byte, which a plain literal would lose.
  if (!(p.size() >= 4 && is_block(p[0], kLevel) && is_raw(p[1], std::string_view("\x01\0", 2)) &&
        is_block(p[2], kPath) && is_raw(p[3], "\x01")))
    compat::refuse(format(kOutputForm, context));
  // The parts 01 00, path, 01 become the one run 00 00 01; the level record before them and
  // whatever follows them stay as they were.
  Parts kept{p[0], tree.new_raw(-1, Bytes("\0\0\x01", 3))};
  kept.insert(kept.end(), p.begin() + 4, p.end());
  p = kept;

  const std::vector<Node*> sides = ptxtree::children_with_id(*holder, kSide);
  if (sides.size() != 1)
    compat::refuse(format(kSides, context, static_cast<std::int64_t>(sides.size())));
  Parts& s = sides.front()->parts;
  if (s.size() == 5) {
    const bool a = raw_of(s[0], 32) && ends_with_one(s[0]) && is_block(s[1], kPath) &&
                   raw_of(s[2], 25) && s[2]->data.compare(0, 4, "\x02\0\x02\0", 4) == 0 &&
                   ends_with_one(s[2]) && is_block(s[3], kReference) && is_raw(s[4], "\x01");
    if (!a) compat::refuse(format(kFormA, context));
    // One reference: both nodes go and the raw pieces join into a single run. It is 28 bytes, a 0
    // for the 1, the 17 bytes after the leading 02 00 02 00, another 0 and the closing 01, or 28 +
    // 4 + 17 + 4 + 1 = 54 bytes.
    const Bytes run = s[0]->data.substr(0, 28) + u32(0) + s[2]->data.substr(4, 17) + u32(0) + "\x01";
    s = Parts{tree.new_raw(-1, run)};
    return;
  }
  // The size is tested first, so the indexes up to 8 are valid. Any count other than 5 or 9 ends
  // in this refusal.
  const bool b = s.size() == 9 && raw_of(s[0], 32) && ends_with_one(s[0]) && is_block(s[1], kPath) &&
                 is_raw(s[2], std::string_view("\x02\0\x02\0\0\0\0\0\x01\0\0\0", 12)) &&
                 is_block(s[3], kPath) && raw_of(s[4], 25) &&
                 s[4]->data.compare(0, 4, "\x02\0\x02\0", 4) == 0 && ends_with_one(s[4]) &&
                 is_block(s[5], kReference) &&
                 is_raw(s[6], std::string_view("\0\0\0\0\x01\0\0\0", 8)) &&
                 is_block(s[7], kReference) && is_raw(s[8], "\x01");
  if (!b) compat::refuse(format(kFormB, context));
  // Two references: the first path and first 0x485e go, the second ones stay. Each 1 before a
  // removed node becomes 0, and the 0 and 1 that stood between the two nodes follow it. The head
  // grows from 32 to 40 bytes and the middle from 25 to 33.
  Node* head = tree.new_raw(-1, s[0]->data.substr(0, 28) + u32(0) + u32(0) + u32(1));
  Node* middle = tree.new_raw(-1, s[4]->data.substr(0, 21) + u32(0) + u32(0) + u32(1));
  // The new list is built in full before it replaces s, so s[3], s[7] and s[8] are still the old
  // parts when they are read.
  s = Parts{head, s[3], middle, s[7], s[8]};
}

}  // namespace

Bytes clear_out(const Bytes& in, const std::vector<std::string>& names,
                std::vector<std::string>& notes) {
  // IN loaded, covered, its pointer and offset index usable, written back unchanged through
  // the index model.
  Tree tree;
  Bytes plain;
  ptxtree::load_proven(tree, in, plain);
  std::string reason;

  notes.clear();
  for (const std::string& name : names) {
    const std::string context = "track " + compat::repr_str(compat::utf8_clean(name));
    Node* strip = sessread::find_track_for_clearout(tree, name);
    clear_track(tree, *strip, context);
    notes.push_back(format(kNote, context));
  }
  Bytes out;
  if (!ptxtree::serialize_and_scramble(tree, out, reason))
    compat::crash(std::string(kSerialize) + reason);

  // One load of OUT for all the names.
  Tree back;
  Bytes back_plain;
  if (!ptxtree::load(out, back_plain, back, reason)) compat::crash(std::string(kPtxError) + reason);
  for (const std::string& name : names) {
    const Node* strip = sessread::find_track_for_clearout(back, name);
    const Node* holder = strip->ctype == kStripInstrument ? strip : ptxtree::first_child_with_id(*strip, kHead);
    const Node* main = ptxtree::first_child_with_id(*holder, kSlot);
    if (main == nullptr) compat::crash(std::string(kIndexError));
    if (!ptxtree::children_with_id(*main, kPath).empty())
      compat::refuse(format(kStillThere, compat::repr_bytes(name)));
  }
  return out;
}

}  // namespace korrin::clearout
