// Module setmidiout: the MIDI output editors and the frame they share.
#include "midi/ptx_setmidiout.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <set>
#include <string_view>

#include "session/ptx_ptxtree.h"
#include "session/ptx_sessread.h"

namespace korrin {

namespace {

// Appends entries to a session's top-level 0x2004 list and points track output runs at them by
// number. Both editors drive one OutputEdit: its constructor loads the session and snapshots the
// entries, find and strip pick the tracks, write_output adds an entry and edits the run, and
// finish writes the count, serializes and has check_written compare the result with the record in
// written_. An entry's number is its place in the list, so new entries go at the end. Edits stay
// in the object's own tree, so a throw at any step leaves the caller's input as it was.
constexpr std::int32_t kDestinations = 0x2004;
constexpr std::int32_t kEntry = 0x2005;
constexpr std::int32_t kEntryName = 0x2006;
constexpr std::int32_t kEntryPort = 0x2086;
constexpr std::int32_t kEntryPortName = 0x208c;
constexpr std::int32_t kEntryId = 0x2097;
constexpr std::int32_t kInstrumentStrip = 0x2621;
constexpr std::int32_t kMidiStrip = 0x2620;
constexpr std::int32_t kOutputs = 0x2611;
constexpr std::int32_t kOutput = 0x2036;
constexpr std::size_t kStripRuns = 334;
constexpr std::size_t kStripIdAt = 135;
constexpr std::size_t kIdLength = 16;
constexpr std::size_t kEntryIdAt = 13;
constexpr std::size_t kNumberAt = 12;
constexpr std::size_t kMarkAt = 30;
constexpr char kMark = 0x40;
constexpr std::string_view kMidiIn = " MIDI In ";
constexpr const char* kIndexError = "IndexError: list index out of range";

std::string repr(const std::string& name) { return compat::repr_bytes(name); }

using EntryFacts = setmidiout_detail::WrittenEntry;

// The name and id of a destination entry as the editors read one: the Pro Tools string at
// offset 2 of the first run of its first 0x2006, and bytes 13 to 28 of the first run of the
// 0x2097 of the 0x208c of the 0x2086 in it (empty when that run is too short for them).
EntryFacts read_entry(const Node& entry) {
  EntryFacts facts;
  if (entry.parts.empty()) compat::crash(kIndexError);
  const Node* name_block = ptxtree::first_child_with_id(entry, kEntryName);
  facts.name = ptxtree::read_pt_string(ptxtree::raw_data(*ptxtree::first_run(*name_block)), 2).text;
  const Node* port = ptxtree::first_child_with_id(*name_block, kEntryPort);
  const Node* port_name = ptxtree::first_child_with_id(*port, kEntryPortName);
  const Node* id_block = ptxtree::first_child_with_id(*port_name, kEntryId);
  const Bytes& run = ptxtree::raw_data(*ptxtree::first_run(*id_block));
  // A run that ends early gives a short id, since substr stops at the end: 20 bytes yield 7.
  // strip_id returns 16 bytes, so set_midi_routes refuses such an entry as not the instrument's.
  if (run.size() > kEntryIdAt) facts.id = run.substr(kEntryIdAt, kIdLength);
  // The number is the u16 in bytes 1 and 2. A shorter run leaves it 0, which matches no
  // destination because they count from 1.
  if (run.size() >= 3) facts.number = compat::struct_unpack_u16_le(run, 1);
  return facts;
}

// The strip's own runs joined must be the 334 bytes read; bytes 135 to 150 are the instrument's
// id.
Bytes strip_id(const Node& strip) {
  Bytes joined;
  // Child blocks between the runs are skipped, so offset 135 counts over the raw bytes alone. The
  // exact length test below is what makes that fixed offset meaningful.
  for (const Node* part : strip.parts)
    if (!part->is_block()) joined += part->data;
  compat::refuse_unless(joined.size() == kStripRuns,
                        "the instrument track's 0x2621 runs are not the 334 bytes read");
  return joined.substr(kStripIdAt, kIdLength);
}

// The output run of a strip: the first run of the first 0x2036 of its first 0x2611.
Node* output_run(const Node& strip) {
  const Node* outputs = ptxtree::first_child_with_id(strip, kOutputs);
  const Node* output = ptxtree::first_child_with_id(*outputs, kOutput);
  Node* run = ptxtree::part_at(*output, 0);
  ptxtree::raw_data(*run);
  return run;
}

// A run holds an output of its own unless its byte 12 is 0; one of 30 bytes or fewer is not the
// form whose byte 30 the editors write.
void require_free(const Node& run, const std::string& name) {
  // The size test comes first because byte 12 is read next and write_output later sets byte 30
  // without a test of its own: 30 bytes are refused, 31 pass. A strip can be edited once per call,
  // since a second attempt finds byte 12 already set.
  compat::refuse_unless(run.data.size() > kMarkAt,
                        repr(name) + ": its MIDI output run is " +
                            compat::str_u64(run.data.size()) +
                            " bytes, not the form read (more than 30)");
  compat::refuse_unless(run.data[kNumberAt] == 0, repr(name) + " has a MIDI output already");
}

// One call of either editor: IN proven, the destinations list and the tracks read.
class OutputEdit {
 public:
  explicit OutputEdit(const Bytes& in) {
    ptxtree::load_proven(tree_, in, plain_);
    std::uint64_t lists = 0;
    // The loop does not stop at the first 0x2004, so a second one is counted and refused; with two
    // lists a destination number would be ambiguous.
    for (Node* part : tree_.parts)
      if (part->is_block() && part->ctype == kDestinations) {
        if (lists == 0) list_ = part;
        ++lists;
      }
    compat::refuse_unless(lists == 1, compat::str_u64(lists) + " top-level 0x2004");
    Node* head = ptxtree::part_at(*list_, 0);
    compat::refuse_unless(!head->is_block() && head->data.size() == 4,
                          "0x2004 does not begin with a count");
    count_run_ = head;
    count_ = compat::struct_unpack_u32_le(head->data, 0);
    entries_ = ptxtree::children_with_id(*list_, kEntry);
    // This equality ties numbers to places: entries_[k - 1] is destination k, and count_ + 1 is
    // the place the next entry takes.
    compat::refuse_unless(entries_.size() == count_, "0x2004's count is not its entries");
    // Taken before any edit, because check_written compares these bytes by index with the first
    // entries of the result.
    for (const Node* entry : entries_)
      written_.entries_before.push_back(ptxtree::serialize_block(*entry));
    // names_ and strips_ share one index per track, the one find returns and strip takes.
    sessread::track_table(tree_, names_, strips_);
    written_.tracks = strips_.size();
  }

