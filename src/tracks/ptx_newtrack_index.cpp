// Module newtrack: the offset index of a new track, and the entries a new track brings.
//
// The index lists, for many blocks, a path that finds the block and records that name it. A
// save of Pro Tools after a new track changes it in three ways, which stage 15 repeats: the
// entries that list every block of a kind (T(0)) get a record for the new block, the new track
// gets entries of its own (its name-list record and its strip), and the entries that always
// hang off the last track's number move to the new last track. Each entry of IN's index is
// taken in order and the first rule that fits decides; the checks of a rule come before
// anything is added to its entry, and the counts of the kinds met come after all entries.
#include <string>
#include <string_view>

#include "tracks/ptx_newtrack.h"
#include "session/ptx_sessread.h"
#include "tracks/ptx_stripforms.h"
#include "tracks/ptx_trackbuild.h"

namespace korrin::newtrack {

namespace {
constexpr const char* kNameListEntry =
    "index: the 0x2519 entry does not list the block and the second set in order";
constexpr const char* kFirstSetEntry =
    "index: the first-set 0x251a record does not list the first set";
constexpr const char* kStripListEntry =
    "index: the 0x2624 entry does not list the block and its strips in order";
constexpr const char* kLastTrackEntry = "index: track %lu's 0x251a entry names another block";
constexpr const char* kLastStripEntry = "index: track %lu's strip entry is not the last strip's";
constexpr const char* kKindCount = "index: %lu entr(ies) of kind %s, expected 1";
constexpr const char* kRenumbered =
    "index: %lu entries hang off track %lu's number, expected 7 (0x251b, five 0x251c, 0x2716)";
constexpr const char* kOffsetIndexLine = "offset index: %lu -> %lu entries";
constexpr const char* kInstallPrefix = "struct.error: ";

constexpr std::uint32_t kNameList = 0x2519;
constexpr std::uint32_t kNameBlock = 0x251a;
constexpr std::uint32_t kStripList = 0x2624;
constexpr std::uint32_t kStripHead = 0x261b;
constexpr std::uint32_t kInserts = 0x2627;
constexpr std::int32_t kNoId = -1;
constexpr std::uint64_t kRenumberedEntries = 7;  // 0x251b, five 0x251c, 0x2716

// The kinds every new track meets once, counted in this order after the kind's own.
const char* const kFrameKinds[] = {"2519", "251a-list", "251a-entry", "2624", "strip-entry"};

[[noreturn]] void refuse(const std::string& message) { throw ex::Refuse{message}; }

IndexEntry entry_of(std::vector<IndexStep> steps, Node* named) {
  return IndexEntry{std::move(steps), {ptxtree::one_block_record(named)}};
}

// True when the entry's single-node records are the block followed by the list, in order.
bool lists_in_order(const IndexEntry& entry, Node* block, const std::vector<Node*>& list) {
  std::vector<Node*> want{block};
  want.insert(want.end(), list.begin(), list.end());
  return ptxtree::one_block_records(entry) == want;
}
}  // namespace

IndexExpectation index_expectation(std::uint32_t id1, std::string_view text1, std::int64_t id2,
                                   std::string_view text2) {
  IndexExpectation out{{id1, Bytes(text1)}};
  if (id2 != kNoId) out.emplace_back(static_cast<std::uint32_t>(id2), Bytes(text2));
  return out;
}

Bytes track_text(std::uint32_t a) { return compat::pack_byte_u32_le(1, a); }
Bytes zero_text() { return Bytes(5, '\0'); }

IndexEntry new_track_index_entry(std::uint32_t a, Node* name_list, Node* second_set) {
  return entry_of({make_index_step(kNameList, nullptr, track_text(a)),
                   make_index_step(kNameBlock, name_list, zero_text())},
                  second_set);
}

IndexEntry new_strip_index_entry(std::uint32_t a, Node* strip_list, Node* strip, Node* head,
                                 Node* inserts) {
  return entry_of(
      {make_index_step(kStripList, nullptr, track_text(a)),
       make_index_step(static_cast<std::uint32_t>(strip->ctype), strip_list, zero_text()),
       make_index_step(kStripHead, strip, zero_text()),
       make_index_step(kInserts, head, zero_text())},
      inserts);
}

IndexEntry new_audio_strip_entry(std::uint32_t a, Node* strip_list, Node* strip,
                                 const AudioStripParts& parts) {
  return new_strip_index_entry(a, strip_list, strip, parts.head, parts.inserts);
}

IndexEntry new_wide_strip_entry(std::uint32_t a, Node* strip_list, Node* strip, Node* head,
                                Node* inserts) {
  return new_strip_index_entry(a, strip_list, strip, head, inserts);
}

IndexEntry new_aux_strip_entry(std::uint32_t a, Node* strip_list, Node* strip,
                               const AuxStripParts& parts) {
  return new_strip_index_entry(a, strip_list, strip, parts.head, parts.inserts);
}

IndexEntry new_master_strip_entry(std::uint32_t a, Node* strip_list, Node* strip,
                                  const MasterStripParts& parts) {
  return new_strip_index_entry(a, strip_list, strip, parts.head, parts.inserts);
}

IndexEntry new_instrument_strip_entry(std::uint32_t a, Node* strip_list, Node* holder,
                                      Node* inserts) {
  return entry_of(
      {make_index_step(kStripList, nullptr, track_text(a)),
       make_index_step(static_cast<std::uint32_t>(kStripInstrument), strip_list, zero_text()),
       make_index_step(kInserts, holder, zero_text())},
      inserts);
}

std::int32_t Frame::last_strip_id() const { return kStripAudio; }

void Frame::check_renumbered(std::uint64_t count) const {
  if (count != kRenumberedEntries) refuse(compat::format(kRenumbered, count, tracks_.n));
}

std::vector<std::string> Frame::counted_index_kinds() const {
  std::vector<std::string> kinds = own_index_kinds();
  for (const char* kind : kFrameKinds)
    if (has_strip_entry() || std::string_view(kind) != "strip-entry") kinds.push_back(kind);
  return kinds;
}

void Frame::first_track_entries(std::vector<IndexEntry>& out) {
  out.push_back(entry_of({make_index_step(kNameList, nullptr, zero_text()),
                          make_index_step(kNameBlock, tracks_.name_list, zero_text())},
                         new_.first_set));
  count_kind("251a-list");
  out.push_back(new_track_index_entry(1, tracks_.name_list, new_.second_set));
  count_kind("251a-entry");
}

// Stage 15.
void Frame::rewrite_index() {
  const std::uint32_t n = tracks_.n;
  const Bytes t0 = track_text(0);
  const Bytes tn = track_text(n);
  const Bytes z = zero_text();
  const IndexExpectation name_list_path = index_expectation(kNameList, t0, kNoId, "");
  const IndexExpectation first_set_path = index_expectation(kNameList, z, kNameBlock, z);
  const IndexExpectation strip_list_path = index_expectation(kStripList, t0, kNoId, "");
  const IndexExpectation last_track_path = index_expectation(kNameList, tn, kNameBlock, z);
  std::uint64_t renumbered = 0;
  new_entries_.clear();
  kind_counts_.clear();

  for (const IndexEntry& entry : model_) {
    std::vector<IndexEntry>& out = new_entries_;
    if (own_index_rule(entry, out)) continue;
    if (index_steps_match(entry.steps, name_list_path)) {
      if (!lists_in_order(entry, tracks_.name_list, tracks_.second_set)) refuse(kNameListEntry);
      out.push_back(entry);
      out.back().records.push_back(ptxtree::one_block_record(new_.second_set));
      count_kind("2519");
      if (n == 0) first_track_entries(out);
      continue;
    }
    if (index_steps_match(entry.steps, first_set_path)) {
      const bool lists_first_set =
          n > 0 && entry.records.size() == 1 && entry.records[0].blocks == tracks_.first_set;
      if (!lists_first_set) refuse(kFirstSetEntry);
      out.push_back(entry);
      out.back().records[0].blocks.push_back(new_.first_set);
      count_kind("251a-list");
      continue;
    }
    if (index_steps_match(entry.steps, strip_list_path)) {
      if (!lists_in_order(entry, tracks_.strip_list, tracks_.strips)) refuse(kStripListEntry);
      out.push_back(entry);
      out.back().records.push_back(ptxtree::one_block_record(new_.strip));
      count_kind("2624");
      if (n == 0 && has_strip_entry()) {
        out.push_back(strip_entry(1));
        count_kind("strip-entry");
      }
      continue;
    }
    if (entry.steps.size() < 2) {
      out.push_back(entry);
      continue;
    }
    const IndexStep& first = entry.steps[0];
    if (first.ctype == kNameList && first.text == tn) {
      if (n > 0 && index_steps_match(entry.steps, last_track_path)) {
        const bool names_last = entry.records.size() == 1 && entry.records[0].blocks.size() == 1 &&
                                entry.records[0].blocks[0] == tracks_.second_set.back();
        if (!names_last) refuse(compat::format(kLastTrackEntry, n));
        out.push_back(entry);
        out.push_back(new_track_index_entry(n + 1, tracks_.name_list, new_.second_set));
        count_kind("251a-entry");
        continue;
      }
      out.push_back(entry);
      out.back().steps[0].text = track_text(n + 1);
      ++renumbered;
      continue;
    }
    if (n > 0 && has_strip_entry() && first.ctype == kStripList && first.text == tn) {
      const IndexStep& second = entry.steps[1];
      if (second.ctype != static_cast<std::uint32_t>(last_strip_id()) ||
          second.block != tracks_.strip_list)
        refuse(compat::format(kLastStripEntry, n));
      out.push_back(entry);
      out.push_back(strip_entry(n + 1));
      count_kind("strip-entry");
      continue;
    }
    out.push_back(entry);
  }

  for (const std::string& kind : counted_index_kinds()) {
    const std::uint64_t count = kind_counts_[kind];
    if (count != 1) refuse(compat::format(kKindCount, count, kind));
  }
  check_renumbered(renumbered);
}

// Stage 16.
void Frame::install_index() {
  std::string reason;
  if (!index_install(tree_, new_entries_, reason)) compat::crash(kInstallPrefix + reason);
  add_log(compat::format(kOffsetIndexLine, model_.size(), new_entries_.size()));
}

}  // namespace korrin::newtrack
