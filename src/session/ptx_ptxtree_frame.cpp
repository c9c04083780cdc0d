// Module ptxtree: the edit frame every editing step goes through.
//
// A step loads IN (taking the previous step's tree when IN is exactly the OUT it handed on),
// proves that IN writes back to itself through the index model, edits, writes OUT, reads OUT
// back and checks it, and hands the read-back tree on. The many named doors differ only in
// what they return and how they word their failures: each is a row of one proof table, and
// every door goes through the one load, the one proof and the one checked write below.
#include <exception>
#include <string>

#include "session/ptx_ptxtree.h"
#include "session/ptx_ptxtree_internal.h"
#include "runtime/ptx_sysutil.h"

namespace korrin {

namespace {
constexpr const char* kPtxError = "ptxtree.PtxError: ";
constexpr const char* kModelPrefix = "index_model: ";
constexpr const char* kInstallPrefix = "struct.error: ";
constexpr const char* kSerializePrefix = "serialize: ";
constexpr const char* kKeyError = "KeyError: ";
constexpr const char* kNotUsable = "the pointer or the offset index of IN is not usable";
constexpr const char* kInDiffers = "IN does not round-trip through the index model";
constexpr const char* kSessionDiffers = "the session does not round-trip through the index model";
constexpr const char* kNone = "None";
constexpr const char* kNoReadBack = ": the file written does not read back: ";
constexpr const char* kNoIndex = ": the file written has no usable index";
constexpr const char* kCountDiffers = "%s: %s blocks + %s added is not %s";
constexpr const char* kMismatch = "HANDOFF MISMATCH (%s)";
constexpr const char* kPlainBytes = "the plain bytes";

// How one proving door reports. Load, model, install and write failures are ex::Crash with
// the stage's prefix (ex::Refuse with the step name in the doors that take one); the pointer
// and index check and a result other than IN are always ex::Refuse.
enum ProofFlag : unsigned {
  kAsRefuse = 1,         // every failure as ex::Refuse "step: " + text
  kCoverage = 2,         // check that the tree tiles the file
  kIndexCheck = 4,       // refuse a tree without a usable pointer and index
  kWhy = 8,              // the check's text carries the index problem in parentheses
  kNoneWhenEmpty = 16,   // an empty problem shows as "None"
  kModelIfIndexed = 32,  // build and install the model only when the tree has an index
  kRoundTrip = 64,       // write, scramble and compare with IN
};

struct Prefixes {
  const char* load;
  const char* model;
  const char* install;
  const char* write;
};
constexpr Prefixes kStagePrefixes = {kPtxError, kModelPrefix, kInstallPrefix, kSerializePrefix};
constexpr Prefixes kKeyedPrefixes = {kPtxError, kKeyError, kKeyError, kKeyError};
constexpr Prefixes kStepPrefixes = {"", "", "", ""};  // the step name comes first instead

struct ProofTexts {
  unsigned flags;
  Prefixes prefix;
  const char* differs;
  bool has(unsigned flag) const { return (flags & flag) != 0; }
};

constexpr unsigned kFull = kCoverage | kIndexCheck | kRoundTrip;
constexpr unsigned kWhyNone = kWhy | kNoneWhenEmpty;
constexpr ProofTexts kProven = {kFull, kStagePrefixes, kInDiffers};
constexpr ProofTexts kProvenWhy = {kFull | kWhyNone, kStagePrefixes, kInDiffers};
constexpr ProofTexts kProvenFor = {kAsRefuse | kFull | kWhy, kStepPrefixes, kInDiffers};
constexpr ProofTexts kSessionFor = {kAsRefuse | kCoverage | kRoundTrip, kStepPrefixes,
                                    kSessionDiffers};
constexpr ProofTexts kKeyed = {kCoverage | kRoundTrip, kKeyedPrefixes, kSessionDiffers};
constexpr ProofTexts kKeyedWhy = {kFull | kWhyNone, kKeyedPrefixes, kInDiffers};
constexpr ProofTexts kReindexed = {kModelIfIndexed, kKeyedPrefixes, ""};
constexpr Prefixes kTypedPrefixes = {kPtxError, "TypeError: index_model: ", kInstallPrefix,
                                     kInstallPrefix};
constexpr ProofTexts kTypedWhy = {kFull | kWhyNone, kTypedPrefixes, kInDiffers};

// How a framed step writes OUT and what OUT read back must hold.
enum class OutTest {
  kIndexAndPointer,  // refused with the index problem (or "None") in parentheses
  kIndex,
  kIndexAndCount,  // the block count is the count loaded plus the blocks added
};
struct WriteTexts {
  const char* model;  // the model is built and installed again before writing; null: not
  const char* install;
  const char* serialize;  // ex::Crash prefixes of a failed serialize and scramble
  const char* scramble;
  OutTest test;
  const char* refused;  // the refusal when OUT read back fails its test
};

struct FrameRow {
  ptxtree::StepFrame step;
  const ProofTexts* proof;
  WriteTexts write;
};
constexpr FrameRow kFrameRows[] = {
    {ptxtree::StepFrame::kSetClips,
     &kKeyedWhy,
     {nullptr, nullptr, kKeyError, kKeyError, OutTest::kIndexAndPointer,
      "OUT's pointer or index does not parse"}},
    {ptxtree::StepFrame::kSetElastic,
     &kTypedWhy,
     {"KeyError: index_model: ", kInstallPrefix, kInstallPrefix, kPtxError, OutTest::kIndex,
      "OUT does not parse"}},
    {ptxtree::StepFrame::kAddAlts,
     &kProvenWhy,
     {nullptr, nullptr, kSerializePrefix, kSerializePrefix, OutTest::kIndexAndCount,
      "OUT does not parse with the blocks added"}},
};

const FrameRow& frame_row(ptxtree::StepFrame step) {
  for (const FrameRow& row : kFrameRows)
    if (row.step == step) return row;
  compat::crash("KeyError: the step frame has no row");
}

// The hand-off mode, read once from FALTRIX_HANDOFF: 0 off, 1 on, 2 on with every take checked.
int hand_off_mode() {
  static const int mode = sysutil::env_equals("FALTRIX_HANDOFF", "0")       ? 0
                          : sysutil::env_equals("FALTRIX_HANDOFF", "check") ? 2
                                                                            : 1;
  return mode;
}

HandOffCache* g_cache = nullptr;

HandOffCache& cache() {
  if (g_cache == nullptr) g_cache = new HandOffCache;
  return *g_cache;
}

[[noreturn]] void raise(const ProofTexts& row, std::string_view step, bool refuse,
                        std::string_view prefix, std::string_view reason) {
  std::string message;
  if (row.has(kAsRefuse)) {
    message.append(step).append(": ");
    refuse = true;
  }
  message.append(prefix).append(reason);
  if (refuse) compat::refuse_unless(false, message);
  compat::crash(std::move(message));
}

[[noreturn]] void refuse_step(std::string_view step, std::string_view text) {
  compat::refuse(std::string(step) + std::string(text));
}

// The load without the cache: unscramble, then parse as Tree::parse does.
bool load_fresh(const Bytes& in, Bytes& plain, Tree& tree, std::string& reason) {
  if (!ptxtree::unscramble(in, plain, reason)) return false;
  return tree.parse(plain, reason);
}

// In check mode: the name of the difference between a taken tree and a fresh load, or empty.
std::string take_difference(const Bytes& in, const Bytes& plain, const Tree& taken) {
  Bytes fresh_plain;
  std::string reason;
  if (!ptxtree::unscramble(in, fresh_plain, reason) || fresh_plain != plain) return kPlainBytes;
  Tree fresh;
  if (!fresh.parse(fresh_plain, reason)) return reason;
  if (!taken.same_as(fresh, reason)) return reason;
  return "";
}

// A covered tree's plain bytes are OUT unscrambled (it was read back from OUT and is unchanged),
// so OUT need not be copied to know it again: an IN is OUT exactly when it is those plain bytes
// scrambled. A tree changed since its parse keeps a copy of OUT.
void put_in_cache(const Bytes& out, Bytes& plain, Tree& tree, bool covered) {
  if (hand_off_mode() == 0) return;
  HandOffCache& c = cache();
  c.keyed_by_plain = covered && ptxtree::shortcuts_on();
  if (c.keyed_by_plain)
    c.out.clear();
  else
    c.out = out;
  c.plain = std::move(plain);
  plain.clear();
  c.tree.clear();
  c.tree.swap(tree);
  c.held = true;
  c.covered = covered;
}

// The load; covered tells whether the tree is a taken one whose coverage was checked when it
// was handed on, fresh whether it was parsed from the plain bytes just now.
bool load_noting(const Bytes& in, Bytes& plain, Tree& tree, std::string& reason, bool& covered,
                 bool& fresh);

// The one proof. Returns normally with the tree holding the installed model.
void prove(const ProofTexts& row, const Bytes& in, Tree& tree, Bytes& plain,
           std::string_view step) {
  std::string reason;
  bool covered = false;
  bool fresh = false;
  if (!load_noting(in, plain, tree, reason, covered, fresh))
    raise(row, step, false, row.prefix.load, reason);
  // Parsed from the plain bytes and not changed since: its nodes are those bytes.
  const bool as_parsed = covered || fresh;
  covered = covered && ptxtree::shortcuts_on();
  std::uint64_t end = 0;
  if (row.has(kCoverage) && !covered) {
    if (!tree.coverage(end, reason)) raise(row, step, false, row.prefix.load, reason);
    covered = ptxtree::shortcuts_on();
  }
  if (row.has(kIndexCheck) && !(tree.has_index && tree.has_pointer && !tree.big_endian)) {
    std::string text = kNotUsable;
    if (row.has(kWhy)) {
      const bool none = row.has(kNoneWhenEmpty) && tree.index_problem.empty();
      text += " (" + (none ? std::string(kNone) : tree.index_problem) + ")";
    }
    raise(row, step, true, "", text);
  }
  if (!row.has(kModelIfIndexed) || tree.has_index) {
    IndexModel model;
    if (!index_model(tree, model, reason)) raise(row, step, false, row.prefix.model, reason);
    if (!index_install(tree, model, reason)) raise(row, step, false, row.prefix.install, reason);
  }
  if (!row.has(kRoundTrip)) return;
  // Between the coverage and this write only the index block's body was replaced.
  Bytes out;
  const bool written = covered ? tree.serialize_covered(as_parsed ? std::string_view(plain)
                                                                 : std::string_view(),
                                                       out, reason) &&
                                     ptxtree_detail::scramble_in_place(out, reason)
                               : ptxtree::serialize_and_scramble(tree, out, reason);
  if (!written) raise(row, step, false, row.prefix.write, reason);
  if (out != in) raise(row, step, true, "", row.differs);
}

// The one checked write; the read-back check runs before the tree is handed off.
Bytes write_and_read_back(Tree& tree, std::uint64_t before, std::uint64_t added,
                          std::string_view step, const std::function<void(const Tree&)>* check) {
  Bytes out;
  std::string reason;
  if (!ptxtree::serialize_and_scramble(tree, out, reason)) refuse_step(step, ": " + reason);
  Tree back;
  Bytes plain;
  std::uint64_t end = 0;
  if (!ptxtree::load(out, plain, back, reason) || !back.coverage(end, reason))
    refuse_step(step, kNoReadBack + reason);
  if (!back.has_index || !back.has_pointer) refuse_step(step, kNoIndex);
  if (before + added != back.block_count)
    compat::refuse_unless(
        false, compat::format(kCountDiffers, step, compat::str_u64(before), compat::str_u64(added),
                              compat::str_u64(back.block_count)));
  if (check != nullptr && *check) (*check)(back);
  ptxtree::hand_off_covered(out, plain, back);
  return out;
}

// The framed write: OUT as the row writes it, read back fresh and tested.
Bytes write_framed(Tree& tree, const WriteTexts& texts, std::uint64_t before, std::uint64_t added,
                   const ptxtree::StepCalls& calls) {
  std::string reason;
  if (texts.model != nullptr) {
    IndexModel model;
    if (!index_model(tree, model, reason)) compat::crash(texts.model + reason);
    if (!index_install(tree, model, reason)) compat::crash(texts.install + reason);
  }
  Bytes written;
  if (!tree.serialize(written, reason)) compat::crash(texts.serialize + reason);
  Bytes out;
  if (!ptxtree::scramble(written, out, reason)) compat::crash(texts.scramble + reason);
  if (calls.written) calls.written(out);

  Tree back;
  Bytes plain;
  std::uint64_t end = 0;
  if (!ptxtree::load(out, plain, back, reason) || !back.coverage(end, reason))
    compat::crash(kPtxError + reason);
  std::string refused = texts.refused;
  bool fits = back.has_index;
  switch (texts.test) {
    case OutTest::kIndexAndPointer:
      fits = fits && back.has_pointer;
      refused +=
          " (" + (back.index_problem.empty() ? std::string(kNone) : back.index_problem) + ")";
      break;
    case OutTest::kIndex:
      break;
    case OutTest::kIndexAndCount:
      fits = fits && back.block_count == before + added;
      break;
  }
  compat::refuse_unless(fits, refused);
  // A check may change the tree it reads, so only a tree that no check saw goes on as covered.
  const bool unchecked = !calls.check;
  if (calls.check) calls.check(back, plain);
  if (unchecked) ptxtree::hand_off_covered(out, plain, back);
  else ptxtree::hand_off(out, plain, back);
  return out;
}

Bytes save_with(Tree& tree, std::string_view prefix, bool refuse) {
  Bytes out;
  std::string reason;
  if (!ptxtree::serialize_and_scramble(tree, out, reason)) {
    std::string message = std::string(prefix) + reason;
    if (refuse) compat::refuse_unless(false, message);
    compat::crash(std::move(message));
  }
  return out;
}
}  // namespace

namespace ptxtree {

bool load(const Bytes& in, Bytes& plain, Tree& tree, std::string& reason) {
  bool covered = false;
  bool fresh = false;
  return load_noting(in, plain, tree, reason, covered, fresh);
}
}  // namespace ptxtree

namespace {
bool load_noting(const Bytes& in, Bytes& plain, Tree& tree, std::string& reason, bool& covered,
                 bool& fresh) {
  covered = false;
  fresh = false;
  HandOffCache* held = g_cache;
  if (held != nullptr && held->held &&
      (held->keyed_by_plain ? ptxtree_detail::stores_as(in, held->plain) : held->out == in)) {
    covered = held->covered;
    {
      sysutil::TimedStage timed("handoff (taken)");
      plain = std::move(held->plain);
      held->plain.clear();
      tree.swap(held->tree);
      held->tree.clear();
      held->out.clear();  // keeps its buffer: the next hand-off copies OUT into it
      held->held = false;
      held->covered = false;
    }
    if (hand_off_mode() != 2) return true;
    // Check mode: a take that differs from a fresh load is reported and replaced by it.
    const std::string difference = take_difference(in, plain, tree);
    if (difference.empty()) return true;
    sysutil::print_line(compat::format(kMismatch, difference));
    tree.clear();
    covered = false;
  }
  const bool other = g_cache != nullptr && g_cache->held;
  sysutil::TimedStage timed(other ? "handoff (other bytes)" : "handoff (none held)");
  fresh = true;
  return load_fresh(in, plain, tree, reason);
}
}  // namespace

namespace ptxtree {

void load_or_raise(Tree& tree, const Bytes& in, Bytes& plain) {
  std::string reason;
  if (!load(in, plain, tree, reason)) compat::crash(kPtxError + reason);
}

void load_or_raise_alt(const Bytes& in, Tree& tree, Bytes& plain) {
  load_or_raise(tree, in, plain);
}

void load_tree_or_raise(const Bytes& in, Tree& tree) {
  Bytes plain;
  load_or_raise(tree, in, plain);
}

void load_proven(Tree& tree, const Bytes& in, Bytes& plain) { prove(kProven, in, tree, plain, ""); }

void load_proven_why(Tree& tree, const Bytes& in, Bytes& plain) {
  prove(kProvenWhy, in, tree, plain, "");
}

void load_proven_why_tree(const Bytes& in, Tree& tree) {
  Bytes plain;
  prove(kProvenWhy, in, tree, plain, "");
}

void load_proven_for(const Bytes& in, Tree& tree, Bytes& plain, std::string_view step) {
  prove(kProvenFor, in, tree, plain, step);
}

void load_proven_session_for(const Bytes& in, Tree& tree, std::string_view step) {
  Bytes plain;
  prove(kSessionFor, in, tree, plain, step);
}

void load_proven_keyed(const Bytes& in, Tree& tree) {
  Bytes plain;
  prove(kKeyed, in, tree, plain, "");
}

void load_proven_keyed_why(const Bytes& in, Tree& tree) {
  Bytes plain;
  prove(kKeyedWhy, in, tree, plain, "");
}

void load_reindexed(const Bytes& in, Tree& tree) {
  Bytes plain;
  prove(kReindexed, in, tree, plain, "");
}

bool serialize_and_scramble(Tree& tree, Bytes& out, std::string& reason) {
  Bytes written;
  if (!tree.serialize(written, reason)) return false;
  if (!ptxtree_detail::scramble_in_place(written, reason)) return false;
  out = std::move(written);
  return true;
}

Bytes save_or_refuse(Tree& tree, std::string_view step) {
  return save_with(tree, std::string(step) + ": ", true);
}

Bytes save_or_raise(Tree& tree) { return save_with(tree, kSerializePrefix, false); }

Bytes save_or_raise_logged(Tree& tree) { return save_or_raise(tree); }

Bytes save_or_keyerror(Tree& tree) { return save_with(tree, kKeyError, false); }

Bytes write_checked(Tree& tree, std::uint64_t before, std::uint64_t added, std::string_view step) {
  return write_and_read_back(tree, before, added, step, nullptr);
}

Bytes edit_step(const Bytes& in, std::string_view step,
                const std::function<std::uint64_t(Tree&)>& edit,
                const std::function<void(const Tree&)>& check) {
  Tree tree;
  Bytes plain;
  load_proven_for(in, tree, plain, step);
  const std::uint64_t before = tree.block_count;
  const std::uint64_t added = edit(tree);
  return write_and_read_back(tree, before, added, step, &check);
}

void load_proven_as(const Bytes& in, StepFrame row, Tree& tree, Bytes& plain) {
  prove(*frame_row(row).proof, in, tree, plain, "");
}

Bytes framed_step(const Bytes& in, StepFrame step, const StepCalls& calls) {
  const FrameRow& row = frame_row(step);
  Tree tree;
  Bytes plain;
  prove(*row.proof, in, tree, plain, "");
  const std::uint64_t before = tree.block_count;
  const std::uint64_t added = calls.edit(tree, plain);
  return write_framed(tree, row.write, before, added, calls);
}

void hand_off(const Bytes& out, Bytes& plain, Tree& tree) { put_in_cache(out, plain, tree, false); }

void hand_off_covered(const Bytes& out, Bytes& plain, Tree& tree) {
  put_in_cache(out, plain, tree, true);
}

void free_hand_off() {
  delete g_cache;
  g_cache = nullptr;
}

hand_off_at_exit::hand_off_at_exit(const Bytes& out, Bytes& plain, Tree& tree)
    : out_(out), plain_(plain), tree_(tree), exceptions_(std::uncaught_exceptions()) {}

hand_off_at_exit::~hand_off_at_exit() {
  if (std::uncaught_exceptions() == exceptions_) hand_off(out_, plain_, tree_);
}

}  // namespace ptxtree
}  // namespace korrin