  const std::vector<Node*>& entries() const { return entries_; }
  std::uint64_t count() const { return count_; }

  // The one track of that name; its index.
  std::size_t find(const std::string& name) const {
    std::size_t found = 0;
    std::uint64_t n = 0;
    for (std::size_t i = 0; i < names_.size(); ++i)
      if (names_[i].name == name) {
        if (n == 0) found = i;
        ++n;
      }
    // A missing name and a duplicated one are both refused, so an edit cannot land on the wrong
    // one of two tracks with the same name.
    compat::refuse_unless(n == 1, compat::str_u64(n) + " tracks are named " + repr(name));
    return found;
  }
  Node& strip(std::size_t track) const { return *strips_[track]; }

  // A new destination of the name and id, and the track's output run pointing at it.
  void write_output(std::size_t track, Node& run, const Bytes& name, const Bytes& id) {
    ++count_;
    // The number is stored in one byte of the output run. A list of 254 entries can take one more,
    // number 255; a list of 255 throws here, before the new entry is recorded or added.
    if (count_ > 255) compat::crash("ValueError: byte must be in range(0, 256)");
    // The strip must be serialized before bytes 12 and 30 change below. As require_free admits a
    // strip only once, these are also its bytes in the input.
    written_.outputs.push_back(setmidiout_detail::WrittenOutput{
        track, names_[track].name, ptxtree::serialize_block(*strips_[track]), count_});
    Node* entry = tree_.midi_in_entry_template(name, count_, id);
    list_->parts.push_back(entry);
    // The node goes into the tree's list to be serialized and into entries_ so that a lookup by
    // the number just assigned works for a later route in the same call.
    entries_.push_back(entry);
    written_.entries.push_back(EntryFacts{name, id, count_});
    run.data[kNumberAt] = static_cast<char>(count_);
    run.data[kMarkAt] = kMark;
  }

  // The count written, the tree written and OUT read back.
  Bytes finish() {
    // Until this line the list in the tree has more entries than its count run says, so the whole
    // tree must not be serialized earlier.
    count_run_->data = compat::struct_pack_u32_le(static_cast<std::int64_t>(count_));
    Bytes out;
    std::string reason;
    if (!ptxtree::serialize_and_scramble(tree_, out, reason))
      compat::crash("ptxtree.PtxError: " + reason);
    written_.count = count_;
    // Throws when the result differs from the record, so bytes that fail the comparison are not
    // returned.
    setmidiout_detail::check_written(out, written_);
    return out;
  }

 private:
  Tree tree_;
  Bytes plain_;
  // This pointer, count_run_, entries_ and strips_ refer to nodes reached through tree_ and must
  // not be used beyond its life.
  Node* list_ = nullptr;
  Node* count_run_ = nullptr;
  std::uint64_t count_ = 0;
  std::vector<Node*> entries_;
  std::vector<NameListEntry> names_;
  std::vector<Node*> strips_;
  setmidiout_detail::Written written_;
};

// The base of a destination name (before the last " MIDI In ") and the number after it, when
// that is a decimal number.
void base_of(const Bytes& name, Bytes& base, std::uint64_t& number) {
  // The last occurrence splits the name: "A MIDI In 2 MIDI In 3" gives the base "A MIDI In 2" and
  // the number 3. A name without the text is its own base with number 0.
  const std::size_t at = name.rfind(kMidiIn);
  number = 0;
  if (at == Bytes::npos) {
    base = name;
    return;
  }
  base = name.substr(0, at);
  const std::string_view digits = std::string_view(name).substr(at + kMidiIn.size());
  // From here on an early return leaves the base cut but the number 0, so "Keys MIDI In x" still
  // counts as a name of "Keys". Nine digits keep n at 999999999 or less.
  if (digits.empty() || digits.size() > 9) return;
  std::uint64_t n = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return;
    n = n * 10 + static_cast<std::uint64_t>(c - '0');
  }
  number = n;
}

}  // namespace

namespace setmidiout_detail {

void check_written(const Bytes& out, const Written& w) {
  Tree back;
  Bytes plain;
  // The check works on a tree loaded afresh from the output bytes, not on the edited one, so it
  // also covers serialization.
  ptxtree::load_or_raise(back, out, plain);
  const Node* list = nullptr;
  for (Node* part : back.parts)
    if (part->is_block() && part->ctype == kDestinations) list = part;
  const std::vector<Node*> entries =
      list == nullptr ? std::vector<Node*>() : ptxtree::children_with_id(*list, kEntry);
  const Node* head = list == nullptr || list->parts.empty() ? nullptr : list->parts[0];
  // Besides comparing the counts, this settles the bounds for the loop below: entries_before is no
  // longer than the list, so entries[i] exists for each i.
  compat::refuse_unless(
      head != nullptr && !head->is_block() && head->data.size() == 4 &&
          compat::struct_unpack_u32_le(head->data, 0) == w.count && entries.size() == w.count &&
          w.entries_before.size() <= w.count,
      "read back, the MIDI destinations do not hold " + compat::str_u64(w.count) + " entries");
  for (std::size_t i = 0; i < w.entries_before.size(); ++i)
    compat::refuse_unless(ptxtree::serialize_block(*entries[i]) == w.entries_before[i],
                          "read back, MIDI destination " + compat::str_u64(i + 1) +
                              " is not the one IN held");
  for (const WrittenEntry& want : w.entries) {
    // Numbers count from 1 and the vector from 0, so the range is tested before number - 1 is used
    // as an index.
    compat::refuse_unless(want.number >= 1 && want.number <= entries.size(),
                          "read back, MIDI destination " + compat::str_u64(want.number) +
                              " is not in the session");
    const WrittenEntry got = read_entry(*entries[want.number - 1]);
    compat::refuse_unless(got.name == want.name && got.id == want.id &&
                              got.number == want.number,
                          "read back, MIDI destination " + compat::str_u64(want.number) +
                              " is not " + compat::repr_str(want.name) + " with its id");
  }
  std::vector<NameListEntry> names;
  std::vector<Node*> strips;
  sessread::track_table(back, names, strips);
  for (const WrittenOutput& edit : w.outputs) {
    const std::string what = "read back, the MIDI output of " + repr(edit.track_name);
    compat::refuse_unless(strips.size() == w.tracks && edit.track < strips.size(),
                          what + " is not on its track");
    const Node& strip = *strips[edit.track];
    const Node& run = *output_run(strip);
    const Bytes now = ptxtree::serialize_block(strip);
    // The run's place within its strip, from their offsets in the loaded session: a strip at 1000
    // with its run at 1400 gives 400, so strip bytes 412 and 430 are the two allowed to differ.
    const std::int64_t at = static_cast<std::int64_t>(run.offset) - strip.offset;
    // Equal sizes and the bounds on at and the run come first in the chain, so the indexing after
    // them stays in range. The cast to an unsigned byte matters for numbers above 127, which a
    // signed char would turn negative.
    bool same = run.offset >= 0 && strip.offset >= 0 && at >= 0 &&
                now.size() == edit.strip_before.size() &&
                static_cast<std::uint64_t>(at) + kMarkAt < now.size() &&
                run.data.size() > kMarkAt &&
                static_cast<std::uint8_t>(run.data[kNumberAt]) == edit.number &&
                run.data[kMarkAt] == kMark;
    // The two edited bytes are exempt here because their new values were tested above; the first
    // other difference ends the loop with same false.
    for (std::size_t i = 0; same && i < now.size(); ++i) {
      const bool edited = i == static_cast<std::size_t>(at) + kNumberAt ||
                          i == static_cast<std::size_t>(at) + kMarkAt;
      same = edited || now[i] == edit.strip_before[i];
    }
    compat::refuse_unless(same, what + " is not destination " + compat::str_u64(edit.number) +
                                    " with the rest of its strip as it was");
  }
}

}  // namespace setmidiout_detail

namespace setmidiout {

Bytes set_midi_out(const Bytes& in, const std::vector<std::pair<std::string, std::string>>& pairs,
                   std::vector<std::string>& lines) {
  OutputEdit edit(in);
  lines.clear();
  // The numbers taken per base: the count of its names, and past every number a name of it
  // holds, so that a new name is never one the list holds already.
  std::map<Bytes, std::uint64_t> counts;
  std::map<Bytes, std::uint64_t> highest;
  std::set<Bytes> names;
  for (const Node* entry : edit.entries()) {
    // The same path to the name as in read_entry, without the id and number, which naming does not
    // need.
    if (entry->parts.empty()) compat::crash(kIndexError);
    const Node* name_block = ptxtree::first_child_with_id(*entry, kEntryName);
    const Bytes name = compat::utf8_encode(compat::utf8_decode(
        ptxtree::read_pt_string(ptxtree::raw_data(*ptxtree::first_run(*name_block)), 2).text));
    Bytes base;
    std::uint64_t number = 0;
    base_of(name, base, number);
    ++counts[base];
    std::uint64_t& h = highest[base];
    h = std::max(h, number);
    names.insert(name);
  }
  std::vector<std::string> made;
  for (const auto& [track_name, instrument] : pairs) {
    const std::size_t track = edit.find(track_name);
    Node& strip = edit.strip(track);
    compat::refuse_unless(strip.ctype == kInstrumentStrip,
                          repr(track_name) + " is not an instrument track");
    Node& run = *output_run(strip);
    require_free(run, track_name);
    std::uint64_t& t = counts[instrument];
    // With "Keys MIDI In 1" and "Keys MIDI In 5" in the list the count is 2 and the highest 5, so
    // the next name is "Keys MIDI In 6". t refers into counts, so a later pair with the same
    // instrument goes on from there.
    t = std::max(t, highest[instrument]);
    Bytes name;
    // Numbers of more than nine digits are read as 0 and do not raise highest, so each candidate
    // is still looked up among the names.
    do {
      ++t;
      name = instrument + std::string(kMidiIn) + compat::str_u64(t);
    } while (names.count(name) != 0);
    names.insert(name);
    const Bytes id = strip_id(strip);
    edit.write_output(track, run, name, id);
    made.push_back(compat::repr_str(track_name) + ": MIDI output -> " + compat::repr_str(name) +
                   ", place " + compat::str_u64(edit.count()) +
                   " in the session's MIDI destinations");
  }
  Bytes out = edit.finish();
  // The messages are handed over only after finish succeeds; when it throws, lines stays empty.
  lines = std::move(made);
  return out;
}

}  // namespace setmidiout

namespace setmidiroutes {

Bytes set_midi_routes(const Bytes& in, const MidiRoutePlan& plan, std::vector<std::string>& lines) {
  OutputEdit edit(in);
  lines.clear();
  std::vector<std::string> made;
  // Routes are applied in order to one tree, so each sees the outputs written by those before it.
  for (const auto& [receiver, instrument] : plan.routes) {
    const std::size_t r = edit.find(receiver);
    const std::size_t i = edit.find(instrument);
    Node& inst_strip = edit.strip(i);
    Node& recv_strip = edit.strip(r);
    compat::refuse_unless(inst_strip.ctype == kInstrumentStrip,
                          repr(instrument) + " is not an instrument track");
    compat::refuse_unless(recv_strip.ctype == kMidiStrip || recv_strip.ctype == kInstrumentStrip,
                          repr(receiver) + " is not a MIDI or instrument track");
    const Node& inst_run = *output_run(inst_strip);
    if (inst_run.data.size() <= kNumberAt) compat::crash("IndexError: index out of range");
    const std::uint64_t k = static_cast<std::uint8_t>(inst_run.data[kNumberAt]);
    // 0 means the instrument track has no output. The upper bound includes entries added by
    // earlier routes and keeps the index k - 1 in range.
    compat::refuse_unless(k >= 1 && k <= edit.count(),
                          repr(instrument) + " has no MIDI output to share");
    const EntryFacts shared = read_entry(*edit.entries()[k - 1]);
    // Sharing does not chain: once track A has been routed to instrument B, A's entry carries B's
    // id, and a route naming A as its instrument is refused here unless both strips hold the same
    // id.
    compat::refuse_unless(strip_id(inst_strip) == shared.id,
                          "the entry of " + repr(instrument) + " is not that track's instrument");
    Node& run = *output_run(recv_strip);
    // A route from a track to itself stops here, since its byte 12 was just found to be nonzero.
    require_free(run, receiver);
    edit.write_output(r, run, shared.name, shared.id);
    made.push_back(compat::repr_str(receiver) + ": MIDI output -> " +
                   compat::repr_str(shared.name) + " on " + compat::repr_str(instrument) +
                   ", an entry of its own at place " + compat::str_u64(edit.count()));
  }
  Bytes out = edit.finish();
  lines = std::move(made);
  return out;
}

}  // namespace setmidiroutes

}  // namespace korrin
